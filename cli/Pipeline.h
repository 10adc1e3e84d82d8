#pragma once

#include "cli/Render.h"
#include "engine/Error.h"

#include <functional>
#include <optional>

namespace tessellon::cli {

// Renders one job a band of rows at a time, without ever holding its whole picture: the depth
// picture's rows are read, rendered and written as they come, so memory stays flat whatever the
// picture's size. The run is the one every job gets (runJob: RunControl::go2Click), on a host whose
// picture is streamed (RunHost::pictureStream): its pass hands the rows to this pipeline, which
// reads them a band at a time, has the run's renderer render each band and writes them in order.
// With two threads or more, a second thread writes the bands while the calling thread reads and
// renders the next ones; in full depth the depth map's rows are read as greys by their luminance,
// and `threads` threads read and render bands while the writer writes them in order (a full-depth
// row costs some ten times a row of the sixteen-colour pass).
//
// Only for a depth picture whose kind reads its rows in bands and an output whose kind writes them
// (PictureFileKind::openRows and ::rowWriter, platform/io/PictureKinds.h: a BMP stored row by row
// or a PNG without interlacing, into a BMP or a PNG name), without width dots or --grey-depth; the
// rows come in the order the output stores them (RowReader::giveRowsIn: a BMP's bands are found
// where the file holds them, from its end when it stores them in the other order), or, from a
// reader that gives them only the other way (a PNG, top-down), are placed where they belong by a
// writer that can (RowWriter::takesRowsIn: a BMP's, through platform::writeFilePlaced). For any
// other job it returns nullopt having written nothing, and the caller renders in place. The file
// is byte for byte the one that loading, that run and Picture::save give (with setup.save's
// options). Returns the run's pattern once the file is written (and, in full depth, whether the
// map had colours); job.savePattern is the caller's to save.
//
// Throws what the steps throw (Error, std::bad_alloc). A failure may come later than in the
// in-place run (a damaged last row is seen after the settings were read), so a caller that must
// report exactly what the in-place run reports runs it in place after a failure here, unless it is
// OutputNotWritten. The output file is written atomically, as the last step: a failure leaves no
// file, and the old one, behind.
//
// What renderInBands throws when the output could not be written (a full disk, a folder the user
// may not write to): the in-place run would fail the same way, with the same message, only after
// holding and rendering the whole picture again, so a caller reports it as it is.
class OutputNotWritten : public Error {
  public:
    using Error::Error;
};

std::optional<Rendered> renderInBands(const RenderJob& job,
                                      const RenderSetup& setup,
                                      const std::function<void(int)>& progress,
                                      unsigned threads);

} // namespace tessellon::cli

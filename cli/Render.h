#pragma once

#include "cli/Options.h"
#include "engine/Bitmap.h"
#include "engine/BitmapHost.h"
#include "engine/FullDepth.h"
#include "engine/GenerationSettings.h"
#include "engine/GreyDepth.h"
#include "platform/io/PictureKinds.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tessellon::cli {

// Makes `to` hold exactly what `from` holds: every box text, check mark, list index and the Select
// All state. Reads `from` only through its const accessors, so several threads may copy from one
// object that nobody writes meanwhile.
void copySettings(const engine::GenerationSettings& from, engine::GenerationSettings& to);

// What every picture of one command shares.
struct RenderSetup {
    const engine::GenerationSettings* settings = nullptr; // copied for each picture
    const engine::Bitmap* pattern = nullptr;              // Use Current Pattern with it; nullptr: random
    bool tile = true;
    bool widthDots = false;
    std::optional<std::uint32_t> seed; // else the clock, as the desktop program does
    unsigned passThreads = 0;          // threads of the render pass; 0: one per core
    // The inputs are greyscale depth maps, converted with these choices before rendering (the
    // settings must already hold the levels' depths: applyLevelDepths).
    std::optional<engine::GreyDepthOptions> greyDepth;
    // The inputs are greyscale depth maps rendered in full depth with these choices.
    std::optional<engine::FullDepthOptions> fullDepth;
    // How the stereograms and patterns are written (a PNG's level and threads).
    platform::SaveOptions save;
};

struct RenderJob {
    std::string input;
    std::string output;
    bool overwrite = true; // false: an existing output is left alone and nothing is rendered
    std::optional<std::string> savePattern;
};

struct JobResult {
    enum class Outcome { Written, Skipped, Failed };
    Outcome outcome = Outcome::Failed;
    std::string message;    // the reason of a failure or a skip
    bool colourMap = false; // in full depth: the map had colours, read as greys by their luminance
};

// What a rendered job leaves besides its file.
struct Rendered {
    engine::Bitmap pattern; // the run's pattern
    bool colourMap = false; // as in JobResult
};

// The width of the pattern a run with this setup uses (engine::runPatternWidth): the given
// pattern's, or the settings' pattern width by the truncated real rule; nullopt when that text is
// no number (the run then fails with that rule's message).
std::optional<std::int32_t> patternWidthOf(const RenderSetup& setup);

// The run of one job, whichever way its picture is held (whole: renderOne; in bands:
// renderInBands): the setup's pattern (Use Current Pattern with it, else Use Random Pattern), Tile
// Pattern and the width dots checked as it says, `progress` as the host's progress listener, the
// settings copied, the seed or the clock, and RunControl::go2Click on the host, which is not
// interactive, with `threads` threads for its pass (0: one per core), lending the run `frame` (the
// state a frame of an animation carries, engine/Animation.h), if any. Throws what the run throws.
void runJob(engine::BitmapHost& host,
            const RenderSetup& setup,
            const std::function<void(int)>& progress,
            unsigned threads,
            engine::FrameState* frame = nullptr);

// Loads the depth picture, runs the engine's Go over a host that is not interactive, and writes
// the stereogram (and the pattern, when asked). Any failure becomes the result's message, with the
// exact text the desktop program would show ("Cannot open file ...", "Can only modify an image if
// it contains a bitmap", "No colours are selected for the random pattern", ...). A pattern to save
// that would be empty (a random pattern of no width) fails the job before anything is read or
// written. `progress` gets the run's percentages. Thread-safe for different jobs.
JobResult renderOne(const RenderJob& job, const RenderSetup& setup, const std::function<void(int)>& progress = {});

// The whole command: settings, --write-settings, the pictures (in parallel on all cores when there
// are several). Failures are written to `err` as "tessellon-render: <file>: <reason>", in input
// order. Returns the exit status: 0 when everything was written (skipped outputs included), 1 when
// anything failed, 2 when the --grey-depth or --full-depth choices do not suit the pattern width
// (engine::depthsBeyondPatternWidth, engine::fullDepthProblem). In full depth, each input with
// colours other than greys gets a note (unless quiet): it is read by its luminance. Failures that the settings and the
// pattern alone decide (a settings or pattern file that does not load, those grey depths, a pattern to save that would
// be empty, depths the pattern width cannot show) end the command before anything is written. With --grey-depth the
// levels' depths are written into the settings after the settings file, so --write-settings keeps them.
int runCli(const Options& options, std::ostream& out, std::ostream& err, bool showProgress);

} // namespace tessellon::cli

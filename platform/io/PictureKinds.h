#pragma once

// Every kind of picture file the program reads and writes, in one table (PictureKinds.cpp): which
// file names are of which kind, what the file dialogs call it, what a file of it becomes when
// loaded, what it may cost, and the functions that read, preview and write it. Whatever is decided
// by a file's name (loading, the previews, the grey levels, saving, the command line's band path,
// the file dialogs' filters and the entry of a file, PictureFilter.h) asks here, so a new
// extension or a new kind is one row.

#include "engine/Bitmap.h"
#include "engine/GreyDepth.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PictureRows.h"
#include "platform/io/PngWriter.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::platform {

// The kind of picture an image control holds. Loading picks it by the file name's extension
// (PictureFileKind::kind); only a Bitmap gives pixel access.
enum class PictureKind { None, Bitmap, Jpeg, Icon, EnhancedMetafile, Metafile };

// The file formats, one row of the table each. A PNG and a BMP both load as a Bitmap.
enum class PictureFormat { Bmp, Png, Jpeg, Icon, EnhancedMetafile, Metafile };

// How pictures are written from pixels: only a PNG has choices (its compression, its threads).
struct SaveOptions {
    PngWriteOptions png;
};

// A file decoded: its pixels and, for the kinds that are not bitmaps, the file's bytes, which a
// save in the picture's own format writes back unchanged.
struct DecodedFile {
    engine::Bitmap pixels;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes; // null for a bitmap
};

// One row of the table: one file format.
struct PictureFileKind {
    PictureFormat format;
    std::string_view name; // "BMP", "PNG", "JPEG", "icon", "EMF", "WMF"
    // What the file dialogs call the kind ("Bitmaps", "JPEG Image File"): an entry of a dialog's
    // filter lists one of its extensions as "<label> (*.<extension>)" (PictureFilter.h).
    std::string_view filterLabel;
    // The extensions that name a file of this kind, in lower case and without the dot; a name's
    // extension (the text after the last dot of its file name) matches without regard to case
    // (std::tolower of each byte).
    std::span<const std::string_view> extensions;
    // What a file of this kind is once loaded.
    PictureKind kind;
    // The kinds read whole before they are decoded are refused above their largest file before a
    // byte is read (PictureLimits.h), with "<tooLargeName> is too large: ..."; 0 for the kinds
    // read in chunks straight into their pixels.
    std::string_view tooLargeName;
    std::int64_t maxFileBytes;

    // The entry points. decode reads the file from its start, all or nothing, throwing the errors
    // Picture::load lists (call read(), which checks the size first). preview makes a small
    // picture with bounded work (Picture::preview), nullptr for the kinds that get none.
    // greyLevels reads a file whose grey levels go beyond 8 bits at its own depth, nullptr where
    // the pixels' luminance is all there is (loadGreyLevels). encode writes pixels in this
    // format with the options that concern it, returning false when the sink refused a write;
    // nullptr for the kinds that are only written as the bytes they were read from.
    DecodedFile (*decode)(const InputFile& file);
    QImage (*preview)(const InputFile& file, int maxSide);
    engine::GreyImage (*greyLevels)(const InputFile& file);
    bool (*encode)(const engine::Bitmap& pixels, const ByteSink& sink, const SaveOptions& options);
    // The band pipeline's (PictureRows.h), nullptr for the kinds it does not stream: openRows reads
    // a file's rows a band at a time (keeping a reference to the file), or gives nullptr for a file
    // of the kind whose rows cannot be read so (an RLE-compressed BMP, an interlaced PNG), throwing
    // the format's errors for its headers; rowWriter writes a picture of width x height a band at
    // a time, as encode writes the same pixels with the same options.
    std::unique_ptr<RowReader> (*openRows)(const InputFile& file);
    std::unique_ptr<RowWriter> (*rowWriter)(std::int32_t width, std::int32_t height, const SaveOptions& options);

    // Whether a loaded file gives pixel access: it can be rendered over and drawn on.
    bool pixelAccess() const { return kind == PictureKind::Bitmap; }
    // decode, after the file's size was checked against maxFileBytes (Error "... is too large").
    DecodedFile read(const InputFile& file) const;
};

// The table, one row per format, in the order of PictureFormat.
std::span<const PictureFileKind> pictureFileKinds();
const PictureFileKind& pictureFileKind(PictureFormat format);

// The text after the last dot of the file name (not of a folder) as written; empty when the name
// has no dot. Only '/' separates folders.
std::string_view pictureFileExtension(std::string_view path);
// The name's extension as its row lists it (lower case) when a row lists it in any case, else
// empty: the form to compare with a fixed list of extensions.
std::string_view listedPictureExtension(std::string_view path);

// The row of the name's extension, or nullptr when no row lists it.
const PictureFileKind* pictureFileKindOf(std::string_view path);
// The same for a file about to be read: throws Error("Unknown picture file extension (.%s)"),
// with pictureFileExtension(path), when no row lists it ("(.)" when the name has no dot).
const PictureFileKind& pictureFileKindToRead(std::string_view path);
// Whether the name's extension is one of the format's.
bool isPictureFileName(std::string_view path, PictureFormat format);
// Whether the name is a PNG file's.
inline bool hasPngExtension(std::string_view path) {
    return isPictureFileName(path, PictureFormat::Png);
}

} // namespace tessellon::platform

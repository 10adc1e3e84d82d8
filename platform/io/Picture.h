#pragma once

#include "engine/Bitmap.h"
#include "platform/io/PictureKinds.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::platform {

// A picture of one of the five kinds, or none.
//
// Only a Bitmap gives pixel access. The other kinds keep the bytes of the file they came from, so
// a save in their own format writes those bytes back unchanged, and their pixels (decoded once, on
// loading) to show, copy and print them. A JPEG keeps its bytes only while they are small beside
// its picture (jpegBytesToKeep, JpegCodec.h); one that keeps none is encoded from its pixels.
// Moving is cheap; copying copies the pixels and shares the kept file bytes.
//
// Every function that fails throws tessellon::Error carrying the exact text the error box shows,
// and leaves the picture (or the target file) as it was.
//
// Loading an icon or a metafile uses Qt's image plugins and painter; a metafile needs a
// QGuiApplication (the "offscreen" platform will do). BMP and JPEG need no Qt application at all.
class Picture {
  public:
    // Kind None: an image control with no picture (0 x 0).
    Picture();
    ~Picture();
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;

    // Kind Bitmap, taking over the pixels.
    static Picture fromBitmap(engine::Bitmap bitmap);
    // Kind Bitmap from any QImage, in one conversion pass for the usual 32-bit formats. Pixels with
    // transparency are drawn over white first. A null image gives an empty 0 x 0 bitmap.
    // Throws Error("Picture is too large: ...") beyond the largest picture (PictureLimits.h).
    static Picture fromImage(const QImage& image);

    // Reads the file named by path as the kind its extension names without regard to case (the
    // table of PictureKinds.h: bmp, jpg, jpeg, ico, emf, wmf, png; a PNG becomes a Bitmap). The
    // extension is checked before the file is opened. BMP, JPEG and PNG files are read in chunks
    // and decoded row by row into the picture; a JPEG then keeps what jpegBytesToKeep keeps of
    // its file. Icons and metafiles are read whole, after their size is checked
    // (PictureLimits.h).
    // All or nothing: returns a complete picture or throws Error with:
    //   "Unknown picture file extension (.%s)"  any other extension: the text after the last dot of
    //                                           the file name ("(.)" when the name has no dot)
    //   "Cannot open file %s"                   the file cannot be opened or read (path as given)
    //   "Stream read error"                     the file ends before the data its header promises
    //   "Bitmap image is not valid"             a BMP whose content is invalid
    //   "Not a JPEG file"                       a file named as a JPEG that does not begin as one
    //                                           (": the file is empty" for an empty one)
    //   "JPEG error #%d"                        the JPEG decoder failed, with libjpeg's message code
    //   "Icon image is not valid"               an icon Qt's reader cannot read
    //   "Metafile is not valid"                 an EMF or WMF whose records or size are invalid
    //   "Cannot draw a metafile without a graphical session"  no QGuiApplication (EMF, WMF)
    //   "Picture is too large: ..."             a header beyond the largest picture
    //   "JPEG image has too many scans: ..."    more than 100 scans
    //   "Icon file is too large: ...", "Metafile is too large: ..."  beyond their largest file
    //   and the PNG messages of PngReader
    static Picture load(const std::string& path);

    // A small picture of the file for a dialog's preview, at most maxSide pixels on either side,
    // made with bounded work: of a BMP only the rows and pixels the preview shows are read (an
    // RLE-compressed one is read whole only up to kMaxPreviewPixels), a JPEG is decoded reduced
    // to as little as an eighth, an icon is read only from a file of up to kMaxPreviewIconBytes, a
    // PNG only when its header claims at most kMaxPreviewPixels. JPEG and PNG are read in small
    // chunks, no further than their decode needs (each kind's PictureFileKind::preview). Metafiles
    // get no preview: their libraries cannot be bounded. A null image for these, for a file that
    // does not load, and for any other kind. Never throws.
    static constexpr std::int64_t kMaxPreviewPixels = std::int64_t{1} << 22;
    static constexpr std::int64_t kMaxPreviewIconBytes = std::int64_t{1} << 20;
    static QImage preview(const std::string& path, int maxSide);

    // Writes the picture to path. The target name's extension decides when it names a format that
    // is written from pixels (a row of PictureKinds.h with an encoder):
    //   .bmp          a 24-bit BMP (a picture of another kind is converted to pixels first, so no
    //                 JPEG or metafile bytes ever land in a file named .bmp);
    //   .jpg, .jpeg   a Jpeg picture's kept bytes; any other kind, and a Jpeg picture that keeps
    //                 none, encoded as JPEG from its pixels;
    //   .png          an 8-bit RGB PNG of the pixels, of any kind;
    //   anything else the picture's own format: its kept file bytes (a Jpeg that keeps none
    //                 encoded afresh), a Bitmap as BMP.
    // The file is written to a temporary file beside the target and renamed over it, so a failed
    // save leaves the target as it was. Throws Error with:
    //   "Cannot save an empty picture"  a None or 0 x 0 picture: no valid file holds it, and writing
    //                                   one that cannot be opened again would lose the user's work
    //                                   silently
    //   "Cannot create file %s"         the file cannot be created, written or renamed (path as given);
    //                                   on a full disk followed by ": No space left on device"
    // `options` say how a PNG is compressed (the bytes depend on its level only).
    void save(const std::string& path, const SaveOptions& options = {}) const;

    PictureKind kind() const { return m_kind; }
    // True for None and for a picture of 0 x 0 pixels.
    bool isEmpty() const { return m_pixels.empty(); }
    std::int32_t width() const { return m_pixels.width(); }
    std::int32_t height() const { return m_pixels.height(); }

    // Pixel access. A None picture first becomes an empty (0 x 0) Bitmap, as a cleared image
    // control does when drawn on. Any other kind throws
    // Error("Can only modify an image if it contains a bitmap").
    // The reference stays valid until the picture is assigned, moved from or destroyed.
    engine::Bitmap& bitmap();
    // The bitmap when the kind is Bitmap, else nullptr. Never converts.
    const engine::Bitmap* bitmapIfAny() const { return m_kind == PictureKind::Bitmap ? &m_pixels : nullptr; }
    // The pixels of any kind, read-only, for showing without a copy (see imageView). Empty for None.
    const engine::Bitmap& pixels() const { return m_pixels; }

    // The pixels of any kind as a QImage of its own (a deep copy, Format_RGBX8888), for copying
    // and printing. None gives a null QImage.
    QImage toImage() const;

  private:
    PictureKind m_kind = PictureKind::None;
    engine::Bitmap m_pixels; // a Bitmap's pixels, or the decoded pixels of the other kinds
    std::shared_ptr<const std::vector<std::uint8_t>> m_file; // the file bytes of the other kinds
};

// A read-only QImage over the bitmap's own memory (Format_RGBX8888), without a copy, for painting.
// It is valid while the bitmap lives and keeps its size, and shows later pixel writes. Any call that
// would modify the QImage makes it copy the pixels first, so it never writes the bitmap.
// Qt reads the fourth byte of RGBX8888 as opacity in some conversions, and a stored TColor has 0
// there: painted onto an RGB32 surface (a window's backing store) the view is opaque, but onto an
// ARGB32 image, a printer or a PDF it would come out transparent. Use Picture::toImage() there.
QImage imageView(const engine::Bitmap& bitmap);

} // namespace tessellon::platform

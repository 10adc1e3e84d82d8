#pragma once

#include "engine/Bitmap.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::platform {

// The kind of picture an image control holds. Loading picks it by the file name's extension.
enum class PictureKind { None, Bitmap, Jpeg, Icon, EnhancedMetafile, Metafile };

// A picture of one of the five kinds, or none.
//
// Only a Bitmap gives pixel access. The other kinds keep the bytes of the file they came from,
// so a save in their own format writes those bytes back unchanged, and a decoded image used to
// show, copy and print them. Moving is cheap; copying copies the pixels.
//
// Every function that fails throws tessellon::Error carrying the exact text the error box shows,
// and leaves the picture (or the target file) as it was.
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
    // Kind Bitmap from any QImage (one conversion pass; alpha is dropped). A null image gives an
    // empty 0 x 0 bitmap. Throws Error when the image exceeds engine::Bitmap::kMaxPixels.
    static Picture fromImage(const QImage& image);

    // Reads the file named by path, choosing the kind by its extension without regard to case:
    // bmp, jpg, jpeg, ico, emf, wmf. All or nothing: returns a complete picture or throws.
    // Throws Error with:
    //   "Unknown picture file extension (.%s)"  any other extension (the text after the last dot
    //                                           of the file name; empty when there is none)
    //   "Cannot open file %s"                   the file cannot be opened for reading (path as given)
    //   "Stream read error"                     the file ends early
    //   "Bitmap image is not valid"             a BMP, icon or metafile whose content is invalid
    //   "JPEG error #%d"                        the JPEG decoder failed, with libjpeg's message code
    static Picture load(const std::string& path);

    // Writes the picture to path. The target name's extension decides when it names a format
    // that is written from pixels:
    //   .bmp          a 24-bit BMP (a picture of another kind is converted to pixels first);
    //   .jpg, .jpeg   a Jpeg picture's own bytes; any other kind encoded as JPEG from its pixels;
    //   anything else the picture's own format: its kept file bytes, a Bitmap as BMP.
    // A None picture is written as a 0 x 0 BMP (the file a cleared image control writes).
    // The file is written to a temporary file beside the target and renamed over it, so a failed
    // save leaves the target untouched. Throws Error("Cannot create file %s") when the file
    // cannot be created or written (path as given).
    void save(const std::string& path) const;

    PictureKind kind() const { return m_kind; }
    // True for None and for a picture of 0 x 0 pixels.
    bool isEmpty() const;
    std::int32_t width() const;
    std::int32_t height() const;

    // Pixel access. A None picture first becomes an empty (0 x 0) Bitmap, as a cleared image
    // control does when drawn on. Any other kind throws
    // Error("Can only modify an image if it contains a bitmap").
    // The reference stays valid until the picture is assigned or destroyed.
    engine::Bitmap& bitmap();
    // The bitmap when the kind is Bitmap, else nullptr. Never converts.
    const engine::Bitmap* bitmapIfAny() const;

    // The pixels of any kind, for showing, copying and printing. For a Bitmap this is a deep copy
    // in Format_RGBX8888; for other kinds the decoded image (shared, implicitly copied). None gives
    // a null QImage.
    QImage toImage() const;

  private:
    PictureKind m_kind = PictureKind::None;
    engine::Bitmap m_bitmap;         // kind Bitmap
    QImage m_image;                  // decoded pixels of the other kinds
    std::vector<std::uint8_t> m_raw; // file bytes of the other kinds, written back by a save
};

// A read-only QImage over the bitmap's own memory (Format_RGBX8888), without a copy, for painting.
// It is valid while the bitmap lives and keeps its size, and shows later pixel writes. Any call that
// would modify the QImage makes it copy the pixels first, so it never writes the bitmap.
QImage imageView(const engine::Bitmap& bitmap);

} // namespace tessellon::platform

// Metafiles, drawn to pixels.
//
// Enhanced metafile (EMF): a sequence of records, each u32 type, u32 size in bytes (a multiple of
// four, at least 8), then its parameters. The first is the header (type 1, at least 88 bytes):
// bounds (4 x s32, device pixels), frame (4 x s32, hundredths of a millimetre), the signature
// " EMF", version, u32 size of the whole file in bytes, record count, ... The last is EOF (type 14).
//
// Windows metafile (WMF): an optional placeable header of 22 bytes (key 0x9AC6CDD7, handle,
// bounding box 4 x s16, u16 units per inch, reserved, checksum), then the metafile header (u16 type
// 1 or 2, u16 header size 9 in words, version, u32 file size in words, ...), then records of
// u32 size in words (at least 3), u16 function, parameters; function 0 ends the metafile.
//
// The record sizes are walked here before a library sees the bytes, so neither library reads
// beyond the file or past a record that claims more than there is.

#include "platform/io/metafile-child/MetafileDraw.h"
#include "platform/io/LittleEndian.h"

#include "engine/Error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <emf2svg.h>
#include <gd.h> // libwmf's own gd (its folder is on the include path), for the image layout
#include <libwmf/api.h>
#include <libwmf/gd.h>

// libUEMF (under libemf2svg) checks a record's inner counts, offsets and strings against its size,
// returning 0 for one that would be read beyond itself; libemf2svg never calls it. libUEMF ships no
// header for it.
extern "C" int U_emf_record_safe(const char* record);

namespace tessellon::platform::metafile {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::size_t kEmfHeaderSize = 88;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr double kHundredthsOfMmPerInch = 2540.0;
constexpr double kPixelsPerInch = 96.0;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
constexpr double kPointsPerInch = 72.0;

[[noreturn]] void invalid() {
    throw Error("Metafile is not valid");
}
[[noreturn]] void endsEarly() {
    throw Error("Stream read error");
}

using le::s32;
using le::u16;
using le::u32;

void requireGuiApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw Error("Cannot draw a metafile without a graphical session");
    }
}

void checkSize(std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
    if (width <= 0 || height <= 0 || width > maxPixels || height > maxPixels || width * height > maxPixels) {
        invalid();
    }
}

// A QImage painting straight into the bitmap's memory. Its fourth bytes come back as 0xFF, so
// callers clear them afterwards.
QImage paintable(engine::Bitmap& bitmap) {
    return QImage(reinterpret_cast<uchar*>(bitmap.data()),
                  bitmap.width(),
                  bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4,
                  QImage::Format_RGBX8888);
}

void clearHighBytes(engine::Bitmap& bitmap) {
    engine::TColor* p = bitmap.data();
    const std::size_t count = bitmap.byteCount() / sizeof(engine::TColor);
    for (std::size_t i = 0; i < count; ++i) {
        p[i] &= 0x00FFFFFFu;
    }
}

// Qt SVG always draws with antialiasing, which blends the edges of every shape into colours the
// metafile never used; a metafile played onto a bitmap has crisp edges in its own colours, and a
// depth picture relies on them. When the drawing is flat colours only (no embedded pictures,
// gradients or patterns, and few colours), each pixel is set to the nearest of the drawing's
// colours or the white beneath it.
constexpr std::size_t kMaxSnapColours = 256; // beyond this the drawing is not a flat-colour picture

void snapToDrawingColours(engine::Bitmap& bitmap, const QByteArray& svg) {
    if (svg.contains("<image") || svg.contains("Gradient") || svg.contains("url(#")) {
        return;
    }
    std::vector<engine::TColor> colours{engine::clWhite};
    for (qsizetype at = svg.indexOf("=\"#"); at >= 0; at = svg.indexOf("=\"#", at + 3)) {
        bool ok = false;
        const unsigned rgb = svg.mid(at + 3, 6).toUInt(&ok, 16);
        if (!ok) {
            continue;
        }
        const engine::TColor c = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) {
            colours.push_back(c);
            if (colours.size() > kMaxSnapColours) {
                return;
            }
        }
    }
    engine::TColor* p = bitmap.data();
    const std::size_t count = bitmap.byteCount() / sizeof(engine::TColor);
    engine::TColor lastIn = colours.front();
    engine::TColor lastOut = colours.front();
    for (std::size_t i = 0; i < count; ++i) {
        const engine::TColor c = p[i];
        if (c == lastIn) {
            p[i] = lastOut;
            continue;
        }
        int best = std::numeric_limits<int>::max();
        engine::TColor nearest = c;
        for (const engine::TColor candidate : colours) {
            int distance = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((candidate >> shift) & 0xFF);
                distance += d * d;
            }
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
        lastIn = c;
        lastOut = nearest;
        p[i] = nearest;
    }
}

// The header's description, UTF-16 text of nDescription units at offDescription, must lie inside the
// header. libemf2svg reads it even when nDescription is 0, up to a zero unit.
void checkDescription(const std::uint8_t* b, std::size_t headerSize) {
    const std::size_t units = u32(b + 60);
    const std::size_t offset = u32(b + 64);
    if (offset == 0 && units == 0) {
        return;
    }
    if (offset < kEmfHeaderSize || offset > headerSize || units > (headerSize - offset) / 2) {
        invalid();
    }
    if (units == 0) {
        for (std::size_t at = offset; at + 2 <= headerSize; at += 2) {
            if (u16(b + at) == 0) {
                return;
            }
        }
        invalid();
    }
}

struct MallocText {
    char* text = nullptr;
    ~MallocText() { std::free(text); }
};

} // namespace

engine::Bitmap
drawEnhancedMetafile(std::span<const std::uint8_t> file, std::int64_t maxPixels, const SizeKnown& sizeKnown) {
    const std::uint8_t* b = file.data();
    const std::size_t size = file.size();
    if (size < kEmfHeaderSize) {
        if (size >= 4 && u32(b) != kEmrHeader) {
            invalid();
        }
        endsEarly();
    }
    if (u32(b) != kEmrHeader || u32(b + 4) < kEmfHeaderSize || u32(b + 40) != kEmfSignature) {
        invalid();
    }
    const std::size_t declared = u32(b + 48);
    if (declared < kEmfHeaderSize) {
        invalid();
    }
    if (declared > size) {
        endsEarly();
    }
    checkDescription(b, std::min<std::size_t>(u32(b + 4), declared));
    bool sawEof = false;
    for (std::size_t pos = 0; pos < declared && !sawEof;) {
        if (declared - pos < 8) {
            invalid();
        }
        const std::uint32_t type = u32(b + pos);
        const std::size_t recordSize = u32(b + pos + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > declared - pos) {
            invalid();
        }
        if (U_emf_record_safe(reinterpret_cast<const char*>(b + pos)) == 0) {
            invalid();
        }
        sawEof = type == kEmrEof;
        pos += recordSize;
    }
    if (!sawEof) {
        invalid();
    }

    // The picture's own size is its frame at 96 pixels per inch; without a usable frame, its bounds.
    const double frameLeft = s32(b + 24);
    const double frameTop = s32(b + 28);
    const double frameWidth = static_cast<double>(std::int64_t{s32(b + 32)} - s32(b + 24));
    const double frameHeight = static_cast<double>(std::int64_t{s32(b + 36)} - s32(b + 28));
    const std::int64_t boundsLeft = s32(b + 8);
    const std::int64_t boundsTop = s32(b + 12);
    const std::int64_t boundsWidth = std::int64_t{s32(b + 16)} - boundsLeft + 1;
    const std::int64_t boundsHeight = std::int64_t{s32(b + 20)} - boundsTop + 1;
    // Reference device pixels per hundredth of a millimetre, 96 per inch when the header has none.
    const std::int64_t deviceX = s32(b + 72);
    const std::int64_t deviceY = s32(b + 76);
    const std::int64_t millimetresX = s32(b + 80);
    const std::int64_t millimetresY = s32(b + 84);
    const bool knownDevice = deviceX > 0 && deviceY > 0 && millimetresX > 0 && millimetresY > 0;
    const double perHundredthX = knownDevice
                                     ? static_cast<double>(deviceX) / (100.0 * static_cast<double>(millimetresX))
                                     : kPixelsPerInch / kHundredthsOfMmPerInch;
    const double perHundredthY = knownDevice
                                     ? static_cast<double>(deviceY) / (100.0 * static_cast<double>(millimetresY))
                                     : kPixelsPerInch / kHundredthsOfMmPerInch;

    std::int64_t width = std::llround(frameWidth * kPixelsPerInch / kHundredthsOfMmPerInch);
    std::int64_t height = std::llround(frameHeight * kPixelsPerInch / kHundredthsOfMmPerInch);
    // The part of the drawing to show, in the SVG's units: device pixels counted from the bounds.
    QRectF source(frameLeft * perHundredthX - static_cast<double>(boundsLeft),
                  frameTop * perHundredthY - static_cast<double>(boundsTop),
                  frameWidth * perHundredthX,
                  frameHeight * perHundredthY);
    if (width <= 0 || height <= 0 || !std::isfinite(frameWidth * frameHeight)) {
        width = boundsWidth;
        height = boundsHeight;
        source = QRectF(0, 0, static_cast<double>(boundsWidth), static_cast<double>(boundsHeight));
    }
    checkSize(width, height, maxPixels);
    requireGuiApplication();
    if (sizeKnown) {
        sizeKnown(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    }

    generatorOptions options{};
    options.nameSpace = nullptr; // plain SVG elements (a prefix would also be copied and never freed)
    options.svgDelimiter = true;
    options.emfplus = true;
    // 0 x 0 keeps the drawing in the reference device's pixels, so the mapping below is exact.
    options.imgWidth = 0;
    options.imgHeight = 0;
    MallocText svg;
    std::size_t svgLength = 0;
    // libemf2svg does not write its input; its signature merely lacks the const.
    if (emf2svg(const_cast<char*>(reinterpret_cast<const char*>(b)), declared, &svg.text, &svgLength, &options) != 1 ||
        svg.text == nullptr) {
        invalid();
    }
    const QByteArray svgText(svg.text, static_cast<qsizetype>(svgLength));
    QSvgRenderer renderer(svgText);
    if (!renderer.isValid()) {
        invalid();
    }
    renderer.setViewBox(source);
    engine::Bitmap out(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    {
        QImage target = paintable(out);
        QPainter painter(&target);
        renderer.render(&painter, QRectF(0, 0, static_cast<double>(width), static_cast<double>(height)));
    }
    clearHighBytes(out);
    snapToDrawingColours(out, svgText);
    return out;
}

namespace {

// Walks the records of a metafile so that libwmf only ever sees a well-formed record sequence.
void checkWmfRecords(const std::uint8_t* b, std::size_t size) {
    std::size_t pos = 0;
    if (size >= 4 && u32(b) == kPlaceableKey) {
        pos = kPlaceableHeaderSize;
    }
    if (size < pos + kWmfHeaderSize) {
        endsEarly();
    }
    const std::uint16_t type = u16(b + pos);
    const std::uint16_t headerWords = u16(b + pos + 2);
    if ((type != 1 && type != 2) || headerWords != kWmfHeaderSize / 2) {
        invalid();
    }
    pos += kWmfHeaderSize;
    for (;;) {
        if (size - pos < 6) {
            endsEarly();
        }
        const std::uint64_t recordSize = std::uint64_t{u32(b + pos)} * 2;
        const std::uint16_t function = u16(b + pos + 4);
        if (recordSize < 6) {
            invalid();
        }
        if (recordSize > size - pos) {
            endsEarly();
        }
        if (function == 0) {
            return;
        }
        pos += recordSize;
    }
}

// libwmf hands the picture of its gd device to the caller (type wmf_gd_image) and exports no
// function to free it; gd allocates the image and its arrays with malloc, laid out as its public
// header shows, so they are released here as gd's own destroy function would.
void releaseGdImage(void* image) {
    auto* im = static_cast<gdImage*>(image);
    if (im == nullptr) {
        return;
    }
    if (im->pixels != nullptr) {
        for (int y = 0; y < im->sy; ++y) {
            std::free(im->pixels[y]);
        }
        std::free(static_cast<void*>(im->pixels));
    }
    std::free(im->_tpixels);
    std::free(static_cast<void*>(im->tpixels));
    std::free(im->polyInts);
    std::free(im->style);
    if (im->clip != nullptr) {
        std::free(im->clip->list);
        std::free(im->clip);
    }
    std::free(im);
}

struct WmfSession {
    wmfAPI* api = nullptr;
    bool opened = false;
    ~WmfSession() {
        if (api != nullptr) {
            releaseGdImage(WMF_GD_GetData(api)->gd_image);
            if (opened) {
                wmf_mem_close(api);
            }
            wmf_api_destroy(api);
        }
    }
};

[[noreturn]] void wmfFailed(wmf_error_t err) {
    if (err == wmf_E_EOF) {
        endsEarly();
    }
    invalid();
}

} // namespace

engine::Bitmap
drawWindowsMetafile(std::span<const std::uint8_t> file, std::int64_t maxPixels, const SizeKnown& sizeKnown) {
    checkWmfRecords(file.data(), file.size());

    WmfSession session;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmf_error_t err = wmf_api_create(&session.api, flags, &options);
    if (err != wmf_E_None) {
        wmfFailed(err);
    }
    // libwmf reads the buffer without writing it; its signature merely lacks the const.
    err = wmf_mem_open(session.api, const_cast<unsigned char*>(file.data()), static_cast<long>(file.size()));
    if (err != wmf_E_None) {
        wmfFailed(err);
    }
    session.opened = true;
    wmfD_Rect bbox{};
    err = wmf_scan(session.api, 0, &bbox);
    if (err != wmf_E_None) {
        wmfFailed(err);
    }
    unsigned int width = 0;
    unsigned int height = 0;
    err = wmf_display_size(session.api, &width, &height, kPixelsPerInch, kPixelsPerInch);
    if (err != wmf_E_None) {
        wmfFailed(err);
    }
    checkSize(width, height, maxPixels);
    if (sizeKnown) {
        sizeKnown(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    }

    // The scan's box covers only what is drawn; a placeable metafile's picture is its whole box,
    // which libwmf counts in points from the box's corner.
    if (file.size() >= kPlaceableHeaderSize && u32(file.data()) == kPlaceableKey) {
        const std::int64_t boxWidth = std::int64_t{static_cast<std::int16_t>(u16(file.data() + 10))} -
                                      static_cast<std::int16_t>(u16(file.data() + 6));
        const std::int64_t boxHeight = std::int64_t{static_cast<std::int16_t>(u16(file.data() + 12))} -
                                       static_cast<std::int16_t>(u16(file.data() + 8));
        const double unitsPerInch = u16(file.data() + 14);
        if (boxWidth <= 0 || boxHeight <= 0 || unitsPerInch == 0) {
            invalid();
        }
        bbox.TL = {0, 0};
        bbox.BR = {static_cast<float>(static_cast<double>(boxWidth) * kPointsPerInch / unitsPerInch),
                   static_cast<float>(static_cast<double>(boxHeight) * kPointsPerInch / unitsPerInch)};
    }
    wmf_gd_t* device = WMF_GD_GetData(session.api);
    device->type = wmf_gd_image;
    device->bbox = bbox;
    device->width = width;
    device->height = height;
    err = wmf_play(session.api, 0, &bbox);
    if (err != wmf_E_None || device->gd_image == nullptr) {
        wmfFailed(err);
    }
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (pixels == nullptr) {
        invalid();
    }
    engine::Bitmap out(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    engine::TColor* dst = out.data();
    const std::size_t count = std::size_t{width} * height;
    for (std::size_t i = 0; i < count; ++i) {
        // gd keeps 0x00RRGGBB (with a 7-bit alpha on top, ignored here).
        const auto p = static_cast<std::uint32_t>(pixels[i]);
        dst[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    return out;
}

} // namespace tessellon::platform::metafile

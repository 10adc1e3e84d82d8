/*
 * Moves depth maps and stereograms between memory and picture files. On the way out, greys in 0 ..
 * 1 go through quantised() and are then packed as PGM bytes, a 16-bit QImage or an engine bitmap.
 * On the way in, a Netpbm file is read whole, readHeader() checks its header against its length,
 * and sample() then fetches values by index without further checks. Failures found here end in
 * fail(), which throws std::runtime_error with the path in front.
 */
#include "bench/quality/PictureFiles.h"

#include "platform/io/Picture.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Netpbm files: a magic number (P5 grey, P6 RGB; P7 for PAM), then the header, then the samples
// row after row, one byte each when maxval < 256, else two, most significant first.
//   P5/P6: width, height and maxval as decimal words separated by white space (with # comments),
//          one white-space byte, then the samples;
//   P7:    lines "WIDTH n", "HEIGHT n", "DEPTH n", "MAXVAL n", "TUPLTYPE t" in any order, up to
//          "ENDHDR" and its line end.
// Limits: the comparison's pictures are a few megapixels; anything beyond kMaxPixels is refused
// before any sample memory is allocated, and the file must hold every sample its header promises.

namespace tessellon::bench {

namespace {

// 2^28 pixels, so 16384 x 16384 is just allowed. As both sides are at least 1, the limit also
// bounds each side alone, which is why width and height can later be cast to int.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

[[noreturn]] void fail(const std::string& path, const char* what) {
    std::string message = path;
    message.append(": ");
    message.append(what);
    throw std::runtime_error(message);
}

// Binary mode keeps the sample bytes as they are on platforms that translate line ends. An empty
// file gives an empty vector, which the first word() call then rejects.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path, "cannot open");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cursor that only moves forward over the header bytes. It keeps references to the bytes and the
// path, so both must outlive it.
class HeaderReader {
  public:
    HeaderReader(const std::vector<std::uint8_t>& bytes, const std::string& path) : m_bytes(bytes), m_path(path) {}

    std::size_t position() const { return m_pos; }
    void skip(std::size_t n) { m_pos += n; }

    // The next white-space separated word, comments skipped.
    std::string word() {
        while (m_pos < m_bytes.size()) {
            // A # starts a comment only here, between words; inside a word it is an ordinary
            // character. The comment loop stops on the line feed, which the next round skips as
            // white space.
            if (m_bytes[m_pos] == '#') {
                while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\n') {
                    ++m_pos;
                }
            } else if (std::isspace(m_bytes[m_pos]) != 0) {
                ++m_pos;
            } else {
                break;
            }
        }
        std::string w;
        // Stops on the white-space byte after the word without consuming it, so readHeader() has
        // to step over that byte itself before the samples.
        while (m_pos < m_bytes.size() && std::isspace(m_bytes[m_pos]) == 0) {
            w.push_back(static_cast<char>(m_bytes[m_pos++]));
        }
        if (w.empty()) {
            fail(m_path, "header ends early");
        }
        return w;
    }

    std::int64_t number() {
        const std::string w = word();
        // Nine digits at most keep stoll in range, and the product of two such numbers stays below
        // 10^18, so width * height cannot overflow 64 bits before it is compared with kMaxPixels.
        // A sign is refused as a non-digit.
        if (w.size() > 9 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            fail(m_path, "bad number in the header");
        }
        return std::stoll(w);
    }

  private:
    const std::vector<std::uint8_t>& m_bytes;
    const std::string& m_path;
    std::size_t m_pos = 0;
};

struct Netpbm {
    // The zeros matter for P7: a header line that never appears leaves its field at 0, which the
    // range check in readHeader() refuses.
    std::int64_t width = 0, height = 0, depth = 0, maxval = 0;
    std::size_t data = 0; // where the samples start
};

Netpbm readHeader(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    HeaderReader r(bytes, path);
    const std::string magic = r.word();
    Netpbm n;
    if (magic == "P5" || magic == "P6") {
        n.depth = magic == "P5" ? 1 : 3;
        n.width = r.number();
        n.height = r.number();
        n.maxval = r.number();
        // Exactly one byte, not a run of white space: the first sample may itself have the value
        // of a space or a line feed and must not be skipped.
        r.skip(1);
    } else if (magic == "P7") {
        for (;;) {
            const std::string key = r.word();
            if (key == "ENDHDR") {
                break;
            }
            if (key == "TUPLTYPE") {
                // The tuple type is read past and ignored; DEPTH alone decides how the samples are
                // interpreted.
                r.word();
            } else if (key == "WIDTH") {
                n.width = r.number();
            } else if (key == "HEIGHT") {
                n.height = r.number();
            } else if (key == "DEPTH") {
                n.depth = r.number();
            } else if (key == "MAXVAL") {
                n.maxval = r.number();
            } else {
                fail(path, "unknown PAM header line");
            }
        }
        r.skip(1);
    } else {
        fail(path, "not a binary PGM, PPM or PAM file");
    }
    if (n.width < 1 || n.height < 1 || n.width * n.height > kMaxPixels || n.depth < 1 || n.depth > 4 || n.maxval < 1 ||
        n.maxval > 65535) {
        fail(path, "header out of range");
    }
    n.data = r.position();
    const std::int64_t sampleBytes = n.maxval > 255 ? 2 : 1;
    // The first test must come before the subtraction. If the file stops right after maxval,
    // skip(1) has moved the position one past the end, and the unsigned difference would wrap to a
    // huge size. The product is at most 2^28 * 4 * 2 = 2^31, hence the 64-bit arithmetic.
    if (n.data > bytes.size() ||
        static_cast<std::int64_t>(bytes.size() - n.data) < n.width * n.height * n.depth * sampleBytes) {
        fail(path, "file ends before its last sample");
    }
    return n;
}

// The index counts samples, not pixels, so callers multiply by the depth first. It must be below
// width * height * depth, the amount readHeader() has checked for. With two bytes a sample, 0x12
// 0x34 gives 0x1234 = 4660.
std::uint32_t sample(const std::vector<std::uint8_t>& bytes, const Netpbm& n, std::size_t index) {
    if (n.maxval > 255) {
        return static_cast<std::uint32_t>(bytes[n.data + 2 * index] << 8 | bytes[n.data + 2 * index + 1]);
    }
    return bytes[n.data + index];
}

void writeBytes(const std::string& path, const std::string& header, const std::vector<std::uint8_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fail(path, "cannot create");
    }
    const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                    std::fwrite(samples.data(), 1, samples.size(), f) == samples.size();
    // fclose comes first so that the file is closed even after a failed fwrite. Its result counts
    // too, since buffered data may reach the disk only then.
    if (std::fclose(f) != 0 || !ok) {
        fail(path, "cannot write");
    }
}

// Clamps before scaling, so the result stays in 0 .. maxval. Halves round up: 0.5 at maxval 255 is
// 127.5 and becomes 128.
int quantised(double g, int maxval) {
    return static_cast<int>(std::lround(std::clamp(g, 0.0, 1.0) * maxval));
}

} // namespace

void writePgm(const std::string& path, const DepthMap& map, int maxval) {
    std::string header = "P5\n";
    header.append(std::to_string(map.width)).append(" ").append(std::to_string(map.height)).append("\n");
    header.append(std::to_string(maxval)).append("\n");
    std::vector<std::uint8_t> samples;
    samples.reserve(map.g.size() * (maxval > 255 ? 2 : 1));
    for (double g : map.g) {
        const int v = quantised(g, maxval);
        // The high byte goes first, as sample() expects: 0.5 at maxval 65535 becomes 32768, stored
        // as 0x80 0x00. The limit of 255 must match the one in readHeader() and sample().
        if (maxval > 255) {
            samples.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    writeBytes(path, header, samples);
}

void writeGreyPng16(const std::string& path, const DepthMap& map) {
    QImage image(map.width, map.height, QImage::Format_Grayscale16);
    for (int y = 0; y < map.height; ++y) {
        // The row pointer is fetched anew for each line because QImage pads lines to a multiple of
        // four bytes, so with an odd width the rows are not contiguous. Values are stored in the
        // machine's own byte order.
        auto* row = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
        for (int x = 0; x < map.width; ++x) {
            row[x] = static_cast<std::uint16_t>(quantised(
                map.g[static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width) + static_cast<std::size_t>(x)],
                65535));
        }
    }
    if (!image.save(QString::fromStdString(path), "PNG")) {
        fail(path, "cannot write");
    }
}

void writeGreyBmp(const std::string& path, const DepthMap& map) {
    engine::Bitmap bitmap(map.width, map.height);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const auto v = static_cast<engine::TColor>(quantised(
                map.g[static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width) + static_cast<std::size_t>(x)],
                255));
            // The same grey goes in all three low bytes, so 128 becomes 0x808080 and the channel
            // order makes no difference.
            bitmap.setPixel(x, y, v | v << 8 | v << 16);
        }
    }
    platform::Picture::fromBitmap(std::move(bitmap)).save(path);
}

DepthMap readPgm(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readAll(path);
    const Netpbm n = readHeader(bytes, path);
    // The test is on depth, not on the magic number, so a P7 file with one plane is accepted as
    // well.
    if (n.depth != 1) {
        fail(path, "not a grey picture");
    }
    DepthMap map;
    map.width = static_cast<int>(n.width);
    map.height = static_cast<int>(n.height);
    map.g.resize(static_cast<std::size_t>(n.width * n.height));
    for (std::size_t i = 0; i < map.g.size(); ++i) {
        map.g[i] = static_cast<double>(sample(bytes, n, i)) / static_cast<double>(n.maxval);
    }
    return map;
}

ColourPlanes readStereogram(const std::string& path) {
    ColourPlanes p;
    // The bitmap kinds (BMP, PNG) through the program's own reader; anything else is Netpbm.
    const platform::PictureFileKind* kind = platform::pictureFileKindOf(path);
    if (kind != nullptr && kind->pixelAccess()) {
        const platform::Picture picture = platform::Picture::load(path);
        const engine::Bitmap& bitmap = picture.pixels();
        p.width = bitmap.width();
        p.height = bitmap.height();
        for (int y = 0; y < p.height; ++y) {
            const engine::TColor* row = bitmap.row(y);
            for (int x = 0; x < p.width; ++x) {
                // Red is in the lowest byte, then green, then blue. The values stay in 0 .. 255,
                // the range the Netpbm branch scales to.
                p.red.push_back(static_cast<float>(row[x] & 0xFF));
                p.green.push_back(static_cast<float>(row[x] >> 8 & 0xFF));
                p.blue.push_back(static_cast<float>(row[x] >> 16 & 0xFF));
            }
        }
        return p;
    }
    const std::vector<std::uint8_t> bytes = readAll(path);
    const Netpbm n = readHeader(bytes, path);
    p.width = static_cast<int>(n.width);
    p.height = static_cast<int>(n.height);
    const std::size_t pixels = static_cast<std::size_t>(n.width * n.height);
    const auto depth = static_cast<std::size_t>(n.depth);
    // Samples are scaled in floating point, so 16-bit files keep their fractions: 32768 of 65535
    // becomes 127.5.
    const double scale = 255.0 / static_cast<double>(n.maxval);
    const bool colour = depth >= 3;
    p.red.resize(pixels);
    p.green.resize(pixels);
    p.blue.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        p.red[i] = static_cast<float>(sample(bytes, n, i * depth) * scale);
        // Red has to be set first, as grey files copy it into the other two planes. Stepping by
        // depth passes over the second sample of depth 2 and the fourth of depth 4.
        p.green[i] = colour ? static_cast<float>(sample(bytes, n, i * depth + 1) * scale) : p.red[i];
        p.blue[i] = colour ? static_cast<float>(sample(bytes, n, i * depth + 2) * scale) : p.red[i];
    }
    return p;
}

} // namespace tessellon::bench

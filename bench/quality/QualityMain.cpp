// The tool of the depth-quality comparison (bench/depth-quality):
//
//   bench_quality scenes FOLDER [WIDTH HEIGHT]
//       writes every scene (Scenes.h) as FOLDER/NAME.pgm (16 bits, for pamstereogram and the
//       scorer) and FOLDER/NAME.png (16 bits, for tessellon-render); 600 x 400 unless told
//   bench_quality speed-map FOLDER SIDE [SCENE]
//       the scene (the torus unless told) at SIDE x SIDE as FOLDER/speed16.pgm, speed16.png,
//       speed8.pgm and speed8.bmp
//   bench_quality score MAP.pgm STEREOGRAM [--width W] [--near D] [--half-width N] [--half-height N]
//       decodes the stereogram (BMP, PNG, PPM or PAM) and scores it against the map for pattern
//       width W (default 90) and near depth D (default 30); prints one line of key=value pairs:
//       scored, rms, bias, over1 (shares 0 .. 1), terraced, columns
//       --error-map FILE  also writes where the errors are, as a PGM over the map's pixels:
//                         unscored points black, scored ones grey 128 + 32 x error (clamped), so mid
//                         grey is right, lighter decoded too far, darker too near
//       --cross-eyed      the picture is for cross-eyed viewing (separations of 1 - g, hidden
//                         points of the crossed lines of sight)
//       --by-grey         also one line per grey of the map: its median ideal and decoded separation
//   bench_quality links MAP.pgm STEREOGRAM [--width W] [--near D] [--cross-eyed]
//       at one sample a pixel, the pairs x - s/2, x + s/2 of the points seen: the share equal
//   bench_quality posts MAP.pgm STEREOGRAM [--width W] [--near D] [--cross-eyed]
//       the same for the points at the nearest grey only, one line per width of their runs along
//       the rows (the posts of the stairs scene: 2, 4, 8, 16; its wire is a long run)
//   bench_quality contrast STEREOGRAM --width W
//       the mean local contrast (the standard deviation of the luminance over each 3 x 3 window) of
//       the columns 1 .. W - 1 and of the columns W .. width - 2, and their ratio
//   bench_quality column-pattern FILE WIDTH HEIGHT
//       a pattern whose every column is a grey of its own, rising with the column from 0 to 240, as
//       a BMP
//   bench_quality continuity STEREOGRAM --width W [--rows FIRST LAST]
//       for a picture made with that pattern: the share of pixels (of the rows FIRST .. LAST - 1)
//       whose column, read from the grey, does not continue their left neighbour's
//   bench_quality flat STEREOGRAM --width W
//       for the picture of a flat map: the median separation decoded from the pixels of the
//       leftmost pattern width (columns 2 .. W - 1) and from the rest, each to its partner on the
//       right
//   bench_quality dots PLAIN DOTTED
//       two pictures that differ only by the width dots: the distance between the left edges of
//       the two dots
//   bench_quality reveal-score MAP.pgm DEPTH.png [--width W] [--near D] [--scale PERCENT]
//       scores a revealed depth (RevealScore.h) against the map: prints scored, found, coverage,
//       rms, bias, over1 and correlation; --scale when the stereogram was scaled after rendering;
//       --error-map FILE as above, over the revealed picture's pixels
//   bench_quality degrade IN OUT [--jpeg QUALITY] [--scale PERCENT]
//       a stereogram (as score reads them) scaled (smoothly) and written as OUT: a JPEG at the
//       quality given, else a PNG
//   bench_quality texture FILE WIDTH HEIGHT
//       a photo-like pattern (RevealScore.h's bench): smooth colour noise of many sizes
#include "bench/quality/DepthScore.h"
#include "bench/quality/PictureFiles.h"
#include "bench/quality/RevealScore.h"
#include "bench/quality/Scenes.h"
#include "bench/quality/SeparationDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <thread>

#include <QColor>
#include <QImage>
#include <QImageWriter>

using namespace tessellon::bench;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bench_quality scenes FOLDER [WIDTH HEIGHT]\n"
                 "       bench_quality speed-map FOLDER SIDE [SCENE]\n"
                 "       bench_quality score MAP.pgm STEREOGRAM [--width W] [--near D]"
                 " [--half-width N] [--half-height N] [--blur CENTIPIXELS] [--steepest CENTIPIXELS]"
                 " [--contract full|sixteen] [--cross-eyed] [--by-grey] [--error-map FILE]\n"
                 "       bench_quality links|posts MAP.pgm STEREOGRAM [--width W] [--near D] [--cross-eyed]\n"
                 "       bench_quality contrast STEREOGRAM --width W\n"
                 "       bench_quality column-pattern FILE WIDTH HEIGHT\n"
                 "       bench_quality continuity STEREOGRAM --width W [--rows FIRST LAST]\n"
                 "       bench_quality flat STEREOGRAM --width W\n"
                 "       bench_quality dots PLAIN DOTTED\n"
                 "       bench_quality reveal-score MAP.pgm DEPTH.png [--width W] [--near D] [--scale PERCENT]"
                 " [--error-map FILE]\n"
                 "       bench_quality degrade IN OUT [--jpeg QUALITY] [--scale PERCENT]\n"
                 "       bench_quality texture FILE WIDTH HEIGHT\n");
    return 2;
}

int number(const char* text, int low, int high) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) {
        std::fprintf(stderr, "bench_quality: %s is not a number from %d to %d\n", text, low, high);
        std::exit(2);
    }
    return static_cast<int>(v);
}

std::string in(const std::string& folder, const std::string& name) {
    std::string path = folder;
    path.append("/").append(name);
    return path;
}

int scenes(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return usage();
    }
    const int width = argc == 5 ? number(argv[3], 200, 8192) : 600;
    const int height = argc == 5 ? number(argv[4], 16, 8192) : 400;
    for (const std::string& name : sceneNames()) {
        const DepthMap map = makeScene(name, width, height);
        std::string file = name;
        writePgm(in(argv[2], file.append(".pgm")), map, 65535);
        file = name;
        writeGreyPng16(in(argv[2], file.append(".png")), map);
    }
    return 0;
}

int speedMap(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        return usage();
    }
    const int side = number(argv[3], 64, 16384);
    const DepthMap map = makeScene(argc == 5 ? argv[4] : "torus", side, side);
    writePgm(in(argv[2], "speed16.pgm"), map, 65535);
    writeGreyPng16(in(argv[2], "speed16.png"), map);
    writePgm(in(argv[2], "speed8.pgm"), map, 255);
    writeGreyBmp(in(argv[2], "speed8.bmp"), map);
    return 0;
}

int score(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    ViewGeometry geometry;
    ScoreOptions options;
    options.decoder.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    std::string errorMap;
    bool byGrey = false;
    for (int i = 4; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cross-eyed" || option == "--by-grey") {
            (option == "--by-grey" ? byGrey : geometry.crossEyed) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        if (option == "--width") {
            geometry.patternWidth = number(argv[i + 1], 8, 4096);
        } else if (option == "--near") {
            geometry.nearDepth = number(argv[i + 1], 1, 4095);
        } else if (option == "--half-width") {
            options.decoder.halfWidth = number(argv[i + 1], 0, 16);
        } else if (option == "--half-height") {
            options.decoder.halfHeight = number(argv[i + 1], 0, 16);
        } else if (option == "--blur") {
            options.decoder.blur = number(argv[i + 1], 0, 400) / 100.0;
        } else if (option == "--steepest") {
            options.steepest = number(argv[i + 1], 1, 1000) / 100.0;
        } else if (option == "--contract") {
            const std::string contract = argv[i + 1];
            if (contract == "sixteen") {
                geometry.linearDepth = true;
                geometry.anchor = 1;
            } else if (contract != "full") {
                return usage();
            }
        } else if (option == "--error-map") {
            errorMap = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (geometry.nearDepth >= geometry.patternWidth) {
        std::fprintf(stderr, "bench_quality: the near depth must be less than the pattern width\n");
        return 2;
    }
    // The search range: every separation the map can ask for, and five pixels beyond either end.
    options.decoder.minSeparation = std::max(1, static_cast<int>(geometry.patternWidth - geometry.nearDepth) - 5);
    options.decoder.maxSeparation = static_cast<int>(geometry.patternWidth) + 5;
    const DepthMap map = readPgm(argv[2]);
    const ColourPlanes picture = readStereogram(argv[3]);
    if (picture.width != map.width || picture.height != map.height) {
        std::fprintf(stderr, "bench_quality: %s and %s differ in size\n", argv[2], argv[3]);
        return 1;
    }
    std::vector<double> errors;
    std::vector<GreyReading> greys;
    const Score s = scoreStereogram(picture, map, geometry, options, &errors, &greys);
    if (!errorMap.empty()) {
        DepthMap shown{map.width, map.height, {}};
        for (double e : errors) {
            shown.g.push_back(std::isnan(e) ? 0.0 : std::clamp((128 + 32 * e) / 255, 1 / 255.0, 1.0));
        }
        writePgm(errorMap, shown, 255);
    }
    std::printf("scored=%lld rms=%.4f bias=%.4f median=%.4f over1=%.5f terraced=%.4f columns=%lld\n",
                static_cast<long long>(s.scored),
                s.rms,
                s.bias,
                s.median,
                s.overOne,
                s.terraced,
                static_cast<long long>(s.columns));
    if (byGrey) {
        for (const GreyReading& g : greys) {
            std::printf("grey=%.4f pixels=%lld ideal=%.3f decoded=%.3f\n",
                        g.grey,
                        static_cast<long long>(g.pixels),
                        g.ideal,
                        g.decoded);
        }
    }
    return 0;
}

// The linking rule checked on a stereogram at one sample a pixel: for every point both eyes see,
// whether its two pixels x - s/2 and x + s/2 (s rounded to whole pixels) are equal in the picture;
// for the hidden points, how often they are equal anyway (by chance: no link asks for it). With
// postsOnly, only the points at the nearest grey, counted by the width of their run along the row.
int links(int argc, char** argv, bool postsOnly) {
    if (argc < 4) {
        return usage();
    }
    ViewGeometry geometry;
    for (int i = 4; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cross-eyed") {
            geometry.crossEyed = true;
            --i;
        } else if (i + 1 >= argc) {
            return usage();
        } else if (option == "--width") {
            geometry.patternWidth = number(argv[i + 1], 8, 4096);
        } else if (option == "--near") {
            geometry.nearDepth = number(argv[i + 1], 1, 4095);
        } else {
            return usage();
        }
    }
    const DepthMap map = readPgm(argv[2]);
    const ColourPlanes picture = readStereogram(argv[3]);
    if (picture.width != map.width || picture.height != map.height) {
        std::fprintf(stderr, "bench_quality: %s and %s differ in size\n", argv[2], argv[3]);
        return 1;
    }
    const auto w = static_cast<std::size_t>(map.width);
    auto same = [&](std::size_t a, std::size_t b) {
        return picture.red[a] == picture.red[b] && picture.green[a] == picture.green[b] &&
               picture.blue[a] == picture.blue[b];
    };
    long long linked = 0, linkedEqual = 0, hidden = 0, hiddenEqual = 0;
    std::map<std::size_t, std::pair<long long, long long>> byWidth; // run width: points, equal
    std::vector<double> z(w);
    std::vector<std::size_t> runWidth(w);
    for (int y = 0; y < map.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        std::copy(map.g.begin() + static_cast<std::ptrdiff_t>(row),
                  map.g.begin() + static_cast<std::ptrdiff_t>(row + w),
                  z.begin());
        for (std::size_t first = 0; first < w;) {
            std::size_t last = first + 1;
            while (last < w && (z[last] >= 1.0) == (z[first] >= 1.0)) {
                ++last;
            }
            std::fill(runWidth.begin() + static_cast<std::ptrdiff_t>(first),
                      runWidth.begin() + static_cast<std::ptrdiff_t>(last),
                      z[first] >= 1.0 ? last - first : 0);
            first = last;
        }
        for (std::size_t x = 0; x < w; ++x) {
            if (postsOnly && runWidth[x] == 0) {
                continue;
            }
            const auto s = static_cast<long long>(std::lround(geometry.separation(z[x])));
            const long long left = static_cast<long long>(x) - s / 2;
            const long long right = left + s;
            if (left < 0 || right >= static_cast<long long>(w)) {
                continue;
            }
            const bool equal = same(row + static_cast<std::size_t>(left), row + static_cast<std::size_t>(right));
            if (postsOnly) {
                auto& [points, equals] = byWidth[runWidth[x]];
                ++points;
                equals += equal;
            } else if (geometry.hidden(z, x)) {
                ++hidden;
                hiddenEqual += equal;
            } else {
                ++linked;
                linkedEqual += equal;
            }
        }
    }
    if (postsOnly) {
        for (const auto& [width, counts] : byWidth) {
            std::printf("width=%zu points=%lld equal=%.5f\n",
                        width,
                        counts.first,
                        static_cast<double>(counts.second) / static_cast<double>(counts.first));
        }
        return 0;
    }
    std::printf("linked=%lld equal=%.5f hidden=%lld hiddenEqual=%.5f\n",
                linked,
                linked > 0 ? static_cast<double>(linkedEqual) / static_cast<double>(linked) : 1.0,
                hidden,
                hidden > 0 ? static_cast<double>(hiddenEqual) / static_cast<double>(hidden) : 0.0);
    return 0;
}

double luminance(const ColourPlanes& p, std::size_t i) {
    return 0.299 * p.red[i] + 0.587 * p.green[i] + 0.114 * p.blue[i];
}

// The mean local contrast of the leftmost pattern width and of the rest.
int contrast(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]) != "--width") {
        return usage();
    }
    const ColourPlanes p = readStereogram(argv[2]);
    const int W = number(argv[4], 2, p.width - 2);
    const auto w = static_cast<std::size_t>(p.width);
    double sums[2] = {0, 0};
    long long counts[2] = {0, 0};
    for (int y = 1; y + 1 < p.height; ++y) {
        for (int x = 1; x + 1 < p.width; ++x) {
            double sum = 0;
            double squares = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const double v =
                        luminance(p, static_cast<std::size_t>(y + j) * w + static_cast<std::size_t>(x + i));
                    sum += v;
                    squares += v * v;
                }
            }
            const double mean = sum / 9;
            const int part = x < W ? 0 : 1;
            sums[part] += std::sqrt(std::max(0.0, squares / 9 - mean * mean));
            ++counts[part];
        }
    }
    const double first = sums[0] / static_cast<double>(counts[0]);
    const double rest = sums[1] / static_cast<double>(counts[1]);
    std::printf("first=%.3f rest=%.3f ratio=%.4f\n", first, rest, first / rest);
    return 0;
}

// The column-coded pattern's greys run from 0 to this, never white, so that white width dots show
// on it everywhere.
constexpr double kColumnGreys = 240;

int columnPattern(int argc, char** argv) {
    if (argc != 5) {
        return usage();
    }
    const int width = number(argv[3], 2, 256);
    const int height = number(argv[4], 1, 65536);
    DepthMap pattern{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pattern.g.push_back(kColumnGreys * static_cast<double>(x) / (width - 1) / 255);
        }
    }
    writeGreyBmp(argv[2], pattern);
    return 0;
}

// Pixels that do not continue their left neighbour's pattern column, read from the grey of the
// column-coded pattern (a blend of two neighbouring columns reads between them).
int continuity(int argc, char** argv) {
    if (argc != 5 && argc != 8) {
        return usage();
    }
    const ColourPlanes p = readStereogram(argv[2]);
    if (std::string(argv[3]) != "--width") {
        return usage();
    }
    const int W = number(argv[4], 2, 256);
    int first = 0;
    int last = p.height;
    if (argc == 8) {
        if (std::string(argv[5]) != "--rows") {
            return usage();
        }
        first = number(argv[6], 0, p.height - 1);
        last = number(argv[7], first + 1, p.height);
    }
    const auto w = static_cast<std::size_t>(p.width);
    long long pixels = 0;
    long long jumps = 0;
    for (int y = first; y < last; ++y) {
        for (int x = 1; x < p.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            const double column = p.red[i] * (W - 1) / kColumnGreys;
            const double before = p.red[i - 1] * (W - 1) / kColumnGreys;
            const double step = std::remainder(column - before - 1, W);
            ++pixels;
            jumps += std::abs(step) > 0.5;
        }
    }
    std::printf("pixels=%lld jumps=%.5f\n", pixels, static_cast<double>(jumps) / static_cast<double>(pixels));
    return 0;
}

// The separation decoded in the leftmost pattern width of a flat plane, and beyond it.
int flat(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]) != "--width") {
        return usage();
    }
    const ColourPlanes p = readStereogram(argv[2]);
    const int W = number(argv[4], 8, 4096);
    DecoderOptions options;
    options.minSeparation = std::max(2, W / 2);
    options.maxSeparation = W + 5;
    options.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    const SeparationField field = decodeSeparations(p, options);
    std::vector<double> parts[2];
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const float s = field.at(x, y);
            if (!std::isnan(s)) {
                parts[x < W ? 0 : 1].push_back(s);
            }
        }
    }
    auto median = [](std::vector<double>& v) {
        if (v.empty()) {
            return std::nan("");
        }
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::printf("first=%.3f rest=%.3f\n", median(parts[0]), median(parts[1]));
    return 0;
}

// The width dots: the columns where two pictures differ, in their first differing row, as two runs.
int dots(int argc, char** argv) {
    if (argc != 4) {
        return usage();
    }
    const ColourPlanes a = readStereogram(argv[2]);
    const ColourPlanes b = readStereogram(argv[3]);
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "bench_quality: %s and %s differ in size\n", argv[2], argv[3]);
        return 1;
    }
    const auto w = static_cast<std::size_t>(a.width);
    for (int y = 0; y < a.height; ++y) {
        std::vector<int> starts;
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            auto differs = [&](std::size_t k) {
                return a.red[k] != b.red[k] || a.green[k] != b.green[k] || a.blue[k] != b.blue[k];
            };
            if (differs(i) && (x == 0 || !differs(i - 1))) {
                starts.push_back(x);
            }
        }
        if (!starts.empty()) {
            if (starts.size() != 2) {
                std::fprintf(stderr, "bench_quality: row %d holds %zu dots, not 2\n", y, starts.size());
                return 1;
            }
            std::printf("row=%d left=%d right=%d distance=%d\n", y, starts[0], starts[1], starts[1] - starts[0]);
            return 0;
        }
    }
    std::fprintf(stderr, "bench_quality: the pictures are the same\n");
    return 1;
}

int revealScore(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        return usage();
    }
    ViewGeometry geometry;
    double scale = 1;
    std::string errorMap;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--width") {
            geometry.patternWidth = number(argv[i + 1], 8, 4096);
        } else if (option == "--near") {
            geometry.nearDepth = number(argv[i + 1], 1, 4095);
        } else if (option == "--scale") {
            scale = number(argv[i + 1], 10, 400) / 100.0;
        } else if (option == "--error-map") {
            errorMap = argv[i + 1];
        } else {
            return usage();
        }
    }
    const DepthMap map = readPgm(argv[2]);
    const RevealedFile revealed = readRevealedDepth(argv[3]);
    std::vector<double> errors;
    const RevealScore r = scoreReveal(revealed, map, geometry, scale, &errors);
    if (!errorMap.empty()) {
        DepthMap shown{revealed.width, revealed.height, {}};
        for (double e : errors) {
            shown.g.push_back(std::isnan(e) ? 0.0 : std::clamp((128 + 32 * e) / 255, 1 / 255.0, 1.0));
        }
        writePgm(errorMap, shown, 255);
    }
    std::printf("scored=%lld found=%lld coverage=%.5f rms=%.4f bias=%.4f over1=%.5f correlation=%.5f\n",
                static_cast<long long>(r.scored),
                static_cast<long long>(r.found),
                r.coverage,
                r.rms,
                r.bias,
                r.overOne,
                r.correlation);
    return 0;
}

QImage imageOf(const ColourPlanes& p) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x);
            row[x] = qRgb(static_cast<int>(p.red[i]), static_cast<int>(p.green[i]), static_cast<int>(p.blue[i]));
        }
    }
    return image;
}

int degrade(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        return usage();
    }
    int quality = -1;
    int percent = 100;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--jpeg") {
            quality = number(argv[i + 1], 1, 100);
        } else if (option == "--scale") {
            percent = number(argv[i + 1], 10, 400);
        } else {
            return usage();
        }
    }
    QImage image = imageOf(readStereogram(argv[2]));
    if (percent != 100) {
        image = image.scaled(static_cast<int>(std::lround(image.width() * percent / 100.0)),
                             static_cast<int>(std::lround(image.height() * percent / 100.0)),
                             Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    QImageWriter writer(QString::fromUtf8(argv[3]), quality > 0 ? "jpeg" : "png");
    if (quality > 0) {
        writer.setQuality(quality);
    }
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        std::fprintf(stderr, "bench_quality: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

// Smooth value noise: a lattice of random values `cell` pixels apart, interpolated with a smooth
// step, seeded by the octave.
double valueNoise(double x, double y, double cell, unsigned seed) {
    auto hash = [seed](long i, long j) {
        std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B1u ^ static_cast<std::uint32_t>(j) * 0x85EBCA77u ^
                          seed * 0xC2B2AE3Du;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return static_cast<double>(h & 0xFFFFu) / 65535.0;
    };
    const double fx = x / cell;
    const double fy = y / cell;
    const long i = static_cast<long>(std::floor(fx));
    const long j = static_cast<long>(std::floor(fy));
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = smooth(fx - static_cast<double>(i));
    const double ty = smooth(fy - static_cast<double>(j));
    const double top = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * tx;
    const double bottom = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * tx;
    return top + (bottom - top) * ty;
}

// A photo-like texture: brightness from octaves 1 to 32 pixels wide, the finer ones weaker (as
// in photographs, whose spectra fall with frequency), and a hue and saturation that drift slowly.
int texture(int argc, char** argv) {
    if (argc != 5) {
        return usage();
    }
    const int width = number(argv[3], 8, 8192);
    const int height = number(argv[4], 8, 8192);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double light = 0;
            double weight = 0;
            unsigned octave = 1;
            for (double cell = 32; cell >= 1; cell /= 2, ++octave) {
                const double a = std::pow(cell, 0.7);
                light += a * valueNoise(x, y, cell, octave);
                weight += a;
            }
            light /= weight;
            const double hue = valueNoise(x, y, 48, 101);
            const double saturation = 0.25 + 0.5 * valueNoise(x, y, 40, 102);
            const double v = std::clamp(0.15 + 1.3 * (light - 0.5) + 0.5, 0.0, 1.0);
            const QColor colour =
                QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(v));
            row[x] = colour.rgb();
        }
    }
    if (!image.save(QString::fromUtf8(argv[2]), "PNG")) {
        std::fprintf(stderr, "bench_quality: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    try {
        const std::string command = argv[1];
        if (command == "scenes") {
            return scenes(argc, argv);
        }
        if (command == "speed-map") {
            return speedMap(argc, argv);
        }
        if (command == "score") {
            return score(argc, argv);
        }
        if (command == "links" || command == "posts") {
            return links(argc, argv, command == "posts");
        }
        if (command == "contrast") {
            return contrast(argc, argv);
        }
        if (command == "column-pattern") {
            return columnPattern(argc, argv);
        }
        if (command == "continuity") {
            return continuity(argc, argv);
        }
        if (command == "flat") {
            return flat(argc, argv);
        }
        if (command == "dots") {
            return dots(argc, argv);
        }
        if (command == "reveal-score") {
            return revealScore(argc, argv);
        }
        if (command == "degrade") {
            return degrade(argc, argv);
        }
        if (command == "texture") {
            return texture(argc, argv);
        }
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_quality: %s\n", e.what());
        return 1;
    }
}

// The tool of the depth-quality comparison (bench/depth-quality):
//
//   bench_quality scenes FOLDER [WIDTH HEIGHT]
//       writes every scene (Scenes.h) as FOLDER/NAME.pgm (16 bits, for pamstereogram and the
//       scorer) and FOLDER/NAME.png (16 bits, for tessellon-render); 600 x 400 unless told
//   bench_quality speed-map FOLDER SIDE
//       the torus at SIDE x SIDE as FOLDER/speed16.pgm, speed16.png, speed8.pgm and speed8.bmp
//   bench_quality score MAP.pgm STEREOGRAM [--width W] [--near D] [--half-width N] [--half-height N]
//       decodes the stereogram (BMP, PNG, PPM or PAM) and scores it against the map for pattern
//       width W (default 90) and near depth D (default 30); prints one line of key=value pairs:
//       scored, rms, bias, over1 (shares 0 .. 1), terraced, columns
//       --error-map FILE  also writes where the errors are, as a PGM over the map's pixels:
//                         unscored points black, scored ones grey 128 + 32 x error (clamped), so mid
//                         grey is right, lighter decoded too far, darker too near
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
                 "       bench_quality speed-map FOLDER SIDE\n"
                 "       bench_quality score MAP.pgm STEREOGRAM [--width W] [--near D]"
                 " [--half-width N] [--half-height N] [--blur CENTIPIXELS] [--steepest CENTIPIXELS]"
                 " [--contract full|sixteen] [--error-map FILE]\n"
                 "       bench_quality links MAP.pgm STEREOGRAM [--width W] [--near D]\n"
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
    if (argc != 4) {
        return usage();
    }
    const int side = number(argv[3], 64, 16384);
    const DepthMap map = makeScene("torus", side, side);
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
    for (int i = 4; i < argc; i += 2) {
        const std::string option = argv[i];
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
    const Score s = scoreStereogram(picture, map, geometry, options, &errors);
    if (!errorMap.empty()) {
        DepthMap shown{map.width, map.height, {}};
        for (double e : errors) {
            shown.g.push_back(std::isnan(e) ? 0.0 : std::clamp((128 + 32 * e) / 255, 1 / 255.0, 1.0));
        }
        writePgm(errorMap, shown, 255);
    }
    std::printf("scored=%lld rms=%.4f bias=%.4f over1=%.5f terraced=%.4f columns=%lld\n",
                static_cast<long long>(s.scored),
                s.rms,
                s.bias,
                s.overOne,
                s.terraced,
                static_cast<long long>(s.columns));
    return 0;
}

// The linking rule checked on a stereogram at one sample a pixel: for every point both eyes see,
// whether its two pixels x - s/2 and x + s/2 (s rounded to whole pixels) are equal in the picture;
// for the hidden points, how often they are equal anyway (by chance: no link asks for it).
int links(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        return usage();
    }
    ViewGeometry geometry;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--width") {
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
    std::vector<double> z(w);
    for (int y = 0; y < map.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        std::copy(map.g.begin() + static_cast<std::ptrdiff_t>(row),
                  map.g.begin() + static_cast<std::ptrdiff_t>(row + w),
                  z.begin());
        for (std::size_t x = 0; x < w; ++x) {
            const auto s = static_cast<long long>(std::lround(geometry.separation(z[x])));
            const long long left = static_cast<long long>(x) - s / 2;
            const long long right = left + s;
            if (left < 0 || right >= static_cast<long long>(w)) {
                continue;
            }
            const bool equal = same(row + static_cast<std::size_t>(left), row + static_cast<std::size_t>(right));
            if (geometry.hidden(z, x)) {
                ++hidden;
                hiddenEqual += equal;
            } else {
                ++linked;
                linkedEqual += equal;
            }
        }
    }
    std::printf("linked=%lld equal=%.5f hidden=%lld hiddenEqual=%.5f\n",
                linked,
                linked > 0 ? static_cast<double>(linkedEqual) / static_cast<double>(linked) : 1.0,
                hidden,
                hidden > 0 ? static_cast<double>(hiddenEqual) / static_cast<double>(hidden) : 0.0);
    return 0;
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
        if (command == "links") {
            return links(argc, argv);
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

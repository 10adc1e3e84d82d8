/*
 * Turns the command line of tessellon-render into a checked Options value, a request for help, or
 * one usage error. parseArguments walks the arguments once, storing valued options through a table
 * of setters and flags through a table of pointers; options whose meaning depends on others are
 * kept as raw text until the walk is over. The checks then run in a fixed order: animation, then
 * reveal, previews and sizes, then the depth-map choices, because the earlier ones may turn full
 * depth on in the shared DepthMapTexts and the later ones read it. The helpers report failure by
 * an empty optional, while the read...Choices functions return the message and give an empty
 * optional on success.
 */
#include "cli/Options.h"

#include "engine/Animation.h"
#include "engine/Numbers.h"
#include "engine/OutputNames.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <set>

namespace tessellon::cli {

namespace {

// Strict decimal parse of the whole 32-bit range, so the largest seed accepted is 4294967295. It
// has its own parser because the seed is unsigned and reaches past the largest signed 32-bit
// number.
std::optional<std::uint32_t> parseSeed(const std::string& text) {
    // The empty test must come first, as the digit tests read text[0]. Asking for a leading digit
    // turns away signs and spaces, so "-1", "+1" and " 1" are refused before the conversion.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "4294967296" consumes all its digits but sets an out-of-range error,
    // while "12x" converts to 12 without an error and stops before the "x".
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The choices of --grey-depth and of --full-depth into `options`; returns the reason they cannot
// be used, if any.
struct DepthMapTexts {
    bool greyDepth = false;
    // Not just the flag: readAnimationChoices sets it for video inputs and readSightChoices for
    // the previews, so read it after both have run.
    bool fullDepth = false;
    // These four texts are empty when the option was not given, which is different from given with
    // an empty value: the first keeps the engine's default, the second is handed to the number
    // parser.
    std::optional<std::string> levels;
    std::optional<std::string> nearDepth;
    std::optional<std::string> farDepth;
    std::optional<std::string> oversample;
    // Stored the other way round in the engine's options, as whiteNear = !whiteFar, so leaving the
    // flag out means white is near.
    bool whiteFar = false;
    // Shared by two modes: with --full-depth it sets how the picture is rendered, with --reveal it
    // describes the stereogram being read, and readSightChoices then moves it to
    // Options::revealCrossEyed.
    bool crossEyed = false;
};

// The whole number in `text` when it lies in low .. high.
std::optional<std::int32_t> numberInRange(const std::string& text, std::int32_t low, std::int32_t high) {
    // The parser's own limits apply before low and high do, so text that is no whole number and a
    // number outside the bounds give the same empty result, and the caller writes one message for
    // both.
    const auto value = engine::parseWholeNumber(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// Fills at most one of o.greyDepth and o.fullDepth, and only once the values have passed, so an
// error leaves both as they were. Options that belong to the other mode are refused rather than
// ignored. Call it last, after the steps that may set t.fullDepth.
std::optional<std::string> readDepthMapChoices(const DepthMapTexts& t, Options& o) {
    // Only a user who typed both flags gets here with both set: the previews refuse grey depth
    // before turning full depth on, and the video rule leaves full depth alone when grey depth is
    // chosen.
    if (t.greyDepth && t.fullDepth) {
        return "give either --grey-depth or --full-depth, not both";
    }
    if (!t.greyDepth && (t.levels || t.farDepth)) {
        return "--levels and --far go with --grey-depth";
    }
    if (!t.fullDepth && (t.oversample || t.crossEyed)) {
        return "--oversample and --cross-eyed go with --full-depth";
    }
    // The earlier tests have already refused --levels, --far, --oversample and --cross-eyed in
    // this case, so --near and --white-far are what is left to check. With neither mode chosen,
    // both results stay empty.
    if (!t.greyDepth && !t.fullDepth) {
        if (t.nearDepth || t.whiteFar) {
            return "--near and --white-far go with --grey-depth or --full-depth";
        }
        return std::nullopt;
    }
    std::optional<std::int32_t> nearDepth;
    if (t.nearDepth) {
        // Read once for both modes. No range is checked here, since the limit depends on the
        // pattern width, which can come from a settings file or a pattern picture that the parser
        // does not open.
        nearDepth = engine::parseWholeNumber(*t.nearDepth);
        if (!nearDepth) {
            return "--near needs a whole number of pixels, not '" + *t.nearDepth + "'";
        }
    }
    if (t.fullDepth) {
        engine::FullDepthOptions options;
        options.whiteNear = !t.whiteFar;
        options.crossEyed = t.crossEyed;
        // Without --near the default of the mode's own options type stays, so the two modes may
        // have different defaults and this code needs no copy of either.
        options.nearDepth = nearDepth.value_or(options.nearDepth);
        if (t.oversample) {
            // The bounds come from the engine but the message spells them out as 1 to 8, so a
            // change to the constants has to be carried into this text and into usageText by hand.
            const auto k = numberInRange(*t.oversample, engine::kMinOversample, engine::kMaxOversample);
            if (!k) {
                return "--oversample needs a whole number from 1 to 8, not '" + *t.oversample + "'";
            }
            options.oversample = *k;
        }
        o.fullDepth = options;
        return std::nullopt;
    }
    engine::GreyDepthOptions options;
    options.whiteNear = !t.whiteFar;
    options.nearDepth = nearDepth.value_or(options.nearDepth);
    if (t.levels) {
        const auto levels = numberInRange(*t.levels, engine::kMinGreyLevels, engine::kMaxGreyLevels);
        if (!levels) {
            return "--levels needs a whole number from 2 to 16, not '" + *t.levels + "'";
        }
        options.levels = *levels;
    }
    if (t.farDepth) {
        // Like the near depth, any whole number passes at this point, and far is not compared with
        // near.
        const auto value = engine::parseWholeNumber(*t.farDepth);
        if (!value) {
            return "--far needs a whole number of pixels, not '" + *t.farDepth + "'";
        }
        options.farDepth = *value;
    }
    o.greyDepth = options;
    return std::nullopt;
}

// The texts of the reveal, preview and size options.
struct SightTexts {
    // Kept as text because a range can be judged only once it is known whether --reveal was given,
    // and the options may come in any order.
    std::optional<std::string> separations;
    std::optional<std::string> dpi;
    std::optional<std::string> eyeSeparation;
    std::optional<std::string> depthRange;
};

// Compares the tail of `text` in lower case with `end`, so `end` itself must be written in lower
// case: ".gif" matches "VIEW.GIF", but an `end` of ".GIF" would match nothing.
bool endsWithCaseless(const std::string& text, std::string_view end) {
    // Keeps text.size() - end.size() below from wrapping round for a short name such as "a".
    if (text.size() < end.size()) {
        return false;
    }
    for (std::size_t i = 0; i < end.size(); ++i) {
        // The cast is needed because std::tolower is undefined for negative values other than EOF,
        // which a plain char can hold for bytes above 127 in a file name.
        const auto c = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        if (std::tolower(c) != end[i]) {
            return false;
        }
    }
    return true;
}

// The whole text must be one decimal number with both bounds allowed. std::from_chars ignores the
// locale, so the decimal sign is a point everywhere; "30fps" is refused for its tail, and a
// leading space or plus sign is refused too.
std::optional<double> decimalInRange(const std::string& text, double low, double high) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The range is tested as "not inside" rather than "below or above" because from_chars accepts
    // "nan": every comparison with NaN is false, so v < low || v > high would let it through.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !(v >= low && v <= high)) {
        return std::nullopt;
    }
    return v;
}

// Checks the reveal, preview and size options against the rest (those of `given`, the valued
// options named, and the flags) and stores them in `o`; may turn full depth on for the previews.
// Returns the reason they cannot be used, if any.
std::optional<std::string>
readSightChoices(const SightTexts& t, const std::set<std::string>& given, DepthMapTexts& depthMap, Options& o) {
    // These two checks stand before the reveal branch because --stereo-pair, --crossed and
    // --wiggle can be used both with a revealed depth and with an ordinary depth map.
    if (o.crossedPair && !o.stereoPair) {
        return "--crossed goes with --stereo-pair";
    }
    if (o.wiggle && !endsWithCaseless(*o.wiggle, ".gif")) {
        return "--wiggle writes a GIF file: name it FILE.gif";
    }
    // True when at least one size option was given, whether or not its value is usable. The reveal
    // branch uses it to refuse them, the later part to decide whether a size request is built.
    const bool sizes = t.dpi || t.eyeSeparation || t.depthRange;
    if (o.reveal) {
        // Valued options that --reveal refuses, under the names `given` holds, which are the
        // reported names and not the spelling typed. Whoever adds a valued option that means
        // nothing to --reveal must add it here, or it is accepted and ignored.
        static const char* const kAlone[] = {"--prefix",
                                             "--settings",
                                             "--pattern",
                                             "--save-pattern",
                                             "--write-settings",
                                             "--start",
                                             "--digits",
                                             "--levels",
                                             "--near",
                                             "--far",
                                             "--oversample",
                                             "--seed"};
        // Flags are not recorded in `given`, so they are tested through their variables. o.tile
        // starts the test as well: it is false after --no-tile, which has no meaning for a reveal.
        bool alone = !sizes && !o.widthDots && !o.overwrite && !depthMap.greyDepth && !depthMap.fullDepth &&
                     !depthMap.whiteFar && o.tile;
        for (const char* name : kAlone) {
            alone = alone && given.count(name) == 0;
        }
        // The stereogram is the value of --reveal itself, so in "--reveal a.png b.png" the second
        // name would be an input that this mode does not use.
        if (!o.inputs.empty()) {
            return "--reveal takes the stereogram as its value and no depth pictures";
        }
        if (!alone) {
            return "--reveal goes with -o, --separations, --cross-eyed, --shifted-difference, --anaglyph, "
                   "--stereo-pair, --crossed, --wiggle and --quiet only";
        }
        if (o.output && !endsWithCaseless(*o.output, ".png")) {
            return "the revealed depth is a PNG file: name it with -o DEPTH.png";
        }
        // The depth file is optional as long as something else is written, so "--reveal s.png
        // --anaglyph a.png" is enough without -o.
        if (!o.output && !o.shiftedDifference && !o.previews()) {
            return "--reveal needs an output: -o DEPTH.png, --shifted-difference, --anaglyph, --stereo-pair or "
                   "--wiggle";
        }
        if (t.separations) {
            o.separations = engine::parseSeparations(*t.separations);
            // A successful parse is not enough: the colon is asked for separately, so a text that
            // the engine's parser would take in another form is still refused. "20:40" passes this
            // test, "20 40" does not.
            if (!o.separations || t.separations->find(':') == std::string::npos) {
                return "--separations needs MIN:MAX, two numbers of pixels with MIN less than MAX, not '" +
                       *t.separations + "'";
            }
        }
        // Under --reveal the flag tells how the stereogram is to be viewed, so it is moved out of
        // the depth-map choices, where it would count as a full-depth option and be refused
        // without --full-depth.
        o.revealCrossEyed = depthMap.crossEyed;
        depthMap.crossEyed = false;
        return std::nullopt;
    }
    if (t.separations || o.shiftedDifference) {
        return "--separations and --shifted-difference go with --reveal";
    }
    if (o.previews()) {
        // Grey depth has to be refused before full depth is turned on below; otherwise
        // readDepthMapChoices would complain that both flags were given, though the user typed
        // one.
        if (depthMap.greyDepth) {
            return "--anaglyph, --stereo-pair and --wiggle show full depth: they do not go with --grey-depth";
        }
        if (o.prefix || o.inputs.size() > 1) {
            return "--anaglyph, --stereo-pair and --wiggle take one depth picture";
        }
        // A preview implies full depth. Setting it before the size checks lets "--anaglyph a.png
        // --dpi 96" pass without --full-depth being typed.
        depthMap.fullDepth = true;
    }
    if (sizes) {
        if (!depthMap.fullDepth) {
            return "--dpi, --eye-separation and --depth-range go with --full-depth";
        }
        // The resolution is what ties millimetres to pixels, so the other two size options cannot
        // stand without it, not even a depth range given as a share.
        if (!t.dpi) {
            return "--eye-separation and --depth-range go with --dpi";
        }
        // Both would set the near depth, one in pixels and one by a measure. --near beside --dpi
        // alone is accepted.
        if (t.depthRange && depthMap.nearDepth) {
            return "give either --near or --depth-range, not both";
        }
        // Starts from the engine's defaults; the eye separation and the depth range are
        // overwritten only when given, and the resolution is certain to be set by here.
        engine::SizeRequest request;
        const auto dpi = decimalInRange(*t.dpi, engine::kMinDpi, engine::kMaxDpi);
        if (!dpi) {
            return "--dpi needs a number of dots per inch from 10 to 10000, not '" + *t.dpi + "'";
        }
        request.dpi = *dpi;
        if (t.eyeSeparation) {
            const auto eyes =
                decimalInRange(*t.eyeSeparation, engine::kMinEyeSeparationMm, engine::kMaxEyeSeparationMm);
            if (!eyes) {
                return "--eye-separation needs a number of millimetres from 40 to 90, not '" + *t.eyeSeparation + "'";
            }
            request.eyeSeparationMm = *eyes;
        }
        if (t.depthRange) {
            const auto range = engine::parseDepthRange(*t.depthRange);
            if (!range) {
                return "--depth-range needs millimetres (6.35, 6.35mm) or a share of the far separation (0.2, "
                       "20%), not '" +
                       *t.depthRange + "'";
            }
            request.depthRange = *range;
        }
        o.sizes = request;
        // Recorded separately because readDepthMapChoices merges a given --near with the default
        // into one number, after which "--near 10" and no --near at all could look the same.
        o.nearGiven = depthMap.nearDepth.has_value();
    }
    return std::nullopt;
}

// "30", "29.97" or "30000/1001": frames a second, each term a whole number when given as a
// fraction; a decimal is kept to a thousandth.
std::optional<platform::FrameRate> parseFrameRate(const std::string& text) {
    // Without a slash find gives npos and the decimal branch below takes over. With one, the text
    // is cut at the first slash, so "30/1/2" leaves "1/2" as the lower term, which is no whole
    // number. A lower bound of 1 on both terms rules out division by zero.
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        const auto num = numberInRange(text.substr(0, slash), 1, platform::kMaxFrameRateTerm);
        const auto den = numberInRange(text.substr(slash + 1), 1, platform::kMaxFrameRateTerm);
        if (!num || !den) {
            return std::nullopt;
        }
        // The terms are kept as typed and not reduced, so 30000/1001 reaches the video code
        // exactly instead of as a rounded decimal.
        return platform::FrameRate{*num, *den};
    }
    const auto value = decimalInRange(text, 0.001, platform::kMaxFramesPerSecond);
    if (!value) {
        return std::nullopt;
    }
    // Counts thousandths of a frame a second, then reduces: "29.97" gives 29970/1000, the common
    // divisor is 10 and the result 2997/100; "30" gives 30000/1000 and so 30/1. Rounding matters
    // because 29.97 * 1000 need not come out whole in binary. The lower limit of 0.001 keeps num
    // at 1 or more.
    int num = static_cast<int>(std::lround(*value * 1000));
    int den = 1000;
    const int common = std::gcd(num, den);
    return platform::FrameRate{num / common, den / common};
}

// "A-B", "A-" (to the end) or "A": frames counted from 0.
bool parseFrameRange(const std::string& text, Options& o) {
    // When there is no dash, find gives npos and substr(0, npos) is the whole text, so "12" takes
    // the same path as "12-20" up to the test for a single frame.
    const auto dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const auto a = engine::parseWholeNumber(first);
    // The first dash is the separator, so "-5" has an empty first part and is refused here rather
    // than read as a negative frame or as "up to 5".
    if (first.empty() || !a || *a < 0) {
        return false;
    }
    o.firstFrame = *a;
    if (dash == std::string::npos) {
        o.lastFrame = *a;
        return true;
    }
    const std::string last = text.substr(dash + 1);
    // "A-" leaves lastFrame untouched, and its being unset is what says "to the end".
    if (last.empty()) {
        return true;
    }
    const auto b = engine::parseWholeNumber(last);
    // As A is at least 0, this one comparison also refuses a negative end such as "3--5". Equal
    // ends are allowed: "7-7" means the same as "7".
    if (!b || *b < *a) {
        return false;
    }
    o.lastFrame = *b;
    return true;
}

// Checks the animation's options against the rest. Returns the reason they cannot be used, if any.
std::optional<std::string>
readAnimationChoices(const std::set<std::string>& given, DepthMapTexts& depthMap, Options& o) {
    // Without --animate this only looks for options that need it. A flag such as --fresh-dots
    // leaves no entry in `given`, so it has its own test.
    if (!o.animate) {
        for (const char* name : {"--fps", "--video-quality", "--segment", "--frames"}) {
            if (given.count(name) != 0) {
                return "--fps, --fresh-dots, --video-quality, --segment and --frames go with --animate";
            }
        }
        if (o.freshDots) {
            return "--fps, --fresh-dots, --video-quality, --segment and --frames go with --animate";
        }
        return std::nullopt;
    }
    if (o.reveal || o.previews()) {
        return "--animate does not go with --reveal, --anaglyph, --stereo-pair or --wiggle";
    }
    if (o.savePattern) {
        return "--save-pattern does not go with --animate";
    }
    // With no inputs the missing output is not mentioned, so that parseArguments can give the more
    // useful message that no depth picture was named.
    if (!o.inputs.empty() && !o.output && !o.prefix) {
        return "--animate needs an output: -o OUT.mp4 (or .webm, .mkv, .gif) or --prefix PREFIX";
    }
    // Stays empty when the frames go to --prefix. The format is judged by the name given to -o, so
    // an unknown ending is caught before any rendering.
    std::optional<platform::VideoFormat> format;
    if (o.output) {
        format = platform::videoFormatOf(*o.output);
        if (!format) {
            return "with --animate, -o names a video: OUT.mp4, OUT.webm, OUT.mkv or OUT.gif";
        }
    }
    // An empty optional differs from every format, so this also refuses --video-quality with
    // --prefix, where no video is written.
    if (o.videoQuality && format != platform::VideoFormat::Mp4 && format != platform::VideoFormat::WebM) {
        return "--video-quality goes with an MP4 or WebM video (MKV and GIF keep every pixel)";
    }
    // A depth video is a greyscale depth map: rendered in full depth unless cut into depth colours.
    for (const std::string& input : o.inputs) {
        // One video among the inputs is enough to switch the whole run, the plain pictures beside
        // it included, since there is a single depth-map choice for all frames. This has to happen
        // before the size options are checked, as those ask for full depth.
        if (platform::isVideoFileName(input) && !depthMap.greyDepth) {
            depthMap.fullDepth = true;
        }
    }
    return std::nullopt;
}

} // namespace

// The limits, defaults and file endings in this text are typed out, not built from the engine's
// and platform's constants, so a change to one of those must be made here as well as in the error
// messages. The text contains bare percent signs and must be printed as it is, not used as a
// printf format.
std::string usageText() {
    return "Usage: tessellon-render [options] DEPTH.bmp -o OUT.bmp\n"
           "       tessellon-render [options] DEPTH.bmp... --prefix PREFIX [--start N] [--digits N]\n"
           "                        [--overwrite]\n"
           "       tessellon-render [options] FRAMES... --animate (-o OUT.mp4 | --prefix PREFIX)\n"
           "                        [--fps N] [--fresh-dots] [--video-quality N]\n"
           "       tessellon-render --write-settings FILE [--settings FILE]\n"
           "       tessellon-render --reveal STEREOGRAM -o DEPTH.png [--separations MIN:MAX]\n"
           "                        [--cross-eyed]\n"
           "\n"
           "Turns colour-coded depth pictures into random-dot stereograms.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE     write the stereogram of the one input to FILE: a PNG file\n"
           "                        when FILE ends in .png, a JPEG file when it ends in .jpg or\n"
           "                        .jpeg, else a BMP file\n"
           "  --png-level N         compress PNG files (outputs and --save-pattern) at zlib's\n"
           "                        level N, 0 (stored, fastest) to 9 (smallest); default 6:\n"
           "                        below it stereograms grow by a tenth to four times, above\n"
           "                        it they shrink by 1 to 3 % for 1.3 to 6 times the time\n"
           "  --prefix PREFIX       name the outputs PREFIX + counter + .bmp, the counter padded\n"
           "                        to 3 to 6 digits by the number of inputs\n"
           "  --start N             the first counter, -2147483648 to 2147483647 (default 0)\n"
           "  --digits N            pad the counter to N digits (3 to 10) whatever the number\n"
           "                        of inputs, so that parts of a list rendered apart are named\n"
           "                        as the whole list would be\n"
           "  --overwrite           replace outputs that exist (default: skip them)\n"
           "  --settings FILE       use the settings in FILE (Settings.kvf or a .oxl file)\n"
           "  --pattern FILE        use this picture as the pattern instead of random dots\n"
           "  --tile, --no-tile     repeat a short pattern downwards (default: tile)\n"
           "  --width-dots          draw the two width dots (in full depth the far plane's\n"
           "                        separation apart)\n"
           "  --seed N              seed the random pattern with N (0 to 4294967295) instead of\n"
           "                        the clock; with several inputs every pattern uses N\n"
           "  --save-pattern FILE   write the pattern used to FILE, as -o writes (one input only)\n"
           "  --write-settings FILE write the settings in force as a settings file\n"
           "  --quiet               no progress bar and no notes, only errors\n"
           "  -h, --help            show this text\n"
           "\n"
           "Greyscale depth maps (white near, black far, in any picture kind, PNG included):\n"
           "  --full-depth          render each input in full depth: every grey a depth of its\n"
           "                        own, at the separation s(g) = (1 - mu g) E / (2 - mu g) for\n"
           "                        a grey g from 0 (far) to 1 (near), E = 2 W, mu = 2 D / (W + D),\n"
           "                        W the pattern width and D the near depth: the far plane\n"
           "                        repeats at W, the nearest grey at W - D\n"
           "  --oversample K        render each row at K subpixels a pixel, 1 to 8 (default 4),\n"
           "                        for depth steps of 1/K pixel; with 1, every pixel is a\n"
           "                        pattern colour\n"
           "  --cross-eyed          for cross-eyed viewing: near greys at W, far ones at W - D,\n"
           "                        hidden surfaces of lines of sight crossing before the picture\n"
           "  --grey-depth          cut each input into evenly spaced grey levels instead, one\n"
           "                        depth colour per level, each grey taking the nearest level,\n"
           "                        and render them with the sixteen depth colours' rule; the\n"
           "                        levels' depths replace those colours' depths\n"
           "  --levels N            with --grey-depth: the number of levels, 2 to 16 (default 11)\n"
           "  --far D               with --grey-depth: the depth of the farthest level in pixels\n"
           "                        (default 0)\n"
           "  --near D              the depth of the nearest grey in pixels (default 10)\n"
           "  --white-far           black is near and white far\n"
           "The depths must be less than the pattern width (the settings' pattern width, 30 by\n"
           "default, or the width of the picture given to --pattern): with --grey-depth a level\n"
           "at that depth or beyond would show its depth colour instead of the pattern; in full\n"
           "depth the near depth lies from 1 to W - 1.\n"
           "\n"
           "Sizes for the screen or the page (full depth):\n"
           "  --dpi N               the medium's resolution: the pattern width becomes half the\n"
           "                        eye separation (unless --pattern fixes it) and the near depth\n"
           "                        the depth range, both in pixels at N dots per inch\n"
           "  --eye-separation MM   the viewer's eye separation (default 63.5)\n"
           "  --depth-range R       millimetres of separation (6.35, 6.35mm: the default, a\n"
           "                        quarter of an inch) or a share of the far separation (0.2, 20%)\n"
           "The sizes are shown in millimetres and pixels, with a warning when the far\n"
           "separation exceeds the eye separation or is under a third of it.\n"
           "\n"
           "Seeing the hidden scene:\n"
           "  --reveal STEREOGRAM   find the depth of any stereogram picture; -o DEPTH.png writes\n"
           "                        it as a 16-bit grey + alpha PNG, 65535 at the smallest\n"
           "                        separation of the range and 0 at the largest, the range in\n"
           "                        its text chunk \"Separations\" (\"MIN MAX\", pixels), alpha 0\n"
           "                        where no repeat was found\n"
           "  --separations MIN:MAX with --reveal: the range of separations to search (default:\n"
           "                        found in the picture)\n"
           "  --cross-eyed          with --reveal: the stereogram is for cross-eyed viewing\n"
           "  --shifted-difference FILE  with --reveal: the picture against itself shifted by\n"
           "                        the far separation, the hidden shape in outline\n"
           "  --anaglyph FILE       a red/cyan anaglyph of the one depth map (in full depth) or of\n"
           "                        the revealed depth\n"
           "  --stereo-pair FILE    the two views side by side, for parallel viewing, or with\n"
           "  --crossed             for crossed viewing\n"
           "  --wiggle FILE.gif     the two views alternating in an animated GIF\n"
           "A depth map that is a revealed depth (a PNG with the \"Separations\" chunk) is\n"
           "previewed at its own separations. With a preview, -o may be left out.\n"
           "\n"
           "Animated stereograms:\n"
           "  --animate             the inputs are the frames of one animation, in order: depth\n"
           "                        pictures, or depth videos (.mp4 .m4v .mov .webm .mkv .gif,\n"
           "                        read in full depth unless --grey-depth) giving their frames in\n"
           "                        turn; the dots follow the scene from frame to frame. -o writes\n"
           "                        a video (.mp4 H.264, .webm VP9, .mkv FFV1, .gif), lossless\n"
           "                        unless --video-quality; --prefix numbered frames\n"
           "  --fps N               frames a second (30, 29.97, 30000/1001); default: the first\n"
           "                        video's rate, else 30; a GIF plays at most 50\n"
           "  --fresh-dots          new random dots every frame, for comparison\n"
           "  --video-quality N     a smaller, lossy MP4 or WebM at this constant rate factor (0\n"
           "                        to 51 for MP4, 0 to 63 for WebM; 18 looks like the original)\n"
           "  --segment N           the dots start afresh every N frames (60 or more), taking over\n"
           "                        from the last segment's over 30 frames, so that parts of one\n"
           "                        animation can render apart (--frames) and join exactly\n"
           "  --frames A-B          only frames A to B (from 0; A- to the end), exactly as the\n"
           "                        whole animation renders them: the frames from the start of\n"
           "                        A's segment are rendered first, and not written\n"
           "With --seed the same animation comes out every time. With a video input and\n"
           "--prefix the video is read through once before anything is written.\n"
           "\n"
           "Each option with a value may be given once. Folders in the names given to -o,\n"
           "--prefix, --save-pattern and --write-settings are created when they do not exist.\n"
           "\n"
           "Exit status: 0 when everything was written, 1 when any file failed, 2 on bad usage\n"
           "(depths that the pattern width cannot show included); then nothing is written.\n";
}

// Expects the arguments without the program's name, which would otherwise be taken as an input. It
// stops at the first problem, so one error is reported even when there are several. Nothing is
// opened or written here: names are judged by their form, and whether files exist is found out
// later.
ParseResult parseArguments(const std::vector<std::string>& args) {
    Options o;
    std::optional<std::string> startText;
    std::optional<std::string> digitsText;
    DepthMapTexts depthMap;
    SightTexts sight;

    using Setter = std::function<std::optional<std::string>(const std::string&)>;
    // An option with a value: the name it is reported by (the same for its two spellings) and
    // what its value sets.
    struct Valued {
        std::string name;
        Setter set;
    };
    // Builds an entry that stores the value unchecked. The setter keeps a reference to the slot,
    // so the slots must be locals declared before the table and outlive it. Texts that need the
    // other options to be judged are checked after the loop.
    auto text = [](const char* name, std::optional<std::string>& slot) -> Valued {
        return {name, [&slot](const std::string& v) -> std::optional<std::string> {
                    slot = v;
                    return std::nullopt;
                }};
    };
    // Looked up by exact spelling, so shortened names are unknown options. -o and --output share
    // one slot and one reported name, which makes "-o a.png --output b.png" a repeated option.
    const std::map<std::string, Valued> valued{
        {"-o", text("-o", o.output)},
        {"--output", text("-o", o.output)},
        {"--prefix", text("--prefix", o.prefix)},
        {"--settings", text("--settings", o.settingsFile)},
        {"--pattern", text("--pattern", o.patternFile)},
        {"--save-pattern", text("--save-pattern", o.savePattern)},
        {"--write-settings", text("--write-settings", o.writeSettings)},
        {"--start", text("--start", startText)},
        {"--digits", text("--digits", digitsText)},
        {"--levels", text("--levels", depthMap.levels)},
        {"--near", text("--near", depthMap.nearDepth)},
        {"--far", text("--far", depthMap.farDepth)},
        {"--oversample", text("--oversample", depthMap.oversample)},
        {"--reveal", text("--reveal", o.reveal)},
        {"--separations", text("--separations", sight.separations)},
        {"--shifted-difference", text("--shifted-difference", o.shiftedDifference)},
        {"--anaglyph", text("--anaglyph", o.anaglyph)},
        {"--stereo-pair", text("--stereo-pair", o.stereoPair)},
        {"--wiggle", text("--wiggle", o.wiggle)},
        {"--dpi", text("--dpi", sight.dpi)},
        {"--eye-separation", text("--eye-separation", sight.eyeSeparation)},
        {"--depth-range", text("--depth-range", sight.depthRange)},
        {"--fps",
         {"--fps",
          [&o](const std::string& v) -> std::optional<std::string> {
              o.fps = parseFrameRate(v);
              if (!o.fps) {
                  return "--fps needs frames a second from 0.001 to 1000 (30, 29.97 or 30000/1001), not '" + v + "'";
              }
              return std::nullopt;
          }}},
        {"--video-quality",
         {"--video-quality",
          [&o](const std::string& v) -> std::optional<std::string> {
              // 63 is the wider of the two formats' limits. The output name may not have been read
              // yet, so a value from 52 to 63 passes here even if the video turns out to be an
              // MP4.
              o.videoQuality = numberInRange(v, 0, 63);
              if (!o.videoQuality) {
                  return "--video-quality needs a whole number from 0 (best) to 51 for MP4 or 63 for WebM, not '" + v +
                         "'";
              }
              return std::nullopt;
          }}},
        {"--segment",
         {"--segment",
          [&o](const std::string& v) -> std::optional<std::string> {
              const auto frames = engine::parseWholeNumber(v);
              if (!frames || *frames < 1) {
                  return "--segment needs a whole number of frames, not '" + v + "'";
              }
              // A throwaway options value, filled in only so that the engine can judge the length
              // by its own rule. That keeps the minimum length in one place; its message is passed
              // on unchanged.
              engine::AnimationOptions animation;
              animation.segmentFrames = *frames;
              if (auto problem = engine::animationProblem(animation)) {
                  return *problem;
              }
              o.segment = *frames;
              return std::nullopt;
          }}},
        {"--frames",
         {"--frames",
          [&o](const std::string& v) -> std::optional<std::string> {
              if (!parseFrameRange(v, o)) {
                  return "--frames needs FIRST-LAST, FIRST- or FIRST, frames counted from 0, not '" + v + "'";
              }
              return std::nullopt;
          }}},
        {"--png-level",
         {"--png-level",
          [&o](const std::string& v) -> std::optional<std::string> {
              const auto level =
                  numberInRange(v, platform::PngWriteOptions::kMinLevel, platform::PngWriteOptions::kMaxLevel);
              if (!level) {
                  return "--png-level needs a whole number from 0 to 9, not '" + v + "'";
              }
              o.pngLevel = *level;
              return std::nullopt;
          }}},
        {"--seed",
         {"--seed",
          [&o](const std::string& v) -> std::optional<std::string> {
              // Zero is a valid seed, so the test below asks whether the optional is set and not
              // whether the number is nonzero.
              o.seed = parseSeed(v);
              if (!o.seed) {
                  return "--seed needs a whole number from 0 to 4294967295, not '" + v + "'";
              }
              return std::nullopt;
          }}},
    };
    // Holds the reported names of valued options only. It serves both to catch repeats and to tell
    // the later checks which options were typed, even when the value equals a default.
    std::set<std::string> given;
    // Points straight into `o` and `depthMap`, so a flag takes effect when it is met and repeating
    // it does no harm. --no-tile is handled in the loop because it clears a value instead of
    // setting one; of --tile and --no-tile the last one wins.
    const std::map<std::string, bool*> flags{
        {"--tile", &o.tile},
        {"--width-dots", &o.widthDots},
        {"--overwrite", &o.overwrite},
        {"--quiet", &o.quiet},
        {"--grey-depth", &depthMap.greyDepth},
        {"--full-depth", &depthMap.fullDepth},
        {"--white-far", &depthMap.whiteFar},
        {"--cross-eyed", &depthMap.crossEyed},
        {"--crossed", &o.crossedPair},
        {"--animate", &o.animate},
        {"--fresh-dots", &o.freshDots},
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as inputs, not as options. After "--" everything
        // does, which is how a picture whose name starts with a dash can be given.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Returned at once, so mistakes further on do not hide the help text, while a mistake
            // before it is reported first.
            return HelpRequest{};
        }
        if (arg == "--no-tile") {
            o.tile = false;
            continue;
        }
        if (auto f = flags.find(arg); f != flags.end()) {
            *f->second = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only long options take "=value", so "-o=x.png" is looked up whole and is unknown. The
        // first equals sign is the cut: "--prefix=a=b" gives "a=b", and "--prefix=" gives an empty
        // value instead of taking the next argument.
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto v = valued.find(name);
        if (v == valued.end()) {
            return UsageError{"unknown option '" + arg + "'"};
        }
        if (!value) {
            if (i + 1 == args.size()) {
                return UsageError{name + " needs a value"};
            }
            // The next argument is taken whatever it looks like, which is what lets "--start -5"
            // work; it also means that "--prefix --quiet" uses "--quiet" as the prefix. Advancing
            // i keeps the value from being read again as an input.
            value = args[++i];
        }
        // A second value would silently win over the first.
        if (!given.insert(v->second.name).second) {
            return UsageError{v->second.name + " is given more than once"};
        }
        if (auto error = v->second.set(*value)) {
            return UsageError{*error};
        }
    }

    // Negative counters are allowed, so the full range of the number parser is accepted here.
    if (startText) {
        const auto start = engine::parseWholeNumber(*startText);
        if (!start) {
            return UsageError{"--start needs a whole number from -2147483648 to 2147483647, not '" + *startText + "'"};
        }
        o.start = *start;
    }
    if (digitsText) {
        const auto digits = numberInRange(*digitsText, engine::kMinCounterDigits, engine::kMaxCounterDigits);
        if (!digits) {
            return UsageError{"--digits needs a whole number from 3 to 10, not '" + *digitsText + "'"};
        }
        o.digits = *digits;
    }
    // Must run before the next two checks: it may turn full depth on for a video, which the size
    // options need, and it refuses --animate together with --reveal or a preview before those are
    // looked at.
    if (auto error = readAnimationChoices(given, depthMap, o)) {
        return UsageError{*error};
    }
    if (auto error = readSightChoices(sight, given, depthMap, o)) {
        return UsageError{*error};
    }
    // A reveal has no inputs and has had its outputs checked already, so the rules below,
    // beginning with the one that asks for a depth picture, must not be applied to it.
    if (o.reveal) {
        return o;
    }
    if (o.inputs.empty()) {
        // Writing a settings file is the one task that needs no picture. An output name beside it
        // is refused, as there would be nothing to render into it.
        if (!o.writeSettings) {
            return UsageError{"no depth picture given"};
        }
        if (o.output || o.prefix || o.savePattern) {
            return UsageError{"an output needs a depth picture to render"};
        }
    } else if (o.output && o.prefix) {
        return UsageError{"give either -o or --prefix, not both"};
    } else if (!o.output && !o.prefix && !o.previews()) {
        // By now there is at least one input, so the count picks the advice: -o for a single
        // picture, --prefix for several. A preview counts as an output of its own.
        return UsageError{o.inputs.size() == 1 ? "no output given: use -o FILE"
                                               : "several depth pictures need --prefix PREFIX"};
    } else if (o.output && o.inputs.size() > 1 && !o.animate) {
        // An animation is exempt because its many inputs end up in one video.
        return UsageError{"-o takes one depth picture; use --prefix for several"};
    }
    // Tests the texts rather than the parsed numbers, so "--start 0" without --prefix is refused
    // although 0 is the default.
    if ((startText || digitsText || o.overwrite) && !o.prefix) {
        return UsageError{"--start, --digits and --overwrite go with --prefix"};
    }
    if (o.savePattern && o.inputs.size() > 1) {
        return UsageError{"--save-pattern takes one depth picture"};
    }
    // Comes last because t.fullDepth may have been turned on by either of the earlier checks; run
    // sooner, it would refuse --oversample with a preview and leave o.fullDepth empty.
    if (auto error = readDepthMapChoices(depthMap, o)) {
        return UsageError{*error};
    }
    return o;
}

} // namespace tessellon::cli

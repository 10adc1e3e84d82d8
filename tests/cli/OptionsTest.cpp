/*
 * Passes argument lists to parseArguments and checks which alternative of the returned variant
 * comes back: Options for a list it accepts, HelpRequest for a call for help, or UsageError with
 * its message. Accepted lists have their fields compared with what was typed or with the defaults,
 * and refused ones mostly have the exact message compared. Many tests call std::get on the result
 * directly, so a list refused by mistake shows up as a std::bad_variant_access that ends the test.
 * The help text and the command's README are both checked against one shared list of options, so
 * an option added there has to appear in both.
 */
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace tessellon::cli;

// One list mixes the two ways to give a value, --name=value and --name value, with inputs standing
// between the options, so neither the form nor the position may matter.
TEST(CommandLine, ReadsOptionsInAnyOrder) {
    // Two arguments test the borders of option syntax: -1 after --start is taken as the value
    // although it begins with a dash, and everything after the bare -- is an input, so -c.bmp
    // becomes a file name.
    const auto parsed = parseArguments({"--seed=4294967295",
                                        "a.bmp",
                                        "--no-tile",
                                        "b.bmp",
                                        "--prefix",
                                        "out/x",
                                        "--start",
                                        "-1",
                                        "--digits=4",
                                        "--overwrite",
                                        "--width-dots",
                                        "--quiet",
                                        "--settings",
                                        "s.oxl",
                                        "--pattern",
                                        "p.bmp",
                                        "--png-level=9",
                                        "--",
                                        "-c.bmp"});
    // ASSERT returns from the test here on a refusal, before the std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const auto& o = std::get<Options>(parsed);
    // The inputs keep the order they were typed in, and the -- itself is not one of them.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.bmp", "b.bmp", "-c.bmp"}));
    // 4294967295 is 2^32 - 1, the largest seed accepted; the next number up is refused in the test
    // below.
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_FALSE(o.tile);
    EXPECT_EQ(o.prefix, "out/x");
    EXPECT_EQ(o.start, -1);
    EXPECT_EQ(o.digits, 4);
    EXPECT_TRUE(o.overwrite && o.widthDots && o.quiet);
    EXPECT_EQ(o.settingsFile, "s.oxl");
    EXPECT_EQ(o.patternFile, "p.bmp");
    EXPECT_EQ(o.pngLevel, 9);

    // A short list shows what options left out look like: tiling is on, the PNG level is 6, and
    // the seed and the digits are unset rather than holding a number.
    const auto single = std::get<Options>(parseArguments({"d.bmp", "-o", "o.bmp", "--save-pattern", "p.bmp"}));
    EXPECT_TRUE(single.tile);
    EXPECT_FALSE(single.seed);
    EXPECT_FALSE(single.digits);
    EXPECT_EQ(single.output, "o.bmp");
    EXPECT_EQ(single.savePattern, "p.bmp");
    EXPECT_EQ(single.pngLevel, 6);
    // Writing the settings file is a complete job, so no depth picture or output is needed here.
    // Adding -o without a picture, as in the refusals below, makes it an error.
    EXPECT_TRUE(std::holds_alternative<Options>(parseArguments({"--write-settings", "s.kvf"})));
    // A call for help wins over an otherwise incomplete line: d.bmp without an output is refused
    // when it stands alone.
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parseArguments({"d.bmp", "--help"})));
}

// Each list must end in a UsageError; the wording is left to the tests further down.
TEST(CommandLine, RefusesWhatItCannotDo) {
    // Numbers sit just outside their ranges: seed 4294967296 and start 2147483648 are one too
    // large, digits 2 and 11 lie either side of 3 to 10, and oversample 0 and 9 either side of 1
    // to 8. A repeated option is refused even when both values agree (--digits 4 twice), and
    // --output counts as a repeat of -o. The other lists lack a part, or give an option without
    // the one it belongs to. A new refusal needs only a new row.
    const std::vector<std::vector<std::string>> bad{
        {},
        {"d.bmp"},
        {"--frobnicate", "d.bmp", "-o", "o.bmp"},
        {"d.bmp", "-o"},
        {"a.bmp", "b.bmp", "-o", "o.bmp"},
        {"a.bmp", "-o", "o.bmp", "--prefix", "p"},
        {"a.bmp", "b.bmp"},
        {"d.bmp", "-o", "o.bmp", "--seed", "-1"},
        {"d.bmp", "-o", "o.bmp", "--seed", "4294967296"},
        {"d.bmp", "-o", "o.bmp", "--seed", "7x"},
        {"d.bmp", "-o", "o.png", "--png-level", "-1"},
        {"d.bmp", "-o", "o.png", "--png-level", "10"},
        {"d.bmp", "-o", "o.png", "--png-level", "six"},
        {"d.bmp", "-o", "o.bmp", "--start", "3"},
        {"d.bmp", "-o", "o.bmp", "--overwrite"},
        {"d.bmp", "--prefix", "p", "--start", "2147483648"},
        {"d.bmp", "-o", "o.bmp", "--digits", "4"},
        {"d.bmp", "--prefix", "p", "--digits", "2"},
        {"d.bmp", "--prefix", "p", "--digits", "11"},
        {"d.bmp", "--prefix", "p", "--digits", "four"},
        {"d.bmp", "--prefix", "p", "--digits", "4", "--digits", "4"},
        {"d.bmp", "-o", "a.bmp", "-o", "b.bmp"},
        {"d.bmp", "--output=a.bmp", "-o", "b.bmp"},
        {"a.bmp", "b.bmp", "--prefix", "p", "--prefix", "q"},
        {"d.bmp", "-o", "o.bmp", "--seed", "1", "--seed", "1"},
        {"a.bmp", "b.bmp", "--prefix", "p", "--save-pattern", "x.bmp"},
        {"-o", "o.bmp", "--write-settings", "s.kvf"},
        {"d.png", "-o", "o.bmp", "--levels", "4"},
        {"d.png", "-o", "o.bmp", "--white-far"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--levels", "1"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--levels", "17"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--near", "2.5"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--far", "2147483648"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--full-depth"},
        {"d.png", "-o", "o.bmp", "--oversample", "4"},
        {"d.png", "-o", "o.bmp", "--cross-eyed"},
        {"d.png", "-o", "o.bmp", "--grey-depth", "--cross-eyed"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--levels", "4"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--far", "2"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--oversample", "0"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--oversample", "9"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--oversample", "2.5"},
        {"d.png", "-o", "o.bmp", "--full-depth", "--near", "x"},
    };
    for (const auto& args : bad) {
        // The joined arguments serve only to name the list in a failure.
        std::string line;
        for (const auto& a : args) {
            line += a + " ";
        }
        const auto parsed = parseArguments(args);
        // The first list that is accepted ends the whole test, because the std::get on the next
        // line would throw; the lists after it are then not checked.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << line;
        EXPECT_FALSE(std::get<UsageError>(parsed).message.empty());
    }
}

TEST(CommandLine, GreyDepthMapsTakeTheirFourChoices) {
    const auto plain = std::get<Options>(parseArguments({"d.bmp", "-o", "o.bmp"}));
    EXPECT_FALSE(plain.greyDepth);

    const auto defaults = std::get<Options>(parseArguments({"d.png", "-o", "o.png", "--grey-depth"}));
    // Guards the dereference on the next line, which would be undefined on an empty optional.
    ASSERT_TRUE(defaults.greyDepth);
    // --grey-depth alone must give the engine's own defaults, so the parser cannot drift from them
    // unnoticed.
    EXPECT_EQ(*defaults.greyDepth, tessellon::engine::GreyDepthOptions{});

    // --levels and --near come before the --grey-depth they depend on, so whether options go
    // together can be judged only once the whole list is read. The values also show that both -3
    // and +4 are read as signed numbers.
    const auto chosen = std::get<Options>(parseArguments(
        {"--levels=16", "d.png", "--near", "-3", "--grey-depth", "--far", "+4", "-o", "o.png", "--white-far"}));
    ASSERT_TRUE(chosen.greyDepth);
    // The fields in order: 16 levels, near -3, far 4, and false as the effect of --white-far.
    EXPECT_EQ(*chosen.greyDepth, (tessellon::engine::GreyDepthOptions{16, -3, 4, false}));
}

TEST(CommandLine, FullDepthTakesItsFourChoices) {
    const auto defaults = std::get<Options>(parseArguments({"d.png", "-o", "o.png", "--full-depth"}));
    // The two ways to read a depth map exclude each other, so choosing one leaves the other unset.
    EXPECT_FALSE(defaults.greyDepth);
    ASSERT_TRUE(defaults.fullDepth);
    EXPECT_EQ(*defaults.fullDepth, tessellon::engine::FullDepthOptions{});

    // As with grey depth, some of the choices precede --full-depth itself. An oversample of 8 is
    // the upper limit and is still accepted.
    const auto chosen = std::get<Options>(parseArguments(
        {"--oversample=8", "d.png", "--near", "25", "--full-depth", "--cross-eyed", "-o", "o.png", "--white-far"}));
    ASSERT_TRUE(chosen.fullDepth);
    // The fields in order: near depth 25, oversample 8, true from --cross-eyed and false from
    // --white-far.
    EXPECT_EQ(*chosen.fullDepth, (tessellon::engine::FullDepthOptions{25, 8, true, false}));
}

TEST(CommandLine, SaysWhyItRefuses) {
    // Turns a parse into one string, so that refusals and acceptances are compared alike and a
    // list accepted by mistake fails as a readable difference, not an exception. Anything that is
    // not a UsageError reads as "(accepted)", a HelpRequest included.
    auto message = [](const std::vector<std::string>& args) {
        const auto parsed = parseArguments(args);
        return std::holds_alternative<UsageError>(parsed) ? std::get<UsageError>(parsed).message : "(accepted)";
    };
    // The message uses the short name -o although the repeat was typed as --output: both spellings
    // are one option.
    EXPECT_EQ(message({"d.bmp", "-o", "a.bmp", "--output", "b.bmp"}), "-o is given more than once");
    // 99999999999 does not fit 32 bits, yet it gets the ordinary range message, with the value
    // quoted as it was typed.
    EXPECT_EQ(message({"d.bmp", "--prefix", "p", "--start", "99999999999"}),
              "--start needs a whole number from -2147483648 to 2147483647, not '99999999999'");
    EXPECT_EQ(message({"d.bmp", "--prefix", "p", "--digits", "1"}),
              "--digits needs a whole number from 3 to 10, not '1'");
    EXPECT_EQ(message({"d.bmp", "-o", "o.bmp", "--digits", "3"}), "--start, --digits and --overwrite go with --prefix");
    // The counters after the start may leave the 32-bit range, as in the Generate List window.
    EXPECT_EQ(message({"a.bmp", "b.bmp", "--prefix", "p", "--start", "2147483647"}), "(accepted)");
    // The lowest 32-bit number is itself a valid start, so the range in the message above includes
    // its ends.
    EXPECT_EQ(message({"a.bmp", "--prefix", "p", "--start", "-2147483648"}), "(accepted)");
    // Both ends of 3 to 10 are allowed, and the upper one is written with a plus sign to show that
    // a sign is no error.
    EXPECT_EQ(message({"a.bmp", "--prefix", "p", "--digits", "3"}), "(accepted)");
    EXPECT_EQ(message({"a.bmp", "--prefix", "p", "--digits", "+10"}), "(accepted)");
    EXPECT_EQ(message({"d.png", "-o", "o.png", "--full-depth", "--oversample", "9"}),
              "--oversample needs a whole number from 1 to 8, not '9'");
    EXPECT_EQ(message({"d.png", "-o", "o.png", "--full-depth", "--grey-depth"}),
              "give either --grey-depth or --full-depth, not both");
    // One message covers a whole group of options, so it names --far although only --levels was
    // given.
    EXPECT_EQ(message({"d.png", "-o", "o.png", "--full-depth", "--levels", "3"}),
              "--levels and --far go with --grey-depth");
    EXPECT_EQ(message({"d.png", "-o", "o.png", "--grey-depth", "--oversample", "3"}),
              "--oversample and --cross-eyed go with --full-depth");
}

// Every option the command takes, as the help names it.
const char* const kHelpOptions[] = {"-o, --output", "--prefix",        "--start",        "--digits",
                                    "--overwrite",  "--settings",      "--pattern",      "--tile, --no-tile",
                                    "--width-dots", "--seed",          "--save-pattern", "--write-settings",
                                    "--quiet",      "-h, --help",      "--full-depth",   "--oversample",
                                    "--cross-eyed", "--grey-depth",    "--levels",       "--near",
                                    "--far",        "--white-far",     "--animate",      "--fps",
                                    "--fresh-dots", "--video-quality", "--segment",      "--frames"};

TEST(CommandLine, HelpListsEveryOptionAndWhatItWrites) {
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parseArguments({"-h"})));
    const std::string help = usageText();
    for (const char* option : kHelpOptions) {
        // The two spaces before and the one after tie the match to an option's own entry: a longer
        // name that merely starts the same, or a mention inside a sentence, does not count. An
        // entry such as "-h, --help" has to appear in exactly that form.
        EXPECT_NE(help.find("  " + std::string(option) + " "), std::string::npos) << option;
    }
    // The text includes its line breaks and indentation, so wrapping this part of the help
    // differently fails the test even when the words stay the same.
    EXPECT_NE(
        help.find("a PNG file\n                        when FILE ends in .png, a JPEG file when it ends in .jpg or\n"
                  "                        .jpeg, else a BMP file"),
        std::string::npos);
    EXPECT_NE(help.find("are created when they do not exist"), std::string::npos);
    // Full depth's contract: the separation of a grey.
    EXPECT_NE(help.find("s(g) = (1 - mu g) E / (2 - mu g)"), std::string::npos);
    EXPECT_NE(help.find("E = 2 W, mu = 2 D / (W + D)"), std::string::npos);
    // The same limits as in the message for --oversample 9 above; help and parser have to change
    // together.
    EXPECT_NE(help.find("1 to 8 (default 4)"), std::string::npos);
}

// The command's README names every option of the help, each long name in backticks.
TEST(CommandLine, TheReadmeNamesEveryOptionOfTheHelp) {
    // The macro is a string literal that joins with the path after it, so the README is read from
    // the source tree whatever folder the test runs in.
    std::ifstream in(TESSELLON_SOURCE_DIR "/cli/README.md");
    // Stops on a missing README, which would otherwise read as empty and fail once for each
    // option.
    ASSERT_TRUE(in) << "cli/README.md";
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const std::string option : kHelpOptions) {
        // Takes the last long name of an entry: "-o, --output" gives --output, and "--tile,
        // --no-tile" gives --no-tile. An entry without a long name would make rfind return npos
        // and substr throw.
        const std::string longName = option.substr(option.rfind("--"));
        // Only the opening backtick is required, so a name followed by its value inside the same
        // backticks matches too.
        EXPECT_NE(readme.find("`" + longName), std::string::npos) << longName;
    }
}

// The stereogram is the value of --reveal, so the list of depth pictures stays empty, and the
// output's ending may be in capitals.
TEST(CommandLine, RevealTakesTheStereogramAndItsOwnOutputs) {
    const auto o = std::get<Options>(parseArguments(
        {"--reveal", "s.jpg", "-o", "d.PNG", "--separations", "55.5:95", "--cross-eyed", "--anaglyph", "a.png"}));
    EXPECT_EQ(o.reveal, "s.jpg");
    EXPECT_EQ(o.output, "d.PNG");
    // The ends of the range may be fractions; 55.5 must not be cut to 55.
    EXPECT_EQ(o.separations, (tessellon::engine::SeparationRange{55.5, 95}));
    // --cross-eyed has two meanings. With --reveal it sets this flag, and it must not switch on
    // full depth, the mode it belongs to elsewhere.
    EXPECT_TRUE(o.revealCrossEyed);
    EXPECT_FALSE(o.fullDepth);
    EXPECT_EQ(o.anaglyph, "a.png");
    // Any one of the reveal's outputs is enough, so -o may be missing when the shifted difference
    // is asked for.
    const auto difference =
        std::get<Options>(parseArguments({"--reveal", "s.bmp", "--shifted-difference", "x.bmp", "--quiet"}));
    EXPECT_FALSE(difference.output);
    EXPECT_EQ(difference.shiftedDifference, "x.bmp");
}

TEST(CommandLine, PreviewsAndSizesGoWithFullDepth) {
    // A preview alone needs no -o and renders the map in full depth.
    const auto preview = std::get<Options>(
        parseArguments({"m.png", "--wiggle", "w.gif", "--stereo-pair", "p.png", "--crossed", "--near", "20"}));
    // Nobody typed --full-depth: the preview options switch it on, and that is also why --near is
    // accepted in this list.
    ASSERT_TRUE(preview.fullDepth);
    EXPECT_EQ(preview.fullDepth->nearDepth, 20);
    EXPECT_TRUE(preview.crossedPair);
    EXPECT_FALSE(preview.output);

    const auto sized = std::get<Options>(parseArguments(
        {"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "300", "--eye-separation", "60", "--depth-range", "20%"}));
    ASSERT_TRUE(sized.sizes);
    EXPECT_EQ(sized.sizes->dpi, 300);
    EXPECT_EQ(sized.sizes->eyeSeparationMm, 60);
    // A percentage is kept as a fraction, 20% as 0.2, together with its kind, which tells it from
    // a length in millimetres.
    EXPECT_EQ(sized.sizes->depthRange,
              (tessellon::engine::DepthRange{tessellon::engine::DepthRange::Kind::Fraction, 0.2}));
    // Whether --near was typed is recorded apart from its value, since the default depth alone
    // could not tell. With --dpi, --near and --depth-range exclude each other.
    EXPECT_FALSE(sized.nearGiven);
    EXPECT_TRUE(
        std::get<Options>(parseArguments({"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "96", "--near", "9"}))
            .nearGiven);
}

// Covers the rules between options of three groups, where the message has to tell the user which
// option is missing or does not belong.
TEST(CommandLine, SaysWhyItRefusesARevealAPreviewOrASize) {
    auto message = [](const std::vector<std::string>& args) {
        const auto parsed = parseArguments(args);
        return std::holds_alternative<UsageError>(parsed) ? std::get<UsageError>(parsed).message : "(accepted)";
    };
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each row should break one rule only, otherwise the message depends on which check runs
    // first. In '60 90' the space is part of a single argument, so it tests the missing colon and
    // not a stray input. The last row is accepted and shows that a fractional --dpi and a length
    // with its unit are valid, so the refusals above it do not come from --dpi or --depth-range as
    // such.
    const Case cases[] = {
        {{"--reveal", "s.png"},
         "--reveal needs an output: -o DEPTH.png, --shifted-difference, --anaglyph, --stereo-pair or --wiggle"},
        {{"--reveal", "s.png", "-o", "d.bmp"}, "the revealed depth is a PNG file: name it with -o DEPTH.png"},
        {{"--reveal", "s.png", "m.png", "-o", "d.png"},
         "--reveal takes the stereogram as its value and no depth pictures"},
        {{"--reveal", "s.png", "-o", "d.png", "--full-depth"},
         "--reveal goes with -o, --separations, --cross-eyed, --shifted-difference, --anaglyph, --stereo-pair, "
         "--crossed, --wiggle and --quiet only"},
        {{"--reveal", "s.png", "-o", "d.png", "--seed", "3"},
         "--reveal goes with -o, --separations, --cross-eyed, --shifted-difference, --anaglyph, --stereo-pair, "
         "--crossed, --wiggle and --quiet only"},
        {{"--reveal", "s.png", "-o", "d.png", "--separations", "90:60"},
         "--separations needs MIN:MAX, two numbers of pixels with MIN less than MAX, not '90:60'"},
        {{"--reveal", "s.png", "-o", "d.png", "--separations", "60 90"},
         "--separations needs MIN:MAX, two numbers of pixels with MIN less than MAX, not '60 90'"},
        {{"m.png", "-o", "o.bmp", "--separations", "60:90"}, "--separations and --shifted-difference go with --reveal"},
        {{"m.png", "--wiggle", "w.png"}, "--wiggle writes a GIF file: name it FILE.gif"},
        {{"m.png", "--anaglyph", "a.png", "--crossed"}, "--crossed goes with --stereo-pair"},
        {{"m.png", "--anaglyph", "a.png", "--grey-depth"},
         "--anaglyph, --stereo-pair and --wiggle show full depth: they do not go with --grey-depth"},
        {{"a.png", "b.png", "--prefix", "p", "--anaglyph", "a.png"},
         "--anaglyph, --stereo-pair and --wiggle take one depth picture"},
        {{"m.png", "-o", "o.bmp", "--dpi", "96"}, "--dpi, --eye-separation and --depth-range go with --full-depth"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--depth-range", "5"},
         "--eye-separation and --depth-range go with --dpi"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "96", "--depth-range", "5", "--near", "4"},
         "give either --near or --depth-range, not both"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "5"},
         "--dpi needs a number of dots per inch from 10 to 10000, not '5'"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "96", "--eye-separation", "100"},
         "--eye-separation needs a number of millimetres from 40 to 90, not '100'"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "96", "--depth-range", "0"},
         "--depth-range needs millimetres (6.35, 6.35mm) or a share of the far separation (0.2, 20%), not '0'"},
        {{"m.png", "-o", "o.bmp", "--full-depth", "--dpi", "96.5", "--depth-range", "6.35mm"}, "(accepted)"},
    };
    for (const Case& c : cases) {
        // The first and last arguments label the failing row, as many rows share either one.
        EXPECT_EQ(message(c.args), c.message) << c.args.front() << " " << c.args.back();
    }
}

// Starts with one list that uses the animation options together, then turns to defaults and
// refusals.
TEST(CommandLine, ReadsAnAnimationAndSaysWhyItRefusesOne) {
    // The range 600-899 reaches far beyond the two pictures given, and the list is still accepted:
    // the parser does not compare the range with the number of inputs.
    const auto parsed = parseArguments({"a.png",
                                        "b.png",
                                        "--animate",
                                        "-o",
                                        "out.MP4",
                                        "--fps",
                                        "30000/1001",
                                        "--fresh-dots",
                                        "--video-quality",
                                        "18",
                                        "--segment",
                                        "300",
                                        "--frames",
                                        "600-899"});
    // The message is evaluated only when the assertion fails, so the std::get<UsageError> does not
    // throw on the normal path.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.animate && o.freshDots);
    // The rate stays a ratio of whole numbers; as a decimal, 30000/1001 could not be exact.
    EXPECT_EQ(o.fps, (tessellon::platform::FrameRate{30000, 1001}));
    EXPECT_EQ(o.videoQuality, 18);
    EXPECT_EQ(o.segment, 300);
    EXPECT_EQ(o.firstFrame, 600);
    EXPECT_EQ(o.lastFrame, 899);
    // A depth video is rendered in full depth; a decimal frame rate is kept to a thousandth.
    const Options video = std::get<Options>(parseArguments({"d.webm", "--animate", "--prefix", "f", "--fps", "29.97"}));
    EXPECT_TRUE(video.fullDepth.has_value());
    // 29.97 is 29970 thousandths, which in lowest terms is 2997/100.
    EXPECT_EQ(video.fps, (tessellon::platform::FrameRate{2997, 100}));
    // Full depth is only the default for a depth video; an explicit --grey-depth replaces it.
    EXPECT_FALSE(std::get<Options>(parseArguments({"d.webm", "--animate", "--prefix", "f", "--grey-depth"})).fullDepth);
    // "5-" leaves the end open, which is stored as no last frame rather than as some large number.
    EXPECT_EQ(std::get<Options>(parseArguments({"a.png", "--animate", "--prefix", "f", "--frames", "5-"})).lastFrame,
              std::nullopt);

    auto message = [](const std::vector<std::string>& args) {
        const auto result = parseArguments(args);
        return std::holds_alternative<UsageError>(result) ? std::get<UsageError>(result).message : "(accepted)";
    };
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The values lie outside each limit: quality 70 is above both the 51 of MP4 and the 63 of
    // WebM, a segment of 40 is below twice the overlap of 30 frames, and 9-3 runs backwards. The
    // accepted row at the end pairs --video-quality with WebM, against the row that refuses it for
    // a GIF.
    const Case cases[] = {
        {{"a.png", "b.png", "--animate"},
         "--animate needs an output: -o OUT.mp4 (or .webm, .mkv, .gif) or --prefix PREFIX"},
        {{"a.png", "--animate", "-o", "a.png"},
         "with --animate, -o names a video: OUT.mp4, OUT.webm, OUT.mkv or OUT.gif"},
        {{"a.png", "--animate", "-o", "a.gif", "--video-quality", "10"},
         "--video-quality goes with an MP4 or WebM video (MKV and GIF keep every pixel)"},
        {{"a.png", "--animate", "-o", "a.mp4", "--video-quality", "70"},
         "--video-quality needs a whole number from 0 (best) to 51 for MP4 or 63 for WebM, not '70'"},
        {{"a.png", "--animate", "-o", "a.mp4", "--fps", "0"},
         "--fps needs frames a second from 0.001 to 1000 (30, 29.97 or 30000/1001), not '0'"},
        {{"a.png", "--animate", "-o", "a.mp4", "--segment", "40"},
         "A segment (40 frames) must be at least 60 frames, twice its overlap"},
        {{"a.png", "--animate", "-o", "a.mp4", "--frames", "9-3"},
         "--frames needs FIRST-LAST, FIRST- or FIRST, frames counted from 0, not '9-3'"},
        {{"a.png", "--animate", "-o", "a.mp4", "--save-pattern", "p.bmp"}, "--save-pattern does not go with --animate"},
        {{"a.png", "--animate", "-o", "a.mp4", "--anaglyph", "x.png"},
         "--animate does not go with --reveal, --anaglyph, --stereo-pair or --wiggle"},
        {{"a.png", "-o", "a.bmp", "--fresh-dots"},
         "--fps, --fresh-dots, --video-quality, --segment and --frames go with --animate"},
        {{"a.png", "-o", "a.bmp", "--fps", "25"},
         "--fps, --fresh-dots, --video-quality, --segment and --frames go with --animate"},
        {{"a.png", "b.png", "--animate", "-o", "a.webm", "--video-quality", "30"}, "(accepted)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message(c.args), c.message) << c.args.back();
    }
}

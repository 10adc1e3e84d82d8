#pragma once

#include "engine/FullDepth.h"
#include "engine/GreyDepth.h"
#include "engine/Reveal.h"
#include "engine/SizePlan.h"
#include "platform/io/PngWriter.h"
#include "platform/io/Video.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::cli {

// What the command line asks for.
struct Options {
    std::vector<std::string> inputs;                         // depth pictures, in the order given
    std::optional<std::string> output;                       // -o: the one output (exactly one input)
    std::optional<std::string> prefix;                       // --prefix: batch names for one or more inputs
    std::int64_t start = 0;                                  // --start: the first counter (signed 32-bit)
    std::optional<int> digits;                               // --digits: the counters' fixed width (3 to 10)
    bool overwrite = false;                                  // --overwrite: replace existing batch outputs
    std::optional<std::string> settingsFile;                 // --settings
    std::optional<std::string> patternFile;                  // --pattern: Use Current Pattern with this picture
    bool tile = true;                                        // --tile / --no-tile
    bool widthDots = false;                                  // --width-dots
    std::optional<std::uint32_t> seed;                       // --seed: the generator's state instead of the clock
    std::optional<std::string> savePattern;                  // --save-pattern (exactly one input)
    std::optional<std::string> writeSettings;                // --write-settings
    bool quiet = false;                                      // --quiet: no progress bar, no notes
    int pngLevel = platform::PngWriteOptions::kDefaultLevel; // --png-level: PNG outputs' compression
    // --grey-depth: the inputs are greyscale depth maps, converted into depth pictures with
    // these choices (--levels, --near, --far, --white-far) before they are rendered.
    std::optional<engine::GreyDepthOptions> greyDepth;
    // --full-depth: the inputs are greyscale depth maps rendered in full depth with these choices
    // (--near, --oversample, --cross-eyed, --white-far).
    std::optional<engine::FullDepthOptions> fullDepth;
    // --dpi N [--eye-separation MM] [--depth-range MM or a fraction]: the pattern width and the
    // near depth of full depth chosen for the medium (engine/SizePlan.h).
    std::optional<engine::SizeRequest> sizes;
    bool nearGiven = false; // --near was given: the sizes keep its near depth
    // --reveal STEREOGRAM: its depth revealed into -o (a PNG file), --separations MIN:MAX the range
    // to search, --cross-eyed when it is for cross-eyed viewing, --shifted-difference FILE the
    // picture against itself shifted by the far separation.
    std::optional<std::string> reveal;
    std::optional<engine::SeparationRange> separations;
    bool revealCrossEyed = false;
    std::optional<std::string> shiftedDifference;
    // The 3D previews of the one depth map (in full depth) or of the revealed depth: --anaglyph,
    // --stereo-pair [--crossed], --wiggle (a GIF file).
    std::optional<std::string> anaglyph;
    std::optional<std::string> stereoPair;
    bool crossedPair = false;
    std::optional<std::string> wiggle;

    // --animate: the inputs are the frames of one animated stereogram, in order (a depth video
    // gives its frames in turn), into -o (a video: .gif .mp4 .webm .mkv) or numbered frames
    // (--prefix); the dots follow the scene from frame to frame (engine/Animation.h).
    bool animate = false;
    std::optional<platform::FrameRate> fps; // --fps: else the first video's rate, else 30
    bool freshDots = false;                 // --fresh-dots: every frame new random dots
    std::optional<int> videoQuality;        // --video-quality: an MP4's or WebM's CRF (lossy)
    std::int64_t segment = 0;               // --segment N: the dots start afresh every N frames
    std::int64_t firstFrame = 0;            // --frames A-B: frames A to B of the animation
    std::optional<std::int64_t> lastFrame;  //   (B left out: to the end)

    bool previews() const { return anaglyph || stereoPair || wiggle; }
};

struct HelpRequest {};

// A command line that cannot be obeyed, with the reason.
struct UsageError {
    std::string message;
};

using ParseResult = std::variant<Options, HelpRequest, UsageError>;

// Parses the arguments after the program name. Options and inputs may come in any order; an
// option's value follows it ("--seed 7") or is joined with "=" ("--seed=7"); "--" ends the options.
// Each option with a value may be given once ("-o" and "--output" are one option). Checks the
// combination: at least one input or --write-settings; with inputs exactly one of -o (one input
// only) and --prefix; --start (a signed 32-bit number; the counters after it may pass that range,
// as in the Generate List window), --digits and --overwrite only with --prefix; --save-pattern
// with one input only; --grey-depth or --full-depth, not both, with the choices each takes
// (--levels and --far go with --grey-depth, --oversample and --cross-eyed with --full-depth,
// --near and --white-far with either); --reveal with its own outputs only (-o naming a PNG file);
// the previews with one depth picture in full depth (which they imply) or with --reveal; --dpi
// and its two companions with full depth.
ParseResult parseArguments(const std::vector<std::string>& args);

// The text --help prints.
std::string usageText();

} // namespace tessellon::cli

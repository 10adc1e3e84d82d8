/*
 * Turns stereograms back into depth, writes preview pictures, and fits the pattern width and near
 * depth to a size request. The reveal path and the depth-map path each build a PreviewScene and
 * end in writePreviews, which renders the two views once for whichever previews are asked for.
 * Output files go through written(), which turns an Error or a lack of memory into a line on err
 * and a false, so one failed output does not stop the next. applySizePlan has to run before the
 * pattern width is read from the settings, because it may replace that text.
 */
#include "cli/Reveal.h"

#include "engine/Error.h"
#include "engine/OutputNames.h"
#include "engine/Reveal.h"
#include "engine/SizePlan.h"
#include "engine/StereoPreview.h"
#include "platform/io/DepthPng.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureKinds.h"
#include "platform/io/Video.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>

namespace tessellon::cli {

namespace {

constexpr std::string_view kProgramName = "tessellon-render";
// How long each view of the wiggle is shown.
constexpr int kWiggleCentiseconds = 14;

// Runs `write`, reporting its failure on err; returns whether it succeeded.
template <typename Write> bool written(const std::string& file, std::ostream& err, Write write) {
    try {
        if (const std::optional<std::string> folder = engine::prefixFolder(file)) {
            // The error code only keeps create_directories from throwing its own exception type. A
            // folder that could not be made is not reported here; write() then meets the missing
            // folder.
            std::error_code ec;
            std::filesystem::create_directories(*folder, ec);
        }
        write();
        return true;
    } catch (const Error& e) {
        err << kProgramName << ": " << file << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << kProgramName << ": " << file << ": Out of memory\n";
    }
    return false;
}

// Returns an exit status, 0 or 1, rather than a bool, and skips the rendering of the views when no
// preview is asked for.
int writePreviews(const Options& options, const engine::PreviewScene& scene, std::ostream& err) {
    if (!options.previews()) {
        return 0;
    }
    engine::StereoViews views = engine::renderViews(scene);
    bool ok = true;
    if (options.anaglyph) {
        // written() stands to the left of && so that it runs even when `ok` is already false. With
        // the operands swapped, the first failure would silently skip the remaining files.
        ok = written(*options.anaglyph,
                     err,
                     [&] { platform::Picture::fromBitmap(engine::anaglyph(views)).save(*options.anaglyph); }) &&
             ok;
    }
    if (options.stereoPair) {
        ok = written(*options.stereoPair,
                     err,
                     [&] {
                         platform::Picture::fromBitmap(engine::sideBySide(views, options.crossedPair))
                             .save(*options.stereoPair);
                     }) &&
             ok;
    }
    if (options.wiggle) {
        ok = written(*options.wiggle,
                     err,
                     [&] {
                         // Last, as it takes the views over.
                         const engine::Bitmap frames[] = {std::move(views.left), std::move(views.right)};
                         platform::saveAnimatedGif(*options.wiggle, frames, kWiggleCentiseconds);
                     }) &&
             ok;
    }
    return ok ? 0 : 1;
}

// Fixed notation with trailing zeros kept: 75 with one digit gives "75.0", 300 with none gives
// "300".
std::string decimal(double v, int digits) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << v;
    return text.str();
}

} // namespace

int runReveal(const Options& options, std::ostream& err) {
    const std::string& input = *options.reveal;
    engine::RevealedDepth depth;
    try {
        const platform::Picture picture = platform::Picture::load(input);
        engine::RevealOptions reveal;
        reveal.range = options.separations;
        reveal.crossEyed = options.revealCrossEyed;
        // Only a range given by the user is checked, and before the costly search. Status 2 marks
        // a choice that does not suit the picture, 1 a picture that cannot be read or revealed.
        if (reveal.range) {
            if (auto problem = engine::revealRangeProblem(*reveal.range, picture.width())) {
                err << kProgramName << ": " << input << ": " << *problem << "\n";
                return 2;
            }
        }
        depth = engine::revealDepth(picture.pixels(), reveal);
    } catch (const Error& e) {
        err << kProgramName << ": " << input << ": " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << kProgramName << ": " << input << ": Out of memory\n";
        return 1;
    }
    if (!options.quiet) {
        std::int64_t found = 0;
        // NaN marks a pixel for which no repeat was found, so the count is of the pixels with a
        // separation.
        for (const float s : depth.separation) {
            found += std::isnan(s) ? 0 : 1;
        }
        // An empty result would divide by zero, hence the 0.0. Otherwise 3 pixels found out of 4
        // give 75.0.
        const double share = depth.separation.empty()
                                 ? 0.0
                                 : 100.0 * static_cast<double>(found) / static_cast<double>(depth.separation.size());
        std::string range = engine::separationsText(depth.range);
        // Only the first space is replaced, and the text must hold one: replace() throws
        // std::out_of_range when find() returns npos.
        range.replace(range.find(' '), 1, " to ");
        err << kProgramName << ": " << input << ": separations " << range << " px, a repeat found at "
            << decimal(share, 1) << " % of the pixels\n";
    }
    bool ok = true;
    if (options.output) {
        ok = written(*options.output,
                     err,
                     [&] { platform::saveDepthPng(*options.output, engine::depthLevels(depth), depth.crossEyed); }) &&
             ok;
    }
    if (options.shiftedDifference) {
        ok = written(*options.shiftedDifference,
                     err,
                     [&] {
                         // The picture loaded above went out of scope with its try block, so it is
                         // read again here. A failure of this second load is reported under the
                         // name of the output file.
                         const platform::Picture picture = platform::Picture::load(input);
                         platform::Picture::fromBitmap(
                             engine::shiftedDifference(picture.pixels(), engine::farSeparationFound(depth)))
                             .save(*options.shiftedDifference);
                     }) &&
             ok;
    }
    const int previews = writePreviews(options, engine::sceneOfRevealed(depth), err);
    return ok && previews == 0 ? 0 : 1;
}

std::optional<std::string> applySizePlan(const Options& options,
                                         engine::GenerationSettings& settings,
                                         const engine::Bitmap* pattern,
                                         engine::FullDepthOptions& fullDepth,
                                         std::ostream& err) {
    // Works on a copy, so the request in `options` stays as the user gave it.
    engine::SizeRequest request = *options.sizes;
    request.oversample = fullDepth.oversample;
    if (pattern != nullptr) {
        // A loaded pattern cannot be resized by the plan, so its real width replaces any width in
        // the request.
        request.patternWidth = pattern->width();
    }
    const engine::SizePlan plan = engine::planSizes(request);
    // Has to return before the settings or `fullDepth` are touched, as the caller is promised that
    // a problem changes nothing.
    if (plan.problem) {
        return plan.problem;
    }
    if (pattern == nullptr) {
        settings.setText(engine::Box::PatternWidth, std::to_string(plan.patternWidth));
    }
    // --near, when given, keeps its depth; the pattern width is the plan's all the same.
    if (!options.nearGiven) {
        fullDepth.nearDepth = plan.nearDepth;
    }
    if (!options.quiet) {
        // A whole dpi is printed without decimals, any other with one: 300 gives "300", 109.5
        // gives "109.5".
        err << kProgramName << ": at " << decimal(request.dpi, request.dpi == std::floor(request.dpi) ? 0 : 1)
            << " dpi: " << engine::sizePlanText(plan, fullDepth.oversample) << "\n";
    }
    for (const std::string& warning : plan.warnings) {
        err << kProgramName << ": warning: " << warning << "\n";
    }
    return std::nullopt;
}

int writeDepthMapPreviews(const Options& options,
                          const engine::FullDepthOptions& fullDepth,
                          std::optional<std::int64_t> patternWidth,
                          std::ostream& err) {
    // The caller must make sure there is at least one input, since front() on an empty list is
    // undefined.
    const std::string& input = options.inputs.front();
    engine::PreviewScene scene;
    try {
        // A PNG that carries no depth information falls through and is treated as an ordinary
        // depth map.
        if (platform::hasPngExtension(input)) {
            if (const auto info = platform::readDepthPngInfo(input)) {
                const platform::DepthPng file = platform::loadDepthPng(input);
                // This branch never looks at `patternWidth`, so it works even when the settings
                // give no number. The scene is cross-eyed if either the file or the options say
                // so.
                scene = engine::sceneOfRevealed(engine::revealedFromLevels(
                    file.levels, file.crossEyed || (options.fullDepth && options.fullDepth->crossEyed)));
                return writePreviews(options, scene, err);
            }
        }
        if (!patternWidth) {
            // Thrown rather than printed, so that this problem and the next are reported by the
            // same handler as a file that fails to load.
            throw Error("The pattern width of the settings is no number");
        }
        if (auto problem = engine::fullDepthProblem(fullDepth, *patternWidth)) {
            throw Error(*problem);
        }
        scene = engine::sceneOfDepthMap(platform::loadGreyLevels(input), fullDepth, *patternWidth);
    } catch (const Error& e) {
        err << kProgramName << ": " << input << ": " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << kProgramName << ": " << input << ": Out of memory\n";
        return 1;
    }
    return writePreviews(options, scene, err);
}

} // namespace tessellon::cli

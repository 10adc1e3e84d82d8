#pragma once

#include "cli/Options.h"
#include "engine/Bitmap.h"
#include "engine/FullDepth.h"
#include "engine/GenerationSettings.h"

#include <optional>
#include <ostream>
#include <string>

namespace tessellon::cli {

// --reveal: reads the stereogram (any picture kind), reveals its depth (engine/Reveal.h) in the
// range given or found, and writes what was asked: the depth file (-o), the shifted-difference
// view, the previews of the revealed depth. Says the range and the share of pixels found on `err`
// unless quiet. Returns the exit status: 0 when everything was written, 1 when the stereogram
// could not be read or revealed or a file could not be written (each failure named as
// "tessellon-render: <file>: <reason>"), 2 when a given range does not suit the picture.
int runReveal(const Options& options, std::ostream& err);

// --dpi and its companions: plans the sizes for a picture with a loaded pattern of fixed width,
// or none (then the plan's pattern width goes into the settings' pattern width), and sets the
// near depth of `fullDepth` (unless --near gave it). Says the plan and its warnings on `err` unless
// quiet. Returns the plan's problem, if any (nothing is changed then).
std::optional<std::string> applySizePlan(const Options& options,
                                         engine::GenerationSettings& settings,
                                         const engine::Bitmap* pattern,
                                         engine::FullDepthOptions& fullDepth,
                                         std::ostream& err);

// The previews asked for, of the one input: a revealed depth (a PNG file with the "Separations"
// chunk) at its own separations, any other picture as a depth map rendered in full depth with
// these choices and pattern width (nullopt when the settings give no number: the previews fail
// then). Returns 0 when every preview was written, 1 otherwise (each failure named on `err`).
int writeDepthMapPreviews(const Options& options,
                          const engine::FullDepthOptions& fullDepth,
                          std::optional<std::int64_t> patternWidth,
                          std::ostream& err);

} // namespace tessellon::cli

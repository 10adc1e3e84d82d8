#pragma once

#include "cli/Options.h"
#include "cli/Render.h"

#include <ostream>

namespace tessellon::cli {

// tessellon-render --animate: the inputs are the frames of one animated stereogram, in order (a
// picture is one frame, a depth video gives its frames in turn), rendered one after another as a
// batch that is an animation renders them (engine::BatchModel::setAnimation, the one run path with
// the carried state, engine/Animation.h) and written into a video (-o: platform::VideoWriter) or
// numbered frames named as a batch names them (--prefix, --start, --digits, --overwrite).
//
// A pipeline over every core: one thread decodes the frames, the calling thread renders them in
// order (each frame's rows spread over the cores), one thread encodes or writes them; each stage
// holds at most two frames waiting, so memory stays bounded by a few frames (and the video
// encoder's own look-ahead) whatever the length. A video is written whole or not at all: any
// failure leaves no file and the old one, if any, in place. With --prefix and a video input, the
// video is read through once first, so that a damaged or truncated video writes nothing.
//
// --frames A-B renders frames from engine::warmUpStart(A) on and writes A to B only, which are
// then exactly those of the whole animation.
//
// `setup` is runCli's (settings, pattern, seed, the depth-map choices); failures are written to
// `err` as "tessellon-render: <file>: <reason>". Returns the exit status (0 written, 1 failed,
// 2 bad choices found only now: a frame rate or a video quality the format cannot take).
int runAnimation(
    const Options& options, const RenderSetup& setup, std::ostream& out, std::ostream& err, bool showProgress);

} // namespace tessellon::cli

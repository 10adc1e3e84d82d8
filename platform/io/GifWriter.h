#pragma once

// A small animated-GIF writer: the frames of one size, one palette of at most 256 colours for
// all of them (their colours exactly when they have no more; else a median cut of their colours
// at five bits a channel, each pixel taking its box's mean colour, without dithering), looped for
// ever, every frame shown for the same time. What the wiggle preview needs, and no more; a fuller
// writer (per-frame palettes, frame differences) can replace it behind the same two functions.

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <span>
#include <string>

namespace tessellon::platform {

// The largest side a GIF holds.
inline constexpr std::int32_t kMaxGifSide = 65535;

// Encodes the frames into sink; returns false when the sink refused a write. Throws
// Error("GIF image is not valid") when there is no frame, the frames differ in size, a side is 0
// or beyond kMaxGifSide, or delayCentiseconds lies outside 0 .. 65535.
bool encodeAnimatedGif(std::span<const engine::Bitmap> frames, int delayCentiseconds, const ByteSink& sink);

// The same into a file, whole or not at all. Throws as encodeAnimatedGif and
// Error("Cannot create file %s").
void saveAnimatedGif(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds);

} // namespace tessellon::platform

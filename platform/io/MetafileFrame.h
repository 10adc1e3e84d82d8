#pragma once

// What the metafile helper (tessellon-metafile) and the program say to each other.
//
// The program starts the helper as
//     tessellon-metafile emf|wmf MAX_PIXELS CPU_MILLISECONDS MEMORY_MEGABYTES
// with the metafile's bytes readable on its standard input (a memory file it can map), standard
// output and error going nowhere, and the write end of a pipe as descriptor 3. The helper sets its
// own limits first (CPU time, address space), draws, and writes exactly one answer to descriptor 3,
// then exits with status 0. All numbers are 32-bit little-endian.
//
//   answer:   magic, version, then either
//               kFailure, message                      (before the picture's size is known)
//             or
//               kPicture, width, height,               (as soon as the size is known and checked)
//               then, once drawn, either
//                 kPixels, width * height pixels (TColor, 0x00BBGGRR), kEndMark
//               or
//                 kFailure, message
//   message:  length (1 to kMaxMessageLength), that many bytes of printable ASCII (the message
//             the user sees), kEndMark
//
// The size comes before the drawing so that the program can give a large picture more time.
// Anything else (another magic or version, a size beyond what the program asked for, a short
// answer, bytes after the end mark, a status other than 0) means the helper failed, and the
// program trusts none of what it sent.

#include <cstddef>
#include <cstdint>

namespace tessellon::platform::frame {

inline constexpr std::uint32_t kMagic = 0x464D5354; // "TSMF"
inline constexpr std::uint32_t kVersion = 1;        // changes with any change to this layout
inline constexpr std::uint32_t kPicture = 1;
inline constexpr std::uint32_t kFailure = 2;
inline constexpr std::uint32_t kPixels = 3;
inline constexpr std::uint32_t kEndMark = 0x444E4554; // "TEND"
inline constexpr std::size_t kMaxMessageLength = 200;

inline constexpr int kResultDescriptor = 3;

inline constexpr const char* kHelperName = "tessellon-metafile";

} // namespace tessellon::platform::frame

#pragma once

// The revealed depth's file (engine/Reveal.h states the contract): a 16-bit grey + alpha PNG with
// a tEXt chunk "Separations" = "MIN MAX"; for a cross-eyed stereogram also "Viewing" =
// "cross-eyed", which tells a later preview which end is near (readers that do not know it lose
// nothing: the separations are the same).

#include "engine/Reveal.h"

#include <optional>
#include <string>

namespace tessellon::platform {

inline constexpr const char* kViewingKey = "Viewing";
inline constexpr const char* kCrossEyedViewing = "cross-eyed";

// Writes the levels whole or not at all (writeFileAtomically). Throws Error("Cannot create file
// %s") when the file cannot be written, Error("PNG image is not valid") for an empty picture.
void saveDepthPng(const std::string& path, const engine::DepthLevels& levels, bool crossEyed);

// What the text chunks of a PNG file say of it as a revealed depth, read from the chunk headers
// and the small text chunks only (each up to kMaxTextChunk bytes; longer ones are skipped).
struct DepthPngInfo {
    engine::SeparationRange range;
    bool crossEyed = false;
};
inline constexpr std::size_t kMaxTextChunk = 1024;

// nullopt when the file is no PNG, or holds no "Separations" chunk with a valid range. Throws
// Error("Cannot open file %s") when it cannot be read.
std::optional<DepthPngInfo> readDepthPngInfo(const std::string& path);

// The whole depth file: its grey and alpha at 16 bits (8-bit files scaled, a file without alpha
// all found) and the range of its chunk. Throws the PNG reader's errors, and Error("<path> holds
// no \"Separations\" text chunk") when it has none.
struct DepthPng {
    engine::DepthLevels levels;
    bool crossEyed = false;
};
DepthPng loadDepthPng(const std::string& path);

} // namespace tessellon::platform

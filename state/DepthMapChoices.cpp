/*
 * Turns the depth map import choices into one line of text and back. Saving lays out the values
 * after the header word and passes the text to writeFileAtomically; loading draws words from a
 * WordReader and builds the result only once all seven numbers have parsed. The order of values in
 * formatDepthMapChoices and the indices v[0] to v[6] in LoadDepthMapChoices describe one layout
 * and must change together.
 */
#include "state/DepthMapChoices.h"

#include "engine/Numbers.h"
#include "state/AtomicFile.h"
#include "state/WordReader.h"

#include <algorithm>
#include <array>

namespace tessellon::state {

namespace {

// More initialisers than this in formatDepthMapChoices fail to compile, but fewer would silently
// write 0 for the rest.
constexpr int kValueCount = 7;

// A whole number is at most eleven characters; a longer word is no value of this file.
constexpr std::size_t kMaxValueLength = 16;

} // namespace

std::string formatDepthMapChoices(const DepthMapChoices& choices) {
    const std::array<std::int32_t, kValueCount> values{static_cast<std::int32_t>(choices.mode),
                                                       choices.grey.levels,
                                                       choices.grey.nearDepth,
                                                       choices.grey.farDepth,
                                                       choices.grey.whiteNear ? 1 : 0,
                                                       choices.oversample,
                                                       choices.crossEyed ? 1 : 0};
    std::string text(kDepthMapHeader);
    for (const std::int32_t value : values) {
        text.append(" ").append(std::to_string(value));
    }
    return text;
}

bool WriteDepthMapChoices(const std::string& path, const DepthMapChoices& choices) {
    return writeFileAtomically(path, formatDepthMapChoices(choices));
}

std::optional<DepthMapChoices> LoadDepthMapChoices(const std::string& path) {
    WordReader reader(path);
    std::string word;
    // One character beyond the header's nine is enough to tell a longer word apart: "DepthMap12"
    // has ten and is refused.
    if (reader.next(word, kDepthMapHeader.size() + 1) != WordReader::Status::Word || word != kDepthMapHeader) {
        return std::nullopt;
    }
    std::array<std::int32_t, kValueCount> v{};
    for (std::int32_t& value : v) {
        if (reader.next(word, kMaxValueLength) != WordReader::Status::Word) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> number = engine::parseWholeNumber(word);
        if (!number) {
            return std::nullopt;
        }
        value = *number;
    }
    DepthMapChoices choices;
    choices.mode = v[0] != 0 ? DepthMapMode::FullDepth : DepthMapMode::DepthColours;
    // Each number is clamped by itself: 40 levels become 16, a near depth of -20000 becomes -9999,
    // and nothing orders near against far.
    choices.grey.levels = std::clamp(v[1], engine::kMinGreyLevels, engine::kMaxGreyLevels);
    choices.grey.nearDepth = std::clamp(v[2], -kDepthMapDepthLimit, kDepthMapDepthLimit);
    choices.grey.farDepth = std::clamp(v[3], -kDepthMapDepthLimit, kDepthMapDepthLimit);
    choices.grey.whiteNear = v[4] != 0;
    choices.oversample = std::clamp(v[5], engine::kMinOversample, engine::kMaxOversample);
    choices.crossEyed = v[6] != 0;
    return choices;
}

} // namespace tessellon::state

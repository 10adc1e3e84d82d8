/*
 * Holds the dialog's state as raw texts, flags and list indices, and turns a text into a number
 * only when asked. Lookups go by position: a Box, Flag or Choice cast to int indexes the tables
 * and member arrays, so table order must match enum order. Setters store first and notify
 * afterwards, so a listener reads the new state. Some reads repair a bad text through setText and
 * so notify too, which is why they are not const.
 */
#include "engine/GenerationSettings.h"

#include "engine/Error.h"
#include "engine/Numbers.h"

#include <algorithm>

namespace tessellon::engine {

namespace {

// One row per numeric box, in the order of the Box enum (checked below).
struct BoxRow {
    // Used only by the compile-time order check; lookups take the row by its position.
    Box box;
    BoxInfo info;
};

// The inner braces hold the step, then the lower and upper bound; the pair 0, 0 means no bounds.
constexpr std::array<BoxRow, kBoxCount> kBoxes{{
    {Box::RedDepth, {"RedDepthEdit", "6", {1, 0, 0}}},
    {Box::MaroonDepth, {"MaroonDepthEdit", "6", {1, 0, 0}}},
    {Box::BlueDepth, {"BlueDepthEdit", "6", {1, 0, 0}}},
    {Box::AquaDepth, {"AquaDepthEdit", "6", {1, 0, 0}}},
    {Box::PurpleDepth, {"PurpleDepthEdit", "6", {1, 0, 0}}},
    {Box::FuchsiaDepth, {"FuchsiaDepthEdit", "6", {1, 0, 0}}},
    {Box::NavyDepth, {"NavyDepthEdit", "6", {1, 0, 0}}},
    {Box::GreenDepth, {"GreenDepthEdit", "6", {1, 0, 0}}},
    {Box::TealDepth, {"TealDepthEdit", "6", {1, 0, 0}}},
    {Box::OliveDepth, {"OliveDepthEdit", "6", {1, 0, 0}}},
    {Box::LimeDepth, {"LimeDepthEdit", "6", {1, 0, 0}}},
    {Box::YellowDepth, {"YellowDepthEdit", "6", {1, 0, 0}}},
    {Box::GrayDepth, {"GrayDepthEdit", "6", {1, 0, 0}}},
    {Box::SilverDepth, {"SilverDepthEdit", "6", {1, 0, 0}}},
    {Box::WhiteDepth, {"WhiteDepthEdit", "0", {1, 0, 0}}},
    {Box::BlackDepth, {"BlackDepthEdit", "6", {1, 0, 0}}},
    {Box::PatternWidth, {"PatternWidthEdit", "30", {5, 0, 0}}},
    {Box::Custom1Color, {"CustomC1Edit", "0", {5, 0, 0}}},
    {Box::Custom2Color, {"CustomC2Edit", "0", {5, 0, 0}}},
    {Box::ChangeAll, {"ChangeAllEdit", "6", {1, 0, 0}}},
    {Box::AddToAll, {"AddToAllEdit", "1", {1, 0, 0}}},
    {Box::StairStep, {"StairStepEdit", "1", {1, 0, 0}}},
    {Box::DotCustomColor, {"CustomWCEdit", "0", {1, 0, 0}}},
    {Box::DotWidth, {"DotWidthEdit", "8", {1, 0, 0}}},
    {Box::DotHeight, {"DotHeightEdit", "8", {1, 0, 0}}},
    {Box::RefreshLines, {"RefreshEdit", "5", {5, kCadenceMin, kCadenceMax}}},
    {Box::RefreshXs, {"RefreshXEdit", "2000", {200, kCadenceMin, kCadenceMax}}},
    {Box::PatternRefreshLines, {"RefreshPEdit", "5", {5, kCadenceMin, kCadenceMax}}},
    {Box::PatternRefreshXs, {"RefreshPXEdit", "2000", {200, kCadenceMin, kCadenceMax}}},
}};

constexpr bool boxesInEnumOrder() {
    for (int i = 0; i < kBoxCount; ++i) {
        if (static_cast<int>(kBoxes[i].box) != i) {
            return false;
        }
    }
    // The depth boxes are those of kDepthTable, in its order.
    for (int i = 0; i < kDepthCount; ++i) {
        if (kBoxes[i].info.name != kDepthTable[i].boxName) {
            return false;
        }
    }
    return true;
}
// A row added out of place stops the build here instead of giving a box another box's default and
// bounds.
static_assert(boxesInEnumOrder());

} // namespace

// The reference points into the constant table, so it stays valid for the whole program. The box
// is not range-checked.
const BoxInfo& boxInfo(Box box) {
    return kBoxes[static_cast<int>(box)].info;
}

std::string_view flagName(Flag flag) {
    const int i = static_cast<int>(flag);
    // Palette flags run from 0 to 24, so Custom2Box (24) still takes its name from the table and
    // SaveWindowAttributes (25) falls through.
    if (i < kPaletteSize) {
        return kPaletteTable[i].boxName;
    }
    return "SavWinChkBox";
}

GenerationSettings::GenerationSettings() {
    // Fills the slots directly rather than through setText, as nobody can have subscribed yet.
    for (int i = 0; i < kBoxCount; ++i) {
        m_texts[i] = std::string(kBoxes[i].info.defaultText);
    }
    m_flags[static_cast<int>(Flag::CheckBox3)] = true;
    m_flags[static_cast<int>(Flag::CheckBox4)] = true;
    m_flags[static_cast<int>(Flag::CheckBox13)] = true;
    m_flags[static_cast<int>(Flag::CheckBox16)] = true;
}

void GenerationSettings::notify(const SettingsChange& change) {
    m_listeners.notify(change);
}

void GenerationSettings::setText(Box box, std::string text) {
    auto& slot = m_texts[static_cast<int>(box)];
    // An equal text ends here, so a listener that writes the same text back does not set off
    // another round of notifications.
    if (slot == text) {
        return;
    }
    slot = std::move(text);
    notify({SettingsChange::Kind::Text, static_cast<int>(box), false});
}

void GenerationSettings::setValue(Box box, std::int32_t value) {
    setText(box, boxInfo(box).rule.text(value));
}

std::int32_t GenerationSettings::spinValue(Box box) {
    // The value is fixed before the repair is written, so a listener that changes the box during
    // setText does not alter what this call returns.
    SpinRule::Read read = boxInfo(box).rule.read(text(box));
    if (read.replacement) {
        setText(box, std::move(*read.replacement));
    }
    return read.value;
}

std::int32_t GenerationSettings::wholeNumber(Box box) const {
    return wholeNumberOrThrow(text(box));
}

std::int32_t GenerationSettings::truncatedReal(Box box) const {
    return truncateToInt32(realOrThrow(text(box), m_decimalSeparator));
}

void GenerationSettings::normalize(Box box) {
    if (std::optional<std::string> left = boxInfo(box).rule.normalized(text(box))) {
        setText(box, std::move(*left));
    }
}

std::int32_t GenerationSettings::refreshLines() const {
    // A text of "0" reads as 0 and is clamped to 1, while the box goes on showing "0".
    return boxInfo(Box::RefreshLines).rule.clamp(wholeNumber(Box::RefreshLines));
}
std::int32_t GenerationSettings::refreshXs() {
    return boxInfo(Box::RefreshXs).rule.clamp(spinValue(Box::RefreshXs));
}
std::int32_t GenerationSettings::patternRefreshLines() {
    return boxInfo(Box::PatternRefreshLines).rule.clamp(spinValue(Box::PatternRefreshLines));
}
std::int32_t GenerationSettings::patternRefreshXs() {
    return boxInfo(Box::PatternRefreshXs).rule.clamp(spinValue(Box::PatternRefreshXs));
}

void GenerationSettings::setFlag(Flag flag, bool on) {
    auto& slot = m_flags[static_cast<int>(flag)];
    if (slot == on) {
        return;
    }
    slot = on;
    notify({SettingsChange::Kind::Flag, static_cast<int>(flag), false});
}

void GenerationSettings::setChoice(Choice choice, int index) {
    auto& slot = m_choices[static_cast<int>(choice)];
    if (slot == index) {
        return;
    }
    slot = index;
    notify({SettingsChange::Kind::Choice, static_cast<int>(choice), false});
}

void GenerationSettings::pickChoice(Choice choice, int index) {
    m_choices[static_cast<int>(choice)] = index;
    notify({SettingsChange::Kind::Choice, static_cast<int>(choice), true});
}

void GenerationSettings::presetDotChoices() {
    setChoice(Choice::DotPosition, 0);
    setChoice(Choice::DotColor, kDotColorWhiteIndex);
}

void GenerationSettings::setSelectAllState(std::int32_t state) {
    if (m_selectAllState == state) {
        return;
    }
    m_selectAllState = state;
    notify({SettingsChange::Kind::SelectAllState, 0, false});
}

DepthValues GenerationSettings::captureDepths() const {
    DepthValues depths{};
    for (int index : kDepthCaptureOrder) {
        // Stored by table index, not by capture position; the order decides which error surfaces.
        // With both Maroon (1) and Blue (2) unreadable, Blue is reported, since the order starts
        // 0, 2, 15, 1.
        depths[index] = truncatedReal(depthBox(index));
    }
    return depths;
}

PatternPalette GenerationSettings::buildPatternPalette() {
    PatternPalette palette;
    for (int row = 0; row < kPaletteSize; ++row) {
        if (!flag(paletteFlag(row))) {
            continue;
        }
        TColor color = kPaletteTable[row].color;
        // Reached only for a checked row, so an unchecked custom box keeps even an unreadable
        // text.
        if (row == kCustom1Row) {
            color = static_cast<TColor>(spinValue(Box::Custom1Color));
        } else if (row == kCustom2Row) {
            color = static_cast<TColor>(spinValue(Box::Custom2Color));
        }
        // Packs the checked rows together: with the default flags, rows 2, 3, 12 and 15 fill slots
        // 0 to 3 and size ends at 4. With nothing checked, size stays 0.
        palette.colors[palette.size++] = color;
    }
    return palette;
}

TColor GenerationSettings::widthDotColor() {
    const int index = choice(Choice::DotColor);
    if (index == kDotColorCustomIndex) {
        return static_cast<TColor>(spinValue(Box::DotCustomColor));
    }
    // The lower test catches -1, no selection, which would otherwise index before the table.
    if (index >= 0 && index < kDotColorCustomIndex) {
        return kDotColorTable[index].color;
    }
    return clWhite;
}

} // namespace tessellon::engine

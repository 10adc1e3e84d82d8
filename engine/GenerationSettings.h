#pragma once

#include "engine/Color.h"
#include "engine/Listeners.h"
#include "engine/SpinRule.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::engine {

// The numeric boxes of the settings dialog. The first sixteen are the depth boxes in the order
// of kDepthTable, so Box(i) for i < 16 is the depth of kDepthTable[i].
enum class Box : int {
    RedDepth,
    MaroonDepth,
    BlueDepth,
    AquaDepth,
    PurpleDepth,
    FuchsiaDepth,
    NavyDepth,
    GreenDepth,
    TealDepth,
    OliveDepth,
    LimeDepth,
    YellowDepth,
    GrayDepth,
    SilverDepth,
    WhiteDepth,
    BlackDepth,
    PatternWidth,
    Custom1Color,
    Custom2Color,
    ChangeAll,
    AddToAll,
    StairStep,
    DotCustomColor,
    DotWidth,
    DotHeight,
    RefreshLines,
    RefreshXs,
    PatternRefreshLines,
    PatternRefreshXs,
};
inline constexpr int kBoxCount = 29;
static_assert(kBoxCount == static_cast<int>(Box::PatternRefreshXs) + 1);
inline constexpr int kDepthCount = 16;
static_assert(static_cast<int>(Box::BlackDepth) + 1 == kDepthCount &&
                  kDepthCount == static_cast<int>(kDepthTable.size()),
              "the depth boxes come first, in the order of kDepthTable");

constexpr Box depthBox(int depthIndex) {
    return static_cast<Box>(depthIndex);
}

struct BoxInfo {
    std::string_view name;        // the spin box's object name, "RedDepthEdit"
    std::string_view defaultText; // its text at start-up
    SpinRule rule;                // step and bounds; the four cadences are the bounded boxes
};

inline constexpr std::int32_t kCadenceMin = 1;
inline constexpr std::int32_t kCadenceMax = 2147480000;

const BoxInfo& boxInfo(Box box);

// The check boxes: the 25 palette rows, then "Save window attributes on exit".
enum class Flag : int {
    CheckBox1,
    CheckBox2,
    CheckBox3,
    CheckBox4,
    CheckBox5,
    CheckBox6,
    CheckBox7,
    CheckBox8,
    CheckBox9,
    CheckBox10,
    CheckBox11,
    CheckBox12,
    CheckBox13,
    CheckBox14,
    CheckBox15,
    CheckBox16,
    CheckBox17,
    CheckBox18,
    CheckBox19,
    CheckBox20,
    CheckBox21,
    CheckBox22,
    CheckBox23,
    Custom1Box,
    Custom2Box,
    SaveWindowAttributes,
};
inline constexpr int kFlagCount = 26;
static_assert(kFlagCount == static_cast<int>(Flag::SaveWindowAttributes) + 1);
static_assert(static_cast<int>(Flag::Custom2Box) + 1 == kPaletteSize, "one flag per palette row, then the option");
constexpr Flag paletteFlag(int row) {
    return static_cast<Flag>(row);
}
std::string_view flagName(Flag flag); // "CheckBox1" ... "Custom2Box", "SavWinChkBox"

// The two drop-down lists. -1 means no item is selected.
enum class Choice : int { DotPosition, DotColor };
inline constexpr int kChoiceCount = 2;
static_assert(kChoiceCount == static_cast<int>(Choice::DotColor) + 1);

// What changed. Listeners see every change, whoever made it; `byUser` tells a pick in a
// drop-down list by the user (which runs the list's handler) from a program write (which does not).
struct SettingsChange {
    enum class Kind { Text, Flag, Choice, SelectAllState };
    Kind kind;
    int which = 0; // a Box, Flag or Choice as int
    bool byUser = false;
};

// The depths captured at the start of a run, indexed like kDepthTable.
using DepthValues = std::array<std::int32_t, kDepthCount>;

// The colours of the checked palette rows, in palette order. Fixed capacity: building it
// allocates nothing.
struct PatternPalette {
    std::array<TColor, 25> colors{};
    int size = 0;
};

// The settings that steer a run, held exactly as the user left them: the texts of the numeric
// boxes, the check marks, the two list indices and the Select All toggle. Numbers come from the
// read rules at the moment of reading. One object serves the whole program.
//
// Every write that changes something notifies the listeners synchronously, before the write
// returns; a write that changes nothing notifies nobody. Listeners may write again (that is how
// Change All copies its text into the depth boxes).
class GenerationSettings {
  public:
    using Listener = Listeners<SettingsChange>::Listener;

    // Every box at its default text, the four default palette colours on, both lists with no
    // item selected (start-up selects "Top" and "White": presetDotChoices), Select All state 0.
    GenerationSettings();
    GenerationSettings(const GenerationSettings&) = delete;
    GenerationSettings& operator=(const GenerationSettings&) = delete;

    int subscribe(Listener listener) { return m_listeners.subscribe(std::move(listener)); }
    void unsubscribe(int id) { m_listeners.unsubscribe(id); }

    // The decimal separator the truncated real rule accepts (the user's locale; '.' by default).
    void setDecimalSeparator(char separator) { m_decimalSeparator = separator; }
    char decimalSeparator() const { return m_decimalSeparator; }

    // --- numeric boxes ---
    const std::string& text(Box box) const { return m_texts[static_cast<int>(box)]; }
    // Writes the text as it stands, without any check (typing, Change All).
    void setText(Box box, std::string text);
    // Set-value (SpinRule::text): clamps into the bounds of a bounded box and writes the value in
    // decimal.
    void setValue(Box box, std::int32_t value);

    // The spin value rule (SpinRule::read): the value when the text is a whole number; otherwise
    // the box's minimum (0 for an unbounded box), and the text is replaced by that minimum. Never
    // clamps.
    std::int32_t spinValue(Box box);
    // The whole number rule. Throws Error("'<text>' is not a valid integer value").
    std::int32_t wholeNumber(Box box) const;
    // The truncated real rule. Throws Error("'<text>' is not a valid floating point value").
    std::int32_t truncatedReal(Box box) const;
    // What leaving the box does (SpinRule::normalized): a text that is no whole number becomes the
    // minimum, a bounded box's value outside its bounds the nearest bound.
    void normalize(Box box);

    // The cadences in force, clamped into their boxes' bounds [kCadenceMin, kCadenceMax].
    // RefreshLines is read by the whole number rule (and may throw); the other three by the spin
    // value rule.
    std::int32_t refreshLines() const;
    std::int32_t refreshXs();
    std::int32_t patternRefreshLines();
    std::int32_t patternRefreshXs();

    // --- check boxes ---
    bool flag(Flag flag) const { return m_flags[static_cast<int>(flag)]; }
    void setFlag(Flag flag, bool on);

    // --- drop-down lists ---
    int choice(Choice choice) const { return m_choices[static_cast<int>(choice)]; }
    // A program write of the index: listeners see byUser == false.
    void setChoice(Choice choice, int index);
    // The user picking an item: listeners see byUser == true (the list's handler runs), even
    // when the index is the one already shown.
    void pickChoice(Choice choice, int index);
    // Start-up's presets: DotPosition 0 ("Top"), DotColor 14 ("White").
    void presetDotChoices();

    // --- Select All toggle (the button's tag) ---
    std::int32_t selectAllState() const { return m_selectAllState; }
    void setSelectAllState(std::int32_t state);

    // --- reads used by a run ---
    // The sixteen depths by the truncated real rule in capture order (Red, Blue, Black, Maroon,
    // Olive, Purple, Teal, Gray, Silver, Aqua, White, Fuchsia, Navy, Lime, Green, Yellow); the
    // first box that fails ends the capture with its error. Indexed like kDepthTable.
    DepthValues captureDepths() const;
    // The colours of the checked palette rows in palette order; a checked custom row reads its
    // colour by the spin value rule at this moment.
    PatternPalette buildPatternPalette();
    // The width-dot colour for the current DotColor index: the table's colour, the custom dot
    // colour (spin value rule) for index 16, white for no selection or any other index.
    TColor widthDotColor();

  private:
    void notify(const SettingsChange& change);

    std::array<std::string, kBoxCount> m_texts;
    std::array<bool, kFlagCount> m_flags{};
    std::array<int, kChoiceCount> m_choices{-1, -1};
    std::int32_t m_selectAllState = 0;
    char m_decimalSeparator = '.';

    Listeners<SettingsChange> m_listeners;
};

// The order in which a run captures the depths, as indices into kDepthTable.
inline constexpr std::array<int, kDepthCount> kDepthCaptureOrder{0, 2, 15, 1, 9, 4, 8, 12, 13, 3, 14, 5, 6, 10, 7, 11};

} // namespace tessellon::engine

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessellon::engine {

// A colour in the form 0x00BBGGRR: red in the low byte. Colours travel with their high byte
// intact; only a pixel write drops it (see Bitmap).
using TColor = std::uint32_t;

// What a read outside a picture gives. It equals no depth colour and is written as black.
inline constexpr TColor kInvalidColor = 0xFFFFFFFFu;

inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clMaroon = 0x00000080;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clAqua = 0x00FFFF00;
inline constexpr TColor clPurple = 0x00800080;
inline constexpr TColor clFuchsia = 0x00FF00FF;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clGreen = 0x00008000;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clOlive = 0x00008080;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

// The sixteen depth colours in the order the settings dialog shows them (left column, then
// right column). This is also the order of the Stair Step tool and of DepthIndex.
struct DepthColor {
    TColor color;
    std::string_view name;    // "Red"
    std::string_view boxName; // "RedDepthEdit"
    std::string_view field;   // "RedDepth"
};

inline constexpr std::array<DepthColor, 16> kDepthTable{{
    {clRed, "Red", "RedDepthEdit", "RedDepth"},
    {clMaroon, "Maroon", "MaroonDepthEdit", "MaroonDepth"},
    {clBlue, "Blue", "BlueDepthEdit", "BlueDepth"},
    {clAqua, "Aqua", "AquaDepthEdit", "AquaDepth"},
    {clPurple, "Purple", "PurpleDepthEdit", "PurpleDepth"},
    {clFuchsia, "Fuchsia", "FuchsiaDepthEdit", "FuchsiaDepth"},
    {clNavy, "Navy", "NavyDepthEdit", "NavyDepth"},
    {clGreen, "Green", "GreenDepthEdit", "GreenDepth"},
    {clTeal, "Teal", "TealDepthEdit", "TealDepth"},
    {clOlive, "Olive", "OliveDepthEdit", "OliveDepth"},
    {clLime, "Lime", "LimeDepthEdit", "LimeDepth"},
    {clYellow, "Yellow", "YellowDepthEdit", "YellowDepth"},
    {clGray, "Gray", "GrayDepthEdit", "GrayDepth"},
    {clSilver, "Silver", "SilverDepthEdit", "SilverDepth"},
    {clWhite, "White", "WhiteDepthEdit", "WhiteDepth"},
    {clBlack, "Black", "BlackDepthEdit", "BlackDepth"},
}};

// The 25 colours a random pattern can use, in palette order. Rows 24 and 25 are the two custom
// colours; their value comes from the settings, so the table holds 0 for them.
struct PaletteEntry {
    TColor color;
    std::string_view caption; // check box caption
    std::string_view boxName; // "CheckBox1" ... "Custom2Box"
};

inline constexpr int kPaletteSize = 25;
inline constexpr int kCustom1Row = 23; // zero-based
inline constexpr int kCustom2Row = 24;

inline constexpr std::array<PaletteEntry, kPaletteSize> kPaletteTable{{
    {clRed, "Red", "CheckBox1"},
    {clMaroon, "Maroon", "CheckBox2"},
    {clBlue, "Blue", "CheckBox3"},
    {clAqua, "Aqua", "CheckBox4"},
    {clPurple, "Purple", "CheckBox5"},
    {clFuchsia, "Fuchsia", "CheckBox6"},
    {clNavy, "Navy", "CheckBox7"},
    {clGreen, "Green", "CheckBox8"},
    {clTeal, "Teal", "CheckBox9"},
    {clOlive, "Olive", "CheckBox10"},
    {clLime, "Lime", "CheckBox11"},
    {clYellow, "Yellow", "CheckBox12"},
    {clWhite, "White", "CheckBox13"},
    {clSilver, "Silver", "CheckBox14"},
    {clGray, "Gray", "CheckBox15"},
    {clBlack, "Black", "CheckBox16"},
    {0x00D8BC60, "Light Blue", "CheckBox17"},
    {0x0FF08000, "Med Blue", "CheckBox18"},
    {0x0FB0F0F0, "Pale Yellow", "CheckBox19"},
    {0x16667AAA, "Light Brown", "CheckBox20"},
    {0x16660AFF, "Hot Pink", "CheckBox21"},
    {0x161A50FF, "Orange", "CheckBox22"},
    {0x0E073570, "Brown", "CheckBox23"},
    {0, "Custom 1", "Custom1Box"},
    {0, "Custom 2", "Custom2Box"},
}};

// The items of the width-dot colour list: the sixteen names in alphabetical order, then
// "Custom" (index 16), whose colour is the custom dot colour setting.
struct DotColorEntry {
    TColor color;
    std::string_view name;
};

inline constexpr int kDotColorCustomIndex = 16;
inline constexpr int kDotColorWhiteIndex = 14;

inline constexpr std::array<DotColorEntry, 17> kDotColorTable{{
    {clAqua, "Aqua"},
    {clBlack, "Black"},
    {clBlue, "Blue"},
    {clFuchsia, "Fuchsia"},
    {clGray, "Gray"},
    {clGreen, "Green"},
    {clLime, "Lime"},
    {clMaroon, "Maroon"},
    {clNavy, "Navy"},
    {clOlive, "Olive"},
    {clPurple, "Purple"},
    {clRed, "Red"},
    {clSilver, "Silver"},
    {clTeal, "Teal"},
    {clWhite, "White"},
    {clYellow, "Yellow"},
    {0, "Custom"},
}};

} // namespace tessellon::engine

/*
 * Checks the file that keeps the window layout as fifteen numbers: five for the main window, five
 * flags and five for a second window. Loading is all or nothing, so one missing or unreadable
 * number gives no attributes. The state number is decoded separately by its low byte, and a reset
 * deletes the file and turns off its own command in the model.
 */
#include "state/WindowAttributes.h"
#include "state/StateFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessellon::state;
using tessellon::testsupport::TempDir;

namespace {

const WindowAttributes kExample{{0, 574, 484, 200, 150}, true, true, true, true, false, {0, 126, 232, 864, 477}};

} // namespace

TEST(WindowAttributesFile, WritesOneLineOfFifteenNumbers) {
    TempDir dir;
    ASSERT_TRUE(WriteWindowAttributes(dir.file("WinSett.kvf"), kExample));
    EXPECT_EQ(dir.read("WinSett.kvf"), "0 574 484 200 150 1 1 1 1 0 0 126 232 864 477");

    WindowAttributes offScreen = kExample;
    // State 2 is a maximized window; the negative numbers must come back unchanged and not be
    // clamped to the screen.
    offScreen.main = {2, 800, 600, -1920, -8};
    offScreen.showPattern = false;
    ASSERT_TRUE(WriteWindowAttributes(dir.file("WinSett.kvf"), offScreen));
    EXPECT_EQ(dir.read("WinSett.kvf"), "2 800 600 -1920 -8 1 1 0 1 0 0 126 232 864 477");
    EXPECT_EQ(LoadWindowAttributes(dir.file("WinSett.kvf")), offScreen);
}

TEST(WindowAttributesFile, ReadsFifteenNumbersAcrossAnyWhiteSpace) {
    TempDir dir;
    const auto loaded =
        LoadWindowAttributes(dir.write("w.kvf", "0 574\r\n484\t200 150\n1 1 1 1 0\n\n 0 126 232 864 477 and more\r\n"));
    EXPECT_EQ(loaded, kExample);
    // Flags are on when not 0.
    const auto flags = LoadWindowAttributes(dir.write("w.kvf", "0 1 1 1 1 5 -1 0 0 2 0 1 1 1 1"));
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->showPathBar);
    EXPECT_TRUE(flags->showStatusBar);
    EXPECT_FALSE(flags->showPattern);
    EXPECT_TRUE(flags->generateWidthDots);
}

TEST(WindowAttributesFile, FewerThanFifteenReadableNumbersGiveNothing) {
    TempDir dir;
    // Each text spoils a different rule: fourteen numbers, a fraction, a 0x1A that ends the input
    // early, a number beyond 32 bits, and no text.
    for (const std::string& text : {
             std::string("0 574 484 200 150 1 1 1 1 0 0 126 232 864"),
             std::string("0 574 484 200 150 1 1 1 1 0 0 126 232 864 47.5"),
             std::string("0 574 484 200 150 1 1 1 1 0 0 126 232 \x1A 864 477"),
             std::string("0 574 484 200 150 1 1 1 1 0 0 126 232 864 99999999999"),
             std::string(""),
         }) {
        EXPECT_EQ(LoadWindowAttributes(dir.write("w.kvf", text)), std::nullopt) << text;
    }
    EXPECT_EQ(LoadWindowAttributes(dir.file("missing.kvf")), std::nullopt);
}

TEST(WindowAttributesFile, TheLowByteGivesTheWindowState) {
    // Only the lowest eight bits count: 0x102 gives 2 and 0x201 gives 1, while 256 gives 0. -1
    // gives 255, which like 3 is no known state and falls back to Normal.
    const std::pair<std::int32_t, WindowState> cases[] = {
        {0, WindowState::Normal},
        {1, WindowState::Minimized},
        {2, WindowState::Maximized},
        {3, WindowState::Normal},
        {-1, WindowState::Normal},
        {0x102, WindowState::Maximized},
        {0x201, WindowState::Minimized},
        {256, WindowState::Normal},
    };
    for (auto [value, state] : cases) {
        EXPECT_EQ(windowStateFromValue(value), state) << value;
    }
}

TEST(ResetAttributes, DeletesTheFileAndDisablesItself) {
    TempDir dir;
    tessellon::engine::GenerationSettings settings;
    tessellon::engine::SettingsModel model(settings);
    model.setResetAttribEnabled(true);
    // With no file to delete the reset reports false and leaves the command enabled.
    EXPECT_FALSE(resetAttributes(model, dir.path().string()));
    EXPECT_TRUE(model.resetAttribEnabled());

    ASSERT_TRUE(WriteWindowAttributes(stateFilePath(dir.path().string(), kWindowAttributesFileName), kExample));
    EXPECT_TRUE(resetAttributes(model, dir.path().string()));
    EXPECT_FALSE(model.resetAttribEnabled());
    EXPECT_EQ(dir.entryCount(), 0);
}

/*
 * Checks the rules a SettingsModel adds on top of GenerationSettings: when Save becomes available,
 * the tools that rewrite all depths, the select-all toggle, custom colour captions, the resets to
 * defaults and the notifications to views. The model listens to its settings, so most tests write
 * to the settings and then look at the model or at other boxes that changed as a result. Nearly
 * every write enables Save, which is why tests switch it off again just before the step they
 * examine. Each test starts from the state a freshly opened dialog has.
 */
#include "engine/SettingsModel.h"
#include "engine/Error.h"

#include "tests/support/SettingsFixtures.h"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tessellon::engine;
using tessellon::testsupport::errorOf;

namespace {

// The dialog as start-up leaves it, with the depths by index.
struct Dialog : tessellon::testsupport::StartupSettings {
    // The index counts in kDepthTable order, the order in which all lists of expected depths here
    // are written.
    std::string depth(int index) const { return settings.text(depthBox(index)); }
    std::vector<std::string> depths() const {
        std::vector<std::string> all;
        for (int i = 0; i < kDepthCount; ++i) {
            all.push_back(depth(i));
        }
        return all;
    }
    // Needs kDepthCount texts. Each goes through setText(), so invalid texts are accepted too, and
    // Save is enabled as soon as one of them differs from its box.
    void setDepths(const std::vector<std::string>& texts) {
        for (int i = 0; i < kDepthCount; ++i) {
            settings.setText(depthBox(i), texts[i]);
        }
    }
};

// Depths in kDepthTable order: Red Maroon Blue Aqua Purple Fuchsia Navy Green Teal Olive Lime
// Yellow Gray Silver White Black.
std::vector<std::string> dialogOrder(std::vector<int> values) {
    // For lists made up of whole numbers; lists that contain an invalid text are written out as
    // strings instead.
    std::vector<std::string> texts;
    for (int v : values) {
        texts.push_back(std::to_string(v));
    }
    return texts;
}

// Positions in kDepthTable, counted from 0 in the order listed above. They must move along with
// that table.
constexpr int kRed = 0, kMaroon = 1, kWhite = 14, kBlack = 15;

} // namespace

TEST(SettingsModelSave, EveryFieldChangeEnablesSaveButAProgramWriteOfAListIndexDoesNot) {
    for (int b = 0; b < kBoxCount; ++b) {
        // A new dialog for each box, since Save stays enabled after the first change and would
        // hide a box that fails to enable it.
        Dialog d;
        // Must differ from the start text of every box, because writing the text a box already
        // holds is no change.
        d.settings.setText(static_cast<Box>(b), "77");
        EXPECT_TRUE(d.model.saveEnabled()) << boxInfo(static_cast<Box>(b)).name;
    }
    for (int f = 0; f < kFlagCount; ++f) {
        Dialog d;
        d.settings.setFlag(static_cast<Flag>(f), !d.settings.flag(static_cast<Flag>(f)));
        EXPECT_TRUE(d.model.saveEnabled()) << flagName(static_cast<Flag>(f));
    }
    for (Choice c : {Choice::DotPosition, Choice::DotColor}) {
        Dialog d;
        d.settings.setChoice(c, 1);
        EXPECT_FALSE(d.model.saveEnabled());
        // The index is already 1 from the line above, so a user's pick counts even when it selects
        // the same entry again.
        d.settings.pickChoice(c, 1);
        EXPECT_TRUE(d.model.saveEnabled());
    }
    Dialog d;
    // Any state other than 0 reads as "all selected", so 3 gives the same caption as 1 would.
    d.settings.setSelectAllState(3);
    EXPECT_TRUE(d.model.saveEnabled());
    EXPECT_EQ(d.model.selectAllCaption(), "Deselect &All");
}

TEST(SettingsModelSave, WritingTheSameValueChangesNothing) {
    Dialog d;
    // All three values are the ones the dialog starts with. The last is written as a number and
    // still counts as equal to the text "2000".
    d.settings.setText(Box::RedDepth, "6");
    d.settings.setFlag(Flag::CheckBox3, true);
    d.settings.setValue(Box::RefreshXs, 2000);
    EXPECT_FALSE(d.model.saveEnabled());
}

TEST(SettingsModelChangeAll, CopiesEveryTextIntoTheDepthsInToolOrder) {
    Dialog d;
    std::vector<int> order;
    d.settings.subscribe([&](const SettingsChange& c) {
        // Depth boxes have the numbers below kDepthCount. This filters out the report for the
        // ChangeAll box itself, which arrives as a Text change as well.
        if (c.kind == SettingsChange::Kind::Text && c.which < kDepthCount) {
            order.push_back(c.which);
        }
    });
    // Texts are copied as typed, without any check: a half-typed "-" or an empty box reaches the
    // depths too and is refused only when something reads the number.
    for (const char* text : {"1", "12", "-", "", "abc"}) {
        order.clear();
        d.settings.setText(Box::ChangeAll, text);
        EXPECT_EQ(d.depths(), std::vector<std::string>(kDepthCount, text)) << text;
        // Coming from the start texts "6" and "0", the text "1" changes all the depth boxes, so
        // each reports exactly once and the list shows the full order of writing.
        if (std::string(text) == "1") {
            EXPECT_THAT(order, ::testing::ElementsAreArray(kToolOrder));
        }
    }
    EXPECT_TRUE(d.model.saveEnabled());

    // Leaving the box with a lone minus normalises it to 0, and that copies too.
    d.settings.setText(Box::ChangeAll, "-");
    d.settings.normalize(Box::ChangeAll);
    EXPECT_EQ(d.depths(), std::vector<std::string>(kDepthCount, "0"));
}

TEST(SettingsModelTools, InvertAddAndStairStepOnWorkedExamples) {
    // White, at position 14, starts at 0 and all the others at 6. Inverting therefore leaves White
    // as it is.
    const auto defaults = dialogOrder({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 6});
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* addAmount;
        const char* step;
        // The tool under test as a pointer to member, so one loop serves all three tools.
        void (SettingsModel::*tool)();
        int times;
        std::vector<std::string> after;
    };
    // Invert and Add treat each box by itself. Stair Step keeps Red and sets every following box,
    // in table order, to the one before it plus the step, whatever it held: 40 with step -2
    // reaches 40 - 15 * 2 = 10 at Black.
    const Case cases[] = {
        {"invert",
         defaults,
         "1",
         "1",
         &SettingsModel::invert,
         1,
         dialogOrder({-6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, -6, 0, -6})},
        {"invert twice", defaults, "1", "1", &SettingsModel::invert, 2, defaults},
        {"add 1",
         defaults,
         "1",
         "1",
         &SettingsModel::add,
         1,
         dialogOrder({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 7})},
        {"add -3",
         defaults,
         "-3",
         "1",
         &SettingsModel::add,
         1,
         dialogOrder({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, -3, 3})},
        {"stair step 1",
         defaults,
         "1",
         "1",
         &SettingsModel::stairStep,
         1,
         dialogOrder({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})},
        {"stair step -2 from 40",
         dialogOrder({40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "1",
         "-2",
         &SettingsModel::stairStep,
         1,
         dialogOrder({40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10})},
    };
    for (const Case& c : cases) {
        Dialog d;
        d.setDepths(c.before);
        d.settings.setText(Box::AddToAll, c.addAmount);
        d.settings.setText(Box::StairStep, c.step);
        // The set-up above has enabled Save, so without this line the last check would pass even
        // if the tool did not enable it.
        d.model.setSaveEnabled(false);
        for (int i = 0; i < c.times; ++i) {
            (d.model.*c.tool)();
        }
        EXPECT_EQ(d.depths(), c.after) << c.name;
        EXPECT_TRUE(d.model.saveEnabled()) << c.name;
    }
}

// The tools write box by box and do not undo anything: when one box fails, those already handled
// keep their new values and the rest keep their old ones.
TEST(SettingsModelTools, AFailureKeepsTheBoxesBeforeItChanged) {
    // The ends of the 32-bit range. Adding 1 to the largest value overflows, and so does negating
    // the smallest, as 2147483648 is one more than the largest.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        int badBox;            // a depth index, or -1
        std::string badText;   // put into badBox
        const char* addAmount; // AddToAllEdit
        void (SettingsModel::*tool)();
        std::string error;
        // Listed in table order while Invert and Add work in tool order. When they stop at Maroon,
        // the second entry, the entries for Red, Blue, Aqua, Purple and Fuchsia are already
        // changed, so the changed ones sit on both sides of the bad one.
        std::vector<std::string> after;
    };
    // Tool order: Red Blue Aqua Purple Fuchsia Maroon Teal ...; Maroon is sixth.
    const Case cases[] = {
        {"invert stops at maroon",
         kMaroon,
         "-",
         "1",
         &SettingsModel::invert,
         "'-' is not a valid integer value",
         {"-6", "-", "-6", "-6", "-6", "-6", "6", "6", "6", "6", "6", "6", "6", "6", "0", "6"}},
        {"add with a bad amount writes nothing",
         -1,
         "",
         "x",
         &SettingsModel::add,
         "'x' is not a valid integer value",
         dialogOrder({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 6})},
        {"add stops at an empty maroon",
         kMaroon,
         "",
         "1",
         &SettingsModel::add,
         "'' is not a valid integer value",
         {"7", "", "7", "7", "7", "7", "6", "6", "6", "6", "6", "6", "6", "6", "0", "6"}},
        {"add overflows at maroon",
         kMaroon,
         std::to_string(kMax),
         "1",
         &SettingsModel::add,
         "Integer overflow",
         {"7", std::to_string(kMax), "7", "7", "7", "7", "6", "6", "6", "6", "6", "6", "6", "6", "0", "6"}},
        {"invert overflows at maroon",
         kMaroon,
         std::to_string(kMin),
         "1",
         &SettingsModel::invert,
         "Integer overflow",
         {"-6", std::to_string(kMin), "-6", "-6", "-6", "-6", "6", "6", "6", "6", "6", "6", "6", "6", "0", "6"}},
        // Stair Step reads the box before the one it writes, so only Red can hold a bad text.
        {"stair step with a bad red writes nothing",
         kRed,
         "6.5",
         "1",
         &SettingsModel::stairStep,
         "'6.5' is not a valid integer value",
         {"6.5", "6", "6", "6", "6", "6", "6", "6", "6", "6", "6", "6", "6", "6", "0", "6"}},
        {"stair step overflows at purple",
         kRed,
         std::to_string(kMax - 3),
         "1",
         &SettingsModel::stairStep,
         "Integer overflow",
         {std::to_string(kMax - 3),
          std::to_string(kMax - 2),
          std::to_string(kMax - 1),
          std::to_string(kMax),
          "6",
          "6",
          "6",
          "6",
          "6",
          "6",
          "6",
          "6",
          "6",
          "6",
          "0",
          "6"}},
    };
    for (const Case& c : cases) {
        Dialog d;
        if (c.badBox >= 0) {
            d.settings.setText(depthBox(c.badBox), c.badText);
        }
        // A bad amount such as "x" is stored without complaint; the error appears when Add reads
        // it, before its first write. The step is left at its start value, which the overflow case
        // shows to be 1: Red at the maximum minus 3 lets Aqua reach the maximum, and Purple fails.
        d.settings.setText(Box::AddToAll, c.addAmount);
        EXPECT_EQ(errorOf([&] { (d.model.*c.tool)(); }), c.error) << c.name;
        EXPECT_EQ(d.depths(), c.after) << c.name;
    }
}

TEST(SettingsModelTools, StairStepReadsABadStepAsZeroAndResetsIt) {
    Dialog d;
    d.settings.setText(depthBox(kRed), "9");
    // Unlike a bad depth, a bad step raises no error. It counts as 0 and the box is rewritten to
    // match, so every depth becomes a copy of Red's 9.
    d.settings.setText(Box::StairStep, "-");
    d.model.stairStep();
    EXPECT_EQ(d.settings.text(Box::StairStep), "0");
    EXPECT_EQ(d.depths(), std::vector<std::string>(kDepthCount, "9"));
}

TEST(SettingsModelSelectAll, TogglesAll25BoxesByTheTagAlone) {
    Dialog d;
    // Reads the marks anew at each call, one entry per palette row, so they can be compared as a
    // whole after each toggle.
    auto palette = [&] {
        std::vector<bool> marks;
        for (int row = 0; row < kPaletteSize; ++row) {
            marks.push_back(d.settings.flag(paletteFlag(row)));
        }
        return marks;
    };
    EXPECT_EQ(d.model.selectAllCaption(), "Select &All");
    // State 0 checks every box and becomes 1; the next toggle finds 1, unchecks every box and goes
    // back.
    d.model.selectAllToggle();
    EXPECT_EQ(palette(), std::vector<bool>(kPaletteSize, true));
    EXPECT_EQ(d.settings.selectAllState(), 1);
    EXPECT_EQ(d.model.selectAllCaption(), "Deselect &All");
    EXPECT_TRUE(d.model.saveEnabled());

    d.model.selectAllToggle();
    EXPECT_EQ(palette(), std::vector<bool>(kPaletteSize, false));
    EXPECT_EQ(d.model.selectAllCaption(), "Select &All");

    // Marks set by hand do not move the toggle: it still checks everything.
    d.settings.setFlag(Flag::CheckBox5, true);
    // Leaves the marks as they were but counts as two changes, so Save has to be switched off
    // again before the toggle.
    d.settings.setFlag(Flag::CheckBox5, false);
    d.model.setSaveEnabled(false);
    d.model.selectAllToggle();
    EXPECT_EQ(palette(), std::vector<bool>(kPaletteSize, true));
    EXPECT_TRUE(d.model.saveEnabled());
    // This flag is not part of the palette, so checking all colours must not touch it.
    EXPECT_FALSE(d.settings.flag(Flag::SaveWindowAttributes));

    // Any non-zero tag unchecks.
    d.settings.setSelectAllState(5);
    d.model.selectAllToggle();
    EXPECT_EQ(palette(), std::vector<bool>(kPaletteSize, false));
    // The state becomes 0 and is not counted down, so the next toggle checks everything again.
    EXPECT_EQ(d.settings.selectAllState(), 0);
}

TEST(SettingsModelCustomColors, CaptionsFollowTheLastValueOfTheirBox) {
    Dialog d;
    // Until its box changes for the first time, a caption has no colour of its own, which is not
    // the same as black.
    EXPECT_EQ(d.model.captionColor(CustomCaption::Custom1Box), std::nullopt);
    EXPECT_EQ(d.model.captionColor(CustomCaption::CustomLbl), std::nullopt);

    // The lowest byte of a TColor is red, so 255 is pure red.
    d.settings.setValue(Box::Custom1Color, 255);
    EXPECT_EQ(d.model.captionColor(CustomCaption::Custom1Box), clRed);
    // Negative numbers are kept as their 32-bit pattern: -1 turns into a colour with all bits set.
    d.settings.setText(Box::Custom2Color, "-1");
    EXPECT_EQ(d.model.captionColor(CustomCaption::Custom2Box), 0xFFFFFFFFu);
    // The model reads the number while handling the change, so the box already holds "0" when
    // setText() returns, and the caption turns black to match.
    d.settings.setText(Box::DotCustomColor, "abc"); // the spin value read resets it
    EXPECT_EQ(d.settings.text(Box::DotCustomColor), "0");
    EXPECT_EQ(d.model.captionColor(CustomCaption::CustomLbl), clBlack);
    EXPECT_EQ(d.model.captionColor(CustomCaption::Custom1Box), clRed);
}

TEST(SettingsModelCustomColors, OnlyAUserPickDecidesTheCustomDotColour) {
    Dialog d;
    d.settings.setText(Box::DotCustomColor, "255");
    d.model.setSaveEnabled(false);
    // Writing the index from the program moves the list but does not make the custom colour
    // available; only pickChoice(), the user's way, does that.
    d.settings.setChoice(Choice::DotColor, kDotColorCustomIndex);
    EXPECT_FALSE(d.model.customDotColorAvailable());
    EXPECT_FALSE(d.model.saveEnabled());

    d.settings.pickChoice(Choice::DotColor, kDotColorCustomIndex);
    EXPECT_TRUE(d.model.customDotColorAvailable());
    EXPECT_TRUE(d.model.saveEnabled());

    d.settings.pickChoice(Choice::DotColor, kDotColorWhiteIndex);
    EXPECT_FALSE(d.model.customDotColorAvailable());
    // Moving away from the custom entry keeps its value, ready for the next time it is picked.
    EXPECT_EQ(d.settings.text(Box::DotCustomColor), "255");
}

TEST(SettingsModelDefaults, DepthDefaultRestoresThePageAndEnablesSaveThroughTheMarks) {
    Dialog d;
    d.settings.setFlag(Flag::CheckBox1, true);
    d.settings.setText(Box::Custom2Color, "255");
    // This also copies "-" into every depth box, so the reset has to repair all depths and not
    // just this box.
    d.settings.setText(Box::ChangeAll, "-");
    d.settings.setText(Box::PatternWidth, "45");
    d.settings.setSelectAllState(1);
    d.model.setSaveEnabled(false);

    d.model.depthDefaults();
    // A newly built settings object supplies the expected values, so the test keeps working when a
    // default changes.
    GenerationSettings fresh;
    for (int b = 0; b < kBoxCount; ++b) {
        EXPECT_EQ(d.settings.text(static_cast<Box>(b)), fresh.text(static_cast<Box>(b))) << b;
    }
    for (int f = 0; f < kFlagCount; ++f) {
        EXPECT_EQ(d.settings.flag(static_cast<Flag>(f)), fresh.flag(static_cast<Flag>(f))) << f;
    }
    // Black and not unset: putting the box back is itself a change, so the caption follows it to
    // 0.
    EXPECT_EQ(d.model.captionColor(CustomCaption::Custom2Box), clBlack);
    EXPECT_EQ(d.model.selectAllCaption(), "Select &All");
    EXPECT_TRUE(d.model.saveEnabled());
}

TEST(SettingsModelDefaults, MiscDefaultRestoresThePageButNotTheResetButton) {
    Dialog d;
    d.settings.setValue(Box::RefreshXs, 400);
    d.settings.setText(Box::DotCustomColor, "99");
    d.settings.pickChoice(Choice::DotColor, kDotColorCustomIndex);
    d.settings.pickChoice(Choice::DotPosition, 1);
    d.settings.setFlag(Flag::SaveWindowAttributes, true);
    // Not a setting but a state of the model, which the reset must leave alone even though it
    // clears SaveWindowAttributes.
    d.model.setResetAttribEnabled(true);
    d.model.setSaveEnabled(false);

    d.model.miscDefaults();
    EXPECT_EQ(d.settings.text(Box::RefreshXs), "2000");
    EXPECT_EQ(d.settings.text(Box::DotCustomColor), "0");
    EXPECT_EQ(d.settings.choice(Choice::DotColor), kDotColorWhiteIndex);
    EXPECT_EQ(d.settings.choice(Choice::DotPosition), 0);
    // The reset returns the dot colour to white, and the custom colour has to become unavailable
    // along with it, as after a user's pick of white.
    EXPECT_FALSE(d.model.customDotColorAvailable());
    EXPECT_FALSE(d.settings.flag(Flag::SaveWindowAttributes));
    EXPECT_TRUE(d.model.resetAttribEnabled());
    EXPECT_TRUE(d.model.saveEnabled());
}

TEST(SettingsModelDefaults, SetAllToDefaultsIsDepthThenMisc) {
    Dialog d;
    // Spoils both pages before the reset: this line and the two depths belong to the depth page,
    // RefreshLines to the other one.
    d.model.selectAllToggle();
    d.settings.setValue(Box::RefreshLines, 50);
    d.settings.setText(depthBox(kWhite), "3");
    d.settings.setText(depthBox(kBlack), "-");
    d.model.allDefaults();
    GenerationSettings fresh;
    fresh.presetDotChoices();
    for (int b = 0; b < kBoxCount; ++b) {
        EXPECT_EQ(d.settings.text(static_cast<Box>(b)), fresh.text(static_cast<Box>(b))) << b;
    }
    for (int f = 0; f < kFlagCount; ++f) {
        EXPECT_EQ(d.settings.flag(static_cast<Flag>(f)), fresh.flag(static_cast<Flag>(f))) << f;
    }
    // The toggle's state is reset as well; otherwise the next click would uncheck boxes instead of
    // checking them.
    EXPECT_EQ(d.settings.selectAllState(), 0);
}

TEST(SettingsModelNotifications, AViewHearsEachStateChangeOnce) {
    Dialog d;
    std::vector<ModelChange::Kind> heard;
    const int id = d.model.subscribe([&](const ModelChange& c) { heard.push_back(c.kind); });
    d.settings.setText(Box::Custom1Color, "5");  // caption colour, then save enabled
    // Save is enabled already, so this write reports nothing but the new colour. The pick of a dot
    // colour below likewise adds no second SaveEnabled.
    d.settings.setText(Box::Custom1Color, "10"); // caption colour only
    d.model.setResetAttribEnabled(true);
    d.settings.pickChoice(Choice::DotColor, kDotColorCustomIndex);
    using K = ModelChange::Kind;
    EXPECT_THAT(
        heard,
        ::testing::ElementsAre(
            K::CaptionColor, K::SaveEnabled, K::CaptionColor, K::ResetAttribEnabled, K::CustomDotColorAvailable));
    d.model.unsubscribe(id);
    // A real change, from enabled to disabled, that a view still subscribed would hear; the count
    // stays at 5.
    d.model.setSaveEnabled(false);
    EXPECT_EQ(heard.size(), 5u);
}

TEST(SettingsModelNotifications, ADestroyedModelNoLongerListens) {
    GenerationSettings settings;
    { SettingsModel model(settings); }
    // The model's scope has ended while the settings live on. Were it still subscribed, this write
    // would call into a destroyed object; instead nothing copies the 3, and Red keeps its 6.
    settings.setText(Box::ChangeAll, "3");
    EXPECT_EQ(settings.text(Box::RedDepth), "6");
}

/*
 * Checks how the settings file is written, read back and saved through a model. Tests that load
 * start from the words of the known default file, change a few by index, write them to a temporary
 * folder, load them into a fresh Dialog and look at its controls. Since words[0] is the header, an
 * index equals the value's number in the file, up to #58. Expectations therefore depend on that
 * numbering and on the order in which loading applies values, which is not the file's order.
 */
#include "state/SettingsFile.h"
#include "state/AtomicFile.h"

#include "TempDir.h"

#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

using namespace tessellon::engine;
using namespace tessellon::state;
using tessellon::testsupport::kDefaultsFile;
using tessellon::testsupport::TempDir;
using Status = SettingsLoadResult::Status;

namespace {

// The settings as start-up leaves them before it reads any file.
struct Dialog : tessellon::testsupport::StartupSettings {
    std::string depth(Box b) const { return settings.text(b); }
};

// The words of a settings file; words[n] is value #n (1-based), words[0] the header.
std::vector<std::string> wordsOf(const std::string& file) {
    std::istringstream in(file);
    std::vector<std::string> words;
    // Extraction skips any run of whitespace, so CR LF pairs vanish and no word is ever empty.
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Gives a fresh copy on each call, so a test can overwrite words without affecting the next one.
std::vector<std::string> defaultWords() {
    return wordsOf(kDefaultsFile);
}

std::string join(const std::vector<std::string>& words, const std::string& separator = " ") {
    std::string text;
    for (const auto& w : words) {
        // The separator goes before each word but the first, so the text ends right after its last
        // word and the last value is ended only by the end of the file.
        text += (text.empty() ? "" : separator) + w;
    }
    return text;
}

// Every field away from its default, with a negative depth and a negative colour.
void setUnusualValues(Dialog& d) {
    // Comes before CheckBox7 is switched off, so that value is the single 0 among the first 25 in
    // the expected file.
    d.model.selectAllToggle();
    d.settings.setFlag(Flag::CheckBox7, false);
    d.settings.setText(Box::Custom1Color, "-16777216");
    d.settings.setText(Box::Custom2Color, "255");
    // Must precede the depth loop: setting ChangeAll copies its number into every depth, so done
    // later it would leave them all at 9.
    d.settings.setText(Box::ChangeAll, "9");
    for (int i = 0; i < kDepthCount; ++i) {
        // Gives each depth its own number, from -40 for i = 0 to 65 for i = 15, so two swapped
        // depths cannot go unnoticed. The file keeps another order: -40 is followed by -26 (i =
        // 2), and -33 (i = 1) comes sixth.
        d.settings.setText(depthBox(i), std::to_string(i * 7 - 40));
    }
    d.settings.setText(Box::PatternWidth, "45");
    d.settings.setText(Box::AddToAll, "-3");
    d.settings.setText(Box::StairStep, "2");
    d.settings.setChoice(Choice::DotPosition, 1);
    d.settings.setChoice(Choice::DotColor, kDotColorCustomIndex);
    d.settings.setText(Box::DotCustomColor, "65280");
    d.settings.setText(Box::DotWidth, "3");
    d.settings.setText(Box::DotHeight, "4");
    d.settings.setFlag(Flag::SaveWindowAttributes, true);
    d.settings.setText(Box::RefreshLines, "10");
    d.settings.setText(Box::RefreshXs, "400");
    d.settings.setText(Box::PatternRefreshLines, "15");
    d.settings.setText(Box::PatternRefreshXs, "600");
}

} // namespace

TEST(SettingsFileWrite, AllDefaultsGiveTheEightLinesExactly) {
    TempDir dir;
    Dialog d;
    ASSERT_TRUE(WriteSettingsFile(dir.file("Settings.kvf"), d.settings));
    EXPECT_EQ(dir.read("Settings.kvf"), kDefaultsFile);
    // One entry means the save leaves no helper file beside the finished one.
    EXPECT_EQ(dir.entryCount(), 1);
}

TEST(SettingsFileWrite, ABadTextIsSavedAsTheBoxMinimumAndLeftAsIt) {
    Dialog d;
    d.settings.setText(Box::RedDepth, "abc");
    d.settings.setText(Box::RefreshXs, "2.5");
    d.model.setSaveEnabled(false);
    auto words = defaultWords();
    words[31] = "0"; // RedDepth
    words[55] = "1"; // RefreshXs, whose box minimum is 1
    // Both sides are joined with single spaces, so this compares values only; the line breaks are
    // covered by the exact comparison in the test above.
    EXPECT_EQ(join(words), join(wordsOf(formatSettingsFile(d.settings))));
    // Read after formatting: the box itself now shows the number that went into the file, not the
    // text that was typed.
    EXPECT_EQ(d.settings.text(Box::RedDepth), "0");
    EXPECT_EQ(d.settings.text(Box::RefreshXs), "1");
}

TEST(SettingsFileRoundTrip, WhatIsWrittenLoadsBackByteForByte) {
    TempDir dir;
    Dialog source;
    setUnusualValues(source);
    const std::string path = dir.file("mine.oxl");
    ASSERT_TRUE(WriteSettingsFile(path, source.settings));
    const std::string written = dir.read("mine.oxl");
    EXPECT_EQ(written,
              "Format1.0\r\n"
              "1 1 1 1 1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 -16777216 255 1\r\n"
              "10 45 -40 -26 -19 -12 -5 -33\r\n"
              "16 44 51 23 2 65 58 9\r\n"
              "37 9 30 -3 2\r\n"
              "1 16 3 4 1 400\r\n"
              "65280\r\n"
              "600 15");

    Dialog target;
    const auto result = LoadSettingsFile(path, target.model);
    EXPECT_EQ(result.status, Status::Applied);
    EXPECT_EQ(result.valuesRead, 58);
    // Walks every box by number, so a newly added box that is not saved fails here once
    // setUnusualValues gives it a value other than its default.
    for (int b = 0; b < kBoxCount; ++b) {
        EXPECT_EQ(target.settings.text(static_cast<Box>(b)), source.settings.text(static_cast<Box>(b))) << b;
    }
    EXPECT_EQ(formatSettingsFile(target.settings), written);
    EXPECT_TRUE(target.model.customDotColorAvailable());
    EXPECT_EQ(target.model.captionColor(CustomCaption::Custom2Box), clRed);
    EXPECT_EQ(target.model.selectAllCaption(), "Deselect &All");
    EXPECT_TRUE(target.model.saveEnabled()); // the loaded values arrived as changes
}

// A header passes when it sorts no higher than "Format1.0". "Format1" passes as a shorter prefix,
// "Format1.0a" fails as a longer one, and "format1.0" fails because "f" (0x66) sorts after "F"
// (0x46).
TEST(SettingsFileLoad, TheHeaderIsComparedBytewiseAsUnsigned) {
    struct Case {
        std::string header;
        bool accepted;
    };
    const Case cases[] = {
        {"Format1.0", true},
        {"Format0.9", true},
        {"Format1", true},
        {"A", true},
        {"Format0." + std::string(291, '9'), true}, // 300 characters
        {"Format1.1", false},
        {"Format2.0", false},
        {"format1.0", false},
        {"Format1.0a", false},
        {"Format1.0" + std::string(291, 'x'), false},
        {"\xC6ormat", false}, // a byte above 0x7F sorts after "F"
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto words = defaultWords();
        words[0] = c.header;
        words[31] = "42"; // RedDepth
        const std::string path = dir.write("s.kvf", join(words));
        Dialog d;
        const auto result = LoadSettingsFile(path, d.model);
        EXPECT_EQ(result.status, c.accepted ? Status::Applied : Status::HeaderRejected) << c.header;
        // 6 is the depth from start-up, so seeing it after a rejected header shows that the file's
        // 42 was not applied.
        EXPECT_EQ(d.settings.text(Box::RedDepth), c.accepted ? "42" : "6") << c.header;
        EXPECT_EQ(d.model.saveEnabled(), c.accepted) << c.header;
    }
}

TEST(SettingsFileLoad, ANumberAsFirstWordIsTakenAsTheHeader) {
    TempDir dir;
    auto words = defaultWords();
    // The new first word starts with a digit, which sorts before "F", so it passes the header
    // check and every later value moves down by one.
    words.erase(words.begin()); // no header: value #1 becomes the header, #2 is read as #1 ...
    words[30] = "42";           // value #31 of the file as written, read as #30: PatternWidth
    Dialog d;
    LoadSettingsFile(dir.write("s.kvf", join(words)), d.model);
    EXPECT_EQ(d.settings.text(Box::PatternWidth), "42");
}

TEST(SettingsFileLoad, LineStructureDoesNotMatter) {
    TempDir dir;
    auto words = defaultWords();
    words[31] = "-3";
    // #58 is the last value, so reading it proves that no separator upset the count on the way.
    words[58] = "77";
    for (const char* separator : {" ", "\n", "\r\n", " \t \r\n\n\v\f"}) {
        Dialog d;
        d.settings.setText(Box::RedDepth, "1");
        EXPECT_EQ(LoadSettingsFile(dir.write("s.kvf", join(words, separator)), d.model).valuesRead, 58);
        EXPECT_EQ(d.settings.text(Box::RedDepth), "-3");
        EXPECT_EQ(d.settings.text(Box::PatternRefreshLines), "77");
    }
}

// Where the reading stops, the five presets still apply and every other field keeps its value.
TEST(SettingsFileLoad, AFileThatStopsEarlyAppliesWhatWasReadAndThePresets) {
    const auto words = defaultWords();
    auto modified = words;
    modified[3] = "0";   // CheckBox3 off
    modified[45] = "12"; // YellowDepth, the last depth (line 5)
    const std::string firstFiveLines = join({modified.begin(), modified.begin() + 50});
    struct Case {
        const char* name;
        std::string file;
        int valuesRead;
    };
    // 0x1A ends the text even inside a word: the "1" before it still counts as value #50, and the
    // rest is ignored. 2147483648 is one more than a 32-bit signed integer can hold, so it stops
    // the reading like a word that is no integer. The split literal keeps the digit after \x1A
    // from being taken as part of the escape.
    const Case cases[] = {
        {"ends after line 5", firstFiveLines, 49},
        {"0x1A after line 5", firstFiveLines + " \x1A 1 1 2 2 0 9 9 9 9", 49},
        {"0x1A inside a word",
         firstFiveLines + " 1\x1A"
                          "1 2 2",
         50},
        {"a real number stops", firstFiveLines + " 4.5 1 1 1 1 1 1 1 1", 49},
        {"too big for 32 bits", firstFiveLines + " 2147483648 1", 49},
        {"a lone sign stops", firstFiveLines + " + 1", 49},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Dialog d;
        // These starting values differ from what the presets give, so the checks below can tell a
        // preset field (DotColor, DotWidth) from one that must stay as it was (RefreshXs,
        // DotCustomColor, PatternRefreshLines).
        d.settings.setChoice(Choice::DotColor, 3);
        d.settings.setText(Box::DotWidth, "20");
        d.settings.setText(Box::RefreshXs, "400");
        d.settings.setText(Box::DotCustomColor, "255");
        d.settings.setText(Box::PatternRefreshLines, "25");
        const auto result = LoadSettingsFile(dir.write("s.kvf", c.file), d.model);
        EXPECT_EQ(result.valuesRead, c.valuesRead) << c.name;
        EXPECT_FALSE(d.settings.flag(Flag::CheckBox3)) << c.name;
        EXPECT_EQ(d.settings.text(Box::YellowDepth), "12") << c.name;
        // A value that was read wins over the preset: only the case that reaches #50 ends with 1,
        // the others get the preset 0.
        EXPECT_EQ(d.settings.choice(Choice::DotPosition), c.valuesRead == 50 ? 1 : 0) << c.name;
        EXPECT_EQ(d.settings.choice(Choice::DotColor), kDotColorWhiteIndex) << c.name;
        EXPECT_EQ(d.settings.text(Box::DotWidth), "8") << c.name;
        EXPECT_EQ(d.settings.text(Box::DotHeight), "8") << c.name;
        EXPECT_TRUE(d.settings.flag(Flag::SaveWindowAttributes)) << c.name;
        EXPECT_EQ(d.settings.text(Box::RefreshXs), "400") << c.name;
        EXPECT_EQ(d.settings.text(Box::DotCustomColor), "255") << c.name;
        EXPECT_EQ(d.settings.text(Box::PatternRefreshLines), "25") << c.name;
    }
}

TEST(SettingsFileLoad, AStopInTheDepthsKeepsTheRest) {
    TempDir dir;
    auto words = defaultWords();
    words[30] = "45";  // PatternWidth, read
    words[31] = "4.5"; // RedDepth: the reading stops here
    Dialog d;
    d.settings.setText(Box::ChangeAll, "8"); // copies 8 into every depth
    const auto result = LoadSettingsFile(dir.write("s.kvf", join(words)), d.model);
    EXPECT_EQ(result.valuesRead, 30);
    EXPECT_EQ(d.settings.text(Box::PatternWidth), "45");
    // The file's own ChangeAll is #44, beyond the stop at #31, so the depths keep the 8 copied
    // into them before loading.
    EXPECT_EQ(d.settings.text(Box::RedDepth), "8");
    EXPECT_EQ(d.settings.text(Box::ChangeAll), "8");
}

TEST(SettingsFileLoad, AppliesChangeAllBeforeTheDepths) {
    TempDir dir;
    auto words = defaultWords();
    // Moved in rather than assigned from literals: GCC 12 at -O3 warns falsely (-Wrestrict) on the
    // assignment of a short literal to a std::string.
    for (int i = 31; i <= 47; ++i) {
        // Covers all 16 depths, #31 to #43 and #45 to #47, with ChangeAll at #44 between them.
        words[i] = std::string("4");
    }
    words[44] = std::string("9"); // ChangeAllValue
    Dialog d;
    LoadSettingsFile(dir.write("s.kvf", join(words)), d.model);
    for (int i = 0; i < kDepthCount; ++i) {
        // Applied in plain file order, the 9 at #44 would overwrite the thirteen depths before it
        // and only the last three would still be 4.
        EXPECT_EQ(d.settings.text(depthBox(i)), "4") << i;
    }
    EXPECT_EQ(d.settings.text(Box::ChangeAll), "9");
}

TEST(SettingsFileLoad, ValuesGoThroughTheControls) {
    struct Case {
        int value; // value number in the file
        std::string word;
        std::function<void(Dialog&)> check;
    };
    // Loaded values meet the same rules as input to the controls. RefreshXs 0 rises to its minimum
    // 1, while DotWidth takes -8 as it stands. Any non-zero number, such as 7, switches a flag on.
    // DotColor 16 is the custom entry and makes the custom colour available, 15 does not, and
    // "+255" is stored without its sign.
    const Case cases[] = {
        {28,
         "5",
         [](Dialog& d) {
             EXPECT_EQ(d.settings.selectAllState(), 5);
             EXPECT_EQ(d.model.selectAllCaption(), "Deselect &All");
         }},
        {51, "16", [](Dialog& d) { EXPECT_TRUE(d.model.customDotColorAvailable()); }},
        {51, "15", [](Dialog& d) { EXPECT_FALSE(d.model.customDotColorAvailable()); }},
        {51, "20", [](Dialog& d) { EXPECT_EQ(d.settings.choice(Choice::DotColor), 20); }},
        {55, "0", [](Dialog& d) { EXPECT_EQ(d.settings.text(Box::RefreshXs), "1"); }},
        {58, "-5", [](Dialog& d) { EXPECT_EQ(d.settings.text(Box::PatternRefreshLines), "1"); }},
        {52, "-8", [](Dialog& d) { EXPECT_EQ(d.settings.text(Box::DotWidth), "-8"); }},
        {54, "7", [](Dialog& d) { EXPECT_TRUE(d.settings.flag(Flag::SaveWindowAttributes)); }},
        {26,
         "+255",
         [](Dialog& d) {
             EXPECT_EQ(d.settings.text(Box::Custom1Color), "255");
             EXPECT_EQ(d.model.captionColor(CustomCaption::Custom1Box), clRed);
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto words = defaultWords();
        words[c.value] = c.word;
        Dialog d;
        // Starts as available, so the case with DotColor 15 passes only if loading really turns it
        // off.
        d.model.setCustomDotColorAvailable(true);
        LoadSettingsFile(dir.write("s.kvf", join(words)), d.model);
        // Set before the check runs, so a failure inside the shared lambda call names the value
        // and word at fault.
        SCOPED_TRACE(std::string("value ").append(std::to_string(c.value)).append(" = ").append(c.word));
        c.check(d);
    }
}

TEST(SettingsFileLoad, AFileWithoutAWordOrThatCannotBeOpenedAppliesNothing) {
    TempDir dir;
    Dialog d;
    d.settings.setChoice(Choice::DotColor, 3);
    EXPECT_EQ(LoadSettingsFile(dir.write("empty.kvf", " \r\n\t"), d.model).status, Status::NoWord);
    EXPECT_EQ(LoadSettingsFile(dir.file("missing.kvf"), d.model).status, Status::CannotOpen);
    EXPECT_EQ(LoadSettingsFile(dir.path().string(), d.model).status, Status::CannotOpen); // no regular file
    // The presets would have made this white and switched SaveWindowAttributes on, so both checks
    // show that they too are skipped when there is no first word.
    EXPECT_EQ(d.settings.choice(Choice::DotColor), 3);
    EXPECT_FALSE(d.settings.flag(Flag::SaveWindowAttributes));
}

TEST(SettingsFileSave, AFailedSaveKeepsTheOldFileAndTheSaveButton) {
    TempDir dir;
    Dialog d;
    // The save takes a folder and adds the file name itself. It writes the file even though
    // nothing has been changed yet.
    EXPECT_TRUE(saveSettingsChanges(d.model, dir.path().string()));
    EXPECT_EQ(dir.read("Settings.kvf"), kDefaultsFile);

    d.settings.setText(Box::RedDepth, "7");
    ASSERT_TRUE(d.model.saveEnabled());
    // A folder where the file should be: the save cannot replace it, whoever runs the test.
    std::filesystem::create_directory(dir.path() / "sub");
    std::filesystem::create_directory(dir.path() / "sub" / "Settings.kvf");
    EXPECT_FALSE(saveSettingsChanges(d.model, (dir.path() / "sub").string()));
    // The button stays enabled after a failure, so the unsaved depth 7 can still be saved by the
    // later call.
    EXPECT_TRUE(d.model.saveEnabled());
    EXPECT_FALSE(WriteSettingsFile(dir.file("Settings.kvf") + "/x.oxl", d.settings)); // parent is a file
    // Still the first save's content: neither failed attempt touched the good file.
    EXPECT_EQ(dir.read("Settings.kvf"), kDefaultsFile);

    EXPECT_TRUE(saveSettingsChanges(d.model, dir.path().string()));
    // Only a save that succeeds switches the button off.
    EXPECT_FALSE(d.model.saveEnabled());
    EXPECT_NE(dir.read("Settings.kvf"), kDefaultsFile);
}

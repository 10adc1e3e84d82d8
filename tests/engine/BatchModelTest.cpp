/*
 * Checks the batch's list, its output names and folders, and its change notices, without rendering
 * a picture. Input paths are plain strings that need not exist, while the folder and overwrite
 * tests work on real files in a temporary directory. Each test builds its own model, but the steps
 * inside a test share it, so an expectation depends on the calls before it.
 */
#include "engine/BatchModel.h"
#include "tests/state/TempDir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <vector>

using namespace tessellon::engine;
using tessellon::testsupport::TempDir;
using ::testing::ElementsAre;

namespace {

std::vector<std::string> files(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back("/in/" + std::to_string(i) + ".bmp");
    }
    return out;
}

} // namespace

// The frames' names follow the list: its length pads the counter unless the width is fixed, and
// the counters run on from the start, past the 32-bit range if need be.
TEST(BatchModel, NamesEachEntryFromThePrefixTheStartAndTheWidth) {
    BatchModel batch;
    batch.setPrefix("/out/3DImage");
    batch.add(files(3));
    batch.setStart(-1);
    // The sign counts towards the three-character width: entry 0 is -1, written -01, and entry 2
    // is -1 + 2 = 1, written 001.
    EXPECT_EQ(batch.outputName(0), "/out/3DImage-01.bmp");
    EXPECT_EQ(batch.outputName(2), "/out/3DImage001.bmp");

    // These paths start again at /in/0.bmp, so three repeat earlier entries; the count of 1000
    // shows that duplicates are kept.
    batch.add(files(997));
    EXPECT_EQ(batch.count(), 1000);
    EXPECT_EQ(batch.outputName(1), "/out/3DImage0000.bmp") << "a thousand entries take four digits";
    batch.setDigits(6);
    EXPECT_EQ(batch.outputName(1), "/out/3DImage000000.bmp");
    EXPECT_EQ(batch.nameFor("Ex: Filename", 5), "Ex: Filename000005.bmp");
    batch.setDigits(std::nullopt);

    batch.clear();
    batch.add(files(2));
    batch.setStart(2147483647);
    // The prefix survives clear(), and 2147483647 + 1 must not wrap to a negative number.
    EXPECT_EQ(batch.outputName(1), "/out/3DImage2147483648.bmp");
    EXPECT_THAT(batch.files(), ElementsAre("/in/0.bmp", "/in/1.bmp"));
}

TEST(BatchModel, MakesTheOutputFolderWithItsParentsOrNamesTheOneItCannotMake) {
    TempDir dir;
    const std::string deep = dir.file("a/b/c");
    // The last part of the path is a file name prefix, so only the folders before it are made.
    EXPECT_EQ(BatchModel::folderNotMade(deep + "/img"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(BatchModel::folderNotMade(deep + "/img"), std::nullopt) << "it exists";
    EXPECT_EQ(BatchModel::folderNotMade("img"), std::nullopt) << "no folder named";
    const std::string file = dir.write("plain", "a file where a folder should be");
    // A plain file stands in the way, so x cannot be made beneath it.
    EXPECT_EQ(BatchModel::folderNotMade(file + "/x/img"), file + "/x");
}

TEST(BatchModel, KeepsAnExistingOutputUnlessOutputsAreReplaced) {
    TempDir dir;
    const std::string there = dir.write("there.bmp", "the user's own file");
    BatchModel batch;
    EXPECT_TRUE(batch.keepsExisting(there));
    EXPECT_FALSE(batch.keepsExisting(dir.file("missing.bmp")));
    batch.setOverwrite(true);
    EXPECT_FALSE(batch.keepsExisting(there));
}

// Ten calls give six notices: adding nothing, setting a value already held and clearing an empty
// list stay silent.
TEST(BatchModel, TellsEachChangeOnce) {
    BatchModel batch;
    std::vector<BatchModel::Change::Kind> heard;
    batch.subscribe([&](const BatchModel::Change& change) { heard.push_back(change.kind); });
    using Kind = BatchModel::Change::Kind;
    batch.add(files(2));
    batch.add({});
    batch.setStart(5);
    batch.setStart(5);
    batch.setPrefix("/p");
    batch.setOverwrite(true);
    batch.setState(BatchModel::State::Running);
    batch.setState(BatchModel::State::Running);
    batch.clear();
    batch.clear();
    EXPECT_THAT(heard, ElementsAre(Kind::List, Kind::Start, Kind::Prefix, Kind::Overwrite, Kind::State, Kind::List));
    EXPECT_EQ(batch.frameState(), nullptr) << "a list of independent pictures";
}

/*
 * Checks how the names of the state files become paths in the program directory and how their
 * presence is told. The directory is set once on a StateFiles object, and later queries by file
 * name are resolved against it.
 */
#include "state/StateFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessellon::state;
using tessellon::testsupport::TempDir;

TEST(StateFilePath, JoinsWithTwoSlashes) {
    EXPECT_EQ(stateFilePath("/home/u/tessellon", kSettingsFileName), "/home/u/tessellon//Settings.kvf");
    // The two slashes are added even when the directory already ends in one, hence three here;
    // POSIX treats such a run inside a path as one.
    EXPECT_EQ(stateFilePath("/", kWindowAttributesFileName), "///WinSett.kvf");
}

TEST(StateFiles, NamesTheFilesInTheProgramDirectoryAndTellsWhichAreThere) {
    TempDir dir;
    StateFiles files;
    files.setProgramDirectory(dir.path().string());
    EXPECT_EQ(files.path(kPrintSettingsFileName), dir.path().string() + "//PrintSet.kvf");
    EXPECT_FALSE(files.exists(kPrintSettingsFileName));
    dir.write("PrintSet.kvf", "5 5 7.5 7.5");
    EXPECT_TRUE(files.exists(kPrintSettingsFileName));
    // Anything of that name counts: start-up then finds the file damaged, not missing.
    std::filesystem::create_directory(dir.path() / "WinSett.kvf");
    EXPECT_TRUE(files.exists(kWindowAttributesFileName));
    EXPECT_FALSE(files.exists(kSettingsFileName));
}

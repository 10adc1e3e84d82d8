#include "state/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tessellon::state;
using tessellon::testsupport::TempDir;

TEST(StateFilePath, JoinsWithTwoSlashes) {
    EXPECT_EQ(stateFilePath("/home/u/tessellon", kSettingsFileName), "/home/u/tessellon//Settings.kvf");
    EXPECT_EQ(stateFilePath("/", kWindowAttributesFileName), "///WinSett.kvf");
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "old contents that are longer");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(dir.read("a.txt"), "new");
    EXPECT_EQ(dir.entryCount(), 1);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, ReplacesTheFileBehindASymbolicLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    dir.write("real/Settings.kvf", "old");
    std::filesystem::create_symlink(dir.path() / "real" / "Settings.kvf", dir.path() / "link.kvf");
    ASSERT_TRUE(writeFileAtomically(dir.file("link.kvf"), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.kvf"));
    EXPECT_EQ(dir.read("real/Settings.kvf"), "new");
    EXPECT_EQ(dir.entryCount(), 2);
}

// Each of these fails even for root.
TEST(AtomicFile, ReportsFailureWhenTheTargetCannotBeReplaced) {
    TempDir dir;
    dir.write("plain", "x");
    std::filesystem::create_directory(dir.path() / "folder");
    dir.write("folder/inside", "y");
    EXPECT_FALSE(writeFileAtomically(dir.file("plain") + "/below", "z")); // parent is a file
    EXPECT_FALSE(writeFileAtomically(dir.file("folder"), "z"));           // a folder in the way
    EXPECT_FALSE(writeFileAtomically(dir.file("missing/name"), "z"));     // no such folder
    EXPECT_EQ(dir.read("folder/inside"), "y");
    EXPECT_EQ(dir.entryCount(), 2);
}

// A write that runs out of room part way: the file size limit stands in for a full disk.
TEST(AtomicFile, AShortWriteKeepsTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeFileAtomically(path, std::string(100, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(dir.read("a.txt"), "old");
    EXPECT_EQ(dir.entryCount(), 1);
}

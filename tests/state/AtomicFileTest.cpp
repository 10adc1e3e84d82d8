/*
 * Checks writeFileAtomically and StreamingFile against real files in a temporary folder: after a
 * success the new bytes are there, and after a failure the old bytes, with no stray entry beside
 * them. Most tests make a target, write through a plain string, a producer that feeds a sink, or a
 * StreamingFile, then read back contents, mode, inode and number of entries. An unchanged inode
 * tells a write in place from a replacement. Tests about permissions set up files first and switch
 * to an ordinary user for the writes, and are skipped where that user cannot reach the folder.
 * Tests of a full disk and of a killed process hand the work to helpers that run it and report
 * back.
 */
#include "state/AtomicFile.h"

#include "TempDir.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace tessellon::state;
using tessellon::testsupport::AsOrdinaryUser;
using tessellon::testsupport::giveToOrdinaryUser;
using tessellon::testsupport::runningAsRoot;
using tessellon::testsupport::TempDir;

namespace {

// Links are followed. The result of stat is dropped, so a missing path gives the zeroed structure
// and shows up in a check as mode, owner and inode 0.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Streams `total` bytes of `fill` in pieces of `piece`.
std::function<void(const ByteSink&)> pieces(std::size_t total, std::size_t piece, char fill) {
    // The sizes are captured by value because the producer runs after this function has returned.
    // The last piece is cut to fit: 100000 bytes in pieces of 4096 are 24 full pieces (98304
    // bytes) and one of 1696. A piece of 0 would never end.
    return [=](const ByteSink& sink) {
        const std::vector<std::uint8_t> block(piece, static_cast<std::uint8_t>(fill));
        for (std::size_t done = 0; done < total; done += piece) {
            // A sink that returns false ends the producer quietly, without an exception, so the
            // writer has to remember the failure itself.
            if (!sink(std::span(block).first(std::min(piece, total - done)))) {
                return;
            }
        }
    };
}

// A folder the ordinary user owns, with the given bits, in a folder everyone may enter.
std::string ownedFolder(const TempDir& dir, const std::string& name, mode_t mode) {
    ::chmod(dir.path().c_str(), 0755);
    const std::filesystem::path folder = dir.path() / name;
    std::filesystem::create_directory(folder);
    giveToOrdinaryUser(folder);
    ::chmod(folder.c_str(), mode);
    return folder.string();
}

// The stream is a temporary, so the bytes are flushed and the file closed before its owner and
// mode change. The mode comes last: with 0444 set earlier, a test run without root could not write
// the contents.
std::string ownedFile(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    giveToOrdinaryUser(path);
    ::chmod(path.c_str(), mode);
    return path;
}

// Opens the folder to everyone and tells whether the ordinary user can reach it.
bool reachableByUser(const TempDir& dir) {
    ::chmod(dir.path().c_str(), 0755);
    // The chmod opens just this folder. One further up may still bar the way, hence the check;
    // callers skip their test on false.
    return tessellon::testsupport::ordinaryUserCanReach(dir.path());
}

// Counts direct entries, names with a leading dot included, so a forgotten ".tessellon-" temporary
// changes the number. The empty braces make the end iterator.
int entriesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

// The old contents are longer than the new, so a write that did not cut the file would leave a
// visible tail. The mode 0640 must pass to the replacement.
TEST(AtomicFile, ReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "old contents that are longer");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(dir.read("a.txt"), "new");
    EXPECT_EQ(dir.entryCount(), 1);
    EXPECT_EQ(statOf(path).st_mode & 0777, 0640u);

    // The streaming form: many pieces make one file.
    ASSERT_TRUE(writeFileAtomically(path, pieces(100000, 4096, 'p')));
    EXPECT_EQ(dir.read("a.txt"), std::string(100000, 'p'));
    EXPECT_EQ(dir.entryCount(), 1);
}

TEST(AtomicFile, ReplacesTheFileBehindASymbolicLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    dir.write("real/Settings.kvf", "old");
    std::filesystem::create_symlink(dir.path() / "real" / "Settings.kvf", dir.path() / "link.kvf");
    ASSERT_TRUE(writeFileAtomically(dir.file("link.kvf"), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.kvf"));
    // Read by its real name, to show that the bytes went to the link's target and not to a new
    // file in place of the link.
    EXPECT_EQ(dir.read("real/Settings.kvf"), "new");
    // The two entries are the folder "real" and the link.
    EXPECT_EQ(dir.entryCount(), 2);
}

// Each of these fails even for root.
TEST(AtomicFile, ReportsFailureWhenTheTargetCannotBeReplaced) {
    TempDir dir;
    dir.write("plain", "x");
    std::filesystem::create_directory(dir.path() / "folder");
    dir.write("folder/inside", "y");
    ::mkfifo(dir.file("pipe").c_str(), 0666);
    EXPECT_FALSE(writeFileAtomically(dir.file("plain") + "/below", "z")); // parent is a file
    EXPECT_FALSE(writeFileAtomically(dir.file("folder"), "z"));           // a folder in the way
    EXPECT_FALSE(writeFileAtomically(dir.file("missing/name"), "z"));     // no such folder
    // Opening a pipe for writing waits for a reader by default, and there is none here, so the
    // kind of the target has to be known before such an open.
    EXPECT_FALSE(writeFileAtomically(dir.file("pipe"), "z"));             // not a file to replace
    EXPECT_EQ(dir.read("folder/inside"), "y");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
    EXPECT_EQ(dir.entryCount(), 3);
}

// A write that runs out of room part way: the file size limit stands in for a full disk.
TEST(AtomicFile, AShortWriteKeepsTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    bool written = true;
    {
        // The limit has a block of its own so that it ends before the checks. The 100 bytes pass
        // the limit of 8 part way, while the 3 old bytes were written before it applied.
        const tessellon::testsupport::FileSizeLimit limit(8);
        written = writeFileAtomically(path, std::string(100, 'n'));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(dir.read("a.txt"), "old");
    EXPECT_EQ(dir.entryCount(), 1);
}

TEST(AtomicFile, AProducerThatThrowsLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    // Ten pieces reach the sink before the throw, so the exception leaves a save that already
    // holds data. It must come through to the caller unchanged, with the unfinished data cleared
    // away.
    const auto failing = [](const ByteSink& sink) {
        pieces(10000, 1000, 'x')(sink);
        throw std::runtime_error("encoder failed");
    };
    EXPECT_THROW(writeFileAtomically(path, failing), std::runtime_error);
    EXPECT_EQ(dir.read("a.txt"), "old");
    EXPECT_EQ(dir.entryCount(), 1);
}

// --- a file written over time, with seeks back ---

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    // A view, not a copy: given a temporary string, it is valid until the end of the calling
    // statement, so it must not be stored.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(StreamingFile, PutsTheFileInPlaceOnlyAtCommit) {
    TempDir dir;
    const std::string path = dir.write("a.mp4", "old");
    ::chmod(path.c_str(), 0640);
    {
        StreamingFile file(path);
        ASSERT_TRUE(file.ok());
        // Traced: 14 bytes are written, the four dots at 6 to 9 become "1234", and "-tail" goes to
        // offset 14, since a rewrite in the middle does not change size(). The result is the 19
        // bytes "header1234body-tail".
        ASSERT_TRUE(file.writeAt(0, bytesOf("header....body")));
        ASSERT_TRUE(file.writeAt(6, bytesOf("1234"))); // a size filled in afterwards
        ASSERT_TRUE(file.writeAt(file.size(), bytesOf("-tail")));
        std::array<std::uint8_t, 8> back{};
        ASSERT_EQ(file.readAt(6, back.data(), back.size()), 8);
        EXPECT_EQ(std::string(back.begin(), back.end()), "1234body");
        // A read at the very end gives 0 bytes, not an error.
        EXPECT_EQ(file.readAt(file.size(), back.data(), back.size()), 0);
        EXPECT_EQ(dir.read("a.mp4"), "old"); // nothing shows before the commit
        ASSERT_TRUE(file.commit());
        // A commit works once; a second one is refused and must not disturb the file already in
        // place.
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(dir.read("a.mp4"), "header1234body-tail");
    EXPECT_EQ(statOf(path).st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entryCount(), 1);
}

TEST(StreamingFile, LeftWithoutACommitLeavesEverythingAsItWas) {
    TempDir dir;
    const std::string path = dir.write("a.mp4", "old");
    {
        // One target exists and the other does not. Both objects are destroyed at the end of the
        // block without a commit, so the first must keep its old bytes and the second must never
        // appear.
        StreamingFile old(path);
        StreamingFile fresh(dir.file("new.gif"));
        ASSERT_TRUE(old.writeAt(0, bytesOf(std::string(100000, 'n'))));
        ASSERT_TRUE(fresh.writeAt(0, bytesOf("GIF89a")));
    }
    EXPECT_EQ(dir.read("a.mp4"), "old");
    EXPECT_EQ(dir.entryCount(), 1);

    // A target that cannot be written makes nothing at all.
    EXPECT_FALSE(StreamingFile(dir.file("missing/a.mkv")).ok());
    std::filesystem::create_directory(dir.path() / "folder");
    StreamingFile folder(dir.file("folder"));
    EXPECT_FALSE(folder.ok());
    // An object whose target was refused can still be called: writes and commit answer false.
    EXPECT_FALSE(folder.writeAt(0, bytesOf("x")));
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(dir.entryCount(), 2);
}

// --- as an ordinary user, whom permissions stop ---

// The id of a process that has ended.
pid_t endedProcess() {
    // The child leaves by _exit, so it runs none of the exit handlers it shares with the test
    // program. The waitpid is needed too: until its parent collects it, an ended child still holds
    // its id and can look alive.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// A file `secondsAgo` old.
void makeFile(const std::string& path, std::time_t secondsAgo) {
    std::ofstream(path, std::ios::binary) << "part of a save";
    // Access and modification time are both set back, after the stream has closed, because a later
    // flush would make the file new again.
    const timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// On a file system without nameless files, a save goes through a named temporary file, which a
// process killed in the middle of it leaves behind. The next write into that folder removes those
// whose process has ended, and nothing else.
TEST(AtomicFile, AWriteRemovesTheTemporariesOfProcessesThatEnded) {
    TempDir dir;
    const std::string ended = std::to_string(endedProcess());
    // The parent of the test program serves as a process that is running but is not this one.
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> stale{".tessellon-" + ended + "-0.tmp", ".tessellon-" + ended + "-19.tmp"};
    for (const std::string& name : stale) {
        makeFile(dir.file(name), 3600);
    }
    // Aged an hour like the stale ones, so their age cannot be what saves them. The name with two
    // dashes would read as a negative process id if it were parsed loosely.
    const std::vector<std::string> kept{
        ".tessellon-" + running + "-0.tmp",   // its process runs
        ".tessellon-" + own + "-7.tmp",       // this process's own
        ".tessellon-" + ended + "-1.tmp.bak", // not a name of ours
        "tessellon-" + ended + "-2.tmp",      //
        ".tessellon-" + ended + "-x.tmp",     //
        ".tessellon-" + ended + ".tmp",       //
        ".tessellon--" + ended + "-3.tmp",    //
        "picture.bmp",                        //
    };
    for (const std::string& name : kept) {
        makeFile(dir.file(name), 3600);
    }
    // Right name and ended process, but too young to be removed: age counts as well as the
    // process.
    makeFile(dir.file(".tessellon-" + ended + "-4.tmp"), 0); // written a moment ago
    std::filesystem::create_directory(dir.path() / (".tessellon-" + ended + "-5.tmp"));
    std::filesystem::create_symlink("picture.bmp", dir.path() / (".tessellon-" + ended + "-6.tmp"));
    const int before = dir.entryCount();

    ASSERT_TRUE(writeFileAtomically(dir.file("out.txt"), "new"));
    for (const std::string& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    }
    // Before the write there are 13 entries: 2 stale, 8 kept, the young file, the folder and the
    // link. Less 2 and plus out.txt makes 12, which also covers the last three, not checked by
    // name.
    EXPECT_EQ(dir.entryCount(), before - static_cast<int>(stale.size()) + 1);
    EXPECT_EQ(dir.read("out.txt"), "new");
}

TEST(AtomicFileAsUser, AReadOnlyFolderHasItsExistingFileWrittenInPlace) {
    TempDir dir;
    if (!reachableByUser(dir)) {
        GTEST_SKIP() << "an ordinary user cannot reach the temporary folder " << dir.path();
    }
    const std::string folder = ownedFolder(dir, "readonly", 0755);
    // The file is made while the folder still has 0755; the folder loses its write permission
    // afterwards, since nothing could be added to it then.
    const std::string path = ownedFile(folder + "/Settings.kvf", std::string(50, 'o'), 0640);
    ::chmod(folder.c_str(), 0555);
    // A write in place keeps this inode, while a new file renamed over the old one would bring
    // another.
    const ino_t inode = statOf(path).st_ino;
    {
        const AsOrdinaryUser user;
        EXPECT_TRUE(writeFileAtomically(path, "new, shorter"));
        EXPECT_TRUE(writeFileAtomically(path, pieces(3000, 256, 'l'))); // longer than before
        EXPECT_FALSE(writeFileAtomically(folder + "/New.oxl", "x"));    // nothing to write in place
        // The sink gets an empty piece before the throw, so the producer has started but delivered
        // nothing; the old content must survive.
        const auto failing = [](const ByteSink& sink) {
            sink(std::span<const std::uint8_t>());
            throw std::runtime_error("encoder failed");
        };
        EXPECT_THROW(writeFileAtomically(path, failing), std::runtime_error);
        EXPECT_FALSE(StreamingFile(folder + "/New.mkv").ok());
        StreamingFile stopped(path);
        ASSERT_TRUE(stopped.writeAt(0, bytesOf("dropped")));
    }
    // The last successful write was the 3000 bytes. The refused new names, the throwing producer
    // and the uncommitted StreamingFile after it must have left no trace.
    EXPECT_EQ(TempDir::readFile(path), std::string(3000, 'l'));
    {
        const AsOrdinaryUser user;
        StreamingFile streamed(path); // kept in the system's temporary folder, then copied in place
        ASSERT_TRUE(streamed.ok());
        ASSERT_TRUE(streamed.writeAt(0, bytesOf(std::string(5000, 's'))));
        ASSERT_TRUE(streamed.writeAt(0, bytesOf("start")));
        ASSERT_TRUE(streamed.commit());
    }
    EXPECT_EQ(TempDir::readFile(path), "start" + std::string(4995, 's'));
    {
        const AsOrdinaryUser user;
        // From 5000 bytes back to 3000: a write in place has to cut off the old tail.
        EXPECT_TRUE(writeFileAtomically(path, pieces(3000, 256, 'l')));
    }
    EXPECT_EQ(TempDir::readFile(path), std::string(3000, 'l'));
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_mode & 0777, 0640u);
    EXPECT_EQ(entriesIn(folder), 1);
}

TEST(AtomicFileAsUser, AReadOnlyFileStaysAsItIs) {
    TempDir dir;
    if (!reachableByUser(dir)) {
        GTEST_SKIP() << "an ordinary user cannot reach the temporary folder " << dir.path();
    }
    const std::string folder = ownedFolder(dir, "writable", 0755);
    // The folder is writable, and a rename needs rights on the folder, not on the file it
    // replaces. The system would thus allow a replacement, and the writer itself must respect the
    // file's 0444.
    const std::string path = ownedFile(folder + "/Settings.kvf", "old", 0444);
    const struct stat before = statOf(path);
    {
        const AsOrdinaryUser user;
        EXPECT_FALSE(writeFileAtomically(path, "new"));
        EXPECT_FALSE(writeFileAtomically(path, pieces(5000, 512, 'n')));
    }
    const struct stat after = statOf(path);
    EXPECT_EQ(TempDir::readFile(path), "old");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 0777, 0444u);
    EXPECT_EQ(entriesIn(folder), 1);
}

TEST(AtomicFileAsUser, AnotherUsersFileKeepsItsOwner) {
    if (!runningAsRoot()) {
        GTEST_SKIP() << "needs root to make files of two users";
    }
    TempDir dir;
    if (!reachableByUser(dir)) {
        GTEST_SKIP() << "an ordinary user cannot reach the temporary folder " << dir.path();
    }
    ::chmod(dir.path().c_str(), 0777); // the ordinary user may add files here
    // Root writing the ordinary user's file: the replacement goes back to that user.
    const std::string users = ownedFile(dir.file("users.kvf"), "old", 0640);
    ASSERT_TRUE(writeFileAtomically(users, "new"));
    EXPECT_EQ(statOf(users).st_uid, tessellon::testsupport::kOrdinaryUid);
    EXPECT_EQ(statOf(users).st_mode & 0777, 0640u);

    // The ordinary user writing root's shared file: it cannot be given back, so it is written in place.
    const std::string shared = dir.write("shared.kvf", "old");
    ::chmod(shared.c_str(), 0666);
    const ino_t inode = statOf(shared).st_ino;
    {
        const AsOrdinaryUser user;
        EXPECT_TRUE(writeFileAtomically(shared, "new"));
    }
    EXPECT_EQ(TempDir::readFile(shared), "new");
    EXPECT_EQ(statOf(shared).st_uid, 0u);
    // The same inode and owner show that the bytes were written into root's file. A replacement
    // would belong to the ordinary user, who may not give files to root.
    EXPECT_EQ(statOf(shared).st_ino, inode);
    EXPECT_EQ(dir.entryCount(), 2);
}

// --- a full file system and a killed process ---

TEST(AtomicFileFaults, AFullFileSystemKeepsTheOldFile) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The body reports by its text: empty for a pass, a reason to skip, or what went wrong. The
    // return type is spelled out because string literals, strings and empty braces are all
    // returned.
    const auto report = tessellon::testsupport::inChild([&]() -> std::string {
        const std::string mounted = dir.file("small");
        std::filesystem::create_directory(mounted);
        if (std::string skip = tessellon::testsupport::mountSmallFileSystem(mounted, 256 * 1024); !skip.empty()) {
            return skip;
        }
        const std::string path = mounted + "/picture.bmp";
        if (!writeFileAtomically(path, std::string(40000, 'o'))) {
            return "the first save failed";
        }
        // Fill what is left.
        writeFileAtomically(mounted + "/filler", pieces(1 << 20, 4096, 'f'));
        // Files of 65536 bytes are saved until one no longer fits, then the size is halved, down
        // to 512, so that hardly any room is left.
        for (std::size_t size = 1 << 16; size >= 512; size /= 2) {
            // Each success adds an entry, so the number in the name grows and no earlier file is
            // overwritten, which would take up no further room.
            while (
                writeFileAtomically(mounted + "/more" + std::to_string(entriesIn(mounted)), std::string(size, 'f'))) {
            }
        }
        // The old 40000 bytes stay until the new file is complete, so the save needs room for
        // 100000 bytes beside them.
        if (writeFileAtomically(path, pieces(100000, 4096, 'n'))) {
            return "a save larger than the free room succeeded";
        }
        if (cannotCreateFileMessage(path) != "Cannot create file " + path + ": No space left on device") {
            return "a full disk was told as '" + cannotCreateFileMessage(path) + "'";
        }
        if (TempDir::readFile(path) != std::string(40000, 'o')) {
            return "a failed save changed the file";
        }
        {
            StreamingFile video(path);
            bool written = true;
            // Up to 100 pieces of 4096 are 409600 bytes, more than the whole 262144 of the file
            // system, so some write has to fail.
            for (int i = 0; i < 100 && written; ++i) {
                written = video.writeAt(video.size(), bytesOf(std::string(4096, 'v')));
            }
            // After a failed write the commit must refuse as well, or a cut-off file would replace
            // the picture.
            if (written || video.commit()) {
                return "a streaming file larger than the free room was put in place";
            }
            if (cannotCreateFileMessage(path) != "Cannot create file " + path + ": No space left on device") {
                return "a full disk was told as '" + cannotCreateFileMessage(path) + "' for a streaming file";
            }
        }
        if (TempDir::readFile(path) != std::string(40000, 'o')) {
            return "a failed streaming file changed the file";
        }
        // In a folder the user may not add to, the file is written in place: a longer content
        // finds no room and changes nothing; a shorter one fits where the old one was.
        if (!tessellon::testsupport::ordinaryUserCanReach(mounted)) {
            return "skip: an ordinary user cannot reach the temporary folder";
        }
        giveToOrdinaryUser(path);
        giveToOrdinaryUser(mounted);
        ::chmod(mounted.c_str(), 0555);
        // Counted after the setup and before the switch of user, which lasts to the end of the
        // body; the later count must match.
        const int entries = entriesIn(mounted);
        const AsOrdinaryUser user;
        // In place there is no second copy to fall back on, so the lack of room for the 60000
        // extra bytes must be found before the first old byte is overwritten.
        if (writeFileAtomically(path, std::string(100000, 'n'))) {
            return "an in-place save larger than the free room succeeded";
        }
        if (lastWriteError() != ENOSPC) {
            return "an in-place save on a full disk failed for another reason";
        }
        if (TempDir::readFile(path) != std::string(40000, 'o')) {
            return "a failed in-place save changed the file";
        }
        // 30000 bytes fit into the 40000 the file already holds, so a full disk is no reason to
        // fail.
        if (!writeFileAtomically(path, std::string(30000, 's'))) {
            return "an in-place save that fits failed";
        }
        if (TempDir::readFile(path) != std::string(30000, 's')) {
            return "the in-place save did not leave the new content";
        }
        if (entriesIn(mounted) != entries) {
            return "a temporary file was left behind";
        }
        return {};
    });
    if (report.skipped()) {
        GTEST_SKIP() << report.text;
    }
    EXPECT_TRUE(report.passed()) << report.text;
}

TEST(AtomicFileFaults, AProcessKilledInTheMiddleOfALargeSaveLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.write("picture.bmp", "old");
    // ready is called once 8 MiB have gone through the sink but before the producer returns. The
    // writer cannot have put the file in place by then, so the kill falls between the data and the
    // replacement.
    const bool killed = tessellon::testsupport::killInTheMiddle([&](const std::function<void()>& ready) {
        writeFileAtomically(path, [&](const ByteSink& sink) {
            pieces(8 << 20, 1 << 16, 'n')(sink);
            ready();
        });
    });
    // Without a real kill the checks below would say nothing about an interrupted save.
    ASSERT_TRUE(killed);
    EXPECT_EQ(dir.read("picture.bmp"), "old");
    EXPECT_EQ(dir.entryCount(), 1) << "the unfinished file must not stay behind";

    // Nothing there yet: the name stays free.
    std::filesystem::remove(path);
    ASSERT_TRUE(tessellon::testsupport::killInTheMiddle([&](const std::function<void()>& ready) {
        writeFileAtomically(path, [&](const ByteSink& sink) {
            pieces(8 << 20, 1 << 16, 'n')(sink);
            ready();
        });
    }));
    // Neither the target's name nor a temporary may exist, as there was no old file to keep.
    EXPECT_EQ(dir.entryCount(), 0);
}

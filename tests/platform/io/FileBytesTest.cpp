// Saving pictures under faults: every picture, pattern and batch output is written through
// writeFileAtomically, so each fault leaves the old file or the whole new one, never a part.
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"
#include "tests/state/TempDir.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;
namespace support = tessellon::testsupport;

// An empty string means the save returned normally, so one EXPECT_EQ checks success and the exact
// message alike. Only Error is caught; another exception type leaves the helper.
std::string saveError(const Picture& picture, const std::string& path) {
    try {
        picture.save(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The {} becomes a default-made directory_iterator, the end position. Subfolders are not entered,
// and a leftover temporary file raises the count.
int entriesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class PictureSaveFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(m_dir.path().c_str(), 0755);
        m_folder = (m_dir.path() / "pictures").string();
        std::filesystem::create_directory(m_folder);
    }
    // The folder's files and the folder itself to the ordinary user; the folder gets `mode`.
    void handOver(mode_t mode) {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            support::giveToOrdinaryUser(entry.path());
        }
        support::giveToOrdinaryUser(m_folder);
        ::chmod(m_folder.c_str(), mode);
    }
    // Gives write permission back, because a user bound by mode 0555 could not delete the folder's
    // entries.
    void TearDown() override { ::chmod(m_folder.c_str(), 0755); }

    std::string file(const std::string& name) const { return m_folder + "/" + name; }

    support::TempDir m_dir;
    std::string m_folder;
};

TEST_F(PictureSaveFaults, AReadOnlyFolderHasItsPictureRewrittenAndAReadOnlyPictureStays) {
    if (!support::ordinaryUserCanReach(m_folder)) {
        GTEST_SKIP() << "an ordinary user cannot reach the temporary folder " << m_folder;
    }
    const Picture red = Picture::fromBitmap(Bitmap(4, 3, engine::clRed));
    const Picture blue = Picture::fromBitmap(Bitmap(4, 3, engine::clBlue));
    red.save(file("kept.bmp"));
    red.save(file("locked.bmp"));
    ::chmod(file("locked.bmp").c_str(), 0444);
    // Both pictures must be saved by now: 0555 allows reading and searching the folder but not
    // adding, renaming or removing entries. A writable file already in it can still be opened and
    // overwritten.
    handOver(0555);
    {
        // Permission bits do not bind root, so the modes only matter while saving as an ordinary
        // user.
        const support::AsOrdinaryUser user;
        EXPECT_EQ(saveError(blue, file("kept.bmp")), "") << "the existing picture is written in place";
        EXPECT_EQ(saveError(blue, file("new.bmp")), "Cannot create file " + file("new.bmp"));
        EXPECT_EQ(saveError(blue, file("locked.bmp")), "Cannot create file " + file("locked.bmp"));
    }
    EXPECT_EQ(Picture::load(file("kept.bmp")).bitmapIfAny()->pixel(0, 0), engine::clBlue);
    EXPECT_EQ(Picture::load(file("locked.bmp")).bitmapIfAny()->pixel(0, 0), engine::clRed);
    EXPECT_EQ(entriesIn(m_folder), 2);

    // In a folder the user may add to, a read-only picture still stays.
    ::chmod(m_folder.c_str(), 0755);
    {
        const support::AsOrdinaryUser user;
        // Replacing a file by rename needs write permission on the folder, not on the file, so
        // here a rename would succeed despite mode 0444. The expected refusal shows that the save
        // heeds the picture's own mode.
        EXPECT_EQ(saveError(blue, file("locked.bmp")), "Cannot create file " + file("locked.bmp"));
    }
    EXPECT_EQ(Picture::load(file("locked.bmp")).bitmapIfAny()->pixel(0, 0), engine::clRed);
    EXPECT_EQ(entriesIn(m_folder), 2);
}

TEST_F(PictureSaveFaults, AFullFileSystemKeepsTheOldPicture) {
    // The outcome travels as text: a skip reason, a description of what went wrong, or an empty
    // string for success.
    const auto report = support::inChild([&]() -> std::string {
        if (std::string skip = support::mountSmallFileSystem(m_folder, 192 * 1024); !skip.empty()) {
            return skip;
        }
        const std::string path = file("out.bmp");
        Picture::fromBitmap(Bitmap(8, 8, engine::clRed)).save(path);
        const Bytes old = test::readAll(path);
        // About 270 KB of BMP, more than the file system holds.
        const std::string error = saveError(Picture::fromBitmap(Bitmap(300, 300, engine::clBlue)), path);
        // A save that succeeds gives an empty string and ends here too. Unlike the permission
        // cases, the message carries the system's reason.
        if (error != "Cannot create file " + path + ": No space left on device") {
            return "expected the save to fail, got '" + error + "'";
        }
        if (test::readAll(path) != old) {
            return "the failed save changed the old picture";
        }
        if (entriesIn(m_folder) != 1) {
            return "a temporary file was left behind";
        }
        return {};
    });
    if (report.skipped()) {
        GTEST_SKIP() << report.text;
    }
    EXPECT_TRUE(report.passed()) << report.text;
}

TEST_F(PictureSaveFaults, AProcessKilledInTheMiddleOfALargeSaveLeavesTheOldPicture) {
    const std::string path = file("big.bmp");
    Picture::fromBitmap(Bitmap(8, 8, engine::clRed)).save(path);
    const Bytes old = test::readAll(path);
    ASSERT_TRUE(support::killInTheMiddle([&](const std::function<void()>& ready) {
        // The writer hands over 256 rows of 65536 bytes, 16 MB, and calls ready() before it
        // returns, so at that moment writeFileAtomically still has its final step ahead.
        writeFileAtomically(path, [&](const ByteSink& sink) {
            const Bytes row(1 << 16, 0x55);
            for (int i = 0; i < 256; ++i) {
                sink(row);
            }
            ready();
        });
    }));
    EXPECT_EQ(test::readAll(path), old);
    // A killed process runs no destructors, so a single entry means the unfinished data had no
    // name of its own in the folder.
    EXPECT_EQ(entriesIn(m_folder), 1);
}

} // namespace
} // namespace tessellon::platform

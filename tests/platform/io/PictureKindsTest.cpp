/*
 * These tests hold the table of picture file kinds to its promises: an extension leads to one row,
 * what a row can encode loads again as that kind, and a file over a row's size limit is refused
 * before it is read. They loop over the table itself, so a new row is tested without a change
 * here, and rows without an encoder or a limit are skipped where that matters. Files go through a
 * temporary folder by name alone, so the extension decides how they are written and read. The last
 * test builds file dialog filters from the same rows and looks names up in them.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureFilter.h"
#include "platform/io/PictureKinds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <set>
#include <string>

namespace tessellon::platform {
namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // toupper takes an int that must be an unsigned char value or EOF; a plain char may be
        // negative, so it is cast first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

TEST(PictureKinds, EveryExtensionNamesOneKindWhateverItsCase) {
    std::set<std::string_view> seen;
    for (const PictureFileKind& kind : pictureFileKinds()) {
        SCOPED_TRACE(kind.name);
        // Addresses are compared, not contents: the lookup by format must return this very row, so
        // two rows cannot share a format.
        EXPECT_EQ(&pictureFileKind(kind.format), &kind);
        ASSERT_FALSE(kind.extensions.empty());
        for (const std::string_view extension : kind.extensions) {
            // The set is shared by all kinds, so an extension repeated in another row fails just
            // like one repeated within a row.
            EXPECT_TRUE(seen.insert(extension).second) << extension << " is listed twice";
            // Extensions are listed without their dot. The dot in the folder's name must not be
            // taken for the start of one.
            const std::string name = std::string("some.folder/picture.").append(upper(extension));
            EXPECT_EQ(pictureFileKindOf(name), &kind) << name;
            EXPECT_EQ(listedPictureExtension(name), extension) << name;
        }
    }
}

// What a kind writes from pixels is what it reads: a bitmap kind gives back every pixel, any
// other kind a picture of the same size.
TEST(PictureKinds, WhatAKindWritesFromPixelsLoadsAsThatKind) {
    test::ensureGuiApplication();
    test::TempFolder folder;
    const engine::Bitmap pixels = test::blocks(48, 32);
    for (const PictureFileKind& kind : pictureFileKinds()) {
        if (kind.encode == nullptr) {
            continue;
        }
        for (const std::string_view extension : kind.extensions) {
            const std::string name = folder.path(std::string("written.").append(extension));
            SCOPED_TRACE(name);
            // Only the name is passed on, so both the encoder and the reader are picked by its
            // extension.
            Picture::fromBitmap(pixels).save(name);
            const Picture loaded = Picture::load(name);
            EXPECT_EQ(loaded.kind(), kind.kind);
            EXPECT_EQ(loaded.bitmapIfAny() != nullptr, kind.pixelAccess());
            EXPECT_EQ(loaded.width(), pixels.width());
            EXPECT_EQ(loaded.height(), pixels.height());
            if (kind.pixelAccess()) {
                EXPECT_TRUE(loaded.pixels() == pixels);
            }
        }
    }
}

// Sparse files one byte beyond the largest: refused by their size alone, by every reader.
TEST(PictureKinds, EveryKindReadWholeIsRefusedBeyondItsLargestFileBeforeItIsRead) {
    test::ensureGuiApplication();
    test::TempFolder folder;
    int limited = 0;
    for (const PictureFileKind& kind : pictureFileKinds()) {
        // A limit of 0 marks a kind without one, so there is no size to exceed.
        if (kind.maxFileBytes == 0) {
            continue;
        }
        ++limited;
        const std::string name = folder.path(std::string("zeros.").append(kind.extensions.front()));
        SCOPED_TRACE(name);
        test::writeAll(name, {});
        // Extends the empty file to its size without writing data. It is an ASSERT because a file
        // left at 0 bytes would be refused for another reason.
        ASSERT_EQ(::truncate(name.c_str(), kind.maxFileBytes + 1), 0);
        const std::string tooLarge =
            std::string(kind.tooLargeName).append(" is too large: ").append(std::to_string(kind.maxFileBytes + 1));
        const test::LoadFailure failure = test::loadFailure(name);
        EXPECT_TRUE(failure.message.starts_with(tooLarge)) << failure.message;
        // The sum of all allocations stays under 1 MiB, so the content cannot have been taken into
        // memory and released again.
        EXPECT_LT(failure.allocations.total, std::size_t{1} << 20) << "refused before it was read";
        try {
            loadGreyLevels(name);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(tooLarge)) << e.what();
        }
        // The preview reports the refusal by a null image, not by an exception.
        EXPECT_TRUE(Picture::preview(name, 196).isNull());
    }
    // If no row had a limit, the loop would check nothing and still pass.
    EXPECT_GT(limited, 0);
}

// A filter's entries come from the rows: a kind gives each of its extensions an entry of its own,
// and a name is looked up by its extension in any case, or falls to the entry of several kinds.
TEST(PictureFilters, EntriesComeFromTheTableAndANameFindsItsOwn) {
    using Format = PictureFormat;
    const PictureFilter filter{PictureFilter::kind(Format::Png),
                               PictureFilter::kind(Format::Jpeg),
                               PictureFilter::several("Some", {Format::Bmp, Format::Jpeg})};
    EXPECT_EQ(filter.text(),
              "PNG pictures (*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
              "Some (*.bmp;*.jpg;*.jpeg)|*.bmp;*.jpg;*.jpeg");
    // One entry for PNG, two for JPEG's two extensions and one for the group: 1 + 2 + 1 = 4.
    EXPECT_EQ(filter.entryCount(), 4);
    struct Case {
        const char* name;
        int entry;
    };
    // Entries count from 1. A .bmp is listed only in the group, .txt nowhere, and the last name
    // has its dot in the folder, so all three get entry 4.
    for (const Case& c : {Case{"/p/a.png", 1},
                          Case{"/p/a.JPG", 2},
                          Case{"/p/a.jpeg", 3},
                          Case{"/p/a.bmp", 4},
                          Case{"/p/a.txt", 4},
                          Case{"/p.png/a", 4}}) {
        EXPECT_EQ(filter.entryOf(c.name), c.entry) << c.name;
    }
    // A format with several entries gives its first, here 2 for .jpg and not 3 for .jpeg.
    EXPECT_EQ(filter.entryOf(Format::Jpeg), 2);
    EXPECT_EQ(filter.entryOf(Format::Bmp), 0) << "listed only with others";
    EXPECT_EQ(filter.kindOf(3), &pictureFileKind(Format::Jpeg));
    // Entry 4 stands for several kinds and entry 5 does not exist; neither names a single kind.
    EXPECT_EQ(filter.kindOf(4), nullptr);
    EXPECT_EQ(filter.kindOf(5), nullptr);

    const PictureFilter alone{PictureFilter::kind(Format::Bmp)};
    EXPECT_EQ(alone.text(), "Bitmaps (*.bmp)|*.bmp");
    EXPECT_EQ(alone.entryOf("/p/a.png"), 0) << "no entry of several kinds to fall to";
}

} // namespace
} // namespace tessellon::platform

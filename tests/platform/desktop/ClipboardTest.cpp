/*
 * Checks the Qt-backed clipboard, then the fake one, through the same calls: put() offers a
 * picture, hasBitmap() says whether one is on offer, and take() returns it or throws Error. The
 * QtClipboard tests share the application's single clipboard, so each sets the contents it needs
 * first.
 */
#include "engine/Error.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/testing/FakeClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tessellon::platform {
namespace {

using namespace engine;

// Every pixel different, so a swapped channel, a flipped row or a lost column shows.
Picture patterned(std::int32_t width, std::int32_t height) {
    Bitmap bitmap(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Up to 7 by 5 each term fits its own byte: pixel (6, 4) gets 222, 212 and 110. A
            // wider or taller picture would carry into the next channel.
            bitmap.setPixel(x, y, static_cast<TColor>((x * 37) | ((y * 53) << 8) | ((x + y) * 11 << 16)));
        }
    }
    return Picture::fromBitmap(std::move(bitmap));
}

void expectUnsupported(Clipboard& clipboard) {
    try {
        clipboard.take();
        // Reached only if take() did not throw. An exception of another type is not caught here
        // and fails the calling test.
        FAIL() << "take() returned a picture";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unsupported clipboard format");
    }
}

TEST(QtClipboard, PutPictureComesBackAsTheSameBitmap) {
    QtClipboard clipboard;
    const Picture original = patterned(7, 5);
    clipboard.put(original);

    ASSERT_TRUE(clipboard.hasBitmap());
    const Picture pasted = clipboard.take();
    EXPECT_EQ(pasted.kind(), PictureKind::Bitmap);
    ASSERT_NE(pasted.bitmapIfAny(), nullptr);
    EXPECT_EQ(*pasted.bitmapIfAny(), *original.bitmapIfAny());
}

TEST(QtClipboard, OffersNoBitmapWhenEmptyOrHoldingText) {
    QtClipboard clipboard;
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(clipboard.hasBitmap());
    expectUnsupported(clipboard);

    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    EXPECT_FALSE(clipboard.hasBitmap());
    expectUnsupported(clipboard);
}

TEST(QtClipboard, ImageBytesThatDoNotDecodeAreRefused) {
    // Another program announces an image, but its bytes are garbage.
    auto* data = new QMimeData;
    // The 14 bytes are an eight-byte PNG signature and "broken". The clipboard takes ownership of
    // data in setMimeData, so the test must not delete it.
    data->setData(QStringLiteral("application/x-qt-image"), QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
    QGuiApplication::clipboard()->setMimeData(data);

    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.hasBitmap());
    expectUnsupported(clipboard);
}

TEST(QtClipboard, PuttingAnEmptyPictureEmptiesTheClipboard) {
    QtClipboard clipboard;
    // Gives the empty picture something to remove; otherwise an already empty clipboard would
    // pass.
    clipboard.put(patterned(2, 2));
    clipboard.put(Picture());
    EXPECT_FALSE(clipboard.hasBitmap());
}

TEST(FakeClipboard, FailedPasteLeavesTheTargetPictureUnchanged) {
    testing::FakeClipboard clipboard;
    clipboard.offerUnreadable();
    ASSERT_TRUE(clipboard.hasBitmap()); // the paste items are offered...

    Picture target = patterned(3, 3);
    const Picture before = target;
    // The throw comes before the assignment, so target keeps its 3 by 3 picture.
    EXPECT_THROW(target = clipboard.take(), Error); // ...but the paste fails
    EXPECT_EQ(*target.bitmapIfAny(), *before.bitmapIfAny());

    // A later put() replaces the unreadable offer; width 4 instead of 3 shows that target really
    // changed.
    clipboard.put(patterned(4, 2));
    target = clipboard.take();
    EXPECT_EQ(target.width(), 4);
}

} // namespace
} // namespace tessellon::platform

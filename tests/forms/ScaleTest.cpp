// Pictures on a screen scaled by 2: every picture pixel must become a 2 x 2 block of its exact
// colour (a smoothed stereogram cannot be viewed), scrolling goes by picture pixels, and the
// mouse position names picture pixels.
#include "tests/forms/Harness.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tessellon::forms::testing {
namespace {

constexpr int kScale = 2;

// A picture whose neighbouring pixels all differ, so any smoothing or shift shows.
engine::Bitmap distinctBitmap(int width, int height) {
    engine::Bitmap bitmap(width, height, engine::clBlack);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF);
            const auto g = static_cast<std::uint32_t>((y * 53 + x * 5) & 0xFF);
            const auto b = static_cast<std::uint32_t>(((x ^ y) * 29) & 0xFF);
            bitmap.setPixel(x, y, r | (g << 8) | (b << 16));
        }
    }
    return bitmap;
}

QRgb rgbOf(engine::TColor colour) {
    return qRgb(static_cast<int>(colour & 0xFF),
                static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// The widget as the screen shows it, one image pixel per screen pixel. Pixels keep their alpha:
// a picture must come out opaque even where nothing opaque lay under it.
QImage screenPixels(QWidget& widget) {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.devicePixelRatio(), kScale);
    EXPECT_EQ(image.size(), widget.size() * kScale);
    return image;
}

// Checks that the screen pixels show the picture pixels from (sourceX, sourceY) on, starting at
// screen pixel (kScale * left, kScale * top), `width` x `height` picture pixels, each as a block
// of kScale x kScale screen pixels of its exact colour. Reports the first wrong block only.
template <class PixelOf>
void expectBlocks(
    const QImage& screen, int left, int top, int width, int height, int sourceX, int sourceY, PixelOf pixelOf) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb want = pixelOf(sourceX + x, sourceY + y);
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    const QRgb got = screen.pixel(kScale * (left + x) + dx, kScale * (top + y) + dy);
                    if (got != want) {
                        ADD_FAILURE() << "picture pixel (" << sourceX + x << ", " << sourceY + y << ") shows "
                                      << std::hex << got << " at its block's (" << dx << ", " << dy << ") instead of "
                                      << want;
                        return;
                    }
                }
            }
        }
    }
}

void expectBlocksOfBitmap(QWidget& widget, const engine::Bitmap& bitmap) {
    expectBlocks(screenPixels(widget), 0, 0, bitmap.width(), bitmap.height(), 0, 0, [&](int x, int y) {
        return rgbOf(bitmap.pixel(x, y));
    });
}

void moveMouse(QWidget& widget, QPointF position) {
    QMouseEvent move(
        QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST(ScaleTest, TheScreenIsScaledByTwo) {
    QWidget widget;
    widget.resize(10, 10);
    EXPECT_EQ(widget.devicePixelRatio(), kScale);
}

TEST(ScaleTest, APictureOfEveryKindIsDrawnInBlocksOfItsExactColours) {
    CurrentDirectory directory;
    const engine::Bitmap bitmap = distinctBitmap(37, 23);

    PictureControl control;
    control.setAutoSize(true);
    control.setPicture(platform::Picture::fromBitmap(bitmap));
    ASSERT_EQ(control.size(), QSize(37, 23));
    expectBlocksOfBitmap(control, bitmap);

    // A picture that is not a bitmap is drawn from its decoded pixels, just as crisply.
    const std::string jpeg = directory.file("noise.jpg");
    ASSERT_TRUE(platform::imageView(bitmap).save(QString::fromStdString(jpeg), "JPEG", 90));
    control.setPicture(platform::Picture::load(jpeg));
    ASSERT_EQ(control.picture().kind(), platform::PictureKind::Jpeg);
    const QImage decoded = control.picture().toImage();
    expectBlocks(screenPixels(control), 0, 0, 37, 23, 0, 0, [&](int x, int y) { return decoded.pixel(x, y); });
}

class ScaledWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        h.start();
        platform::Picture::fromBitmap(picture).save(h.directory.file("noise.bmp"));
        h.open(h.directory.file("noise.bmp"));
        h.main().resize(640, 480);
        Harness::pump();
    }
    Harness h;
    const engine::Bitmap picture = distinctBitmap(700, 520);
};

TEST_F(ScaledWindow, TheMainPictureIsDrawnInBlocksAndScrollsByPicturePixels) {
    expectBlocksOfBitmap(h.main().image1(), picture);

    QScrollArea& scrollBox = h.main().scrollBox1();
    QWidget& viewport = *scrollBox.viewport();
    const int border = BevelPanel::kBorder;
    // The scroll range is the picture's size in picture pixels, with the panel's border.
    EXPECT_EQ(scrollBox.horizontalScrollBar()->maximum(), picture.width() + 2 * border - viewport.width());
    EXPECT_EQ(scrollBox.verticalScrollBar()->maximum(), picture.height() + 2 * border - viewport.height());

    scrollBox.horizontalScrollBar()->setValue(37);
    scrollBox.verticalScrollBar()->setValue(11);
    Harness::pump();
    // The viewport's first column and row show picture pixel (37 - 2, 11 - 2), still whole blocks.
    const int width = std::min(viewport.width(), 200);
    const int height = std::min(viewport.height(), 150);
    expectBlocks(screenPixels(viewport), 0, 0, width, height, 37 - border, 11 - border, [&](int x, int y) {
        return rgbOf(picture.pixel(x, y));
    });
}

TEST_F(ScaledWindow, TheMousePositionNamesThePicturePixelUnderIt) {
    struct Case {
        QPointF position;
        const char* text;
    };
    // Half a picture pixel is one screen pixel: it still belongs to the pixel it lies in.
    const Case cases[] = {
        {{0.0, 0.0}, "X: 0, Y: 0"},
        {{0.5, 0.5}, "X: 0, Y: 0"},
        {{75.5, 10.5}, "X: 75, Y: 10"},
        {{76.0, 10.0}, "X: 76, Y: 10"},
        {{699.5, 519.5}, "X: 699, Y: 519"},
    };
    for (const Case& c : cases) {
        moveMouse(h.main().image1(), c.position);
        EXPECT_EQ(h.panel(3), c.text) << c.position.x() << ", " << c.position.y();
    }
    h.click("Go2");
    PictureControl& pattern = h.pattern().patternImage();
    for (const Case& c : {Case{{12.5, 99.5}, "X: 12, Y: 99"}, Case{{3.0, 0.5}, "X: 3, Y: 0"}}) {
        moveMouse(pattern, c.position);
        EXPECT_EQ(h.panel(3), c.text) << c.position.x() << ", " << c.position.y();
    }
}

TEST_F(ScaledWindow, TheStereogramAndItsPatternAreDrawnInBlocksAfterARun) {
    h.click("Go2");
    ASSERT_EQ(h.panel(0), "100% Complete");
    const engine::Bitmap& stereogram = *h.main().image1().picture().bitmapIfAny();
    ASSERT_NE(stereogram, picture);
    expectBlocksOfBitmap(h.main().image1(), stereogram);
    PictureControl& pattern = h.pattern().patternImage();
    expectBlocksOfBitmap(pattern, *pattern.picture().bitmapIfAny());
}

} // namespace
} // namespace tessellon::forms::testing

#include "engine/Error.h"
#include "platform/desktop/QtPrinter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

namespace tessellon::platform {
namespace {

using namespace engine;

TEST(PrintPageRect, ScalesBySizeTimesRatioAndCutsTowardZero) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t ws, hs;
        const char *x, *y, *wr, *hr;
        PageRect expected;
    } cases[] = {
        {400, 300, "5", "5", "7.5", "7.5", {5, 5, 3000, 2250}},  // the defaults
        {101, 101, "5", "5", "7.5", "7.5", {5, 5, 757, 757}},    // 757.5 cut, not rounded
        {400, 300, "12.9", "0", "10", "5", {12, 0, 4000, 1500}}, // each axis by its own ratio
        {10, 10, "-3.7", "-0.5", "0.01", "0.29", {-3, 0, 0, 2}}, // toward zero, also below it
        {3, 7, "5", "5", "0.334", "-2", {5, 5, 1, -14}},         // the ratio is not cut first
        {1, 1, "1e12", "5", "1e10", "-1e10", {kMax, 5, kMax, std::numeric_limits<std::int32_t>::min()}},
        {0, 0, "0", "0", "1e999", "1e999", {0, 0, 0, 0}}, // infinity times nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printPageRect(c.ws, c.hs, c.x, c.y, c.wr, c.hr), c.expected)
            << c.ws << "x" << c.hs << " " << c.x << " " << c.y << " " << c.wr << " " << c.hr;
    }
}

TEST(PrintPageRect, ReportsTheFirstTextThatIsNoNumberInReadingOrder) {
    const struct {
        const char *x, *y, *wr, *hr;
        const char* message;
    } cases[] = {
        {"x", "y", "w", "h", "'h' is not a valid floating point value"},
        {"x", "y", "w", "1", "'w' is not a valid floating point value"},
        {"x", "y", "1", "1", "'y' is not a valid floating point value"},
        {"5,5", "1", "1", "1", "'5,5' is not a valid floating point value"},
        {"", "1", "1", "1", "'' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        try {
            printPageRect(10, 10, c.x, c.y, c.wr, c.hr);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Twelve picture pixels, no two alike and none white like the paper.
constexpr TColor kColors[3][4] = {
    {clRed, clLime, clBlue, clBlack},
    {clYellow, clFuchsia, clAqua, clMaroon},
    {clNavy, clOlive, clTeal, clPurple},
};

Picture colorGrid() {
    engine::Bitmap bitmap(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            bitmap.setPixel(x, y, kColors[y][x]);
        }
    }
    return Picture::fromBitmap(std::move(bitmap));
}

TColor colorAt(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return static_cast<TColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

class PdfPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_pdf = m_dir.filePath(QStringLiteral("page.pdf"));
        m_printer.qprinter().setOutputFormat(QPrinter::PdfFormat);
        m_printer.qprinter().setOutputFileName(m_pdf);
    }

    // The printed page as pixels at the given resolution.
    QImage render(int dpi) {
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"),
                        QString::number(dpi),
                        QStringLiteral("-png"),
                        QStringLiteral("-singlefile"),
                        m_pdf,
                        prefix});
        EXPECT_TRUE(pdftoppm.waitForFinished(60000)) << "pdftoppm (poppler-utils) did not run";
        EXPECT_EQ(pdftoppm.exitCode(), 0) << pdftoppm.readAllStandardError().toStdString();
        return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_dir;
    QString m_pdf;
    QtPrinter m_printer;
};

TEST_F(PdfPrint, PictureLandsAtItsPlaceWithCrispUnsmoothedPixels) {
    const QPrinter& printer = m_printer.qprinter();
    ASSERT_EQ(printer.resolution(), 1200);
    // Positions count from the printable area, inside the paper's margins.
    const QPointF margin =
        printer.pageRect(QPrinter::DevicePixel).topLeft() - printer.paperRect(QPrinter::DevicePixel).topLeft();

    const PageRect rect = printPageRect(4, 3, "240", "120.7", "48", "32");
    ASSERT_EQ(rect, (PageRect{240, 120, 192, 96}));
    auto job = m_printer.begin();
    job->draw(colorGrid(), rect);
    job->finish();

    // At 150 dpi a device pixel is 1/8 of a rendered one: picture pixels become 6 x 4 blocks.
    constexpr int kDpi = 150;
    const double scale = kDpi / 1200.0;
    const QImage page = render(kDpi);
    ASSERT_FALSE(page.isNull());
    const double left = (margin.x() + rect.x) * scale;
    const double top = (margin.y() + rect.y) * scale;
    const double cellWidth = 48 * scale;
    const double cellHeight = 32 * scale;

    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int px = static_cast<int>(left + (x + 0.5) * cellWidth);
            const int py = static_cast<int>(top + (y + 0.5) * cellHeight);
            EXPECT_EQ(colorAt(page, px, py), kColors[y][x]) << "picture pixel " << x << "," << y;
        }
    }
    // Smoothing or lossy compression would leave blends between neighbouring blocks.
    const std::set<TColor> palette(&kColors[0][0], &kColors[0][0] + 12);
    int foreign = 0;
    for (int py = static_cast<int>(std::ceil(top)) + 1; py < static_cast<int>(top + 3 * cellHeight) - 1; ++py) {
        for (int px = static_cast<int>(std::ceil(left)) + 1; px < static_cast<int>(left + 4 * cellWidth) - 1; ++px) {
            foreign += palette.count(colorAt(page, px, py)) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(foreign, 0) << "rendered pixels that are no colour of the picture";
    // Nothing outside the rectangle.
    EXPECT_EQ(colorAt(page, static_cast<int>(left) - 2, static_cast<int>(top) + 3), clWhite);
    EXPECT_EQ(colorAt(page, static_cast<int>(left + 4 * cellWidth) + 2, static_cast<int>(top) + 3), clWhite);
    EXPECT_EQ(colorAt(page, static_cast<int>(left) + 3, static_cast<int>(top + 3 * cellHeight) + 2), clWhite);
}

TEST_F(PdfPrint, JobThatFailsAfterItBeganIsAbortedAndTheNextOneWorks) {
    try {
        auto job = m_printer.begin();
        job->draw(colorGrid(), printPageRect(4, 3, "5", "5", "not a ratio", "7.5"));
        job->finish();
        ADD_FAILURE() << "the bad ratio was accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'not a ratio' is not a valid floating point value");
    }
    EXPECT_FALSE(QFile::exists(m_pdf)) << "an aborted job left its page behind";

    auto job = m_printer.begin();
    job->draw(colorGrid(), printPageRect(4, 3, "5", "5", "7.5", "7.5"));
    job->finish();
    EXPECT_TRUE(QFile::exists(m_pdf));
}

TEST_F(PdfPrint, UnwritableOutputRefusesToBeginAJob) {
    const QString unwritable = m_dir.filePath(QStringLiteral("missing-folder/page.pdf"));
    m_printer.qprinter().setOutputFileName(unwritable);
    try {
        m_printer.begin();
        ADD_FAILURE() << "a job began on an unwritable file";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Cannot create file " + unwritable.toStdString());
    }
}

} // namespace
} // namespace tessellon::platform

#include "engine/Error.h"
#include "platform/desktop/QtPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <limits>
#include <set>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(TrueSizePageRect, MakesEachPixelItsSizeAtThePlannedResolution) {
    const struct {
        std::int32_t ws, hs;
        double printer, picture;
        PageRect expected;
    } cases[] = {
        {375, 200, 1200, 300, {5, 5, 1500, 800}}, // four device pixels a picture pixel
        {101, 50, 600, 96, {5, 5, 631, 313}},     // 631.25 and 312.5 rounded
        {120, 120, 300, 300, {5, 5, 120, 120}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trueSizePageRect(c.ws, c.hs, "5", "5", c.printer, c.picture), c.expected)
            << c.ws << " at " << c.picture;
    }
    EXPECT_THROW(trueSizePageRect(10, 10, "x", "5", 600, 300), Error);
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

// The first page of a PDF file as pixels at the given resolution, through pdftoppm (poppler-utils),
// written beside `prefix`.
QImage renderPdf(const QString& pdf, const QString& prefix, int dpi) {
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"),
                    QString::number(dpi),
                    QStringLiteral("-png"),
                    QStringLiteral("-singlefile"),
                    pdf,
                    prefix});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000)) << "pdftoppm (poppler-utils) did not run";
    EXPECT_EQ(pdftoppm.exitCode(), 0) << pdftoppm.readAllStandardError().toStdString();
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The colour grid printed on a rendered page with its top left corner at `left`, `top` and each
// picture pixel `cellWidth` x `cellHeight` rendered pixels large: every block in its colour, no
// blend between blocks, white paper around.
void expectPrintedGrid(const QImage& page, double left, double top, double cellWidth, double cellHeight) {
    ASSERT_FALSE(page.isNull());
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

class PdfPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_pdf = m_dir.filePath(QStringLiteral("page.pdf"));
        m_printer.qprinter().setOutputFormat(QPrinter::PdfFormat);
        m_printer.qprinter().setOutputFileName(m_pdf);
    }

    // The printed page as pixels at the given resolution.
    QImage render(int dpi) { return renderPdf(m_pdf, m_dir.filePath(QStringLiteral("page")), dpi); }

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
    const double left = (margin.x() + rect.x) * scale;
    const double top = (margin.y() + rect.y) * scale;
    const double cellWidth = 48 * scale;
    const double cellHeight = 32 * scale;

    expectPrintedGrid(page, left, top, cellWidth, cellHeight);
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

// --- printing through a real CUPS queue ---
//
// The test starts a CUPS scheduler of its own in a temporary folder, with one queue on the cups-pdf
// backend, so the job goes through the real spooler, filters and backend and nothing of the
// machine's own printing setup is touched. The printing half runs in a child process of this
// binary, whose CUPS library is pointed at that scheduler from the start.

constexpr const char* kCupsQueue = "TessellonPDF";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// What keeps a private scheduler with a PDF queue from running here, or "" when nothing does.
std::string cupsMissing() {
    if (geteuid() != 0) {
        return "needs root: the cups-pdf backend runs only under a scheduler started as root";
    }
    for (const char* file : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf", kCupsPdfPpd}) {
        if (!QFile::exists(file)) {
            return std::string("needs ") + file + " (cups, printer-driver-cups-pdf)";
        }
    }
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        return "needs pdftoppm (poppler-utils)";
    }
    return {};
}

// Where cups-pdf writes the jobs of the user running this test: its "Out" setting, "${HOME}/PDF"
// unless the machine says otherwise, with the user's home folder for ${HOME}.
QString cupsPdfFolder() {
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : conf.readAll().split('\n')) {
            const QByteArray setting = line.trimmed();
            if (setting.startsWith("Out ") || setting.startsWith("Out\t")) {
                out = QString::fromLocal8Bit(setting.mid(4).trimmed());
            }
        }
    }
    const passwd* user = getpwuid(geteuid());
    return out.replace(QStringLiteral("${HOME}"),
                       user != nullptr ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath());
}

class PrivateCups {
  public:
    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups() {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            m_cupsd.waitForFinished(10000);
        }
    }

    QString socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }

    // Starts the scheduler and adds the PDF queue; fails the calling test when either fails.
    void start() {
        ASSERT_TRUE(m_dir.isValid());
        const QString root = m_dir.path();
        // The filters run as an unprivileged user: the folders must be open to it, the temporary
        // one writable.
        ASSERT_EQ(chmod(QFile::encodeName(root).constData(), 0755), 0);
        for (const char* folder : {"conf", "spool", "cache", "state", "log", "tmp"}) {
            ASSERT_TRUE(QDir(root).mkdir(folder));
            ASSERT_EQ(chmod(QFile::encodeName(root + "/" + folder).constData(), 0755), 0);
        }
        ASSERT_EQ(chmod(QFile::encodeName(root + "/tmp").constData(), 01777), 0);
        writeFile(root + "/conf/cupsd.conf",
                  "Listen " + socket() +
                      "\n"
                      "WebInterface No\nBrowsing No\nLogLevel info\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        writeFile(root + "/conf/cups-files.conf",
                  "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nCacheDir " + root +
                      "/cache\nStateDir " + root + "/state\nTempDir " + root + "/tmp\nErrorLog " + root +
                      "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                      "/log/page_log\nPrintcap " + root + "/printcap\n");
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                      {"-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"});
        ASSERT_TRUE(m_cupsd.waitForStarted(10000));
        for (int i = 0; i < 100 && !QFile::exists(socket()); ++i) {
            QThread::msleep(100);
        }
        ASSERT_TRUE(QFile::exists(socket()))
            << "cupsd did not start: " << m_cupsd.readAll().toStdString() << errorLog().toStdString();
        // lpadmin warns that printer drivers are deprecated; cups-pdf comes with no other form.
        run(QStringLiteral("/usr/sbin/lpadmin"), {"-p", kCupsQueue, "-E", "-v", "cups-pdf:/", "-P", kCupsPdfPpd});
    }

    // A CUPS command on this scheduler, expected to succeed; its output.
    QByteArray run(const QString& program, const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(environment());
        command.setProcessChannelMode(QProcess::MergedChannels);
        command.start(program, arguments);
        EXPECT_TRUE(command.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(command.exitCode(), 0) << program.toStdString() << ": " << command.readAll().toStdString();
        return command.readAll();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), socket());
        return environment;
    }

    QByteArray errorLog() const {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

  private:
    static void writeFile(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

// The printing half: the colour grid one inch from the left and half an inch from the top of the
// printable area, each picture pixel a quarter inch square, on the queue, then the PDF checked.
TEST(CupsPrintChild, PrintsTheGridThroughTheQueue) {
    if (qEnvironmentVariable("TESSELLON_CUPS_CHILD") != "1") {
        GTEST_SKIP() << "runs only inside CupsPrint.PictureLandsAtItsPlaceInThePdfOfARealQueue";
    }
    QtPrinter printer;
    QPrinter& qprinter = printer.qprinter();
    qprinter.setPrinterName(kCupsQueue);
    ASSERT_EQ(qprinter.printerName(), kCupsQueue);
    ASSERT_EQ(qprinter.outputFormat(), QPrinter::NativeFormat);
    const QString title = qEnvironmentVariable("TESSELLON_CUPS_TITLE");
    qprinter.setDocName(title);

    const int dpi = qprinter.resolution();
    const QPointF margin =
        qprinter.pageRect(QPrinter::DevicePixel).topLeft() - qprinter.paperRect(QPrinter::DevicePixel).topLeft();
    const QString quarter = QString::number(dpi / 4.0);
    const PageRect rect = printPageRect(4,
                                        3,
                                        QString::number(dpi).toStdString(),
                                        QString::number(dpi / 2).toStdString(),
                                        quarter.toStdString(),
                                        quarter.toStdString());
    auto job = printer.begin();
    job->draw(colorGrid(), rect);
    job->finish();

    // cups-pdf names the file after the job's title.
    const QDir folder(cupsPdfFolder());
    QStringList found;
    for (int i = 0; i < 600 && found.isEmpty(); ++i) {
        QThread::msleep(100);
        found = folder.entryList({title + "*.pdf"}, QDir::Files);
    }
    ASSERT_EQ(found.size(), 1) << "no PDF from the queue in " << folder.path().toStdString();
    QThread::msleep(500); // the backend may still be closing it
    const QString pdf = folder.filePath(found.front());

    constexpr int kDpi = 96;
    const double scale = kDpi / static_cast<double>(dpi);
    QTemporaryDir dir;
    const QImage page = renderPdf(pdf, dir.filePath(QStringLiteral("page")), kDpi);
    QFile::remove(pdf);
    expectPrintedGrid(
        page, (margin.x() + rect.x) * scale, (margin.y() + rect.y) * scale, dpi / 4.0 * scale, dpi / 4.0 * scale);
}

TEST(CupsPrint, PictureLandsAtItsPlaceInThePdfOfARealQueue) {
    const std::string missing = cupsMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    PrivateCups cups;
    ASSERT_NO_FATAL_FAILURE(cups.start());

    QProcessEnvironment environment = cups.environment();
    environment.insert(QStringLiteral("TESSELLON_CUPS_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TESSELLON_CUPS_TITLE"),
                       QStringLiteral("tessellon-print-test-%1").arg(QCoreApplication::applicationPid()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CupsPrintChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << cups.errorLog().toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace tessellon::platform

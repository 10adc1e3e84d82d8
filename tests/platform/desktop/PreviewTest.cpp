#include "WhenModalShown.h"
#include "platform/desktop/QtDialogs.h"
#include "platform/desktop/QtPrinter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessellon::platform {
namespace {

using testing::whenModalShown;

// Processes events until `done` holds or a generous time has passed; returns whether it holds.
bool eventually(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

bool showsPicture(const QLabel* label) {
    return !label->pixmap().isNull();
}

TEST(FileDialogPreview, ShowsTheSelectedPictureAndNeverWaitsForAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("picture.bmp"));
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    // A FIFO without a writer: reading it would wait forever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A tiny file claiming a picture of gigabytes.
    const QString huge = dir.filePath(QStringLiteral("huge.bmp"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TESSELLON_TEST_DATA "/damaged/bmp_rle8_23170x23170_only_end_of_bitmap.bmp"), huge));

    QtPrinter printer;
    QtDialogs dialogs(printer);
    FileDialog dialog;
    dialog.name = "OpenDialog1";
    dialog.kind = FileDialogKind::Open;
    dialog.filter = "Bitmaps (*.bmp)|*.bmp";
    dialog.preview = true;
    dialog.fileName = QFile::encodeName(pipe).toStdString();

    whenModalShown<QFileDialog>([&](QFileDialog* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("Preview"));
        ASSERT_NE(label, nullptr);
        // As a click on a file in the list does.
        auto choose = [box](const QString& path) { emit box->currentChanged(path); };
        for (const QString& path : {pipe, huge}) {
            choose(path);
            QCoreApplication::processEvents();
            EXPECT_FALSE(showsPicture(label)) << path.toStdString();
        }
        choose(picture);
        EXPECT_TRUE(eventually([&] { return showsPicture(label); }));
        EXPECT_LE(label->pixmap().width(), 196);
        EXPECT_EQ(label->pixmap().toImage().pixel(10, 10), qRgb(255, 0, 0));
        // Another selection clears the preview at once.
        choose(huge);
        EXPECT_FALSE(showsPicture(label));
        QMetaObject::invokeMethod(box, "reject");
    });
    EXPECT_FALSE(dialogs.execute(dialog));
}

} // namespace
} // namespace tessellon::platform

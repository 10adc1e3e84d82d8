#include "platform/desktop/QtDialogs.h"

#include "platform/desktop/QtPrinter.h"
#include "platform/io/Picture.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tessellon::platform {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// File names travel between Qt and the rest of the program in the file system's own encoding.
QString decodePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

constexpr int kPreviewSize = 200;

// Makes the previews of a file dialog on a thread of its own, so that selecting a file never
// makes the dialog wait for it: the latest selection is the only one worth finishing, and a
// preview that arrives after another file was selected is dropped. Each preview is a bounded
// piece of work (Picture::preview), so closing the dialog waits at most for one of them.
class PreviewLoader : public QObject {
  public:
    explicit PreviewLoader(QLabel* label) : QObject(label), m_label(label), m_worker([this] { serve(); }) {}
    ~PreviewLoader() override {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Shows nothing until the preview of `path` is ready; an empty path shows nothing at all.
    void select(const QString& path) {
        m_label->clear();
        {
            const std::lock_guard lock(m_mutex);
            m_path = path;
            ++m_wanted;
        }
        m_wake.notify_all();
    }

  private:
    void serve() {
        std::unique_lock lock(m_mutex);
        for (std::uint64_t done = 0;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_wanted != done; });
            if (m_stopping) {
                return;
            }
            done = m_wanted;
            const QString path = m_path;
            lock.unlock();
            QImage image;
            if (!path.isEmpty()) {
                image = Picture::preview(encodePath(path), kPreviewSize - 4);
            }
            // Delivered on the dialog's thread, and dropped with this object if the dialog is gone.
            QMetaObject::invokeMethod(
                this,
                [this, image, done] {
                    if (done == currentRequest() && !image.isNull()) {
                        m_label->setPixmap(QPixmap::fromImage(image));
                    }
                },
                Qt::QueuedConnection);
            lock.lock();
        }
    }

    std::uint64_t currentRequest() {
        const std::lock_guard lock(m_mutex);
        return m_wanted;
    }

    QLabel* m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_path;
    std::uint64_t m_wanted = 0;
    bool m_stopping = false;
    std::thread m_worker; // last: it starts when everything it uses exists
};

// A picture preview beside the file list of a (non-native) QFileDialog, for every kind the
// program opens but metafiles (see Picture::preview). Nothing may escape from here into Qt's
// signal delivery. Returns the preview's loader (nullptr when the dialog has no room for it).
PreviewLoader* addPreview(QFileDialog& dialog) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) {
        return nullptr;
    }
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(kPreviewSize, kPreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(preview, 1, grid->columnCount(), 3, 1);
    auto* loader = new PreviewLoader(preview);
    QObject::connect(&dialog, &QFileDialog::currentChanged, loader, [loader](const QString& path) {
        loader->select(path.isEmpty() || !QFileInfo(path).isFile() ? QString() : path);
    });
    return loader;
}

// A save dialog whose entries name one file type each ("PNG pictures (*.png)") gives a typed name
// without extension the extension of the entry selected, so the file is what the entry promised;
// an entry of several patterns or of every file ("*.*") gives the dialog's default extension.
void followFilterWithSuffix(QFileDialog& box, const FileDialog& dialog) {
    const std::vector<FileFilter> entries = parseFileFilter(dialog.filter);
    const QStringList filters = qtNameFilters(dialog.filter);
    const QString fallback = QString::fromStdString(dialog.defaultExtension);
    auto follow = [&box, entries, filters, fallback](const QString& selected) {
        for (qsizetype i = 0; i < filters.size(); ++i) {
            const FileFilter& entry = entries[static_cast<std::size_t>(i)];
            if (filters[i] != selected && QString::fromStdString(entry.description).trimmed() != selected) {
                continue;
            }
            const bool single = entry.patterns.size() == 1 && entry.patterns[0].starts_with("*.") &&
                                entry.patterns[0].find_first_of("*?", 2) == std::string::npos;
            box.setDefaultSuffix(single ? QString::fromStdString(entry.patterns[0].substr(2)) : fallback);
            return;
        }
    };
    QObject::connect(&box, &QFileDialog::filterSelected, &box, follow);
    follow(box.selectedNameFilter());
}

} // namespace

QStringList qtNameFilters(std::string_view filter) {
    QStringList result;
    for (const FileFilter& entry : parseFileFilter(filter)) {
        QStringList patterns;
        for (const std::string& pattern : entry.patterns) {
            // "*.*" means every file, with or without an extension; Qt's "*" does.
            patterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
        }
        result << QString::fromStdString(entry.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

QtDialogs::QtDialogs(QtPrinter& printer, QWidget* parent) : m_printer(printer), m_parent(parent) {}

bool QtDialogs::execute(FileDialog& dialog, QWidget* owner) {
    QFileDialog box(parentFor(owner));
    box.setObjectName(QString::fromStdString(dialog.name));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!dialog.title.empty()) {
        box.setWindowTitle(fromUtf8(dialog.title));
    }
    switch (dialog.kind) {
    case FileDialogKind::Open:
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Save:
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.overwritePrompt);
        break;
    case FileDialogKind::OpenMultiple:
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFiles);
        break;
    }
    const QStringList filters = qtNameFilters(dialog.filter);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size()) {
            box.selectNameFilter(filters[dialog.filterIndex - 1]);
        }
    }
    if (!dialog.defaultExtension.empty()) {
        box.setDefaultSuffix(QString::fromStdString(dialog.defaultExtension));
    }
    // A save dialog without a default extension takes the name exactly as typed (the batch's
    // file prefix, to which the counter and ".bmp" are added later).
    if (dialog.kind == FileDialogKind::Save && !dialog.defaultExtension.empty()) {
        followFilterWithSuffix(box, dialog);
    }
    PreviewLoader* preview = nullptr;
    if (dialog.preview && dialog.kind != FileDialogKind::Save) {
        preview = addPreview(box);
    }
    // The starting name must be in place before exec(): selecting it later is lost. Selecting it
    // does not count as a change of the current file, so its preview is asked for here.
    if (!dialog.fileName.empty()) {
        const QString start = decodePath(dialog.fileName);
        box.selectFile(start);
        const QString path = QFileInfo(start).isAbsolute() ? start : box.directory().absoluteFilePath(start);
        if (preview != nullptr && QFileInfo(path).isFile()) {
            preview->select(path);
        }
    }

    if (box.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = box.selectedFiles();
    if (chosen.isEmpty()) {
        return false;
    }
    dialog.fileName = encodePath(chosen.first());
    dialog.fileNames.clear();
    if (dialog.kind == FileDialogKind::OpenMultiple) {
        for (const QString& name : chosen) {
            dialog.fileNames.push_back(encodePath(name));
        }
    }
    // With the details hidden, the dialog reports the entry as it shows it: the description.
    const QString selected = box.selectedNameFilter();
    const std::vector<FileFilter> entries = parseFileFilter(dialog.filter);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (QString::fromStdString(entries[i].description).trimmed() == selected || filters[i] == selected) {
            dialog.filterIndex = static_cast<int>(i) + 1;
            break;
        }
    }
    return true;
}

bool QtDialogs::print() {
    QPrintDialog box(&m_printer.qprinter(), m_parent);
    box.setObjectName(QStringLiteral("PrintDialog1"));
    // One page holding one picture: there is no range to choose.
    box.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return box.exec() == QDialog::Accepted;
}

bool QtDialogs::printerSetup() {
    // Qt's page setup dialog chooses no printer (and refuses PDF printers outright); the print
    // dialog does, with its properties for paper and orientation. Shown as a setup box.
    QPrintDialog box(&m_printer.qprinter(), m_parent);
    box.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    box.setWindowTitle(QStringLiteral("Printer Setup"));
    box.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setText(QStringLiteral("OK"));
        }
    }
    return box.exec() == QDialog::Accepted;
}

void QtDialogs::showError(std::string_view message, QWidget* owner) {
    QMessageBox box(QMessageBox::Critical,
                    fromUtf8(kProgramTitle),
                    fromUtf8(errorBoxText(message)),
                    QMessageBox::Ok,
                    parentFor(owner));
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void QtDialogs::showErrorWithNo(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Critical, fromUtf8(title), fromUtf8(text), QMessageBox::No, m_parent);
    box.setObjectName(QStringLiteral("ErrorNoBox"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box.setEscapeButton(QMessageBox::No);
    box.exec();
}

void QtDialogs::showMessage(std::string_view text, QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(kProgramTitle), fromUtf8(text), QMessageBox::Ok, parentFor(owner));
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace tessellon::platform

/*
 * Exercises the dialog layer at three levels: the text and filter helpers alone, scripted dialogs
 * that answer from a queue, and real Qt boxes. The Qt tests share a fixture with a temporary
 * folder, a printer and the dialogs built on it. Opening a box blocks until it closes, so a test
 * first registers its action with whenModalShown and then makes the call that opens the box; the
 * action inspects and closes it, and the test goes on with the result. A FileDialog value carries
 * state both ways: the starting name and filter go in, and the chosen ones come back when the box
 * is accepted.
 */
#include "WhenModalShown.h"
#include "platform/desktop/QtDialogs.h"
#include "platform/desktop/QtPrinter.h"
#include "platform/desktop/testing/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

// Readable failure messages for Qt strings.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tessellon::platform {
namespace {

using testing::ScriptedDialogs;
using testing::whenModalShown;

// The picture open dialogs' filter as the main window gives it (forms/Main.cpp): eight entries.
constexpr const char* kPictureFilter =
    "Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
    "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|PNG pictures (*.png)|*.png";

// Types a name into the dialog's name box, as the user does. (QFileDialog::selectFile leaves the
// box alone once it has the focus, which a shown dialog's box gets when its window is activated:
// a test that selected would depend on how soon the platform activates the window.)
void typeFileName(QFileDialog* box, const QString& name) {
    // The object name belongs to the file dialog that Qt draws itself; a native system dialog
    // would have no such child, and the check below would fail.
    auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// Fills in what these tests need in common; the other fields keep their defaults until a test sets
// them.
FileDialog fileDialog(const char* name, FileDialogKind kind, const char* filter) {
    FileDialog dialog;
    dialog.name = name;
    dialog.kind = kind;
    dialog.filter = filter;
    return dialog;
}

// A stop is added only where the text does not already end in one, so the third row comes back
// unchanged, while an empty message still becomes a lone ".".
TEST(ErrorBoxText, EndsTheMessageWithExactlyOneFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Cannot open file /tmp/a.bmp", "Cannot open file /tmp/a.bmp."},
        {"'abc' is not a valid floating point value", "'abc' is not a valid floating point value."},
        {"Unable to save settings to file.", "Unable to save settings to file."},
        {"", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message;
    }
}

// The filter is one string of description and pattern fields in turn, separated by bars: sixteen
// fields make eight entries. Patterns within a field are split at semicolons, as entry 3 shows
// with its six.
TEST(FileFilters, PictureFilterHasEightEntriesInQtFormShowingTheOriginalDescriptions) {
    const std::vector<FileFilter> entries = parseFileFilter(kPictureFilter);
    // Fatal on purpose: the lines below index up to entry 7, which would read past the end of a
    // shorter list.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[3].description, "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)");
    EXPECT_EQ(entries[3].patterns, (std::vector<std::string>{"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf"}));

    EXPECT_EQ(entries[7].description, "PNG pictures (*.png)");
    EXPECT_EQ(entries[7].patterns, (std::vector<std::string>{"*.png"}));

    // In Qt's form the last parenthesised group holds the patterns, separated by spaces. The
    // description keeps its own group, so "Bitmaps (*.bmp)" is followed by a second "(*.bmp)".
    const QStringList qt = qtNameFilters(kPictureFilter);
    ASSERT_EQ(qt.size(), 8);
    EXPECT_EQ(qt[0], "Bitmaps (*.bmp) (*.bmp)");
    EXPECT_EQ(qt[7], "PNG pictures (*.png) (*.png)");
    EXPECT_EQ(qt[3], "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf) (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)");
    // "*.*" has to become "*": as a plain wildcard it would demand a dot and hide names such as
    // "README".
    EXPECT_EQ(qtNameFilters("OXL Settings (*.oxl)|*.oxl|All Files (*.*)|*.*")[1], "All Files (*.*) (*)");
    EXPECT_TRUE(qtNameFilters("").isEmpty());
}

// Four answers are queued for five dialogs. Each call takes the oldest one left, so the order of
// the calls below must match the order of queueing, and the last call finds the queue empty.
TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryDialogAndMessage) {
    ScriptedDialogs dialogs;
    dialogs.acceptFile("/p/depth.jpg", 2);
    dialogs.cancel();
    dialogs.accept();
    dialogs.acceptFiles({"/p/a.bmp", "/p/b.bmp"});

    FileDialog open = fileDialog("OpenDialog1", FileDialogKind::Open, kPictureFilter);
    open.fileName = "/p/old.bmp";
    EXPECT_TRUE(dialogs.execute(open));
    EXPECT_EQ(open.fileName, "/p/depth.jpg");
    EXPECT_EQ(open.filterIndex, 2);

    EXPECT_FALSE(dialogs.execute(open)); // cancelled: the state stays
    EXPECT_EQ(open.fileName, "/p/depth.jpg");
    EXPECT_EQ(open.filterIndex, 2);

    EXPECT_TRUE(dialogs.print());

    FileDialog many = fileDialog("OpenPictureDialog1", FileDialogKind::OpenMultiple, "Bitmaps (*.bmp)|*.bmp");
    EXPECT_TRUE(dialogs.execute(many));
    EXPECT_EQ(many.fileNames, (std::vector<std::string>{"/p/a.bmp", "/p/b.bmp"}));

    EXPECT_FALSE(dialogs.printerSetup()); // nothing queued: cancelled and counted
    EXPECT_EQ(dialogs.unanswered(), 1);
    EXPECT_EQ(dialogs.pendingAnswers(), 0u);

    // All five calls are recorded, the cancelled and the unanswered one included: indexes 0 and 1
    // are the two runs of `open`, 2 is print, 3 is `many` and 4 is the printer setup.
    const auto& shown = dialogs.dialogsShown();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].name, "OpenDialog1");
    // The record holds the state from before the answer was applied: "/p/old.bmp" here, although
    // open.fileName has long been "/p/depth.jpg".
    EXPECT_EQ(shown[0].startFileName, "/p/old.bmp");
    EXPECT_EQ(shown[1].startFileName, "/p/depth.jpg");
    EXPECT_EQ(shown[1].startFilterIndex, 2);
    EXPECT_FALSE(shown[1].accepted);
    EXPECT_EQ(shown[2].name, "PrintDialog1");
    EXPECT_EQ(shown[4].name, "PrinterSetupDialog1");

    // The scripted dialogs shape the text as the real boxes do: showError adds the missing full
    // stop, and the title is the program's name unless the call gives one.
    dialogs.showError("Stream read error");
    dialogs.showErrorWithNo("Error", "Unable to save settings to file.");
    dialogs.showMessage("Cannot create /x");
    using Kind = ScriptedDialogs::MessageKind;
    const auto& messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(messages[0].title, "Tessellon");
    EXPECT_EQ(messages[0].text, "Stream read error.");
    EXPECT_EQ(messages[1].kind, Kind::ErrorWithNo);
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_EQ(messages[1].text, "Unable to save settings to file.");
    EXPECT_EQ(messages[2].kind, Kind::Message);
    EXPECT_EQ(messages[2].title, "Tessellon");
    // Only messages of kind Error are listed here; the one from showErrorWithNo is found through
    // messages() alone.
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"Stream read error."});
}

// Acts on the next modal widget of type W as soon as it is shown (the caller then runs the code
// that opens it, which blocks in exec() until act closes it).
class QtDialogsTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only builds the name; a test that needs the file to exist writes it itself.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    std::string stdPath(const char* name) const { return path(name).toStdString(); }

    QTemporaryDir m_dir;
    // Must stay declared before m_dialogs, which is built from it: members are constructed in
    // declaration order and destroyed in reverse.
    QtPrinter m_printer;
    QtDialogs m_dialogs{m_printer};
};

TEST_F(QtDialogsTest, FileDialogStartsWithItsLastNameAndFilterAndReturnsTheChosenOnes) {
    // Both files must really exist as readable pictures, since the dialog selects them in its list
    // and previews the starting one.
    QImage(2, 2, QImage::Format_RGB32).save(path("a.bmp"));
    QImage(2, 2, QImage::Format_RGB32).save(path("b.bmp"));
    FileDialog dialog = fileDialog("OpenDialog1", FileDialogKind::Open, kPictureFilter);
    dialog.defaultExtension = "bmp";
    dialog.preview = true;
    dialog.fileName = stdPath("a.bmp");
    // Counts from 1, so 2 means the second entry, "JPEG Image File (*.jpg)".
    dialog.filterIndex = 2;
    const QStringList filters = qtNameFilters(kPictureFilter);

    whenModalShown<QFileDialog>([&](QFileDialog* box) {
        EXPECT_EQ(box->objectName(), "OpenDialog1");
        EXPECT_EQ(box->selectedFiles(), QStringList{path("a.bmp")});
        EXPECT_EQ(box->selectedNameFilter(), "JPEG Image File (*.jpg)"); // as the list shows it
        EXPECT_NE(box->findChild<QLabel*>(QStringLiteral("Preview")), nullptr);
        // Takes the full Qt form, pattern group included. Position 3 in this list counted from 0
        // is filterIndex 4 after the dialog returns.
        box->selectNameFilter(filters[3]);
        box->selectFile(path("b.bmp")); // an existing file: selected in the list
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(box, "accept");
    });
    ASSERT_TRUE(m_dialogs.execute(dialog));
    EXPECT_EQ(dialog.fileName, stdPath("b.bmp"));
    EXPECT_EQ(dialog.filterIndex, 4);

    // The same FileDialog value is opened again, so what the first run chose is now the starting
    // state.
    whenModalShown<QFileDialog>([&](QFileDialog* box) {
        EXPECT_EQ(box->selectedFiles(), QStringList{path("b.bmp")});
        EXPECT_EQ(box->selectedNameFilter(), "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)");
        // The starting file has its preview without being clicked. (Waiting lets the dialog
        // finish reading the folder, after which it selects the starting file again; nothing is
        // selected after this.)
        const auto* preview = box->findChild<QLabel*>(QStringLiteral("Preview"));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->pixmap().isNull(); }, 10000));
        QMetaObject::invokeMethod(box, "reject");
    });
    // Cancelling returns false and leaves the name and filter as they were.
    EXPECT_FALSE(m_dialogs.execute(dialog));
    EXPECT_EQ(dialog.fileName, stdPath("b.bmp"));
    EXPECT_EQ(dialog.filterIndex, 4);
}

TEST_F(QtDialogsTest, SaveDialogAddsTheDefaultExtensionAndAsksBeforeOverwriting) {
    FileDialog dialog = fileDialog("SaveDialog1", FileDialogKind::Save, "Bitmaps (*.bmp)|*.bmp");
    dialog.defaultExtension = "bmp";
    dialog.overwritePrompt = true;
    dialog.fileName = stdPath("old.bmp");
    whenModalShown<QFileDialog>([&](QFileDialog* box) {
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
        // With this option off, Qt asks the question itself. Only the setting is checked:
        // "stereogram.bmp" does not exist yet, so no question appears in this run.
        EXPECT_FALSE(box->testOption(QFileDialog::DontConfirmOverwrite));
        typeFileName(box, QStringLiteral("stereogram"));
        QMetaObject::invokeMethod(box, "accept");
    });
    ASSERT_TRUE(m_dialogs.execute(dialog));
    EXPECT_EQ(dialog.fileName, stdPath("stereogram.bmp"));
    EXPECT_EQ(dialog.filterIndex, 1);
}

TEST_F(QtDialogsTest, SaveDialogGivesATypedNameTheExtensionOfTheChosenEntry) {
    const char* filter = "Bitmaps (*.bmp)|*.bmp|PNG pictures (*.png)|*.png|All Files (*.*)|*.*";
    FileDialog dialog = fileDialog("SaveDialog1", FileDialogKind::Save, filter);
    dialog.defaultExtension = "bmp";
    struct Case {
        // Both indexes count from 1, like filterIndex, which leaves 0 free to mean that the list
        // is not touched.
        int startIndex;
        int chosenIndex; // 0: the entry it starts with
        const char* typed;
        const char* saved;
    };
    // The chosen entry decides the extension, whether picked now or remembered from the start.
    // "All Files" has none to give, so "anything" falls back to the default "bmp"; a name typed
    // with an extension, "named.jpg", keeps it even under the PNG entry.
    const Case cases[] = {
        {1, 2, "by-choice", "by-choice.png"},
        {2, 0, "remembered", "remembered.png"},
        {2, 1, "back", "back.bmp"},
        {1, 3, "anything", "anything.bmp"},
        {2, 0, "named.jpg", "named.jpg"},
    };
    for (const Case& c : cases) {
        // The value is reused for every row and the previous run wrote its result into it, so both
        // fields are set afresh.
        dialog.filterIndex = c.startIndex;
        dialog.fileName = stdPath("start");
        whenModalShown<QFileDialog>([&](QFileDialog* box) {
            if (c.chosenIndex != 0) {
                // As the user picks it from the list of file types.
                auto* types = box->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                // The combo box counts from 0. Setting the index from code does not send the
                // signals of a user's choice, so the two lines below emit them; without them the
                // dialog would not take the new entry as chosen.
                types->setCurrentIndex(c.chosenIndex - 1);
                emit types->activated(c.chosenIndex - 1);
                emit types->textActivated(types->currentText());
            }
            typeFileName(box, QString::fromLatin1(c.typed));
            QMetaObject::invokeMethod(box, "accept");
        });
        ASSERT_TRUE(m_dialogs.execute(dialog));
        EXPECT_EQ(dialog.fileName, stdPath(c.saved));
    }
}

// The chosen "*.bmp" entry alone adds nothing: an extension is supplied only when defaultExtension
// is set.
TEST_F(QtDialogsTest, SaveDialogWithoutDefaultExtensionKeepsTheNameAsTyped) {
    // The batch's file prefix: the counter and ".bmp" are added to it later.
    FileDialog dialog = fileDialog("SaveDialog1", FileDialogKind::Save, "Bitmaps (*.bmp)|*.bmp");
    dialog.filterIndex = 1;
    dialog.fileName = stdPath("start");
    whenModalShown<QFileDialog>([&](QFileDialog* box) {
        typeFileName(box, QStringLiteral("3DImage"));
        QMetaObject::invokeMethod(box, "accept");
    });
    ASSERT_TRUE(m_dialogs.execute(dialog));
    EXPECT_EQ(dialog.fileName, stdPath("3DImage"));
}

TEST_F(QtDialogsTest, PrintAndPrinterSetupDialogsChooseTheSharedPrinter) {
    whenModalShown<QPrintDialog>([&](QPrintDialog* box) {
        // Compares addresses: the dialog must set up the very printer the fixture owns, as
        // settings made on a copy would not reach it.
        EXPECT_EQ(box->printer(), &m_printer.qprinter());
        QMetaObject::invokeMethod(box, "accept");
    });
    EXPECT_TRUE(m_dialogs.print());

    whenModalShown<QPrintDialog>([&](QPrintDialog* box) {
        EXPECT_EQ(box->printer(), &m_printer.qprinter());
        EXPECT_EQ(box->windowTitle(), "Printer Setup");
        const auto* buttons = box->findChild<QDialogButtonBox*>();
        EXPECT_TRUE(buttons != nullptr && buttons->button(QDialogButtonBox::Ok)->text() == "OK");
        QMetaObject::invokeMethod(box, "reject");
    });
    EXPECT_FALSE(m_dialogs.printerSetup());
}

// Only showError completes the sentence; showMessage passes "Cannot create /out" on without a full
// stop. The ampersand in "&No" marks the keyboard shortcut and is part of the button's text.
TEST_F(QtDialogsTest, MessageBoxesShowTitleIconTextAndOneButton) {
    const struct {
        std::function<void(Dialogs&)> show;
        QString title;
        QMessageBox::Icon icon;
        QString text;
        QString button;
    } cases[] = {
        {[](Dialogs& d) { d.showError("Cannot open file x.bmp"); },
         "Tessellon",
         QMessageBox::Critical,
         "Cannot open file x.bmp.",
         "OK"},
        {[](Dialogs& d) { d.showErrorWithNo("Error", "Unable to save settings to file."); },
         "Error",
         QMessageBox::Critical,
         "Unable to save settings to file.",
         "&No"},
        {[](Dialogs& d) { d.showMessage("Cannot create /out"); },
         "Tessellon",
         QMessageBox::NoIcon,
         "Cannot create /out",
         "OK"},
    };
    for (const auto& c : cases) {
        whenModalShown<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), c.title);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), c.text);
            EXPECT_EQ(box->buttons().size(), 1);
            // With no button there is nothing to click, and the box would block the test in
            // exec(), so it is closed directly.
            if (box->buttons().isEmpty()) {
                box->done(0);
                return;
            }
            EXPECT_EQ(box->buttons()[0]->text(), c.button);
            box->buttons()[0]->click();
        });
        c.show(m_dialogs);
    }
}

// A box belongs to the window that asked for it, and otherwise to the dialogs' parent.
TEST_F(QtDialogsTest, BoxesAreModalToTheirOwnerOrElseToTheParent) {
    QWidget mainWindow;
    QWidget otherWindow;
    // Sets the fallback parent used by the last three rows; the first three pass otherWindow,
    // which must win over it.
    m_dialogs.setParentWidget(&mainWindow);
    FileDialog dialog = fileDialog("OpenPictureDialog1", FileDialogKind::OpenMultiple, "Bitmaps (*.bmp)|*.bmp");
    const struct {
        const char* name;
        std::function<void()> show;
        QWidget* parent;
    } cases[] = {
        {"error, owned", [&] { m_dialogs.showError("Stream read error", &otherWindow); }, &otherWindow},
        {"message, owned", [&] { m_dialogs.showMessage("Cannot create /out", &otherWindow); }, &otherWindow},
        {"file dialog, owned", [&] { m_dialogs.execute(dialog, &otherWindow); }, &otherWindow},
        {"error", [&] { m_dialogs.showError("Stream read error"); }, &mainWindow},
        {"message", [&] { m_dialogs.showMessage("Cannot create /out"); }, &mainWindow},
        {"file dialog", [&] { m_dialogs.execute(dialog); }, &mainWindow},
    };
    for (const auto& c : cases) {
        QWidget* parent = nullptr;
        // QDialog is the common base of message boxes and file dialogs, so one action serves all
        // rows. It notes the parent while the box still exists, and done(0) counts as cancelling,
        // which leaves `dialog` unchanged for its second use.
        whenModalShown<QDialog>([&](QDialog* box) {
            parent = box->parentWidget();
            box->done(0);
        });
        c.show();
        EXPECT_EQ(parent, c.parent) << c.name;
    }
    // The fixture's dialogs outlive the two local windows, so the pointer to mainWindow is dropped
    // before that window is destroyed.
    m_dialogs.setParentWidget(nullptr);
}

} // namespace
} // namespace tessellon::platform

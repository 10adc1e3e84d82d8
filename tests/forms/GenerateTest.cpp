/*
 * Drives the batch window through its own widgets and checks what a batch leaves behind: files,
 * status line, caption, buttons and message boxes. A fixture starts a program harness for each
 * test, finds controls by object name, and has the answer to a file dialog ready before the click
 * that opens it. A batch runs inside the click on Generate, which returns once the batch has
 * ended, so whatever must happen in mid-batch is set up beforehand on a timer that fires when the
 * batch lets events through. Two parameterised suites cover stopped and failing batches, and the
 * last tests compare the window's files byte for byte with those of the command-line renderer.
 */
#include "DepthMaps.h"

#include "cli/Options.h"
#include "cli/Render.h"
#include "engine/Numbers.h"
#include "forms/PathLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace tessellon::forms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Names come back without their folder and sorted as text, because a directory is read in no fixed
// order. The sort is by character, so "-01" comes before "000" and "1000" before "998"; expected
// lists must be written in that order.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a folder that is missing or cannot be opened gives an empty loop
    // instead of an exception. Tests that expect no output rely on this, so an empty result does
    // not prove that the folder exists.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fixture of its own, and with it a newly started program and test folder.
// Nothing carries over between tests, but the rounds of a loop within one test share the window,
// its list and its settings.
class Batch : public ::testing::Test {
  protected:
    void SetUp() override { h.start(); }

    TGenerateListForm& form() { return h.program.generateListForm(); }

    // The search matches the class as well as the object name, so a control asked for with the
    // wrong type also counts as not found. A reference cannot stand for a missing control, hence
    // the exception: it leaves the test at once, after the recorded failure has named the control.
    template <class Control> Control& control(const char* name) {
        auto* found = form().findChild<Control*>(name);
        if (found == nullptr) {
            ADD_FAILURE() << "no control " << name;
            throw std::runtime_error(name);
        }
        return *found;
    }
    QPushButton& button(const char* name) { return control<QPushButton>(name); }
    QLabel& label(const char* name) { return control<QLabel>(name); }

    std::string status() { return label("StatusLbl").text().toStdString(); }
    std::string count() { return label("CountLbl").text().toStdString(); }
    std::string caption() { return form().windowTitle().toStdString(); }
    std::vector<std::string> lines() {
        const QString text = control<QPlainTextEdit>("ListMemo").toPlainText();
        std::vector<std::string> result;
        // Splitting an empty text would give one empty line, and an empty list would then look
        // like a list of one file.
        if (!text.isEmpty()) {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                result.push_back(line.toStdString());
            }
        }
        return result;
    }

    void add(std::vector<std::string> files) {
        // The answer has to be waiting before the click, because the dialog opens and is answered
        // inside it. A click on a disabled button does nothing in Qt, so this adds nothing while a
        // batch runs.
        h.dialogs.acceptFiles(std::move(files));
        button("AddFilesBtn").click();
    }
    void setPrefix(const std::string& prefix) {
        control<QLineEdit>("DestinationEdit").setText(QString::fromStdString(prefix));
    }
    // CountEdit holds the counter of the first output name. The length of the list is in CountLbl,
    // which count() reads.
    void setStart(int start) { control<QSpinBox>("CountEdit").setValue(start); }
    // Returns only when the batch has ended, whether finished, stopped, failed or refused. With an
    // empty list the button is disabled and the click does nothing.
    void generate() { button("GenerateBtn").click(); }

    // Depth pictures of different sizes in the test's folder.
    std::string depth(const std::string& name, int width = 48, int height = 24) {
        return writeDepthPicture(h.directory.file(name), width, height);
    }
    std::vector<std::string> depths(int n) {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) {
            // Each index has its own size, so a saved picture can be traced to its source by
            // width: entry 0 is 40 by 20, entry 1 is 44 by 21, entry 2 is 48 by 22 and entry 4 is
            // 56 by 24.
            files.push_back(depth("depth" + std::to_string(i) + ".bmp", 40 + 4 * i, 20 + i));
        }
        return files;
    }

    // Runs `action` once, at the first yield of the run of list entry `k` (counted from 1), or
    // with inRun false, when the batch lets events through before that run.
    // Returns the flag that tells whether it ran.
    std::shared_ptr<bool> whenRendering(int k, std::function<void()> action, bool inRun = true) {
        // The flag is shared because the timer's callback can outlive the caller's interest in it.
        // Callers that need the action to have happened must check the flag after generate(); a
        // batch that never reaches the entry leaves it false.
        auto ran = std::make_shared<bool>(false);
        // The form owns the timer, so a timer whose moment never comes is deleted with the window.
        auto* timer = new QTimer(&form());
        // An interval of 0 makes the timer fire whenever events are processed, which during a
        // batch means at its yields.
        timer->setInterval(0);
        const QString marker = QStringLiteral("[Rendering Image: %1]").arg(k);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, marker, action, ran, inRun] {
            // The caption alone is not enough, since it already names the entry before that
            // entry's run begins; whether a run is active tells the two moments apart. The marker
            // includes the text before the number, so entry 12 does not match a wait for entry 2.
            if (runActive() == inRun && form().windowTitle().endsWith(marker)) {
                // Stopped before the action, which may process events itself, for instance by
                // starting another batch. A timer still running would then call the action a
                // second time from inside the first.
                timer->stop();
                *ran = true;
                action();
            }
        });
        timer->start();
        return ran;
    }

    // Every status text the window shows while a batch runs, in order.
    class StatusRecorder {
      public:
        // The recorder samples the label at each yield, so it must exist before generate() is
        // called. A text that is replaced before the next yield is missed, and equal texts in a
        // row are kept once.
        explicit StatusRecorder(Batch& batch) : m_batch(batch) {
            m_timer.setInterval(0);
            QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
            m_timer.start();
        }
        std::vector<std::string> texts() {
            // One last look picks up the text set after the final yield, such as the line of the
            // last file saved.
            look();
            return m_texts;
        }

      private:
        void look() {
            const std::string now = m_batch.status();
            if (m_texts.empty() || m_texts.back() != now) {
                m_texts.push_back(now);
            }
        }
        Batch& m_batch;
        QTimer m_timer;
        std::vector<std::string> m_texts;
    };

    // Empty means no files in the list, Loaded means files and no batch under way, and Running
    // also covers a batch that ended in an error and still waits for Stop.
    enum class Buttons { Empty, Loaded, Running };
    // Generate and Stop take turns: one of them is hidden while the other shows. The check uses
    // isHidden() because isVisible() would be false for both as long as the window itself is not
    // shown, and many tests never open it.
    void expectButtons(Buttons state) {
        const bool running = state == Buttons::Running;
        EXPECT_EQ(button("GenerateBtn").isHidden(), running);
        EXPECT_EQ(button("GenerateBtn").isEnabled(), state == Buttons::Loaded);
        EXPECT_EQ(button("StopBtn").isHidden(), !running);
        EXPECT_EQ(button("StopBtn").isEnabled(), running);
        EXPECT_EQ(button("ClearBtn").isEnabled(), state == Buttons::Loaded);
        EXPECT_EQ(button("AddFilesBtn").isEnabled(), !running);
        EXPECT_EQ(control<QSpinBox>("CountEdit").isEnabled(), !running);
    }
    // The Stop item of the main window's menu is enabled just while a run is active there, so it
    // serves as the sign of a run. Each file of a batch is such a run, and between two files this
    // is false.
    bool runActive() { return h.main().itemEnabled(&h.item("Stop1")); }
    QColor listBackground() { return control<QPlainTextEdit>("ListMemo").palette().color(QPalette::Base); }

    Harness h;
};

TEST_F(Batch, OpensEmptyFromTheOptionsMenuAndCloseOnlyHidesIt) {
    EXPECT_FALSE(form().isVisible());
    h.click("GenerateList1");
    ASSERT_TRUE(form().isVisible());
    EXPECT_EQ(caption(), "Generate List");
    // As designed, or wider where the title bar needs it for the progress caption.
    EXPECT_EQ(form().size(), QSize(TGenerateListForm::startWidth(), 330));
    EXPECT_GE(TGenerateListForm::startWidth(), 420);
    // The centres of the two windows are compared, with a few pixels allowed for the title bar and
    // for rounding.
    const QPoint offCentre = form().geometry().center() - h.main().frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 8) << "placed over the main window, not in a corner";

    struct Text {
        const char* name;
        const char* text;
    };
    // The ampersands belong to the expected texts: they mark the keyboard shortcut of each button.
    for (const Text& t : {Text{"AddFilesBtn", "&Add File(s)..."},
                          Text{"ClearBtn", "Clear &List"},
                          Text{"FilePrefixBtn", "&File Prefix..."},
                          Text{"GenerateBtn", "&Generate"},
                          Text{"StopBtn", "&Stop"},
                          Text{"CloseBtn", "&Close"}}) {
        EXPECT_EQ(button(t.name).text().toStdString(), t.text) << t.name;
    }
    EXPECT_EQ(control<QCheckBox>("OverwriteBox").text(), "&Overwrite existing files");
    EXPECT_FALSE(control<QCheckBox>("OverwriteBox").isChecked());
    EXPECT_EQ(count(), "0");
    EXPECT_TRUE(label("StatusLbl").isHidden());
    // The label already has its text while it is hidden; the first add makes it visible.
    EXPECT_EQ(status(), "0 files added");
    EXPECT_EQ(label("StatusLbl").width(), 262);
    EXPECT_TRUE(label("BufferLbl").isHidden());
    EXPECT_EQ(label("BufferLbl").text(), "BufferLbl");
    EXPECT_EQ(control<QSpinBox>("CountEdit").value(), 0);
    EXPECT_EQ(control<QSpinBox>("CountEdit").toolTip(), "Ex: Filename000.bmp");
    auto& memo = control<QPlainTextEdit>("ListMemo");
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // An empty list is drawn in the button colour, and a loaded one in the usual base colour.
    EXPECT_EQ(listBackground(), form().palette().color(QPalette::Button));
    expectButtons(Buttons::Empty);

    // The expected default is worked out here in the same way on each machine, with the home
    // folder in place of a pictures folder that the platform does not name.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) {
        pictures = QDir::homePath();
    }
    EXPECT_EQ(control<QLineEdit>("DestinationEdit").text(), pictures + "/3DImages/3DImage");

    // Close must keep the list: the file added here has to be there when the menu opens the window
    // again.
    add({depth("a.bmp")});
    button("CloseBtn").click();
    EXPECT_FALSE(form().isVisible());
    h.click("GenerateList1");
    EXPECT_TRUE(form().isVisible());
    EXPECT_THAT(lines(), ElementsAre(h.directory.file("a.bmp")));
}

TEST_F(Batch, AddAndClearMoveBetweenEmptyAndLoaded) {
    add({"/pictures/one.bmp"});
    EXPECT_FALSE(label("StatusLbl").isHidden());
    EXPECT_EQ(status(), "1 file added to list.");
    EXPECT_EQ(count(), "1");
    expectButtons(Buttons::Loaded);
    EXPECT_EQ(listBackground(), form().palette().color(QPalette::Base));

    // one.bmp is already listed and is added again, since duplicates are kept. The status line
    // counts this add, 3 files, while the counter shows the whole list, 1 + 3 = 4.
    add({"/pictures/two.bmp", "/pictures/three.bmp", "/pictures/one.bmp"});
    EXPECT_EQ(status(), "3 files added to list.");
    EXPECT_EQ(count(), "4");
    EXPECT_THAT(lines(),
                ElementsAre("/pictures/one.bmp", "/pictures/two.bmp", "/pictures/three.bmp", "/pictures/one.bmp"));

    // A cancelled dialog leaves everything as it was, including the status line of the previous
    // add.
    h.dialogs.cancel();
    button("AddFilesBtn").click();
    EXPECT_EQ(count(), "4");
    EXPECT_EQ(status(), "3 files added to list.");

    button("ClearBtn").click();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(status(), "List cleared.");
    expectButtons(Buttons::Empty);
    EXPECT_EQ(listBackground(), form().palette().color(QPalette::Button));
    EXPECT_TRUE(h.dialogs.messages().empty());
}

// The list holds one file per line, so a name with a line break would turn into two entries. The
// second name is refused for its length: 10 + 9990 + 4 = 10004 characters.
TEST_F(Batch, NamesThatCannotBeOneLineOfTheListAreRefused) {
    add({"/pictures/ok.bmp"});
    for (const std::string& bad :
         {std::string("/pictures/two\nlines.bmp"), std::string("/pictures/") + std::string(9990, 'x') + ".bmp"}) {
        // Records of the previous round are dropped, so that the one message expected below is
        // this round's.
        h.dialogs.clearRecords();
        // The good name comes first and must still be missing afterwards: one bad name refuses the
        // whole selection.
        add({"/pictures/fine.bmp", bad});
        ASSERT_EQ(h.dialogs.messages().size(), 1u);
        EXPECT_THAT(h.dialogs.messages()[0].text, HasSubstr("no file was added"));
        EXPECT_LT(h.dialogs.messages()[0].text.size(), 300u) << "the message shows the name shortened";
        EXPECT_THAT(lines(), ElementsAre("/pictures/ok.bmp"));
        EXPECT_EQ(count(), "1");
        EXPECT_EQ(status(), "1 file added to list.");
    }
}

// The window's dialogs and message boxes belong to it, so that it stays in front of the main
// window while they are open; the main window's own boxes stay the main window's.
TEST_F(Batch, EveryBoxTheWindowShowsBelongsToIt) {
    h.click("GenerateList1");
    const QWidget* window = &form();
    // A plain file in the place of a folder makes it impossible to create any folder below it.
    writeFile(h.directory.file("plain-file"), "not a folder");
    std::vector<std::string> files = depths(2);
    // The second of the two pictures is damaged, so a batch over them fails at that entry and
    // shows its error box.
    writeFile(files[1], "BM this is no bitmap at all");
    // The order matters. The first case fills the list, and the cases that press Generate need it
    // filled, because the button is disabled on an empty list.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"Add File(s)", [&] { add(files); }},
        {"a name that cannot be a line", [&] { add({"/pictures/two\nlines.bmp"}); }},
        {"File Prefix",
         [&] {
             h.dialogs.cancel();
             button("FilePrefixBtn").click();
         }},
        {"a prefix without a folder",
         [&] {
             setPrefix("3DImage");
             generate();
         }},
        {"a folder that cannot be made",
         [&] {
             setPrefix(h.directory.file("plain-file/sub/p"));
             generate();
         }},
        {"a file of the batch that fails",
         [&] {
             setPrefix(h.directory.file("owned/p"));
             generate();
             // A failed batch keeps the window in its running state until Stop is pressed.
             button("StopBtn").click();
         }},
    };
    for (const auto& c : cases) {
        h.dialogs.clearRecords();
        c.act();
        std::vector<const QWidget*> owners;
        for (const auto& dialog : h.dialogs.dialogsShown()) {
            owners.push_back(dialog.owner);
        }
        for (const auto& message : h.dialogs.messages()) {
            owners.push_back(message.owner);
        }
        // Each() also holds for an empty list, so a case that showed no box at all would pass
        // without the check for emptiness.
        EXPECT_THAT(owners, ::testing::AllOf(::testing::Not(::testing::IsEmpty()), ::testing::Each(window))) << c.name;
    }

    h.dialogs.clearRecords();
    // The counterpart: opening a missing file from the main window shows one dialog and one
    // message, and neither has the batch window as its owner.
    h.open(h.directory.file("missing.bmp"));
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_EQ(h.dialogs.dialogsShown()[0].owner, nullptr);
    EXPECT_EQ(h.dialogs.messages()[0].owner, nullptr);
}

TEST_F(Batch, NamesFollowTheStartCounterInAFolderCreatedWithItsParents) {
    // The suffixes are in the order of filesIn(), not in the order of saving. Starting at 998,
    // five files are saved as 998, 999, 1000, 1001 and 1002, yet "1000" sorts first. It belongs to
    // the third picture, whose width is 40 + 4 * 2 = 48, while the last one saved is 1002. With a
    // start of -1 the sign takes one of the three places, which gives "-01".
    struct Case {
        int start;
        int files;
        std::vector<std::string> suffixes; // sorted as the names sort
        const char* last;
        int firstWidth; // the width of the depth picture saved under the first suffix
    };
    const Case cases[] = {
        {0, 3, {"000", "001", "002"}, "002", 40},
        {-1, 3, {"-01", "000", "001"}, "001", 40},
        {998, 5, {"1000", "1001", "1002", "998", "999"}, "1002", 48},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Each round writes to a folder of its own, so files of an earlier round neither stand in
        // the way of the new ones nor show up in the listing.
        const std::string folder = h.directory.file("out" + std::to_string(run++) + "/3DImages/deeper");
        // In the first round the list is empty and the button disabled, so this click does
        // nothing.
        button("ClearBtn").click();
        const std::vector<std::string> files = depths(c.files);
        add(files);
        setStart(c.start);
        setPrefix(folder + "/3DImage");
        generate();

        std::vector<std::string> expected;
        for (const std::string& suffix : c.suffixes) {
            expected.push_back("3DImage" + suffix + ".bmp");
        }
        EXPECT_THAT(filesIn(folder), ElementsAreArray(expected));
        const std::string last = folder + "/3DImage" + c.last + ".bmp";
        EXPECT_EQ(status(), "Saved as: " + last);
        EXPECT_EQ(label("BufferLbl").text().toStdString(), last);
        EXPECT_EQ(caption(), "Generate List");
        expectButtons(Buttons::Loaded);
        EXPECT_TRUE(h.dialogs.errors().empty());
        // The list and the counter are as they were, so Generate repeats the same names.
        EXPECT_THAT(lines(), ElementsAreArray(files));
        EXPECT_EQ(control<QSpinBox>("CountEdit").value(), c.start);
        // Each saved picture is the stereogram of its own depth picture.
        EXPECT_EQ(platform::Picture::load(folder + "/3DImage" + c.suffixes[0] + ".bmp").width(), c.firstWidth);
    }
    // Loaded as Open loads, without Open's menu changes; the batch's own changes made.
    EXPECT_EQ(h.pathBar(), h.directory.file("depth4.bmp"));
    // The last round's fifth picture, index 4, is the last one loaded: 40 + 4 * 4 = 56 wide and 20
    // + 4 = 24 high.
    EXPECT_EQ(h.panel(2), "Image Width: 56, Image Height: 24");
    EXPECT_FALSE(h.main().image2().isVisible());
    EXPECT_FALSE(h.item("Reopen1").isEnabled());
    for (const char* name : {"SaveAs1", "Print1", "Copy1"}) {
        EXPECT_TRUE(h.item(name).isEnabled()) << name;
    }
    EXPECT_TRUE(h.main().goMenu().isEnabled());
}

// The padding comes from the number of files, not from the counter: 999 files give three digits
// and 1000 files give four, although both batches start at 0.
TEST_F(Batch, TheWidthOfTheCounterFollowsTheListLength) {
    struct Case {
        int files;
        const char* first;
        const char* hint;
    };
    const std::string picture = depth("small.bmp", 12, 6);
    for (const Case& c :
         {Case{999, "3DImage000.bmp", "Ex: Filename007.bmp"}, Case{1000, "3DImage0000.bmp", "Ex: Filename0007.bmp"}}) {
        SCOPED_TRACE(c.files);
        button("ClearBtn").click();
        setStart(0);
        // The same small picture is listed again and again. Duplicates are allowed, so one file on
        // disk is enough for a list of any length.
        add(std::vector<std::string>(static_cast<std::size_t>(c.files), picture));
        // The hint is rewritten when the counter changes, not when files are added. It still shows
        // three digits here, even with 1000 files, until the counter is set to 7.
        EXPECT_EQ(control<QSpinBox>("CountEdit").toolTip(), "Ex: Filename000.bmp") << "adding changes no hint";
        setStart(7);
        EXPECT_EQ(control<QSpinBox>("CountEdit").toolTip().toStdString(), c.hint);
        setStart(0);

        // One picture is enough to show the name: the batch is stopped in the second.
        const std::string folder = h.directory.file("width" + std::to_string(c.files));
        setPrefix(folder + "/3DImage");
        const auto stopped = whenRendering(2, [this] { button("StopBtn").click(); });
        generate();
        // Without this check, a stop that never came would show up only as a long batch and a
        // confusing list of files.
        EXPECT_TRUE(*stopped);
        EXPECT_THAT(filesIn(folder), ElementsAre(c.first));
        EXPECT_EQ(status(), "Process stopped.");
    }
}

// The hint has at least three digits, as with a list of 3 files, and otherwise as many as the
// length of the list has: 100000 files turn 5 into 000005. A counter longer than that, such as
// 123456 with 3 files, is shown in full.
TEST_F(Batch, TheCounterHintIsPaddedAsTheOutputNamesAndAnEmptiedCounterIsZero) {
    struct Case {
        const char* count;
        int value;
        const char* hint;
    };
    auto& counter = control<QSpinBox>("CountEdit");
    for (const Case& c : {Case{"0", 5, "Ex: Filename005.bmp"},
                          Case{"999", -1, "Ex: Filename-01.bmp"},
                          Case{"1000", 5, "Ex: Filename0005.bmp"},
                          Case{"10000", 5, "Ex: Filename00005.bmp"},
                          Case{"100000", 5, "Ex: Filename000005.bmp"},
                          Case{"3", 123456, "Ex: Filename123456.bmp"}}) {
        // The batch object is filled directly and its files need not exist, because only the
        // length of the list counts here.
        form().batch().clear();
        form().batch().add(std::vector<std::string>(std::stoul(c.count), "/pictures/depth.bmp"));
        // A spin box reports a change only when its value differs from the last one. Setting
        // another value first makes sure that the next line is a change and refreshes the hint for
        // the new list length.
        counter.setValue(c.value == 0 ? 1 : 0);
        counter.setValue(c.value);
        EXPECT_EQ(counter.toolTip().toStdString(), c.hint) << c.count;
    }
    form().batch().clear();
    auto* typing = counter.findChild<QLineEdit*>();
    ASSERT_NE(typing, nullptr);
    // An emptied field is 0; a lone sign keeps its sign before the 0, for the digits to come.
    for (const auto& [text, shown] : {std::pair{"", "0"}, std::pair{"-", "-0"}}) {
        // Starting from 42 shows that the 0 read below comes from the emptied field and is not a
        // leftover.
        counter.setValue(42);
        typing->setText(text);
        EXPECT_EQ(counter.text(), shown) << '"' << text << '"';
        EXPECT_EQ(counter.value(), 0);
        EXPECT_EQ(counter.toolTip(), "Ex: Filename000.bmp");
    }
}

// Typed as a user types: the 0 that replaces an emptied field (or follows a lone sign) is
// selected, so the next key replaces it, and every value of the 32-bit range comes out exactly.
TEST_F(Batch, EveryCounterTypedComesOutExactly) {
    h.click("GenerateList1");
    // The key presses need a window that counts as active, or the field may not get the focus.
    QApplication::setActiveWindow(&form());
    auto& counter = control<QSpinBox>("CountEdit");
    QLineEdit& typing = *counter.findChild<QLineEdit*>();
    counter.setFocus();
    const auto typeOver = [&](const QString& keys) {
        // With the old text selected, the first key replaces it instead of being added to it.
        typing.selectAll();
        QTest::keyClicks(&typing, keys);
    };

    typeOver("7");
    // Backspace removes the 7 and leaves the field empty, which puts in a selected 0. The 5 typed
    // next replaces it, so the text becomes "5" and not "05".
    QTest::keyClick(&typing, Qt::Key_Backspace);
    EXPECT_EQ(typing.text(), "0");
    EXPECT_EQ(typing.selectedText(), "0");
    QTest::keyClicks(&typing, "5");
    EXPECT_EQ(typing.text(), "5");

    // Includes both ends of the 32-bit range. For the negative numbers the first key is the sign:
    // the field then shows "-0" with the 0 selected, and the next digit takes its place.
    for (const char* keys : {"-2147483648", "2147483647", "-1", "0", "-0", "123"}) {
        typeOver(keys);
        EXPECT_EQ(counter.value(), std::stoi(keys)) << keys;
        // The text is parsed as well, so that what the user sees and the value behind it are known
        // to agree.
        EXPECT_EQ(engine::wholeNumberOrThrow(counter.text().toStdString()), std::stoi(keys)) << keys;
    }

    // Deleting the 0 after a lone sign takes the sign away too, so Backspace empties the field.
    typeOver("-");
    EXPECT_EQ(typing.text(), "-0");
    EXPECT_EQ(typing.selectedText(), "0");
    QTest::keyClick(&typing, Qt::Key_Backspace);
    EXPECT_EQ(typing.text(), "0");
    EXPECT_EQ(typing.selectedText(), "0");
    QTest::keyClicks(&typing, "42");
    EXPECT_EQ(counter.value(), 42);
}

TEST_F(Batch, AnExistingNameIsKeptUnlessOverwriteIsChecked) {
    const std::string folder = h.directory.file("kept");
    std::filesystem::create_directories(folder);
    // The counter starts at 0, so this name is the one meant for the second of the three files.
    writeFile(folder + "/3DImage001.bmp", "the user's own file");
    add(depths(3));
    setPrefix(folder + "/3DImage");

    StatusRecorder recorder(*this);
    generate();
    // The skipped name still uses up its counter: the third picture is saved as 002, not moved up
    // to another free name.
    EXPECT_THAT(recorder.texts(),
                ElementsAre("3 files added to list.",
                            "Saved as: " + folder + "/3DImage000.bmp",
                            "File NOT saved. Already exists.",
                            "Saved as: " + folder + "/3DImage002.bmp"));
    EXPECT_EQ(readFile(folder + "/3DImage001.bmp"), "the user's own file");
    EXPECT_EQ(platform::Picture::load(folder + "/3DImage002.bmp").width(), 48) << "the third file, counter 2";

    control<QCheckBox>("OverwriteBox").setChecked(true);
    generate();
    // The user's file has given way to the second picture, which is 40 + 4 = 44 wide.
    EXPECT_EQ(platform::Picture::load(folder + "/3DImage001.bmp").width(), 44);
    EXPECT_EQ(status(), "Saved as: " + folder + "/3DImage002.bmp");
}

TEST_F(Batch, AFileListedTwiceIsRenderedAndSavedTwice) {
    const std::string file = depth("twice.bmp");
    add({file, file});
    const std::string folder = h.directory.file("twice");
    setPrefix(folder + "/x");
    generate();
    EXPECT_THAT(filesIn(folder), ElementsAre("x000.bmp", "x001.bmp"));
    // The clock is fixed, so both runs draw the same pattern.
    EXPECT_EQ(readFile(folder + "/x000.bmp"), readFile(folder + "/x001.bmp"));
    // Both outputs must also differ from the depth picture itself; two plain copies of the input
    // would pass the comparison above.
    EXPECT_NE(*platform::Picture::load(folder + "/x000.bmp").bitmapIfAny(), depthBitmap(48, 24));
}

// Describes one way of stopping a batch of three files and what must be left of it.
struct StopCase {
    const char* name;
    int stopAt;        // the list entry whose run is stopped (from 1), of 3
    bool fromMainMenu; // Stop chosen in the main window's Go menu instead of the batch's Stop
    std::vector<std::string> saved;
    const char* status; // relative to the folder: "" for "Process stopped."
};

// gtest finds this function through the namespace of its argument, so it has to stay beside the
// struct. With it, a failing case is reported by name.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopBatch : public Batch, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopBatch, LeavesTheStoppedFileUnsavedAndTheWindowReady) {
    const StopCase& c = GetParam();
    add(depths(3));
    const std::string folder = h.directory.file("stop");
    setPrefix(folder + "/s");
    const auto stopped = whenRendering(c.stopAt, [this, &c] {
        if (c.fromMainMenu) {
            h.click("Stop1");
        } else {
            // After a Stop from the main window the buttons are not checked at this moment, only
            // once generate() has returned.
            button("StopBtn").click();
            // Stop puts the buttons back at once; the loop winds down afterwards.
            expectButtons(Buttons::Loaded);
        }
    });
    generate();
    // If the batch never yielded at the chosen entry, the results below would be those of a batch
    // that was not stopped.
    ASSERT_TRUE(*stopped);
    EXPECT_THAT(filesIn(folder), ElementsAreArray(c.saved));
    EXPECT_EQ(status(), std::string(c.status).empty() ? "Process stopped." : "Saved as: " + folder + "/" + c.status);
    EXPECT_EQ(caption(), "Generate List");
    expectButtons(Buttons::Loaded);
    EXPECT_FALSE(runActive());
    EXPECT_TRUE(h.dialogs.errors().empty());
}

// Pairs both stopping points with both ways to stop. A stop in the second file ends with "Process
// stopped.", because a third file was still to come. A stop in the last file leaves the line of
// the file saved before it, s001.bmp, since no further entry is left to give up. The lambda makes
// the case name part of the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Stops,
    StopBatch,
    ::testing::Values(StopCase{"DuringTheSecondFile", 2, false, {"s000.bmp"}, ""},
                      StopCase{"DuringTheLastFile", 3, false, {"s000.bmp", "s001.bmp"}, "s001.bmp"},
                      StopCase{"FromTheMainWindowDuringTheSecondFile", 2, true, {"s000.bmp"}, ""},
                      StopCase{"FromTheMainWindowDuringTheLastFile", 3, true, {"s000.bmp", "s001.bmp"}, "s001.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stop shows Generate again at once, so a new batch can start while the stopped one winds down: it
// runs the whole list, and the stopped one then ends without saving another file.
TEST_F(Batch, ABatchStartedWhileAStoppedOneWindsDownRunsAndTheStoppedOneEnds) {
    add(depths(3));
    const std::string folder = h.directory.file("again");
    setPrefix(folder + "/a");
    std::vector<std::string> statuses;
    // The action runs inside a yield of the first batch, so the second batch runs nested within
    // the first. The inner generate() returns when the second batch is complete, and only then
    // does the first one get to go on and end.
    const auto restarted = whenRendering(2, [&] {
        button("StopBtn").click();
        expectButtons(Buttons::Loaded);
        StatusRecorder recorder(*this);
        generate();
        statuses = recorder.texts();
        expectButtons(Buttons::Loaded);
    });
    generate();
    ASSERT_TRUE(*restarted);
    // The first text is the line left by the stopped batch, which had saved a000.bmp. The new
    // batch starts again at the first entry, finds that name taken, and saves the other two.
    EXPECT_THAT(statuses,
                ElementsAre("Saved as: " + folder + "/a000.bmp",
                            "File NOT saved. Already exists.",
                            "Saved as: " + folder + "/a001.bmp",
                            "Saved as: " + folder + "/a002.bmp"));
    EXPECT_THAT(filesIn(folder), ElementsAre("a000.bmp", "a001.bmp", "a002.bmp"));
    // The stopped batch ends last, so its text is the one that remains, even though the newer
    // batch finished all its files.
    EXPECT_EQ(status(), "Process stopped.");
    EXPECT_EQ(caption(), "Generate List");
    expectButtons(Buttons::Loaded);
    EXPECT_FALSE(runActive());
    EXPECT_TRUE(h.dialogs.errors().empty());
}

// The name does more than label the case: the test compares it to choose its preparation, so a
// renamed case must be renamed there as well.
struct FailureCase {
    const char* name;
    const char* error; // "%s" stands for the file that failed
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailingBatch : public Batch, public ::testing::WithParamInterface<FailureCase> {};

// One of three files fails: the batch ends there, in its running state, with an error box and a
// status line that name the file and say why, and its own caption back; Stop puts the buttons
// (and the Go menu) back.
TEST_P(FailingBatch, EndsWithItsErrorUntilStop) {
    const std::string which = GetParam().name;
    std::vector<std::string> files = depths(3);
    const std::string folder = h.directory.file("fail");
    // In most cases the second file fails, so that one good file comes before it; the branches
    // below replace this where another file is to blame.
    std::string failed = files[1];
    if (which == "DamagedFile") {
        writeFile(files[1], "BM this is no bitmap at all, only text pretending to be one");
    } else if (which == "TruncatedFile") {
        const std::string whole = readFile(files[1]);
        // The first half still begins as a proper bitmap, so reading starts and then runs out of
        // data. That gives another error than a file that is no bitmap at all.
        writeFile(files[1], whole.substr(0, whole.size() / 2));
    } else if (which == "FailingRun") {
        // Every run fails, so the first file fails; the batch still ends at its first failure.
        h.settings.setText(engine::Box::PatternWidth, "abc");
        std::filesystem::create_directories(folder);
        failed = files[0];
    } else if (which == "UnwritableOutput") {
        std::filesystem::create_directories(folder + "/f001.bmp"); // a folder where the file would go
        // With overwriting on, the batch gets past the check for an existing name and as far as
        // writing the file, which is where it has to fail.
        control<QCheckBox>("OverwriteBox").setChecked(true);
        failed = folder + "/f001.bmp";
    }
    add(files);
    setPrefix(folder + "/f");
    generate();
    std::string named = GetParam().error;
    // Relies on the text having a "%s"; if none were found, replace() would throw.
    named.replace(named.find("%s"), 2, failed);
    EXPECT_THAT(h.dialogs.errors(), ElementsAre(named));
    EXPECT_EQ(status(), named);
    // However long the folders, the line shows the reason whole and the file's name.
    h.click("GenerateList1");
    // A cast to a reference throws if the label is of another class, which ends the test here.
    auto& line = dynamic_cast<PathLabel&>(label("StatusLbl"));
    const QString shown = line.shownText();
    const std::string around = GetParam().error;
    // Splits the expected message at the file name, since the folders in between may be shortened.
    // For the output that cannot be written, the line must start with "Cannot create file " and
    // end with "f001.bmp.", full stop included.
    const std::size_t at = around.find("%s");
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(around.substr(0, at)))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(
        QString::fromStdString(std::filesystem::path(failed).filename().string() + around.substr(at + 2))))
        << shown.toStdString();
    EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), line.contentsRect().width());
    EXPECT_EQ(caption(), "Generate List");
    if (which == "FailingRun") {
        EXPECT_TRUE(runActive()) << "a failed run leaves the Go menu running until Stop";
        EXPECT_TRUE(filesIn(folder).empty());
    } else if (which == "UnwritableOutput") {
        // f001.bmp in this listing is the folder made above, as the next line confirms; f000.bmp
        // was saved before the failure.
        EXPECT_THAT(filesIn(folder), ElementsAre("f000.bmp", "f001.bmp")) << "nothing half-written left";
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/f001.bmp"));
    } else {
        EXPECT_THAT(filesIn(folder), ElementsAre("f000.bmp"));
    }
    expectButtons(Buttons::Running);

    button("StopBtn").click();
    expectButtons(Buttons::Loaded);
    EXPECT_FALSE(runActive());
    // Stop must add no second error, and the status line keeps the reason of the failure.
    EXPECT_EQ(h.dialogs.errors().size(), 1u);
    EXPECT_EQ(status(), named);
    EXPECT_EQ(caption(), "Generate List");
}

// The file named in the message is an input from the list, except for UnwritableOutput, where it
// is the output that could not be created.
INSTANTIATE_TEST_SUITE_P(Failures,
                         FailingBatch,
                         ::testing::Values(FailureCase{"DamagedFile", "%s: Bitmap image is not valid."},
                                           FailureCase{"TruncatedFile", "%s: Stream read error."},
                                           FailureCase{"FailingRun", "%s: 'abc' is not a valid floating point value."},
                                           FailureCase{"UnwritableOutput", "Cannot create file %s."}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run under way in the main window leaves Go unavailable; a batch would only save the depth
// pictures unrendered, so it does not start. A run of the main window that an error ends is over
// once its error box is closed, and keeps no batch from rendering.
TEST_F(Batch, ARunUnderWayKeepsTheBatchFromRenderingAndAFailedOneDoesNot) {
    // Kept so that the setting can be put back after each run that is made to fail.
    const std::string width = h.settings.text(engine::Box::PatternWidth);
    h.open(depth("opened.bmp"));
    add(depths(2));
    const std::string folder = h.directory.file("during-a-run");
    setPrefix(folder + "/b");
    h.dialogs.clearRecords();
    // Generate pressed at a yield of the run, which Stop then ends.
    QTimer::singleShot(0, &form(), [&] {
        generate();
        h.click("Stop1");
    });
    h.click("Go2");
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_THAT(h.dialogs.messages()[0].text, HasSubstr("Choose Stop in the Go menu first."));
    EXPECT_EQ(caption(), "Generate List");
    expectButtons(Buttons::Loaded);
    // The refusal comes before the output folder is created, and before a file of the list is
    // loaded: the path bar still shows the opened picture.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(h.pathBar(), h.directory.file("opened.bmp"));

    // A run in the main window fails; Generate goes ahead.
    h.settings.setText(engine::Box::PatternWidth, "abc");
    h.click("Go2");
    // The failed run is over when the click returns, so the valid width can be restored for the
    // batch that follows.
    h.settings.setText(engine::Box::PatternWidth, width);
    EXPECT_FALSE(runActive());
    generate();
    EXPECT_THAT(filesIn(folder), ElementsAre("b000.bmp", "b001.bmp"));

    // A run the user starts between two files fails: its error box, and the batch goes on.
    h.dialogs.clearRecords();
    control<QCheckBox>("OverwriteBox").setChecked(true);
    // The first batch's outputs are removed, so the files found at the end must come from the
    // batch below.
    std::filesystem::remove_all(folder);
    // With inRun false, the action runs when the caption already names entry 2 but its run has not
    // begun. The width is restored inside the action, so the batch's own run of that entry reads a
    // valid setting.
    whenRendering(
        2,
        [&] {
            h.settings.setText(engine::Box::PatternWidth, "abc");
            h.click("Go2");
            h.settings.setText(engine::Box::PatternWidth, width);
        },
        false);
    generate();
    // Exactly one error, from the user's run; the batch itself reports none and saves both files.
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{"'abc' is not a valid floating point value."});
    EXPECT_THAT(filesIn(folder), ElementsAre("b000.bmp", "b001.bmp"));
    expectButtons(Buttons::Loaded);
    EXPECT_FALSE(runActive());
}

TEST_F(Batch, PrefixesThatCannotNameTheFilesAreRefusedBeforeAnythingRuns) {
    add(depths(1));
    writeFile(h.directory.file("plain-file"), "not a folder");
    struct Case {
        std::string prefix;
        std::string message;
    };
    // One prefix for each reason to refuse. The long one has 1 + 999 = 1000 characters, one more
    // than allowed. The last is a full path, but its parent is a plain file, so the folder cannot
    // be created.
    const Case cases[] = {
        {"3DImage", "names no folder"},
        {"3DImages/3DImage", "is not a full path"},
        {std::string("/").append(999, 'p'), "longer than 999 characters"},
        {h.directory.file("plain-file/sub/3DImage"), "Cannot create " + h.directory.file("plain-file/sub")},
    };
    // Taken after the test has written its own files, so that any difference at the end was made
    // by a refused batch.
    const std::vector<std::string> before = filesIn(h.directory.path());
    for (const Case& c : cases) {
        // Cut to 40 characters, as one of the prefixes is 1000 characters long.
        SCOPED_TRACE(c.prefix.substr(0, 40));
        h.dialogs.clearRecords();
        setPrefix(c.prefix);
        generate();
        ASSERT_EQ(h.dialogs.messages().size(), 1u);
        EXPECT_EQ(h.dialogs.messages()[0].kind, platform::testing::ScriptedDialogs::MessageKind::Message);
        EXPECT_THAT(h.dialogs.messages()[0].text, HasSubstr(c.message));
        EXPECT_EQ(caption(), "Generate List");
        expectButtons(Buttons::Loaded);
        // A batch that does start hides this picture, so its being visible shows that the refusal
        // came first.
        EXPECT_TRUE(h.main().image2().isVisible()) << "the main window is untouched";
    }
    EXPECT_EQ(filesIn(h.directory.path()), before);
    EXPECT_EQ(filesIn(h.directory.path() + "/3DImages"), std::vector<std::string>{});
}

TEST_F(Batch, PrefixAndOverwriteAreReadForEverySaveAndCloseLetsTheBatchGoOn) {
    add(depths(3));
    const std::string first = h.directory.file("first");
    const std::string second = h.directory.file("second");
    std::filesystem::create_directories(second);
    // The third entry meets this file only because the prefix changes in mid-batch, and replaces
    // it only because overwriting is switched on at the same time.
    writeFile(second + "/n002.bmp", "old");
    setPrefix(first + "/n");
    // The change comes while the second file is being rendered. The first is already saved under
    // the old prefix; the second and third go to the new folder, and the counter runs on from 001
    // instead of starting again.
    whenRendering(2, [&] {
        setPrefix(second + "/n");
        control<QCheckBox>("OverwriteBox").setChecked(true);
        button("CloseBtn").click();
    });
    generate();
    EXPECT_FALSE(form().isVisible());
    EXPECT_THAT(filesIn(first), ElementsAre("n000.bmp"));
    EXPECT_THAT(filesIn(second), ElementsAre("n001.bmp", "n002.bmp"));
    EXPECT_NE(readFile(second + "/n002.bmp"), "old");
}

TEST_F(Batch, ExitDuringABatchEndsItAfterTheRunningFile) {
    add(depths(3));
    const std::string folder = h.directory.file("exit");
    setPrefix(folder + "/e");
    // Exit chosen in the second file acts on the batch as Stop does: that file is not saved and
    // the third is not started. The window can still be read afterwards, because the harness keeps
    // the program's objects.
    whenRendering(2, [this] { h.click("Exit1"); });
    generate();
    EXPECT_TRUE(h.main().terminated());
    EXPECT_THAT(filesIn(folder), ElementsAre("e000.bmp"));
    EXPECT_EQ(status(), "Process stopped.");
}

TEST_F(Batch, FocusMovesFromGenerateToStopAndBack) {
    h.click("GenerateList1");
    add(depths(2));
    setPrefix(h.directory.file("focus/f"));
    button("GenerateBtn").setFocus();
    QWidget* focusWhileRunning = nullptr;
    // focusWidget() of the form gives the child that holds the focus within that window, whether
    // or not the window is the active one on the desktop.
    whenRendering(1, [&] { focusWhileRunning = form().focusWidget(); });
    generate();
    EXPECT_EQ(focusWhileRunning, &button("StopBtn"));
    EXPECT_EQ(form().focusWidget(), &button("GenerateBtn"));

    // With the focus elsewhere, it stays there.
    control<QLineEdit>("DestinationEdit").setFocus();
    // The variable still holds the Stop button from the first batch, so the check below also fails
    // if this action never runs.
    whenRendering(1, [&] { focusWhileRunning = form().focusWidget(); });
    generate();
    EXPECT_EQ(focusWhileRunning, &control<QLineEdit>("DestinationEdit"));
}

// A saved file's line keeps "Saved as: " and the file's name however deep its folder; a text that
// fits shows as it is.
TEST_F(Batch, TheStatusLineNamesTheSavedFileAndGivesUpItsFolders) {
    std::vector<std::string> files = depths(1);
    const std::string folder = h.directory.file("a-folder-with-a-long-name/and-another-one-below-it/batch1");
    add(files);
    setPrefix(folder + "/img");
    generate();
    h.click("GenerateList1");
    auto& line = dynamic_cast<PathLabel&>(label("StatusLbl"));
    EXPECT_EQ(status(), "Saved as: " + folder + "/img000.bmp");
    const QString shown = line.shownText();
    EXPECT_TRUE(shown.startsWith("Saved as: /")) << shown.toStdString();
    // How much of the path fits depends on the font, so two results are accepted: the ellipsis
    // directly before the file name, or the last folder still shown in front of it.
    EXPECT_TRUE(shown.endsWith(QString(QChar(0x2026)) + "/img000.bmp") || shown.endsWith("/batch1/img000.bmp"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), line.contentsRect().width());

    // A text without a path goes through the same label and, being short, must come back
    // unchanged.
    line.setPlainText("List cleared.");
    EXPECT_EQ(line.shownText(), "List cleared.");
    EXPECT_TRUE(line.shownWhole());
}

TEST(PathText, ThePathGivesWayFolderFirstAndTheTextsAroundItStay) {
    const QFontMetrics metrics(QApplication::font());
    const QString path = "/home/someone/Pictures/stereograms/batch1/img004.bmp";
    const QString reason = ": Stream read error.";
    // This is the exact width of the full text, so the first check is the limit case: a text that
    // just fits is not shortened.
    const int whole = metrics.horizontalAdvance(path + reason);
    EXPECT_EQ(fitPathText(metrics, whole, "", path, reason), path + reason);
    // Three amounts of room: slightly too little, half, and just the name and reason with 20
    // pixels left for the ellipsis. In each the folders shrink while the file name and the reason
    // stay whole.
    for (const int width : {whole - 10, whole / 2, metrics.horizontalAdvance("/img004.bmp" + reason) + 20}) {
        const QString fitted = fitPathText(metrics, width, "", path, reason);
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << width;
        EXPECT_TRUE(fitted.startsWith("/") || fitted.startsWith(QChar(0x2026))) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith("/img004.bmp" + reason)) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    }
    // Room for less than the name: the name gives way, the reason stays.
    const QString tight = fitPathText(metrics, metrics.horizontalAdvance("/img" + reason), "", path, reason);
    EXPECT_TRUE(tight.endsWith(reason)) << tight.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tight), metrics.horizontalAdvance("/img" + reason));
    // No path: the middle gives way.
    const QString plain = fitPathText(metrics, 60, "A long text without any path in it at all", "", "");
    EXPECT_LE(metrics.horizontalAdvance(plain), 60);
    EXPECT_TRUE(plain.startsWith("A")) << plain.toStdString();
}

TEST_F(Batch, LongTextsShowInFullAsHints) {
    auto& destination = control<QLineEdit>("DestinationEdit");
    // 50 characters is the longest prefix without a hint: "/" and 49 letters show none, and one
    // more letter brings it up.
    const std::string fifty = std::string("/").append(49, 'd'); // append: GCC 12 at -O3 warns on "/" + ...
    destination.setText(QString::fromStdString(fifty));
    EXPECT_TRUE(destination.toolTip().isEmpty());
    destination.setText(QString::fromStdString(fifty + "e"));
    EXPECT_EQ(destination.toolTip().toStdString(), fifty + "e");

    auto& statusLine = label("StatusLbl");
    // Each new text is followed by a mouse move before its hint is read. sendEvent() delivers the
    // move at once, so no event loop has to run in between.
    auto moveOver = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&statusLine, &move);
    };
    // Narrow characters, so that 45 of them show whole.
    const std::string fortyFive(45, 'i');
    statusLine.setText(QString::fromStdString(fortyFive));
    moveOver();
    EXPECT_TRUE(statusLine.toolTip().isEmpty());
    // One character more, 46 in all, brings up the hint, although these narrow letters take little
    // room.
    statusLine.setText(QString::fromStdString(fortyFive + "t"));
    moveOver();
    EXPECT_EQ(statusLine.toolTip().toStdString(), fortyFive + "t");
    // A shorter text that the line cuts shows whole in the hint too.
    const std::string wide(30, 'W');
    statusLine.setText(QString::fromStdString(wide));
    moveOver();
    EXPECT_EQ(statusLine.toolTip().toStdString(), wide);
}

TEST_F(Batch, FilePrefixTakesTheChosenNameExactly) {
    // The chosen name becomes the prefix as it is, ending included, because counters are added
    // after whatever the field holds. The empty default extension checked below keeps the dialog
    // from adding one.
    h.dialogs.acceptFile("/somewhere/chosen.bmp");
    button("FilePrefixBtn").click();
    EXPECT_EQ(control<QLineEdit>("DestinationEdit").text(), "/somewhere/chosen.bmp");
    h.dialogs.cancel();
    button("FilePrefixBtn").click();
    EXPECT_EQ(control<QLineEdit>("DestinationEdit").text(), "/somewhere/chosen.bmp");
    EXPECT_EQ(form().saveDialog1().defaultExtension, "");
    EXPECT_TRUE(form().saveDialog1().overwritePrompt);
    EXPECT_EQ(form().openPictureDialog1().kind, platform::FileDialogKind::OpenMultiple);
    EXPECT_EQ(form().openPictureDialog1().filter, "Bitmaps (*.bmp)|*.bmp|PNG pictures (*.png)|*.png");
}

// The window and the command-line renderer make the same files from the same list, settings and
// pattern: a loaded pattern, or a random one from the same seed (the test's clock is fixed). Both
// take the counters past the 32-bit range and name those outputs in full.
TEST_F(Batch, OutputsEqualTheCommandLineRenderers) {
    const std::vector<std::string> files = depths(3);
    for (const bool loadedPattern : {true, false}) {
        SCOPED_TRACE(loadedPattern ? "loaded pattern" : "random pattern");
        const std::string tag = loadedPattern ? "loaded" : "random";
        // The random round starts at 2147483646, so its third file has the number 2147483648, one
        // past the largest 32-bit value. Both programs must write that number in full instead of
        // wrapping to a negative one.
        const int start = loadedPattern ? 5 : 2147483646;
        cli::Options options;
        options.inputs = files;
        options.prefix = h.directory.file("cli-" + tag + "/p");
        options.start = start;
        // The random round can match only if this seed is the one that the window takes from the
        // test's clock. The loaded pattern does not depend on it.
        options.seed = 1234;
        options.quiet = true;
        if (loadedPattern) {
            const std::string pattern = h.directory.file("pattern.bmp");
            engine::Bitmap strip(17, 9);
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 17; ++x) {
                    // A pixel is navy where x and y leave the same remainder when divided by 5,
                    // which gives diagonal stripes: at (1, 1) the sum is 7 + 3 = 10, at (6, 1) it
                    // is 45, while (1, 0) gives 7 and stays yellow. The pattern differs along both
                    // axes, so a shifted or mirrored one would show in the files.
                    strip.setPixel(x, y, (x * 7 + y * 3) % 5 == 0 ? engine::clNavy : engine::clYellow);
                }
            }
            platform::Picture::fromBitmap(strip).save(pattern);
            h.dialogs.acceptFile(pattern);
            h.click("LoadPattern1");
            options.patternFile = pattern;
        } else {
            // The first round left a loaded pattern in the window, so the random one has to be
            // chosen again.
            h.click("RndmPattern1");
            ASSERT_TRUE(h.item("RndmPattern1").isChecked());
        }
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(cli::runCli(options, out, err, false), 0) << err.str();

        button("ClearBtn").click();
        add(files);
        setStart(start);
        const std::string folder = h.directory.file("window-" + tag);
        setPrefix(folder + "/p");
        generate();
        ASSERT_TRUE(h.dialogs.errors().empty());
        const std::vector<std::string> names = filesIn(folder);
        if (loadedPattern) {
            ASSERT_THAT(names, ElementsAre("p005.bmp", "p006.bmp", "p007.bmp"));
        } else {
            ASSERT_THAT(names, ElementsAre("p2147483646.bmp", "p2147483647.bmp", "p2147483648.bmp"));
        }
        EXPECT_EQ(filesIn(h.directory.file("cli-" + tag)), names);
        for (const std::string& name : names) {
            EXPECT_EQ(readFile(folder + "/" + name), readFile(h.directory.file("cli-" + tag + "/" + name))) << name;
        }
    }
}

// In full depth each file of the list is a greyscale depth map, rendered with the choices of
// Import Depth Map as they stand: the same files as tessellon-render --full-depth names and writes.
TEST_F(Batch, GreyMapsInFullDepthGiveTheFilesOfTheCommandLine) {
    const std::vector<std::string> maps{writeGreyDome(h.directory.file("dome.png"), 70, 40),
                                        writeGreyDome16(h.directory.file("dome16.png"), 90, 30),
                                        writeGreyDome(h.directory.file("dome.bmp"), 50, 60)};
    // The choices come from an import; the window then holds a depth picture, not a map.
    ImportAnswers answers;
    // The answer is registered before the menu click, because the import window opens and is
    // filled in during that click.
    answers.next([](TImportDepthMapForm& form) {
        form.fullDepthBtn().setChecked(true);
        form.nearDepthEdit().setValue(8);
        form.oversampleEdit().setValue(2);
        form.crossEyedCheck().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(maps[0]);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    // Opening a depth picture leaves full depth, so the batch has to switch to it by itself and
    // cannot profit from the import.
    h.open(depth("opened.bmp"));
    ASSERT_FALSE(h.main().inFullDepth());

    auto& fullDepth = control<QCheckBox>("FullDepthCheck");
    EXPECT_EQ(fullDepth.text(), "Greyscale &depth maps in full depth");
    EXPECT_FALSE(fullDepth.isChecked());
    fullDepth.click();
    // Filters are counted from 1, and PNG pictures are the second entry of the dialog's filter.
    EXPECT_EQ(form().openPictureDialog1().filterIndex, 2) << "PNG pictures first";
    add(maps);
    const std::string folder = h.directory.file("window");
    setPrefix(folder + "/m");
    const auto seen = whenRendering(2, [&] {
        EXPECT_FALSE(fullDepth.isEnabled()) << "out of reach while the batch runs";
        EXPECT_TRUE(fullDepth.isChecked());
        EXPECT_TRUE(h.main().inFullDepth());
        // The mark after the path shows that the second map was loaded as a full-depth map and not
        // as a depth picture.
        EXPECT_EQ(h.pathBar(), maps[1] + "  [full depth]");
    });
    generate();
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(h.dialogs.errors().empty());
    EXPECT_TRUE(fullDepth.isEnabled());
    EXPECT_EQ(h.main().fullDepthMap()->options, (engine::FullDepthOptions{8, 2, true, true}));

    std::vector<std::string> args = maps;
    // The same choices as in the import window, 8 for the near depth and 2 for oversampling,
    // passed as command-line arguments.
    for (const char* arg : {"--full-depth", "--near", "8", "--oversample", "2", "--cross-eyed", "--quiet"}) {
        args.emplace_back(arg);
    }
    // The seed is read from the harness's clock, so that both programs draw the same random
    // pattern.
    args.insert(args.end(), {"--seed", std::to_string(h.clock()), "--prefix", h.directory.file("cli/m")});
    std::string errors;
    ASSERT_EQ(runRender(args, &errors), 0) << errors;
    ASSERT_THAT(filesIn(folder), ElementsAre("m000.bmp", "m001.bmp", "m002.bmp"));
    EXPECT_EQ(filesIn(h.directory.file("cli")), filesIn(folder));
    for (const std::string& name : filesIn(folder)) {
        // Comparing with == inside EXPECT_TRUE makes a failure print the file's name and not the
        // bytes of two pictures.
        EXPECT_TRUE(readFile(folder + "/" + name) == readFile(h.directory.file("cli/" + name))) << name;
    }

    // Unticked, the same list is read as depth pictures again.
    fullDepth.click();
    EXPECT_EQ(form().openPictureDialog1().filterIndex, 1);
    setPrefix(h.directory.file("plain") + "/m");
    generate();
    EXPECT_FALSE(h.main().inFullDepth());
    // The bar shows the last map of the list without the full-depth mark, so the choice is taken
    // anew for each batch.
    EXPECT_EQ(h.pathBar(), maps[2]);
}

} // namespace
} // namespace tessellon::forms::testing

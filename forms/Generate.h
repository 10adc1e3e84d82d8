#pragma once

#include "engine/BatchModel.h"
#include "forms/BatchTarget.h"
#include "forms/Services.h"
#include "platform/desktop/Dialogs.h"
#include "platform/io/Video.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tessellon::forms {

class PathLabel;
// The Generate List window: renders a list of depth pictures into numbered bitmap files by
// driving the main window (BatchTarget). For each listed file it loads the file into Image1 as
// Open does (or, with FullDepthCheck ticked, as a greyscale depth map in full depth), runs Go
// there, and saves Image1 as prefix + zero-padded counter + ".bmp". It holds no picture of its
// own. Modeless; Close and the close box only hide it, so the list, the prefix and the counter
// last until the program ends.
//
// The batch is a model, engine::BatchModel (batch()): the list, the start counter, the prefix, the
// overwrite rule, the output names and folder, and the batch's state. The window shows it and
// forwards what the user does to it (object names as below):
//   ListMemo        shows the list, one full path per line, in the order added
//   CountLbl        shows the number of files in the list
//   StatusLbl       the status line, hidden until the first Add
//   CountEdit       the start counter (any 32-bit whole number)
//   DestinationEdit the prefix: the output files' full path without counter and ".bmp"
//   OverwriteBox    whether existing output files are replaced
//   FullDepthCheck  whether the files are greyscale depth maps, each loaded into the main window
//                   in full depth (BatchTarget::loadBatchDepthMap) instead of as Open loads it
//   BufferLbl       (always hidden) the name saved last
//
// Ticked, AnimationCheck makes the list one animation: its files are its frames in order, a
// video file (or an animated GIF) in it gives all its frames, and the frames go into one output
// file instead of numbered files. The counter and the prefix then give their places to:
//   FrameRateEdit     the frames a second (a video added to the list sets it to its own rate)
//   CoherentDotsBtn   dots that keep their colours from frame to frame where the surface stays
//   FreshDotsBtn      new random dots every frame, as still pictures have, for comparison
//   AnimationFileEdit the output: an animated GIF, an MP4 (H.264), a WebM (VP9) or an MKV (FFV1)
//                     video, by its extension, chosen with AnimationFileBtn's dialog
//                     (AnimationSaveDialog)
// The main window shows every frame as it renders, and its Pause and Stop act as in any batch.
// The file is written whole or not at all: a stop or an error leaves nothing (and an older file
// of that name as it was).
// The list's state shows in its buttons: empty (no lines, count "0"), Generate shown and
// disabled, Clear disabled; loaded (at least one line), both enabled.
//
// The buttons follow the batch's state (BatchModel::State, setState):
//   Idle      no batch: Generate shown (enabled when the list is loaded), Stop hidden; Clear, Add,
//             the counter and the full-depth check usable
//   Running   GenerateBtnClick renders the list: Generate hidden, Stop shown, the others
//             disabled; the caption shows the progress
//   Stopping  Stop was pressed (or the main window's Stop ended the file's run): the buttons as
//             in Idle at once; the batch ends at its next check and the state becomes Idle
//   Failed    an error ended the batch: the buttons stay as in Running until Stop, which goes to
//             Idle
//
// Handlers let tessellon::Error through to their caller; the controls' connections run them
// inside the error guard, which shows the error box and goes on.
class TGenerateListForm : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDesignWidth = 420;
    static constexpr int kDesignHeight = 330;
    static constexpr const char* kCaption = "Generate List";
    // The frame rate the window starts with.
    static constexpr double kDefaultFrameRate = 30;
    // The status line is at least this wide, and as wide as the window lets it be: a longer text
    // shows the file it names with its folders elided in the middle (PathLabel), and its hint
    // shows it in full.
    static constexpr int kStatusWidth = 262;
    // Texts longer than these (in characters) show in full as the hint of their control.
    static constexpr int kStatusHintLength = 45;
    static constexpr int kDestinationHintLength = 50;

    // The width the window starts with: the design width, or more where a window manager's title
    // bar needs it to show the progress caption of a batch whole (captionWidth).
    static int startWidth();

    // Keeps references to the services and the main window, which outlive the window.
    TGenerateListForm(const Services& services, BatchTarget& target, QWidget* parent = nullptr);

    // The batch the window shows.
    engine::BatchModel& batch() { return m_batch; }

    // The prefix the window starts with: the user's pictures folder (the home folder when there
    // is none) + "/3DImages/3DImage".
    static std::string defaultPrefix();

    // Why a prefix cannot name the batch's files, or nullopt when it can: longer than
    // engine::kMaxPrefixLength characters, without a folder, or not a full path.
    static std::optional<std::string> prefixProblem(const QString& prefix);
    // The output file of an animation the window starts with: the prefix's folder +
    // "/3DAnimation.gif".
    static std::string defaultAnimationFile();
    // Why a name cannot be an animation's output file, or nullopt: longer than
    // engine::kMaxPrefixLength characters, not a full path, or not ending in .gif, .mp4, .webm
    // or .mkv.
    static std::optional<std::string> animationFileProblem(const QString& fileName);

    // The frame rate FrameRateEdit asks for: a video's own rate exactly while the box shows it,
    // else the box's value as a fraction of thousandths.
    platform::FrameRate frameRate() const;
    // Whether the dots of an animation keep their colours (CoherentDotsBtn) or are drawn anew.
    bool coherentDots() const;

    // --- handlers ---
    void AddFilesBtnClick();
    void ClearBtnClick();
    void CloseBtnClick();
    void FilePrefixBtnClick();
    void DestinationEditChange();
    // Add File(s) offers PNG pictures first while the full-depth check is ticked, bitmaps
    // otherwise.
    void FullDepthCheckClick();
    // The animation's controls in the places of the counter's and the prefix's, or back; Add
    // File(s) lists videos too while it is ticked.
    void AnimationCheckClick();
    // The output file's dialog; a name typed without an extension of the four gets the one of
    // the kind chosen in the dialog.
    void AnimationFileBtnClick();
    void AnimationFileEditChange();
    // The whole batch, synchronous: returns when the list is done, a stop has been noticed, or an
    // error ended it. An error (a file that cannot be loaded, a failed run, an output that cannot
    // be written) ends it where it stood, named with its file in the status line and the error
    // box, and leaves the buttons running until Stop. However it ends, the caption is "Generate
    // List" again.
    void GenerateBtnClick();
    void StopBtnClick();
    void CountEditChange();
    void StatusLblMouseMove();

    // The animation file written last (whole), and how many have been written: View > Play
    // Animation plays a new one.
    const std::string& lastAnimation() const { return m_lastAnimation; }
    int animationsMade() const { return m_animationsMade; }

    // The two file dialogs; each keeps what it returned last.
    platform::FileDialog& openPictureDialog1() { return m_openPictureDialog1; }
    platform::FileDialog& saveDialog1() { return m_saveDialog1; }
    platform::FileDialog& animationSaveDialog() { return m_animationSaveDialog; }

    // Shown the first time centred over the main window, as a window manager places a dialog
    // over its owner; afterwards wherever the user left it.
    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // GenerateAnimation.cpp has the animation's part of the window.
    void createControls();
    void createAnimationControls(QGridLayout& grid);
    // Shows one of the window's file dialogs (true on OK) or a message box, both belonging to
    // this window.
    bool showDialog(platform::FileDialog& dialog);
    void showMessage(const std::string& text);
    // Runs a handler in the error guard.
    void guarded(void (TGenerateListForm::*handler)());

    // The list and its count as the model has them now.
    void showList();
    // The list's background: the button face while empty, the window colour once loaded.
    void setListBackground(bool loaded);
    // True when the focus is nowhere in the window, or on one of the controls about to be
    // hidden or disabled: the window itself holds the focus once they are out of use.
    bool focusLeftWith(std::initializer_list<const QWidget*> leaving) const;
    void setCounterEnabled(bool enabled);
    // The checks and the animation's controls, out of reach while a batch runs.
    void setAnimationEnabled(bool enabled);
    using BatchState = engine::BatchModel::State;
    // Enters a state and shows its buttons (Idle and Stopping the same, Failed those it had).
    void setState(BatchState state);
    void showRunningButtons();
    void showIdleButtons();
    // The list, file by file, in the Running state; returns at its end or at a stop seen, and
    // lets an error through.
    void renderList(bool fullDepth);
    // Generate with the Animation check ticked: the checks made before anything runs (a message
    // and false when the animation cannot start), then the frames.
    bool animationCanStart(const std::string& file, bool fullDepth);
    void renderAnimation(const std::string& file, bool fullDepth);
    // After Add File(s): the videos among the names added tick Animation and full depth, and set
    // the frame rate to their own.
    void videosAdded(const QStringList& names);
    // Shows the animation's controls or the numbered files' ones.
    void showOutputKind();
    // The Add File(s) dialog's filter as the checks ask for it.
    void setAddFilter();
    // Whether the batch must end at its next check: Stop was pressed, or the program is ending.
    bool stopSeen() const;
    // Saves the stereogram of list entry `index`, as the prefix and the overwrite box say now.
    void saveResult(std::int64_t index);
    // Ends the batch at a file that could not be loaded, rendered or written: the status line
    // and the error thrown (for the error box) name the file and say why, "file: message." unless
    // the message names the file itself.
    [[noreturn]] void fileFailed(const std::string& file, std::string_view message);

    Services m_services;
    BatchTarget& m_target;
    engine::BatchModel m_batch;
    std::int64_t m_shownLines = 0; // the entries ListMemo shows

    QPlainTextEdit* m_listMemo = nullptr;
    QLabel* m_countLbl = nullptr;
    PathLabel* m_statusLbl = nullptr;
    QPushButton* m_addFilesBtn = nullptr;
    QPushButton* m_clearBtn = nullptr;
    QLabel* m_counterLabel = nullptr;
    QSpinBox* m_countEdit = nullptr;
    QString m_counterText; // the start counter's text after its last change, as CountEditChange left it
    QPushButton* m_filePrefixBtn = nullptr;
    QLineEdit* m_destinationEdit = nullptr;
    QCheckBox* m_overwriteBox = nullptr;
    QCheckBox* m_fullDepthCheck = nullptr;
    QCheckBox* m_animationCheck = nullptr;
    QLabel* m_extensionLabel = nullptr;
    QLabel* m_frameRateLabel = nullptr;
    QDoubleSpinBox* m_frameRateEdit = nullptr;
    QWidget* m_dotsBox = nullptr;
    QRadioButton* m_coherentDotsBtn = nullptr;
    QRadioButton* m_freshDotsBtn = nullptr;
    QPushButton* m_animationFileBtn = nullptr;
    QLineEdit* m_animationFileEdit = nullptr;
    // The rate of the video added last, kept exactly (30000/1001) while the box shows it.
    std::optional<platform::FrameRate> m_videoRate;
    QPushButton* m_generateBtn = nullptr;
    QPushButton* m_stopBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QLabel* m_bufferLbl = nullptr;

    std::string m_lastAnimation;
    int m_animationsMade = 0;

    bool m_placed = false;
    platform::FileDialog m_openPictureDialog1;
    platform::FileDialog m_saveDialog1;
    platform::FileDialog m_animationSaveDialog;
};

} // namespace tessellon::forms

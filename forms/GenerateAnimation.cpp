// Generate List's Animation: the list (or a video in it) as the frames of one animation file.
#include "forms/Generate.h"

#include "engine/Error.h"
#include "forms/AnimationEncoder.h"
#include "forms/GeneratePrivate.h"
#include "forms/PathLabel.h"
#include "forms/PictureFilters.h"
#include "forms/SpinEdit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>

namespace tessellon::forms {

using namespace generate;

namespace {

// Add File(s) lists videos after the pictures while the Animation check is ticked.
constexpr const char* kVideoFilterEntry = "Videos and animated GIFs (*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif)|"
                                          "*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif";
// The kinds of an animation's file, in the order of its dialog's entries.
constexpr const char* kAnimationFilter = "Animated GIF pictures (*.gif)|*.gif|MP4 videos, H.264 (*.mp4)|*.mp4|"
                                         "WebM videos, VP9 (*.webm)|*.webm|MKV videos, FFV1 (*.mkv)|*.mkv";
// Same order as the entries of kAnimationFilter. The dialog counts its entries from 1, so entry n
// is element n - 1: entry 2, MP4, is kAnimationExtensions[1]. A new kind of file needs its place
// here, in the filter and in animationFilterEntry alike.
constexpr std::array<const char*, 4> kAnimationExtensions{"gif", "mp4", "webm", "mkv"};

// The dialog entry, counted from 1, that matches a name's extension. A name without one of the
// known extensions, an empty one included, gets the GIF entry.
int animationFilterEntry(const std::string& fileName) {
    const std::optional<platform::VideoFormat> format = platform::videoFormatOf(fileName);
    if (!format) {
        return 1;
    }
    switch (*format) {
    case platform::VideoFormat::Gif:
        return 1;
    case platform::VideoFormat::Mp4:
        return 2;
    case platform::VideoFormat::WebM:
        return 3;
    case platform::VideoFormat::Mkv:
        return 4;
    }
    return 1;
}

// "29.97", "30", "12.5": a rate as people write it, without trailing zeros.
QString rateText(double rate, int decimals) {
    // Fixed notation with `decimals` places, then cut back: with three places 29.97 is "29.970"
    // and becomes "29.97"; 30 is "30.000", loses its zeros and then the point left over.
    QString text = QString::number(rate, 'f', decimals);
    // Only zeros after a point may go. Without this check, 30 with no decimals would shrink to
    // "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

// The frame rate: Qt's decimal spin box, showing no trailing zeros.
class RateSpinEdit : public QDoubleSpinBox {
  public:
    using QDoubleSpinBox::QDoubleSpinBox;
    // Changes what the box shows, not its value. frameRate() compares rates through the same
    // rateText, so two rates count as equal there when they would look equal here.
    QString textFromValue(double value) const override { return rateText(value, decimals()); }
};

// A hidden widget normally gives up its cell in the layout. The size policy comes back as a copy,
// so it has to be set again after the change.
void keepRoomWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

} // namespace

// `done` counts list entries and may have a fraction inside a video; `frame` is the running number
// of the frame over the whole list, from 1. The percentage is cut, not rounded: 1.5 of 4 entries
// is 37.5, shown as 37%. `count` must not be 0, which holds because frames are rendered only
// inside the loop over the list.
QString generate::animationCaption(double done, std::int64_t count, std::int64_t frame) {
    const auto percent = static_cast<std::int64_t>(done / static_cast<double>(count) * 100.0);
    return QStringLiteral("Generating Animation - %1% Complete    [Rendering Frame: %2]").arg(percent).arg(frame);
}

// Fills rows 2 and 3 of the grid and sets up the output file's dialog. Which of these controls are
// seen is left to showOutputKind, and whether they can be used to setAnimationEnabled; a control
// added here belongs in the lists of both.
void TGenerateListForm::createAnimationControls(QGridLayout& grid) {
    m_animationSaveDialog.name = "AnimationSaveDialog";
    m_animationSaveDialog.kind = platform::FileDialogKind::Save;
    m_animationSaveDialog.filter = kAnimationFilter;
    m_animationSaveDialog.overwritePrompt = true;

    m_frameRateLabel = makeLabel(this, "FrameRateLbl", "Frame &rate:");
    auto* frameRate = new RateSpinEdit(this);
    m_frameRateEdit = frameRate;
    m_frameRateEdit->setObjectName("FrameRateEdit");
    // Three places are needed for the smallest rate, 0.001: with the spin box's usual two it would
    // round to 0, and frameRate() relies on a rate above 0.
    m_frameRateEdit->setDecimals(3);
    m_frameRateEdit->setRange(1.0 / 1000, platform::kMaxFramesPerSecond);
    m_frameRateEdit->setValue(kDefaultFrameRate);
    m_frameRateEdit->setSuffix(QStringLiteral(" a second"));
    m_frameRateEdit->setToolTip(
        QStringLiteral("Frames a second; a video added to the list sets its own. A GIF plays at "
                       "most 50."));
    wheelOnlyWithFocus(*m_frameRateEdit);
    // Makes the label's Alt+R move the focus to the rate box.
    m_frameRateLabel->setBuddy(m_frameRateEdit);
    grid.addWidget(m_frameRateLabel, 2, 0);
    grid.addWidget(m_frameRateEdit, 2, 1);
    // Radio buttons with the same parent exclude one another, so the pair gets a parent of its
    // own. It also lets both be hidden or disabled through the one box.
    m_dotsBox = new QWidget(this);
    m_dotsBox->setObjectName("DotsBox");
    auto* dots = new QHBoxLayout(m_dotsBox);
    dots->setContentsMargins(0, 0, 0, 0);
    m_coherentDotsBtn = new QRadioButton(QStringLiteral("Coh&erent dots"), m_dotsBox);
    m_coherentDotsBtn->setObjectName("CoherentDotsBtn");
    m_coherentDotsBtn->setChecked(true);
    m_coherentDotsBtn->setToolTip(QStringLiteral("Dots keep their colours from frame to frame wherever the surface "
                                                 "they show stays: the animation does not flicker."));
    m_freshDotsBtn = new QRadioButton(QStringLiteral("Fres&h dots"), m_dotsBox);
    m_freshDotsBtn->setObjectName("FreshDotsBtn");
    m_freshDotsBtn->setToolTip(QStringLiteral("New random dots every frame, as still pictures have: the animation "
                                              "flickers like static. For comparison."));
    dots->addWidget(m_coherentDotsBtn);
    dots->addWidget(m_freshDotsBtn);
    dots->addStretch(1);
    grid.addWidget(m_dotsBox, 2, 2, 1, 2);
    m_animationFileBtn = makeButton(this, "AnimationFileBtn", "Output f&ile...");
    m_animationFileEdit = new QLineEdit(this);
    m_animationFileEdit->setObjectName("AnimationFileEdit");
    grid.addWidget(m_animationFileBtn, 3, 0);
    grid.addWidget(m_animationFileEdit, 3, 1, 1, 3);
}

std::string TGenerateListForm::defaultAnimationFile() {
    const std::string prefix = defaultPrefix();
    // Swaps the last part of the prefix for the file name: "/home/u/Pictures/3DImages/3DImage"
    // gives "/home/u/Pictures/3DImages/3DAnimation.gif".
    return prefix.substr(0, prefix.rfind('/')) + "/3DAnimation.gif";
}

// Reports the first problem found, in the order length, full path, extension. An empty name fails
// as not being a full path. A name of exactly kMaxPrefixLength characters is still accepted.
std::optional<std::string> TGenerateListForm::animationFileProblem(const QString& fileName) {
    if (static_cast<std::size_t>(fileName.size()) > engine::kMaxPrefixLength) {
        return "The animation's file name is longer than " + std::to_string(engine::kMaxPrefixLength) + " characters.";
    }
    if (!fileName.startsWith(QLatin1Char('/'))) {
        return "The animation's file \"" + shownName(fileName) + "\" is not a full path. Give the full path of the " +
               "file, such as \"" + utf8(decodePath(defaultAnimationFile())) + "\".";
    }
    // Code that runs after this check takes the format out of videoFormatOf without testing it
    // again, so a name without a known format must not get past here.
    if (!platform::videoFormatOf(encodePath(fileName))) {
        return "The animation's file \"" + shownName(fileName) +
               "\" must end in .gif (an animated GIF), .mp4 (H.264), .webm (VP9) or .mkv (FFV1).";
    }
    return std::nullopt;
}

platform::FrameRate TGenerateListForm::frameRate() const {
    const double shown = m_frameRateEdit->value();
    // The box holds three decimals, so a video's 30000/1001 shows as 29.97 and cannot be had back
    // from the box. Comparing the texts tells whether the box still shows the video's rate. The
    // rate is kept after an edit: typing 25 gives 25/1, and typing 29.97 again gives 30000/1001
    // again.
    if (m_videoRate &&
        rateText(m_videoRate->value(), m_frameRateEdit->decimals()) == rateText(shown, m_frameRateEdit->decimals())) {
        return *m_videoRate;
    }
    // Rounded, because a decimal value times 1000 may land just below the whole number and a plain
    // cast would lose a thousandth.
    const int thousandths = static_cast<int>(std::lround(shown * 1000));
    // Reduces the fraction: 12.5 is 12500/1000, the common divisor is 500, and the result is 25/2.
    // The box's minimum of 0.001 keeps the numerator at 1 or more.
    const int divisor = std::gcd(thousandths, 1000);
    return {thousandths / divisor, 1000 / divisor};
}

bool TGenerateListForm::coherentDots() const {
    return m_coherentDotsBtn->isChecked();
}

// Names that are not videos are passed over. With several videos, the last one that can be read
// and has a usable rate decides the frame rate.
void TGenerateListForm::videosAdded(const QStringList& names) {
    // A video is an animation's frames, as greyscale depth maps: the checks say so at once, and
    // the frame rate becomes the video's own.
    for (const QString& name : names) {
        const std::string file = encodePath(name);
        if (!platform::isVideoFileName(file)) {
            continue;
        }
        if (!m_animationCheck->isChecked()) {
            // Ticking the box from code is not a click, so the handler is called here to change
            // the controls and the filter of the dialog.
            m_animationCheck->setChecked(true);
            AnimationCheckClick();
        }
        // animationCanStart refuses a list with a video in it while this is not ticked.
        m_fullDepthCheck->setChecked(true);
        try {
            const platform::FrameRate rate = platform::VideoReader(file).info().rate;
            // Tries the rate alone, with a frame of 1 x 1 pixels. A rate that is refused leaves
            // both the box and the rate kept before as they were.
            if (!platform::videoProblem(platform::VideoFormat::Mkv, 1, 1, {rate, std::nullopt})) {
                // Both are set together: frameRate() gives the exact rate only while the box shows
                // the same number.
                m_videoRate = rate;
                m_frameRateEdit->setValue(rate.value());
            }
        } catch (const std::exception&) {
            // A video that cannot be read says so when the list is generated, naming itself.
        }
    }
}

void TGenerateListForm::AnimationCheckClick() {
    showOutputKind();
    setAddFilter();
}

// The video entry goes after the picture entries, so the numbers of the picture entries stay the
// same with and without it.
void TGenerateListForm::setAddFilter() {
    const std::string pictures = batchAddFilter().text();
    if (m_animationCheck->isChecked()) {
        m_openPictureDialog1.filter = pictures + "|" + kVideoFilterEntry;
        return;
    }
    m_openPictureDialog1.filter = pictures;
    // The video entry may have been the one chosen, and it is gone now. With three picture entries
    // it was number 4, and 4 > 3 has FullDepthCheckClick choose a picture entry again.
    if (m_openPictureDialog1.filterIndex > static_cast<int>(platform::parseFileFilter(pictures).size())) {
        FullDepthCheckClick();
    }
}

// Shows one set of controls and hides the other without touching their contents, so the counter,
// the prefix and the animation's settings come back as they were left.
void TGenerateListForm::showOutputKind() {
    const bool animation = m_animationCheck->isChecked();
    // Each set keeps its room while the other shows, so that nothing moves when they change places.
    for (QWidget* numbered : std::initializer_list<QWidget*>{
             m_counterLabel, m_countEdit, m_filePrefixBtn, m_destinationEdit, m_extensionLabel}) {
        keepRoomWhenHidden(*numbered);
        numbered->setVisible(!animation);
    }
    for (QWidget* animated : std::initializer_list<QWidget*>{
             m_frameRateLabel, m_frameRateEdit, m_dotsBox, m_animationFileBtn, m_animationFileEdit}) {
        keepRoomWhenHidden(*animated);
        animated->setVisible(animation);
    }
}

// Opens the dialog at the name in the edit, with the kind and the default extension that go with
// it. Cancel leaves the edit as it was.
void TGenerateListForm::AnimationFileBtnClick() {
    const std::string current = encodePath(m_animationFileEdit->text());
    m_animationSaveDialog.fileName = current;
    m_animationSaveDialog.filterIndex = animationFilterEntry(current);
    m_animationSaveDialog.defaultExtension =
        kAnimationExtensions[static_cast<std::size_t>(m_animationSaveDialog.filterIndex - 1)];
    if (!showDialog(m_animationSaveDialog)) {
        return;
    }
    std::string name = m_animationSaveDialog.fileName;
    if (!platform::videoFormatOf(name)) {
        // A name typed without one of the four extensions is of the kind chosen in the dialog.
        const int entry =
            std::clamp(m_animationSaveDialog.filterIndex, 1, static_cast<int>(kAnimationExtensions.size()));
        // The extension is added, not exchanged: with the MP4 entry chosen, "/home/u/clip" becomes
        // "/home/u/clip.mp4" and "/home/u/clip.avi" becomes "/home/u/clip.avi.mp4". The clamp
        // above keeps the index inside the array whatever entry number the dialog returned.
        name.append(".").append(kAnimationExtensions[static_cast<std::size_t>(entry - 1)]);
    }
    m_animationFileEdit->setText(decodePath(name));
}

void TGenerateListForm::AnimationFileEditChange() {
    const QString text = m_animationFileEdit->text();
    // An empty hint removes the one left by a longer name.
    m_animationFileEdit->setToolTip(text.size() > kDestinationHintLength ? text : QString());
}

void TGenerateListForm::setAnimationEnabled(bool enabled) {
    // What a batch reads once, at its start.
    for (QWidget* control : std::initializer_list<QWidget*>{m_fullDepthCheck,
                                                            m_animationCheck,
                                                            m_frameRateLabel,
                                                            m_frameRateEdit,
                                                            m_dotsBox,
                                                            m_animationFileBtn,
                                                            m_animationFileEdit}) {
        // Disabling m_dotsBox disables the two radio buttons inside it as well.
        control->setEnabled(enabled);
    }
}

// Checks the name first, then the list, the rate and the main window, and only then makes the
// output folder, so a start refused for one of the earlier reasons creates no folder. Returning
// true also promises renderAnimation that the file name has a known format.
bool TGenerateListForm::animationCanStart(const std::string& file, bool fullDepth) {
    if (const std::optional<std::string> problem = animationFileProblem(decodePath(file))) {
        showMessage(*problem);
        return false;
    }
    const auto& files = m_batch.files();
    if (!fullDepth &&
        std::any_of(files.begin(), files.end(), [](const std::string& f) { return platform::isVideoFileName(f); })) {
        showMessage("The frames of a video are greyscale depth maps: tick \"Greyscale depth maps in full depth\" "
                    "to render them.");
        return false;
    }
    // The rate alone: the frames' size is known at the first.
    const platform::VideoFormat format = *platform::videoFormatOf(file);
    if (const std::optional<std::string> problem = platform::videoProblem(format, 1, 1, {frameRate(), std::nullopt})) {
        showMessage(*problem);
        return false;
    }
    if (!m_target.runCanStart()) {
        showMessage(kRunInProgress);
        return false;
    }
    if (const std::optional<std::string> folder = engine::BatchModel::folderNotMade(file)) {
        showMessage("Cannot create " + utf8(decodePath(*folder)));
        return false;
    }
    // This refusal shows in the status line; the ones above open a message box.
    if (m_batch.keepsExisting(file)) {
        // Nothing is rendered for a file that would not be written.
        m_statusLbl->setPlainText(
            QString::fromUtf8(engine::BatchModel::kNotSavedMessage.data(),
                              static_cast<qsizetype>(engine::BatchModel::kNotSavedMessage.size())));
        return false;
    }
    return true;
}

// Call only after animationCanStart has accepted the same file, as the format is taken without a
// test. There are three ways out: the file is written, a stop is seen (the status line says so and
// the function returns), or an error is thrown. On the last two the encoder goes out of scope.
void TGenerateListForm::renderAnimation(const std::string& file, bool fullDepth) {
    const platform::VideoFormat format = *platform::videoFormatOf(file);
    const platform::VideoOptions options{frameRate(), std::nullopt};
    // Read once at the start for the status line at the end; 0 when the batch has no animation
    // data.
    const std::uint32_t seed = m_batch.animation() ? m_batch.animation()->seed : 0;
    m_target.prepareForBatch();
    // Encodes on a thread of its own while the next frame renders. The file is there only once it
    // has ended after close(); abandoned before (a stop, an error), it leaves nothing.
    AnimationEncoder encoder(file, format, options);
    // The failure brings its own file name, which is the one reported, whatever file is being
    // rendered at that moment. fileFailed does not return, so nothing after a call of this runs.
    const auto failed = [this](const AnimationEncoder::Failure& failure) { fileFailed(failure.file, failure.message); };
    // The window goes on handling events while the encoder catches up; false when a stop was
    // seen meanwhile.
    const auto whileWaiting = [this](const std::function<bool()>& ready) {
        // Events are handled at least once, even when the encoder is ready at once, since that is
        // how a press of Stop gets through. The stop is looked at before the encoder, so it wins
        // when both are due.
        do {
            QCoreApplication::processEvents();
            if (stopSeen()) {
                return false;
            }
        } while (!ready());
        return true;
    };
    constexpr std::chrono::milliseconds kPatience{20};
    // Counts the frames handed to the encoder, over pictures and videos together. While a frame is
    // in work its number is therefore frames + 1, and 0 marks the first one, which sets the size.
    std::int64_t frames = 0;
    engine::PictureSize firstSize;
    const std::int64_t count = m_batch.count();

    // One frame: its picture loaded into the main window, its run, its stereogram into the file.
    // False when a stop was seen.
    const auto renderFrame = [&](double done, const std::string& source, const std::function<void()>& load) {
        setWindowTitle(animationCaption(done, count, frames + 1));
        QCoreApplication::processEvents();
        // The events just handled may have brought a stop; it is noticed here before the next
        // picture is loaded.
        if (stopSeen()) {
            return false;
        }
        BatchTarget::RunEnd end = BatchTarget::RunEnd::NotStarted;
        try {
            // Loading comes before the size check: until then the main window still holds the
            // result of the frame before.
            load();
            // The dots follow one another only over frames of one size.
            const engine::Bitmap& loaded = m_target.batchPicture();
            if (frames == 0) {
                firstSize = {loaded.width(), loaded.height()};
            } else if (loaded.width() != firstSize.width || loaded.height() != firstSize.height) {
                std::string message = "Frame ";
                message.append(std::to_string(frames + 1))
                    .append(" is ")
                    .append(std::to_string(loaded.width()))
                    .append(" x ")
                    .append(std::to_string(loaded.height()))
                    .append(" pixels, another size than the first (")
                    .append(std::to_string(firstSize.width))
                    .append(" x ")
                    .append(std::to_string(firstSize.height))
                    .append(")");
                // Thrown inside the try, so the handler below adds the name of the source file to
                // it.
                throw Error(message);
            }
            end = m_target.runFrame(m_batch.frameState());
        } catch (const std::exception& error) {
            fileFailed(source, error.what());
        }
        // The main window was free when the batch started, but events are handled between frames
        // and another run can have begun since. No file is to blame, so this error names none.
        if (end == BatchTarget::RunEnd::NotStarted) {
            throw Error(kRunInProgress);
        }
        // The run was ended from the main window and not with this window's Stop, so the batch has
        // to be put into the Stopping state here for the check below to end it.
        if (end == BatchTarget::RunEnd::Stopped && !stopSeen()) {
            setState(BatchState::Stopping);
        }
        QCoreApplication::processEvents();
        if (stopSeen()) {
            return false;
        }
        const engine::Bitmap* picture = nullptr;
        try {
            // Asked for again after the run: the main window now holds the stereogram, where
            // before it held the picture loaded.
            picture = &m_target.batchPicture();
        } catch (const std::exception& error) {
            fileFailed(source, error.what());
        }
        // Waits until the encoder can take another frame, which keeps rendering from running ahead
        // of it. A stop during the wait drops the frame just rendered.
        if (!whileWaiting([&] { return encoder.ready(kPatience); })) {
            return false;
        }
        // A copy: Image1 holds the next frame while this one is encoded.
        if (const std::optional<AnimationEncoder::Failure> failure = encoder.add(*picture, source)) {
            failed(*failure);
        }
        ++frames;
        return true;
    };

    // Only sets what the window shows. The callers return right after it, and that ends the
    // encoder.
    const auto stopped = [this] {
        setWindowTitle(kCaption);
        m_statusLbl->setPlainText(QStringLiteral("Process stopped."));
    };
    // Handling events lets the list change while the batch is ending, so the index is checked
    // against the list as it is now and not only against the count taken at the start.
    for (std::int64_t i = 0; i < count && i < m_batch.count(); ++i) {
        // A copy, because a reference into the list could be left dangling if the list changed
        // while events are handled.
        const std::string path = m_batch.files()[static_cast<std::size_t>(i)];
        if (!platform::isVideoFileName(path)) {
            // Passed as a function so that the loading happens inside renderFrame, after its check
            // for a stop and where an error gets the file's name.
            const auto load = [&] {
                if (fullDepth) {
                    m_target.loadBatchDepthMap(path);
                } else {
                    m_target.loadBatchPicture(path);
                }
            };
            if (!renderFrame(static_cast<double>(i), path, load)) {
                stopped();
                return;
            }
            continue;
        }
        // A video: its frames one after the other, decoded as they are due.
        std::unique_ptr<platform::VideoReader> reader;
        try {
            reader = std::make_unique<platform::VideoReader>(path);
        } catch (const std::exception& error) {
            fileFailed(path, error.what());
        }
        // Used for the progress only; the loop ends when the reader has no more frames. When the
        // number is not above 0, the progress stays at the start of this entry.
        const std::int64_t announced = reader->info().frames;
        for (;;) {
            engine::GreyImage grey;
            bool got = false;
            try {
                got = reader->nextGrey(grey);
            } catch (const std::exception& error) {
                fileFailed(path, error.what());
            }
            if (!got) {
                break;
            }
            // The frame just read is number n, so n - 1 are done. In the second of two entries,
            // frame 51 of 100 gives 1 + 50/100 = 1.5, shown as 75%. The min keeps a video with
            // more frames than announced within its own share.
            const std::int64_t n = reader->framesRead();
            const double done =
                static_cast<double>(i) +
                (announced > 0 ? static_cast<double>(std::min(n - 1, announced)) / static_cast<double>(announced) : 0);
            const std::string name = path + ", frame " + std::to_string(n);
            // Errors are reported under the path alone, while the main window gets the name with
            // the frame number. The image may be moved out because renderFrame calls the function
            // at most once and each round starts with a new one.
            if (!renderFrame(done, path, [&] { m_target.loadBatchDepthFrame(std::move(grey), name); })) {
                stopped();
                return;
            }
        }
    }
    // Reached when, for example, the list holds only videos without frames. It comes before
    // close(), so no file without frames is finished.
    if (frames == 0) {
        throw Error("The list gave no frame");
    }
    setWindowTitle(QStringLiteral("Generating Animation - Writing the file"));
    encoder.close();
    // abandon() is asked only after a stop was seen. When it returns true the file is already
    // being put in place: the stop comes too late, and the code goes on to report the result as
    // usual.
    if (!whileWaiting([&] { return encoder.ended(kPatience); }) && !encoder.abandon()) {
        // Stopped before the file was being put in place: nothing is written.
        stopped();
        return;
    }
    // Writing ends on the encoder's thread, so an error there is known only now. It has to be
    // looked at before the file is recorded as the last animation.
    if (const std::optional<AnimationEncoder::Failure> failure = encoder.failure()) {
        failed(*failure);
    }
    m_bufferLbl->setText(decodePath(file));
    m_lastAnimation = file;
    // Counts up even when the same file name is written again, which the name alone would not
    // show.
    ++m_animationsMade;
    // The seed makes the same animation again, here or with tessellon-render --animate --seed.
    QString after = QStringLiteral(" (seed %1)").arg(seed);
    // Replaces the text above when frames lost colours, for example " (seed 7; 12 of 48 frames had
    // more than 256 colours: reduced)".
    if (const std::int64_t reduced = encoder.reducedFrames(); reduced > 0) {
        after = QStringLiteral(" (seed %1; %2 of %3 frames had more than 256 colours: reduced)")
                    .arg(seed)
                    .arg(reduced)
                    .arg(frames);
    }
    m_statusLbl->setPathText(QStringLiteral("Saved as: "), decodePath(file), after);
}

} // namespace tessellon::forms

/*
 * Plays an animation frame by frame in a window, on top of a reader that only goes forward.
 * PlayerFrames decodes on demand and keeps the latest frames within a memory budget, so short
 * steps back are cheap and longer ones read the file again from its start. In the window, play()
 * starts a clock, schedule() arms a one-shot timer, and tick() shows the next frame and schedules
 * again until pause() or the end. Opening, stepping and playing all go through showFrame(), the
 * one place that moves the current index, and showState() then brings buttons and frame label into
 * line.
 */
#include "forms/Player.h"

#include "engine/Error.h"
#include "forms/PictureControl.h"
#include "platform/desktop/ErrorGuard.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessellon::forms {

namespace {

// Pairs of a label and its patterns, with | between all parts; the patterns of one entry are
// parted by semicolons.
constexpr const char* kOpenFilter =
    "Animations (*.gif;*.mp4;*.webm;*.mkv;*.mov;*.m4v)|*.gif;*.mp4;*.webm;*.mkv;*.mov;*.m4v|"
    "Animated GIF pictures (*.gif)|*.gif|"
    "Videos (*.mp4;*.webm;*.mkv;*.mov;*.m4v)|*.mp4;*.webm;*.mkv;*.mov;*.m4v";

// The factors are widened before they are multiplied, so the product is not formed in int.
std::size_t frameBytes(const engine::Bitmap& frame) {
    return static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height()) * sizeof(engine::TColor);
}

QString decodePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// "29.97", "30", "12.5": the rate as people write it.
QString rateText(const platform::FrameRate& rate) {
    // Three fixed decimals guarantee a point, where the trimming of zeros stops: "30.000" becomes
    // "30." and then "30", and the zero of "30" itself is not lost.
    QString text = QString::number(rate.value(), 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    button->setToolTip(QString::fromUtf8(hint));
    return button;
}

} // namespace

// ---- the frames ----

PlayerFrames::PlayerFrames(std::string fileName, std::size_t memoryBudget)
    : m_fileName(std::move(fileName)), m_budget(memoryBudget) {
    open();
    m_info = m_reader->info();
    // Decoding the first frame here makes a file without one fail at construction, so an object
    // that exists has had at least one frame.
    if (frame(0) == nullptr) {
        throw Error("Video is not valid");
    }
}

// Puts the reader and the held frames back to the start together: the reader's next frame must be
// number m_first + m_frames.size(), or frames would be stored under wrong numbers. m_count is left
// alone, since an end once found still holds for the same file.
void PlayerFrames::open() {
    m_reader = std::make_unique<platform::VideoReader>(m_fileName);
    m_frames.clear();
    m_first = 0;
    ++m_opened;
}

// Gives frame `index`, counted from 0, or null before the first and past the last. With room for
// three frames and 0 to 2 held, asking for 5 decodes 3, 4 and 5 and drops 0, 1 and 2, so m_first
// becomes 3; asking for 2 after that reopens the file and decodes 0 to 2 again. The pointer is
// into the held frames, so a later call may end its life.
const engine::Bitmap* PlayerFrames::frame(std::int64_t index) {
    if (index < 0 || (m_count && index >= *m_count)) {
        return nullptr;
    }
    const auto held = static_cast<std::int64_t>(m_frames.size());
    if (index >= m_first && index < m_first + held) {
        return &m_frames[static_cast<std::size_t>(index - m_first)];
    }
    if (index < m_first) {
        // Gone from memory: the file again from its start (a reader cannot go back).
        open();
    }
    while (m_first + static_cast<std::int64_t>(m_frames.size()) <= index) {
        engine::Bitmap next;
        bool got = false;
        try {
            got = m_reader->nextColour(next);
        } catch (...) {
            // The animation ends before the damage; what came before it still plays.
            m_count = m_first + static_cast<std::int64_t>(m_frames.size());
            throw;
        }
        if (!got) {
            // The end is known only once a read goes past it; from here on the check at the top
            // answers without the reader.
            m_count = m_first + static_cast<std::int64_t>(m_frames.size());
            return nullptr;
        }
        const std::size_t bytes = frameBytes(next);
        m_frames.push_back(std::move(next));
        // The oldest go first; the newest stays whatever its size.
        while (m_frames.size() > 1 && m_frames.size() * bytes > m_budget) {
            m_frames.pop_front();
            ++m_first;
        }
    }
    // The loop ends as soon as frame `index` has been added, so it is the newest one held.
    return &m_frames.back();
}

// ---- the window ----

TPlayerForm::TPlayerForm(const Services& services, QWidget* parent, std::size_t frameMemory)
    : QWidget(parent, Qt::Window), m_services(services), m_frameMemory(frameMemory) {
    setObjectName("PlayerForm");
    setWindowTitle(kCaption);
    resize(520, 420);
    m_openDialog.name = "PlayerOpenDialog";
    m_openDialog.kind = platform::FileDialogKind::Open;
    m_openDialog.filter = kOpenFilter;
    m_openDialog.title = "Play Animation";

    auto* layout = new QVBoxLayout(this);
    m_infoLbl = new QLabel(QStringLiteral("No animation: open an animated GIF or a video."), this);
    m_infoLbl->setObjectName("InfoLbl");
    m_infoLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_infoLbl);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName("PlayerScrollBox");
    m_scrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_playerImage = new PictureControl;
    m_playerImage->setObjectName("PlayerImage");
    // Each frame resizes the control, which gives the scroll box its scroll range.
    m_playerImage->setAutoSize(true);
    m_scrollBox->setWidget(m_playerImage);
    layout->addWidget(m_scrollBox, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    m_openBtn = makeButton(this, "OpenBtn", "&Open...", "Open an animated GIF or a video.");
    m_stepBackBtn = makeButton(this, "StepBackBtn", "< &Back", "One frame back.");
    m_playBtn = makeButton(this, "PlayBtn", "&Play", "Play at the animation's frame rate, or pause.");
    m_stepBtn = makeButton(this, "StepBtn", "&Next >", "One frame on.");
    m_loopCheck = new QCheckBox(QStringLiteral("&Loop"), this);
    m_loopCheck->setObjectName("LoopCheck");
    m_loopCheck->setChecked(true);
    m_loopCheck->setToolTip(QStringLiteral("After the last frame, play from the first again."));
    m_frameLbl = new QLabel(this);
    m_frameLbl->setObjectName("FrameLbl");
    m_closeBtn = makeButton(this, "CloseBtn", "&Close", "");
    buttons->addWidget(m_openBtn);
    buttons->addSpacing(12);
    buttons->addWidget(m_stepBackBtn);
    buttons->addWidget(m_playBtn);
    buttons->addWidget(m_stepBtn);
    buttons->addWidget(m_loopCheck);
    buttons->addSpacing(12);
    buttons->addWidget(m_frameLbl, 1);
    buttons->addWidget(m_closeBtn);
    // "&Pause" and "&Play" share one button and one key; the button is as wide as its wider text.
    m_playBtn->setText(QStringLiteral("&Pause"));
    m_playBtn->setMinimumWidth(m_playBtn->sizeHint().width());
    m_playBtn->setText(QStringLiteral("&Play"));

    m_timer = new QTimer(this);
    m_timer->setObjectName("PlayTimer");
    // One shot at a time: tick() arms the timer again after its frame is shown, so a slow decode
    // cannot make timeouts pile up.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { guarded([this] { tick(); }); });
    connect(m_openBtn, &QPushButton::clicked, this, [this] { guarded([this] { OpenBtnClick(); }); });
    connect(m_playBtn, &QPushButton::clicked, this, [this] { guarded([this] { PlayBtnClick(); }); });
    connect(m_stepBackBtn, &QPushButton::clicked, this, [this] { guarded([this] { StepBackBtnClick(); }); });
    connect(m_stepBtn, &QPushButton::clicked, this, [this] { guarded([this] { StepBtnClick(); }); });
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);
    // Needs all the buttons and labels above to exist; with no animation yet it disables play and
    // both steps.
    showState();
}

TPlayerForm::~TPlayerForm() = default;

// Qt does not support exceptions that leave a slot through its event loop, so the handlers that
// can throw are run through here.
void TPlayerForm::guarded(const std::function<void()>& handler) {
    platform::runGuarded(m_services.dialogs, handler, this);
}

void TPlayerForm::openAnimation(const std::string& fileName) {
    pause();
    std::unique_ptr<PlayerFrames> frames;
    try {
        // Built apart from m_frames: if the file cannot be opened, the previous animation stays
        // loaded, paused, with its name and index.
        frames = std::make_unique<PlayerFrames>(fileName, m_frameMemory);
    } catch (const std::exception& error) {
        throw Error(platform::namingFile(decodePath(fileName).toStdString(), error.what()));
    }
    m_frames = std::move(frames);
    m_fileName = fileName;
    m_index = -1;
    const platform::VideoInfo& info = m_frames->info();
    const QString name = QFileInfo(decodePath(fileName)).fileName();
    setWindowTitle(QStringLiteral("%1 - %2").arg(QString::fromUtf8(kCaption), name));
    m_infoLbl->setText(QStringLiteral("%1: %2 x %3 pixels, %4 frames a second")
                           .arg(decodePath(fileName))
                           .arg(info.width)
                           .arg(info.height)
                           .arg(rateText(info.rate)));
    // The constructor of PlayerFrames has left frame 0 in memory, so this decodes nothing.
    showFrame(0);

    fitToFrame(QSize(info.width, info.height));
}

void TPlayerForm::fitToFrame(QSize frame) {
    // The window as large as the frame needs, where the screen has room; a larger one scrolls.
    // Measured from the layout's hints: a window not shown yet has laid nothing out.
    const int frameWidth = 2 * m_scrollBox->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    // The height of everything but the scroll box: labels, buttons, spacing and margins.
    const int others = layout()->sizeHint().height() - m_scrollBox->sizeHint().height();
    QSize wanted(std::max(frame.width() + frameWidth + margins.left() + margins.right(), minimumSizeHint().width()),
                 frame.height() + frameWidth + others);
    if (const QScreen* screen = this->screen()) {
        // At most four fifths of the free screen area each way: 1536 x 832 on 1920 x 1040.
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 4 / 5);
    }
    resize(wanted);
}

// Milliseconds for one frame, kept as a fraction: 25/1 gives 40, 30000/1001 about 33.37.
double TPlayerForm::frameMs() const {
    const platform::FrameRate rate = m_frames ? m_frames->info().rate : platform::FrameRate{};
    return 1000.0 * rate.den / rate.num;
}

void TPlayerForm::play() {
    if (!m_frames) {
        return;
    }
    // At the end of an animation that does not loop, play starts from its first frame.
    if (!m_loopCheck->isChecked() && m_frames->count() && m_index + 1 >= *m_frames->count()) {
        // Comes before m_playing is set, so an error here leaves the window paused.
        showFrame(0);
    }
    m_playing = true;
    m_clock.start();
    m_shownSinceStart = 0;
    schedule();
    showState();
}

void TPlayerForm::pause() {
    m_playing = false;
    m_timer->stop();
    showState();
}

// At 40 ms a frame with two frames shown, the next is due at 120: at 105 the timer waits 15 ms. At
// 130 it fires at once and the due times stand, so the lag is made up; at 170 the lag of 50
// exceeds one frame, and the clock starts afresh with a wait of 40. Counting from the start of the
// play keeps the rounding of single waits from adding up.
void TPlayerForm::schedule() {
    // Frame n of a play is due n frame times after it started; one that comes late (a slow
    // decode, a busy machine) restarts the clock from itself rather than hurrying the next ones.
    const double due = static_cast<double>(m_shownSinceStart + 1) * frameMs();
    double wait = due - static_cast<double>(m_clock.elapsed());
    if (wait < -frameMs()) {
        m_clock.start();
        m_shownSinceStart = 0;
        wait = frameMs();
    }
    m_timer->start(static_cast<int>(std::lround(std::max(0.0, wait))));
}

void TPlayerForm::tick() {
    try {
        if (!showFrame(m_index + 1)) {
            // Past the last frame a loop goes on with frame 0. Without a loop, or if that cannot
            // be shown either, the play ends here with the timer not armed again.
            if (!m_loopCheck->isChecked() || !showFrame(0)) {
                pause();
                return;
            }
        }
    } catch (...) {
        // Stops the play before the error goes on, so that the buttons do not stay in the playing
        // state with no timer running.
        pause();
        throw;
    }
    ++m_shownSinceStart;
    schedule();
}

// Shows frame `index` and returns true. If there is no such frame it returns false, and on a read
// error it throws with the file named; in both cases the index and the picture stay as they were.
bool TPlayerForm::showFrame(std::int64_t index) {
    const engine::Bitmap* frame = nullptr;
    try {
        frame = m_frames ? m_frames->frame(index) : nullptr;
    } catch (const std::exception& error) {
        showState();
        throw Error(platform::namingFile(decodePath(m_fileName).toStdString(), error.what()));
    }
    if (frame == nullptr) {
        // The failed read may just have found the end, so the label can now give the true count.
        showState();
        return false;
    }
    m_index = index;
    // The held frame is passed as const and stays intact for a later step back.
    m_playerImage->setPicture(platform::Picture::fromBitmap(*frame));
    showState();
    return true;
}

void TPlayerForm::showState() {
    const bool has = m_frames != nullptr;
    const bool running = m_playing;
    m_playBtn->setText(running ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
    m_playBtn->setEnabled(has);
    m_stepBtn->setEnabled(has && !running);
    // Only stepping back is barred at its end; Next stays enabled on the last frame, where a loop
    // leads to the first.
    m_stepBackBtn->setEnabled(has && !running && m_index > 0);
    if (!has) {
        m_frameLbl->clear();
        return;
    }
    QString text = QStringLiteral("Frame %1").arg(m_index + 1);
    const std::optional<std::int64_t> count = m_frames->count();
    // The count found by reading to the end goes before the number the file itself states, which
    // is used only if it is above 0.
    if (count) {
        text += QStringLiteral(" of %1").arg(*count);
    } else if (m_frames->info().frames > 0) {
        text += QStringLiteral(" of %1").arg(m_frames->info().frames);
    }
    m_frameLbl->setText(text);
}

void TPlayerForm::OpenBtnClick() {
    if (!m_services.dialogs.execute(m_openDialog, this)) {
        // A cancelled dialog leaves the loaded animation in place.
        return;
    }
    openAnimation(m_openDialog.fileName);
    play();
}

void TPlayerForm::PlayBtnClick() {
    if (m_playing) {
        pause();
    } else {
        play();
    }
}

void TPlayerForm::StepBtnClick() {
    pause();
    // On from the last frame: the first again, as a loop goes on.
    if (!showFrame(m_index + 1) && m_loopCheck->isChecked()) {
        showFrame(0);
    }
}

void TPlayerForm::StepBackBtnClick() {
    pause();
    // From the first frame this asks for -1, which PlayerFrames::frame() answers with null, so
    // nothing moves.
    showFrame(m_index - 1);
}

void TPlayerForm::hideEvent(QHideEvent* event) {
    // Without this the timer would go on decoding frames for a hidden window. Closing comes
    // through here as well, and showing the window again does not resume the play.
    pause();
    QWidget::hideEvent(event);
}

} // namespace tessellon::forms

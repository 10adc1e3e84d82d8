#pragma once

#include "forms/Services.h"
#include "platform/desktop/Dialogs.h"
#include "platform/io/Video.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace tessellon::forms {

class PictureControl;

// The frames of one animation file, decoded as they are asked for and kept within a memory
// budget: the frames most recently decoded stay (at least the last one, whatever its size), so
// stepping back a little and looping a short animation decode nothing again; a frame before them
// is reached by reading the file again from its start. Frames are numbered from 0.
class PlayerFrames {
  public:
    // Opens the file and decodes its first frame. Throws Error as platform::VideoReader does ("Video
    // is not valid" for one without any frame).
    PlayerFrames(std::string fileName, std::size_t memoryBudget);

    const platform::VideoInfo& info() const { return m_info; }
    // Frame `index`, or nullptr past the end (and for a negative index). Throws Error when the
    // file is damaged there (or can no longer be read); the frames before the damage stay
    // available, and the animation ends before it from then on.
    const engine::Bitmap* frame(std::int64_t index);
    // The number of frames, once the end (or damage) has been reached.
    std::optional<std::int64_t> count() const { return m_count; }
    // Frames held now, and how often the file was opened (for tests of the budget).
    std::size_t held() const { return m_frames.size(); }
    int opened() const { return m_opened; }

  private:
    void open();

    std::string m_fileName;
    std::size_t m_budget;
    std::unique_ptr<platform::VideoReader> m_reader; // its next frame is m_first + m_frames.size()
    platform::VideoInfo m_info;
    std::deque<engine::Bitmap> m_frames; // frames m_first, m_first + 1, ...
    std::int64_t m_first = 0;
    std::optional<std::int64_t> m_count;
    int m_opened = 0;
};

// View > Play Animation: a small player for an animation, the one Generate List made last or an
// animated GIF or video the user opens, each frame shown unscaled at the file's frame rate. Play
// and Pause, a frame back and a frame on, and looping at the end (on unless unticked). Frames are
// decoded on the user-interface thread as they are due; a frame that is late is shown late rather
// than skipped, and the clock starts again from it, so every frame is seen.
//
// Controls (object names): OpenBtn, StepBackBtn, PlayBtn ("&Play" or "&Pause"), StepBtn,
// LoopCheck, FrameLbl ("Frame 3 of 48"), InfoLbl (the size, the rate, the file), PlayerImage,
// CloseBtn; the open dialog PlayerOpenDialog. Closing the window pauses it.
class TPlayerForm : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Play Animation";
    // What the decoded frames may hold in memory: 32 frames of 1920 x 1080.
    static constexpr std::size_t kFrameMemory = std::size_t{256} << 20;

    TPlayerForm(const Services& services, QWidget* parent, std::size_t frameMemory = kFrameMemory);
    ~TPlayerForm() override;

    // Opens an animation and shows its first frame, paused. Throws Error naming the file when it
    // cannot be read; the window then keeps what it showed.
    void openAnimation(const std::string& fileName);
    // The file shown, empty before the first.
    const std::string& fileName() const { return m_fileName; }
    bool hasAnimation() const { return m_frames != nullptr; }

    void play();
    void pause();
    bool playing() const { return m_playing; }
    // The frame shown, from 0; -1 before the first animation.
    std::int64_t frameIndex() const { return m_index; }
    // The time from one frame to the next while playing, in milliseconds.
    double frameMs() const;

    // --- handlers; they let tessellon::Error through ---
    // The open dialog; on OK the animation chosen is opened and plays.
    void OpenBtnClick();
    void PlayBtnClick();
    void StepBackBtnClick();
    void StepBtnClick();

    QPushButton& playBtn() { return *m_playBtn; }
    QPushButton& stepBtn() { return *m_stepBtn; }
    QPushButton& stepBackBtn() { return *m_stepBackBtn; }
    QCheckBox& loopCheck() { return *m_loopCheck; }
    QLabel& frameLbl() { return *m_frameLbl; }
    QLabel& infoLbl() { return *m_infoLbl; }
    PictureControl& playerImage() { return *m_playerImage; }
    platform::FileDialog& openDialog() { return m_openDialog; }
    const PlayerFrames* frames() const { return m_frames.get(); }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void guarded(const std::function<void()>& handler);
    // Shows frame `index` when there is one; returns whether there was.
    bool showFrame(std::int64_t index);
    // While playing: the next frame (the first again after the last, when looping), then the
    // timer for the one after it. Pauses at an error, which it lets through.
    void tick();
    void schedule();
    void showState();
    void fitToFrame(QSize frame);

    Services m_services;
    std::size_t m_frameMemory;
    std::unique_ptr<PlayerFrames> m_frames;
    std::string m_fileName;
    std::int64_t m_index = -1;
    bool m_playing = false;
    // The clock of a play: frames shown since it started.
    QElapsedTimer m_clock;
    std::int64_t m_shownSinceStart = 0;

    QLabel* m_infoLbl = nullptr;
    QScrollArea* m_scrollBox = nullptr;
    PictureControl* m_playerImage = nullptr;
    QPushButton* m_openBtn = nullptr;
    QPushButton* m_stepBackBtn = nullptr;
    QPushButton* m_playBtn = nullptr;
    QPushButton* m_stepBtn = nullptr;
    QCheckBox* m_loopCheck = nullptr;
    QLabel* m_frameLbl = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QTimer* m_timer = nullptr;
    platform::FileDialog m_openDialog;
};

} // namespace tessellon::forms

#pragma once

#include "engine/Reveal.h"
#include "engine/StereoPreview.h"
#include "forms/Services.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace tessellon::forms {

class PictureControl;

// View > 3D Preview: a window of its own with the scene the main window holds, as the two eyes
// see it (engine/StereoPreview.h), for those who cannot free-view: a red/cyan anaglyph, the two
// views side by side for parallel or for crossed viewing, or the two views alternating (a wiggle).
// The scene is the main window's depth map in full depth (with its choices and the pattern width
// a run would use), or else the depth revealed from its picture; for a revealed depth its own
// "Cross-eyed stereogram" says which end of the separations is near. Save As writes what is
// shown: the still pictures as PNG or BMP, the wiggle as an animated GIF.
class TPreview3DForm : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Anaglyph = 0, ParallelPair = 1, CrossedPair = 2, Wiggle = 3 };
    // How long each view of the wiggle stays, in milliseconds.
    static constexpr int kWiggleMs = 140;

    TPreview3DForm(const Services& services, QWidget* parent);

    // A depth map's scene; `source` says what it is.
    void showScene(engine::PreviewScene scene, const std::string& source);
    // A revealed depth: its scene follows the cross-eyed check.
    void showRevealed(engine::RevealedDepth depth, const std::string& source);

    // --- handlers; they let tessellon::Error through ---
    void KindComboChange();
    void CrossEyedCheckClick();
    void SaveAsBtnClick();

    QComboBox& kindCombo() { return *m_kindCombo; }
    QCheckBox& crossEyedCheck() { return *m_crossEyedCheck; }
    QLabel& sourceLbl() { return *m_sourceLbl; }
    PictureControl& previewImage() { return *m_previewImage; }
    QPushButton& saveAsBtn() { return *m_saveAsBtn; }
    platform::FileDialog& saveDialog() { return m_saveDialog; }
    QTimer& wiggleTimer() { return *m_wiggleTimer; }
    const std::optional<engine::StereoViews>& views() const { return m_views; }

  private:
    void render(engine::PreviewScene scene);
    void showKind();
    void wiggleStep();
    void guarded(const std::function<void()>& handler);

    Services m_services;
    std::optional<engine::RevealedDepth> m_revealed;
    std::optional<engine::StereoViews> m_views;
    bool m_wiggleRight = false;
    QComboBox* m_kindCombo = nullptr;
    QCheckBox* m_crossEyedCheck = nullptr;
    QLabel* m_sourceLbl = nullptr;
    QScrollArea* m_scrollBox = nullptr;
    PictureControl* m_previewImage = nullptr;
    QPushButton* m_saveAsBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QTimer* m_wiggleTimer = nullptr;
    platform::FileDialog m_saveDialog;
};

} // namespace tessellon::forms

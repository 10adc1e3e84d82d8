#pragma once

#include "engine/Bitmap.h"
#include "engine/Reveal.h"
#include "forms/Services.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tessellon::forms {

class PictureControl;

// View > Reveal Depth: a window of its own with the depth revealed from a copy of the picture the
// main window held when it was chosen (a stereogram from any program, opened or pasted), shown as
// the depth file has it (white the smallest separation, black the largest; where no repeat was
// found, dark red), or as the picture against itself shifted by its far separation. Its own
// "Cross-eyed viewing" reveals the picture again as a cross-eyed one. Save As writes the revealed
// depth as its PNG file (engine/Reveal.h), or the shifted-difference view as a PNG or BMP picture.
// It never changes the main window's picture.
class TRevealForm : public QWidget {
    Q_OBJECT
  public:
    TRevealForm(const Services& services, QWidget* parent);

    // Reveals the depth of a copy of `picture` (its name shown in the title) and shows it.
    // A picture in which no repeat is found shows the message instead and saves nothing.
    void reveal(const engine::Bitmap& picture, const std::string& name);

    // What is shown: the revealed depth (0) or the shifted difference (1).
    enum class View { Depth = 0, ShiftedDifference = 1 };

    // --- handlers; they let tessellon::Error through ---
    void SaveAsBtnClick();
    void ViewComboChange();
    void CrossEyedCheckClick();

    QComboBox& viewCombo() { return *m_viewCombo; }
    QCheckBox& crossEyedCheck() { return *m_crossEyedCheck; }
    QLabel& rangeLbl() { return *m_rangeLbl; }
    PictureControl& revealImage() { return *m_revealImage; }
    QPushButton& saveAsBtn() { return *m_saveAsBtn; }
    platform::FileDialog& saveDialog() { return m_saveDialog; }
    const std::optional<engine::RevealedDepth>& depth() const { return m_depth; }

    // The picture of a revealed depth as the window shows it.
    static engine::Bitmap depthPicture(const engine::RevealedDepth& depth);
    static constexpr engine::TColor kNotFoundColour = 0x000080u; // dark red

  private:
    void run();
    void showView(View view);
    void guarded(const std::function<void()>& handler);

    Services m_services;
    engine::Bitmap m_picture;
    std::optional<engine::RevealedDepth> m_depth;
    QComboBox* m_viewCombo = nullptr;
    QCheckBox* m_crossEyedCheck = nullptr;
    QLabel* m_rangeLbl = nullptr;
    QScrollArea* m_scrollBox = nullptr;
    PictureControl* m_revealImage = nullptr;
    QPushButton* m_saveAsBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    platform::FileDialog m_saveDialog;
};

} // namespace tessellon::forms

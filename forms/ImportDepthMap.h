#pragma once

#include "engine/GreyDepth.h"
#include "platform/desktop/Dialogs.h"
#include "state/DepthMapChoices.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace tessellon::forms {

// The file dialog of Import Depth Map: PNG first, where depth maps mostly come from, then every
// picture kind the program opens.
platform::FileDialog importDepthMapFileDialog();

// The choices of a greyscale depth map import, with a preview that follows every change. Two
// modes: "Depth colours (16 levels)" cuts the grey scale into levels, each a depth colour with its
// depth between the far and the near depth; "Full depth" keeps the grey map, every grey a depth of
// its own between the far plane and the near depth, with its oversampling and the choice of
// cross-eyed viewing. Which end of the grey scale is near applies to both. The controls that do
// not apply to the mode shown are disabled (and keep their values). The window that opens it
// keeps the choices between uses.
class TImportDepthMapForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kPreviewSize = 256;
    // The largest depth either box takes, either way: far beyond any pattern width in use.
    static constexpr int kDepthLimit = state::kDepthMapDepthLimit;

    // `grey` is only read while the dialog is built; the preview keeps its own reduced copy.
    TImportDepthMapForm(const engine::GreyImage& grey,
                        const state::DepthMapChoices& choices,
                        QWidget* parent = nullptr);

    // The choices as the controls show them.
    state::DepthMapChoices choices() const;

    // Asked with the choices shown when OK is pressed: false refuses them and keeps the dialog
    // open to change them (the check tells the user why). Without a check OK always closes.
    void setAcceptCheck(std::function<bool(const state::DepthMapChoices&)> check);
    void accept() override;

    QRadioButton& depthColoursBtn() { return *m_depthColoursBtn; }
    QRadioButton& fullDepthBtn() { return *m_fullDepthBtn; }
    QSpinBox& levelsEdit() { return *m_levelsEdit; }
    QSpinBox& nearDepthEdit() { return *m_nearDepthEdit; }
    QSpinBox& farDepthEdit() { return *m_farDepthEdit; }
    QSpinBox& oversampleEdit() { return *m_oversampleEdit; }
    QCheckBox& crossEyedCheck() { return *m_crossEyedCheck; }
    QRadioButton& whiteNearBtn() { return *m_whiteNearBtn; }
    QRadioButton& blackNearBtn() { return *m_blackNearBtn; }
    QLabel& previewImage() { return *m_previewImage; }
    QLabel& depthsLbl() { return *m_depthsLbl; }
    QLabel& colourNoteLbl() { return *m_colourNoteLbl; }

  private:
    void showMode();
    void updatePreview();

    engine::GreyImage m_preview; // the picture reduced to the preview's size
    QRadioButton* m_depthColoursBtn = nullptr;
    QRadioButton* m_fullDepthBtn = nullptr;
    QSpinBox* m_levelsEdit = nullptr;
    QSpinBox* m_nearDepthEdit = nullptr;
    QSpinBox* m_farDepthEdit = nullptr;
    QSpinBox* m_oversampleEdit = nullptr;
    QCheckBox* m_crossEyedCheck = nullptr;
    QRadioButton* m_whiteNearBtn = nullptr;
    QRadioButton* m_blackNearBtn = nullptr;
    QLabel* m_previewImage = nullptr;
    QLabel* m_depthsLbl = nullptr;
    QLabel* m_colourNoteLbl = nullptr;
    // The controls of each mode alone, with their labels: enabled while their mode is shown.
    std::vector<QWidget*> m_depthColoursOnly;
    std::vector<QWidget*> m_fullDepthOnly;
    std::function<bool(const state::DepthMapChoices&)> m_acceptCheck;
};

} // namespace tessellon::forms

#pragma once

#include "engine/GreyDepth.h"
#include "engine/SizePlan.h"
#include "platform/desktop/Dialogs.h"
#include "state/DepthMapChoices.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tessellon::forms {

// The file dialog of Import Depth Map: PNG first, where depth maps mostly come from, then every
// picture kind the program opens.
platform::FileDialog importDepthMapFileDialog();

// How a full-depth import sizes the stereogram for its medium (engine/SizePlan.h): on this
// screen, at the resolution the desktop reports for it, or printed at a resolution; for eyes so
// far apart, with a depth range in millimetres or as a share of the far separation. Kept by the
// window that opens the dialog while the program runs.
struct MediumChoices {
    bool enabled = false;
    bool print = false; // printed at printDpi; else this screen
    int printDpi = 300;
    double eyeSeparationMm = engine::kDefaultEyeSeparationMm;
    std::string depthRange = "6.35 mm";

    friend bool operator==(const MediumChoices&, const MediumChoices&) = default;
};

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

    // The sizes for the medium: the choices shown, the screen's resolution, and the width of a
    // loaded pattern a run would use (nullopt for a random pattern, whose width the plan
    // chooses). With sizing on, the near depth box shows the plan's near depth and cannot be
    // changed, and a label shows the plan in millimetres and pixels with its warnings.
    void setMedium(const MediumChoices& medium, double screenDpi, std::optional<std::int64_t> fixedPatternWidth);
    MediumChoices medium() const;
    // The plan shown, when full depth is chosen with sizing on (its problem, if any, included).
    std::optional<engine::SizePlan> sizePlan() const;
    // The resolution the plan is for.
    double mediumDpi() const;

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
    QCheckBox& sizeForMediumCheck() { return *m_sizeForMediumCheck; }
    QRadioButton& screenMediumBtn() { return *m_screenMediumBtn; }
    QRadioButton& printMediumBtn() { return *m_printMediumBtn; }
    QSpinBox& printDpiEdit() { return *m_printDpiEdit; }
    QDoubleSpinBox& eyeSeparationEdit() { return *m_eyeSeparationEdit; }
    QLineEdit& depthRangeEdit() { return *m_depthRangeEdit; }
    QLabel& sizesLbl() { return *m_sizesLbl; }
    QLabel& sizeWarningLbl() { return *m_sizeWarningLbl; }

  private:
    void showMode();
    void updatePreview();
    QGroupBox* createMediumGroup();
    void updateSizes();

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
    QGroupBox* m_mediumGroup = nullptr;
    QCheckBox* m_sizeForMediumCheck = nullptr;
    QRadioButton* m_screenMediumBtn = nullptr;
    QRadioButton* m_printMediumBtn = nullptr;
    QSpinBox* m_printDpiEdit = nullptr;
    QDoubleSpinBox* m_eyeSeparationEdit = nullptr;
    QLineEdit* m_depthRangeEdit = nullptr;
    QLabel* m_sizesLbl = nullptr;
    QLabel* m_sizeWarningLbl = nullptr;
    double m_screenDpi = 96;
    std::optional<std::int64_t> m_fixedPatternWidth;
    // The controls of each mode alone, with their labels: enabled while their mode is shown.
    std::vector<QWidget*> m_depthColoursOnly;
    std::vector<QWidget*> m_fullDepthOnly;
    std::function<bool(const state::DepthMapChoices&)> m_acceptCheck;
};

} // namespace tessellon::forms

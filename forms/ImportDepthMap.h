#pragma once

#include "engine/GreyDepth.h"
#include "platform/desktop/Dialogs.h"

#include <QDialog>

#include <functional>

class QLabel;
class QRadioButton;
class QSpinBox;

namespace tessellon::forms {

// The file dialog of Import Depth Map: PNG first, where depth maps mostly come from, then every
// picture kind the program opens.
platform::FileDialog importDepthMapFileDialog();

// The choices of a greyscale depth map conversion: the number of levels, the near and far depths
// and which end of the grey scale is near, with a preview of the converted picture that follows
// every change. The window that opens it keeps the choices between uses.
class TImportDepthMapForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kPreviewSize = 256;
    // The largest depth either box takes, either way: far beyond any pattern width in use.
    static constexpr int kDepthLimit = 9999;

    // `grey` is only read while the dialog is built; the preview keeps its own reduced copy.
    TImportDepthMapForm(const engine::GreyImage& grey,
                        const engine::GreyDepthOptions& choices,
                        QWidget* parent = nullptr);

    // The choices as the controls show them.
    engine::GreyDepthOptions choices() const;

    // Asked with the choices shown when OK is pressed: false refuses them and keeps the dialog
    // open to change them (the check tells the user why). Without a check OK always closes.
    void setAcceptCheck(std::function<bool(const engine::GreyDepthOptions&)> check);
    void accept() override;

    QSpinBox& levelsEdit() { return *m_levelsEdit; }
    QSpinBox& nearDepthEdit() { return *m_nearDepthEdit; }
    QSpinBox& farDepthEdit() { return *m_farDepthEdit; }
    QRadioButton& whiteNearBtn() { return *m_whiteNearBtn; }
    QRadioButton& blackNearBtn() { return *m_blackNearBtn; }
    QLabel& previewImage() { return *m_previewImage; }
    QLabel& depthsLbl() { return *m_depthsLbl; }

  private:
    void updatePreview();

    engine::GreyImage m_preview; // the picture reduced to the preview's size
    QSpinBox* m_levelsEdit = nullptr;
    QSpinBox* m_nearDepthEdit = nullptr;
    QSpinBox* m_farDepthEdit = nullptr;
    QRadioButton* m_whiteNearBtn = nullptr;
    QRadioButton* m_blackNearBtn = nullptr;
    QLabel* m_previewImage = nullptr;
    QLabel* m_depthsLbl = nullptr;
    std::function<bool(const engine::GreyDepthOptions&)> m_acceptCheck;
};

} // namespace tessellon::forms

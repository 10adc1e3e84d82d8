/*
 * Edits four print settings as plain text, with an optional resolution for printing at true size.
 * The texts stay as typed until Done or Save runs checkFields, which replaces those that need
 * correcting. Save then writes the four texts to the state file, and loadPrintSettings puts such a
 * file's values back into the fields. The true-size choice is not part of that file; callers read
 * it through printAtTrueSize and trueSizeDpi. Save is enabled by a change of text and disabled
 * again after a successful write.
 */
#include "forms/PrintSettings.h"

#include "engine/Error.h"
#include "platform/desktop/ErrorGuard.h"
#include "state/AtomicFile.h"
#include "state/PrintSettings.h"
#include "state/StateFiles.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace tessellon::forms {

TPrintSettingsForm::TPrintSettingsForm(const Services& services, QWidget* parent)
    : FixedDialog(parent), m_services(services) {
    setObjectName("PrintSettingsForm");
    setWindowTitle("Print Settings");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    layout->addLayout(fields);

    // Must outlive the table below, whose text members are references into it.
    const state::PrintSettingsTexts defaults;
    const struct {
        // A reference to the member pointer, so the assignment in the loop sets m_xEdit and the
        // others.
        QLineEdit*& edit;
        const char* name;
        const char* label;
        const std::string& text;
        const char* hint;
    } list[] = {
        {m_xEdit,
         "XEdit",
         "&X:",
         defaults.x,
         "The smaller this number is, the closer the image will be to the left of the paper."},
        {m_yEdit,
         "YEdit",
         "&Y:",
         defaults.y,
         "The smaller this number is, the closer the image will be to the top of the paper."},
        {m_wRatioEdit,
         "WRatioEdit",
         "&Width ratio:",
         defaults.widthRatio,
         "The bigger the number is, the bigger the image will be printed."},
        {m_hRatioEdit,
         "HRatioEdit",
         "&Height ratio:",
         defaults.heightRatio,
         "The bigger the number is, the bigger the image will be printed."},
    };
    int row = 0;
    for (const auto& field : list) {
        field.edit = new QLineEdit(QString::fromStdString(field.text), this);
        field.edit->setObjectName(field.name);
        field.edit->setToolTip(field.hint);
        // Room for ten digits in the dialog's own font.
        field.edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        auto* label = new QLabel(field.label, this);
        label->setBuddy(field.edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(field.edit, row, 1);
        ++row;
    }

    auto* trueSize = new QHBoxLayout;
    layout->addLayout(trueSize);
    m_trueSizeChkBox = new QCheckBox("Print at &true size", this);
    m_trueSizeChkBox->setObjectName("TrueSizeChkBox");
    m_trueSizeChkBox->setToolTip("Each picture pixel prints at its size at this resolution, whatever the printer's, "
                                 "so the repeats of a stereogram sized for it measure what was planned.");
    m_trueSizeDpiEdit = new QSpinBox(this);
    m_trueSizeDpiEdit->setObjectName("TrueSizeDpiEdit");
    m_trueSizeDpiEdit->setRange(10, 10000);
    m_trueSizeDpiEdit->setValue(300);
    m_trueSizeDpiEdit->setSuffix(" dpi");
    m_trueSizeDpiEdit->setEnabled(false);
    trueSize->addWidget(m_trueSizeChkBox);
    trueSize->addWidget(m_trueSizeDpiEdit);
    // With true size on, the resolution decides the scale, so it becomes editable and the two
    // ratios are locked; X and Y stay editable either way. The toggled signal also fires when code
    // changes the check, which keeps the fields in step with it.
    connect(m_trueSizeChkBox, &QCheckBox::toggled, this, [this](bool on) {
        m_trueSizeDpiEdit->setEnabled(on);
        m_wRatioEdit->setEnabled(!on);
        m_hRatioEdit->setEnabled(!on);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    layout->addLayout(buttons);
    m_bitBtn1 = new QPushButton("&Done", this);
    m_bitBtn1->setObjectName("BitBtn1");
    m_bitBtn1->setDefault(true);
    m_savePrintSettingsBtn = new QPushButton("&Save", this);
    m_savePrintSettingsBtn->setObjectName("SavePrintSettingsBtn");
    m_savePrintSettingsBtn->setEnabled(false);
    buttons->addWidget(m_bitBtn1);
    buttons->addWidget(m_savePrintSettingsBtn);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_bitBtn1, &QPushButton::clicked, this, [this] {
        platform::runGuarded(m_services.dialogs, [this] { BitBtn1Click(); });
        // Outside the guarded call, so the dialog closes once runGuarded returns.
        accept();
    });
    connect(m_savePrintSettingsBtn, &QPushButton::clicked, this, [this] {
        platform::runGuarded(m_services.dialogs, [this] { SavePrintSettingsBtnClick(); });
    });
    // XEditChange, YEditChange, WRatioEditChange, HRatioEditChange: any change of a text, typed or
    // written by the program, means unsaved print settings.
    for (QLineEdit* edit : {m_xEdit, m_yEdit, m_wRatioEdit, m_hRatioEdit}) {
        // Connected after the defaults were filled in, so a new dialog starts with Save disabled.
        // The button is the context object: the connection ends with it.
        connect(edit, &QLineEdit::textChanged, m_savePrintSettingsBtn, [this] {
            m_savePrintSettingsBtn->setEnabled(true);
        });
    }
}

bool TPrintSettingsForm::printAtTrueSize() const {
    return m_trueSizeChkBox->isChecked();
}

int TPrintSettingsForm::trueSizeDpi() const {
    return m_trueSizeDpiEdit->value();
}

// Rounds to the nearest whole number, then the spin box clamps to 10 to 10000: 299.72 gives 300,
// and 4 gives 10. The check is left as it is.
void TPrintSettingsForm::setTrueSizeDpi(double dpi) {
    m_trueSizeDpiEdit->setValue(static_cast<int>(std::lround(dpi)));
}

// Fields are numbered 0 for X, 1 for Y, 2 for the width ratio and 3 for the height ratio; another
// number gives an empty string.
std::string TPrintSettingsForm::text(int field) const {
    const QLineEdit* edits[] = {m_xEdit, m_yEdit, m_wRatioEdit, m_hRatioEdit};
    if (field < 0 || field > 3) {
        return {};
    }
    return edits[field]->text().toStdString();
}

// A value the file does not give leaves its field's text alone. Writing a different text fires
// textChanged, so loading can enable Save.
void TPrintSettingsForm::loadPrintSettings(const std::string& path) {
    const state::LoadedPrintSettings loaded = state::LoadPrintSettings(path);
    const std::pair<const std::optional<std::string>*, QLineEdit*> fields[] = {
        {&loaded.x, m_xEdit},
        {&loaded.y, m_yEdit},
        {&loaded.widthRatio, m_wRatioEdit},
        {&loaded.heightRatio, m_hRatioEdit},
    };
    for (const auto& [word, edit] : fields) {
        if (word->has_value()) {
            edit->setText(QString::fromStdString(**word));
        }
    }
}

void TPrintSettingsForm::checkFields() {
    const std::pair<state::PrintField, QLineEdit*> fields[] = {
        {state::PrintField::X, m_xEdit},
        {state::PrintField::Y, m_yEdit},
        {state::PrintField::WidthRatio, m_wRatioEdit},
        {state::PrintField::HeightRatio, m_hRatioEdit},
    };
    // A correction depends on the decimal separator in the settings. The field is rewritten only
    // when one is returned, and that enables Save through textChanged.
    for (const auto& [field, edit] : fields) {
        const auto correction =
            state::printFieldCorrection(field, edit->text().toStdString(), m_services.settings.decimalSeparator());
        if (correction) {
            edit->setText(QString::fromStdString(*correction));
        }
    }
}

void TPrintSettingsForm::BitBtn1Click() {
    // Set before the check, so the result is Accepted even if checkFields throws, and also for a
    // caller that runs the handler without the button.
    setResult(QDialog::Accepted);
    checkFields();
}

void TPrintSettingsForm::SavePrintSettingsBtnClick() {
    // Runs first so that the file gets the corrected texts. Save must be disabled after it, as a
    // correction would enable the button again.
    checkFields();
    const std::string path = m_services.stateFiles.path(state::kPrintSettingsFileName);
    // A save that fails says so and keeps "&Save" enabled: the settings are not on disk.
    if (!state::WritePrintSettings(path, {text(0), text(1), text(2), text(3)})) {
        throw Error(state::cannotCreateFileMessage(path));
    }
    m_savePrintSettingsBtn->setEnabled(false);
}

} // namespace tessellon::forms

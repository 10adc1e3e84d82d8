#include "forms/PrintSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon::forms {

TPrintSettingsForm::TPrintSettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName("PrintSettingsForm");
    setWindowTitle("Print Settings");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);

    struct Field {
        QLineEdit*& edit;
        const char* name;
        const char* label;
        const char* text;
        const char* hint;
    };
    const Field list[] = {
        {m_xEdit,
         "XEdit",
         "&X:",
         "5",
         "The smaller this number is, the closer the image will be to the left of the paper."},
        {m_yEdit,
         "YEdit",
         "&Y:",
         "5",
         "The smaller this number is, the closer the image will be to the top of the paper."},
        {m_wRatioEdit,
         "WRatioEdit",
         "&Width ratio:",
         "7.5",
         "The bigger the number is, the bigger the image will be printed."},
        {m_hRatioEdit,
         "HRatioEdit",
         "&Height ratio:",
         "7.5",
         "The bigger the number is, the bigger the image will be printed."},
    };
    for (const Field& field : list) {
        field.edit = new QLineEdit(field.text, this);
        field.edit->setObjectName(field.name);
        field.edit->setToolTip(field.hint);
        auto* label = new QLabel(field.label, this);
        label->setBuddy(field.edit);
        fields->addRow(label, field.edit);
    }

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    m_bitBtn1 = new QPushButton("&Done", this);
    m_bitBtn1->setObjectName("BitBtn1");
    m_bitBtn1->setDefault(true);
    m_savePrintSettingsBtn = new QPushButton("&Save", this);
    m_savePrintSettingsBtn->setObjectName("SavePrintSettingsBtn");
    m_savePrintSettingsBtn->setEnabled(false);
    buttons->addWidget(m_bitBtn1);
    buttons->addWidget(m_savePrintSettingsBtn);

    connect(m_bitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // Any change of a field's text, typed or written by the program, means unsaved settings.
    for (QLineEdit* edit : {m_xEdit, m_yEdit, m_wRatioEdit, m_hRatioEdit}) {
        connect(edit, &QLineEdit::textChanged, m_savePrintSettingsBtn, [this] {
            m_savePrintSettingsBtn->setEnabled(true);
        });
    }
}

std::string TPrintSettingsForm::text(int field) const {
    const QLineEdit* edits[] = {m_xEdit, m_yEdit, m_wRatioEdit, m_hRatioEdit};
    if (field < 0 || field > 3) {
        return {};
    }
    return edits[field]->text().toStdString();
}

} // namespace tessellon::forms

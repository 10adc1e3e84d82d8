#include "forms/Settings.h"

#include "engine/Color.h"
#include "platform/desktop/ErrorGuard.h"
#include "state/SettingsFile.h"
#include "state/WindowAttributes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessellon::forms {

using engine::Choice;
using engine::Flag;

TSettingsForm::TSettingsForm(const Services& services, QWidget* parent) : QDialog(parent), m_services(services) {
    setObjectName("SettingsForm");
    setWindowTitle("Settings");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(487, 374);

    auto* layout = new QVBoxLayout(this);
    m_pageControl1 = new QTabWidget(this);
    m_pageControl1->setObjectName("PageControl1");
    layout->addWidget(m_pageControl1, 1);

    auto* depthColorsTab = new QWidget;
    depthColorsTab->setObjectName("DepthColorsTab");
    m_pageControl1->addTab(depthColorsTab, "Depth/Co&lors");

    auto* miscTab = new QWidget;
    miscTab->setObjectName("MiscTab");
    m_pageControl1->addTab(miscTab, "&Miscellaneous");
    auto* miscLayout = new QVBoxLayout(miscTab);

    auto* groupBox3 = new QGroupBox("Width dots", miscTab);
    groupBox3->setObjectName("GroupBox3");
    auto* dots = new QFormLayout(groupBox3);
    m_dotPosCBox = new QComboBox(groupBox3);
    m_dotPosCBox->setObjectName("DotPosCBox");
    m_dotPosCBox->addItems({"Top", "Bottom"});
    auto* label22 = new QLabel("&Positon:", groupBox3);
    label22->setObjectName("Label22");
    label22->setBuddy(m_dotPosCBox);
    dots->addRow(label22, m_dotPosCBox);
    m_dotColorCBox = new QComboBox(groupBox3);
    m_dotColorCBox->setObjectName("DotColorCBox");
    for (const engine::DotColorEntry& entry : engine::kDotColorTable) {
        m_dotColorCBox->addItem(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    }
    auto* label23 = new QLabel("&Color:", groupBox3);
    label23->setObjectName("Label23");
    label23->setBuddy(m_dotColorCBox);
    dots->addRow(label23, m_dotColorCBox);
    miscLayout->addWidget(groupBox3);

    auto* groupBox5 = new QGroupBox("Window", miscTab);
    groupBox5->setObjectName("GroupBox5");
    auto* window = new QVBoxLayout(groupBox5);
    m_savWinChkBox = new QCheckBox("S&ave window attributes on exit.", groupBox5);
    m_savWinChkBox->setObjectName("SavWinChkBox");
    window->addWidget(m_savWinChkBox);
    m_resetAttribBtn = new QPushButton("&Reset Attributes", groupBox5);
    m_resetAttribBtn->setObjectName("ResetAttribBtn");
    window->addWidget(m_resetAttribBtn, 0, Qt::AlignLeft);
    miscLayout->addWidget(groupBox5);
    miscLayout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    m_allDefaultsBtn = new QPushButton("Set All To Defaults", this);
    m_allDefaultsBtn->setObjectName("AllDefaultsBtn");
    m_bitBtn1 = new QPushButton("D&one", this);
    m_bitBtn1->setObjectName("BitBtn1");
    m_bitBtn1->setDefault(true);
    m_saveBtn = new QPushButton("&Save Changes", this);
    m_saveBtn->setObjectName("SaveBtn");
    buttons->addWidget(m_allDefaultsBtn);
    buttons->addStretch(1);
    buttons->addWidget(m_bitBtn1);
    buttons->addWidget(m_saveBtn);

    // The widgets write what the user does into the model ...
    connect(m_dotPosCBox, &QComboBox::activated, this, [this](int index) {
        m_services.settings.pickChoice(Choice::DotPosition, index);
    });
    connect(m_dotColorCBox, &QComboBox::activated, this, [this](int index) {
        m_services.settings.pickChoice(Choice::DotColor, index);
    });
    connect(m_savWinChkBox, &QCheckBox::clicked, this, [this](bool on) {
        m_services.settings.setFlag(Flag::SaveWindowAttributes, on);
    });
    connect(m_bitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_allDefaultsBtn, &QPushButton::clicked, this, [this] {
        platform::runGuarded(m_services.dialogs, [this] { m_services.settingsModel.allDefaults(); });
    });
    connect(m_saveBtn, &QPushButton::clicked, this, [this] {
        platform::runGuarded(m_services.dialogs, [this] { SaveBtnClick(); });
    });
    connect(m_resetAttribBtn, &QPushButton::clicked, this, [this] {
        platform::runGuarded(m_services.dialogs, [this] { ResetAttribBtnClick(); });
    });

    // ... and follow every change of it, whoever made it.
    m_settingsSubscription = m_services.settings.subscribe([this](const engine::SettingsChange&) { showSettings(); });
    m_modelSubscription = m_services.settingsModel.subscribe([this](const engine::ModelChange&) { showModel(); });
    showSettings();
    showModel();
}

TSettingsForm::~TSettingsForm() {
    m_services.settings.unsubscribe(m_settingsSubscription);
    m_services.settingsModel.unsubscribe(m_modelSubscription);
}

void TSettingsForm::setProgramDirectory(std::function<std::string()> programDirectory) {
    m_programDirectory = std::move(programDirectory);
}

void TSettingsForm::showSettings() {
    const engine::GenerationSettings& settings = m_services.settings;
    m_dotPosCBox->setCurrentIndex(settings.choice(Choice::DotPosition));
    m_dotColorCBox->setCurrentIndex(settings.choice(Choice::DotColor));
    m_savWinChkBox->setChecked(settings.flag(Flag::SaveWindowAttributes));
}

void TSettingsForm::showModel() {
    const engine::SettingsModel& model = m_services.settingsModel;
    m_saveBtn->setEnabled(model.saveEnabled());
    m_resetAttribBtn->setEnabled(model.resetAttribEnabled());
}

void TSettingsForm::SaveBtnClick() {
    const std::string directory = m_programDirectory ? m_programDirectory() : std::string();
    if (!state::saveSettingsChanges(m_services.settingsModel, directory)) {
        m_services.dialogs.showErrorWithNo("Error", state::kUnableToSaveMessage);
    }
}

void TSettingsForm::ResetAttribBtnClick() {
    const std::string directory = m_programDirectory ? m_programDirectory() : std::string();
    state::resetAttributes(m_services.settingsModel, directory);
}

} // namespace tessellon::forms

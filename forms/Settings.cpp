#include "forms/Settings.h"

#include "engine/Color.h"
#include "engine/SettingsModel.h"
#include "forms/AccessLabel.h"
#include "forms/SpinEdit.h"
#include "platform/desktop/ErrorGuard.h"
#include "state/SettingsFile.h"
#include "state/WindowAttributes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessellon::forms {

using engine::Box;
using engine::Choice;
using engine::Flag;

namespace {

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A colour value as the screen shows it: its low three bytes, 0x00BBGGRR.
QColor screenColor(engine::TColor color) {
    return QColor(
        static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

// The colour of a control's text (labels, check boxes, buttons and boxes alike); a disabled
// control keeps the greyed text of its style.
void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            palette.setColor(group, role, color);
        }
    }
    widget.setPalette(palette);
}

// The grey the design puts behind the Silver check box, so that its light caption can be read.
const QColor kCaptionBacking(128, 128, 128);

// The contrast of two colours as the eye sees it: the ratio of their relative luminances, each
// plus 0.05 (1 for equal colours, 21 for black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

enum class Backing { WhereItReadsBetter, Always };

// The colour of a check box's or label's caption. Only the caption takes it: a check box's tick
// stays in the normal text colour, so that a ticked box in a pale colour does not look disabled.
// A caption that reads better on the grey backing than on the dialog's own background (white,
// yellow and the other light colours on a light desktop) is drawn on that grey.
void setCaptionColor(QWidget& widget, const QColor& color, Backing backing = Backing::WhereItReadsBetter) {
    QPalette palette = widget.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
            palette.setColor(group, role, color);
        }
    }
    const QWidget* around = widget.parentWidget() != nullptr ? widget.parentWidget() : &widget;
    const QColor background = around->palette().color(QPalette::Window);
    const bool backed = backing == Backing::Always || contrast(color, kCaptionBacking) > contrast(color, background);
    if (backed) {
        palette.setColor(QPalette::Window, kCaptionBacking);
    }
    widget.setPalette(palette);
    // A button paints its background in the button colour unless told otherwise.
    widget.setBackgroundRole(QPalette::Window);
    widget.setAutoFillBackground(backed);
}

// A button just wide enough for its caption, so that a tool line fits beside its box.
void fitToCaption(QPushButton& button) {
    const int textWidth = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    button.setFixedWidth(textWidth + 8);
}

// A label's caption in two lines, as narrow as its words allow: beside a box that shows seven
// digits, the longest tool captions leave no room for one line.
void wrapInTwoLines(QLabel& label) {
    const QString caption = label.text();
    const QFontMetrics metrics = label.fontMetrics();
    const auto width = [&](const QString& part) { return metrics.size(Qt::TextShowMnemonic, part).width(); };
    int narrowest = width(caption);
    for (qsizetype space = caption.indexOf(' '); space >= 0; space = caption.indexOf(' ', space + 1)) {
        narrowest = std::min(narrowest, std::max(width(caption.left(space)), width(caption.mid(space + 1))));
    }
    label.setWordWrap(true);
    label.setFixedWidth(narrowest + 1);
}

const QColor kBlueText = screenColor(engine::clBlue);
const QColor kMaroonText = screenColor(engine::clMaroon);
const QColor kRedText = screenColor(engine::clRed);
const QColor kNavyText = screenColor(engine::clNavy);

// The depth labels in the dialog's order of the depths (that of kDepthTable): object name and
// caption. The first eleven rows of the left column are the pattern width and the first ten
// depths; the right column holds the last six.
struct LabelText {
    const char* name;
    const char* caption;
};
constexpr std::array<LabelText, engine::kDepthCount> kDepthLabels{{
    {"Label2", "&Red depth:"},
    {"Label5", "&Ma&roon depth:"},
    {"Label3", "&Blue depth:"},
    {"Label11", "A&qua depth:"},
    {"Label7", "P&urple depth:"},
    {"Label13", "Fuchsia depth:"},
    {"Label14", "Navy depth:"},
    {"Label18", "&Green depth:"},
    {"Label8", "Teal depth:"},
    {"Label6", "Oli&ve depth:"},
    {"Label19", "Lime depth:"},
    {"Label20", "&Yellow depth:"},
    {"Label9", "Gray depth:"},
    {"Label10", "Silver depth:"},
    {"Label12", "&White depth:"},
    {"Label4", "Blac&k depth:"},
}};
constexpr int kLeftColumnDepths = 10;

// The palette boxes of the colour group: the first column top to bottom, then the second.
constexpr std::array<int, 15> kFirstColumnRows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 13, 12};
constexpr std::array<int, 10> kSecondColumnRows{15, 16, 17, 18, 19, 22, 21, 20, 23, 24};
constexpr int kBlackRow = 15;

// Tight grids: a page holds fifteen rows of check boxes, and a group two columns of depths, in
// 487 x 374 pixels.
constexpr int kColumnSpacing = 4;

void tighten(QGridLayout& grid) {
    grid.setContentsMargins(3, 2, 3, 4);
    grid.setVerticalSpacing(0);
    grid.setHorizontalSpacing(kColumnSpacing);
}

} // namespace

TSettingsForm::TSettingsForm(const Services& services, QWidget* parent) : FixedDialog(parent), m_services(services) {
    setObjectName("SettingsForm");
    setWindowTitle("Settings");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 6);
    layout->setSpacing(6);
    m_pageControl1 = new QTabWidget(this);
    m_pageControl1->setObjectName("PageControl1");
    layout->addWidget(m_pageControl1, 1);
    m_pageControl1->addTab(createDepthColorsTab(), "Depth/Co&lors");
    m_pageControl1->addTab(createMiscTab(), "&Miscellaneous");

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* allDefaultsBtn =
        createButton("AllDefaultsBtn", "Set All To Defaults", &TSettingsForm::AllDefaultsBtnClick, this);
    auto* bitBtn1 = new QPushButton("D&one", this);
    bitBtn1->setObjectName("BitBtn1");
    bitBtn1->setDefault(true);
    setTextColor(*bitBtn1, kRedText);
    connect(bitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    m_saveBtn = createButton("SaveBtn", "&Save Changes", &TSettingsForm::SaveBtnClick, this);
    buttons->addWidget(allDefaultsBtn);
    buttons->addStretch(1);
    buttons->addWidget(bitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(m_saveBtn);

    setFixedSize(kClientWidth, kClientHeight);

    // Follow every change of the settings and of the dialog's own state, whoever made it.
    m_settingsSubscription = m_services.settings.subscribe([this](const engine::SettingsChange& change) {
        switch (change.kind) {
        case engine::SettingsChange::Kind::Text:
            showText(static_cast<Box>(change.which));
            break;
        case engine::SettingsChange::Kind::Flag:
            showFlag(static_cast<Flag>(change.which));
            break;
        case engine::SettingsChange::Kind::Choice:
            showChoice(static_cast<Choice>(change.which));
            break;
        case engine::SettingsChange::Kind::SelectAllState:
            break; // the model tells of the caption
        }
    });
    m_modelSubscription =
        m_services.settingsModel.subscribe([this](const engine::ModelChange& change) { showModelChange(change); });
    showAll();
}

TSettingsForm::~TSettingsForm() {
    m_services.settings.unsubscribe(m_settingsSubscription);
    m_services.settingsModel.unsubscribe(m_modelSubscription);
}

SpinEdit* TSettingsForm::createBox(Box box, QWidget* parent) {
    const engine::BoxInfo& info = engine::boxInfo(box);
    auto* edit = new SpinEdit(parent);
    edit->setObjectName(qstring(info.name));
    edit->setRule(info.rule);
    m_boxes[static_cast<int>(box)] = edit;
    // The box's text as it changes (typing, its buttons, leaving it) goes into the settings; a
    // text the settings already hold (one they just wrote here) changes nothing there.
    connect(edit, &SpinEdit::changed, this, [this, box, edit] {
        m_services.settings.setText(box, edit->text().toStdString());
    });
    return edit;
}

QCheckBox* TSettingsForm::createCheck(Flag flag, const QString& caption, QWidget* parent) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(qstring(engine::flagName(flag)));
    m_checks[static_cast<int>(flag)] = check;
    connect(check, &QCheckBox::clicked, this, [this, flag](bool on) { m_services.settings.setFlag(flag, on); });
    return check;
}

QPushButton* TSettingsForm::createButton(const char* name,
                                         const QString& caption,
                                         void (TSettingsForm::*handler)(),
                                         QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, [this, handler] {
        platform::runGuarded(m_services.dialogs, [this, handler] { (this->*handler)(); });
    });
    return button;
}

QWidget* TSettingsForm::createDepthColorsTab() {
    auto* page = new QWidget(this); // the dialog's font from the start; the tab widget adopts it
    page->setObjectName("DepthColorsTab");
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 4, 0, 2);
    grid->setSpacing(4);

    // The colours of the random pattern, in two columns.
    auto* groupBox1 = new QGroupBox("&Colors used for random pattern", page);
    groupBox1->setObjectName("GroupBox1");
    auto* colors = new QGridLayout(groupBox1);
    tighten(*colors);
    const auto addCheck = [&](int row, int line, int column) {
        const engine::PaletteEntry& entry = engine::kPaletteTable[row];
        QCheckBox* check = createCheck(engine::paletteFlag(row), qstring(entry.caption), groupBox1);
        // Black and the two custom colours start in the normal text colour; Silver is always
        // drawn on grey.
        if (row != kBlackRow && row != engine::kCustom1Row && row != engine::kCustom2Row) {
            setCaptionColor(*check,
                            screenColor(entry.color),
                            engine::paletteFlag(row) == Flag::CheckBox14 ? Backing::Always
                                                                         : Backing::WhereItReadsBetter);
        }
        colors->addWidget(check, line, column);
    };
    for (int i = 0; i < static_cast<int>(kFirstColumnRows.size()); ++i) {
        addCheck(kFirstColumnRows[i], i, 0);
    }
    for (int i = 0; i < static_cast<int>(kSecondColumnRows.size()); ++i) {
        addCheck(kSecondColumnRows[i], i, 1);
    }
    int row = static_cast<int>(kSecondColumnRows.size());
    for (auto [box, hint] :
         {std::pair{Box::Custom1Color, "Custom color1"}, std::pair{Box::Custom2Color, "Custom color2"}}) {
        SpinEdit* edit = createBox(box, groupBox1);
        edit->setSampleText("00000000"); // a colour value
        edit->setHint(hint);
        setTextColor(*edit, kNavyText);
        colors->addWidget(edit, row++, 1);
    }
    m_selectAllBtn =
        createButton("SelectAllBtn", qstring(engine::kSelectAllCaption), &TSettingsForm::SelectAllBtnClick, groupBox1);
    setTextColor(*m_selectAllBtn, kBlueText);
    colors->setRowStretch(row, 1);
    colors->addWidget(m_selectAllBtn, static_cast<int>(kFirstColumnRows.size()) - 2, 1, 2, 1, Qt::AlignBottom);
    // The colours take what their columns and title need (Qt's own minimum for a group adds room
    // beyond the title that this page cannot spare); the depths and their tools get the rest.
    groupBox1->setFixedWidth(
        std::max(colors->minimumSize().width(),
                 groupBox1->fontMetrics().size(Qt::TextShowMnemonic, groupBox1->title()).width() + 8));
    grid->addWidget(groupBox1, 0, 0);

    QPushButton* depthDefaultBtn =
        createButton("DepthDefaultBtn", "D&efault", &TSettingsForm::DepthDefaultBtnClick, page);
    grid->addWidget(depthDefaultBtn, 1, 0, Qt::AlignLeft);

    // Distances and depths: the pattern width and ten depths on the left, six depths on the right
    // with the depth tools below them.
    auto* groupBox2 = new QGroupBox("Dista&nce and depth (in pixels)", page);
    groupBox2->setObjectName("GroupBox2");
    auto* depths = new QGridLayout(groupBox2);
    tighten(*depths);
    // Two columns of boxes that show seven digits, and the tools, leave no room for more margin.
    depths->setContentsMargins(2, 2, 2, 4);
    depths->setVerticalSpacing(2);
    depths->setHorizontalSpacing(kColumnSpacing - 1);

    SpinEdit* patternWidthEdit = createBox(Box::PatternWidth, groupBox2);
    patternWidthEdit->setHint("This number must be an integer.");
    QLabel* label1 = createLabel("Label1", "&Pattern width:", patternWidthEdit, groupBox2);
    label1->setToolTip("Random pattern width.");
    setTextColor(*label1, kMaroonText);
    setTextColor(*patternWidthEdit, kMaroonText);
    depths->addWidget(label1, 0, 0);
    depths->addWidget(patternWidthEdit, 0, 1);
    for (int index = 0; index < engine::kDepthCount; ++index) {
        SpinEdit* edit = createBox(engine::depthBox(index), groupBox2);
        QLabel* label = createLabel(kDepthLabels[index].name, kDepthLabels[index].caption, edit, groupBox2);
        setTextColor(*label, kBlueText);
        setTextColor(*edit, kBlueText);
        const bool left = index < kLeftColumnDepths;
        const int line = left ? index + 1 : index - kLeftColumnDepths;
        depths->addWidget(label, line, left ? 0 : 3);
        depths->addWidget(edit, line, left ? 1 : 4);
    }
    m_boxes[static_cast<int>(Box::RedDepth)]->setHint("This number must be an integer.");

    // Below the right column's depths, while the main window is in full depth: those depths do
    // not apply to its picture, whose greys give the depths. It keeps its room while hidden, so
    // the page does not move when it comes and goes.
    m_fullDepthNoteLbl = new QLabel("Full depth: the depth boxes do not apply to the picture.", groupBox2);
    m_fullDepthNoteLbl->setObjectName("FullDepthNoteLbl");
    m_fullDepthNoteLbl->setWordWrap(true);
    m_fullDepthNoteLbl->setToolTip("The picture in the main window is a greyscale depth map in full depth: every grey "
                                   "is a depth of its own, so the sixteen depth boxes do not apply to it. Its near "
                                   "depth and oversampling are chosen in File > Import Depth Map.");
    setTextColor(*m_fullDepthNoteLbl, kMaroonText);
    QSizePolicy keepRoom = m_fullDepthNoteLbl->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_fullDepthNoteLbl->setSizePolicy(keepRoom);
    m_fullDepthNoteLbl->hide();
    depths->addWidget(m_fullDepthNoteLbl, engine::kDepthCount - kLeftColumnDepths, 3, 1, 2, Qt::AlignTop);

    // The tools, each on its own line below the right column.
    const auto toolLine = [&](int line, std::initializer_list<QWidget*> widgets) {
        auto* tools = new QHBoxLayout;
        tools->setSpacing(1);
        for (QWidget* widget : widgets) {
            setTextColor(*widget, kRedText);
            tools->addWidget(widget);
        }
        tools->addStretch(1);
        depths->addLayout(tools, line, 3, 1, 2);
    };
    SpinEdit* changeAllEdit = createBox(Box::ChangeAll, groupBox2);
    QLabel* label17 = createLabel("Label17", "C&hange all depths:", changeAllEdit, groupBox2);
    wrapInTwoLines(*label17);
    toolLine(7, {label17, changeAllEdit});

    QPushButton* addBitBtn = createButton("AddBitBtn", "A&dd:", &TSettingsForm::AddBitBtnClick, groupBox2);
    fitToCaption(*addBitBtn);
    SpinEdit* addToAllEdit = createBox(Box::AddToAll, groupBox2);
    QLabel* label21 = createLabel("Label21", "to a&ll depths.", addToAllEdit, groupBox2);
    wrapInTwoLines(*label21);
    toolLine(8, {addBitBtn, addToAllEdit, label21});

    QPushButton* stairStepBtn =
        createButton("StairStepBtn", "S&tair Step By:", &TSettingsForm::StairStepBtnClick, groupBox2);
    stairStepBtn->setToolTip("Stair steps all depths starting with red.");
    fitToCaption(*stairStepBtn);
    SpinEdit* stairStepEdit = createBox(Box::StairStep, groupBox2);
    stairStepEdit->setHint("Stair step value.");
    toolLine(9, {stairStepBtn, stairStepEdit});

    QPushButton* invertBtn = createButton("InvertBtn", "&Invert All Depths", &TSettingsForm::InvertBtnClick, groupBox2);
    fitToCaption(*invertBtn);
    toolLine(10, {invertBtn});
    depths->setRowStretch(11, 1);
    grid->addWidget(groupBox2, 0, 1, 2, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TSettingsForm::createMiscTab() {
    auto* page = new QWidget(this); // the dialog's font from the start; the tab widget adopts it
    page->setObjectName("MiscTab");
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(2, 4, 2, 2);
    grid->setSpacing(6);

    // The width dots: position, colour, custom colour and size.
    auto* groupBox3 = new QGroupBox("Width dots", page);
    groupBox3->setObjectName("GroupBox3");
    auto* dots = new QGridLayout(groupBox3);
    dots->setContentsMargins(8, 4, 8, 8);
    dots->setVerticalSpacing(4);
    dots->setHorizontalSpacing(kColumnSpacing);
    auto* dotPosCBox = new QComboBox(groupBox3);
    dotPosCBox->setObjectName("DotPosCBox");
    dotPosCBox->addItems({"Top", "Bottom"});
    auto* dotColorCBox = new QComboBox(groupBox3);
    dotColorCBox->setObjectName("DotColorCBox");
    for (const engine::DotColorEntry& entry : engine::kDotColorTable) {
        dotColorCBox->addItem(qstring(entry.name));
    }
    m_choices[static_cast<int>(Choice::DotPosition)] = dotPosCBox;
    m_choices[static_cast<int>(Choice::DotColor)] = dotColorCBox;
    for (Choice choice : {Choice::DotPosition, Choice::DotColor}) {
        // Only a pick by the user runs the list's handler (DotColorCBoxChange for the colours).
        connect(m_choices[static_cast<int>(choice)], &QComboBox::activated, this, [this, choice](int index) {
            m_services.settings.pickChoice(choice, index);
        });
    }
    SpinEdit* customWCEdit = createBox(Box::DotCustomColor, groupBox3);
    customWCEdit->setSampleText("00000000"); // a colour value
    SpinEdit* dotWidthEdit = createBox(Box::DotWidth, groupBox3);
    SpinEdit* dotHeightEdit = createBox(Box::DotHeight, groupBox3);
    m_customLbl = createLabel("CustomLbl", "C&ustom:", customWCEdit, groupBox3);
    const std::pair<QLabel*, QWidget*> dotRows[] = {
        {createLabel("Label22", "&Positon:", dotPosCBox, groupBox3), dotPosCBox},
        {createLabel("Label23", "&Color:", dotColorCBox, groupBox3), dotColorCBox},
        {m_customLbl, customWCEdit},
        {createLabel("Label24", "Dot &width:", dotWidthEdit, groupBox3), dotWidthEdit},
        {createLabel("Label25", "Dot &height:", dotHeightEdit, groupBox3), dotHeightEdit},
    };
    int line = 0;
    for (const auto& [label, control] : dotRows) {
        dots->addWidget(label, line, 0);
        dots->addWidget(control, line, 1);
        ++line;
    }
    dots->setRowStretch(line, 1);
    grid->addWidget(groupBox3, 0, 0, 2, 1);

    // The refresh cadences of the two passes.
    const auto refreshGroup = [&](const char* name,
                                  const char* title,
                                  Box lines,
                                  const LabelText(&linesLabels)[2],
                                  Box xs,
                                  const LabelText(&xsLabels)[2]) {
        auto* group = new QGroupBox(title, page);
        group->setObjectName(name);
        auto* rows = new QGridLayout(group);
        rows->setContentsMargins(8, 4, 8, 8);
        rows->setVerticalSpacing(4);
        rows->setHorizontalSpacing(kColumnSpacing);
        int row = 0;
        for (auto [box, labels] : {std::pair{lines, &linesLabels}, std::pair{xs, &xsLabels}}) {
            SpinEdit* edit = createBox(box, group);
            edit->setHint(box == lines ? "Y Refresh" : "X Refresh");
            rows->addWidget(createLabel((*labels)[0].name, (*labels)[0].caption, edit, group), row, 0);
            rows->addWidget(edit, row, 1);
            rows->addWidget(createLabel((*labels)[1].name, (*labels)[1].caption, edit, group), row, 2);
            ++row;
        }
        rows->setColumnStretch(3, 1);
        return group;
    };
    grid->addWidget(refreshGroup("GroupBox4",
                                 "Stereogram Image",
                                 Box::RefreshLines,
                                 {{"Label15", "Re&fresh every"}, {"Label16", "lines."}},
                                 Box::RefreshXs,
                                 {{"Label26", "Refresh every"}, {"Label27", "&X's."}}),
                    0,
                    1);
    grid->addWidget(refreshGroup("GroupBox6",
                                 "Pattern Image",
                                 Box::PatternRefreshLines,
                                 {{"Label28", "Refresh e&very"}, {"Label29", "lines."}},
                                 Box::PatternRefreshXs,
                                 {{"Label30", "Refresh ever&y"}, {"Label31", "X's."}}),
                    1,
                    1);

    // The window attributes.
    auto* groupBox5 = new QGroupBox("Window", page);
    groupBox5->setObjectName("GroupBox5");
    auto* window = new QVBoxLayout(groupBox5);
    window->setContentsMargins(8, 4, 8, 8);
    window->setSpacing(4);
    window->addWidget(createCheck(Flag::SaveWindowAttributes, "S&ave window attributes on exit.", groupBox5));
    m_resetAttribBtn =
        createButton("ResetAttribBtn", "&Reset Attributes", &TSettingsForm::ResetAttribBtnClick, groupBox5);
    window->addWidget(m_resetAttribBtn, 0, Qt::AlignLeft);
    grid->addWidget(groupBox5, 2, 0, 1, 2);

    grid->addWidget(createButton("MiscDefaultBtn", "D&efault", &TSettingsForm::MiscDefaultBtnClick, page),
                    3,
                    0,
                    1,
                    2,
                    Qt::AlignHCenter);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// --- following the settings and the model ---

void TSettingsForm::showText(Box box) {
    m_boxes[static_cast<int>(box)]->setText(QString::fromStdString(m_services.settings.text(box)));
}

void TSettingsForm::showFlag(Flag flag) {
    m_checks[static_cast<int>(flag)]->setChecked(m_services.settings.flag(flag));
}

void TSettingsForm::showChoice(Choice choice) {
    // An index outside the items shows no item.
    m_choices[static_cast<int>(choice)]->setCurrentIndex(m_services.settings.choice(choice));
}

void TSettingsForm::showModelChange(const engine::ModelChange& change) {
    const engine::SettingsModel& model = m_services.settingsModel;
    switch (change.kind) {
    case engine::ModelChange::Kind::SaveEnabled:
        m_saveBtn->setEnabled(model.saveEnabled());
        break;
    case engine::ModelChange::Kind::SelectAllCaption:
        m_selectAllBtn->setText(qstring(model.selectAllCaption()));
        break;
    case engine::ModelChange::Kind::CaptionColor: {
        const auto caption = static_cast<engine::CustomCaption>(change.which);
        QWidget* widget = caption == engine::CustomCaption::Custom1Box   ? m_checks[static_cast<int>(Flag::Custom1Box)]
                          : caption == engine::CustomCaption::Custom2Box ? m_checks[static_cast<int>(Flag::Custom2Box)]
                                                                         : static_cast<QWidget*>(m_customLbl);
        if (const auto color = model.captionColor(caption)) {
            setCaptionColor(*widget, screenColor(*color));
        }
        break;
    }
    case engine::ModelChange::Kind::CustomDotColorAvailable:
        m_customLbl->setEnabled(model.customDotColorAvailable());
        m_boxes[static_cast<int>(Box::DotCustomColor)]->setEnabled(model.customDotColorAvailable());
        break;
    case engine::ModelChange::Kind::ResetAttribEnabled:
        m_resetAttribBtn->setEnabled(model.resetAttribEnabled());
        break;
    }
}

void TSettingsForm::showAll() {
    for (int box = 0; box < engine::kBoxCount; ++box) {
        showText(static_cast<Box>(box));
    }
    for (int flag = 0; flag < engine::kFlagCount; ++flag) {
        showFlag(static_cast<Flag>(flag));
    }
    for (Choice choice : {Choice::DotPosition, Choice::DotColor}) {
        showChoice(choice);
    }
    using Kind = engine::ModelChange::Kind;
    for (Kind kind :
         {Kind::SaveEnabled, Kind::SelectAllCaption, Kind::CustomDotColorAvailable, Kind::ResetAttribEnabled}) {
        showModelChange({kind});
    }
    for (int caption = 0; caption < engine::kCustomCaptionCount; ++caption) {
        showModelChange({Kind::CaptionColor, caption});
    }
}

void TSettingsForm::showFullDepthNote(bool inFullDepth) {
    m_fullDepthNoteLbl->setVisible(inFullDepth);
}

// --- handlers ---

void TSettingsForm::InvertBtnClick() {
    m_services.settingsModel.invert();
}

void TSettingsForm::AddBitBtnClick() {
    m_services.settingsModel.add();
}

void TSettingsForm::StairStepBtnClick() {
    m_services.settingsModel.stairStep();
}

void TSettingsForm::SelectAllBtnClick() {
    m_services.settingsModel.selectAllToggle();
}

void TSettingsForm::DepthDefaultBtnClick() {
    m_services.settingsModel.depthDefaults();
}

void TSettingsForm::MiscDefaultBtnClick() {
    m_services.settingsModel.miscDefaults();
}

void TSettingsForm::AllDefaultsBtnClick() {
    m_services.settingsModel.allDefaults();
}

void TSettingsForm::SaveBtnClick() {
    if (!state::saveSettingsChanges(m_services.settingsModel, m_services.stateFiles.programDirectory())) {
        m_services.dialogs.showErrorWithNo("Error", state::kUnableToSaveMessage);
    }
}

void TSettingsForm::ResetAttribBtnClick() {
    state::resetAttributes(m_services.settingsModel, m_services.stateFiles.programDirectory());
}

} // namespace tessellon::forms

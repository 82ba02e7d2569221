// The main window's controls: positions, texts, design-time states, hints and handlers.
#include "Bat_Charge_Config_Main.h"

#include "AppIcon.h"
#include "DropDownList.h"
#include "Hints.h"
#include "Lists.h"
#include "MainFormHints.h"
#include "RadioGroup.h"
#include "Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace widgets;

namespace {

// Items go in in the order of the ListDef, so a combo index is also the index in that list. The
// object is a DropDownList although the return type is QComboBox: connectHandlers casts back to
// it, so a list wired there has to be made here. The parent owns it.
QComboBox* dropDownList(QWidget* parent, const QString& name, const config::ListDef& list,
                        const QRect& geometry)
{
    auto* c = new DropDownList(parent);
    c->setObjectName(name);
    c->setEditable(false);
    for (const auto& text : config::itemTexts(list))
        c->addItem(QString::fromStdString(text));
    c->setGeometry(geometry);
    c->setMaxVisibleItems(12);
    return c;
}

QFrame* rule(QWidget* parent, const QRect& geometry, QFrame::Shape shape)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

// A caption label names the control beside it for screen readers and keyboard users.
QLabel* caption(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                QWidget* buddy, bool bold = false, const QColor& colour = kBlack)
{
    QLabel* l = label(parent, name, text, geometry, bold, colour);
    // The buddy has to exist already, which is why each control is built before its caption, even
    // where the caption stands to its left or above it.
    l->setBuddy(buddy);
    return l;
}

constexpr int kErrorMarkSize = 14;

// A red disc with a white "!", drawn for the screen's pixel ratio.
QPixmap errorMark(int size)
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    // The pixmap is sized in device pixels but painted in logical ones. At a ratio of 1.5 a mark
    // of 14 gets 21 x 21 pixels, while the drawing below still works in a square of 14.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels; without this the corners outside the disc could show
    // rubbish.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // Half a unit is left free on every side, so the antialiased edge is not cut off: for 14 the
    // disc is 13 wide and runs from 0.5 to 13.5.
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QFont f = formFont();
    f.setBold(true);
    // The size is set in pixels, so the sign follows the mark and not the form font's point size:
    // 14 gives 11.
    f.setPixelSize(size - 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("!"));
    return pixmap;
}

// The desktop's own tabs with less room beside each caption, so that six fit the window's
// fixed width without scroll buttons.
class CompactTabs : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Halves one metric, the total horizontal padding of a tab, and hands every other one through
    // unchanged. The division is on integers, so a base of 25 gives 12.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? base / 2 : base;
    }
};

} // namespace

// Creates the header and the tab pages. The other build methods use TabSheet1 to TabSheet5 as
// parents, so this has to run before them.
void TMain_Form::buildTitle()
{
    StaticText1 = label(this, "StaticText1", "Battery Cycler Configuration Tool",
                        QRect(9, 8, 440, 22), true, kBlue, 10);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFrameShape(QFrame::Panel);
    StaticText1->setFrameShadow(QFrame::Sunken);

    Hints_CheckBox = new QCheckBox("Hints", this);
    Hints_CheckBox->setObjectName("Hints_CheckBox");
    Hints_CheckBox->setLayoutDirection(Qt::RightToLeft); // caption left of the box
    Hints_CheckBox->setGeometry(455, 10, 52, 18);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(programIcon());
    Image1->setGeometry(511, 3, 32, 32);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(9, 39, 528, 329);
    // Given a style name, the proxy makes a base style of its own. Given the application's style
    // object instead, it would take ownership of it and delete it together with the tab bar.
    auto* tabs = new CompactTabs(QApplication::style()->name());
    // QWidget::setStyle does not take ownership, so the tab bar is made the parent and the style
    // is deleted with it.
    tabs->setParent(PageControl1->tabBar());
    PageControl1->tabBar()->setStyle(tabs);
    // The page is created without a parent because QTabWidget::addTab adopts it. The order of the
    // calls below is the order of the tabs and sets their indexes.
    auto addTab = [this](const QString& name, const QString& text) {
        auto* page = new QWidget;
        page->setObjectName(name);
        page->setFont(tabFont());
        PageControl1->addTab(page, text);
        return page;
    };
    TabSheet1 = addTab("TabSheet1", "System Configuration");
    TabSheet2 = addTab("TabSheet2", "Battery Configuration");
    TabSheet3 = addTab("TabSheet3", "Results Log");
    TabSheet4 = addTab("TabSheet4", "Settings Transfer");
    TabSheet5 = addTab("TabSheet5", "About...");
    TabSheet6 = addTab("TabSheet6", "Packs");
}

// Lays out the System Configuration page in its starting state: item 0 chosen in both radio
// groups, the period list enabled and the cycles list disabled.
void TMain_Form::buildSystemTab()
{
    QWidget* t = TabSheet1;
    Number_Batt_RadioGroup =
        new RadioGroup("     Number of Batteries Connected     ",
                       {config::kNumBattItems[0], config::kNumBattItems[1]}, 2, t);
    Number_Batt_RadioGroup->setObjectName("Number_Batt_RadioGroup");
    Number_Batt_RadioGroup->setGeometry(40, 20, 440, 56);
    Number_Batt_RadioGroup->setItemIndex(0);

    Cycle_Mode_RadioGroup = new RadioGroup(
        "Cycle Mode", {config::kCycleModeItems[0], config::kCycleModeItems[1]}, 1, t);
    Cycle_Mode_RadioGroup->setObjectName("Cycle_Mode_RadioGroup");
    Cycle_Mode_RadioGroup->setGeometry(8, 100, 276, 90);
    Cycle_Mode_RadioGroup->setItemIndex(0);

    // Each arrow of the mode items points at the list that mode uses.
    const int rowPeriod = 128, rowCycles = 161;
    Cycle_Duration_ComboBox = dropDownList(t, "Cycle_Duration_ComboBox", config::kCyclePeriodList,
                                           QRect(430, rowPeriod, 46, 21));
    StaticText9 =
        caption(t, "StaticText9", "Overall Cycle Period:", QRect(286, rowPeriod + 2, 140, 17),
                Cycle_Duration_ComboBox);
    StaticText9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText7 = label(t, "StaticText7", "Days", QRect(480, rowPeriod + 2, 36, 17));
    NumCycles_ComboBox = dropDownList(t, "NumCycles_ComboBox", config::kNumCyclesList,
                                      QRect(430, rowCycles, 46, 21));
    StaticText10 =
        caption(t, "StaticText10", "Num. of Discharge/Charge:", QRect(286, rowCycles + 2, 140, 17),
                NumCycles_ComboBox);
    StaticText10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText8 = label(t, "StaticText8", "Cycles", QRect(480, rowCycles + 2, 36, 17));
    // Only the list of the chosen mode is usable. Cycle_Mode_RadioGroup starts at item 0, which
    // goes with the period list, so the cycles list starts greyed with its caption and unit. A
    // different starting item would need the other row greyed here.
    NumCycles_ComboBox->setEnabled(false);
    StaticText8->setEnabled(false);
    StaticText10->setEnabled(false);
}

// Builds the controls of one battery and returns pointers to those the form needs later; the
// widgets themselves belong to the group box. b counts from 0 but the object names count from 1,
// so b = 0 makes "Capacity1_ComboBox". setHints finds controls by these names, so a changed name
// must be changed in the hint rows too.
TMain_Form::BatteryControls TMain_Form::buildBatteryGroup(int b, QWidget* tab,
                                                          const QRect& geometry)
{
    const QString n = QString::number(b + 1);
    BatteryControls c{};
    c.group = new QGroupBox("Battery " + n, tab);
    c.group->setObjectName("Bat" + n + "_GroupBox");
    c.group->setGeometry(geometry);
    setTextColour(c.group, b == 0 ? kNavy : kPurple);
    QWidget* g = c.group;
    const int capX = 8, capW = 132, comboX = 142, comboW = 56, unitX = 202;

    c.capacity = dropDownList(g, "Capacity" + n + "_ComboBox", config::kCapacityList,
                              QRect(comboX, 22, comboW, 21));
    // These two labels have names that do not follow the battery number, so they are picked by b:
    // Label6 and Label5 for the first battery, Label18 and Label17 for the second.
    c.capacityCaption = caption(g, b == 0 ? "Label6" : "Label18",
                                "Battery Capacity:", QRect(capX, 24, capW, 17), c.capacity);
    c.capacityUnit = label(g, b == 0 ? "Label5" : "Label17", "mAH", QRect(unitX, 24, 40, 17));

    c.cells = dropDownList(g, "NumCells" + n + "_ComboBox", config::kCellsList,
                           QRect(comboX, 50, comboW, 21));
    caption(g, "NumCells" + n + "_Label", "Number of Cells:", QRect(capX, 52, capW, 17), c.cells);

    // The box carries no text of its own; the wrapped caption to its left shows it. The accessible
    // name is therefore set by hand.
    c.override = new QCheckBox(g);
    c.override->setObjectName("CheckBox" + n);
    c.override->setGeometry(comboX, 80, 20, 18);
    c.override->setAccessibleName("Override Calculated Defaults");
    caption(g, "CheckBox" + n + "_Label", "Override Calculated Defaults", QRect(capX, 80, capW, 30),
            c.override)
        ->setWordWrap(true);

    // Made before the rows below, because later siblings are stacked above earlier ones; made
    // after them, the frame would lie on top of the lists and take their mouse clicks.
    auto* bevel = new QFrame(g);
    bevel->setObjectName("Bevel" + n);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Raised);
    bevel->setGeometry(4, 114, geometry.width() - 8, 150);

    struct Row {
        // A pointer to member says which field of BatteryControls the row fills, so one loop can
        // build all four lists and still store each in its own field.
        QComboBox* BatteryControls::*combo;
        QString name, label, unit;
        const config::ListDef& list;
    };
    const Row rows[] = {
        {&BatteryControls::dischCurrent, "Disch_Current" + n + "_Combobox",
         "Discharge Current:", "mA", config::kDischCurrentList},
        {&BatteryControls::dischVolt, "DischVolt" + n + "_ComboBox",
         "Discharged Voltage Limit:", "V/Cell", config::kDischVoltList},
        {&BatteryControls::chrgCurrent, "ChrgCurr" + n + "_ComboBox", "Charge Current:", "mA",
         config::kChrgCurrentList},
        {&BatteryControls::chrgDuration, "ChrgDuration" + n + "_ComboBox",
         "Charge Duration:", "Hour(s)", config::kChrgDurationList},
    };
    // Rows start at 124, 158, 192 and 226. The last list ends at 247, inside the bevel, which ends
    // at 264; a fifth row would start at 260 and run out of it.
    int y = 124;
    for (const Row& r : rows) {
        QComboBox* combo = dropDownList(g, r.name, r.list, QRect(comboX, y, comboW, 21));
        // Cuts the name at its last underscore, since the name may hold others:
        // "Disch_Current1_Combobox" gives "Disch_Current1", and so "Disch_Current1_Label" and
        // "Disch_Current1_Unit". Cutting at the first one would give "Disch" for both batteries.
        const QString stem = r.name.left(r.name.lastIndexOf('_'));
        caption(g, stem + "_Label", r.label, QRect(capX, y + 2, capW, 17), combo);
        label(g, stem + "_Unit", r.unit, QRect(unitX, y + 2, 44, 17));
        // The override box starts unticked, and the four lists that it governs start disabled with
        // it.
        combo->setEnabled(false);
        c.*(r.combo) = combo;
        y += 34;
    }
    return c;
}

void TMain_Form::buildBatteryTab()
{
    QWidget* t = TabSheet2;
    // Seen exactly while Battery #2's group is hidden, from behind it.
    StaticText2 =
        label(t, "StaticText2", "Battery 2 Disabled", QRect(262, 110, 252, 20), true, kPurple);
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText3 = label(t, "StaticText3", "See System Configuration", QRect(262, 132, 252, 20),
                        true, kPurple);
    StaticText3->setAlignment(Qt::AlignCenter);

    battery[0] = buildBatteryGroup(0, t, QRect(6, 6, 250, 270));
    // Has the same place as the two labels above and has to be created after them: the later
    // sibling is stacked on top, so the group covers the labels whenever it is visible.
    battery[1] = buildBatteryGroup(1, t, QRect(262, 6, 250, 270));
    // The named members below point to the same widgets as battery[], so code may go through
    // either. Both sets have to be filled together; a control swapped in only one of them would
    // leave the other pointing at the old one.
    const auto& b1 = battery[0];
    const auto& b2 = battery[1];
    Bat1_GroupBox = b1.group;
    Capacity1_ComboBox = b1.capacity;
    NumCells1_ComboBox = b1.cells;
    CheckBox1 = b1.override;
    Disch_Current1_Combobox = b1.dischCurrent;
    DischVolt1_ComboBox = b1.dischVolt;
    ChrgCurr1_ComboBox = b1.chrgCurrent;
    ChrgDuration1_ComboBox = b1.chrgDuration;
    Label6 = b1.capacityCaption;
    Label5 = b1.capacityUnit;
    Bat2_GroupBox = b2.group;
    Capacity2_ComboBox = b2.capacity;
    NumCells2_ComboBox = b2.cells;
    CheckBox2 = b2.override;
    Disch_Current2_Combobox = b2.dischCurrent;
    DischVolt2_ComboBox = b2.dischVolt;
    ChrgCurr2_ComboBox = b2.chrgCurrent;
    ChrgDuration2_ComboBox = b2.chrgDuration;
    Label18 = b2.capacityCaption;
    Label17 = b2.capacityUnit;
    // Matches Number_Batt_RadioGroup, which starts at item 0. Hiding the group hides all its
    // controls and uncovers the two labels.
    Bat2_GroupBox->setVisible(false);
}

void TMain_Form::buildLogTab()
{
    QWidget* t = TabSheet3;
    auto* upper = new QFrame(t);
    upper->setFrameShape(QFrame::Panel);
    upper->setFrameShadow(QFrame::Sunken);
    upper->setGeometry(4, 4, 512, 190);
    // The controls are children of the two frames, so their positions count from the frame and not
    // from the page: y = 8 in this one is 206 on the page.
    auto* lower = new QFrame(t);
    lower->setFrameShape(QFrame::Panel);
    lower->setFrameShadow(QFrame::Sunken);
    lower->setGeometry(4, 198, 512, 100);

    // Filled from the same list as COMPortSel1_ComboBox on the Settings Transfer page, so an index
    // stands for the same port in both.
    COMPortSel2_ComboBox =
        dropDownList(upper, "COMPortSel2_ComboBox", config::kComPortList, QRect(30, 26, 52, 21));
    caption(upper, "COMPortSel2_Label", "Select COM Port", QRect(8, 8, 110, 16),
            COMPortSel2_ComboBox, true);
    // ReadVI_BitButtonClick disables this button and the next one while it averages, together with
    // the two transfer buttons on the other page.
    RdLog_SpeedButton =
        button(upper, "RdLog_SpeedButton", "Read Cycler Log", QRect(8, 56, 110, 26));
    Clr_Log_SpeedButton =
        button(upper, "Clr_Log_SpeedButton", "Clear Cycler Log", QRect(8, 88, 110, 26));
    Copy_Clipbrd_SpeedButton =
        button(upper, "Copy_Clipbrd_SpeedButton", "Copy to Clipboard", QRect(8, 120, 110, 26));
    ClrWindow_SpeedButton =
        button(upper, "ClrWindow_SpeedButton", "Clear Window", QRect(8, 152, 110, 26));

    Log_TMemo = new QPlainTextEdit(upper);
    Log_TMemo->setObjectName("Log_TMemo");
    Log_TMemo->setGeometry(124, 6, 382, 178);
    // Read-only stops typing, not the program: text can still be set from code, and the user can
    // still select and copy it.
    Log_TMemo->setReadOnly(true);
    // Each line of the log stays on one row however long it is. Both scroll bars are always shown,
    // so the text area keeps its size as the log grows.
    Log_TMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log_TMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log_TMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log_TMemo->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
    Log_TMemo->setFont(formFont());
    Log_TMemo->setAccessibleName("Log");
    setTextColour(Log_TMemo, kNavy);

    // Its handler also serves the capture: captureTick calls it for each record. The button stays
    // disabled while the capture box is ticked, so a manual reading and a capture do not overlap.
    ReadVI_BitButton = button(lower, "ReadVI_BitButton", "Manual V/I Read", QRect(8, 8, 120, 26));
    rule(lower, QRect(6, 42, 250, 3), QFrame::HLine);
    // The box has no text, because its caption takes two labels, one above the other, to its
    // right. Screen readers get the accessible name instead.
    Capture_Voltage_File_CheckBox = new QCheckBox(lower);
    Capture_Voltage_File_CheckBox->setObjectName("Capture_Voltage_File_CheckBox");
    Capture_Voltage_File_CheckBox->setGeometry(8, 60, 18, 18);
    Capture_Voltage_File_CheckBox->setAccessibleName("Capture Voltage File ");
    StaticText11 = caption(lower, "StaticText11", "Capture Voltage File ", QRect(28, 52, 130, 16),
                           Capture_Voltage_File_CheckBox, true);
    StaticText12 = label(lower, "StaticText12", "(and Automatic V/I Read)", QRect(28, 70, 130, 16));
    // Shown while the capture cannot write its file; the reason is its tool tip.
    captureFileErrorMark_ = new QLabel(lower);
    captureFileErrorMark_->setObjectName("Capture_File_Error_Mark");
    captureFileErrorMark_->setPixmap(errorMark(kErrorMarkSize));
    // The mark lies within the caption's rectangle, which runs from 28 to 158, and is seen because
    // it was created later and so is stacked above it.
    captureFileErrorMark_->setGeometry(140, 53, kErrorMarkSize, kErrorMarkSize);
    captureFileErrorMark_->setAccessibleName("Voltage file not written");
    Hints::markAsState(captureFileErrorMark_);
    // Nothing has failed yet. From here on showFileFailure decides: the mark is visible exactly
    // when it is given a failure text that is not empty.
    captureFileErrorMark_->hide();
    Plot_Volt_BitBtn =
        button(lower, "Plot_Volt_BitBtn", "Plot Voltage File", QRect(158, 56, 96, 26));
    rule(lower, QRect(260, 4, 3, 92), QFrame::VLine);

    Bat_Volt_Title_Display =
        label(lower, "Bat_Volt_Title_Display", "Battery Voltage:", QRect(270, 12, 110, 17), true);
    // This text is data as well as display: captureTick reads it back from Bat_Volt_Val and
    // Bat_Curr_Val to build the record for the voltage file. The units therefore have labels of
    // their own; a unit put into the value would end up in the file.
    Bat_Volt_Val = label(lower, "Bat_Volt_Val", " - ", QRect(382, 12, 60, 17));
    Bat_Volt_Val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(lower, "Bat_Volt_Unit", "V", QRect(446, 12, 30, 17));
    Bat_Curr_Display =
        label(lower, "Bat_Curr_Display", "Battery Current:", QRect(270, 40, 110, 17), true);
    Bat_Curr_Val = label(lower, "Bat_Curr_Val", " - ", QRect(382, 40, 60, 17));
    Bat_Curr_Val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3 = label(lower, "Label3", "mA", QRect(446, 40, 30, 17));
    Status_StaticText = label(lower, "Status_StaticText", "Status: ", QRect(270, 68, 60, 17), true);
    // showStatus rewrites the text, colour and tool tip of this label for each outcome.
    Status_Result_StaticText =
        label(lower, "Status_Result_StaticText", "Idle", QRect(332, 68, 170, 17));
}

void TMain_Form::buildTransferTab()
{
    QWidget* t = TabSheet4;
    GroupBox2 = new QGroupBox("Setup", t);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 60, 116, 110);
    COMPortSel1_ComboBox = dropDownList(GroupBox2, "COMPortSel1_ComboBox", config::kComPortList,
                                        QRect(30, 54, 52, 21));
    caption(GroupBox2, "COMPortSel1_Label", "Select COM Port", QRect(8, 30, 104, 16),
            COMPortSel1_ComboBox, true);

    GroupBox1 = new QGroupBox("Settings Transfer", t);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(132, 60, 150, 110);
    // This button and BitBtn3 are locked by ReadVI_BitButtonClick during averaging, although they
    // are on another page than the reading.
    BitBtn4 = button(GroupBox1, "BitBtn4", "Read From Bat. Cycler", QRect(10, 28, 130, 28));
    setTextColour(BitBtn4, kTeal);
    BitBtn4->setDefault(true);
    BitBtn3 = button(GroupBox1, "BitBtn3", "Write to Bat. Cycler", QRect(10, 68, 130, 28));
    setTextColour(BitBtn3, kMaroon);

    GroupBox3 = new QGroupBox("Transfer Results", t);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setGeometry(290, 60, 222, 150);
    ProgressBar1 = new QProgressBar(GroupBox3);
    ProgressBar1->setObjectName("ProgressBar1");
    // With a range from 0 to 100 the bar's value is a percentage, and 0 shows it empty. The number
    // itself is not drawn on the bar.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(10, 46, 202, 18);
    caption(GroupBox3, "Transfer_Progress_Label", "Transfer Progress", QRect(10, 26, 150, 16),
            ProgressBar1, true);
    // The result label is made before its caption, which takes it as buddy. A label takes no
    // keyboard focus, so here the link serves screen readers only.
    Label31 = label(GroupBox3, "Label31", "None", QRect(118, 80, 96, 17));
    caption(GroupBox3, "Transfer_Result_Label", "Transfer Result: ", QRect(10, 80, 106, 17),
            Label31, true);
    Label29 = label(GroupBox3, "Label29", "Unknown", QRect(118, 110, 96, 17));
    caption(GroupBox3, "Firmware_Version_Label", "Firmware Version: ", QRect(10, 110, 106, 17),
            Label29, true);
}

void TMain_Form::buildAboutTab()
{
    auto* panel = new QFrame(TabSheet5);
    panel->setObjectName("About_Panel");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(40, 30, 440, 230);
    auto* icon = new QLabel(panel);
    icon->setObjectName("About_Image");
    icon->setPixmap(programIcon());
    // Centred across the panel: (440 - 32) / 2 = 204.
    icon->setGeometry(204, 24, 32, 32);
    // The version is read once, when the page is built, so the application version has to be set
    // before the form is made; a later change would not show.
    StaticText4 = label(panel, "StaticText4",
                        "Cycler Config  Version " + QCoreApplication::applicationVersion(),
                        QRect(10, 80, 420, 20), true, kNavy, 10);
    StaticText5 = label(panel, "StaticText5", "Written by the Cycler Config project team",
                        QRect(10, 116, 420, 20), true, kBlue, 10);
    StaticText6 =
        label(panel, "StaticText6", "For two-slot battery cyclers on an RS-232 serial port",
              QRect(10, 152, 420, 18), true, kBlack, 8);
    for (QLabel* l : {StaticText4, StaticText5, StaticText6})
        l->setAlignment(Qt::AlignCenter);
}

// Gives each control its tool tip, looking it up by object name through all levels of children. It
// has to run after all the build methods, or the names are not found. One row can serve several
// controls that share a hint.
void TMain_Form::setHints()
{
    for (const HintRow& row : mainFormHints(platform_.programDir)) {
        for (const QString& name : row.controls) {
            QWidget* w = findChild<QWidget*>(name);
            // Stops a debug build on a hint row whose control does not exist. Where asserts are
            // compiled out, the null pointer fails both tests below and the row's name is skipped.
            Q_ASSERT_X(w, "setHints", qPrintable(name));
            // A radio group takes its hint through its own setHint instead of the plain tool tip.
            // The cast gives null for a null w as well as for another type.
            if (auto* group = qobject_cast<RadioGroup*>(w))
                group->setHint(row.hint);
            else if (w)
                w->setToolTip(row.hint);
        }
    }
    // Kept because showStatus overwrites this tool tip with the reason for a failure and puts the
    // standing hint back when it has none. It must be read after the loop; earlier it would still
    // be empty.
    statusHint_ = Status_Result_StaticText->toolTip();
}

// Joins the controls and both timers to their handlers. A connect to a null sender fails with only
// a warning at run time, so all the controls and the timers must exist before this is called.
void TMain_Form::connectHandlers()
{
    // The cast is not checked at run time: it holds because these lists come from dropDownList. A
    // plain QComboBox passed here would compile and then be undefined behaviour.
    auto connectChoice = [this](QComboBox* list, void (TMain_Form::*handler)()) {
        connect(static_cast<DropDownList*>(list), &DropDownList::changedByUser, this, handler);
    };
    // toggled is also sent when code changes the tick with setChecked, not just on a click, so the
    // check box handlers run in both cases. The push buttons use clicked, which setEnabled and the
    // like do not send.
    connect(Hints_CheckBox, &QCheckBox::toggled, this, &TMain_Form::Hints_CheckBoxClick);
    connectChoice(COMPortSel1_ComboBox, &TMain_Form::COMPortSel1_ComboBoxChange);
    connectChoice(COMPortSel2_ComboBox, &TMain_Form::COMPortSel2_ComboBoxChangeChange);
    connect(BitBtn4, &QPushButton::clicked, this, &TMain_Form::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TMain_Form::BitBtn3Click);
    connect(Number_Batt_RadioGroup, &RadioGroup::clicked, this,
            &TMain_Form::Number_Batt_RadioGroupClick);
    connect(Cycle_Mode_RadioGroup, &RadioGroup::clicked, this, &TMain_Form::Cycle_modeGroupClick);
    connectChoice(Cycle_Duration_ComboBox, &TMain_Form::Cycle_Duration_ComboBoxChange);
    connectChoice(Capacity1_ComboBox, &TMain_Form::Capacity1_ComboBoxChange);
    connectChoice(Capacity2_ComboBox, &TMain_Form::Capacity2_ComboBoxChange);
    connectChoice(NumCells1_ComboBox, &TMain_Form::NumCells1_ComboBoxChange);
    connectChoice(NumCells2_ComboBox, &TMain_Form::NumCells2_ComboBoxChange);
    connect(CheckBox1, &QCheckBox::toggled, this, &TMain_Form::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TMain_Form::CheckBox2Click);
    connectChoice(Disch_Current1_Combobox, &TMain_Form::Disch_Current1_ComboboxChange);
    connectChoice(Disch_Current2_Combobox, &TMain_Form::Disch_Current2_ComboboxChange);
    connectChoice(DischVolt1_ComboBox, &TMain_Form::DischVolt1_ComboBoxChange);
    connectChoice(DischVolt2_ComboBox, &TMain_Form::DischVolt2_ComboBoxChange);
    connect(RdLog_SpeedButton, &QPushButton::clicked, this, &TMain_Form::RdLog_SpeedButtonClick);
    connect(Clr_Log_SpeedButton, &QPushButton::clicked, this,
            &TMain_Form::Clr_Log_SpeedButtonClick);
    connect(Copy_Clipbrd_SpeedButton, &QPushButton::clicked, this,
            &TMain_Form::Copy_Clipbrd_SpeedButtonClick);
    connect(ClrWindow_SpeedButton, &QPushButton::clicked, this,
            &TMain_Form::ClrWindow_SpeedButtonClick);
    // A tick that comes while an exchange runs waits for its end.
    auto connectTick = [this](QTimer* timer, void (TMain_Form::*handler)()) {
        // timer and handler are captured by value, because connectTick has long returned when a
        // tick comes. With this as context, the connection ends with the form.
        connect(timer, &QTimer::timeout, this, [this, timer, handler] {
            // The gate is given the timer along with the work, so that a held tick can be told by
            // its timer: restartStatusEraseTimer drops the held tick of Volt_Status_Erase_Timer
            // that way and leaves one of Volt_Read_Timer alone.
            gate_.tick(timer, [this, handler] { (this->*handler)(); });
        });
    };
    connectTick(Volt_Read_Timer, &TMain_Form::Volt_Read_TimerTimer);
    connectTick(Volt_Status_Erase_Timer, &TMain_Form::Volt_Status_Erase_TimerTimer);
    connect(ReadVI_BitButton, &QPushButton::clicked, this, &TMain_Form::ReadVI_BitButtonClick);
    connect(Capture_Voltage_File_CheckBox, &QCheckBox::toggled, this,
            &TMain_Form::Capture_Voltage_File_CheckBoxClick);
    connect(Plot_Volt_BitBtn, &QPushButton::clicked, this, &TMain_Form::Plot_Volt_BitBtnClick);
    connectPackHandlers();
}

#include "Bat_Charge_Config_Main.h"

#include "AppIcon.h"
#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "CurveRead.h"
#include "Hints.h"
#include "PackStore.h"
#include "VoltageFileName.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

using namespace widgets;

QStringList FileListBox::items() const
{
    return QDir(directory).entryList({mask}, QDir::Files, QDir::Name);
}

TMain_Form::TMain_Form(Windows& windows, Platform platform, Hints& hints)
    : QWidget(nullptr), app_(windows), platform_(std::move(platform)), hints_(hints)
{
    setObjectName("Main_Form");
    setWindowTitle("Cycler Config");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(547, 376);
    setFont(formFont());
    setWindowIcon(QIcon(programIcon()));

    // The serial port component with its design-time settings.
    cyclerlink::TQCCom32::Environment env;
    env.devicePath = platform_.devicePath;
    env.tickMs = platform_.tickMs;
    env.processEvents = [] { QCoreApplication::processEvents(); };
    env.betweenPolls = [pause = platform_.pause] { pause(1); };
    QCCom321 =
        std::make_unique<cyclerlink::TQCCom32>(platform_.makeSerial(), *platform_.prompts, env);
    QCCom321->SetAllowEvents(false);
    QCCom321->SetBaud(2400);
    QCCom321->SetHandshaking(cyclerlink::THandshake::hsNone);
    QCCom321->SetResponseTime(1000);
    QCCom321->SetPort(1);
    QCCom321->SetShowErrors(true);

    Volt_Read_Timer = new QTimer(this);
    Volt_Read_Timer->setObjectName("Volt_Read_Timer");
    Volt_Read_Timer->setInterval(30000);
    Volt_Status_Erase_Timer = new QTimer(this);
    Volt_Status_Erase_Timer->setObjectName("Volt_Status_Erase_Timer");
    Volt_Status_Erase_Timer->setInterval(5000);
    FileListBox1.directory = platform_.workingDir;

    buildTitle();
    buildSystemTab();
    buildBatteryTab();
    buildLogTab();
    buildTransferTab();
    buildAboutTab();
    buildPacksTab();
    PageControl1->setCurrentWidget(TabSheet5);
    setHints();
    connectHandlers();
    FormCreate();
}

TMain_Form::~TMain_Form()
{
    // Ended from outside, the program goes without a close: a file cut short is stored here.
    captureFileEnded(false);
    storeEndedCaptureFiles();
    // Before the working copies they write go: each waits for its worker.
    for (const auto& read : reads_)
        delete read.data();
}

void TMain_Form::FormCreate()
{
    QCCom321->SetBaud(2400);
    hints_.setShowHint(false);
    hints_.setHintHidePause(12000);
    selectListItems(config::Settings{});
    COMPortSel2_ComboBox->setCurrentIndex(0);
    COMPortSel1_ComboBox->setCurrentIndex(0);
    CurrentVoltFileName = QString::fromUtf8(voltagefile::kNoVoltageFile);
}

void TMain_Form::Hints_CheckBoxClick()
{
    hints_.setShowHint(Hints_CheckBox->isChecked());
}

void TMain_Form::COMPortSel1_ComboBoxChange()
{
    // An open port is reopened at once, which may ask about a port that cannot be opened.
    ExchangeGate::Scope exchange(gate_);
    const int i = COMPortSel1_ComboBox->currentIndex();
    QCCom321->SetPort(i + 1);
    COMPortSel2_ComboBox->setCurrentIndex(i);
}

void TMain_Form::COMPortSel2_ComboBoxChangeChange()
{
    ExchangeGate::Scope exchange(gate_);
    const int i = COMPortSel2_ComboBox->currentIndex();
    QCCom321->SetPort(i + 1);
    COMPortSel1_ComboBox->setCurrentIndex(i);
}

void TMain_Form::BitBtn4Click()
{
    setEnabled(false);
    app_.Confirm_Read->show();
}

void TMain_Form::BitBtn3Click()
{
    setEnabled(false);
    app_.Confirm_Write->show();
}

void TMain_Form::closeEvent(QCloseEvent* event)
{
    // The program ends through this window only when it can be used: not under a
    // confirmation or message window (it is disabled then), not in the middle of an
    // exchange (asked again once it has ended).
    if (gate_.holdClose(this) || !isEnabled()) {
        event->ignore();
        return;
    }
    if (!curveReads().empty()) {
        // Asked again once the reads, cancelled, have ended.
        event->ignore();
        afterReads([this] { close(); });
        return;
    }
    // The capture's file ends with the program, cut short.
    captureFileEnded(false);
    storeEndedCaptureFiles();
    Application_CloseQuery();
    QWidget::closeEvent(event);
}

void TMain_Form::keyPressEvent(QKeyEvent* event)
{
    // "Read From Bat. Cycler" is the window's default button while it can take focus.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier; // the keypad's Enter too
    if (enter && modifiers == Qt::NoModifier && BitBtn4->isVisible() && BitBtn4->isEnabled() &&
        !qobject_cast<QPushButton*>(focusWidget())) {
        BitBtn4->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMain_Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!centred_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        centred_ = true;
    }
}

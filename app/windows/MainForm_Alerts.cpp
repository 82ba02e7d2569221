// The capture's alerts: what it raises, and the Packs tab's event command.
#include "Bat_Charge_Config_Main.h"

#include "LogDecode.h"
#include "MainFormHints.h"
#include "VoltageFileName.h"
#include "Widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

// Must run before anything is raised, since raiseAlert uses alerts_ without a check, and after
// TabSheet6 exists, as the parent of these controls.
void TMain_Form::buildEventCommand()
{
    On_Event_Edit = new QLineEdit(TabSheet6);
    On_Event_Edit->setObjectName("On_Event_Edit");
    On_Event_Edit->setGeometry(102, 266, 410, 21);
    On_Event_Edit->setPlaceholderText(QStringLiteral("program run on each event"));
    On_Event_Label =
        widgets::label(TabSheet6, "On_Event_Label", "On event:", QRect(14, 268, 86, 17));
    On_Event_Label->setBuddy(On_Event_Edit);

    // The platform may supply no makeNotifier; Alerts is then built with a null notifier.
    std::unique_ptr<Notifier> notifier =
        platform_.makeNotifier ? platform_.makeNotifier() : nullptr;
    alerts_ = std::make_unique<Alerts>(std::move(notifier), [this](const QString& failure) {
        // Said where the command is set, until it is changed.
        widgets::setTextColour(On_Event_Label, widgets::kRed);
        for (QWidget* w :
             {static_cast<QWidget*>(On_Event_Label), static_cast<QWidget*>(On_Event_Edit)})
            w->setToolTip(failure + "\n\n" + kOnEventHint);
        On_Event_Edit->setAccessibleDescription(failure);
    });
    connect(On_Event_Edit, &QLineEdit::editingFinished, this, [this] {
        const QString program = On_Event_Edit->text().trimmed();
        // editingFinished also comes when the field merely loses focus. Without this return,
        // tabbing through it would wipe the failure shown for a command nobody changed.
        if (program == alerts_->program())
            return;
        alerts_->setProgram(program);
        widgets::setTextColour(On_Event_Label, widgets::kBlack);
        On_Event_Label->setToolTip(kOnEventHint);
        On_Event_Edit->setToolTip(kOnEventHint);
        On_Event_Edit->setAccessibleDescription({});
    });
}

void TMain_Form::raiseAlert(CaptureEvent event)
{
    // The port is filled in here for every alert, so callers leave it unset; port 3 gives "COM3".
    event.port = QStringLiteral("COM%1").arg(QCCom321->Port());
    alerts_->raise(event);
}

void TMain_Form::alertStageEnded()
{
    // Before the first file the name is a placeholder, no capture's.
    const auto name =
        voltagefile::captureNameOf(QFileInfo(CurrentVoltFileName).fileName().toStdString());
    // The name must have parsed before the lines below dereference it.
    if (CurrentVoltFileName.isEmpty() || !name)
        return;
    CaptureEvent e;
    e.kind = CaptureEvent::Kind::StageEnd;
    e.file = QDir::toNativeSeparators(CurrentVoltFileName);
    e.battery = name->battery;
    e.stage = QString::fromStdString(name->stage);
    // captureFile_ may describe another file than the current one; its serial counts only when the
    // paths agree.
    if (captureFile_.path == CurrentVoltFileName)
        e.pack = captureFile_.serial;
    // The two texts go in through one arg call, so a "%3" within the stage would not be taken for
    // a place marker.
    e.text = QStringLiteral("Battery #%1: %2 ended (%3)")
                 .arg(e.battery)
                 .arg(e.stage, QFileInfo(CurrentVoltFileName).fileName());
    raiseAlert(e);
}

void TMain_Form::alertFileError(const QString& reason)
{
    CaptureEvent e;
    e.kind = CaptureEvent::Kind::FileError;
    e.file = QDir::toNativeSeparators(CurrentVoltFileName);
    // Unlike at a stage's end, a name that does not parse does not drop the alert: the reason
    // still goes out, without battery or stage.
    if (const auto name =
            voltagefile::captureNameOf(QFileInfo(CurrentVoltFileName).fileName().toStdString())) {
        e.battery = name->battery;
        e.stage = QString::fromStdString(name->stage);
    }
    if (captureFile_.path == CurrentVoltFileName)
        e.pack = captureFile_.serial;
    e.text = reason;
    raiseAlert(e);
}

void TMain_Form::alertAlarms(const std::string& status)
{
    const std::vector<std::string> lines = cyclerlog::decodeAlarms(status);
    for (const std::string& line : lines) {
        // Only lines absent from the previous status are raised: after {A}, a status of {A, B}
        // raises B alone.
        if (std::find(alarmsSeen_.begin(), alarmsSeen_.end(), line) != alarmsSeen_.end())
            continue;
        // The line's position gives the battery: index 3 gives 3 / 4 + 1 = 1, index 5 gives 2. A
        // line not in the table gives 0, neither battery.
        const auto at =
            std::find(cyclerlog::kAlarmLines.begin(), cyclerlog::kAlarmLines.end(), line);
        CaptureEvent e;
        e.kind = CaptureEvent::Kind::Alarm;
        // Bits 0-3 are Battery #1's, 4-7 Battery #2's.
        e.battery = at == cyclerlog::kAlarmLines.end()
                        ? 0
                        : static_cast<int>(at - cyclerlog::kAlarmLines.begin()) / 4 + 1;
        if (e.battery > 0)
            e.pack = packSerialOf(e.battery - 1);
        // Events count batteries from 1, captureFile_ from 0. An alarm on Battery #2 while Battery
        // #1's file is being written carries no file. Two empty paths would compare equal, hence
        // the check for an empty name.
        if (e.battery > 0 && captureFile_.path == CurrentVoltFileName &&
            !CurrentVoltFileName.isEmpty() && captureFile_.battery == e.battery - 1) {
            e.file = QDir::toNativeSeparators(CurrentVoltFileName);
            if (const auto name = voltagefile::captureNameOf(
                    QFileInfo(CurrentVoltFileName).fileName().toStdString()))
                e.stage = QString::fromStdString(name->stage);
        }
        e.text = QString::fromStdString(line);
        raiseAlert(e);
    }
    // Replaced, not merged, so an alarm that clears and later returns is raised again.
    alarmsSeen_ = lines;
}

// The Results Log tab's voltage and current readings, their status line and the capture.
#include "Bat_Charge_Config_Main.h"

#include "MonitorProcedures.h"
#include "RecordAppend.h"
#include "RecordWriter.h"
#include "VoltageFile.h"
#include "VoltageFileName.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {

const QColor kGreen{0, 128, 0};

// The status line's "File Error" goes back to idle after 5 s; the mark stays until a record
// is written again, so a failure that repeats on every tick does not look like success.
void showFileFailure(QLabel* mark, const QString& failure)
{
    mark->setToolTip(failure);
    mark->setAccessibleDescription(failure);
    mark->setVisible(!failure.isEmpty());
}

} // namespace

void TMain_Form::showStatus(const QString& text, const QColor& colour, const QString& hint)
{
    Status_Result_StaticText->setText(text);
    widgets::setTextColour(Status_Result_StaticText, colour);
    Status_Result_StaticText->setToolTip(hint.isEmpty() ? statusHint_ : hint);
}

void TMain_Form::restartStatusEraseTimer()
{
    // A full five seconds from this outcome; a tick of the old count that the gate holds
    // would otherwise wipe the outcome as soon as the exchange ends.
    gate_.dropHeldTick(Volt_Status_Erase_Timer);
    Volt_Status_Erase_Timer->stop();
    Volt_Status_Erase_Timer->start();
}

void TMain_Form::ReadVI_BitButtonClick()
{
    ExchangeGate::Scope exchange(gate_);
    Bat_Volt_Val->setText(QString::fromUtf8(monitor::kNoValueText));
    Bat_Curr_Val->setText(QString::fromUtf8(monitor::kNoValueText));
    Capture_Voltage_File_CheckBox->setEnabled(false);
    ReadVI_BitButton->setEnabled(false);

    QWidget* const lockedWhileAveraging[] = {RdLog_SpeedButton, Clr_Log_SpeedButton,
                                             Capture_Voltage_File_CheckBox, BitBtn4, BitBtn3};
    const monitor::ReadingResult result = monitor::takeReading(*QCCom321, platform_.pause, [&] {
        showStatus("Averaging...", widgets::kPurple);
        repaint(); // on screen before the averaging starts
        for (QWidget* w : lockedWhileAveraging)
            w->setEnabled(false);
    });

    switch (result.status) {
    case monitor::ReadingStatus::InStage:
        if (result.means) {
            const monitor::ReadingTexts texts = monitor::readingTexts(result.means);
            Bat_Curr_Val->setText(QString::fromStdString(texts.milliamps));
            Bat_Volt_Val->setText(QString::fromStdString(texts.volts));
            showStatus("Reading OK", kGreen);
        } else {
            // An answer to V was garbled: no figure can be trusted, both stay " - ".
            showStatus("Communication Error", widgets::kRed);
        }
        for (QWidget* w : lockedWhileAveraging)
            w->setEnabled(true);
        break;
    case monitor::ReadingStatus::NotInStage:
        showStatus("Not in Dschrg or Chrg", widgets::kRed);
        break;
    case monitor::ReadingStatus::CommunicationError:
        showStatus("Communication Error", widgets::kRed);
        break;
    }

    // While the capture is on the button stays disabled.
    if (!Capture_Voltage_File_CheckBox->isChecked())
        ReadVI_BitButton->setEnabled(true);
    Capture_Voltage_File_CheckBox->setEnabled(true);
    restartStatusEraseTimer();
}

void TMain_Form::Volt_Status_Erase_TimerTimer()
{
    Volt_Status_Erase_Timer->stop();
    showStatus(" Idle ", widgets::kBlack);
}

void TMain_Form::Capture_Voltage_File_CheckBoxClick()
{
    // The first tick comes a full interval later. Switching off keeps the file name and
    // its start, so a capture resumed during the same stage goes on in the same file.
    if (Capture_Voltage_File_CheckBox->isChecked()) {
        Volt_Read_Timer->start();
        ReadVI_BitButton->setEnabled(false);
    } else {
        ReadVI_BitButton->setEnabled(true);
        Volt_Read_Timer->stop();
        lastTickSeen_ = false;
        // Its test is stored now, as cut short; resumed in the same stage, the same test
        // is stored again when the file ends.
        captureFileEnded(false);
        storeEndedCaptureFiles();
    }
}

void TMain_Form::Volt_Read_TimerTimer()
{
    {
        ExchangeGate::Scope exchange(gate_);
        captureTick();
    }
    // A read of the file and one transaction, after the exchange, not inside it.
    storeEndedCaptureFiles();
}

void TMain_Form::captureTick()
{
    const std::string status = monitor::captureStatus(*QCCom321, platform_.pause);

    QString folder = platform_.programDir;
    if (!folder.endsWith('/'))
        folder += '/';
    const monitor::CaptureDecision decision =
        monitor::decideCapture(status, CurrentVoltFileName.toStdString(), folder.toStdString());
    if (decision.kind != monitor::CaptureDecision::Kind::CommunicationError) {
        cyclerLostAlerted_ = false;
        alertAlarms(status);
    }
    switch (decision.kind) {
    case monitor::CaptureDecision::Kind::CommunicationError:
        showStatus("Communication Error", widgets::kRed);
        restartStatusEraseTimer();
        if (!std::exchange(cyclerLostAlerted_, true))
            raiseAlert({CaptureEvent::Kind::CyclerLost,
                        {},
                        0,
                        {},
                        {},
                        {},
                        QStringLiteral("The cycler does not answer")});
        return;
    case monitor::CaptureDecision::Kind::NoStage:
        alertStageEnded();
        captureFileEnded(true);
        CurrentVoltFileName.clear();
        lastTickSeen_ = true;
        return;
    case monitor::CaptureDecision::Kind::NewFile: {
        alertStageEnded(); // the file before this one
        const QDateTime now = platform_.now();
        const voltagefile::LocalDateTime local{now.date().day(),    now.date().month(),
                                               now.date().year(),   now.time().hour(),
                                               now.time().minute(), now.time().second()};
        CurrentVoltFileName = QString::fromStdString(
            voltagefile::voltageFileName(folder.toStdString(), decision.prefix, local));
        captureStart_ = now;
        captureFileEnded(true);
        captureFileStarted(CurrentVoltFileName);
        break;
    }
    case monitor::CaptureDecision::Kind::ContinueFile:
        // Resumed after a pause: the records of the pause are missing.
        if (!lastTickSeen_)
            captureFile_.fromTheStart = false;
        break;
    }
    lastTickSeen_ = true;

    ReadVI_BitButtonClick();

    // Between instants, not local times: a change of the clocks must not jump the time axis.
    const long long elapsed = voltagefile::elapsedSeconds(captureStart_.msecsTo(platform_.now()));
    const std::string record = voltagefile::voltageRecord(
        elapsed, Bat_Volt_Val->text().toStdString(), Bat_Curr_Val->text().toStdString());
    const auto failure = monitor::appendRecord(CurrentVoltFileName.toStdString(), record);
    const QString reason = failure ? QDir::toNativeSeparators(CurrentVoltFileName) + ": " +
                                         QString::fromStdString(*failure)
                                   : QString();
    showFileFailure(captureFileErrorMark_, reason);
    if (!failure) {
        captureFile_.unstored = true; // its test is to be stored, or stored again
        fileErrorAlerted_ = false;
    } else {
        if (!std::exchange(fileErrorAlerted_, true))
            alertFileError(reason);
        // The capture stays on: the next tick tries again.
        showStatus("File Error", widgets::kRed, reason);
        restartStatusEraseTimer();
    }
}

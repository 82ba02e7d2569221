// Reading the cycler's settings into the window and writing the window's settings to it.
#include "Bat_Charge_Config_Main.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "Error_Popup_Form.h"
#include "Frames.h"
#include "Hex.h"
#include "RadioGroup.h"
#include "SettingsTransfer.h"
#include "Success_Popup_Form.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

namespace {
const QColor kInProgress{255, 255, 0};
const QColor kFailure{255, 0, 0};
const QColor kSuccess{0, 255, 0};

QString transferTime(const char* what, const QDateTime& when)
{
    return QString::fromLatin1(what) + QStringLiteral(" at ") +
           when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

void TMain_Form::ProgressBar1StepIt()
{
    // The bar starts over from its minimum once a step passes the maximum, so a transfer
    // after a failed one (bar left full) still shows its steps.
    const int range = ProgressBar1->maximum() - ProgressBar1->minimum();
    int position = ProgressBar1->value() + progressStep_;
    if (position > ProgressBar1->maximum())
        position = (position - ProgressBar1->minimum()) % range + ProgressBar1->minimum();
    ProgressBar1->setValue(position);
}

void TMain_Form::showTransferResult(const QString& text, const QColor& background)
{
    Label31->setText(text);
    widgets::setBackground(Label31, background);
    Label31->adjustSize(); // the colour stands behind the text only
}

void TMain_Form::ReadSettingsFromCycler()
{
    ExchangeGate::Scope exchange(gate_);
    progressStep_ = 25;
    showTransferResult("In Progress ", kInProgress);
    app_.Confirm_Read->hide();
    repaint();
    setEnabled(false);

    const std::string response = transfer::readStatusForSettings(*QCCom321, platform_.pause,
                                                                 [this] { ProgressBar1StepIt(); });
    ProgressBar1StepIt();

    // Every field is checked before any control changes, so a bad frame loads nothing.
    const auto frame = transfer::parseStatusFrame(response);
    if (frame) {
        cyclerlink::Prompts& prompts = *platform_.prompts;
        // Radio groups and check boxes first: their handlers reset calculated defaults and
        // may move the period. The lists are loaded after them and run no handler, so the
        // frame's values are what the window shows.
        const std::string mode = cyclerlink::HexDigitsToBits(frame->modeText, prompts);
        Cycle_Mode_RadioGroup->setItemIndex(cyclerlink::bitIsSet(mode, transfer::kCycleModeDigit));
        Cycle_modeGroupClick();
        Number_Batt_RadioGroup->setItemIndex(
            cyclerlink::bitIsSet(mode, transfer::kNumBatteriesDigit));
        const std::string overrides = cyclerlink::HexDigitsToBits(frame->overrideText, prompts);
        CheckBox1->setChecked(cyclerlink::bitIsSet(overrides, transfer::kOverrideDigit[0]));
        CheckBox2->setChecked(cyclerlink::bitIsSet(overrides, transfer::kOverrideDigit[1]));
        CheckBox1Click();
        CheckBox2Click();
        selectListItems(frame->settings);

        app_.Success_Popup->show();
        showTransferResult(" Success ", kSuccess);
        Label29->setText(QString::fromStdString(transfer::firmwareDecimal(frame->firmware)));
        lastTransfer_ = transferTime("Read from the cycler", platform_.now());
    } else {
        app_.Error_Popup->show();
        showTransferResult(" Failure ", kFailure);
        Label29->setText(" Unknown ");
    }
    ProgressBar1->setValue(ProgressBar1->value() + (100 - ProgressBar1->value()));
}

void TMain_Form::WriteSettingsToCycler()
{
    ExchangeGate::Scope exchange(gate_);
    progressStep_ = 20;
    showTransferResult(" In Progress ", kInProgress);
    app_.Confirm_Write->hide();
    repaint();
    setEnabled(false);
    ProgressBar1StepIt();

    const std::string upload = transfer::buildUploadFrame(settingsFromControls());
    const std::string response = transfer::writeSettingsAndReadBack(
        *QCCom321, platform_.pause, upload, [this] { ProgressBar1StepIt(); });

    if (transfer::verifyUpload(upload, response)) {
        Label29->setText(QString::fromStdString(transfer::firmwareTextAsReceived(response)));
        lastTransfer_ = transferTime("Written to the cycler", platform_.now());
        app_.Success_Popup->show();
        showTransferResult(" Success ", kSuccess);
    } else {
        app_.Error_Popup->show();
        showTransferResult(" Failure ", kFailure);
        Label29->setText(" Unknown ");
    }
    ProgressBar1->setValue(ProgressBar1->value() + (100 - ProgressBar1->value()));
}

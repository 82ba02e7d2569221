// The Results Log tab's log window: download, erase, copy, clear.
#include "Bat_Charge_Config_Main.h"

#include "EraseLog_Confirm.h"
#include "LogDecode.h"
#include "LogProcedures.h"

#include <QPlainTextEdit>

void TMain_Form::appendLogLine(const std::string& line)
{
    Log_TMemo->appendPlainText(QString::fromStdString(line));
}

void TMain_Form::RdLog_SpeedButtonClick()
{
    // Lasts until the function returns, by whatever way, and marks the exchange that timer ticks
    // have to wait for.
    ExchangeGate::Scope exchange(gate_);
    cyclerlog::readCyclerLog(*QCCom321, platform_.pause, *platform_.prompts,
                             [this](const std::string& line) { appendLogLine(line); });
}

void TMain_Form::Clr_Log_SpeedButtonClick()
{
    app_.Confirm_Erase_Logs_Form->show();
    // Keeps the main window from being used until the question is answered; each way out of the
    // box enables it again.
    setEnabled(false);
}

void TMain_Form::EraseCyclerLog()
{
    ExchangeGate::Scope exchange(gate_);
    setEnabled(true);
    show();
    raise();
    activateWindow();
    // Paints at once, because a queued paint might wait until the erase is over.
    repaint();
    cyclerlog::eraseCyclerLog(*QCCom321);
    appendLogLine(std::string(cyclerlog::kEraseLine));
}

void TMain_Form::Copy_Clipbrd_SpeedButtonClick()
{
    // copy() takes only the selection, so everything is selected first and stays selected
    // afterwards.
    Log_TMemo->selectAll();
    Log_TMemo->copy();
}

void TMain_Form::ClrWindow_SpeedButtonClick()
{
    Log_TMemo->clear();
}

/*
 * Builds the hint filter and the six windows, and tears them down in reverse. The windows reach
 * each other through the shared `windows_` table, whose entries are filled one at a time, so a
 * window's constructor cannot count on its own entry or a later one. A QApplication must exist
 * before the constructor runs and still exist in the destructor, as both use qApp.
 */
#include "CyclerApplication.h"

#include "Bat_Charge_Config_Main.h"
#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "Hints.h"
#include "Success_Popup_Form.h"

#include <QApplication>

CyclerApplication::CyclerApplication(Platform platform) : hints_(std::make_unique<Hints>())
{
    QApplication::setApplicationName(kApplicationTitle);
    qApp->installEventFilter(hints_.get());

    mainForm_ = std::make_unique<TMain_Form>(windows_, std::move(platform), *hints_);
    windows_.Main_Form = mainForm_.get();
    confirmRead_ = std::make_unique<TConfirm_Read>(windows_);
    windows_.Confirm_Read = confirmRead_.get();
    confirmWrite_ = std::make_unique<TConfirm_Write>(windows_);
    windows_.Confirm_Write = confirmWrite_.get();
    errorPopup_ = std::make_unique<TError_Popup>(windows_);
    windows_.Error_Popup = errorPopup_.get();
    successPopup_ = std::make_unique<TSuccess_Popup>(windows_);
    windows_.Success_Popup = successPopup_.get();
    confirmErase_ = std::make_unique<TConfirm_Erase_Logs_Form>(windows_);
    windows_.Confirm_Erase_Logs_Form = confirmErase_.get();
}

CyclerApplication::~CyclerApplication()
{
    // From here on, events raised by destroying the windows no longer pass through the hints.
    qApp->removeEventFilter(hints_.get());
    // Dialogs first: they refer to the main window.
    confirmErase_.reset();
    successPopup_.reset();
    errorPopup_.reset();
    confirmWrite_.reset();
    confirmRead_.reset();
    mainForm_.reset();
}

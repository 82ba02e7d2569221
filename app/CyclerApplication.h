#pragma once

#include "Platform.h"
#include "Windows.h"

#include <memory>

class Hints;
class TConfirm_Erase_Logs_Form;
class TConfirm_Read;
class TConfirm_Write;
class TError_Popup;
class TMain_Form;
class TSuccess_Popup;

inline constexpr const char* kApplicationTitle = "Battery Cycler Configuration Tool";

// Program start-up: the application's title and hint switch, then the six windows in their
// fixed order, each living until the program ends.
class CyclerApplication {
public:
    explicit CyclerApplication(Platform platform);
    ~CyclerApplication();

    Windows& windows() { return windows_; }
    TMain_Form& mainForm() { return *windows_.Main_Form; }
    Hints& hints() { return *hints_; }

private:
    std::unique_ptr<Hints> hints_;
    Windows windows_;
    std::unique_ptr<TMain_Form> mainForm_;
    std::unique_ptr<TConfirm_Read> confirmRead_;
    std::unique_ptr<TConfirm_Write> confirmWrite_;
    std::unique_ptr<TError_Popup> errorPopup_;
    std::unique_ptr<TSuccess_Popup> successPopup_;
    std::unique_ptr<TConfirm_Erase_Logs_Form> confirmErase_;
};

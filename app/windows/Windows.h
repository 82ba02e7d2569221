#pragma once

class TMain_Form;
class TConfirm_Read;
class TConfirm_Write;
class TError_Popup;
class TSuccess_Popup;
class TConfirm_Erase_Logs_Form;
class TGraph_Form;

// The program's windows, one instance each, created in this order at start-up; every
// window reaches the others through this one reference.
struct Windows {
    TMain_Form* Main_Form = nullptr;
    TConfirm_Read* Confirm_Read = nullptr;
    TConfirm_Write* Confirm_Write = nullptr;
    TError_Popup* Error_Popup = nullptr;
    TSuccess_Popup* Success_Popup = nullptr;
    TConfirm_Erase_Logs_Form* Confirm_Erase_Logs_Form = nullptr;
    // The graph window created last; graph windows come and go with the plots.
    TGraph_Form* Graph = nullptr;
};

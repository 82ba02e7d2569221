/*
 * Pairs controls with the text of their hints, matching them by object name alone. mainFormHints
 * builds the table afresh on each call, because captureHint works the folder it is given into one
 * of the texts. The other texts are fixed. Those used as named constants stand apart from the
 * table, and kOnEventHint is also read by MainForm_Alerts.cpp, which shows it again below a
 * failure. The names are plain strings, so the compiler checks none of them against the controls.
 */
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <vector>

// The hint of every control that has one, by object name. A setting's caption and unit
// labels carry the hint of the setting.
struct HintRow {
    // Object names as set with setObjectName, such as "On_Event_Edit" in buildEventCommand.
    // Renaming a control means changing its string here too, or the row no longer matches it.
    QStringList controls;
    // One text for the whole row. QString shares its data between copies, so a row made from a
    // constant below does not duplicate the characters.
    QString hint;
};

// The inline keyword gives the program one such object however many sources include this header; a
// plain const would give each source its own. The compiler joins the pieces of the literal as they
// stand, so each piece must keep its trailing space or two words run together.
inline const QString kPortHint = QStringLiteral(
    "This control selects the RS-232 (serial) port used to communicate with the Cycler. The "
    "Port numbers map the standard PC COM port address mapping.");
// Goes to the group box and both transfer buttons through a single row, so a change of wording
// here reaches all three.
inline const QString kTransferButtonsHint = QStringLiteral(
    "These buttons trigger the setting transfer to/from the Cycler. The COM port selected in "
    "the Setup box is used to transfer data.");
// Needed outside the table as well: buildEventCommand appends it to a failure's text and puts it
// back alone once the command changes. The variables it lists mirror the port, battery, pack,
// stage and file that the alert methods fill in a CaptureEvent, so a change to those fields
// belongs here too.
inline const QString kOnEventHint = QStringLiteral(
    "A program run for each capture event (a stage's end, an alarm, a voltage file that cannot "
    "be written, the cycler not answering), with the event's kind as its argument and its "
    "fields in CYCLER_EVENT, CYCLER_PORT, CYCLER_BATTERY, CYCLER_PACK, CYCLER_STAGE and "
    "CYCLER_FILE. Run as it is, not through a shell; stopped after 30 s. Empty: none.");
// Shared by the results box, its progress bar and the captions and values around them, which is
// why it describes result, progress and firmware version together.
inline const QString kTransferResultsHint = QStringLiteral(
    "This box shows setting transfer result, progress and also displays the Cycler Firmware "
    "(software) version after a Read or Write operation");

// Names the folder the capture writes to, which is the program's own only when it is not
// installed.
inline QString captureHint(const QString& voltageFileFolder)
{
    // The folder is spliced in as given, apart from its separators: on Windows C:/Data/Volt reads
    // C:\Data\Volt, while elsewhere the path stays unchanged. The closing literal begins with the
    // full stop, so it follows the path directly.
    return QStringLiteral("When checkmarked, initiates automated and repeated voltage and current "
                          "measurements during the charge and discharge cycles. Results are saved "
                          "in a text file in the folder ") +
           QDir::toNativeSeparators(voltageFileFolder) +
           QStringLiteral(". File names used are self-explanatory.");
}

// Returns a new table by value and keeps no state, so hints already handed out do not follow a
// later change of folder; that takes another call.
inline std::vector<HintRow> mainFormHints(const QString& voltageFileFolder)
{
    // Each name stands in one row only, so the order of the rows does not matter. The controls of
    // both batteries share a row, which keeps their hints alike. A comma left out between two
    // names still compiles, but joins them into one string that matches neither control.
    return {
        {{"Number_Batt_RadioGroup"},
         "Selects how many batteries are connected to the Cycler. If \"One Battery\" is "
         "selected, the battery must be attached to Battery #1 contacts on the PCB."},
        {{"Cycle_Mode_RadioGroup"},
         "Selects the cycling mode, either Periodic (repeats after a number of days) or "
         "Restoration (repeatedly cycles the batteries without pause)."},
        {{"Cycle_Duration_ComboBox", "StaticText9", "StaticText7"},
         "Selects the period in days after which a new discharge/charge cycle begins."},
        {{"NumCycles_ComboBox", "StaticText10", "StaticText8"},
         "Selects how many discharge/charge cycles are performed in the restoration process."},
        {{"Capacity1_ComboBox", "Label6", "Label5", "Capacity2_ComboBox", "Label18", "Label17"},
         "Selects the battery capacity in milliAmperes-hour (mAh). Usually written on each cell "
         "that make the battery."},
        {{"NumCells1_ComboBox", "NumCells1_Label", "NumCells2_ComboBox", "NumCells2_Label"},
         "Selects the number of cells that make the battery."},
        {{"CheckBox1", "CheckBox1_Label", "CheckBox2", "CheckBox2_Label"},
         "Putting a checkmark here allows to override the calculated battery defaults. Not "
         "recommended as battery damage may occur."},
        {{"Disch_Current1_Combobox", "Disch_Current1_Label", "Disch_Current1_Unit",
          "Disch_Current2_Combobox", "Disch_Current2_Label", "Disch_Current2_Unit"},
         "Selects the target discharge current that the Cycler will try to generate."},
        {{"DischVolt1_ComboBox", "DischVolt1_Label", "DischVolt1_Unit", "DischVolt2_ComboBox",
          "DischVolt2_Label", "DischVolt2_Unit"},
         "Selects the end-of-discharge voltage threshold that will terminate a discharge stage. "
         "This is specified as a voltage per cell. The battery voltage will be  this threshold "
         "times the number of cells."},
        {{"ChrgCurr1_ComboBox", "ChrgCurr1_Label", "ChrgCurr1_Unit", "ChrgCurr2_ComboBox",
          "ChrgCurr2_Label", "ChrgCurr2_Unit"},
         "Selects the target charge current that the Cycler will try to generate."},
        {{"ChrgDuration1_ComboBox", "ChrgDuration1_Label", "ChrgDuration1_Unit",
          "ChrgDuration2_ComboBox", "ChrgDuration2_Label", "ChrgDuration2_Unit"},
         "Selects the charge stage duration in hours."},
        {{"COMPortSel1_ComboBox", "COMPortSel1_Label", "COMPortSel2_ComboBox", "COMPortSel2_Label",
          "GroupBox2"},
         kPortHint},
        {{"Log_TMemo"}, "Displays the Logs, Alarms and current timer value."},
        {{"RdLog_SpeedButton"},
         "Downloads the event logs and alarms from the Cycler volatile memory"},
        {{"Clr_Log_SpeedButton"}, "Erases the logs and alarms from the Cycler volatile memory."},
        {{"Copy_Clipbrd_SpeedButton"},
         "Copies the contents of the logs and alarms window (to the right) to the Windows "
         "Clipboard so that it can be pasted to another Windows application."},
        {{"ClrWindow_SpeedButton"},
         "Clears the logs and alarms from the window to the right. Does not erase the logs from "
         "the Cycler memory."},
        {{"ReadVI_BitButton"},
         "Initiates a voltage and current measurement during a charge or discharge cycle."},
        {{"Capture_Voltage_File_CheckBox", "StaticText11", "StaticText12"},
         captureHint(voltageFileFolder)},
        {{"Plot_Volt_BitBtn"},
         "Plots a graph of a saved Voltage file. Both Discharge and Charge stage voltage files "
         "can be plotted."},
        {{"Bat_Volt_Title_Display", "Bat_Volt_Val", "Bat_Volt_Unit"},
         "Displays the approximate battery voltage in Volts."},
        {{"Bat_Curr_Display", "Bat_Curr_Val", "Label3"},
         "Displays the approximate battery current in milliAmperes."},
        {{"Pack1_Edit", "Pack1_Label", "Pack2_Edit", "Pack2_Label"},
         "The serial or label of the pack on this battery, typed or scanned. Each voltage file "
         "the capture writes for this battery is recorded as a test of this pack; a new serial "
         "is registered at its first test. Empty: no test is recorded."},
        {{"Pack1_Info", "Pack2_Info"}, "What the pack store knows of this pack."},
        {{"Pack1_History_Button", "Pack2_History_Button"},
         "Shows this pack's tests and when its capacity will fall below the pass mark."},
        {{"PassMark_SpinBox", "PassMark_Label", "PassMark_Unit"},
         "A discharge that gives back less than this share of the pack's rated capacity "
         "fails."},
        {{"PackStore_Caption"}, "The file the packs and their tests are recorded in."},
        {{"On_Event_Edit", "On_Event_Label"}, kOnEventHint},
        {{"GroupBox1", "BitBtn4", "BitBtn3"}, kTransferButtonsHint},
        {{"GroupBox3", "Transfer_Progress_Label", "ProgressBar1", "Transfer_Result_Label",
          "Label31", "Firmware_Version_Label", "Label29"},
         kTransferResultsHint},
    };
}

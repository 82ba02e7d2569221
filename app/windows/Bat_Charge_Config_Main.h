#pragma once

#include "Alerts.h"
#include "ExchangeGate.h"
#include "Platform.h"
#include "VoltFileDialog.h"
#include "Windows.h"
#include "WorkingCopies.h"

#include "QCCom32.h"
#include "Settings.h"
#include "TestReport.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CurveRead;
struct CurveScan;
enum class ChartAxis;
class Hints;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStringListModel;
class QTabWidget;
class QTimer;
class RadioGroup;
class ReadProgress;
class TGraph_Form;
struct PlotServices;
namespace records {
class PackStore;
struct Pack;
} // namespace records

// The never-visible file list: the names of a folder's files matching a mask.
struct FileListBox {
    QString directory;
    QString mask = QStringLiteral("*.*");
    QStringList items() const;
};

// The main window: every function of the tool on five tabs, and the packs on a sixth.
class TMain_Form : public QWidget {
    Q_OBJECT
public:
    TMain_Form(Windows& windows, Platform platform, Hints& hints);
    ~TMain_Form() override;

    // The controls of one battery, for code that serves both alike.
    struct BatteryControls {
        QGroupBox* group;
        QComboBox* capacity;
        QComboBox* cells;
        QCheckBox* override;
        QComboBox* dischCurrent;
        QComboBox* dischVolt;
        QComboBox* chrgCurrent;
        QComboBox* chrgDuration;
        QLabel* capacityCaption;
        QLabel* capacityUnit;
    };

    // Outside the tabs.
    QLabel* StaticText1;
    QCheckBox* Hints_CheckBox;
    QLabel* Image1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;
    QWidget* TabSheet6;

    // Non-visual components.
    std::unique_ptr<cyclerlink::TQCCom32> QCCom321;
    QTimer* Volt_Read_Timer;
    QTimer* Volt_Status_Erase_Timer;
    FileOpenDialogSettings Plot_Volt_File_OpenDialog;
    FileListBox FileListBox1;

    // System Configuration.
    RadioGroup* Number_Batt_RadioGroup;
    RadioGroup* Cycle_Mode_RadioGroup;
    QLabel* StaticText9;
    QComboBox* Cycle_Duration_ComboBox;
    QLabel* StaticText7;
    QLabel* StaticText10;
    QComboBox* NumCycles_ComboBox;
    QLabel* StaticText8;

    // Battery Configuration.
    QGroupBox* Bat1_GroupBox;
    QGroupBox* Bat2_GroupBox;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QComboBox* Capacity1_ComboBox;
    QComboBox* NumCells1_ComboBox;
    QCheckBox* CheckBox1;
    QComboBox* Disch_Current1_Combobox;
    QComboBox* DischVolt1_ComboBox;
    QComboBox* ChrgCurr1_ComboBox;
    QComboBox* ChrgDuration1_ComboBox;
    QLabel* Label5; // "mAH" of Battery #1
    QLabel* Label6; // "Battery Capacity:" of Battery #1
    QComboBox* Capacity2_ComboBox;
    QComboBox* NumCells2_ComboBox;
    QCheckBox* CheckBox2;
    QComboBox* Disch_Current2_Combobox;
    QComboBox* DischVolt2_ComboBox;
    QComboBox* ChrgCurr2_ComboBox;
    QComboBox* ChrgDuration2_ComboBox;
    QLabel* Label17; // "mAH" of Battery #2
    QLabel* Label18; // "Battery Capacity:" of Battery #2
    std::array<BatteryControls, 2> battery{};

    // Results Log.
    QComboBox* COMPortSel2_ComboBox;
    QPushButton* RdLog_SpeedButton;
    QPushButton* Clr_Log_SpeedButton;
    QPushButton* Copy_Clipbrd_SpeedButton;
    QPushButton* ClrWindow_SpeedButton;
    QPlainTextEdit* Log_TMemo;
    QPushButton* ReadVI_BitButton;
    QCheckBox* Capture_Voltage_File_CheckBox;
    QLabel* StaticText11;
    QLabel* StaticText12;
    QPushButton* Plot_Volt_BitBtn;
    QLabel* Bat_Volt_Title_Display;
    QLabel* Bat_Volt_Val;
    QLabel* Bat_Curr_Display;
    QLabel* Bat_Curr_Val;
    QLabel* Label3; // "mA"
    QLabel* Status_StaticText;
    QLabel* Status_Result_StaticText;

    // Settings Transfer.
    QGroupBox* GroupBox2;
    QComboBox* COMPortSel1_ComboBox;
    QGroupBox* GroupBox1;
    QPushButton* BitBtn4;
    QPushButton* BitBtn3;
    QGroupBox* GroupBox3;
    QProgressBar* ProgressBar1;
    QLabel* Label31;
    QLabel* Label29;

    // About.
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;

    // Packs: which pack is on which battery, the pass mark its tests are judged by, the store.
    struct PackControls {
        QGroupBox* group;
        QLineEdit* edit;
        QLabel* info; // what the store knows of the pack
        QPushButton* history;
    };
    QLineEdit* Pack1_Edit;
    QLineEdit* Pack2_Edit;
    QPushButton* Pack1_History_Button;
    QPushButton* Pack2_History_Button;
    QSpinBox* PassMark_SpinBox;
    QLabel* PackStore_Label;
    QLineEdit* On_Event_Edit; // the program run for each capture event
    QLabel* On_Event_Label;
    std::array<PackControls, 2> packControls{};

    // Module state: the voltage file the automatic capture is writing, and when it began.
    QString CurrentVoltFileName;
    QDateTime captureStart_;

    // Handlers of the main window.
    void FormCreate();
    void Hints_CheckBoxClick();
    void COMPortSel1_ComboBoxChange();
    void COMPortSel2_ComboBoxChangeChange();
    void BitBtn4Click();
    void BitBtn3Click();
    void Number_Batt_RadioGroupClick();
    void Cycle_modeGroupClick();
    void Cycle_Duration_ComboBoxChange();
    void Capacity1_ComboBoxChange() { capacityChange(0); }
    void Capacity2_ComboBoxChange() { capacityChange(1); }
    void NumCells1_ComboBoxChange() { cellsChange(0); }
    void NumCells2_ComboBoxChange() { cellsChange(1); }
    void CheckBox1Click() { overrideClick(0); }
    void CheckBox2Click() { overrideClick(1); }
    void Disch_Current1_ComboboxChange() { dischCurrentChange(0); }
    void Disch_Current2_ComboboxChange() { dischCurrentChange(1); }
    void DischVolt1_ComboBoxChange() { dischVoltChange(0); }
    void DischVolt2_ComboBoxChange() { dischVoltChange(1); }

    void RdLog_SpeedButtonClick();
    void Clr_Log_SpeedButtonClick();
    void Copy_Clipbrd_SpeedButtonClick();
    void ClrWindow_SpeedButtonClick();
    void ReadVI_BitButtonClick();
    void Volt_Status_Erase_TimerTimer();
    void Capture_Voltage_File_CheckBoxClick();
    void Volt_Read_TimerTimer();
    // Chooses the file and reads it on a worker; the graph window comes once it is read.
    void Plot_Volt_BitBtnClick();
    // What the plot does once a file is chosen: from a pack's history too. Ignored while a
    // plot's read runs.
    void plotVoltFile(const QString& file);
    // A read of `file` for a curve on a worker, owned by `owner`, as a plot's is: cancelled
    // when the program ends, its end handed on after a running exchange.
    CurveRead* readCurve(const QString& file, QObject* owner)
    {
        return startCurveRead(file, owner);
    }
    // Files read already, in one new graph window on `axis`, its curves in `colours` and
    // `title` above the chart, shown; none when they could not be plotted (said).
    TGraph_Form* plotScans(const QStringList& files, std::vector<CurveScan> scans,
                           std::vector<QColor> colours, ChartAxis axis, const QString& title);
    // Reads that are not plotted after all: their working copies deleted.
    void dropScans(std::vector<CurveScan>& scans);
    // The reads of plots and added curves not yet ended; the plot's progress, shown while
    // its read takes longer than half a second.
    std::vector<CurveRead*> curveReads() const;
    CurveRead* plotRead() const { return plotRead_; }
    ReadProgress* plotReadProgress() const { return plotReadProgress_; }
    // For tests: called on the reading thread before each chunk of every read.
    std::function<void()> beforeReadChunk;
    // Deletes this run's working copies and closes the graph windows; never refuses.
    void Application_CloseQuery();
    // The program ended from outside (a signal): what a close does, whatever window is up,
    // then `quit` — at once, or once the running exchange has ended, never inside it. A box
    // the exchange waits on is answered as its Abort. Later requests add nothing.
    void endFromOutside(std::function<void()> quit);
    // ... and then the program's event loop ends for good (a request to close its windows
    // could be refused: a disabled main window refuses it).
    void endFromOutside();
    const WorkingCopies& workingCopies() const { return workingCopies_; }
    // What a test report shows of this run: the settings as the tabs show them, the
    // firmware, the last settings transfer, the log window's text.
    report::RunContext reportRunContext() const;

    // Procedures the confirmation windows' YES buttons run.
    void ReadSettingsFromCycler();
    void WriteSettingsToCycler();
    void EraseCyclerLog();

    // Advances ProgressBar1 by the transfer's step, starting over past the maximum.
    void ProgressBar1StepIt();

    // The settings as the controls hold them, as list indexes.
    config::Settings settingsFromControls() const;
    // Selects the lists' items from the settings; runs no handler. Radio groups and check
    // boxes are left alone: their changes run handlers.
    void selectListItems(const config::Settings& s);

    const Platform& platform() const { return platform_; }
    // The pack store, opened on the first call (made when there is no file); null when it
    // cannot be used, with the reason in packStoreFailure(). Tried once per run.
    records::PackStore* packStore();
    const QString& packStoreFailure() const { return packStoreFailure_; }
    // The store for a command the user gave: when it cannot be used, its failure is said now
    // (once, when this is its first use).
    records::PackStore* packStoreOrSay();
    QString packStorePath() const;
    // The "Pack History" window of the pack of that serial, made or raised.
    void showPackHistory(const QString& serial);
    // A test of the pack was stored: its history, when shown, shows it.
    void packTestsChanged(long long packId);
    // The serial typed or scanned on that battery's field (0 or 1); empty while none is, or
    // while the field cannot be used.
    QString packSerialOf(int b) const;
    // The packs the store holds, as last read; none while it has not been read.
    const std::vector<records::Pack>& knownPacks() const { return knownPacks_; }
    // The serial of the pack that file is a test of, by its SHA-256; none when it is no
    // pack's or there is no store (one is not made for the question).
    std::optional<QString> packOfFile(const QString& file);
    // "Test Report..." of a graph window: the "Test Record" dialog, modal over `graph`,
    // started from what the store and this run know; none when cancelled.
    std::optional<report::Request> askTestRecord(QWidget* graph, const QStringList& files);
    // The report completed, numbered and kept by the store before it is written: the reason
    // it could not be, or an empty text. Without a store it is completed, not numbered.
    QString recordReport(report::Document& document, const report::Request& request);
    // Holds ticks and close requests while a handler talks to the cycler.
    ExchangeGate& gate() { return gate_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTitle();
    void buildSystemTab();
    void buildBatteryTab();
    BatteryControls buildBatteryGroup(int b, QWidget* tab, const QRect& geometry);
    void buildLogTab();
    void buildTransferTab();
    void buildAboutTab();
    void buildPacksTab();
    PackControls buildPackGroup(int b, const QRect& geometry);
    void connectPackHandlers();
    void setHints();
    void connectHandlers();

    void capacityChange(int b);
    void cellsChange(int b);
    void overrideClick(int b);
    void dischCurrentChange(int b);
    void dischVoltChange(int b);
    // Runs a rule on the settings read from the controls and selects what it changed.
    void applyRule(const std::function<void(config::Settings&)>& rule);
    // The pack of a battery's field was chosen: its line says what the store knows, and a
    // rated capacity or cells other than that battery's tab shows asks whether to take them.
    void packChosen(int b);
    void showPackInfo(int b);
    const records::Pack* knownPack(const QString& serial) const;
    void readKnownPacks();
    void showPackStoreState();
    // The capture's file began, ended (its stage changed, or it stopped mid-stage); the tests
    // of the ended files are stored once the exchange is over.
    void captureFileStarted(const QString& path);
    void captureFileEnded(bool whole);
    void storeEndedCaptureFiles();
    void showPackTestFailure(const QString& reason);
    void captureTick();
    // The capture's alerts, each raised once per occurrence: a stage's end, an alarm newly
    // set, the first of a run of file failures, the first tick of the cycler not answering.
    void raiseAlert(CaptureEvent event);
    void alertStageEnded();
    void alertFileError(const QString& reason);
    void alertAlarms(const std::string& status);
    void buildEventCommand();
    void showTransferResult(const QString& text, const QColor& background);
    void appendLogLine(const std::string& line);
    // The status line of the readings; `hint` replaces its hint until the next outcome.
    void showStatus(const QString& text, const QColor& colour, const QString& hint = {});
    void restartStatusEraseTimer();
    PlotServices plotServices();
    std::optional<QString> chooseVoltFile();
    TGraph_Form* newGraphWindow();
    void discardGraphWindow(TGraph_Form* graph, TGraph_Form* previous);
    CurveRead* startCurveRead(const QString& file, QObject* owner);
    void plotReadEnded(const QString& file, CurveScan scan);
    // Cancels every read and runs `then` once they have all ended: at once when none runs.
    void afterReads(std::function<void()> then);
    void readGone();

    Windows& app_;
    Platform platform_;
    ExchangeGate gate_;
    Hints& hints_;
    bool centred_ = false;
    bool ending_ = false; // ended from outside
    int progressStep_ = 10;
    QString statusHint_;   // the status line's own hint
    QString lastTransfer_; // the last settings transfer that succeeded, and when
    // Beside "Capture Voltage File ", shown while the capture cannot write its file.
    QLabel* captureFileErrorMark_ = nullptr;
    WorkingCopies workingCopies_;
    std::unique_ptr<records::PackStore> packStore_;
    bool packStoreTried_ = false;
    QString packStoreFailure_;
    std::vector<records::Pack> knownPacks_;
    // The "Test Record" last accepted in this run: what the next one starts from.
    std::optional<report::TestRecord> lastTestRecord_;
    QStringListModel* packSerials_ = nullptr;
    std::array<QString, 2> chosenSerials_; // each field's last choice
    QString packTestFailure_;              // the last test that could not be stored
    // The capture's file and the pack it records, as they were when the file began.
    struct CaptureFile {
        QString path;
        QString serial; // empty: the file is no pack's test
        int battery = 0;
        int capacityMah = 0, cells = 1; // that battery's tab then: a new pack's start
        double endVolts = 0;            // the pack's end-of-discharge voltage set then
        long long testId = 0;           // its test, once stored
        bool unstored = false;          // records written since it was last stored
        // Every tick of its stage seen, from the stage's start: a file the capture began in
        // a stage already running, or resumed after a pause, measures only part of it.
        bool fromTheStart = false;
    };
    CaptureFile captureFile_;
    std::unique_ptr<Alerts> alerts_;
    bool cyclerLostAlerted_ = false;
    bool fileErrorAlerted_ = false;
    std::vector<std::string> alarmsSeen_; // the alarm lines of the last status
    bool lastTickSeen_ = false;           // the capture's last tick had a status: stage or none
    struct EndedFile {
        CaptureFile file;
        bool whole = false;
    };
    std::vector<EndedFile> endedFiles_;
    // Every read started; each deleted when it has ended.
    std::vector<QPointer<CurveRead>> reads_;
    CurveRead* plotRead_ = nullptr;
    ReadProgress* plotReadProgress_ = nullptr;
    std::function<void()> afterReads_;
    // Windows without a parent: closed with this window (Application_CloseQuery) and
    // deleted with it.
    struct ParentlessWindows {
        std::vector<QPointer<QWidget>> list;
        ~ParentlessWindows();
    };
    ParentlessWindows graphs_;    // every graph window not yet closed
    ParentlessWindows histories_; // one "Pack History" window per pack, once opened
};

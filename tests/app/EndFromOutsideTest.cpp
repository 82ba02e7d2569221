// The program ended by SIGTERM, SIGINT or SIGHUP, through the real windows and the real
// message boxes and file dialog: it ends whatever dialog is up, deleting its working copies
// as a close does, and an exchange waiting on a box ends in its failure outcome first.
#include "WindowFixture.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "Graph.h"
#include "LogDecode.h"
#include "QtPrompts.h"
#include "QuitSignals.h"
#include "TestPlatform.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {
namespace {

using simtest::CaseName;
using simtest::SimWindowTest;

// What exec returns when the program did not end by itself.
constexpr int kStillRunning = 99;

// The desktop's boxes and file dialog, except that a file asked for can be given from here.
class DesktopPrompts : public QtPrompts {
public:
    std::deque<std::string> files; // answers to the next file dialogs; then the real dialog

    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& defaultSuffix,
                                        const std::string& directory) override
    {
        if (files.empty())
            return QtPrompts::openFile(title, filter, defaultSuffix, directory);
        std::string file = files.front();
        files.pop_front();
        return file;
    }
};

QMessageBox* shownBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

class EndFromOutside : public SimWindowTest {
protected:
    void SetUp() override
    {
        if (const std::string why = testplatform::endThisProcessUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        SimWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    }

    void startOnDesktop()
    {
        app.reset();
        prompts = std::make_shared<DesktopPrompts>();
        Platform p = rig.platform(dir.path());
        p.prompts = prompts;
        ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(p)));
    }

public:
    QString inFolder(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A graph window on a file of the folder: its working copy is what an end must delete.
    void plotAFile()
    {
        const QString file = dir.filePath(QStringLiteral("volts.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("000030, 6.00,500\r\n000060, 6.01,500\r\n000090, 6.02,500\r\n");
        f.close();
        prompts->files.push_back(file.toStdString());
        ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
        ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
        ASSERT_NE(windows().Graph, nullptr);
        graph = windows().Graph;
        copy = file + QStringLiteral(".$tmp");
        ASSERT_TRUE(QFileInfo::exists(copy));
    }

    // Runs the program's event loop as main does, with its signal handling: `start` runs
    // from the loop, and the first two ways of ending it from outside (SIGTERM, then SIGINT;
    // Ctrl+C, then Ctrl+Break) reach the process once `up` holds.
    // Every message box that comes up is recorded; one still up a while after the signals
    // is answered Abort from here and counted, so a lost end fails the test instead of
    // hanging it. Returns what exec returned.
    int runProgram(const std::function<void()>& start, const std::function<bool()>& up)
    {
        const QuitSignals quit([this] { form->endFromOutside(); });
        bool raised = false;
        int turnsUp = 0;
        QPointer<QMessageBox> current;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QMessageBox* box = shownBox();
            if (box != current) {
                current = box;
                turnsUp = 0;
                if (box)
                    boxesSeen.push_back(box->text().toStdString());
            }
            if (!raised && up()) {
                raised = true;
                for (const int ending : {0, 1})
                    EXPECT_TRUE(testplatform::endThisProcess(ending))
                        << testplatform::endingName(ending);
                return;
            }
            if (box && raised && ++turnsUp > 200) {
                ++boxesLeftUp;
                if (QAbstractButton* abort = box->button(QMessageBox::Abort))
                    abort->click();
                else
                    box->reject();
            }
        });
        watcher.start(0);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
        guard.start(30000);
        QTimer::singleShot(0, form, start);
        const int code = QApplication::exec();
        EXPECT_TRUE(raised) << "the dialog never came up";
        return code;
    }

    std::shared_ptr<DesktopPrompts> prompts;
    QPointer<TGraph_Form> graph;
    QString copy;
    std::vector<std::string> boxesSeen;
    int boxesLeftUp = 0;
};

struct DialogCase {
    const char* name;
    std::function<void(EndFromOutside&)> open; // the user's steps that bring it up
    std::function<bool(EndFromOutside&)> up;
};

bool fileDialogUp()
{
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return d && d->isVisible();
}

const DialogCase kDialogs[] = {
    {"ConfirmRead", [](EndFromOutside& t) { t.clickButton(t.form->BitBtn4); },
     [](EndFromOutside& t) { return t.windows().Confirm_Read->isVisible(); }},
    {"ConfirmWrite", [](EndFromOutside& t) { t.clickButton(t.form->BitBtn3); },
     [](EndFromOutside& t) { return t.windows().Confirm_Write->isVisible(); }},
    {"ConfirmEraseLogs", [](EndFromOutside& t) { t.clickButton(t.form->Clr_Log_SpeedButton); },
     [](EndFromOutside& t) { return t.windows().Confirm_Erase_Logs_Form->isVisible(); }},
    // The real file dialog of "Plot Voltage File", modal.
    {"PlotFileDialog", [](EndFromOutside& t) { t.clickButton(t.form->Plot_Volt_BitBtn); },
     [](EndFromOutside&) { return fileDialogUp(); }},
    // A modal box that no exchange shows: a file that is not there.
    {"FileNotFoundBox",
     [](EndFromOutside& t) {
         t.prompts->files.push_back(t.inFolder("gone.txt").toStdString());
         t.clickButton(t.form->Plot_Volt_BitBtn);
         t.waitForCurveReads();
     },
     [](EndFromOutside&) { return shownBox() != nullptr; }},
};

class EndUnderADialog : public EndFromOutside, public ::testing::WithParamInterface<DialogCase> {};

int visibleGraphWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TGraph_Form*>(w) && w->isVisible();
    return n;
}

// No exchange runs: the program ends at once, as a close of the main window would end it.
TEST_P(EndUnderADialog, EndsAtOnceAndDeletesItsWorkingCopies)
{
    ASSERT_NO_FATAL_FAILURE(plotAFile());
    const int code =
        runProgram([this] { GetParam().open(*this); }, [this] { return GetParam().up(*this); });
    EXPECT_EQ(code, 0) << "the program kept running";
    EXPECT_EQ(boxesLeftUp, 0);
    EXPECT_FALSE(QFileInfo::exists(copy)) << "its working copy is left";
    EXPECT_EQ(visibleGraphWindows(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("volts.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EndUnderADialog, ::testing::ValuesIn(kDialogs), CaseName{});

struct ExchangeCase {
    const char* name;
    std::function<void(EndFromOutside&)> breakLine;
    std::function<void(EndFromOutside&)> start; // the user's steps that run the exchange
    std::string box;
    // The exchange's failure outcome, as the windows show it.
    std::function<bool(EndFromOutside&)> failed;
};

bool settingsReadFailed(EndFromOutside& t)
{
    return t.form->Label31->text() == QLatin1String(" Failure ") &&
           t.windows().Error_Popup->isVisible();
}

const ExchangeCase kExchanges[] = {
    {"SettingsReadPortCannotOpen", [](EndFromOutside& t) { t.serial().setDeviceMissing(true); },
     [](EndFromOutside& t) { t.readFromCycler(); }, "Error opening COM1: ", settingsReadFailed},
    {"LogDownloadPortCannotOpen", [](EndFromOutside& t) { t.serial().setDeviceMissing(true); },
     [](EndFromOutside& t) { t.clickButton(t.form->RdLog_SpeedButton); }, "Error opening COM1: ",
     [](EndFromOutside& t) {
         const auto lines = t.memoLines();
         return std::find(lines.begin(), lines.end(), std::string(cyclerlog::kErrorLine)) !=
                lines.end();
     }},
    {"ReadingPortCannotOpen", [](EndFromOutside& t) { t.serial().setDeviceMissing(true); },
     [](EndFromOutside& t) { t.clickButton(t.form->ReadVI_BitButton); }, "Error opening COM1: ",
     [](EndFromOutside& t) {
         return t.form->Status_Result_StaticText->text() == QLatin1String("Communication Error");
     }},
};

class EndDuringAnExchange : public EndFromOutside,
                            public ::testing::WithParamInterface<ExchangeCase> {};

// The box the exchange waits on is answered as Abort; no later box comes up; the exchange
// shows its failure; then the program ends as a close does.
TEST_P(EndDuringAnExchange, TheBoxIsAnsweredAbortTheExchangeFailsThenTheProgramEnds)
{
    const ExchangeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(plotAFile());
    c.breakLine(*this);
    const int code = runProgram([&] { c.start(*this); },
                                [] {
                                    QMessageBox* box = shownBox();
                                    return box && box->objectName() == "WarningAbortRetry";
                                });
    EXPECT_EQ(code, 0) << "the program kept running";
    EXPECT_EQ(boxesSeen, std::vector<std::string>{c.box});
    EXPECT_EQ(boxesLeftUp, 0) << "the box waited for an answer after the end";
    EXPECT_TRUE(c.failed(*this)) << "the exchange did not end in its failure outcome";
    EXPECT_FALSE(QFileInfo::exists(copy)) << "its working copy is left";
    EXPECT_FALSE(form->gate().busy());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, EndDuringAnExchange, ::testing::ValuesIn(kExchanges),
                         CaseName{});

} // namespace
} // namespace apptest

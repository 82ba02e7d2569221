// A console's close, the user's logoff and the system's shutdown, delivered as the console
// delivers them: the handlers run on a thread of the system's (kernelbase's CtrlRoutine),
// holding the console's lock, and the system may end the process once they return. The
// program must have ended as a close of its window ends it by then, and no later.
#include "WindowFixture.h"

#include "QuitSignals.h"
#include "QuitSignals_win32.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <windows.h>

namespace apptest {
namespace {

// What exec returns when the program did not end by itself.
constexpr int kStillRunning = 99;
// Only bounds a broken run; a prompt end takes a few milliseconds.
constexpr DWORD kLimitMs = 60000;

bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version");
}

LPTHREAD_START_ROUTINE consoleDelivery()
{
    for (const char* dll : {"kernelbase.dll", "kernel32.dll"})
        if (HMODULE module = ::GetModuleHandleA(dll))
            if (FARPROC f = ::GetProcAddress(module, "CtrlRoutine"))
                return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(f));
    return nullptr;
}

// Were the end and the console's delivery to wait on each other, the test would hang for
// the lengthened wait: this ends it with the reason instead.
class Watchdog {
public:
    explicit Watchdog(HANDLE delivery)
        : thread_([delivery] {
              if (::WaitForSingleObject(delivery, kLimitMs) != WAIT_OBJECT_0) {
                  std::fputs("the console's close and the program's end wait on each other\n",
                             stderr);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog() { thread_.join(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::thread thread_;
};

class ConsoleClose : public simtest::SimWindowTest {
protected:
    void SetUp() override
    {
        // Windows' own delivery ends the process once the handlers return; Wine's leaves
        // that to the console, so the test's process lives on.
        if (!underWine())
            GTEST_SKIP() << "outside Wine the console's delivery of a close ends the process";
        delivery_ = consoleDelivery();
        if (!delivery_)
            GTEST_SKIP() << "the system exports no CtrlRoutine to deliver the close with";
        SimWindowTest::SetUp();
        // Longer than the test's limit: an end that waits for it cannot pass.
        oldWait_ = setConsoleEndWait(std::chrono::minutes(10));
    }
    void TearDown() override
    {
        if (delivery_)
            setConsoleEndWait(oldWait_);
        SimWindowTest::TearDown();
    }

    // A graph window on a file of the folder: its working copy is what the end must delete.
    void plotAFile()
    {
        const QString file = dir.filePath(QStringLiteral("volts.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("000030, 6.00,500\r\n000060, 6.01,500\r\n000090, 6.02,500\r\n");
        f.close();
        rig.prompts->fileAnswers.push_back(file.toStdString());
        ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
        ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
        copy = file + QStringLiteral(".$tmp");
        ASSERT_TRUE(QFileInfo::exists(copy));
    }

    HANDLE deliver(DWORD event)
    {
        return ::CreateThread(nullptr, 0, delivery_,
                              reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    }

    LPTHREAD_START_ROUTINE delivery_ = nullptr;
    std::chrono::milliseconds oldWait_{};
    QString copy;
};

// The handler holds the system back until the program has ended, its copies deleted, and
// lets it go as soon as it has: not after its own wait.
TEST_F(ConsoleClose, HoldsTheSystemUntilTheProgramHasEndedAndNoLonger)
{
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        ASSERT_NO_FATAL_FAILURE(startWindows());
        ASSERT_NO_FATAL_FAILURE(plotAFile());
        HANDLE delivery = nullptr;
        std::optional<QuitSignals> quit;
        quit.emplace([this] { form->endFromOutside(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
        guard.start(30000);
        QTimer::singleShot(0, form, [&] { delivery = deliver(event); });
        EXPECT_EQ(QApplication::exec(), 0) << "the program kept running";
        ASSERT_NE(delivery, nullptr);
        EXPECT_FALSE(QFileInfo::exists(copy)) << "its working copy is left";
        const bool returnedBeforeTheEnd = ::WaitForSingleObject(delivery, 0) == WAIT_OBJECT_0;
        {
            const Watchdog watchdog(delivery);
            quit.reset(); // the end is through, as main's is once exec has returned
        }
        EXPECT_FALSE(returnedBeforeTheEnd) << "the system could end the process mid-way";
        EXPECT_EQ(::WaitForSingleObject(delivery, 0), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD handled = 0;
        EXPECT_TRUE(::GetExitCodeThread(delivery, &handled));
        EXPECT_EQ(handled, 1u) << "no handler took the event";
        ::CloseHandle(delivery);
    }
}

} // namespace
} // namespace apptest

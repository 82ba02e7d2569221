// Every kind of exchange, many times over, through the real windows against the in-process
// cycler misbehaving at random, on virtual time. After each: success is claimed only when the
// data are right, popups are gone and every control can be used again.
#include "WindowFixture.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "LogDecode.h"
#include "Success_Popup_Form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using simtest::field;
using simtest::misbehaviours;
using simtest::SimWindowTest;

// CYCLER_SOAK_SEED and CYCLER_SOAK_EXCHANGES repeat or lengthen a run. The sanitizer build
// runs several times slower and checks memory rather than paths: fewer exchanges there.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long kDefaultExchanges = 300;
#else
constexpr unsigned long kDefaultExchanges = 1000;
#endif
constexpr unsigned long kDefaultSeed = 20261221;
unsigned long envNumber(const char* name, unsigned long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// Two settings the cycler can hold, both inside the tool's lists and different in every
// list, so a read that loaded nothing, or the other one, shows.
sim::UploadFields settingsA()
{
    return simtest::twoBatteryPeriodicJob();
}

// The misbehaviours drawn from, each for one command letter or for all.
constexpr std::array<const char*, 10> kRules{
    "none",    "silent",    "deaf",     "short",      "short=20",
    "garbled", "lowercase", "trailing", "trailing=5", "late=700",
};
constexpr std::array<const char*, 7> kLetters{"", ":S", ":U", ":L", ":K", ":V", ":C"};

enum class Exchange { Read, Write, Log, Erase, Reading, CaptureTick };
constexpr std::array<const char*, 6> kExchangeNames{"read",  "write",   "log",
                                                    "erase", "reading", "capture tick"};

// What the window shows after a clean read of one of the settings, and what a clean write
// of that view leaves on the cycler.
struct Known {
    sim::UploadFields held;
    std::vector<simtest::ControlState> view;
    sim::UploadFields written;
};

class FaultSoakTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        sim::DeviceOptions options;
        options.settings = settingsA();
        ASSERT_NO_FATAL_FAILURE(startWindows(options));
        known_[0].held = settingsA();
        known_[1].held = sim::kFactorySettings;
        ASSERT_NE(known_[0].held, known_[1].held);
        for (Known& k : known_) {
            simtest::putSettings(serial(), k.held);
            ASSERT_NO_FATAL_FAILURE(readFromCycler());
            ASSERT_EQ(form->Label31->text(), " Success ");
            ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
            k.view = simtest::settingsControlsState(*form);
            ASSERT_NO_FATAL_FAILURE(writeToCycler());
            ASSERT_EQ(form->Label31->text(), " Success ");
            ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
            k.written = device().settings();
        }
        ASSERT_NE(known_[0].view, known_[1].view);
        shown_ = 1;
        // The write's last R is still on the line: it reaches the cycler before the user acts.
        rig.clock.advance(6000);
    }

    std::optional<int> viewIndex() const
    {
        const auto now = simtest::settingsControlsState(*form);
        for (int i = 0; i < 2; ++i)
            if (now == known_[i].view)
                return i;
        return std::nullopt;
    }

    // The popup a transfer ended with, closed; true for Success.
    bool closeTransferPopup()
    {
        const bool success = windows().Success_Popup->isVisible();
        EXPECT_NE(success, windows().Error_Popup->isVisible()) << "exactly one popup";
        EXPECT_EQ(form->Label31->text(), success ? " Success " : " Failure ");
        if (success)
            closeSuccessPopup();
        else if (windows().Error_Popup->isVisible())
            closeErrorPopup();
        return success;
    }

    // The cycler takes the settings before it is told to misbehave.
    void hold(const sim::UploadFields& fields)
    {
        device().setMisbehaviours({});
        simtest::putSettings(serial(), fields);
        ASSERT_EQ(device().settings(), fields);
    }
    void arm() { device().setMisbehaviours(misbehaviours({rule_.c_str()})); }

    void read(std::mt19937& rng)
    {
        const int held = static_cast<int>(rng() % 2);
        ASSERT_NO_FATAL_FAILURE(hold(known_[held].held));
        arm();
        ASSERT_NO_FATAL_FAILURE(readFromCycler());
        if (closeTransferPopup()) {
            EXPECT_EQ(simtest::settingsControlsState(*form), known_[held].view)
                << "Success, but the window does not show the cycler's settings";
            ++successes_[0];
        }
        shown_ = viewIndex();
    }

    void write()
    {
        // The cycler holds the other settings first, so a write that did not land shows.
        if (shown_) {
            ASSERT_NO_FATAL_FAILURE(hold(known_[1 - *shown_].written));
        }
        arm();
        ASSERT_NO_FATAL_FAILURE(writeToCycler());
        if (closeTransferPopup()) {
            ASSERT_TRUE(shown_.has_value()) << "Success written from an unknown view";
            EXPECT_EQ(device().settings(), known_[*shown_].written)
                << "Success, but the cycler does not hold the window's settings";
            ++successes_[1];
        }
    }

    struct LogParts {
        std::vector<std::string> events, alarms;
        std::string timer;
    };
    LogParts cyclerLog()
    {
        LogParts p;
        for (const sim::LogRecord& r : device().log()) {
            const int code = static_cast<int>(r.event);
            if (code >= 1 && code <= 7)
                p.events.push_back("LOG: " + cyclerlog::FormatElapsedTime(r.timeUnits * 120LL) +
                                   std::string(cyclerlog::kEventTexts[code - 1]));
        }
        for (int bit = 0; bit < 8; ++bit)
            if (device().alarms() & (1u << bit))
                p.alarms.emplace_back(cyclerlog::kAlarmLines[bit]);
        p.timer = "TMR: " + cyclerlog::FormatElapsedTime(device().timerUnits() * 120LL) +
                  std::string(cyclerlog::kTimerLineEnd);
        return p;
    }

    static bool isSubsequence(const std::vector<std::string>& part,
                              const std::vector<std::string>& of)
    {
        std::size_t j = 0;
        for (const auto& l : part) {
            while (j < of.size() && of[j] != l)
                ++j;
            if (j++ >= of.size())
                return false;
        }
        return true;
    }

    // A block holds the cycler's events, then its alarms or none (a status answer that
    // failed its test), then its timer or none, then the separator. Where the cycler garbled
    // digits, lines may be left out or stand as error lines; nothing is invented.
    static bool blockFits(std::vector<std::string> lines, const LogParts& p,
                          const std::string& timerAfter, bool garbled, bool& whole)
    {
        whole = false;
        if (lines.empty() || lines.back() != std::string(cyclerlog::kSeparatorLine))
            return false;
        lines.pop_back();
        if (garbled)
            std::erase(lines, std::string(cyclerlog::kErrorLine));
        std::size_t i = 0;
        auto take = [&](const char* prefix) {
            std::vector<std::string> part;
            while (i < lines.size() && lines[i].rfind(prefix, 0) == 0)
                part.push_back(lines[i++]);
            return part;
        };
        const auto events = take("LOG: ");
        const auto alarms = take("ALM: ");
        const auto timer = take("TMR: ");
        if (i != lines.size() || timer.size() > 1)
            return false;
        const bool timerRight = timer.empty() || timer[0] == p.timer || timer[0] == timerAfter;
        if (garbled) {
            return isSubsequence(events, p.events) && isSubsequence(alarms, p.alarms) && timerRight;
        }
        whole = events == p.events && alarms == p.alarms && timer.size() == 1;
        return events == p.events && (alarms.empty() || alarms == p.alarms) && timerRight;
    }

    void downloadLog(const std::string& rule)
    {
        ASSERT_NO_FATAL_FAILURE(clickButton(form->ClrWindow_SpeedButton));
        ASSERT_TRUE(memoLines().empty());
        const LogParts before = cyclerLog();
        ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
        const auto lines = memoLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string(cyclerlog::kSeparatorLine));
        const std::vector<std::string> failed{std::string(cyclerlog::kErrorLine),
                                              std::string(cyclerlog::kSeparatorLine)};
        if (lines == failed)
            return;
        const bool garbled = rule.rfind("garbled", 0) == 0;
        bool whole = false;
        // The timer may step during the download.
        EXPECT_TRUE(blockFits(lines, before, cyclerLog().timer, garbled, whole))
            << "a download that is not the cycler's log:\n"
            << ::testing::PrintToString(lines);
        if (whole)
            ++successes_[2];
    }

    void erase()
    {
        ASSERT_NO_FATAL_FAILURE(clickButton(form->ClrWindow_SpeedButton));
        ASSERT_NO_FATAL_FAILURE(clickButton(form->Clr_Log_SpeedButton));
        ASSERT_TRUE(windows().Confirm_Erase_Logs_Form->isVisible());
        ASSERT_NO_FATAL_FAILURE(
            clickButton(windows().Confirm_Erase_Logs_Form->Yes_log_erase_button));
        EXPECT_FALSE(windows().Confirm_Erase_Logs_Form->isVisible());
        EXPECT_EQ(memoLines(), std::vector<std::string>{std::string(cyclerlog::kEraseLine)});
        rig.clock.advance(20); // the command crosses the line
        if (device().log().empty())
            ++successes_[3];
    }

    // A figure shown must be the cycler's own, within the spread of its averaging.
    void expectVoltsOfCycler(const QString& shown)
    {
        if (shown.trimmed() == "-")
            return;
        bool ok = false;
        const double v = shown.toDouble(&ok);
        ASSERT_TRUE(ok) << shown.toStdString();
        EXPECT_NEAR(v, device().measurement().volts, 0.05);
    }

    void reading()
    {
        ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));
        const QString status = form->Status_Result_StaticText->text();
        if (status == "Reading OK") {
            ASSERT_NO_FATAL_FAILURE(expectVoltsOfCycler(form->Bat_Volt_Val->text()));
            ++successes_[4];
        } else {
            EXPECT_EQ(form->Bat_Volt_Val->text().trimmed(), "-") << status.toStdString();
        }
    }

    void captureTick()
    {
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
        ASSERT_TRUE(form->Capture_Voltage_File_CheckBox->isChecked());
        const qint64 before = recordBytes();
        form->Volt_Read_TimerTimer();
        if (recordBytes() > before) {
            ASSERT_NO_FATAL_FAILURE(expectVoltsOfCycler(lastRecordVolts()));
            ++successes_[5];
        }
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    }

    QStringList voltageFiles() const
    {
        return QDir(dir.path()).entryList({"Bat*"}, QDir::Files, QDir::Time);
    }
    qint64 recordBytes() const
    {
        qint64 n = 0;
        for (const QString& f : voltageFiles())
            n += QFileInfo(QDir(dir.path()).filePath(f)).size();
        return n;
    }
    QString lastRecordVolts() const
    {
        QFile f(QDir(dir.path()).filePath(voltageFiles().front()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines =
            QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.back().section(',', 1, 1);
    }

    void expectUsable(Exchange kind)
    {
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(windows().Success_Popup->isVisible());
        EXPECT_FALSE(windows().Error_Popup->isVisible());
        EXPECT_FALSE(windows().Confirm_Read->isVisible());
        EXPECT_FALSE(windows().Confirm_Write->isVisible());
        EXPECT_FALSE(windows().Confirm_Erase_Logs_Form->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->BitBtn3, form->BitBtn4, form->RdLog_SpeedButton, form->Clr_Log_SpeedButton,
                 form->Copy_Clipbrd_SpeedButton, form->ClrWindow_SpeedButton,
                 form->ReadVI_BitButton, form->Capture_Voltage_File_CheckBox})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // The settings controls' enabling follows what they show.
        if (const auto v = viewIndex()) {
            EXPECT_EQ(simtest::settingsControlsState(*form), known_[*v].view);
        }
        // Readings leave the port open by design; the next exchange's Open closes it.
        if (kind != Exchange::Reading && kind != Exchange::CaptureTick) {
            EXPECT_FALSE(serial().isOpen()) << "the port is left open";
        }
    }

    std::array<Known, 2> known_;
    std::optional<int> shown_;
    std::string rule_;
    std::array<int, 6> successes_{};
};

TEST_F(FaultSoakTest, EveryExchangeUnderRandomMisbehaviourEndsRightAndLeavesTheWindowUsable)
{
    // A fixed seed by default, so a run is repeatable; CYCLER_SOAK_SEED=random explores.
    const char* seedText = std::getenv("CYCLER_SOAK_SEED");
    const unsigned long seed = seedText && std::string(seedText) == "random"
                                   ? std::random_device{}()
                                   : envNumber("CYCLER_SOAK_SEED", kDefaultSeed);
    const unsigned long count = envNumber("CYCLER_SOAK_EXCHANGES", kDefaultExchanges);
    std::printf("fault soak: seed %lu, %lu exchanges (CYCLER_SOAK_SEED repeats it)\n", seed, count);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));

    for (unsigned long n = 0; n < count && !HasFatalFailure(); ++n) {
        const std::string rule =
            std::string(kRules[rng() % kRules.size()]) + kLetters[rng() % kLetters.size()];
        const auto kind = static_cast<Exchange>(rng() % kExchangeNames.size());
        SCOPED_TRACE("seed " + std::to_string(seed) + ", exchange " + std::to_string(n) + ": " +
                     kExchangeNames[static_cast<std::size_t>(kind)] + " with " + rule);
        rule_ = rule;
        arm();
        switch (kind) {
        case Exchange::Read:
            ASSERT_NO_FATAL_FAILURE(read(rng));
            break;
        case Exchange::Write:
            ASSERT_NO_FATAL_FAILURE(write());
            break;
        case Exchange::Log:
            ASSERT_NO_FATAL_FAILURE(downloadLog(rule));
            break;
        case Exchange::Erase:
            ASSERT_NO_FATAL_FAILURE(erase());
            break;
        case Exchange::Reading:
            ASSERT_NO_FATAL_FAILURE(reading());
            break;
        case Exchange::CaptureTick:
            ASSERT_NO_FATAL_FAILURE(captureTick());
            break;
        }
        ASSERT_NO_FATAL_FAILURE(expectUsable(kind));
        // Late answers of one exchange must not reach the next; the status line clears.
        rig.clock.advance(6000);
        if (::testing::Test::HasNonfatalFailure())
            FAIL() << "stopping at the first exchange that went wrong";
    }
    // Each kind succeeded sometimes, so every check above was reached.
    if (count >= 200) {
        for (std::size_t k = 0; k < successes_.size(); ++k)
            EXPECT_GT(successes_[k], 0) << kExchangeNames[k];
    }
}

} // namespace

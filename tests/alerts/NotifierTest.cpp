// The desktop notification on Linux: a real session bus started for the test, with a small
// notification service of the test's own on org.freedesktop.Notifications that records
// each Notify call; and no bus, or no service, said once on stderr.
#include "AlertsTestSupport.h"

#include "Alerts.h"
#include "FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace alertstest {
namespace {

// Upper bound for each wait on the bus or the helper, not a delay: the waits return as soon as
// their condition holds, so a passing run doesn't spend it.
constexpr int kLongWaitMs = 120'000;

// Stands in for the desktop's notification service. The class info sets the interface name under
// which Qt exports the slots; without it Qt would derive a name from the class, and calls
// addressed to the standard interface would not match.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString summary, body;
    };
    std::vector<Call> calls;

public slots:
    // The parameter types fix the D-Bus signature, susssasa{sv}i, so even the ignored ones must
    // keep their type and order or a call with the standard arguments would no longer reach this
    // slot.
    uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*timeout*/)
    {
        calls.push_back({summary, body});
        // The call is stored first, so ids start at 1; the notification protocol does not allow an
        // id of zero.
        return static_cast<uint>(calls.size());
    }
};

// Gives each test a private bus. A skip or fatal failure in SetUp keeps the test body from
// running, but TearDown still runs, which is why it checks the process state before stopping the
// daemon.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(dir.isValid());
        bus.setProgram(daemon);
        // Without forking, the daemon stays the direct child that terminate() can reach. It prints
        // its address on stdout (descriptor 1), where SetUp reads it.
        bus.setArguments({"--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + dir.filePath("bus")});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted());
        // Output may arrive in pieces, so one ready signal does not prove that a whole line is
        // there.
        while (!bus.canReadLine())
            ASSERT_TRUE(bus.waitForReadyRead(kLongWaitMs)) << "the bus never said its address";
        address = QString::fromUtf8(bus.readLine()).trimmed();
    }
    void TearDown() override
    {
        // Qt keeps named connections for the whole process. Dropping them lets the next test use
        // the same name for its own bus rather than get a connection to this stopped one.
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished();
        }
    }
    QDBusConnection connect(const QString& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(address, name);
    }

    // Declared before the process, so it is destroyed after it and the socket's directory outlives
    // the daemon.
    QTemporaryDir dir;
    QProcess bus;
    QString address;
    QStringList connections;
};

TEST_F(NotifierTest, EachEventIsOneNotificationWithItsText)
{
    FakeNotifications service;
    QDBusConnection serviceBus = connect("service");
    ASSERT_TRUE(serviceBus.isConnected());
    // The object is exported before the name is claimed, so whoever finds the service also finds
    // its object.
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    QDBusConnection client = connect("client");
    ASSERT_TRUE(client.isConnected());
    Alerts alerts(std::make_unique<FreedesktopNotifier>(client), [](const QString&) {});
    const CaptureEvent events[] = {
        {CaptureEvent::Kind::StageEnd, "COM1", 1, "P-1", "Dsch", "f", "Battery #1: Dsch ended"},
        {CaptureEvent::Kind::Alarm, "COM1", 2, "", "", "", "ALM: Battery #2, reason"},
        {CaptureEvent::Kind::FileError, "COM2", 1, "", "", "f", "f: disk full"},
        {CaptureEvent::Kind::CyclerLost, "COM2", 0, "", "", "", "The cycler does not answer"},
    };
    // Titles pair with the events by index. The last event has battery 0, and its title names the
    // port alone.
    const char* const titles[] = {
        "Stage ended - COM1, Battery #1", "Cycler alarm - COM1, Battery #2",
        "Voltage file error - COM2, Battery #1", "Cycler not answering - COM2"};
    testing::internal::CaptureStderr();
    for (const CaptureEvent& e : events)
        alerts.raise(e);
    // Waiting runs the event loop, which lets the service in this same thread receive the calls.
    // Capture ends before the assertions, so a failed one cannot leave stderr redirected.
    const bool all = QTest::qWaitFor([&] { return service.calls.size() >= 4; }, kLongWaitMs);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(all) << service.calls.size();
    ASSERT_EQ(service.calls.size(), std::size(events));
    for (std::size_t i = 0; i < std::size(events); ++i) {
        EXPECT_EQ(service.calls[i].body, events[i].text);
        EXPECT_EQ(service.calls[i].summary, titles[i]);
    }
    EXPECT_EQ(said, "");
}

TEST_F(NotifierTest, NoServiceOnTheBusIsSaidOnceOnStderr)
{
    QDBusConnection client = connect("client");
    ASSERT_TRUE(client.isConnected());
    FreedesktopNotifier notifier(client);
    testing::internal::CaptureStderr();
    notifier.notify("title", "one");
    notifier.notify("title", "two");
    const bool said = QTest::qWaitFor([&] { return notifier.saidOff(); }, kLongWaitMs);
    // The second answer too, before stderr is looked at.
    notifier.notify("title", "three");
    // Once no call is pending, every answer has been handled, so a repeated message would already
    // be in the captured text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.pending() == 0; }, kLongWaitMs));
    const std::string text = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(said);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("Desktop notifications are off"), std::string::npos) << text;
}

TEST(NoBusNotifierTest, NoBusIsSaidOnceOnStderrAndTheCommandStillRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath("record.txt");
    // Set before the events are raised because the helper process inherits it; the recorder exits
    // with 2 when it is missing.
    qputenv("CYCLER_TEST_RECORD", QFile::encodeName(record));
    QStringList failures;
    {
        // Nothing listens at this path in the fresh directory, so the connection fails. The inner
        // scope destroys the Alerts object before the connection's name is dropped.
        Alerts alerts(std::make_unique<FreedesktopNotifier>(QDBusConnection::connectToBus(
                          "unix:path=" + dir.filePath("no-bus"), "no-bus")),
                      [&failures](const QString& f) { failures << f; });
        alerts.setProgram(helper("event_recorder"));
        testing::internal::CaptureStderr();
        alerts.raise({CaptureEvent::Kind::StageEnd, "COM1", 1, "", "Dsch", "f", "one"});
        alerts.raise({CaptureEvent::Kind::Alarm, "COM1", 1, "", "Dsch", "f", "two"});
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, "Desktop notifications are off: no session bus\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.command().busy(); }, kLongWaitMs));
    }
    QDBusConnection::disconnectFromBus("no-bus");
    qunsetenv("CYCLER_TEST_RECORD");
    EXPECT_EQ(failures, QStringList{});
    // One block per raised event: the missing bus stopped neither command run.
    EXPECT_EQ(recordedRuns(record).size(), 2u);
}

} // namespace
} // namespace alertstest

#include "NotifierTest.moc"

// What the Linux backend library provides for the program: its serial port and its names for
// the COM ports.
#include "PlatformSerial.h"
#include "ComPort.h"
#include "QtSerialBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <pty.h>
#include <unistd.h>

namespace {

TEST(PlatformSerialTest, ComNumbersNameTheSerialDevices)
{
    struct Case {
        int port;
        const char* path;
    };
    // COM numbers start at 1 and the ttyS devices at 0, so the expected number is one lower: COM8
    // is ttyS7.
    const Case cases[] = {{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {8, "/dev/ttyS7"}};
    for (const auto& c : cases)
        EXPECT_EQ(cyclerlink::defaultDevicePath(c.port), c.path) << c.port;
}

TEST(PlatformSerialTest, TheEnvironmentOverridesThePlatformsName)
{
    ::setenv("CYCLER_COM6", "/tmp/cycler-link", 1);
    // The variable for the port's own number wins over the function passed in, which supplies the
    // name only as a fallback.
    EXPECT_EQ(cyclerlink::comDevicePath(6, &cyclerlink::defaultDevicePath), "/tmp/cycler-link");
    ::setenv("CYCLER_COM6", "", 1);
    EXPECT_EQ(cyclerlink::comDevicePath(6, &cyclerlink::defaultDevicePath), "/dev/ttyS5");
    ::unsetenv("CYCLER_COM6");
    // With the variable removed, port 6 gets the fallback name again, 6 - 1 = 5. Removing it also
    // keeps the override from reaching later tests in the same process.
    EXPECT_EQ(cyclerlink::comDevicePath(6, &cyclerlink::defaultDevicePath), "/dev/ttyS5");
}

TEST(PlatformSerialTest, TheFactoryGivesAClosedQSerialPortBackendThatOpensADevice)
{
    auto backend = cyclerlink::makePlatformSerial();
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(dynamic_cast<cyclerlink::QtSerialBackend*>(backend.get()), nullptr);
    EXPECT_FALSE(backend->isOpen());
    EXPECT_FALSE(backend->lost());

    // A pseudo-terminal stands in for a serial device, so no hardware is needed. The test's slave
    // descriptor is closed because the backend opens its own by name; the master stays open until
    // the end, since closing it would hang up the device under the backend.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    EXPECT_TRUE(backend->open(name));
    EXPECT_TRUE(backend->isOpen());
    backend->close();
    EXPECT_FALSE(backend->isOpen());
    ::close(master);
}

} // namespace

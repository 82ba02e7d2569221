/*
 * Checks the Win32 serial code without needing any port on the machine. The first five tests call
 * free functions that turn plain values into a device path, timeouts, a DCB, a lost or not lost
 * verdict and a wait in milliseconds, mostly from tables of cases. The last two construct the
 * backend itself, but only to see a failed open, the closed state after it and the type the
 * factory returns. No state is shared between tests, so they can run in any order.
 */
#include "Win32SerialBackend.h"
#include "PlatformSerial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace cyclerlink {
namespace {

// The prefixed form is expected for one-digit ports too, so a single rule covers both sides of the
// step from 9 to 10.
TEST(Win32DevicePath, NamesThePortInTheDeviceNamespace)
{
    struct Case {
        int com;
        const char* path;
    };
    // From COM10 on the plain name is no device at all.
    for (const Case& c : {Case{1, R"(\\.\COM1)"}, Case{9, R"(\\.\COM9)"}, Case{10, R"(\\.\COM10)"},
                          Case{12, R"(\\.\COM12)"}, Case{255, R"(\\.\COM255)"}}) {
        SCOPED_TRACE(c.com);
        EXPECT_EQ(defaultDevicePath(c.com), c.path);
    }
}

TEST(Win32Timeouts, ReadsReturnAtOnceAndWritesAreBounded)
{
    const COMMTIMEOUTS t = win32serial::timeouts();
    // Only this combination returns at once with what has arrived, also nothing.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    // 0 and 0 would let a line held by its handshake block a write for ever.
    EXPECT_GT(t.WriteTotalTimeoutConstant, 1000u);
}

TEST(Win32LineState, SetsTheCyclerLineWhateverThePortHad)
{
    struct Case {
        LineSettings settings;
        DWORD rts;
        BOOL cts;
    };
    for (const Case& c : {Case{{2400, false}, RTS_CONTROL_DISABLE, FALSE},
                          Case{{2400, true}, RTS_CONTROL_HANDSHAKE, TRUE},
                          Case{{9600, false}, RTS_CONTROL_DISABLE, FALSE}}) {
        // Baud and handshake share one number in the trace: 2400 with the handshake shows as
        // 24001, without it as 24000.
        SCOPED_TRACE(c.settings.baud * 10 + c.settings.hardwareHandshake);
        // A port left by another program with every flag set.
        DCB from;
        // Filling with ones makes leftovers visible: a flag expected to be false passes only if
        // lineState cleared it, and the two-bit RTS field starts at 3, which is neither of the
        // values expected below.
        std::memset(&from, 0xff, sizeof from);
        const DCB d = win32serial::lineState(from, c.settings);
        EXPECT_EQ(d.DCBlength, sizeof(DCB));
        EXPECT_EQ(d.BaudRate, static_cast<DWORD>(c.settings.baud));
        EXPECT_EQ(d.ByteSize, 8);
        EXPECT_EQ(d.Parity, NOPARITY);
        EXPECT_EQ(d.StopBits, ONESTOPBIT);
        EXPECT_TRUE(d.fBinary);
        EXPECT_FALSE(d.fParity);
        EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(d.fRtsControl, c.rts);
        EXPECT_EQ(d.fOutxCtsFlow, static_cast<DWORD>(c.cts));
        EXPECT_FALSE(d.fOutxDsrFlow);
        EXPECT_FALSE(d.fDsrSensitivity);
        EXPECT_FALSE(d.fOutX);
        EXPECT_FALSE(d.fInX);
        EXPECT_FALSE(d.fNull);
        EXPECT_FALSE(d.fAbortOnError);
    }
}

// ERROR_OPERATION_ABORTED is also how Windows ends an operation the program cancelled itself, so
// the code alone cannot tell that from a pulled device.
TEST(Win32LostError, OnlyAGoneDeviceIsLost)
{
    struct Case {
        DWORD error;
        bool lost;
    };
    // A pulled USB adapter answers with any of the first nine, depending on its driver.
    for (const Case& c : {Case{ERROR_ACCESS_DENIED, true}, Case{ERROR_BAD_COMMAND, true},
                          Case{ERROR_DEVICE_REMOVED, true}, Case{ERROR_OPERATION_ABORTED, true},
                          Case{ERROR_NOT_READY, true}, Case{ERROR_INVALID_HANDLE, true},
                          Case{ERROR_GEN_FAILURE, true}, Case{ERROR_DEVICE_NOT_CONNECTED, true},
                          Case{win32serial::kErrorNoSuchDevice, true}, Case{ERROR_SUCCESS, false},
                          Case{ERROR_TIMEOUT, false}, Case{ERROR_INVALID_PARAMETER, false},
                          Case{ERROR_NOT_SUPPORTED, false}, Case{ERROR_FILE_NOT_FOUND, false}}) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(win32serial::isLostError(c.error), c.lost);
    }
}

// At 2400 baud, 8N1 is 10 bits a character: 160 bits take 66.7 ms, so 67. Even parity and two stop
// bits make 12 bits, and 192 bits take exactly 80 ms, which must not be rounded further. One and a
// half stop bits need the half bit kept: 10.5 * 16 = 168 bits, 140 ms at 1200. A baud of 0 must
// not reach the division.
TEST(Win32LastCharacters, TheFifoOfCharactersOfTheLinesBits)
{
    struct Case {
        DWORD baud;
        BYTE dataBits;
        BYTE parity;
        BYTE stopBits;
        DWORD ms;
    };
    // 16 characters of start, data, parity and stop bits, rounded up.
    for (const Case& c :
         {Case{2400, 8, NOPARITY, ONESTOPBIT, 67}, // 66.7
          Case{9600, 8, NOPARITY, ONESTOPBIT, 17}, Case{115200, 8, NOPARITY, ONESTOPBIT, 2},
          Case{2400, 8, EVENPARITY, TWOSTOPBITS, 80},
          Case{1200, 7, ODDPARITY, ONE5STOPBITS, 140}, // 10.5 bits
          Case{0, 8, NOPARITY, ONESTOPBIT, 1455}}) {   // unknown: 110 baud
        SCOPED_TRACE(c.baud);
        DCB line{};
        line.BaudRate = c.baud;
        line.ByteSize = c.dataBits;
        line.Parity = c.parity;
        line.StopBits = c.stopBits;
        EXPECT_EQ(win32serial::lastCharactersMs(line), c.ms);
    }
}

// Relies on the machine having no COM254. A failed open is not a loss, as that needs a port that
// was held.
TEST(Win32SerialBackend, APortThatIsNotThereIsNotOpenAndSaysWhy)
{
    Win32SerialBackend port;
    EXPECT_FALSE(port.open(R"(\\.\COM254)"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.lost());
    EXPECT_FALSE(port.lastError().empty());
    // Closed, every operation fails quietly.
    EXPECT_EQ(port.write("R"), -1);
    // Zero and an empty string are also what an idle open line gives; here only write's -1 and
    // configure's false show the failure.
    EXPECT_EQ(port.queued(), 0);
    EXPECT_EQ(port.outputQueued(), 0);
    EXPECT_EQ(port.read(10), "");
    EXPECT_FALSE(port.configure({}));
}

TEST(Win32SerialBackend, TheFactoryMakesTheWin32Backend)
{
    const auto backend = makePlatformSerial();
    // The pointer form of dynamic_cast yields null for another backend type, so a wrong factory
    // fails the check instead of throwing.
    EXPECT_NE(dynamic_cast<Win32SerialBackend*>(backend.get()), nullptr);
}

} // namespace
} // namespace cyclerlink

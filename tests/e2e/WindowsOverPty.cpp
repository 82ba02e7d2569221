/*
 * Points COM1 of an otherwise real platform at a new simulator's terminal and builds the windows
 * on it; a test calls startOn before it uses them.
 */
#include "WindowsOverPty.h"

#include "ComPort.h"
#include "PlatformSerial.h"

namespace e2e {

void WindowsOverPty::startOn(const QStringList& arguments)
{
    ASSERT_TRUE(dir.isValid());
    simulator = std::make_unique<CyclerSimProcess>(arguments);
    ASSERT_FALSE(simulator->ptyPath().empty()) << simulator->error();
    Platform p = Platform::real();
    p.prompts = prompts;
    // Ports other than 1 keep the path they would have without the simulator.
    p.devicePath = [path = simulator->ptyPath()](int port) {
        return port == 1 ? path : cyclerlink::comDevicePath(port, &cyclerlink::defaultDevicePath);
    };
    p.programDir = dir.path();
    p.workingDir = dir.path();
    ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(p)));
}

void WindowsOverPty::TearDown()
{
    WindowTest::TearDown(); // the port closes before the terminal goes
    simulator.reset();
}

} // namespace e2e

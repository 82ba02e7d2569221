#pragma once

// The start-up's platform seam, chosen at build time.

// Sends stdout and stderr that go nowhere to the console the program was started from, if
// any: a Windows program of the window subsystem gets none of its own, so that no console
// opens beside its windows, and a command line's text would otherwise be lost. Streams
// already going to a file, a pipe or a device stay there. Nothing to do on Linux.
void useStartingConsole();

// The Qt platform that draws an image or a report without showing a window, set unless the
// user chose one; none when the system's own does that without a display.
const char* windowlessPlatform();

#include "StartUp.h"

void useStartingConsole() {}

// xcb and wayland need a display even for a window never shown.
const char* windowlessPlatform()
{
    return "offscreen";
}

#pragma once

#include <chrono>

// How long a console's close, logoff or shutdown holds the system back while the program
// ends (below the 5 s the system gives); returns the one before. Tests lengthen it, so that
// an end that waits it out cannot pass for one that is prompt.
std::chrono::milliseconds setConsoleEndWait(std::chrono::milliseconds wait);

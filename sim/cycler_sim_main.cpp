// cycler-sim: the simulated battery cycler on a pseudo-terminal (see --help).

#include "PtyServer.h"
#include "SimCommandLine.h"
#include "VoltageFileWriter.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Global because a signal handler gets no argument of ours: the handler writes to end 1, and run
// is given end 0.
int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    // write is among the few calls allowed inside a signal handler, so the handler does no more
    // than leave a byte in the pipe.
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = write(stopPipe[1], &byte, 1);
}

void installSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

// Exit codes: 2 for arguments that were not understood, 1 when the work could not be started or
// completed, otherwise 0 or what run returns.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::CommandLineResult parsed = sim::parseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "cycler-sim: %s\n(try --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.config.help) {
        std::fputs(sim::helpText().c_str(), stdout);
        return 0;
    }
    if (!parsed.config.voltageFilesFolder.empty()) {
        const sim::VoltageFilesResult written = sim::writeVoltageFiles(
            parsed.config.device, parsed.config.voltageFilesFolder, std::time(nullptr));
        // Printed before the error is looked at, so files begun before a failure are still listed.
        for (const sim::WrittenFile& file : written.files)
            std::printf("%s\t%d records\n", file.path.c_str(), file.records);
        if (!written.error.empty()) {
            std::fprintf(stderr, "cycler-sim: %s\n", written.error.c_str());
            return 1;
        }
        if (written.files.empty()) {
            std::fputs("cycler-sim: no job runs from power-up (--off): no voltage files\n", stderr);
            return 1;
        }
        return 0;
    }
    // The pipe must exist before the handlers are installed, since they write to it.
    if (pipe(stopPipe) != 0) {
        std::perror("cycler-sim: pipe");
        return 1;
    }
    installSignals();

    sim::PtyServer server(parsed.config);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "cycler-sim: %s\n", error.c_str());
        return 1;
    }
    // First line of standard output, flushed at once: scripts wait for it.
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);
    return server.run(stopPipe[0]);
}

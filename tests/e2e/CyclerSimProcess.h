#pragma once

#include <QProcess>
#include <QStringList>

#include <string>

namespace e2e {

// cycler-sim running as a child process for the length of one test. The destructor ends
// it (SIGTERM, then SIGKILL if it does not go), whatever way the test left.
class CyclerSimProcess {
public:
    explicit CyclerSimProcess(const QStringList& arguments = {});
    ~CyclerSimProcess();
    CyclerSimProcess(const CyclerSimProcess&) = delete;
    CyclerSimProcess& operator=(const CyclerSimProcess&) = delete;

    // The pseudo-terminal's path, from the first line the simulator prints; empty when it
    // did not start (see error()).
    const std::string& ptyPath() const { return ptyPath_; }
    const std::string& error() const { return error_; }

private:
    QProcess process_;
    std::string ptyPath_;
    std::string error_;
};

} // namespace e2e

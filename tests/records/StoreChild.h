#pragma once
// The test program run again as a child process: a second program writing into a store.

#include <QProcess>
#include <QStringList>

namespace recordstest {

// Runs a child's part and gives its exit code when `arguments` ask for one, else -1.
int runChildPart(int argc, char** argv);

// Starts this program as a child with those arguments.
void startChild(QProcess& child, const QStringList& arguments);

inline const char* kWriteTests = "--records-child-write"; // STORE SEED COUNT
// Says "ready" once the store is open, and numbers when a line comes on its input.
inline const char* kAddReports = "--records-child-reports"; // STORE SEED COUNT
inline const char* kHoldChange = "--records-child-hold";    // STORE PACK-ID COUNT

} // namespace recordstest

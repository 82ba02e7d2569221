// The store's tests, and the child processes they start (StoreChild), in one program.
#include "StoreChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

// Qt SQL says what went wrong with a connection (one left in use when removed, a name used
// twice) only as a warning: any warning fails the program.
std::atomic<bool> warned{false};

void failOnWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type != QtDebugMsg && type != QtInfoMsg)
        warned = true;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(failOnWarning);
    // Qt SQL loads its drivers as plugins, which takes an application object.
    QCoreApplication app(argc, argv);
    if (const int child = recordstest::runChildPart(argc, argv); child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (warned) {
        std::fprintf(stderr, "Qt warned (above)\n");
        return 1;
    }
    return failed;
}

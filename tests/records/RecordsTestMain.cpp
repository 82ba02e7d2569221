// The store's tests, and the child processes they start (StoreChild), in one program.
#include "StoreChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Qt SQL loads its drivers as plugins, which takes an application object.
    QCoreApplication app(argc, argv);
    if (const int child = recordstest::runChildPart(argc, argv); child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

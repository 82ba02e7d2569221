#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // QSerialPort's notifiers want an application object on this thread.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before the application object: test discovery runs the binary at build time, where
    // there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

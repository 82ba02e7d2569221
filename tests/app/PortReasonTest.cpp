// A port that cannot be opened: the warning keeps its text, and the system's reason shows
// under it. The real windows and boxes, on the platform's own serial backend.
#include "WindowFixture.h"

#include "PlatformSerial.h"
#include "QtPrompts.h"
#include "TestPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <string>
#include <vector>

namespace apptest {
namespace {

class PortReason : public simtest::SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        app.reset();
        // COM1 names a device whose folder is not there.
        device = dir.filePath(QStringLiteral("no-such-folder/port")).toStdString();
        rig.otherBackend = [] { return cyclerlink::makePlatformSerial(); };
        Platform p = rig.platform(dir.path());
        p.prompts = std::make_shared<QtPrompts>();
        p.devicePath = [this](int) { return device; };
        ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(p)));
    }

    std::string device;
};

struct Seen {
    std::string text;
    std::string reason;
};

TEST_F(PortReason, TheWarningKeepsItsTextAndShowsTheSystemsReasonUnderIt)
{
    // Each box that comes up is read, then answered Abort with a click.
    std::vector<Seen> seen;
    QPointer<QMessageBox> current;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == current)
            return;
        current = box;
        seen.push_back({box->text().toStdString(), box->informativeText().toStdString()});
        if (QAbstractButton* abort = box->button(QMessageBox::Abort))
            QTest::mouseClick(abort, Qt::LeftButton);
        else
            box->reject();
    });
    watcher.start(0);

    ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));

    // The reading tries each of its commands, each with its own box.
    ASSERT_FALSE(seen.empty());
    const std::string why = testplatform::fileErrorText(ENOENT);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.text, "Error opening COM1: ");
        EXPECT_NE(s.reason.find(why), std::string::npos)
            << "reason: \"" << s.reason << "\", the system's words: \"" << why << "\"";
    }
}

} // namespace
} // namespace apptest

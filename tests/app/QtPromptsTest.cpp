// The real warning box with Abort and Retry, worked as a user would: its buttons, its
// title-bar close and Escape, and the component's open loop behind it.
#include "QtPrompts.h"
#include "QCCom32.h"

#include "SimSerialBackend.h"
#include "VirtualClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cyclerlink {
// Answers by name in failure messages.
void PrintTo(Prompts::Answer a, std::ostream* os)
{
    *os << (a == Prompts::Answer::Abort   ? "Abort"
            : a == Prompts::Answer::Retry ? "Retry"
                                          : "Closed");
}
} // namespace cyclerlink

namespace apptest {
namespace {

using Answer = cyclerlink::Prompts::Answer;
using Action = std::function<void(QMessageBox&)>;

QMessageBox* shownWarning()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->objectName() == "WarningAbortRetry" && box->isVisible() ? box : nullptr;
}

// What a user saw in one box: its text and the buttons on it.
struct Seen {
    std::string text;
    std::vector<std::string> buttons;
};

// Runs the given actions on the warning boxes as they come up, one action per box, from
// the boxes' own event loop; boxes beyond them get Abort, which ends any retry loop. A
// box that an action leaves up is ended from here after a few hundred turns of the loop,
// so a broken close fails the test instead of hanging it.
class BoxWorker {
public:
    explicit BoxWorker(std::vector<Action> actions) : actions_(std::move(actions))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(0);
    }

    std::vector<Seen> seen;
    int leftUp = 0; // boxes that an action did not end

private:
    void tick()
    {
        QMessageBox* box = shownWarning();
        if (!box) {
            current_ = nullptr;
            return;
        }
        if (box == current_) {
            if (++turnsUp_ > 300) {
                ++leftUp;
                box->done(-1);
            }
            return;
        }
        current_ = box;
        turnsUp_ = 0;
        Seen s{box->text().toStdString(), {}};
        for (QAbstractButton* b : box->buttons())
            if (b->isVisibleTo(box))
                s.buttons.push_back(b->text().remove('&').toStdString());
        std::sort(s.buttons.begin(), s.buttons.end()); // the order is the platform's
        seen.push_back(s);
        const std::size_t i = seen.size() - 1;
        if (i < actions_.size())
            actions_[i](*box);
        else
            QTest::mouseClick(box->button(QMessageBox::Abort), Qt::LeftButton);
    }

    std::vector<Action> actions_;
    QTimer timer_;
    QPointer<QMessageBox> current_; // the next box may take the place of the last one
    int turnsUp_ = 0;
};

void clickButton(QMessageBox& box, QMessageBox::StandardButton which)
{
    QTest::mouseClick(box.button(which), Qt::LeftButton);
}

struct WayOut {
    const char* name;
    Action act;
    Answer answer;
};

const WayOut kWaysOut[] = {
    {"AbortButton", [](QMessageBox& b) { clickButton(b, QMessageBox::Abort); }, Answer::Abort},
    {"RetryButton", [](QMessageBox& b) { clickButton(b, QMessageBox::Retry); }, Answer::Retry},
    {"TitleBarClose", [](QMessageBox& b) { b.windowHandle()->close(); }, Answer::Closed},
    {"CloseEvent", [](QMessageBox& b) { b.close(); }, Answer::Closed},
    {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, Answer::Closed},
};

const std::vector<std::string> kButtons{"Abort", "Retry"};

TEST(QtPromptsTest, EachWayOutOfTheWarningGivesItsAnswer)
{
    for (const WayOut& w : kWaysOut) {
        SCOPED_TRACE(w.name);
        QtPrompts prompts;
        BoxWorker worker({w.act});
        const Answer answer = prompts.warningAbortRetry("Error opening COM3: ");
        EXPECT_EQ(answer, w.answer);
        EXPECT_EQ(worker.leftUp, 0) << "the box stayed up";
        ASSERT_EQ(worker.seen.size(), 1u);
        EXPECT_EQ(worker.seen[0].text, "Error opening COM3: ");
        EXPECT_EQ(worker.seen[0].buttons, kButtons);
    }
}

// Abort ends the attempts; closing the box, like Retry, makes the next attempt start.
TEST(QtPromptsTest, ClosingTheOpenErrorTriesAgain)
{
    const Action abort = [](QMessageBox& b) { clickButton(b, QMessageBox::Abort); };
    const struct {
        const char* name;
        Action first;
    } cases[] = {
        {"TitleBarClose", kWaysOut[2].act},
        {"Escape", kWaysOut[4].act},
        {"Retry", kWaysOut[1].act},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualClock clock;
        auto line = std::make_unique<sim::SimSerialBackend>(clock);
        sim::SimSerialBackend& sim = *line;
        sim.setDeviceMissing(true);
        QtPrompts prompts;
        cyclerlink::TQCCom32::Environment env;
        env.devicePath = [](int port) { return "/dev/sim" + std::to_string(port); };
        cyclerlink::TQCCom32 com(std::move(line), prompts, env);
        BoxWorker worker({c.first, abort});

        EXPECT_FALSE(com.Open());

        EXPECT_EQ(sim.opens(), (std::vector<std::string>{"/dev/sim1", "/dev/sim1"}));
        ASSERT_EQ(worker.seen.size(), 2u);
        for (const Seen& s : worker.seen)
            EXPECT_EQ(s.text, "Error opening COM1: ");
        EXPECT_EQ(worker.leftUp, 0);
    }
}

// The plot's dialog, filter ".txt": the folder's voltage files are listed, nothing else.
TEST(QtPromptsFileDialog, ABareExtensionFilterListsTheFilesWithIt)
{
    QTemporaryDir dir;
    for (const char* name : {"Bat1_Dsch.txt", "Bat2_Chrg.txt", "notes.csv"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList listed;
    QTimer poll;
    poll.setInterval(10);
    int turns = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        const QModelIndex root = view ? view->rootIndex() : QModelIndex();
        const int rows = view ? view->model()->rowCount(root) : 0;
        // The folder is read on another thread; stop once it shows or after 2 s.
        if (rows >= 2 || ++turns > 200) {
            for (int r = 0; r < rows; ++r)
                listed << view->model()->index(r, 0, root).data().toString();
            dialog->reject();
        }
    });
    poll.start();
    QtPrompts prompts;
    EXPECT_EQ(
        prompts.openFile("Select Volt File to Plot...", ".txt", "txt", dir.path().toStdString()),
        std::nullopt);
    listed.sort();
    EXPECT_EQ(listed,
              QStringList({QStringLiteral("Bat1_Dsch.txt"), QStringLiteral("Bat2_Chrg.txt")}));
}

} // namespace
} // namespace apptest

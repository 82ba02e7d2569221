// pack_history_benchmark STORE.sqlite SERIAL...: the Pack History window of each pack, from
// the click on the Packs tab's "History..." to the window shown and painted, on the real main
// window (offscreen). Prints one line per pack and the median.
#include "Bat_Charge_Config_Main.h"
#include "CyclerApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Input as the desktop delivers it to a widget, without the test library.
void click(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// To the completion's offer while it is up, as the keyboard's input goes.
void key(QWidget* edit, int code, const QString& text = {})
{
    QWidget* w = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : edit;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, code, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
}

// Until the window is on the screen; false after five seconds.
bool waitForExposed(QWidget* w)
{
    QElapsedTimer waited;
    waited.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed())) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QWidget* historyOf(const QString& serial)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Pack History - ") + serial)
            return w;
    return nullptr;
}

// Nobody is there to answer: the capacity question is answered No, a message printed.
class Unattended : public cyclerlink::Prompts {
public:
    Answer warningAbortRetry(const std::string& text) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return Answer::Abort;
    }
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool question(const std::string&) override { return false; }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) override
    {
        return std::nullopt;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pack_history_benchmark STORE.sqlite SERIAL...\n");
        return 2;
    }
    QTemporaryDir folder; // the voltage files' folder: none are written
    Platform platform = Platform::real();
    platform.programDir = folder.path();
    platform.workingDir = folder.path();
    platform.packStorePath = args[0];
    platform.prompts = std::make_shared<Unattended>();
    CyclerApplication app(std::move(platform));
    TMain_Form& form = app.mainForm();
    form.show();
    if (!waitForExposed(&form))
        return 1;
    form.PageControl1->setCurrentWidget(form.TabSheet6);
    QApplication::setActiveWindow(&form);

    std::vector<double> times;
    for (const QString& serial : args.mid(1)) {
        QLineEdit* edit = form.Pack1_Edit;
        edit->setFocus();
        edit->selectAll();
        for (const QChar c : serial)
            key(edit, c.toUpper().unicode(), c);
        key(edit, Qt::Key_Return);
        if (!form.Pack1_History_Button->isEnabled()) {
            std::fprintf(stderr, "no pack %s in the store\n", qPrintable(serial));
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        click(form.Pack1_History_Button);
        QWidget* history = historyOf(serial);
        if (!history || !waitForExposed(history))
            return 1;
        history->repaint(); // painted, not only mapped
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        std::printf("%s: shown in %.1f ms\n", qPrintable(serial), ms);
        history->close();
        QApplication::setActiveWindow(&form);
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.1f ms of %zu\n", times[times.size() / 2], times.size());
    return 0;
}

/*
 * Collects what Qt logs during its start in a shared list instead of printing it. The guard's
 * constructor installs the collecting handler; its destructor restores the earlier one and replays
 * the list in order. A fatal message prints the list and ends the process.
 */
#include "QtStart.h"

#include "StartUp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previous = nullptr;
QList<Held> held; // Qt starts on the main thread: no other thread logs yet

void printLine(const QByteArray& category, const QString& text)
{
    // Category "default" is left out: "qt.x" with text "t" gives "cycler-config: qt.x: t",
    // "default" gives "cycler-config: t".
    const bool named = !category.isEmpty() && category != "default";
    std::fprintf(stderr, "cycler-config: %s%s%s\n", named ? category.constData() : "",
                 named ? ": " : "", qPrintable(text));
}

void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QByteArray category(context.category ? context.category : "");
    if (type != QtFatalMsg) {
        held.append({type, category, text});
        return;
    }
    useStartingConsole();
    for (const Held& h : held)
        printLine(h.category, h.text);
    printLine({}, QStringLiteral("Qt cannot start: ") + text);
    std::fflush(stderr);
    // Qt is half made: no destructor of it may run.
    std::_Exit(1);
}

} // namespace

QtStartGuard::QtStartGuard()
{
    held.clear();
    previous = qInstallMessageHandler(duringStart);
}

QtStartGuard::~QtStartGuard()
{
    // Restored before the replay, or qt_message_output would hand each message back to
    // duringStart, which would hold it again.
    qInstallMessageHandler(previous);
    const QList<Held> messages = std::exchange(held, {});
    for (const Held& h : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.constData());
        qt_message_output(h.type, context, h.text);
    }
}

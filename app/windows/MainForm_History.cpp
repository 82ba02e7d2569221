// The main window's side of the pack histories: one window per pack, gone with this one.
#include "Bat_Charge_Config_Main.h"

#include "PackHistoryWindow.h"
#include "PackStore.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// The open histories, a child of the main window: their windows have no parent, so they
// are closed when it is and deleted with it.
class PackHistories : public QObject {
public:
    explicit PackHistories(QWidget* mainWindow) : QObject(mainWindow)
    {
        setObjectName(QStringLiteral("PackHistories"));
        mainWindow->installEventFilter(this);
    }
    ~PackHistories() override
    {
        for (const auto& w : list)
            delete w.data();
    }

    PackHistoryWindow* find(long long packId)
    {
        std::erase_if(list, [](const auto& w) { return w.isNull(); });
        const auto it = std::find_if(list.begin(), list.end(),
                                     [packId](const auto& w) { return w->packId() == packId; });
        return it == list.end() ? nullptr : it->data();
    }

    std::vector<QPointer<PackHistoryWindow>> list;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Hidden by the program, not minimised by the desktop: the main window has closed.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            for (const auto& w : list)
                if (w)
                    w->close();
        return QObject::eventFilter(watched, event);
    }
};

PackHistories* histories(TMain_Form* form, bool make)
{
    auto* found = form->findChild<PackHistories*>(QStringLiteral("PackHistories"),
                                                  Qt::FindDirectChildrenOnly);
    if (!found && make)
        found = new PackHistories(form);
    return found;
}

} // namespace

void TMain_Form::showPackHistory(const QString& serial)
{
    records::PackStore* store = packStoreOrSay();
    if (!store)
        return;
    const auto pack = store->findPack(serial.trimmed());
    if (!pack) {
        platform_.prompts->message(pack.error().toStdString());
        return;
    }
    if (!pack.value()) {
        platform_.prompts->message(
            QStringLiteral("The pack store has no pack %1.").arg(serial.trimmed()).toStdString());
        return;
    }
    PackHistories* open = histories(this, true);
    PackHistoryWindow* window = open->find(pack.value()->id);
    if (!window) {
        auto made = std::make_unique<PackHistoryWindow>(*this, *pack.value());
        // Nothing to show without its tests: the failure is said, and no window opens.
        if (!made->load(*pack.value()))
            return;
        window = made.release();
        open->list.emplace_back(window);
    } else {
        window->load(*pack.value());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TMain_Form::packTestsChanged(long long packId)
{
    PackHistories* open = histories(this, false);
    if (!open)
        return;
    if (PackHistoryWindow* window = open->find(packId); window && window->isVisible())
        window->reload();
}

// The main window's side of the pack histories: one window per pack, gone with this one.
#include "Bat_Charge_Config_Main.h"

#include "PackHistoryWindow.h"
#include "PackStore.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// A QPointer to a deleted window reads as null and qobject_cast passes null through, so dead
// entries are skipped. Null comes back when the pack has no live window.
PackHistoryWindow* historyOf(const std::vector<QPointer<QWidget>>& open, long long packId)
{
    for (const auto& w : open)
        if (auto* h = qobject_cast<PackHistoryWindow*>(w.data()); h && h->packId() == packId)
            return h;
    return nullptr;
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
    // The lookup itself worked, but an empty value means no pack has this serial.
    if (!pack.value()) {
        platform_.prompts->message(
            QStringLiteral("The pack store has no pack %1.").arg(serial.trimmed()).toStdString());
        return;
    }
    // Entries of deleted windows are cleared only here; historyOf skips them in the meantime.
    std::erase_if(histories_.list, [](const auto& w) { return w.isNull(); });
    PackHistoryWindow* window = historyOf(histories_.list, pack.value()->id);
    if (!window) {
        auto made = std::make_unique<PackHistoryWindow>(*this, *pack.value());
        // Nothing to show without its tests: the failure is said, and no window opens.
        if (!made->load(*pack.value()))
            return;
        // The list holds QPointers, which do not own, so after release() nothing here deletes the
        // window.
        window = made.release();
        histories_.list.emplace_back(window);
    } else {
        window->load(*pack.value());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TMain_Form::packTestsChanged(long long packId)
{
    // A hidden window is not reloaded; showPackHistory loads it again before showing it.
    if (PackHistoryWindow* window = historyOf(histories_.list, packId);
        window && window->isVisible())
        window->reload();
}

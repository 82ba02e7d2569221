// The main window's side of the pack store.
#include "Bat_Charge_Config_Main.h"

#include "PackStore.h"

#include <QDir>

QString TMain_Form::packStorePath() const
{
    if (!platform_.packStorePath.isEmpty())
        return platform_.packStorePath;
    return QDir(platform_.programDir).filePath(QStringLiteral("packs.sqlite"));
}

records::PackStore* TMain_Form::packStore()
{
    if (!packStoreTried_) {
        packStoreTried_ = true;
        auto opened = records::PackStore::open(packStorePath());
        if (opened)
            packStore_ = std::move(opened.value());
        else
            packStoreFailure_ = opened.error();
    }
    return packStore_.get();
}

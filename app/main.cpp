#include "Bat_Charge_Config_Main.h"
#include "CyclerApplication.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(CYCLER_VERSION));
    Platform platform = Platform::real();
    enterVoltageFileFolder(platform);
    CyclerApplication app(std::move(platform));
    app.mainForm().show();
    return QApplication::exec();
}

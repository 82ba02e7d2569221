// Writes the program's icon in the freedesktop hicolor layout, for installing:
// export_icons OUTDIR NAME gives OUTDIR/<n>x<n>/apps/NAME.png and OUTDIR/scalable/apps/NAME.svg.
#include "AppIcon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_icons OUTDIR NAME\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // runs in the build, with no display
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) || !programIconImage(size).save(dir + "/" + name + ".png")) {
            std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    const QString dir = out + "/scalable/apps";
    QFile svg(dir + "/" + name + ".svg");
    if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(programIconSvg().toUtf8()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}

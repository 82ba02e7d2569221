// Writes the program's icon in the freedesktop hicolor layout, for installing:
// export_icons OUTDIR NAME gives OUTDIR/<n>x<n>/apps/NAME.png and OUTDIR/scalable/apps/NAME.svg;
// export_icons --ico FILE.ico gives the Windows icon, every size in one file.
#include "AppIcon.h"
#include "IcoFile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

// Returns the exit code for main: 0 when written, 1 on failure.
int writeIco(const QString& path)
{
    QList<QImage> images;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 256})
        images.append(programIconImage(size));
    const QByteArray ico = icoFromImages(images);
    // QSaveFile replaces the target only at commit, so a failure before it leaves an existing icon
    // untouched.
    QSaveFile file(path);
    if (ico.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() ||
        !file.commit()) {
        std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Both forms take exactly two arguments. Wrong usage exits with 2, a failed write with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_icons OUTDIR NAME | export_icons --ico FILE.ico\n");
        return 2;
    }
    // Must come before the QGuiApplication, which loads its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen"); // runs in the build, with no display
    QGuiApplication app(argc, argv);
    if (qstrcmp(argv[1], "--ico") == 0)
        return writeIco(QString::fromLocal8Bit(argv[2]));
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        // mkpath creates missing parents and succeeds if the folder is already there, so repeated
        // runs work.
        if (!QDir().mkpath(dir) || !programIconImage(size).save(dir + "/" + name + ".png")) {
            std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    const QString dir = out + "/scalable/apps";
    // This only sets the name; the file is opened after mkpath, since QFile creates no folders.
    QFile svg(dir + "/" + name + ".svg");
    // QFile buffers its writes, so the flush is what brings out an error such as a full disk while
    // it can still be reported.
    if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(programIconSvg().toUtf8()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}

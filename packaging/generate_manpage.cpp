// Writes cycler-config's man page from its template and the program's own table of options.
//   generate_manpage TEMPLATE OUT VERSION

#include "CommandLine.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: generate_manpage TEMPLATE OUT VERSION\n", stderr);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "generate_manpage: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    const QString page = manPage(QString::fromUtf8(in.readAll()), QString::fromLocal8Bit(argv[3]));
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "generate_manpage: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

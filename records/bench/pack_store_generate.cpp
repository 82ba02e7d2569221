// pack_store_generate OUT.sqlite [--packs N] [--tests M]: a store of N packs and M tests.
// pack_store_generate --voltage-files FOLDER [--files N] [--records R]: N discharge files.
#include "StoreGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: pack_store_generate OUT.sqlite [--packs N] [--tests M]\n"
               "       pack_store_generate --voltage-files FOLDER [--files N] [--records R]\n",
               stderr);
    return 2;
}

int failed(const QString& why)
{
    std::fprintf(stderr, "pack_store_generate: %s\n", why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString target;
    bool files = false;
    long long packs = 2000, tests = 100000, count = 1000, records = 500;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        long long* number = a == "--packs"     ? &packs
                            : a == "--tests"   ? &tests
                            : a == "--files"   ? &count
                            : a == "--records" ? &records
                                               : nullptr;
        bool ok = true;
        if (number && i + 1 < args.size())
            *number = args[++i].toLongLong(&ok);
        else if (a == "--voltage-files" && i + 1 < args.size() && target.isEmpty()) {
            files = true;
            target = args[++i];
        } else if (!a.startsWith("--") && target.isEmpty())
            target = a;
        else
            return usage();
        if (!ok || (number && *number < 0))
            return usage();
    }
    if (target.isEmpty())
        return usage();
    if (files) {
        const auto written = records::bench::writeVoltageFiles(target, static_cast<int>(count),
                                                               static_cast<int>(records));
        if (!written)
            return failed(written.error());
        std::printf("%s\t%lld files\t%lld records each\n",
                    QDir::toNativeSeparators(target).toUtf8().constData(), count, records);
        return 0;
    }
    const auto made = records::bench::generateStore(target, static_cast<int>(packs), tests);
    if (!made)
        return failed(made.error());
    // A pack of the middle of the fleet, for the history to be read of.
    const auto middle = static_cast<qsizetype>(packs / 2);
    std::printf("%s\t%lld packs\t%lld tests\tpack %s: %d tests\n",
                QDir::toNativeSeparators(target).toUtf8().constData(), packs, made->tests,
                made->serials[middle].toUtf8().constData(),
                made->testsPerPack[static_cast<std::size_t>(middle)]);
    return 0;
}

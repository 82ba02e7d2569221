/*
 * Runs the pack store's command-line actions: finds and opens the store, turns what it holds into
 * a table and prints that to standard output. The public functions settle the store's path and
 * refuse a missing file where the action may not create one, then pass the open store on. The
 * table actions fill a Rows, whose values stay typed until formatted writes them as JSON, CSV or
 * tab-separated text. A failure leaves through failed, and tables are printed only once complete,
 * so a failed run leaves no partial table on standard output.
 */
#include "RecordsCommand.h"

#include "PackFigures.h"
#include "PackImport.h"
#include "PackReport.h"
#include "PackStore.h"
#include "StoreUrl.h"
#include "TestReport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using records::PackStore;
using records::PackTest;

// A row's values by column; a null value is an empty field, and null in JSON.
struct Rows {
    // Sets the order for the rows: each must hold one value per column, in this order, because
    // formatted indexes a row by column without checking its length.
    QStringList columns;
    std::vector<std::vector<QJsonValue>> rows;
};

QString fieldText(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Fifteen significant digits drop binary rounding noise, so 0.1 + 0.2 is written 0.3. The C
    // locale keeps the decimal point a point, which a CSV reader needs.
    if (v.isDouble())
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    // A null value is no string, so toString gives the empty field.
    return v.toString();
}

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: 5"
    // cell, old becomes "5"" cell, old".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString formatted(const Rows& rows, CommandLine::Format format)
{
    // JSON keeps numbers, booleans and nulls as such, where the text formats go through fieldText.
    // QJsonObject sorts its keys, so the column order does not show here.
    if (format == CommandLine::Format::Json) {
        QJsonArray array;
        for (const auto& row : rows.rows) {
            QJsonObject object;
            for (qsizetype i = 0; i < rows.columns.size(); ++i)
                object.insert(rows.columns[i], row[static_cast<std::size_t>(i)]);
            array.append(object);
        }
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    }
    const bool csv = format == CommandLine::Format::Csv;
    const QString separator = csv ? QStringLiteral(",") : QStringLiteral("\t");
    // Used for the header and the rows alike, so both get the same quoting and separator.
    const auto line = [&](const QStringList& fields) {
        QStringList out;
        for (const QString& f : fields)
            out << (csv ? csvField(f) : f);
        return out.join(separator) + QLatin1Char('\n');
    };
    // The header is written even when there are no rows; JSON gives an empty array then.
    QString text = line(rows.columns);
    for (const auto& row : rows.rows) {
        QStringList fields;
        for (const QJsonValue& v : row)
            fields << fieldText(v);
        text += line(fields);
    }
    return text;
}

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// Returns the exit status as well, so that a caller can report and leave in one statement.
int failed(const QString& reason)
{
    std::fprintf(stderr, "cycler-config: %s\n", reason.toUtf8().constData());
    return 1;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// As --stats shows a charge: whole mAh.
QJsonValue mahValue(double mah)
{
    // The rounding is left to plot::chargeText and its text read back as a number, so that the two
    // cannot differ.
    return QString::fromStdString(plot::chargeText(mah)).toDouble();
}

QJsonValue percentValue(const PackTest& t)
{
    // Without a rated capacity there is nothing to take a percentage of: null, not a misleading 0.
    return t.ratedMah > 0 ? QJsonValue(t.percentOfRated) : QJsonValue();
}

QJsonValue dateTimeValue(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue();
}

QJsonValue dayValue(const std::optional<double>& day)
{
    if (!day)
        return {};
    return packs::dateOfDay(*day).toString(Qt::ISODate);
}

int importFiles(PackStore& store, const CommandLine& command)
{
    packs::ImportRequest request;
    request.pack.serial = command.pack;
    // Rounded to the nearest, not cut off: 2499.6 becomes 2500.
    if (command.ratedMah)
        request.ratedMah = static_cast<int>(std::lround(*command.ratedMah));
    // The pack's own field has no empty state, so a rating not given becomes 0, which the tables
    // here show as null; request.ratedMah stays empty.
    request.pack.ratedMah = request.ratedMah.value_or(0);
    request.passMarkPercent = command.passPercent;
    const auto imported = packs::importFiles(store, command.files, request);
    if (!imported)
        return failed(imported.error());
    Rows rows{{"file", "status", "pack", "start", "stage", "mAh", "percent_of_rated", "verdict"},
              {}};
    // A file that was already stored gets its row too; only the status tells it from a new one.
    for (const packs::ImportedFile& f : imported->files)
        rows.rows.push_back({native(f.path),
                             f.added ? QStringLiteral("imported") : QStringLiteral("already there"),
                             f.packSerial, dateTimeValue(f.test.start), f.test.stage,
                             mahValue(f.test.measuredMah), percentValue(f.test), f.test.verdict});
    print(formatted(rows, command.format));
    return 0;
}

int history(PackStore& store, const CommandLine& command)
{
    const auto pack = store.findPack(command.pack);
    if (!pack)
        return failed(pack.error());
    // Two layers: the lookup itself can fail, handled above, or succeed and find no such pack,
    // which is the empty inner optional.
    if (!pack->has_value())
        return failed(QStringLiteral("No pack %1 in %2.").arg(command.pack, native(store.path())));
    const auto tests = store.testsOf((*pack)->id);
    if (!tests)
        return failed(tests.error());
    Rows rows{{"start", "end", "stage", "mAh", "Wh", "rated_mAh", "percent_of_rated", "pass_mark",
               "verdict", "whole", "file", "sha256"},
              {}};
    for (const PackTest& t : *tests)
        rows.rows.push_back(
            {dateTimeValue(t.start), dateTimeValue(t.end), t.stage, mahValue(t.measuredMah),
             QString::fromStdString(plot::energyText(t.measuredWh)).toDouble(),
             t.ratedMah > 0 ? QJsonValue(t.ratedMah) : QJsonValue(), percentValue(t),
             t.passMarkPercent, t.verdict, t.whole, native(t.filePath), t.sha256});
    print(formatted(rows, command.format));
    return 0;
}

QString outlookText(analysis::Outlook outlook)
{
    switch (outlook) {
    case analysis::Outlook::NoTrendYet:
        return QStringLiteral("no trend yet");
    case analysis::Outlook::BelowMark:
        return QStringLiteral("below the mark");
    case analysis::Outlook::NotFalling:
        return QStringLiteral("not falling");
    case analysis::Outlook::CrossingUnbounded:
        return QStringLiteral("crossing, no interval");
    case analysis::Outlook::Crossing:
        return QStringLiteral("crossing");
    }
    // Reached only by a value outside the enumeration; with no default above, a compiler can warn
    // of an enumerator not handled.
    return {};
}

int packList(PackStore& store, const CommandLine& command)
{
    const auto packs = store.packs();
    if (!packs)
        return failed(packs.error());
    Rows rows{{"serial", "rated_mAh", "retired", "tests", "last_test", "last_discharge",
               "last_percent", "outlook", "below_since", "predicted_crossing", "crossing_low",
               "crossing_high"},
              {}};
    for (const records::Pack& p : *packs) {
        // One query per pack; if one fails, the whole list is given up rather than printed without
        // that pack.
        const auto tests = store.testsOf(p.id);
        if (!tests)
            return failed(tests.error());
        const packs::Outlook o = packs::outlookOf(*tests);
        const auto& lastWhole = o.lastWhole;
        // last_test takes the front of the tests, so it relies on testsOf giving the newest first.
        // A pack with no tests, or no whole one, gets nulls in those columns.
        rows.rows.push_back({p.serial, p.ratedMah > 0 ? QJsonValue(p.ratedMah) : QJsonValue(),
                             p.retired(), static_cast<double>(tests->size()),
                             tests->empty() ? QJsonValue() : dateTimeValue(tests->front().start),
                             lastWhole ? dateTimeValue(lastWhole->start) : QJsonValue(),
                             lastWhole ? percentValue(*lastWhole) : QJsonValue(),
                             outlookText(o.forecast.outlook), dayValue(o.forecast.belowSince),
                             dayValue(o.crossing), dayValue(o.low), dayValue(o.high)});
    }
    print(formatted(rows, command.format));
    return 0;
}

} // namespace

QString storePathOf(const CommandLine& command, const QString& defaultFolder)
{
    // A server's URL is no file path and must pass unchanged, so it is tested before the path is
    // made absolute.
    if (records::isServerUrl(command.database))
        return command.database;
    // Absolute, so that the path still names the same file after the working directory changes, as
    // it does in main before the window opens.
    if (!command.database.isEmpty())
        return QFileInfo(command.database).absoluteFilePath();
    return QDir(defaultFolder).filePath(QStringLiteral("packs.sqlite"));
}

int runReprintCommand(const CommandLine& command, const QString& defaultFolder)
{
    const QString path = storePathOf(command, defaultFolder);
    // The comparison below relies on this check: canonicalFilePath is empty for a file that does
    // not exist, so a new report cannot match a store known to be there, while a link to the store
    // does.
    if (!records::isServerUrl(path) && !QFileInfo::exists(path))
        return failed(QStringLiteral("No pack store at %1: nothing has been recorded there.")
                          .arg(native(path)));
    // Arguments in the wrong order would put the report in place of the store.
    if (!records::isServerUrl(path) &&
        QFileInfo(command.report).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        return failed(QStringLiteral("Cannot write the report to %1: it is the pack store")
                          .arg(native(command.report)));
    auto store = PackStore::open(path);
    if (!store)
        return failed(store.error());
    // An empty text means success. The number is printed only after that.
    const QString error = packs::reprintReport(**store, command.reprint, command.report);
    if (!error.isEmpty())
        return failed(error);
    print(command.reprint + QLatin1Char('\n'));
    return 0;
}

int runRecordsCommand(const CommandLine& command, const QString& defaultFolder)
{
    const bool import = command.records == CommandLine::Records::Import;
    const QString path = storePathOf(command, defaultFolder);
    // Only the default folder is created; a folder named by --database is left to the user.
    if (import && command.database.isEmpty())
        QDir().mkpath(defaultFolder);
    // Reading makes no store where there is none.
    if (!import && !records::isServerUrl(path) && !QFileInfo::exists(path))
        return failed(QStringLiteral("No pack store at %1: nothing has been recorded there.")
                          .arg(native(path)));
    auto store = PackStore::open(path);
    if (!store)
        return failed(store.error());
    switch (command.records) {
    case CommandLine::Records::Import:
        return importFiles(**store, command);
    case CommandLine::Records::History:
        return history(**store, command);
    case CommandLine::Records::Packs:
        return packList(**store, command);
    }
    // Reached only when command.records is none of the three; main gives the same status for a
    // command line it cannot read.
    return 2;
}

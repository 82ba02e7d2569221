// A report's document written down as JSON, and read back: what the store keeps so that the
// same PDF can be made again without the files or a window.
#include "TestReport.h"

#include <qcustomplot.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPicture>

#include <cmath>
#include <limits>

namespace report {

// These words are part of the stored format: with one of them changed, dispositionFromKey refuses
// inputs written before. None gives an empty string, which Reader::record reads as no disposition.
QString dispositionKey(Disposition disposition)
{
    switch (disposition) {
    case Disposition::Serviceable:
        return QStringLiteral("serviceable");
    case Disposition::Recondition:
        return QStringLiteral("recondition");
    case Disposition::Replace:
        return QStringLiteral("replace");
    case Disposition::None:
        break;
    }
    return {};
}

// Compares the key with dispositionKey of each value, so the two directions cannot disagree. An
// unknown or empty key returns false and leaves disposition as it was. A new enum value has to be
// added to this list as well as to the switches.
bool dispositionFromKey(const QString& key, Disposition& disposition)
{
    for (const Disposition d :
         {Disposition::Serviceable, Disposition::Recondition, Disposition::Replace})
        if (key == dispositionKey(d)) {
            disposition = d;
            return true;
        }
    return false;
}

// The words printed in the report's result table. None gives an empty string, for which addField
// adds no row.
QString dispositionText(Disposition disposition)
{
    switch (disposition) {
    case Disposition::Serviceable:
        return QStringLiteral("Serviceable");
    case Disposition::Recondition:
        return QStringLiteral("Recondition");
    case Disposition::Replace:
        return QStringLiteral("Replace");
    case Disposition::None:
        break;
    }
    return {};
}

// Plays the document's draw function into a QPicture and keeps the bytes in chartPicture, from
// which Pages::chart can draw later without the function. With no function, an empty chart size or
// a painter that fails, chartPicture stays as it was.
void recordChart(Document& document)
{
    if (!document.drawChart || document.chartSize.isEmpty())
        return;
    QPicture picture;
    QCPPainter painter;
    if (!painter.begin(&picture))
        return;
    // As the report draws it directly: lines and text, not pixels.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setRenderHint(QPainter::Antialiasing);
    document.drawChart(painter);
    // The picture's bytes are complete only once the painter has ended, so this comes before they
    // are read.
    if (!painter.end())
        return;
    // The bytes are copied, because the QPicture that owns them goes at the end of this function.
    document.chartPicture = QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
}

namespace {

// Changed whenever what is written down changes its meaning, so a later program can tell
// which it reads.
const QString kFormat = QStringLiteral("cycler-config report inputs");
// documentFromInputs accepts this number alone, so a new one makes it refuse all that was stored
// before. An added figure can do without a new number when it is read through laterReal.
constexpr int kFormatVersion = 1;

// An unknown figure is written as null and not left out, because Reader::at takes a missing key as
// a failure.
QJsonValue number(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue integer(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// Milliseconds are kept. An invalid time becomes null, which Reader::dateTime turns back into an
// invalid one.
QJsonValue dateTime(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}
QJsonArray strings(const QStringList& list)
{
    QJsonArray out;
    for (const QString& s : list)
        out.append(s);
    return out;
}
QJsonObject tableOf(const Table& t)
{
    QJsonArray rows;
    for (const QStringList& r : t.rows)
        rows.append(strings(r));
    return {{QStringLiteral("title"), t.title},
            {QStringLiteral("header"), strings(t.header)},
            {QStringLiteral("rows"), rows}};
}

// The keys must match those in Reader::statistics letter for letter, since one the reader asks for
// and does not find fails the whole read. Only peakVolts and weakCellMah may be missing there.
QJsonObject statisticsOf(const plot::CurveStatistics& s)
{
    return {{QStringLiteral("records"), s.records},
            {QStringLiteral("durationSeconds"), s.durationSeconds},
            {QStringLiteral("firstVolts"), number(s.firstVolts)},
            {QStringLiteral("lastVolts"), number(s.lastVolts)},
            {QStringLiteral("lowestVolts"), number(s.lowestVolts)},
            {QStringLiteral("highestVolts"), number(s.highestVolts)},
            {QStringLiteral("meanMilliamps"), number(s.meanMilliamps)},
            {QStringLiteral("milliampHours"), s.milliampHours},
            {QStringLiteral("wattHours"), s.wattHours},
            {QStringLiteral("peakVolts"), number(s.peakVolts)},
            {QStringLiteral("weakCellMah"), number(s.weakCellMah)}};
}

QJsonObject curveOf(const Curve& c)
{
    return {{QStringLiteral("name"), c.name},
            {QStringLiteral("file"), c.file},
            {QStringLiteral("bytes"), c.bytes},
            {QStringLiteral("statistics"), statisticsOf(c.statistics)},
            {QStringLiteral("ratedMah"), number(c.ratedMah)},
            {QStringLiteral("stage"), c.stage},
            {QStringLiteral("start"), dateTime(c.start)},
            {QStringLiteral("end"), dateTime(c.end)},
            {QStringLiteral("sha256"), c.sha256},
            {QStringLiteral("endVoltsPerCell"), number(c.endVoltsPerCell)},
            {QStringLiteral("cells"), integer(c.cells)},
            {QStringLiteral("secondsToEndVolts"), number(c.secondsToEndVolts)},
            {QStringLiteral("endVoltsReached"), c.endVoltsReached},
            {QStringLiteral("efficiencyPercent"), number(c.efficiencyPercent)}};
}

// Writes one entry for each battery, with null for a missing value, so that the second battery's
// figure keeps its place. Reader::pair expects exactly two entries.
template <class T, std::size_t N, class F> QJsonArray pair(const std::array<T, N>& a, F each)
{
    QJsonArray out;
    for (const T& v : a)
        out.append(each(v));
    return out;
}

QJsonObject runOf(const RunContext& r)
{
    QJsonArray settings;
    for (const Table& t : r.settings)
        settings.append(tableOf(t));
    return {{QStringLiteral("settings"), settings},
            {QStringLiteral("firmware"), r.firmware},
            {QStringLiteral("lastTransfer"), r.lastTransfer},
            {QStringLiteral("log"), r.log},
            {QStringLiteral("capacityMah"), pair(r.capacityMah, integer)},
            {QStringLiteral("endVoltsPerCell"), pair(r.endVoltsPerCell, number)},
            {QStringLiteral("cells"), pair(r.cells, integer)}};
}

// The record's number is not among these keys, so a document read back has it at its default.
QJsonObject recordOf(const TestRecord& r)
{
    return {{QStringLiteral("lab"), r.lab},
            {QStringLiteral("labAddress"), r.labAddress},
            {QStringLiteral("customer"), r.customer},
            {QStringLiteral("condition"), r.condition},
            {QStringLiteral("reason"), r.reason},
            {QStringLiteral("method"), r.method},
            {QStringLiteral("deviation"), r.deviation},
            {QStringLiteral("ambientCelsius"), number(r.ambientCelsius)},
            {QStringLiteral("disposition"), dispositionKey(r.disposition)},
            {QStringLiteral("operatorName"), r.operatorName},
            {QStringLiteral("reviewer"), r.reviewer}};
}

// inServiceSince is a day without a time, so it is written as a plain ISO date and not through
// dateTime.
QJsonObject packOf(const PackSection& p)
{
    return {{QStringLiteral("serial"), p.serial},
            {QStringLiteral("description"), p.description},
            {QStringLiteral("chemistry"), p.chemistry},
            {QStringLiteral("cells"), p.cells},
            {QStringLiteral("ratedMah"), p.ratedMah},
            {QStringLiteral("inServiceSince"),
             p.inServiceSince.isValid() ? QJsonValue(p.inServiceSince.toString(Qt::ISODate))
                                        : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("attempt"), p.attempt},
            {QStringLiteral("testsRecorded"), p.testsRecorded},
            {QStringLiteral("lastTests"), tableOf(p.lastTests)},
            {QStringLiteral("trend"), p.trend}};
}

// Reads what `documentInputs` wrote; the first thing missing or of another kind makes the
// whole read fail, so a document is never made from half its inputs.
class Reader {
public:
    // Starts true and is only ever cleared, so a caller can read many fields in a row and ask once
    // at the end. What the reads return after a failure are defaults, not data.
    bool ok = true;

    // A missing key clears ok, while a key that holds null counts as present. Both return null, so
    // an optional read gives no value either way and only ok tells them apart.
    QJsonValue at(const QJsonObject& o, const char* key)
    {
        const auto it = o.constFind(QLatin1String(key));
        if (it == o.constEnd()) {
            ok = false;
            return {};
        }
        return *it;
    }
    QString text(const QJsonObject& o, const char* key) { return text(at(o, key)); }
    QString text(const QJsonValue& v)
    {
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    bool boolean(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = at(o, key);
        if (!v.isBool())
            ok = false;
        return v.toBool();
    }
    double real(const QJsonObject& o, const char* key) { return real(at(o, key)); }
    double real(const QJsonValue& v)
    {
        if (!v.isDouble())
            ok = false;
        return v.toDouble();
    }
    std::optional<double> optionalReal(const QJsonObject& o, const char* key)
    {
        return optionalReal(at(o, key));
    }
    // A figure later programs write: inputs written before it have no key for it, and it is
    // not known there.
    std::optional<double> laterReal(const QJsonObject& o, const char* key)
    {
        // Only a missing key is forgiven: a key that is there with a string for its value still
        // fails the read.
        return o.contains(QLatin1String(key)) ? optionalReal(at(o, key)) : std::nullopt;
    }
    std::optional<double> optionalReal(const QJsonValue& v)
    {
        if (v.isNull())
            return std::nullopt;
        return real(v);
    }
    // The range and the fraction are checked on the double before the value is taken: for an int,
    // 3.5 fails the trunc test and 3000000000 the upper bound. As ok is shared, this also returns
    // 0 once an earlier read has failed.
    qint64 whole(const QJsonValue& v, qint64 low, qint64 high)
    {
        const double d = real(v);
        if (!ok || std::trunc(d) != d || d < static_cast<double>(low) ||
            d > static_cast<double>(high)) {
            ok = false;
            return 0;
        }
        return v.toInteger();
    }
    int integer(const QJsonObject& o, const char* key) { return integer(at(o, key)); }
    // The cast loses nothing, since whole returns either 0 or a value within int's range.
    int integer(const QJsonValue& v)
    {
        return static_cast<int>(
            whole(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    std::optional<int> optionalInteger(const QJsonObject& o, const char* key)
    {
        return optionalInteger(at(o, key));
    }
    std::optional<int> optionalInteger(const QJsonValue& v)
    {
        if (v.isNull())
            return std::nullopt;
        return integer(v);
    }
    // Null is a time that is not known and is accepted. Any other value must be a string that
    // reads as an ISO time, or ok is cleared.
    QDateTime dateTime(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = at(o, key);
        if (v.isNull())
            return {};
        QDateTime t = QDateTime::fromString(text(v), Qt::ISODateWithMs);
        if (!t.isValid())
            ok = false;
        return t;
    }
    QJsonObject object(const QJsonObject& o, const char* key) { return object(at(o, key)); }
    QJsonObject object(const QJsonValue& v)
    {
        if (!v.isObject())
            ok = false;
        return v.toObject();
    }
    QJsonArray array(const QJsonObject& o, const char* key) { return array(at(o, key)); }
    QJsonArray array(const QJsonValue& v)
    {
        if (!v.isArray())
            ok = false;
        return v.toArray();
    }
    QStringList strings(const QJsonValue& v)
    {
        QStringList out;
        for (const QJsonValue& s : array(v))
            out << text(s);
        return out;
    }
    Table table(const QJsonValue& v)
    {
        const QJsonObject o = object(v);
        Table t;
        t.title = text(o, "title");
        t.header = strings(at(o, "header"));
        for (const QJsonValue& r : array(o, "rows"))
            t.rows.push_back(strings(r));
        return t;
    }
    // The battery's two values, none where it had none.
    template <class T, class F> std::array<T, 2> pair(const QJsonObject& o, const char* key, F each)
    {
        const QJsonArray a = array(o, key);
        std::array<T, 2> out{};
        // Any other size fails, also the empty array that a missing key gives, so the indexing
        // below stays in range.
        if (a.size() != 2) {
            ok = false;
            return out;
        }
        for (std::size_t i = 0; i < 2; ++i)
            out[i] = each(a[static_cast<qsizetype>(i)]);
        return out;
    }

    // The optional figures must have their key even if it holds null, except the two read through
    // laterReal, which older inputs lack.
    plot::CurveStatistics statistics(const QJsonObject& o)
    {
        plot::CurveStatistics s;
        s.records = integer(o, "records");
        s.durationSeconds = real(o, "durationSeconds");
        s.firstVolts = optionalReal(o, "firstVolts");
        s.lastVolts = optionalReal(o, "lastVolts");
        s.lowestVolts = optionalReal(o, "lowestVolts");
        s.highestVolts = optionalReal(o, "highestVolts");
        s.meanMilliamps = optionalReal(o, "meanMilliamps");
        s.milliampHours = real(o, "milliampHours");
        s.wattHours = real(o, "wattHours");
        s.peakVolts = laterReal(o, "peakVolts");
        s.weakCellMah = laterReal(o, "weakCellMah");
        return s;
    }
    Curve curve(const QJsonObject& o)
    {
        Curve c;
        c.name = text(o, "name");
        c.file = text(o, "file");
        // A size of -1 is accepted, and the files table prints a negative size as a dash. The
        // upper bound is half of qint64's range because whole compares in doubles: the full
        // maximum would round up to 2^63 there, which a qint64 cannot hold.
        c.bytes = whole(at(o, "bytes"), -1, std::numeric_limits<qint64>::max() / 2);
        c.statistics = statistics(object(o, "statistics"));
        c.ratedMah = optionalReal(o, "ratedMah");
        c.stage = text(o, "stage");
        c.start = dateTime(o, "start");
        c.end = dateTime(o, "end");
        c.sha256 = text(o, "sha256");
        c.endVoltsPerCell = optionalReal(o, "endVoltsPerCell");
        c.cells = optionalInteger(o, "cells");
        c.secondsToEndVolts = optionalReal(o, "secondsToEndVolts");
        c.endVoltsReached = boolean(o, "endVoltsReached");
        c.efficiencyPercent = laterReal(o, "efficiencyPercent");
        return c;
    }
    RunContext run(const QJsonObject& o)
    {
        RunContext r;
        for (const QJsonValue& t : array(o, "settings"))
            r.settings.push_back(table(t));
        r.firmware = text(o, "firmware");
        r.lastTransfer = text(o, "lastTransfer");
        r.log = text(o, "log");
        // The lambdas carry this, so a bad entry inside a pair clears the same ok as every other
        // read.
        const auto integers = [this](const QJsonValue& v) { return optionalInteger(v); };
        r.capacityMah = pair<std::optional<int>>(o, "capacityMah", integers);
        r.endVoltsPerCell = pair<std::optional<double>>(
            o, "endVoltsPerCell", [this](const QJsonValue& v) { return optionalReal(v); });
        r.cells = pair<std::optional<int>>(o, "cells", integers);
        return r;
    }
    TestRecord record(const QJsonObject& o)
    {
        TestRecord r;
        r.lab = text(o, "lab");
        r.labAddress = text(o, "labAddress");
        r.customer = text(o, "customer");
        r.condition = text(o, "condition");
        r.reason = text(o, "reason");
        r.method = text(o, "method");
        r.deviation = text(o, "deviation");
        r.ambientCelsius = optionalReal(o, "ambientCelsius");
        // An empty key is how None is written and leaves the record's disposition at its default.
        // Any other word that dispositionFromKey does not know fails the read.
        const QString disposition = text(o, "disposition");
        if (!disposition.isEmpty() && !dispositionFromKey(disposition, r.disposition))
            ok = false;
        r.operatorName = text(o, "operatorName");
        r.reviewer = text(o, "reviewer");
        return r;
    }
    PackSection pack(const QJsonObject& o)
    {
        PackSection p;
        p.serial = text(o, "serial");
        p.description = text(o, "description");
        p.chemistry = text(o, "chemistry");
        p.cells = integer(o, "cells");
        p.ratedMah = integer(o, "ratedMah");
        // Null means that no date is known. Otherwise text clears ok when the value is no string,
        // and the check below does so for a day that does not exist, such as a thirty-first of
        // February.
        if (const QJsonValue since = at(o, "inServiceSince"); !since.isNull()) {
            p.inServiceSince = QDate::fromString(text(since), Qt::ISODate);
            if (!p.inServiceSince.isValid())
                ok = false;
        }
        p.attempt = integer(o, "attempt");
        p.testsRecorded = integer(o, "testsRecorded");
        p.lastTests = table(at(o, "lastTests"));
        p.trend = text(o, "trend");
        return p;
    }
};

} // namespace

// Writes the document as one compact JSON object. Each key here is asked for by
// documentFromInputs, so a key renamed or dropped on one side needs the same on the other. The
// chart goes in only as its picture, never as its draw function, so recordChart has to run first
// for the chart to be kept.
QString documentInputs(const Document& d)
{
    QJsonArray curves;
    for (const Curve& c : d.curves)
        curves.append(curveOf(c));
    const QJsonObject o{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("formatVersion"), kFormatVersion},
        {QStringLiteral("made"), dateTime(d.made)},
        {QStringLiteral("version"), d.version},
        {QStringLiteral("curves"), curves},
        {QStringLiteral("statisticsTable"), d.statisticsTable},
        {QStringLiteral("passPercent"), d.passPercent},
        {QStringLiteral("run"), runOf(d.run)},
        {QStringLiteral("chartShowsEstimate"), d.chartShowsEstimate},
        {QStringLiteral("chartSize"),
         QJsonObject{{QStringLiteral("width"), d.chartSize.width()},
                     {QStringLiteral("height"), d.chartSize.height()}}},
        {QStringLiteral("chartPicture"), QString::fromLatin1(d.chartPicture.toBase64())},
        {QStringLiteral("record"), recordOf(d.record)},
        {QStringLiteral("pack"),
         d.pack ? QJsonValue(packOf(*d.pack)) : QJsonValue(QJsonValue::Null)},
        // The paper it is made on now, when the document names none.
        {QStringLiteral("pageSize"), QPageSize::key(d.pageSize.value_or(pageSizeFor(QLocale())))},
    };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Makes a document from what documentInputs wrote, or returns nothing. Most failures only clear
// the reader's ok, which is asked at the end; a wrong format, bad base64 and an empty picture
// return at once. The document has no draw function, so its chart is drawn from chartPicture.
std::optional<Document> documentFromInputs(const QString& inputs)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(inputs.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject o = json.object();
    Reader r;
    // Asked before the other fields are read, since under another version the same keys may mean
    // something else.
    if (r.text(o, "format") != kFormat || r.integer(o, "formatVersion") != kFormatVersion || !r.ok)
        return std::nullopt;
    Document d;
    d.made = r.dateTime(o, "made");
    d.version = r.text(o, "version");
    for (const QJsonValue& c : r.array(o, "curves"))
        d.curves.push_back(r.curve(r.object(c)));
    d.statisticsTable = r.text(o, "statisticsTable");
    d.passPercent = r.real(o, "passPercent");
    d.run = r.run(r.object(o, "run"));
    d.chartShowsEstimate = r.boolean(o, "chartShowsEstimate");
    const QJsonObject size = r.object(o, "chartSize");
    d.chartSize = QSizeF(r.real(size, "width"), r.real(size, "height"));
    // Decoding stops at the first character that is not base64 instead of skipping it, so damaged
    // text is refused and does not give a shortened picture.
    const auto picture = QByteArray::fromBase64Encoding(r.text(o, "chartPicture").toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!picture)
        return std::nullopt;
    d.chartPicture = *picture;
    if (!d.chartPicture.isEmpty()) {
        // A picture that is not one plays as nothing: its inputs are not a report's.
        QPicture check;
        check.setData(d.chartPicture.constData(), static_cast<uint>(d.chartPicture.size()));
        if (check.boundingRect().isEmpty())
            return std::nullopt;
    }
    d.record = r.record(r.object(o, "record"));
    // Null is a report without a pack. A missing key also arrives here as null, but at has then
    // cleared ok and the read fails below.
    if (const QJsonValue pack = r.at(o, "pack"); !pack.isNull())
        d.pack = r.pack(r.object(pack));
    const QString paper = r.text(o, "pageSize");
    // Tries each page size until its key equals the stored one; the test on d.pageSize ends the
    // loop there. A name that matches none leaves pageSize unset, which fails the read.
    for (int id = 0; id <= QPageSize::LastPageSize && !d.pageSize; ++id)
        if (QPageSize::key(static_cast<QPageSize::PageSizeId>(id)) == paper)
            d.pageSize = static_cast<QPageSize::PageSizeId>(id);
    // The one check for all the fields read above, as ok stays false from the first failure on.
    if (!r.ok || !d.pageSize)
        return std::nullopt;
    return d;
}

} // namespace report

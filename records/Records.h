#pragma once
// What the store holds: packs and their tests, as plain values.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace records {

enum class Chemistry { NiCd, NiMH, Other };

// Its text in the store and on the command line.
QString chemistryText(Chemistry chemistry);
bool chemistryFromText(const QString& text, Chemistry& chemistry);

struct Pack {
    long long id = 0; // the store's; 0 before registration
    QString serial;   // what is painted or printed on the pack, unique
    QString description;
    Chemistry chemistry = Chemistry::NiMH;
    int cells = 1;
    int ratedMah = 0;
    QString owner;
    QDate inServiceSince; // null when not known
    QString notes;
    QDateTime retiredAt; // null while in service

    bool retired() const { return retiredAt.isValid(); }
    friend bool operator==(const Pack&, const Pack&) = default;
};

// One voltage file's test of a pack, with the figures it was judged by then.
struct PackTest {
    long long id = 0;
    long long packId = 0;
    QString stage; // the capture's stage: "Dsch", "Chrg", ...
    QString filePath;
    QString sha256; // of the file's bytes, lower-case hexadecimal
    QDateTime start, end;
    long long records = 0;
    double durationSeconds = 0;
    double measuredMah = 0;
    double measuredWh = 0;
    double meanMilliamps = 0;
    double endVolts = 0; // the end-of-discharge voltage set, of the whole pack; 0: not known
    int ratedMah = 0;
    double passMarkPercent = 0;
    double percentOfRated = 0;
    QString verdict;
    bool whole = false; // the stage ran to its end; a cut-short test is in no trend

    friend bool operator==(const PackTest&, const PackTest&) = default;
};

// A numbered test report with what it was made from: enough to make the same PDF again.
struct Report {
    long long id = 0;
    QString number;       // "CC-2027-000123": given by the store as it stores the report
    long long packId = 0; // 0: a report of no pack
    QDateTime made;       // the number's year is the year it was made in
    QString inputs;       // the report's document as the report writes it down (JSON)

    friend bool operator==(const Report&, const Report&) = default;
};

// "CC-YYYY-NNNNNN": the letters, the year and its serial, six digits at least.
QString reportNumber(int year, long long serial);

} // namespace records

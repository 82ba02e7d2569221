#include "Records.h"

namespace records {

namespace {

struct ChemistryName {
    Chemistry chemistry;
    const char* text; // as the schema's CHECK lists them
};
constexpr ChemistryName kChemistries[] = {
    {Chemistry::NiCd, "NiCd"},
    {Chemistry::NiMH, "NiMH"},
    {Chemistry::Other, "other"},
};

} // namespace

QString chemistryText(Chemistry chemistry)
{
    for (const ChemistryName& c : kChemistries)
        if (c.chemistry == chemistry)
            return QString::fromLatin1(c.text);
    return QStringLiteral("other");
}

bool chemistryFromText(const QString& text, Chemistry& chemistry)
{
    for (const ChemistryName& c : kChemistries) {
        if (text.compare(QLatin1String(c.text), Qt::CaseInsensitive) == 0) {
            chemistry = c.chemistry;
            return true;
        }
    }
    return false;
}

QString reportNumber(int year, long long serial)
{
    return QStringLiteral("CC-%1-%2").arg(year).arg(serial, 6, 10, QLatin1Char('0'));
}

} // namespace records

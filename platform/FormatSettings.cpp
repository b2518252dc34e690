/*
 * Builds the regional settings from a QLocale and holds the one copy that the process reads.
 * FromLocale rewrites the locale's date patterns with fromQtPattern, widens the short date and,
 * for a German locale, puts fixed patterns in place of the derived ones; German takes the same
 * path with a fixed locale. The shared copy starts as German and stays so until SetFormatSettings
 * overwrites it.
 */
#include "platform/FormatSettings.h"

#include <QtCore/QLocale>

namespace {

// Turns a Qt date or time pattern into the class library's letters
// ("M" months become "m", "m" minutes become "n").
QString fromQtPattern(const QString &qt)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // Quoted text is copied unchanged, so a word inside it does not have its "m" or "H" taken
        // for a pattern letter; the quote marks themselves become double quotes.
        if (c == u'\'') {
            quoted = !quoted;
            out += u'"';
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u'M')
            out += u'm';
        else if (c == u'm')
            out += u'n';
        else if (c == u'H')
            out += u'h';
        else if (c == u'A' || c == u'a')
            out += QStringLiteral("ampm"), i += (i + 1 < qt.size() && qt[i + 1].toLower() == u'p');
        else
            out += c;
    }
    return out;
}

TFormatSettings g_settings = TFormatSettings::German();

} // namespace

TFormatSettings TFormatSettings::German()
{
    return FromLocale(QLocale(QLocale::German, QLocale::Germany));
}

TFormatSettings TFormatSettings::FromLocale(const QLocale &locale)
{
    TFormatSettings s;
    s.DecimalSeparator = locale.decimalPoint().at(0);
    const QString group = locale.groupSeparator();
    s.ThousandSeparator = group.isEmpty() ? QChar(u',') : group.at(0);
    const QString shortDate = fromQtPattern(locale.dateFormat(QLocale::ShortFormat));
    // Four-digit years and two-digit days and months, as the suite's users expect.
    QString sd = shortDate;
    // Example: "m/d/yy" becomes "m/d/yyyy", then "m/dd/yyyy", then "mm/dd/yyyy". Each test skips a
    // part that is wide already, which the replacement would double again.
    if (!sd.contains(QStringLiteral("yyyy")))
        sd.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    if (!sd.contains(QStringLiteral("dd")))
        sd.replace(u'd', QStringLiteral("dd"));
    if (!sd.contains(QStringLiteral("mm")))
        sd.replace(u'm', QStringLiteral("mm"));
    s.ShortDateFormat = sd;
    for (QChar c : sd) {
        if (!c.isLetter()) {
            s.DateSeparator = c;
            break;
        }
    }
    s.LongDateFormat = fromQtPattern(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    s.CurrencyString = locale.currencySymbol();
    s.CollationLocale = locale.name();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 … Sunday = 7
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    // Tests the language alone, so Austrian and Swiss locales get these patterns too, but keep
    // their own decimal and thousand separators.
    if (locale.language() == QLocale::German) {
        s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        s.DateSeparator = u'.';
        s.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
        s.CurrencyFormat = 3;
        s.NegCurrFormat = 8;
    }
    return s;
}

QLocale ProgramLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

const TFormatSettings &FormatSettings()
{
    return g_settings;
}

void SetFormatSettings(const TFormatSettings &settings)
{
    // Assigned in place, so a reference from FormatSettings() sees the new values.
    g_settings = settings;
}

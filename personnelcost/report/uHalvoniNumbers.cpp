/*
 * Writes and reads the worksheet's numbers as German text; of the two readers one reports a text
 * that is no number, the other turns it into 0.
 */
#include "personnelcost/report/uHalvoniNumbers.h"

#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

const TFormatSettings &ReportFormatSettings()
{
    static const TFormatSettings settings = TFormatSettings::German();
    return settings;
}

QString FormatReportNumber(double value)
{
    return Format(u"%.2n"_s, {value}, ReportFormatSettings());
}

bool TryParseReportNumber(const QString &text, double &value)
{
    QString t = text;
    t.remove(u'.');
    t = Trim(t);
    if (t.isEmpty())
        return false;
    qsizetype n = t.size();
    while (n > 0 && !(t[n - 1].isDigit() || t[n - 1] == u'+' || t[n - 1] == u'-'))
        --n;
    if (t.size() - n > 10)
        return false;
    t.truncate(n);
    // "1.234,50-" has become "1234,50-" by now and turns into "-1234,50", the sign order that
    // TryStrToFloat reads.
    if (!t.isEmpty() && (t.back() == u'+' || t.back() == u'-')) {
        const QChar sign = t.back();
        t.chop(1);
        t.prepend(sign);
    }
    return TryStrToFloat(Trim(t), value, ReportFormatSettings());
}

double ReportCellValue(const QString &text)
{
    QString t = Trim(text);
    bool percent = false;
    // The percent sign goes before the number is read: "12,5 %" gives 12.5 and returns 0.125.
    if (t.endsWith(u'%')) {
        t.chop(1);
        percent = true;
    }
    t.remove(u'.');
    double value = 0;
    if (!TryStrToFloat(Trim(t), value, ReportFormatSettings()))
        return 0;
    return percent ? value / 100 : value;
}

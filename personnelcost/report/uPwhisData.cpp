/*
 * Collects the movement records behind one evaluation cell, turns them into display and clipboard
 * text, and launches the archive search for an employee. LoadPwhisLines filters the rows and
 * resolves names, PwhisLineTexts formats a line in column order, and PwhisClipboardText joins such
 * lines with sums the caller has already formatted. Apart from that, StartArchiveSearch combines
 * program path and arguments and runs them through a replaceable starter held in the run state.
 */
#include "personnelcost/report/uPwhisData.h"

#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniList.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace PwhisDataDetail {

struct StarterState
{
    TArchiveStarter starter;
};

// Missing or non-executable files are caught first, so that these common cases report an errno
// code with the system's text.
bool startDetached(const QString &Program, const QStringList &Arguments, int &ErrorCode,
                   QString &ErrorText)
{
    const QFileInfo info(Program);
    if (!info.exists() || !info.isExecutable()) {
        ErrorCode = info.exists() ? EACCES : ENOENT;
        ErrorText = QString::fromLocal8Bit(std::strerror(ErrorCode));
        return false;
    }
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    if (process.startDetached())
        return true;
    // From here the code is a QProcess::ProcessError value, not an errno; the same number can mean
    // different things on the two paths.
    ErrorCode = int(process.error());
    ErrorText = process.errorString();
    return false;
}

} // namespace PwhisDataDetail

const QStringList &PwhisColumnCaptions()
{
    static const QStringList captions = {u"FirmenNr"_s, u"Abr.Monat"_s, u"Pers.Nr."_s,  u"Name"_s,
                                         u"LoaNr."_s,   u"Bez."_s,      u"BetragEUR"_s, u"Menge"_s};
    return captions;
}

std::vector<TPwhisLine> LoadPwhisLines(const ThvList &List, int EntryIndex, int PeriodFrom,
                                       int PeriodTo, const TFilterDefList *ValueFilters,
                                       const TPersonalstammList *Persons,
                                       const TLohnartenList *WageTypes)
{
    std::vector<TPwhisLine> lines;
    // An index outside the list is answered with an empty result, before Items is asked for it.
    if (EntryIndex < 0 || EntryIndex >= List.Count())
        return lines;
    MORVEK_CHECK_RETURN(List.RowsKept(), lines);
    // Built once for all rows, and only when filters were given. A missing or empty filter lets
    // every row through.
    std::optional<ThvValueFilter> filter;
    if (ValueFilters)
        filter.emplace(*ValueFilters);
    const ThvListItem &entry = *List.Items(EntryIndex);
    for (int p = 0; p < entry.Periods.Count(); ++p) {
        const ThvPeriodListItem &period = *entry.Periods.Items(p);
        // Both ends belong to the range: with 5 to 7, the periods 5, 6 and 7 pass while 4 and 8
        // are skipped.
        if (period.Periode < PeriodFrom || period.Periode > PeriodTo)
            continue;
        for (int r = 0; r < period.DataRows.Count(); ++r) {
            const ThvDataRowListItem &row = *period.DataRows.Items(r);
            if (filter && !filter->IsEmpty() && !filter->Accepts(row))
                continue;
            TPwhisLine line;
            line.Firma = row.Firma;
            line.Periode = row.Periode;
            line.Personalnummer = row.Personalnummer;
            if (Persons) {
                // The employee is looked up by company and personnel number together. Without a
                // match the name stays empty and the line is still listed.
                if (const TPersonalstammListItem *person =
                        Persons->ItemOf(row.Firma, row.Personalnummer))
                    line.Name = person->FAMILIENNAME + u", "_s + person->VORNAME;
            }
            line.Lohnart = row.Lohnart;
            if (WageTypes) {
                // The row's own period is part of the key, so the designation found can depend on
                // the period.
                if (const TLohnartenListItem *wage =
                        WageTypes->ItemOf(row.Firma, row.Lohnart, row.Periode))
                    line.Bezeichnung = wage->LOHNARTENBEZEICHNG;
            }
            line.BetragEuro = row.AmountEuro;
            line.Menge = row.Quantity;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

QString PwhisAmountText(double Value)
{
    return FormatFloat(u"#,##0.00"_s, Value);
}

QStringList PwhisLineTexts(const TPwhisLine &Line)
{
    // The order must match PwhisColumnCaptions and the indexes PwhisColBetrag (6) and
    // PwhisColMenge (7).
    return {QString::number(Line.Firma),          QString::number(Line.Periode),
            QString::number(Line.Personalnummer), Line.Name,
            QString::number(Line.Lohnart),        Line.Bezeichnung,
            PwhisAmountText(Line.BetragEuro),     PwhisAmountText(Line.Menge)};
}

// Works on finished texts and does no arithmetic. The sums are taken as passed, and the text ends
// after the last tab without a line break.
QString PwhisClipboardText(const QList<QStringList> &Lines, const QString &SumBetrag,
                           const QString &SumMenge)
{
    QString text;
    for (const QString &caption : PwhisColumnCaptions())
        text += caption + u'\t';
    text += sLineBreak;
    for (const QStringList &line : Lines) {
        for (int i = 0; i < line.size(); ++i) {
            // Index 1 is the period column; it alone is put in quotes, so a line begins like 1,
            // tab, "5", tab.
            if (i == 1)
                text += u'"' + line[i] + u"\"\t"_s;
            else
                text += line[i] + u'\t';
        }
        text += sLineBreak;
    }
    text += u"Summen:\t\t\t\t"_s + SumBetrag + u'\t' + SumMenge + u'\t';
    return text;
}

QStringList ArchiveSearchArguments(int Personalnummer, int Periode)
{
    // 1234 becomes 000001234. A ten-digit number is passed unshortened, because rightJustified
    // does not truncate by default.
    return {u"PW"_s, u"BELEG"_s, QString::number(Personalnummer).rightJustified(9, u'0'),
            QString::number(Periode)};
}

TArchiveStarter SetArchiveStarter(TArchiveStarter Starter)
{
    // Hands back the previous starter so that a caller can reinstate it. Setting an empty function
    // brings back the built-in startDetached.
    return std::exchange(RunState<PwhisDataDetail::StarterState>().starter, std::move(Starter));
}

QString ArchiveSearchProgram()
{
    const QString dir = ServerDirectory();
    const QString found = FindFileCaseInsensitive(dir, u"Search.EXE"_s);
    // When nothing is found, the expected path is returned all the same, so the start fails with a
    // message that names the full path.
    return found.isEmpty() ? QDir(dir).filePath(u"Search.EXE"_s) : found;
}

bool StartArchiveSearch(int Personalnummer, int Periode)
{
    if (Personalnummer <= 0)
        return false;
    const QString program = ArchiveSearchProgram();
    const QStringList arguments = ArchiveSearchArguments(Personalnummer, Periode);
    // The joined form is for the trace only; the starter receives the arguments as a separate
    // list.
    TraceLine(9, u"Archiv Anfrage: [\""_s + program + u"\" "_s + arguments.join(u' ') + u']');
    const TArchiveStarter &starter = RunState<PwhisDataDetail::StarterState>().starter;
    int code = 0;
    QString error;
    // Both starters fill code and error only for a failure, and those values are used only then.
    const bool started = starter ? starter(program, arguments, code, error)
                                 : PwhisDataDetail::startDetached(program, arguments, code, error);
    if (started)
        return true;
    TraceLine(1, u"Start Archiv Anfrage: [\""_s + program + u"\"] "_s + error);
    // started by the single values' window's button, not through the grid
    MessageDlg(u"Fehler beim Start der Archiv Anfrage '"_s + program + u"'. Fehler "_s +
                   QString::number(code) + u": "_s + error,
               mtError, mbOK);
    return false;
}

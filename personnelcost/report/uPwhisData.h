#pragma once

// The single values behind one cell of a period-range column: the payroll movement records
// of one evaluation entry in the column's periods that pass its value filters, with the
// employee's name and the wage type's designation, their sums, the clipboard text of the
// list and the start of the archive system's search for an employee's earnings statement.
// The window showing them is personnelcost/forms/ufPwhisData.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class ThvList;
class TFilterDefList;
namespace MorvekPersonalstamm32TypeDef {
class TPersonalstammList;
class TLohnartenList;
} // namespace MorvekPersonalstamm32TypeDef

// One movement record of the list.
struct TPwhisLine
{
    int Firma = 0;
    int Periode = 0;
    int Personalnummer = 0;
    QString Name; // "Familienname, Vorname"; empty for an unknown employee
    int Lohnart = 0;
    QString Bezeichnung; // empty for an unknown wage type
    double BetragEuro = 0;
    double Menge = 0;
};

// The eight columns: "FirmenNr", "Abr.Monat", "Pers.Nr.", "Name", "LoaNr.", "Bez.",
// "BetragEUR", "Menge".
const QStringList &PwhisColumnCaptions();
enum : int { PwhisColumnCount = 8, PwhisColBetrag = 6, PwhisColMenge = 7 };

// The records of entry EntryIndex in PeriodFrom..PeriodTo that pass ValueFilters (nullptr or
// empty: all), in the order the entry keeps them. Persons and WageTypes may be nullptr (no
// names). Raises EConvertError for a value filter that cannot be read; an index outside the
// list gives no lines.
std::vector<TPwhisLine>
LoadPwhisLines(const ThvList &List, int EntryIndex, int PeriodFrom, int PeriodTo,
               const TFilterDefList *ValueFilters,
               const MorvekPersonalstamm32TypeDef::TPersonalstammList *Persons,
               const MorvekPersonalstamm32TypeDef::TLohnartenList *WageTypes);

// Amounts and quantities as the list shows them ("#,##0.00").
QString PwhisAmountText(double Value);
// The eight cell texts of a line.
QStringList PwhisLineTexts(const TPwhisLine &Line);

// The list as clipboard text: the captions, each followed by a tab, and a line break; per
// line the first text and a tab, the second in double quotes and a tab, every further text
// and a tab, and a line break; finally "Summen:", four tabs, the two sums each followed by
// a tab.
QString PwhisClipboardText(const QList<QStringList> &Lines, const QString &SumBetrag,
                           const QString &SumMenge);

// The archive search program's arguments for a personnel number and a period:
// "PW", "BELEG", the number in nine digits with leading zeros, the period.
QStringList ArchiveSearchArguments(int Personalnummer, int Periode);

// Starts the program with the arguments without waiting for it; false with the error code
// and the system's text when it cannot be started. Tests install their own.
using TArchiveStarter = std::function<bool(const QString &Program, const QStringList &Arguments,
                                           int &ErrorCode, QString &ErrorText)>;
TArchiveStarter SetArchiveStarter(TArchiveStarter Starter);

// The archive system's search program "Search.EXE" in the suite's server directory (found
// without regard to case).
QString ArchiveSearchProgram();

// Starts the search for the personnel number and period, traced; nothing for a personnel
// number of 0 or less. A failing start is traced and shown as "Fehler beim Start der Archiv
// Anfrage '...'. Fehler <code>: <text>". True when the program was started.
bool StartArchiveSearch(int Personalnummer, int Periode);

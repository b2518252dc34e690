#pragma once

// The small types of the report grid's row objects: the column alignment of a value line,
// the show-on condition, the line kinds and the account-range list of a report line.
//
// Everything lives in the namespace HalvoniPanelDefs: the account-range list of the balance
// panels (masterdata/uBalancePanelDefs.h) has the same names and is a different class.

#include "masterdata/uAccountRangeList.h"
#include "platform/OwnedList.h"
#include "reportengine/uCellPainter.h"
#include "reportengine/uColor.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace MorvekPersonalstamm32TypeDef {
class TFirmenList;
}

namespace HalvoniPanelDefs {
Q_NAMESPACE

// The colours (the system's one TColor with its palette-aware conversion) and the
// class-library font heights of the report engine's cells, under the names this
// namespace has always offered.
using ::clBlack;
using ::clMaroon;
using ::clNavy;
using ::clSilver;
using ::clWhite;
using ::ColorToQColor;
using ::FontHeight;
using ::SetFontHeight;
using ::TColor;

// Text alignment of a report line (stored by name): the one of the neutral cell look.
using CellLookDefs::taCenter;
using CellLookDefs::taLeftJustify;
using CellLookDefs::TAlignment;
using CellLookDefs::taRightJustify;

// Moves a value line's text left by LevelIndent * value * 3 + 10 pixels. Stored in report
// files by name: never rename.
enum TPanelColAlign { pcaRight = 0, pcaCenter = 1, pcaLeft = 2 };
Q_ENUM_NS(TPanelColAlign)

// When a report line shows its value; also the sign rule of an account range. The values
// combine as bits.
enum TAccountType { atNever = 0, atPositive = 1, atNegative = 2, atAlways = 3 };
Q_ENUM_NS(TAccountType)

// What a period-range column sums: amounts, quantities or the number of employees.
enum TWerteArt { waValue = 0, waQuantity = 1, waPersonalNrCount = 2 };
Q_ENUM_NS(TWerteArt)

// What an employee-information column shows: master-data fields, reminders, transfers and
// capital-forming payments, wage-rate fields, employers' liability insurance data.
enum TInfoDataType {
    idtStamm = 0,
    idtWiedervorlage = 1,
    idtUeberweisungenVwl = 2,
    idtStammERA = 3,
    idtStammBG = 4
};
Q_ENUM_NS(TInfoDataType)

// What a plan column shows: planned amounts or planned positions.
enum TPlanValueKind { pvkBetraege = 0, pvkStellen = 1 };
Q_ENUM_NS(TPlanValueKind)

// The eleven kinds of report line (captions in uHalvoniPanelRowObjects).
enum TRowType {
    ptValue = 0,
    ptSum = 1,
    ptConst = 2,
    ptColHeader = 3,
    ptLeft = 4,
    ptCenter = 5,
    ptRight = 6,
    ptFF = 7,
    ptSpace = 8,
    ptManual = 9,
    ptSumPrevious = 10,
};
Q_ENUM_NS(TRowType)

class TAccountListItem
{
public:
    int CompanyNumber = 0; // 0: every company
    int AccountFrom = 0;
    int AccountTo = 0;
    TAccountType AccountType = atNever;

    bool operator==(const TAccountListItem &) const = default;
};

// Account ranges of one report line (adding, sorting, counting, merging and the text form
// come from TAccountRangeList). Sorted lists (those a row object builds and those Merge
// leaves) are ordered by company, then AccountFrom, then AccountTo. The text form writes a
// range without sign rule (atNever) without sign.
class TAccountList : public TAccountRangeList<TAccountListItem, &TAccountListItem::AccountType>
{
public:
    TAccountList() : TAccountRangeList(TAccountRangeTextRule{}) {}

    // A range of exactly that company holding the account, by binary search over the
    // sorted list; -1 when none.
    int FindAccount(int Company, int Account) const;
    bool DeleteAccount(int Company, int Account);
    // Appends "AND (" … "     )" with one clause per range and company; the field names and
    // the company condition (a format whose first %d is the company) are the caller's
    // constants. A list with no clause appends nothing.
    void AddWhereToSQL(QStringList &SQL, const MorvekPersonalstamm32TypeDef::TFirmenList &Companies,
                       const QString &AccountKindField, const QString &AccountField,
                       const QString &CompanyCondition) const;
    void SetAccountType(TAccountType Value) { SetRule(Value); }
};

} // namespace HalvoniPanelDefs

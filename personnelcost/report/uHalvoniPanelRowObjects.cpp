/*
 * Sorts line kinds into named sets and holds the state of one report line. Accounts is the source
 * text and the account list is derived from it: SetAccounts runs BuildAccountList, which reads
 * signs and numbers in turn and adds ranges. Changing the accounts, the sign, the kind,
 * PanelShowOn or SumSameLevel clears Executed, while the setters for look and level leave it
 * alone. Caption and font drive the height through computeHeight, so a height of one's own has to
 * be set after them.
 */
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "platform/SysUtils.h"

#include <QtGui/QFontMetrics>

using namespace Qt::Literals::StringLiterals;
using HalvoniPanelDefs::TRowType;

// The position is the TRowType value, so a new kind needs its entry at the same place here and in
// RowTypeLineCaptions. The array size catches a surplus entry at compile time, but a missing one
// just leaves an empty string at the end.
const std::array<QString, 11> &RowTypeCaptions()
{
    static const std::array<QString, 11> captions = {
        u"Wert"_s,
        u"Summe"_s,
        u"Konstanten"_s,
        u"Spaltenüberschriften"_s,
        u"Überschrift: Links"_s,
        u"Überschrift: Zentriert"_s,
        u"Überschrift: Rechts"_s,
        u"Seitenwechsel"_s,
        u"Leerzeile"_s,
        u"Manuelle Werte"_s,
        u"Summe"_s,
    };
    return captions;
}

const std::array<QString, 11> &RowTypeLineCaptions()
{
    static const std::array<QString, 11> captions = {
        u"Wertezeile"_s,          u"Summenzeile"_s,        u"Konstanten"_s,
        u"Zeilenüberschriften"_s, u"Überschriftenzeile"_s, u"Überschriftenzeile"_s,
        u"Überschriftenzeile"_s,  u"Seitenumbruch"_s,      u"Leerzeile"_s,
        u"Manuelle Werte"_s,      u"Summenzeile"_s,
    };
    return captions;
}

bool IsSumLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptSum || type == HalvoniPanelDefs::ptSumPrevious;
}

bool IsEvaluatedLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptValue || IsSumLineType(type);
}

bool IsNumberLineType(TRowType type)
{
    return IsEvaluatedLineType(type) || type == HalvoniPanelDefs::ptManual;
}

// Differs from IsEvaluatedLineType by leaving out the foot sum ptSumPrevious.
bool IsValueOrHeadSumLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptValue || type == HalvoniPanelDefs::ptSum;
}

bool IsAcrossColumnsLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptColHeader || IsFullWidthLineType(type);
}

bool IsFullWidthLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptCenter || type == HalvoniPanelDefs::ptFF;
}

bool IsCaptionOnlyLineType(TRowType type)
{
    switch (type) {
    case HalvoniPanelDefs::ptConst:
    case HalvoniPanelDefs::ptLeft:
    case HalvoniPanelDefs::ptRight:
    case HalvoniPanelDefs::ptSpace:
        return true;
    default:
        return false;
    }
}

bool IsPageBreakLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptFF || type == HalvoniPanelDefs::ptColHeader;
}

// The sets overlap: ptFF is also across the columns, full width and a page break, and ptSpace is
// also caption-only. Code that asks several sets in a row therefore depends on the order of its
// questions.
bool IsEmptyLineType(TRowType type)
{
    return type == HalvoniPanelDefs::ptFF || type == HalvoniPanelDefs::ptSpace;
}

namespace RowObjectsDetail {

// Stands for a number that could not be read. As the upper end of a range it leaves the range
// open: "4000-" becomes 4000 to 99999999.
constexpr int kMissingAccount = 99999999;

bool isAccountDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The sign before the next number: the characters before the first digit are dropped;
// the last of them that is "[" (2), "-" (1), "+" (3) or "±" (4) gives the code.
int readSign(QString &text)
{
    text = Trim(text);
    int code = 0;
    qsizetype i = 0;
    for (; i < text.size() && !isAccountDigit(text[i]); ++i) {
        switch (text[i].unicode()) {
        case u'[':
            code = 2;
            break;
        case u'-':
            code = 1;
            break;
        case u'+':
            code = 3;
            break;
        case u'±':
            code = 4;
            break;
        default:
            break;
        }
    }
    text.remove(0, i);
    return code;
}

// The leading digits; 99999999 (the open end) when there are none or too many.
int readNumber(QString &text)
{
    text = Trim(text);
    qsizetype n = 0;
    while (n < text.size() && isAccountDigit(text[n]))
        ++n;
    bool ok = false;
    const int value = text.left(n).toInt(&ok);
    text.remove(0, n);
    // toInt fails on an empty text and on a number beyond the int range, such as 3000000000. A
    // nine-digit number still fits and is returned as it stands.
    return ok ? value : kMissingAccount;
}

} // namespace RowObjectsDetail

TPersRowObject::TPersRowObject(QObject *AOwner)
    : QObject(AOwner), fAccountList(std::make_unique<HalvoniPanelDefs::TAccountList>())
{
    // The font is set directly and not through SetFont, so computeHeight does not run here. The
    // initial height of 20 already matches it: 11 * 1 line * 1.8 = 19.8, rounded to 20.
    fAccountList->SetStripDuplicates(true);
    fFont.setFamily(u"ARIAL"_s);
    HalvoniPanelDefs::SetFontHeight(fFont, -11);
}

TPersRowObject::~TPersRowObject() = default;

void TPersRowObject::SetAccounts(const QString &value)
{
    if (value == fAccounts)
        return;
    fAccounts = value;
    fExecuted = false;
    BuildAccountList();
    fExecuted = false;
}

// There is no test for an unchanged text: setting the same caption again also replaces a height
// given through SetHeight.
void TPersRowObject::SetCaption(const QString &value)
{
    fCaption = value;
    computeHeight();
}

void TPersRowObject::SetChangeSign(bool value)
{
    if (value == fChangeSign)
        return;
    fChangeSign = value;
    fExecuted = false;
}

void TPersRowObject::SetFont(const QFont &value)
{
    fFont = value;
    computeHeight();
}

void TPersRowObject::SetPanelName(const QString &value)
{
    if (value != fPanelName)
        fPanelName = value;
}

void TPersRowObject::SetPanelType(HalvoniPanelDefs::TRowType value)
{
    if (value == fPanelType)
        return;
    fPanelType = value;
    fExecuted = false;
}

void TPersRowObject::SetPanelShowOn(HalvoniPanelDefs::TAccountType value)
{
    if (value == fPanelShowOn)
        return;
    fPanelShowOn = value;
    fExecuted = false;
    // Reaches the ranges already in the list. Ranges read later take the value in
    // BuildAccountList, unless a sign of their own sets another type.
    fAccountList->SetAccountType(value);
}

void TPersRowObject::SetSumSameLevel(bool value)
{
    if (value == fSumSameLevel)
        return;
    fSumSameLevel = value;
    fExecuted = false;
}

// 0 means that no number was given yet. Children of other classes count in the index, so the
// numbers can have gaps: a row, a column and a row get 1 and 3 for the two rows.
int TPersRowObject::GetObjectID()
{
    if (fObjectID != 0)
        return fObjectID;
    if (!parent()) {
        fObjectID = 1;
        return fObjectID;
    }
    // The number is the component index + 1. Every row object of the grid still without
    // one gets its number in this one pass, so that the first save of a large report does
    // not search the grid's components once per row.
    const QObjectList &siblings = parent()->children();
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        auto *row = qobject_cast<TPersRowObject *>(siblings.at(i));
        if (row && row->fObjectID == 0)
            row->fObjectID = int(i) + 1;
    }
    return fObjectID;
}

void TPersRowObject::Assign(const TPersRowObject &Source)
{
    // PanelShowOn is not copied, so accounts without a sign are read with this object's own value.
    SetAccounts(Source.Accounts());
    SetCaption(Source.Caption());
    SetFont(Source.Font());
    SetFontColor(Source.FontColor());
    SetPanelType(Source.PanelType());
    SetPanelLevel(Source.PanelLevel());
    SetColumnAlign(Source.ColumnAlign());
    // Must come last, because SetCaption and SetFont each overwrite the height.
    SetHeight(Source.Height());
}

void TPersRowObject::computeHeight()
{
    const qsizetype lines = fCaption.isEmpty() ? 1 : fCaption.split(u'\n').size();
    // With a font height of 11, a caption of two lines gives 11 * 2 * 1.8 = 39.6, so 40.
    fHeight = int(Round(qAbs(HalvoniPanelDefs::FontHeight(fFont)) * double(lines) * 1.8));
}

// Measures the wrapped text of each cell from column 1 on and keeps the tallest. TheRow has to be
// set before: with its initial -1 each cell counts as blank and one line of the font remains.
int TPersRowObject::GetAutoHeight(const THalvoniGrid &Grid) const
{
    const QFontMetrics metrics(fFont);
    const int fontHeight = qAbs(HalvoniPanelDefs::FontHeight(fFont));
    int needed = 0;
    const auto measure = [&](int width, const QString &text) {
        const QRect rect = metrics.boundingRect(QRect(0, 0, qMax(width, 0), 20000),
                                                Qt::AlignRight | Qt::TextWordWrap, text);
        needed = qMax(needed, rect.height());
    };
    // Without data columns the loop below does not run, so one blank is measured to keep the line
    // from shrinking to the margin alone.
    if (Grid.ColCount() <= 1)
        measure(Grid.DefaultColWidth(), u" "_s);
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const TPersColObject *col = Grid.GetColObject(c);
        const TPersColObject *next = c + 1 < Grid.ColCount() ? Grid.GetColObject(c + 1) : nullptr;
        int width = Grid.ColWidths(c);
        // Only the right neighbour is added, however long the run of group columns is; the last of
        // the run is measured with its own width.
        if (col && next && col->ColumnType() == ctGroup && next->ColumnType() == ctGroup)
            width += Grid.ColWidths(c + 1);
        // The indent of the level and 10 more are not available to the text, so a deeper level
        // wraps earlier and needs more height.
        if (col && col->ColumnType() == ctHeadline)
            width -= Grid.LevelIndent() * fPanelLevel + 10;
        QString text =
            fTheRow >= 0 && fTheRow < Grid.RowCount() ? Grid.Cells(c, fTheRow) : QString();
        if (Trim(text).isEmpty())
            text = u" "_s;
        measure(width, text);
    }
    return needed + fontHeight * 6 / 10;
}

void TPersRowObject::BuildAccountList()
{
    using namespace HalvoniPanelDefs;
    using RowObjectsDetail::readNumber;
    using RowObjectsDetail::readSign;
    fAccountList->Clear();
    QString text = fAccounts + u' ';
    text.replace(u']', u' ');
    // The sign is read one step ahead: each turn starts with the sign found behind the previous
    // number. "4000-4999 [2]8400" gives 4000 to 4999 for company 0, then 8400 to 8400 for company
    // 2.
    int sign = readSign(text);
    // readSign leaves the text trimmed: a last one-digit account still counts
    while (!text.isEmpty()) {
        int company = 0;
        if (sign == 2) {
            company = readNumber(text);
            sign = readSign(text);
            // a company with no account after it is no range
            if (text.isEmpty())
                break;
        }
        TAccountType type = fPanelShowOn;
        if (sign == 1)
            type = atNegative;
        else if (sign == 3)
            type = atPositive;
        else if (sign == 4)
            type = atAlways;
        // The text starts with a digit here, so each turn uses up at least one character and the
        // loop ends.
        const int from = readNumber(text);
        sign = readSign(text);
        int to = from;
        // a "-" after a number is the dash of a range
        if (sign == 1) {
            to = readNumber(text);
            sign = readSign(text);
        }
        fAccountList->Add(company, from, to, type);
    }
    fAccountList->Sort();
}

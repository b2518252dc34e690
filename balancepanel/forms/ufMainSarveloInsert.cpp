// The host's commands that build a report: new rows and columns of every kind the user may
// place, each opening its settings dialog at once. Part of the unit ufMainSarvelo.

#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/Exception.h"
#include "platform/Guard.h"

#include <QtCore/QHash>
#include <QtCore/QMetaEnum>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtWidgets/QMenu>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// The row kinds a user places, in the order of the menu. The single-account, single cost
// object and single value-line rows are made by a row's expansion; the statistics, article
// and till rows belong to the cash-register product.
constexpr std::array InsertableRowKinds{
    ptColHeader, ptLeft,    ptCenter, ptRight,       ptLeftPage, ptCenterCol, ptRightPage,
    ptAccount,   ptCapital, ptLoss,   ptCapitalLoss, ptSum,      ptConst,     ptManual,
    ptCalc,      ptKST,     ptWZ,     ptKOA,         ptPersStat, ptSpace,     ptFF,
};

struct TColumnKind
{
    const char16_t *ClassName;
    const char16_t *Text;
};

// The column kinds a user places, with their menu texts.
constexpr std::array<TColumnKind, 11> InsertableColumnKinds{{
    {u"TColObjHeadline", u"Bezeichnung"},
    {u"TColObjRange", u"Periodenbereich"},
    {u"TColObjPlan", u"Planwerte"},
    {u"TColObjKST", u"KST/KTR-Spalte"},
    {u"TColObjWZ", u"Wertzeilen-Spalte"},
    {u"TColObjManual", u"Manuelle Werte"},
    {u"TColObjCalc", u"Differenz"},
    {u"TColObjCalc2", u"Rechenspalte"},
    {u"TColObjPercent", u"Prozentspalte"},
    {u"TColObjLine", u"Linie"},
    {u"TColObjFF", u"Seitenwechsel"},
}};

bool insertableColumnKind(const QString &ClassName)
{
    for (const TColumnKind &kind : InsertableColumnKinds)
        if (ClassName == QString::fromUtf16(kind.ClassName))
            return true;
    return false;
}

bool insertableRowKind(int Kind)
{
    for (TRowType kind : InsertableRowKinds)
        if (kind == Kind)
            return true;
    return false;
}

QString rowKindName(TRowType Kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<TRowType>().valueToKey(Kind));
}

// The first name "<prefix><n>" no row (column) of the grid carries yet: the formula rows and
// the formula and percent columns refer to the others by name, and the dialogs set no name.
QString freeName(TBalanceGrid &Grid, const QString &Prefix, bool Rows)
{
    QSet<QString> taken;
    if (Rows) {
        for (int r = 1; r < Grid.RowCount(); ++r)
            if (const TRowObject *row = Grid.GetRowObject(r))
                taken.insert(row->PanelName().toUpper());
    } else {
        for (int c = 1; c < Grid.ColCount(); ++c)
            if (const TColObject *column = Grid.GetColObject(c))
                taken.insert(column->ColumnName().toUpper());
    }
    for (int n = 1;; ++n) {
        const QString name = Prefix + QString::number(n);
        if (!taken.contains(name.toUpper()))
            return name;
    }
}

// The entries of one menu, each with a letter of its own (the texts are the kinds' names, so
// the letters are found, not written down): a letter of the entry's text, the first letter of
// a word where it can, handed out so that as many entries as possible get one (an entry
// whose letters are taken may take another's when that one has a letter left).
QStringList withOwnLetters(const QStringList &Texts)
{
    // the letters each entry may take, word starts first, as positions in its text
    std::vector<std::vector<qsizetype>> candidates(size_t(Texts.size()));
    for (qsizetype e = 0; e < Texts.size(); ++e) {
        const QString &text = Texts[e];
        for (const bool wordStart : {true, false})
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool atStart = i == 0 || !text[i - 1].isLetterOrNumber();
                if (text[i].isLetter() && atStart == wordStart)
                    candidates[size_t(e)].push_back(i);
            }
    }
    QHash<QChar, qsizetype> holder; // letter -> entry
    std::vector<qsizetype> chosen(size_t(Texts.size()), -1);
    std::function<bool(qsizetype, QSet<QChar> &)> place = [&](qsizetype e, QSet<QChar> &seen) {
        for (qsizetype i : candidates[size_t(e)]) {
            const QChar letter = Texts[e][i].toLower();
            if (seen.contains(letter))
                continue;
            seen.insert(letter);
            const auto held = holder.constFind(letter);
            if (held == holder.constEnd() || place(*held, seen)) {
                holder.insert(letter, e);
                chosen[size_t(e)] = i;
                return true;
            }
        }
        return false;
    };
    for (qsizetype e = 0; e < Texts.size(); ++e) {
        QSet<QChar> seen;
        place(e, seen);
    }
    QStringList lettered;
    for (qsizetype e = 0; e < Texts.size(); ++e) {
        const qsizetype i = chosen[size_t(e)];
        lettered << (i < 0 ? Texts[e] : Texts[e].left(i) + u'&' + Texts[e].mid(i));
    }
    return lettered;
}

} // namespace

void TfMainSarvelo::CreateInsertMenus(QMenu *Report)
{
    Report->addSeparator();
    QMenu *rows = Report->addMenu(u"Zeile &einfügen"_s);
    rows->setObjectName(u"mInsertRow"_s);
    QStringList rowTexts;
    for (TRowType kind : InsertableRowKinds)
        rowTexts << RowTypeShortName(kind);
    rowTexts = withOwnLetters(rowTexts);
    for (size_t k = 0; k < InsertableRowKinds.size(); ++k) {
        const TRowType kind = InsertableRowKinds[k];
        QAction *action = rows->addAction(rowTexts[qsizetype(k)] + u"..."_s);
        action->setObjectName(u"acInsertRow_"_s + rowKindName(kind));
        connect(action, &QAction::triggered, this,
                [this, kind] { RunCommand(u"Zeile einfügen"_s, [&] { InsertRowOfKind(kind); }); });
    }
    QMenu *columns = Report->addMenu(u"Spalte ein&fügen"_s);
    columns->setObjectName(u"mInsertColumn"_s);
    QStringList columnTexts;
    for (const TColumnKind &kind : InsertableColumnKinds)
        columnTexts << QString::fromUtf16(kind.Text);
    columnTexts = withOwnLetters(columnTexts);
    for (size_t k = 0; k < InsertableColumnKinds.size(); ++k) {
        const TColumnKind &kind = InsertableColumnKinds[k];
        const QString className = QString::fromUtf16(kind.ClassName);
        QAction *action = columns->addAction(columnTexts[qsizetype(k)] + u"..."_s);
        action->setObjectName(u"acInsertColumn_"_s + className);
        connect(action, &QAction::triggered, this, [this, className] {
            RunCommand(u"Spalte einfügen"_s, [&] { InsertColumnOfKind(className); });
        });
    }
}

void TfMainSarvelo::InsertRowOfKind(int Kind)
{
    if (!MayEditOrSay(u"Zeile einfügen"_s))
        return;
    if (!insertableRowKind(Kind))
        throw Exception(u"Eine Zeile dieser Art (%1) kann nicht eingefügt werden."_s.arg(Kind));
    TBalanceGrid &grid = Grid();
    // a page break and a blank row have nothing to set: no editor, their kind as caption
    const bool editable = !RowEditorClassName(Kind).isEmpty();
    // what a cancelled dialog goes back to
    std::optional<TBalanceRevertPoint> before;
    if (editable)
        before.emplace(grid);
    // the heading row is no place for a new row: it goes below it
    if (grid.Row() < 1 && grid.RowCount() > 1)
        grid.SetRow(1);
    const int row = grid.InsertRow(true);
    grid.SetRow(row);
    TRowObject *object = grid.GetRowObject(row);
    if (object) {
        object->SetPanelType(TRowType(Kind));
        if (const QString refused = object->Rename(freeName(grid, u"Z"_s, true));
            !refused.isEmpty())
            throw Exception(refused);
        if (!editable)
            object->SetCaption(RowTypeShortName(Kind));
    }
    if (object && editable && !EditInserted(object, [this] { EditCurrentRow(); }))
        before->Revert();
    UpdateActions();
}

void TfMainSarvelo::InsertColumnOfKind(const QString &ClassName)
{
    if (!MayEditOrSay(u"Spalte einfügen"_s))
        return;
    if (!insertableColumnKind(ClassName))
        throw Exception(
            u"Eine Spalte dieser Art (%1) kann nicht eingefügt werden."_s.arg(ClassName));
    TBalanceGrid &grid = Grid();
    // a line and a page break have nothing to set
    const bool editable = ClassName != u"TColObjLine"_s && ClassName != u"TColObjFF"_s;
    // what a cancelled dialog goes back to
    std::optional<TBalanceRevertPoint> before;
    if (editable)
        before.emplace(grid);
    // after the current column (the caption column stays first); appended at the end
    const int current = grid.Col();
    grid.SetCol(current >= 1 && current + 1 < grid.ColCount() ? current + 1 : grid.ColCount());
    const int column = grid.InsertColumn(ClassName, true);
    grid.SetCol(column);
    TColObject *object = grid.GetColObject(column);
    if (object) {
        if (const QString refused = object->Rename(freeName(grid, u"C"_s, false));
            !refused.isEmpty())
            throw Exception(refused);
    }
    if (object && editable && !EditInserted(object, [this] { EditCurrentColumn(); }))
        before->Revert();
    UpdateActions();
}

bool TfMainSarvelo::EditInserted(const QObject *Inserted, const std::function<void()> &Edit)
{
    // the host's dialogs (EditRow, EditColumn) say whether they saved this object; a
    // dialog that went on to other rows saved it when it left it
    fInserted = Inserted;
    fInsertedSaved = false;
    const auto done = qScopeGuard([this] { fInserted = nullptr; });
    Edit();
    return fInsertedSaved;
}

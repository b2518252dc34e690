/*
 * Turns the evaluation list into worksheet rows in a single walk over its entries. For each entry
 * the group columns are taken from left to right, so outer head rows land above inner ones and the
 * value row follows them, with closing sums behind it. Generator holds the open grid change and
 * the list, and remembers where the last repeated column header stands so that page breaks don't
 * pile up. Group changes are found only between neighbouring entries, so the list must arrive
 * sorted by its key fields.
 */
#include "uHalvoniTableGeneration.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QElapsedTimer>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace htg {

const QString groupClass = u"TPersColObjGroup"_s;
const QString infoClass = u"TPersColObjPersonInfo"_s;
const QString rangeClass = u"TPersColObjRange"_s;

class Generator
{
public:
    Generator(const THalvoniGridWrite &write, const ThvList &list)
        : write(write), grid(write.Grid()), list(list)
    {}

    // The text a group column shows for entry j.
    QString groupText(const TPersColObjGroup &col, int j, int level) const
    {
        if (col.Gesamtsumme())
            return col.Caption();
        mp::TLohnartenList *wageTypes = mp::MasterDataLists().LohnartenList.get();
        const bool before = wageTypes ? wageTypes->MitEinheit : false;
        // The wage type list is shared master data, so this column's unit setting is lent to it
        // only for the one lookup and the earlier value is put back afterwards.
        if (wageTypes)
            wageTypes->MitEinheit = col.ShowLoaMengenBez();
        const QString text = list.GetFieldDescription(j, level, col.AndruckArt());
        if (wageTypes)
            wageTypes->MitEinheit = before;
        return text;
    }

    const ThvFieldList &keyOf(int j) const { return list.Items(j)->Fields; }
    QString keyText(int j, int level) const
    {
        // A key with fewer fields than the grid has levels yields an empty text instead of an
        // access past its end.
        const ThvFieldList &key = keyOf(j);
        return level < key.Count() ? key.Items(level)->Text : QString();
    }

    // A new row: cells emptied, Text in column Col, linked to entry Entry.
    void addRow(const QString &stem, const QString &caption, bool hasChilds, TRowType type,
                TPanelColAlign align, int level, int col, const QString &text, int entry)
    {
        // Taken before the row is added, so the name ends in the new row's index: with 5 rows
        // present, stem "Summe" gives "Summe5".
        const int n = grid.RowCount();
        grid.AddRow(write, stem + QString::number(n), caption, hasChilds, type, align, level);
        const int r = grid.RowCount() - 1;
        for (int c = 1; c < grid.ColCount(); ++c)
            grid.SetCells(write, c, r, QString());
        grid.SetCells(write, col, r, text.trimmed());
        if (TPersRowObject *row = grid.GetRowObject(r))
            row->SetPwHisIndex(entry);
    }

    void pageBreak(int col)
    {
        addRow(u"Seitenwechsel"_s, QString(), false, ptFF, pcaLeft, 0, col, QString(), -1);
        addRow(u"Spaltenüberschrift"_s, QString(), false, ptColHeader, pcaLeft, 0, col, QString(),
               -1);
        // Compared with the last row later: as long as they are equal, nothing has been written
        // below the header and another break would leave an empty page.
        lastHeaderRow = grid.RowCount() - 1;
    }

    void pageBreakBefore(const TPersColObjGroup &col, int s, int j, int level)
    {
        if (!col.FormFeedPrev() || lastHeaderRow == grid.RowCount() - 1)
            return;
        // The first entry has no predecessor to compare with, so there the number of rows already
        // present decides.
        if (j == 0 ? grid.RowCount() > 2 : keyText(j, level) != keyText(j - 1, level))
            pageBreak(s);
    }

    void pageBreakAfter(const TPersColObjGroup &col, int s, int j, int level)
    {
        // Runs when the next group begins, so the first entry has nothing to close.
        if (!col.FormFeedAfter() || j == 0 || lastHeaderRow == grid.RowCount() - 1)
            return;
        if (keyText(j, level) != keyText(j - 1, level))
            pageBreak(s);
    }

    void closingSums(int j, int lastLevel)
    {
        if (grid.CountColumnsOfClass(rangeClass, grid.ColCount() - 1) == 0)
            return;
        // Inner groups close before outer ones. The innermost level is left out because its value
        // row already carries the amounts.
        for (int k = lastLevel - 1; k >= 0; --k) {
            // The group at level k goes on in the next entry, so its sum isn't due yet.
            if (list.NextGroupIsIdentical(j, k))
                continue;
            const int c = grid.GroupColumnOfLevel(k);
            const auto *col = qobject_cast<const TPersColObjGroup *>(grid.GetColObject(c));
            if (!col || (col->SumShowType() != mp::sstBoth && col->SumShowType() != mp::sstFooter))
                continue;
            // named as its head line: from the group's first entry, not from j, its last
            addRow(u"xSumme"_s, keyText(j, k), true, ptSumPrevious, pcaRight, k, c,
                   list.GetFieldDescription(j, k, col->AndruckArt()), j);
        }
    }

    const THalvoniGridWrite &write;
    THalvoniGrid &grid;
    const ThvList &list;
    int lastHeaderRow = -1;
};

} // namespace htg

QString NoEvaluationRecordsText()
{
    return u"Es konnten keine Datensatze ermittelt werden!"_s;
}

bool GenerateTable(const THalvoniGridWrite &Write, const ThvList &List,
                   Platform::IProgressSink *Progress)
{
    THalvoniGrid &Grid = Write.Grid();
    htg::Generator gen(Write, List);
    if (Progress)
        Progress->SetStatus(List.Count() > 0 ? u"Generiere Tabelle..."_s : u"Verarbeitungsstart"_s);
    const int lastKeyColumn =
        std::max(Grid.LastColumnOfClass(htg::groupClass), Grid.LastColumnOfClass(htg::infoClass));
    const int infoTotal = Grid.CountColumnsOfClass(htg::infoClass, Grid.ColCount() - 1);
    QElapsedTimer clock;
    clock.start();
    qint64 lastStatus = 0;
    bool cancelled = false;
    std::vector<QString> previous; // the previous entry's key texts; none before the first
    const int count = List.Count();
    for (int j = 0; j < count && !cancelled; ++j) {
        bool changed = false;
        // Only the status display is throttled; the cancel check below runs for each entry.
        if (Progress && clock.elapsed() - lastStatus > 800) {
            lastStatus = clock.elapsed();
            const QString text =
                u"Erzeuge Zeilen "_s +
                QString::number(double(j + 1) / count * 100, 'f', 1).replace(u'.', u',') + u'%';
            // For j = 49 of 200 entries the text ends in "25,0%".
            Progress->SetStatus(text);
            // the rows made, after the records read
            Progress->SetPosition(
                HalvoniRunReadSteps +
                    int(qint64(j) * (HalvoniRunSteps - HalvoniRunReadSteps) / count),
                text);
        }
        if (Progress && Progress->Cancelled()) {
            cancelled = true;
            break;
        }
        // With two group columns, footers on and no page breaks, the entries A/1, A/2, B/1 give:
        // head A, value 1, value 2, closing sum A, head B, value 1.
        for (int s = 1; s <= lastKeyColumn; ++s) {
            const auto *col = qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(s));
            if (!col)
                continue;
            const int level = Grid.GetGroupLevel(s);
            const QString text = gen.groupText(*col, j, level);
            // True when only info columns lie between s and the last key column. With groups in 1
            // and 2 and info in 3, s = 2 gives 0 + 3 + 1 - 1 = 3 = s + 1, while s = 1 gives 3
            // against 2.
            const bool lastGroup =
                Grid.CountColumnsOfClass(htg::infoClass, s) + lastKeyColumn + 1 - infoTotal ==
                s + 1;
            if (lastGroup) {
                gen.addRow(u"Wert"_s, QString(), true, ptValue, pcaRight, level, s, text, j);
                gen.closingSums(j, level);
                if (j == count - 1)
                    gen.pageBreakAfter(*col, s, j, level);
            } else {
                // Compares key texts, not the displayed text. Once set, the flag stays on for the
                // inner levels of this entry: going from A/1 to B/1, a middle level holding 1 gets
                // a new head row too.
                if (size_t(level) >= previous.size() ||
                    previous[size_t(level)] != gen.keyText(j, level))
                    changed = true;
                if (changed) {
                    // The break after the old group comes first; if it wrote a column header, the
                    // break before the new group sees that and adds none.
                    gen.pageBreakAfter(*col, s, j, level);
                    gen.pageBreakBefore(*col, s, j, level);
                    gen.addRow(u"Summe"_s, gen.keyText(j, level), true, ptSum, pcaRight, level, s,
                               text, j);
                }
            }
        }
        const ThvFieldList &key = gen.keyOf(j);
        previous.assign(size_t(key.Count()), QString());
        for (int f = 0; f < key.Count(); ++f)
            previous[size_t(f)] = key.Items(f)->Text;
    }
    // Rows made so far stay in the grid, without group formats.
    if (cancelled)
        return false;
    for (int c = 0; c < Grid.ColCount(); ++c)
        Grid.ApplyGroupFormat(Write, c);
    // An empty list still counts as completed, so the result is true.
    if (count == 0) {
        // the message stands alone, not over a status window that still reports work
        if (Progress)
            Progress->HideStatus();
        // a running evaluation hands control away while the message stands
        const THalvoniRunYield away(Grid);
        Grid.Host().ShowMessage(NoEvaluationRecordsText(), mtCustom);
    }
    return true;
}

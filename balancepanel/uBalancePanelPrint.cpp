#include "balancepanel/uBalancePanelPrint.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uSarveloVarG.h"
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr double kPageFill = 0.95;
// The record kind of an account number: personal accounts from here on (group * 100000000).
constexpr int kPersonalAccount = 100000000;

// The companies of the company list that lie in the company range of a balance or plan
// column: those a print is about.
QList<int> companiesInUse(TBalanceGrid &Grid)
{
    QList<int> companies;
    const TFirmenList *list = GetCompanies();
    if (!list)
        return companies;
    for (int i = 0; i < list->Count(); ++i) {
        const int number = list->Items(i)->Firmennummer;
        for (int c = 1; c < Grid.ColCount(); ++c) {
            TColObject *column = Grid.GetColObject(c);
            const auto *range = qobject_cast<TColObjPeriodRange *>(column);
            const bool used =
                qobject_cast<TColObjRange *>(column) || qobject_cast<TColObjPlan *>(column);
            if (used && number >= range->CompanyFrom() && number <= range->CompanyTo()) {
                companies << number;
                break;
            }
        }
    }
    return companies;
}

// The accounts of those companies in All (a list that refers to All's items).
std::unique_ptr<TKontenList> accountsOf(const TKontenList *All, const QList<int> &Companies)
{
    auto list = std::make_unique<TKontenList>();
    list->SetAutoFree(false);
    if (All)
        for (int i = 0; i < All->Count(); ++i)
            if (Companies.contains(All->Items(i)->Firmennummer))
                list->AddReference(All->Items(i));
    return list;
}

TSingleAccountText &singleAccountText()
{
    static TSingleAccountText text;
    return text;
}

} // namespace

TSingleAccountText SetSingleAccountText(TSingleAccountText Text)
{
    return std::exchange(singleAccountText(), std::move(Text));
}

int TBalancePrintLayout::PageCount(int Range) const
{
    int count = 0;
    for (const TBalancePrintPage &page : Pages)
        if (page.Range == Range)
            count = qMax(count, page.Page);
    return count;
}

int FitColumnRange(const TBalancePrintSheet &Sheet, int Width, int &First, int &Last)
{
    const int colCount = int(Sheet.ColWidths.size());
    const auto width = [&](int c) {
        return Sheet.ColPrinted.value(c) ? Sheet.ColWidths.value(c) : 0;
    };
    int t = 0;
    for (int c = 1; c <= Sheet.LeftMarginLines && c < colCount; ++c)
        t += width(c);
    First = qMin(qMax(First, Sheet.LeftMarginLines + 1), colCount - 1);
    Last = First - 1;
    if (Sheet.ColPageEnd.value(First - 1)) {
        // the previous range ended at a page break: this one starts with First
        Last = First;
        t += width(First);
    }
    int added = -1;
    while (Last < colCount - 1 && t < Width && !Sheet.ColPageEnd.value(Last)) {
        ++Last;
        added = Last;
        t += width(Last);
    }
    if (t > Width && added > First) {
        t -= width(added);
        --Last;
    }
    Last = qMax(Last, First);
    return t;
}

TBalancePrintLayout LayoutBalancePrint(const TBalancePrintSheet &Sheet, int Width, int Height)
{
    TBalancePrintLayout layout;
    const int colCount = int(Sheet.ColWidths.size());
    const int rowCount = int(Sheet.RowHeights.size());
    for (int c = 1; c <= Sheet.LeftMarginLines && c < colCount; ++c)
        if (Sheet.ColPrinted.value(c))
            layout.TitleColumns << c;
    const double limit = kPageFill * Height;
    int first = 0;
    int last = 0;
    int range = 1;
    while (last < colCount - 1) {
        TBalancePrintRange r;
        r.Width = FitColumnRange(Sheet, Width, first, last);
        r.First = first;
        r.Last = last;
        r.Lettered = last < colCount - 1 || range > 1;
        layout.Ranges << r;
        layout.Pages << TBalancePrintPage{range, 1, {}};
        int y = 0;
        const auto place = [&](TBalancePrintItem::TKind kind, int row, int line, int h) {
            layout.Pages.last().Items << TBalancePrintItem{kind, row, line, y, h};
            y += h;
        };
        const auto checkPageBreak = [&](int h, bool pageBreakRow) {
            if (y + h <= limit && !pageBreakRow)
                return;
            layout.Pages << TBalancePrintPage{range, layout.Pages.last().Page + 1, {}};
            y = 0;
            for (int row = 1; row <= Sheet.HeaderLines && row < rowCount; ++row)
                if (Sheet.RowVisible.value(row) && Sheet.RowTypes.value(row) != ptFF)
                    place(TBalancePrintItem::ikHeading, row, 0, Sheet.RowHeights.value(row));
        };
        for (int row = 1; row < rowCount; ++row) {
            const int type = Sheet.RowTypes.value(row);
            const bool pageBreakRow = type == ptFF;
            // rows left out of the print do not start pages
            if (!pageBreakRow && !Sheet.RowVisible.value(row))
                continue;
            const int h = Sheet.RowHeights.value(row);
            checkPageBreak(h, pageBreakRow);
            if (pageBreakRow)
                continue;
            place(TBalancePrintItem::ikRow, row, 0, h);
            const int lineHeight = Sheet.AccountLineHeights.value(row);
            for (int line = 0; line < Sheet.AccountLines.value(row); ++line) {
                checkPageBreak(lineHeight, false);
                place(TBalancePrintItem::ikAccount, row, line, lineHeight);
            }
        }
        first = last + 1;
        ++range;
    }
    return layout;
}

QString NotRecalculatedText()
{
    return u"nicht neu berechnet"_s;
}

QString BalancePrintPageText(int Page, int Range, bool Lettered)
{
    if (!Lettered)
        return Format(u"Seite"_s + u" %d"_s, {Page});
    return Format(u"Seite"_s + u" %d %s"_s, {Page, QString(QChar(u'a' + (Range - 1) % 26))});
}

// ---- single accounts ---------------------------------------------------------------------------

QList<QStringList> SingleAccountLines(TBalanceGrid &Grid, int Row)
{
    TRowObject *rowObject = Grid.GetRowObject(Row);
    if (!rowObject)
        return {};
    const int colCount = Grid.ColCount();
    // every balance and plan column lists the accounts of the companies in use (its lines
    // stand beside the other columns' lines), not only those of its own companies; without
    // the master data there is nothing to list
    std::unique_ptr<TKontenList> ledger;
    std::unique_ptr<TKontenList> debtors;
    if (KontenDatabase()) {
        const QList<int> companies = companiesInUse(Grid);
        TKontenList *ledgerOfAll = nullptr;
        GetSachkonten(0, 999, ledgerOfAll);
        ledger = accountsOf(ledgerOfAll, companies);
        if (rowObject->AccountList().HasPersonenkonten()) {
            TKontenList *debtorsOfAll = nullptr;
            GetDebitoren(0, 999, debtorsOfAll, false);
            debtors = accountsOf(debtorsOfAll, companies);
        }
    }
    // looked up alike for every column: indexed once
    std::optional<uSarveloVarG::TKontenLookup> ledgerLookup, debtorsLookup;
    if (ledger)
        ledgerLookup.emplace(*ledger);
    if (debtors)
        debtorsLookup.emplace(*debtors);
    std::vector<std::unique_ptr<TResultList>> lists(size_t(qMax(colCount, 0)));
    std::vector<int> ledgerColumns; // the balance and plan columns
    for (int c = 1; c < colCount; ++c) {
        TColObject *column = Grid.GetColObject(c);
        if (!column)
            continue;
        auto *range = qobject_cast<TColObjRange *>(column);
        auto *generic = qobject_cast<TColObjGenericRange *>(column);
        const bool signsOnly = qobject_cast<TColObjPlan *>(column) ||
                               qobject_cast<TColObjKST *>(column) ||
                               qobject_cast<TColObjWZ *>(column);
        if (!range && !generic && !signsOnly)
            continue;
        auto list = std::make_unique<TResultList>();
        {
            // a failed query ends the print (its accounts would be missing); the host shows
            // why
            TBalanceErrorCollector errors;
            try {
                column->GetData(rowObject, *list);
            } catch (const EBalanceQueryError &) {
                Grid.Host().ShowError(errors.Messages().join(u"\n\n"_s));
                throw;
            }
        }
        for (int i = 0; i < list->Count(); ++i) {
            TResultListItem &item = *list->Items(i);
            double v = item.Value;
            if (range || generic) {
                const double factor = range ? range->Factor() : generic->Factor();
                const bool divide = range ? range->Divide() : generic->Divide();
                if (!divide)
                    v *= factor;
                else if (factor != 0)
                    v /= factor;
            }
            if (column->ChangeSign())
                v = -v;
            if (rowObject->ChangeSign())
                v = -v;
            if (range || generic)
                v = RoundToDecimals(2 - column->Digits(), v);
            item.Value = v;
        }
        const bool ledgerColumn = range || qobject_cast<TColObjPlan *>(column);
        if (ledgerLookup && ledgerColumn) {
            // the accounts under their own companies, as the column's own list has them
            uSarveloVarG::CompleteResultList(0, 999, *ledgerLookup, rowObject->AccountList(), *list,
                                             false);
            if (debtorsLookup)
                uSarveloVarG::CompleteResultList(0, 999, *debtorsLookup, rowObject->AccountList(),
                                                 *list, false);
        }
        if (ledgerColumn)
            ledgerColumns.push_back(c);
        lists[size_t(c)] = std::move(list);
    }
    if (std::none_of(lists.begin(), lists.end(), [](const auto &l) { return bool(l); }))
        return {};

    // One line per (company, account) in any column's results, in that order: the columns'
    // lists differ (a balance on an account without a master record stands only in the
    // columns that have it), so the lines are matched by account, never by position.
    using TKey = std::pair<int, int>;
    std::map<TKey, QString> names;
    std::vector<std::map<TKey, double>> values(lists.size());
    for (size_t c = 0; c < lists.size(); ++c) {
        if (!lists[c])
            continue;
        for (int i = 0; i < lists[c]->Count(); ++i) {
            const TResultListItem &item = *lists[c]->Items(i);
            const TKey key{item.CompanyNo, item.AccountNo};
            values[c][key] += item.Value;
            names.try_emplace(key);
        }
    }
    // the name as the master gives it to the last balance or plan column, else as any other
    // column has it, else "Konto N"
    std::vector<int> nameOrder(ledgerColumns.rbegin(), ledgerColumns.rend());
    for (int c = 1; c < colCount; ++c)
        if (lists[size_t(c)] && std::find(nameOrder.begin(), nameOrder.end(), c) == nameOrder.end())
            nameOrder.push_back(c);
    for (int c : nameOrder) {
        const TResultList &l = *lists[size_t(c)];
        for (int i = 0; i < l.Count(); ++i) {
            const TResultListItem &item = *l.Items(i);
            QString &name = names[{item.CompanyNo, item.AccountNo}];
            if (name.isEmpty())
                name = item.AccountName();
        }
    }
    std::vector<TKey> keys;
    keys.reserve(names.size());
    for (auto &[key, name] : names) {
        if (name.isEmpty())
            name = u"Konto "_s + KontoToStr(key.second, key.second >= kPersonalAccount);
        keys.push_back(key);
    }

    // "column [count]" of every list: its items on the lines printed
    const auto traceLists = [&] {
        if (!TraceKindWanted(tkGetData))
            return;
        QString text = u"Zugewiesene ResLists: "_s;
        for (int c = 1; c < colCount; ++c) {
            if (!lists[size_t(c)])
                continue;
            const auto count = std::count_if(keys.begin(), keys.end(), [&](const TKey &k) {
                return values[size_t(c)].count(k) > 0;
            });
            text += Format(u"%d [%3d] - "_s, {c, int(count)});
        }
        TraceMsg(tkGetData, 0, text);
    };
    traceLists();
    // a column's value on a line; 0 where its results do not hold the account
    const auto valueAt = [&](int c, const TKey &key) {
        const auto found = values[size_t(c)].find(key);
        return found == values[size_t(c)].end() ? 0.0 : found->second;
    };
    if (Grid.PrintNoZero()) {
        std::erase_if(keys, [&](const TKey &key) {
            if (colCount < 3)
                return true;
            for (int c = 2; c < colCount; ++c)
                if (lists[size_t(c)] && valueAt(c, key) != 0)
                    return false;
            return true;
        });
        traceLists();
    }
    const auto number = [](double v) { return Format(u"%12.2n"_s, {v}); };
    const auto hasList = [&](int c) { return c > 0 && c < colCount && lists[size_t(c)]; };
    QList<QStringList> lines;
    for (const TKey &key : keys) {
        TResultListItem account;
        account.CompanyNo = key.first;
        account.AccountNo = key.second;
        account.SetAccountName(names[key]);
        QStringList texts(colCount);
        for (int c = 1; c < colCount; ++c) {
            TColObject *column = Grid.GetColObject(c);
            if (!column)
                continue;
            if (lists[size_t(c)]) {
                texts[c] = number(valueAt(c, key));
            } else if (auto *calc = qobject_cast<TColObjCalc *>(column)) {
                const int c1 = calc->ColumnIndex1();
                const int c2 = calc->ColumnIndex2();
                if (!hasList(c1) || !hasList(c2))
                    continue;
                const double v1 = valueAt(c1, key);
                const double v2 = valueAt(c2, key);
                switch (calc->OP()) {
                case 0:
                    texts[c] = number(v1 - v2);
                    break;
                case 1:
                    texts[c] = number(v1 + v2);
                    break;
                case 2:
                    texts[c] = number(v1 * v2);
                    break;
                case 3:
                    if (v2 != 0)
                        texts[c] = number(v1 / v2);
                    break;
                case 4:
                    if (v2 != 0)
                        texts[c] = Format(u"%12.2n %%"_s, {v1 / v2 * 100});
                    break;
                default:
                    break;
                }
            } else if (qobject_cast<TColObjPercent *>(column) ||
                       qobject_cast<TColObjCalc2 *>(column) ||
                       qobject_cast<TColObjManual *>(column)) {
                // empty
            } else {
                texts[c] =
                    singleAccountText() ? singleAccountText()(account) : account.AccountStr();
            }
        }
        lines << texts;
    }
    return lines;
}

namespace {

// The columns of the sheet as the layout sees them (what the column ranges are made of).
TBalancePrintSheet sheetColumns(TBalanceGrid &Grid)
{
    TBalancePrintSheet sheet;
    const int colCount = Grid.ColCount();
    const int rowCount = Grid.RowCount();
    sheet.HeaderLines = Grid.Settings().HeaderLines;
    sheet.LeftMarginLines = Grid.Settings().LeftMarginLines;
    if (sheet.LeftMarginLines >= colCount)
        sheet.LeftMarginLines = qMax(0, colCount - 2);
    if (sheet.HeaderLines >= rowCount)
        sheet.HeaderLines = qMax(0, rowCount - 2);
    for (int c = 0; c < colCount; ++c) {
        TColObject *column = c > 0 ? Grid.GetColObject(c) : nullptr;
        sheet.ColWidths << Grid.MMToPixels(Grid.GetColWidthMM(c));
        sheet.ColPrinted << (column && column->Visible());
        sheet.ColPageEnd << bool(qobject_cast<TColObjFF *>(column));
    }
    return sheet;
}

} // namespace

TBalancePrintSheet BalancePrintSheet(TBalanceGrid &Grid,
                                     std::map<int, QList<QStringList>> *Accounts,
                                     const std::function<void(int)> &OnRow)
{
    TBalancePrintSheet sheet = sheetColumns(Grid);
    const int rowCount = Grid.RowCount();
    TBalancePaintContext context;
    context.PrintFontPercent = Grid.PrintFontPercent;
    for (int r = 0; r < rowCount; ++r) {
        if (OnRow && r > 0)
            OnRow(r);
        TRowObject *row = r > 0 ? Grid.GetRowObject(r) : nullptr;
        sheet.RowHeights << Grid.MMToPixels(Grid.GetRowHeightMM(r));
        sheet.RowTypes << (row ? int(row->PanelType()) : -1);
        const bool levelShown = Grid.Settings().PrintLevel == -1 || !row ||
                                row->PanelLevel() <= Grid.Settings().PrintLevel;
        sheet.RowVisible << (row && row->Visible() && levelShown);
        int lines = 0;
        int lineHeight = 0;
        if (row && Grid.PrintAccounts() && sheet.RowVisible.last() &&
            IsAccountListRowType(row->PanelType())) {
            QList<QStringList> texts = SingleAccountLines(Grid, r);
            lines = int(texts.size());
            const QFont font = CellFont(Grid, row, 1.0, false, context);
            lineHeight =
                int(std::lround(qAbs(FontHeight(font)) * 1.6 * Grid.PrintFontPercent / 100));
            if (Accounts)
                (*Accounts)[r] = std::move(texts);
        }
        sheet.AccountLines << lines;
        sheet.AccountLineHeights << lineHeight;
    }
    return sheet;
}

// ---- painting ---------------------------------------------------------------------------------

namespace {

// One print run: the mapping of logical units to the target and the layout.
struct TPrintRun
{
    TBalanceGrid &Grid;
    double S = 1;
    int Sx = 96, Sy = 96, Tx = 96, Ty = 96;
    int W = 0, H = 0;
    QPointF Origin; // logical point at the target's (0, 0)
    TDateTime Start;
    std::map<int, QList<QStringList>> Accounts;
    TBalancePrintLayout Layout;

    explicit TPrintRun(TBalanceGrid &grid) : Grid(grid), Start(grid.ClockNow()) {}

    int X(double mm) const { return int(std::lround(mm / 25.4 * Sx * S)); }
    int Y(double mm) const { return int(std::lround(mm / 25.4 * Sy * S)); }

    // The mapping and the printable area; then Lay for the pages.
    void Measure(double scale, int targetDpiX, int targetDpiY, QSize pageSize, QPoint offset)
    {
        S = scale * Grid.Settings().PrintScale;
        Sx = qMax(1, int(std::lround(Grid.PixelsPerInch() / S)));
        Sy = Sx;
        Tx = targetDpiX;
        Ty = targetDpiY;
        Origin = QPointF(std::lround(-offset.x() / S) - X(Grid.Settings().Margins[0]),
                         std::lround(-offset.y() / S) - Y(Grid.Settings().Margins[1]));
        const int right = int(std::lround(double(pageSize.width()) * Sx / Tx));
        const int bottom = int(std::lround(double(pageSize.height()) * Sy / Ty));
        W = right - X(Grid.Settings().Margins[0]) - X(Grid.Settings().Margins[2]);
        H = bottom - Y(Grid.Settings().Margins[1]) - Y(Grid.Settings().Margins[3]);
    }

    // Reads the single accounts (OnRow before each row's) and lays out the pages.
    void Lay(const std::function<void(int)> &OnRow = {})
    {
        Layout = LayoutBalancePrint(BalancePrintSheet(Grid, &Accounts, OnRow), W, H);
    }

    void Setup(double scale, int targetDpiX, int targetDpiY, QSize pageSize, QPoint offset)
    {
        Measure(scale, targetDpiX, targetDpiY, pageSize, offset);
        Lay();
    }

    void Map(QPainter &canvas) const
    {
        canvas.resetTransform();
        canvas.scale(double(Tx) / Sx, double(Ty) / Sy);
        canvas.translate(-Origin);
    }

    // Outdated: the page shows values not computed anew.
    void Footer(QPainter &canvas, const TBalancePrintPage &page, bool outdated) const
    {
        const TBalancePrintRange &range = Layout.Ranges[page.Range - 1];
        const QFont previous = canvas.font();
        QFont font(u"Arial"_s);
        SetFontHeight(font, -8);
        canvas.setFont(font);
        canvas.setPen(Qt::black);
        const QFontMetrics metrics(font);
        const int lineY = H + Y(2);
        const int textY = lineY + metrics.height() + 1;
        bool any = false;
        int right = W; // where the page text begins
        if (Grid.Settings().ShowPage) {
            const QString text = BalancePrintPageText(page.Page, page.Range, range.Lettered);
            right = W - metrics.horizontalAdvance(text);
            canvas.drawText(right, textY - metrics.descent(), text);
            any = true;
        }
        // the date and the file name stand on every range's pages: a strip on its own must
        // say what it belongs to
        int left = 0;
        if (Grid.Settings().ShowDate) {
            const QString date = FormatDateTime(u"dd.mm.yyyy hh:nn"_s, Start);
            canvas.drawText(0, textY - metrics.descent(), date);
            left = metrics.horizontalAdvance(date + u"    "_s);
            any = true;
        }
        if (outdated) {
            const QString mark = NotRecalculatedText();
            canvas.drawText(left, textY - metrics.descent(), mark);
            left += metrics.horizontalAdvance(mark + u"    "_s);
            any = true;
        }
        if (Grid.Settings().ShowFilename) {
            // centred, moved right of the texts on the left and shortened at its front (the
            // file's own name stays) where it would run into them or into the page text
            const int gap = metrics.horizontalAdvance(u"    "_s);
            const int x = qMax((W - metrics.horizontalAdvance(Grid.FileName)) / 2, left);
            const QString name =
                metrics.elidedText(Grid.FileName, Qt::ElideLeft, qMax(0, right - gap - x));
            canvas.drawText(x, textY - metrics.descent(), name);
            any = true;
        }
        if (any) {
            canvas.setPen(QPen(Qt::black, 0));
            canvas.drawLine(0, lineY, W, lineY);
            TraceMsg(tkSettings, 0,
                     Format(u"Page %d/%d - Xl=%6d; Xr=%6d; dx=%6d, Y=%6d"_s,
                            {page.Range, page.Page, 0, W, 0, lineY}));
        }
        canvas.setFont(previous);
    }

    void DrawPage(QPainter &canvas, const TBalancePrintPage &page)
    {
        Map(canvas);
        canvas.setBackgroundMode(Qt::OpaqueMode);
        const TBalancePrintRange &range = Layout.Ranges[page.Range - 1];
        QList<int> columns = Layout.TitleColumns;
        for (int c = range.First; c <= range.Last; ++c)
            if (c >= 1 && c < Grid.ColCount() && Grid.GetColObject(c) &&
                Grid.GetColObject(c)->Visible())
                columns << c;
        // the cells of a row share its font: made once per row, not once per cell
        TCellFontCache fonts;
        TBalancePaintContext context;
        context.DataLeft = 0;
        context.DataWidth = 0;
        for (int c : columns)
            context.DataWidth += Grid.MMToPixels(Grid.GetColWidthMM(c));
        context.FontScale = 1.0;
        context.PrintFontPercent = Grid.PrintFontPercent;
        context.Fonts = &fonts;
        // values not computed anew stay readable on paper; the footer says what they are
        context.NotCurrentColor = QColor(0x59, 0x59, 0x59);
        bool outdated = false;
        for (const TBalancePrintItem &item : page.Items) {
            TRowObject *row = Grid.GetRowObject(item.Row);
            const QStringList *texts = nullptr;
            if (item.Kind == TBalancePrintItem::ikAccount) {
                const auto it = Accounts.find(item.Row);
                if (it == Accounts.end() || item.Line >= it->second.size())
                    continue;
                texts = &it->second[item.Line];
            }
            const bool spansPage = row && IsPageHeadingRowType(row->PanelType());
            int x = 0;
            for (int c : columns) {
                TColObject *column = Grid.GetColObject(c);
                if (!outdated && row && ShowsNotCurrentValue(*column, *row))
                    outdated = true;
                const int w = Grid.MMToPixels(Grid.GetColWidthMM(c));
                const QRect rect(x, item.Y, w, item.Height);
                if (!texts && spansPage) {
                    // every column draws the heading over the page: each its own part, or
                    // the columns would paint the text over one another
                    canvas.save();
                    canvas.setClipRect(rect, Qt::IntersectClip);
                    DrawColumnCell(canvas, rect, QString(), *column, row, 0, context);
                    canvas.restore();
                } else if (!texts) {
                    DrawColumnCell(canvas, rect, QString(), *column, row, 0, context);
                } else {
                    const QString text = texts->value(c);
                    if (text.isEmpty()) {
                        DrawColumnCellBackground(canvas, rect, true, *column, row, 0, context);
                    } else {
                        DrawColumnCell(canvas, rect, text, *column, row, 0, context);
                    }
                }
                x += w;
            }
        }
        Footer(canvas, page, outdated);
    }

    static bool Selected(const TBalancePrintPage &page, int range, int pageNo)
    {
        return (range == -1 || page.Range == range) && (pageNo == -1 || page.Page == pageNo);
    }

    void Totals(int &range, int &pageNo) const
    {
        range = int(Layout.Ranges.size());
        pageNo = Layout.Pages.isEmpty() ? 0 : Layout.Pages.last().Page;
    }
};

// Qt's PDF writer compresses each page through two fresh buffers of 10 MB. The C library's
// allocator hands blocks of that size back to the system when they are freed, so every page
// takes its memory anew, a page fault for each 4 KB of the page's contents. Its thresholds
// follow the largest block given back so far: one block of 24 MB freed raises them above
// both buffers, and the pages reuse the same memory (no other effect on what is printed).
void keepPageBuffers()
{
    void *volatile block = std::malloc(size_t(24) << 20);
    std::free(block);
}

// Printing paints at zoom 1 and scrolls back afterwards.
[[nodiscard]] auto printingScope(TBalanceGrid &Grid)
{
    Grid.SetPrinting(true);
    return qScopeGuard([&Grid, leftCol = Grid.LeftCol()] {
        Grid.SetPrinting(false);
        Grid.SetLeftCol(leftCol);
    });
}

} // namespace

void PrintBalanceOnDevice(TBalanceGrid &Grid, QPagedPaintDevice &Device, int &Range, int &Page,
                          double Scale)
{
    keepPageBuffers();
    const auto printing = printingScope(Grid);
    TPrintRun run(Grid);
    run.Measure(Scale, Device.logicalDpiX(), Device.logicalDpiY(),
                QSize(Device.width(), Device.height()), QPoint());
    // one display per column range, moved on with the rows its pages hold; the first range's
    // opens before the single accounts are read (the slow part) and moves with their rows
    TBalanceProgress progress(Grid, TBalanceProgressKind::Print);
    const auto startRange = [&](int First, int Last) {
        progress.Start(Grid.RowCount() - 1, Format(u"Drucken [Spalte %d-%d]"_s, {First, Last}));
    };
    if (Grid.ColCount() > 1) {
        int first = 0;
        int last = 0;
        FitColumnRange(sheetColumns(Grid), run.W, first, last);
        startRange(first, last);
    }
    run.Lay([&progress](int Row) { progress.MoveTo(Row); });
    QPainter canvas;
    bool begun = false;
    int range = 1;
    for (const TBalancePrintPage &page : run.Layout.Pages) {
        if (page.Range != range) {
            range = page.Range;
            const TBalancePrintRange &columns = run.Layout.Ranges[range - 1];
            startRange(columns.First, columns.Last);
        }
        if (TPrintRun::Selected(page, Range, Page)) {
            if (!begun) {
                if (!canvas.begin(&Device))
                    throw EInOutError(u"Der Druck konnte nicht begonnen werden."_s);
                begun = true;
            } else {
                Device.newPage();
            }
            run.DrawPage(canvas, page);
        }
        for (const TBalancePrintItem &item : page.Items)
            progress.MoveTo(item.Row);
    }
    progress.Finish();
    if (begun)
        canvas.end();
    run.Totals(Range, Page);
}

TBalancePrintLayout BalancePrintLayoutFor(TBalanceGrid &Grid, QSize PageSize, int DpiX, int DpiY,
                                          double Scale)
{
    const auto printing = printingScope(Grid);
    TPrintRun run(Grid);
    run.Setup(Scale, DpiX, DpiY, PageSize, QPoint());
    return run.Layout;
}

void PrintBalanceToPdf(TBalanceGrid &Grid, const QString &FileName, bool Landscape)
{
    QPdfWriter writer(FileName);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    const QString &name = Grid.Settings().ReportName;
    writer.setTitle(name.isEmpty() ? QFileInfo(Grid.FileName).fileName() : name);
    int range = -1;
    int page = -1;
    PrintBalanceOnDevice(Grid, writer, range, page);
    if (!QFileInfo(FileName).isFile())
        throw EInOutError(
            Format(u"Die Datei \"%s\" konnte nicht geschrieben werden."_s, {FileName}));
}

void TBalanceGrid::Print(QPainter *Canvas, int &Range, int &Page, double Scale, QPoint Offset,
                         QSize PageSize)
{
    if (!Canvas) {
        if (QPagedPaintDevice *device = Host().Printer())
            PrintBalanceOnDevice(*this, *device, Range, Page, Scale);
        return;
    }
    const auto printing = printingScope(*this);
    TPrintRun run(*this);
    const QPaintDevice *device = Canvas->device();
    run.Setup(Scale, device ? device->logicalDpiX() : 96, device ? device->logicalDpiY() : 96,
              PageSize, Offset);
    Canvas->save();
    for (const TBalancePrintPage &page : run.Layout.Pages)
        if (TPrintRun::Selected(page, Range, Page))
            run.DrawPage(*Canvas, page);
    Canvas->restore();
    run.Totals(Range, Page);
}

/*
 * Opens a modal window over the single records that make up one grid value. ShowPwhisData checks
 * the cell, picks the list the value came from, creates the dialog and calls LoadEntries, which
 * turns the records into text rows. From then on the rows are the only data: the footer, the
 * printout and the clipboard text take their sums from the list through sumText. The footer
 * sections follow the list's column widths through resizeSums, so code that changes a width has to
 * call it afterwards.
 */
#include "personnelcost/forms/ufPwhisData.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uPwhisData.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace PwhisDataForm {

// One entry per list column, in the order of PwhisColumnCaptions. A width that is not above 0,
// such as the -1 of the fifth column, leaves the list's own default; right marks columns aligned
// to the right.
struct ColumnSpec
{
    int width;
    bool right;
};
// "LoaNr." keeps the list's default width.
constexpr ColumnSpec Columns[PwhisColumnCount] = {{60, false},  {70, false}, {70, false},
                                                  {120, false}, {-1, false}, {120, false},
                                                  {80, true},   {80, true}};

} // namespace PwhisDataForm

TfPwhisData::TfPwhisData(QWidget *Owner, QPoint ScreenPoint) : QDialog(Owner)
{
    setObjectName(u"fPwhisData"_s);
    setWindowTitle(u"Einzelwerte"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QToolBar(this);
    bar->setObjectName(u"ToolBar"_s);
    // The hint serves twice, as tooltip and as the title passed to RunGuarded. The inner lambda
    // copies hint and slot because it runs on later clicks, when the references captured here are
    // gone.
    const auto button = [&](const QString &name, const QString &text, const QString &hint,
                            void (TfPwhisData::*slot)()) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // the list keeps the focus: the archive look-up asks for it
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this,
                [this, hint, slot] { RunGuarded(this, hint, [this, slot] { (this->*slot)(); }); });
    };
    button(u"sbPrint"_s, u"Drucken"_s, u"Liste drucken"_s, &TfPwhisData::PrintList);
    button(u"sbCopyClipbrd"_s, u"Zwischenablage"_s, u"Tabelle in die Zwischenablage kopieren"_s,
           &TfPwhisData::CopyToClipboard);
    button(u"sbCopyExcel"_s, u"Excel"_s, u"Tabelle nach Excel exportieren"_s,
           &TfPwhisData::ExportToSpreadsheet);
    button(u"sbArchiv"_s, u"Archiv"_s, u"Verdienstabrechnung aus dem Archivsystem anzeigen"_s,
           &TfPwhisData::ShowArchive);
    bar->addSeparator();
    auto *close = new QToolButton(bar);
    close->setObjectName(u"sbClose"_s);
    close->setText(u"Schließen"_s);
    close->setToolTip(u"Fenster schließen"_s);
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(close);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    layout->addWidget(bar);

    dblPwhis = new TDBListViewPreload(this);
    dblPwhis->setObjectName(u"dblPwhis"_s);
    dblPwhis->SetReadOnly(true);
    dblPwhis->setSelectionBehavior(QAbstractItemView::SelectRows);
    dblPwhis->setAlternatingRowColors(true);
    for (int c = 0; c < PwhisColumnCount; ++c) {
        TListColumn *column = dblPwhis->AddColumn();
        column->SetCaption(PwhisColumnCaptions()[c]);
        if (PwhisDataForm::Columns[c].width > 0)
            column->SetWidth(PwhisDataForm::Columns[c].width);
        if (PwhisDataForm::Columns[c].right)
            column->SetAlignment(taRightJustify);
    }
    dblPwhis->setWindowTitle(u"Einzelwerte"_s);
    // the printed list ends with the same sums
    dblPwhis->OnPrintSums = [this](TDBListViewPreload &, QStringList &texts, bool &) {
        // Pads the row to full length, so that the two indexes below exist even if the caller
        // passes fewer texts.
        while (texts.size() < PwhisColumnCount)
            texts << QString();
        texts[PwhisColBetrag] = sumText(PwhisColBetrag);
        texts[PwhisColMenge] = sumText(PwhisColMenge);
    };
    // Dragging a column border in the list moves the footer sections along.
    dblPwhis->OnHeaderSized = [this](TDBListViewPreload &, int, int) { resizeSums(); };
    layout->addWidget(dblPwhis, 1);

    dbhSums = new THeaderControl(this);
    dbhSums->setObjectName(u"dbhSums"_s);
    dbhSums->AddSection(0, u"Summen:"_s, Qt::AlignLeft | Qt::AlignVCenter);
    dbhSums->AddSection(0, PwhisAmountText(0), Qt::AlignRight | Qt::AlignVCenter);
    dbhSums->AddSection(0, PwhisAmountText(0), Qt::AlignRight | Qt::AlignVCenter);
    dbhSums->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dbhSums->setFixedHeight(dbhSums->sizeHint().height());
    layout->addWidget(dbhSums);

    resize(dblPwhis->ColumnsWidth(PwhisColumnCount) + 40, 360);
    resizeSums();

    // next to the cell, inside the owner's window
    QPoint pos = ScreenPoint + QPoint(4, 4);
    // Needs the final size, so it comes after resize. Example: with bounds.right() at 999, a width
    // of 700 and x at 404, the right edge would be 1104, beyond 995, so x becomes 999 - 4 - 700 =
    // 295. Without an owner the window stays at the offset point.
    if (QWidget *owner = Owner ? Owner->window() : nullptr) {
        const QRect bounds = owner->frameGeometry();
        if (pos.x() + width() > bounds.right() - 4)
            pos.setX(bounds.right() - 4 - width());
        if (pos.y() + height() > bounds.bottom() - 4)
            pos.setY(bounds.bottom() - 4 - height());
    }
    move(pos);
}

void TfPwhisData::LoadEntries(const ThvList &List, int EntryIndex, int PeriodFrom, int PeriodTo,
                              const TFilterDefList *ValueFilters)
{
    using namespace MorvekPersonalstamm32TypeDef;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, also when loading throws. Without it the
    // wait cursor would stay on for the whole application.
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    const TMasterDataLists &master = MasterDataLists();
    // Loaded completely before the list is cleared, so an exception here leaves the rows of an
    // earlier call in place.
    const std::vector<TPwhisLine> lines =
        LoadPwhisLines(List, EntryIndex, PeriodFrom, PeriodTo, ValueFilters,
                       master.PersonalstammList.get(), master.LohnartenList.get());
    dblPwhis->ItemsBeginUpdate();
    dblPwhis->Clear();
    const QFontMetrics metrics(dblPwhis->font());
    int widest[PwhisColumnCount] = {};
    for (const TPwhisLine &line : lines) {
        const QStringList texts = PwhisLineTexts(line);
        for (int column : {PwhisColBetrag, PwhisColMenge})
            if (column < texts.size())
                widest[column] = std::max(widest[column], metrics.horizontalAdvance(texts[column]));
        TListItem *item = dblPwhis->AddNewItem();
        // The first text is the item's caption and fills column 0; the others follow as sub-items
        // in column order.
        item->SetCaption(texts[0]);
        for (int i = 1; i < texts.size(); ++i)
            item->AddSubItem(texts[i]);
    }
    dblPwhis->ItemsEndUpdate();
    dbhSums->SetSectionText(1, sumText(PwhisColBetrag));
    dbhSums->SetSectionText(2, sumText(PwhisColMenge));
    // an amount or a sum wider than its column would lose its leading digits
    for (int column : {PwhisColBetrag, PwhisColMenge}) {
        // The larger of the widest cell and the sum decides, plus 16 pixels. Example: cells up to
        // 80 and a sum of 93 need 109, so a column of 80 grows to 109 while one of 120 stays.
        // Columns are never made narrower here.
        const int need = std::max(widest[column], metrics.horizontalAdvance(sumText(column))) + 16;
        if (dblPwhis->GetColumnWidth(column) < need)
            dblPwhis->SetColumnWidth(column, need);
    }
    // The footer has to be matched again after the widths set above.
    resizeSums();
}

// The one place where a sum becomes text, so footer, printout and clipboard show the same figure.
// It adds up what the list holds at the time of the call.
QString TfPwhisData::sumText(int Column) const
{
    return PwhisAmountText(dblPwhis->ColumnSum(Column));
}

void TfPwhisData::resizeSums()
{
    // The list's header callback and resizeEvent can arrive before the constructor has built the
    // footer; until all three sections exist there is nothing to align.
    if (!dbhSums || dbhSums->SectionCount() < 3)
        return;
    // The caption section spans all columns before PwhisColBetrag, and the two sums follow it.
    // They line up with their columns only while PwhisColMenge comes directly after
    // PwhisColBetrag.
    dbhSums->SetSectionWidth(0, dblPwhis->ColumnsWidth(PwhisColBetrag));
    dbhSums->SetSectionWidth(1, dblPwhis->GetColumnWidth(PwhisColBetrag));
    dbhSums->SetSectionWidth(2, dblPwhis->GetColumnWidth(PwhisColMenge));
}

void TfPwhisData::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    resizeSums();
}

void TfPwhisData::PrintList()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    dblPwhis->Print(1);
}

void TfPwhisData::CopyToClipboard()
{
    QList<QStringList> lines;
    // Takes all rows, whatever is selected, and passes the sums separately as finished text.
    for (int r = 0; r < dblPwhis->ItemsCount(); ++r)
        lines << dblPwhis->GetTexts(r);
    Platform::SetClipboardText(
        PwhisClipboardText(lines, sumText(PwhisColBetrag), sumText(PwhisColMenge)));
    MessageDlg(u"Die Einzelwerte wurde erfolgreich in die Zwischenablage exportiert!"_s,
               mtInformation, mbOK);
}

void TfPwhisData::ExportToSpreadsheet()
{
    // Paints the window at once, before the export call, instead of waiting for the next return to
    // the event loop.
    repaint();
    dblPwhis->OLEtoEXCEL(false, false, u"Liste"_s);
}

void TfPwhisData::ShowArchive()
{
    // Three cases are kept apart: -1 means no selected line, 0 a text that is not a whole number,
    // and a positive value a usable number.
    int period = -1;
    int persnr = -1;
    const int row = dblPwhis->currentIndex().row();
    // The focus test works because the toolbar buttons don't accept focus, so a click on the
    // archive button leaves it in the list. Giving them a focus policy would make this condition
    // fail on each click.
    if (dblPwhis->hasFocus() && row >= 0 && row < dblPwhis->ItemsCount() &&
        dblPwhis->Item(row)->Selected()) {
        bool ok = false;
        period = dblPwhis->GetCellText(1, row).toInt(&ok);
        if (!ok)
            period = 0;
        persnr = dblPwhis->GetCellText(2, row).toInt(&ok);
        if (!ok)
            persnr = 0;
    }
    // Only the personnel number decides. Without a selected line nothing happens, while an
    // unreadable period is still passed on as 0.
    if (persnr > 0)
        StartArchiveSearch(persnr, period);
}

bool ShowPwhisData(QWidget *Parent, THalvoniGrid &Grid, int ACol, int ARow, QPoint ScreenPoint)
{
    // The cast gives null for any other kind of column, which the check below turns into false.
    auto *range = qobject_cast<TPersColObjRange *>(Grid.GetColObject(ACol));
    TPersRowObject *row = Grid.GetRowObject(ARow);
    if (!range || !row || row->PanelType() != HalvoniPanelDefs::ptValue || row->PwHisIndex() < 0)
        return false;
    // The grid's own value source is used if it is a ThvList, otherwise the shared evaluation
    // list. PwHisIndex is a position in that list, so the upper bound can be tested only after the
    // choice: with 10 entries, index 9 opens the window and 10 returns false.
    const ThvList *list = dynamic_cast<const ThvList *>(Grid.ValueSource);
    if (!list)
        list = &EvaluationList();
    if (row->PwHisIndex() >= list->Count())
        return false;
    TfPwhisData form(Parent, ScreenPoint);
    form.LoadEntries(*list, row->PwHisIndex(), range->PeriodFromCalc(), range->PeriodToCalc(),
                     &range->ValueFilters());
    // Blocks until the window is closed. True means that it was shown, however it was closed and
    // however many records it listed.
    form.exec();
    return true;
}

/*
 * Edits one range or plan column in a dialog. The constructor builds the widgets, Fill copies the
 * column's settings into them, CheckOK validates and normalises the input, and Apply writes it
 * back to the same column. Apply reads the period edits and operation captions without testing
 * them, so CheckOK has to pass first. Fill and Apply find out the column's class by qobject_cast,
 * while the Plan flag decides which widgets exist. The filter table is built only without Plan, so
 * sgFilter stays null in the plan dialog.
 */
#include "personnelcost/forms/ufEditPersColObjRange.h"

#include "foundation/uDate.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "ui/cStringWithParamsButton.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace EditPersColObjRangeDetail {

// Data field names in pick list order. The chosen name itself is stored as the filter's DataField,
// so changing a spelling here also changes what newly edited filters contain.
const QStringList &filterFields()
{
    static const QStringList fields = {u"FIRMENNUMMER"_s,       u"BETRIEBSSTAETTENNR"_s,
                                       u"ABRECHNUNGSKREISNR"_s, u"LOHNARTENNUMMER"_s,
                                       u"KOSTENSTELLE"_s,       u"KOSTENART_NR"_s};
    return fields;
}

// The list order is for display only and differs from the operation numbers: the first entry is
// number 1 ("gleich"), the second is number 0 ("von-bis"). Cells therefore hold the caption text,
// and Apply turns it back into a number through FilterOperationIndex, not by list position.
QStringList filterOperations()
{
    // "gleich", "von-bis", "größer", "größer/gleich", "kleiner", "kleiner/gleich"
    return {FilterOperationCaption(1), FilterOperationCaption(0), FilterOperationCaption(2),
            FilterOperationCaption(3), FilterOperationCaption(4), FilterOperationCaption(5)};
}

// Pick lists for the data field and operation columns of the filter rows.
class PickListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Columns 2 and 3 hold the free values and keep the standard editor. The two methods below
        // recognise this case because their cast to QComboBox fails.
        if (index.column() > 1)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        combo->addItems(index.column() == 0 ? filterFields() : filterOperations());
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // findText returns -1 for a text that is not in the list, and qMax turns this into 0, so
        // an empty or unknown cell opens on the first entry.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(qMax(0, combo->findText(index.data().toString())));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// A template because the range and plan column classes are handled separately but offer the same
// period accessors. A further column class needs only these names to be usable here and in
// applyPeriods.
template <class T>
void fillPeriods(const T &col, TDynamicPeriod &from, TDynamicPeriod &to, int reportPeriod)
{
    from.Setup(col.PeriodFrom(), col.PeriodFromDynamic(), col.PeriodFromMonthOffset(),
               reportPeriod);
    to.Setup(col.PeriodTo(), col.PeriodToDynamic(), col.PeriodToMonthOffset(), reportPeriod);
}

// Counterpart of fillPeriods. The periods come as numbers read from the edits, while the dynamic
// flags and month offsets come from the two TDynamicPeriod objects.
template <class T>
void applyPeriods(T &col, int from, int to, const TDynamicPeriod &fromDyn,
                  const TDynamicPeriod &toDyn)
{
    col.SetPeriodFrom(from);
    col.SetPeriodTo(to);
    col.SetPeriodFromDynamic(fromDyn.IsDynamic());
    col.SetPeriodToDynamic(toDyn.IsDynamic());
    col.SetPeriodFromMonthOffset(fromDyn.OffsetValue());
    col.SetPeriodToMonthOffset(toDyn.OffsetValue());
}

} // namespace EditPersColObjRangeDetail

// Plan changes the object name, the window title, the value kinds and whether the filter tab is
// built. No column values are read here; that is left to Fill.
TfEditPersColObjRange::TfEditPersColObjRange(TPersColObject &Column, QWidget *parent, bool Plan)
    : TfEditPersColObjBase(Column, parent), fPlan(Plan)
{
    using namespace EditPersColObjRangeDetail;
    setObjectName(Plan ? u"fEditPersColObjPlan"_s : u"fEditPersColObjRange"_s);
    setWindowTitle(Plan ? u"Plankosten"_s : u"Periodenbereich"_s);

    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);

    grid->addWidget(new QLabel(u"Titel"_s, page), 0, 0);
    edTitle = new QLineEdit(page);
    edTitle->setObjectName(u"edTitle"_s);
    btParams = new TStringWithParamsButton(page);
    btParams->setObjectName(u"btParams"_s);
    btParams->setText(u"{..} "_s);
    btParams->setToolTip(u"Platzhalter für von-bis Zeitraum einfügen"_s);
    btParams->SetAttachedEdit(edTitle);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(edTitle, 1);
    titleRow->addWidget(btParams);
    grid->addLayout(titleRow, 0, 1, 1, 3);

    grid->addWidget(new QLabel(u"Name"_s, page), 1, 0);
    edName = new QLineEdit(page);
    edName->setObjectName(u"edName"_s);
    grid->addWidget(edName, 1, 1, 1, 3);

    // The box brings its own edits and dynamic period objects. The members only keep pointers to
    // them, for Fill, CheckOK and Apply.
    const TPeriodRangeBox range = MakePeriodRangeBox(page);
    edFrom = range.From;
    edTo = range.To;
    fFromDyn = range.FromDynamic;
    fToDyn = range.ToDynamic;
    grid->addWidget(range.Box, 2, 0, 1, 4);

    auto *values = new QGroupBox(u"Wertebereich"_s, page);
    values->setObjectName(u"rgWerteArt"_s);
    auto *vl = new QVBoxLayout(values);
    // The position of a caption is the numeric value of its kind: Fill uses the enum value as an
    // index and Apply casts the index back. Choosing "Mengen", index 1, stores TWerteArt(1).
    // Reordering these lists without the enums would change the meaning of stored columns.
    const QStringList kinds =
        Plan ? QStringList{u"Soll-Beträge "_s, u"Soll-Stellen"_s}
             : QStringList{u"Beträge"_s, u"Mengen"_s, u"Anzahl Arbeitnehmer"_s};
    // The plan dialog creates two buttons, so rbValues[2] stays null there. Code that walks the
    // array has to test each pointer.
    for (int i = 0; i < kinds.size(); ++i) {
        rbValues[i] = new QRadioButton(kinds[i], values);
        rbValues[i]->setObjectName(u"rbWerteArt"_s + QString::number(i));
        vl->addWidget(rbValues[i]);
    }
    // Spans grid rows 3 to 5, so that the three check boxes stand beside it, one per row.
    grid->addWidget(values, 3, 0, 3, 2);

    cbVisible = new QCheckBox(u"Spalte im Ausdruck / in Diagrammen sichtbar"_s, page);
    cbVisible->setObjectName(u"cbVisible"_s);
    cbShowZero = new QCheckBox(u"Nullwerte anzeigen"_s, page);
    cbShowZero->setObjectName(u"cbShowZero"_s);
    cbChangeSign = new QCheckBox(u"Vorzeichenumkehr"_s, page);
    cbChangeSign->setObjectName(u"cbChangeSign"_s);
    grid->addWidget(cbVisible, 3, 2, 1, 2);
    grid->addWidget(cbShowZero, 4, 2, 1, 2);
    grid->addWidget(cbChangeSign, 5, 2, 1, 2);

    if (Plan) {
        Body()->addWidget(page);
    } else {
        Tabs = new QTabWidget(this);
        Tabs->setObjectName(u"Tabs"_s);
        Tabs->addTab(page, u"Einstellungen"_s);
        auto *filterPage = new QWidget(this);
        auto *fl = new QVBoxLayout(filterPage);
        sgFilter = MakeConditionTable(u"sgFilter"_s,
                                      {u"Datenfeld"_s, u"Operation"_s, u"Wert 1"_s, u"Wert 2"_s});
        sgFilter->setParent(filterPage);
        // A view does not take ownership of its delegate; the table is given as parent so that the
        // delegate is deleted with it.
        sgFilter->setItemDelegate(new PickListDelegate(sgFilter));
        // Double click is left out of the edit triggers because cellDoubleClicked below opens the
        // row editor instead of the cell editor.
        sgFilter->setEditTriggers(QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
        fl->addWidget(sgFilter);
        auto *note = new QLabel(
            u"ein Datenfeld kann mehrfach angegeben werden (ODER-Verknüpfung)"_s, filterPage);
        fl->addWidget(note);
        fl->addLayout(MakeConditionButtons(
            filterPage, [this] { AddFilterRow(); }, [this] { DeleteFilterRows(); },
            [this] { DuplicateFilterRow(); }));
        Tabs->addTab(filterPage, u"Werte-Filter"_s);
        Body()->addWidget(Tabs);
        // item() returns null for a cell that was never filled; the row editor then starts with an
        // empty field name.
        connect(sgFilter, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
            const QTableWidgetItem *field = sgFilter->item(row, 0);
            EditConditionRow(sgFilter, row, field ? field->text() : QString());
        });
    }
}

// Reference period for the dynamic periods in Fill; 0 when the column belongs to no grid.
int TfEditPersColObjRange::ReportPeriod() const
{
    const THalvoniGrid *grid = Column().Grid();
    return grid ? grid->ReportPeriod() : 0;
}

void TfEditPersColObjRange::Fill()
{
    using namespace EditPersColObjRangeDetail;
    TPersColObject &col = Column();
    Column().FillParams(btParams->Params());
    edTitle->setText(col.Caption());
    edName->setText(col.ColumnName());
    cbVisible->setChecked(col.Visible());
    // A column of neither class gets only the title, name and visibility set above. Apply makes
    // the same distinction, so a setting added to one branch here needs its partner there.
    if (auto *range = qobject_cast<TPersColObjRange *>(&col)) {
        fillPeriods(*range, *fFromDyn, *fToDyn, ReportPeriod());
        // The kind serves directly as an index and must lie within 0 to 2. If the dialog has no
        // button for it, none is checked here, and Apply falls back to kind 0 unless the user
        // picks one.
        if (QRadioButton *rb = rbValues[int(range->WerteArt())])
            rb->setChecked(true);
        cbShowZero->setChecked(range->ShowZeroValues());
        cbChangeSign->setChecked(range->VorzeichenUmkehr());
        std::vector<TConditionRow> rows;
        const TFilterDefList &filters = range->ValueFilters();
        // One table row per filter item. A negative operation has no caption and shows as an empty
        // cell; operation 0 shows as "von-bis", which Apply maps back to 0.
        for (int i = 0; i < filters.Count(); ++i) {
            const TFilterDefListItem &f = *filters.Items(i);
            rows.push_back({f.DataField,
                            f.Operation >= 0 ? FilterOperationCaption(f.Operation) : QString(),
                            f.FromValue, f.ToValue});
        }
        if (sgFilter)
            SetConditionRows(sgFilter, rows);
    } else if (auto *plan = qobject_cast<TPersColObjPlan *>(&col)) {
        fillPeriods(*plan, *fFromDyn, *fToDyn, ReportPeriod());
        if (QRadioButton *rb = rbValues[int(plan->WerteArt())])
            rb->setChecked(true);
        cbShowZero->setChecked(plan->ShowZeroValues());
        cbChangeSign->setChecked(plan->VorzeichenUmkehr());
    }
}

void TfEditPersColObjRange::showEvent(QShowEvent *event)
{
    fFromDyn->Update();
    fToDyn->Update();
    TfEditPersColObjBase::showEvent(event);
}

// Appends a row preset to the company number field and operation 0 ("von-bis"), then opens the row
// editor on it. The row exists before the editor opens.
void TfEditPersColObjRange::AddFilterRow()
{
    AppendConditionRow(sgFilter, {u"FIRMENNUMMER"_s, FilterOperationCaption(0), {}, {}});
    // The new row is the last one: with three rows before, the count is now 4 and the index 3. The
    // old selection is cleared so that a following delete or duplicate command works on the new
    // row alone.
    const int r = sgFilter->rowCount() - 1;
    sgFilter->clearSelection();
    sgFilter->selectRow(r);
    EditConditionRow(sgFilter, r, u"FIRMENNUMMER"_s);
}

void TfEditPersColObjRange::DeleteFilterRows()
{
    DeleteSelectedConditionRows(sgFilter);
}

void TfEditPersColObjRange::DuplicateFilterRow()
{
    DuplicateSelectedConditionRow(sgFilter, QString());
}

// Checks in order: both periods, their sequence, the filter rows, and the name last. The first
// failure ends the check, so later fields stay untested until it is corrected.
bool TfEditPersColObjRange::CheckOK()
{
    if (!CheckAndNormalisePeriod(edFrom) || !CheckAndNormalisePeriod(edTo))
        return false;
    // Comparing the numbers is meaningful only after both edits were normalised above. Equal
    // periods pass, giving a range of a single period.
    if (PeriodOf(edTo) < PeriodOf(edFrom)) {
        Beep();
        MessageDlg(u"Die angegebene Von-Periode ist größer als die Bis-Periode!"_s, mtError, mbOK);
        edFrom->setFocus();
        return false;
    }
    if (sgFilter) {
        // The tidied rows go back into the table before the operations are checked, so the user
        // sees them even if an operation is then rejected. That rejection leaves by exception, not
        // by returning false.
        std::vector<TConditionRow> rows = ConditionRows(sgFilter);
        TidyConditionRows(rows);
        SetConditionRows(sgFilter, rows);
        // an operation typed by hand must be one of the captions (raises the German error)
        for (const TConditionRow &row : rows)
            FilterOperationIndex(Trim(row.Operation));
    }
    return CheckNameEdit(edName);
}

// Writes the widgets back to the column that Fill read, and mirrors its branches.
void TfEditPersColObjRange::Apply()
{
    using namespace EditPersColObjRangeDetail;
    TPersColObject &col = Column();
    col.SetCaption(edTitle->text());
    col.SetColumnName(Trim(edName->text()));
    col.SetVisible(cbVisible->isChecked());
    // Turns the checked button back into its index, skipping the null third entry of the plan
    // dialog. Without a checked button the kind is 0.
    int kind = 0;
    for (int i = 0; i < 3; ++i)
        if (rbValues[i] && rbValues[i]->isChecked())
            kind = i;
    const int from = PeriodOf(edFrom);
    const int to = PeriodOf(edTo);
    if (auto *range = qobject_cast<TPersColObjRange *>(&col)) {
        applyPeriods(*range, from, to, *fFromDyn, *fToDyn);
        range->SetWerteArt(TWerteArt(kind));
        range->SetShowZeroValues(cbShowZero->isChecked());
        range->SetVorzeichenUmkehr(cbChangeSign->isChecked());
        // This is the column's own list, so Clear drops the old items at once and the table
        // becomes the only source. AddSorted places each item, so the stored order need not be the
        // row order, and takes over its ownership.
        TFilterDefList &filters = range->ValueFilters();
        filters.Clear();
        for (const TConditionRow &row : ConditionRows(sgFilter)) {
            auto item = std::make_unique<TFilterDefListItem>();
            item->DataField = Trim(row.Field);
            // The captions have numbers 0 to 5, which fit into the qint8 of the item.
            item->Operation = qint8(FilterOperationIndex(Trim(row.Operation)));
            item->FromValue = row.Value1;
            item->ToValue = row.Value2;
            filters.AddSorted(std::move(item));
        }
        // Called once after the whole list is rebuilt, since the items were changed directly in
        // the list and not through a setter of the column.
        range->ValueFiltersChanged();
    } else if (auto *plan = qobject_cast<TPersColObjPlan *>(&col)) {
        applyPeriods(*plan, from, to, *fFromDyn, *fToDyn);
        plan->SetWerteArt(TPlanValueKind(kind));
        plan->SetShowZeroValues(cbShowZero->isChecked());
        plan->SetVorzeichenUmkehr(cbChangeSign->isChecked());
    }
    // Set for every column class, and even if no value differs, because nothing here compares old
    // and new settings.
    col.SetExecuted(false);
}

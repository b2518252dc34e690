/*
 * Supplies the common part of the modal dialogs that edit one report column: the button row,
 * keyboard handling, placement beside the column header, and helpers for period fields and
 * condition tables. OK and the two arrow buttons all run CheckOK() and close with Accepted; fStep
 * then tells them apart, being 0 for OK and the direction for an arrow. Conditions live as text in
 * a four-column table and are read and written as TConditionRow values. TDynamicPeriod ties a
 * period field to a check box and a month offset, so that the field shows either a stored period
 * or one counted from the report month.
 */
#include "personnelcost/forms/ufEditPersColObjBase.h"

#include "foundation/uDate.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace EditPersColObjBaseDetail {

// Leaves a refused text untouched and returns false; an accepted one is parsed and written back in
// the uniform format. Both leaving the field and CheckAndNormalisePeriod() go through here, so
// they accept the same input.
bool normalisePeriod(QLineEdit *edit)
{
    if (!CheckPeriodEdit(edit, false))
        return false;
    edit->setText(PeriodToStr12(StrToPeriod12(edit->text())));
    return true;
}

// Rewrites a period field as "MM.YYYY" when it is left; a wrong text keeps the focus.
class PeriodLeaveFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A disabled field is not checked: TDynamicPeriod fills it itself, and the user could not
        // correct it.
        if (event->type() == QEvent::FocusOut) {
            auto *edit = qobject_cast<QLineEdit *>(watched);
            // A refused text stays selected in the field, which keeps the focus; the edit
            // must not see this focus-out, or it would drop the selection.
            if (edit && edit->isEnabled() && !normalisePeriod(edit))
                return true;
        }
        return false;
    }
};

} // namespace EditPersColObjBaseDetail

// Starts 4 pixels right of and below the header's corner and moves back only as far as the bounds
// demand. With bounds from x 0 and width 800 the limit is 796; a dialog 300 wide that would start
// at 600 is moved to 496. The lower edge is respected only with MoveUp, and invalid bounds set no
// limit at all. A dialog larger than the bounds may end up left of or above them.
QPoint ColumnDialogPosition(const QRect &Header, const QSize &Dialog, const QRect &Bounds,
                            bool MoveUp)
{
    QPoint p = Header.topLeft() + QPoint(4, 4);
    if (Bounds.isValid()) {
        const int right = Bounds.x() + Bounds.width() - 4;
        if (p.x() + Dialog.width() > right)
            p.setX(right - Dialog.width());
        const int bottom = Bounds.y() + Bounds.height() - 4;
        if (MoveUp && p.y() + Dialog.height() > bottom)
            p.setY(bottom - Dialog.height());
    }
    return p;
}

// Drops rows without an operation or without any value. In the remaining rows, except ranges, a
// lone second value is copied to the first place: operation X with "" and "5" becomes "5" and "5".
// A range keeps its empty first value, because there the position tells the lower limit from the
// upper one.
void TidyConditionRows(std::vector<TConditionRow> &Rows)
{
    const QString range = FilterOperationCaption(0);
    // Running backwards keeps the indexes of the rows still to be visited valid after an erase.
    for (int i = int(Rows.size()) - 1; i >= 0; --i) {
        TConditionRow &row = Rows[size_t(i)];
        const QString op = Trim(row.Operation);
        if (op.isEmpty() || (Trim(row.Value1).isEmpty() && Trim(row.Value2).isEmpty())) {
            Rows.erase(Rows.begin() + i);
            continue;
        }
        if (op != range && Trim(row.Value1).isEmpty())
            row.Value1 = Trim(row.Value2);
    }
}

QStringList MonthOffsetItems()
{
    QStringList items;
    // The list has 97 entries, and entry i stands for the offset i - 48, so index 48 means no
    // shift. TDynamicPeriod relies on this order.
    for (int i = -48; i <= 48; ++i)
        items << MonthOffsetItem(i);
    return items;
}

QString MonthOffsetItem(int Offset)
{
    // Padded to three characters, as in "  0", " -5" or "-48". TDynamicPeriod::Setup() finds an
    // entry by this exact text, so list and search must share this function.
    return QString::number(Offset).rightJustified(3, u' ');
}

TfEditPersColObjBase::TfEditPersColObjBase(TPersColObject &Column, QWidget *parent)
    : QDialog(parent), fColumn(Column)
{
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    fBody = new QVBoxLayout;
    outer->addLayout(fBody);
    fButtons = new QHBoxLayout;
    outer->addLayout(fButtons);

    btPrev = new QPushButton(u"<<"_s, this);
    btPrev->setObjectName(u"btPrev"_s);
    btPrev->setToolTip(u"Vorherige Spalte anwählen"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take over the
    // default role from OK when focused.
    btPrev->setAutoDefault(false);
    btNext = new QPushButton(u">>"_s, this);
    btNext->setObjectName(u"btNext"_s);
    btNext->setToolTip(u"Nächste Spalte anwählen"_s);
    btNext->setAutoDefault(false);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setToolTip(u"Änderungen speichern [Bild runter]"_s);
    btOK->setDefault(true);
    btCancel = new QPushButton(u"Abbrechen"_s, this);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setToolTip(u"Änderungen verwerfen [ESC]"_s);
    btCancel->setAutoDefault(false);
    fButtons->addWidget(btPrev);
    fButtons->addWidget(btNext);
    fButtons->addStretch(1);
    fButtons->addWidget(btOK);
    fButtons->addWidget(btCancel);
    // Needs both arrow buttons to exist; they stay disabled until the caller allows a direction.
    SetNavigation(0);

    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetCaptureESC(true);
    // Return walks the fields and confirms from the last one, as the balance dialogs do
    KeybNav1->SetReturnConfirmsFromLast(true);
    // Moving on from the dialog means the next column where there is one, and otherwise the same
    // as OK.
    KeybNav1->SetOnNext([this](QObject *) {
        if (btNext->isEnabled())
            Navigate(nsNext);
        else
            accept();
    });
    KeybNav1->SetOnFormKeyDown(
        [this](QObject *, int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });

    connect(btPrev, &QPushButton::clicked, this, [this] { Navigate(nsPrevious); });
    connect(btNext, &QPushButton::clicked, this, [this] { Navigate(nsNext); });
    connect(btOK, &QPushButton::clicked, this, &TfEditPersColObjBase::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfEditPersColObjBase::reject);
}

TfEditPersColObjBase::~TfEditPersColObjBase() = default;

// Allowed is a bit mask of nsPrevious and nsNext; 0 disables both directions. Navigate() tests the
// same mask, so a call that does not come from a button is limited too.
void TfEditPersColObjBase::SetNavigation(TNavigation Allowed)
{
    fAllowed = Allowed;
    btPrev->setEnabled((Allowed & nsPrevious) != 0);
    btNext->setEnabled((Allowed & nsNext) != 0);
}

// Header and Bounds are remembered because showEvent() places the dialog a second time. Polishing
// and adjusting come first, since the position depends on the size.
void TfEditPersColObjBase::PlaceAt(const QRect &Header, const QRect &Bounds)
{
    fHeader = Header;
    fBounds = Bounds;
    fPlaced = true;
    ensurePolished();
    adjustSize();
    move(ColumnDialogPosition(Header, frameGeometry().size(), Bounds, MovesUp()));
}

void TfEditPersColObjBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // the final size is known only now (style and tabs settled): place again
    if (fPlaced)
        move(ColumnDialogPosition(fHeader, frameGeometry().size(), fBounds, MovesUp()));
}

void TfEditPersColObjBase::accept()
{
    // Clears a direction left by an earlier Navigate(), so that this closing does not count as a
    // step to a neighbour.
    fStep = 0;
    // Only a CheckOK() that runs to its end can set this to true; a check broken off by an
    // exception leaves the dialog open.
    bool ok = false;
    RunGuarded(this, windowTitle(), [&] { ok = CheckOK(); });
    if (ok)
        QDialog::accept();
}

void TfEditPersColObjBase::reject()
{
    fStep = 0;
    QDialog::reject();
}

void TfEditPersColObjBase::Navigate(int Step)
{
    if ((fAllowed & Step) == 0)
        return;
    // The neighbour's dialog follows only when this one could be confirmed.
    bool ok = false;
    RunGuarded(this, windowTitle(), [&] { ok = CheckOK(); });
    if (!ok)
        return;
    fStep = Step;
    // Calls the base class on purpose: the accept() of this class would reset fStep to 0 and run
    // the check a second time.
    QDialog::accept();
}

void TfEditPersColObjBase::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // Only the plain key counts; combined with Ctrl or Shift, Page Up keeps its usual meaning.
    if (Key == Qt::Key_PageUp && Shift == Qt::NoModifier && btPrev->isEnabled()) {
        Key = 0;
        Navigate(nsPrevious);
    }
}

void TfEditPersColObjBase::keyPressEvent(QKeyEvent *event)
{
    // Return is the keyboard navigation's (it walks the fields and confirms from the last);
    // one it leaves to a list must not press the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfEditPersColObjBase::CheckNameEdit(QLineEdit *Edit)
{
    // An empty refusal means that the name is acceptable; otherwise the text is shown and the
    // field selected, ready for retyping.
    const QString refusal = ColumnNameRefusal(fColumn, Edit->text());
    if (refusal.isEmpty())
        return true;
    MessageDlg(refusal, mtError, mbOK);
    Edit->setFocus();
    Edit->selectAll();
    return false;
}

// Appends a caption and field to the dialog body, above the buttons. The common minimum width of
// the captions lines up the fields of successive rows, and the buddy link lets an "&" in the
// caption act as a shortcut to the field.
QLineEdit *TfEditPersColObjBase::AddEditRow(const QString &Caption, const QString &Name)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(Caption, this);
    label->setMinimumWidth(90);
    auto *edit = new QLineEdit(this);
    edit->setObjectName(Name);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit, 1);
    fBody->addLayout(row);
    return edit;
}

QLineEdit *TfEditPersColObjBase::MakePeriodEdit(const QString &Name)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(Name);
    edit->setToolTip(u"Format: JJJJMM"_s);
    // Room for exactly "MM.YYYY", for example 05.2024.
    edit->setMaxLength(7);
    edit->setFixedWidth(70);
    // textEdited fires for typing only, so a setText() from normalisePeriod() or TDynamicPeriod
    // does not set off the separator handling.
    connect(edit, &QLineEdit::textEdited, edit, [edit] { AutoPeriodSeparator(edit); });
    // The filter is a child of the field it watches and is deleted together with it.
    edit->installEventFilter(new EditPersColObjBaseDetail::PeriodLeaveFilter(edit));
    return edit;
}

// Builds the "von" and "bis" rows inside a group box, which the caller still has to put into a
// layout. Each row gets a TDynamicPeriod owned by the dialog, and its Setup() has to be called to
// supply the periods.
TPeriodRangeBox TfEditPersColObjBase::MakePeriodRangeBox(QWidget *Parent)
{
    TPeriodRangeBox range;
    range.Box = new QGroupBox(u"Zeitbereich"_s, Parent);
    auto *rg = new QGridLayout(range.Box);
    const auto periodRow = [&](int row, const QString &caption, const QString &suffix) {
        rg->addWidget(new QLabel(caption, range.Box), row, 0);
        QLineEdit *edit = MakePeriodEdit(u"ed"_s + suffix);
        edit->setParent(range.Box);
        // CheckAndNormalisePeriod() uses this name in its message, so the user reads for example
        // "Zeitbereich von" instead of the general "Periode".
        edit->setAccessibleName(u"Zeitbereich "_s + caption);
        rg->addWidget(edit, row, 1);
        auto *dynamic = new QCheckBox(u"lt. Berichtsmonat"_s, range.Box);
        dynamic->setObjectName(u"cb"_s + suffix + u"Dynamic"_s);
        rg->addWidget(dynamic, row, 2);
        auto *offset = new QComboBox(range.Box);
        offset->setObjectName(u"cb"_s + suffix + u"Offset"_s);
        rg->addWidget(offset, row, 3);
        rg->addWidget(new QLabel(u"Monat(e) versetzt"_s, range.Box), row, 4);
        return std::pair(edit, new TDynamicPeriod(edit, dynamic, offset, this));
    };
    std::tie(range.From, range.FromDynamic) = periodRow(0, u"von"_s, u"From"_s);
    std::tie(range.To, range.ToDynamic) = periodRow(1, u"bis"_s, u"To"_s);
    return range;
}

bool TfEditPersColObjBase::CheckAndNormalisePeriod(QLineEdit *Edit)
{
    if (EditPersColObjBaseDetail::normalisePeriod(Edit))
        return true;
    // the beep alone does not tell why OK does nothing
    const QString field = Edit->accessibleName().isEmpty() ? u"Periode"_s : Edit->accessibleName();
    MessageDlg(u"Das Feld \""_s + field + u"\" enthält keine gültige Periode: \""_s + Edit->text() +
                   u"\"."_s + sLineBreak +
                   u"Bitte geben Sie den Monat (01 bis 12) und das Jahr ein, z. B. 05.2024."_s,
               mtError, mbOK);
    return false;
}

// Returns 0 for a text that is not a period, without a message; callers must treat 0 as no period.
int TfEditPersColObjBase::PeriodOf(const QLineEdit *Edit)
{
    int period = 0;
    return TryStrToPeriod12(Edit->text(), period) ? period : 0;
}

QTableWidget *TfEditPersColObjBase::MakeConditionTable(const QString &Name,
                                                       const QStringList &Headers)
{
    // The four columns are field, operation, first and second value, in the order in which
    // ConditionRows() reads them. The last one stretches, so only three widths are set.
    auto *table = new QTableWidget(0, 4, this);
    table->setObjectName(Name);
    table->setHorizontalHeaderLabels(Headers);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 100);
    table->setColumnWidth(2, 90);
    return table;
}

std::vector<TConditionRow> TfEditPersColObjBase::ConditionRows(const QTableWidget *Table) const
{
    std::vector<TConditionRow> rows;
    const auto text = [Table](int r, int c) {
        const QTableWidgetItem *item = Table->item(r, c);
        return item ? item->text() : QString(); // a missing text counts as empty
    };
    for (int r = 0; r < Table->rowCount(); ++r)
        rows.push_back({text(r, 0), text(r, 1), text(r, 2), text(r, 3)});
    return rows;
}

void TfEditPersColObjBase::SetConditionRows(QTableWidget *Table,
                                            const std::vector<TConditionRow> &Rows)
{
    // Removes all existing rows first, so the table shows exactly the given ones afterwards.
    Table->setRowCount(0);
    for (const TConditionRow &row : Rows)
        AppendConditionRow(Table, row);
}

void TfEditPersColObjBase::AppendConditionRow(QTableWidget *Table, const TConditionRow &Row)
{
    const int r = Table->rowCount();
    Table->insertRow(r);
    const QString texts[4] = {Row.Field, Row.Operation, Row.Value1, Row.Value2};
    for (int c = 0; c < 4; ++c)
        Table->setItem(r, c, new QTableWidgetItem(texts[c]));
}

void TfEditPersColObjBase::DeleteSelectedConditionRows(QTableWidget *Table)
{
    // The selection lists every cell, so a selected row turns up four times; the set reduces it to
    // one entry and sorts it. Without a selection the current row is used.
    std::set<int> rows;
    for (const QModelIndex &index : Table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty() && Table->currentRow() >= 0)
        rows.insert(Table->currentRow());
    // Deletes from the bottom up: with rows 1 and 3 selected, removing 1 first would turn 3 into 2
    // and hit the wrong row.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        Table->removeRow(*it);
}

// Works on the current row, puts the copy directly below it, selects the copy and opens the editor
// on it. Cancelling that editor changes nothing in the table, so the plain copy remains. An empty
// Caption makes the editor show the field of the row.
void TfEditPersColObjBase::DuplicateSelectedConditionRow(QTableWidget *Table,
                                                         const QString &Caption)
{
    const int r = Table->currentRow();
    if (r < 0)
        return;
    std::vector<TConditionRow> rows = ConditionRows(Table);
    const TConditionRow copy = rows[size_t(r)];
    Table->insertRow(r + 1);
    const QString texts[4] = {copy.Field, copy.Operation, copy.Value1, copy.Value2};
    for (int c = 0; c < 4; ++c)
        Table->setItem(r + 1, c, new QTableWidgetItem(texts[c]));
    Table->clearSelection();
    Table->selectRow(r + 1);
    EditConditionRow(Table, r + 1, Caption.isEmpty() ? copy.Field : Caption);
}

// Turns the row into a TFilterDefListItem, lets ConditionEditor change it, and writes it back only
// when the editor returns true. Without an editor, or with a row outside the table, nothing
// happens.
void TfEditPersColObjBase::EditConditionRow(QTableWidget *Table, int Row, const QString &Caption)
{
    if (!ConditionEditor || Row < 0 || Row >= Table->rowCount())
        return;
    const TConditionRow row = ConditionRows(Table)[size_t(Row)];
    TFilterDefListItem item;
    item.DataField = Caption;
    const QString op = Trim(row.Operation);
    // The table holds the caption of an operation, while the editor works with its index. A
    // caption that matches none leaves the item's initial Operation in place.
    for (int i = 0; i < FilterOperationCount; ++i)
        if (FilterOperationCaption(i) == op)
            item.Operation = qint8(i);
    item.FromValue = row.Value1;
    item.ToValue = row.Value2;
    // The item rectangle is relative to the viewport, not to the table with its headers, so the
    // viewport has to do the conversion to screen coordinates.
    const QRect cell = Table->visualItemRect(Table->item(Row, 0));
    const QPoint at = Table->viewport()->mapToGlobal(cell.topLeft());
    if (!ConditionEditor(item, at))
        return;
    // A negative operation becomes an empty text, which TidyConditionRows() treats as a row to
    // drop.
    const QString texts[3] = {item.Operation >= 0 ? FilterOperationCaption(item.Operation)
                                                  : QString(),
                              item.FromValue, item.ToValue};
    // Starts at column 1: the field in column 0 stays as it is, because DataField only carried the
    // caption for the editor.
    for (int c = 1; c < 4; ++c)
        Table->setItem(Row, c, new QTableWidgetItem(texts[c - 1]));
}

// Returns a layout without a parent, which the caller must insert. The callbacks are copied into
// the connections, so temporaries may be passed.
QHBoxLayout *TfEditPersColObjBase::MakeConditionButtons(QWidget *Parent,
                                                        const std::function<void()> &Add,
                                                        const std::function<void()> &Delete,
                                                        const std::function<void()> &Duplicate)
{
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &caption, const QString &name,
                            const std::function<void()> &click) {
        auto *b = new QPushButton(caption, Parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, click);
        buttons->addWidget(b);
    };
    button(u"Untergruppe hinzufügen"_s, u"btAddRow"_s, Add);
    button(u"Untergruppe löschen"_s, u"btDeleteRow"_s, Delete);
    button(u"Markierte Zeile duplizieren"_s, u"btDuplicateRow"_s, Duplicate);
    buttons->addStretch(1);
    return buttons;
}

// ---- TDynamicPeriod -----------------------------------------------------------------------

TDynamicPeriod::TDynamicPeriod(QLineEdit *Edit, QCheckBox *Dynamic, QComboBox *Offset,
                               QObject *parent)
    : QObject(parent), fEdit(Edit), fDynamic(Dynamic), fOffset(Offset)
{
    // List and start index are set before the signals are connected, so Update() does not run
    // until Setup() or the user calls for it.
    fOffset->addItems(MonthOffsetItems());
    fOffset->setCurrentIndex(48);
    connect(fDynamic, &QCheckBox::toggled, this, &TDynamicPeriod::Update);
    connect(fOffset, &QComboBox::currentIndexChanged, this, &TDynamicPeriod::Update);
}

void TDynamicPeriod::Setup(int StoredPeriod, bool IsDynamic, int OffsetValue, int ReportPeriod)
{
    fStored = StoredPeriod;
    fReportPeriod = ReportPeriod;
    // With the signals blocked, Update() does not run between the two settings, when check box and
    // offset do not match yet; it runs once at the end. An offset outside -48 to 48 is not in the
    // list and falls back to index 48, no shift.
    const QSignalBlocker b1(fDynamic), b2(fOffset);
    fDynamic->setChecked(IsDynamic);
    const int index = fOffset->findText(MonthOffsetItem(OffsetValue));
    fOffset->setCurrentIndex(index >= 0 ? index : 48);
    Update();
}

// Exactly one of the two inputs is enabled: the offset when dynamic, otherwise the period field.
// The text is rewritten on each call, so switching dynamic off brings back the period given to
// Setup(), not a text typed since.
void TDynamicPeriod::Update()
{
    const bool dynamic = fDynamic->isChecked();
    fEdit->setEnabled(!dynamic);
    fOffset->setEnabled(dynamic);
    fEdit->setText(PeriodToStr12(dynamic ? IncPeriod12(fReportPeriod, OffsetValue()) : fStored));
}

bool TDynamicPeriod::IsDynamic() const
{
    return fDynamic->isChecked();
}

int TDynamicPeriod::OffsetValue() const
{
    // Index 46 gives -2 and index 60 gives 12; with nothing selected the offset is 0.
    return fOffset->currentIndex() >= 0 ? fOffset->currentIndex() - 48 : 0;
}

/*
 * Lets the user choose which fields a list view shows, by moving lines between a list of available
 * fields and a list of shown ones. Each line carries an id, a dataset field index or, without a
 * dataset, a column tag, and the moves and the result go by that id. FillSrcDst loads both lists,
 * the buttons, double clicks and dragging rearrange them, and OK runs btApplyClick, which rebuilds
 * the columns or, in row mode, adds and removes rows. A dataset found without fields is opened for
 * the dialog and closed when it ends.
 */
#include "masterdata/forms/ufFeldauswahl.h"

#include "masterdata/forms/FormIcons.h"
#include "platform/DataSet.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"
#include "ui/KeyboardNavigation.h"
#include "ui/OpenOnce.h"
#include "ui/Translator.h"

#include <QtGui/QDrag>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kIdRole = Qt::UserRole;

// The source list keeps its lines in the user's alphabetical order.
class TSortedLine : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // QListWidget calls this while sorting is switched on, so a line that comes back to the source
    // list lands in its alphabetical place at once.
    bool operator<(const QListWidgetItem &other) const override
    {
        return AnsiCompareText(text(), other.text()) < 0;
    }
};

int idOf(const QListWidgetItem *line)
{
    return line->data(kIdRole).toInt();
}

// Looks a line up by its id, because captions may repeat and the sorted list moves lines about; -1
// when the id is not there.
int findId(const QListWidget *list, int id)
{
    for (int i = 0; i < list->count(); ++i)
        if (idOf(list->item(i)) == id)
            return i;
    return -1;
}

// Cols keeps alignments as Qt flags while the list view has its own type; this and flagOf convert
// between them. Both Qt spellings of centred are taken, and whatever is neither right nor centred
// becomes left.
TAlignment listAlignment(Qt::AlignmentFlag alignment)
{
    switch (alignment) {
    case Qt::AlignRight:
        return taRightJustify;
    case Qt::AlignHCenter:
    case Qt::AlignCenter:
        return taCenter;
    default:
        return taLeftJustify;
    }
}

Qt::AlignmentFlag flagOf(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// The image of a row in row mode, by the type of the field it names.
int rowImageOf(const TDataSet *dataSet, int field)
{
    // Without a dataset, or with an id outside its fields, the row gets image 0, the same as a
    // field of some other type.
    if (!dataSet || field < 0 || field >= dataSet->FieldCount())
        return 0;
    const TFieldType type = dataSet->Fields(field).DataType();
    if (IsDateTimeFieldType(type))
        return 3;
    if (IsNumericFieldType(type))
        return 2;
    if (IsStringFieldType(type) || type == ftMemo || type == ftWideMemo)
        return 1;
    if (type == ftBoolean)
        return 4;
    return 0;
}

QToolButton *toolButton(QWidget *parent, const QString &name, TFormIcon icon, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(FormIcon(icon, parent));
    button->setToolTip(hint);
    button->setFixedSize(30, 26);
    return button;
}

} // namespace

// The shown-fields list: lines are dragged to another place within it, nothing else is
// accepted.
class TDstListBox : public QListWidget
{
public:
    TDstListBox(TfFeldauswahl *form, QWidget *parent) : QListWidget(parent), m_form(form)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        // The base class supplies the drag mechanics; the overrides below decide what is accepted
        // and leave the move itself to the form.
        setDragDropMode(QAbstractItemView::DragDrop);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem *line = currentItem();
        if (!line)
            return;
        // The start row must be noted before exec, because dragMoveEvent changes the current row
        // while the drag is running.
        m_form->DstListStartDrag();
        auto *drag = new QDrag(this);
        drag->setMimeData(mimeData({line}));
        // exec returns after the drop or the cancel. Its result is not needed, since dropEvent has
        // had the form move the line by then.
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // source() is the widget that began the drag, and null for a drag from another program, so
        // this turns away both foreign lists and foreign programs.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        // The line under the mouse becomes the current row, which is how DstListDragDrop learns
        // the target. Over the empty space below the lines the last row passed stays the target.
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0)
            setCurrentRow(row);
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        RunGuarded(m_form, u"Feldauswahl"_s, [this] { m_form->DstListDragDrop(); });
        // moved here; the drag's source must not remove the line as well
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    TfFeldauswahl *m_form;
};

TfFeldauswahl::TfFeldauswahl(QWidget *Owner, TDataSet *aDataSet, TDBListViewPreload *aListView,
                             TResultData aOrientation)
    : QDialog(Owner), TheDataSet(aDataSet), TheListView(aListView), TheOrientation(aOrientation)
{
    setObjectName(u"fFeldauswahl"_s);
    setWindowTitle(u"Feldauswahl"_s);
    // CustomizeWindowHint switches off the default title bar buttons, so the title and the close
    // button have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // before anything is built: a second chooser under an MDI frame is never made
    new TOpenOnce(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto *Panel2 = new QWidget(this);
    Panel2->setObjectName(u"Panel2"_s);
    auto *grid = new QGridLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    SrcLabel = new QLabel(u"&Vorhandene Felder:"_s, Panel2);
    SrcLabel->setObjectName(u"SrcLabel"_s);
    DstLabel = new QLabel(u"&Anzeigen:"_s, Panel2);
    DstLabel->setObjectName(u"DstLabel"_s);
    QFont bold = DstLabel->font();
    bold.setBold(true);
    DstLabel->setFont(bold);

    SrcList = new QListWidget(Panel2);
    SrcList->setObjectName(u"SrcList"_s);
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SrcList->setSortingEnabled(true);
    DstList = new TDstListBox(this, Panel2);
    DstList->setObjectName(u"DstList"_s);
    // Single selection here, because the up and down buttons and the drag work on one current row;
    // the source list allows several lines at once.
    DstList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The buddies make the Alt keys marked in the two captions move the focus to the lists.
    SrcLabel->setBuddy(SrcList);
    DstLabel->setBuddy(DstList);

    IncAllBtn = toolButton(Panel2, u"IncAllBtn"_s, TFormIcon::AllRight, u"Alle Felder anzeigen"_s);
    IncludeBtn =
        toolButton(Panel2, u"IncludeBtn"_s, TFormIcon::Right, u"Markierte Felder anzeigen"_s);
    ExcludeBtn = toolButton(Panel2, u"ExcludeBtn"_s, TFormIcon::Left,
                            u"Markiertes Feld nicht mehr anzeigen"_s);
    ExAllBtn = toolButton(Panel2, u"ExAllBtn"_s, TFormIcon::AllLeft, u"Kein Feld anzeigen"_s);
    sbUp = toolButton(Panel2, u"sbUp"_s, TFormIcon::Up, u"Feld nach oben"_s);
    sbDown = toolButton(Panel2, u"sbDown"_s, TFormIcon::Down, u"Feld nach unten"_s);
    // These stay off until FillSrcDst ends with SetButtons. Without a list view it returns before
    // that, and they remain off.
    ExcludeBtn->setEnabled(false);
    ExAllBtn->setEnabled(false);

    auto *moves = new QVBoxLayout;
    moves->setSpacing(4);
    moves->addStretch(1);
    moves->addWidget(IncAllBtn);
    moves->addWidget(IncludeBtn);
    moves->addSpacing(8);
    moves->addWidget(ExcludeBtn);
    moves->addWidget(ExAllBtn);
    moves->addStretch(1);
    auto *order = new QVBoxLayout;
    order->setSpacing(4);
    order->addStretch(1);
    order->addWidget(sbUp);
    order->addWidget(sbDown);
    order->addStretch(1);

    grid->addWidget(SrcLabel, 0, 0);
    grid->addWidget(DstLabel, 0, 2);
    grid->addWidget(SrcList, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(DstList, 1, 2);
    grid->addLayout(order, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(Panel2, 1);

    auto *Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_s);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btOK = new QPushButton(u"OK"_s, Panel1);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    BitBtn2 = new QPushButton(u"Abbrechen"_s, Panel1);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    // Without this, Cancel would become the default button when it has the focus, and Enter would
    // no longer mean OK.
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn2);
    layout->addWidget(Panel1);

    // wide enough for the longest field names in this font
    resize(440, 310);

    auto *KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    auto *Translator1 = new TTranslator(this);
    Translator1->setObjectName(u"Translator1"_s);

    // Wraps a member handler so that it runs through RunGuarded. The lambda takes no arguments, so
    // one handler can serve both clicked and itemDoubleClicked, whose arguments Qt then drops.
    const auto guarded = [this](void (TfFeldauswahl::*handler)()) {
        return [this, handler] { RunGuarded(this, u"Feldauswahl"_s, [&] { (this->*handler)(); }); };
    };
    connect(IncludeBtn, &QToolButton::clicked, this, guarded(&TfFeldauswahl::IncludeBtnClick));
    connect(ExcludeBtn, &QToolButton::clicked, this, guarded(&TfFeldauswahl::ExcludeBtnClick));
    connect(IncAllBtn, &QToolButton::clicked, this, guarded(&TfFeldauswahl::IncAllBtnClick));
    connect(ExAllBtn, &QToolButton::clicked, this, guarded(&TfFeldauswahl::ExcAllBtnClick));
    connect(sbUp, &QToolButton::clicked, this, guarded(&TfFeldauswahl::sbUpClick));
    connect(sbDown, &QToolButton::clicked, this, guarded(&TfFeldauswahl::sbDownClick));
    // The double click has already selected the line, so the button's handler finds it as the
    // selection and moves it.
    connect(SrcList, &QListWidget::itemDoubleClicked, this,
            guarded(&TfFeldauswahl::IncludeBtnClick));
    connect(DstList, &QListWidget::itemDoubleClicked, this,
            guarded(&TfFeldauswahl::ExcludeBtnClick));
    connect(btOK, &QPushButton::clicked, this, guarded(&TfFeldauswahl::btOKClick));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it fills and switches the widgets built above. It may also open the
    // dataset.
    FillSrcDst();
}

// done() resets OpenedByForm when it closes the dataset, so the dataset is not closed a second
// time here.
TfFeldauswahl::~TfFeldauswahl()
{
    // made and dropped without being shown
    if (OpenedByForm && TheDataSet)
        TheDataSet->Close();
}

void TfFeldauswahl::addLine(QListWidget *list, const QString &text, int id)
{
    // Lines for the source list need the class that compares alphabetically; lines in the shown
    // list keep the order in which they were added. The list owns the line after addItem.
    QListWidgetItem *line = list == SrcList ? new TSortedLine(text) : new QListWidgetItem(text);
    line->setData(kIdRole, id);
    list->addItem(line);
}

void TfFeldauswahl::FillSrcDst()
{
    if (!TheListView)
        return;
    SrcList->clear();
    DstList->clear();
    if (TheDataSet) {
        Cols.clear();
        // No fields means that the dataset has not been opened yet. The flag is set after Open has
        // returned, so a failed Open is not followed by a Close, and a dataset that already had
        // fields is left open at the end.
        if (TheDataSet->FieldCount() == 0) {
            TheDataSet->Open();
            OpenedByForm = true;
        }
        // One entry per field, with the field index as position. Invisible fields keep an
        // untouched entry, so that Cols[id] fits in btApplyClick.
        Cols.resize(TheDataSet->FieldCount());
        for (int i = 0; i < TheDataSet->FieldCount(); ++i) {
            const TField &field = TheDataSet->Fields(i);
            if (!field.Visible())
                continue;
            // a column captioned with blanks only is offered by its field's name, so that
            // the entry can be seen and chosen; the column keeps its own caption
            const QString entryText =
                field.DisplayName().trimmed().isEmpty() ? field.FieldName() : field.DisplayName();
            addLine(SrcList, entryText, i);
            const int column = TheListView->FindColumnTag(i);
            TCol &entry = Cols[i];
            entry.Caption = entryText;
            entry.DisplayName = field.DisplayName();
            // A column on show keeps its present width; -1 marks a field without a column, whose
            // width btApplyClick measures.
            entry.Width = column >= 0 ? TheListView->GetColumnWidth(column) : -1;
            entry.Alignment = IsNumericFieldType(field.DataType()) ? Qt::AlignRight : Qt::AlignLeft;
            entry.Tag = i;
        }
    } else if (Cols.isEmpty()) {
        // Without a dataset the list view's own columns are the choice. They are copied to Cols
        // because btApplyClick deletes them before it builds the new ones.
        for (int c = 0; c < TheListView->ColumnCount(); ++c) {
            const TListColumn &column = *TheListView->Column(c);
            addLine(SrcList, column.Caption(), column.Tag());
            Cols.append(TCol{column.Caption(), column.Caption(), TheListView->GetColumnWidth(c),
                             flagOf(column.Alignment()), column.Tag()});
        }
    } else {
        // Cols was filled earlier, so its entries are offered again, including those whose column
        // the list view no longer has.
        for (const TCol &entry : std::as_const(Cols))
            addLine(SrcList, entry.Caption, entry.Tag);
    }

    // Moves one line by its id and skips an id without a source line, such as a column of an
    // invisible field. Called in the order of the list view, it gives the shown list that same
    // order.
    const auto moveAcross = [this](int id) {
        const int i = findId(SrcList, id);
        if (i < 0)
            return;
        QListWidgetItem *line = SrcList->takeItem(i);
        addLine(DstList, line->text(), id);
        delete line;
    };
    if (TheOrientation == lvoColumns) {
        for (int c = 0; c < TheListView->ColumnCount(); ++c)
            moveAcross(TheListView->Column(c)->Tag());
    } else {
        // In row mode the rows stand for the fields, and each row's data is the field's id.
        for (int r = 0; r < TheListView->ItemsCount(); ++r)
            moveAcross(int(TheListView->RowData(r)));
    }
    SetButtons();
}

// takeItem moves the later lines up, so going backwards keeps the indexes still to come valid.
// Selected lines A, B and C therefore arrive in the shown list as C, B, A, while the source list
// sorts them in.
void TfFeldauswahl::MoveSelected(QListWidget *List, QListWidget *Items)
{
    // from the last line up: the lines arrive in reverse order
    for (int i = List->count() - 1; i >= 0; --i) {
        if (!List->item(i)->isSelected())
            continue;
        QListWidgetItem *line = List->takeItem(i);
        addLine(Items, line->text(), idOf(line));
        delete line;
    }
    btOK->setEnabled(DstList->count() > 0);
}

// The topmost selected line, or -1. Callers ask before they move anything, since the selection
// leaves with the lines.
int TfFeldauswahl::GetFirstSelection(const QListWidget *List)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->isSelected())
            return i;
    return -1;
}

void TfFeldauswahl::SetItem(QListWidget *List, int Index)
{
    List->setFocus();
    const int count = List->count();
    if (Index < 0)
        Index = 0;
    if (Index > count - 1)
        Index = count - 1;
    if (count > 0) {
        List->clearSelection();
        List->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
    }
    SetButtons();
}

// The buttons follow whether the lists have lines, not what is selected, so the handlers must cope
// with a click that has nothing to move.
void TfFeldauswahl::SetButtons()
{
    const bool source = SrcList->count() > 0;
    const bool shown = DstList->count() > 0;
    IncludeBtn->setEnabled(source);
    IncAllBtn->setEnabled(source);
    ExcludeBtn->setEnabled(shown);
    ExAllBtn->setEnabled(shown);
    sbUp->setEnabled(shown);
    sbDown->setEnabled(shown);
    btOK->setEnabled(shown);
}

void TfFeldauswahl::IncludeBtnClick()
{
    const int index = GetFirstSelection(SrcList);
    MoveSelected(SrcList, DstList);
    SetItem(SrcList, index);
}

void TfFeldauswahl::ExcludeBtnClick()
{
    const int index = GetFirstSelection(DstList);
    MoveSelected(DstList, SrcList);
    SetItem(DstList, index);
}

void TfFeldauswahl::IncAllBtnClick()
{
    // Takes the top line until none is left, so the fields are added in alphabetical order behind
    // those already shown.
    while (SrcList->count() > 0) {
        QListWidgetItem *line = SrcList->takeItem(0);
        addLine(DstList, line->text(), idOf(line));
        delete line;
    }
    SetItem(SrcList, 0);
}

void TfFeldauswahl::ExcAllBtnClick()
{
    while (DstList->count() > 0) {
        QListWidgetItem *line = DstList->takeItem(0);
        addLine(SrcList, line->text(), idOf(line));
        delete line;
    }
    // The list is empty now, so SetItem selects nothing and just sets the focus and the buttons.
    SetItem(DstList, -1);
    btOK->setEnabled(false);
}

void TfFeldauswahl::sbUpClick()
{
    const int i = DstList->currentRow();
    if (i < 1)
        return;
    // The line is taken out before it is put back in, so the new index counts in the shortened
    // list. Position i - 1 is not affected by that, and the neighbour above slides down.
    DstList->insertItem(i - 1, DstList->takeItem(i));
    DstList->setCurrentRow(i - 1, QItemSelectionModel::ClearAndSelect);
}

void TfFeldauswahl::sbDownClick()
{
    const int i = DstList->currentRow();
    if (i < 0 || i >= DstList->count() - 1)
        return;
    // Once the line is out, its lower neighbour has moved to i, so i + 1 is the place behind it:
    // moving A down in A, B, C goes through B, C to B, A, C.
    DstList->insertItem(i + 1, DstList->takeItem(i));
    DstList->setCurrentRow(i + 1, QItemSelectionModel::ClearAndSelect);
}

void TfFeldauswahl::DstListStartDrag()
{
    iDragged = DstList->currentRow();
}

void TfFeldauswahl::DstListDragDrop()
{
    // Read before the move, because taking the line out can change the current row.
    const int target = DstList->currentRow();
    if (iDragged >= 0 && iDragged < DstList->count() && target >= 0 && target != iDragged) {
        // The line takes over the row number of the target. In A, B, C, D, dragging A onto C gives
        // B, C, A, D, and dragging D onto B gives A, D, B, C: downwards it lands behind the
        // target, upwards before it.
        DstList->insertItem(target, DstList->takeItem(iDragged));
        DstList->setCurrentRow(target, QItemSelectionModel::ClearAndSelect);
    }
    // Forgets the start row, so a drop without a new DstListStartDrag moves nothing.
    iDragged = -1;
    btOK->setEnabled(DstList->count() > 0);
}

// Uses the list view and the dataset unchecked; btApplyClick has tested both, and the index,
// before it calls this.
int TfFeldauswahl::measuredWidth(int field, const QString &caption) const
{
    return TheListView->FieldColumnWidth(TheDataSet->Fields(field), caption);
}

// Carries the choice over to the list view without closing the dialog. Column mode throws all
// columns away and builds them in the order of the shown list; row mode compares and changes what
// differs.
void TfFeldauswahl::btApplyClick()
{
    if (!TheListView)
        return;
    // An empty choice leaves the list view as it was.
    if (DstList->count() == 0) {
        btOK->setEnabled(false);
        return;
    }
    TDBListViewPreload &list = *TheListView;
    if (TheOrientation == lvoColumns) {
        // Holds back repainting while the columns are missing or half built; it is switched on
        // again once the sort column is valid.
        list.setUpdatesEnabled(false);
        list.Clear();
        while (list.ColumnCount() > 0)
            list.DeleteLastColumn();
        list.SetUseColumnTags(true);
        for (int i = 0; i < DstList->count(); ++i) {
            const int id = idOf(DstList->item(i));
            TListColumn *column = list.AddColumn();
            // The tag ties the column to its field whatever its position, and FillSrcDst finds the
            // column by it the next time.
            column->SetTag(id);
            QString caption;
            // These values stay for an id that has neither a field nor an entry in Cols: no
            // caption, 50 wide, left-aligned.
            int width = 50;
            TAlignment alignment = taLeftJustify;
            if (TheDataSet) {
                if (id >= 0 && id < TheDataSet->FieldCount()) {
                    const TField &field = TheDataSet->Fields(id);
                    // Taken from the field and not from the line, because the line of a blank
                    // caption shows the field name instead.
                    caption = field.DisplayName();
                    alignment =
                        IsNumericFieldType(field.DataType()) ? taRightJustify : taLeftJustify;
                    // A width of 1 or more is the one the column had when the dialog was filled.
                    // For 0 or -1 the width is measured from the field and its caption.
                    const int wanted = id < Cols.size() ? Cols[id].Width : -1;
                    width = wanted >= 1 ? wanted : measuredWidth(id, caption);
                }
            } else {
                // Searches from the end, so of several entries with the same tag the last one
                // counts.
                const auto entry = std::find_if(Cols.crbegin(), Cols.crend(),
                                                [id](const TCol &c) { return c.Tag == id; });
                if (entry != Cols.crend()) {
                    caption = entry->DisplayName;
                    width = entry->Width;
                    alignment = listAlignment(entry->Alignment);
                }
            }
            column->SetCaption(caption);
            column->SetAlignment(alignment);
            list.SetColumnWidth(column->Index(), width);
        }
        // There may be fewer columns than before: sorting by column 5 with three columns left
        // falls back to column 0.
        if (list.SortColumn() > list.ColumnCount() - 1)
            list.SetSortColumn(list.ColumnCount() > 0 ? 0 : -1);
        list.setUpdatesEnabled(true);
    } else {
        // The chosen ids in list order, used twice: to add the rows that are missing and to find
        // those no longer wanted.
        QList<int> chosen;
        for (int i = 0; i < DstList->count(); ++i)
            chosen.append(idOf(DstList->item(i)));
        list.ItemsBeginUpdate();
        for (int i = 0; i < DstList->count(); ++i) {
            const int id = chosen[i];
            bool present = false;
            // A row that already stands for this field is left alone and so keeps its contents.
            for (int r = 0; r < list.ItemsCount() && !present; ++r)
                present = list.RowData(r) == id;
            if (present)
                continue;
            // Without a new row the adding stops, but the update is still ended and unwanted rows
            // are still removed below.
            TListItem *row = list.AddNewItem();
            if (!row)
                break;
            row->SetCaption(DstList->item(i)->text());
            row->SetData(id);
            row->SetSubItems({QString(), QString()});
            row->SetImageIndex(rowImageOf(TheDataSet, id));
        }
        list.ItemsEndUpdate();
        // From the last row up, because deleting a row shifts the ones behind it.
        for (int r = list.ItemsCount() - 1; r >= 0; --r)
            if (!chosen.contains(int(list.RowData(r))))
                list.DeleteItem(r);
    }
    // Column types cached for the former layout must not be applied to the new one.
    list.InvalidateColumnTypeCache();
}

void TfFeldauswahl::btOKClick()
{
    // btApplyClick returns no result, so the count is tested again below: with an empty choice the
    // dialog stays open.
    btApplyClick();
    if (DstList->count() > 0)
        accept();
}

// QDialog's accept and reject both end here, so the dataset is closed after OK and after Cancel
// alike. The flag is cleared before Close, so the destructor does not try again even if Close
// raises an error.
void TfFeldauswahl::done(int result)
{
    if (OpenedByForm && TheDataSet) {
        OpenedByForm = false;
        TheDataSet->Close();
    }
    QDialog::done(result);
}

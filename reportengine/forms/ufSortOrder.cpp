/*
 * Builds an order text by picking from the dataset's fields on the left into a list of entries on
 * the right. The constructor fills the left list first and then parses the old order, because the
 * parser takes its labels from the left list. Items on both sides carry their field's index as
 * item data, which ties an entry to its field whatever its text or row. Picking copies, so the
 * left list keeps its rows; accept turns the right list back into text with the real field names.
 * The dataset must outlive the dialog, as accept and the destructor still use it.
 */
#include "reportengine/forms/ufSortOrder.h"

#include "foundation/UtStrin.h"
#include "platform/DataSet.h"
#include "platform/Guard.h"
#include "ui/uTEdit.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Item data role under which the items of both lists keep the index of their field in the dataset.
constexpr int SortOrderFieldRole = Qt::UserRole;

QToolButton *MakeSortOrderButton(QWidget *parent, const QString &name, const QString &text,
                                 const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setFixedSize(28, 24);
    return b;
}

} // namespace

TfSortOrder::TfSortOrder(QWidget *owner, TDataSet *aDataSet, const QString &oldOrder,
                         const QString &caption)
    : QDialog(owner), m_dataSet(aDataSet)
{
    setObjectName(QStringLiteral("fSortOrder"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Sortierung festlegen") : caption);
    setFixedSize(370, 268);

    SrcList = new QListWidget(this);
    SrcList->setObjectName(QStringLiteral("SrcList"));
    // Include takes several rows at once; DstList keeps Qt's default single selection, so its
    // actions work on the current row alone.
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorted by label, so a row number here is not a field index.
    SrcList->setSortingEnabled(true);
    DstList = new QListWidget(this);
    DstList->setObjectName(QStringLiteral("DstList"));
    DstList->setDragDropMode(QAbstractItemView::InternalMove);
    DstList->setDefaultDropAction(Qt::MoveAction);
    edFeldname = new QLineEdit(this);
    edFeldname->setObjectName(QStringLiteral("edFeldname"));

    btnInclude = MakeSortOrderButton(this, QStringLiteral("btnInclude"), QStringLiteral(">"),
                                     QStringLiteral("Feld übernehmen"));
    btnIncludeAll = MakeSortOrderButton(this, QStringLiteral("btnIncludeAll"), QStringLiteral(">>"),
                                        QStringLiteral("Alle übernehmen"));
    btnExclude = MakeSortOrderButton(this, QStringLiteral("btnExclude"), QStringLiteral("<"),
                                     QStringLiteral("Feld entfernen"));
    btnExcludeAll = MakeSortOrderButton(this, QStringLiteral("btnExcludeAll"), QStringLiteral("<<"),
                                        QStringLiteral("Alle entfernen"));
    btnUp = MakeSortOrderButton(this, QStringLiteral("btnUp"), QStringLiteral("▲"),
                                QStringLiteral("Nach oben"));
    btnDown = MakeSortOrderButton(this, QStringLiteral("btnDown"), QStringLiteral("▼"),
                                  QStringLiteral("Nach unten"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Vorhandene Felder:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sortierung:"), this), 0, 2);
    grid->addWidget(SrcList, 1, 0, 2, 1);
    auto *middle = new QVBoxLayout;
    for (QToolButton *b : {btnIncludeAll, btnInclude, btnExclude, btnExcludeAll})
        middle->addWidget(b);
    middle->addSpacing(12);
    middle->addWidget(btnUp);
    middle->addWidget(btnDown);
    middle->addStretch();
    grid->addLayout(middle, 1, 1, 2, 1);
    grid->addWidget(DstList, 1, 2);
    grid->addWidget(edFeldname, 2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnInclude, &QToolButton::clicked, this, [this] { Include(); });
    connect(btnIncludeAll, &QToolButton::clicked, this, [this] { IncludeAll(); });
    connect(btnExclude, &QToolButton::clicked, this, [this] { Exclude(); });
    connect(btnExcludeAll, &QToolButton::clicked, this, [this] { ExcludeAll(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveUp(); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveDown(); });
    connect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { Include(); });
    connect(DstList, &QListWidget::itemDoubleClicked, this, [this] { Exclude(); });
    connect(DstList, &QListWidget::itemSelectionChanged, this, [this] { FollowSelection(); });
    // textEdited fires for typing only, not for the setText in FollowSelection, so showing an
    // entry does not write back to it. Typing changes the entry's text but leaves its field index
    // alone.
    connect(edFeldname, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (QListWidgetItem *item = DstList->currentItem(); item && item->isSelected())
            item->setText(text);
    });
    // A dropped entry becomes the selected one.
    connect(DstList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int, int, const QModelIndex &, int row) {
                const int to = row > DstList->count() - 1 ? DstList->count() - 1 : row;
                if (to >= 0)
                    DstList->setCurrentRow(to);
            });

    if (m_dataSet) {
        if (m_dataSet->FieldCount() == 0) {
            m_dataSet->Open();
            // Remembered so that the destructor closes only a dataset this dialog opened itself.
            m_openedDataSet = true;
        }
        for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
            auto *item = new QListWidgetItem(m_dataSet->Fields(i).DisplayLabel());
            item->setData(SortOrderFieldRole, i);
            SrcList->addItem(item);
        }
    }
    ReadOrder(oldOrder);
    UpdateButtons();
}

TfSortOrder::~TfSortOrder()
{
    if (m_openedDataSet && m_dataSet)
        m_dataSet->Close();
}

// Appends one entry to DstList for each part of the text whose field the dataset knows. Empty
// parts and unknown fields are passed over, repeated fields are kept, and without a dataset
// nothing is read.
void TfSortOrder::ReadOrder(const QString &order)
{
    if (!m_dataSet)
        return;
    // The added semicolon ends the last entry, so indexOf finds one in every pass: "NAME;ORT"
    // becomes "NAME;ORT;", the first pass takes NAME and leaves "ORT;".
    QString rest = order + QLatin1Char(';');
    while (rest.size() > 2) {
        const qsizetype p = rest.indexOf(QLatin1Char(';'));
        const QString entry = rest.left(p).trimmed();
        rest.remove(0, p + 1);
        if (entry.isEmpty())
            continue;
        // The lookup needs the bare field name; the suffix is put back below, behind the label.
        const TField *field = m_dataSet->FindField(StripBracketPart(entry));
        if (!field)
            continue;
        // The matching item has to be searched by its stored index, since the rows follow the
        // labels.
        const int index = field->Index();
        for (int i = 0; i < SrcList->count(); ++i)
            if (SrcList->item(i)->data(SortOrderFieldRole).toInt() == index) {
                AddDst(SrcList->item(i)->text() + BracketPart(entry), index);
                break;
            }
    }
}

// Appends at the end without looking for duplicates; the list takes ownership of the new item.
void TfSortOrder::AddDst(const QString &text, int fieldIndex)
{
    auto *item = new QListWidgetItem(text);
    item->setData(SortOrderFieldRole, fieldIndex);
    DstList->addItem(item);
}

// Copies the selected fields to the end of DstList; the source rows stay, so a field can be picked
// again.
void TfSortOrder::Include()
{
    QList<int> selected;
    for (int i = 0; i < SrcList->count(); ++i)
        if (SrcList->item(i)->isSelected())
            selected << i;
    if (selected.isEmpty())
        return;
    // From the last selected to the first, as the list view hands them over.
    for (qsizetype k = selected.size() - 1; k >= 0; --k) {
        // With rows 1 and 3 selected, row 3 is appended first and row 1 after it.
        const QListWidgetItem *src = SrcList->item(selected[k]);
        // A bracket in the label itself is cut off, because accept hands the entry's text to
        // BracketPart and would carry it over as a suffix of the field name.
        const qsizetype bracket = src->text().indexOf(u'[');
        AddDst(bracket < 0 ? src->text() : src->text().left(bracket),
               src->data(SortOrderFieldRole).toInt());
    }
    SrcList->clearSelection();
    // Selects the topmost of the picked rows again, row 1 of rows 1 and 3, so the next press adds
    // that field once more.
    const int again = std::min(selected.first(), SrcList->count() - 1);
    if (again >= 0)
        SrcList->setCurrentRow(again);
    UpdateButtons();
}

// Appends all fields in the label order of SrcList behind what DstList already holds; pressing it
// twice enters each field twice.
void TfSortOrder::IncludeAll()
{
    for (int i = 0; i < SrcList->count(); ++i)
        AddDst(SrcList->item(i)->text(), SrcList->item(i)->data(SortOrderFieldRole).toInt());
    SrcList->clearSelection();
    if (SrcList->count() > 0)
        SrcList->setCurrentRow(0);
    UpdateButtons();
}

void TfSortOrder::Exclude()
{
    const int row = DstList->currentRow();
    // A row can be current without being selected, and then nothing is removed. takeItem only
    // detaches the item and leaves it to the caller, hence the delete.
    if (row >= 0 && DstList->item(row)->isSelected())
        delete DstList->takeItem(row);
    UpdateButtons();
}

// clear deletes the items as well; UpdateButtons then finds no current entry and empties the edit.
void TfSortOrder::ExcludeAll()
{
    DstList->clear();
    UpdateButtons();
}

// Moves the current entry by offset, which the callers give as -1 or 1. Nothing happens without a
// current entry or at the end of the list, so the arrow buttons may stay enabled there.
void TfSortOrder::SwapWith(int offset)
{
    const int row = DstList->currentRow();
    const int other = row + offset;
    if (row < 0 || other < 0 || other >= DstList->count())
        return;
    // The target row still holds after the removal: moving B down in A, B, C leaves A, C, and
    // inserting at row 2 gives A, C, B. The same item is put back, so its field index travels with
    // it.
    QListWidgetItem *item = DstList->takeItem(row);
    DstList->insertItem(other, item);
    // Keeps the moved entry current, so repeated presses carry the same one further.
    DstList->setCurrentRow(other);
    UpdateButtons();
}

void TfSortOrder::MoveUp()
{
    SwapWith(-1);
}

void TfSortOrder::MoveDown()
{
    SwapWith(1);
}

// Goes by whether the lists hold entries, not by what is selected; Include, Exclude and SwapWith
// check that themselves.
void TfSortOrder::UpdateButtons()
{
    const bool src = SrcList->count() > 0;
    const bool dst = DstList->count() > 0;
    btnInclude->setEnabled(src);
    btnIncludeAll->setEnabled(src);
    btnExclude->setEnabled(dst);
    btnExcludeAll->setEnabled(dst);
    btnUp->setEnabled(dst);
    btnDown->setEnabled(dst);
    FollowSelection();
}

// Shows the selected entry in the edit. Without one the edit is emptied and locked, as typing
// would have no entry to change.
void TfSortOrder::FollowSelection()
{
    const QListWidgetItem *item = DstList->currentItem();
    if (!item || !item->isSelected()) {
        edFeldname->clear();
        LockField(edFeldname, lockDisabled);
    } else {
        edFeldname->setText(item->text());
        LockField(edFeldname, lockNone);
    }
}

// Writes the entries from top to bottom, so the row order of DstList is the order of the text.
void TfSortOrder::accept()
{
    QString order;
    for (int i = 0; i < DstList->count(); ++i) {
        const QListWidgetItem *item = DstList->item(i);
        const int index = item->data(SortOrderFieldRole).toInt();
        // Guards the Fields call below: an entry without a valid index is left out of the text.
        if (!m_dataSet || index < 0 || index >= m_dataSet->FieldCount())
            continue;
        // The name comes from the field, not from the label, so text typed in the edit counts only
        // for the part BracketPart finds: "Ort[2]" on a field ORT gives "ORT[2];".
        order +=
            m_dataSet->Fields(index).FieldName() + BracketPart(item->text()) + QLatin1Char(';');
    }
    // Set before the base class closes the dialog, so the caller finds it when exec returns.
    SortOrderStr = order;
    QDialog::accept();
}

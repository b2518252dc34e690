/*
 * Lets the user edit a dataset filter as up to three tabs of conditions, where the conditions of
 * one tab form a group and the groups are joined by OR. The old filter string is parsed into a
 * definition owned by the dialog, and the tabs, list and input fields are views of that flat list
 * of conditions. Edits go to the definition first, then ShowTab rebuilds the list and RowSelected
 * refills the input fields. The filter string is built again only on OK, so a cancelled dialog
 * hands nothing back. The last function plugs this dialog and the sort order and SQL filter
 * dialogs into the property editor.
 */
#include "reportengine/forms/ufDataSetFilter.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "reportengine/forms/uPropertyEditor.h"
#include "reportengine/forms/ufSQLFilter.h"
#include "reportengine/forms/ufSortOrder.h"
#include "reportengine/ucInvoiceUtils.h"
#include "ui/uTEdit.h"

#include <QtGui/QPalette>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Has to match the number of tabs the constructor adds, because ShowTab uses it to limit the tab
// index.
constexpr int DataSetFilterMaxGroups = 3;
// The data list view's shade of every second row (AlternateRowColor of the list view, whose
// header cannot share a translation unit with the report engine's).
constexpr TColor DataSetFilterShade = 0xF8F8E0;

QToolButton *MakeDataSetFilterButton(QWidget *parent, const QString &name, const QString &text,
                                     const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace

TfDataSetFilter::TfDataSetFilter(QWidget *owner, TDataSet *aDataSet, const QString &oldFilter)
    : QDialog(owner), m_dataSet(aDataSet), m_def(std::make_unique<TDataSetFilterDef>())
{
    setObjectName(QStringLiteral("fDataSetFilter"));
    setWindowTitle(QStringLiteral("Filterdefinition"));
    setFixedSize(537, 315);

    tcGroups = new QTabBar(this);
    tcGroups->setObjectName(QStringLiteral("tcGroups"));
    tcGroups->addTab(QStringLiteral("Bedingung 1"));
    tcGroups->addTab(QStringLiteral("...oder Bedingung 2"));
    tcGroups->addTab(QStringLiteral("...oder Bedingung 3"));
    tcGroups->setDrawBase(false);

    lvConditions = new QTreeWidget(this);
    lvConditions->setObjectName(QStringLiteral("lvConditions"));
    lvConditions->setRootIsDecorated(false);
    lvConditions->setUniformRowHeights(true);
    lvConditions->setSelectionMode(QAbstractItemView::SingleSelection);
    lvConditions->setHeaderLabels(
        {QStringLiteral("Feldname"), QStringLiteral("OP"), QStringLiteral("Wert")});
    lvConditions->header()->setStretchLastSection(true);
    lvConditions->setColumnWidth(0, 140);
    lvConditions->setColumnWidth(1, 60);
    lvConditions->headerItem()->setTextAlignment(1, Qt::AlignCenter);

    cbFeld = new QComboBox(this);
    cbFeld->setObjectName(QStringLiteral("cbFeld"));
    cbFeld->setMinimumWidth(140);
    cbOp = new QComboBox(this);
    cbOp->setObjectName(QStringLiteral("cbOp"));
    // The operators are added in enum order, so a combo index is also the TCompOp value.
    // RowSelected and AddClick cast between the two and depend on this.
    for (int op = 0; op < CompOpCount; ++op)
        cbOp->addItem(CompOpDisplayName(TCompOp(op)));
    edWert = new QLineEdit(this);
    edWert->setObjectName(QStringLiteral("edWert"));
    btnAdd = new QPushButton(QStringLiteral("einfügen"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    cbIsNumeric = new QCheckBox(QStringLiteral("als Zahl vergleichen"), this);
    cbIsNumeric->setObjectName(QStringLiteral("cbIsNumeric"));
    btnNew = MakeDataSetFilterButton(this, QStringLiteral("btnNew"), QStringLiteral("Neu"),
                                     QStringLiteral("Felder löschen"));
    btnDelete = MakeDataSetFilterButton(this, QStringLiteral("btnDelete"), QStringLiteral("–"),
                                        QStringLiteral("Eintrag löschen"));
    btnDeleteAll = MakeDataSetFilterButton(this, QStringLiteral("btnDeleteAll"),
                                           QStringLiteral("alle löschen"),
                                           QStringLiteral("alle Bedingungen löschen"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(tcGroups);
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsGroup"));
    page->setAutoFillBackground(true);
    // Adding the controls to this layout makes page their parent, although they were created with
    // the dialog as parent.
    auto *pageLayout = new QGridLayout(page);
    pageLayout->addWidget(lvConditions, 0, 0, 1, 6);
    pageLayout->addWidget(new QLabel(QStringLiteral("Feld"), page), 1, 0);
    pageLayout->addWidget(new QLabel(QStringLiteral("Operation"), page), 1, 1);
    pageLayout->addWidget(new QLabel(QStringLiteral("Wert"), page), 1, 2);
    pageLayout->addWidget(cbFeld, 2, 0);
    pageLayout->addWidget(cbOp, 2, 1);
    pageLayout->addWidget(edWert, 2, 2);
    pageLayout->addWidget(btnAdd, 2, 3);
    pageLayout->addWidget(cbIsNumeric, 3, 2);
    auto *small = new QHBoxLayout;
    small->addWidget(btnNew);
    small->addWidget(btnDelete);
    small->addWidget(btnDeleteAll);
    pageLayout->addLayout(small, 3, 3, 1, 3);
    layout->addWidget(page, 1);
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // tabBarClicked reports -1 for a click beside the tabs, hence the check.
    connect(tcGroups, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab >= 0)
            ShowTab(tab);
    });
    connect(lvConditions, &QTreeWidget::itemSelectionChanged, this, [this] { RowSelected(); });
    // activated fires only when the user picks an entry. The index changes made by RowSelected
    // therefore do not enable the button.
    connect(cbFeld, &QComboBox::activated, this, [this] { btnAdd->setEnabled(true); });
    connect(edWert, &QLineEdit::textChanged, this, [this] { UpdateNumeric(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        RunGuarded(this, QStringLiteral("Bedingung speichern"), [this] { AddClick(); });
    });
    connect(btnNew, &QToolButton::clicked, this, [this] { NewClick(); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { DeleteClick(); });
    connect(btnDeleteAll, &QToolButton::clicked, this, [this] { DeleteAllClick(); });

    m_def->SetFilterStr(oldFilter);
    if (m_dataSet) {
        // The field list is needed to fill the combo box, so a dataset that has no fields yet is
        // opened here.
        if (m_dataSet->FieldCount() == 0)
            m_dataSet->Open();
        // Each entry carries its field index as item data. AddClick uses it to find the database
        // field name behind the display label.
        for (int i = 0; i < m_dataSet->FieldCount(); ++i)
            cbFeld->addItem(m_dataSet->Fields(i).DisplayLabel(), i);
    }
    edWert->clear();
    // Also clears the field that the combo box selected by itself when its first entry was added,
    // so the dialog starts with empty inputs.
    ShowTab(0);
}

TfDataSetFilter::~TfDataSetFilter() = default;

// The group is not stored but counted: a condition's Conjunction links it to the condition after
// it, so each cjOR before index starts a new group. With conditions A (cjOR), B and C, A is in
// group 0, and B and C are in group 1. The Conjunction of the last condition is never counted.
int TfDataSetFilter::GroupOf(int index) const
{
    int group = 0;
    for (int i = 0; i < index && i < m_def->Count(); ++i)
        if (m_def->GetItems(i)->Conjunction == cjOR)
            ++group;
    return group;
}

int TfDataSetFilter::GroupCount() const
{
    return m_def->Count() == 0 ? 0 : GroupOf(m_def->Count() - 1) + 1;
}

int TfDataSetFilter::CurrentTab() const
{
    return tcGroups->currentIndex();
}

void TfDataSetFilter::ShowTab(int tab)
{
    if (m_def->Count() == 0)
        tab = 0;
    // Allows the existing groups plus one empty tab after them, so no group number is skipped.
    // With one group, a request for tab 2 gives min(2, 1, 2) = 1.
    tab = std::min({tab, GroupCount(), DataSetFilterMaxGroups - 1});
    tab = std::max(tab, 0);
    {
        const QSignalBlocker block(tcGroups);
        tcGroups->setCurrentIndex(tab);
    }
    // Clearing the list would otherwise call RowSelected while m_shown and the rows do not match.
    // The call at the end does that work once.
    const QSignalBlocker block(lvConditions);
    lvConditions->clear();
    m_shown.clear();
    const QColor shade = ColorToQColor(DataSetFilterShade);
    for (int i = 0; i < m_def->Count(); ++i) {
        if (GroupOf(i) != tab)
            continue;
        const TDataSetFilterDefItem *c = m_def->GetItems(i);
        const QString value = c->FieldValue.toString();
        // The quotes only show that a value is compared as text; they are not part of FieldValue.
        auto *row = new QTreeWidgetItem(
            {c->AliasName, CompOpToken(c->Operation),
             c->IsNumeric ? value : QLatin1Char('"') + value + QLatin1Char('"')});
        row->setTextAlignment(1, Qt::AlignCenter);
        if (m_shown.size() % 2 == 0)
            for (int col = 0; col < 3; ++col)
                row->setBackground(col, shade);
        lvConditions->addTopLevelItem(row);
        // Maps the visible row to the index in the definition. If tab 1 shows conditions 1 and 2,
        // m_shown is [1, 2] and row 1 stands for condition 2.
        m_shown << i;
    }
    RowSelected();
}

int TfDataSetFilter::SelectedCondition() const
{
    const QList<QTreeWidgetItem *> selected = lvConditions->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = lvConditions->indexOfTopLevelItem(selected.first());
    return row >= 0 && row < m_shown.size() ? m_shown[row] : -1;
}

// Switches the inputs between two modes: without a selection they are empty and the button
// inserts, with one they hold the condition and the button saves it. AddClick makes the same
// choice from the selection.
void TfDataSetFilter::RowSelected()
{
    const int index = SelectedCondition();
    if (index < 0) {
        cbFeld->setCurrentIndex(-1);
        cbOp->setCurrentIndex(-1);
        edWert->clear();
        cbIsNumeric->setChecked(false);
        btnAdd->setText(QStringLiteral("einfügen"));
        btnAdd->setEnabled(false);
    } else {
        const TDataSetFilterDefItem *c = m_def->GetItems(index);
        cbFeld->setCurrentIndex(cbFeld->findText(c->AliasName, Qt::MatchExactly));
        cbOp->setCurrentIndex(int(c->Operation));
        edWert->setText(c->FieldValue.toString());
        cbIsNumeric->setChecked(c->IsNumeric);
        btnAdd->setText(QStringLiteral("speichern"));
        btnAdd->setEnabled(true);
    }
    // Needed besides the textChanged connection, which stays silent when the new text equals the
    // old one.
    UpdateNumeric();
}

// Changes only whether the box can be used, not its tick. A box ticked for "12" stays ticked but
// disabled after the text becomes "abc", which is why AddClick checks both states.
void TfDataSetFilter::UpdateNumeric()
{
    double number = 0;
    cbIsNumeric->setEnabled(TryStrToFloat(edWert->text(), number));
}

// Puts item before the condition at index, or at the end if no condition has that index. Inserting
// X at 1 into A, B, C gives A, X, B, C. The existing conditions are copied before Clear empties
// the definition.
void TfDataSetFilter::InsertCondition(int index, std::unique_ptr<TDataSetFilterDefItem> item)
{
    // The list has no insert of its own: rebuild it in the new order.
    std::vector<std::unique_ptr<TDataSetFilterDefItem>> order;
    for (int i = 0; i < m_def->Count(); ++i) {
        if (i == index)
            order.push_back(std::move(item));
        auto copy = std::make_unique<TDataSetFilterDefItem>(m_def.get());
        copy->Assign(*m_def->GetItems(i));
        order.push_back(std::move(copy));
    }
    // item is null here if the loop has already moved it into the list.
    if (item)
        order.push_back(std::move(item));
    m_def->Clear();
    for (auto &c : order)
        m_def->Add(std::move(c));
}

void TfDataSetFilter::AddClick()
{
    const int fieldIndex = cbFeld->currentData().isValid() ? cbFeld->currentData().toInt() : -1;
    if (!m_dataSet || fieldIndex < 0 || fieldIndex >= m_dataSet->FieldCount())
        return;
    // Conjunction is left alone, so saving an edited condition does not move it or its neighbours
    // to another group.
    auto fill = [&](TDataSetFilterDefItem &c) {
        c.Negation = false;
        c.FieldNameDB = m_dataSet->Fields(fieldIndex).FieldName();
        c.AliasName = cbFeld->currentText();
        // With no operator chosen the index is -1, and the first operator is used.
        c.Operation = TCompOp(std::max(cbOp->currentIndex(), 0));
        c.FieldValue = edWert->text();
        c.IsNumeric = cbIsNumeric->isEnabled() && cbIsNumeric->isChecked();
    };
    const int tab = CurrentTab();
    const int selected = SelectedCondition();
    if (selected >= 0) {
        fill(*m_def->GetItems(selected));
    } else {
        auto c = std::make_unique<TDataSetFilterDefItem>(m_def.get());
        fill(*c);
        // A new condition goes to the front of its group, so the group's last condition, which
        // carries the cjOR to the next group, stays last.
        int start = -1;
        for (int i = 0; i < m_def->Count(); ++i)
            if (GroupOf(i) == tab) {
                start = i;
                break;
            }
        if (start >= 0) {
            InsertCondition(start, std::move(c));
        } else {
            // The tab after the last group: the condition before opens the new group.
            if (m_def->Count() > 0)
                m_def->GetItems(m_def->Count() - 1)->Conjunction = cjOR;
            // Appended only after the cjOR is set, while Count() - 1 still names the previous last
            // condition. With two conditions in group 0, the new one gets index 2 and group 1.
            m_def->Add(std::move(c));
        }
    }
    ShowTab(tab);
}

void TfDataSetFilter::NewClick()
{
    lvConditions->clearSelection();
    lvConditions->setCurrentItem(nullptr);
    // Called directly because clearing an empty selection emits no signal, and typed but unsaved
    // input must still be reset.
    RowSelected();
    cbFeld->setFocus();
}

void TfDataSetFilter::DeleteClick()
{
    const int index = SelectedCondition();
    if (index < 0)
        return;
    m_def->DeleteItem(m_def->GetItems(index));
    ShowTab(CurrentTab());
}

void TfDataSetFilter::DeleteAllClick()
{
    if (MessageDlg(QStringLiteral("Sollen alle Filterbedingungen gelöscht werden?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    m_def->Clear();
    ShowTab(0);
}

void TfDataSetFilter::accept()
{
    // Takes over only conditions already stored through btnAdd; text still standing in the input
    // fields is not included.
    FilterStr = m_def->FilterStr();
    QDialog::accept();
}

// Each editor gets the current text in value and overwrites it only when its dialog was accepted.
// On false the caller's value is unchanged.
void InstallSortFilterDialogs()
{
    TPropertyDialogEditors &editors = PropertyDialogEditors();
    editors.SortOrder = [](QWidget *parent, const QString &caption, TDataSet *dataSet,
                           QString &value) {
        TfSortOrder dlg(parent, dataSet, value, caption);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.SortOrderStr;
        return true;
    };
    editors.SQLFilter = [](QWidget *parent, TDataSet *dataSet, QString &value) {
        TfSQLFilter dlg(parent, dataSet, value);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.SQLFilterStr;
        return true;
    };
    editors.DataSetFilter = [](QWidget *parent, TDataSet *dataSet, QString &value) {
        // Without a dataset there would be no fields to choose from, so the dialog is not opened
        // and the result is the same as a cancel.
        if (!dataSet)
            return false;
        TfDataSetFilter dlg(parent, dataSet, value);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.FilterStr;
        return true;
    };
}

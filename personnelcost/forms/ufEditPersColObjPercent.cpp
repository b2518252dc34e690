/*
 * Edits a percentage column: its texts, print visibility, bar display and the column it refers to.
 * The constructor collects possible reference columns from the grid, Fill shows the stored values,
 * CheckOK tests the name and Apply writes everything back. The reference and the bar setting are
 * reached through a cast and are skipped for another column class.
 */
#include "personnelcost/forms/ufEditPersColObjPercent.h"

#include "platform/SysUtils.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfEditPersColObjPercent::TfEditPersColObjPercent(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    setObjectName(u"fEditPersColObjPercent"_s);
    setWindowTitle(u"Prozentangabe"_s);
    edTitle = AddEditRow(u"Titel"_s, u"edTitle"_s);
    edName = AddEditRow(u"Name"_s, u"edName"_s);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Bezugsspalte"_s, this));
    cbColumn = new QComboBox(this);
    cbColumn->setObjectName(u"cbColumn"_s);
    cbColumn->setEditable(true);
    // The scan starts at 1, so column 0 is not offered, and columns without valid sums are left
    // out. Without a grid the list stays empty.
    if (const THalvoniGrid *grid = Column.Grid())
        for (int c = 1; c < grid->ColCount(); ++c)
            if (const TPersColObject *col = grid->GetColObject(c); col && col->SumsValid())
                cbColumn->addItem(col->ColumnName());
    // This must follow the filling, because the first item added to an empty combo box becomes
    // current and would look like a choice.
    cbColumn->setEditText(u"nicht zugewiesen"_s);
    row->addWidget(cbColumn, 1);
    Body()->addLayout(row);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck sichtbar"_s, this);
    cbVisible->setObjectName(u"cbVisible"_s);
    cbShowBar = new QCheckBox(u"Balken anzeigen"_s, this);
    cbShowBar->setObjectName(u"cbShowBar"_s);
    Body()->addWidget(cbVisible);
    Body()->addWidget(cbShowBar);
}

void TfEditPersColObjPercent::Fill()
{
    edTitle->setText(Column().Caption());
    edName->setText(Column().ColumnName());
    cbVisible->setChecked(Column().Visible());
    if (const auto *percent = qobject_cast<const TPersColObjPercent *>(&Column())) {
        // A stored name that is not in the list is shown as free text instead of being dropped.
        const int i = cbColumn->findText(percent->Column());
        if (i >= 0)
            cbColumn->setCurrentIndex(i);
        else if (!percent->Column().isEmpty())
            cbColumn->setEditText(percent->Column());
        cbShowBar->setChecked(percent->ShowBar());
    }
}

bool TfEditPersColObjPercent::CheckOK()
{
    return CheckNameEdit(edName);
}

void TfEditPersColObjPercent::Apply()
{
    Column().SetCaption(edTitle->text());
    Column().SetColumnName(Trim(edName->text()));
    Column().SetVisible(cbVisible->isChecked());
    if (auto *percent = qobject_cast<TPersColObjPercent *>(&Column())) {
        percent->SetShowBar(cbShowBar->isChecked());
        percent->SetColumn(cbColumn->currentText());
    }
}

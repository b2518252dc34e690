/*
 * Builds and runs the dialog for a column that combines two other columns of the grid with one
 * operator. The constructor offers the names of the summable columns in two editable lists, Fill
 * shows the stored operands and operator, and Apply writes the texts and the operator's list
 * position back. The operands travel as plain column names, so a stored name that the grid no
 * longer offers is shown as text and written back unchanged.
 */
#include "personnelcost/forms/ufEditPersColObjCalc.h"

#include "platform/SysUtils.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace EditPersColObjCalcDetail {

// Columns 1..ColCount-1 with sums, except difference and formula columns.
QStringList operandNames(const THalvoniGrid *grid)
{
    QStringList names;
    // Without a grid both lists stay empty, but the operand fields still accept a typed name.
    if (!grid)
        return names;
    for (int c = 1; c < grid->ColCount(); ++c) {
        const TPersColObject *col = grid->GetColObject(c);
        if (col && col->SumsValid() && !qobject_cast<const TPersColObjCalc *>(col) &&
            !qobject_cast<const TPersColObjFormula *>(col))
            names << col->ColumnName();
    }
    return names;
}

QComboBox *operandList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->addItems(items);
    // Has to follow addItems: filling an empty combo box makes the first entry current, which
    // would look like a chosen operand.
    combo->setEditText(u"nicht zugewiesen"_s);
    combo->setMinimumWidth(180);
    return combo;
}

} // namespace EditPersColObjCalcDetail

TfEditPersColObjCalc::TfEditPersColObjCalc(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    using namespace EditPersColObjCalcDetail;
    setObjectName(u"fEditPersColObjCalc"_s);
    setWindowTitle(u"Differenz"_s);
    edTitle = AddEditRow(u"Titel"_s, u"edTitle"_s);
    edName = AddEditRow(u"Name"_s, u"edName"_s);
    const QStringList names = operandNames(Column.Grid());
    auto *row = new QHBoxLayout;
    auto *l1 = new QLabel(u"Bezugsspalte 1"_s, this);
    cbColumn1 = operandList(this, u"cbColumn1"_s, names);
    cbOperator = new QComboBox(this);
    cbOperator->setObjectName(u"cbOperator"_s);
    // The position in this list is the operator code passed to SetOP: 0 is "-", 1 "+", 2 "*", 3
    // "/" and 4 "%". Reordering the entries would change the meaning of existing columns.
    cbOperator->addItems({u"-"_s, u"+"_s, u"*"_s, u"/"_s, u"%"_s});
    cbOperator->setToolTip(u"Operator"_s);
    cbColumn2 = operandList(this, u"cbColumn2"_s, names);
    row->addWidget(l1);
    row->addWidget(cbColumn1, 1);
    row->addWidget(cbOperator);
    row->addWidget(new QLabel(u"Bezugsspalte 2"_s, this));
    row->addWidget(cbColumn2, 1);
    Body()->addLayout(row);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck / in Diagr. sichtbar"_s, this);
    cbVisible->setObjectName(u"cbVisible"_s);
    Body()->addWidget(cbVisible);
}

void TfEditPersColObjCalc::Fill()
{
    const auto *calc = qobject_cast<const TPersColObjCalc *>(&Column());
    edTitle->setText(Column().Caption());
    edName->setText(Column().ColumnName());
    cbVisible->setChecked(Column().Visible());
    if (!calc)
        return;
    // A listed name is selected and an unlisted one put in as text; an empty name without a match
    // leaves the constructor's preset text.
    const auto set = [](QComboBox *combo, const QString &name) {
        const int i = combo->findText(name);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (!name.isEmpty())
            combo->setEditText(name);
    };
    set(cbColumn1, calc->Column1());
    set(cbColumn2, calc->Column2());
    // A code outside the list moves to the nearest end: 7 shows "%", -1 shows "-".
    cbOperator->setCurrentIndex(qBound(0, calc->OP(), 4));
}

bool TfEditPersColObjCalc::CheckOK()
{
    return CheckNameEdit(edName);
}

void TfEditPersColObjCalc::Apply()
{
    auto *calc = qobject_cast<TPersColObjCalc *>(&Column());
    Column().SetCaption(edTitle->text());
    Column().SetColumnName(Trim(edName->text()));
    Column().SetVisible(cbVisible->isChecked());
    if (!calc)
        return;
    calc->SetColumn1(cbColumn1->currentText());
    calc->SetColumn2(cbColumn2->currentText());
    calc->SetOP(cbOperator->currentIndex());
}

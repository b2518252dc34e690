/*
 * Chooses and runs the editor dialog for a row or column of the balance grid, and holds the dialog
 * with the options for expanding rows. Rows are matched by the editor name belonging to their
 * panel type, columns by their class. Each Create function returns a dialog or nullptr, and the
 * matching Edit function shows it modally and turns the outcome into a result for the caller. The
 * options dialog only reads the grid: Take() copies checked input into members, which the caller
 * fetches after OK.
 */
#include "balancepanel/forms/uBalanceDialogs.h"

#include "balancepanel/forms/ufColObjCalc.h"
#include "balancepanel/forms/ufColObjHeadline.h"
#include "balancepanel/forms/ufRowObjAccounts.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// Gives the different dialog classes one common function signature, so that they can stand in a
// table. TDialog must derive from TfRowObjHeadline and take these three arguments.
template <class TDialog>
std::unique_ptr<TfRowObjHeadline> makeRowDialog(TRowObject &Row, const QPoint &ScreenPoint,
                                                QWidget *parent)
{
    return std::make_unique<TDialog>(Row, ScreenPoint, parent);
}

} // namespace

std::unique_ptr<TfRowObjHeadline> CreateRowDialog(TRowObject &Row, const QPoint &ScreenPoint,
                                                  QWidget *parent)
{
    // the row's editor by the one table of editors per kind (RowEditorClassName)
    using TMake = std::unique_ptr<TfRowObjHeadline> (*)(TRowObject &, const QPoint &, QWidget *);
    // Built once, on the first call. The names must match the results of RowEditorClassName
    // exactly; a name without an entry here ends in nullptr, as if the row had nothing to edit, so
    // a new editor needs an entry as well.
    static const std::pair<QString, TMake> dialogs[] = {
        {u"TfRowObjAccounts"_s, makeRowDialog<TfRowObjAccounts>},
        {u"TfRowObjSaldo"_s, makeRowDialog<TfRowObjSaldo>},
        {u"TfRowObjSum"_s, makeRowDialog<TfRowObjSum>},
        {u"TfRowObjText"_s, makeRowDialog<TfRowObjText>},
        {u"TfRowObjCaption"_s, makeRowDialog<TfRowObjCaption>},
        {u"TfRowObjManual"_s, makeRowDialog<TfRowObjManual>},
        {u"TfRowObjCalc"_s, makeRowDialog<TfRowObjCalc>},
        {u"TfRowObjKST"_s, makeRowDialog<TfRowObjKST>},
        {u"TfRowObjWZ"_s, makeRowDialog<TfRowObjWZ>},
        {u"TfRowObjPersStat"_s, makeRowDialog<TfRowObjPersStat>},
        {u"TfRowObjKOA"_s, makeRowDialog<TfRowObjKOA>},
    };
    const QString editor = RowEditorClassName(Row.PanelType());
    for (const auto &[name, make] : dialogs)
        if (name == editor)
            return make(Row, ScreenPoint, parent);
    // a page break, a blank row: nothing to edit
    return nullptr;
}

int EditRowObject(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
{
    std::unique_ptr<TfRowObjHeadline> dialog = CreateRowDialog(Row, ScreenPoint, parent);
    if (!dialog) {
        Beep();
        return rdNothingToEdit;
    }
    // The return value of exec() is not used: it could not tell "next row" from "previous row",
    // which ResultCode() does.
    dialog->exec();
    const int result = dialog->ResultCode();
    // The dialog holds a reference to the row, so it is destroyed before the row is changed
    // further. The result code had to be read before that.
    dialog.reset();
    const TBalanceGrid *grid = Row.Grid();
    // The row's index is checked against the current row count before its height is asked for,
    // since a row may have no grid or no valid place in it. Rows with height 0 keep their folded
    // state.
    if (grid && Row.TheRow() >= 0 && Row.TheRow() < grid->RowCount() &&
        grid->RowHeights(Row.TheRow()) > 0)
        Row.SetFoldedUp(-1);
    return result;
}

std::unique_ptr<QDialog> CreateColumnDialog(TColObject &Column, const QPoint &ScreenPoint,
                                            QWidget *parent)
{
    // the most derived kinds first
    if (auto *c = qobject_cast<TColObjKST *>(&Column))
        return std::make_unique<TfColObjKST>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjWZ *>(&Column))
        return std::make_unique<TfColObjWZ>(*c, ScreenPoint, parent);
    // One column class, two dialogs: the grid's report type decides. A column without a grid gets
    // the general one.
    if (auto *c = qobject_cast<TColObjRange *>(&Column)) {
        if (Column.Grid() && Column.Grid()->Settings().ReportType == repPWstat)
            return std::make_unique<TfColObjRange_PW>(*c, ScreenPoint, parent);
        return std::make_unique<TfColObjRange>(*c, ScreenPoint, parent);
    }
    if (auto *c = qobject_cast<TColObjPlan *>(&Column))
        return std::make_unique<TfColObjPlan>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjManual *>(&Column))
        return std::make_unique<TfColObjManual>(*c, ScreenPoint, parent);
    // The names cross over here: TColObjCalc opens TfColObjCalcTriv, while TColObjCalc2 opens
    // TfColObjCalc.
    if (auto *c = qobject_cast<TColObjCalc *>(&Column))
        return std::make_unique<TfColObjCalcTriv>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjCalc2 *>(&Column))
        return std::make_unique<TfColObjCalc>(*c, ScreenPoint, parent);
    if (auto *c = qobject_cast<TColObjPercent *>(&Column))
        return std::make_unique<TfColObjPercent>(*c, ScreenPoint, parent);
    // This dialog takes a pointer to the general column type, so the cast serves as a test and its
    // result is not kept.
    if (qobject_cast<TColObjHeadline *>(&Column))
        return std::make_unique<TfColObjHeadline>(&Column, ScreenPoint, parent);
    return nullptr;
}

// False means either cancelled or no dialog for this kind; unlike EditRowObject, it gives no beep
// and does not tell the two apart.
bool EditColumnObject(TColObject &Column, const QPoint &ScreenPoint, QWidget *parent)
{
    std::unique_ptr<QDialog> dialog = CreateColumnDialog(Column, ScreenPoint, parent);
    return dialog && dialog->exec() == QDialog::Accepted;
}

// ---- the foot of the host's dialogs ------------------------------------------------------------

QPushButton *AddOkCancelButtons(QDialog *Dialog, QBoxLayout *Layout, std::function<bool()> Take)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *btOK = new QPushButton(u"OK"_s, Dialog);
    btOK->setObjectName(u"btOK"_s);
    // Enter then presses OK, and so runs Take like a click does.
    btOK->setDefault(true);
    auto *btCancel = new QPushButton(u"Abbrechen"_s, Dialog);
    btCancel->setObjectName(u"btCancel"_s);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    Layout->addLayout(buttons);
    // Take moves into the connection and lives as long as that does, so whatever it captures must
    // last as long as the dialog. If it returns false or throws, accept() is not reached and the
    // dialog stays open.
    QObject::connect(btOK, &QPushButton::clicked, Dialog, [Dialog, Take = std::move(Take)] {
        RunGuarded(Dialog, Dialog->windowTitle(), [&] {
            if (Take())
                Dialog->accept();
        });
    });
    // Cancelling skips Take, so unfinished input never blocks the way out.
    QObject::connect(btCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    return btOK;
}

// ---- expansion options ------------------------------------------------------------------------

TfExpandOptions::TfExpandOptions(const TBalanceGrid &Grid, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"TfExpandOptions"_s);
    setWindowTitle(u"Einzelkonten aufklappen"_s);
    auto *layout = new QVBoxLayout(this);

    auto *mode = new QGroupBox(u"Aufklappen in"_s, this);
    auto *modeLayout = new QVBoxLayout(mode);
    rbSingle = new QRadioButton(u"&Einzelkonten (eine Zeile je Konto)"_s, mode);
    rbSingle->setObjectName(u"rbSingle"_s);
    rbGroup = new QRadioButton(u"&Konzernkonten (eine Zeile je Konzernkonto)"_s, mode);
    rbGroup->setObjectName(u"rbGroup"_s);
    // The mode always starts with single accounts; unlike the filter and the side, it is not taken
    // from the grid. Radio buttons exclude each other within their parent, so this pair and the
    // one for the side need separate group boxes.
    rbSingle->setChecked(true);
    modeLayout->addWidget(rbSingle);
    modeLayout->addWidget(rbGroup);
    layout->addWidget(mode);

    auto *filter = new QGroupBox(u"Zeilen zeigen"_s, this);
    auto *filterLayout = new QGridLayout(filter);
    cbFilter = new QComboBox(filter);
    cbFilter->setObjectName(u"cbFilter"_s);
    // in the order of TSingleLineFilter
    cbFilter->addItems({u"alle Konten"_s, u"nur Konten mit Wert ungleich 0"_s,
                        u"nur Konten mit Wert größer als Grenzwert"_s,
                        u"nur Konten mit Wert kleiner als Grenzwert"_s});
    edLimit = new QLineEdit(filter);
    edLimit->setObjectName(u"edLimit"_s);
    auto *filterLabel = new QLabel(u"&Filter:"_s, filter);
    filterLabel->setBuddy(cbFilter);
    auto *limitLabel = new QLabel(u"&Grenzwert:"_s, filter);
    limitLabel->setBuddy(edLimit);
    filterLayout->addWidget(filterLabel, 0, 0);
    filterLayout->addWidget(cbFilter, 0, 1);
    filterLayout->addWidget(limitLabel, 1, 0);
    filterLayout->addWidget(edLimit, 1, 1);
    filterLayout->addWidget(
        new QLabel(u"Ein Konto wird gezeigt, wenn sein Wert in einer der Wertspalten passt."_s,
                   filter),
        2, 0, 1, 2);
    layout->addWidget(filter);

    auto *side = new QGroupBox(u"Die Einzelzeilen stehen"_s, this);
    auto *sideLayout = new QHBoxLayout(side);
    rbBelow = new QRadioButton(u"&unter der Zeile"_s, side);
    rbBelow->setObjectName(u"rbBelow"_s);
    rbAbove = new QRadioButton(u"ü&ber der Zeile"_s, side);
    rbAbove->setObjectName(u"rbAbove"_s);
    sideLayout->addWidget(rbBelow);
    sideLayout->addWidget(rbAbove);
    layout->addWidget(side);

    AddOkCancelButtons(this, layout, [this] { return Take(); });

    // fLimit keeps the exact setting, while the field shows at most two decimals. A limit of 1.239
    // appears rounded to 1.24: with a limit filter active, OK takes the 1.24, otherwise the 1.239
    // stays.
    fLimit = Grid.Settings().SingleLineFValue;
    cbFilter->setCurrentIndex(int(Grid.Settings().SingleLineFilter));
    edLimit->setText(FormatFloat(u"0.##"_s, Grid.Settings().SingleLineFValue));
    (Grid.SingleLineDown() ? rbBelow : rbAbove)->setChecked(true);
    // Called by hand, because the signal is connected only afterwards and would not fire anyway if
    // the index stayed the same.
    enableLimit();

    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this] { enableLimit(); });
}

// The enabled state set here is also what Take() goes by when it decides whether the limit counts.
void TfExpandOptions::enableLimit()
{
    const int filter = cbFilter->currentIndex();
    edLimit->setEnabled(filter == slfGreaterThan || filter == slfLessThan);
}

// Checks first and stores afterwards, so a refused limit leaves the results of an earlier call or
// the initial values untouched.
bool TfExpandOptions::Take()
{
    const int filter = cbFilter->currentIndex();
    double limit = 0;
    // A disabled field is not read: leftover text such as "abc" does no harm once the filter is
    // back on all accounts. On refusal the text is selected, ready to be typed over.
    if (edLimit->isEnabled() && !ReadGermanNumber(edLimit->text(), limit)) {
        edLimit->setFocus();
        edLimit->selectAll();
        MessageDlg(u"Grenzwert: \"%1\" ist keine Zahl."_s.arg(edLimit->text()), mtError, mbOK);
        return false;
    }
    fMode = rbGroup->isChecked() ? 2 : 1;
    fFilter = filter;
    // the limit of a filter without one stays as it was
    fLimit = edLimit->isEnabled() ? limit : fLimit;
    fDown = rbBelow->isChecked();
    return true;
}

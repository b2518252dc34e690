/*
 * Runs the worksheet window's commands for deleting, moving, sorting and formatting rows and
 * columns and for finding or removing an account, together with the dialogs these need. A changing
 * command first asks MayEditOrSay, then shapes the grid's selection to whole rows or columns where
 * it needs them, calls the grid, and ends with ShowRowsChanged. The dialogs change nothing in the
 * grid themselves: they collect values which the window method reads after OK. For row properties
 * the values pass from RowPropertiesOf through TfRowProperties to ApplyRowProperties, which writes
 * the differences. The context menu reuses the menu actions by their object names, and the account
 * last searched for is kept in the window for F3 and as the dialogs' proposal.
 */
#include "balancepanel/forms/uBalanceRowCommands.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "reportengine/uColor.h"
#include "ui/AccountEcho.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

// ---- commands without the window -------------------------------------------------------------

TRowProperties RowPropertiesOf(const TRowObject &Row)
{
    // This copy plays two parts: it fills the dialog, and ApplyRowProperties later compares the
    // dialog's answer with it. A setting that should be editable has to be added here, in the
    // dialog and in ApplyRowProperties alike.
    TRowProperties p;
    p.Font = Row.Font();
    p.Color = Row.Color();
    p.Level = Row.PanelLevel();
    p.Kind = Row.PanelType();
    p.ShowOn = Row.PanelShowOn();
    p.ResultColumn = Row.ResultColumn();
    p.SumSameLevel = Row.SumSameLevel();
    return p;
}

// Writes just the settings that differ between Before and After, and those to the whole selection.
// Rows that had different values therefore keep them where the user changed nothing: with Before
// and After both at level 2, a selected row of level 3 stays at 3. Returns false when there is no
// data row to work on or nothing differs.
bool ApplyRowProperties(TBalanceGrid &Grid, const TRowProperties &Before,
                        const TRowProperties &After)
{
    if (Grid.ViewState().SelectionEmpty())
        return false;
    // Row 0 holds the headings and is cut off: a selection of rows 0 to 5 in a grid with RowCount
    // 4 becomes rows 1 to 3.
    const TGridRect sel = Grid.Selection();
    // the settings belong to whole rows: the colour goes to the rows, not to the cells
    const int top = qMax(sel.Top, 1);
    const int bottom = qMin(sel.Bottom, Grid.RowCount() - 1);
    // A selection of the heading row alone gives top 1 and bottom 0, so nothing is left to change.
    if (top > bottom)
        return false;
    // The setters take no row numbers but work on the selection, so it has to be widened to full
    // rows before the first of them runs.
    Grid.SelectRows(top, bottom);
    // each setter asks for a snapshot of the same kind at once: one undo step
    bool changed = false;
    if (After.Font != Before.Font) {
        Grid.SetPanelFont(After.Font);
        changed = true;
    }
    if (After.Color != Before.Color) {
        Grid.SetPanelColor(After.Color);
        changed = true;
    }
    if (After.Level != Before.Level) {
        Grid.SetPanelLevel(After.Level, false);
        changed = true;
    }
    if (After.Kind != Before.Kind) {
        Grid.SetRowType(After.Kind);
        changed = true;
    }
    if (After.ShowOn != Before.ShowOn) {
        Grid.SetPanelShowOn(After.ShowOn);
        changed = true;
    }
    if (After.ResultColumn != Before.ResultColumn) {
        Grid.SetResultColumn(After.ResultColumn);
        changed = true;
    }
    if (After.SumSameLevel != Before.SumSameLevel) {
        Grid.SetSumSameLevel(After.SumSameLevel);
        changed = true;
    }
    return changed;
}

// ---- dialogs ---------------------------------------------------------------------------------

namespace {

struct TNamedColor
{
    // Blue is in the high byte and red in the low one, the reverse of the usual RGB notation:
    // 0xD8FFFF has full green and red and so is a light yellow.
    TColor color;
    const char16_t *name;
};

// the row colours to choose from: the traffic-light colours among them
const TNamedColor rowColors[] = {
    {clWhite, u"Weiß"},     {0xD8FFFF, u"Hellgelb"}, {0xD8FFD8, u"Hellgrün"},
    {0xD8D8FF, u"Hellrot"}, {0xFFE8D8, u"Hellblau"}, {0xE8E8E8, u"Hellgrau"},
    {clSilver, u"Grau"},    {clYellow, u"Gelb"},
};

QIcon swatch(TColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(ColorToQColor(color));
    return QIcon(pixmap);
}

// The parent owns the box. The object name is set here so that each list can be found by name.
QComboBox *combo(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// Shows Values in the controls and keeps them in fValues as the base for Values(). The list
// entries carry their enum or colour number as item data, so entries can be reordered or renamed
// without touching the reading side. AnySumRow tells whether the selection holds at least one sum
// row.
TfRowProperties::TfRowProperties(const TRowProperties &Values, bool AnySumRow, QWidget *Parent)
    : QDialog(Parent), fValues(Values)
{
    setObjectName(u"TfRowProperties"_s);
    setWindowTitle(u"Zeileneigenschaften"_s);
    auto *form = new QFormLayout;

    cbFontName = new QFontComboBox(this);
    cbFontName->setObjectName(u"cbFontName"_s);
    cbFontName->setCurrentFont(Values.Font);
    seFontSize = new QSpinBox(this);
    seFontSize->setObjectName(u"seFontSize"_s);
    seFontSize->setRange(4, 72);
    seFontSize->setSuffix(u" pt"_s);
    // pointSize() is -1 for a font whose size was set in pixels; the box then shows 8. Values()
    // uses the same fallback, so the two have to stay equal, or an untouched pixel font would be
    // given a point size.
    seFontSize->setValue(Values.Font.pointSize() > 0 ? Values.Font.pointSize() : 8);
    cbBold = new QCheckBox(u"Fett"_s, this);
    cbBold->setObjectName(u"cbBold"_s);
    cbBold->setChecked(Values.Font.bold());
    cbItalic = new QCheckBox(u"Kursiv"_s, this);
    cbItalic->setObjectName(u"cbItalic"_s);
    cbItalic->setChecked(Values.Font.italic());
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(cbFontName, 1);
    fontRow->addWidget(seFontSize);
    fontRow->addWidget(cbBold);
    fontRow->addWidget(cbItalic);
    form->addRow(u"Schrift:"_s, fontRow);

    cbColor = combo(this, u"cbColor"_s);
    for (const TNamedColor &c : rowColors)
        cbColor->addItem(swatch(c.color), QString::fromUtf16(c.name), int(c.color));
    // A colour that is not in the table gets an entry of its own. Without it findData would return
    // -1, no entry would be current, and Values() would read the missing data as 0, turning the
    // rows black.
    if (cbColor->findData(int(Values.Color)) < 0)
        cbColor->addItem(swatch(Values.Color), u"Eigene Farbe"_s, int(Values.Color));
    cbColor->setCurrentIndex(cbColor->findData(int(Values.Color)));
    form->addRow(u"&Farbe:"_s, cbColor);

    seLevel = new QSpinBox(this);
    seLevel->setObjectName(u"seLevel"_s);
    seLevel->setRange(0, 99);
    seLevel->setValue(Values.Level);
    form->addRow(u"&Ebene:"_s, seLevel);

    cbKind = combo(this, u"cbKind"_s);
    // Generated kinds cannot be chosen, but the kind the row already has is offered even if it is
    // a generated one, so that OK without a change gives the same kind back.
    for (int k = 0; k < RowTypeCount; ++k)
        if (!IsGeneratedRowType(TRowType(k)) || k == int(Values.Kind))
            cbKind->addItem(RowTypeShortName(k), k);
    // The position is looked up by the data because skipped kinds shift the entries: the index in
    // the list need not equal the kind's number.
    cbKind->setCurrentIndex(cbKind->findData(int(Values.Kind)));
    form->addRow(u"&Art:"_s, cbKind);

    cbShowOn = combo(this, u"cbShowOn"_s);
    cbShowOn->addItem(u"Immer"_s, int(atAlways));
    cbShowOn->addItem(u"Nur positive Werte"_s, int(atPositive));
    cbShowOn->addItem(u"Nur negative Werte"_s, int(atNegative));
    cbShowOn->addItem(u"Nie"_s, int(atNever));
    cbShowOn->setCurrentIndex(cbShowOn->findData(int(Values.ShowOn)));
    form->addRow(u"An&zeigen:"_s, cbShowOn);

    cbResultColumn = combo(this, u"cbResultColumn"_s);
    cbResultColumn->addItem(u"Rechts"_s, int(pcRight));
    cbResultColumn->addItem(u"Mitte"_s, int(pcCenter));
    cbResultColumn->addItem(u"Links"_s, int(pcLeft));
    cbResultColumn->setCurrentIndex(cbResultColumn->findData(int(Values.ResultColumn)));
    form->addRow(u"&Werte:"_s, cbResultColumn);

    cbSumSameLevel = new QCheckBox(u"Summe über die Zeilen gleicher Ebene"_s, this);
    cbSumSameLevel->setObjectName(u"cbSumSameLevel"_s);
    cbSumSameLevel->setChecked(Values.SumSameLevel);
    // only sum rows take it
    cbSumSameLevel->setEnabled(AnySumRow);
    form->addRow(QString(), cbSumSameLevel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Spin boxes, lists and check boxes cannot hold an unreadable entry, so there is nothing to
    // refuse here.
    AddOkCancelButtons(this, layout, [] { return true; });
}

// Starts from the values the dialog was opened with and overlays the controls. The font needs the
// most care: ApplyRowProperties compares whole fonts, so a family or size altered merely by being
// displayed would be written to all selected rows.
TRowProperties TfRowProperties::Values() const
{
    TRowProperties p = fValues;
    // QFontInfo names the family really used for drawing. If the list shows that substitute for a
    // missing font, this is not taken as a choice of the user.
    QFont font = fValues.Font;
    // the family of the list only when the user chose another one: a font the system
    // lacks keeps its name
    if (cbFontName->currentFont().family() != QFont(fValues.Font).family() &&
        QFontInfo(fValues.Font).family() != cbFontName->currentFont().family())
        font.setFamily(cbFontName->currentFont().family());
    if (seFontSize->value() != (fValues.Font.pointSize() > 0 ? fValues.Font.pointSize() : 8))
        font.setPointSize(seFontSize->value());
    font.setBold(cbBold->isChecked());
    font.setItalic(cbItalic->isChecked());
    p.Font = font;
    p.Color = TColor(cbColor->currentData().toInt());
    p.Level = seLevel->value();
    p.Kind = TRowType(cbKind->currentData().toInt());
    p.ShowOn = TEvaluationType(cbShowOn->currentData().toInt());
    p.ResultColumn = TPanelColumn(cbResultColumn->currentData().toInt());
    p.SumSameLevel = cbSumSameLevel->isChecked();
    return p;
}

// Keeps a reference to the grid, which has to outlive the dialog: ColumnChosen looks at the
// column's object at each change of the list.
TfSortRows::TfSortRows(TBalanceGrid &Grid, int Column, QWidget *Parent)
    : QDialog(Parent), fGrid(Grid)
{
    setObjectName(u"TfSortRows"_s);
    setWindowTitle(u"Zeilen sortieren"_s);
    auto *form = new QFormLayout;
    cbColumn = combo(this, u"cbColumn"_s);
    // Column 0 is the row marker and cannot be sorted by. The entry at index 0 therefore stands
    // for column 1, which is why the grid column travels as item data and Column() never uses the
    // index.
    for (int c = 1; c < Grid.ColCount(); ++c) {
        QString heading = Grid.Cells(c, 0).simplified();
        if (heading.isEmpty())
            heading = u"Spalte %1"_s.arg(c);
        cbColumn->addItem(heading, c);
    }
    // A column that is not in the list gives -1 and falls back to the first entry.
    cbColumn->setCurrentIndex(qMax(0, cbColumn->findData(Column)));
    form->addRow(u"&Sortieren nach:"_s, cbColumn);
    cbOrder = combo(this, u"cbOrder"_s);
    // The numbers 1 and 2 go unchanged to the grid's SortRows as its order argument.
    cbOrder->addItem(u"Aufsteigend"_s, 1);
    cbOrder->addItem(u"Absteigend"_s, 2);
    form->addRow(u"&Reihenfolge:"_s, cbOrder);
    cbTrafficLight = new QCheckBox(u"Zeilen in Ampelfarben einfärben"_s, this);
    cbTrafficLight->setObjectName(u"cbTrafficLight"_s);
    form->addRow(QString(), cbTrafficLight);
    connect(cbColumn, &QComboBox::currentIndexChanged, this, &TfSortRows::ColumnChosen);
    // The preselection above was made before the signal was connected, so the state of the check
    // box for the first column has to be set by a direct call.
    ColumnChosen();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddOkCancelButtons(this, layout, [] { return true; });
}

void TfSortRows::ColumnChosen()
{
    // captions sort by text: they have no value to colour by
    const bool captions = qobject_cast<TColObjHeadline *>(fGrid.GetColObject(Column())) != nullptr;
    cbTrafficLight->setEnabled(!captions);
    // The tick is removed as well, so going from a caption column back to a value column starts
    // without colouring.
    if (captions)
        cbTrafficLight->setChecked(false);
}

int TfSortRows::Column() const
{
    return cbColumn->currentData().toInt();
}

int TfSortRows::Order() const
{
    return cbOrder->currentData().toInt();
}

bool TfSortRows::Colourize() const
{
    return cbTrafficLight->isEnabled() && cbTrafficLight->isChecked();
}

// Asks for company and account, both for the search and for the removal. A negative Account means
// that none is known yet and leaves the field empty; a negative Company is shown as 0.
TfAccountQuery::TfAccountQuery(const QString &Caption, int Company, int Account, QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(u"TfAccountQuery"_s);
    setWindowTitle(Caption);
    auto *form = new QFormLayout;
    seCompany = new QSpinBox(this);
    seCompany->setObjectName(u"seCompany"_s);
    seCompany->setRange(0, 9999);
    // company 0: the ranges written without a company
    seCompany->setSpecialValueText(u"ohne Firmenangabe"_s);
    seCompany->setValue(qMax(Company, 0));
    form->addRow(u"&Firma:"_s, seCompany);
    edAccount = new QLineEdit(this);
    edAccount->setObjectName(u"edAccount"_s);
    edAccount->setMaxLength(20);
    edAccount->setToolTip(u"Konto.Art, z. B. 8400.0 (ohne Punkt ist die letzte Ziffer die Art)"_s);
    if (Account >= 0)
        edAccount->setText(RangeAccountText(Account));
    form->addRow(u"&Konto:"_s, edAccount);
    lbAccountEcho = new QLabel(this);
    lbAccountEcho->setObjectName(u"lbAccountEcho"_s);
    lbAccountEcho->setMinimumWidth(220);
    lbAccountEcho->setWordWrap(true);
    form->addRow(QString(), lbAccountEcho);
    // Has to exist before the connections and the look-up below, which use it.
    fEcho = new TAccountEcho(edAccount, lbAccountEcho, true);
    // leaving the field writes the account as read (the echo, the edit's child, is the
    // context: the edit may be left while the dialog goes)
    connect(edAccount, &QLineEdit::editingFinished, fEcho, [echo = fEcho, edit = edAccount] {
        if (echo->Readable())
            edit->setText(RangeAccountText(echo->Account()));
    });
    // The names shown beside the number depend on the company, so each change of the company gives
    // the echo a new look-up. The start value was set before the connection and sends no signal
    // here, hence the direct call after it.
    const auto lookUp = [this] {
        fEcho->SetLookup(RangeNumberNames(TfKonteneingabe::ekAccounts, seCompany->value()));
    };
    connect(seCompany, &QSpinBox::valueChanged, this, lookUp);
    lookUp();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddOkCancelButtons(this, layout, [this] { return take(); });
    edAccount->setFocus();
    edAccount->selectAll();
}

// The check behind OK: reads the text into fAccount, or names the trouble and returns false. An
// empty field gets a message of its own, since quoting an empty entry would help nobody.
bool TfAccountQuery::take()
{
    if (!ReadRangeAccount(edAccount->text(), fAccount)) {
        // Focus and selection are set before the message, so that the user can type over the
        // refused entry as soon as the message is closed.
        edAccount->setFocus();
        edAccount->selectAll();
        MessageDlg(Trim(edAccount->text()).isEmpty()
                       ? u"Konto: Bitte ein Konto eingeben."_s
                       : u"Konto: \u201e%1\u201c ist keine gültige Kontonummer (Konto.Art)."_s.arg(
                             Trim(edAccount->text())),
                   mtError, mbOK);
        return false;
    }
    return true;
}

int TfAccountQuery::Company() const
{
    return seCompany->value();
}

// Holds the account that take() read, so it is meaningful only after the dialog was accepted; text
// typed since then would not show here.
int TfAccountQuery::Account() const
{
    return fAccount;
}

// ---- the window's commands -------------------------------------------------------------------

void TfMainSarvelo::CreateRowToolMenus(QMenu *Edit)
{
    // The object names given here are the link to RowToolsContextMenu, which looks the actions up
    // by them. Renaming one here alone makes it vanish from the context menu without any message.
    Edit->addSeparator();
    AddAction(Edit, u"acClearCells"_s, u"Zellinhalte &löschen"_s, QKeySequence::Delete,
              &TfMainSarvelo::ClearCellsOfSelection);
    AddAction(Edit, u"acDeleteRows"_s, u"&Zeilen löschen"_s, QKeySequence(u"Ctrl+Del"_s),
              &TfMainSarvelo::DeleteRows);
    AddAction(Edit, u"acDeleteColumns"_s, u"S&palten löschen"_s, QKeySequence(u"Ctrl+Shift+Del"_s),
              &TfMainSarvelo::DeleteColumns);
    Edit->addSeparator();
    AddAction(Edit, u"acMoveRowsUp"_s, u"Zeilen nach &oben verschieben"_s,
              QKeySequence(u"Alt+Up"_s), &TfMainSarvelo::MoveRowsUp);
    AddAction(Edit, u"acMoveRowsDown"_s, u"Zeilen nach &unten verschieben"_s,
              QKeySequence(u"Alt+Down"_s), &TfMainSarvelo::MoveRowsDown);
    AddAction(Edit, u"acMoveColumnsLeft"_s, u"Spalten nach li&nks verschieben"_s,
              QKeySequence(u"Alt+Left"_s), &TfMainSarvelo::MoveColumnsLeft);
    AddAction(Edit, u"acMoveColumnsRight"_s, u"Spalten nach re&chts verschieben"_s,
              QKeySequence(u"Alt+Right"_s), &TfMainSarvelo::MoveColumnsRight);
    Edit->addSeparator();
    AddAction(Edit, u"acSelectAll"_s, u"Alles &markieren"_s, QKeySequence::SelectAll,
              &TfMainSarvelo::SelectAll);
    Edit->addSeparator();
    AddAction(Edit, u"acRowProperties"_s, u"Zeilenei&genschaften..."_s, QKeySequence(),
              &TfMainSarvelo::RowPropertiesAsked);
    AddAction(Edit, u"acSortRows"_s, u"Zeilen sor&tieren..."_s, QKeySequence(),
              &TfMainSarvelo::SortAsked);
    Edit->addSeparator();
    AddAction(Edit, u"acFindAccount"_s, u"Konto &suchen..."_s, QKeySequence::Find,
              &TfMainSarvelo::FindAccountAsked);
    AddAction(Edit, u"acFindNextAccount"_s, u"Nächste Zeile mit &dem Konto"_s,
              QKeySequence(u"F3"_s), &TfMainSarvelo::FindNextAccount);
    AddAction(Edit, u"acDeleteAccount"_s, u"Konto aus den Zeilen ent&fernen..."_s, QKeySequence(),
              &TfMainSarvelo::DeleteAccountAsked);

    fView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position comes in the view's coordinates while cells are sought in those of its
        // viewport, hence the mapping. Where no cell is hit, the menu is opened for the current
        // cell.
        int c = -1;
        int r = -1;
        if (!fView->MouseToCell(fView->viewport()->mapFrom(fView, pos), c, r)) {
            c = fGrid->Col();
            r = fGrid->Row();
        }
        if (QMenu *menu = RowToolsContextMenu(c, r))
            menu->popup(fView->mapToGlobal(pos));
    });
}

// Builds the menu for a row marker, a column heading or a cell and returns null for the corner
// cell and negative positions. The selection is put right first because the commands in the menu
// work on the selection and not on the clicked cell.
QMenu *TfMainSarvelo::RowToolsContextMenu(int ACol, int ARow)
{
    if (ACol < 0 || ARow < 0 || (ACol == 0 && ARow == 0))
        return nullptr;
    // a click outside the selection selects what was clicked: the row at its marker, the
    // column at its heading, else the cell
    const TGridRect sel = fGrid->Selection();
    // A click within a fitting selection must not reduce it. With rows 3 to 5 selected whole, a
    // click on the marker of row 4 keeps the three rows, while one on row 7 selects row 7 alone. A
    // block of cells does not count as selected rows, so a click on a marker beside it selects
    // that row.
    const bool inside = !fGrid->ViewState().SelectionEmpty() && ACol >= sel.Left &&
                        ACol <= sel.Right && ARow >= sel.Top && ARow <= sel.Bottom;
    const bool inSelectedRows = !fGrid->ViewState().SelectionEmpty() &&
                                fGrid->WholeRowsSelected() && ARow >= sel.Top && ARow <= sel.Bottom;
    const bool inSelectedColumns = !fGrid->ViewState().SelectionEmpty() &&
                                   fGrid->WholeColumnsSelected() && ACol >= sel.Left &&
                                   ACol <= sel.Right;
    if (ACol == 0 && !inSelectedRows)
        fGrid->SelectRows(ARow);
    else if (ARow == 0 && !inSelectedColumns)
        fGrid->SelectColumns(ACol);
    else if (ACol > 0 && ARow > 0 && !inside) {
        fGrid->SetCol(ACol);
        fGrid->SetRow(ARow);
    }

    // popup() returns while the menu is still open, so the menu is kept in a member and replaced
    // at the next request. Deleting it does not delete the actions: a menu does not own actions
    // that were merely added to it.
    delete fContextMenu;
    fContextMenu = new QMenu(this);
    const auto add = [this](const QString &name) {
        // A name for which the window has no action is passed over, leaving the menu shorter.
        if (auto *a = findChild<QAction *>(name))
            fContextMenu->addAction(a);
    };
    if (ACol == 0) {
        fContextMenu->setObjectName(u"mRowContext"_s);
        for (const QString &name : {u"acCut"_s, u"acCopy"_s, u"acPaste"_s})
            add(name);
        fContextMenu->addSeparator();
        add(u"acDeleteRows"_s);
        add(u"acMoveRowsUp"_s);
        add(u"acMoveRowsDown"_s);
        fContextMenu->addSeparator();
        add(u"acRowProperties"_s);
        add(u"acEditRow"_s);
        add(u"acSortRows"_s);
    } else if (ARow == 0) {
        fContextMenu->setObjectName(u"mColumnContext"_s);
        for (const QString &name : {u"acCut"_s, u"acCopy"_s, u"acPaste"_s})
            add(name);
        fContextMenu->addSeparator();
        add(u"acDeleteColumns"_s);
        add(u"acMoveColumnsLeft"_s);
        add(u"acMoveColumnsRight"_s);
        fContextMenu->addSeparator();
        add(u"acEditColumn"_s);
        add(u"acSortRows"_s);
    } else {
        fContextMenu->setObjectName(u"mCellContext"_s);
        for (const QString &name : {u"acCut"_s, u"acCopy"_s, u"acPaste"_s})
            add(name);
        add(u"acClearCells"_s);
        fContextMenu->addSeparator();
        add(u"acRowProperties"_s);
        add(u"acSortRows"_s);
        fContextMenu->addSeparator();
        add(u"acFindAccount"_s);
        add(u"acSelectAll"_s);
    }
    return fContextMenu;
}

namespace {

// The rows of the selection (the current row without one) become whole rows: the row
// commands work on whole rows.
void selectWholeRows(TBalanceGrid &grid)
{
    // Without a selection the current row is taken, so a row command works without marking
    // anything first.
    if (grid.ViewState().SelectionEmpty()) {
        grid.SelectRows(grid.Row());
        return;
    }
    const TGridRect sel = grid.Selection();
    // Cells in rows 0 to 3 become the whole rows 1 to 3. Rows already selected whole stay as they
    // are, and so does a selection that lies in the heading row alone.
    if (!grid.WholeRowsSelected() && sel.Bottom >= 1)
        grid.SelectRows(qMax(sel.Top, 1), qMin(sel.Bottom, grid.RowCount() - 1));
}

} // namespace

void TfMainSarvelo::DeleteRows()
{
    if (!MayEditOrSay(u"Zeilen löschen"_s))
        return;
    // Has to come before the deletion, which goes by what is selected: the command promises rows
    // even if just a few cells are marked.
    selectWholeRows(*fGrid);
    fGrid->DeleteSelection();
    ShowRowsChanged();
}

void TfMainSarvelo::DeleteColumns()
{
    if (!MayEditOrSay(u"Spalten löschen"_s))
        return;
    // Without a selection the current column goes; a block of cells is widened to the columns it
    // touches, leaving out the marker column 0. Cells in columns 0 to 2 thus become columns 1 and
    // 2.
    if (fGrid->ViewState().SelectionEmpty() || !fGrid->WholeColumnsSelected()) {
        const TGridRect sel = fGrid->Selection();
        if (fGrid->ViewState().SelectionEmpty())
            fGrid->SelectColumns(fGrid->Col());
        else
            fGrid->SelectColumns(qMax(sel.Left, 1), qMin(sel.Right, fGrid->ColCount() - 1));
    }
    fGrid->DeleteSelection();
    ShowRowsChanged();
}

void TfMainSarvelo::ClearCellsOfSelection()
{
    if (!MayEditOrSay(u"Zellinhalte löschen"_s))
        return;
    // The selection is deliberately not widened as in DeleteRows: this command is about the marked
    // cells.
    fGrid->ClearSelectedCells();
    ShowRowsChanged();
}

void TfMainSarvelo::MoveRowsUp()
{
    if (!MayEditOrSay(u"Zeilen verschieben"_s))
        return;
    selectWholeRows(*fGrid);
    // The argument gives the direction: true moves up, false down.
    fGrid->MoveSelectedPanel(true);
    // Follows the move so that the view goes by the new place of the rows.
    fGrid->MakeVisible();
    ShowRowsChanged();
}

void TfMainSarvelo::MoveRowsDown()
{
    if (!MayEditOrSay(u"Zeilen verschieben"_s))
        return;
    selectWholeRows(*fGrid);
    fGrid->MoveSelectedPanel(false);
    fGrid->MakeVisible();
    ShowRowsChanged();
}

void TfMainSarvelo::MoveColumnsLeft()
{
    if (!MayEditOrSay(u"Spalten verschieben"_s))
        return;
    // Unlike DeleteColumns this does not widen a block of cells to its columns: with cells of
    // columns 2 to 4 marked and column 2 current, column 2 alone is selected and moved.
    if (!fGrid->WholeColumnsSelected())
        fGrid->SelectColumns(fGrid->Col());
    // False means that nothing was moved, which the user learns by the beep.
    if (!fGrid->MoveSelectedColumns(true))
        ::Beep();
    ShowRowsChanged();
}

void TfMainSarvelo::MoveColumnsRight()
{
    if (!MayEditOrSay(u"Spalten verschieben"_s))
        return;
    if (!fGrid->WholeColumnsSelected())
        fGrid->SelectColumns(fGrid->Col());
    if (!fGrid->MoveSelectedColumns(false))
        ::Beep();
    ShowRowsChanged();
}

void TfMainSarvelo::SelectAll()
{
    // Needs no permission to edit, since it changes the selection and no content.
    fGrid->SelectAllPanels(true);
}

// The first selected row that has an object supplies the values shown, yet the changes go to all
// rows selected.
void TfMainSarvelo::RowPropertiesAsked()
{
    if (!MayEditOrSay(u"Zeileneigenschaften"_s))
        return;
    if (fGrid->ViewState().SelectionEmpty())
        fGrid->SelectRows(fGrid->Row());
    const TGridRect sel = fGrid->Selection();
    const int top = qMax(sel.Top, 1);
    const int bottom = qMin(sel.Bottom, fGrid->RowCount() - 1);
    const TRowObject *first = nullptr;
    bool anySum = false;
    for (int r = top; r <= bottom; ++r)
        if (const TRowObject *row = fGrid->GetRowObject(r)) {
            if (!first)
                first = row;
            // One sum row anywhere in the selection is enough to enable the setting, even when the
            // first row is of another kind.
            anySum = anySum || row->PanelType() == ptSum;
        }
    if (!first) {
        MessageDlg(u"Zeileneigenschaften: Die Markierung enthält keine Zeile."_s, mtInformation,
                   mbOK);
        return;
    }
    // A copy taken before the dialog opens. The same copy has to go to ApplyRowProperties below,
    // for there it decides what counts as changed.
    const TRowProperties before = RowPropertiesOf(*first);
    TfRowProperties dialog(before, anySum, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyRowProperties(*fGrid, before, dialog.Values());
    ShowRowsChanged();
}

void TfMainSarvelo::SortAsked()
{
    if (!MayEditOrSay(u"Zeilen sortieren"_s))
        return;
    // Sorting needs a data row as its starting point and at least one column besides the marker; a
    // ColCount of 1 would leave the dialog's column list empty.
    const int row = fGrid->Row();
    if (row < 1 || row >= fGrid->RowCount() || fGrid->ColCount() < 2) {
        MessageDlg(u"Zeilen sortieren: Es ist keine Zeile gewählt."_s, mtInformation, mbOK);
        return;
    }
    TfSortRows dialog(*fGrid, qMax(fGrid->Col(), 1), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // the block around the current row; a single row sorts the selected rows
    fGrid->SortRows(dialog.Column(), row, dialog.Colourize(), dialog.Order());
    ShowRowsChanged();
}

void TfMainSarvelo::FindAccountAsked()
{
    TfAccountQuery dialog(u"Konto suchen"_s, fFindCompany, fFindAccount, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Remembered only after OK, and before the search, so F3 goes on with this account even if it
    // was not found now.
    fFindCompany = dialog.Company();
    fFindAccount = dialog.Account();
    int count = 0;
    const int first = fGrid->FindAccount(fFindCompany, fFindAccount, count);
    if (first < 0) {
        MessageDlg(u"Konto suchen: Das Konto %1 steht in keiner Kontenzeile."_s.arg(
                       RangeAccountText(fFindAccount)),
                   mtInformation, mbOK);
        return;
    }
    // The whole row is selected, which is also the sign FindNextAccount looks for in a hit.
    fGrid->SelectRows(first);
    fGrid->MakeVisible();
    statusBar()->showMessage(
        count == 1 ? u"Das Konto %1 steht in einer Zeile."_s.arg(RangeAccountText(fFindAccount))
                   : u"Das Konto %1 steht in %2 Zeilen (weiter mit F3)."_s
                         .arg(RangeAccountText(fFindAccount))
                         .arg(count));
}

void TfMainSarvelo::FindNextAccount()
{
    // A negative account means that no search has been made yet, so F3 opens the search dialog
    // instead.
    if (fFindAccount < 0) {
        FindAccountAsked();
        return;
    }
    const int before = fGrid->Row();
    fGrid->SelectNextAccount(fFindCompany, fFindAccount);
    // An unchanged row alone does not count as a miss: the hit may be the current row itself,
    // which then shows by being selected whole.
    if (fGrid->Row() == before && !fGrid->IsWholeRowSelected(before))
        ::Beep();
}

void TfMainSarvelo::DeleteAccountAsked()
{
    if (!MayEditOrSay(u"Konto entfernen"_s))
        return;
    // Proposes the account last searched for but does not store the answer, so F3 keeps to the
    // earlier search.
    TfAccountQuery dialog(u"Konto aus den Zeilen entfernen"_s, fFindCompany, fFindAccount, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int company = dialog.Company();
    const int account = dialog.Account();
    // This only lists what would go; the grid is not changed before the question is answered with
    // yes.
    const std::vector<TBalanceGrid::TAccountRangeInRow> ranges =
        fGrid->AccountRangesToDelete(company, account);
    if (ranges.empty()) {
        MessageDlg(u"Konto entfernen: Das Konto %1 steht in keiner Kontenzeile."_s.arg(
                       RangeAccountText(account)),
                   mtInformation, mbOK);
        return;
    }
    // the whole range that holds the account goes: the question names each one
    QStringList lines;
    for (const TBalanceGrid::TAccountRangeInRow &range : ranges) {
        const TRowObject *row = fGrid->GetRowObject(range.Row);
        const QString caption = row ? row->Caption().simplified() : QString();
        // the ranges as the range lists show them
        QString accounts = range.From == range.To ? RangeAccountText(range.From)
                                                  : u"%1 - %2"_s.arg(RangeAccountText(range.From),
                                                                     RangeAccountText(range.To));
        // Company 0 stands for a range written without a company and gets no prefix. A range of
        // company 2 from 8400.0 to 8499.0 reads "Firma 2: 8400.0 - 8499.0".
        if (range.Company > 0)
            accounts = u"Firma %1: %2"_s.arg(range.Company).arg(accounts);
        // A row without a caption is named by its number, such as "Zeile 7", so that the question
        // still tells which one is meant.
        lines << u"„%1“: %2"_s.arg(caption.isEmpty() ? u"Zeile %1"_s.arg(range.Row) : caption,
                                   accounts);
    }
    const QString question =
        ranges.size() == 1
            ? u"Mit dem Konto %1 wird dieser Bereich ganz aus seiner Kontenzeile entfernt:\n\n"
              u"%2\n\nBereich entfernen?"_s
            : u"Mit dem Konto %1 werden diese Bereiche ganz aus ihren Kontenzeilen entfernt:\n\n"
              u"%2\n\nBereiche entfernen?"_s;
    // Both texts are filled in by one arg call, which replaces the markers in a single pass. With
    // two calls in a row, a caption containing "%2" could be taken for a marker.
    if (MessageDlg(question.arg(RangeAccountText(account), lines.join(u'\n')), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    // Uses the same company and account as the listing above, so that what is removed matches what
    // the user confirmed.
    fGrid->DeleteAccount(company, account);
    ShowRowsChanged();
}

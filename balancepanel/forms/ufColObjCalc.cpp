/*
 * Four column editors share one pattern: the constructor lets the TfColObjHeadline frame build the
 * common fields, adds its own fields to Body() and fills them from the column, and Save writes
 * them back. The frame's accept calls Save and closes the dialog only when it returns true, so the
 * constructors here only read the column. The difference and percent dialogs offer the grid's
 * other columns as operands. The formula dialog also feeds their names to an evaluator, and its
 * Save runs the same test as the test button.
 */
#include "balancepanel/forms/ufColObjCalc.h"

#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "expression/Evaluate.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/KeyboardNavigation.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// ---- manual ------------------------------------------------------------------------------

TfColObjManual::TfColObjManual(TColObjManual &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjHeadline(&Column, ScreenPoint, parent)
{
    setObjectName(u"fColObjManual"_s);
    setWindowTitle(u"Manuelle Werte"_s);
    // Escape is left to the form here
    KeybNav1->SetCaptureESC(false);
    // AddCheck appends to the frame's body, so this box stands between the caption and the
    // visibility check.
    cbSums = AddCheck(u"cbSums"_s, u"&Summenbildung zulässig"_s);
    cbSums->setChecked(Column.SumsValid());
}

// Replaces the frame's Save without calling it, so caption and visibility have to be written here
// too. ShowInChart is not written, because its check box stays hidden in this dialog.
bool TfColObjManual::Save()
{
    // The cast holds because the constructor accepts only a TColObjManual and passes that same
    // object to the frame.
    auto &column = static_cast<TColObjManual &>(*Column());
    column.SetCaption(Edit1->text());
    column.SetVisible(cbVisible->isChecked());
    column.SetSumsValid(cbSums->isChecked());
    return true;
}

// ---- difference --------------------------------------------------------------------------

TfColObjCalcTriv::TfColObjCalcTriv(TColObjCalc &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjHeadline(&Column, ScreenPoint, parent)
{
    setObjectName(u"fColObjCalcTriv"_s);
    // titled as its entry "Differenz...": "Rechenspalte" is the formula column's
    setWindowTitle(u"Differenz"_s);
    // The frame creates this box hidden. A dialog whose Save writes ShowInChart has to show it.
    cbShowInChart->show();
    QStringList operands;
    if (TBalanceGrid *grid = Column.Grid()) {
        for (int c = 1; c < grid->ColCount(); ++c) {
            TColObject *other = grid->GetColObject(c);
            // Manual, difference and formula columns are offered even when their SumsValid is
            // false; other columns need it to be true. The entries are captions, not the column
            // names that the formula dialog uses.
            if (other &&
                (other->SumsValid() || qobject_cast<TColObjManual *>(other) ||
                 qobject_cast<TColObjCalc *>(other) || qobject_cast<TColObjCalc2 *>(other)))
                operands << other->Caption();
        }
    }
    auto *row = new QHBoxLayout;
    // Editable, so an operand that is not among the listed captions can be typed.
    const auto combo = [this](const QString &name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(true);
        c->addItems(items);
        return c;
    };
    cbVal1 = combo(u"cbVal1"_s, operands);
    cbOp = new QComboBox(this);
    cbOp->setObjectName(u"cbOp"_s);
    // The position in this list is the stored operator: 0 is "-", 2 is "*", 4 is "%". Reordering
    // the entries would change the meaning of columns already saved.
    cbOp->addItems({u"-"_s, u"+"_s, u"*"_s, u"/"_s, u"%"_s});
    cbVal2 = combo(u"cbVal2"_s, operands);
    row->addWidget(cbVal1, 1);
    row->addWidget(cbOp);
    row->addWidget(cbVal2, 1);
    Body()->addLayout(row);
    ShowComboText(cbVal1, Column.Column1());
    ShowComboText(cbVal2, Column.Column2());
    // Clamped to the five entries: a stored 7 selects index 4, "%", and Save would then store 4.
    cbOp->setCurrentIndex(qBound(0, Column.OP(), 4));
}

// The operands are stored as the text in the boxes, without checking that a column of that caption
// exists.
bool TfColObjCalcTriv::Save()
{
    auto &column = static_cast<TColObjCalc &>(*Column());
    column.SetCaption(Edit1->text());
    column.SetColumn1(cbVal1->currentText());
    column.SetColumn2(cbVal2->currentText());
    column.SetOP(cbOp->currentIndex());
    column.SetVisible(cbVisible->isChecked());
    column.SetShowInChart(cbShowInChart->isChecked());
    column.ResetColumnIndexes();
    return true;
}

// ---- formula -----------------------------------------------------------------------------

TfColObjCalc::TfColObjCalc(TColObjCalc2 &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjHeadline(&Column, ScreenPoint, parent)
{
    setObjectName(u"fColObjCalc"_s);
    setWindowTitle(u"Rechenspalte"_s);
    // the formula dialog has no OK key: F3 and Page Down stay with the memo
    KeybNav1->SetOKKey(QKeyCombination());
    KeybNav1->SetNextAsOK(false);
    cbShowInChart->show();

    auto *names = new QHBoxLayout;
    names->addWidget(new QLabel(u"Variablen:"_s, this));
    cbSpaltennamen = new QComboBox(this);
    cbSpaltennamen->setObjectName(u"cbSpaltennamen"_s);
    cbSpaltennamen->setMinimumWidth(200);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setText(u"Einfügen"_s);
    SpeedButton1->setToolTip(u"Name in die Funktion einfügen"_s);
    names->addWidget(cbSpaltennamen, 1);
    names->addWidget(SpeedButton1);
    Body()->addLayout(names);
    Body()->addWidget(new QLabel(u"Funktion:"_s, this));
    memFunc = new QPlainTextEdit(this);
    memFunc->setObjectName(u"memFunc"_s);
    // Tab moves on to the next field instead of writing a tab character into the formula.
    memFunc->setTabChangesFocus(true);
    QFont fixed(u"DejaVu Sans Mono"_s);
    // The hint makes Qt look for another monospaced font where the named one is not installed.
    fixed.setStyleHint(QFont::Monospace);
    memFunc->setFont(fixed);
    memFunc->setFixedHeight(90);
    memFunc->setPlainText(Column.Expression());
    InstallAutoClose(memFunc);
    Body()->addWidget(memFunc);
    auto *result = new QHBoxLayout;
    sbTest = new QToolButton(this);
    sbTest->setObjectName(u"sbTest"_s);
    sbTest->setText(u"Test"_s);
    sbTest->setToolTip(u"Funktion testen"_s);
    cbResultIsFloat = new QCheckBox(u"Zahl"_s, this);
    cbResultIsFloat->setObjectName(u"cbResultIsFloat"_s);
    cbResultIsText = new QCheckBox(u"Text"_s, this);
    cbResultIsText->setObjectName(u"cbResultIsText"_s);
    LinkExclusiveChecks(cbResultIsFloat, cbResultIsText);
    memTestResult = new QPlainTextEdit(this);
    memTestResult->setObjectName(u"memTestResult"_s);
    memTestResult->setReadOnly(true);
    memTestResult->setFixedHeight(40);
    result->addWidget(sbTest);
    result->addWidget(cbResultIsFloat);
    result->addWidget(cbResultIsText);
    result->addWidget(memTestResult, 1);
    Body()->addLayout(result);
    cbSums = AddCheck(u"cbSums"_s, u"in Summenzeilen die Formel benutzen"_s);
    // The box has the opposite sense of SumsValid, and Save negates it again: SumsValid true shows
    // an unticked box, which is stored as true. Change both places together.
    cbSums->setChecked(!Column.SumsValid());

    Evaluate1 = new TEvaluate(this);
    Evaluate1->setObjectName(u"Evaluate1"_s);
    Evaluate1->SetFormatDouble(u"%.2n"_s);
    Evaluate1->SetVariablenTypeStrict(true);
    if (TBalanceGrid *grid = Column.Grid()) {
        // The evaluator starts with the grid's variables; the column names join them in the second
        // loop.
        Evaluate1->VariablenList().Assign(grid->Variables());
        for (int i = 0; i < Evaluate1->VariablenList().Count(); ++i) {
            const TVariable *v = Evaluate1->VariablenList().Items(i);
            // A deleted variable is only kept out of the pick list; this loop does not take it out
            // of the evaluator. The name is listed without brackets because insertName adds the
            // braces.
            if (!v->Deleted())
                cbSpaltennamen->addItem(v->Name_NoBrackets());
        }
        for (int c = 1; c < grid->ColCount(); ++c) {
            TColObject *other = grid->GetColObject(c);
            // The edited column is skipped, so its own name is neither offered nor known to the
            // test through this loop. A column without a name could not be referred to.
            if (!other || other == &Column || other->ColumnName().isEmpty())
                continue;
            cbSpaltennamen->addItem(other->ColumnName());
            // In the test a column's value is simply its index: with the name C3 at index 3, {C3}
            // counts as 3, and {C3} * 2 gives 6. The test therefore checks that the formula can be
            // evaluated, not the figures of the report.
            Evaluate1->VariablenList().AddVariable(u'{' + other->ColumnName() + u'}', erDouble,
                                                   double(c));
        }
    }
    if (cbSpaltennamen->count() > 0)
        cbSpaltennamen->setCurrentIndex(0);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfColObjCalc::insertName);
    // The button ignores the returned bool, since the result memo already shows the outcome; Save
    // is the caller that acts on it.
    connect(sbTest, &QToolButton::clicked, this,
            [this] { RunGuarded(this, windowTitle(), [this] { TestFormula(); }); });
}

TfColObjCalc::~TfColObjCalc() = default;

// Puts the chosen name in braces at the cursor, replacing a selection, and leaves the inserted
// text selected.
void TfColObjCalc::insertName()
{
    if (cbSpaltennamen->currentText().isEmpty())
        return;
    // textCursor() returns a copy, so the new selection takes effect only with setTextCursor
    // below.
    QTextCursor cursor = memFunc->textCursor();
    // Read before inserting, because insertText replaces the selection and moves the cursor behind
    // the new text.
    const int start = cursor.selectionStart();
    const QString text = u'{' + cbSpaltennamen->currentText() + u'}';
    cursor.insertText(text);
    cursor.setPosition(start);
    // Moving with KeepAnchor selects the insertion: "{C1}" inserted at 10 has four characters, so
    // 10 to 14 is selected.
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    memFunc->setTextCursor(cursor);
    memFunc->setFocus();
}

bool TfColObjCalc::TestFormula()
{
    return TestFormulaInto(*Evaluate1, memFunc, memTestResult, cbResultIsFloat, cbResultIsText);
}

bool TfColObjCalc::Save()
{
    // The question appears only when the test fails. Any answer but yes returns false before the
    // first setter, so the column is unchanged and the dialog stays open.
    if (!TestFormula() &&
        MessageDlg(u"Die Funktion ist fehlerhaft. Wollen Sie dennoch speichern?"_s, mtWarning,
                   mbYesNo) != mrYes)
        return false;
    auto &column = static_cast<TColObjCalc2 &>(*Column());
    column.SetCaption(Edit1->text());
    column.SetExpression(memFunc->toPlainText());
    column.SetVisible(cbVisible->isChecked());
    column.SetShowInChart(cbShowInChart->isChecked());
    column.SetSumsValid(!cbSums->isChecked());
    return true;
}

// ---- percent -----------------------------------------------------------------------------

TfColObjPercent::TfColObjPercent(TColObjPercent &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjHeadline(&Column, ScreenPoint, parent)
{
    setObjectName(u"fColObjPercent"_s);
    setWindowTitle(u"Prozentspalte"_s);
    // the user picks a column by its caption as the sheet shows it (parameters filled in);
    // the column is stored by its name ("C1")
    cbVal1 = AddCombo(u"Bezugsspalte:"_s, u"cbVal1"_s, {}, true);
    if (TBalanceGrid *grid = Column.Grid()) {
        for (int c = 1; c < grid->ColCount(); ++c) {
            TColObject *other = grid->GetColObject(c);
            // The item shows the caption and carries the column name as its data, which Save reads
            // back.
            if (other && other->SumsValid() && !other->ColumnName().isEmpty())
                cbVal1->addItem(other->GetCaptionWithVariables(), other->ColumnName());
        }
    }
    // A stored name that is not in the list, such as that of a column without valid sums, is shown
    // as plain text. Save then finds no matching caption and stores the text again.
    if (const int index = cbVal1->findData(Column.Column()); index >= 0)
        cbVal1->setCurrentIndex(index);
    else
        cbVal1->setEditText(Column.Column());
    cbShowBar = AddCheck(u"cbShowBar"_s, u"Balken anzeigen"_s);
    cbShowBar->setChecked(Column.ShowBar());

    // a new column stays empty after the calculation until its cells name a reference row
    int cells = 0;
    int without = 0;
    if (TBalanceGrid *grid = Column.Grid()) {
        for (int r = 1; r < grid->RowCount(); ++r) {
            const TRowObject *row = grid->GetRowObject(r);
            if (!row || !IsValueRowType(row->PanelType()))
                continue;
            ++cells;
            // Group 0 means that the cell has no reference row.
            if (grid->GetBarGroup(Column.TheCol(), r) == 0)
                ++without;
        }
    }
    const QString how = u"Zellen markieren, dann „Format“ > „Bezugszeile...“."_s;
    // With 12 value cells, 12 without a reference row give the first text and 3 give "3 von 12"; 0
    // gives the last one, which also appears when the column has no value cells. The text is built
    // once, when the dialog is created.
    QString text;
    if (cells > 0 && without == cells)
        text = u"Noch keine Zelle dieser Spalte hat eine Bezugszeile: ohne sie bleibt eine "
               u"Zelle auch nach dem Berechnen leer. %1"_s.arg(how);
    else if (without > 0)
        text = u"%1 von %2 Zellen dieser Spalte haben keine Bezugszeile und bleiben leer. %3"_s
                   .arg(without)
                   .arg(cells)
                   .arg(how);
    else
        text = u"Jede Zelle zeigt den Anteil an ihrer Bezugszeile („Format“ > "
               u"„Bezugszeile...“)."_s;
    lbReferenceRow = new QLabel(text, this);
    lbReferenceRow->setObjectName(u"lbReferenceRow"_s);
    lbReferenceRow->setWordWrap(true);
    Body()->addWidget(lbReferenceRow);
}

// Nothing is refused here: a typed name is stored even when no such column exists.
bool TfColObjPercent::Save()
{
    auto &column = static_cast<TColObjPercent &>(*Column());
    column.SetCaption(Edit1->text());
    column.SetVisible(cbVisible->isChecked());
    column.SetShowBar(cbShowBar->isChecked());
    // a listed caption stands for its column's name; anything else is taken as a name
    const int index = cbVal1->findText(cbVal1->currentText(), Qt::MatchExactly);
    column.SetColumn(index >= 0 ? cbVal1->itemData(index).toString() : cbVal1->currentText());
    return true;
}

/*
 * Builds the dialogs that edit a single grid row: each constructor loads the row's settings into
 * widgets, and Save writes them back. Saving by OK, Page Up or Page Down runs through finish,
 * which calls the Save of the concrete dialog and closes only when that returns true, leaving a
 * code that tells saved, next, previous and cancelled apart. Derived constructors append their
 * controls to the shared body layout through the Add helpers, which have to run before the
 * matching save helpers. The formula dialogs add a name list, a memo and a test that runs the text
 * through an evaluator. The free functions for placement, bracket closing and testing keep no
 * state of their own.
 */
#include "balancepanel/forms/ufRowObjHeadline.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uPersonalFields.h"
#include "expression/Evaluate.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/KeyboardNavigation.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// The caller still has to put the button into a layout. Qt makes radio buttons with the same
// parent exclusive, so the parent passed here decides which buttons form one group.
QRadioButton *radio(QWidget *parent, const QString &name, const QString &caption)
{
    auto *rb = new QRadioButton(caption, parent);
    rb->setObjectName(name);
    return rb;
}

} // namespace

// Tries the parent's window, then another active window, then the primary screen. If none exists
// the rectangle is null, and RowDialogPosition then leaves its position uncorrected.
QRect DialogBounds(const QWidget *Dialog)
{
    if (const QWidget *p = Dialog->parentWidget())
        return p->window()->frameGeometry();
    if (const QWidget *w = QApplication::activeWindow(); w && w != Dialog)
        return w->frameGeometry();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return {};
}

void ShowComboText(QComboBox *Combo, const QString &Text)
{
    // findText gives -1 for a text that is not in the list; the text is then put into the edit
    // field, which has an effect only on an editable combo box.
    const int index = Combo->findText(Text);
    if (index >= 0)
        Combo->setCurrentIndex(index);
    else
        Combo->setEditText(Text);
}

QPoint RowDialogPosition(const QPoint &ScreenPoint, int RowHeight, const QSize &Dialog,
                         const QRect &Bounds)
{
    // For a point (100, 200) and a row height of 20 the dialog goes to (104, 224), just below the
    // row.
    QPoint p(ScreenPoint.x() + 4, ScreenPoint.y() + RowHeight + 4);
    // With a dialog height of 300 and a lower bound of 500, 224 + 300 = 524 is too low, so y
    // becomes 500 - 300 - 4 = 196. Only the lower edge is checked; x stays as it is.
    if (Bounds.isValid() && p.y() + Dialog.height() > Bounds.bottom())
        p.setY(Bounds.bottom() - Dialog.height() - 4);
    return p;
}

// ---- formula memos ----------------------------------------------------------------------

namespace {

// Shift with the German keys for the double quote, the opening bracket and the apostrophe
// (virtual keys 50, 56, 191) puts the closing character behind the caret, when the caret
// stands at the end or before a blank; the caret stays in front of it.
class AutoCloseFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *memo = qobject_cast<QPlainTextEdit *>(watched);
        // Acts on the release because the memo has taken in the typed character by then, so the
        // caret already stands behind it.
        if (!memo || event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Shift, so the key has to come up while Shift is still held
        // and without Ctrl or Alt.
        if (key->modifiers() != Qt::ShiftModifier)
            return false;
        QChar closing;
        const quint32 native = key->nativeVirtualKey();
        if (native == 50 || key->key() == Qt::Key_QuoteDbl)
            closing = u'"';
        else if (native == 56 || key->key() == Qt::Key_ParenLeft)
            closing = u')';
        else if (native == 191 || key->key() == Qt::Key_Apostrophe)
            closing = u'\'';
        // A default QChar is null and marks that none of the three keys was released.
        if (closing.isNull())
            return false;
        QTextCursor cursor = memo->textCursor();
        const QString text = memo->toPlainText();
        const int pos = cursor.position();
        // After typing "(" into an empty memo pos is 1 and equals the size, so the text becomes
        // "()" with the caret at 1. In front of a letter nothing is added, so existing text does
        // not get a stray closing character.
        if (pos < text.size() && text.at(pos) != u' ')
            return false;
        cursor.insertText(QString(closing));
        // The insertion moves the cursor behind the new character; this puts it back between the
        // pair.
        cursor.setPosition(pos);
        memo->setTextCursor(cursor);
        // The event is not consumed, so the memo still handles the release itself.
        return false;
    }
};

} // namespace

void InstallAutoClose(QPlainTextEdit *Memo)
{
    // The memo is the filter's parent and deletes it. Each call adds another filter, so a memo
    // should be passed here only once, or it would get several closing characters.
    Memo->installEventFilter(new AutoCloseFilter(Memo));
}

// Returns true when the expression ran without an error. Either way Result is rewritten; on
// failure the faulty part is also selected in Memo and Memo gets the focus, on success the two
// boxes are set to the type of the result.
bool TestFormulaInto(TEvaluate &Evaluate, QPlainTextEdit *Memo, QPlainTextEdit *Result,
                     QCheckBox *IsFloat, QCheckBox *IsText)
{
    // The number box wins if both are ticked; with neither ticked no type is requested.
    Evaluate.SetResultType(IsFloat->isChecked()  ? erDouble
                           : IsText->isChecked() ? erString
                                                 : erNone);
    Evaluate.SetExpression(Memo->toPlainText());
    QString text;
    if (Evaluate.Error() == 0) {
        // a fault while running shows as an error as well
        text = Evaluate.ResultString();
    }
    if (Evaluate.Error() != 0) {
        Result->document()->setDefaultTextOption(QTextOption(Qt::AlignLeft));
        Result->setPlainText(u"Fehler: "_s + Evaluate.ErrorMsg());
        const int length = int(Memo->toPlainText().size());
        // ErrorPos counts from 1, cursor positions from 0. In a text of 10 characters, position 4
        // with a detail of 3 characters selects from 3 to 6. Both ends are bounded by the text
        // length, because QTextCursor refuses positions outside the document.
        const int from = qBound(0, Evaluate.ErrorPos() - 1, length);
        const int to = qBound(from, from + int(Evaluate.ErrorDetail().size()), length);
        QTextCursor cursor = Memo->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        Memo->setTextCursor(cursor);
        Memo->setFocus();
        return false;
    }
    // The boxes set here are read again at the next test, so the type found now is the type
    // requested then, unless the user changes the boxes.
    switch (Evaluate.ResultType()) {
    case erBoolean:
        IsFloat->setChecked(false);
        IsText->setChecked(false);
        break;
    case erString:
        IsText->setChecked(true);
        break;
    case erDouble:
        // Replaces the text from ResultString, so a number appears with two decimals whatever
        // format the evaluator is set to.
        text = Format(u"%.2n  "_s, {Evaluate.ResultDouble()});
        IsFloat->setChecked(true);
        break;
    default:
        break;
    }
    Result->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
    Result->setPlainText(text);
    return true;
}

// Ticking one box clears the other, while both may be off, which a radio group would not allow.
// Clearing emits toggled(false), which both handlers ignore, so the two do not call each other
// endlessly.
void LinkExclusiveChecks(QCheckBox *A, QCheckBox *B)
{
    QObject::connect(A, &QCheckBox::toggled, B, [B](bool on) {
        if (on)
            B->setChecked(false);
    });
    QObject::connect(B, &QCheckBox::toggled, A, [A](bool on) {
        if (on)
            A->setChecked(false);
    });
}

// ---- the frame ---------------------------------------------------------------------------

TfRowObjHeadline::TfRowObjHeadline(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : QDialog(parent), fRow(Row), fScreenPoint(ScreenPoint)
{
    setModal(true);
    setObjectName(u"fRowObjHeadline"_s);
    setWindowTitle(RowTypeLongName(Row.PanelType()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    // The body layout lies above the button row, so whatever derived dialogs add later appears
    // between the caption memo and the buttons.
    fBody = new QVBoxLayout;
    outer->addLayout(fBody);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setToolTip(u"Zeilenbezeichnung; neue Zeile mit Strg+Enter"_s);
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(54);
    Memo1->setMinimumWidth(320);
    Memo1->setPlainText(Row.Caption());
    fBody->addWidget(Memo1);

    auto *buttons = new QHBoxLayout;
    sbPreviousLine = new QToolButton(this);
    sbPreviousLine->setObjectName(u"sbPreviousLine"_s);
    sbPreviousLine->setArrowType(Qt::UpArrow);
    sbPreviousLine->setToolTip(u"Zur vorhergehenden Zeile wechseln"_s);
    sbNextLine = new QToolButton(this);
    sbNextLine->setObjectName(u"sbNextLine"_s);
    sbNextLine->setArrowType(Qt::DownArrow);
    sbNextLine->setToolTip(u"Zur folgenden Zeile wechseln"_s);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setToolTip(u"Änderungen speichern [Bild runter]"_s);
    // OK is the default button, and Abbrechen gives up autoDefault so that having the focus does
    // not make it the default in its place.
    btOK->setDefault(true);
    BitBtn1 = new QPushButton(u"Abbrechen"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setToolTip(u"Änderungen verwerfen [ESC]"_s);
    BitBtn1->setAutoDefault(false);
    buttons->addWidget(sbPreviousLine);
    buttons->addWidget(sbNextLine);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn1);
    outer->addLayout(buttons);

    const TBalanceGrid *grid = Row.Grid();
    const int index = Row.TheRow();
    // Row 0 cannot be reached by moving. With 5 rows the range is 1 to 4: at 1 there is no
    // previous line, at 4 no next one. Without a grid both buttons are off.
    sbPreviousLine->setEnabled(grid && index > 1);
    sbNextLine->setEnabled(grid && index >= 1 && index < grid->RowCount() - 1);

    connect(sbPreviousLine, &QToolButton::clicked, this, &TfRowObjHeadline::PreviousLine);
    connect(sbNextLine, &QToolButton::clicked, this, &TfRowObjHeadline::NextLine);
    connect(btOK, &QPushButton::clicked, this, &TfRowObjHeadline::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TfRowObjHeadline::reject);

    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetCaptureESC(true);
    KeybNav1->SetOKKey(QKeyCombination(Qt::Key_F3));
    KeybNav1->SetOnFormKeyDown(
        [this](QObject *, int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
}

TfRowObjHeadline::~TfRowObjHeadline() = default;

// The position is set here rather than in the constructor because the size is known only once the
// dialog is laid out. The move follows the base call so that it replaces the placement QDialog
// makes itself.
void TfRowObjHeadline::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const TBalanceGrid *grid = fRow.Grid();
    // A row outside the grid counts as 0 high, which puts the dialog 4 pixels below the given
    // point.
    const int height = grid && fRow.TheRow() >= 0 && fRow.TheRow() < grid->RowCount()
                           ? grid->RowHeights(fRow.TheRow())
                           : 0;
    move(RowDialogPosition(fScreenPoint, height, frameGeometry().size(), DialogBounds(this)));
}

// The base part writes the caption only. An override returns false to keep the dialog open, as
// TfRowObjCalc does.
bool TfRowObjHeadline::Save()
{
    fRow.SetCaption(Memo1->toPlainText());
    return true;
}

// Shared way out for OK and both line changes. The return value tells whether the dialog was
// closed.
bool TfRowObjHeadline::finish(int Code)
{
    // the row's setters mark what its change leaves outdated: a row whose sources stayed as
    // they were keeps its values (Page Down through the rows greys nothing)
    bool ok = false;
    // ok starts as false, so a Save that does not run to its end counts as failed and the dialog
    // stays open with the input in it.
    RunGuarded(this, windowTitle(), [&] { ok = Save(); });
    if (!ok)
        return false;
    // The code has to be set before closing, since done leaves it alone for an accepted dialog.
    // The qualified call is needed: the accept of this class would enter finish again and save a
    // second time with rdSaved.
    fResultCode = Code;
    QDialog::accept();
    return true;
}

void TfRowObjHeadline::accept()
{
    finish(rdSaved);
}

void TfRowObjHeadline::reject()
{
    fResultCode = rdCancelled;
    QDialog::reject();
}

// Catches closing through done directly, without reject, so that a result code from elsewhere is
// not left standing on a cancelled dialog.
void TfRowObjHeadline::done(int Result)
{
    if (Result != QDialog::Accepted)
        fResultCode = rdCancelled;
    QDialog::done(Result);
}

void TfRowObjHeadline::NextLine()
{
    // Page Down gets here through FormKeyDown without touching the button, so the enabled state is
    // checked again; it stands for whether there is a next line.
    if (sbNextLine->isEnabled())
        finish(rdNext);
}

void TfRowObjHeadline::PreviousLine()
{
    if (sbPreviousLine->isEnabled())
        finish(rdPrevious);
}

// Key is passed by reference, and setting it to 0 marks the keystroke as used up; other keys go
// through unchanged. Page Up and Page Down count only without modifiers.
void TfRowObjHeadline::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_PageDown && Shift == Qt::NoModifier) {
        Key = 0;
        NextLine();
    } else if (Key == Qt::Key_PageUp && Shift == Qt::NoModifier) {
        Key = 0;
        PreviousLine();
    } else if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && focusWidget() == Memo1) {
        // the memo takes a line break only with Ctrl; plain Enter moves on
        Key = 0;
        // A bit test, so Ctrl together with Shift also gives a line break.
        if (Shift & Qt::ControlModifier)
            Memo1->insertPlainText(u"\n"_s);
        else
            focusNextChild();
    }
}

void TfRowObjHeadline::AddValuePosition()
{
    // The group box is the parent of the three buttons and keeps them apart from other radio
    // buttons in the dialog, such as those of AddShowOn.
    auto *box = new QGroupBox(u"Werte:"_s, this);
    box->setObjectName(u"gbValuePosition"_s);
    auto *row = new QHBoxLayout(box);
    rbLeft = radio(box, u"rbLeft"_s, u"Links"_s);
    rbCenter = radio(box, u"rbCenter"_s, u"Mitte"_s);
    rbRight = radio(box, u"rbRight"_s, u"Rechts"_s);
    row->addWidget(rbLeft);
    row->addWidget(rbCenter);
    row->addWidget(rbRight);
    fBody->addWidget(box);
    // Each value other than left and centre is shown as right, and SaveValuePosition then writes
    // pcRight for it.
    switch (fRow.ResultColumn()) {
    case pcLeft:
        rbLeft->setChecked(true);
        break;
    case pcCenter:
        rbCenter->setChecked(true);
        break;
    default:
        rbRight->setChecked(true);
        break;
    }
}

// Requires AddValuePosition to have been called before, since the buttons are used without a
// check.
void TfRowObjHeadline::SaveValuePosition()
{
    if (rbLeft->isChecked())
        fRow.SetResultColumn(pcLeft);
    else if (rbCenter->isChecked())
        fRow.SetResultColumn(pcCenter);
    else if (rbRight->isChecked())
        fRow.SetResultColumn(pcRight);
}

void TfRowObjHeadline::AddShowOn()
{
    gbShowOn = new QGroupBox(u"Anzeigen:"_s, this);
    gbShowOn->setObjectName(u"gbShowOn"_s);
    auto *row = new QHBoxLayout(gbShowOn);
    rbAlways = radio(gbShowOn, u"rbAlways"_s, u"Immer"_s);
    rbPositive = radio(gbShowOn, u"rbPositive"_s, u"positiv"_s);
    rbNegative = radio(gbShowOn, u"rbNegative"_s, u"negativ"_s);
    row->addWidget(rbAlways);
    row->addWidget(rbPositive);
    row->addWidget(rbNegative);
    fBody->addWidget(gbShowOn);
    // If the row's rule is none of the three, all buttons stay off, and ChosenShowOn then hands
    // back the row's own value, so saving changes nothing.
    rbAlways->setChecked(fRow.PanelShowOn() == atAlways);
    rbPositive->setChecked(fRow.PanelShowOn() == atPositive);
    rbNegative->setChecked(fRow.PanelShowOn() == atNegative);
}

// The pointer checks allow the call in a dialog that has no such buttons; the result is then the
// rule the row already has.
TEvaluationType TfRowObjHeadline::ChosenShowOn() const
{
    if (rbAlways && rbAlways->isChecked())
        return atAlways;
    if (rbPositive && rbPositive->isChecked())
        return atPositive;
    if (rbNegative && rbNegative->isChecked())
        return atNegative;
    return fRow.PanelShowOn();
}

// Appends to the body, so the order of the calls is the order on the screen. The dialog owns the
// box.
QCheckBox *TfRowObjHeadline::AddCheck(const QString &Name, const QString &Caption)
{
    auto *cb = new QCheckBox(Caption, this);
    cb->setObjectName(Name);
    fBody->addWidget(cb);
    return cb;
}

// ---- the kinds without ranges -----------------------------------------------------------

TfRowObjSum::TfRowObjSum(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    setObjectName(u"fRowObjSum"_s);
    AddValuePosition();
    cbSumSameLevel = AddCheck(u"cbSumSameLevel"_s, u"Summieren auch auf gleicher Einrückebene"_s);
    cbSumDown = AddCheck(u"cbSumDown"_s, u"Zeilen unter der Summenzeile zusammenzählen"_s);
    cbSumSameLevel->setChecked(Row.SumSameLevel());
    cbSumDown->setChecked(Row.SumDown());
    // An expanded row shows both settings but does not let them be changed. A disabled box keeps
    // its state, so Save writes back the values loaded above.
    cbSumSameLevel->setEnabled(!Row.Expanded());
    cbSumDown->setEnabled(!Row.Expanded());
}

bool TfRowObjSum::Save()
{
    TfRowObjHeadline::Save();
    SaveValuePosition();
    Row().SetSumSameLevel(cbSumSameLevel->isChecked());
    Row().SetSumDown(cbSumDown->isChecked());
    return true;
}

TfRowObjSaldo::TfRowObjSaldo(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    setObjectName(u"fRowObjSaldo"_s);
    // Replaces the long type name that the base constructor has set as title.
    setWindowTitle(RowTypeShortName(Row.PanelType()));
    AddValuePosition();
    AddShowOn();
}

bool TfRowObjSaldo::Save()
{
    TfRowObjHeadline::Save();
    SaveValuePosition();
    Row().SetPanelShowOn(ChosenShowOn());
    return true;
}

TfRowObjCaption::TfRowObjCaption(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    setObjectName(u"fRowObjCaption"_s);
    // The base class has filled the memo, but this dialog does not offer it, and its Save leaves
    // out the base call that would write the text back.
    Memo1->hide();
    // The three base pointers stand for the text alignment here, not for the value column, so
    // SaveValuePosition does not fit this dialog.
    rbLeft = radio(this, u"rbLeft"_s, u"Text linksbündig ausgeben"_s);
    rbCenter = radio(this, u"rbCenter"_s, u"Text zentriert ausgeben"_s);
    rbRight = radio(this, u"rbRight"_s, u"Text rechtsbündig ausgeben"_s);
    for (QRadioButton *rb : {rbLeft, rbCenter, rbRight})
        Body()->addWidget(rb);
    switch (Row.Alignment()) {
    case CellLookDefs::taRightJustify:
        rbRight->setChecked(true);
        break;
    case CellLookDefs::taCenter:
        rbCenter->setChecked(true);
        break;
    default:
        rbLeft->setChecked(true);
        break;
    }
}

bool TfRowObjCaption::Save()
{
    // the caption stays as it is
    if (rbRight->isChecked())
        Row().SetAlignment(CellLookDefs::taRightJustify);
    else if (rbCenter->isChecked())
        Row().SetAlignment(CellLookDefs::taCenter);
    else
        Row().SetAlignment(CellLookDefs::taLeftJustify);
    return true;
}

TfRowObjText::TfRowObjText(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    setObjectName(u"fRowObjText"_s);
    rbLeftCol = radio(this, u"rbLeftCol"_s, u"Text linksbündig ausgeben"_s);
    rbCenterCol = radio(this, u"rbCenterCol"_s, u"Text zentriert ausgeben"_s);
    rbRightCol = radio(this, u"rbRightCol"_s, u"Text rechtsbündig ausgeben"_s);
    rbLeftPage = radio(this, u"rbLeftPage"_s, u"Text linksbündig auf der Seite ausgeben"_s);
    rbCenterPage = radio(this, u"rbCenterPage"_s, u"Text zentriert über der Seite ausgeben"_s);
    rbRightPage = radio(this, u"rbRightPage"_s, u"Text auf der Seite rechtsbündig ausgeben"_s);
    for (QRadioButton *rb :
         {rbLeftCol, rbCenterCol, rbRightCol, rbLeftPage, rbCenterPage, rbRightPage}) {
        Body()->addWidget(rb);
        // clicked comes only from the user, not from setChecked, so the preselection below does
        // not count as a choice.
        connect(rb, &QRadioButton::clicked, this, [this] { fKindChosen = true; });
    }
    // A type without a button gets rbLeftPage as a mere preselection; Save does not write it
    // unless a button is clicked.
    switch (Row.PanelType()) {
    case ptLeft:
        rbLeftCol->setChecked(true);
        break;
    case ptCenterCol:
        rbCenterCol->setChecked(true);
        break;
    case ptRight:
        rbRightCol->setChecked(true);
        break;
    case ptLeftPage:
        rbLeftPage->setChecked(true);
        break;
    case ptCenter:
        rbCenterPage->setChecked(true);
        break;
    case ptRightPage:
        rbRightPage->setChecked(true);
        break;
    default:
        // a constant or statistics row: no button stands for its kind
        rbLeftPage->setChecked(true);
        break;
    }
}

// On a row that is no heading, OK without a click stores just the caption and keeps the type.
// Clicking a button, even the one already preselected, sets fKindChosen, and the row takes that
// button's type.
bool TfRowObjText::Save()
{
    TfRowObjHeadline::Save();
    // a row of another kind keeps it unless a button was chosen
    if (!IsHeadingRowType(Row().PanelType()) && !fKindChosen)
        return true;
    if (rbLeftCol->isChecked())
        Row().SetPanelType(ptLeft);
    else if (rbCenterCol->isChecked())
        Row().SetPanelType(ptCenterCol);
    else if (rbRightCol->isChecked())
        Row().SetPanelType(ptRight);
    else if (rbLeftPage->isChecked())
        Row().SetPanelType(ptLeftPage);
    else if (rbCenterPage->isChecked())
        Row().SetPanelType(ptCenter);
    else if (rbRightPage->isChecked())
        Row().SetPanelType(ptRightPage);
    return true;
}

TfRowObjManual::TfRowObjManual(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    setObjectName(u"fRowObjManual"_s);
    AddValuePosition();
    cbNotSummed = AddCheck(u"cbNotSummed"_s, u"Zeile bei Summen nicht berücksichtigen"_s);
    cbNotSummed->setChecked(Row.NotSummed());
}

bool TfRowObjManual::Save()
{
    TfRowObjHeadline::Save();
    SaveValuePosition();
    Row().SetNotSummed(cbNotSummed->isChecked());
    return true;
}

// ---- formula and condition --------------------------------------------------------------

TfRowObjFormulaBase::TfRowObjFormulaBase(TRowObject &Row, const QPoint &ScreenPoint,
                                         QWidget *parent, const QString &NamesCaption,
                                         const QString &MemoCaption, const QString &TestHint)
    : TfRowObjManual(Row, ScreenPoint, parent)
{
    auto *names = new QHBoxLayout;
    names->addWidget(new QLabel(NamesCaption, this));
    cbZeilennamen = new QComboBox(this);
    cbZeilennamen->setObjectName(u"cbZeilennamen"_s);
    cbZeilennamen->setMinimumWidth(200);
    sbInsertName = new QToolButton(this);
    sbInsertName->setObjectName(u"sbInsertName"_s);
    sbInsertName->setText(u"Einfügen"_s);
    sbInsertName->setToolTip(u"Name in die Funktion einfügen"_s);
    names->addWidget(cbZeilennamen, 1);
    names->addWidget(sbInsertName);
    Body()->addLayout(names);
    Body()->addWidget(new QLabel(MemoCaption, this));
    memFunc = new QPlainTextEdit(this);
    memFunc->setObjectName(u"memFunc"_s);
    memFunc->setTabChangesFocus(true);
    QFont fixed(u"DejaVu Sans Mono"_s);
    fixed.setStyleHint(QFont::Monospace);
    memFunc->setFont(fixed);
    memFunc->setFixedHeight(90);
    // The row keeps its formula or condition in the Accounts text, and the Save of the derived
    // dialogs writes it back there.
    memFunc->setPlainText(Row.Accounts());
    InstallAutoClose(memFunc);
    Body()->addWidget(memFunc);
    fResultRow = new QHBoxLayout;
    sbTest = new QToolButton(this);
    sbTest->setObjectName(u"sbTest"_s);
    sbTest->setText(u"Test"_s);
    sbTest->setToolTip(TestHint);
    memTestResult = new QPlainTextEdit(this);
    memTestResult->setObjectName(u"memTestResult"_s);
    memTestResult->setReadOnly(true);
    memTestResult->setFixedHeight(40);
    // The test button has index 0 and the result field index 1; TfRowObjCalc relies on this when
    // it inserts its two boxes between them. The button gets its handler in the derived
    // constructors.
    fResultRow->addWidget(sbTest);
    fResultRow->addWidget(memTestResult, 1);
    Body()->addLayout(fResultRow);
    connect(sbInsertName, &QToolButton::clicked, this,
            [this] { RunGuarded(this, windowTitle(), [this] { InsertName(); }); });
}

// Entries added with data return the data, entries added as plain text have an invalid QVariant
// and return their text. An empty combo box gives an empty string.
QString TfRowObjFormulaBase::ChosenName() const
{
    // a row's entry shows its caption beside the name; the name is the entry's data
    const QVariant name = cbZeilennamen->currentData();
    return name.isValid() ? name.toString() : cbZeilennamen->currentText();
}

void TfRowObjFormulaBase::InsertName()
{
    const QString name = ChosenName();
    if (name.isEmpty())
        return;
    QTextCursor cursor = memFunc->textCursor();
    // Must be read before the insertion, which replaces a selection and moves the cursor.
    const int start = cursor.selectionStart();
    const QString text = u'{' + name + u'}';
    cursor.insertText(text);
    // The inserted name stays selected: "Abc" inserted at 5 becomes "{Abc}" and is selected from 5
    // to 10. A second insertion therefore replaces the first unless the caret is moved.
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    memFunc->setTextCursor(cursor);
    memFunc->setFocus();
}

// Leaves Key untouched when memFunc has the focus, so Enter reaches the memo as a line break;
// everything else follows the base rules.
void TfRowObjFormulaBase::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // the memos take Enter for their lines
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && focusWidget() == memFunc)
        return;
    TfRowObjManual::FormKeyDown(Key, Shift);
}

// Offers two sources of names, the grid's variables and the other named rows, and registers the
// rows with the evaluator under the same braces that InsertName writes, so an inserted name is
// known to the test.
TfRowObjCalc::TfRowObjCalc(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjFormulaBase(Row, ScreenPoint, parent, u"Variablen:"_s, u"Funktion:"_s,
                          u"Funktion testen"_s)
{
    setObjectName(u"fRowObjCalc"_s);
    cbNotSummed->setText(u"Nicht in Summen/Rechenspalten berücksichtigen"_s);
    cbResultIsFloat = new QCheckBox(u"Zahl"_s, this);
    cbResultIsFloat->setObjectName(u"cbResultIsFloat"_s);
    cbResultIsText = new QCheckBox(u"Text"_s, this);
    cbResultIsText->setObjectName(u"cbResultIsText"_s);
    // Positions 1 and 2 lie between the test button and the result field, which moves on to
    // position 3.
    fResultRow->insertWidget(1, cbResultIsFloat);
    fResultRow->insertWidget(2, cbResultIsText);
    LinkExclusiveChecks(cbResultIsFloat, cbResultIsText);

    Evaluate1 = new TEvaluate(this);
    Evaluate1->setObjectName(u"Evaluate1"_s);
    Evaluate1->SetFormatDouble(u"%.2n"_s);
    if (TBalanceGrid *grid = Row.Grid()) {
        Evaluate1->VariablenList().Assign(grid->Variables());
        for (int i = 0; i < Evaluate1->VariablenList().Count(); ++i) {
            const TVariable *v = Evaluate1->VariablenList().Items(i);
            // A deleted variable is not offered for insertion but stays in the evaluator's list.
            if (!v->Deleted())
                cbZeilennamen->addItem(v->Name_NoBrackets());
        }
        // Row 0 is left out, and so is the edited row itself, so its own name is neither offered
        // nor registered here.
        for (int r = 1; r < grid->RowCount(); ++r) {
            const TRowObject *other = grid->GetRowObject(r);
            if (!other || other == &Row || !other->HasPanelName())
                continue;
            // the name alone says nothing about the row: its caption beside it
            const QString caption = other->Caption().simplified();
            // The caption is only for display; the bare name goes along as data, which ChosenName
            // reads.
            cbZeilennamen->addItem(caption.isEmpty() ? other->PanelName()
                                                     : other->PanelName() + u" – "_s + caption,
                                   other->PanelName());
            // The row number serves as the value during the test: for rows 3 and 5 a sum of both
            // names shows 8. The test thus checks that the formula can be computed and does not
            // show the row's real result.
            Evaluate1->VariablenList().AddVariable(u'{' + other->PanelName() + u'}', erDouble,
                                                   double(r));
        }
    }
    if (cbZeilennamen->count() > 0)
        cbZeilennamen->setCurrentIndex(0);
    connect(sbTest, &QToolButton::clicked, this,
            [this] { RunGuarded(this, windowTitle(), [this] { TestFormula(); }); });
}

TfRowObjCalc::~TfRowObjCalc() = default;

bool TfRowObjCalc::TestFormula()
{
    return TestFormulaInto(*Evaluate1, memFunc, memTestResult, cbResultIsFloat, cbResultIsText);
}

// The test runs before anything is written, so answering the question with anything but yes leaves
// the row as it was and the dialog open.
bool TfRowObjCalc::Save()
{
    if (!TestFormula() &&
        MessageDlg(u"Die Funktion ist fehlerhaft. Wollen Sie dennoch speichern?"_s, mtWarning,
                   mbYesNo) != mrYes)
        return false;
    TfRowObjManual::Save();
    Row().SetAccounts(memFunc->toPlainText());
    return true;
}

TfRowObjPersStat::TfRowObjPersStat(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjFormulaBase(Row, ScreenPoint, parent, u"Datenfelder:"_s, u"Bedingung:"_s,
                          u"Bedingung testen"_s)
{
    setObjectName(u"fRowObjPersStat"_s);
    cbNotSummed->setText(u"Zeile nicht in Rechenspalten berücksichtigen"_s);
    cbActiveOnly = AddCheck(u"cbActiveOnly"_s, u"nur aktive Mitarbeiter"_s);
    cbActiveOnly->setToolTip(u"Aktiv = nicht ausgetreten"_s);
    // In this row kind the ChangeSign flag holds the choice of active staff only; Save writes it
    // back the same way.
    cbActiveOnly->setChecked(Row.ChangeSign());
    QStringList names;
    FillPersonalFieldNames(names);
    cbZeilennamen->addItems(names);
    if (cbZeilennamen->count() > 0)
        cbZeilennamen->setCurrentIndex(0);
    connect(sbTest, &QToolButton::clicked, this,
            [this] { RunGuarded(this, windowTitle(), [this] { TestCondition(); }); });
}

// Puts blanks around the braces and leaves the caret behind them, so several fields can be
// inserted one after the other without replacing each other.
void TfRowObjPersStat::InsertName()
{
    if (cbZeilennamen->currentText().isEmpty())
        return;
    memFunc->insertPlainText(u" {"_s + cbZeilennamen->currentText() + u"} "_s);
    memFunc->setFocus();
}

// Checks the condition first with the field names and types alone, then runs it for each person
// and shows how many it fits.
void TfRowObjPersStat::TestCondition()
{
    // Qt stacks override cursors, so each one set needs its own restore.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<std::vector<TPersonRecord>> persons;
    LoadPersonList(persons);
    QGuiApplication::restoreOverrideCursor();

    TEvaluate evaluate;
    evaluate.SetFormatDouble(u"%.0n"_s);
    const auto &fields = PersonalFields();
    // Runs parallel to the field table. Unnamed fields are skipped but keep their index, because
    // GetPersonalFieldText is called with the position in that table.
    std::vector<TExpressionResults> types(fields.size(), erNone);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Name.isEmpty())
            continue;
        // Yes/no fields are handled as numbers. Types not listed stay erNone and are filled as
        // text in the loop over the persons.
        switch (fields[i].Typ) {
        case pftInteger:
        case pftNumber:
        case pftYesNo:
            types[i] = erDouble;
            break;
        case pftText:
            types[i] = erString;
            break;
        default:
            break;
        }
        // The variables are entered before the expression is set, so that names and types are
        // there when it is checked; the values follow per record.
        evaluate.VariablenList().AddVariable(u'{' + fields[i].Name + u'}', types[i], QVariant());
    }
    evaluate.SetExpression(memFunc->toPlainText());
    if (evaluate.Error() != 0) {
        memTestResult->setPlainText(
            u"Fehler an Position %1: %2"_s.arg(evaluate.ErrorPos()).arg(evaluate.ErrorMsg()));
        return;
    }
    int count = 0;
    // If no list was loaded the count stays 0, and the message is the same as for a condition that
    // fits nobody.
    if (persons) {
        for (const TPersonRecord &record : *persons) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].Name.isEmpty())
                    continue;
                TVariable *v = evaluate.VariablenList().AddVariable(u'{' + fields[i].Name + u'}');
                const QString text = GetPersonalFieldText(record, int(i));
                if (types[i] == erDouble) {
                    double value = 0;
                    // A text that cannot be read as a number counts as 0, so a comparison with 0
                    // also fits such records.
                    if (!TryStrToFloat(text, value))
                        value = 0;
                    v->SetAsFloat(value);
                } else {
                    v->SetAsString(text);
                }
            }
            // Evaluated only after all fields of this record are set; otherwise values of the
            // previous person would take part.
            if (evaluate.ResultBoolean())
                ++count;
        }
    }
    if (count == 0)
        memTestResult->setPlainText(u"Diese Bedingung paßt bei keinem Datensatz"_s);
    else if (count == 1)
        memTestResult->setPlainText(u"Die Bedingung paßt für einen Datensatz"_s);
    else
        memTestResult->setPlainText(u"Die Bedingung paßt für  %1  Datensätze"_s.arg(count));
}

// Stores the condition without testing it; unlike in TfRowObjCalc, the test runs only through its
// button.
bool TfRowObjPersStat::Save()
{
    TfRowObjManual::Save();
    Row().SetChangeSign(cbActiveOnly->isChecked());
    Row().SetAccounts(memFunc->toPlainText());
    return true;
}

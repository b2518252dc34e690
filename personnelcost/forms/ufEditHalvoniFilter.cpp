/*
 * Edits one filter condition, an operation with a from and a to value, in a small dialog placed at
 * a screen point. A change of operation runs through cbbOperationClick, which lets
 * FilterEditRefresh decide the texts and which controls are enabled. Values are checked singly
 * when the focus leaves an edit and together in done, which keeps the dialog open on an error.
 * fChecking silences the single check while a message is shown or the dialog closes.
 * EditFilterCondition ties this together and writes to the caller's cell only on acceptance.
 */
#include "personnelcost/forms/ufEditHalvoniFilter.h"

#include "personnelcost/report/uHalvoniFilterEdit.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "platform/Dialogs.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

using namespace Qt::StringLiterals;

namespace EditHalvoniFilterUnit {

const QString hintText = u"Filterfeld einstellen oder mit \"ENTF\" löschen"_s;

QLabel *headerSection(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setMargin(2);
    return label;
}

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &hint,
                        QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setFocusPolicy(Qt::NoFocus); // a click must not count as leaving an edit
    b->setAutoRaise(true);
    return b;
}

// setColor without a colour group sets the colour for all groups, so the grey also shows while the
// edit is disabled.
void paintEdit(QLineEdit *edit, bool white)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, white ? QColor(Qt::white) : QColor(192, 192, 192));
    edit->setPalette(p);
}

} // namespace EditHalvoniFilterUnit

namespace ehf = EditHalvoniFilterUnit;

TfEditHalvoniFilter::TfEditHalvoniFilter(QWidget *parent)
    : QDialog(parent), cbbOperation(new QComboBox(this)), edFromValue(new QLineEdit(this)),
      edToValue(new QLineEdit(this)),
      btFromLookup(ehf::toolButton(this, u"btFromLookup"_s, u"Wert auswählen [F7]"_s,
                                   QStyle::SP_FileDialogContentsView)),
      btToLookup(ehf::toolButton(this, u"btToLookup"_s, u"Wert auswählen [F7]"_s,
                                 QStyle::SP_FileDialogContentsView))
{
    setObjectName(u"fEditHalvoniFilter"_s);
    setWindowTitle(u"Bedingung:"_s);

    cbbOperation->setObjectName(u"cbbOperation"_s);
    // The item index is the operation code itself, so the list must stay in code order and
    // unsorted; -1 stands for no operation.
    for (int i = 0; i < FilterOperationCount; ++i)
        cbbOperation->addItem(FilterOperationCaption(i));
    cbbOperation->setToolTip(ehf::hintText);
    cbbOperation->setCurrentIndex(-1);
    cbbOperation->installEventFilter(this);
    edFromValue->setObjectName(u"edFromValue"_s);
    edToValue->setObjectName(u"edToValue"_s);
    for (QLineEdit *edit : {edFromValue, edToValue}) {
        edit->installEventFilter(this);
        edit->setMinimumWidth(140);
    }
    btFromLookup->setText(u"..."_s);
    btToLookup->setText(u"..."_s);
    btFromLookup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btToLookup->setToolButtonStyle(Qt::ToolButtonTextOnly);

    QToolButton *ok = ehf::toolButton(this, u"btOK"_s, u"Änderungen speichern [Bild runter]"_s,
                                      QStyle::SP_DialogApplyButton);
    QToolButton *cancel = ehf::toolButton(this, u"btCancel"_s, u"Änderungen verwerfen [ESC]"_s,
                                          QStyle::SP_DialogCancelButton);
    QToolButton *del =
        ehf::toolButton(this, u"btDelete"_s, u"Filter löschen"_s, QStyle::SP_TrashIcon);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    grid->addWidget(ehf::headerSection(u"Operation"_s, this), 0, 0);
    grid->addWidget(ehf::headerSection(u"Von Wert"_s, this), 0, 1, 1, 2);
    grid->addWidget(ehf::headerSection(u"Bis Wert"_s, this), 0, 3, 1, 2);
    grid->addWidget(cbbOperation, 1, 0);
    grid->addWidget(edFromValue, 1, 1);
    grid->addWidget(btFromLookup, 1, 2);
    grid->addWidget(edToValue, 1, 3);
    grid->addWidget(btToLookup, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(del);
    grid->addLayout(buttons, 1, 5);

    // Connected after the list is filled, because the first addItem already makes item 0 current
    // and would run the refresh for it.
    connect(cbbOperation, &QComboBox::currentIndexChanged, this,
            &TfEditHalvoniFilter::cbbOperationClick);
    // Goes through done, so the button and Page Down share the same check.
    connect(ok, &QToolButton::clicked, this, [this] { done(Accepted); });
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(del, &QToolButton::clicked, this, &TfEditHalvoniFilter::clearCondition);
    connect(btFromLookup, &QToolButton::clicked, this, [this] { lookup(edFromValue); });
    connect(btToLookup, &QToolButton::clicked, this, [this] { lookup(edToValue); });

    // LookupSettings is read when the lookup runs, so settings assigned after construction still
    // count.
    OnLookup = [this](const QString &field) {
        return PickLookupValue(field, LookupSettings, this);
    };
    cbbOperationClick();
}

TfEditHalvoniFilter::~TfEditHalvoniFilter() = default;

void TfEditHalvoniFilter::SetCondition(int Operation, const QString &FromValue,
                                       const QString &ToValue)
{
    // Without the blocker the index change would refresh at once, with the new operation but the
    // old texts. The refresh is run by hand when all three values are in place.
    const QSignalBlocker block(cbbOperation);
    // A code outside the list, such as -1 or FilterOperationCount, selects nothing.
    cbbOperation->setCurrentIndex(Operation >= 0 && Operation < FilterOperationCount ? Operation
                                                                                     : -1);
    edFromValue->setText(FromValue);
    edToValue->setText(ToValue);
    cbbOperationClick();
}

int TfEditHalvoniFilter::Operation() const
{
    return cbbOperation->currentIndex();
}

QString TfEditHalvoniFilter::FromValue() const
{
    return edFromValue->text();
}

QString TfEditHalvoniFilter::ToValue() const
{
    return edToValue->text();
}

// Passes the controls' present state to FilterEditRefresh and writes its answer back, texts
// included. It depends on FieldName as well, so it has to run again after that is set.
void TfEditHalvoniFilter::cbbOperationClick()
{
    const TFilterEditState s =
        FilterEditRefresh(Operation(), edFromValue->text(), edToValue->text(), FieldName);
    edFromValue->setText(s.FromValue);
    edToValue->setText(s.ToValue);
    edFromValue->setEnabled(s.FromEnabled);
    edToValue->setEnabled(s.ToEnabled);
    ehf::paintEdit(edFromValue, s.FromEnabled);
    ehf::paintEdit(edToValue, s.ToEnabled);
    btFromLookup->setEnabled(s.FromLookup);
    btToLookup->setEnabled(s.ToLookup);
}

// Empties the controls but leaves the dialog open; the caller sees the deletion only after an
// accept. The signal is blocked so that one refresh runs, on the emptied edits.
void TfEditHalvoniFilter::clearCondition()
{
    const QSignalBlocker block(cbbOperation);
    cbbOperation->setCurrentIndex(-1);
    edFromValue->clear();
    edToValue->clear();
    cbbOperationClick();
}

void TfEditHalvoniFilter::showEvent(QShowEvent *event)
{
    // FieldName is assigned after the constructor's own refresh, so the state is brought up to
    // date before the dialog appears.
    cbbOperationClick();
    QDialog::showEvent(event);
}

// The right limit handed to PlaceWindowAt is the edge of the parent's window, or without a parent
// that of the free screen area. A window at x 100 that is 800 wide gives 900. If neither yields a
// valid rectangle, the limit is the point plus the dialog's width, just enough room for it.
void PlaceFilterDialogAt(QWidget &Dialog, const QPoint &ScreenPoint)
{
    QWidget *main = Dialog.parentWidget() ? Dialog.parentWidget()->window() : nullptr;
    const QRect bounds = main ? main->frameGeometry()
                              : (Dialog.screen() ? Dialog.screen()->availableGeometry() : QRect());
    const int width = Dialog.frameGeometry().width();
    Dialog.move(
        PlaceWindowAt(ScreenPoint, width,
                      bounds.isValid() ? bounds.x() + bounds.width() : ScreenPoint.x() + width));
}

void TfEditHalvoniFilter::PlaceAt(const QPoint &ScreenPoint)
{
    PlaceFilterDialogAt(*this, ScreenPoint);
}

void TfEditHalvoniFilter::refuse(QLineEdit *edit, const QString &message)
{
    // The message box takes the focus from the edit; the flag keeps eventFilter from checking the
    // same value again meanwhile.
    fChecking = true;
    MessageDlg(message, mtError, mbOK);
    fChecking = false;
    // setFocus carries Qt::OtherFocusReason, which eventFilter does not count as leaving, so going
    // back to the edit starts no check of the other one.
    edit->setFocus();
    edit->selectAll();
}

void TfEditHalvoniFilter::lookup(QLineEdit *edit)
{
    if (!edit->isEnabled() || !FilterFieldHasLookup(FieldName) || !OnLookup)
        return;
    // An empty result, as opposed to an empty string, leaves the edit as it was.
    if (const std::optional<QString> value = OnLookup(FieldName)) {
        edit->setText(*value);
        edit->setFocus();
        edit->selectAll();
    }
}

// Watches the operation box and both edits. Keys handled here return true, so the control itself
// does not act on them too; Delete, for one, clears the operation only in the box and remains a
// normal editing key in the edits.
bool TfEditHalvoniFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_PageDown) { // "Bild runter" saves, from any control
            done(Accepted);
            return true;
        }
        if (watched == cbbOperation && key->key() == Qt::Key_Delete) {
            cbbOperation->setCurrentIndex(-1);
            // If the index already was -1, no change signal comes; the direct call refreshes in
            // that case too.
            cbbOperationClick();
            return true;
        }
        if (key->key() == Qt::Key_F7 && (watched == edFromValue || watched == edToValue)) {
            lookup(static_cast<QLineEdit *>(watched));
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !fChecking &&
               (watched == edFromValue || watched == edToValue)) {
        // Only a move to another control of this window is "leaving" the edit; a message
        // box or another window taking the focus is not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool left = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                          reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        auto *edit = static_cast<QLineEdit *>(watched);
        if (left && edit->isEnabled() && isVisible()) {
            // The edit's own focus-out first: it drops the selection a refusal sets.
            static_cast<QObject *>(edit)->event(event);
            // The from value is checked against the chosen operation, the to value by itself. On
            // success the edit takes the text the check returns, which may differ from what was
            // typed.
            const TFilterEditCheck check = edit == edFromValue
                                               ? CheckFilterFromValue(Operation(), edit->text())
                                               : CheckFilterToValue(edit->text());
            if (!check.Ok)
                refuse(edit, check.Message);
            else
                edit->setText(edit == edFromValue ? check.FromValue : check.ToValue);
            // The edit has already had this event above; passing it on would deliver it a second
            // time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting needs a valid condition as a whole: on an error the method returns before
// QDialog::done, so the dialog stays open with the faulty edit selected. Other results, such as
// Escape, close without a check.
void TfEditHalvoniFilter::done(int r)
{
    if (r == Accepted) {
        const TFilterEditCheck check =
            CheckFilterCondition(Operation(), edFromValue->text(), edToValue->text());
        if (!check.Ok) {
            refuse(check.Field == TFilterEditField::To ? edToValue : edFromValue, check.Message);
            return;
        }
        // Written back so that FromValue and ToValue, read after exec, give the checked texts.
        edFromValue->setText(check.FromValue);
        edToValue->setText(check.ToValue);
    }
    fChecking = true; // closing moves the focus away from the edits: nothing to check
    QDialog::done(r);
    fChecking = false;
}

bool EditFilterCondition(TFilterDefListItem &Cell, const QPoint &ScreenPoint,
                         const TLookupSettings &Settings, QWidget *parent)
{
    TfEditHalvoniFilter dlg(parent);
    // The field must be set before SetCondition, whose refresh reads it.
    dlg.FieldName = Cell.DataField;
    dlg.LookupSettings = Settings;
    // For row 2 and a field F the caption reads "2. Bedingung: F".
    dlg.setWindowTitle(QString::number(Cell.Row) + u". "_s + dlg.windowTitle() + u' ' +
                       Cell.DataField);
    dlg.SetCondition(Cell.Operation, Cell.FromValue, Cell.ToValue);
    // The size must be settled before PlaceAt, which uses the dialog's width.
    dlg.adjustSize();
    dlg.PlaceAt(ScreenPoint);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Operation may be -1 after a deletion, which the signed qint8 holds.
    Cell.Operation = qint8(dlg.Operation());
    Cell.FromValue = dlg.FromValue();
    Cell.ToValue = dlg.ToValue();
    return true;
}

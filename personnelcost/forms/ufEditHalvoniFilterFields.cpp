/*
 * Lets the user pick the data field for one column of the filter grid in a modal window without a
 * frame. EditFilterColumnField preselects the current field, sizes and places the window, and runs
 * it. Every way of confirming ends in done(), which compares the choice with the grid before it
 * lets the window close. The grid is only read here; binding the returned field to the column is
 * left to the caller.
 */
#include "personnelcost/forms/ufEditHalvoniFilterFields.h"

#include "personnelcost/forms/ufEditHalvoniFilter.h"

#include "personnelcost/report/uHalvoniFilterEdit.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "platform/Dialogs.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

using namespace Qt::StringLiterals;

namespace EditHalvoniFilterFieldsUnit {

// The button takes no focus, so after a click the combo box still receives the keys that
// eventFilter() looks for.
QToolButton *pickerButton(QWidget *parent, const QString &name, const QString &hint,
                          QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace EditHalvoniFilterFieldsUnit

namespace ehff = EditHalvoniFilterFieldsUnit;

// Grid is kept as a reference and read again on confirming, so it must outlive the dialog.
TfEditHalvoniFilterFields::TfEditHalvoniFilterFields(int Column, const TFilterGrid &Grid,
                                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      fColumn(Column), fGrid(Grid)
{
    setObjectName(u"fEditHalvoniFilterFields"_s);
    setWindowTitle(u"Filterfeld"_s);
    auto *panel = new QFrame(this);
    panel->setObjectName(u"pnlFilterField"_s);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A child widget fills itself with its Window colour only with this flag; the plain box line
    // is drawn in WindowText, so both roles get the same blue.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 160));
    p.setColor(QPalette::WindowText, QColor(0, 0, 160));
    panel->setPalette(p);

    cbbFilterField = new QComboBox(panel);
    cbbFilterField->setObjectName(u"cbbFilterField"_s);
    cbbFilterField->addItems(FilterFieldChoices());
    // Filling an empty combo box selects its first entry; -1 goes back to no choice.
    cbbFilterField->setCurrentIndex(-1);
    cbbFilterField->setToolTip(u"Filterfeld einstellen oder mit \"ENTF\" löschen"_s);
    cbbFilterField->setMinimumContentsLength(24);
    cbbFilterField->installEventFilter(this);
    // Buttons keep the panel's look but get a light face of their own.
    QPalette bp = cbbFilterField->palette();
    QToolButton *ok = ehff::pickerButton(panel, u"btOK"_s, u"Änderungen speichern [Bild runter]"_s,
                                         QStyle::SP_DialogApplyButton);
    QToolButton *cancel = ehff::pickerButton(panel, u"btCancel"_s, u"Änderungen verwerfen [ESC]"_s,
                                             QStyle::SP_DialogCancelButton);
    QToolButton *del =
        ehff::pickerButton(panel, u"btDelete"_s, u"Filter löschen"_s, QStyle::SP_TrashIcon);
    for (QToolButton *b : {ok, cancel, del}) {
        b->setPalette(bp);
        b->setAutoFillBackground(true);
    }
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    row->addWidget(cbbFilterField);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(del);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 1, 1); // the panel's size plus one pixel
    outer->addWidget(panel);

    connect(ok, &QToolButton::clicked, this, [this] { done(Accepted); });
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(del, &QToolButton::clicked, this, [this] { SetField(QString()); });
}

TfEditHalvoniFilterFields::~TfEditHalvoniFilterFields() = default;

void TfEditHalvoniFilterFields::SetField(const QString &Field)
{
    // findText() wants the exact text, case included, and gives -1 for an unknown one, which again
    // means no choice.
    cbbFilterField->setCurrentIndex(Field.isEmpty() ? -1 : cbbFilterField->findText(Field));
}

QString TfEditHalvoniFilterFields::Field() const
{
    return cbbFilterField->currentIndex() < 0 ? QString() : cbbFilterField->currentText();
}

void TfEditHalvoniFilterFields::PlaceAt(const QPoint &ScreenPoint)
{
    PlaceFilterDialogAt(*this, ScreenPoint);
}

bool TfEditHalvoniFilterFields::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbbFilterField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            SetField(QString());
            return true;
        }
        // Returning true keeps the key from the combo box, which would take Page Down as a move to
        // the next entry.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageDown) {
            done(Accepted);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfEditHalvoniFilterFields::done(int r)
{
    if (r == Accepted) {
        const QString field = Field();
        // Columns count from 1, and a field that is not found gives 0. A field at index 2 gives 3:
        // column 3 may keep it, while column 5 is refused. An empty choice passes without a check,
        // since several columns may be unbound. On refusal QDialog::done() is not reached, so the
        // window stays open.
        const int bound = int(fGrid.FieldNames().indexOf(field)) + 1;
        if (!field.isEmpty() && (fGrid.FilterDefs().DatafieldExists(field, fColumn) ||
                                 (bound > 0 && bound != fColumn))) {
            MessageDlg(FilterFieldTakenMessage(), mtError, mbOK);
            cbbFilterField->setFocus();
            return;
        }
    }
    QDialog::done(r);
}

std::optional<QString> EditFilterColumnField(int ACol, const QString &Current,
                                             const QPoint &ScreenPoint, const TFilterGrid &Grid,
                                             QWidget *parent)
{
    TfEditHalvoniFilterFields dlg(ACol, Grid, parent);
    dlg.SetField(Current);
    // The size must be settled before placing, because the limit at the right edge depends on the
    // width.
    dlg.adjustSize();
    dlg.PlaceAt(ScreenPoint);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Field();
}

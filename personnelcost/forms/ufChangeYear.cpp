/*
 * Asks for an old and a new year and lets ReplacePeriodYear exchange them in the grid, whose
 * result is then reported. The constructor reads the old years from the grid once, and showEvent
 * handles an empty list. The new year passes checkNewYear when the focus leaves its edit and again
 * on OK. The grid is held by reference and must outlive the dialog.
 */
#include "personnelcost/forms/ufChangeYear.h"

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniWorksheetCommands.h"
#include "platform/Dialogs.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfChangeYear::TfChangeYear(THalvoniGrid &Grid, QWidget *AOwner) : QDialog(AOwner), fGrid(Grid)
{
    setObjectName(u"fChangeYear"_s);
    setWindowTitle(u"Periodenspalten - Jahre ersetzen"_s);

    fOldYear = new QComboBox(this);
    fOldYear->setObjectName(u"cbOldYear"_s);
    for (int year : HalvoniCommands::FixedPeriodYears(Grid))
        fOldYear->addItem(QString::number(year));
    fNewYear = new QLineEdit(this);
    fNewYear->setObjectName(u"edNewYear"_s);
    fNewYear->setMaxLength(4);
    fNewYear->installEventFilter(this);

    auto *form = new QFormLayout;
    form->addRow(u"Zu ersetzendes Jahr:"_s, fOldYear);
    form->addRow(u"Neues Jahr:"_s, fNewYear);

    fOk = new QPushButton(u"OK"_s, this);
    fOk->setObjectName(u"btnOK"_s);
    fOk->setDefault(true);
    fCancel = new QPushButton(u"Abbrechen"_s, this);
    fCancel->setObjectName(u"btnCancel"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(fCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // activated comes from the user's choice alone, not from setCurrentIndex, so the preset below
    // has to fill the edit itself.
    connect(fOldYear, &QComboBox::activated, this,
            [this](int index) { fNewYear->setText(fOldYear->itemText(index)); });
    connect(fOk, &QPushButton::clicked, this, &TfChangeYear::okClick);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (fOldYear->count() > 0) {
        fOldYear->setCurrentIndex(0);
        fNewYear->setText(fOldYear->itemText(0));
    }
}

void TfChangeYear::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (fOldYear->count() == 0 && !fEmptyReported) {
        // Set before the timer is queued, so that a further show event does not bring the message
        // twice.
        fEmptyReported = true;
        // closed once it is up, so that a modal run returns cancelled
        QTimer::singleShot(0, this, [this] {
            MessageDlg(u"Es sind keine Periodenspalten mit absoluten Periodenangaben definiert!"_s,
                       mtError, mbOK);
            reject();
        });
    }
}

bool TfChangeYear::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fNewYear && event->type() == QEvent::FocusOut && isVisible()) {
        // leaving towards Cancel must stay possible
        const QWidget *next = focusWidget();
        if (next != fCancel)
            checkNewYear();
    }
    return QDialog::eventFilter(watched, event);
}

// toInt reports failure for an empty text or "20a"; "-5" parses but is not above 0. The edit takes
// four characters, so 9999 is the highest year.
bool TfChangeYear::checkNewYear()
{
    bool ok = false;
    const int year = fNewYear->text().trimmed().toInt(&ok);
    if (ok && year > 0)
        return true;
    Beep();
    fNewYear->setFocus();
    fNewYear->selectAll();
    return false;
}

void TfChangeYear::okClick()
{
    // The index is tested first: with no old year to replace, OK does nothing and does not beep.
    if (fOldYear->currentIndex() < 0 || !checkNewYear())
        return;
    const int oldYear = fOldYear->currentText().toInt();
    const int newYear = fNewYear->text().trimmed().toInt();
    const HalvoniCommands::TChangeYearResult result =
        HalvoniCommands::ReplacePeriodYear(fGrid, oldYear, newYear);
    // A refused replacement ends the dialog as cancelled, without a message from here.
    if (result.Refused) {
        reject();
        return;
    }
    // Inverted columns only turn the message into a warning; the dialog is accepted either way.
    MessageDlg(result.Message, result.InvertedColumns.isEmpty() ? mtInformation : mtWarning, mbOK);
    accept();
}

/*
 * Edits the properties of a report in a modal dialog and writes them back to the report grid.
 * EditReportProperties reads the grid into a THalvoniReportProperties, fills the fields from it
 * and, after OK, reads the fields back and applies them as one change of the grid. SetProperties
 * has to run before Properties, because it keeps the filled values in fFilled, by which an
 * untouched report month is recognised. The month is checked when its edit loses the focus and
 * again in done, before OK closes the dialog.
 */
#include "personnelcost/forms/ufHalvoniReportSettings.h"

#include "foundation/uDate.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

namespace HalvoniReportSettingsUnit {

// The day a TDateTime of 0 stands for; the date picker shows it as empty.
const QDate emptyDate(1899, 12, 30);

QString withoutFolder(const QString &FileName)
{
    // The later of the two kinds of slash counts, so "x\y/a.b" gives "a.b". Without a slash both
    // searches return -1 and mid(0) returns the whole name.
    const qsizetype cut = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    return FileName.mid(cut + 1);
}

} // namespace HalvoniReportSettingsUnit

namespace hrs = HalvoniReportSettingsUnit;

THalvoniReportProperties THalvoniReportProperties::FromGrid(const THalvoniGrid &Grid)
{
    THalvoniReportProperties p;
    p.ReportTitle = Grid.ReportTitle();
    p.ReportPeriod = Grid.ReportPeriod();
    p.ReportDate = Grid.ReportDate();
    p.DurationBase = Grid.DurationBase();
    p.SuppressNullValues = Grid.SuppressNullValues();
    p.FteBase = Grid.FteBase();
    p.IgnoreNebenKst = Grid.IgnoreNebenKst();
    p.UseArbeitnehmerBstArk = Grid.UseArbeitnehmerBstArk();
    return p;
}

bool THalvoniReportProperties::ApplyTo(THalvoniGrid &Grid) const
{
    // Opened before the first setter, since each setter takes its token from change.Write(). A
    // refused change returns before them all, so the grid never gets only some of the fields.
    const THalvoniGridChange change(Grid, u"Eigenschaften");
    if (!change)
        return false;
    Grid.SetReportTitle(change.Write(), ReportTitle);
    Grid.SetReportPeriod(change.Write(), ReportPeriod);
    Grid.SetReportDate(change.Write(), ReportDate);
    Grid.SetDurationBase(change.Write(), DurationBase);
    Grid.SetSuppressNullValues(change.Write(), SuppressNullValues);
    Grid.SetFteBase(change.Write(), FteBase);
    Grid.SetIgnoreNebenKst(change.Write(), IgnoreNebenKst);
    Grid.SetUseArbeitnehmerBstArk(change.Write(), UseArbeitnehmerBstArk);
    return true;
}

TfHalvoniReportSettings::TfHalvoniReportSettings(const QString &FileName, QWidget *parent)
    : QDialog(parent), edTitle(new QLineEdit(this)), edPeriod(new QLineEdit(this)),
      dtpDate(new QDateEdit(this)), cbbDurationBase(new QComboBox(this)),
      cbSuppressNullValues(new QCheckBox(u"Zeilen mit Nullwerten unterdrücken"_s, this)),
      cbbFteBase(new QComboBox(this)),
      cbIgnoreNebenKst(new QCheckBox(u"Nebenkostenstellen ignorieren"_s, this)),
      cbUseArbeitnehmerBstArk(
          new QCheckBox(u"Betriebsstätte/Abrechnungskreis aus akt Arbeitnehmerstamm lesen"_s, this))
{
    setObjectName(u"fHalvoniReportSettings"_s);
    setWindowTitle(u"Eigenschaften von \""_s + hrs::withoutFolder(FileName) + u'"');

    edTitle->setObjectName(u"edTitle"_s);
    edTitle->setMaxLength(50);
    edPeriod->setObjectName(u"edPeriod"_s);
    edPeriod->setMaxLength(7);
    edPeriod->setMaximumWidth(90);
    edPeriod->installEventFilter(this);
    // textEdited comes for typing only, so the setText calls in SetProperties and checkPeriod do
    // not run the separator helper.
    connect(edPeriod, &QLineEdit::textEdited, this, [this] { AutoPeriodSeparator(edPeriod); });
    dtpDate->setObjectName(u"dtpDate"_s);
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(u"dd.MM.yyyy"_s);
    // The picker shows the special text in place of its minimum date, so the minimum has to be the
    // very day that SetProperties sets for an empty date. The text is a blank because an empty
    // string would switch this display off.
    dtpDate->setMinimumDate(hrs::emptyDate);
    dtpDate->setSpecialValueText(u" "_s);
    cbbDurationBase->setObjectName(u"cbbDurationBase"_s);
    // The position of an entry is the value of DurationBase, 0 to 2, so reordering the entries
    // would change the meaning of values the grid already holds. The same goes for FteBase below.
    cbbDurationBase->addItems({u"Nur Eintrittsdatum"_s,
                               u"Zuerst Sozialdatum, dann Eintrittsdatum"_s,
                               u"Zuerst Beschäft.beginn, dann Eintrittsdatum"_s});
    cbSuppressNullValues->setObjectName(u"cbSuppressNullValues"_s);
    cbbFteBase->setObjectName(u"cbbFteBase"_s);
    cbbFteBase->addItems({u"Firmenstamm"_s, u"Betriebsstätte/Firmenstamm"_s,
                          u"Abr.kreis/Betriebsstätte/Firmenstamm"_s});
    cbIgnoreNebenKst->setObjectName(u"cbIgnoreNebenKst"_s);
    cbUseArbeitnehmerBstArk->setObjectName(u"cbUseArbeitnehmerBstArk"_s);

    auto *form = new QFormLayout;
    form->addRow(u"Berichtstitel"_s, edTitle);
    form->addRow(u"Berichtsmonat"_s, edPeriod);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(dtpDate);
    auto *note = new QLabel(u"(Basisdatum zur Berechnung von Alter/Besch.dauer)"_s, this);
    note->setObjectName(u"lbDateNote"_s);
    dateRow->addWidget(note, 1);
    form->addRow(u"Berichtsdatum"_s, dateRow);
    form->addRow(u"Basisdatum f. Beschäftigungsdauer"_s, cbbDurationBase);
    form->addRow(QString(), cbSuppressNullValues);
    form->addRow(u"Berechnungsbasis Vollkräftewert"_s, cbbFteBase);
    form->addRow(QString(), cbIgnoreNebenKst);
    form->addRow(QString(), cbUseArbeitnehmerBstArk);

    auto *ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"btOK"_s);
    ok->setToolTip(u"Änderungen speichern [Bild runter]"_s);
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    cancel->setToolTip(u"Änderungen verwerfen [ESC]"_s);
    for (QPushButton *b : {ok, cancel})
        b->setAutoDefault(false);
    cancel->setFocusPolicy(Qt::TabFocus); // a click on cancel is no leaving of the month
    connect(ok, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    auto *nav = new TKeybNav(this);
    nav->setObjectName(u"KeybNav1"_s);
    nav->SetActive(true);
    nav->SetCaptureESC(true);
    nav->SetOKKey(QKeyCombination(Qt::Key_PageDown));

    adjustSize();
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TfHalvoniReportSettings::~TfHalvoniReportSettings() = default;

void TfHalvoniReportSettings::SetProperties(const THalvoniReportProperties &Properties)
{
    fFilled = Properties;
    edTitle->setText(Properties.ReportTitle);
    edPeriod->setText(PeriodToStr12(Properties.ReportPeriod));
    const QDate date = ToQDate(Properties.ReportDate);
    // setDate ignores an invalid QDate and would leave the picker's former date standing, hence
    // the switch to the empty day.
    dtpDate->setDate(date.isValid() ? date : hrs::emptyDate);
    cbbDurationBase->setCurrentIndex(Properties.DurationBase);
    cbSuppressNullValues->setChecked(Properties.SuppressNullValues);
    cbbFteBase->setCurrentIndex(Properties.FteBase);
    cbIgnoreNebenKst->setChecked(Properties.IgnoreNebenKst);
    cbUseArbeitnehmerBstArk->setChecked(Properties.UseArbeitnehmerBstArk);
}

THalvoniReportProperties TfHalvoniReportSettings::Properties() const
{
    THalvoniReportProperties p;
    p.ReportTitle = edTitle->text();
    p.ReportPeriod = fFilled.ReportPeriod;
    // Parsed only when the text differs from the one filled in, so a stored period is returned
    // unchanged even if its text would not convert back to the same number.
    if (edPeriod->text() != PeriodToStr12(fFilled.ReportPeriod))
        TryStrToPeriod12(edPeriod->text(), p.ReportPeriod);
    // The way back from SetProperties: 30.12.1899, shown as blank, becomes 0 again.
    p.ReportDate = dtpDate->date() == hrs::emptyDate ? 0 : FromQDate(dtpDate->date());
    p.DurationBase = cbbDurationBase->currentIndex();
    p.SuppressNullValues = cbSuppressNullValues->isChecked();
    p.FteBase = cbbFteBase->currentIndex();
    p.IgnoreNebenKst = cbIgnoreNebenKst->isChecked();
    p.UseArbeitnehmerBstArk = cbUseArbeitnehmerBstArk->isChecked();
    return p;
}

// Passes the filled text without a check, so a report can be closed with OK even if its stored
// month would be refused as input. A changed text has to pass CheckPeriodEdit and is then
// rewritten in the form PeriodToStr12 gives; one that does not convert stays as typed.
bool TfHalvoniReportSettings::checkPeriod()
{
    if (edPeriod->text() == PeriodToStr12(fFilled.ReportPeriod))
        return true; // untouched
    if (!CheckPeriodEdit(edPeriod, false))
        return false;
    int period = 0;
    if (TryStrToPeriod12(edPeriod->text(), period))
        edPeriod->setText(PeriodToStr12(period));
    return true;
}

bool TfHalvoniReportSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edPeriod && event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a move within the dialog counts as leaving the month. Switching to another window
        // or opening a popup also takes the focus, but with other reasons, and starts no check.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) {
            // The edit's own focus-out first: it drops the selection the check may set.
            static_cast<QObject *>(edPeriod)->event(event);
            checkPeriod();
            // The edit has already had this event through the direct call above, which bypasses
            // event filters; passing it on would deliver it twice.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfHalvoniReportSettings::done(int r)
{
    // OK can come while the month still has the focus, so that eventFilter has checked nothing
    // yet. Cancelling skips the check, so a wrong month cannot hold the dialog open.
    if (r == Accepted && !checkPeriod())
        return; // the month keeps the focus
    QDialog::done(r);
}

bool EditReportProperties(THalvoniGrid &Grid, QWidget *parent)
{
    TfHalvoniReportSettings dlg(Grid.FileName, parent);
    dlg.SetProperties(THalvoniReportProperties::FromGrid(Grid));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    return dlg.Properties().ApplyTo(Grid);
}

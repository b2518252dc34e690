/*
 * Builds the modal frame of the column editors and, on top of it, the dialogs for period ranges,
 * plan values and value lines. The frame's constructor creates the caption, the check boxes and
 * the buttons, and derived constructors then add their fields to the body in the order they should
 * appear. OK leads to accept, which runs the virtual Save and closes the dialog only if that
 * returns true. The Save methods of the period dialogs first read the fields through the Read
 * helpers into local variables, and those report bad input through Refuse before any setter runs.
 * The plan dialog takes its list from a provider kept for the whole program, which must be
 * installed before the dialog is created.
 */
#include "balancepanel/forms/ufColObjHeadline.h"

#include "balancepanel/forms/ufRowObjAccounts.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "foundation/cStringWithParams.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/KeyboardNavigation.h"
#include "ui/cStringWithParamsButton.h"
#include "ui/uTEdit.h"

#include <QtCore/QDate>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the one provider shared by all plan dialogs. It is returned by reference so that the
// setter can replace it, and it is empty until then, so a caller has to test it before calling.
std::function<QStringList()> &planNamesProvider()
{
    static std::function<QStringList()> provider;
    return provider;
}

// The word is kept in one place because the year list offers it, the constructor displays it and
// ReadPeriods compares the text with it. A difference in spelling would make relative periods
// unreadable.
QString relativText()
{
    return u"relativ"_s;
}

// A whole number of 32 bits; false for anything else.
bool readInt(const QString &Text, int &Value)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    // Value is written only on success, so the caller keeps its own value for an empty text, "1,5"
    // or a number beyond 32 bits such as 3000000000.
    if (ok)
        Value = v;
    return ok;
}

} // namespace

// A number as the factor field shows it ("%.7n": German decimal comma, thousands points).
bool ReadGermanNumber(const QString &Text, double &Value)
{
    QString text = Text.trimmed();
    if (text.isEmpty())
        return false;
    double v = 0;
    // The text is first tried as it stands. Only when that fails are the points removed as
    // thousands separators: "1.234,5" becomes "1234,5" for the second try.
    if (!TryStrToFloat(text, v)) {
        text.remove(u'.');
        if (!TryStrToFloat(text, v))
            return false;
    }
    // Infinity and NaN are refused, as they would carry through every value computed with the
    // factor.
    if (!std::isfinite(v))
        return false;
    Value = v;
    return true;
}

namespace {

// Leaving the factor field towards anything but the cancel button checks it.
class FactorLeaveFilter : public QObject
{
public:
    // The edit is the filter's parent and deletes it. The cancel button is only remembered, not
    // owned.
    FactorLeaveFilter(QLineEdit *Edit, QWidget *Cancel) : QObject(Edit), fCancel(Cancel) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            auto *edit = static_cast<QLineEdit *>(watched);
            // Qt has already set the new focus widget when it delivers FocusOut, so this is where
            // the focus is going, or null when it leaves the application.
            const QWidget *next = QApplication::focusWidget();
            // A field that is no longer visible, as when the dialog closes, is not checked.
            // Returning true stops the event, so the edit's own focus-out handling does not run
            // after a failed check.
            if (next != fCancel && edit->isVisible() && !CheckNumericEdit(edit))
                return true;
        }
        return false;
    }

private:
    // Used only to compare addresses.
    QWidget *fCancel;
};

} // namespace

// Places the dialog 4 pixels right of and below the point and moves it left when it would pass the
// right edge. With Bounds.right() 1919, a width of 400 and a point at x 1700, 1704 + 400 is too
// far, so x becomes 1919 - 400 - 4 = 1515. Invalid bounds leave the position as it is.
QPoint ColumnDialogPosition(const QPoint &ScreenPoint, const QSize &Dialog, const QRect &Bounds)
{
    QPoint p = ScreenPoint + QPoint(4, 4);
    if (Bounds.isValid() && Bounds.right() < p.x() + Dialog.width())
        p.setX(Bounds.right() - Dialog.width() - 4);
    return p;
}

QStringList PeriodYearItems()
{
    QStringList items;
    // The list ends five years after the current one, so in 2026 it runs from 1992 to 2031. The
    // boxes are editable, and other years can be typed.
    const int last = ToQDate(Now()).year() + 5;
    for (int y = 1992; y <= last; ++y)
        items << QString::number(y);
    items << relativText();
    return items;
}

// 0 always stands first and 999 last. Both numbers are skipped in the company list so that they do
// not appear twice, and without a company list they are the only entries.
QStringList CompanyItems()
{
    QStringList items{u"0"_s};
    if (TFirmenList *companies = GetCompanies()) {
        for (int i = 0; i < companies->Count(); ++i) {
            const int number = companies->Items(i)->Firmennummer;
            if (number != 0 && number != 999)
                items << QString::number(number);
        }
    }
    items << u"999"_s;
    return items;
}

// Passing nullptr leaves an empty function, which TfColObjPlan treats as having no plans to list.
void SetPlanNamesProvider(std::function<QStringList()> Provider)
{
    planNamesProvider() = std::move(Provider);
}

// ---- the frame ---------------------------------------------------------------------------

TfColObjHeadline::TfColObjHeadline(TColObject *Column, const QPoint &ScreenPoint, QWidget *parent)
    : QDialog(parent), fColumn(Column), fScreenPoint(ScreenPoint)
{
    setModal(true);
    // Name and title are defaults: derived constructors run later and set their own. accept passes
    // the title on to RunGuarded.
    setObjectName(u"fColObjHeadline"_s);
    setWindowTitle(u"Zeilenüberschrift"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *captionRow = new QHBoxLayout;
    auto *captionLabel = new QLabel(u"&Überschrift:"_s, this);
    captionLabel->setObjectName(u"lbCaption"_s);
    captionRow->addWidget(captionLabel);
    Edit1 = new QLineEdit(this);
    captionLabel->setBuddy(Edit1);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setToolTip(u"Spaltenüberschrift"_s);
    Edit1->setMinimumWidth(300);
    StringWithParams1 = new TStringWithParamsButton(this);
    StringWithParams1->setObjectName(u"StringWithParams1"_s);
    StringWithParams1->setText(u"{.}"_s);
    StringWithParams1->setToolTip(u"Parameter in die Überschrift einfügen"_s);
    StringWithParams1->SetAttachedEdit(Edit1);
    // Only the period dialogs show this button.
    StringWithParams1->hide();
    captionRow->addWidget(Edit1, 1);
    captionRow->addWidget(StringWithParams1);
    outer->addLayout(captionRow);
    // An empty layout between the caption and the check boxes, filled by derived dialogs through
    // Body(), AddCheck and AddCombo.
    fBody = new QVBoxLayout;
    outer->addLayout(fBody);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck sichtbar"_s, this);
    cbVisible->setObjectName(u"cbVisible"_s);
    cbShowInChart = new QCheckBox(u"Spalte in Zeilengrafik berücksichtigen"_s, this);
    cbShowInChart->setObjectName(u"cbShowInChart"_s);
    // Hidden until a derived dialog shows it; the frame's own Save does not write ShowInChart.
    cbShowInChart->hide();
    outer->addWidget(cbVisible);
    outer->addWidget(cbShowInChart);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setToolTip(u"Änderungen speichern [Bild runter]"_s);
    btOK->setDefault(true);
    BitBtn1 = new QPushButton(u"Abbrechen"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setToolTip(u"Änderungen verwerfen [ESC]"_s);
    // Without autoDefault the cancel button does not become the default by taking the focus, so
    // Return does not discard the changes.
    BitBtn1->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn1);
    outer->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, &TfColObjHeadline::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TfColObjHeadline::reject);

    // These are the common key settings. A dialog that needs other keys changes them in its own
    // constructor, which runs after this one.
    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetCaptureESC(true);
    KeybNav1->SetOKKey(QKeyCombination(Qt::Key_F3));
    KeybNav1->SetNextAsOK(true);
    KeybNav1->SetReturnConfirmsFromLast(true);

    // The frame also works without a column: it then shows a fixed caption, and Save has nothing
    // to write.
    if (Column) {
        Edit1->setText(Column->Caption());
        cbVisible->setChecked(Column->Visible());
        cbShowInChart->setChecked(Column->ShowInChart());
        Column->FillParams(StringWithParams1->Params());
    } else {
        Edit1->setText(u"TfColObjHeadline"_s);
        cbVisible->setChecked(true);
    }
}

TfColObjHeadline::~TfColObjHeadline() = default;

namespace {

// TabFocus is one bit of the policy, and StrongFocus and WheelFocus contain it. Labels and fields
// that take focus by click only are left out.
bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Declared ahead because the widget and the layout overloads call each other.
void collectTabStops(QLayout *Layout, QList<QWidget *> &Stops);

// A field that takes Tab itself, or the fields inside a panel (a list with its buttons),
// in the order they stand.
void collectTabStops(QWidget *Widget, QList<QWidget *> &Stops)
{
    // A widget that takes Tab counts as one stop and its children are not visited, so the line
    // edit inside an editable combo box does not become a second one.
    if (takesTab(Widget)) {
        Stops << Widget;
    } else if (Widget->layout()) {
        collectTabStops(Widget->layout(), Stops);
    } else {
        // Without a layout there is no visual order to follow, so the direct children are taken in
        // the order of the child list.
        for (QWidget *child : Widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            collectTabStops(child, Stops);
    }
}

// The fields of a layout in the order they stand.
void collectTabStops(QLayout *Layout, QList<QWidget *> &Stops)
{
    // Spacers, such as the stretch before the OK button, are neither layout nor widget and fall
    // through.
    for (int i = 0; i < Layout->count(); ++i) {
        QLayoutItem *item = Layout->itemAt(i);
        if (QLayout *inner = item->layout())
            collectTabStops(inner, Stops);
        else if (QWidget *w = item->widget())
            collectTabStops(w, Stops);
    }
}

} // namespace

void TfColObjHeadline::showEvent(QShowEvent *event)
{
    // Done on the first show only, since the derived constructors have added their fields by then;
    // in the frame's constructor these would still be missing. exchange sets the flag and returns
    // its former value.
    if (!std::exchange(fTabsOrdered, true)) {
        QList<QWidget *> stops;
        collectTabStops(layout(), stops);
        // Links each stop to the one before it; with fewer than two stops there is nothing to
        // link.
        for (qsizetype i = 1; i < stops.size(); ++i)
            setTabOrder(stops[i - 1], stops[i]);
    }
    QDialog::showEvent(event);
    // Comes after the base class call, because QDialog may place the dialog itself when it is
    // shown. It runs at every show, so a reopened dialog returns to its point.
    move(ColumnDialogPosition(fScreenPoint, frameGeometry().size(), DialogBounds(this)));
}

// Overrides in the derived dialogs do not call this version and therefore write caption and
// visibility themselves.
bool TfColObjHeadline::Save()
{
    if (!fColumn)
        return true;
    fColumn->SetCaption(Edit1->text());
    fColumn->SetVisible(cbVisible->isChecked());
    return true;
}

void TfColObjHeadline::accept()
{
    // Starts as false, so when an exception cuts Save short the dialog stays open with its input.
    bool ok = false;
    RunGuarded(this, windowTitle(), [&] { ok = Save(); });
    if (ok)
        QDialog::accept();
}

QCheckBox *TfColObjHeadline::AddCheck(const QString &Name, const QString &Caption)
{
    auto *cb = new QCheckBox(Caption, this);
    cb->setObjectName(Name);
    fBody->addWidget(cb);
    return cb;
}

// An empty Caption gives a row without a label. The row goes to the end of the body, so the order
// of the calls is the order on screen.
QComboBox *TfColObjHeadline::AddCombo(const QString &Caption, const QString &Name,
                                      const QStringList &Items, bool Editable)
{
    auto *row = new QHBoxLayout;
    if (!Caption.isEmpty())
        row->addWidget(new QLabel(Caption, this));
    auto *combo = new QComboBox(this);
    combo->setObjectName(Name);
    combo->setEditable(Editable);
    combo->addItems(Items);
    row->addWidget(combo, 1);
    fBody->addLayout(row);
    return combo;
}

// Always returns false, so that a check can refuse and leave in one statement.
bool TfColObjHeadline::Refuse(QWidget *Control, const QString &Message)
{
    // Focus and selection are set before the message, so the wrong text can be overtyped as soon
    // as the message is closed.
    Control->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(Control))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(Control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    MessageDlg(Message, mtError, mbOK);
    return false;
}

// ---- the period dialogs -----------------------------------------------------------------

TfColObjPeriodBase::TfColObjPeriodBase(TColObjPeriodRange &Column, const QPoint &ScreenPoint,
                                       QWidget *parent, bool WithPeriods, bool WithCompanies)
    : TfColObjHeadline(&Column, ScreenPoint, parent), fRange(Column)
{
    // The frame has already filled the parameters of this button and attached it to the caption
    // field.
    StringWithParams1->show();
    fGrid = new QGridLayout;
    Body()->addLayout(fGrid);
    const QStringList companies = WithCompanies ? CompanyItems() : QStringList();
    const auto combo = [this](const QString &name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(true);
        c->addItems(items);
        return c;
    };
    // Without this flag the company boxes are not created, so a dialog that passes false must not
    // call ReadCompanies.
    if (WithCompanies) {
        cbCompanyFrom = combo(u"cbCompanyFrom"_s, companies);
        cbCompanyTo = combo(u"cbCompanyTo"_s, companies);
        fGrid->addWidget(new QLabel(u"Firma von:"_s, this), 0, 0);
        fGrid->addWidget(cbCompanyFrom, 0, 1);
        fGrid->addWidget(new QLabel(u"bis:"_s, this), 0, 2);
        fGrid->addWidget(cbCompanyTo, 0, 3);
        ShowComboText(cbCompanyFrom, QString::number(Column.CompanyFrom()));
        ShowComboText(cbCompanyTo, QString::number(Column.CompanyTo()));
    }
    // The same holds for the period boxes and ReadPeriods.
    if (WithPeriods) {
        QStringList months;
        for (int m = 1; m <= 15; ++m)
            months << QString::number(m);
        cbYearFrom = combo(u"cbYearFrom"_s, PeriodYearItems());
        cbMonthFrom = combo(u"cbMonthFrom"_s, months);
        cbYearTo = combo(u"cbYearTo"_s, PeriodYearItems());
        cbMonthTo = combo(u"cbMonthTo"_s, months);
        fGrid->addWidget(new QLabel(u"Periode von:"_s, this), 1, 0);
        fGrid->addWidget(cbYearFrom, 1, 1);
        fGrid->addWidget(cbMonthFrom, 1, 2);
        fGrid->addWidget(new QLabel(u"bis:"_s, this), 2, 0);
        fGrid->addWidget(cbYearTo, 2, 1);
        fGrid->addWidget(cbMonthTo, 2, 2);
        const auto show = [](QComboBox *year, QComboBox *month, int period) {
            // A period is stored as year * 100 + month: 202612 shows 2026 and 12. Anything below
            // year 1900 is an offset and is shown whole beside "relativ", so -1 appears as
            // "relativ" and "-1".
            if (period / 100 >= 1900) {
                ShowComboText(year, QString::number(period / 100));
                ShowComboText(month, QString::number(period % 100));
            } else {
                ShowComboText(year, relativText());
                ShowComboText(month, QString::number(period));
            }
        };
        show(cbYearFrom, cbMonthFrom, Column.PeriodFromRaw());
        show(cbYearTo, cbMonthTo, Column.PeriodToRaw());
    }
    // Created here but not put into a layout: each derived constructor adds it to the body where
    // it belongs. A new period dialog has to do the same.
    cbChangeSign = new QCheckBox(u"Vorzeichen der Werte umkehren"_s, this);
    cbChangeSign->setObjectName(u"cbChangeSign"_s);
    cbChangeSign->setToolTip(u"Werte mit -1 multiplizieren"_s);
    cbChangeSign->setChecked(Column.ChangeSign());
}

// Called only by dialogs that offer a factor. The others have no cbDivide, edFactor or cbDigits,
// and their Save must not read them.
void TfColObjPeriodBase::AddFactorRow(double Factor, bool Divide)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Faktor:"_s, this));
    cbDivide = new QComboBox(this);
    cbDivide->setObjectName(u"cbDivide"_s);
    cbDivide->addItems({u"*"_s, u"/"_s});
    cbDivide->setToolTip(u"Umrechungstyp (Multiplikation oder Division)"_s);
    cbDivide->setCurrentIndex(Divide ? 1 : 0);
    edFactor = new QLineEdit(this);
    edFactor->setObjectName(u"edFactor"_s);
    edFactor->setToolTip(u"Umrechnungsfaktor, z.B. 1,95583 für EUR->DM"_s);
    // Written with thousands points and seven decimals, so 1000 appears as "1.000,0000000";
    // ReadGermanNumber accepts this form again.
    edFactor->setText(Format(u"%.7n"_s, {Factor}));
    // The cancel button is handed over so that a wrong factor does not get in the way of leaving
    // the dialog.
    edFactor->installEventFilter(new FactorLeaveFilter(edFactor, BitBtn1));
    cbDigits = new QComboBox(this);
    cbDigits->setObjectName(u"cbDigits"_s);
    // The index is what the column stores as Digits: 0 rounds to 0,01, 2 to whole numbers and 5 to
    // thousands. The order of the entries must therefore not change.
    cbDigits->addItems({u"0,01"_s, u"0,1"_s, u"1"_s, u"10"_s, u"100"_s, u"1000"_s});
    cbDigits->setToolTip(u"Rundung auf..."_s);
    cbDigits->setCurrentIndex(qBound(0, Column()->Digits(), 5));
    row->addWidget(cbDivide);
    row->addWidget(edFactor, 1);
    row->addWidget(new QLabel(u"Rundung:"_s, this));
    row->addWidget(cbDigits);
    Body()->addLayout(row);
}

// From may already be set when To is refused, so callers pass local variables and use them only
// after true.
bool TfColObjPeriodBase::ReadCompanies(int &From, int &To)
{
    if (!readInt(cbCompanyFrom->currentText(), From))
        return Refuse(cbCompanyFrom, u"Firma von: \"%1\" ist keine Firmennummer."_s.arg(
                                         cbCompanyFrom->currentText()));
    if (!readInt(cbCompanyTo->currentText(), To))
        return Refuse(cbCompanyTo, u"Firma bis: \"%1\" ist keine Firmennummer."_s.arg(
                                       cbCompanyTo->currentText()));
    return true;
}

bool TfColObjPeriodBase::ReadPeriods(int &From, int &To)
{
    const auto read = [this](QComboBox *year, QComboBox *month, const QString &what, int &period) {
        int y = 0;
        // The comparison is exact apart from blanks at either end; "Relativ" would be read as a
        // year and refused.
        const bool relative = year->currentText().trimmed() == relativText();
        if (!relative && !readInt(year->currentText(), y))
            return Refuse(year, u"Periode %1: das Jahr \"%2\" ist ungültig."_s.arg(
                                    what, year->currentText()));
        // a short year would be stored as an offset ("26" and month 12 as 2612): only
        // "relativ" takes one
        if (!relative && (y < 1900 || y > 9999))
            return Refuse(year, u"Periode %1: das Jahr \"%2\" ist ungültig, es ist vierstellig "
                                u"einzugeben, z. B. 2026."_s.arg(what, year->currentText()));
        // Next to "relativ" the month box takes any whole number, also a negative one.
        int m = 0;
        if (!readInt(month->currentText(), m))
            return Refuse(month,
                          u"Periode %1: \"%2\" ist keine Zahl."_s.arg(what, month->currentText()));
        // a year takes the months 1 to 15 (the closing periods too); "relativ" (year 0) an
        // offset
        if (y != 0 && (m < 1 || m > 15))
            return Refuse(month, u"Periode %1: der Monat \"%2\" ist ungültig, möglich sind 1 "
                                 u"bis 15."_s.arg(what, month->currentText()));
        // 2026 and 12 give 202612. "relativ" leaves y at 0, so only the offset remains, such as
        // -1. This is the form that the constructor takes apart again.
        period = y * 100 + m;
        return true;
    };
    // The second period is read only when the first is accepted, so one message appears at a time.
    return read(cbYearFrom, cbMonthFrom, u"von"_s, From) && read(cbYearTo, cbMonthTo, u"bis"_s, To);
}

// Factor keeps the caller's value when the text is refused.
bool TfColObjPeriodBase::ReadFactor(double &Factor)
{
    if (!ReadGermanNumber(edFactor->text(), Factor))
        return Refuse(edFactor, u"Faktor: \"%1\" ist keine Zahl."_s.arg(edFactor->text()));
    return true;
}

TfColObjRange::TfColObjRange(TColObjRange &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjPeriodBase(Column, ScreenPoint, parent, true)
{
    setObjectName(u"fColObjRange"_s);
    setWindowTitle(u"Periodenbereich"_s);
    AddFactorRow(Column.Factor(), Column.Divide());
    // The index is the stored value: 0 for balances, 1 for quantity and goods value.
    cbUseDataField =
        AddCombo(u"Daten:"_s, u"cbUseDataField"_s, {u"Salden"_s, u"Menge/Warenwert"_s}, false);
    cbUseDataField->setCurrentIndex(qBound(0, Column.UseDataField(), 1));
    auto *branches = new QHBoxLayout;
    lbFilialen = new QLabel(u"Filialen:"_s, this);
    lbFilialen->setObjectName(u"lbFilialen"_s);
    edFilialen = new QLineEdit(this);
    edFilialen->setObjectName(u"edFilialen"_s);
    edFilialen->setToolTip(
        u"Filialenliste mit Semikolon getrennt eingeben; Leer = Alle Filialen"_s);
    edFilialen->setText(Column.Filialen());
    branches->addWidget(lbFilialen);
    branches->addWidget(edFilialen, 1);
    Body()->addLayout(branches);
    cbUseVortrag = AddCheck(u"cbUseVortrag"_s, u"Saldenvorträge berücksichtigen"_s);
    cbUseVortrag->setChecked(Column.UseVortrag());
    cbUseLastPeri = AddCheck(u"cbUseLastPeri"_s, u"Abschlußperiode berücksichtigen"_s);
    cbUseLastPeri->setChecked(Column.UseLastPeri());
    Body()->addWidget(cbChangeSign);
    cbShowInChart->show();
    // Without a company that uses branches the field is hidden, and Save takes this as the sign to
    // store an empty list.
    if (!AnyCompanyUsesBranches()) {
        lbFilialen->hide();
        edFilialen->hide();
    }
}

bool TfColObjRange::Save()
{
    auto &column = static_cast<TColObjRange &>(*Column());
    int companyFrom = 0, companyTo = 0, periodFrom = 0, periodTo = 0;
    double factor = 1;
    // All checks come before the first setter, so input refused here leaves the column as it was.
    if (!ReadCompanies(companyFrom, companyTo) || !ReadPeriods(periodFrom, periodTo) ||
        !ReadFactor(factor))
        return false;
    column.SetCompanyFrom(companyFrom);
    column.SetCompanyTo(companyTo);
    column.SetPeriodFrom(periodFrom);
    column.SetPeriodTo(periodTo);
    column.SetUseVortrag(cbUseVortrag->isChecked());
    column.SetUseLastPeri(cbUseLastPeri->isChecked());
    column.SetUseDataField(cbUseDataField->currentIndex());
    column.SetVisible(cbVisible->isChecked());
    column.SetChangeSign(cbChangeSign->isChecked());
    column.SetCaption(Edit1->text());
    bool branchesOK = true;
    try {
        // SetFilialen reports a list it does not accept by throwing. The setters below still run,
        // and the false at the end keeps the dialog open with the list selected for correction.
        // isHidden is true only for a field hidden on purpose, whatever the state of the dialog.
        column.SetFilialen(edFilialen->isHidden() ? QString() : edFilialen->text());
    } catch (const Exception &e) {
        branchesOK = false;
        edFilialen->setFocus();
        edFilialen->selectAll();
        // the message already begins with BranchListMessage
        MessageDlg(e.Message(), mtError, mbOK);
    }
    column.SetFactor(factor);
    column.SetDivide(cbDivide->currentIndex() != 0);
    column.SetShowInChart(cbShowInChart->isChecked());
    column.SetDigits(cbDigits->currentIndex());
    return branchesOK;
}

// Edits the same column type as TfColObjRange but passes false for the periods and adds no factor
// row, so only the companies, the sign and the common fields can be changed.
TfColObjRange_PW::TfColObjRange_PW(TColObjRange &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjPeriodBase(Column, ScreenPoint, parent, false)
{
    setObjectName(u"fColObjRange_PW"_s);
    setWindowTitle(u"Periodenbereich"_s);
    Body()->addWidget(cbChangeSign);
    cbShowInChart->show();
}

bool TfColObjRange_PW::Save()
{
    auto &column = static_cast<TColObjRange &>(*Column());
    int companyFrom = 0, companyTo = 0;
    if (!ReadCompanies(companyFrom, companyTo))
        return false;
    column.SetCompanyFrom(companyFrom);
    column.SetCompanyTo(companyTo);
    column.SetVisible(cbVisible->isChecked());
    column.SetChangeSign(cbChangeSign->isChecked());
    column.SetCaption(Edit1->text());
    // Factor, direction and rounding have no field here and are set to fixed values, replacing
    // whatever the column held. Digits 2 is the entry "1" in the list of AddFactorRow. The periods
    // are not touched.
    column.SetFactor(1);
    column.SetDivide(false);
    column.SetShowInChart(cbShowInChart->isChecked());
    column.SetDigits(2);
    return true;
}

TfColObjPlan::TfColObjPlan(TColObjPlan &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjPeriodBase(Column, ScreenPoint, parent, true)
{
    setObjectName(u"fColObjPlan"_s);
    setWindowTitle(u"Planwerte"_s);
    // The provider is asked each time a dialog is created, so the list is as current as its
    // answer. Without one the list is empty, and the name can still be typed because the box is
    // editable.
    const QStringList plans = planNamesProvider() ? planNamesProvider()() : QStringList();
    cbPlan = AddCombo(u"Plan:"_s, u"cbPlan"_s, plans, true);
    ShowComboText(cbPlan, Column.Planname());
    Body()->addWidget(cbChangeSign);
}

bool TfColObjPlan::Save()
{
    auto &column = static_cast<TColObjPlan &>(*Column());
    int companyFrom = 0, companyTo = 0, periodFrom = 0, periodTo = 0;
    if (!ReadCompanies(companyFrom, companyTo) || !ReadPeriods(periodFrom, periodTo))
        return false;
    column.SetCompanyFrom(companyFrom);
    column.SetCompanyTo(companyTo);
    column.SetPeriodFrom(periodFrom);
    column.SetPeriodTo(periodTo);
    // The name is stored as it stands in the box, without comparing it with the list.
    column.SetPlanname(cbPlan->currentText());
    column.SetVisible(cbVisible->isChecked());
    column.SetChangeSign(cbChangeSign->isChecked());
    column.SetCaption(Edit1->text());
    return true;
}

// ---- value lines ------------------------------------------------------------------------

TfColObjValueLines::TfColObjValueLines(TColObjValueLines &Column, const QPoint &ScreenPoint,
                                       QWidget *parent, bool IsKST)
    : TfColObjPeriodBase(Column, ScreenPoint, parent, true, false)
{
    setWindowTitle(IsKST ? u"KST/KTR-Spalte"_s : u"Wertzeilen-Spalte"_s);
    AddFactorRow(Column.Factor(), Column.Divide());
    auto *key = new QHBoxLayout;
    cbVerdichtet = new QComboBox(this);
    cbVerdichtet->setObjectName(u"cbVerdichtet"_s);
    cbVerdichtet->addItems({u"ohne Verdicht."_s, u"mit Verdicht."_s});
    cbIstSollPlan = new QComboBox(this);
    cbIstSollPlan->setObjectName(u"cbIstSollPlan"_s);
    cbIstSollPlan->addItems({u"Ist-"_s, u"Soll-"_s, u"Plan-"_s});
    cbFixProp = new QComboBox(this);
    cbFixProp->setObjectName(u"cbFixProp"_s);
    cbFixProp->addItems({u"Voll-"_s, u"Fixe-"_s, u"Prop.-"_s, u"Gesamt-"_s});
    key->addWidget(cbVerdichtet);
    key->addWidget(cbIstSollPlan);
    key->addWidget(cbFixProp);
    Body()->addLayout(key);
    // The three boxes share one number: hundreds for the first, tens for the second, units for the
    // third. 121 selects "mit Verdicht.", "Plan-" and "Fixe-".
    const int selection = Column.WZZuordnung();
    // The lower bound -1 lets a negative value show as no selection: a stored -1 gives 0, 0 and
    // -1, which leaves only the third box empty. Digits above the last entry select the last one.
    cbVerdichtet->setCurrentIndex(qBound(-1, selection / 100, 1));
    cbIstSollPlan->setCurrentIndex(qBound(-1, selection / 10 % 10, 2));
    cbFixProp->setCurrentIndex(qBound(-1, selection % 10, 3));
    cbUseData = AddCombo(u"Daten:"_s, u"cbUseData"_s,
                         {u"Beträge"_s, u"Mengen"_s, u"Beträge und Mengen"_s}, false);
    cbUseData->setCurrentIndex(qBound(0, Column.UseDataField(), 2));
    cbAbschluss = AddCheck(u"cbAbschluss"_s, u"Abschluß berücksichtigen"_s);
    cbAbschluss->setChecked(Column.Abschluss());
    // The closing check applies only to the first entry, "Ist-".
    const auto enableAbschluss = [this] {
        cbAbschluss->setEnabled(cbIstSollPlan->currentIndex() == 0);
    };
    // Called once by hand, because the signal connected below reports later changes only.
    enableAbschluss();
    connect(cbIstSollPlan, &QComboBox::currentIndexChanged, this, enableAbschluss);
    cbUseVortrag = AddCheck(u"cbUseVortrag"_s, u"Saldenvorträge berücksichtigen"_s);
    cbUseVortrag->setChecked(Column.UseVortrag());
    Body()->addWidget(cbChangeSign);
    cbShowInChart->show();

    Ranges = new TRangeListEditor(this, IsKST ? TfKonteneingabe::ekKST : TfKonteneingabe::ekWZ,
                                  TRangeListEditor::plColumn);
    Body()->addWidget(Ranges->Panel());
    Ranges->Fill(Column.AccountList());
    // A cost-centre column in this report type shows its ranges but does not let them be edited.
    if (IsKST && Column.Grid() && Column.Grid()->Settings().ReportType == repKOAvsTime)
        Ranges->SetEditable(false);
}

bool TfColObjValueLines::Save()
{
    auto &column = static_cast<TColObjValueLines &>(*Column());
    int periodFrom = 0, periodTo = 0;
    double factor = 1;
    if (!ReadPeriods(periodFrom, periodTo) || !ReadFactor(factor))
        return false;
    column.SetPeriodFrom(periodFrom);
    column.SetPeriodTo(periodTo);
    column.SetUseVortrag(cbUseVortrag->isChecked());
    column.SetVisible(cbVisible->isChecked());
    column.SetChangeSign(cbChangeSign->isChecked());
    column.SetCaption(Edit1->text());
    column.SetFactor(factor);
    column.SetDivide(cbDivide->currentIndex() != 0);
    // Puts the number together again: 1, 2 and 1 give 121. A box without a selection has index -1
    // and counts as 0, so it cannot disturb the neighbouring digits.
    column.SetWZZuordnung(qMax(0, cbVerdichtet->currentIndex()) * 100 +
                          qMax(0, cbIstSollPlan->currentIndex()) * 10 +
                          qMax(0, cbFixProp->currentIndex()));
    column.SetUseDataField(cbUseData->currentIndex());
    column.SetShowInChart(cbShowInChart->isChecked());
    column.SetDigits(cbDigits->currentIndex());
    // A tick left in the disabled box does not count: it stays visible after a switch from "Ist-"
    // to "Plan-", but false is stored.
    column.SetAbschluss(cbAbschluss->isChecked() && cbAbschluss->isEnabled());
    // only a changed list is written back: rebuilding an untouched one would turn the
    // program's own ranges into the user's and rewrite the stored text
    if (Ranges->Changed())
        column.SetAccounts(Ranges->AccountString());
    return true;
}

// Loading and saving are inherited; the true passed on selects the title, the ekKST range editor
// and the rule for read-only ranges.
TfColObjKST::TfColObjKST(TColObjKST &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjValueLines(Column, ScreenPoint, parent, true)
{
    setObjectName(u"fColObjKST"_s);
}

// The false passed on selects the value-line title and the ekWZ range editor, whose ranges stay
// editable in every report type.
TfColObjWZ::TfColObjWZ(TColObjWZ &Column, const QPoint &ScreenPoint, QWidget *parent)
    : TfColObjValueLines(Column, ScreenPoint, parent, false)
{
    setObjectName(u"fColObjWZ"_s);
}

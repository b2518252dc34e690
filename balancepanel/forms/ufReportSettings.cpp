/*
 * Moves a report's settings from the grid into a plain copy, lets the user edit that copy on four
 * tabs, and writes it back as one change. EditReportSettings drives this: it reads the copy, runs
 * the dialog and, only if that was accepted, applies the result. Inside the dialog fSettings is
 * the working copy: the tabs are filled from it, and ReadFields checks the controls and replaces
 * it once every field has passed. Controls must exist before they are read or greyed, so the
 * constructor builds all tabs first and sets the state of the lock controls last.
 */
#include "balancepanel/forms/ufReportSettings.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/ufPasswordDlg.h"
#include "expression/uInterpreter.h"
#include "expression/uVariables.h"
#include "platform/Dialogs.h"
#include "reportengine/uColor.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The list names every variable in braces, as a formula reads it; the dialog shows and takes
// the name without them. Two of them the grid keeps itself from the base period and date.
bool isGridVariable(const QString &Name)
{
    // Case does not matter, so "basedate" is caught as well. ReadReportSettings leaves these names
    // out and ReadFields refuses them, which keeps the variable list of the dialog from
    // overwriting them.
    return Name.compare(u"BaseDate"_s, Qt::CaseInsensitive) == 0 ||
           Name.compare(u"BasisPeriode"_s, Qt::CaseInsensitive) == 0;
}

QString braced(const QString &Name)
{
    // "Kurs" becomes "{Kurs}", the form in which ApplyReportSettings hands names to the grid's
    // variable list.
    return u'{' + Name + u'}';
}

// The types offered in the combo box, in this order. A type missing here can still be shown:
// CreateGeneralTab adds the report's own type if the list lacks it.
constexpr TReportType ReportTypes[] = {repFiBu,   repKSTvsWZ,    repWZvsKST,
                                       repPWstat, repKOAvsTime,  repQUV,
                                       repKELBO,  repQUV_CCvsCT, repQUV_CTvsCC};

// A period is a number made of year * 100 + month: 202403 gives 202403 % 100 = 3, padded to "03",
// and 202403 / 100 = 2024, so "03.2024". Zero and negative values give an empty text.
QString periodText(int Period)
{
    return Period > 0 ? u"%1.%2"_s.arg(Period % 100, 2, 10, QChar(u'0')).arg(Period / 100)
                      : QString();
}

// An invalid date gives an empty text. ReadFields calls this again to tell whether the field was
// changed, so the result must depend on the date alone.
QString dateText(TDateTime Date)
{
    const QDate d = ToQDate(Date);
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
}

// The button itself stores the colour: its "color" property holds the exact number that colorOf
// reads back, while text and background are only for the eye. A button must pass through here once
// before colorOf is used on it.
void showColor(QPushButton *Button, TColor Color)
{
    const QColor c = ColorToQColor(Color);
    Button->setProperty("color", int(Color));
    Button->setText(c.name().toUpper());
    // dark colours get a light text
    const QString text = c.lightness() < 128 ? u"white"_s : u"black"_s;
    // The lightness runs from 0 to 255, so 128 splits it in the middle: a black button gets white
    // text, a white one black text.
    Button->setStyleSheet(
        u"QPushButton { background-color: %1; color: %2; }"_s.arg(c.name(), text));
}

TColor colorOf(const QPushButton *Button)
{
    return TColor(Button->property("color").toInt());
}

QLineEdit *passwordEdit(QWidget *parent, const QString &Name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(Name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Refuses a field: the message names it and the reason, the field takes the focus (on its
// tab).
bool refuse(QTabWidget *Tabs, QWidget *Field, const QString &Text)
{
    // The tab comes to the front before the message, so the user sees the field in question behind
    // it, and a field on a hidden page could not take the focus afterwards.
    for (int i = 0; i < Tabs->count(); ++i)
        if (Tabs->widget(i)->isAncestorOf(Field))
            Tabs->setCurrentIndex(i);
    MessageDlg(Text, mtError, mbOK);
    Field->setFocus(Qt::OtherFocusReason);
    // The constant false lets a caller refuse and leave in one statement, "return refuse(...)".
    return false;
}

} // namespace

QString ReportTypeText(TReportType Type)
{
    // There is no default branch: repUnused and numbers outside the enumeration end in the text
    // below the switch, which shows the number itself.
    switch (Type) {
    case repFiBu:
        return u"Finanzbuchhaltung"_s;
    case repKSTvsWZ:
        return u"Kostenstellen und Wertzeilen"_s;
    case repWZvsKST:
        return u"Wertzeilen und Kostenstellen"_s;
    case repPWstat:
        return u"Personalstatistik"_s;
    case repKOAvsTime:
        return u"Kostenarten im Zeitverlauf"_s;
    case repQUV:
        return u"Kostenrechnung"_s;
    case repKELBO:
        return u"Warenwirtschaft"_s;
    case repQUV_CCvsCT:
        return u"Kostenstellen und Kostenträger"_s;
    case repQUV_CTvsCC:
        return u"Kostenträger und Kostenstellen"_s;
    case repUnused:
        break;
    }
    return u"Unbekannt (%1)"_s.arg(int(Type));
}

// ---- reading and writing the grid ------------------------------------------------------------

TReportSettings ReadReportSettings(TBalanceGrid &Grid)
{
    TReportSettings s;
    // Copies just the part that TBalanceReportSettings declares; the fields TReportSettings adds
    // are filled one by one below, and a new one has to be read here too.
    static_cast<TBalanceReportSettings &>(s) = Grid.Settings();
    s.BasisPeriode = Grid.BasisPeriode();
    s.BaseDate = Grid.BaseDate();
    s.BaseCurrency = Grid.BaseCurrency();
    s.ColorInvalidData = Grid.ColorInvalidData();
    const TVariablenList &variables = Grid.Variables();
    for (int i = 0; i < variables.Count(); ++i) {
        const TVariable *v = variables.Items(i);
        // Variables marked as deleted are still in the list and must be passed over, or the dialog
        // would show them and ApplyReportSettings would set them again.
        if (!v->Deleted() && !isGridVariable(v->Name_NoBrackets()))
            s.Variables.append({v->Name_NoBrackets(), v->Expression()});
    }
    return s;
}

// Returns true only if something was written. False means either that nothing differs or that the
// change was refused, and the grid is untouched in both cases.
bool ApplyReportSettings(TBalanceGrid &Grid, const TReportSettings &Settings)
{
    const TReportSettings before = ReadReportSettings(Grid);
    TReportSettings wanted = Settings;
    wanted.BaseCurrency = before.BaseCurrency; // the program's: shown, not applied
    // Compared before the change scope is opened, so pressing OK without a difference starts no
    // change at all.
    if (before == wanted)
        return false;
    // one change for the whole dialog: one undo step, however soon after the last of its
    // kind; refused while a calculation runs
    const TBalanceChangeScope change(Grid, u"Berichtseinstellungen", unForcedSave);
    if (!change)
        return false;
    Grid.SetSettings(Settings);
    Grid.SetColorInvalidData(Settings.ColorInvalidData);
    // The list for writing is obtained with the open change, unlike the plain Variables() used for
    // reading.
    TVariablenList &variables = Grid.Variables(change.Change());
    // Variables that the dialog no longer has are deleted first, then the remaining ones are set.
    // With A and B before and b and C wanted, A is deleted, B counts as kept because case is
    // ignored, and b and C go to SetExpression.
    for (const auto &old : before.Variables) {
        const bool kept =
            std::any_of(Settings.Variables.begin(), Settings.Variables.end(), [&](const auto &v) {
                return v.first.compare(old.first, Qt::CaseInsensitive) == 0;
            });
        if (!kept)
            variables.DeleteVariable(braced(old.first));
    }
    for (const auto &v : Settings.Variables)
        variables.SetExpression(braced(v.first), v.second);
    // the base date after the variables: it sets its own
    Grid.SetBasisPeriode(Settings.BasisPeriode);
    Grid.SetBaseDate(Settings.BaseDate);
    // what the columns and formulas read: the periods, the variables, the group accounts
    Grid.SettingsApplied(
        wanted.BasisPeriode != before.BasisPeriode || wanted.BaseDate != before.BaseDate ||
        wanted.Variables != before.Variables || wanted.UseKonzernkonto != before.UseKonzernkonto ||
        wanted.ReportType != before.ReportType);
    return true;
}

// ---- the dialog ------------------------------------------------------------------------------

TfReportSettings::TfReportSettings(const TReportSettings &Settings, int RowCount, int ColCount,
                                   QWidget *parent)
    : QDialog(parent), fSettings(Settings)
{
    setObjectName(u"TfReportSettings"_s);
    setWindowTitle(u"Berichtseinstellungen"_s);
    // The locks start out closed only if they are marked as protected and a password is stored.
    // With the mark but no password there is nothing to ask for, and the controls are open at
    // once.
    fLocksUnlocked = !(Settings.Lock_LockLocked && !Settings.Lock_PasswordLock.isEmpty());

    pcTabs = new QTabWidget(this);
    pcTabs->setObjectName(u"pcTabs"_s);
    pcTabs->addTab(CreateGeneralTab(), u"Allgemein"_s);
    pcTabs->addTab(CreateLookTab(RowCount, ColCount), u"Darstellung"_s);
    pcTabs->addTab(CreateVariablesTab(), u"Variablen"_s);
    pcTabs->addTab(CreateLocksTab(), u"Sperren"_s);
    // The names follow the order of the addTab calls above. A further tab needs a name at its
    // place in this list, since at(i) must not run past the end. SetLocksOnly also relies on the
    // locks being the last tab.
    for (int i = 0; i < pcTabs->count(); ++i)
        pcTabs->widget(i)->setObjectName(
            QStringList{u"tsGeneral"_s, u"tsLook"_s, u"tsVariables"_s, u"tsLocks"_s}.at(i));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcTabs);
    AddOkCancelButtons(this, layout, [this] { return ReadFields(); });
    // Comes after all tabs are built, since it uses controls of the locks tab and finds one label
    // by its object name.
    UpdateLockControls();
}

QWidget *TfReportSettings::CreateGeneralTab()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // The pointer is taken by reference, so one call creates the edit and sets the member that
    // ReadFields reads later.
    const auto edit = [&](QLineEdit *&Edit, const QString &Name, const QString &Label,
                          const QString &Text) {
        Edit = new QLineEdit(Text, page);
        Edit->setObjectName(Name);
        form->addRow(Label, Edit);
    };
    edit(edReportName, u"edReportName"_s, u"&Name:"_s, fSettings.ReportName);
    edit(edReportDescription, u"edReportDescription"_s, u"&Beschreibung:"_s,
         fSettings.ReportDescription);
    edit(edReportOwner, u"edReportOwner"_s, u"&Ersteller:"_s, fSettings.ReportOwner);
    edReportName->setMinimumWidth(320);
    cbReportType = new QComboBox(page);
    cbReportType->setObjectName(u"cbReportType"_s);
    for (TReportType type : ReportTypes)
        cbReportType->addItem(ReportTypeText(type), int(type));
    // A report may carry a type the list does not offer. Without its own entry nothing would be
    // selected, currentData would be empty, and ReadFields would turn the type into number 0 on
    // OK.
    if (cbReportType->findData(int(fSettings.ReportType)) < 0)
        cbReportType->addItem(ReportTypeText(fSettings.ReportType), int(fSettings.ReportType));
    cbReportType->setCurrentIndex(cbReportType->findData(int(fSettings.ReportType)));
    form->addRow(u"Bericht&sart:"_s, cbReportType);
    edit(edBasisPeriode, u"edBasisPeriode"_s, u"Basis&periode (MM.JJJJ):"_s,
         periodText(fSettings.BasisPeriode));
    edit(edBaseDate, u"edBaseDate"_s, u"Basis&datum (TT.MM.JJJJ):"_s, dateText(fSettings.BaseDate));
    // the base currency is the program's (new date-range columns take it as their caption):
    // a report does not store it, so the dialog shows it without letting it be changed
    edBaseCurrency = new QLineEdit(fSettings.BaseCurrency, page);
    edBaseCurrency->setObjectName(u"edBaseCurrency"_s);
    edBaseCurrency->setReadOnly(true);
    edBaseCurrency->setFixedWidth(edBaseCurrency->fontMetrics().horizontalAdvance(u"WWWW"_s) + 12);
    auto *lbBaseCurrency =
        new QLabel(u"Einstellung des Programms, wird nicht im Bericht gespeichert"_s, page);
    lbBaseCurrency->setObjectName(u"lbBaseCurrency"_s);
    auto *currencyRow = new QHBoxLayout;
    currencyRow->addWidget(edBaseCurrency);
    currencyRow->addWidget(lbBaseCurrency, 1);
    form->addRow(u"Basiswährung:"_s, currencyRow);
    return page;
}

// The row and column counts only limit the spin boxes: with 5 rows up to 4 can be header lines, so
// one is left for the body. An empty grid gives a limit of 0 rather than -1.
QWidget *TfReportSettings::CreateLookTab(int RowCount, int ColCount)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    const auto spin = [&](QSpinBox *&Spin, const QString &Name, const QString &Label, int Max,
                          int Value) {
        Spin = new QSpinBox(page);
        Spin->setObjectName(Name);
        // A spin box clamps values outside its range, so the range is widened to the stored value.
        // With 3 rows and 5 stored header lines it is 0 to 5 instead of 0 to 2, and OK does not
        // change the setting unnoticed.
        Spin->setRange(0, qMax(Max, Value));
        Spin->setValue(Value);
        form->addRow(Label, Spin);
    };
    spin(seHeaderLines, u"seHeaderLines"_s, u"&Kopfzeilen (auf jeder Seite):"_s,
         qMax(RowCount - 1, 0), fSettings.HeaderLines);
    spin(seLeftMarginLines, u"seLeftMarginLines"_s, u"&Randspalten (auf jedem Streifen):"_s,
         qMax(ColCount - 1, 0), fSettings.LeftMarginLines);
    spin(seLevelIndent, u"seLevelIndent"_s, u"&Einzug je Ebene (Pixel):"_s, 200,
         fSettings.LevelIndent);
    chkShowOutline = new QCheckBox(u"&Gliederung anzeigen"_s, page);
    chkShowOutline->setObjectName(u"chkShowOutline"_s);
    chkShowOutline->setChecked(fSettings.ShowOutline);
    form->addRow(chkShowOutline);
    btColorInvalidData = new QPushButton(page);
    btColorInvalidData->setObjectName(u"btColorInvalidData"_s);
    showColor(btColorInvalidData, fSettings.ColorInvalidData);
    connect(btColorInvalidData, &QPushButton::clicked, this,
            [this] { PickColor(btColorInvalidData); });
    form->addRow(u"Farbe &veralteter Werte:"_s, btColorInvalidData);
    chkUseKonzernkonto = new QCheckBox(u"Konzern&konten verwenden"_s, page);
    chkUseKonzernkonto->setObjectName(u"chkUseKonzernkonto"_s);
    chkUseKonzernkonto->setChecked(fSettings.UseKonzernkonto);
    form->addRow(chkUseKonzernkonto);

    auto *lights = new QLabel(u"Ampelstufen:"_s, page);
    form->addRow(lights);
    chkLightsRelative = new QCheckBox(u"Schwellen &relativ (Prozent der Bezugszahl)"_s, page);
    chkLightsRelative->setObjectName(u"chkLightsRelative"_s);
    chkLightsRelative->setChecked(fSettings.TrafficLights.Relative);
    form->addRow(chkLightsRelative);
    // The stored count is brought into 1 to 10 before it is shown: 0 becomes 1, 12 becomes 10. The
    // upper limit also bounds the index into Levels, so raising it needs an array that is large
    // enough.
    spin(seLightCount, u"seLightCount"_s, u"&Anzahl der Stufen:"_s, 10,
         qBound(1, int(fSettings.TrafficLights.Count), 10));
    // The shared helper starts every range at 0; at least one level must remain here.
    seLightCount->setMinimum(1);
    // Starts without rows, so the first FillLights finds nothing typed to save and takes each
    // level from the settings.
    tbLights = new QTableWidget(0, 2, page);
    tbLights->setObjectName(u"tbLights"_s);
    tbLights->setHorizontalHeaderLabels({u"Schwelle ab"_s, u"Farbe"_s});
    tbLights->horizontalHeader()->setStretchLastSection(true);
    tbLights->setMinimumHeight(150);
    form->addRow(tbLights);
    FillLights();
    connect(seLightCount, &QSpinBox::valueChanged, this, [this] { FillLights(); });
    return page;
}

// Runs in two passes: it saves the rows on screen into fSettings, then fits the table to the
// chosen count. Going from 5 levels to 3 and back to 5 therefore brings back the thresholds and
// colours of levels 4 and 5.
void TfReportSettings::FillLights()
{
    // the levels shown keep what was typed; the others come from the settings
    TTrafficLights &lights = fSettings.TrafficLights;
    for (int i = 0; i < tbLights->rowCount(); ++i) {
        bool ok = false;
        const int threshold = tbLights->item(i, 0)->text().toInt(&ok);
        // Text that is no whole number leaves the last good threshold in place. It is not reported
        // here; ReadFields does that on OK if the row is still shown.
        if (ok)
            lights.Levels[size_t(i)].Threshold = threshold;
        lights.Levels[size_t(i)].Color =
            colorOf(static_cast<QPushButton *>(tbLights->cellWidget(i, 1)));
    }
    const int count = seLightCount->value();
    // Shrinking the table deletes the items and buttons of the rows cut off, which is why their
    // contents had to be saved before this line.
    tbLights->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const TTrafficLightLevel &level = lights.Levels[size_t(i)];
        // Only cells of new rows are created. Rows already there keep their item, and with it any
        // text that is not a number yet.
        if (!tbLights->item(i, 0))
            tbLights->setItem(i, 0, new QTableWidgetItem(QString::number(level.Threshold)));
        tbLights->setVerticalHeaderItem(i, new QTableWidgetItem(u"Stufe %1"_s.arg(i + 1)));
        if (!tbLights->cellWidget(i, 1)) {
            auto *button = new QPushButton(tbLights);
            button->setObjectName(u"btLightColor%1"_s.arg(i + 1));
            showColor(button, level.Color);
            // The button is captured by its pointer; the connection ends with the button when its
            // row is removed.
            connect(button, &QPushButton::clicked, this, [this, button] { PickColor(button); });
            tbLights->setCellWidget(i, 1, button);
        }
    }
}

void TfReportSettings::PickColor(QPushButton *Button)
{
    const QColor color =
        QColorDialog::getColor(ColorToQColor(colorOf(Button)), this, u"Farbe wählen"_s);
    // Cancelling the colour dialog returns an invalid colour, and the button keeps its own. A
    // chosen colour lives only on the button until FillLights or ReadFields collects it.
    if (color.isValid())
        showColor(Button, QColorToColor(color));
}

// The table alone holds the edits: both buttons just add or remove rows, and names and expressions
// are checked together in ReadFields on OK.
QWidget *TfReportSettings::CreateVariablesTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    tbVariables = new QTableWidget(int(fSettings.Variables.size()), 2, page);
    tbVariables->setObjectName(u"tbVariables"_s);
    tbVariables->setHorizontalHeaderLabels({u"Name"_s, u"Ausdruck"_s});
    tbVariables->horizontalHeader()->setStretchLastSection(true);
    tbVariables->setColumnWidth(0, 160);
    for (int i = 0; i < fSettings.Variables.size(); ++i) {
        tbVariables->setItem(i, 0, new QTableWidgetItem(fSettings.Variables.at(i).first));
        tbVariables->setItem(i, 1, new QTableWidgetItem(fSettings.Variables.at(i).second));
    }
    layout->addWidget(
        new QLabel(u"Im Bericht wird {Name} durch den Wert der Variablen ersetzt."_s, page));
    layout->addWidget(tbVariables);
    auto *btAddVariable = new QPushButton(u"&Neue Variable"_s, page);
    btAddVariable->setObjectName(u"btAddVariable"_s);
    auto *btDeleteVariable = new QPushButton(u"Variable &löschen"_s, page);
    btDeleteVariable->setObjectName(u"btDeleteVariable"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btAddVariable);
    buttons->addWidget(btDeleteVariable);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(btAddVariable, &QPushButton::clicked, this, [this] {
        const int row = tbVariables->rowCount();
        tbVariables->insertRow(row);
        // A row inserted into the table has no items yet; editItem below needs one to open the
        // editor for the name.
        tbVariables->setItem(row, 0, new QTableWidgetItem);
        tbVariables->setItem(row, 1, new QTableWidgetItem);
        tbVariables->setCurrentCell(row, 0);
        tbVariables->editItem(tbVariables->item(row, 0));
    });
    connect(btDeleteVariable, &QPushButton::clicked, this, [this] {
        // The current row is -1 while no cell is current, for instance in an empty table.
        if (tbVariables->currentRow() >= 0)
            tbVariables->removeRow(tbVariables->currentRow());
    });
    return page;
}

QWidget *TfReportSettings::CreateLocksTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    btUnlock = new QPushButton(u"&Entsperren..."_s, page);
    btUnlock->setObjectName(u"btUnlock"_s);
    auto *lbLocked = new QLabel(
        u"Die Sperren sind durch ein Passwort geschützt. Zum Ändern bitte entsperren."_s, page);
    lbLocked->setObjectName(u"lbLocked"_s);
    lbLocked->setWordWrap(true);
    auto *unlockRow = new QHBoxLayout;
    unlockRow->addWidget(lbLocked, 1);
    unlockRow->addWidget(btUnlock);
    layout->addLayout(unlockRow);
    connect(btUnlock, &QPushButton::clicked, this, &TfReportSettings::UnlockClicked);

    // All lock controls sit in one container, so a single call greys them. The unlock button stays
    // outside it, or it would be greyed along with what it is meant to open.
    fLockControls = new QWidget(page);
    auto *form = new QFormLayout(fLockControls);
    form->setContentsMargins(0, 0, 0, 0);
    const auto check = [&](QCheckBox *&Box, const QString &Name, const QString &Text, bool Value) {
        Box = new QCheckBox(Text, fLockControls);
        Box->setObjectName(Name);
        Box->setChecked(Value);
        form->addRow(Box);
    };
    check(chkReadOnly, u"chkReadOnly"_s,
          u"&Schreibgeschützt (der Bericht kann nicht geändert werden)"_s, fSettings.Lock_ReadOnly);
    check(chkNoRecalc, u"chkNoRecalc"_s, u"&Keine Neuberechnung"_s, fSettings.Lock_UpdateGrid);
    check(chkEraseData, u"chkEraseData"_s, u"&Werte beim Speichern löschen"_s,
          fSettings.Lock_EraseDataOnSave);
    check(chkPasswordRequired, u"chkPasswordRequired"_s, u"Passwort beim Ö&ffnen"_s,
          fSettings.Lock_PasswordRequired);
    edPasswordLoad = passwordEdit(fLockControls, u"edPasswordLoad"_s);
    edPasswordLoad->setText(fSettings.Lock_PasswordLoad);
    edPasswordLoad2 = passwordEdit(fLockControls, u"edPasswordLoad2"_s);
    // The repeat field is filled too; otherwise an unchanged password would fail the comparison in
    // ReadFields on every OK.
    edPasswordLoad2->setText(fSettings.Lock_PasswordLoad);
    form->addRow(u"Passwort beim Öffnen:"_s, edPasswordLoad);
    form->addRow(u"Passwort wiederholen:"_s, edPasswordLoad2);
    check(chkLockLocked, u"chkLockLocked"_s, u"Sperren durch ein &Passwort schützen"_s,
          fSettings.Lock_LockLocked);
    edPasswordLock = passwordEdit(fLockControls, u"edPasswordLock"_s);
    edPasswordLock->setText(fSettings.Lock_PasswordLock);
    edPasswordLock2 = passwordEdit(fLockControls, u"edPasswordLock2"_s);
    edPasswordLock2->setText(fSettings.Lock_PasswordLock);
    form->addRow(u"Passwort der Sperren:"_s, edPasswordLock);
    form->addRow(u"Passwort wiederholen:"_s, edPasswordLock2);
    layout->addWidget(fLockControls);
    layout->addStretch();
    // Connected only after the boxes have their first values, so that building the tab does not
    // call UpdateLockControls while controls are still missing.
    connect(chkPasswordRequired, &QCheckBox::toggled, this, [this] { UpdateLockControls(); });
    connect(chkLockLocked, &QCheckBox::toggled, this, [this] { UpdateLockControls(); });
    return page;
}

// For a report that may not be edited: every page but the last is disabled, with four tabs the
// pages 0 to 2, and the locks on page 3 come to the front. ReadFields still reads the disabled
// pages and gets their unchanged values.
void TfReportSettings::SetLocksOnly()
{
    for (int i = 0; i + 1 < pcTabs->count(); ++i)
        pcTabs->widget(i)->setEnabled(false);
    pcTabs->setCurrentIndex(pcTabs->count() - 1);
}

void TfReportSettings::UpdateLockControls()
{
    // A disabled container keeps its children disabled whatever they are set to, so the password
    // edits below need to follow only their own check box. Their state takes effect once the
    // container is enabled.
    fLockControls->setEnabled(fLocksUnlocked);
    btUnlock->setVisible(!fLocksUnlocked);
    findChild<QLabel *>(u"lbLocked"_s)->setVisible(!fLocksUnlocked);
    edPasswordLoad->setEnabled(chkPasswordRequired->isChecked());
    edPasswordLoad2->setEnabled(chkPasswordRequired->isChecked());
    edPasswordLock->setEnabled(chkLockLocked->isChecked());
    edPasswordLock2->setEnabled(chkLockLocked->isChecked());
}

// The password dialog is used here with the password of the locks, not the one for opening. A
// cancelled dialog changes nothing; a match opens the controls until this dialog is closed, and
// the next one starts again from the stored settings.
void TfReportSettings::UnlockClicked()
{
    if (!AskLoadPassword(fSettings.Lock_PasswordLock))
        return;
    fLocksUnlocked = true;
    UpdateLockControls();
}

// Collects everything in a copy and returns false at the first field refused, so one message
// appears per attempt and fSettings does not take over a half-read state. Fields are checked in
// the order of the tabs.
bool TfReportSettings::ReadFields()
{
    TReportSettings s = fSettings;
    s.ReportName = edReportName->text().trimmed();
    s.ReportDescription = edReportDescription->text().trimmed();
    s.ReportOwner = edReportOwner->text().trimmed();
    s.ReportType = TReportType(cbReportType->currentData().toInt());

    // a field left as it was keeps its value (also one a file brought that the field
    // could not take)
    static const QRegularExpression periodPattern(u"^(\\d{1,2})\\.(\\d{4})$"_s);
    const QString period = edBasisPeriode->text().trimmed();
    // Only a changed text is parsed. An empty field is accepted if the report had no period, but
    // clearing an existing period is refused, as the empty text does not match the pattern.
    if (period != periodText(fSettings.BasisPeriode)) {
        const QRegularExpressionMatch m = periodPattern.match(period);
        // No match gives month 0, so one range test covers both a wrong form and a wrong month.
        // "3.2024" gives 2024 * 100 + 3 = 202403, "13.2024" is refused.
        const int month = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (month < 1 || month > 12)
            return refuse(pcTabs, edBasisPeriode,
                          u"Basisperiode: \"%1\" ist kein Monat der Form MM.JJJJ."_s.arg(period));
        s.BasisPeriode = m.captured(2).toInt() * 100 + month;
    }

    const QString dateString = edBaseDate->text().trimmed();
    if (dateString != dateText(fSettings.BaseDate)) {
        // The short form takes days and months without a leading zero, such as "5.3.2024".
        // Impossible dates such as "31.2.2024" come back invalid and are refused.
        const QDate date = QDate::fromString(dateString, u"d.M.yyyy"_s);
        if (!date.isValid())
            return refuse(
                pcTabs, edBaseDate,
                u"Basisdatum: \"%1\" ist kein Datum der Form TT.MM.JJJJ."_s.arg(dateString));
        s.BaseDate = FromQDate(date);
    }

    // The spin boxes keep their values within range themselves, so these need no check.
    s.HeaderLines = seHeaderLines->value();
    s.LeftMarginLines = seLeftMarginLines->value();
    s.LevelIndent = seLevelIndent->value();
    s.ShowOutline = chkShowOutline->isChecked();
    s.ColorInvalidData = colorOf(btColorInvalidData);
    s.UseKonzernkonto = chkUseKonzernkonto->isChecked();
    s.TrafficLights.Relative = chkLightsRelative->isChecked();
    // FillLights keeps the row count equal to the chosen number of levels and gives each row an
    // item and a button, which the loop below relies on.
    s.TrafficLights.Count = tbLights->rowCount();
    for (int i = 0; i < tbLights->rowCount(); ++i) {
        QTableWidgetItem *item = tbLights->item(i, 0);
        bool ok = false;
        const int threshold = item->text().trimmed().toInt(&ok);
        if (!ok) {
            // Makes the faulty cell current, so the focus set by refuse lands on it.
            tbLights->setCurrentItem(item);
            return refuse(pcTabs, tbLights,
                          u"Ampelstufe %1, Schwelle: \"%2\" ist keine ganze Zahl."_s.arg(i + 1).arg(
                              item->text()));
        }
        s.TrafficLights.Levels[size_t(i)] = {
            threshold, colorOf(static_cast<QPushButton *>(tbLights->cellWidget(i, 1)))};
    }

    // The list is built anew from the table. A row removed there is simply absent, and
    // ApplyReportSettings deletes the variable because of that.
    s.Variables.clear();
    for (int i = 0; i < tbVariables->rowCount(); ++i) {
        const auto text = [&](int col) {
            QTableWidgetItem *item = tbVariables->item(i, col);
            return item ? item->text().trimmed() : QString();
        };
        const QString name = text(0);
        const QString expression = text(1);
        // A row added and left blank is skipped without a message; an expression without a name is
        // refused below.
        if (name.isEmpty() && expression.isEmpty())
            continue;
        const auto refuseVariable = [&](const QString &Why) {
            tbVariables->setCurrentCell(i, 0);
            return refuse(pcTabs, tbVariables, u"Variable in Zeile %1: %2"_s.arg(i + 1).arg(Why));
        };
        if (name.isEmpty())
            return refuseVariable(u"Der Name fehlt."_s);
        // Braces inside a name would spoil the form that braced() builds: "a}b" would become
        // "{a}b}".
        if (name.contains(u'{') || name.contains(u'}') || name == u"#"_s)
            return refuseVariable(
                u"Der Name \"%1\" darf keine geschweiften Klammern enthalten und nicht \"#\" "
                u"sein."_s.arg(name));
        if (isGridVariable(name))
            return refuseVariable(
                u"Der Name \"%1\" ist dem Bericht vorbehalten (Basisperiode, Basisdatum)."_s.arg(
                    name));
        // Compared with the rows accepted so far, so the second of two equal names is the one
        // reported. "Kurs" and "KURS" count as equal, just as in ApplyReportSettings.
        for (const auto &v : s.Variables)
            if (v.first.compare(name, Qt::CaseInsensitive) == 0)
                return refuseVariable(u"Der Name \"%1\" kommt zweimal vor."_s.arg(name));
        // the expression is read as the variable will read it (without other variables)
        TTokenBuffer program{};
        // The compiled program is thrown away; compiling serves only to find errors, and the
        // expression is stored as typed, without spaces at either end.
        TExpressionCompiler compiler(program, nullptr, true);
        compiler.CompileExpression(expression);
        if (compiler.Error() != 0)
            return refuseVariable(u"Der Ausdruck von \"%1\" ist fehlerhaft: %2"_s.arg(
                name,
                ExpressionErrorMsg(compiler.Error(), compiler.ErrorPos(), compiler.ErrorDetail())));
        s.Variables.append({name, expression});
    }

    // These boxes are read even while the locks are closed. They then still show the loaded
    // values, so the locks stay as they were.
    s.Lock_ReadOnly = chkReadOnly->isChecked();
    s.Lock_UpdateGrid = chkNoRecalc->isChecked();
    s.Lock_EraseDataOnSave = chkEraseData->isChecked();
    // a password switched on needs one, typed the same twice; switched off it is dropped
    const auto password = [&](QCheckBox *On, QLineEdit *Edit, QLineEdit *Repeat,
                              const QString &Field, bool &Flag, QString &Value) {
        Flag = On->isChecked();
        // Unlike the other texts the password is not trimmed: spaces at its ends count.
        Value = Flag ? Edit->text() : QString();
        if (Flag && Value.isEmpty())
            return refuse(pcTabs, Edit, Field + u": Bitte ein Passwort eingeben."_s);
        // The refusal text is asked for in either case but used only if the password is switched
        // on. The repeat is compared last, so a password that is not acceptable is reported before
        // a mistyped repeat.
        if (const QString why = BalancePasswordRefusal(Value); Flag && !why.isEmpty())
            return refuse(pcTabs, Edit, Field + u": "_s + why);
        if (Flag && Repeat->text() != Value)
            return refuse(pcTabs, Repeat, Field + u": Die Wiederholung stimmt nicht überein."_s);
        return true;
    };
    // The second password is not looked at once the first has been refused, so the user gets one
    // message at a time.
    if (!password(chkPasswordRequired, edPasswordLoad, edPasswordLoad2, u"Passwort beim Öffnen"_s,
                  s.Lock_PasswordRequired, s.Lock_PasswordLoad) ||
        !password(chkLockLocked, edPasswordLock, edPasswordLock2, u"Passwort der Sperren"_s,
                  s.Lock_LockLocked, s.Lock_PasswordLock))
        return false;
    // Reached only when all checks have passed; from here on the dialog's settings are the ones to
    // apply.
    fSettings = s;
    return true;
}

bool EditReportSettings(TBalanceGrid &Grid, QWidget *parent)
{
    TfReportSettings dialog(ReadReportSettings(Grid), Grid.RowCount(), Grid.ColCount(), parent);
    // Without the right to edit, the dialog still opens, but limited to the locks, so that these
    // stay within reach.
    if (!Grid.MayEdit())
        dialog.SetLocksOnly();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Accepting the dialog is not enough for true: the result tells whether the grid was really
    // changed, and the window's status message depends on it.
    return ApplyReportSettings(Grid, dialog.Settings());
}

/*
 * Edits a column that prints employee information, either as a text template with field
 * placeholders or as reminders within a period and reason range. The chosen data type steers the
 * dialog: DatatypeChosen switches the tabs, rebuilds the field list and resets dependent boxes, so
 * Fill calls it before restoring the stored values. AddField and PickReason help with input,
 * CheckOK tests the fields in use, and Apply writes the widgets back to the column. The combo
 * indexes are cast straight to enum values, which ties the order of the captions to those enums.
 */
#include "personnelcost/forms/ufEditPersColObjPersonInfo.h"

#include "foundation/uDate.h"
#include "foundation/uSQL.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/ufLookupListSimple.h"
#include "platform/SysUtils.h"
#include "ui/uTEdit.h"

#include <QtCore/QDate>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using namespace MorvekPersonalstamm32TypeDef;

namespace EditPersColObjPersonInfoDetail {

// The order must match the numeric values of TInfoDataType, since CurrentType casts the combo
// index to it. The insurance entry has to stay last because the constructor drops it with
// removeLast.
const QStringList &datatypeCaptions()
{
    static const QStringList captions = {
        u"Stammdatenfelder"_s, u"Sonstige Angaben (Wiedervorlage)"_s, u"Überweisungen/VWL"_s,
        u"ERA-Stammdatenfelder"_s, u"Berufsgenossenschaft"_s};
    return captions;
}

// Combo index of linksbündig, zentriert, rechtsbündig <-> TAlignment.
constexpr TAlignment alignments[3] = {taLeftJustify, taCenter, taRightJustify};

// Takes off at most one brace at each end, independently of the other: "{NAME}" gives "NAME", and
// a name without braces comes back unchanged.
QString stripBraces(QString name)
{
    if (name.startsWith(u'{'))
        name.remove(0, 1);
    if (name.endsWith(u'}'))
        name.chop(1);
    return name;
}

} // namespace EditPersColObjPersonInfoDetail

bool PersonInfoOffersInsurance()
{
    return KindIn(CurrentDatasourceType(), SqlServerKinds);
}

// Each type maps to a block of the shared placeholder table, given by start and count. Reminders
// have no template fields and return an empty list.
QStringList PersonInfoFieldNames(TInfoDataType Type)
{
    using EditPersColObjPersonInfoDetail::stripBraces;
    int start = 0;
    int count = 0;
    switch (Type) {
    case idtStamm:
        start = PlaceholdersMasterStart;
        count = PlaceholdersMasterCount;
        break;
    case idtUeberweisungenVwl:
        start = PlaceholdersTransferStart;
        count = PlaceholdersTransferCount;
        break;
    case idtStammERA:
        start = PlaceholdersEraStart;
        count = PlaceholdersEraCount;
        break;
    case idtStammBG:
        start = PlaceholdersBGStart;
        count = PlaceholdersBGCount;
        break;
    case idtWiedervorlage:
        return {};
    }
    const QStringList &all = PersonPlaceholders();
    const TFreieFelderCaptions &captions = FreieFelderCaptions();
    QStringList names;
    // The second bound ends the loop early if the table is shorter than the block claims.
    for (int i = start; i < start + count && i < all.size(); ++i) {
        QString name = stripBraces(all[i]);
        // The 30 free fields begin at offset 103 of the master block, and their captions lie in
        // six groups of five. Offset 110 gives free = 7 and so captions[1][2]; offsets below 103
        // turn negative and get no caption.
        const int free = i - start - 103;
        if (Type == idtStamm && free >= 0 && free < 30)
            name += u" ("_s + captions[size_t(free / 5)][size_t(free % 5)] + u')';
        names << name;
    }
    // After sorting, a position no longer matches the placeholder table, so callers must work with
    // the text and not the index.
    names.sort();
    return names;
}

TfEditPersColObjPersonInfo::TfEditPersColObjPersonInfo(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    using namespace EditPersColObjPersonInfoDetail;
    setObjectName(u"fEditPersColObjPersonInfo"_s);
    setWindowTitle(u"Arbeitnehmer-Info"_s);

    auto *top = new QGridLayout;
    const auto combo = [&](int row, const QString &caption, const QString &name) {
        top->addWidget(new QLabel(caption, this), row, 0);
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        top->addWidget(c, row, 1);
        return c;
    };
    top->addWidget(new QLabel(u"Titel"_s, this), 0, 0);
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(u"edTitle"_s);
    top->addWidget(edTitle, 0, 1, 1, 3);
    cbColumn = combo(1, u"Bezugsspalte"_s, u"cbColumn"_s);
    // Offers the captions of group columns that group by personnel number. The cast yields null
    // for other column classes and for a missing column, so both are passed over.
    if (const THalvoniGrid *grid = Column.Grid())
        for (int c = 1; c < grid->ColCount(); ++c)
            if (const auto *g = qobject_cast<const TPersColObjGroup *>(grid->GetColObject(c));
                g && g->DataFieldName() == u"PERSONALNUMMER"_s)
                cbColumn->addItem(g->Caption());
    cbDatatype = combo(2, u"Datentyp"_s, u"cbDatatype"_s);
    // This is a copy, so removing the last entry leaves the shared static list intact for the tab
    // title and for later dialogs.
    QStringList types = datatypeCaptions();
    if (!PersonInfoOffersInsurance())
        types.removeLast();
    cbDatatype->addItems(types);
    cbExcelFormat = combo(3, u"Excel-Zahlenformat"_s, u"cbExcelFormat"_s);
    for (const QString &f : ExcelNumberFormatCaptions())
        cbExcelFormat->addItem(f);
    pnUeberweisungsart = new QLabel(u"Überweisungsart"_s, this);
    top->addWidget(pnUeberweisungsart, 1, 2);
    cbUeberweisungsart = new QComboBox(this);
    cbUeberweisungsart->setObjectName(u"cbUeberweisungsart"_s);
    cbUeberweisungsart->addItems({u"Lohn/Gehalt"_s, u"VWL ohne Institut"_s, u"VWL mit Institut"_s,
                                  u"Sonstige"_s, u"Pfändung"_s, u"Abschlag"_s});
    top->addWidget(cbUeberweisungsart, 1, 3);
    top->addWidget(new QLabel(u"Ausrichtung"_s, this), 2, 2);
    cbAlignment = new QComboBox(this);
    cbAlignment->setObjectName(u"cbAlignment"_s);
    cbAlignment->addItems({u"linksbündig"_s, u"zentriert"_s, u"rechtsbündig"_s});
    top->addWidget(cbAlignment, 2, 3);
    cbShowZero = new QCheckBox(u"Nullwerte anzeigen"_s, this);
    cbShowZero->setObjectName(u"cbShowZero"_s);
    top->addWidget(cbShowZero, 3, 2, 1, 2);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck sichtbar"_s, this);
    cbVisible->setObjectName(u"cbVisible"_s);
    top->addWidget(cbVisible, 4, 2, 1, 2);
    Body()->addLayout(top);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(u"Tabs"_s);
    Body()->addWidget(Tabs);

    tsStamm = new QWidget(Tabs);
    auto *sl = new QGridLayout(tsStamm);
    sl->addWidget(new QLabel(u"Feldvariable"_s, tsStamm), 0, 0);
    cbField = new QComboBox(tsStamm);
    cbField->setObjectName(u"cbField"_s);
    cbField->setMaxVisibleItems(20);
    // wide enough for the long field names ("TARIFTABELLEN_SL_LOHNSATZ")
    cbField->setMinimumContentsLength(26);
    // With this policy the width follows the minimum length set above and not the longest entry,
    // so refilling the list for another data type does not resize the box.
    cbField->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sl->addWidget(cbField, 0, 1);
    sl->addWidget(new QLabel(u"Andruck"_s, tsStamm), 0, 2);
    cbFieldAndruck = new QComboBox(tsStamm);
    cbFieldAndruck->setObjectName(u"cbFieldAndruck"_s);
    cbFieldAndruck->addItems({u"Wert und Bezeichnung"_s, u"Nur Wert"_s, u"Nur Bezeichnung"_s});
    sl->addWidget(cbFieldAndruck, 0, 3);
    auto *btAddField = new QPushButton(u"Datenfeld hinzufügen"_s, tsStamm);
    btAddField->setObjectName(u"btAddField"_s);
    // Push buttons in a dialog are auto-default, so without this Return could insert a field.
    btAddField->setAutoDefault(false);
    sl->addWidget(btAddField, 0, 4);
    sl->addWidget(new QLabel(u"Monat"_s, tsStamm), 1, 0);
    edMonth = MakePeriodEdit(u"edMonth"_s);
    edMonth->setParent(tsStamm);
    edMonth->setAccessibleName(u"Monat"_s);
    sl->addWidget(edMonth, 1, 1, Qt::AlignLeft);
    cbCurrent = new QCheckBox(u"Aktueller Satz"_s, tsStamm);
    cbCurrent->setObjectName(u"cbCurrent"_s);
    sl->addWidget(cbCurrent, 1, 2, 1, 2);
    sl->addWidget(new QLabel(u"Feldinhalt (zur Texteingabe)"_s, tsStamm), 2, 0, 1, 5);
    meFieldText = new QPlainTextEdit(tsStamm);
    meFieldText->setObjectName(u"meFieldText"_s);
    meFieldText->setMinimumHeight(90);
    sl->addWidget(meFieldText, 3, 0, 1, 5);
    Tabs->addTab(tsStamm, datatypeCaptions()[0]);

    tsWiedervorlage = new QWidget(Tabs);
    auto *wl = new QGridLayout(tsWiedervorlage);
    const TPeriodRangeBox range = MakePeriodRangeBox(tsWiedervorlage);
    edFrom = range.From;
    edTo = range.To;
    fFromDyn = range.FromDynamic;
    fToDyn = range.ToDynamic;
    wl->addWidget(range.Box, 0, 0, 1, 2);
    auto *reason = new QGroupBox(u"Grund"_s, tsWiedervorlage);
    auto *gl = new QHBoxLayout(reason);
    // Builds one reason field with its picker button. The button's name is derived from the edit's
    // by replacing the first two letters: "edGrundVon" gives "btGrundVon". The event filter
    // supplies F7 and the number check on leaving the field.
    const auto reasonField = [&](const QString &caption, const QString &name) {
        gl->addWidget(new QLabel(caption, reason));
        auto *edit = new QLineEdit(reason);
        edit->setObjectName(name);
        edit->setMaxLength(3);
        edit->setFixedWidth(50);
        edit->installEventFilter(this);
        gl->addWidget(edit);
        auto *button = new QToolButton(reason);
        button->setObjectName(u"bt"_s + name.mid(2));
        button->setText(u"..."_s);
        button->setToolTip(u"Matchcode"_s);
        gl->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, edit] { PickReason(edit); });
        return edit;
    };
    edGrundVon = reasonField(u"Von"_s, u"edGrundVon"_s);
    edGrundBis = reasonField(u"Bis"_s, u"edGrundBis"_s);
    gl->addStretch(1);
    wl->addWidget(reason, 1, 0, 1, 2);
    wl->setRowStretch(2, 1);
    Tabs->addTab(tsWiedervorlage, u"Wiedervorlage"_s);

    // The activated signal comes from user choices alone, so setting the index in code does not
    // run DatatypeChosen; toggled also fires when code changes the tick.
    connect(cbDatatype, &QComboBox::activated, this, &TfEditPersColObjPersonInfo::DatatypeChosen);
    connect(btAddField, &QPushButton::clicked, this, &TfEditPersColObjPersonInfo::AddField);
    connect(cbCurrent, &QCheckBox::toggled, this, &TfEditPersColObjPersonInfo::UpdateMonth);
}

// The clamp turns the index -1 of an empty selection into type 0 and keeps the cast within the
// five types.
TInfoDataType TfEditPersColObjPersonInfo::CurrentType() const
{
    return TInfoDataType(qBound(0, cbDatatype->currentIndex(), 4));
}

// A month can be entered for insurance data alone, and then just while the current record is not
// ticked. CheckOK relies on this enabled state to decide whether the month must be valid.
void TfEditPersColObjPersonInfo::UpdateMonth()
{
    const bool insurance = CurrentType() == idtStammBG;
    cbCurrent->setEnabled(insurance);
    edMonth->setEnabled(insurance && !cbCurrent->isChecked());
}

void TfEditPersColObjPersonInfo::DatatypeChosen()
{
    const TInfoDataType type = CurrentType();
    const bool reminder = type == idtWiedervorlage;
    const int stamm = Tabs->indexOf(tsStamm);
    Tabs->setTabVisible(stamm, !reminder);
    Tabs->setTabText(stamm, cbDatatype->currentText());
    Tabs->setTabVisible(Tabs->indexOf(tsWiedervorlage), reminder);
    // Reminders are fixed to the text format, so the box is set and then locked; the other types
    // unlock it again.
    if (reminder)
        cbExcelFormat->setCurrentIndex(int(xnfText));
    cbExcelFormat->setEnabled(!reminder);
    cbField->clear();
    cbField->addItems(PersonInfoFieldNames(type));
    // For reminders the list is empty and the index becomes -1, which makes AddField do nothing.
    cbField->setCurrentIndex(cbField->count() > 0 ? 0 : -1);
    cbFieldAndruck->setCurrentIndex(0);
    const bool transfer = type == idtUeberweisungenVwl;
    pnUeberweisungsart->setVisible(transfer);
    cbUeberweisungsart->setVisible(transfer);
    if (type != idtStammBG)
        cbCurrent->setChecked(true);
    // Needed although the tick is connected to the same method: no signal comes if the tick was
    // already set, or for insurance data, where it is left alone.
    UpdateMonth();
}

void TfEditPersColObjPersonInfo::Fill()
{
    using namespace EditPersColObjPersonInfoDetail;
    edTitle->setText(Column().Caption());
    cbVisible->setChecked(Column().Visible());
    const auto *info = qobject_cast<const TPersColObjPersonInfo *>(&Column());
    if (!info)
        return;
    cbColumn->setCurrentIndex(cbColumn->findText(info->Column()));
    // Where insurance is not offered there are four captions, so a stored value of 4 selects index
    // 3 and not an invalid row.
    cbDatatype->setCurrentIndex(qMin(int(info->Datatype()), cbDatatype->count() - 1));
    // Must come before the format and the current-record tick are restored, as it may overwrite
    // both.
    DatatypeChosen();
    // For reminders the stored format is ignored and the text format just set stays.
    if (info->Datatype() != idtWiedervorlage)
        cbExcelFormat->setCurrentIndex(int(info->ExcelNumberFormat()));
    cbUeberweisungsart->setCurrentIndex(qBound(0, info->Ueberweisungsart(), 5));
    for (int i = 0; i < 3; ++i)
        if (alignments[i] == info->Alignment())
            cbAlignment->setCurrentIndex(i);
    cbShowZero->setChecked(info->ShowZeroValues());
    QString text = info->FieldText();
    // The column keeps its text with CR LF line ends while the edit works with LF; Apply converts
    // back.
    text.replace(u"\r\n"_s, u"\n"_s);
    meFieldText->setPlainText(text);
    const THalvoniGrid *grid = info->Grid();
    const int report = grid ? grid->ReportPeriod() : 0;
    fFromDyn->Setup(info->PeriodFrom(), info->PeriodFromDynamic(), info->PeriodFromMonthOffset(),
                    report);
    fToDyn->Setup(info->PeriodTo(), info->PeriodToDynamic(), info->PeriodToMonthOffset(), report);
    edMonth->setText(PeriodToStr12(info->PeriodStamm()));
    cbCurrent->setChecked(info->PeriodStammUseCurrent());
    edGrundVon->setText(QString::number(info->GrundVon()));
    edGrundBis->setText(QString::number(info->GrundBis()));
    UpdateMonth();
}

// Both period helpers are updated before the base class handles the event, each time the dialog is
// shown.
void TfEditPersColObjPersonInfo::showEvent(QShowEvent *event)
{
    fFromDyn->Update();
    fToDyn->Update();
    TfEditPersColObjBase::showEvent(event);
}

// Builds the placeholder from the field and the suffix of the print mode. Inserting replaces any
// selected text, and setting the cursor back leaves the caret behind the new placeholder.
void TfEditPersColObjPersonInfo::AddField()
{
    if (cbField->currentIndex() < 0)
        return;
    const TAndruckArt art = TAndruckArt(qMax(0, cbFieldAndruck->currentIndex()));
    const QString placeholder = u'{' + cbField->currentText() + AndruckArtSuffix(art) + u'}';
    QTextCursor cursor = meFieldText->textCursor();
    cursor.insertText(placeholder);
    meFieldText->setTextCursor(cursor);
    // The print mode applies to one insertion; the next field starts again with the first mode.
    cbFieldAndruck->setCurrentIndex(0);
    meFieldText->setFocus();
}

void TfEditPersColObjPersonInfo::PickReason(QLineEdit *Edit)
{
    std::vector<TfLookupListSimple::TEntry> entries;
    // Without a loaded text list the picker opens empty. Otherwise it offers the texts of the
    // reminder reason kind, each with company number, text number and wording.
    if (const TPersonalTexteList *texts = MasterDataLists().PersonalTexteList.get())
        for (int i = 0; i < texts->Count(); ++i) {
            const TPersonalTexteListItem &t = *texts->Items(i);
            if (t.TEXTART == ptkWiedervorlageGrund)
                entries.push_back({QString::number(t.FIRMENNUMMER),
                                   QString::number(t.STANDARDTEXT_NR), t.STANDARDTEXT});
        }
    TfLookupListSimple picker(u"WVL-Titel"_s, entries, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    // Cut to the three characters the reason fields accept. A cancelled picker has already
    // returned, leaving the old entry in place.
    Edit->setText(picker.Result().left(3));
    Edit->setFocus();
    Edit->selectAll();
}

bool TfEditPersColObjPersonInfo::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // The null test matters: the cast gives null for other widgets, which would equal the two
    // members while they are still unset during construction.
    if (edit && (edit == edGrundVon || edit == edGrundBis)) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_F7) {
            PickReason(edit);
            // F7 is consumed here, whereas leaving the field just triggers the number check and
            // the event travels on to the base class.
            return true;
        }
        if (event->type() == QEvent::FocusOut)
            CheckIntegerEdit(edit);
    }
    return TfEditPersColObjBase::eventFilter(watched, event);
}

// Stops at the first field that fails. Periods on a hidden reminder tab or in a disabled month
// edit are not tested, so they cannot block closing the dialog for another type.
bool TfEditPersColObjPersonInfo::CheckOK()
{
    // The period fields in use must hold months; they are stored as such.
    if (CurrentType() == idtWiedervorlage &&
        (!CheckAndNormalisePeriod(edFrom) || !CheckAndNormalisePeriod(edTo)))
        return false;
    if (edMonth->isEnabled() && !CheckAndNormalisePeriod(edMonth))
        return false;
    // The column's name is its title; it must not be another column's name.
    return CheckNameEdit(edTitle);
}

void TfEditPersColObjPersonInfo::Apply()
{
    using namespace EditPersColObjPersonInfoDetail;
    auto *info = qobject_cast<TPersColObjPersonInfo *>(&Column());
    Column().SetCaption(edTitle->text());
    // The name is the trimmed title, while the caption keeps the title exactly as typed.
    Column().TakeColumnName(Trim(edTitle->text()));
    Column().SetVisible(cbVisible->isChecked());
    if (!info)
        return;
    info->SetColumn(cbColumn->currentText());
    info->SetAlignment(alignments[qBound(0, cbAlignment->currentIndex(), 2)]);
    info->SetFieldText(meFieldText->toPlainText().split(u'\n').join(u"\r\n"_s));
    info->SetShowZeroValues(cbShowZero->isChecked());
    // The reminder range is written whatever the data type, so entries on the hidden tab are kept
    // too.
    info->SetPeriodFrom(PeriodOf(edFrom));
    info->SetPeriodTo(PeriodOf(edTo));
    info->SetPeriodFromDynamic(fFromDyn->IsDynamic());
    info->SetPeriodToDynamic(fToDyn->IsDynamic());
    info->SetPeriodFromMonthOffset(fFromDyn->OffsetValue());
    info->SetPeriodToMonthOffset(fToDyn->OffsetValue());
    info->SetDatatype(CurrentType());
    info->SetUeberweisungsart(cbUeberweisungsart->currentIndex());
    // Text that is not a whole number, such as "12a" or an empty field, is stored as reason 0.
    bool ok = false;
    const int von = Trim(edGrundVon->text()).toInt(&ok);
    info->SetGrundVon(ok ? von : 0);
    const int bis = Trim(edGrundBis->text()).toInt(&ok);
    info->SetGrundBis(ok ? bis : 0);
    info->SetExcelNumberFormat(TExcelNumberFormat(qBound(0, cbExcelFormat->currentIndex(), 2)));
    int month = 0;
    // If the text is not a readable month, the column keeps the month it had.
    if (TryStrToPeriod12(edMonth->text(), month))
        info->SetPeriodStamm(month);
    info->SetPeriodStammUseCurrent(cbCurrent->isChecked());
}

/*
 * Maintains the booking templates of a company: a list on one side, a panel of fields for the
 * chosen template on the other. ShowDetail and PrepareInsert pass a TBookingTemplate to
 * showTemplate, which fills the fields and keeps the same values in m_shown. panelTemplate reads
 * the fields back, and comparing the two tells whether something was changed. StoreDetail checks
 * the panel's values, writes them and makes them the new m_shown. Leaving the contra account field
 * can also change the cost objects and the tax key, which m_vorschlagGegenkonto limits to a real
 * change of account. ShowBuchungenMerken runs the dialog and reloads the shared template list
 * afterwards.
 */
#include "invoicebook/forms/ufBuchungenMerken.h"

#include "foundation/UtStrin.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/forms/CompanyPickerSource.h"
#include "invoicebook/forms/ufWZSelektion.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "ui/AccountEcho.h"
#include "ui/DBListViewPreload.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// Names the control and gives it the tag StammdatenEditTag, then returns it with its own type, so
// that creation and assignment fit in one expression.
template <typename W> W *templateControl(W *w, const char16_t *name)
{
    w->setObjectName(QString::fromUtf16(name));
    w->setProperty("tag", StammdatenEditTag);
    return w;
}

// Puts field, picker button and name label side by side; the stretch of 1 gives spare width to the
// label.
QWidget *templateRow(QWidget *parent, QWidget *edit, QWidget *picker, QLabel *name)
{
    auto *box = new QWidget(parent);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit);
    l->addWidget(picker);
    l->addWidget(name, 1);
    return box;
}

QToolButton *templatePicker(QWidget *parent, const char16_t *name)
{
    auto *b = templateControl(new QToolButton(parent), name);
    b->setText(u"..."_s);
    b->setToolTip(u"Auswahl (F7)"_s);
    return b;
}

} // namespace

// The order matters: the account echoes must exist before the editingFinished handlers can run and
// before showTemplate at the end, since both use them. AKasse is the number stored in templates
// that belong to this company alone; ShowBuchungenMerken passes the Firmennummer.
TfBuchungenMerken::TfBuchungenMerken(QWidget *AOwner, TDatabase &db, TFirmenListItem &AFirma,
                                     int AKasse)
    : TfStammdatenBrowser(AOwner, db, u"fBuchungenMerken"_s), Firma(AFirma), Kasse(AKasse)
{
    setWindowTitle(u"Buchungsassistent konfigurieren"_s);
    QWidget *p = pnlData();
    edBez = templateControl(new QLineEdit(p), u"edBez");
    edBez->setMaxLength(TemplateNameLength);
    cbUebergreifend =
        templateControl(new QCheckBox(u"firmenübergreifend"_s, p), u"cbUebergreifend");
    cbUStSchl = templateControl(new QComboBox(p), u"cbUStSchl");
    // every tax key but the split marker 999 the list carries last
    if (const TMWSTList *keys = CompanyLists().MWST) {
        for (int i = 0; i < keys->Count(); ++i) {
            const TMWSTListItem *k = keys->Items(i);
            if (k->Schluessel == 999)
                continue;
            cbUStSchl->addItem(Format(u"%.1n %s [%s]"_s,
                                      {k->Prozentsatz, k->iH ? u"i.H."_s : u"%"_s, k->Bezeichnung}),
                               k->Schluessel);
        }
    }
    edGegenkonto = templateControl(new QLineEdit(p), u"edGegenkonto");
    lbGegenkonto = new QLabel(p);
    lbGegenkonto->setObjectName(u"lbGegenkonto"_s);
    edKST = templateControl(new QLineEdit(p), u"edKST");
    lbKST = new QLabel(p);
    lbKST->setObjectName(u"lbKST"_s);
    edKTR = templateControl(new QLineEdit(p), u"edKTR");
    lbKTR = new QLabel(p);
    lbKTR->setObjectName(u"lbKTR"_s);
    edBuchungstext = templateControl(new QLineEdit(p), u"edBuchungstext");
    edBuchungstext->setMaxLength(50);
    cbBS = templateControl(new QComboBox(p), u"cbBS");
    const QStringList kinds = {u"alle"_s,
                               u"Sollbuchung"_s,
                               u"Habenbuchung"_s,
                               u"Ausgangsrechnung"_s,
                               u"Eingangsrechnung"_s,
                               u"Ausgangsgutschrift"_s,
                               u"Eingangsgutschrift"_s,
                               u"Ausgangszahlung"_s,
                               u"Eingangszahlung"_s};
    // The position doubles as the stored Buchungsschluessel: 0 is "alle", 3 is "Ausgangsrechnung".
    // Inserting or reordering entries would change what stored templates mean.
    for (int i = 0; i < kinds.size(); ++i)
        cbBS->addItem(kinds.at(i), i);

    // KOAeingabe turns this field from cost unit into cost type. Caption, look-up in fKTREcho and
    // picker in sbSelectKTRClick depend on the same flag and have to change together.
    lbKTRCaption = new QLabel(Firma.KOAeingabe ? u"Kostenart"_s : u"Kostenträger"_s, p);
    auto *form = new QFormLayout(p);
    auto *lbBezCaption = new QLabel(TemplateNameCaption, p);
    lbBezCaption->setObjectName(u"lbBezCaption"_s);
    lbBezCaption->setBuddy(edBez);
    form->addRow(lbBezCaption, edBez);
    form->addRow(QString(), cbUebergreifend);
    form->addRow(u"Steuerschlüssel"_s, cbUStSchl);
    QToolButton *sbSelectGKto = templatePicker(p, u"sbSelectGKto");
    QToolButton *sbSelectKST = templatePicker(p, u"sbSelectKST");
    QToolButton *sbSelectKTR = templatePicker(p, u"sbSelectKTR");
    form->addRow(u"Gegenkonto"_s, templateRow(p, edGegenkonto, sbSelectGKto, lbGegenkonto));
    form->addRow(u"Kostenstelle"_s, templateRow(p, edKST, sbSelectKST, lbKST));
    form->addRow(lbKTRCaption, templateRow(p, edKTR, sbSelectKTR, lbKTR));
    connect(sbSelectGKto, &QToolButton::clicked, this, &TfBuchungenMerken::sbSelectGKtoClick);
    connect(sbSelectKST, &QToolButton::clicked, this, &TfBuchungenMerken::sbSelectKSTClick);
    connect(sbSelectKTR, &QToolButton::clicked, this, &TfBuchungenMerken::sbSelectKTRClick);
    // The filter lets F7 in these three fields open the matching picker.
    for (QLineEdit *e : {edGegenkonto, edKST, edKTR})
        e->installEventFilter(this);
    form->addRow(u"Buchungstext"_s, edBuchungstext);
    form->addRow(u"Buchungsart"_s, cbBS);

    // what each account typed reads as, at once, beside it
    fGegenkontoEcho = new TAccountEcho(edGegenkonto, lbGegenkonto, true, [this](int konto) {
        const TKontenListItem *item = FindKonto(&Firma, konto, 7);
        return item ? std::optional<QString>(item->Bezeichnung) : std::nullopt;
    });
    fKSTEcho = new TAccountEcho(edKST, lbKST, Firma.KORESatzart, [this](int kst) {
        const TKSTListItem *item = FindKSTItem(&Firma, kst, 0x0F);
        return item ? std::optional<QString>(KostenobjektName(*item)) : std::nullopt;
    });
    fKTREcho = new TAccountEcho(edKTR, lbKTR, Firma.KORESatzart, [this](int ktr) {
        const TKSTListItem *item =
            Firma.KOAeingabe ? FindKTRItem(&Firma, ktr, -1) : FindKSTItem(&Firma, ktr, 0x0F);
        return item ? std::optional<QString>(KostenobjektName(*item)) : std::nullopt;
    });
    connect(edGegenkonto, &QLineEdit::editingFinished, this, &TfBuchungenMerken::edGegenkontoExit);
    connect(edKST, &QLineEdit::editingFinished, this, &TfBuchungenMerken::edKSTExit);
    connect(edKTR, &QLineEdit::editingFinished, this, &TfBuchungenMerken::edKTRExit);

    FormCreate();
    // the list shows the joined name; number and second part stay out of sight
    TDBListViewPreload *list = dblSelection();
    for (int c : {0, 2}) {
        if (c < list->ColumnCount())
            list->SetColumnWidth(c, 0);
    }
    // A sort column of 0 would be the hidden number, and a negative one no column; both are
    // replaced by the visible name.
    if (list->SortColumn() <= 0)
        list->SetSortColumn(1);
    // the shown column holds the template's name: the name field's caption over it, and
    // (unless the user set a width) room for the longest name
    if (list->ColumnCount() > 1) {
        list->Column(1)->SetCaption(TemplateNameCaption);
        if (!LayoutRestored) {
            // Starts with the caption's width and widens to the longest name in the list, so an
            // empty list still has room for its heading. With a longest name of 200 the column
            // becomes 224 wide.
            int width = list->CanvasTextWidth(TemplateNameCaption);
            for (int r = 0; r < list->ItemsCount(); ++r)
                width = std::max(width, list->CanvasTextWidth(list->Item(r)->Text(1)));
            list->SetColumnWidth(1, width + 24);
        }
    }
    showTemplate(TBookingTemplate());
}

TfBuchungenMerken::~TfBuchungenMerken() = default;

// Sorts by the two parts of the name, which sbRefreshClick joins into the visible column.
QString TfBuchungenMerken::SelectionSQL() const
{
    return BookingTemplateSelectionSQL() + u" ORDER BY Fremdbelegnummer, Zuordnungstext"_s;
}

// Supplies the parameter that the selection text refers to by name; the two have to match.
void TfBuchungenMerken::SetSelectionParameters(TQuery &query)
{
    query.ParamByName(u"Kasse"_s).SetAsInteger(Kasse);
}

// Sets the row callback before the inherited refresh, so that it is in place when the rows are
// loaded. It reads both name parts first and then overwrites the visible column with the joined
// name, while the second part stays in its hidden column.
void TfBuchungenMerken::sbRefreshClick()
{
    TDBListViewPreload *list = dblSelection();
    list->AfterPreloadRec = [](TDBListViewPreload &, TListItem &item) {
        item.SetSubItem(0, JoinTemplateName(item.Text(1), item.Text(2)));
    };
    TfStammdatenBrowser::sbRefreshClick();
}

// Fills the panel from a template and makes it the state that DetailModified compares with. The
// three exit handlers at the end bring the account fields into their display form and set whether
// the tax key can be chosen.
void TfBuchungenMerken::showTemplate(const TBookingTemplate &t)
{
    m_shown = t;
    // the template's own values stand: its account proposes nothing until it is changed
    m_vorschlagGegenkonto = t.Gegenkonto;
    edBez->setText(t.Name);
    // A Kasse of 0 marks a template for all companies, but just for a stored one; an empty
    // template leaves the box unticked.
    cbUebergreifend->setChecked(t.LfdNr >= 0 && t.Kasse == 0);
    selectUStSchl(t.UstSchluessel);
    // Account 0 stands for none and is shown as an empty field, as are the cost objects below.
    edGegenkonto->setText(t.Gegenkonto ? KontoToStr(t.Gegenkonto, true) : QString());
    edKST->setText(t.KST ? KontoToStr(t.KST, Firma.KORESatzart) : QString());
    edKTR->setText(t.KTR ? KontoToStr(t.KTR, Firma.KORESatzart) : QString());
    edBuchungstext->setText(t.Buchungstext);
    cbBS->setCurrentIndex(std::max(0, cbBS->findData(t.Buchungsschluessel)));
    edGegenkontoExit();
    edKSTExit();
    edKTRExit();
}

// Selects a key by its item data, with 0 meaning no selection. If a template holds 42 and the list
// does not, an entry "42" is appended and selected, so saving the template writes 42 back instead
// of losing it.
void TfBuchungenMerken::selectUStSchl(int key)
{
    // a key that the company's list lacks stays as it is stored
    if (key != 0 && cbUStSchl->findData(key) < 0)
        cbUStSchl->addItem(QString::number(key), key);
    cbUStSchl->setCurrentIndex(key == 0 ? -1 : cbUStSchl->findData(key));
}

// The reverse of showTemplate: collects the fields into a template under the number of the one
// shown. No selected tax key becomes 0, and a ticked cbUebergreifend becomes Kasse 0. The accounts
// come from the echoes, so StoreDetail has to reject unreadable text before it relies on them.
TBookingTemplate TfBuchungenMerken::panelTemplate() const
{
    TBookingTemplate t;
    t.LfdNr = m_shown.LfdNr;
    t.Kasse = cbUebergreifend->isChecked() ? 0 : Kasse;
    t.Name = edBez->text().left(TemplateNameLength);
    t.Buchungstext = edBuchungstext->text();
    t.UstSchluessel = cbUStSchl->currentIndex() >= 0 ? cbUStSchl->currentData().toInt() : 0;
    t.Gegenkonto = fGegenkontoEcho->Account();
    t.KST = fKSTEcho->Account();
    t.KTR = fKTREcho->Account();
    t.Buchungsschluessel = cbBS->currentIndex() >= 0 ? cbBS->currentData().toInt() : 0;
    return t;
}

// A negative id and a template that cannot be found both leave an empty panel.
void TfBuchungenMerken::ShowDetail(int id)
{
    if (id < 0) {
        showTemplate(TBookingTemplate());
        return;
    }
    showTemplate(LoadBookingTemplate(m_db, id).value_or(TBookingTemplate()));
}

void TfBuchungenMerken::PrepareInsert()
{
    TBookingTemplate t;
    // panelTemplate fills in this company's number while the box is unticked. With the same number
    // preset here, an untouched new template does not differ in it.
    t.Kasse = Kasse;
    showTemplate(t);
}

bool TfBuchungenMerken::DetailModified() const
{
    return panelTemplate() != m_shown;
}

// Treats the template as if it were an invoice line and asks ZeilenMangel for the first objection.
// If there is one, the field concerned gets the focus and an exception carries the reason, so
// StoreDetail stops before writing. An objection that concerns neither tax key, KST nor KTR leads
// to the contra account.
void TfBuchungenMerken::pruefeVorlage(const TBookingTemplate &t)
{
    TZeilenWerte w;
    w.Gegenkonto = t.Gegenkonto;
    w.KST = t.KST;
    w.KTR = t.KTR;
    w.UStSchl = t.UstSchluessel;
    w.Kasse = std::max(0, GespBuchungKasse());
    // The panel has no dates, so today stands in for both the voucher and the booking date.
    w.BelegDat = Date();
    w.BuchDat = w.BelegDat;
    TMWSTList *steuertabelle = nullptr;
    GetMWSTTab(steuertabelle);
    if (const TZeilenMangel m = ZeilenMangel(w, &Firma, steuertabelle, false)) {
        QWidget *field = m.Feld == TZeilenFeld::UstSchl ? static_cast<QWidget *>(cbUStSchl)
                         : m.Feld == TZeilenFeld::KST   ? static_cast<QWidget *>(edKST)
                         : m.Feld == TZeilenFeld::KTR   ? static_cast<QWidget *>(edKTR)
                                                        : static_cast<QWidget *>(edGegenkonto);
        field->setFocus();
        throw EEingabeAbgelehnt(m.Grund);
    }
}

// Checks first, writes second, and updates m_shown last. If a check or the write throws, m_shown
// keeps the old values and the panel still counts as modified.
int TfBuchungenMerken::StoreDetail(bool inserting)
{
    // an account that cannot be read is not saved as none
    for (const auto &[echo, edit, field] :
         {std::tuple{fGegenkontoEcho, edGegenkonto, u"Gegenkonto"_s},
          std::tuple{fKSTEcho, edKST, u"Kostenstelle"_s},
          std::tuple{fKTREcho, edKTR, lbKTRCaption->text()}}) {
        // A blank field passes and means no account; text that does not read as an account is
        // refused, with the field selected for correction.
        if (!echo->Readable() && !Trim(edit->text()).isEmpty()) {
            edit->setFocus();
            edit->selectAll();
            throw Exception(field + u": \u201e"_s + Trim(edit->text()) +
                            u"\u201c ist keine gültige Kontonummer."_s);
        }
    }
    TBookingTemplate t = panelTemplate();
    // the template's line meets the rules the line editor asks of every line, asked of the
    // master data the company switch read for the company
    if (CompanyLists().Firma == Firma.Firmennummer)
        pruefeVorlage(t);
    if (inserting) {
        t.LfdNr = -1;
        InsertBookingTemplate(m_db, t);
    } else {
        // Hands over the previous values along with the new ones, so m_shown must not be replaced
        // before this call.
        UpdateBookingTemplate(m_db, m_shown, t);
    }
    m_shown = t;
    return t.LfdNr;
}

void TfBuchungenMerken::DeleteDetail(int id)
{
    DeleteBookingTemplate(m_db, id);
}

QWidget *TfBuchungenMerken::FirstDataEdit() const
{
    return edBez;
}

// The tax key box is enabled according to IsEditing(), so the account's rule is applied again once
// the inherited click has run. The account itself is unchanged, hence nothing is proposed.
void TfBuchungenMerken::sbEditClick()
{
    TfStammdatenBrowser::sbEditClick();
    edGegenkontoExit();
}

// Applies the account's rule to the tax key for the new template, as in sbEditClick, and then puts
// the focus on the name.
void TfBuchungenMerken::btInsertClick()
{
    TfStammdatenBrowser::btInsertClick();
    edGegenkontoExit();
    edBez->setFocus();
}

void TfBuchungenMerken::sbCancelClick()
{
    TfStammdatenBrowser::sbCancelClick();
}

void TfBuchungenMerken::sbSaveClick()
{
    TfStammdatenBrowser::sbSaveClick();
}

// Tidies the account text and applies what the account demands of the other fields. An account
// that takes no cost accounting empties both cost objects; otherwise its FixKST, if set, is
// entered. A prescribed UStSchl is selected, but the box stays enabled, so the user may still
// choose another key.
void TfBuchungenMerken::edGegenkontoExit()
{
    // left, the field holds the account as read
    if (fGegenkontoEcho->Readable())
        edGegenkonto->setText(KontoToStr(fGegenkontoEcho->Account(), true));
    const int konto = fGegenkontoEcho->Account();
    // the account's rules on the key apply when the user changes the account; the one the
    // template holds only decides whether the key can be chosen
    const bool vorschlagen = konto != m_vorschlagGegenkonto;
    m_vorschlagGegenkonto = konto;
    const TKontenListItem *item = konto ? FindKonto(&Firma, konto, 7) : nullptr;
    // an account without cost accounting takes no cost objects (as in the line editor)
    if (vorschlagen && IsEditing() && item && !(Firma.KORE && item->KostenrechnungSZ)) {
        edKST->clear();
        edKTR->clear();
    } else if (vorschlagen && IsEditing() && item && item->FixKST != 0) {
        edKST->setText(KontoToStr(item->FixKST, Firma.KORESatzart));
        edKSTExit();
    }
    // The integer division leaves the leading digit of a nine-digit account: 120010000 gives 1,
    // 200000007 gives 2, while 8400 gives 0 and can keep its tax key.
    const int kind = konto / 100000000;
    if (kind == 1 || kind == 2 || (item && item->OhneUst)) {
        // personal accounts and accounts without VAT take no tax key
        cbUStSchl->setEnabled(false);
        if (vorschlagen)
            cbUStSchl->setCurrentIndex(-1);
        return;
    }
    // the key the account prescribes, whatever the template held
    if (vorschlagen && item && item->UStSchl != 0 && IsEditing())
        selectUStSchl(item->UStSchl);
    cbUStSchl->setEnabled(IsEditing());
}

// Rewrites the text in display form when it can be read; unreadable input stays as typed, so that
// StoreDetail can quote it.
void TfBuchungenMerken::edKSTExit()
{
    if (fKSTEcho->Readable())
        edKST->setText(KontoToStr(fKSTEcho->Account(), Firma.KORESatzart));
}

void TfBuchungenMerken::edKTRExit()
{
    if (fKTREcho->Readable())
        edKTR->setText(KontoToStr(fKTREcho->Account(), Firma.KORESatzart));
}

// F7 without modifiers opens the picker of the field it was pressed in, and returning true keeps
// the key from going further. Outside editing, and for other objects, the inherited filter
// decides.
bool TfBuchungenMerken::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && IsEditing()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier) {
            if (watched == edGegenkonto)
                sbSelectGKtoClick();
            else if (watched == edKST)
                sbSelectKSTClick();
            else if (watched == edKTR)
                sbSelectKTRClick();
            else
                return TfStammdatenBrowser::eventFilter(watched, event);
            return true;
        }
    }
    return TfStammdatenBrowser::eventFilter(watched, event);
}

// ---- Pickers: a picked value is written into the field, which keeps the focus ----------

void TfBuchungenMerken::sbSelectGKtoClick()
{
    if (!IsEditing())
        return;
    // the debtor page, with debtors, creditors and general-ledger accounts
    auto dlg = TfKontenselektion::Create(window(), &Firma, TValidLists{0, 1, 2}, 1);
    const int konto = fGegenkontoEcho->Account();
    if (konto != 0)
        dlg->SetKontoNr(konto);
    dlg->PosXY(edGegenkonto);
    if (dlg->exec() == QDialog::Accepted) {
        // setText does not emit editingFinished, so the exit handler is called directly; it is
        // what applies the picked account's rules to cost objects and tax key.
        edGegenkonto->setText(KontoToStr(dlg->KontoNr(), true));
        edGegenkontoExit();
    } else if (konto != 0 && edGegenkonto->text() != KontoToStr(konto, true)) {
        // left by Escape: the field holds the account the picker stood on, as it read it
        edGegenkonto->setText(KontoToStr(konto, true));
        edGegenkontoExit();
    }
    edGegenkonto->setFocus(Qt::OtherFocusReason);
}

// Works like sbSelectGKtoClick, but the number format follows KORESatzart. The picked value goes
// through edKSTExit, which formats the text and leaves the other fields alone.
void TfBuchungenMerken::sbSelectKSTClick()
{
    if (!IsEditing())
        return;
    const bool satzart = Firma.KORESatzart;
    // With KSTundKTReingabe list 1 is left out here; sbSelectKTRClick opens on that list instead.
    const TValidLists lists =
        Firma.KSTundKTReingabe ? TValidLists{0, 2, 3} : TValidLists{0, 1, 2, 3};
    auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(window(), &Firma, lists, 0,
                                                            CompanyKSTKTRSource());
    const int kst = fKSTEcho->Account();
    if (kst != 0)
        dlg->SetKontoNr(kst);
    dlg->PosXY(edKST);
    if (dlg->exec() == QDialog::Accepted) {
        edKST->setText(KontoToStr(dlg->KontoNr(), satzart));
        edKSTExit();
    } else if (kst != 0 && edKST->text() != KontoToStr(kst, satzart)) {
        // left by Escape: the field holds the account the picker stood on, as it read it
        edKST->setText(KontoToStr(kst, satzart));
        edKSTExit();
    }
    edKST->setFocus(Qt::OtherFocusReason);
}

// Chooses the picker by KOAeingabe, matching the look-up behind the field: TfWZSelektion for cost
// types, otherwise the cost object picker without list 0. Both are held through the common base
// type, so the rest runs the same for either.
void TfBuchungenMerken::sbSelectKTRClick()
{
    if (!IsEditing())
        return;
    const bool satzart = Firma.KORESatzart;
    std::unique_ptr<TfKontenselektion> dlg;
    if (Firma.KOAeingabe)
        dlg = TfKontenselektion::Create<TfWZSelektion>(window(), &Firma, TValidLists::All(), 0);
    else
        dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(window(), &Firma, TValidLists{1, 2, 3},
                                                           1, CompanyKSTKTRSource());
    const int ktr = fKTREcho->Account();
    if (ktr != 0)
        dlg->SetKontoNr(ktr);
    dlg->PosXY(edKTR);
    if (dlg->exec() == QDialog::Accepted) {
        edKTR->setText(KontoToStr(dlg->KontoNr(), satzart));
        edKTRExit();
    } else if (ktr != 0 && edKTR->text() != KontoToStr(ktr, satzart)) {
        // left by Escape: the field holds the account the picker stood on, as it read it
        edKTR->setText(KontoToStr(ktr, satzart));
        edKTRExit();
    }
    edKTR->setFocus(Qt::OtherFocusReason);
}

// The inner block destroys the dialog before the shared list is read again. The reload does not
// depend on how the dialog was closed, since templates are saved and deleted while it is open.
void ShowBuchungenMerken(QWidget *parent, TDatabase &db, TFirmenListItem &firma)
{
    {
        TfBuchungenMerken dialog(parent, db, firma, firma.Firmennummer);
        dialog.exec();
    }
    GespBuchungList().LoadData(db, firma.Firmennummer);
}

/*
 * Captures and edits one booking: a head with voucher, account, amount and terms, and the lines
 * that split it. StartAppend or StartEdit fills the head and the line model, InitFields copies the
 * head into the widgets, and the fields write back into the head row as they are edited or left.
 * Lines change through two in-place editors, and dblRechAufteilungAfterPreload carries their sums
 * back to the head. btSaveCloseClick checks head and lines, stores a copy of the row and adopts it
 * after success. Closing compares the current state with the one kept at opening.
 */
#include "invoicebook/forms/ufEditRechnung.h"

#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/RechnungSpeichern.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechZeilenListe.h"
#include "invoicebook/forms/ufDivAdresseingabe.h"
#include "invoicebook/forms/ufEditRechzeileEasy.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/forms/ufScanDocument.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/AccountEcho.h"
#include "ui/DBListViewPreload.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/EditNumeric.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The list's column widths as designed; zero-wide columns are hidden.
constexpr int kColumnWidths[rzSpaltenAnzahl] = {0, 80,  55, 0,   80, 80, 120, 0, 120,
                                                0, 120, 0,  110, 0,  0,  0,   0};

// Takes red from the lowest byte and blue from the third: 0x0080FF gives red 255, green 128 and
// blue 0.
QColor erColorOf(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QFrame *erPanel(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    return p;
}

QLabel *erLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

// Returns the widget itself so that creating and naming fit into one expression. The names are
// part of the logic: when a check fails, btSaveCloseClick looks up the field to focus with
// findChild by object name.
template <class T> T *erNamed(T *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Selecting the whole text lets the next keystroke replace the refused value.
void erRefuse(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
    Beep();
}

// Removes a single blank from the end of the text. EditPosNeu and EditPosEasy append one to the
// gross amount they show and use this to take it off again before the number is parsed.
QString erStripLeadingBlank(const QString &s)
{
    return s.endsWith(u' ') ? s.chopped(1) : s;
}

// Why the head's currency gives no rate for the amount: the company does not hold it, or it
// has no rate at the voucher date (a foreign amount is never stored as a home amount).
QString erWaehrungHinweis(TFirmenListItem *firma, const QString &waehrung, int belegDat)
{
    // The home currency needs no rate, and an empty text gives nothing to look up, so neither
    // produces a hint.
    if (!firma || waehrung.isEmpty() || waehrung == firma->Hauswaehrung)
        return QString();
    // A missing currency list is treated like a currency the company does not hold.
    const TWaehrungList *currencies = CompanyLists().Waehrungen;
    if (!currencies || currencies->GetWaehrungNr(waehrung) == 0)
        return Format(u"Währung: \u201e%s\u201c ist in der Firma %d nicht angelegt. Bitte eine "
                      u"Währung der Firma wählen."_s,
                      {waehrung, firma->Firmennummer});
    // Just the flag is of interest here; the save fetches the rate itself once the checks have
    // passed.
    bool found = false;
    GetKurs(firma, nullptr, waehrung, IntDateToDate(belegDat), &found);
    if (!found)
        return Format(u"Währung: Für \u201e%s\u201c ist am %s kein Kurs angelegt."_s,
                      {waehrung, IntDateText(belegDat)});
    return QString();
}

// The voucher number as the head field shows it: empty for none.
QString erBelegNrText(double belegnummer)
{
    // The number is held as a double. "%.0f" writes it without decimals or exponent, so 1234567
    // shows as "1234567". The exit of the number field compares its text with this form to see
    // whether anything was typed.
    return belegnummer != 0 ? Format(u"%.0f"_s, {belegnummer}) : QString();
}

} // namespace

// Holds the state of the dialog and pointers to its widgets. The widgets belong to their Qt
// parents and outlive this struct, which goes before the QDialog base destroys the children; the
// destructor of the dialog therefore cuts their connections first.
struct TfEditRechnung::Private
{
    explicit Private(TDatabase &database) : db(database), belegExists(database) {}

    TDatabase &db;
    TRechnungKopf kopf;
    // Shown by the list but owned here; the list has to be detached before this member is
    // destroyed.
    TRechZeilenModel zeilen;
    TBelegExists belegExists;
    TKeybNav *keybNav = nullptr;
    int previousKey = 0; // the key before the booking-kind combo was entered

    QFrame *pnlBuchart, *pnlHerkunft, *pnlBelegInfo, *pnlKontierung, *pnlFiliale, *pnlBetrag,
        *pnlProz, *pnlAufteilung, *pnlValidation, *pnlTexte, *pnlButtons, *pnlStorno;
    QComboBox *cbBuchungsart;
    QCheckBox *cbOhneWarenwert;
    QLineEdit *edBelegNr, *edBelegDat, *edValuta, *edBuchPer;
    QToolButton *sbScanDialog;
    QLabel *lbValuta;
    QLineEdit *edKonto;
    QToolButton *sbSelectKonto, *sbDiversePersKto;
    QLabel *lbKonto, *lbFiliale;
    QLineEdit *edFiliale;
    QComboBox *cbFiliale;
    TEditNumeric *edBruttoNum;
    QComboBox *cbWaehrung;
    QLineEdit *edNetto, *edSteuer;
    QToolButton *sbAssistent;
    QPushButton *btInsert, *btEdit, *btDelete;
    THeaderControl *hcCaption, *hcSum;
    TRechZeilenListe *list;
    QLineEdit *edZK;
    QComboBox *cbZK;
    TEditNumeric *edSkontofaehig;
    QLabel *DBText1;
    QComboBox *cbText, *cbZuordnungstext;
    QLineEdit *edFremdbeleg, *edAuftrag;
    QPushButton *btOK, *btSaveClose, *btCancel;
    // Why the last value was refused, naming the field (the checks themselves only move the
    // focus and beep).
    QLabel *lbHinweis;
    // A QPointer, so the remembered field becomes null by itself if the widget is destroyed.
    QPointer<QWidget> hinweisFeld; // the field the hint names
    // The invoice as it was opened, to tell whether closing throws work away.
    TRechnungRow kopfStand;
    // Together with kopfStand this is the comparison state of Ungespeichert. Both are taken at the
    // end of StartAppend and StartEdit.
    std::vector<TRechZeile> zeilenStand;
    bool verworfen = false; // the user agreed to discard: closing asks no more
    std::unique_ptr<TBezeichList> filialen;
    TfDivAdresseingabe *divAdresse = nullptr;
    // The save takes over the field being edited: its value, without the exit's questions.
    bool uebernehmen = false;
    // A value date the company does not capture follows the voucher date while it was the
    // voucher date (or none) when the invoice was opened; another one is kept as stored.
    bool valutaFolgt = true;
};

// Builds the widgets panel by panel and connects them, but loads no invoice: StartAppend or
// StartEdit has to follow before the window is shown. Since the handlers are connected already
// when those methods run, InitFields blocks the signals of the combos it refills.
TfEditRechnung::TfEditRechnung(TDatabase &db, QWidget *parent)
    : QDialog(parent), d(std::make_unique<Private>(db))
{
    setObjectName(u"fEditRechnung"_s);
    setWindowTitle(u"Buchungen vorerfassen / bearbeiten"_s);
    // Asks for a title bar without a close button, so the window is left through its buttons or
    // the keyboard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(4);

    // booking kind
    d->pnlBuchart = erPanel(this, u"pnlBuchart"_s);
    {
        auto *l = new QHBoxLayout(d->pnlBuchart);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(erLabel(u"Buchungsart:"_s, d->pnlBuchart));
        d->cbBuchungsart = erNamed(new QComboBox(d->pnlBuchart), u"cbBuchungsart"_s);
        // The first character of an entry is the booking key. InitFields, cbBuchungsartExit and
        // the renaming for a cash desk read it from the text, so it has to stay in front.
        d->cbBuchungsart->addItems(BuchungsschluesselNamen());
        l->addWidget(d->cbBuchungsart);
        d->cbOhneWarenwert =
            erNamed(new QCheckBox(u"ohne Warenwert"_s, d->pnlBuchart), u"cbOhneWarenwert"_s);
        l->addWidget(d->cbOhneWarenwert);
        d->pnlHerkunft = erPanel(d->pnlBuchart, u"pnlHerkunft"_s);
        auto *hl = new QHBoxLayout(d->pnlHerkunft);
        hl->setContentsMargins(4, 0, 4, 0);
        hl->addWidget(erLabel(u"Daten aus Schnittstellenübernahme"_s, d->pnlHerkunft));
        d->pnlHerkunft->setFrameShape(QFrame::StyledPanel);
        d->pnlHerkunft->hide();
        l->addWidget(d->pnlHerkunft);
        l->addStretch();
    }
    main->addWidget(d->pnlBuchart);

    // voucher
    d->pnlBelegInfo = erPanel(this, u"pnlBelegInfo"_s);
    {
        auto *l = new QHBoxLayout(d->pnlBelegInfo);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(erLabel(u"Belegnummer:"_s, d->pnlBelegInfo));
        d->edBelegNr = erNamed(new QLineEdit(d->pnlBelegInfo), u"edBelegNr"_s);
        d->edBelegNr->setFixedWidth(90);
        l->addWidget(d->edBelegNr);
        d->sbScanDialog = erNamed(new QToolButton(d->pnlBelegInfo), u"sbScanDialog"_s);
        d->sbScanDialog->setText(u"Scannen"_s);
        d->sbScanDialog->hide();
        l->addWidget(d->sbScanDialog);
        l->addWidget(erLabel(u"Belegdatum:"_s, d->pnlBelegInfo));
        d->edBelegDat = erNamed(new QLineEdit(d->pnlBelegInfo), u"edBelegDat"_s);
        d->edBelegDat->setFixedWidth(80);
        l->addWidget(d->edBelegDat);
        d->lbValuta = erNamed(erLabel(u"Valutadatum:"_s, d->pnlBelegInfo), u"lbValuta"_s);
        l->addWidget(d->lbValuta);
        d->edValuta = erNamed(new QLineEdit(d->pnlBelegInfo), u"edValuta"_s);
        d->edValuta->setFixedWidth(80);
        l->addWidget(d->edValuta);
        l->addWidget(erLabel(u"Buchungsperiode:"_s, d->pnlBelegInfo));
        d->edBuchPer = erNamed(new QLineEdit(d->pnlBelegInfo), u"edBuchPer"_s);
        d->edBuchPer->setToolTip(u"Buchungsperiode im Format MM.YYYY"_s);
        d->edBuchPer->setFixedWidth(64);
        l->addWidget(d->edBuchPer);
        l->addStretch();
    }
    main->addWidget(d->pnlBelegInfo);

    // account and branch
    d->pnlKontierung = erPanel(this, u"pnlKontierung"_s);
    {
        auto *l = new QHBoxLayout(d->pnlKontierung);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(erLabel(u"Debitor/Kreditor:"_s, d->pnlKontierung));
        d->edKonto = erNamed(new QLineEdit(d->pnlKontierung), u"edKonto"_s);
        d->edKonto->setFixedWidth(90);
        d->edKonto->setAlignment(Qt::AlignRight);
        l->addWidget(d->edKonto);
        d->sbSelectKonto = erNamed(new QToolButton(d->pnlKontierung), u"sbSelectKonto"_s);
        d->sbSelectKonto->setText(u"…"_s);
        d->sbSelectKonto->setToolTip(u"Debitor/Kreditor auswählen (F7)"_s);
        // Clicking the button leaves the focus in the account field, so the field's exit checks do
        // not run before the picker opens.
        d->sbSelectKonto->setFocusPolicy(Qt::NoFocus);
        l->addWidget(d->sbSelectKonto);
        d->sbDiversePersKto = erNamed(new QToolButton(d->pnlKontierung), u"sbDiversePersKto"_s);
        d->sbDiversePersKto->setText(u"Adr"_s);
        d->sbDiversePersKto->setToolTip(u"Adresse für Kontentyp \"diverse\" erfassen"_s);
        d->sbDiversePersKto->setEnabled(false);
        d->sbDiversePersKto->setFocusPolicy(Qt::NoFocus);
        l->addWidget(d->sbDiversePersKto);
        d->lbKonto = erNamed(erLabel(QString(), d->pnlKontierung), u"lbKonto"_s);
        d->lbKonto->setMinimumWidth(220);
        l->addWidget(d->lbKonto, 1);
        // what the account typed reads as, at once: the personal account and its name
        new TAccountEcho(d->edKonto, d->lbKonto, true, [this](int konto) -> std::optional<QString> {
            // Firma is read at the time of the look-up, so the echo follows the company that
            // StartAppend or StartEdit sets later.
            if (const TKontenListItem *k = FindKonto(Firma, konto, 6))
                return k->Bezeichnung;
            return std::nullopt;
        });
        d->pnlFiliale = erPanel(d->pnlKontierung, u"pnlFiliale"_s);
        auto *fl = new QHBoxLayout(d->pnlFiliale);
        fl->setContentsMargins(0, 0, 0, 0);
        d->lbFiliale = erNamed(erLabel(u"Filiale:"_s, d->pnlFiliale), u"lbFiliale"_s);
        fl->addWidget(d->lbFiliale);
        d->edFiliale = erNamed(new QLineEdit(d->pnlFiliale), u"edFiliale"_s);
        d->edFiliale->setFixedWidth(40);
        fl->addWidget(d->edFiliale);
        d->cbFiliale = erNamed(new QComboBox(d->pnlFiliale), u"cbFiliale"_s);
        fl->addWidget(d->cbFiliale);
        l->addWidget(d->pnlFiliale);
    }
    main->addWidget(d->pnlKontierung);

    // amounts and the line buttons
    d->pnlBetrag = erPanel(this, u"pnlBetrag"_s);
    {
        auto *l = new QHBoxLayout(d->pnlBetrag);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(erLabel(u"Brutto:"_s, d->pnlBetrag));
        d->edBruttoNum = erNamed(new TEditNumeric(d->pnlBetrag), u"edBruttoNum"_s);
        d->edBruttoNum->SetAutoDezimalPlaces(2);
        d->edBruttoNum->SetEnableCalculator(true);
        d->edBruttoNum->setFixedWidth(100);
        l->addWidget(d->edBruttoNum);
        d->cbWaehrung = erNamed(new QComboBox(d->pnlBetrag), u"cbWaehrung"_s);
        d->cbWaehrung->setFixedWidth(70);
        l->addWidget(d->cbWaehrung);
        d->pnlProz = erPanel(d->pnlBetrag, u"pnlProz"_s);
        l->addWidget(d->pnlProz);
        l->addWidget(erLabel(u"Netto:"_s, d->pnlBetrag));
        d->edNetto = erNamed(new QLineEdit(d->pnlBetrag), u"edNetto"_s);
        d->edNetto->setReadOnly(true);
        d->edNetto->setAlignment(Qt::AlignRight);
        d->edNetto->setFixedWidth(100);
        d->edNetto->setFocusPolicy(Qt::NoFocus);
        l->addWidget(d->edNetto);
        l->addWidget(erLabel(u"Steuer:"_s, d->pnlBetrag));
        d->edSteuer = erNamed(new QLineEdit(d->pnlBetrag), u"edSteuer"_s);
        d->edSteuer->setEnabled(false);
        d->edSteuer->setAlignment(Qt::AlignRight);
        d->edSteuer->setFixedWidth(90);
        l->addWidget(d->edSteuer);
        l->addStretch();
        d->sbAssistent = erNamed(new QToolButton(d->pnlBetrag), u"sbAssistent"_s);
        d->sbAssistent->setText(u"Assistent"_s);
        d->sbAssistent->setCheckable(true);
        d->sbAssistent->setFocusPolicy(Qt::NoFocus);
        l->addWidget(d->sbAssistent);
        d->btInsert = erNamed(new QPushButton(u"Neu"_s, d->pnlBetrag), u"btInsert"_s);
        d->btEdit = erNamed(new QPushButton(u"Ändern"_s, d->pnlBetrag), u"btEdit"_s);
        d->btDelete = erNamed(new QPushButton(u"Löschen"_s, d->pnlBetrag), u"btDelete"_s);
        // A QDialog makes its push buttons auto-default, and Return in a field could then press
        // one of them. Here Return belongs to the keyboard navigation and the line list.
        for (QPushButton *b : {d->btInsert, d->btEdit, d->btDelete}) {
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            l->addWidget(b);
        }
    }
    main->addWidget(d->pnlBetrag);

    // the split lines
    d->pnlAufteilung = erPanel(this, u"pnlAufteilung"_s);
    {
        auto *l = new QVBoxLayout(d->pnlAufteilung);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        d->hcCaption = erNamed(new THeaderControl(d->pnlAufteilung), u"hcCaption"_s);
        d->hcCaption->setSectionsClickable(true);
        l->addWidget(d->hcCaption);
        d->list = erNamed(new TRechZeilenListe(d->pnlAufteilung), u"dblRechAufteilung"_s);
        // The list gets the model once; opening another invoice changes the content of the same
        // model.
        d->list->SetZeilenModel(&d->zeilen);
        d->list->setMinimumHeight(TRechZeilenListe::ZeilenHoehe * 6 + 4);
        l->addWidget(d->list, 1);
        d->hcSum = erNamed(new THeaderControl(d->pnlAufteilung), u"hcSum"_s);
        l->addWidget(d->hcSum);
        // captions and sums keep one line; the lines take the height the dialog gains
        for (THeaderControl *h : {d->hcCaption, d->hcSum})
            h->setFixedHeight(h->fontMetrics().height() + 8);
        d->pnlValidation = erPanel(d->pnlAufteilung, u"pnlValidation"_s);
        auto *vl = new QHBoxLayout(d->pnlValidation);
        vl->addWidget(erLabel(u"Die Eingaben werden überprüft..."_s, d->pnlValidation));
        d->pnlValidation->hide();
        l->addWidget(d->pnlValidation);
    }
    main->addWidget(d->pnlAufteilung, 1);

    // texts
    d->pnlTexte = erPanel(this, u"pnlTexte"_s);
    {
        auto *g = new QGridLayout(d->pnlTexte);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(erLabel(u"Zahlungskondition:"_s, d->pnlTexte), 0, 0);
        auto *zk = new QHBoxLayout;
        d->edZK = erNamed(new QLineEdit(d->pnlTexte), u"edZK"_s);
        d->edZK->setFixedWidth(40);
        zk->addWidget(d->edZK);
        d->cbZK = erNamed(new QComboBox(d->pnlTexte), u"cbZK"_s);
        d->cbZK->setMinimumWidth(220);
        zk->addWidget(d->cbZK, 1);
        g->addLayout(zk, 0, 1);
        g->addWidget(erLabel(u"Skontofähig:"_s, d->pnlTexte), 0, 2);
        auto *sk = new QHBoxLayout;
        d->edSkontofaehig = erNamed(new TEditNumeric(d->pnlTexte), u"edSkontofaehig"_s);
        d->edSkontofaehig->SetAutoDezimalPlaces(2);
        d->edSkontofaehig->setFixedWidth(100);
        sk->addWidget(d->edSkontofaehig);
        d->DBText1 = erNamed(erLabel(QString(), d->pnlTexte), u"DBText1"_s);
        sk->addWidget(d->DBText1);
        sk->addStretch();
        g->addLayout(sk, 0, 3);
        g->addWidget(erLabel(u"Buchungstext:"_s, d->pnlTexte), 1, 0);
        d->cbText = erNamed(new QComboBox(d->pnlTexte), u"cbText"_s);
        // Has to come before the length limit, because a combo has a lineEdit only while it is
        // editable.
        d->cbText->setEditable(true);
        d->cbText->lineEdit()->setMaxLength(50);
        g->addWidget(d->cbText, 1, 1);
        g->addWidget(erLabel(u"Zuordnungstext:"_s, d->pnlTexte), 1, 2);
        d->cbZuordnungstext = erNamed(new QComboBox(d->pnlTexte), u"cbZuordnungstext"_s);
        g->addWidget(d->cbZuordnungstext, 1, 3);
        g->addWidget(erLabel(u"Fremdbelegnummer:"_s, d->pnlTexte), 2, 0);
        d->edFremdbeleg = erNamed(new QLineEdit(d->pnlTexte), u"edFremdbeleg"_s);
        d->edFremdbeleg->setMaxLength(25);
        g->addWidget(d->edFremdbeleg, 2, 1);
        g->addWidget(erLabel(u"Auftrag:"_s, d->pnlTexte), 2, 2);
        d->edAuftrag = erNamed(new QLineEdit(d->pnlTexte), u"edAuftrag"_s);
        d->edAuftrag->setMaxLength(15);
        g->addWidget(d->edAuftrag, 2, 3);
    }
    main->addWidget(d->pnlTexte);

    // buttons
    d->pnlButtons = erPanel(this, u"pnlButtons"_s);
    {
        auto *l = new QHBoxLayout(d->pnlButtons);
        l->setContentsMargins(0, 4, 0, 0);
        d->pnlStorno = erPanel(d->pnlButtons, u"pnlStorno"_s);
        auto *sl = new QHBoxLayout(d->pnlStorno);
        sl->setContentsMargins(6, 2, 6, 2);
        auto *storno = erLabel(u"Stornierte Buchung"_s, d->pnlStorno);
        QFont bold = storno->font();
        bold.setBold(true);
        storno->setFont(bold);
        QPalette red = storno->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        storno->setPalette(red);
        sl->addWidget(storno);
        d->pnlStorno->setFrameShape(QFrame::StyledPanel);
        d->pnlStorno->hide();
        l->addWidget(d->pnlStorno);
        d->lbHinweis = erNamed(erLabel(QString(), d->pnlButtons), u"lbHinweis"_s);
        QPalette hint = d->lbHinweis->palette();
        hint.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
        d->lbHinweis->setPalette(hint);
        d->lbHinweis->setWordWrap(true);
        l->addWidget(d->lbHinweis, 1);
        d->btOK = erNamed(new QPushButton(u"nächster Beleg"_s, d->pnlButtons), u"btOK"_s);
        d->btSaveClose = erNamed(new QPushButton(u"Speichern"_s, d->pnlButtons), u"btSaveClose"_s);
        d->btCancel = erNamed(new QPushButton(u"Abbrechen"_s, d->pnlButtons), u"btCancel"_s);
        d->btSaveClose->setProperty("modalResult", int(mrOk));
        d->btCancel->setProperty("modalResult", int(mrCancel));
        for (QPushButton *b : {d->btOK, d->btSaveClose, d->btCancel}) {
            b->setAutoDefault(false);
            l->addWidget(b);
        }
    }
    main->addWidget(d->pnlButtons);

    // the tab order of the head
    setTabOrder(d->cbBuchungsart, d->cbOhneWarenwert);
    // Each call orders just one pair. The second widget of a call is the first of the next, so a
    // new field has to be put into the chain on both sides.
    setTabOrder(d->cbOhneWarenwert, d->edBelegNr);
    setTabOrder(d->edBelegNr, d->edBelegDat);
    setTabOrder(d->edBelegDat, d->edValuta);
    setTabOrder(d->edValuta, d->edBuchPer);
    setTabOrder(d->edBuchPer, d->edKonto);
    setTabOrder(d->edKonto, d->edFiliale);
    setTabOrder(d->edFiliale, d->cbFiliale);
    setTabOrder(d->cbFiliale, d->edBruttoNum);
    setTabOrder(d->edBruttoNum, d->cbWaehrung);
    // The line list follows the currency directly. cbWaehrungExit depends on this step: it starts
    // a new line when the focus goes from the currency to the list.
    setTabOrder(d->cbWaehrung, d->list);
    setTabOrder(d->list, d->edZK);
    setTabOrder(d->edZK, d->cbZK);
    setTabOrder(d->cbZK, d->edSkontofaehig);
    setTabOrder(d->edSkontofaehig, d->cbText);
    setTabOrder(d->cbText, d->cbZuordnungstext);
    setTabOrder(d->cbZuordnungstext, d->edFremdbeleg);
    setTabOrder(d->edFremdbeleg, d->edAuftrag);
    // the buttons in the order they stand
    setTabOrder(d->edAuftrag, d->btOK);
    setTabOrder(d->btOK, d->btSaveClose);
    setTabOrder(d->btSaveClose, d->btCancel);

    d->keybNav = new TKeybNav(this);
    d->keybNav->setObjectName(u"KeybNav1"_s);
    d->keybNav->SetCaptureESC(true);
    d->keybNav->SetOKKey(QKeyCombination(Qt::NoModifier, Qt::Key_F3));
    // Return in the line list edits the line instead of moving on
    d->keybNav->SetOnFormKeyDown([this](QObject *, int &key, Qt::KeyboardModifiers shift) {
        // Return is taken over without modifiers, while the navigation is active and the list
        // itself has the focus. In other places it keeps its meaning of moving on.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && shift == Qt::NoModifier &&
            d->keybNav->Active() && QApplication::focusWidget() == d->list) {
            // The key is passed by reference; setting it to 0 uses it up, so the navigation does
            // not also leave the list.
            key = 0;
            RunGuarded(this, u"dblRechAufteilungKey_Enter"_s,
                       [this] { dblRechAufteilungKey_Enter(); });
        }
    });

    // FormCreate
    const bool templates = GespBuchungList().Count() > 0;
    d->sbAssistent->setEnabled(templates);
    // The stored preference counts only when there are templates. done() writes it back just when
    // the button is enabled, so a session without templates does not overwrite it.
    d->sbAssistent->setChecked(
        templates && GetHKLocalInteger(LumerantSection(), u"__Assistent verwenden"_s, 0) != 0);
    const TProgramSettings &settings = ProgramSettings();
    d->list->Delegate()->Darstellung.Tabellierpapier = erColorOf(settings.FarbeTabellierpapier);
    d->list->Delegate()->Darstellung.Assistent = d->sbAssistent->isChecked();
    // The caption and sum headers are separate widgets above and below the list. They get the same
    // sections in the same order, so a column number means the same in all three.
    for (int c = 0; c < rzSpaltenAnzahl; ++c) {
        d->list->setColumnWidth(c, kColumnWidths[c]);
        const Qt::Alignment align =
            c == rzBrutto || c == rzNetto || c == rzSteuer ? Qt::AlignRight : Qt::AlignLeft;
        d->hcCaption->AddSection(kColumnWidths[c], TRechZeilenModel::Caption(c), align);
        d->hcSum->AddSection(kColumnWidths[c], QString(), align);
    }
    d->hcSum->setSectionsClickable(false);
    if (settings.AlleBuchungsarten) {
        LockField(d->cbBuchungsart, lockNone);
    } else {
        LockField(d->cbBuchungsart, lockDisabled);
        d->pnlBuchart->hide();
    }

    // handlers
    d->list->OnKeyInsert = [this] {
        RunGuarded(this, u"dblRechAufteilungKey_Insert"_s,
                   [this] { dblRechAufteilungKey_Insert(); });
    };
    d->list->OnKeyEnter = [this] {
        RunGuarded(this, u"dblRechAufteilungKey_Enter"_s, [this] { dblRechAufteilungKey_Enter(); });
    };
    d->list->OnKeyDelete = [this] {
        RunGuarded(this, u"dblRechAufteilungKey_Delete"_s,
                   [this] { dblRechAufteilungKey_Delete(); });
    };
    // The buttons call the same callbacks as the keys. The checks for a disabled button or a
    // missing selection sit in the methods behind them and so hold for both ways.
    connect(d->btInsert, &QPushButton::clicked, this, [this] { d->list->OnKeyInsert(); });
    connect(d->btEdit, &QPushButton::clicked, this, [this] { d->list->OnKeyEnter(); });
    connect(d->btDelete, &QPushButton::clicked, this, [this] { d->list->OnKeyDelete(); });
    connect(d->btCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The result is set when btSaveCloseClick has returned. If the call breaks off or a check
    // fails, it stays false and the window stays open with the typed values.
    connect(d->btSaveClose, &QPushButton::clicked, this, [this] {
        bool saved = false;
        RunGuarded(this, u"btSaveCloseClick"_s, [&] { saved = btSaveCloseClick(); });
        if (saved)
            accept();
    });
    connect(d->btOK, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"btOKClick"_s, [this] { btOKClick(); }); });
    // One address dialog serves all invoices captured in this window. StartAppend empties it, so
    // no address passes from one invoice to the next.
    d->divAdresse = new TfDivAdresseingabe(this);
    connect(d->sbDiversePersKto, &QToolButton::clicked, this, [this] {
        if (d->sbDiversePersKto->isEnabled())
            d->divAdresse->exec();
    });
    connect(d->sbAssistent, &QToolButton::toggled, this, [this](bool on) {
        d->list->Delegate()->Darstellung.Assistent = on;
        d->list->viewport()->update();
    });
    connect(d->hcCaption, &QHeaderView::sectionClicked, this,
            [this](int section) { hcCaptionSectionClick(section); });
    // Makes the handler that keeps list, caption header and sum header at equal widths. Setting a
    // section makes the other header report a resize of its own; the comparisons end this exchange
    // as soon as the widths agree. The list is set first because fitTextColumn adds up the list's
    // columns.
    const auto resized = [this](THeaderControl *other) {
        return [this, other](int section, int, int width) {
            if (d->list->columnWidth(section) != width)
                d->list->setColumnWidth(section, width);
            if (other->SectionWidth(section) != width)
                other->SetSectionWidth(section, width);
            // A change of the text column itself is left as the user dragged it; a change of
            // another column is balanced by the text column.
            if (section != rzText)
                fitTextColumn();
        };
    };
    // The filter watches for the viewport's resize, upon which the text column is fitted again.
    d->list->viewport()->installEventFilter(this);
    connect(d->hcCaption, &QHeaderView::sectionResized, this, resized(d->hcSum));
    connect(d->hcSum, &QHeaderView::sectionResized, this, resized(d->hcCaption));
    // A changed line recalculates the sums at once. The refresh blocks the model's signals while
    // it works, so it does not call itself.
    connect(&d->zeilen, &TRechZeilenModel::SummenGeaendert, this,
            [this] { dblRechAufteilungAfterPreload(false); });

    // a hint goes once its field is typed into again
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            if (d->hinweisFeld == edit)
                ZeigeHinweis(nullptr, QString());
        });
    }
    // the head fields write into the head as they are left; a field whose text is still the
    // one its stored value gives keeps that value (what was read is never read again as if
    // typed)
    connect(d->edBelegNr, &QLineEdit::editingFinished, this, [this] {
        if (d->edBelegNr->text() != erBelegNrText(d->kopf.Row.Belegnummer))
            d->kopf.Row.Belegnummer = ParseFloatOrZero(d->edBelegNr->text());
        RunGuarded(this, u"edBelegNrExit"_s, [this] { edBelegNrExit(); });
    });
    d->edBelegNr->installEventFilter(this);
    // A newly typed number may be a duplicate again, so an earlier "ignore" no longer counts.
    connect(d->edBelegNr, &QLineEdit::textEdited, this, [this] { AlreadyIgnoredBNr = false; });
    connect(d->edBelegDat, &QLineEdit::editingFinished, this, [this] {
        if (d->edBelegDat->text() != IntDateText(d->kopf.Row.BelegDat))
            d->kopf.Row.BelegDat = IntDateFromText(d->edBelegDat->text());
        // An unreadable date ends the exit here. The lines below would replace the typed text by
        // the stored form of the date and take away what the user has to correct.
        if (!DatumLesbar(d->edBelegDat, u"Belegdatum"_s))
            return;
        d->edBelegDat->setText(IntDateText(d->kopf.Row.BelegDat));
        // the tax keys valid at the new date
        if (Firma) {
            // A failing read of the tax table does not keep the date from being taken over; the
            // sums are refreshed below either way.
            try {
                GetMWSTTabFirma(CompanyLists().MWST, *Firma, d->kopf.BelegDatum());
            } catch (const std::exception &) {
            }
        }
        dblRechAufteilungAfterPreload(false);
        RunGuarded(this, u"edBelegDatExit"_s, [this] { edBelegDatExit(); });
    });
    connect(d->edValuta, &QLineEdit::editingFinished, this, [this] {
        // Noted before the text is rewritten. An empty value date is no mistake at this point, so
        // the comparison with the voucher date is left out for it.
        const bool blank = Trim(d->edValuta->text()).isEmpty();
        if (d->edValuta->text() != IntDateText(d->kopf.Row.Valutadatum))
            d->kopf.Row.Valutadatum = IntDateFromText(d->edValuta->text());
        if (!DatumLesbar(d->edValuta, u"Valutadatum"_s))
            return;
        d->edValuta->setText(IntDateText(d->kopf.Row.Valutadatum));
        if (!blank)
            RunGuarded(this, u"edValutaExit"_s, [this] { edValutaExit(); });
    });
    for (QLineEdit *date : {d->edBelegDat, d->edValuta}) {
        connect(date, &QLineEdit::textEdited, this, [this, date] {
            AutoDateSeparator(date);
            // Typing in either date field asks about the period again, even if the warning was
            // ignored before.
            AlreadyIgnoredDat = false;
        });
    }
    connect(d->edBuchPer, &QLineEdit::textEdited, this,
            [this] { AutoPeriodSeparator(d->edBuchPer); });
    connect(d->edBuchPer, &QLineEdit::editingFinished, this, [this] {
        if (d->uebernehmen && !Trim(d->edBuchPer->text()).isEmpty()) {
            // the save reads the text itself
            int period = 0;
            int year = 0, month = 0, day = 0;
            DecodeDate(Date(), year, month, day);
            // Just the display is brought into its usual form here. The period that is stored
            // comes from the result of PruefeKopf, which gets the text of this field.
            if (PeriodeAusText(d->edBuchPer->text(), year, period))
                d->edBuchPer->setText(PeriodText(period));
            return;
        }
        // The text still is the one the head's period gives, so there is nothing to read again.
        if (d->edBuchPer->text() == PeriodText(d->kopf.Row.Buchungsperiode))
            return;
        int period = 0;
        // the year of the program's clock (the one the dates use), not the machine's
        int year = 0, month = 0, day = 0;
        DecodeDate(Date(), year, month, day);
        if (PeriodeAusText(d->edBuchPer->text(), year, period)) {
            // The head changes only on a readable period; after a refusal it keeps the last valid
            // one while the wrong text stays in the field.
            d->kopf.Row.Buchungsperiode = period;
            d->edBuchPer->setText(PeriodText(period));
        } else if (d->edBuchPer->isEnabled() && d->edBuchPer->isVisible()) {
            d->edBuchPer->setFocus();
            d->edBuchPer->selectAll();
            Beep();
            ZeigeHinweis(d->edBuchPer, u"Buchungsperiode: \u201e"_s + d->edBuchPer->text() +
                                           u"\u201c ist keine Periode. Bitte MM.JJJJ mit einem "
                                           u"Monat von 1 bis 15 eingeben."_s);
        }
    });
    // edKontoExit asks the duplicate question too, so another account makes it due again.
    connect(d->edKonto, &QLineEdit::textEdited, this, [this] { AlreadyIgnoredBNr = false; });
    connect(d->edKonto, &QLineEdit::editingFinished, this,
            [this] { RunGuarded(this, u"edKontoExit"_s, [this] { edKontoExit(); }); });
    connect(d->sbSelectKonto, &QToolButton::clicked, this, [this] {
        RunGuarded(this, u"sbSelectKontoClick"_s, [this] { sbSelectKontoClick(); });
    });
    connect(d->sbScanDialog, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"sbScanDialogClick"_s, [this] { sbScanDialogClick(); }); });
    // "Scannen" is offered once a scanner is known; the look-up runs once per program run.
    TScannerProbe &scanners = TScannerProbe::Instance();
    connect(&scanners, &TScannerProbe::Known, this,
            [this](bool available) { d->sbScanDialog->setVisible(available); });
    // The signal is connected before the probe starts, so its answer cannot be missed.
    scanners.Start();
    // Covers an answer that an earlier window already got; while none is known the button stays
    // hidden.
    d->sbScanDialog->setVisible(scanners.Available().value_or(false));
    // These fields share the F7 handling in eventFilter, which opens the picker or the list that
    // belongs to the field.
    for (QWidget *w : std::initializer_list<QWidget *>{
             d->edKonto, d->edFiliale, d->edZK, d->cbBuchungsart, d->cbZuordnungstext,
             d->cbWaehrung, d->cbText, d->cbFiliale, d->cbZK})
        w->installEventFilter(this);
    connect(d->edBruttoNum, &QLineEdit::editingFinished, this, [this] {
        if (!BetragImRahmen(d->edBruttoNum->ValueAsFloat())) {
            // the typed digits stay for correcting; the head keeps its last amount
            if (!d->uebernehmen)
                erRefuse(d->edBruttoNum);
            ZeigeHinweis(d->edBruttoNum, BetragRahmenHinweis(u"Brutto"_s));
            return;
        }
        if (d->hinweisFeld == d->edBruttoNum)
            ZeigeHinweis(nullptr, QString());
        // The amount goes into the head just when it differs from the stored one to the cent.
        // Passing through the field unchanged does not run SetBrutto.
        if (HeadAmount(d->kopf.Row.Buchungsschluessel, d->edBruttoNum->ValueAsFloat()) !=
            Cents(d->kopf.Row.FW_Betrag))
            d->kopf.SetBrutto(d->edBruttoNum->ValueAsFloat());
        // Shows the amount as the head now holds it, so field and row agree even where SetBrutto
        // keeps something other than the typed value.
        d->edBruttoNum->SetValue(d->kopf.Row.FW_Betrag);
        d->edNetto->setText(BetragText(d->kopf.Nettobetrag()));
    });
    d->cbWaehrung->installEventFilter(this);
    connect(d->cbWaehrung, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { d->kopf.Row.Waehrung = text; });
    // activated comes from a choice of the user. The setCurrentIndex in InitFields does not send
    // it, so showing an invoice does not switch its booking kind.
    connect(d->cbBuchungsart, &QComboBox::activated, this,
            [this] { RunGuarded(this, u"cbBuchungsartExit"_s, [this] { cbBuchungsartExit(); }); });
    connect(d->cbOhneWarenwert, &QCheckBox::toggled, this,
            [this](bool on) { d->kopf.Row.OhneWarenwert = on ? u"1"_s : u"0"_s; });
    connect(d->edFiliale, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int nr = Trim(text).toInt(&ok);
        d->cbFiliale->setCurrentIndex(ok ? d->cbFiliale->findData(nr) : -1);
    });
    connect(d->cbFiliale, &QComboBox::currentIndexChanged, this, [this](int index) {
        d->edFiliale->setText(index >= 0 ? d->cbFiliale->itemData(index).toString() : QString());
        // Without a chosen entry the head keeps its branch. A stored branch that is not in the
        // list therefore survives being shown.
        if (index >= 0)
            d->kopf.Row.Filiale = d->cbFiliale->itemData(index).toInt();
    });
    connect(d->edZK, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int key = Trim(text).toInt(&ok);
        const TZahlkondList *terms = CompanyLists().Zahlkond;
        // The position in the terms list is also the position in the combo, because InitFields
        // fills it in list order.
        d->cbZK->setCurrentIndex(ok && terms && Firma ? terms->IndexOf(Firma->Firmennummer, key)
                                                      : -1);
    });
    connect(d->cbZK, &QComboBox::currentIndexChanged, this, [this] { cbZKChange(true); });
    connect(d->edZK, &QLineEdit::editingFinished, this, [this] {
        if (d->edZK->text() != QString::number(d->kopf.Row.ZahlkondSchluessel))
            cbZKChange(true);
    });
    connect(d->edSkontofaehig, &QLineEdit::editingFinished, this, [this] {
        // The discountable amount takes the sign of the gross amount whatever sign was typed: with
        // a gross amount of -119.00, both 50 and -50 become -50.00.
        const double typed =
            FloatSign(d->kopf.Row.FW_Betrag) * std::fabs(d->edSkontofaehig->ValueAsFloat());
        // An amount that is unchanged to the cent is not written, so a stored value is not
        // replaced by its displayed form.
        if (typed != Cents(d->kopf.Row.BetragSkontofaehig))
            d->kopf.Row.BetragSkontofaehig = typed;
        d->edSkontofaehig->SetValue(d->kopf.Row.BetragSkontofaehig);
    });
    connect(d->cbText, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { d->kopf.Row.Buchungstext = text; });
    connect(d->cbZuordnungstext, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { d->kopf.Row.Zuordnungstext = text; });
    // textEdited reports typing and not setText. InitFields can therefore show the text without
    // its trailing blanks and leave the stored value as it is.
    connect(d->edFremdbeleg, &QLineEdit::textEdited, this,
            [this](const QString &text) { d->kopf.Row.Fremdbelegnummer = text; });
    connect(d->edAuftrag, &QLineEdit::textEdited, this,
            [this](const QString &text) { d->kopf.Row.Auftragsnummer = text; });

    ChangesMade = false;
    AlreadyIgnoredBNr = false;
    AlreadyIgnoredDat = false;
    resize(sizeHint().width(), sizeHint().height());
}

TfEditRechnung::~TfEditRechnung()
{
    // QDialog hides a shown window after this object's state is gone: the field that loses the
    // focus then must reach none of the handlers here
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // the list goes with the window, after the lines it shows
    d->list->SetZeilenModel(nullptr);
}

// Gives direct access to the live head. A change made through it is not shown until the widgets
// are filled or refreshed again.
TRechnungKopf &TfEditRechnung::Kopf() const
{
    return d->kopf;
}

TRechZeilenModel &TfEditRechnung::Zeilen() const
{
    return d->zeilen;
}

TRechZeilenListe *TfEditRechnung::dblRechAufteilung() const
{
    return d->list;
}

THeaderControl *TfEditRechnung::hcCaption() const
{
    return d->hcCaption;
}

THeaderControl *TfEditRechnung::hcSum() const
{
    return d->hcSum;
}

// ---- Opening ------------------------------------------------------------------------------

void TfEditRechnung::StartAppend(int CompanyNo, int Kasse, int KassenKto, int Waehrung,
                                 const QString &, int)
{
    ZeigeHinweis(nullptr, QString());
    IsAppending = true;
    IsReadOnly = false;
    AlreadyIgnoredBNr = false;
    AlreadyIgnoredDat = false;
    // The dialog also serves "nächster Beleg", so what the previous invoice left behind, such as
    // hint, flags and address, is cleared here.
    d->divAdresse->Leeren();
    Kassennummer = Kasse;
    Kassenkonto = KassenKto;
    Kassenwaehrung = Waehrung;
    setWindowTitle(u"Buchung vorerfassen"_s);
    TFirmenList *companies = GetCompanies();
    // Firma and the cash desk values have to be set before the head is started and InitFields
    // runs, because both work with them.
    Firma = companies ? companies->ItemOf(CompanyNo) : nullptr;
    d->kopf.StartAppend(Firma, CompanyNo, Kasse, Kassenkonto);
    d->valutaFolgt = true;
    d->zeilen.Leeren();
    dblRechAufteilungAfterPreload(false);
    InitFields();
    // Taken last, because InitFields itself changes the head, for example by choosing the first
    // branch. An earlier copy would make an untouched new invoice look modified.
    d->kopfStand = d->kopf.Row;
    d->zeilenStand = d->zeilen.Zeilen();
}

bool TfEditRechnung::StartEdit(int ID, int KassenKto, int Waehrung, bool ReadOnly)
{
    IsAppending = false;
    Kassenkonto = KassenKto;
    Kassenwaehrung = Waehrung;
    setWindowTitle(u"Buchung bearbeiten"_s);
    // A record that cannot be loaded ends the opening before the fields are filled; EditRechnung
    // then does not show the window.
    if (!d->kopf.Load(d->db, ID))
        return false;
    // With voucher and value date both 10.03. the value date follows a later change of the voucher
    // date. A stored value date of 31.03. differs and is kept.
    d->valutaFolgt =
        d->kopf.Row.Valutadatum == 0 || d->kopf.Row.Valutadatum == d->kopf.Row.BelegDat;
    const bool storno = d->kopf.IsReversal();
    d->pnlStorno->setVisible(storno);
    // A reversal is opened for reading even if the caller asked for editing.
    IsReadOnly = ReadOnly || storno;
    d->pnlHerkunft->setVisible(ParseIntOrZero(d->kopf.Row.Herkunft) != 0 && !storno);
    Kassennummer = d->kopf.Row.Kasse;
    if (!HasRight(8))
        LockField(d->cbBuchungsart, lockDisabled);

    // The stored number and date are not questioned again just because the cursor passes through
    // the fields. Typing in them clears the flags.
    AlreadyIgnoredBNr = true;
    AlreadyIgnoredDat = true;
    InitFields();
    AlreadyIgnoredBNr = true;
    AlreadyIgnoredDat = true;
    TFirmenList *companies = GetCompanies();
    Firma = companies ? companies->ItemOf(d->kopf.Row.Firmennummer) : nullptr;
    d->zeilen.Laden(d->db, ID, Firma && Firma->KORESatzart);
    // The one call that passes true: the lines have just come from the database.
    dblRechAufteilungAfterPreload(true);

    if (IsReadOnly) {
        // Walks through the visible widgets and locks them one by one. The comparison of the meta
        // object hits plain QFrame panels but not QLabel, which derives from QFrame; locking a
        // panel would close everything inside it.
        for (QWidget *w : findChildren<QWidget *>()) {
            // panels stay; the list keeps its scroll bars and headers
            if (w->isWindow() || w->metaObject() == &QFrame::staticMetaObject ||
                !w->isVisibleTo(this) || w == d->list || d->list->isAncestorOf(w) ||
                w == d->hcCaption || w == d->hcSum)
                continue;
            LockField(w, lockDisabled);
        }
        // The list and its viewport stay usable so that the lines can still be selected and
        // scrolled.
        LockField(d->list, lockNone);
        LockField(d->list->viewport(), lockNone);
        // From here the buttons are set one by one, after the loop has locked them. Cancel has to
        // be opened again because it is the way out of the window; the assistant button may stay
        // usable, as it changes the display of the lines and not their content.
        d->sbSelectKonto->setEnabled(false);
        d->pnlButtons->setEnabled(true);
        d->btOK->setEnabled(false);
        d->btCancel->setEnabled(true);
        d->btInsert->setEnabled(false);
        d->btDelete->setEnabled(false);
        d->btEdit->setEnabled(false);
        d->sbAssistent->setEnabled(GespBuchungList().Count() > 0);
        d->btSaveClose->setEnabled(false);
    }
    // Taken after InitFields and the refresh of the lines, so that what these two adjust does not
    // count as a change by the user.
    d->kopfStand = d->kopf.Row;
    d->zeilenStand = d->zeilen.Zeilen();
    return true;
}

// Tells whether closing would lose something. It compares contents instead of keeping a flag, so a
// value changed and then set back to the stored one counts as unchanged.
bool TfEditRechnung::Ungespeichert() const
{
    if (IsReadOnly)
        return false;
    // a field still being typed in has not reached the head yet
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        edit && isAncestorOf(edit) && edit->isModified())
        return true;
    // A line added, removed or altered shows up in the comparison of the line vectors, a head
    // value in that of the rows.
    return !SameRechnungRow(d->kopf.Row, d->kopfStand) || d->zeilen.Zeilen() != d->zeilenStand;
}

void TfEditRechnung::InitFields()
{
    // A reference and not a copy: what this method or its helpers put into the head on the way
    // shows through it further down.
    const TRechnungRow &row = d->kopf.Row;
    TFirmenList *companies = GetCompanies();
    Firma = companies ? companies->ItemOf(row.Firmennummer) : nullptr;
    d->cbFiliale->setVisible(Firma && Firma->Filiallogik);
    d->lbValuta->setVisible(Firma && Firma->Valutaeingabe);
    d->edValuta->setVisible(Firma && Firma->Valutaeingabe);

    // the kinds a cash desk books
    if (Kassenkonto != 0) {
        // For a cash desk the kinds 7 and 8 become payment out and payment in. The digit stays at
        // the front of the new text because it is read back as the key.
        for (int i = 0; i < d->cbBuchungsart->count(); ++i) {
            if (d->cbBuchungsart->itemText(i).startsWith(u'7'))
                d->cbBuchungsart->setItemText(i, u"7 - Auszahlung"_s);
            else if (d->cbBuchungsart->itemText(i).startsWith(u'8'))
                d->cbBuchungsart->setItemText(i, u"8 - Einzahlung"_s);
        }
    }

    const TProgramSettings &settings = ProgramSettings();
    const bool addOn = settings.UlxIntegration || settings.ObnIntegration;
    // The KOA caption needs a company that captures KOA and neither of the two integrations; with
    // one of them the column stays KTR.
    const QString ktrCaption = Firma && Firma->KOAeingabe && !addOn ? u"KOA"_s : u"KTR"_s;
    d->hcCaption->SetSectionText(rzKTR, ktrCaption);

    // Clearing and filling sends currentTextChanged, whose handler writes the text into the head.
    // Unblocked, the first currency of the list would replace the stored one.
    d->cbWaehrung->blockSignals(true);
    d->cbWaehrung->clear();
    if (TWaehrungList *currencies = CompanyLists().Waehrungen) {
        TStringObjectList items;
        currencies->FillStringList(items);
        QStringList names;
        for (const TStringObject &i : items)
            names << i.Text;
        names.sort();
        d->cbWaehrung->addItems(names);
    }
    // The home currency is put on top if the list lacks it, so that an invoice in it can be shown
    // and chosen.
    if (Firma && d->cbWaehrung->findText(Firma->Hauswaehrung) < 0)
        d->cbWaehrung->insertItem(0, Firma->Hauswaehrung);
    d->cbWaehrung->blockSignals(false);

    const TUserListItem *user = CurrentUser();
    // Without a current user the automatic decimal point is off.
    d->edBruttoNum->SetAutoDezimal(user && user->AutoDezimal);
    d->edBruttoNum->SetValue(row.FW_Betrag);
    if (Firma && Firma->BelegnummerLen > 0)
        d->edBelegNr->setMaxLength(Firma->BelegnummerLen);

    // isVisibleTo asks whether the combo would show with the dialog open. isVisible would be false
    // here, because the window is usually not on screen yet.
    d->edFiliale->setVisible(d->cbFiliale->isVisibleTo(this));
    d->lbFiliale->setVisible(d->cbFiliale->isVisibleTo(this));
    d->cbFiliale->blockSignals(true);
    d->cbFiliale->clear();
    if (Firma && Firma->Filiallogik) {
        d->filialen = std::make_unique<TBezeichList>(&d->db);
        d->filialen->GetData(Firma->Firmennummer, 22, varFiBu);
        TStringObjectList items;
        d->filialen->FillStringListBez(items);
        for (const TStringObject &i : items)
            d->cbFiliale->addItem(i.Text, i.Object);
        if (items.isEmpty()) {
            MessageDlg(KeineFilialenText(Firma->Firmennummer), mtError, mbOK);
        } else if (d->kopf.Row.Filiale == 0 && d->kopf.IsNew) {
            d->kopf.Row.Filiale = items.first().Object;
        }
        // the head's branch; none (an imported invoice's) or one the company does not keep
        // stays in the head and shows no branch of the list (the save then names it)
        d->cbFiliale->setCurrentIndex(d->cbFiliale->findData(d->kopf.Row.Filiale));
        d->edFiliale->setText(d->kopf.Row.Filiale != 0 ? QString::number(d->kopf.Row.Filiale)
                                                       : QString());
    }
    // a company without branches shows none: a stored branch stays as it is
    d->cbFiliale->blockSignals(false);

    // assignment and booking texts of the company
    const auto fill = [](QComboBox *combo, TBezeichList &list, const QString &current) {
        // Both combos write their text into the head on every change, so they are kept silent
        // while their entries come and go.
        combo->blockSignals(true);
        combo->clear();
        TStringObjectList items;
        list.FillStringListBez(items);
        QStringList texts;
        for (const TStringObject &i : items)
            texts << TrimTrailing(i.Text);
        texts.sort();
        combo->addItems(texts);
        const QString wanted = TrimTrailing(current);
        int index = combo->findText(wanted);
        if (index < 0 && combo->isEditable()) {
            // An editable combo can show a text that is not in its list; the texts offered stay as
            // they are.
            combo->setEditText(wanted);
        } else {
            // A combo that cannot be typed into has to get the unknown text as an entry, otherwise
            // the stored assignment text would look empty.
            if (index < 0 && !wanted.isEmpty()) {
                combo->addItem(wanted);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
        }
        combo->blockSignals(false);
    };
    fill(d->cbZuordnungstext, Zuordnungstexte(), row.Zuordnungstext);
    fill(d->cbText, Buchungstexte(), row.Buchungstext);
    NormalizeBetragSign();

    // payment terms in list order
    d->cbZK->blockSignals(true);
    d->cbZK->clear();
    if (const TZahlkondList *terms = CompanyLists().Zahlkond) {
        // Not sorted: cbZKChange and the exits use the combo's index as the index in the terms
        // list.
        for (int i = 0; i < terms->Count(); ++i)
            d->cbZK->addItem(terms->Items(i)->Bezeichnung);
        d->cbZK->setCurrentIndex(Firma ? terms->IndexOf(Firma->Firmennummer, row.ZahlkondSchluessel)
                                       : -1);
    }
    d->cbZK->blockSignals(false);
    d->edZK->setText(QString::number(row.ZahlkondSchluessel));
    d->edSkontofaehig->SetValue(row.BetragSkontofaehig);

    d->edBelegNr->setText(erBelegNrText(row.Belegnummer));
    d->edFremdbeleg->setText(TrimTrailing(row.Fremdbelegnummer));
    d->edAuftrag->setText(TrimTrailing(row.Auftragsnummer));
    d->edBelegDat->setText(IntDateText(row.BelegDat));
    d->edValuta->setText(IntDateText(row.Valutadatum));
    QString waehrung = TrimTrailing(row.Waehrung);
    // "E_W" is read as the home currency of the company and replaced by its name, below also in
    // the head.
    if (waehrung == u"E_W"_s && Firma)
        waehrung = Firma->Hauswaehrung;
    {
        const QSignalBlocker blocker(d->cbWaehrung);
        // a currency the company does not hold is shown as stored (the save names it)
        if (!waehrung.isEmpty() && d->cbWaehrung->findText(waehrung) < 0)
            d->cbWaehrung->addItem(waehrung);
        d->cbWaehrung->setCurrentIndex(d->cbWaehrung->findText(waehrung));
    }
    // The head is changed only when the name shown differs from the stored one; a mere difference
    // in trailing blanks is left alone.
    if (d->cbWaehrung->currentIndex() >= 0 && waehrung != TrimTrailing(row.Waehrung))
        d->kopf.Row.Waehrung = waehrung;
    d->DBText1->setText(d->kopf.Row.Waehrung);

    d->edKonto->setText(row.KontoNr ? KontoToStr(row.KontoNr, true) : QString());
    d->edKonto->setModified(false);
    const TKontenListItem *konto = FindKonto(Firma, row.KontoNr, 6);
    // The same condition marks a sundry account in edKontoExit and in the save. The three places
    // have to agree, because the address is entered, loaded and written by it.
    d->sbDiversePersKto->setEnabled(konto && konto->Satzart != 0 && konto->Kontenart == 2);
    d->cbOhneWarenwert->setChecked(ParseIntOrZero(row.OhneWarenwert) != 0);
    if (Kassenkonto != 0) {
        LockField(d->cbWaehrung, lockDisabled);
        d->cbWaehrung->setCurrentIndex(Kassenwaehrung);
    }

    // cost centre and cost unit captured apart, or only the cost centre
    if (Firma && Firma->KSTundKTReingabe) {
        // A column width of 0 hides the column. The cost unit borrows the width of the cost centre
        // where the company captures both.
        d->list->setColumnWidth(rzKTR, d->list->columnWidth(rzKST));
    } else {
        d->list->setColumnWidth(rzKTR, 0);
        d->list->setColumnWidth(rzKTRBez, 0);
    }
    d->list->Delegate()->Darstellung.KSTundKTReingabe = Firma && Firma->KSTundKTReingabe;
    // The save builds the same condition for its environment. A change here without one there
    // would show the cost unit in one way and store it in another.
    d->list->Delegate()->Darstellung.AlphaKTR = addOn && Firma && Firma->KOREStammFirma == -1;

    d->edBuchPer->setText(PeriodText(row.Buchungsperiode));

    // an invoice offers the kinds 3 to 6
    if (row.Kasse == 0) {
        // Runs backwards because an entry is removed on the way. Nothing adds the removed kinds
        // again, so they stay away as long as this window lives.
        for (int i = d->cbBuchungsart->count() - 1; i >= 0; --i) {
            const QChar first = d->cbBuchungsart->itemText(i).at(0);
            if (first == u'1' || first == u'2' || first == u'7' || first == u'8')
                d->cbBuchungsart->removeItem(i);
        }
    }
    // The sign of the key is dropped for the comparison, because the entries start with a plain
    // digit: a folded key of -4 selects the entry "4 …".
    const int kind = std::abs(d->kopf.FoldedKey());
    for (int i = 0; i < d->cbBuchungsart->count(); ++i) {
        if (d->cbBuchungsart->itemText(i).at(0).digitValue() == kind)
            d->cbBuchungsart->setCurrentIndex(i);
    }
    d->previousKey = row.Buchungsschluessel;

    // Comes after the last change of the list's widths, since setting a width in the list does not
    // tell the two headers.
    for (int c = 0; c < rzSpaltenAnzahl; ++c) {
        d->hcCaption->SetSectionWidth(c, d->list->columnWidth(c));
        d->hcSum->SetSectionWidth(c, d->list->columnWidth(c));
    }
    fitTextColumn();
    if (Firma) {
        try {
            GetMWSTTabFirma(CompanyLists().MWST, *Firma, d->kopf.BelegDatum());
        } catch (const std::exception &) {
        }
    }
    d->edNetto->setText(BetragText(d->kopf.Nettobetrag()));
    d->edSteuer->setText(BetragText(d->kopf.Row.Steuerbetrag));
    d->edBelegNr->setFocus();
    d->edBelegNr->selectAll();
}

bool TfEditRechnung::BelegExists()
{
    return d->belegExists.Check(d->kopf.Row);
}

void TfEditRechnung::NormalizeBetragSign()
{
    d->kopf.NormalizeBetragSign();
}

// ---- The lines ----------------------------------------------------------------------------

void TfEditRechnung::dblRechAufteilungAfterPreload(bool realPreload)
{
    // Without the split panel the lines play no part, and the tax amount in the head stays as it
    // was stored.
    if (!d->pnlAufteilung->isVisibleTo(this))
        return;
    {
        // Refreshing the lines would send SummenGeaendert and so call this method again. The block
        // also holds back the model's news to the view, which is why the viewport is updated by
        // hand at the end.
        const QSignalBlocker blocker(&d->zeilen);
        RechZeilenAuffrischen(d->zeilen, Firma, CompanyLists().MWST, d->kopf.BelegDatum(),
                              d->kopf.Row.Buchungsschluessel, realPreload);
    }
    d->hcSum->SetSectionText(rzBrutto, BetragText(d->zeilen.SummeBrutto()));
    d->hcSum->SetSectionText(rzNetto, BetragText(d->zeilen.SummeNetto()));
    d->hcSum->SetSectionText(rzSteuer, BetragText(d->zeilen.SummeSteuer()));
    // The tax of the head is the sum of the line taxes. It is written before Nettobetrag is
    // called, so that the net amount is worked out with the new value.
    d->kopf.Row.Steuerbetrag = d->zeilen.SummeSteuer();
    d->edSteuer->setText(BetragText(d->kopf.Row.Steuerbetrag));
    d->edNetto->setText(BetragText(d->kopf.Nettobetrag()));
    d->list->viewport()->update();
}

void TfEditRechnung::InsertPos(double Uebertrag, int LetzterUStSchl, int LetztesGegenkonto)
{
    // The Insert key arrives here without passing the button, so its state has to be asked.
    if (!d->btInsert->isEnabled())
        return;
    // A kind chosen while the combo still has the focus is taken over first, because the lines are
    // built with the head's key and amount.
    if (d->cbBuchungsart->hasFocus())
        cbBuchungsartExit();
    const TProgramSettings &settings = ProgramSettings();
    // Collects what the insertion needs to know, so that TInsertPos works without the dialog. An
    // unknown account leaves its tax key and fixed contra account at their defaults.
    TRechZeilenKontext k;
    k.FWBetrag = d->kopf.Row.FW_Betrag;
    k.MWST = CompanyLists().MWST;
    k.Firma = Firma;
    k.BelegDatum = d->kopf.BelegDatum();
    k.StandardUStSchl = settings.StandardMwStSchluessel;
    if (const TKontenListItem *konto = FindKonto(Firma, d->kopf.Row.KontoNr, 6)) {
        k.KontoUStSchl = konto->UStSchl;
        k.KontoFixSachkonto = konto->FixSachkonto;
    }
    k.GegenkontoBeibehalten = settings.GegenkontoBeibehalten;
    k.Kassenkonto = Kassenkonto;
    k.StandardGegenkonto = [] { return ProgramSettings().StandardGegenkonto; };
    TInsertPos insert(d->zeilen, k);
    insert.SelectedRow = d->list->SelectedRow();
    // The insertion opens the line editor through this callback and learns whether the line was
    // confirmed. The row is selected first, because the editor is laid over it.
    insert.Bearbeiten = [this](int row) {
        d->list->SelectRow(row);
        const int result =
            d->sbAssistent->isChecked() ? EditPosEasy(row, true) : EditPosNeu(row, true);
        return result == mrOk;
    };
    insert.Run(Uebertrag, LetzterUStSchl, LetztesGegenkonto);
    // The insertion may have moved on to another row, so its last selection is taken back into the
    // list.
    d->list->SelectRow(insert.SelectedRow);
    // With the split done the next input is the payment term.
    d->edZK->setFocus();
}

void TfEditRechnung::dblRechAufteilungKey_Insert()
{
    InsertPos(0, 0, -1);
}

void TfEditRechnung::dblRechAufteilungKey_Enter()
{
    const int row = d->list->SelectedRow();
    if (!d->btEdit->isEnabled() || row < 0)
        return;
    // BuchArt is the template a line was made from. A line with -1 has none, so it opens in the
    // full editor even while the assistant is switched on.
    if (d->sbAssistent->isChecked() && d->zeilen.Zeile(row).BuchArt != -1)
        EditPosEasy(row);
    else
        EditPosNeu(row);
}

void TfEditRechnung::dblRechAufteilungKey_Delete()
{
    const int row = d->list->SelectedRow();
    if (!d->btDelete->isEnabled() || row < 0)
        return;
    // True means the row has left the list, and the selection goes to the row that moved up.
    // Deleting index 4 of five rows leaves last = 3, so 3 is selected; deleting the single row
    // gives -1. On false the row is still there and is just painted again.
    if (d->zeilen.LoeschenUmschalten(row)) {
        const int last = d->zeilen.Count() - 1;
        d->list->SelectRow(row < last ? row : last);
    }
    d->list->viewport()->update();
}

namespace {

// The rectangles the in-place editors are laid over, in the dialog's coordinates.
struct TErRects
{
    QRect ok, cancel, row;
};

TErRects erRects(QWidget *dialog, TRechZeilenListe *list, QWidget *save, QWidget *cancel, int row)
{
    // Scrolled into view first, because the rectangle is taken from where the row stands now and
    // an editor outside the window would be of no use.
    list->scrollTo(list->model()->index(row, 1));
    TErRects r;
    QRect rowRect = list->RowRect(row);
    // The list reports the row in viewport coordinates; the editors are placed in those of the
    // dialog.
    rowRect.moveTopLeft(list->viewport()->mapTo(dialog, rowRect.topLeft()));
    rowRect.setBottom(rowRect.bottom() + 17);
    r.row = rowRect;
    r.ok = QRect(save->mapTo(dialog, QPoint(0, 0)), save->size());
    r.cancel = QRect(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size());
    return r;
}

} // namespace

// Edits a line in the full editor, which is laid over the row and runs modally. The model changes
// after mrOk and not before, so a cancelled edit leaves the line as it was. The result goes back
// to InsertPos, which needs it for its callback.
int TfEditRechnung::EditPosNeu(int row, bool neu)
{
    const TErRects rects = erRects(this, d->list, d->btSaveClose, d->btCancel, row);
    TfEditRechzeileNeu editor(this, Firma, rects.ok, rects.cancel, rects.row);
    // A copy, which serves as the source of the fields and later as the base of the changed line.
    const TRechZeile z = d->zeilen.Zeile(row);
    const int folded = d->kopf.FoldedKey();
    editor.Herkunft = int(ParseIntOrZero(d->kopf.Row.Herkunft));
    editor.GesamtBrutto = d->kopf.Row.FW_Betrag;
    editor.VZ = d->kopf.VZ();
    editor.BS = std::abs(folded);
    // A head without a booking date is edited with today's date.
    editor.BuchDat =
        IntDateToDate(d->kopf.Row.BuchDat) != 0 ? IntDateToDate(d->kopf.Row.BuchDat) : Date();
    editor.BelegDat = d->kopf.BelegDatum();
    editor.edGegenkonto->SetMORVEKKontoSA(true);
    editor.OnStandardGegenkonto = [](int konto) {
        // The settings are copied, changed in one value and stored as a whole, so the other
        // settings keep their values.
        TProgramSettings settings = ProgramSettings();
        settings.StandardGegenkonto = konto;
        SetProgramSettings(settings);
    };

    // the tax keys valid at the voucher date
    if (Firma)
        GetMWSTTabFirma(CompanyLists().MWST, *Firma, editor.BelegDat);
    const TMWSTList *mwst = CompanyLists().MWST;
    editor.MWST = mwst;
    if (mwst) {
        for (int i = 0; i + 1 < mwst->Count(); ++i) {
            const TMWSTListItem &item = *mwst->Items(i);
            if (item.Gesperrt(editor.BelegDat))
                continue;
            // The item carries its index in the tax table, because blocked keys are left out and
            // positions shift: with entry 1 blocked, the second item of the combo carries 2.
            editor.cbUStSchl->addItem(MWSTText(item), i);
            TraceMsg(tkSettings, 0,
                     Format(u"MWST Tabelle: Firma=%3.3d UstSchl=%3.3d Prozent=%6.1n %s "
                            u"Rückrechfaktor=%9.5n %s [%s] Nicht Abzgfhg; %d"_s,
                            {item.Firmennummer, item.Schluessel, item.Prozentsatz,
                             ProzentEinheit(item.iH), item.RueckrechFaktor,
                             FormatDateTime(u"dd.mm.yyyy"_s, item.GueltigAb), item.Bezeichnung,
                             int(item.nichtAbzgfhg)}));
        }
    }

    const bool addOn = d->list->Delegate()->Darstellung.AlphaKTR;
    editor.SpaltenAnordnen([this](int c) { return d->list->ColumnsWidth(c); },
                           [this](int c) { return d->list->columnWidth(c); }, addOn);

    // the row's values in the fields; what they show follows them (a stored line keeps every
    // value, a new one takes the proposals of its proposed contra account)
    int key = 0;
    // The text of the key is shown as it is if it holds no number.
    const bool hasKey = z.UStSchlNr(key);
    editor.edUstSchl->setText(hasKey ? QString::number(std::abs(key)) : z.UStSchl);
    // A negative key is fixed. It is shown without its sign, the tax fields are locked, and the
    // signed value is kept in the editor: -5 shows as "5" and goes back into the line as "-5".
    if (hasKey && key < 0) {
        LockField(editor.edUstSchl, lockDisabled);
        LockField(editor.edNetto, lockDisabled);
        LockField(editor.edSteuer, lockDisabled);
        editor.cbUStSchl->setEnabled(false);
        editor.UStSchlFixiert = key;
    }
    // The blank at the end is there for display; it is stripped again when the amount is read
    // back.
    editor.pnlBrutto->setText(BetragText(z.Brutto) + u' ');
    editor.edNetto->setText(BetragText(z.Netto));
    editor.edSteuer->setText(BetragText(z.Steuer));
    editor.edMenge->setText(MengeText(z.Menge));
    editor.lbME->setText(z.ME);
    // With a cash account set, the contra account of the line cannot be changed.
    if (Kassenkonto != 0)
        LockField(editor.edGegenkonto, lockDisabled);
    if (!(Firma && Firma->KSTundKTReingabe))
        LockField(editor.edKTR, lockDisabled);
    editor.edGegenkonto->setText(z.Gegenkonto);
    editor.edKTR->setText(z.KTR);
    editor.edKST->setText(z.KST);
    editor.edText->setText(z.Text);
    editor.ZeileGezeigt(neu);
    TStringObjectList texts;
    Buchungstexte().FillStringListBez(texts);
    for (const TStringObject &t : texts)
        editor.cbText->addItem(TrimTrailing(t.Text));

    const int result = editor.ShowModal();
    if (result == mrOk) {
        // Starts from the old line, so values the editor does not offer are carried over
        // unchanged.
        TRechZeile n = z;
        n.Brutto = Cents(ParseFloatOrZero(erStripLeadingBlank(editor.pnlBrutto->text())));
        // A fixed key is taken from the editor and not from the field, whose text has lost the
        // sign.
        n.UStSchl = editor.UStSchlFixiert != 0 ? QString::number(editor.UStSchlFixiert)
                                               : Trim(editor.edUstSchl->text());
        n.UStText = editor.cbUStSchl->currentText();
        n.Netto = Cents(ParseFloatOrZero(editor.edNetto->text()));
        n.Steuer = Cents(ParseFloatOrZero(editor.edSteuer->text()));
        n.Gegenkonto = editor.edGegenkonto->text();
        n.GegenkontoBez = editor.GegenkontoBez();
        n.KTR = editor.edKTR->text();
        n.KTRBez = editor.KTRBez();
        n.KST = editor.edKST->text();
        n.KSTBez = editor.KSTBez();
        n.Text = editor.edText->text();
        n.Menge = MengeAusText(editor.edMenge->text(), z.Menge);
        n.ME = editor.lbME->text();
        // Finds the template the edited line corresponds to, so that dblRechAufteilungKey_Enter
        // can choose the right editor for it later. It needs the finished line and is therefore
        // called after the other values are set.
        n.BuchArt = RechZeileVorlage(n, Firma, d->kopf.Row.Buchungsschluessel);
        d->zeilen.Setzen(row, n);
        // A head without a booking text takes that of the confirmed line; one that is already
        // there is kept.
        if (Trim(d->kopf.Row.Buchungstext).isEmpty()) {
            d->kopf.Row.Buchungstext = n.Text;
            d->cbText->setEditText(n.Text);
        }
    }
    // The focus goes back to the list after both outcomes, so the keys for the lines work at once.
    d->list->setFocus();
    return result;
}

// Edits a line with the booking assistant: the user chooses a template, which decides tax key and
// accounts, and enters amounts and text. As in EditPosNeu the model changes only after mrOk.
int TfEditRechnung::EditPosEasy(int row, bool neu)
{
    const TErRects rects = erRects(this, d->list, d->btSaveClose, d->btCancel, row);
    TfEditRechzeileEasy editor(this, d->kopf.Row.Buchungsschluessel, rects.ok, rects.cancel,
                               rects.row);
    // No template is offered for this booking kind. The line stays as it is, and mrCancel tells
    // the insertion that it was not confirmed.
    if (editor.cbBuchungsart->count() == 0) {
        MessageDlg(u"Der Assistent ist für diese Buchungsart noch nicht konfiguriert. Bitte legen "
                   u"Sie im Menü Aktionen 'Buchungsassistent konfigurieren' passende "
                   u"Buchungsvorlagen an."_s,
                   mtInformation, mbOK);
        return mrCancel;
    }
    const TRechZeile z = d->zeilen.Zeile(row);
    editor.Firma = Firma;
    editor.MWST = CompanyLists().MWST;
    editor.Kassennummer = Kassennummer;
    editor.Herkunft = int(ParseIntOrZero(d->kopf.Row.Herkunft));
    editor.GesamtBrutto = d->kopf.Row.FW_Betrag;
    editor.VZ = d->kopf.VZ();
    editor.BS = std::abs(d->kopf.FoldedKey());
    editor.BuchDat =
        IntDateToDate(d->kopf.Row.BuchDat) != 0 ? IntDateToDate(d->kopf.Row.BuchDat) : Date();
    editor.BelegDat = d->kopf.BelegDatum();
    TStringObjectList texts;
    Buchungstexte().FillStringListBez(texts);
    for (const TStringObject &t : texts)
        editor.cbText->addItem(TrimTrailing(t.Text));
    editor.SpaltenAnordnen([this](int c) { return d->list->ColumnsWidth(c); },
                           [this](int c) { return d->list->columnWidth(c); });
    // The items are found by template index. A line without a matching template gets -1, which
    // leaves the choice open.
    editor.cbBuchungsart->setCurrentIndex(editor.cbBuchungsart->findData(z.BuchArt));
    // Called by hand and before the fields are filled, so that the line's own values below replace
    // what the template proposes.
    editor.cbBuchungsartChange();
    editor.pnlBrutto->setText(BetragText(z.Brutto) + u' ');
    editor.edNetto->setText(BetragText(z.Netto));
    editor.edSteuer->setText(BetragText(z.Steuer));
    editor.edMenge->setText(MengeText(z.Menge));
    // the template's text and unit are proposals: a new line takes them where it has none,
    // a line as it is keeps its own
    if (!neu || !z.ME.isEmpty())
        editor.lbME->setText(z.ME);
    if (!neu || !z.Text.isEmpty())
        editor.edText->setText(z.Text);

    const int result = editor.ShowModal();
    // The chosen index has to point into the template list before it is used; without a valid one
    // nothing is written to the line.
    if (result == mrOk && editor.Buchungsart >= 0 &&
        editor.Buchungsart < GespBuchungList().Count()) {
        const TGespBuchungListItem &t = *GespBuchungList().Items(editor.Buchungsart);
        const bool satzart = Firma && Firma->KORESatzart;
        TRechZeile n = z;
        n.Brutto = Cents(ParseFloatOrZero(erStripLeadingBlank(editor.pnlBrutto->text())));
        // Tax key, contra account, cost unit and cost centre come from the template itself, while
        // the amounts, quantity, unit and text come from the editor.
        n.UStSchl = QString::number(t.UStSchl);
        const TMWSTListItem *item = MWSTItem(editor.MWST, editor.MWSTListIndex);
        n.UStText = item ? MWSTText(*item) : QString();
        n.Netto = Cents(ParseFloatOrZero(editor.edNetto->text()));
        n.Steuer = Cents(ParseFloatOrZero(editor.edSteuer->text()));
        // Text and number of the contra account are set together, so that the two cannot disagree
        // in the line.
        n.Gegenkonto = KontoToStr(t.Gegenkonto, true);
        n.GegenkontoNr = t.Gegenkonto;
        n.GegenkontoBez = editor.BezGegenkonto;
        n.SetzeKTR(t.KTR, satzart);
        n.KTRBez = editor.BezKTR;
        n.SetzeKST(t.KST, satzart);
        n.KSTBez = editor.BezKST;
        n.Text = editor.edText->text();
        n.Menge = MengeAusText(editor.edMenge->text(), z.Menge);
        n.ME = editor.lbME->text();
        // Remembers the template, so that the next Return on this line opens the assistant with
        // the same choice.
        n.BuchArt = editor.Buchungsart;
        d->zeilen.Setzen(row, n);
        if (Trim(d->kopf.Row.Buchungstext).isEmpty()) {
            d->kopf.Row.Buchungstext = n.Text;
            d->cbText->setEditText(n.Text);
        }
    }
    d->list->setFocus();
    return result;
}

void TfEditRechnung::hcCaptionSectionClick(int section)
{
    // The list's own header keeps the current order, although the clicks come from the separate
    // caption header. A first click on a column sorts ascending, a second one descending, and a
    // click on another column starts ascending again.
    const QHeaderView *own = d->list->horizontalHeader();
    Qt::SortOrder order = Qt::AscendingOrder;
    if (own->sortIndicatorSection() == section && own->sortIndicatorOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    d->list->horizontalHeader()->setSortIndicator(section, order);
    d->zeilen.sort(section, order);
}

void TfEditRechnung::cbBuchungsartExit()
{
    const QString text = d->cbBuchungsart->currentText();
    // Guards the access to the first character, which holds the key.
    if (text.isEmpty() || !text.at(0).isDigit())
        return;
    const int newKey = text.at(0).digitValue();
    // Choosing the current kind again must not convert the amounts a second time.
    if (newKey == d->kopf.Row.Buchungsschluessel)
        return;
    SetHKLocalInteger(LumerantSection(), u"__BS"_s, newKey);
    // Head and lines are switched in one step. Afterwards the two amount fields show the head's
    // new values, and the refresh works out the sums with the new key.
    BuchungsartWechseln(d->kopf, d->zeilen, newKey);
    d->edBruttoNum->SetValue(d->kopf.Row.FW_Betrag);
    d->edSkontofaehig->SetValue(d->kopf.Row.BetragSkontofaehig);
    d->previousKey = newKey;
    dblRechAufteilungAfterPreload(false);
}

void TfEditRechnung::cbWaehrungExit(QWidget *next)
{
    // Only the step on to the line list counts as the end of the amount input.
    if (next != d->list || next == d->btCancel || !d->pnlAufteilung->isVisibleTo(this))
        return;
    // The lines carry the opposite sign of the head. A gross amount of 119.00 with lines of
    // -119.00 compares 11900 with 11900 and adds nothing; lines of -100.00 leave a difference and
    // start a new line. Whole cents are compared because doubles may differ in the last digits.
    if (Round(d->kopf.Row.FW_Betrag * 100) != Round(-d->zeilen.SummeBrutto() * 100))
        InsertPos(0, 0, -1);
}

void TfEditRechnung::fitTextColumn()
{
    // the text column takes the rest of the list's width, so that the headers reach its edge
    int used = 0;
    for (int c = 0; c < rzSpaltenAnzahl; ++c) {
        if (c != rzText && !d->list->isColumnHidden(c))
            used += d->list->columnWidth(c);
    }
    // With a viewport of 900 and 700 used by the other columns, the text column gets 200. If less
    // than its designed width is left, it keeps that width and the list scrolls sideways.
    const int width = std::max(kColumnWidths[rzText], d->list->viewport()->width() - used);
    // Set only on a difference, because a new header width comes back here through the resize
    // handlers.
    if (d->list->columnWidth(rzText) != width)
        d->list->setColumnWidth(rzText, width);
    for (THeaderControl *h : {d->hcCaption, d->hcSum}) {
        if (h->SectionWidth(rzText) != width)
            h->SetSectionWidth(rzText, width);
    }
}

// Handles the resize of the list, the plus key, F7 and the moment the currency is left. Events it
// does not use up go on to QDialog.
bool TfEditRechnung::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->list->viewport() && event->type() == QEvent::Resize)
        fitTextColumn();
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A plus asks for the next free voucher number. Returning true keeps the sign itself out
        // of the field.
        if (watched == d->edBelegNr && key->text() == u"+"_s) {
            RunGuarded(this, u"edBelegNrKeyPress"_s, [this] { edBelegNrPlus(); });
            return true;
        }
        if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier) {
            QComboBox *combo = qobject_cast<QComboBox *>(watched);
            if (watched == d->edKonto) {
                RunGuarded(this, u"sbSelectKontoClick"_s, [this] { sbSelectKontoClick(); });
                return true;
            }
            // The two number fields have a combo beside them, and F7 opens that one.
            if (watched == d->edFiliale)
                combo = d->cbFiliale;
            else if (watched == d->edZK)
                combo = d->cbZK;
            if (combo && combo->isVisible()) {
                combo->setFocus();
                // F7 works as a switch: a second press closes the open list.
                if (combo->view()->isVisible())
                    combo->hidePopup();
                else
                    combo->showPopup();
                return true;
            }
        }
    }
    if (watched == d->cbWaehrung && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening the combo's own list or switching to another window also takes the focus, but
        // the user has not left the field then.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // Qt has already set the new focus widget when the old one receives FocusOut, so this
            // is where the user is going.
            QWidget *next = QApplication::focusWidget();
            RunGuarded(this, u"cbWaehrungExit"_s, [&] { cbWaehrungExit(next); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Closing ------------------------------------------------------------------------------

bool TfEditRechnung::VerwerfenErlaubt()
{
    // minutes of typing are not thrown away by one Escape
    return !Ungespeichert() ||
           MessageDlg(u"Die Buchung wurde verändert und ist nicht gespeichert. Wollen Sie die "
                      u"Änderungen verwerfen?"_s,
                      mtConfirmation, mbYesNo) == mrYes;
}

void TfEditRechnung::reject()
{
    if (!VerwerfenErlaubt())
        return;
    // nothing was written: the head and the lines are forgotten with the window
    d->kopf.Cancel();
    // QDialog::reject calls done, which would ask the same question again without this mark.
    d->verworfen = true;
    QDialog::reject();
}

void TfEditRechnung::done(int result)
{
    // Escape reaches here through the keyboard navigation, without reject()
    if (result != QDialog::Accepted && !d->verworfen && !VerwerfenErlaubt())
        return;
    // The consent is good for one closing; if the window is used again, it has to ask anew.
    d->verworfen = false;
    // A disabled button says nothing about the user's wish, so the stored preference stays as it
    // is.
    if (d->sbAssistent->isEnabled())
        SetHKLocalInteger(LumerantSection(), u"__Assistent verwenden"_s,
                          d->sbAssistent->isChecked() ? 1 : 0);
    QDialog::done(result);
}

// ---- Head fields ----------------------------------------------------------------------------

namespace {

// The focus is going to the cancel button: the exit handlers stay silent.
bool erNachAbbrechen(QWidget *cancel)
{
    // The exits run when the focus has already moved, so the new focus widget tells where the user
    // went.
    return QApplication::focusWidget() == cancel;
}

} // namespace

// The reason of a refusal in the status line under the head and as a tip at the field; an
// empty text clears it.
void TfEditRechnung::ZeigeHinweis(QWidget *field, const QString &text)
{
    d->lbHinweis->setText(text);
    // Remembers the field, so that typing in it, or leaving it with a good value, clears the hint
    // while other fields leave it standing.
    d->hinweisFeld = text.isEmpty() ? nullptr : field;
    if (text.isEmpty())
        QToolTip::hideText();
    else if (field && field->isVisible())
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field);
}

// Returns whether the date field can be taken over. An empty field passes, because a missing date
// is a matter for later checks and not a typing mistake.
bool TfEditRechnung::DatumLesbar(QLineEdit *edit, const QString &feld)
{
    const QString text = Trim(edit->text());
    if (text.isEmpty() || ParseDateTimeOrZero(text) != 0) {
        if (d->hinweisFeld == edit)
            ZeigeHinweis(nullptr, QString());
        return true;
    }
    // an impossible date (31.02.) stays as typed, to be corrected, instead of vanishing
    if (!d->uebernehmen && edit->isEnabled() && edit->isVisible())
        erRefuse(edit);
    // The hint appears during the save too, when the focus is left where it is.
    ZeigeHinweis(edit, feld + u": \u201e"_s + text + u"\u201c ist kein gültiges Datum."_s);
    return false;
}

QString TfEditRechnung::Hinweis() const
{
    return d->lbHinweis->text();
}

namespace {} // namespace

void TfEditRechnung::edKontoExit()
{
    if (erNachAbbrechen(d->btCancel))
        return;
    // typed since the last exit (or chosen in the picker); read before the number is written
    // back in its own form, which clears the flag
    const bool typed = d->edKonto->isModified();
    const QString text = Trim(d->edKonto->text());
    // the account as shown from the head stays the head's number
    int kontoNr = d->kopf.Row.KontoNr;
    // Text that differs from the head's account is read anew. An emptied field gives 0, which
    // removes the account from the head.
    if (d->edKonto->text() != (kontoNr ? KontoToStr(kontoNr, true) : QString())) {
        kontoNr = 0;
        if (!text.isEmpty() && !ReadTypedKonto(text, true, kontoNr)) {
            if (!d->uebernehmen) {
                erRefuse(d->edKonto);
                ZeigeHinweis(d->edKonto, KontoTextHinweis(text));
            }
            // The head keeps its previous account, and the unreadable text stays in the field.
            return;
        }
    }
    d->kopf.Row.KontoNr = kontoNr;
    d->edKonto->setText(kontoNr ? KontoToStr(kontoNr, true) : QString());
    // setText has just cleared the flag. It is restored because a refusal below leaves the account
    // unconfirmed, and the next exit has to know that it was typed.
    d->edKonto->setModified(typed);
    const TKontenListItem *konto = FindKonto(Firma, kontoNr, 6);
    // the save checks the account itself
    if (d->uebernehmen)
        return;
    if (!konto) {
        d->sbDiversePersKto->setEnabled(false);
        // An imported invoice may name an account that does not exist here; it is not refused at
        // this point. An invoice captured by hand is sent back to the field.
        if (kontoNr != 0 && ParseIntOrZero(d->kopf.Row.Herkunft) == 0) {
            erRefuse(d->edKonto);
            ZeigeHinweis(d->edKonto, KontoHinweis(Firma, kontoNr));
        }
        return;
    }
    if (d->hinweisFeld == d->edKonto)
        ZeigeHinweis(nullptr, QString());
    const TProgramSettings &settings = ProgramSettings();
    const int key = std::abs(d->kopf.FoldedKey());
    // The account's name becomes the booking text if the setting for that side is on, creditors
    // for the kinds 4 and 6 and debtors for 3 and 5, and the text is still empty.
    if ((((key == 4 || key == 6) && settings.ERBuchungstextKreditor) ||
         ((key == 3 || key == 5) && settings.ARBuchungstextDebitor)) &&
        Trim(d->cbText->currentText()).isEmpty()) {
        d->kopf.Row.Buchungstext = Trim(konto->Bezeichnung);
        d->cbText->setEditText(d->kopf.Row.Buchungstext);
    }
    const bool divers = konto->Satzart != 0 && konto->Kontenart == 2;
    d->sbDiversePersKto->setEnabled(divers);
    // The address is found by the account's company, the invoice and the account number. Loading
    // it here means the address button can show it at once.
    if (divers)
        d->divAdresse->LoadData(d->db, u"R"_s, konto->Firmennummer, d->kopf.Row.LfdNr, kontoNr, 0);
    // Terms and currency of the account are proposals for a newly typed or chosen account. Passing
    // through the field of a stored invoice must not replace what it holds.
    if (typed) {
        if (konto->ZahlKond != 0) {
            d->kopf.Row.ZahlkondSchluessel = konto->ZahlKond;
            d->edZK->setText(QString::number(konto->ZahlKond));
            if (const TZahlkondList *terms = CompanyLists().Zahlkond; terms && Firma) {
                // The combo is set silently and cbZKChange is called once below; otherwise it
                // would run twice, or not at all if the index stayed the same.
                const QSignalBlocker blocker(d->cbZK);
                d->cbZK->setCurrentIndex(terms->IndexOf(Firma->Firmennummer, konto->ZahlKond));
            }
            cbZKChange(true);
        }
        // The currency is proposed while there is no amount yet. Later it would give an amount
        // already entered another meaning.
        if (d->kopf.Row.FW_Betrag == 0 && d->cbWaehrung->isEnabled()) {
            if (const TWaehrungList *currencies = CompanyLists().Waehrungen) {
                const QString waehrung = currencies->GetBezeichnung(konto->Waehrung);
                const int index = d->cbWaehrung->findText(TrimTrailing(waehrung));
                if (index >= 0) {
                    d->cbWaehrung->setCurrentIndex(index);
                    d->kopf.Row.Waehrung = d->cbWaehrung->currentText();
                }
            }
        }
        // Cleared before the address dialog opens, so the next exit from the unchanged field
        // neither applies the proposals again nor opens the dialog once more.
        d->edKonto->setModified(false);
        if (divers)
            d->divAdresse->exec();
    }
    // The account has been written into the head by now, so the check sees the new one. If the
    // user does not accept the duplicate, the voucher number is the field to correct.
    if (!BelegDuplikatFrage(BelegExists(), d->kopf.Row.Belegnummer, AlreadyIgnoredBNr)) {
        d->edBelegNr->setFocus();
        d->edBelegNr->selectAll();
    }
}

void TfEditRechnung::sbSelectKontoClick()
{
    // The position in the kind combo decides which of the two lists the picker starts with.
    // Without a choice the index is -1, and since -1 % 2 is -1 in C++ the picker starts with list
    // 0.
    auto dlg = TfKontenselektion::Create(this, Firma, TValidLists{0, 1},
                                         d->cbBuchungsart->currentIndex() % 2 == 1 ? 1 : 0);
    // the picker stands on what the field shows: the stored account, or one typed over it
    int konto = d->kopf.Row.KontoNr;
    // Typed text that cannot be read as an account gives 0, and the picker opens without a preset
    // account.
    if (d->edKonto->text() != KontoToStr(konto, true) &&
        !ReadTypedKonto(d->edKonto->text(), true, konto))
        konto = 0;
    if (konto != 0)
        dlg->SetKontoNr(konto);
    dlg->PosXY(d->edKonto);
    if (dlg->exec() == QDialog::Accepted) {
        d->edKonto->setText(KontoToStr(dlg->KontoNr(), true));
        // Set after setText, which clears the flag. edKontoExit then treats the picked account
        // like a typed one and brings its terms and currency.
        d->edKonto->setModified(true);
        edKontoExit();
    } else if (konto != 0 && d->edKonto->text() != KontoToStr(konto, true)) {
        // left by Escape: the field holds the account the picker stood on, as it read it
        d->edKonto->setText(KontoToStr(konto, true));
        d->edKonto->setModified(true);
        edKontoExit();
    }
    d->edKonto->setFocus();
    d->edKonto->selectAll();
}

void TfEditRechnung::edBelegNrExit()
{
    // During a save the number is checked by PruefeKopf; a question here would come twice.
    if (d->uebernehmen)
        return;
    QWidget *next = QApplication::focusWidget();
    // Going to cancel, to the booking kind or to its check box is no reason to insist on a voucher
    // number.
    if (next == d->btCancel || next == d->cbBuchungsart || next == d->cbOhneWarenwert)
        return;
    if (!CheckIntegerEdit(d->edBelegNr))
        return;
    if (ParseFloatOrZero(d->edBelegNr->text()) == 0) {
        if (d->edBelegNr->isEnabled() && d->edBelegNr->isVisible()) {
            erRefuse(d->edBelegNr);
            ZeigeHinweis(d->edBelegNr, u"Belegnummer: Bitte eine Belegnummer eingeben "
                                       u"(sie darf nicht 0 sein)."_s);
        }
        return;
    }
    // The handler of editingFinished has already put the typed number into the head, so the check
    // looks for that one.
    if (!BelegDuplikatFrage(BelegExists(), d->kopf.Row.Belegnummer, AlreadyIgnoredBNr)) {
        d->edBelegNr->setFocus();
        d->edBelegNr->selectAll();
    }
}

void TfEditRechnung::sbScanDialogClick()
{
    // the voucher number names the image file: digits only (an empty field or "12,5" is
    // no voucher number, although the numeric check lets them pass)
    const QString nummer = d->edBelegNr->text().trimmed();
    bool ok = false;
    const qlonglong value = nummer.toLongLong(&ok);
    // Both tests are needed: the first shows the user a wrong entry in the field, the second
    // demands a whole number above 0.
    if (!CheckIntegerEdit(d->edBelegNr) || !ok || value <= 0) {
        MessageDlg(u"Bevor Sie ein Dokument scannen können, müssen Sie eine gültige "
                   u"Belegnummer eingeben!"_s,
                   mtInformation, mbOK);
        return;
    }
    // The number is passed on in its plain form: "0012" in the field becomes "12".
    ScanDocument(this, QString::number(value));
}

bool TfEditRechnung::ScanButtonOffered() const
{
    // isHidden reflects the button's own state and gives the right answer even before the window
    // is on screen, when isVisible would still be false.
    return !d->sbScanDialog->isHidden();
}

void TfEditRechnung::edBelegNrPlus()
{
    // The sequence depends on cash desk and booking key, so the kind should be chosen before a
    // number is requested.
    const double next = NaechsteBelegNr(Kassennummer, d->kopf.Row.Buchungsschluessel,
                                        ProgramSettings().AlleBuchungsarten);
    // Just the field changes here; the head takes the number when the field is left, as it does
    // with a typed one.
    d->edBelegNr->setText(Format(u"%.0f"_s, {next}));
    d->edBelegNr->selectAll();
    AlreadyIgnoredBNr = false;
}

// Fills the value date from the voucher date and warns if the voucher date lies outside the
// company's current period.
void TfEditRechnung::edBelegDatExit()
{
    if (erNachAbbrechen(d->btCancel) || d->uebernehmen || d->kopf.Row.BelegDat == 0)
        return;
    // The value date is filled if its field is empty, or if the company does not capture it and it
    // was following the voucher date. One that was entered differently stays.
    const auto fillValuta = [this] {
        if (Trim(d->edValuta->text()).isEmpty() ||
            (!d->edValuta->isVisibleTo(this) && d->valutaFolgt)) {
            d->kopf.Row.Valutadatum = d->kopf.Row.BelegDat;
            d->edValuta->setText(IntDateText(d->kopf.Row.Valutadatum));
        }
    };
    const TGeschJahrListItem *gj = Firma ? Firma->AktuellesGJ() : nullptr;
    // There is nothing to warn about without a current fiscal year, with the check switched off,
    // after an earlier "ignore" or for a date the year accepts.
    if (!gj || !ProgramSettings().PruefBelegdatum || AlreadyIgnoredDat ||
        gj->CheckBuchungsdatum(IntDateToDate(d->kopf.Row.BelegDat))) {
        fillValuta();
        return;
    }
    const int answer =
        MessageDlg(Format(u"Das eingegebene Datum ist außerhalb der aktuellen Periode. Die "
                          u"aktuelle Periode der Firma %d ist %s."_s,
                          {Firma->Firmennummer, PeriodToStr12(gj->AktuellePeriode)}),
                   mtWarning, mbOK | mbIgnore);
    // Ignoring keeps the date, fills the value date and silences the warning until a date is typed
    // again. OK leads back to the field without filling the value date.
    if (answer == mrIgnore) {
        fillValuta();
        AlreadyIgnoredDat = true;
    } else {
        d->edBelegDat->setFocus();
    }
}

void TfEditRechnung::edValutaExit()
{
    if (erNachAbbrechen(d->btCancel) || d->uebernehmen || !d->edValuta->isEnabled() ||
        !d->edValuta->isVisible())
        return;
    // An equal date is allowed: with a voucher date of 10.03. the value date 10.03. passes and
    // 09.03. brings the message.
    if (d->kopf.Row.Valutadatum == 0 || d->kopf.Row.Valutadatum >= d->kopf.Row.BelegDat)
        return;
    // "Ignore" leaves the earlier value date in the head; OK goes back to the field with the text
    // selected.
    if (MessageDlg(u"Das Valutadatum muß größer oder gleich dem Buchungsdatum sein!"_s, mtError,
                   mbOK | mbIgnore) != mrIgnore) {
        d->edValuta->setFocus();
        d->edValuta->selectAll();
    }
}

// Brings payment term, discountable amount and their fields into line with the chosen entry of the
// combo. withSender allows it to propose or clear the amount; without it the stored amount is
// merely shown.
void TfEditRechnung::cbZKChange(bool withSender)
{
    const TZahlkondList *terms = CompanyLists().Zahlkond;
    const int index = d->cbZK->currentIndex();
    const TZahlkondListItem *term =
        terms && index >= 0 && index < terms->Count() ? terms->Items(index) : nullptr;
    // Without a term nothing can be discounted, so amount and field are emptied and closed. The
    // key in the head is not touched.
    if (!term) {
        d->kopf.Row.BetragSkontofaehig = 0;
        d->edSkontofaehig->clear();
        if (d->edSkontofaehig->isVisible())
            LockField(d->edSkontofaehig, lockDisabled);
        return;
    }
    // A new term drops the old discountable amount, so the proposal below can act. With a gross
    // amount of 119.00 and 50.00 discountable, a new term with discount gives 119.00 and one
    // without gives 0.
    if (d->kopf.Row.ZahlkondSchluessel != term->Schluessel) {
        d->kopf.Row.ZahlkondSchluessel = term->Schluessel;
        d->kopf.Row.BetragSkontofaehig = 0;
    }
    // While the user types the key the text is left alone, otherwise a first digit that matches a
    // term would be rewritten under the cursor.
    if (!d->edZK->hasFocus())
        d->edZK->setText(QString::number(term->Schluessel));
    if (term->SkontoProzent != 0) {
        // A discountable amount that is already set is kept; the full gross amount is the proposal
        // for an empty one.
        if (d->kopf.Row.BetragSkontofaehig == 0 && withSender)
            d->kopf.Row.BetragSkontofaehig = d->kopf.Row.FW_Betrag;
        LockField(d->edSkontofaehig, lockNone);
    } else {
        if (withSender)
            d->kopf.Row.BetragSkontofaehig = 0;
        LockField(d->edSkontofaehig, lockDisabled);
    }
    if (d->kopf.Row.BetragSkontofaehig != 0)
        d->edSkontofaehig->SetValue(d->kopf.Row.BetragSkontofaehig);
    else
        d->edSkontofaehig->clear();
}

// ---- Saving -------------------------------------------------------------------------------

TfDivAdresseingabe *TfEditRechnung::DivAdresse() const
{
    return d->divAdresse;
}

// Takes over the field being edited, checks the head, prepares a copy of the row, checks the lines
// and stores it all. It returns true once the invoice is stored. On a refusal or a failed save the
// window keeps the typed values and the user can go on.
bool TfEditRechnung::btSaveCloseClick()
{
    TraceMsg(tkProfiling, 0, u"TfEditRechnung.btSaveCloseClick()"_s);
    // Clears the result of an earlier attempt, so a failed save cannot pass for a successful one.
    setResult(mrNone);
    if (IsReadOnly)
        return false;
    // the field being edited is taken over as if it was left
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
            d->uebernehmen = true;
            // Clicking a button or pressing a key need not move the focus, so the exit is
            // triggered by hand. The flag makes the handlers take over the value without their
            // questions, which the checks below raise anyway.
            Q_EMIT edit->editingFinished();
            d->uebernehmen = false;
        }
    }
    d->pnlValidation->show();
    // Painted at once, because the code below does not return to the event loop.
    d->pnlValidation->repaint();
    // Hides the panel in its destructor and so on each of the ways out of this method.
    struct THideValidation
    {
        QWidget *panel;
        ~THideValidation() { panel->hide(); }
    } hideValidation{d->pnlValidation};
    // The checks are part of the save: they read on its short waits, and the window says what
    // waits from their first statement (each check's wait ends before its message).
    const TDatabaseWaitOver waitShown(this);

    const TProgramSettings &settings = ProgramSettings();
    // Gathers what the checks need from the widgets, so that PruefeKopf can work without knowing
    // the dialog.
    TKopfPruefEingabe e;
    e.Firma = Firma;
    e.Zahlkond = CompanyLists().Zahlkond;
    e.BuchPerText = d->edBuchPer->text();
    e.ValutaAktiv = d->edValuta->isEnabled() && d->edValuta->isVisibleTo(this);
    e.FilialeSichtbar = d->cbFiliale->isVisibleTo(this);
    e.FilialeGewaehlt = d->cbFiliale->currentIndex() >= 0;
    e.FilialenVorhanden = d->cbFiliale->count() > 0;
    e.AufteilungSichtbar = d->pnlAufteilung->isVisibleTo(this);
    e.SummeBrutto = d->zeilen.SummeBrutto();
    e.WaehrungText = d->cbWaehrung->currentText();
    e.WaehrungHinweis =
        erWaehrungHinweis(Firma, d->cbWaehrung->currentText(), d->kopf.Row.BelegDat);
    e.SperrdatumIgnorieren = settings.SperrdatumIgnorieren;
    // The two queries are passed as functions, so they run when the check gets to them, each with
    // its own wait display that ends with the query.
    e.BelegExists = [this] {
        const TDatabaseWait wait(d->db, RechnungSpeichernWarteText());
        return BelegExists();
    };
    e.FremdbelegOk = [this](QString &message) {
        const TDatabaseWait wait(d->db, RechnungSpeichernWarteText());
        // Without a company there is no rule for the foreign voucher number, and the check passes.
        return !Firma ||
               ValidateFremdbelegNr(d->db.ShortWaits(), *Firma, d->kopf.Row.Fremdbelegnummer,
                                    message, d->kopf.Row.LfdNr);
    };
    // Besides the verdict the result brings the period read from its text and the account found,
    // and both are used further down.
    const TKopfPruefung p = PruefeKopf(e, d->kopf.Row, AlreadyIgnoredBNr);
    if (!p.Ok) {
        d->edSkontofaehig->SetValue(d->kopf.Row.BetragSkontofaehig);
        // The check names the field by its object name. If no widget has it, the hint still
        // appears in the status line.
        auto *target = findChild<QWidget *>(KopfFeldName(p.Feld));
        ZeigeHinweis(target, p.Hinweis);
        if (target) {
            // the field the focus leaves has been taken over: its exit stays silent
            d->uebernehmen = true;
            target->setFocus();
            d->uebernehmen = false;
            if (auto *edit = qobject_cast<QLineEdit *>(target); edit && p.Markieren)
                edit->selectAll();
        }
        return false;
    }
    TraceMsg(tkProfiling, 0, u"TfEditRechnung.btSaveCloseClick(): validation finished"_s);

    // the head as it is stored; the editor's row stays as typed until the save succeeded
    TRechnungRow kopf = d->kopf.Row;
    // From here on the changes go into the copy. If the save fails, the editor's row still holds
    // what the user typed.
    kopf.Aenderungsdatum = DateToIntDate(Date());
    kopf.Aenderungs_ID = UserKuerzel();
    kopf.Buchungsperiode = p.Periode;
    kopf.Waehrung = d->cbWaehrung->currentText();
    kopf.OhneWarenwert = d->cbOhneWarenwert->isChecked() ? u"1"_s : u"0"_s;
    // Repeated for the save, because the date's exit skips its own filling while a save takes the
    // field over.
    if (!d->edValuta->isVisibleTo(this) && d->valutaFolgt)
        kopf.Valutadatum = kopf.BelegDat;
    // a new invoice, or one whose term or dates changed, is due as its term gives from the
    // dates it is saved with (the check found the term); a stored due date of its own (an
    // imported one) stays while they stay
    const TRechnungRow &gelesen = d->kopf.OldRow;
    if (d->kopf.IsNew || IsAppending || kopf.ZahlkondSchluessel != gelesen.ZahlkondSchluessel ||
        kopf.BelegDat != gelesen.BelegDat || kopf.Valutadatum != gelesen.Valutadatum) {
        // A negative result means that no due date could be derived; the one in the row is then
        // kept.
        if (const int faellig = FaelligDatDerZahlkond(CompanyLists().Zahlkond, kopf); faellig >= 0)
            kopf.FaelligDat = faellig;
    }

    // the exchange rate of the voucher date
    const QString waehrung = d->cbWaehrung->currentIndex() >= 0 || !Firma
                                 ? d->cbWaehrung->currentText()
                                 : Firma->Hauswaehrung;
    kopf.Kursdatum = kopf.BelegDat;
    // An amount in the home currency is stored at the rate 1; a foreign one uses the rate at the
    // voucher date.
    double kurs = 1;
    if (Firma && waehrung != Firma->Hauswaehrung)
        kurs = GetKurs(Firma, p.Konto, waehrung, IntDateToDate(kopf.Kursdatum));
    if (kurs <= 0)
        kurs = 1;
    kopf.Kurs = KursToInt(kurs);
    // Uses the rate as a double and not the integer form stored beside it.
    kopf.Bruttobetrag = BruttoAusFW(kopf.FW_Betrag, kurs);

    TRechnungSpeicherung s;
    s.Umgebung.Firma = Firma;
    s.Umgebung.MWST = CompanyLists().MWST;
    s.Umgebung.BelegDatum = d->kopf.BelegDatum();
    // Has to match the AlphaKTR condition in InitFields, which decides how the lines show the cost
    // unit.
    s.Umgebung.AlphaKTR = (settings.UlxIntegration || settings.ObnIntegration) && Firma &&
                          Firma->KOREStammFirma == -1;
    s.Umgebung.Kurs = kurs;
    s.Neu = d->kopf.IsNew || IsAppending;
    // a line the line editor would refuse is not stored (nor a head key or rate made from it);
    // a stored one kept as it was read stays, and is named once the invoice is saved
    const std::vector<TZeilenBefund> befunde =
        ZeilenBefunde(kopf, d->zeilen.Zeilen(),
                      s.Neu ? std::vector<TRechnungRow>() : d->zeilen.Gelesen(), s.Umgebung);
    // The first changed line with a finding stops the save and is selected for correction.
    // Findings on lines left as they were read do not stop it; they are reported after the save.
    for (const TZeilenBefund &b : befunde) {
        if (!b.Geaendert)
            continue;
        d->list->SelectRow(b.Zeile);
        d->list->setFocus();
        Beep();
        ZeigeHinweis(d->list, ZeilenBefundHinweis(kopf, b));
        return false;
    }
    // For a stored invoice the head as it was read goes along; a new one has no earlier state.
    KopfAusZeilen(kopf, d->zeilen.Zeilen(), s.Umgebung, s.Neu ? nullptr : &d->kopf.OldRow);
    if (!s.Neu)
        KopfBehaeltSchluessel(kopf, d->kopf.OldRow, befunde);
    s.Kopf = kopf;
    // Head and lines are handed over both as they are now and as they were read.
    s.KopfAlt = d->kopf.OldRow;
    s.Zeilen = d->zeilen.Zeilen();
    s.ZeilenAlt = d->zeilen.Gelesen();

    // the one-time address of a sundry personal account goes with the invoice
    const TKontenListItem *konto = p.Konto;
    if (konto && konto->Satzart != 0 && konto->Kontenart == 2) {
        const TDatabaseWait wait(d->db, RechnungSpeichernWarteText());
        // Makes sure the address dialog stands on the key being saved. If that key is loaded
        // already, the texts typed there stay.
        d->divAdresse->LoadData(d->db.ShortWaits(), u"R"_s, konto->Firmennummer, d->kopf.Row.LfdNr,
                                kopf.KontoNr, 0);
        // Copied as a plain number, so the function below holds no pointer into the account list.
        const int firma = konto->Firmennummer;
        // The address is written from within the save and uses the row passed in, because a new
        // invoice has its record number only then.
        s.Adresse = [this, firma](TDatabase &db, const TRechnungRow &k) {
            d->divAdresse->SaveData(db, u"R"_s, firma, k.LfdNr, k.KontoNr, 0);
            TraceMsg(tkProfiling, 0, u"TfEditRechnung.btSaveCloseClick(): adress saved"_s);
        };
    }

    int lfdNr = -1;
    QString hinweis;
    try {
        lfdNr = SpeichereRechnung(d->db, s, &hinweis);
    } catch (const Exception &ex) {
        TraceMsg(tkErrorSQL, 0, u"TfEditRechnung.btSaveCloseClick(): "_s + ex.Message(),
                 ex.Location());
        MessageDlg(u"Beim Speichern des Datensatzes ist ein Fehler aufgetreten!\r\n\r\n"_s +
                       ex.Message() + u"\r\n\r\n"_s,
                   mtError, mbOK);
        // Neither row nor flags have been changed yet, so the user can correct the cause and save
        // again.
        return false;
    }

    if (!hinweis.isEmpty())
        MessageDlg(hinweis, mtInformation, mbOK);
    if (const QString behalten = BehalteneZeilenHinweis(kopf, befunde); !behalten.isEmpty())
        MessageDlg(behalten, mtWarning, mbOK);

    kopf.LfdNr = lfdNr;
    // The stored copy becomes the current and the read state alike. A further save in this window
    // therefore compares with what is now in the database.
    d->kopf.Row = kopf;
    d->kopf.OldRow = kopf;
    d->kopf.IsNew = false;
    LastSavedID = lfdNr;
    ChangesMade = true;
    // The number and period of a newly captured invoice are remembered for the next one; editing
    // an old invoice must not disturb this sequence.
    if (IsAppending)
        MerkeVorerfassung(Kassennummer, kopf.Buchungsschluessel, settings.AlleBuchungsarten,
                          kopf.Belegnummer, kopf.Buchungsperiode);
    // The caller's list is told at once if the setting asks for it and a callback is set.
    if (settings.BeleglisteAktualisieren && OnGespeichert)
        OnGespeichert(lfdNr);
    setResult(mrOk);
    TraceMsg(tkProfiling, 0, u"TfEditRechnung.btSaveCloseClick(): finished"_s);
    return true;
}

void TfEditRechnung::btOKClick()
{
    TraceMsg(tkProfiling, 0, u"TfEditRechnung.btOKClick()"_s);
    if (btSaveCloseClick()) {
        // The save has set mrOk, but the window stays open for the next invoice.
        setResult(mrNone);
        TraceMsg(tkProfiling, 0, u"TfEditRechnung.btOKClick(): starting append new record"_s);
        // The next invoice starts with the company just saved and the same cash desk values.
        StartAppend(d->kopf.Row.Firmennummer, Kassennummer, Kassenkonto, Kassenwaehrung, QString(),
                    LastSavedID);
    }
    TraceMsg(tkProfiling, 0, u"TfEditRechnung.btOKClick(): finished"_s);
}

// Opens the editor modally for a new invoice, with a negative lfdNr, or for a stored one. prepare
// runs when the fields are filled and before the window is shown, so a caller can preset values.
int EditRechnung(TDatabase &db, int firma, int lfdNr, bool readOnly, QWidget *parent,
                 bool *changesMade, const std::function<void(TfEditRechnung &)> &prepare)
{
    TfEditRechnung dlg(db, parent);
    if (lfdNr < 0) {
        dlg.StartAppend(firma, 0, 0, 0, QString(), -1);
    } else if (!dlg.StartEdit(lfdNr, 0, 0, readOnly)) {
        // The invoice could not be loaded: the caller gets "no changes" and the result of a
        // cancelled dialog.
        if (changesMade)
            *changesMade = false;
        return QDialog::Rejected;
    }
    if (prepare)
        prepare(dlg);
    const int result = dlg.exec();
    // Asked separately from the result, because "nächster Beleg" may have saved invoices before
    // the last one was cancelled. The dialog is then rejected although the data has changed.
    if (changesMade)
        *changesMade = dlg.ChangesMade;
    return result;
}

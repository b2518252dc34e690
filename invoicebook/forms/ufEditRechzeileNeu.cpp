/*
 * Edits a complete split line in place: tax key, net, tax, quantity, contra account, cost unit,
 * cost centre and text. Leaving a field runs its exit method through ControlExit, which normalises
 * the text and updates the fields that depend on it; the pickers write into the same fields and
 * call the same exits. The controls hold the line's values, while m_betraegeSchluessel and
 * m_vorschlagGegenkonto remember which key and account have already been worked in, so that
 * passing through a field changes nothing. After the fields are filled from a line, ZeileGezeigt
 * has to run to set this memory. OK collects the fields into a TZeilenEingabe, and PruefeZeile
 * decides.
 */
#include "invoicebook/forms/ufEditRechzeileNeu.h"

#include "foundation/UtStrin.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/forms/CompanyPickerSource.h"
#include "invoicebook/forms/ufWZSelektion.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/AccountEcho.h"
#include "ui/EditNumeric.h"
#include "ui/uTEdit.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for net, tax and quantity. Automatic decimals follow the current user's setting and are off
// when there is no user.
TEditNumeric *rnAmountEdit(QWidget *parent, const QString &name)
{
    auto *e = new TEditNumeric(parent);
    e->setObjectName(name);
    e->SetAutoDezimalPlaces(2);
    e->SetEnableCalculator(true);
    const TUserListItem *user = CurrentUser();
    e->SetAutoDezimal(user && user->AutoDezimal);
    return e;
}

// withKind must match the flag later given to rnParseKonto and KontoToStr for the same field: true
// for the contra account, the company's KORESatzart for cost centre and cost unit. Otherwise the
// field would show a number in one format and read it in another.
TEditNumeric *rnKontoEdit(QWidget *parent, const QString &name, bool withKind)
{
    auto *e = new TEditNumeric(parent);
    e->setObjectName(name);
    e->SetMORVEKKonto(true);
    e->SetMORVEKKontoSA(withKind);
    e->SetAlignment(Qt::AlignRight);
    return e;
}

// A "…" picker; its tip names what it picks and that F7 in the field opens it too.
QToolButton *rnPicker(QWidget *parent, const QString &name, const QString &what)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(u"…"_s);
    b->setToolTip(what + u" auswählen (F7)"_s);
    // Clicking the picker leaves the focus in the field, so the click alone does not run the
    // field's exit method.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *rnLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(8);
    l->setFont(f);
    return l;
}

bool rnParseKonto(const QString &text, bool withKind, int &konto)
{
    return ReadTypedKonto(text, withKind, konto);
}

} // namespace

// AFirma is needed here and not just later, since its KORESatzart fixes the number format of the
// cost fields and their echoes for the editor's lifetime. The lookups, in contrast, read Firma
// when they run.
TfEditRechzeileNeu::TfEditRechzeileNeu(QWidget *AOwner, TFirmenListItem *AFirma,
                                       const QRect &ButtonRectOK, const QRect &ButtonRectCancel,
                                       const QRect &FrameRect)
    : TRechzeileInPlace(AOwner, ButtonRectOK, ButtonRectCancel, FrameRect), Firma(AFirma)
{
    setObjectName(u"fEditRechzeileNeu"_s);
    const bool satzart = Firma && Firma->KORESatzart;
    BuchDat = Date();
    BelegDat = Date();

    pnlBrutto = new QLabel(this);
    pnlBrutto->setObjectName(u"pnlBrutto"_s);
    pnlBrutto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlBrutto->setFrameShape(QFrame::Panel);
    pnlBrutto->setFrameShadow(QFrame::Sunken);
    cbUStSchl = new QComboBox(this);
    cbUStSchl->setObjectName(u"cbUStSchl"_s);
    cbUStSchl->view()->setMinimumWidth(250);
    // The combo must be able to take the focus while its list is open; ustSchlBestaetigt moves the
    // focus on afterwards.
    cbUStSchl->setFocusPolicy(Qt::StrongFocus);
    edUstSchl = new TEditNumeric(this);
    edUstSchl->setObjectName(u"edUstSchl"_s);
    // edUstSchlChange reads the key with toInt, so neither decimals nor thousand separators may
    // appear in the field.
    edUstSchl->SetAutoDezimalPlaces(0);
    edUstSchl->SetAutoThousandSeparator(false);
    edUstSchl->SetAlignment(Qt::AlignHCenter);
    sbSelectUSt = rnPicker(this, u"sbSelectUSt"_s, u"Steuerschlüssel"_s);
    lbUSt = rnLabel(this, u"lbUSt"_s);
    edNetto = rnAmountEdit(this, u"edNetto"_s);
    edSteuer = rnAmountEdit(this, u"edSteuer"_s);
    edSteuer->setEnabled(false);
    edMenge = rnAmountEdit(this, u"edMenge"_s);
    edMenge->setEnabled(false);
    lbME = rnLabel(this, u"lbME"_s);
    lbME->setText(u"STK"_s);
    edGegenkonto = rnKontoEdit(this, u"edGegenkonto"_s, true);
    sbSelectGKto = rnPicker(this, u"sbSelectGKto"_s, u"Gegenkonto"_s);
    lbGegenkonto = rnLabel(this, u"lbGegenkonto"_s);
    edKTR = rnKontoEdit(this, u"edKTR"_s, satzart);
    if (addOnKTR()) {
        // an add-on's cost unit is an alphanumeric key
        edKTR->SetMORVEKKonto(false);
        edKTR->SetAutoDezimalPlaces(-1);
        edKTR->SetAlignment(Qt::AlignLeft);
    }
    sbSelectKTR = rnPicker(this, u"sbSelectKTR"_s, u"Kostenträger"_s);
    lbKTRCaption = rnLabel(this, u"lbKTRCaption"_s);
    edKST = rnKontoEdit(this, u"edKST"_s, satzart);
    sbSelectKST = rnPicker(this, u"sbSelectKST"_s, u"Kostenstelle"_s);
    lbKSTCaption = rnLabel(this, u"lbKSTCaption"_s);
    edText = new QLineEdit(this);
    edText->setObjectName(u"edText"_s);
    edText->setMaxLength(50);
    sbSelectText = rnPicker(this, u"sbSelectText"_s, u"Buchungstext"_s);
    cbText = new QComboBox(this);
    cbText->setObjectName(u"cbText"_s);
    cbText->setGeometry(0, 0, 1, 1);
    cbText->setFocusPolicy(Qt::NoFocus);

    // what each account typed reads as, at once, in the label below it
    fGegenkontoEcho = new TAccountEcho(edGegenkonto, lbGegenkonto, true, [this](int konto) {
        // The lookup goes through this, so a Kassennummer set after construction counts. An empty
        // optional says that the account is unknown, which differs from an account with an empty
        // name.
        const TKontenListItem *gk = gegenkontoItem(konto);
        return gk ? std::optional<QString>(gk->Bezeichnung) : std::nullopt;
    });
    fKSTEcho = new TAccountEcho(edKST, lbKSTCaption, satzart, [this](int kst) {
        const TKSTListItem *item = kstItem(kst);
        return item ? std::optional<QString>(KostenobjektName(*item)) : std::nullopt;
    });
    // An echo works on numbers and cannot resolve an add-on's alphanumeric key. In that case
    // edKTRExit fills the label, and KTRBez reads the name from there.
    if (!addOnKTR()) {
        fKTREcho = new TAccountEcho(edKTR, lbKTRCaption, satzart, [this](int ktr) {
            const TKSTListItem *item = ktrItem(ktr);
            return item ? std::optional<QString>(KostenobjektName(*item)) : std::nullopt;
        });
    }

    // the tab order along the row
    setTabOrder(edUstSchl, edNetto);
    setTabOrder(edNetto, edSteuer);
    setTabOrder(edSteuer, edMenge);
    setTabOrder(edMenge, edGegenkonto);
    setTabOrder(edGegenkonto, edKTR);
    setTabOrder(edKTR, edKST);
    setTabOrder(edKST, edText);
    setTabOrder(edText, btOK);
    setTabOrder(btOK, btCancel);

    // textChanged also fires for setText, so the combo and the caption follow a key that the
    // program enters, such as the one an account proposes.
    connect(edUstSchl, &QLineEdit::textChanged, this, [this] { edUstSchlChange(); });
    // The order matters: the chosen entry is first written into the key field, and the exit method
    // then compares that field with the last key used and splits the amounts.
    connect(cbUStSchl, &QComboBox::activated, this, [this] {
        RunGuarded(this, u"cbUStSchlChange"_s, [this] {
            cbUStSchlChange();
            edUstSchlExit();
        });
    });
    connect(cbText, &QComboBox::activated, this, [this] {
        if (cbText->currentIndex() >= 0)
            edText->setText(cbText->currentText());
        edText->setFocus(Qt::OtherFocusReason);
    });
    connect(sbSelectGKto, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"sbSelectGKtoClick"_s, [this] { sbSelectGKtoClick(); }); });
    connect(sbSelectKST, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"sbSelectKSTClick"_s, [this] { sbSelectKSTClick(); }); });
    connect(sbSelectKTR, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"sbSelectKTRClick"_s, [this] { sbSelectKTRClick(); }); });
    connect(sbSelectUSt, &QToolButton::clicked, this, [this] { sbSelectUStClick(); });
    connect(sbSelectText, &QToolButton::clicked, this, [this] { sbSelectTextClick(); });
}

TfEditRechzeileNeu::~TfEditRechzeileNeu() = default;

TKontenListItem *TfEditRechzeileNeu::gegenkontoItem(int konto) const
{
    return FindGegenkonto(Firma, konto, Kassennummer);
}

// The mask limits which kinds of cost object count as a cost centre. With separate entry of the
// cost unit it is 0x1A, bits 1, 3 and 4; otherwise bit 2 joins in and it is 0x1E. Bit 2 is among
// those ktrItem accepts, so such an object then belongs in the other field.
const TKSTListItem *TfEditRechzeileNeu::kstItem(int kst) const
{
    const int mask = ProgramSettings().ObnIntegration   ? 0xFFFF
                     : Firma && Firma->KSTundKTReingabe ? (1 << 1) | (1 << 3) | (1 << 4)
                                                        : (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4);
    return FindKSTItem(Firma, kst, mask);
}

// With KOAeingabe the number refers to a list of its own. Otherwise it is searched among the cost
// objects of bits 2, 3 and 4, leaving out bit 1, which kstItem accepts.
const TKSTListItem *TfEditRechzeileNeu::ktrItem(int ktr) const
{
    return Firma && Firma->KOAeingabe ? FindKTRItem(Firma, ktr, 0xFFFF)
                                      : FindKSTItem(Firma, ktr, (1 << 2) | (1 << 3) | (1 << 4));
}

QString TfEditRechzeileNeu::GegenkontoBez() const
{
    return fGegenkontoEcho->Name();
}

QString TfEditRechzeileNeu::KSTBez() const
{
    return fKSTEcho->Name();
}

QString TfEditRechzeileNeu::KTRBez() const
{
    return fKTREcho ? fKTREcho->Name() : lbKTRCaption->text();
}

// Asked anew at each use, while the constructor sets up the cost unit field and its echo by it
// once. The setting therefore has to stay the same while an editor exists.
bool TfEditRechzeileNeu::addOnKTR() const
{
    const TProgramSettings &s = ProgramSettings();
    return s.UlxIntegration || s.ObnIntegration;
}

// Fields stand on the upper level of the row, captions on the lower. Each picker is placed from
// the finished geometry of its field, so the field comes first. alphaKTR widens the cost unit
// field from 65 to 100 pixels for alphanumeric keys.
void TfEditRechzeileNeu::SpaltenAnordnen(const std::function<int(int)> &left,
                                         const std::function<int(int)> &width, bool alphaKTR)
{
    const QRect row = RowRect();
    const int y1 = row.top() + 1;
    const int h1 = 21;
    const int y2 = row.top() + 23;
    const int h2 = 15;
    const auto place = [&](QWidget *w, int x, int y, int wd, int h) {
        w->setGeometry(x, y, std::max(1, wd), h);
    };
    const auto after = [&](QWidget *button, QWidget *edit) {
        place(button, edit->geometry().right() + 2, y1, 18, h1);
    };
    place(pnlBrutto, left(rzBrutto), y1, width(rzBrutto), h1);
    place(cbUStSchl, left(rzBrutto), y1, 1, h1);
    place(edUstSchl, left(rzUSt) + 12, y1, width(rzUSt) - 33 + 12, h1);
    after(sbSelectUSt, edUstSchl);
    place(lbUSt, left(rzBrutto) + 2, y2, left(rzSteuer) - left(rzBrutto), h2);
    place(edNetto, left(rzNetto) + 2, y1, width(rzNetto) - 3, h1);
    place(edSteuer, left(rzSteuer) + 2, y1, width(rzSteuer) - 3, h1);
    place(edMenge, left(rzSteuer) + 2, y2, width(rzSteuer) - 28, h2 + 2);
    place(lbME, edMenge->geometry().right() + 2, y2, 24, h2);
    place(edGegenkonto, left(rzGegenkonto) + 3, y1, 65, h1);
    after(sbSelectGKto, edGegenkonto);
    place(lbGegenkonto, left(rzGegenkonto) + 2, y2, width(rzGegenkonto) - 3, h2);
    place(edKTR, left(rzKTR) + 3, y1, alphaKTR ? 100 : 65, h1);
    after(sbSelectKTR, edKTR);
    place(lbKTRCaption, left(rzKTR) + 2, y2, width(rzKTR) - 3, h2);
    place(edKST, left(rzKST) + 3, y1, 65, h1);
    after(sbSelectKST, edKST);
    place(lbKSTCaption, left(rzKST) + 2, y2, width(rzKST) - 3, h2);
    // The column or the OK button limits the text, but 60 pixels remain in any case. In a column
    // 200 wide with the button far away the field gets 176 pixels, from 2 to 177, and the picker
    // takes 179 to 196.
    const int textWidth = std::max(60, std::min(width(rzText) - 24, btOK->x() - left(rzText) - 26));
    place(edText, left(rzText) + 2, y1, textWidth, h1);
    after(sbSelectText, edText);
    // columns that are zero wide take their controls out of sight
    for (QWidget *w : {static_cast<QWidget *>(edKTR), static_cast<QWidget *>(sbSelectKTR),
                       static_cast<QWidget *>(lbKTRCaption)})
        w->setVisible(width(rzKTR) > 0);
}

// Fields that the account or a fixed key has locked are skipped. Before the editor is on screen
// isVisible() is false for each candidate, and the answer is then edText.
QWidget *TfEditRechzeileNeu::FirstControl() const
{
    for (QWidget *w : {static_cast<QWidget *>(edUstSchl), static_cast<QWidget *>(edNetto),
                       static_cast<QWidget *>(edGegenkonto), static_cast<QWidget *>(edText)}) {
        if (w->isEnabled() && w->isVisible())
            return w;
    }
    return edText;
}

// Gives the index into the MWST table, which the combo carries as item data. It is not the row in
// the combo, so it must go to MWSTItem or GetSteuerFaktor, not to setCurrentIndex.
int TfEditRechzeileNeu::selectedIndex() const
{
    const int i = cbUStSchl->currentIndex();
    return i < 0 ? -1 : cbUStSchl->itemData(i).toInt();
}

// Setting the texts clears the modified flags, which marks the amounts as signed and settled for
// the next exit. The gross exists just as the text of pnlBrutto, and ustSchlBestaetigt parses it
// from there.
void TfEditRechzeileNeu::showAmounts(double n, double t, double g)
{
    edNetto->setText(BetragText(n));
    edSteuer->setText(BetragText(t));
    pnlBrutto->setText(BetragText(g) + u' ');
}

// ---- Tax key ---------------------------------------------------------------------------

void TfEditRechzeileNeu::edUstSchlChange()
{
    // Resolves the typed key to a combo entry and its caption while the user is still typing; the
    // amounts are left for the exit method. Text that is no number becomes -1, so a typed -1
    // selects nothing either.
    bool ok = false;
    int key = Trim(edUstSchl->text()).toInt(&ok);
    if (!ok)
        key = -1;
    int select = -1;
    // The sign of the key is ignored in the lookup. BelegDat decides which version of the key is
    // found and must be set before the key. An entry that the combo does not offer gives -1 from
    // findData and clears the selection.
    if (key != MWSTSchluesselAufteilung && key != -1) {
        const int index = MWSTIndex(MWST, Firma, std::abs(key), BelegDat);
        if (index >= 0)
            select = cbUStSchl->findData(index);
    }
    // Setting the index from code does not emit activated, so this does not run back into
    // cbUStSchlChange. Without a selection currentText() is empty and the caption is cleared.
    cbUStSchl->setCurrentIndex(select);
    lbUSt->setText(cbUStSchl->currentText());
}

// Writing the key raises textChanged, and edUstSchlChange then looks the entry up again from the
// text.
void TfEditRechzeileNeu::cbUStSchlChange()
{
    if (const TMWSTListItem *item = MWSTItem(MWST, selectedIndex()))
        edUstSchl->setText(QString::number(item->Schluessel));
}

// Brings the controls into the state that fits the values just filled in. The two memory fields
// must be set before the exits run: the current key then counts as already split, so stored
// amounts are not recalculated and a tax that was corrected by hand stays.
void TfEditRechzeileNeu::ZeileGezeigt(bool neu)
{
    m_betraegeSchluessel = Trim(edUstSchl->text());
    int konto = 0;
    // For an existing line the account counts as known and proposes nothing. For a new line, or an
    // account that cannot be read, -1 lets the account bring its tax key, cost centre and unit.
    m_vorschlagGegenkonto = !neu && rnParseKonto(edGegenkonto->text(), true, konto) ? konto : -1;
    edUstSchlExit();
    edGegenkontoExit();
    edKTRExit();
    edKSTExit();
}

// The amounts are split again just when the key differs from the one they were last split by.
// Tabbing through the field thus leaves a corrected tax alone.
void TfEditRechzeileNeu::edUstSchlExit()
{
    ustSchlBestaetigt(Trim(edUstSchl->text()) != m_betraegeSchluessel);
}

// Sets the colour of the key field and the access to the tax, and on request splits the gross by
// the key. aufteilen false refreshes the controls without touching an amount.
void TfEditRechzeileNeu::ustSchlBestaetigt(bool aufteilen)
{
    // Needed although textChanged calls it too: an unchanged text sends no signal, yet BelegDat or
    // the table may have changed since.
    edUstSchlChange();
    QPalette pal = edUstSchl->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    const TMWSTListItem *item = MWSTItem(MWST, selectedIndex());
    double f = 0;
    if (UStSchlFixiert != 0) {
        // the untaxed rest of a partial base: no tax
        edSteuer->setEnabled(false);
    } else if (!item) {
        // Yellow asks for a key the user can still enter. Where the key is locked, the button
        // colour shows that none is expected.
        pal.setColor(QPalette::Base, edUstSchl->isEnabled() && cbUStSchl->isEnabled()
                                         ? QColor(Qt::yellow)
                                         : palette().color(QPalette::Button));
    } else if (item->Prozentsatz != 0 && !item->nichtAbzgfhg) {
        // Just a key with a percentage whose tax is not marked nichtAbzgfhg opens the tax field
        // and brings a factor. In the other cases f stays 0, so no tax is taken out of the gross.
        edSteuer->setEnabled(true);
        f = item->RueckrechFaktor;
    } else {
        edSteuer->setEnabled(false);
    }
    edUstSchl->setPalette(pal);
    // The gross is the fixed point of a change of key, and net and tax follow from it.
    if (aufteilen) {
        double gross = 0;
        if (TryParseFloat(pnlBrutto->text(), gross)) {
            const TZeilenBetraege b = BetraegeAusBrutto(gross, f);
            showAmounts(b.Netto, b.Steuer, b.Brutto);
        } else {
            // With no readable gross there is nothing to split. Net and tax are emptied as well,
            // so that no amount of the former key remains.
            edNetto->clear();
            edSteuer->clear();
            pnlBrutto->clear();
        }
        // Remembered after the split, so leaving the field once more with this key does not split
        // again.
        m_betraegeSchluessel = Trim(edUstSchl->text());
    }
    // After a choice from the list the focus still sits on the one-pixel combo and has to move on.
    // While the list is open it stays.
    if (cbUStSchl->hasFocus() && cbUStSchl->currentIndex() >= 0 && !cbUStSchl->view()->isVisible())
        FocusNext(cbUStSchl);
}

// ---- Amounts ---------------------------------------------------------------------------

void TfEditRechzeileNeu::edNettoExit()
{
    // A net that cannot be read or lies outside the permitted range is refused and the other
    // amounts stay as they were. Otherwise the typed flag, VZ and the tax factor go to
    // NettoBestaetigt together with the tax now displayed, and its result replaces all three
    // amounts.
    const int index = selectedIndex();
    TraceMsg(tkSettings, 0,
             Format(u"edNettoExit(): Betrag: %s, UStSchl: [%s], SteuerIndex: %d"_s,
                    {edNetto->text(), edUstSchl->text(), index}));
    if (!edNetto->IsNumeric()) {
        Refuse(edNetto, BetragLesbarHinweis(u"Netto"_s, edNetto->text()));
        return;
    }
    if (!BetragImRahmen(edNetto->ValueAsFloat())) {
        Refuse(edNetto, BetragRahmenHinweis(u"Netto"_s));
        return;
    }
    // The table is used just when an entry was found; without one the factor is 0.
    const TMWSTListItem *item = MWSTItem(MWST, index);
    const double factor = item ? MWST->GetSteuerFaktor(index) : 0;
    const TZeilenBetraege b =
        NettoBestaetigt(edNetto->ValueAsFloat(), edNetto->isModified(), VZ, factor,
                        item && item->nichtAbzgfhg, ParseFloatOrZero(edSteuer->text()));
    showAmounts(b.Netto, b.Steuer, b.Brutto);
}

void TfEditRechzeileNeu::edSteuerExit()
{
    if (!edSteuer->IsNumeric()) {
        Refuse(edSteuer, BetragLesbarHinweis(u"Steuer"_s, edSteuer->text()));
        return;
    }
    if (!BetragImRahmen(edSteuer->ValueAsFloat())) {
        Refuse(edSteuer, BetragRahmenHinweis(u"Steuer"_s));
        return;
    }
    // The net goes along with a flag saying whether it could be read, since 0 is also a valid net.
    // The factor is passed for the case that the net must come from the tax.
    const int index = selectedIndex();
    double netto = 0;
    const bool readable = TryParseFloat(edNetto->text(), netto);
    const TZeilenBetraege b =
        SteuerBestaetigt(edSteuer->ValueAsFloat(), edSteuer->isModified(), VZ, readable, netto,
                         MWSTItem(MWST, index) ? MWST->GetSteuerFaktor(index) : 0);
    showAmounts(b.Netto, b.Steuer, b.Brutto);
}

// ---- Contra account and cost objects ---------------------------------------------------

void TfEditRechzeileNeu::edGegenkontoExit()
{
    // An empty account changes nothing: the access to the other fields and the memory of the last
    // account stay as they are.
    if (Trim(edGegenkonto->text()).isEmpty())
        return;
    int konto = 0;
    if (!rnParseKonto(edGegenkonto->text(), true, konto)) {
        Refuse(edGegenkonto, KontoLesbarHinweis(u"Gegenkonto"_s, edGegenkonto->text()));
        return;
    }
    edGegenkonto->setText(KontoToStr(konto, true));
    TKontenListItem *gk = gegenkontoItem(konto);
    // the account the fields already hold proposes nothing again: which fields it takes
    // follows it, the values stay
    const bool vorschlagen = konto != m_vorschlagGegenkonto;
    // Stored before the callback and the proposals, so if one of them leads back here with the
    // same account, it proposes nothing a second time.
    m_vorschlagGegenkonto = konto;
    if (vorschlagen && gk && ProgramSettings().StandardGegenkontoNegativ && OnStandardGegenkonto)
        OnStandardGegenkonto(konto);

    // A fixed tax key locks the net, and the account then has no influence on the key or the
    // amounts.
    edNetto->setEnabled(UStSchlFixiert == 0);
    if (UStSchlFixiert == 0) {
        // The combo's enabled state also records whether the user may choose the key:
        // sbSelectUStClick, the colour in ustSchlBestaetigt and UStListeAktiv in btOKClick depend
        // on it. It must change together with the field.
        const auto keyControls = [this](bool on) {
            edUstSchl->setEnabled(on);
            cbUStSchl->setEnabled(on);
            sbSelectUSt->setVisible(on);
        };
        // the key the account proposes, and the amounts split by it
        const auto proposeKey = [this, vorschlagen](const QString &key) {
            // For a known account the normal exit suffices; it splits just if the key has changed.
            if (!vorschlagen) {
                edUstSchlExit();
                return;
            }
            edUstSchl->setText(key);
            // The split is forced even if the key text is the same, because the branches below may
            // have put a new gross into pnlBrutto just before.
            ustSchlBestaetigt(true);
        };
        if (gk && (gk->IsPersonenkonto() || gk->OhneUst)) {
            keyControls(false);
            if (gk->IsPersonenkonto())
                edNetto->setEnabled(false);
            // A personal account takes the full GesamtBrutto, without tax, with the sign of VZ:
            // -250 becomes 250 for VZ = 1 and -250 for VZ = -1. The label must be filled before
            // proposeKey, which splits what stands there.
            if (vorschlagen && gk->IsPersonenkonto()) {
                const double g = std::fabs(GesamtBrutto) * VZ;
                edNetto->setText(BetragText(g));
                pnlBrutto->setText(BetragText(g) + u' ');
            }
            // An amount typed by hand is meant as the whole amount once no tax applies. A typed
            // net of 100.00 at 19 percent had a gross of 119.00; the gross now becomes 100.00, so
            // the split does not raise the net to 119.00.
            if (vorschlagen && edNettoManual) {
                edSteuer->clear();
                pnlBrutto->setText(edNetto->text() + u' ');
            }
            proposeKey(QString());
        } else if (gk && gk->UStSchl != 0) {
            // The account dictates its key, so the user cannot change it while this account
            // stands.
            keyControls(false);
            proposeKey(QString::number(gk->UStSchl));
        } else if (!edUstSchl->isEnabled()) {
            // The controls are still locked from an earlier account, whose key no longer applies,
            // so they are opened and key 1 is proposed. If they were open already, the user's key
            // stays.
            keyControls(true);
            proposeKey(u"1"_s);
        }
    }

    const bool satzart = Firma && Firma->KORESatzart;
    // This must come before the cost accounting branch below, which clears the cost centre again
    // where the company or the account takes none.
    if (vorschlagen && gk && gk->FixKST != 0) {
        edKST->setText(KontoToStr(gk->FixKST, satzart));
        edKSTExit();
    }
    edMenge->setEnabled(gk && gk->Menge != 0);
    // Unit and quantity follow a new account. For the account already held they stay, so showing a
    // stored line does not lose its quantity.
    if (vorschlagen) {
        if (gk && gk->Menge != 0) {
            lbME->setText(gk->Mengeneinheit);
        } else {
            edMenge->clear();
            lbME->clear();
        }
    }
    // Cost objects are open when both the company and the account use cost accounting. The cost
    // unit is opened just for companies that enter it separately.
    if (Firma && Firma->KORE && gk && gk->KostenrechnungSZ) {
        bool ktrEnabled = false;
        if (Firma->KSTundKTReingabe) {
            const bool was = edKTR->isEnabled();
            edKTR->setEnabled(true);
            sbSelectKTR->show();
            ktrEnabled = true;
            // The focus is led to a field that has just opened, because it was disabled when the
            // user tabbed on and was passed over. The cost unit takes precedence over the cost
            // centre. Showing a stored line moves no focus.
            if (!was && vorschlagen)
                edKTR->setFocus(Qt::OtherFocusReason);
        }
        const bool was = edKST->isEnabled();
        edKST->setEnabled(true);
        sbSelectKST->show();
        if (!was && !ktrEnabled && vorschlagen)
            edKST->setFocus(Qt::OtherFocusReason);
    } else {
        // Values are removed for a newly entered account alone; a stored line keeps its cost
        // objects visible, though locked.
        if (vorschlagen) {
            edKTR->clear();
            edKST->clear();
            lbKTRCaption->clear();
            lbKSTCaption->clear();
        }
        edKTR->setEnabled(false);
        edKST->setEnabled(false);
        sbSelectKTR->hide();
        sbSelectKST->hide();
    }
}

// Checks that the text reads as a number and writes it back in the standard format. Whether the
// cost centre exists is not asked here.
void TfEditRechzeileNeu::edKSTExit()
{
    if (Trim(edKST->text()).isEmpty())
        return;
    const bool satzart = Firma && Firma->KORESatzart;
    int kst = 0;
    if (!rnParseKonto(edKST->text(), satzart, kst)) {
        Refuse(edKST, KontoLesbarHinweis(u"Kostenstelle"_s, edKST->text()));
        return;
    }
    edKST->setText(KontoToStr(kst, satzart));
}

void TfEditRechzeileNeu::edKTRExit()
{
    if (Trim(edKTR->text()).isEmpty())
        return;
    const bool satzart = Firma && Firma->KORESatzart;
    if (addOnKTR()) {
        // an add-on's cost unit is a key, no number: its name comes when it is left
        const TKSTListItem *item = FindKSTItemAlpha(Firma, Trim(edKTR->text()));
        lbKTRCaption->setText(item ? KostenobjektName(*item) : QString());
        return;
    }
    // The numeric case works like edKSTExit; the name below the field comes from the echo, not
    // from here.
    int ktr = 0;
    if (!rnParseKonto(edKTR->text(), satzart, ktr)) {
        Refuse(edKTR, KontoLesbarHinweis(u"Kostenträger"_s, edKTR->text()));
        return;
    }
    edKTR->setText(KontoToStr(ktr, satzart));
}

// ---- Pickers ---------------------------------------------------------------------------

void TfEditRechzeileNeu::sbSelectGKtoClick()
{
    // With a Kassennummer lists 0 and 1 are offered besides list 2.
    const TValidLists lists = Kassennummer != 0 ? TValidLists{0, 1, 2} : TValidLists{2};
    auto dlg = TfKontenselektion::Create(window(), Firma, lists, 2);
    int konto = 0;
    // The picker starts at the account in the field. A konto of 0 means that there is none to
    // restore after Escape.
    if (rnParseKonto(edGegenkonto->text(), true, konto))
        dlg->SetKontoNr(konto);
    dlg->PosXY(edGegenkonto);
    if (dlg->exec() == QDialog::Accepted) {
        edGegenkonto->setText(KontoToStr(dlg->KontoNr(), true));
        edGegenkontoExit();
    } else if (konto != 0) {
        // left by Escape: the field holds the account the picker stood on, as it read it
        edGegenkonto->setText(KontoToStr(konto, true));
        edGegenkontoExit();
    }
    // edGegenkontoExit may have sent the focus to a cost field that just opened. After a pick the
    // user returns to the account instead.
    edGegenkonto->setFocus(Qt::OtherFocusReason);
    edGegenkonto->selectAll();
}

void TfEditRechzeileNeu::sbSelectKSTClick()
{
    const bool satzart = Firma && Firma->KORESatzart;
    // Without an add-on the lists offered match the mask in kstItem, list n corresponding to bit n
    // + 1: lists 0, 2 and 3 stand against bits 1, 3 and 4. If one is changed, the other has to
    // follow, or the picker would offer objects that the field does not recognise.
    const TValidLists lists = addOnKTR()                         ? TValidLists{0}
                              : Firma && Firma->KSTundKTReingabe ? TValidLists{0, 2, 3}
                                                                 : TValidLists{0, 1, 2, 3};
    auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(window(), Firma, lists, 0,
                                                            CompanyKSTKTRSource());
    int kst = 0;
    if (rnParseKonto(edKST->text(), satzart, kst))
        dlg->SetKontoNr(kst);
    dlg->PosXY(edKST);
    if (dlg->exec() == QDialog::Accepted) {
        edKST->setText(KontoToStr(dlg->KontoNr(), satzart));
        edKSTExit();
    } else if (kst != 0) {
        edKST->setText(KontoToStr(kst, satzart));
        edKSTExit();
    }
    edKST->setFocus(Qt::OtherFocusReason);
    edKST->selectAll();
}

void TfEditRechzeileNeu::sbSelectKTRClick()
{
    const bool satzart = Firma && Firma->KORESatzart;
    std::unique_ptr<TfKontenselektion> dlg;
    // KOAeingabe is tested before the add-on, as in ktrItem, where it also decides the list first.
    if (Firma && Firma->KOAeingabe)
        dlg = TfKontenselektion::Create<TfWZSelektion>(window(), Firma, TValidLists::All(), 0);
    else if (addOnKTR())
        dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(window(), Firma, TValidLists{1}, 1,
                                                           CompanyKSTKTRSource());
    else
        dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(window(), Firma, TValidLists{1, 2, 3}, 1,
                                                           CompanyKSTKTRSource());
    int ktr = 0;
    if (addOnKTR())
        dlg->SetKontoNrAlpha(Trim(edKTR->text()));
    else if (rnParseKonto(edKTR->text(), satzart, ktr))
        dlg->SetKontoNr(ktr);
    dlg->PosXY(edKTR);
    if (dlg->exec() == QDialog::Accepted) {
        // With an add-on, a KontoNr() of -1 means that the choice has no number, and its
        // alphanumeric key is taken. edKTRExit then looks up the name.
        if (addOnKTR() && dlg->KontoNr() == -1)
            edKTR->setText(dlg->KontoNrAlpha());
        else
            edKTR->setText(KontoToStr(dlg->KontoNr(), satzart));
        edKTRExit();
    } else if (!addOnKTR() && ktr != 0) {
        edKTR->setText(KontoToStr(ktr, satzart));
        edKTRExit();
    }
    edKTR->setFocus(Qt::OtherFocusReason);
    edKTR->selectAll();
}

void TfEditRechzeileNeu::sbSelectUStClick()
{
    // A disabled combo means that the key is given by the account, so there is nothing to choose.
    if (!cbUStSchl->isEnabled())
        return;
    // The combo is moved to the button, since its popup opens where it stands.
    cbUStSchl->setGeometry(sbSelectUSt->x(), sbSelectUSt->y(), 1, 21);
    cbUStSchl->setFocus(Qt::OtherFocusReason);
    cbUStSchl->showPopup();
}

void TfEditRechzeileNeu::sbSelectTextClick()
{
    // The list is made as wide as its longest text plus 6 pixels, but at least as wide as the
    // field with its button.
    int widest = 0;
    for (int i = 0; i < cbText->count(); ++i)
        widest = std::max(widest, cbText->fontMetrics().horizontalAdvance(cbText->itemText(i)));
    const int minWidth = sbSelectText->geometry().right() - edText->x();
    cbText->view()->setMinimumWidth(std::max(minWidth, widest + 6));
    cbText->setGeometry(edText->x(), edText->y(), 1, edText->height());
    cbText->showPopup();
}

// ---- Keys and exits --------------------------------------------------------------------

bool TfEditRechzeileNeu::EditorKey(QWidget *target, QKeyEvent *event)
{
    // F7 opens the picker of the field it is pressed in and counts as handled even where a field
    // has none.
    if (event->key() == Qt::Key_F7 && event->modifiers() == Qt::NoModifier) {
        RunGuarded(this, u"cbF7Down"_s, [&] {
            if (target == edGegenkonto)
                sbSelectGKtoClick();
            else if (target == edKST)
                sbSelectKSTClick();
            else if (target == edKTR)
                sbSelectKTRClick();
            else if (target == edUstSchl || target == cbUStSchl)
                sbSelectUStClick();
            else if (target == edText)
                sbSelectTextClick();
        });
        return true;
    }
    if (target == edNetto && event->text().size() == 1) {
        const QChar c = event->text().at(0);
        if (c == u'B' || c == u'b') {
            RunGuarded(this, u"edNettoKeyPress"_s, [this] {
                // B declares the typed figure to be a gross, from which net and tax are derived.
                // An unmodified figure has been settled before, so B just moves on.
                if (edNetto->isModified()) {
                    const int index = selectedIndex();
                    const TMWSTListItem *item = MWSTItem(MWST, index);
                    // Tax marked nichtAbzgfhg is not taken out of the gross: the factor is 0, as
                    // in ustSchlBestaetigt.
                    const double rueck = item && !item->nichtAbzgfhg ? item->RueckrechFaktor : 0;
                    const TZeilenBetraege b =
                        BruttoImNettofeld(ParseFloatOrZero(edNetto->text()), VZ, rueck);
                    // the values carry their sign now: the exit below keeps them
                    showAmounts(b.Netto, b.Steuer, b.Brutto);
                }
                FocusNext(edNetto);
            });
            return true;
        }
        // edGegenkontoExit needs this to know that the net came from the user when an account
        // without tax is entered. Backspace and cursor keys do not count.
        if (c.unicode() >= 32 && c.unicode() <= 122)
            edNettoManual = true;
    }
    return false;
}

void TfEditRechzeileNeu::ControlExit(QWidget *control, QWidget *next)
{
    // An entry that is being given up is not checked, so an unreadable value does not stand in the
    // way of Cancel.
    if (MovingToCancel(next))
        return;
    RunGuarded(this, u"TfEditRechzeileNeu.Exit"_s, [&] {
        if (control == edUstSchl || control == cbUStSchl)
            edUstSchlExit();
        else if (control == edNetto)
            edNettoExit();
        else if (control == edSteuer)
            edSteuerExit();
        else if (control == edGegenkonto)
            edGegenkontoExit();
        else if (control == edKST)
            edKSTExit();
        else if (control == edKTR)
            edKTRExit();
    });
}

// ---- OK --------------------------------------------------------------------------------

void TfEditRechzeileNeu::btOKClick()
{
    // The fields are first checked for readable content, then handed over together to PruefeZeile.
    // Its corrections go back into the fields before its verdict is looked at, and the line is
    // accepted just if it is Ok.
    RunGuarded(this, u"TfEditRechzeileNeu.btOKClick"_s, [this] {
        const bool satzart = Firma && Firma->KORESatzart;
        // each refusal names its field and why
        const auto number = [this](QLineEdit *edit, bool lastDigitIsGroup, const QString &feld) {
            if (CheckKontoEdit(edit, lastDigitIsGroup))
                return true;
            Refuse(edit, KontoLesbarHinweis(feld, edit->text()));
            return false;
        };
        const auto amount = [this](TEditNumeric *edit, const QString &feld) {
            if (!CheckNumericEdit(edit)) {
                Refuse(edit, BetragLesbarHinweis(feld, edit->text()));
                return false;
            }
            if (!BetragImRahmen(edit->ValueAsFloat())) {
                Refuse(edit, BetragRahmenHinweis(feld));
                return false;
            }
            return true;
        };
        if (!number(edGegenkonto, true, u"Gegenkonto"_s))
            return;
        // An add-on's cost unit may contain letters and would fail the number check.
        if (!addOnKTR() && !number(edKTR, satzart, u"Kostenträger"_s))
            return;
        if (!number(edKST, satzart, u"Kostenstelle"_s) || !amount(edNetto, u"Netto"_s) ||
            !amount(edSteuer, u"Steuer"_s))
            return;

        TZeilenEingabe e;
        e.Firma = Firma;
        // Tells the check whether the user could have chosen a key at all, or whether it was
        // locked by the account.
        e.UStListeAktiv = cbUStSchl->isEnabled();
        e.UStGewaehlt = selectedIndex() >= 0;
        if (const TMWSTListItem *item = MWSTItem(MWST, selectedIndex()))
            e.UStSchl = item->Schluessel;
        bool keyRead = false;
        // The typed number goes along separately from the entry found, so a key that the table
        // lacks can be told from an empty field, which gives -1.
        const int key = Trim(edUstSchl->text()).toInt(&keyRead);
        e.UStSchlFeld = keyRead ? key : -1;
        e.UStSchlFixiert = UStSchlFixiert != 0;
        e.Gegenkonto = edGegenkonto->text();
        e.KTR = edKTR->text();
        e.KTRAktiv = edKTR->isEnabled();
        e.KST = edKST->text();
        e.KSTAktiv = edKST->isEnabled();
        e.Herkunft = Herkunft;
        e.Kassennummer = Kassennummer;
        e.BuchDat = BuchDat;
        e.BelegDat = BelegDat;
        e.Menge = edMenge->text();
        e.ME = lbME->text();
        e.MWST = MWST;
        e.VZ = VZ;
        e.BS = BS;
        const TZeilenPruefung r = PruefeZeile(e);
        // These corrections apply to a refused line too, so the user sees the field emptied or the
        // lock named below it.
        if (r.KTRLeeren)
            edKTR->clear();
        if (r.KSTLeeren)
            edKST->clear();
        if (r.KTRGesperrt)
            lbKTRCaption->setText(r.KTRCaption);
        if (r.KSTGesperrt)
            lbKSTCaption->setText(r.KSTCaption);
        // Through the exit method the corrected key also splits the gross anew; writing the text
        // alone would leave the amounts of the old key.
        if (r.KorrigierterUStSchl != 0) {
            edUstSchl->setText(QString::number(r.KorrigierterUStSchl));
            edUstSchlExit();
        }
        if (!r.Ok) {
            // A result that names none of the three fields tested here leads to the contra
            // account.
            QWidget *field = r.Feld == TZeilenFeld::UstSchl ? static_cast<QWidget *>(edUstSchl)
                             : r.Feld == TZeilenFeld::KTR   ? static_cast<QWidget *>(edKTR)
                             : r.Feld == TZeilenFeld::KST   ? static_cast<QWidget *>(edKST)
                                                            : static_cast<QWidget *>(edGegenkonto);
            // After a correction of the key the focus moves to the field without a hint, as the
            // new key and amounts are already in place for the user to confirm with another OK.
            if (r.KorrigierterUStSchl != 0)
                field->setFocus(Qt::OtherFocusReason);
            else if (!field->isEnabled())
                // a key the user cannot change (fixed, or the account's): said at the
                // first field open to input
                Refuse(edGegenkonto->isEnabled() ? static_cast<QWidget *>(edGegenkonto)
                                                 : static_cast<QWidget *>(edText),
                       r.Hinweis);
            else
                Refuse(field, r.Hinweis); // a silent jump to the field would say nothing
            return;
        }
        // The editor closes with the checked values still in its fields.
        Done(mrOk);
    });
}

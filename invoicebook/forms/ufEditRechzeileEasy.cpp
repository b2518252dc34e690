/*
 * Lets the user book one split line from a template: the chosen entry of GespBuchungList() fixes
 * tax key, account and text, and net, tax and gross are kept consistent around it. The controls
 * themselves hold the amounts, with the gross read back from the text of pnlBrutto. Choosing a
 * template runs cbBuchungsartChange, which sets Buchungsart and MWSTListIndex; the exit methods
 * and the OK check then work from these two. Firma, MWST, VZ and the dates are public fields that
 * have to be set before the editor is shown, because showing it already applies a template. A
 * typed amount gets its sign from VZ once, when its field is left.
 */
#include "invoicebook/forms/ufEditRechzeileEasy.h"

#include "foundation/UtStrin.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/EditNumeric.h"
#include "ui/uTEdit.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether decimals are set automatically follows the current user's setting; with no user it is
// off.
TEditNumeric *reAmountEdit(QWidget *parent, const QString &name)
{
    auto *e = new TEditNumeric(parent);
    e->setObjectName(name);
    e->SetAutoDezimalPlaces(2);
    e->SetEnableCalculator(true);
    const TUserListItem *user = CurrentUser();
    e->SetAutoDezimal(user && user->AutoDezimal);
    return e;
}

} // namespace

// BS_ is kept in m_bs and selects the templates offered. The controls get no useful geometry here;
// SpaltenAnordnen places them over the columns.
TfEditRechzeileEasy::TfEditRechzeileEasy(QWidget *AOwner, int BS_, const QRect &ButtonRectOK,
                                         const QRect &ButtonRectCancel, const QRect &FrameRect)
    : TRechzeileInPlace(AOwner, ButtonRectOK, ButtonRectCancel, FrameRect), m_bs(BS_)
{
    setObjectName(u"fEditRechzeileEasy"_s);
    BuchDat = Date();

    pnlBrutto = new QLabel(this);
    pnlBrutto->setObjectName(u"pnlBrutto"_s);
    pnlBrutto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlBrutto->setFrameShape(QFrame::Panel);
    pnlBrutto->setFrameShadow(QFrame::Sunken);
    pnlBuchungsart = new QLabel(this);
    pnlBuchungsart->setObjectName(u"pnlBuchungsart"_s);
    QFont bold = pnlBuchungsart->font();
    bold.setBold(true);
    bold.setPointSize(8);
    pnlBuchungsart->setFont(bold);
    QPalette purple = pnlBuchungsart->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    pnlBuchungsart->setPalette(purple);
    pnlBuchungsart->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter turns the mouse release on it into opening the
    // template list.
    pnlBuchungsart->installEventFilter(this);
    cbBuchungsart = new QComboBox(this);
    cbBuchungsart->setObjectName(u"cbBuchungsart"_s);
    // The combo itself is laid out one pixel wide and serves just for its popup, so the list needs
    // a width of its own.
    cbBuchungsart->view()->setMinimumWidth(250);
    edNetto = reAmountEdit(this, u"edNetto"_s);
    edSteuer = reAmountEdit(this, u"edSteuer"_s);
    edSteuer->setEnabled(false);
    edMenge = reAmountEdit(this, u"edMenge"_s);
    edMenge->setEnabled(false);
    lbME = new QLabel(this);
    lbME->setObjectName(u"lbME"_s);
    edText = new QLineEdit(this);
    edText->setObjectName(u"edText"_s);
    edText->setMaxLength(50);
    sbSelectText = new QToolButton(this);
    sbSelectText->setObjectName(u"sbSelectText"_s);
    sbSelectText->setText(u"…"_s);
    sbSelectText->setToolTip(u"Buchungstext auswählen (F7)"_s);
    // Without focus the button leaves the cursor in the field, so a click on it does not count as
    // leaving that field.
    sbSelectText->setFocusPolicy(Qt::NoFocus);
    cbText = new QComboBox(this);
    cbText->setObjectName(u"cbText"_s);
    cbText->setGeometry(0, 0, 1, 1);
    cbText->setFocusPolicy(Qt::NoFocus);

    setTabOrder(edNetto, edSteuer);
    setTabOrder(edSteuer, edMenge);
    setTabOrder(edMenge, edText);
    setTabOrder(edText, btOK);
    setTabOrder(btOK, btCancel);

    // the templates of the head's key and those for every key, by name
    TStringObjectList templates;
    GespBuchungList().FillStringList(templates, m_bs);
    std::stable_sort(templates.begin(), templates.end(),
                     [](const TStringObject &a, const TStringObject &b) {
                         return AnsiCompareText(a.Text, b.Text) < 0;
                     });
    for (const TStringObject &t : templates)
        cbBuchungsart->addItem(t.Text, t.Object);
    // Adding the first item to an empty combo selects it. Going back to -1 lets showEvent see that
    // no template has been applied yet.
    cbBuchungsart->setCurrentIndex(-1);
    // the combo's list closes: the amount is next
    cbBuchungsart->view()->window()->installEventFilter(this);

    // The activated signal comes from a choice by the user, not from setCurrentIndex, which is why
    // showEvent calls cbBuchungsartChange itself.
    connect(cbBuchungsart, &QComboBox::activated, this, [this] {
        RunGuarded(this, u"cbBuchungsartChange"_s, [this] { cbBuchungsartChange(); });
    });
    connect(cbText, &QComboBox::activated, this, [this] {
        if (cbText->currentIndex() >= 0)
            edText->setText(cbText->currentText());
        edText->setFocus(Qt::OtherFocusReason);
    });
    connect(sbSelectText, &QToolButton::clicked, this, [this] { sbSelectTextClick(); });
}

TfEditRechzeileEasy::~TfEditRechzeileEasy() = default;

// The row has two levels, fields at y1 and captions at y2. The order counts where a control is
// placed from the finished geometry of another: lbME after edMenge, sbSelectText and cbText after
// edText. btOK must already have its position, since it limits the text field.
void TfEditRechzeileEasy::SpaltenAnordnen(const std::function<int(int)> &left,
                                          const std::function<int(int)> &width)
{
    const QRect row = RowRect();
    const int y1 = row.top() + 1;
    const int y2 = row.top() + 23;
    // A narrow or hidden column can give a zero or negative width; at least one pixel is kept.
    const auto place = [](QWidget *w, int x, int y, int wd, int h) {
        w->setGeometry(x, y, std::max(1, wd), h);
    };
    place(pnlBrutto, left(rzBrutto), y1, width(rzBrutto), 21);
    place(pnlBuchungsart, left(rzBrutto) + 2, y2, left(rzSteuer) - left(rzBrutto), 15);
    place(cbBuchungsart, left(rzBrutto) + 2, y2, 1, 15);
    place(edNetto, left(rzNetto) + 2, y1, width(rzNetto) - 3, 21);
    place(edSteuer, left(rzSteuer) + 2, y1, width(rzSteuer) - 3, 21);
    // The 28 pixels leave room for the unit. In a column at 0 that is 100 wide, edMenge covers 2
    // to 73 and lbME 75 to 98.
    place(edMenge, left(rzSteuer) + 2, y2, width(rzSteuer) - 28, 17);
    place(lbME, edMenge->geometry().right() + 2, y2, 24, 15);
    // The tighter of two limits wins, the column rzUlxKTR or the OK button. The deductions hold
    // the picker beside the field: with the button as limit, the picker's last pixel lies 6 before
    // btOK->x().
    const int textWidth =
        std::min(left(rzUlxKTR) - left(rzGegenkonto) - 24, btOK->x() - left(rzGegenkonto) - 26);
    place(edText, left(rzGegenkonto) + 2, y1, textWidth, 21);
    place(sbSelectText, edText->geometry().right() + 2, y1, 18, 21);
    cbText->move(edText->x(), edText->y());
}

QWidget *TfEditRechzeileEasy::FirstControl() const
{
    return edNetto;
}

// QLineEdit::setText clears the modified flag. Amounts shown here therefore count as already
// signed, and the exit methods do not apply VZ to them again. The gross must stay readable as a
// number, because cbBuchungsartChange parses it back from the label.
void TfEditRechzeileEasy::showAmounts(double n, double t, double g)
{
    edNetto->setText(BetragText(n));
    edSteuer->setText(BetragText(t));
    pnlBrutto->setText(BetragText(g) + u' ');
}

void TfEditRechzeileEasy::showEvent(QShowEvent *event)
{
    TRechzeileInPlace::showEvent(event);
    // Applies the first template and opens the list when nothing is selected yet. On a later show
    // the selection stands, so amounts and text are not overwritten. With no templates nothing is
    // chosen and Buchungsart keeps its value.
    if (cbBuchungsart->currentIndex() < 0 && cbBuchungsart->count() > 0) {
        cbBuchungsart->setCurrentIndex(0);
        RunGuarded(this, u"FormActivate"_s, [this] {
            cbBuchungsartChange();
            sbSelectBuchungsartClick();
        });
    }
}

// Applies the selected template to the row. The item data is an index into GespBuchungList(), not
// the combo's own row, since the combo is sorted by name; an index outside the list leaves
// everything as it is.
void TfEditRechzeileEasy::cbBuchungsartChange()
{
    TraceMsg(tkOther, 0,
             u"TfEditRechzeileEasy.cbBuchungsartChange(): %1"_s.arg(cbBuchungsart->currentIndex()));
    if (cbBuchungsart->currentIndex() < 0)
        return;
    const int index = cbBuchungsart->currentData().toInt();
    if (index < 0 || index >= GespBuchungList().Count())
        return;
    const TGespBuchungListItem &t = *GespBuchungList().Items(index);
    pnlBuchungsart->setText(t.Bezeichnung);
    Buchungsart = index;
    const int before = MWSTListIndex;
    if (t.UStSchl > 0) {
        edSteuer->setEnabled(true);
        MWSTListIndex = MWSTIndex(MWST, Firma, t.UStSchl, Now());
    } else {
        edSteuer->setEnabled(false);
        MWSTListIndex = -1;
    }
    // A different tax entry splits the existing gross anew. With the same entry net and tax stay,
    // including a tax corrected by hand, and just the gross is added up again.
    if (MWSTListIndex != before) {
        const TMWSTListItem *item = MWSTItem(MWST, MWSTListIndex);
        const TZeilenBetraege b = NeuAufteilen(ParseFloatOrZero(pnlBrutto->text()), item != nullptr,
                                               item ? item->RueckrechFaktor : 0);
        showAmounts(b.Netto, b.Steuer, b.Brutto);
    } else {
        const double n = ParseFloatOrZero(edNetto->text());
        const double s = ParseFloatOrZero(edSteuer->text());
        showAmounts(n, s, n + s);
    }
    // The template's text replaces whatever the field held, typed text included. The cursor goes
    // to the start so that a long text shows its beginning.
    edText->setText(t.Buchungstext);
    edText->setCursorPosition(0);
    const TKontenListItem *gk = FindKonto(Firma, t.Gegenkonto, 7);
    // A quantity is taken just for an account that has one. Otherwise it is cleared as well as
    // disabled, because VorlagenZeile reads the field's text whether or not it is enabled.
    if (gk && gk->Menge != 0) {
        edMenge->setEnabled(true);
        lbME->setText(gk->Mengeneinheit);
    } else {
        edMenge->clear();
        lbME->clear();
        edMenge->setEnabled(false);
    }
}

void TfEditRechzeileEasy::sbSelectBuchungsartClick()
{
    // The popup opens where its combo stands, so the combo is first moved onto the label. When the
    // list closes, eventFilter passes the focus to the net.
    cbBuchungsart->setGeometry(pnlBuchungsart->x(), pnlBuchungsart->y(), 1, 15);
    cbBuchungsart->setFocus(Qt::OtherFocusReason);
    cbBuchungsart->showPopup();
}

void TfEditRechzeileEasy::edNettoExit()
{
    if (!edNetto->IsNumeric()) {
        Refuse(edNetto, BetragLesbarHinweis(u"Netto"_s, edNetto->text()));
        return;
    }
    if (!BetragImRahmen(edNetto->ValueAsFloat())) {
        Refuse(edNetto, BetragRahmenHinweis(u"Netto"_s));
        return;
    }
    const bool modified = edNetto->isModified();
    // VZ is applied to typed input alone. With VZ = -1 a typed 100 becomes -100; on the next exit
    // the field is unmodified and stays -100, where a second multiplication would turn it back to
    // 100. In the same way the tax is computed anew just for a typed net, so a corrected tax
    // survives tabbing through.
    const double n = modified ? edNetto->ValueAsFloat() * VZ : edNetto->ValueAsFloat();
    double t = 0;
    if (modified) {
        t = MWSTListIndex >= 0 && MWST ? MWST->GetSteuerFaktor(MWSTListIndex) * n : 0;
        TraceMsg(tkValue, 0, Format(u"TfEditRechzeileEasy.edNettoExit(): Netto = %.2n"_s, {n}));
        TraceMsg(tkValue, 0, Format(u"TfEditRechzeileEasy.edNettoExit(): Steuer = %.2n"_s, {t}));
    } else {
        t = ParseFloatOrZero(edSteuer->text());
    }
    // Net and tax are rounded before they are added, so the gross is the sum of the figures
    // displayed. A net of 10.03 at factor 0.19 gives 1.9057, shown as 1.91, and a gross of 11.94.
    showAmounts(Cents(n), Cents(t), Cents(Cents(n) + Cents(t)));
}

void TfEditRechzeileEasy::edSteuerExit()
{
    if (!edSteuer->IsNumeric()) {
        Refuse(edSteuer, BetragLesbarHinweis(u"Steuer"_s, edSteuer->text()));
        return;
    }
    if (!BetragImRahmen(edSteuer->ValueAsFloat())) {
        Refuse(edSteuer, BetragRahmenHinweis(u"Steuer"_s));
        return;
    }
    const double t =
        edSteuer->isModified() ? edSteuer->ValueAsFloat() * VZ : edSteuer->ValueAsFloat();
    TraceMsg(tkValue, 0, Format(u"TfEditRechzeileEasy.edSteuerExit(): Steuer = %.2n"_s, {t}));
    double n = 0;
    // A readable net is left alone, so the tax may differ from the computed one. If the net cannot
    // be read, it is derived from the tax: 19.00 at factor 0.19 gives 100.00. A factor of 0 gives
    // a net of 0 instead of a division by zero.
    if (!TryParseFloat(edNetto->text(), n)) {
        const double f = MWSTListIndex >= 0 && MWST ? MWST->GetSteuerFaktor(MWSTListIndex) : 0;
        n = f != 0 ? t / f : 0;
    }
    TraceMsg(tkValue, 0, Format(u"TfEditRechzeileEasy.edSteuerExit(): Netto = %.2n"_s, {n}));
    showAmounts(Cents(n), Cents(t), Cents(Cents(n) + Cents(t)));
}

void TfEditRechzeileEasy::sbSelectTextClick()
{
    // The list spans the text field and its button, although the combo it belongs to is one pixel
    // wide.
    cbText->view()->setMinimumWidth(sbSelectText->geometry().right() - edText->x());
    cbText->setGeometry(edText->x(), edText->y(), 1, edText->height());
    cbText->showPopup();
}

bool TfEditRechzeileEasy::EditorKey(QWidget *target, QKeyEvent *event)
{
    // F7 opens the text list from the text field and the template list from either amount. It
    // counts as handled in the other fields too, where it opens nothing.
    if (event->key() == Qt::Key_F7 && event->modifiers() == Qt::NoModifier) {
        if (target == edText)
            sbSelectTextClick();
        else if (target == edNetto || target == edSteuer)
            sbSelectBuchungsartClick();
        return true;
    }
    if (target == edNetto && event->text().size() == 1) {
        const QChar c = event->text().at(0);
        if (c == u'B' || c == u'b') {
            // B declares the typed figure to be a gross. With VZ = -1 and a back-calculation
            // factor of 1/6, a typed 120 gives g = -120 and n = -100; the field gets 100, and
            // edNettoExit makes it -100 again. An unmodified amount is already a net, so B then
            // just moves on.
            if (edNetto->isModified()) {
                const double g = std::fabs(ParseFloatOrZero(edNetto->text())) * VZ;
                const TMWSTListItem *item = MWSTItem(MWST, MWSTListIndex);
                const double n = item ? g - item->RueckrechFaktor * g : g;
                edNetto->setText(BetragText(std::fabs(n)));
                // the exit below gives the net its sign and computes the tax
                edNetto->setModified(true);
            }
            FocusNext(edNetto);
            return true;
        }
        // Characters from the space to z count as typing; cursor keys carry no text and Backspace
        // lies below 32.
        if (c.unicode() >= 32 && c.unicode() <= 122)
            edNettoManual = true;
    }
    return false;
}

void TfEditRechzeileEasy::ControlExit(QWidget *control, QWidget *next)
{
    // On the way to Cancel the amounts are not checked, so an unreadable one does not stop the
    // user from giving up the line.
    if (MovingToCancel(next))
        return;
    RunGuarded(this, u"TfEditRechzeileEasy.Exit"_s, [&] {
        if (control == edNetto)
            edNettoExit();
        else if (control == edSteuer)
            edSteuerExit();
    });
}

bool TfEditRechzeileEasy::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlBuchungsart && event->type() == QEvent::MouseButtonRelease) {
        sbSelectBuchungsartClick();
        return true;
    }
    if (cbBuchungsart && watched == cbBuchungsart->view()->window() &&
        event->type() == QEvent::Hide) {
        // This runs whether the list closed by a choice or by Escape. Selecting the whole amount
        // lets the next digit replace it.
        edNetto->setFocus(Qt::OtherFocusReason);
        edNetto->selectAll();
    }
    return TRechzeileInPlace::eventFilter(watched, event);
}

// Builds the line in the form ZeilenMangel checks, without amounts. With either add-on integration
// the cost unit is 0, because the template's number does not apply there. A missing BelegDat falls
// back to the booking date.
TZeilenWerte TfEditRechzeileEasy::VorlagenZeile(const TGespBuchungListItem &t) const
{
    const TProgramSettings &s = ProgramSettings();
    TZeilenWerte w;
    w.Gegenkonto = t.Gegenkonto;
    w.KST = t.KST;
    w.KTR = s.UlxIntegration || s.ObnIntegration ? 0 : t.KTR;
    w.UStSchl = t.UStSchl;
    w.Menge = MengeAusText(edMenge->text(), 0);
    w.ME = lbME->text();
    w.Kasse = Kassennummer;
    w.BelegDat = BelegDat != 0 ? BelegDat : BuchDat;
    w.BuchDat = BuchDat;
    return w;
}

// Checks run from the fields to the template's data, and the first one that fails ends the method
// with the editor still open. Done(mrOk) is reached when none has objected.
void TfEditRechzeileEasy::btOKClick()
{
    RunGuarded(this, u"TfEditRechzeileEasy.btOKClick"_s, [this] {
        if (!CheckNumericEdit(edNetto)) {
            Refuse(edNetto, BetragLesbarHinweis(u"Netto"_s, edNetto->text()));
            return;
        }
        if (!BetragImRahmen(edNetto->ValueAsFloat())) {
            Refuse(edNetto, BetragRahmenHinweis(u"Netto"_s));
            return;
        }
        // Guards the list access below; without a valid template the editor simply stays open.
        if (Buchungsart < 0 || Buchungsart >= GespBuchungList().Count())
            return;
        const TGespBuchungListItem &t = *GespBuchungList().Items(Buchungsart);
        // For a template without tax key the tax field is disabled, so its content is not checked.
        if (t.UStSchl > 0 && !CheckNumericEdit(edSteuer)) {
            Refuse(edSteuer, BetragLesbarHinweis(u"Steuer"_s, edSteuer->text()));
            return;
        }
        // a template's key that the tax table lacks would book the line without tax
        if (t.UStSchl > 0 && MWSTListIndex < 0) {
            Refuse(edNetto, SteuerschluesselFehltHinweis(t.UStSchl, u"der Buchungsart"_s));
            return;
        }
        // the template may name an account that was locked or deleted since
        if (const TKontenListItem *gk = FindGegenkonto(Firma, t.Gegenkonto, Kassennummer);
            gk && !PruefeGegenkontoSperre(*gk, t.Gegenkonto, BuchDat)) {
            Refuse(edNetto);
            return;
        }
        // and the template's line meets the rules of every line, as the line editor's does
        if (const TZeilenMangel m = ZeilenMangel(VorlagenZeile(t), Firma, MWST, false)) {
            // The template's account and cost objects have no field in this row, so the refusal
            // goes to the net and names the template at fault.
            Refuse(edNetto,
                   u"Buchungsart \u201e"_s + Trim(t.Bezeichnung) + u"\u201c: "_s + m.Grund);
            return;
        }
        // The names are looked up after the checks and left in the public fields. A cost centre or
        // cost unit that is not found gives an empty name and does not stop the booking.
        BezGegenkonto = GetKontoText(Firma ? Firma->Firmennummer : 0, t.Gegenkonto, 0);
        const TProgramSettings &s = ProgramSettings();
        const TKSTListItem *kst = s.UlxIntegration || s.ObnIntegration
                                      ? FindKSTItemAlpha(Firma, u"Ulx Kontonummer unbekannt"_s)
                                      : FindKSTItem(Firma, t.KST, 0xFFFF);
        BezKST = kst ? KostenobjektName(*kst) : QString();
        // A company with KOAeingabe keeps its cost units in a separate list, so the same number
        // has to be looked up there.
        const TKSTListItem *ktr = Firma && Firma->KOAeingabe ? FindKTRItem(Firma, t.KTR, 0xFFFF)
                                                             : FindKSTItem(Firma, t.KTR, 0xFFFF);
        BezKTR = ktr ? KostenobjektName(*ktr) : QString();
        Done(mrOk);
    });
}

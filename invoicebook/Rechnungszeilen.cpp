/*
 * Keeps the split lines of one invoice as an editable table, values them from the tax and account
 * master data, and proposes further lines until they balance the head. Laden fills the working
 * lines and, beside them, the rows exactly as read; edits go through Setzen, Anfuegen, Entfernen
 * and LoeschenUmschalten, which signal the views and announce new sums. Loading leaves names, tax
 * text and booking template blank, so RechZeilenAuffrischen has to run afterwards to fill them.
 * TInsertPos drives the same model: it appends a proposal, lets a callback edit it, then splits
 * it, proposes the next one or stops.
 */
#include "invoicebook/Rechnungszeilen.h"

#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

double Cents(double value)
{
    // Round gives a whole number of cents, so 0.125 becomes 12.5, then 12 and finally 0.12, while
    // 0.375 becomes 37.5, then 38 and 0.38.
    return double(Round(value * 100)) / 100;
}

// ---- One line ---------------------------------------------------------------------------

QString KontoZelle(int nummer, bool withKind)
{
    return nummer == 0 ? QString() : KontoToStr(nummer, withKind);
}

int ZellenNummer(const QString &text, int nummer, bool withKind)
{
    // The comparison has to come before the parsing, and withKind must be the flag the cell was
    // written with; otherwise an untouched cell no longer matches its number and is read as typed
    // input.
    if (text == KontoZelle(nummer, withKind))
        return nummer;
    int typed = 0;
    return ReadTypedKonto(text, withKind, typed) ? typed : 0;
}

QString MengeText(double menge)
{
    return menge != 0 ? BetragText(menge) : QString();
}

double MengeAusText(const QString &text, double menge)
{
    // A quantity of 1.234 is shown with two decimals; if that text comes back unchanged the result
    // is still 1.234, not 1.23. An untouched blank likewise gives back 0.
    return text == MengeText(menge) ? menge : ParseFloatOrZero(text);
}

bool TRechZeile::UStSchlNr(int &key) const
{
    bool ok = false;
    // On unreadable text key keeps the caller's value, which is why callers set it to 0 first and
    // may ignore the result. A leading minus is accepted, so a locked key comes back negative.
    const int value = Trim(UStSchl).toInt(&ok);
    if (ok)
        key = value;
    return ok;
}

int TRechZeile::GegenkontoWert() const
{
    return ZellenNummer(Gegenkonto, GegenkontoNr, true);
}

int TRechZeile::KTRWert(bool withKind) const
{
    return ZellenNummer(KTR, KTRNr, withKind);
}

int TRechZeile::KSTWert(bool withKind) const
{
    return ZellenNummer(KST, KSTNr, withKind);
}

// The three setters write text and number together. Changing only the text is how typed input is
// represented: the text then no longer fits the number and ZellenNummer parses it.
void TRechZeile::SetzeGegenkonto(int nummer)
{
    Gegenkonto = KontoZelle(nummer, true);
    GegenkontoNr = nummer;
}

void TRechZeile::SetzeKTR(int nummer, bool withKind)
{
    KTR = KontoZelle(nummer, withKind);
    KTRNr = nummer;
}

void TRechZeile::SetzeKST(int nummer, bool withKind)
{
    KST = KontoZelle(nummer, withKind);
    KSTNr = nummer;
}

QString TRechZeile::Spalte(int column) const
{
    switch (column) {
    case rzID:
        return QString::number(LfdNr);
    case rzBrutto:
        return BetragText(Brutto);
    case rzUSt:
        return UStSchl;
    case rzUStText:
        return UStText;
    case rzNetto:
        return BetragText(Netto);
    case rzSteuer:
        return BetragText(Steuer);
    case rzGegenkonto:
        return Gegenkonto;
    case rzGegenkontoBez:
        return GegenkontoBez;
    case rzKTR:
        return KTR;
    case rzKTRBez:
        return KTRBez;
    case rzKST:
        return KST;
    case rzKSTBez:
        return KSTBez;
    case rzText:
        return Text;
    case rzUlxKTR:
        return UlxKTR;
    // Unlike MengeText, this formats a quantity of 0 as an amount instead of leaving it blank.
    case rzMenge:
        return BetragText(Menge);
    case rzME:
        return ME;
    case rzBuchArt:
        return QString::number(BuchArt);
    default:
        return QString();
    }
}

// ---- The model --------------------------------------------------------------------------

TRechZeilenModel::TRechZeilenModel(QObject *parent) : QAbstractTableModel(parent) {}

TRechZeilenModel::~TRechZeilenModel() = default;

QString TRechZeilenModel::Caption(int column)
{
    // The entries stand in the order of TRechZeilenSpalte, so a new column needs its caption at
    // the same place here.
    static const char16_t *const kCaptions[rzSpaltenAnzahl] = {
        u"ID", u"Brutto", u"USt", u"",     u"Netto",  u"Steuer", u"GegenKto", u"",       u"KTR",
        u"",   u"KST",    u"",    u"Text", u"UlxKTR", u"Menge",  u"ME",       u"BuchArt"};
    return column >= 0 && column < rzSpaltenAnzahl ? QString::fromUtf16(kCaptions[column])
                                                   : QString();
}

int TRechZeilenModel::rowCount(const QModelIndex &parent) const
{
    // A flat table has no children, so a valid parent must report no rows; columnCount follows the
    // same rule.
    return parent.isValid() ? 0 : Count();
}

int TRechZeilenModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rzSpaltenAnzahl);
}

QVariant TRechZeilenModel::data(const QModelIndex &index, int role) const
{
    // The row check matters because Zeile uses at(), which would throw for an index that outlived
    // its row.
    if (!index.isValid() || index.row() >= Count() || index.column() >= rzSpaltenAnzahl)
        return QVariant();
    const TRechZeile &z = Zeile(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return z.Spalte(index.column());
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case rzBrutto:
        case rzNetto:
        case rzSteuer:
        case rzMenge:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    // Numbers are handed out as numbers so that sort compares 9 before 10. The remaining columns,
    // tax key and account cells among them, fall back to their text.
    case RechZeileWertRole:
        switch (index.column()) {
        case rzID:
            return z.LfdNr;
        case rzBrutto:
            return z.Brutto;
        case rzNetto:
            return z.Netto;
        case rzSteuer:
            return z.Steuer;
        case rzMenge:
            return z.Menge;
        case rzBuchArt:
            return z.BuchArt;
        default:
            return z.Spalte(index.column());
        }
    case RechZeileMarkeRole:
        return z.Geloescht ? RechZeileGeloescht : 0;
    default:
        return QVariant();
    }
}

QVariant TRechZeilenModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Caption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TRechZeilenModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= rzSpaltenAnzahl)
        return;
    // Views must hear of the change before the rows move, and the persistent indexes have to be
    // taken now, while their row numbers still refer to the old order.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows(m_lines.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    const auto less = [&](int a, int b) {
        const QVariant va = data(index(a, column), RechZeileWertRole);
        const QVariant vb = data(index(b, column), RechZeileWertRole);
        // The type of the value decides the comparison: text columns compare as text, numeric ones
        // as numbers.
        if (va.typeId() == QMetaType::QString)
            return AnsiCompareText(va.toString(), vb.toString()) < 0;
        return va.toDouble() < vb.toDouble();
    };
    // Descending order swaps the arguments instead of negating the result, since a negated "less"
    // would call equal rows smaller than each other and break the ordering std::stable_sort
    // requires. Equal rows keep their previous sequence in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    std::vector<TRechZeile> sorted;
    sorted.reserve(m_lines.size());
    // This is the inverse of rows. If old row 2 moves to the top, rows[0] is 2 and newRowOf[2] is
    // 0, which is what an index pointing at old row 2 needs.
    std::vector<int> newRowOf(m_lines.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        sorted.push_back(m_lines[size_t(rows[i])]);
        newRowOf[size_t(rows[i])] = int(i);
    }
    // Only the working lines are reordered; m_gelesen stays in the order of the query. The two
    // lists must therefore be matched by LfdNr and not by position.
    m_lines = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after << index(newRowOf[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRechZeilenModel::Laden(TDatabase &db, int kopfLfdNr, bool satzart)
{
    TQuery query(&db);
    query.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE KopfsatzLfdNr = :LfdNr ORDER BY LfdNr"_s);
    MapDataSetTableNames(query);
    query.ParamByName(u"LfdNr"_s).SetAsInteger(kopfLfdNr);
    query.Open();
    // Both lists are built locally and moved in at the end, so an exception while reading leaves
    // the model with its former content.
    std::vector<TRechZeile> lines;
    std::vector<TRechnungRow> gelesen;
    for (; !query.Eof(); query.Next()) {
        const TRechnungRow &row = gelesen.emplace_back(ReadRechnungRow(query));
        TRechZeile z;
        z.LfdNr = row.LfdNr;
        z.Brutto = Cents(row.FW_Betrag);
        z.UStSchl = QString::number(row.UstSchluessel);
        // The stored tax carries the opposite sign to the gross: FW_Betrag 119 with Steuerbetrag
        // -19 gives gross 119, tax 19 and net 100.
        z.Steuer = Cents(-row.Steuerbetrag);
        z.Netto = Cents(row.FW_Betrag + row.Steuerbetrag);
        // the stored numbers are values: their cells are made from them, never typed
        z.SetzeGegenkonto(row.Gegenkonto);
        z.SetzeKTR(row.KTR, satzart);
        z.SetzeKST(row.KST, satzart);
        z.Text = TrimTrailing(row.Buchungstext);
        z.UlxKTR = TrimTrailing(row.KTR_Ulx);
        // The quantity is taken over unrounded, unlike the amounts, so that decimals beyond the
        // displayed two survive.
        z.Menge = row.Menge;
        z.ME = TrimTrailing(row.Mengeneinheit);
        lines.push_back(std::move(z));
    }
    beginResetModel();
    m_lines = std::move(lines);
    m_gelesen = std::move(gelesen);
    endResetModel();
    Q_EMIT SummenGeaendert();
}

void TRechZeilenModel::Leeren()
{
    beginResetModel();
    m_lines.clear();
    // The rows as read go together with the lines; keeping them would leave the previous invoice's
    // rows in Gelesen.
    m_gelesen.clear();
    endResetModel();
    Q_EMIT SummenGeaendert();
}

int TRechZeilenModel::Anfuegen(const TRechZeile &zeile)
{
    const int row = Count();
    beginInsertRows({}, row, row);
    m_lines.push_back(zeile);
    endInsertRows();
    Q_EMIT SummenGeaendert();
    return row;
}

void TRechZeilenModel::Setzen(int row, const TRechZeile &zeile)
{
    if (row < 0 || row >= Count())
        return;
    m_lines[size_t(row)] = zeile;
    changed(row, row);
}

// Drops the row whatever its LfdNr. A stored line removed this way leaves no deletion mark behind,
// so user deletions belong in LoeschenUmschalten.
void TRechZeilenModel::Entfernen(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows({}, row, row);
    m_lines.erase(m_lines.begin() + row);
    endRemoveRows();
    Q_EMIT SummenGeaendert();
}

bool TRechZeilenModel::LoeschenUmschalten(int row)
{
    if (row < 0 || row >= Count())
        return false;
    // After true the row is gone and the rows below have moved up by one, so the caller must not
    // go on using the old row number.
    if (Zeile(row).LfdNr == -1) {
        Entfernen(row);
        return true;
    }
    m_lines[size_t(row)].Geloescht = !m_lines[size_t(row)].Geloescht;
    changed(row, row);
    return false;
}

void TRechZeilenModel::BetraegeNegieren()
{
    // Marked lines are negated as well, so that a line whose mark is taken back later has the sign
    // of the others.
    for (TRechZeile &z : m_lines) {
        z.Brutto = -z.Brutto;
        z.Netto = -z.Netto;
        z.Steuer = -z.Steuer;
    }
    // Without lines the range would run from 0 to -1 and produce an invalid index.
    if (!m_lines.empty())
        changed(0, Count() - 1);
}

double TRechZeilenModel::SummeBrutto() const
{
    double sum = 0;
    for (const TRechZeile &z : m_lines)
        sum += z.Geloescht ? 0 : z.Brutto;
    // Adding doubles leaves tiny binary remainders; rounding the total brings it back to whole
    // cents. The other two sums do the same.
    return Cents(sum);
}

double TRechZeilenModel::SummeNetto() const
{
    double sum = 0;
    for (const TRechZeile &z : m_lines)
        sum += z.Geloescht ? 0 : z.Netto;
    return Cents(sum);
}

double TRechZeilenModel::SummeSteuer() const
{
    double sum = 0;
    for (const TRechZeile &z : m_lines)
        sum += z.Geloescht ? 0 : z.Steuer;
    return Cents(sum);
}

void TRechZeilenModel::changed(int firstRow, int lastRow)
{
    // Reports full rows, and the sums are announced even when only a text changed, so listeners
    // must tolerate signals without a new total.
    Q_EMIT dataChanged(index(firstRow, 0), index(lastRow, rzSpaltenAnzahl - 1));
    Q_EMIT SummenGeaendert();
}

void BuchungsartWechseln(TRechnungKopf &kopf, TRechZeilenModel &zeilen, int newKey)
{
    // The old key is needed after the head has been overwritten, to tell whether the side changed.
    // The new key must be in the head before NormalizeBetragSign runs, and the discountable amount
    // comes last because it takes its sign from the normalised gross.
    const int oldKey = kopf.Row.Buchungsschluessel;
    kopf.Row.Buchungsschluessel = newKey;
    kopf.NormalizeBetragSign();
    if (SeiteWechselt(oldKey, newKey)) {
        zeilen.BetraegeNegieren();
        kopf.Row.BetragSkontofaehig =
            std::fabs(kopf.Row.BetragSkontofaehig) * FloatSign(kopf.Row.FW_Betrag);
    }
}

// ---- Tax keys ------------------------------------------------------------------------

int MWSTIndex(const TMWSTList *list, const TFirmenListItem *firma, int key, TDateTime datum)
{
    // A negative key ends here without a look-up. Locked lines therefore get no tax item, which
    // leaves their tax text blank and the tax of a proposed remainder at 0.
    if (!list || !firma || key <= 0)
        return -1;
    return list->IndexOf(*firma, key, datum);
}

const TMWSTListItem *MWSTItem(const TMWSTList *list, int index)
{
    // Accepts the -1 of MWSTIndex directly, so the two calls can be nested and callers test just
    // the pointer.
    if (!list || index < 0 || index >= list->Count())
        return nullptr;
    return list->Items(index);
}

QString MWSTText(const TMWSTListItem &item)
{
    return Format(u"%.1n %s [%s]"_s, {item.Prozentsatz, ProzentEinheit(item.iH), item.Bezeichnung});
}

// ---- Refreshing from the master data ---------------------------------------------------

namespace {

// Decides whether the cost unit shown is the alphanumeric UlxKTR or a numbered cost object.
bool rzProgramHasAddOnKTR(const TFirmenListItem *firma)
{
    const TProgramSettings &s = ProgramSettings();
    return (s.UlxIntegration || s.ObnIntegration) && firma && firma->KOREStammFirma == -1;
}

// A cell rewritten in the list's notation, number the number it stands for (in: the one it
// was made from). A cell made from its number stays as it is; a typed "0" or blank is
// emptied; a typed text that is no number stays as typed (number 0).
QString rzRewrite(const QString &text, bool withKind, int &number)
{
    if (text == KontoZelle(number, withKind))
        return text;
    // Cleared before parsing so that text which cannot be read does not keep the number of the
    // cell's former content.
    number = 0;
    if (Trim(text).isEmpty() || Trim(text) == u"0"_s)
        return QString();
    if (!ReadTypedKonto(text, withKind, number))
        return text;
    return KontoToStr(number, withKind);
}

} // namespace

// An unreadable tax key takes part in the search as 0. The result is a position in
// GespBuchungList, so it holds only as long as that list keeps its order.
int RechZeileVorlage(const TRechZeile &zeile, const TFirmenListItem *firma, int storedKey)
{
    const bool satzart = firma && firma->KORESatzart;
    int key = 0;
    zeile.UStSchlNr(key);
    return GespBuchungList().IndexOf(key, zeile.GegenkontoWert(), zeile.KSTWert(satzart),
                                     zeile.KTRWert(satzart), storedKey, zeile.Text);
}

void RechZeilenAuffrischen(TRechZeilenModel &model, const TFirmenListItem *firma,
                           const TMWSTList *mwst, TDateTime belegDatum, int storedKey,
                           bool mitNamen)
{
    const bool satzart = firma && firma->KORESatzart;
    for (int row = 0; row < model.Count(); ++row) {
        // Works on a copy and writes back at the end, so a row sends one change signal at most.
        TRechZeile z = model.Zeile(row);
        int key = 0;
        const TMWSTListItem *item =
            z.UStSchlNr(key) ? MWSTItem(mwst, MWSTIndex(mwst, firma, key, belegDatum)) : nullptr;
        z.UStText = item ? MWSTText(*item) : QString();
        if (mitNamen) {
            z.Gegenkonto = rzRewrite(z.Gegenkonto, true, z.GegenkontoNr);
            z.GegenkontoBez = z.GegenkontoNr
                                  ? GetKontoText(firma ? firma->Firmennummer : 0, z.GegenkontoNr, 0)
                                  : QString();
            const TKSTListItem *ktr = nullptr;
            if (rzProgramHasAddOnKTR(firma)) {
                // The cell shows the alphanumeric unit while KTRNr keeps its number, so in this
                // branch the text and the number need not belong together.
                z.KTR = z.UlxKTR;
                ktr = FindKSTItemAlpha(firma, z.KTR);
            } else if (firma && firma->KOAeingabe) {
                // With KOAeingabe the number is looked up by FindKTRItem; in the branch below the
                // same cell is resolved by FindKSTItem, as cost centres are.
                z.KTR = rzRewrite(z.KTR, satzart, z.KTRNr);
                ktr = z.KTRNr ? FindKTRItem(firma, z.KTRNr, 0xFFFF) : nullptr;
            } else {
                z.KTR = rzRewrite(z.KTR, satzart, z.KTRNr);
                ktr = z.KTRNr ? FindKSTItem(firma, z.KTRNr, 0xFFFF) : nullptr;
            }
            z.KTRBez = ktr ? KostenobjektName(*ktr) : QString();
            z.KST = rzRewrite(z.KST, satzart, z.KSTNr);
            const TKSTListItem *kst = z.KSTNr ? FindKSTItem(firma, z.KSTNr, 0xFFFF) : nullptr;
            z.KSTBez = kst ? KostenobjektName(*kst) : QString();
            // Has to follow the rewriting of the cells, because the template is matched by the
            // numbers they stand for.
            z.BuchArt = RechZeileVorlage(z, firma, storedKey);
        }
        // Unchanged rows are skipped, which spares the views and the listeners of the sums
        // needless signals.
        if (!(z == model.Zeile(row)))
            model.Setzen(row, z);
    }
}

// ---- New lines -------------------------------------------------------------------------

TInsertPos::TInsertPos(TRechZeilenModel &model, TRechZeilenKontext kontext)
    : m_model(model), m_kontext(std::move(kontext))
{}

TRechZeile TInsertPos::Vorschlag(double uebertrag, int letzterUStSchl, int letztesGegenkonto) const
{
    TRechZeile z;
    // Without a valid selection the last line serves as the pattern; in an empty list copyRow is
    // -1 and the proposal starts from a default line. Text, quantity, unit and cost objects are
    // what the copy contributes, since key, amounts and contra account are set below.
    const int copyRow =
        SelectedRow >= 0 && SelectedRow < m_model.Count() ? SelectedRow : m_model.Count() - 1;
    if (copyRow >= 0) {
        z = m_model.Zeile(copyRow);
        z.GegenkontoBez.clear();
        z.UStText.clear();
        z.Geloescht = false;
    }
    // The gross still missing: with a head of -119 and lines adding up to 50 it is 69. Lines that
    // already exceed the head give a negative rest, for example -20 for a head of -100 and lines
    // of 120.
    double rest = -m_kontext.FWBetrag - m_model.SummeBrutto();

    int key = 0;
    // A readable key of the copied line wins, then the fixed key of the head account, then the
    // standard key.
    if (!(copyRow >= 0 && z.UStSchlNr(key))) {
        key = m_kontext.StandardUStSchl;
        if (m_kontext.KontoUStSchl != 0)
            key = m_kontext.KontoUStSchl;
    }

    int contra = 0;
    // The order is the account's fixed contra account, the previous line's if it is to be kept,
    // the cash account, and finally the standard one. A previous value of -1 means there is none
    // to carry over, whereas 0 is carried over as an empty contra account.
    if (m_kontext.KontoFixSachkonto != 0)
        contra = m_kontext.KontoFixSachkonto;
    else if (letztesGegenkonto != -1 && m_kontext.GegenkontoBeibehalten)
        contra = letztesGegenkonto;
    else if (m_kontext.Kassenkonto > 0)
        contra = m_kontext.Kassenkonto;
    else
        contra = m_kontext.StandardGegenkonto ? m_kontext.StandardGegenkonto() : 0;

    // A carried amount replaces both proposals above. The negated key locks the line and finds no
    // tax item, so the whole remainder becomes net with a tax of 0.
    if (uebertrag != 0) {
        key = -letzterUStSchl;
        rest = uebertrag;
    }
    const TMWSTListItem *item = MWSTItem(
        m_kontext.MWST, MWSTIndex(m_kontext.MWST, m_kontext.Firma, key, m_kontext.BelegDatum));
    // The factor is applied to the gross: with a factor of 0.2 and a rest of 120 the tax is 24 and
    // the net 96.
    const double tax = item ? item->RueckrechFaktor * rest : 0;

    // Clears the number copied from the pattern line; with it the proposal would pass for a stored
    // line and could only be marked, not removed.
    z.LfdNr = -1;
    z.UStSchl = QString::number(key);
    z.Brutto = Cents(rest);
    z.Netto = Cents(rest - tax);
    z.Steuer = Cents(tax);
    z.Gegenkonto = KontoToStr(contra, true);
    z.GegenkontoNr = contra;
    z.BuchArt = -1;
    return z;
}

// Shrinks the accepted line to the taxed share and hands back what is left. With a base of 0.6,
// gross 119 and tax 19 become gross 71.40, tax 11.40 and net 60, and rest is 47.60. The outputs
// count only when the result is true, as key may be set before a refusal.
bool TInsertPos::TeilBasis(int row, double &rest, int &key)
{
    const TRechZeile &z = m_model.Zeile(row);
    if (!z.UStSchlNr(key))
        return false;
    const TMWSTListItem *item = MWSTItem(
        m_kontext.MWST, MWSTIndex(m_kontext.MWST, m_kontext.Firma, key, m_kontext.BelegDatum));
    // a full base is stored as 100 %: only a base between none and all splits the line
    if (!item || item->BasisEntgelt <= 0 || item->BasisEntgelt >= 1)
        return false;
    const double s = z.Brutto;
    const double t = z.Steuer;
    const double g = double(Round(item->BasisEntgelt * s * 100)) / 100;
    const double u = double(Round(item->BasisEntgelt * t * 100)) / 100;
    TRechZeile split = z;
    split.Brutto = g;
    // The net comes from the two rounded values, so gross, tax and net of the split line still
    // agree to the cent.
    split.Netto = Cents(g - u);
    split.Steuer = u;
    m_model.Setzen(row, split);
    rest = Cents(s - g);
    return true;
}

void TInsertPos::Run(double uebertrag, int letzterUStSchl, int letztesGegenkonto)
{
    for (;;) {
        // The line joins the model before it is edited, so its gross counts in the sums while the
        // editor is open; a refusal, or no callback at all, takes it out and ends the run.
        const int row = m_model.Anfuegen(Vorschlag(uebertrag, letzterUStSchl, letztesGegenkonto));
        if (!Bearbeiten || !Bearbeiten(row)) {
            m_model.Entfernen(row);
            return;
        }
        // From here on row is used again, so Bearbeiten must leave the line at that position;
        // sorting or removing rows meanwhile would split a different one.
        SelectedRow = row;
        const TRechZeile &accepted = m_model.Zeile(row);
        // The number is used as it is while the cell still shows it, otherwise the typed text is
        // read. Unreadable text gives -1, so that the next proposal does not carry it over.
        int contra = accepted.GegenkontoNr;
        if (accepted.Gegenkonto != KontoZelle(contra, true) &&
            !ReadTypedKonto(accepted.Gegenkonto, true, contra))
            contra = -1;
        double rest = 0;
        int key = 0;
        // A non-zero letzterUStSchl means this line was itself the remainder of a split; it is not
        // split again, even if the user gave it another key.
        if (letzterUStSchl == 0 && TeilBasis(row, rest, key)) {
            uebertrag = rest;
            letzterUStSchl = key;
            letztesGegenkonto = contra;
            continue;
        }
        // Compared in whole cents, because two doubles that both display 119.00 may differ in
        // their last bits. A head of -119 and lines of 119 give -11900 + 11900 = 0. The head's
        // gross is the one passed to the constructor, so a later change of the head is not seen by
        // this loop.
        if (Round(m_kontext.FWBetrag * 100) + Round(m_model.SummeBrutto() * 100) == 0)
            return;
        // The carry is reset so that the next proposal again starts from the amount still missing
        // and may itself be split.
        uebertrag = 0;
        letzterUStSchl = 0;
        letztesGegenkonto = contra;
    }
}

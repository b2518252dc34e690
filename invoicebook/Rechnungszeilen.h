#pragma once

// The split lines of the invoice open in the invoice editor, as a table model of 17
// columns, and the proposal of new lines (InsertPos).
//
// The model is the working copy: it is read once from the invoice table; new lines,
// changed values and deletion marks live only here until the editor's save writes them.
// Amounts are kept as numbers rounded to cents, on the lines' side: the lines balance the
// head when the sum of their gross amounts is minus the head's FW_Betrag. A saved line
// that the user deletes stays in the list with its deletion mark (and out of the sums)
// until the save; a new line (LfdNr -1) is removed at once.
//
// Main thread only.

#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "platform/DateTime.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <functional>
#include <vector>

class TDatabase;
class TFirmenListItem;
class TRechnungKopf;
class TMWSTList;
class TMWSTListItem;

// The columns; their numbers are the ones the save reads.
enum TRechZeilenSpalte : int {
    rzID = 0,
    rzBrutto,
    rzUSt,
    rzUStText,
    rzNetto,
    rzSteuer,
    rzGegenkonto,
    rzGegenkontoBez,
    rzKTR,
    rzKTRBez,
    rzKST,
    rzKSTBez,
    rzText,
    rzUlxKTR,
    rzMenge,
    rzME,
    rzBuchArt,
    rzSpaltenAnzahl
};

// The row data of a saved line marked for deletion.
inline constexpr int RechZeileGeloescht = 1234;

// A typed role: the column's value as a number where it is one.
inline constexpr int RechZeileWertRole = Qt::UserRole + 1;
// The row's data value: 0, or RechZeileGeloescht.
inline constexpr int RechZeileMarkeRole = Qt::UserRole + 2;

// Amounts as the cells keep them: rounded to cents, halves to even.
double Cents(double value);

// The cell of an account or cost object made from its number: empty for 0, else KontoToStr
// (the group digit after the point where withKind).
QString KontoZelle(int nummer, bool withKind);
// The number a cell stands for: nummer while the text is the one KontoZelle makes of it (a
// value read from the table stays that value, also one that no text would give back), else
// the text read as typed (ReadTypedKonto, as every field reads it; 0 when it is no number).
int ZellenNummer(const QString &text, int nummer, bool withKind);

// The quantity as the line editors show it ("%.2n", empty for none), and back from the edit:
// the text the line's quantity gives keeps that quantity (also one of more decimals).
QString MengeText(double menge);
double MengeAusText(const QString &text, double menge);

struct TRechZeile
{
    int LfdNr = -1;
    double Brutto = 0;
    // The tax key as typed; a negative number marks a key that may not be changed, an
    // empty text none.
    QString UStSchl;
    QString UStText; // "19,0 % [Vorsteuer 19 %]"
    double Netto = 0;
    double Steuer = 0;
    QString Gegenkonto; // as KontoToStr writes it with group digit
    QString GegenkontoBez;
    QString KTR; // cost unit, value line or alphanumeric cost unit
    QString KTRBez;
    QString KST;
    QString KSTBez;
    // The numbers the three cells were made from (a stored line's values, a template's): a
    // cell whose text is still the one its number gives stands for that number and is never
    // read again as if typed (KontoZelle, ZellenNummer).
    int GegenkontoNr = 0;
    int KTRNr = 0;
    int KSTNr = 0;
    QString Text;
    QString UlxKTR;
    double Menge = 0;
    QString ME;
    int BuchArt = -1; // the matching booking template, -1 none
    bool Geloescht = false;

    // The key as a number; false for an empty or non-numeric text.
    bool UStSchlNr(int &key) const;
    // The numbers of the three cells (withKind: the company's record-kind flag of cost
    // objects); 0 for an empty cell or a text that is no number.
    int GegenkontoWert() const;
    int KTRWert(bool withKind) const;
    int KSTWert(bool withKind) const;
    // Sets a cell from a number: its text and the number it stands for.
    void SetzeGegenkonto(int nummer);
    void SetzeKTR(int nummer, bool withKind);
    void SetzeKST(int nummer, bool withKind);
    // The cell text of a column.
    QString Spalte(int column) const;
    bool operator==(const TRechZeile &) const = default;
};

class TRechZeilenModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TRechZeilenModel(QObject *parent = nullptr);
    ~TRechZeilenModel() override;

    // The column captions ("ID", "Brutto", ...), empty for the hidden ones.
    static QString Caption(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int Count() const { return int(m_lines.size()); }
    const TRechZeile &Zeile(int row) const { return m_lines.at(size_t(row)); }
    const std::vector<TRechZeile> &Zeilen() const { return m_lines; }

    // Reads the lines of the head (in the order of their numbers): gross FW_Betrag, tax
    // minus Steuerbetrag, net their sum; contra account, cost unit and cost centre as cells
    // of their stored numbers (satzart: the company's record-kind flag of cost objects).
    // Names are not filled here (Auffrischen).
    void Laden(TDatabase &db, int kopfLfdNr, bool satzart);
    void Leeren();
    // The stored rows as Laden read them (none after Leeren): the save writes only while
    // the table still holds them so.
    const std::vector<TRechnungRow> &Gelesen() const { return m_gelesen; }
    // Adds a line at the end; returns its row.
    int Anfuegen(const TRechZeile &zeile);
    void Setzen(int row, const TRechZeile &zeile);
    void Entfernen(int row);
    // The delete key: a new line is removed (true), a saved one toggles its mark.
    bool LoeschenUmschalten(int row);
    // Negates gross, net and tax of every line (the booking kind changed sides).
    void BetraegeNegieren();

    // Over the lines not marked for deletion.
    double SummeBrutto() const;
    double SummeNetto() const;
    double SummeSteuer() const;

Q_SIGNALS:
    // The sums may have changed.
    void SummenGeaendert();

private:
    void changed(int firstRow, int lastRow);

    std::vector<TRechZeile> m_lines;
    std::vector<TRechnungRow> m_gelesen;
};

// The booking kind of the head changes to newKey: the head's gross takes the new key's
// sign; when the kinds book on opposite sides every line's gross, net and tax and the
// head's discountable amount change their sign too.
void BuchungsartWechseln(TRechnungKopf &kopf, TRechZeilenModel &zeilen, int newKey);

// ---- Tax keys ------------------------------------------------------------------------

// The index of the company's key valid at the date in the list; -1 without list or
// company, for a key that is not above 0, and when none is found.
int MWSTIndex(const TMWSTList *list, const TFirmenListItem *firma, int key, TDateTime datum);
const TMWSTListItem *MWSTItem(const TMWSTList *list, int index);
// "%.1n %s [%s]": percentage, "%" or "i.H.", designation.
QString MWSTText(const TMWSTListItem &item);

// Refreshes what the lines show of the master data: the tax text of every line at the
// voucher date; after a real read (mitNamen) also the names of contra account, cost unit
// and cost centre with their numbers rewritten, and the matching booking template
// (storedKey: the head's key as stored). A look-up that fails leaves its cell empty.
void RechZeilenAuffrischen(TRechZeilenModel &model, const TFirmenListItem *firma,
                           const TMWSTList *mwst, TDateTime belegDatum, int storedKey,
                           bool mitNamen);
// The booking template that matches the line, -1 none.
int RechZeileVorlage(const TRechZeile &zeile, const TFirmenListItem *firma, int storedKey);

// ---- New lines -------------------------------------------------------------------------

// What a new line is proposed from.
struct TRechZeilenKontext
{
    double FWBetrag = 0; // the head's gross
    const TMWSTList *MWST = nullptr;
    const TFirmenListItem *Firma = nullptr;
    TDateTime BelegDatum = 0;
    int StandardUStSchl = 1;   // setting "Standard MwSt-Schlüssel"
    int KontoUStSchl = 0;      // the head account's fixed key, 0 none
    int KontoFixSachkonto = 0; // the head account's fixed contra account, 0 none
    bool GegenkontoBeibehalten = true;
    int Kassenkonto = 0;
    // Read when it is needed: the line editor may change it meanwhile.
    std::function<int()> StandardGegenkonto;
};

// Enters new lines as the insert key does: a line proposing what is still missing is
// added and handed to Bearbeiten; a cancelled line is removed again; after an accepted
// line a key with a partial base splits it, and otherwise the next line is opened until
// the lines balance the head.
class TInsertPos
{
public:
    TInsertPos(TRechZeilenModel &model, TRechZeilenKontext kontext);

    // Shows the editor over the row; true when the user accepted the line.
    std::function<bool(int row)> Bearbeiten;
    // The selected row before the insert (copied into the new line), -1 none; afterwards
    // the last accepted row.
    int SelectedRow = -1;

    // The line that InsertPos(uebertrag, ...) adds, without adding it.
    TRechZeile Vorschlag(double uebertrag, int letzterUStSchl, int letztesGegenkonto) const;
    void Run(double uebertrag, int letzterUStSchl, int letztesGegenkonto);

private:
    // Splits an accepted line by its key's partial base; returns the rest to enter (0 none).
    bool TeilBasis(int row, double &rest, int &key);

    TRechZeilenModel &m_model;
    TRechZeilenKontext m_kontext;
};

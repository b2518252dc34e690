#include "invoicebook/uLumerantFilterImport.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The entry points of the library (plugins/lumerantfilter/LumerantFilter.h).
using FnInitDLL = void (*)(const unsigned char *, std::uintptr_t);
using FnGetCount = std::int32_t (*)(const unsigned char *);
using FnGetData = std::int32_t (*)(unsigned char *);
using FnGetVersionInfo = void (*)(unsigned char *);
using FnExitDLL = void (*)();

struct FilterLibraryState
{
    std::unique_ptr<QLibrary> library;
    QString name;
    FnInitDLL initDLL = nullptr;
    FnGetCount getCount = nullptr;
    FnGetData getData = nullptr;
    FnGetVersionInfo getVersionInfo = nullptr;
    FnExitDLL exitDLL = nullptr;
};

FilterLibraryState &filterLibrary()
{
    static FilterLibraryState state;
    return state;
}

const QString kFilterLibraryFile = u"libLumerantFilter.so"_s;

// Field capacities of the record's texts (characters after the length byte).
constexpr int kZuordnungstextChars = 20;
constexpr int kFremdbelegnummerChars = 25;
constexpr int kBuchungstextChars = 72;
// Amounts beyond this have no cents a double could keep: they are taken as they are.
constexpr double kCentsLimit = 1e15;
// 1.1.0001 and 31.12.9999 as days since 30.12.1899.
constexpr double kFirstDate = -693593;
constexpr double kLastDate = 2958465;

// Reads the record byte by byte, little-endian, whatever the machine's order.
class FilterRecordReader
{
public:
    explicit FilterRecordReader(std::span<const std::uint8_t> data) : m_data(data) {}
    std::uint64_t unsignedAt(int offset, int size) const
    {
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | m_data[static_cast<size_t>(offset + i)];
        return value;
    }
    int u16(int offset) const { return static_cast<int>(unsignedAt(offset, 2)); }
    int i32(int offset) const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedAt(offset, 4)));
    }
    double f64(int offset) const { return std::bit_cast<double>(unsignedAt(offset, 8)); }
    QByteArray bytes(int offset, int size) const
    {
        return QByteArray(reinterpret_cast<const char *>(m_data.data()) + offset, size);
    }

private:
    std::span<const std::uint8_t> m_data;
};

class FilterRecordWriter
{
public:
    FilterRecordWriter() : m_data(ImportFilterRecSize, '\0') {}
    void unsignedAt(int offset, int size, std::uint64_t value)
    {
        for (int i = 0; i < size; ++i)
            m_data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void u16(int offset, int value) { unsignedAt(offset, 2, static_cast<std::uint16_t>(value)); }
    void i32(int offset, int value) { unsignedAt(offset, 4, static_cast<std::uint32_t>(value)); }
    void f64(int offset, double value)
    {
        unsignedAt(offset, 8, std::bit_cast<std::uint64_t>(value));
    }
    void shortString(int offset, int capacity, const QString &text)
    {
        const QByteArray bytes = Cp1252::fromUnicode(text).left(capacity);
        m_data[offset] = static_cast<char>(bytes.size());
        std::memcpy(m_data.data() + offset + 1, bytes.constData(),
                    static_cast<size_t>(bytes.size()));
    }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};

[[noreturn]] void refuseFilterRecord(int recordNo, const QString &why)
{
    throw EImportFilterRecord(
        u"Der Importsatz %1 ist beschädigt (%2) und wurde nicht übernommen."_s.arg(recordNo).arg(
            why));
}

// The float columns hold every finite number.
double filterAmount(const FilterRecordReader &r, int offset, const QString &field, int recordNo)
{
    const double value = r.f64(offset);
    if (!std::isfinite(value))
        refuseFilterRecord(recordNo, u"„%1“ ist kein gültiger Betrag"_s.arg(field));
    return value;
}

double filterDate(const FilterRecordReader &r, int offset, const QString &field, int recordNo)
{
    const double value = r.f64(offset);
    if (!std::isfinite(value) || value < kFirstDate || value >= kLastDate + 1)
        refuseFilterRecord(recordNo, u"„%1“ ist kein gültiges Datum"_s.arg(field));
    return value;
}

// The table keeps these as signed 16-bit numbers (smallint).
int filterSmallInt(int value, const QString &field, int recordNo)
{
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        refuseFilterRecord(recordNo,
                           u"„%1“ %2 liegt außerhalb des Wertebereichs"_s.arg(field).arg(value));
    return value;
}

// Blanks and NULs that pad a text or code to its field.
QString withoutPadding(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == u' ' || text.at(end - 1) == QChar(0)))
        --end;
    return text.left(end);
}

[[noreturn]] void refuseImport(int recordNo, const QString &why)
{
    throw EImportFilterRecord(
        u"Der Importsatz %1 wurde nicht übernommen: %2."_s.arg(recordNo).arg(why));
}

// A code as a message shows it: a control character in it (the field holds any) as "?".
QString shownCode(const QString &code)
{
    QString shown = code;
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return shown;
}

// A text as its column takes it: control characters (a tab, a line break) become blanks,
// and what is longer than the column is cut.
struct TFilterText
{
    QString Text;
    bool Cleaned = false; // control characters replaced
    bool Cut = false;     // text beyond the column lost (trailing blanks aside)
};

TFilterText filterColumnText(const QString &raw, const QString &column)
{
    TFilterText t;
    QString text = withoutPadding(raw);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control) {
            c = u' ';
            t.Cleaned = true;
        }
    }
    const QString fitted = ColumnText(text, RechnungTextBreite(column));
    t.Cut = !text.mid(fitted.size()).trimmed().isEmpty();
    // one engine keeps trailing blanks and another drops them: a text ends without any, so
    // that every filter finds it alike
    t.Text = withoutPadding(fitted);
    return t;
}

// Cents where an amount has them.
double filterCents(double value)
{
    if (!(std::fabs(value) < kCentsLimit))
        return value;
    return double(Round(value * 100)) / 100;
}

// An amount of the invoice currency in the home currency at the rate, as the editor converts
// it (BruttoAusFW) where the amount has cents.
double filterHome(double fw, double kurs)
{
    const double home = fw / kurs;
    return std::fabs(home) < kCentsLimit ? BruttoAusFW(fw, kurs) : home;
}

// Whether two amounts differ in cents (beyond cents: by more than a double's rounding).
bool filterCentsDiffer(double a, double b, int cents = 0)
{
    if (std::fabs(a) < kCentsLimit && std::fabs(b) < kCentsLimit)
        return std::abs(Round(a * 100) - Round(b * 100)) > cents;
    return std::fabs(a - b) > 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// The record's own rate; none where its gross amounts give none.
std::optional<double> filterRecordRate(const TImportFilterRec &rec)
{
    if (rec.Bruttobetrag == 0)
        return std::nullopt;
    const double kurs = rec.FW_Betrag / rec.Bruttobetrag;
    if (kurs > 0 && std::isfinite(kurs))
        return kurs;
    return std::nullopt;
}

// A rate with at least four decimals and four significant digits ("1,0950", "0,0061425").
QString filterRateText(double kurs)
{
    int decimals = 4;
    while (decimals < 10 && kurs > 0 && kurs * std::pow(10.0, decimals) < 1000)
        ++decimals;
    return Format(u"%.*f"_s, {decimals, kurs});
}

QString filterAmountText(double betrag)
{
    return Format(u"%.2n"_s, {betrag});
}

// The rounding remainder of parts that are to add up to total goes to the largest part,
// as long as it is what rounding each part can leave (half a cent per part); parts that do
// not add up anyway stay as they are.
void filterAddUp(std::vector<double> &parts, double total)
{
    if (parts.empty() || !(std::fabs(total) < kCentsLimit))
        return;
    double sum = 0;
    for (double p : parts)
        sum += p;
    if (!(std::fabs(sum) < kCentsLimit))
        return;
    const qint64 rest = Round((total - sum) * 100);
    if (rest == 0 || 2 * std::abs(rest) > qint64(parts.size()) + 1)
        return;
    size_t largest = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (std::fabs(parts[i]) > std::fabs(parts[largest]))
            largest = i;
    }
    parts[largest] = filterCents(parts[largest] + double(rest) / 100);
}

QString filterText(const FilterRecordReader &r, int offset, int capacity, const QString &field,
                   int recordNo)
{
    const int length = static_cast<int>(r.unsignedAt(offset, 1));
    if (length > capacity)
        refuseFilterRecord(
            recordNo,
            u"Längenbyte %1 von „%2“ größer als das Feld (%3)"_s.arg(length).arg(field).arg(
                capacity));
    return Cp1252::toUnicode(r.bytes(offset + 1, length));
}

} // namespace

TImportFilterRec DecodeImportFilterRec(std::span<const std::uint8_t> data, int recordNo)
{
    if (data.size() != static_cast<size_t>(ImportFilterRecSize))
        refuseFilterRecord(recordNo,
                           u"%1 statt %2 Bytes"_s.arg(data.size()).arg(ImportFilterRecSize));
    const FilterRecordReader r(data);
    TImportFilterRec rec;
    rec.Firmennummer = filterSmallInt(r.u16(0), u"Firmennummer"_s, recordNo);
    rec.Kasse = r.u16(2);
    rec.Belegnummer = r.i32(4);
    rec.KontoNr = r.i32(8);
    rec.Buchungsschluessel = filterSmallInt(r.i32(12), u"Buchungsschluessel"_s, recordNo);
    rec.Bruttobetrag = filterAmount(r, 16, u"Bruttobetrag"_s, recordNo);
    rec.Steuerbetrag = filterAmount(r, 24, u"Steuerbetrag"_s, recordNo);
    rec.FW_Betrag = filterAmount(r, 32, u"FW_Betrag"_s, recordNo);
    rec.BelegDat = filterDate(r, 40, u"BelegDat"_s, recordNo);
    rec.BuchDat = filterDate(r, 48, u"BuchDat"_s, recordNo);
    rec.FaelligDat = filterDate(r, 56, u"FaelligDat"_s, recordNo);
    rec.Buchungsperiode = r.i32(64);
    // the code whole, as far as the field holds it: whether the company keeps it is the
    // import's question (ImportFilterKursDerFirma)
    for (int i = 0; i < 4; ++i)
        rec.Waehrung += QChar(static_cast<char16_t>(r.unsignedAt(68 + 2 * i, 2)));
    rec.Waehrung = withoutPadding(rec.Waehrung);
    rec.ZahlkondSchluessel = filterSmallInt(r.i32(76), u"ZahlkondSchluessel"_s, recordNo);
    rec.USTSchluessel = filterSmallInt(r.i32(80), u"USTSchluessel"_s, recordNo);
    rec.UStProz = filterAmount(r, 88, u"UStProz"_s, recordNo);
    rec.Zuordnungstext = filterText(r, 96, kZuordnungstextChars, u"Zuordnungstext"_s, recordNo);
    rec.Fremdbelegnummer =
        filterText(r, 117, kFremdbelegnummerChars, u"Fremdbelegnummer"_s, recordNo);
    rec.Buchungstext = filterText(r, 143, kBuchungstextChars, u"Buchungstext"_s, recordNo);
    const int anzahl = r.i32(216);
    if (anzahl < 0 || anzahl > ImportFilterMaxLines)
        refuseFilterRecord(recordNo, u"%1 Steuerzeilen, erlaubt sind 0 bis %2"_s.arg(anzahl).arg(
                                         ImportFilterMaxLines));
    // the amounts in the invoice currency, converted at the record's own rate, must fit too
    const double kurs = ImportFilterKurs(rec);
    if (!std::isfinite(rec.Steuerbetrag * kurs))
        refuseFilterRecord(
            recordNo, u"„Steuerbetrag“ ergibt in der Rechnungswährung keinen gültigen Betrag"_s);
    for (int i = 0; i < anzahl; ++i) {
        const int base = 224 + 24 * i;
        TImportFilterLine line;
        line.Gegenkonto = r.i32(base);
        line.Betrag = filterAmount(r, base + 8, u"Betrag der Zeile %1"_s.arg(i + 1), recordNo);
        line.KST = r.i32(base + 16);
        // the line's gross and tax, computed from net and rate, must fit the columns too
        const double gross = (rec.UStProz + 100) * line.Betrag / 100;
        const double tax = -(line.Betrag * rec.UStProz) / 100;
        if (!std::isfinite(gross) || !std::isfinite(tax))
            refuseFilterRecord(
                recordNo,
                u"„Betrag der Zeile %1“ ergibt mit „UStProz“ keinen gültigen Betrag"_s.arg(i + 1));
        if (!std::isfinite(gross * kurs) || !std::isfinite(tax * kurs))
            refuseFilterRecord(
                recordNo,
                u"„Betrag der Zeile %1“ ergibt in der Rechnungswährung keinen gültigen Betrag"_s
                    .arg(i + 1));
        rec.Zeilen.append(line);
    }
    return rec;
}

QByteArray EncodeImportFilterRec(const TImportFilterRec &rec)
{
    FilterRecordWriter w;
    w.u16(0, rec.Firmennummer);
    w.u16(2, rec.Kasse);
    w.i32(4, rec.Belegnummer);
    w.i32(8, rec.KontoNr);
    w.i32(12, rec.Buchungsschluessel);
    w.f64(16, rec.Bruttobetrag);
    w.f64(24, rec.Steuerbetrag);
    w.f64(32, rec.FW_Betrag);
    w.f64(40, rec.BelegDat);
    w.f64(48, rec.BuchDat);
    w.f64(56, rec.FaelligDat);
    w.i32(64, rec.Buchungsperiode);
    for (int i = 0; i < 4 && i < rec.Waehrung.size(); ++i)
        w.unsignedAt(68 + 2 * i, 2, rec.Waehrung.at(i).unicode());
    w.i32(76, rec.ZahlkondSchluessel);
    w.i32(80, rec.USTSchluessel);
    w.f64(88, rec.UStProz);
    w.shortString(96, kZuordnungstextChars, rec.Zuordnungstext);
    w.shortString(117, kFremdbelegnummerChars, rec.Fremdbelegnummer);
    w.shortString(143, kBuchungstextChars, rec.Buchungstext);
    const int anzahl = std::min<int>(static_cast<int>(rec.Zeilen.size()), ImportFilterMaxLines);
    w.i32(216, anzahl);
    for (int i = 0; i < anzahl; ++i) {
        const int base = 224 + 24 * i;
        w.i32(base, rec.Zeilen.at(i).Gegenkonto);
        w.f64(base + 8, rec.Zeilen.at(i).Betrag);
        w.i32(base + 16, rec.Zeilen.at(i).KST);
    }
    return w.data();
}

double ImportFilterKurs(const TImportFilterRec &rec)
{
    return filterRecordRate(rec).value_or(1);
}

// ---- The record's company ---------------------------------------------------------------------

struct TImportStammdaten::Private
{
    std::map<int, std::optional<QString>> hauswaehrung;
    std::map<std::pair<int, QString>, bool> waehrungen;
    std::map<std::tuple<int, QString, int, bool>, std::optional<double>> kurse;
};

namespace {

// The master data keep one currency list, refilled for whichever company was asked last;
// the current company's windows show it. Asking another company's fills it anew with the
// current company's once the question is answered.
class TWaehrungslisteBleibt
{
public:
    explicit TWaehrungslisteBleibt(int firma) : m_firma(firma) {}
    ~TWaehrungslisteBleibt()
    {
        TCompanyLists &lists = CompanyLists();
        if (lists.Waehrungen && lists.Firma != 0 && lists.Firma != m_firma)
            GetWaehrungen(lists.Firma, lists.Waehrungen);
    }
    TWaehrungslisteBleibt(const TWaehrungslisteBleibt &) = delete;
    TWaehrungslisteBleibt &operator=(const TWaehrungslisteBleibt &) = delete;

private:
    int m_firma;
};

TFirmenListItem *importFirma(int firma)
{
    TFirmenList *companies = GetCompanies();
    return companies ? companies->ItemOf(firma) : nullptr;
}

} // namespace

TImportStammdaten::TImportStammdaten() : d(std::make_unique<Private>()) {}

TImportStammdaten::~TImportStammdaten() = default;

std::optional<QString> TImportStammdaten::Hauswaehrung(int firma)
{
    const auto it = d->hauswaehrung.find(firma);
    if (it != d->hauswaehrung.end())
        return it->second;
    std::optional<QString> result;
    if (const TFirmenListItem *item = importFirma(firma))
        result = item->Hauswaehrung.trimmed();
    d->hauswaehrung.emplace(firma, result);
    return result;
}

bool TImportStammdaten::WaehrungAngelegt(int firma, const QString &waehrung)
{
    const auto key = std::make_pair(firma, waehrung);
    const auto it = d->waehrungen.find(key);
    if (it != d->waehrungen.end())
        return it->second;
    bool angelegt = false;
    if (importFirma(firma)) {
        const TWaehrungslisteBleibt bleibt(firma);
        TWaehrungList *list = nullptr;
        GetWaehrungen(firma, list);
        angelegt = list && list->GetWaehrungNr(waehrung) != 0;
    }
    d->waehrungen.emplace(key, angelegt);
    return angelegt;
}

std::optional<double> TImportStammdaten::Kurs(int firma, int kontoNr, const QString &waehrung,
                                              TDateTime datum)
{
    // the rate depends on the account only by its kind: creditors take the bid rate
    const bool kreditor = KontoArt(kontoNr) == kaKreditor;
    const auto key = std::make_tuple(firma, waehrung, DateToIntDate(datum), kreditor);
    const auto it = d->kurse.find(key);
    if (it != d->kurse.end())
        return it->second;
    std::optional<double> result;
    if (TFirmenListItem *item = importFirma(firma)) {
        const TWaehrungslisteBleibt bleibt(firma);
        TKontenListItem konto;
        konto.Satzart = kreditor ? kaKreditor : 0;
        bool found = false;
        const double kurs = GetKurs(item, &konto, waehrung, datum, &found);
        if (found && kurs > 0 && std::isfinite(kurs))
            result = kurs;
    }
    d->kurse.emplace(key, result);
    return result;
}

TImportKurs ImportFilterKursDerFirma(const TImportFilterRec &rec, IImportStammdaten &stammdaten,
                                     int recordNo)
{
    const std::optional<QString> haus = stammdaten.Hauswaehrung(rec.Firmennummer);
    if (!haus)
        refuseImport(recordNo,
                     u"die Firma %1 aus „Firmennummer“ ist nicht angelegt"_s.arg(rec.Firmennummer));
    TImportKurs kurs;
    kurs.Hauswaehrung = *haus;
    const bool hauswaehrung = rec.Waehrung.isEmpty() || rec.Waehrung == kurs.Hauswaehrung;
    if (!hauswaehrung && !stammdaten.WaehrungAngelegt(rec.Firmennummer, rec.Waehrung))
        refuseImport(recordNo,
                     u"die Währung „%1“ aus „Waehrung“ ist in der Firma %2 nicht angelegt"_s
                         .arg(shownCode(rec.Waehrung))
                         .arg(rec.Firmennummer));
    // a code the invoice would store cut is refused, not cut without a word
    const int breite = RechnungTextBreite(u"Waehrung"_s);
    if (rec.Waehrung.size() > breite)
        refuseImport(recordNo, u"die Währung „%1“ aus „Waehrung“ hat mehr als die %2 Zeichen, "
                               u"die eine Rechnung aufnimmt"_s.arg(shownCode(rec.Waehrung))
                                   .arg(breite));
    if (hauswaehrung)
        return kurs;
    // the rate of the voucher date, as the editor takes it
    const int belegDat = DateToIntDate(rec.BelegDat);
    const std::optional<double> rate =
        stammdaten.Kurs(rec.Firmennummer, rec.KontoNr, rec.Waehrung, IntDateToDate(belegDat));
    if (!rate)
        refuseImport(recordNo,
                     u"für die Währung „%1“ hat die Firma %2 %3 keinen Kurs"_s.arg(rec.Waehrung)
                         .arg(rec.Firmennummer)
                         .arg(belegDat > 0 ? u"am "_s + DateToStr(IntDateToDate(belegDat))
                                           : u"ohne Belegdatum"_s));
    kurs.Kurs = *rate;
    return kurs;
}

QStringList ImportFilterTextChanges(const TImportFilterRec &rec)
{
    QStringList changes;
    const struct
    {
        const QString &text;
        const char16_t *column;
    } texts[] = {{rec.Zuordnungstext, u"Zuordnungstext"},
                 {rec.Fremdbelegnummer, u"Fremdbelegnummer"},
                 {rec.Buchungstext, u"Buchungstext"}};
    for (const auto &t : texts) {
        const QString column = QString::fromUtf16(t.column);
        const TFilterText fitted = filterColumnText(t.text, column);
        if (fitted.Cleaned)
            changes << u"Steuerzeichen in „%1“ durch Leerzeichen ersetzt"_s.arg(column);
        if (fitted.Cut)
            changes << u"„%1“ auf %2 Zeichen gekürzt"_s.arg(column).arg(RechnungTextBreite(column));
    }
    return changes;
}

namespace {

// The record is in the company's home currency (none named is the home currency).
bool filterHauswaehrung(const TImportFilterRec &rec, const TImportKurs &kurs)
{
    return rec.Waehrung.isEmpty() || rec.Waehrung == kurs.Hauswaehrung;
}

// The rows of the record; home: it is in the home currency, where there is no rate: the
// gross is the record's Bruttobetrag (FW_Betrag where that is 0) and the lines keep the
// record's amounts.
QList<TRechnungRow> filterRows(const TImportFilterRec &rec, double kurs, bool home)
{
    // the record's own rate gives its amounts in the invoice currency; the company's rate
    // gives those in the home currency, as the editor converts them when it saves
    const double satzKurs = home ? 1 : filterRecordRate(rec).value_or(kurs);
    TRechnungRow head;
    head.KopfsatzLfdNr = 0;
    head.Status = u"0"_s;
    head.Firmennummer = rec.Firmennummer;
    head.Kasse = rec.Kasse;
    head.Buchungsschluessel = rec.Buchungsschluessel;
    head.KontoNr = rec.KontoNr;
    head.Belegnummer = rec.Belegnummer;
    head.UstSchluessel = 999;
    head.BelegDat = DateToIntDate(rec.BelegDat);
    head.FaelligDat = DateToIntDate(rec.FaelligDat);
    head.BuchDat = DateToIntDate(rec.BuchDat);
    // the company's rate of the voucher date, as the editor keeps it
    head.Valutadatum = head.BelegDat;
    head.Kursdatum = head.BelegDat;
    head.Kurs = KursToInt(kurs);
    head.Waehrung = ColumnText(rec.Waehrung, RechnungTextBreite(u"Waehrung"_s));
    head.FW_Betrag = filterCents(home && rec.Bruttobetrag != 0 ? rec.Bruttobetrag : rec.FW_Betrag);
    head.Bruttobetrag = filterHome(head.FW_Betrag, kurs);
    // the table keeps the tax in the invoice currency
    head.Steuerbetrag = filterCents(rec.Steuerbetrag * satzKurs);
    head.UStProz = 0;
    head.Buchungstext = filterColumnText(rec.Buchungstext, u"Buchungstext"_s).Text;
    head.Zuordnungstext = filterColumnText(rec.Zuordnungstext, u"Zuordnungstext"_s).Text;
    head.Fremdbelegnummer = filterColumnText(rec.Fremdbelegnummer, u"Fremdbelegnummer"_s).Text;
    head.ZahlkondSchluessel = rec.ZahlkondSchluessel;
    head.Buchungsperiode = rec.Buchungsperiode;
    head.Herkunft = u"1"_s;
    head.UebergabeNr = 0;
    // The head's cost centre and contra account: the lines' common one, else 0; their tax
    // key likewise, as a head whose lines carry one key keeps it.
    if (!rec.Zeilen.isEmpty()) {
        head.KST = rec.Zeilen.first().KST;
        head.Gegenkonto = rec.Zeilen.first().Gegenkonto;
        for (const TImportFilterLine &line : rec.Zeilen) {
            if (line.KST != head.KST)
                head.KST = 0;
            if (line.Gegenkonto != head.Gegenkonto)
                head.Gegenkonto = 0;
        }
        head.UstSchluessel = rec.USTSchluessel;
        head.UStProz = rec.UStProz;
    }

    // The lines' amounts: each line's net is in the home currency, as the record's gross
    // is. Gross and tax are converted to the invoice currency at the record's rate and taken
    // to cents; the rounding remainders go to the largest line, so that the lines add up to
    // the head where the record's lines add up to its head.
    std::vector<double> fw, steuer;
    for (const TImportFilterLine &line : rec.Zeilen) {
        fw.push_back(filterCents((rec.UStProz + 100) * line.Betrag / 100 * satzKurs));
        steuer.push_back(filterCents(line.Betrag * rec.UStProz / 100 * satzKurs));
    }
    filterAddUp(fw, -head.FW_Betrag);
    // the head's tax stands on the lines' side
    filterAddUp(steuer, head.Steuerbetrag);

    QList<TRechnungRow> rows{head};
    for (qsizetype i = 0; i < rec.Zeilen.size(); ++i) {
        const TImportFilterLine &line = rec.Zeilen.at(i);
        TRechnungRow row = head;
        row.UstSchluessel = rec.USTSchluessel;
        row.UStProz = rec.UStProz;
        row.KST = line.KST;
        row.Gegenkonto = line.Gegenkonto;
        row.FW_Betrag = fw[size_t(i)];
        row.Bruttobetrag = filterHome(row.FW_Betrag, kurs);
        row.Steuerbetrag = -steuer[size_t(i)];
        rows.append(row);
    }
    return rows;
}

} // namespace

QList<TRechnungRow> ImportFilterRows(const TImportFilterRec &rec, double kurs)
{
    return filterRows(rec, kurs, false);
}

QList<TRechnungRow> ImportFilterRows(const TImportFilterRec &rec, const TImportKurs &kurs)
{
    return filterRows(rec, kurs.Kurs, filterHauswaehrung(rec, kurs));
}

TImportFilterBetraege ImportFilterBetragHinweise(const TImportFilterRec &rec,
                                                 const TImportKurs &kurs,
                                                 const QList<TRechnungRow> &rows)
{
    TImportFilterBetraege result;
    if (rows.isEmpty())
        return result;
    const TRechnungRow &head = rows.first();
    const QString waehrung = rec.Waehrung.isEmpty() ? kurs.Hauswaehrung : rec.Waehrung;
    const bool home = filterHauswaehrung(rec, kurs);
    if (head.FW_Betrag == 0) {
        result.Abweichung = u"Der Bruttobetrag in %1 ist 0"_s.arg(waehrung);
        return result;
    }
    QStringList parts;
    // in the home currency both gross amounts are the same one: the gross was taken
    if (home && rec.Bruttobetrag != 0 && filterCentsDiffer(rec.FW_Betrag, rec.Bruttobetrag))
        parts << u"„FW_Betrag“ %1 %3 ist in der Hauswährung nicht der Bruttobetrag %2 %3; "
                 u"übernommen wurde der Bruttobetrag"_s.arg(
                     filterAmountText(rec.FW_Betrag), filterAmountText(rec.Bruttobetrag), waehrung);
    // what the editor checks: the lines balance the head in the invoice currency, and it
    // takes the head's tax from the lines; it refuses a head without lines
    if (rows.size() == 1)
        parts << u"Der Satz hat keine Zeilen"_s;
    if (rows.size() > 1) {
        double brutto = 0, steuer = 0;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            brutto += rows[i].FW_Betrag;
            steuer -= rows[i].Steuerbetrag;
        }
        QStringList lines;
        if (filterCentsDiffer(brutto, -head.FW_Betrag))
            lines << u"brutto %1 %3, der Kopf %2 %3"_s.arg(
                filterAmountText(brutto), filterAmountText(-head.FW_Betrag), waehrung);
        if (filterCentsDiffer(steuer, head.Steuerbetrag))
            lines << u"Steuer %1 %3, der Kopf %2 %3"_s.arg(
                filterAmountText(steuer), filterAmountText(head.Steuerbetrag), waehrung);
        if (!lines.isEmpty())
            parts << u"Die Zeilen ergeben "_s + lines.join(u"; "_s);
    }
    result.Abweichung = parts.join(u"; "_s);
    // the home amounts of the record against those of the company's rate, beyond a cent of
    // rounding
    const bool umgerechnet =
        !home && (filterCentsDiffer(filterCents(rec.Bruttobetrag), head.Bruttobetrag, 1) ||
                  filterCentsDiffer(filterCents(rec.Steuerbetrag),
                                    filterCents(head.Steuerbetrag / kurs.Kurs), 1));
    if (umgerechnet) {
        const std::optional<double> satzKurs = filterRecordRate(rec);
        result.Umgerechnet =
            satzKurs ? u"Kurs des Satzes %1 statt %2 der Firma; Beträge in %3 neu berechnet"_s.arg(
                           filterRateText(*satzKurs), filterRateText(kurs.Kurs), kurs.Hauswaehrung)
                     : u"Der Satz gibt keinen Kurs; Beträge in %1 zum Kurs %2 der Firma "
                       u"berechnet"_s.arg(kurs.Hauswaehrung, filterRateText(kurs.Kurs));
    }
    return result;
}

QString ImportFilterMangel(TDatabase &db, const QList<TRechnungRow> &rows)
{
    if (rows.isEmpty())
        return QString();
    const TRechnungRow &kopf = rows.first();
    TFirmenList *companies = GetCompanies();
    const TFirmenListItem *firma = companies ? companies->ItemOf(kopf.Firmennummer) : nullptr;
    if (!firma)
        return QString();
    // the accounts and cost objects the program holds are the current company's
    if (kopf.Firmennummer == CompanyLists().Firma) {
        TMWSTList *steuertabelle = nullptr;
        GetMWSTTab(steuertabelle);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const TZeilenMangel m = ZeilenMangel(ZeilenWerte(rows[i]), firma, steuertabelle, false);
            if (m)
                return u"Zeile %1: "_s.arg(i) + m.Grund;
        }
    }
    QString doppelt;
    if (!ValidateFremdbelegNr(db, *firma, kopf.Fremdbelegnummer, doppelt, -1))
        return u"Fremdbelegnummer \u201e%1\u201c: "_s.arg(Trim(kopf.Fremdbelegnummer)) +
               doppelt.replace(u"\r\n"_s, u" "_s);
    return QString();
}

int ImportFilterRecord(TDatabase &db, const QList<TRechnungRow> &rows, TQuery *insert)
{
    MORVEK_CHECK_RETURN(!rows.isEmpty(), -1);
    std::unique_ptr<TQuery> own;
    if (!insert) {
        own = std::make_unique<TQuery>(&db);
        insert = own.get();
    }
    return SaveWithNewLfdNr(db, [&db, &rows, insert](int lfdNr) {
        TQuery &query = *insert;
        TRechnungRow head = rows.first();
        head.LfdNr = lfdNr;
        InsertRechnungRow(query, head);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            TRechnungRow line = rows.at(i);
            line.LfdNr = GetNextLfdNr(db);
            line.KopfsatzLfdNr = lfdNr;
            InsertRechnungRow(query, line);
        }
    });
}

// ---- The library ------------------------------------------------------------------------------

bool LoadFilterLibrary(const QString &fileName)
{
    FilterLibraryState &s = filterLibrary();
    if (s.library)
        return true;
    QStringList files;
    if (!fileName.isEmpty()) {
        files << fileName;
    } else {
        if (QCoreApplication::instance())
            files << QDir(QCoreApplication::applicationDirPath()).filePath(kFilterLibraryFile);
#ifdef MORVEK_LUMERANTFILTER_BUILD_DIR
        files << QDir(QStringLiteral(MORVEK_LUMERANTFILTER_BUILD_DIR)).filePath(kFilterLibraryFile);
#endif
        files << u"LumerantFilter"_s;
    }
    for (const QString &file : std::as_const(files)) {
        if (file.contains(u'/') && !QFileInfo::exists(file))
            continue;
        auto lib = std::make_unique<QLibrary>(file);
        if (!lib->load())
            continue;
        s.initDLL = reinterpret_cast<FnInitDLL>(lib->resolve("InitDLL"));
        s.getCount = reinterpret_cast<FnGetCount>(lib->resolve("GetCount"));
        s.getData = reinterpret_cast<FnGetData>(lib->resolve("GetData"));
        s.getVersionInfo = reinterpret_cast<FnGetVersionInfo>(lib->resolve("GetVersionInfo"));
        s.exitDLL = reinterpret_cast<FnExitDLL>(lib->resolve("ExitDLL"));
        s.name = lib->fileName();
        s.library = std::move(lib);
        TraceMsg(tkOpen, 0, u"LumerantFilter geladen: ["_s + s.name + u']');
        return true;
    }
    return false;
}

void UnloadFilterLibrary()
{
    FilterLibraryState &s = filterLibrary();
    if (s.library) {
        if (s.exitDLL)
            s.exitDLL();
        s.library->unload();
    }
    s = FilterLibraryState();
}

bool FilterLibraryLoaded()
{
    return filterLibrary().library != nullptr;
}

bool FilterImportAvailable()
{
    return filterLibrary().getData != nullptr;
}

QString FilterLibraryName()
{
    return QFileInfo(filterLibrary().name).fileName();
}

QString FilterLibraryFolder()
{
    return filterLibrary().name.isEmpty() ? QString()
                                          : QFileInfo(filterLibrary().name).absolutePath();
}

QString FilterLibraryVersion()
{
    const FilterLibraryState &s = filterLibrary();
    if (!s.getVersionInfo)
        return {};
    // One byte more than the library may fill, kept zero, so its text always ends inside.
    unsigned char buffer[257] = {};
    s.getVersionInfo(buffer);
    return Cp1252::toUnicode(QByteArray(reinterpret_cast<const char *>(buffer + 1), buffer[0]));
}

// ---- The import run
// -------------------------------------------------------------------------------

struct TFilterImport::Private
{
    TDatabase *db = nullptr;
    IImportStammdaten *stammdaten = nullptr;
    std::unique_ptr<TQuery> insert; // stays prepared over the records
    int count = 0;                  // the library's count; negative: unknown
    int recordNo = 0;
    int imported = 0;
    QStringList refused;
    QStringList changed;
    QStringList converted;
    QStringList toCheck;
    bool done = false;
    std::map<int, int> filialen; // company -> the branch its new invoices take
};

namespace {

// The branch a new invoice of the company takes, as the editor gives a new one: the first of
// its branches where it keeps them, else 0.
int importFiliale(TDatabase &db, int firma, std::map<int, int> &known)
{
    const auto it = known.find(firma);
    if (it != known.end())
        return it->second;
    int filiale = 0;
    if (const TFirmenListItem *item = importFirma(firma); item && item->Filiallogik) {
        TBezeichList filialen(&db);
        filialen.GetData(firma, 22, varFiBu);
        TStringObjectList items;
        filialen.FillStringListBez(items);
        if (!items.isEmpty())
            filiale = items.first().Object;
    }
    known.emplace(firma, filiale);
    return filiale;
}

} // namespace

TFilterImport::TFilterImport(TDatabase &db, IImportStammdaten &stammdaten)
    : d(std::make_unique<Private>())
{
    d->db = &db;
    d->stammdaten = &stammdaten;
    d->insert = std::make_unique<TQuery>(&db);
}

TFilterImport::~TFilterImport() = default;

int TFilterImport::Start()
{
    const FilterLibraryState &s = filterLibrary();
    if (!s.getData)
        throw EInvalidOperation(u"Die Importbibliothek ist nicht geladen."_s);
    if (s.initDLL) {
        const unsigned char empty[1] = {0};
        s.initDLL(empty, 0);
    }
    int count = 0;
    if (s.getCount) {
        const QByteArray name = Cp1252::fromUnicode(ImportFilterFileName);
        unsigned char text[256] = {};
        text[0] = static_cast<unsigned char>(name.size());
        std::memcpy(text + 1, name.constData(), static_cast<size_t>(name.size()));
        count = s.getCount(text);
    }
    d->count = count;
    d->done = count == 0;
    return count;
}

bool TFilterImport::Step()
{
    if (d->done)
        return false;
    // Room beyond the record, so that a library writing a little too much harms nothing.
    std::uint8_t buffer[ImportFilterRecSize + 64] = {};
    if ((filterLibrary().getData(buffer) & 0xFF) == 0) {
        d->done = true;
        return false;
    }
    ++d->recordNo;
    try {
        const TImportFilterRec rec = DecodeImportFilterRec(
            std::span<const std::uint8_t>(buffer, ImportFilterRecSize), d->recordNo);
        const TImportKurs kurs = ImportFilterKursDerFirma(rec, *d->stammdaten, d->recordNo);
        QList<TRechnungRow> rows = ImportFilterRows(rec, kurs);
        if (!rows.isEmpty()) {
            const int filiale = importFiliale(*d->db, rows.first().Firmennummer, d->filialen);
            for (TRechnungRow &row : rows)
                row.Filiale = filiale;
        }
        for (const TRechnungRow &row : rows) {
            if (!std::isfinite(row.Bruttobetrag) || !std::isfinite(row.Steuerbetrag) ||
                !std::isfinite(row.FW_Betrag))
                refuseImport(d->recordNo, u"seine Beträge ergeben zum Kurs der Firma keinen "
                                          u"gültigen Betrag"_s);
        }
        // what the editor would refuse is not taken
        if (const QString mangel = ImportFilterMangel(*d->db, rows); !mangel.isEmpty())
            refuseImport(d->recordNo, mangel);
        ImportFilterRecord(*d->db, rows, d->insert.get());
        ++d->imported;
        const QString satz = u"Importsatz %1: "_s.arg(d->recordNo);
        for (const QString &change : ImportFilterTextChanges(rec))
            d->changed << satz + change;
        const TImportFilterBetraege betraege = ImportFilterBetragHinweise(rec, kurs, rows);
        if (!betraege.Umgerechnet.isEmpty())
            d->converted << satz + betraege.Umgerechnet;
        if (!betraege.Abweichung.isEmpty())
            d->toCheck << satz + betraege.Abweichung;
    } catch (const EImportFilterRecord &e) {
        TraceMsg(tkError, 0, u"TFilterImport.Step(): "_s + e.Message());
        d->refused << e.Message();
    }
    return true;
}

int TFilterImport::Imported() const
{
    return d->imported;
}

const QStringList &TFilterImport::Refused() const
{
    return d->refused;
}

const QStringList &TFilterImport::Changed() const
{
    return d->changed;
}

const QStringList &TFilterImport::Converted() const
{
    return d->converted;
}

const QStringList &TFilterImport::ToCheck() const
{
    return d->toCheck;
}

QString TFilterImport::Incomplete() const
{
    if (!d->done || d->count <= 0 || d->recordNo >= d->count)
        return {};
    const int next = d->recordNo + 1;
    if (d->count - d->recordNo == 1)
        return u"Die Importdatei endet mitten im Satz %1; dieser Satz wurde nicht übernommen."_s
            .arg(next);
    return u"Die Importdatei endet vor dem Satz %1: angekündigt waren %2 Sätze, geliefert "
           u"wurden %3. Die fehlenden Sätze wurden nicht übernommen."_s.arg(next)
               .arg(d->count)
               .arg(d->recordNo);
}

namespace {

// A heading and its entries, one a line; empty without entries.
QString filterImportList(const QString &heading, const QStringList &entries)
{
    if (entries.isEmpty())
        return {};
    return heading + u"\r\n"_s + entries.join(u"\r\n"_s);
}

} // namespace

QString FilterImportRefusedMessage(const QStringList &refused)
{
    return filterImportList(u"Nicht alle Sätze konnten importiert werden:"_s, refused);
}

QString FilterImportChangedMessage(const QStringList &changed)
{
    return filterImportList(u"Texte wurden beim Import angepasst:"_s, changed);
}

QString FilterImportConvertedMessage(const QStringList &converted)
{
    return filterImportList(u"Beträge wurden zum Kurs der Firma umgerechnet:"_s, converted);
}

QString FilterImportToCheckMessage(const QStringList &toCheck)
{
    return filterImportList(u"Diese Rechnungen wurden übernommen, ihre Beträge gehen aber nicht "
                            u"auf; bitte im Rechnungseditor berichtigen:"_s,
                            toCheck);
}

QString TFilterImportErgebnis::Text() const
{
    return (QStringList{Importiert} + Hinweise).join(u"\r\n"_s);
}

TFilterImportErgebnis FilterImportErgebnis(int imported, const QString &incomplete,
                                           const QStringList &refused, const QStringList &toCheck,
                                           const QStringList &converted, const QStringList &changed)
{
    TFilterImportErgebnis r;
    r.Importiert = imported == 1 ? u"Es wurde 1 Rechnung importiert."_s
                                 : u"Es wurden %1 Rechnungen importiert."_s.arg(imported);
    if (!incomplete.isEmpty())
        r.Anzahlen << u"Die Importdatei endet vorzeitig"_s;
    const struct
    {
        const QStringList &entries;
        QString count;
        QString message;
    } kinds[] = {
        {refused, u"Nicht importiert: "_s, FilterImportRefusedMessage(refused)},
        {toCheck, u"Beträge gehen nicht auf: "_s, FilterImportToCheckMessage(toCheck)},
        {converted, u"Zum Kurs der Firma umgerechnet: "_s, FilterImportConvertedMessage(converted)},
        {changed, u"Texte angepasst: "_s, FilterImportChangedMessage(changed)},
    };
    if (!incomplete.isEmpty())
        r.Hinweise << incomplete;
    for (const auto &k : kinds) {
        if (k.entries.isEmpty())
            continue;
        r.Anzahlen << k.count + QString::number(k.entries.size());
        r.Hinweise << k.message.split(u"\r\n"_s);
    }
    return r;
}

TFilterImportErgebnis FilterImportErgebnis(const TFilterImport &import)
{
    return FilterImportErgebnis(import.Imported(), import.Incomplete(), import.Refused(),
                                import.ToCheck(), import.Converted(), import.Changed());
}

QList<TAboutRow> LumerantAboutRows(bool ulxIntegration, bool obnIntegration, bool zelbau)
{
    QList<TAboutRow> rows;
    if (FilterLibraryLoaded())
        rows.append(TAboutRow{FilterLibraryName(), FilterLibraryVersion(), FilterLibraryFolder()});
    if (ulxIntegration)
        rows.append(TAboutRow{u"Ulx"_s, u"aktiv"_s, QString()});
    if (obnIntegration)
        rows.append(TAboutRow{u"Obn KoRe"_s, u"aktiv"_s, QString()});
    if (zelbau)
        rows.append(TAboutRow{u"Zelbau"_s, u"aktiv"_s, QString()});
    return rows;
}

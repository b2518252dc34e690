// The import through the filter library: the record's layout byte by byte, the rows a
// record gives, the import of a file through our own filter library on both engines, and
// damaged records refused without harm.
#include "invoicebook/uLumerantFilterImport.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufFilterImport.h"
#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uRechnungStatus.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/DateTime.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFilterDir = QStringLiteral(MORVEK_LUMERANTFILTER_TEST_DIR);
const QString kUmlautText = u"Büromöbel für Süd"_s; // Windows-1252 in the record

// An incoming invoice: net 100 at 19 % on one line, cost centre 10, contra account 4711.
TImportFilterRec sampleRecord(int belegnummer)
{
    TImportFilterRec rec;
    rec.Firmennummer = 1;
    rec.Kasse = 0;
    rec.Belegnummer = belegnummer;
    rec.KontoNr = MakeKonto(kaKreditor, 70001);
    rec.Buchungsschluessel = bsEingangsrechnung;
    rec.Bruttobetrag = -119;
    rec.Steuerbetrag = 19;
    rec.FW_Betrag = -119;
    rec.BelegDat = EncodeDate(2024, 5, 10);
    rec.BuchDat = EncodeDate(2024, 5, 12);
    rec.FaelligDat = EncodeDate(2024, 6, 9);
    rec.Buchungsperiode = 202405;
    rec.Waehrung = u"EUR"_s;
    rec.ZahlkondSchluessel = 1;
    rec.USTSchluessel = 1;
    rec.UStProz = 19;
    rec.Zuordnungstext = u"Import"_s;
    rec.Fremdbelegnummer = u"RE-%1"_s.arg(belegnummer);
    rec.Buchungstext = kUmlautText;
    rec.Zeilen = {{4711, 100, 10}};
    return rec;
}

std::span<const std::uint8_t> bytesOf(const QByteArray &data)
{
    return {reinterpret_cast<const std::uint8_t *>(data.constData()),
            static_cast<size_t>(data.size())};
}

void putI32(QByteArray &data, int offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
}

void putF64(QByteArray &data, int offset, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        data[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

TEST(ImportFilterRecTest, LayoutIsReadLittleEndianByOffset)
{
    const TImportFilterRec rec = sampleRecord(4242);
    const QByteArray data = EncodeImportFilterRec(rec);
    ASSERT_EQ(data.size(), ImportFilterRecSize);
    // a few fields checked against the layout itself, not the writer
    EXPECT_EQ(static_cast<std::uint8_t>(data[4]), 4242 & 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(data[5]), 4242 >> 8);
    EXPECT_EQ(data.mid(68, 8), QByteArray("E\0U\0R\0\0\0", 8));
    EXPECT_EQ(static_cast<std::uint8_t>(data[143]), kUmlautText.size());
    EXPECT_EQ(data.mid(144, 3), QByteArray("B\xFC"
                                           "r"));
    EXPECT_EQ(static_cast<std::uint8_t>(data[216]), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(data[224]), 4711 & 0xFF);

    const TImportFilterRec back = DecodeImportFilterRec(bytesOf(data), 1);
    EXPECT_EQ(back.Belegnummer, 4242);
    EXPECT_EQ(back.KontoNr, rec.KontoNr);
    EXPECT_EQ(back.Bruttobetrag, -119);
    EXPECT_EQ(back.BelegDat, rec.BelegDat);
    EXPECT_EQ(back.Waehrung, u"EUR"_s);
    EXPECT_EQ(back.Buchungstext, kUmlautText);
    EXPECT_EQ(back.Fremdbelegnummer, u"RE-4242"_s);
    ASSERT_EQ(back.Zeilen.size(), 1);
    EXPECT_EQ(back.Zeilen[0].Gegenkonto, 4711);
    EXPECT_EQ(back.Zeilen[0].Betrag, 100);
    EXPECT_EQ(back.Zeilen[0].KST, 10);
}

TEST(ImportFilterRecTest, RecordsOutsideTheLayoutAreRefusedNamingTheRecord)
{
    const QByteArray good = EncodeImportFilterRec(sampleRecord(1));
    const struct
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        QString part;
    } cases[] = {
        {"twelve lines", [](QByteArray &d) { putI32(d, 216, 12); }, u"12 Steuerzeilen"_s},
        {"negative line count", [](QByteArray &d) { putI32(d, 216, -1); }, u"-1 Steuerzeilen"_s},
        {"assignment text longer than its field", [](QByteArray &d) { d[96] = char(21); },
         u"Zuordnungstext"_s},
        {"external number longer than its field", [](QByteArray &d) { d[117] = char(26); },
         u"Fremdbelegnummer"_s},
        {"booking text beyond the record's field", [](QByteArray &d) { d[143] = char(0xFF); },
         u"Buchungstext"_s},
        {"gross amount not a number",
         [](QByteArray &d) { putF64(d, 16, std::numeric_limits<double>::quiet_NaN()); },
         u"Bruttobetrag"_s},
        {"line amount infinite",
         [](QByteArray &d) { putF64(d, 224 + 8, std::numeric_limits<double>::infinity()); },
         u"Zeile 1"_s},
        {"voucher date beyond the calendar", [](QByteArray &d) { putF64(d, 40, 1e300); },
         u"BelegDat"_s},
        {"booking key not fitting the table", [](QByteArray &d) { putI32(d, 12, 70000); },
         u"Buchungsschluessel"_s},
        {"company above the smallint column",
         [](QByteArray &d) {
             d[0] = char(0x00);
             d[1] = char(0x80);
         },
         u"Firmennummer“ 32768"_s},
        {"payment term below the smallint column", [](QByteArray &d) { putI32(d, 76, -32769); },
         u"ZahlkondSchluessel"_s},
        {"tax key above the smallint column", [](QByteArray &d) { putI32(d, 80, 32768); },
         u"USTSchluessel"_s},
        {"line tax beyond every number in the invoice currency",
         [](QByteArray &d) {
             putF64(d, 16, -2e18);
             putF64(d, 32, -1e300);
             putF64(d, 88, 1e20);
             putF64(d, 224 + 8, 1e18);
         },
         u"„Betrag der Zeile 1“ ergibt in der Rechnungswährung keinen gültigen Betrag"_s},
        {"head tax beyond every number in the invoice currency",
         [](QByteArray &d) {
             putF64(d, 16, -1);
             putF64(d, 32, -1e300);
             putF64(d, 24, 1e10);
         },
         u"„Steuerbetrag“ ergibt in der Rechnungswährung keinen gültigen Betrag"_s},
        {"line gross beyond every number",
         [](QByteArray &d) {
             putF64(d, 88, 1e300);
             putF64(d, 224 + 8, 1e300);
         },
         u"Betrag der Zeile 1"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray data = good;
        c.damage(data);
        try {
            DecodeImportFilterRec(bytesOf(data), 7);
            ADD_FAILURE() << "accepted";
        } catch (const EImportFilterRecord &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Der Importsatz 7 ist beschädigt"_s)) << e.what();
            EXPECT_TRUE(e.Message().contains(c.part)) << e.what();
        }
    }
}

// Every value its column holds is taken, the edges of the smallint columns and amounts far
// beyond any invoice included.
TEST(ImportFilterRecTest, EveryValueTheColumnsHoldIsTaken)
{
    const struct
    {
        const char *what;
        std::function<void(TImportFilterRec &)> set;
        std::function<void(const TImportFilterRec &)> check;
    } cases[] = {
        {"highest company", [](TImportFilterRec &r) { r.Firmennummer = 32767; },
         [](const TImportFilterRec &r) { EXPECT_EQ(r.Firmennummer, 32767); }},
        {"highest cash desk", [](TImportFilterRec &r) { r.Kasse = 65535; },
         [](const TImportFilterRec &r) { EXPECT_EQ(r.Kasse, 65535); }},
        {"smallint edges",
         [](TImportFilterRec &r) {
             r.Buchungsschluessel = -32768;
             r.ZahlkondSchluessel = 32767;
             r.USTSchluessel = -32768;
         },
         [](const TImportFilterRec &r) {
             EXPECT_EQ(r.Buchungsschluessel, -32768);
             EXPECT_EQ(r.ZahlkondSchluessel, 32767);
             EXPECT_EQ(r.USTSchluessel, -32768);
         }},
        {"amounts beyond a billion billion",
         [](TImportFilterRec &r) {
             r.Bruttobetrag = -2e18;
             r.Steuerbetrag = 1e16;
             r.FW_Betrag = -2.2e18;
             r.UStProz = 1e20;
             r.Zeilen = {{4711, 1e18, 10}};
         },
         [](const TImportFilterRec &r) {
             EXPECT_EQ(r.Bruttobetrag, -2e18);
             EXPECT_EQ(r.Steuerbetrag, 1e16);
             EXPECT_EQ(r.FW_Betrag, -2.2e18);
             EXPECT_EQ(r.UStProz, 1e20);
             ASSERT_EQ(r.Zeilen.size(), 1);
             EXPECT_EQ(r.Zeilen[0].Betrag, 1e18);
         }},
        {"an invoice amount far beyond its home amount",
         [](TImportFilterRec &r) { r.FW_Betrag = -1e300; },
         [](const TImportFilterRec &r) { EXPECT_EQ(r.FW_Betrag, -1e300); }},
        {"int columns at their edges",
         [](TImportFilterRec &r) {
             r.Belegnummer = std::numeric_limits<std::int32_t>::max();
             r.KontoNr = std::numeric_limits<std::int32_t>::min();
             r.Buchungsperiode = -1;
             r.Zeilen = {{std::numeric_limits<std::int32_t>::min(), 1,
                          std::numeric_limits<std::int32_t>::max()}};
         },
         [](const TImportFilterRec &r) {
             EXPECT_EQ(r.Belegnummer, std::numeric_limits<std::int32_t>::max());
             EXPECT_EQ(r.KontoNr, std::numeric_limits<std::int32_t>::min());
             EXPECT_EQ(r.Buchungsperiode, -1);
             ASSERT_EQ(r.Zeilen.size(), 1);
             EXPECT_EQ(r.Zeilen[0].KST, std::numeric_limits<std::int32_t>::max());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TImportFilterRec rec = sampleRecord(1);
        c.set(rec);
        const QByteArray data = EncodeImportFilterRec(rec);
        try {
            c.check(DecodeImportFilterRec(bytesOf(data), 1));
        } catch (const EImportFilterRecord &e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// Truncated at every length and each byte flipped: every outcome is a decoded record or a
// refusal, never a crash or a read past the buffer (AddressSanitizer watches: the buffer
// is a copy of exactly the bytes offered).
TEST(ImportFilterRecTest, TruncationAndFlippedBytesNeverCrash)
{
    TImportFilterRec full = sampleRecord(9);
    full.Zeilen = {{4711, 50, 10}, {4712, 50, 20}, {4713, 1.5, 30}};
    full.Buchungstext = QString(72, u'x');
    const QByteArray good = EncodeImportFilterRec(full);
    for (int size = 0; size < ImportFilterRecSize; ++size) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + size);
        EXPECT_THROW(DecodeImportFilterRec(cut, 1), EImportFilterRecord) << size;
    }
    int refused = 0;
    for (int offset = 0; offset < ImportFilterRecSize; ++offset) {
        for (std::uint8_t mask : {std::uint8_t(0xFF), std::uint8_t(0x80), std::uint8_t(0x01)}) {
            std::vector<std::uint8_t> data(good.begin(), good.end());
            data[static_cast<size_t>(offset)] ^= mask;
            try {
                const TImportFilterRec rec = DecodeImportFilterRec(data, 1);
                // what is taken fits the rows it gives
                const QList<TRechnungRow> rows = ImportFilterRows(rec, 1.095);
                EXPECT_EQ(rows.size(), rec.Zeilen.size() + 1);
                EXPECT_LE(rows.first().Buchungstext.size(), 50);
                EXPECT_LE(rows.first().Waehrung.size(), 3);
                for (const TRechnungRow &row : rows)
                    EXPECT_TRUE(std::isfinite(row.Bruttobetrag) &&
                                std::isfinite(row.Steuerbetrag) && std::isfinite(row.FW_Betrag));
            } catch (const EImportFilterRecord &) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(ImportFilterRecTest, RowsCarryTheGrossAndTaxOfTheirLines)
{
    TImportFilterRec rec = sampleRecord(1);
    rec.BuchDat = EncodeDate(1899, 12, 31); // before 1900: stored as 0
    rec.Zeilen = {{4711, 100, 10}, {4711, 200, 20}};
    const QList<TRechnungRow> rows = ImportFilterRows(rec, 1);
    ASSERT_EQ(rows.size(), 3);
    const TRechnungRow &head = rows[0];
    EXPECT_EQ(head.Status, u"0"_s);
    // the lines' one tax key; 999 only for a head without lines
    EXPECT_EQ(head.UstSchluessel, 1);
    EXPECT_EQ(head.UStProz, 19);
    EXPECT_EQ(head.KST, 0) << "different cost centres";
    EXPECT_EQ(head.Gegenkonto, 4711) << "one contra account";
    EXPECT_EQ(head.Herkunft, u"1"_s);
    EXPECT_EQ(head.BelegDat, 20240510);
    EXPECT_EQ(head.BuchDat, 0);
    EXPECT_EQ(head.Belegnummer, 1);
    EXPECT_EQ(rows[1].Bruttobetrag, 119);
    EXPECT_EQ(rows[1].FW_Betrag, 119);
    EXPECT_EQ(rows[1].Steuerbetrag, -19);
    EXPECT_EQ(rows[1].UStProz, 19);
    EXPECT_EQ(rows[1].UstSchluessel, 1);
    EXPECT_EQ(rows[1].KST, 10);
    EXPECT_EQ(rows[2].Bruttobetrag, 238);
    EXPECT_EQ(rows[2].Steuerbetrag, -38);
    EXPECT_EQ(rows[2].KST, 20);

    rec.Zeilen = {{4711, 100, 10}, {4712, 100, 10}};
    EXPECT_EQ(ImportFilterRows(rec, 1).first().KST, 10);
    EXPECT_EQ(ImportFilterRows(rec, 1).first().Gegenkonto, 0);
    rec.Zeilen.clear();
    ASSERT_EQ(ImportFilterRows(rec, 1).size(), 1);
    EXPECT_EQ(ImportFilterRows(rec, 1).first().UstSchluessel, 999);
    EXPECT_EQ(ImportFilterRows(rec, 1).first().UStProz, 0);
}

// The record of a foreign-currency invoice: gross 238,00 in the home currency and
// 250,50 USD, tax 38,00 in the home currency, two lines of net 100 at 19 %.
TImportFilterRec usdRecord()
{
    TImportFilterRec rec = sampleRecord(1);
    rec.Waehrung = u"USD"_s;
    rec.Bruttobetrag = -238;
    rec.FW_Betrag = -250.5;
    rec.Steuerbetrag = 38;
    rec.Zeilen = {{4711, 100, 10}, {4712, 100, 20}};
    return rec;
}

// A head with fractions of a cent (−35,7357) whose one line's gross has them too.
TImportFilterRec fractionsRecord()
{
    TImportFilterRec rec = sampleRecord(3);
    rec.Bruttobetrag = -35.7357;
    rec.FW_Betrag = -35.7357;
    rec.Steuerbetrag = 5.7057;
    rec.Zeilen = {{4711, 30.03, 10}};
    return rec;
}

// In the home currency with a FW_Betrag that is not its gross (−100,00 for −119,00).
TImportFilterRec homeOtherRecord(int belegnummer)
{
    TImportFilterRec rec = sampleRecord(belegnummer);
    rec.FW_Betrag = -100;
    return rec;
}

// In the home currency with a FW_Betrag of 0 beside its gross of −178,50 (net 150,00).
TImportFilterRec homeZeroRecord(int belegnummer)
{
    TImportFilterRec rec = sampleRecord(belegnummer);
    rec.Bruttobetrag = -178.5;
    rec.Steuerbetrag = 28.5;
    rec.FW_Betrag = 0;
    rec.Zeilen = {{4711, 150, 10}};
    return rec;
}

TImportFilterRec noLinesRecord(int belegnummer)
{
    TImportFilterRec rec = sampleRecord(belegnummer);
    rec.Zeilen.clear();
    return rec;
}

double sumOf(const QList<TRechnungRow> &rows, double TRechnungRow::*amount)
{
    double sum = 0;
    for (qsizetype i = 1; i < rows.size(); ++i)
        sum += rows[i].*amount;
    return std::round(sum * 100) / 100;
}

// The invoice as the editor stores it at the company's rate: the amounts of the invoice
// currency from the record (the tax and the lines' gross and tax at the record's own rate,
// in cents, the lines adding up to the head, rounding remainders on the largest line), those
// of the home currency and the stored rate from the company's rate, each line converted on
// its own as the editor's save converts it.
TEST(ImportFilterRecTest, AmountsOfTheInvoiceCurrencyComeFromTheRecordHomeAmountsFromTheRate)
{
    TImportFilterRec rounding = usdRecord();
    rounding.Bruttobetrag = -100;
    rounding.FW_Betrag = -108.56;
    rounding.Steuerbetrag = 15.97;
    rounding.Zeilen = {{4711, 28.01, 10}, {4712, 28.01, 10}, {4713, 28.01, 10}};
    TImportFilterRec atRate = usdRecord();
    atRate.FW_Betrag = -260.61;
    TImportFilterRec home = sampleRecord(2);
    home.Zeilen = {{4711, 50, 10}, {4712, 50, 20}};
    // in the home currency there is no rate: a FW_Betrag that is not the gross rescales
    // nothing, and one of 0 does not make the gross 0
    const TImportFilterRec homeOther = homeOtherRecord(4);
    const TImportFilterRec homeZero = homeZeroRecord(5);
    const struct
    {
        const char *what;
        TImportFilterRec rec;
        double kurs;                // the company's
        QList<double> head;         // FW_Betrag, Bruttobetrag, Steuerbetrag (invoice currency)
        QList<QList<double>> lines; // FW_Betrag, Bruttobetrag, Steuerbetrag of each line
    } cases[] = {
        {"the issue's dollar invoice at another rate than the company's",
         usdRecord(),
         1.095,
         {-250.5, -228.77, 40},
         {{125.25, 114.38, -20}, {125.25, 114.38, -20}}},
        {"dollars at the company's rate",
         atRate,
         1.095,
         {-260.61, -238, 41.61},
         {{130.31, 119, -20.81}, {130.3, 119, -20.8}}},
        {"a cent left by rounding",
         rounding,
         1.0856,
         {-108.56, -100, 17.34},
         {{36.18, 33.33, -5.78}, {36.19, 33.34, -5.78}, {36.19, 33.34, -5.78}}},
        {"home currency", home, 1, {-119, -119, 19}, {{59.5, 59.5, -9.5}, {59.5, 59.5, -9.5}}},
        {"home currency, FW_Betrag not the gross",
         homeOther,
         1,
         {-119, -119, 19},
         {{119, 119, -19}}},
        {"home currency, FW_Betrag 0",
         homeZero,
         1,
         {-178.5, -178.5, 28.5},
         {{178.5, 178.5, -28.5}}},
        {"a head with fractions of a cent",
         fractionsRecord(),
         1,
         {-35.74, -35.74, 5.71},
         {{35.74, 35.74, -5.71}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TRechnungRow> rows = ImportFilterRows(c.rec, TImportKurs{c.kurs, u"EUR"_s});
        ASSERT_EQ(rows.size(), c.lines.size() + 1);
        const TRechnungRow &head = rows[0];
        EXPECT_EQ(head.Kurs, KursToInt(c.kurs));
        EXPECT_EQ(head.Kursdatum, head.BelegDat);
        EXPECT_EQ(head.Valutadatum, head.BelegDat);
        EXPECT_EQ(head.Waehrung, c.rec.Waehrung);
        EXPECT_DOUBLE_EQ(head.FW_Betrag, c.head[0]);
        EXPECT_DOUBLE_EQ(head.Bruttobetrag, c.head[1]);
        EXPECT_DOUBLE_EQ(head.Steuerbetrag, c.head[2]);
        // one tax key on every line: the head carries it
        EXPECT_EQ(head.UstSchluessel, 1);
        EXPECT_EQ(head.UStProz, 19);
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            const TRechnungRow &line = rows[i + 1];
            EXPECT_DOUBLE_EQ(line.FW_Betrag, c.lines[i][0]);
            EXPECT_DOUBLE_EQ(line.Bruttobetrag, c.lines[i][1]);
            EXPECT_DOUBLE_EQ(line.Steuerbetrag, c.lines[i][2]);
            EXPECT_EQ(line.Kurs, head.Kurs);
            EXPECT_EQ(line.Kursdatum, head.Kursdatum);
            EXPECT_EQ(line.Waehrung, head.Waehrung);
        }
        EXPECT_DOUBLE_EQ(sumOf(rows, &TRechnungRow::FW_Betrag), -head.FW_Betrag);
        EXPECT_DOUBLE_EQ(-sumOf(rows, &TRechnungRow::Steuerbetrag), head.Steuerbetrag);
    }
}

// A fixed company: home currency EUR, dollars at 1,095 and marks at 1,95583 from 1.1.2024.
class FixedStammdaten : public IImportStammdaten
{
public:
    std::optional<QString> Hauswaehrung(int firma) override
    {
        return firma == 1 ? std::optional<QString>(u"EUR"_s) : std::nullopt;
    }
    bool WaehrungAngelegt(int, const QString &waehrung) override
    {
        return waehrung == u"USD"_s || waehrung == u"DM"_s || waehrung == u"EURO"_s;
    }
    std::optional<double> Kurs(int, int, const QString &waehrung, TDateTime datum) override
    {
        ++rateQuestions;
        if (datum < EncodeDate(2024, 1, 1))
            return std::nullopt;
        return waehrung == u"USD"_s ? 1.095 : 1.95583;
    }
    int rateQuestions = 0;
};

// The currency field is read whole (four UTF-16 units, padding dropped); the company must
// keep the code and have a rate at the voucher date, and the invoice's column must hold it
// whole, else the record is refused naming it.
TEST(ImportFilterRecTest, TheCompanysCurrencyAndItsRateOfTheVoucherDateAreTaken)
{
    const QString nul(1, QChar(0));
    const struct
    {
        const char *what;
        QString code; // as the library writes it
        int firma;
        TDateTime belegDat;
        double kurs;     // 0: refused
        QString message; // the refusal's
    } cases[] = {
        {"the home currency", u"EUR"_s, 1, EncodeDate(2024, 5, 10), 1, {}},
        {"none", QString(), 1, EncodeDate(2024, 5, 10), 1, {}},
        {"dollars", u"USD"_s, 1, EncodeDate(2024, 5, 10), 1.095, {}},
        {"padded with a blank", u"USD "_s, 1, EncodeDate(2024, 5, 10), 1.095, {}},
        {"a two-letter code the company keeps", u"DM"_s, 1, EncodeDate(2024, 5, 10), 1.95583, {}},
        {"four letters, none of the company's", u"USDX"_s, 1, EncodeDate(2024, 5, 10), 0,
         u"Der Importsatz 4 wurde nicht übernommen: die Währung „USDX“ aus „Waehrung“ ist in "
         u"der Firma 1 nicht angelegt."_s},
        {"four letters the company keeps, more than an invoice holds", u"EURO"_s, 1,
         EncodeDate(2024, 5, 10), 0,
         u"Der Importsatz 4 wurde nicht übernommen: die Währung „EURO“ aus „Waehrung“ hat mehr "
         u"als die 3 Zeichen, die eine Rechnung aufnimmt."_s},
        {"small letters", u"usd"_s, 1, EncodeDate(2024, 5, 10), 0,
         u"Der Importsatz 4 wurde nicht übernommen: die Währung „usd“ aus „Waehrung“ ist in "
         u"der Firma 1 nicht angelegt."_s},
        {"a NUL inside", u"U"_s + nul + u"SD"_s, 1, EncodeDate(2024, 5, 10), 0,
         u"Der Importsatz 4 wurde nicht übernommen: die Währung „U?SD“ aus „Waehrung“ ist in "
         u"der Firma 1 nicht angelegt."_s},
        {"no rate at the voucher date", u"USD"_s, 1, EncodeDate(2023, 12, 31), 0,
         u"Der Importsatz 4 wurde nicht übernommen: für die Währung „USD“ hat die Firma 1 am "
         u"31.12.2023 keinen Kurs."_s},
        {"a company that is not set up", u"EUR"_s, 7, EncodeDate(2024, 5, 10), 0,
         u"Der Importsatz 4 wurde nicht übernommen: die Firma 7 aus „Firmennummer“ ist nicht "
         u"angelegt."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TImportFilterRec rec = sampleRecord(1);
        rec.Waehrung = c.code;
        rec.Firmennummer = c.firma;
        rec.BelegDat = c.belegDat;
        FixedStammdaten stammdaten;
        const TImportFilterRec back = DecodeImportFilterRec(bytesOf(EncodeImportFilterRec(rec)), 4);
        EXPECT_EQ(back.Waehrung, c.code.trimmed()) << "the code whole, without its padding";
        try {
            const TImportKurs kurs = ImportFilterKursDerFirma(back, stammdaten, 4);
            EXPECT_TRUE(c.message.isEmpty()) << "taken";
            EXPECT_DOUBLE_EQ(kurs.Kurs, c.kurs);
            EXPECT_EQ(kurs.Hauswaehrung, u"EUR"_s);
            EXPECT_EQ(ImportFilterRows(back, kurs.Kurs).first().Waehrung, c.code.trimmed());
        } catch (const EImportFilterRecord &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        if (c.kurs == 1)
            EXPECT_EQ(stammdaten.rateQuestions, 0) << "the home currency needs no rate";
    }
}

// What the import says of a record's amounts: a rate of its own that the company's replaced,
// lines that do not add up to the head in the invoice currency (gross or tax), a gross of 0 in
// the invoice currency. Rounding is no reason to say anything.
TEST(ImportFilterRecTest, AmountsConvertedOrNotAddingUpAreSaid)
{
    TImportFilterRec atRate = usdRecord();
    atRate.FW_Betrag = -260.61;
    TImportFilterRec shortLines = sampleRecord(1);
    shortLines.Zeilen = {{4711, 99.16, 10}}; // 118,00 gross, 18,84 tax
    shortLines.Steuerbetrag = 18.84;
    TImportFilterRec tax = sampleRecord(1);
    tax.Steuerbetrag = 20;
    TImportFilterRec zero = usdRecord();
    zero.FW_Betrag = 0;
    TImportFilterRec noRate = usdRecord();
    noRate.Bruttobetrag = 0;
    noRate.FW_Betrag = -260.61;
    const TImportFilterRec homeOther = homeOtherRecord(1);
    const TImportFilterRec homeZero = homeZeroRecord(1);
    const TImportFilterRec noLines = noLinesRecord(1);
    TImportFilterRec noCode = homeOther;
    noCode.Waehrung.clear();
    const struct
    {
        const char *what;
        TImportFilterRec rec;
        double kurs;
        QString umgerechnet, abweichung;
    } cases[] = {
        {"in euros, adding up", sampleRecord(1), 1, {}, {}},
        {"a head with fractions of a cent", fractionsRecord(), 1, {}, {}},
        {"dollars at the company's rate", atRate, 1.095, {}, {}},
        {"dollars at a rate of the record's own",
         usdRecord(),
         1.095,
         u"Kurs des Satzes 1,0525 statt 1,0950 der Firma; Beträge in EUR neu berechnet"_s,
         {}},
        {"a record without a rate",
         noRate,
         1.095,
         u"Der Satz gibt keinen Kurs; Beträge in EUR zum Kurs 1,0950 der Firma berechnet"_s,
         {}},
        {"lines a euro short",
         shortLines,
         1,
         {},
         u"Die Zeilen ergeben brutto 118,00 EUR, der Kopf 119,00 EUR"_s},
        {"a tax the lines do not give",
         tax,
         1,
         {},
         u"Die Zeilen ergeben Steuer 19,00 EUR, der Kopf 20,00 EUR"_s},
        {"no amount in the invoice currency", zero, 1.095, {}, u"Der Bruttobetrag in USD ist 0"_s},
        // the home currency has no rate: the gross is taken, the other amount named
        {"euros, FW_Betrag not the gross",
         homeOther,
         1,
         {},
         u"„FW_Betrag“ -100,00 EUR ist in der Hauswährung nicht der Bruttobetrag -119,00 EUR; "
         u"übernommen wurde der Bruttobetrag"_s},
        {"no currency named, FW_Betrag not the gross",
         noCode,
         1,
         {},
         u"„FW_Betrag“ -100,00 EUR ist in der Hauswährung nicht der Bruttobetrag -119,00 EUR; "
         u"übernommen wurde der Bruttobetrag"_s},
        {"euros, FW_Betrag 0",
         homeZero,
         1,
         {},
         u"„FW_Betrag“ 0,00 EUR ist in der Hauswährung nicht der Bruttobetrag -178,50 EUR; "
         u"übernommen wurde der Bruttobetrag"_s},
        {"a head without lines", noLines, 1, {}, u"Der Satz hat keine Zeilen"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TImportKurs kurs{c.kurs, u"EUR"_s};
        const TImportFilterBetraege said =
            ImportFilterBetragHinweise(c.rec, kurs, ImportFilterRows(c.rec, kurs));
        EXPECT_EQ(said.Umgerechnet, c.umgerechnet);
        EXPECT_EQ(said.Abweichung, c.abweichung);
    }
}

// Control characters become blanks, a text beyond its column is cut, and both are said;
// the other texts fit their columns by the record's own fields. Blanks and NULs that pad a
// text carry nothing: they go without a word, and a text ends without blanks.
TEST(ImportFilterRecTest, TextsCutOrCleanedAreSaid)
{
    const QString longText = u"Wartung der Maschinen in Halle Nord, Ersatzteile und Fahrtkosten"_s;
    ASSERT_GT(longText.size(), 50);
    const struct
    {
        const char *what;
        std::function<void(TImportFilterRec &)> set;
        QString buchungstext, zuordnungstext;
        QStringList changes;
    } cases[] = {
        {"nothing to change", [](TImportFilterRec &) {}, kUmlautText, u"Import"_s, {}},
        {"a booking text beyond 50 characters",
         [&](TImportFilterRec &r) { r.Buchungstext = longText; },
         longText.left(50),
         u"Import"_s,
         {u"„Buchungstext“ auf 50 Zeichen gekürzt"_s}},
        {"blanks beyond the column are no text lost",
         [&](TImportFilterRec &r) { r.Buchungstext = kUmlautText + QString(60, u' '); },
         kUmlautText,
         u"Import"_s,
         {}},
        {"padded with NULs and blanks to the field",
         [&](TImportFilterRec &r) {
             r.Buchungstext = kUmlautText + QString(72 - kUmlautText.size(), QChar(0));
             r.Zuordnungstext = u"Import"_s + QString(6, u' ') + QString(8, QChar(0));
         },
         kUmlautText,
         u"Import"_s,
         {}},
        {"cut where a blank ends the column",
         [&](TImportFilterRec &r) { r.Buchungstext = QString(49, u'x') + u" Rest"_s; },
         QString(49, u'x'),
         u"Import"_s,
         {u"„Buchungstext“ auf 50 Zeichen gekürzt"_s}},
        {"tab, line break and a control of the code page",
         [](TImportFilterRec &r) {
             r.Buchungstext = u"Rohmaterial\r\nStahl"_s;
             r.Zuordnungstext = u"Ein\tkauf"_s + QChar(0x81);
         },
         u"Rohmaterial  Stahl"_s,
         u"Ein kauf"_s,
         {u"Steuerzeichen in „Zuordnungstext“ durch Leerzeichen ersetzt"_s,
          u"Steuerzeichen in „Buchungstext“ durch Leerzeichen ersetzt"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TImportFilterRec rec = sampleRecord(1);
        c.set(rec);
        const QList<TRechnungRow> rows = ImportFilterRows(rec, 1);
        for (const TRechnungRow &row : rows) {
            EXPECT_EQ(row.Buchungstext, c.buchungstext);
            EXPECT_EQ(row.Zuordnungstext, c.zuordnungstext);
        }
        EXPECT_EQ(ImportFilterTextChanges(rec), c.changes);
    }
}

// ---- Through the library, on both engines ---------------------------------------------------

class FilterImportTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        // the records' companies with their currencies and rates
        InitFirmen32(LumerantSection(), varFiBu, &db);
        dir = TestSupport::FreshDir(u"filter"_s);
        qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(dir));
        qunsetenv("LUMERANT_FILTER_COUNT");
        ASSERT_TRUE(LoadFilterLibrary(QDir(kFilterDir).filePath(u"libLumerantFilter.so"_s)));
        rowsBefore = InvoiceRows::Scalar(db, u"SELECT count(*) FROM  LMRechnungen"_s);
    }
    void TearDown() override
    {
        UnloadFilterLibrary();
        qunsetenv("LUMERANT_FILTER_DIR");
        qunsetenv("LUMERANT_FILTER_COUNT");
        DoneFirmen32();
        ResetCurrentDatasourceType();
    }

    void writeImportFile(const QList<QByteArray> &records)
    {
        TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName), records.join());
    }
    // The whole import as the window runs it, without pauses.
    int runImport(TFilterImport &import)
    {
        const int count = import.Start();
        while (import.Step()) {
        }
        return count;
    }
    QList<TRechnungRow> importedHeads()
    {
        return InvoiceRows::Read(db, u"Herkunft = '1' AND KopfsatzLfdNr = :V"_s, 0);
    }
    int rowCount() { return InvoiceRows::Scalar(db, u"SELECT count(*) FROM  LMRechnungen"_s); }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TImportStammdaten stammdaten;
    QString dir;
    int rowsBefore = 0;
};

TEST_P(FilterImportTest, LibraryReportsItselfAndItsVersion)
{
    EXPECT_TRUE(FilterLibraryLoaded());
    EXPECT_TRUE(FilterImportAvailable());
    EXPECT_EQ(FilterLibraryName(), u"libLumerantFilter.so"_s);
    EXPECT_EQ(QDir(FilterLibraryFolder()), QDir(kFilterDir));
    EXPECT_TRUE(FilterLibraryVersion().startsWith(u"LumerantFilter "_s))
        << FilterLibraryVersion().toStdString();
    // the about box: the library's row, then the integrations that are on
    EXPECT_EQ(LumerantAboutRows(true, true, true),
              (QList<TAboutRow>{
                  {u"libLumerantFilter.so"_s, FilterLibraryVersion(), FilterLibraryFolder()},
                  {u"Ulx"_s, u"aktiv"_s, QString()},
                  {u"Obn KoRe"_s, u"aktiv"_s, QString()},
                  {u"Zelbau"_s, u"aktiv"_s, QString()}}));
    EXPECT_EQ(LumerantAboutRows(false, true, false).size(), 2);
    UnloadFilterLibrary();
    EXPECT_FALSE(FilterImportAvailable());
    EXPECT_FALSE(LoadFilterLibrary(dir + u"/libFehlt.so"_s));
    EXPECT_TRUE(FilterLibraryVersion().isEmpty());
    EXPECT_EQ(LumerantAboutRows(false, false, true),
              (QList<TAboutRow>{{u"Zelbau"_s, u"aktiv"_s, QString()}}));
    EXPECT_TRUE(LumerantAboutRows(false, false, false).isEmpty());
}

TEST_P(FilterImportTest, ImportsHeadsAndLinesOfEveryRecord)
{
    TImportFilterRec two = sampleRecord(502);
    two.Zeilen = {{4711, 100, 10}, {4712, 50, 20}};
    TImportFilterRec none = sampleRecord(503);
    none.Zeilen.clear();
    writeImportFile({EncodeImportFilterRec(sampleRecord(501)), EncodeImportFilterRec(two),
                     EncodeImportFilterRec(none)});
    TFilterImport import(db, stammdaten);
    EXPECT_EQ(runImport(import), 3);
    EXPECT_EQ(import.Imported(), 3);
    EXPECT_TRUE(import.Refused().isEmpty());
    EXPECT_EQ(rowCount(), rowsBefore + 3 + 3);

    const QList<TRechnungRow> heads = importedHeads();
    ASSERT_EQ(heads.size(), 3);
    EXPECT_EQ(heads[0].Belegnummer, 501);
    EXPECT_EQ(heads[0].Status.trimmed(), u"0"_s);
    EXPECT_EQ(heads[0].Buchungstext.trimmed(), kUmlautText);
    EXPECT_EQ(heads[0].KST, 10);
    EXPECT_EQ(heads[0].Gegenkonto, 4711);
    const QList<TRechnungRow> lines = InvoiceRows::Lines(db, heads[0].LfdNr);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines[0].Bruttobetrag, 119);
    EXPECT_DOUBLE_EQ(lines[0].Steuerbetrag, -19);
    EXPECT_GT(lines[0].LfdNr, heads[0].LfdNr);

    EXPECT_EQ(heads[1].KST, 0) << "two lines, two cost centres";
    EXPECT_EQ(heads[1].Gegenkonto, 0);
    EXPECT_EQ(InvoiceRows::Lines(db, heads[1].LfdNr).size(), 2);
    EXPECT_TRUE(InvoiceRows::Lines(db, heads[2].LfdNr).isEmpty());
}

TEST_P(FilterImportTest, DamagedRecordIsNamedAndNothingOfItIsStored)
{
    QByteArray damaged = EncodeImportFilterRec(sampleRecord(602));
    putI32(damaged, 216, 40); // forty lines cannot be in the record
    QByteArray badText = EncodeImportFilterRec(sampleRecord(604));
    badText[143] = char(200);
    writeImportFile({EncodeImportFilterRec(sampleRecord(601)), damaged,
                     EncodeImportFilterRec(sampleRecord(603)), badText,
                     EncodeImportFilterRec(sampleRecord(605))});
    TFilterImport import(db, stammdaten);
    runImport(import);
    EXPECT_EQ(import.Imported(), 3);
    ASSERT_EQ(import.Refused().size(), 2);
    EXPECT_TRUE(import.Refused()[0].contains(u"Importsatz 2 "_s));
    EXPECT_TRUE(import.Refused()[1].contains(u"Importsatz 4 "_s));
    EXPECT_TRUE(FilterImportRefusedMessage(import.Refused()).contains(u"Importsatz 4 "_s));
    QList<double> numbers;
    for (const TRechnungRow &h : importedHeads())
        numbers << h.Belegnummer;
    EXPECT_EQ(numbers, (QList<double>{601, 603, 605}));
    EXPECT_EQ(rowCount(), rowsBefore + 6);
}

TEST_P(FilterImportTest, NothingToImportAndUnknownCount)
{
    TFilterImport empty(db, stammdaten);
    EXPECT_EQ(empty.Start(), 0) << "no file";
    EXPECT_FALSE(empty.Step()) << "GetData is not asked";
    EXPECT_EQ(rowCount(), rowsBefore);

    writeImportFile(
        {EncodeImportFilterRec(sampleRecord(701)), EncodeImportFilterRec(sampleRecord(702))});
    qputenv("LUMERANT_FILTER_COUNT", "-1");
    TFilterImport unknown(db, stammdaten);
    EXPECT_EQ(runImport(unknown), -1);
    EXPECT_EQ(unknown.Imported(), 2);
}

// A file that ends in the middle of a record: the whole records are imported, the cut-off
// one is named and nothing of it is written; the count is what was imported.
TEST_P(FilterImportTest, ACutOffLastRecordIsNamedAndNothingOfItIsStored)
{
    const QByteArray cut = EncodeImportFilterRec(sampleRecord(1003)).left(300);
    TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName),
                           EncodeImportFilterRec(sampleRecord(1001)) +
                               EncodeImportFilterRec(sampleRecord(1002)) + cut);
    TFilterImport import(db, stammdaten);
    EXPECT_EQ(runImport(import), 3) << "the records begun";
    EXPECT_EQ(import.Imported(), 2);
    EXPECT_EQ(import.Incomplete(),
              u"Die Importdatei endet mitten im Satz 3; dieser Satz wurde nicht übernommen."_s);
    QList<double> numbers;
    for (const TRechnungRow &h : importedHeads())
        numbers << h.Belegnummer;
    EXPECT_EQ(numbers, (QList<double>{1001, 1002}));
    EXPECT_EQ(rowCount(), rowsBefore + 4);

    // the command says it, with the count of what came (another file: the same one again
    // would be taken once only)
    TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName),
                           EncodeImportFilterRec(sampleRecord(1011)) +
                               EncodeImportFilterRec(sampleRecord(1012)) + cut);
    TestSupport::Responder().Reset();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 2);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtWarning);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Es wurden 2 Rechnungen importiert.\r\nDie Importdatei endet mitten im Satz 3; "
              u"dieser Satz wurde nicht übernommen."_s);

    // a file shorter than one record
    TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName), cut);
    TFilterImport shortFile(db, stammdaten);
    EXPECT_EQ(runImport(shortFile), 1);
    EXPECT_EQ(shortFile.Imported(), 0);
    EXPECT_TRUE(shortFile.Incomplete().contains(u"mitten im Satz 1;"_s));
    // whole records only: nothing to say
    writeImportFile({EncodeImportFilterRec(sampleRecord(1004))});
    TFilterImport whole(db, stammdaten);
    EXPECT_EQ(runImport(whole), 1);
    EXPECT_TRUE(whole.Incomplete().isEmpty());
}

// Texts the import cut or cleaned are named with their record, in the import's message.
TEST_P(FilterImportTest, TextsCutOrCleanedAreNamedWithTheirRecord)
{
    TImportFilterRec longText = sampleRecord(1102);
    longText.Buchungstext = u"Wartung der Maschinen in Halle Nord, Ersatzteile und Fahrtkosten"_s;
    TImportFilterRec controls = sampleRecord(1103);
    controls.Buchungstext = u"Rohmaterial\tStahl\r\n"_s;
    writeImportFile({EncodeImportFilterRec(sampleRecord(1101)), EncodeImportFilterRec(longText),
                     EncodeImportFilterRec(controls)});
    TestSupport::Responder().Reset();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 3);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtWarning);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Es wurden 3 Rechnungen importiert.\r\n"
              u"Texte wurden beim Import angepasst:\r\n"
              u"Importsatz 2: „Buchungstext“ auf 50 Zeichen gekürzt\r\n"
              u"Importsatz 3: Steuerzeichen in „Buchungstext“ durch Leerzeichen ersetzt"_s);
    const QList<TRechnungRow> heads = importedHeads();
    ASSERT_EQ(heads.size(), 3);
    EXPECT_EQ(heads[1].Buchungstext.trimmed(), longText.Buchungstext.left(50).trimmed());
    EXPECT_EQ(heads[2].Buchungstext.trimmed(), u"Rohmaterial Stahl"_s);
    for (const TRechnungRow &line : InvoiceRows::Lines(db, heads[2].LfdNr))
        EXPECT_EQ(line.Buchungstext.trimmed(), u"Rohmaterial Stahl"_s);
}

// The closing message names each record the import refused, took with amounts that do not
// add up, or converted at the company's rate; what it stores is in cents, at that rate.
TEST_P(FilterImportTest, TheClosingMessageNamesWhatTheImportDidWithTheAmounts)
{
    TImportFilterRec atRate = sampleRecord(1302);
    atRate.Waehrung = u"USD"_s;
    atRate.Bruttobetrag = -238;
    atRate.FW_Betrag = -260.61;
    atRate.Steuerbetrag = 38;
    atRate.Zeilen = {{4711, 100, 10}, {4712, 100, 20}};
    TImportFilterRec otherRate = atRate;
    otherRate.Belegnummer = 1303;
    otherRate.Fremdbelegnummer = u"RE-1303"_s;
    otherRate.FW_Betrag = -250.5; // the record's own rate 1,0525
    TImportFilterRec unknownCurrency = sampleRecord(1304);
    unknownCurrency.Waehrung = u"CAD"_s;
    TImportFilterRec shortLines = sampleRecord(1305);
    shortLines.Zeilen = {{4711, 99.16, 10}}; // 118,00 gross, 18,84 tax
    shortLines.Steuerbetrag = 18.84;
    TImportFilterRec noAmount = atRate;
    noAmount.Belegnummer = 1306;
    noAmount.Fremdbelegnummer = u"RE-1306"_s;
    noAmount.FW_Betrag = 0;
    TImportFilterRec fractions = fractionsRecord();
    fractions.Belegnummer = 1307;
    writeImportFile({EncodeImportFilterRec(sampleRecord(1301)), EncodeImportFilterRec(atRate),
                     EncodeImportFilterRec(otherRate), EncodeImportFilterRec(unknownCurrency),
                     EncodeImportFilterRec(shortLines), EncodeImportFilterRec(noAmount),
                     EncodeImportFilterRec(fractions)});
    TestSupport::Responder().Reset();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 6);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtWarning);
    EXPECT_EQ(TestSupport::Responder().messages[0].text.toStdString(),
              (u"Es wurden 6 Rechnungen importiert.\r\n"
               u"Nicht alle Sätze konnten importiert werden:\r\n"
               u"Der Importsatz 4 wurde nicht übernommen: die Währung „CAD“ aus „Waehrung“ ist in "
               u"der Firma 1 nicht angelegt.\r\n"
               u"Diese Rechnungen wurden übernommen, ihre Beträge gehen aber nicht auf; bitte im "
               u"Rechnungseditor berichtigen:\r\n"
               u"Importsatz 5: Die Zeilen ergeben brutto 118,00 EUR, der Kopf 119,00 EUR\r\n"
               u"Importsatz 6: Der Bruttobetrag in USD ist 0\r\n"
               u"Beträge wurden zum Kurs der Firma umgerechnet:\r\n"
               u"Importsatz 3: Kurs des Satzes 1,0525 statt 1,0950 der Firma; Beträge in EUR neu "
               u"berechnet"_s)
                  .toStdString());

    std::map<double, TRechnungRow> heads;
    for (const TRechnungRow &h : importedHeads())
        heads[h.Belegnummer] = h;
    ASSERT_EQ(heads.size(), 6u);
    EXPECT_EQ(heads.count(1304), 0u);
    // the company's rate of the voucher date; the dollars and the tax of the record
    EXPECT_EQ(heads[1303].Kurs, 10950000);
    EXPECT_DOUBLE_EQ(heads[1303].FW_Betrag, -250.5);
    EXPECT_DOUBLE_EQ(heads[1303].Bruttobetrag, -228.77);
    EXPECT_DOUBLE_EQ(heads[1303].Steuerbetrag, 40);
    EXPECT_DOUBLE_EQ(heads[1302].Bruttobetrag, -238);
    // a head of fractions of a cent in cents, as its line
    EXPECT_DOUBLE_EQ(heads[1307].FW_Betrag, -35.74);
    EXPECT_DOUBLE_EQ(heads[1307].Bruttobetrag, -35.74);
    EXPECT_DOUBLE_EQ(heads[1307].Steuerbetrag, 5.71);
}

// A record in the home currency has no rate: its lines keep its amounts whatever its
// FW_Betrag says (none is rescaled, a FW_Betrag of 0 does not make the gross 0), and the
// difference is named among the records that do not add up; so is a head without lines.
TEST_P(FilterImportTest, AHomeCurrencyRecordKeepsItsAmountsAndAHeadWithoutLinesIsNamed)
{
    writeImportFile({EncodeImportFilterRec(homeOtherRecord(1601)),
                     EncodeImportFilterRec(homeZeroRecord(1602)),
                     EncodeImportFilterRec(noLinesRecord(1603))});
    TFilterImport import(db, stammdaten);
    runImport(import);
    EXPECT_EQ(import.Imported(), 3);
    EXPECT_EQ(import.Converted(), QStringList());
    EXPECT_EQ(import.ToCheck(),
              (QStringList{u"Importsatz 1: „FW_Betrag“ -100,00 EUR ist in der Hauswährung nicht "
                           u"der Bruttobetrag -119,00 EUR; übernommen wurde der Bruttobetrag"_s,
                           u"Importsatz 2: „FW_Betrag“ 0,00 EUR ist in der Hauswährung nicht der "
                           u"Bruttobetrag -178,50 EUR; übernommen wurde der Bruttobetrag"_s,
                           u"Importsatz 3: Der Satz hat keine Zeilen"_s}));
    std::map<double, TRechnungRow> heads;
    for (const TRechnungRow &h : importedHeads())
        heads[h.Belegnummer] = h;
    ASSERT_EQ(heads.size(), 3u);
    const struct
    {
        double belegnummer, brutto, steuer, lineBrutto, lineSteuer;
    } expected[] = {{1601, -119, 19, 119, -19}, {1602, -178.5, 28.5, 178.5, -28.5}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.belegnummer);
        const TRechnungRow &head = heads[e.belegnummer];
        EXPECT_DOUBLE_EQ(head.FW_Betrag, e.brutto);
        EXPECT_DOUBLE_EQ(head.Bruttobetrag, e.brutto);
        EXPECT_DOUBLE_EQ(head.Steuerbetrag, e.steuer);
        const QList<TRechnungRow> lines = InvoiceRows::Lines(db, head.LfdNr);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_DOUBLE_EQ(lines[0].FW_Betrag, e.lineBrutto);
        EXPECT_DOUBLE_EQ(lines[0].Bruttobetrag, e.lineBrutto);
        EXPECT_DOUBLE_EQ(lines[0].Steuerbetrag, e.lineSteuer);
    }
    EXPECT_TRUE(InvoiceRows::Lines(db, heads[1603].LfdNr).isEmpty());
}

// The end of an import with more notes than a message box shows comes in a window: the
// counts at the top, the notes in a list that scrolls, the window within the screen and OK
// in it, with the focus.
TEST_P(FilterImportTest, TheClosingMessageOfALongImportScrollsWithItsCountsOnTop)
{
    QList<QByteArray> records{EncodeImportFilterRec(sampleRecord(1701))};
    for (int i = 0; i < 40; ++i) {
        TImportFilterRec refused = sampleRecord(1702 + i);
        refused.Waehrung = u"CAD"_s;
        records << EncodeImportFilterRec(refused);
    }
    writeImportFile(records);
    TestSupport::Responder().Reset();
    struct
    {
        bool shown = false;
        QString anzahlen, hinweise;
        bool scrolls = false, okInside = false, okFocused = false, withinScreen = false;
    } seen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TfImportErgebnis *>(QApplication::activeModalWidget());
        if (!window)
            return;
        watch.stop();
        seen.shown = true;
        seen.anzahlen = window->lbAnzahlen()->text();
        seen.hinweise = window->memHinweise()->toPlainText();
        seen.scrolls = window->memHinweise()->verticalScrollBar()->maximum() > 0;
        seen.okInside = window->rect().contains(
            QRect(window->btOK()->mapTo(window, QPoint(0, 0)), window->btOK()->size()));
        seen.okFocused = window->focusWidget() == window->btOK();
        seen.withinScreen =
            window->frameGeometry().height() <= window->screen()->availableGeometry().height();
        window->btOK()->click();
    });
    watch.start();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 1);
    ASSERT_TRUE(seen.shown);
    // no message box beside it
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u" | "_s).left(300).toStdString();
    EXPECT_EQ(seen.anzahlen, u"Es wurde 1 Rechnung importiert.\nNicht importiert: 40"_s);
    const QStringList lines = seen.hinweise.split(u'\n');
    ASSERT_EQ(lines.size(), 41);
    EXPECT_EQ(lines.first(), u"Nicht alle Sätze konnten importiert werden:"_s);
    EXPECT_TRUE(lines.last().startsWith(u"Der Importsatz 41 wurde nicht übernommen"_s))
        << lines.last().toStdString();
    EXPECT_TRUE(seen.scrolls);
    EXPECT_TRUE(seen.okInside);
    EXPECT_TRUE(seen.okFocused);
    EXPECT_TRUE(seen.withinScreen);
}

// Texts and codes padded to their fields with blanks or NUL bytes, as libraries fill fixed
// fields, are stored without the padding and without a word; every filter finds them alike.
TEST_P(FilterImportTest, PaddedTextsAreStoredWithoutPaddingAndFoundAlike)
{
    const auto padded = [](int belegnummer, QChar pad) {
        TImportFilterRec rec = sampleRecord(belegnummer);
        rec.Zuordnungstext = u"Polster"_s.leftJustified(20, pad);
        rec.Fremdbelegnummer = u"RE-POLSTER"_s.leftJustified(25, pad);
        rec.Buchungstext = u"Gepolsterte Felder"_s.leftJustified(72, pad);
        rec.Waehrung = u"EUR"_s.leftJustified(4, pad);
        return rec;
    };
    writeImportFile(
        {EncodeImportFilterRec(padded(1401, u' ')), EncodeImportFilterRec(padded(1402, QChar(0)))});
    // both taken: the company does not ask for unique external numbers (else the second would
    // be refused as the first one's number, found alike)
    TProgramSettings unchecked;
    unchecked.PruefFremdbelegnummer = false;
    SetProgramSettings(unchecked);
    TestSupport::Responder().Reset();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 2);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Es wurden 2 Rechnungen importiert."_s});

    const QList<TRechnungRow> heads = importedHeads();
    ASSERT_EQ(heads.size(), 2);
    for (const TRechnungRow &head : heads) {
        QList<TRechnungRow> rows = InvoiceRows::Lines(db, head.LfdNr);
        rows << head;
        for (const TRechnungRow &row : std::as_const(rows)) {
            SCOPED_TRACE(row.LfdNr);
            EXPECT_EQ(row.Zuordnungstext, u"Polster"_s);
            EXPECT_EQ(row.Fremdbelegnummer, u"RE-POLSTER"_s);
            EXPECT_EQ(row.Buchungstext, u"Gepolsterte Felder"_s);
            EXPECT_EQ(row.Waehrung, u"EUR"_s);
        }
    }
    // the main window's assignment filter
    TInvoiceListQuery list(&db);
    ASSERT_TRUE(list.SetFilter({1, false, 0, 29991231, u"Polster"_s, bfAlle}));
    QList<double> found;
    for (list.Open(); !list.Eof(); list.Next())
        found << list.FieldByName(u"Belegnummer"_s).AsFloat();
    list.Close();
    EXPECT_EQ(found, (QList<double>{1401, 1402}));
    // the check of the external voucher number finds the other invoice
    const auto restore = qScopeGuard([] { SetProgramSettings(TProgramSettings()); });
    TProgramSettings settings;
    settings.PruefFremdbelegnummer = true;
    SetProgramSettings(settings);
    QString message;
    EXPECT_FALSE(ValidateFremdbelegNr(db, *GetCompanies()->ItemOf(1), u"RE-POLSTER"_s, message,
                                      heads[0].LfdNr));
    EXPECT_FALSE(message.isEmpty());
}

// A currency the company keeps is taken whole, one of two letters too; a code it lacks, or
// one without its rate at the voucher date, is refused naming it.
TEST_P(FilterImportTest, ACurrencyTheCompanyKeepsIsTakenWholeAndOneItLacksIsRefused)
{
    // the marks among company 0's currencies, which company 1 shares
    SuiteDb::TTable rates = builder.Table(u"Waehrungskurs"_s);
    rates.Rows.clear();
    rates.Row({{u"Firmennummer"_s, 0},
               {u"Waehrungsnummer"_s, 9},
               {u"Waehrungs_ISO_Bez"_s, u"DM"_s},
               {u"Basis_Waehrung"_s, 0},
               {u"Gueltig_ab_Dat_umg"_s, 99999999 - 20020101},
               {u"Briefkurs_neu"_s, 19558},
               {u"Anz_Nachk_B_Kurs"_s, 4},
               {u"Geldkurs_neu"_s, 19558},
               {u"Anz_Nachk_G_Kurs"_s, 4},
               {u"Mittelkurs_neu"_s, 19558},
               {u"Anz_Nachk_M_Kurs"_s, 4},
               {u"Waehrungseinheit"_s, 1}});
    builder.InsertRows(db, engine.Kind, rates);

    TImportFilterRec dm = sampleRecord(1501);
    dm.Waehrung = u"DM"_s;
    dm.FW_Betrag = -232.74; // 119,00 at 1,9558
    TImportFilterRec gbp = sampleRecord(1502);
    gbp.Waehrung = u"GBP"_s; // Hofmann's, not Brenner's
    TImportFilterRec noRate = gbp;
    noRate.Belegnummer = 1503;
    noRate.Firmennummer = 2; // Hofmann's pounds from 2025 on
    TImportFilterRec fourLetters = sampleRecord(1504);
    fourLetters.Waehrung = u"USDX"_s;
    writeImportFile({EncodeImportFilterRec(dm), EncodeImportFilterRec(gbp),
                     EncodeImportFilterRec(noRate), EncodeImportFilterRec(fourLetters)});
    TestSupport::Responder().Reset();
    QWidget owner;
    EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 1);
    EXPECT_EQ(TestSupport::Responder().Texts().join(u'|').toStdString(),
              (u"Es wurde 1 Rechnung importiert.\r\n"
               u"Nicht alle Sätze konnten importiert werden:\r\n"
               u"Der Importsatz 2 wurde nicht übernommen: die Währung „GBP“ aus „Waehrung“ ist in "
               u"der Firma 1 nicht angelegt.\r\n"
               u"Der Importsatz 3 wurde nicht übernommen: für die Währung „GBP“ hat die Firma 2 am "
               u"10.05.2024 keinen Kurs.\r\n"
               u"Der Importsatz 4 wurde nicht übernommen: die Währung „USDX“ aus „Waehrung“ ist in "
               u"der Firma 1 nicht angelegt."_s)
                  .toStdString());
    const QList<TRechnungRow> heads = importedHeads();
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].Waehrung, u"DM"_s);
    EXPECT_EQ(heads[0].Kurs, 19558000);
    EXPECT_DOUBLE_EQ(heads[0].FW_Betrag, -232.74);
    EXPECT_DOUBLE_EQ(heads[0].Bruttobetrag, -119);
}

// A database error ends the import at that record; the records before it stay written.
TEST_P(FilterImportTest, DatabaseErrorEndsTheImportKeepingEarlierRecords)
{
    writeImportFile(
        {EncodeImportFilterRec(sampleRecord(801)), EncodeImportFilterRec(sampleRecord(802))});
    TFilterImport import(db, stammdaten);
    import.Start();
    EXPECT_TRUE(import.Step());
    // the table is gone for the second record
    db.Execute(u"ALTER TABLE "_s + builder.Table(u"LMRechnungen"_s).Name(engine.Kind) +
               u" RENAME TO lmr_weg"_s);
    EXPECT_THROW(import.Step(), EDatabaseError);
    db.Execute(u"ALTER TABLE lmr_weg RENAME TO "_s +
               builder.Table(u"LMRechnungen"_s).Name(engine.Kind));
    EXPECT_FALSE(db.InTransaction());
    const QList<TRechnungRow> heads = importedHeads();
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].Belegnummer, 801);
    EXPECT_EQ(rowCount(), rowsBefore + 2);
}

// The menu command: progress over the owner, the window kept alive between records, the
// lists reloaded, refused records named in one warning.
TEST_P(FilterImportTest, CommandShowsProgressAndNamesRefusedRecords)
{
    QByteArray damaged = EncodeImportFilterRec(sampleRecord(902));
    putI32(damaged, 216, 12);
    writeImportFile({EncodeImportFilterRec(sampleRecord(901)), damaged,
                     EncodeImportFilterRec(sampleRecord(903))});
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    int reloads = 0;
    bool returned = false;
    int progressSeenBetweenRecords = 0;
    // A timer of the window's own keeps running while the import pauses between records.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *bar = qobject_cast<TfProgressBar *>(w); bar && bar->isVisible() && !returned)
                progressSeenBetweenRecords =
                    std::max(progressSeenBetweenRecords, bar->ProgressBar1()->value());
        }
    });
    watcher.start(0);
    const int imported = RunFilterImport(
        &owner, db, [&] { ++reloads; }, 20);
    returned = true;
    watcher.stop();
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(reloads, 1);
    EXPECT_GE(progressSeenBetweenRecords, 2);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtWarning);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(u"Importsatz 2 "_s));
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Es wurden 2 Rechnungen importiert.\r\n"_s));
    EXPECT_EQ(importedHeads().size(), 2);

    // a clean run says how many invoices it brought
    writeImportFile({EncodeImportFilterRec(sampleRecord(904))});
    TestSupport::Responder().Reset();
    EXPECT_EQ(RunFilterImport(
                  &owner, db, [&] { ++reloads; }, 0),
              1);
    EXPECT_EQ(reloads, 2);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtInformation);
    EXPECT_EQ(TestSupport::Responder().messages[0].text, u"Es wurde 1 Rechnung importiert."_s);

    // nothing to import: the message, no reload
    QFile::remove(QDir(dir).filePath(ImportFilterFileName));
    TestSupport::Responder().Reset();
    EXPECT_EQ(RunFilterImport(
                  &owner, db, [&] { ++reloads; }, 0),
              0);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Es sind keine Daten zu verarbeiten!"_s});

    // without the library the command does nothing
    UnloadFilterLibrary();
    TestSupport::Responder().Reset();
    EXPECT_EQ(RunFilterImport(
                  &owner, db, [&] { ++reloads; }, 0),
              0);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, FilterImportTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- An imported invoice in the editor --------------------------------------------------------

class ImportedInvoiceEditorTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"importeditor"_s));
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        InitFirmen32(LumerantSection(), varFiBu, &db);
        InitMWST32(LumerantSection(), varFiBu, &db);
        InitZahlkond32(LumerantSection(), varFiBu, &db);
        InitKontenstamm32(LumerantSection(), varFiBu, &db);
        InitKST32(LumerantSection(), varFiBu, &db);
        SetSachkontenFilter(true, true);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
        firma = GetCompanies()->ItemOf(1);
        ASSERT_NE(firma, nullptr);
        firma->Filiallogik = false; // no branch to choose
        TCompanyLoadSettings load;
        load.Vorerfassung = true;
        load.AlleBuchungsarten = true;
        const TCompanyStep step = [](const QString &, const QString &) {};
        LoadCompanyMasterData(*firma, db, load, step, {});
        LoadAssignmentTexts(1, db, step);
        LoadOtherDesignations(1, db, step);
    }
    void TearDown() override
    {
        CompanyLists().Reset();
        DoneKST32();
        DoneKontenstamm32();
        DoneZahlkond32();
        DoneMWST32();
        DoneFirmen32();
        ResetCurrentDatasourceType();
    }

    // Every column of the head and its lines as stored, texts without trailing blanks
    // (servers differ in keeping them).
    QList<QVariantMap> invoice(int lfdNr)
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :L OR KopfsatzLfdNr = :L "
                    u"ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"L"_s).SetAsInteger(lfdNr);
        q.Open();
        QList<QVariantMap> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantMap row;
            for (const QString &column : RechnungColumns()) {
                const TField &f = q.FieldByName(column);
                if (RechnungTextBreite(column) > 0)
                    row.insert(column, TrimTrailing(f.AsString()));
                else
                    row.insert(column, f.AsFloat());
            }
            rows << row;
        }
        return rows;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem *firma = nullptr;
};

// Imported invoices in the home currency, in dollars at the company's rate and in dollars at
// a rate of the record's own (the 250,50 USD = 238,00 EUR while the company's rate is
// 1,095), through the import command, opened in the editor and saved unchanged: no refusal,
// and every column of the head and the lines as the import wrote it (but the date and user
// of the change). Then checked and transferred, with one more invoice checked straight after
// the import: the accounting gets the gross, the tax and the nets in the home currency that
// the dollar amounts give at the company's rate, to the cent.
TEST_P(ImportedInvoiceEditorTest, AnImportedInvoiceGoesThroughEditorAndTransferAtOneRate)
{
    const TKontenListItem *kreditor = nullptr;
    for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
        const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
        if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) &&
            k->FixSachkonto == 0 && k->UStSchl == 0) {
            kreditor = k;
            break;
        }
    }
    ASSERT_NE(kreditor, nullptr);
    const TDateTime belegDat = EncodeDate(2024, 5, 14);
    const double kurs = 1.095; // the day's dollar rate of the company
    ASSERT_NEAR(GetKurs(firma, kreditor, u"USD"_s, belegDat), kurs, 1e-9);
    ASSERT_NE(CompanyLists().Zahlkond, nullptr);

    const struct
    {
        const char *what;
        QString waehrung;
        double brutto, fw, steuer; // the record's
        bool editor;               // opened and saved before it is checked
        double bruttoEW, steuerEW; // what the transfer posts for the head
        double nettoEW;            // and for each of the two lines
    } cases[] = {
        {"home currency", u"EUR"_s, -238, -238, 38, true, -238, 38, 100},
        // 260,61 USD are 238,00 EUR at the company's rate; the lines' 130,305 USD each are
        // rounded, the remainder on the first
        {"dollars at the company's rate", u"USD"_s, -238, -260.61, 38, true, -238, 38, 100},
        // 250,50 USD: 228,77 EUR, a tax of 40,00 USD = 36,53 EUR, nets of 105,25 USD = 96,12 EUR
        {"dollars at a rate of the record's own", u"USD"_s, -238, -250.5, 38, true, -228.77, 36.53,
         96.12},
        {"the same, checked without the editor", u"USD"_s, -238, -250.5, 38, false, -228.77, 36.53,
         96.12},
    };
    // two cost centres of the company, as its lines name them
    QList<int> kst;
    for (int i = 0; i < KSTListe().Count() && kst.size() < 2; ++i) {
        const TKSTListItem *k = KSTListe().Items(i);
        if (FindZeilenKST(firma, k->KST) == k && !k->IsLocked(Now()))
            kst << k->KST;
    }
    ASSERT_EQ(kst.size(), 2);
    QList<QByteArray> records;
    int belegnummer = 881000;
    for (const auto &c : cases) {
        TImportFilterRec rec = sampleRecord(++belegnummer);
        rec.Firmennummer = 1;
        rec.KontoNr = kreditor->Kontonummer;
        rec.BelegDat = belegDat;
        rec.BuchDat = belegDat;
        rec.FaelligDat = belegDat + 30;
        rec.Buchungsperiode = 202405;
        rec.Waehrung = c.waehrung;
        rec.Bruttobetrag = c.brutto;
        rec.FW_Betrag = c.fw;
        rec.Steuerbetrag = c.steuer;
        rec.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        rec.Zuordnungstext = u"Rechnung prüfen"_s;
        rec.Fremdbelegnummer = u"IMP-%1"_s.arg(belegnummer);
        // two lines on a cost-accounting expense account, each with its cost centre
        rec.Zeilen = {{4930, 100, kst[0]}, {4930, 100, kst[1]}};
        records << EncodeImportFilterRec(rec);
    }

    // the import command, through our filter library
    const QString dir = TestSupport::FreshDir(u"importeditor-filter"_s);
    TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName), records.join());
    qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(dir));
    const auto unload = qScopeGuard([] {
        UnloadFilterLibrary();
        qunsetenv("LUMERANT_FILTER_DIR");
    });
    ASSERT_TRUE(LoadFilterLibrary(QDir(kFilterDir).filePath(u"libLumerantFilter.so"_s)));
    TestSupport::Responder().Reset();
    {
        QWidget owner;
        EXPECT_EQ(RunFilterImport(&owner, db, {}, 0), 4);
    }
    EXPECT_EQ(TestSupport::Responder().Texts().join(u'|').toStdString(),
              (u"Es wurden 4 Rechnungen importiert.\r\n"
               u"Beträge wurden zum Kurs der Firma umgerechnet:\r\n"
               u"Importsatz 3: Kurs des Satzes 1,0525 statt 1,0950 der Firma; Beträge in EUR neu "
               u"berechnet\r\n"
               u"Importsatz 4: Kurs des Satzes 1,0525 statt 1,0950 der Firma; Beträge in EUR neu "
               u"berechnet"_s)
                  .toStdString());

    QList<int> heads;
    belegnummer = 881000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TRechnungRow> found =
            InvoiceRows::Read(db, u"KopfsatzLfdNr = 0 AND Belegnummer = :V"_s, ++belegnummer);
        ASSERT_EQ(found.size(), 1);
        const int lfdNr = found.first().LfdNr;
        heads << lfdNr;
        if (!c.editor)
            continue;
        const QList<QVariantMap> before = invoice(lfdNr);
        ASSERT_EQ(before.size(), 3);

        TestSupport::Responder().Reset();
        TfEditRechnung dlg(db);
        ASSERT_TRUE(dlg.StartEdit(lfdNr, 0, 0, false));
        const TestSupport::ModalRun run = TestSupport::runModal(
            dlg, [](TfEditRechnung &d) { TestSupport::click(&d, u"btSaveClose"_s); });
        EXPECT_EQ(run.result, QDialog::Accepted);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
            << TestSupport::Responder().Texts().join(u'\n').toStdString();

        const QList<QVariantMap> after = invoice(lfdNr);
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            for (const QString &column : RechnungColumns()) {
                // the change's own date and user
                if (column == u"Aenderungsdatum"_s || column == u"Aenderungs_ID"_s)
                    continue;
                EXPECT_EQ(after[i].value(column).toString().toStdString(),
                          before[i].value(column).toString().toStdString())
                    << "row " << i << ", " << column.toStdString();
            }
        }
    }

    // checked and transferred, alone
    db.Execute(
        MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s));
    ASSERT_EQ(SetzeRechnungStatus(db, heads, u"1"_s, u"MÜL"_s), 12);
    const QString fibu = TestSupport::FreshDir(u"importeditor-fibu"_s);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(db, *firma, stammdaten);
    EXPECT_EQ(uebergabe.Ausfuehren(fibu).Zeilen, 12);
    const QString inp = SchnittstellenDatei(fibu, sdBuchungen);
    QFile file(inp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TSatzLayout &layout = XXSEQINPLayout();
    std::map<int, QList<QByteArray>> byVoucher; // DIV first, then the SAB records
    for (const QByteArray &r : SplitRecords(layout, file.readAll(), inp))
        byVoucher[FieldValue(layout, r, u"Belegnummer"_s).toInt()] << r;
    belegnummer = 881000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QByteArray> posted = byVoucher[++belegnummer];
        ASSERT_EQ(posted.size(), 3);
        const auto value = [&layout](const QByteArray &r, const char16_t *field) {
            return FieldValue(layout, r, QString::fromUtf16(field)).toDouble();
        };
        EXPECT_EQ(FieldValue(layout, posted[0], u"Buchungsart_KZ"_s).toString(), u"DIV"_s);
        EXPECT_NEAR(value(posted[0], u"Betrag_EW"), c.bruttoEW, 0.001);
        EXPECT_NEAR(value(posted[0], u"Steuer_Betrag_EW"), c.steuerEW, 0.001);
        if (c.waehrung != u"EUR"_s) {
            // the dollar amounts posted beside them give them at the company's rate
            EXPECT_NEAR(value(posted[0], u"Betrag_FW"), c.fw, 0.001);
            EXPECT_NEAR(std::round(value(posted[0], u"Betrag_FW") / kurs * 100) / 100, c.bruttoEW,
                        0.001);
            EXPECT_NEAR(std::round(value(posted[0], u"Steuer_Betrag_FW") / kurs * 100) / 100,
                        c.steuerEW, 0.001);
        }
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(FieldValue(layout, posted[i], u"Buchungsart_KZ"_s).toString(), u"SAB"_s);
            EXPECT_NEAR(value(posted[i], u"Betrag_EW"), c.nettoEW, 0.001) << "line " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportedInvoiceEditorTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

// The import through the filter library: the record's layout byte by byte, the rows a
// record gives, the import of a file through our own filter library on both engines, and
// damaged records refused without harm.
#include "invoicebook/uLumerantFilterImport.h"

#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uDate.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/forms/ufFilterImport.h"
#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/SuiteEngine.h"
#include "platform/DateTime.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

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
             r.FW_Betrag = -1e300;
             r.UStProz = 1e20;
             r.Zeilen = {{4711, 1e18, 10}};
         },
         [](const TImportFilterRec &r) {
             EXPECT_EQ(r.Bruttobetrag, -2e18);
             EXPECT_EQ(r.Steuerbetrag, 1e16);
             EXPECT_EQ(r.FW_Betrag, -1e300);
             EXPECT_EQ(r.UStProz, 1e20);
             ASSERT_EQ(r.Zeilen.size(), 1);
             EXPECT_EQ(r.Zeilen[0].Betrag, 1e18);
         }},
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
                const QList<TRechnungRow> rows = ImportFilterRows(rec);
                EXPECT_EQ(rows.size(), rec.Zeilen.size() + 1);
                EXPECT_LE(rows.first().Buchungstext.size(), 50);
                EXPECT_LE(rows.first().Waehrung.size(), 3);
                for (const TRechnungRow &row : rows)
                    EXPECT_TRUE(std::isfinite(row.Bruttobetrag) && std::isfinite(row.Steuerbetrag));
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
    const QList<TRechnungRow> rows = ImportFilterRows(rec);
    ASSERT_EQ(rows.size(), 3);
    const TRechnungRow &head = rows[0];
    EXPECT_EQ(head.Status, u"0"_s);
    EXPECT_EQ(head.UstSchluessel, 999);
    EXPECT_EQ(head.UStProz, 0);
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
    EXPECT_EQ(ImportFilterRows(rec).first().KST, 10);
    EXPECT_EQ(ImportFilterRows(rec).first().Gegenkonto, 0);
    rec.Zeilen.clear();
    EXPECT_EQ(ImportFilterRows(rec).size(), 1);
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
    TFilterImport import(db);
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
    TFilterImport import(db);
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
    TFilterImport empty(db);
    EXPECT_EQ(empty.Start(), 0) << "no file";
    EXPECT_FALSE(empty.Step()) << "GetData is not asked";
    EXPECT_EQ(rowCount(), rowsBefore);

    writeImportFile(
        {EncodeImportFilterRec(sampleRecord(701)), EncodeImportFilterRec(sampleRecord(702))});
    qputenv("LUMERANT_FILTER_COUNT", "-1");
    TFilterImport unknown(db);
    EXPECT_EQ(runImport(unknown), -1);
    EXPECT_EQ(unknown.Imported(), 2);
}

// A database error ends the import at that record; the records before it stay written.
TEST_P(FilterImportTest, DatabaseErrorEndsTheImportKeepingEarlierRecords)
{
    writeImportFile(
        {EncodeImportFilterRec(sampleRecord(801)), EncodeImportFilterRec(sampleRecord(802))});
    TFilterImport import(db);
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

} // namespace

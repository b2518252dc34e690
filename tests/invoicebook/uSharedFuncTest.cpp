/*
 * Checks the invoice book's shared helpers with GoogleTest, first on values held in memory and
 * then on real databases. The helpers work on process-wide state, namely table names, account
 * caches, rights, booking templates and the current user, so a test has to set what it relies on
 * before it calls them. The SQL here is written with logical table names, which MapTableNames
 * turns into those of the engine in use; UseInvoiceBookTableNames must therefore run before the
 * first mapped statement. Engine tests run on SQLite and MariaDB, while those that need a second
 * connection run on MariaDB alone. Saving, copying, reversing and deleting are judged by the rows
 * left behind and by whether a transaction is still open.
 */
#include "invoicebook/uSharedFunc.h"

#include "common/CuttingProxy.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uPersonenkontenThread.h"
#include "platform/Database.h"
#include "platform/RunState.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An account number is its kind times this factor plus the number proper, so 2 * Kind + 70001 is
// account 70001 of kind 2, and a plain 4930 is of kind 0. Cost objects and value lines use the
// same scheme when their numbers carry a record kind.
constexpr int Kind = KontoArtFaktor;

// Returns the first column of the first row as an integer and does not test for an empty result,
// so the statement has to yield a row, as an aggregate without grouping does. The text goes
// through MapTableNames, hence a logical table name in it must not stand at the start of a line.
int scalar(TDatabase &db, const QString &sql)
{
    TQuery q(&db);
    q.SQL().Add(MapTableNames(sql));
    q.Open();
    return q.Fields(0).AsInteger();
}

// The head of an incoming invoice with gross and tax of opposite sign, -119 and 19. LfdNr is left
// for the caller to fill in, because the number is known only inside the save callback or after
// GetNextLfdNr.
TRechnungRow invoice(int firma, const QString &fremdbelegnummer)
{
    TRechnungRow row;
    row.Firmennummer = firma;
    row.KontoNr = 200070001;
    row.BelegDat = 20240510;
    row.BuchDat = 20240512;
    row.Buchungsschluessel = bsEingangsrechnung;
    row.Fremdbelegnummer = fremdbelegnummer;
    row.Waehrung = u"EUR"_s;
    row.Kurs = 10000000;
    row.FW_Betrag = -119;
    row.Bruttobetrag = -119;
    row.Steuerbetrag = 19;
    return row;
}

// Adds nothing of its own; it is the common base of the in-memory fixtures, so that they and the
// plain tests share one fixture type.
class SharedFuncTest : public testing::Test
{
};

// ---- Table names ---------------------------------------------------------------------------

struct TMapCase
{
    // Becomes part of the test's name, so it has to be unique within the table and consist of
    // letters, digits or underscores.
    const char *name;
    TDatasourceType kind;
    const char16_t *sql;
    const char16_t *expected;
};

// dtTransoft and dtTransoftServer expect the short names, dtMSSQL and dtMySQL the long ones. Both
// families are recognised under either kind, and the PX names for invoices and remarks end up at
// the LM tables, whereas PXKassen and PXWaehrDef keep tables of their own. The cases that stay
// unchanged fix the limits: a name is replaced only in its exact case and only with something
// before it on its line, so "FROM\r\nLMRechnungen" is left as it is.
const TMapCase kMapCases[] = {
    {"LongToShort", dtTransoft, u"SELECT * FROM LMRechnungen WHERE LfdNr=1",
     u"SELECT * FROM FBLMR WHERE LfdNr=1"},
    {"ShortToLong", dtMSSQL, u"SELECT * FROM FBLMR", u"SELECT * FROM LMRechnungen"},
    {"CashBookNameToInvoices", dtMySQL, u"FROM  PXRechnungen", u"FROM  LMRechnungen"},
    {"CashBookShortNameToInvoices", dtTransoftServer, u"FROM FBPXR", u"FROM FBLMR"},
    {"RemarksAndAddresses", dtMySQL, u"FROM FBLMB B, FBKRA A, PXBemerkungen C",
     u"FROM LMBemerkungen B, KRAnschrift A, LMBemerkungen C"},
    {"CashDeskAndCurrencies", dtTransoft, u"FROM PXKassen K, PXWaehrDef W",
     u"FROM FBPXK K, FBPXW W"},
    {"EveryOccurrence", dtTransoft,
     u"SELECT * FROM LMRechnungen WHERE LfdNr IN (SELECT KopfsatzLfdNr FROM LMRechnungen)",
     u"SELECT * FROM FBLMR WHERE LfdNr IN (SELECT KopfsatzLfdNr FROM FBLMR)"},
    {"NameAtTheStartStays", dtTransoft, u"LMRechnungen", u"LMRechnungen"},
    {"NameAtTheStartOfALineStays", dtTransoft, u"SELECT *\r\nFROM\r\nLMRechnungen",
     u"SELECT *\r\nFROM\r\nLMRechnungen"},
    {"CaseMatters", dtTransoft, u"FROM lmrechnungen", u"FROM lmrechnungen"},
    {"CurrentNameStays", dtTransoft, u"FROM FBLMR", u"FROM FBLMR"},
    {"BothFamiliesInOneText", dtMySQL, u"FROM LMRechnungen, FBLMR",
     u"FROM LMRechnungen, LMRechnungen"},
    {"OtherTablesStay", dtTransoft, u"FROM FBFIR, Firmenstamm_FB", u"FROM FBFIR, Firmenstamm_FB"},
};

class MapTableNamesTest : public SharedFuncTest, public testing::WithParamInterface<TMapCase>
{
};

TEST_P(MapTableNamesTest, RewritesLogicalNames)
{
    // The target names come from the shared table names, so they must be set for this kind before
    // the text is mapped.
    UseInvoiceBookTableNames(GetParam().kind);
    EXPECT_EQ(MapTableNames(QString::fromUtf16(GetParam().sql)),
              QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, MapTableNamesTest, testing::ValuesIn(kMapCases),
                         [](const testing::TestParamInfo<TMapCase> &info) {
                             // GoogleTest accepts no blanks or punctuation in a parameterised
                             // test's name, so the case's own name is used in place of a printed
                             // value.
                             return std::string(info.param.name);
                         });

// Mapping replaces the text of a query whose parameter is already bound. The lines must stay
// separate, since joining them would put a blank or another character before LMBemerkungen and so
// let it be rewritten, and the bound 7 must still be there when the query is opened.
TEST_F(SharedFuncTest, MapDataSetTableNamesKeepsLinesAndBoundValues)
{
    UseInvoiceBookTableNames(dtTransoft);
    TDatabase db;
    // The database is never opened here; recording lets the test read back the statement and its
    // parameter after Open.
    db.SetRecording(true);
    TQuery query(&db);
    query.SQL().Add(u"SELECT KontoNr"_s);
    query.SQL().Add(u"FROM  LMRechnungen"_s);
    // Stands at the start of its line and is therefore expected to come through unmapped, unlike
    // the name after FROM in the line before.
    query.SQL().Add(u"LMBemerkungen"_s);
    query.SQL().Add(u"WHERE Firmennummer = :Firma"_s);
    query.ParamByName(u"Firma"_s).SetAsInteger(7);
    MapDataSetTableNames(query);
    EXPECT_EQ(query.SQL().Lines(),
              (QStringList{u"SELECT KontoNr"_s, u"FROM  FBLMR"_s, u"LMBemerkungen"_s,
                           u"WHERE Firmennummer = :Firma"_s}));
    query.Open();
    ASSERT_EQ(db.Recorded().size(), 1);
    EXPECT_EQ(db.Recorded().first().Param(u"Firma"_s), QVariant(7));
}

// The answer depends solely on the name currently held for the invoice table: either cash book
// spelling, short or long, gives true, and an empty name counts as not the cash book.
TEST_F(SharedFuncTest, CashBookTableIsTheCashBookProgramsName)
{
    const struct
    {
        const char16_t *name;
        bool cashBook;
    } cases[] = {{u"FBPXR", true},
                 {u"PXRechnungen", true},
                 {u"FBLMR", false},
                 {u"LMRechnungen", false},
                 {u"", false}};
    for (const auto &c : cases) {
        // Writes the shared name directly, which would carry over into later tests; the call after
        // the loop puts a regular set of names back.
        SharedTableNames().Rechnungen = QString::fromUtf16(c.name);
        EXPECT_EQ(IsCashBookTable(), c.cashBook) << QString::fromUtf16(c.name).toStdString();
    }
    UseInvoiceBookTableNames(dtMySQL);
    EXPECT_FALSE(IsCashBookTable());
}

// ---- Booking keys and rights
// ---------------------------------------------------------------------

TEST_F(SharedFuncTest, ReversalKeysStoredPlusHundredFoldBack)
{
    const struct
    {
        int stored, folded;
    } cases[] = {{50, 50}, {51, -49}, {96, -4}, {97, -3}, {94, -6},
                 {-4, -4}, {4, 4},    {0, 0},   {100, 0}, {150, 50}};
    for (const auto &c : cases) {
        EXPECT_EQ(NormalizeBuchungsschluessel(c.stored), c.folded) << c.stored;
        EXPECT_EQ(IstStornoSchluessel(c.stored), c.folded < 0) << c.stored;
    }
}

// With every bit set, a false answer can only come from the range check. Numbers such as 32, 255
// or -1 must be turned down before they are used as a bit position, because shifting a 32-bit
// value by them is undefined.
TEST_F(SharedFuncTest, HasRightTestsOnlyTheThirtyTwoBitsOfTheRightsSet)
{
    SetCurrentRights(TMORVEKBerechtigungen::FromBits(0xFFFFFFFFu));
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_TRUE(HasRight(bit)) << bit;
    for (int bit : {32, 33, 100, 255, -1})
        EXPECT_FALSE(HasRight(bit)) << bit;

    SetCurrentRights({berStart, berChef});
    EXPECT_TRUE(HasRight(berStart));
    EXPECT_FALSE(HasRight(berEdit));
    EXPECT_TRUE(HasRight(berChef));
    EXPECT_FALSE(HasRight(31));

    // An empty set replaces the former one completely; no right survives from the call before.
    SetCurrentRights({});
    EXPECT_FALSE(HasRight(berStart));
}

// ---- Accounts of the current company ----------------------------------------------------------

// The account caches hold what a company switch would have read; they are freed afterwards.
class KontoLookupTest : public SharedFuncTest
{
protected:
    void SetUp() override
    {
        // The caches are filled by hand, without a database. Each accessor returns a reference to
        // the one shared list, so what is added here is what the look-ups search.
        TKontenList &ledger = SachkontenCache();
        add(ledger, 1, 4930, u"Bürobedarf"_s, u"BUERO"_s);
        add(ledger, 1, 9 * Kind + 9000, u"Saldenvorträge Sachkonten"_s, u"SALDVOR"_s);
        // Kind 16 lies just past the highest kind that is looked up, 15. The row exists so that a
        // miss is due to the range and not to a missing account.
        add(ledger, 1, 16 * Kind + 1, u"Kein Kontenbereich"_s, u"X"_s);
        // personal account numbers in the wrong list: found only when the list is mixed up
        add(ledger, 1, 2 * Kind + 70001, u"Falsche Liste"_s, u"FALSCH"_s);
        add(ledger, 1, 1 * Kind + 10001, u"Falsche Liste"_s, u"FALSCH"_s);
        // A list still marked as not read is passed over whatever it contains, so the status has
        // to be set as well as the rows.
        ledger.SetReadStatus(TKontenReadStatus::Complete);
        TKontenList &creditors = KreditorenCache();
        add(creditors, 1, 2 * Kind + 70001, u"Schröder & Söhne Baustoffe GmbH"_s, u"SCHROEDER"_s,
            u"Schröder Baustoffe"_s);
        // The same number in a second company, with another name and short address, shows whether
        // the look-up respects the company.
        add(creditors, 2, 2 * Kind + 70001, u"Schröder Niederlassung Nord"_s, u"SCHROEDER"_s,
            u"Schröder Nord"_s);
        creditors.SetReadStatus(TKontenReadStatus::Complete);
        TKontenList &debtors = DebitorenCache();
        add(debtors, 1, 1 * Kind + 10001, u"Müller Maschinenbau"_s, u"MUELLER"_s);
        debtors.SetReadStatus(TKontenReadStatus::Complete);
    }
    // The caches outlive the fixture; without this the next test would find these accounts.
    void TearDown() override { DoneKontenstamm32(); }

    // The list takes ownership of the new item. An account without a short address keeps an empty
    // one, as the ledger accounts and the debtor do here.
    static void add(TKontenList &list, int firma, int konto, const QString &bezeichnung,
                    const QString &matchcode, const QString &kurzanschrift = QString())
    {
        auto item = std::make_unique<TKontenListItem>();
        item->Firmennummer = quint16(firma);
        item->Kontonummer = konto;
        item->Bezeichnung = bezeichnung;
        item->Matchcode = matchcode;
        item->Kurzanschrift = kurzanschrift;
        list.Add(std::move(item));
    }
};

// Bit n of the mask admits accounts of kind n. Mask 7 has bits 0, 1 and 2 and so admits ledger,
// debtor and creditor; mask 3 lacks bit 2 and refuses the creditor; kind 9 needs 1 << 9, which is
// 512. Mask -1 has all bits set, so the misses for kind 16 and for a negative number come from the
// number itself.
TEST_F(KontoLookupTest, KindDigitChoosesTheListAndTheMaskAllowsIt)
{
    const struct
    {
        int firma, konto, mask;
        const char16_t *found; // nullptr: none
    } cases[] = {
        // a creditor only where the mask has bit 2
        {1, 2 * Kind + 70001, 3, nullptr},
        {1, 2 * Kind + 70001, 4, u"Schröder & Söhne Baustoffe GmbH"},
        {1, 2 * Kind + 70001, 7, u"Schröder & Söhne Baustoffe GmbH"},
        {2, 2 * Kind + 70001, 7, u"Schröder Niederlassung Nord"},
        {3, 2 * Kind + 70001, 7, nullptr},
        // a debtor only with bit 1
        {1, 1 * Kind + 10001, 2, u"Müller Maschinenbau"},
        {1, 1 * Kind + 10001, 5, nullptr},
        // general-ledger accounts, also of the other kinds up to 15
        {1, 4930, 1, u"Bürobedarf"},
        {1, 4930, 6, nullptr},
        {1, 9 * Kind + 9000, 7, nullptr},
        {1, 9 * Kind + 9000, 1 << 9, u"Saldenvorträge Sachkonten"},
        {1, 16 * Kind + 1, -1, nullptr},
        {1, -4930, -1, nullptr},
        {1, 4711, 7, nullptr},
    };
    for (const auto &c : cases) {
        const TKontenListItem *item = FindKontoItem(c.firma, c.konto, c.mask);
        if (!c.found) {
            EXPECT_EQ(item, nullptr) << c.firma << "/" << c.konto << " mask " << c.mask;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.firma << "/" << c.konto << " mask " << c.mask;
        EXPECT_EQ(item->Bezeichnung, QString::fromUtf16(c.found)) << c.konto;
    }

    // FindKonto takes the company from its list item and then follows the same rules of list and
    // mask. A null company is allowed and finds nothing.
    TFirmenListItem firma2;
    firma2.Firmennummer = 2;
    ASSERT_NE(FindKonto(&firma2, 2 * Kind + 70001, 7), nullptr);
    EXPECT_EQ(FindKonto(&firma2, 2 * Kind + 70001, 7)->Bezeichnung,
              u"Schröder Niederlassung Nord"_s);
    EXPECT_EQ(FindKonto(&firma2, 2 * Kind + 70001, 3), nullptr);
    EXPECT_EQ(FindKonto(nullptr, 2 * Kind + 70001, 7), nullptr);
}

TEST_F(KontoLookupTest, ListThatWasNotReadHasNoAccounts)
{
    // the company switch has not read the debtors (or the reader has not handed them over)
    DebitorenCache().SetReadStatus(TKontenReadStatus::NotRead);
    // The debtor is still in the list, so this miss is due to the status alone.
    EXPECT_EQ(FindKontoItem(1, 1 * Kind + 10001, 7), nullptr);
    EXPECT_EQ(GetKontoText(1, 1 * Kind + 10001, 0), QString());
    // an incomplete read is searched for what it holds
    DebitorenCache().SetReadStatus(TKontenReadStatus::Aborted, u"abgebrochen"_s);
    EXPECT_NE(FindKontoItem(1, 1 * Kind + 10001, 7), nullptr);
    // freed caches come back empty
    DoneKontenstamm32();
    EXPECT_EQ(FindKontoItem(1, 4930, 7), nullptr);
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 0), QString());
}

// Text kind 1 joins the match code and the designation with a slash, kind 2 gives the short
// address, and any other value tried, 3 and -1 included, gives the designation as 0 does. Where
// there is no short address, kind 2 is empty and does not fall back to the name. An account that
// is not found gives an empty text as well, so the caller cannot tell the two apart.
TEST_F(KontoLookupTest, AccountTextOfEachKind)
{
    const struct
    {
        int firma, konto, textart;
        const char16_t *text;
    } cases[] = {
        {1, 2 * Kind + 70001, 0, u"Schröder & Söhne Baustoffe GmbH"},
        {1, 2 * Kind + 70001, 1, u"SCHROEDER/Schröder & Söhne Baustoffe GmbH"},
        {1, 2 * Kind + 70001, 2, u"Schröder Baustoffe"},
        {1, 2 * Kind + 70001, 3, u"Schröder & Söhne Baustoffe GmbH"},
        {1, 2 * Kind + 70001, -1, u"Schröder & Söhne Baustoffe GmbH"},
        {2, 2 * Kind + 70001, 2, u"Schröder Nord"},
        // company 0: the first of that number
        {0, 2 * Kind + 70001, 0, u"Schröder & Söhne Baustoffe GmbH"},
        {1, 1 * Kind + 10001, 1, u"MUELLER/Müller Maschinenbau"},
        {1, 4930, 1, u"BUERO/Bürobedarf"},
        {1, 4930, 2, u""},
        // only the three kinds of accounts have texts
        {1, 9 * Kind + 9000, 0, u""},
        {3, 2 * Kind + 70001, 0, u""},
        {1, 4711, 0, u""},
        {1, -4930, 0, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetKontoText(c.firma, c.konto, c.textart), QString::fromUtf16(c.text))
            << c.firma << "/" << c.konto << " text " << c.textart;
}

// ---- Booking templates in memory ---------------------------------------------------------------

void addTemplate(TGespBuchungList &list, const QString &name, int bs, const QString &text,
                 int ustSchl = 1, int gegenkonto = 4930, int kst = 1000, int ktr = 0)
{
    // The defaults for tax key, contra account and cost objects let a test name only the values it
    // depends on. The list owns the item once it is added, and the order of adding fixes the index
    // that IndexOf and FillStringList report.
    auto item = std::make_unique<TGespBuchungListItem>();
    item->Bezeichnung = name;
    item->BS = bs;
    item->Buchungstext = text;
    item->UStSchl = ustSchl;
    item->Gegenkonto = gegenkonto;
    item->KST = kst;
    item->KTR = ktr;
    list.Add(std::move(item));
}

// Each string carries the template's position in the full list, not its position among those
// selected: for key 4 the second entry is "Alle Miete" with 2. A template with key 0 fits any key,
// and asking for key 0 returns the whole list.
TEST_F(SharedFuncTest, TemplatesOfAKeyComeWithThoseForEveryKey)
{
    TGespBuchungList list;
    addTemplate(list, u"ER Büro"_s, 4, u"Büro"_s);
    addTemplate(list, u"AR Erlöse"_s, 3, u"Erlöse"_s);
    addTemplate(list, u"Alle Miete"_s, 0, u"Miete"_s);
    addTemplate(list, u"EG Fracht"_s, 6, u"Fracht"_s);

    const struct
    {
        int key;
        TStringObjectList expected;
    } cases[] = {
        {4, {{u"ER Büro"_s, 0}, {u"Alle Miete"_s, 2}}},
        {3, {{u"AR Erlöse"_s, 1}, {u"Alle Miete"_s, 2}}},
        {5, {{u"Alle Miete"_s, 2}}},
        {0, {{u"ER Büro"_s, 0}, {u"AR Erlöse"_s, 1}, {u"Alle Miete"_s, 2}, {u"EG Fracht"_s, 3}}},
    };
    for (const auto &c : cases) {
        // The old entry has to be gone afterwards, which shows that the target list is emptied
        // before it is filled.
        TStringObjectList strings{{u"alt"_s, 99}};
        list.FillStringList(strings, c.key);
        EXPECT_EQ(strings, c.expected) << "key " << c.key;
    }
}

// Tax key, contra account, cost centre and cost unit must be equal, and the template's key must be
// the one asked for or 0. Among those left, an equal text decides; without one the last candidate
// is taken. For 4650/1200/2001 with key 4 the candidates are 0 and 1, so "Wartung" gives 0 and
// "Inspektion" gives 1. The comparison is case-sensitive, hence "wartung" also ends at 1.
TEST_F(SharedFuncTest, IndexOfPrefersTheSameTextElseTheLastMatch)
{
    TGespBuchungList list;
    addTemplate(list, u"Wartung A"_s, 4, u"Wartung"_s, 1, 4650, 1200, 2001);
    addTemplate(list, u"Wartung B"_s, 4, u"Wartung Presse"_s, 1, 4650, 1200, 2001);
    addTemplate(list, u"Büro"_s, 0, u"Büro"_s, 1, 4930, 1100, 0);
    addTemplate(list, u"Büro ER"_s, 4, u"Büromaterial"_s, 1, 4930, 1100, 0);

    const struct
    {
        const char *what;
        int ustSchl, gegenkonto, kst, ktr, bs;
        const char16_t *text;
        int expected;
    } cases[] = {
        {"second text", 1, 4650, 1200, 2001, 4, u"Wartung Presse", 1},
        {"first text", 1, 4650, 1200, 2001, 4, u"Wartung", 0},
        {"other text: the later one", 1, 4650, 1200, 2001, 4, u"Inspektion", 1},
        {"text compared with case", 1, 4650, 1200, 2001, 4, u"wartung", 1},
        {"other key", 1, 4650, 1200, 2001, 3, u"Wartung", -1},
        {"other cost unit", 1, 4650, 1200, 2002, 4, u"Wartung", -1},
        {"other tax key", 2, 4650, 1200, 2001, 4, u"Wartung", -1},
        {"key-0 template for any key", 1, 4930, 1100, 0, 6, u"Büro", 2},
        {"exact text before a later match", 1, 4930, 1100, 0, 4, u"Büro", 2},
        {"no text: the last match", 1, 4930, 1100, 0, 4, u"Toner", 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            list.IndexOf(c.ustSchl, c.gegenkonto, c.kst, c.ktr, c.bs, QString::fromUtf16(c.text)),
            c.expected)
            << c.what;
    }
    // An empty list answers -1, the same as no match.
    EXPECT_EQ(TGespBuchungList().IndexOf(1, 4930, 1100, 0, 4, u"Büro"_s), -1);
}

// ---- On the engines ----------------------------------------------------------------------------

class SharedFuncEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // A failed Open is fatal here, so GoogleTest does not run the test body on a database that is
    // not there. The table names follow the engine just opened and therefore cannot be set
    // earlier.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
    }

    int maxLfdNr() { return scalar(db, u"SELECT max(LfdNr) FROM  LMRechnungen"_s); }
    // Binds the voucher number as a parameter and counts heads and lines alike, since lines made
    // from the same row carry the same Fremdbelegnummer.
    int rowsOf(const QString &fremdbelegnummer)
    {
        TQuery q(&db);
        q.SQL().Add(
            MapTableNames(u"SELECT COUNT(*) FROM  LMRechnungen WHERE Fremdbelegnummer = :Nr"_s));
        q.ParamByName(u"Nr"_s).SetAsString(fremdbelegnummer);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Members are destroyed in reverse order: the engine first, then the connection, then the
    // builder both were opened from.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Company 1 gets four templates and company 2 three, while company 7 gets just the two that serve
// all companies. Because the same list is loaded three times and its count falls from 4 to 3 to 2,
// each load must replace what was there.
TEST_P(SharedFuncEngineTest, TemplatesOfTheCompanyAndOfAllCompanies)
{
    TGespBuchungList &list = GespBuchungList();
    list.LoadData(db, 1);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.Items(i)->Bezeichnung);
    // a name whose first part ends in a blank comes back whole on every engine
    EXPECT_EQ(names, (QStringList{u"Miete"_s, u"Büromaterial"_s, u"Wartung Maschinenhalle 2 Nord"_s,
                                  u"Wartung Maschinenhalle 2 Nord"_s}));
    const TGespBuchungListItem *wartung = list.Items(3);
    EXPECT_EQ(wartung->Buchungstext, u"Wartung Presse"_s);
    EXPECT_EQ(wartung->UStSchl, 1);
    EXPECT_EQ(wartung->Gegenkonto, 4650);
    EXPECT_EQ(wartung->KST, 1200);
    EXPECT_EQ(wartung->KTR, 2001);
    EXPECT_EQ(wartung->BS, 4);
    // Items 2 and 3 agree in all the booking values. "Wartung" is exactly the text of item 2,
    // whereas "Wartung Halle" matches neither text and so goes to the later one, item 3.
    EXPECT_EQ(list.IndexOf(1, 4650, 1200, 2001, 4, u"Wartung"_s), 2);
    EXPECT_EQ(list.IndexOf(1, 4650, 1200, 2001, 4, u"Wartung Halle"_s), 3);

    list.LoadData(db, 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2)->Bezeichnung, u"Fracht"_s);
    EXPECT_EQ(list.Items(2)->BS, 6);
    list.LoadData(db, 7);
    EXPECT_EQ(list.Count(), 2);
}

// A load that fails does not throw; it reports through the trace and leaves no stale templates
// behind.
TEST_P(SharedFuncEngineTest, FailingTemplateQueryIsTracedAndLeavesTheListEmpty)
{
    GespBuchungList().LoadData(db, 1);
    // The list has to hold something first, or the zero count after the failure would prove
    // nothing.
    ASSERT_GT(GespBuchungList().Count(), 0);
    // The real table name is taken from the shared names, because this statement is not passed
    // through MapTableNames.
    db.Execute(u"DROP TABLE "_s + SharedTableNames().Rechnungen);
    TraceCapture trace;
    GespBuchungList().LoadData(db, 1);
    EXPECT_EQ(GespBuchungList().Count(), 0);
    const auto errors = trace.OfKind(tkErrorSQL);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.back().text.startsWith(u"TGespBuchungList.LoadData: "_s))
        << errors.back().text.toStdString();
    EXPECT_TRUE(errors.back().detail.contains(u"FROM  "_s + SharedTableNames().Rechnungen));
    // The leave record must appear on the failing path too, so that entering and leaving stay
    // paired in the trace.
    EXPECT_TRUE(trace.Has(tkLeave, u"TGespBuchungList.LoadData()"_s));
}

// The next number is the highest stored one plus 1, worked out afresh at each call. On an emptied
// table, where max yields NULL, counting starts again at 1.
TEST_P(SharedFuncEngineTest, NextLfdNrFollowsTheHighestNumber)
{
    const int highest = maxLfdNr();
    ASSERT_GT(highest, 500);
    EXPECT_EQ(GetNextLfdNr(db), highest + 1);
    db.Execute(u"DELETE FROM "_s + SharedTableNames().Rechnungen);
    EXPECT_EQ(GetNextLfdNr(db), 1);
}

// The callback runs inside the transaction of the save. GetNextLfdNr on the same connection
// therefore sees the head that was just inserted, and then the first line, giving next + 1 and
// next + 2. The call returns the head's number, and the transaction is closed by then.
TEST_P(SharedFuncEngineTest, SaveTakesConsecutiveNumbersForHeadAndLines)
{
    const int next = GetNextLfdNr(db);
    QList<int> lineNumbers;
    const int head = SaveWithNewLfdNr(db, [&](int lfdNr) {
        TQuery insert(&db);
        TRechnungRow row = invoice(1, u"NEU-1"_s);
        row.LfdNr = lfdNr;
        InsertRechnungRow(insert, row);
        for (int l = 0; l < 2; ++l) {
            row.LfdNr = GetNextLfdNr(db);
            // A line points to its head through KopfsatzLfdNr; in the head itself this field stays
            // 0.
            row.KopfsatzLfdNr = lfdNr;
            lineNumbers.append(row.LfdNr);
            InsertRechnungRow(insert, row);
        }
    });
    EXPECT_EQ(head, next);
    EXPECT_EQ(lineNumbers, (QList<int>{next + 1, next + 2}));
    EXPECT_EQ(rowsOf(u"NEU-1"_s), 3);
    EXPECT_FALSE(db.InTransaction());
}

// The second insert clashes with the callback's own first row, not with another workstation's. A
// further try would clash in the same way, so the driver's error comes through after one call and
// the first row is rolled back with it.
TEST_P(SharedFuncEngineTest, OwnConflictIsNotRetriedAndLeavesNothing)
{
    int calls = 0;
    EXPECT_THROW(SaveWithNewLfdNr(db,
                                  [&](int lfdNr) {
                                      ++calls;
                                      TQuery insert(&db);
                                      TRechnungRow row = invoice(1, u"DOPPELT"_s);
                                      row.LfdNr = lfdNr;
                                      InsertRechnungRow(insert, row);
                                      InsertRechnungRow(insert, row);
                                  }),
                 EODBCError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rowsOf(u"DOPPELT"_s), 0);
    EXPECT_FALSE(db.InTransaction());

    // any other failure passes through at once as well
    calls = 0;
    // A statement on a table that does not exist fails for a reason that has nothing to do with
    // the number, so it must not be mistaken for a lost race.
    EXPECT_THROW(SaveWithNewLfdNr(db,
                                  [&](int) {
                                      ++calls;
                                      db.Execute(u"INSERT INTO Gibt_Es_Nicht VALUES (1)"_s);
                                  }),
                 EODBCError);
    EXPECT_EQ(calls, 1);
}

// A workstation gone silent in its save, after its insert, holds the rows' locks: another
// save waits for them a few times at most (not as for a lost race), then says that another
// workstation holds the invoices and that nothing was saved. The server ends the silent
// transaction once it has been silent as long as that connection's read timeout; the save
// then goes through.
TEST(SaveWithNewLfdNrMariaDbTest, ASilentWorkstationHoldsTheOthersOnlyAFewWaitsAndMinutes)
{
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    if (!engine.Open(u"mariadb"_s, db, builder))
        GTEST_FAIL() << "no MariaDB server";
    UseInvoiceBookTableNames(engine.Kind);
    // Shortens each lock wait on this connection to one second. Ten such waits would outlast the
    // eight-second read timeout of the silent connection, so a save that used up its full ten
    // tries would get through instead of being refused.
    db.Execute(u"SET SESSION innodb_lock_wait_timeout = 1"_s);
    TestSupport::CuttingProxy proxy(engine.Server());
    TDatabase silent;
    // The parameter has to be there before the connection is opened.
    silent.Params() << u"READ_TIMEOUT=8"_s;
    SuiteDb::OpenMariaDb(silent, proxy.Through(), engine.DatabaseName());
    // Remembered while the connection is alive, since it is the key for finding this session in
    // the server's process list later.
    const QString session = QString::number(silent.SessionId());
    const int next = GetNextLfdNr(db);
    // The transaction is left open on purpose: the uncommitted row with the next number is what
    // holds the lock.
    silent.StartTransaction();
    {
        // The query lives in its own block, so it is gone before the waiting starts while the
        // transaction stays open.
        TQuery insert(&silent);
        TRechnungRow row = invoice(1, u"STUMM"_s);
        row.LfdNr = next;
        InsertRechnungRow(insert, row);
    }
    // from here the silent workstation says nothing more
    const auto save = [&db] {
        return SaveWithNewLfdNr(
            db,
            [&db](int lfdNr) {
                TQuery insert(&db);
                TRechnungRow row = invoice(1, u"WARTEND"_s);
                row.LfdNr = lfdNr;
                InsertRechnungRow(insert, row);
            },
            10);
    };
    const QString waiting =
        u"SELECT COUNT(*) FROM  LMRechnungen WHERE Fremdbelegnummer = 'WARTEND'"_s;
    try {
        save();
        ADD_FAILURE() << "the held lock must refuse the save";
    } catch (const Exception &e) {
        // The text about the lock comes first and is followed by a blank line, so only the
        // beginning is compared and not the detail after it.
        EXPECT_TRUE(e.Message().startsWith(LockWaitText() + u"\r\n\r\n"_s))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(scalar(db, waiting), 0);

    bool ended = false;
    // Looks up to 300 times with pauses of 100 ms, about 30 seconds in all, which leaves ample
    // room beyond the read timeout of 8 seconds.
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = scalar(db, u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = "_s +
                               session) == 0;
        if (!ended)
            QThread::msleep(100);
    }
    EXPECT_TRUE(ended) << "the server ends the silent transaction";
    // The silent row was rolled back by the server, so its number is free again and the second
    // save gets the very number that was blocked before.
    EXPECT_EQ(save(), next);
    EXPECT_EQ(scalar(db, waiting), 1);
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE Fremdbelegnummer = 'STUMM'"_s),
              0);
    // The session has been ended on the server, so the late commit has to fail and cannot be taken
    // for a successful save.
    EXPECT_THROW(silent.Commit(), EODBCError);
}

// A save that waits for a row another workstation holds until MariaDB gives the wait up
// (error 1205) runs again, as after a serialisation failure.
TEST(SaveWithNewLfdNrMariaDbTest, LockWaitThatRunsOutIsRetried)
{
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    if (!engine.Open(u"mariadb"_s, db, builder))
        GTEST_FAIL() << "no MariaDB server";
    UseInvoiceBookTableNames(engine.Kind);
    // Without this the first try would wait for the server's regular lock timeout before it could
    // be repeated.
    db.Execute(u"SET SESSION innodb_lock_wait_timeout = 1"_s);
    // another workstation has inserted the next number and not committed yet
    TDatabase other;
    SuiteDb::OpenMariaDb(other, engine.Server(), engine.DatabaseName());
    const int next = GetNextLfdNr(db);
    // Holds the other connection's transaction open until the callback rolls it back; the
    // uncommitted insert below keeps the row locked until then.
    TTransaction holding(other);
    {
        TQuery insert(&other);
        TRechnungRow row = invoice(1, u"ANDERER"_s);
        row.LfdNr = next;
        InsertRechnungRow(insert, row);
    }
    int calls = 0;
    // The first call waits one second on the locked number and fails. The second call releases the
    // lock before its own insert. Because the other row was never committed, the highest number
    // has not changed and the repeated try is offered the same one, so the result equals next.
    const int saved = SaveWithNewLfdNr(db, [&](int lfdNr) {
        // the second try: the other workstation has given its row up
        if (++calls == 2)
            holding.Rollback();
        TQuery insert(&db);
        TRechnungRow row = invoice(1, u"WARTEND"_s);
        row.LfdNr = lfdNr;
        InsertRechnungRow(insert, row);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(saved, next);
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE Fremdbelegnummer = "
                         u"'WARTEND'"_s),
              1);
    EXPECT_FALSE(db.InTransaction());
}

// The engine name arrives as the parameter and serves both as the argument of Open and as the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SharedFuncEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Look-ups in the fixture's master data ------------------------------------------------------

class LookupEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // The three master data modules are tied to this connection, so it has to be open first. The
    // company list must exist, as company() goes through it without a check.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
    }
    // The reader goes first, because it reads from the database and hands its results to the
    // caches that are freed next. The modules are then released in the reverse order of their
    // start.
    void TearDown() override
    {
        reader.reset();
        DoneKST32();
        DoneKontenstamm32();
        DoneFirmen32();
    }

    TFirmenListItem *company(int firma) { return GetCompanies()->ItemOf(firma); }

    // The name of the fixture's personal account, as the readers give it.
    QString personName(int firma, int konto)
    {
        // Reading through the getters has a side effect that some tests use: the accounts of this
        // company are in the shared cache afterwards. The kind in the account number decides
        // whether creditors or debtors are read.
        TKontenList *list = nullptr;
        (KontoArt(konto) == kaKreditor ? GetKreditoren : GetDebitoren)(firma, firma, list, false);
        const TKontenListItem *item = list ? list->FindItem(firma, konto) : nullptr;
        return item ? item->Bezeichnung : QString();
    }

    // Gives "-" for a missing item, so the table of cases can treat "not found" as an ordinary
    // expected text.
    static QString designation(const TKSTListItem *item)
    {
        return item ? item->Bezeichnung : u"-"_s;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    // Declared last, so it is destroyed before the engine and the connection even if it was not
    // reset earlier.
    std::unique_ptr<TPersonenkontenThread> reader;
};

TEST_P(LookupEngineTest, AccountsOfTheCompanyAsTheCompanySwitchReadThem)
{
    TFirmenListItem *firma = company(1);
    ASSERT_NE(firma, nullptr);
    // The getters are called for their effect on the caches; the returned list itself is not used.
    // FindKonto and GetKontoText below do not read the accounts themselves.
    TKontenList *list = nullptr;
    GetSachkonten(1, 1, list);
    GetKreditoren(1, 1, list, false);

    const TKontenListItem *wareneingang = FindKonto(firma, 3400, 7);
    ASSERT_NE(wareneingang, nullptr);
    EXPECT_TRUE(wareneingang->KostenrechnungSZ);
    EXPECT_EQ(GetKontoText(1, 3400, 1), u"WARENEING/Wareneingang 19 % Vorsteuer"_s);
    EXPECT_EQ(FindKonto(firma, 2 * Kind + 70001, 3), nullptr);
    const TKontenListItem *schroeder = FindKonto(firma, 2 * Kind + 70001, 4);
    ASSERT_NE(schroeder, nullptr);
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 0), schroeder->Bezeichnung);
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 2), u"Schröder Baustoffe"_s);
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 1), u"SCHROEDER/"_s + schroeder->Bezeichnung);

    // the debtors are read only when all booking keys are allowed
    EXPECT_EQ(GetKontoText(1, 1 * Kind + 10001, 0), QString());
    EXPECT_EQ(FindKontoItem(1, 1 * Kind + 10001, 7), nullptr);
    // Reads the debtors of company 1 and so puts them into the cache. That is why the same
    // GetKontoText call, empty a moment ago, now gives the name.
    const QString debtor = personName(1, 1 * Kind + 10001);
    ASSERT_FALSE(debtor.isEmpty());
    EXPECT_EQ(GetKontoText(1, 1 * Kind + 10001, 0), debtor);
}

TEST_P(LookupEngineTest, LookUpsNeitherWaitForNorStopTheReaderOfThePersonalAccounts)
{
    // the previous company's creditors are in the cache; company 1's ledger is read
    const QString otherName = personName(2, 2 * Kind + 70001);
    ASSERT_FALSE(otherName.isEmpty());
    TKontenList *list = nullptr;
    GetSachkonten(1, 1, list);

    // the company switch starts the reader of company 1; it stays at its first row
    std::counting_semaphore<> entered(0);
    std::binary_semaphore go(0);
    bool first = true;
    int finished = 0;
    reader = std::make_unique<TPersonenkontenThread>(true, [&finished] { ++finished; });
    // Company and scope are set before Start, while the thread is not yet working with them.
    reader->AktuelleFirma = company(1);
    reader->ReadKredit = true;
    reader->ReadDebit = true;
    reader->RowHook = [&] {
        // Only the first row stops. The flag is cleared in the same step, so later rows run
        // through and a single release of go is enough.
        if (std::exchange(first, false)) {
            entered.release();
            go.acquire();
        }
    };
    reader->Start();
    ASSERT_TRUE(entered.try_acquire_for(60s)) << "the reader never reached a row";

    // while it reads, the look-ups answer from what has been handed over
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 0), QString());
    EXPECT_EQ(FindKontoItem(1, 2 * Kind + 70001, 7), nullptr);
    EXPECT_EQ(GetKontoText(2, 2 * Kind + 70001, 0), otherName);
    EXPECT_EQ(GetKontoText(1, 3400, 0), u"Wareneingang 19 % Vorsteuer"_s);
    // Not finished and not terminated together show that the look-ups left the reader running.
    EXPECT_FALSE(reader->FinishedKredit());
    EXPECT_FALSE(reader->Terminated());

    go.release();
    // After the wait the thread is done, so the callback's counter can be read and both account
    // kinds have been handed over.
    reader->WaitFor();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(GetKontoText(1, 2 * Kind + 70001, 2), u"Schröder Baustoffe"_s);
    ASSERT_NE(FindKontoItem(1, 1 * Kind + 10001, 2), nullptr);
    EXPECT_FALSE(GetKontoText(1, 1 * Kind + 10001, 0).isEmpty());
    // the previous company's creditors have left the cache
    EXPECT_EQ(GetKontoText(2, 2 * Kind + 70001, 0), QString());
}

TEST_P(LookupEngineTest, CostObjectsByNumberKindAndKey)
{
    // company 5 books on the cost objects and value lines of its master company 1, whose
    // numbers carry the record kind
    TFirmenListItem koRe;
    koRe.Firmennummer = 5;
    koRe.KORE = true;
    koRe.KOAeingabe = true;
    // Company 5 has its cost objects read from company 1, which is why the counts below are those
    // of the master company.
    koRe.KOREStammFirma = 1;
    koRe.KORESatzart = true;
    LoadKostenobjekte(&koRe);
    EXPECT_EQ(KSTListe().Count(), 9);
    EXPECT_EQ(WZListe().Count(), 7);

    const struct
    {
        const char *what;
        TKSTListItem *(*find)(const TFirmenListItem *, int, int);
        int number, mask;
        const char16_t *found; // "-": none
    } cases[] = {
        {"cost centre, kind 1 allowed", FindKSTItem, Kind + 1200, 1 << 1, u"Personal"},
        {"cost centre, kind 1 not allowed", FindKSTItem, Kind + 1200, 1 << 2, u"-"},
        {"cost unit", FindKSTItem, 2 * Kind + 10, 0x1E, u"Stahlbau"},
        {"order", FindKSTItem, 4 * Kind + 4711, 1 << 4, u"Auftrag Müller"},
        {"unknown", FindKSTItem, Kind + 9999, -1, u"-"},
        {"value line not among the cost objects", FindKSTItem, 100, -1, u"-"},
        {"negative", FindKSTItem, -Kind, -1, u"-"},
        {"value line of kind 0", FindKTRItem, 100, 1, u"Materialkosten"},
        {"value line of kind 0, not allowed", FindKTRItem, 100, 0x3FE, u"-"},
        {"value line of kind 4", FindKTRItem, 4 * Kind + 400, 1 << 4, u"KST/KTR Summe"},
        {"cost object not among the value lines", FindKTRItem, Kind + 1200, -1, u"-"},
    };
    // Kept as a function because the same cases run again after another company's cost objects
    // have been read through the general getters.
    const auto check = [&](const TFirmenListItem *firma) {
        for (const auto &c : cases)
            EXPECT_EQ(designation(c.find(firma, c.number, c.mask)), QString::fromUtf16(c.found))
                << c.what;
    };
    check(&koRe);
    // the lists are the invoice book's own: another company's read leaves them alone
    TFirmenListItem fiBu2;
    fiBu2.Firmennummer = 2;
    fiBu2.KOREStammFirma = -1;
    TKSTList *unitList = nullptr;
    GetKSTTab(&fiBu2, unitList, false);
    GetWZTab(&fiBu2, unitList);
    check(&koRe);
    EXPECT_EQ(FindKSTItem(nullptr, Kind + 1200, -1), nullptr);
    EXPECT_EQ(FindKTRItem(nullptr, 100, -1), nullptr);

    // a company of the financial accounting's cost objects, numbers without record kind:
    // no mask applies; it captures no cost types, so the value lines go
    fiBu2.KORE = true;
    LoadKostenobjekte(&fiBu2);
    // Mask 0 admits no kind at all, yet the item is found: without a record kind in the number,
    // the mask is not consulted.
    EXPECT_EQ(designation(FindKSTItem(&fiBu2, 50011, 0)), u"Werkstatt Süd"_s);
    EXPECT_EQ(designation(FindKSTItemAlpha(&fiBu2, u"KTR-A100"_s)), u"Anlagenbau Nord"_s);
    EXPECT_EQ(FindKSTItemAlpha(&fiBu2, u"KTR-A999"_s), nullptr);
    EXPECT_EQ(FindKSTItemAlpha(nullptr, u"KTR-A100"_s), nullptr);
    EXPECT_EQ(WZListe().Count(), 0);
    EXPECT_EQ(FindKTRItem(&fiBu2, 100, -1), nullptr);

    // the company-0 designations serve a company without its own; the kind is checked
    TFirmenListItem fiBu3;
    fiBu3.Firmennummer = 3;
    fiBu3.KORE = true;
    fiBu3.KOREStammFirma = -1;
    fiBu3.KORESatzart = true;
    LoadKostenobjekte(&fiBu3);
    // The same number is found with bit 1 and refused with bit 2, so the mask counts again now
    // that KORESatzart is set.
    EXPECT_EQ(designation(FindKSTItem(&fiBu3, Kind + 1002, 1 << 1)), u"Vertrieb Inland"_s);
    EXPECT_EQ(FindKSTItem(&fiBu3, Kind + 1002, 1 << 2), nullptr);
    EXPECT_EQ(designation(FindKSTItem(&fiBu3, 2 * Kind + 2001, 1 << 2)), u"Projekt Nord"_s);
    EXPECT_EQ(designation(FindKSTItemAlpha(&fiBu3, u"ALLG"_s)), u"Allgemeine Kostenträger"_s);

    // without cost accounting there is nothing to find
    fiBu3.KORE = false;
    LoadKostenobjekte(&fiBu3);
    EXPECT_EQ(KSTListe().Count(), 0);
    EXPECT_EQ(FindKSTItem(&fiBu3, Kind + 1002, -1), nullptr);
    // The lists are filled once more, so that the zero counts after loading a null company show
    // them being cleared and not merely still empty.
    LoadKostenobjekte(&koRe);
    LoadKostenobjekte(nullptr);
    EXPECT_EQ(KSTListe().Count(), 0);
    EXPECT_EQ(WZListe().Count(), 0);
    // None of the look-ups or loads may have raised a message to the user, not even those that
    // found nothing.
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

TEST_P(LookupEngineTest, NewRunStartsWithoutTheCompanysLists)
{
    TFirmenListItem koRe;
    koRe.Firmennummer = 1;
    koRe.KORE = true;
    koRe.KOAeingabe = true;
    koRe.KOREStammFirma = 1;
    koRe.KORESatzart = true;
    LoadKostenobjekte(&koRe);
    // This fixture does not set the invoice book's table names itself, and LoadData needs them.
    UseInvoiceBookTableNames(engine.Kind);
    GespBuchungList().LoadData(db, 1);
    SetGespBuchungKasse(3);
    // Both lists must hold something before the reset, otherwise the zero counts would say nothing
    // about it.
    ASSERT_GT(KSTListe().Count(), 0);
    ASSERT_GT(GespBuchungList().Count(), 0);

    ResetRunState();
    EXPECT_EQ(KSTListe().Count(), 0);
    EXPECT_EQ(WZListe().Count(), 0);
    EXPECT_EQ(GespBuchungList().Count(), 0);
    // -1 stands for no cash desk chosen; the 3 set above must not reach the next run.
    EXPECT_EQ(GespBuchungKasse(), -1);
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Several connections on the server
// ------------------------------------------------------------

class ConcurrentSaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!engine.Open(u"mariadb"_s, db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
    }

    // Another workstation: its own connection to the same database.
    void connect(TDatabase &other)
    {
        // Opens the database this fixture's engine created, so rows committed here are visible to
        // the other connection.
        SuiteDb::OpenMariaDb(other, engine.Server(), engine.DatabaseName());
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// The other connection has no open transaction, so its insert is committed at once and takes the
// offered number. The own insert then fails on it, the save is rolled back and run again, and the
// new highest number leads to next + 1.
TEST_F(ConcurrentSaveTest, NumberTakenMeanwhileIsTakenAgainWithTheNextOne)
{
    TDatabase other;
    connect(other);
    const int next = GetNextLfdNr(db);
    QList<int> offered;
    const int saved = SaveWithNewLfdNr(db, [&](int lfdNr) {
        offered.append(lfdNr);
        // The other workstation steps in on the first try alone; the second try then has a clear
        // way.
        if (offered.size() == 1) {
            // the other workstation commits the same number first
            TQuery theirs(&other);
            TRechnungRow row = invoice(2, u"ANDERER"_s);
            row.LfdNr = lfdNr;
            InsertRechnungRow(theirs, row);
        }
        TQuery insert(&db);
        TRechnungRow row = invoice(1, u"MEINER"_s);
        row.LfdNr = lfdNr;
        InsertRechnungRow(insert, row);
    });
    EXPECT_EQ(offered, (QList<int>{next, next + 1}));
    EXPECT_EQ(saved, next + 1);
    EXPECT_EQ(scalar(db, u"SELECT LfdNr FROM  LMRechnungen WHERE Fremdbelegnummer = 'MEINER'"_s),
              next + 1);
    EXPECT_EQ(scalar(db, u"SELECT LfdNr FROM  LMRechnungen WHERE Fremdbelegnummer = 'ANDERER'"_s),
              next);
}

// The other workstation takes the offered number on each try, so no repetition can succeed. After
// the three tries allowed by the last argument, the user gets a message of the program and not the
// driver's error.
TEST_F(ConcurrentSaveTest, ConflictThatPersistsGivesUpWithAMessage)
{
    TDatabase other;
    connect(other);
    int calls = 0;
    try {
        SaveWithNewLfdNr(
            db,
            [&](int lfdNr) {
                ++calls;
                TQuery theirs(&other);
                TRechnungRow row = invoice(2, u"ANDERER"_s);
                row.LfdNr = lfdNr;
                InsertRechnungRow(theirs, row);
                TQuery insert(&db);
                // The row is used again with the same LfdNr, and this is what causes the clash;
                // company and voucher number change so that the count below finds only the own
                // rows.
                row.Firmennummer = 1;
                row.Fremdbelegnummer = u"MEINER"_s;
                InsertRechnungRow(insert, row);
            },
            3);
        ADD_FAILURE() << "no exception";
    } catch (const EODBCError &) {
        // This handler stands before the general one, so that a raw driver error is reported as a
        // failure of its own and not compared with the message.
        ADD_FAILURE() << "the driver's error instead of the message";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Es konnte keine neue laufende Nummer vergeben "
                                           u"werden: andere Arbeitsplätze speichern "
                                           u"gleichzeitig."_s))
            << e.Message().toStdString();
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE Fremdbelegnummer = 'MEINER'"_s),
              0);
    EXPECT_FALSE(db.InTransaction());
}

// Two workstations save 1,000 invoices with one split line each at the same time.
TEST_F(ConcurrentSaveTest, TwoWorkstationsSavingAtOnceNeverShareANumber)
{
    // Each save writes two rows, a head and a line, so both workstations together write 4 * 1000
    // rows.
    constexpr int kPerWorkstation = 1000;
    const int before = GetNextLfdNr(db) - 1;
    // Both threads raise the counters, hence the atomics. The error lists need no lock, since each
    // thread writes to its own element and they are read after the joins.
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    QStringList errors[2];

    const auto workstation = [&](int index) {
        // Each thread opens and uses a connection of its own and leaves the fixture's db alone,
        // which is read again once both threads have ended.
        TDatabase own;
        try {
            connect(own);
        } catch (const Exception &e) {
            errors[index].append(e.Message());
            ++failures;
            return;
        }
        const QString tag = u"PLATZ%1"_s.arg(index + 1);
        TQuery insert(&own);
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kPerWorkstation; ++i) {
            try {
                SaveWithNewLfdNr(own, [&](int lfdNr) {
                    TRechnungRow row = invoice(1 + index, tag);
                    row.LfdNr = lfdNr;
                    // Runs from 0 to 999 per workstation, so the count of distinct values at the
                    // end shows whether a save was lost.
                    row.Belegnummer = i;
                    InsertRechnungRow(insert, row);
                    // Asked for on the same connection and within the same transaction, so it
                    // follows the head just inserted.
                    row.LfdNr = GetNextLfdNr(own);
                    row.KopfsatzLfdNr = lfdNr;
                    InsertRechnungRow(insert, row);
                });
            } catch (const Exception &e) {
                errors[index].append(e.Message());
                ++failures;
            }
        }
    };
    std::thread first(workstation, 0);
    std::thread second(workstation, 1);
    first.join();
    second.join();

    EXPECT_EQ(failures.load(), 0) << errors[0].join(u'\n').toStdString()
                                  << errors[1].join(u'\n').toStdString();
    const QString mine = u" FROM  LMRechnungen WHERE Fremdbelegnummer IN ('PLATZ1', 'PLATZ2')"_s;
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*)"_s + mine + u" AND KopfsatzLfdNr = 0"_s),
              2 * kPerWorkstation);
    // 4000 different numbers whose lowest is before + 1 and highest is before + 4000 leave no room
    // for a gap or a duplicate: tries that were rolled back did not use up numbers.
    EXPECT_EQ(scalar(db, u"SELECT COUNT(DISTINCT LfdNr)"_s + mine), 4 * kPerWorkstation);
    EXPECT_EQ(scalar(db, u"SELECT min(LfdNr)"_s + mine), before + 1);
    EXPECT_EQ(scalar(db, u"SELECT max(LfdNr)"_s + mine), before + 4 * kPerWorkstation);
    // every line hangs on a head of its own workstation
    EXPECT_EQ(scalar(db, u"SELECT COUNT(*) FROM  LMRechnungen L, LMRechnungen H "
                         u"WHERE L.KopfsatzLfdNr = H.LfdNr AND L.Fremdbelegnummer = "
                         u"H.Fremdbelegnummer AND L.Fremdbelegnummer IN ('PLATZ1', 'PLATZ2')"_s),
              2 * kPerWorkstation);
    for (int firma : {1, 2}) {
        EXPECT_EQ(scalar(db, u"SELECT COUNT(DISTINCT Belegnummer)"_s + mine +
                                 u" AND Firmennummer = "_s + QString::number(firma)),
                  kPerWorkstation);
    }
}

// ---- Copies, reversals and deletion -------------------------------------------------------

class BelegEngineTest : public SharedFuncEngineTest
{
protected:
    void SetUp() override
    {
        // The base opens the engine and sets the table names; the inserts of this fixture depend
        // on both.
        SharedFuncEngineTest::SetUp();
        // This short sign is expected later as Aenderungs_ID in the reversal.
        user.Kuerzel = u"MÜL"_s;
        SetCurrentUser(&user);
    }
    void TearDown() override
    {
        // The current user is held as a pointer to a member of this fixture, so it has to be
        // cleared before the fixture goes away.
        SetCurrentUser(nullptr);
        SharedFuncEngineTest::TearDown();
    }

    // A transferred incoming invoice of company 1 on a sundry creditor: key 4, gross 119,
    // one line, a remark and a one-time address.
    int transferred(double belegnummer = 555001)
    {
        // Kept in members so that the tests can compare copies with the source. The head gets
        // gross -119 and tax 19; its line carries the same amounts with the opposite signs.
        kopf = InvoiceRows::Kopf(1, 200079999, 119, 19, belegnummer);
        kopf.Status = u"3"_s;
        kopf.UebergabeNr = 77;
        kopf.UebergabeDat = 20240512;
        kopf.HatBemerkung = u"1"_s;
        kopf.Menge = 5;
        kopf.OhneWarenwert = u"1"_s;
        // The line is made from the head, so this comes after the head's fields have been set.
        zeilen = {InvoiceRows::Zeile(kopf, 3400, 119, 19)};
        zeilen[0].KST = 1000;
        zeilen[0].UebergabeNr = 77;
        const int head = InvoiceRows::Insert(db, kopf, zeilen);
        exec(u"INSERT INTO  LMBemerkungen (LfdNr, Bemerkung) VALUES (%1, 'Skonto prüfen')"_s.arg(
            head));
        // Belegnummer in the address table holds the head's LfdNr and not the voucher number,
        // which is how the address is tied to its invoice. Its own LfdNr is fixed at 9001, so a
        // copy can be recognised by a higher one.
        exec(u"INSERT INTO  KRAnschrift (LfdNr, Applikation, Firmennummer, Kasse, PersKto, "
             u"Belegnummer, Name_1, Strasse, Postleitzahl, Ort_1, Bank1_Land, Sprachen_SZ) "
             u"VALUES (9001, 'R', 1, 0, 200079999, %1, 'Weiß & Söhne', 'Hauptstraße 1', "
             u"'89073', 'Ulm', '001', 1)"_s.arg(head));
        return head;
    }

    void exec(const QString &sql)
    {
        TQuery q(&db);
        q.SQL().Add(MapTableNames(sql));
        q.ExecSQL();
    }

    int count(const QString &sql) { return InvoiceRows::Scalar(db, sql); }

    TUserListItem user;
    TRechnungRow kopf;
    QList<TRechnungRow> zeilen;
};

TEST_P(BelegEngineTest, ReversalNegatesKeyAndAmountsAndMarksTheSource)
{
    const int source = transferred();
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    // Head and line took two consecutive numbers, so the head lies two below the next free one.
    EXPECT_EQ(reversal, GetNextLfdNr(db) - 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows + 2);

    const TRechnungRow head = InvoiceRows::Row(db, reversal);
    // Key 4 becomes -4, which is stored as 96. Amounts and quantity change sign with it: gross
    // from -119 to 119, tax from 19 to -19, quantity from 5 to -5.
    EXPECT_EQ(head.Buchungsschluessel, 96);
    EXPECT_EQ(head.Bruttobetrag, 119);
    EXPECT_EQ(head.FW_Betrag, 119);
    EXPECT_EQ(head.BetragSkontofaehig, 119);
    EXPECT_EQ(head.Steuerbetrag, -19);
    EXPECT_EQ(head.Menge, -5);
    EXPECT_EQ(head.Belegnummer, 555001);
    EXPECT_EQ(head.BelegDat, 20240515);
    EXPECT_EQ(head.BuchDat, 20240515);
    EXPECT_EQ(head.Status.trimmed(), u"0"_s);
    // Herkunft records the LfdNr of the row that was reversed. The line below refers in the same
    // way to the source's line, not to its head.
    EXPECT_EQ(head.Herkunft.trimmed(), QString::number(source));
    // Number and date of the transfer belong to the source. The reversal starts with status 0 and
    // has yet to be transferred itself.
    EXPECT_EQ(head.UebergabeNr, 0);
    EXPECT_EQ(head.UebergabeDat, 0);
    EXPECT_EQ(head.HatBemerkung.trimmed(), u"0"_s);
    EXPECT_EQ(head.OhneWarenwert.trimmed(), u"1"_s);
    EXPECT_EQ(head.KontoNr, 200079999);
    EXPECT_EQ(head.Fremdbelegnummer.trimmed(), kopf.Fremdbelegnummer);
    EXPECT_EQ(head.Kurs, kopf.Kurs);
    EXPECT_EQ(head.Aenderungs_ID.trimmed(), u"MÜL"_s);
    EXPECT_EQ(head.KopfsatzLfdNr, 0);

    const QList<TRechnungRow> lines = InvoiceRows::Lines(db, reversal);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].LfdNr, reversal + 1);
    EXPECT_EQ(lines[0].Buchungsschluessel, 96);
    EXPECT_EQ(lines[0].Bruttobetrag, -119);
    EXPECT_EQ(lines[0].Steuerbetrag, 19);
    EXPECT_EQ(lines[0].Gegenkonto, 3400);
    EXPECT_EQ(lines[0].KST, 1000);
    EXPECT_EQ(lines[0].Herkunft.trimmed(), QString::number(zeilen[0].LfdNr));
    EXPECT_EQ(lines[0].Status.trimmed(), u"0"_s);

    // The source moves from status 3 to 4, head and line together.
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"4"_s, u"4"_s}));
    // the address goes along, the remark does not
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Belegnummer = %1 AND "
                    u"PersKto = 200079999 AND Applikation = 'R' AND Name_1 = 'Weiß & Söhne' "
                    u"AND Ort_1 = 'Ulm' AND LfdNr > 9001"_s.arg(reversal)),
              1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMBemerkungen WHERE LfdNr = %1"_s.arg(reversal)), 0);

    // the reversal of the reversal, after its own transfer: key 4 and the first amounts
    exec(u"UPDATE  LMRechnungen SET Status = '3' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(
        reversal));
    // Status 3 is required for a reversal, hence the update before. The stored 96 folds to -4 and
    // its negation is 4, so the key and the amounts are those of the first invoice again, while
    // Herkunft names the reversal.
    const int back = CopyOrReverseBeleg(db, reversal, cmReverse);
    const TRechnungRow again = InvoiceRows::Row(db, back);
    EXPECT_EQ(again.Buchungsschluessel, 4);
    EXPECT_EQ(again.Bruttobetrag, -119);
    EXPECT_EQ(again.Steuerbetrag, 19);
    EXPECT_EQ(again.Herkunft.trimmed(), QString::number(reversal));
}

// Each row's key is negated on its own: the head's -6 becomes 6, while the line, still at 4,
// becomes 96.
TEST_P(BelegEngineTest, KeyStoredNegatedIsReversedToThePlainKey)
{
    const int source = transferred();
    exec(u"UPDATE  LMRechnungen SET Buchungsschluessel = -6 WHERE LfdNr = %1"_s.arg(source));
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    EXPECT_EQ(InvoiceRows::Row(db, reversal).Buchungsschluessel, 6);
    EXPECT_EQ(InvoiceRows::Lines(db, reversal).first().Buchungsschluessel, 96);
}

// A copy keeps key, amounts and signs and takes the address along. It differs in its voucher
// number, 999991 after 999990 in head and line, in having no origin, and in starting at status 0.
// The source keeps status 3.
TEST_P(BelegEngineTest, CopyTakesTheNextVoucherNumberAndKeepsTheSource)
{
    const int source = transferred(999990);
    const int copy = CopyOrReverseBeleg(db, source, cmCopy);
    const TRechnungRow head = InvoiceRows::Row(db, copy);
    EXPECT_EQ(head.Belegnummer, 999991);
    EXPECT_EQ(head.Buchungsschluessel, 4);
    EXPECT_EQ(head.Bruttobetrag, -119);
    EXPECT_EQ(head.Herkunft.trimmed(), u"0"_s);
    EXPECT_EQ(head.Status.trimmed(), u"0"_s);
    const QList<TRechnungRow> lines = InvoiceRows::Lines(db, copy);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].Bruttobetrag, 119);
    EXPECT_EQ(lines[0].Belegnummer, 999991);
    EXPECT_EQ(lines[0].Herkunft.trimmed(), u"0"_s);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Belegnummer = %1"_s.arg(copy)), 1);
}

// Status 4 marks an invoice that has already been reversed. The status is read from the database
// at the moment of the call and named in the message, so a list on screen that is out of date
// cannot lead to a second reversal.
TEST_P(BelegEngineTest, OnlyATransferredInvoiceIsReversed)
{
    const int source = transferred();
    exec(u"UPDATE  LMRechnungen SET Status = '4' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(
        source));
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    try {
        CopyOrReverseBeleg(db, source, cmReverse);
        FAIL() << "reversed twice";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Die Rechnung kann nicht storniert werden: nur eine übergebene "
                               u"Rechnung kann storniert werden, diese hat inzwischen den Status "
                               u"4."_s);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
    // No address above the fixture's 9001 may exist, which shows that the refused reversal copied
    // none.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  KRAnschrift"_s),
              count(u"SELECT COUNT(*) FROM  KRAnschrift WHERE LfdNr <= 9001"_s));
}

// A source that no longer exists is not an error: the result is -1 for copy and reversal alike,
// and no row is written.
TEST_P(BelegEngineTest, VanishedSourceGivesNothing)
{
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    EXPECT_EQ(CopyOrReverseBeleg(db, 987654, cmCopy), -1);
    EXPECT_EQ(CopyOrReverseBeleg(db, 987654, cmReverse), -1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
}

// A voucher number of -1 together with this booking text gets no special treatment here: the
// source stays in the table, and the reversal keeps -1 as its number.
TEST_P(BelegEngineTest, OpeningBalanceIsReversedLikeAnyInvoiceInTheInvoiceBook)
{
    const int source = transferred(-1);
    exec(u"UPDATE  LMRechnungen SET Buchungstext = 'Eröffnungssaldo' WHERE LfdNr = %1"_s.arg(
        source));
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    EXPECT_EQ(InvoiceRows::Row(db, source).LfdNr, source);
    EXPECT_EQ(InvoiceRows::Row(db, reversal).Belegnummer, -1);
}

// By the time the address copy fails, the new rows are written and the source is marked. The row
// count and the status 3 show that the whole sequence lies in one transaction.
TEST_P(BelegEngineTest, FailingReversalChangesNothing)
{
    const int source = transferred();
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    // the address copy, the last step, fails
    exec(u"DROP TABLE  KRAnschrift"_s);
    EXPECT_THROW(CopyOrReverseBeleg(db, source, cmReverse), EDatabaseError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"3"_s, u"3"_s}));
}

// Deleting a reversal undoes its effect on the source: the call returns the source's number, and
// the source goes back from status 4 to 3, so it could be reversed again.
TEST_P(BelegEngineTest, DeletingTheReversalReturnsTheSourceToTheHistory)
{
    const int source = transferred();
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    EXPECT_EQ(DeleteBeleg(db, reversal), source);
    // Row answers with LfdNr -1 when there is no such row.
    EXPECT_EQ(InvoiceRows::Row(db, reversal).LfdNr, -1);
    EXPECT_TRUE(InvoiceRows::Lines(db, reversal).isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Belegnummer = %1"_s.arg(reversal)),
              0);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"3"_s, u"3"_s}));
}

// Head and line, the remark and the address go together, which takes two rows from the invoice
// table. An invoice that reverses nothing returns -1. The second invoice on the same account shows
// that the deletion goes by the invoice's number and not by the account.
TEST_P(BelegEngineTest, DeletingAnInvoiceTakesEverythingOfItAndNothingElse)
{
    const int first = transferred(555001);
    const int second = transferred(555002);
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    EXPECT_EQ(DeleteBeleg(db, first), -1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows - 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMBemerkungen WHERE LfdNr = %1"_s.arg(first)), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Belegnummer = %1"_s.arg(first)), 0);
    EXPECT_EQ(InvoiceRows::Statuses(db, second), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMBemerkungen WHERE LfdNr = %1"_s.arg(second)), 1);
}

TEST_P(BelegEngineTest, ReversalOfAReactivatedSourceLeavesTheSourceAlone)
{
    const int source = transferred();
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    // the source was reactivated meanwhile: deleting the reversal must not move it back
    exec(u"UPDATE  LMRechnungen SET Status = '0' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(
        source));
    // The source is still reported, but the way back to status 3 applies only while it stands at
    // 4; here it is at 0 and stays there.
    EXPECT_EQ(DeleteBeleg(db, reversal), source);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"0"_s, u"0"_s}));
}

// The deletions made before the failing one have to be taken back, and the source must keep status
// 4 because its reversal still exists.
TEST_P(BelegEngineTest, FailingDeletionChangesNothing)
{
    const int source = transferred();
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    // the remark table is gone: the third of the four deletions fails
    exec(u"DROP TABLE  LMBemerkungen"_s);
    EXPECT_THROW(DeleteBeleg(db, reversal), EDatabaseError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"4"_s, u"4"_s}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BelegEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

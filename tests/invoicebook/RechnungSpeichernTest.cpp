// The save of the invoice editor without its window: the period as the save reads it, the
// voucher-number memory, the values the head takes from its lines, the 13 checks in their
// order with their messages and focus targets, and on both engines the save itself: read
// back exactly, all or nothing when a statement fails midway, two workstations at once.
#include "invoicebook/RechnungSpeichern.h"

#include "common/CuttingProxy.h"
#include "common/ProgressLog.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DivAdresse.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uRechnungStatus.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFehlerText = u"FEHLER"_s;

// ---- Without a database -----------------------------------------------------------------

TEST(RechnungSpeichernTest, PeriodIsReadAsTheSaveReadsIt)
{
    const struct
    {
        QString text;
        int periode;
    } cases[] = {
        {u"03.2024"_s, 202403},
        {u"13.2024"_s, 202413},
        {u"3.2024"_s, 0}, // 20243
        {u"032024"_s, 0},
        {u"01.2000"_s, 200001},
        {u"00.2000"_s, 0}, // 200000
        {u"12.1999"_s, 0},
        {u"01.2100"_s, 0},
        {u"00.2100"_s, 210000},
        {u"ab.2024"_s, 0},
        {u""_s, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PeriodeDesSpeicherns(c.text), c.periode) << c.text.toStdString();
}

TEST(RechnungSpeichernTest, PeriodTextsOfTheHeadEdit)
{
    const struct
    {
        QString text;
        bool ok;
        int periode;
    } cases[] = {
        {u"3"_s, true, 202403},       {u"3."_s, true, 202403},    {u"13.24"_s, true, 202413},
        {u"3.99"_s, true, 199903},    {u"0.2024"_s, false, 0},    {u"16.2024"_s, false, 0},
        {u"15.2024"_s, true, 202415}, {u"12.49"_s, true, 204912}, {u"x"_s, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        int periode = 0;
        EXPECT_EQ(PeriodeAusText(c.text, 2024, periode), c.ok);
        if (c.ok) {
            EXPECT_EQ(periode, c.periode);
            // the save reads the edit's text back to the same period, refusing the
            // last century
            EXPECT_EQ(PeriodeDesSpeicherns(PeriodText(periode)), periode > 200000 ? periode : 0);
        }
    }
}

class VoucherMemoryTest : public testing::Test
{
protected:
    void SetUp() override { TestSupport::InitSettingsIn(TestSupport::FreshDir(u"belegnr"_s)); }
};

TEST_F(VoucherMemoryTest, PlusProposesTheNextNumberOfTheCashDesk)
{
    EXPECT_EQ(LfdBuchungsNrKey(3, 4, false), u"__LfdBuchungsNr00000003"_s);
    EXPECT_EQ(LfdBuchungsNrKey(3, 4, true), u"__LfdBuchungsNr00000003 4"_s);
    EXPECT_EQ(LfdBuchungsNrKey(3, 96, true), u"__LfdBuchungsNr00000003 4"_s);
    EXPECT_EQ(LfdBuchungsNrKey(12345678, 10, true), u"__LfdBuchungsNr1234567810"_s);

    // nothing stored yet
    EXPECT_EQ(NaechsteBelegNr(0, 4, false), 1);
    MerkeVorerfassung(0, 4, false, 4711, 202405);
    EXPECT_EQ(NaechsteBelegNr(0, 4, false), 4712);
    EXPECT_EQ(GetHKLocalInteger(LumerantSection(), u"__VorerfassungBuchper"_s, 0), 202405);
    // per booking kind only when all kinds are captured
    EXPECT_EQ(NaechsteBelegNr(0, 3, false), 4712);
    EXPECT_EQ(NaechsteBelegNr(0, 3, true), 1);
    MerkeVorerfassung(0, 3, true, 99999999, 202406);
    EXPECT_EQ(NaechsteBelegNr(0, 3, true), 100000000);
    EXPECT_EQ(NaechsteBelegNr(0, 4, false), 4712);
}

TEST(RechnungSpeichernTest, DuplicateQuestionIsAskedOnceUntilIgnoreIsForgotten)
{
    TRecordingResponder &r = TestSupport::Responder();
    r.Reset();
    bool ignored = false;
    EXPECT_TRUE(BelegDuplikatFrage(false, 4711, ignored));
    EXPECT_TRUE(r.messages.isEmpty());

    r.answers = {mrOk};
    EXPECT_FALSE(BelegDuplikatFrage(true, 4711, ignored));
    EXPECT_FALSE(ignored);
    r.answers = {mrIgnore};
    EXPECT_TRUE(BelegDuplikatFrage(true, 4711, ignored));
    EXPECT_TRUE(ignored);
    // asked twice so far, not a third time
    EXPECT_TRUE(BelegDuplikatFrage(true, 4711, ignored));
    ASSERT_EQ(r.messages.size(), 2);
    EXPECT_EQ(r.messages[0].text, u"Ein Beleg 4711 existiert auf diesem Konto bereits!"_s);
    EXPECT_EQ(r.messages[0].type, mtError);
    EXPECT_EQ(r.messages[0].buttons, mbOK | mbIgnore);
    // retyping the number forgets the answer (the editor clears the flag)
    ignored = false;
    r.answers = {mrOk};
    EXPECT_FALSE(BelegDuplikatFrage(true, 4711, ignored));
    EXPECT_EQ(r.messages.size(), 3);
}

// Company 1 with keys 1 = 19 % and 2 = 7 %.
struct SpeichernSteuern
{
    SpeichernSteuern()
    {
        firma.Firmennummer = 1;
        for (auto [key, percent] : {std::pair{1, 19.0}, std::pair{2, 7.0}}) {
            auto item = std::make_unique<TMWSTListItem>();
            item->Firmennummer = 1;
            item->Schluessel = key;
            item->GueltigAb = EncodeDate(2007, 1, 1);
            item->Prozentsatz = percent;
            item->RueckrechFaktor = percent / (100 + percent);
            item->BasisEntgelt = 1;
            mwst.Add(std::move(item));
        }
        u.Firma = &firma;
        u.MWST = &mwst;
        u.BelegDatum = EncodeDate(2024, 5, 15);
    }
    TFirmenListItem firma;
    TMWSTList mwst;
    TZeilenUmgebung u;
};

TRechZeile zeile(const QString &key, const QString &gk, const QString &kst, const QString &ktr,
                 double menge, const QString &me, bool geloescht = false)
{
    TRechZeile z;
    z.LfdNr = geloescht ? 77 : -1;
    z.Brutto = 119;
    z.Netto = 100;
    z.Steuer = 19;
    z.UStSchl = key;
    z.Gegenkonto = gk;
    z.KST = kst;
    z.KTR = ktr;
    z.Menge = menge;
    z.ME = me;
    z.Geloescht = geloescht;
    return z;
}

TEST(RechnungSpeichernTest, HeadTakesTheCommonValuesOfItsLines)
{
    struct Case
    {
        const char *name;
        std::vector<TRechZeile> zeilen;
        bool alphaKTR;
        int ust;
        double proz;
        int gegenkonto;
        int kst; // the head had 555 before
        double menge;
        QString me;
        int ktr; // the head had 666 before
        QString ktrUlx;
    };
    const Case cases[] = {
        {"one line",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"2001"_s, 2, u"Stk"_s)},
         false,
         1,
         19,
         3400,
         1000,
         2,
         u"Stk"_s,
         2001,
         u""_s},
        {"two keys",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"2001"_s, 2, u"Stk"_s),
          zeile(u"2"_s, u"3400.0"_s, u"1000"_s, u"2001"_s, 3, u"Stk"_s)},
         false,
         999,
         0,
         3400,
         1000,
         5,
         u"Stk"_s,
         2001,
         u""_s},
        {"the deleted line does not count",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"2001"_s, 2, u"Stk"_s),
          zeile(u"2"_s, u"4930.0"_s, u"1001"_s, u"2002"_s, 3, u"kg"_s, true)},
         false,
         1,
         19,
         3400,
         1000,
         2,
         u"Stk"_s,
         2001,
         u""_s},
        {"everything different",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"2001"_s, 2, u"Stk"_s),
          zeile(u"2"_s, u"4930.0"_s, u"1001"_s, u"2002"_s, 3, u"kg"_s)},
         false,
         999,
         0,
         0,
         0,
         0,
         u"div"_s,
         0,
         u""_s},
        {"blank key, contra account and cost centre",
         {zeile(u""_s, u""_s, u""_s, u""_s, 0, u""_s)},
         false,
         999,
         0,
         0,
         555,
         0,
         u""_s,
         666,
         u""_s},
        {"cost units of the add-on cost accounting",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"PRJ-A"_s, 0, u""_s),
          zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"PRJ-A"_s, 0, u""_s)},
         true,
         1,
         19,
         3400,
         1000,
         0,
         u""_s,
         666,
         u"PRJ-A"_s},
        {"different cost units of the add-on cost accounting",
         {zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"PRJ-A"_s, 0, u""_s),
          zeile(u"1"_s, u"3400.0"_s, u"1000"_s, u"PRJ-B"_s, 0, u""_s)},
         true,
         1,
         19,
         3400,
         1000,
         0,
         u""_s,
         666,
         u"div."_s},
        {"no lines", {}, false, 999, 0, 0, 0, 0, u"div"_s, 666, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpeichernSteuern s;
        s.u.AlphaKTR = c.alphaKTR;
        TRechnungRow kopf;
        kopf.KST = 555;
        kopf.KTR = 666;
        KopfAusZeilen(kopf, c.zeilen, s.u);
        EXPECT_EQ(kopf.UstSchluessel, c.ust);
        EXPECT_NEAR(kopf.UStProz, c.proz, 1e-9);
        EXPECT_EQ(kopf.Gegenkonto, c.gegenkonto);
        EXPECT_EQ(kopf.KST, c.kst);
        EXPECT_NEAR(kopf.Menge, c.menge, 1e-9);
        EXPECT_EQ(kopf.Mengeneinheit, c.me);
        EXPECT_EQ(kopf.KTR, c.ktr);
        EXPECT_EQ(kopf.KTR_Ulx, c.ktrUlx);
    }
}

TEST(RechnungSpeichernTest, LineRowCarriesTheHeadsVoucherDataAndItsOwnValues)
{
    SpeichernSteuern s;
    s.u.Kurs = 1.0856;
    TRechnungRow kopf = InvoiceRows::Kopf(1, 200070001, 108.56, 17.33, 4711);
    kopf.LfdNr = 501;
    kopf.Status = u"0"_s;
    kopf.Kurs = KursToInt(1.0856);
    kopf.Filiale = 3;
    kopf.Auftragsnummer = u"A-17"_s;
    TRechZeile z = zeile(u"2"_s, u"4930.0"_s, u"1000"_s, u"2001"_s, 4, u"Stk"_s);
    z.Brutto = 108.56;
    z.Steuer = 7.10;
    z.Text = u"Büromaterial"_s;
    TRechnungRow stored;
    stored.LfdNr = 502;
    stored.Herkunft = u"9"_s;
    stored.UebergabeNr = 12;
    stored.HatBemerkung = u"1"_s;
    const TRechnungRow row = ZeilenRow(kopf, z, s.u, stored);
    EXPECT_EQ(row.LfdNr, 502);
    EXPECT_EQ(row.KopfsatzLfdNr, 501);
    EXPECT_EQ(row.Herkunft, u"9"_s); // not a column of the line's values: kept
    EXPECT_EQ(row.UebergabeNr, 0);
    EXPECT_EQ(row.HatBemerkung, u"0"_s);
    EXPECT_EQ(row.Firmennummer, 1);
    EXPECT_EQ(row.KontoNr, 200070001);
    EXPECT_EQ(row.Belegnummer, 4711);
    EXPECT_EQ(row.Status, u"0"_s);
    EXPECT_EQ(row.Buchungsschluessel, 4);
    EXPECT_EQ(row.Gegenkonto, 4930);
    EXPECT_EQ(row.KST, 1000);
    EXPECT_EQ(row.KTR, 2001);
    EXPECT_EQ(row.UstSchluessel, 2);
    EXPECT_NEAR(row.UStProz, 7, 1e-9);
    EXPECT_NEAR(row.FW_Betrag, 108.56, 1e-9);
    EXPECT_NEAR(row.Bruttobetrag, 100, 1e-9);
    EXPECT_NEAR(row.Steuerbetrag, -7.10, 1e-9);
    EXPECT_EQ(row.Kurs, 10856000); // the head's stored rate
    EXPECT_EQ(row.Filiale, 3);
    EXPECT_EQ(row.Auftragsnummer, u"A-17"_s);
    EXPECT_EQ(row.Buchungstext, u"Büromaterial"_s);
    EXPECT_NEAR(row.Menge, 4, 1e-9);
    EXPECT_EQ(row.Mengeneinheit, u"Stk"_s);
    EXPECT_EQ(row.Buchungsperiode, kopf.Buchungsperiode);
    // an unreadable cost centre gives 0
    z.KST = u"abc"_s;
    EXPECT_EQ(ZeilenRow(kopf, z, s.u).KST, 0);
}

// ---- On the engines ------------------------------------------------------------------------

class SpeichernEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"speichern"_s));
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        InitFirmen32(LumerantSection(), varFiBu, &db);
        InitMWST32(LumerantSection(), varFiBu, &db);
        InitZahlkond32(LumerantSection(), varFiBu, &db);
        InitKontenstamm32(LumerantSection(), varFiBu, &db);
        InitKST32(LumerantSection(), varFiBu, &db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        firma = GetCompanies()->ItemOf(1);
        ASSERT_NE(firma, nullptr);
        TCompanyLoadSettings load;
        load.Vorerfassung = true;
        load.AlleBuchungsarten = true;
        const TCompanyStep step = [](const QString &, const QString &) {};
        LoadCompanyMasterData(*firma, db, load, step, {});
        ASSERT_NE(CompanyLists().Kreditoren, nullptr);
        ASSERT_GT(CompanyLists().Kreditoren->Count(), 0);
        ASSERT_NE(CompanyLists().Zahlkond, nullptr);
        ASSERT_GT(CompanyLists().Zahlkond->Count(), 0);
        for (int i = 0; i < CompanyLists().Kreditoren->Count() && !kreditor; ++i) {
            TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
            if (k->Firmennummer == 1 && !k->IsLocked(Now()) && k->Kontenart != 2)
                kreditor = k;
        }
        ASSERT_NE(kreditor, nullptr);
        TestSupport::Responder().Reset();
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

    // A new incoming invoice of 300,00 on the creditor, as the editor has it after typing.
    TRechnungRow neuerKopf()
    {
        TRechnungRow k;
        k.Firmennummer = 1;
        k.KontoNr = kreditor->Kontonummer;
        k.Buchungsschluessel = 4;
        k.BelegDat = DateToIntDate(Date());
        k.BuchDat = k.BelegDat;
        k.Valutadatum = k.BelegDat;
        k.Kursdatum = k.BelegDat;
        k.Buchungsperiode = 202405;
        k.Belegnummer = 880001;
        k.FW_Betrag = -300;
        k.Bruttobetrag = -300;
        k.Steuerbetrag = 48.4;
        k.Waehrung = u"EUR"_s;
        k.Kurs = KursToInt(1);
        k.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        k.Buchungstext = u"Rohmaterial Mai"_s;
        k.Fremdbelegnummer = u"RE-880001"_s;
        k.Aenderungs_ID = u"MÜL"_s;
        k.Freigabe_ID = u" "_s;
        return k;
    }
    static std::vector<TRechZeile> dreiZeilen()
    {
        std::vector<TRechZeile> z = {
            zeile(u"1"_s, u"3400.0"_s, u""_s, u""_s, 0, u""_s),
            zeile(u"2"_s, u"4930.0"_s, u""_s, u""_s, 2, u"Stk"_s),
            zeile(u"1"_s, u"4930.0"_s, u""_s, u""_s, 1, u"Stk"_s),
        };
        const double values[][3] = {{119, 100, 19}, {59.5, 55.61, 3.89}, {121.5, 102.1, 19.4}};
        for (size_t i = 0; i < z.size(); ++i) {
            z[i].Brutto = values[i][0];
            z[i].Netto = values[i][1];
            z[i].Steuer = values[i][2];
            z[i].Text = u"Zeile %1 äöü"_s.arg(i + 1);
        }
        return z;
    }
    TRechnungSpeicherung speicherung(const TRechnungRow &kopf, std::vector<TRechZeile> zeilen)
    {
        TRechnungSpeicherung s;
        s.Kopf = kopf;
        s.Neu = true;
        s.Zeilen = std::move(zeilen);
        s.Umgebung.Firma = firma;
        s.Umgebung.MWST = CompanyLists().MWST;
        s.Umgebung.BelegDatum = IntDateToDate(kopf.BelegDat);
        KopfAusZeilen(s.Kopf, s.Zeilen, s.Umgebung);
        return s;
    }

    QList<TRechnungRow> rowsOf(int kopf)
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :Kopf OR KopfsatzLfdNr = :Kopf "
                    u"ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Kopf"_s).SetAsInteger(kopf);
        q.Open();
        QList<TRechnungRow> rows;
        for (; !q.Eof(); q.Next())
            rows << ReadRechnungRow(q);
        return rows;
    }
    int scalar(const QString &sql) { return InvoiceRows::Scalar(db, sql); }
    void exec(const QString &sql) { db.Execute(MapTableNames(sql)); }
    bool sqlite() const { return engine.Kind == dtTransoft; }

    // A trigger that refuses an insert into the table whose column holds FEHLER.
    void refuseInsert(const QString &table, const QString &column)
    {
        const QString name = MapTableNames(table).trimmed();
        if (sqlite()) {
            db.Execute(u"CREATE TRIGGER refuse_"_s + name + u" BEFORE INSERT ON "_s + name +
                       u" WHEN NEW."_s + column + u" = '"_s + kFehlerText +
                       u"' BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"_s);
        } else {
            db.Execute(u"CREATE TRIGGER refuse_"_s + name + u" BEFORE INSERT ON "_s + name +
                       u" FOR EACH ROW BEGIN IF NEW."_s + column + u" = '"_s + kFehlerText +
                       u"' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'abgelehnt'; END IF; "
                       u"END"_s);
        }
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem *firma = nullptr;
    TKontenListItem *kreditor = nullptr;
};

// Texts as they come back: servers may cut trailing blanks of fixed-width columns.
void expectSameRow(const TRechnungRow &a, const TRechnungRow &b)
{
    TRechnungRow x = a, y = b;
    for (TRechnungRow *r : {&x, &y}) {
        for (QString *t :
             {&r->IsDM, &r->Zuordnungstext, &r->Fremdbelegnummer, &r->Status, &r->Buchungstext,
              &r->Waehrung, &r->Herkunft, &r->HatBemerkung, &r->KTR_Ulx, &r->OhneWarenwert,
              &r->Mengeneinheit, &r->Auftragsnummer, &r->Aenderungs_ID, &r->Freigabe_ID})
            *t = TrimTrailing(BlankIfEmpty(*t));
    }
    EXPECT_TRUE(SameRechnungRow(x, y)) << "row " << a.LfdNr;
    // the columns that differ, with both values
    EXPECT_EQ(x.LfdNr, y.LfdNr) << "LfdNr of row " << a.LfdNr;
    EXPECT_EQ(x.Firmennummer, y.Firmennummer) << "Firmennummer of row " << a.LfdNr;
    EXPECT_EQ(x.KontoNr, y.KontoNr) << "KontoNr of row " << a.LfdNr;
    EXPECT_EQ(x.KST, y.KST) << "KST of row " << a.LfdNr;
    EXPECT_EQ(x.BelegDat, y.BelegDat) << "BelegDat of row " << a.LfdNr;
    EXPECT_EQ(x.FaelligDat, y.FaelligDat) << "FaelligDat of row " << a.LfdNr;
    EXPECT_EQ(x.Gegenkonto, y.Gegenkonto) << "Gegenkonto of row " << a.LfdNr;
    EXPECT_EQ(x.BuchDat, y.BuchDat) << "BuchDat of row " << a.LfdNr;
    EXPECT_EQ(x.IsDM, y.IsDM) << "IsDM of row " << a.LfdNr;
    EXPECT_EQ(x.UstSchluessel, y.UstSchluessel) << "UstSchluessel of row " << a.LfdNr;
    EXPECT_EQ(x.ZahlkondSchluessel, y.ZahlkondSchluessel)
        << "ZahlkondSchluessel of row " << a.LfdNr;
    EXPECT_EQ(x.Zuordnungstext, y.Zuordnungstext) << "Zuordnungstext of row " << a.LfdNr;
    EXPECT_EQ(x.Fremdbelegnummer, y.Fremdbelegnummer) << "Fremdbelegnummer of row " << a.LfdNr;
    EXPECT_EQ(x.Status, y.Status) << "Status of row " << a.LfdNr;
    EXPECT_EQ(x.Buchungsschluessel, y.Buchungsschluessel)
        << "Buchungsschluessel of row " << a.LfdNr;
    EXPECT_EQ(x.Bruttobetrag, y.Bruttobetrag) << "Bruttobetrag of row " << a.LfdNr;
    EXPECT_EQ(x.UStProz, y.UStProz) << "UStProz of row " << a.LfdNr;
    EXPECT_EQ(x.Steuerbetrag, y.Steuerbetrag) << "Steuerbetrag of row " << a.LfdNr;
    EXPECT_EQ(x.Buchungsperiode, y.Buchungsperiode) << "Buchungsperiode of row " << a.LfdNr;
    EXPECT_EQ(x.Valutadatum, y.Valutadatum) << "Valutadatum of row " << a.LfdNr;
    EXPECT_EQ(x.KopfsatzLfdNr, y.KopfsatzLfdNr) << "KopfsatzLfdNr of row " << a.LfdNr;
    EXPECT_EQ(x.Buchungstext, y.Buchungstext) << "Buchungstext of row " << a.LfdNr;
    EXPECT_EQ(x.Filiale, y.Filiale) << "Filiale of row " << a.LfdNr;
    EXPECT_EQ(x.BetragSkontofaehig, y.BetragSkontofaehig)
        << "BetragSkontofaehig of row " << a.LfdNr;
    EXPECT_EQ(x.Kasse, y.Kasse) << "Kasse of row " << a.LfdNr;
    EXPECT_EQ(x.Waehrung, y.Waehrung) << "Waehrung of row " << a.LfdNr;
    EXPECT_EQ(x.Kursdatum, y.Kursdatum) << "Kursdatum of row " << a.LfdNr;
    EXPECT_EQ(x.Kurs, y.Kurs) << "Kurs of row " << a.LfdNr;
    EXPECT_EQ(x.FW_Betrag, y.FW_Betrag) << "FW_Betrag of row " << a.LfdNr;
    EXPECT_EQ(x.Herkunft, y.Herkunft) << "Herkunft of row " << a.LfdNr;
    EXPECT_EQ(x.UebergabeDat, y.UebergabeDat) << "UebergabeDat of row " << a.LfdNr;
    EXPECT_EQ(x.UebergabeNr, y.UebergabeNr) << "UebergabeNr of row " << a.LfdNr;
    EXPECT_EQ(x.KTR, y.KTR) << "KTR of row " << a.LfdNr;
    EXPECT_EQ(x.HatBemerkung, y.HatBemerkung) << "HatBemerkung of row " << a.LfdNr;
    EXPECT_EQ(x.Belegnummer, y.Belegnummer) << "Belegnummer of row " << a.LfdNr;
    EXPECT_EQ(x.KTR_Ulx, y.KTR_Ulx) << "KTR_Ulx of row " << a.LfdNr;
    EXPECT_EQ(x.OhneWarenwert, y.OhneWarenwert) << "OhneWarenwert of row " << a.LfdNr;
    EXPECT_EQ(x.Menge, y.Menge) << "Menge of row " << a.LfdNr;
    EXPECT_EQ(x.Mengeneinheit, y.Mengeneinheit) << "Mengeneinheit of row " << a.LfdNr;
    EXPECT_EQ(x.Auftragsnummer, y.Auftragsnummer) << "Auftragsnummer of row " << a.LfdNr;
    EXPECT_EQ(x.Lfd_Nr_Adresse, y.Lfd_Nr_Adresse) << "Lfd_Nr_Adresse of row " << a.LfdNr;
    EXPECT_EQ(x.Aenderungsdatum, y.Aenderungsdatum) << "Aenderungsdatum of row " << a.LfdNr;
    EXPECT_EQ(x.Aenderungs_ID, y.Aenderungs_ID) << "Aenderungs_ID of row " << a.LfdNr;
    EXPECT_EQ(x.Freigabe_ID, y.Freigabe_ID) << "Freigabe_ID of row " << a.LfdNr;
}

TEST_P(SpeichernEngineTest, ANewInvoiceIsReadBackExactly)
{
    const int next = GetNextLfdNr(db);
    TRechnungSpeicherung s = speicherung(neuerKopf(), dreiZeilen());
    const int kopf = SpeichereRechnung(db, s);
    EXPECT_EQ(kopf, next);
    EXPECT_FALSE(db.InTransaction());

    const QList<TRechnungRow> rows = rowsOf(kopf);
    ASSERT_EQ(rows.size(), 4);
    TRechnungRow expected = s.Kopf;
    expected.LfdNr = next;
    expected.UstSchluessel = 999; // keys 1 and 2
    EXPECT_EQ(s.Kopf.UstSchluessel, 999);
    EXPECT_EQ(s.Kopf.Gegenkonto, 0);
    EXPECT_EQ(s.Kopf.Mengeneinheit, u"div"_s);
    expectSameRow(rows[0], expected);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TRechnungRow line = ZeilenRow(expected, s.Zeilen[size_t(i)], s.Umgebung);
        line.LfdNr = next + 1 + i; // in list order after the head
        expectSameRow(rows[i + 1], line);
    }
    EXPECT_NEAR(rows[1].Steuerbetrag, -19, 1e-9);
    EXPECT_EQ(rows[2].Gegenkonto, 4930);
    EXPECT_EQ(rows[3].Buchungstext, u"Zeile 3 äöü"_s);
}

TEST_P(SpeichernEngineTest, AStoredInvoiceKeepsItsNumbersAndChangesOnlyWhatChanged)
{
    const int kopf = SpeichereRechnung(db, speicherung(neuerKopf(), dreiZeilen()));
    const QList<TRechnungRow> before = rowsOf(kopf);
    ASSERT_EQ(before.size(), 4);

    TRechnungKopf geladen;
    ASSERT_TRUE(geladen.Load(db, kopf));
    TRechZeilenModel model;
    model.Laden(db, kopf, false);
    ASSERT_EQ(model.Count(), 3);
    std::vector<TRechZeile> zeilen = model.Zeilen();
    // the first line is deleted, the second changed, the third kept; a new one added
    for (TRechZeile &z : zeilen) {
        z.Gegenkonto = KontoToStr(StrToKontoOrZero(u"3400.0"_s, true), true);
        z.UStSchl = z.LfdNr == before[2].LfdNr ? u"2"_s : u"1"_s;
    }
    zeilen[0].Geloescht = true;
    zeilen[0].Gegenkonto = u"4930.0"_s;
    zeilen[1].Text = u"geändert"_s;
    zeilen[1].Gegenkonto = u"4930.0"_s;
    zeilen[2].Gegenkonto = u"4930.0"_s;
    zeilen[2].Text = before[3].Buchungstext;
    TRechZeile neu = zeile(u"1"_s, u"4930.0"_s, u""_s, u""_s, 1, u"Stk"_s);
    neu.Text = u"neu"_s;
    zeilen.push_back(neu);
    const int next = GetNextLfdNr(db);

    TRechnungSpeicherung s = speicherung(geladen.Row, zeilen);
    s.Neu = false;
    s.KopfAlt = geladen.OldRow;
    s.ZeilenAlt = model.Gelesen();
    s.Kopf.Buchungstext = u"Kopf geändert"_s;
    EXPECT_EQ(SpeichereRechnung(db, s), kopf);

    const QList<TRechnungRow> after = rowsOf(kopf);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0].Buchungstext.trimmed(), u"Kopf geändert"_s);
    EXPECT_EQ(after[1].LfdNr, before[2].LfdNr);
    EXPECT_EQ(after[1].Buchungstext.trimmed(), u"geändert"_s);
    EXPECT_EQ(after[2].LfdNr, before[3].LfdNr);
    EXPECT_EQ(after[3].LfdNr, next);
    EXPECT_EQ(after[3].Buchungstext.trimmed(), u"neu"_s);
    EXPECT_EQ(after[3].KopfsatzLfdNr, kopf);
}

// The numbers of stored lines are values: read into the editor's list and saved unchanged,
// every one comes back as stored, also one typed without a point would read otherwise
// (3400 typed is 340.0) and one no text gives back (a record kind above 9, a negative
// number); the head takes the lines' common numbers as they are.
TEST_P(SpeichernEngineTest, StoredNumbersOfTheLinesStayValues)
{
    const int kopf = SpeichereRechnung(db, speicherung(neuerKopf(), dreiZeilen()));
    const QList<TRechnungRow> saved = rowsOf(kopf);
    ASSERT_EQ(saved.size(), 4);
    const struct
    {
        int gegenkonto, kst, ktr;
    } stored[] = {
        {3400, 8125, 100001000},
        {8125, 2000000123, -5},
        {4980, 500000812, 0},
    };
    for (int i = 0; i < 3; ++i) {
        exec(u"UPDATE  LMRechnungen SET Gegenkonto = %1, KST = %2, KTR = %3 WHERE LfdNr = %4"_s
                 .arg(stored[i].gegenkonto)
                 .arg(stored[i].kst)
                 .arg(stored[i].ktr)
                 .arg(saved[i + 1].LfdNr));
    }
    // the head as the lines give it: three contra accounts, so none
    exec(u"UPDATE  LMRechnungen SET Gegenkonto = 0, KST = 0, KTR = 0 WHERE LfdNr = %1"_s.arg(kopf));
    const QList<TRechnungRow> before = rowsOf(kopf);

    const bool companysKinds = firma->KORESatzart;
    for (const bool satzart : {false, true}) {
        SCOPED_TRACE(satzart ? "record kinds" : "plain numbers");
        firma->KORESatzart = satzart;
        TRechnungKopf geladen;
        ASSERT_TRUE(geladen.Load(db, kopf));
        TRechZeilenModel model;
        model.Laden(db, kopf, satzart);
        ASSERT_EQ(model.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TRechZeile &z = model.Zeile(i);
            EXPECT_EQ(z.GegenkontoWert(), stored[i].gegenkonto) << i;
            EXPECT_EQ(z.KSTWert(satzart), stored[i].kst) << i;
            EXPECT_EQ(z.KTRWert(satzart), stored[i].ktr) << i;
            // the list shows the account as the list writes it, never the bare number
            EXPECT_EQ(z.Gegenkonto, KontoToStr(stored[i].gegenkonto, true)) << i;
        }
        TRechnungSpeicherung s = speicherung(geladen.Row, model.Zeilen());
        s.Neu = false;
        s.KopfAlt = geladen.OldRow;
        s.ZeilenAlt = model.Gelesen();
        EXPECT_EQ(s.Kopf.Gegenkonto, 0);
        for (size_t i = 0; i < 3; ++i)
            expectSameRow(ZeilenRow(s.Kopf, s.Zeilen[i], s.Umgebung, s.ZeilenAlt[i]),
                          s.ZeilenAlt[i]);
        EXPECT_EQ(SpeichereRechnung(db, s), kopf);
        const QList<TRechnungRow> after = rowsOf(kopf);
        ASSERT_EQ(after.size(), 4);
        for (int i = 0; i < 4; ++i)
            expectSameRow(after[i], before[i]);
    }
    firma->KORESatzart = companysKinds;

    // one line left with the others' contra account: the head takes it as stored
    exec(u"UPDATE  LMRechnungen SET Gegenkonto = 3400 WHERE KopfsatzLfdNr = %1"_s.arg(kopf));
    TRechZeilenModel model;
    model.Laden(db, kopf, false);
    TRechnungRow head = before[0];
    KopfAusZeilen(head, model.Zeilen(), speicherung(head, {}).Umgebung);
    EXPECT_EQ(head.Gegenkonto, 3400);
}

TEST_P(SpeichernEngineTest, AHeadDeletedMeanwhileIsNotSavedAndSaysSo)
{
    const int kopf = SpeichereRechnung(db, speicherung(neuerKopf(), dreiZeilen()));
    TRechnungKopf geladen;
    ASSERT_TRUE(geladen.Load(db, kopf));
    DeleteBeleg(db, kopf);
    TRechnungSpeicherung s = speicherung(geladen.Row, {});
    s.Neu = false;
    s.KopfAlt = geladen.OldRow;
    s.Kopf.Buchungstext = u"zu spät"_s;
    try {
        SpeichereRechnung(db, s);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(u"inzwischen an einem anderen Arbeitsplatz gelöscht"_s))
            << e.Message().toStdString();
    }
    EXPECT_EQ(rowsOf(kopf).size(), 0);
    EXPECT_FALSE(db.InTransaction());
}

// ---- Another workstation between the editor's load and its save ----------------------------

// The transfer's master data for the test's creditor: a personal account that is not sundry,
// the home currency only.
class TSpeichernStammdaten : public IUebergabeStammdaten
{
public:
    TUebergabeKonto Konto(int) override { return {true, true, 2, 0}; }
    double Kurs(int, const QString &, TDateTime) override { return 1; }
    int WaehrungNr(const QString &) override { return 0; }
    QString Zeilenmangel(const TRechnungRow &) override { return QString(); }
};

enum class TAnderswo { Uebertragen, Pruefen, NichtPruefen, Stornieren, Loeschen, ZeileAendern };

struct TAnderswoFall
{
    const char *name;
    TAnderswo was;
    const char16_t *status; // the invoice's status when the editor reads it
    int buchungen;          // its records in XXSEQINP after the following transfer
};

const QString kGeaendert =
    u"Die Rechnungszeile %1 wurde inzwischen an einem anderen Arbeitsplatz geändert oder "
    u"übertragen."_s;

// Whatever another workstation did to the invoice since the editor read it, the save
// changes nothing and says so: a transferred, checked, unchecked, reversed, deleted or
// otherwise changed invoice is not put back to what the editor read. The next transfer
// then posts each invoice at most once (a head with lines of two tax keys: one DIV and
// three SAB records).
TEST_P(SpeichernEngineTest, ASaveOverWhatAnotherWorkstationChangedIsRefused)
{
    const TAnderswoFall faelle[] = {
        {"transfer", TAnderswo::Uebertragen, u"1", 4},
        {"check", TAnderswo::Pruefen, u"0", 4},
        {"uncheck", TAnderswo::NichtPruefen, u"1", 0},
        {"reverse", TAnderswo::Stornieren, u"1", 4}, // transferred before the editor reads it
        {"delete", TAnderswo::Loeschen, u"1", 0},
        {"change a line", TAnderswo::ZeileAendern, u"1", 4},
    };
    // only the test's invoices are to be transferred
    exec(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s);
    const QString dir = TestSupport::FreshDir(u"speichern-uebergabe"_s);
    TSpeichernStammdaten stammdaten;
    const auto uebertrage = [&] {
        TFiBuUebergabe uebergabe(db, *firma, stammdaten);
        uebergabe.Kuerzel = u"ABC"_s;
        return uebergabe.Ausfuehren(dir);
    };
    const auto datei = [&] {
        QFile f(SchnittstellenDatei(dir, sdBuchungen));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto buchungenVon = [&](double belegnummer) {
        int count = 0;
        for (const QByteArray &r : SplitRecords(XXSEQINPLayout(), datei(), u"XXSEQINP"_s))
            count += FieldValue(XXSEQINPLayout(), r, u"Belegnummer"_s) == QVariant(belegnummer);
        return count;
    };

    double belegnummer = 880100;
    for (const TAnderswoFall &f : faelle) {
        SCOPED_TRACE(f.name);
        TRechnungRow neu = neuerKopf();
        neu.Belegnummer = ++belegnummer;
        // each case's supplier invoice is another (the transfer posts a number once)
        neu.Fremdbelegnummer = u"RE-%1"_s.arg(qint64(belegnummer));
        const int kopf = SpeichereRechnung(db, speicherung(neu, dreiZeilen()));
        exec(u"UPDATE  LMRechnungen SET Status = '%1' WHERE LfdNr = %2 OR KopfsatzLfdNr = %2"_s
                 .arg(QString::fromUtf16(f.status))
                 .arg(kopf));
        if (f.was == TAnderswo::Stornieren) {
            ASSERT_EQ(uebertrage().Koepfe, QList<int>{kopf});
        }

        // the editor reads the invoice
        TRechnungKopf geladen;
        ASSERT_TRUE(geladen.Load(db, kopf));
        TRechZeilenModel model;
        model.Laden(db, kopf, false);
        ASSERT_EQ(model.Count(), 3);

        // another workstation
        switch (f.was) {
        case TAnderswo::Uebertragen:
            ASSERT_EQ(uebertrage().Koepfe, QList<int>{kopf});
            break;
        case TAnderswo::Pruefen:
            ASSERT_EQ(SetzeRechnungStatus(db, {kopf}, u"1"_s, u"XYZ"_s), 4);
            break;
        case TAnderswo::NichtPruefen:
            ASSERT_EQ(SetzeRechnungStatus(db, {kopf}, u"0"_s, u"XYZ"_s), 4);
            break;
        case TAnderswo::Stornieren:
            CopyOrReverseBeleg(db, kopf, cmReverse);
            break;
        case TAnderswo::Loeschen:
            ASSERT_EQ(DeleteBeleg(db, kopf), -1);
            break;
        case TAnderswo::ZeileAendern:
            // its save changed one line's text and nothing of the head
            exec(u"UPDATE  LMRechnungen SET Buchungstext = 'anderer Platz' WHERE LfdNr = %1"_s.arg(
                model.Gelesen()[1].LfdNr));
            break;
        }
        const QList<TRechnungRow> before = rowsOf(kopf);
        const int allRows = scalar(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
        const QByteArray fileBefore = datei();

        // the editor saves its own changes of the head and a line
        std::vector<TRechZeile> zeilen = model.Zeilen();
        zeilen[0].Text = u"unsere Änderung"_s;
        TRechnungSpeicherung s = speicherung(geladen.Row, zeilen);
        s.Neu = false;
        s.KopfAlt = geladen.OldRow;
        s.ZeilenAlt = model.Gelesen();
        s.Kopf.Buchungstext = u"unser Kopf"_s;
        try {
            SpeichereRechnung(db, s);
            ADD_FAILURE() << "saved";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      f.was == TAnderswo::Loeschen
                          ? u"Die Rechnung (laufende Nummer %1) wurde inzwischen an einem "
                            u"anderen Arbeitsplatz gelöscht und kann nicht gespeichert "
                            u"werden."_s.arg(kopf)
                          : kGeaendert.arg(f.was == TAnderswo::ZeileAendern
                                               ? model.Gelesen()[1].LfdNr
                                               : kopf));
        }
        EXPECT_FALSE(db.InTransaction());
        const QList<TRechnungRow> after = rowsOf(kopf);
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_TRUE(SameRechnungRow(after[i], before[i])) << "row " << after[i].LfdNr;
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  LMRechnungen"_s), allRows);
        EXPECT_EQ(datei(), fileBefore);

        // the following transfer posts the invoice once at most
        uebertrage();
        EXPECT_EQ(buchungenVon(neu.Belegnummer), f.buchungen);
        EXPECT_EQ(uebertrage().Zeilen, 0);
        EXPECT_EQ(buchungenVon(neu.Belegnummer), f.buchungen);
    }
}

// A statement that fails midway (the second line, or the address after all lines) leaves
// nothing of the invoice behind.
TEST_P(SpeichernEngineTest, AFailureMidwayLeavesNothingOfTheInvoice)
{
    refuseInsert(u" LMRechnungen"_s, u"Buchungstext"_s);
    refuseInsert(u" KRAnschrift"_s, u"Name_1"_s);
    for (const bool inDerAdresse : {false, true}) {
        SCOPED_TRACE(inDerAdresse ? "address" : "second line");
        const int rows = scalar(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
        const int addresses = scalar(u"SELECT COUNT(*) FROM  KRAnschrift"_s);
        const int next = GetNextLfdNr(db);
        std::vector<TRechZeile> zeilen = dreiZeilen();
        if (!inDerAdresse)
            zeilen[1].Text = kFehlerText;
        TRechnungSpeicherung s = speicherung(neuerKopf(), zeilen);
        TDivAdresse adresse;
        adresse.LoadData(db, u"R"_s, 1, -1, kreditor->Kontonummer, 0);
        adresse.Daten.Name1 = inDerAdresse ? kFehlerText : u"Einmal GmbH"_s;
        s.Adresse = [&](TDatabase &d, const TRechnungRow &k) {
            adresse.SaveData(d, u"R"_s, 1, k.LfdNr, k.KontoNr, 0);
        };
        EXPECT_THROW(SpeichereRechnung(db, s), EDatabaseError);
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  KRAnschrift"_s), addresses);
        EXPECT_EQ(GetNextLfdNr(db), next);
    }
}

TEST_P(SpeichernEngineTest, TheOneTimeAddressIsSavedWithTheInvoice)
{
    TRechnungSpeicherung s = speicherung(neuerKopf(), dreiZeilen());
    TDivAdresse adresse;
    EXPECT_TRUE(adresse.LoadData(db, u"R"_s, 1, -1, kreditor->Kontonummer, 0));
    EXPECT_FALSE(adresse.WasLoaded());
    EXPECT_TRUE(adresse.UseSWIFT_IBAN());
    // the same key is not read again: typed texts stay
    adresse.Daten.Name1 = u"Weiß & Söhne"_s;
    EXPECT_FALSE(adresse.LoadData(db, u"R"_s, 1, -1, kreditor->Kontonummer, 0));
    EXPECT_EQ(adresse.Daten.Name1, u"Weiß & Söhne"_s);
    adresse.Daten.Ort1 = u"Ulm"_s;
    adresse.Daten.BankLand = 4;
    adresse.Daten.SWIFT = u"SSKMDEMMXXX"_s;
    adresse.Daten.IBAN = u"DE43701500000000102988"_s;
    s.Adresse = [&](TDatabase &d, const TRechnungRow &k) {
        adresse.SaveData(d, u"R"_s, 1, k.LfdNr, k.KontoNr, 0);
    };
    const int kopf = SpeichereRechnung(db, s);

    TDivAdresse gelesen;
    EXPECT_TRUE(gelesen.LoadData(db, u"R"_s, 1, kopf, kreditor->Kontonummer, 0));
    EXPECT_TRUE(gelesen.WasLoaded());
    EXPECT_EQ(gelesen.Daten, adresse.Daten);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Bank1_Land = '004' AND "
                     u"Sprachen_SZ = 0 AND Belegnummer = "_s +
                     QString::number(kopf)),
              1);

    // saved again: the row is updated, not doubled
    gelesen.Daten.Strasse = u"Hauptstraße 1"_s;
    gelesen.Daten.BankLand = 0;
    gelesen.SaveData(db, u"R"_s, 1, kopf, kreditor->Kontonummer, 0);
    EXPECT_EQ(
        scalar(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Belegnummer = "_s + QString::number(kopf)),
        1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  KRAnschrift WHERE Bank1_Land = '0' AND "
                     u"Belegnummer = "_s +
                     QString::number(kopf)),
              1);
    TDivAdresse nochmal;
    nochmal.LoadData(db, u"R"_s, 1, kopf, kreditor->Kontonummer, 0);
    EXPECT_EQ(nochmal.Daten.Strasse, u"Hauptstraße 1"_s);

    // the columns the form does not show: a new row has one blank in them, a stored row keeps
    // what another program wrote there
    const QString where = u" FROM  KRAnschrift WHERE Belegnummer = "_s + QString::number(kopf);
    EXPECT_EQ(scalar(u"SELECT COUNT(*)"_s + where + u" AND Land = ' ' AND Telefonnummer1 = ' '"_s),
              1);
    exec(u"UPDATE  KRAnschrift SET Land = 'D', Telefonnummer1 = '0911 4711', Region = 'BY', "
         u"Zust_Postamt = 'Süd', Telefonnummer2 = '0171 1'"_s +
         where.mid(where.indexOf(u" WHERE"_s)));
    nochmal.Daten.Ort2 = u"Söflingen"_s;
    nochmal.SaveData(db, u"R"_s, 1, kopf, kreditor->Kontonummer, 0);
    EXPECT_EQ(
        scalar(u"SELECT COUNT(*)"_s + where +
               u" AND Land = 'D' AND Telefonnummer1 = '0911 4711' AND Region = 'BY' AND "
               u"Zust_Postamt = 'Süd' AND Telefonnummer2 = '0171 1' AND Ort_2 = 'Söflingen'"_s),
        1);
}

TEST_P(SpeichernEngineTest, AnAddressTableWithoutBankIdentifiersIsNeitherReadNorWritten)
{
    exec(u"DROP TABLE  KRAnschrift"_s);
    exec(u"CREATE TABLE  KRAnschrift (LfdNr INTEGER, Applikation CHAR(1), Firmennummer "
         u"SMALLINT, Kasse INTEGER, PersKto INTEGER, Belegnummer INTEGER, Name_1 VARCHAR(40), "
         u"Name_2 VARCHAR(40), Abteilung_Empfaeng VARCHAR(40), PLZ_Postfach VARCHAR(10), "
         u"Postfach VARCHAR(10), Strasse VARCHAR(40), Postleitzahl VARCHAR(10), Ort_1 "
         u"VARCHAR(40), Ort_2 VARCHAR(40), Sprachen_SZ SMALLINT, Kurzanschrift VARCHAR(20), "
         u"Telefaxnummer VARCHAR(20), Bank1_Land CHAR(3), Bank1_Leitzahl VARCHAR(20), "
         u"Bank1_Kontonummer VARCHAR(20), Zust_Postamt VARCHAR(10), Land VARCHAR(3), Region "
         u"VARCHAR(10), Telefonnummer1 VARCHAR(20), Telefonnummer2 VARCHAR(20))"_s);
    TDivAdresse adresse;
    adresse.LoadData(db, u"R"_s, 1, 42, kreditor->Kontonummer, 0);
    EXPECT_FALSE(adresse.UseSWIFT_IBAN());
    adresse.Daten.Name1 = u"Ohne IBAN"_s;
    adresse.Daten.IBAN = u"DE00"_s;
    adresse.SaveData(db, u"R"_s, 1, 42, kreditor->Kontonummer, 0);
    TDivAdresse gelesen;
    gelesen.LoadData(db, u"R"_s, 1, 42, kreditor->Kontonummer, 0);
    EXPECT_EQ(gelesen.Daten.Name1, u"Ohne IBAN"_s);
    EXPECT_TRUE(gelesen.Daten.IBAN.isEmpty());
}

// Two workstations save 500 invoices of a head and three lines each at the same time.
TEST_P(SpeichernEngineTest, TwoWorkstationsSavingAtOnceGetDistinctNumbersAndCompleteInvoices)
{
    constexpr int kJePlatz = 500;
    const int before = GetNextLfdNr(db) - 1;
    std::atomic<int> ready{0};
    QStringList errors[2];
    QList<int> heads[2];
    const TRechnungRow vorlage = neuerKopf();
    const TRechnungSpeicherung muster = speicherung(vorlage, dreiZeilen());

    const auto workstation = [&](int index) {
        TDatabase own;
        own.SetDatabaseName(u"dbMORVEK%1"_s.arg(index));
        try {
            if (sqlite())
                SuiteDb::OpenSqlite(own, engine.File());
            else
                SuiteDb::OpenMariaDb(own, engine.Server(), engine.DatabaseName());
        } catch (const Exception &e) {
            errors[index].append(e.Message());
            ++ready;
            return;
        }
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kJePlatz; ++i) {
            TRechnungSpeicherung s = muster;
            s.Kopf.Fremdbelegnummer = u"PLATZ%1"_s.arg(index + 1);
            s.Kopf.Belegnummer = (index + 1) * 100000 + i;
            try {
                heads[index].append(SpeichereRechnung(own, s));
            } catch (const Exception &e) {
                errors[index].append(e.Message());
            }
        }
    };
    std::thread first(workstation, 0);
    std::thread second(workstation, 1);
    first.join();
    second.join();

    ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty())
        << errors[0].join(u'\n').toStdString() << errors[1].join(u'\n').toStdString();
    const QString mine = u" FROM  LMRechnungen WHERE Fremdbelegnummer IN ('PLATZ1', 'PLATZ2')"_s;
    EXPECT_EQ(scalar(u"SELECT COUNT(*)"_s + mine + u" AND KopfsatzLfdNr = 0"_s), 2 * kJePlatz);
    EXPECT_EQ(scalar(u"SELECT COUNT(DISTINCT LfdNr)"_s + mine), 8 * kJePlatz);
    EXPECT_EQ(scalar(u"SELECT min(LfdNr)"_s + mine), before + 1);
    EXPECT_EQ(scalar(u"SELECT max(LfdNr)"_s + mine), before + 8 * kJePlatz);
    // every head has its three lines, each with the head's voucher
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  LMRechnungen L, LMRechnungen H "
                     u"WHERE L.KopfsatzLfdNr = H.LfdNr AND L.Belegnummer = H.Belegnummer AND "
                     u"L.Fremdbelegnummer = H.Fremdbelegnummer AND "
                     u"H.Fremdbelegnummer IN ('PLATZ1', 'PLATZ2')"_s),
              6 * kJePlatz);
    EXPECT_EQ(heads[0].size() + heads[1].size(), 2 * kJePlatz);
}

// ---- The checks -----------------------------------------------------------------------------

TEST_P(SpeichernEngineTest, ChecksRefuseInTheirOrderWithMessageAndFocus)
{
    struct Case
    {
        const char *name;
        std::function<void(TKopfPruefEingabe &, TRechnungRow &)> change;
        TKopfFeld feld; // Keins: accepted
        QStringList texts;
        int beeps;
        QList<int> answers = {};
    };
    TGeschJahrListItem *gj = firma->AktuellesGJ();
    ASSERT_NE(gj, nullptr);
    const TDateTime heute = Date();
    const QString kreditorText = KontoToStr(kreditor->Kontonummer, true);
    const auto tageZurueck = [](int days) { return DateToIntDate(Date() - days); };
    const Case cases[] = {
        {"valid", [](auto &, auto &) {}, TKopfFeld::Keins, {}, 0},
        {"fiscal year locked",
         [&](auto &, auto &) {
             gj->SperrdatumVon = heute - 1;
             gj->SperrdatumBis = heute + 1;
         },
         TKopfFeld::BelegNr,
         {u"Buchen in der Firma 1 ist gesperrt. Sperrdatum: "_s +
          FormatDateTime(u"dd.mm.yyyy"_s, heute - 1) + u'-' +
          FormatDateTime(u"dd.mm.yyyy"_s, heute + 1)},
         1},
        {"no voucher date", [](auto &, auto &k) { k.BelegDat = 0; }, TKopfFeld::BelegDat, {}, 1},
        {"voucher date 3650 days ago (older by the time of day)",
         [&](auto &, auto &k) { k.BelegDat = tageZurueck(3650); },
         TKopfFeld::BelegDat,
         {},
         1},
        {"voucher date 3649 days ago",
         [&](auto &, auto &k) { k.BelegDat = tageZurueck(3649); },
         TKopfFeld::Keins,
         {},
         0},
        {"voucher date and gross both wrong: the date first",
         [](auto &, auto &k) {
             k.BelegDat = 0;
             k.FW_Betrag = 0;
         },
         TKopfFeld::BelegDat,
         {},
         1},
        {"old value date while the edit is shown",
         [](auto &e, auto &k) {
             e.ValutaAktiv = true;
             k.Valutadatum = 0;
         },
         TKopfFeld::Valuta,
         {},
         1},
        {"old value date while it is hidden",
         [](auto &, auto &k) { k.Valutadatum = 0; },
         TKopfFeld::Keins,
         {},
         0},
        {"period 3.2024",
         [](auto &e, auto &) { e.BuchPerText = u"3.2024"_s; },
         TKopfFeld::BuchPer,
         {},
         1},
        {"branch shown without a choice",
         [](auto &e, auto &) {
             e.FilialeSichtbar = true;
             e.FilialeGewaehlt = false;
         },
         TKopfFeld::Filiale,
         {},
         1},
        {"unknown account",
         [](auto &, auto &k) { k.KontoNr = 212345678; },
         TKopfFeld::Konto,
         {},
         1},
        {"unknown account of an imported invoice",
         [](auto &, auto &k) {
             k.KontoNr = 212345678;
             k.Herkunft = u"1"_s;
         },
         TKopfFeld::Keins,
         {},
         0},
        {"locked account",
         [&](auto &, auto &) {
             kreditor->BuchSperrDatVon = heute - 10;
             kreditor->BuchSperrDatBis = 0;
         },
         TKopfFeld::Konto,
         {u"Das ausgewählte Konto "_s + kreditorText + u" ist zum Buchen gesperrt!"_s},
         1},
        {"locked account with the locks ignored",
         [&](auto &e, auto &) {
             kreditor->BuchSperrDatVon = heute - 10;
             e.SperrdatumIgnorieren = true;
         },
         TKopfFeld::Keins,
         {},
         0},
        {"no gross",
         [](auto &e, auto &k) {
             k.FW_Betrag = 0;
             e.SummeBrutto = 0;
         },
         TKopfFeld::Brutto,
         {},
         1},
        {"unknown payment term",
         [](auto &, auto &k) { k.ZahlkondSchluessel = 9876; },
         TKopfFeld::ZK,
         {},
         1},
        {"lines short by a cent",
         [](auto &e, auto &) { e.SummeBrutto = 299.99; },
         TKopfFeld::Brutto,
         {u"Die Summe der Bruttobeträge aus den Einzelpositionen ist nicht gleich dem "
          u"Gesamtbruttobetrag. Die Abweichung beträgt 0,01 EUR."_s},
         1},
        {"unbalanced lines without the line panel",
         [](auto &e, auto &) {
             e.SummeBrutto = 0;
             e.AufteilungSichtbar = false;
         },
         TKopfFeld::Keins,
         {},
         0},
        {"duplicate voucher, OK",
         [](auto &e, auto &) { e.BelegExists = [] { return true; }; },
         TKopfFeld::BelegNr,
         {u"Ein Beleg 880001 existiert auf diesem Konto bereits!"_s},
         0,
         {mrOk}},
        {"duplicate voucher, Ignore",
         [](auto &e, auto &) { e.BelegExists = [] { return true; }; },
         TKopfFeld::Keins,
         {u"Ein Beleg 880001 existiert auf diesem Konto bereits!"_s},
         0,
         {mrIgnore}},
        {"discountable amount above the gross",
         [](auto &, auto &k) { k.BetragSkontofaehig = -300.02; },
         TKopfFeld::Skontofaehig,
         {u"Der skontofähige Betrag ist größer als der Bruttobetrag!"_s},
         0},
        {"discountable amount a cent above",
         [](auto &, auto &k) { k.BetragSkontofaehig = -300.01; },
         TKopfFeld::Keins,
         {},
         0},
        {"external voucher number used, OK",
         [](auto &e, auto &) {
             e.FremdbelegOk = [](QString &m) {
                 m = u"Fremdbelegnummer schon vergeben"_s;
                 return false;
             };
         },
         TKopfFeld::Fremdbeleg,
         {u"Fremdbelegnummer schon vergeben"_s},
         0,
         {mrOk}},
        {"external voucher number used, Ignore",
         [](auto &e, auto &) {
             e.FremdbelegOk = [](QString &m) {
                 m = u"Fremdbelegnummer schon vergeben"_s;
                 return false;
             };
         },
         TKopfFeld::Keins,
         {u"Fremdbelegnummer schon vergeben"_s},
         0,
         {mrIgnore}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gj->SperrdatumVon = gj->SperrdatumBis = 0;
        kreditor->BuchSperrDatVon = kreditor->BuchSperrDatBis = 0;
        TRechnungRow kopf = neuerKopf();
        TKopfPruefEingabe e;
        e.Firma = firma;
        e.Zahlkond = CompanyLists().Zahlkond;
        e.BuchPerText = u"05.2024"_s;
        e.SummeBrutto = 300;
        e.WaehrungText = u"EUR"_s;
        c.change(e, kopf);
        TRecordingResponder &r = TestSupport::Responder();
        r.Reset();
        r.answers = c.answers;
        bool ignored = false;
        const TKopfPruefung p = PruefeKopf(e, kopf, ignored);
        EXPECT_EQ(p.Ok, c.feld == TKopfFeld::Keins);
        EXPECT_EQ(KopfFeldName(p.Feld), KopfFeldName(c.feld));
        EXPECT_EQ(r.Texts(), c.texts);
        EXPECT_EQ(r.beeps, c.beeps);
        if (p.Ok) {
            EXPECT_EQ(p.Periode, 202405);
        }
        if (c.feld == TKopfFeld::Filiale) {
            EXPECT_FALSE(p.Markieren);
        }
        if (c.feld == TKopfFeld::Skontofaehig) {
            EXPECT_EQ(kopf.BetragSkontofaehig, kopf.FW_Betrag);
        }
    }
    gj->SperrdatumVon = gj->SperrdatumBis = 0;
    kreditor->BuchSperrDatVon = kreditor->BuchSperrDatBis = 0;
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeichernEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- A connection that breaks off ------------------------------------------------------------

// The save on MariaDB through the forwarder, which cuts the line at one command of it.
class SpeichernVerbindungTest : public SpeichernEngineTest
{
protected:
    using Cut = TestSupport::CuttingProxy::Cut;

    void SetUp() override
    {
        SpeichernEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        proxy = std::make_unique<TestSupport::CuttingProxy>(engine.Server());
        SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    }
    // The rows of every invoice with this voucher number (head and lines).
    int rowsOfVoucher(double belegnummer)
    {
        return scalar(u"SELECT COUNT(*) FROM  LMRechnungen WHERE Belegnummer = "_s +
                      QString::number(qint64(belegnummer)));
    }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
};

// Cut before each command of the save and after the server's answer to each: afterwards the
// invoice is there once or not at all, and the save says which. A save that returns has
// written it; one that raises has written nothing (the read-back on a new connection tells
// after a cut commit).
TEST_P(SpeichernVerbindungTest, EveryCutOfTheSaveLeavesOneInvoiceOrNoneAndSaysWhich)
{
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 770000;
    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->Disarm();
    SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
    const QList<QByteArray> commands = proxy->Commands();
    ASSERT_GE(commands.size(), 6);
    ASSERT_TRUE(commands.contains("COMMIT")) << commands.join(" | ").toStdString();

    for (const Cut how : {Cut::BeforeCommand, Cut::AfterAnswer}) {
        for (int i = 0; i < commands.size(); ++i) {
            kopf.Belegnummer += 1;
            db.ShortWaits().Execute(u"SELECT 1"_s); // connected, as the editor is when it saves
            proxy->ArmAt(how, i);
            QString hinweis;
            std::optional<int> lfdNr;
            QString message;
            try {
                lfdNr = SpeichereRechnung(db, speicherung(kopf, dreiZeilen()), &hinweis);
            } catch (const Exception &e) {
                message = e.Message();
            }
            const QByteArray cutAt = proxy->CutAt();
            SCOPED_TRACE((how == Cut::BeforeCommand ? "before " : "after the answer to ") +
                         cutAt.toStdString() + " (" + std::to_string(i) + ")");
            EXPECT_TRUE(proxy->HasCut());
            proxy->Disarm();
            const int rows = rowsOfVoucher(kopf.Belegnummer);
            if (lfdNr) {
                EXPECT_EQ(rows, 4);
                EXPECT_EQ(rowsOf(*lfdNr).size(), 4);
                const bool commitCut = cutAt == "COMMIT" && how == Cut::AfterAnswer;
                EXPECT_EQ(hinweis, commitCut ? RechnungDochGespeichertText(*lfdNr) : QString());
            } else {
                EXPECT_EQ(rows, 0) << message.toStdString();
                EXPECT_TRUE(message.startsWith(ConnectionLostMessage) ||
                            message.startsWith(RechnungNichtGespeichertText()))
                    << message.toStdString();
            }
            EXPECT_FALSE(db.InTransaction());
        }
    }
}

// A save whose COMMIT is held on a line that breaks and whose session the server will not end
// (its KILL refused): the save says that its outcome is not known and why; the COMMIT that
// arrives late does commit.
TEST_P(SpeichernVerbindungTest, ALostSessionThatCannotBeEndedSaysWhyTheOutcomeIsUnknown)
{
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName(),
                         SuiteDb::SilentSessionsKept());
    TRechnungRow neu = neuerKopf();
    neu.Belegnummer = 771100;
    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->RefuseCommands("KILL", 1095, "You are not owner of thread");
    proxy->ArmAtText(Cut::HoldDropped, "COMMIT");
    try {
        SpeichereRechnung(db, speicherung(neu, dreiZeilen()));
        ADD_FAILURE() << "the unknown outcome must be reported";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(RechnungUnbekanntText())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"auf dem Datenbankserver lässt sich nicht beenden: "_s))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(proxy->Release()); // the late COMMIT arrives
    proxy->Disarm();
    proxy->RefuseCommands({}, 0, {});
    EXPECT_EQ(rowsOfVoucher(neu.Belegnummer), 4);
}

// The commit's answer lost and the server away: nobody can tell, and the message says so
// (and not that nothing was saved). An edited invoice whose change did go through is saved
// again as its own, not refused as changed elsewhere, and gets no line twice.
TEST_P(SpeichernVerbindungTest, WhenTheOutcomeCannotBeReadItIsUnknownAndTheEditIsItsOwn)
{
    TRechnungRow neu = neuerKopf();
    neu.Belegnummer = 771000;
    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(Cut::AfterAnswer, "COMMIT");
    proxy->RefuseAfterCut();
    try {
        SpeichereRechnung(db, speicherung(neu, dreiZeilen()));
        ADD_FAILURE() << "the unknown outcome must be reported";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(RechnungUnbekanntText())) << e.Message().toStdString();
    }
    proxy->SetRefusing(false);
    proxy->Disarm();
    ASSERT_EQ(rowsOfVoucher(neu.Belegnummer), 4);
    const int kopf = scalar(u"SELECT LfdNr FROM  LMRechnungen WHERE Belegnummer = 771000 AND "
                            u"KopfsatzLfdNr = 0"_s);

    TRechnungKopf geladen;
    ASSERT_TRUE(geladen.Load(db, kopf));
    TRechZeilenModel model;
    model.Laden(db, kopf, false);
    ASSERT_EQ(model.Count(), 3);
    std::vector<TRechZeile> zeilen = model.Zeilen();
    zeilen[0].Geloescht = true;
    zeilen[1].Text = u"geändert"_s;
    TRechZeile dazu = zeile(u"1"_s, u"4930.0"_s, u""_s, u""_s, 1, u"Stk"_s);
    dazu.Text = u"neu"_s;
    zeilen.push_back(dazu);
    TRechnungSpeicherung s = speicherung(geladen.Row, zeilen);
    s.Neu = false;
    s.KopfAlt = geladen.OldRow;
    s.ZeilenAlt = model.Gelesen();
    s.Kopf.Buchungstext = u"Kopf geändert"_s;

    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(Cut::AfterAnswer, "COMMIT");
    proxy->RefuseAfterCut();
    EXPECT_THROW(SpeichereRechnung(db, s), Exception);
    proxy->SetRefusing(false);
    proxy->Disarm();
    const QList<TRechnungRow> written = rowsOf(kopf);
    ASSERT_EQ(written.size(), 4);

    // saved again from the same editor: its own rows, nothing written twice
    EXPECT_EQ(SpeichereRechnung(db, s), kopf);
    const QList<TRechnungRow> after = rowsOf(kopf);
    ASSERT_EQ(after.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameRechnungRow(after[i], written[i])) << i;
    EXPECT_EQ(after[0].Buchungstext.trimmed(), u"Kopf geändert"_s);
    EXPECT_EQ(after[3].Buchungstext.trimmed(), u"neu"_s);

    // a change of another workstation is still refused
    TQuery change(&db);
    change.SQL().Add(u"UPDATE  LMRechnungen SET Buchungstext = 'anderswo' WHERE LfdNr = :LfdNr"_s);
    MapDataSetTableNames(change);
    change.ParamByName(u"LfdNr"_s).SetAsInteger(after[1].LfdNr);
    change.ExecSQL();
    try {
        SpeichereRechnung(db, s);
        ADD_FAILURE() << "the change of another workstation must refuse the save";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(u"anderen Arbeitsplatz"_s)) << e.Message().toStdString();
    }
}

// A server that holds its answer back: the connection's read timeout (here from its
// parameters, in place of the default) ends the wait, and the save says what became of it.
TEST_P(SpeichernVerbindungTest, ASilentServerEndsInTheTimeoutsMessage)
{
    db.Params() << u"READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 773000;
    for (const char *statement : {"INSERT", "COMMIT"}) {
        SCOPED_TRACE(statement);
        kopf.Belegnummer += 1;
        db.ShortWaits().Execute(u"SELECT 1"_s);
        proxy->ArmAtText(Cut::Silent, statement);
        QString hinweis;
        std::optional<int> lfdNr;
        QString message;
        try {
            lfdNr = SpeichereRechnung(db, speicherung(kopf, dreiZeilen()), &hinweis);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_TRUE(proxy->HasCut());
        proxy->Disarm();
        if (QByteArray(statement) == "COMMIT") {
            // the server committed; the read-back on a new connection says so
            ASSERT_TRUE(lfdNr) << message.toStdString();
            EXPECT_EQ(hinweis, RechnungDochGespeichertText(*lfdNr));
            EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 4);
        } else {
            EXPECT_FALSE(lfdNr);
            EXPECT_TRUE(message.startsWith(ConnectionLostMessage)) << message.toStdString();
            EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 0);
        }
    }
}

// The COMMIT held on a silent line and delivered after the message: the lost session is
// ended before the invoice is read back, so "not saved" stays true, and saving again gives
// one invoice, not two. The server here ends no silent session itself: the save ends it.
TEST_P(SpeichernVerbindungTest, ACommitDeliveredLateAfterTheMessageGivesNoSecondInvoice)
{
    db.Params() << u"READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName(),
                         SuiteDb::SilentSessionsKept());
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 775000;
    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(Cut::Hold, "COMMIT");
    QString message;
    try {
        SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
        ADD_FAILURE() << "the lost commit must be reported";
    } catch (const Exception &e) {
        message = e.Message();
    }
    EXPECT_TRUE(proxy->HasCut());
    EXPECT_FALSE(proxy->Release()); // the held COMMIT finds its session ended
    proxy->Disarm();
    EXPECT_TRUE(message.startsWith(RechnungNichtGespeichertText())) << message.toStdString();
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 0);
    // as the message asks
    SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 4);
}

// The same at the waits the program ships with: the line breaks at the COMMIT while the
// server's session lives on (it would end the session only after a minute), so only the save's
// own end of it keeps the late COMMIT from giving a second invoice.
TEST_P(SpeichernVerbindungTest, ACommitDeliveredLateAtTheShippedWaitsGivesNoSecondInvoice)
{
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 775500;
    db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(Cut::HoldDropped, "COMMIT");
    QString message;
    QElapsedTimer waited;
    waited.start();
    try {
        SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
        ADD_FAILURE() << "the lost commit must be reported";
    } catch (const Exception &e) {
        message = e.Message();
    }
    EXPECT_LT(waited.elapsed(), 30000); // far below the server's own end of the session
    EXPECT_TRUE(proxy->HasCut());
    EXPECT_FALSE(proxy->Release()); // the held COMMIT finds its session ended
    proxy->Disarm();
    EXPECT_TRUE(message.startsWith(RechnungNichtGespeichertText())) << message.toStdString();
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 0);
    SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 4);
}

// A workstation's save whose COMMIT is held on a silent line, the frozen program killed and
// started again: before the new program reads or writes anything, it ends the session the
// killed one left on the server (this workstation notes its programs' sessions), so that the
// COMMIT arriving late, here while the invoice is saved again, gives no second invoice.
TEST_P(SpeichernVerbindungTest, ALateCommitOfAKilledProgramGivesNoSecondInvoice)
{
    const double belegnummer = 779100;
    proxy->ArmAtText(Cut::Hold, "COMMIT");
    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"MORVEK_TEST_MARIADB_HOST"_s, proxy->Through().host);
    environment.insert(u"MORVEK_TEST_MARIADB_PORT"_s, QString::number(proxy->Through().port));
    killed.setProcessEnvironment(environment);
    killed.setProgram(QCoreApplication::applicationDirPath() + u"/speichern_kind"_s);
    killed.setArguments({engine.DatabaseName(), QString::number(qint64(belegnummer))});
    killed.start();
    // until its COMMIT is held (a process that ends before is waited for no longer)
    for (int i = 0; i < 600 && !proxy->HasCut(); ++i) {
        if (killed.waitForFinished(100))
            break;
    }
    ASSERT_TRUE(proxy->HasCut()) << killed.readAllStandardError().constData();
    killed.kill();
    killed.waitForFinished(10000);
    proxy->Disarm();

    // started again (its first connection), the user saves the invoice once more, and the held
    // COMMIT arrives meanwhile
    db.ShortWaits().Execute(u"SELECT 1"_s);
    std::atomic<int> released{-1};
    std::thread late([&] {
        QThread::msleep(500);
        released = proxy->Release() ? 1 : 0;
    });
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = belegnummer;
    EXPECT_NO_THROW(SpeichereRechnung(db, speicherung(kopf, dreiZeilen())));
    late.join();
    EXPECT_EQ(released, 0); // its session was ended
    EXPECT_EQ(rowsOfVoucher(belegnummer), 4);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM  LMRechnungen WHERE KopfsatzLfdNr = 0 AND "
                     u"Belegnummer = 779100"_s),
              1);
}

// A save that waits for rows another workstation holds gives up after three lock waits of
// its own, each a third of its short read wait, with the message that nothing was saved
// because of the other workstation; not with a lost connection after the read wait, whatever
// the server's lock wait.
TEST_P(SpeichernVerbindungTest, ASaveWaitingForAnotherWorkstationsLockSaysSoWithinItsShortWait)
{
    db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=3"_s;
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    TRechnungRow neu = neuerKopf();
    neu.Belegnummer = 779200;
    const int kopf = SpeichereRechnung(db, speicherung(neu, dreiZeilen()));
    TRechnungKopf geladen;
    ASSERT_TRUE(geladen.Load(db, kopf));
    TRechZeilenModel model;
    model.Laden(db, kopf, false);
    TRechnungSpeicherung s = speicherung(geladen.Row, model.Zeilen());
    s.Neu = false;
    s.KopfAlt = geladen.OldRow;
    s.ZeilenAlt = model.Gelesen();
    s.Kopf.Buchungstext = u"Kopf geändert"_s;

    TDatabase other;
    SuiteDb::OpenMariaDb(other, engine.Server(), engine.DatabaseName());
    TTransaction holding(other);
    other.Execute(MapTableNames(u"SELECT * FROM  LMRechnungen WHERE LfdNr = "_s +
                                QString::number(kopf) + u" FOR UPDATE"_s));
    QElapsedTimer waited;
    waited.start();
    try {
        SpeichereRechnung(db, s);
        ADD_FAILURE() << "the lock wait must be reported";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(LockWaitText())) << e.Message().toStdString();
    }
    EXPECT_LT(waited.elapsed(), 20000);
    holding.Rollback();
    EXPECT_EQ(rowsOf(kopf).first().Buchungstext.trimmed(), neu.Buchungstext);
}

// The reads of the evaluations wait long for an answer; the save, which the user waits for,
// only its own short wait: a statement held on a silent line ends it after that, with the
// messages of a lost connection and of a commit that did not go through, and nothing of it
// is kept (the held COMMIT delivered late included), so that saving again gives one invoice.
TEST_P(SpeichernVerbindungTest, AHeldSaveEndsAfterItsOwnShortWait)
{
    db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 776000;
    const struct
    {
        Cut how;
        const char *statement;
        QString message;
    } cases[] = {{Cut::Silent, "INSERT", ConnectionLostMessage},
                 {Cut::Hold, "COMMIT", RechnungNichtGespeichertText()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        proxy->ArmAtText(c.how, c.statement);
        QElapsedTimer waited;
        waited.start();
        QString message;
        try {
            SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
            ADD_FAILURE() << "the held save must be reported";
        } catch (const Exception &e) {
            message = e.Message();
        }
        // far below the evaluations' read wait
        EXPECT_LT(waited.elapsed(), 30000);
        EXPECT_TRUE(proxy->HasCut());
        if (c.how == Cut::Hold)
            proxy->Release(); // the held COMMIT arrives now
        proxy->Disarm();
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 0);
    }
    SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 4);
    // the reads of lists and evaluations keep their long wait (the server's idle limit of a
    // session follows its read wait)
    EXPECT_EQ(scalar(u"SELECT @@SESSION.idle_transaction_timeout"_s), 60);
}

// While a statement of the save waits on a silent line, the window is told what waits: the
// display is up before the held statement goes out and gone once the save has ended, by its
// message or by success.
TEST_P(SpeichernVerbindungTest, TheSaveShowsThatItWaitsForTheDatabase)
{
    db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    TestSupport::ProgressLog waits(Platform::TProgressDisplay::DatabaseWait);
    waits.At = [this] { return proxy->HasCut() ? u"gehalten"_s : u"frei"_s; };
    const QString shown = u"Die Rechnung wird gespeichert – warte auf die Datenbank …"_s;
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 778000;
    const struct
    {
        std::optional<Cut> how;
        const char *statement;
        bool saved;
    } cases[] = {{Cut::Silent, "INSERT", false}, {Cut::Hold, "COMMIT", false}, {{}, "", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        kopf.Belegnummer += 1;
        db.ShortWaits().Execute(u"SELECT 1"_s);
        waits.log.clear();
        if (c.how)
            proxy->ArmAtText(*c.how, c.statement);
        bool saved = false;
        try {
            SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
            saved = true;
        } catch (const Exception &e) {
            EXPECT_FALSE(c.saved) << e.Message().toStdString();
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(waits.log, QStringList({shown + u" @ frei"_s,
                                          c.how ? u"Ende @ gehalten"_s : u"Ende @ frei"_s}));
        if (c.how == Cut::Hold)
            proxy->Release(); // the held COMMIT arrives now
        proxy->Disarm();
    }
}

// A server that is down: the German sentence that the database cannot be reached, the driver's
// text below it.
TEST_P(SpeichernVerbindungTest, AServerThatIsDownIsNamedInGerman)
{
    TRechnungRow kopf = neuerKopf();
    kopf.Belegnummer = 772000;
    db.Close();
    proxy->SetRefusing(true);
    try {
        SpeichereRechnung(db, speicherung(kopf, dreiZeilen()));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(ServerUnreachableMessage + u"\n\n"_s))
            << e.Message().toStdString();
    }
    proxy->SetRefusing(false);
    EXPECT_EQ(rowsOfVoucher(kopf.Belegnummer), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeichernVerbindungTest, testing::Values("mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

#include "invoicebook/uFiBuUebergabe.h"

#include "UebergabeDaten.h"
#include "UebergabeUmgebung.h"
#include "common/CuttingProxy.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "fixtures/SystemFiles.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uRechnungStatus.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace UebergabeUmgebung;

class UebergabeTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!env.Open(QString::fromLatin1(GetParam())))
            GTEST_FAIL() << "no MariaDB server";
    }

    TUmgebung env;
};

// ---- The files and the database after four runs -------------------------------------------------

TEST_P(UebergabeTest, FourRunsGiveTheExpectedFilesAndStatuses)
{
    env.InsertFremde();
    const QStringList fremdeBefore = env.States();

    const struct
    {
        int zeilen, buchungen, steueraufteilungen, anschriften;
    } counts[] = {{29, 23, 2, 2}, {3, 3, 0, 0}, {5, 4, 0, 0}, {7, 5, 0, 0}};
    for (int lauf = 1; lauf <= UebergabeDaten::Laeufe; ++lauf) {
        SCOPED_TRACE(lauf);
        const QList<int> heads = env.Insert(lauf);
        const TUebergabeErgebnis r = env.Run(lauf);
        EXPECT_EQ(r.UebergabeNr, lauf);
        EXPECT_EQ(r.Koepfe, heads);
        EXPECT_EQ(r.Zeilen, counts[lauf - 1].zeilen);
        EXPECT_EQ(r.Buchungen, counts[lauf - 1].buchungen);
        EXPECT_EQ(r.Steueraufteilungen, counts[lauf - 1].steueraufteilungen);
        EXPECT_EQ(r.Anschriften, counts[lauf - 1].anschriften);
        EXPECT_EQ(r.DateiBuchungen, QDir(env.dir).filePath(u"XXSEQINP"_s));
        EXPECT_EQ(r.DateiSteueraufteilung, QDir(env.dir).filePath(u"XXSEQISA"_s));
    }
    offerGolden(env.dir);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(env.File(sdBuchungen), golden(sdBuchungen));
    EXPECT_EQ(env.File(sdSteueraufteilung), golden(sdSteueraufteilung));
    EXPECT_EQ(env.File(sdAnschriften), golden(sdAnschriften));
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(env.dir)));

    // every row of the runs: status 3, its run's number, today; the user in Aenderungs_ID,
    // or in Freigabe_ID for the line that went into its head's single booking
    for (const auto &[lauf, belege] : env.BelegeOf) {
        for (const UebergabeDaten::TBeleg &b : belege) {
            const bool single = !UebergabeDaten::Einstellungen(lauf).ImmerDivSab &&
                                b.Kopf.Gegenkonto != 0 && b.Zeilen.size() <= 1;
            const TRechnungRow head = InvoiceRows::Row(env.db, b.Kopf.LfdNr);
            EXPECT_EQ(head.Status.trimmed(), u"3"_s) << head.LfdNr;
            EXPECT_EQ(head.UebergabeNr, lauf) << head.LfdNr;
            EXPECT_EQ(head.UebergabeDat, 20240515) << head.LfdNr;
            EXPECT_EQ(head.Aenderungs_ID.trimmed(), kKuerzel) << head.LfdNr;
            EXPECT_EQ(head.Freigabe_ID.trimmed(), u"BRN"_s) << head.LfdNr;
            for (const TRechnungRow &line : InvoiceRows::Lines(env.db, b.Kopf.LfdNr)) {
                EXPECT_EQ(line.Status.trimmed(), u"3"_s) << line.LfdNr;
                EXPECT_EQ(line.UebergabeNr, lauf) << line.LfdNr;
                EXPECT_EQ(line.UebergabeDat, 20240515) << line.LfdNr;
                EXPECT_EQ(line.Aenderungs_ID.trimmed(), single ? u"ANN"_s : kKuerzel) << line.LfdNr;
                EXPECT_EQ(line.Freigabe_ID.trimmed(), single ? kKuerzel : u"BRN"_s) << line.LfdNr;
            }
        }
    }
    // the invoices no run may take are as they were
    EXPECT_EQ(env.States().mid(0, fremdeBefore.size()), fremdeBefore);

    // nothing left: a fifth run writes nothing
    const TUebergabeErgebnis nothing = env.Run(1);
    EXPECT_EQ(nothing.UebergabeNr, 0);
    EXPECT_EQ(nothing.Zeilen, 0);
    EXPECT_EQ(env.File(sdBuchungen), golden(sdBuchungen));
}

INSTANTIATE_TEST_SUITE_P(Engines, UebergabeTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Single fields of the golden files ---------------------------------------------------------

struct TFeldErwartung
{
    TSchnittstelle datei;
    int satz; // 1-based line of the file
    const char *feld;
    QVariant wert;
    int offset;
    QByteArray text;
};

// The rules the golden files show, field by field: the rounding difference on the last
// split line, the kinds and their debit/credit side, quantities and their sign, the
// grouping of a parted invoice and the four cost-object forms.
TEST(UebergabeGoldenTest, FieldsOfTheGoldenFiles)
{
    const QByteArray blank3(3, ' ');
    const TFeldErwartung table[] = {
        // dollar invoice: DIV head in euro and dollar, tax key 999 kept, split slots follow
        {sdBuchungen, 3, "Buchungsart_KZ", u"DIV"_s, 33, "DIV"},
        {sdBuchungen, 3, "Transakt_Nr", 5, 28, "00005"},
        {sdBuchungen, 3, "Gegenkonto_SA", -1, 48, " "},
        {sdBuchungen, 3, "Steuer_Betrag_EW", 129.78, 130, "00000000129,78+"},
        {sdBuchungen, 3, "Betrag_FW", -1000.0, 222, "00000001000,00-"},
        {sdBuchungen, 3, "Waehrungsnummer", 2, 267, "002"},
        {sdBuchungen, 3, "Steuersatznummer", 999, 160, "999"},
        // its lines: net amounts in euro, the last one takes the rounding difference
        {sdBuchungen, 4, "Betrag_EW", 387.25, 115, "00000000387,25+"},
        {sdBuchungen, 5, "Betrag_EW", 232.35, 115, "00000000232,35+"},
        {sdBuchungen, 6, "Betrag_EW", 172.28, 115, "00000000172,28+"},
        {sdBuchungen, 6, "Soll_Haben_SZ", u"1"_s, 113, "1"},
        {sdBuchungen, 6, "Transakt_Nr", 5, 28, "00005"},
        {sdBuchungen, 6, "Konto_Nr", 3400, 40, "00003400"},
        {sdBuchungen, 6, "Gegenkonto_SA", 2, 48, "2"},
        {sdBuchungen, 6, "Valutadatum", QDate(), 88, "      "},
        {sdBuchungen, 6, "Steuer_Betrag_EW", 0.0, 130, QByteArray(15, ' ')},
        {sdBuchungen, 6, "Zahlungskonditionsnummer", -1, 460, blank3},
        // credit note: quantity negative, cost unit before cost centre, branch
        {sdBuchungen, 2, "BS_Bezeichnung", u"EG "_s, 94, "EG "},
        {sdBuchungen, 2, "Soll_Haben_SZ", u"1"_s, 113, "1"},
        {sdBuchungen, 2, "Menge", -5.0, 388, "00000000005,00-"},
        {sdBuchungen, 2, "Mengen_KZ", u"kg "_s, 403, "kg "},
        {sdBuchungen, 2, "KST_KTR1_Nr", 2001, 407, "00002001"},
        {sdBuchungen, 2, "KST_KTR2_Nr", 1100, 416, "00001100"},
        {sdBuchungen, 2, "Von_Filialnummer", 3, 60, "0003"},
        {sdBuchungen, 2, "Transakt_Nr", 0, 28, "00000"},
        // the reversal (key 96) books as "ER"; its quantity keeps its sign
        {sdBuchungen, 10, "BS_Bezeichnung", u"ER "_s, 94, "ER "},
        {sdBuchungen, 10, "Menge", -2.0, 388, "00000000002,00-"},
        {sdBuchungen, 10, "Transakt_Nr", 9, 28, "00009"},
        // without goods value
        {sdBuchungen, 11, "BS_Bezeichnung", u"AR-"_s, 94, "AR-"},
        // Swedish crowns per thousand
        {sdBuchungen, 16, "Steuer_Betrag_EW", 16666.67, 130, "00000016666,67+"},
        {sdBuchungen, 16, "Waehrungsnummer", 6, 267, "006"},
        // the parted voucher: each head followed by its own lines
        {sdBuchungen, 19, "Buchungstext", PadRight(u"Sammelrechnung Teil 1"_s, 50), 337,
         PadRight(u"Sammelrechnung Teil 1"_s, 50).toLatin1()},
        {sdBuchungen, 21, "Konto_Nr", 4930, 40, "00004930"},
        {sdBuchungen, 22, "Buchungstext", PadRight(u"Sammelrechnung Teil 2"_s, 50), 337,
         PadRight(u"Sammelrechnung Teil 2"_s, 50).toLatin1()},
        {sdBuchungen, 22, "Transakt_Nr", 24, 28, "00024"},
        // run 2: cost types captured, every booking split, no assignment text
        {sdBuchungen, 25, "ErfassungsStapelNr", 2, 17, "000002"},
        {sdBuchungen, 25, "KOA_KST_Nr", 2500, 434, "00002500"},
        {sdBuchungen, 25, "KST_KTR1_Nr", 1000, 407, "00001000"},
        {sdBuchungen, 25, "Zuordnung", PadRight(QString(), 20), 317, QByteArray(20, ' ')},
        // run 3: the Ulx integration
        {sdBuchungen, 27, "KST_KTR1_SA", 1, 406, "1"},
        {sdBuchungen, 27, "KST_KTR1_Nr", 12345, 407, "00012345"},
        {sdBuchungen, 27, "Lieferscheinnummer", PadRight(u"ULX-4711"_s, 15), 603,
         "ULX-4711       "},
        // run 4: the record kind in the last digit
        {sdBuchungen, 31, "KST_KTR1_SA", 8, 406, "8"},
        {sdBuchungen, 31, "KST_KTR1_Nr", 67, 407, "00000067"},
        {sdBuchungen, 31, "KST_KTR2_SA", 5, 415, "5"},
        {sdBuchungen, 31, "KST_KTR2_Nr", 1234, 416, "00001234"},
        // the other voucher kinds and their sides; an outgoing credit note's quantity
        {sdBuchungen, 32, "BS_Bezeichnung", u"SO "_s, 94, "SO "},
        {sdBuchungen, 32, "Soll_Haben_SZ", u"1"_s, 113, "1"},
        {sdBuchungen, 33, "BS_Bezeichnung", u"HA "_s, 94, "HA "},
        {sdBuchungen, 33, "Soll_Haben_SZ", u"2"_s, 113, "2"},
        {sdBuchungen, 34, "BS_Bezeichnung", u"AG "_s, 94, "AG "},
        {sdBuchungen, 34, "Menge", -4.0, 388, "00000000004,00-"},
        {sdBuchungen, 35, "BS_Bezeichnung", u"AZ "_s, 94, "AZ "},
        {sdBuchungen, 35, "Soll_Haben_SZ", u"2"_s, 113, "2"},
        // tax split of the dollar invoice
        {sdSteueraufteilung, 1, "Laufende_Nr", 3, 23, "00003"},
        {sdSteueraufteilung, 1, "Steuersatznummer", u"001002"_s + QString(9, u' '), 67,
         "001002" + QByteArray(9, ' ')},
        // addresses
        {sdAnschriften, 1, "Konto_Nr", 79999, 6, "00079999"},
        {sdAnschriften, 1, "Belegnummer", 200007.0, 14, "00000200007"},
        {sdAnschriften, 1, "Bank3_Leitzahl", PadRight(u"SOLADES1ULM"_s, 15), 975,
         "SOLADES1ULM    "},
        {sdAnschriften, 2, "Name_1", PadRight(u"Bäckerei Öztürk"_s, 40), 53,
         Cp1252::fromUnicode(PadRight(u"Bäckerei Öztürk"_s, 40))},
    };
    const TSatzLayout *layouts[] = {&XXSEQINPLayout(), &XXSEQISALayout(), &XXSEQIKOLayout()};
    QList<QByteArray> records[3];
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        records[d] = SplitRecords(*layouts[d], golden(d), SchnittstellenName(d));
    ASSERT_EQ(records[sdBuchungen].size(), 35);
    ASSERT_EQ(records[sdSteueraufteilung].size(), 2);
    ASSERT_EQ(records[sdAnschriften].size(), 2);
    for (const TFeldErwartung &e : table) {
        const TSatzLayout &layout = *layouts[e.datei];
        const QString name = QString::fromLatin1(e.feld);
        const int index = layout.IndexOf(name);
        ASSERT_GE(index, 0) << e.feld;
        const QByteArray &record = records[e.datei][e.satz - 1];
        EXPECT_EQ(layout.Felder[size_t(index)].Offset, e.offset) << e.feld;
        EXPECT_EQ(record.mid(e.offset, e.text.size()), e.text) << e.feld << " in " << e.satz;
        EXPECT_EQ(FieldValue(layout, record, index), e.wert) << e.feld << " in " << e.satz;
    }
}

// ---- The workflow around the transfer
// -------------------------------------------------------------

// Transfer, reverse and copy, transfer again, undo that transfer, transfer once more, then
// delete the copy and the reversal: the files only grow, the statuses follow.
TEST_P(UebergabeTest, ReverseCopyUndoAndDeleteAroundTransfers)
{
    env.Insert(1);
    ASSERT_EQ(env.Run(1).UebergabeNr, 1);
    const UebergabeDaten::TBeleg &first = env.BelegeOf[1][0];  // single booking, one line
    const UebergabeDaten::TBeleg &sundry = env.BelegeOf[1][6]; // with its one-time address
    const auto lines = [&](TSchnittstelle d) {
        const int length[] = {632, 394, 1276};
        return int(env.File(d).size() / (length[d] + 2));
    };
    ASSERT_EQ(lines(sdBuchungen), 23);

    const int reversal = CopyOrReverseBeleg(env.db, first.Kopf.LfdNr, cmReverse);
    const int copy = CopyOrReverseBeleg(env.db, sundry.Kopf.LfdNr, cmCopy);
    EXPECT_EQ(InvoiceRows::Statuses(env.db, first.Kopf.LfdNr), (QStringList{u"4"_s, u"4"_s}));
    EXPECT_EQ(SetzeRechnungStatus(env.db, {reversal, copy}, u"1"_s, kKuerzel), 4);
    // the copy is a new invoice: with its source's external number it would post that twice;
    // the user gives it its own (the reversal keeps its source's)
    try {
        env.Run(1);
        ADD_FAILURE() << "the copy posted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(
            u"(lfd. Nr. %1): Fremdbelegnummer \u201e%2\u201c existiert bereits: Beleg %3 "_s
                .arg(copy)
                .arg(sundry.Kopf.Fremdbelegnummer.trimmed())
                .arg(qint64(sundry.Kopf.Belegnummer))))
            << e.Message().toStdString();
    }
    EXPECT_EQ(lines(sdBuchungen), 23);
    env.db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Fremdbelegnummer = 'RE-KOPIE' "
                                 u"WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(copy)));

    // transfer 2: the reversal and the copy, nothing else
    ResetKardoLaufendeNr();
    const TUebergabeErgebnis second = env.Run(1);
    EXPECT_EQ(second.UebergabeNr, 2);
    EXPECT_EQ(second.Koepfe, (QList<int>{reversal, copy}));
    EXPECT_EQ(lines(sdBuchungen), 25);
    EXPECT_EQ(lines(sdAnschriften), 3); // the copy took its address along
    const QList<QByteArray> records =
        SplitRecords(XXSEQINPLayout(), env.File(sdBuchungen), u"XXSEQINP"_s);
    const QByteArray &posted = records[23];
    // the reversal books the other side of the same voucher number: key 96 is "ER"
    EXPECT_EQ(FieldValue(XXSEQINPLayout(), posted, u"BS_Bezeichnung"_s), QVariant(u"ER "_s));
    EXPECT_EQ(FieldValue(XXSEQINPLayout(), posted, u"Betrag_EW"_s), QVariant(1190.0));
    EXPECT_EQ(FieldValue(XXSEQINPLayout(), posted, u"Belegnummer"_s), QVariant(200001.0));
    EXPECT_EQ(FieldValue(XXSEQINPLayout(), posted, u"ErfassungsStapelNr"_s), QVariant(2));
    EXPECT_EQ(FieldValue(XXSEQINPLayout(), records[24], u"Belegnummer"_s),
              QVariant(200013.0)); // the next voucher number of all invoices
    EXPECT_EQ(LeseUebergabeNr(env.db, copy), 2);

    // undo transfer 2: both go back to status 2 and are transferred again, appended
    EXPECT_EQ(UebergabeRueckgaengig(env.db, 2), 4);
    EXPECT_EQ(InvoiceRows::Statuses(env.db, copy), (QStringList{u"2"_s, u"2"_s}));
    EXPECT_EQ(lines(sdBuchungen), 25); // the files keep what they have
    const TUebergabeErgebnis third = env.Run(1);
    // the highest number in use is 1 again, but the files hold run 2: numbers only grow
    EXPECT_EQ(third.UebergabeNr, 3);
    EXPECT_EQ(third.Koepfe, (QList<int>{reversal, copy}));
    EXPECT_EQ(lines(sdBuchungen), 27);
    const QList<QByteArray> again =
        SplitRecords(XXSEQINPLayout(), env.File(sdBuchungen), u"XXSEQINP"_s);
    for (int i = 23; i < 27; ++i) {
        EXPECT_EQ(FieldValue(XXSEQINPLayout(), again[i], u"ErfassungsStapelNr"_s),
                  QVariant(i < 25 ? 2 : 3))
            << i;
    }
    EXPECT_EQ(InvoiceRows::Statuses(env.db, reversal), (QStringList{u"3"_s, u"3"_s}));

    // deleting the copy leaves the rest; deleting the reversal returns its source to "3"
    EXPECT_EQ(DeleteBeleg(env.db, copy), -1);
    EXPECT_EQ(InvoiceRows::Row(env.db, copy).LfdNr, -1);
    EXPECT_EQ(DeleteBeleg(env.db, reversal), first.Kopf.LfdNr);
    EXPECT_EQ(InvoiceRows::Statuses(env.db, first.Kopf.LfdNr), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(env.Run(1).Zeilen, 0);
    EXPECT_EQ(lines(sdBuchungen), 27);
}

// ---- The command with its questions ------------------------------------------------------------

class UebergabeBefehlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!env.Open(u"sqlite"_s))
            GTEST_FAIL() << "no SQLite";
        firma = UebergabeDaten::Firmeneintrag(1);
        stammdaten = std::make_unique<TUebergabeStammdaten>(*firma);
        uebergabe = std::make_unique<TFiBuUebergabe>(env.db, *firma, *stammdaten);
    }

    TRecordingResponder &responder() { return TestSupport::Responder(); }

    TUmgebung env;
    std::unique_ptr<TFirmenListItem> firma;
    std::unique_ptr<TUebergabeStammdaten> stammdaten;
    std::unique_ptr<TFiBuUebergabe> uebergabe;
};

TEST_F(UebergabeBefehlTest, NothingToTransfer)
{
    EXPECT_FALSE(UebertrageGepruefteRechnungen(*uebergabe, env.dir, true));
    EXPECT_EQ(responder().Texts(),
              QStringList{u"Es sind aktuell keine geprüften Rechnungen zu übertragen!"_s});
    EXPECT_EQ(responder().messages.first().type, mtInformation);
    responder().Reset();
    EXPECT_FALSE(UebertrageGepruefteRechnungen(*uebergabe, env.dir, false));
    EXPECT_TRUE(responder().messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(env.dir, sdBuchungen)));
}

TEST_F(UebergabeBefehlTest, TheTraceTellsTheCostObjectsOfEachRecordWritten)
{
    env.Insert(1);
    const QStringList traced = TestSupport::TracedLines([&] {
        TraceActive = true; // the run's traces are written only while the trace is on
        EXPECT_TRUE(UebertrageGepruefteRechnungen(*uebergabe, env.dir, false));
        TraceActive = false;
    });
    const QString file = SchnittstellenDatei(env.dir, sdBuchungen);
    const qsizetype written = std::count_if(traced.begin(), traced.end(), [&](const QString &l) {
        return l.contains(u"TfMain.sbToFibuClick(): Schreibe Schnittstellendatei ["_s + file +
                          u"], KST_KTR1="_s);
    });
    EXPECT_EQ(written, TestSupport::ReadFile(file).count('\n')) << traced.join(u'\n').toStdString();
    const qsizetype cases = std::count_if(traced.begin(), traced.end(), [](const QString &l) {
        return l.contains(u"gefüllt"_s) || l.contains(u"Ulx/Obn Logik wird benutzt"_s);
    });
    const qsizetype settings = std::count_if(traced.begin(), traced.end(), [](const QString &l) {
        return l.contains(u"TfMain.sbToFibuClick(): KOAeingabe="_s);
    });
    EXPECT_GT(settings, 0);
    EXPECT_EQ(cases, settings); // one case for every record's cost objects
}

TEST_F(UebergabeBefehlTest, DeclinedConfirmationWritesNothing)
{
    env.Insert(1);
    const QStringList before = env.States();
    responder().answers = {mrNo};
    EXPECT_FALSE(UebertrageGepruefteRechnungen(*uebergabe, env.dir, true));
    EXPECT_EQ(responder().Texts(),
              QStringList{u"Wollen Sie die Rechnungen an die FiBu übergeben?"_s});
    EXPECT_EQ(responder().messages.first().buttons, mbYesNo);
    EXPECT_EQ(env.States(), before);
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(env.dir, sdBuchungen)));
}

TEST_F(UebergabeBefehlTest, ExistingFileIsAppendedToOnlyWhenConfirmed)
{
    env.Insert(1);
    const QString inp = SchnittstellenDatei(env.dir, sdBuchungen);
    {
        QFile f(inp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt\r\n");
    }
    const QString question =
        u"Die Datei ["_s + inp + u"] ist vorhanden - sollen die neuen Sätze angehängt werden?"_s;
    responder().answers = {mrYes, mrCancel};
    EXPECT_FALSE(UebertrageGepruefteRechnungen(*uebergabe, env.dir, true));
    EXPECT_EQ(responder().Texts(),
              (QStringList{u"Wollen Sie die Rechnungen an die FiBu übergeben?"_s, question}));
    EXPECT_EQ(responder().messages[1].buttons, mbYes | mbCancel);
    EXPECT_EQ(readFile(inp), "alt\r\n");

    // without the information messages: no confirmation, but the question and the result
    responder().Reset();
    const std::optional<TUebergabeErgebnis> r =
        UebertrageGepruefteRechnungen(*uebergabe, env.dir, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->UebergabeNr, 1);
    EXPECT_EQ(
        responder().Texts(),
        (QStringList{question, u"Die Buchungen wurden in die Schnittstellendateien "_s + inp +
                                   u" und "_s + SchnittstellenDatei(env.dir, sdSteueraufteilung) +
                                   u" gestellt."_s}));
    EXPECT_EQ(readFile(inp), "alt\r\n" + goldenLauf1(sdBuchungen));
}

// The question before appending counts what this transfer writes a second time: the
// records of its own invoices from an undone transfer; none of other invoices, and none that
// a later transfer of the invoice has written again already.
TEST_F(UebergabeBefehlTest, RecordsThisTransferWritesAgainAreCounted)
{
    const QList<int> heads = env.Insert(1);
    const int first = uebergabe->Ausfuehren(env.dir).UebergabeNr;
    const TUebergabeSaetze written = SaetzeDerUebergabe(env.dir, first);
    ASSERT_GT(written.Buchungen, 0);
    EXPECT_TRUE(uebergabe->Reste(env.dir).Leer()) << "every invoice holds its transfer";

    ASSERT_GT(UebergabeRueckgaengig(env.db, first), 0);
    TUebergabeSaetze again = uebergabe->Reste(env.dir);
    EXPECT_EQ(again.Buchungen, written.Buchungen);
    EXPECT_EQ(again.Steueraufteilungen, written.Steueraufteilungen);
    EXPECT_EQ(again.UebergabeNrn, QList<int>{first});

    // transferred again; what comes next is another invoice, which writes nothing twice
    const int second = uebergabe->Ausfuehren(env.dir).UebergabeNr;
    const TRechnungRow source = InvoiceRows::Row(env.db, heads.first());
    TRechnungRow other =
        InvoiceRows::Kopf(source.Firmennummer, source.KontoNr, 119, 19, source.Belegnummer + 7);
    QList<TRechnungRow> otherLines = {InvoiceRows::Zeile(other, 3400, 119, 19)};
    InvoiceRows::Insert(env.db, other, otherLines);
    EXPECT_TRUE(uebergabe->Reste(env.dir).Leer());
    // a reversal's copy carries the voucher number and account of its source, and writes
    // records of its own: those of the undone transfer were written again by the second
    TRechnungRow copy =
        InvoiceRows::Kopf(source.Firmennummer, source.KontoNr, -119, -19, source.Belegnummer);
    QList<TRechnungRow> copyLines = {InvoiceRows::Zeile(copy, 3400, -119, -19)};
    InvoiceRows::Insert(env.db, copy, copyLines);
    EXPECT_TRUE(uebergabe->Reste(env.dir).Leer());

    // undone once more: the invoices' records of both transfers are written again
    ASSERT_GT(UebergabeRueckgaengig(env.db, second), 0);
    again = uebergabe->Reste(env.dir);
    EXPECT_EQ(again.Buchungen, 2 * written.Buchungen);
    EXPECT_EQ(again.UebergabeNrn, (QList<int>{first, second}));
}

TEST_F(UebergabeBefehlTest, NoFolderIsReported)
{
    env.Insert(1);
    try {
        UebertrageGepruefteRechnungen(*uebergabe, QString(), false);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Es gibt weder das Datenverzeichnis des Mandanten noch das "
                               u"Serververzeichnis: die Schnittstellendateien können nicht "
                               u"geschrieben werden."_s);
    }
}

// The client's data folder as the client file stores it: a drive letter, backslashes and
// mixed case.
TEST(UebergabeVerzeichnisTest, ClientFolderElseServerFolder)
{
    const QString root = TestSupport::FreshDir(u"laufwerk"_s);
    QDir(root).mkpath(u"Daten/Mandant7"_s);
    const QString server = TestSupport::FreshDir(u"server"_s);
    SetDriveMap({{QChar(u'M'), root}});
    auto client = std::make_unique<TMandantenListItem>();
    client->Nummer = 7;
    client->Pfad = u"M:\\Daten\\Mandant7"_s;
    MandantenList().Add(std::move(client));
    auto missing = std::make_unique<TMandantenListItem>();
    missing->Nummer = 8;
    missing->Pfad = u"M:\\Daten\\Mandant8\\"_s;
    MandantenList().Add(std::move(missing));
    SetServerDirectory(server);

    EXPECT_EQ(UebergabeVerzeichnis(7), root + u"/Daten/Mandant7"_s);
    EXPECT_EQ(SchnittstellenDatei(UebergabeVerzeichnis(7), sdBuchungen),
              root + u"/Daten/Mandant7/XXSEQINP"_s);
    EXPECT_EQ(UebergabeVerzeichnis(8), server);
    EXPECT_EQ(UebergabeVerzeichnis(99), server);
    SetServerDirectory(root + u"/gibtsnicht"_s);
    EXPECT_EQ(UebergabeVerzeichnis(8), QString());

    SetServerDirectory(QString());
    SetDriveMap({});
    ResetMorvekBasisInfos();
}

// ---- All or nothing ----------------------------------------------------------------------------

const QString kAbgebrochen =
    u"Die Übergabe an die FiBu wurde abgebrochen, es wurde nichts übertragen.\r\n\r\n"_s;

// Run 1's invoices in the database, and interface files that hold a line of an earlier
// transfer each.
class UebergabeFehlerTest : public UebergabeTest
{
protected:
    void SetUp() override
    {
        UebergabeTest::SetUp();
        if (HasFatalFailure())
            return;
        env.InsertFremde();
        env.Insert(1);
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften}) {
            QFile f(SchnittstellenDatei(env.dir, d));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            old[d] = QByteArray(d == sdBuchungen          ? 632
                                : d == sdSteueraufteilung ? 394
                                                          : 1276,
                                'A' + char(d)) +
                     "\r\n";
            f.write(old[d]);
        }
        before = env.States();
    }

    void expectNothingChanged(const std::string &what)
    {
        SCOPED_TRACE(what);
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
            EXPECT_EQ(env.File(d), old[d]) << SchnittstellenName(d).toStdString();
        EXPECT_EQ(env.States(), before);
        EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    }

    // A clean run afterwards posts every invoice of run 1 exactly once, and the next one
    // finds nothing.
    void expectOneCleanRun()
    {
        ResetKardoLaufendeNr();
        const TUebergabeErgebnis r = env.Run(1);
        EXPECT_EQ(r.UebergabeNr, 1);
        EXPECT_EQ(r.Zeilen, 29);
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
            EXPECT_EQ(env.File(d), old[d] + goldenLauf1(d)) << SchnittstellenName(d).toStdString();
        EXPECT_EQ(env.Run(1).Zeilen, 0);
        EXPECT_EQ(env.File(sdBuchungen), old[sdBuchungen] + goldenLauf1(sdBuchungen));
    }

    std::map<TSchnittstelle, QByteArray> old;
    QStringList before;
};

TEST_P(UebergabeFehlerTest, DatabaseErrorBeforeOrAfterAnyRowLeavesNothing)
{
    const struct
    {
        TUebergabeSchritt schritt;
        int from, to;
    } points[] = {{TUebergabeSchritt::VorZeile, 0, 28},
                  {TUebergabeSchritt::NachZeile, 0, 28},
                  {TUebergabeSchritt::VorSync, 29, 29},
                  {TUebergabeSchritt::VorCommit, 29, 29}};
    for (const auto &p : points) {
        for (int row = p.from; row <= p.to; ++row) {
            const std::string what =
                "step " + std::to_string(int(p.schritt)) + ", row " + std::to_string(row);
            try {
                env.Run(1, [&](TUebergabeSchritt s, int zeile) {
                    if (s == p.schritt && zeile == row)
                        env.FailSql();
                });
                ADD_FAILURE() << what << ": no error";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().startsWith(kAbgebrochen)) << what;
                EXPECT_GT(e.Message().size(), kAbgebrochen.size()) << what;
            }
            expectNothingChanged(what);
        }
    }
    expectOneCleanRun();
}

TEST_P(UebergabeFehlerTest, FullDiskOnAnyFileLeavesNothing)
{
    for (TSchnittstelle full : {sdBuchungen, sdSteueraufteilung, sdAnschriften}) {
        TFiBuSchnittstelle::SetWriteHook(
            [full](TSchnittstelle d, int fd, const char *data, qint64 size) -> qint64 {
                if (d == full) {
                    errno = ENOSPC;
                    return -1;
                }
                return ::write(fd, data, size_t(size));
            });
        try {
            env.Run(1);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), kAbgebrochen + u"Die Schnittstellendatei ["_s +
                                       SchnittstellenDatei(env.dir, full) +
                                       u"] konnte nicht geschrieben werden: "_s +
                                       QString::fromLocal8Bit(std::strerror(ENOSPC)));
        }
        TFiBuSchnittstelle::SetWriteHook({});
        expectNothingChanged(SchnittstellenName(full).toStdString());
    }
    expectOneCleanRun();
}

// A journal whose rename the folder cannot make last (its sync fails) is no journal: the
// run stops before its first record, with the German reason.
TEST_P(UebergabeFehlerTest, FolderThatCannotBeSyncedAfterTheJournalLeavesNothing)
{
    TFiBuSchnittstelle::SetSyncHook([](int fd) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    });
    struct PlainSyncAtEnd
    {
        ~PlainSyncAtEnd() { TFiBuSchnittstelle::SetSyncHook({}); }
    } plainSyncAtEnd;
    try {
        env.Run(1);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), kAbgebrochen + u"Das Protokoll ["_s +
                                   SchnittstellenJournal(env.dir) +
                                   u"] der Übergabe konnte nicht gesichert werden: "_s +
                                   QString::fromLocal8Bit(std::strerror(EIO)));
    }
    TFiBuSchnittstelle::SetSyncHook({});
    expectNothingChanged("folder sync");
    expectOneCleanRun();
}

TEST_P(UebergabeFehlerTest, RowChangedAtAnotherWorkstationStopsTheRun)
{
    const int last = env.BelegeOf[1].last().Kopf.LfdNr;
    try {
        env.Run(1, [&](TUebergabeSchritt s, int zeile) {
            if (s == TUebergabeSchritt::VorZeile && zeile == 0) {
                TQuery q(&env.db.ShortWaits()); // in the run's transaction, rolled back with it
                q.SQL().Add(MapTableNames(
                    u"UPDATE  LMRechnungen SET Status = '0' WHERE LfdNr = %1"_s.arg(last)));
                q.ExecSQL();
            }
        });
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  kAbgebrochen + u"Die Rechnungszeile %1 wurde inzwischen an einem "
                                 u"anderen Arbeitsplatz geändert oder übertragen."_s.arg(last));
    }
    expectNothingChanged("changed row");
    expectOneCleanRun();
}

// Whatever ends a run before the database commits, an error of the project's own type or
// any other (out of memory, a library's exception, a foreign type), cuts the files back;
// once the database has committed, the files are kept.
TEST_P(UebergabeFehlerTest, ErrorOfAnyTypeLeavesFilesAndStatusesInAgreement)
{
    const std::function<void()> throwers[] = {
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("fremd"); },
        [] { throw 42; },
    };
    const struct
    {
        TUebergabeSchritt schritt;
        int zeile;
    } points[] = {{TUebergabeSchritt::VorZeile, 0},
                  {TUebergabeSchritt::NachZeile, 12},
                  {TUebergabeSchritt::VorSync, 29},
                  {TUebergabeSchritt::VorCommit, 29}};
    for (const auto &p : points) {
        for (size_t t = 0; t < std::size(throwers); ++t) {
            const std::string what =
                "step " + std::to_string(int(p.schritt)) + ", error " + std::to_string(t);
            bool thrown = false;
            try {
                env.Run(1, [&](TUebergabeSchritt s, int zeile) {
                    if (s == p.schritt && zeile == p.zeile)
                        throwers[t]();
                });
            } catch (...) {
                thrown = true;
            }
            EXPECT_TRUE(thrown) << what;
            expectNothingChanged(what);
        }
    }

    // after the commit: the files keep the run, as the statuses do
    ResetKardoLaufendeNr();
    EXPECT_THROW(env.Run(1,
                         [](TUebergabeSchritt s, int) {
                             if (s == TUebergabeSchritt::NachCommit)
                                 throw std::bad_alloc();
                         }),
                 std::bad_alloc);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), old[d] + goldenLauf1(d)) << SchnittstellenName(d).toStdString();
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                          u"UebergabeNr = 1 AND Status = '3'"_s),
              29);
}

// A link at any name of the interface folder stops the run before it starts: nothing is
// written anywhere, no status changes, the link's target stays.
TEST_P(UebergabeFehlerTest, LinkInTheFolderStopsTheRunBeforeItStarts)
{
    const QString target = QDir(TestSupport::FreshDir(u"uebergabe-ziel"_s)).filePath(u"fremd"_s);
    for (const char *name : {"XXSEQ.LCK", "XXSEQ.JNL", "XXSEQ.JNL.tmp", "XXSEQ.NR", "XXSEQ.NR.tmp",
                             "XXSEQINP", "XXSEQISA", "XXSEQIKO"}) {
        SCOPED_TRACE(name);
        const QString link = QDir(env.dir).filePath(QString::fromLatin1(name));
        QFile::remove(link);
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(old[sdBuchungen]);
        t.close();
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
        try {
            env.Run(1);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Die Datei ["_s + link +
                                               u"] im Schnittstellenverzeichnis ist keine "
                                               u"gewöhnliche Datei"_s))
                << e.Message().toStdString();
        }
        EXPECT_EQ(readFile(target), old[sdBuchungen]);
        EXPECT_EQ(env.States(), before);
        QFile::remove(link);
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften}) {
            if (SchnittstellenName(d) == QString::fromLatin1(name)) {
                QFile f(link);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(old[d]);
            }
        }
        expectNothingChanged(name);
    }
    expectOneCleanRun();
}

// A damaged highest number stops the run before it starts: the next number is not guessed.
TEST_P(UebergabeFehlerTest, DamagedHighestNumberStopsTheRunBeforeItStarts)
{
    const QString path = SchnittstellenNummerDatei(env.dir);
    for (const QByteArray &damaged :
         {QByteArray(), SchnittstellenNummerText(1).chopped(3), QByteArray("UebergabeNr=7\r\n")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        try {
            env.Run(1);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Die Datei ["_s + path +
                                               u"] mit der höchsten Übergabenummer ist "
                                               u"beschädigt."_s))
                << e.Message().toStdString();
        }
        EXPECT_EQ(readFile(path), damaged);
        expectNothingChanged(damaged.toStdString());
    }
    QFile::remove(path);
    expectOneCleanRun();
    EXPECT_EQ(readFile(path), SchnittstellenNummerText(1));
}

// Two invoices of one run with one external voucher number: neither has reached the
// accounting, yet they would post the supplier's invoice twice. The run stops at the first,
// naming the other, and writes nothing; with a number of its own each passes.
TEST_P(UebergabeFehlerTest, TwoInvoicesOfOneRunWithOneNumberStopIt)
{
    const TRechnungRow first = env.BelegeOf[1][1].Kopf;
    const TRechnungRow second = env.BelegeOf[1][3].Kopf;
    ASSERT_LT(first.Belegnummer, second.Belegnummer); // the run's order
    const auto number = [this](const TRechnungRow &kopf, const QString &nummer) {
        env.db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Fremdbelegnummer = '%1' "
                                     u"WHERE LfdNr = %2"_s.arg(nummer)
                                         .arg(kopf.LfdNr)));
    };
    number(second, first.Fremdbelegnummer.trimmed());
    try {
        env.Run(1);
        ADD_FAILURE() << "both posted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(kAbgebrochen)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(
            u"(lfd. Nr. %1): Fremdbelegnummer \u201e%2\u201c existiert bereits: Beleg %3 "_s
                .arg(first.LfdNr)
                .arg(first.Fremdbelegnummer.trimmed())
                .arg(qint64(second.Belegnummer))))
            << e.Message().toStdString();
    }
    expectNothingChanged("one number twice in the run");
    number(second, second.Fremdbelegnummer.trimmed());
    expectOneCleanRun();
}

INSTANTIATE_TEST_SUITE_P(Engines, UebergabeFehlerTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- A connection that breaks off ------------------------------------------------------------

// The transfer on MariaDB through the forwarder, which cuts the line at one command.
class UebergabeVerbindungTest : public UebergabeFehlerTest
{
protected:
    void SetUp() override
    {
        UebergabeFehlerTest::SetUp();
        if (HasFatalFailure())
            return;
        proxy = std::make_unique<TestSupport::CuttingProxy>(env.engine.Server());
        SuiteDb::OpenMariaDb(env.db, proxy->Through(), env.engine.DatabaseName());
    }

    // The run's connection waits this long for an answer (and the server as long for its
    // next word in a transaction, unless it ends no silent session at all).
    void readTimeout(int seconds, const QStringList &sessionSetup = {})
    {
        env.db.Params() << u"READ_TIMEOUT="_s + QString::number(seconds);
        SuiteDb::OpenMariaDb(env.db, proxy->Through(), env.engine.DatabaseName(), sessionSetup);
    }
    // A program of this workstation (or, with a data folder of its own, of another one) that
    // runs transfer 1 through the forwarder, with the connection's further parameters.
    void startRun(QProcess &child, const QString &home = QString(),
                  const QString &params = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"MORVEK_TEST_MARIADB_HOST"_s, proxy->Through().host);
        environment.insert(u"MORVEK_TEST_MARIADB_PORT"_s, QString::number(proxy->Through().port));
        if (!home.isEmpty()) {
            environment.insert(u"HOME"_s, home);
            environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        }
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationDirPath() + u"/uebergabe_kind"_s);
        QStringList args{u"mariadb"_s, env.DatenbankFuerProzess(), env.dir, u"99"_s, u"0"_s};
        if (!params.isEmpty())
            args << params;
        child.setArguments(args);
        child.start();
    }
    // Once the forwarder holds the program's statement, the program is killed, as a user ends
    // a frozen one; false when it was not held.
    bool killWhenHeld(QProcess &child)
    {
        for (int i = 0; i < 600 && !proxy->HasCut(); ++i) {
            if (child.waitForFinished(100))
                break; // ended before: waited for no longer
        }
        const bool held = proxy->HasCut();
        child.kill();
        child.waitForFinished(10000);
        return held;
    }
    // Waits (at most half a minute) until the server no longer lists the session.
    bool sessionEnds(qint64 session)
    {
        for (int i = 0; i < 300; ++i) {
            if (InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                            u"WHERE ID = "_s +
                                                QString::number(session)) == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
};

// The line drops before each of the run's reads (and its first write): the message names the
// lost connection and that nothing was transferred, not the rollback of a transaction the loss
// had ended.
TEST_P(UebergabeVerbindungTest, ALossDuringTheFirstReadsNamesTheLostConnection)
{
    // The run's start and its first statement (the lock) run again on a new connection
    // (AConnectionThatDiedSinceTheLastRunIsMadeAnew): the cuts begin at the read after the
    // lock, found in the commands of a run stopped before its first write. The run and the
    // master data's reads share one connection here (a read wait no longer than the short
    // one), so that every command counted is the run's: a master-data read on a connection of
    // its own runs once more after a loss, as any read outside a transaction does.
    readTimeout(TServerTimeouts().ShortReadSeconds);
    ASSERT_EQ(&env.db.ShortWaits(), &env.db);
    env.db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->Disarm();
    EXPECT_THROW(env.Run(1,
                         [](TUebergabeSchritt schritt, int) {
                             if (schritt == TUebergabeSchritt::VorZeile)
                                 throw Exception(u"angehalten"_s);
                         }),
                 Exception);
    const QList<QByteArray> commands = proxy->Commands();
    qsizetype afterLock = -1;
    for (qsizetype i = 0; i < commands.size() && afterLock < 0; ++i) {
        if (commands[i].contains("max(UebergabeNr)"))
            afterLock = i;
    }
    ASSERT_GT(afterLock, 0) << commands.join(" | ").toStdString();
    ASSERT_TRUE(commands.mid(0, afterLock).join(' ').contains("GET_LOCK"));
    expectNothingChanged("stopped before the first write");
    bool written = false;
    for (int command = int(afterLock); command < 200 && !written; ++command) {
        const std::string what = "before command " + std::to_string(command);
        env.db.ShortWaits().Execute(u"SELECT 1"_s);
        proxy->ArmAt(TestSupport::CuttingProxy::Cut::BeforeCommand, command);
        try {
            env.Run(1);
            ADD_FAILURE() << what << ": no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(kAbgebrochen)) << what;
            EXPECT_TRUE(e.Message().contains(ConnectionLostMessage))
                << what << ": " << e.Message().toStdString();
        }
        const QByteArray at = proxy->CutAt();
        ASSERT_FALSE(at.isEmpty()) << what;
        written = at.startsWith("UPDATE");
        proxy->Disarm();
        expectNothingChanged(what + " (" + at.toStdString() + ")");
    }
    EXPECT_TRUE(written) << "the cuts reached the first write";
    expectOneCleanRun();
}

// A COMMIT that never reached the server, and one held on a silent line and delivered after
// the message: the session is ended before the database is asked, so the answer stays true.
// The message says that nothing was transferred, and only that; no row is transferred
// without its records, and the next run transfers every invoice once. The server here ends
// no silent session itself within the test: the run ends it, at the waits the program ships
// with (the line breaks at the COMMIT, the server would end the session after a minute) and
// at short ones (the server told to end none).
TEST_P(UebergabeVerbindungTest, ALostOrLateCommitTransfersNothingAndSaysOnlyThat)
{
    using Cut = TestSupport::CuttingProxy::Cut;
    for (const Cut how : {Cut::HoldDropped, Cut::BeforeCommand, Cut::Hold}) {
        const std::string what = "cut " + std::to_string(int(how)) + " at the commit";
        if (how == Cut::BeforeCommand)
            readTimeout(2, SuiteDb::SilentSessionsKept());
        env.db.ShortWaits().Execute(u"SELECT 1"_s);
        proxy->ArmAtText(how, "COMMIT");
        QElapsedTimer waited;
        waited.start();
        try {
            env.Run(1);
            ADD_FAILURE() << what << ": no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(kAbgebrochen)) << what << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(CommitUnknownMessage))
                << what << ": " << e.Message().toStdString();
        }
        EXPECT_LT(waited.elapsed(), 30000) << what;
        EXPECT_TRUE(proxy->HasCut()) << what;
        EXPECT_FALSE(proxy->Release()) << what; // a held COMMIT finds its session ended
        proxy->Disarm();
        expectNothingChanged(what);
    }
    expectOneCleanRun();
}

// A run whose COMMIT is held on a line that breaks and whose session the server will not end
// (its KILL refused): what became of it cannot be told yet. The run says so and why, and keeps
// its journal and the files; once the COMMIT has arrived, the next recovery keeps the run's
// records, and nothing is transferred twice.
TEST_P(UebergabeVerbindungTest, ARunWhoseSessionCannotBeEndedSaysWhyAndKeepsItsJournal)
{
    env.db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->RefuseCommands("KILL", 1095, "You are not owner of thread");
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::HoldDropped, "COMMIT");
    try {
        env.Run(1);
        ADD_FAILURE() << "the outcome cannot be known yet";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(
            u"Die Übergabe Nummer 1 an die FiBu konnte nicht abgeschlossen werden; ob die "
            u"Datenbank sie übernommen hat, lässt sich nicht feststellen."_s))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"auf dem Datenbankserver lässt sich nicht beenden: "_s))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    EXPECT_TRUE(proxy->Release()); // the late COMMIT arrives
    proxy->Disarm();
    proxy->RefuseCommands({}, 0, {});
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir), TWiederherstellung::Abgeschlossen);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), old[d] + goldenLauf1(d)) << SchnittstellenName(d).toStdString();
    EXPECT_EQ(env.Run(1).Zeilen, 0);
}

// A run's COMMIT held on a silent line, the frozen program killed and started again: the
// recovery at the start ends the session the killed program left on the server (this
// workstation notes its programs' sessions) before it asks the database, so the COMMIT arriving
// late finds nothing to commit: no row is transferred without its records.
TEST_P(UebergabeVerbindungTest, ALateCommitOfAKilledRunLosesNoPostings)
{
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "COMMIT");
    QProcess killed;
    startRun(killed);
    ASSERT_TRUE(killWhenHeld(killed)) << killed.readAllStandardError().constData();
    proxy->Disarm();
    EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir), TWiederherstellung::Zurueckgesetzt);
    EXPECT_FALSE(proxy->Release()); // the held COMMIT finds its session ended
    expectNothingChanged("killed at the commit");
    expectOneCleanRun();
}

// A killed run's session file that the next program cannot read is not a file that is gone:
// the recovery cannot end the run's session, so it cannot tell what became of its COMMIT; it
// says so, naming the file, and keeps the journal until the file can be read. A file it may
// read but not change (the data folder made read-only) is settled all the same: the session
// is ended, the files are cut back, and the held COMMIT finds nothing to commit.
TEST_P(UebergabeVerbindungTest, ASessionFileThatCannotBeReadKeepsTheJournalAndIsNamed)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           u"/Morvek/Sitzungen"_s;
    const QByteArray folderName = QFile::encodeName(folder);
    for (const bool readable : {false, true}) {
        const std::string what = readable ? "a read-only data folder" : "a file not to be read";
        proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "COMMIT");
        QProcess killed;
        startRun(killed);
        const qint64 pid = killed.processId();
        ASSERT_TRUE(killWhenHeld(killed)) << killed.readAllStandardError().constData();
        proxy->Disarm();
        const QStringList files =
            QDir(folder).entryList({u"*_"_s + QString::number(pid) + u"_*.txt"_s}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << what;
        const QString file = folder + u'/' + files.first();
        const QByteArray fileName = QFile::encodeName(file);
        ASSERT_EQ(::chmod(fileName.constData(), readable ? 0400 : 0), 0);
        ASSERT_EQ(::chmod(folderName.constData(), readable ? 0500 : 0700), 0);
        {
            const TestSupport::WithoutRootRights asItsUser;
            if (readable) {
                EXPECT_EQ(RecoverUebergabe(env.db, env.dir, 1000, 1000),
                          TWiederherstellung::Zurueckgesetzt)
                    << what;
            } else {
                try {
                    RecoverUebergabe(env.db, env.dir, 1000, 1000);
                    ADD_FAILURE() << "the outcome cannot be known yet";
                } catch (const Exception &e) {
                    EXPECT_TRUE(e.Message().startsWith(
                        u"Ob die Übergabe Nummer 1 an die FiBu in die Datenbank übernommen "
                        u"wurde, lässt sich noch nicht feststellen"_s))
                        << e.Message().toStdString();
                    EXPECT_TRUE(e.Message().contains(u"Die Sitzungsdatei ["_s + file + u"] "_s))
                        << e.Message().toStdString();
                }
                EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
                EXPECT_EQ(env.States(), before);
            }
        }
        ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
        ASSERT_EQ(::chmod(fileName.constData(), 0600), 0);
        if (!readable) {
            EXPECT_EQ(RecoverUebergabe(env.db, env.dir, 1000, 1000),
                      TWiederherstellung::Zurueckgesetzt);
        }
        EXPECT_FALSE(proxy->Release()) << what; // the held COMMIT finds its session ended
        expectNothingChanged(what);
        QFile::remove(file);
    }
    expectOneCleanRun();
}

// The same run of another workstation, whose sessions this one does not know: the recovery
// waits for the transfer number's lock, which the killed run's session holds until it ends.
// Until then it says that the outcome cannot be told yet and leaves the journal; once the late
// COMMIT has arrived, the next recovery keeps the run's records.
TEST_P(UebergabeVerbindungTest, ALateCommitOfAnotherWorkstationsKilledRunKeepsItsRecords)
{
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "COMMIT");
    QProcess killed;
    startRun(killed, TestSupport::FreshDir(u"anderer-arbeitsplatz"_s));
    ASSERT_TRUE(killWhenHeld(killed)) << killed.readAllStandardError().constData();
    proxy->Disarm();
    try {
        RecoverUebergabe(env.db, env.dir, 1000, 1000);
        ADD_FAILURE() << "the outcome cannot be known yet";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Ob die Übergabe Nummer 1 an die FiBu in die "
                                           u"Datenbank übernommen wurde, lässt sich noch nicht "
                                           u"feststellen"_s))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    EXPECT_EQ(env.States(), before);
    EXPECT_TRUE(proxy->Release()); // the late COMMIT arrives
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir), TWiederherstellung::Abgeschlossen);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), old[d] + goldenLauf1(d)) << SchnittstellenName(d).toStdString();
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                          u"UebergabeNr = 1 AND Status = '3'"_s),
              29);
    EXPECT_EQ(env.Run(1).Zeilen, 0);
}

// A run held right after it took the transfer number's lock, outside any transaction, and its
// program killed on another workstation: the server ends that session once it has been silent
// for the run's short read wait, so another workstation's transfer goes through within it (at
// the shipped wait a minute: the lock message promises a few minutes), not after the server's
// hours.
TEST_P(UebergabeVerbindungTest, AKilledRunHoldsTheTransferLockNoLongerThanItsShortWait)
{
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "max(UebergabeNr)");
    QProcess killed;
    startRun(killed, TestSupport::FreshDir(u"anderer-arbeitsplatz"_s), u"SHORT_READ_TIMEOUT=3"_s);
    ASSERT_TRUE(killWhenHeld(killed)) << killed.readAllStandardError().constData();
    proxy->Disarm();
    auto firma = UebergabeDaten::Firmeneintrag(1);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(env.db, *firma, stammdaten);
    uebergabe.Einstellungen = UebergabeDaten::Einstellungen(1);
    uebergabe.SperrTimeoutMs = 20000;
    QElapsedTimer waited;
    waited.start();
    try {
        EXPECT_EQ(uebergabe.Ausfuehren(env.dir).Zeilen, 29);
    } catch (const Exception &e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    EXPECT_LT(waited.elapsed(), 15000);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), old[d] + goldenLauf1(d)) << SchnittstellenName(d).toStdString();
}

// The reads of the evaluations wait long for an answer; the transfer, which the user waits
// for, only its own short wait: a statement or the COMMIT held on a silent line ends the run
// after that, with the message that nothing was transferred, and nothing is transferred (the
// held COMMIT delivered late included); the next run transfers every invoice once.
TEST_P(UebergabeVerbindungTest, AHeldTransferEndsAfterItsOwnShortWait)
{
    env.db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(env.db, proxy->Through(), env.engine.DatabaseName());
    const struct
    {
        const char *statement;
        QString message;
    } cases[] = {{"UPDATE", kAbgebrochen + ConnectionLostMessage}, {"COMMIT", kAbgebrochen}};
    for (const auto &c : cases) {
        const std::string what = std::string("held at ") + c.statement;
        proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, c.statement);
        QElapsedTimer waited;
        waited.start();
        try {
            env.Run(1);
            ADD_FAILURE() << what << ": no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(c.message)) << what << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(CommitUnknownMessage))
                << what << ": " << e.Message().toStdString();
        }
        // far below the evaluations' read wait
        EXPECT_LT(waited.elapsed(), 30000) << what;
        EXPECT_TRUE(proxy->HasCut()) << what;
        proxy->Release(); // the held statement arrives now
        proxy->Disarm();
        expectNothingChanged(what);
    }
    expectOneCleanRun();
    // the reads of lists and evaluations keep their long wait (the server's idle limit of a
    // session follows its read wait)
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT @@SESSION.idle_transaction_timeout"_s), 60);
}

// While a statement of the transfer waits on a silent line, the window is told what waits: the
// display is up before the held statement goes out and gone once the run has ended, by its
// message or by success.
TEST_P(UebergabeVerbindungTest, TheTransferShowsThatItWaitsForTheDatabase)
{
    env.db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
    SuiteDb::OpenMariaDb(env.db, proxy->Through(), env.engine.DatabaseName());
    TestSupport::ProgressLog waits(Platform::TProgressDisplay::DatabaseWait);
    waits.At = [this] { return proxy->HasCut() ? u"gehalten"_s : u"frei"_s; };
    const QString shown =
        u"Die Rechnungen werden an die FiBu übergeben – warte auf die Datenbank …"_s;
    for (const char *statement : {"UPDATE", "COMMIT"}) {
        const std::string what = std::string("held at ") + statement;
        env.db.ShortWaits().Execute(u"SELECT 1"_s);
        waits.log.clear();
        proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, statement);
        EXPECT_THROW(env.Run(1), Exception) << what;
        EXPECT_EQ(waits.log, QStringList({shown + u" @ frei"_s, u"Ende @ gehalten"_s})) << what;
        proxy->Release(); // the held statement arrives now
        proxy->Disarm();
        expectNothingChanged(what);
    }
    waits.log.clear();
    expectOneCleanRun();
    ASSERT_GE(waits.log.size(), 2);
    EXPECT_EQ(waits.log.mid(0, 2), QStringList({shown + u" @ frei"_s, u"Ende @ frei"_s}));
}

// A transfer whose line went silent holds the transfer number's lock in its session on the
// server: the next transfer of this workstation ends that session and runs.
TEST_P(UebergabeVerbindungTest, ATransferLostOnASilentLineDoesNotHoldTheLockForGood)
{
    readTimeout(2);
    env.db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "UPDATE");
    try {
        env.Run(1);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(kAbgebrochen + ConnectionLostMessage))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(proxy->HasCut());
    proxy->Disarm();
    expectNothingChanged("held at the first update");
    expectOneCleanRun();
}

// Another session holds the transfer number's lock in its transaction, as one of an earlier
// transfer of this workstation whose connection was lost does: the message says that it may be
// that, and the server frees it once the session has been silent as long as its read timeout.
TEST_P(UebergabeVerbindungTest, TheLockMessageNamesALostEarlierTransferUntilTheServerFreesIt)
{
    TDatabase stalled;
    stalled.Params() << u"READ_TIMEOUT=6"_s;
    SuiteDb::OpenMariaDb(stalled, proxy->Through(), env.engine.DatabaseName());
    const qint64 session = stalled.SessionId();
    std::optional<TTransaction> holding(std::in_place, stalled);
    {
        TQuery lock(&stalled);
        lock.SQL().Add(UebergabeSperreSQL(true));
        lock.ParamByName(u"Sekunden"_s).SetAsInteger(0);
        lock.Open();
        ASSERT_EQ(lock.Fields(0).AsInteger(), 1);
    }
    // and has read the highest number, as a run does next
    InvoiceRows::Scalar(stalled, u"SELECT max(UebergabeNr) FROM  LMRechnungen"_s);
    auto firma = UebergabeDaten::Firmeneintrag(1);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(env.db, *firma, stammdaten);
    uebergabe.Einstellungen = UebergabeDaten::Einstellungen(1);
    uebergabe.SperrTimeoutMs = 500;
    try {
        uebergabe.Ausfuehren(env.dir);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  kAbgebrochen +
                      u"Gerade läuft an einem anderen Arbeitsplatz eine Übergabe an die FiBu, "
                      u"oder eine frühere Übergabe dieses Arbeitsplatzes, deren Verbindung zur "
                      u"Datenbank abgebrochen ist, hält sie noch: die Datenbank gibt sie nach "
                      u"einigen Minuten frei. Bitte versuchen Sie es später noch einmal."_s);
    }
    expectNothingChanged("lock held");
    EXPECT_TRUE(sessionEnds(session));
    holding.reset();
    expectOneCleanRun();
}

// A connection that died after the last transfer (found dead at the next run's start or
// its first statement, at once or after the read timeout) is made anew by the next run,
// which then runs whole: four runs give the four runs' files.
TEST_P(UebergabeVerbindungTest, AConnectionThatDiedSinceTheLastRunIsMadeAnew)
{
    readTimeout(2);
    using Cut = TestSupport::CuttingProxy::Cut;
    const struct
    {
        Cut how;
        int command;
    } cuts[] = {
        {Cut::BeforeCommand, 0}, {Cut::Silent, 0}, {Cut::BeforeCommand, 1}, {Cut::Silent, 1}};
    for (int lauf = 1; lauf <= UebergabeDaten::Laeufe; ++lauf) {
        SCOPED_TRACE(lauf);
        if (lauf > 1)
            env.Insert(lauf);
        env.db.ShortWaits().Execute(u"SELECT 1"_s);
        proxy->ArmAt(cuts[lauf - 1].how, cuts[lauf - 1].command);
        try {
            const TUebergabeErgebnis r = env.Run(lauf);
            EXPECT_EQ(r.UebergabeNr, lauf);
        } catch (const Exception &e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_TRUE(proxy->HasCut());
        proxy->Disarm();
    }
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), old[d] + golden(d)) << SchnittstellenName(d).toStdString();
    EXPECT_EQ(env.Run(1).Zeilen, 0);
}

// A forwarder stays as long as its test uses it, however long that takes on a busy machine;
// only one left unused ends by itself. (One that ended at a fixed age cut the clean run after
// a long cut loop.)
TEST_P(UebergabeVerbindungTest, AForwarderInUseOutlivesItsIdleLimit)
{
    TestSupport::CuttingProxy brief(env.engine.Server(), std::chrono::seconds(1));
    TDatabase db;
    SuiteDb::OpenMariaDb(db, brief.Through(), env.engine.DatabaseName());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        EXPECT_NO_THROW(db.Execute(u"SELECT 1"_s)) << clock.elapsed() << " ms";
        QThread::msleep(250);
    }
}

// A server that is down: the command says in German that nothing was transferred and that
// the database cannot be reached, with the driver's text below.
TEST_P(UebergabeVerbindungTest, AServerThatIsDownIsNamedInGerman)
{
    env.db.Close();
    proxy->SetRefusing(true);
    auto firma = UebergabeDaten::Firmeneintrag(1);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(env.db, *firma, stammdaten);
    uebergabe.Einstellungen = UebergabeDaten::Einstellungen(1);
    try {
        UebertrageGepruefteRechnungen(uebergabe, env.dir, false, {});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(kAbgebrochen + ServerUnreachableMessage + u"\n\n"_s))
            << e.Message().toStdString();
    }
    proxy->SetRefusing(false);
    expectNothingChanged("server down");
}

INSTANTIATE_TEST_SUITE_P(Engines, UebergabeVerbindungTest, testing::Values("mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- Checked before the first byte --------------------------------------------------------------

struct TUngueltig
{
    const char *name;
    std::function<void(UebergabeDaten::TBeleg &)> verderben;
    const char16_t *meldung;
};

const QList<TUngueltig> &ungueltige()
{
    static const QList<TUngueltig> cases = {
        {"SixthTaxKey",
         [](UebergabeDaten::TBeleg &b) {
             b.Kopf.Gegenkonto = 0;
             b.Zeilen = {};
             for (int key = 1; key <= 6; ++key) {
                 TRechnungRow z = b.Kopf;
                 z.Gegenkonto = 3400;
                 z.Bruttobetrag = 10;
                 z.Steuerbetrag = -1;
                 z.UstSchluessel = key;
                 b.Zeilen.append(z);
             }
         },
         u"Zu viele verschiedene Steuerschlüssel!"},
        // a line's key the company's tax table lacks, or holds only from a later date on
        {"TaxKeyTheTableLacks",
         [](UebergabeDaten::TBeleg &b) { b.Zeilen.first().UstSchluessel = 13; },
         u"Zeile 1: Steuerschlüssel 13 fehlt in der Steuertabelle der Firma 2 (zum Belegdatum "
         u"10.05.2024)."},
        {"TaxKeyNotYetValid",
         [](UebergabeDaten::TBeleg &b) { b.Zeilen.first().UstSchluessel = 11; },
         u"Zeile 1: Steuerschlüssel 11 fehlt in der Steuertabelle der Firma 2 (zum Belegdatum "
         u"10.05.2024)."},
        {"NegativeTaxRate", [](UebergabeDaten::TBeleg &b) { b.Kopf.UStProz = -19; },
         u"Der Steuerprozentsatz -19,00 ist negativ."},
        {"WithoutGoodsValueNoNumber",
         [](UebergabeDaten::TBeleg &b) { b.Kopf.OhneWarenwert = u"x"_s; },
         u"Das Kennzeichen \"ohne Warenwert\" [x] ist keine Zahl."},
        {"NoPersonalAccount", [](UebergabeDaten::TBeleg &b) { b.Kopf.KontoNr = 0; },
         u"Die Rechnung hat kein Personenkonto."},
        {"SplitLineWithoutContraAccount",
         [](UebergabeDaten::TBeleg &b) {
             b.Kopf.Gegenkonto = 0;
             b.Zeilen.first().Gegenkonto = 0;
         },
         u"Eine Aufteilungszeile hat kein Gegenkonto."},
    };
    return cases;
}

void PrintTo(const TUngueltig &c, std::ostream *os)
{
    *os << c.name;
}

class UebergabePruefungTest : public testing::TestWithParam<std::tuple<const char *, TUngueltig>>
{
protected:
    void SetUp() override
    {
        if (!env.Open(QString::fromLatin1(std::get<0>(GetParam()))))
            GTEST_FAIL() << "no MariaDB server";
    }
    TUmgebung env;
};

TEST_P(UebergabePruefungTest, NothingIsWrittenForAnInvoiceThatCannotBePosted)
{
    // a good invoice first, then the broken one
    QList<UebergabeDaten::TBeleg> belege = UebergabeDaten::Lauf(1).mid(0, 1);
    UebergabeDaten::TBeleg broken = UebergabeDaten::Lauf(1).first();
    broken.Kopf.Belegnummer = 200050;
    broken.Kopf.Fremdbelegnummer = u"RE-2024-0850"_s;
    std::get<1>(GetParam()).verderben(broken);
    belege.append(broken);
    UebergabeDaten::Insert(env.db, belege);
    const QStringList before = env.States();
    try {
        env.Run(1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), kAbgebrochen +
                                   u"Beleg 200050 (lfd. Nr. %1): "_s.arg(belege.last().Kopf.LfdNr) +
                                   QString::fromUtf16(std::get<1>(GetParam()).meldung))
            << e.Message().toStdString();
    }
    EXPECT_EQ(env.States(), before);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(env.dir, d)));
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
}

INSTANTIATE_TEST_SUITE_P(Cases, UebergabePruefungTest,
                         testing::Combine(testing::Values("sqlite", "mariadb"),
                                          testing::ValuesIn(ungueltige())),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- A process that dies ----------------------------------------------------------------------

struct TAbsturz
{
    const char *name;
    TUebergabeSchritt schritt;
    int zeile;
    bool committed; // the database had committed when the process died
};

const TAbsturz kAbstuerze[] = {
    {"BeforeTheFirstRow", TUebergabeSchritt::VorZeile, 0, false},
    {"AfterRow12", TUebergabeSchritt::NachZeile, 12, false},
    {"BeforeTheSync", TUebergabeSchritt::VorSync, 29, false},
    {"BeforeTheCommit", TUebergabeSchritt::VorCommit, 29, false},
    {"AfterTheCommit", TUebergabeSchritt::NachCommit, 29, true},
};

void PrintTo(const TAbsturz &c, std::ostream *os)
{
    *os << c.name;
}

class UebergabeAbsturzTest : public testing::TestWithParam<std::tuple<const char *, TAbsturz>>
{
protected:
    void SetUp() override
    {
        if (!env.Open(QString::fromLatin1(std::get<0>(GetParam()))))
            GTEST_FAIL() << "no MariaDB server";
    }
    TUmgebung env;
};

TEST_P(UebergabeAbsturzTest, NextRunFinishesWhatTheDeadOneLeft)
{
    const TAbsturz &a = std::get<1>(GetParam());
    env.InsertFremde();
    env.Insert(1);
    const QStringList before = env.States();

    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + u"/uebergabe_kind"_s);
    child.setArguments({QString::fromLatin1(std::get<0>(GetParam())), env.DatenbankFuerProzess(),
                        env.dir, QString::number(int(a.schritt)), QString::number(a.zeile)});
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "exit code " << child.exitCode() << ": " << child.readAllStandardError().constData();
    EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));

    // the next start finds the journal and makes files and database agree
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir),
              a.committed ? TWiederherstellung::Abgeschlossen : TWiederherstellung::Zurueckgesetzt);
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    if (a.committed) {
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
            EXPECT_EQ(env.File(d), goldenLauf1(d)) << SchnittstellenName(d).toStdString();
        EXPECT_NE(env.States(), before);
    } else {
        for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
            EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(env.dir, d)))
                << SchnittstellenName(d).toStdString();
        EXPECT_EQ(env.States(), before);
    }

    // the committed run's number is kept as the folder's highest
    EXPECT_EQ(readFile(SchnittstellenNummerDatei(env.dir)),
              a.committed ? SchnittstellenNummerText(1) : QByteArray());

    // a repeated run posts every invoice exactly once
    ResetKardoLaufendeNr();
    const TUebergabeErgebnis r = env.Run(1);
    EXPECT_EQ(r.Zeilen, a.committed ? 0 : 29);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften})
        EXPECT_EQ(env.File(d), goldenLauf1(d)) << SchnittstellenName(d).toStdString();
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                          u"UebergabeNr = 1 AND Status = '3'"_s),
              29);
}

INSTANTIATE_TEST_SUITE_P(Points, UebergabeAbsturzTest,
                         testing::Combine(testing::Values("sqlite", "mariadb"),
                                          testing::ValuesIn(kAbstuerze)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Each step of the transfer command says what waits for the database from its first statement
// on, and takes it away before the command asks or reports anything; so does the recovery of a
// run that died.
TEST(UebergabeWarteTest, EachStepSaysWhatWaitsForTheDatabase)
{
    TUmgebung env;
    if (!env.Open(u"sqlite"_s))
        GTEST_FAIL() << "no SQLite";
    env.Insert(1);
    auto firma = UebergabeDaten::Firmeneintrag(1);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(env.db, *firma, stammdaten);
    uebergabe.Einstellungen = UebergabeDaten::Einstellungen(1);
    TestSupport::ProgressLog waits(Platform::TProgressDisplay::DatabaseWait);
    // the messages shown so far
    waits.At = [] { return QString::number(TestSupport::Responder().messages.size()); };
    const QString wartet = u" – warte auf die Datenbank …"_s;

    ASSERT_TRUE(UebertrageGepruefteRechnungen(uebergabe, env.dir, true, {}));
    EXPECT_EQ(waits.log,
              QStringList({u"Die Übergabe an die FiBu wird vorbereitet"_s + wartet + u" @ 0"_s,
                           u"Ende @ 0"_s,
                           u"Die Rechnungen werden an die FiBu übergeben"_s + wartet + u" @ 1"_s,
                           u"Ende @ 1"_s}));
    ASSERT_EQ(TestSupport::Responder().messages.size(), 2); // the question, the success

    // a run that died leaves its journal for the next start
    waits.log.clear();
    waits.At = nullptr;
    auto dead = std::make_unique<TFiBuSchnittstelle>(env.dir);
    dead->Sperren();
    dead->Oeffnen(7);
    TKardoBuchung laufend(u"LM"_s, u"ER"_s);
    laufend.SetErfassungsStapelNr(7);
    dead->Anhaengen(sdBuchungen, laufend.DataStr());
    dead->Flush();
    dead->Offenlassen();
    dead.reset();
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir, 50), TWiederherstellung::Zurueckgesetzt);
    EXPECT_EQ(waits.log,
              QStringList({u"Eine abgebrochene Übergabe an die FiBu wird abgeschlossen"_s + wartet,
                           u"Ende"_s}));
}

// A journal of a run that is still alive belongs to that run: the start leaves it alone.
TEST(UebergabeRecoverTest, JournalOfALiveRunIsLeftAlone)
{
    TUmgebung env;
    if (!env.Open(u"sqlite"_s))
        GTEST_FAIL() << "no SQLite";
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir), TWiederherstellung::NichtsZuTun);
    EXPECT_EQ(RecoverUebergabe(env.db, QString()), TWiederherstellung::NichtsZuTun);

    auto alive = std::make_unique<TFiBuSchnittstelle>(env.dir);
    alive->Sperren();
    alive->Oeffnen(7);
    TKardoBuchung laufend(u"LM"_s, u"ER"_s);
    laufend.SetErfassungsStapelNr(7);
    alive->Anhaengen(sdBuchungen, laufend.DataStr());
    alive->Flush();
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir, 50), TWiederherstellung::NichtsZuTun);
    EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(env.dir)));
    EXPECT_EQ(env.File(sdBuchungen), laufend.DataStr() + "\r\n");

    // the run dies: now its journal is taken care of
    alive->Offenlassen();
    alive.reset();
    EXPECT_EQ(RecoverUebergabe(env.db, env.dir, 50), TWiederherstellung::Zurueckgesetzt);
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(env.dir, sdBuchungen)));
}

// ---- Two workstations ---------------------------------------------------------------------------

// Fixed answers for runs on connections of their own (the master-data units are for the
// main thread).
class TFesteStammdaten : public IUebergabeStammdaten
{
public:
    TUebergabeKonto Konto(int) override { return {true, true, 2, 0}; }
    double Kurs(int, const QString &, TDateTime) override { return 1; }
    int WaehrungNr(const QString &) override { return 0; }
    QString Zeilenmangel(const TRechnungRow &) override { return QString(); }
};

TEST(UebergabeZweiPlaetzeTest, TwoCompaniesAtTheSameMomentGetTwoNumbers)
{
    TUmgebung env;
    if (!env.Open(u"mariadb"_s))
        GTEST_FAIL() << "no MariaDB server";
    // company 2's run 1, and one invoice of company 3
    env.Insert(1);
    QList<UebergabeDaten::TBeleg> fremde = UebergabeDaten::Fremde();
    QList<UebergabeDaten::TBeleg> company3 = {fremde[2]};
    UebergabeDaten::Insert(env.db, company3);

    std::atomic<bool> firstHoldsTheLock{false};
    int numbers[2] = {0, 0};
    QString errors[2];
    const auto workstation = [&](int index) {
        TDatabase db;
        SuiteDb::OpenMariaDb(db, env.engine.Server(), env.engine.DatabaseName());
        TFirmenListItem firma;
        firma.Firmennummer = index == 0 ? 2 : 3;
        firma.Hauswaehrung = u"EUR"_s;
        TFesteStammdaten stammdaten;
        TFiBuUebergabe uebergabe(db, firma, stammdaten);
        uebergabe.Kuerzel = u"P%1"_s.arg(index + 1);
        if (index == 0) {
            uebergabe.Hook = [&](TUebergabeSchritt s, int) {
                if (s == TUebergabeSchritt::VorCommit) {
                    firstHoldsTheLock = true;
                    // the second workstation starts now and must wait for this commit
                    QThread::msleep(500);
                }
            };
        }
        try {
            numbers[index] =
                uebergabe.Ausfuehren(TestSupport::FreshDir(u"platz%1"_s.arg(index + 1)))
                    .UebergabeNr;
        } catch (const Exception &e) {
            errors[index] = e.Message();
        }
    };
    std::thread first(workstation, 0);
    while (!firstHoldsTheLock)
        QThread::msleep(5);
    std::thread second(workstation, 1);
    first.join();
    second.join();
    EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].isEmpty()) << errors[1].toStdString();
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                          u"UebergabeNr = 2 AND Firmennummer = 3"_s),
              2);
}

// ---- The statements that serialise the runs
// -------------------------------------------------------

TEST(UebergabeNummerSqlTest, TableLockOfEachDialect)
{
    const struct
    {
        TDatasourceType kind;
        QStringList sql;
    } cases[] = {
        {dtMySQL, {u"SELECT max(UebergabeNr) FROM LMRechnungen"_s}},
        {dtMSSQL, {u"SELECT max(UebergabeNr) FROM LMRechnungen WITH (TABLOCKX, HOLDLOCK)"_s}},
        {dtMSSQLNative, {u"SELECT max(UebergabeNr) FROM LMRechnungen WITH (TABLOCKX, HOLDLOCK)"_s}},
        {dtORACLE,
         {u"LOCK TABLE LMRechnungen IN EXCLUSIVE MODE"_s,
          u"SELECT max(UebergabeNr) FROM LMRechnungen"_s}},
        {dtDB2,
         {u"LOCK TABLE LMRechnungen IN EXCLUSIVE MODE"_s,
          u"SELECT max(UebergabeNr) FROM LMRechnungen"_s}},
        {dtInformix,
         {u"LOCK TABLE LMRechnungen IN EXCLUSIVE MODE"_s,
          u"SELECT max(UebergabeNr) FROM LMRechnungen"_s}},
        {dtTransoft,
         {u"UPDATE FBLMR SET UebergabeNr = UebergabeNr WHERE LfdNr = -1"_s,
          u"SELECT max(UebergabeNr) FROM FBLMR"_s}},
        {dtTransoftServer,
         {u"UPDATE FBLMR SET UebergabeNr = UebergabeNr WHERE LfdNr = -1"_s,
          u"SELECT max(UebergabeNr) FROM FBLMR"_s}},
    };
    for (const auto &c : cases) {
        UseInvoiceBookTableNames(c.kind);
        EXPECT_EQ(UebergabeNummerSQL(c.kind), c.sql) << DatasourceTypeName(c.kind).toStdString();
    }
    ResetSharedTableNames();
    // MariaDB serialises the runs by a named lock of the server, per database
    EXPECT_EQ(UebergabeSperreSQL(true),
              u"SELECT GET_LOCK(CONCAT('Lumerant.UebergabeNr.', DATABASE()), :Sekunden)"_s);
    EXPECT_EQ(UebergabeSperreSQL(false),
              u"SELECT RELEASE_LOCK(CONCAT('Lumerant.UebergabeNr.', DATABASE()))"_s);
}

// A run locks no invoice row but its own: meanwhile another workstation saves a new
// invoice and marks one of another company. The other connection gives up a lock wait
// after one second, so a run that locked the table fails the test.
TEST(UebergabeZweiPlaetzeTest, OtherWorkstationWritesWhileARunIsGoing)
{
    TUmgebung env;
    if (!env.Open(u"mariadb"_s))
        GTEST_FAIL() << "no MariaDB server";
    env.InsertFremde();
    env.Insert(1);
    const int fremd = InvoiceRows::Scalar(
        env.db, u"SELECT min(LfdNr) FROM  LMRechnungen WHERE Firmennummer = 3"_s);
    ASSERT_GT(fremd, 0);
    TDatabase other;
    SuiteDb::OpenMariaDb(other, env.engine.Server(), env.engine.DatabaseName());
    other.Execute(u"SET SESSION innodb_lock_wait_timeout = 1"_s);

    QStringList errors;
    int saved = 0;
    const auto save = [&](TUebergabeSchritt s, int zeile) {
        if (s != TUebergabeSchritt::NachZeile || zeile != 12)
            return;
        try {
            TQuery mark(&other);
            mark.SQL().Add(MapTableNames(
                u"UPDATE  LMRechnungen SET HatBemerkung = '1' WHERE LfdNr = %1"_s.arg(fremd)));
            mark.ExecSQL();
            QList<UebergabeDaten::TBeleg> neu = {UebergabeDaten::Fremde()[2]};
            saved = SaveWithNewLfdNr(
                other, [&](int) { UebergabeDaten::Insert(other, neu); }, 1);
        } catch (const Exception &e) {
            errors.append(e.Message());
        }
    };
    const TUebergabeErgebnis r = env.Run(1, save);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u"; "_s).toStdString();
    EXPECT_EQ(r.Zeilen, 29);
    EXPECT_GT(saved, 0);
    EXPECT_EQ(InvoiceRows::Scalar(env.db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                          u"HatBemerkung = '1' AND LfdNr = %1"_s.arg(fremd)),
              1);
}

} // namespace

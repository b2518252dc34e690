#include "invoicebook/uFiBuUebergabe.h"

#include "UebergabeDaten.h"
#include "common/TestSupport.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSharedTableNames.h"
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
#include "platform/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// The short name of the user who transfers, with a Windows-1252 umlaut.
const QString kKuerzel = u"MÜL"_s;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The expected content of an interface file after the four runs (our own test data,
// compiled into the test as a resource).
QByteArray golden(TSchnittstelle datei)
{
    return readFile(u":/uebergabe/"_s + SchnittstellenName(datei));
}

// MORVEK_GOLDEN_UPDATE=<folder> writes what a run produced there, to be looked at and
// checked in by hand.
void offerGolden(const QString &dir)
{
    const QString target = qEnvironmentVariable("MORVEK_GOLDEN_UPDATE");
    if (target.isEmpty())
        return;
    QDir().mkpath(target);
    for (TSchnittstelle d : {sdBuchungen, sdSteueraufteilung, sdAnschriften}) {
        QFile::remove(QDir(target).filePath(SchnittstellenName(d)));
        QFile::copy(SchnittstellenDatei(dir, d), QDir(target).filePath(SchnittstellenName(d)));
    }
}

class UebergabeTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        ResetSharedTableNames();
        SetInvoiceBookTableNames(engine.Kind);
        FillEmptySharedTableNames(engine.Kind);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        UebergabeDaten::Vorbereiten(db, builder);
        UebergabeDaten::KontenlistenFuellen();
        ResetKardoLaufendeNr();
        user.Kuerzel = kKuerzel;
        SetCurrentUser(&user);
        dir = TestSupport::FreshDir(u"uebergabe"_s);
    }
    void TearDown() override
    {
        TFiBuSchnittstelle::SetWriteHook({});
        SetCurrentUser(nullptr);
        DoneKontenstamm32();
        DoneFirmen32();
        ResetKardoLaufendeNr();
        ResetSharedFunc();
        ResetDataModule();
    }

    TUebergabeErgebnis run(int lauf, const TUebergabeHook &hook = {})
    {
        auto firma = UebergabeDaten::Firmeneintrag(lauf);
        TUebergabeStammdaten stammdaten(*firma);
        TFiBuUebergabe uebergabe(db, *firma, stammdaten);
        uebergabe.Einstellungen = UebergabeDaten::Einstellungen(lauf);
        uebergabe.Hook = hook;
        return uebergabe.Ausfuehren(dir);
    }

    QList<int> insert(int lauf)
    {
        QList<UebergabeDaten::TBeleg> belege = UebergabeDaten::Lauf(lauf);
        const QList<int> heads = UebergabeDaten::Insert(db, belege);
        belegeOf[lauf] = belege;
        return heads;
    }

    QByteArray file(TSchnittstelle d) const { return readFile(SchnittstellenDatei(dir, d)); }

    // Status, transfer number, transfer date and the two user columns of every row.
    QStringList states()
    {
        TQuery q(&db);
        q.SQL().Add(MapTableNames(u"SELECT LfdNr, Status, UebergabeNr, UebergabeDat, "
                                  u"Aenderungs_ID, Freigabe_ID FROM  LMRechnungen ORDER BY "
                                  u"LfdNr"_s));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            rows.append(
                u"%1 %2 %3 %4 %5 %6"_s.arg(q.Fields(0).AsInteger())
                    .arg(q.Fields(1).AsString().trimmed())
                    .arg(q.Fields(2).AsInteger())
                    .arg(q.Fields(3).AsInteger())
                    .arg(q.Fields(4).AsString().trimmed(), q.Fields(5).AsString().trimmed()));
        }
        return rows;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TUserListItem user;
    QString dir;
    std::map<int, QList<UebergabeDaten::TBeleg>> belegeOf;
};

// ---- The files and the database after four runs -------------------------------------------------

TEST_P(UebergabeTest, FourRunsGiveTheExpectedFilesAndStatuses)
{
    QList<UebergabeDaten::TBeleg> fremde = UebergabeDaten::Fremde();
    UebergabeDaten::Insert(db, fremde);
    const QStringList fremdeBefore = states();

    const struct
    {
        int zeilen, buchungen, steueraufteilungen, anschriften;
    } counts[] = {{29, 23, 2, 2}, {3, 3, 0, 0}, {5, 4, 0, 0}, {2, 1, 0, 0}};
    for (int lauf = 1; lauf <= UebergabeDaten::Laeufe; ++lauf) {
        SCOPED_TRACE(lauf);
        const QList<int> heads = insert(lauf);
        const TUebergabeErgebnis r = run(lauf);
        EXPECT_EQ(r.UebergabeNr, lauf);
        EXPECT_EQ(r.Koepfe, heads);
        EXPECT_EQ(r.Zeilen, counts[lauf - 1].zeilen);
        EXPECT_EQ(r.Buchungen, counts[lauf - 1].buchungen);
        EXPECT_EQ(r.Steueraufteilungen, counts[lauf - 1].steueraufteilungen);
        EXPECT_EQ(r.Anschriften, counts[lauf - 1].anschriften);
        EXPECT_EQ(r.DateiBuchungen, QDir(dir).filePath(u"XXSEQINP"_s));
        EXPECT_EQ(r.DateiSteueraufteilung, QDir(dir).filePath(u"XXSEQISA"_s));
    }
    offerGolden(dir);
    EXPECT_EQ(file(sdBuchungen), golden(sdBuchungen));
    EXPECT_EQ(file(sdSteueraufteilung), golden(sdSteueraufteilung));
    EXPECT_EQ(file(sdAnschriften), golden(sdAnschriften));
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));

    // every row of the runs: status 3, its run's number, today; the user in Aenderungs_ID,
    // or in Freigabe_ID for the line that went into its head's single booking
    for (const auto &[lauf, belege] : belegeOf) {
        for (const UebergabeDaten::TBeleg &b : belege) {
            const bool single = !UebergabeDaten::Einstellungen(lauf).ImmerDivSab &&
                                b.Kopf.Gegenkonto != 0 && b.Zeilen.size() <= 1;
            const TRechnungRow head = InvoiceRows::Row(db, b.Kopf.LfdNr);
            EXPECT_EQ(head.Status.trimmed(), u"3"_s) << head.LfdNr;
            EXPECT_EQ(head.UebergabeNr, lauf) << head.LfdNr;
            EXPECT_EQ(head.UebergabeDat, 20240515) << head.LfdNr;
            EXPECT_EQ(head.Aenderungs_ID.trimmed(), kKuerzel) << head.LfdNr;
            EXPECT_EQ(head.Freigabe_ID.trimmed(), u"BRN"_s) << head.LfdNr;
            for (const TRechnungRow &line : InvoiceRows::Lines(db, b.Kopf.LfdNr)) {
                EXPECT_EQ(line.Status.trimmed(), u"3"_s) << line.LfdNr;
                EXPECT_EQ(line.UebergabeNr, lauf) << line.LfdNr;
                EXPECT_EQ(line.UebergabeDat, 20240515) << line.LfdNr;
                EXPECT_EQ(line.Aenderungs_ID.trimmed(), single ? u"ANN"_s : kKuerzel) << line.LfdNr;
                EXPECT_EQ(line.Freigabe_ID.trimmed(), single ? kKuerzel : u"BRN"_s) << line.LfdNr;
            }
        }
    }
    // the invoices no run may take are as they were
    EXPECT_EQ(states().mid(0, fremdeBefore.size()), fremdeBefore);

    // nothing left: a fifth run writes nothing
    const TUebergabeErgebnis nothing = run(1);
    EXPECT_EQ(nothing.UebergabeNr, 0);
    EXPECT_EQ(nothing.Zeilen, 0);
    EXPECT_EQ(file(sdBuchungen), golden(sdBuchungen));
}

INSTANTIATE_TEST_SUITE_P(Engines, UebergabeTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

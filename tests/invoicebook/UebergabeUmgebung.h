#pragma once

// The suite's database on one engine with the transfer's test data prepared, a user, the
// suite's system files and a fresh interface folder; and the golden files.

#include "UebergabeDaten.h"
#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "fixtures/SystemFiles.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Database.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

namespace UebergabeUmgebung {

using namespace Qt::Literals::StringLiterals;

// The short name of the user who transfers, with a Windows-1252 umlaut.
inline const QString kKuerzel = u"MÜL"_s;

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The expected content of an interface file after the four runs (our own test data,
// compiled into the test as a resource).
inline QByteArray golden(TSchnittstelle datei)
{
    return readFile(u":/uebergabe/"_s + SchnittstellenName(datei));
}

// What run 1 appends to each file: the first part of the golden files.
inline QByteArray goldenLauf1(TSchnittstelle d)
{
    const int lines[] = {23, 2, 2};
    const int length[] = {632, 394, 1276};
    return golden(d).left(lines[d] * (length[d] + 2));
}

// MORVEK_GOLDEN_UPDATE=<folder> writes what a run produced there, to be looked at and
// checked in by hand.
inline void offerGolden(const QString &dir)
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

// The suite's database on one engine with the transfer's test data prepared, a user, and
// a fresh interface folder.
class TUmgebung
{
public:
    bool Open(const QString &engineName)
    {
        // the company names come from the suite's system files
        const QString server = TestSupport::FreshDir(u"uebergabe-server"_s) + u"/"_s;
        if (!SystemFiles::WriteDemoInstallation(server))
            return false;
        SetServerDirectory(server);
        if (!engine.Open(engineName, db, builder))
            return false;
        UseInvoiceBookTableNames(engine.Kind);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitMWST32(QString(), varFiBu, &db);
        UebergabeDaten::Vorbereiten(db, builder);
        UebergabeDaten::KontenlistenFuellen();
        ResetKardoLaufendeNr();
        user.Kuerzel = kKuerzel;
        SetCurrentUser(&user);
        dir = TestSupport::FreshDir(u"uebergabe"_s);
        return true;
    }

    ~TUmgebung()
    {
        SetServerDirectory(QString());
        TFiBuSchnittstelle::SetWriteHook({});
        SetCurrentUser(nullptr);
        DoneMWST32();
        DoneKontenstamm32();
        DoneFirmen32();
        ResetKardoLaufendeNr();
    }

    // The database as another process opens it: the SQLite file or the MariaDB database.
    QString DatenbankFuerProzess() const
    {
        return engine.Kind == dtMySQL ? engine.DatabaseName()
                                      : TestSupport::RunDir() + u"/t/suite/Kardo.db"_s;
    }

    TUebergabeErgebnis Run(int lauf, const TUebergabeHook &hook = {})
    {
        auto firma = UebergabeDaten::Firmeneintrag(lauf);
        TUebergabeStammdaten stammdaten(*firma);
        TFiBuUebergabe uebergabe(db, *firma, stammdaten);
        uebergabe.Einstellungen = UebergabeDaten::Einstellungen(lauf);
        uebergabe.Hook = hook;
        return uebergabe.Ausfuehren(dir);
    }

    QList<int> Insert(int lauf)
    {
        QList<UebergabeDaten::TBeleg> belege = UebergabeDaten::Lauf(lauf);
        const QList<int> heads = UebergabeDaten::Insert(db, belege);
        BelegeOf[lauf] = belege;
        return heads;
    }

    void InsertFremde()
    {
        QList<UebergabeDaten::TBeleg> fremde = UebergabeDaten::Fremde();
        UebergabeDaten::Insert(db, fremde);
    }

    QByteArray File(TSchnittstelle d) const { return readFile(SchnittstellenDatei(dir, d)); }

    // Status, transfer number, transfer date and the two user columns of every row.
    QStringList States()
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

    // A real error of the database, on the run's own connection.
    void FailSql()
    {
        TQuery q(&db);
        q.SQL().Add(u"UPDATE Gibtsnicht SET x = 1"_s);
        q.ExecSQL();
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TUserListItem user;
    QString dir;
    std::map<int, QList<UebergabeDaten::TBeleg>> BelegeOf;
};

} // namespace UebergabeUmgebung

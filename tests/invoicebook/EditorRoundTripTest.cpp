// Every invoice of the demo client through the invoice editor, on both engines: opened as the
// main window opens it and saved without a change, every column of its head and line rows is
// what it was (the change date and user of the head aside); one field changed changes that
// field and what the save derives from it, nothing else; a copy and a reversal, opened and
// saved, hold exactly the columns their command writes.
#include "invoicebook/forms/ufEditRechnung.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/CompanySwitch.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// A row of the invoice table as stored: column -> value as text (texts without the blanks
// that pad their fixed width, numbers with all their digits, NULL as "NULL").
using TStoredRow = std::map<QString, QString>;

// The columns a save sets on the head whatever it changed.
const QStringList kSaveStamp = {u"Aenderungsdatum"_s, u"Aenderungs_ID"_s};

class EditorRoundTripTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"editorroundtrip"_s));
        // the demo client's database (built once per engine and run, then copied)
        DemoClient::MakeDemoMasterData(builder);
        DemoClient::MakeDemoInvoices(builder, DemoClient::DemoInvoiceCounts());
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        // the demo client's settings
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
        TestSupport::Responder().Reset();
    }
    void TearDown() override
    {
        CompanyLists().Reset();
        units.Close();
        ResetMorvekBasisInfos();
        ResetCurrentDatasourceType();
    }

    // The company's lists as the main window's company switch reads them.
    void useCompany(int nummer)
    {
        if (firma && firma->Firmennummer == nummer)
            return;
        firma = SwitchToCompany(db, nummer);
        ASSERT_NE(firma, nullptr) << nummer;
    }

    // Every row of the invoice table by LfdNr; with a head only those of its invoice.
    std::map<int, TStoredRow> storedRows(int head = -1)
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen"_s);
        if (head >= 0)
            q.SQL().Add(u"WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(head));
        q.SQL().Add(u"ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.Open();
        std::map<int, TStoredRow> rows;
        for (; !q.Eof(); q.Next()) {
            TStoredRow row;
            for (const QString &column : RechnungColumns()) {
                const TField *f = q.FindField(column);
                if (!f) {
                    row[column] = u"(fehlt)"_s;
                } else if (f->IsNull()) {
                    row[column] = u"NULL"_s;
                } else if (f->Value().typeId() == QMetaType::QString) {
                    row[column] = TrimTrailing(f->AsString());
                } else {
                    row[column] = QString::number(f->AsFloat(), 'g', 17);
                }
            }
            rows[q.FieldByName(u"LfdNr"_s).AsInteger()] = row;
        }
        return rows;
    }

    // Every row of another table of the invoice book (the one-time addresses, the remarks), as
    // text, in the order of its running number.
    QStringList tableRows(const QString &table)
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  "_s + table + u" ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i)
                values << q.Fields(i).FieldName() + u'=' + TrimTrailing(q.Fields(i).AsString());
            rows << values.join(u' ');
        }
        return rows;
    }

    // The heads of the invoices (no booking templates), in their order.
    struct THead
    {
        int lfdNr, firma, status;
        bool reversal = false; // the negated copy of a reversed invoice
    };
    QList<THead> heads()
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT LfdNr, Firmennummer, Status, Buchungsschluessel FROM  LMRechnungen "
                    u"WHERE KopfsatzLfdNr = 0 AND Firmennummer > 0 ORDER BY Firmennummer, LfdNr"_s);
        MapDataSetTableNames(q);
        q.Open();
        QList<THead> result;
        for (; !q.Eof(); q.Next())
            result.append({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(),
                           int(ParseIntOrZero(q.Fields(2).AsString())),
                           NormalizeBuchungsschluessel(q.Fields(3).AsInteger()) < 0});
        return result;
    }

    // The numbers of the head's lines, in their order.
    QList<int> lineNumbers(int head)
    {
        TQuery q(&db);
        q.SQL().Add(
            u"SELECT LfdNr FROM  LMRechnungen WHERE KopfsatzLfdNr = :Kopf ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Kopf"_s).SetAsInteger(head);
        q.Open();
        QList<int> result;
        for (; !q.Eof(); q.Next())
            result << q.Fields(0).AsInteger();
        return result;
    }
    int lineCount(int head) { return int(lineNumbers(head).size()); }
    static double maxBelegnummer(const std::map<int, TStoredRow> &rows)
    {
        double max = 0;
        for (const auto &[lfdNr, row] : rows) {
            if (row.at(u"Kasse"_s).toInt() == 0)
                max = std::max(max, row.at(u"Belegnummer"_s).toDouble());
        }
        return max;
    }

    // The columns that differ between two states of the rows, "LfdNr column: old -> new";
    // except: columns allowed to differ on the row (by LfdNr).
    static QStringList differences(const std::map<int, TStoredRow> &before,
                                   const std::map<int, TStoredRow> &after,
                                   const std::function<QStringList(int lfdNr)> &except)
    {
        QStringList out;
        for (const auto &[lfdNr, row] : before) {
            const auto now = after.find(lfdNr);
            if (now == after.end()) {
                out << u"%1 gelöscht"_s.arg(lfdNr);
                continue;
            }
            const QStringList allowed = except ? except(lfdNr) : QStringList();
            for (const auto &[column, value] : row) {
                if (allowed.contains(column))
                    continue;
                const QString &other = now->second.at(column);
                if (other != value)
                    out << u"%1 %2: %3 -> %4"_s.arg(lfdNr).arg(column, value, other);
            }
        }
        for (const auto &[lfdNr, row] : after) {
            if (!before.count(lfdNr))
                out << u"%1 neu"_s.arg(lfdNr);
        }
        return out;
    }

    // Opens the invoice as the main window does (the history read-only), in the shown and
    // active editor (its voucher number focused, which the save takes over as if left) unless
    // only its values count; one that cannot be saved is only opened.
    bool open(TfEditRechnung &dlg, const THead &h, bool shown = true)
    {
        useCompany(h.firma);
        if (!dlg.StartEdit(h.lfdNr, 0, 0, IsHistoryStatus(h.status)))
            return false;
        if (dlg.IsReadOnly || !shown)
            return true;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        return QTest::qWaitForWindowActive(&dlg);
    }

    // Hides the editor while it is whole (its fields' exits run on it).
    struct THideOnExit
    {
        TfEditRechnung &dlg;
        ~THideOnExit() { dlg.hide(); }
    };

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    TFirmenListItem *firma = nullptr;
};

TEST_P(EditorRoundTripTest, EveryDemoInvoiceSavedUnchangedKeepsEveryColumn)
{
    const std::map<int, TStoredRow> before = storedRows();
    const QStringList addresses = tableRows(u"KRAnschrift"_s);
    const QStringList remarks = tableRows(u"LMBemerkungen"_s);
    const QList<THead> all = heads();
    ASSERT_GT(all.size(), 500);
    int saved = 0, readOnly = 0;
    QStringList refused;
    QList<int> heads;
    // the editors are not shown: a few hundred windows cost more than the values need (the
    // other tests save shown editors)
    for (const THead &h : all) {
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h, false)) << h.lfdNr;
        heads << h.lfdNr;
        TestSupport::Responder().Reset();
        if (dlg.IsReadOnly) {
            ++readOnly;
            EXPECT_FALSE(dlg.btSaveCloseClick()) << h.lfdNr;
        } else if (dlg.btSaveCloseClick()) {
            ++saved;
        } else {
            refused << u"%1: %2 %3"_s.arg(h.lfdNr).arg(
                dlg.Hinweis(), TestSupport::Responder().Texts().join(u" | "_s));
        }
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
            << h.lfdNr << ": " << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
    }
    EXPECT_TRUE(refused.isEmpty())
        << refused.size() << " refused, first: " << refused.mid(0, 10).join(u"\n"_s).toStdString();
    // every status of the demo: the current ones saved, the history and reversals looked at
    EXPECT_GT(saved, 300);
    EXPECT_GT(readOnly, 150);

    const QStringList changed = differences(before, storedRows(), [&](int lfdNr) {
        return heads.contains(lfdNr) ? kSaveStamp : QStringList();
    });
    // which columns, and the first few
    QStringList columns;
    for (const QString &c : changed) {
        if (!columns.contains(c.section(u' ', 1, 1)))
            columns << c.section(u' ', 1, 1);
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " values changed, in "
                                   << columns.join(u' ').toStdString() << "; first:\n"
                                   << changed.mid(0, 30).join(u"\n"_s).toStdString();
    // the one-time addresses and remarks as they were
    ASSERT_GE(addresses.size(), 5) << "the demo's sundry creditor has its addresses";
    for (const auto &[table, old] :
         {std::pair{u"KRAnschrift"_s, addresses}, std::pair{u"LMBemerkungen"_s, remarks}}) {
        const QStringList now = tableRows(table);
        QStringList gone, come;
        for (const QString &r : old)
            if (!now.contains(r))
                gone << r;
        for (const QString &r : now)
            if (!old.contains(r))
                come << r;
        EXPECT_TRUE(gone.isEmpty() && come.isEmpty())
            << table.toStdString() << "\nwas: " << gone.mid(0, 3).join(u"\n"_s).toStdString()
            << "\nis:  " << come.mid(0, 3).join(u"\n"_s).toStdString();
    }
}

TEST_P(EditorRoundTripTest, OneFieldChangedChangesOnlyItAndWhatFollowsFromIt)
{
    // captured invoices of company 1 with several lines
    QList<THead> candidates;
    for (const THead &h : heads()) {
        if (candidates.size() < 8 && h.firma == 1 && h.status == stErfasst && !h.reversal &&
            lineCount(h.lfdNr) >= 2)
            candidates << h;
    }
    ASSERT_EQ(candidates.size(), 8);
    const std::map<int, TStoredRow> table = storedRows();
    const QStringList voucher = {u"Belegnummer"_s};
    const struct Case
    {
        const char *what;
        std::function<void(TfEditRechnung &)> change;
        QStringList head;  // columns of the head that may change
        QStringList lines; // columns of every line that may change
        int line = -1;     // only this line changes (its columns in lines)
    } cases[] = {
        {"Buchungstext des Kopfs",
         [](TfEditRechnung &d) {
             QLineEdit *edit = child<QComboBox>(&d, u"cbText"_s)->lineEdit();
             edit->setFocus();
             edit->end(false);
             for (const QChar c : u" (geprüft)"_s) {
                 QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                 QApplication::sendEvent(edit, &press);
             }
         },
         {u"Buchungstext"_s},
         {}},
        {"Fremdbelegnummer",
         [](TfEditRechnung &d) { TestSupport::typeInto(&d, u"edFremdbeleg"_s, u"RE-NEU-4711"_s); },
         {u"Fremdbelegnummer"_s},
         {u"Fremdbelegnummer"_s}},
        {"Auftrag",
         [](TfEditRechnung &d) { TestSupport::typeInto(&d, u"edAuftrag"_s, u"A-9999"_s); },
         {u"Auftragsnummer"_s},
         {u"Auftragsnummer"_s}},
        {"Belegnummer",
         [](TfEditRechnung &d) {
             TestSupport::typeInto(&d, u"edBelegNr"_s, u"977001"_s);
             TestSupport::leave(&d, u"edBelegNr"_s);
         },
         voucher, voucher},
        {"Buchungsperiode",
         [](TfEditRechnung &d) {
             TestSupport::typeInto(&d, u"edBuchPer"_s, u"13.2023"_s);
             TestSupport::leave(&d, u"edBuchPer"_s);
         },
         {u"Buchungsperiode"_s},
         {u"Buchungsperiode"_s}},
        {"Text der ersten Zeile",
         [](TfEditRechnung &d) {
             TRechZeile z = d.Zeilen().Zeile(0);
             z.Text = u"Zeile geändert"_s;
             d.Zeilen().Setzen(0, z);
         },
         {},
         {u"Buchungstext"_s},
         0},
        {"Gegenkonto der zweiten Zeile",
         [](TfEditRechnung &d) {
             TRechZeile z = d.Zeilen().Zeile(1);
             // as the line editor leaves a typed account
             z.Gegenkonto = z.GegenkontoWert() == 4930 ? u"3400.0"_s : u"4930.0"_s;
             d.Zeilen().Setzen(1, z);
         },
         // the head holds the lines' common contra account
         {u"Gegenkonto"_s},
         {u"Gegenkonto"_s},
         1},
        {"Zuordnungstext",
         [](TfEditRechnung &d) {
             auto *combo = child<QComboBox>(&d, u"cbZuordnungstext"_s);
             ASSERT_GT(combo->count(), 1);
             TestSupport::choose(combo, combo->currentIndex() == 0 ? 1 : 0);
         },
         {u"Zuordnungstext"_s},
         {u"Zuordnungstext"_s}},
    };
    int next = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const THead h = candidates[next++];
        const std::map<int, TStoredRow> before = storedRows(h.lfdNr);
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h));
        TestSupport::Responder().Reset();
        c.change(dlg);
        ASSERT_TRUE(dlg.btSaveCloseClick())
            << dlg.Hinweis().toStdString()
            << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
        const QList<int> lines = lineNumbers(h.lfdNr);
        const std::map<int, TStoredRow> after = storedRows(h.lfdNr);
        const QStringList changed = differences(before, after, [&](int lfdNr) {
            if (lfdNr == h.lfdNr)
                return kSaveStamp + c.head;
            if (!lines.contains(lfdNr) || (c.line >= 0 && lines.indexOf(lfdNr) != c.line))
                return QStringList();
            return c.lines;
        });
        EXPECT_TRUE(changed.isEmpty()) << changed.join(u"\n"_s).toStdString();
        // and the field did change
        const int row = c.line >= 0 ? lines[c.line] : h.lfdNr;
        const QString column = c.line >= 0 ? c.lines.first() : c.head.first();
        EXPECT_NE(after.at(row).at(column), before.at(row).at(column)) << column.toStdString();
    }
    // the other invoices are as they were
    QList<int> changedInvoices;
    for (const THead &h : candidates)
        changedInvoices << h.lfdNr;
    const QStringList others = differences(table, storedRows(), [&](int lfdNr) {
        const TStoredRow &row = table.at(lfdNr);
        const int head = row.at(u"KopfsatzLfdNr"_s).toInt();
        return changedInvoices.contains(head != 0 ? head : lfdNr) ? RechnungColumns()
                                                                  : QStringList();
    });
    EXPECT_TRUE(others.isEmpty()) << others.mid(0, 20).join(u"\n"_s).toStdString();
}

// A stored invoice shows every field of its head: the external voucher and order numbers, a
// currency the company does not hold (which the save names instead of dropping it).
TEST_P(EditorRoundTripTest, TheHeadShowsWhatItHoldsAndKeepsACurrencyTheCompanyLacks)
{
    QList<THead> all = heads();
    const auto first = [&](const std::function<bool(const TStoredRow &)> &test) {
        const std::map<int, TStoredRow> rows = storedRows();
        for (const THead &h : all) {
            if (h.firma == 1 && h.status == stErfasst && !h.reversal && test(rows.at(h.lfdNr)))
                return h;
        }
        ADD_FAILURE() << "no such invoice in the demo";
        return THead{-1, 0, 0, false};
    };
    const THead ausgang = first([](const TStoredRow &r) {
        return !r.at(u"Auftragsnummer"_s).trimmed().isEmpty() &&
               !r.at(u"Fremdbelegnummer"_s).trimmed().isEmpty();
    });
    ASSERT_GT(ausgang.lfdNr, 0);
    const TStoredRow stored = storedRows().at(ausgang.lfdNr);
    {
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, ausgang));
        EXPECT_EQ(child<QLineEdit>(&dlg, u"edFremdbeleg"_s)->text(),
                  stored.at(u"Fremdbelegnummer"_s));
        EXPECT_EQ(child<QLineEdit>(&dlg, u"edAuftrag"_s)->text(), stored.at(u"Auftragsnummer"_s));
        // "nächster Beleg" empties them for the new invoice
        ASSERT_TRUE(dlg.btSaveCloseClick());
        dlg.StartAppend(1, 0, 0, 0, QString(), -1);
        EXPECT_TRUE(child<QLineEdit>(&dlg, u"edFremdbeleg"_s)->text().isEmpty());
        EXPECT_TRUE(child<QLineEdit>(&dlg, u"edAuftrag"_s)->text().isEmpty());
    }

    // the company holds no pound sterling
    const THead euro = first([](const TStoredRow &r) { return r.at(u"Waehrung"_s) == u"EUR"_s; });
    ASSERT_GT(euro.lfdNr, 0);
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Waehrung = 'GBP' WHERE LfdNr = %1 OR "
                             u"KopfsatzLfdNr = %1"_s.arg(euro.lfdNr)));
    const std::map<int, TStoredRow> before = storedRows();
    TfEditRechnung dlg(db);
    const THideOnExit hide{dlg};
    ASSERT_TRUE(open(dlg, euro));
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbWaehrung"_s)->currentText(), u"GBP"_s);
    EXPECT_EQ(dlg.Kopf().Row.Waehrung.trimmed(), u"GBP"_s);
    TestSupport::Responder().Reset();
    EXPECT_FALSE(dlg.btSaveCloseClick());
    EXPECT_TRUE(dlg.Hinweis().contains(u"GBP"_s)) << dlg.Hinweis().toStdString();
    EXPECT_TRUE(dlg.Hinweis().startsWith(u"Währung:"_s)) << dlg.Hinweis().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(&dlg, u"cbWaehrung"_s));
    EXPECT_TRUE(differences(before, storedRows(), {}).isEmpty());
    // a currency of the company is saved with its rate
    TestSupport::choose(child<QComboBox>(&dlg, u"cbWaehrung"_s),
                        child<QComboBox>(&dlg, u"cbWaehrung"_s)->findText(u"EUR"_s));
    EXPECT_TRUE(dlg.btSaveCloseClick()) << dlg.Hinweis().toStdString();
    EXPECT_EQ(storedRows().at(euro.lfdNr).at(u"Waehrung"_s), u"EUR"_s);
}

// "Kopieren" and "Stornieren" write the columns of their command and take the others from
// the source; the copy opened and saved unchanged keeps every number of it (only the rate,
// value date and stamp follow the copy's new voucher date).
TEST_P(EditorRoundTripTest, CopyAndReversalWriteTheirColumnsAndTheCopySavesUnchanged)
{
    const int today = DateToIntDate(Date());
    const QList<THead> all = heads();
    const auto pick = [&](int status) {
        for (const THead &h : all) {
            if (h.firma == 1 && h.status == status && !h.reversal && lineCount(h.lfdNr) >= 2)
                return h;
        }
        ADD_FAILURE() << "no invoice of status " << status;
        return THead{-1, 0, 0, false};
    };
    for (const TCopyOrReverseMode mode : {cmCopy, cmReverse}) {
        SCOPED_TRACE(mode == cmCopy ? "Kopieren" : "Stornieren");
        const THead source = pick(mode == cmCopy ? stErfasst : stUebergeben);
        ASSERT_GT(source.lfdNr, 0);
        useCompany(1);
        const std::map<int, TStoredRow> before = storedRows();
        const int copy = CopyOrReverseBeleg(db, source.lfdNr, mode);
        ASSERT_GT(copy, 0);
        const std::map<int, TStoredRow> after = storedRows();
        const QList<int> sourceRows = QList<int>{source.lfdNr} + lineNumbers(source.lfdNr);
        const QList<int> copyRows = QList<int>{copy} + lineNumbers(copy);
        ASSERT_EQ(copyRows.size(), sourceRows.size());
        const double belegnummer = mode == cmCopy
                                       ? maxBelegnummer(before) + 1
                                       : before.at(source.lfdNr).at(u"Belegnummer"_s).toDouble();
        for (int i = 0; i < sourceRows.size(); ++i) {
            SCOPED_TRACE(i);
            const TStoredRow &from = before.at(sourceRows[i]);
            const TStoredRow &to = after.at(copyRows[i]);
            const int sign = mode == cmCopy ? 1 : -1;
            const int key = from.at(u"Buchungsschluessel"_s).toInt() * sign;
            const std::map<QString, QString> written = {
                {u"LfdNr"_s, QString::number(copyRows[i])},
                {u"KopfsatzLfdNr"_s, QString::number(i == 0 ? 0 : copy)},
                {u"BelegDat"_s, QString::number(today)},
                {u"BuchDat"_s, QString::number(today)},
                {u"Status"_s, u"0"_s},
                {u"Belegnummer"_s, QString::number(belegnummer, 'g', 17)},
                {u"Buchungsschluessel"_s, QString::number(key < 0 ? key + 100 : key)},
                {u"Herkunft"_s, mode == cmCopy ? u"0"_s : QString::number(sourceRows[i])},
                {u"UebergabeNr"_s, u"0"_s},
                {u"UebergabeDat"_s, u"0"_s},
                {u"HatBemerkung"_s, u"0"_s},
                {u"Lfd_Nr_Adresse"_s, u"0"_s},
                {u"Aenderungsdatum"_s, QString::number(today)},
                {u"Aenderungs_ID"_s, UserKuerzel()},
                {u"Freigabe_ID"_s, QString()},
            };
            for (const auto &[column, value] : from) {
                QString expected = value;
                if (const auto w = written.find(column); w != written.end())
                    expected = w->second;
                else if (sign < 0 &&
                         QStringList{u"Bruttobetrag"_s, u"Steuerbetrag"_s, u"BetragSkontofaehig"_s,
                                     u"FW_Betrag"_s, u"Menge"_s}
                             .contains(column) &&
                         value.toDouble() != 0)
                    expected = QString::number(-value.toDouble(), 'g', 17);
                EXPECT_EQ(to.at(column), expected) << column.toStdString();
            }
        }
        if (mode == cmReverse)
            continue;
        // the copy as the main window opens it next, saved without a change
        const THead opened{copy, 1, stErfasst, false};
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, opened));
        // it shows the source's external number, which the save asks about
        const QString fremd = before.at(source.lfdNr).at(u"Fremdbelegnummer"_s);
        EXPECT_EQ(child<QLineEdit>(&dlg, u"edFremdbeleg"_s)->text(), fremd);
        TestSupport::Responder().Reset();
        TestSupport::Responder().answers = {mrIgnore};
        ASSERT_TRUE(dlg.btSaveCloseClick())
            << dlg.Hinweis().toStdString()
            << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
        if (!fremd.isEmpty()) {
            EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
            EXPECT_TRUE(TestSupport::Responder().Texts().value(0).startsWith(
                u"Fremdbelegnummer existiert bereits"_s));
        }
        const QStringList changed = differences(after, storedRows(), [&](int lfdNr) {
            QStringList allowed = {u"Kursdatum"_s, u"Valutadatum"_s, u"Kurs"_s, u"Bruttobetrag"_s};
            if (lfdNr == copy)
                allowed << kSaveStamp;
            return copyRows.contains(lfdNr) ? allowed : QStringList();
        });
        EXPECT_TRUE(changed.isEmpty()) << changed.join(u"\n"_s).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EditorRoundTripTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

// Every invoice of the demo client through the invoice editor, on both engines: opened as the
// main window opens it, each of its lines opened on every road that opens a line and
// confirmed without a change, saved: every column of its head and line rows is what it was
// (the change date and user of the head aside); the same for the copy of every invoice. A
// contra account the user changes brings its proposals; one field changed changes that field
// and what the save derives from it, nothing else; a copy and a reversal hold exactly the
// columns their command writes; stored head values the company does not capture are kept or
// named; a line whose tax key the tax table lacks is refused by the check and the transfer,
// and by the save where the user changed it (an unchanged save keeps it and names it).
#include "invoicebook/forms/ufEditRechnung.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechzeileInPlace.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/CompanySwitch.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// A row of the invoice table as stored: column -> value as text (texts without the blanks
// that pad their fixed width, numbers with all their digits, NULL as "NULL").
using TStoredRow = std::map<QString, QString>;

// The columns a save sets on the head whatever it changed.
const QStringList kSaveStamp = {u"Aenderungsdatum"_s, u"Aenderungs_ID"_s};
// The columns of a copy that follow its new voucher date when it is saved: the rate of that
// date and the home amount at it.
const QStringList kCopyRate = {u"Kursdatum"_s, u"Kurs"_s, u"Bruttobetrag"_s};

// The values of a line that the save stores (the names and the template index are only
// shown), "column value".
QStringList ZeilenWerte(const TRechZeile &z)
{
    return {u"Brutto "_s + BetragText(z.Brutto),
            u"USt "_s + Trim(z.UStSchl),
            u"Netto "_s + BetragText(z.Netto),
            u"Steuer "_s + BetragText(z.Steuer),
            u"Gegenkonto "_s + z.Gegenkonto,
            u"KTR "_s + z.KTR,
            u"KST "_s + z.KST,
            u"Text "_s + z.Text,
            u"Menge "_s + QString::number(z.Menge, 'g', 17),
            u"ME "_s + z.ME};
}

// What the line editor shows of a line, "field value", as the editor puts a line into its
// fields: the fields OK reads back. The assistant's editor shows only the amounts, the text
// and the quantity (its template stands for key, account and cost objects).
QStringList FeldWerte(const TRechZeile &z, bool assistent)
{
    QStringList werte = {
        u"pnlBrutto "_s + BetragText(z.Brutto), u"edNetto "_s + BetragText(z.Netto),
        u"edSteuer "_s + BetragText(z.Steuer),  u"edText "_s + z.Text,
        u"edMenge "_s + MengeText(z.Menge),     u"lbME "_s + z.ME};
    if (assistent)
        return werte;
    int key = 0;
    const bool hasKey = z.UStSchlNr(key);
    return werte + QStringList{u"edUstSchl "_s +
                                   (hasKey ? QString::number(std::abs(key)) : Trim(z.UStSchl)),
                               u"edGegenkonto "_s + z.Gegenkonto, u"edKTR "_s + z.KTR,
                               u"edKST "_s + z.KST};
}
QStringList FeldWerte(TRechzeileInPlace &editor)
{
    const auto text = [&](const char16_t *name) {
        const QString n = QString::fromUtf16(name);
        if (auto *e = editor.findChild<QLineEdit *>(n))
            return n + u' ' + e->text();
        if (auto *l = editor.findChild<QLabel *>(n))
            return n + u' ' + l->text().trimmed();
        return n + u" (fehlt)"_s;
    };
    QStringList werte = {text(u"pnlBrutto"), text(u"edNetto"), text(u"edSteuer"),
                         text(u"edText"),    text(u"edMenge"), text(u"lbME")};
    if (!dynamic_cast<TfEditRechzeileNeu *>(&editor))
        return werte;
    return werte +
           QStringList{text(u"edUstSchl"), text(u"edGegenkonto"), text(u"edKTR"), text(u"edKST")};
}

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
        // (a few thousand rows, read many times: each row is a copy of one with every column,
        // filled in the columns' order with the fields found once)
        TStoredRow columns;
        for (const QString &column : RechnungColumns())
            columns[column];
        std::vector<const TField *> fields;
        for (const auto &[column, value] : columns)
            fields.push_back(q.FindField(column));
        const TField &lfdNr = q.FieldByName(u"LfdNr"_s);
        std::map<int, TStoredRow> rows;
        for (; !q.Eof(); q.Next()) {
            TStoredRow row = columns;
            auto field = fields.cbegin();
            for (auto &[column, value] : row) {
                const TField *f = *field++;
                if (!f) {
                    value = u"(fehlt)"_s;
                } else if (f->IsNull()) {
                    value = u"NULL"_s;
                } else if (f->Value().typeId() == QMetaType::QString) {
                    value = TrimTrailing(f->AsString());
                } else {
                    value = QString::number(f->AsFloat(), 'g', 17);
                }
            }
            rows[lfdNr.AsInteger()] = std::move(row);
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
    // The first current invoice of the company with two lines or more (lfdNr -1: none).
    THead offeneRechnung(const QList<THead> &all, int nummer)
    {
        for (const THead &h : all) {
            if (h.firma == nummer && h.status == stErfasst && !h.reversal &&
                lineCount(h.lfdNr) >= 2)
                return h;
        }
        return {-1, nummer, 0, false};
    }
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

    // Opens the row as Enter in the line list, its double click and "Bearbeiten" do (the
    // assistant's editor for a line that matches a booking template while the assistant is
    // on, else the line editor) and confirms it as a user who changes nothing (or only what
    // change types): every field left in turn, as Tab leaves it, then OK. "" when the line was
    // taken; else why it was refused (its hint, else the messages shown), and the editor is left.
    // felder: what the editor's fields showed when OK was pressed (FeldWerte).
    static QString ZeileBestaetigen(TfEditRechnung &dlg, int row,
                                    const std::function<void(TRechzeileInPlace &)> &change = {},
                                    QStringList *felder = nullptr)
    {
        QString grund = u"kein Zeileneditor"_s;
        TestSupport::Responder().Reset();
        dlg.dblRechAufteilung()->SelectRow(row);
        QTimer inEditor; // goes with this call when no editor came
        inEditor.setSingleShot(true);
        QObject::connect(&inEditor, &QTimer::timeout, &dlg, [&] {
            auto *editor = dlg.findChild<TRechzeileInPlace *>();
            if (!editor)
                return;
            if (change)
                change(*editor);
            // the editors are not shown (a few thousand lines): no focus moves by itself
            for (QWidget *w = editor->nextInFocusChain();
                 w && w != editor && w != editor->btOK && editor->isAncestorOf(w);
                 w = w->nextInFocusChain()) {
                if (w->isEnabled() && w->isVisibleTo(editor) && (w->focusPolicy() & Qt::TabFocus)) {
                    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                    QApplication::sendEvent(w, &out);
                }
            }
            if (felder)
                *felder = FeldWerte(*editor);
            editor->btOK->click();
            if (editor->ModalResult() == mrOk) {
                grund.clear();
                return;
            }
            grund = !editor->Hinweis().isEmpty() ? editor->Hinweis()
                                                 : TestSupport::Responder().Texts().join(u" | "_s);
            editor->Done(mrCancel);
        });
        inEditor.start(0);
        dlg.dblRechAufteilungKey_Enter();
        return grund;
    }

    // The lines of the open invoice, each opened on the roads (the line editor from the list;
    // with the assistant on, its editor for a line that matches a template) and confirmed
    // without a change: a refusal is listed in refused, a cell the road changed or a message
    // shown for a taken line in changed; a field that showed another value than the line holds
    // when OK was pressed (a refused line too) in changed.
    void ZeilenWege(TfEditRechnung &dlg, const QString &invoice, QStringList &refused,
                    QStringList &changed)
    {
        auto *assistent = child<QToolButton>(&dlg, u"sbAssistent"_s);
        for (const bool mitAssistent : {false, true}) {
            if (mitAssistent && !assistent->isEnabled())
                continue;
            assistent->setChecked(mitAssistent);
            for (int row = 0; row < dlg.Zeilen().Count(); ++row) {
                const TRechZeile before = dlg.Zeilen().Zeile(row);
                if (mitAssistent && before.BuchArt == -1)
                    continue; // the line editor again
                const QString where =
                    u"%1, Zeile %2 (lfd. Nr. %3, Gegenkonto %4)%5"_s.arg(invoice)
                        .arg(row + 1)
                        .arg(before.LfdNr)
                        .arg(before.Gegenkonto, mitAssistent ? u", Assistent"_s : QString());
                ++lines;
                if (mitAssistent)
                    ++assistentLines;
                QStringList felder;
                const QString grund = ZeileBestaetigen(dlg, row, {}, &felder);
                const QStringList gezeigt = FeldWerte(before, mitAssistent);
                for (int i = 0; i < felder.size() && i < gezeigt.size(); ++i) {
                    if (felder[i] != gezeigt[i])
                        changed << where + u": "_s + gezeigt[i] + u" -> "_s +
                                       felder[i].section(u' ', 1);
                }
                // (a copy takes the day's voucher date: the demo books on no account locked
                // then)
                if (!grund.isEmpty()) {
                    refused << where + u": "_s + grund;
                } else if (!TestSupport::Responder().Texts().isEmpty()) {
                    changed << where + u": "_s + TestSupport::Responder().Texts().join(u" | "_s);
                }
                const QStringList was = ZeilenWerte(before);
                const QStringList now = ZeilenWerte(dlg.Zeilen().Zeile(row));
                for (int i = 0; i < was.size(); ++i) {
                    if (was[i] != now[i])
                        changed << where + u": "_s + was[i] + u" -> "_s + now[i].section(u' ', 1);
                }
            }
        }
        assistent->setChecked(false);
    }
    int lines = 0;          // the lines the roads confirmed
    int assistentLines = 0; // of them, in the assistant's editor

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    TFirmenListItem *firma = nullptr;
};

// Every demo invoice opened as the main window opens it and saved without a change; before
// the save, every line of an invoice that can be edited is opened on every road that opens a
// line and confirmed without a change. The lines of the transferred and reversed invoices,
// which open read-only, reach a line editor through "Kopieren": the copy opened, each of its
// lines confirmed, the copy saved. (The copies of the current invoices would hold no line
// the roads did not confirm already, at twice the time.) Every column of every head and line
// is what it was: the change date and user of a head aside, and a copy's rate, which follows
// its new voucher date. The demo's values are joined by stored ones the company's settings
// do not capture: a branch where the company keeps none, value dates apart from the voucher
// date where the company captures none; and a percentage the tax table no longer gives for
// the line's key at the voucher date, which no save rewrites; a line on a booking template
// without a text and a unit of its own. The roads of a line run on what the editor read, in
// memory: SQLite walks them on every line; MariaDB, whose own part is the read and the save
// of every line, on the lines of the invoices with those stored values and of a copy a company.
TEST_P(EditorRoundTripTest, EveryDemoInvoiceAndLineOnEveryRoadKeepsEveryColumn)
{
    QList<THead> all = heads();
    ASSERT_GT(all.size(), 500);
    const bool everyRoad = std::string_view(GetParam()) == "sqlite";
    QList<int> withStoredValues; // the heads of the invoices with the values planted
    {
        const auto plant = [&](int firma, const QString &set) {
            const THead h = offeneRechnung(all, firma);
            ASSERT_GT(h.lfdNr, 0) << "no invoice of company " << firma;
            withStoredValues << h.lfdNr;
            db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET %1 WHERE LfdNr = %2 OR "
                                     u"KopfsatzLfdNr = %2"_s.arg(set)
                                         .arg(h.lfdNr)));
        };
        plant(2, u"Filiale = 3"_s);
        // and a rate of the line's key that the table no longer gives at the voucher date
        plant(1, u"Valutadatum = 20991230, UStProz = 16"_s);
        plant(3, u"Valutadatum = 20991231"_s);
        // a line the assistant opens (it matches a template) without a text and a unit of
        // its own: the template's are proposals, not its values
        bool planted = false;
        for (const THead &h : all) {
            if (planted || h.status != stErfasst || h.reversal)
                continue;
            TfEditRechnung dlg(db);
            ASSERT_TRUE(open(dlg, h, false)) << h.lfdNr;
            for (int row = 0; !planted && row < dlg.Zeilen().Count(); ++row) {
                const TRechZeile &z = dlg.Zeilen().Zeile(row);
                if (z.BuchArt == -1 || z.Text.isEmpty())
                    continue;
                // (the invoice's other lines and its head without a unit, and so without a
                // quantity, as well, which the head takes from its lines)
                db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Buchungstext = '' WHERE "
                                         u"LfdNr = %1"_s.arg(z.LfdNr)));
                db.Execute(
                    MapTableNames(u"UPDATE  LMRechnungen SET Mengeneinheit = '', Menge = "
                                  u"0 WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(h.lfdNr)));
                planted = true;
                withStoredValues << h.lfdNr;
            }
        }
        EXPECT_TRUE(planted) << "no line of the demo matches a booking template";
    }
    const std::map<int, TStoredRow> before = storedRows();
    const QStringList addresses = tableRows(u"KRAnschrift"_s);
    const QStringList remarks = tableRows(u"LMBemerkungen"_s);
    int saved = 0, readOnly = 0;
    QStringList refused, changed;
    QList<int> heads;
    // the editors are not shown: a few thousand windows cost more than the values need (the
    // other tests use shown editors)
    for (const THead &h : all) {
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h, false)) << h.lfdNr;
        heads << h.lfdNr;
        const QString invoice =
            u"Beleg %1 (lfd. Nr. %2, Firma %3)"_s.arg(before.at(h.lfdNr).at(u"Belegnummer"_s))
                .arg(h.lfdNr)
                .arg(h.firma);
        if (dlg.IsReadOnly) {
            ++readOnly;
            EXPECT_FALSE(dlg.btSaveCloseClick()) << h.lfdNr;
            continue;
        }
        if (everyRoad || withStoredValues.contains(h.lfdNr))
            ZeilenWege(dlg, invoice, refused, changed);
        TestSupport::Responder().Reset();
        if (dlg.btSaveCloseClick())
            ++saved;
        else
            refused << invoice + u": "_s + dlg.Hinweis() + u' ' +
                           TestSupport::Responder().Texts().join(u" | "_s);
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
            << h.lfdNr << ": " << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
    }
    // every status of the demo: the current ones saved, the history and reversals looked at
    EXPECT_GT(saved, 300);
    EXPECT_GT(readOnly, 150);

    const auto expectSame = [](const char *what, const QStringList &differences) {
        QStringList columns;
        for (const QString &c : differences) {
            if (!columns.contains(c.section(u' ', 1, 1)))
                columns << c.section(u' ', 1, 1);
        }
        EXPECT_TRUE(differences.isEmpty())
            << what << ": " << differences.size() << " values changed, in "
            << columns.join(u' ').toStdString() << "; first:\n"
            << differences.mid(0, 30).join(u"\n"_s).toStdString();
    };
    expectSame("Rechnungen", differences(before, storedRows(), [&](int lfdNr) {
                   return heads.contains(lfdNr) ? kSaveStamp : QStringList();
               }));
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

    // "Kopieren": the copy opened as the main window opens it next, its lines confirmed, saved
    int copies = 0;
    QStringList copyChanged;
    QList<int> copyWalked; // the companies with a copy whose lines took the roads
    for (const THead &h : all) {
        if (h.reversal || !IsHistoryStatus(h.status))
            continue;
        useCompany(h.firma);
        const int copy = CopyOrReverseBeleg(db, h.lfdNr, cmCopy);
        ASSERT_GT(copy, 0) << h.lfdNr;
        ++copies;
        const std::map<int, TStoredRow> written = storedRows(copy);
        const QString invoice = u"Kopie %1 von Beleg %2 (lfd. Nr. %3, Firma %4)"_s.arg(copy)
                                    .arg(before.at(h.lfdNr).at(u"Belegnummer"_s))
                                    .arg(h.lfdNr)
                                    .arg(h.firma);
        {
            TfEditRechnung dlg(db);
            const THideOnExit hide{dlg};
            ASSERT_TRUE(open(dlg, {copy, h.firma, stErfasst, false}, false));
            // (MariaDB: the lines of a copy of each company)
            if (everyRoad || !copyWalked.contains(h.firma)) {
                copyWalked << h.firma;
                ZeilenWege(dlg, invoice, refused, changed);
            }
            // the copy's external number is its source's, which the save asks about
            TestSupport::Responder().Reset();
            TestSupport::Responder().answers = {mrIgnore};
            if (!dlg.btSaveCloseClick())
                refused << invoice + u": "_s + dlg.Hinweis() + u' ' +
                               TestSupport::Responder().Texts().join(u" | "_s);
            const bool fremd = !written.at(copy).at(u"Fremdbelegnummer"_s).isEmpty();
            const QStringList texts = TestSupport::Responder().Texts();
            EXPECT_EQ(texts.size(), fremd ? 1 : 0)
                << invoice.toStdString() << ": " << texts.join(u" | "_s).toStdString();
            if (fremd && !texts.isEmpty())
                EXPECT_TRUE(texts.first().startsWith(u"Fremdbelegnummer existiert bereits"_s))
                    << texts.first().toStdString();
        }
        copyChanged << differences(written, storedRows(copy), [&](int lfdNr) {
            return lfdNr == copy ? kCopyRate + kSaveStamp : kCopyRate;
        });
    }
    EXPECT_GT(copies, 150);
    expectSame("Kopien", copyChanged);

    EXPECT_TRUE(refused.isEmpty()) << refused.size() << " refused, first:\n"
                                   << refused.mid(0, 20).join(u"\n"_s).toStdString();
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " changed on a road, first:\n"
                                   << changed.mid(0, 30).join(u"\n"_s).toStdString();
    EXPECT_GT(lines, everyRoad ? 1100 : 10);
    EXPECT_GT(assistentLines, 0);
    std::cout << lines << " lines confirmed, " << assistentLines
              << " of them in the assistant's editor\n";
}

// A contra account the user changes to brings its proposals into the line: its tax key (the
// gross split again by it), its fixed cost centre, its quantity unit; an account without tax
// takes the key, the tax, the cost objects and the quantity away. A line on an account whose
// proposals differ from what the line holds, opened and confirmed without a change, keeps
// every value but a key the account no longer allows: the first OK writes the account's key
// and says so (the line would fail every later check), the second takes it; the save stores
// what the line shows.
TEST_P(EditorRoundTripTest, AContraAccountTheUserChangesBringsItsProposals)
{
    const THead h = offeneRechnung(heads(), 1);
    ASSERT_GT(h.lfdNr, 0);
    useCompany(1);
    const int zeile = lineNumbers(h.lfdNr).first();
    const TStoredRow stored = storedRows(h.lfdNr).at(zeile);
    const TDateTime heute = Date();
    // two expense accounts of the company open for booking, with the rules of the cases
    // written into the lists the company switch read (the demo's own may change)
    QList<TKontenListItem *> konten;
    for (int i = 0; CompanyLists().Sachkonten && i < CompanyLists().Sachkonten->Count(); ++i) {
        TKontenListItem *k = CompanyLists().Sachkonten->Items(i);
        if (konten.size() < 2 && k->Satzart == 0 && k->Kontenart == 3 &&
            k->Kontonummer != stored.at(u"Gegenkonto"_s).toInt() && !k->IsLocked(heute) &&
            !k->IsDeleted(heute) && !k->WillBeDeleted(heute) &&
            FindGegenkonto(firma, k->Kontonummer, 0) == k)
            konten << k;
    }
    ASSERT_EQ(konten.size(), 2);
    // a cost centre the line editor finds
    const TKSTListItem *kst = nullptr;
    for (int i = 0; !kst && i < KSTListe().Count(); ++i) {
        const TKSTListItem *item = KSTListe().Items(i);
        if (item->KST > 0 && !item->IsLocked(heute) && FindKSTItem(firma, item->KST, 0x1E) == item)
            kst = item;
    }
    ASSERT_NE(kst, nullptr);
    // the rules of an account, put back when the test ends
    struct TRegeln
    {
        explicit TRegeln(TKontenListItem *k)
            : konto(k), ust(k->UStSchl), ohne(k->OhneUst), fix(k->FixKST), menge(k->Menge),
              me(k->Mengeneinheit), kore(k->KostenrechnungSZ)
        {}
        ~TRegeln()
        {
            konto->UStSchl = ust;
            konto->OhneUst = ohne;
            konto->FixKST = fix;
            konto->Menge = menge;
            konto->Mengeneinheit = me;
            konto->KostenrechnungSZ = kore;
        }
        TKontenListItem *konto;
        qint16 ust;
        bool ohne;
        int fix, menge;
        QString me;
        bool kore;
    };
    const TRegeln a(konten[0]), b(konten[1]);
    a.konto->UStSchl = 2;
    a.konto->OhneUst = false;
    a.konto->FixKST = kst->KST;
    a.konto->Menge = 1;
    a.konto->Mengeneinheit = u"kg"_s;
    a.konto->KostenrechnungSZ = true;
    b.konto->UStSchl = 0;
    b.konto->OhneUst = true;
    b.konto->FixKST = 0;
    b.konto->Menge = 0;
    b.konto->KostenrechnungSZ = false;

    const QString kstText = KontoZelle(kst->KST, firma->KORESatzart);
    const auto steuer = [](double brutto, double prozent) {
        return double(std::llround(brutto * prozent / (100 + prozent) * 100)) / 100;
    };
    TfEditRechnung dlg(db);
    const THideOnExit hide{dlg};
    ASSERT_TRUE(open(dlg, h, false));
    const TRechZeile line = dlg.Zeilen().Zeile(0);
    ASSERT_EQ(line.LfdNr, zeile);
    const double brutto = line.Brutto;
    const struct Step
    {
        const char *what;
        TKontenListItem *typed; // nullptr: confirmed without a change
        std::function<void()> before;
        QString key, kst, me;
        double tax;
        double menge;
        bool korrigiert = false; // the first OK corrects the key, the second takes the line
    } steps[] = {
        {"the account with a key, a cost centre and a unit",
         a.konto,
         {},
         u"2"_s,
         kstText,
         u"kg"_s,
         steuer(brutto, 7),
         line.Menge},
        {"its rules changed, the line confirmed as it is: the key is the account's", nullptr,
         [&] {
             a.konto->UStSchl = 1;
             a.konto->FixKST = 0;
             a.konto->Mengeneinheit = u"m"_s;
         },
         u"1"_s, kstText, u"kg"_s, steuer(brutto, 19), line.Menge, true},
        {"an account without tax", b.konto, {}, QString(), QString(), QString(), 0, 0},
        {"the first account again, with its rules as they are now",
         a.konto,
         {},
         u"1"_s,
         QString(),
         u"m"_s,
         steuer(brutto, 19),
         0},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.before)
            st.before();
        QString ersterOk;
        const QString grund = ZeileBestaetigen(dlg, 0, [&](TRechzeileInPlace &editor) {
            if (st.typed)
                TestSupport::typeInto(static_cast<TfEditRechzeileNeu &>(editor).edGegenkonto,
                                      KontoToStr(st.typed->Kontonummer, true));
            if (st.korrigiert) {
                editor.btOK->click();
                ersterOk = editor.ModalResult() == mrOk
                               ? u"angenommen"_s
                               : TestSupport::Responder().Texts().join(u" | "_s);
            }
        });
        ASSERT_TRUE(grund.isEmpty()) << grund.toStdString();
        if (st.korrigiert)
            EXPECT_TRUE(ersterOk.contains(u"Der Steuerschlüssel wurde korrigiert"_s))
                << ersterOk.toStdString();
        const TRechZeile z = dlg.Zeilen().Zeile(0);
        EXPECT_EQ(z.GegenkontoWert(), (st.typed ? st.typed : a.konto)->Kontonummer);
        EXPECT_EQ(Trim(z.UStSchl), st.key);
        EXPECT_DOUBLE_EQ(z.Brutto, brutto);
        EXPECT_DOUBLE_EQ(z.Steuer, st.tax);
        EXPECT_DOUBLE_EQ(z.Netto, Cents(brutto - st.tax));
        EXPECT_EQ(z.KST, st.kst);
        EXPECT_EQ(z.ME, st.me);
        EXPECT_DOUBLE_EQ(z.Menge, st.menge);
    }
    // the save stores what the line shows, with the rate of its key
    TestSupport::Responder().Reset();
    ASSERT_TRUE(dlg.btSaveCloseClick()) << dlg.Hinweis().toStdString();
    const TStoredRow saved = storedRows(h.lfdNr).at(zeile);
    EXPECT_EQ(saved.at(u"Gegenkonto"_s), QString::number(a.konto->Kontonummer));
    EXPECT_EQ(saved.at(u"UstSchluessel"_s), u"1"_s);
    EXPECT_EQ(saved.at(u"UStProz"_s), u"19"_s);
    EXPECT_EQ(saved.at(u"Steuerbetrag"_s).toDouble(), -steuer(brutto, 19));
    EXPECT_EQ(saved.at(u"KST"_s), u"0"_s);
    EXPECT_EQ(saved.at(u"Mengeneinheit"_s), u"m"_s);
}

// The line editors show a text longer than its field from its start, as it is read (the
// line editor's field is narrower than a long text; the assistant's takes the same rule).
TEST_P(EditorRoundTripTest, TheLineEditorsShowTheStartOfALongText)
{
    const QString lang = u"WARTUNGSVERTRAG MASCHINENHALLE NORD, WOCHE 48/2026"_s;
    int seen = 0;
    for (const THead &h : heads()) {
        if (seen == 2 || h.firma != 1 || h.status != stErfasst || h.reversal)
            continue;
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h));
        auto *assistent = child<QToolButton>(&dlg, u"sbAssistent"_s);
        for (int row = 0; row < dlg.Zeilen().Count(); ++row) {
            TRechZeile z = dlg.Zeilen().Zeile(row);
            const bool mitAssistent = z.BuchArt != -1 && assistent->isEnabled();
            // the line editor once, the assistant's editor once
            if ((mitAssistent ? 2 : 1) & seen)
                continue;
            SCOPED_TRACE(mitAssistent ? "Assistent" : "Zeileneditor");
            assistent->setChecked(mitAssistent);
            z.Text = lang;
            dlg.Zeilen().Setzen(row, z);
            int cursor = -1;
            bool longer = false;
            const QString grund = ZeileBestaetigen(dlg, row, [&](TRechzeileInPlace &editor) {
                auto *edit = child<QLineEdit>(&editor, u"edText"_s);
                cursor = edit->cursorPosition();
                longer = edit->fontMetrics().horizontalAdvance(edit->text()) >
                         edit->contentsRect().width();
            });
            // (the assistant's field is wide enough for a whole text)
            if (!mitAssistent)
                EXPECT_TRUE(longer) << "the text fits its field";
            EXPECT_EQ(cursor, 0) << grund.toStdString();
            seen |= mitAssistent ? 2 : 1;
        }
        assistent->setChecked(false);
    }
    EXPECT_EQ(seen, 3);
}

// A contra account typed, the picker opened by F7 and left by Escape, OK: the line holds
// the account as the field shows it once it is read ("49300" is account 4930 of kind 0).
TEST_P(EditorRoundTripTest, AnAccountTypedBeforeAPickerLeftByEscapeIsStoredAsItIsRead)
{
    const THead h = offeneRechnung(heads(), 1);
    ASSERT_GT(h.lfdNr, 0);
    TfEditRechnung dlg(db);
    const THideOnExit hide{dlg};
    ASSERT_TRUE(open(dlg, h));
    TestSupport::Responder().Reset();
    dlg.dblRechAufteilung()->SelectRow(0);
    QString shown, picker;
    int result = mrNone;
    QTimer inEditor;
    inEditor.setSingleShot(true);
    QObject::connect(&inEditor, &QTimer::timeout, &dlg, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
        if (!editor)
            return;
        QLineEdit *edit = editor->edGegenkonto;
        edit->setFocus(Qt::TabFocusReason);
        TestSupport::typeInto(edit, u"49300"_s);
        QTimer escape;
        escape.setInterval(5);
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &dlg) {
                picker = modal->windowTitle();
                escape.stop();
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        escape.start();
        QTest::keyClick(edit, Qt::Key_F7);
        escape.stop();
        shown = edit->text();
        editor->btOK->click();
        result = editor->ModalResult();
        if (result != mrOk)
            editor->Done(mrCancel);
    });
    inEditor.start(0);
    dlg.dblRechAufteilungKey_Enter();
    EXPECT_FALSE(picker.isEmpty()) << "F7 opened no picker";
    ASSERT_EQ(result, mrOk) << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
    const TRechZeile z = dlg.Zeilen().Zeile(0);
    EXPECT_EQ(z.GegenkontoWert(), 4930);
    EXPECT_EQ(shown, u"4930.0"_s);
    EXPECT_EQ(z.Gegenkonto, shown);
}

// A stored line whose tax key the company's tax table lacks at the voucher date: the save that
// changes nothing keeps it as it was (nor does the head take its key) and names it; a line the
// user changes to such a key is refused; "geprüft" and the transfer refuse it. Each names the
// invoice, the line and the key; a refusal stores or writes nothing.
TEST_P(EditorRoundTripTest, ALineWhoseKeyTheTaxTableLacksIsRefusedOnEveryRoad)
{
    const THead h = offeneRechnung(heads(), 1);
    ASSERT_GT(h.lfdNr, 0);
    useCompany(1);
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET UstSchluessel = 9 WHERE LfdNr = %1"_s.arg(
        lineNumbers(h.lfdNr)[1])));
    const std::map<int, TStoredRow> before = storedRows();
    const TStoredRow &head = before.at(h.lfdNr);
    const QString beleg = head.at(u"Belegnummer"_s);
    const QString grund =
        u"Zeile 2: Steuerschlüssel 9 fehlt in der Steuertabelle der Firma 1 (zum Belegdatum %1)"_s
            .arg(IntDateText(head.at(u"BelegDat"_s).toInt()));
    const QString konto = KontoToStr(head.at(u"KontoNr"_s).toInt(), true);

    // the save that changes nothing keeps the stored line and names it, the head's key and
    // rate as they were
    {
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h));
        TestSupport::Responder().Reset();
        EXPECT_TRUE(dlg.btSaveCloseClick());
        const QString said = TestSupport::Responder().Texts().join(u" | "_s);
        EXPECT_TRUE(
            said.contains(u"Steuerschlüssel: Beleg %1 (Konto %2), %3."_s.arg(beleg, konto, grund)))
            << said.toStdString();
        EXPECT_TRUE(said.contains(u"\u201egeprüft\u201c"_s)) << said.toStdString();
    }
    EXPECT_TRUE(differences(before, storedRows(), [&](int lfdNr) {
                    return lfdNr == h.lfdNr ? kSaveStamp : QStringList();
                }).isEmpty());
    // a line the user changes is refused while it fails: another line taking the missing key
    {
        const std::map<int, TStoredRow> saved = storedRows();
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, h));
        TRechZeile z = dlg.Zeilen().Zeile(0);
        z.UStSchl = u"9"_s;
        dlg.Zeilen().Setzen(0, z);
        TestSupport::Responder().Reset();
        EXPECT_FALSE(dlg.btSaveCloseClick());
        EXPECT_TRUE(dlg.Hinweis().startsWith(
            u"Steuerschlüssel: Beleg %1 (Konto %2), Zeile 1: "_s.arg(beleg, konto)))
            << dlg.Hinweis().toStdString();
        EXPECT_EQ(dlg.dblRechAufteilung()->SelectedRow(), 0);
        EXPECT_TRUE(differences(saved, storedRows(), {}).isEmpty());
    }
    // "geprüft"
    QString warum;
    EXPECT_FALSE(ValidateRecord(db, h.lfdNr, &warum));
    EXPECT_EQ(warum.toStdString(),
              u"Beleg %1 (Konto %2), %3"_s.arg(beleg, konto, grund).toStdString());
    // the transfer of an invoice checked before its key went
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Status = '1' WHERE LfdNr = %1 OR "
                             u"KopfsatzLfdNr = %1"_s.arg(h.lfdNr)));
    const std::map<int, TStoredRow> checked = storedRows();
    const QString dir = TestSupport::FreshDir(u"roundtrip-uebergabe"_s);
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe uebergabe(db, *firma, stammdaten);
    try {
        uebergabe.Ausfuehren(dir);
        ADD_FAILURE() << "transferred";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(
            u"Beleg %1 (lfd. Nr. %2): %3."_s.arg(beleg).arg(h.lfdNr).arg(grund)))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenDatei(dir, sdBuchungen)));
    EXPECT_TRUE(differences(checked, storedRows(), {}).isEmpty());
}

TEST_P(EditorRoundTripTest, OneFieldChangedChangesOnlyItAndWhatFollowsFromIt)
{
    // captured invoices of company 1 with several lines
    QList<THead> candidates;
    for (const THead &h : heads()) {
        if (candidates.size() < 10 && h.firma == 1 && h.status == stErfasst && !h.reversal &&
            lineCount(h.lfdNr) >= 2)
            candidates << h;
    }
    ASSERT_EQ(candidates.size(), 10);
    const std::map<int, TStoredRow> table = storedRows();
    const QStringList voucher = {u"Belegnummer"_s};
    const struct Case
    {
        const char *what;
        std::function<void(TfEditRechnung &)> change;
        QStringList head;  // columns of the head that may change
        QStringList lines; // columns of every line that may change
        int line = -1;     // only this line changes (its columns in lines)
        // every row is then due as the head's payment term gives from the head's dates
        bool dueByTerm = false;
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
        // a term of another due date ("zum Monatsende" to "sofort fällig"), typed and left
        {"Zahlungskondition",
         [](TfEditRechnung &d) {
             const TZahlkondList *terms = CompanyLists().Zahlkond;
             ASSERT_NE(terms, nullptr);
             const TRechnungRow &row = d.Kopf().Row;
             const TDateTime beleg = IntDateToDate(row.BelegDat);
             const TDateTime valuta = IntDateToDate(row.Valutadatum);
             const int current = terms->IndexOf(1, row.ZahlkondSchluessel);
             ASSERT_GE(current, 0);
             for (int i = 0; i < terms->Count(); ++i) {
                 const TZahlkondListItem *t = terms->Items(i);
                 if (t->Firmennummer == 1 &&
                     t->NettoFaellig(beleg, valuta) !=
                         terms->Items(current)->NettoFaellig(beleg, valuta)) {
                     TestSupport::typeInto(&d, u"edZK"_s, QString::number(t->Schluessel));
                     TestSupport::leave(&d, u"edZK"_s);
                     return;
                 }
             }
             FAIL() << "no term of another due date";
         },
         {u"ZahlkondSchluessel"_s, u"FaelligDat"_s, u"BetragSkontofaehig"_s},
         {u"ZahlkondSchluessel"_s, u"FaelligDat"_s},
         -1,
         true},
        // another voucher date: the value date, the rate date and the due date follow it
        {"Belegdatum",
         [](TfEditRechnung &d) {
             TestSupport::Responder().answers = {mrIgnore};
             TestSupport::typeInto(
                 &d, u"edBelegDat"_s,
                 IntDateText(DateToIntDate(IntDateToDate(d.Kopf().Row.BelegDat) - 17)));
             TestSupport::leave(&d, u"edBelegDat"_s);
         },
         {u"BelegDat"_s, u"Valutadatum"_s, u"FaelligDat"_s, u"Kursdatum"_s, u"Kurs"_s,
          u"Bruttobetrag"_s, u"UStProz"_s},
         {u"BelegDat"_s, u"Valutadatum"_s, u"FaelligDat"_s, u"Kursdatum"_s, u"Kurs"_s,
          u"Bruttobetrag"_s, u"UStProz"_s},
         -1,
         true},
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
        if (c.dueByTerm) {
            const TStoredRow &head = after.at(h.lfdNr);
            const TZahlkondList *terms = CompanyLists().Zahlkond;
            const int index = terms->IndexOf(1, head.at(u"ZahlkondSchluessel"_s).toInt());
            ASSERT_GE(index, 0);
            const int due = DateToIntDate(terms->Items(index)->NettoFaellig(
                IntDateToDate(head.at(u"BelegDat"_s).toInt()),
                IntDateToDate(head.at(u"Valutadatum"_s).toInt())));
            for (const auto &[lfdNr, stored] : after)
                EXPECT_EQ(stored.at(u"FaelligDat"_s).toInt(), due) << "lfd. Nr. " << lfdNr;
        }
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
// currency the company does not hold and no branch where the company keeps them (which the
// save names instead of replacing them).
TEST_P(EditorRoundTripTest, TheHeadShowsWhatItHoldsAndNamesWhatTheCompanyLacks)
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

    // Stored values the company does not hold: shown as stored and named by the save, which
    // stores nothing until the user chooses one of the company's; then that value and
    // nothing else changes (a currency: the rate it brings).
    const THead euro = first([](const TStoredRow &r) { return r.at(u"Waehrung"_s) == u"EUR"_s; });
    ASSERT_GT(euro.lfdNr, 0);
    const struct
    {
        const char *what;
        std::function<int()> stored; // the invoice as stored: its head's LfdNr
        const char16_t *field, *shown, *hint;
        QString chosen;      // the company's value the user then chooses
        QStringList follows; // the columns of head and lines that change with it
    } cases[] = {
        {"a currency the company does not hold",
         [&] {
             // the company holds no pound sterling
             db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Waehrung = 'GBP' WHERE LfdNr = "
                                      u"%1 OR KopfsatzLfdNr = %1"_s.arg(euro.lfdNr)));
             return euro.lfdNr;
         },
         u"cbWaehrung",
         u"GBP",
         u"Währung: \u201eGBP\u201c ist in der Firma 1 nicht angelegt",
         u"EUR"_s,
         {u"Waehrung"_s, u"Kurs"_s, u"Bruttobetrag"_s}},
        {"an imported invoice without a branch",
         [&] {
             // the import writes no branch, though the company keeps them
             const TImportFilterRec rec =
                 DemoClient::DemoImportRecords(builder, ToQDate(Date())).first();
             TImportStammdaten stammdaten;
             return ImportFilterRecord(
                 db, ImportFilterRows(rec, ImportFilterKursDerFirma(rec, stammdaten, 1)));
         },
         u"cbFiliale",
         u"",
         u"Filiale: Die Rechnung hat keine Filiale.",
         u"Werk Nord (Zentrale)"_s,
         {u"Filiale"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int lfdNr = c.stored();
        ASSERT_GT(lfdNr, 0);
        const std::map<int, TStoredRow> before = storedRows(lfdNr);
        TfEditRechnung dlg(db);
        const THideOnExit hide{dlg};
        ASSERT_TRUE(open(dlg, {lfdNr, 1, stErfasst, false}));
        auto *combo = child<QComboBox>(&dlg, QString::fromUtf16(c.field));
        EXPECT_EQ(combo->currentText(), QString::fromUtf16(c.shown));
        TestSupport::Responder().Reset();
        EXPECT_FALSE(dlg.btSaveCloseClick());
        EXPECT_TRUE(dlg.Hinweis().startsWith(QString::fromUtf16(c.hint)))
            << dlg.Hinweis().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), combo);
        EXPECT_TRUE(differences(before, storedRows(lfdNr), {}).isEmpty());
        // a value of the company is saved, and what follows from it
        ASSERT_GE(combo->findText(c.chosen), 0);
        TestSupport::choose(combo, combo->findText(c.chosen));
        EXPECT_TRUE(dlg.btSaveCloseClick()) << dlg.Hinweis().toStdString();
        const std::map<int, TStoredRow> after = storedRows(lfdNr);
        EXPECT_TRUE(differences(before, after, [&](int row) {
                        return row == lfdNr ? c.follows + kSaveStamp : c.follows;
                    }).isEmpty());
        EXPECT_NE(after.at(lfdNr).at(c.follows.first()), before.at(lfdNr).at(c.follows.first()));
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
            << TestSupport::Responder().Texts().join(u" | "_s).toStdString();
    }
}

// "Kopieren" and "Stornieren" write the columns of their command and take the others from
// the source; the copy opened and saved unchanged keeps every number of it (only the rate and
// the stamp follow the copy's new voucher date). A copy is a new invoice: booked into the
// period of its voucher date and due as its payment term gives from it, whatever period and
// term its source has.
TEST_P(EditorRoundTripTest, CopyAndReversalWriteTheirColumnsAndTheCopySavesUnchanged)
{
    const int today = DateToIntDate(Date());
    const QList<THead> all = heads();
    // the table as it stands, carried from one command to the next
    std::map<int, TStoredRow> table = storedRows();
    // a reversal of a transferred invoice; copies of captured invoices of every payment term
    // the company's invoices carry
    QList<std::pair<TCopyOrReverseMode, THead>> commands;
    QStringList terms;
    for (const THead &h : all) {
        if (h.firma != 1 || h.reversal || lineCount(h.lfdNr) < 2)
            continue;
        const QString term = table.at(h.lfdNr).at(u"ZahlkondSchluessel"_s);
        if (h.status == stErfasst && !terms.contains(term)) {
            terms << term;
            commands.append({cmCopy, h});
        }
    }
    for (const THead &h : all) {
        if (h.firma == 1 && h.status == stUebergeben && !h.reversal && lineCount(h.lfdNr) >= 2) {
            commands.append({cmReverse, h});
            break;
        }
    }
    ASSERT_GE(terms.size(), 3) << terms.join(u", "_s).toStdString();
    ASSERT_EQ(commands.last().first, cmReverse);
    int earlierPeriods = 0;
    useCompany(1);
    const TZahlkondList *zahlkond = CompanyLists().Zahlkond;
    ASSERT_NE(zahlkond, nullptr);
    for (const auto &[mode, source] : commands) {
        SCOPED_TRACE((mode == cmCopy ? "Kopieren lfd. Nr. " : "Stornieren lfd. Nr. ") +
                     std::to_string(source.lfdNr));
        ASSERT_GT(source.lfdNr, 0);
        const std::map<int, TStoredRow> before = std::move(table);
        const TStoredRow &sourceHead = before.at(source.lfdNr);
        if (sourceHead.at(u"Buchungsperiode"_s).toInt() < today / 100)
            ++earlierPeriods;
        // the copy is due as its term gives from its own voucher and value dates
        const int index = zahlkond->IndexOf(1, sourceHead.at(u"ZahlkondSchluessel"_s).toInt());
        ASSERT_GE(index, 0);
        const int copyValuta = sourceHead.at(u"Valutadatum"_s) == sourceHead.at(u"BelegDat"_s)
                                   ? today
                                   : sourceHead.at(u"Valutadatum"_s).toInt();
        const int copyDue = DateToIntDate(
            zahlkond->Items(index)->NettoFaellig(IntDateToDate(today), IntDateToDate(copyValuta)));
        ASSERT_GE(copyDue, today);
        const int copy = CopyOrReverseBeleg(db, source.lfdNr, mode);
        ASSERT_GT(copy, 0);
        table = storedRows();
        const std::map<int, TStoredRow> &after = table;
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
                // a copy's value date that was its voucher date moves along with it
                {u"Valutadatum"_s,
                 mode == cmCopy && from.at(u"Valutadatum"_s) == from.at(u"BelegDat"_s)
                     ? QString::number(today)
                     : from.at(u"Valutadatum"_s)},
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
            std::map<QString, QString> copied = written;
            if (mode == cmCopy) {
                copied[u"Buchungsperiode"_s] = QString::number(today / 100);
                copied[u"FaelligDat"_s] = QString::number(copyDue);
            }
            for (const auto &[column, value] : from) {
                QString expected = value;
                if (const auto w = copied.find(column); w != copied.end())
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
        std::map<int, TStoredRow> saved = storedRows();
        const QStringList changed = differences(after, saved, [&](int lfdNr) {
            if (!copyRows.contains(lfdNr))
                return QStringList();
            return lfdNr == copy ? kCopyRate + kSaveStamp : kCopyRate;
        });
        EXPECT_TRUE(changed.isEmpty()) << changed.join(u"\n"_s).toStdString();
        table = std::move(saved);
    }
    // the copies include one of an earlier period
    EXPECT_GT(earlierPeriods, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EditorRoundTripTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

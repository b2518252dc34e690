// Return goes one way through every dialog the invoice book opens, its own and those of the
// libraries it carries: in each field but the last it moves on, and it never confirms,
// presses a button or opens another window from a field the user has not passed.
#include "common/ReturnWalkCheck.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/ufMORVEKlogin.h"
#include "invoicebook/forms/ufDivAdresseingabe.h"
#include "invoicebook/forms/ufExport.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/forms/ufFeldauswahl.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "reportengine/forms/ufDataSetFilter.h"
#include "reportengine/forms/ufSQLFilter.h"
#include "reportengine/forms/ufSortOrder.h"
#include "ui/DBListViewPreload.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

TEST(DialogReturnTest, ReturnWalksEveryDialogsFieldsAndNeverConfirmsEarly)
{
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"dialogreturn"_s));
    // as every program's start installs it
    InstallReturnWalk();
    const auto removed = qScopeGuard([] { RemoveReturnWalk(); });
    TDatabase db;
    TFirmenListItem firma;
    firma.Firmennummer = 1;
    // a list's data set, its labels as the invoice book's queries give them
    TMemDataSet data;
    data.SetName(u"qryBuchungen"_s);
    data.AddField(u"Datum"_s, ftInteger).SetDisplayLabel(u"Belegdatum"_s);
    data.AddField(u"Betrag"_s, ftFloat).SetDisplayLabel(u"Bruttobetrag (EUR)"_s);
    data.AddField(u"Text"_s, ftString, 40).SetDisplayLabel(u"Buchungstext"_s);
    data.AppendRecord({20250101, 12.5, u"eins"_s});
    TDBListViewPreload list;
    TDataSetFilterDef condition;
    TDataSetFilterDefItem *amount = condition.Add();
    amount->FieldNameDB = amount->AliasName = u"Betrag"_s;
    amount->Operation = coEqual;
    amount->FieldValue = u"12.5"_s;

    const struct
    {
        const char *what;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"Datenexport",
         [&] {
             return std::make_unique<TfExport>(nullptr, db, firma,
                                               QStringList{u"alle"_s, u"Projekt Nord"_s}, 0);
         }},
        {"Adresse", [] { return std::make_unique<TfDivAdresseingabe>(); }},
        {"Anmeldung", [] { return std::make_unique<TfMORVEKlogin>(); }},
        {"Datenquelle",
         [] { return std::make_unique<TfDSNDlg>(nullptr, u"Lumerant"_s, u"Mandanten"_s); }},
        {"Filter", [&] { return std::make_unique<TfDataSetFilter>(nullptr, &data, QString()); }},
        {"Filter mit Bedingung",
         [&] { return std::make_unique<TfDataSetFilter>(nullptr, &data, condition.FilterStr()); }},
        {"Sortierung",
         [&] { return std::make_unique<TfSortOrder>(nullptr, &data, u"Datum-;Betrag;"_s); }},
        {"Feldauswahl",
         [&] { return std::make_unique<TfFeldauswahl>(nullptr, &data, &list, lvoColumns); }},
        // one field each
        {"SQL-Filter",
         [&] { return std::make_unique<TfSQLFilter>(nullptr, &data, u"Betrag > 0"_s); }},
    };
    // Not here: the search box (Return in its search text searches), the remark window (one
    // text, whose Return is a new line of the remark) and the pickers and lists, whose
    // Return is the list's.
    for (const auto &d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make();
        TestSupport::ExpectReturnWalksTheFields(*dlg, d.what);
    }
}

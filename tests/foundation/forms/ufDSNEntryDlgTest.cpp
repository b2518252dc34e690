// The dialog asking for the ODBC data source of a client the settings do not know.
#include "foundation/forms/ufDSNEntryDlg.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uSQL.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;
using TestSupport::choose;
using TestSupport::typeInto;

TEST(DSNEntryDlgTest, OffersOnlyIndexedFileAndDB2Sources)
{
    // The list is filled from the registered data sources, so leftovers of other tests would upset
    // the count of 1 below.
    TestSupport::ClearOdbcDataSources();
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Mandant7Daten"_s, u"T"_s, dictionary, u"."_s, false));
    // Registered only to be left out: a MySQL source must not appear among the choices.
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"T"_s, u"127.0.0.1"_s, u"kardo"_s));
    // The 7 is the client number, which returns in both the caption and the question.
    TfDSNEntryDlg dlg(nullptr, 7);
    EXPECT_EQ(dlg.windowTitle(), u"Unbekannter Mandant: 7"_s);
    EXPECT_EQ(
        child<QLabel>(&dlg, u"lbQuestion"_s)->text(),
        u"Bitte geben Sie den Namen der Datenquelle an\nin der die Daten für den Mandanten - 7 - stehen."_s);
    auto *cbDSN = child<QComboBox>(&dlg, u"cbDSN"_s);
    ASSERT_EQ(cbDSN->count(), 1);
    EXPECT_EQ(cbDSN->itemText(0), u"Mandant7Daten"_s);
    // Queued before exec() because that call blocks. OK stays disabled until a source is chosen,
    // so an accepted dialog has a name to return.
    QTimer::singleShot(0, &dlg, [&dlg, cbDSN] {
        EXPECT_FALSE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
        choose(cbDSN, 0);
        child<QPushButton>(&dlg, u"btOK"_s)->click();
    });
    EXPECT_EQ(dlg.exec(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.DataSourceName(), u"Mandant7Daten"_s);
}

} // namespace

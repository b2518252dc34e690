// The dialog asking for the database of a client the settings do not know.
#include "foundation/forms/ufDatanbaseNameEntryDlg.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"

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

TEST(DatabaseNameEntryDlgTest, AsksForTheClientsDatabaseText)
{
    TfDatabaseNameEntryDlg dlg(nullptr, 7);
    EXPECT_EQ(dlg.windowTitle(), u"Unbekannter Mandant: 7"_s);
    QTimer::singleShot(0, &dlg, [&dlg] {
        auto *ok = child<QPushButton>(&dlg, u"btOK"_s);
        EXPECT_FALSE(ok->isEnabled());
        // The blanks at both ends are typed on purpose: Text() must return the entry without them,
        // "MainServer.Kardo".
        typeInto(child<QLineEdit>(&dlg, u"Edit1"_s), u" MainServer.Kardo "_s);
        ok->click();
    });
    EXPECT_EQ(dlg.exec(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.Text(), u"MainServer.Kardo"_s);

    // A second dialog, since the first has already ended with Accepted. Cancel needs no entry; the
    // step is queued because exec() blocks.
    TfDatabaseNameEntryDlg cancelled(nullptr, 7);
    QTimer::singleShot(0, &cancelled,
                       [&cancelled] { child<QPushButton>(&cancelled, u"btCancel"_s)->click(); });
    EXPECT_EQ(cancelled.exec(), int(QDialog::Rejected));
}

} // namespace

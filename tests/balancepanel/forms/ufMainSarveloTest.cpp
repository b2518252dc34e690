// The host window of the balance engine driven by its controls' names: the menus, opening
// a demo report, editing a caption in place, undo, save as, the question on closing and the
// password of a locked report.

#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "makedemo/DemoBalanceReports.h"
#include "platform/Guard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// Types text key by key, umlauts included (QTest's key clicks take ASCII only).
void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class SarveloWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        RegisterBalancePanelClasses();
        InitBalancePanel();
        InstallBalancePanelForms();
        folder = FreshDir(u"sarvelo"_s);
        files = DemoClient::WriteDemoBalanceReports(folder);
    }

    QAction *action(TfMainSarvelo &w, const QString &name)
    {
        auto *a = w.findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }

    QString folder;
    QStringList files;
};

TEST_F(SarveloWindowTest, GermanMenusWithTheUsualKeys)
{
    TfMainSarvelo w;
    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{u"&Datei"_s, u"&Bearbeiten"_s, u"&Ansicht"_s, u"Be&richt"_s}));
    const struct
    {
        QString name;
        QKeySequence key;
    } expected[] = {
        {u"acNew"_s, QKeySequence::New},
        {u"acOpen"_s, QKeySequence::Open},
        {u"acSave"_s, QKeySequence::Save},
        {u"acSaveAs"_s, QKeySequence(u"Ctrl+Shift+S"_s)},
        {u"acUndo"_s, QKeySequence::Undo},
        {u"acRedo"_s, QKeySequence(u"Ctrl+Y"_s)},
        {u"acZoomIn"_s, QKeySequence(u"Ctrl++"_s)},
        {u"acZoomOut"_s, QKeySequence(u"Ctrl+-"_s)},
        {u"acRecalculate"_s, QKeySequence(u"F9"_s)},
        {u"acExit"_s, QKeySequence(u"Ctrl+Q"_s)},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        QAction *a = action(w, e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), e.key);
    }
    EXPECT_NE(w.findChild<QMenu *>(u"mRecent"_s), nullptr);
    EXPECT_TRUE(w.Grid().MayEdit());
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Unbenannt"_s);
}

TEST_F(SarveloWindowTest, OpenEditUndoAndSaveAs)
{
    TfMainSarvelo w;
    w.resize(900, 500);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(w.FileOpen(files.at(1)));
    TBalanceGrid &grid = w.Grid();
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - GuV.bpr"_s);
    EXPECT_EQ(grid.ReportName, u"Gewinn- und Verlustrechnung"_s);
    ASSERT_GE(grid.RowCount(), 3);
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Umsatzerlöse"_s);
    EXPECT_FALSE(grid.Changed());
    EXPECT_FALSE(action(w, u"acUndo"_s)->isEnabled());

    // the caption is typed over in place, as a double click on it does
    w.View()->setFocus();
    QTimer::singleShot(0, &w, [&] {
        auto *editor = w.View()->viewport()->findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        typeKeys(editor->Memo(), u"Erlöse"_s);
        QTest::keyClick(editor->Memo(), Qt::Key_Return);
    });
    ASSERT_TRUE(w.View()->EditCellHook);
    w.View()->EditCellHook(1, 2);
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Erlöse"_s);
    EXPECT_TRUE(grid.Changed());
    EXPECT_TRUE(action(w, u"acUndo"_s)->isEnabled());

    action(w, u"acUndo"_s)->trigger();
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Umsatzerlöse"_s);
    EXPECT_TRUE(action(w, u"acRedo"_s)->isEnabled());
    action(w, u"acRedo"_s)->trigger();
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Erlöse"_s);

    const QString copy = QDir(folder).absoluteFilePath(u"Kopie.bpr"_s);
    Responder().fileAnswers << copy;
    action(w, u"acSaveAs"_s)->trigger();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Kopie.bpr"_s);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    TfMainSarvelo reopened;
    ASSERT_TRUE(reopened.FileOpen(copy));
    EXPECT_EQ(reopened.Grid().GetRowObject(2)->Caption(), u"Erlöse"_s);
}

TEST_F(SarveloWindowTest, ClosingWithChangesAsks)
{
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(0)));
    w.Grid().SetChanged(true);
    Responder().answers << mrCancel;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages.at(0).text.contains(u"wurde geändert"_s));
    Responder().answers << mrNo;
    EXPECT_TRUE(w.close());
}

TEST_F(SarveloWindowTest, ALockedReportAsksForItsPassword)
{
    const QString locked = QDir(folder).absoluteFilePath(u"Gesperrt.bpr"_s);
    {
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(0, grid, 2025);
        grid.Lock_PasswordRequired = true;
        grid.Lock_PasswordLoad = u"Geheim"_s;
        grid.SaveToFile(locked);
    }
    TfMainSarvelo w;
    w.show();
    ASSERT_TRUE(w.FileOpen(files.at(2)));
    const int rowsBefore = w.Grid().RowCount();

    // cancelled: refused, the report shown before stays
    {
        DialogScript script({[](QDialog *d) { click(d, u"btCancel"_s); }});
        EXPECT_FALSE(RunGuarded(&w, u"Öffnen"_s, [&] { w.FileOpen(locked); }));
        EXPECT_EQ(script.Seen(), QStringList{u"TfPasswordDlg"_s});
    }
    EXPECT_TRUE(Responder().Texts().join(u'\n').contains(u"Ungültiges Passwort!"_s));
    EXPECT_EQ(w.Grid().RowCount(), rowsBefore);
    EXPECT_EQ(w.windowTitle(), u"Sarvelo - Kostenstellen.bpr"_s);

    // typed: opened
    {
        DialogScript script({[](QDialog *d) {
            typeInto(d, u"edPassword"_s, u"Geheim"_s);
            click(d, u"btOK"_s);
        }});
        EXPECT_TRUE(w.FileOpen(locked));
    }
    EXPECT_EQ(w.Grid().ReportName, u"Bilanz"_s);
}

} // namespace

#pragma once

// The balance host on the demo client with its database, started as the suite starts it:
// the demo client and its three balance reports built once for a suite (the slow part),
// each test a fresh program connected in SetUp, its window driven by the menus' actions,
// keys and clicks into the worksheet.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DemoClientCopy.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestChange.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoClient.h"
#include "platform/Dialogs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

class SarveloDemoFixture : public testing::Test
{
protected:
    // The demo client and its reports, built once for the suite (each test starts as a
    // fresh program: it connects in SetUp).
    static void SetUpTestSuite()
    {
        RegisterBalancePanelClasses();
        s_root = new QString(TestSupport::FreshDir(u"sarvelowalk"_s));
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.Invoices = {{1, 1}};
        options.Reports = false;
        QString error;
        if (!TestSupport::MakeDemoClient(*s_root, options, &error))
            s_failure = new QString(u"Demo: "_s + error);
        s_files = new QStringList(
            DemoClient::WriteDemoBalanceReports(TestSupport::FreshDir(u"sarvelowalk-berichte"_s)));
    }

    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
        delete s_files;
        s_files = nullptr;
        delete s_failure;
        s_failure = nullptr;
    }

    // The host's settings and the hand-over of the user ADMIN, as the suite starts the host.
    void SetUp() override
    {
        if (s_failure)
            GTEST_FAIL() << s_failure->toStdString();
        ASSERT_EQ(s_files->size(), 3);
        RegisterBalancePanelClasses();
        InitBalancePanel();
        InstallBalancePanelForms();
        const QString cfg = *s_root + u"/Sarvelo.CFG"_s;
        TestSupport::WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
        client = std::make_unique<TSarveloClient>();
        DemoClient::StartSarvelo(*s_root, {cfg});
        ASSERT_TRUE(client->Connect()) << client->Reason().toStdString();
        Responder().Reset();
        window = std::make_unique<TfMainSarvelo>();
        window->resize(1100, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->View()->setFocus();
    }

    void TearDown() override
    {
        if (window)
            SetGridChanged(window->Grid(), false); // closing asks nothing
        window.reset();
        client.reset();
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    }

    TBalanceGrid &grid() { return window->Grid(); }
    TBalanceGridView &view() { return *window->View(); }

    QAction *action(const QString &name)
    {
        auto *a = window->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }
    void trigger(const QString &name)
    {
        if (QAction *a = action(name))
            a->trigger();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    }
    // A click into a cell of the worksheet (column 0: the marker, which selects the row).
    void click(int ACol, int ARow, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = view().CellRect(ACol, ARow);
        ASSERT_FALSE(cell.isEmpty()) << "cell " << ACol << "," << ARow << " not in view";
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    // Datei/Öffnen with the file chosen in the file dialog.
    void open(const QString &file)
    {
        Responder().fileAnswers << file;
        trigger(u"acOpen"_s);
        ASSERT_EQ(grid().FileName, file);
    }

    int rowOf(const QString &caption)
    {
        for (int r = 1; r < grid().RowCount(); ++r)
            if (grid().GetRowObject(r) && grid().GetRowObject(r)->Caption() == caption)
                return r;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return -1;
    }
    double value(int ACol, int ARow) { return grid().GetCellObject(ACol, ARow)->Value; }

    // Every data cell of the sheet computed without an error mark; the number of cells
    // that hold a value other than 0.
    int valuesWithoutErrors(TBalanceGrid &g)
    {
        int values = 0;
        for (int c = 2; c < g.ColCount(); ++c) {
            for (int r = 1; r < g.RowCount(); ++r) {
                const TCellObject *cell = g.GetCellObject(c, r);
                EXPECT_EQ(cell->ErrorCode, 0) << "column " << c << " row " << r;
                if (cell->HasValue && std::isfinite(cell->Value) && cell->Value != 0)
                    ++values;
            }
        }
        return values;
    }

    // What the user reads of the sheet: every row's kind, caption, fold and cell texts.
    QStringList sheetTexts(TBalanceGrid &g)
    {
        QStringList lines;
        for (int r = 0; r < g.RowCount(); ++r) {
            QString line;
            if (const TRowObject *row = g.GetRowObject(r))
                line = u"%1 %2 %3|"_s.arg(int(row->PanelType()))
                           .arg(row->Caption())
                           .arg(row->Folded());
            for (int c = 1; c < g.ColCount(); ++c)
                line += g.Cells(c, r) + u'|';
            lines << line;
        }
        return lines;
    }

    // Datei/Speichern unter, Datei/Neu, then the file opened again: what the user reads
    // and the values are as before.
    void saveAndReopen(const QString &name)
    {
        const QStringList shown = sheetTexts(grid());
        std::vector<double> values;
        for (int r = 1; r < grid().RowCount(); ++r)
            for (int c = 2; c < grid().ColCount(); ++c)
                values.push_back(value(c, r));
        const QString copy =
            QDir(TestSupport::FreshDir(u"sarvelowalk-kopie"_s)).absoluteFilePath(name);
        Responder().fileAnswers << copy;
        trigger(u"acSaveAs"_s);
        ASSERT_TRUE(QFile::exists(copy));
        EXPECT_FALSE(grid().Changed());
        trigger(u"acNew"_s);
        EXPECT_EQ(grid().RowCount(), 2);
        open(copy);
        EXPECT_EQ(sheetTexts(grid()), shown);
        size_t i = 0;
        for (int r = 1; r < grid().RowCount(); ++r)
            for (int c = 2; c < grid().ColCount() && i < values.size(); ++c, ++i)
                EXPECT_NEAR(value(c, r), values[i], 0.005) << "column " << c << " row " << r;
        EXPECT_EQ(i, values.size());
    }

    std::unique_ptr<TSarveloClient> client;
    std::unique_ptr<TfMainSarvelo> window;
    static inline QString *s_root = nullptr;
    static inline QStringList *s_files = nullptr;
    static inline QString *s_failure = nullptr;
};

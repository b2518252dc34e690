// The about box: program and file versions, a fixed read-only list, the caption after
// every translation, closing with OK.
#include "foundation/forms/ufAboutMorvekPrg.h"

#include "BuildVersion.h"
#include "common/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The third part is padded to two digits and the others stay as they are: 2, 1, 5 and 77 give
// "2.1.05 build 77". The list shows this form for the program and for files alike.
QString fileVersionText(int a, int b, int c, int d)
{
    return QStringLiteral("%1.%2.%3 build %4").arg(a).arg(b).arg(c, 2, 10, QLatin1Char('0')).arg(d);
}

class AboutTest : public testing::Test
{
protected:
    // The translator hook is static and so outlives each dialog. One test's lambda captures local
    // variables by reference; the empty hook keeps a later dialog from calling it after they are
    // gone.
    void TearDown() override { TfAbout::SetTranslatorHook({}); }

    // A missing row gives an empty list, which fails the comparison with the expected texts
    // instead of dereferencing a null item.
    static QStringList row(QTreeWidget *list, int index)
    {
        QTreeWidgetItem *item = list->topLevelItem(index);
        if (!item)
            return {};
        return {item->text(0), item->text(1), item->text(2)};
    }
};

// The four files stand for the states a version can be in: readable, not given, unreadable, and
// the file itself absent. A library's version comes from a text file beside it, named like the
// library plus ".version".
TEST_F(AboutTest, ListsTheProgramAndItsFilesWithVersions)
{
    const QString dir = TestSupport::FreshDir(QStringLiteral("about-files"));
    const QString withSidecar = dir + QStringLiteral("/libtrelclient.so");
    TestSupport::WriteFile(withSidecar, "ELF");
    TestSupport::WriteFile(
        withSidecar + QStringLiteral(".version"),
        "FileVersion=2.1.5.77\n[StringFileInfo\\040704E4]\nFileDescription=Dienst\n");
    const QString bare = dir + QStringLiteral("/libLumerantFilter.so");
    TestSupport::WriteFile(bare, "ELF");
    const QString damaged = dir + QStringLiteral("/libscan.so");
    TestSupport::WriteFile(damaged, "ELF");
    // The entry exists but "2.x" is not a complete version, so the row must read differently from
    // that of a library without a version file.
    TestSupport::WriteFile(damaged + QStringLiteral(".version"), "FileVersion=2.x\n");

    TfAbout about;
    about.AddFileItem(withSidecar);
    about.AddFileItem(bare);
    about.AddFileItem(damaged);
    // Never written to the folder: an absent file still gets its row, with a text in place of the
    // version.
    about.AddFileItem(dir + QStringLiteral("/missing.so"));
    about.AddItem(QStringLiteral("Datenquelle"), QStringLiteral("MORVEK_DEMO"), QString());

    auto *list = about.findChild<QTreeWidget *>(QStringLiteral("dblDLLs"));
    ASSERT_TRUE(list);
    // One row for the program, which no call here adds, then four files and one free item, in the
    // order of the calls.
    ASSERT_EQ(list->topLevelItemCount(), 6);
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString folder = QDir::toNativeSeparators(program.absolutePath());
    EXPECT_EQ(row(list, 0),
              QStringList({program.fileName(),
                           fileVersionText(MORVEK_VERSION_MAJOR, MORVEK_VERSION_MINOR,
                                           MORVEK_VERSION_PATCH, MORVEK_VERSION_TWEAK),
                           folder}));
    EXPECT_FALSE(folder.endsWith(u'/'));
    EXPECT_EQ(row(list, 1), QStringList({QStringLiteral("libtrelclient.so"),
                                         QStringLiteral("2.1.05 build 77"), dir}));
    EXPECT_EQ(row(list, 2), QStringList({QStringLiteral("libLumerantFilter.so"),
                                         QStringLiteral("ohne Versionsangabe"), dir}));
    EXPECT_EQ(row(list, 3), QStringList({QStringLiteral("libscan.so"),
                                         QStringLiteral("Versionsangabe fehlerhaft"), dir}));
    EXPECT_EQ(row(list, 4),
              QStringList({QStringLiteral("missing.so"), QStringLiteral("nicht vorhanden"), dir}));
    EXPECT_EQ(row(list, 5), QStringList({QStringLiteral("Datenquelle"),
                                         QStringLiteral("MORVEK_DEMO"), QString()}));
    // Damaged and absent files are told in their rows only; a message box would have left its text
    // with the responder.
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(AboutTest, ListIsReadOnlyWithWholeRowsAndFixedOrder)
{
    TfAbout about;
    auto *list = about.findChild<QTreeWidget *>(QStringLiteral("dblDLLs"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Eigenschaft"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Wert"));
    EXPECT_EQ(list->headerItem()->text(2), QString());
    EXPECT_EQ(list->columnWidth(0), 100);
    EXPECT_EQ(list->columnWidth(1), 100);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // Unclickable headers and disabled sorting together keep the rows in the order in which they
    // were added.
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_FALSE(list->isSortingEnabled());
}

TEST_F(AboutTest, CaptionCarriesTheVersionAfterEveryTranslation)
{
    // Unlike in the list, the third part is not padded here: 2, 1, 5 and 77 give " - V 2.1.5 build
    // 77".
    const QString version = QStringLiteral(" - V %1.%2.%3 build %4")
                                .arg(MORVEK_VERSION_MAJOR)
                                .arg(MORVEK_VERSION_MINOR)
                                .arg(MORVEK_VERSION_PATCH)
                                .arg(MORVEK_VERSION_TWEAK);
    {
        // Without a hook the caption carries the version as soon as the constructor is done,
        // before any show.
        TfAbout about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Betriebsw. Auswertungen") + version);
    }

    // The program's translator replaces the caption with the language file's text.
    int hookCalls = 0;
    std::function<void()> afterTranslate;
    // The hook's caption has a tail of its own, " - old". The callback must put the version in its
    // place, not behind it.
    TfAbout::SetTranslatorHook([&](QDialog *form, const std::function<void()> &after) {
        ++hookCalls;
        form->setWindowTitle(QStringLiteral("Business reports - old"));
        // Keeps the callback beyond the hook call, so that a second translation can be played
        // further down without showing the dialog again.
        afterTranslate = after;
        after();
    });
    TfAbout about;
    EXPECT_EQ(hookCalls, 0); // not before descendants have placed their controls
    about.show();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Business reports") + version);
    // switching the language again: still one version suffix
    about.setWindowTitle(QStringLiteral("Betriebsw. Auswertungen") + version);
    afterTranslate();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Betriebsw. Auswertungen") + version);
    // Showing the dialog a second time must not translate again: the count stays at 1.
    about.hide();
    about.show();
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(AboutTest, ACaptionThatTheProgramSetsGetsTheVersionToo)
{
    const QString version = QStringLiteral(" - V %1.%2.%3 build %4")
                                .arg(MORVEK_VERSION_MAJOR)
                                .arg(MORVEK_VERSION_MINOR)
                                .arg(MORVEK_VERSION_PATCH)
                                .arg(MORVEK_VERSION_TWEAK);
    // As a program's own about box does it: its caption after the base constructor, with
    // or without a translator wired in.
    for (const bool translator : {false, true}) {
        SCOPED_TRACE(translator ? "translator" : "no translator");
        // This hook never calls its callback, so the version has to reach the caption on show by
        // another way. The pass without a hook comes first because the hook stays set until
        // TearDown.
        if (translator)
            TfAbout::SetTranslatorHook([](QDialog *, const std::function<void()> &) {});
        TfAbout about;
        about.setWindowTitle(QStringLiteral("Lumerantis"));
        about.show();
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Lumerantis") + version);
    }
}

// QDialog's own answer to Escape is Rejected. This dialog has nothing to cancel, so both ways out
// must give Accepted.
TEST_F(AboutTest, CloseButtonAndEscapeEndWithOk)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "button");
        TfAbout about;
        auto *button = about.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QStringLiteral("&Schliessen"));
        // exec() blocks, so the closing step is queued beforehand and runs once the dialog's event
        // loop turns. With the dialog as context the step is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &about, [&] {
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&about, &key);
            } else {
                button->click();
            }
        });
        EXPECT_EQ(about.exec(), QDialog::Accepted);
    }
}

} // namespace

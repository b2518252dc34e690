#include "foundation/forms/uSplash.h"
#include "foundation/forms/cSaveWinProperties.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/uRegistry.h"

#include "BuildVersion.h"
#include "common/TestSettings.h"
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

const QString kSection = QStringLiteral("SavedWinProperties");
const QString kFormName = QStringLiteral("fKundenListe");
const QString kPersonalKey = QStringLiteral("__fKundenListe");

QString fileVersionText(int a, int b, int c, int d)
{
    return QStringLiteral("%1.%2.%3 build %4").arg(a).arg(b).arg(c, 2, 10, QLatin1Char('0')).arg(d);
}

void clickOn(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// ---------------------------------------------------------------- splash

TEST(SplashTest, LaysOutPictureFrameTitleAndStatus)
{
    TfSplash splash;
    auto *image = splash.findChild<QLabel *>(QStringLiteral("Image1"));
    auto *panel = splash.findChild<QLabel *>(QStringLiteral("Panel1"));
    auto *status = splash.findChild<QLabel *>(QStringLiteral("lbStatus"));
    auto *shape = splash.findChild<QWidget *>(QStringLiteral("Shape1"));
    ASSERT_TRUE(image && panel && status && shape);

    const QSize picture = TfSplash::DefaultPicture().size();
    EXPECT_EQ(splash.size(), picture + QSize(2, 2));
    EXPECT_EQ(image->geometry(), QRect(QPoint(1, 1), picture));
    EXPECT_EQ(shape->geometry(), splash.rect());
    EXPECT_EQ(panel->geometry(), QRect(0, 0, splash.width(), 17));
    EXPECT_EQ(status->geometry().left(), 1);
    EXPECT_EQ(status->geometry().width(), splash.width() - 2);
    EXPECT_EQ(status->geometry().bottom(), splash.height() - 3); // 2 pixels above the edge
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Initialisierung..."));
    EXPECT_EQ(splash.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Title(), QCoreApplication::applicationName());
}

TEST(SplashTest, ShowsEachStatusAtOnceAndClosesOnClick)
{
    TfSplash splash;
    splash.SetTitle(QStringLiteral("Lumerantis"));
    splash.show();
    auto *status = splash.findChild<QLabel *>(QStringLiteral("lbStatus"));
    ASSERT_TRUE(status);

    splash.SetStatus(QStringLiteral("Benutzer werden gelesen..."));
    EXPECT_EQ(status->text(), QStringLiteral("Benutzer werden gelesen..."));
    const QImage first = splash.grab().toImage();
    splash.SetStatus(QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
    EXPECT_EQ(splash.Status(), QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
    const QImage second = splash.grab().toImage();
    // The status line is what changed on screen; the title bar stays.
    const QRect line = status->geometry();
    EXPECT_NE(first.copy(line), second.copy(line));
    const QRect title(0, 0, splash.width(), 17);
    EXPECT_EQ(first.copy(title), second.copy(title));
    // the title bar is navy, the status text grey on white
    EXPECT_EQ(QColor(second.pixel(2, 2)), QColor(0, 0, 128));
    bool grey = false;
    const QImage statusPixels = second.copy(line);
    for (int y = 0; y < statusPixels.height() && !grey; ++y)
        for (int x = 0; x < statusPixels.width() && !grey; ++x) {
            const QColor c(statusPixels.pixel(x, y));
            grey = c.red() == c.green() && c.green() == c.blue() && c.red() < 200;
        }
    EXPECT_TRUE(grey);

    clickOn(splash.findChild<QLabel *>(QStringLiteral("Image1")));
    EXPECT_FALSE(splash.isVisible());
    // The start goes on after an early close; the status is still taken.
    splash.SetStatus(QStringLiteral("Fertig"));
    EXPECT_EQ(splash.Status(), QStringLiteral("Fertig"));
}

// ---------------------------------------------------------------- about box

class AboutTest : public testing::Test
{
protected:
    void TearDown() override { TfAbout::SetTranslatorHook({}); }

    static QStringList row(QTreeWidget *list, int index)
    {
        QTreeWidgetItem *item = list->topLevelItem(index);
        if (!item)
            return {};
        return {item->text(0), item->text(1), item->text(2)};
    }
};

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
    TestSupport::WriteFile(damaged + QStringLiteral(".version"), "FileVersion=2.x\n");

    TfAbout about;
    about.AddFileItem(withSidecar);
    about.AddFileItem(bare);
    about.AddFileItem(damaged);
    about.AddFileItem(dir + QStringLiteral("/missing.so"));
    about.AddItem(QStringLiteral("Datenquelle"), QStringLiteral("MORVEK_DEMO"), QString());

    auto *list = about.findChild<QTreeWidget *>(QStringLiteral("dblDLLs"));
    ASSERT_TRUE(list);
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
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_FALSE(list->isSortingEnabled());
}

TEST_F(AboutTest, CaptionCarriesTheVersionAfterEveryTranslation)
{
    const QString version = QStringLiteral(" - V %1.%2.%3 build %4")
                                .arg(MORVEK_VERSION_MAJOR)
                                .arg(MORVEK_VERSION_MINOR)
                                .arg(MORVEK_VERSION_PATCH)
                                .arg(MORVEK_VERSION_TWEAK);
    {
        TfAbout about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Betriebsw. Auswertungen") + version);
    }

    // The program's translator replaces the caption with the language file's text.
    int hookCalls = 0;
    std::function<void()> afterTranslate;
    TfAbout::SetTranslatorHook([&](QDialog *form, const std::function<void()> &after) {
        ++hookCalls;
        form->setWindowTitle(QStringLiteral("Business reports - old"));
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
    about.hide();
    about.show();
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(AboutTest, CloseButtonAndEscapeEndWithOk)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "button");
        TfAbout about;
        auto *button = about.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QStringLiteral("&Schliessen"));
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

// ---------------------------------------------------------------- window placement

class SaveWinPropertiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::FreshDir(QStringLiteral("savewinprops"));
        setup = TestSupport::SettingsIn(root);
        InitRegistry(setup);
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        placed = QRect(screen.left() + 40, screen.top() + 30, 320, 210);
    }

    void switchUser(const QString &user)
    {
        ResetRegistry();
        setup.UserName = user;
        InitRegistry(setup);
    }

    QString machineFile() const { return setup.ProgramDir + QStringLiteral("/Lumerant.INI"); }

    QString storedText(const QString &user = QStringLiteral("anna"))
    {
        // read from the file itself so nothing is written back
        const QByteArray file = TestSupport::ReadFile(machineFile());
        const QByteArray header = '[' + user.toLatin1() + ": SavedWinProperties]";
        const qsizetype at = file.indexOf(header);
        if (at < 0)
            return QString();
        const QByteArray key = kPersonalKey.toLatin1() + '=';
        const qsizetype k = file.indexOf(key, at);
        const qsizetype nextSection = file.indexOf("\n[", at + 1);
        if (k < 0 || (nextSection >= 0 && k > nextSection))
            return QString();
        const qsizetype end = file.indexOf('\n', k);
        return QString::fromLatin1(
            file.mid(k + key.size(), end < 0 ? -1 : end - k - key.size()).trimmed());
    }

    static std::unique_ptr<QWidget> makeForm()
    {
        auto form = std::make_unique<QWidget>();
        form->setObjectName(kFormName);
        form->setGeometry(200, 150, 260, 180); // its design
        return form;
    }

    static QString placementHex(quint32 length, quint32 showCmd, const QRect &rect)
    {
        TWindowPlacement p;
        p.Length = length;
        p.ShowCmd = showCmd;
        p.NormalPosition = rect;
        return p.ToHex();
    }

    QString root;
    TRegistrySetup setup;
    QRect screen;
    QRect placed;
};

TEST_F(SaveWinPropertiesTest, RecordKeepsTheWindowsLayout)
{
    TWindowPlacement p;
    p.Length = 44;
    p.ShowCmd = TWindowPlacement::ShowMaximized;
    p.NormalPosition = QRect(10, 20, 300, 200); // right 310, bottom 220
    const QString hex = p.ToHex();
    EXPECT_EQ(hex.size(), 88);
    EXPECT_EQ(hex.toUpper(), QStringLiteral("2C00000000000000"
                                            "03000000"
                                            "FFFFFFFFFFFFFFFF"
                                            "FFFFFFFFFFFFFFFF"
                                            "0A000000140000003601000"
                                            "0DC000000"));
    TWindowPlacement back;
    ASSERT_TRUE(TWindowPlacement::FromHex(hex, back));
    EXPECT_EQ(back.ToBytes(), p.ToBytes());
    EXPECT_FALSE(TWindowPlacement::FromHex(hex.left(86), back));
    EXPECT_FALSE(TWindowPlacement::FromHex(hex + QStringLiteral("00"), back));
}

TEST_F(SaveWinPropertiesTest, PlacementRoundTripsThroughTheSettingsFile)
{
    {
        auto form = makeForm();
        new TSaveWinProperties(form.get());
        form->show();
        form->setGeometry(placed);
    }
    const QString stored = storedText();
    ASSERT_EQ(stored.size(), 88) << qPrintable(
        QString::fromLatin1(TestSupport::ReadFile(machineFile())));

    ResetRegistry(); // as at the next start of the program
    InitRegistry(setup);
    auto form = makeForm();
    auto *keeper = new TSaveWinProperties(form.get());
    EXPECT_TRUE(keeper->FirstTime());
    EXPECT_EQ(form->geometry(), QRect(200, 150, 260, 180)); // nothing before it is shown
    form->show();
    EXPECT_FALSE(keeper->FirstTime());
    EXPECT_EQ(form->geometry(), placed);
    EXPECT_FALSE(form->isMaximized());
}

TEST_F(SaveWinPropertiesTest, MaximisedFormComesBackMaximisedUnlessDontMaximize)
{
    SetHKLocalText(kSection, kPersonalKey,
                   placementHex(44, TWindowPlacement::ShowMaximized, placed));
    for (const bool dontMaximize : {false, true}) {
        SCOPED_TRACE(dontMaximize ? "DontMaximize" : "maximise");
        auto form = makeForm();
        auto *keeper = new TSaveWinProperties(form.get());
        keeper->SetDontMaximize(dontMaximize);
        form->show();
        EXPECT_EQ(form->isMaximized(), !dontMaximize);
        EXPECT_EQ(form->normalGeometry(), placed);
        if (dontMaximize) {
            EXPECT_EQ(form->geometry(), placed);
        }
        form.reset();
        // showing did not change what was stored
        EXPECT_EQ(storedText(), placementHex(44, TWindowPlacement::ShowMaximized, placed));
    }
}

TEST_F(SaveWinPropertiesTest, MinimisedFormIsRestoredNormally)
{
    SetHKLocalText(kSection, kPersonalKey,
                   placementHex(44, TWindowPlacement::ShowMinimized, placed));
    auto form = makeForm();
    new TSaveWinProperties(form.get());
    form->show();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->geometry(), placed);
}

TEST_F(SaveWinPropertiesTest, NeverPlacedFormStoresNothing)
{
    {
        auto form = makeForm();
        new TSaveWinProperties(form.get());
    }
    {
        auto form = makeForm();
        auto *keeper = new TSaveWinProperties(form.get());
        keeper->SetEnabled(false); // shown, but saving is off
        form->show();
        form->setGeometry(placed);
    }
    const QByteArray file = TestSupport::ReadFile(machineFile());
    EXPECT_FALSE(file.contains("SavedWinProperties")) << file.constData();
}

TEST_F(SaveWinPropertiesTest, IncompleteOrOffScreenPlacementIsIgnored)
{
    const QRect offScreen(screen.right() + 500, screen.bottom() + 500, 300, 200);
    const QRect aboveScreen(screen.left() + 40, screen.top() - 400, 300, 200);
    const QString good = placementHex(44, TWindowPlacement::ShowNormal, placed);
    const struct
    {
        const char *what;
        QString stored;
    } cases[] = {
        {"86 digits", good.left(86)},
        {"90 digits", good + QStringLiteral("00")},
        {"not hexadecimal", good.left(80) + QStringLiteral("ZZZZZZZZ")},
        {"all zero", QString(88, u'0')},
        {"wrong length field", placementHex(40, TWindowPlacement::ShowNormal, placed)},
        {"show command 0", placementHex(44, 0, placed)},
        {"show command 99", placementHex(44, 99, placed)},
        {"empty rectangle",
         placementHex(44, TWindowPlacement::ShowNormal, QRect(placed.topLeft(), QSize(0, 0)))},
        {"off the screens", placementHex(44, TWindowPlacement::ShowNormal, offScreen)},
        {"title above the screen", placementHex(44, TWindowPlacement::ShowNormal, aboveScreen)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetHKLocalText(kSection, kPersonalKey, c.stored);
        auto form = makeForm();
        auto *keeper = new TSaveWinProperties(form.get());
        EXPECT_FALSE(keeper->FirstTime());
        form->show();
        EXPECT_EQ(form->geometry(), QRect(200, 150, 260, 180));
        EXPECT_FALSE(form->isMaximized());
    }
}

TEST_F(SaveWinPropertiesTest, EachWindowsUserKeepsOwnPlacement)
{
    const QRect bertsPlace(screen.left() + 120, screen.top() + 90, 400, 260);
    {
        auto form = makeForm();
        new TSaveWinProperties(form.get());
        form->show();
        form->setGeometry(placed);
    }
    switchUser(QStringLiteral("bert"));
    {
        auto form = makeForm();
        auto *keeper = new TSaveWinProperties(form.get());
        EXPECT_FALSE(keeper->FirstTime()); // anna's placement is not bert's
        form->show();
        EXPECT_EQ(form->geometry(), QRect(200, 150, 260, 180));
        form->setGeometry(bertsPlace);
    }
    EXPECT_EQ(storedText(QStringLiteral("anna")),
              placementHex(44, TWindowPlacement::ShowNormal, placed));
    EXPECT_EQ(storedText(QStringLiteral("bert")),
              placementHex(44, TWindowPlacement::ShowNormal, bertsPlace));

    for (const auto &[user, expected] : {std::pair{QStringLiteral("anna"), placed},
                                         std::pair{QStringLiteral("bert"), bertsPlace}}) {
        SCOPED_TRACE(user.toStdString());
        switchUser(user);
        auto form = makeForm();
        new TSaveWinProperties(form.get());
        form->show();
        EXPECT_EQ(form->geometry(), expected);
    }
}

TEST_F(SaveWinPropertiesTest, NeedsAForm)
{
    QObject loose;
    EXPECT_THROW(TSaveWinProperties{&loose}, std::exception);
    // a component deeper in the form still finds it
    auto form = makeForm();
    auto *inner = new QWidget(form.get());
    auto *keeper = new TSaveWinProperties(inner);
    EXPECT_EQ(keeper->Form(), form.get());
}

} // namespace

// The window placement: the record as Windows keeps it, stored per Windows user and applied
// only when complete and on a screen.
#include "foundation/forms/cSaveWinProperties.h"

#include "foundation/uRegistry.h"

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

const QString kWinSection = QStringLiteral("SavedWinProperties");
const QString kFormName = QStringLiteral("fKundenListe");
// The key under which the placement is stored: two underscores and the form's object name. It must
// change together with kFormName, because the tests write and search the settings with it
// directly.
const QString kPersonalKey = QStringLiteral("__fKundenListe");

class SaveWinPropertiesTest : public testing::Test
{
protected:
    // The registry is opened on settings in this test's own folder. The placement is taken
    // relative to the screen's available area, so it passes the on-screen check whatever the
    // screen: with an area starting at 0,0 it is 320 by 210 at 40,30.
    void SetUp() override
    {
        root = TestSupport::FreshDir(QStringLiteral("savewinprops"));
        setup = TestSupport::SettingsIn(root);
        InitRegistry(setup);
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        placed = QRect(screen.left() + 40, screen.top() + 30, 320, 210);
    }

    // The user name is part of the setup handed to InitRegistry, so the old registry has to be
    // closed first and opened again after the change.
    void switchUser(const QString &user)
    {
        ResetRegistry();
        setup.UserName = user;
        InitRegistry(setup);
    }

    QString machineFile() const { return setup.ProgramDir + QStringLiteral("/Lumerant.INI"); }

    // Returns the hex text stored for one user, or an empty string if the user's section or the
    // form's key is missing.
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
        // The key search runs on to the end of the file, so a hit behind the next section header
        // belongs to another section and does not count.
        if (k < 0 || (nextSection >= 0 && k > nextSection))
            return QString();
        // Without a line end the value runs to the end of the file, for which mid takes -1.
        // Trimming removes the CR of a CR LF ending.
        const qsizetype end = file.indexOf('\n', k);
        return QString::fromLatin1(
            file.mid(k + key.size(), end < 0 ? -1 : end - k - key.size()).trimmed());
    }

    // The object name has to be set before the keeper looks up the stored key. The fixed geometry
    // lets a test tell an untouched form from a restored one.
    static std::unique_ptr<QWidget> makeForm()
    {
        auto form = std::make_unique<QWidget>();
        form->setObjectName(kFormName);
        form->setGeometry(200, 150, 260, 180); // its design
        return form;
    }

    // The fields not given here keep the defaults of a new record, so records built with it differ
    // in length, show command and rectangle alone.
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
    // The record stores right as left plus width, 10 + 300 = 310, whereas QRect::right() gives
    // 309. Reading and writing must both allow for that, or a window would shrink by one pixel
    // with each round.
    p.NormalPosition = QRect(10, 20, 300, 200); // right 310, bottom 220
    const QString hex = p.ToHex();
    EXPECT_EQ(hex.size(), 88);
    // All numbers are 32 bits, low byte first: length 44 is 2C000000 and right 310, or 0x136, is
    // 36010000. The two positions after the show command are unset and hold -1, hence the row of
    // F. The last two literals are joined in the middle of the value for right.
    EXPECT_EQ(hex.toUpper(), QStringLiteral("2C00000000000000"
                                            "03000000"
                                            "FFFFFFFFFFFFFFFF"
                                            "FFFFFFFFFFFFFFFF"
                                            "0A000000140000003601000"
                                            "0DC000000"));
    TWindowPlacement back;
    ASSERT_TRUE(TWindowPlacement::FromHex(hex, back));
    EXPECT_EQ(back.ToBytes(), p.ToBytes());
    // 86 digits are 43 bytes and 90 are 45; a record is taken at exactly 44 bytes only.
    EXPECT_FALSE(TWindowPlacement::FromHex(hex.left(86), back));
    EXPECT_FALSE(TWindowPlacement::FromHex(hex + QStringLiteral("00"), back));
}

TEST_F(SaveWinPropertiesTest, PlacementRoundTripsThroughTheSettingsFile)
{
    {
        auto form = makeForm();
        // The keeper has to exist before show(), because it is the showing that applies a stored
        // placement.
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
    // True means that a usable placement is waiting; applying it on show clears the flag. With
    // nothing usable stored, the flag is false from the start.
    EXPECT_TRUE(keeper->FirstTime());
    EXPECT_EQ(form->geometry(), QRect(200, 150, 260, 180)); // nothing before it is shown
    form->show();
    EXPECT_FALSE(keeper->FirstTime());
    EXPECT_EQ(form->geometry(), placed);
    EXPECT_FALSE(form->isMaximized());
}

TEST_F(SaveWinPropertiesTest, MaximisedFormComesBackMaximisedUnlessDontMaximize)
{
    SetHKLocalText(kWinSection, kPersonalKey,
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
        // The form is destroyed before the comparison, so a save at the end of its life would be
        // caught too. In the second round it was shown at normal size, yet the stored record must
        // still say maximised.
        form.reset();
        // showing did not change what was stored
        EXPECT_EQ(storedText(), placementHex(44, TWindowPlacement::ShowMaximized, placed));
    }
}

TEST_F(SaveWinPropertiesTest, MinimisedFormIsRestoredNormally)
{
    SetHKLocalText(kWinSection, kPersonalKey,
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
        // This form is destroyed without having been shown, so there is no placement of the user's
        // to keep.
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
    // 200 high and starting 400 above the available area, it ends 200 pixels above the top edge.
    const QRect aboveScreen(screen.left() + 40, screen.top() - 400, 300, 200);
    const QString good = placementHex(44, TWindowPlacement::ShowNormal, placed);
    // Apart from the wrong sizes, the entries have the full 88 digits and fail on content. The Z
    // digits replace the last number, bottom, and the length field says 40 although 44 bytes are
    // there.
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
        SetHKLocalText(kWinSection, kPersonalKey, c.stored);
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
    // Differs from the first placement in position and size, so a mix-up of the two users cannot
    // go unnoticed.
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
    // Read after the second user has stored, so it also shows that this left the first user's
    // section alone.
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
    // The braces matter: with parentheses the statement would declare a reference called loose
    // instead of building an object.
    EXPECT_THROW(TSaveWinProperties{&loose}, std::exception);
    // a component deeper in the form still finds it
    auto form = makeForm();
    auto *inner = new QWidget(form.get());
    auto *keeper = new TSaveWinProperties(inner);
    EXPECT_EQ(keeper->Form(), form.get());
}

} // namespace

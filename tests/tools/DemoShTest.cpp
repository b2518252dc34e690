// tools/demo.sh: where the program is started, with a stand-in build folder.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Without a display the program runs in an invisible virtual one, and the demo says so
// and how to end it; with a display it starts there directly.
TEST(DemoShTest, WithoutADisplayItSaysWhereTheProgramRunsAndHowToEndIt)
{
    struct Case
    {
        const char *what;
        QString display;
        QString waylandDisplay;
        bool virtualDisplay;
    };
    const Case cases[] = {
        {"no display", QString(), QString(), true},
        {"X display", u":5"_s, QString(), false},
        {"Wayland display", QString(), u"wayland-0"_s, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRunner run(u"demosh-%1"_s.arg(++n));
        const QString build = run.Dir() + u"/build"_s;
        ScriptRunner::WriteScript(build + u"/tools/makedemoclient"_s, uR"(mkdir -p "$1")"_s);
        ScriptRunner::WriteScript(build + u"/invoicebook/lumerant"_s, uR"(echo "lumerant $*")"_s);
        run.Stub(u"xvfb-run"_s, uR"(echo "xvfb-run $*")"_s);
        run.SetEnv(u"DEMO_DIR"_s, run.Dir() + u"/demo"_s);
        run.UnsetEnv(u"DISPLAY"_s);
        run.UnsetEnv(u"WAYLAND_DISPLAY"_s);
        if (!c.display.isEmpty())
            run.SetEnv(u"DISPLAY"_s, c.display);
        if (!c.waylandDisplay.isEmpty())
            run.SetEnv(u"WAYLAND_DISPLAY"_s, c.waylandDisplay);
        ASSERT_TRUE(run.Run(u"\"%1/tools/demo.sh\" \"%2\""_s.arg(ScriptRunner::Source(), build)));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

        const QString program =
            build + u"/invoicebook/lumerant "_s + run.Dir() + u"/demo/Lumerant.CFG"_s;
        if (c.virtualDisplay) {
            EXPECT_EQ(run.out.trimmed(), u"xvfb-run -a -s -screen 0 1280x800x24 "_s + program);
            EXPECT_TRUE(run.err.contains(u"unsichtbaren virtuellen Anzeige"_s))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(u"Beenden mit Strg+C"_s)) << run.err.toStdString();
        } else {
            EXPECT_EQ(run.out.trimmed(), u"lumerant "_s + run.Dir() + u"/demo/Lumerant.CFG"_s);
            EXPECT_EQ(run.err, QString());
        }
    }
}

// "halvoni" starts the personnel-cost program with its own hand-over file; the invoice book
// stays the default.
TEST(DemoShTest, HalvoniStartsThePersonnelCostProgram)
{
    ScriptRunner run(u"demosh-halvoni"_s);
    const QString build = run.Dir() + u"/build"_s;
    ScriptRunner::WriteScript(build + u"/tools/makedemoclient"_s, uR"(mkdir -p "$1")"_s);
    ScriptRunner::WriteScript(build + u"/invoicebook/lumerant"_s, uR"(echo "lumerant $*")"_s);
    ScriptRunner::WriteScript(build + u"/personnelcost/forms/halvoni"_s,
                              uR"(echo "halvoni $*"; cat "$1")"_s);
    run.SetEnv(u"DEMO_DIR"_s, run.Dir() + u"/demo"_s);
    run.SetEnv(u"DISPLAY"_s, u":5"_s);
    ASSERT_TRUE(
        run.Run(u"\"%1/tools/demo.sh\" halvoni \"%2\""_s.arg(ScriptRunner::Source(), build)));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), u"halvoni "_s + run.Dir() + u"/demo/Halvoni.CFG"_s);
    // the hand-over names the demo's user and client
    EXPECT_TRUE(run.out.contains(u"p010=ADMIN"_s)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(u"p001=1"_s)) << run.out.toStdString();
}

// "sarvelo" starts the balance engine's host on the demo's settings with the hand-over file
// of ADMIN in client 1, as the other programs.
TEST(DemoShTest, SarveloStartsTheBalanceHost)
{
    ScriptRunner run(u"demosh-sarvelo"_s);
    const QString build = run.Dir() + u"/build"_s;
    ScriptRunner::WriteScript(build + u"/tools/makedemoclient"_s, uR"(mkdir -p "$1")"_s);
    ScriptRunner::WriteScript(build + u"/balancepanel/forms/sarvelo"_s,
                              uR"x(echo "sarvelo $# $MORVEK_CONFIG_DIR $(cat "$1")")x"_s);
    run.SetEnv(u"DEMO_DIR"_s, run.Dir() + u"/demo"_s);
    run.SetEnv(u"DISPLAY"_s, u":5"_s);
    ASSERT_TRUE(
        run.Run(u"\"%1/tools/demo.sh\" sarvelo \"%2\""_s.arg(ScriptRunner::Source(), build)));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed().remove(u'\r').replace(u'\n', u' '),
              u"sarvelo 1 "_s + run.Dir() + u"/demo/config p010=ADMIN p001=1 p011=1"_s);
}

// "Import" in the demo reads the records that the demo maker wrote: the program is started
// with the filter library's folder set to the demo's import folder.
TEST(DemoShTest, TheProgramFindsTheDemosImportRecords)
{
    ScriptRunner run(u"demosh-import"_s);
    const QString build = run.Dir() + u"/build"_s;
    ScriptRunner::WriteScript(build + u"/tools/makedemoclient"_s, uR"(mkdir -p "$1")"_s);
    ScriptRunner::WriteScript(build + u"/invoicebook/lumerant"_s,
                              uR"(echo "filter=$LUMERANT_FILTER_DIR")"_s);
    run.SetEnv(u"DEMO_DIR"_s, run.Dir() + u"/demo"_s);
    run.SetEnv(u"DISPLAY"_s, u":5"_s);
    run.SetEnv(u"LUMERANT_FILTER_DIR"_s, u"/somewhere/else"_s);
    ASSERT_TRUE(run.Run(u"\"%1/tools/demo.sh\" \"%2\""_s.arg(ScriptRunner::Source(), build)));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), u"filter="_s + run.Dir() + u"/demo/import"_s);
}

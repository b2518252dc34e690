#include "foundation/uProgramStart.h"

#include "common/TestSupport.h"
#include "foundation/uRegistry.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Every program keeps its machine file under its own name beside the program, or in the
// folder MORVEK_CONFIG_DIR names (the demo client's way of starting them).
TEST(ProgramStartTest, SettingsLieBesideTheProgramOrInTheConfigFolder)
{
    const QString root = TestSupport::FreshDir(u"programstart"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/bin"_s));
    ASSERT_TRUE(QDir().mkpath(root + u"/cfg"_s));
    const struct
    {
        QString Program;
        bool InConfigFolder;
        QString Expected;
    } cases[] = {
        {u"Lumerant"_s, false, root + u"/bin/Lumerant.INI"_s},
        {u"Halvoni"_s, false, root + u"/bin/Halvoni.INI"_s},
        {u"Lumerant"_s, true, root + u"/cfg/Lumerant.INI"_s},
        {u"Halvoni"_s, true, root + u"/cfg/Halvoni.INI"_s},
        {u"Sarvelo"_s, true, root + u"/cfg/Sarvelo.INI"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        const TProgramStartEnvironment env{
            root + u"/bin/"_s + c.Program, {}, c.InConfigFolder ? root + u"/cfg"_s : QString()};
        InitProgramSettings(c.Program, env);
        EXPECT_EQ(IniFileName(), c.Expected);
    }
    ResetRegistry();
}

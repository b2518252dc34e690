/*
 * Checks that secret values are masked at each level where they could show: a single named value,
 * a "name=value" list, free text, and the traces of the database layer. The first three call the
 * masking functions directly. The trace tests run a TDatabase or TQuery while a PlatformTraces
 * object collects what is traced, then compare the masked text and search the lines for remains of
 * the password. The trace handler is shared by the whole process, so one collector at a time may
 * live.
 */
#include "platform/Secrets.h"

#include "platform/Database.h"
#include "platform/PlatformHooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both passwords have "heim" after a character that could end a value early. A mask that stopped
// there would leave this tail, which is why the trace tests search for "heim" as well as "geheim".
const QString kLineBreakPassword = u"ge\nheim"_s;
const QString kBracePassword = u"ge;heim}"_s;
const QString kNoSuchDataSource = u"NoSuchDataSource"_s;

struct Traced
{
    int kind;
    QString text;
    QString detail;
};

// Collects what the database layer traces while it lives.
class PlatformTraces
{
public:
    // The handler keeps a pointer to this object, so the object must stay at its address until the
    // destructor removes the handler. The deleted copy operations also rule out moving it.
    PlatformTraces()
    {
        Platform::SetTraceHandler([this](int kind, const QString &text, const QString &detail) {
            lines.push_back({kind, text, detail});
        });
    }
    // Clears the handler instead of putting back an earlier one, so a nested collector would leave
    // the outer one without further lines.
    ~PlatformTraces() { Platform::SetTraceHandler(nullptr); }
    PlatformTraces(const PlatformTraces &) = delete;
    PlatformTraces &operator=(const PlatformTraces &) = delete;

    bool anyContains(const QString &part) const
    {
        for (const Traced &l : lines) {
            if (l.text.contains(part) || l.detail.contains(part))
                return true;
        }
        return false;
    }
    std::vector<Traced> lines;
};

} // namespace

TEST(SecretsTest, ValuesOfSecretNamesAreMasked)
{
    struct Case
    {
        QString name;
        QString value;
        QString shown;
    };
    // Case and surrounding blanks of the name do not matter, and the mask has five stars whatever
    // the length of the value. Names are not matched by their ending: "dbpwd" and "USER_PWD" are
    // masked, "NEWPWD" is not. Empty or blank values stay as they are.
    const Case cases[] = {
        {u"Password"_s, u"geheim"_s, u"*****"_s},
        {u"PASSWORD"_s, u"geheim"_s, u"*****"_s},
        {u"PASSWORT"_s, u"geheim"_s, u"*****"_s},
        {u"Kennwort"_s, u"geheim"_s, u"*****"_s},
        {u"KENNWORT"_s, kLineBreakPassword, u"*****"_s},
        {u"DB-Passwort"_s, u"1234"_s, u"*****"_s},
        {u"Kennwort alt"_s, u"1234"_s, u"*****"_s},
        {u"Standardkennwort MySQL"_s, u"kard"_s, u"*****"_s},
        {u"PWD"_s, u"geheim"_s, u"*****"_s},
        {u" pwd "_s, u"geheim"_s, u"*****"_s},
        {u"sql-zugangsinformationen"_s, u"ABCDEFGH"_s, u"*****"_s},
        {u"PASSWORD"_s, u""_s, u""_s},
        {u"PASSWORD"_s, u"  "_s, u"  "_s},
        {u"USER NAME"_s, u"sa"_s, u"sa"_s},
        {u"NEWPWD"_s, u"stays"_s, u"stays"_s},
        {u"PW"_s, u"geheim"_s, u"*****"_s},
        {u"dbpwd"_s, u"geheim"_s, u"*****"_s},
        {u"USER_PWD"_s, u"geheim"_s, u"*****"_s},
        {u"PWX"_s, u"stays"_s, u"stays"_s},
        {u"Datenquelle"_s, u"Passwort"_s, u"Passwort"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaskSecret(c.name, c.value), c.shown) << c.name.toStdString();
}

TEST(SecretsTest, ParameterListsMaskTheWholeValue)
{
    // An entry is split at its first "=", and all that follows is the value. "DATABASE
    // NAME=PASSWORD=1" therefore keeps its text, while "PASSWORD=;GR_UID=dba;GR_PWD=kqwpe" is
    // masked to its end. In "password = x" the blank before "=" stays with the name and the one
    // after it goes with the value.
    const QStringList params = {u"USER NAME=hans"_s,
                                u"PASSWORD=geheim"_s,
                                u"PASSWORD="_s,
                                u"PASSWORD=;GR_UID=dba;GR_PWD=kqwpe"_s,
                                u"password = x"_s,
                                u"KENNWORT="_s + kLineBreakPassword,
                                u"PWD="_s + kBracePassword,
                                u"DATABASE NAME=PASSWORD=1"_s,
                                u"DATABASE NAME=fibu"_s,
                                u"ohne Zeichen"_s};
    EXPECT_EQ(
        MaskSecretParams(params),
        (QStringList{u"USER NAME=hans"_s, u"PASSWORD=*****"_s, u"PASSWORD="_s, u"PASSWORD=*****"_s,
                     u"password =*****"_s, u"KENNWORT=*****"_s, u"PWD=*****"_s,
                     u"DATABASE NAME=PASSWORD=1"_s, u"DATABASE NAME=fibu"_s, u"ohne Zeichen"_s}));
}

TEST(SecretsTest, TextsMaskEverySecretValue)
{
    // In free text the end of a value has to be found. Inside braces a doubled "}}" is part of the
    // value, so "{se;c}}ret}" ends at its last brace. An opening brace or quote that is never
    // closed masks the rest of the text. Unlike in a parameter list, "PASSWORD=;GR_UID=dba" counts
    // as an empty password followed by another attribute and stays unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"DSN=a;UID=b;PWD=secret;X=1"_s, u"DSN=a;UID=b;PWD=*****;X=1"_s},
        {u"DSN=a;pwd={se;c}}ret};X=1"_s, u"DSN=a;pwd=*****;X=1"_s},
        {u"DSN=a;PWD = secret;X=1"_s, u"DSN=a;PWD = *****;X=1"_s},
        {u"DSN=a;PWD={ge\nheim};X=1"_s, u"DSN=a;PWD=*****;X=1"_s},
        {u"DSN=a;KENNWORT=geheim"_s, u"DSN=a;KENNWORT=*****"_s},
        {u"USER NAME=a\nPASSWORD=geheim\nX=1"_s, u"USER NAME=a\nPASSWORD=*****\nX=1"_s},
        {u"USER NAME=a\r\nPasswort=geheim\r\n"_s, u"USER NAME=a\r\nPasswort=*****\r\n"_s},
        {u"SQL-Zugangsinformationen=ABCDEF"_s, u"SQL-Zugangsinformationen=*****"_s},
        {u"Standardkennwort MySQL=kard"_s, u"Standardkennwort MySQL=*****"_s},
        {u"Anmeldung fehlgeschlagen: DSN=a PWD=geheim"_s,
         u"Anmeldung fehlgeschlagen: DSN=a PWD=*****"_s},
        {u"KENNWORT=[geheim]\nID=[5]"_s, u"KENNWORT=*****\nID=[5]"_s},
        // masked before: stays as it is
        {u"KENNWORT=[*****]\nID=[5]"_s, u"KENNWORT=[*****]\nID=[5]"_s},
        {u"PASSWORD=;GR_UID=dba"_s, u"PASSWORD=;GR_UID=dba"_s},
        {u"PWD={};UID=x"_s, u"PWD={};UID=x"_s},
        {u"NEWPWD=stays"_s, u"NEWPWD=stays"_s},
        {u"SELECT ID FROM X WHERE WERT = :WERT"_s, u"SELECT ID FROM X WHERE WERT = :WERT"_s},
        {u"PWD={offen"_s, u"PWD=*****"_s},
        // quoted values run to their closing quote, over ";" and line breaks
        {u"DSN=a;PWD='ge;heim';X=1"_s, u"DSN=a;PWD=*****;X=1"_s},
        {u"DSN=a;PWD=\"ge;heim\";X=1"_s, u"DSN=a;PWD=*****;X=1"_s},
        {u"DSN=a;PWD='ge''h;eim';X=1"_s, u"DSN=a;PWD=*****;X=1"_s},
        {u"DSN=a;PWD='ge\nheim'\nX=1"_s, u"DSN=a;PWD=*****\nX=1"_s},
        {u"PWD='offen;heim"_s, u"PWD=*****"_s},
        // a traced value keeps its line break inside
        {u"KENNWORT=[ge\nheim]\nID=[5]"_s, u"KENNWORT=*****\nID=[5]"_s},
        {u"KENNWORT=[ge;heim];ID=[5]"_s, u"KENNWORT=*****;ID=[5]"_s},
        // further names of the one table
        {u"DSN=a;PW=geheim;X=1"_s, u"DSN=a;PW=*****;X=1"_s},
        {u"DSN=a;DBPWD=geheim;X=1"_s, u"DSN=a;DBPWD=*****;X=1"_s},
        {u"DSN=a;USER_PWD=geheim;X=1"_s, u"DSN=a;USER_PWD=*****;X=1"_s},
        {u"Fehler: user_pwd = geheim"_s, u"Fehler: user_pwd = *****"_s},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MaskSecrets(in), out) << in.toStdString();
}

// What the database layer traces when a connection fails: the connection string it
// built, with every secret masked, however the secret was written.
TEST(SecretsInTracesTest, ConnectionTextsAreTracedMasked)
{
    struct Case
    {
        QString connectionString; // empty: the alias with the parameters
        QStringList params;
        QString traced;
    };
    // An empty PASSWORD parameter adds no PWD attribute at all. A connection string given directly
    // keeps its own spelling and blanks around the mask, as in "PWD = *****".
    const Case cases[] = {
        {QString(),
         {u"USER NAME=anna"_s, u"PASSWORD="_s + kLineBreakPassword},
         u"DSN=NoSuchDataSource;UID=anna;PWD=*****"_s},
        {QString(),
         {u"USER NAME=anna"_s, u"PASSWORD="_s + kBracePassword},
         u"DSN=NoSuchDataSource;UID=anna;PWD=*****"_s},
        {QString(), {u"USER NAME=anna"_s, u"PASSWORD="_s}, u"DSN=NoSuchDataSource;UID=anna"_s},
        {u"DSN=NoSuchDataSource;PWD = geheim"_s, {}, u"DSN=NoSuchDataSource;PWD = *****"_s},
        {u"DSN=NoSuchDataSource;pwd=geheim"_s, {}, u"DSN=NoSuchDataSource;pwd=*****"_s},
        {u"DSN=NoSuchDataSource;UID=a;Kennwort=geheim"_s,
         {},
         u"DSN=NoSuchDataSource;UID=a;Kennwort=*****"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.traced.toStdString());
        // A new collector for each case, so that the count of one line below covers this
        // connection attempt alone.
        PlatformTraces traces;
        TDatabase db;
        db.SetDatabaseName(u"dbSecrets"_s);
        db.SetLoginPrompt(false);
        db.SetAliasName(kNoSuchDataSource);
        db.SetConnectionString(c.connectionString);
        db.Params() = c.params;
        EXPECT_THROW(db.Open(), EDBEngineError);
        // Must stop the test on failure, since the next lines index the first entry.
        ASSERT_EQ(traces.lines.size(), 1u);
        EXPECT_EQ(traces.lines[0].kind, 11);
        EXPECT_EQ(traces.lines[0].detail, c.traced);
        EXPECT_FALSE(traces.anyContains(u"geheim"_s));
        EXPECT_FALSE(traces.anyContains(u"heim"_s));
    }
}

// A value with a control character is braced, so it cannot end its attribute early
// (and is masked whole).
TEST(SecretsInTracesTest, ControlCharactersAreBracedInConnectionStrings)
{
    // The connection is never opened; building the string needs just the alias and the parameters.
    // The tab in the user name shows that bracing applies to values other than the password too.
    TDatabase db;
    db.SetAliasName(u"Alias"_s);
    db.Params() = {u"USER NAME=an\tna"_s, u"PASSWORD="_s + kLineBreakPassword};
    EXPECT_EQ(db.BuildConnectionString(), u"DSN=Alias;UID={an\tna};PWD={ge\nheim}"_s);
}

// Parameter values of a query are traced with the statement; those of a secret name
// show as "[*****]", whatever they hold.
TEST(SecretsInTracesTest, ParameterValuesAreTracedMasked)
{
    struct Case
    {
        QString name;
        std::optional<QString> value; // none: NULL
        QString traced;
    };
    // The NAME row is the counterpart: its value appears in full, so the masking depends on the
    // parameter's name and not on its being a parameter.
    const Case cases[] = {
        {u"KENNWORT"_s, u"geheim"_s, u"KENNWORT=[*****]"_s},
        {u"PASSWORT"_s, kLineBreakPassword, u"PASSWORT=[*****]"_s},
        {u"PWD"_s, kBracePassword, u"PWD=[*****]"_s},
        {u"Password"_s, u"geheim"_s, u"Password=[*****]"_s},
        {u"KENNWORT"_s, std::nullopt, u"KENNWORT=*****"_s}, // even whether it is set
        {u"NAME"_s, u"anna"_s, u"NAME=[anna]"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TDatabase db;
        db.SetDatabaseName(u"dbRec"_s);
        // With recording on, Open() succeeds here although neither an alias nor a connection
        // string is set.
        db.SetRecording(true);
        db.Open();
        // Created after db.Open(), so that the first line collected belongs to the query and not
        // to the opening of the connection.
        PlatformTraces traces;
        TQuery q(&db);
        // The parameter takes its name from the case, so the statement text has to be set before
        // ParamByName() asks for that name.
        q.SQL().Add(u"SELECT ID FROM BENUTZER WHERE WERT = :"_s + c.name);
        if (c.value)
            q.ParamByName(c.name).SetAsString(*c.value);
        else
            q.ParamByName(c.name).Clear();
        q.Open();
        ASSERT_FALSE(traces.lines.empty());
        EXPECT_EQ(traces.lines[0].kind, 7);
        // The statement itself is traced unchanged: ":KENNWORT" in it is a marker and carries no
        // value.
        EXPECT_EQ(traces.lines[0].text, u"SELECT ID FROM BENUTZER WHERE WERT = :"_s + c.name);
        EXPECT_EQ(traces.lines[0].detail, c.traced);
        EXPECT_FALSE(traces.anyContains(u"geheim"_s));
        EXPECT_FALSE(traces.anyContains(u"heim"_s));
    }
}

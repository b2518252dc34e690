/*
 * Tests TTRELDatenschutz and the logins built on it against two libraries: a scripted one made of
 * plain functions, and the real shared library loaded by name. Fake::install hands a
 * name-to-function table to SetTrelResolver, so calls on the wrapper end in functions that read
 * and change the one global Fake::s. A test scripts a status or error there, calls the wrapper,
 * then checks the exception, the held status and the recorded calls. TrelClientLibraryTest takes
 * the resolver away again and writes a demo installation for the real library to read. install()
 * replaces Fake::s, so scripting has to follow it.
 */
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "fixtures/SystemFiles.h"

#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrelService.h"
#include "foundation/uVisionObj.h"

#include <QtCore/QDir>
#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// --- a scripted library behind the same binding -------------------------------------------------

namespace Fake {

// What the scripted functions read and record. All handles share it, so two wrapper objects in one
// test see the same user, error state and counters.
struct State
{
    int errorStatus = 0; // the library's error state, kept until the script changes it
    int errorField = 0;
    // Three parts, because the binding fetches the text through three entry points and joins them.
    QString errorText[3];
    // Returned by setPassword; a value other than 0 also enters the error state, where it outlasts
    // the call.
    int passwordStatus = 0;
    QString user, password, mandant, company, fnr;
    QString userResult;
    QString leadingZeroes;
    int separator = 0;
    QHash<QString, QString> secu;
    // readfirstSECU: the status to return; may set the error state
    std::function<int(State &)> readfirst = [](State &) { return 0; };
    // Logged calls in order. A readfirst entry carries client and company, as in "readfirst 1/2".
    QStringList calls;
    // Equal numbers once the objects are gone mean that no handle leaked.
    int handles = 0, freed = 0;
};
State s;

QString in(const char16_t *p)
{
    return QString::fromUtf16(p);
}

// Copies at most TextBufferSize - 1 code units and then the terminator, so b needs room for
// TextBufferSize units. A longer text is cut silently.
void out(const QString &v, char16_t *b)
{
    const int n = std::min<int>(int(v.size()), TrelApi::TextBufferSize - 1);
    std::copy_n(reinterpret_cast<const char16_t *>(v.utf16()), n, b);
    b[n] = 0;
}

// Sets an error that lasts until setUser, another fail() or a script changes it. The second and
// third parts are emptied so that nothing of an earlier error is joined to the new text.
void fail(int status, const QString &text, int field = 0)
{
    s.errorStatus = status;
    s.errorField = field;
    s.errorText[0] = text;
    s.errorText[1] = s.errorText[2] = QString();
}

// Each call returns the same value, so tests tell objects apart by the counters and not by the
// handle.
TrelApi::THandle newHandle()
{
    ++s.handles;
    return 4711;
}
std::int32_t deleteHandle(TrelApi::THandle)
{
    ++s.freed;
    return 0;
}
std::int32_t getUser(TrelApi::THandle, char16_t *b)
{
    out(s.userResult, b);
    return 0;
}
// Setting the user starts a new request: the error of the last one is gone.
std::int32_t setUser(TrelApi::THandle, const char16_t *t)
{
    s.user = in(t);
    s.errorStatus = 0;
    return 0;
}
std::int32_t getPassword(TrelApi::THandle, char16_t *b)
{
    out(s.password, b);
    return 0;
}
// Stores the password even when it is refused, so a test can check what arrived.
std::int32_t setPassword(TrelApi::THandle, const char16_t *t)
{
    s.password = in(t);
    if (s.passwordStatus)
        fail(s.passwordStatus, u"Kennwort abgelehnt"_s);
    return s.passwordStatus;
}
std::int32_t getMandant(TrelApi::THandle, char16_t *b)
{
    out(s.mandant, b);
    return 0;
}
std::int32_t setMandant(TrelApi::THandle, const char16_t *t)
{
    s.mandant = in(t);
    return 0;
}
// Returns 3 along with a valid text, to show that a getter's status is kept and not raised.
std::int32_t getCompany(TrelApi::THandle, char16_t *b)
{
    out(s.company, b);
    return 3;
}
std::int32_t setCompany(TrelApi::THandle, const char16_t *t)
{
    s.company = in(t);
    return 0;
}
// Gives two characters where one is wanted; DecimalSeparator() has to take the first.
std::int32_t getDecimalSeparator(TrelApi::THandle, char16_t *b)
{
    out(u",X"_s, b);
    return 0;
}
std::int32_t setDecimalSeparator(TrelApi::THandle, std::int32_t c)
{
    s.separator = c;
    return 0;
}
std::int32_t setLeadingZeroes(TrelApi::THandle, const char16_t *t)
{
    s.leadingZeroes = in(t);
    return 0;
}
// Logged, so that a test can prove the error state was fetched even when no exception follows.
std::int32_t getErrorStatus(TrelApi::THandle)
{
    s.calls << u"getErrorStatus"_s;
    return s.errorStatus;
}
std::int32_t getErrorField(TrelApi::THandle)
{
    return s.errorField;
}
std::int32_t getErrorText0(TrelApi::THandle, char16_t *b)
{
    out(s.errorText[0], b);
    return 0;
}
std::int32_t getErrorText1(TrelApi::THandle, char16_t *b)
{
    out(s.errorText[1], b);
    return 0;
}
std::int32_t getErrorText2(TrelApi::THandle, char16_t *b)
{
    out(s.errorText[2], b);
    return 0;
}
// Returns 0 whatever the error state is. An exception after this call therefore comes from the
// status fetched through getErrorStatus.
std::int32_t readSECU(TrelApi::THandle)
{
    s.calls << u"readSECU"_s;
    return 0;
}
// Logs client and company before the script runs, so a failing attempt is recorded as well.
std::int32_t readfirstSECU(TrelApi::THandle)
{
    s.calls << u"readfirst %1/%2"_s.arg(s.mandant, s.fnr);
    return s.readfirst(s);
}
std::int32_t readnextSECU(TrelApi::THandle)
{
    fail(120, u"Ende"_s);
    return 120;
}
// Bypasses out() and its TextBufferSize limit. The caller's buffer must hold 30000 + 13 units, 6
// for the opening and 7 for the closing tag, plus the terminator.
std::int32_t toXMLSECU(TrelApi::THandle, char16_t *b)
{
    const QString xml = u"<SECU>"_s + QString(30000, u'x') + u"</SECU>"_s;
    std::copy_n(reinterpret_cast<const char16_t *>(xml.utf16()), xml.size(), b);
    b[xml.size()] = 0;
    return 0;
}
std::int32_t getSECUFNr(TrelApi::THandle, char16_t *b)
{
    out(s.fnr, b);
    return 0;
}
std::int32_t setSECUFNr(TrelApi::THandle, const char16_t *t)
{
    s.fnr = in(t);
    return 0;
}
std::int32_t getSECUMPfad(TrelApi::THandle, char16_t *b)
{
    out(s.secu.value(u"MPfad"_s), b);
    return 0;
}
std::int32_t setSECUMPfad(TrelApi::THandle, const char16_t *t)
{
    s.secu[u"MPfad"_s] = in(t);
    return 0;
}

// Maps entry point names to untyped addresses. The compiler cannot check a signature past these
// casts, so each function has to keep the one the binding calls it with. Removing a name that is
// not in the table has no effect.
QHash<QByteArray, void *> table(const QList<QByteArray> &without = {})
{
    QHash<QByteArray, void *> t{
        {"newHandle", reinterpret_cast<void *>(&newHandle)},
        {"deleteHandle", reinterpret_cast<void *>(&deleteHandle)},
        {"getUser", reinterpret_cast<void *>(&getUser)},
        {"setUser", reinterpret_cast<void *>(&setUser)},
        {"getPassword", reinterpret_cast<void *>(&getPassword)},
        {"setPassword", reinterpret_cast<void *>(&setPassword)},
        {"getMandant", reinterpret_cast<void *>(&getMandant)},
        {"setMandant", reinterpret_cast<void *>(&setMandant)},
        {"getCompany", reinterpret_cast<void *>(&getCompany)},
        {"setCompany", reinterpret_cast<void *>(&setCompany)},
        {"getDecimalSeparator", reinterpret_cast<void *>(&getDecimalSeparator)},
        {"setDecimalSeparator", reinterpret_cast<void *>(&setDecimalSeparator)},
        {"setLeadingZeroes", reinterpret_cast<void *>(&setLeadingZeroes)},
        {"getErrorStatus", reinterpret_cast<void *>(&getErrorStatus)},
        {"getErrorField", reinterpret_cast<void *>(&getErrorField)},
        {"getErrorText0", reinterpret_cast<void *>(&getErrorText0)},
        {"getErrorText1", reinterpret_cast<void *>(&getErrorText1)},
        {"getErrorText2", reinterpret_cast<void *>(&getErrorText2)},
        {"readSECU", reinterpret_cast<void *>(&readSECU)},
        {"readfirstSECU", reinterpret_cast<void *>(&readfirstSECU)},
        {"readnextSECU", reinterpret_cast<void *>(&readnextSECU)},
        {"toXMLSECU", reinterpret_cast<void *>(&toXMLSECU)},
        {"getSECUFNr", reinterpret_cast<void *>(&getSECUFNr)},
        {"setSECUFNr", reinterpret_cast<void *>(&setSECUFNr)},
        {"getSECUMPfad", reinterpret_cast<void *>(&getSECUMPfad)},
        {"setSECUMPfad", reinterpret_cast<void *>(&setSECUMPfad)},
    };
    for (const QByteArray &name : without)
        t.remove(name);
    return t;
}

// Resets script and counters, then sets a resolver that owns its copy of the table. An unknown
// name gives a null pointer, which is how a missing entry point looks to the binding.
void install(const QList<QByteArray> &without = {})
{
    s = State();
    const QHash<QByteArray, void *> t = table(without);
    SetTrelResolver([t](const char *name) { return t.value(QByteArray(name)); });
}

} // namespace Fake

class TrelServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::FreshDir(u"trel"_s);
        TestSupport::InitSettingsIn(root);
        Fake::install();
    }

    // Client 1 with companies 1 and 2, client 2 with company 1.
    static void addClients()
    {
        auto m1 = std::make_unique<TMandantenListItem>();
        m1->Nummer = 1;
        m1->Firmen = {{u"Eins"_s, 1}, {u"Zwei"_s, 2}};
        auto m2 = std::make_unique<TMandantenListItem>();
        m2->Nummer = 2;
        m2->Firmen = {{u"Eins"_s, 1}};
        // The list takes ownership. Both clients together give three client and company pairs, so
        // a login that fails everywhere makes three attempts.
        MandantenList().Add(std::move(m1));
        MandantenList().Add(std::move(m2));
    }

    QString root;
};

// --- the binding
// ----------------------------------------------------------------------------------

TEST_F(TrelServiceTest, ReadfirstAnswersByStatus)
{
    TTRELDatenschutz secu;
    EXPECT_EQ(Fake::s.handles, 1);

    // Status 120 means there is no record: the answer is false, the status stays readable and
    // nothing is raised.
    Fake::s.readfirst = [](Fake::State &st) {
        st.errorStatus = 120;
        return 120;
    };
    // Emptied so that the getErrorStatus found below belongs to this readfirst().
    Fake::s.calls.clear();
    EXPECT_FALSE(secu.readfirst());
    EXPECT_EQ(secu.status, 120);
    EXPECT_TRUE(Fake::s.calls.contains(u"getErrorStatus"_s)); // fetched and dropped

    // The error state outlives the call that set it, so the script clears the 120 itself before
    // success can be reported.
    Fake::s.readfirst = [](Fake::State &st) {
        st.errorStatus = 0;
        return 0;
    };
    EXPECT_TRUE(secu.readfirst());

    // The parts join to "Zugriff verweigert" plus three blanks. The expected text shows that
    // trailing blanks are dropped while the one inside stays.
    Fake::s.readfirst = [](Fake::State &st) {
        st.errorStatus = 151;
        st.errorField = 3;
        st.errorText[0] = u"Zugriff "_s;
        st.errorText[1] = u"verweigert"_s;
        st.errorText[2] = u"   "_s;
        return 151;
    };
    try {
        secu.readfirst();
        FAIL() << "no exception";
    } catch (const ETRELSecurityException &e) {
        EXPECT_EQ(e.Status(), 151);
        EXPECT_EQ(e.ErrorField(), 3);
        EXPECT_EQ(e.ErrorText(), u"Zugriff verweigert"_s);
        EXPECT_EQ(e.Message(), u"Zugriff verweigert"_s);
    }
}

TEST_F(TrelServiceTest, ErrorStatusChoosesTheExceptionClass)
{
    // The classes do not follow plain number ranges: 151 and 159 are security errors but 156
    // between them is a runtime error, and 245 is a data access error while 246 is a service
    // error.
    const struct
    {
        int status;
        const char *className;
    } cases[] = {
        {2, "ETRELInputException"},        {38, "ETRELInputException"},
        {130, "ETRELInputException"},      {100, "ETRELDataAccessException"},
        {245, "ETRELDataAccessException"}, {151, "ETRELSecurityException"},
        {159, "ETRELSecurityException"},   {156, "ETRELRuntimeException"},
        {246, "ETRELServiceException"},    {26, "ETRELRuntimeException"},
        {1, "ETRELRuntimeException"},      {201, "ETRELRuntimeException"},
    };
    TTRELDatenschutz secu;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        Fake::fail(c.status, u"Fehler"_s);
        try {
            secu.read();
            ADD_FAILURE() << "no exception";
        } catch (const ETRELCustomException &e) {
            // Caught through the common base, so the actual class is compared by name.
            EXPECT_STREQ(e.ClassName(), c.className);
            EXPECT_EQ(e.Status(), c.status);
        }
    }
    // With the library's status back at 0 the same object works again; the earlier exceptions
    // leave nothing behind in the wrapper.
    Fake::fail(0, QString());
    EXPECT_NO_THROW(secu.read());
}

TEST_F(TrelServiceTest, UncheckedSettersKeepTheirStatusForTheNextCheckedCall)
{
    TTRELDatenschutz secu;
    Fake::s.passwordStatus = 7;
    // The refusal shows in status alone, while the fake keeps 7 as its error state.
    EXPECT_NO_THROW(secu.SetPassword(u"abc"_s));
    EXPECT_EQ(secu.status, 7);
    EXPECT_EQ(Fake::s.password, u"abc"_s);
    // This call overwrites status with its own 0, so whoever wants the 7 must look before calling
    // anything else.
    EXPECT_NO_THROW(secu.SetMandant(u"5"_s));
    EXPECT_EQ(secu.status, 0);
    EXPECT_EQ(secu.Company(), QString());
    EXPECT_EQ(secu.status, 3);
    // the refused password surfaces at the next checked call
    EXPECT_THROW(secu.read(), ETRELInputException);
}

TEST_F(TrelServiceTest, TextsTravelAsUtf16WithinTheBuffers)
{
    TTRELDatenschutz secu;
    // The text must come back uncut at 256 UTF-16 units, so the buffer needs at least one more for
    // the terminator.
    Fake::s.userResult = QString(256, u'ß');
    EXPECT_EQ(secu.User(), QString(256, u'ß'));
    EXPECT_EQ(secu.DecimalSeparator(), QChar(u','));
    secu.SetDecimalSeparator(u'.');
    EXPECT_EQ(Fake::s.separator, int(u'.'));
    // The switch travels as text with a trailing blank, not as a number.
    secu.SetLeadingZeroes(true);
    EXPECT_EQ(Fake::s.leadingZeroes, u"1 "_s);
    secu.SetLeadingZeroes(false);
    EXPECT_EQ(Fake::s.leadingZeroes, u"0 "_s);
    secu.SetMPfad(u"C:\\Daten\\Müller"_s);
    EXPECT_EQ(secu.MPfad(), u"C:\\Daten\\Müller"_s);
    EXPECT_EQ(secu.XML().size(), 30000 + 13);
}

TEST_F(TrelServiceTest, MissingEntryPointsAreReportedNotCalled)
{
    // The object can still be built because newHandle is there; the gap shows at the call that
    // needs it. The table has no entry for getSECUMNr or insert to begin with, so those calls fail
    // in the same way.
    Fake::install({"readSECU", "getSECUMNr"});
    TTRELDatenschutz secu;
    EXPECT_THROW(secu.read(), ETRELRuntimeException);
    EXPECT_THROW(secu.MNr(), ETRELRuntimeException);
    EXPECT_THROW(secu.insert(), ETRELRuntimeException);

    // Without newHandle no object can exist, so the constructor itself raises the load error.
    Fake::install({"newHandle"});
    try {
        TTRELDatenschutz broken;
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"trelclient.dll could not be loaded!"_s);
    }
}

TEST_F(TrelServiceTest, HandleLivesAsLongAsTheObject)
{
    {
        // The inner block ends both objects before the counters are read.
        TTRELDatenschutz a;
        TTRELDatenschutz b;
        EXPECT_EQ(a.handle, 4711u);
    }
    EXPECT_EQ(Fake::s.handles, 2);
    EXPECT_EQ(Fake::s.freed, 2);
}

TEST_F(TrelServiceTest, LibraryThatCannotBeFoundRaisesTheLoadError)
{
    // An empty resolver sends the binding to the library search, here in a directory without the
    // library.
    SetTrelResolver({});
    SetTrelLibraryPath(TestSupport::FreshDir(u"nolib"_s));
    try {
        TTRELDatenschutz secu;
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"trelclient.dll could not be loaded!"_s);
    }
    EXPECT_EQ(TrelLoadedLibrary(), QString());
}

// --- the login check through the service
// -----------------------------------------------------------

TEST_F(TrelServiceTest, ServiceLoginStopsAtTheFirstCompanyThatAnswers)
{
    addClients();
    // client 1, company 1 fails; company 2 has no record, which still counts as an answer
    Fake::s.readfirst = [](Fake::State &st) {
        // st is Fake::s itself, so fail() and st change the same state.
        if (st.mandant == u"1"_s && st.fnr == u"1"_s) {
            Fake::fail(152, u"gesperrt"_s);
            return 152;
        }
        Fake::fail(120, QString());
        return 120;
    };
    EXPECT_TRUE(CheckServiceLogin(u"MEIER"_s, u"geheim"_s));
    // The attempts end at 1/2 although client 2 still has a company to try.
    EXPECT_EQ(Fake::s.calls.filter(u"readfirst"_s),
              (QStringList{u"readfirst 1/1"_s, u"readfirst 1/2"_s}));
    EXPECT_EQ(Fake::s.user, u"MEIER"_s);
    EXPECT_EQ(Fake::s.password, u"geheim"_s);
    // One handle serves all attempts of a login and is freed at its end.
    EXPECT_EQ(Fake::s.freed, 1);
}

TEST_F(TrelServiceTest, ServiceLoginFailsWhenEveryCompanyFailsOrNoneExists)
{
    EXPECT_FALSE(CheckServiceLogin(u"MEIER"_s, u"x"_s)); // no clients
    EXPECT_TRUE(Fake::s.calls.filter(u"readfirst"_s).isEmpty());

    addClients();
    Fake::s.readfirst = [](Fake::State &) {
        Fake::fail(151, u"Kennwort falsch"_s);
        return 151;
    };
    EXPECT_FALSE(CheckServiceLogin(u"MEIER"_s, u"x"_s));
    EXPECT_EQ(Fake::s.calls.filter(u"readfirst"_s).size(), 3);
    // A refusal is told by the return value alone, unlike a library that cannot be loaded.
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(TrelServiceTest, ServiceLibraryThatCannotBeLoadedRefusesTheLoginWithAMessage)
{
    addClients();
    SetTrelResolver({});
    SetTrelLibraryPath(TestSupport::FreshDir(u"nolib"_s));
    SetUseTrelService(true);
    // Starts as true, so the false below must come from Check.
    bool ok = true;
    // The load error raised by the constructor must end inside Check, as a message and a refusal.
    EXPECT_NO_THROW(ok = UserList().Check(u"MEIER"_s, u"geheim"_s));
    EXPECT_FALSE(ok);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(
        u"trelclient konnte nicht geladen werden"_s));
}

TEST_F(TrelServiceTest, ServiceLoginLeavesTheCurrentUserAlone)
{
    addClients();
    auto user = std::make_unique<TUserListItem>();
    user->Username = u"ADMIN"_s;
    // Add takes the item over; the plain pointer serves for comparing with CurrentUser()
    // afterwards.
    TUserListItem *admin = UserList().Add(std::move(user));
    SetCurrentUser(admin);
    SetUseTrelService(true);
    // Check gives an answer and does not switch users: the service accepts MEIER, yet ADMIN stays
    // the current user.
    EXPECT_TRUE(UserList().Check(u"MEIER"_s, u"geheim"_s));
    EXPECT_EQ(CurrentUser(), admin);
    Fake::s.readfirst = [](Fake::State &) {
        Fake::fail(151, u"nein"_s);
        return 151;
    };
    EXPECT_FALSE(UserList().Check(u"ADMIN"_s, u"falsch"_s));
    EXPECT_EQ(CurrentUser(), admin);
}

// --- our own library, loaded by name
// ------------------------------------------------------------------

class TrelClientLibraryTest : public TrelServiceTest
{
protected:
    void SetUp() override
    {
        // Must run first, because it installs the fake that the next line removes.
        TrelServiceTest::SetUp();
        SetTrelResolver({}); // the real library instead of the fake
        server = root + u"/server/"_s;
        QString error;
        // Written before the two GetData calls, which read from this directory.
        ASSERT_TRUE(SystemFiles::WriteDemoInstallation(server, &error)) << error.toStdString();
        SetServerDirectory(server);
        MandantenList().GetData(server);
        UserList().GetData(server);
        // Shows that the demo data was read; without clients a service login is refused before any
        // request is made.
        ASSERT_EQ(MandantenList().Count(), 2);
    }
    QString server;
};

TEST_F(TrelClientLibraryTest, LoginThroughTheShippedLibrary)
{
    SetUseTrelService(true);
    EXPECT_TRUE(UserList().Check(u"meier"_s, u"GEHEIM"_s));
    // Shows that a library file answered and not the fake.
    EXPECT_TRUE(TrelLoadedLibrary().endsWith(u"/libtrelclient.so"_s))
        << TrelLoadedLibrary().toStdString();
    EXPECT_FALSE(UserList().Check(u"meier"_s, u"falsch"_s));
    EXPECT_FALSE(UserList().Check(u"niemand"_s, u"geheim"_s));
    EXPECT_TRUE(CheckServiceLogin(u"SCHULZ"_s, u"chefin"_s));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(TrelClientLibraryTest, LibraryAnswersWithTheSuitesStatuses)
{
    // Drives the wrapper without the login code, so the test itself sets options, user, password,
    // client and company before readfirst().
    SetTrelLibraryPath(QString::fromUtf8(MORVEK_TREL_TEST_DIR));
    TTRELDatenschutz secu;
    // Needed for any answer; blind, further down, shows the service error raised without it.
    ASSERT_TRUE(secu.SetServiceOption(u"ServerDirectory"_s, server));
    secu.SetServiceOption(u"PasswordAlphabet"_s, UserPasswordAlphabet());
    secu.SetUser(u"HUBER"_s);
    secu.SetPassword(u"huber1"_s);
    secu.SetMandant(u"1"_s);
    secu.SetFNr(u"2"_s);
    EXPECT_EQ(secu.User(), u"HUBER"_s);
    EXPECT_TRUE(secu.readfirst());
    EXPECT_EQ(secu.MNr(), u"1"_s);
    EXPECT_EQ(secu.FNr(), u"2"_s);
    EXPECT_TRUE(secu.XML().contains(u"<MNr>1</MNr>"_s));
    EXPECT_FALSE(secu.readnext());
    EXPECT_THROW(secu.insert(), ETRELRuntimeException);
    secu.SetServiceOption(u"Unbekannt"_s, u"x"_s);
    EXPECT_EQ(secu.status, 2); // held, not raised

    // The status 2 held from the unknown option does not come back at readfirst(), which reports
    // the refused password instead.
    secu.SetPassword(u"falsch"_s);
    try {
        secu.readfirst();
        FAIL() << "no exception";
    } catch (const ETRELSecurityException &e) {
        EXPECT_EQ(e.Status(), 151);
        EXPECT_EQ(e.ErrorText(), u"Benutzer oder Kennwort ungültig."_s);
    }

    // without the server directory the service cannot answer
    TTRELDatenschutz blind;
    // Options belong to one object, so the directory given to secu does not help this one.
    blind.SetUser(u"HUBER"_s);
    EXPECT_THROW(blind.readfirst(), ETRELServiceException);
}

} // namespace

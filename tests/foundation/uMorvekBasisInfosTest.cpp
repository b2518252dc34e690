/*
 * Checks the readers of the suite's system files against files the tests build themselves: TTSMA
 * with the users, TTSMM with the clients, TTSFI with the group assignments and TTSPRN with the
 * rights. An Installation describes the content, Write puts it into a temporary server directory
 * in the file layout its Options choose, and GetData of UserList() or MandantenList() reads it
 * back. Both lists are shared by the tests, so a test calls GetData before it relies on their
 * entries. Groups and rights are read later, when a user is first asked for them, so a test can
 * remove or damage those files after GetData.
 */
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "fixtures/SystemFiles.h"

#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/foundation/RightsPrinter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace SystemFiles;

namespace {

// A Windows-1252 umlaut (0xFC) is also a compression code: it must come back as itself.
const QString kUmlautKuerzel = u"Kü"_s;
const QString kFullPassword = u"Passwort"_s; // all eight characters used

struct FileLayout
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must be unique within the table.
    const char *name;
    int version;
    int pageSize;
    bool compressed;
    bool duplicateKey;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside FileLayout.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const FileLayout &l, std::ostream *os)
{
    *os << l.name;
}

// ClientsLayoutTest and the byte-flip test pick entries by index, so append new layouts at the
// end; one inserted in front would silently change what old_v3 or new_v4 stands for.
const FileLayout kLayouts[] = {
    {"v3_512", 3, 512, false, false},       {"v3_dup_1024", 3, 1024, false, true},
    {"v4_512", 4, 512, false, false},       {"v4_dup", 4, 512, false, true},
    {"v4_compressed", 4, 512, true, false}, {"v4_compressed_dup", 4, 1024, true, true},
};

// Options not named here, such as recSizeMax, keep the writer's defaults.
TVisionFileWriter::Options options(const FileLayout &l)
{
    TVisionFileWriter::Options o;
    o.version = l.version;
    o.pageSize = l.pageSize;
    o.compressed = l.compressed;
    o.duplicateKey = l.duplicateKey;
    return o;
}

class SystemFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::FreshDir(u"sysfiles"_s);
        TestSupport::InitSettingsIn(root);
        // The slash at the end is needed: the helpers and tests append file names directly to it.
        server = root + u"/server/"_s;
        QDir().mkpath(server);
        SetServerDirectory(server);
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with whatever was written.
    void write(const Installation &inst)
    {
        QString error;
        ASSERT_TRUE(inst.Write(server, &error)) << error.toStdString();
    }
    // For bytes that an Installation would not produce. The file is closed when f goes out of
    // scope, so a reader called next sees all of it.
    void writeRaw(const QString &name, const QByteArray &bytes)
    {
        QFile f(server + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QStringList names(const TUserList &list)
    {
        QStringList n;
        for (int i = 0; i < list.Count(); ++i)
            n << list.Items(i)->Username;
        return n;
    }

    QString root;
    QString server;
};

// Adds a fifth user to the four of the demo data: a lower-case name that must come back as KLEIN,
// a password filling all eight places, an umlaut in the Kuerzel and a small j as flag.
Installation usersInstallation()
{
    Installation inst = DemoInstallation(u"./"_s);
    inst.Users.append({u"klein"_s, kFullPassword, kUmlautKuerzel, true, u'j'});
    return inst;
}

// --- users in every file layout ------------------------------------------------------------------

class UsersLayoutTest : public SystemFilesTest, public testing::WithParamInterface<FileLayout>
{
};

TEST(RightsTextTest, UsersReadTheRightsInGerman)
{
    // 0xFFFFF sets the twenty bits 0 to 19, which are the ordinary rights, and gives one
    // collective text. 0x1FFFFF adds bit 20, berInvalidCompany, which is named separately. A right
    // without a name of its own, such as ber6, is shown by its number.
    const struct
    {
        TMORVEKBerechtigungen rights;
        QString shown;
    } cases[] = {
        {{}, QStringLiteral("keine Rechte")},
        {{berStart, berEdit, berPrint}, QStringLiteral("Start, Bearbeiten, Drucken")},
        {{berStart, ber6}, QStringLiteral("Start, Recht 6")},
        {TMORVEKBerechtigungen::FromBits(0xFFFFF), QStringLiteral("alle Rechte")},
        {TMORVEKBerechtigungen::FromBits(0x1FFFFF), QStringLiteral("alle Rechte, ungültige Firma")},
        {{berInvalidCompany}, QStringLiteral("ungültige Firma")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RightsDisplayText(c.rights), c.shown) << RightsToText(c.rights).toStdString();
}

TEST_P(UsersLayoutTest, ReadsUsersAndSkipsDeletedRecords)
{
    Installation inst = usersInstallation();
    inst.Options = options(GetParam());
    inst.WithDeletedRecords = true;
    write(inst);

    TUserList &users = UserList();
    users.GetData(server);
    EXPECT_TRUE(users.LastError().isEmpty()) << users.LastError().toStdString();
    // Deleted records leave no gap and the order is that of the file. This has to be an ASSERT,
    // because the loop below uses the list's positions to index the five expected rows.
    ASSERT_EQ(names(users),
              (QStringList{u"ADMIN"_s, u"MEIER"_s, u"HUBER"_s, u"SCHULZ"_s, u"KLEIN"_s}));

    // Row i belongs to user i of the list above. Passwords are given in plain text, as GetData
    // undoes the substitution used in the file.
    struct Expect
    {
        QString password, kuerzel;
        bool autoDezimal, arbeitsplatz;
    };
    const Expect expected[] = {
        {u"admin"_s, u"ADM"_s, false, true},         // "J"
        {u"geheim"_s, u"ME"_s, true, true},          // "A" sets AutoDezimal
        {u"huber1"_s, u"HU"_s, false, false},        // "N": no workstation
        {u"chefin"_s, u"SZ"_s, false, true},         // a blank counts as "J"
        {kFullPassword, kUmlautKuerzel, true, true}, // "j"
    };
    for (int i = 0; i < users.Count(); ++i) {
        SCOPED_TRACE(users.Items(i)->Username.toStdString());
        EXPECT_EQ(users.Items(i)->Password, expected[i].password);
        EXPECT_EQ(users.Items(i)->Kuerzel, expected[i].kuerzel);
        EXPECT_EQ(users.Items(i)->AutoDezimal, expected[i].autoDezimal);
        EXPECT_EQ(users.Items(i)->Arbeitsplatz, expected[i].arbeitsplatz);
    }
}

// The lambda puts the layout's name in place of a running number, so a failing test ends in
// /v4_dup, for example, and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Layouts, UsersLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<FileLayout> &info) {
                             return std::string(info.param.name);
                         });

// --- clients in both record layouts and every file layout ---------------------------------------

struct ClientCase
{
    const char *name;
    FileLayout file;
    // The layout of the fields inside a client record. It is independent of the file layout, which
    // covers version, page size, compression and duplicate keys.
    bool oldLayout;
};

void PrintTo(const ClientCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClientsLayoutTest : public SystemFilesTest, public testing::WithParamInterface<ClientCase>
{
};

TEST_P(ClientsLayoutTest, ReadsClientsWithCompaniesAndLogins)
{
    const ClientCase c = GetParam();
    Installation inst = DemoInstallation(u"./"_s);
    inst.Options = options(c.file);
    inst.OldClientLayout = c.oldLayout;
    inst.WithDeletedRecords = true;
    // Client 2 keeps its flag to log in as the suite user although it now has a login of its own.
    // The reader must deliver both and leave the choice to GetClientDBLogin.
    inst.Clients[1].DBUser = u"kg_user"_s;
    inst.Clients[1].DBPassword = u"Lang-Passwort12"_s; // longer than the old layout's 8 characters
    write(inst);

    TMandantenList &clients = MandantenList();
    clients.GetData(server);
    EXPECT_TRUE(clients.LastError().isEmpty()) << clients.LastError().toStdString();
    ASSERT_EQ(clients.Count(), 2);

    const TMandantenListItem *m1 = clients.Items(0);
    EXPECT_EQ(m1->Nummer, 1);
    EXPECT_EQ(m1->Bezeichnung, u"Muster GmbH"_s);
    // The path comes back rooted in the server directory and with backslashes throughout, so the
    // expected value is converted as well.
    EXPECT_EQ(m1->Pfad, QString(server + u"Mandant001"_s).replace(u'/', u'\\'));
    // Company names keep the blanks that fill their field of 25 characters: "Muster GmbH Zentrale"
    // has 20 and is followed by five. Code that compares or shows them has to expect the padding.
    EXPECT_EQ(m1->Firmen, (TStringObjectList{{u"Muster GmbH Zentrale     "_s, 1},
                                             {u"Muster GmbH Filiale Süd  "_s, 2}}));
    EXPECT_EQ(m1->DBUser, u"muster"_s);
    EXPECT_EQ(m1->DBPassword, u"muster"_s);
    EXPECT_FALSE(m1->UseMORVEKUserAsDBUser);

    const TMandantenListItem *m2 = clients.Items(1);
    EXPECT_EQ(m2->Nummer, 2);
    EXPECT_EQ(m2->Firmen, (TStringObjectList{{u"Beispiel KG              "_s, 1}}));
    EXPECT_EQ(m2->DBUser, u"kg_user"_s);
    // The 2.65 layout keeps the whole stored password; the old one has room for eight.
    EXPECT_EQ(m2->DBPassword, c.oldLayout ? u"Lang-Pas"_s : u"Lang-Passwort12"_s);
    EXPECT_TRUE(m2->UseMORVEKUserAsDBUser);

    // Looks up by client number and answers with the position in the list, here 1 for client 2. An
    // unknown number gives -1, a null item or an empty path.
    EXPECT_EQ(clients.IndexOf(2), 1);
    EXPECT_EQ(clients.IndexOf(9999), -1); // the deleted record
    EXPECT_EQ(clients.ItemOf(3), nullptr);
    EXPECT_EQ(clients.GetPath(1), m1->Pfad);
    EXPECT_EQ(clients.GetPath(3), QString());

    TStringObjectList list;
    clients.FillStringList(list);
    // The text is the client number padded to four digits and the name. The value beside it is the
    // position in the list, not the client number: client 1 has 0.
    EXPECT_EQ(list, (TStringObjectList{{u"0001 Muster GmbH"_s, 0}, {u"0002 Beispiel KG"_s, 1}}));
}

// Six pairs instead of all twelve: each file layout occurs once, and each record layout meets
// three of them.
INSTANTIATE_TEST_SUITE_P(Layouts, ClientsLayoutTest,
                         testing::Values(ClientCase{"old_v3", kLayouts[0], true},
                                         ClientCase{"old_v4_dup", kLayouts[3], true},
                                         ClientCase{"old_v4_compressed", kLayouts[4], true},
                                         ClientCase{"new_v3_dup", kLayouts[1], false},
                                         ClientCase{"new_v4", kLayouts[2], false},
                                         ClientCase{"new_v4_compressed_dup", kLayouts[5], false}),
                         [](const testing::TestParamInfo<ClientCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SystemFilesTest, ClientLayoutFollowsTheLargestRecordSize)
{
    // Any size other than exactly 5787 means the 2.65 layout.
    for (const int recSizeMax : {OldClientRecordSize, OldClientRecordSize + 1}) {
        SCOPED_TRACE(recSizeMax);
        Client c{7, QString(), u"D:\\M7"_s, u"Sieben"_s, {{3, u"Drei"_s}}, u"u7"_s, u"p7"_s, u'0'};
        TVisionFileWriter::Options o;
        // Only the size announced by the file changes. The record is written in the old layout
        // both times, so the reader's choice of offsets must come from this number alone.
        o.recSizeMax = recSizeMax;
        TVisionFileWriter w(o);
        w.AddRecord(ClientRecord(c, true));
        writeRaw(u"TTSMM"_s, w.Build());
        MandantenList().GetData(server);
        ASSERT_EQ(MandantenList().Count(), 1);
        if (recSizeMax == OldClientRecordSize) {
            EXPECT_EQ(MandantenList().Items(0)->Bezeichnung, u"Sieben"_s);
            EXPECT_EQ(MandantenList().Items(0)->Firmen.size(), 1);
        } else {
            // read at the 2.65 offsets the old record's name field is elsewhere
            EXPECT_NE(MandantenList().Items(0)->Bezeichnung, u"Sieben"_s);
        }
    }
}

TEST_F(SystemFilesTest, ClientPathsAreRootedInTheServerDirectory)
{
    const struct
    {
        // A leading dot and separator is replaced by the server directory, and slashes become
        // backslashes. Paths that start with a drive or a share are not moved; D:/Kardo/M1 only
        // changes its slashes.
        QString stored, expected;
    } cases[] = {
        {u".\\DATEN\\M1"_s, u"S:\\DATEN\\M1"_s},
        {u"./daten/m1"_s, u"S:\\daten\\m1"_s},
        {u"D:/Kardo/M1"_s, u"D:\\Kardo\\M1"_s},
        {u"\\\\srv\\share\\M1"_s, u"\\\\srv\\share\\M1"_s},
        {u".\\"_s, u"S:\\"_s}, // too short for the first rule, caught by the second
    };
    Installation inst;
    for (int i = 0; i < int(std::size(cases)); ++i)
        inst.Clients.append({i + 1, QString(), cases[i].stored, u"M"_s, {}, {}, {}, u'0'});
    QString error;
    ASSERT_TRUE(inst.Write(root + u"/S"_s, &error)) << error.toStdString();
    // The server directory as the suite stores it; the path put in front is the one passed.
    SetDriveMap({{QChar(u'S'), root + u"/S"_s}});
    MandantenList().GetData(u"S:\\"_s);
    // Taken back before the first ASSERT that follows, so a failure there cannot leave the mapping
    // in place for later tests.
    SetDriveMap({});
    ASSERT_EQ(MandantenList().Count(), int(std::size(cases)));
    for (int i = 0; i < MandantenList().Count(); ++i)
        EXPECT_EQ(MandantenList().Items(i)->Pfad, cases[i].expected)
            << cases[i].stored.toStdString();
}

TEST_F(SystemFilesTest, ClientNumberThatIsNoNumberEndsTheReading)
{
    Installation inst = DemoInstallation(u"./"_s);
    // The text X1 is stored in place of a number. The record goes between the two demo clients, so
    // that a sound one follows the bad one.
    inst.Clients.insert(1, Client{0, u"X1"_s, u"C:\\X"_s, u"Kaputt"_s, {}, {}, {}, u'0'});
    write(inst);
    MandantenList().GetData(server);
    // Client 1 stays in the list, and the sound client behind the bad record is not reached. The
    // error text counts records from one, hence Datensatz 2.
    ASSERT_EQ(MandantenList().Count(), 1);
    EXPECT_EQ(MandantenList().Items(0)->Nummer, 1);
    EXPECT_TRUE(MandantenList().LastError().contains(u"TTSMM, Datensatz 2"_s));
    EXPECT_TRUE(MandantenList().LastError().contains(u"keine Zahl"_s));
}

TEST_F(SystemFilesTest, MissingOrForeignFilesGiveAnErrorAndEmptyLists)
{
    // The directory is still empty here. GetData has to clear what an earlier test left in the
    // list even when there is no file to read.
    UserList().GetData(server);
    EXPECT_EQ(UserList().Count(), 0);
    EXPECT_TRUE(UserList().LastError().contains(u"TTSMA"_s));
    EXPECT_TRUE(UserList().LastError().contains(u"nicht gefunden"_s));

    writeRaw(u"TTSMM"_s, QByteArray(2048, 'x'));
    MandantenList().GetData(server);
    EXPECT_EQ(MandantenList().Count(), 0);
    EXPECT_TRUE(MandantenList().LastError().contains(u"Not a vision file!"_s));
}

TEST_F(SystemFilesTest, SystemFilesAreFoundInGlobalAndInAnyCase)
{
    Installation inst = DemoInstallation(u"./"_s);
    write(inst);
    QDir().mkpath(server + u"Global"_s);
    // Moves the file into the subfolder and changes its case in one step. The path returned below
    // carries the name as it is on disk, not as it was asked for.
    QFile::rename(server + u"TTSMA"_s, server + u"Global/ttsma"_s);
    EXPECT_EQ(SystemFilePath(server, u"TTSMA"_s), server + u"Global/ttsma"_s);
    EXPECT_EQ(SystemFilePath(server, u"TTSMM"_s), server + u"TTSMM"_s);
    EXPECT_EQ(SystemFilePath(server, u"TTSXX"_s), QString());
    UserList().GetData(server);
    // The demo data has four users, so GetData itself finds the moved file.
    EXPECT_EQ(UserList().Count(), 4);
}

// --- login against the user file
// -------------------------------------------------------------------

TEST_F(SystemFilesTest, CheckComparesPasswordsWithoutCaseAndSetsCurrentUser)
{
    write(usersInstallation());
    TUserList &users = UserList();
    users.GetData(server);
    EXPECT_EQ(users.IndexOf(u"meier"_s), 1);
    EXPECT_EQ(users.ItemOf(u"Schulz"_s), users.Items(3));
    EXPECT_EQ(users.IndexOf(u"niemand"_s), -1);

    EXPECT_TRUE(users.Check(u"meier"_s, u"GEHEIM"_s));
    // The current user is a pointer into the list, not a copy. A failed check clears it, even when
    // a login before it had succeeded.
    EXPECT_EQ(CurrentUser(), users.Items(1));
    EXPECT_FALSE(users.Check(u"meier"_s, u"falsch"_s));
    EXPECT_EQ(CurrentUser(), nullptr);
    EXPECT_TRUE(users.Check(u"KLEIN"_s, u"passwort"_s));
    EXPECT_FALSE(users.Check(u"niemand"_s, QString()));
    EXPECT_EQ(CurrentUser(), nullptr);

    // Reading the list again must not leave the current user dangling.
    EXPECT_TRUE(users.Check(u"admin"_s, u"admin"_s));
    users.GetData(server);
    EXPECT_EQ(CurrentUser(), nullptr);

    TStringObjectList list;
    users.FillStringList(list);
    EXPECT_EQ(list.size(), 5);
    // As with the clients, the number beside the name is the position in the list.
    EXPECT_EQ(list[4], (TStringObject{u"KLEIN"_s, 4}));
}

// --- groups, assignments and rights
// ------------------------------------------------------------------

TEST_F(SystemFilesTest, UsergroupComesFromTheAssignmentFileOrIsTheUsersName)
{
    Installation inst = DemoInstallation(u"./"_s);
    inst.WithDeletedRecords = true;
    inst.Users.append({u"SOLO"_s, u"solo"_s, u"SO"_s});
    // a first record of SOLO without group is passed over
    inst.Assignments.prepend({u"SOLO"_s, 1, QString()});
    inst.Assignments.append({u"huber"_s, 2, u"later"_s}); // the first group found counts
    write(inst);
    // SOLO's only assignment names no group, so it falls back to the user's own name, just as for
    // a user with no assignment at all.
    UserList().GetData(server);
    // From this first question on, each user keeps the group found. SCHULZ is deliberately not
    // asked here, so that the first look-up for that user comes after the file is gone.
    EXPECT_EQ(UserList().ItemOf(u"MEIER"_s)->Usergroup(), u"BUCHHALT"_s);
    EXPECT_EQ(UserList().ItemOf(u"HUBER"_s)->Usergroup(), u"BUCHHALT"_s);
    EXPECT_EQ(UserList().ItemOf(u"SOLO"_s)->Usergroup(), u"SOLO"_s);
    EXPECT_EQ(UserList().ItemOf(u"ADMIN"_s)->Usergroup(), u"ADMIN"_s);

    // read once: the file may go away afterwards
    QFile::remove(server + u"TTSFI"_s);
    EXPECT_EQ(UserList().ItemOf(u"MEIER"_s)->Usergroup(), u"BUCHHALT"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    // a user asked for the first time now: reported, and the name serves as group
    EXPECT_EQ(UserList().ItemOf(u"SCHULZ"_s)->Usergroup(), u"SCHULZ"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(u"TTSFI"_s));
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
}

// Sets up one group, PRUEF, whose rights entries each differ from the question in one respect, so
// that a comparison left out of CheckRight shows up as extra rights.
class RightsTest : public SystemFilesTest
{
protected:
    void SetUp() override
    {
        SystemFilesTest::SetUp();
        // Twenty flags, one for each ordinary right; a 1 withholds it. This entry therefore grants
        // nothing but still makes its company known.
        const QString none = QString(20, u'1');
        Installation inst;
        inst.WithDeletedRecords = true;
        inst.Users = {{u"TESTER"_s, u"x"_s, u"T"_s}, {u"SOLO"_s, u"y"_s, u"S"_s}};
        inst.Assignments = {{u"TESTER"_s, 5, u"PRUEF"_s}};
        // Fields are group, client, application, company, program and flags. The place of a flag
        // is the number of the right: 110 and then ones leaves only place 2 open, which is
        // berEdit. In "0J 1" the first three places are open, giving berStart, berSelBasis and
        // berEdit.
        inst.Rights = {
            {u"PRUEF"_s, 5, u"FB"_s, 7, 10, u"0"_s + QString(19, u'1')},   // berStart
            {u"PRUEF"_s, 5, u"FB"_s, 8, 10, u"110"_s + QString(17, u'1')}, // berEdit
            {u"PRUEF"_s, 5, u"KR"_s, 7, 10, QString(20, u'0')},            // other application
            {u"PRUEF"_s, 6, u"FB"_s, 7, 10, QString(20, u'0')},            // other client
            {u"PRUEF"_s, 5, u"FB"_s, 7, 11, QString(20, u'0')},            // other program
            {u"PRUEF"_s, 5, u"FB"_s, 9, 99, none},                         // company 9 is known
            {u"PRUEF"_s, 5, u"PW"_s, 1, 1, u"0J 1"_s + QString(16, u'1')}, // only "1" withholds
            {u"PRUEF"_s, 5, u"fb"_s, 7, 10, QString(20, u'0')},            // codes are exact
            {u"OTHER"_s, 5, u"FB"_s, 42, 10, QString(20, u'0')},           // another group's
            {u"SOLO"_s, 5, u"FB"_s, 1, 10, u"0"_s + QString(19, u'1')},
        };
        write(inst);
        UserList().GetData(server);
    }
};

TEST_F(RightsTest, CheckRightAnswersByClientApplicationCompanyAndProgram)
{
    TUserListItem *tester = UserList().ItemOf(u"TESTER"_s);
    ASSERT_NE(tester, nullptr);
    // The rights 0 to 19, which is what twenty zeros grant. berInvalidCompany lies above them and
    // must not be part of it.
    TMORVEKBerechtigungen all;
    for (int r = 0; r < 20; ++r)
        all.Include(static_cast<TMORVEKBerecht>(r));
    // For company 0 the entries of all companies are joined: company 7 adds berStart and company 8
    // berEdit. An unknown company is answered with berInvalidCompany, a known one without a
    // matching program with the empty set. The last case also proves that varFiBu has the code FB.
    const struct
    {
        int mandant;
        QString app;
        int firma, programm;
        TMORVEKBerechtigungen expected;
    } cases[] = {
        {5, u"FB"_s, 0, 10, {berStart, berEdit}}, // company 0: every company of client 5
        {5, u"FB"_s, 7, 10, {berStart}},
        {5, u"FB"_s, 8, 10, {berEdit}},
        {5, u"FB"_s, 42, 10, {berInvalidCompany}}, // only another group knows company 42
        {5, u"FB"_s, 9, 10, {}},                   // known company, no entry
        {5, u"PW"_s, 1, 1, {berStart, berSelBasis, berEdit}},
        {5, u"KR"_s, 7, 10, all},
        {7, u"FB"_s, 0, 10, {}},
        {5, MorvekAppCode(varFiBu), 7, 11, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            Format(u"%d %s %d %d"_s, {c.mandant, c.app, c.firma, c.programm}).toStdString());
        EXPECT_EQ(tester->CheckRight(c.mandant, c.app, c.firma, c.programm), c.expected);
    }
    EXPECT_TRUE(tester->Rights().RightsRead);
    // Eight of the ten live entries belong to PRUEF, among them those for client 6 and for other
    // applications; these are sorted out only when a question is asked.
    EXPECT_EQ(tester->Rights().Count(), 8); // the group's live entries only
}

TEST_F(RightsTest, RightsOfAUserWithoutGroupAreHisOwnAndReadOnce)
{
    TUserListItem *solo = UserList().ItemOf(u"solo"_s);
    EXPECT_EQ(solo->CheckRight(5, u"FB"_s, 1, 10), TMORVEKBerechtigungen({berStart}));
    QFile::remove(server + u"TTSPRN"_s);
    // Answered from memory, as the file has just been removed.
    EXPECT_EQ(solo->CheckRight(5, u"FB"_s, 0, 10), TMORVEKBerechtigungen({berStart}));

    // a missing rights file is traced, not shown, and read no more
    TUserListItem *tester = UserList().ItemOf(u"TESTER"_s);
    // With no entries read no company is known, so the answer is berInvalidCompany and not the
    // empty set.
    EXPECT_EQ(tester->CheckRight(5, u"FB"_s, 7, 10), TMORVEKBerechtigungen({berInvalidCompany}));
    EXPECT_TRUE(tester->Rights().RightsRead);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(SystemFilesTest, FillStringListUserListsTheClientsOfTheUsersGroup)
{
    Installation inst = DemoInstallation(u"./"_s);
    inst.WithDeletedRecords = true;
    inst.Users.append({u"OHNE"_s, u"o"_s, u"O"_s});
    write(inst);
    UserList().GetData(server);
    MandantenList().GetData(server);

    // An entry from before the call, which must be gone afterwards: the list is replaced, not
    // added to. For the same reason SCHULZ, asked after MEIER, gives two entries and not three.
    TStringObjectList list{{u"alt"_s, 9}};
    MandantenList().FillStringListUser(list, UserList().ItemOf(u"MEIER"_s));
    EXPECT_EQ(list, (TStringObjectList{{u"0001 Muster GmbH"_s, 0}}));
    MandantenList().FillStringListUser(list, UserList().ItemOf(u"SCHULZ"_s));
    EXPECT_EQ(list, (TStringObjectList{{u"0001 Muster GmbH"_s, 0}, {u"0002 Beispiel KG"_s, 1}}));
    MandantenList().FillStringListUser(list, UserList().ItemOf(u"ADMIN"_s));
    EXPECT_EQ(list.size(), 2);
    MandantenList().FillStringListUser(list, UserList().ItemOf(u"OHNE"_s));
    EXPECT_TRUE(list.isEmpty());
    // Filled again because the call before has emptied it; otherwise the null user would prove
    // nothing.
    list = {{u"alt"_s, 9}};
    MandantenList().FillStringListUser(list, nullptr);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(SystemFilesTest, ClientDatabaseLoginIsTheClientsOrTheUsers)
{
    Installation inst = DemoInstallation(u"./"_s);
    inst.Users.append({u"LANGNAME"_s, u"pw"_s, u"L"_s});
    write(inst);
    UserList().GetData(server);
    MandantenList().GetData(server);
    TUserListItem *meier = UserList().ItemOf(u"MEIER"_s);

    TDBLogin login;
    // There is no client 3, so there is no login either.
    EXPECT_FALSE(GetClientDBLogin(3, meier, login));
    ASSERT_TRUE(GetClientDBLogin(1, meier, login)); // the client's own login
    EXPECT_EQ(login.User(), u"muster"_s);
    EXPECT_EQ(login.Password(), u"muster"_s);
    ASSERT_TRUE(GetClientDBLogin(2, meier, login)); // the suite user's
    EXPECT_EQ(login.User(), u"MEIER"_s);
    EXPECT_EQ(login.Password(), u"geheim"_s);
    // Client 2 uses the suite user's name and password, so without a user no login can be formed.
    EXPECT_FALSE(GetClientDBLogin(2, nullptr, login));

    // the record holds at most 20 characters of each
    login.SetUser(u"ein-sehr-langer-benutzername"_s);
    login.SetPassword(u"Käse"_s);
    EXPECT_EQ(login.User(), u"ein-sehr-langer-benu"_s);
    // The length is stored beside the characters and has to follow the cut: 28 characters went in,
    // 20 are kept.
    EXPECT_EQ(login.UserLength, 20);
    EXPECT_EQ(login.Password(), u"Käse"_s);
    // One byte for each character in Windows-1252, where ä is 0xE4; UTF-8 would have 0xC3 here.
    // The cast is needed because char may be signed.
    EXPECT_EQ(static_cast<unsigned char>(login.PasswordChars[1]), 0xE4);
}

// --- the password substitution -------------------------------------------------------------------

TEST_F(SystemFilesTest, DecodeUserPasswordShiftsBackByPosition)
{
    const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."_s;
    ASSERT_EQ(alphabet.size(), 65);
    // The first character moves back by one place and the second by two: B becomes A, and D
    // becomes B.
    EXPECT_EQ(DecodeUserPassword(u"BD"_s, alphabet), u"AB"_s);
    EXPECT_EQ(DecodeUserPassword(u"A"_s, alphabet), u"."_s);       // wraps to the end
    EXPECT_EQ(DecodeUserPassword(u"B ä!"_s, alphabet), u"A ä!"_s); // others pass unchanged
    EXPECT_EQ(EncodeUserPassword(u"AB"_s, alphabet), u"BD"_s);
    // texts longer than the alphabet wrap more than once
    const QString longText = QString(70, u'x') + u"Zz9"_s;
    EXPECT_EQ(DecodeUserPassword(EncodeUserPassword(longText, alphabet), alphabet), longText);
    // an unusable alphabet changes nothing
    EXPECT_EQ(DecodeUserPassword(u"BD"_s, u"ABC"_s), u"BD"_s);
}

TEST_F(SystemFilesTest, PasswordAlphabetComesFromTheSettings)
{
    EXPECT_EQ(UserPasswordAlphabet(), DefaultUserPasswordAlphabet());
    // read without writing our default into the installation's file
    EXPECT_FALSE(HKLocalSectionExists(u"Allgemein"_s));

    // The same characters in another order, so it is usable as an alphabet yet gives other results
    // than the default.
    QString reversed = DefaultUserPasswordAlphabet();
    std::reverse(reversed.begin(), reversed.end());
    SetHKLocalText(u"Allgemein"_s, u"Kennwort-Alphabet"_s, reversed);
    // The setting takes effect at once, although the default was returned a moment ago.
    EXPECT_EQ(UserPasswordAlphabet(), reversed);

    // files written with the installation's alphabet are read with it
    write(usersInstallation());
    UserList().GetData(server);
    EXPECT_EQ(UserList().ItemOf(u"MEIER"_s)->Password, u"geheim"_s);
    // Shows that the file really was written with the reversed alphabet. If writer and reader both
    // ignored the setting, the check above would pass all the same.
    EXPECT_NE(DecodeUserPassword(EncodeUserPassword(u"geheim"_s), DefaultUserPasswordAlphabet()),
              u"geheim"_s);

    // With repeated letters a shift could not be undone clearly; such a setting is passed over in
    // favour of the default.
    SetHKLocalText(u"Allgemein"_s, u"Kennwort-Alphabet"_s, u"AABBCC"_s);
    EXPECT_EQ(UserPasswordAlphabet(), DefaultUserPasswordAlphabet());
}

// --- damaged files
// ------------------------------------------------------------------------------------

class CorruptionTest : public SystemFilesTest
{
protected:
    // Writes bytes as the file and runs the reader; it must neither crash nor raise.
    template <typename Read> void run(const QString &name, const QByteArray &bytes, Read read)
    {
        QFile f(server + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before the reader starts, so that the buffered bytes are on disk.
        f.close();
        EXPECT_NO_THROW(read());
    }
};

TEST_F(CorruptionTest, TruncatedFilesKeepTheRecordsBeforeTheCut)
{
    Installation inst = usersInstallation();
    inst.Options.duplicateKey = true;
    inst.WithDeletedRecords = true;
    const QByteArray users = UsersFile(inst);
    const QStringList all = {u"ADMIN"_s, u"MEIER"_s, u"HUBER"_s, u"SCHULZ"_s, u"KLEIN"_s};
    // Goes from the empty file to the complete one, one byte at a time, so each possible cut is
    // tried, also within the header and in the middle of a record.
    for (int cut = 0; cut <= users.size(); ++cut) {
        run(u"TTSMA"_s, users.left(cut), [&] { UserList().GetData(server); });
        const QStringList got = names(UserList());
        // What was read must be the beginning of the full list: nothing out of order, no half-read
        // name and no deleted record.
        ASSERT_EQ(got, all.mid(0, got.size())) << "cut at " << cut;
        // A shortened list must come with an error. The reverse is not demanded: once all five are
        // read, a cut in the remaining bytes may or may not be reported.
        if (got.size() < all.size()) {
            ASSERT_FALSE(UserList().LastError().isEmpty()) << "cut at " << cut;
        }
    }
    // The last round of the loop read the uncut file, so all users must be there.
    EXPECT_EQ(UserList().Count(), 5);

    // Changes the same Options, so the client file is compressed and has duplicate keys as well.
    inst.Options.compressed = true;
    const QByteArray clients = ClientsFile(inst);
    for (int cut = 0; cut <= clients.size(); ++cut) {
        run(u"TTSMM"_s, clients.left(cut), [&] { MandantenList().GetData(server); });
        const int n = MandantenList().Count();
        ASSERT_LE(n, 2) << "cut at " << cut;
        if (n > 0) {
            ASSERT_EQ(MandantenList().Items(0)->Bezeichnung, u"Muster GmbH"_s);
        }
        if (n < 2) {
            ASSERT_FALSE(MandantenList().LastError().isEmpty()) << "cut at " << cut;
        }
    }
    EXPECT_EQ(MandantenList().Count(), 2);
}

TEST_F(CorruptionTest, RandomByteFlipsNeverCrashOrHang)
{
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    QRandomGenerator rng(20240611);
    // Takes the bytes by value, so the sound original is kept for the next round. One to four
    // places are overwritten; a place may be hit twice or receive the value it already had. The
    // array must not be empty.
    auto flipped = [&](QByteArray bytes) {
        const int flips = 1 + int(rng.bounded(4));
        for (int i = 0; i < flips; ++i)
            bytes[int(rng.bounded(int(bytes.size())))] = static_cast<char>(rng.bounded(256));
        return bytes;
    };
    // One layout each for version 3 with duplicate keys, plain version 4 and compressed version 4.
    const FileLayout layouts[] = {kLayouts[1], kLayouts[2], kLayouts[5]};
    for (const FileLayout &l : layouts) {
        SCOPED_TRACE(l.name);
        Installation inst = DemoInstallation(u"./"_s);
        inst.Options = options(l);
        inst.WithDeletedRecords = true;
        write(inst); // sound assignment and rights files for the group look-ups
        const QByteArray users = UsersFile(inst);
        const QByteArray clients = ClientsFile(inst);
        const QByteArray rights = RightsFile(inst);
        const QByteArray assignments = AssignmentsFile(inst);
        for (int round = 0; round < 1000; ++round) {
            run(u"TTSMA"_s, flipped(users), [&] { UserList().GetData(server); });
            // A generous upper limit: damaged counts or links must not make the reader produce
            // entries without end.
            ASSERT_LE(UserList().Count(), users.size() / 4);
            for (int i = 0; i < UserList().Count(); ++i)
                ASSERT_LE(UserList().Items(i)->Username.size(), 8);
            run(u"TTSMM"_s, flipped(clients), [&] { MandantenList().GetData(server); });
            ASSERT_LE(MandantenList().Count(), clients.size() / 4);
            // Every fourth round, so up to 250 times per layout, the group and rights files are
            // damaged too. This needs at least one user who survived the flips.
            if (round % 4 == 0 && UserList().Count() > 0) {
                writeRaw(u"TTSFI"_s, flipped(assignments));
                run(u"TTSPRN"_s, flipped(rights), [&] {
                    // GetData has just read the users anew, so this first question makes the user
                    // read group and rights from the damaged files.
                    UserList().Items(0)->CheckRight(1, u"FB"_s, 1, 10);
                    TStringObjectList list;
                    MandantenList().FillStringListUser(list, UserList().Items(0));
                    // Within a lambda a failed ASSERT leaves only the lambda; the rounds go on,
                    // but the test is marked as failed.
                    ASSERT_LE(list.size(), MandantenList().Count());
                });
            }
        }
    }
}

} // namespace

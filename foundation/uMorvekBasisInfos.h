#pragma once

// The accounting suite's users, clients (Mandanten), their assignments and program rights,
// read from the suite's system files in the server directory (TTSMA, TTSMM, TTSFI,
// TTSPRN), the login check against the user file or through the suite's service, and the
// database login of a client.
//
// Main thread only.

#include "platform/OwnedList.h"
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// --- applications and rights -------------------------------------------------------------

enum TMorvekApp { varNone, varFiBu, varKoRe, varPW, varAnBu };

// The two-letter code of an application as the rights file stores it: "  ", "FB", "KR", "PW", "AB".
QString MorvekAppCode(TMorvekApp app);

enum TMORVEKBerecht : int {
    berStart,
    berSelBasis,
    berEdit,
    berDelete,
    berView,
    berPrint,
    ber6,
    berBuchen,
    berChef,
    ber9,
    ber10,
    ber11,
    ber12,
    ber13,
    ber14,
    ber15,
    ber16,
    ber17,
    ber18,
    ber19,
    berInvalidCompany,
};

// A set of rights held in 32 bits (bit n for right n).
class TMORVEKBerechtigungen
{
public:
    constexpr TMORVEKBerechtigungen() = default;
    constexpr TMORVEKBerechtigungen(std::initializer_list<TMORVEKBerecht> rights)
    {
        for (TMORVEKBerecht r : rights)
            m_bits |= bit(r);
    }
    static constexpr TMORVEKBerechtigungen FromBits(std::uint32_t bits)
    {
        TMORVEKBerechtigungen s;
        s.m_bits = bits;
        return s;
    }

    constexpr bool Contains(TMORVEKBerecht r) const { return (m_bits & bit(r)) != 0; }
    constexpr void Include(TMORVEKBerecht r) { m_bits |= bit(r); }
    constexpr void Exclude(TMORVEKBerecht r) { m_bits &= ~bit(r); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr std::uint32_t Bits() const { return m_bits; }

    constexpr TMORVEKBerechtigungen operator+(TMORVEKBerechtigungen o) const
    {
        return FromBits(m_bits | o.m_bits);
    }
    constexpr TMORVEKBerechtigungen &operator+=(TMORVEKBerechtigungen o)
    {
        m_bits |= o.m_bits;
        return *this;
    }
    constexpr bool operator==(const TMORVEKBerechtigungen &) const = default;

private:
    static constexpr std::uint32_t bit(TMORVEKBerecht r)
    {
        return (r >= 0 && r < 32) ? (std::uint32_t(1) << r) : 0;
    }
    std::uint32_t m_bits = 0;
};

// "[berStart, berEdit]" for traces and test output.
QString RightsToText(TMORVEKBerechtigungen rights);
// The rights as a user reads them: "Start, Bearbeiten, Drucken"; "alle Rechte" for the
// twenty program rights together, "keine Rechte" for none.
QString RightsDisplayText(TMORVEKBerechtigungen rights);

// --- the database login record --------------------------------------------------------------

// The database user and password as stored (scrambled) in the program setting
// "SQL-Zugangsinformationen": two length-prefixed 8-bit texts of at most 20 characters,
// 42 bytes in all. Longer values are cut to 20 characters.
struct TDBLogin
{
    static constexpr int MaxLength = 20;

    std::uint8_t UserLength = 0;
    char UserChars[MaxLength] = {};
    std::uint8_t PasswordLength = 0;
    char PasswordChars[MaxLength] = {};

    QString User() const;
    QString Password() const;
    void SetUser(const QString &user);
    void SetPassword(const QString &password);
    void Clear();
};
static_assert(sizeof(TDBLogin) == 42);

// --- text lists with objects ------------------------------------------------------------------

// One entry of a selection list: the text shown and the number it stands for
// (an index into MandantenList, a company number).
struct TStringObject
{
    QString Text;
    int Object = 0;
    bool operator==(const TStringObject &) const = default;
};
using TStringObjectList = QList<TStringObject>;

// --- rights entries -----------------------------------------------------------------------------

struct TMORVEKRightListItem
{
    std::uint16_t Mandant = 0;
    QString Applikation; // two-letter code, trimmed
    std::uint16_t Firma = 0;
    std::uint16_t ProgrammNr = 0;
    TMORVEKBerechtigungen Berechtigung;
};

class TMORVEKRightList : public TOwnedList<TMORVEKRightListItem>
{
public:
    bool RightsRead = false;
};

// --- users ------------------------------------------------------------------------------------

class TUserListItem
{
public:
    TUserListItem();
    virtual ~TUserListItem();

    QString Username; // upper case
    QString Password; // in clear, after unscrambling
    QString Kuerzel;
    bool Arbeitsplatz = false;
    bool AutoDezimal = false;

    // The user's group from the assignment file, read on first use; the user's own name
    // when the file names no group.
    QString Usergroup();
    // Only for the builders of a user in code (tests, the demo client).
    void SetUsergroup(const QString &group) { m_usergroup = group; }

    TMORVEKRightList &Rights() { return *m_rights; }

    // The union of the rights the program-rights file grants the user's group for this
    // client, application code, company (0 = any) and program; exactly [berInvalidCompany]
    // for a company that no rights entry knows.
    TMORVEKBerechtigungen CheckRight(int Mandant, const QString &Applikation, int Firma,
                                     int ProgrammNr);
    // Fills Rights from the program-rights file (once per user, also after an error).
    void LoadRights();

private:
    QString m_usergroup;
    std::unique_ptr<TMORVEKRightList> m_rights;
};

class TUserList : public TOwnedList<TUserListItem>
{
public:
    // Also forgets the current user when it is one of these.
    void Clear();

    // Clears the list and reads all live records of the user file in Path.
    void GetData(const QString &Path);
    // Every user name with its index as object.
    void FillStringList(TStringObjectList &Strings) const;
    // Index of the user whose name equals the upper-cased argument; -1 when none.
    int IndexOf(const QString &Username) const;
    TUserListItem *ItemOf(const QString &Username) const;
    // The login check: through the suite's service when UseTrelService is on (CurrentUser
    // stays), else against the user file (password compared without regard to case;
    // CurrentUser becomes the user or nullptr).
    bool Check(const QString &Username, const QString &Password);
    // The German text of the last reading error of GetData (a damaged or missing file);
    // empty when the file was read through.
    QString LastError() const { return m_lastError; }

private:
    QString m_lastError;
};

// --- clients ------------------------------------------------------------------------------------

class TMandantenListItem
{
public:
    TMandantenListItem();
    virtual ~TMandantenListItem();

    int Nummer = 0;
    QString Bezeichnung;
    QString Pfad;             // the client's data directory, in the stored (backslash) form
    TStringObjectList Firmen; // company name (25 characters as stored) and company number
    QString DBUser;
    QString DBPassword;
    bool UseMORVEKUserAsDBUser = false;
};

class TMandantenList : public TOwnedList<TMandantenListItem>
{
public:
    // Clears the list and reads all live records of the client file in Path (either layout).
    void GetData(const QString &Path);
    // "%4.4d %s" (number, name) for each client, with its index as object.
    void FillStringList(TStringObjectList &Strings) const;
    // The clients the user's group is assigned to; only cleared without a user.
    void FillStringListUser(TStringObjectList &Strings, TUserListItem *UserListItem) const;
    int IndexOf(int Mandant) const;
    TMandantenListItem *ItemOf(int Mandant) const;
    QString GetPath(int Mandant) const;
    QString LastError() const { return m_lastError; }

private:
    QString m_lastError;
};

// --- process-wide state --------------------------------------------------------------------------

TMandantenList &MandantenList();
TUserList &UserList();
// The logged-in user (an item of UserList) or nullptr.
TUserListItem *CurrentUser();
void SetCurrentUser(TUserListItem *user);
// Whether logins are checked through the suite's service.
bool UseTrelService();
void SetUseTrelService(bool on);
// Sets UseTrelService from the integer setting "_Trel benutzen" of the program's section.
void ReadUseTrelService(const QString &Section);
// Empties both lists, forgets the current user, switches the service off (finalisation; tests).
void ResetMorvekBasisInfos();

// --- free functions ------------------------------------------------------------------------------

// The database login of a client: its own user and password, or the suite user's when the
// client says so. False for an unknown client, or for such a client without a user.
bool GetClientDBLogin(int Mandant, TUserListItem *UserListItem, TDBLogin &Login);

// The suite's character substitution of stored passwords. The alphabet (65 distinct
// characters) comes from the setting "Kennwort-Alphabet" of the section "Allgemein",
// so that an installation can supply the suite's own; without it our default is used.
QString UserPasswordAlphabet();
QString DefaultUserPasswordAlphabet();
QString DecodeUserPassword(const QString &Text);
QString DecodeUserPassword(const QString &Text, const QString &Alphabet);
// The inverse, for the writers of system files (tests, the demo client).
QString EncodeUserPassword(const QString &Text);
QString EncodeUserPassword(const QString &Text, const QString &Alphabet);

// The login check through the suite's service: true as soon as the service answers for one
// company of one client. A service library that cannot be loaded is reported to the user
// and refuses the login.
bool CheckServiceLogin(const QString &Username, const QString &Password);

// The full name of a system file ("TTSMA") in the server directory Path: in Path itself,
// else in its folder "global"; found without regard to case. Empty when neither exists.
QString SystemFilePath(const QString &Path, const QString &FileName);

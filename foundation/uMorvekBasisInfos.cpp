/*
 * Loads the suite's users, clients and access rights from its system files and answers login and
 * rights questions from them. TSystemFileReader walks a file record by record, and the loaders cut
 * fixed-offset text fields out of its buffer; a user's group and rights are read only when first
 * asked for. The two lists, the current user and the service switch share one run-state object.
 * Passwords are stored shifted through a 65-character alphabet, and the loaders undo this while
 * reading. The lists have to be loaded before a login is checked or looked up, since with empty
 * lists the answer is false.
 */
#include "foundation/uMorvekBasisInfos.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/uTrelService.h"
#include "foundation/uVisionObj.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAlphabetSection = u"Allgemein"_s;
const QString kAlphabetKey = u"Kennwort-Alphabet"_s;
constexpr int kAlphabetLength = 65;

// Record buffers as the suite's files need them.
constexpr int kUserBuffer = 132;
constexpr int kAssignmentBuffer = 523;
constexpr int kRightsBuffer = 70;
constexpr int kOldClientBuffer = 5787;
constexpr int kClientBuffer = 28672;

struct TBasisState
{
    TMandantenList mandanten;
    TUserList users;
    // Not owned: TUserList::Clear() sets it to null before it drops the items.
    TUserListItem *currentUser = nullptr; // an item of users
    bool useTrelService = false;
};

TBasisState &state()
{
    return RunState<TBasisState>();
}

// Record fields: 8-bit text, never read beyond the record.
QByteArray rawField(const QByteArray &rec, int offset, int length)
{
    return rec.mid(offset, length);
}

QString textField(const QByteArray &rec, int offset, int length)
{
    return Cp1252::toUnicode(rawField(rec, offset, length));
}

QString trimmedField(const QByteArray &rec, int offset, int length)
{
    return Trim(textField(rec, offset, length));
}

// Gives the trimmed capital form in which TUserList::GetData() stores Username, so names from
// different files can be compared with a plain ==.
QString nameField(const QByteArray &rec, int offset, int length)
{
    return UpperCase(trimmedField(rec, offset, length));
}

// Reads one system file record by record, in storage order. Errors of the file (damage,
// unreadable pages) are raised with the file and the record number.
class TSystemFileReader
{
public:
    TSystemFileReader(const QString &path, const QString &name, int bufferSize)
        : m_name(name), m_buffer(bufferSize, '\0')
    {
        const QString file = SystemFilePath(path, name);
        if (file.isEmpty())
            throw EInOutError(
                u"Die Systemdatei %1 wurde im Serververzeichnis [%2] nicht gefunden."_s.arg(name,
                                                                                            path));
        m_file = std::make_unique<TVisionFile>(file);
        // Every record takes at least its four header bytes: more records than that is a loop.
        m_limit = QFileInfo(file).size() / 4 + 16;
    }

    TVisionHeader *Header() const { return m_file->VisionHeader(); }

    // For a file whose record layout is known only from its header: the buffer is replaced after
    // opening, and this has to happen before the first Next().
    void SetBufferSize(int size) { m_buffer = QByteArray(size, '\0'); }

    // The next record; false at the end of the data.
    bool Next()
    {
        // Cleared first, so that fields a short record does not fill cannot show bytes of a longer
        // one read before it.
        m_buffer.fill('\0');
        try {
            // Deleted records count too. A file of 4000 bytes allows 4000 / 4 + 16 = 1016 records,
            // and the call after that throws instead of following a circular chain for ever.
            if (++m_visited > m_limit)
                throw EInOutError(u"Die Datensatzkette ist beschädigt."_s);
            m_last = m_started ? m_file->GetNext(m_buffer.data(), int(m_buffer.size()), m_deleted)
                               : m_file->GetFirst(m_buffer.data(), int(m_buffer.size()), m_deleted);
            m_started = true;
        } catch (const std::exception &e) {
            // m_visited was raised before the read, so Where() names the record that failed and
            // not the last good one.
            throw EInOutError(Where() + u": "_s + ExceptionText(e));
        }
        if (m_file->Eof()) {
            // The attempt that met the end is no record; taking it back leaves Visited() at the
            // number of records read.
            --m_visited;
            return false;
        }
        return true;
    }

    bool Deleted() const { return m_deleted; }
    // Refers to the one buffer that Next() overwrites, so callers copy out what they want to keep
    // before they go on.
    const QByteArray &Record() const { return m_buffer; }
    int LastResult() const { return m_last; }
    int Visited() const { return m_visited; }
    // "TTSMM, Datensatz 3"
    QString Where() const { return u"%1, Datensatz %2"_s.arg(m_name).arg(m_visited); }

private:
    QString m_name;
    QByteArray m_buffer;
    std::unique_ptr<TVisionFile> m_file;
    qint64 m_limit = 0;
    int m_visited = 0;
    int m_last = 0;
    bool m_started = false;
    bool m_deleted = false;
};

QString appCode(int i)
{
    // The index is the numeric value of TMorvekApp. Value 0 gives two blanks, a value outside 0 to
    // 4 an empty text.
    static const char *const codes[] = {"  ", "FB", "KR", "PW", "AB"};
    return (i >= 0 && i < 5) ? QString::fromLatin1(codes[i]) : QString();
}

// Demands different characters because indexOf() finds only the first of two equal ones, and
// decoding could then not undo encoding.
bool validAlphabet(const QString &alphabet)
{
    if (alphabet.size() != kAlphabetLength)
        return false;
    for (int i = 0; i < alphabet.size(); ++i)
        if (alphabet.indexOf(alphabet[i], i + 1) >= 0)
            return false;
    return true;
}

// Moves each character through the alphabet by its own position in the text, forwards with
// direction +1 and back with -1. Decoding the second character (i = 1) when it stands at index 0
// gives (0 - 2) % 65 = -2, then (-2 + 65) % 65 = 63; encoding index 63 gives 65 % 65 = 0 again.
// The extra addition is needed because % keeps the minus sign. An invalid alphabet leaves the text
// as it is.
QString shiftText(const QString &text, const QString &alphabet, int direction)
{
    if (!validAlphabet(alphabet))
        return text;
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        const int b = alphabet.indexOf(out[i]);
        // A character outside the alphabet stays unchanged but still takes up a position, so the
        // shift of those after it does not depend on it.
        if (b < 0)
            continue;
        // Positions count from 1; wrap around however long the text is.
        const int shifted =
            ((b + direction * (i + 1)) % kAlphabetLength + kAlphabetLength) % kAlphabetLength;
        out[i] = alphabet[shifted];
    }
    return out;
}

} // namespace

// --- applications and rights -------------------------------------------------------------

QString MorvekAppCode(TMorvekApp app)
{
    return appCode(static_cast<int>(app));
}

QString RightsToText(TMORVEKBerechtigungen rights)
{
    // The place in the array is the numeric value of the right. The loop runs up to
    // berInvalidCompany, so a new right needs its entry here and in RightsDisplayText().
    static const char *const names[] = {"berStart",  "berSelBasis", "berEdit",
                                        "berDelete", "berView",     "berPrint",
                                        "ber6",      "berBuchen",   "berChef",
                                        "ber9",      "ber10",       "ber11",
                                        "ber12",     "ber13",       "ber14",
                                        "ber15",     "ber16",       "ber17",
                                        "ber18",     "ber19",       "berInvalidCompany"};
    QStringList parts;
    for (int r = 0; r <= berInvalidCompany; ++r)
        if (rights.Contains(static_cast<TMORVEKBerecht>(r)))
            parts << QString::fromLatin1(names[r]);
    return u'[' + parts.join(u", "_s) + u']';
}

QString RightsDisplayText(TMORVEKBerechtigungen rights)
{
    static const char16_t *const names[] = {
        u"Start", u"Basisauswahl", u"Bearbeiten",     u"Löschen", u"Ansehen", u"Drucken",
        nullptr,  u"Buchen",       u"Chef",           nullptr,    nullptr,    nullptr,
        nullptr,  nullptr,         nullptr,           nullptr,    nullptr,    nullptr,
        nullptr,  nullptr,         u"ungültige Firma"};
    // Covers the rights below berInvalidCompany, which marks an unknown company and grants
    // nothing. When they are all present, one phrase replaces them and the loop starts at
    // berInvalidCompany, so that this marker is still shown.
    bool all = true;
    for (int r = 0; r < berInvalidCompany; ++r)
        all = all && rights.Contains(static_cast<TMORVEKBerecht>(r));
    QStringList parts;
    if (all)
        parts << u"alle Rechte"_s;
    for (int r = all ? berInvalidCompany : 0; r <= berInvalidCompany; ++r) {
        if (!rights.Contains(static_cast<TMORVEKBerecht>(r)))
            continue;
        // A right without a display name appears by its number, for example "Recht 9".
        parts << (names[r] ? QString::fromUtf16(names[r]) : u"Recht "_s + QString::number(r));
    }
    return parts.isEmpty() ? u"keine Rechte"_s : parts.join(u", "_s);
}

// --- TDBLogin ----------------------------------------------------------------------------------

namespace {
// The stored length is capped, so no more than MaxLength characters are read whatever the length
// byte says.
QString shortString(std::uint8_t length, const char *chars)
{
    return Cp1252::toUnicode(QByteArray(chars, std::min<int>(length, TDBLogin::MaxLength)));
}

// Cuts after the conversion, so the limit counts 8-bit characters. The whole array is zeroed
// first, which leaves no remainder of a longer earlier value behind the new one.
void setShortString(std::uint8_t &length, char *chars, const QString &value)
{
    const QByteArray bytes = Cp1252::fromUnicode(value).left(TDBLogin::MaxLength);
    std::memset(chars, 0, TDBLogin::MaxLength);
    std::memcpy(chars, bytes.constData(), bytes.size());
    length = static_cast<std::uint8_t>(bytes.size());
}
} // namespace

QString TDBLogin::User() const
{
    return shortString(UserLength, UserChars);
}
QString TDBLogin::Password() const
{
    return shortString(PasswordLength, PasswordChars);
}
void TDBLogin::SetUser(const QString &user)
{
    setShortString(UserLength, UserChars, user);
}
void TDBLogin::SetPassword(const QString &password)
{
    setShortString(PasswordLength, PasswordChars, password);
}
void TDBLogin::Clear()
{
    *this = TDBLogin();
}

// --- TMORVEKRightList
// ------------------------------------------------------------------------------

// --- TUserListItem
// ---------------------------------------------------------------------------------

TUserListItem::TUserListItem() : m_rights(std::make_unique<TMORVEKRightList>()) {}

TUserListItem::~TUserListItem() = default;

// Looks the group up in TTSFI on the first call and keeps it. A user without an entry, or whose
// lookup failed, becomes a group of its own: storing Username also keeps later calls from reading
// the file and showing the error again.
QString TUserListItem::Usergroup()
{
    if (!m_usergroup.isEmpty())
        return m_usergroup;
    QString group;
    try {
        TSystemFileReader r(ServerDirectory(), u"TTSFI"_s, kAssignmentBuffer);
        while (r.Next()) {
            if (r.Deleted() || nameField(r.Record(), 0, 8) != Username)
                continue;
            group = nameField(r.Record(), 17, 8);
            // A matching record with a blank group does not end the search, since a later record
            // of the same user may name one.
            if (!group.isEmpty())
                break;
        }
    } catch (const std::exception &e) {
        const QString msg = ExceptionText(e);
        TraceMsg(tkError, 0, u"TUserListItem.GetUsergroup: "_s + msg,
                 Format(u"Username: [%s] Gruppe: [%s]"_s, {Username, group}));
        MessageDlg(msg, mtError, mbOK);
        group.clear();
    }
    m_usergroup = group.isEmpty() ? Username : group;
    return m_usergroup;
}

// Collects the records of the user's group, not of the user. A read error is only traced, and the
// items gathered up to then stay in the list.
void TUserListItem::LoadRights()
{
    const QString group = UpperCase(Trim(Usergroup()));
    int visited = 0;
    try {
        TSystemFileReader r(ServerDirectory(), u"TTSPRN"_s, kRightsBuffer);
        while (r.Next()) {
            visited = r.Visited();
            const QByteArray &rec = r.Record();
            if (r.Deleted() || nameField(rec, 0, 8) != group)
                continue;
            auto item = std::make_unique<TMORVEKRightListItem>();
            item->Mandant = static_cast<std::uint16_t>(ParseIntOrZero(textField(rec, 8, 4)));
            item->Applikation = trimmedField(rec, 12, 2);
            item->Firma = static_cast<std::uint16_t>(ParseIntOrZero(textField(rec, 14, 3)));
            item->ProgrammNr = static_cast<std::uint16_t>(ParseIntOrZero(textField(rec, 17, 4)));
            // The 20 bytes at offsets 21 to 40 work as denials: '1' withholds the right of that
            // number, and any other byte, a blank or zero included, grants it. A field starting
            // "01" therefore gives right 0 and withholds right 1.
            for (int right = 0; right < 20; ++right)
                if (rec[21 + right] != '1')
                    item->Berechtigung.Include(static_cast<TMORVEKBerecht>(right));
            m_rights->Add(std::move(item));
        }
    } catch (const std::exception &e) {
        TraceMsg(tkError, 0, u"TUserListItem.LoadRights: "_s + ExceptionText(e),
                 Format(u"Username: [%s] Gruppe [%s]"_s, {Username, group}));
    }
    TraceMsg(tkOpen, 0, u"TTSPRN: %1 records read"_s.arg(visited));
    // Set after an error as well, so CheckRight() does not read the file again on each call.
    m_rights->RightsRead = true;
}

// Joins the rights of the items that match client, application and program, where Firma 0 accepts
// any company. Two matching records, one with berEdit and one with berPrint, give both rights
// together.
TMORVEKBerechtigungen TUserListItem::CheckRight(int Mandant, const QString &Applikation, int Firma,
                                                int ProgrammNr)
{
    TraceMsg(
        tkEnter, 0,
        Format(u"TUserListItem.CheckRight(Mandant=%d, Apolikation=%s, Firma=%d, ProgrammNr=%d)"_s,
               {Mandant, Applikation, Firma, ProgrammNr}));
    TraceMsg(tkEnter, 0,
             m_rights->RightsRead ? u"TUserListItem.CheckRight(): Rights.RightRead is true"_s
                                  : u"TUserListItem.CheckRight(): Rights.RightRead is false"_s);
    if (!m_rights->RightsRead)
        LoadRights();
    TMORVEKBerechtigungen result;
    for (int i = 0; i < m_rights->Count(); ++i) {
        const TMORVEKRightListItem *r = m_rights->Items(i);
        if (r->Mandant == Mandant && r->Applikation == Applikation && r->ProgrammNr == ProgrammNr &&
            (Firma == 0 || r->Firma == Firma))
            result += r->Berechtigung;
    }
    // Separates two reasons for an empty result. If the company number occurs in some item,
    // whatever its client or application, the result stays empty; if it occurs in none, the result
    // is berInvalidCompany. With Firma 0 there is no company to look for.
    if (result.IsEmpty() && Firma != 0) {
        bool known = false;
        for (int i = 0; i < m_rights->Count() && !known; ++i)
            known = m_rights->Items(i)->Firma == Firma;
        if (!known)
            result = {berInvalidCompany};
    }
    TraceMsg(tkLeave, 0, Format(u"TUserListItem.CheckRight()=%d"_s, {result.IsEmpty() ? 0 : 1}));
    return result;
}

// --- TUserList
// ---------------------------------------------------------------------------------------

void TUserList::Clear()
{
    // The current user must not outlive its list.
    for (const auto &item : *this)
        if (item.get() == state().currentUser)
            state().currentUser = nullptr;
    TOwnedList::Clear();
}

// Replaces the list, which also drops a current user taken from it. An error does not reach the
// caller as an exception: the users read up to then remain and m_lastError holds the text, so it
// has to be checked to know whether the list is complete.
void TUserList::GetData(const QString &Path)
{
    Clear();
    m_lastError.clear();
    try {
        TSystemFileReader r(Path, u"TTSMA"_s, kUserBuffer);
        while (r.Next()) {
            if (r.Deleted()) {
                TraceMsg(tkOther, 0, u"TUserList.GetData: Deleted record found"_s);
                continue;
            }
            const QByteArray &rec = r.Record();
            auto item = std::make_unique<TUserListItem>();
            item->Username = nameField(rec, 0, 8);
            // Decoded before trimming, because the shift counts positions from the start of the
            // stored field; removing a leading blank first would give every later character the
            // wrong shift.
            item->Password = Trim(DecodeUserPassword(textField(rec, 8, 8)));
            item->AutoDezimal = rec[97] == 'A' || rec[97] == 'a';
            item->Kuerzel = trimmedField(rec, 99, 3);
            // A blank counts as yes here, whereas AutoDezimal needs the letter A. A zero byte
            // means no for both.
            item->Arbeitsplatz = rec[110] == 'J' || rec[110] == 'j' || rec[110] == ' ';
            TraceMsg(tkOther, 0, u"TUserList.Add("_s + item->Username + u')');
            Add(std::move(item));
        }
    } catch (const std::exception &e) {
        const QString msg = ExceptionText(e);
        TraceMsg(tkError, 0, u"TUserList.GetData: "_s + msg);
        m_lastError =
            u"Die Benutzer der Systemdatei TTSMA konnten nicht vollständig gelesen werden:\r\n"_s +
            msg;
    }
}

// The number beside each name is its index in this list, so a chosen entry leads back to Items()
// until the list changes.
void TUserList::FillStringList(TStringObjectList &Strings) const
{
    Strings.clear();
    for (int i = 0; i < Count(); ++i)
        Strings.append({Items(i)->Username, i});
}

// Names are stored in capitals, so only the argument is converted; blanks around it are not
// removed. The first of several equal names wins.
int TUserList::IndexOf(const QString &Username) const
{
    const QString name = UpperCase(Username);
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Username == name)
            return i;
    return -1;
}

TUserListItem *TUserList::ItemOf(const QString &Username) const
{
    const int i = IndexOf(Username);
    return i < 0 ? nullptr : Items(i);
}

bool TUserList::Check(const QString &Username, const QString &Password)
{
    if (state().useTrelService)
        return CheckServiceLogin(Username, Password);
    // Passwords are compared without regard to case. A failed attempt clears the current user, so
    // an earlier login does not stay in force.
    TUserListItem *user = ItemOf(Username);
    const bool ok = user && UpperCase(user->Password) == UpperCase(Password);
    state().currentUser = ok ? user : nullptr;
    return ok;
}

// --- TMandantenList
// ------------------------------------------------------------------------------------

TMandantenListItem::TMandantenListItem() = default;
TMandantenListItem::~TMandantenListItem() = default;

namespace {

// Byte positions of the fields in one form of the TTSMM record. The company table has firmenCount
// entries of 28 bytes each, starting at firmenOffset.
struct TClientLayout
{
    int bufferSize, pathOffset, pathLength, nameOffset, firmenOffset, firmenCount, userOffset,
        userLength, passwordOffset, passwordLength, flagOffset;
};

// The values follow the order of the struct's members. In both layouts the company table ends
// where the user name begins, which helps to check a change: 157 + 200 * 28 = 5757 here and 541 +
// 999 * 28 = 28513 below.
constexpr TClientLayout kOldLayout = {
    kOldClientBuffer, 4, 64, 132, 157, 200, 5757, 8, 5765, 8, 5773};
constexpr TClientLayout kLayout265 = {kClientBuffer, 4,  256,   516, 541,  999,
                                      28513,         30, 28543, 30,  28573};

// Resolves a path relative to the server directory: ".\M01" with server path "S:\suite\" becomes
// "S:\suite\M01". serverPath is put in front as it stands, so it has to end with its separator.
QString clientPath(QString p, const QString &serverPath)
{
    if (p.size() > 2 && p[0] == u'.' && (p[1] == u'/' || p[1] == u'\\'))
        p = serverPath + p.mid(2);
    p.replace(u'/', u'\\');
    // Catches a bare "./" or ".\", which is too short for the first test and stands for the server
    // directory itself.
    if (p.startsWith(u".\\"_s))
        p = serverPath + p.mid(2);
    return p;
}

} // namespace

// Works like TUserList::GetData(): a failure leaves the clients read so far in the list and its
// text in m_lastError.
void TMandantenList::GetData(const QString &Path)
{
    Clear();
    m_lastError.clear();
    int last = 0;
    try {
        TSystemFileReader r(Path, u"TTSMM"_s, kClientBuffer);
        // The file is opened with the larger buffer because the layout is known only from the
        // header. The largest record size found there selects the layout, and the buffer is fitted
        // to it before the first record is read.
        const bool old = r.Header()->RecSizeMax() == kOldClientBuffer;
        const TClientLayout &l = old ? kOldLayout : kLayout265;
        r.SetBufferSize(l.bufferSize);
        if (TraceActive)
            TraceMsg(tkOther, 0,
                     old ? u"TMandantenList.GetData: Using old TTSMM struc (<2.65)"_s
                         : u"TMandantenList.GetData: Using TTSMM struc 2.65"_s);
        while (r.Next()) {
            last = r.LastResult();
            if (r.Deleted())
                continue;
            const QByteArray &rec = r.Record();
            auto item = std::make_unique<TMandantenListItem>();
            const QString number = trimmedField(rec, 0, 4);
            bool ok = false;
            item->Nummer = number.toInt(&ok);
            // A client number that is not numeric ends the whole read and does not just skip the
            // record; the message names the record concerned.
            if (!ok)
                throw EConvertError(r.Where() + u": Die Mandantennummer ["_s + number +
                                    u"] ist keine Zahl."_s);
            item->Bezeichnung = trimmedField(rec, l.nameOffset, 25);
            item->Pfad = clientPath(trimmedField(rec, l.pathOffset, l.pathLength), Path);
            item->DBUser = trimmedField(rec, l.userOffset, l.userLength);
            // The whole stored field: a longer password cut short would never log in.
            item->DBPassword =
                Trim(DecodeUserPassword(textField(rec, l.passwordOffset, l.passwordLength)));
            // Only '0' selects the login stored with the client. A blank or a zero byte means that
            // the user's own name and password are used, see GetClientDBLogin().
            item->UseMORVEKUserAsDBUser = rec[l.flagOffset] != '0';
            // An entry is a three-digit number followed by a name of 25 characters; in the old
            // layout the third one (f = 2) lies at 157 + 2 * 28 = 213. Unused entries are skipped
            // and do not end the table, so gaps are allowed. The name keeps its padding.
            for (int f = 0; f < l.firmenCount; ++f) {
                const int at = l.firmenOffset + f * 28;
                const int firma = Trim(textField(rec, at, 3)).toInt(&ok);
                if (ok && firma > 0)
                    item->Firmen.append({textField(rec, at + 3, 25), firma});
            }
            // The password is traced as asterisks only; keep it that way when changing this line.
            if (TraceActive)
                TraceMsg(tkOther, 0,
                         u"TMandantenList.GetData: Mandant "_s + QString::number(item->Nummer) +
                             u' ' + item->Bezeichnung + u"DBUser=["_s + item->DBUser +
                             u"] DBPassword=["_s + QString(item->DBPassword.size(), u'*') +
                             u"] UseMORVEKUserAsDBUser=["_s +
                             (item->UseMORVEKUserAsDBUser ? u'J' : u' ') + u']');
            Add(std::move(item));
        }
    } catch (const std::exception &e) {
        const QString msg = ExceptionText(e);
        TraceMsg(tkError, 0, u"TMandantenList.GetData: "_s + msg,
                 u"Gelesen: "_s + QString::number(last));
        m_lastError =
            u"Die Mandanten der Systemdatei TTSMM konnten nicht vollständig gelesen werden:\r\n"_s +
            msg;
    }
}

// The number is padded to four digits, as in "0012 Name". FillStringListUser() depends on this
// when it compares the first four characters with the client field of TTSFI.
void TMandantenList::FillStringList(TStringObjectList &Strings) const
{
    Strings.clear();
    for (int i = 0; i < Count(); ++i)
        Strings.append({Format(u"%4.4d %s"_s, {Items(i)->Nummer, Items(i)->Bezeichnung}), i});
}

// Starts with the full client list, marks the entries assigned to the user's group with '*' and
// then removes the unmarked ones. Without a user the list stays empty.
void TMandantenList::FillStringListUser(TStringObjectList &Strings,
                                        TUserListItem *UserListItem) const
{
    Strings.clear();
    if (!UserListItem)
        return;
    FillStringList(Strings);
    const QString group = UserListItem->Usergroup();
    try {
        TSystemFileReader r(ServerDirectory(), u"TTSFI"_s, kAssignmentBuffer);
        while (r.Next()) {
            if (r.Deleted() || nameField(r.Record(), 0, 8) != group)
                continue;
            const QString client = textField(r.Record(), 8, 4);
            // The mark moves the digits one place to the right, so "*0012 Name" no longer matches
            // "0012" and a second record for the same client cannot mark it twice.
            for (TStringObject &s : Strings)
                if (s.Text.left(4) == client && client.size() == 4)
                    s.Text.prepend(u'*');
        }
    } catch (const std::exception &e) {
        const QString msg = ExceptionText(e);
        TraceMsg(tkError, 0, u"TMandantenList.FillStringListUser: "_s + msg,
                 Format(u"Username: [%s] Gruppe: [%s]"_s, {UserListItem->Username, group}));
        MessageDlg(msg, mtError, mbOK);
    }
    // Runs backwards so that removeAt() does not shift entries still to be visited. After a read
    // error only the clients marked up to then are left.
    for (qsizetype i = Strings.size() - 1; i >= 0; --i) {
        if (Strings[i].Text.startsWith(u'*'))
            Strings[i].Text = Strings[i].Text.mid(1, 98);
        else
            Strings.removeAt(i);
    }
}

int TMandantenList::IndexOf(int Mandant) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Nummer == Mandant)
            return i;
    return -1;
}

TMandantenListItem *TMandantenList::ItemOf(int Mandant) const
{
    const int i = IndexOf(Mandant);
    return i < 0 ? nullptr : Items(i);
}

// An unknown client and a client with a blank path both give an empty text; ItemOf() tells them
// apart.
QString TMandantenList::GetPath(int Mandant) const
{
    const TMandantenListItem *item = ItemOf(Mandant);
    return item ? item->Pfad : QString();
}

// --- process-wide state --------------------------------------------------------------------------

TMandantenList &MandantenList()
{
    return state().mandanten;
}

TUserList &UserList()
{
    return state().users;
}

TUserListItem *CurrentUser()
{
    return state().currentUser;
}

// Expects null or an item of UserList(), because TUserList::Clear() resets the pointer only when
// it finds it among its own items.
void SetCurrentUser(TUserListItem *user)
{
    state().currentUser = user;
}

bool UseTrelService()
{
    return state().useTrelService;
}

void SetUseTrelService(bool on)
{
    state().useTrelService = on;
}

void ReadUseTrelService(const QString &Section)
{
    // The default of 0 leaves the service off; any other number switches it on.
    state().useTrelService = GetHKLocalInteger(Section, u"_Trel benutzen"_s, 0) != 0;
}

// Replaces the lists, the current user and the service switch at once. Pointers to users or
// clients taken before the call must not be used after it.
void ResetMorvekBasisInfos()
{
    state() = TBasisState();
}

// --- free functions ------------------------------------------------------------------------------

bool GetClientDBLogin(int Mandant, TUserListItem *UserListItem, TDBLogin &Login)
{
    // Login is written only when the result is true. It stays untouched for an unknown client, and
    // for a client that wants the user's own login when no user is given.
    const TMandantenListItem *client = MandantenList().ItemOf(Mandant);
    if (!client)
        return false;
    if (!client->UseMORVEKUserAsDBUser) {
        Login.SetUser(client->DBUser);
        Login.SetPassword(client->DBPassword);
        return true;
    }
    if (!UserListItem)
        return false;
    Login.SetUser(UserListItem->Username);
    Login.SetPassword(UserListItem->Password);
    return true;
}

QString DefaultUserPasswordAlphabet()
{
    // Has to keep 65 different characters, since shiftText() changes nothing with an invalid
    // alphabet. Passwords encoded with one order of characters cannot be decoded with another.
    return u"lWNdHDuE.sw_7-eaGP6rRZIqyU0cMJOL8ifj4onhgYF3AkzCxv12QTVBKmXbtSp59"_s;
}

QString UserPasswordAlphabet()
{
    // Supplied by the installation; not written back, the default is ours.
    const QString stored = GetHKLocalText(kAlphabetSection, kAlphabetKey, QString(), true);
    if (stored.isEmpty())
        return DefaultUserPasswordAlphabet();
    // Falls back to the default because an invalid alphabet would leave the stored passwords
    // undecoded.
    if (!validAlphabet(stored)) {
        TraceMsg(
            tkWarning, 0,
            u"uMorvekBasisInfos.UserPasswordAlphabet: [%1] %2 hat nicht 65 verschiedene Zeichen"_s
                .arg(kAlphabetSection, kAlphabetKey));
        return DefaultUserPasswordAlphabet();
    }
    return stored;
}

QString DecodeUserPassword(const QString &Text, const QString &Alphabet)
{
    return shiftText(Text, Alphabet, -1);
}

QString DecodeUserPassword(const QString &Text)
{
    // The alphabet is fetched anew on each call, so a loader asks for it once per password field.
    return DecodeUserPassword(Text, UserPasswordAlphabet());
}

// Undone by DecodeUserPassword() with the same alphabet.
QString EncodeUserPassword(const QString &Text, const QString &Alphabet)
{
    return shiftText(Text, Alphabet, +1);
}

QString EncodeUserPassword(const QString &Text)
{
    return EncodeUserPassword(Text, UserPasswordAlphabet());
}

// Needs a loaded MandantenList(), because the service is asked for one client and company at a
// time. An exception for one pair is traced and the next pair is tried; when there are no pairs,
// or each of them throws, the answer is false.
bool CheckServiceLogin(const QString &Username, const QString &Password)
{
    TraceMsg(tkSettings, 0, Format(u"Trel-Login User: [%s]"_s, {Username}));
    std::unique_ptr<TTRELDatenschutz> secu;
    try {
        secu = std::make_unique<TTRELDatenschutz>();
        // Our own library reads the user file itself; the suite's ignores these.
        secu->SetServiceOption(u"ServerDirectory"_s, ServerDirectory());
        secu->SetServiceOption(u"PasswordAlphabet"_s, UserPasswordAlphabet());
    } catch (const std::exception &e) {
        const QString msg = ExceptionText(e);
        TraceMsg(tkError, 0, u"CheckServiceLogin: "_s + msg);
        MessageDlg(
            u"Die Anmeldung über den Dienst ist nicht möglich: Die Dienstbibliothek trelclient "
            u"konnte nicht geladen werden.\r\n\r\n"_s +
                msg,
            mtError, mbOK);
        return false;
    }
    const TMandantenList &clients = MandantenList();
    for (int m = 0; m < clients.Count(); ++m) {
        const TMandantenListItem *client = clients.Items(m);
        for (const TStringObject &firma : client->Firmen) {
            try {
                secu->SetUser(Username);
                secu->SetPassword(Password);
                secu->SetMandant(QString::number(client->Nummer));
                secu->SetFNr(QString::number(firma.Object));
                const bool found = secu->readfirst();
                TraceMsg(
                    tkSettings, 0,
                    Format(found ? u"Trel-Login prüfen für Mandant %d, Firma %d - gefunden"_s
                                 : u"Trel-Login prüfen für Mandant %d, Firma %d - nicht gefunden"_s,
                           {client->Nummer, firma.Object}));
                return true;
            } catch (const std::exception &e) {
                TraceMsg(tkSettings, 0,
                         Format(u"Trel-Login prüfen für Mandant %d, Firma %d - Fehler"_s,
                                {client->Nummer, firma.Object}),
                         ExceptionText(e));
            }
        }
    }
    return false;
}

// Searches the directory itself and then its "global" subfolder, both without regard to case. An
// empty result means not found, which the constructor of TSystemFileReader turns into an
// exception.
QString SystemFilePath(const QString &Path, const QString &FileName)
{
    QString dir = LocalPath(Path);
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QString file = FindFileCaseInsensitive(dir, FileName);
    // A folder of that name does not count as a hit, and the search goes on in "global".
    if (!file.isEmpty() && QFileInfo(file).isFile())
        return file;
    const QString global = FindFileCaseInsensitive(dir, u"global"_s);
    if (global.isEmpty())
        return QString();
    file = FindFileCaseInsensitive(global, FileName);
    return (!file.isEmpty() && QFileInfo(file).isFile()) ? file : QString();
}

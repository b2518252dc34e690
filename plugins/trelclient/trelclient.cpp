/*
 * Keeps login sessions behind numeric handles and checks a user and password against the suite's
 * user file. A caller takes a handle from newHandle, sets user, password and the ServerDirectory
 * option, and then calls readSECU or readfirstSECU. A successful login copies the client and
 * company into the session's SECU fields, which the getSECU calls and toXMLSECU hand out. These
 * calls run through withSession, which takes the global lock, clears the last error and records
 * the new status. The getError calls go through readError instead, so they can report that outcome
 * without changing it.
 */
#include "trelclient.h"

#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrelService.h"
#include "foundation/uVisionObj.h"
#include "platform/Codepages.h"
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <algorithm>
#include <map>
#include <mutex>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

// The program binds these by the types it expects: keep both sides the same.
static_assert(std::is_same_v<decltype(&newHandle), TrelApi::TNewHandle>);
static_assert(std::is_same_v<decltype(&deleteHandle), TrelApi::THandleCall>);
static_assert(std::is_same_v<decltype(&getUser), TrelApi::TGetText>);
static_assert(std::is_same_v<decltype(&setUser), TrelApi::TSetText>);
static_assert(std::is_same_v<decltype(&setDecimalSeparator), TrelApi::TSetChar>);
static_assert(std::is_same_v<decltype(&setServiceOption), TrelApi::TSetOption>);
static_assert(std::is_same_v<decltype(&readfirstSECU), TrelApi::THandleCall>);
static_assert(std::is_same_v<decltype(&toXMLSECU), TrelApi::TGetText>);

namespace {

// Statuses of this library (the classes the program maps them to in brackets).
constexpr int kOk = 0;
constexpr int kInput = 2;          // unknown option (input)
constexpr int kUnknownHandle = 10; // (runtime)
constexpr int kNoRecord = TrelApi::StatusNoRecord;
constexpr int kLoginRefused = 151; // unknown user or wrong password (security)
constexpr int kNotSupported = 201; // (runtime)
constexpr int kService = 246;      // the user file cannot be read (service)

// One less than the buffer size, because copyOut adds a closing zero after the last character.
constexpr int kTextMax = TrelApi::TextBufferSize - 1;
constexpr int kXmlMax = TrelApi::XmlBufferSize - 1;

// The three error fields describe the last call that went through withSession, not the last
// failure: a successful call in between resets them.
struct Session
{
    QString user, password, mandant, company;
    QChar decimalSeparator = u',';
    bool leadingZeroes = false;
    QString serverDirectory;
    QString alphabet;
    // SECU values by property name, filled by the setSECU calls and by the login. A name that was
    // never set reads as an empty text.
    QHash<QString, QString> secu;
    bool recordRead = false;
    int errorStatus = kOk;
    int errorField = 0;
    QString errorText;
};

// Guards the map, the handle counter and the contents of the sessions. It is held for a whole
// call, so a login that searches the user file makes calls on other handles wait too. It is not
// recursive: code running inside withSession must not call an exported function that locks again.
std::mutex g_lock;
std::map<std::uint32_t, Session> g_sessions;
// deleteHandle does not lower it, so a stale handle does not match the session created next.
std::uint32_t g_nextHandle = 1;

// Copies a zero-terminated UTF-16 text. Null gives an empty string, and a text is cut after 65536
// units if no zero came before.
QString text(const char16_t *p)
{
    if (!p)
        return QString();
    const char16_t *end = p;
    while (*end && end - p < 65536)
        ++end;
    return QString::fromUtf16(p, end - p);
}

// max leaves out the closing zero, so the buffer needs max + 1 characters: with max 3, "abcd"
// becomes "abc" and a zero in buffer[3]. A null buffer is skipped, and the calling function still
// reports success.
void copyOut(const QString &s, char16_t *buffer, int max)
{
    if (!buffer)
        return;
    const int n = std::min<int>(static_cast<int>(s.size()), max);
    std::copy_n(reinterpret_cast<const char16_t *>(s.utf16()), n, buffer);
    buffer[n] = u'\0';
}

// Runs fn on the session of handle under the lock; the call's status becomes its error.
template <typename F> std::int32_t withSession(std::uint32_t handle, F fn)
{
    std::lock_guard lock(g_lock);
    const auto it = g_sessions.find(handle);
    if (it == g_sessions.end())
        return kUnknownHandle;
    Session &s = it->second;
    s.errorStatus = kOk;
    s.errorField = 0;
    s.errorText.clear();
    // Callers come through a C interface that cannot pass exceptions on, so they end here as a
    // status and a text.
    try {
        s.errorStatus = fn(s);
    } catch (const std::exception &e) {
        s.errorStatus = kService;
        s.errorText = ExceptionText(e);
    }
    return s.errorStatus;
}

// Returns the status so that a handler can end with "return fail(...)"; withSession then stores it
// as errorStatus. Call it only from inside withSession, whose clearing comes before the handler
// runs.
int fail(Session &s, int status, const QString &message, int field = 0)
{
    s.errorText = message;
    s.errorField = field;
    return status;
}

// The login test: the user must be in the suite's user file with this password.
int checkLogin(Session &s)
{
    // setServiceOption has to have supplied ServerDirectory before a login; there is no default
    // for it.
    if (s.serverDirectory.isEmpty())
        return fail(s, kService, u"Kein Serververzeichnis eingestellt."_s);
    const QString file = SystemFilePath(s.serverDirectory, u"TTSMA"_s);
    if (file.isEmpty())
        return fail(s, kService, u"Die Benutzerdatei TTSMA wurde nicht gefunden."_s);
    // An alphabet that is not set, or set to an empty text, selects the default one.
    const QString alphabet = s.alphabet.isEmpty() ? DefaultUserPasswordAlphabet() : s.alphabet;
    // The name is trimmed and upper-cased here and in the loop alike, because the file pads it to
    // 8 bytes: "meier" finds "MEIER   ".
    const QString wanted = UpperCase(Trim(s.user));
    TVisionFile users(file);
    // Of each record only the first 16 bytes are used here: 0 to 7 hold the user name, 8 to 15 the
    // encoded password.
    QByteArray rec(132, '\0');
    bool deleted = false;
    users.GetFirst(rec.data(), int(rec.size()), deleted);
    // The guard ends the search after 100000 records even if the end of the file is never
    // reported; users stored beyond that are not found.
    for (int guard = 0; !users.Eof() && guard < 100000; ++guard) {
        // Deleted records are passed over, so a later live record with the same name can still
        // match.
        if (!deleted && UpperCase(Trim(Cp1252::toUnicode(rec.left(8)))) == wanted) {
            const QString stored =
                Trim(DecodeUserPassword(Cp1252::toUnicode(rec.mid(8, 8)), alphabet));
            // The first live record with the name decides. A wrong password leaves the loop for
            // the same message an unknown user gets, so the answer does not tell which of the two
            // was wrong.
            if (UpperCase(stored) != UpperCase(s.password))
                break;
            // The client and company asked for: as SECU fields or through the base settings.
            if (!s.mandant.isEmpty())
                s.secu.insert(u"MNr"_s, s.mandant);
            // An empty company leaves FNr alone, so a value given through setSECUFNr survives the
            // login; MNr is treated likewise.
            if (!s.company.isEmpty())
                s.secu.insert(u"FNr"_s, s.company);
            s.recordRead = true;
            return kOk;
        }
        // Cleared so that nothing of the previous record remains if the next read fills less of
        // the buffer.
        rec.fill('\0');
        users.GetNext(rec.data(), int(rec.size()), deleted);
    }
    return fail(s, kLoginRefused, u"Benutzer oder Kennwort ungültig."_s, 1);
}

// The member pointer selects the field, so the plain getters differ only in that argument;
// setField works the same way.
std::int32_t getField(std::uint32_t handle, char16_t *buffer, QString Session::*field)
{
    return withSession(handle, [&](Session &s) {
        copyOut(s.*field, buffer, kTextMax);
        return kOk;
    });
}

std::int32_t setField(std::uint32_t handle, const char16_t *value, QString Session::*field)
{
    // Converted before withSession takes the lock, which keeps the copying out of the locked
    // stretch.
    const QString v = text(value);
    return withSession(handle, [&](Session &s) {
        s.*field = v;
        return kOk;
    });
}

std::int32_t getSecu(std::uint32_t handle, char16_t *buffer, const QString &name)
{
    return withSession(handle, [&](Session &s) {
        // value() returns an empty text for a missing name without adding an entry, as operator[]
        // would.
        copyOut(s.secu.value(name), buffer, kTextMax);
        return kOk;
    });
}

std::int32_t setSecu(std::uint32_t handle, const char16_t *value, const QString &name)
{
    const QString v = text(value);
    return withSession(handle, [&](Session &s) {
        s.secu.insert(name, v);
        return kOk;
    });
}

// Goes through withSession so that an unknown handle is still reported as such, and so that the
// error text names the operation refused.
std::int32_t notSupported(std::uint32_t handle, const QString &what)
{
    return withSession(handle, [&](Session &s) {
        return fail(s, kNotSupported, what + u" wird von dieser Bibliothek nicht unterstützt."_s);
    });
}

// Error state is read without being reset.
template <typename F> std::int32_t readError(std::uint32_t handle, F fn)
{
    std::lock_guard lock(g_lock);
    const auto it = g_sessions.find(handle);
    // An unknown handle has no session to keep an error in, so its status is returned directly.
    return it == g_sessions.end() ? kUnknownHandle : fn(it->second);
}

} // namespace

extern "C" {

std::uint32_t newHandle()
{
    std::lock_guard lock(g_lock);
    const std::uint32_t h = g_nextHandle++;
    g_sessions[h] = Session();
    return h;
}

std::int32_t deleteHandle(std::uint32_t handle)
{
    std::lock_guard lock(g_lock);
    // erase returns how many entries it removed, so deleting the same handle twice answers
    // kUnknownHandle the second time.
    return g_sessions.erase(handle) ? kOk : kUnknownHandle;
}

std::int32_t getUser(std::uint32_t h, char16_t *b)
{
    return getField(h, b, &Session::user);
}
std::int32_t setUser(std::uint32_t h, const char16_t *t)
{
    return setField(h, t, &Session::user);
}
std::int32_t getPassword(std::uint32_t h, char16_t *b)
{
    return getField(h, b, &Session::password);
}
std::int32_t setPassword(std::uint32_t h, const char16_t *t)
{
    return setField(h, t, &Session::password);
}
std::int32_t getMandant(std::uint32_t h, char16_t *b)
{
    return getField(h, b, &Session::mandant);
}
std::int32_t setMandant(std::uint32_t h, const char16_t *t)
{
    return setField(h, t, &Session::mandant);
}
std::int32_t getCompany(std::uint32_t h, char16_t *b)
{
    return getField(h, b, &Session::company);
}
std::int32_t setCompany(std::uint32_t h, const char16_t *t)
{
    return setField(h, t, &Session::company);
}

std::int32_t getDecimalSeparator(std::uint32_t handle, char16_t *buffer)
{
    return withSession(handle, [&](Session &s) {
        copyOut(QString(s.decimalSeparator), buffer, kTextMax);
        return kOk;
    });
}

std::int32_t setDecimalSeparator(std::uint32_t handle, std::int32_t separator)
{
    return withSession(handle, [&](Session &s) {
        // The separator arrives as a character code, of which the low 16 bits are kept: 46 gives a
        // full stop.
        s.decimalSeparator = QChar(static_cast<char16_t>(separator));
        return kOk;
    });
}

std::int32_t setLeadingZeroes(std::uint32_t handle, const char16_t *value)
{
    const QString v = text(value);
    return withSession(handle, [&](Session &s) {
        // Only the first character counts: "1" and "10" switch it on, while "0", "true" or an
        // empty text switch it off.
        s.leadingZeroes = v.startsWith(u'1');
        return kOk;
    });
}

std::int32_t getErrorStatus(std::uint32_t handle)
{
    return readError(handle, [](Session &s) { return s.errorStatus; });
}

std::int32_t getErrorField(std::uint32_t handle)
{
    return readError(handle, [](Session &s) { return s.errorField; });
}

// The error text in three parts of at most 256 characters each.
static std::int32_t errorPart(std::uint32_t handle, char16_t *buffer, int part)
{
    return readError(handle, [&](Session &s) {
        // Each part starts where the one before was cut, so the three joined give the text without
        // gap or overlap. Past the end, mid returns an empty text, so unneeded parts come back
        // empty.
        copyOut(s.errorText.mid(part * kTextMax, kTextMax), buffer, kTextMax);
        return kOk;
    });
}

std::int32_t getErrorText0(std::uint32_t h, char16_t *b)
{
    return errorPart(h, b, 0);
}
std::int32_t getErrorText1(std::uint32_t h, char16_t *b)
{
    return errorPart(h, b, 1);
}
std::int32_t getErrorText2(std::uint32_t h, char16_t *b)
{
    return errorPart(h, b, 2);
}

std::int32_t setServiceOption(std::uint32_t handle, const char16_t *name, const char16_t *value)
{
    const QString n = text(name), v = text(value);
    return withSession(handle, [&](Session &s) {
        // Option names are compared with case: "serverdirectory" is refused, and both settings
        // stay as they were.
        if (n == u"ServerDirectory"_s)
            s.serverDirectory = v;
        else if (n == u"PasswordAlphabet"_s)
            s.alphabet = v;
        else
            return fail(s, kInput, u"Unbekannte Einstellung: "_s + n);
        return kOk;
    });
}

std::int32_t readSECU(std::uint32_t handle)
{
    return withSession(handle, checkLogin);
}

std::int32_t insertSECU(std::uint32_t h)
{
    return notSupported(h, u"insertSECU"_s);
}
std::int32_t updateSECU(std::uint32_t h)
{
    return notSupported(h, u"updateSECU"_s);
}
std::int32_t deleteSECU(std::uint32_t h)
{
    return notSupported(h, u"deleteSECU"_s);
}
std::int32_t executeOperationSECU(std::uint32_t h, const char16_t *)
{
    return notSupported(h, u"executeOperationSECU"_s);
}

// Runs the same login as readSECU. With readnextSECU a caller can loop as over a result set: one
// record, then kNoRecord.
std::int32_t readfirstSECU(std::uint32_t handle)
{
    return withSession(handle, checkLogin);
}

// One record per login: there is never a next one.
std::int32_t readnextSECU(std::uint32_t handle)
{
    return withSession(
        handle, [](Session &s) { return fail(s, kNoRecord, u"Kein weiterer Datensatz."_s); });
}

std::int32_t toXMLSECU(std::uint32_t handle, char16_t *buffer)
{
    return withSession(handle, [&](Session &s) {
        QString xml = u"<SECU>"_s;
        // Every listed property gets an element, an empty one when it has no value, so the set and
        // order of elements do not depend on the session.
        for (const QString &name : TrelApi::SecuPropertyNames()) {
            QString value = s.secu.value(name);
            // The ampersand has to be replaced first; done last, it would turn the "&lt;" made
            // from "<" into "&amp;lt;".
            value.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
            xml += u'<' + name + u'>' + value + u"</"_s + name + u'>';
        }
        xml += u"</SECU>"_s;
        copyOut(xml, buffer, kXmlMax);
        return kOk;
    });
}

// Builds one getter and one setter per property, with the macro argument as both name suffix and
// key: MNr gives getSECUMNr, which reads "MNr". The spelling has to match SecuPropertyNames, or
// toXMLSECU would not find the value, and for MNr and FNr also the keys that checkLogin writes.
#define TRELCLIENT_SECU_IMPL(Name)                                                                 \
    std::int32_t getSECU##Name(std::uint32_t h, char16_t *b)                                       \
    {                                                                                              \
        return getSecu(h, b, QStringLiteral(#Name));                                               \
    }                                                                                              \
    std::int32_t setSECU##Name(std::uint32_t h, const char16_t *t)                                 \
    {                                                                                              \
        return setSecu(h, t, QStringLiteral(#Name));                                               \
    }

TRELCLIENT_SECU_IMPL(MNr)
TRELCLIENT_SECU_IMPL(MName)
TRELCLIENT_SECU_IMPL(FNr)
TRELCLIENT_SECU_IMPL(FName)
TRELCLIENT_SECU_IMPL(Appl)
TRELCLIENT_SECU_IMPL(PNr)
TRELCLIENT_SECU_IMPL(Rechte)
TRELCLIENT_SECU_IMPL(MPfad)
TRELCLIENT_SECU_IMPL(DbName)
TRELCLIENT_SECU_IMPL(DbUser)
TRELCLIENT_SECU_IMPL(DbPwd)

#undef TRELCLIENT_SECU_IMPL
}

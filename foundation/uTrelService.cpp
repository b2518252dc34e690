/*
 * Wraps a service library, loaded at run time, in C++ objects that report failures as exceptions.
 * Building a service loads the library if needed, looks up its entry points by name and obtains a
 * handle that the later calls pass back. The loaded library and the bound pointers sit in one
 * TTrelState shared by the service objects, so a new path counts only at the next load. Texts
 * cross as zero-terminated UTF-16 through fixed buffers. A failure is either fetched by CheckError
 * and turned into a typed exception by RaiseTrelError, or left as a number in status.
 */
#include "foundation/uTrelService.h"

#include "foundation/uTrace.h"
#include "platform/RunState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLibrary>

#include <algorithm>

namespace {

using namespace TrelApi;

const QString kLoadError = QStringLiteral("trelclient.dll could not be loaded!");
const QString kLibraryFile = QStringLiteral("libtrelclient.so");

// A null member means the library lacks that entry point. bindBase insists on three of them; the
// others are tested where they are used, by require or by an explicit null check.
struct TBaseBinding
{
    TNewHandle newHandle = nullptr;
    THandleCall deleteHandle = nullptr;
    TGetText getUser = nullptr;
    TSetText setUser = nullptr;
    TGetText getPassword = nullptr;
    TSetText setPassword = nullptr;
    TGetText getMandant = nullptr;
    TSetText setMandant = nullptr;
    TGetText getCompany = nullptr;
    TSetText setCompany = nullptr;
    TGetText getDecimalSeparator = nullptr;
    TSetChar setDecimalSeparator = nullptr;
    TSetText setLeadingZeroes = nullptr;
    THandleCall getErrorStatus = nullptr;
    THandleCall getErrorField = nullptr;
    // Up to three pieces of one message, which CheckError joins in index order; a null piece is
    // skipped.
    TGetText getErrorText[3] = {};
    TSetOption setServiceOption = nullptr; // ours only
};

struct TSecuBinding
{
    THandleCall readSECU = nullptr;
    THandleCall insertSECU = nullptr;
    THandleCall updateSECU = nullptr;
    THandleCall deleteSECU = nullptr;
    THandleCall readfirstSECU = nullptr;
    THandleCall readnextSECU = nullptr;
    TGetText toXMLSECU = nullptr;
    TSetText executeOperationSECU = nullptr;
    // A missing entry point is stored as null rather than left out, otherwise the later indexes
    // would no longer match their names.
    QList<TGetText> getters; // in the order of SecuPropertyNames()
    QList<TSetText> setters;
};

// The binding of the service library for this run.
struct TTrelState
{
    std::unique_ptr<QLibrary> library;
    QString loadedFile;
    TTrelResolver resolver;
    QString configuredPath;
    bool baseBound = false;
    bool secuBound = false;
    TBaseBinding base;
    TSecuBinding secu;

    // Goes further than UnloadTrelLibrary: the configured path and the resolver are dropped as
    // well. The explicit unload is needed because destroying a QLibrary does not unload the
    // library.
    void Reset()
    {
        if (library)
            library->unload();
        *this = TTrelState();
    }
};

TTrelState &trel()
{
    return RunState<TTrelState>();
}

// A configured path excludes the other places: a folder gets the library's file name appended
// ("/opt/trel" becomes "/opt/trel/libtrelclient.so"), anything else is taken as the file itself.
// Without one, the program folder comes before the build folder.
QStringList candidateFiles()
{
    QStringList files;
    if (!trel().configuredPath.isEmpty()) {
        const QFileInfo fi(trel().configuredPath);
        files << (fi.isDir() ? QDir(trel().configuredPath).filePath(kLibraryFile)
                             : trel().configuredPath);
        return files;
    }
    if (QCoreApplication::instance())
        files << QDir(QCoreApplication::applicationDirPath()).filePath(kLibraryFile);
#ifdef MORVEK_TREL_BUILD_DIR
    files << QDir(QStringLiteral(MORVEK_TREL_BUILD_DIR)).filePath(kLibraryFile);
#endif
    return files;
}

// Returns with a library loaded or a resolver in place, otherwise raises EOSError. Both bind
// functions call it, so the second call normally finds the work done.
void loadLibrary()
{
    // A resolver supplies the entry points itself, so no file is looked for while one is set.
    if (trel().resolver || (trel().library && trel().library->isLoaded()))
        return;
    QStringList tried;
    QStringList files = candidateFiles();
    // The system's search path comes last (LD_LIBRARY_PATH, the linker cache).
    if (trel().configuredPath.isEmpty())
        files << QStringLiteral("trelclient");
    for (const QString &file : std::as_const(files)) {
        // Only names with a slash can be tested for existence. The bare "trelclient" goes straight
        // to load(), where QLibrary adds the platform's prefix and suffix and the system searches
        // its own path.
        if (file.contains(u'/') && !QFileInfo::exists(file)) {
            tried << file + QStringLiteral(": nicht vorhanden");
            continue;
        }
        auto lib = std::make_unique<QLibrary>(file);
        if (lib->load()) {
            trel().library = std::move(lib);
            // Read after load(), when QLibrary reports the name it resolved and not just the one
            // it was given.
            trel().loadedFile = trel().library->fileName();
            TraceMsg(tkOpen, 0, QStringLiteral("trelclient geladen: [") + trel().loadedFile + u']');
            return;
        }
        tried << file + QStringLiteral(": ") + lib->errorString();
    }
    // The reasons for each candidate go only to the trace; the exception carries just the short
    // text.
    TraceMsg(tkError, 0, kLoadError, tried.join(u'\n'));
    throw EOSError(kLoadError);
}

// Gives null for an unknown name instead of raising, so the caller decides whether the entry point
// is essential. Fn must match the library's real signature, as the cast checks nothing.
template <typename Fn> Fn lookup(const char *name)
{
    void *p = nullptr;
    if (trel().resolver)
        p = trel().resolver(name);
    else if (trel().library)
        p = reinterpret_cast<void *>(trel().library->resolve(name));
    return reinterpret_cast<Fn>(p);
}

// The pointers are gathered in a local table and published only after the check below. If that
// raises, baseBound stays false and the next service tries the binding again.
void bindBase()
{
    if (trel().baseBound)
        return;
    loadLibrary();
    TBaseBinding b;
    b.newHandle = lookup<TNewHandle>("newHandle");
    b.deleteHandle = lookup<THandleCall>("deleteHandle");
    b.getUser = lookup<TGetText>("getUser");
    b.setUser = lookup<TSetText>("setUser");
    b.getPassword = lookup<TGetText>("getPassword");
    b.setPassword = lookup<TSetText>("setPassword");
    b.getMandant = lookup<TGetText>("getMandant");
    b.setMandant = lookup<TSetText>("setMandant");
    b.getCompany = lookup<TGetText>("getCompany");
    b.setCompany = lookup<TSetText>("setCompany");
    b.getDecimalSeparator = lookup<TGetText>("getDecimalSeparator");
    b.setDecimalSeparator = lookup<TSetChar>("setDecimalSeparator");
    b.setLeadingZeroes = lookup<TSetText>("setLeadingZeroes");
    b.getErrorStatus = lookup<THandleCall>("getErrorStatus");
    b.getErrorField = lookup<THandleCall>("getErrorField");
    b.getErrorText[0] = lookup<TGetText>("getErrorText0");
    b.getErrorText[1] = lookup<TGetText>("getErrorText1");
    b.getErrorText[2] = lookup<TGetText>("getErrorText2");
    b.setServiceOption = lookup<TSetOption>("setServiceOption");
    // Without these three no handle can be made, freed or tested for errors.
    if (!b.newHandle || !b.deleteHandle || !b.getErrorStatus) {
        TraceMsg(tkError, 0, kLoadError,
                 QStringLiteral("newHandle, deleteHandle or getErrorStatus missing"));
        throw EOSError(kLoadError);
    }
    trel().base = b;
    trel().baseBound = true;
}

// No entry point is demanded here; a missing one shows up only when its method is called, through
// require. The flag keeps later objects from repeating the lookups.
void bindSecu()
{
    if (trel().secuBound)
        return;
    loadLibrary();
    TSecuBinding s;
    s.readSECU = lookup<THandleCall>("readSECU");
    s.insertSECU = lookup<THandleCall>("insertSECU");
    s.updateSECU = lookup<THandleCall>("updateSECU");
    s.deleteSECU = lookup<THandleCall>("deleteSECU");
    s.readfirstSECU = lookup<THandleCall>("readfirstSECU");
    s.readnextSECU = lookup<THandleCall>("readnextSECU");
    s.toXMLSECU = lookup<TGetText>("toXMLSECU");
    s.executeOperationSECU = lookup<TSetText>("executeOperationSECU");
    for (const QString &prop : SecuPropertyNames()) {
        // The entry name is put together from the property name, for example "getSECU" + "MNr" =
        // "getSECUMNr". The temporary byte array lives until the lookup has returned.
        s.getters << lookup<TGetText>(("getSECU" + prop.toLatin1()).constData());
        s.setters << lookup<TSetText>(("setSECU" + prop.toLatin1()).constData());
    }
    trel().secu = s;
    trel().secuBound = true;
}

// An entry point the loaded library lacks is never called.
template <typename Fn> Fn require(Fn fn, const char *name)
{
    // The status -1 is set here and does not come from the library.
    if (!fn)
        throw ETRELRuntimeException(QStringLiteral("trelclient: entry point \"%1\" not found")
                                        .arg(QString::fromLatin1(name)),
                                    -1);
    return fn;
}

// The pointer leads into the string's own zero-terminated data, so it holds only while that string
// lives unchanged; use it for the length of one call.
const char16_t *utf16(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.utf16());
}

} // namespace

// The position in this list is the index into the getters and setters, and the spelling becomes
// part of the entry point names. A new name also needs a MORVEK_SECU_PROPERTY line to get its own
// accessors.
const QStringList &TrelApi::SecuPropertyNames()
{
    static const QStringList names = {
        QStringLiteral("MNr"),    QStringLiteral("MName"), QStringLiteral("FNr"),
        QStringLiteral("FName"),  QStringLiteral("Appl"),  QStringLiteral("PNr"),
        QStringLiteral("Rechte"), QStringLiteral("MPfad"), QStringLiteral("DbName"),
        QStringLiteral("DbUser"), QStringLiteral("DbPwd"),
    };
    return names;
}

// --- exceptions -------------------------------------------------------------------------------

ETRELException::ETRELException(const QString &msg, int status, int errorField, SourceLocation where)
    : Exception(msg, where), m_status(status), m_errorField(errorField), m_errorText(msg)
{}

// Never returns: each branch throws, and the status chooses the exception class. So 12 gives an
// input error, 100 a data access error and 151 a security error, while an unlisted number such as
// 156 falls to the runtime error.
void RaiseTrelError(int status, int errorField, const QString &text)
{
    switch (status) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 12:
    case 15:
    case 21:
    case 22:
    case 23:
    case 36:
    case 37:
    case 38:
    case 130:
        throw ETRELInputException(text, status, errorField);
    case 100:
    case 101:
    case 102:
    case 110:
    case 111:
    case 131:
    case 141:
    case 142:
    case 244:
    case 245:
        throw ETRELDataAccessException(text, status, errorField);
    case 151:
    case 152:
    case 153:
    case 154:
    case 155:
    case 157:
    case 158:
    case 159:
        throw ETRELSecurityException(text, status, errorField);
    case 246:
        throw ETRELServiceException(text, status, errorField);
    default:
        throw ETRELRuntimeException(text, status, errorField);
    }
}

// --- loading ------------------------------------------------------------------------------------

void SetTrelLibraryPath(const QString &path)
{
    trel().configuredPath = path;
}

QString TrelLibraryPath()
{
    return trel().configuredPath;
}

// Empty while nothing is loaded from a file, which includes running on a resolver.
QString TrelLoadedLibrary()
{
    return trel().library && trel().library->isLoaded() ? trel().loadedFile : QString();
}

// Unloading first makes the next service bind everything anew, so pointers from the former source
// are not mixed with those of the resolver. An empty resolver brings back loading from a file.
void SetTrelResolver(TTrelResolver resolver)
{
    UnloadTrelLibrary();
    trel().resolver = std::move(resolver);
}

// The tables are cleared along with the library, since their pointers would lead into unloaded
// code. The configured path and the resolver are kept for the next binding.
void UnloadTrelLibrary()
{
    trel().baseBound = false;
    trel().secuBound = false;
    trel().base = TBaseBinding();
    trel().secu = TSecuBinding();
    if (trel().library) {
        trel().library->unload();
        trel().library.reset();
    }
    trel().loadedFile.clear();
}

// --- TTRELService -------------------------------------------------------------------------------

TTRELService::TTRELService()
{
    // Must come first: it raises when the library or newHandle is missing, so the call below has a
    // valid pointer.
    bindBase();
    handle = trel().base.newHandle();
}

TTRELService::~TTRELService()
{
    // After an unload the table is empty, and the handle is then left alone instead of calling
    // code that is gone.
    if (trel().baseBound && trel().base.deleteHandle)
        trel().base.deleteHandle(handle);
}

// Stops at the first zero, or takes all size characters when there is none, so it never reads past
// the buffer.
QString TTRELService::textResult(const char16_t *buffer, int size) const
{
    const auto *end = std::find(buffer, buffer + size, u'\0');
    return QString::fromUtf16(buffer, end - buffer);
}

// Asks the library for the error of the last call on this handle and raises it. The number is
// passed on in the exception; the member status is not changed.
void TTRELService::CheckError()
{
    const int st = trel().base.getErrorStatus(handle);
    // Returning before charbuffer is touched matters to getText, which reads its result from there
    // after this check.
    if (st == 0)
        return;
    const int field = trel().base.getErrorField ? trel().base.getErrorField(handle) : 0;
    QString text;
    for (TGetText part : trel().base.getErrorText) {
        if (!part)
            continue;
        // Cleared for each part, so a part that writes little or nothing does not repeat the rest
        // of the one before.
        std::fill(std::begin(charbuffer), std::end(charbuffer), u'\0');
        part(handle, charbuffer);
        charbuffer[TextBufferSize - 1] = u'\0';
        text += textResult(charbuffer, TextBufferSize);
    }
    // Trimmed only after joining, so blanks between the parts survive: "Feld " and "MNr " become
    // "Feld MNr".
    RaiseTrelError(st, field, text.trimmed());
}

// With errorTest a library error raises and the return code is ignored; without it the code lands
// in status and the text is returned regardless. A missing entry point raises in both cases.
QString TTRELService::getText(TGetText fn, const char *name, bool errorTest)
{
    std::fill(std::begin(charbuffer), std::end(charbuffer), u'\0');
    const int st = require(fn, name)(handle, charbuffer);
    // Forces an end within the buffer, which limits the text to TextBufferSize - 1 characters.
    charbuffer[TextBufferSize - 1] = u'\0';
    if (errorTest)
        CheckError();
    else
        status = st;
    return textResult(charbuffer, TextBufferSize);
}

void TTRELService::setText(TSetText fn, const char *name, const QString &value, bool errorTest)
{
    const int st = require(fn, name)(handle, utf16(value));
    if (errorTest)
        CheckError();
    else
        status = st;
}

QString TTRELService::User()
{
    return getText(trel().base.getUser, "getUser", true);
}
void TTRELService::SetUser(const QString &value)
{
    setText(trel().base.setUser, "setUser", value, true);
}
// Unlike User, this does not raise on a library error: the caller has to look at status. The same
// holds for Mandant and Company.
QString TTRELService::Password()
{
    return getText(trel().base.getPassword, "getPassword", false);
}
void TTRELService::SetPassword(const QString &value)
{
    setText(trel().base.setPassword, "setPassword", value, false);
}
QString TTRELService::Mandant()
{
    return getText(trel().base.getMandant, "getMandant", false);
}
void TTRELService::SetMandant(const QString &value)
{
    setText(trel().base.setMandant, "setMandant", value, false);
}
QString TTRELService::Company()
{
    return getText(trel().base.getCompany, "getCompany", false);
}
void TTRELService::SetCompany(const QString &value)
{
    setText(trel().base.setCompany, "setCompany", value, false);
}

// A null QChar stands for an empty answer; of a longer one only the first character counts.
QChar TTRELService::DecimalSeparator()
{
    const QString s = getText(trel().base.getDecimalSeparator, "getDecimalSeparator", false);
    return s.isEmpty() ? QChar() : s.at(0);
}

void TTRELService::SetDecimalSeparator(QChar value)
{
    status =
        require(trel().base.setDecimalSeparator, "setDecimalSeparator")(handle, value.unicode());
}

void TTRELService::SetLeadingZeroes(bool value)
{
    setText(trel().base.setLeadingZeroes, "setLeadingZeroes",
            value ? QStringLiteral("1 ") : QStringLiteral("0 "), false);
}

// A library without this entry point is no error here, just false. True means only that the call
// was made; its outcome is in status.
bool TTRELService::SetServiceOption(const QString &name, const QString &value)
{
    if (!trel().base.setServiceOption)
        return false;
    status = trel().base.setServiceOption(handle, utf16(name), utf16(value));
    return true;
}

// --- TTRELDatenschutz ---------------------------------------------------------------------------

TTRELDatenschutz::TTRELDatenschutz() : m_xmlbuffer(std::make_unique<char16_t[]>(XmlBufferSize))
{
    // The base part has already loaded the library and made the handle; if this raises, the base
    // destructor still frees it.
    bindSecu();
}

TTRELDatenschutz::~TTRELDatenschutz() = default;

// The entry point's return value is dropped here and in the three methods below; only CheckError
// decides whether the call failed.
void TTRELDatenschutz::read()
{
    require(trel().secu.readSECU, "readSECU")(handle);
    CheckError();
}

void TTRELDatenschutz::insert()
{
    require(trel().secu.insertSECU, "insertSECU")(handle);
    CheckError();
}

void TTRELDatenschutz::update()
{
    require(trel().secu.updateSECU, "updateSECU")(handle);
    CheckError();
}

void TTRELDatenschutz::Delete()
{
    require(trel().secu.deleteSECU, "deleteSECU")(handle);
    CheckError();
}

// Separates the end of the records from a failure: StatusNoRecord gives false without raising, any
// other code goes through CheckError and gives true if that finds no error. A loop can thus call
// readfirst once and then readnext until false.
bool TTRELDatenschutz::readStatus(std::int32_t st)
{
    status = st;
    if (st == StatusNoRecord) {
        // The library keeps the "no record" as its error; fetching it clears it.
        trel().base.getErrorStatus(handle);
        return false;
    }
    CheckError();
    return true;
}

bool TTRELDatenschutz::readfirst()
{
    return readStatus(require(trel().secu.readfirstSECU, "readfirstSECU")(handle));
}

bool TTRELDatenschutz::readnext()
{
    return readStatus(require(trel().secu.readnextSECU, "readnextSECU")(handle));
}

// Uses its own larger buffer, so a CheckError that fills charbuffer does not disturb it. At most
// XmlBufferSize - 1 characters come back.
QString TTRELDatenschutz::XML()
{
    std::fill(m_xmlbuffer.get(), m_xmlbuffer.get() + XmlBufferSize, u'\0');
    require(trel().secu.toXMLSECU, "toXMLSECU")(handle, m_xmlbuffer.get());
    m_xmlbuffer[XmlBufferSize - 1] = u'\0';
    CheckError();
    return textResult(m_xmlbuffer.get(), XmlBufferSize);
}

void TTRELDatenschutz::executeOperation(const QString &operation)
{
    require(trel().secu.executeOperationSECU, "executeOperationSECU")(handle, utf16(operation));
    CheckError();
}

QString TTRELDatenschutz::GetProperty(const QString &name)
{
    // The comparison is case-sensitive: "DbName" gives index 8, "dbname" gives -1 and raises.
    const int i = SecuPropertyNames().indexOf(name);
    if (i < 0)
        throw EInvalidArgument(QStringLiteral("TTRELDatenschutz.GetProperty: unknown property ") +
                               name);
    // Held in a variable because constData() must stay valid through getText, which needs the name
    // for the message about a missing entry point.
    const QByteArray entry = "getSECU" + name.toLatin1();
    // value(i) yields null for an index beyond the list, which require turns into an exception.
    return getText(trel().secu.getters.value(i), entry.constData(), true);
}

void TTRELDatenschutz::SetProperty(const QString &name, const QString &value)
{
    const int i = SecuPropertyNames().indexOf(name);
    if (i < 0)
        throw EInvalidArgument(QStringLiteral("TTRELDatenschutz.SetProperty: unknown property ") +
                               name);
    const QByteArray entry = "setSECU" + name.toLatin1();
    setText(trel().secu.setters.value(i), entry.constData(), value, true);
}

// Makes a getter and a setter from one name: MNr gives MNr() and SetMNr(). The name is also turned
// into the lookup text, so it must be spelled exactly as in SecuPropertyNames, or every call
// raises EInvalidArgument.
#define MORVEK_SECU_PROPERTY(Name)                                                                 \
    QString TTRELDatenschutz::Name()                                                               \
    {                                                                                              \
        return GetProperty(QStringLiteral(#Name));                                                 \
    }                                                                                              \
    void TTRELDatenschutz::Set##Name(const QString &v)                                             \
    {                                                                                              \
        SetProperty(QStringLiteral(#Name), v);                                                     \
    }

MORVEK_SECU_PROPERTY(MNr)
MORVEK_SECU_PROPERTY(MName)
MORVEK_SECU_PROPERTY(FNr)
MORVEK_SECU_PROPERTY(FName)
MORVEK_SECU_PROPERTY(Appl)
MORVEK_SECU_PROPERTY(PNr)
MORVEK_SECU_PROPERTY(Rechte)
MORVEK_SECU_PROPERTY(MPfad)
MORVEK_SECU_PROPERTY(DbName)
MORVEK_SECU_PROPERTY(DbUser)
MORVEK_SECU_PROPERTY(DbPwd)

#undef MORVEK_SECU_PROPERTY

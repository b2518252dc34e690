#pragma once

// Binding of the suite's service client library "trelclient", loaded by name at run time,
// and the wrapper classes over it: TTRELService (one library handle with the user,
// password, client and company it works for), TTRELDatenschutz (the library's object
// SECU) and the exceptions that turn the library's error status into exceptions.
//
// The library's C interface: every entry point takes the handle first, passes and returns
// 32-bit values and exchanges texts as zero-terminated UTF-16 strings; a text result is
// written into the buffer passed (at most 256 characters plus the terminator, XML at most
// 32768). Main thread only.

#include "platform/Exception.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace TrelApi {
using THandle = std::uint32_t;
using TText = const char16_t *;
using TBuffer = char16_t *;

using TNewHandle = THandle (*)();
using THandleCall = std::int32_t (*)(THandle);
using TGetText = std::int32_t (*)(THandle, TBuffer);
using TSetText = std::int32_t (*)(THandle, TText);
using TSetChar = std::int32_t (*)(THandle, std::int32_t);
using TSetOption = std::int32_t (*)(THandle, TText, TText);

constexpr int TextBufferSize = 257;
constexpr int XmlBufferSize = 32769;
// readfirst/readnext: no (further) record.
constexpr int StatusNoRecord = 120;

// The names of the SECU properties; each has "getSECU" and "setSECU" + name.
const QStringList &SecuPropertyNames();
} // namespace TrelApi

// --- exceptions -------------------------------------------------------------------------------

class ETRELException : public Exception
{
public:
    ETRELException(const QString &msg, int status, int errorField = 0,
                   SourceLocation where = SourceLocation::current());
    const char *ClassName() const override { return "ETRELException"; }

    int Status() const { return m_status; }
    int ErrorField() const { return m_errorField; }
    const QString &ErrorText() const { return m_errorText; }

private:
    int m_status;
    int m_errorField;
    QString m_errorText;
};

#define MORVEK_DECLARE_TREL_EXCEPTION(Name, Base)                                                  \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *ClassName() const override { return #Name; }                                   \
    };

MORVEK_DECLARE_TREL_EXCEPTION(ETRELCustomException, ETRELException)
MORVEK_DECLARE_TREL_EXCEPTION(ETRELInputException, ETRELCustomException)
MORVEK_DECLARE_TREL_EXCEPTION(ETRELRuntimeException, ETRELCustomException)
MORVEK_DECLARE_TREL_EXCEPTION(ETRELDataAccessException, ETRELCustomException)
MORVEK_DECLARE_TREL_EXCEPTION(ETRELSecurityException, ETRELCustomException)
MORVEK_DECLARE_TREL_EXCEPTION(ETRELServiceException, ETRELCustomException)

// Raises the exception class that belongs to a library status (not 0).
[[noreturn]] void RaiseTrelError(int status, int errorField, const QString &text);

// --- loading ------------------------------------------------------------------------------------

// Where the library is looked for: the configured path when set (a file or a folder),
// else next to the program, then in the folder the build puts it in, then the system's
// library search path.
void SetTrelLibraryPath(const QString &path);
QString TrelLibraryPath();
// The file actually loaded, empty while nothing is loaded.
QString TrelLoadedLibrary();

// In place of loading the library, resolve the entry points through resolver (tests drive
// every status through a scripted table). An empty function restores loading.
using TTrelResolver = std::function<void *(const char *name)>;
void SetTrelResolver(TTrelResolver resolver);

// Releases the library and forgets both bindings (unit end; tests).
void UnloadTrelLibrary();

// --- the wrappers -------------------------------------------------------------------------------

class TTRELService
{
public:
    virtual ~TTRELService();
    TTRELService(const TTRELService &) = delete;
    TTRELService &operator=(const TTRELService &) = delete;

    QString User();
    void SetUser(const QString &value);
    QString Password();
    void SetPassword(const QString &value);
    QString Mandant();
    void SetMandant(const QString &value);
    QString Company();
    void SetCompany(const QString &value);
    QChar DecimalSeparator();
    void SetDecimalSeparator(QChar value);
    void SetLeadingZeroes(bool value);

    virtual void read() = 0;
    virtual void insert() = 0;
    virtual void update() = 0;
    virtual void Delete() = 0; // the library's "delete"
    virtual bool readfirst() = 0;
    virtual bool readnext() = 0;
    virtual QString XML() = 0;
    virtual void executeOperation(const QString &operation) = 0;

    // Settings of our own library (the server directory, the password alphabet); false
    // when the loaded library has no such entry point.
    bool SetServiceOption(const QString &name, const QString &value);

    // The last status of a call that was not error-tested at once.
    int status = 0;
    TrelApi::THandle handle = 0;

protected:
    TTRELService();

    // Raises the library's error, if any (the error test).
    void CheckError();
    QString getText(TrelApi::TGetText fn, const char *name, bool errorTest);
    void setText(TrelApi::TSetText fn, const char *name, const QString &value, bool errorTest);
    // A text result of the library, never read beyond the buffer.
    QString textResult(const char16_t *buffer, int size) const;

    char16_t charbuffer[TrelApi::TextBufferSize] = {};
};

class TTRELCustomService : public TTRELService
{
protected:
    using TTRELService::TTRELService;
};

class TTRELDatenschutz : public TTRELCustomService
{
public:
    // Loads and binds the library on first use; raises "trelclient.dll could not be loaded!".
    TTRELDatenschutz();
    ~TTRELDatenschutz() override;

    void read() override;
    void insert() override;
    void update() override;
    void Delete() override;
    bool readfirst() override;
    bool readnext() override;
    QString XML() override;
    void executeOperation(const QString &operation) override;

    QString MNr();
    void SetMNr(const QString &v);
    QString MName();
    void SetMName(const QString &v);
    QString FNr();
    void SetFNr(const QString &v);
    QString FName();
    void SetFName(const QString &v);
    QString Appl();
    void SetAppl(const QString &v);
    QString PNr();
    void SetPNr(const QString &v);
    QString Rechte();
    void SetRechte(const QString &v);
    QString MPfad();
    void SetMPfad(const QString &v);
    QString DbName();
    void SetDbName(const QString &v);
    QString DbUser();
    void SetDbUser(const QString &v);
    QString DbPwd();
    void SetDbPwd(const QString &v);

    // A SECU property by name ("MNr" … "DbPwd"), for the generic callers.
    QString GetProperty(const QString &name);
    void SetProperty(const QString &name, const QString &value);

private:
    bool readStatus(std::int32_t st);
    std::unique_ptr<char16_t[]> m_xmlbuffer;
};

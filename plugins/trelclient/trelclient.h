#pragma once

// The C interface of the service client library "trelclient". Every entry point takes
// the handle first, passes and returns 32-bit values and exchanges texts as
// zero-terminated UTF-16 strings; text results go into the caller's buffer (at most 256
// characters plus the terminator, XML at most 32768). A call's status is 0 on success;
// the error of the last call stays readable through getErrorStatus, getErrorField and
// getErrorText0-2 until the next call on the handle.

#include <cstdint>

#define TRELCLIENT_EXPORT __attribute__((visibility("default")))

extern "C" {

TRELCLIENT_EXPORT std::uint32_t newHandle();
TRELCLIENT_EXPORT std::int32_t deleteHandle(std::uint32_t handle);

TRELCLIENT_EXPORT std::int32_t getUser(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t setUser(std::uint32_t handle, const char16_t *text);
TRELCLIENT_EXPORT std::int32_t getPassword(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t setPassword(std::uint32_t handle, const char16_t *text);
TRELCLIENT_EXPORT std::int32_t getMandant(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t setMandant(std::uint32_t handle, const char16_t *text);
TRELCLIENT_EXPORT std::int32_t getCompany(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t setCompany(std::uint32_t handle, const char16_t *text);
TRELCLIENT_EXPORT std::int32_t getDecimalSeparator(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t setDecimalSeparator(std::uint32_t handle, std::int32_t separator);
TRELCLIENT_EXPORT std::int32_t setLeadingZeroes(std::uint32_t handle, const char16_t *text);

TRELCLIENT_EXPORT std::int32_t getErrorStatus(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t getErrorField(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t getErrorText0(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t getErrorText1(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t getErrorText2(std::uint32_t handle, char16_t *buffer);

// Ours: "ServerDirectory" (where TTSMA lies) and "PasswordAlphabet" (the installation's).
TRELCLIENT_EXPORT std::int32_t setServiceOption(std::uint32_t handle, const char16_t *name,
                                                const char16_t *value);

TRELCLIENT_EXPORT std::int32_t readSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t insertSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t updateSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t deleteSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t readfirstSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t readnextSECU(std::uint32_t handle);
TRELCLIENT_EXPORT std::int32_t toXMLSECU(std::uint32_t handle, char16_t *buffer);
TRELCLIENT_EXPORT std::int32_t executeOperationSECU(std::uint32_t handle,
                                                    const char16_t *operation);

#define TRELCLIENT_SECU_PROPERTY(Name)                                                             \
    TRELCLIENT_EXPORT std::int32_t getSECU##Name(std::uint32_t handle, char16_t *buffer);          \
    TRELCLIENT_EXPORT std::int32_t setSECU##Name(std::uint32_t handle, const char16_t *text);

TRELCLIENT_SECU_PROPERTY(MNr)
TRELCLIENT_SECU_PROPERTY(MName)
TRELCLIENT_SECU_PROPERTY(FNr)
TRELCLIENT_SECU_PROPERTY(FName)
TRELCLIENT_SECU_PROPERTY(Appl)
TRELCLIENT_SECU_PROPERTY(PNr)
TRELCLIENT_SECU_PROPERTY(Rechte)
TRELCLIENT_SECU_PROPERTY(MPfad)
TRELCLIENT_SECU_PROPERTY(DbName)
TRELCLIENT_SECU_PROPERTY(DbUser)
TRELCLIENT_SECU_PROPERTY(DbPwd)

#undef TRELCLIENT_SECU_PROPERTY
}

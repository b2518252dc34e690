#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

// A settings file in the Windows profile dialect, read and written the way the Windows
// profile routines do it, so that the suite's own tools and ours share the same files:
// - section and key names are compared without regard to case and with surrounding
//   blanks ignored; the first matching section and, in it, the first matching key win;
// - values are 8-bit Windows-1252 text kept byte for byte; on reading, surrounding
//   blanks and one pair of enclosing quotes are dropped, as the profile routines do;
// - every change rewrites the whole file at once (through a temporary file), keeping
//   comments, blank lines and lines it does not understand as they were; a change that
//   leaves the file as it is writes nothing;
// - a change is made under the file's lock (FileLock.h) on the file as it is then, read
//   again, so that programs changing the same file at once lose none of their changes;
// - CRLF and LF files are both read, and written back with the line ending they had;
// - the file is read again when someone else changed it since the last access;
// - a damaged file (binary bytes, broken headers) is read as far as it makes sense;
// - a file that cannot be read whole (not readable, its read broken off) reads as empty, and
//   every change of it is refused (ErrorString names the file): a change made on a part of
//   it would write the rest away;
// - a section or key name that would not come back as itself is refused on write: a NUL or
//   a line end in it, in a key an "=" or a leading "[" or ";".
// Section names may look like registry paths ("MORVEK software AG\Lumerantis").
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const;

    // Reading: a missing file or key gives the default.
    QByteArray ReadString(const QString &section, const QString &key,
                          const QByteArray &defaultValue = QByteArray());
    // A value that is not a whole number (decimal, or hexadecimal with "$" or "0x")
    // gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue);
    bool ReadBool(const QString &section, const QString &key, bool defaultValue);
    bool ValueExists(const QString &section, const QString &key);
    bool SectionExists(const QString &section);
    // Section names in file order, each name once (its first spelling).
    QStringList ReadSections();
    // Key names of the first section of that name, each once, in file order.
    QStringList ReadSection(const QString &section);
    // "key=value" texts of that section as the profile routines list them.
    QList<QPair<QString, QByteArray>> ReadSectionValues(const QString &section);

    // Writing: false when the file could not be written (read-only file or folder,
    // disk full, its lock held by another program for longer than FileLockWait(), the file
    // not readable whole, a name that cannot stand in it); the file then keeps its former
    // content.
    bool WriteString(const QString &section, const QString &key, const QByteArray &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    // Writes the value only where the key is missing when the file is changed: a default
    // never replaces what another program wrote meanwhile.
    bool AddString(const QString &section, const QString &key, const QByteArray &value);
    // Sets (a value) or removes (none) each key of the section, in one rewrite of the file.
    bool WriteValues(const QString &section,
                     const QList<QPair<QString, std::optional<QByteArray>>> &values);
    // Removes the first matching key; true also when there was none.
    bool DeleteKey(const QString &section, const QString &key);
    // Removes every section of that name with all its lines; true also when there was none.
    bool EraseSection(const QString &section);
    // Makes the section hold exactly these keys and values, in one rewrite of the file: every
    // section of that name goes, the new one takes the first one's place (or comes last).
    bool WriteSection(const QString &section, const QList<QPair<QString, QByteArray>> &values);
    // WriteSection with what Change makes of the section's "key=value" lines as the file
    // holds them at the change (the lines of a list that every program adds to).
    using TSectionChange = std::function<QList<QPair<QString, QByteArray>>(
        const QList<QPair<QString, QByteArray>> &values)>;
    bool UpdateSection(const QString &section, const TSectionChange &Change);

    // Keys whose values must stay private: a file that holds one is written with mode 0600.
    void SetSecretKeyTest(std::function<bool(const QString &key)> test);
    // Section and key names as UTF-8 rather than Windows-1252 (the ODBC files), and the line
    // ending of a file this object makes (CRLF unless set).
    void SetUtf8Names(bool utf8);
    void SetNewFileLineBreak(const QByteArray &lineBreak);

    // The reason of the last failed write, for traces.
    QString ErrorString() const;
    // Lines that could not be understood at the last load ("line N"), for traces.
    QStringList Damaged();

    // True when the file has a read-only attribute (no write permission bits) or
    // cannot be written by us: the profile routines refuse to change such a file.
    static bool IsReadOnlyFile(const QString &fileName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

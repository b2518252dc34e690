#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

// Version information of a program or library file.
//
// The running program's own version comes from the build (BuildVersion.h). Any other
// file describes its version in a sidecar file next to it, named "<file>.version":
// UTF-8 text, blank lines and lines beginning with ";" or "#" ignored, names compared
// without regard to case:
//
//     FileVersion=3.0.45.2756        one to four numbers 0-65535 joined by "."
//     ProductVersion=3.0.45.2756     the same (0.0.0.0 when missing)
//     FileType=1                     hexadecimal: 1 application, 2 library, ...
//     OperatingSystem=40004          hexadecimal target-system value
//     [StringFileInfo\040704E4]      a string table: language (4 hex digits) and
//     FileDescription=Lumerant         code page (4 hex digits); "/" also allowed
//     CompanyName=MORVEK software AG
//
// The lines before the first section are the fixed information; without a FileVersion
// line the file has no fixed information (and then no version numbers). Other sections
// and unknown names are skipped. No sidecar means the file has no version information.
// A sidecar that cannot be read, a line that is neither "[section]" nor "name=value"
// and a malformed number make it damaged.

// The version information as loaded from a file.
struct TVersionResource
{
    bool HasFixedInfo = false;
    std::array<quint16, 4> FileVersion{};
    std::array<quint16, 4> ProductVersion{};
    quint32 FileOS = 0;
    quint32 FileType = 0;
    // string tables by name ("040704E4", upper-case) with their entries in file order
    QList<QPair<QString, QList<QPair<QString, QString>>>> StringTables;

    // The entry "\StringFileInfo\<table>\<key>"; false when there is none.
    bool QueryString(const QString &table, const QString &key, QString &value) const;

    // Reads a sidecar; false with a reason (English, for traces) when it is damaged.
    static bool LoadSidecar(const QString &sidecarFile, TVersionResource &result,
                            QString *error = nullptr);
    // The running program's own information, from the build.
    static TVersionResource OwnProgram();
};

class TVerInfo : public QObject
{
public:
    // Filename starts as the running program's file.
    explicit TVerInfo(QObject *owner = nullptr);
    ~TVerInfo() override;

    const QString &Filename() const { return m_filename; }
    // Stores the full path and reads the file's information (when it differs);
    // raises the warning text when the information is damaged.
    void SetFilename(const QString &fileName);
    const QString &LanguageCode() const { return m_languageCode; }
    void SetLanguageCode(const QString &code);

    // "ProductVersion=…", "OperatingSystem=…", "FileType=…" and the string entries.
    const QStringList &VersionStrings() const { return m_versionStrings; }
    int VerMain() const { return m_verMain; }
    int VerMinor() const { return m_verMinor; }
    int VerRevision() const { return m_verRevision; }
    int VerBuild() const { return m_verBuild; }
    const QString &Version() const { return m_version; }
    const QString &Description() const { return m_description; }

    void Refresh();
    void Clear();
    // Format(aFormat, [VerMain, VerMinor, VerRevision, VerBuild]).
    QString GetVersionFmt(const QString &aFormat) const;

    // The text of a target-system value and of a file-type value.
    static QString OperatingSystemText(quint32 fileOS);
    static QString FileTypeText(quint32 fileType);
    // The string-table keys read, in this order.
    static const QStringList &StringKeys();

protected:
    virtual void ParseVersionData(const TVersionResource &data);

private:
    QString m_filename;
    QString m_languageCode = QStringLiteral("0407");
    QStringList m_versionStrings;
    int m_verMain = 0;
    int m_verMinor = 0;
    int m_verRevision = 0;
    int m_verBuild = 0;
    QString m_version;
    QString m_description;
};

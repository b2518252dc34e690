/*
 * Supplies the version numbers and descriptive texts of a program file, taken from built-in
 * constants for the running program and from a text file named after it plus ".version" for
 * others. Changing the file name or the language code leads to Refresh, which clears the old
 * state, gets a TVersionResource from OwnProgram or LoadSidecar and hands it to ParseVersionData.
 * That step fills the four numbers, the version text, the name=value list and the description. The
 * resource itself is not kept, so a new language code means reading again.
 */
#include "foundation/cVerInfo.h"

#include "platform/Exception.h"
#include "platform/SysUtils.h"

#include "BuildVersion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Takes one to four dot-separated decimal numbers of at most 65535; missing ones at the end become
// 0, so "2.5" gives {2, 5, 0, 0}. An empty text fails, because it splits into one empty item. On
// failure the numbers before the bad one are already stored: "7.x" returns false with {7, 0, 0,
// 0}.
bool parseVersionNumbers(const QString &text, std::array<quint16, 4> &parts)
{
    const QStringList items = text.trimmed().split(u'.');
    if (items.isEmpty() || items.size() > 4)
        return false;
    parts = {};
    for (int i = 0; i < items.size(); ++i) {
        bool ok = false;
        const uint value = items.at(i).trimmed().toUInt(&ok, 10);
        if (!ok || value > 0xFFFF)
            return false;
        parts[static_cast<size_t>(i)] = static_cast<quint16>(value);
    }
    return true;
}

// Hexadecimal with or without the prefix: "0x40004" and "40004" read the same. No digits, or a
// number beyond 32 bits, returns false and sets value to 0.
bool parseHex(const QString &text, quint32 &value)
{
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    value = t.toUInt(&ok, 16);
    return ok;
}

QString joinVersion(const std::array<quint16, 4> &parts)
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// Resolves symbolic links, so two paths to one file compare equal. The canonical path is empty for
// a file that does not exist; the absolute path then stands in.
QString canonicalOrAbsolute(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

// Ignores case in both names and returns the first match. When several tables share a name, the
// later ones are searched as well if the earlier lack the key. The value stays untouched when the
// result is false.
bool TVersionResource::QueryString(const QString &table, const QString &key, QString &value) const
{
    for (const auto &t : StringTables) {
        if (t.first.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &entry : t.second) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                value = entry.second;
                return true;
            }
        }
    }
    return false;
}

// The result is reset first and filled line by line, so after a failure it may hold the entries
// read up to the bad line. The error pointer may be null.
bool TVersionResource::LoadSidecar(const QString &sidecarFile, TVersionResource &result,
                                   QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    result = TVersionResource();
    QFile file(sidecarFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    // Text has no zero bytes, so one of them marks a file that is not a version text.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("binary content"));

    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // Lines before the first section header are the fixed values. No header leads back to this
    // state, so FileVersion and its companions have to stand at the top of the file.
    enum { Fixed, Strings, Other } where = Fixed;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        const QString at = QStringLiteral("line %1").arg(n + 1);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(at + QStringLiteral(": broken section header"));
            QString name = line.mid(1, line.size() - 2).trimmed();
            // Both separators are accepted: "StringFileInfo/040704e4" opens the table "040704E4".
            name.replace(u'/', u'\\');
            const QString prefix = QStringLiteral("StringFileInfo\\");
            if (name.startsWith(prefix, Qt::CaseInsensitive)) {
                const QString table = name.mid(prefix.size()).toUpper();
                if (table.size() != 8)
                    return fail(at + QStringLiteral(": string table name needs 8 hex digits"));
                result.StringTables.append({table, {}});
                where = Strings;
            } else {
                where = Other;
            }
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them or be empty,
        // but the name may not. This check also applies in sections whose content is ignored.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return fail(at + QStringLiteral(": not a name=value line"));
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (where == Strings) {
            result.StringTables.last().second.append({name, value});
        } else if (where == Fixed) {
            if (name.compare(QStringLiteral("FileVersion"), Qt::CaseInsensitive) == 0) {
                if (!parseVersionNumbers(value, result.FileVersion))
                    return fail(at + QStringLiteral(": bad FileVersion"));
                // Only FileVersion sets this flag; without that line ParseVersionData takes
                // nothing from the file, not even its string tables. Unknown names among the fixed
                // values are skipped.
                result.HasFixedInfo = true;
            } else if (name.compare(QStringLiteral("ProductVersion"), Qt::CaseInsensitive) == 0) {
                if (!parseVersionNumbers(value, result.ProductVersion))
                    return fail(at + QStringLiteral(": bad ProductVersion"));
            } else if (name.compare(QStringLiteral("FileType"), Qt::CaseInsensitive) == 0) {
                if (!parseHex(value, result.FileType))
                    return fail(at + QStringLiteral(": bad FileType"));
            } else if (name.compare(QStringLiteral("OperatingSystem"), Qt::CaseInsensitive) == 0) {
                if (!parseHex(value, result.FileOS))
                    return fail(at + QStringLiteral(": bad OperatingSystem"));
            }
        }
    }
    return true;
}

// Builds the same structure that LoadSidecar would deliver, so the running program needs no
// version file. File type 1 is shown as "Application", and the product version equals the file
// version.
TVersionResource TVersionResource::OwnProgram()
{
    TVersionResource r;
    r.HasFixedInfo = true;
    r.FileVersion = {MORVEK_VERSION_MAJOR, MORVEK_VERSION_MINOR, MORVEK_VERSION_PATCH,
                     MORVEK_VERSION_TWEAK};
    r.ProductVersion = r.FileVersion;
    r.FileType = 1;
    QList<QPair<QString, QString>> strings;
    strings.append({QStringLiteral("CompanyName"), QStringLiteral("MORVEK software AG")});
    if (QCoreApplication::instance()) {
        strings.append({QStringLiteral("FileDescription"), QCoreApplication::applicationName()});
        strings.append({QStringLiteral("ProductName"), QCoreApplication::applicationName()});
    }
    // ParseVersionData finds this table only while the language code is "0407", since it appends
    // "04E4" to the code.
    r.StringTables.append({QStringLiteral("040704E4"), strings});
    return r;
}

TVerInfo::TVerInfo(QObject *owner) : QObject(owner)
{
    QString program;
    // Without an application object Qt cannot tell the program path, so the link to the running
    // executable is resolved instead.
    if (QCoreApplication::instance())
        program = QCoreApplication::applicationFilePath();
    else
        program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    SetFilename(program);
}

TVerInfo::~TVerInfo() = default;

void TVerInfo::SetFilename(const QString &fileName)
{
    // Made absolute before the comparison, so a relative and a full spelling of the same path do
    // not cause a second read. Setting the same name again does not reload the file; Refresh does.
    const QString full = fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
    if (full == m_filename)
        return;
    m_filename = full;
    Refresh();
}

void TVerInfo::SetLanguageCode(const QString &code)
{
    if (code == m_languageCode)
        return;
    m_languageCode = code;
    Refresh();
}

void TVerInfo::Refresh()
{
    // A file read before must not leave its numbers behind.
    Clear();
    if (m_filename.isEmpty())
        return;
    const QString warning = QStringLiteral("Warnung: Die Versioninformationen für die Datei ") +
                            m_filename + QStringLiteral(" konnten nicht gelesen werden.");

    const QString program = QCoreApplication::instance()
                                ? QCoreApplication::applicationFilePath()
                                : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    TVersionResource data;
    // The running program is recognised by its resolved path, before any version file is looked
    // for, so a version file next to it is ignored.
    if (!program.isEmpty() && canonicalOrAbsolute(m_filename) == canonicalOrAbsolute(program)) {
        data = TVersionResource::OwnProgram();
    } else {
        const QString sidecar = m_filename + QStringLiteral(".version");
        // A missing version file is no error: the values stay cleared. One that exists but cannot
        // be read or parsed raises the warning.
        if (!QFileInfo::exists(sidecar))
            return;
        if (!TVersionResource::LoadSidecar(sidecar, data))
            throw Exception(warning);
    }
    try {
        ParseVersionData(data);
    } catch (const Exception &) {
        throw Exception(warning);
    } catch (const std::exception &) {
        throw Exception(warning);
    }
}

void TVerInfo::Clear()
{
    m_versionStrings.clear();
    m_verMain = m_verMinor = m_verRevision = m_verBuild = 0;
    m_description.clear();
    m_version.clear();
}

// All four numbers are 0 when the file has no version data.
QString TVerInfo::GetVersionFmt(const QString &aFormat) const
{
    return Format(aFormat, {m_verMain, m_verMinor, m_verRevision, m_verBuild});
}

void TVerInfo::ParseVersionData(const TVersionResource &data)
{
    m_versionStrings.clear();
    // Without fixed values the numbers and texts keep the state Clear gave them.
    if (!data.HasFixedInfo)
        return;
    m_verMain = data.FileVersion[0];
    m_verMinor = data.FileVersion[1];
    m_verRevision = data.FileVersion[2];
    m_verBuild = data.FileVersion[3];
    m_version = joinVersion(data.FileVersion);

    // These three lines come first in the list, followed by the string entries in the order of
    // StringKeys.
    m_versionStrings.append(QStringLiteral("ProductVersion=") + joinVersion(data.ProductVersion));
    m_versionStrings.append(QStringLiteral("OperatingSystem=") + OperatingSystemText(data.FileOS));
    m_versionStrings.append(QStringLiteral("FileType=") + FileTypeText(data.FileType));

    // The table name is the language code plus the code page part: "0407" gives "040704E4".
    const QString table = m_languageCode + QStringLiteral("04E4");
    // Keys missing from the table are left out, and table entries not named in StringKeys do not
    // appear.
    for (const QString &key : StringKeys()) {
        QString value;
        if (data.QueryString(table, key, value))
            m_versionStrings.append(key + u'=' + value);
    }

    m_description.clear();
    // The case-sensitive prefix is enough, because the lines carry the spelling from StringKeys,
    // whatever case the file uses. The description therefore depends on the language code and is
    // empty if that table has none.
    const QString prefix = QStringLiteral("FileDescription=");
    for (const QString &line : std::as_const(m_versionStrings)) {
        if (line.startsWith(prefix)) {
            m_description = line.mid(prefix.size());
            break;
        }
    }
}

// The upper 16 bits name the base system and the lower 16 bits the window system on it: 0x40004 is
// 0x40000 with 0x4. Only the listed combinations match; 0x10002 gives "Unknown", although both
// halves occur here.
QString TVerInfo::OperatingSystemText(quint32 fileOS)
{
    switch (fileOS) {
    case 0x1:
        return QStringLiteral("Windows 3.xx");
    case 0x2:
        return QStringLiteral("16-bit OS/2 Presentation Manager");
    case 0x3:
        return QStringLiteral("32-bit OS/2 Presentation Manager");
    case 0x4:
        return QStringLiteral("32-bit Windows");
    case 0x10000:
        return QStringLiteral("MS-DOS");
    case 0x10001:
        return QStringLiteral("Windows 3.xx with MS-DOS");
    case 0x10004:
        return QStringLiteral("32-bit Windows with MS-DOS");
    case 0x20000:
        return QStringLiteral("16-bit OS/2");
    case 0x20002:
        return QStringLiteral("16-bit OS/2 with Presentation Manager");
    case 0x30000:
        return QStringLiteral("32-bit OS/2");
    case 0x30003:
        return QStringLiteral("32-bit OS/2 with Presentation Manager");
    case 0x40000:
        return QStringLiteral("Windows NT");
    case 0x40004:
        return QStringLiteral("Windows NT with 32 bit Windows");
    default:
        return QStringLiteral("Unknown");
    }
}

// Values without a case, such as 0 or 6, give "Unknown".
QString TVerInfo::FileTypeText(quint32 fileType)
{
    switch (fileType) {
    case 1:
        return QStringLiteral("Application");
    case 2:
        return QStringLiteral("Dynamic-Link Library");
    case 3:
        return QStringLiteral("Device Driver");
    case 4:
        return QStringLiteral("Font");
    case 5:
        return QStringLiteral("Virtual Device Driver");
    case 7:
        return QStringLiteral("Static-Link Library");
    default:
        return QStringLiteral("Unknown");
    }
}

// Built once at the first call and shared afterwards. The order sets the order of the output, and
// the spelling is what callers see: an entry "OriginalFilename" in the file is listed as
// "OriginalFileName=".
const QStringList &TVerInfo::StringKeys()
{
    static const QStringList keys = {
        QStringLiteral("Comments"),         QStringLiteral("CompanyName"),
        QStringLiteral("FileDescription"),  QStringLiteral("InternalName"),
        QStringLiteral("LegalCopyright"),   QStringLiteral("LegalTradeMarks"),
        QStringLiteral("OriginalFileName"), QStringLiteral("PrivateBuild"),
        QStringLiteral("ProductName"),      QStringLiteral("SpecialBuild"),
    };
    return keys;
}

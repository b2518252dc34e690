/*
 * Reads and changes an INI file while keeping the lines it does not touch byte for byte. The file
 * is held as a list of lines, each with its raw bytes and the kind and name parsed from them. The
 * reading methods first call refresh, which loads the file again when its stamp differs. The
 * writing methods hand an edit to Private::change, which locks the file, loads it, edits a copy of
 * the list and saves that copy when a line differs. A failed change gives false and a text in
 * ErrorString; a failed read leaves the list empty, so that callers get their defaults.
 */
#include "platform/IniFile.h"

#include "platform/Codepages.h"
#include "platform/FileLock.h"
#include "platform/FileReplace.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// raw is what a save writes back; kind and name serve the lookups. Blank lines, comments and lines
// that make no sense stay as Other, so a save keeps them.
struct Line
{
    enum Kind { Other, Section, Key };
    QByteArray raw; // without the line ending
    Kind kind = Other;
    QString name; // section or key name, trimmed
};

// What tells us that someone else rewrote the file.
struct Stamp
{
    bool exists = false;
    qint64 size = 0;
    // A file renamed over the name normally brings another inode, so the replacement shows even
    // when size and time happen to match.
    quint64 inode = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const QString &fileName)
{
    Stamp s;
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.inode = st.st_ino;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

// Takes off blanks and tabs only. A line break or NUL at the edge stays in the name, so that
// checkName can still see and refuse it.
QString trimmedName(const QString &name)
{
    qsizetype b = 0, e = name.size();
    while (b < e && (name[b] == u' ' || name[b] == u'\t'))
        ++b;
    while (e > b && (name[e - 1] == u' ' || name[e - 1] == u'\t'))
        --e;
    return name.mid(b, e - b);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Names and values must not break the line structure of the file.
QByteArray oneLine(QByteArray bytes)
{
    // Each such byte becomes one blank, so the length stays: "a\r\nb" is stored as "a  b", with
    // two blanks.
    for (char &c : bytes)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return bytes;
}

// The counterpart of decodeName. Both must run with the same utf8 flag, or a name with an umlaut
// written here would not be found after the next load.
QByteArray encodeName(const QString &name, bool utf8)
{
    const QString trimmed = trimmedName(name);
    return oneLine(utf8 ? trimmed.toUtf8() : Cp1252::fromUnicode(trimmed));
}

QString decodeName(const QByteArray &bytes, bool utf8)
{
    return trimmedName(utf8 ? QString::fromUtf8(bytes) : Cp1252::toUnicode(bytes));
}

// Sorts one line into its kind without dropping or altering it: raw is kept as read, the trimmed
// copy only serves the tests, and damage is merely noted in damaged.
Line parseLine(const QByteArray &raw, qsizetype number, QStringList &damaged, bool utf8)
{
    Line line;
    line.raw = raw;
    const QByteArray t = raw.trimmed();
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') {
            damaged << QStringLiteral("line %1: control characters").arg(number);
            break;
        }
    }
    if (t.isEmpty() || t.startsWith(';'))
        return line;
    if (t.startsWith('[')) {
        // The last bracket closes the name, so a section name may hold "]" itself: "[a]b]" gives
        // "a]b". Text after that bracket is ignored.
        const qsizetype close = t.lastIndexOf(']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = decodeName(t.mid(1, close - 1).trimmed(), utf8);
        } else {
            // The line stays Other and opens no section, so the keys below it count to the section
            // before.
            damaged << QStringLiteral("line %1: section header without ']'").arg(number);
        }
        return line;
    }
    // The first "=" ends the name, so "a=b=c" is the key "a" with the value "b=c".
    const qsizetype eq = t.indexOf('=');
    if (eq >= 0) {
        line.kind = Line::Key;
        line.name = decodeName(t.left(eq).trimmed(), utf8);
    }
    // a line without "=" is no key: the profile routines give the default for it
    return line;
}

// The text after "=" without the blanks around it: equal texts read as equal values.
QByteArray textOf(const Line &line)
{
    return line.raw.mid(line.raw.indexOf('=') + 1).trimmed();
}

// Takes off one pair of equal quotes, which is how a value keeps blanks at its edges: "' x '"
// reads as " x " with its blanks. A single quote mark or an unequal pair stays as text.
QByteArray valueOf(const Line &line)
{
    QByteArray v = textOf(line);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Reads an optional sign, then decimal digits or hex digits after "$" or "0x". Anything else, such
// as "12a" or a bare sign, gives nullopt, and ReadInteger then takes its default.
std::optional<int> parseInteger(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    bool negative = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negative = t.startsWith('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith('$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith("0x") || t.startsWith("0X")) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : t) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value cannot overflow its 64 bits however long the text is.
        // Decimal numbers meet the narrower int range further down.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 16) {
        // "$FFFFFFFF" is -1, as a 32-bit register sees it; negated in unsigned arithmetic,
        // so "-$80000000" wraps to the smallest integer like the register does.
        quint32 bits = static_cast<quint32>(value);
        // Example: "-$1" has the bits 1, and 0 - 1 wraps to $FFFFFFFF, which reads as -1.
        if (negative)
            bits = 0u - bits;
        return static_cast<qint32>(bits);
    }
    if (negative)
        value = -value;
    // The sign is applied in 64 bits before this test, so -2147483648 passes while 2147483648 is
    // refused.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

// The state behind TIniFile. lines, eol, bom and stamp belong together: load sets them from one
// reading of the file, and save writes with them.
struct TIniFile::Private
{
    QString fileName;
    QList<Line> lines;
    QByteArray eol = "\r\n"; // the file's line ending
    // Used for a file that holds no line break yet, a missing one included; otherwise the file's
    // own ending counts.
    QByteArray newFileEol = "\r\n";
    // Kept apart from the lines, so that the first line parses cleanly and a save can put the mark
    // back in front.
    QByteArray bom;
    Stamp stamp;
    bool loaded = false;
    // Concerns section and key names only; values are passed on as bytes.
    bool utf8 = false;
    QString error;
    QString readError; // why the file could not be read whole at the last load
    QStringList damaged;
    std::function<bool(const QString &)> secret;

    void refresh()
    {
        // The stamp alone does not decide: the setters clear loaded to force a new parse of a file
        // that has not changed.
        const Stamp now = stampOf(fileName);
        if (loaded && now == stamp)
            return;
        load(now);
    }

    void load(const Stamp &now)
    {
        loaded = true;
        // The stamp was taken before the read. If the file changes during the read, the kept stamp
        // is the older one and the next refresh loads again; taken afterwards, it would hide that
        // change.
        stamp = now;
        lines.clear();
        damaged.clear();
        bom.clear();
        eol = newFileEol;
        readError.clear();
        if (!now.exists)
            return;
        std::optional<QByteArray> read;
        try {
            read = Platform::ReadFileWhole(fileName);
        } catch (const Exception &e) {
            // Kept apart from the note in damaged because change tests it: an empty list after a
            // failed read must not be taken for an empty file and saved.
            readError = e.Message();
            damaged << QStringLiteral("cannot be read: %1").arg(readError);
            return;
        }
        if (!read)
            return; // gone meanwhile
        QByteArray data = std::move(*read);
        // Left in place, the mark would stand before a "[" on the first line, and that section
        // header would not be recognised.
        if (data.startsWith("\xEF\xBB\xBF")) {
            bom = data.left(3);
            data.remove(0, 3);
        }
        // The first line break decides for the whole file. Since save ends each line with eol, a
        // file with mixed endings becomes uniform at its next save.
        const qsizetype firstLf = data.indexOf('\n');
        if (firstLf >= 0)
            eol =
                (firstLf > 0 && data[firstLf - 1] == '\r') ? QByteArray("\r\n") : QByteArray("\n");
        // "a\nb\n" splits into "a", "b" and an empty rest, which is no line and is dropped. Only
        // one is dropped, so a real blank line at the end stays.
        QList<QByteArray> raws = data.split('\n');
        if (!raws.isEmpty() && raws.back().isEmpty())
            raws.removeLast();
        lines.reserve(raws.size());
        for (qsizetype i = 0; i < raws.size(); ++i) {
            QByteArray raw = raws[i];
            if (raw.endsWith('\r'))
                raw.chop(1);
            lines.append(parseLine(raw, i + 1, damaged, utf8));
        }
    }

    // Gives the first section of that name. The list is a parameter because an edit searches its
    // own copy and not lines.
    qsizetype findSection(const QList<Line> &in, const QString &section) const
    {
        for (qsizetype i = 0; i < in.size(); ++i)
            if (in[i].kind == Line::Section && sameName(in[i].name, section))
                return i;
        return -1;
    }

    // Gives the index after the section's last line. Blank lines and comments before the next
    // header still belong to the section: with headers at 0 and 4, the section at 0 ends at 4.
    static qsizetype sectionEnd(const QList<Line> &in, qsizetype header)
    {
        qsizetype i = header + 1;
        while (i < in.size() && in[i].kind != Line::Section)
            ++i;
        return i;
    }

    // Takes every section of that name out of in with all its lines; gives where the first
    // stood, -1 when there was none.
    qsizetype removeSections(QList<Line> &in, const QString &section) const
    {
        qsizetype first = -1;
        for (qsizetype header = findSection(in, section); header >= 0;
             header = findSection(in, section)) {
            // This index stays valid while the loop goes on, as the sections removed later stood
            // behind the first one.
            if (first < 0)
                first = header;
            in.remove(header, sectionEnd(in, header) - header);
        }
        return first;
    }

    // Searches the first section of that name, and the first of equal keys wins. Keys above the
    // first header belong to no section and are not found.
    qsizetype findKey(const QList<Line> &in, const QString &section, const QString &key) const
    {
        const qsizetype header = findSection(in, section);
        if (header < 0)
            return -1;
        const qsizetype end = sectionEnd(in, header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (in[i].kind == Line::Key && sameName(in[i].name, key))
                return i;
        return -1;
    }

    // Keeps the file's order and spelling, and lists a repeated key each time it occurs.
    QList<QPair<QString, QByteArray>> sectionValues(const QList<Line> &in,
                                                    const QString &section) const
    {
        QList<QPair<QString, QByteArray>> result;
        const qsizetype header = findSection(in, section);
        if (header < 0)
            return result;
        const qsizetype end = sectionEnd(in, header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (in[i].kind == Line::Key)
                result.append({in[i].name, valueOf(in[i])});
        return result;
    }

    // Refuses a name that would not come back as itself when the file is read again: a name
    // is one line without NUL, CR or LF (each would become a blank, and a NUL before "["
    // a section header); a key holds no "=" (it would end the name) and starts with neither
    // "[" (a section header) nor ";" (a comment).
    void checkName(const QString &name, bool key) const
    {
        QString reason;
        if (std::any_of(name.begin(), name.end(),
                        [](QChar c) { return c == u'\0' || c == u'\r' || c == u'\n'; }))
            reason = QStringLiteral("er enthält ein Nullzeichen oder ein Zeilenende");
        else if (key && name.contains(u'='))
            reason = QStringLiteral("er enthält ein Gleichheitszeichen");
        else if (key && (name.startsWith(u'[') || name.startsWith(u';')))
            reason = QStringLiteral("er beginnt mit \"%1\"").arg(name.front());
        if (reason.isEmpty())
            return;
        // Control characters are shown as "?", so that the name cannot break up the message.
        QString shown = name;
        for (QChar &c : shown)
            if (c.unicode() < 0x20)
                c = u'?';
        // Thrown from within an edit, so change catches it, drops the edited copy and hands this
        // text to ErrorString.
        throw Exception(QStringLiteral("Der %1 \"%2\" kann in der Datei \"%3\" nicht stehen: "
                                       "%4. Die Datei bleibt, wie sie ist.")
                            .arg(key ? QStringLiteral("Schlüssel") : QStringLiteral("Abschnitt"),
                                 shown, fileName, reason));
    }

    // The new line carries its kind and name as a parsed one would, so a later step of the same
    // edit finds it: a key given twice to WriteValues ends up as one line with the last value.
    Line keyLine(const QString &key, const QByteArray &value) const
    {
        checkName(key, true);
        return Line{encodeName(key, utf8) + '=' + oneLine(value), Line::Key, key};
    }

    // The edits of a change, on the lines as the file holds them. sec and key are trimmed.
    void setKey(QList<Line> &out, const QString &sec, const QString &key,
                const QByteArray &value) const
    {
        const qsizetype header = findSection(out, sec);
        if (header < 0) {
            // A blank line sets the new section off from the text before it, unless the file is
            // empty or ends with a blank line already.
            if (!out.isEmpty() && !out.back().raw.trimmed().isEmpty())
                out.append(Line{});
            checkName(sec, false);
            out.append(Line{'[' + encodeName(sec, utf8) + ']', Line::Section, sec});
            out.append(keyLine(key, value));
            return;
        }
        const QByteArray v = oneLine(value);
        const qsizetype existing = findKey(out, sec, key);
        if (existing >= 0) {
            Line &l = out[existing];
            // the line stays as it is when it reads the same; else keeps the key as the file
            // spells it
            if (textOf(l) != v.trimmed())
                l.raw = l.raw.left(l.raw.indexOf('=')).trimmed() + '=' + v;
            return;
        }
        qsizetype insertAt = header + 1;
        const qsizetype end = sectionEnd(out, header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (!out[i].raw.trimmed().isEmpty())
                insertAt = i + 1;
        out.insert(insertAt, keyLine(key, value));
    }

    // A missing key leaves the list as it was, so change writes nothing and still succeeds.
    void removeKey(QList<Line> &out, const QString &sec, const QString &key) const
    {
        const qsizetype i = findKey(out, sec, key);
        if (i >= 0)
            out.removeAt(i);
    }

    // Puts one new section where the first of that name stood, or at the end when there was none.
    // All old lines of the name go, comments and repeated sections included, and the keys follow
    // in the order given.
    void writeSection(QList<Line> &out, const QString &sec,
                      const QList<QPair<QString, QByteArray>> &values) const
    {
        qsizetype place = removeSections(out, sec);
        QList<Line> section;
        if (place < 0) {
            place = out.size();
            if (!out.isEmpty() && !out.back().raw.trimmed().isEmpty())
                section.append(Line{});
        }
        checkName(sec, false);
        section.append(Line{'[' + encodeName(sec, utf8) + ']', Line::Section, sec});
        for (const auto &[key, value] : values)
            section.append(keyLine(trimmedName(key), value));
        // a section that followed keeps its blank line before it
        if (place < out.size() && !section.back().raw.trimmed().isEmpty() &&
            out[place].kind == Line::Section)
            section.append(Line{});
        for (qsizetype i = 0; i < section.size(); ++i)
            out.insert(place + i, section[i]);
    }

    // Looks at the whole list and not just at the changed key, so that an edit elsewhere in the
    // file also saves it as readable by its owner only. Without a test set, nothing counts as
    // secret.
    bool holdsSecret(const QList<Line> &in) const
    {
        if (!secret)
            return false;
        for (const Line &l : in)
            if (l.kind == Line::Key && secret(l.name))
                return true;
        return false;
    }

    // Comparing raw is enough, as it is all that save writes.
    static bool sameLines(const QList<Line> &a, const QList<Line> &b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].raw != b[i].raw)
                return false;
        return true;
    }

    // One change: under the file's lock, on the file read again, written only when the edit
    // changed a line.
    bool change(const std::function<void(QList<Line> &)> &edit)
    {
        // This has to be asked here: a replacement by renaming needs write access to the folder,
        // not to the old file, so the file's own mode would not stop it.
        if (IsReadOnlyFile(fileName)) {
            error = QStringLiteral("Die Datei \"%1\" ist schreibgeschützt.").arg(fileName);
            return false;
        }
        try {
            // Held to the end of the try block, so that loading, editing and saving are one step
            // for others who take the same lock.
            const Platform::TFileLock lock(fileName);
            // Loads without comparing stamps, since a change of equal size within the clock's
            // resolution could leave the stamp the same.
            load(stampOf(fileName));
            // a change made on a part of the file would write the rest away
            if (!readError.isEmpty())
                throw EInOutError(readError + QStringLiteral(" Die Änderung wird nicht "
                                                             "gespeichert; die Datei bleibt, "
                                                             "wie sie ist."));
            // The edit works on a copy, so if it throws halfway, lines still matches the file.
            QList<Line> out = lines;
            edit(out);
            // Without a difference the file is not touched, and deleting from a missing file does
            // not create it.
            if (!sameLines(out, lines))
                save(std::move(out));
        } catch (const Exception &e) {
            error = e.Message();
            return false;
        }
        // A success clears the message of an earlier failed change.
        error.clear();
        return true;
    }

    void save(QList<Line> newLines)
    {
        QByteArray data = bom;
        for (const Line &l : newLines) {
            data += l.raw;
            data += eol;
        }
        Platform::TReplaceOptions options;
        // Decided from the new lines, so the first save that brings a secret key in already
        // narrows the mode.
        options.OwnerOnly = holdsSecret(newLines);
        Platform::ReplaceFileWith(fileName, data, options);
        // Reached only when the replacement succeeded; if it throws, the old lines and stamp stay.
        lines = std::move(newLines);
        // Takes the stamp of the file just written, so the next refresh does not load our own
        // change again.
        stamp = stampOf(fileName);
    }
};

TIniFile::TIniFile(const QString &fileName) : d(std::make_unique<Private>())
{
    // The file is not opened here; the first read or change loads it.
    d->fileName = fileName;
}

TIniFile::~TIniFile() = default;

const QString &TIniFile::FileName() const
{
    return d->fileName;
}

QByteArray TIniFile::ReadString(const QString &section, const QString &key,
                                const QByteArray &defaultValue)
{
    d->refresh();
    const qsizetype i = d->findKey(d->lines, trimmedName(section), trimmedName(key));
    // The default stands for a missing key only: a line "key=" gives an empty value.
    return i < 0 ? defaultValue : valueOf(d->lines[i]);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue)
{
    d->refresh();
    const qsizetype i = d->findKey(d->lines, trimmedName(section), trimmedName(key));
    if (i < 0)
        return defaultValue;
    // A value that is present but no number gives the default as well.
    return parseInteger(valueOf(d->lines[i])).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue)
{
    // Any number but 0 counts as true. A word such as "true" is no number and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key)
{
    d->refresh();
    return d->findKey(d->lines, trimmedName(section), trimmedName(key)) >= 0;
}

bool TIniFile::SectionExists(const QString &section)
{
    d->refresh();
    return d->findSection(d->lines, trimmedName(section)) >= 0;
}

QStringList TIniFile::ReadSections()
{
    d->refresh();
    QStringList names;
    // A section that occurs twice is listed once, in its first spelling.
    for (const Line &l : std::as_const(d->lines))
        if (l.kind == Line::Section && !names.contains(l.name, Qt::CaseInsensitive))
            names << l.name;
    return names;
}

QStringList TIniFile::ReadSection(const QString &section)
{
    QStringList keys;
    for (const auto &[key, value] : ReadSectionValues(section))
        if (!keys.contains(key, Qt::CaseInsensitive))
            keys << key;
    return keys;
}

QList<QPair<QString, QByteArray>> TIniFile::ReadSectionValues(const QString &section)
{
    d->refresh();
    return d->sectionValues(d->lines, trimmedName(section));
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QByteArray &value)
{
    // Trimmed here because the edits compare and store the names as they get them.
    const QString sec = trimmedName(section);
    const QString k = trimmedName(key);
    return d->change([&](QList<Line> &out) { d->setKey(out, sec, k, value); });
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QByteArray::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QByteArray("1") : QByteArray("0"));
}

// The test for the key runs inside the change, under the lock, so two programs cannot both find it
// missing. A key that exists keeps its value, and the call still gives true.
bool TIniFile::AddString(const QString &section, const QString &key, const QByteArray &value)
{
    const QString sec = trimmedName(section);
    const QString k = trimmedName(key);
    return d->change([&](QList<Line> &out) {
        if (d->findKey(out, sec, k) < 0)
            d->setKey(out, sec, k, value);
    });
}

// Sets or, for nullopt, deletes several keys with one lock and one save. If one name is refused,
// none of the changes reaches the file.
bool TIniFile::WriteValues(const QString &section,
                           const QList<QPair<QString, std::optional<QByteArray>>> &values)
{
    const QString sec = trimmedName(section);
    return d->change([&](QList<Line> &out) {
        for (const auto &[key, value] : values) {
            if (value)
                d->setKey(out, sec, trimmedName(key), *value);
            else
                d->removeKey(out, sec, trimmedName(key));
        }
    });
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    const QString sec = trimmedName(section);
    const QString k = trimmedName(key);
    return d->change([&](QList<Line> &out) { d->removeKey(out, sec, k); });
}

// Removes repeated sections of that name too; otherwise the next one would come into view.
bool TIniFile::EraseSection(const QString &section)
{
    const QString sec = trimmedName(section);
    return d->change([&](QList<Line> &out) { d->removeSections(out, sec); });
}

// An empty list leaves the bare header; EraseSection takes the section out altogether.
bool TIniFile::WriteSection(const QString &section, const QList<QPair<QString, QByteArray>> &values)
{
    const QString sec = trimmedName(section);
    return d->change([&](QList<Line> &out) { d->writeSection(out, sec, values); });
}

bool TIniFile::UpdateSection(const QString &section, const TSectionChange &Change)
{
    const QString sec = trimmedName(section);
    return d->change([&](QList<Line> &out) {
        const QList<QPair<QString, QByteArray>> before = d->sectionValues(out, sec);
        // Change gets the values as just read under the lock, so its result builds on the latest
        // saved state. If it raises an Exception, nothing is written.
        const QList<QPair<QString, QByteArray>> after = Change(before);
        // the same list stays as the file has it
        if (after == before && (after.isEmpty() || d->findSection(out, sec) >= 0))
            return;
        d->writeSection(out, sec, after);
    });
}

void TIniFile::SetSecretKeyTest(std::function<bool(const QString &key)> test)
{
    // Takes effect with the next save; the mode of the file as it stands is not changed here.
    d->secret = std::move(test);
}

void TIniFile::SetUtf8Names(bool utf8)
{
    d->utf8 = utf8;
    d->loaded = false; // the names are read anew
}

void TIniFile::SetNewFileLineBreak(const QByteArray &lineBreak)
{
    d->newFileEol = lineBreak;
    // Forces a new load, which is where eol takes over the new default.
    d->loaded = false;
}

QString TIniFile::ErrorString() const
{
    // Set by changes only; trouble in reading is listed by Damaged.
    return d->error;
}

QStringList TIniFile::Damaged()
{
    d->refresh();
    return d->damaged;
}

bool TIniFile::IsReadOnlyFile(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // A missing file is not read-only, so that a first write can create it.
    if (!fi.exists())
        return false;
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // the permission bits count even for a user (root) whom the system would let write
    if (!(fi.permissions() & anyWrite))
        return true;
    // Some write bit is set, but perhaps not one that applies to this user.
    return !fi.isWritable();
}

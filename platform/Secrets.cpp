#include "platform/Secrets.h"

namespace {

// Ends a name and an unbraced value.
bool isSeparator(QChar c)
{
    return c == u';' || c == u'\n' || c == u'\r';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}

// The position after the closing brace of the braced value opened at from ("}}" stands
// for one brace inside); the text's end when it is never closed.
qsizetype bracedEnd(const QString &text, qsizetype from)
{
    qsizetype i = from + 1;
    while (i < text.size()) {
        if (text.at(i) == u'}') {
            if (i + 1 < text.size() && text.at(i + 1) == u'}') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// The position after the closing quote of the quoted value opened at from (a doubled
// quote stands for one inside); the text's end when it is never closed.
qsizetype quotedEnd(const QString &text, qsizetype from)
{
    const QChar quote = text.at(from);
    qsizetype i = from + 1;
    while (i < text.size()) {
        if (text.at(i) == quote) {
            if (i + 1 < text.size() && text.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// The position after a traced value "[…]" opened at from: its "]" is the first one that
// ends the text, a line or an attribute, so a line break or ";" inside stays in the value.
qsizetype bracketedEnd(const QString &text, qsizetype from)
{
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        if (text.at(i) == u']' && (i + 1 == text.size() || isSeparator(text.at(i + 1))))
            return i + 1;
    }
    return text.size();
}

// Names that hold a secret: the whole name, or a part anywhere in it.
constexpr QStringView kSecretNames[] = {u"PWD", u"PW", u"DBPWD", u"USER_PWD",
                                        u"SQL-Zugangsinformationen"};
constexpr QStringView kSecretNameParts[] = {u"PASSW", u"KENNWORT"};

// A value masked before (as "*****" or "[*****]") stays as it is.
bool isMasked(QStringView value)
{
    if (value.size() >= 2 && value.front() == u'[' && value.back() == u']')
        value = value.mid(1, value.size() - 2);
    return value == SecretMask;
}

} // namespace

bool IsSecretName(QStringView name)
{
    const QStringView n = name.trimmed();
    for (QStringView secret : kSecretNames) {
        if (n.compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (QStringView part : kSecretNameParts) {
        if (n.contains(part, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString MaskSecret(const QString &name, const QString &value)
{
    if (IsSecretName(name) && !value.trimmed().isEmpty())
        return SecretMask.toString();
    return value;
}

QStringList MaskSecretParams(const QStringList &params)
{
    QStringList out;
    out.reserve(params.size());
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            out.append(line);
            continue;
        }
        const QString name = line.left(eq);
        out.append(name + u'=' + MaskSecret(name, line.mid(eq + 1)));
    }
    return out;
}

QString MaskSecrets(const QString &text)
{
    const QStringView all(text);
    const qsizetype n = text.size();
    QString result;
    qsizetype copied = 0;    // text before this is in result
    qsizetype nameStart = 0; // after the last separator or "="
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isSeparator(c)) {
            nameStart = i + 1;
            continue;
        }
        if (c != u'=')
            continue;
        qsizetype nameEnd = i;
        while (nameEnd > nameStart && text.at(nameEnd - 1).isSpace())
            --nameEnd;
        qsizetype wordStart = nameEnd;
        while (wordStart > nameStart && isNameChar(text.at(wordStart - 1)))
            --wordStart;
        const bool secret = IsSecretName(all.mid(wordStart, nameEnd - wordStart)) ||
                            IsSecretName(all.mid(nameStart, nameEnd - nameStart));
        nameStart = i + 1;
        if (!secret)
            continue;

        qsizetype start = i + 1;
        while (start < n && (text.at(start) == u' ' || text.at(start) == u'\t'))
            ++start;
        qsizetype end = start;
        if (start < n && text.at(start) == u'{') {
            end = bracedEnd(text, start);
        } else if (start < n && (text.at(start) == u'\'' || text.at(start) == u'"')) {
            end = quotedEnd(text, start);
        } else if (start < n && text.at(start) == u'[') {
            end = bracketedEnd(text, start);
        } else {
            while (end < n && !isSeparator(text.at(end)))
                ++end;
        }
        const QStringView value = all.mid(start, end - start);
        if (!value.trimmed().isEmpty() && value != u"{}" && !isMasked(value)) {
            result += all.mid(copied, start - copied);
            result += SecretMask;
            copied = end;
        }
        // a separator right after the value starts the next name
        i = end - 1;
    }
    if (copied == 0)
        return text;
    result += all.mid(copied);
    return result;
}

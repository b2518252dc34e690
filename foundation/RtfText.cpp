/*
 * Turns a rich-text value into plain text in one pass over its characters, without building a
 * document tree. Braces save and restore whether output is suppressed, while control words change
 * that state or yield characters. Ordinary characters go through the emit lambda, which applies
 * both the suppression and the count of replacement characters to drop. Unknown control words
 * vanish together with their parameter.
 */
#include "foundation/RtfText.h"

#include "platform/Codepages.h"

#include <QtCore/QStringList>

using namespace Qt::Literals::StringLiterals;

QString RtfTextToPlainText(const QString &Text)
{
    if (Text == u"NULL"_s)
        return QString();
    if (!Text.startsWith(u"{\\rtf1\\"_s))
        return Text;
    // The text of a rich-text document: groups of destinations that hold no text (font
    // and colour tables, pictures, "\*" groups) are skipped; \par and \line end a line.
    QString out;
    // The bottom entry is never taken off, so a surplus closing brace merely turns output back on.
    QList<bool> skipStack{false};
    bool skip = false;
    int ucSkip = 1;
    int pendingSkip = 0;
    const qsizetype n = Text.size();
    auto emit = [&](QChar c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!skip)
            out += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == u'{') {
            // The flag is saved but not cleared, so groups nested in a skipped destination stay
            // skipped until that destination closes.
            skipStack.append(skip);
            continue;
        }
        if (c == u'}') {
            skip = skipStack.size() > 1 ? skipStack.takeLast() : false;
            continue;
        }
        if (c == u'\r' || c == u'\n')
            continue;
        if (c != u'\\') {
            emit(c);
            continue;
        }
        if (i + 1 >= n)
            break;
        const QChar next = Text[i + 1];
        if (next == u'\\' || next == u'{' || next == u'}') {
            emit(next);
            ++i;
            continue;
        }
        if (next == u'\'') {
            bool ok = false;
            const int code = Text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok)
                emit(Cp1252::toUnicode(QByteArray(1, char(code))).at(0));
            // Together with the loop's increment this passes four characters: \'e4 is read as 228,
            // gives ä, and scanning resumes after the 4.
            i += 3;
            continue;
        }
        if (next == u'*') {
            skip = true;
            ++i;
            continue;
        }
        if (!next.isLetter()) {
            // control symbols: "\~" no-break space, "\-" optional hyphen, ...
            if (next == u'~')
                emit(QChar(0xA0));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && Text[j].isLetter())
            ++j;
        const QString word = Text.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < n && (Text[k] == u'-' || Text[k].isDigit()))
            ++k;
        while (k < n && Text[k].isDigit())
            ++k;
        const QString param = Text.mid(j, k - j);
        if (k < n && Text[k] == u' ')
            ++k;
        // k is already past the parameter and its one delimiting space; the loop's increment lands
        // on it.
        i = k - 1;
        static const QStringList destinations = {u"fonttbl"_s, u"colortbl"_s, u"stylesheet"_s,
                                                 u"info"_s,    u"pict"_s,     u"header"_s,
                                                 u"footer"_s,  u"object"_s,   u"listtable"_s};
        if (destinations.contains(word)) {
            skip = true;
        } else if (word == u"par"_s || word == u"line"_s) {
            if (!skip)
                out += u"\r\n"_s;
        } else if (word == u"tab"_s) {
            emit(u'\t');
        } else if (word == u"uc"_s) {
            ucSkip = param.toInt();
        } else if (word == u"u"_s) {
            int code = param.toInt();
            if (code < 0)
                code += 65536;
            emit(QChar(char16_t(code)));
            pendingSkip = ucSkip;
        }
    }
    // The rich-text control ends the text without the last paragraph mark.
    while (out.endsWith(u"\r\n"_s))
        out.chop(2);
    return out;
}

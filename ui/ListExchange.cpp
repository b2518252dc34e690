/*
 * Turns the rows of a list into the three exchange forms and reads two of them back; the ".dat"
 * text is only written. Rows arrive through a TExchangeItemReader callback, called once per row in
 * ascending order, so nothing here knows the view. The item file passes through TValueWriter and
 * TValueReader, the item text through a token lambda and TTokenReader. In both pairs the writer's
 * order of values is the format, so writer and reader have to be changed together. The loaders
 * fill a local vector and give it out only when it is complete.
 */
#include "ui/ListExchange.h"

#include "foundation/UtStrin.h"
#include "foundation/uValueStream.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"

#include <QtCore/QtEndian>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// --- the ".dat" file ---------------------------------------------------------------

QByteArray DatText(const QStringList &captions, int count, const TExchangeItemReader &read)
{
    // The inner block ends the life of out before text is converted. Every field, the last of a
    // line included, is followed by a tab: captions A and B with one item x/y give
    // "A\tB\t\r\nx\ty\t\r\n".
    QString text;
    {
        TFastString out(text);
        for (const QString &caption : captions) {
            out.Add(caption);
            out.Add(u"\t"_s);
        }
        out.Add(u"\r\n"_s);
        TExchangeItem item;
        for (int r = 0; r < count; ++r) {
            // A fresh item for each row keeps subitems or Data of the previous row out when read
            // fills only a part or appends.
            item = TExchangeItem();
            read(r, item);
            out.Add(item.Caption);
            out.Add(u"\t"_s);
            for (const QString &sub : std::as_const(item.SubItems)) {
                out.Add(sub);
                out.Add(u"\t"_s);
            }
            out.Add(u"\r\n"_s);
        }
    }
    return Cp1252::fromUnicode(text);
}

void WriteDatFile(const QString &fileName, const QStringList &captions, int count,
                  const TExchangeItemReader &read)
{
    // The bytes are complete before the file is touched, so an exception from read leaves an
    // existing file as it was.
    const QByteArray bytes = DatText(captions, count, read);
    Platform::ReplaceFileWith(fileName, bytes);
}

// --- the item file -------------------------------------------------------------------

namespace {

// True when s holds a surrogate without its partner: UTF-8 cannot carry it (it would
// come back as "?"), UTF-16 keeps it as it is.
bool hasUnpairedSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            // Steps over the low half of a valid pair; otherwise the next round would take it for
            // a lone surrogate.
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// Strings as the class library's writer chooses their form: single-byte when the text
// is plain ASCII, UTF-8 when that is shorter than UTF-16, else UTF-16 (also for an
// empty text, and for a text UTF-8 cannot hold unchanged).
void writeItemString(TValueWriter &w, const QString &s)
{
    if (hasUnpairedSurrogate(s)) {
        w.WriteWideString(s);
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    uchar length[4];
    // Compares the byte counts of both encodings. "abc" needs 3 against 6 and "aä" 3 against 4, so
    // both leave as single bytes or UTF-8; "ä" needs 2 against 2 and an empty text 0 against 0, so
    // both fall through to the wide form.
    if (utf8.size() < 2 * s.size()) {
        const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                       [](char c) { return static_cast<uchar>(c) < 128; });
        // The short form is limited to 255 bytes; longer ASCII takes vaLString, whose length is
        // written as four bytes, low byte first, as for vaUTF8String.
        if (ascii && utf8.size() <= 255) {
            w.WriteValue(TValueType::vaString);
            w.WriteStr(utf8);
            return;
        }
        w.WriteValue(ascii ? TValueType::vaLString : TValueType::vaUTF8String);
        qToLittleEndian<qint32>(qint32(utf8.size()), length);
        w.Write(length, 4);
        w.WriteRawBytes(utf8);
        return;
    }
    w.WriteWideString(s);
}

} // namespace

void SaveItemsToStream(QIODevice &stream, int count, const TExchangeItemReader &read)
{
    TValueWriter w(stream);
    w.WriteInteger(ItemFileVersion);
    // The count is written ahead of the items, so it has to match the rows that follow: the loader
    // reads exactly this many.
    w.WriteInteger(count);
    TExchangeItem item;
    for (int r = 0; r < count; ++r) {
        item = TExchangeItem();
        read(r, item);
        writeItemString(w, item.Caption);
        w.WriteInteger(item.SubItems.size());
        for (const QString &sub : std::as_const(item.SubItems))
            writeItemString(w, sub);
        w.WriteInteger(item.Data);
    }
    w.FlushBuffer();
}

TLoadedItems LoadItemsFromStream(QIODevice &stream)
{
    TLoadedItems result;
    TValueReader r(stream);
    // Stays 0 while version and count are read, so an error there names no item; from the first
    // item on it is the 1-based number in the message.
    int at = 0; // the item being read, for the message
    try {
        // A foreign version comes back with an empty list and no exception. The caller has to look
        // at Version to tell this from a file without items.
        result.Version = r.ReadInteger();
        if (result.Version != 1 && result.Version != 2)
            return result;
        const qint32 count = r.ReadInteger();
        if (count < 0)
            throw EReadError(u"Ungültige Anzahl %1 von Einträgen."_s.arg(count));
        // The vector grows with each item really read; count itself reserves no memory.
        std::vector<TExchangeItem> items;
        for (at = 1; at <= count; ++at) {
            TExchangeItem item;
            item.Caption = r.ReadString();
            const qint32 subCount = r.ReadInteger();
            if (subCount < 0)
                throw EReadError(u"Ungültige Anzahl %1 von Spaltentexten."_s.arg(subCount));
            for (qint32 i = 0; i < subCount; ++i)
                item.SubItems.append(r.ReadString());
            // Items of version 1 keep the default Data of 0.
            if (result.Version >= 2)
                item.Data = r.ReadInteger();
            items.push_back(std::move(item));
        }
        result.Items = std::move(items);
    } catch (const EReadError &e) {
        const QString where = at > 0 ? u" (Eintrag %1)"_s.arg(at) : QString();
        throw EReadError(u"Die Liste kann nicht gelesen werden%1: %2"_s.arg(where, e.Message()));
    }
    return result;
}

// --- the item text ----------------------------------------------------------------------

QString SaveItemsToDBdataStr(const QStringList &captions, int count,
                             const TExchangeItemReader &read, QChar separator)
{
    if (separator.isNull())
        throw EWriteError(u"Für den Text der Liste fehlt das Trennzeichen."_s);
    auto refuse = [separator](const QString &where) {
        throw EWriteError(u"%1 enthält das Trennzeichen \"%2\"; die Liste kann so nicht als "
                          u"Text gespeichert werden."_s.arg(where, separator));
    };
    const QString sep(separator);
    QString text;
    {
        TFastString out(text);
        // The place is passed as a callable, so its message text is built only when a token is
        // refused. Numbers are checked too: with "-" as separator a negative Data is refused.
        auto token = [&](const QString &t, auto &&where) {
            if (t.contains(separator))
                refuse(where());
            out.Add(t);
            out.Add(sep);
        };
        // Example with ";" as separator, captions Name and Ort, and one item Abel/Ulm with Data 7:
        // "3;Name;Ort;data;Abel;Ulm;7;".
        token(QString::number(captions.size() + 1), [] { return u"Die Spaltenzahl"_s; });
        for (int c = 0; c < captions.size(); ++c)
            token(captions.at(c), [&] { return u"Die Überschrift der Spalte %1"_s.arg(c + 1); });
        token(u"data"_s, [] { return u"Das Wort \"data\""_s; });
        TExchangeItem item;
        for (int r = 0; r < count; ++r) {
            item = TExchangeItem();
            read(r, item);
            for (int c = 0; c < captions.size(); ++c) {
                // value() gives an empty text for a subitem that does not exist, so short items
                // are padded to the column count; subitems beyond the last column are not written.
                const QString cell = c == 0 ? item.Caption : item.SubItems.value(c - 1);
                token(FlattenLineBreaks(cell),
                      [&] { return u"Die Zelle in Zeile %1, Spalte %2"_s.arg(r + 1).arg(c + 1); });
            }
            token(QString::number(item.Data),
                  [&] { return u"Die Kennung der Zeile %1"_s.arg(r + 1); });
        }
    }
    return text;
}

namespace {

// Reads the tokens of an item text one by one; every token but the very last must end
// with the separator.
class TTokenReader
{
public:
    // Keeps a reference to data, so the string has to outlive the reader.
    TTokenReader(const QString &data, QChar separator) : m_data(data), m_sep(separator) {}

    bool AtEnd() const { return m_pos >= m_data.size(); }

    QString Next(const QString &what)
    {
        if (AtEnd())
            throw EReadError(u"Der Text der Liste endet vor %1."_s.arg(what));
        // "a;b" and "a;b;" both give two tokens: without a further separator the rest is the
        // token, and a closing separator leaves m_pos at the end, where AtEnd() is true. Two
        // separators in a row give an empty token.
        const qsizetype end = m_data.indexOf(m_sep, m_pos);
        QString token;
        if (end < 0) {
            token = m_data.mid(m_pos);
            m_pos = m_data.size();
        } else {
            token = m_data.mid(m_pos, end - m_pos);
            m_pos = end + 1;
        }
        return token;
    }

    qint64 NextInt(const QString &what, qint64 min, qint64 max)
    {
        const QString token = Next(what);
        bool ok = false;
        // An empty token fails the conversion and is reported like any other text that is no
        // number.
        const qint64 v = token.trimmed().toLongLong(&ok);
        if (!ok || v < min || v > max)
            throw EReadError(
                u"Im Text der Liste steht \"%1\" statt einer Zahl für %2."_s.arg(token, what));
        return v;
    }

private:
    const QString &m_data;
    QChar m_sep;
    qsizetype m_pos = 0;
};

} // namespace

std::vector<TExchangeItem> LoadItemsFromDBdataStr(const QString &data, QChar separator,
                                                  int columnCount)
{
    std::vector<TExchangeItem> items;
    if (data.trimmed().isEmpty() || separator.isNull())
        return items;
    TTokenReader in(data, separator);
    const qint64 n = in.NextInt(u"die Spaltenzahl"_s, 0, std::numeric_limits<qint32>::max());
    if (n == 0)
        return items;
    // The stored number is one above the column count: a list of 2 columns accepts only 3. The 0
    // handled above gives an empty list for any columnCount.
    if (n != columnCount + 1)
        throw Exception(
            u"TDBListView.LoadItemsFromDBDataStr: Number of columns different (%1/%2)"_s.arg(n).arg(
                columnCount));
    // The captions are skipped without being compared; only their number has to fit.
    for (int c = 0; c < columnCount; ++c)
        in.Next(u"der Überschrift der Spalte %1"_s.arg(c + 1));
    const QString marker = in.Next(u"dem Wort \"data\""_s);
    if (marker != u"data"_s)
        throw EReadError(
            u"Im Text der Liste steht \"%1\" statt des Wortes \"data\" hinter den Überschriften."_s
                .arg(marker));
    // Each round takes columnCount + 1 tokens: caption, subitems, Data. A text that stops within a
    // row makes Next raise, so no partial row is returned. Cell texts keep the one-line form of
    // their line breaks.
    while (!in.AtEnd()) {
        const int row = int(items.size()) + 1;
        TExchangeItem item;
        item.Caption = in.Next(u"der Zeile %1"_s.arg(row));
        for (int c = 1; c < columnCount; ++c)
            item.SubItems.append(in.Next(u"der Spalte %1 der Zeile %2"_s.arg(c + 1).arg(row)));
        item.Data = qint32(in.NextInt(u"die Kennung der Zeile %1"_s.arg(row),
                                      std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()));
        items.push_back(std::move(item));
    }
    return items;
}

/*
 * Converts between RTF bytes and a QTextDocument, and measures or paints such a document in a
 * rectangle. Reading is one pass: Reader takes braces, control words and characters in turn, keeps
 * a stack of character formats, and gathers text in m_text until a change of format or group
 * forces it into the document. Paragraph settings wait in m_para until the paragraph ends. Writing
 * takes two passes, because the font and colour tables stand ahead of the text that refers to them
 * by index. AppendEscaped and Reader::AddChar must agree on which characters are dropped.
 */
#include "reportengine/uRTF.h"

#include "foundation/UtStrin.h"
#include "platform/Codepages.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace uRTFDetail {

constexpr int TwipsPerPixel = 15;
// Bounds the group stack, which grows by one entry for each open brace; the 513th nested brace
// ends the read with an error.
constexpr int MaxDepth = 512;

void AppendEscaped(QByteArray &out, const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == QChar::ObjectReplacementCharacter || u == QChar::ParagraphSeparator ||
                   u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else if (Cp1252::canEncode(c)) {
            out += QByteArray("\\'") +
                   QByteArray::number(uchar(Cp1252::fromUnicode(c)), 16).rightJustified(2, '0');
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

// Starts out as \plain leaves it, at 12 points in the default font. color is an index into the
// colour table, where 0 means no colour of its own.
struct CharState
{
    int font = -1; // -1: the default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = 0;
};

// Kept once in the reader and not in Group: \pnlvlblt stands in a group of its own and must still
// mark the paragraph after that group has closed.
struct ParaState
{
    Qt::Alignment align = Qt::AlignLeft;
    int firstIndent = 0; // twips
    int leftIndent = 0;
    int rightIndent = 0;
    bool bullet = false;
};

// Where the content of a group goes. Nested groups inherit it, so a skipped group is dropped with
// everything inside it.
enum Destination { dNormal, dFontTable, dColorTable, dBullet, dSkip };

struct Group
{
    CharState chars;
    Destination dest = dNormal;
    int ucSkip = 1;
};

// Good for one Run, which resets the document and the cursor but not the read position, the stack
// or the tables. The document is held by reference and must outlive the reader.
class Reader
{
public:
    Reader(const QByteArray &rtf, QTextDocument &doc) : m_in(rtf), m_doc(doc), m_cursor(&doc) {}

    bool Run(QString *error)
    {
        m_doc.clear();
        m_cursor = QTextCursor(&m_doc);
        // This base group lies below the document's own braces, so Top() still works after the
        // last brace, when the remaining text and paragraph are written.
        m_stack.push_back(Group{});
        bool ok = Parse();
        // Also done after a failed parse, so that the text before the damage is shown. After a
        // good one it formats the last paragraph, which need not end in \par.
        FlushText();
        ApplyParagraph();
        if (ok && m_depth != 0) {
            ok = false;
            m_error = QStringLiteral("Der RTF-Text endet vor dem Ende einer Gruppe.");
        }
        if (!ok && error)
            *error = m_error;
        return ok;
    }

private:
    Group &Top() { return m_stack.back(); }

    bool Parse()
    {
        if (!LooksLikeRtf(m_in)) {
            m_error = QStringLiteral("Der Text ist kein RTF-Text.");
            return false;
        }
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                if (++m_depth > MaxDepth) {
                    m_error = QStringLiteral("Der RTF-Text ist zu tief verschachtelt.");
                    return false;
                }
                FlushText();
                const Group inherited = Top();
                m_stack.push_back(inherited);
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                // Comes before the pop, since the text must be inserted with the format of the
                // group that is closing.
                FlushText();
                if (Top().dest == dFontTable && !m_fontName.isEmpty())
                    EndFontName();
                // Never removes the base group: LooksLikeRtf has made sure that an opening brace
                // comes first, and the return below stops at depth 0.
                m_stack.pop_back();
                // the document's own group closed: what follows is not part of it
                if (--m_depth == 0)
                    return true;
                m_groupStart = false;
                continue;
            }
            if (c == '\\') {
                if (!ControlWord())
                    return false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            if (c == '\r' || c == '\n')
                continue;
            AddChar(Cp1252::toUnicode(c));
        }
        return true;
    }

    bool ControlWord()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_in.size()) {
            m_error = QStringLiteral("Der RTF-Text endet mitten in einem Steuerwort.");
            return false;
        }
        const char c = m_in[m_pos];
        const bool atGroupStart = m_groupStart;
        m_groupStart = false;
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                AddChar(QChar::fromLatin1(c));
                break;
            case '~':
                AddChar(QChar(0xA0));
                break;
            case '_':
                AddChar(QChar(u'-'));
                break;
            case '*':
                // \* only announces a destination, so the word after it still counts as the first
                // in the group.
                m_ignorable = true;
                m_groupStart = atGroupStart;
                break;
            case '\'': {
                if (m_pos + 2 > m_in.size()) {
                    m_error = QStringLiteral("Der RTF-Text endet mitten in einem Zeichencode.");
                    return false;
                }
                bool ok = false;
                const int v = m_in.mid(m_pos, 2).toInt(&ok, 16);
                m_pos += 2;
                if (ok)
                    AddChar(Cp1252::toUnicode(char(v)));
                break;
            }
            case '\r':
            case '\n':
                ParagraphEnd();
                break;
            default: // \- (optional hyphen) and unknown symbols
                break;
            }
            return true;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(uchar(m_in[m_pos])) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        qint64 param = 0;
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && std::isdigit(uchar(m_in[m_pos]))) {
            // Digits after the tenth are consumed but not counted, so param cannot overflow.
            // 99999999999 is read as 9999999999, which the clamp below turns into 2147483647.
            if (digits++ < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            hasParam = true;
            ++m_pos;
        }
        if (negative)
            param = -param;
        param = std::clamp<qint64>(param, -2147483647, 2147483647);
        // One blank belongs to the control word as its end; a second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        Word(word, hasParam, int(param), atGroupStart);
        return true;
    }

    // Acts on a control word according to the group's destination. Words that open a destination
    // count only directly after the brace or after \*. A word that no branch knows changes
    // nothing.
    void Word(const QByteArray &word, bool hasParam, int param, bool atGroupStart)
    {
        Group &g = Top();
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        if (g.dest == dSkip)
            return;
        if (atGroupStart || ignorable) {
            FlushText();
            if (word == "fonttbl") {
                g.dest = dFontTable;
                return;
            }
            if (word == "colortbl") {
                g.dest = dColorTable;
                m_colors.clear();
                m_colorOpen = false;
                return;
            }
            if (word == "pn") {
                g.dest = dBullet;
                return;
            }
            static const QByteArrayList skipped = {"stylesheet",   "info",
                                                   "pict",         "header",
                                                   "footer",       "headerl",
                                                   "headerr",      "footerl",
                                                   "footerr",      "object",
                                                   "fldinst",      "pntext",
                                                   "listtable",    "listoverridetable",
                                                   "themedata",    "colorschememapping",
                                                   "latentstyles", "datastore",
                                                   "xmlnstbl",     "generator",
                                                   "filetbl",      "rsidtbl"};
            // Must follow the known destinations: {\*\pn carries the \* as well and would be
            // skipped here before its bullet was seen.
            if (ignorable || skipped.contains(word)) {
                g.dest = dSkip;
                return;
            }
        }
        CharState &ch = g.chars;
        if (g.dest == dFontTable) {
            if (word == "f" && hasParam)
                m_fontNumber = param;
            return;
        }
        if (g.dest == dColorTable) {
            const int v = std::clamp(param, 0, 255);
            if (word == "red")
                m_red = v;
            else if (word == "green")
                m_green = v;
            else if (word == "blue")
                m_blue = v;
            else
                return;
            // Tells a black entry, whose three parts are all 0, from an empty one.
            m_colorOpen = true;
            return;
        }
        if (g.dest == dBullet) {
            if (word == "pnlvlblt")
                m_para.bullet = true;
            return;
        }
        const bool on = !hasParam || param != 0;
        if (word == "par") {
            ParagraphEnd();
        } else if (word == "line") {
            AddChar(QChar::LineSeparator);
        } else if (word == "tab") {
            AddChar(QChar(u'\t'));
        } else if (word == "uc") {
            g.ucSkip = std::clamp(param, 0, 10);
        } else if (word == "u" && hasParam) {
            // The character is added before the count is set; the other way round AddChar would
            // swallow it as its own substitute.
            AddChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
            m_skipCoded = g.ucSkip;
        } else if (word == "plain") {
            // Text gathered so far still has the old format, so it is inserted before ch changes.
            // The branches below do the same.
            FlushText();
            ch = CharState{};
        } else if (word == "pard") {
            // Clears the bullet too, so a bullet has to be announced after \pard.
            m_para = ParaState{};
        } else if (word == "b") {
            FlushText();
            ch.bold = on;
        } else if (word == "i") {
            FlushText();
            ch.italic = on;
        } else if (word == "ul") {
            FlushText();
            ch.underline = on;
        } else if (word == "ulnone") {
            FlushText();
            ch.underline = false;
        } else if (word == "strike") {
            FlushText();
            ch.strike = on;
        } else if (word == "fs" && hasParam) {
            FlushText();
            ch.halfPoints = std::clamp(param, 2, 3276);
        } else if (word == "f" && hasParam) {
            FlushText();
            ch.font = param;
        } else if (word == "cf" && hasParam) {
            FlushText();
            ch.color = param;
        } else if (word == "deff" && hasParam) {
            m_defaultFont = param;
        } else if (word == "ql") {
            // Paragraph words only change m_para, which is applied when the paragraph ends, so \qc
            // also centres text standing before it in the same paragraph.
            m_para.align = Qt::AlignLeft;
        } else if (word == "qr") {
            m_para.align = Qt::AlignRight;
        } else if (word == "qc") {
            m_para.align = Qt::AlignHCenter;
        } else if (word == "qj") {
            m_para.align = Qt::AlignJustify;
        } else if (word == "fi" && hasParam) {
            m_para.firstIndent = param;
        } else if (word == "li" && hasParam) {
            m_para.leftIndent = param;
        } else if (word == "ri" && hasParam) {
            m_para.rightIndent = param;
        }
    }

    void AddChar(QChar c)
    {
        Group &g = Top();
        if (m_skipCoded > 0 && g.dest == dNormal && c != QChar::LineSeparator) {
            --m_skipCoded;
            return;
        }
        switch (g.dest) {
        case dNormal:
            // what the writer leaves out (control characters, object and paragraph
            // separator characters) is left out here too, so a text comes back as it was
            if (Storable(c))
                m_text += c;
            break;
        case dFontTable:
            if (c == u';')
                EndFontName();
            else
                m_fontName += c;
            break;
        case dColorTable:
            if (c == u';') {
                // In {\colortbl ;\red255\green0\blue0;} the first semicolon stores an invalid
                // colour at index 0 and the second stores red at index 1, where \cf1 finds it.
                m_colors.push_back(m_colorOpen ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorOpen = false;
            }
            break;
        case dBullet:
        case dSkip:
            break;
        }
    }

    // Has to match what AppendEscaped leaves out. A newline or paragraph separator let through to
    // insertText would also open a block without passing ParagraphEnd.
    static bool Storable(QChar c)
    {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == QChar::LineSeparator)
            return true;
        return u >= 0x20 && u != QChar::ObjectReplacementCharacter &&
               u != QChar::ParagraphSeparator;
    }

    void EndFontName()
    {
        m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontName.clear();
    }

    // Reads the top group and the tables at the moment of insertion, so the tables must come
    // before the text. An unknown font number leaves the family unset, and an empty or missing
    // colour entry leaves the colour unset. \fs25 gives 12.5 points.
    QTextCharFormat CurrentFormat()
    {
        const CharState &ch = Top().chars;
        QTextCharFormat f;
        const int fontNumber = ch.font >= 0 ? ch.font : m_defaultFont;
        const QString family = m_fonts.value(fontNumber);
        if (!family.isEmpty())
            f.setFontFamilies(QStringList{family});
        f.setFontPointSize(ch.halfPoints / 2.0);
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        if (ch.color > 0 && ch.color < m_colors.size() && m_colors[ch.color].isValid())
            f.setForeground(m_colors[ch.color]);
        return f;
    }

    void FlushText()
    {
        if (m_text.isEmpty())
            return;
        m_cursor.insertText(m_text, CurrentFormat());
        m_text.clear();
    }

    void ApplyParagraph()
    {
        QTextBlockFormat bf;
        bf.setAlignment(m_para.align);
        bf.setTextIndent(double(m_para.firstIndent) / TwipsPerPixel);
        bf.setLeftMargin(double(m_para.leftIndent) / TwipsPerPixel);
        bf.setRightMargin(double(m_para.rightIndent) / TwipsPerPixel);
        // Replaces the whole block format, which in Qt also carries list membership, so the block
        // joins its list only afterwards.
        m_cursor.setBlockFormat(bf);
        if (m_para.bullet) {
            // Bullet paragraphs in a row share one list; a paragraph without a bullet between them
            // makes the next one start a new list.
            if (m_list && m_lastWasBullet) {
                m_list->add(m_cursor.block());
            } else {
                m_list = m_cursor.createList(QTextListFormat::ListDisc);
            }
        } else {
            m_list = nullptr;
        }
        m_lastWasBullet = m_para.bullet;
    }

    // Formats the current block, then opens the next one, so two \par words make three blocks and
    // Run formats the last. m_para is kept, so its settings carry on until \pard.
    void ParagraphEnd()
    {
        // A backslash before a line break gets here from any destination, and inside a table or a
        // skipped group it must not start a paragraph.
        if (Top().dest != dNormal)
            return;
        FlushText();
        ApplyParagraph();
        // The block format is empty so that the new block does not start as a member of the list
        // before it.
        m_cursor.insertBlock(QTextBlockFormat(), CurrentFormat());
    }

    QByteArray m_in;
    QTextDocument &m_doc;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QList<Group> m_stack;
    bool m_groupStart = false;
    bool m_ignorable = false;
    int m_skipCoded = 0;
    QString m_text;
    ParaState m_para;
    QHash<int, QString> m_fonts;
    int m_fontNumber = 0;
    QString m_fontName;
    int m_defaultFont = 0;
    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorOpen = false;
    QTextList *m_list = nullptr;
    bool m_lastWasBullet = false;
    QString m_error;
};

} // namespace uRTFDetail

bool LooksLikeRtf(const QByteArray &text)
{
    return text.trimmed().startsWith("{\\rtf");
}

QByteArray DocumentToRtf(const QTextDocument &document)
{
    using namespace uRTFDetail;
    QStringList fonts;
    QList<QColor> colors;
    const QString defaultFamily = document.defaultFont().family();
    fonts << defaultFamily;
    // Serves both passes, so the name looked up while writing text is one the first pass has
    // stored. Only the first family of a font list is written.
    auto familyOf = [&defaultFamily](const QTextCharFormat &f) {
        const QStringList fam = f.fontFamilies().toStringList();
        return fam.isEmpty() || fam.first().isEmpty() ? defaultFamily : fam.first();
    };
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!fonts.contains(familyOf(f)))
                fonts << familyOf(f);
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                if (!colors.contains(c))
                    colors << c;
            }
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        AppendEscaped(out, fonts[i]);
        out += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour. It moves colors[0] to index 1, hence
    // the + 1 at \cf.
    out += "}\r\n{\\colortbl ;";
    for (const QColor &c : std::as_const(colors))
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
               "\\blue" + QByteArray::number(c.blue()) + ';';
    out += "}\r\n\\viewkind4\\uc1";

    bool first = true;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // \par stands between paragraphs and not after the last, or each save and load would add
        // an empty one.
        if (!first)
            out += "\\par\r\n";
        first = false;
        const QTextBlockFormat bf = b.blockFormat();
        out += "\\pard";
        // Other readers can show the plain bullet text in \pntext. Reader skips it and takes the
        // bullet from \pnlvlblt. Lists of other styles are written as ordinary paragraphs.
        if (b.textList() && b.textList()->format().style() == QTextListFormat::ListDisc)
            out += "{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}";
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        auto twips = [](double px) { return QByteArray::number(qRound(px * TwipsPerPixel)); };
        if (bf.textIndent() != 0)
            out += "\\fi" + twips(bf.textIndent());
        if (bf.leftMargin() != 0)
            out += "\\li" + twips(bf.leftMargin());
        if (bf.rightMargin() != 0)
            out += "\\ri" + twips(bf.rightMargin());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // \plain clears the attributes of the previous run, so only those that are on need
            // writing.
            out += "\\plain\\f" + QByteArray::number(fonts.indexOf(familyOf(f)));
            // The size is 0 where the text sets none in points; then the default font's size
            // counts, or 12 if that has none either.
            double pt = f.fontPointSize();
            if (pt <= 0)
                pt = document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF()
                                                             : 12;
            out += "\\fs" + QByteArray::number(qRound(pt * 2));
            if (f.fontWeight() >= QFont::DemiBold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.fontStrikeOut())
                out += "\\strike";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colors.indexOf(f.foreground().color()) + 1);
            // Ends the last control word. Without it, text starting with a digit would be read as
            // part of the number after \fs or \cf.
            out += ' ';
            AppendEscaped(out, frag.text());
        }
    }
    out += "\r\n}\r\n";
    return out;
}

bool RtfToDocument(const QByteArray &rtf, QTextDocument &document, QString *error)
{
    uRTFDetail::Reader reader(rtf, document);
    return reader.Run(error);
}

bool PrintRichText(QTextDocument *richEdit, QPainter &canvas, QRect &r, int flags, double zoom)
{
    Q_UNUSED(zoom); // the painter's mapping carries the zoom already
    if (!richEdit)
        return true;
    // Logical units per document pixel (1/96 inch).
    constexpr double scale = 2540.0 / 96.0;
    // A copy, so that the paint device and width set below leave the layout of the caller's
    // document alone.
    std::unique_ptr<QTextDocument> doc(richEdit->clone());
    // Laid out for a 96-dpi device whatever the screen, so point sizes give the same layout
    // on every machine and printer.
    QImage device96(1, 1, QImage::Format_ARGB32);
    device96.setDotsPerMeterX(3780);
    device96.setDotsPerMeterY(3780);
    doc->documentLayout()->setPaintDevice(&device96);
    // The edges are subtracted because QRect::width() would be one unit more. The minimum of 1
    // matters because a text width of -1 switches line wrapping off.
    doc->setTextWidth(std::max(1.0, (r.right() - r.left()) / scale));
    if (flags == 1024) {
        // The height depends on the width set just before. At 2540 units to the inch, a text 48
        // pixels high measures 1270 units. The canvas is not touched.
        r.setBottom(r.top() + int(std::lround(doc->size().height() * scale)));
        return true;
    }
    canvas.save();
    canvas.translate(r.topLeft());
    canvas.scale(scale, scale);
    const QRectF clip(0, 0, (r.right() - r.left()) / scale, (r.bottom() - r.top()) / scale);
    doc->drawContents(&canvas, clip);
    canvas.restore();
    return true;
}

// Gives a null string without a document. The writer's line breaks can go without loss, because
// each stands before a backslash or a brace or at the very end, not between a control word and
// text.
QString GetRichEditRTF(const QTextDocument *richEdit)
{
    if (!richEdit)
        return QString();
    return RemoveCtrlChars(QString::fromLatin1(DocumentToRtf(*richEdit)));
}

// The result of RtfToDocument is not passed on, so damaged RTF also gives true, with its readable
// part loaded. Plain text is taken from text and not from bytes, so characters missing in
// Windows-1252 survive.
bool SetRichEditRTF(const QString &text, QTextDocument *richEdit)
{
    if (!richEdit)
        return false;
    const QByteArray bytes = Cp1252::fromUnicode(text);
    if (LooksLikeRtf(bytes))
        RtfToDocument(bytes, *richEdit);
    else
        richEdit->setPlainText(text);
    return true;
}

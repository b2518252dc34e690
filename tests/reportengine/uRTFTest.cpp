/*
 * Converts text documents to RTF and back and compares both sides through a plain description of
 * their paragraphs and runs. FillSample builds the source, Describe reduces a document to the
 * properties that count, and Dump turns these into text, so that a failed comparison can be read.
 * Other tests feed hand-written, cut and randomly damaged RTF to the reader, which reports damage
 * through its result and an error text. One test measures and paints a document on an image and
 * looks for the ink.
 */
#include "reportengine/uRTF.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Characters the writer must escape or code.
const QString Umlauts = u"Größe Ärger"_s;
const QString Euro = u"5 €"_s;
// Backslash and braces are RTF syntax and would change the structure if written as they are.
const QString Syntax = u"a\\b {c}"_s;
// Omega is not in Windows-1252, unlike the umlauts and the euro sign, so a one-byte code from that
// set cannot stand for it.
const QString Omega = u"Ω"_s;

QTextCharFormat Chars(const QString &family, double size, bool bold = false, bool italic = false,
                      bool underline = false, bool strike = false, QColor color = QColor())
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(size);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontStrikeOut(strike);
    // Without a valid colour no foreground is set at all; Describe tells this apart from a set
    // colour by asking for the property.
    if (color.isValid())
        f.setForeground(color);
    return f;
}

// Every construct of the subset once.
void FillSample(QTextDocument &doc)
{
    // A new document already has one paragraph. setBlockFormat changes that one, while insertBlock
    // starts each later one.
    QTextCursor c(&doc);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    left.setLeftMargin(20);
    left.setRightMargin(10);
    // A negative indent makes a hanging first line: it starts at 20 - 8 = 12, the following lines
    // at 20.
    left.setTextIndent(-8);
    c.setBlockFormat(left);
    c.insertText(u"normal "_s, Chars(u"DejaVu Sans"_s, 10));
    c.insertText(u"fett "_s, Chars(u"DejaVu Sans"_s, 10, true));
    c.insertText(u"kursiv "_s, Chars(u"DejaVu Serif"_s, 12, false, true));
    c.insertText(u"unter "_s, Chars(u"DejaVu Sans"_s, 14, false, false, true));
    c.insertText(u"durch "_s, Chars(u"DejaVu Sans"_s, 9, false, false, false, true));
    c.insertText(u"rot"_s, Chars(u"DejaVu Sans"_s, 10, false, false, false, false, Qt::red));
    // The line separator breaks the line without ending the paragraph, so it must not come back as
    // a new block.
    c.insertText(u"\tTab"_s + QChar(QChar::LineSeparator) + u"neue Zeile"_s,
                 Chars(u"DejaVu Sans"_s, 10, false, false, false, false, QColor(0, 128, 0)));

    QTextBlockFormat center;
    center.setAlignment(Qt::AlignHCenter);
    c.insertBlock(center);
    c.insertText(Umlauts + u" "_s + Euro + u" "_s + Syntax + u" "_s + Omega,
                 Chars(u"DejaVu Sans"_s, 10));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(u"rechts"_s, Chars(u"DejaVu Sans"_s, 10));
    QTextBlockFormat justify;
    justify.setAlignment(Qt::AlignJustify);
    c.insertBlock(justify);
    c.insertText(u"Blocksatz"_s, Chars(u"DejaVu Sans"_s, 10));

    QTextBlockFormat plain;
    plain.setAlignment(Qt::AlignLeft);
    c.insertBlock(plain);
    c.insertText(u"Punkt eins"_s, Chars(u"DejaVu Sans"_s, 10));
    // Turns the current paragraph into the first list item. insertBlock() without a format carries
    // the list on, and insertBlock(plain) ends it, because plain refers to no list.
    c.createList(QTextListFormat::ListDisc);
    c.insertBlock();
    c.insertText(u"Punkt zwei"_s, Chars(u"DejaVu Sans"_s, 10));
    c.insertBlock(plain);
    c.insertText(u"danach"_s, Chars(u"DejaVu Sans"_s, 10));
}

// Holds the character properties a round trip is checked for; a property that is not listed here
// is not compared.
struct Run
{
    QString text;
    QString family;
    double size;
    bool bold, italic, underline, strike;
    QColor color;
    bool operator==(const Run &) const = default;
};

struct Para
{
    QList<Run> runs;
    Qt::Alignment align;
    double left, right, indent;
    bool bullet;
    bool operator==(const Para &) const = default;
};

QList<Para> Describe(const QTextDocument &doc)
{
    QList<Para> result;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Para p;
        const QTextBlockFormat bf = b.blockFormat();
        // The alignment can also hold vertical flags, which the mask removes.
        p.align = bf.alignment() & Qt::AlignHorizontal_Mask;
        p.left = bf.leftMargin();
        p.right = bf.rightMargin();
        p.indent = bf.textIndent();
        // textList() is null outside a list, so it is tested before the style is read.
        p.bullet = b.textList() && b.textList()->format().style() == QTextListFormat::ListDisc;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A fragment is a stretch of text with one format. value(0) gives an empty name if no
            // family is set, and weights from DemiBold upwards count as bold.
            p.runs.append(
                {it.fragment().text(), f.fontFamilies().toStringList().value(0), f.fontPointSize(),
                 f.fontWeight() >= QFont::DemiBold, f.fontItalic(), f.fontUnderline(),
                 f.fontStrikeOut(),
                 f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor()});
        }
        result.append(p);
    }
    return result;
}

std::string Dump(const QList<Para> &paras)
{
    std::string s;
    for (const Para &p : paras) {
        s += "[" + std::to_string(int(p.align)) + " " + std::to_string(p.left) + " " +
             std::to_string(p.right) + " " + std::to_string(p.indent) + (p.bullet ? " *" : "") +
             "]";
        for (const Run &r : p.runs)
            s += " <" + r.text.toStdString() + "|" + r.family.toStdString() + "|" +
                 std::to_string(r.size) + (r.bold ? "b" : "") + (r.italic ? "i" : "") +
                 (r.underline ? "u" : "") + (r.strike ? "s" : "") + "|" +
                 r.color.name().toStdString() + ">";
        s += "\n";
    }
    return s;
}

} // namespace

TEST(uRTFTest, RoundTripKeepsEveryConstruct)
{
    QTextDocument source;
    FillSample(source);
    const QByteArray rtf = DocumentToRtf(source);
    for (char c : rtf)
        ASSERT_LT(uchar(c), 0x80) << "the RTF is 7-bit text";

    QTextDocument back;
    QString error;
    ASSERT_TRUE(RtfToDocument(rtf, back, &error)) << error.toStdString();
    EXPECT_EQ(Dump(Describe(back)), Dump(Describe(source)));
    EXPECT_EQ(back.toPlainText(), source.toPlainText());
    // and writing again gives the same text
    EXPECT_EQ(DocumentToRtf(back), rtf);

    // through the editor's text form (control characters removed) as well
    QTextDocument viaText;
    ASSERT_TRUE(SetRichEditRTF(GetRichEditRTF(&source), &viaText));
    EXPECT_EQ(Dump(Describe(viaText)), Dump(Describe(source)));
}

TEST(uRTFTest, ReadsForeignRtfAndSkipsWhatItDoesNotKnow)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Geheim}}"
        "{\\*\\generator Writer}\\viewkind4\\uc1\\pard\\qc\\unknownword12 "
        "Hallo {\\b fett}\\b0  {\\cf1\\i rot}\\par"
        "\\pard\\li720\\fi-360 \\u8364?uro \\'e4\\~x{\\*\\unknowndest egal}\\par}";
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(rtf, doc));
    // (plain text shows the non-breaking space as a blank)
    EXPECT_EQ(doc.toPlainText(), u"Hallo fett rot\n€uro ä x\n"_s);
    const QList<Para> paras = Describe(doc);
    ASSERT_GE(paras.size(), 2);
    EXPECT_EQ(paras[0].align, Qt::AlignHCenter);
    // The runs are "Hallo ", "fett", a blank and "rot". Of the two blanks after \b0 the first ends
    // the control word and the second is text.
    ASSERT_EQ(paras[0].runs.size(), 4);
    EXPECT_EQ(paras[0].runs[0].family, u"Arial"_s); // the default font
    EXPECT_TRUE(paras[0].runs[1].bold);
    EXPECT_FALSE(paras[0].runs[2].bold);
    EXPECT_EQ(paras[0].runs[3].color, QColor(255, 0, 0));
    EXPECT_TRUE(paras[0].runs[3].italic);
    // RTF measures in twips, 1/20 point: 720 twips are 36 points, which are 48 pixels at 96 dpi.
    // In the same way -360 gives -24.
    EXPECT_DOUBLE_EQ(paras[1].left, 48);
    EXPECT_DOUBLE_EQ(paras[1].indent, -24);
}

TEST(uRTFTest, PlainTextAndMissingDocument)
{
    QTextDocument doc;
    // Text without an RTF header is taken over as plain text here, whereas RtfToDocument refuses
    // it.
    ASSERT_TRUE(SetRichEditRTF(u"nur Text"_s, &doc));
    EXPECT_EQ(doc.toPlainText(), u"nur Text"_s);
    EXPECT_FALSE(SetRichEditRTF(u"{\\rtf1 x}"_s, nullptr));
    EXPECT_TRUE(GetRichEditRTF(nullptr).isEmpty());
    const QString rtf = GetRichEditRTF(&doc);
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf1"_s));
    // DocumentToRtf breaks the line after \par; the editor's form has no line feeds.
    EXPECT_FALSE(rtf.contains(QLatin1Char('\n')));
}

// Damaged RTF never crashes: a cut anywhere reports the damage and keeps what came before;
// flipped bytes and absurd nesting are read as far as they go.
TEST(uRTFTest, DamagedRtfIsReadAsFarAsItGoes)
{
    QTextDocument source;
    FillSample(source);
    const QByteArray rtf = DocumentToRtf(source);
    // The text is complete once the last closing brace has been read, so a cut behind it loses
    // only trailing bytes and must succeed.
    const qsizetype end = rtf.lastIndexOf('}') + 1;
    // A cut at 0 is the empty text, which counts as damaged too.
    for (qsizetype cut = 0; cut < rtf.size(); ++cut) {
        QTextDocument doc;
        QString error;
        const bool ok = RtfToDocument(rtf.left(cut), doc, &error);
        if (cut < end) {
            EXPECT_FALSE(ok) << "cut at " << cut;
            EXPECT_FALSE(error.isEmpty()) << "cut at " << cut;
        } else {
            EXPECT_TRUE(ok) << "cut at " << cut;
        }
    }
    // a cut between two paragraphs keeps the first one
    {
        const qsizetype at = rtf.indexOf("\\par\r\n");
        QTextDocument doc;
        EXPECT_FALSE(RtfToDocument(rtf.left(at), doc));
        EXPECT_TRUE(source.toPlainText().startsWith(doc.toPlainText()));
        EXPECT_TRUE(doc.toPlainText().startsWith(u"normal fett"_s));
    }

    // A fixed start value makes the damage the same in each run, so a failure can be repeated. It
    // must not be 0, because shift and xor would then give 0 for ever.
    quint32 state = 12345;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The result is not checked, since a changed byte can still leave valid RTF. What counts is
    // that the reader returns from each of the 3000 rounds.
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = rtf;
        for (int k = 0; k < 4; ++k)
            damaged[next() % damaged.size()] = char(next() & 0xFF);
        QTextDocument doc;
        RtfToDocument(damaged, doc);
    }

    QTextDocument deep;
    QString error;
    // So many open groups must end in an error and not exhaust the stack.
    EXPECT_FALSE(RtfToDocument("{\\rtf1 " + QByteArray(100000, '{') + "x", deep, &error));
    EXPECT_FALSE(error.isEmpty());
    // \' needs two hex digits and the text ends after one; in the next line it ends right after a
    // backslash.
    EXPECT_FALSE(RtfToDocument("{\\rtf1 \\'4", deep));
    EXPECT_FALSE(RtfToDocument("{\\rtf1 abc\\", deep));
    EXPECT_FALSE(RtfToDocument("kein rtf", deep));
    // Numbers beyond the integer range are no damage: the text is read to its end and the result
    // is true.
    EXPECT_TRUE(RtfToDocument("{\\rtf1 \\fs99999999999999 \\u-99999999999 gro\\fi-99999999999 "
                              "x}",
                              deep));
}

TEST(uRTFTest, PrintRichTextMeasuresAndPaints)
{
    QTextDocument doc;
    RtfToDocument("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 eins\\par zwei\\par drei}", doc);
    QImage img(600, 600, QImage::Format_ARGB32);
    // 3780 dots per metre are 96 dpi, which matches the 96 in the painter's scale below.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(96.0 / 2540, 96.0 / 2540); // logical units of 1/100 mm at zoom 1

    QRect measured;
    measured.setCoords(0, 0, 10000, 0);
    // With 1024 the rectangle's bottom is set to the height needed and nothing is painted. Ink
    // from this call, at the origin, would fail the position checks further down.
    EXPECT_TRUE(PrintRichText(&doc, p, measured, 1024, 1));
    // three lines of 10-point text: more than 3 x 10 pt, less than 3 x 20 pt
    EXPECT_GT(measured.bottom(), 3 * 353);
    EXPECT_LT(measured.bottom(), 3 * 706);

    QRect r;
    // The corner at 1000 units is 10 mm, or 37.8 pixels, so no ink may lie left of or above pixel
    // 37.
    r.setCoords(1000, 1000, 10000, 1000 + measured.bottom());
    EXPECT_TRUE(PrintRichText(&doc, p, r, 0, 1));
    p.end();
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != QColor(Qt::white).rgb()) {
                ++inked;
                EXPECT_GE(x, 37);
                EXPECT_GE(y, 37);
            }
    // On a blank image the checks in the loop would never run, so some ink is demanded.
    EXPECT_GT(inked, 20);
}

// Characters the writer leaves out are left out by the reader too: a text read from RTF and
// written again reads back the same.
TEST(uRTFTest, ReaderDropsWhatTheWriterCannotKeep)
{
    const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\uc1 a\\'00b\\'01c\\u0?d\\u-4?e\\u8233?f") +
                           QByteArray("\x02", 1) + QByteArray("g\\tab h\\line i\\u252?j}");
    QTextDocument first;
    ASSERT_TRUE(RtfToDocument(rtf, first));
    // The raw text keeps the line separator as U+2028, where toPlainText would turn it into a line
    // feed.
    const QString text = first.toRawText();
    EXPECT_EQ(text, u"abcdefg\th\u2028i\u00FCj"_s);
    // Had the paragraph separator been kept, it would have split the text into two blocks.
    EXPECT_EQ(first.blockCount(), 1);

    QTextDocument again;
    ASSERT_TRUE(RtfToDocument(DocumentToRtf(first), again));
    EXPECT_EQ(again.toRawText(), text);
    EXPECT_EQ(DocumentToRtf(again), DocumentToRtf(first));
}

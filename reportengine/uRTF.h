#pragma once

// Rich text of report elements and of the rich-text editor. The rich text lives in a
// QTextDocument (the model behind the editor's QTextEdit), so it is read, written and
// painted without widgets.
//
// Our own reader and writer of the RTF the engine uses: font and colour tables, bold,
// italic, underline, strike-out, size, colour, paragraphs, alignment, indents (first line,
// left, right) and bullets. Unknown control words are skipped, so are ignorable
// destinations ("{\*...}"), pictures, style sheets and document information. Non-ASCII
// characters are written as Windows-1252 "\'hh", others as "\uN?".
//
// Indents are twips in RTF and document pixels (1/96 inch) in the document: 15 twips to a
// pixel.

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QString>

class QPainter;
class QTextDocument;

// The document as RTF (7-bit text).
QByteArray DocumentToRtf(const QTextDocument &document);
// Replaces the content of document by what rtf holds. Damaged RTF (unbalanced groups, a cut
// control word, nesting beyond reason) never fails hard: the document shows what could be
// read, and the result is false with a German description in error.
bool RtfToDocument(const QByteArray &rtf, QTextDocument &document, QString *error = nullptr);
// True when text begins like RTF ("{\rtf").
bool LooksLikeRtf(const QByteArray &text);

// Paints the document into r (logical units, the painter's mapping applied), or with flags
// 1024 measures it: r.bottom() becomes r.top() + the height the text needs at r's width.
// The document keeps its own layout width. Always true.
bool PrintRichText(QTextDocument *richEdit, QPainter &canvas, QRect &r, int flags, double zoom);
// The content as RTF, without control characters (line breaks of the writer).
QString GetRichEditRTF(const QTextDocument *richEdit);
// Loads text into the document: RTF when it looks like RTF, else plain text. False without a
// document (nothing changes).
bool SetRichEditRTF(const QString &text, QTextDocument *richEdit);

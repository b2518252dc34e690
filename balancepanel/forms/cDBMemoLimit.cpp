/*
 * Keeps a plain text edit within its visible height by letting an edit happen, measuring the
 * result and undoing it if it went too far. Keys, pasted text and expanded phrases pass through
 * limited(), which relies on LineCount() and overflows(). Letter case is converted before the text
 * is inserted, so the measurement sees the final text. Trimming on focus loss bypasses the check,
 * because it can only shorten the text.
 */
#include "balancepanel/forms/cDBMemoLimit.h"

#include <QtCore/QMimeData>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The class library's clAppWorkSpace and clBtnFace.
const QColor EndLineEnabled(0xAB, 0xAB, 0xAB);
const QColor EndLineDisabled(0xF0, 0xF0, 0xF0);
constexpr int DocumentMargin = 1;

} // namespace

TMemoLimit::TMemoLimit(QWidget *parent) : TMemoLimit(parent, false) {}

TMemoLimit::TMemoLimit(QWidget *parent, bool scrollVertically)
    : QPlainTextEdit(parent), fScrollVertically(scrollVertically)
{
    // The part before the bar must be in lower case, because ExpandPhrase lowers the typed word
    // and then compares exactly.
    Phrases = {u"mfg|Mit freunlichen Grüßen"_s, u"hau|Herrenarmbanduhr"_s,
               u"dau|Damenarmbanduhr"_s};
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrollVertically ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(DocumentMargin);
}

TMemoLimitVScroll::TMemoLimitVScroll(QWidget *parent) : TMemoLimit(parent, true) {}

// Adds up the laid-out lines of each paragraph, an empty one counting as 1: a paragraph wrapped to
// three lines followed by an empty one gives 4.
int TMemoLimit::LineCount() const
{
    int lines = 0;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    }
    return std::max(1, lines);
}

// Three lines of 15 pixels need 45 + 2 + 2 = 49 pixels. The taller of glyph box and line spacing
// counts, whereas overflows() uses line spacing alone.
int TMemoLimit::GetTextHeight() const
{
    const QFontMetrics metrics(font());
    const int lineHeight = std::max(metrics.boundingRect(u"Wg"_s).height(), metrics.lineSpacing());
    return LineCount() * lineHeight + 2 + 2 * DocumentMargin;
}

// An exact fit is allowed: with 16 pixels a line and a 50 pixel viewport, three lines take 48 + 2
// = 50 and fit, while four take 66 and overflow.
bool TMemoLimit::overflows() const
{
    if (fScrollVertically)
        return false;
    const QFontMetrics metrics(font());
    return LineCount() * metrics.lineSpacing() + 2 * DocumentMargin > viewport()->height();
}

template <typename Edit> void TMemoLimit::limited(Edit &&edit)
{
    if (fScrollVertically) {
        edit();
        return;
    }
    const QString before = toPlainText();
    const int linesBefore = LineCount();
    // one undo step of its own, so that taking it back touches nothing typed before
    QTextCursor block = textCursor();
    block.beginEditBlock();
    edit();
    block.endEditBlock();
    // The edit stands if it changed no text (a caret move), if the text fits, or if it added no
    // line. The last case lets a user shorten or correct a text that was already too long, for
    // instance after the control shrank.
    if (toPlainText() == before || !overflows() || LineCount() <= linesBefore)
        return;
    undo();
    // The refused edit may have scrolled the view, and with the scroll bar hidden the user could
    // not easily bring the first line back.
    verticalScrollBar()->setValue(0);
}

// The result can be longer than the input: in upper case "ß" becomes "SS".
QString TMemoLimit::converted(const QString &text) const
{
    switch (fCharCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    case ecNormal:
        break;
    }
    return text;
}

bool TMemoLimit::ExpandPhrase()
{
    if (Phrases.isEmpty() || isReadOnly())
        return false;
    QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    const int end = cursor.position();
    int start = end;
    // Walks back to the nearest blank, tab or line break. In "Viele mfg" with the caret at 9,
    // start ends at 6 and the word is "mfg".
    while (start > 0 && text.at(start - 1).unicode() > 32)
        --start;
    if (start == end)
        return false;
    // Anchor at the word's end, caret at its start: the insertion below replaces this selection.
    cursor.setPosition(end);
    cursor.setPosition(start, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    // The bar makes the match cover the whole abbreviation: "mf" becomes "mf|", which does not
    // match "mfg|...".
    const QString prefix = text.mid(start, end - start).toLower() + u'|';
    for (const QString &entry : std::as_const(Phrases)) {
        if (!entry.startsWith(prefix))
            continue;
        const QString replacement = converted(entry.mid(prefix.size()));
        // If the phrase does not fit, limited() takes it back and the typed word returns.
        limited([&] { insertPlainText(replacement); });
        break;
    }
    return true;
}

void TMemoLimit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F8 && event->modifiers() == Qt::NoModifier) {
        if (ExpandPhrase()) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    if (fCharCase != ecNormal && !text.isEmpty() && converted(text) != text) {
        // A key event's text cannot be changed, so a copy carries the converted text. Its accepted
        // state is copied back below, because Qt looks at the original event.
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), converted(text),
                          event->isAutoRepeat(), ushort(event->count()));
        limited([&] { QPlainTextEdit::keyPressEvent(&changed); });
        event->setAccepted(changed.isAccepted());
        return;
    }
    limited([&] { QPlainTextEdit::keyPressEvent(event); });
}

void TMemoLimit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || fCharCase == ecNormal) {
        limited([&] { QPlainTextEdit::insertFromMimeData(source); });
        return;
    }
    // Inserted as plain text, converted first so that pasting follows the same case rule as
    // typing.
    const QString text = converted(source->text());
    limited([&] { insertPlainText(text); });
}

void TMemoLimit::trimTrailing()
{
    const QString text = toPlainText();
    int keep = int(text.size());
    while (keep > 0 && text.at(keep - 1).unicode() <= 32)
        --keep;
    if (keep == text.size())
        return;
    // A separate cursor on the document leaves the user's own caret object out of the edit. For
    // "Text", a line break and a blank, keep is 4 and the rest is removed.
    QTextCursor cursor(document());
    cursor.setPosition(keep);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TMemoLimit::focusOutEvent(QFocusEvent *event)
{
    // a context menu of the control itself is no leaving
    if (fTrimEmptyLines && event->reason() != Qt::PopupFocusReason)
        trimTrailing();
    QPlainTextEdit::focusOutEvent(event);
}

void TMemoLimit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    {
        // This painter lives in its own block, so it has ended before OnPaint runs and the
        // callback can open one on the viewport itself.
        QPainter painter(viewport());
        const QTextBlock last = document()->lastBlock();
        // contentOffset() turns document coordinates into viewport ones, so the line follows the
        // text when the view is scrolled; it is left out once it would fall below the viewport.
        const int y = int(blockBoundingGeometry(last).translated(contentOffset()).bottom()) + 2;
        const int right = viewport()->width() - 2;
        if (isEnabled())
            painter.setPen(QPen(EndLineEnabled, 2, Qt::SolidLine));
        else
            painter.setPen(QPen(EndLineDisabled, 1, Qt::DotLine));
        if (y < viewport()->height())
            painter.drawLine(2, y, right, y);
    }
    if (OnPaint)
        OnPaint();
}

#pragma once

// TMemoLimit: a multi-line edit that cannot scroll beyond what it shows. Typing that would
// push the text past the last visible line is refused (lines wrap at the control's width,
// so there is no horizontal scrolling either); TMemoLimitVScroll keeps vertical scrolling.
// Below the last line of text the control draws a horizontal end line (two pixels wide and
// grey when enabled, one dotted pixel when disabled).
//
// Text modules: F8 expands the word before the caret by the first entry of Phrases that
// starts with the word in lower case and "|" ("mfg|Mit freunlichen Grüßen"). The word stays
// selected when no entry matches; F8 right after a blank is left to the control.
//
// Leaving the control with TrimEmptyLines on removes every blank and line break at the
// end of its text.

#include <QtCore/QStringList>
#include <QtWidgets/QPlainTextEdit>

#include <functional>

class TMemoLimit : public QPlainTextEdit
{
    Q_OBJECT

public:
    enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

    explicit TMemoLimit(QWidget *parent = nullptr);

    bool TrimEmptyLines() const { return fTrimEmptyLines; }
    void SetTrimEmptyLines(bool value) { fTrimEmptyLines = value; }
    // Entries "abbreviation|text"; a new control holds three.
    QStringList Phrases;
    // Typed letters and expanded phrases are converted to that case.
    TEditCharCase CharCase() const { return fCharCase; }
    void SetCharCase(TEditCharCase value) { fCharCase = value; }
    // Called after the control has painted.
    std::function<void()> OnPaint;

    // Lines of text as the control lays them out (wrapped lines count), at least 1.
    int LineCount() const;
    // The height in pixels the text needs: lines x the line height of the font, + 2 and
    // the document margins.
    int GetTextHeight() const;
    // Expands the word before the caret (F8); false when the key is left to the control.
    bool ExpandPhrase();

protected:
    // TMemoLimitVScroll: the text may grow below the visible lines.
    TMemoLimit(QWidget *parent, bool scrollVertically);

    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Whether the text reaches below the last visible line.
    bool overflows() const;
    // Runs an edit and takes it back when the text then overflows.
    template <typename Edit> void limited(Edit &&edit);
    QString converted(const QString &text) const;
    void trimTrailing();

    bool fScrollVertically = false;
    bool fTrimEmptyLines = true;
    TEditCharCase fCharCase = ecNormal;
};

// The same with vertical scrolling kept.
class TMemoLimitVScroll : public TMemoLimit
{
    Q_OBJECT

public:
    explicit TMemoLimitVScroll(QWidget *parent = nullptr);
};

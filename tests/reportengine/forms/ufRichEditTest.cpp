// The rich-text editor: formatting a word, the status texts, files and the question before
// a file is overwritten.
#include "reportengine/forms/ufRichEdit.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "reportengine/uRTF.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;
using TestSupport::Responder;

// Finds the action by its object name. A missing one is recorded as a failure carrying that name,
// but EXPECT does not end the test and null is still returned, so a misspelt name is reported just
// before the caller uses the pointer.
QAction *Action(TfRichEdit &form, const QString &name)
{
    auto *a = form.findChild<QAction *>(name);
    EXPECT_NE(a, nullptr) << name.toStdString();
    return a;
}

// Reads the label at the moment of the call, so it has to be called again after each input whose
// effect is to be checked.
QString Status(TfRichEdit &form, const QString &name)
{
    return child<QLabel>(&form, name)->text();
}

// "text|b" for each fragment of the first paragraph (b: bold).
QStringList Fragments(const QTextDocument &doc)
{
    QStringList out;
    // doc.begin() is the first block and its begin() walks that block's fragments. Qt keeps
    // neighbouring characters of the same format in one fragment, so the list breaks exactly where
    // the formatting changes.
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        out << it.fragment().text() + (it.fragment().charFormat().fontWeight() >= QFont::DemiBold
                                           ? u"|b"_s
                                           : QString());
    return out;
}

} // namespace

TEST(ufRichEditTest, BoldsTheSelectedWord)
{
    TfRichEdit form;
    form.Document()->setPlainText(u"eins zwei drei"_s);
    QTextCursor c(form.Document());
    // Cursor positions are the gaps between characters: "eins " takes 0 to 5 and "zwei" 5 to 9.
    // Moving to 9 with KeepAnchor therefore selects the word without the spaces around it.
    c.setPosition(5);
    c.setPosition(9, QTextCursor::KeepAnchor);
    // The editor takes over a copy of the cursor. Moving c later changes nothing in the editor
    // until it is set again, which is why setTextCursor follows each move below.
    form.Editor()->setTextCursor(c);
    QAction *bold = Action(form, u"actBold"_s);
    EXPECT_FALSE(bold->isChecked());
    EXPECT_TRUE(Action(form, u"actEditCopy"_s)->isEnabled());
    bold->trigger();
    // Three fragments show that the spaces on both sides stayed outside the bold run.
    EXPECT_EQ(Fragments(*form.Document()), (QStringList{u"eins "_s, u"zwei|b"_s, u" drei"_s}));
    // the button follows the selection
    c.setPosition(1);
    form.Editor()->setTextCursor(c);
    EXPECT_FALSE(bold->isChecked());
    EXPECT_FALSE(Action(form, u"actEditCopy"_s)->isEnabled());
    // Position 7 is inside "zwei" (5 to 9) with nothing selected, so the checked state has to come
    // from the format at the caret.
    c.setPosition(7);
    form.Editor()->setTextCursor(c);
    EXPECT_TRUE(bold->isChecked());
    // and the word comes out bold in the RTF
    EXPECT_TRUE(GetRichEditRTF(form.Document()).contains(u"\\b zwei"_s));
}

TEST(ufRichEditTest, StatusShowsPositionAndModifiedState)
{
    TfRichEdit form;
    // Showing the form runs its layout; the label widths measured below mean nothing before that.
    form.show();
    EXPECT_EQ(form.windowTitle(), u"Unbenannt - "_s + QCoreApplication::applicationName());
    EXPECT_EQ(Status(form, u"StatusModified"_s), QString());
    EXPECT_EQ(Status(form, u"StatusPos"_s), u"Zeile:   1   Spalte:   1"_s);
    // Real key events go through the editor, so the modified flag and the caret change as they do
    // for a user. Columns count from 1: three letters typed from column 1 leave the caret in
    // column 4.
    QTest::keyClicks(form.Editor(), u"abc"_s);
    EXPECT_EQ(Status(form, u"StatusModified"_s), u"Geändert"_s);
    EXPECT_EQ(Status(form, u"StatusPos"_s), u"Zeile:   1   Spalte:   4"_s);
    QTest::keyClick(form.Editor(), Qt::Key_Return);
    QTest::keyClicks(form.Editor(), u"de"_s);
    EXPECT_EQ(Status(form, u"StatusPos"_s), u"Zeile:   2   Spalte:   3"_s);
    // the status texts are not cut in the font they are shown in, up to four digits
    const struct
    {
        // The texts above pad each number to three places after one space, as in "Zeile:   1". A
        // four-digit number outgrows that padding and makes the text longer, so 1000 is the case
        // to measure.
        QString name, longest;
    } widths[] = {{u"StatusPos"_s, u"Zeile: 1000   Spalte: 1000"_s},
                  {u"StatusModified"_s, u"Geändert"_s}};
    for (const auto &w : widths) {
        auto *label = form.findChild<QLabel *>(w.name);
        ASSERT_TRUE(label);
        // contentsRect leaves out the label's frame and margins, so the text is compared with the
        // room it really has.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(w.longest))
            << w.name.toStdString();
    }
    EXPECT_TRUE(Action(form, u"actEditUndo"_s)->isEnabled());

    Action(form, u"actFileNew"_s)->trigger();
    EXPECT_TRUE(form.Document()->isEmpty());
    EXPECT_EQ(Status(form, u"StatusModified"_s), QString());
    EXPECT_EQ(Status(form, u"StatusPos"_s), u"Zeile:   1   Spalte:   1"_s);
}

TEST(ufRichEditTest, SaveAsAsksBeforeOverwriting)
{
    const QString dir = TestSupport::FreshDir(u"richedit"_s);
    const QString file = dir + u"/Notiz.rtf"_s;
    // The file must exist beforehand, or saving would not ask. Its old content "alt" later shows
    // whether anything was written.
    TestSupport::WriteFile(file, "alt");
    TfRichEdit form;
    form.Document()->setPlainText(u"neu"_s);
    // Taken before the first attempt so that the loop can tell that a refused save leaves the
    // title alone.
    const QString caption = form.windowTitle();
    const QString question = file + u" existiert bereits! Wollen Sie die Datei überschreiben?"_s;

    // No and Cancel must come to the same: FileSaveAs returns false, and the file's bytes, the
    // title and the file name stay as they were.
    for (int answer : {int(mrNo), int(mrCancel)}) {
        Responder().Reset();
        // Two queues are filled for one save: fileAnswers gives the path chosen in the file
        // dialog, answers the button for the question that follows.
        Responder().fileAnswers << file;
        Responder().answers << answer;
        EXPECT_FALSE(form.FileSaveAs());
        EXPECT_EQ(Responder().Texts(), QStringList{question});
        EXPECT_EQ(TestSupport::ReadFile(file), QByteArray("alt"));
        EXPECT_EQ(form.windowTitle(), caption);
        EXPECT_EQ(form.FileName(), u"Unbenannt"_s);
    }

    Responder().Reset();
    Responder().fileAnswers << file;
    Responder().answers << mrYes;
    EXPECT_TRUE(form.FileSaveAs());
    EXPECT_TRUE(TestSupport::ReadFile(file).startsWith("{\\rtf1"));
    // FileName() keeps the full path, while the title checked next starts with the bare name
    // "Notiz.rtf".
    EXPECT_EQ(form.FileName(), file);
    EXPECT_TRUE(form.windowTitle().startsWith(u"Notiz.rtf - "_s));
    EXPECT_FALSE(form.Document()->isModified());

    // a new file is written without a question; plain text by its extension
    Responder().Reset();
    // Nothing is queued in answers because no question may come up: Neu.txt does not exist in the
    // fresh directory. The document that was just written as RTF must now give the three bytes
    // "neu".
    Responder().fileAnswers << dir + u"/Neu.txt"_s;
    EXPECT_TRUE(form.FileSaveAs());
    EXPECT_TRUE(Responder().messages.isEmpty());
    EXPECT_EQ(TestSupport::ReadFile(dir + u"/Neu.txt"_s), QByteArray("neu"));
}

TEST(ufRichEditTest, OpensFilesAndShowsWhatADamagedFileHolds)
{
    const QString dir = TestSupport::FreshDir(u"richedit-open"_s);
    QTextDocument source;
    source.setPlainText(u"Erste Zeile\nZweite Zeile"_s);
    const QByteArray rtf = DocumentToRtf(source);
    TestSupport::WriteFile(dir + u"/ganz.rtf"_s, rtf);
    // Cut just before the second paragraph's text, the RTF lacks its closing brace, but the first
    // line is still complete.
    TestSupport::WriteFile(dir + u"/kaputt.rtf"_s, rtf.left(rtf.indexOf("Zweite")));

    TfRichEdit form;
    Responder().Reset();
    Responder().fileAnswers << dir + u"/ganz.rtf"_s;
    Action(form, u"actFileOpen"_s)->trigger();
    EXPECT_EQ(form.Document()->toPlainText(), u"Erste Zeile\nZweite Zeile"_s);
    EXPECT_EQ(form.FileName(), dir + u"/ganz.rtf"_s);
    EXPECT_TRUE(Responder().messages.isEmpty());

    // Called with the path directly, so no file answer is needed. The message list was found empty
    // just above, so the single message counted below belongs to this file.
    form.OpenFile(dir + u"/kaputt.rtf"_s);
    // A damaged file is not refused: the part that could be read is shown along with the message.
    // Only the start is compared, as the cut may leave something after the first line.
    EXPECT_TRUE(form.Document()->toPlainText().startsWith(u"Erste Zeile"_s));
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages[0].text.contains(u"ist beschädigt"_s));

    // a missing file: the German message, the text stays
    Responder().Reset();
    Responder().fileAnswers << dir + u"/fehlt.rtf"_s;
    Action(form, u"actFileOpen"_s)->trigger();
    // ASSERT ends the test here if the count is wrong, because the next line indexes the first
    // message.
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages[0].text.contains(u"kann nicht geöffnet werden"_s));
    EXPECT_TRUE(form.Document()->toPlainText().startsWith(u"Erste Zeile"_s));
}

TEST(ufRichEditTest, FlatTextOnlyOffersNoFormatting)
{
    TfRichEdit form;
    // isVisible() is false for every child of a hidden window. Without show() the ruler check
    // after switching back would fail, and the one before it would prove nothing.
    form.show();
    form.SetFlatTextOnly(true);
    for (const QString &name : {u"actBold"_s, u"actItalic"_s, u"actUnderline"_s, u"actAlignLeft"_s,
                                u"actAlignCenter"_s, u"actAlignRight"_s, u"actBullets"_s})
        EXPECT_FALSE(Action(form, name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(child<QWidget>(&form, u"FontName"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&form, u"FontSize"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&form, u"Ruler"_s)->isVisible());
    // The switch has to work both ways: formatting and ruler come back on the same form.
    form.SetFlatTextOnly(false);
    EXPECT_TRUE(Action(form, u"actBold"_s)->isEnabled());
    EXPECT_TRUE(child<QWidget>(&form, u"Ruler"_s)->isVisible());
}

TEST(ufRichEditTest, AlignmentAndBulletsActOnTheParagraph)
{
    TfRichEdit form;
    form.Document()->setPlainText(u"Absatz"_s);
    Action(form, u"actAlignCenter"_s)->trigger();
    // alignment() may carry vertical flags as well, so the horizontal part is masked out before
    // comparing.
    EXPECT_EQ(form.Document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    Action(form, u"actAlignRight"_s)->trigger();
    EXPECT_EQ(form.Document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // The action is a toggle. textList() is null for a block that is in no list, so it tells
    // whether the first trigger added the bullet and the second removed it.
    Action(form, u"actBullets"_s)->trigger();
    EXPECT_NE(form.Document()->begin().textList(), nullptr);
    EXPECT_TRUE(Action(form, u"actBullets"_s)->isChecked());
    Action(form, u"actBullets"_s)->trigger();
    EXPECT_EQ(form.Document()->begin().textList(), nullptr);

    // "Zurück" closes with OK
    const auto run =
        TestSupport::runModal(form, [](TfRichEdit &f) { TestSupport::click(&f, u"btnZurueck"_s); });
    EXPECT_EQ(run.result, QDialog::Accepted);
}

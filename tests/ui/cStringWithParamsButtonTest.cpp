/*
 * Drives the parameter button through real clicks and key presses and checks what lands in the
 * attached line edit. Each test builds a form, queues an answer to the pop-up and then clicks, so
 * the answer runs while click() is still busy. The edit's text, caret and selection carry over
 * from one answer to the next within a test.
 */
#include "ui/cStringWithParamsButton.h"

#include "common/DialogDriver.h"
#include "ui/ufStringWithParams.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ParamsForm
{
    ParamsForm()
    {
        edit = new QLineEdit(&form);
        button = new TStringWithParamsButton(&form);
        button->SetAttachedEdit(edit);
        // Set out of alphabetical order, so a list in insertion order would differ from the sorted
        // one the tests expect.
        button->Params().SetParam(u"VonJahr"_s, u"2024"_s);
        button->Params().SetParam(u"BisJahr"_s, u"2025"_s);
        form.show();
    }

    // Clicks the button and lets Step act on the pop-up once it is up.
    void clickAndAnswer(const std::function<void(TfStringWithParams &)> &step)
    {
        // Must be queued before click(): the callers check the outcome as soon as click() returns,
        // so this has to run inside it.
        QTimer::singleShot(0, button, [this, step] {
            auto *popup = button->findChild<TfStringWithParams *>();
            ASSERT_NE(popup, nullptr);
            shownNames.clear();
            for (int i = 0; i < popup->ListBox()->count(); ++i)
                shownNames << popup->ListBox()->item(i)->text();
            step(*popup);
            // Closes a pop-up the step left open, so that click() can return.
            if (popup->isVisible())
                popup->reject();
        });
        button->click();
    }

    // Parent of edit and button and so their owner; the raw pointers below are not deleted
    // separately.
    QWidget form;
    QLineEdit *edit = nullptr;
    TStringWithParamsButton *button = nullptr;
    QStringList shownNames;
};

void pressInList(TfStringWithParams &popup, int row, Qt::Key key)
{
    popup.ListBox()->setCurrentRow(row);
    QTest::keyClick(popup.ListBox(), key);
}

} // namespace

TEST(StringWithParamsButtonTest, InsertsTheChosenParameterInPlaceOfTheSelection)
{
    ParamsForm f;
    f.edit->setText(u"Umsatz XX"_s);
    // Start 7, length 2 covers "XX" and leaves "Umsatz " with its blank.
    f.edit->setSelection(7, 2);
    // the list is sorted with the hyphen entry first: "BisJahr" is entry 1
    f.clickAndAnswer([](TfStringWithParams &popup) { pressInList(popup, 1, Qt::Key_Return); });
    EXPECT_EQ(f.shownNames, (QStringList{u"---"_s, u"BisJahr"_s, u"VonJahr"_s}));
    EXPECT_EQ(f.edit->text(), u"Umsatz {BisJahr}"_s);
    EXPECT_EQ(f.edit->selectedText(), u"{BisJahr}"_s);

    // at the caret, by Space
    f.edit->setCursorPosition(0);
    // Moving the caret to 0 dropped the selection of "{BisJahr}", so entry 2 goes in front of the
    // text instead of replacing it.
    f.clickAndAnswer([](TfStringWithParams &popup) { pressInList(popup, 2, Qt::Key_Space); });
    EXPECT_EQ(f.edit->text(), u"{VonJahr}Umsatz {BisJahr}"_s);
}

TEST(StringWithParamsButtonTest, TheHyphenEntryAndEscapeInsertNothing)
{
    ParamsForm f;
    f.edit->setText(u"Titel"_s);
    f.clickAndAnswer([](TfStringWithParams &popup) { pressInList(popup, 0, Qt::Key_Return); });
    EXPECT_EQ(f.edit->text(), u"Titel"_s);
    // Row 1 is a real parameter, so here the key alone keeps the text unchanged.
    f.clickAndAnswer([](TfStringWithParams &popup) { pressInList(popup, 1, Qt::Key_Escape); });
    EXPECT_EQ(f.edit->text(), u"Titel"_s);
    f.clickAndAnswer([](TfStringWithParams &popup) {
        popup.ListBox()->setCurrentRow(2);
        Q_EMIT popup.ListBox()->itemDoubleClicked(popup.ListBox()->item(2));
    });
    EXPECT_EQ(f.edit->text(), u"Titel{VonJahr}"_s); // at the caret behind the text
}

TEST(StringWithParamsButtonTest, WithoutAnAttachedEditNothingOpens)
{
    ParamsForm f;
    f.button->SetAttachedEdit(nullptr);
    // Clicked directly, with no answer queued, since no pop-up is expected to wait for one.
    f.button->click();
    EXPECT_EQ(f.button->findChild<TfStringWithParams *>(), nullptr);
}

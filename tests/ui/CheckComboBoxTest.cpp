/*
 * Drives a TCheckComboBox of three entries through its setters, the mouse and the keyboard, and
 * checks which entries are ticked and what text stands on its face. The fixture builds a new form
 * and box for each test; tests that paint or type first bring that form up as the active window
 * with the focus. Ticks are followed by entry index and apart from the current index, which a
 * plain combo box keeps as well. The cue colour belongs to the whole program, so its test puts the
 * old value back.
 */
#include "common/TestSupport.h"

#include "ui/CheckComboBox.h"
#include "ui/ufSmallCalculator.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The form owns the box and its layout, so both go with the fixture after each test; box is a
// plain pointer that must not be deleted.
class CheckComboTest : public testing::Test
{
protected:
    void SetUp() override
    {
        form.setObjectName(u"fCheckCombo"_s);
        auto *layout = new QVBoxLayout(&form);
        box = new TCheckComboBox(&form);
        box->setObjectName(u"cbKonten"_s);
        box->addItems({u"A"_s, u"B"_s, u"C"_s});
        layout->addWidget(box);
        form.resize(240, 80);
    }

    // ASSERT_TRUE needs a void function and on failure leaves only this helper, not the test that
    // called it.
    void showActive()
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Comes after the wait because a widget gets the keyboard focus only while its window is
        // active.
        box->setFocus();
    }

    // Opens the list and clicks an entry, as the user does.
    void clickEntry(int row)
    {
        box->showPopup();
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_FALSE(list->window()->isVisible()) << "the list closes after the pick";
    }

    QWidget form;
    TCheckComboBox *box = nullptr;
};

} // namespace

TEST_F(CheckComboTest, FaceShowsTickedEntriesOrTheCueText)
{
    box->SetCheckBoxes(true);
    box->SetDivider(u", "_s);
    box->SetCueBanner(u"(alle Konten)"_s);

    bool cue = false;
    EXPECT_EQ(box->FaceText(&cue), u"(alle Konten)"_s);
    EXPECT_TRUE(cue);
    EXPECT_EQ(box->FirstSelectedItem(), -1);

    box->SetSelected(0, true);
    box->SetSelected(2, true);
    // Ticked entries are joined in list order with the divider between them.
    EXPECT_EQ(box->FaceText(&cue), u"A, C"_s);
    EXPECT_FALSE(cue);
    EXPECT_EQ(box->SelCount(), 2);
    EXPECT_EQ(box->FirstSelectedItem(), 0);

    // The handler's text takes the place of the joined one: two ticks give "2 gewählt" instead of
    // "A, C".
    box->SetGetCheckedItemsString(
        [](const TCheckComboBox *sender) { return u"%1 gewählt"_s.arg(sender->SelCount()); });
    EXPECT_EQ(box->FaceText(), u"2 gewählt"_s);
    // a handler that gives nothing leaves the joined texts
    box->SetGetCheckedItemsString([](const TCheckComboBox *) { return QString(); });
    EXPECT_EQ(box->FaceText(), u"A, C"_s);
}

TEST_F(CheckComboTest, FaceIsPaintedWithTheTickedTexts)
{
    box->SetCheckBoxes(true);
    box->SetDivider(u", "_s);
    box->SetCueBanner(u"Keine Auswahl"_s);
    showActive();
    // Taken after the box has the focus, so that the pictures differ by the ticks alone.
    const QImage cue = box->grab().toImage();
    box->SetSelected(1, true);
    const QImage ticked = box->grab().toImage();
    EXPECT_NE(cue, ticked);
    box->SetSelected(1, false);
    EXPECT_EQ(box->grab().toImage(), cue);
}

TEST_F(CheckComboTest, PickingAnEntryByMouseTicksAndUnticksIt)
{
    box->SetCheckBoxes(true);
    box->SetDivider(u", "_s);
    showActive();

    clickEntry(1);
    EXPECT_TRUE(box->Selected(1));
    EXPECT_EQ(box->FaceText(), u"B"_s);
    clickEntry(2);
    EXPECT_EQ(box->FaceText(), u"B, C"_s);
    clickEntry(1);
    EXPECT_FALSE(box->Selected(1));
    EXPECT_EQ(box->FaceText(), u"C"_s);
}

TEST_F(CheckComboTest, PickingByKeyboardTicksToo)
{
    box->SetCheckBoxes(true);
    box->SetDivider(u"/"_s);
    showActive();
    EXPECT_EQ(box->currentIndex(), 0) << "check boxes start on the first entry";

    // in the open list: move to an entry and take it
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->view()->window()));
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(box->FaceText(), u"B"_s);

    // on the closed box every step is a pick, as on the suite's own forms
    QTest::keyClick(box, Qt::Key_Down);
    // Down moves from B (1) to C (2) and ticks it; Up then returns to B, which is already ticked,
    // and so unticks it, leaving C.
    EXPECT_EQ(box->FaceText(), u"B/C"_s);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->FaceText(), u"C"_s);
}

TEST_F(CheckComboTest, TicksStayByIndexWhenEntriesAreAdded)
{
    box->SetCheckBoxes(true);
    box->SetSelected(0, true);
    box->SetSelected(2, true);
    box->addItems({u"D"_s, u"E"_s});
    EXPECT_TRUE(box->Selected(0));
    EXPECT_FALSE(box->Selected(1));
    EXPECT_TRUE(box->Selected(2));
    EXPECT_FALSE(box->Selected(3));
    EXPECT_FALSE(box->Selected(4));
    box->SetSelected(4, true);
    EXPECT_EQ(box->SelCount(), 3);

    // flags of entries that are gone do not count
    box->removeItem(4);
    EXPECT_EQ(box->SelCount(), 2);
    EXPECT_FALSE(box->Selected(4));
    EXPECT_FALSE(box->Selected(-1));
}

TEST_F(CheckComboTest, SelectAllAndClearSelection)
{
    // with check boxes off (the cell editor) nothing visible changes
    box->setCurrentIndex(1);
    box->SelectAll();
    EXPECT_EQ(box->SelCount(), 3);
    EXPECT_EQ(box->currentText(), u"B"_s);
    // Emits the signal of a user's pick directly; a toggle would bring the count down to 2.
    box->activated(1); // a plain combo box never ticks
    EXPECT_EQ(box->SelCount(), 3);
    box->ClearSelection();
    EXPECT_EQ(box->SelCount(), 0);
    EXPECT_EQ(box->FirstSelectedItem(), -1);
}

TEST_F(CheckComboTest, CueBannerIsTheBoxPlaceholder)
{
    const QString longText(300, u'x');
    box->SetCueBanner(longText);
    EXPECT_EQ(box->CueBanner(), longText);
    // CueBanner gives back all 300 characters, while the placeholder is cut to 254; the line edit
    // made afterwards takes the cut text.
    EXPECT_EQ(box->placeholderText().size(), 254);
    box->setEditable(true);
    EXPECT_EQ(box->lineEdit()->placeholderText().size(), 254);
}

TEST_F(CheckComboTest, MinusOpensTheCalculatorOnlyBehindANumber)
{
    box->setEditable(true);
    box->SetEnableCalculator(true);
    box->SetDecimalPlaces(2);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    showActive();

    int opened = 0;
    // Must be called before the key is sent: the calculator is modal, so the timer has to be
    // waiting already to reject it from within, and opened counts it.
    const auto closeCalculator = [&opened] {
        QTimer::singleShot(0, [&opened] {
            if (auto *calc = qobject_cast<TfSmallCalculator *>(QApplication::activeModalWidget())) {
                ++opened;
                calc->reject();
            }
        });
    };

    closeCalculator();
    QTest::keyClicks(box->lineEdit(), u"-"_s);
    // Uses up the timer while no calculator is open, so it cannot run in the next step.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(box->currentText(), u"-"_s) << "a leading minus is a sign";

    box->setEditText(u"12"_s);
    box->lineEdit()->setCursorPosition(2);
    closeCalculator();
    QTest::keyClicks(box->lineEdit(), u"-"_s);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(box->currentText().contains(u'-')) << "the key went to the calculator";

    // switched off: the key is a character
    box->SetEnableCalculator(false);
    box->setEditText(u"12"_s);
    box->lineEdit()->setCursorPosition(2);
    QTest::keyClicks(box->lineEdit(), u"+"_s);
    EXPECT_EQ(box->currentText(), u"12+"_s);
}

TEST_F(CheckComboTest, CueColourIsProgramWide)
{
    EXPECT_EQ(CheckComboCueColor(), QColor(0x57, 0x57, 0x57));
    SetCheckComboCueColor(Qt::red);
    EXPECT_EQ(CheckComboCueColor(), QColor(Qt::red));
    // Later tests in the same process would otherwise see red.
    SetCheckComboCueColor(QColor(0x57, 0x57, 0x57));
}

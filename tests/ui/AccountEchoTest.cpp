#include "common/TestSupport.h"

#include "ui/AccountEcho.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// A chart of two accounts of kind 0 and a creditor.
std::optional<QString> chart(int account)
{
    static const std::map<int, QString> names = {
        {493, u"Kasse"_s}, {4930, u"Bürobedarf"_s}, {200070001, u"Brenner GmbH"_s}};
    const auto it = names.find(account);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace

// The echo reads the typed text as every field does (the kind after the point, else the
// last digit) and shows the account read with its name, or that it does not exist; a text
// in the account's own form shows the name alone.
TEST(AccountEchoTest, ShowsTheAccountReadWithItsNameOrThatItDoesNotExist)
{
    const struct
    {
        QString typed;
        bool withKind;
        QString shown;
        bool exists;
        int account;
    } cases[] = {
        {u"4930"_s, true, u"493.0 Kasse"_s, true, 493},
        {u"49300"_s, true, u"4930.0 Bürobedarf"_s, true, 4930},
        {u"4930.0"_s, true, u"Bürobedarf"_s, true, 4930},
        {u"4930,0"_s, true, u"4930.0 Bürobedarf"_s, true, 4930},
        {u"700012"_s, true, u"70001.2 Brenner GmbH"_s, true, 200070001},
        {u"8000"_s, true, u"800.0 existiert nicht"_s, false, 800},
        {u"8000.0"_s, true, u"existiert nicht"_s, false, 8000},
        {u"4930"_s, false, u"Bürobedarf"_s, true, 4930},
        {u"49a"_s, true, u"\u201e49a\u201c ist keine gültige Kontonummer"_s, false, 0},
        {u"4930."_s, true, QString(), false, 0},
        {QString(), true, QString(), false, 0},
    };
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *label = new QLabel(&form);
    auto *echo = new TAccountEcho(edit, label, true, chart);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.withKind ? " with kind" : ""));
        echo->SetWithKind(c.withKind);
        edit->clear();
        // typed key by key: the echo follows every change
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(echo->Exists(), c.exists);
        EXPECT_EQ(echo->Account(), c.account);
        EXPECT_EQ(AccountEchoText(c.typed, c.withKind, chart), c.shown);
    }
    // a text set by the program (a pick, a preset) is shown as well
    echo->SetWithKind(true);
    edit->setText(u"493.0"_s);
    EXPECT_EQ(label->text(), u"Kasse"_s);
    EXPECT_EQ(echo->Name(), u"Kasse"_s);
}

// Without a lookup the echo shows only the account read; the lookup may come later.
TEST(AccountEchoTest, WithoutALookupShowsTheAccountRead)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *label = new QLabel(&form);
    auto *echo = new TAccountEcho(edit, label, true);
    QTest::keyClicks(edit, u"8000"_s);
    EXPECT_EQ(label->text(), u"800.0"_s);
    EXPECT_TRUE(echo->Readable());
    EXPECT_FALSE(echo->Exists());
    echo->SetLookup(chart);
    EXPECT_EQ(label->text(), u"800.0 existiert nicht"_s);
}

// A name longer than the echo's place is cut with "…" and stands whole in the tip; a wider
// place shows it whole again.
TEST(AccountEchoTest, ALongNameIsCutWithAnEllipsis)
{
    QWidget form;
    auto *layout = new QHBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *label = new QLabel(&form);
    layout->addWidget(edit);
    layout->addWidget(label, 1);
    new TAccountEcho(edit, label, true, [](int) -> std::optional<QString> {
        return u"Erlöse 19 % USt aus Lieferungen und Leistungen im Inland"_s;
    });
    form.resize(260, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(edit, u"8400.0"_s);
    const QString whole = u"Erlöse 19 % USt aus Lieferungen und Leistungen im Inland"_s;
    EXPECT_EQ(label->toolTip(), whole);
    EXPECT_TRUE(label->text().endsWith(u"…"_s)) << label->text().toStdString();
    EXPECT_TRUE(whole.startsWith(label->text().chopped(1))) << label->text().toStdString();
    // the cut text fits its place (measured in whole pixels, cut in fractions of one)
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width() + 1);

    form.resize(900, 40);
    QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_EQ(label->text(), whole);
}

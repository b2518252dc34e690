// The list's exchange formats: the item file and the item text round-trip byte for
// byte, damaged input is refused whole, and the ".dat" file is written as the suite's
// tools read it.
#include "ui/ListExchange.h"

#include "common/TestSupport.h"
#include "foundation/UtStrin.h"
#include "platform/Exception.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 14 UTF-16 units take 28 bytes, against 16 bytes in UTF-8, where ü and ö need two bytes each.
const QString kUmlaut = u"Müller & Söhne"_s;        // UTF-8 is shorter than UTF-16
// Three units take 6 bytes in UTF-16 and 9 in UTF-8.
const QString kWide = u"日本語"_s;                  // UTF-8 is longer: UTF-16
// The length must stay above 255, the highest count one byte holds, or the long ASCII form would
// go untested.
const QString kLongAscii = QString(300, u'a');      // beyond one length byte
const QString kLineBreak = u"Zeile 1\r\nZeile 2"_s; // held in its one-line form by texts

// The subitem counts differ (2, 2, 0, 3), so a reader that mixes them up loses its place in what
// follows. The last item must keep the lowest 32-bit Data, because the round-trip test expects
// exactly those bytes at the end of the file.
std::vector<TExchangeItem> sampleItems()
{
    return {
        {u"abc"_s, {u"1.234,50"_s, QString()}, 7},
        {QString(), {kUmlaut, kWide}, -1},
        {kLongAscii, {}, 100000},
        {u"x"_s, {u"y"_s, u"z"_s, u"überzählig"_s}, std::numeric_limits<qint32>::min()},
    };
}

// The returned reader holds a reference to the vector, so the vector must outlive it. Rows count
// from 0 and are not bounds-checked; the row count handed over beside the reader must not exceed
// the vector's size.
TExchangeItemReader readerOf(const std::vector<TExchangeItem> &items)
{
    return [&items](int row, TExchangeItem &item) { item = items[size_t(row)]; };
}

// Writes into memory, so that tests can compare whole files as byte arrays and cut or extend them.
QByteArray saved(const std::vector<TExchangeItem> &items)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveItemsToStream(buffer, int(items.size()), readerOf(items));
    return buffer.data();
}

TLoadedItems loaded(const QByteArray &bytes, qint64 *endPosition = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TLoadedItems result = LoadItemsFromStream(buffer);
    // Reached only when loading succeeds; if LoadItemsFromStream throws, the caller's value stays
    // as it was.
    if (endPosition)
        *endPosition = buffer.pos();
    return result;
}

// Adjacent literals are joined before the conversion, so the byte strings below can be broken up
// with one value on each line.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(ListExchangeTest, ItemFileRoundTripsByteForByte)
{
    const std::vector<TExchangeItem> items = sampleItems();
    const QByteArray bytes = saved(items);
    const TLoadedItems back = loaded(bytes);
    EXPECT_EQ(back.Version, 2);
    EXPECT_EQ(back.Items, items);
    // Saving what was loaded must give the same bytes again, which also catches a change of string
    // form that comparing the items would miss.
    EXPECT_EQ(saved(back.Items), bytes);

    // the values as the class library's writer lays them out
    const QByteArray start = hex("0202"                 // version 2
                                 "0204"                 // 4 items
                                 "0603616263"           // "abc": short ASCII string
                                 "0202"                 // 2 subitems
                                 "0608312e3233342c3530" // "1.234,50"
                                 "1200000000" // an empty text is a 16-bit string of length 0
                                 "0207");     // Data 7
    // The prefix covers the version, the item count and the whole first item; the checks after it
    // look for single values further on.
    EXPECT_EQ(bytes.left(start.size()), start);
    // The length 0x10 counts UTF-8 bytes (16), not the 14 characters.
    EXPECT_TRUE(bytes.contains(hex("14") + hex("10000000") + kUmlaut.toUtf8()));
    // Here the length counts 16-bit units: 3 for a text of 6 bytes.
    QByteArray wide = hex("1203000000");
    // Each unit goes low byte first, so U+65E5 becomes E5 65.
    for (QChar c : kWide)
        wide += char(c.unicode() & 0xFF), wide += char(c.unicode() >> 8);
    EXPECT_TRUE(bytes.contains(wide));
    // 2c010000 is 300 as a four-byte length, low byte first.
    EXPECT_TRUE(bytes.contains(hex("0c2c010000") + kLongAscii.toLatin1()));
    // 100000 is 0x186A0, which gives a0 86 01 00.
    EXPECT_TRUE(bytes.contains(hex("04a0860100"))); // Data 100000 needs four bytes
    // 0x80000000, low byte first, is the last item's Data, and nothing may follow it.
    EXPECT_TRUE(bytes.endsWith(hex("0400000080")));
}

// Texts with a surrogate that lost its partner (cut from a longer text, or typed so)
// come back unchanged; a proper pair goes on as before.
TEST(ListExchangeTest, ItemFileKeepsUnpairedSurrogates)
{
    // Together the two units encode U+1F600. Alone neither has a valid UTF-8 form, so a text
    // holding just one of them cannot survive a trip through UTF-8.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const QString cases[] = {
        u"ab"_s + high,                   // a high surrogate at the end
        u"ab"_s + high + u"cd"_s,         // one followed by no low surrogate
        low + u"ab"_s,                    // a low surrogate alone
        u"x"_s + low + high + u"y"_s,     // the two in the wrong order
        kUmlaut + high,                   // would go as UTF-8
        QString(300, u'a') + low,         // would go as a long string
        u"ok "_s + high + low + u" ok"_s, // a pair: stays UTF-8
    };
    for (const QString &text : cases) {
        // The trace names a case by its length in 16-bit units, as the text itself may not be
        // printable. Two cases share the length 3: the high surrogate at the end and the low one
        // alone.
        SCOPED_TRACE(text.toStdU16String().size());
        // The text stands as caption and as subitem, so both places are checked for the same
        // handling.
        const std::vector<TExchangeItem> items = {{text, {text, u"b"_s}, 1}};
        const QByteArray bytes = saved(items);
        const TLoadedItems back = loaded(bytes);
        // Stops the test here if the count is wrong, since the next lines index the first item.
        ASSERT_EQ(back.Items.size(), 1u);
        EXPECT_EQ(back.Items[0].Caption, text);
        EXPECT_EQ(back.Items[0].SubItems, (QStringList{text, u"b"_s}));
        EXPECT_EQ(saved(back.Items), bytes);
    }
}

TEST(ListExchangeTest, ItemFileVersionsAndWhatFollowsTheList)
{
    // version 1: no Data
    const QByteArray v1 = hex("0201"
                              "0201"
                              "060178"
                              "0201"
                              "060179");
    const TLoadedItems one = loaded(v1);
    ASSERT_EQ(one.Items.size(), 1u);
    // Version 1 stores no Data, so the item must come back with 0.
    EXPECT_EQ(one.Items[0], (TExchangeItem{u"x"_s, {u"y"_s}, 0}));

    // another version: nothing more is read, the list ends up empty
    qint64 end = 0;
    // A plausible list follows the version number, so an empty result shows that it was left
    // unread rather than found to be bad.
    const TLoadedItems three = loaded(hex("0203"
                                          "0201"
                                          "060178"),
                                      &end);
    EXPECT_EQ(three.Version, 3);
    EXPECT_TRUE(three.Items.empty());
    // The version takes two bytes, its tag and its value, and the stream must stand right behind
    // them.
    EXPECT_EQ(end, 2);

    // the stream stands right behind the list, so a caller can read on
    const QByteArray list = saved(sampleItems());
    // The extra bytes would show a reader that runs past the last item, as the position would then
    // exceed the list's size.
    loaded(list + "Rest", &end);
    EXPECT_EQ(end, list.size());
}

TEST(ListExchangeTest, DamagedItemFilesAreRefusedWhole)
{
    // Data 5 is stored as two bytes, tag and value, and ends the file. The cases that cut two
    // bytes rely on this; a Data value too large for one byte would break them.
    const QByteArray good = saved({{u"abc"_s, {u"d"_s}, 5}});
    // Integers are signed: 02ff is -1 and 02fe is -2. In "more items than bytes" the count says 3
    // but one complete item follows, so the failure comes after a successful read. The eight-byte
    // Data value is 4294967296, one more than 32 bits can hold even unsigned.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"version is a text", hex("060132")},
        {"cut after the version", hex("0202")},
        {"negative item count", hex("0202"
                                    "02ff")},
        {"more items than bytes", hex("0202"
                                      "0203"
                                      "060178"
                                      "0200"
                                      "0201")},
        {"caption length beyond the end", hex("0202"
                                              "0201"
                                              "0c10000000"
                                              "6162")},
        {"negative caption length", hex("0202"
                                        "0201"
                                        "14ffffffff")},
        {"16-bit text beyond the end", hex("0202"
                                           "0201"
                                           "1204000000"
                                           "410042")},
        {"negative subitem count", hex("0202"
                                       "0201"
                                       "060178"
                                       "02fe")},
        {"subitem count beyond the bytes", hex("0202"
                                               "0201"
                                               "060178"
                                               "04ffffff7f"
                                               "060179")},
        {"Data missing", good.left(good.size() - 2)},
        {"Data is a text", good.left(good.size() - 2) + hex("060135")},
        {"Data beyond 32 bits", good.left(good.size() - 2) + hex("130000000001000000")},
        {"unknown tag", hex("0202"
                            "0201"
                            "ff")},
        {"cut inside an integer", hex("0202"
                                      "04e803")},
    };
    for (const auto &c : cases) {
        try {
            loaded(c.bytes);
            // Reached only if no exception came. An exception other than EReadError is not caught
            // below and ends the test.
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Die Liste kann nicht gelesen werden"_s))
                << c.what << ": " << e.Message().toStdString();
        }
    }
}

TEST(ListExchangeTest, ItemTextRoundTripsAndKeepsLineBreaksInOneLine)
{
    const QStringList captions = {u"A"_s, u"B"_s};
    const std::vector<TExchangeItem> one = {{u"x"_s, {u"y"_s}, 7}};
    // The leading 3 counts the two captions and the "data" marker. Each item then gives caption,
    // subitem and Data, and every token is closed by the separator.
    EXPECT_EQ(SaveItemsToDBdataStr(captions, 1, readerOf(one), u';'), u"3;A;B;data;x;y;7;"_s);

    const std::vector<TExchangeItem> items = {
        {kUmlaut, {kLineBreak}, -5}, {QString(), {QString()}, 0}, {u"z"_s, {u"w"_s}, 2147483647}};
    const QString text = SaveItemsToDBdataStr(captions, 3, readerOf(items), u'|');
    EXPECT_FALSE(text.contains(u'\n'));
    // The 2 is the number of columns without the Data column, although the text itself begins with
    // 3.
    const std::vector<TExchangeItem> back = LoadItemsFromDBdataStr(text, u'|', 2);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Caption, kUmlaut);
    // The line break is not restored on reading; the cell keeps its one-line form.
    EXPECT_EQ(back[0].SubItems, QStringList{FlattenLineBreaks(kLineBreak)});
    EXPECT_EQ(back[0].Data, -5);
    EXPECT_EQ(back[1], items[1]);
    EXPECT_EQ(back[2], items[2]);
    // The flattened cell no longer equals the original, but saving it again must not change the
    // text any further.
    EXPECT_EQ(SaveItemsToDBdataStr(captions, 3, readerOf(back), u'|'), text);

    // a list without columns or items, and an empty text
    EXPECT_TRUE(LoadItemsFromDBdataStr(u"3;A;B;data;"_s, u';', 2).empty());
    // An empty text gives an empty list and no exception, unlike the shortened texts in the test
    // of damaged texts.
    EXPECT_TRUE(LoadItemsFromDBdataStr(QString(), u';', 2).empty());
    EXPECT_TRUE(LoadItemsFromDBdataStr(u"0;"_s, u';', 2).empty());
    // the last token may lack its separator
    EXPECT_EQ(LoadItemsFromDBdataStr(u"3;A;B;data;x;y;7"_s, u';', 2).size(), 1u);
}

TEST(ListExchangeTest, ItemTextRefusesWhatCannotBeReadBack)
{
    const QStringList captions = {u"A"_s, u"B"_s};
    const std::vector<TExchangeItem> separatorInCell = {{u"x"_s, {u"a;b"_s}, 1}};
    const std::vector<TExchangeItem> plain = {{u"x"_s, {u"y"_s}, 1}};
    // Rows and columns in the messages count from 1, with the caption as column 1, so the first
    // subitem "a;b" is column 2. In the "number" case the separator '3' collides with the column
    // count, 2 captions plus 1.
    const struct
    {
        const char *what;
        QStringList captions;
        // Points to one of the vectors above, which live until the end of the test.
        const std::vector<TExchangeItem> *items;
        QChar separator;
        QString expected;
    } refused[] = {
        {"cell", captions, &separatorInCell, u';', u"Die Zelle in Zeile 1, Spalte 2"_s},
        {"caption", {u"A;1"_s, u"B"_s}, &plain, u';', u"Die Überschrift der Spalte 1"_s},
        {"number", captions, &plain, u'3', u"Die Spaltenzahl"_s},
        {"no separator", captions, &plain, QChar(), u"fehlt das Trennzeichen"_s},
    };
    for (const auto &c : refused) {
        try {
            SaveItemsToDBdataStr(c.captions, 1, readerOf(*c.items), c.separator);
            ADD_FAILURE() << c.what << ": written";
        } catch (const EWriteError &e) {
            EXPECT_TRUE(e.Message().contains(c.expected))
                << c.what << ": " << e.Message().toStdString();
        }
    }
}

TEST(ListExchangeTest, DamagedItemTextsAreRefusedWhole)
{
    // With two columns a row is three tokens. In the last case x;a;b;7 puts "b" where Data is
    // expected and leaves "7" over.
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        {"column count is no number", u"drei;A;B;data;x;y;7;"_s},
        {"no data marker", u"3;A;B;daten;x;y;7;"_s},
        {"header cut short", u"3;A;"_s},
        {"row cut short", u"3;A;B;data;x;y;7;z;"_s},
        {"row without Data", u"3;A;B;data;x;y;"_s + u"z;w;"_s},
        {"Data is no number", u"3;A;B;data;x;y;sieben;"_s},
        {"Data beyond 32 bits", u"3;A;B;data;x;y;4294967296;"_s},
        {"a cell holding the separator shifts the row", u"3;A;B;data;x;a;b;7;"_s},
    };
    for (const auto &c : cases) {
        try {
            LoadItemsFromDBdataStr(c.text, u';', 2);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().contains(u"Text der Liste"_s))
                << c.what << ": " << e.Message().toStdString();
        }
    }
    // Kept apart from the table because a differing column count has its own message, which is
    // compared in full here.
    try {
        LoadItemsFromDBdataStr(u"4;A;B;C;data;"_s, u';', 2);
        ADD_FAILURE() << "another column count was read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  u"TDBListView.LoadItemsFromDBDataStr: Number of columns different (4/2)"_s);
    }
}

TEST(ListExchangeTest, DatFileIsTabSeparatedWindows1252)
{
    // The second item has one subitem for three captions; its line must end after two cells and
    // not be padded.
    const std::vector<TExchangeItem> items = {{u"x"_s, {kUmlaut, QString()}, 1},
                                              {u"€"_s, {kWide}, 2}};
    // The euro sign is the single byte 0x80 in Windows-1252, and each character the code page
    // lacks becomes one question mark. Each cell, even an empty one, is followed by a tab, so the
    // lines end in a tab before the line end.
    const QByteArray expected = "A\tB\tC\t\r\n"
                                "x\tM\xfcller & S\xf6hne\t\t\r\n"
                                "\x80\t???\t\r\n";
    EXPECT_EQ(DatText({u"A"_s, u"B"_s, u"C"_s}, 2, readerOf(items)), expected);

    const QString dir = TestSupport::FreshDir(u"list-dat"_s);
    WriteDatFile(dir + u"/Liste.dat"_s, {u"A"_s, u"B"_s, u"C"_s}, 2, readerOf(items));
    QFile f(dir + u"/Liste.dat"_s);
    // Opened without text mode, so the carriage returns reach the comparison unchanged.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
    // The directory "fehlt" was never created, and with 0 rows the reader is not needed, so the
    // failure comes from opening the file.
    EXPECT_THROW(WriteDatFile(dir + u"/fehlt/Liste.dat"_s, {u"A"_s}, 0, readerOf(items)),
                 EInOutError);
}

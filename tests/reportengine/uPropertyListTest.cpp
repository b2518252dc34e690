/*
 * Puts property lists over a small QObject and checks how property values become display texts and
 * how texts are written back. A list keeps one entry per property name, sorted by caption; an
 * entry has a display format, an optional expression and one or more owners. The display format
 * steers the conversion in both directions, a comparison with the first owner decides whether
 * anything is written, and a write goes to each owner. GetValue prefers the expression to the
 * property, and expressions are what the stream carries.
 */
#include "reportengine/uPropertyList.h"

#include "common/TraceCapture.h"
#include "foundation/uValueStream.h"
#include "platform/Exception.h"

#include <QtCore/QBuffer>
#include <QtCore/QDate>
#include <QtCore/QObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A report object with one published property of each kind; counts its writes.
class TTestOwner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Number READ Number WRITE SetNumber)
    Q_PROPERTY(double Amount READ Amount WRITE SetAmount)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QByteArray AnsiText READ AnsiText WRITE SetAnsiText)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(Mode Kind READ Kind WRITE SetKind)
    Q_PROPERTY(int Fixed READ Number)

public:
    // The values are 0, 1 and 2; the entries show and accept an enum as this number, so "2" stands
    // for mThree. Q_ENUM makes the type known to the property system.
    enum Mode { mOne, mTwo, mThree };
    Q_ENUM(Mode)

    int Number() const { return m_number; }
    // Like the other setters, it counts even when the value stays the same, so writes tells
    // whether the list called a setter at all.
    void SetNumber(int v) { m_number = v, ++writes; }
    double Amount() const { return m_amount; }
    void SetAmount(double v) { m_amount = v, ++writes; }
    qint64 Big() const { return m_big; }
    void SetBig(qint64 v) { m_big = v, ++writes; }
    QString Text() const { return m_text; }
    void SetText(const QString &v) { m_text = v, ++writes; }
    QByteArray AnsiText() const { return m_ansi; }
    void SetAnsiText(const QByteArray &v) { m_ansi = v, ++writes; }
    bool Flag() const { return m_flag; }
    void SetFlag(bool v) { m_flag = v, ++writes; }
    Mode Kind() const { return m_kind; }
    void SetKind(Mode v) { m_kind = v, ++writes; }

    int writes = 0;

private:
    int m_number = 0;
    double m_amount = 0;
    qint64 m_big = 0;
    QString m_text;
    QByteArray m_ansi;
    bool m_flag = false;
    Mode m_kind = mOne;
};

// Keeps the order of the list, so a comparison with the result checks the sorting as well.
QStringList Captions(const TPropertyList &list)
{
    QStringList result;
    for (const auto &item : list)
        result << item->DisplayName();
    return result;
}

QStringList Names(const TPropertyList &list)
{
    QStringList result;
    for (const auto &item : list)
        result << item->Name();
    return result;
}

QByteArray Written(const TPropertyList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TValueWriter writer(buffer);
    list.Write(writer);
    // Must come before data(), so that bytes the writer still holds are part of the result.
    writer.FlushBuffer();
    return buffer.data();
}

// Builds the expected bytes with the same writer, so the stream tests fix the sequence of strings
// and not how a single string is coded.
QByteArray Strings(const QStringList &values)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TValueWriter writer(buffer);
    for (const QString &v : values)
        writer.WriteString(v);
    writer.FlushBuffer();
    return buffer.data();
}

} // namespace

TEST(uPropertyListTest, AddItemSortsByCaptionAndKeepsOneEntryPerName)
{
    TTestOwner owner;
    TPropertyList list(&owner, u"Report-Element"_s);
    list.AddItem(u"Height"_s, u"Höhe"_s, dfNumeric);
    list.AddItem(u"Width"_s, u"Breite"_s, dfNumeric);
    list.AddItem(u"Space"_s, u"Abstand"_s, dfNumeric);
    EXPECT_EQ(Captions(list), (QStringList{u"Abstand"_s, u"Breite"_s, u"Höhe"_s}));

    // The name is already there, so its entry takes the new caption and format and moves from the
    // second place to the last; the count stays at 3.
    TPropertyListItem *again = list.AddItem(u"Width"_s, u"Zbreite"_s, dfInteger);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(again->DisplayFormat(), dfInteger);
    EXPECT_EQ(Captions(list), (QStringList{u"Abstand"_s, u"Höhe"_s, u"Zbreite"_s}));
    // code-point order: upper case before lower case, umlauts after z
    list.AddItem(u"a"_s, u"abc"_s, dfString);
    list.AddItem(u"b"_s, u"Ärger"_s, dfString);
    EXPECT_EQ(Captions(list),
              (QStringList{u"Abstand"_s, u"Höhe"_s, u"Zbreite"_s, u"abc"_s, u"Ärger"_s}));

    EXPECT_EQ(list.ItemByName(u"Height"_s)->Owner(), &owner);
    EXPECT_EQ(list.ItemByName(u"height"_s), nullptr); // exact names
    list.RemoveItem(u"Height"_s);
    EXPECT_EQ(list.ItemByName(u"Height"_s), nullptr);
    // Five names were added and one removed, so the valid indexes are 0 to 3 and 4 is the first
    // one past the end.
    EXPECT_THROW(list.Items(4), EListError);
}

TEST(uPropertyListTest, MergeKeepsCommonEntriesWithBothOwners)
{
    TTestOwner first, second;
    TPropertyList a(&first, u"x"_s), b(&second, u"x"_s);
    for (const QString &n : {u"a"_s, u"b"_s, u"c"_s})
        a.AddItem(n, n, dfString);
    for (const QString &n : {u"b"_s, u"c"_s, u"d"_s})
        b.AddItem(n, n, dfString);
    // Works as an intersection: "a" is dropped because b lacks it, "d" is not taken over, and the
    // entries left in a gain the owner of b.
    a.Merge(b);
    EXPECT_EQ(Names(a), (QStringList{u"b"_s, u"c"_s}));
    for (const auto &item : a)
        EXPECT_EQ(item->Owners(), (QList<QObject *>{&first, &second}));
    a.Merge(b); // an owner is added once
    EXPECT_EQ(a.ItemByName(u"b"_s)->Owners().size(), 2);
}

TEST(uPropertyListTest, AssignCopiesEntriesForItsOwnOwner)
{
    TTestOwner first, second;
    TPropertyList source(&first, u"Quelle"_s);
    source.AddItem(u"Text"_s, u"Text"_s, dfString)->SetExpression(u"'a'"_s);
    int edited = 0;
    source.PropertyEdited = [&edited](TPropertyListItem *) { ++edited; };
    TPropertyList copy(&second, u"Ziel"_s);
    copy.AddItem(u"Other"_s, u"Other"_s, dfString);
    copy.Assign(source);
    // The target takes over owner and owner type from the source, and its former entry "Other" is
    // gone.
    EXPECT_EQ(copy.Owner(), &first);
    EXPECT_EQ(copy.OwnerType(), u"Quelle"_s);
    ASSERT_EQ(Names(copy), QStringList{u"Text"_s});
    EXPECT_EQ(copy.Items(0)->Expression(), u"'a'"_s);
    EXPECT_EQ(copy.Items(0)->Owner(), &first);
    // The entries are copied into new objects; the two lists do not share them.
    EXPECT_NE(copy.Items(0), source.Items(0));
    // The handler is copied too: called through the copy, it raises the same counter.
    copy.PropertyEdited(copy.Items(0));
    EXPECT_EQ(edited, 1);
}

TEST(uPropertyListTest, CurrentValueByDisplayFormat)
{
    // Dates are day numbers counted from 30 December 1899; 15 March 2023 is day 45000. The
    // fraction is the time of day, so 45000.75 is 18:00, which dfDate leaves out.
    const double day = QDate(1899, 12, 30).daysTo(QDate(2023, 3, 15));
    // Number formats follow German usage, so 1234.5 becomes "1.234,50", but a 64-bit integer keeps
    // plain digits even under dfNumeric. A period is year times 100 plus month, 202403 for
    // "03.2024", and 0 means the current one. In the account number 200012345 the leading 2 goes
    // behind the point and the rest, without its zeros, in front: "12345.2". For a filter only an
    // empty or a filled text matters.
    struct Case
    {
        const char *property;
        QVariant value;
        TDisplayFormat format;
        QString expected;
    } cases[] = {
        {"Amount", 1234.5, dfNumeric, u"1.234,50"_s},
        {"Number", 42, dfInteger, u"42"_s},
        {"Big", qint64(1) << 40, dfNumeric, u"1099511627776"_s},
        {"Text", u"Größe"_s, dfString, u"Größe"_s},
        {"AnsiText",
         QByteArray("Gr\xF6\xDF"
                    "e"),
         dfString, u"Größe"_s},
        {"Flag", true, dfString, u"1"_s},
        {"Kind", QVariant::fromValue(TTestOwner::mThree), dfString, u"2"_s},
        {"Number", 1, dfBoolean, u"Ja"_s},
        {"Number", 0, dfBoolean, u"Nein"_s},
        {"Flag", true, dfBoolean, u"Ja"_s},
        {"Number", 202403, dfPeriod, u"03.2024"_s},
        {"Number", 0, dfPeriod, u"Aktuell"_s},
        {"Number", 200012345, dfMorvekKonto, u"12345.2"_s},
        {"Text", u""_s, dfSQLFilter, u"inaktiv"_s},
        {"Text", u"KONTO > 5"_s, dfSQLFilter, u"aktiv"_s},
        {"Number", 2, dfOrderProp, u"taCenter"_s},
        {"Number", int(day), dfDate, u"15.03.2023"_s},
        {"Amount", day + 0.75, dfDate, u"15.03.2023"_s},
        {"Number", int(day), dfDateTime, u"15.03.2023 00:00"_s},
        {"Missing", 0, dfString, QString()},
    };
    for (const Case &c : cases) {
        TTestOwner owner;
        // For "Missing" this creates a dynamic property on the object. The entry still gives an
        // empty text, so it goes by declared properties only.
        owner.setProperty(c.property, c.value);
        TPropertyList list(&owner, u"x"_s);
        TPropertyListItem *item = list.AddItem(QString::fromLatin1(c.property), u"c"_s, c.format);
        EXPECT_EQ(item->CurrentValue(), c.expected) << c.property << " " << int(c.format);
        // Without an expression GetValue falls back to the property, so both calls must agree.
        EXPECT_EQ(item->GetValue(), c.expected);
    }
}

TEST(uPropertyListTest, StateIndexByPropertyKind)
{
    TTestOwner owner;
    TPropertyList list(&owner, u"x"_s);
    // Numbers give 2 and texts of both kinds give 1; bool, enum and an unknown property share 0.
    // The display format is the same throughout, so the index depends on the property type.
    struct Case
    {
        const char16_t *name;
        int expected;
    } cases[] = {{u"Number", 2},   {u"Amount", 2}, {u"Big", 2},  {u"Text", 1},
                 {u"AnsiText", 1}, {u"Flag", 0},   {u"Kind", 0}, {u"Missing", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(list.AddItem(QString::fromUtf16(c.name), u"c"_s, dfString)->StateIndex(),
                  c.expected)
            << QString::fromUtf16(c.name).toStdString();
}

TEST(uPropertyListTest, SetValueWritesEveryOwnerOnlyOnChange)
{
    TTestOwner first, second;
    first.SetAmount(3);
    second.SetAmount(7);
    // The setters above have counted as well, so the counters start again here.
    first.writes = second.writes = 0;
    TPropertyList list(&first, u"x"_s);
    TPropertyListItem *item = list.AddItem(u"Amount"_s, u"Betrag"_s, dfNumeric);
    item->AddOwner(&second);

    // The text is compared with the first owner alone: it matches 3, so nothing is written and the
    // second owner keeps its 7.
    item->SetValue(u"3,00"_s); // the first owner's value
    EXPECT_FALSE(item->Changed());
    EXPECT_EQ(first.writes + second.writes, 0);

    // The point groups thousands and the comma is the decimal sign, so this is 1234.5.
    item->SetValue(u"1.234,5"_s);
    EXPECT_TRUE(item->Changed());
    EXPECT_DOUBLE_EQ(first.Amount(), 1234.5);
    EXPECT_DOUBLE_EQ(second.Amount(), 1234.5);

    item->SetValue(u"kein Wert"_s); // not a number: 0
    EXPECT_DOUBLE_EQ(first.Amount(), 0);

    TPropertyListItem *text = list.AddItem(u"AnsiText"_s, u"Text"_s, dfString);
    text->SetValue(u"Öl"_s);
    // A byte array property receives the text in a one-byte encoding, where the umlaut is 0xD6,
    // and not as UTF-8.
    EXPECT_EQ(first.AnsiText(), QByteArray("\xD6l"));
    TPropertyListItem *kind = list.AddItem(u"Kind"_s, u"Art"_s, dfString);
    kind->SetValue(u"1"_s);
    EXPECT_EQ(first.Kind(), TTestOwner::mTwo);
}

TEST(uPropertyListTest, SetValueConvertsDatesPeriodsAndAccounts)
{
    const int day = int(QDate(1899, 12, 30).daysTo(QDate(2023, 3, 15)));
    TTestOwner owner;
    TPropertyList list(&owner, u"x"_s);

    list.AddItem(u"Number"_s, u"Periode"_s, dfPeriod)->SetValue(u"03.2024"_s);
    EXPECT_EQ(owner.Number(), 202403);
    // The comma is accepted as separator although the display uses a point. The 2 behind it
    // becomes the leading digit: 2 times 100000000 plus 12345.
    list.AddItem(u"Number"_s, u"Konto"_s, dfMorvekKonto)->SetValue(u"12345,2"_s);
    EXPECT_EQ(owner.Number(), 200012345);
    // a date goes into an integer property as its day number, into a float one as well
    list.AddItem(u"Number"_s, u"Datum"_s, dfDate)->SetValue(u"15.03.2023"_s);
    EXPECT_EQ(owner.Number(), day);
    list.AddItem(u"Amount"_s, u"Datum"_s, dfDate)->SetValue(u"15.03.2023"_s);
    EXPECT_DOUBLE_EQ(owner.Amount(), day);

    // a text the conversion cannot read raises and writes nothing
    owner.writes = 0;
    // The entry for Number was last added with dfDate, so the text is read as a date. A bad date
    // raises, unlike a bad number, which becomes 0.
    EXPECT_THROW(list.ItemByName(u"Number"_s)->SetValue(u"32.13.2023"_s), EConvertError);
    EXPECT_EQ(owner.writes, 0);

    // a read-only property is not written and nothing raises
    TPropertyListItem *fixed = list.AddItem(u"Fixed"_s, u"Fest"_s, dfInteger);
    EXPECT_NO_THROW(fixed->SetValue(u"5"_s));
    // Fixed reads the same member as Number, so a write would show up here.
    EXPECT_EQ(owner.Number(), day);
}

TEST(uPropertyListTest, FailedWriteIsTraced)
{
    TraceCapture trace;
    TTestOwner owner;
    TPropertyList list(&owner, u"x"_s);
    // Fixed has no WRITE function, so the value cannot be stored. The caller gets no exception;
    // the trace names the method, the text, the property and the reason.
    list.AddItem(u"Fixed"_s, u"Fest"_s, dfInteger)->SetValue(u"5"_s);
    EXPECT_TRUE(trace.Has(tkError, u"TPropertyListItem.SetValue(5)[Fixed]: Die Eigenschaft "
                                   u"kann nicht geschrieben werden."_s));
}

TEST(uPropertyListTest, ToggleGroupsSetAndClearTheirBits)
{
    // Under dfVisibility the bits 4 and 8 exclude each other: switching 4 on in 15 clears 8 and
    // gives 7, and switching 8 on in 7 clears 4 and gives 11. Other bits are just set or cleared,
    // as in 1 with 64, which gives 65. Under dfFrame 4 and 8 are independent, so mask 15 on 0
    // gives the full 15.
    struct Case
    {
        bool frame;
        int start;
        int mask;
        bool down;
        int expected;
    } cases[] = {
        {false, 15, 4, true, 7},   // last page on clears "not on the last page"
        {false, 15, 7, false, 8},  // all pages off
        {false, 7, 8, true, 11},   // not last clears "last page"
        {false, 0, 7, true, 7},    // all pages on
        {false, 1, 64, true, 65},  // never on the first page
        {false, 17, 16, false, 1}, // copies off
        {true, 0, 1, true, 1},     // frame top
        {true, 15, 2, false, 13},  // frame right off
        {true, 0, 15, true, 15},   // frame complete
    };
    for (const Case &c : cases) {
        TTestOwner first, second;
        first.SetNumber(c.start);
        second.SetNumber(c.start);
        TPropertyList list(&first, u"x"_s);
        TPropertyListItem *item =
            list.AddItem(u"Number"_s, u"Bits"_s, c.frame ? dfFrame : dfVisibility);
        // Both owners start with the same bits, and the checks below show that a toggle reaches
        // the two of them.
        item->AddOwner(&second);
        const bool changed =
            c.frame ? item->ToggleFrame(c.mask, c.down) : item->ToggleVisibility(c.mask, c.down);
        EXPECT_EQ(first.Number(), c.expected) << c.start << " mask " << c.mask;
        EXPECT_EQ(second.Number(), c.expected);
        EXPECT_EQ(changed, c.start != c.expected);
    }
}

TEST(uPropertyListTest, ValueOfAnExpression)
{
    TTestOwner owner;
    TPropertyList list(&owner, u"x"_s);
    TPropertyListItem *item = list.AddItem(u"Text"_s, u"Text"_s, dfString);
    owner.SetText(u"fest"_s);
    // The result is a number and is shown with two decimals although the entry has dfString.
    // CurrentValue ignores the expression and still reads the property.
    item->SetExpression(u"1+2"_s);
    EXPECT_EQ(item->GetValue(), u"3,00"_s);
    EXPECT_EQ(item->CurrentValue(), u"fest"_s);
    // An expression made of blanks counts as none, so the property shows through again.
    item->SetExpression(u"  "_s);
    EXPECT_EQ(item->GetValue(), u"fest"_s);
}

TEST(uPropertyListTest, StreamCarriesExpressionsUpToTheEndMarker)
{
    TTestOwner owner;
    TPropertyList list(&owner, u"x"_s);
    list.AddItem(u"Text"_s, u"Text"_s, dfString);
    list.AddItem(u"Number"_s, u"Zahl"_s, dfInteger);
    // Entries without an expression are not written, so this list gives the same bytes as an empty
    // one: the marker alone.
    EXPECT_EQ(Written(list), Strings({u"#END#"_s}));
    TPropertyList empty(&owner, u"x"_s);
    EXPECT_EQ(Written(empty), Strings({u"#END#"_s}));

    list.ItemByName(u"Number"_s)->SetExpression(u"{Seite}*2"_s);
    const QByteArray stream = Written(list);
    // Name and expression alternate until the marker, which stands where the next name would be.
    EXPECT_EQ(stream, Strings({u"Number"_s, u"{Seite}*2"_s, u"#END#"_s}));

    TTestOwner other;
    TPropertyList target(&other, u"x"_s);
    target.AddItem(u"Number"_s, u"Zahl"_s, dfInteger);
    target.AddItem(u"Text"_s, u"Text"_s, dfString);
    // an unknown name is skipped; reading stops after the marker
    QByteArray withUnknown = Strings({u"Gibtsnicht"_s, u"1"_s}) + stream + Strings({u"danach"_s});
    // QBuffer works on the given array and does not copy it, so withUnknown has to outlive the
    // buffer.
    QBuffer buffer(&withUnknown);
    buffer.open(QIODevice::ReadOnly);
    {
        TValueReader reader(buffer);
        target.Read(reader);
        // The reader must stand exactly behind the marker, because other data can follow in the
        // same stream.
        EXPECT_EQ(reader.ReadString(), u"danach"_s);
    }
    EXPECT_EQ(target.ItemByName(u"Number"_s)->Expression(), u"{Seite}*2"_s);
    EXPECT_TRUE(target.ItemByName(u"Text"_s)->Expression().isEmpty());
    // Reading finds entries by name and adds none. The order still comes from the captions, "Text"
    // before "Zahl", not from the stream.
    EXPECT_EQ(Names(target), (QStringList{u"Text"_s, u"Number"_s}));

    // a stream cut before its marker raises the reader's error
    QByteArray cut = stream.left(stream.size() - 3);
    // The three missing bytes belong to the last string, so the marker is incomplete and reading
    // cannot end normally.
    QBuffer cutBuffer(&cut);
    cutBuffer.open(QIODevice::ReadOnly);
    TValueReader cutReader(cutBuffer);
    EXPECT_THROW(target.Read(cutReader), Exception);
}

#include "uPropertyListTest.moc"

/*
 * Checks the table of personal fields and the text shown for each kind of value. Tests look a
 * field up by name, put one value at that position in an otherwise empty record, and compare the
 * formatted text. Position ties it together: a field's index in the table is also the index of its
 * value in the record.
 */
#include "balancepanel/uPersonalFields.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the first match. A missing name is reported with ADD_FAILURE because gtest's fatal
// assertions work only in functions returning void.
int fieldIndex(const QString &name)
{
    const auto &fields = PersonalFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name)
            return int(i);
    ADD_FAILURE() << "no field " << name.toStdString();
    return -1;
}

TPersonRecord recordWith(const QString &name, const QVariant &value)
{
    TPersonRecord record;
    // The list must reach full length before the assignment below, which writes by table index.
    for (int i = 0; i < PersonalFieldCount; ++i)
        record.Values.append(QVariant());
    record.Values[fieldIndex(name)] = value;
    return record;
}

} // namespace

TEST(PersonalFieldsTest, TableAndOfferedNames)
{
    const auto &fields = PersonalFields();
    ASSERT_EQ(int(fields.size()), 111);
    EXPECT_EQ(fields[88].Name, u"AC0-Code"_s);
    EXPECT_EQ(fields[107].Name, u"AC9-Wert"_s);
    EXPECT_EQ(fields[108].Name, u"OID-Firma"_s);
    // The last of the 111 entries has no name, which is why 110 names are offered below.
    EXPECT_TRUE(fields[110].Name.isEmpty());
    EXPECT_EQ(fields[26].Typ, pftDate);
    EXPECT_EQ(fields[16].Typ, pftYesNo);
    EXPECT_EQ(fields[17].Typ, pftNumber);
    // The old entry must be gone after filling: the count is exactly 110 and the first name is
    // Firma.
    QStringList names{u"alt"_s};
    QList<int> indexes;
    FillPersonalFieldNames(names, &indexes);
    ASSERT_EQ(names.size(), 110);
    EXPECT_EQ(names.first(), u"Firma"_s);
    EXPECT_EQ(names.last(), u"aktiv?"_s);
    EXPECT_EQ(indexes[57], 57);
}

TEST(PersonalFieldsTest, FieldTexts)
{
    struct Case
    {
        QString field;
        QVariant value;
        QString expected;
    };
    const Case cases[] = {
        {u"Personalnummer"_s, 4711, u"4711"_s},
        {u"Familienname"_s, u"Müller"_s, u"Müller"_s},
        {u"TeilzeitProzent"_s, 62.5, u"62,50"_s},
        {u"Grundgehalt"_s, 3456.789, u"3.456,79"_s},
        {u"ZeitWoche"_s, 38.5, u"38,5"_s},
        {u"Faktor"_s, 0.912, u"0,9"_s},
        {u"Geburtsdatum"_s, 0.0, u""_s},
        {u"Eintrittsdatum"_s, 45352.0, u"01.03.2024"_s},
        {u"Rentner?"_s, true, u"1"_s},
        {u"Kirchensteuer"_s, false, u"0"_s},
        {u"BeschäftArt"_s, 15, u"15"_s},
    };
    // Dates are day numbers: 45352 reads as 01.03.2024, while 0 means no date and gives an empty
    // text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        EXPECT_EQ(GetPersonalFieldText(recordWith(c.field, c.value), fieldIndex(c.field)),
                  c.expected);
    }
    // Two further fields show the digits of the same value: 15 gives 1 and 5.
    const TPersonRecord art = recordWith(u"BeschäftArt"_s, 15);
    EXPECT_EQ(GetPersonalFieldText(art, fieldIndex(u"BeschäftArt_1"_s)), u"1"_s);
    EXPECT_EQ(GetPersonalFieldText(art, fieldIndex(u"BeschäftArt_2"_s)), u"5"_s);
    TPersonRecord active;
    active.Active = 1;
    EXPECT_EQ(GetPersonalFieldText(active, fieldIndex(u"aktiv?"_s)), u"1"_s);
    active.Active = 2;
    EXPECT_EQ(GetPersonalFieldText(active, fieldIndex(u"aktiv?"_s)), u"0"_s);
    // a record without values and an index outside the table
    EXPECT_EQ(GetPersonalFieldText(TPersonRecord(), 1), u"0"_s);
    EXPECT_TRUE(GetPersonalFieldText(TPersonRecord(), 500).isEmpty());
    EXPECT_EQ(FormatDateOrEmpty(0), QString());
}

TEST(PersonalFieldsTest, NoPersonRecordsAreLoaded)
{
    // The list starts with three records, so the null pointer afterwards shows that the call
    // itself emptied it.
    auto list = std::make_unique<std::vector<TPersonRecord>>(3);
    LoadPersonList(list);
    EXPECT_EQ(list, nullptr);
}

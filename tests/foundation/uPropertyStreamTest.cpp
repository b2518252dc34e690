/*
 * Exercises writing a QObject's stored properties as a binary component record and reading such a
 * record back. registerTestRow tells the stream how to take the font apart, which numbers are
 * colours or enumerations, and how to set the caption; each test calls it before it streams
 * anything. written() turns a row into bytes, and readInto() feeds bytes to a row and returns the
 * list of problems met. The tests cover the byte layout, a full round trip, values that do not
 * fit, and records cut short.
 */
#include "foundation/uPropertyStream.h"

#include "foundation/uValueStream.h"

#include <QtCore/QBuffer>
#include <QtCore/QObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A font as a QtCore value: what the painting libraries register for QFont.
struct TTestFont
{
    QString Family;
    int Pixels = 11;
    bool Bold = false;
    // Compares family, pixels and boldness together, so one EXPECT_EQ covers the whole font.
    bool operator==(const TTestFont &) const = default;
};
Q_DECLARE_METATYPE(TTestFont)

class TStreamTestRow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Level MEMBER Level STORED true)
    Q_PROPERTY(bool Visible MEMBER Visible STORED true)
    Q_PROPERTY(TKind Kind MEMBER Kind STORED true)
    Q_PROPERTY(double Factor MEMBER Factor STORED true)
    Q_PROPERTY(QString Caption MEMBER Caption STORED true)
    Q_PROPERTY(QStringList Lines MEMBER Lines STORED true)
    Q_PROPERTY(int Color MEMBER Color STORED true)
    Q_PROPERTY(int Print MEMBER Print STORED true)
    Q_PROPERTY(TTestFont Font MEMBER Font STORED true)
    Q_PROPERTY(int FontColor MEMBER FontColor STORED true)
    Q_PROPERTY(int Scratch MEMBER Scratch STORED false)

public:
    // Q_ENUM gives the stream the key texts, so a row's Kind is recorded as the word rkSpace and
    // not as 0.
    enum TKind { rkSpace, rkText, rkSum };
    Q_ENUM(TKind)

    int Level = 0;
    bool Visible = true;
    TKind Kind = rkSpace;
    double Factor = 0;
    QString Caption;
    QStringList Lines;
    // White by default, which the layout test expects to find under its colour name.
    int Color = 0xFFFFFF;
    int Print = 0; // stored as an enumeration by name
    TTestFont Font;
    // The hints pair this with Font, so it travels inside the font's parts and not under its own
    // name.
    int FontColor = 0;
    int Scratch = 0;
};

namespace {

// Registration goes by meta type and meta object; since each test repeats it, none depends on
// another having run before.
void registerTestRow()
{
    TStreamFontType font;
    font.Parts = [](const QVariant &v) {
        const TTestFont f = v.value<TTestFont>();
        TFilerFont parts;
        parts.Name = f.Family;
        // Pixels go out as a negative height, 13 as -13, and Apply takes the absolute value to get
        // them back.
        parts.Height = -f.Pixels;
        parts.Style = f.Bold ? fsBold : 0u;
        return parts;
    };
    // Starts from the present font and overwrites just the parts flagged in given, so a record
    // with a height alone keeps family and boldness.
    font.Apply = [](const QVariant &v, const TFilerFont &parts, unsigned given) {
        TTestFont f = v.value<TTestFont>();
        if (given & ffpName)
            f.Family = parts.Name;
        if (given & ffpHeight)
            f.Pixels = qAbs(parts.Height);
        if (given & ffpStyle)
            f.Bold = parts.Style & fsBold;
        return QVariant::fromValue(f);
    };
    RegisterStreamFontType(QMetaType::fromType<TTestFont>(), font);
    TStreamHints hints;
    hints.Colors = {"Color"};
    hints.FontColors = {{"Font", "FontColor"}};
    // The position in the list is the number stored in Print: 0 is written as paNie, 1 as paImmer.
    hints.Enums = {{"Print", {u"paNie"_s, u"paImmer"_s}}};
    // Reading goes through this setter and not the plain property. The cast holds because the
    // hints are registered for the meta object of TStreamTestRow.
    hints.Setters = {{"Caption", [](QObject &o, const QVariant &v) {
                          static_cast<TStreamTestRow &>(o).Caption = v.toString().trimmed();
                      }}};
    RegisterStreamHints(TStreamTestRow::staticMetaObject, hints);
}

QByteArray written(const QObject &object)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TValueWriter w(buffer);
        WriteQObjectComponent(w, object);
        w.FlushBuffer();
    }
    return buffer.data();
}

// The class name stands before the properties, so it must be read first; ReadQObjectRecord carries
// on from there. The AtEnd check shows that the record was used up to its last byte.
QStringList readInto(const QByteArray &data, QObject &object, QString *className = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    TValueReader r(buffer);
    const QString name = ReadComponentClassName(r);
    if (className)
        *className = name;
    const QStringList problems = ReadQObjectRecord(r, object);
    EXPECT_TRUE(r.AtEnd());
    return problems;
}

} // namespace

TEST(PropertyStreamTest, RecordLayoutOfTheStoredProperties)
{
    registerTestRow();
    TStreamTestRow row;
    row.Level = 2;
    // The class declares no such property, so setProperty creates a dynamic one.
    row.setProperty("tag", 7);
    // Names carry their length in front: 0x0e stands for the 14 letters of TStreamTestRow.
    const QByteArray bytes = written(row);
    // "TPF0", class, empty name, Tag, the stored properties in declaration order
    ASSERT_TRUE(bytes.startsWith(QByteArray("TPF0\x0eTStreamTestRow\x00\x03Tag\x02\x07", 23)));
    // Gives the first position of a name, or -1 if it is absent, hence the comparisons with 0
    // below.
    const auto at = [&](const char *name) { return bytes.indexOf(QByteArray(name)); };
    EXPECT_LT(at("Level"), at("Visible"));
    EXPECT_LT(at("Visible"), at("Kind"));
    EXPECT_LT(at("Kind"), at("Lines.Strings"));
    EXPECT_LT(at("Color"), at("Font.Charset"));
    EXPECT_GE(at("clWhite"), 0);   // a colour with a name
    EXPECT_GE(at("rkSpace"), 0);   // a Qt enumeration by its key
    EXPECT_GE(at("paNie"), 0);     // an int stored as an enumeration
    EXPECT_LT(at("Caption"), 0);   // an empty text is left out
    EXPECT_LT(at("FontColor"), 0); // stored inside the font
    EXPECT_LT(at("Scratch"), 0);   // not stored
    // One zero ends the property list, the other the empty list of child components.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x00\x00", 2)));
}

TEST(PropertyStreamTest, PropertiesAndFontsRoundTripThroughHintsAndSetters)
{
    registerTestRow();
    TStreamTestRow row;
    // Too large for 16 bits, so the wider integer form is covered too.
    row.Level = 70000;
    row.Visible = false;
    row.Kind = TStreamTestRow::rkSum;
    row.Factor = 1.25;
    row.Caption = u"Löhne "_s;
    row.Lines = {u"a"_s, u"Überstunden"_s};
    row.Color = 0x123456;
    row.Print = 1;
    row.Font = {u"DejaVu Sans"_s, 13, true};
    row.FontColor = 0x000080;
    row.Scratch = 5;

    TStreamTestRow back;
    QString className;
    EXPECT_TRUE(readInto(written(row), back, &className).isEmpty());
    EXPECT_EQ(className, u"TStreamTestRow"_s);
    EXPECT_EQ(back.Level, 70000);
    EXPECT_FALSE(back.Visible);
    EXPECT_EQ(back.Kind, TStreamTestRow::rkSum);
    EXPECT_DOUBLE_EQ(back.Factor, 1.25);
    EXPECT_EQ(back.Caption, u"Löhne"_s); // through the registered setter
    EXPECT_EQ(back.Lines, row.Lines);
    EXPECT_EQ(back.Color, 0x123456);
    EXPECT_EQ(back.Print, 1);
    EXPECT_EQ(back.Font, row.Font);
    EXPECT_EQ(back.FontColor, 0x000080);
    // The source row held 5, but an unstored property leaves the target at its default.
    EXPECT_EQ(back.Scratch, 0);
}

TEST(PropertyStreamTest, UnknownAndUnfitValuesAreReportedAndTheRestIsTaken)
{
    registerTestRow();
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        TValueWriter w(buffer);
        // Builds the record by hand in the order the reader expects: signature, class, empty name,
        // pairs of property name and value, then the two list ends.
        w.WriteSignature();
        w.WriteStr("TStreamTestRow");
        w.WriteStr(QByteArray());
        w.WriteStr("Gibtsnicht");
        w.WriteInteger(1);
        w.WriteStr("Level");
        w.WriteString(u"drei"_s); // a value of the wrong kind
        w.WriteStr("Kind");
        w.WriteIdent(u"rkUnbekannt"_s);
        w.WriteStr("Font.Height");
        w.WriteInteger(-20); // a part alone changes only that part
        w.WriteStr("Factor");
        w.WriteInteger(3);
        w.WriteListEnd();
        w.WriteListEnd();
        w.FlushBuffer();
    }
    TStreamTestRow row;
    // Set beforehand so that the lone Font.Height of -20 shows its effect: 20 pixels, with Arial
    // and bold kept.
    row.Font = {u"Arial"_s, 11, true};
    const QStringList problems = readInto(data, row);
    // The problems come in record order. The height without its other parts and the integer 3 for
    // a double are accepted without a report.
    ASSERT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.at(0).contains(u"Gibtsnicht"_s));
    EXPECT_TRUE(problems.at(1).contains(u"Level"_s));
    EXPECT_TRUE(problems.at(2).contains(u"Kind"_s));
    EXPECT_EQ(row.Font, (TTestFont{u"Arial"_s, 20, true}));
    EXPECT_DOUBLE_EQ(row.Factor, 3);
}

TEST(PropertyStreamTest, TruncatedRecordsRaiseAtEveryCut)
{
    registerTestRow();
    TStreamTestRow row;
    row.Caption = u"Zeile"_s;
    row.Lines = {u"x"_s};
    const QByteArray bytes = written(row);
    // Runs from the empty record to one byte short of the whole. Each pass takes a new row, as a
    // broken read may already have set some properties.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        TStreamTestRow back;
        EXPECT_THROW(readInto(bytes.left(cut), back), EReadError) << "cut at " << cut;
    }
}

#include "uPropertyStreamTest.moc"

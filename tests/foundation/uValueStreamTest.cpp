/*
 * Checks the tagged binary format that TValueWriter produces and TValueReader takes back, by exact
 * bytes and by reading values again. Written() and ReadFrom() run a lambda over an in-memory
 * device; small device classes play a pipe, a full disk and a file that counts size queries. Both
 * stream classes buffer: written bytes reach the device when the buffer fills, at a flush or when
 * the writer ends, and an ending reader sets a seekable device back to its own position. The last
 * test cuts and damages a stream to show that reading raises and stays inside the data.
 */
#include "foundation/uValueStream.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---------------------------------------------------------------------------------
// Helpers

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The untagged short text used inside identifiers and sets: one length byte, then the characters,
// so "abc" becomes 03 61 62 63. The length has to fit into that byte.
QByteArray Str(const char *text)
{
    const QByteArray t(text);
    return char(t.size()) + t;
}

// Returns what write() put on the device. The flush comes before data() is read, since the writer
// holds bytes back in its own buffer. An exception from write() passes through to the test.
template <class F> QByteArray Written(F write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TValueWriter w(buffer);
        write(w);
        w.FlushBuffer();
    }
    return buffer.data();
}

// Returns the result by value, because reader and device end with this call. Exceptions pass
// through, which the EXPECT_THROW checks rely on.
template <class F> auto ReadFrom(const QByteArray &data, F read)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    TValueReader r(buffer);
    return read(r);
}

// Bit patterns are compared instead of values, because 0.0 == -0.0 holds and a NaN is not equal to
// itself.
quint64 Bits(double d)
{
    return std::bit_cast<quint64>(d);
}

// A pipe-like device: no size, no seeking.
class SequentialDevice : public QIODevice
{
public:
    explicit SequentialDevice(QByteArray data) : m_data(std::move(data)) { open(ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    // Hands out what is left, up to max. At the end n is 0, and the reader has to take a read that
    // brings nothing as the end of the data.
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, n);
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    // Kept here because pos() of a sequential QIODevice stays at 0.
    qint64 m_pos = 0;
};

class FailingDevice : public QIODevice
{
public:
    FailingDevice()
    {
        open(WriteOnly);
        setErrorString(u"Datenträger voll"_s);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Makes QIODevice::write() report failure; the writer is expected to quote the error string
    // set in the constructor.
    qint64 writeData(const char *, qint64) override { return -1; }
};

class ValueStreamTest : public ::testing::Test
{
};

// ---------------------------------------------------------------------------------
// Plain values

TEST_F(ValueStreamTest, IntegersTakeTheSmallestForm)
{
    // Tags 02, 03, 04 and 13 stand for 1, 2, 4 and 8 bytes, signed and little-endian. The signed
    // range decides: 127 fits into one byte, 128 needs two and becomes 03 80 00. 40000 is above
    // 32767 and so takes four bytes, 04 40 9c 00 00.
    const struct
    {
        qint64 value;
        const char *bytes;
    } cases[] = {
        {0, "0200"},
        {-1, "02ff"},
        {127, "027f"},
        {-128, "0280"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {-32768, "030080"},
        {32768, "0400800000"},
        {40000, "04409c0000"},
        {std::numeric_limits<qint32>::min(), "0400000080"},
        {qint64(1) << 31, "130000008000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray bytes = Written([&](TValueWriter &w) { w.WriteInteger(c.value); });
        EXPECT_EQ(bytes, Hex(c.bytes));
        EXPECT_EQ(ReadFrom(bytes, [](TValueReader &r) { return r.ReadInt64(); }), c.value);
    }
    // Where a 32-bit integer is expected, a wider value is refused, not cut.
    EXPECT_THROW(
        ReadFrom(Hex("130000008000000000"), [](TValueReader &r) { return r.ReadInteger(); }),
        EReadError);
}

TEST_F(ValueStreamTest, StringsChooseShortLongOrUtf8Form)
{
    // ASCII text of up to 255 characters takes tag 06 with one length byte, longer ASCII text tag
    // 0c with four. Any other character leads to tag 14, whose length counts UTF-8 bytes and not
    // characters: 300 letters and one two-byte umlaut make 302, written 2e 01 00 00.
    const QString s255(255, u'x');
    const QString s256(256, u'x');
    const QString umlautLong = QString(300, u'a') + u"ä"_s;
    const struct
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), Hex("0600")},
        {u"abc"_s, Hex("0603616263")},
        {s255, Hex("06ff") + QByteArray(255, 'x')},
        {s256, Hex("0c00010000") + QByteArray(256, 'x')},
        {u"ä"_s, Hex("1402000000c3a4")},
        {u"€"_s, Hex("1403000000e282ac")},
        {umlautLong, Hex("142e010000") + QByteArray(300, 'a') + Hex("c3a4")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(10).toStdString());
        const QByteArray bytes = Written([&](TValueWriter &w) { w.WriteString(c.text); });
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(ReadFrom(bytes, [](TValueReader &r) { return r.ReadString(); }), c.text);
    }
    // 8-bit text goes by the same rules, its Windows-1252 bytes becoming UTF-8.
    EXPECT_EQ(Written([](TValueWriter &w) { w.WriteAnsiString(QByteArray("\xE4\x80", 2)); }),
              Hex("1405000000c3a4e282ac"));
    // Pure ASCII gives the same short form as WriteString.
    EXPECT_EQ(Written([](TValueWriter &w) { w.WriteAnsiString("abc"); }), Hex("0603616263"));
}

TEST_F(ValueStreamTest, EveryStringFormIsReadBack)
{
    // Forms 06 and 0c are read as Windows-1252, so the byte e4 is an umlaut there. Form 14 holds
    // UTF-8, and form 12 holds little-endian UTF-16 with its length in code units, so a length of
    // 2 means four bytes.
    const struct
    {
        QByteArray bytes;
        QString text;
        // The literals below are split after \xE4 because a hex escape takes in all hex digits
        // that follow, and the A would become part of it.
        QByteArray ansi;
    } cases[] = {
        {Hex("0602e441"), u"äA"_s,
         QByteArray("\xE4"
                    "A")},
        {Hex("0c02000000e441"), u"äA"_s,
         QByteArray("\xE4"
                    "A")},
        {Hex("1403000000c3a441"), u"äA"_s,
         QByteArray("\xE4"
                    "A")},
        {Hex("1202000000e4004100"), u"äA"_s,
         QByteArray("\xE4"
                    "A")},
        {Hex("1201000000004e"), u"\u4E00"_s, QByteArray("?")}, // not in the code page
        {Hex("1200000000"), QString(), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(ReadFrom(c.bytes, [](TValueReader &r) { return r.ReadString(); }), c.text);
        EXPECT_EQ(ReadFrom(c.bytes, [](TValueReader &r) { return r.ReadAnsiString(); }), c.ansi);
    }
    // WriteString would choose the UTF-8 form for this text; WriteWideString keeps UTF-16.
    EXPECT_EQ(Written([](TValueWriter &w) { w.WriteWideString(u"äA"_s); }),
              Hex("1202000000e4004100"));
}

TEST_F(ValueStreamTest, ExtendedFloatsAreEncodedBitExactly)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Eight mantissa bytes with an explicit leading bit come first, then sign and exponent with a
    // bias of 16383, all little-endian. For -2.5 = -1.25 × 2^1 the mantissa starts with a0, and
    // exponent 4000 with the sign bit gives c000, stored as 00 c0. The smallest denormal double,
    // 2^-1074, has a normal exponent here: 16383 - 1074 = 3bcd.
    const struct
    {
        double value;
        const char *bytes;
    } cases[] = {
        {1.0, "0000000000000080ff3f"},
        {-2.5, "00000000000000a000c0"},
        {0.0, "00000000000000000000"},
        {-0.0, "00000000000000000080"},
        {1e300, "00e0ac0340e421bfe343"},
        {1e-300, "00c89ac717fe70ab1a3c"},
        {5e-324, "0000000000000080cd3b"},                  // smallest denormal
        {2.2250738585072014e-308, "0000000000000080013c"}, // smallest normal
        {1.7976931348623157e308, "00f8fffffffffffffe43"},
        {0.1, "00d0cccccccccccc fb3f"},
        {inf, "0000000000000080ff7f"},
        {-inf, "0000000000000080ffff"},
        {std::numeric_limits<double>::quiet_NaN(), "00000000000000c0ff7f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        QByteArray hex(c.bytes);
        hex.replace(' ', "");
        const QByteArray bytes = Written([&](TValueWriter &w) { w.WriteFloat(c.value); });
        EXPECT_EQ(bytes, Hex("05") + QByteArray::fromHex(hex));
        EXPECT_EQ(Bits(ReadFrom(bytes, [](TValueReader &r) { return r.ReadFloat(); })),
                  Bits(c.value));
    }
    // Every double round-trips, NaN payloads included.
    std::mt19937_64 random(20240611);
    // Random bit patterns spread over the exponents instead of crowding into one range of values.
    // The fixed seed gives the same patterns in each run, so a reported index can be reproduced.
    for (int i = 0; i < 2000; ++i) {
        const double d = std::bit_cast<double>(random());
        ASSERT_EQ(Bits(ExtendedToDouble(DoubleToExtended(d))), Bits(d)) << i;
    }
}

TEST_F(ValueStreamTest, ExtendedBeyondDoubleIsRoundedToNearestEven)
{
    const double one = 1.0;
    const double tiny = 5e-324;
    // A double keeps 53 of the 64 mantissa bits, so the low 11 are rounded away and 400 (hex) in
    // them is exactly half a unit. 0400 is a tie and falls back to the even 1.0, 0401 goes up one
    // unit, and 0c00 lies between one and two units and goes to the even two.
    const struct
    {
        const char *bytes;
        double expected;
    } cases[] = {
        {"abaaaaaaaaaaaaaafd3f", 1.0 / 3.0},
        {"00040000000000 80ff3f", one},                      // 1 + 2^-53: tie, stays even
        {"010400000000 0080ff3f", std::nextafter(one, 2.0)}, // just above the tie
        {"000c0000000000 80ff3f",
         std::nextafter(std::nextafter(one, 2.0), 2.0)}, // tie, rounds up to even
        {"fffffffffffffffffe43",
         std::numeric_limits<double>::infinity()}, // carries past the largest double
        {"0000000000000080fe7f", std::numeric_limits<double>::infinity()}, // 2^16383
        {"0000000000000080ffbf", -2.0 / 2},                                // -1
        {"0000000000000080cc3b", 0.0},      // 2^-1075: tie to even zero
        {"0100000000000080cc3b", tiny},     // just above it
        {"00000000000000c0cd3b", 2 * tiny}, // 1.5 × 2^-1074
        {"0000000000000080cdbb", -tiny},
        {"00000000000000800100", 0.0}, // far below any double
        {"01000000000000000000", 0.0}, // extended denormal
        {"00000000000000000100", 0.0}, // unnormal zero
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        QByteArray hex(c.bytes);
        hex.replace(' ', "");
        TExtended80 e{};
        const QByteArray raw = QByteArray::fromHex(hex);
        // The memcpy below reads ten bytes whatever the size is, so a mistyped case must stop
        // here.
        ASSERT_EQ(raw.size(), 10);
        std::memcpy(e.data(), raw.constData(), 10);
        EXPECT_EQ(Bits(ExtendedToDouble(e)), Bits(c.expected));
    }
    // A NaN whose payload lies below the double's bits stays a NaN.
    TExtended80 nan{};
    const QByteArray raw = Hex("0100000000000080ff7f");
    std::memcpy(nan.data(), raw.constData(), 10);
    // The set payload bit is among the 11 that a double cannot hold. Plain truncation would leave
    // a zero mantissa, and that pattern means infinity.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
}

TEST_F(ValueStreamTest, OtherValuesHaveTheirTags)
{
    // Booleans are bare tags, 08 and 09. A date is tag 11 with the eight bytes of a double. Raw
    // bytes carry neither tag nor length, so the reader has to know how many to ask for.
    const QByteArray bytes = Written([](TValueWriter &w) {
        w.WriteBoolean(false);
        w.WriteBoolean(true);
        w.WriteDate(1.5);
        w.WriteIdent(u"clWhite"_s);
        // The identifier True is written as the bare tag 09, the same byte as the boolean;
        // ReadIdent turns it back into its name.
        w.WriteIdent(u"True"_s);
        // The names of a set follow each other without a count, and an empty name, 00, ends them.
        // An empty set is therefore 0b 00.
        w.WriteSet({u"fsBold"_s, u"fsItalic"_s});
        w.WriteSet({});
        w.WriteListBegin();
        w.WriteListEnd();
        w.WriteRawBytes(Hex("aabb"));
    });
    EXPECT_EQ(bytes, Hex("0809") + Hex("11000000000000f83f") + Hex("07") + Str("clWhite") +
                         Hex("09") + Hex("0b") + Str("fsBold") + Str("fsItalic") + Hex("00") +
                         Hex("0b00") + Hex("0100") + Hex("aabb"));
    ReadFrom(bytes, [](TValueReader &r) {
        EXPECT_FALSE(r.ReadBoolean());
        EXPECT_TRUE(r.ReadBoolean());
        EXPECT_EQ(r.ReadDate(), 1.5);
        EXPECT_EQ(r.ReadIdent(), u"clWhite"_s);
        EXPECT_EQ(r.ReadIdent(), u"True"_s);
        EXPECT_EQ(r.ReadSet(), (QStringList{u"fsBold"_s, u"fsItalic"_s}));
        EXPECT_TRUE(r.ReadSet().isEmpty());
        r.ReadListBegin();
        // EndOfList only looks at the next byte; ReadListEnd still has to consume it.
        EXPECT_TRUE(r.EndOfList());
        r.ReadListEnd();
        EXPECT_EQ(r.ReadRawBytes(2), Hex("aabb"));
        EXPECT_TRUE(r.AtEnd());
        return 0;
    });
}

// An identifier given in ASCII is written as the same identifier given as a text.
TEST_F(ValueStreamTest, AsciiIdentifiersAreWrittenAsTextIdentifiers)
{
    // The different spellings of true and false matter because such names can have a tag of their
    // own; both methods must decide alike.
    for (const QString &ident : {u"clWhite"_s, u"true"_s, u"FALSE"_s, u"fpFixed"_s, u"X"_s}) {
        SCOPED_TRACE(ident.toStdString());
        const QByteArray latin1 = ident.toLatin1();
        EXPECT_EQ(Written([&](TValueWriter &w) { w.WriteAsciiIdent(latin1); }),
                  Written([&](TValueWriter &w) { w.WriteIdent(ident); }));
    }
    // One more than the length byte of an identifier can express, so it must be refused and not
    // cut.
    const QByteArray tooLong(256, 'x');
    EXPECT_THROW(Written([&](TValueWriter &w) { w.WriteAsciiIdent(tooLong); }), EWriteError);
}

TEST_F(ValueStreamTest, ReaderAcceptsRelatedFormsAndRefusesOthers)
{
    // Any integer width where an integer is expected; integers where a float is.
    EXPECT_EQ(ReadFrom(Hex("038000"), [](TValueReader &r) { return r.ReadInteger(); }), 128);
    EXPECT_EQ(ReadFrom(Hex("0400800000"), [](TValueReader &r) { return r.ReadInteger(); }), 32768);
    EXPECT_EQ(ReadFrom(Hex("02fe"), [](TValueReader &r) { return r.ReadFloat(); }), -2.0);
    EXPECT_EQ(ReadFrom(Hex("0f0000c03f"), [](TValueReader &r) { return r.ReadFloat(); }),
              1.5); // single

    // A wrong tag names what was expected and where.
    try {
        // The first value takes bytes 0 and 1 and the second bytes 2 to 6, so the unfitting
        // integer tag stands at 7. The message has to give the position of the tag, not of the
        // byte after it.
        ReadFrom(Hex("0200"
                     "0603616263"
                     "0205"),
                 [](TValueReader &r) {
                     r.ReadInteger();
                     r.ReadString();
                     return r.ReadString();
                 });
        FAIL() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_TRUE(e.Message().contains(u"Position 7"_s)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"Zeichenkette"_s)) << e.Message().toStdString();
    }
    EXPECT_THROW(ReadFrom(Hex("0700"), [](TValueReader &r) { return r.ReadBoolean(); }),
                 EReadError);
    EXPECT_THROW(ReadFrom(Hex("0603616263"), [](TValueReader &r) { return r.ReadFloat(); }),
                 EReadError);
    // A value can be skipped only if its tag tells its size, so an unknown tag has to raise.
    EXPECT_THROW(ReadFrom(Hex("ff"),
                          [](TValueReader &r) {
                              r.SkipValue();
                              return 0;
                          }),
                 EReadError);
}

TEST_F(ValueStreamTest, LengthsBeyondTheDataAreRefusedBeforeReading)
{
    // The length is the largest signed 32-bit number with three bytes behind it. Position 5 is the
    // place after tag and length, which shows that the refusal comes before any text is read.
    const QByteArray hugeLString = Hex("0cffffff7f") + "abc";
    try {
        ReadFrom(hugeLString, [](TValueReader &r) { return r.ReadString(); });
        FAIL() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_TRUE(e.Message().contains(u"Länge 2147483647"_s)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"Position 5"_s)) << e.Message().toStdString();
    }
    // All bits set: as a signed number this is -1, as an unsigned one it is far beyond the data.
    // Both readings must be refused.
    EXPECT_THROW(ReadFrom(Hex("14ffffffff"), [](TValueReader &r) { return r.ReadString(); }),
                 EReadError);
    // This length counts UTF-16 units, so doubling it to bytes exceeds a signed 32-bit number; the
    // check must not be fooled by an overflow.
    EXPECT_THROW(ReadFrom(Hex("12ffffff7f0000"), [](TValueReader &r) { return r.ReadString(); }),
                 EReadError);

    // A pipe has no known size: the reader only grows with what arrives.
    SequentialDevice pipe(Hex("0c00000040") + QByteArray(100, 'x'));
    // The text claims 40000000 (hex) bytes, one gibibyte, while 100 arrive. With no size to
    // compare, the error can come only when the data runs out.
    TValueReader r(pipe);
    EXPECT_THROW(r.ReadString(), EReadError);
}

// A seekable device that counts how often it is asked its size (a file answers with a system
// call).
class CountingDevice : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 size() const override
    {
        ++sizeCalls;
        return QBuffer::size();
    }
    // Mutable, because size() is const and still has to count.
    mutable int sizeCalls = 0;
};

TEST_F(ValueStreamTest, ReaderAsksTheSizeOnceNotForEveryString)
{
    QByteArray data;
    {
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        // Declared after out and so destroyed before it: the writer's last bytes reach the device
        // while that still exists. No explicit flush is made here.
        TValueWriter w(out);
        for (int i = 0; i < 1000; ++i)
            w.WriteString(u"Zeile %1"_s.arg(i));
    }
    CountingDevice device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    TValueReader r(device);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(r.ReadString(), u"Zeile %1"_s.arg(i));
    // A few calls are allowed, but one for each of the 1000 strings is ruled out.
    EXPECT_LE(device.sizeCalls, 3);

    // a length beyond the end is still refused
    CountingDevice damaged;
    // Announces 256 characters and holds two, so a remembered size must still catch the overrun.
    damaged.setData(Hex("0c00010000") + "xy");
    damaged.open(QIODevice::ReadOnly);
    TValueReader d(damaged);
    EXPECT_THROW(d.ReadString(), EReadError);
}

TEST_F(ValueStreamTest, ReaderPutsTheDeviceBackAfterTheLastValue)
{
    QBuffer buffer;
    buffer.setData(Hex("0205") + Hex("0603616263") + Hex("0207"));
    buffer.open(QIODevice::ReadOnly);
    {
        // The reader may have fetched all nine bytes at once. When it ends, the device must stand
        // at 2 + 5 = 7, after the two values read.
        TValueReader r(buffer);
        EXPECT_EQ(r.ReadInteger(), 5);
        EXPECT_EQ(r.ReadString(), u"abc"_s);
        EXPECT_EQ(r.Position(), 7);
    }
    EXPECT_EQ(buffer.pos(), 7);
    TValueReader again(buffer);
    // Position counts from the start of the device, not from where this reader began.
    EXPECT_EQ(again.Position(), 7);
    EXPECT_EQ(again.ReadInteger(), 7);
}

// Values of all lengths across many buffer fills, from a seekable device (read ahead in
// large pieces) and from a pipe: each value reads back, and the seekable device stands
// right after the last value read, in the middle of the data, once the reader is gone.
// The writer's buffer size changes when the bytes reach the device, never the bytes.
TEST_F(ValueStreamTest, LongStreamsReadBackWhateverTheBufferSizes)
{
    // The fixed seed keeps the text lengths, and with them the places where buffers end, the same
    // in each run.
    std::mt19937 rng(7);
    QStringList texts;
    // Lengths run from 0 to 1499, so empty, short and long forms all can occur; the letter changes
    // with i so that a mix-up of neighbours shows.
    for (int i = 0; i < 400; ++i)
        texts << QString(int(rng() % 1500), QChar(u'a' + i % 26));
    QByteArray small;
    {
        QBuffer device(&small);
        device.open(QIODevice::WriteOnly);
        TValueWriter w(device);
        for (int i = 0; i < texts.size(); ++i) {
            w.WriteString(texts[i]);
            // The integers pass through three widths: 0 takes one byte, 1000 to 32000 take two,
            // and from 33000 on four.
            w.WriteInteger(i * 1000);
        }
    }
    QByteArray large;
    {
        QBuffer device(&large);
        device.open(QIODevice::WriteOnly);
        TValueWriter w(device);
        // Far more than the first text of at most 1499 characters needs, so nothing may have
        // reached the device at the next check.
        w.SetBufferSize(1 << 16);
        w.WriteString(texts[0]);
        EXPECT_EQ(large.size(), 0); // still in the writer's buffer
        w.WriteInteger(0);
        for (int i = 1; i < texts.size(); ++i) {
            w.WriteString(texts[i]);
            w.WriteInteger(i * 1000);
        }
        // Checked while the writer still exists: a full buffer has to empty itself without waiting
        // for a flush or the end of the writer.
        EXPECT_GT(large.size(), 0);
    }
    // Guards the test itself: with too little data the comparisons would pass without the buffers
    // being refilled often.
    ASSERT_GT(small.size(), 3 * 16384);
    EXPECT_EQ(large, small);

    const int stopAt = 250;
    qint64 positionAtStop = 0;
    QBuffer seekable(&small);
    seekable.open(QIODevice::ReadOnly);
    {
        TValueReader r(seekable);
        for (int i = 0; i < stopAt; ++i) {
            ASSERT_EQ(r.ReadString(), texts[i]) << i;
            ASSERT_EQ(r.ReadInteger(), i * 1000) << i;
        }
        // Taken from the reader while it lives. Until it ends, the device itself may stand further
        // on because of the reading ahead.
        positionAtStop = r.Position();
    }
    EXPECT_EQ(seekable.pos(), positionAtStop);
    // A second reader on the same device goes on with text 250; a wrong resting place would show
    // at its first value.
    TValueReader rest(seekable);
    for (int i = stopAt; i < texts.size(); ++i) {
        ASSERT_EQ(rest.ReadString(), texts[i]) << i;
        ASSERT_EQ(rest.ReadInteger(), i * 1000) << i;
    }
    EXPECT_EQ(rest.Position(), small.size());

    // Same bytes without size or seeking, so values that lie across two fills must be joined from
    // what has arrived.
    SequentialDevice pipe(small);
    TValueReader fromPipe(pipe);
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(fromPipe.ReadString(), texts[i]) << i;
        ASSERT_EQ(fromPipe.ReadInteger(), i * 1000) << i;
    }
}

TEST_F(ValueStreamTest, WriteFailureIsReported)
{
    FailingDevice device;
    TValueWriter w(device);
    // Goes into the writer's buffer and so must not raise; the failure shows at the flush, when
    // the device is first used.
    w.WriteString(u"abc"_s);
    try {
        w.FlushBuffer();
        FAIL() << "no exception";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().contains(u"Datenträger voll"_s)) << e.Message().toStdString();
    }
}

// ---------------------------------------------------------------------------------
// Truncated and damaged streams

void WriteSample(TValueWriter &w)
{
    // ReadSample reads these values in the same order, so a change here needs the matching change
    // there. The integers differ in width, and the two texts take the UTF-8 and the long ASCII
    // form.
    w.WriteInteger(125);
    w.WriteInteger(-70000);
    w.WriteBoolean(true);
    w.WriteFloat(1234.5);
    w.WriteDate(45000.25);
    w.WriteString(u"Übersicht"_s);
    w.WriteString(QString(260, u'x'));
    w.WriteIdent(u"ptSpace"_s);
    w.WriteSet({u"fsBold"_s});
    w.WriteRawBytes(QByteArray(88, '\x11'));
    // the framing of a component record: signature, class, name, properties, children
    w.WriteSignature();
    w.WriteStr("TZeile");
    w.WriteStr(QByteArray());
    w.WriteStr("Caption");
    w.WriteString(u"Zeile"_s);
    // A property whose value is itself a list, so SkipValue has to pass over nested values.
    w.WriteStr("Lines.Strings");
    w.WriteListBegin();
    w.WriteString(u"a"_s);
    // The first end closes the list of Lines.Strings, the second the properties and the third the
    // children, of which there are none.
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteWideString(u"Ende"_s);
    w.WriteInteger(qint64(1) << 40);
}

void ReadSample(TValueReader &r)
{
    r.ReadInteger();
    r.ReadInteger();
    r.ReadBoolean();
    r.ReadFloat();
    r.ReadDate();
    r.ReadString();
    r.ReadString();
    r.ReadIdent();
    r.ReadSet();
    // Must match the 88 raw bytes of WriteSample, because the stream does not store their number.
    char block[88];
    r.Read(block, sizeof block);
    r.ReadSignature();
    r.ReadStr();
    r.ReadStr();
    // Reads name and value pairs until the end mark, which it leaves in place for ReadListEnd.
    // SkipValue takes the inner list together with its own end mark, so that mark does not stop
    // the loop.
    while (!r.EndOfList()) {
        r.ReadStr();
        r.SkipValue();
    }
    r.ReadListEnd();
    r.ReadListEnd();
    r.ReadString();
    r.ReadInt64();
}

TEST_F(ValueStreamTest, TruncatedOrDamagedStreamsRaiseAndStayInside)
{
    const QByteArray sample = Written(WriteSample);
    // The intact sample must read without error first; otherwise each cut below could raise merely
    // because the two sample functions disagree.
    ASSERT_NO_THROW(ReadFrom(sample, [](TValueReader &r) {
        ReadSample(r);
        return r.AtEnd();
    }));

    // Tries each shorter length, beginning with an empty stream. The last value is incomplete in
    // all of them, so each must raise.
    for (qsizetype cut = 0; cut < sample.size(); ++cut) {
        const QByteArray part = sample.left(cut);
        EXPECT_THROW(ReadFrom(part,
                              [](TValueReader &r) {
                                  ReadSample(r);
                                  return 0;
                              }),
                     EStreamError)
            << "cut at " << cut;
    }

    std::mt19937 random(4711);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<qsizetype> where(0, sample.size() - 1);
    // Drawn as int, since the standard does not allow character types in this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    int raised = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray damaged = sample;
        const qsizetype at = where(random);
        damaged[at] = static_cast<char>(byte(random));
        QBuffer buffer;
        buffer.setData(damaged);
        buffer.open(QIODevice::ReadOnly);
        TValueReader r(buffer);
        // An exception outside EStreamError is not caught here and fails the test. Raising none is
        // allowed: the changed byte may lie in text or raw data, or may be replaced by the same
        // value.
        try {
            ReadSample(r);
        } catch (const EStreamError &) {
            ++raised;
        }
        // Must hold whether or not an error was raised: a damaged length may not carry the reader
        // past the end of the data.
        EXPECT_LE(r.Position(), damaged.size()) << "flip " << i << " at " << at;
    }
    // Makes sure that at least some of the damage was noticed, since the loop alone would also
    // pass with a reader that never raises.
    EXPECT_GT(raised, 0);
}

} // namespace

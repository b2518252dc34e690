/*
 * Reads and writes single values as a tag byte followed by a little-endian payload, over any
 * QIODevice. The writer picks the smallest tag that holds a value and collects bytes in a buffer
 * that goes to the device when full or when the writer is destroyed. The reader fills its own
 * buffer ahead of need; the typed read methods take the tag, compare it with the kinds they accept
 * and then decode the payload. Lengths from the stream pass CheckLength before the bytes are
 * fetched, and damaged input ends in EReadError with the position. Colour and charset names are
 * translated through two tables.
 */
#include "foundation/uValueStream.h"

#include "platform/Codepages.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// Deeper nesting than this only comes from a damaged stream; it must not exhaust the stack.
constexpr int kMaxDepth = 64;
// Serves twice: as the writer's default flush threshold and as the least amount asked of a
// sequential device.
constexpr qint64 kBufferSize = 512;
// Caps one growth step of the read buffer and one step of SkipBytes at 1 MiB, so long data is
// handled piecewise.
constexpr qint64 kMaxChunk = 1 << 20;
// Least amount asked of a seekable device; the surplus costs nothing because the reader's
// destructor seeks back.
constexpr qint64 kReadAhead = 16384;

// One row of a name table. Both directions scan linearly, so with a repeated value or name the
// first row would win.
struct IdentEntry
{
    qint32 value;
    const char *ident;
};

// Builds the key of an indexed colour by setting the top bit, which makes it negative as qint32
// and keeps it apart from the plain colour values: Sys(15) is 0x8000000F, that is -2147483633.
constexpr qint32 Sys(int index)
{
    return static_cast<qint32>(0x80000000u | static_cast<quint32>(index));
}

// Plain colours hold red in the lowest byte and blue in the third, so clRed is 0x0000FF and clBlue
// 0xFF0000. Index 25 has no row and therefore no name.
const IdentEntry kColors[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys(0), "clScrollBar"},
    {Sys(1), "clBackground"},
    {Sys(2), "clActiveCaption"},
    {Sys(3), "clInactiveCaption"},
    {Sys(4), "clMenu"},
    {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},
    {Sys(7), "clMenuText"},
    {Sys(8), "clWindowText"},
    {Sys(9), "clCaptionText"},
    {Sys(10), "clActiveBorder"},
    {Sys(11), "clInactiveBorder"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"},
    {Sys(15), "clBtnFace"},
    {Sys(16), "clBtnShadow"},
    {Sys(17), "clGrayText"},
    {Sys(18), "clBtnText"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(20), "clBtnHighlight"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {Sys(23), "clInfoText"},
    {Sys(24), "clInfoBk"},
    {Sys(26), "clHotLight"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(29), "clMenuHighlight"},
    {Sys(30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

const IdentEntry kCharsets[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// The name is optional: with a null ident the call only tells whether the value is in the table.
// On a miss *ident keeps its old content.
template <size_t N> bool ValueToIdent(const IdentEntry (&table)[N], qint32 value, QString *ident)
{
    for (const IdentEntry &e : table) {
        if (e.value == value) {
            if (ident)
                *ident = QString::fromLatin1(e.ident);
            return true;
        }
    }
    return false;
}

// Compares without regard to case, so "CLRED" finds the same row as "clRed". Unknown text gives
// nullopt rather than 0, because 0 is a valid value in both tables.
template <size_t N>
std::optional<qint32> IdentToValue(const IdentEntry (&table)[N], const QString &ident)
{
    for (const IdentEntry &e : table) {
        if (ident.compare(QLatin1String(e.ident), Qt::CaseInsensitive) == 0)
            return e.value;
    }
    return std::nullopt;
}

// The tags ReadIntegerPayload can decode. Its default branch takes anything else for eight bytes,
// so callers check with this first.
bool IsIntegerType(TValueType t)
{
    return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
           t == TValueType::vaInt64;
}

// Integer tags count as floats too, so a whole number stored compactly can still be read as a
// float or date. ReadFloatPayload relies on this set: what it does not name itself goes on to the
// integer decoder.
bool IsFloatType(TValueType t)
{
    return IsIntegerType(t) || t == TValueType::vaExtended || t == TValueType::vaSingle ||
           t == TValueType::vaDouble || t == TValueType::vaDate || t == TValueType::vaCurrency;
}

// vaIdent is left out on purpose of the check: a name is not accepted where a text is expected.
// ReadTextPayload treats whatever is not one of the first three as vaWString.
bool IsStringType(TValueType t)
{
    return t == TValueType::vaString || t == TValueType::vaLString ||
           t == TValueType::vaUTF8String || t == TValueType::vaWString;
}

// Below 0x80 the bytes mean the same in Cp1252 and UTF-8, so such text needs no conversion. An
// empty array counts as ASCII.
bool IsAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// m (top bit set) shifted right by s bits, rounded to nearest, ties to even.
quint64 RoundShift(quint64 m, int s)
{
    if (s <= 0)
        return m;
    // With m below 2^64, a shift of more than 64 leaves less than one half, which rounds to 0.
    if (s > 64)
        return 0;
    // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case. The result is m
    // / 2^64, between one half and one: exactly 2^63 is the tie and goes to the even 0, anything
    // above gives 1.
    if (s == 64)
        return m > (quint64(1) << 63) ? 1 : 0;
    quint64 q = m >> s;
    // For s = 2, m ending in binary 0110 has quotient bits 01 and remainder 10, exactly half; the
    // quotient is odd, so it rises to 10. Ending in 0010 the quotient 00 is even and stays.
    const quint64 rem = m & ((quint64(1) << s) - 1);
    const quint64 half = quint64(1) << (s - 1);
    if (rem > half || (rem == half && (q & 1)))
        ++q;
    return q;
}

} // namespace

// ---------------------------------------------------------------------------------
// Extended floats

TExtended80 DoubleToExtended(double value)
{
    // Works on the bit pattern alone, so sign, infinities and denormals are carried over without
    // floating-point arithmetic. No rounding is needed: the 53 significant bits fit into the
    // 64-bit mantissa.
    const quint64 bits = std::bit_cast<quint64>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    quint64 mantissa = 0;
    int biased = 0;
    if (exponent == 0x7FF) {
        biased = 0x7FFF;
        // The extended format stores the leading 1 explicitly in bit 63, where a double only
        // implies it; the 52 fraction bits move up by 11 to sit right below.
        mantissa = (quint64(1) << 63) | (fraction << 11);
    } else if (exponent == 0) {
        // A zero fraction leaves mantissa and exponent at 0, which is zero in the extended format
        // as well; the sign is still added below, so -0.0 survives.
        if (fraction != 0) {
            // A double denormal is a normal extended number.
            const int shift = std::countl_zero(fraction);
            mantissa = fraction << shift;
            // A denormal is fraction * 2^-1074, and after the shift its leading bit stands at
            // 2^(-1011 - shift). For the smallest double, fraction 1, the shift is 63 and the
            // exponent -1074, stored as 15309.
            biased = -1011 - shift + 16383;
        }
    } else {
        biased = exponent - 1023 + 16383;
        mantissa = (quint64(1) << 63) | (fraction << 11);
    }
    TExtended80 out{};
    // Byte order is fixed here and not left to the machine: mantissa in bytes 0 to 7, sign and
    // exponent in bytes 8 and 9.
    qToLittleEndian<quint64>(mantissa, out.data());
    qToLittleEndian<quint16>(static_cast<quint16>((negative ? 0x8000 : 0) | biased),
                             out.data() + 8);
    return out;
}

// Reverses DoubleToExtended and also accepts values a double cannot hold: too large becomes
// infinity, too small is rounded to a denormal or zero, the rest to nearest even. A finite double
// written by WriteFloat comes back unchanged.
double ExtendedToDouble(const TExtended80 &bytes)
{
    quint64 mantissa = qFromLittleEndian<quint64>(bytes.data());
    const int signExp = qFromLittleEndian<quint16>(bytes.data() + 8);
    const quint64 sign = (signExp & 0x8000) ? (quint64(1) << 63) : 0;
    const int biased = signExp & 0x7FFF;
    const quint64 infinity = quint64(0x7FF) << 52;

    if (biased == 0x7FFF) {
        // The explicit leading bit is masked off first, since it says nothing about infinity or
        // NaN; only the remaining bits decide.
        const quint64 fraction = mantissa & ~(quint64(1) << 63);
        if (fraction == 0)
            return std::bit_cast<double>(sign | infinity);
        quint64 payload = fraction >> 11;
        if (payload == 0)
            payload = quint64(1) << 51; // keep it a NaN
        return std::bit_cast<double>(sign | infinity | payload);
    }
    if (mantissa == 0)
        return std::bit_cast<double>(sign);

    // Shifting the leading bit up to position 63 gives RoundShift the form it requires. The
    // exponent drops by the same count, so the number stays the same.
    const int lz = std::countl_zero(mantissa);
    mantissa <<= lz;
    // Unbiased exponent of the leading bit; extended denormals have exponent 1 - bias.
    const int e = (biased == 0 ? 1 : biased) - 16383 - lz;
    if (e > 1023)
        return std::bit_cast<double>(sign | infinity);
    if (e >= -1022) {
        const quint64 r = RoundShift(mantissa, 11); // 2^52 .. 2^53, a carry moves into the exponent
        // Here r still contains the leading 1 as 2^52, which adds one to the exponent field; that
        // is why 1022 is added and not 1023. For 1.0, e is 0 and r is 2^52, giving field 1023. A
        // rounding carry to 2^53 raises the field once more, at e = 1023 up to infinity.
        return std::bit_cast<double>(sign | ((quint64(e + 1022) << 52) + r));
    }
    // Below the normal range the exponent field is 0 and the mantissa gives up one more bit for
    // each step of e: e = -1023 shifts by 12, so 2^63 becomes 2^51. Rounding up to 2^52 yields the
    // smallest normal number by itself.
    return std::bit_cast<double>(sign | RoundShift(mantissa, -1011 - e));
}

// False means that the colour has no name here, so the caller still has to store the number
// itself.
bool ColorToIdent(qint32 color, QString *ident)
{
    return ValueToIdent(kColors, color, ident);
}
// Knows names only; a number given as text results in nullopt.
std::optional<qint32> IdentToColor(const QString &ident)
{
    return IdentToValue(kColors, ident);
}
bool CharsetToIdent(qint32 charset, QString *ident)
{
    return ValueToIdent(kCharsets, charset, ident);
}
// Case does not matter, as with colours, and an unknown name gives nullopt.
std::optional<qint32> IdentToCharset(const QString &ident)
{
    return IdentToValue(kCharsets, ident);
}

// ---------------------------------------------------------------------------------
// Writer

TValueWriter::TValueWriter(QIODevice &device)
    : m_device(device), m_bufferSize(kBufferSize),
      m_position(device.isSequential() ? 0 : device.pos())
{
    m_buffer.reserve(kBufferSize);
}

// A threshold of 1 sends each Write to the device at once. Memory reserved in advance is limited
// to 16 MiB even if the threshold is higher; beyond that the buffer grows with the data. Nothing
// is flushed here, the new limit takes effect with the next Write.
void TValueWriter::SetBufferSize(qint64 bytes)
{
    m_bufferSize = std::max<qint64>(bytes, 1);
    m_buffer.reserve(size_t(std::min<qint64>(m_bufferSize, 1 << 24)));
}

// An exception must not leave a destructor, so a write error in this last flush reaches the trace
// only and the code using the writer does not see it.
TValueWriter::~TValueWriter()
{
    try {
        FlushBuffer();
    } catch (const Exception &e) {
        Platform::Trace(1, QStringLiteral("TValueWriter: %1").arg(e.Message()), e.Location());
    }
}

void TValueWriter::FlushBuffer()
{
    if (m_buffer.empty())
        return;
    const qint64 size = qint64(m_buffer.size());
    const qint64 written = m_device.write(m_buffer.data(), size);
    // Emptied before the result is judged: after a failure the same bytes are not sent again by a
    // later flush or by the destructor.
    m_buffer.clear();
    // A short write counts as failure just like -1. The position reported is where the buffer
    // began plus what the device did take.
    if (written != size)
        throw EWriteError(
            QStringLiteral("Fehler beim Schreiben des Datenstroms bei Position %1: %2")
                .arg(m_position - size + std::max<qint64>(written, 0))
                .arg(m_device.errorString()));
}

void TValueWriter::Write(const void *data, qint64 count)
{
    if (count <= 0)
        return;
    const char *bytes = static_cast<const char *>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    // Counts bytes when they are buffered, not when they reach the device. It must advance before
    // the flush, which subtracts the buffer size from it to find the start of the block.
    m_position += count;
    if (qint64(m_buffer.size()) >= m_bufferSize)
        FlushBuffer();
}

void TValueWriter::WriteValue(TValueType type)
{
    const quint8 tag = static_cast<quint8>(type);
    Write(&tag, 1);
}

// Takes the narrowest signed form: 127 needs two bytes with its tag, 128 already three as vaInt16,
// and 40000 five as vaInt32 because 16 bits end at 32767. Readers must therefore accept each
// integer tag, whatever type the value had.
void TValueWriter::WriteInteger(qint64 value)
{
    uchar bytes[8];
    if (value >= -128 && value <= 127) {
        WriteValue(TValueType::vaInt8);
        bytes[0] = static_cast<uchar>(static_cast<qint8>(value));
        Write(bytes, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(TValueType::vaInt16);
        qToLittleEndian<qint16>(static_cast<qint16>(value), bytes);
        Write(bytes, 2);
    } else if (value >= std::numeric_limits<qint32>::min() &&
               value <= std::numeric_limits<qint32>::max()) {
        WriteValue(TValueType::vaInt32);
        qToLittleEndian<qint32>(static_cast<qint32>(value), bytes);
        Write(bytes, 4);
    } else {
        WriteValue(TValueType::vaInt64);
        qToLittleEndian<qint64>(value, bytes);
        Write(bytes, 8);
    }
}

void TValueWriter::WriteBoolean(bool value)
{
    WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

// Stored as ten-byte extended even for whole numbers; no shorter form is chosen.
void TValueWriter::WriteFloat(double value)
{
    WriteValue(TValueType::vaExtended);
    const TExtended80 bytes = DoubleToExtended(value);
    Write(bytes.data(), 10);
}

// Keeps the eight bytes of the double as they are, under a tag of its own; only this tag
// distinguishes a date from a number in the stream.
void TValueWriter::WriteDate(TDateTime value)
{
    WriteValue(TValueType::vaDate);
    uchar bytes[8];
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes);
    Write(bytes, 8);
}

// Layout is tag, 32-bit byte count, bytes. The size check comes before the tag so that a refused
// text leaves nothing in the stream.
void TValueWriter::WriteLongText(TValueType type, const QByteArray &bytes)
{
    if (bytes.size() > std::numeric_limits<qint32>::max())
        throw EWriteError(
            QStringLiteral("Text zu lang für den Datenstrom (%1 Bytes).").arg(bytes.size()));
    WriteValue(type);
    uchar len[4];
    qToLittleEndian<qint32>(static_cast<qint32>(bytes.size()), len);
    Write(len, 4);
    WriteRawBytes(bytes);
}

// Three forms are possible: ASCII up to 255 characters with a one-byte length, longer ASCII with a
// four-byte length, anything else as UTF-8. A text of 255 characters is vaString, one of 256
// vaLString; the empty text is a vaString of length 0.
void TValueWriter::WriteString(const QString &value)
{
    const bool ascii =
        std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        WriteLongText(TValueType::vaUTF8String, value.toUtf8());
    } else if (value.size() < 256) {
        WriteValue(TValueType::vaString);
        WriteStr(value.toLatin1());
    } else {
        WriteLongText(TValueType::vaLString, value.toLatin1());
    }
}

// Chooses the same forms as WriteString for text already held as Cp1252 bytes. Non-ASCII goes
// through Unicode, so the byte E4 for ä is stored as C3 A4 in UTF-8, and ReadAnsiString converts
// it back.
void TValueWriter::WriteAnsiString(const QByteArray &value)
{
    if (!IsAscii(value)) {
        WriteLongText(TValueType::vaUTF8String, Cp1252::toUnicode(value).toUtf8());
    } else if (value.size() < 256) {
        WriteValue(TValueType::vaString);
        WriteStr(value);
    } else {
        WriteLongText(TValueType::vaLString, value);
    }
}

// The length field counts UTF-16 units, not bytes; the limit of half the 32-bit range keeps the
// byte count within that range as well.
void TValueWriter::WriteWideString(const QString &value)
{
    if (value.size() > std::numeric_limits<qint32>::max() / 2)
        throw EWriteError(
            QStringLiteral("Text zu lang für den Datenstrom (%1 Zeichen).").arg(value.size()));
    WriteValue(TValueType::vaWString);
    uchar bytes[4];
    qToLittleEndian<qint32>(static_cast<qint32>(value.size()), bytes);
    Write(bytes, 4);
    for (QChar c : value) {
        qToLittleEndian<quint16>(c.unicode(), bytes);
        Write(bytes, 2);
    }
}

// The two truth values become bare tags, which ReadBoolean can read too. Their spelling is not
// kept: "TRUE" is returned by ReadIdent as "True".
void TValueWriter::WriteIdent(const QString &ident)
{
    if (ident.compare(u"False", Qt::CaseInsensitive) == 0) {
        WriteValue(TValueType::vaFalse);
    } else if (ident.compare(u"True", Qt::CaseInsensitive) == 0) {
        WriteValue(TValueType::vaTrue);
    } else {
        WriteValue(TValueType::vaIdent);
        WriteStr(Cp1252::fromUnicode(ident));
    }
}

// Does the same as WriteIdent without the code page conversion. The bytes are stored as passed,
// and ReadIdent interprets them as Cp1252.
void TValueWriter::WriteAsciiIdent(QByteArrayView ident)
{
    if (ident.compare("False", Qt::CaseInsensitive) == 0) {
        WriteValue(TValueType::vaFalse);
    } else if (ident.compare("True", Qt::CaseInsensitive) == 0) {
        WriteValue(TValueType::vaTrue);
    } else {
        WriteValue(TValueType::vaIdent);
        WriteStr(ident);
    }
}

// Names follow each other without tags until an empty one. An empty entry in the list has to be
// dropped, since it would end the set early and the names after it would be taken for the next
// value.
void TValueWriter::WriteSet(const QStringList &idents)
{
    WriteValue(TValueType::vaSet);
    for (const QString &ident : idents) {
        if (!ident.isEmpty())
            WriteStr(Cp1252::fromUnicode(ident));
    }
    WriteStr(QByteArray());
}

// The length has a single byte, hence the limit of 255. No tag is written; that is up to the
// caller.
void TValueWriter::WriteStr(QByteArrayView value)
{
    if (value.size() > 255)
        throw EWriteError(QStringLiteral("Bezeichner zu lang für den Datenstrom: %1")
                              .arg(Cp1252::toUnicode(value.first(40).toByteArray())));
    const quint8 len = static_cast<quint8>(value.size());
    Write(&len, 1);
    Write(value.data(), value.size());
}

// Goes out without a tag, so it has to be read with ReadSignature at the same place and not as a
// value.
void TValueWriter::WriteSignature()
{
    Write("TPF0", 4);
}

// ---------------------------------------------------------------------------------
// Reader

TValueReader::TValueReader(QIODevice &device)
    : m_device(device), m_origin(device.isSequential() ? 0 : device.pos()),
      m_sequential(device.isSequential()), m_size(m_sequential ? -1 : device.size())
{}

// Seeks only if the device really stands elsewhere, and leaves a closed one alone. Bytes read
// ahead from a sequential device stay in this buffer, so its later values must be read through the
// same reader.
TValueReader::~TValueReader()
{
    // Hand back what the buffer took ahead, so the device stands after the last value.
    if (!m_sequential && m_device.isOpen() && m_device.pos() != Position())
        m_device.seek(Position());
}

// Makes count unread bytes available at m_pos and returns false if the device ends first; what did
// arrive stays readable. The buffer may be moved or reallocated, so pointers into it are invalid
// after the call.
bool TValueReader::Fill(qint64 count)
{
    if (m_buffer.size() - m_pos >= count)
        return true;
    if (m_pos > 0) {
        // The unread rest moves to the front within the buffer's memory, which stays
        // allocated for the next read.
        const qint64 rest = m_buffer.size() - m_pos;
        char *data = m_buffer.data();
        std::memmove(data, data + m_pos, size_t(rest));
        m_buffer.resize(rest);
        // Origin and offset change together, so the logical position stays put: origin 100 and
        // offset 40 become origin 140 and offset 0.
        m_origin += m_pos;
        m_pos = 0;
    }
    // A device that can seek back (the destructor hands back what was read ahead) is read
    // in larger pieces than a sequential one, which cannot be given anything back.
    const qint64 least = m_sequential ? kBufferSize : kReadAhead;
    // Grow only by what arrives, so a wild length cannot allocate ahead of the data.
    while (m_buffer.size() < count && !m_eof) {
        // If 4 bytes are missing, a seekable device is asked for 16384; if 5 MiB are missing, it
        // is asked for 1 MiB per round.
        const qint64 want = std::clamp<qint64>(count - m_buffer.size(), least, kMaxChunk);
        const qint64 old = m_buffer.size();
        m_buffer.resize(old + want);
        const qint64 got = m_device.read(m_buffer.data() + old, want);
        // Cuts off the part the device did not fill; an error of -1 counts as no bytes and, like
        // the end of data, stops the loop.
        m_buffer.resize(old + std::max<qint64>(got, 0));
        if (got <= 0)
            m_eof = true;
    }
    return m_buffer.size() >= count;
}

// -1 stands for unknown, as a sequential device has no size. The result never falls below 0, even
// if the position has passed the remembered size.
qint64 TValueReader::BytesLeft() const
{
    if (m_sequential)
        return -1;
    return std::max<qint64>(0, m_size - Position());
}

// Must come before each access to m_buffer at m_pos, and the data pointer may only be fetched
// afterwards.
void TValueReader::Need(qint64 count, const QString &what)
{
    if (!Fill(count))
        throw EReadError(QStringLiteral("Der Datenstrom endet unerwartet bei Position %1 (%2).")
                             .arg(Position())
                             .arg(what));
}

// Refuses an impossible length before memory is taken for it: 100 bytes announced with 60 left is
// an error at once. For a sequential device only a negative length can be recognised here; too
// long a one shows up in Need.
void TValueReader::CheckLength(qint64 length, const QString &what)
{
    qint64 left = BytesLeft();
    if (length >= 0 && left >= 0 && length > left) {
        // the size is taken once (asking a file for it is a system call); a device that grew
        // since is asked again before a length is refused
        m_size = m_device.size();
        left = BytesLeft();
    }
    if (length < 0 || (left >= 0 && length > left))
        throw EReadError(QStringLiteral("Ungültige Länge %1 im Datenstrom bei Position %2 (%3).")
                             .arg(length)
                             .arg(Position())
                             .arg(what));
}

quint8 TValueReader::ReadByte(const QString &what)
{
    Need(1, what);
    return static_cast<quint8>(m_buffer.at(m_pos++));
}

void TValueReader::ThrowBadValue(TValueType found, const QString &expected, qint64 at)
{
    throw EReadError(
        QStringLiteral("Ungültiger Wert im Datenstrom bei Position %1: Kennung %2, erwartet %3.")
            .arg(at)
            .arg(static_cast<int>(found))
            .arg(expected));
}

// Has to try reading to know, so on a sequential device it may wait for data and take bytes ahead.
bool TValueReader::AtEnd()
{
    return !Fill(1);
}

void TValueReader::Read(void *data, qint64 count)
{
    if (count <= 0)
        return;
    CheckLength(count, QStringLiteral("Rohdaten"));
    Need(count, QStringLiteral("Rohdaten"));
    std::memcpy(data, m_buffer.constData() + m_pos, count);
    m_pos += count;
}

QByteArray TValueReader::ReadRawBytes(qint64 count)
{
    if (count <= 0)
        return {};
    CheckLength(count, QStringLiteral("Rohdaten"));
    Need(count, QStringLiteral("Rohdaten"));
    QByteArray out(m_buffer.constData() + m_pos, count);
    m_pos += count;
    return out;
}

// Looks at the tag without consuming it, so the next read method sees it again. At the end of the
// stream it raises instead of returning a marker; AtEnd tests for that.
TValueType TValueReader::NextValue()
{
    Need(1, QStringLiteral("Kennung"));
    return static_cast<TValueType>(static_cast<quint8>(m_buffer.at(m_pos)));
}

// The byte is cast unchecked, so the result may be no known tag. Rejecting it is left to the
// caller.
TValueType TValueReader::ReadValue()
{
    return static_cast<TValueType>(ReadByte(QStringLiteral("Kennung")));
}

void TValueReader::ReadListBegin()
{
    // Taken before the tag is consumed, so that the error names the place where the value starts.
    // The other typed readers do the same.
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (t != TValueType::vaList)
        ThrowBadValue(t, QStringLiteral("Listenanfang"), at);
}

void TValueReader::ReadListEnd()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    // A list is closed by the vaNull tag, the same one that ReadIdent returns as "Null".
    if (t != TValueType::vaNull)
        ThrowBadValue(t, QStringLiteral("Listenende"), at);
}

qint64 TValueReader::ReadIntegerPayload(TValueType type)
{
    const QString what = QStringLiteral("Ganzzahl");
    // Checks for n bytes, steps over them and returns where they began. The pointer is good only
    // until the next Fill, so each case decodes it immediately.
    auto p = [&](qint64 n) {
        Need(n, what);
        const char *data = m_buffer.constData() + m_pos;
        m_pos += n;
        return data;
    };
    switch (type) {
    case TValueType::vaInt8:
        return static_cast<qint8>(*p(1));
    case TValueType::vaInt16:
        return qFromLittleEndian<qint16>(p(2));
    case TValueType::vaInt32:
        return qFromLittleEndian<qint32>(p(4));
    default:
        return qFromLittleEndian<qint64>(p(8));
    }
}

qint32 TValueReader::ReadInteger()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (!IsIntegerType(t))
        ThrowBadValue(t, QStringLiteral("Ganzzahl"), at);
    const qint64 v = ReadIntegerPayload(t);
    // A 64-bit value out of range is an error and is not cut to 32 bits. It has been consumed by
    // then, although the message names its start.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        ThrowBadValue(t, QStringLiteral("Ganzzahl mit 32 Bit"), at);
    return static_cast<qint32>(v);
}

qint64 TValueReader::ReadInt64()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (!IsIntegerType(t))
        ThrowBadValue(t, QStringLiteral("Ganzzahl"), at);
    return ReadIntegerPayload(t);
}

bool TValueReader::ReadBoolean()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (t != TValueType::vaTrue && t != TValueType::vaFalse)
        ThrowBadValue(t, QStringLiteral("Wahrheitswert"), at);
    return t == TValueType::vaTrue;
}

// Expects the tag to be consumed and to have passed IsFloatType.
double TValueReader::ReadFloatPayload(TValueType type)
{
    const QString what = QStringLiteral("Gleitkommazahl");
    switch (type) {
    case TValueType::vaExtended: {
        Need(10, what);
        TExtended80 bytes;
        std::memcpy(bytes.data(), m_buffer.constData() + m_pos, 10);
        m_pos += 10;
        return ExtendedToDouble(bytes);
    }
    case TValueType::vaSingle: {
        Need(4, what);
        const quint32 bits = qFromLittleEndian<quint32>(m_buffer.constData() + m_pos);
        m_pos += 4;
        return std::bit_cast<float>(bits);
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
        Need(8, what);
        const quint64 bits = qFromLittleEndian<quint64>(m_buffer.constData() + m_pos);
        m_pos += 8;
        return std::bit_cast<double>(bits);
    }
    case TValueType::vaCurrency: {
        Need(8, what);
        const qint64 scaled = qFromLittleEndian<qint64>(m_buffer.constData() + m_pos);
        m_pos += 8;
        // Currency is an integer count of ten-thousandths: 123456 stands for 12.3456.
        return static_cast<double>(scaled) / 10000.0;
    }
    default:
        return static_cast<double>(ReadIntegerPayload(type));
    }
}

double TValueReader::ReadFloat()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (!IsFloatType(t))
        ThrowBadValue(t, QStringLiteral("Gleitkommazahl"), at);
    return ReadFloatPayload(t);
}

// Accepts the same tags as ReadFloat, so a date stored as a whole number or plain float is read as
// well; the tag vaDate is not required.
TDateTime TValueReader::ReadDate()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (!IsFloatType(t))
        ThrowBadValue(t, QStringLiteral("Datum"), at);
    return ReadFloatPayload(t);
}

QByteArray TValueReader::ReadLongBytes(const QString &what)
{
    Need(4, what);
    const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData() + m_pos);
    m_pos += 4;
    // Needed although ReadRawBytes checks too: that method returns an empty array for a negative
    // count, which would hide a damaged length.
    CheckLength(length, what);
    return ReadRawBytes(length);
}

QString TValueReader::ReadTextPayload(TValueType type)
{
    const QString what = QStringLiteral("Zeichenkette");
    switch (type) {
    case TValueType::vaString:
        return Cp1252::toUnicode(ReadStr());
    case TValueType::vaLString:
        return Cp1252::toUnicode(ReadLongBytes(what));
    case TValueType::vaUTF8String:
        return QString::fromUtf8(ReadLongBytes(what));
    default: { // vaWString: count of UTF-16 units
        Need(4, what);
        const qint32 units = qFromLittleEndian<qint32>(m_buffer.constData() + m_pos);
        m_pos += 4;
        // A negative count is passed on undoubled so the message shows the number found in the
        // stream. The product is formed in 64 bits because twice a large count would overflow
        // qint32.
        CheckLength(units < 0 ? units : qint64(units) * 2, what);
        const QByteArray bytes = ReadRawBytes(qint64(units) * 2);
        QString text(units, Qt::Uninitialized);
        for (qint32 i = 0; i < units; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
        return text;
    }
    }
}

QString TValueReader::ReadString()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (!IsStringType(t))
        ThrowBadValue(t, QStringLiteral("Zeichenkette"), at);
    return ReadTextPayload(t);
}

// The two byte forms are returned as they stand, without a detour through Unicode. Only UTF-8 and
// UTF-16 texts are decoded and converted to Cp1252.
QByteArray TValueReader::ReadAnsiString()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (t == TValueType::vaString)
        return ReadStr();
    if (t == TValueType::vaLString)
        return ReadLongBytes(QStringLiteral("Zeichenkette"));
    if (!IsStringType(t))
        ThrowBadValue(t, QStringLiteral("Zeichenkette"), at);
    return Cp1252::fromUnicode(ReadTextPayload(t));
}

// Values stored as bare tags are turned back into names, so callers can treat them like any other
// identifier.
QString TValueReader::ReadIdent()
{
    const qint64 at = Position();
    switch (const TValueType t = ReadValue()) {
    case TValueType::vaIdent:
        return Cp1252::toUnicode(ReadStr());
    case TValueType::vaFalse:
        return QStringLiteral("False");
    case TValueType::vaTrue:
        return QStringLiteral("True");
    case TValueType::vaNil:
        return QStringLiteral("nil");
    case TValueType::vaNull:
        return QStringLiteral("Null");
    default:
        ThrowBadValue(t, QStringLiteral("Bezeichner"), at);
    }
}

QStringList TValueReader::ReadSet()
{
    const qint64 at = Position();
    const TValueType t = ReadValue();
    if (t != TValueType::vaSet)
        ThrowBadValue(t, QStringLiteral("Menge"), at);
    QStringList idents;
    for (;;) {
        const QByteArray ident = ReadStr();
        // The zero length byte ends the set and is consumed with it. A set without names is the
        // tag followed directly by that byte.
        if (ident.isEmpty())
            return idents;
        idents << Cp1252::toUnicode(ident);
    }
}

// Reads no tag, only a length byte and up to 255 bytes. The result is undecoded; what the bytes
// mean depends on the caller.
QByteArray TValueReader::ReadStr()
{
    const quint8 length = ReadByte(QStringLiteral("Länge"));
    return ReadRawBytes(length);
}

void TValueReader::ReadSignature()
{
    const qint64 at = Position();
    Need(4, QStringLiteral("Komponentensignatur"));
    const bool ok = std::memcmp(m_buffer.constData() + m_pos, "TPF0", 4) == 0;
    if (!ok)
        throw EReadError(
            QStringLiteral(
                "Ungültiges Datenstromformat bei Position %1: Komponentensignatur fehlt.")
                .arg(at));
    // Steps forward only after a match; on a mismatch the four bytes remain unread.
    m_pos += 4;
}

// Goes in pieces of at most 1 MiB so that a large block is never held in memory whole: 2.5 MiB
// takes three rounds. The bytes are still read from the device, which also works for sequential
// ones.
void TValueReader::SkipBytes(qint64 count, const QString &what)
{
    CheckLength(count, what);
    while (count > 0) {
        const qint64 chunk = std::min(count, kMaxChunk);
        Need(chunk, what);
        m_pos += chunk;
        count -= chunk;
    }
}

void TValueReader::SkipValue()
{
    SkipValue(0);
}

// Steps over one complete value of any known tag, nested ones included. The depth grows with each
// list or collection level; 64 is still accepted, 65 raises.
void TValueReader::SkipValue(int depth)
{
    const qint64 at = Position();
    if (depth > kMaxDepth)
        throw EReadError(
            QStringLiteral("Datenstrom zu tief verschachtelt bei Position %1.").arg(at));
    const QString what = QStringLiteral("Wert");
    auto skipLong = [&](qint64 unit) {
        Need(4, what);
        const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData() + m_pos);
        m_pos += 4;
        // The unit is 1 for byte counts and 2 for UTF-16 units. A negative length goes through
        // unscaled and is refused by CheckLength.
        SkipBytes(length < 0 ? length : length * unit, what);
    };
    switch (const TValueType t = ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
        break;
    case TValueType::vaList:
        // Elements are skipped recursively until the end tag, which the loop only looks at;
        // ReadListEnd then consumes it.
        while (!EndOfList())
            SkipValue(depth + 1);
        ReadListEnd();
        break;
    case TValueType::vaInt8:
        SkipBytes(1, what);
        break;
    case TValueType::vaInt16:
        SkipBytes(2, what);
        break;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
        SkipBytes(4, what);
        break;
    case TValueType::vaInt64:
    case TValueType::vaDouble:
    case TValueType::vaDate:
    case TValueType::vaCurrency:
        SkipBytes(8, what);
        break;
    case TValueType::vaExtended:
        SkipBytes(10, what);
        break;
    case TValueType::vaString:
    case TValueType::vaIdent:
        ReadStr();
        break;
    case TValueType::vaSet:
        while (!ReadStr().isEmpty()) {
        }
        break;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        skipLong(1);
        break;
    case TValueType::vaWString:
        skipLong(2);
        break;
    case TValueType::vaCollection:
        while (!EndOfList()) {
            // An item may be preceded by an integer, which is skipped. The item itself is a list
            // of pairs, each an untagged name and a tagged value.
            if (IsIntegerType(NextValue()))
                ReadInt64();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue(depth + 1);
            }
            ReadListEnd();
        }
        // Two end tags follow the last item: the inner one closed the item, this one closes the
        // collection.
        ReadListEnd();
        break;
    default:
        // The payload size of an unknown tag cannot be known, so skipping cannot go on and has to
        // raise.
        ThrowBadValue(t, QStringLiteral("ein bekannter Wert"), at);
    }
}

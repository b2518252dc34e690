#pragma once

#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>
#include <vector>

class QIODevice;

// The class library's filer encoding: tagged values (one tag byte, then a
// little-endian payload) and the framing of "TPF0" component records (signature, names,
// lists). The filter file, the personnel-cost report file and the balance report stream
// are all written in it. The records of objects with their properties are written and
// read by the one component-record stream, uPropertyStream (through Qt's meta-object
// system); the balance report stream writes its row and column objects through it too.

enum class TValueType : quint8 {
    vaNull = 0, // end of list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// 80-bit extended floats, converted bit by bit (the host's long double is not used:
// it is not 80 bits everywhere). Reading rounds to the nearest double, ties to even.
using TExtended80 = std::array<quint8, 10>;
TExtended80 DoubleToExtended(double value);
double ExtendedToDouble(const TExtended80 &bytes);

// Colour names of the class library (clWhite, clBtnFace, ...), case-insensitive.
bool ColorToIdent(qint32 color, QString *ident);
std::optional<qint32> IdentToColor(const QString &ident);
// Character-set names of fonts (DEFAULT_CHARSET, ...).
bool CharsetToIdent(qint32 charset, QString *ident);
std::optional<qint32> IdentToCharset(const QString &ident);

// The stored parts of an embedded font property.
enum TFontPitch { fpDefault = 0, fpVariable = 1, fpFixed = 2 };
enum TFontStyleBit : quint32 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFilerFont
{
    qint32 Charset = 1;                             // DEFAULT_CHARSET
    qint32 Color = static_cast<qint32>(0x80000008); // clWindowText
    qint32 Height = -11;
    QString Name = QStringLiteral("MS Sans Serif");
    qint32 Pitch = fpDefault;
    quint32 Style = 0; // TFontStyleBit flags

    bool operator==(const TFilerFont &) const = default;
};

// Writes values into a device through a 512-byte buffer. Call FlushBuffer before
// the device is committed or closed; the destructor flushes too but can only trace
// a failure.
class TValueWriter
{
public:
    explicit TValueWriter(QIODevice &device);
    ~TValueWriter();
    TValueWriter(const TValueWriter &) = delete;
    TValueWriter &operator=(const TValueWriter &) = delete;

    // Offset in the device of the next byte written.
    qint64 Position() const { return m_position; }
    void FlushBuffer();
    // How many bytes gather before they go to the device (512 unless set): a writer of a
    // large file sets more, so that the file is written in few large calls.
    void SetBufferSize(qint64 bytes);

    void Write(const void *data, qint64 count); // raw bytes, no tag
    void WriteRawBytes(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }
    void WriteValue(TValueType type);
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }

    void WriteInteger(qint64 value); // Int8, Int16, Int32 or (beyond 32 bits) Int64
    void WriteBoolean(bool value);
    void WriteFloat(double value); // Extended
    void WriteDate(TDateTime value);
    // String, LString or (for any character above 127) UTF8String.
    void WriteString(const QString &value);
    // 8-bit text in Windows-1252, by the same rules.
    void WriteAnsiString(const QByteArray &value);
    // The 16-bit string value; the formats never write it themselves.
    void WriteWideString(const QString &value);
    void WriteIdent(const QString &ident);      // "False"/"True" become their tags
    void WriteAsciiIdent(QByteArrayView ident); // the same for an identifier in ASCII
    void WriteSet(const QStringList &idents);
    // A length byte and the characters, no tag (names in component records).
    void WriteStr(QByteArrayView value);
    void WriteSignature();

private:
    void WriteLongText(TValueType type, const QByteArray &bytes);

    QIODevice &m_device;
    std::vector<char> m_buffer;
    qint64 m_bufferSize;
    qint64 m_position = 0;
};

// Reads values from a device, from its current position, through a buffer. It never
// reads past the end: a truncated or damaged stream raises EReadError naming the offset. On
// destruction a seekable device is put back to the position after the last value read.
class TValueReader
{
public:
    explicit TValueReader(QIODevice &device);
    ~TValueReader();
    TValueReader(const TValueReader &) = delete;
    TValueReader &operator=(const TValueReader &) = delete;

    // Offset in the device of the next unread byte.
    qint64 Position() const { return m_origin + m_pos; }
    // True when no byte is left (never raises).
    bool AtEnd();

    void Read(void *data, qint64 count); // raw bytes
    QByteArray ReadRawBytes(qint64 count);
    TValueType NextValue();
    TValueType ReadValue();
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    void ReadListBegin();
    void ReadListEnd();

    qint32 ReadInteger(); // any integer tag in range
    qint64 ReadInt64();
    bool ReadBoolean();
    double ReadFloat(); // Extended (or any other number)
    TDateTime ReadDate();
    // Any string value; UTF-8 and 16-bit strings keep every character.
    QString ReadString();
    // Any string value as 8-bit Windows-1252 text.
    QByteArray ReadAnsiString();
    QString ReadIdent();
    QStringList ReadSet();
    QByteArray ReadStr(); // length byte and characters, no tag
    void ReadSignature();
    void SkipValue();

private:
    bool Fill(qint64 count);
    qint64 BytesLeft() const;
    void Need(qint64 count, const QString &what);
    void CheckLength(qint64 length, const QString &what);
    quint8 ReadByte(const QString &what);
    [[noreturn]] void ThrowBadValue(TValueType found, const QString &expected, qint64 at);
    QByteArray ReadLongBytes(const QString &what);
    qint64 ReadIntegerPayload(TValueType type);
    double ReadFloatPayload(TValueType type);
    QString ReadTextPayload(TValueType type);
    void SkipBytes(qint64 count, const QString &what);
    void SkipValue(int depth);

    QIODevice &m_device;
    QByteArray m_buffer;
    qint64 m_pos = 0;    // next unread byte in m_buffer
    qint64 m_origin = 0; // device offset of m_buffer[0]
    bool m_sequential = false;
    bool m_eof = false;
    qint64 m_size = -1; // the device's size when the reader began (-1: sequential)
};

/*
 * Builds a worksheet file record by record: the Write methods assemble a body in memory and hand
 * it to writeRecord, which puts number and length in front and passes it to the file at once. The
 * constructor opens the file, and it stays open until Close or destruction. Neither the order of
 * the calls nor the cells already written are remembered, so the caller must keep the sequence and
 * set LastRow and LastCol before WriteDimensions. Failures are raised as exceptions; because QFile
 * buffers, some of them show only in Close.
 */
#include "personnelcost/report/uNativeXLSExport.h"

#include "platform/Codepages.h"
#include "platform/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <bit>

namespace NativeXLSDetail {

constexpr quint16 kRecBOF = 0x0809;
constexpr quint16 kRecDimensions = 0x0000;
constexpr quint16 kRecNumber = 0x0003;
constexpr quint16 kRecLabel = 0x0004;
constexpr quint16 kRecEOF = 0x000A;

void appendUInt16(QByteArray &body, quint16 value)
{
    char bytes[2];
    qToLittleEndian<quint16>(value, bytes);
    body.append(bytes, 2);
}

// Numbers and labels share these first seven bytes: row, column and the three attribute bytes.
QByteArray cellHeader(quint16 row, quint16 col, quint16 flags)
{
    QByteArray body;
    appendUInt16(body, row);
    appendUInt16(body, col);
    for (quint8 b : TXLSWriter::MakeCellAttributes(flags))
        body.append(char(b));
    return body;
}

} // namespace NativeXLSDetail

TXLSWriter::TXLSWriter(const QString &FileName) : fStream(std::make_unique<QFile>(FileName))
{
    if (!fStream->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                              .arg(FileName, fStream->errorString()));
}

// Defined here because the header only forward-declares QFile, and unique_ptr needs the complete
// type to delete it.
TXLSWriter::~TXLSWriter() = default;

void TXLSWriter::writeRecord(quint16 number, const QByteArray &body)
{
    QByteArray record;
    record.reserve(4 + body.size());
    NativeXLSDetail::appendUInt16(record, number);
    // The length must fit 16 bits. The longest body built here is a full label: 7 + 1 + 255 = 263
    // bytes.
    NativeXLSDetail::appendUInt16(record, quint16(body.size()));
    record.append(body);
    if (fStream->write(record) != record.size())
        throw EWriteError(QStringLiteral("Fehler beim Schreiben der Datei %1: %2")
                              .arg(fStream->fileName(), fStream->errorString()));
}

void TXLSWriter::WriteBOF()
{
    QByteArray body;
    NativeXLSDetail::appendUInt16(body, 0);      // version
    NativeXLSDetail::appendUInt16(body, 0x0010); // worksheet
    NativeXLSDetail::appendUInt16(body, 0);
    writeRecord(NativeXLSDetail::kRecBOF, body);
}

void TXLSWriter::WriteDimensions()
{
    QByteArray body;
    NativeXLSDetail::appendUInt16(body, 0);
    NativeXLSDetail::appendUInt16(body, LastRow);
    NativeXLSDetail::appendUInt16(body, 0);
    NativeXLSDetail::appendUInt16(body, LastCol);
    writeRecord(NativeXLSDetail::kRecDimensions, body);
}

void TXLSWriter::WriteEOF()
{
    writeRecord(NativeXLSDetail::kRecEOF, {});
}

void TXLSWriter::Close()
{
    if (!fStream->isOpen())
        return;
    const bool flushed = fStream->flush();
    // Fetched before close, which resets the error text.
    const QString reason = fStream->errorString();
    fStream->close();
    if (!flushed || fStream->error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("Fehler beim Schreiben der Datei %1: %2")
                              .arg(fStream->fileName(), reason));
}

void TXLSWriter::WriteNumber(quint16 Row, quint16 Col, quint16 Flags, double Value)
{
    QByteArray body = NativeXLSDetail::cellHeader(Row, Col, Flags);
    char bytes[8];
    // The bit pattern goes out lowest byte first: 1.0 is 0x3FF0000000000000 and is written as 00
    // 00 00 00 00 00 F0 3F.
    qToLittleEndian<quint64>(std::bit_cast<quint64>(Value), bytes);
    body.append(bytes, 8);
    writeRecord(NativeXLSDetail::kRecNumber, body);
}

void TXLSWriter::WriteLabel(quint16 Row, quint16 Col, quint16 Flags, const QString &Text)
{
    // The length is stored in one byte, so the encoded text is cut again in case the conversion
    // yields more bytes than characters.
    const QByteArray text = Cp1252::fromUnicode(Text.left(255)).left(255);
    QByteArray body = NativeXLSDetail::cellHeader(Row, Col, Flags);
    body.append(char(quint8(text.size())));
    body.append(text);
    writeRecord(NativeXLSDetail::kRecLabel, body);
}

std::array<quint8, 3> TXLSWriter::MakeCellAttributes(quint16 Flags)
{
    // The second byte stays 0. All four borders (flags 0x0078) give 0x40 + 0x20 + 0x10 + 0x08 =
    // 0x78 in the third byte; with xfAlignCenter added it becomes 0x7A.
    std::array<quint8, 3> a{0, 0, 0};
    if (Flags & xfHidden)
        a[0] |= 0x80;
    if (Flags & xfLocked)
        a[0] |= 0x40;
    if (Flags & xfShaded)
        a[2] |= 0x80;
    if (Flags & xfBorderBottom)
        a[2] |= 0x40;
    if (Flags & xfBorderTop)
        a[2] |= 0x20;
    if (Flags & xfBorderRight)
        a[2] |= 0x10;
    if (Flags & xfBorderLeft)
        a[2] |= 0x08;
    // one alignment: the lowest flag set wins
    if (Flags & xfAlignLeft)
        a[2] |= 1;
    else if (Flags & xfAlignCenter)
        a[2] |= 2;
    else if (Flags & xfAlignRight)
        a[2] |= 3;
    else if (Flags & xfAlignFill)
        a[2] |= 4;
    return a;
}

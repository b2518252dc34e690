#pragma once

// TXLSWriter: a worksheet file in the cell-record format of the oldest binary spreadsheet
// format (BIFF2), written straight to disk without any spreadsheet program. The writer
// knows nothing of the grid: the caller writes BOF and DIMENSIONS, one record per cell,
// then EOF.
//
// Every record is a 16-bit record number, a 16-bit body length and the body, little
// endian, without padding. A cell carries three attribute bytes built from a 16-bit flag
// word (MakeCellAttributes); no font, format or width records are written.

#include <QtCore/QString>

#include <array>
#include <memory>

class QFile;

class TXLSWriter
{
public:
    // Flag bits of a cell (the grid's export uses the four borders).
    enum TCellFlag : quint16 {
        xfHidden = 0x0001,
        xfLocked = 0x0002,
        xfShaded = 0x0004,
        xfBorderBottom = 0x0008,
        xfBorderTop = 0x0010,
        xfBorderRight = 0x0020,
        xfBorderLeft = 0x0040,
        xfAlignLeft = 0x0080,
        xfAlignCenter = 0x0100,
        xfAlignRight = 0x0200,
        xfAlignFill = 0x0400,
    };

    // Opens the file, cut to length 0 when it exists; raises EInOutError with the file
    // system's reason when it cannot be opened or created.
    explicit TXLSWriter(const QString &FileName);
    // Closes the file (errors are lost here: call Close to see them).
    ~TXLSWriter();
    TXLSWriter(const TXLSWriter &) = delete;
    TXLSWriter &operator=(const TXLSWriter &) = delete;

    // The extent written into the DIMENSIONS record; 100 and 65535 after construction.
    quint16 LastCol = 100;
    quint16 LastRow = 0xFFFF;

    void WriteBOF();
    void WriteDimensions();
    void WriteEOF();
    // Flushes and closes the file; raises EWriteError when the data could not be written.
    void Close();
    void WriteNumber(quint16 Row, quint16 Col, quint16 Flags, double Value);
    // The text in Windows-1252, cut to its first 255 characters.
    void WriteLabel(quint16 Row, quint16 Col, quint16 Flags, const QString &Text);

    static std::array<quint8, 3> MakeCellAttributes(quint16 Flags);

private:
    void writeRecord(quint16 number, const QByteArray &body);

    std::unique_ptr<QFile> fStream;
};

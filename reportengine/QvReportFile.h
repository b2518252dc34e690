#pragma once

// The report definition file (".mrd"): a flat stream of tagged values (the class
// library's value encoding) beginning with "QvRep" and the format version, then the
// document settings with the band list and the elements of every band. Every value added
// after the first version is read only when the file's version is high enough, so files
// of versions 0 to 38 load; the writer always writes version 38. The undo snapshots of
// the designer are the same stream in memory.
//
// Values: integers as the smallest of 1, 2 or 4 bytes; floats as 80-bit extended; texts
// as UTF-8 when that is shorter than UTF-16 (tag 20 with any byte above 127, else the
// 8-bit forms 6 or 12), otherwise (the empty text too) as UTF-16. The reader takes only
// the tags each kind allows and never reads past the data.

#include "foundation/uValueStream.h"

#include <QtCore/QString>

class QIODevice;
class TQvReport;

class TQvReportWriter
{
public:
    explicit TQvReportWriter(QIODevice &device);

    void WriteInteger(qint32 value);
    void WriteFloat(double value);
    void WriteBoolean(bool value);
    void WriteString(const QString &value);
    // Raises EWriteError when the device fails.
    void Flush();

private:
    TValueWriter m_writer;
};

// The tag WriteString chooses for a text.
TValueType ReportStringTag(const QString &value);

class TQvReportReader
{
public:
    explicit TQvReportReader(QIODevice &device);

    // The version being read (from the header; 0 for a file without one).
    int Version = 38;

    TValueType NextValue() { return m_reader.NextValue(); }
    qint32 ReadInteger(); // tags 2, 3, 4
    double ReadFloat();   // tag 5, 21, or an integer
    bool ReadBoolean();   // tags 8, 9
    QString ReadString(); // tags 6, 12 (Windows-1252), 18, 20
    qint64 Position() const { return m_reader.Position(); }

private:
    [[noreturn]] void Refuse(const QString &expected);
    TValueReader m_reader;
};

// The layout of the document and its items; used by TQvReport's stream routines.
void WriteReportStream(TQvReport &report, QIODevice &device);
void ReadReportStream(TQvReport &report, QIODevice &device);

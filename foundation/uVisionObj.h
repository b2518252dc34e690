#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

// Sequential reader of the suite's indexed system files ("vision files", format
// versions 3 and 4). It follows the page chain in storage order, reports deleted
// records and expands compressed ones; it never writes and never uses the keys.

struct TVisionKeyDescription
{
    int segmentCount = 0;
    bool duplicates = false;
    int keyLength = 0;
};

class TVisionHeader
{
public:
    static constexpr int BlockSize = 512;

    explicit TVisionHeader(const QByteArray &data);
    virtual ~TVisionHeader();

    virtual int FileVersion() const;
    virtual qint64 FileSize() const = 0;
    virtual int PageSize() const;
    virtual QByteArray Comment() const;
    virtual int BlocksPerGranule() const;
    virtual bool Compressed() const = 0;
    virtual bool Encrypted() const = 0;
    virtual int RecSizeMin() const = 0;
    virtual int RecSizeMax() const = 0;
    virtual qint64 RecCount() const = 0;
    virtual qint64 DelCount() const = 0;
    virtual int KeyCount() const = 0;
    virtual TVisionKeyDescription KeyDescription(int key) const = 0;
    virtual qint64 AddrFirstRecord() const = 0;
    // Expands the first dataLen coded bytes of buffer in place; returns the bytes written
    // (never more than bufferSize nor the largest record size).
    virtual int Decompress(char *buffer, int bufferSize, int dataLen) const;

    int KeyDupCount() const;
    int KeyOverallLen() const;
    int KeySegCount() const;
    qint64 TotalRecCount() const { return RecCount() + DelCount(); }

protected:
    int byteAt(const QByteArray &block, int offset) const;
    int wordAt(const QByteArray &block, int offset) const;
    qint64 longAt(const QByteArray &block, int offset) const;
    const QByteArray &data() const { return m_data; }

private:
    const QByteArray &m_data;
    mutable int m_pageSize = 0;
};

class TVision3Header : public TVisionHeader
{
public:
    using TVisionHeader::TVisionHeader;
    qint64 FileSize() const override;
    bool Compressed() const override { return false; }
    bool Encrypted() const override;
    int RecSizeMin() const override;
    int RecSizeMax() const override;
    qint64 RecCount() const override;
    qint64 DelCount() const override;
    int KeyCount() const override;
    TVisionKeyDescription KeyDescription(int key) const override;
    qint64 AddrFirstRecord() const override { return PageSize(); }
};

class TVision4Header : public TVisionHeader
{
public:
    explicit TVision4Header(const QByteArray &data);
    QByteArray &Data2() { return m_data2; }
    qint64 FileSize() const override;
    bool Compressed() const override;
    bool Encrypted() const override;
    int RecSizeMin() const override;
    int RecSizeMax() const override;
    qint64 RecCount() const override;
    qint64 DelCount() const override;
    int KeyCount() const override;
    TVisionKeyDescription KeyDescription(int key) const override;
    qint64 AddrFirstRecord() const override;
    int Decompress(char *buffer, int bufferSize, int dataLen) const override;

private:
    QByteArray m_data2;
};

class TVisionFile
{
public:
    // Opens the file and reads its header; raises EInOutError for a missing or
    // unreadable file and "Not a vision file!" for anything else.
    explicit TVisionFile(const QString &fileName);
    ~TVisionFile();
    TVisionFile(const TVisionFile &) = delete;
    TVisionFile &operator=(const TVisionFile &) = delete;

    QString Filename() const { return m_fileName; }
    void SetFilename(const QString &fileName);
    QString FileNameCopy() const { return m_fileNameCopy; }
    TVisionHeader *VisionHeader() const { return m_header.get(); }

    bool Open();
    void Close();
    bool IsVisionFile() const;
    bool IsOpen() const;

    // Record reading: GetFirst, then GetNext until Eof(); a record with deleted set is
    // skipped by the callers. The result is the second word of the record header, for
    // compressed files the expanded length. Records longer than bufferSize are cut.
    int GetFirst(char *buffer, int bufferSize, bool &deleted);
    int GetNext(char *buffer, int bufferSize, bool &deleted);
    int ReadRecord(char *buffer, int bufferSize, bool &deleted);

    int RecNo() const { return m_recNo; }
    qint64 FilePtr() const { return m_filePtr; }
    qint64 FilePtrNext() const { return m_filePtrNext; }
    bool Eof() const { return m_eof; }

private:
    void loadPage(qint64 page);
    bool nextPage();
    int expanded(char *buffer, int bufferSize, int result);

    QString m_fileName;
    QString m_fileNameCopy;
    QByteArray m_headerBytes;
    std::unique_ptr<TVisionHeader> m_header;
    std::unique_ptr<QFile> m_stream;
    QByteArray m_page;
    qint64 m_pageNo = -1;
    qint64 m_pageLoads = 0;
    int m_stored = 0;
    int m_pageValid = 0; // bytes of the page buffer that came from the file
    int m_recNo = 0;
    qint64 m_filePtr = 0;
    qint64 m_filePtrNext = 0;
    bool m_eof = false;
};

// The suite's server directory, where the system files lie; set at program start.
QString ServerDirectory();
void SetServerDirectory(const QString &directory);

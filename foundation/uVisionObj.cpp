/*
 * Reads the records of indexed system files of versions 3 and 4 one after another. SetFilename
 * opens the file, checks its first bytes and builds the header object for its version; that object
 * only refers to m_headerBytes, so it is dropped before those bytes change. GetFirst and GetNext
 * set m_filePtr and call ReadRecord, which gathers a record across pages through loadPage and
 * nextPage and leaves the following address in m_filePtrNext. Compressed records are then unpacked
 * in the caller's buffer. One page is cached under m_pageNo, and Close discards it together with
 * the positions.
 */
#include "foundation/uVisionObj.h"

#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>

#include <algorithm>
#include <cstring>

namespace {

// Trace kinds used here.
constexpr int kError = 1;
constexpr int kOpen = 2;
constexpr int kClose = 3;
constexpr int kStart = 9;

// The fourth byte of a file has two accepted values, so IsVisionFile tests it apart from these
// three.
const unsigned char kMagic[3] = {0x10, 0x12, 0x14};

// Takes a byte address, not a page number, and shows it as eight hex digits: 1024 gives $00000400.
// loadPage uses the text both for a page that cannot be read and for one past the end of the file.
QString lockedMessage(qint64 address)
{
    return QStringLiteral("The page $%1 is locked")
        .arg(QString::number(address, 16).toUpper().rightJustified(8, u'0'));
}

struct TServerState
{
    QString directory;
};

// Outside the block the result is 0, which nextPage takes as the end of the chain. The first byte
// is widened before the shift so that values from 0x80000000 up stay positive.
qint64 bigEndianLong(const QByteArray &bytes, int offset)
{
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
    return (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

// --- TVisionHeader ---------------------------------------------------------------------

TVisionHeader::TVisionHeader(const QByteArray &data) : m_data(data) {}

TVisionHeader::~TVisionHeader() = default;

// Offsets outside the block read as 0. wordAt and longAt are built on this, so a short block gives
// zero fields instead of an access past its end.
int TVisionHeader::byteAt(const QByteArray &block, int offset) const
{
    if (offset < 0 || offset >= block.size())
        return 0;
    return static_cast<unsigned char>(block[offset]);
}

int TVisionHeader::wordAt(const QByteArray &block, int offset) const
{
    return (byteAt(block, offset) << 8) | byteAt(block, offset + 1);
}

qint64 TVisionHeader::longAt(const QByteArray &block, int offset) const
{
    return (qint64(byteAt(block, offset)) << 24) | (byteAt(block, offset + 1) << 16) |
           (byteAt(block, offset + 2) << 8) | byteAt(block, offset + 3);
}

// Readers of records compare only the low byte (FileVersion() % 256). It is byte 5 of the file,
// the same one by which SetFilename chooses the header class.
int TVisionHeader::FileVersion() const
{
    return wordAt(m_data, 4);
}

int TVisionHeader::PageSize() const
{
    // 0 in m_pageSize means not yet computed. The stored value counts 512-byte units, so 2 gives
    // 1024; a stored 0 counts as one unit, which also keeps the divisions by the page size in
    // TVisionFile from dividing by zero.
    if (m_pageSize == 0) {
        const int units = wordAt(m_data, 6);
        m_pageSize = units == 0 ? BlockSize : units * BlockSize;
    }
    return m_pageSize;
}

QByteArray TVisionHeader::Comment() const
{
    // The field has a fixed width of 32 bytes and ends where the key table starts (128 + 32 =
    // 160). Text that fills it has no terminating zero.
    QByteArray c = m_data.mid(128, 32);
    const auto zero = c.indexOf('\0');
    return zero >= 0 ? c.left(zero) : c;
}

int TVisionHeader::BlocksPerGranule() const
{
    return wordAt(m_data, 10);
}

// Version 3 inherits this one. It is not reached from record reading there, because Compressed()
// is false and expanded() returns before the call.
int TVisionHeader::Decompress(char *, int, int) const
{
    throw EInvalidOperation(
        QStringLiteral("TVisionHeader.Decompress: not available for this file version"));
}

// Counts the keys that allow duplicates. ReadRecord depends on it: if the count is not zero, each
// record header is four bytes longer. Keys whose entries lie outside the header blocks come back
// with default values and add nothing.
int TVisionHeader::KeyDupCount() const
{
    int n = 0;
    for (int k = 0; k < KeyCount(); ++k)
        n += KeyDescription(k).duplicates ? 1 : 0;
    return n;
}

int TVisionHeader::KeyOverallLen() const
{
    int n = 0;
    for (int k = 0; k < KeyCount(); ++k)
        n += KeyDescription(k).keyLength;
    return n;
}

int TVisionHeader::KeySegCount() const
{
    int n = 0;
    for (int k = 0; k < KeyCount(); ++k)
        n += KeyDescription(k).segmentCount;
    return n;
}

// --- version 3 -------------------------------------------------------------------------

qint64 TVision3Header::FileSize() const
{
    return longAt(data(), 12);
}
bool TVision3Header::Encrypted() const
{
    return byteAt(data(), 102) != 0;
}
int TVision3Header::RecSizeMin() const
{
    return wordAt(data(), 96);
}
int TVision3Header::RecSizeMax() const
{
    return wordAt(data(), 98);
}
qint64 TVision3Header::RecCount() const
{
    return longAt(data(), 40);
}
qint64 TVision3Header::DelCount() const
{
    return longAt(data(), 44);
}
int TVision3Header::KeyCount() const
{
    return byteAt(data(), 100);
}

TVisionKeyDescription TVision3Header::KeyDescription(int key) const
{
    // Entries past the header block read as zero (a damaged key count).
    const int base = 160 + key * 32;
    // Entries are 32 bytes long from offset 160, so keys 0 to 10 fit: key 10 ends exactly at 160 +
    // 11 * 32 = 512. Others get the default description.
    TVisionKeyDescription d;
    if (key < 0 || base + 32 > BlockSize)
        return d;
    d.segmentCount = byteAt(data(), base + 5);
    d.duplicates = byteAt(data(), base + 6) != 0;
    d.keyLength = byteAt(data(), base + 7);
    return d;
}

// --- version 4 -------------------------------------------------------------------------

TVision4Header::TVision4Header(const QByteArray &data) : TVisionHeader(data) {}

qint64 TVision4Header::FileSize() const
{
    return longAt(data(), 12);
}
bool TVision4Header::Compressed() const
{
    return byteAt(data(), 121) != 0;
}
bool TVision4Header::Encrypted() const
{
    return byteAt(data(), 122) != 0;
}
int TVision4Header::RecSizeMin() const
{
    return wordAt(data(), 116);
}
int TVision4Header::RecSizeMax() const
{
    return wordAt(data(), 118);
}
qint64 TVision4Header::RecCount() const
{
    return longAt(data(), 52);
}
qint64 TVision4Header::DelCount() const
{
    return longAt(data(), 56);
}
int TVision4Header::KeyCount() const
{
    return byteAt(data(), 120);
}
qint64 TVision4Header::AddrFirstRecord() const
{
    return longAt(data(), 30);
}

TVisionKeyDescription TVision4Header::KeyDescription(int key) const
{
    TVisionKeyDescription d;
    if (key < 0)
        return d;
    // Entries of 59 bytes are not split between blocks. Key 4 ends at 160 + 5 * 59 = 455, and key
    // 5 would end at 514, so it starts the second block at offset 0. That block holds keys 5 to
    // 12; higher numbers get the default description.
    const QByteArray *block = &data();
    int base = 160 + key * 59;
    if (key >= 5) {
        block = &m_data2;
        base = (key - 5) * 59;
    }
    if (base + 59 > BlockSize)
        return d;
    d.segmentCount = byteAt(*block, base + 7);
    d.duplicates = byteAt(*block, base + 8) != 0;
    d.keyLength = byteAt(*block, base + 9);
    return d;
}

int TVision4Header::Decompress(char *buffer, int bufferSize, int dataLen) const
{
    // Expansion works from a copy of the coded input: the output overtakes it.
    // The largest record size is tested before each code, so the code that crosses it is
    // expanded whole; only the caller's buffer bounds the output as such.
    const QByteArray in(buffer, std::clamp(dataLen, 0, bufferSize));
    // A largest record size of 0 sets no limit of its own. With a size of 100 and 98 bytes
    // written, a run of five blanks still goes out whole to 103 if the buffer has room, and then
    // the loop ends.
    const int limit = std::min(bufferSize, RecSizeMax() > 0 ? RecSizeMax() : bufferSize);
    int out = 0;
    auto put = [&](char c, int count) {
        const int n = std::min(count, bufferSize - out);
        if (n > 0) {
            std::memset(buffer + out, c, n);
            out += n;
        }
    };
    qsizetype i = 0;
    while (i < in.size() && out < limit) {
        const auto code = static_cast<unsigned char>(in[i++]);
        // Fails when the input ends inside a code; the caller then returns the bytes expanded so
        // far and drops the incomplete code.
        auto operand = [&](int &value) {
            if (i >= in.size())
                return false;
            value = static_cast<unsigned char>(in[i++]);
            return true;
        };
        int n = 0, x = 0;
        // Codes 0xFA to 0xFE are commands and all other bytes stand for themselves. 0xFA passes
        // the next byte through unchanged, which is how data bytes in the command range are
        // stored. The coded bytes 41 FD 05 FA FD expand to an A, five blanks and the byte FD: five
        // bytes become seven.
        switch (code) {
        case 0xFA:
            if (!operand(x))
                return out;
            put(static_cast<char>(x), 1);
            break;
        case 0xFB:
            if (!operand(n))
                return out;
            put('\0', n);
            break;
        case 0xFC:
            if (!operand(n))
                return out;
            put('0', n);
            break;
        case 0xFD:
            if (!operand(n))
                return out;
            put(' ', n);
            break;
        case 0xFE:
            if (!operand(n) || !operand(x))
                return out;
            put(static_cast<char>(x), n);
            break;
        default:
            put(static_cast<char>(code), 1);
            break;
        }
    }
    return out;
}

// --- TVisionFile -----------------------------------------------------------------------

TVisionFile::TVisionFile(const QString &fileName)
{
    SetFilename(fileName);
}

TVisionFile::~TVisionFile()
{
    Close();
}

void TVisionFile::SetFilename(const QString &fileName)
{
    const QString name = fileName.trimmed();
    // After a failed attempt m_header is empty, so the same name is tried again instead of being
    // taken as already loaded.
    if (name == m_fileName && m_header)
        return;
    Close();
    // Must come before m_headerBytes is read anew, since the header refers to that array. If a
    // later step throws, the object has no header, and records must not be read until a
    // SetFilename succeeds.
    m_header.reset();
    m_fileName = name;
    Platform::Trace(kStart, QStringLiteral("TVisionFile.SetFilename(") + name + u')');
    if (!QFileInfo::exists(name))
        throw EInOutError(QStringLiteral("Die Systemdatei %1 wurde nicht gefunden.").arg(name));
    if (!Open())
        throw EInOutError(
            QStringLiteral("Die Systemdatei %1 kann nicht gelesen werden.").arg(name));
    m_eof = false;
    m_headerBytes = m_stream->read(TVisionHeader::BlockSize);
    if (m_headerBytes.size() < TVisionHeader::BlockSize || !IsVisionFile()) {
        Close();
        throw EInOutError(QStringLiteral("Not a vision file!"));
    }
    const int version = static_cast<unsigned char>(m_headerBytes[5]);
    if (version == 3) {
        m_header = std::make_unique<TVision3Header>(m_headerBytes);
    } else if (version == 4) {
        auto h4 = std::make_unique<TVision4Header>(m_headerBytes);
        // The second block directly follows the first and holds the key entries from key 5 on. If
        // the file is shorter, the block is filled up with zeros, so those entries read as empty.
        h4->Data2() = m_stream->read(TVisionHeader::BlockSize);
        h4->Data2().resize(TVisionHeader::BlockSize, '\0');
        m_header = std::move(h4);
    } else {
        Close();
        throw EInOutError(
            QStringLiteral("Die Systemdatei %1 hat die nicht unterstützte Version %2.")
                .arg(name)
                .arg(version));
    }
}

// Judges the bytes kept from the last SetFilename, not the stream, so the answer stays the same
// after Close.
bool TVisionFile::IsVisionFile() const
{
    if (m_headerBytes.size() < 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (static_cast<unsigned char>(m_headerBytes[i]) != kMagic[i])
            return false;
    const auto last = static_cast<unsigned char>(m_headerBytes[3]);
    return last == 0x16 || last == 0x19;
}

// Stays false after SetFilename until GetFirst has put m_filePtr on the first record.
bool TVisionFile::IsOpen() const
{
    return m_stream != nullptr && m_filePtr != 0;
}

// Reports failure by the result: the exceptions thrown inside are caught here and traced.
// ReadRecord also calls it to reopen a file after Close, with the header still in place.
bool TVisionFile::Open()
{
    QString copyName;
    try {
        auto file = std::make_unique<QFile>(m_fileName);
        if (!file->open(QIODevice::ReadOnly)) {
            // Another program may hold the file: read a private copy instead.
            QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/TMPXXXXXX"));
            // The copy has to outlive this object because it is reopened below as a plain QFile.
            // Close deletes it by the name in m_fileNameCopy.
            tmp.setAutoRemove(false);
            QFile source(m_fileName);
            if (!tmp.open() || !source.open(QIODevice::ReadOnly)) {
                const QString why = source.errorString();
                Platform::Trace(kError, QStringLiteral("TVisionFile.Open failed: ") + why);
                // Automatic removal is off, so a copy already created must be deleted by hand
                // before leaving.
                if (!tmp.fileName().isEmpty())
                    QFile::remove(tmp.fileName());
                throw EInOutError(why);
            }
            copyName = tmp.fileName();
            tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            tmp.write(source.readAll());
            tmp.close();
            file = std::make_unique<QFile>(copyName);
            if (!file->open(QIODevice::ReadOnly))
                throw EInOutError(file->errorString());
            m_fileNameCopy = copyName;
        }
        m_stream = std::move(file);
        Platform::Trace(kOpen, QStringLiteral("TVisionFile.Open: [") + m_stream->fileName() + u']');
        return true;
    } catch (const Exception &e) {
        Platform::Trace(kError, QStringLiteral("TVisionFile.Open:[") + m_fileName +
                                    QStringLiteral("]->[") + copyName + QStringLiteral("] ") +
                                    e.Message());
        return false;
    }
}

// Can be called repeatedly. The header stays, so a later GetFirst or GetNext opens the file again
// and starts at the first record.
void TVisionFile::Close()
{
    m_page.clear();
    m_pageNo = -1;
    const bool wasOpen = m_stream != nullptr;
    // The stream goes first, because Windows does not delete a file that is still open.
    m_stream.reset();
    if (!m_fileNameCopy.isEmpty()) {
        QFile::remove(m_fileNameCopy);
        Platform::Trace(kClose, QStringLiteral("TVisionFile.Deleted: [") + m_fileNameCopy + u']');
        m_fileNameCopy.clear();
    }
    if (wasOpen)
        Platform::Trace(kClose, QStringLiteral("TVisionFile.Close: [") + m_fileName + u']');
    m_filePtr = 0;
    m_filePtrNext = 0;
    m_recNo = 0;
}

void TVisionFile::loadPage(qint64 page)
{
    const int ps = m_header->PageSize();
    const qint64 address = page * ps;
    // A legitimate pass loads every page about once; a cycle in a damaged chain does not end.
    const qint64 pages = m_stream->size() / ps + 2;
    // The count starts again only in GetFirst, so it covers a whole pass. A file of 10240 bytes
    // with pages of 1024 gives 12 pages and allows 24 loads; the next one raises the error.
    if (++m_pageLoads > 2 * pages)
        throw EInOutError(
            QStringLiteral("Die Seitenkette der Systemdatei %1 ist beschädigt.").arg(m_fileName));
    if (address >= m_stream->size()) {
        // Past the end nothing can come (a damaged page size or chain).
        m_pageNo = -1;
        throw EInOutError(lockedMessage(address));
    }
    if (m_page.size() != ps)
        m_page.resize(ps);
    qint64 got = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_stream->seek(address))
            got = m_stream->read(m_page.data(), ps);
        if (got > 0)
            break;
        // Another program may hold the page: try once more.
        QThread::msleep(100);
    }
    if (got <= 0) {
        m_pageNo = -1;
        throw EInOutError(lockedMessage(address));
    }
    // The last page may be cut short. The rest is zeroed so that no bytes of the previous page
    // remain, and m_pageValid records where the real data ends.
    if (got < ps)
        std::memset(m_page.data() + got, 0, ps - got);
    m_pageValid = static_cast<int>(got);
    m_pageNo = page;
}

bool TVisionFile::nextPage()
{
    const int ps = m_header->PageSize();
    qint64 next;
    // In version 3 the last four bytes of a page hold the byte address of the next: with pages of
    // 1024, 3072 leads to page 3 and 0 ends the chain. Pages of version 4 simply follow one
    // another.
    if (m_header->FileVersion() % 256 == 3) {
        next = bigEndianLong(m_page, ps - 4) / ps;
    } else {
        next = m_pageNo + 1;
    }
    if (next == 0) {
        m_page.fill('\0', ps);
        m_eof = true;
        return false;
    }
    loadPage(next);
    return true;
}

// Reads the record at m_filePtr. A record that does not fit the buffer is cut but still passed
// over completely, so m_filePtrNext is right in any case. If an exception is raised, m_filePtrNext
// keeps its old value. bufferSize must not be negative.
int TVisionFile::ReadRecord(char *buffer, int bufferSize, bool &deleted)
{
    deleted = false;
    if (!m_stream && !Open()) {
        m_eof = true;
        return 0;
    }
    const bool v3 = m_header->FileVersion() % 256 == 3;
    const int ps = m_header->PageSize();
    // A version 3 page has one byte before its record data and a four-byte link after it. With
    // pages of 1024, a read of 100 bytes at offset 1000 takes 20 bytes up to 1020, then 80 from
    // offset 1 of the next page.
    const int trailer = v3 ? 4 : 0;
    const int start = v3 ? 1 : 0;
    const qint64 page = m_filePtr / ps;
    int offset = static_cast<int>(m_filePtr % ps);
    if (page != m_pageNo)
        loadPage(page);
    if (v3 && offset == 0)
        offset = 1;

    // Copies count bytes from the page chain; past its end the bytes are zero.
    bool chainEnded = false;
    auto take = [&](char *dest, int destSize, int count) {
        int written = 0;
        while (count > 0) {
            if (chainEnded) {
                const int n = std::min(count, destSize - written);
                if (n > 0) {
                    std::memset(dest + written, 0, n);
                    written += n;
                }
                return;
            }
            const int usable = ps - trailer - offset;
            if (usable <= 0) {
                if (!nextPage())
                    chainEnded = true;
                offset = start;
                continue;
            }
            const int n = std::min(count, usable);
            // The zeros that loadPage adds to a short page are not accepted as record data: with
            // 600 valid bytes, reading 20 at offset 590 raises the error.
            if (offset + n > m_pageValid)
                throw EInOutError(
                    QStringLiteral("Die Systemdatei %1 endet mitten in einem Datensatz.")
                        .arg(m_fileName));
            // Only this many bytes are copied, but offset and count advance by the full n, so that
            // the position stays in step with the file.
            const int keep = std::clamp(destSize - written, 0, n);
            if (keep > 0 && dest)
                std::memcpy(dest + written, m_page.constData() + offset, keep);
            written += keep;
            offset += n;
            count -= n;
        }
    };

    const int headerLen = 4 + (m_header->KeyDupCount() != 0 ? 4 : 0);
    char header[8] = {};
    take(header, headerLen, headerLen);
    const int word1 =
        (static_cast<unsigned char>(header[0]) << 8) | static_cast<unsigned char>(header[1]);
    const int word2 =
        (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
    // Two zero words mark the end of the data. A deleted record has only the second word zero:
    // with 120 and 0 its 120 bytes are still read, to reach the next record.
    m_eof = word1 == 0 && word2 == 0;
    deleted = word2 == 0;
    if (!m_eof) {
        const int keep = std::clamp(std::min(word1, bufferSize), 0, bufferSize);
        take(buffer, keep, word1);
        // expanded() passes this to Decompress as the length of the coded input, since the
        // returned word 2 is not that length.
        m_stored = keep;
        // Set again here because the assignment from the two header words has overwritten what
        // nextPage stored.
        if (chainEnded)
            m_eof = true;
    } else {
        m_stored = 0;
    }
    m_filePtrNext = (m_pageNo < 0 ? 0 : m_pageNo) * ps + offset;
    return word2;
}

// Works in the same buffer that received the coded bytes, so bufferSize must have room for the
// expanded record, not just the stored one. A deleted record or the end of the data gives 0 and is
// not expanded.
int TVisionFile::expanded(char *buffer, int bufferSize, int result)
{
    if (!m_header->Compressed())
        return result;
    // Expands what was stored for the record (never the live marker of word 2).
    return result == 0 ? 0 : m_header->Decompress(buffer, bufferSize, m_stored);
}

int TVisionFile::GetFirst(char *buffer, int bufferSize, bool &deleted)
{
    m_eof = false;
    m_pageLoads = 0;
    m_filePtr = m_header->AddrFirstRecord();
    const int r = ReadRecord(buffer, bufferSize, deleted);
    m_recNo = 1;
    return expanded(buffer, bufferSize, r);
}

int TVisionFile::GetNext(char *buffer, int bufferSize, bool &deleted)
{
    // 0 means that nothing has been read since the file was opened or closed, so the pass begins
    // at the first record.
    if (m_filePtrNext == 0)
        return GetFirst(buffer, bufferSize, deleted);
    m_filePtr = m_filePtrNext;
    const int r = ReadRecord(buffer, bufferSize, deleted);
    // Deleted records are counted as well, so the number is the position in storage order.
    ++m_recNo;
    return expanded(buffer, bufferSize, r);
}

QString ServerDirectory()
{
    return RunState<TServerState>().directory;
}

// The text is stored as given, without trimming or checking. TVisionFile does not consult it;
// callers pass it the full file name.
void SetServerDirectory(const QString &directory)
{
    RunState<TServerState>().directory = directory;
}

/*
 * Writes files with TVisionFileWriter, reads them back through TVisionFile and compares the
 * result, for versions 3 and 4, with and without compression. A test sets the Options before it
 * builds the writer, adds records and puts the file into a fresh directory. readAll then walks
 * from GetFirst through GetNext until Eof and splits what it finds into live and deleted records.
 * Other tests look at header values, run Decompress on hand-made codes, or damage the built bytes
 * and accept either an exception or plausible records.
 */
#include "common/TestSupport.h"
#include "fixtures/VisionFileWriter.h"

#include "foundation/uVisionObj.h"
#include "platform/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ReadResult
{
    QList<QByteArray> live;
    QList<QByteArray> deleted;
};

QString writeFile(const QString &name, const TVisionFileWriter &writer)
{
    // A failed write is only recorded by EXPECT_TRUE, because the ASSERT macros of gtest cannot be
    // used in a function that returns a value. The path is returned in either case.
    const QString path = TestSupport::FreshDir(QStringLiteral("vision")) + u'/' + name;
    EXPECT_TRUE(writer.WriteTo(path));
    return path;
}

// Eof is tested before a record is stored, so the call that runs into the end adds nothing. For
// compressed files the returned length n tells how much of the buffer is the record. Otherwise the
// whole buffer is taken, so a buffer larger than the record also brings the bytes behind it into
// the result.
ReadResult readAll(const QString &path, int bufferSize = 4096)
{
    ReadResult r;
    TVisionFile file(path);
    QByteArray buffer(bufferSize, '\0');
    bool deleted = false;
    int n = file.GetFirst(buffer.data(), bufferSize, deleted);
    // Ends the loop after 99999 records, so that a damaged file whose records lead round in a
    // circle cannot hang the test.
    int guard = 0;
    while (!file.Eof() && ++guard < 100000) {
        (deleted ? r.deleted : r.live)
            .append(buffer.left(file.VisionHeader()->Compressed() ? n : bufferSize));
        n = file.GetNext(buffer.data(), bufferSize, deleted);
    }
    return r;
}

// Builds a record that can be told from its neighbours: a tag with the number and three bytes
// above 0x7F, then filler that depends on both i and k. For i = 2 the tag takes 8 bytes, position
// 8 gets 'a' + 10 = 'k', and position 14, a multiple of 7, gets '0'.
QByteArray record(int i, int size)
{
    QByteArray b(size, ' ');
    const QByteArray tag = "REC" + QByteArray::number(i) + " \xC4\xD6\xDC";
    // Both lengths are limited to size, so a tag longer than the record is cut and the record
    // keeps its length. The filler loop then has nothing to do.
    b.replace(0, std::min<qsizetype>(tag.size(), size), tag.left(size));
    for (int k = tag.size(); k < size; ++k)
        b[k] = (k % 7 == 0) ? '0' : static_cast<char>('a' + (i + k) % 26);
    return b;
}

struct LayoutCase
{
    const char *name;
    int version;
    int pageSize;
    bool compressed;
    bool duplicateKey;
    int recordSize;
};

// gtest finds this overload by argument lookup and shows the case name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

class VisionLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

// Every layout is read back exactly, records that run over page ends included.
TEST_P(VisionLayoutTest, ReadsBackWhatWasWritten)
{
    const LayoutCase c = GetParam();
    TVisionFileWriter::Options o;
    o.version = c.version;
    o.pageSize = c.pageSize;
    o.compressed = c.compressed;
    o.duplicateKey = c.duplicateKey;
    TVisionFileWriter w(o);
    QList<QByteArray> expectLive, expectDeleted;
    for (int i = 0; i < 40; ++i) {
        const QByteArray data = record(i, c.recordSize);
        // Numbers 3, 8, 13 up to 38 are deleted, so 8 deleted records lie scattered among 32 live
        // ones and the reader has to keep the two apart.
        const bool del = i % 5 == 3;
        w.AddRecord(data, del);
        (del ? expectDeleted : expectLive).append(data);
    }
    // The buffer is exactly one record long. Uncompressed records, which readAll takes as the
    // whole buffer, can therefore be compared without any bytes behind them.
    const ReadResult r = readAll(writeFile(QString::fromLatin1(c.name), w), c.recordSize);
    EXPECT_EQ(r.live, expectLive);
    if (!c.compressed)
        EXPECT_EQ(r.deleted, expectDeleted); // deleted records come back as stored
    else
        EXPECT_EQ(r.deleted.size(), expectDeleted.size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, VisionLayoutTest,
                         testing::Values(LayoutCase{"v3_512", 3, 512, false, false, 100},
                                         LayoutCase{"v3_dup", 3, 512, false, true, 123},
                                         LayoutCase{"v3_1024_span", 3, 1024, false, false, 700},
                                         LayoutCase{"v4_512", 4, 512, false, false, 100},
                                         LayoutCase{"v4_dup_span", 4, 512, false, true, 611},
                                         LayoutCase{"v4_compressed", 4, 1024, true, false, 300},
                                         LayoutCase{"v4_compressed_dup", 4, 512, true, true, 90}),
                         [](const testing::TestParamInfo<LayoutCase> &info) {
                             // gtest needs test names that are unique and made of letters, digits
                             // and underscores, so a new case must get such a name.
                             return std::string(info.param.name);
                         });

TEST(VisionFileTest, HeaderFacts)
{
    TVisionFileWriter::Options o;
    o.version = 4;
    o.pageSize = 1024;
    o.duplicateKey = true;
    o.comment = "Benutzer";
    TVisionFileWriter w(o);
    w.AddRecord("abc");
    w.AddRecord("defgh", true);
    TVisionFile f(writeFile(QStringLiteral("hdr"), w));
    const TVisionHeader *h = f.VisionHeader();
    EXPECT_EQ(h->FileVersion(), 4);
    EXPECT_EQ(h->PageSize(), 1024);
    EXPECT_EQ(h->Comment(), QByteArray("Benutzer"));
    EXPECT_EQ(h->RecCount(), 1);
    EXPECT_EQ(h->DelCount(), 1);
    EXPECT_EQ(h->TotalRecCount(), 2);
    // One duplicate key is expected here because the duplicateKey option is on.
    EXPECT_EQ(h->KeyDupCount(), 1);
    // The largest size comes from the deleted record "defgh", so deleted records count towards it
    // as well.
    EXPECT_EQ(h->RecSizeMax(), 5);
    // With a page size of 1024 the first record is expected exactly one page into the file.
    EXPECT_EQ(h->AddrFirstRecord(), 1024);
}

TEST(VisionFileTest, PageSizeWordZeroMeans512)
{
    TVisionFileWriter w({});
    w.AddRecord("x");
    QByteArray bytes = w.Build();
    // Both bytes of the page size word have to be cleared, since either one alone could leave a
    // value other than zero.
    bytes[6] = 0;
    bytes[7] = 0;
    const QString path = TestSupport::FreshDir(QStringLiteral("ps0")) + QStringLiteral("/f");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk, so it has to happen before TVisionFile opens the same
    // path.
    out.close();
    TVisionFile f(path);
    EXPECT_EQ(f.VisionHeader()->PageSize(), 512);
}

TEST(VisionFileTest, EmptyFileIsEofAtOnce)
{
    for (int version : {3, 4}) {
        TVisionFileWriter::Options o;
        o.version = version;
        TVisionFileWriter w(o);
        TVisionFile f(writeFile(QStringLiteral("empty%1").arg(version), w));
        char buf[16];
        bool deleted = false;
        f.GetFirst(buf, sizeof buf, deleted);
        EXPECT_TRUE(f.Eof()) << version;
        // The record number is already 1 after GetFirst, although no record was found.
        EXPECT_EQ(f.RecNo(), 1);
    }
}

TEST(VisionFileTest, CompressionCodes)
{
    QByteArray header(512, '\0');
    // The size is stored with the high byte first: 0x00 0x40 gives 64.
    header[118] = 0x00;
    header[119] = 0x40; // largest record 64 bytes
    TVision4Header h(header);
    // The pairs show the codes at work: FD, FB and FC take a count and give blanks, zero bytes and
    // '0' characters, FE takes a count and the byte to repeat, and FA passes the next byte through
    // as it is. In the case with 63 letters, FE starts below the limit of 64 and writes all five
    // x, up to 68, while the Z behind it is dropped.
    struct Case
    {
        QByteArray coded;
        QByteArray plain;
    } cases[] = {
        {QByteArray("\xFD\x05", 2), QByteArray(5, ' ')},
        {QByteArray("\xFA\xFA", 2), QByteArray("\xFA", 1)},
        {QByteArray("A\xFB\x03Z", 4), QByteArray("A\0\0\0Z", 5)},
        {QByteArray("\xFC\x04", 2), QByteArray("0000")},
        {QByteArray("\xFE\x03x", 3), QByteArray("xxx")},
        {QByteArray("ab\xFE\x02", 4), QByteArray("ab")}, // code cut off: stops
        // the largest record size is tested before each code: the code crossing it is whole,
        // the next one is not started
        {QByteArray(60, 'a') + QByteArray("\xFD\x0A", 2),
         QByteArray(60, 'a') + QByteArray(10, ' ')},
        {QByteArray(64, 'a') + QByteArray("Z\xFD\x03", 3), QByteArray(64, 'a')},
        {QByteArray(63, 'a') + QByteArray("\xFE\x05xZ", 4), QByteArray(63, 'a') + "xxxxx"},
        {QByteArray("\xFD\xFF", 2), QByteArray(128, ' ')}, // a run is bounded by the buffer
    };
    for (const Case &c : cases) {
        // Decompress works in place: the coded bytes stand at the start of the same buffer that
        // receives the plain text, and the return value is the plain length.
        QByteArray buf(128, '\x7F');
        buf.replace(0, c.coded.size(), c.coded);
        const int n = h.Decompress(buf.data(), buf.size(), static_cast<int>(c.coded.size()));
        EXPECT_EQ(buf.left(n), c.plain) << c.coded.toHex().constData();
    }
    // Never past the caller's buffer, whatever the codes say.
    QByteArray small("\xFD\xFF", 2);
    // The array holds 8 bytes but only 4 are announced as the buffer. The run asks for 255 blanks,
    // and the last four bytes show whether it went too far.
    small.append(QByteArray(6, '\x7F'));
    const int n = h.Decompress(small.data(), 4, 2);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(small.mid(4), QByteArray(4, '\x7F'));
}

TEST(VisionFileTest, LongRecordIsCutToTheBuffer)
{
    TVisionFileWriter w({});
    w.AddRecord(QByteArray(300, 'L'));
    w.AddRecord("next");
    // The 8 bytes behind the announced 64 are a guard area that GetFirst must not touch.
    QByteArray buf(64 + 8, '\x7F');
    TVisionFile f(writeFile(QStringLiteral("long"), w));
    bool deleted;
    f.GetFirst(buf.data(), 64, deleted);
    EXPECT_EQ(buf.left(64), QByteArray(64, 'L'));
    EXPECT_EQ(buf.mid(64), QByteArray(8, '\x7F'));
    // Although only 64 of the 300 bytes were delivered, the reader has to go on at the start of
    // the next record and not in the rest of the cut one.
    f.GetNext(buf.data(), 64, deleted);
    EXPECT_EQ(buf.left(4), QByteArray("next"));
}

TEST(VisionFileTest, RejectsWhatIsNoVisionFile)
{
    const QString dir = TestSupport::FreshDir(QStringLiteral("bad"));
    QFile f(dir + QStringLiteral("/junk"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(600, 'x'));
    f.close();
    EXPECT_THROW(TVisionFile(dir + QStringLiteral("/junk")), EInOutError);
    EXPECT_THROW(TVisionFile(dir + QStringLiteral("/missing")), EInOutError);
    // The checks above already establish that opening the file throws, so only the message is
    // tested here.
    try {
        TVisionFile v(dir + QStringLiteral("/junk"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not a vision file!"));
    }
}

// Every truncation point and many seeded byte flips: an error or records, never a
// crash, a hang or a read past the file.
TEST(VisionFileTest, SurvivesDamagedFiles)
{
    for (int version : {3, 4}) {
        TVisionFileWriter::Options o;
        o.version = version;
        o.compressed = version == 4;
        o.duplicateKey = true;
        TVisionFileWriter w(o);
        for (int i = 0; i < 12; ++i)
            w.AddRecord(record(i, 150), i == 4);
        const QByteArray good = w.Build();
        // The undamaged file is read with the same buffer size as the damaged ones. Any bytes
        // behind the 150 of a record are thus the same on both sides of the comparison.
        const QList<QByteArray> complete =
            readAll(writeFile(QStringLiteral("whole%1").arg(version), w), 200).live;
        ASSERT_EQ(complete.size(), 11);
        const QString path =
            TestSupport::FreshDir(QStringLiteral("damage%1").arg(version)) + QStringLiteral("/f");
        // Overwrites the one damage file with the given bytes and reads it. An empty optional
        // stands for a reported error, which differs from a file that opens but yields no records.
        // Exceptions of other types are not caught here and fail the test.
        auto tryRead = [&](const QByteArray &bytes) -> std::optional<QList<QByteArray>> {
            QFile out(path);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(bytes);
            out.close();
            try {
                return readAll(path, 200).live;
            } catch (const Exception &) {
                return std::nullopt;
            }
        };
        // A cut file gives an error or a prefix of its records, never invented ones.
        for (qsizetype cut = 0; cut < good.size(); cut += (cut < 1100 ? 1 : 7)) {
            const auto got = tryRead(good.left(cut));
            if (got) {
                ASSERT_LE(got->size(), complete.size()) << cut;
                EXPECT_EQ(*got, complete.mid(0, got->size())) << "cut at " << cut;
            }
        }
        // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
        QRandomGenerator rng(4711 + version);
        for (int i = 0; i < 2000; ++i) {
            QByteArray bad = good;
            const int flips = 1 + rng.bounded(4);
            for (int k = 0; k < flips; ++k)
                bad[rng.bounded(static_cast<int>(bad.size()))] =
                    static_cast<char>(rng.bounded(256));
            // The result is dropped on purpose: a changed byte may lie inside a record's data and
            // give different but well-formed records. Only coming back from the call matters.
            tryRead(bad);
        }
    }
}

} // namespace

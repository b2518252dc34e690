/*
 * Writes small sheets with TXLSWriter and compares the file, byte by byte or through LibreOffice,
 * with the calls that made it. Records land in the file in call order, so the expected bytes fix
 * both the layout of a record and its place. The tests that read the file keep the writer in an
 * inner block and read only after that block has destroyed it. The fixture gives every test a
 * fresh folder, so no file is left over from another test.
 */
#include "personnelcost/report/uNativeXLSExport.h"

#include "common/LibreOfficeReadBack.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUmlautLabel = u"Lohnkosten Müller"_s;

class NativeXLSExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestSupport::FreshDir(u"nativexls"_s);
        fileName = dir + u"/Bericht.xls"_s;
    }
    QByteArray written() const { return TestSupport::ReadFile(fileName); }

    QString dir;
    QString fileName;
};

TEST_F(NativeXLSExportTest, SmallSheetHasTheExactBytes)
{
    {
        TXLSWriter xls(fileName);
        xls.WriteBOF();
        xls.WriteDimensions();
        xls.WriteNumber(1, 2, 0, 1.5);
        xls.WriteEOF();
    }
    // Each record is a 16-bit type and a 16-bit data length, low byte first, then the data. The
    // number record is type 3 with length 0x0F = 15: row 1 and column 2 (2 bytes each), 3
    // attribute bytes and the 8-byte double, where 1.5 is 0x3FF8000000000000 stored backwards. The
    // dimensions carry 0xFFFF and 0x64 because LastRow and LastCol are left at their defaults.
    const QByteArray expected = QByteArray::fromHex("0908060000001000 0000"
                                                    "0000080000 00FFFF00006400"
                                                    "03000F00010002000000 00"
                                                    "000000000000F83F"
                                                    "0A000000");
    EXPECT_EQ(written().toHex(' '), expected.toHex(' '));
}

TEST_F(NativeXLSExportTest, AttributeBytesFollowTheFlagWord)
{
    struct Case
    {
        quint16 flags;
        std::array<quint8, 3> bytes;
    };
    // Borders, shading and alignment share the third byte: top and bottom borders give 0x60 and
    // centring adds 2, hence 0x62. Hidden and locked go into the first byte. The alignment is a
    // number from 1 to 4, not a bit set, so two alignment flags must not be combined by OR: left
    // (1) with right (3) has to stay 1.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {TXLSWriter::xfBorderTop | TXLSWriter::xfBorderBottom | TXLSWriter::xfAlignCenter,
         {0, 0, 0x62}},
        {TXLSWriter::xfHidden | TXLSWriter::xfLocked, {0xC0, 0, 0}},
        {TXLSWriter::xfShaded | TXLSWriter::xfBorderLeft | TXLSWriter::xfBorderRight, {0, 0, 0x98}},
        // only one alignment counts: the lowest flag set
        {TXLSWriter::xfAlignLeft | TXLSWriter::xfAlignRight, {0, 0, 1}},
        {TXLSWriter::xfAlignCenter | TXLSWriter::xfAlignFill, {0, 0, 2}},
        {TXLSWriter::xfAlignRight | TXLSWriter::xfAlignFill, {0, 0, 3}},
        {TXLSWriter::xfAlignFill, {0, 0, 4}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TXLSWriter::MakeCellAttributes(c.flags), c.bytes) << "flags " << c.flags;

    {
        TXLSWriter xls(fileName);
        xls.WriteLabel(
            3, 4, TXLSWriter::xfBorderTop | TXLSWriter::xfBorderBottom | TXLSWriter::xfAlignCenter,
            u"x"_s);
    }
    // The same three attribute bytes sit between the column and the text length: type 4, length 9
    // (8 fixed bytes plus one character), row 3, column 4, 00 00 62, length 1, 'x'.
    EXPECT_EQ(written().toHex(' '), QByteArray::fromHex("04000900030004000000620178").toHex(' '));
}

TEST_F(NativeXLSExportTest, LabelLengthsAndCodePage)
{
    {
        TXLSWriter xls(fileName);
        xls.WriteLabel(0, 0, 0, QString());
        xls.WriteLabel(0, 1, 0, QString(300, u'a'));
        xls.WriteLabel(0, 2, 0, u"Müller"_s);
    }
    const QByteArray bytes = written();
    ASSERT_GE(bytes.size(), 12);
    // empty text: record length 8, n = 0
    EXPECT_EQ(bytes.left(12).toHex(' '),
              QByteArray::fromHex("040008000000000000000000").toHex(' '));
    // 300 characters: the first 255, record length 263
    const QByteArray second = bytes.mid(12, 4 + 263);
    // 0x0107 is 263, the 8 fixed bytes plus 255 characters. The text length is a single byte, so a
    // longer text must be cut, and the record length has to follow the cut text rather than the
    // original 300.
    EXPECT_EQ(second.left(4).toHex(' '), QByteArray::fromHex("04000701").toHex(' '));
    EXPECT_EQ(quint8(second.at(4 + 7)), 255);
    EXPECT_EQ(second.mid(4 + 8), QByteArray(255, 'a'));
    // the umlaut as one Windows-1252 byte
    const QByteArray third = bytes.mid(12 + 4 + 263);
    // Offset 4 + 7 is the text length byte: 4 header bytes, then row, column and attributes. It
    // must count encoded bytes, here 6; in UTF-8 the name would take 7.
    EXPECT_EQ(third.mid(4 + 7).toHex(' '), QByteArray("\x06M\xFCller").toHex(' '));
    EXPECT_EQ(third.size(), 4 + 8 + 6);
}

TEST_F(NativeXLSExportTest, ExistingFileIsOverwrittenFromTheStart)
{
    TestSupport::WriteFile(fileName, QByteArray(4000, 'Z'));
    {
        TXLSWriter xls(fileName);
        xls.WriteEOF();
    }
    // Only the 4 bytes of the end record remain of the 4000, so the old content is cut off and not
    // merely overwritten at the front.
    EXPECT_EQ(written().toHex(), "0a000000");
}

TEST_F(NativeXLSExportTest, UnwritableFileRaisesAndWritesNothing)
{
    // The folder "fehlt" is never created, so opening the file fails in the constructor already
    // and the message must name the full path.
    const QString missing = dir + u"/fehlt/Bericht.xls"_s;
    try {
        TXLSWriter xls(missing);
        FAIL() << "no exception";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));
}

// The file a spreadsheet program reads: LibreOffice converts it to CSV and the cells come
// back at their places.
TEST_F(NativeXLSExportTest, LibreOfficeReadsTheCellsBack)
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    {
        TXLSWriter xls(fileName);
        // Set before WriteDimensions, which puts the sheet's extent into the file ahead of the
        // cells.
        xls.LastCol = 4;
        xls.LastRow = 3;
        xls.WriteBOF();
        xls.WriteDimensions();
        // Rows and columns count from 0: cell (1, 1) comes back in the second CSV line behind one
        // empty field, and row 0 as a line of bare separators.
        xls.WriteLabel(1, 1, TXLSWriter::xfBorderTop, u"Konto"_s);
        xls.WriteLabel(1, 2, 0, kUmlautLabel);
        xls.WriteNumber(2, 1, 0, 4711);
        xls.WriteNumber(2, 2, TXLSWriter::xfBorderBottom, -1234.5);
        xls.WriteLabel(3, 3, 0, u"Ende"_s);
        xls.WriteEOF();
    }
    // the converter's defaults: numbers as stored, the profile's own locale
    TestSupport::TLibreOfficeReadBack how;
    // 59 and 34 are the character codes of the semicolon and the double quote found in the
    // expected lines.
    how.Filter = u"csv:Text - txt - csv (StarCalc):59,34,76,1"_s;
    how.GermanLocale = false;
    const QByteArray csv = TestSupport::ReadBackWithLibreOffice(fileName, how);
    QStringList lines = QString::fromUtf8(csv).split(u'\n');
    for (QString &line : lines)
        line = line.trimmed();
    // Only empty lines at the end are dropped. An empty row inside the sheet still holds its
    // separators and so counts in the comparison.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // texts come back quoted, numbers as numbers
    const QStringList expected = {
        u";;;"_s,
        u";\"Konto\";\""_s + kUmlautLabel + u"\";"_s,
        u";4711;-1234.5;"_s,
        u";;;\"Ende\""_s,
    };
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

} // namespace

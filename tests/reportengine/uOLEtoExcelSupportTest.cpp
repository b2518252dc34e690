/*
 * Applies report fonts, brushes and pens to a range in an in-memory workbook and reads the
 * resulting cell formats back. The fixture builds a fresh workbook, sheet and range for each test,
 * and the Excel functions change the sheet through that range. Colours go in as TColor and come
 * out as RGB; a black font or pen and a white brush leave the cell's colour alone. One test also
 * saves the workbook and looks into its style part, to show that the formats reach the file.
 */
#include "reportengine/uOLEtoExcelSupport.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same blue in two byte orders: TColor keeps red in the low byte, so blue is 0xFF0000 there,
// while the cell formats hold RGB.
constexpr TColor kBlueBGR = 0xFF0000;
constexpr quint32 kBlueRGB = 0x0000FF;

class ExcelSupportTest : public ::testing::Test
{
protected:
    // The order of these members matters: sheet refers into book and range points at sheet, and
    // members are initialised from top to bottom.
    TWorkbook book;
    TWorksheet &sheet = book.AddSheet(u"Report"_s);
    TExcelRange range{&sheet, 1, 1, 2, 3}; // B2:D3
};

TEST_F(ExcelSupportTest, BlackFontAndWhiteBackgroundLeaveColoursAlone)
{
    // The range starts with values of its own, so a value left alone can be told from one that was
    // overwritten.
    TCellFormat before;
    before.FontColor = 0x123456;
    before.BackColor = 0xABCDEF;
    before.Italic = true;
    sheet.FormatRange(1, 1, 2, 3, before);
    TQvFont font;
    font.Name = u"DejaVu Sans"_s;
    font.Size = 12;
    font.Style = 1 | 8; // bold, strike-out
    ExcelSetFont(range, font);
    ExcelSetInterior(range, TQvBrush{clWhite, bsSolid});
    const TCellFormat f = sheet.EffectiveFormat(2, 3);
    EXPECT_EQ(f.FontColor, 0x123456u);
    EXPECT_EQ(f.BackColor, 0xABCDEFu);
    EXPECT_EQ(f.FontName, u"DejaVu Sans"_s);
    EXPECT_EQ(f.FontSize, 12.0);
    EXPECT_EQ(f.Bold, true);
    EXPECT_EQ(f.StrikeOut, true);
    EXPECT_EQ(f.Italic, true); // a style the font lacks is left as it was
    // No call has touched the underline, so it has no value at all, which is not the same as
    // false.
    EXPECT_FALSE(f.Underline.has_value());

    font.Color = kBlueBGR;
    ExcelSetFont(range, font);
    ExcelSetInterior(range, TQvBrush{clYellow, bsSolid});
    EXPECT_EQ(sheet.EffectiveFormat(1, 1).FontColor, kBlueRGB);
    EXPECT_EQ(sheet.EffectiveFormat(1, 1).BackColor, 0xFFFF00u);
    EXPECT_FALSE(sheet.EffectiveFormat(0, 0).BackColor.has_value());
}

TEST_F(ExcelSupportTest, PenStyleAndWidthGiveTheLine)
{
    struct Case
    {
        int style, width;
        int lineStyle, weight;
        TBorderLine line;
    };
    // Style and width decide the line together: a dash is Dashed at width 1 and MediumDashed at
    // width 2. Width 0 counts as thin, like width 1.
    const Case cases[] = {
        {psSolid, 0, xlContinuous, xlThin, TBorderLine::Thin},
        {psSolid, 1, xlContinuous, xlThin, TBorderLine::Thin},
        {psSolid, 2, xlContinuous, xlMedium, TBorderLine::Medium},
        {psSolid, 5, xlContinuous, xlThick, TBorderLine::Thick},
        {psDash, 1, xlDash, xlThin, TBorderLine::Dashed},
        {psDash, 2, xlDash, xlMedium, TBorderLine::MediumDashed},
        {psDot, 1, xlDot, xlThin, TBorderLine::Dotted},
        {psDashDot, 3, xlDashDot, xlThick, TBorderLine::MediumDashDot},
        {psDashDotDot, 1, xlDashDotDot, xlThin, TBorderLine::DashDotDot},
        {psInsideFrame, 1, xlContinuous, xlThin, TBorderLine::Thin},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExcelLineStyle(c.style), c.lineStyle) << c.style;
        EXPECT_EQ(ExcelBorderWeight(c.width), c.weight) << c.width;
        ExcelSetBorder(range, xlEdgeLeft, TQvPen{clBlack, c.width, c.style, pmCopy});
        EXPECT_EQ(sheet.EffectiveFormat(1, 1).BorderLeft, c.line) << c.style << "/" << c.width;
    }
}

TEST_F(ExcelSupportTest, EdgesGoToTheirSideOfTheRange)
{
    const TQvPen blue{kBlueBGR, 1, psSolid, pmCopy};
    ExcelSetBorder(range, xlEdgeLeft, blue);
    ExcelSetBorder(range, xlEdgeTop, TQvPen{clBlack, 2, psSolid, pmCopy});
    ExcelSetBorder(range, xlEdgeBottom, TQvPen{clBlack, 1, psDash, pmCopy});
    ExcelSetBorder(range, xlEdgeRight, blue);
    // Row 2, column 1 is the lower left cell of the range; column 2 is inside it and must get no
    // left line.
    EXPECT_EQ(sheet.EffectiveFormat(2, 1).BorderLeft, TBorderLine::Thin);
    EXPECT_EQ(sheet.EffectiveFormat(2, 1).BorderLeftColor, kBlueRGB);
    EXPECT_FALSE(sheet.EffectiveFormat(2, 2).BorderLeft.has_value());
    EXPECT_EQ(sheet.EffectiveFormat(1, 3).BorderTop, TBorderLine::Medium);
    EXPECT_FALSE(sheet.EffectiveFormat(1, 3).BorderTopColor.has_value()); // black: unchanged
    EXPECT_FALSE(sheet.EffectiveFormat(2, 3).BorderTop.has_value());
    EXPECT_EQ(sheet.EffectiveFormat(2, 2).BorderBottom, TBorderLine::Dashed);
    EXPECT_EQ(sheet.EffectiveFormat(1, 3).BorderRight, TBorderLine::Thin);
    EXPECT_THROW(ExcelSetBorder(range, 3, blue), EInvalidArgument);

    // The file carries the styles and colours.
    const QString file = TestSupport::FreshDir(u"excelsupport"_s) + u"/Report.xlsx"_s;
    sheet.SetText(1, 1, u"Summe"_s);
    book.SaveAs(file);
    // An xlsx file is a zip archive, and -p sends the named part to standard output. The test
    // needs the unzip program on the path.
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, u"xl/styles.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray styles = unzip.readAllStandardOutput();
    EXPECT_TRUE(styles.contains("<bottom style=\"dashed\">")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("<top style=\"medium\">"));
    // The file puts the alpha byte FF in front of the RGB value.
    EXPECT_TRUE(styles.contains("<color rgb=\"FF0000FF\"/>"));
}

} // namespace

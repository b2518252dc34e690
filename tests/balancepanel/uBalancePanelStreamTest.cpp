/*
 * Saves balance reports to byte streams, loads them into other grids and compares bytes, cells or
 * state, so that a change to the field order, the version handling or the undo storage shows up.
 * saveBytes and loadBytes run the grid's own save and load over a memory buffer, in the File kind
 * or in the Memory kind, which adds the selection, the Executed flags and the cell error codes.
 * BalanceStreamTest supplies a fixed clock and the standard report of fill; LegacyStreamTest
 * builds reports of older versions for Write; DamagedStreamTest checks that a refused stream
 * leaves the grid untouched; UndoTest works with snapshots on a clock it moves by hand. Byte
 * comparisons need grids with equal clocks, because a save writes its date into the stream.
 */
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "expression/uVariables.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "foundation/uPropertyStream.h"
#include "foundation/uValueStream.h"
#include "foundation/utCrypt.h"
#include "makedemo/DemoBalanceReports.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "reportengine/uPropertyList.h"

#include "LegacyBalanceWriter.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QMetaProperty>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace LegacyBalance;
using Platform::TReplaceHookAnswer;
using Platform::TReplaceStep;

namespace {

// A day count with the time as its fraction, here six in the morning. The quarter is exact in a
// double, so dates read back can be compared with EXPECT_EQ.
constexpr TDateTime kClock = 46000.25;

// Not a neutral read in the File kind: that save clears Changed, sets FileName to bericht.bpr,
// puts objects into rows and columns that have none and, with Lock_EraseDataOnSave, empties the
// cells. The Memory kind does none of this.
QByteArray saveBytes(TBalanceGrid &grid, TBalanceStreamKind kind = TBalanceStreamKind::File)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    grid.SaveToFile(u"bericht.bpr"_s, buffer, kind);
    return data;
}

// Reads from a buffer over a copy of the bytes and lets exceptions through to the caller. No file
// of the given name is opened, yet the name matters: an ending of .wre gives an empty report
// whatever the bytes are, and the message about a damaged file quotes it.
void loadBytes(TBalanceGrid &grid, const QByteArray &bytes,
               TBalanceStreamKind kind = TBalanceStreamKind::File,
               const QString &fileName = u"bericht.bpr"_s)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    grid.LoadFromFile(fileName, buffer, kind);
}

// The whole state of a report as one byte string (a memory stream carries the most).
QByteArray stateOf(TBalanceGrid &grid)
{
    // Taking the state does not alter the report, so it can be called before and after a step that
    // must change nothing. The date is part of the bytes, so two states agree only if the clock
    // gave the same time for both.
    return saveBytes(grid, TBalanceStreamKind::Memory);
}

class BalanceStreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any load, because a stream names its row and column objects by class, and a
        // class the reader does not know turns into an error column.
        RegisterBalancePanelClasses();
        TestHost(grid).Clock = [] { return kClock; };
        // Ends the loading state, in which the grid takes no undo snapshots; the tests that count
        // snapshots depend on this.
        grid.EndLoading();
    }

    // Three data rows and three data columns with every kind of content.
    void fill(TBalanceGrid &g)
    {
        g.EndLoading();
        // Keeps the setters below from asking for undo snapshots, so a filled report starts with
        // an empty undo list. The flag goes off again when the method returns.
        const TBalanceFlagScope loading(g, TBalanceFlag::Loading);
        // Row 0 is the heading row and column 0 the marker column, so a count of 4 gives the three
        // data rows and three data columns, numbered 1 to 3.
        g.SetRowCount(4);
        g.SetColCount(4);
        g.SetColObject(1, std::make_unique<TColObjHeadline>(&g, 1));
        auto calc = std::make_unique<TColObjCalc2>(&g, 2);
        calc->SetCaption(u"Summe"_s);
        calc->SetColumnName(u"S"_s);
        calc->SetExpression(u"{S}*2"_s);
        g.SetColObject(2, std::move(calc));
        {
            // The inner braces end this change before column 3 is set. The caption's expression is
            // what the PropExpr section at the end of a stream carries; columns 1 and 3 have none.
            const TBalanceChangeScope change(g, u"Test");
            g.GetColObject(2)
                ->PropertyList(change.Change())
                .ItemByName(u"Caption"_s)
                ->SetExpression(u"{Titel}"_s);
        }
        auto percent = std::make_unique<TColObjPercent>(&g, 3);
        percent->SetCaption(u"Anteil"_s);
        percent->SetColumn(u"S"_s);
        g.SetColObject(3, std::move(percent));
        for (int r = 1; r < 4; ++r) {
            auto row = std::make_unique<TRowObject>(&g);
            row->SetCaption(u"Zeile %1"_s.arg(r));
            row->SetPanelType(r == 1 ? BalanceRowDefs::ptColHeader : BalanceRowDefs::ptAccount);
            // A row with AutoHeight takes its height from its font when it is read, so the 6.35 mm
            // set below would not come back from a stream.
            row->SetAutoHeight(false);
            g.SetRowObject(r, std::move(row));
            g.SetRowHeightMM(r, 6.35);
        }
        for (int c = 1; c < 4; ++c)
            g.SetColWidthMM(c, 25.4);
        // The arguments are column, then row. The content is spread on purpose: a text alone, a
        // text with a value, a note without text, a frame, a number format. A cell's text and its
        // value are set separately and neither replaces the other here: (2, 2) keeps the typed
        // "1.234,50" beside 1234.5.
        g.SetCells(1, 1, u"Konto"_s);
        g.SetCells(2, 2, u"1.234,50"_s);
        g.SetCellValue(2, 2, 1234.5);
        g.SetNote(3, 2, u"nur eine Notiz"_s);
        g.SetFrameBottom(1, 3, 4);
        g.SetNumberFormat(2, 3, 3);
        SetGridVariable(g, u"{Titel}"_s, u"\"Bilanz\""_s);
        g.ChangeSettings([](TBalanceReportSettings &s) {
            s.ReportName = u"Bilanz 2026"_s;
            s.ReportOwner = u"Buchhaltung"_s;
            s.HeaderLines = 1;
        });
        // Left, top, right, bottom: columns 1 to 3, rows 2 to 3. Tests of memory streams and undo
        // look for exactly this selection.
        g.SetSelection({1, 2, 3, 3});
        // Set last, so that a test starts from a changed report whatever the steps above did to
        // the flag.
        SetGridChanged(g, true);
    }

    TBalanceGrid grid;
};

// Reads the values of a stream one after the other.
class StreamCursor
{
public:
    // The reader is made in the body, after the buffer has been opened, hence the optional. It
    // works on m_buffer, which in turn points at m_data, so the members stay declared in this
    // order and a cursor must not be copied or moved.
    explicit StreamCursor(const QByteArray &bytes) : m_data(bytes), m_buffer(&m_data)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_r.emplace(m_buffer);
    }
    TValueReader &r() { return *m_r; }

    // The property names of the next component record, after checking its class.
    QList<QByteArray> componentNames(const QString &className)
    {
        EXPECT_EQ(ReadComponentClassName(r()), className);
        // The component's own name stands between the class name and the properties; it is read
        // past, not checked.
        r().ReadStr();
        QList<QByteArray> names;
        while (!r().EndOfList()) {
            names << r().ReadStr();
            r().SkipValue();
        }
        // Two list ends close a record: the first ends the properties, the second the list of
        // child components, which is empty here. Reading just one would leave the cursor inside
        // the record and shift whatever is read next.
        r().ReadListEnd();
        r().ReadListEnd();
        return names;
    }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    std::optional<TValueReader> m_r;
};

// The stored property names of a class in declaration order (base classes first).
QList<QByteArray> declaredOrder(const QMetaObject &meta)
{
    QList<QByteArray> names;
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        // Property indexes count from the root class on, so the base classes come first and
        // QObject's objectName would lead the list. It is left out because it is not written among
        // the properties.
        if (p.isStored() && p.isWritable() && QByteArray(p.name()) != "objectName")
            names << QByteArray(p.name());
    }
    return names;
}

// Names read (fonts as Name.Part) keep the declared order.
void expectDeclarationOrder(const QList<QByteArray> &read, const QMetaObject &meta)
{
    // Gaps are allowed, steps back are not: with A, B, C declared, reading A, C passes and C, A
    // fails. Equal positions pass too, because the parts of a font, such as Font.Name and
    // Font.Size, both count as Font.
    const QList<QByteArray> declared = declaredOrder(meta);
    qsizetype last = -1;
    for (const QByteArray &name : read) {
        const QByteArray base = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
        const qsizetype at = declared.indexOf(base);
        // A name the class does not declare has no position to go on with, so this ends the
        // helper, though not the calling test.
        ASSERT_GE(at, 0) << name.constData();
        EXPECT_GE(at, last) << name.constData();
        last = at;
    }
}

} // namespace

// ---- version 24, byte by byte ------------------------------------------------------------------

TEST_F(BalanceStreamTest, FileStreamHoldsTheFieldsInTheirOrder)
{
    fill(grid);
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.Lock_PasswordRequired = true;
        s.Lock_PasswordLoad = u"geheim"_s;
    });
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.PrintLevel = 2; });
    const QByteArray bytes = saveBytes(grid);
    StreamCursor s(bytes);
    TValueReader &r = s.r();
    // The reads below must follow the stream exactly: a field added, dropped or moved shifts the
    // rest, and the failure then usually shows at a later line than its cause. Version and date
    // come first, then four lock flags, the last of which is the password lock set above.
    EXPECT_EQ(r.ReadInteger(), 24);
    EXPECT_EQ(r.ReadDate(), kClock);
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_TRUE(r.ReadBoolean());
    const QString load = r.ReadString();
    EXPECT_EQ(load.size(), 12); // two letters per character
    EXPECT_NE(load, u"geheim"_s);
    QByteArray plain;
    // Turns the text back with the stream's own key, so the test pins down that the password can
    // be recovered, not which letters the scrambling gives.
    UnscrambleString(load.toLatin1(), plain, CryptKeys::BalancePasswords);
    EXPECT_EQ(plain, "geheim");
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadString(), QString()); // the empty lock password
    // The two counts include the heading row and the marker column, hence 4 and not 3.
    EXPECT_EQ(r.ReadInteger(), 4);
    EXPECT_EQ(r.ReadInteger(), 4);
    EXPECT_FALSE(r.ReadBoolean()); // ShowOutline
    EXPECT_FALSE(r.ReadBoolean()); // AutoCalc
    // The default level indent, the one header line set by fill, and no left margin lines.
    EXPECT_EQ(r.ReadInteger(), 15);
    EXPECT_EQ(r.ReadInteger(), 1);
    EXPECT_EQ(r.ReadInteger(), 0);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(r.ReadInteger(), 10);
    // The traffic lights are one raw block of fixed length, so a change to its size would break
    // the reading of what follows.
    EXPECT_EQ(r.ReadRawBytes(88), TTrafficLights::Defaults().ToBytes());
    EXPECT_EQ(r.ReadInteger(), 0); // SingleLineFilter
    EXPECT_EQ(r.ReadFloat(), 0.0); // SingleLineFValue
    EXPECT_EQ(r.ReadFloat(), 1.0); // PrintScale
    EXPECT_EQ(r.ReadInteger(), 0); // orientation without a printer
    EXPECT_EQ(r.ReadInteger(), 0); // ReportType
    EXPECT_EQ(r.ReadInteger(), 0); // UseKonzernkonto
    EXPECT_EQ(r.ReadInteger(), 2); // PrintLevel
    EXPECT_EQ(r.ReadInteger(), 0); // FixWindow
    EXPECT_EQ(r.ReadInteger(), 1); // ShowPage
    EXPECT_EQ(r.ReadInteger(), 1); // ShowDate
    EXPECT_EQ(r.ReadInteger(), 0); // ShowFilename
    EXPECT_EQ(r.ReadString(), u"Bilanz 2026"_s);
    EXPECT_EQ(r.ReadString(), QString());
    EXPECT_EQ(r.ReadString(), u"Buchhaltung"_s);

    // cells row by row; (2, 2) holds a value, (3, 2) only a note, (1, 3) a frame, (2, 3) a
    // format; the row-1 cells of the header row have none
    for (int row = 1; row < 4; ++row) {
        for (int c = 1; c < 4; ++c) {
            // A cell is its text and a flag. Only after a flag of 1 do the marker -4 and 13 more
            // values follow, up to the note; a plain text cell is finished after the flag.
            EXPECT_EQ(r.ReadString(), grid.Cells(c, row)) << c << "," << row;
            const int flag = r.ReadInteger();
            ASSERT_EQ(flag, grid.HasCellObject(c, row) ? 1 : 0) << c << "," << row;
            if (flag == 0)
                continue;
            EXPECT_EQ(r.ReadInteger(), -4);
            const TCellObject *cell = grid.GetCellObject(c, row);
            EXPECT_EQ(r.ReadInteger(), cell->FrameTop);
            EXPECT_EQ(r.ReadInteger(), cell->FrameBottom);
            EXPECT_EQ(r.ReadInteger(), cell->FrameLeft);
            EXPECT_EQ(r.ReadInteger(), cell->FrameRight);
            EXPECT_EQ(r.ReadInteger(), 0); // Reserved
            EXPECT_EQ(r.ReadFloat(), 0.0); // YellowThreshold
            EXPECT_EQ(r.ReadFloat(), 0.0); // RedThreshold
            EXPECT_EQ(r.ReadInteger(), int(clWhite));
            EXPECT_EQ(r.ReadInteger(), 0); // BarGroup
            EXPECT_EQ(r.ReadInteger(), cell->NumberFormat);
            EXPECT_EQ(r.ReadFloat(), cell->Value);
            EXPECT_EQ(r.ReadInteger(), cell->HasValue ? 1 : 0);
            EXPECT_EQ(r.ReadString(), cell->Note());
        }
    }
    EXPECT_TRUE(grid.HasCellObject(3, 2)); // the note-only cell wrote its 14 fields
    // The cursor stands right behind the last cell here. All row objects come before the column
    // objects, and the columns follow in grid order, so the order of these calls is part of the
    // check.
    for (int row = 1; row < 4; ++row)
        expectDeclarationOrder(s.componentNames(u"TRowObject"_s), TRowObject::staticMetaObject);
    expectDeclarationOrder(s.componentNames(u"TColObjHeadline"_s),
                           TColObjHeadline::staticMetaObject);
    const QList<QByteArray> calcNames = s.componentNames(u"TColObjCalc2"_s);
    EXPECT_TRUE(calcNames.contains("Expression"));
    expectDeclarationOrder(calcNames, TColObjCalc2::staticMetaObject);
    expectDeclarationOrder(s.componentNames(u"TColObjPercent"_s), TColObjPercent::staticMetaObject);
    EXPECT_EQ(r.ReadFloat(), 1.0); // zoom
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(r.ReadInteger(), 24); // 6.35 mm at 96 dpi
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(r.ReadInteger(), 96);
    // The report may hold variables besides the one fill sets, so the others are checked just for
    // the braces around their names.
    EXPECT_EQ(r.ReadInteger(), grid.Variables().CountActive());
    for (int i = 0; i < grid.Variables().CountActive(); ++i) {
        const QString name = r.ReadString();
        EXPECT_TRUE(name.startsWith(u'{') && name.endsWith(u'}'));
        const QString expression = r.ReadString();
        if (name == u"{Titel}"_s) {
            EXPECT_EQ(expression, u"\"Bilanz\""_s);
        }
    }
    // The section's name is followed, for each column, by its number, pairs of property name and
    // expression, and the end mark. For this report that reads 1 #END# 2 Caption {Titel} #END# 3
    // #END#.
    EXPECT_EQ(r.ReadString(), u"PropExpr"_s);
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(r.ReadInteger(), c);
        if (c == 2) {
            EXPECT_EQ(r.ReadString(), u"Caption"_s);
            EXPECT_EQ(r.ReadString(), u"{Titel}"_s);
        }
        EXPECT_EQ(r.ReadString(), u"#END#"_s);
    }
    EXPECT_TRUE(r.AtEnd()); // a file carries no selection and no Executed flags
}

// A memory stream is the file's stream with a tail for what belongs to the view and the
// calculation. Undo rests on that tail.
TEST_F(BalanceStreamTest, MemoryStreamAddsSelectionExecutedFlagsAndCellMarks)
{
    fill(grid);
    MarkExecuted(*grid.GetRowObject(2), true);
    MarkExecuted(*grid.GetColObject(3), true);
    // a cell without a value that a circle of columns left marked
    WriteCellObject(grid, 3, 3, [](TCellObject &cell) { cell.ErrorCode = 20; });
    const QByteArray file = saveBytes(grid);
    const QByteArray memory = saveBytes(grid, TBalanceStreamKind::Memory);
    // The tail is cut out by the length of the file's stream, so what follows makes sense only if
    // the memory stream starts with exactly those bytes.
    ASSERT_TRUE(memory.startsWith(file.left(file.size())));
    StreamCursor s(memory.mid(file.size()));
    // The stream's order is top, left, bottom, right, which is not the order in a TGridRect: {1,
    // 2, 3, 3} is written as 2, 1, 3, 3.
    EXPECT_EQ(s.r().ReadInteger(), 2); // Top
    EXPECT_EQ(s.r().ReadInteger(), 1); // Left
    EXPECT_EQ(s.r().ReadInteger(), 3); // Bottom
    EXPECT_EQ(s.r().ReadInteger(), 3); // Right
    // One flag for each data row, then one for each data column. Row 2 and column 3 were marked,
    // so the two lists differ and a swap of them would show.
    for (bool executed : {false, true, false})
        EXPECT_EQ(s.r().ReadBoolean(), executed);
    for (bool executed : {false, false, true})
        EXPECT_EQ(s.r().ReadBoolean(), executed);
    // the cells' marks (a file keeps none): how many, then row, column and code of each
    EXPECT_EQ(s.r().ReadInteger(), 1);
    EXPECT_EQ(s.r().ReadInteger(), 3);
    EXPECT_EQ(s.r().ReadInteger(), 3);
    EXPECT_EQ(s.r().ReadInteger(), 20);
    EXPECT_TRUE(s.r().AtEnd());

    // and a memory stream gives them back
    TBalanceGrid other;
    // Loaded into a grid that never held the report, so whatever is found there came from the
    // stream.
    loadBytes(other, memory, TBalanceStreamKind::Memory);
    EXPECT_EQ(other.Selection(), (TGridRect{1, 2, 3, 3}));
    EXPECT_TRUE(other.GetRowObject(2)->Executed());
    EXPECT_FALSE(other.GetRowObject(1)->Executed());
    EXPECT_TRUE(other.GetColObject(3)->Executed());
    EXPECT_EQ(other.GetCellError(3, 3), 20);
    EXPECT_EQ(other.GetCellError(2, 2), 0);
}

// A snapshot may be taken at any moment and so must leave no trace. A file save is the moment at
// which report and file agree, so it clears Changed and takes over the file's name.
TEST_F(BalanceStreamTest, FileSaveClearsChangedAndAMemorySaveDoesNot)
{
    fill(grid);
    ASSERT_TRUE(grid.Changed());
    saveBytes(grid, TBalanceStreamKind::Memory);
    EXPECT_TRUE(grid.Changed());
    EXPECT_EQ(grid.FileName, QString());
    saveBytes(grid);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.FileName, u"bericht.bpr"_s);
    // a row without row object is written as an empty line: a snapshot leaves the grid as
    // it is, a file save puts the empty line's object in
    grid.SetRowObject(2, nullptr);
    grid.SetColObject(3, nullptr);
    // Cleared by hand after the objects were removed, so that a snapshot which marked the report
    // as changed would be noticed.
    SetGridChanged(grid, false);
    const QByteArray snapshot = saveBytes(grid, TBalanceStreamKind::Memory);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.GetRowObject(2), nullptr);
    EXPECT_EQ(grid.GetColObject(3), nullptr);
    TBalanceGrid restored;
    // The written empty line comes back as a real ptSpace row, while the grid the snapshot was
    // taken from still has no object there.
    loadBytes(restored, snapshot, TBalanceStreamKind::Memory);
    ASSERT_NE(restored.GetRowObject(2), nullptr);
    EXPECT_EQ(restored.GetRowObject(2)->PanelType(), BalanceRowDefs::ptSpace);
    EXPECT_NE(restored.GetColObject(3), nullptr);
    saveBytes(grid);
    ASSERT_NE(grid.GetRowObject(2), nullptr);
    EXPECT_EQ(grid.GetRowObject(2)->PanelType(), BalanceRowDefs::ptSpace);
    EXPECT_NE(grid.GetColObject(3), nullptr);
}

TEST_F(BalanceStreamTest, SecondSaveIsByteIdenticalAndLoadGivesTheSameReport)
{
    fill(grid);
    const QByteArray first = saveBytes(grid);
    // The first save may fill in missing objects and clears Changed; neither may show in the bytes
    // of the next one.
    EXPECT_EQ(saveBytes(grid), first);

    TBalanceGrid other;
    // Sharing the host shares its clock, so the save of the loaded report writes the same date as
    // the first; the byte comparison below needs that.
    other.SetHost(grid.OwnHost());
    loadBytes(other, first);
    EXPECT_FALSE(other.Loading());
    EXPECT_FALSE(other.Changed());
    EXPECT_EQ(saveBytes(other), first);
    EXPECT_EQ(other.Cells(1, 1), u"Konto"_s);
    EXPECT_EQ(other.GetCellValue(2, 2), 1234.5);
    EXPECT_EQ(other.GetNote(3, 2), u"nur eine Notiz"_s);
    EXPECT_EQ(other.GetFrameBottom(1, 3), 4);
    EXPECT_EQ(other.GetNumberFormat(2, 3), 3);
    EXPECT_NEAR(other.GetRowHeightMM(2), 6.35, 1e-9);
    EXPECT_NEAR(other.GetColWidthMM(3), 25.4, 1e-9);
    EXPECT_EQ(other.Settings().HeaderLines, 1);
    EXPECT_EQ(other.Settings().ReportName, u"Bilanz 2026"_s);
    // Row 0 is not in the stream: a heading comes from its column object. It still reads "Summe"
    // although the caption has the expression {Titel}, so loading does not put an expression's
    // result in place of the caption.
    EXPECT_EQ(other.Cells(2, 0), u"Summe"_s);
    auto *calc = qobject_cast<TColObjCalc2 *>(other.GetColObject(2));
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Expression(), u"{S}*2"_s);
    EXPECT_EQ(calc->PropertyList().ItemByName(u"Caption"_s)->Expression(), u"{Titel}"_s);
    EXPECT_EQ(other.GetRowObject(3)->Caption(), u"Zeile 3"_s);
    EXPECT_GE(other.Variables().FindVariable(u"{Titel}"_s, erNone), 0);
    EXPECT_EQ(other.SaveDate, kClock);
}

// ---- what the program writes opens again -------------------------------------------------------

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN is unequal to itself, so a plain comparison would report a NaN threshold that survived the
// file as lost. Zero and minus zero count as the same.
bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The cells of two reports agree: texts, the attributes a file keeps, the headings and the
// column widths (an AutoHeight row takes its height from its font when it is read).
void expectSameCells(TBalanceGrid &expected, TBalanceGrid &actual, int round)
{
    // The counts are asserted first, because the loops below run over the expected grid and would
    // otherwise reach beyond a smaller one.
    ASSERT_EQ(actual.RowCount(), expected.RowCount()) << "round " << round;
    ASSERT_EQ(actual.ColCount(), expected.ColCount()) << "round " << round;
    for (int c = 1; c < expected.ColCount(); ++c) {
        const TColObject *column = expected.GetColObject(c);
        EXPECT_EQ(actual.Cells(c, 0), column ? column->Headline() : QString())
            << "round " << round << " heading " << c;
    }
    for (int r = 1; r < expected.RowCount(); ++r) {
        for (int c = 1; c < expected.ColCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "round " << round << " cell " << c << "," << r);
            EXPECT_EQ(actual.Cells(c, r), expected.Cells(c, r));
            // Read for every data cell, also for those where HasCellObject is false; the
            // attributes of such a cell have to agree as well.
            const TCellObject &e = *expected.GetCellObject(c, r);
            const TCellObject &a = *actual.GetCellObject(c, r);
            EXPECT_EQ(a.FrameTop, e.FrameTop);
            EXPECT_EQ(a.FrameBottom, e.FrameBottom);
            EXPECT_EQ(a.FrameLeft, e.FrameLeft);
            EXPECT_EQ(a.FrameRight, e.FrameRight);
            EXPECT_EQ(a.NumberFormat, e.NumberFormat);
            EXPECT_EQ(a.BackColor, e.BackColor);
            // The number is compared only where the cell says it has one. The thresholds have no
            // such flag and may be NaN, which is why they go through sameNumber.
            EXPECT_EQ(a.HasValue, e.HasValue);
            if (e.HasValue)
                EXPECT_EQ(a.Value, e.Value);
            EXPECT_EQ(a.Note(), e.Note());
            EXPECT_EQ(a.BarGroup(), e.BarGroup());
            EXPECT_EQ(a.Reserved(), e.Reserved());
            EXPECT_TRUE(sameNumber(a.YellowThreshold(), e.YellowThreshold()));
            EXPECT_TRUE(sameNumber(a.RedThreshold(), e.RedThreshold()));
        }
    }
    // Compared in pixels, the unit in which a stream stores them, so no rounding from millimetres
    // gets in the way.
    for (int c = 1; c < expected.ColCount(); ++c)
        EXPECT_EQ(actual.ColWidths(c), expected.ColWidths(c)) << "round " << round << " col " << c;
}

} // namespace

// What a file refuses never gets in: a negative height, a size or zoom beyond what a file
// keeps, a kind outside its enumeration are bounded where they are set, and the report opens
// after a save, and again after a second one.
TEST_F(BalanceStreamTest, SizesZoomMarginsAndKindsAreBoundedWhereTheyAreSet)
{
    fill(grid);
    grid.EndLoading();
    TRowObject *row = grid.GetRowObject(1);
    // AutoHeight is on, so the reload at the end can show what becomes of a row whose height is 0.
    row->SetAutoHeight(true);
    row->SetHeight(-40);
    EXPECT_EQ(row->Height(), 0);
    row->SetHeight(INT_MAX);
    EXPECT_EQ(row->Height(), TRowObject::MaxHeight);
    // The line before left the row at MaxHeight. This brings it back to 0, the height that goes
    // into the file below.
    row->SetHeight(-40);
    // 31 and 3 are values the enumerations can hold but do not name; they fall back to ptSpace and
    // to left alignment.
    row->SetExpandedFrom(BalanceRowDefs::TRowType(31));
    EXPECT_EQ(row->ExpandedFrom(), BalanceRowDefs::ptSpace);
    row->SetAlignment(CellLookDefs::TAlignment(3));
    EXPECT_EQ(row->Alignment(), CellLookDefs::taLeftJustify);
    // Infinity is not treated as a very large size: like NaN and negative numbers it gives 0,
    // while the finite 1e9 is cut to the maximum and 12.5 passes unchanged.
    const struct
    {
        double given, height;
    } sizes[] = {{-5, 0}, {kNaN, 0}, {kInf, 0}, {1e9, TBalanceGrid::MaxSizeMM}, {12.5, 12.5}};
    for (const auto &size : sizes) {
        grid.SetRowHeightMM(2, size.given);
        EXPECT_EQ(grid.GetRowHeightMM(2), size.height) << size.given;
        grid.SetColWidthMM(2, size.given);
        EXPECT_EQ(grid.GetColWidthMM(2), size.height) << size.given;
    }
    // The fallback here is 1, not a bound: -1, NaN and infinity all give zoom 1. Finite positive
    // factors are cut instead, 1000 down to the maximum and 0.001 up to the minimum.
    const struct
    {
        double given, zoom;
    } zooms[] = {{-1, 1},
                 {kNaN, 1},
                 {kInf, 1},
                 {1000, TBalanceGrid::MaxZoomFactor},
                 {0.001, TBalanceGrid::MinZoomFactor},
                 {1.5, 1.5}};
    for (const auto &zoom : zooms) {
        grid.SetZoomFactor(zoom.given);
        EXPECT_EQ(grid.GetZoom(), zoom.zoom) << zoom.given;
    }
    // NaN and -3 turn into the default of 10, 1e300 is cut to 1000, and 25 is kept.
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Margins = {kNaN, 1e300, -3, 25}; });
    EXPECT_EQ(grid.Settings().Margins[0], 10);
    EXPECT_EQ(grid.Settings().Margins[1], 1000);
    EXPECT_EQ(grid.Settings().Margins[2], 10);
    EXPECT_EQ(grid.Settings().Margins[3], 25);
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        // A file refuses a count or type far out of range, so these two would make the saved
        // report unreadable if they reached it. After the reload the count is 10 and the type
        // repFiBu.
        s.TrafficLights.Count = 11;
        s.ReportType = TReportType(200);
    });

    TBalanceGrid once;
    once.SetHost(grid.OwnHost());
    ASSERT_NO_THROW(loadBytes(once, saveBytes(grid)));
    EXPECT_EQ(once.GetRowHeightMM(1), 0); // the auto height of a row of height 0
    EXPECT_EQ(once.Settings().TrafficLights.Count, 10);
    EXPECT_EQ(once.Settings().ReportType, repFiBu);
    // The second round shows that what the first load made of the report can itself be written and
    // read.
    TBalanceGrid twice;
    ASSERT_NO_THROW(loadBytes(twice, saveBytes(once)));
    EXPECT_EQ(twice.GetRowHeightMM(1), 0);
}

// Random edits through the public API (seeded): every report the program writes opens again,
// twice over, and shows the same cells.
TEST_F(BalanceStreamTest, EveryReportTheProgramWritesOpensAgainWithTheSameCells)
{
    // The fixed seed makes a failing round repeatable. The engine's numbers are laid down by the
    // standard, those of the distribution are not, so another standard library gives other edits.
    std::mt19937 random(73);
    const auto pick = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    // Chosen for what a text format can stumble over: nothing at all, umlauts and the euro sign, a
    // line break, quotes with a separator, a variable's name, 300 characters, a tab, an embedded
    // zero character, and a text that looks like a number.
    const QStringList texts{
        QString(),       u"Umsatz"_s,  u"Erträge € 19 %"_s, u"Zeile\r\nzwei"_s,
        u"\"Zitat\";"_s, u"{Titel}"_s, QString(300, u'x'),  u"Tab\tund "_s + QChar(u'\0'),
        u"-47.492,64"_s};
    // Some of these parse as accounts or expressions and some do not, such as the two open
    // brackets. A setter may refuse those by throwing, which the loop below accepts.
    const QStringList accounts{u"1000-1999"_s, u"[1] 8000 - 8999"_s,
                               u"[0]±1200;"_s, u"Konto ohne Zahl"_s,
                               u"{A}+{B}*2"_s, u"(("_s,
                               QString()};
    // Letters outside ASCII are included, but none that Windows-1252 lacks; what happens to those
    // is tested with the older reports.
    const QStringList passwords{QString(), u"geheim"_s, u"Müller-Lüdenscheidt"_s,
                                QString(40, u'p')};
    // NaN, both infinities, minus zero and very large and very small numbers are here on purpose:
    // the setters have to make of them something a file can keep.
    const std::vector<double> numbers{0,     -1,   -25.4, 1e300, -1e-300, kNaN, kInf,
                                      -kInf, 12.5, 1e7,   -0.0,  3,       80};
    const QStringList classes{u"TColObjHeadline"_s, u"TColObjManual"_s, u"TColObjCalc"_s,
                              u"TColObjCalc2"_s,    u"TColObjRange"_s,  u"TColObjPlan"_s,
                              u"TColObjPercent"_s,  u"TColObjLine"_s,   u"TColObjFF"_s,
                              u"TColObjKST"_s,      u"TColObjWZ"_s,     u"TColObjGenericRange"_s};
    // Takes one entry at random. The list must not be empty, since the upper bound would then be
    // -1.
    const auto any = [&](const auto &list) { return list[size_t(pick(0, int(list.size()) - 1))]; };

    for (int round = 0; round < 30; ++round) {
        TBalanceGrid g;
        // Gives the round's reports one common clock; the comparison of the second and third save
        // depends on it.
        g.SetHost(grid.OwnHost());
        g.EndLoading();
        SetGridVariable(g, u"{Titel}"_s, u"\"Bilanz\""_s);
        for (int i = 0; i < 3; ++i)
            g.AddColumn(any(classes));
        for (int i = 0; i < 3; ++i)
            g.InsertRow(true);
        for (int edit = 0; edit < 40; ++edit) {
            // Counts are read again for every edit because one of the cases adds rows and columns.
            // Starting at 1 keeps the edits off the heading row and the marker column.
            const int r = pick(1, g.RowCount() - 1);
            const int c = pick(1, g.ColCount() - 1);
            TRowObject *row = g.GetRowObject(r);
            TColObject *column = g.GetColObject(c);
            try {
                // The upper bound has to grow with the cases below, or a new one is never drawn.
                switch (pick(0, 17)) {
                case 0:
                    g.SetRowHeightMM(r, any(numbers));
                    break;
                case 1:
                    g.SetColWidthMM(c, any(numbers));
                    break;
                case 2:
                    g.SetCells(c, r, any(texts));
                    break;
                case 3:
                    if (row) {
                        row->SetHeight(pick(-1000, 100000));
                        row->SetAutoHeight(pick(0, 1) == 1);
                    }
                    break;
                case 4:
                    if (row) {
                        // values the enumerations can hold beyond their named ones
                        row->SetPanelType(TRowType(pick(0, 31)));
                        row->SetExpandedFrom(TRowType(pick(0, 31)));
                        row->SetAlignment(CellLookDefs::TAlignment(pick(0, 3)));
                    }
                    break;
                case 5:
                    if (row)
                        row->SetAccounts(any(accounts));
                    break;
                case 6:
                    if (row)
                        row->SetCaption(any(texts));
                    break;
                case 7:
                    if (pick(0, 1))
                        g.InsertRow(pick(0, 1) == 1);
                    else
                        g.AddColumn(any(classes));
                    break;
                case 8:
                    if (auto *calc = qobject_cast<TColObjCalc2 *>(column))
                        calc->SetExpression(any(accounts));
                    else if (auto *caption =
                                 column ? column->PropertyList().ItemByName(u"Caption"_s) : nullptr)
                        caption->SetExpression(any(accounts));
                    break;
                case 9:
                    g.ChangeSettings([&](TBalanceReportSettings &s) {
                        s.Lock_PasswordLoad = any(passwords);
                        s.Lock_PasswordLock = any(passwords);
                        s.Lock_LockLocked = pick(0, 1) == 1;
                    });
                    break;
                case 10:
                    g.SetFrameTop(c, r, pick(-5, 20));
                    g.SetFrameRight(c, r, pick(-5, 20));
                    g.SetNumberFormat(c, r, pick(-5, 300));
                    // The whole range of int is a possible colour, negative values included.
                    g.SetBackColor(c, r, TColor(pick(INT_MIN, INT_MAX)));
                    break;
                case 11:
                    g.SetCellValue(c, r, any(numbers));
                    g.SetNote(c, r, any(texts));
                    g.SetYellowThreshold(c, r, any(numbers));
                    g.SetBarGroup(c, r, pick(INT_MIN, INT_MAX));
                    break;
                case 12:
                    // Besides plain factors this gives zooms of 0 and negative ones, and an
                    // infinity times 0 becomes NaN.
                    g.SetZoomFactor(any(numbers) * pick(-2, 2));
                    break;
                case 13:
                    g.ChangeSettings([&](TBalanceReportSettings &s) {
                        s.Margins = {any(numbers), any(numbers), any(numbers), any(numbers)};
                    });
                    break;
                case 14:
                    g.ChangeSettings([&](TBalanceReportSettings &s) {
                        // Reaches below 0 and above the 10 levels a report can have. The report
                        // type likewise runs through all values of a byte, named or not.
                        s.TrafficLights.Count = pick(-5, 20);
                        s.ReportType = TReportType(pick(0, 255));
                    });
                    break;
                case 15:
                    g.ChangeSettings([&](TBalanceReportSettings &s) {
                        // Includes 9, a filter that a file is refused for, so the value has to be
                        // bounded before the save.
                        s.SingleLineFilter = TSingleLineFilter(pick(0, 9));
                    });
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.SingleLineFValue = any(numbers); });
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.PrintScale = any(numbers); });
                    break;
                case 16:
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.LevelIndent = pick(-100, 100000); });
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.HeaderLines = pick(-3, 10); });
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.LeftMarginLines = pick(-3, 10); });
                    g.ChangeSettings(
                        [&](TBalanceReportSettings &s) { s.PrintLevel = pick(-3, 10); });
                    break;
                case 17:
                    if (auto *range = qobject_cast<TColObjPeriodRange *>(column)) {
                        range->SetPeriodFrom(pick(-1, 300000));
                        range->SetPeriodTo(pick(-1, 300000));
                        range->SetCompanyFrom(pick(-1, 1000));
                        range->SetCompanyTo(pick(-1, 1000));
                    } else if (column) {
                        column->SetAccounts(any(accounts));
                    }
                    break;
                }
            } catch (const Exception &) {
                // a refusal where the value is set is allowed
            }
        }
        // Outside the try block: an edit may be refused, but saving whatever the edits left must
        // succeed.
        const QByteArray first = saveBytes(g);
        TBalanceGrid once;
        once.SetHost(grid.OwnHost());
        ASSERT_NO_THROW(loadBytes(once, first)) << "round " << round;
        expectSameCells(g, once, round);
        // Not compared with the first save, because loading gives AutoHeight rows the height of
        // their font. From here on the report has been read once, and the bytes must stay the
        // same.
        const QByteArray second = saveBytes(once);
        TBalanceGrid twice;
        twice.SetHost(grid.OwnHost());
        ASSERT_NO_THROW(loadBytes(twice, second)) << "round " << round;
        expectSameCells(once, twice, round);
        // a report read once is written as it was read
        EXPECT_EQ(saveBytes(twice), second) << "round " << round;
    }
}

// The report of fill has no column of this class, so the class and its Factor are checked here. If
// the reader did not know the class, it would put in an error column and the cast below would give
// null.
TEST_F(BalanceStreamTest, GenericRangeColumnSurvivesTheStream)
{
    fill(grid);
    auto range = std::make_unique<TColObjGenericRange>(&grid, 3);
    range->SetCaption(u"Zeitraum"_s);
    range->SetFactor(2.5);
    grid.SetColObject(3, std::move(range));
    TBalanceGrid other;
    loadBytes(other, saveBytes(grid));
    auto *read = qobject_cast<TColObjGenericRange *>(other.GetColObject(3));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Caption(), u"Zeitraum"_s);
    EXPECT_EQ(read->Factor(), 2.5);
}

TEST_F(BalanceStreamTest, NewerVersionIsRefusedNamingBothVersions)
{
    fill(grid);
    const QByteArray before = stateOf(grid);
    Report report;
    // One above the version this program writes. When that version goes up, this number and both
    // numbers in the message have to move with it.
    report.Version = 25;
    try {
        loadBytes(grid, Write(report));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Die Datei (Dateiversion 25) wurde mit einer neueren Version des "
                               u"Programms (Dateiversion 24) erstellt. Bitte installieren Sie die "
                               u"aktuellste Version."_s);
    }
    // The refusal must come before anything of the shown report is given up.
    EXPECT_EQ(stateOf(grid), before);
    EXPECT_FALSE(grid.Loading());
}

// The ending decides alone, in upper or lower case. The bytes given here are no report at all and
// would be refused under another name.
TEST_F(BalanceStreamTest, WreFilesGiveAnEmptyReport)
{
    fill(grid);
    for (const QString &name : {u"alt.WRE"_s, u"alt.wRe"_s}) {
        loadBytes(grid, QByteArray("irgendwas"), TBalanceStreamKind::File, name);
        // An empty report is one data row and one headline column besides the heading row and the
        // marker column.
        EXPECT_EQ(grid.RowCount(), 2) << name.toStdString();
        EXPECT_EQ(grid.ColCount(), 2);
        EXPECT_EQ(grid.Cells(1, 1), QString());
        ASSERT_NE(grid.GetRowObject(1), nullptr);
        EXPECT_NE(qobject_cast<TColObjHeadline *>(grid.GetColObject(1)), nullptr);
        EXPECT_FALSE(grid.Loading());
    }
}

// The grid leaves the question to its host: the Password callback receives the stored password in
// plain form and answers whether the report may be opened. Without a callback the report is
// refused.
TEST_F(BalanceStreamTest, PasswordIsAskedThroughTheHost)
{
    fill(grid);
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.Lock_PasswordRequired = true;
        s.Lock_PasswordLoad = u"Öffne"_s;
    });
    const QByteArray file = saveBytes(grid);

    TBalanceGrid other;
    other.SetHost(grid.OwnHost());
    other.EndLoading();
    other.SetCells(1, 1, u"bisher"_s);
    // Taken after the cell was set, so a refused load that had already emptied or replaced
    // anything would show as a difference.
    const QByteArray before = stateOf(other);
    // without a dialog, and with a cancelled one, the report is refused and the one shown stays
    for (bool answer : {false, true}) {
        // Stays empty on the first pass, which has no callback, so it is checked on the second
        // pass only.
        QString asked;
        if (answer)
            TestHost(other).Password = [&](const QString &password) {
                asked = password;
                return false;
            };
        try {
            loadBytes(other, file);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Ungültiges Passwort!"_s);
        }
        EXPECT_EQ(stateOf(other), before);
        EXPECT_FALSE(other.Loading());
        if (answer) {
            EXPECT_EQ(asked, u"Öffne"_s);
        }
    }
    // The same bytes now load. The password and its lock stay part of the report, so a later save
    // writes them again.
    TestHost(other).Password = [](const QString &password) { return password == u"Öffne"_s; };
    loadBytes(other, file);
    EXPECT_EQ(other.Cells(1, 1), u"Konto"_s);
    EXPECT_EQ(other.Settings().Lock_PasswordLoad, u"Öffne"_s);
    EXPECT_TRUE(other.Settings().Lock_PasswordRequired);
}

// CheckSave compares the date the grid remembers with the date in the file. It says yes for a grid
// without a date, for a file that does not exist and for equal dates.
TEST_F(BalanceStreamTest, CheckSaveComparesTheFileDate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(u"bericht.bpr"_s);
    fill(grid);
    EXPECT_TRUE(grid.CheckSave(name)); // nothing loaded: SaveDate 0
    grid.SaveToFile(name);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_TRUE(grid.CheckSave(name)); // its own save

    TBalanceGrid other;
    // A day later, so the save through this grid gives the file the date 46001.25. The first grid
    // still remembers 46000.25 and must be told that the file has changed.
    TestHost(other).Clock = [] { return kClock + 1; };
    other.LoadFromFile(name);
    EXPECT_EQ(other.SaveDate, kClock);
    EXPECT_TRUE(other.CheckSave(name));
    other.SaveToFile(name);
    EXPECT_FALSE(grid.CheckSave(name)); // someone else saved meanwhile
    EXPECT_TRUE(other.CheckSave(name));
    EXPECT_TRUE(grid.CheckSave(dir.filePath(u"fehlt.bpr"_s)));

    // a file without a date (version 9) is no file this report came from
    Report old;
    // Dates begin with version 10; a report read from an older file has the date 0.
    old.Version = 9;
    old.RowCount = 1;
    old.ColCount = 1;
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Write(old));
    file.close();
    EXPECT_FALSE(grid.CheckSave(name));
}

// Unlike loading a file, which empties the undo list, starting a new report keeps the one before
// within reach of Undo. The locks have to go too, or the new report would be read-only or
// protected by the old password.
TEST_F(BalanceStreamTest, NewReportEmptiesTheGridAndTheLocks)
{
    fill(grid);
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.Lock_ReadOnly = true;
        s.Lock_PasswordLoad = u"x"_s;
    });
    grid.FileName = u"alt.bpr"_s;
    grid.NewReport();
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.Cells(1, 1), QString());
    EXPECT_EQ(grid.Settings().HeaderLines, 0);
    EXPECT_EQ(grid.Variables().CountActive(), 0);
    EXPECT_FALSE(grid.Settings().Lock_ReadOnly);
    EXPECT_EQ(grid.Settings().Lock_PasswordLoad, QString());
    EXPECT_EQ(grid.FileName, QString());
    EXPECT_FALSE(grid.Changed());
    EXPECT_FALSE(grid.Loading());
    EXPECT_TRUE(grid.CanUndo()); // the report before can be had back
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.Cells(1, 1), u"Konto"_s);
}

// The stream keeps no size for the heading row and the marker column: every report shown
// has them, whatever host shows it, and the file stays as it was.
TEST_F(BalanceStreamTest, HeadingRowAndMarkerColumnGetTheirSizesWithoutAChangeOfTheFile)
{
    // The sizes of row 0 and column 0 are constants put in by the grid. That must not count as an
    // edit, or the user would be asked to save a report nobody touched.
    grid.NewReport();
    EXPECT_EQ(grid.GetRowHeightMM(0), HeadingRowHeightMM);
    EXPECT_EQ(grid.GetColWidthMM(0), MarkerColWidthMM);
    EXPECT_FALSE(grid.Changed());

    fill(grid);
    const QByteArray file = saveBytes(grid);
    {
        // The flag keeps these two changes out of the undo list.
        const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
        grid.SetRowHeightMM(0, 12);
        grid.SetColWidthMM(0, 3);
    }
    EXPECT_EQ(saveBytes(grid), file) << "the fixed sizes are not stored";

    TBalanceGrid loaded;
    loaded.SetHost(grid.OwnHost());
    loadBytes(loaded, file);
    EXPECT_EQ(loaded.GetRowHeightMM(0), HeadingRowHeightMM);
    EXPECT_EQ(loaded.GetColWidthMM(0), MarkerColWidthMM);
    EXPECT_FALSE(loaded.Changed());

    // an undo step keeps what the user sees of them
    grid.SaveForUndo(unEditCell);
    grid.SetCells(1, 1, u"neu"_s);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.Cells(1, 1), u"Konto"_s);
    // The snapshot's stream has no place for these two sizes. Undo therefore has to leave 12 and 3
    // as they are, where loading a file puts in the constants.
    EXPECT_EQ(grid.GetRowHeightMM(0), 12.0);
    EXPECT_EQ(grid.GetColWidthMM(0), 3.0);
}

// The snapshot comes first because the file save also empties the cells on screen. With the order
// turned round there would be nothing left for it to keep.
TEST_F(BalanceStreamTest, EraseDataOnSaveEmptiesTheCellsOfAFileOnly)
{
    fill(grid);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_EraseDataOnSave = true; });
    MarkExecuted(*grid.GetColObject(2), true);
    saveBytes(grid, TBalanceStreamKind::Memory);
    EXPECT_EQ(grid.Cells(1, 1), u"Konto"_s);
    const QByteArray file = saveBytes(grid);
    EXPECT_EQ(grid.Cells(1, 1), QString());
    EXPECT_EQ(grid.GetCellValue(2, 2), 0);
    // The results are gone, so the column no longer counts as calculated.
    EXPECT_FALSE(grid.GetColObject(2)->Executed());
    TBalanceGrid other;
    loadBytes(other, file);
    EXPECT_EQ(other.Cells(1, 1), QString());
    EXPECT_EQ(other.GetNote(3, 2), u"nur eine Notiz"_s); // the cells' look stays
}

// A device that takes no byte: the writer's flush fails.
class TRefusingDevice : public QIODevice
{
public:
    // Open from the start, so the save gets as far as writing. The -1 of writeData is how a
    // QIODevice reports an error, and the writer turns it into an EWriteError.
    TRefusingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

// A save that fails leaves the report on screen as it was, also the cells a report that erases
// its data on save empties for the file; the file keeps what it held.
TEST_F(BalanceStreamTest, AFailedSaveLeavesTheErasedCellsAsTheyWere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(u"bericht.bpr"_s);
    const QString missingFolder = dir.filePath(u"fehlt/bericht.bpr"_s);
    // Where failedAfter is set, a hook makes the replacing of the file fail at that step. The last
    // two cases need no hook: the folder does not exist, or the device refuses. With stream set,
    // the save goes to the device and no file is involved.
    const struct
    {
        const char *what;
        std::optional<TReplaceStep> failedAfter;
        QString fileName;
        bool stream;
    } cases[] = {
        {"no temporary file", TReplaceStep::TemporaryCreated, name, false},
        {"refused at the close", TReplaceStep::TemporaryFilled, name, false},
        {"written, not put in place", TReplaceStep::TemporaryWritten, name, false},
        {"no such folder", std::nullopt, missingFolder, false},
        {"device refuses", std::nullopt, QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TBalanceGrid g;
        TestHost(g).Clock = [] { return kClock; };
        fill(g);
        // An error code on a cell without a value is kept by memory streams but not by files. A
        // restore that went through the file's format would lose it.
        g.SetCellError(3, 3, 20);
        MarkExecuted(*g.GetColObject(2), true);
        MarkExecuted(*g.GetRowObject(2), true);
        g.SaveToFile(name); // the file as saved before
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        file.close();
        // The good save has just cleared the flag. It is set again so that the check at the end
        // can tell whether the failed save cleared it.
        SetGridChanged(g, true);
        // Turned on only after the good save, which would otherwise have emptied the cells the
        // test wants to see again.
        g.ChangeSettings([](TBalanceReportSettings &s) { s.Lock_EraseDataOnSave = true; });
        const QByteArray before = stateOf(g);
        // Counted as well, so that objects left over from emptying and restoring would be noticed.
        const int cellObjects = g.CellObjectCount();

        if (c.failedAfter) {
            const TReplaceStep step = *c.failedAfter;
            // The hook applies to the whole process, not to this grid. It is removed right after
            // the save, and nothing in between leaves the loop early.
            Platform::SetReplaceFileHook([step](TReplaceStep s) {
                return s == step ? TReplaceHookAnswer::Fail : TReplaceHookAnswer::Go;
            });
        }
        if (c.stream) {
            TRefusingDevice device;
            EXPECT_THROW(g.SaveToFile(name, device, TBalanceStreamKind::File), EWriteError);
        } else {
            EXPECT_THROW(g.SaveToFile(c.fileName), Exception);
        }
        Platform::SetReplaceFileHook({});

        EXPECT_EQ(g.Cells(1, 1), u"Konto"_s);
        EXPECT_EQ(g.Cells(2, 2), u"1.234,50"_s);
        EXPECT_EQ(g.GetCellValue(2, 2), 1234.5);
        EXPECT_EQ(g.GetCellObject(3, 3)->ErrorCode, 20);
        EXPECT_TRUE(g.GetColObject(2)->Executed());
        EXPECT_TRUE(g.GetRowObject(2)->Executed());
        EXPECT_EQ(g.CellObjectCount(), cellObjects);
        EXPECT_EQ(stateOf(g), before);
        EXPECT_TRUE(g.Changed());
        // The file is read again after the failure: a replacement that breaks off at any of these
        // steps must leave the old content in place.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), onDisk);
        file.close();
    }
}

// A computed cell keeps no text of its own: its text is its value in its number format,
// made when read. Whatever is done to it afterwards, it reads, saves and undoes as a cell
// whose text was stored with the value.
TEST_F(BalanceStreamTest, ATextShownFromTheValueBehavesAsAStoredText)
{
    // Each change is made to two grids with the same values: in one the texts come from the
    // values, in the other they were typed in. Afterwards the two must not be distinguishable.
    const struct
    {
        const char *what;
        std::function<void(TBalanceGrid &)> change;
    } cases[] = {
        {"nothing", [](TBalanceGrid &) {}},
        {"another number format", [](TBalanceGrid &g) { g.SetNumberFormat(2, 2, 4); }},
        {"another value", [](TBalanceGrid &g) { g.SetCellValue(2, 2, 7); }},
        {"the object written",
         [](TBalanceGrid &g) {
             // Writes through the cell object instead of the grid's setters; the text still has to
             // follow the new value or the new format in the same way in both grids.
             WriteCellObject(g, 2, 2, [](TCellObject &cell) { cell.SetValue(8); });
             WriteCellObject(g, 2, 3, [](TCellObject &cell) { cell.NumberFormat = 1; });
         }},
        {"a text typed", [](TBalanceGrid &g) { g.SetCells(2, 2, u"frei"_s); }},
        {"the object freed", [](TBalanceGrid &g) { g.FreeCellObject(2, 2); }},
        {"colour, frame, error",
         [](TBalanceGrid &g) {
             g.SetBackColor(2, 2, 0x00FF00);
             g.SetFrameTop(2, 3, 2);
             g.SetCellError(2, 2, 20);
         }},
        {"columns moved and inserted",
         [](TBalanceGrid &g) {
             // The computed cells change their column number here, so whatever marks a text as
             // made from the value has to move with the cell.
             g.MoveColumn(2, 3);
             g.SetCol(2);
             g.InsertColumn(u"TColObjCalc"_s, false);
         }},
        {"cells cleared", [](TBalanceGrid &g) { g.ClearCells(); }},
        {"saved and opened", [](TBalanceGrid &g) { loadBytes(g, saveBytes(g)); }},
        {"changed and undone",
         [](TBalanceGrid &g) {
             g.SaveForUndo(unUpdateData);
             g.SetCellValue(2, 3, 1);
             g.SetNumberFormat(2, 2, 4);
             ASSERT_TRUE(g.Undo());
             ASSERT_TRUE(g.Undo());
         }},
        {"undone and done again",
         [](TBalanceGrid &g) {
             g.SetNumberFormat(2, 2, 4);
             ASSERT_TRUE(g.Undo());
             ASSERT_TRUE(g.Redo());
         }},
        {"a save erasing the cells failed",
         [](TBalanceGrid &g) {
             // The cells are emptied for the file and brought back when the device refuses,
             // including the ones without a stored text.
             g.ChangeSettings([](TBalanceReportSettings &s) { s.Lock_EraseDataOnSave = true; });
             TRefusingDevice device;
             EXPECT_THROW(g.SaveToFile(u"bericht.bpr"_s, device, TBalanceStreamKind::File),
                          EWriteError);
         }},
    };
    // The format of the cell decides the text: (2, 3) got format 3 in fill, so -98765.4321 reads
    // "-98.765". The list also has a cell that is given NaN and a number so small that a text with
    // few decimals shows little of it.
    const struct
    {
        int c, r;
        double value;
    } values[] = {{2, 2, 1234.5}, {2, 3, -98765.4321}, {3, 2, NAN}, {3, 3, 0.004}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TBalanceGrid shown;
        TBalanceGrid stored;
        for (TBalanceGrid *g : {&shown, &stored}) {
            TestHost(*g).Clock = [] { return kClock; };
            fill(*g);
            // Both grids enter the undo cases with an empty list, so that Undo reaches the same
            // step in each.
            g->ClearUndo();
        }
        for (const auto &v : values) {
            shown.SetCellValueShown(v.c, v.r, v.value);
            stored.SetCellValue(v.c, v.r, v.value);
            // Comes after the value is set, because FormatValue makes the text from the cell's
            // value and number format. The cell then holds as typed text what the other grid works
            // out when it is read.
            stored.SetCells(v.c, v.r,
                            TBalanceGrid::FormatValue(*stored.GetCellObject(v.c, v.r), QString()));
        }
        // Makes sure the first grid really is in the state under test; with a stored text the
        // comparison would prove nothing.
        EXPECT_TRUE(shown.GetCellObject(2, 2)->TextShowsValue());
        EXPECT_EQ(shown.Cells(2, 3), u"-98.765"_s); // fill gave it format 3, no decimals

        c.change(shown);
        c.change(stored);
        // Some changes insert columns, and the loops below run over the first grid's size.
        ASSERT_EQ(shown.ColCount(), stored.ColCount());
        for (int row = 1; row < shown.RowCount(); ++row) {
            for (int col = 1; col < shown.ColCount(); ++col) {
                SCOPED_TRACE(testing::Message() << "cell " << col << "/" << row);
                EXPECT_EQ(shown.Cells(col, row), stored.Cells(col, row));
                const double a = shown.GetCellValue(col, row);
                const double b = stored.GetCellValue(col, row);
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << a << " " << b;
            }
        }
        // The file holds the finished text in both cases and does not reveal how it came about.
        EXPECT_EQ(saveBytes(shown), saveBytes(stored));
    }
}

// A save asks the host for the orientation and stores it; a load hands the stored value back to
// the host. Neither touches a printer, and without the callbacks the exchange is left out.
TEST_F(BalanceStreamTest, PrinterOrientationGoesThroughTheHost)
{
    int handed = -1;
    TestHost(grid).GetOrientation = [] { return 1; };
    fill(grid);
    const QByteArray file = saveBytes(grid);
    TBalanceGrid other;
    loadBytes(other, file);
    // The first load went into a grid whose host has no SetOrientation, so the value had nowhere
    // to go and the load still succeeded.
    EXPECT_EQ(handed, -1);
    TestHost(other).SetOrientation = [&](int value) { handed = value; };
    loadBytes(other, file);
    EXPECT_EQ(handed, 1);
}

// Every demo report opens and saves again to the same bytes, as a file and as an undo
// snapshot: the reader takes and the writer gives every setting, cell and object of a report
// the program writes. (A report as the builder leaves it is not yet one the program opened:
// opening gives its AutoHeight rows their font's height and the report its "{BaseDate}", so
// the round trip starts from the report as opened and saved once.)
TEST_F(BalanceStreamTest, EveryDemoReportRoundTripsByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = DemoClient::WriteDemoBalanceReports(dir.path());
    // Without this check, a demo report that was not written would drop out of the loop unnoticed.
    ASSERT_EQ(files.size(), DemoClient::DemoBalanceReportCount());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        TBalanceGrid opened;
        loadBytes(opened, stored.readAll(), TBalanceStreamKind::File, file);
        // A save writes the clock's time. Answering with the date just read makes the save repeat
        // it, so the bytes can agree.
        TestHost(opened).Clock = [&opened] { return opened.SaveDate; };
        const QByteArray bytes = saveBytes(opened);

        TBalanceGrid loaded;
        loadBytes(loaded, bytes, TBalanceStreamKind::File, file);
        // the file's own date is written again
        TestHost(loaded).Clock = [&loaded] { return loaded.SaveDate; };
        EXPECT_EQ(saveBytes(loaded), bytes);
        EXPECT_FALSE(loaded.Changed());

        const QByteArray snapshot = saveBytes(loaded, TBalanceStreamKind::Memory);
        TBalanceGrid reread;
        // Also brings the clock of the loaded report along, so the second snapshot carries the
        // date of the first.
        reread.SetHost(loaded.OwnHost());
        loadBytes(reread, snapshot, TBalanceStreamKind::Memory);
        EXPECT_EQ(saveBytes(reread, TBalanceStreamKind::Memory), snapshot);
    }
}

// Each stored setting, set through the settings value to something other than what the grid
// had, is written and read back, by a file and by an undo snapshot; the table names every
// property of the value, so a new setting without a case fails here.
TEST_F(BalanceStreamTest, EverySettingSetThroughTheValueIsWrittenAndReadBack)
{
    const auto host = std::make_shared<TBalanceTestHost>();
    host->Clock = [] { return kClock; };
    // Says yes to any password, since some of the cases switch the password lock on and the
    // reports could not be loaded otherwise.
    host->Password = [](const QString &) { return true; };
    // Count and Levels belong together: with 5 levels in use, index 4 is the last one, so the
    // changed entry is one the report really uses.
    TTrafficLights lights = TTrafficLights::Defaults();
    lights.Relative = true;
    lights.Count = 5;
    lights.Levels[4] = {77, 0x123456};
    using S = TBalanceReportSettings;
    // The names are compared with those of the properties, so they have to match them letter for
    // letter.
    const struct
    {
        const char *name;
        std::function<void(S &)> set;
    } cases[] = {
        {"ReportType", [](S &s) { s.ReportType = repKSTvsWZ; }},
        {"ReportName", [](S &s) { s.ReportName = u"Übersicht §3"_s; }},
        {"ReportDescription", [](S &s) { s.ReportDescription = u"mit \"Anführung\""_s; }},
        {"ReportOwner", [](S &s) { s.ReportOwner = u"Controlling"_s; }},
        {"AutoCalc", [](S &s) { s.AutoCalc = true; }},
        {"UseKonzernkonto", [](S &s) { s.UseKonzernkonto = true; }},
        {"ShowOutline", [](S &s) { s.ShowOutline = true; }},
        {"LevelIndent", [](S &s) { s.LevelIndent = 22; }},
        {"HeaderLines", [](S &s) { s.HeaderLines = 2; }},
        {"LeftMarginLines", [](S &s) { s.LeftMarginLines = 2; }},
        {"FixWindow", [](S &s) { s.FixWindow = true; }},
        {"SingleLineFilter", [](S &s) { s.SingleLineFilter = slfGreaterThan; }},
        {"SingleLineFValue", [](S &s) { s.SingleLineFValue = 1234.5; }},
        {"TrafficLights", [&](S &s) { s.TrafficLights = lights; }},
        {"Lock_ReadOnly", [](S &s) { s.Lock_ReadOnly = true; }},
        {"Lock_UpdateGrid", [](S &s) { s.Lock_UpdateGrid = true; }},
        {"Lock_EraseDataOnSave", [](S &s) { s.Lock_EraseDataOnSave = true; }},
        {"Lock_PasswordRequired", [](S &s) { s.Lock_PasswordRequired = true; }},
        {"Lock_PasswordLoad", [](S &s) { s.Lock_PasswordLoad = u"Öffnen"_s; }},
        {"Lock_LockLocked", [](S &s) { s.Lock_LockLocked = true; }},
        {"Lock_PasswordLock", [](S &s) { s.Lock_PasswordLock = u"Sperre"_s; }},
        {"Margins",
         [](S &s) {
             s.Margins = {12, 34, 56, 78};
         }},
        {"PrintScale", [](S &s) { s.PrintScale = 1.5; }},
        {"PrintLevel", [](S &s) { s.PrintLevel = 2; }},
        {"ShowPage", [](S &s) { s.ShowPage = false; }},
        {"ShowDate", [](S &s) { s.ShowDate = false; }},
        {"ShowFilename", [](S &s) { s.ShowFilename = true; }},
    };
    const QMetaObject &meta = TBalanceReportSettings::staticMetaObject;
    // Starting at the offset leaves out properties of a base class and looks only at those the
    // settings declare themselves.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const char *property = meta.property(i).name();
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const auto &c) { return qstrcmp(c.name, property) == 0; }))
            << "no case for " << property;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBalanceGrid g;
        g.SetHost(host);
        fill(g);
        TBalanceReportSettings expected = g.Settings();
        c.set(expected);
        // Guards the case itself. fill already sets some values, the header lines to 1 for
        // instance, so a case that set 1 again would pass without testing anything.
        ASSERT_FALSE(expected == g.Settings()) << "the case changes nothing";
        // Hands over the whole value at once. The comparison after it shows that the grid took the
        // setting as given and changed no other one.
        g.SetSettings(expected);
        EXPECT_TRUE(g.Settings() == expected);

        TBalanceGrid file;
        file.SetHost(host);
        loadBytes(file, saveBytes(g));
        EXPECT_TRUE(file.Settings() == expected);
        TBalanceGrid snapshot;
        snapshot.SetHost(host);
        loadBytes(snapshot, saveBytes(g, TBalanceStreamKind::Memory), TBalanceStreamKind::Memory);
        EXPECT_TRUE(snapshot.Settings() == expected);
    }
}

// The record starts at offset 2, behind two bytes that do not belong to it.
TEST(BalanceStreamClassNameTest, ReadsTheNameWithoutMovingTheDevice)
{
    RegisterBalancePanelClasses();
    TBalanceGrid grid;
    TRowObject row(&grid);
    QByteArray data("xy");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(2);
    {
        TValueWriter w(buffer);
        WriteQObjectComponent(w, row);
    }
    // A position that is neither the record's start nor its end, so a device that was moved and
    // not put back would be noticed.
    buffer.seek(1);
    EXPECT_EQ(TBalanceGrid::ReadComponentClassName(buffer, 2), u"TRowObject"_s);
    EXPECT_EQ(buffer.pos(), 1);
    // No record begins at the last byte; the answer is an empty name, not an exception.
    EXPECT_EQ(TBalanceGrid::ReadComponentClassName(buffer, data.size() - 1), QString());
}

// ---- older versions ----------------------------------------------------------------------------

namespace {

Cell text(const QString &text)
{
    Cell cell;
    cell.Text = text;
    return cell;
}

CellRecord marked(int marker)
{
    CellRecord record;
    record.Marker = marker;
    return record;
}

// Keeps a bare pointer: the object has to live until Write has turned the report into bytes.
Component object(const QObject *object)
{
    Component component;
    component.Object = object;
    return component;
}

// Builds reports as older versions wrote them and loads them with today's reader. The objects the
// reports point to are members here, so they stay alive for the test.
class LegacyStreamTest : public BalanceStreamTest
{
protected:
    // A report of two data rows and two data columns (caption and value-line column) in
    // the given version.
    Report legacy(int version)
    {
        // The fields are filled in whatever the version. Those a version does not have never reach
        // the reader, which then uses its defaults.
        Report r;
        r.Version = version;
        r.RowCount = 3;
        r.ColCount = 3;
        r.HeaderLines = 1;
        r.LeftMarginLines = 1;
        r.Margins = {12, 14, 16, 18};
        r.TrafficLightBlock = TTrafficLights::Defaults().ToBytes();
        r.PrintScale = 1.5;
        r.ReportType = 2;
        r.UseKonzernkonto = 1;
        r.PrintLevel = 3;
        r.ReportName = u"Alt"_s;
        r.Cells = {{text(u"Kopf"_s), text(u"K2"_s)}, {text(u"Umsatz"_s), text(u"100"_s)}};
        // A further call replaces the row and column objects and leaves an earlier Report with
        // dangling pointers, so each report has to be written before legacy is called again.
        rows[0] = std::make_unique<TRowObject>(&source);
        rows[0]->SetPanelType(BalanceRowDefs::ptColHeader);
        // Set so that the difference between versions shows: it survives from version 22 on and is
        // dropped below that.
        rows[0]->SetFolded(true);
        rows[1] = std::make_unique<TRowObject>(&source);
        rows[1]->SetCaption(u"Umsatz"_s);
        rows[1]->SetAutoHeight(false);
        r.Rows = {object(rows[0].get()), object(rows[1].get())};
        caption = std::make_unique<TColObjHeadline>(&source, 1);
        caption->SetCaption(u"Text"_s);
        wz = std::make_unique<TColObjWZ>(&source, 2);
        wz->SetCaption(u"Werte"_s);
        wz->SetCompanyFrom(0);
        wz->SetCompanyTo(999);
        wz->SetWZFrom(1005);
        wz->SetWZTo(1005);
        wz->SetWriting(true);
        r.Columns = {object(caption.get()), object(wz.get())};
        r.Zoom = 1.0;
        // Pixels at 96 dpi: a height of 48 reads as 12.7 mm, a width of 192 as 50.8 mm.
        r.RowHeights = {24, 48};
        r.ColWidths = {96, 192};
        r.Variables = {{u"{Satz}"_s, u"19"_s}};
        r.PropertyExpressions = {{1, {}}, {2, {{u"Caption"_s, u"{Satz}"_s}}}};
        return r;
    }

    // Declared before the rows and columns that are made with its address, so it is destroyed
    // after them.
    TBalanceGrid source;
    std::array<std::unique_ptr<TRowObject>, 2> rows;
    std::unique_ptr<TColObjHeadline> caption;
    std::unique_ptr<TColObjWZ> wz;
};

} // namespace

TEST_F(LegacyStreamTest, EveryWrittenVersionLoadsAndSavesAsVersion24)
{
    // Versions from both sides of the limits checked below, and the current one.
    for (int version : {1, 5, 9, 13, 18, 20, 24}) {
        SCOPED_TRACE(version);
        TBalanceGrid g;
        g.SetHost(grid.OwnHost());
        loadBytes(g, Write(legacy(version)));
        EXPECT_FALSE(g.Loading());
        EXPECT_EQ(g.RowCount(), 3);
        EXPECT_EQ(g.ColCount(), 3);
        EXPECT_EQ(g.Cells(1, 2), u"Umsatz"_s);
        EXPECT_EQ(g.Cells(2, 2), u"100"_s);
        EXPECT_EQ(g.GetRowObject(2)->Caption(), u"Umsatz"_s);
        EXPECT_EQ(g.Settings().LevelIndent, 15);
        // The conditions from here on say from which version a field is in the stream. Version 5,
        // for instance, brings header lines, margins and left margin lines, but no print scale,
        // report type or date.
        EXPECT_EQ(g.Settings().HeaderLines, version >= 2 ? 1 : 0);
        EXPECT_EQ(g.Settings().LeftMarginLines, version >= 3 ? 1 : 0);
        // The two margin arrays do not share an order: the first value given in legacy, 12,
        // arrives at index 1 and the last, 18, at index 2.
        EXPECT_EQ(g.Settings().Margins[1], version >= 4 ? 12 : 10);
        EXPECT_EQ(g.Settings().Margins[2], version >= 4 ? 18 : 10);
        EXPECT_EQ(g.Settings().PrintScale, version >= 8 ? 1.5 : 1.0);
        EXPECT_EQ(g.Settings().ReportType, version >= 9 ? repWZvsKST : repFiBu);
        EXPECT_EQ(g.Settings().UseKonzernkonto, version >= 12);
        EXPECT_EQ(g.Settings().PrintLevel, version >= 13 ? 3 : -1);
        EXPECT_EQ(g.Settings().ReportName, version > 16 ? u"Alt"_s : QString());
        // legacy sets no date; this is the one the written report has of its own.
        EXPECT_EQ(g.SaveDate, version >= 10 ? 45000.5 : 0.0);
        EXPECT_EQ(g.Variables().FindVariable(u"{Satz}"_s, erNone) >= 0, version > 10);
        auto *col = qobject_cast<TColObjWZ *>(g.GetColObject(2));
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->PropertyList().ItemByName(u"Caption"_s)->Expression(),
                  version > 14 ? u"{Satz}"_s : QString());
        // ObjectID of the rows below version 7 is their row number
        if (version < 7) {
            EXPECT_EQ(g.GetRowObject(2)->StoredObjectID(), 2);
        }
        // unfolded below 22
        EXPECT_EQ(g.GetRowObject(1)->Folded(), version >= 22);
        // header rows get their frames up to version 12
        EXPECT_EQ(g.GetFrameTop(2, 1), version <= 12 ? 3 : 0);
        EXPECT_NEAR(g.GetRowHeightMM(2), 12.7, 1e-9);

        // Whatever version was read, the save writes the current one. What the conversion made of
        // an old report must then hold: reading and saving again gives the same bytes.
        const QByteArray saved = saveBytes(g);
        StreamCursor s(saved);
        EXPECT_EQ(s.r().ReadInteger(), 24);
        TBalanceGrid again;
        again.SetHost(grid.OwnHost());
        loadBytes(again, saved);
        EXPECT_EQ(saveBytes(again), saved);
    }
}

TEST_F(LegacyStreamTest, AnAccountRowKeepsTheSignOfItsShowOnThroughTheFile)
{
    // Reads the evaluation of each account range, which is what the row calculates with; the text
    // and the row's own setting could look right while the ranges do not.
    const auto signs = [](const TRowObject &row) {
        QList<int> result;
        for (const auto &range : row.AccountList())
            result << int(range->EvaluationType);
        return result;
    };
    // set on a row of the report shown
    fill(grid);
    TRowObject &revenue = *grid.GetRowObject(2);
    // Two ranges, set before the sign. PanelShowOn has to reach ranges that are already there, and
    // all of them, not just the first.
    revenue.SetAccounts(u"[1] 8000 - 8999; [2] 8000"_s);
    revenue.SetPanelShowOn(atPositive);
    ASSERT_EQ(signs(revenue), QList<int>({atPositive, atPositive}));
    TBalanceGrid g;
    loadBytes(g, saveBytes(grid));
    EXPECT_EQ(g.GetRowObject(2)->Accounts(), revenue.Accounts());
    EXPECT_EQ(signs(*g.GetRowObject(2)), signs(revenue));

    // a file whose text does not carry the sign (as reports were saved before it did)
    Report r = legacy(24);
    // Written from a list instead of an object, so exactly these three properties are in the
    // record. An object would already carry the sign in its ranges.
    r.Rows[1] = {nullptr,
                 u"TRowObject"_s,
                 {{"PanelType", [](TValueWriter &w) { w.WriteIdent(u"ptAccount"_s); }},
                  {"Accounts", [](TValueWriter &w) { w.WriteString(u"[1] 8000 - 8999"_s); }},
                  {"PanelShowOn", [](TValueWriter &w) { w.WriteInteger(atPositive); }}}};
    TBalanceGrid old;
    loadBytes(old, Write(r));
    const TRowObject &read = *old.GetRowObject(2);
    EXPECT_EQ(read.PanelShowOn(), atPositive);
    // The sign is applied to the ranges while the text stays as the file had it.
    EXPECT_EQ(read.Accounts(), u"[1] 8000 - 8999"_s);
    EXPECT_EQ(signs(read), QList<int>{atPositive});
    // saved again, it reads the same
    TBalanceGrid again;
    loadBytes(again, saveBytes(old));
    EXPECT_EQ(signs(*again.GetRowObject(2)), QList<int>{atPositive});
}

TEST_F(LegacyStreamTest, Version5FrameWordsBecomeCellFrames)
{
    Report r = legacy(5);
    // One hexadecimal digit for each side, from the lowest up: top 0, bottom 1, left 2, right 3.
    // Four different digits make sure that no two sides can be mixed up unnoticed.
    r.Cells[1][1].FrameWord = 0x3210;
    TBalanceGrid g;
    loadBytes(g, Write(r));
    const TCellObject *cell = g.GetCellObject(2, 2);
    EXPECT_EQ(cell->FrameTop, 0);
    EXPECT_EQ(cell->FrameRight, 3);
    EXPECT_EQ(cell->FrameBottom, 1);
    EXPECT_EQ(cell->FrameLeft, 2);
    // A cell without a frame word does not get an object just because the version has such words.
    EXPECT_FALSE(g.HasCellObject(1, 2));
}

// Up to version 13 the accounts are worked out anew from the column's number ranges while loading.
// Here From and To are both 1005, which gives a single item ending in 100.
TEST_F(LegacyStreamTest, Version13ValueLineColumnGetsItsAccountsRebuilt)
{
    TBalanceGrid g;
    loadBytes(g, Write(legacy(13)));
    EXPECT_EQ(g.GetColObject(2)->Accounts(), u"[0]±500000100;"_s);
    // from version 14 on the stored text stands
    TBalanceGrid newer;
    loadBytes(newer, Write(legacy(18)));
    EXPECT_EQ(newer.GetColObject(2)->Accounts(), QString());
}

// The range from 10 to 25 is written once for each of the two areas. Its bounds become 1 and 2, as
// a division by ten without remainder gives, and the leading digit tells the areas apart.
TEST_F(LegacyStreamTest, Version13CostObjectColumnGetsOneItemPerArea)
{
    Report r = legacy(13);
    auto kst = std::make_unique<TColObjKST>(&source, 2);
    kst->SetCompanyFrom(0);
    kst->SetCompanyTo(999);
    kst->SetKSTFrom(10);
    kst->SetKSTTo(25);
    kst->SetBereiche(KoReBereichBit(koreKST) | KoReBereichBit(koreGER));
    kst->SetWriting(true);
    r.Columns[1] = object(kst.get());
    TBalanceGrid g;
    loadBytes(g, Write(r));
    EXPECT_EQ(g.GetColObject(2)->Accounts(), u"[0]±100000001-100000002;[0]±300000001-300000002;"_s);
    // The heading has to be brought up to date after the accounts were rebuilt.
    EXPECT_EQ(g.Cells(2, 0), g.GetColObject(2)->Headline());
}

TEST_F(LegacyStreamTest, CellRecordsWithAndWithoutMarkers)
{
    struct Case
    {
        int version;
        CellRecord record;
        int format;
        bool hasValue;
        TColor back;
    };
    // The marker says how much a record holds. With 0 there is neither a number format nor a
    // threshold to find, -2 has them, and -3 adds the value and its flag.
    CellRecord plain;
    plain.Marker = 0;
    plain.FrameTop = 3;
    plain.BackColor = 0; // black, kept before version 16
    CellRecord format;
    format.Marker = -2;
    format.NumberFormat = 4;
    format.YellowThreshold = 5;
    format.BackColor = 0; // turned white from 16 to 23
    CellRecord value = format;
    value.Marker = -3;
    value.Value = 7.5;
    value.HasValue = 1;
    // The same record is read as version 18 and as version 24: its black background turns white in
    // the first and stays black in the second, so the version decides and not the marker.
    const Case cases[] = {
        {13, plain, 0, false, 0},
        {18, format, 4, false, clWhite},
        {24, format, 4, false, 0},
        {20, value, 4, true, clWhite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        Report r = legacy(c.version);
        r.Cells[1][1].Record = c.record;
        TBalanceGrid g;
        loadBytes(g, Write(r));
        EXPECT_EQ(g.GetNumberFormat(2, 2), c.format);
        EXPECT_EQ(g.GetCellObject(2, 2)->HasValue, c.hasValue);
        EXPECT_EQ(g.GetBackColor(2, 2), c.back);
        EXPECT_EQ(g.GetCellObject(2, 2)->FrameTop, c.record.FrameTop);
        if (c.hasValue) {
            EXPECT_EQ(g.GetCellValue(2, 2), 7.5);
        }
        // The record without a marker has no threshold that could be compared.
        if (c.record.Marker != 0) {
            EXPECT_EQ(g.GetYellowThreshold(2, 2), 5);
        }
    }
}

TEST_F(LegacyStreamTest, OffsetDatesAndPercentReferencesOfOlderVersions)
{
    // Three versions for two limits: 13 gets both conversions, 18 only that of the percent column,
    // 20 neither.
    for (int version : {13, 18, 20}) {
        SCOPED_TRACE(version);
        Report r = legacy(version);
        // column 2 a percent column naming column 1 by its caption
        auto percent = std::make_unique<TColObjPercent>(&source, 2);
        percent->SetColumn(u"Text"_s);
        auto headline = std::make_unique<TColObjHeadline>(&source, 1);
        headline->SetCaption(u"Text"_s);
        headline->SetDateFromStr(u"M-1"_s);
        r.Columns = {object(headline.get()), object(percent.get())};
        TBalanceGrid g;
        loadBytes(g, Write(r));
        auto *read = qobject_cast<TColObjPercent *>(g.GetColObject(2));
        ASSERT_NE(read, nullptr);
        // Below version 20 a percent column names its column by the caption. Loading gives the
        // column named "Text" the name C1 and points the reference to it, so the two have to
        // change together.
        if (version < 20) {
            EXPECT_EQ(g.GetColObject(1)->ColumnName(), u"C1"_s);
            EXPECT_EQ(read->Column(), u"C1"_s);
        } else {
            EXPECT_EQ(read->Column(), u"Text"_s);
        }
        const QString from = g.GetColObject(1)->DateFromStr();
        // Below version 18 the offset is replaced by a fixed date. Only its length is checked,
        // because the date itself depends on the day.
        if (version < 18) {
            EXPECT_EQ(from.size(), 8) << from.toStdString(); // YYYYMMDD
        } else {
            EXPECT_EQ(from, u"M-1"_s);
        }
    }
}

namespace {

// Passwords older reports were written with before such passwords were refused: the stream
// kept "?" for each letter Windows-1252 lacks, and the first 255 characters.
const QString kPolishPassword = u"Łódź-2026"_s;
// The first and fourth letters are missing in Windows-1252, while the accented o is there and
// stays.
const QString kPolishStored = u"?ód?-2026"_s;
// 250 letters and 8 more make 258. The first 255 are kept, so the stored text ends in the first
// five letters of the last word.
const QString kOverlongPassword = QString(250, u'a') + u"Überlang"_s;

// A password text as the stream writes it: scrambled from its Windows-1252 bytes.
QString scrambledAsWritten(const QString &password)
{
    // The conversion comes before the scrambling, and it is the step that loses letters: what
    // follows sees a question mark where one was replaced.
    QByteArray text;
    ScrambleString(Cp1252::fromUnicode(password), text, CryptKeys::BalancePasswords);
    return QString::fromLatin1(text);
}

} // namespace

// A report written with a password it could not hold opens with that password typed, and
// with the text it holds typed as before; a "?" typed is a question mark.
TEST_F(LegacyStreamTest, AReportWithAConvertedPasswordOpensWithThePasswordAsSet)
{
    struct Case
    {
        QString written;
        QString typed;
        bool opens;
    };
    // A stored "?" is matched by a "?" or by a letter Windows-1252 lacks, and by nothing else.
    // "Lodz-2026" therefore fails at its first letter, which the code page has, while "FrageŁ"
    // opens a report whose password really ends in a question mark.
    const Case cases[] = {
        {kPolishPassword, kPolishPassword, true},
        {kPolishPassword, kPolishStored, true}, // the text the report holds
        // the report cannot tell which letter stood for a "?": any it could not hold
        {kPolishPassword, u"Łód?-2026"_s, true},
        {kPolishPassword, u"łódŻ-2026"_s, true},
        {kPolishPassword, u"Lodz-2026"_s, false},
        {kPolishPassword, u"Łodź-2026"_s, false},
        {kPolishPassword, u"Łódź-202"_s, false},
        {kPolishPassword, u"Łódź-20266"_s, false},
        {kPolishPassword, u"??d?-2026"_s, false}, // "?" typed for a letter the report holds
        {kPolishPassword, QString(), false},
        {kOverlongPassword, kOverlongPassword, true},
        {kOverlongPassword, kOverlongPassword.left(BalancePasswordMaxLength), true},
        {kOverlongPassword, QString(251, u'a') + u"Überlang"_s, false},
        {kOverlongPassword, kOverlongPassword.left(BalancePasswordMaxLength - 1), false},
        {u"Frage?"_s, u"Frage?"_s, true},
        {u"Frage?"_s, u"FrageŁ"_s, true},
        {u"Frage?"_s, u"Frage!"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.written.right(20) + u" / "_s + c.typed.right(20)).toStdString());
        Report r = legacy(24);
        r.LockPasswordRequired = true;
        r.PasswordLoadText = scrambledAsWritten(c.written);
        TBalanceGrid g;
        QString stored;
        TestHost(g).Password = [&](const QString &password) {
            // Noted so that it can be checked below what the grid hands to the host: the text from
            // the report, not the password once set.
            stored = password;
            return BalancePasswordMatches(c.typed, password);
        };
        try {
            loadBytes(g, Write(r));
            // Reached only if the load succeeded, as the catch block is only after a refusal.
            // Between them they check the expected outcome both ways.
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(g.Settings().Lock_PasswordLoad, stored);
            EXPECT_EQ(g.Cells(1, 2), u"Umsatz"_s);
        } catch (const Exception &e) {
            EXPECT_FALSE(c.opens);
            EXPECT_EQ(e.Message(), u"Ungültiges Passwort!"_s);
        }
        // Holds in both outcomes, since the host is asked before the grid decides: the stored text
        // is the password converted and then cut.
        EXPECT_EQ(stored,
                  Cp1252::toUnicode(Cp1252::fromUnicode(c.written).left(BalancePasswordMaxLength)));
    }
}

// ---- damaged streams ---------------------------------------------------------------------------

namespace {

// Holds a report with a text of its own and the state it has, so that each refused load can be
// compared with it.
class DamagedStreamTest : public LegacyStreamTest
{
protected:
    void SetUp() override
    {
        LegacyStreamTest::SetUp();
        grid.SetCells(1, 1, u"bisher"_s);
        before = stateOf(grid);
    }

    // Loads the bytes into the grid; on a refusal the grid must be as before.
    bool tryLoad(const QByteArray &bytes)
    {
        // Works only while the grid still is in the state kept in before. A load that succeeds
        // replaces the report, so restore has to be called ahead of the next try. Only Exception
        // counts as a refusal; anything else that is thrown fails the test.
        try {
            loadBytes(grid, bytes);
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_FALSE(grid.Loading());
            EXPECT_EQ(stateOf(grid), before);
            return false;
        }
        EXPECT_FALSE(grid.Loading());
        return true;
    }

    // Goes through a memory stream, as undo does, so the selection and the Executed flags come
    // back too.
    void restore() { loadBytes(grid, before, TBalanceStreamKind::Memory); }

    QByteArray before;
};

} // namespace

// Truncated at every offset and with every byte flipped two ways, the reader never crashes
// and either reads the stream or refuses it, leaving the report shown before.
TEST_F(DamagedStreamTest, TruncatedAndFlippedStreamsNeverHarmTheShownReport)
{
    // one data row and the caption column, to keep the run short
    Report r = legacy(24);
    // Counts, cells, objects, sizes and expressions are cut down together. The stream is read by
    // the counts, so one list left longer would make the undamaged file unreadable.
    r.RowCount = 2;
    r.ColCount = 2;
    r.Cells = {{r.Cells[1][0]}};
    r.Rows = {r.Rows[1]};
    r.Columns = {r.Columns[0]};
    r.RowHeights = {48};
    r.ColWidths = {96};
    r.PropertyExpressions = {{1, {}}};
    // Adds a full cell record with a note, so the damage below also hits those fields.
    r.Cells[0][0].Record = CellRecord{};
    r.Cells[0][0].Record->Note = u"n"_s;
    const QByteArray file = Write(r);
    // The loops load the report about three times for each byte, which a longer file would make
    // slow.
    ASSERT_LT(file.size(), 1000);
    ASSERT_TRUE(tryLoad(file));
    restore();
    // Taken again because a report that has been through a load need not give the same bytes as
    // the one set up by hand; loading gives AutoHeight rows their height, for example.
    before = stateOf(grid);
    // No shorter piece may pass as a report: the stream has no optional end, and even one missing
    // byte must be noticed.
    for (qsizetype n = 0; n < file.size(); ++n)
        EXPECT_FALSE(tryLoad(file.left(n))) << "truncated at " << n;
    int refused = 0;
    for (qsizetype i = 0; i < file.size(); ++i) {
        // The first mask turns over the whole byte and tends to break types and lengths. The
        // second changes only the lowest bit, which gives plausible values that are off by one.
        for (const char mask : {char(0xFF), char(0x01)}) {
            QByteArray flipped = file;
            flipped[i] = char(flipped[i] ^ mask);
            if (!tryLoad(flipped))
                ++refused;
            else
                restore();
        }
    }
    // Many flips land in texts and load all the same. This line keeps the test from passing with a
    // reader that takes everything.
    EXPECT_GT(refused, 0);
}

TEST_F(DamagedStreamTest, HostileValuesAreRefusedOrTakenSafely)
{
    auto propExpr = [](int column) {
        // Puts the given number in place of column 1 and leaves column 2 right, so a refusal is
        // due to that number alone.
        return std::vector<std::pair<int, std::vector<std::pair<QString, QString>>>>{{column, {}},
                                                                                     {2, {}}};
    };
    struct Case
    {
        const char *what;
        std::function<void(Report &)> change;
        bool loads;
    };
    // Each case spoils one thing in a report that loads otherwise. 70000 rows and columns are
    // there because of their product, 4.9 billion cells, more than 32 bits can count. Passwords
    // are measured in scrambled letters, two for each character, so the longest allowed text has
    // twice BalancePasswordMaxLength of them and the next even length is refused.
    const Case cases[] = {
        {"rows 2^31-1", [](Report &r) { r.RowCount = INT_MAX; }, false},
        {"columns 2^31-1", [](Report &r) { r.ColCount = INT_MAX; }, false},
        {"rows negative", [](Report &r) { r.RowCount = -3; }, false},
        {"columns negative", [](Report &r) { r.ColCount = INT_MIN; }, false},
        {"rows and columns 70000", [](Report &r) { r.RowCount = r.ColCount = 70000; }, false},
        {"traffic-light count 200",
         [](Report &r) {
             // Changed in the structure itself. Through the grid's settings the count would be
             // bounded and never reach the stream.
             TTrafficLights t = TTrafficLights::Defaults();
             t.Count = 200;
             r.TrafficLightBlock = t.ToBytes();
         },
         false},
        {"traffic-light count -1",
         [](Report &r) {
             TTrafficLights t = TTrafficLights::Defaults();
             t.Count = -1;
             r.TrafficLightBlock = t.ToBytes();
         },
         false},
        {"PropExpr column 0", [&](Report &r) { r.PropertyExpressions = propExpr(0); }, false},
        {"PropExpr column -1", [&](Report &r) { r.PropertyExpressions = propExpr(-1); }, false},
        {"PropExpr column 999", [&](Report &r) { r.PropertyExpressions = propExpr(999); }, false},
        {"marker -5", [](Report &r) { r.Cells[1][1].Record = marked(-5); }, false},
        {"marker 7", [](Report &r) { r.Cells[1][1].Record = marked(7); }, false},
        {"record flag 2", [](Report &r) { r.Cells[1][1].RecordFlag = 2; }, false},
        {"frame code 300",
         [](Report &r) {
             CellRecord c;
             c.FrameLeft = 300;
             r.Cells[1][1].Record = c;
         },
         false},
        {"format 300",
         [](Report &r) {
             CellRecord c;
             c.NumberFormat = 300;
             r.Cells[1][1].Record = c;
         },
         false},
        {"format 200 kept, shown as format 0",
         [](Report &r) {
             // Between the refused 300 and the known formats lies a range that is kept as it is,
             // so that saving the report does not lose the number.
             CellRecord c;
             c.NumberFormat = 200;
             r.Cells[1][1].Record = c;
         },
         true},
        {"10^6 variables", [](Report &r) { r.VariableCount = 1000000; }, false},
        {"variables negative", [](Report &r) { r.VariableCount = -1; }, false},
        {"odd-length password", [](Report &r) { r.PasswordLoadText = u"ABC"_s; }, false},
        {"load password longer than a report holds",
         [](Report &r) { r.PasswordLoadText = QString(2 * (BalancePasswordMaxLength + 1), u'A'); },
         false},
        {"lock password longer than a report holds",
         [](Report &r) { r.PasswordLockText = QString(2 * (BalancePasswordMaxLength + 1), u'A'); },
         false},
        {"longest password",
         [](Report &r) { r.PasswordLockText = QString(2 * BalancePasswordMaxLength, u'A'); }, true},
        {"report type 200", [](Report &r) { r.ReportType = 200; }, false},
        {"single-line filter 9", [](Report &r) { r.SingleLineFilter = 9; }, false},
        {"negative row height", [](Report &r) { r.RowHeights[0] = -5; }, false},
        {"zoom 0", [](Report &r) { r.Zoom = 0; }, false},
        {"header lines beyond the rows", [](Report &r) { r.HeaderLines = 1000; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Report r = legacy(24);
        c.change(r);
        EXPECT_EQ(tryLoad(Write(r)), c.loads);
        if (c.loads)
            restore();
    }
    // the kept format
    Report r = legacy(24);
    CellRecord c;
    c.NumberFormat = 200;
    r.Cells[1][1].Record = c;
    TBalanceGrid g;
    loadBytes(g, Write(r));
    EXPECT_EQ(g.GetNumberFormat(2, 2), 200);
    // Compares addresses: both calls must give the same entry, which shows that the unknown format
    // is displayed as format 0 while the cell keeps its 200.
    EXPECT_EQ(&NumberFormatInfo(g.GetNumberFormat(2, 2)), &NumberFormatInfo(0));
}

TEST_F(DamagedStreamTest, ColumnsThatCannotBeTakenShowError)
{
    // A damaged column does not cost the user the report. It is replaced by one with the heading
    // "Error!", and the rest of the file is read.
    struct Case
    {
        const char *what;
        Component column;
    };
    // The last two records have a further property behind the bad one. The reader must get past
    // the remainder of the record, or the columns and sizes after it would be read from the wrong
    // place.
    const Case cases[] = {
        {"unknown class", {nullptr, u"TColObjGibtEsNicht"_s, {}}},
        {"row class in a column", {nullptr, u"TRowObject"_s, {}}},
        {"property of the wrong type",
         {nullptr,
          u"TColObjWZ"_s,
          {{"Caption", [](TValueWriter &w) { w.WriteInteger(5); }},
           {"WZFrom", [](TValueWriter &w) { w.WriteString(u"viel"_s); }}}}},
        {"accounts that do not parse",
         {nullptr,
          u"TColObjWZ"_s,
          {{"Accounts", [](TValueWriter &w) { w.WriteString(u"8000 # 8999"_s); }},
           {"Caption", [](TValueWriter &w) { w.WriteString(u"Danach"_s); }}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Report r = legacy(24);
        r.Columns[1] = c.column;
        ASSERT_TRUE(tryLoad(Write(r)));
        EXPECT_EQ(grid.Cells(2, 0), u"Error!"_s);
        ASSERT_NE(grid.GetColObject(2), nullptr);
        // the rest of the stream was read
        EXPECT_EQ(grid.Variables().FindVariable(u"{Satz}"_s, erNone) >= 0, true);
        // The widths and the variables stand behind the columns in the stream, so finding them
        // right proves that the reader did not lose its place.
        EXPECT_NEAR(grid.GetColWidthMM(2), 50.8, 1e-9);
        // and the report can be saved and read again
        TBalanceGrid again;
        // Uses the File kind, where the error column has to be written like any other one.
        loadBytes(again, saveBytes(grid));
        EXPECT_EQ(again.ColCount(), 3);
        restore();
    }
}

// A row is not replaced as a column is: one property of the wrong type refuses the whole stream,
// and tryLoad checks that the report shown is still there.
TEST_F(DamagedStreamTest, RowWithAPropertyOfTheWrongTypeIsRefused)
{
    Report r = legacy(24);
    r.Rows[1] = {
        nullptr, u"TRowObject"_s, {{"Height", [](TValueWriter &w) { w.WriteString(u"hoch"_s); }}}};
    EXPECT_FALSE(tryLoad(Write(r)));
}

TEST_F(DamagedStreamTest, DamageMessageNamesTheFile)
{
    try {
        // 40 bytes reach past the version and the date but end long before the cells, so the
        // failure comes in the middle of reading. The catch asks for EReadError, so a refusal of
        // another kind would not pass for damage.
        loadBytes(grid, Write(legacy(24)).left(40), TBalanceStreamKind::File, u"kaputt.bpr"_s);
        FAIL() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Die Datei kaputt.bpr ist beschädigt"_s))
            << e.Message().toStdString();
    }
    EXPECT_EQ(stateOf(grid), before);
}

// ---- undo snapshots ----------------------------------------------------------------------------

namespace {

// Replaces the fixed clock by one the tests move, because SaveForUndo decides by the time that has
// passed whether a request belongs to the snapshot before it.
class UndoTest : public BalanceStreamTest
{
protected:
    void SetUp() override
    {
        BalanceStreamTest::SetUp();
        TestHost(grid).Clock = [this] { return now; };
    }
    // The clock counts in days, so seconds are divided by the 86400 of a day.
    void advance(double seconds) { now += seconds / 86400.0; }

    TDateTime now = 46000.0;
};

} // namespace

// The kinds alternate because requests of one kind in quick succession would share a snapshot, and
// the clock stands still here. Each snapshot is taken before its change, so the one of round 10
// holds the text "9".
TEST_F(UndoTest, SixtyChangesOfDifferentKindsLeaveFifty)
{
    for (int i = 0; i < 60; ++i) {
        grid.SaveForUndo(i % 2 ? unDelete : unSetCellObject);
        grid.SetCells(1, 1, QString::number(i));
    }
    EXPECT_EQ(grid.UndoCount(), 50);
    // the oldest ten are gone: the first kept snapshot shows the text of change 9
    TBalanceGrid first;
    loadBytes(first, grid.UndoSnapshot(0), TBalanceStreamKind::Memory);
    EXPECT_EQ(first.Cells(1, 1), u"9"_s);
}

// Requests of the same kind share a snapshot after 0.2 seconds but not after 1. A GeneralChange
// joins whatever came shortly before it, though not after 0.6 seconds, and a Delete does not join
// a GeneralChange. A forced save always takes its own.
TEST_F(UndoTest, BurstsOfOneKindGiveOneSnapshot)
{
    struct Case
    {
        const char *what;
        std::vector<TUndoOp> kinds;
        double pause;
        int snapshots;
    };
    const Case cases[] = {
        {"GeneralChange then Delete", {unGeneralChange, unDelete}, 0.1, 2},
        {"Delete then GeneralChange", {unDelete, unGeneralChange}, 0.1, 1},
        {"typing quickly", {unSetCellObject, unSetCellObject, unSetCellObject}, 0.2, 1},
        {"typing slowly", {unSetCellObject, unSetCellObject}, 1.0, 2},
        {"forced", {unSetCellObject, unForcedSave, unForcedSave}, 0.1, 3},
        {"GeneralChange after a pause", {unDelete, unGeneralChange}, 0.6, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        grid.ClearUndo();
        for (TUndoOp kind : c.kinds) {
            grid.SaveForUndo(kind);
            advance(c.pause);
        }
        EXPECT_EQ(grid.UndoCount(), c.snapshots);
        // Puts time between the cases, so the first request of the next one cannot join the last
        // of this one.
        advance(5);
    }
}

TEST_F(UndoTest, NoSnapshotWhileLoadingInsertingAColumnOrZooming)
{
    for (TBalanceFlag flag :
         {TBalanceFlag::Loading, TBalanceFlag::InsertingColumn, TBalanceFlag::Zooming}) {
        const TBalanceFlagScope busy(grid, flag);
        // The forced kind would take a snapshot at any other time, so a count of 0 can only come
        // from the flag. Each flag goes off again with its scope.
        grid.SaveForUndo(unForcedSave);
    }
    EXPECT_EQ(grid.UndoCount(), 0);
    // a setter of the grid asks for one
    grid.SetColWidthMM(1, grid.GetColWidthMM(1) + 5);
    EXPECT_EQ(grid.UndoCount(), 1);
}

// An undo step brings back the selection it was taken with; the rest of the view's state
// stays as the view shows it, but for the format painter, whose source cell went with the
// report shown.
TEST_F(UndoTest, UndoBringsBackTheSelectionOfTheViewsState)
{
    fill(grid);
    grid.SaveForUndo(unEditCell);
    grid.SetCells(1, 1, u"neu"_s);
    // Sets the parts of the view to values they did not have when the snapshot was taken, so it
    // shows which of them Undo brings back.
    grid.SetCol(2);
    grid.SetTopRow(2);
    grid.SetLeftCol(2);
    grid.SetVisibleRowCount(7);
    grid.SetMouseMode(1);
    grid.BeginCopyFormat();
    const TBalanceViewState shown = grid.ViewState();
    // If the selection had not moved, the test could not tell a restored selection from an
    // untouched one.
    ASSERT_NE(shown.Selection, (TGridRect{1, 2, 3, 3}));

    ASSERT_TRUE(grid.Undo());
    TBalanceViewState expected = shown;
    expected.Selection = TGridRect{1, 2, 3, 3};
    expected.CopyFormatCol = -1;
    expected.CopyFormatRow = -1;
    EXPECT_EQ(grid.ViewState(), expected);

    // Redo returns to the selection the view had when Undo was called, so Undo has to put it
    // aside. The format painter stays off, as its source cell is not brought back.
    ASSERT_TRUE(grid.Redo());
    expected.Selection = shown.Selection;
    EXPECT_EQ(grid.ViewState(), expected);
}

// The report asks for a password and the host has no callback for it, which would refuse a file.
// Undo and Redo must not ask, since the user already has the report open.
TEST_F(UndoTest, UndoAndRedoGoBackAndForthSilently)
{
    fill(grid);
    // never asked for a snapshot
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.Lock_PasswordRequired = true;
        s.Lock_PasswordLoad = u"pw"_s;
    });
    MarkExecuted(*grid.GetRowObject(2), true);
    int notified = 0;
    QObject::connect(&grid, &TBalanceGrid::OnUndoStateChanged, [&] { ++notified; });
    // The snapshot holds the old text, the Executed flag and the selection of fill. The next lines
    // change each of them, so Undo has something to bring back in every place.
    grid.SaveForUndo(unEditCell);
    grid.SetCells(1, 1, u"neu"_s);
    MarkExecuted(*grid.GetRowObject(2), false);
    grid.SetSelection({2, 2, 2, 2});
    // Undo must set the flag again: the report it brings back is not the one that was last saved.
    SetGridChanged(grid, false);
    EXPECT_GT(notified, 0);

    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.Cells(1, 1), u"Konto"_s);
    EXPECT_TRUE(grid.GetRowObject(2)->Executed());
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 3}));
    EXPECT_TRUE(grid.Changed());
    EXPECT_FALSE(grid.CanUndo());
    EXPECT_TRUE(grid.CanRedo());
    // The single step has been used up. A further call says so with false and leaves the report
    // alone.
    EXPECT_FALSE(grid.Undo());

    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(grid.Cells(1, 1), u"neu"_s);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 2, 2}));
    EXPECT_TRUE(grid.CanUndo());
    EXPECT_FALSE(grid.CanRedo());

    // a new change empties the redo list
    ASSERT_TRUE(grid.Undo());
    grid.SaveForUndo(unDelete);
    EXPECT_FALSE(grid.CanRedo());
}

TEST_F(UndoTest, LoadingAFileEmptiesTheUndoListAndAFailedLoadKeepsIt)
{
    fill(grid);
    grid.SaveForUndo(unEditCell);
    ASSERT_EQ(grid.UndoCount(), 1);
    // Two bytes are too short for a report. The failure must not cost the user the steps collected
    // so far.
    EXPECT_THROW(loadBytes(grid, QByteArray("\x02\x07", 2)), Exception);
    EXPECT_EQ(grid.UndoCount(), 1);
    EXPECT_FALSE(grid.Loading());
    // the loading flag is off again: snapshots go on
    advance(1);
    grid.SaveForUndo(unDelete);
    EXPECT_EQ(grid.UndoCount(), 2);
    // The steps belong to the report that was shown before, so a successful load drops them, even
    // when it is the same report that comes back.
    loadBytes(grid, saveBytes(grid));
    EXPECT_EQ(grid.UndoCount(), 0);
}

// ---- row ids -----------------------------------------------------------------------------------

namespace {

// Every data row's id, in row order (read as a save reads them); each must be positive and
// none given twice.
std::vector<int> expectUniqueRowIds(TBalanceGrid &g)
{
    std::vector<int> ids;
    for (int r = 1; r < g.RowCount(); ++r) {
        TRowObject *row = g.GetRowObject(r);
        // Rows without an object have no id, so the list can be shorter than the number of rows.
        if (!row)
            continue;
        EXPECT_GT(row->GetObjectID(), 0) << "row " << r;
        ids.push_back(row->GetObjectID());
    }
    // A sorted copy puts equal ids side by side for the search. The list returned keeps the order
    // of the rows, so callers can compare two reports row by row.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    return ids;
}

// Checks the ids on the way as well, and gives 0 for a report without any, so that the next id
// would be 1.
int largestRowId(TBalanceGrid &g)
{
    const std::vector<int> ids = expectUniqueRowIds(g);
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

} // namespace

TEST_F(UndoTest, RowsGetTheirIdsWhenInsertedAndKeepThemUniqueAfterLoadUndoAndPaste)
{
    fill(grid);
    // made rows have their id at once, above every id the report knows
    const int before = largestRowId(grid);
    grid.SetRow(2);
    const int inserted = grid.InsertRow(false);
    // InsertRow returns the number of the new row; its id continues from the largest one, wherever
    // in the report the row was put.
    EXPECT_EQ(grid.GetRowObject(inserted)->StoredObjectID(), before + 1);
    TRowObject *added = grid.AddRow(u"Neu"_s, BalanceRowDefs::ptAccount, 0, u"Neu"_s, u"1000"_s,
                                    pcRight, atAlways, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->StoredObjectID(), before + 2);
    expectUniqueRowIds(grid);

    // a row whose id was the largest is deleted: its id is not given again
    const int highest = largestRowId(grid);
    grid.DeleteARow(added->TheRow());
    grid.SetRow(1);
    EXPECT_EQ(grid.GetRowObject(grid.InsertRow(true))->StoredObjectID(), highest + 1);

    // a loaded report goes on above its largest id, and the ids are the saved ones
    const QByteArray saved = saveBytes(grid);
    TBalanceGrid loaded;
    loadBytes(loaded, saved);
    EXPECT_EQ(expectUniqueRowIds(loaded), expectUniqueRowIds(grid));
    loaded.SetRow(1);
    // The counter itself is not taken from the other grid: the new grid has to find its starting
    // point from the ids it read.
    EXPECT_EQ(loaded.GetRowObject(loaded.InsertRow(false))->StoredObjectID(),
              largestRowId(grid) + 1);
    expectUniqueRowIds(loaded);
    // Reading ids and inserting into the other grid must not have touched this one.
    EXPECT_EQ(saveBytes(grid), saved); // saving again gives the same bytes

    // undo brings the rows back with their ids; new rows go on above them
    const std::vector<int> ids = expectUniqueRowIds(grid);
    grid.SaveForUndo(unDelete);
    grid.DeleteARow(1);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(expectUniqueRowIds(grid), ids);
    grid.SetRow(3);
    grid.InsertRow(true);
    expectUniqueRowIds(grid);

    // pasted rows are new rows with ids of their own
    grid.SelectRows(1, 3);
    // The three copied rows still exist, so keeping their ids would give each of them twice.
    grid.CopyToClipboard();
    grid.SetRow(2);
    grid.PasteFromClipboard();
    // One row inserted after the undo and three pasted ones. With the five rows held at the time
    // of the snapshot that makes nine.
    EXPECT_EQ(expectUniqueRowIds(grid).size(), ids.size() + 4);
}

TEST_F(UndoTest, SnapshotsOfALargeReportShareWhatAChangeLeftAndUndoGivesBackEachState)
{
    // a computed sheet of some thousand rows: texts, values, Executed flags, a selection
    const int rows = 1000;
    {
        // Without the flag each of the thousands of setter calls below could ask for a snapshot.
        const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
        grid.SetRowCount(rows + 1);
        grid.SetColCount(5);
        grid.SetColObject(1, std::make_unique<TColObjHeadline>(&grid, 1));
        for (int c = 2; c <= 4; ++c)
            grid.SetColObject(c, std::make_unique<TColObjManual>(&grid, c));
        for (int r = 1; r <= rows; ++r) {
            auto row = std::make_unique<TRowObject>(&grid);
            row->SetCaption(u"Konto %1"_s.arg(r));
            row->SetPanelType(BalanceRowDefs::ptAccount);
            // Two rows out of three are marked, so the flags are no uniform block. Row 700 is
            // marked and row 3 is not, which the end of the test looks at.
            MarkExecuted(*row, r % 3 != 0);
            grid.SetRowObject(r, std::move(row));
            grid.SetCells(1, r, u"Zeile %1"_s.arg(r));
            for (int c = 2; c <= 4; ++c)
                grid.SetCellValue(c, r, r * 10.5 + c);
        }
        MarkExecuted(*grid.GetColObject(2), true);
        grid.SetSelection({2, 5, 3, 9});
    }
    // the report's state as a stream written at one fixed time (a stream carries its date)
    const auto state = [&] {
        // advance moves the clock between the steps, and a state taken at another time would
        // differ in its date alone. The clock is put back when the lambda returns.
        const QScopedValueRollback clock(TestHost(grid).Clock,
                                         std::function<TDateTime()>([] { return kClock; }));
        return stateOf(grid);
    };
    const qint64 stream = state().size();

    struct Step
    {
        const char *what;
        std::function<void()> change;
    };
    // Changes that leave most of the report as it was but shift it in different ways: a longer
    // text and an inserted or deleted row move what follows, a value or a flag changes it in
    // place, and a selection touches no cell.
    const Step steps[] = {
        {"a longer text in the middle", [&] { grid.SetCells(1, 500, u"ein längerer Text"_s); }},
        {"a row inserted near the top",
         [&] {
             grid.SetRow(10);
             grid.InsertRow(true);
         }},
        {"a value and a flag",
         [&] {
             grid.SetCellValue(3, 700, -1);
             MarkExecuted(*grid.GetRowObject(700), false);
         }},
        {"a row deleted", [&] { grid.DeleteARow(40); }},
        {"another selection",
         [&] {
             grid.SetSelection({1, 1, 4, 1});
         }},
    };
    std::vector<QByteArray> before;
    for (const Step &step : steps) {
        advance(1);
        // Holds the step together with the snapshot forced below, so the change counts as one
        // entry in the undo list even if its setters ask for snapshots of their own. The count
        // after the loop depends on it.
        const TBalanceUndoStep one(grid);
        // The state is kept from before the change, as the snapshot is; entry i is what undoing
        // step i has to give back.
        before.push_back(state());
        grid.SaveForUndo(unForcedSave);
        step.change();
    }
    ASSERT_EQ(grid.UndoCount(), int(std::size(steps)));
    const QByteArray last = state();
    // each snapshot holds the whole report, yet together they take little more than one
    EXPECT_LT(grid.UndoBytes(), stream * 2);

    // Runs from the last step to the first. The index is unsigned, so it is tested before it is
    // lowered and never goes below 0.
    for (size_t i = std::size(steps); i-- > 0;) {
        SCOPED_TRACE(steps[i].what);
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(state(), before[i]);
    }
    EXPECT_EQ(grid.Cells(1, 500), u"Zeile 500"_s);
    // The value the sheet was built with: 700 * 10.5 + 3 is 7353, not the -1 of the third step.
    EXPECT_EQ(grid.GetStoredValue(3, 700), 700 * 10.5 + 3);
    EXPECT_TRUE(grid.GetRowObject(700)->Executed());
    EXPECT_FALSE(grid.GetRowObject(3)->Executed());
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 5, 3, 9}));
    // Redo returns false once nothing is left, so this goes forward through all the steps to the
    // last state.
    while (grid.Redo()) {
    }
    EXPECT_EQ(state(), last);
}

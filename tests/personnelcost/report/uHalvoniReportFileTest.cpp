/*
 * Saves reports to streams and files, loads them back and compares the two, property by property
 * and byte by byte. A shared fixture fills a grid and its filter lists with every column class and
 * line kind, and small helpers carry them to and from memory. On this rest the tests for undo
 * snapshots, progress display, kept reference files and saves stopped midway. Layouts of older
 * builds come from a separate writer, and damaged or forged bytes must be refused with the report
 * shown before left unchanged. The stream hints are registered before any stored object is read or
 * written.
 */
#include "personnelcost/report/uHalvoniReportFile.h"

#include "HalvoniTestHost.h"
#include "HvdLegacyWriter.h"
#include "HvdTestFilterLists.h"
#include "foundation/uPropertyStream.h"
#include "personnelcost/report/uHalvoniExport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "foundation/uValueStream.h"
#include "foundation/utCrypt.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/ProgressSink.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaProperty>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// The build numbers this program has written report files with. The build number never
// goes back below the highest of them, or the program would refuse its own files.
constexpr int kHighestBuildWritten = 130;

const QString kUmlautTitle = u"Personalkosten März"_s;
// A single letter that takes one byte in Windows-1252 and two in UTF-8, so a mix-up of the two
// encodings changes the stored cell.
const QString kUmlautCell = u"ä"_s;
// The class at index i goes into column i + 1. The tests rely on this order: 3 is the calculation
// column, 4 the formula, 6 the range, 9 the group and 11 the personal information.
const QStringList kColumnClasses = {
    u"TPersColObject"_s,     u"TPersColObjHeadline"_s,   u"TPersColObjCalc"_s,
    u"TPersColObjFormula"_s, u"TPersColObjLine"_s,       u"TPersColObjRange"_s,
    u"TPersColObjPlan"_s,    u"TPersColObjPercent"_s,    u"TPersColObjGroup"_s,
    u"TPersColObjFF"_s,      u"TPersColObjPersonInfo"_s,
};

// Writes the report into memory, as a file unless a snapshot is asked for. The lists may be null
// for a report without filters.
QByteArray saveToBytes(THalvoniGrid &grid, IHvdFilterLists *lists,
                       THvdStreamKind kind = THvdStreamKind::File)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    SaveReportToStream(grid, buffer, lists, kind);
    return data;
}

void loadFromBytes(THalvoniGrid &grid, const QByteArray &bytes, IHvdFilterLists *lists,
                   THvdStreamKind kind = THvdStreamKind::File)
{
    // QBuffer needs a byte array it may change, so the caller's bytes are copied and can be loaded
    // again or compared later.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A false result fails the test here, while exceptions pass through to the caller; the tests
    // of refused files depend on catching them.
    ASSERT_TRUE(
        LoadReportFromStream(THalvoniGridChange(grid, u"Öffnen").Write(), buffer, lists, kind));
}

// Every stored property of an object by name (fonts by their stored parts).
QMap<QString, QString> storedProperties(const QObject &object)
{
    QMap<QString, QString> out;
    const QMetaObject *mo = object.metaObject();
    // Starts behind the properties QObject itself declares, such as objectName, which are no part
    // of the report.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isStored() || !p.isWritable())
            continue;
        const QVariant v = p.read(&object);
        if (v.metaType().id() == QMetaType::QFont) {
            // A font is reduced to family, height and five style flags, so that other parts of it
            // cannot make two equal reports differ.
            const QFont f = qvariant_cast<QFont>(v);
            out.insert(QString::fromLatin1(p.name()), u"%1/%2/%3%4%5%6%7"_s.arg(f.family())
                                                          .arg(FontHeight(f))
                                                          .arg(f.bold())
                                                          .arg(f.italic())
                                                          .arg(f.underline())
                                                          .arg(f.strikeOut())
                                                          .arg(f.fixedPitch()));
        } else {
            out.insert(QString::fromLatin1(p.name()), v.toString());
        }
    }
    // The tag is fetched by name because the loop sees declared properties only.
    out.insert(u"tag"_s, object.property("tag").toString());
    return out;
}

// Gives every stored property of an object a value of its own, different from the
// object's defaults.
void giveOwnValues(QObject &object, int seed)
{
    const QMetaObject *mo = object.metaObject();
    // Visits the same properties as storedProperties, so what is changed here is also what gets
    // compared after loading.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isStored() || !p.isWritable())
            continue;
        const QVariant v = p.read(&object);
        const int id = v.metaType().id();
        if (p.isEnumType()) {
            const QMetaEnum e = p.enumerator();
            // Counts from the last key of the enumeration backwards: with 4 keys and seed 9 the
            // index is 4 - 1 - 1 = 2. The remainder keeps the index in range for any seed that is
            // not negative.
            p.write(&object, e.value(e.keyCount() - 1 - seed % e.keyCount()));
        } else if (id == QMetaType::Bool) {
            p.write(&object, !v.toBool());
        } else if (id == QMetaType::Int) {
            // Property index and seed both enter the number, so two whole-number properties of one
            // object do not share a value: with seed 2, property 5 gets 219 and property 6 gets
            // 220.
            p.write(&object, 200 + seed * 7 + i);
        } else if (id == QMetaType::Double) {
            // Quarters are exact in binary, so the value can be compared for equality after
            // loading.
            p.write(&object, 1.25 + seed);
        } else if (id == QMetaType::QString) {
            // a group's field must be a data field, or the file is refused
            if (qstrcmp(p.name(), "DataFieldName") == 0)
                p.write(&object, seed % 2 ? u"KOSTENSTELLE"_s : u"LOHNARTENNUMMER"_s);
            else
                p.write(&object, u"%1 %2 ö"_s.arg(QString::fromLatin1(p.name())).arg(seed));
        } else if (id == QMetaType::QFont) {
            QFont f(u"Courier New"_s);
            // Heights run from -13 to -17 with the seed, and the style flags below change at
            // different intervals, so neighbouring columns get different fonts.
            SetFontHeight(f, -13 - seed % 5);
            f.setBold(seed % 2 == 0);
            f.setItalic(true);
            f.setUnderline(seed % 3 == 0);
            f.setStrikeOut(seed % 4 == 0);
            p.write(&object, f);
        }
    }
    object.setProperty("tag", seed + 1);
}

// A report with every column kind and every line kind, every stored value changed.
class ReportFileTest : public ::testing::Test
{
protected:
    // The hints must be known before the first record is written; the grid built here is the
    // starting point of the tests below.
    void SetUp() override
    {
        RegisterReportStreamHints();
        build(grid, lists);
    }

    // Static and working on the grid and lists passed in, so that tests can make further copies of
    // the same report. Column and row numbers serve as seeds, which makes the content the same on
    // each call.
    static void build(THalvoniGrid &g, TestFilterLists &l)
    {
        // Shrinking to the fixed row and column first means that all rows and columns are made
        // anew by the growth below.
        g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 1);
        g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 1);
        g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(),
                      int(kColumnClasses.size()) + 1);
        // Row 0 and eleven lines, one for each line kind.
        g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 12);
        for (int c = 1; c < g.ColCount(); ++c) {
            // The lookup gives a function that makes an object of the named class for this grid
            // and column; the grid takes ownership of the result.
            g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), c,
                           FindPersColObjectClass(kColumnClasses.at(c - 1))(&g, c));
            TPersColObject *col = g.GetColObject(c);
            giveOwnValues(*col, c);
            g.SetColWidths(THalvoniGridChange(g, u"Spaltenbreite").Write(), c, 40 + c);
        }
        // These values replace the general ones from giveOwnValues, because the round trip test
        // checks them by name.
        auto *group = qobject_cast<TPersColObjGroup *>(g.GetColObject(9));
        group->SetAndruckArt(aaNurBez);
        group->SetSumShowType(sstFooter);
        group->SetRowColor(clSilver);
        group->SetRowFontColor(0x123456);
        auto *info = qobject_cast<TPersColObjPersonInfo *>(g.GetColObject(11));
        info->SetExcelNumberFormat(xnfDatum);
        info->SetFieldText(u"{NAME}, {VORNAME}"_s);
        for (int r = 1; r < g.RowCount(); ++r) {
            auto ownedRow = std::make_unique<TPersRowObject>(&g);
            // The plain pointer stays usable after the object has moved into the grid, which owns
            // it from then on.
            auto *row = ownedRow.get();
            g.SetRowObject(THalvoniGridChange(g, u"Zeilenobjekt").Write(), r, std::move(ownedRow));
            giveOwnValues(*row, r);
            row->SetPanelType(TRowType(r - 1)); // all eleven kinds
            row->SetAccounts(u"+4000 - 4999; "_s);
            // Odd rows get colours that have a name and even rows plain numbers, so that both ways
            // of giving a colour are stored.
            row->SetColor(r % 2 ? clWhite : 0x00ABCDEF);
            row->SetFontColor(r % 2 ? clNavy : 0x00FEDCBA);
            // Automatic height is switched off before the heights 21 to 31 are given, since
            // exactly these heights are compared after loading.
            row->SetAutoHeight(false);
            g.SetRowHeights(THalvoniGridChange(g, u"Zeilenhöhe").Write(), r, 20 + r);
            for (int c = 1; c < g.ColCount(); ++c) {
                g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), c, r,
                           u"Zelle %1/%2"_s.arg(r).arg(c));
                // Row 2 and column 3 give 0x06060606 and, with the top bit, 0x86060606. The set
                // top bit makes sure that values beyond the range of a signed 32-bit number
                // survive. The largest product, 121, still fits into seven bits, so nothing
                // carries over.
                g.SetFrameWord(THalvoniGridChange(g, u"Feldrahmen").Write(), c, r,
                               quint32(r * 0x01010101u * c) | 0x80000000u);
            }
        }
        g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), 1, 2, kUmlautCell);
        // Longer than the 255 characters a stored cell can hold; the rest is cut off on saving.
        g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), 2, 2, QString(300, u'x'));
        g.SetYearPeriodFrom(THalvoniGridChange(g, u"Eigenschaften").Write(), 202301);
        g.SetYearPeriodTo(THalvoniGridChange(g, u"Eigenschaften").Write(), 202312);
        g.SetShowOutline(THalvoniGridChange(g, u"Darstellung").Write(), false);
        g.SetAutoCalc(THalvoniGridChange(g, u"Eigenschaften").Write(), true);
        g.SetLevelIndent(THalvoniGridChange(g, u"Druckoptionen").Write(), 17);
        g.SetHeaderLines(THalvoniGridChange(g, u"Druckoptionen").Write(), 2);
        g.SetLeftMarginLines(THalvoniGridChange(g, u"Druckoptionen").Write(), 1);
        g.SetMargins(THalvoniGridChange(g, u"Druckoptionen").Write(), {11, 12, 13, 14});
        // The bytes climb in steps of 3 to 255 at index 85 and then wrap to 2 and 5, so zero and
        // values above 127 are both present.
        QByteArray limits(88, '\0');
        for (int i = 0; i < 88; ++i)
            limits[i] = char(i * 3);
        g.SetColorLimits(THalvoniGridChange(g, u"Eigenschaften").Write(), limits);
        g.SetSingleLineFilter(THalvoniGridChange(g, u"Eigenschaften").Write(),
                              THalvoniGrid::slfGreaterThan);
        g.SetSingleLineFValue(THalvoniGridChange(g, u"Eigenschaften").Write(), 12.5);
        g.SetReportTitle(THalvoniGridChange(g, u"Eigenschaften").Write(), kUmlautTitle);
        g.SetFixWindow(THalvoniGridChange(g, u"Fenster fixieren").Write(), true);
        // Half a day is added so that the time of day has to be kept along with the date.
        g.SetReportDate(THalvoniGridChange(g, u"Eigenschaften").Write(),
                        EncodeDate(2024, 2, 29) + 0.5);
        g.SetDurationBase(THalvoniGridChange(g, u"Eigenschaften").Write(), 2);
        g.SetSuppressNullValues(THalvoniGridChange(g, u"Eigenschaften").Write(), true);
        g.SetPrinterOrientation(THalvoniGridChange(g, u"Eigenschaften").Write(), 1);
        g.SetReportPeriod(THalvoniGridChange(g, u"Eigenschaften").Write(), 202311);
        g.SetFteBase(THalvoniGridChange(g, u"Eigenschaften").Write(), 1);
        g.SetIgnoreNebenKst(THalvoniGridChange(g, u"Eigenschaften").Write(), true);
        g.SetPrintFilename(THalvoniGridChange(g, u"Eigenschaften").Write(), false);
        g.SetUseArbeitnehmerBstArk(THalvoniGridChange(g, u"Eigenschaften").Write(), true);
        g.SetPrintScale(THalvoniGridChange(g, u"Druckoptionen").Write(), 0.75);

        // Two conditions share the field but sit in different rows of column 2, so position,
        // second value and umlaut all have to come back.
        l.general.items = {{u"FIRMENNUMMER"_s, 0, u"1"_s, QString(), 1, 1},
                           {u"KOSTENSTELLE"_s, 2, u"100"_s, u"200"_s, 2, 1},
                           {u"KOSTENSTELLE"_s, 0, u"ä"_s, QString(), 2, 2}};
        // The lists are kept by column object, so they can be filled only after the objects are in
        // their columns.
        TestFilterList &subGroups = l.columnLists[g.GetColObject(9)];
        subGroups.othersCaption = u"Übrige"_s;
        subGroups.othersActive = false;
        subGroups.items = {{u"Verwaltung"_s, 2, u"1"_s, u"9"_s, 0, 0},
                           {u"Vertrieb"_s, 0, u"10"_s, QString(), 0, 0}};
        l.columnLists[g.GetColObject(6)].items = {
            {u"LOHNARTENNUMMER"_s, 0, u"4711"_s, QString(), 0, 0}};
    }

    // Compares a saved report with the one loaded from it. The order matters: texts of the first
    // grid are cut to 255 characters before they are compared with the second.
    static void expectSameReport(THalvoniGrid &a, THalvoniGrid &b)
    {
        // The loops below run by the size of the first grid, so a difference in size ends the
        // comparison here.
        ASSERT_EQ(a.RowCount(), b.RowCount());
        ASSERT_EQ(a.ColCount(), b.ColCount());
        for (int r = 1; r < a.RowCount(); ++r) {
            EXPECT_EQ(storedProperties(*a.GetRowObject(r)), storedProperties(*b.GetRowObject(r)))
                << "row " << r;
            EXPECT_EQ(a.RowHeights(r), b.RowHeights(r)) << "row " << r;
            for (int c = 1; c < a.ColCount(); ++c) {
                // A cell goes into the file as a short string of at most 255 characters.
                const QString expected = a.Cells(c, r).left(255);
                EXPECT_EQ(b.Cells(c, r), expected) << r << "/" << c;
                EXPECT_EQ(a.FrameWord(c, r), b.FrameWord(c, r)) << r << "/" << c;
            }
        }
        for (int c = 1; c < a.ColCount(); ++c) {
            ASSERT_TRUE(b.GetColObject(c));
            // Equal properties alone would not show a column that came back as a different class
            // with the same values.
            EXPECT_STREQ(a.GetColObject(c)->metaObject()->className(),
                         b.GetColObject(c)->metaObject()->className());
            EXPECT_EQ(storedProperties(*a.GetColObject(c)), storedProperties(*b.GetColObject(c)))
                << "column " << c;
            EXPECT_EQ(a.ColWidths(c), b.ColWidths(c)) << "column " << c;
            // Row 0 is filled from the column names when the report is loaded.
            EXPECT_EQ(b.Cells(c, 0), b.GetColObject(c)->ColumnName());
        }
        EXPECT_EQ(a.YearPeriodFrom(), b.YearPeriodFrom());
        EXPECT_EQ(a.YearPeriodTo(), b.YearPeriodTo());
        EXPECT_EQ(a.ShowOutline(), b.ShowOutline());
        EXPECT_EQ(a.AutoCalc(), b.AutoCalc());
        EXPECT_EQ(a.LevelIndent(), b.LevelIndent());
        EXPECT_EQ(a.HeaderLines(), b.HeaderLines());
        EXPECT_EQ(a.LeftMarginLines(), b.LeftMarginLines());
        EXPECT_EQ(a.MarginTop(), b.MarginTop());
        EXPECT_EQ(a.MarginLeft(), b.MarginLeft());
        EXPECT_EQ(a.MarginBottom(), b.MarginBottom());
        EXPECT_EQ(a.MarginRight(), b.MarginRight());
        EXPECT_EQ(a.ColorLimits(), b.ColorLimits());
        EXPECT_EQ(a.SingleLineFilter(), b.SingleLineFilter());
        EXPECT_EQ(a.SingleLineFValue(), b.SingleLineFValue());
        EXPECT_EQ(a.ReportTitle(), b.ReportTitle());
        EXPECT_EQ(a.FixWindow(), b.FixWindow());
        EXPECT_EQ(a.ReportDate(), b.ReportDate());
        EXPECT_EQ(a.DurationBase(), b.DurationBase());
        EXPECT_EQ(a.SuppressNullValues(), b.SuppressNullValues());
        EXPECT_EQ(a.PrinterOrientation(), b.PrinterOrientation());
        EXPECT_EQ(a.ReportPeriod(), b.ReportPeriod());
        EXPECT_EQ(a.FteBase(), b.FteBase());
        EXPECT_EQ(a.IgnoreNebenKst(), b.IgnoreNebenKst());
        EXPECT_EQ(a.PrintFilename(), b.PrintFilename());
        EXPECT_EQ(a.UseArbeitnehmerBstArk(), b.UseArbeitnehmerBstArk());
        EXPECT_EQ(a.PrintScale(), b.PrintScale());
    }

    THalvoniGrid grid;
    TestFilterLists lists;
};

TEST_F(ReportFileTest, RoundTripKeepsEveryKindAndEveryStoredValue)
{
    const QByteArray bytes = saveToBytes(grid, &lists);
    EXPECT_FALSE(grid.Changed());

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    loadFromBytes(loaded, bytes, &loadedLists);
    expectSameReport(grid, loaded);
    EXPECT_FALSE(loaded.Changed());
    // A loaded grid remembers the number of the build that wrote its file.
    EXPECT_EQ(loaded.FileId, THalvoniGrid::GetBuildNumber());
    EXPECT_EQ(loaded.Cells(1, 2), kUmlautCell);
    // The cell was filled with 300 characters; the first 255 are kept.
    EXPECT_EQ(loaded.Cells(2, 2), QString(255, u'x'));

    EXPECT_EQ(loadedLists.general.items, lists.general.items);
    // The loaded lists are looked up by the loaded grid's own column objects, not by those of the
    // original.
    const TestFilterList &subGroups = loadedLists.columnLists[loaded.GetColObject(9)];
    EXPECT_EQ(subGroups.items, lists.columnLists[grid.GetColObject(9)].items);
    EXPECT_EQ(subGroups.othersCaption, u"Übrige"_s);
    EXPECT_FALSE(subGroups.othersActive);
    EXPECT_EQ(loadedLists.columnLists[loaded.GetColObject(6)].items,
              lists.columnLists[grid.GetColObject(6)].items);

    // the stored enumerations of the group and information columns come back by name
    auto *group = qobject_cast<TPersColObjGroup *>(loaded.GetColObject(9));
    EXPECT_EQ(group->AndruckArt(), aaNurBez);
    EXPECT_EQ(group->SumShowType(), sstFooter);
    EXPECT_EQ(group->RowFontColor(), 0x123456);
    EXPECT_EQ(qobject_cast<TPersColObjPersonInfo *>(loaded.GetColObject(11))->ExcelNumberFormat(),
              xnfDatum);

    // and what was read is written again byte for byte
    EXPECT_EQ(saveToBytes(loaded, &loadedLists), bytes);
}

TEST_F(ReportFileTest, SecondSaveIsByteIdentical)
{
    // Saving must not leave traces in the grid that change the next file.
    const QByteArray first = saveToBytes(grid, &lists);
    EXPECT_EQ(saveToBytes(grid, &lists), first);
}

// The bytes of a report after its file id, the build number, which goes up with the builds.
QByteArray afterFileId(const QByteArray &file)
{
    QByteArray data = file;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TValueReader reader(buffer);
    // Reads the number to find out where it ends, since the length of a stored integer depends on
    // its value: a 16-bit one takes three bytes with its type byte.
    reader.ReadInteger();
    return file.mid(reader.Position());
}

// Reports of every part (header values, general filter, cells, line and column records with
// the sub-groups and value filters, heights, widths), each kept in the test data as this
// program wrote it: a file written today must be byte for byte the same.
// MORVEK_WRITE_REFERENCES=1 writes them anew.
TEST_F(ReportFileTest, WritesTheKeptReferenceFilesByteForByte)
{
    // Holds the clock still, so that values derived from the current day give the same bytes on
    // each run.
    SetNowProvider([] { return EncodeDate(2031, 3, 15) + EncodeTime(12, 0, 0, 0); });
    // The guard puts the real clock back even when an ASSERT leaves the test early.
    const auto restoreClock = qScopeGuard([] { SetNowProvider({}); });
    const struct
    {
        const char *file;
        std::function<QByteArray()> write;
    } cases[] = {
        {"every-kind.hvd",
         [] {
             THalvoniGrid g;
             TestFilterLists l;
             build(g, l);
             return saveToBytes(g, &l);
         }},
        {"new-report.hvd",
         [] {
             // A grid as it comes from its constructor, saved without filter lists.
             THalvoniGrid g;
             return saveToBytes(g, nullptr);
         }},
        {"objects-made.hvd",
         [] {
             THalvoniGrid g;
             TestFilterLists l;
             // Rows without objects and a column whose object was taken away, so the save has to
             // supply them.
             g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 4);
             g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
             g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 1, nullptr);
             g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), 3, 2, u"Übertrag"_s);
             g.SetFrameWord(THalvoniGridChange(g, u"Feldrahmen").Write(), 3, 2, 0x5555u);
             l.general.items = {{u"FIRMENNUMMER"_s, 2, u"1"_s, u"3"_s, 1, 1}};
             return saveToBytes(g, &l);
         }},
        {"every-kind.hvd", // read and written again
         [] {
             THalvoniGrid g;
             TestFilterLists l;
             build(g, l);
             const QByteArray first = saveToBytes(g, &l);
             // The second entry for the same reference: the report passes through a load first and
             // must still give the bytes of the first save.
             THalvoniGrid loaded;
             TestFilterLists loadedLists;
             loadFromBytes(loaded, first, &loadedLists);
             return saveToBytes(loaded, &loadedLists);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file =
            QStringLiteral(MORVEK_REFERENCE_DIR) + u"/"_s + QString::fromLatin1(c.file);
        const QByteArray written = c.write();
        // In this mode the files are written and not compared, so such a run checks nothing.
        if (qEnvironmentVariableIntValue("MORVEK_WRITE_REFERENCES") == 1) {
            TestSupport::WriteFile(file, written);
            continue;
        }
        const QByteArray kept = TestSupport::ReadFile(file);
        ASSERT_FALSE(kept.isEmpty()) << "no reference file " << file.toStdString();
        // The file id is left out of the comparison because it grows with each build while the
        // rest must not change.
        const QByteArray now = afterFileId(written);
        const QByteArray then = afterFileId(kept);
        // Finds the first differing byte, counted from behind the file id, so that a failure
        // points at the place.
        qsizetype differs = 0;
        while (differs < now.size() && differs < then.size() && now[differs] == then[differs])
            ++differs;
        // Both checks are needed: if the new file merely had extra bytes at its end, the first
        // difference would still be reported at the full length of the kept file.
        EXPECT_EQ(now.size(), then.size());
        EXPECT_EQ(differs, then.size()) << "the bytes differ from offset " << differs;
    }
}

// A shown report tells each step of its loading; one hidden from the user loads quietly.
TEST_F(ReportFileTest, LoadingAShownReportShowsEveryStep)
{
    TestSupport::ProgressLog progress;
    QStringList &log = progress.log;
    // Saved before the check that the log is empty, so this also shows that saving a hidden grid
    // is quiet.
    const QByteArray bytes = saveToBytes(grid, &lists);
    THalvoniGrid hidden;
    TestFilterLists hiddenLists;
    loadFromBytes(hidden, bytes, &hiddenLists);
    EXPECT_TRUE(log.isEmpty());

    THalvoniGrid shown;
    // Whether steps are shown depends on this flag alone; bytes and kind of stream are the same as
    // in the quiet load.
    shown.Visible = true;
    TestFilterLists shownLists;
    loadFromBytes(shown, bytes, &shownLists);
    const QString rows = QString::number(grid.RowCount());
    const QString cols = QString::number(grid.ColCount());
    // Each entry is a caption with the number of steps announced. "Ende" comes twice because the
    // heights and print settings run in a second progress display.
    EXPECT_EQ(log,
              (QStringList{u"Generiere Grid... 1"_s, u"Lade Zeilen... "_s + rows,
                           u"Generiere Zeilen... "_s + rows, u"Generiere Spalten... "_s + cols,
                           u"Lade Zeilenbreiten... "_s + rows, u"Lade Spaltenbreiten... "_s + cols,
                           u"Ende"_s, u"Setze Zeilenhöhen... "_s + rows,
                           u"Lade Druckeinstellungen... 1"_s, u"Ende"_s}));
}

// A shown grid with a host shows the steps of its long operations in its host's display, not
// in the platform's.
TEST_F(ReportFileTest, AShownGridShowsItsStepsInItsHostsDisplay)
{
    const QByteArray bytes = saveToBytes(grid, &lists);
    const QString dir = TestSupport::FreshDir(u"hvd-progress"_s);
    // One entry for each long operation, with the first caption it is expected to show.
    const struct
    {
        const char *operation;
        std::function<void(THalvoniGrid &, TestFilterLists &)> run;
        QString firstStep;
    } cases[] = {
        {"load", [&](THalvoniGrid &g, TestFilterLists &l) { loadFromBytes(g, bytes, &l); },
         u"Generiere Grid... 1"_s},
        {"save", [](THalvoniGrid &g, TestFilterLists &l) { saveToBytes(g, &l); },
         u"Speichere Grid... 1"_s},
        {"empty",
         [](THalvoniGrid &g, TestFilterLists &) {
             // Row 0 is not deleted, so the display announces one step less than there are rows.
             g.DeleteAllRows(THalvoniGridChange(g, u"Zeilen löschen").Write(), true);
         },
         u"Lösche Zeilen... %1"_s.arg(grid.RowCount() - 1)},
        {"export",
         [&](THalvoniGrid &g, TestFilterLists &) {
             HalvoniExportToNativeXls(g, dir + u"/Bericht.xls"_s);
         },
         u"Exportiere Daten ... %1"_s.arg(grid.RowCount())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        TestSupport::ProgressLog hosts;    // made first: only its Display reaches it
        TestSupport::ProgressLog platform; // the platform's display from here on
        THalvoniGrid shown;
        TestFilterLists shownLists;
        build(shown, shownLists);
        // Made visible only after it has been filled, so that filling it leaves nothing in either
        // log.
        shown.Visible = true;
        // The function holds a reference to the host's log, which was declared before the grid and
        // so outlives it.
        THalvoniTestHost::Install(shown)->Progress = [&hosts] { return hosts.Display(); };
        c.run(shown, shownLists);
        EXPECT_EQ(platform.log, QStringList());
        // QList::value gives an empty text for a missing entry, so an empty log fails the check
        // and does not end the program.
        EXPECT_EQ(hosts.log.value(0), c.firstStep);
        EXPECT_EQ(hosts.log.value(hosts.log.size() - 1), u"Ende"_s);
    }
}

TEST_F(ReportFileTest, FileStartsWithTheBuildNumberAndStoresTextsAsTheyAre)
{
    const int build = THalvoniGrid::GetBuildNumber();
    EXPECT_GE(build, kHighestBuildWritten);
    // Only numbers from 128 to 32767 are stored as a type byte and two data bytes, which the
    // checks below take for granted.
    ASSERT_GE(build, 128);
    ASSERT_LE(build, 32767);
    const QByteArray bytes = saveToBytes(grid, &lists);
    ASSERT_GE(bytes.size(), 3);
    EXPECT_EQ(quint8(bytes[0]), 3); // Int16
    // The low byte comes first: build 130 is stored as 3, 0x82, 0x00.
    EXPECT_EQ(quint8(bytes[1]) | (quint8(bytes[2]) << 8), build);

    // the title with an umlaut as UTF8String
    const QByteArray title = kUmlautTitle.toUtf8();
    // The record is a type byte, the length as four bytes with the low one first, and the text.
    // The title has 19 characters but 20 bytes in UTF-8; one length byte is enough here because
    // the title is shorter than 256 bytes.
    QByteArray utf8Title("\x14", 1);
    utf8Title.append(char(title.size())).append(3, '\0').append(title);
    EXPECT_TRUE(bytes.contains(utf8Title));

    // a cell with an umlaut as the 512 letters of its scrambled short-string record
    std::array<std::uint8_t, 256> record{};
    // A short string: the first byte is the length, the characters follow, and the rest of the 256
    // bytes stays zero. Each byte becomes two letters, which makes 512.
    record[0] = 1;
    record[1] = 0xE4; // ä in Windows-1252
    QByteArray letters;
    ScrambleToLetters(record, letters, CryptKeys::ReportCells);
    ASSERT_EQ(letters.size(), 512);
    // Type byte and four length bytes, 0x00000200 = 512 with the low byte first. The size 5 has to
    // be given because the literal contains zero bytes.
    QByteArray cell("\x0C\x00\x02\x00\x00", 5);
    cell.append(letters);
    EXPECT_TRUE(bytes.contains(cell));
}

TEST_F(ReportFileTest, EmptyCaptionIsLeftOutOfTheRowRecord)
{
    THalvoniGrid g;
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 2);
    auto ownedRow = std::make_unique<TPersRowObject>(&g);
    auto *row = ownedRow.get();
    g.SetRowObject(THalvoniGridChange(g, u"Zeilenobjekt").Write(), 1, std::move(ownedRow));
    // the row's record: from its class name to the next record
    auto rowRecord = [](const QByteArray &file) {
        // 0x0E is the length of the class name, 14 letters, written in front of it.
        const qsizetype from = file.indexOf("TPF0\x0ETPersRowObject");
        return file.mid(from, file.indexOf("TPF0", from + 4) - from);
    };
    const QByteArray withoutCaption = saveToBytes(g, &lists);
    // Makes sure the record was found; in an empty one the caption would be missing as well.
    ASSERT_FALSE(rowRecord(withoutCaption).isEmpty());
    // The literal is split because the C and a of "Caption" are hexadecimal digits and would
    // otherwise be taken into the escape.
    EXPECT_FALSE(rowRecord(withoutCaption)
                     .contains("\x07"
                               "Caption"));
    // The grid owns the row by now, and the pointer kept above still leads to it.
    row->SetCaption(u"Summe"_s);
    EXPECT_TRUE(rowRecord(saveToBytes(g, &lists))
                    .contains("\x07"
                              "Caption"));

    THalvoniGrid loaded;
    loadFromBytes(loaded, withoutCaption, &lists);
    // A property missing from the record keeps the value of a new object, here an empty caption.
    EXPECT_EQ(loaded.GetRowObject(1)->Caption(), QString());
}

TEST_F(ReportFileTest, MissingObjectsAreMadeBeforeSaving)
{
    THalvoniGrid g;
    g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    // Column 1 loses its object and the new rows have none, so the save meets both kinds of gap.
    g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 1, nullptr);
    const QByteArray bytes = saveToBytes(g, &lists);
    // The grid itself was completed, not just the file.
    ASSERT_TRUE(g.GetRowObject(2));
    EXPECT_EQ(g.GetRowObject(2)->PanelType(), ptSpace);
    ASSERT_TRUE(g.GetColObject(1));
    ASSERT_TRUE(g.GetColObject(2));

    THalvoniGrid loaded;
    loadFromBytes(loaded, bytes, &lists);
    EXPECT_EQ(loaded.ColCount(), 3);
    EXPECT_TRUE(loaded.GetColObject(2));
}

// While an evaluation runs and has handed control away it writes the grid alone: a save then
// writes the stand-ins of the missing objects without placing them, a file of the same report
// as a save that places them.
TEST_F(ReportFileTest, MissingObjectsAreSavedUnplacedWhileAnEvaluationYields)
{
    THalvoniGrid g;
    {
        // One change covers the three writes and ends with the block, before the evaluation
        // starts.
        const THalvoniGridChange change(g, u"Rastergröße");
        g.SetColCount(change.Write(), 3);
        g.SetRowCount(change.Write(), 3);
        g.SetColObject(change.Write(), 1, nullptr);
    }
    QByteArray duringRun;
    {
        // The run marks the grid as being evaluated and the yield as having handed control away;
        // both end with the block, in reverse order.
        const THalvoniEvaluationRun run(g);
        const THalvoniRunYield away(g);
        ASSERT_TRUE(g.ChangesRefused());
        duringRun = saveToBytes(g, &lists);
    }
    // The gaps are still there, although the file written during the run is complete.
    EXPECT_FALSE(g.GetRowObject(2));
    EXPECT_FALSE(g.GetColObject(1));
    const QByteArray placed = saveToBytes(g, &lists);
    ASSERT_TRUE(g.GetRowObject(2));
    EXPECT_EQ(g.GetRowObject(2)->PanelType(), ptSpace);
    EXPECT_TRUE(g.GetColObject(1));
    // the report each file brings back is the same
    THalvoniGrid fromRun;
    loadFromBytes(fromRun, duringRun, &lists);
    THalvoniGrid fromPlaced;
    loadFromBytes(fromPlaced, placed, &lists);
    // The two files are compared by what they load as: each is read into a new grid and saved once
    // more.
    EXPECT_EQ(saveToBytes(fromRun, &lists), saveToBytes(fromPlaced, &lists));
}

TEST_F(ReportFileTest, SnapshotCarriesSelectionAndExecutedAndKeepsTheReportChanged)
{
    grid.SetSelection({2, 3, 4, 5});
    grid.GetRowObject(3)->SetExecuted(true);
    grid.GetColObject(4)->SetExecuted(true);
    // Set to false explicitly, so that a loader marking all columns as executed would be noticed.
    grid.GetColObject(5)->SetExecuted(false);
    grid.SetChanged(true);
    // While snapshots are suspended SaveUndoSnapshot takes none, as the end of this test shows.
    grid.SnapshotsSuspended = false;
    SaveUndoSnapshot(grid, 12, &lists);
    ASSERT_TRUE(HasUndoSnapshot(grid));
    // Saving a file clears this mark; a snapshot must not, since the report has not been saved
    // anywhere.
    EXPECT_TRUE(grid.Changed());
    // The snapshot stores the selection and the executed marks on top of what a file holds.
    EXPECT_GT(grid.SnapshotStream.size(), saveToBytes(grid, &lists).size());

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    // The stream has to be read as the kind it was written as, because the two differ in content.
    loadFromBytes(loaded, grid.SnapshotStream, &loadedLists, THvdStreamKind::Snapshot);
    EXPECT_EQ(loaded.Selection(), (TGridRect{2, 3, 4, 5}));
    EXPECT_TRUE(loaded.GetRowObject(3)->Executed());
    EXPECT_TRUE(loaded.GetColObject(4)->Executed());
    EXPECT_FALSE(loaded.GetColObject(5)->Executed());
    // Loading from a snapshot does not leave the loaded grid with a snapshot of its own.
    EXPECT_FALSE(HasUndoSnapshot(loaded));

    // kind 1 within ten seconds takes none; another kind does
    const QByteArray held = grid.SnapshotStream;
    // Changes the report first, so that a snapshot taken now would differ from the one held.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 1, 1, u"geändert"_s);
    SaveUndoSnapshot(grid, 1, &lists);
    EXPECT_EQ(grid.SnapshotStream, held);
    SaveUndoSnapshot(grid, 3, &lists);
    EXPECT_NE(grid.SnapshotStream, held);
    grid.SnapshotsSuspended = true;
    // Emptied by hand, so that a snapshot written in spite of the suspension could not go
    // unnoticed.
    grid.SnapshotStream.clear();
    SaveUndoSnapshot(grid, 3, &lists);
    EXPECT_FALSE(HasUndoSnapshot(grid));
}

// The current cell, selection and scroll position are one value: an undo snapshot brings it
// back whole (undo to the state before a change, redo to the state after it); a report file
// keeps none of it.
TEST_F(ReportFileTest, ViewStateComesBackWholeFromASnapshotAndStaysOutOfTheFile)
{
    THalvoniViewState before;
    before.SetCurrentCell(3, 4);
    // Larger than the current cell, so the two cannot stand in for each other.
    before.Selection = {2, 3, 5, 7};
    before.TopRow = 4;
    before.LeftCol = 2;
    grid.SetViewState(before);
    EXPECT_EQ(grid.ViewState(), before);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 3, 5, 7}));
    EXPECT_EQ(grid.TopRow(), 4);
    EXPECT_EQ(grid.LeftCol(), 2);
    const QByteArray undo = saveToBytes(grid, &lists, THvdStreamKind::Snapshot);
    const QByteArray file = saveToBytes(grid, &lists);

    THalvoniViewState after;
    after.SetCurrentCell(6, 9);
    after.TopRow = 8;
    after.LeftCol = 5;
    grid.SetViewState(after);
    // The view has moved between the two saves, yet the file is the same byte for byte.
    EXPECT_EQ(saveToBytes(grid, &lists), file);
    const QByteArray redo = saveToBytes(grid, &lists, THvdStreamKind::Snapshot);

    const struct
    {
        const char *what;
        // A reference to the arrays above, which live until the end of the test.
        const QByteArray &bytes;
        THalvoniViewState expected;
    } cases[] = {{"undo", undo, before}, {"redo", redo, after}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A third position, equal to neither expected one, so that the values can come only from
        // the snapshot.
        THalvoniViewState elsewhere;
        elsewhere.SetCurrentCell(1, 11);
        elsewhere.TopRow = 10;
        grid.SetViewState(elsewhere);
        loadFromBytes(grid, c.bytes, &lists, THvdStreamKind::Snapshot);
        EXPECT_EQ(grid.ViewState(), c.expected);
    }
}

// A report read from a file starts as a new one does: on its first cell, selected alone,
// scrolled home; nothing of the report shown before stays.
TEST_F(ReportFileTest, ALoadedFileStartsOnItsFirstCellScrolledHome)
{
    // Saved before the view is moved; the file would hold no position in either case.
    const QByteArray file = saveToBytes(grid, &lists);
    THalvoniViewState before;
    before.SetCurrentCell(3, 4);
    before.Selection = {2, 3, 5, 7};
    before.TopRow = 4;
    before.LeftCol = 2;
    grid.SetViewState(before);
    loadFromBytes(grid, file, &lists);
    // A default view state is the first cell, selected alone, with no scrolling.
    EXPECT_EQ(grid.ViewState(), THalvoniViewState{});
}

TEST_F(ReportFileTest, SnapshotIsWrittenIntoTheHeldBufferWithoutTheLongerOnesTail)
{
    grid.SnapshotsSuspended = false;
    SaveUndoSnapshot(grid, 12, &lists);
    const qsizetype longer = grid.SnapshotStream.size();
    // Only size and address are noted. A copy of the QByteArray would share its memory, and the
    // next write would then move to a new buffer.
    const char *held = grid.SnapshotStream.constData();
    // Two lines in place of eleven give a clearly shorter snapshot.
    grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 3);
    SaveUndoSnapshot(grid, 3, &lists);
    EXPECT_LT(grid.SnapshotStream.size(), longer);
    // The same address shows that the memory was used again; the comparison below shows that no
    // bytes of the longer snapshot are left behind the new one.
    EXPECT_EQ(grid.SnapshotStream.constData(), held);
    EXPECT_EQ(grid.SnapshotStream, saveToBytes(grid, &lists, THvdStreamKind::Snapshot));
}

TEST_F(ReportFileTest, SnapshotFailingMidwayLeavesNoneAndTheReportAsItWas)
{
    // Fails when the writer asks for the general filter, so the save breaks off in the middle of
    // its work.
    class FailingLists : public TestFilterLists
    {
    public:
        IHvdFilterList *GeneralFilter() override
        {
            throw EConvertError(u"Filterliste nicht lesbar"_s);
        }
    };
    grid.SnapshotsSuspended = false;
    SaveUndoSnapshot(grid, 12, &lists);
    // A usable snapshot exists before the failure, so its absence afterwards is the result of the
    // failed save.
    ASSERT_TRUE(HasUndoSnapshot(grid));
    const QByteArray report = saveToBytes(grid, &lists);
    FailingLists failing;
    EXPECT_THROW(SaveUndoSnapshot(grid, 3, &failing), EConvertError);
    // The failed save gives up the earlier snapshot too, so that undo cannot meet a half-written
    // one.
    EXPECT_FALSE(HasUndoSnapshot(grid));
    EXPECT_EQ(saveToBytes(grid, &lists), report);
}

TEST_F(ReportFileTest, FileIsReplacedWholeAndReadBack)
{
    const QString dir = TestSupport::FreshDir(u"hvd"_s);
    const QString fileName = dir + u"/Bericht.HVD"_s;
    // The name is already taken by other content, none of which may be left after the save.
    TestSupport::WriteFile(fileName, QByteArray(100000, 'Z'));
    SaveReportFile(grid, fileName, &lists);
    EXPECT_EQ(TestSupport::ReadFile(fileName), saveToBytes(grid, &lists));

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    LoadReportFile(THalvoniGridChange(loaded, u"Öffnen").Write(), fileName, &loadedLists);
    expectSameReport(grid, loaded);

    // a folder that does not exist: the message names the file
    try {
        SaveReportFile(grid, dir + u"/fehlt/Bericht.HVD"_s, &lists);
        // FAIL leaves the test, so the handler is the only way on to its end.
        FAIL() << "no exception";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(u"fehlt/Bericht.HVD"_s));
    }
}

// A save killed after any of its steps leaves a report under the name, the old or the new
// one, and a backup once the old one has been made the backup; the next save cleans up.
TEST_F(ReportFileTest, SaveKilledAtAnyStepLeavesTheOldOrTheNewReport)
{
    using Platform::TReplaceStep;
    const QString dir = TestSupport::FreshDir(u"hvd-kill"_s);
    const QString fileName = dir + u"/Bericht.HVD"_s;
    // Asks the save to keep the replaced report under the name with .BAK added.
    Platform::TReplaceOptions keep;
    keep.KeepBackup = true;
    THalvoniGrid old;
    TestFilterLists oldLists;
    old.SetReportTitle(THalvoniGridChange(old, u"Eigenschaften").Write(), u"alt"_s);
    const struct
    {
        // Each case names the step after which the save stops, whether the name leads to the new
        // report by then, and whether the backup is in place. BackupMade is still without a
        // visible backup: the file gets its .BAK name with the step after it.
        TReplaceStep killedAt;
        bool nameIsNew;
        bool backupIsOld;
    } cases[] = {
        {TReplaceStep::TemporaryCreated, false, false},
        {TReplaceStep::TemporaryWritten, false, false},
        {TReplaceStep::BackupMade, false, false},
        {TReplaceStep::BackupInPlace, false, true},
        {TReplaceStep::NewInPlace, true, true},
        {TReplaceStep::FolderSynced, true, true},
    };
    for (const auto &c : cases) {
        const int at = int(c.killedAt);
        // Each case starts in an empty folder, because backups and temporary files of the previous
        // one would falsify the checks.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The first save under a name replaces nothing and so leaves no backup.
        SaveReportFile(old, fileName, &oldLists, keep);
        // The hook is asked at each step and stops the save at the chosen one. It applies to all
        // saves, so it is removed again right after the stopped one.
        Platform::SetReplaceFileHook([&](TReplaceStep s) {
            return s == c.killedAt ? Platform::TReplaceHookAnswer::Stop
                                   : Platform::TReplaceHookAnswer::Go;
        });
        EXPECT_THROW(SaveReportFile(grid, fileName, &lists, keep), Platform::EReplaceStopped) << at;
        Platform::SetReplaceFileHook({});

        THalvoniGrid loaded;
        TestFilterLists loadedLists;
        LoadReportFile(THalvoniGridChange(loaded, u"Öffnen").Write(), fileName, &loadedLists);
        // Whatever the step, the file under the name can be loaded and is one of the two reports
        // in full.
        EXPECT_EQ(loaded.ReportTitle(), c.nameIsNew ? grid.ReportTitle() : u"alt"_s) << at;
        EXPECT_EQ(QFile::exists(fileName + u".BAK"_s), c.backupIsOld) << at;
        if (c.backupIsOld) {
            THalvoniGrid backup;
            TestFilterLists backupLists;
            LoadReportFile(THalvoniGridChange(backup, u"Öffnen").Write(), fileName + u".BAK"_s,
                           &backupLists);
            EXPECT_EQ(backup.ReportTitle(), u"alt"_s) << at;
        }

        // the next save puts the report in place and leaves no temporary file
        SaveReportFile(grid, fileName, &lists, keep);
        LoadReportFile(THalvoniGridChange(loaded, u"Öffnen").Write(), fileName, &loadedLists);
        expectSameReport(grid, loaded);
        // Hidden files are listed too, so that a temporary file with a leading dot would be found.
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(names, (QStringList{u"Bericht.HVD"_s, u"Bericht.HVD.BAK"_s})) << at;
    }
}

// A file of several times the piece handed to the disk early (8 MB) while it is written:
// the file holds the same bytes as the report saved to memory, and reads back.
TEST_F(ReportFileTest, LargeFileIsWrittenWholeWhileItGoesToTheDiskInPieces)
{
    // A cell takes 5 bytes of type and length and 512 letters, so 3999 rows of 11 cells come to
    // about 22.7 million bytes.
    const int rows = 4000; // about 23 MB of cells
    grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), rows);
    // Rows 1 to 11 were filled in SetUp; the new ones start at 12.
    for (int r = 12; r < rows; ++r) {
        auto ownedRow = std::make_unique<TPersRowObject>(&grid);
        auto *row = ownedRow.get();
        grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), r,
                          std::move(ownedRow));
        row->SetAutoHeight(false);
        for (int c = 1; c < grid.ColCount(); ++c) {
            grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, r,
                          u"%1·%2"_s.arg(r).arg(c));
            // The column number stays below 31, so no two of these cells have the same frame word.
            grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, r,
                              quint32(r * 31 + c));
        }
    }
    const QString fileName = TestSupport::FreshDir(u"hvd-gross"_s) + u"/Bericht.HVD"_s;
    SaveReportFile(grid, fileName, &lists);
    const QByteArray bytes = saveToBytes(grid, &lists);
    // Keeps the report above twice the 8 MB piece; with fewer rows the test would no longer cover
    // writing in pieces.
    ASSERT_GT(bytes.size(), 20 << 20);
    // Compared with ==, since EXPECT_EQ would print both arrays of more than 20 MB on a
    // difference.
    EXPECT_TRUE(TestSupport::ReadFile(fileName) == bytes);

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    LoadReportFile(THalvoniGridChange(loaded, u"Öffnen").Write(), fileName, &loadedLists);
    ASSERT_EQ(loaded.RowCount(), rows);
    EXPECT_EQ(loaded.Cells(3, rows - 1), u"%1·%2"_s.arg(rows - 1).arg(3));
    EXPECT_EQ(loaded.FrameWord(3, rows - 1), quint32((rows - 1) * 31 + 3));
    expectSameReport(grid, loaded);
}

// The grid's own file operations go through the filter lists it was given.
TEST_F(ReportFileTest, GridSavesAndLoadsThroughItsFilterLists)
{
    // The grid refers to the lists but does not own them; its own save, load and snapshot calls
    // take no lists as arguments.
    grid.FilterLists = &lists;
    grid.SetChanged(true);
    QByteArray data;
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    grid.SaveToFile(out);
    EXPECT_FALSE(grid.Changed());
    // The grid's method and the free function give the same bytes.
    EXPECT_EQ(data, saveToBytes(grid, &lists));

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    loaded.FilterLists = &loadedLists;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(loaded.LoadFromFile(THalvoniGridChange(loaded, u"Öffnen").Write(), in));
    expectSameReport(grid, loaded);
    EXPECT_EQ(loadedLists.general.items, lists.general.items);

    loaded.SaveUndoSnapshot(12);
    EXPECT_TRUE(loaded.HasUndoSnapshot());
}

TEST_F(ReportFileTest, DeviceThatCannotBeReadGivesFalse)
{
    // Never opened. That is reported by the return value, while content that cannot be read is
    // reported by exceptions.
    QBuffer closed;
    THalvoniGrid g;
    EXPECT_FALSE(LoadReportFromStream(THalvoniGridChange(g, u"Öffnen").Write(), closed, &lists));
}

// A column record the program cannot take shows "Error!" in its header; the columns
// after it load.
TEST_F(ReportFileTest, BadColumnRecordShowsErrorAndTheRestLoads)
{
    QByteArray bytes = saveToBytes(grid, &lists);
    // the calculation column's class renamed to one that does not exist, same length
    const QByteArray name("\x0FTPersColObjCalc", 16);
    const qsizetype at = bytes.indexOf(QByteArray("TPF0") + name);
    ASSERT_GT(at, 0);
    // Skips the four signature bytes. The replacement has the same length, so the records behind
    // it stay where they are.
    bytes.replace(at + 4, 16, QByteArray("\x0FTPersColObjCalx", 16));
    // and a property of the formula column renamed to one the class lacks
    const qsizetype expr = bytes.indexOf(QByteArray("\x0A"
                                                    "Expression"));
    ASSERT_GT(expr, 0);
    bytes.replace(expr, 11,
                  QByteArray("\x0A"
                             "Expressiox"));

    THalvoniGrid loaded;
    TestFilterLists loadedLists;
    loadFromBytes(loaded, bytes, &loadedLists);
    EXPECT_EQ(loaded.Cells(3, 0), u"Error!"_s);
    EXPECT_EQ(loaded.Cells(4, 0), u"Error!"_s);
    // For an unknown class a plain column takes the place. With a known class and an unknown
    // property the column keeps its class and only shows the error.
    EXPECT_STREQ(loaded.GetColObject(3)->metaObject()->className(), "TPersColObject");
    EXPECT_STREQ(loaded.GetColObject(4)->metaObject()->className(), "TPersColObjFormula");
    for (int c = 5; c < loaded.ColCount(); ++c) {
        EXPECT_EQ(storedProperties(*grid.GetColObject(c)),
                  storedProperties(*loaded.GetColObject(c)))
            << "column " << c;
        EXPECT_EQ(loaded.Cells(c, 0), grid.GetColObject(c)->ColumnName());
    }
    // The widths follow the column records in the file, so a correct last width shows that the
    // reader was still in step after the bad ones.
    EXPECT_EQ(loaded.ColWidths(11), grid.ColWidths(11));
    EXPECT_EQ(loadedLists.columnLists[loaded.GetColObject(9)].items.size(), 2u);
}

TEST_F(ReportFileTest, NewerFileIsRefusedAndTheReportStays)
{
    const int build = THalvoniGrid::GetBuildNumber();
    QByteArray bytes = saveToBytes(grid, &lists);
    const QByteArray before = bytes;
    // Raises the file id by one in place: byte 0 is the type, bytes 1 and 2 hold the number with
    // the low byte first.
    bytes[1] = char((build + 1) & 0xFF);
    bytes[2] = char((build + 1) >> 8);
    THalvoniGrid shown;
    shown.SetReportTitle(THalvoniGridChange(shown, u"Eigenschaften").Write(), u"bisher"_s);
    TestFilterLists shownLists;
    shownLists.general.items = {{u"A"_s, 0, u"1"_s, QString(), 1, 1}};
    try {
        loadFromBytes(shown, bytes, &shownLists);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  u"THalvoniGrid.LoadFromFile FileId %1 nicht implementiert."_s.arg(build + 1));
    }
    // The id is checked before anything is changed, so title and filter are those from before.
    EXPECT_EQ(shown.ReportTitle(), u"bisher"_s);
    EXPECT_EQ(shownLists.general.items.size(), 1u);
    loadFromBytes(shown, before, &shownLists); // the build's own id is read
    EXPECT_EQ(shown.ReportTitle(), kUmlautTitle);
}

TEST_F(ReportFileTest, GeneralFilterListIsNeededFromId60)
{
    const QByteArray bytes = saveToBytes(grid, &lists);
    TestFilterLists none;
    // Makes the lists answer that there is no general filter to load into, although the file
    // contains one.
    none.hasGeneral = false;
    THalvoniGrid g;
    try {
        loadFromBytes(g, bytes, &none);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Objekt \"fFilterDefinion\" existiert nicht!"_s);
    }
}

// ---- files of older builds, written by a writer of the old layouts ----------------------

using HvdLegacy::LegacyFile;
using HvdLegacy::writeLegacy;

class LegacyFileTest : public ReportFileTest
{
protected:
    // the grid as the program shows it before the load
    void SetUp() override
    {
        ReportFileTest::SetUp();
        // The values differ from those in the old files, so each test can tell which ones the file
        // brought and which ones stayed.
        shown.SetReportTitle(THalvoniGridChange(shown, u"Eigenschaften").Write(), u"vorher"_s);
        shown.SetReportPeriod(THalvoniGridChange(shown, u"Eigenschaften").Write(), 202405);
        shown.SetFixWindow(THalvoniGridChange(shown, u"Fenster fixieren").Write(), false);
        shown.SetPrintScale(THalvoniGridChange(shown, u"Druckoptionen").Write(), 1.5);
        shown.SetPrintFilename(THalvoniGridChange(shown, u"Eigenschaften").Write(), true);
        shown.SetUseArbeitnehmerBstArk(THalvoniGridChange(shown, u"Eigenschaften").Write(), true);
        shown.SetReportDate(THalvoniGridChange(shown, u"Eigenschaften").Write(),
                            EncodeDate(2024, 5, 1));
    }
    THalvoniGrid shown;
    TestFilterLists shownLists;
};

TEST_F(LegacyFileTest, Id70HasNoWindowFixNoReportPeriodAndConvertsTheColumns)
{
    // The arguments are the file id, the cell text and the field and text of the old filter block,
    // which this layout does not use.
    loadFromBytes(shown, writeLegacy({70, u"Müller"_s, {}, {}}), &shownLists);
    EXPECT_EQ(shown.FileId, 70);
    EXPECT_FALSE(shown.FixWindow());
    // The file holds no period, so the one set in SetUp stays.
    EXPECT_EQ(shown.ReportPeriod(), 202405);
    EXPECT_EQ(shown.ReportTitle(), u"Alter Bericht"_s);
    EXPECT_EQ(shown.ReportDate(), EncodeDate(2001, 5, 31));
    EXPECT_EQ(shown.DurationBase(), 1);
    EXPECT_TRUE(shown.SuppressNullValues());
    // These two were true before the load: a value the old file lacks is switched off here,
    // whereas the print scale below keeps its 1.5.
    EXPECT_FALSE(shown.PrintFilename());
    EXPECT_FALSE(shown.UseArbeitnehmerBstArk());
    EXPECT_EQ(shown.PrintScale(), 1.5);
    EXPECT_EQ(shown.MarginTop(), 10);
    EXPECT_EQ(shown.Cells(2, 2), u"Müller"_s);
    EXPECT_EQ(shown.FrameWord(2, 2), 0x11u);
    ASSERT_EQ(shownLists.general.items.size(), 1u);
    EXPECT_EQ(shownLists.general.items[0].FromValue, u"7"_s);

    // below id 80: ColumnName from Caption, sums in the group head, "{X}" as "{X_NurWert}"
    auto *group = qobject_cast<TPersColObjGroup *>(shown.GetColObject(1));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->ColumnName(), u"Kostenstelle"_s);
    EXPECT_EQ(shown.Cells(1, 0), u"Kostenstelle"_s);
    // Files below id 80 know no place for the sums, so the group gets the one that matches their
    // behaviour.
    EXPECT_EQ(group->SumShowType(), sstHeader);
    auto *info = qobject_cast<TPersColObjPersonInfo *>(shown.GetColObject(2));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FieldText(), u"{NAME_NurWert} ({PERSONALNUMMER_NurWert})"_s);
    EXPECT_EQ(shown.GetRowObject(2)->Caption(), u"Zeile 2"_s);
    EXPECT_EQ(shown.ColWidths(2), 90);
}

TEST_F(LegacyFileTest, Id50ConvertsTheOldFilterBlockToRowsOneToThree)
{
    // A leftover condition that the converted filter has to replace, not extend.
    shownLists.general.items = {{u"ALT"_s, 0, u"1"_s, QString(), 1, 1}};
    loadFromBytes(shown, writeLegacy({50, u"x"_s, u"KOSTENSTELLE"_s, u" 100-200, 300 "_s}),
                  &shownLists);
    EXPECT_EQ(shown.FileId, 50);
    EXPECT_EQ(shown.ReportDate(), EncodeDate(2024, 5, 1)); // none in the file
    // " 100-200, 300 " gives a range and a single value, both for the cell in column 1, row 1.
    // Rows 2 and 3 carry the field with operation -1 and no values, which stands for a cell
    // without a condition.
    const std::vector<THvdFilterItem> expected = {
        {u"KOSTENSTELLE"_s, TestFilterLists::OpRange, u"100"_s, u"200"_s, 1, 1},
        {u"KOSTENSTELLE"_s, TestFilterLists::OpEquals, u"300"_s, QString(), 1, 1},
        {u"KOSTENSTELLE"_s, -1, QString(), QString(), 1, 2},
        {u"KOSTENSTELLE"_s, -1, QString(), QString(), 1, 3},
    };
    EXPECT_EQ(shownLists.general.items, expected);
    // no filter lists of columns before id 56
    EXPECT_EQ(qobject_cast<TPersColObjGroup *>(shown.GetColObject(1))->ColumnName(),
              u"Kostenstelle"_s);
}

TEST_F(LegacyFileTest, UnparsableOldFilterTextRefusesTheFile)
{
    shownLists.general.items = {{u"ALT"_s, 0, u"1"_s, QString(), 1, 1}};
    try {
        loadFromBytes(shown, writeLegacy({50, u"x"_s, u"KOSTENSTELLE"_s, u"?x"_s}), &shownLists);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(u"?x"_s));
    }
    // The text is converted before the report is replaced, so title and filter list stay as they
    // were.
    EXPECT_EQ(shown.ReportTitle(), u"vorher"_s);
    EXPECT_EQ(shownLists.general.items.size(), 1u);
}

// A stream without a size (a pipe, a socket) is read whole first.
TEST_F(LegacyFileTest, SequentialStreamIsRead)
{
    // hands out its bytes once, like a pipe
    class Pipe : public QIODevice
    {
    public:
        explicit Pipe(QByteArray bytes) : m_bytes(std::move(bytes)) {}
        bool isSequential() const override { return true; }
        // The part not yet handed out, plus what QIODevice holds in its own buffer.
        qint64 bytesAvailable() const override
        {
            return m_bytes.size() - m_read + QIODevice::bytesAvailable();
        }

    protected:
        qint64 readData(char *data, qint64 maxSize) override
        {
            // Gives out at most what is left; once nothing is left the answer is -1, the end of a
            // sequential device.
            const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_read);
            if (n <= 0)
                return -1;
            std::memcpy(data, m_bytes.constData() + m_read, size_t(n));
            m_read += n;
            return n;
        }
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        QByteArray m_bytes;
        qint64 m_read = 0;
    };
    // With id 70, as in the test above, so that a difference can come only from the way the bytes
    // arrive.
    Pipe buffer(writeLegacy({70, u"Lohn"_s, {}, {}}));
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(
        LoadReportFromStream(THalvoniGridChange(shown, u"Öffnen").Write(), buffer, &shownLists));
    EXPECT_EQ(shown.Cells(1, 1), u"Lohn"_s);
    EXPECT_EQ(shown.FileId, 70);
}

TEST_F(LegacyFileTest, Id2HasPlainCellsAndNoTitle)
{
    loadFromBytes(shown, writeLegacy({2, u"Lohn"_s, QString(), QString()}), &shownLists);
    EXPECT_EQ(shown.FileId, 2);
    // This layout has no title, so the one shown before the load stays.
    EXPECT_EQ(shown.ReportTitle(), u"vorher"_s);
    EXPECT_EQ(shown.Cells(1, 1), u"Lohn"_s);
    EXPECT_EQ(shown.Cells(2, 2), u"Lohn"_s);
    // the old filter block held one empty text without a field: one cell without condition
    const std::vector<THvdFilterItem> expected = {{QString(), -1, QString(), QString(), 1, 1}};
    EXPECT_EQ(shownLists.general.items, expected);
}

// ---- damaged files ---------------------------------------------------------------------------

// A small report: every kind of value, filter lists, two lines, two columns.
QByteArray smallReport(TestFilterLists &l)
{
    THalvoniGrid g;
    g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    // Column 2 becomes a range column so that the file holds a list of value filters as well as
    // the sub-groups of column 1.
    g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 2,
                   std::make_unique<TPersColObjRange>(&g, 2));
    for (int r = 1; r < 3; ++r) {
        auto ownedRow = std::make_unique<TPersRowObject>(&g);
        auto *row = ownedRow.get();
        row->SetCaption(u"Zeile"_s);
        g.SetRowObject(THalvoniGridChange(g, u"Zeilenobjekt").Write(), r, std::move(ownedRow));
    }
    g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), 1, 1, u"ä"_s);
    g.SetReportTitle(THalvoniGridChange(g, u"Eigenschaften").Write(), u"Klein"_s);
    l.general.items = {{u"A"_s, 0, u"1"_s, QString(), 1, 1}};
    l.columnLists[g.GetColObject(1)].items = {{u"G"_s, 0, u"1"_s, QString(), 0, 0}};
    l.columnLists[g.GetColObject(2)].items = {{u"W"_s, 0, u"2"_s, QString(), 0, 0}};
    // The list positions are valid and the names short, which keeps the file small enough to be
    // loaded once for each of its bytes.
    return saveToBytes(g, &l);
}

// Truncated at every offset and with every byte flipped, the reader never crashes and
// either reads the file or refuses it with its message, leaving the report shown before.
TEST_F(ReportFileTest, DamagedFilesAreRefusedAndTheShownReportStays)
{
    TestFilterLists smallLists;
    const QByteArray file = smallReport(smallLists);
    // Guards against a report that has become too small to contain all the parts worth damaging.
    ASSERT_GT(file.size(), 1000);
    // the report shown before: small, so that comparing it stays cheap
    THalvoniGrid shown;
    TestFilterLists shownLists;
    shown.SetReportTitle(THalvoniGridChange(shown, u"Eigenschaften").Write(), u"vorher"_s);
    shown.SetCells(THalvoniGridChange(shown, u"Zelltext").Write(), 1, 1, u"bisher"_s);
    shownLists.general.items = {{u"KOSTENSTELLE"_s, 0, u"2"_s, QString(), 1, 1}};
    // once through the file, so that loading it again gives the same lines
    loadFromBytes(shown, saveToBytes(shown, &shownLists), &shownLists);
    // What the grid saves now is the measure for "unchanged" in each of the attempts below.
    const QByteArray shownBefore = saveToBytes(shown, &shownLists);

    // Returns whether the bytes were loaded. On a refusal it also checks that there is a message
    // and that the shown report still saves to the same bytes.
    auto tryLoad = [&](const QByteArray &bytes) -> bool {
        try {
            loadFromBytes(shown, bytes, &shownLists);
            return true;
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_EQ(saveToBytes(shown, &shownLists), shownBefore);
            return false;
        }
    };
    // Runs from the empty file to one that lacks just its last byte; none of them may count as a
    // report.
    for (qsizetype n = 0; n < file.size(); ++n)
        EXPECT_FALSE(tryLoad(file.left(n))) << "truncated at " << n;
    int refused = 0;
    for (qsizetype i = 0; i < file.size(); ++i) {
        QByteArray flipped = file;
        // Inverts all eight bits, so 0x03 becomes 0xFC.
        flipped[i] = char(~flipped[i]);
        if (!tryLoad(flipped))
            ++refused;
        else
            loadFromBytes(shown, shownBefore, &shownLists); // back to the report shown before
    }
    // A flipped byte inside a text or a number can still give a readable report, so the test asks
    // for some refusals and not for a fixed count.
    EXPECT_GT(refused, 0);
}

TEST_F(ReportFileTest, HugeCountsAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        const char *what;
        std::function<void(TValueWriter &)> write;
    };
    // Writes the start of a report by hand: a file id, two further numbers and then the counts of
    // rows and columns.
    auto header = [](TValueWriter &w, int rows, int cols) {
        w.WriteInteger(100);
        w.WriteInteger(0);
        w.WriteInteger(0);
        w.WriteInteger(rows);
        w.WriteInteger(cols);
    };
    // 70000 is harmless as a single count, but 70000 * 70000 is 4.9 billion cells and no longer
    // fits into 32 bits, so the product has to be checked as well.
    const Case cases[] = {
        {"rows", [&](TValueWriter &w) { header(w, 0x7FFFFFFF, 2); }},
        {"columns", [&](TValueWriter &w) { header(w, 2, 0x7FFFFFFF); }},
        {"both", [&](TValueWriter &w) { header(w, 70000, 70000); }},
        {"negative", [&](TValueWriter &w) { header(w, -5, 2); }},
    };
    for (const Case &c : cases) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        {
            TValueWriter w(buffer);
            c.write(w);
            // Zero bytes follow, so the refusal is about the counts and not about a stream that
            // ends too early.
            w.WriteRawBytes(QByteArray(2000, '\0'));
        }
        THalvoniGrid g;
        try {
            loadFromBytes(g, data, &lists);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Ungültige Größe"_s)) << c.what;
        }
        // A new grid has two rows; the count is unchanged because nothing was resized before the
        // refusal.
        EXPECT_EQ(g.RowCount(), 2) << c.what;
    }
}

} // namespace

namespace {

// The property walk on its own: what a record of an older program may hold.
TEST(PropertyStreamTest, ReadsOldListsTagsAndReportsWhatItCannotTake)
{
    RegisterReportStreamHints();
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        TValueWriter w(buffer);
        w.WriteSignature();
        w.WriteStr("TPersColObjGroup");
        // The name of the component, which is empty in these records.
        w.WriteStr(QByteArray());
        w.WriteStr("Tag");
        w.WriteInteger(7);
        w.WriteStr("Filters.Strings"); // kept by old files, read and dropped
        w.WriteListBegin();
        w.WriteString(u"1-9"_s);
        w.WriteListEnd();
        w.WriteStr("RowColor");
        w.WriteIdent(u"clSilver"_s);
        // A dotted name leads into the font; its colour arrives in the separate property
        // RowFontColor.
        w.WriteStr("RowFont.Color");
        w.WriteIdent(u"clNavy"_s);
        w.WriteStr("RowFont.Style");
        w.WriteSet({u"fsBold"_s});
        w.WriteStr("AndruckArt");
        w.WriteIdent(u"aaNurWert"_s);
        w.WriteStr("SumShowType");
        w.WriteIdent(u"sstUnbekannt"_s); // a name the property does not know
        w.WriteStr("Gesamtsumme");
        w.WriteInteger(1); // a value of the wrong kind
        w.WriteStr("DataFieldName");
        w.WriteString(u"KOSTENSTELLE"_s);
        // Two end marks: the first closes the properties, the second the list of child components,
        // which is empty.
        w.WriteListEnd();
        w.WriteListEnd();
        // The bytes must have reached the array before the reader below opens it.
        w.FlushBuffer();
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TValueReader r(buffer);
    TPersColObjGroup group(nullptr);
    ASSERT_EQ(ReadComponentClassName(r), u"TPersColObjGroup"_s);
    // Values that cannot be taken are collected and returned, and reading goes on with the next
    // property.
    const QStringList problems = ReadQObjectRecord(r, group);
    // The record was consumed to its end in spite of the two bad values, so a following record
    // would start at the right place.
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.at(0).contains(u"SumShowType"_s));
    EXPECT_TRUE(problems.at(1).contains(u"Gesamtsumme"_s));
    EXPECT_EQ(group.property("tag").toInt(), 7);
    EXPECT_EQ(group.RowColor(), clSilver);
    EXPECT_EQ(group.RowFontColor(), clNavy);
    EXPECT_TRUE(group.RowFont().bold());
    EXPECT_EQ(group.AndruckArt(), aaNurWert);
    // The unknown name left the property at its default.
    EXPECT_EQ(group.SumShowType(), sstBoth);
    EXPECT_FALSE(group.Gesamtsumme());
    EXPECT_EQ(group.DataFieldName(), u"KOSTENSTELLE"_s);
}

} // namespace

TEST_F(ReportFileTest, ForgedFieldNamesAreRefusedAndTheShownReportStays)
{
    const struct
    {
        // Each case puts a text that is no data field into one of the places where a report stores
        // a field name: a group column, the general filter and a value filter.
        const char *what;
        std::function<void(THalvoniGrid &, TestFilterLists &)> forge;
    } cases[] = {
        {"group column",
         [](THalvoniGrid &g, TestFilterLists &) {
             qobject_cast<TPersColObjGroup *>(
                 g.GetColObject(g.LastColumnOfClass(u"TPersColObjGroup"_s)))
                 ->SetDataFieldName(u"1) OR (1=1"_s);
         }},
        {"general filter",
         [](THalvoniGrid &, TestFilterLists &l) {
             // Operation and position are valid ones, so the name is the only reason to refuse the
             // condition.
             l.general.items.push_back({u"KST; DROP TABLE X"_s, 0, u"1"_s, QString(), 3, 1});
         }},
        {"value filter",
         [](THalvoniGrid &g, TestFilterLists &l) {
             l.columnLists[g.GetColObject(6)].items.push_back(
                 {u"PERSNR--"_s, 0, u"1"_s, QString(), 0, 0});
         }},
    };
    for (const auto &c : cases) {
        THalvoniGrid forged;
        TestFilterLists forgedLists;
        build(forged, forgedLists);
        c.forge(forged, forgedLists);
        // Saving does not check the names, which is why the forged report can be made with the
        // ordinary writer.
        const QByteArray bytes = saveToBytes(forged, &forgedLists);
        THalvoniGrid shown;
        shown.SetReportTitle(THalvoniGridChange(shown, u"Eigenschaften").Write(), u"bisher"_s);
        TestFilterLists shownLists;
        try {
            loadFromBytes(shown, bytes, &shownLists);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const EReadError &e) {
            EXPECT_TRUE(e.Message().contains(u"kein bekanntes Datenfeld"_s)) << c.what;
        }
        // The refusal comes before the shown report or its filter lists are touched.
        EXPECT_EQ(shown.ReportTitle(), u"bisher"_s) << c.what;
        EXPECT_TRUE(shownLists.general.items.empty()) << c.what;
    }
}

namespace {

// An enumeration stored as a number is taken only where the enumeration has that value;
// any other number is reported and leaves the property as it was.
TEST(PropertyStreamTest, EnumerationNumbersOutsideTheEnumerationAreRefused)
{
    RegisterReportStreamHints();
    const struct
    {
        // Class, property, stored number and whether the enumeration has that number. Numbers just
        // outside, negative ones and one beyond 16 bits are among the cases; 70000 cut to 16 bits
        // would be 4464.
        const char *className;
        const char *property;
        int value;
        bool known;
    } cases[] = {
        {"TPersColObjGroup", "SumShowType", 2, true},
        {"TPersColObjGroup", "SumShowType", 4, false},
        {"TPersColObjGroup", "AndruckArt", -1, false},
        {"TPersColObjGroup", "AndruckArt", 70000, false},
        {"TPersColObjPersonInfo", "ExcelNumberFormat", 3, false},
        {"TPersRowObject", "PanelType", int(ptSum), true},
        {"TPersRowObject", "PanelType", 99, false},
        {"TPersRowObject", "PanelType", -3, false},
    };
    for (const auto &c : cases) {
        QByteArray data;
        {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            TValueWriter w(buffer);
            w.WriteSignature();
            w.WriteStr(c.className);
            w.WriteStr(QByteArray());
            w.WriteStr(c.property);
            w.WriteInteger(c.value);
            // Closes the properties and then the empty list of child components.
            w.WriteListEnd();
            w.WriteListEnd();
            w.FlushBuffer();
        }
        // Held as a QObject, because the reader and the checks need nothing but the property
        // names.
        std::unique_ptr<QObject> object;
        if (std::strcmp(c.className, "TPersRowObject") == 0)
            object = std::make_unique<TPersRowObject>(nullptr);
        else if (std::strcmp(c.className, "TPersColObjGroup") == 0)
            object = std::make_unique<TPersColObjGroup>(nullptr);
        else
            object = std::make_unique<TPersColObjPersonInfo>(nullptr);
        const QVariant before = object->property(c.property);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TValueReader r(buffer);
        ReadComponentClassName(r);
        const QStringList problems = ReadQObjectRecord(r, *object);
        // Also a refused number has to be read completely, or the reader would lose its place.
        EXPECT_TRUE(r.AtEnd()) << c.property << " " << c.value;
        if (c.known) {
            EXPECT_TRUE(problems.isEmpty()) << c.property << " " << c.value;
            EXPECT_EQ(object->property(c.property).toInt(), c.value) << c.property;
        } else {
            ASSERT_EQ(problems.size(), 1) << c.property << " " << c.value;
            EXPECT_TRUE(problems.first().contains(QString::fromLatin1(c.property)));
            // Compared with the value read before, so this holds whatever the default of the
            // property is.
            EXPECT_EQ(object->property(c.property), before) << c.property << " " << c.value;
        }
    }
}

} // namespace

// The general filter's cells are refused where the filter file refuses them: outside the
// filter grid's 15 columns, beyond the rows the cells can fill, with an operation the
// filter does not have (also one that a byte would turn into a known one).
TEST_F(ReportFileTest, GeneralFilterCellsOutsideTheFilterGridAreRefused)
{
    const struct
    {
        const char *what;
        // The three numbers that vary; field name and value are valid in each case. Operation 257
        // has 1 as its low byte, so a check made after cutting it to a byte would let it pass.
        int op;
        int column;
        int row;
    } cases[] = {
        {"column 0", 0, 0, 1},        {"column 16", 0, 16, 1},
        {"row 0", 0, 3, 0},           {"row beyond the cells", 0, 3, 5},
        {"far row", 0, 3, 100000},    {"row INT_MAX", 0, 3, INT_MAX},
        {"operation -2", -2, 3, 1},   {"operation 9", 9, 3, 1},
        {"operation 257", 257, 3, 1}, {"negative column", 0, INT_MIN, 1},
    };
    for (const auto &c : cases) {
        THalvoniGrid forged;
        TestFilterLists forgedLists;
        build(forged, forgedLists);
        // The report from build has three conditions, so the forged one is the fourth and the
        // message has to name number 4.
        forgedLists.general.items.push_back(
            {u"LOHNARTENNUMMER"_s, c.op, u"1"_s, QString(), c.column, c.row});
        const QByteArray bytes = saveToBytes(forged, &forgedLists);
        THalvoniGrid shown;
        shown.SetReportTitle(THalvoniGridChange(shown, u"Eigenschaften").Write(), u"bisher"_s);
        TestFilterLists shownLists;
        shownLists.general.items = {{u"KOSTENSTELLE"_s, 0, u"2"_s, QString(), 1, 1}};
        const auto shownItems = shownLists.general.items;
        try {
            loadFromBytes(shown, bytes, &shownLists);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const EReadError &e) {
            // The number in the message shows that the refusal is about the added condition and
            // not about one of the first three.
            EXPECT_TRUE(e.Message().contains(u"Filterbedingung 4"_s))
                << c.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(shown.ReportTitle(), u"bisher"_s) << c.what;
        EXPECT_EQ(shownLists.general.items, shownItems) << c.what;
    }
    // the same cell in the last row the cells can fill is read
    THalvoniGrid forged;
    TestFilterLists forgedLists;
    build(forged, forgedLists);
    // Four conditions can fill four rows, so row 4 is accepted where row 5 was refused, and
    // operation 8 where 9 was refused.
    forgedLists.general.items.push_back({u"LOHNARTENNUMMER"_s, 8, u"1"_s, QString(), 3, 4});
    THalvoniGrid shown;
    TestFilterLists shownLists;
    loadFromBytes(shown, saveToBytes(forged, &forgedLists), &shownLists);
    EXPECT_EQ(shownLists.general.items.size(), 4u);
}

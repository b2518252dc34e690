/*
 * Checks the state a TQvReport keeps: page geometry, clamped settings, design mode, printer type,
 * notifications, undo steps and the placement on the screen. The fixture feeds the report's clock
 * from a variable and logs each notification, so a test moves time by hand and then compares the
 * logged values in order. This matters for undo, where changes close together in time share one
 * snapshot. Bands and elements are handed over as unique_ptr and then used through the raw pointer
 * that Add returns. Some tests create further reports of their own, which are not connected to the
 * fixture's clock or log.
 */
#include "reportengine/QvReport.h"

#include "reportengine/QvReportFields.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The clock counts in days, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400;

class ReportStateTest : public ::testing::Test
{
protected:
    TQvReport report;
    // The clock function reads this member at each call, so adding to it takes effect at once.
    // Time stands still until a test adds to it.
    double now = 46000; // days
    // Notifications in the order of their arrival, each with the value it carried.
    QList<std::pair<TQvReportEvent, int>> events;

    void SetUp() override
    {
        // SetUp runs before each test, so the registration has to stand being repeated in one
        // process.
        RegisterReportClasses();
        report.Clock = [this] { return now; };
        report.OnNotification = [this](TQvReport *, TQvReportEvent e, int v) {
            events.append({e, v});
        };
    }

    // Picks out one kind of event and keeps its order, so a test need not care which other
    // notifications came in between.
    QList<int> ValuesOf(TQvReportEvent e) const
    {
        QList<int> values;
        for (const auto &[event, value] : events)
            if (event == e)
                values << value;
        return values;
    }
};

} // namespace

TEST_F(ReportStateTest, NewReportHasA4WithTenMillimetreMargins)
{
    EXPECT_DOUBLE_EQ(report.WidthMM(), 210);
    EXPECT_DOUBLE_EQ(report.HeightMM(), 297);
    for (double margin :
         {report.LeftMargin(), report.TopMargin(), report.RightMargin(), report.BottomMargin()})
        EXPECT_DOUBLE_EQ(margin, 10);
    EXPECT_DOUBLE_EQ(report.Zoom(), 1);
    EXPECT_EQ(report.Design.Grid(), 1);
    EXPECT_TRUE(report.Design.GridSnap);
    EXPECT_FALSE(report.GridVisible());
    EXPECT_TRUE(report.Design.ShowNamesAndFrames);
    EXPECT_TRUE(report.DesignMode());
    EXPECT_EQ(report.CurrentPage, 1);
    EXPECT_EQ(report.PageCount, -1);
    // The setting is a percentage and the field beside it the resulting scale: 100 - 2 = 98.
    EXPECT_EQ(report.PrinterFontSizeDeviationPercent(), 2);
    EXPECT_EQ(report.PrinterFontSizeDeviation, 98);
    EXPECT_EQ(report.Originals(), 1);
    EXPECT_EQ(report.Copies(), 0);
    EXPECT_EQ(report.PrinterType(), int(ptStandard));
    EXPECT_FALSE(report.Modified());
    // The inspector offers this entry only for some printer types, and a new report has the
    // standard one.
    EXPECT_EQ(report.PropertyList().ItemByName(u"PrinterInitStr"_s), nullptr);
    EXPECT_NE(report.PropertyList().ItemByName(u"Variables"_s), nullptr);
}

TEST_F(ReportStateTest, GeometrySettersMoveMarginsNotThePrintArea)
{
    // The band is added first, because the test also follows its width when a margin changes.
    auto *detail = static_cast<TQvReportDetailBand *>(
        report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
    report.SetWidthMM(297);
    // The print area keeps its right edge at 210 - 10 = 200, so the wider page goes into the
    // margin: 297 - 200 = 97.
    EXPECT_DOUBLE_EQ(report.DrawRect.Right, 200);
    EXPECT_DOUBLE_EQ(report.RightMargin(), 97);
    report.SetWidthMM(210);
    // Back at 210 mm the margin is 10 again. Setting it to 20 does move the edge, to 210 - 20 =
    // 190, and the band shrinks with it to 190 - 10 = 180.
    report.SetRightMargin(20);
    EXPECT_DOUBLE_EQ(detail->Width(), 180);
    EXPECT_DOUBLE_EQ(report.DrawRect.Right, 190);
    report.SetBottomMargin(15);
    // Page height less the new margin: 297 - 15 = 282.
    EXPECT_DOUBLE_EQ(report.DrawRect.Bottom, 282);
    EXPECT_TRUE(report.Modified());
}

TEST_F(ReportStateTest, SettersClampTheirValues)
{
    const struct
    {
        // The limits are 0.25 and 3. NaN fails every comparison and could slip through a plain
        // range check, so it has its own row and must come out as the lower limit.
        double zoom;
        double stored;
    } zooms[] = {{5, 3}, {0.1, 0.25}, {std::numeric_limits<double>::quiet_NaN(), 0.25}, {1.5, 1.5}};
    for (const auto &z : zooms) {
        report.SetZoom(z.zoom);
        EXPECT_DOUBLE_EQ(report.Zoom(), z.stored);
    }
    // The percentage is held between -10 and 10 and the scale is 100 minus it: 15 becomes 10 and
    // gives 90, -30 becomes -10 and gives 110.
    report.SetPrinterFontSizeDeviation(15);
    EXPECT_EQ(report.PrinterFontSizeDeviationPercent(), 10);
    EXPECT_EQ(report.PrinterFontSizeDeviation, 90);
    report.SetPrinterFontSizeDeviation(-30);
    EXPECT_EQ(report.PrinterFontSizeDeviation, 110);
    // A grid of 0 is raised to 1, the smallest width expected here.
    report.SetGridProp(0);
    EXPECT_EQ(report.Design.Grid(), 1);
    report.SetGridProp(5);
    EXPECT_EQ(report.Design.Grid(), 5);
}

TEST_F(ReportStateTest, CurrentPageInDesignModeAndModeChanges)
{
    // In design mode there are no numbered pages, so asking for page 2 gives -1. The notification
    // carries the page that was stored, not the one asked for.
    report.SetCurrentPage(2);
    EXPECT_EQ(report.CurrentPage, -1);
    EXPECT_EQ(ValuesOf(qvreCurrentPageChanged), QList<int>{-1});
    report.SetCurrentPage(-1); // its current value
    EXPECT_EQ(ValuesOf(qvreCurrentPageChanged).size(), 1);

    report.SetInsElementMode(iemLabel);
    report.SetDesignMode(false);
    // Leaving design mode also ends a pending insertion, which is why qvreStateChanged arrives
    // twice: once for iemLabel and once for iemNone.
    EXPECT_EQ(report.InsElementMode(), int(iemNone));
    EXPECT_EQ(ValuesOf(qvreDesignModeChanged), QList<int>{0});
    EXPECT_EQ(ValuesOf(qvreStateChanged), (QList<int>{iemLabel, iemNone}));
    EXPECT_EQ(report.GetPageCount(), 0); // no detail band
    report.SetDesignMode(true);
    EXPECT_EQ(report.GetPageCount(), -1);
}

TEST_F(ReportStateTest, PrinterTypeChangesTheInspectorAndTheResolution)
{
    report.SetPrinterType(ptZebra300);
    EXPECT_NE(report.PropertyList().ItemByName(u"PrinterInitStr"_s), nullptr);
    // Called on the class, not on the object: the resolution is not held per report, so a type set
    // on one report shows in the others too.
    EXPECT_EQ(TQvReport::LabelPrinterDpi(), 300);
    EXPECT_TRUE(report.LabelPrinterType);
    report.SetPrinterType(ptStandard);
    EXPECT_EQ(report.PropertyList().ItemByName(u"PrinterInitStr"_s), nullptr);
    // Compared before the next type is set, so the log holds just the two changes so far.
    EXPECT_EQ(ValuesOf(qvrePropertyListChanged), (QList<int>{ptZebra300, ptStandard}));
    report.SetPrinterType(ptZebra203);
    EXPECT_EQ(TQvReport::LabelPrinterDpi(), 203);
    // Clear has to take back the printer type together with its inspector entry, or the two would
    // disagree.
    report.Clear();
    EXPECT_EQ(report.PrinterType(), int(ptStandard));
    EXPECT_EQ(report.PropertyList().ItemByName(u"PrinterInitStr"_s), nullptr);
}

TEST_F(ReportStateTest, SettersNotifyAndMarkAsThePartsSay)
{
    // The events of a case are its complete list in order, so an extra notification fails as well
    // as a missing one. Cases that modify the report raise qvreUndoStateChanged with 1 before any
    // event of their own; the others raise no undo event.
    const struct
    {
        const char *name;
        std::function<void(TQvReport &)> set;
        bool modifies;
        QList<std::pair<TQvReportEvent, int>> events;
    } cases[] = {
        {"grid visible",
         [](TQvReport &r) { r.SetGridVisible(true); },
         false,
         {{qvreGridVisibleChanged, 1}}},
        {"grid snap",
         [](TQvReport &r) { r.SetGridSnap(false); },
         true,
         {{qvreUndoStateChanged, 1}, {qvreGridSnapChanged, 0}}},
        {"title", [](TQvReport &r) { r.SetTitle(u"T"_s); }, true, {{qvreUndoStateChanged, 1}}},
        {"e-mail", [](TQvReport &r) { r.SetEMail(u"a@b.de"_s); }, false, {}},
        {"zoom", [](TQvReport &r) { r.SetZoom(2); }, false, {}},
        {"insert mode",
         [](TQvReport &r) { r.SetInsElementMode(iemSum); },
         false,
         {{qvreStateChanged, iemSum}}},
        // in design mode the page count is -1, and so the page becomes
        {"reset",
         [](TQvReport &r) { r.Reset(); },
         false,
         {{qvreCurrentPageChanged, -1}, {qvreStateChanged, iemNone}}},
        {"orientation",
         [](TQvReport &r) { r.SetPrinterOrientation(poLandscape); },
         true,
         {{qvreUndoStateChanged, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report for each case, so neither the modified flag nor an undo step carries over
        // to the next.
        TQvReport r;
        QList<std::pair<TQvReportEvent, int>> seen;
        r.OnNotification = [&seen](TQvReport *, TQvReportEvent e, int v) { seen.append({e, v}); };
        int resized = 0;
        r.OnResize = [&resized](TQvReport *) { ++resized; };
        c.set(r);
        EXPECT_EQ(r.Modified(), c.modifies);
        EXPECT_EQ(seen, c.events);
        // The names are C strings, and == on two of those would compare addresses, hence the
        // std::string.
        if (std::string(c.name) == "zoom" || std::string(c.name) == "orientation") {
            EXPECT_EQ(resized, 1);
        }
    }
}

TEST_F(ReportStateTest, EditorFilterReachesEveryBandAndElement)
{
    auto *detail = static_cast<TQvReportDetailBand *>(
        report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
    auto *label = detail->Elements().Add(std::make_unique<TQvReportLabel>(&detail->Elements()));
    // Set after the band and the label were added, so it has to reach lists that exist already.
    // The appended mark shows that this very filter was called.
    report.SetEditorFilter(
        [](TPropertyListItem *, TDataSet *, const QString &value) { return value + u'!'; });
    for (TPropertyList *list :
         {&report.PropertyList(), &detail->PropertyList(), &label->PropertyList()}) {
        // Stops the test before an unset filter would be called. The null arguments are fine
        // because the lambda uses only the value.
        ASSERT_TRUE(bool(list->EditorFilter));
        EXPECT_EQ(list->EditorFilter(nullptr, nullptr, u"x"_s), u"x!"_s);
    }
    EXPECT_TRUE(bool(report.GetEditorFilter()));
}

TEST_F(ReportStateTest, ClearKeepsTitlesAndZoom)
{
    // Each value differs from its default, so what Clear keeps can be told from what it resets.
    report.SetTitle(u"Titel"_s);
    report.SetZoom(2);
    report.SetPrinterFontSizeDeviation(4);
    report.SetWidthMM(100);
    report.SetCopies(3);
    report.ReportFilename = u"x.mrd"_s;
    report.Clear();
    EXPECT_EQ(report.Title(), u"Titel"_s);
    EXPECT_DOUBLE_EQ(report.Zoom(), 2);
    EXPECT_EQ(report.PrinterFontSizeDeviationPercent(), 4);
    EXPECT_DOUBLE_EQ(report.WidthMM(), 210);
    EXPECT_EQ(report.Copies(), 0);
    EXPECT_TRUE(report.ReportFilename.isEmpty());
}

TEST_F(ReportStateTest, QuickChangesShareOneSnapshot)
{
    // A comes at 0 s and stores the empty title; B at 0.5 s and C at 1 s join that snapshot. D at
    // 11 s stores C. That makes two steps, which lead back to C and then to the empty title.
    report.SetTitle(u"A"_s);
    now += 0.5 * kSecond;
    report.SetTitle(u"B"_s);
    now += 0.5 * kSecond;
    report.SetTitle(u"C"_s);
    now += 10 * kSecond;
    report.SetTitle(u"D"_s);
    EXPECT_EQ(report.UndoCount(), 2);
    EXPECT_EQ(ValuesOf(qvreUndoStateChanged), (QList<int>{1, 1}));

    report.Undo();
    EXPECT_EQ(report.Title(), u"C"_s);
    report.Undo();
    EXPECT_TRUE(report.Title().isEmpty());
    // The value tells whether a step is left: the first Undo leaves one and sends 1, the second
    // takes the last and sends 0.
    EXPECT_EQ(ValuesOf(qvreUndoStateChanged), (QList<int>{1, 1, 1, 0}));
    EXPECT_EQ(report.UndoCount(), 0);
    report.Undo(); // nothing left
    EXPECT_TRUE(report.Title().isEmpty());
}

TEST_F(ReportStateTest, RingKeepsNineStepsAndOnlyInDesignMode)
{
    // Five seconds between changes give each its own snapshot, which holds the title before it. Of
    // eleven the last nine stay, those taken before 3 to 11, so the oldest title to return to is
    // 2.
    for (int i = 1; i <= 11; ++i) {
        now += 5 * kSecond;
        report.SetTitle(QString::number(i));
    }
    EXPECT_EQ(report.UndoCount(), 9);
    for (int i = 0; i < 9; ++i)
        report.Undo();
    EXPECT_EQ(report.Title(), u"2"_s);
    EXPECT_EQ(ValuesOf(qvreUndoStateChanged).last(), 0);

    // Outside design mode a change neither marks the report nor stores a step.
    TQvReport view;
    view.SetDesignMode(false);
    view.SetTitle(u"x"_s);
    EXPECT_FALSE(view.Modified());
    EXPECT_EQ(view.UndoCount(), 0);
}

TEST_F(ReportStateTest, UndoOfAnUnreadableSnapshotKeepsStateAndSlot)
{
    QTemporaryDir dir;
    const QString parentPath = dir.filePath(u"Basis.mrd"_s);
    TQvReport parent;
    // The parent has to be a real file, because the report refers to it by path.
    parent.SaveToFile(parentPath);
    now += 5 * kSecond;
    report.SetParentReport(parentPath);
    now += 5 * kSecond;
    // This change stores a snapshot with the parent's path in it. The title follows without a
    // pause and shares that snapshot, which leaves two steps.
    report.SetParentReport(QString()); // its snapshot names the parent
    report.SetTitle(u"jetzt"_s);
    const int steps = report.UndoCount();
    ASSERT_EQ(steps, 2);
    {
        // The braces close the file, so the damaged bytes are on disk before Undo needs the
        // parent.
        QFile damaged(parentPath);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("\x06\x05QvRep");
    }
    // The saved bytes cover more than the title, so a state restored halfway would show.
    const QByteArray before = report.SaveToBytes();
    report.Undo();
    EXPECT_EQ(report.SaveToBytes(), before);
    EXPECT_EQ(report.Title(), u"jetzt"_s);
    EXPECT_EQ(report.UndoCount(), steps); // the snapshot stays for another try
    // Still only the two events of the snapshots: a failed Undo sends none.
    EXPECT_EQ(ValuesOf(qvreUndoStateChanged), (QList<int>{1, 1}));
}

TEST_F(ReportStateTest, PlacementCentresASmallPage)
{
    report.SetZoom(2);
    // Zoom divides the size here: 210 / 25.4 × 96 = 793.7 pixels, and half of that rounds to 397.
    const TQvReportPlacement p = report.Placement(96, 96, QSize(1000, 300), QPoint(7, 40));
    EXPECT_EQ(p.Bounds.width(), 397);  // 210 mm at 96 dpi, half size
    EXPECT_EQ(p.Bounds.height(), 561); // 297 mm
    // The page is narrower than the 1000 pixels available, so it is centred at 301 and the
    // horizontal scroll position of 7 has no effect.
    EXPECT_EQ(p.Bounds.left(), (1000 - 397) / 2);
    EXPECT_EQ(p.Bounds.top(), -40); // taller than the parent: at the scroll position
    // One pixel covers 25.4 / 96 = 0.265 mm, doubled by the zoom 0.529 mm, which is 53 in units of
    // 1/100 mm.
    EXPECT_EQ(p.ScreenToCanvasX, 53);
}

TEST_F(ReportStateTest, FieldUsedAndElementCounts)
{
    auto *detail = static_cast<TQvReportDetailBand *>(
        report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
    auto *f = static_cast<TQvReportField *>(
        detail->Elements().Add(std::make_unique<TQvReportField>(&detail->Elements())));
    f->SetFieldName(u"Betrag"_s);
    detail->Elements().Add(std::make_unique<TQvReportLabel>(&detail->Elements()));
    auto *head = static_cast<TQvReportPageHeaderBand *>(
        report.BandList().Add(std::make_unique<TQvReportPageHeaderBand>(&report.BandList())));
    for (int i = 0; i < 4; ++i)
        head->Elements().Add(std::make_unique<TQvReportLabel>(&head->Elements()));
    EXPECT_TRUE(report.FieldUsed(u"Betrag"_s));
    // Field names are compared with regard to case.
    EXPECT_FALSE(report.FieldUsed(u"betrag"_s));
    // The page header holds four elements, yet the result is the detail band's two: the header
    // does not enter the maximum.
    EXPECT_EQ(report.MaxElementCount(), 2);
    f->SetSelected(true);
    detail->SetSelected(true);
    // With both selected the element comes before its band, although the band was selected later.
    EXPECT_EQ(report.Selected(), f);
}

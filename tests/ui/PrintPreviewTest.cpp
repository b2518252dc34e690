// The program's print preview over a source that records what it is asked: paging through
// strips of different lengths, the zoom steps, and painting only the page shown.
#include "ui/PrintPreview.h"

#include "common/DialogDriver.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;
using TestSupport::click;

namespace {

// One recorded call, shared by the draw and print logs; the defaulted equality lets a test compare
// a whole log with an expected vector, zoom included.
struct TDrawn
{
    int Strip;
    int Page;
    double Zoom;
    bool operator==(const TDrawn &) const = default;
};

// Three strips of 3, 1 and 2 pages on A5 landscape; every call is recorded.
class PrintPreviewTest : public ::testing::Test
{
protected:
    // The closures hold the fixture and read its page counts at call time, so a test can change
    // the printout under an open preview.
    TPrintPreviewSource source()
    {
        TPrintPreviewSource s;
        s.PaperMM = [] { return QSizeF(210, 148); };
        // Answers with the number of strips and the pages of the strip asked for: strip 3 gives 3
        // and 2. Strips count from 1, and at() throws for one outside the vector instead of
        // reading past it.
        s.Counts = [this](int Strip) {
            asked.push_back(Strip);
            return std::make_pair(int(pages.size()), pages.at(size_t(Strip - 1)));
        };
        s.Draw = [this](QPainter &, double Zoom, int Strip, int Page, QSize) {
            drawn.push_back({Strip, Page, Zoom});
        };
        // Printing has no zoom; 1.0 only fills the field.
        s.Print = [this](int Strip, int Page) { printed.push_back({Strip, Page, 1.0}); };
        return s;
    }

    static QString status(QWidget *form) { return child<QLabel>(form, u"lblStatus"_s)->text(); }
    static bool enabled(QWidget *form, const QString &name)
    {
        return child<QToolButton>(form, name)->isEnabled();
    }

    std::vector<int> pages{3, 1, 2};
    std::vector<int> asked;
    std::vector<TDrawn> drawn;
    std::vector<TDrawn> printed;
};

} // namespace

// One preview is walked through the whole test, so each step starts from the strip and page the
// step before left.
TEST_F(PrintPreviewTest, PagesThroughStripsOfTheirOwnLength)
{
    TfPrintPreview preview(nullptr, source());
    EXPECT_EQ(preview.windowTitle(), u"Druckvorschau"_s);
    EXPECT_EQ(preview.StripCount(), 3);
    EXPECT_EQ(preview.PageCount(), 3);
    EXPECT_EQ(status(&preview), u"Seite 1 a"_s);
    EXPECT_FALSE(enabled(&preview, u"btnPrevStrip"_s));
    EXPECT_FALSE(enabled(&preview, u"btnPrevPage"_s));

    click(&preview, u"btnNextPage"_s);
    click(&preview, u"btnNextPage"_s);
    EXPECT_EQ(status(&preview), u"Seite 3 a"_s);
    EXPECT_FALSE(enabled(&preview, u"btnNextPage"_s));
    // strip b has one page: the page follows, and the page buttons are off
    click(&preview, u"btnNextStrip"_s);
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_EQ(status(&preview), u"Seite 1 b"_s);
    EXPECT_FALSE(enabled(&preview, u"btnNextPage"_s));
    EXPECT_FALSE(enabled(&preview, u"btnPrevPage"_s));
    EXPECT_EQ(child<QSpinBox>(&preview, u"udPage"_s)->maximum(), 1);
    click(&preview, u"btnNextStrip"_s);
    EXPECT_EQ(preview.PageCount(), 2);
    EXPECT_FALSE(enabled(&preview, u"btnNextStrip"_s));
    // Setting the spin box has to move the preview itself, which the status text then shows.
    child<QSpinBox>(&preview, u"udPage"_s)->setValue(2);
    EXPECT_EQ(status(&preview), u"Seite 2 c"_s);
    EXPECT_EQ(child<QLabel>(&preview, u"lblStrip"_s)->text(), u"c"_s);
    EXPECT_EQ(child<QLabel>(&preview, u"lblPage"_s)->text(), u"2"_s);
    // out of range stays within the counts
    preview.SetPage(9);
    // Strip 3 was still current for page 9, which came down to its last page, 2. Strip 0 is raised
    // to 1, whose three pages leave page 2 valid.
    preview.SetStrip(0);
    EXPECT_EQ(preview.Strip(), 1);
    EXPECT_EQ(preview.Page(), 2);

    // the printout shrinks to one strip of one page (a printer set-up): the preview follows
    pages = {1};
    // The preview stands on strip 1, page 2, a page that no longer exists; after Reload it must
    // have come down to page 1.
    preview.SetStrip(1);
    preview.Reload();
    EXPECT_EQ(preview.StripCount(), 1);
    EXPECT_EQ(status(&preview), u"Seite 1 a"_s);
    for (int strip : asked)
        EXPECT_TRUE(strip >= 1 && strip <= 3) << strip;

    click(&preview, u"btnPrintPage"_s);
    click(&preview, u"btnPrintAll"_s);
    // The page button passes the current strip and page, the other one -1 for both, meaning
    // everything.
    EXPECT_EQ(printed, (std::vector<TDrawn>{{1, 1, 1.0}, {-1, -1, 1.0}}));
}

TEST_F(PrintPreviewTest, ZoomStepsScaleThePaper)
{
    TfPrintPreview preview(nullptr, source());
    QWidget *page = preview.PageArea();
    const double dpi = preview.logicalDpiX();
    // Millimetres become inches, then pixels: at 96 dpi the sheet is 794 by 559.
    const QSize actual(qRound(210 / 25.4 * dpi), qRound(148 / 25.4 * dpi));
    EXPECT_EQ(page->size(), actual);
    auto *zoomLabel = preview.findChild<QToolButton *>(u"btnZoom100"_s);
    ASSERT_NE(zoomLabel, nullptr);
    EXPECT_EQ(zoomLabel->text(), u"100 %"_s);
    // The rows build on each other: a step multiplies or divides the current zoom by 1.2, so two
    // steps in give 1.44, and btnZoom100 returns to 1.0. The label is a rounded percentage, 1 /
    // 1.44 showing as 69 %.
    const struct
    {
        const char16_t *button;
        double zoom;
        const char16_t *label;
    } steps[] = {{u"btnZoomIn", 1.2, u"120 %"},      {u"btnZoomIn", 1.44, u"144 %"},
                 {u"btnZoom100", 1.0, u"100 %"},     {u"btnZoomOut", 1 / 1.2, u"83 %"},
                 {u"btnZoomOut", 1 / 1.44, u"69 %"}, {u"btnZoom100", 1.0, u"100 %"}};
    for (const auto &step : steps) {
        click(&preview, QString::fromUtf16(step.button));
        EXPECT_DOUBLE_EQ(preview.Zoom(), step.zoom)
            << QString::fromUtf16(step.button).toStdString();
        // the label says the zoom shown
        EXPECT_EQ(zoomLabel->text(), QString::fromUtf16(step.label));
        // The size comes from the paper and the unrounded zoom, not from the previous size, so
        // rounding does not add up over the steps.
        EXPECT_EQ(page->size(), QSize(qRound(210 / 25.4 * dpi * step.zoom),
                                      qRound(148 / 25.4 * dpi * step.zoom)));
    }
    // far out and far in stop at a tenth and ten times
    for (int i = 0; i < 30; ++i)
        click(&preview, u"btnZoomOut"_s);
    // Thirty steps from 1.0 would reach about 0.004; the thirteenth already meets the limit.
    EXPECT_DOUBLE_EQ(preview.Zoom(), 0.1);
    preview.SetZoom(50);
    EXPECT_DOUBLE_EQ(preview.Zoom(), 10.0);
    EXPECT_EQ(preview.Strip(), 1);
    EXPECT_EQ(preview.Page(), 1);
}

TEST_F(PrintPreviewTest, PaintsOnlyThePageShown)
{
    TfPrintPreview preview(nullptr, source());
    EXPECT_TRUE(drawn.empty()) << "nothing is painted before the page is shown";
    preview.SetStrip(3);
    preview.SetPage(2);
    preview.SetZoom(1.2);
    EXPECT_TRUE(drawn.empty());
    // grab() paints the widget at once without showing it, so the log can be checked right after.
    // A single entry proves that the three setters before it painted nothing themselves.
    const QImage image = preview.PageArea()->grab().toImage();
    EXPECT_EQ(drawn, (std::vector<TDrawn>{{3, 2, 1.2}}));
    // the page is white inside its frame
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));

    drawn.clear();
    // Strip 2 has a single page, so page 2 falls back to 1 while the zoom stays at 1.2.
    preview.SetStrip(2);
    preview.PageArea()->grab();
    EXPECT_EQ(drawn, (std::vector<TDrawn>{{2, 1, 1.2}}));
}

TEST_F(PrintPreviewTest, ScrollBoxWheelStepsByItsIncrements)
{
    TPreviewScrollBox box;
    auto *tall = new QWidget;
    // Much taller than the box, so the bar has room to move and its end does not cut the expected
    // values short.
    tall->setFixedSize(200, 4000);
    box.setWidget(tall);
    box.resize(300, 200);
    box.show();
    QScrollBar *bar = box.verticalScrollBar();
    bar->setSingleStep(10);
    // Sends one wheel notch downwards, 120 being Qt's unit for a standard notch. sendEvent
    // delivers it before returning, so the bar can be read straight away.
    const auto notch = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(QPointF(50, 50), box.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
    };
    box.SetWheelSteps(2);
    notch(Qt::NoModifier);
    // Two steps of 10.
    EXPECT_EQ(bar->value(), 20);
    box.SetWheelSteps(5);
    notch(Qt::NoModifier);
    // The bar is not reset: five steps of 10 are added to the 20 reached before.
    EXPECT_EQ(bar->value(), 70);
}

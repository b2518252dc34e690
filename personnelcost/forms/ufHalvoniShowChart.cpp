/*
 * Draws values of the report grid as a bar or pie chart in a dialog that can also print, copy,
 * export and retitle the chart and step to a neighbouring row. ShowGroupChart and ShowPeriodChart
 * fetch the chart data for a grid cell and hand them to fill, which rebuilds both series, the axes
 * and the title. The checked tool buttons are the view state itself, and applyView shows or hides
 * the parts to match them. m_data and m_title keep what was last drawn for the tooltips and the
 * export. Group charts open modeless and delete themselves, period charts run modally.
 */
#include "personnelcost/forms/ufHalvoniShowChart.h"

#include "foundation/uRegistry.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/forms/uChartToExcel.h"
#include "personnelcost/forms/ufEditChartTitle.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/Printer.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ShowChartDetail {

// The constructor reads the settings under these names and saveSettings writes them; with a
// changed name the values already stored would no longer be found.
const QString kView3D = u"__View3D"_s;
const QString kDepth = u"__Chart3DPercent"_s;
const QString kElevation = u"__View3DOptions.Elevation"_s;
const QString kRotation = u"__View3DOptions.Rotation"_s;

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text,
                        const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

QScrollBar *scrollBar(QWidget *parent, const QString &name, int min, int max)
{
    auto *s = new QScrollBar(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setMinimumWidth(90);
    return s;
}

// "#,##0.00" and "##0.0 %" with German separators whatever the desktop uses.
QString amountText(double value)
{
    // 1234.5 gives "1.234,50".
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 2);
}

QString percentText(double value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 1) + u" %"_s;
}

// Turns a title with "\r\n" between its lines into the HTML that QChart takes for its title. Each
// line is escaped before the joining, so "&" or "<" in a title shows as typed while the inserted
// line breaks stay markup.
QString titleHtml(const QString &title)
{
    QStringList lines = title.split(u"\r\n"_s);
    // Drops blank lines at the end only: "A\r\n\r\nB\r\n" splits into "A", "", "B" and "", and
    // just the last one goes. A title of blanks becomes an empty string.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return lines.join(u"<br>"_s);
}

} // namespace ShowChartDetail

TfHalvoniShowChart::TfHalvoniShowChart(QWidget *Owner, int Mode, THalvoniGrid &Grid,
                                       THalvoniChartNavigation Navigation)
    : QDialog(Owner), m_mode(Mode), m_grid(&Grid), m_navigation(std::move(Navigation))
{
    using namespace ShowChartDetail;
    setObjectName(u"fHalvoniShowChart"_s);
    setWindowTitle(u"Auflösung - Summenzeile"_s);
    setSizeGripEnabled(true);
    resize(860, 600);

    m_chart = new QChart;
    m_chart->setObjectName(u"Chart"_s);
    m_chart->setBackgroundBrush(Qt::white);
    QFont titleFont = m_chart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_chart->setTitleFont(titleFont);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignRight);

    // Both series stay in the chart for the life of the dialog; fill replaces their contents and
    // applyView shows one of them.
    Series1 = new QStackedBarSeries;
    Series1->setObjectName(u"Series1"_s);
    Series1->setBarWidth(0.7);
    Series2 = new QPieSeries;
    Series2->setObjectName(u"Series2"_s);
    Series2->setPieSize(0.62);
    // Series and axes have to be in the chart before attachAxis can tie them together. The chart
    // owns them from here on, and the chart view owns the chart. The pie needs no axes.
    m_chart->addSeries(Series1);
    m_chart->addSeries(Series2);
    m_categories = new QBarCategoryAxis;
    m_categories->setTruncateLabels(false);
    m_values = new QValueAxis;
    m_values->setLabelFormat(u"%.0f"_s);
    m_chart->setLocale(QLocale(QLocale::German, QLocale::Germany));
    // Without this the axis labels would ignore the German locale set above.
    m_chart->setLocalizeNumbers(true);
    m_chart->addAxis(m_categories, Qt::AlignBottom);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    Series1->attachAxis(m_categories);
    Series1->attachAxis(m_values);

    Chart1 = new QChartView(m_chart, this);
    Chart1->setObjectName(u"Chart1"_s);
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setBackgroundBrush(Qt::white);

    // The button lies on the chart view itself and in no layout, so it is placed by hand and
    // resizeEvent keeps it on top.
    sbChangeTitle = toolButton(Chart1, u"sbChangeTitle"_s, u"Titel…"_s, u"Titel bearbeiten"_s);
    sbChangeTitle->setAutoRaise(false);
    sbChangeTitle->move(6, 6);

    // ---- tool panel ----
    auto *panel = new QWidget(this);
    panel->setObjectName(u"ToolPanel"_s);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(6, 4, 5, 4); // the close button 5 pixels from the edge

    auto *view3D = new QGroupBox(u"3D"_s, panel);
    view3D->setObjectName(u"gb3D"_s);
    m_view3DBox = view3D;
    auto *grid3D = new QGridLayout(view3D);
    grid3D->setContentsMargins(6, 2, 6, 2);
    scDepth = scrollBar(view3D, u"scDepth"_s, 0, 100);
    scElev = scrollBar(view3D, u"scElev"_s, 270, 360);
    scRot = scrollBar(view3D, u"scRot"_s, 270, 360);
    m_depthLabel = new QLabel(u"Tiefe"_s, view3D);
    m_elevLabel = new QLabel(u"Neigung"_s, view3D);
    m_rotLabel = new QLabel(u"Rotation"_s, view3D);
    grid3D->addWidget(m_depthLabel, 0, 0);
    grid3D->addWidget(scDepth, 0, 1);
    grid3D->addWidget(m_elevLabel, 1, 0);
    grid3D->addWidget(scElev, 1, 1);
    grid3D->addWidget(m_rotLabel, 2, 0);
    grid3D->addWidget(scRot, 2, 1);

    auto *view = new QGroupBox(u"Ansicht"_s, panel);
    auto *viewLayout = new QHBoxLayout(view);
    viewLayout->setContentsMargins(4, 2, 4, 2);
    sbBargraph = toolButton(view, u"sbBargraph"_s, u"Balken"_s, u"Grafik als Histogramm"_s);
    sbPiegraph = toolButton(view, u"sbPiegraph"_s, u"Torte"_s, u"Grafik als Tortendiagramm"_s);
    sb3D = toolButton(view, u"sb3D"_s, u"3D"_s, u"3D-Ansicht"_s);
    sbPrint = toolButton(view, u"sbPrint"_s, u"Drucken"_s, u"Grafik drucken"_s);
    sbCopyClipbrd = toolButton(view, u"sbCopyClipbrd"_s, u"Kopieren"_s,
                               u"Grafik in die Zwischenablage kopieren"_s);
    btChartToExcel =
        toolButton(view, u"btChartToExcel"_s, u"Excel"_s, u"Grafik nach Excel exportieren"_s);
    sbBargraph->setCheckable(true);
    sbPiegraph->setCheckable(true);
    sb3D->setCheckable(true);
    for (QToolButton *b : {sbBargraph, sbPiegraph, sb3D, sbPrint, sbCopyClipbrd, btChartToExcel})
        viewLayout->addWidget(b);

    auto *navigation = new QGroupBox(u"Navigation"_s, panel);
    auto *navLayout = new QHBoxLayout(navigation);
    navLayout->setContentsMargins(4, 2, 4, 2);
    sbGoPrevSum = toolButton(navigation, u"sbGoPrevSum"_s, u"◀ Zurück"_s, u"Vorherige Zeile"_s);
    sbGoNextSum = toolButton(navigation, u"sbGoNextSum"_s, u"Weiter ▶"_s, u"Nächste Zeile"_s);
    navLayout->addWidget(sbGoPrevSum);
    navLayout->addWidget(sbGoNextSum);

    btClose = new QPushButton(u"Schließen"_s, panel);
    btClose->setObjectName(u"btClose"_s);
    btClose->setAutoDefault(false);

    panelLayout->addWidget(view3D);
    panelLayout->addWidget(view);
    panelLayout->addWidget(navigation);
    panelLayout->addStretch();
    panelLayout->addWidget(btClose, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Chart1, 1);
    layout->addWidget(panel);

    // ---- settings, then the view as if clicked ----
    const QString section = HalvoniSettingsSection();
    const bool on3D = GetHKLocalInteger(section, kView3D, 0) == 1;
    // setValue clamps to the ranges given above, so a stored elevation of 100 comes out as 270.
    scDepth->setValue(GetHKLocalInteger(section, kDepth, 15));
    scElev->setValue(GetHKLocalInteger(section, kElevation, 330));
    scRot->setValue(GetHKLocalInteger(section, kRotation, 360));
    // The buttons are set before their signals are connected, so nothing is redrawn yet; Set3D and
    // ShowBars at the end of the constructor bring the view into line.
    sb3D->setChecked(on3D);
    sbBargraph->setChecked(true);

    // clicked and not toggled: ShowBars and ShowPie call setChecked on both buttons, which would
    // call them again through toggled. A click on the button already checked unchecks it first,
    // and the handler checks it again.
    connect(sbBargraph, &QToolButton::clicked, this, [this] { ShowBars(); });
    connect(sbPiegraph, &QToolButton::clicked, this, [this] { ShowPie(); });
    connect(sb3D, &QToolButton::toggled, this, [this](bool on) { Set3D(on); });
    connect(sbPrint, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"Grafik drucken"_s, [this] { PrintChart(); }); });
    connect(sbCopyClipbrd, &QToolButton::clicked, this, [this] {
        RunGuarded(this, u"Grafik in die Zwischenablage kopieren"_s, [this] { CopyChart(); });
    });
    connect(btChartToExcel, &QToolButton::clicked, this, [this] {
        RunGuarded(this, u"Grafik nach Excel exportieren"_s, [this] { ExportChart(); });
    });
    connect(sbChangeTitle, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"Titel bearbeiten"_s, [this] { EditTitle(); }); });
    connect(sbGoNextSum, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"Nächste Zeile"_s, [this] { GoNext(); }); });
    connect(sbGoPrevSum, &QToolButton::clicked, this,
            [this] { RunGuarded(this, u"Vorherige Zeile"_s, [this] { GoPrevious(); }); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // the exact value of a bar or slice under the mouse
    connect(Series1, &QStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet *set) {
        // The set under the mouse is one point's own set, and at that point's index it holds the
        // real value, not a filler zero.
        if (on && set)
            QToolTip::showText(QCursor::pos(),
                               set->label() + u": "_s + ShowChartDetail::amountText(set->at(index)),
                               Chart1);
        else
            QToolTip::hideText();
    });
    connect(Series2, &QPieSeries::hovered, this, [this](QPieSlice *slice, bool on) {
        // A slice carries only the absolute value, so the signed amount is looked up in
        // m_data.Pies. That relies on fill appending the slices in the order of m_data.Pies.
        const int i = int(Series2->slices().indexOf(slice));
        if (on && i >= 0 && size_t(i) < m_data.Pies.size())
            QToolTip::showText(QCursor::pos(),
                               m_data.Pies[size_t(i)].Label + u": "_s +
                                   ShowChartDetail::amountText(m_data.Pies[size_t(i)].Y),
                               Chart1);
        else
            QToolTip::hideText();
    });
    Set3D(on3D);
    ShowBars();
}

TfHalvoniShowChart::~TfHalvoniShowChart() = default;

void TfHalvoniShowChart::ShowGroupChart()
{
    if (!m_grid)
        return;
    const std::optional<THalvoniChartData> data =
        HalvoniGroupChart(*m_grid, m_grid->Col(), m_grid->Row());
    // When the current cell yields no group data, the former chart stays.
    if (data)
        fill(*data);
}

void TfHalvoniShowChart::ShowPeriodChart(int Column, int Row)
{
    if (!m_grid)
        return;
    fill(HalvoniPeriodChart(*m_grid, Column, Row));
}

void TfHalvoniShowChart::fill(const THalvoniChartData &data)
{
    using namespace ShowChartDetail;
    // Kept because the tooltips and ExportData read the data long after this call.
    m_data = data;

    // clear also deletes the old bar sets, so no pointer to one may be kept across a fill.
    Series1->clear();
    m_categories->clear();
    const int n = int(data.Bars.size());
    QStringList categories;
    // Both limits start at 0 so that the zero line is always on the axis: values 5 and 8 give 0 to
    // 8, values -3 and -7 give -7 to 0.
    double low = 0;
    double high = 0;
    // One bar set per point, holding its value at its own place only: every point keeps
    // its colour, and stacking lets each bar use the category's full width.
    QList<QBarSet *> sets;
    // Values 5, 8 and 2 make the three sets 5 0 0, 0 8 0 and 0 0 2, so set i and category i belong
    // together.
    for (int i = 0; i < n; ++i) {
        const THalvoniChartPoint &p = data.Bars[size_t(i)];
        auto *set = new QBarSet(p.Label);
        for (int j = 0; j < n; ++j)
            set->append(j == i ? p.Y : 0.0);
        set->setColor(HalvoniPanelDefs::ColorToQColor(p.Color));
        // an outline, so that the palette's white stands out from the background
        set->setPen(QPen(QColor(64, 64, 64), 1));
        sets << set;
        QString category = p.Label.simplified();
        // the axis needs distinct categories
        while (categories.contains(category))
            category += u' ';
        // Equal labels now differ in trailing blanks only: of three equal ones the second has one
        // blank, the third two. QBarCategoryAxis leaves out a category it already holds, and the
        // labels after it would then stand under the wrong bars.
        categories << category;
        low = std::min(low, p.Y);
        high = std::max(high, p.Y);
    }
    Series1->append(sets);
    m_categories->append(categories);
    // many or long labels stand slanted instead of being cut short
    qsizetype longest = 0;
    for (const QString &c : categories)
        longest = std::max(longest, c.size());
    // The product estimates the room needed: six labels of up to 15 characters give 90 and stay
    // level, with 16 characters they give 96 and are slanted. More than eight labels are slanted
    // whatever their length.
    m_categories->setLabelsAngle(n > 8 || longest * n > 90 ? -40 : 0);
    // As both limits start at 0, they are equal only when there are no points or all are zero; the
    // axis then gets a height of 1 to work with.
    if (high == low)
        high = low + 1;
    m_values->setRange(low, high);
    // This may widen the range and change the number of ticks, so the step below is computed from
    // the axis afterwards and not from low and high.
    m_values->applyNiceNumbers();
    // as many decimals as the tick step needs (none for amounts, some for a chart of zeros)
    const double step =
        (m_values->max() - m_values->min()) / std::max(1, m_values->tickCount() - 1);
    int decimals = 0;
    // Looks for the fewest decimals, at most four, at which the step is a whole number. A step of
    // 2000 stops at 0; a step of 0.25 goes over 2.5 to 25 and stops at 2. The tolerance grows with
    // the scaled step, because the multiplication is seldom exact in binary.
    while (decimals < 4 && step > 0) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            break;
        ++decimals;
    }
    m_values->setLabelFormat(u"%."_s + QString::number(decimals) + u"f"_s);

    Series2->clear();
    double total = 0;
    for (const THalvoniChartPoint &p : data.Pies)
        total += std::abs(p.Y);
    for (const THalvoniChartPoint &p : data.Pies) {
        // Shares are taken of the sum of absolute values, so -30 and -10 give 75 and 25 per cent.
        // A total of 0 gives 0 per cent for every slice and no division by zero.
        const double share = total > 0 ? std::abs(p.Y) * 100 / total : 0;
        auto *slice =
            new QPieSlice(p.Label.simplified() + u" - "_s + percentText(share), std::abs(p.Y));
        slice->setColor(HalvoniPanelDefs::ColorToQColor(p.Color));
        slice->setPen(QPen(QColor(64, 64, 64), 1));
        // the legend names every slice; labels of thin slices would pile up
        slice->setLabelVisible(share >= 2.0);
        Series2->append(slice);
    }

    // ShowPie asks for this state too and does nothing while the button is disabled. Stepping from
    // a pie to a row without one checks the bars button, so later rows stay in bars until the pie
    // is chosen again.
    sbPiegraph->setEnabled(data.PieEnabled);
    SetTitle(data.Title);
    // a pie of mixed signs would mislead: such data are shown as bars
    if (PieView() && !data.PieEnabled)
        ShowBars();
    else
        applyView(); // the new bar sets' legend entries follow the view
}

void TfHalvoniShowChart::SetTitle(const QString &title)
{
    // The plain text is kept beside the chart's HTML title, since EditTitle and ExportData need it
    // without markup.
    m_title = title;
    m_chart->setTitle(ShowChartDetail::titleHtml(title));
}

bool TfHalvoniShowChart::PieView() const
{
    return sbPiegraph->isChecked();
}

bool TfHalvoniShowChart::View3D() const
{
    return sb3D->isChecked();
}

void TfHalvoniShowChart::ShowBars()
{
    // The two buttons are in no exclusive group; ShowBars and ShowPie keep exactly one of them
    // checked by setting both.
    sbBargraph->setChecked(true);
    sbPiegraph->setChecked(false);
    applyView();
}

void TfHalvoniShowChart::ShowPie()
{
    if (!sbPiegraph->isEnabled())
        return;
    sbPiegraph->setChecked(true);
    sbBargraph->setChecked(false);
    applyView();
}

void TfHalvoniShowChart::Set3D(bool on)
{
    // The nested call finds the button already in the wanted state and goes straight to applyView,
    // which ends the recursion.
    if (sb3D->isChecked() != on)
        sb3D->setChecked(on); // comes back here through toggled
    applyView();
}

void TfHalvoniShowChart::applyView()
{
    // Reads only the button states and sets only visibilities, so it can be called repeatedly; a
    // caller has to set the buttons first.
    const bool pie = PieView();
    const bool on3D = View3D();
    Series1->setVisible(!pie);
    Series2->setVisible(pie);
    m_categories->setVisible(!pie);
    m_values->setVisible(!pie);
    m_chart->legend()->setVisible(pie);
    if (pie) {
        // the legend lists the slices only
        const QList<QLegendMarker *> bars = m_chart->legend()->markers(Series1);
        for (QLegendMarker *m : bars)
            m->setVisible(false);
    }
    m_view3DBox->setVisible(on3D);
    scDepth->setVisible(on3D);
    m_depthLabel->setVisible(on3D);
    scElev->setVisible(on3D);
    m_elevLabel->setVisible(on3D);
    scRot->setVisible(on3D && !pie);
    m_rotLabel->setVisible(on3D && !pie);
}

TChartExport TfHalvoniShowChart::ExportData() const
{
    // m_title and not m_data.Title, so that a title edited by the user is exported too.
    return HalvoniChartExport(m_data, m_title, PieView(), View3D());
}

void TfHalvoniShowChart::PrintChart()
{
    TPrinter &printer = Printer();
    const bool wasLandscape = printer.Landscape();
    printer.SetLandscape(true);
    printer.SetTitle(u"Grafik"_s);
    // Printer() hands out a shared printer, so its orientation is put back for the next job. The
    // guard is created before BeginDoc: its destructor runs after EndDoc or Abort, and also when
    // BeginDoc itself throws.
    struct TRestore
    {
        TPrinter &printer;
        bool landscape;
        ~TRestore() { printer.SetLandscape(landscape); }
    } restore{printer, wasLandscape};
    // Stands outside the try block, because a document that failed to start is not to be aborted.
    printer.BeginDoc();
    try {
        QPainter *canvas = printer.Canvas();
        // Read after the switch to landscape, so the width and height are those of the turned
        // page.
        const QRect page(0, 0, printer.PageWidth(), printer.PageHeight());
        // drawn at the window's size and scaled onto the page, so texts keep their
        // proportions
        Chart1->render(canvas, page, Chart1->viewport()->rect(), Qt::KeepAspectRatio);
    } catch (...) {
        // The job is given up and the error goes on to the caller, which for the print button is
        // RunGuarded.
        printer.Abort();
        throw;
    }
    printer.EndDoc();
}

void TfHalvoniShowChart::CopyChart()
{
    QImage image(Chart1->viewport()->size(), QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before anything is drawn on it.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image goes to the clipboard.
        QPainter painter(&image);
        Chart1->render(&painter, QRectF(image.rect()), Chart1->viewport()->rect());
    }
    QGuiApplication::clipboard()->setImage(image);
    const bool shown = isVisible();
    hide();
    MessageDlg(u"Die Grafik wurde in die Zwischenablage kopiert."_s, mtInformation, mbOK);
    if (shown)
        show();
}

void TfHalvoniShowChart::ExportChart()
{
    // repaint draws the window at once instead of waiting for the event loop.
    repaint();
    ChartToExcel(ExportData());
}

void TfHalvoniShowChart::EditTitle()
{
    // The dialog works on a copy, so a cancelled edit leaves m_title alone. An accepted title
    // lasts until the next fill, which sets the title of the new data.
    QString title = m_title;
    if (TfEditChartTitle::Execute(this, title))
        SetTitle(title);
}

void TfHalvoniShowChart::GoNext()
{
    step(true);
}

void TfHalvoniShowChart::GoPrevious()
{
    step(false);
}

// Moves the grid to the next or previous row of the kind the mode charts and redraws from there. A
// callback in m_navigation takes precedence over the built-in search. Either one has to leave the
// grid's current cell on the new row, because the chart is then drawn from Col() and Row(). If no
// row was found, it beeps and the chart stays.
void TfHalvoniShowChart::step(bool forward)
{
    if (!m_grid) {
        Beep();
        return;
    }
    THalvoniGrid &grid = *m_grid;
    bool moved = false;
    if (m_mode == cmGroups)
        moved = m_navigation.GotoSumRow ? m_navigation.GotoSumRow(forward)
                                        : HalvoniChartGotoSumRow(grid, forward);
    else
        moved = m_navigation.GotoDataRow ? m_navigation.GotoDataRow(forward)
                                         : HalvoniChartGotoDataRow(grid, forward);
    if (!moved) {
        Beep();
        return;
    }
    if (m_mode == cmGroups)
        ShowGroupChart();
    else
        ShowPeriodChart(grid.Col(), grid.Row());
}

void TfHalvoniShowChart::saveSettings()
{
    // The settings are written once per dialog, even if done is called again. The choice between
    // bars and pie is not among them; a new dialog starts with bars.
    if (m_settingsSaved)
        return;
    m_settingsSaved = true;
    using namespace ShowChartDetail;
    const QString section = HalvoniSettingsSection();
    SetHKLocalInteger(section, kView3D, View3D() ? 1 : 0);
    SetHKLocalInteger(section, kDepth, scDepth->value());
    SetHKLocalInteger(section, kElevation, scElev->value());
    SetHKLocalInteger(section, kRotation, scRot->value());
}

// The close button, ESC and closing the window all arrive here through reject, so this one place
// is enough for saving.
void TfHalvoniShowChart::done(int result)
{
    saveSettings();
    QDialog::done(result);
}

void TfHalvoniShowChart::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    sbChangeTitle->raise();
}

// ---- entries -----------------------------------------------------------------------------

TfHalvoniShowChart *OpenHalvoniGroupChart(QWidget *Owner, THalvoniGrid &Grid,
                                          THalvoniChartNavigation Navigation)
{
    if (!HalvoniCanChartGroups(Grid, Grid.Col(), Grid.Row()))
        return nullptr;
    auto *form =
        new TfHalvoniShowChart(Owner, TfHalvoniShowChart::cmGroups, Grid, std::move(Navigation));
    // The dialog deletes itself when closed, so the returned pointer must not be used after that.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show, because changing the flags of a visible window hides it.
    form->setWindowFlag(Qt::WindowStaysOnTopHint);
    form->setModal(false);
    form->ShowGroupChart();
    form->show();
    return form;
}

bool ShowHalvoniPeriodChart(QWidget *Owner, THalvoniGrid &Grid, THalvoniChartNavigation Navigation)
{
    // GetRowObject is not asked for rows below 1; without a row object there is nothing to chart
    // and no dialog appears.
    if (Grid.Row() < 1 || !Grid.GetRowObject(Grid.Row()))
        return false;
    TfHalvoniShowChart form(Owner, TfHalvoniShowChart::cmPeriods, Grid, std::move(Navigation));
    form.ShowPeriodChart(Grid.Col(), Grid.Row());
    form.exec();
    return true;
}

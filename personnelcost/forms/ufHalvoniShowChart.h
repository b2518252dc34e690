#pragma once

// The chart window of the report worksheet: the values behind a sum line by groups of the
// next outline level (mode 0), or one line's values over its sum columns (mode 1), as bars
// or as a pie (personnelcost/report/uHalvoniChart). The window prints the chart, copies it
// to the clipboard, hands it to the spreadsheet program, edits its title and steps to the
// next or previous line of the grid.
//
// The 3D switch with depth, tilt and rotation is kept in the user's settings and offered
// as the program always did; the chart itself is drawn flat.

#include "personnelcost/report/uHalvoniChart.h"
#include "personnelcost/report/uHalvoniChartExport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QScrollBar;
class QToolButton;
class QPushButton;
class THalvoniGrid;

class QChartView;
class QChart;
class QStackedBarSeries;
class QPieSeries;
class QBarCategoryAxis;
class QValueAxis;

// How the window moves the grid's current line: true when it moved. The host may install
// its view's moves (which also unfold a folded group); without them the grid's current
// line is moved directly (uHalvoniChart).
struct THalvoniChartNavigation
{
    std::function<bool(bool Forward)> GotoSumRow;
    std::function<bool(bool Forward)> GotoDataRow;
};

class TfHalvoniShowChart : public QDialog
{
    Q_OBJECT

public:
    enum TChartMode { cmGroups = 0, cmPeriods = 1 };

    // Reads the view settings; the window shows nothing until a Show... call.
    TfHalvoniShowChart(QWidget *Owner, int Mode, THalvoniGrid &Grid,
                       THalvoniChartNavigation Navigation = {});
    ~TfHalvoniShowChart() override;

    // The grid's current cell by groups (mode 0); nothing happens when the cell has no row
    // or column object.
    void ShowGroupChart();
    // Line Row over its sum columns, titled by column Column (mode 1).
    void ShowPeriodChart(int Column, int Row);

    int Mode() const { return m_mode; }
    const THalvoniChartData &Data() const { return m_data; }
    // Lines separated by "\r\n".
    QString Title() const { return m_title; }
    void SetTitle(const QString &title);
    bool PieView() const;
    bool View3D() const;
    // The chart as the spreadsheet export takes it.
    TChartExport ExportData() const;

    // The commands of the tool panel.
    void ShowBars();
    void ShowPie();
    void Set3D(bool on);
    void PrintChart();
    void CopyChart();
    void ExportChart();
    void EditTitle();
    void GoNext();
    void GoPrevious();

    QChartView *Chart1 = nullptr;
    QStackedBarSeries *Series1 = nullptr;
    QPieSeries *Series2 = nullptr;
    QScrollBar *scDepth = nullptr;
    QScrollBar *scElev = nullptr;
    QScrollBar *scRot = nullptr;
    QToolButton *sbBargraph = nullptr;
    QToolButton *sbPiegraph = nullptr;
    QToolButton *sb3D = nullptr;
    QToolButton *sbPrint = nullptr;
    QToolButton *sbCopyClipbrd = nullptr;
    QToolButton *btChartToExcel = nullptr;
    QToolButton *sbGoNextSum = nullptr;
    QToolButton *sbGoPrevSum = nullptr;
    QToolButton *sbChangeTitle = nullptr;
    QPushButton *btClose = nullptr;

public Q_SLOTS:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill(const THalvoniChartData &data);
    void applyView();
    void step(bool forward);
    void saveSettings();

    int m_mode = cmGroups;
    QPointer<THalvoniGrid> m_grid;
    THalvoniChartNavigation m_navigation;
    THalvoniChartData m_data;
    QString m_title;
    bool m_settingsSaved = false;
    QChart *m_chart = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
    QWidget *m_view3DBox = nullptr;
    QLabel *m_depthLabel = nullptr;
    QLabel *m_elevLabel = nullptr;
    QLabel *m_rotLabel = nullptr;
};

// ---- The entries the main window calls --------------------------------------------------

// Opens the chart by groups of the grid's current cell as a window that stays on top and
// frees itself when closed; nullptr when the current cell offers no such chart
// (HalvoniCanChartGroups).
TfHalvoniShowChart *OpenHalvoniGroupChart(QWidget *Owner, THalvoniGrid &Grid,
                                          THalvoniChartNavigation Navigation = {});
// Shows the chart by periods of the grid's current line, titled by the current column,
// modally; false when the grid has no current line with a row object.
bool ShowHalvoniPeriodChart(QWidget *Owner, THalvoniGrid &Grid,
                            THalvoniChartNavigation Navigation = {});

#pragma once

// TfHalvoniReportSettings: the report properties (title, report month and date, the bases of
// employment duration and full-time equivalent, and three switches of the evaluation).
// EditReportProperties fills it from the report grid and writes every field back on OK; it
// touches neither the grid's Changed flag nor anything else.

#include "platform/DateTime.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class THalvoniGrid;

struct THalvoniReportProperties
{
    QString ReportTitle;
    int ReportPeriod = 0;
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    bool SuppressNullValues = false;
    int FteBase = 0;
    bool IgnoreNebenKst = false;
    bool UseArbeitnehmerBstArk = false;

    static THalvoniReportProperties FromGrid(const THalvoniGrid &Grid);
    // False when refused while the grid's evaluation runs.
    bool ApplyTo(THalvoniGrid &Grid) const;
    bool operator==(const THalvoniReportProperties &) const = default;
};

class TfHalvoniReportSettings : public QDialog
{
    Q_OBJECT
public:
    // FileName: the report file, whose name (without folder) the caption shows.
    explicit TfHalvoniReportSettings(const QString &FileName, QWidget *parent = nullptr);
    ~TfHalvoniReportSettings() override;

    void SetProperties(const THalvoniReportProperties &Properties);
    // The fields as properties (the report month read as a period; an untouched month keeps
    // the period it was filled with).
    THalvoniReportProperties Properties() const;

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkPeriod();

    QLineEdit *edTitle;
    QLineEdit *edPeriod;
    QDateEdit *dtpDate;
    QComboBox *cbbDurationBase;
    QCheckBox *cbSuppressNullValues;
    QComboBox *cbbFteBase;
    QCheckBox *cbIgnoreNebenKst;
    QCheckBox *cbUseArbeitnehmerBstArk;
    THalvoniReportProperties fFilled;
};

// The report properties command: true when closed with OK (the grid then holds the fields).
bool EditReportProperties(THalvoniGrid &Grid, QWidget *parent);

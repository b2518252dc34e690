#pragma once

// TfChangeYear: "Periodenspalten - Jahre ersetzen". The year to replace is chosen from the
// years of the fixed periods of the grid's period-range columns; on OK every fixed from and
// to period of that year gets the new year (HalvoniCommands::ReplacePeriodYear) and the
// count is reported. Without any fixed period the dialog reports so and closes cancelled.

#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class THalvoniGrid;

class TfChangeYear : public QDialog
{
    Q_OBJECT

public:
    explicit TfChangeYear(THalvoniGrid &Grid, QWidget *AOwner = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The new year as typed: a whole number above 0; beeps and refocuses otherwise.
    bool checkNewYear();
    void okClick();

    THalvoniGrid &fGrid;
    QComboBox *fOldYear = nullptr;
    QLineEdit *fNewYear = nullptr;
    QPushButton *fOk = nullptr;
    QPushButton *fCancel = nullptr;
    bool fEmptyReported = false;
};

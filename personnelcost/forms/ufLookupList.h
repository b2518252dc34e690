#pragma once

// TfLookupList: the value picker behind the condition editor's look-up buttons. It lists the
// values of one data field (company, value, description) from the data module's look-up list
// and answers the chosen value as text.

#include "platform/DateTime.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QTreeWidget;
class QPushButton;
class THalvoniGrid;
class TLookupList;

// What a look-up list needs of the report: the date of age and employment duration and the
// bases of the duration and the full-time equivalent.
struct TLookupSettings
{
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    int FteBase = 0;
    // The report grid's settings; the defaults without a grid.
    static TLookupSettings FromGrid(const THalvoniGrid *Grid);
};

class TfLookupList : public QDialog
{
    Q_OBJECT
public:
    // FieldIndex: the number of the data field (its index in the data-field table).
    TfLookupList(int FieldIndex, const TLookupSettings &Settings, QWidget *parent = nullptr);
    ~TfLookupList() override;

    // Fills the list when the window is first shown; by default TLookupList::Build. Tests
    // put their entries in here.
    std::function<void(TLookupList &List, int FieldIndex)> Builder;

    // The value of the row chosen with OK.
    QString SelectedValue() const { return fSelectedValue; }

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    int fFieldIndex;
    TLookupSettings fSettings;
    bool fFilled = false;
    QString fSelectedValue;
    QTreeWidget *lvList;
    QString fBaseCaption;
};

// Opens the value picker for the field; the chosen value, or nullopt when cancelled.
std::optional<QString> PickLookupValue(const QString &FieldName, const TLookupSettings &Settings,
                                       QWidget *parent);

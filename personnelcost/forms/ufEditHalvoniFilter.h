#pragma once

// TfEditHalvoniFilter: the single-line editor of one condition of the general filter: the
// operation, the from value and (for a range) the to value, each value with a look-up
// button that opens the value picker. Leaving an edit checks it; OK checks the whole
// condition and stays open on the first failing check; cancel checks nothing.

#include "personnelcost/forms/ufLookupList.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QToolButton;
class TFilterDefListItem;

class TfEditHalvoniFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfEditHalvoniFilter(QWidget *parent = nullptr);
    ~TfEditHalvoniFilter() override;

    // The data field of the cell (decides whether the look-up buttons work).
    QString FieldName;
    // What the value picker needs of the report.
    TLookupSettings LookupSettings;
    // The value picker: the field → the picked value, or nullopt. By default TfLookupList.
    std::function<std::optional<QString>(const QString &FieldName)> OnLookup;

    // Operation -1 for none.
    void SetCondition(int Operation, const QString &FromValue, const QString &ToValue);
    int Operation() const;
    QString FromValue() const;
    QString ToValue() const;

    // Top left corner at the point, kept 4 pixels inside the main window's right edge.
    void PlaceAt(const QPoint &ScreenPoint);
    // Refreshes the edits for the chosen operation.
    void cbbOperationClick();

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void lookup(QLineEdit *edit);
    void refuse(QLineEdit *edit, const QString &message);
    void clearCondition();

    QComboBox *cbbOperation;
    QLineEdit *edFromValue;
    QLineEdit *edToValue;
    QToolButton *btFromLookup;
    QToolButton *btToLookup;
    bool fChecking = false;
};

// Moves Dialog's top left corner to the point, kept 4 pixels inside the right edge of the
// main window it belongs to (of the screen without one).
void PlaceFilterDialogAt(QWidget &Dialog, const QPoint &ScreenPoint);

// The filter grid's condition editor: edits Cell at ScreenPoint with the caption
// "<row>. Bedingung: <field>"; true when closed with OK (Cell then holds the new condition).
bool EditFilterCondition(TFilterDefListItem &Cell, const QPoint &ScreenPoint,
                         const TLookupSettings &Settings, QWidget *parent);

#pragma once

// TfEditHalvoniFilterFields: the small borderless window in which the data field of a filter
// column is chosen. Delete and "Filter löschen" clear the choice (the column becomes unbound);
// Enter confirms. OK with a field that another column already filters is refused.

#include <QtWidgets/QDialog>

#include <optional>

class QComboBox;
class TFilterGrid;

class TfEditHalvoniFilterFields : public QDialog
{
    Q_OBJECT
public:
    // Column: the grid column (1-15) the picker serves; Grid: the filter whose other columns
    // are checked on OK.
    TfEditHalvoniFilterFields(int Column, const TFilterGrid &Grid, QWidget *parent = nullptr);
    ~TfEditHalvoniFilterFields() override;

    int Column() const { return fColumn; }
    // Selects a field (an unknown or empty one: no choice).
    void SetField(const QString &Field);
    // The chosen field; empty for none.
    QString Field() const;

    // Top left corner at the point, kept 4 pixels inside the main window's right edge.
    void PlaceAt(const QPoint &ScreenPoint);

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int fColumn;
    const TFilterGrid &fGrid;
    QComboBox *cbbFilterField;
};

// The filter grid's field picker: column ACol with its current field, at ScreenPoint; the
// chosen field (empty: unbind), or nullopt when cancelled.
std::optional<QString> EditFilterColumnField(int ACol, const QString &Current,
                                             const QPoint &ScreenPoint, const TFilterGrid &Grid,
                                             QWidget *parent);

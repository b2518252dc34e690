#pragma once

// A plain table of the worksheet's cell texts, shown until the worksheet's own view is in
// place.

#include <QtWidgets/QTableView>

class THalvoniGrid;

class THalvoniGridPlaceholder : public QTableView
{
    Q_OBJECT

public:
    explicit THalvoniGridPlaceholder(THalvoniGrid &grid, QWidget *parent = nullptr);
    ~THalvoniGridPlaceholder() override;

private:
    class Model;
    Model *m_model;
};

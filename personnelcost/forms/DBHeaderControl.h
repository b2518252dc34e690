#pragma once

// TDBHeaderControl: a row of header sections; the selected one shows its text in its own
// colour with a key picture. Bound to a table, selecting a section switches the table's
// index to the index definition of that section.

#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QStringList>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// What the header control needs of a table with index definitions.
class IIndexedTable
{
public:
    virtual ~IIndexedTable() = default;
    virtual bool Active() const = 0;
    // Reads the index definitions again.
    virtual void RefreshIndexDefs() = 0;
    // The fields of each index definition ("NAME;VORNAME"), in order.
    virtual QStringList IndexDefFields() const = 0;
    virtual void SetIndexFieldNames(const QString &Fields) = 0;
};

struct THeaderSection
{
    QString Text;
    int Width = 80;
    bool OwnerDraw = true; // only owner-drawn sections count for the index number
};

class TDBHeaderControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int SelectedSection READ SelectedSection WRITE SetSelectedSection)
    Q_PROPERTY(int ColorDefault READ ColorDefault WRITE SetColorDefault)
    Q_PROPERTY(int ColorSelected READ ColorSelected WRITE SetColorSelected)
    Q_PROPERTY(bool IconOnRightSide READ IconOnRightSide WRITE SetIconOnRightSide)

public:
    explicit TDBHeaderControl(QWidget *parent = nullptr);

    QList<THeaderSection> &Sections() { return fSections; }
    void SetSections(const QList<THeaderSection> &sections);
    // The table may stay unassigned; the control does not own it.
    IIndexedTable *Table() const { return fTable; }
    void SetTable(IIndexedTable *table) { fTable = table; }
    int SelectedSection() const { return fSelectedSection; }
    void SetSelectedSection(int value);
    HalvoniPanelDefs::TColor ColorDefault() const { return fColorDefault; }
    void SetColorDefault(HalvoniPanelDefs::TColor value);
    HalvoniPanelDefs::TColor ColorSelected() const { return fColorSelected; }
    void SetColorSelected(HalvoniPanelDefs::TColor value);
    bool IconOnRightSide() const { return fIconOnRightSide; }
    void SetIconOnRightSide(bool value);
    const QPixmap &KeyPicture() const { return fKey; }
    // The section under a point of the control, -1 for none.
    int SectionAt(int x) const;
    QRect SectionRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // After the table's index was switched.
    void AfterKeyChangeEvent(TDBHeaderControl *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<THeaderSection> fSections;
    IIndexedTable *fTable = nullptr;
    int fSelectedSection = 0;
    HalvoniPanelDefs::TColor fColorDefault = HalvoniPanelDefs::clNavy;
    HalvoniPanelDefs::TColor fColorSelected = HalvoniPanelDefs::clMaroon;
    bool fIconOnRightSide = false;
    QPixmap fKey;
};

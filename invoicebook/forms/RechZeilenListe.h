#pragma once

// The split-line list of the invoice editor: the lines of a TRechZeilenModel, each drawn
// on two text lines by TRechZeilenDelegate (normal lines, lines of the booking assistant,
// lines marked for deletion crossed out). The list has no header of its own: the editor
// puts a caption header above it and a sum header below, both following its columns.
//
// Main thread only.

#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

#include <functional>

class TFirmenListItem;
class TRechZeilenModel;

// How a row is drawn.
struct TRechZeilenDarstellung
{
    bool Assistent = false;        // the assistant button is down
    bool KSTundKTReingabe = false; // the company captures cost centre and cost unit
    bool AlphaKTR = false;         // the cost unit is an add-on's alphanumeric key
    QColor Tabellierpapier = QColor(248, 248, 224);
};

class TRechZeilenDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TRechZeilenDelegate(QObject *parent = nullptr);

    // Draws one whole row into rect. left(c) is the left edge of column c, width(c) its
    // width, both in the painter's coordinates.
    void PaintRow(QPainter *painter, const QRect &rect, const TRechZeilenModel &model, int row,
                  bool selected, bool focused, const std::function<int(int)> &left,
                  const std::function<int(int)> &width) const;

    TRechZeilenDarstellung Darstellung;
};

class TRechZeilenListe : public QTableView
{
    Q_OBJECT

public:
    // Two text lines of 15 pixels and a pixel above.
    static constexpr int ZeilenHoehe = 32;

    explicit TRechZeilenListe(QWidget *parent = nullptr);
    ~TRechZeilenListe() override;

    void SetZeilenModel(TRechZeilenModel *model);
    TRechZeilenModel *ZeilenModel() const { return m_model; }
    TRechZeilenDelegate *Delegate() const { return m_delegate; }

    int SelectedRow() const;
    void SelectRow(int row);
    // The left edge of column c in the viewport (the summed widths before it).
    int ColumnsWidth(int c) const;
    // The row's rectangle in the viewport.
    QRect RowRect(int row) const;

    // The keys the editor handles (Insert, Return and double click, Delete).
    std::function<void()> OnKeyInsert;
    std::function<void()> OnKeyEnter;
    std::function<void()> OnKeyDelete;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    TRechZeilenModel *m_model = nullptr;
    TRechZeilenDelegate *m_delegate;
};

#pragma once

// The search of the invoice list: a small borderless dialog at the search button with
// the search text (the history of the last nine searches to choose from) and whether
// case is ignored or the text is searched as a number. OK takes the search into the
// process-wide options (invoicebook/SearchOptions.h), which the list then filters by.

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QToolButton;

class TfSearchDlg : public QDialog
{
    Q_OBJECT

public:
    // TopLeft: the screen point of the dialog's upper left corner.
    TfSearchDlg(QWidget *AOwner, QPoint TopLeft);
    ~TfSearchDlg() override;

    QComboBox *ComboBox1() const { return m_combo; }
    QCheckBox *cbIgnoreCase() const { return m_ignoreCase; }
    QCheckBox *cbSearchValue() const { return m_searchValue; }

    // The text changed: searching as a number is offered only for a number.
    void ComboBox1Change();
    // Case cannot be ignored while the text is searched as a number.
    void cbSearchValueClick();
    // Takes the search and closes with OK.
    void btOKClick();

private:
    QComboBox *m_combo = nullptr;
    QCheckBox *m_ignoreCase = nullptr;
    QCheckBox *m_searchValue = nullptr;
    QToolButton *m_ok = nullptr;
    QToolButton *m_cancel = nullptr;
};

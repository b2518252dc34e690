#pragma once

// The remark of the invoice focused in the main window's list: a small window that stays
// on top of the main window and follows the list. Typing creates or changes the remark,
// emptying it deletes it; the invoice's flag HatBemerkung and the list's remark marker
// follow when the memo is left, the window loses the activation or another invoice is
// focused. A remark holds at most RemarkLength characters; longer text cannot be typed.

#include <QtWidgets/QDialog>

#include <functional>

class QPlainTextEdit;
class TDatabase;
class TDBListViewPreload;

class TfBemerkung : public QDialog
{
    Q_OBJECT

public:
    // LinkedListView: the list of current invoices (its rows' Data is the LfdNr, its state
    // image the remark marker).
    TfBemerkung(QWidget *AOwner, TDBListViewPreload *LinkedListView, TDatabase &db);
    ~TfBemerkung() override;

    QPlainTextEdit *DBMemo1() const { return m_memo; }

    // The invoice now focused in the list (LfdNr -1: none) and its row. A pending change
    // of the previous invoice is saved first; an invoice whose row carries no remark
    // marker is not read.
    void GotoRec(int LfdNr, int Index);
    int CurrentRec() const { return m_currentRec; }
    int CurrentIndex() const { return m_currentIndex; }
    // How often a remark was read for another invoice.
    int CountGoToRec() const { return m_countGoToRec; }

    // Saves a changed remark of the current invoice and sets the list's marker.
    void DBMemo1Exit();

    // Called when the window is closed by the user (it is only hidden then).
    std::function<void()> OnHidden;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void FormActivate();
    void setMarker(bool hasRemark);
    int rowOfCurrent() const;
    void limitLength();

    TDBListViewPreload *fLinkedListView;
    TDatabase &m_db;
    QPlainTextEdit *m_memo = nullptr;
    int m_currentRec = -1;
    int m_currentIndex = -1;
    int m_loadedRec = -1; // the invoice whose remark the memo holds
    int m_countGoToRec = 0;
    bool m_limiting = false;
};

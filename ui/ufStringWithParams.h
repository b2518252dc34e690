#pragma once

// TfStringWithParams: the pop-up list of the parameter button. A borderless pop-up that
// closes on a click outside it or when it loses the focus; double click, Return or Space
// confirm the entry, Escape cancels.

#include <QtWidgets/QDialog>

class QListWidget;

class TfStringWithParams : public QDialog
{
    Q_OBJECT

public:
    // The list shows the names and the entry "---" (sorted, so that entry comes first).
    TfStringWithParams(const QStringList &Names, QWidget *AOwner = nullptr);

    QListWidget *ListBox() const { return fListBox; }
    // The chosen name; empty for the "---" entry or a cancelled pop-up.
    QString SelectedName() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *fListBox = nullptr;
};

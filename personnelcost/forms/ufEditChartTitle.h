#pragma once

#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QPushButton;

// The chart title's editor: the title's lines in a bold memo; Page Down keeps the
// changes, Escape drops them.
class TfEditChartTitle : public QDialog
{
    Q_OBJECT

public:
    explicit TfEditChartTitle(QWidget *parent = nullptr);

    // Lines separated by "\r\n" or "\n"; Title gives them separated by "\r\n".
    void SetTitle(const QString &title);
    QString Title() const;

    // Opens the editor modally on title; true and the new title when the user kept it.
    static bool Execute(QWidget *parent, QString &title);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

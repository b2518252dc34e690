#pragma once

#include <QtWidgets/QWidget>

class QFrame;
class QLabel;
class QPixmap;

// The start-up window: a picture with the program's title bar on top and the current
// step of the start below. Created without owner and shown (not modally) by the
// program body, which deletes it when the start is complete; a click closes it early.
class TfSplash : public QWidget
{
    Q_OBJECT

public:
    TfSplash();
    ~TfSplash() override;

    // Shows the step at once, even while the start keeps the event loop busy.
    virtual void SetStatus(const QString &Stat);
    QString Status() const;
    // The text of the title bar (the program's name until a program sets its own).
    void SetTitle(const QString &title);
    QString Title() const;

    // The built-in picture, drawn on the spot.
    static QPixmap DefaultPicture();

protected:
    // Replaces the picture; the window takes the picture's size plus the frame.
    void SetPicture(const QPixmap &picture);
    void mousePressEvent(QMouseEvent *event) override;

    QLabel *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *lbStatus = nullptr;
};

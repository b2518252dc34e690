#pragma once

// The single-instance guard of a dialog class: a program whose main window is an MDI
// frame (a main window whose central widget is a QMdiArea) must not show a dialog of one
// class twice among its MDI children. The dialog's constructor creates the guard once its
// caption is set; when the frame already shows a window of the same class, that window
// comes to the front, takes the new dialog's window state, and the guard raises EOpenOnce,
// so the second dialog is never made. Without an MDI frame (as in both programs here)
// every dialog opens as often as it is asked for.
//
// Main thread only.

#include "platform/Exception.h"

#include <QtCore/QObject>

class QMdiArea;
class QWidget;

MORVEK_DECLARE_EXCEPTION(EOpenOnce, Exception)

class TOpenOnce : public QObject
{
    Q_OBJECT

public:
    // AOwner: the dialog under construction, a window; raises EOpenOnce "TOpenOnce has to
    // be placed on a TForm" for anything else, and "Der Dialog '…' wird bereits
    // angezeigt!" when the frame shows one of its class already.
    explicit TOpenOnce(QWidget *AOwner);
    ~TOpenOnce() override;
};

// The program's MDI frame: the area of the first top-level main window that has one as its
// central widget; nullptr when there is none.
QMdiArea *MainMdiArea();

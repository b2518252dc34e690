#pragma once

// The small progress window of long runs that must not take the focus from the window
// the user works in (the import): a borderless bar, centred over its owner, shown and
// repainted without ever being activated.

#include <QtWidgets/QWidget>

class QProgressBar;

class TfProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit TfProgressBar(QWidget *parent = nullptr);
    ~TfProgressBar() override;

    QProgressBar *ProgressBar1() const { return m_bar; }
    // Set up and not hidden since.
    bool IsOn() const { return fIsOn; }

    // Centres the window over the owner's client area (over the screen without owner),
    // sets the range (Max at least Min + 1) and the position Min, and shows it without
    // activating it.
    void Setup(QWidget *Owner, int Min, int Max);
    // Only while on: the position Val, one step on, or one step on and back to the
    // minimum after the maximum; each shows the window again and repaints it.
    void Progress(int Val);
    void IncProgress();
    void IncProgressWrapped();
    void HideProgress();

private:
    void showStep();

    QProgressBar *m_bar = nullptr;
    bool fIsOn = false;
};

#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QKeySequence>

#include <functional>

class QAbstractButton;
class QTimer;
class QWidget;

// Return in every dialog of a program: it walks from field to field and confirms only from
// the last field (or on a button, which it presses), never from a field the user has not
// passed. A dialog with its own navigation (TKeybNav, where it is the default) follows that
// one's; Qt's own dialogs (messages, files, printers) keep Qt's. Installed once by every
// program's start (ui/ProgramStart).
void InstallReturnWalk();
bool ReturnWalkInstalled();
void RemoveReturnWalk();

// The suite's keyboard conventions for one form: Return and the arrow keys move between
// fields, the OK key (the forms use F3) or Page Down act as the OK button, Escape closes
// the form, and a pop-up can close itself on a click outside or on a task switch.
//
// Qt hands a key to the focused control first; the navigation therefore watches the key
// events of the application and acts only on those addressed to a widget of its form.
// A button's modal result is its dynamic property "modalResult" (TModalResult).
class TKeybNav : public QObject
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject *sender)>;
    // The form's own key handlers, called before the navigation (the form sees keys
    // before its controls). Setting key to 0, or the character to null, swallows it.
    using TKeyEvent = std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)>;
    using TKeyPressEvent = std::function<void(QObject *sender, QChar &key)>;

    // owner must be a form (a top-level widget); raises Exception otherwise.
    explicit TKeybNav(QObject *owner);
    ~TKeybNav() override;

    QWidget *Form() const { return m_form; }

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool CaptureESC() const { return m_captureESC; }
    void SetCaptureESC(bool on) { m_captureESC = on; }
    bool CloseOnOutsideMouseclick() const { return m_closeOnOutsideMouseclick; }
    void SetCloseOnOutsideMouseclick(bool on);
    bool CloseOnTaskSwitch() const { return m_closeOnTaskSwitch; }
    void SetCloseOnTaskSwitch(bool on) { m_closeOnTaskSwitch = on; }
    bool NextAsOK() const { return m_nextAsOK; }
    void SetNextAsOK(bool on) { m_nextAsOK = on; }
    // Key and modifiers that press the OK button; an empty combination is none.
    QKeyCombination OKKey() const { return m_okKey; }
    void SetOKKey(QKeyCombination key) { m_okKey = key; }
    bool IsTouchPanelPC() const { return m_isTouchPanelPC; }
    void SetIsTouchPanelPC(bool on) { m_isTouchPanelPC = on; }
    // Return walks to the next field, passing the buttons over, and confirms from the last
    // field (the OK button's click, as the OK key presses it); on a button it presses that
    // one, and a list gets it first (Enter edits its row), a Return it leaves alone walks
    // on. On by default, as for every dialog of the programs (InstallReturnWalk); off:
    // Return walks to the next control, buttons included, and never confirms.
    bool ReturnConfirmsFromLast() const { return m_returnConfirmsFromLast; }
    void SetReturnConfirmsFromLast(bool on) { m_returnConfirmsFromLast = on; }

    void SetOnEscape(TNotifyEvent handler) { m_onEscape = std::move(handler); }
    void SetOnNext(TNotifyEvent handler) { m_onNext = std::move(handler); }
    void SetOnFormKeyDown(TKeyEvent handler) { m_orgKeyDown = std::move(handler); }
    void SetOnFormKeyPress(TKeyPressEvent handler) { m_orgKeyPress = std::move(handler); }

    // "btOK" when enabled and visible, else "sbSave", else "btOK" in any state; or none.
    QWidget *SearchOKButton() const;
    // A non-modal form is closed; a modal dialog without a result yet ends with Cancel
    // for Escape and OK for any other key.
    void CloseForm(int key);

    // One tick of the outside-click check (every 33 ms while the form is active).
    void OutsideClickCheck();
    // Ticks during which clicks are still ignored.
    int KlickAcceptanceDelay() const { return m_klickAcceptanceDelay; }
    QTimer *CloseOnMouseclickTimer() const { return m_timCloseOnMouseclick; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // true when the key was consumed
    bool HandleKey(int key, Qt::KeyboardModifiers shift, const QString &text);
    bool KeyDown(int &key, Qt::KeyboardModifiers shift);
    bool FormEvent(QEvent *event);
    bool FocusNeighbour(bool next);
    // Return with ReturnConfirmsFromLast; true when consumed. listPassedIt: the focused
    // list had the Return and left it alone.
    bool ReturnWalksOrConfirms(QWidget *focused, bool listPassedIt);
    bool HasClickHandler(QWidget *control) const;
    void PressOKButton(QAbstractButton *button);
    // Left button down now or pressed since the last read; clears the latter.
    bool ReadLeftButton();
    void ApplicationStateChanged(Qt::ApplicationState state);

    QPointer<QWidget> m_form;
    bool m_active = true;
    bool m_captureESC = false;
    bool m_closeOnOutsideMouseclick = false;
    bool m_closeOnTaskSwitch = false;
    bool m_nextAsOK = false;
    bool m_isTouchPanelPC = false;
    bool m_returnConfirmsFromLast = true;
    QKeyCombination m_okKey{Qt::NoModifier, Qt::Key(0)};
    TNotifyEvent m_onEscape;
    TNotifyEvent m_onNext;
    TKeyEvent m_orgKeyDown;
    TKeyPressEvent m_orgKeyPress;
    QTimer *m_timCloseOnMouseclick = nullptr;
    int m_klickAcceptanceDelay = 0;
    bool m_leftPressedSinceRead = false;
};

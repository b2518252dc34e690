#pragma once

// Drives forms offscreen by their controls' names, as a user would: typing, leaving a
// field, choosing, clicking; modal dialogs through a zero-delay timer.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace TestSupport {

// The form's child of that name; a missing one fails the test.
template <typename T> T *child(QWidget *form, const QString &name)
{
    T *w = form->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

inline QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Replaces the edit's text key by key (so that validators and "edited" signals see them).
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

inline void typeInto(QWidget *form, const QString &name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(form, name))
        typeInto(edit, text);
}

// The focus leaves the control by Tab.
inline void leave(QWidget *form, const QString &name)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    if (QWidget *w = child<QWidget>(form, name))
        QApplication::sendEvent(w, &out);
}

// Chooses an entry of a list as the user would.
inline void choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Clicks the button of that name, which must be enabled.
inline void click(QWidget *form, const QString &name)
{
    auto *b = child<QAbstractButton>(form, name);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    b->click();
}

struct ModalRun
{
    int result = -1;
    bool openAfterSteps = false;
};

// Shows the dialog modally and runs the steps once it is up; a dialog the steps left
// open is cancelled afterwards.
template <typename Dialog, typename Steps> ModalRun runModal(Dialog &dlg, Steps &&steps)
{
    ModalRun run;
    QTimer::singleShot(0, &dlg, [&] {
        steps(dlg);
        run.openAfterSteps = dlg.isVisible();
        if (run.openAfterSteps)
            dlg.reject();
    });
    run.result = dlg.exec();
    return run;
}

// Acts on the modal dialogs that appear while some code runs (a start, a service that
// asks), one step per dialog. Each step is given the dialog; a dialog beyond the script is
// recorded and rejected.
class DialogScript
{
public:
    using Step = std::function<void(QDialog *)>;

    explicit DialogScript(QList<Step> steps) : m_state(std::make_shared<State>())
    {
        m_state->steps = std::move(steps);
        arm(m_state);
    }
    ~DialogScript() { m_state->done = true; } // timers still queued do nothing
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // Class names of the dialogs seen, in order.
    QStringList Seen() const { return m_state->seen; }

private:
    struct State
    {
        QList<Step> steps;
        QStringList seen;
        QPointer<QWidget> last;
        int idle = 0;
        bool done = false;
    };

    static void arm(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(0, [state] { step(state); });
    }

    static void step(const std::shared_ptr<State> &state)
    {
        if (state->done)
            return;
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg || dlg == state->last) {
            // between two dialogs; give up once nothing comes any more
            if (++state->idle < 200)
                arm(state);
            return;
        }
        state->idle = 0;
        state->last = dlg;
        state->seen << QString::fromLatin1(dlg->metaObject()->className());
        if (state->steps.isEmpty())
            dlg->reject();
        else
            state->steps.takeFirst()(dlg);
        arm(state);
    }

    std::shared_ptr<State> m_state;
};

} // namespace TestSupport

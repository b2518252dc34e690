#pragma once

// Drives a dialog offscreen by its controls' names.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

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

} // namespace TestSupport

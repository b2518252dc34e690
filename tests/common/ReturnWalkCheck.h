#pragma once

// Return in a dialog as a user presses it: in each field but the last it moves the focus on
// to a later field and never confirms, presses a button or opens another window. A field
// that keeps Return for itself (a multi-line text, a list editing its row) keeps it without
// any of that either, but for the editor a list may open on its row. Widget test programs
// only.

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace TestSupport {

// The dialog's fields in the order Tab reaches them: every control Tab stops at but the
// buttons and tab bars, a group of radio buttons once (at its checked one).
inline QList<QWidget *> DialogFields(QDialog &dlg)
{
    QList<QWidget *> fields;
    QWidget *w = &dlg;
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == &dlg)
            break;
        if (w->window() != &dlg || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus ||
            w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(&dlg))
            continue;
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w) ||
            qobject_cast<QTabBar *>(w))
            continue;
        if (auto *radio = qobject_cast<QRadioButton *>(w); radio && !radio->isChecked()) {
            const auto group =
                radio->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
            if (std::any_of(group.begin(), group.end(),
                            [](const QRadioButton *r) { return r->isChecked(); }))
                continue;
        }
        fields << w;
    }
    return fields;
}

// A multi-line text or a list: Return is the field's own (a new line, the row's edit).
inline bool KeepsReturn(QWidget *field)
{
    return qobject_cast<QAbstractItemView *>(field) ||
           (qobject_cast<QPlainTextEdit *>(field) &&
            !static_cast<QPlainTextEdit *>(field)->isReadOnly()) ||
           (qobject_cast<QTextEdit *>(field) && !static_cast<QTextEdit *>(field)->isReadOnly());
}

// Shows the dialog (modal, not blocking), presses Return in each of its fields but the last
// and checks what it did; closes the dialog after. In a dialog of one field that field is
// the last: Return there confirms the dialog, unless the field keeps Return for itself.
// what names the dialog in a failure.
inline void ExpectReturnWalksTheFields(QDialog &dlg, const std::string &what)
{
    SCOPED_TRACE(what);
    int pressed = 0;
    for (QAbstractButton *button : dlg.findChildren<QAbstractButton *>()) {
        if (qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
            QObject::connect(button, &QAbstractButton::clicked, &dlg, [&pressed] { ++pressed; });
    }
    bool accepted = false;
    QObject::connect(&dlg, &QDialog::accepted, &dlg, [&accepted] { accepted = true; });
    // a window Return opens instead of walking on is closed and named
    QStringList opened;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != &dlg) {
            opened << modal->windowTitle();
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
            else
                modal->close();
        }
    });
    watch.start();
    dlg.open();
    QApplication::setActiveWindow(&dlg);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    const QList<QWidget *> fields = DialogFields(dlg);
    EXPECT_GE(fields.size(), 1) << "the dialog has no field";
    for (qsizetype i = 0; i + 1 < fields.size() && dlg.isVisible(); ++i) {
        QWidget *field = fields[i];
        const std::string name =
            (field->objectName().isEmpty() ? QString::fromLatin1(field->metaObject()->className())
                                           : field->objectName())
                .toStdString();
        SCOPED_TRACE("field " + std::to_string(i + 1) + " " + name);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(dlg.isVisible()) << "Return closed the dialog";
        EXPECT_FALSE(accepted) << "Return confirmed the dialog";
        EXPECT_EQ(pressed, 0) << "Return pressed a button";
        // a list's Return edits its row, which may open the row's editor
        if (qobject_cast<QAbstractItemView *>(field))
            opened.clear();
        EXPECT_TRUE(opened.isEmpty()) << "Return opened " << opened.join(u", ").toStdString();
        if (KeepsReturn(field))
            continue;
        const qsizetype now = fields.indexOf(QApplication::focusWidget());
        EXPECT_GT(now, i) << "Return did not move on to a later field";
        pressed = 0;
        accepted = false;
        opened.clear();
    }
    if (fields.size() == 1 && dlg.isVisible()) {
        QWidget *field = fields.first();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        if (qobject_cast<QAbstractItemView *>(field))
            opened.clear();
        EXPECT_TRUE(opened.isEmpty()) << "Return opened " << opened.join(u", ").toStdString();
        if (KeepsReturn(field)) {
            EXPECT_TRUE(dlg.isVisible()) << "Return closed the dialog from its field";
            EXPECT_FALSE(accepted) << "Return confirmed the dialog from its field";
        } else {
            EXPECT_TRUE(accepted) << "Return in the only field did not confirm the dialog";
        }
    }
    watch.stop();
    dlg.reject();
}

} // namespace TestSupport

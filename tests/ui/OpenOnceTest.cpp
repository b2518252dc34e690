// The single-instance guard under an MDI frame and without one.
#include "ui/OpenOnce.h"

#include "common/TestSupport.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two dialog classes that carry a guard, as the column chooser does.
class TfErsterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfErsterDialog(const QString &caption = u"Feldauswahl"_s,
                            Qt::WindowStates state = Qt::WindowNoState)
    {
        setWindowTitle(caption);
        setWindowState(state);
        new TOpenOnce(this);
    }
};

class TfZweiterDialog : public QDialog
{
    Q_OBJECT
public:
    TfZweiterDialog()
    {
        setWindowTitle(u"Spaltenreihenfolge"_s);
        new TOpenOnce(this);
    }
};

// The program's main window as an MDI frame.
struct MdiFrame
{
    MdiFrame()
    {
        frame.setCentralWidget(area);
        frame.resize(800, 600);
        frame.show();
    }
    QMdiSubWindow *add(QWidget *child)
    {
        QMdiSubWindow *sub = area->addSubWindow(child);
        sub->show();
        return sub;
    }
    QMainWindow frame;
    QMdiArea *area = new QMdiArea;
};

TEST(OpenOnceTest, WithoutAnMdiFrameEveryDialogOpens)
{
    QMainWindow plain; // a main window, but no MDI frame
    plain.show();
    EXPECT_EQ(MainMdiArea(), nullptr);
    TfErsterDialog first;
    TfErsterDialog second;
    EXPECT_EQ(first.findChild<TOpenOnce *>(u"OpenOnce1"_s)->parent(), &first);
    EXPECT_NE(second.findChild<TOpenOnce *>(), nullptr);
}

TEST(OpenOnceTest, SecondDialogOfAClassUnderTheFrameBringsTheFirstForward)
{
    MdiFrame mdi;
    ASSERT_EQ(MainMdiArea(), mdi.area);
    QMdiSubWindow *first = mdi.add(new TfErsterDialog);
    // a dialog of another class is not blocked by it
    std::unique_ptr<TfZweiterDialog> other;
    ASSERT_NO_THROW(other = std::make_unique<TfZweiterDialog>());
    QMdiSubWindow *otherSub = mdi.add(other.release());
    mdi.area->setActiveSubWindow(otherSub);
    ASSERT_EQ(mdi.area->activeSubWindow(), otherSub);

    // the new dialog is designed maximised: the shown one takes that state
    try {
        TfErsterDialog second(u"Feldauswahl (2)"_s, Qt::WindowMaximized);
        FAIL() << "the second dialog was made";
    } catch (const EOpenOnce &e) {
        EXPECT_EQ(e.Message(), u"Der Dialog 'Feldauswahl (2)' wird bereits angezeigt!"_s);
    }
    EXPECT_EQ(mdi.area->activeSubWindow(), first);
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(mdi.area->subWindowList().size(), 2);
    // and a class shown once is blocked in turn
    EXPECT_THROW(TfZweiterDialog{}, EOpenOnce);
    EXPECT_EQ(mdi.area->activeSubWindow(), otherSub);
}

TEST(OpenOnceTest, OnlyAWindowCarriesTheGuard)
{
    QWidget window;
    auto *inner = new QWidget(&window);
    const struct
    {
        const char *what;
        QWidget *owner;
    } cases[] = {{"no owner", nullptr}, {"a control inside a window", inner}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TOpenOnce guard(c.owner);
            FAIL() << "accepted";
        } catch (const EOpenOnce &e) {
            EXPECT_EQ(e.Message(), u"TOpenOnce has to be placed on a TForm"_s);
        }
    }
    EXPECT_TRUE(inner->findChildren<TOpenOnce *>().isEmpty());
}

} // namespace

#include "OpenOnceTest.moc"

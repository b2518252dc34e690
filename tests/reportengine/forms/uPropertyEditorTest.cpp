// The property inspector's editors on a panel: one per entry by its kind, the toggle
// groups, locking, rebuilding, and the dialogs behind panels.
#include "reportengine/forms/uPropertyEditor.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "platform/SysUtils.h"
#include "reportengine/QvReportListItem.h"
#include "reportengine/forms/ufRichEdit.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// A bare report element with three properties of its own. The tests add inspector entries under
// the same names as the Q_PROPERTY lines, and the editors read and write the item through them, so
// the names must match. Q_OBJECT in a .cpp file needs the .moc include at the end of the file.
class TEditorTestElement : public TQvReportListItem
{
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int AlignmentH READ AlignmentH WRITE SetAlignmentH)
    Q_PROPERTY(QString Memo READ Memo WRITE SetMemo)

public:
    using TQvReportListItem::TQvReportListItem;
    // Stored directly in the rectangle, as there is no band here to fit the element into.
    void SetLeft(double value) override { m_drawRect.Left = value; }
    void SetTop(double value) override { m_drawRect.Top = value; }
    double RealHeight() const override { return Height(); }
    QRect ScreenRect() const override { return QRect(); }

    QString Filter() const { return m_filter; }
    void SetFilter(const QString &v) { m_filter = v; }
    int AlignmentH() const { return m_alignment; }
    void SetAlignmentH(int v) { m_alignment = v; }
    QString Memo() const { return m_memo; }
    void SetMemo(const QString &v) { m_memo = v; }

private:
    QString m_filter;
    // The position in the list of choices: 0 is Links, 1 Rechts and 2 Zentriert.
    int m_alignment = 0;
    QString m_memo;
};

// One element in a list without a band, and a panel for its editors. The destruction order
// matters: panel goes first with its editors, then the list with the item it owns, and last the
// report the list points to.
class PropertyEditorTest : public ::testing::Test
{
protected:
    TQvReportBase report;
    TQvReportElements elements{nullptr, &report};
    TEditorTestElement *item = nullptr;
    QWidget panel;
    // Counts the calls of PropertyEdited, so a test can tell one reported change from several.
    int edited = 0;

    void SetUp() override
    {
        TestSupport::Responder().Reset();
        // The dialogs are shared by the whole program, so those an earlier test put in are
        // dropped.
        PropertyDialogEditors() = {};
        item = static_cast<TEditorTestElement *>(
            elements.Add(std::make_unique<TEditorTestElement>(&elements)));
        item->SetLeft(0);
        item->SetTop(0);
        item->SetfWidth(10);
        item->SetfHeight(10);
        // The editors fill the width the label column leaves, so the expected widths below start
        // from these 300 pixels.
        panel.resize(300, 600);
        item->PropertyList().PropertyEdited = [this](TPropertyListItem *) { ++edited; };
    }

    // MakeEditor moves y on as it places the rows, so the value returned is the height used. A
    // second call rebuilds the inspector on the same panel.
    int Build(bool locked = false)
    {
        int x = 0, y = 0;
        MakeEditor(item->PropertyList(), &panel, x, y, locked);
        return y;
    }

    QToolButton *Button(const QString &resource)
    {
        return child<QToolButton>(&panel, u"Prop"_s + resource);
    }

    // Entries that open a dialog are labels and not buttons. They react to the mouse being
    // released, so the release alone is sent.
    static void Click(QWidget *w)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
};

} // namespace

TEST_F(PropertyEditorTest, BuildsOneEditorPerEntry)
{
    // A margin of 5 and nine rows of 24 pixels make 221.
    EXPECT_EQ(Build(), 5 + 9 * 24);
    EXPECT_EQ(child<QLabel>(&panel, u"PropEdLabelLeft"_s)->text(), u"X"_s);
    EXPECT_EQ(child<QLabel>(&panel, u"PropEdLabelHeight"_s)->text(), u"Höhe"_s);
    auto *width = child<QLineEdit>(&panel, u"PropEdEditWidth"_s);
    // Numbers are shown with a decimal comma and two places.
    EXPECT_EQ(width->text(), u"10,00"_s);
    // the label column is 80 pixels, wider only where a caption needs it in the panel's font
    const int labelWidth = child<QLabel>(&panel, u"PropEdLabelWidth"_s)->width();
    EXPECT_GE(labelWidth, 80);
    EXPECT_EQ(width->x(), 5 + labelWidth);
    // Five pixels stay free on either side: with a label column of 80 the editor runs from 85 to
    // 295.
    EXPECT_EQ(width->width(), 300 - 10 - labelWidth);
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        // Hidden labels take no part in the layout, so their width says nothing.
        if (!label->objectName().startsWith(u"PropEdLabel"_s) || label->isHidden())
            continue;
        EXPECT_EQ(label->width(), labelWidth) << label->objectName().toStdString();
        // The text must fit into the label's inner width in the font it really has.
        EXPECT_GE(label->contentsRect().width(),
                  label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString() << " is cut";
    }
    // a long caption widens the column for every entry
    panel.setFont(QFont(TestSupport::PinnedFontFamily(), 24));
    Build();
    // Captions at 24 points no longer fit into 80 pixels, so the column grows and the editors
    // start further right.
    EXPECT_GT(child<QLabel>(&panel, u"PropEdLabelWidth"_s)->width(), 80);
    EXPECT_EQ(child<QLineEdit>(&panel, u"PropEdEditWidth"_s)->x(),
              5 + child<QLabel>(&panel, u"PropEdLabelWidth"_s)->width());
    EXPECT_NE(child<QCheckBox>(&panel, u"PropEdCheckboxInvisible"_s), nullptr);
    EXPECT_NE(child<QLineEdit>(&panel, u"PropEdEditVisibleFunc"_s), nullptr);
    for (const QString &r :
         {u"FRAMETOP"_s, u"FRAMERIGHT"_s, u"FRAMEBOTTOM"_s, u"FRAMELEFT"_s, u"FRAMEALL"_s})
        EXPECT_FALSE(Button(r)->isChecked());
    EXPECT_EQ(Button(u"FRAMEALL"_s)->toolTip(), u"Rahmen komplett"_s);
    EXPECT_TRUE(Button(u"VISALL"_s)->isChecked()); // the default shows everywhere
    EXPECT_TRUE(Button(u"VISCOPY"_s)->isChecked());
    EXPECT_FALSE(Button(u"VISNOTFIRST"_s)->isChecked());
    EXPECT_TRUE(panel.isVisible() || !panel.isHidden());
}

TEST_F(PropertyEditorTest, EditorsWriteIntoTheItem)
{
    Build();
    auto *func = child<QLineEdit>(&panel, u"PropEdEditVisibleFunc"_s);
    // Typed text reaches the item without the field being left.
    TestSupport::typeInto(func, u"1=1"_s);
    EXPECT_EQ(item->VisibleFunc(), u"1=1"_s);
    EXPECT_GT(edited, 0);

    auto *width = child<QLineEdit>(&panel, u"PropEdEditWidth"_s);
    width->setText(u"25"_s);
    // setText doesn't send this signal; it is sent by hand, as if the user had left the field.
    Q_EMIT width->editingFinished();
    EXPECT_DOUBLE_EQ(item->Width(), 25);

    child<QCheckBox>(&panel, u"PropEdCheckboxInvisible"_s)->click();
    EXPECT_TRUE(item->Invisible());
}

TEST_F(PropertyEditorTest, ToggleGroups)
{
    Build();
    Button(u"FRAMETOP"_s)->click();
    // The frame is a set of bits: top is 1, right is 2, and the four sides together are 15.
    EXPECT_EQ(item->Frame(), 1);
    Button(u"FRAMEALL"_s)->click();
    EXPECT_EQ(item->Frame(), 15);
    EXPECT_TRUE(Button(u"FRAMELEFT"_s)->isChecked());
    Button(u"FRAMERIGHT"_s)->click();
    // Taking the right side away leaves 15 - 2 = 13, and with one side missing the button for the
    // whole frame goes off as well.
    EXPECT_EQ(item->Frame(), 13);
    EXPECT_FALSE(Button(u"FRAMEALL"_s)->isChecked());
    EXPECT_FALSE(Button(u"FRAMERIGHT"_s)->isChecked());

    // Bit 8 stands for "not last" and excludes bit 4, "last".
    item->SetVisibility(8 | 3);
    // The value was set past the editors, so they are built anew to show it.
    Build();
    EXPECT_FALSE(Button(u"VISLAST"_s)->isChecked());
    EXPECT_TRUE(Button(u"VISNOTLAST"_s)->isChecked());
    const int before = edited;
    Button(u"VISLAST"_s)->click();
    // The click sets 4 and has to clear its opposite 8: 11 becomes 7. With 1, 2 and 4 all set, the
    // button for everything lights up too.
    EXPECT_EQ(item->Visibility(), 7);
    EXPECT_FALSE(Button(u"VISNOTLAST"_s)->isChecked());
    EXPECT_TRUE(Button(u"VISALL"_s)->isChecked());
    // Several buttons change, but the item is edited once and must report it once.
    EXPECT_EQ(edited, before + 1);
    Button(u"VISALL"_s)->click();
    EXPECT_EQ(item->Visibility(), 0);
}

TEST_F(PropertyEditorTest, RebuildReusesLabelsAndButtonsAndFreesEditors)
{
    Build();
    QLabel *label = child<QLabel>(&panel, u"PropEdLabelLeft"_s);
    QToolButton *top = Button(u"FRAMETOP"_s);
    // A QPointer turns null when its object is deleted, which lets the test see the old editor go.
    QPointer<QLineEdit> oldEdit = child<QLineEdit>(&panel, u"PropEdEditLeft"_s);
    Build();
    // The old editors are deleted later, through the event loop. No loop runs here, so the pending
    // deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child<QLabel>(&panel, u"PropEdLabelLeft"_s), label);
    EXPECT_EQ(Button(u"FRAMETOP"_s), top);
    EXPECT_TRUE(oldEdit.isNull());
    EXPECT_EQ(panel.findChildren<QLineEdit *>(u"PropEdEditLeft"_s).size(), 1);
    // one click, one change (the old connection is gone)
    top->click();
    // A connection left over from the first build would toggle the bit a second time and bring the
    // frame back to 0.
    EXPECT_EQ(item->Frame(), 1);
}

TEST_F(PropertyEditorTest, LockedEditorsChangeNothing)
{
    item->PropertyList().AddItem(u"Filter"_s, u"Sortierung"_s, dfSortOrder);
    int dialogs = 0;
    // Takes the place of the sort order dialog: it counts its calls and answers with a fixed
    // value.
    PropertyDialogEditors().SortOrder = [&dialogs](QWidget *, const QString &, TDataSet *,
                                                   QString &value) {
        ++dialogs;
        value = u"NAME"_s;
        return true;
    };
    Build(true);
    EXPECT_FALSE(Button(u"FRAMETOP"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&panel, u"PropEdEditWidth"_s)->isEnabled());
    // The mouse event is sent straight to the label, so it is the locked entry itself that must
    // not open the dialog.
    Click(child<QLabel>(&panel, u"PropEdPnlFilter"_s));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(item->Filter().isEmpty());

    Build(false);
    // Fetched after the second Build, the one that unlocked the entry.
    auto *pnl = child<QLabel>(&panel, u"PropEdPnlFilter"_s);
    Click(pnl);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(item->Filter(), u"NAME"_s);
    // The label shows the value with a blank in front; the value in the item has none.
    EXPECT_EQ(pnl->text(), u" NAME"_s);
}

TEST_F(PropertyEditorTest, ChoiceListsComeFromTheItem)
{
    item->PropertyList().AddItem(u"AlignmentH"_s, u"Ausrichtung"_s, dfOrderProp);
    // Set before Build, so the list has to open on the item's present value.
    item->SetAlignmentH(1);
    Build();
    auto *combo = child<QComboBox>(&panel, u"PropEdComboBoxAlignmentH"_s);
    // The order is part of the rule, since the position chosen is the number stored in the item.
    EXPECT_EQ(TestSupport::entries(combo), (QStringList{u"Links"_s, u"Rechts"_s, u"Zentriert"_s}));
    EXPECT_EQ(combo->currentText(), u"Rechts"_s);
    TestSupport::choose(combo, 2);
    EXPECT_EQ(item->AlignmentH(), 2);
}

TEST_F(PropertyEditorTest, MemoOpensTheTextEditor)
{
    item->PropertyList().AddItem(u"Memo"_s, u"Text"_s, dfMemo);
    item->SetMemo(u"alt"_s);
    Build();
    auto *pnl = child<QLabel>(&panel, u"PropEdPnlMemo"_s);
    EXPECT_EQ(pnl->text(), u"alt"_s);
    // The click below opens a modal dialog and doesn't return until it is closed. The script must
    // therefore exist beforehand to work the dialog from inside.
    TestSupport::DialogScript script({[](QDialog *dlg) {
        auto *form = qobject_cast<TfRichEdit *>(dlg);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->FlatTextOnly());
        EXPECT_EQ(form->Document()->toPlainText(), u"alt"_s);
        form->Document()->setPlainText(u"neu\nzweite Zeile"_s);
        // This button closes the editor and hands the text over; the checks below rely on it.
        TestSupport::click(form, u"btnZurueck"_s);
    }});
    Click(pnl);
    EXPECT_EQ(item->Memo(), u"neu\nzweite Zeile"_s);
    EXPECT_EQ(pnl->text(), u"neu\nzweite Zeile"_s);
}

TEST_F(PropertyEditorTest, ItemsBuildTheirInspectorThroughTheHooks)
{
    InstallPropertyEditorHooks();
    report.Design.PropertyPanel = &panel;
    item->EditProperties(); // not in design mode: nothing
    EXPECT_EQ(panel.findChild<QLabel *>(u"PropEdLabelLeft"_s), nullptr);
    // With the same panel and hooks as before, design mode is what makes the difference.
    report.Designing = true;
    item->SetInheritanceLevel(ihReadOnly);
    item->EditProperties();
    EXPECT_NE(child<QLabel>(&panel, u"PropEdLabelLeft"_s), nullptr);
    EXPECT_FALSE(Button(u"FRAMETOP"_s)->isEnabled()); // read-only inherited: locked
    item->RemovePropertyEditor();
    // Removal also works through deferred deletion, so the field is still there until this runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.findChild<QLineEdit *>(u"PropEdEditLeft"_s), nullptr);
    // The hooks are shared by the whole program, so later tests get them back empty.
    PropertyEditorHooks() = {};
}

#include "uPropertyEditorTest.moc"

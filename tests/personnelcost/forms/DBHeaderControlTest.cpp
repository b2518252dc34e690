/*
 * Checks a header control whose selected section chooses the index of a table. Only owner-drawn
 * sections are counted, so Name, Ort and Land ask for index definitions 0, 1 and 2, and Info for
 * none. With an open table a new selection refreshes the definitions and, if there is a matching
 * one, sets its fields and raises AfterKeyChangeEvent.
 */
#include "personnelcost/forms/DBHeaderControl.h"

#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Offers two index definitions for three owner-drawn sections, so the last section has none to
// switch to. It counts refreshes and keeps the fields set last.
class FakeTable : public IIndexedTable
{
public:
    bool Active() const override { return active; }
    void RefreshIndexDefs() override { ++refreshed; }
    QStringList IndexDefFields() const override { return {u"NAME"_s, u"PLZ;ORT"_s}; }
    void SetIndexFieldNames(const QString &fields) override { indexFields = fields; }

    bool active = true;
    int refreshed = 0;
    QString indexFields;
};

QList<THeaderSection> sections()
{
    // The widths place the sections at x = 0, 80, 140 and 220, up to 300. The clicks at 150 and
    // 250 therefore hit Ort and Land.
    return {
        {u"Name"_s, 80, true}, {u"Info"_s, 60, false}, {u"Ort"_s, 80, true}, {u"Land"_s, 80, true}};
}

} // namespace

TEST(DBHeaderControlTest, SelectingASectionSwitchesTheTablesIndex)
{
    TDBHeaderControl header;
    header.SetSections(sections());
    FakeTable table;
    header.SetTable(&table);
    QStringList changed;
    // Reads the fields while the signal is being handled, so the expected lists also show that the
    // index is set before the event is raised.
    QObject::connect(&header, &TDBHeaderControl::AfterKeyChangeEvent,
                     [&] { changed << table.indexFields; });
    header.resize(300, 22);
    header.show();

    // the third section is the second owner-drawn one: index definition 1
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(header.SelectedSection(), 2);
    EXPECT_EQ(changed, QStringList{u"PLZ;ORT"_s});
    // the fourth would be definition 2, which the table lacks
    header.SetSelectedSection(3);
    EXPECT_EQ(changed.size(), 1);
    header.SetSelectedSection(0);
    EXPECT_EQ(changed, (QStringList{u"PLZ;ORT"_s, u"NAME"_s}));
    // the same section again does nothing
    header.SetSelectedSection(0);
    // Sections 2, 3 and 0 each caused one refresh, even section 3, which found no definition; the
    // repeated 0 caused none.
    EXPECT_EQ(table.refreshed, 3);
    // a closed table keeps its index
    table.active = false;
    header.SetSelectedSection(2);
    EXPECT_EQ(changed.size(), 2);
}

TEST(DBHeaderControlTest, WithoutTableOnlyTheLookChanges)
{
    TDBHeaderControl header;
    header.SetSections(sections());
    EXPECT_EQ(header.ColorDefault(), HalvoniPanelDefs::clNavy);
    EXPECT_EQ(header.ColorSelected(), HalvoniPanelDefs::clMaroon);
    header.resize(300, 22);
    const auto paint = [&header] {
        QImage image(header.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        header.render(&image);
        return image;
    };
    const QImage before = paint();
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(250, 5));
    EXPECT_EQ(header.SelectedSection(), 3);
    const QImage after = paint();
    EXPECT_NE(before, after);
    // the key picture now stands at the left of the fourth section
    bool keyInFourth = false;
    // Searches 16 by 16 pixels from the left edge of the fourth section, at x = 220; a single
    // changed pixel is enough.
    for (int x = 220; x < 236; ++x)
        for (int y = 2; y < 18; ++y)
            keyInFourth = keyInFourth || after.pixelColor(x, y) != before.pixelColor(x, y);
    EXPECT_TRUE(keyInFourth);
    EXPECT_EQ(header.SectionAt(500), -1);
}

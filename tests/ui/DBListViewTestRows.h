#pragma once

// Rows and a shown list for the tests of the data list view's keys, mouse and editing.

#include "platform/DataSet.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QDate>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <memory>
#include <string>

namespace ListViewTest {

// Columns of the sample rows.
enum { cName, cBetrag, cDatum, cTelefon, cID };

// Five people, in no order; the amounts, dates and telephone numbers each sort them
// differently.
inline void fillPeople(TMemDataSet &ds)
{
    ds.AddField(QStringLiteral("NAME"), ftString, 30);
    ds.AddField(QStringLiteral("BETRAG"), ftFloat);
    ds.AddField(QStringLiteral("DATUM"), ftDate);
    ds.AddField(QStringLiteral("TELEFON"), ftString, 20);
    ds.AddField(QStringLiteral("ID"), ftInteger);
    ds.AppendRecord(
        {QStringLiteral("Müller"), 12.5, QDate(2024, 3, 1), QStringLiteral("0171 5550"), 1});
    ds.AppendRecord(
        {QStringLiteral("Meier"), 5.0, QDate(2024, 1, 15), QStringLiteral("030 12345"), 2});
    ds.AppendRecord(
        {QStringLiteral("Adler"), 250.0, QDate(2023, 12, 24), QStringLiteral("089 77777"), 3});
    ds.AppendRecord(
        {QStringLiteral("meister"), 4.99, QDate(2024, 2, 29), QStringLiteral("0171 6000"), 4});
    ds.AppendRecord(
        {QStringLiteral("Zander"), 99.0, QDate(2024, 6, 30), QStringLiteral("040 11111"), 5});
    ds.Open();
}

// A list on the screen (offscreen), loaded from the rows, with the model tester attached.
struct ShownList
{
    explicit ShownList(bool cached, int width = 600, int height = 240)
    {
        list.setObjectName(QStringLiteral("lvTest"));
        list.SetCached(cached);
        list.SetUniqueIDCol(cID);
        tester = std::make_unique<QAbstractItemModelTester>(
            list.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        list.resize(width, height);
    }
    void load(TDataSet &ds)
    {
        list.SetPreloadQuery(&ds);
        list.Preload(true);
        for (int c = 0; c < list.ColumnCount(); ++c)
            list.SetColumnWidth(c, 100);
        list.show();
        QApplication::processEvents();
    }
    // The centre of a cell (display position, row) in viewport coordinates.
    QPoint cellAt(int pos, int row) const
    {
        const int col = list.ColtoOA(pos);
        return QPoint(list.columnViewportPosition(col) + list.columnWidth(col) / 2,
                      list.rowViewportPosition(row) + list.rowHeight(row) / 2);
    }
    void click(int pos, int row)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cellAt(pos, row));
    }
    QString focusedName() const
    {
        const int row = list.FocusedRow();
        return row < 0 ? QStringLiteral("<none>") : list.GetCellText(cName, row);
    }
    QStringList column(int col) const
    {
        QStringList out;
        for (int r = 0; r < list.ItemsCount(); ++r)
            out << list.GetCellText(col, r);
        return out;
    }

    TDBListViewPreload list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

inline std::string str(const QString &s)
{
    return s.toStdString();
}

inline const char *modeName(bool cached)
{
    return cached ? "Cached" : "Items";
}

} // namespace ListViewTest

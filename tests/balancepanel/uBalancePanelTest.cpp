/*
 * Google Test cases pin down how the balance grid behaves: its construction state, bounded
 * settings, cell frames, values and their German text form, sizes, owned row and column objects,
 * and busy flags. Most tests take a fresh grid from makeGrid, act on it and read the result back
 * through the getters, the Changed flag, UndoCount, CellObjectCount or a spy on the repaint
 * signal. Cells are addressed column first, then row, and index 0 is the heading row or column, so
 * a 3 x 3 grid has data cells 1 to 2 each way. A cell object exists only while some attribute
 * differs from its default, which is why many tests count objects. The clock and the format
 * settings are shared by the whole process, so a test that replaces them has to put them back.
 */
#include "balancepanel/uBalancePanel.h"
#include "fixtures/BalanceTestChange.h"

#include "expression/uVariables.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

#include <QtCore/QDate>
#include <QtCore/QMetaProperty>
#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A grid of ColCount x RowCount with every slot empty but the first row's object.
std::unique_ptr<TBalanceGrid> makeGrid(int cols, int rows)
{
    // A new grid is still loading and setting its size may mark it as changed. Loading is
    // therefore ended and the flag cleared last, so that a later Changed() speaks only of what the
    // test itself did.
    auto grid = std::make_unique<TBalanceGrid>();
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->EndLoading();
    SetGridChanged(*grid, false);
    return grid;
}

} // namespace

// This test builds the grid directly, because makeGrid would already have changed the size and
// ended the loading that are checked here.
TEST(BalanceGridTest, NewGridHasItsConstructionState)
{
    TBalanceGrid grid;
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_FALSE(grid.Changed());
    EXPECT_TRUE(grid.Loading());
    EXPECT_FALSE(grid.MayEdit());
    ASSERT_NE(grid.GetRowObject(1), nullptr);
    EXPECT_EQ(grid.GetRowObject(1)->TheRow(), 1);
    // Only row 1 has an object from the start. The heading row and a negative index answer with
    // null, so callers can probe a row without checking the range first.
    EXPECT_EQ(grid.GetRowObject(0), nullptr);
    EXPECT_EQ(grid.GetRowObject(-1), nullptr);
    EXPECT_EQ(grid.GetColObject(1), nullptr);
    EXPECT_EQ(grid.ColorInvalidData(), clSilver);
    EXPECT_EQ(grid.Settings().LevelIndent, 15);
    EXPECT_EQ(grid.Settings().PrintLevel, -1);
    EXPECT_EQ(grid.Settings().PrintScale, 1.0);
    EXPECT_EQ(grid.BaseCurrency(), u"EUR"_s);
    const QDate today = QDate::currentDate();
    // The period is a single number, year * 100 + month, so March 2031 reads 203103. The base date
    // is the first day of that same month.
    EXPECT_EQ(grid.BasisPeriode(), today.year() * 100 + today.month());
    EXPECT_EQ(ToQDate(grid.BaseDate()), QDate(today.year(), today.month(), 1));
    EXPECT_TRUE(grid.Settings().ShowDate);
    EXPECT_FALSE(grid.Settings().ShowFilename);
    EXPECT_TRUE(grid.Settings().ShowPage);
    EXPECT_TRUE(grid.SmartCursor);
    EXPECT_EQ(grid.Settings().Margins[0], 10);
    EXPECT_EQ(grid.Settings().Margins[3], 10);
    EXPECT_EQ(grid.Settings().TrafficLights, TTrafficLights::Defaults());
    EXPECT_EQ(grid.CellObjectCount(), 0);
}

// The engine's now is the platform's clock: a test pins it.
TEST(BalanceGridTest, NewGridTakesItsPeriodAndBaseDateFromThePlatformClock)
{
    // A day in mid-month and a time just before midnight show that both are dropped: 15.03.2031
    // 23:59 has to give 01.03.2031 with no time left over.
    SetNowProvider([] { return EncodeDate(2031, 3, 15) + EncodeTime(23, 59, 0, 0); });
    TBalanceGrid grid;
    // The provider is taken away before the first expectation, so a failing check can't leave the
    // pinned clock to later tests. It also shows that the grid read the clock while it was
    // constructed and kept the result.
    SetNowProvider({});
    EXPECT_EQ(grid.BasisPeriode(), 203103);
    EXPECT_EQ(grid.BaseDate(), EncodeDate(2031, 3, 1));
    EXPECT_EQ(grid.Variables().TextReplace(u"{BaseDate}"_s), u"01.03.2031"_s);
}

TEST(BalanceGridTest, MayEditReadsFalseWhileReadOnly)
{
    TBalanceGrid grid;
    grid.SetMayEdit(true);
    EXPECT_TRUE(grid.MayEdit());
    // The read-only lock masks the edit flag at reading time: SetMayEdit(true) was accepted
    // before, yet the getter answers false as soon as the lock is set.
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_ReadOnly = true; });
    EXPECT_FALSE(grid.MayEdit());
    // the same through the property system a stream writer uses
    EXPECT_FALSE(grid.property("MayEdit").toBool());
}

TEST(BalanceGridTest, ChangedSettingsAreBounded)
{
    // Each case pairs a change with a check of what the settings hold afterwards. ChangeSettings
    // corrects a number out of range instead of refusing the whole change, unlike the passwords
    // below, which raise.
    struct Case
    {
        const char *what;
        std::function<void(TBalanceReportSettings &)> change;
        std::function<bool(const TBalanceReportSettings &)> kept;
    };
    // NaN compares false with both bounds, so a plain clamp would not be sure to catch it. The
    // cases expect the scale to stay at 1.0 and the margin to read 10.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"scale above", [](auto &s) { s.PrintScale = 3; },
         [](auto &s) { return s.PrintScale == 2.0; }},
        {"scale below", [](auto &s) { s.PrintScale = 0.1; },
         [](auto &s) { return s.PrintScale == 0.5; }},
        {"scale no number keeps it", [&](auto &s) { s.PrintScale = nan; },
         [](auto &s) { return s.PrintScale == 1.0; }},
        {"margins",
         [&](auto &s) {
             // One margin of each kind: 5 and -3 are too small and come out as 10, 12 is kept, and
             // NaN comes out as 10. Each side is judged alone, so one bad value does not spoil its
             // neighbours.
             s.Margins = {5, 12, -3, nan};
         },
         [](auto &s) {
             return s.Margins == std::array<double, 4>{10, 12, 10, 10};
         }},
        {"filter outside the kinds", [](auto &s) { s.SingleLineFilter = TSingleLineFilter(77); },
         [](auto &s) { return s.SingleLineFilter == slfNone; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grid for each case starts from the default settings; the NaN case relies on the
        // scale still being 1.0.
        auto grid = makeGrid(3, 3);
        grid->ChangeSettings(c.change);
        EXPECT_TRUE(c.kept(grid->Settings()));
    }
}

// A password the report could not hold (the stream would store "Łódź" as "?ód?" and cut a long
// one) is refused by the grid's settings themselves, naming the field and the reason; the
// settings stay as they were. What the stream holds is taken.
TEST(BalanceGridTest, SettingsRefuseAPasswordTheReportCannotHold)
{
    // The member pointer lets the same body run over both password fields, and the name is the
    // German label that the refusal message has to begin with.
    struct Field
    {
        QString name;
        QString TBalanceReportSettings::*password;
    };
    const Field fields[] = {
        {u"Passwort beim Öffnen"_s, &TBalanceReportSettings::Lock_PasswordLoad},
        {u"Passwort der Sperren"_s, &TBalanceReportSettings::Lock_PasswordLock},
    };
    // Two passwords hold characters the report can't store, and the third is plain text just one
    // character over the limit, so the length is tested apart from the characters.
    const QString refused[] = {u"Łódź-2026"_s, u"Schlüssel\U0001F511"_s,
                               QString(BalancePasswordMaxLength + 1, u'x')};
    // The counterparts at the edge: umlauts and the euro sign fit, a question mark typed by the
    // user is an ordinary character, and a password of exactly the maximum length passes even when
    // it consists of umlauts, so each of them counts as one.
    const QString taken[] = {u"Müller-Lüdenscheidt €"_s, u"?ód?-2026"_s,
                             QString(BalancePasswordMaxLength, u'ä')};
    for (const Field &f : fields) {
        for (const QString &password : refused) {
            SCOPED_TRACE((f.name + u" "_s + password.left(20)).toStdString());
            auto grid = makeGrid(3, 3);
            // The name is set beforehand so that the state to be kept differs from the defaults;
            // otherwise a refusal that reset the settings would go unnoticed.
            grid->ChangeSettings([](TBalanceReportSettings &s) { s.ReportName = u"Bericht"_s; });
            const TBalanceReportSettings before = grid->Settings();
            // The spy is created after the preparing change, so its count covers the refused
            // change alone.
            QSignalSpy repaints(grid.get(), &TBalanceGrid::Invalidated);
            try {
                // Three valid fields are written before the bad password. The refusal must discard
                // them as well, since a half-applied change would lock the report without the
                // password the user meant to give it.
                grid->ChangeSettings([&](TBalanceReportSettings &s) {
                    s.ReportName = u"Neu"_s;
                    s.Lock_PasswordRequired = true;
                    s.Lock_LockLocked = true;
                    s.*f.password = password;
                });
                // Reached only when ChangeSettings did not raise. Without this line a password
                // wrongly accepted would skip the catch block and its message check in silence.
                ADD_FAILURE() << "taken";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), f.name + u": "_s + BalancePasswordRefusal(password));
            }
            EXPECT_TRUE(grid->Settings() == before);
            EXPECT_EQ(repaints.count(), 0);
        }
        for (const QString &password : taken) {
            auto grid = makeGrid(3, 3);
            grid->ChangeSettings([&](TBalanceReportSettings &s) { s.*f.password = password; });
            EXPECT_EQ(grid->Settings().*f.password, password);
        }
    }
}

// The caller's operation takes the undo snapshot; the settings written change the report.
TEST(BalanceGridTest, ChangeSettingsRepaintsOnlyForANewValueAndTakesNoSnapshot)
{
    auto grid = makeGrid(3, 3);
    QSignalSpy repaints(grid.get(), &TBalanceGrid::Invalidated);
    // These are the values a new grid already holds, so the change function runs but the settings
    // come out equal, and neither a repaint nor the changed flag may follow.
    grid->ChangeSettings([](TBalanceReportSettings &s) {
        s.LevelIndent = 15;
        s.SingleLineFilter = slfNone;
        s.PrintLevel = -1;
    });
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_FALSE(grid->Changed());
    grid->ChangeSettings([](TBalanceReportSettings &s) { s.LevelIndent = 20; });
    EXPECT_EQ(grid->Settings().LevelIndent, 20);
    EXPECT_EQ(repaints.count(), 1);
    EXPECT_TRUE(grid->Changed());
    EXPECT_EQ(grid->UndoCount(), 0);
    // a number outside the enumeration (a damaged file) is no filter
    grid->setProperty("SingleLineFilter", 77);
    EXPECT_EQ(grid->Settings().SingleLineFilter, slfNone);
}

TEST(BalanceGridTest, BaseDateSetsTheQuotedVariable)
{
    // makeGrid has cleared the changed flag, so the expectation after SetBaseDate proves that the
    // date alone sets it.
    auto grid = makeGrid(3, 3);
    grid->SetBaseDate(FromQDate(QDate(2024, 3, 1)));
    EXPECT_TRUE(grid->Changed());
    const int index = grid->Variables().FindVariable(u"{BaseDate}"_s, erNone);
    ASSERT_GE(index, 0);
    // The variable's expression keeps the quotes, which make the date a text, while TextReplace
    // puts in the bare 01.03.2024.
    EXPECT_EQ(grid->Variables().Items(index)->Expression(), u"\"01.03.2024\""_s);
    EXPECT_EQ(grid->Variables().TextReplace(u"Stand {BaseDate}"_s), u"Stand 01.03.2024"_s);
}

// ---- frames ---------------------------------------------------------------------------------

TEST(BalanceGridTest, EffectiveFrameCodeIsTheOrOfBothSides)
{
    // The same case is checked on a horizontal and on a vertical edge, and each edge is read from
    // both of its cells, which must agree.
    struct Case
    {
        int own, facing, effective;
    };
    // Where the two codes share no bit the result is their plain OR, as in 4 | 2 = 6. For 5 and 6
    // the OR would be 7, which lies past the six styles, and the code expected there is 3.
    const Case cases[] = {{1, 2, 3}, {4, 2, 6}, {5, 6, 3}, {0, 0, 0}, {3, 0, 3}, {0, 6, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " | " << c.facing);
        auto grid = makeGrid(3, 3);
        // as a file leaves them: each side with its own code
        WriteCellObject(*grid, 1, 1, [&](TCellObject &cell) {
            cell.FrameBottom = quint8(c.own);
            cell.FrameRight = quint8(c.own);
        });
        WriteCellObject(*grid, 1, 2, [&](TCellObject &cell) { cell.FrameTop = quint8(c.facing); });
        WriteCellObject(*grid, 2, 1, [&](TCellObject &cell) { cell.FrameLeft = quint8(c.facing); });
        EXPECT_EQ(grid->GetFrameBottom(1, 1), c.effective);
        EXPECT_EQ(grid->GetFrameTop(1, 2), c.effective);
        EXPECT_EQ(grid->GetFrameRight(1, 1), c.effective);
        EXPECT_EQ(grid->GetFrameLeft(2, 1), c.effective);
    }
}

TEST(BalanceGridTest, EdgeSettersWriteBothCellsInsideTheGridOnly)
{
    // An edge belongs to two cells: the bottom of (1, 1) is the top of (1, 2). One setter call
    // writes both, so one call creates two cell objects.
    auto grid = makeGrid(3, 3);
    grid->SetFrameBottom(1, 1, 4);
    EXPECT_EQ(grid->GetCellObject(1, 1)->FrameBottom, 4);
    EXPECT_EQ(grid->GetCellObject(1, 2)->FrameTop, 4);
    EXPECT_EQ(grid->CellObjectCount(), 2);
    EXPECT_TRUE(grid->Changed());

    // back to no line: both objects go
    grid->SetFrameTop(1, 2, 0);
    EXPECT_EQ(grid->CellObjectCount(), 0);

    // row 1's top edge faces the heading row, the last column's right edge the outside
    grid->SetFrameTop(2, 1, 3);
    grid->SetFrameRight(2, 2, 5);
    EXPECT_EQ(grid->CellObjectCount(), 2);
    EXPECT_FALSE(grid->HasCellObject(2, 0));
    EXPECT_EQ(grid->GetFrameTop(2, 1), 3);
    EXPECT_EQ(grid->GetFrameRight(2, 2), 5);

    // codes beyond the six styles are kept in range
    grid->SetFrameLeft(2, 2, 99);
    EXPECT_EQ(grid->GetCellObject(2, 2)->FrameLeft, 6);
    EXPECT_EQ(grid->GetCellObject(1, 2)->FrameRight, 6);
    grid->SetFrameLeft(2, 2, -4);
    EXPECT_EQ(grid->GetFrameLeft(2, 2), 0);
}

TEST(BalanceGridTest, FramePensFollowTheirCodes)
{
    EXPECT_EQ(FramePen(0).style(), Qt::NoPen);
    EXPECT_EQ(FramePen(1).style(), Qt::DashLine);
    EXPECT_EQ(FramePen(2).style(), Qt::DotLine);
    // The four solid styles differ only in width, which is the code less 2: code 3 is one wide and
    // code 6 is four wide.
    for (int code = 3; code <= 6; ++code) {
        EXPECT_EQ(FramePen(code).style(), Qt::SolidLine);
        EXPECT_EQ(FramePen(code).width(), code - 2);
    }
    EXPECT_EQ(FramePen(7).style(), Qt::NoPen);
}

// ---- cell objects and values ---------------------------------------------------------------

TEST(BalanceGridTest, CellBackAtTheDefaultsHoldsNoObjectAndKeepsItsText)
{
    // The text and the attributes are set together, then the attributes are taken back one at a
    // time. The object has to live until the last of them is at its default, and the text must
    // survive it.
    auto grid = makeGrid(3, 3);
    grid->SetCells(1, 1, u"1.234,50"_s);
    grid->SetFrameTop(1, 1, 3);
    grid->SetBackColor(1, 1, 0x00FF00);
    grid->SetNumberFormat(1, 1, 4);
    grid->SetNote(1, 1, u"Prüfen"_s);
    grid->SetBarGroup(1, 1, 7);
    grid->SetYellowThreshold(1, 1, 5);
    grid->SetCellError(1, 1, 20);
    EXPECT_TRUE(grid->HasCellObject(1, 1));
    EXPECT_FALSE(grid->IsCellValid(1, 1));

    grid->SetFrameTop(1, 1, 0);
    grid->SetBackColor(1, 1, clWhite);
    grid->SetNumberFormat(1, 1, 0);
    grid->SetNote(1, 1, QString());
    grid->SetBarGroup(1, 1, 0);
    grid->SetYellowThreshold(1, 1, 0);
    // Only the error code 20 still differs from the defaults here, and that alone is enough to
    // keep the object.
    EXPECT_TRUE(grid->HasCellObject(1, 1));
    grid->SetCellError(1, 1, 0);
    EXPECT_FALSE(grid->HasCellObject(1, 1));
    EXPECT_EQ(grid->CellObjectCount(), 0);
    // The text is stored apart from the cell object, so it is still there, and with no stored
    // value GetCellValue now parses it: "1.234,50" gives 1234.5.
    EXPECT_EQ(grid->Cells(1, 1), u"1.234,50"_s);
    EXPECT_DOUBLE_EQ(grid->GetCellValue(1, 1), 1234.5);
}

TEST(BalanceGridTest, CellOutsideTheGridReadsTheDefaultsAndIsNeverWritten)
{
    auto grid = makeGrid(3, 3);
    // Cells without an object share this one default object. It must never be written, because a
    // change to it would show up in every such cell at once; the address is compared to prove that
    // the shared one is returned.
    const TCellObject *defaults = &TBalanceGrid::DefaultCellObject();
    EXPECT_EQ(grid->GetCellObject(0, 1), defaults);
    EXPECT_EQ(grid->GetCellObject(5, 1), defaults);
    EXPECT_EQ(grid->GetCellObject(1, -1), defaults);
    // Writes outside the data cells, here beyond the last column and into the heading corner, are
    // dropped without an error, a new object or a change to the shared defaults.
    grid->SetBackColor(7, 7, 0x123456);
    grid->SetCellValue(0, 0, 3);
    EXPECT_EQ(defaults->BackColor, clWhite);
    EXPECT_FALSE(defaults->HasValue);
    EXPECT_EQ(grid->CellObjectCount(), 0);
}

TEST(BalanceGridTest, SetCellValueKeepsOnlyValidNumbers)
{
    auto grid = makeGrid(3, 3);
    // NaN and infinity are both refused as values. On a cell that has no object yet they must not
    // create one either.
    grid->SetCellValue(1, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(grid->GetCellObject(1, 1)->HasValue);
    EXPECT_FALSE(grid->HasCellObject(1, 1));
    grid->SetCellValue(1, 1, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(grid->HasCellObject(1, 1));
    grid->SetCellValue(1, 1, 2.5);
    EXPECT_TRUE(grid->GetCellObject(1, 1)->HasValue);
    EXPECT_EQ(grid->GetStoredValue(1, 1), 2.5);
    // a value written is a change of the report (its change scope says so), not of the undo
    EXPECT_TRUE(grid->Changed());
    EXPECT_EQ(grid->UndoCount(), 0);
}

TEST(BalanceGridTest, GetCellValueReadsValueErrorOrText)
{
    struct Case
    {
        QString text;
        int error;
        double expected; // NaN: NaN expected
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A percent sign divides by 100, with or without blanks around it, so "12,5 %" reads 0.125.
    // Text that is no number, empty text and a lone percent sign read 0. Error 1 gives NaN
    // whatever the text says, while error 20 still lets the text "7" through.
    const Case cases[] = {
        {u"12,5 %"_s, 0, 0.125}, {u"  12,5%  "_s, 0, 0.125}, {u"1.234,50"_s, 0, 1234.5},
        {u"-3"_s, 0, -3},        {u"Umsatz"_s, 0, 0},        {u""_s, 0, 0},
        {u"%"_s, 0, 0},          {u"7"_s, 1, nan},           {u"7"_s, 20, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto grid = makeGrid(3, 3);
        grid->SetCells(1, 1, c.text);
        grid->SetCellError(1, 1, c.error);
        const double value = grid->GetCellValue(1, 1);
        // NaN is not equal even to itself, so the expected NaN has to be tested with isnan rather
        // than compared.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value));
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
    }
    // a valid value wins over the text
    auto grid = makeGrid(3, 3);
    // Text and value differ on purpose: 99 would come back if the text were read although a value
    // is stored.
    grid->SetCells(1, 1, u"99"_s);
    grid->SetCellValue(1, 1, 4);
    EXPECT_EQ(grid->GetCellValue(1, 1), 4);
}

TEST(BalanceGridTest, FormatValueFollowsTheNumberFormatTable)
{
    struct Case
    {
        int format;
        double value; // NaN: no valid value
        QString expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Formats 4 to 6 only append the percent sign and do not multiply: 12.5 shows as "12,50 %".
    // Formats 10 to 12 show thousands, so 1234567 becomes "1.234,57". Format 7 shows nothing at
    // all, not even the text typed by hand, which the other formats fall back to when there is no
    // valid value.
    const Case cases[] = {
        {0, 1234.5, u"1.234,50"_s},
        {1, -0.5, u"-0,50"_s},
        {2, 1234.56, u"1.234,6"_s},
        {3, 1234.4, u"1.234"_s},
        {4, 12.5, u"12,50 %"_s},
        {5, 12.5, u"12,5 %"_s},
        {6, 12.4, u"12 %"_s},
        {7, 12.5, u""_s},
        {8, 1.23456, u"1,235"_s},
        {9, 1.23456, u"1,2346"_s},
        {10, 1234567, u"1.234,57"_s},
        {11, 1234567, u"1.234,6"_s},
        {12, 1234567, u"1.235"_s},
        {3, nan, u"von Hand"_s},
        {7, nan, u""_s},
        // a damaged file's format shows as format 0
        {13, 1234.5, u"1.234,50"_s},
        {255, 2, u"2,00"_s},
        // beyond 15 digits every digit, never the exponent form ("1E20")
        {0, 1e20, u"100.000.000.000.000.000.000,00"_s},
        {1, -1e20, u"-100.000.000.000.000.000.000,00"_s},
        {3, 1234567890123456789.0, u"1.234.567.890.123.456.768"_s},
        {4, 1e16, u"10.000.000.000.000.000,00 %"_s},
        {12, 1e21, u"1.000.000.000.000.000.000"_s},
        {0, 999999999999999.0, u"999.999.999.999.999,00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        TCellObject cell;
        cell.NumberFormat = quint8(c.format);
        // For the NaN cases SetValue leaves the cell without a valid value, which sends
        // FormatValue to the text passed in, "von Hand".
        cell.SetValue(c.value);
        EXPECT_EQ(TBalanceGrid::FormatValue(cell, u"von Hand"_s), c.expected);
    }
}

// The same number asked again in a row is given its text without formatting it anew: what
// the text depends on besides the number (the format, the separators) still tells the texts
// apart.
TEST(BalanceGridTest, NumberAskedAgainFollowsFormatAndSeparators)
{
    // The separators are process-wide. The guard puts the German ones back on each way out of the
    // test, since other tests expect texts such as "1.234,50".
    const TFormatSettings german = FormatSettings();
    const auto restore = qScopeGuard([&] { SetFormatSettings(german); });
    // The calls change one thing at a time: first nothing, then the format, then the number, and
    // later the separators. A remembered text that ignored any of these would come back stale.
    // 1234.25 at one decimal also shows a half being rounded up, to 1.234,3.
    EXPECT_EQ(FormatBalanceNumber(u"%.2n"_s, 1234.5), u"1.234,50"_s);
    EXPECT_EQ(FormatBalanceNumber(u"%.2n"_s, 1234.5), u"1.234,50"_s);
    EXPECT_EQ(FormatBalanceNumber(u"%.1n %%"_s, 1234.5), u"1.234,5 %"_s);
    EXPECT_EQ(FormatBalanceNumber(u"%.1n %%"_s, 1234.25), u"1.234,3 %"_s);
    TFormatSettings english = german;
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    SetFormatSettings(english);
    EXPECT_EQ(FormatBalanceNumber(u"%.1n %%"_s, 1234.25), u"1,234.3 %"_s);
    english.ThousandSeparator = u' ';
    SetFormatSettings(english);
    EXPECT_EQ(FormatBalanceNumber(u"%.2n"_s, -1234.0), u"-1 234.00"_s);
    EXPECT_EQ(FormatBalanceNumber(u"%.2n"_s, -1234.0), u"-1 234.00"_s);
    // a format Format refuses raises each time, the text before stays as it was
    EXPECT_THROW(FormatBalanceNumber(u"%.2d"_s, 1.0), Exception);
    EXPECT_THROW(FormatBalanceNumber(u"%.2d"_s, 1.0), Exception);
    // The last good call comes once more after the two refusals: a failed format must not leave
    // its own key paired with the older text, nor spoil the entry that was valid.
    EXPECT_EQ(FormatBalanceNumber(u"%.2n"_s, -1234.0), u"-1 234.00"_s);
}

TEST(BalanceGridTest, NumberFormatAboveTheTableIsKeptAndShownAsFormatZero)
{
    auto grid = makeGrid(3, 3);
    // The number is stored as it is, so a format the table doesn't know is not lost by reading it;
    // only the lookup falls back to entry 0. A negative index falls back in the same way.
    grid->SetNumberFormat(1, 1, 40);
    EXPECT_EQ(grid->GetNumberFormat(1, 1), 40);
    EXPECT_EQ(NumberFormatInfo(40).DisplayFormat, NumberFormatInfo(0).DisplayFormat);
    EXPECT_TRUE(NumberFormatInfo(40).SpreadsheetFormat.isEmpty());
    EXPECT_EQ(NumberFormatInfo(-1).DisplayFormat, u"%.2n"_s);
}

TEST(BalanceGridTest, ShrinkingTheGridFreesTheCellObjectsOfWhatIsDropped)
{
    auto grid = makeGrid(4, 4);
    // The loops fill the nine data cells with row * 10 + column, so each value tells where it came
    // from.
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 4; ++c)
            grid->SetCellValue(c, r, r * 10 + c);
    EXPECT_EQ(grid->CellObjectCount(), 9);
    // Dropping column 3 takes three objects and leaves six; keeping only row 1 then leaves the two
    // in columns 1 and 2. Growing again must not bring the dropped ones back, while cell (2, 1)
    // still holds 12.
    grid->SetColCount(3);
    EXPECT_EQ(grid->CellObjectCount(), 6);
    grid->SetRowCount(2);
    EXPECT_EQ(grid->CellObjectCount(), 2);
    grid->SetColCount(5);
    grid->SetRowCount(5);
    EXPECT_FALSE(grid->HasCellObject(3, 1));
    EXPECT_EQ(grid->GetCellValue(2, 1), 12);
    // a freed object comes back clean
    grid->SetFrameTop(4, 4, 3);
    EXPECT_FALSE(grid->GetCellObject(4, 4)->HasValue);
    EXPECT_EQ(grid->GetCellObject(4, 4)->Value, 0);
}

TEST(BalanceGridTest, CellResultListIsCreatedOnFirstRequest)
{
    TCellObject cell;
    EXPECT_FALSE(cell.HasResultList());
    // The first request creates the list and later ones return the same list, so a pointer
    // obtained earlier stays usable between calls.
    TResultList *list = cell.GetResultList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(cell.GetResultList(), list);
    // the results do not count for the default state
    EXPECT_TRUE(cell.IsDefault());
}

// A balance cell over twenty companies keeps an item per company (the company, the account and
// the value, as the queries fill them): a report of 100,000 rows by 20 columns so holds some
// 4 million of them, which must fit in memory. A name given to an item is counted with it.
TEST(BalanceGridTest, ACellWithAResultItemPerCompanyHoldsAtMostAThousandBytes)
{
    constexpr int kCompanies = 20;
    TCellObject cell;
    // The size is taken before the list exists, so that the lower bound further down proves the
    // items are counted at all: at least 20 * 8 bytes must have been added.
    const std::size_t bare = cell.HeldBytes();
    TResultList *list = cell.GetResultList();
    // Reserving the exact number keeps the spare room of a growing list out of the measurement.
    // With 20 items the limit of 1000 leaves at most 50 bytes for each, cell included.
    list->Reserve(kCompanies);
    for (int company = 1; company <= kCompanies; ++company) {
        TResultListItem item;
        item.CompanyNo = company;
        item.AccountNo = 50000;
        item.Value = company * 12.5;
        list->Add(std::move(item));
    }
    ASSERT_EQ(list->Count(), kCompanies);
    EXPECT_GT(cell.HeldBytes(), bare + kCompanies * sizeof(double));
    EXPECT_LE(cell.HeldBytes(), 1000u);

    const std::size_t before = cell.HeldBytes();
    // Naming one item has to raise the reported size and leave its neighbour without a name.
    list->Items(3)->SetAccountName(u"Konto 50000"_s);
    EXPECT_GT(cell.HeldBytes(), before);
    EXPECT_EQ(list->Items(3)->AccountName(), u"Konto 50000"_s);
    EXPECT_EQ(list->Items(4)->AccountName(), QString());
}

// The rarely used attributes (thresholds, note, result list) sit apart from the others:
// each one set and cleared alone must leave the other attributes and the default state as
// they were.
TEST(BalanceGridTest, RarelyUsedAttributesSetAndClearedKeepTheCellState)
{
    struct Case
    {
        // Called with true it gives the attribute a value other than the default, and with false
        // it puts the default back.
        const char *name;
        std::function<void(TBalanceGrid &, bool)> set;
    };
    const std::vector<Case> cases = {
        {"note", [](TBalanceGrid &g, bool on) { g.SetNote(2, 2, on ? u"Prüfen"_s : QString()); }},
        {"yellow", [](TBalanceGrid &g, bool on) { g.SetYellowThreshold(2, 2, on ? 1.5 : 0); }},
        {"red", [](TBalanceGrid &g, bool on) { g.SetRedThreshold(2, 2, on ? -3 : 0); }},
        {"bar group", [](TBalanceGrid &g, bool on) { g.SetBarGroup(2, 2, on ? 17 : 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(4, 4);
        // alone: the object comes and goes with the attribute
        c.set(*grid, true);
        EXPECT_TRUE(grid->HasCellObject(2, 2));
        EXPECT_TRUE(grid->Changed());
        c.set(*grid, false);
        EXPECT_FALSE(grid->HasCellObject(2, 2));
        EXPECT_EQ(grid->CellObjectCount(), 0);

        // beside a value and a format: clearing it keeps both
        grid->SetCellValue(2, 2, 42);
        grid->SetNumberFormat(2, 2, 4);
        c.set(*grid, true);
        c.set(*grid, false);
        ASSERT_TRUE(grid->HasCellObject(2, 2));
        EXPECT_EQ(grid->GetCellValue(2, 2), 42);
        EXPECT_EQ(grid->GetNumberFormat(2, 2), 4);
        EXPECT_TRUE(grid->GetNote(2, 2).isEmpty());
        EXPECT_EQ(grid->GetYellowThreshold(2, 2), 0);
        EXPECT_EQ(grid->GetRedThreshold(2, 2), 0);
        EXPECT_EQ(grid->GetBarGroup(2, 2), 0);

        // a freed object that carried it comes back from the pool clean
        c.set(*grid, true);
        // NaN takes the stored 42 away and the format goes back to 0, so the rare attribute is the
        // last thing holding the object, and clearing it is what frees the object.
        grid->SetCellValue(2, 2, std::numeric_limits<double>::quiet_NaN());
        grid->SetNumberFormat(2, 2, 0);
        c.set(*grid, false);
        EXPECT_FALSE(grid->HasCellObject(2, 2));
        // The back colour asks for a new object in another cell, which may be the one just freed.
        // Whatever the earlier cell had set must not appear in it.
        grid->SetBackColor(3, 3, 0x00FF00);
        EXPECT_TRUE(grid->GetNote(3, 3).isEmpty());
        EXPECT_EQ(grid->GetYellowThreshold(3, 3), 0);
        EXPECT_EQ(grid->GetRedThreshold(3, 3), 0);
        EXPECT_EQ(grid->GetBarGroup(3, 3), 0);
        EXPECT_FALSE(grid->GetCellObject(3, 3)->HasResultList());
    }
}

TEST(BalanceGridTest, ResultListOutlivesClearingTheNoteAndIsNotCopied)
{
    TCellObject cell;
    cell.SetNote(u"Prüfen"_s);
    cell.SetYellowThreshold(2);
    // The list is requested while the note and the threshold are set, and both are cleared
    // afterwards. The list has to stay at the same address, although the cell counts as default
    // again.
    TResultList *list = cell.GetResultList();
    cell.SetNote(QString());
    cell.SetYellowThreshold(0);
    EXPECT_TRUE(cell.IsDefault());
    ASSERT_TRUE(cell.HasResultList());
    EXPECT_EQ(cell.GetResultList(), list);

    // the attributes are copied, the result list stays with its cell
    TCellObject source;
    source.SetNote(u"Hinweis"_s);
    source.SetRedThreshold(-1);
    source.SetBarGroup(4);
    source.SetReserved(9);
    source.SetValue(7);
    // The target already has its own list and the source has none, so copying shows both
    // directions: the target's list is neither replaced nor dropped, and the source does not gain
    // one.
    cell.AssignAttributes(source);
    EXPECT_EQ(cell.Note(), u"Hinweis"_s);
    EXPECT_EQ(cell.RedThreshold(), -1);
    EXPECT_EQ(cell.YellowThreshold(), 0);
    EXPECT_EQ(cell.BarGroup(), 4);
    EXPECT_EQ(cell.Reserved(), 9);
    EXPECT_EQ(cell.Value, 7);
    EXPECT_EQ(cell.GetResultList(), list);
    EXPECT_FALSE(source.HasResultList());
    // copying a plain cell clears them again
    TCellObject plain;
    cell.AssignAttributes(plain);
    EXPECT_TRUE(cell.Note().isEmpty());
    EXPECT_EQ(cell.RedThreshold(), 0);
    EXPECT_EQ(cell.Reserved(), 0);
    EXPECT_TRUE(cell.IsDefault());
    EXPECT_EQ(cell.GetResultList(), list);

    // Reset, unlike copying from a plain cell, removes the result list too, so the pointer held
    // above must not be used from here on.
    cell.Reset();
    EXPECT_FALSE(cell.HasResultList());
}

// ---- sizes ------------------------------------------------------------------------------------

TEST(BalanceGridTest, MillimetresAndPixelsRoundTrip)
{
    auto grid = makeGrid(3, 3);
    // Pixels are whole numbers and millimetres are not. Converting there and back must land on the
    // same pixel for each resolution and zoom, or sizes would drift a little with each conversion.
    for (const int dpi : {96, 120, 144, 72}) {
        grid->SetPixelsPerInch(dpi);
        for (const double zoom : {1.0, 1.5, 0.75}) {
            grid->SetZoomFactor(zoom);
            for (const int px : {0, 1, 7, 37, 96, 1000}) {
                SCOPED_TRACE(testing::Message() << dpi << " dpi, zoom " << zoom << ", " << px);
                EXPECT_EQ(grid->MMToPixels(grid->PixelsToMM(px)), px);
            }
        }
    }
    grid->SetPixelsPerInch(96);
    grid->SetZoomFactor(1);
    // One inch is 25.4 mm, so it measures 96 pixels at 96 dpi and 192 at zoom 2.
    EXPECT_EQ(grid->MMToPixels(25.4), 96);
    EXPECT_DOUBLE_EQ(grid->PixelsToMM(96), 25.4);
    grid->SetZoomFactor(2);
    EXPECT_EQ(grid->MMToPixels(25.4), 192);
    // printing measures at zoom 1
    grid->SetPrinting(true);
    EXPECT_EQ(grid->MMToPixels(25.4), 96);
    grid->SetPrinting(false);
    // a damaged size gives no pixel, not an overflow
    EXPECT_EQ(grid->MMToPixels(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(grid->MMToPixels(1e300), 0);
    // A resolution of 0 would leave PixelsToMM with nothing to divide by, so it is not taken over;
    // the grid still reads 96.
    grid->SetPixelsPerInch(0);
    EXPECT_EQ(grid->PixelsPerInch(), 96);
}

TEST(BalanceGridTest, ColumnWidthsAndRowHeightsAreMillimetres)
{
    auto grid = makeGrid(3, 3);
    grid->SetPixelsPerInch(96);
    // The width is kept in millimetres and the pixels are worked out from it: 25.4 mm gives 96
    // pixels, then 48 at zoom 0.5, while the stored 25.4 stays exact. A zoom therefore loses
    // nothing.
    grid->SetColWidthMM(1, 25.4);
    EXPECT_EQ(grid->ColWidths(1), 96);
    EXPECT_TRUE(grid->Changed());
    grid->SetZoomFactor(0.5);
    EXPECT_EQ(grid->ColWidths(1), 48);
    EXPECT_EQ(grid->GetColWidthMM(1), 25.4);
    // The width list has one entry more than the grid has columns, so with three columns index 3
    // is still valid and reads 0. Only -1 and 4 are outside and answer -1.
    EXPECT_EQ(grid->GetColWidthMM(-1), -1);
    EXPECT_EQ(grid->GetColWidthMM(4), -1);
    EXPECT_EQ(grid->GetColWidthMM(3), 0); // count + 1 entries
    EXPECT_EQ(grid->GetRowHeightMM(4), -1);
    // The column width has set the flag, so it is cleared first; otherwise the check that a row
    // height of 0 changes nothing would mean nothing.
    SetGridChanged(*grid, false);
    grid->SetRowHeightMM(2, 0);
    EXPECT_FALSE(grid->Changed());
    // a new row object with AutoHeight sizes its row (at zoom 0.5 too)
    auto row = std::make_unique<TRowObject>();
    row->SetCaption(u"Umsatz"_s);
    // The height is read before the object is handed over, because after the move the local
    // pointer is empty. The row gets its object at zoom 0.5, and back at zoom 1 it must be exactly
    // this high.
    const int height = row->Height();
    grid->SetRowObject(2, std::move(row));
    grid->SetZoomFactor(1);
    EXPECT_EQ(grid->RowHeights(2), height);
}

// ---- objects in slots ---------------------------------------------------------------------------

namespace {

// A column derived from the base class only, with a heading that shows its own column number. The
// static counter records each destruction, which lets the test see when the grid frees an object;
// a test that uses it has to set it to 0 first.
class TTestColumn : public TColObjectBase
{
public:
    using TColObjectBase::TColObjectBase;
    ~TTestColumn() override { ++destroyed; }
    QString Headline() const override { return u"Spalte %1"_s.arg(TheCol()); }
    static inline int destroyed = 0;
};

} // namespace

TEST(BalanceGridTest, GridOwnsItsColumnObjectsAndRefreshesTheirHeadings)
{
    TTestColumn::destroyed = 0;
    {
        auto grid = makeGrid(4, 3);
        grid->SetColObject(2, std::make_unique<TTestColumn>());
        EXPECT_TRUE(grid->Changed());
        // outside: a programming error, and the object is freed at once
        static TBalanceGrid *outside = nullptr;
        outside = grid.get();
        // The macro expects the soft assertion to report a failure and turns that into a pass. The
        // grid has already taken the pointer, so it must free the refused object, and the counter
        // goes to 1.
        EXPECT_NONFATAL_FAILURE(outside->SetColObject(9, std::make_unique<TTestColumn>()),
                                "soft assertion failed");
        EXPECT_EQ(TTestColumn::destroyed, 1);
        ASSERT_NE(grid->GetColObjectBase(2), nullptr);
        EXPECT_EQ(grid->GetColObjectBase(2)->TheCol(), 2);
        EXPECT_EQ(grid->GetColObjectBase(2)->Grid(), grid.get());
        // GetColObject answers only for a TColObject, so a column of another class reads as null
        // there and has to be fetched with GetColObjectBase.
        EXPECT_EQ(grid->GetColObject(2), nullptr); // no TColObject behind it
        // The refresh writes each object's Headline into row 0; column 1 has no object and its
        // heading stays empty.
        grid->UpdateColHeaders();
        EXPECT_EQ(grid->Cells(2, 0), u"Spalte 2"_s);
        EXPECT_TRUE(grid->Cells(1, 0).isEmpty());
        // Taking hands the ownership to the caller and empties the slot without destroying
        // anything. Put into column 3, the object belongs to the grid again and goes with that
        // column when the count shrinks to 3.
        auto taken = grid->TakeColObject(2);
        EXPECT_EQ(grid->GetColObjectBase(2), nullptr);
        grid->SetColObject(3, std::move(taken));
        grid->SetColCount(3); // drops column 3 with its object
        // Checked while the grid is still alive, so the second destruction must come from dropping
        // the column and not from the grid's destructor.
        EXPECT_EQ(TTestColumn::destroyed, 2);
    }
}

// Putting an object into a slot outside the grid or taking one from there is a programming
// error: a soft assertion, and the grid stays as it was.
TEST(BalanceGridTest, ObjectSlotsOutsideTheGridAreProgrammingErrors)
{
    static std::unique_ptr<TBalanceGrid> grid;
    static std::unique_ptr<TRowObject> takenRow;
    static std::unique_ptr<TColObjectBase> takenColumn;
    grid = makeGrid(3, 3);
    // Index 3 is the first one past a grid of three rows, and -1 lies just before it. Both ends
    // are tried for putting and for taking, and a failed take has to return null.
    EXPECT_NONFATAL_FAILURE(grid->SetRowObject(3, std::make_unique<TRowObject>(grid.get())),
                            "soft assertion failed");
    EXPECT_NONFATAL_FAILURE(grid->SetRowObject(-1, nullptr), "soft assertion failed");
    EXPECT_NONFATAL_FAILURE(takenRow = grid->TakeRowObject(3), "soft assertion failed");
    EXPECT_EQ(takenRow, nullptr);
    EXPECT_NONFATAL_FAILURE(takenColumn = grid->TakeColObject(-1), "soft assertion failed");
    EXPECT_EQ(takenColumn, nullptr);
    EXPECT_FALSE(grid->Changed());
    EXPECT_EQ(grid->RowCount(), 3);
    // The grid is held in a static variable, so it is released here and does not live on until the
    // program ends.
    grid.reset();
}

TEST(BalanceGridTest, TrafficLightBlockIs88BytesAndReadsBack)
{
    TTrafficLights lights = TTrafficLights::Defaults();
    EXPECT_EQ(lights.Count, 3);
    EXPECT_EQ(lights.Levels[0].Threshold, 1000);
    EXPECT_EQ(lights.Levels[0].Color, 0xD8FFD8);
    EXPECT_EQ(lights.Levels[4].Color, 0xFFD8FF);
    EXPECT_EQ(lights.Levels[5].Color, 0);
    const QByteArray bytes = lights.ToBytes();
    // The size is 8 bytes of header and ten levels of 8 bytes each: 8 + 10 * 8 = 88.
    ASSERT_EQ(bytes.size(), 88);
    // The lengths are given because the expected bytes contain zeros, at which a plain string
    // literal would end. Numbers are stored with the low byte first: the count 3 is 03 00 00 00,
    // and the threshold 1000, hex 3E8, is E8 03 00 00.
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("\0\0\0\0", 4));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\3\0\0\0", 4));
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("\xE8\x03\0\0\xD8\xFF\xD8\0", 8));
    lights.Relative = true;
    // The last level lies far beyond the count of 3. It has to survive the round trip as well,
    // since the block holds all ten levels whatever the count says.
    lights.Levels[9] = {-5, 0x123456};
    TTrafficLights back;
    ASSERT_TRUE(back.FromBytes(lights.ToBytes()));
    EXPECT_EQ(back, lights);
    // a block of another size changes nothing
    EXPECT_FALSE(back.FromBytes(bytes.left(87)));
    EXPECT_EQ(back, lights);
}

// A busy flag is set for a scope and given back the value it had, also when an exception
// leaves the scope and when scopes nest; a new grid is loading until EndLoading.
TEST(BalanceGridTest, BusyFlagsAreSetForAScopeAndGivenBack)
{
    // Built without makeGrid, which would end the loading: the first case expects the Loading flag
    // to be still set.
    TBalanceGrid grid;
    // Each flag is read through its own getter and through Flag(), so an entry wired to the wrong
    // flag would show. The last member is the state in a new grid, true only for Loading and
    // PaintingEnabled.
    const struct
    {
        TBalanceFlag flag;
        bool (TBalanceGrid::*read)() const;
        bool before;
    } cases[] = {
        {TBalanceFlag::Loading, &TBalanceGrid::Loading, true},
        {TBalanceFlag::Calculating, &TBalanceGrid::Calculating, false},
        {TBalanceFlag::Moving, &TBalanceGrid::Moving, false},
        {TBalanceFlag::Zooming, &TBalanceGrid::Zooming, false},
        {TBalanceFlag::InsertingRows, &TBalanceGrid::InsertingRows, false},
        {TBalanceFlag::InsertingColumn, &TBalanceGrid::InsertingColumn, false},
        {TBalanceFlag::DeletingRows, &TBalanceGrid::DeletingRows, false},
        {TBalanceFlag::DeletingColumns, &TBalanceGrid::DeletingColumns, false},
        {TBalanceFlag::PaintingEnabled, &TBalanceGrid::PaintingEnabled, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.flag));
        EXPECT_EQ((grid.*c.read)(), c.before);
        EXPECT_EQ(grid.Flag(c.flag), c.before);
        try {
            const TBalanceFlagScope outer(grid, c.flag, !c.before);
            EXPECT_EQ((grid.*c.read)(), !c.before);
            {
                // The inner scope sets the opposite of the outer one. At its end the flag must
                // return to the outer scope's value, not to the one the grid started with.
                const TBalanceFlagScope inner(grid, c.flag, c.before);
                EXPECT_EQ((grid.*c.read)(), c.before);
            }
            EXPECT_EQ((grid.*c.read)(), !c.before);
            // The exception leaves the block while the outer scope is still open, so its
            // destructor restores the flag during unwinding, before the check after the catch.
            throw Exception(u"Abbruch"_s);
        } catch (const Exception &) {
        }
        EXPECT_EQ((grid.*c.read)(), c.before);
    }
    grid.EndLoading();
    EXPECT_FALSE(grid.Loading());
}

TEST(BalanceGridTest, PublishedPropertiesAreQtProperties)
{
    TBalanceGrid grid;
    // indexOfProperty gives a negative number for an unknown name, so the sign alone tells whether
    // a property exists.
    const QMetaObject *meta = grid.metaObject();
    for (const char *name : {"ColorInvalidData", "ReportType", "SingleLineFilter", "BasisPeriode",
                             "BaseDate", "BaseCurrency", "MayEdit"})
        EXPECT_GE(meta->indexOfProperty(name), 0) << name;
    // the plain stored settings are properties of the settings value
    const QMetaObject &settings = TBalanceReportSettings::staticMetaObject;
    for (const char *name :
         {"ReportName", "Lock_PasswordLoad", "UseKonzernkonto", "ShowPage", "LevelIndent",
          "HeaderLines", "ShowOutline", "PrintLevel", "PrintScale"}) {
        // Each of these names must belong to the settings value and be absent from the grid, so
        // that a setting has a single place where it is declared.
        EXPECT_GE(settings.indexOfProperty(name), 0) << name;
        EXPECT_LT(meta->indexOfProperty(name), 0) << name;
    }
    // A property that is not stored is meant to be skipped when the grid is written out: both are
    // states of the running grid and not part of the report.
    EXPECT_FALSE(meta->property(meta->indexOfProperty("Changed")).isStored());
    EXPECT_FALSE(meta->property(meta->indexOfProperty("SmartCursor")).isStored());
}

/*
 * Checks the table of activity titles and the two lookups that turn an id into a title or a code.
 * An id is the row's position in the table, and row 0 holds "unbekannt" with code 0, which is also
 * the answer for an id outside the table. The last test compares the other rows with
 * kldb2010-titles.tsv.
 */
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"

#include "TableFile.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QChar NoBreakSpace(0x00A0);

}

TEST(Taetigkeitsschluessel2010Test, TitleOfAnActivityId)
{
    // Taken from the table, so the cases for the last id and for the first id past it follow when
    // the table grows.
    const int count = int(Taetigkeitsschluessel2010().size());
    const std::pair<int, QString> cases[] = {
        {0, u"unbekannt"_s},
        {1, u"Offizier - Geoinformationsdienst\u00A0"_s},
        {count - 1, u"Museumsleiter/in\u00A0"_s},
        {count, u"unbekannt"_s},
        {-1, u"unbekannt"_s},
        {std::numeric_limits<int>::max(), u"unbekannt"_s},
        {std::numeric_limits<int>::min(), u"unbekannt"_s},
    };
    for (const auto &[id, title] : cases)
        EXPECT_EQ(TaetigkeitsBezeichnungOf(id), title) << id;

    const std::pair<int, int> codes[] = {
        {0, 0}, {1, 1104}, {count - 1, 94794}, {count, 0}, {-1, 0}};
    for (const auto &[id, code] : codes)
        EXPECT_EQ(TaetigkeitsschluesselOf(id), code) << id;
}

TEST(Taetigkeitsschluessel2010Test, TableHoldsEveryTitleOfItsListGroupedByCode)
{
    const QList<QStringList> rows = ReadTableFile(u"kldb2010-titles.tsv"_s);
    const auto table = Taetigkeitsschluessel2010();
    // The list has no line for row 0, so the table is one longer and list line i belongs to table
    // row i + 1.
    ASSERT_EQ(qsizetype(table.size()), rows.size() + 1);
    ASSERT_GT(rows.size(), 18000);

    EXPECT_EQ(table[0].Nummer, 0);
    EXPECT_EQ(table[0].Schluessel, 0);
    EXPECT_EQ(QString::fromUtf16(table[0].Bezeichnung), u"unbekannt"_s);

    int previous = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TTaetigkeitsschluesselRec &rec = table[size_t(i + 1)];
        const QString title = QString::fromUtf16(rec.Bezeichnung);
        ASSERT_EQ(rows[i].size(), 2) << i;
        EXPECT_EQ(rec.Nummer, i + 1);
        EXPECT_EQ(rec.Schluessel, rows[i][0].toInt()) << i;
        EXPECT_EQ(title, rows[i][1] + NoBreakSpace) << i;
        // exactly one non-breaking space, at the end
        EXPECT_EQ(title.count(NoBreakSpace), 1) << i;
        // Neighbouring titles may share a code, so equal codes pass and only a falling one fails.
        EXPECT_GE(rec.Schluessel, previous) << "grouped by ascending code, row " << i;
        EXPECT_GE(rec.Schluessel, 1104);
        EXPECT_LE(rec.Schluessel, 99999);
        previous = rec.Schluessel;
    }
}

/*
 * Checks that filling the shared table names for a database type writes a default only where a
 * name is still empty, and that the names live in one shared set, so every fill works on whatever
 * the previous step left behind.
 */
#include "foundation/SharedTableNames.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SharedTableNamesTest, FillsOnlyEmptyNamesWithTheKindsDefaults)
{
    FillEmptySharedTableNames(dtTransoft);
    EXPECT_EQ(SharedTableNames().Rechnungen, u"FBPXR"_s);
    EXPECT_EQ(SharedTableNames().Bemerkungen, u"FBPXB"_s);
    EXPECT_EQ(SharedTableNames().Kassen, u"FBPXK"_s);
    EXPECT_EQ(SharedTableNames().WaehrDef, u"FBPXW"_s);
    EXPECT_EQ(SharedTableNames().Anschrift, u"FBKRA"_s);

    // Without this reset the names filled for dtTransoft would count as set, and the dtMySQL fill
    // below would leave them alone.
    ResetSharedTableNames();
    EXPECT_TRUE(SharedTableNames().Rechnungen.isEmpty());
    SharedTableNames().Rechnungen = u"LMRechnungen"_s;
    SharedTableNames().Bemerkungen = u"LMBemerkungen"_s;
    FillEmptySharedTableNames(dtMySQL);
    EXPECT_EQ(SharedTableNames().Rechnungen, u"LMRechnungen"_s);
    EXPECT_EQ(SharedTableNames().Bemerkungen, u"LMBemerkungen"_s);
    EXPECT_EQ(SharedTableNames().Kassen, u"PXKassen"_s);
    EXPECT_EQ(SharedTableNames().WaehrDef, u"PXWaehrDef"_s);
    EXPECT_EQ(SharedTableNames().Anschrift, u"KRAnschrift"_s);

    ResetSharedTableNames();
    FillEmptySharedTableNames(dtTransoftServer);
    EXPECT_EQ(SharedTableNames().Rechnungen, u"FBPXR"_s);
}

} // namespace

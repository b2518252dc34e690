#include "balancepanel/uBalancePanelRowObjects.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(RowObjectTest, KindNames)
{
    EXPECT_EQ(RowTypeLongName(0), u"Kontenzeile"_s);
    EXPECT_EQ(RowTypeShortName(27), u"Kassen"_s);
    EXPECT_TRUE(RowTypeLongName(28).isEmpty());
}

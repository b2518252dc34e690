#include "balancepanel/uBalancePanel.h"

#include <gtest/gtest.h>

TEST(BalanceGridTest, NewGridHasTwoRowsTwoColumnsAndIsUnchanged)
{
    TBalanceGrid grid;
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_FALSE(grid.Changed());
    EXPECT_FALSE(grid.MayEdit());
    ASSERT_NE(grid.GetRowObject(1), nullptr);
    EXPECT_EQ(grid.GetRowObject(1)->TheRow(), 1);
}

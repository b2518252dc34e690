/*
 * Checks that an exception caught as its base class still reports where it was raised and its own
 * class name.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionTest, ExceptionKnowsWhereItWasRaised)
{
    try {
        throw EConvertError(QStringLiteral("x"));
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Location().contains(QStringLiteral("ExceptionTest.cpp:")));
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}

} // namespace

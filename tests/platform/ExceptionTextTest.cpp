/*
 * Checks that ExceptionText gives the message of the program's own exceptions and, for others,
 * what() read as UTF-8.
 */
#include "platform/ExceptionText.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(ExceptionTextTest, TextOfAnyException)
{
    // ours give their message (also one set after raising), others what()
    EReadError own(QStringLiteral("Ungültiger Wert"));
    own.SetMessage(QStringLiteral("Datei beschädigt: Ärger"));
    const std::runtime_error other("disk full \xc3\xa4");
    const std::bad_alloc memory;
    EXPECT_EQ(ExceptionText(own), QStringLiteral("Datei beschädigt: Ärger"));
    // The static type is only std::exception here, so the message has to be found through the
    // object's dynamic type.
    EXPECT_EQ(ExceptionText(static_cast<const std::exception &>(own)),
              QStringLiteral("Datei beschädigt: Ärger"));
    EXPECT_EQ(ExceptionText(other), QStringLiteral("disk full ä"));
    EXPECT_EQ(ExceptionText(memory), QString::fromUtf8(memory.what()));
}

/*
 * Checks the Cp1252 and Cp850 converters in both directions against known bytes, over the whole
 * byte range, and with a character Cp1252 lacks.
 */
#include "platform/Codepages.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kUmlautsCp1252("\xC4\xD6\xDC\xE4\xF6\xFC\xDF\x80", 8);
const QString kUmlauts = QStringLiteral("ÄÖÜäöüß€");

TEST(CodepagesTest, Cp1252DecodesUmlautsAndEuro)
{
    EXPECT_EQ(Cp1252::toUnicode(kUmlautsCp1252), kUmlauts);
    EXPECT_EQ(Cp1252::fromUnicode(kUmlauts), kUmlautsCp1252);
}

TEST(CodepagesTest, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Holds only if all 256 bytes decode to distinct characters, even those such as 0x81 that
    // Windows-1252 leaves unassigned.
    EXPECT_EQ(Cp1252::fromUnicode(Cp1252::toUnicode(all)), all);
    EXPECT_EQ(Cp850::fromUnicode(Cp850::toUnicode(all)), all);
}

TEST(CodepagesTest, Cp850PlacesUmlautsWhereDosHasThem)
{
    EXPECT_EQ(Cp850::fromUnicode(QStringLiteral("äöüÄÖÜß")),
              QByteArray("\x84\x94\x81\x8E\x99\x9A\xE1"));
    // Byte 0xC4 is a box-drawing line here but Ä in Cp1252.
    EXPECT_EQ(Cp850::toUnicode(QByteArray("\xB3\xC4", 2)), QStringLiteral("│─"));
}

TEST(CodepagesTest, UnmappableCharacterBecomesReplacement)
{
    EXPECT_EQ(Cp1252::fromUnicode(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    EXPECT_EQ(Cp1252::fromUnicode(QStringLiteral("\u4E2D"), '_'), QByteArray("_"));
    EXPECT_FALSE(Cp1252::canEncode(QChar(0x4E2D)));
    EXPECT_TRUE(Cp1252::canEncode(QChar(0x20AC)));
}

} // namespace

/*
 * Checks that a text with marked names comes back with the stored values put in, one name after
 * another in the order the names were first set. Because a later pass also searches values already
 * inserted, the order of the SetParam calls decides whether a mark inside a value is replaced.
 */
#include "foundation/cStringWithParams.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(StringWithParamsTest, ReplacesKnownTokensOnce)
{
    TStringWithParams params;
    params.SetParamInt(u"VonJahr"_s, 2024);
    // VonJahr was set first, so its pass is over when this value goes in, and the {VonJahr} it
    // brings along stays.
    params.SetParam(u"Selbst"_s, u"{Selbst}{VonJahr}"_s);
    params.SetParam(u"Leer"_s, QString());
    const struct
    {
        QString text, result;
    } cases[] = {
        {u"Umsatz {VonJahr}/{VonJahr}"_s, u"Umsatz 2024/2024"_s},
        {u"{Unbekannt} {VonJahr}"_s, u"{Unbekannt} 2024"_s},
        // a value holding its own token is inserted once; a later name is searched in
        // the whole text, values included
        {u"{Selbst}"_s, u"{Selbst}{VonJahr}"_s},
        {u"a{Leer}b"_s, u"ab"_s},
        {u"{vonjahr}"_s, u"{vonjahr}"_s}, // names are compared exactly
        {u"VonJahr"_s, u"VonJahr"_s},
        {u"{VonJahr"_s, u"{VonJahr"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(params.ReplaceParams(c.text), c.result) << c.text.toStdString();

    TStringWithParams order; // the later name is searched after the earlier one's values went in
    order.SetParam(u"A"_s, u"{B}"_s);
    order.SetParam(u"B"_s, u"x"_s);
    EXPECT_EQ(order.ReplaceParams(u"{A}"_s), u"x"_s);

    // The marks are fields read at replacement time; once changed, braces are ordinary text.
    params.ParamBegin = u"<"_s;
    params.ParamEnd = u">"_s;
    EXPECT_EQ(params.ReplaceParams(u"<VonJahr> {VonJahr}"_s), u"2024 {VonJahr}"_s);
}

TEST(StringWithParamsTest, KeepsNamesWithTheirIds)
{
    TStringWithParams params;
    params.SetParam(u"B"_s, u"1"_s);
    params.SetParam(u"A"_s, u"2"_s);
    // Setting B again overwrites its value in place: it keeps id 0 and is not listed twice.
    params.SetParam(u"B"_s, u"3"_s);
    EXPECT_EQ(params.GetParamNames(), (QStringList{u"B"_s, u"A"_s}));
    EXPECT_EQ(params.GetParam(u"B"_s), u"3"_s);
    EXPECT_EQ(params.ParamId(u"B"_s), 0);
    EXPECT_EQ(params.ParamId(u"A"_s), 1);
    EXPECT_EQ(params.GetParam(u"C"_s), QString());
    // Id 0 is taken by the first name, so an unknown name gives -1.
    EXPECT_EQ(params.ParamId(u"C"_s), -1);
    params.ClearParams();
    EXPECT_TRUE(params.GetParamNames().isEmpty());
    EXPECT_EQ(params.ReplaceParams(u"{B}"_s), u"{B}"_s);
}

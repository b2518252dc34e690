#pragma once

// Constant tables of the report objects.

#include <QtCore/QStringView>

#include <array>

// The letters that open an object item in the text form of account ranges ("!A-…"), by
// object kind 0 to 9. Entry 0 is empty; case matters ("S" and "s" are different kinds).
inline constexpr std::array<QStringView, 10> AccountKindLetters = {
    u"", u"A", u"C", u"S", u"s", u"c", u"t", u"u", u"p", u"q",
};

// The kind whose letter the text begins with; -1 when it begins with none.
int AccountKindOfLetter(QStringView text);

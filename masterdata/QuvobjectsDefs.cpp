#include "masterdata/QuvobjectsDefs.h"

int AccountKindOfLetter(QStringView text)
{
    if (text.isEmpty())
        return -1;
    // the first equal entry in index order; the empty entry 0 equals no character
    for (int kind = 0; kind < int(AccountKindLetters.size()); ++kind) {
        const QStringView letter = AccountKindLetters[size_t(kind)];
        if (!letter.isEmpty() && letter.front() == text.front())
            return kind;
    }
    return -1;
}

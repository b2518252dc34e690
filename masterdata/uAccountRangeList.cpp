/*
 * Writes one account range as text, with the company in brackets, the sign and the bounds; the
 * trailing separator lets a caller build a whole list by plain appending.
 */
#include "masterdata/uAccountRangeList.h"

using namespace Qt::Literals::StringLiterals;

QString AccountRangeText(int Company, int AccountFrom, int AccountTo, quint8 Rule)
{
    QString text;
    if (Company > 0)
        text += u'[' + QString::number(Company) + u"] "_s;
    // Just the two low bits decide the sign.
    switch (Rule & 3) {
    case 1:
        text += u'+';
        break;
    case 2:
        text += u'-';
        break;
    case 3:
        text += u'±';
        break;
    default:
        break;
    }
    text += QString::number(AccountFrom);
    if (AccountTo != AccountFrom)
        text += u" - "_s + QString::number(AccountTo);
    text += u"; "_s;
    return text;
}

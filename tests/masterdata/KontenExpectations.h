#pragma once

// What the fixture's accounts should read as, worked out from the fixture's rows.

#include "fixtures/SuiteDatabase.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include <QtCore/QList>
#include <QtCore/QSet>

#include <algorithm>

namespace KontenExpectations {

inline QList<int> numbersOf(const TKontenList &list)
{
    QList<int> result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list.Items(i)->Kontonummer);
    return result;
}

// The personal accounts of the fixture that have an address: their own one under the
// composed key, or, for a company that shares addresses, the shared one their matchcode
// names. Ascending, as the readers sort.
inline QList<int> accountsWithAddress(const SuiteDb::TSuiteDatabase &b, int firma, int satzart,
                                      bool shares)
{
    QSet<QString> keys;
    for (const QVariantMap &row : b.Table(QStringLiteral("Anschrift")).Rows)
        keys.insert(row.value(QStringLiteral("Anschriften_SL")).toString());
    QList<int> result;
    for (const QVariantMap &row : b.Table(QStringLiteral("Personenkonto")).Rows) {
        if (row.value(QStringLiteral("Firmennummer")).toInt() != firma ||
            row.value(QStringLiteral("Perskto_SA")).toString() != QString::number(satzart))
            continue;
        const int nummer = row.value(QStringLiteral("Perskto_NR")).toInt();
        const QString own = QStringLiteral("%1%2%2%3")
                                .arg(firma, 3, 10, QLatin1Char('0'))
                                .arg(satzart)
                                .arg(nummer, 8, 10, QLatin1Char('0'));
        const bool sharedRef = row.value(QStringLiteral("Anschriftsverb_Art")).toInt() == 0;
        const bool found = shares && sharedRef
                               ? keys.contains(row.value(QStringLiteral("Matchcode")).toString())
                               : keys.contains(own);
        if (found)
            result.append(satzart * 100000000 + nummer);
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace KontenExpectations

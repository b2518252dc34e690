/*
 * Looks up rows of the generated country table, by key with a binary search and by registration
 * code with a scan from the front.
 */
#include "personnelcost/data/uMorvekPwLaender.h"

#include "platform/SysUtils.h"

#include <algorithm>

QString CountryNameOf(int Key)
{
    const auto rows = MorvekPwLaender();
    // Relies on the ascending key order; for a missing key the search stops at the next larger
    // one, hence the equality test below.
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), Key,
                         [](const TMorvekPwLand &row, int key) { return row.Schluessel < key; });
    if (it == rows.end() || it->Schluessel != Key)
        return QString();
    return QString::fromUtf16(it->Land);
}

QString NationalityOfCountryCode(const QString &Code)
{
    const QString code = Trim(Code);
    if (code.isEmpty())
        return QString();
    for (const TMorvekPwLand &row : MorvekPwLaender()) {
        if (code == QStringView(row.Kennzeichen))
            return QString::fromUtf16(row.Nationalitaet);
    }
    return QString();
}

#pragma once

// A balance column whose single accounts come from a table instead of the database: each
// entry of Items is one account, numbered on from FirstAccount.

#include "balancepanel/uBalancePanelColObjects.h"
#include "masterdata/uBalancePanelDefs.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <utility>

class TTableRange : public TColObjRange
{
public:
    using TColObjRange::TColObjRange;
    QList<std::pair<QString, double>> Items;
    int FirstAccount = 1000;
    bool GetData(TRowObject *, TResultList &Results) override
    {
        int no = FirstAccount;
        for (const auto &[name, value] : Items) {
            auto item = std::make_unique<TResultListItem>();
            item->AccountNo = no++;
            item->SetAccountName(name);
            item->Value = value;
            Results.Add(std::move(item));
        }
        return true;
    }
};

#pragma once

// A payroll clerk signed in at client 1 with the right to view the payroll of the companies
// given, as the payroll readers and the evaluation's company right ask for it.

#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"

#include <QtCore/QList>

#include <memory>

inline void SignInPayrollClerk(const QList<int> &Companies)
{
    auto user = std::make_unique<TUserListItem>();
    user->Username = QStringLiteral("LOHN");
    user->SetUsergroup(QStringLiteral("PERSONAL"));
    for (int firma : Companies) {
        auto right = std::make_unique<TMORVEKRightListItem>();
        right->Mandant = 1;
        right->Applikation = QStringLiteral("PW");
        right->Firma = firma;
        right->ProgrammNr = PersonalstammProgrammNr;
        right->Berechtigung = {berView};
        user->Rights().Add(std::move(right));
    }
    user->Rights().RightsRead = true;
    SetCurrentUser(UserList().Add(std::move(user)));
    SetCurrentMandant(1);
}

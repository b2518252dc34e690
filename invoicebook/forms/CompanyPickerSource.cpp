/*
 * Connects the current company's lists with the pickers for cost objects and accounts. Both
 * functions read CompanyLists() at the time of the call, so they have to run again after a company
 * switch.
 */
#include "invoicebook/forms/CompanyPickerSource.h"

#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/uPersonenkontenThread.h"

TKSTKTRSource CompanyKSTKTRSource()
{
    TKSTKTRSource source;
    auto &subLists = CompanyLists().KSTSubLists;
    // Entry 0 of the sub-lists is skipped: Lists[0] points to subLists[1]. These are pointers into
    // the company's lists, not copies, so the source must not outlive them.
    for (std::size_t i = 0; i < source.Lists.size(); ++i)
        source.Lists[i] = &subLists[i + 1];
    const TProgramSettings &settings = ProgramSettings();
    source.AddOnCostAccounting = settings.UlxIntegration || settings.ObnIntegration;
    return source;
}

void ShowCompanyAccountsInPickers(TPersonenkontenThread *Reader)
{
    const TCompanyLists &lists = CompanyLists();
    AuswahlSachkonten() = lists.Sachkonten;
    AuswahlKreditoren() = lists.Kreditoren;
    AuswahlDebitoren() = lists.Debitoren;
    PersonenkontenThread() = Reader;
}

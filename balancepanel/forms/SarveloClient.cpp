#include "balancepanel/forms/SarveloClient.h"

#include "balancepanel/uSarveloVarG.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "personnelcost/data/uDataModuleHalvoni.h"

#include <QtCore/QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

// The personnel-cost program's index in the client set-up, whose settings the host shares.
constexpr int SharedProgramIndex = 2;

} // namespace

TSarveloClient::TSarveloClient() = default;

TSarveloClient::~TSarveloClient()
{
    if (fData)
        SetSarveloDatabase(nullptr);
}

bool TSarveloClient::Connect(const QStringList &Arguments)
{
    fReason.clear();
    InitKardoCFG(Arguments);
    // without a handed-over user the host logs nobody in (it has no login of its own)
    if (TKardoCFG().Username.trimmed().isEmpty()) {
        fReason = u"Es wurde kein Benutzer übergeben."_s;
        return false;
    }
    // the server folder and the ODBC check, as every program of the suite starts
    InitFilterUtilities(QCoreApplication::applicationFilePath(), Arguments);
    if (!AdjustToMandant(HalvoniSettingsSection(), HalvoniClientsSection(), SharedProgramIndex)) {
        fReason = u"Für diesen Rechner sind keine Mandantendaten eingerichtet."_s;
        return false;
    }
    if (!CurrentUser()) {
        fReason = u"Es wurde kein Benutzer übergeben."_s;
        return false;
    }
    auto data = std::make_unique<TdmHalvoni>();
    if (!data->dbHalvoni.Connected()) {
        fReason = data->ResultText().isEmpty()
                      ? u"Die Datenbank des Mandanten kann nicht geöffnet werden."_s
                      : data->ResultText();
        return false;
    }
    TDatabase *db = &data->dbHalvoni;
    InitFirmen32(QString(), varFiBu, db);
    InitKontenstamm32(QString(), varFiBu, db);
    InitKST32(QString(), varFiBu, db);
    fData = std::move(data);
    SetSarveloDatabase(db);
    TraceMsg(
        tkOpen, 0,
        u"Sarvelo: Mandant %1, Benutzer %2"_s.arg(CurrentMandant()).arg(CurrentUser()->Username));
    return true;
}

TDatabase *TSarveloClient::Database() const
{
    return fData ? &fData->dbHalvoni : nullptr;
}

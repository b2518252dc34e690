/*
 * Offers company numbers in a combo box, shows the name of the current one beside it and hands
 * back the chosen company in fResult. Each entry carries its position in FirmenList as item data,
 * or a marker for "alle", and chosenCompany turns that back into a list item for both the name
 * label and the OK button. OK asks MayUseCompany before it closes the dialog, while every refusal
 * or cancel leaves fResult null.
 */
#include "masterdata/forms/ufFirmenauswahl.h"

#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uFilterUtilities.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kHelpContext = 1003;
// The object of the entry "alle": no company.
constexpr int kAlle = -1;

} // namespace

TfFirmenauswahl::TfFirmenauswahl(QWidget *AOwner, TFirmenListItem *Firma, bool AlleErlaubt,
                                 int Programmnummer, TMorvekApp App, TFirmenList *List)
    : QDialog(AOwner), fResult(Firma), fAlleErlaubt(AlleErlaubt), fProgrammnummer(Programmnummer),
      fApplication(App)
{
    setObjectName(u"fFirmenauswahl"_s);
    setWindowTitle(u"Firmenauswahl"_s);
    setProperty("helpContext", kHelpContext);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    // SetFixedSize ties the dialog to the size hint of its layout, so a long company name widens
    // it, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    cbFirma = new QComboBox(this);
    cbFirma->setObjectName(u"cbFirma"_s);
    cbFirma->setMinimumWidth(90);
    auto *label = new QLabel(u"&Firmen:"_s, this);
    label->setBuddy(cbFirma);
    lbFirma = new QLabel(this);
    lbFirma->setObjectName(u"lbFirma"_s);
    lbFirma->setMinimumWidth(260);
    QFont bold = lbFirma->font();
    bold.setBold(true);
    lbFirma->setFont(bold);
    grid->addWidget(label, 0, 0);
    grid->addWidget(cbFirma, 0, 1);
    grid->addWidget(lbFirma, 0, 2);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    btCancel = new QPushButton(u"Abbrechen"_s, this);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // GetCompanies may give null as well; the combo box then holds at most the entry "alle".
    FirmenList = List ? List : GetCompanies();
    if (FirmenList) {
        for (int i = 0; i < FirmenList->Count(); ++i)
            cbFirma->addItem(QString::number(FirmenList->Items(i)->Firmennummer), i);
    }
    // The search runs before "alle" is appended, so it compares with company numbers only; -1
    // means no preset or a number that is not in the list.
    int index = Firma ? cbFirma->findText(QString::number(Firma->Firmennummer)) : -1;
    if (fAlleErlaubt)
        cbFirma->addItem(u"alle"_s, kAlle);
    // Without a match the first entry is taken: the first company, or "alle" when the list is
    // empty but that entry is allowed.
    if (index < 0 && cbFirma->count() > 0)
        index = 0;
    cbFirma->setCurrentIndex(index);
    // The change signal is connected further down, so filling the box does not trigger it and the
    // name has to be set by hand here.
    cbFirmaChange();
    // Nothing to choose (no connection, no company): only cancelling makes sense.
    btOK->setEnabled(cbFirma->count() > 0);

    connect(cbFirma, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, u"Firmenauswahl"_s, [this] { cbFirmaChange(); }); });
    connect(btOK, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Firmenauswahl"_s, [this] { btOKClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplySetupFormHooks(this, Qt::Key_F3, true);
    cbFirma->setFocus();
}

TfFirmenauswahl::~TfFirmenauswahl() = default;

TFirmenListItem *TfFirmenauswahl::chosenCompany() const
{
    const int index = cbFirma->currentIndex();
    if (index < 0 || !FirmenList)
        return nullptr;
    const int item = cbFirma->itemData(index).toInt();
    // The upper bound covers a list that has become shorter since the combo box was filled.
    if (item == kAlle || item >= FirmenList->Count())
        return nullptr;
    return FirmenList->Items(item);
}

void TfFirmenauswahl::cbFirmaChange()
{
    const TFirmenListItem *company = chosenCompany();
    lbFirma->setText(company ? company->Bezeichnung : QString());
}

void TfFirmenauswahl::btOKClick()
{
    // For "alle" the result is null, which skips the rights check and still accepts. Callers
    // therefore tell it from a cancel by the dialog's result code, not by fResult.
    fResult = chosenCompany();
    if (fResult && !MayUseCompany(fResult->Firmennummer, {fApplication, fProgrammnummer})) {
        fResult = nullptr;
        MessageDlg(u"Ihre Rechte sind nicht ausreichend, um diese Firma benutzen zu dürfen."_s,
                   mtError, mbOK);
        return;
    }
    accept();
}

void TfFirmenauswahl::reject()
{
    // Clears the preselected company too, which would otherwise look like a choice after a cancel.
    fResult = nullptr;
    QDialog::reject();
}

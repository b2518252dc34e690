/*
 * Moves the address of a sundry account between the input fields of a modal form and a TDivAdresse
 * record. LoadData fills the record and anzeigen copies it into the edits; from then on the edits
 * hold the current texts, and Daten collects them when SaveData writes or a caller asks. The
 * record keeps the state of the last load or save, and its UseSWIFT_IBAN decides in LoadData, Lock
 * and Daten whether SWIFT and IBAN take part. Leeren replaces the record and empties the form.
 */
#include "invoicebook/forms/ufDivAdresseingabe.h"

#include "foundation/UtStrin.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/uBezeichList.h"
#include "platform/Guard.h"
#include "ui/uTEdit.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

struct TfDivAdresseingabe::Private
{
    // Lags behind the edits between a load and a save: typed texts reach it in SaveData and not
    // before.
    TDivAdresse adresse;
    QLineEdit *edName1, *edName2, *edOrtsteil, *edPostfachPLZ, *edPostfach, *edStrasse, *edPLZ,
        *edOrt1, *edOrt2, *edKurzanschrift, *edTelefax, *edBankBLZ, *edBankKontonummer,
        *edBankSWIFT_ID, *edBankIBAN;
    QComboBox *cbSprache, *cbBankLand;
    QPushButton *btOK;
};

namespace {

// Fills the combo by text with the key as the item's data; no entry chosen.
void divAdrFill(QComboBox *combo, const TBezeichList &list)
{
    TStringObjectList items;
    list.FillStringListBez(items);
    // QString's operator< compares code units, so a text starting with "Ö" sorts after one
    // starting with "Z".
    std::sort(items.begin(), items.end(),
              [](const TStringObject &a, const TStringObject &b) { return a.Text < b.Text; });
    combo->clear();
    for (const TStringObject &i : items)
        combo->addItem(TrimTrailing(i.Text), i.Object);
    // Adding to an empty combo makes the first entry current, so the choice has to be taken back
    // after filling.
    combo->setCurrentIndex(-1);
}

// A stored key the list does not hold is shown as such and kept (an entry of its own, marked
// so that the next address takes it out again).
constexpr int kNichtAngelegtRole = Qt::UserRole + 1;
void divAdrSelect(QComboBox *combo, int key)
{
    // Runs from the end because removeItem moves the later entries down by one.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, kNichtAngelegtRole).toBool())
            combo->removeItem(i);
    }
    // Key 0 means no choice and gets no entry. A key 99 missing from the list appears as "99
    // (nicht angelegt)" with 99 as its data, so Daten hands back the same 99.
    if (key != 0 && combo->findData(key) < 0) {
        combo->addItem(u"%1 (nicht angelegt)"_s.arg(key), key);
        combo->setItemData(combo->count() - 1, true, kNichtAngelegtRole);
    }
    combo->setCurrentIndex(key != 0 ? combo->findData(key) : -1);
}

} // namespace

TfDivAdresseingabe::TfDivAdresseingabe(QWidget *parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(u"fDivAdresseingabe"_s);
    setWindowTitle(u"Adresseingabe - Diverse"_s);
    setModal(true);
    auto *main = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    main->addLayout(form);
    const auto edit = [this, form](const QString &name, const QString &label, int limit) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(limit);
        // Lock reaches the inputs through this tag; the OK button has none, so a locked form can
        // still be closed with it.
        e->setProperty("tag", 42);
        form->addRow(label, e);
        return e;
    };
    const auto combo = [this, form](const QString &name, const QString &label) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setProperty("tag", 42);
        form->addRow(label, c);
        return c;
    };
    d->edName1 = edit(u"edName1"_s, u"Name:"_s, 40);
    d->edName2 = edit(u"edName2"_s, QString(), 40);
    d->edOrtsteil = edit(u"edOrtsteil"_s, u"Empfänger/Ortsteil:"_s, 40);
    d->edStrasse = edit(u"edStrasse"_s, u"Straße:"_s, 40);
    d->edPLZ = edit(u"edPLZ"_s, u"PLZ:"_s, 10);
    d->edOrt1 = edit(u"edOrt1"_s, u"Ort:"_s, 40);
    d->edOrt2 = edit(u"edOrt2"_s, QString(), 40);
    d->edPostfachPLZ = edit(u"edPostfachPLZ"_s, u"PLZ Postfach:"_s, 10);
    d->edPostfach = edit(u"edPostfach"_s, u"Postfach:"_s, 10);
    d->cbSprache = combo(u"cbSprache"_s, u"Sprache:"_s);
    d->edKurzanschrift = edit(u"edKurzanschrift"_s, u"Kurzanschrift:"_s, 20);
    d->edTelefax = edit(u"edTelefax"_s, u"Telefax:"_s, 20);
    d->cbBankLand = combo(u"cbBankLand"_s, u"Bankland:"_s);
    d->edBankBLZ = edit(u"edBankBLZ"_s, u"Bankleitzahl:"_s, 20);
    d->edBankKontonummer = edit(u"edBankKontonummer"_s, u"Kontonummer:"_s, 20);
    d->edBankSWIFT_ID = edit(u"edBankSWIFT_ID"_s, u"SWIFT/BIC:"_s, 15);
    d->edBankIBAN = edit(u"edBankIBAN"_s, u"IBAN:"_s, 35);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    d->btOK = new QPushButton(u"OK"_s, this);
    d->btOK->setObjectName(u"btOK"_s);
    d->btOK->setDefault(true);
    buttons->addWidget(d->btOK);
    main->addLayout(buttons);
    connect(d->btOK, &QPushButton::clicked, this, &QDialog::accept);

    divAdrFill(d->cbSprache, Sprachen());
    divAdrFill(d->cbBankLand, BankLaender());

    // Both fields share one exit handler, which gets the field it has to clean as its argument.
    for (QLineEdit *e : {d->edBankBLZ, d->edBankSWIFT_ID}) {
        connect(e, &QLineEdit::editingFinished, this,
                [this, e] { RunGuarded(this, u"edBankBLZExit"_s, [&] { edBankBLZExit(e); }); });
    }
}

TfDivAdresseingabe::~TfDivAdresseingabe() = default;

void TfDivAdresseingabe::edBankBLZExit(QLineEdit *edit)
{
    // The text is set again just when something was removed, because setText moves the cursor and
    // resets the undo history.
    const QString clean = RemoveBlanksAndCtrlChars(edit->text());
    if (clean != edit->text())
        edit->setText(clean);
}

void TfDivAdresseingabe::LoadData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr,
                                  int PersKto, int Kasse)
{
    // Without a fresh read the edits stay untouched, so texts typed for an account survive when
    // the same account is confirmed again.
    if (!d->adresse.LoadData(db, Applikation, Firma, BelegNr, PersKto, Kasse))
        return;
    anzeigen(d->adresse.Daten);
    const bool bank = d->adresse.UseSWIFT_IBAN();
    // Asked after the load, since the record answers for the table it has just read.
    LockField(d->edBankSWIFT_ID, bank ? lockNone : lockDisabled);
    LockField(d->edBankIBAN, bank ? lockNone : lockDisabled);
}

void TfDivAdresseingabe::anzeigen(const TDivAdresseDaten &a)
{
    d->edName1->setText(a.Name1);
    d->edName2->setText(a.Name2);
    d->edOrtsteil->setText(a.Ortsteil);
    d->edPostfachPLZ->setText(a.PostfachPLZ);
    d->edPostfach->setText(a.Postfach);
    d->edStrasse->setText(a.Strasse);
    d->edPLZ->setText(a.PLZ);
    d->edOrt1->setText(a.Ort1);
    d->edOrt2->setText(a.Ort2);
    d->edKurzanschrift->setText(a.Kurzanschrift);
    d->edTelefax->setText(a.Telefax);
    d->edBankBLZ->setText(a.BankBLZ);
    d->edBankKontonummer->setText(a.BankKontonummer);
    d->edBankSWIFT_ID->setText(a.SWIFT);
    d->edBankIBAN->setText(a.IBAN);
    divAdrSelect(d->cbSprache, a.Sprache);
    divAdrSelect(d->cbBankLand, a.BankLand);
}

TDivAdresseDaten TfDivAdresseingabe::Daten() const
{
    TDivAdresseDaten a;
    a.Name1 = d->edName1->text();
    a.Name2 = d->edName2->text();
    a.Ortsteil = d->edOrtsteil->text();
    a.PostfachPLZ = d->edPostfachPLZ->text();
    a.Postfach = d->edPostfach->text();
    a.Strasse = d->edStrasse->text();
    a.PLZ = d->edPLZ->text();
    a.Ort1 = d->edOrt1->text();
    a.Ort2 = d->edOrt2->text();
    a.Kurzanschrift = d->edKurzanschrift->text();
    a.Telefax = d->edTelefax->text();
    // Cleaned here as well, because Daten can be called while the cursor is still in the field and
    // its exit has not run.
    a.BankBLZ = RemoveBlanksAndCtrlChars(d->edBankBLZ->text());
    a.BankKontonummer = d->edBankKontonummer->text();
    // Without these columns both values stay empty in the result, whatever the disabled edits
    // show.
    if (d->adresse.UseSWIFT_IBAN()) {
        a.SWIFT = RemoveBlanksAndCtrlChars(d->edBankSWIFT_ID->text());
        a.IBAN = d->edBankIBAN->text();
    }
    // No choice becomes 0, the value divAdrSelect turns back into an empty combo.
    a.Sprache = d->cbSprache->currentIndex() >= 0 ? d->cbSprache->currentData().toInt() : 0;
    a.BankLand = d->cbBankLand->currentIndex() >= 0 ? d->cbBankLand->currentData().toInt() : 0;
    return a;
}

void TfDivAdresseingabe::SaveData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr,
                                  int PersKto, int Kasse)
{
    // The record has to take over the edits first, because it writes its own Daten.
    d->adresse.Daten = Daten();
    d->adresse.SaveData(db, Applikation, Firma, BelegNr, PersKto, Kasse);
}

void TfDivAdresseingabe::Lock(bool ReadOnly)
{
    LockControlsByTag(this, ReadOnly ? lockDisabled : lockNone, 42);
    // Unlocking by tag opens the two bank identifiers too, so they are closed again where they
    // cannot be stored.
    if (!ReadOnly && !d->adresse.UseSWIFT_IBAN()) {
        LockField(d->edBankSWIFT_ID, lockDisabled);
        LockField(d->edBankIBAN, lockDisabled);
    }
}

void TfDivAdresseingabe::Leeren()
{
    // A fresh record also forgets which key was loaded, so the next LoadData reads again even for
    // the same key.
    d->adresse = TDivAdresse();
    anzeigen(TDivAdresseDaten());
}

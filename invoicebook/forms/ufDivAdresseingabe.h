#pragma once

// "Adresseingabe - Diverse": the address of an invoice on a sundry personal account. The
// invoice editor owns one for its lifetime: it loads the address when such an account is
// confirmed, shows the dialog from its address button, and writes the address inside its
// save. The dialog has no cancel button; its texts stay in it until the editor saves.
//
// Main thread only.

#include "invoicebook/DivAdresse.h"

#include <QtWidgets/QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class TDatabase;

class TfDivAdresseingabe : public QDialog
{
    Q_OBJECT

public:
    explicit TfDivAdresseingabe(QWidget *parent = nullptr);
    ~TfDivAdresseingabe() override;

    // Reads the address of the key (unless it is the key of the last load) and shows it;
    // the bank-identifier edits are disabled where the table lacks their columns.
    void LoadData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr, int PersKto,
                  int Kasse);
    // The shown texts, as the save writes them.
    TDivAdresseDaten Daten() const;
    // Writes the shown address under the key (update of a loaded row, else insert).
    void SaveData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr, int PersKto,
                  int Kasse);
    // Locks every input (read-only invoice) or unlocks them.
    void Lock(bool ReadOnly);
    // A new invoice: nothing loaded, empty texts.
    void Leeren();

    // Exit of the bank code and the SWIFT edit: blanks and control characters go.
    void edBankBLZExit(QLineEdit *edit);

private:
    void anzeigen(const TDivAdresseDaten &d);

    struct Private;
    std::unique_ptr<Private> d;
};

#pragma once

// TfLookupListSimple: a small matchcode list ("Firma", "Wert", "Bezeichnung") to pick one
// value from; double-click or OK confirm, "Abbruch" cancels.

#include <QtWidgets/QDialog>

#include <vector>

class QTreeWidget;

class TfLookupListSimple : public QDialog
{
    Q_OBJECT

public:
    struct TEntry
    {
        QString Firma;
        QString Wert;
        QString Bezeichnung;
    };

    // Caption "Matchcode-Anzeige für " + blank + Subject.
    TfLookupListSimple(const QString &Subject, const std::vector<TEntry> &Entries, QWidget *parent);

    // The "Wert" of the chosen row (after the dialog was confirmed).
    QString Result() const { return fResult; }
    // Confirms with the selected row; without one asks, and Cancel there closes the list.
    void accept() override;

private:
    QTreeWidget *lvList = nullptr;
    QString fResult;
};

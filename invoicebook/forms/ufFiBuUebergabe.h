#pragma once

// The main window's command "Übertragung der geprüften Rechnungen an die FiBu": the
// transfer of uFiBuUebergabe with a wait cursor, its questions and messages, and, after a
// run, the invoice list told which heads went to the accounting and reloaded. Errors are
// shown once (RunGuarded); then nothing was transferred and the list stays as it is.

#include <QtCore/QString>

#include <functional>

class QWidget;
class TDatabase;
class TFirmenListItem;
struct TUebergabeErgebnis;

// What the command does to the window's invoice list.
struct TUebergabeListe
{
    // A transferred head: its icon becomes 3, its cell "Freigabe_ID" the user's short name.
    std::function<void(int lfdNr, const QString &kuerzel)> Uebertragen;
    // The transferred invoices leave the current view.
    std::function<void()> Neuladen;
};

// True when a run took place. The interface folder is the client's (UebergabeVerzeichnis).
bool sbToFibuClick(QWidget *owner, TDatabase &db, TFirmenListItem &firma, int mandant,
                   const TUebergabeListe &liste);

#pragma once

// Which commands of the main window a user may give, from one description of the window's
// state: the user's rights, the company, the view (current or history), the settings that
// switch parts of the program on, the list that has the focus and what is selected in
// each list. The window asks here after every company switch, reload, history switch and
// selection change, and when a menu opens; nothing else decides enabling.
//
// The controls are named by their object names (tool buttons "tbInsert", menu items
// "mLock", entries of the lists' popup menu "pmLock", ...); a control missing from the
// answer keeps its state.
//
// Also here: the texts and numbers the commands build from the window's state (the
// archive search's argument).

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TMainFocus { None, Invoices, OpenItems };

struct TMainState
{
    // rights (berStart, berEdit, berChef)
    bool Start = false;
    bool Edit = false;
    bool Chef = false;
    bool Company = false; // a current company is set
    int Firma = 0;        // its number
    bool Historie = false;
    // settings
    bool LoeschenInHistorie = false; // "Löschen in der Historie möglich?"
    bool Vorerfassung = false;       // invoices are captured in this program
    bool ImportFilter = false;       // the filter library and its entry were found at start
    TMainFocus Focus = TMainFocus::None;
    // the invoice list: rows selected, and of the first selected row its LfdNr (-1: none)
    // and the status icon it shows
    int InvoicesSelected = 0;
    int FirstLfdNr = -1;
    int FirstIcon = -1;
    // rows selected in the open-item list
    int OpenItemsSelected = 0;
};

struct TCommandState
{
    bool Visible = true;
    bool Enabled = false;
    bool operator==(const TCommandState &) const = default;
};

using TCommandStates = QMap<QString, TCommandState>;

// Every command's state for the window's state, by the control's object name: tool
// buttons, the items of the main menu and the entries of the lists' popup menu (which
// depend on the focused list).
TCommandStates MainCommandStates(const TMainState &state);

// The names of the controls MainCommandStates decides, in a fixed order.
QStringList MainCommandNames();

// The argument of the archive search for a voucher: "FB BELEG" with the company, the
// fiscal year's name, the account number (nine digits, without its kind digit) and the
// voucher number.
QString ArchivArgument(int firma, const QString &geschaeftsjahr, int konto, double belegnummer);

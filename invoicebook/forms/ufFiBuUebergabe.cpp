/*
 * Runs the accounting transfer inside an error guard and passes its result to the invoice list
 * through two optional callbacks. The transfer calls back once it has a result, while the wait
 * cursor is still set. The return value tells whether there was a result at all.
 */
#include "invoicebook/forms/ufFiBuUebergabe.h"

#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "platform/Guard.h"
#include "ui/DatabaseWaitDisplay.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

using namespace Qt::Literals::StringLiterals;

bool sbToFibuClick(QWidget *owner, TDatabase &db, TFirmenListItem &firma, int mandant,
                   const TUebergabeListe &liste)
{
    // Assigned only after the transfer has returned, so an exception that ends it early leaves
    // false.
    bool ran = false;
    RunGuarded(owner, u"TfMain.sbToFibuClick()"_s, [&] {
        const TProgramSettings &settings = ProgramSettings();
        TUebergabeStammdaten stammdaten(firma);
        TFiBuUebergabe uebergabe(db, firma, stammdaten);
        uebergabe.Einstellungen = TUebergabeEinstellungen::Aus(settings);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Also runs when the transfer throws, so the wait cursor is gone before the guard handles
        // the error.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        const TDatabaseWaitOver waitShown(owner ? owner->window() : nullptr);
        ran = UebertrageGepruefteRechnungen(uebergabe, UebergabeVerzeichnis(mandant),
                                            settings.MeldungenAnzeigen,
                                            [&](const TUebergabeErgebnis &result) {
                                                // Takes the wait cursor off while the list is
                                                // updated; the push at the end gives the scope guard
                                                // its matching entry again.
                                                QApplication::restoreOverrideCursor();
                                                if (liste.Uebertragen) {
                                                    // Each head is marked before the reload, which may
                                                    // drop its row from the view.
                                                    for (int lfdNr : result.Koepfe)
                                                        liste.Uebertragen(lfdNr, uebergabe.Kuerzel);
                                                }
                                                if (liste.Neuladen)
                                                    liste.Neuladen();
                                                QApplication::setOverrideCursor(Qt::WaitCursor);
                                            })
                  .has_value();
    });
    return ran;
}

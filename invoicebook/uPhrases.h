#pragma once

// The translatable message texts of the split-line checks and the posting transfer. Each
// function returns the translation of its German text, looked up under the form name
// "uPhrases" and the function's name; without a translator, the German text itself.

#include <QtCore/QString>

#include <functional>

// Form name, item name, default text; returns the text to show. The main window installs
// its translator here; an empty function restores the German texts.
using TPhraseTranslator =
    std::function<QString(const QString &formID, const QString &itemID, const QString &text)>;
void SetPhraseTranslator(TPhraseTranslator translator);

QString rsGegenkontoGesperrt();      // "Das ausgewählte Gegenkonto %s ist zum Buchen gesperrt!"
QString rsGegenkontoLoeschung();     // "Das ausgewählte Gegenkonto %s wurde gelöscht!"
QString rsGegenkontoWirdGeloescht(); // "... %s ist zur Löschung vorgemerkt!"
QString rsFalscherBS();              // "Das Buchungssymbol paßt nicht zum Kontenbereich!"
QString rsSteuerschlKorrigiert();    // "Der Steuerschlüssel wurde korrigiert, ..."
QString rsKeinKSTuKTR();             // "Sie haben weder eine Kostenstelle noch ..."
QString rsToFiBuSuccess();           // "... Schnittstellendateien %s und %s gestellt."
QString rsToFiBuFileExists();        // "Die Datei [%s] ist vorhanden - ..."
QString rsToFiBuKeineBuchungenLM();  // "Es sind aktuell keine geprüften Rechnungen ..."
QString rsToFiBuConfirmationLM();    // "Wollen Sie die Rechnungen an die FiBu übergeben?"

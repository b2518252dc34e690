#pragma once

// The captions that the master-data selection dialogs put on their tabs (account kinds,
// cost-object kinds, value-line kinds): the German text, or its translation when a phrase
// translator is set. The translator lives in the widget layer; it reaches these phrases
// only through the hook below.

#include <QtCore/QString>

#include <functional>

// Gives the text to show for one phrase: FormID "uQvPhrases", ItemID the phrase's key
// ("rsGeraete"), Caption the German text. A forms library binds it to its translator's
// TranslatePhrase; nothing is owned here.
using TQvPhraseTranslator =
    std::function<QString(const QString &FormID, const QString &ItemID, const QString &Caption)>;

// The process-wide translator of the phrases, read and assigned through this reference.
// Empty at program start: the phrases are the German texts.
TQvPhraseTranslator &PhraseTranslator();

// Account selection.
QString PhraseSachkonten();
QString PhraseDebitoren();
QString PhraseKreditoren();
// Cost-object selection.
QString PhraseKST();
QString PhraseKTR();
QString PhraseGeraete();
QString PhraseAuftraege();
// The single tab of a company whose cost objects or value lines carry no record kind.
QString PhraseOhneSatzart();
// Value-line selection.
QString PhraseWZPrimaerkosten();
QString PhraseWZBetragMengenbewertung();
QString PhraseWZBetragEinzelkosten();
QString PhraseWZBetragAusUmlage();
QString PhraseWZKST_KTRSumme();
QString PhraseWZFirmensumme();
QString PhraseWZKonstanteMenge();
QString PhraseWZMengeAusUmlage();

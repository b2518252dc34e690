/*
 * Hands out the German message texts, each replaced by its translation when a translator is
 * installed. Every text function passes its own name as the key and its German wording as the
 * default to one common lookup, which asks the translator held in the run state.
 * SetPhraseTranslator writes to that same place, so a change takes effect from the next call on,
 * while strings already returned stay as they are.
 */
#include "invoicebook/uPhrases.h"

#include "platform/RunState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct TPhraseState
{
    // Starts as an empty function, so the German texts apply until a translator is set.
    TPhraseTranslator translator;
};

TPhraseTranslator &phraseTranslator()
{
    return RunState<TPhraseState>().translator;
}

QString phrase(const QString &itemID, const QString &text)
{
    const TPhraseTranslator &translate = phraseTranslator();
    // The test comes first because calling an empty std::function throws std::bad_function_call.
    return translate ? translate(u"uPhrases"_s, itemID, text) : text;
}

} // namespace

void SetPhraseTranslator(TPhraseTranslator translator)
{
    phraseTranslator() = std::move(translator);
}

QString rsGegenkontoGesperrt()
{
    return phrase(u"rsGegenkontoGesperrt"_s,
                  u"Das ausgewählte Gegenkonto %s ist zum Buchen gesperrt!"_s);
}

QString rsGegenkontoLoeschung()
{
    return phrase(u"rsGegenkontoLoeschung"_s, u"Das ausgewählte Gegenkonto %s wurde gelöscht!"_s);
}

QString rsGegenkontoWirdGeloescht()
{
    return phrase(u"rsGegenkontoWirdGeloescht"_s,
                  u"Das ausgewählte Gegenkonto %s ist zur Löschung vorgemerkt!"_s);
}

QString rsFalscherBS()
{
    return phrase(u"rsFalscherBS"_s, u"Das Buchungssymbol paßt nicht zum Kontenbereich!"_s);
}

QString rsSteuerschlKorrigiert()
{
    return phrase(u"rsSteuerschlKorrigiert"_s,
                  u"Der Steuerschlüssel wurde korrigiert, weil im gewählten Gegenkonto nur "
                  u"dieser Schlüssel zulässig ist!"_s);
}

QString rsKeinKSTuKTR()
{
    return phrase(u"rsKeinKSTuKTR"_s,
                  u"Sie haben weder eine Kostenstelle noch einen Kostenträger angegeben!"_s);
}

QString rsToFiBuSuccess()
{
    // The text is returned with both %s unfilled, so a translation has to keep two placeholders.
    return phrase(u"rsToFiBuSuccess"_s,
                  u"Die Buchungen wurden in die Schnittstellendateien %s und %s gestellt."_s);
}

QString rsToFiBuFileExists()
{
    return phrase(u"rsToFiBuFileExists"_s,
                  u"Die Datei [%s] ist vorhanden - sollen die neuen Sätze angehängt werden?"_s);
}

QString rsToFiBuKeineBuchungenLM()
{
    return phrase(u"rsToFiBuKeineBuchungenLM"_s,
                  u"Es sind aktuell keine geprüften Rechnungen zu übertragen!"_s);
}

QString rsToFiBuConfirmationLM()
{
    return phrase(u"rsToFiBuConfirmationLM"_s,
                  u"Wollen Sie die Rechnungen an die FiBu übergeben?"_s);
}

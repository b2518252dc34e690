/*
 * Supplies tab captions by passing a fixed key and the German text to an optional translator. Each
 * function looks its phrase up anew, so a translator that is set later takes effect from the next
 * call on.
 */
#include "masterdata/uQvPhrases.h"

using namespace Qt::Literals::StringLiterals;

// The local static is built on first use, so the reference is valid even during the start-up of
// other units.
TQvPhraseTranslator &PhraseTranslator()
{
    static TQvPhraseTranslator translator;
    return translator;
}

namespace {

QString phrase(const QString &key, const QString &german)
{
    const TQvPhraseTranslator &translator = PhraseTranslator();
    // Calling an empty std::function would throw, so the German text is returned directly. With a
    // translator set, its result is used unchanged, even if it is empty.
    if (!translator)
        return german;
    return translator(u"uQvPhrases"_s, key, german);
}

} // namespace

QString PhraseSachkonten()
{
    return phrase(u"rsSachkonten"_s, u"Sachkonten"_s);
}

QString PhraseDebitoren()
{
    return phrase(u"rsDebitoren"_s, u"Debitoren"_s);
}

QString PhraseKreditoren()
{
    return phrase(u"rsKreditoren"_s, u"Kreditoren"_s);
}

QString PhraseKST()
{
    return phrase(u"rsKST"_s, u"KST"_s);
}

QString PhraseKTR()
{
    return phrase(u"rsKTR"_s, u"KTR"_s);
}

// The key is kept apart from the caption, so rewording the German text does not change it.
QString PhraseGeraete()
{
    return phrase(u"rsGeraete"_s, u"Geräte"_s);
}

QString PhraseAuftraege()
{
    return phrase(u"rsAuftraege"_s, u"Aufträge"_s);
}

QString PhraseOhneSatzart()
{
    return phrase(u"rsOhneSatzart"_s, u"ohne Satzart"_s);
}

QString PhraseWZPrimaerkosten()
{
    return phrase(u"rsWZPrimaerkosten"_s, u"Primärkosten"_s);
}

QString PhraseWZBetragMengenbewertung()
{
    return phrase(u"rsWZBetragMengenbewertung"_s, u"Betrag Mengenbewertung"_s);
}

QString PhraseWZBetragEinzelkosten()
{
    return phrase(u"rsWZBetragEinzelkosten"_s, u"Betrag Einzelkosten"_s);
}

QString PhraseWZBetragAusUmlage()
{
    return phrase(u"rsWZBetragAusUmlage"_s, u"Betrag aus Umlage"_s);
}

QString PhraseWZKST_KTRSumme()
{
    return phrase(u"rsWZKST_KTRSumme"_s, u"KST/KTR Summe"_s);
}

QString PhraseWZFirmensumme()
{
    return phrase(u"rsWZFirmensumme"_s, u"Firmensumme"_s);
}

QString PhraseWZKonstanteMenge()
{
    return phrase(u"rsWZKonstanteMenge"_s, u"Konstante Menge"_s);
}

QString PhraseWZMengeAusUmlage()
{
    return phrase(u"rsWZMengeAusUmlage"_s, u"Menge aus Umlage"_s);
}

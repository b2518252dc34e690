/*
 * Checks the fixed German phrases and the exchangeable hook that can translate them. One table
 * pairs each phrase function with its key and its German text, and both tests walk it: first with
 * the hook empty, when the German text must come back, then with a recording hook whose answer
 * must come back instead.
 */
#include "masterdata/uQvPhrases.h"

#include "common/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Restores the empty hook whatever the test did.
class PhraseTranslatorScope
{
public:
    explicit PhraseTranslatorScope(TQvPhraseTranslator translator)
    {
        PhraseTranslator() = std::move(translator);
    }
    ~PhraseTranslatorScope() { PhraseTranslator() = {}; }
};

// One row here extends both tests; the phrase is held as a function pointer, so it is evaluated
// anew under whichever hook is set.
const struct
{
    QString (*phrase)();
    const char16_t *key;
    const char16_t *german;
} kPhrases[] = {
    {PhraseSachkonten, u"rsSachkonten", u"Sachkonten"},
    {PhraseDebitoren, u"rsDebitoren", u"Debitoren"},
    {PhraseKreditoren, u"rsKreditoren", u"Kreditoren"},
    {PhraseKST, u"rsKST", u"KST"},
    {PhraseKTR, u"rsKTR", u"KTR"},
    {PhraseGeraete, u"rsGeraete", u"Geräte"},
    {PhraseAuftraege, u"rsAuftraege", u"Aufträge"},
    {PhraseOhneSatzart, u"rsOhneSatzart", u"ohne Satzart"},
    {PhraseWZPrimaerkosten, u"rsWZPrimaerkosten", u"Primärkosten"},
    {PhraseWZBetragMengenbewertung, u"rsWZBetragMengenbewertung", u"Betrag Mengenbewertung"},
    {PhraseWZBetragEinzelkosten, u"rsWZBetragEinzelkosten", u"Betrag Einzelkosten"},
    {PhraseWZBetragAusUmlage, u"rsWZBetragAusUmlage", u"Betrag aus Umlage"},
    {PhraseWZKST_KTRSumme, u"rsWZKST_KTRSumme", u"KST/KTR Summe"},
    {PhraseWZFirmensumme, u"rsWZFirmensumme", u"Firmensumme"},
    {PhraseWZKonstanteMenge, u"rsWZKonstanteMenge", u"Konstante Menge"},
    {PhraseWZMengeAusUmlage, u"rsWZMengeAusUmlage", u"Menge aus Umlage"},
};

TEST(QvPhrasesTest, WithoutTranslatorEachPhraseIsItsGermanText)
{
    // A translator left in the hook by another test would make the comparisons below meaningless,
    // so stop at once.
    ASSERT_FALSE(PhraseTranslator());
    for (const auto &p : kPhrases) {
        SCOPED_TRACE(QString::fromUtf16(p.key).toStdString());
        EXPECT_EQ(p.phrase(), QString::fromUtf16(p.german));
    }
}

TEST(QvPhrasesTest, TranslatorIsAskedWithTheUnitTheKeyAndTheGermanText)
{
    // Declared before the scope because the lambda refers to it: destruction runs in reverse, so
    // the hook is emptied before the list goes.
    QStringList asked;
    PhraseTranslatorScope scope(
        [&asked](const QString &form, const QString &item, const QString &caption) {
            asked.append(form + u'|' + item + u'|' + caption);
            return u"<"_s + item + u'>';
        });
    for (const auto &p : kPhrases) {
        SCOPED_TRACE(QString::fromUtf16(p.key).toStdString());
        // Emptied for each phrase, so that the comparison proves exactly one question per call.
        asked.clear();
        EXPECT_EQ(p.phrase(), u'<' + QString::fromUtf16(p.key) + u'>');
        // For the first row this is uQvPhrases|rsSachkonten|Sachkonten.
        EXPECT_EQ(asked, QStringList{u"uQvPhrases|"_s + QString::fromUtf16(p.key) + u'|' +
                                     QString::fromUtf16(p.german)});
    }
}

} // namespace

/*
 * Checks ten German message texts and how they reach a translator. One table drives both tests:
 * the first reads each phrase with no translator set, the second installs one that logs each
 * request and replaces a single text. The translator is run-wide state, so the second test has to
 * end with ResetRunState.
 */
#include "invoicebook/uPhrases.h"

#include "platform/RunState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TPhraseCase
{
    // A function rather than a text, so each call asks the translator set at that moment.
    QString (*phrase)();
    const char16_t *key;
    const char16_t *german;
};

// Texts keep their %s, since the phrases return them unfilled. A new entry also changes the count
// of 10 expected below.
const TPhraseCase kPhrases[] = {
    {rsGegenkontoGesperrt, u"rsGegenkontoGesperrt",
     u"Das ausgewählte Gegenkonto %s ist zum Buchen gesperrt!"},
    {rsGegenkontoLoeschung, u"rsGegenkontoLoeschung",
     u"Das ausgewählte Gegenkonto %s wurde gelöscht!"},
    {rsGegenkontoWirdGeloescht, u"rsGegenkontoWirdGeloescht",
     u"Das ausgewählte Gegenkonto %s ist zur Löschung vorgemerkt!"},
    {rsFalscherBS, u"rsFalscherBS", u"Das Buchungssymbol paßt nicht zum Kontenbereich!"},
    {rsSteuerschlKorrigiert, u"rsSteuerschlKorrigiert",
     u"Der Steuerschlüssel wurde korrigiert, weil im gewählten Gegenkonto nur dieser Schlüssel "
     u"zulässig ist!"},
    {rsKeinKSTuKTR, u"rsKeinKSTuKTR",
     u"Sie haben weder eine Kostenstelle noch einen Kostenträger angegeben!"},
    {rsToFiBuSuccess, u"rsToFiBuSuccess",
     u"Die Buchungen wurden in die Schnittstellendateien %s und %s gestellt."},
    {rsToFiBuFileExists, u"rsToFiBuFileExists",
     u"Die Datei [%s] ist vorhanden - sollen die neuen Sätze angehängt werden?"},
    {rsToFiBuKeineBuchungenLM, u"rsToFiBuKeineBuchungenLM",
     u"Es sind aktuell keine geprüften Rechnungen zu übertragen!"},
    {rsToFiBuConfirmationLM, u"rsToFiBuConfirmationLM",
     u"Wollen Sie die Rechnungen an die FiBu übergeben?"},
};

TEST(PhrasesTest, GermanTextsWithoutATranslator)
{
    for (const TPhraseCase &c : kPhrases)
        EXPECT_EQ(c.phrase(), QString::fromUtf16(c.german))
            << QString::fromUtf16(c.key).toStdString();
}

TEST(PhrasesTest, TranslatorIsAskedUnderTheUnitAndThePhrasesName)
{
    QStringList asked;
    // The lambda holds a reference to the local list, so it must not outlive this test.
    SetPhraseTranslator(
        [&asked](const QString &formID, const QString &itemID, const QString &text) {
            asked.append(formID + u'.' + itemID);
            return itemID == u"rsFalscherBS"_s ? u"Wrong booking symbol for this account range!"_s
                                               : text;
        });
    for (const TPhraseCase &c : kPhrases) {
        const QString key = QString::fromUtf16(c.key);
        EXPECT_EQ(c.phrase(), key == u"rsFalscherBS"_s
                                  ? u"Wrong booking symbol for this account range!"_s
                                  : QString::fromUtf16(c.german))
            << key.toStdString();
        EXPECT_EQ(asked.last(), u"uPhrases."_s + key);
    }
    // One request per call: ten phrases, ten entries.
    EXPECT_EQ(asked.size(), 10);

    // a new run starts without the translator
    ResetRunState();
    // The German text is back and the count stays at 10, so the old lambda was not called.
    EXPECT_EQ(rsFalscherBS(), u"Das Buchungssymbol paßt nicht zum Kontenbereich!"_s);
    EXPECT_EQ(asked.size(), 10);
}

} // namespace

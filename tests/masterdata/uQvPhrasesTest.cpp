#include "masterdata/uQvPhrases.h"

#include "common/TestSupport.h"
#include "platform/Codepages.h"
#include "ui/Translator.h"

#include <QtCore/QFile>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int English = 0x0809;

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
    ASSERT_FALSE(PhraseTranslator());
    for (const auto &p : kPhrases) {
        SCOPED_TRACE(QString::fromUtf16(p.key).toStdString());
        EXPECT_EQ(p.phrase(), QString::fromUtf16(p.german));
    }
}

TEST(QvPhrasesTest, TranslatorIsAskedWithTheUnitTheKeyAndTheGermanText)
{
    QStringList asked;
    PhraseTranslatorScope scope(
        [&asked](const QString &form, const QString &item, const QString &caption) {
            asked.append(form + u'|' + item + u'|' + caption);
            return u"<"_s + item + u'>';
        });
    for (const auto &p : kPhrases) {
        SCOPED_TRACE(QString::fromUtf16(p.key).toStdString());
        asked.clear();
        EXPECT_EQ(p.phrase(), u'<' + QString::fromUtf16(p.key) + u'>');
        EXPECT_EQ(asked, QStringList{u"uQvPhrases|"_s + QString::fromUtf16(p.key) + u'|' +
                                     QString::fromUtf16(p.german)});
    }
}

// The widget layer's translator fits the hook: a phrase its language file has is
// translated, one it lacks stays German.
TEST(QvPhrasesTest, TranslatorOfTheFormsTranslatesWhatItsLanguageFileHas)
{
    const QString dir = TestSupport::FreshDir(u"phrases"_s);
    SetLanguageFileBase(dir + u"/lumerant"_s);
    {
        QFile f(dir + u"/lumerant.ENG"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::fromUnicode(u"uQvPhrases\trsGeraete\tDevices\r\n"
                                    u"uQvPhrases\trsKreditoren\tCreditors\r\n"_s));
    }
    SetGlobalLanguageID(English);
    QWidget owner;
    owner.setObjectName(u"fKontenselektion"_s);
    TTranslator translator(&owner);
    {
        PhraseTranslatorScope scope(
            [&translator](const QString &form, const QString &item, const QString &caption) {
                return translator.TranslatePhrase(form, item, caption);
            });
        EXPECT_EQ(PhraseGeraete(), u"Devices"_s);
        EXPECT_EQ(PhraseKreditoren(), u"Creditors"_s);
        EXPECT_EQ(PhraseAuftraege(), u"Aufträge"_s);
        EXPECT_EQ(PhraseWZMengeAusUmlage(), u"Menge aus Umlage"_s);
    }
    EXPECT_EQ(PhraseGeraete(), u"Geräte"_s);
}

} // namespace

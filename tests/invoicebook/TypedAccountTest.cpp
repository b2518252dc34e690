// A typed account, cost centre or cost object is read one way on every road: the reading
// itself, the field's echo, the field's check and its numeric value, the line model's cell,
// its refresh, the line editor's OK and the proposal of the next line, and the report
// designer's account property. One table of typed texts, with and without kinds.
#include "foundation/UtStrin.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Exception.h"
#include "reportengine/uPropertyList.h"
#include "ui/AccountEcho.h"
#include "ui/EditNumeric.h"
#include "ui/uTEdit.h"

#include <QtCore/QObject>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A property whose value is an account number, as the report designer edits one.
class AccountHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Number READ Number WRITE SetNumber)

public:
    int Number() const { return fNumber; }
    void SetNumber(int Value) { fNumber = Value; }

private:
    int fNumber = 0;
};

struct TypedCase
{
    const char16_t *text;
    bool withKind; // the client's setting: cost objects with their kind digit
    bool readable;
    int account;
};

// kind × 100000000 + number
constexpr int kind(int k, int number)
{
    return k * 100000000 + number;
}

const TypedCase kCases[] = {
    // with kinds: the kind after the point, or the last digit of a number without one
    {u"4930.0", true, true, 4930},
    {u"4930,0", true, true, 4930},
    {u" 4930.0 ", true, true, 4930},
    {u"49300", true, true, 4930},
    {u"4930", true, true, 493},
    {u"70162.2", true, true, kind(2, 70162)},
    {u"70162,2", true, true, kind(2, 70162)},
    {u"701622", true, true, kind(2, 70162)},
    {u"12,5", true, true, kind(5, 12)},
    {u"8", true, true, 8},
    {u"4930.00", true, false, 0},
    {u"4930.x", true, false, 0},
    {u",5", true, false, 0},
    {u"49a", true, false, 0},
    {u"49 30", true, false, 0},
    {u"-4930", true, false, 0},
    {u"4930.0.0", true, false, 0},
    {u"div", true, false, 0},
    {u"1234567890", true, false, 0},
    // without kinds: the whole number; ".0" is the number as it is, another kind none
    {u"4930", false, true, 4930},
    {u"49300", false, true, 49300},
    {u"4930,0", false, true, 4930},
    {u" 4930.0 ", false, true, 4930},
    {u"12", false, true, 12},
    {u"12,5", false, false, 0},
    {u"12.5", false, false, 0},
    {u"4930,1", false, false, 0},
    {u"12a", false, false, 0},
    {u"1 2", false, false, 0},
    {u"4930.00", false, false, 0},
};

std::string what(const TypedCase &c)
{
    return "\"" + QString::fromUtf16(c.text).toStdString() +
           (c.withKind ? "\" with kinds" : "\" without kinds");
}

} // namespace

TEST(TypedAccountTest, EveryRoadReadsATypedAccountAlike)
{
    QLineEdit field;
    TEditNumeric numeric;
    numeric.SetMORVEKKonto(true);
    for (const TypedCase &c : kCases) {
        SCOPED_TRACE(what(c));
        const QString text = QString::fromUtf16(c.text);
        const int read = c.readable ? c.account : 0;

        // the reading
        int konto = -7;
        EXPECT_EQ(ReadTypedKonto(text, c.withKind, konto), c.readable);
        EXPECT_EQ(konto, c.readable ? c.account : -7);

        // the field's echo looks up what it read and shows it
        std::optional<int> lookedUp;
        const QString echo =
            AccountEchoText(text, c.withKind, [&](int account) -> std::optional<QString> {
                lookedUp = account;
                return u"Name"_s;
            });
        EXPECT_EQ(lookedUp, c.readable ? std::optional<int>(c.account) : std::nullopt);
        EXPECT_EQ(echo.endsWith(u"ist keine gültige Kontonummer"_s), !c.readable)
            << echo.toStdString();

        // the field's check and its value
        field.setText(text);
        EXPECT_EQ(CheckKontoEdit(&field, c.withKind), c.readable);
        numeric.SetMORVEKKontoSA(c.withKind);
        numeric.setText(text);
        EXPECT_EQ(numeric.ValueAsInteger(), read);

        // the line model: a cell typed over a stored number, and its refresh
        TRechZeile line;
        line.SetzeKST(777, c.withKind);
        line.SetzeGegenkonto(777);
        line.KST = text;
        EXPECT_EQ(line.KSTWert(c.withKind), read);
        TFirmenListItem firma;
        firma.Firmennummer = 1;
        firma.KORESatzart = c.withKind;
        TRechZeilenModel lines;
        lines.Anfuegen(line);
        RechZeilenAuffrischen(lines, &firma, nullptr, 0, 0, true);
        EXPECT_EQ(lines.Zeile(0).KSTNr, read);
        EXPECT_EQ(lines.Zeile(0).KST, c.readable ? KontoToStr(c.account, c.withKind) : text);

        // the line editor's OK refuses only what it cannot read, naming the field
        TZeilenEingabe input;
        input.Firma = &firma;
        input.UStListeAktiv = false;
        input.KST = text;
        const TZeilenPruefung check = PruefeZeile(input);
        EXPECT_EQ(check.Hinweis == KontoLesbarHinweis(u"Kostenstelle"_s, text), !c.readable)
            << check.Hinweis.toStdString();
        EXPECT_EQ(check.Feld == TZeilenFeld::KST, !c.readable);

        if (!c.withKind)
            continue;
        // contra accounts always carry their kind: the contra-account cell, the OK and the
        // next line's proposal read them alike
        line.Gegenkonto = text;
        EXPECT_EQ(line.GegenkontoWert(), read);
        TZeilenEingabe contra;
        contra.Firma = &firma;
        contra.UStListeAktiv = false;
        contra.Gegenkonto = text;
        EXPECT_EQ(PruefeZeile(contra).Hinweis == KontoLesbarHinweis(u"Gegenkonto"_s, text),
                  !c.readable);
        TRechZeilenModel proposals;
        TRechZeilenKontext context;
        context.FWBetrag = -100;
        context.Firma = &firma;
        context.StandardGegenkonto = [] { return 0; };
        TInsertPos insert(proposals, context);
        int second = -1;
        int calls = 0;
        insert.Bearbeiten = [&](int row) {
            if (++calls == 2) {
                second = proposals.Zeile(row).GegenkontoNr;
                return false;
            }
            TRechZeile typed = proposals.Zeile(row);
            typed.Brutto = 40;
            typed.Gegenkonto = text;
            proposals.Setzen(row, typed);
            return true;
        };
        insert.Run(0, 0, -1);
        EXPECT_EQ(second, read);

        // the report designer's account property
        AccountHolder holder;
        TPropertyList properties(&holder, u"x"_s);
        TPropertyListItem *item = properties.AddItem(u"Number"_s, u"Konto"_s, dfMorvekKonto);
        bool raised = false;
        try {
            item->SetValue(text);
        } catch (const EConvertError &) {
            raised = true;
        }
        EXPECT_EQ(raised, !c.readable);
        EXPECT_EQ(holder.Number(), read);
    }
}

#include "TypedAccountTest.moc"

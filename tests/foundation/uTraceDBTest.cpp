// The dump of a query's fields into the trace: one line per field, values of secret
// columns masked, a field that cannot be read named with its error.
#include "foundation/uTraceDB.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the branches of the dump by index: 0 reads as 42, 1 is null, 2 throws on reading, and 3
// returns a value under a name that has to be masked.
class FakeRow : public TTraceFieldSource
{
public:
    int FieldCount() const override { return 4; }
    QString FieldClassName(int i) const override
    {
        return i == 0 ? u"TIntegerField"_s : i == 2 ? u"TFloatField"_s : u"TStringField"_s;
    }
    QString FieldName(int i) const override
    {
        const char16_t *names[] = {u"ID", u"NAME", u"BETRAG", u"PASSWORT"};
        return QString::fromUtf16(names[i]);
    }
    bool FieldIsNull(int i) const override { return i == 1; }
    QString FieldAsString(int i) const override
    {
        if (i == 2)
            throw EConvertError(u"'abc' ist kein gültiger Gleitkommawert"_s);
        // Field 3 hands out the readable word, so the expected [*****] can come only from the dump
        // itself.
        return i == 0 ? u"42"_s : u"geheim"_s;
    }
};

TEST(TraceDBTest, QueryFieldsAreDumpedOneLineEach)
{
    InitTrace(u"lumerant"_s);
    // Created after InitTrace, so the first search found nothing. The dump makes the second one,
    // hence the expected count of 2.
    TraceCapture viewer(TraceCapture::ListenOnly);
    // the dump looks for a viewer started after the program
    TraceQueryFields(FakeRow());
    EXPECT_EQ(TraceConnectAttempts(), 2);

    const std::vector<TraceRec::Decoded> recs = viewer.Records();
    // The announcement to the late viewer comes before the dump, so just the last four records are
    // compared. The check also keeps the unsigned recs.size() - 4 from wrapping around.
    ASSERT_GE(recs.size(), 4u);
    QStringList lines;
    for (size_t i = recs.size() - 4; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].kind, tkSettings);
        lines.append(recs[i].text);
    }
    EXPECT_EQ(lines, QStringList({
                         u"Field( 0) TIntegerField: \"ID\" = [42]"_s,
                         u"Field( 1) TStringField: \"NAME\" = NULL"_s,
                         u"Field( 2) TFloatField: \"BETRAG\" = Error - 'abc' ist kein gültiger "
                         u"Gleitkommawert"_s,
                         u"Field( 3) TStringField: \"PASSWORT\" = [*****]"_s,
                     }));
}

TEST(TraceDBTest, QueryRowOfADataSetIsDumped)
{
    TMemDataSet ds;
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"NAME"_s, ftString, 30);
    // Mixed case here and capitals in the fake row: both spellings must be masked.
    ds.AddField(u"Passwort"_s, ftString, 20);
    // The invalid QVariant is what the dump has to show as NULL, without quotes or brackets.
    ds.AppendRecord({7, QVariant(), u"geheim"_s});
    ds.Open();
    TraceCapture viewer;
    viewer.Clear(); // the announcement

    TraceQueryFields(ds);

    const std::vector<TraceRec::Decoded> recs = viewer.Records();
    // After Clear the viewer holds nothing but the dump, so the count is exact: one record per
    // field.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].text, u"Field( 0) TIntegerField: \"ID\" = [7]"_s);
    EXPECT_EQ(recs[1].text, u"Field( 1) TStringField: \"NAME\" = NULL"_s);
    EXPECT_EQ(recs[2].text, u"Field( 2) TStringField: \"Passwort\" = [*****]"_s);
}

} // namespace

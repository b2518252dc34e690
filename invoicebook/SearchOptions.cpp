/*
 * Holds the last search, keeps its history in the settings store and tests list rows against it.
 * LoadSearchOptions fills the shared options, AcceptSearch turns the dialog's input into an
 * expression and a number, and SearchRowMatches reads only those prepared fields.
 * SaveSearchOptions has to be called separately, since AcceptSearch changes memory only.
 */
#include "invoicebook/SearchOptions.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSection = u"Search Options"_s;

QString historyKey(int i)
{
    return Format(u"__Search%2.2d"_s, {i});
}

bool equalNumbers(double a, double b)
{
    // The tolerance is 1e-9 up to a value of 1 and grows with b beyond that: for 250 it is
    // 0.00000025.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

TSearchOptions &SearchOptions()
{
    return RunState<TSearchOptions>();
}

void LoadSearchOptions()
{
    TSearchOptions &o = SearchOptions();
    // The reset sets IgnoreCase to false, so it is turned on only afterwards.
    o = TSearchOptions();
    o.IgnoreCase = true;
    for (int i = 0; i < SearchHistoryCount; ++i)
        o.Expressions[std::size_t(i)] = GetHKLocalText(kSection, historyKey(i), QString());
}

void SaveSearchOptions()
{
    const TSearchOptions &o = SearchOptions();
    for (int i = 0; i < SearchHistoryCount; ++i)
        SetHKLocalText(kSection, historyKey(i), o.Expressions[std::size_t(i)]);
}

bool SearchTextValue(const QString &text, double &value)
{
    value = 0;
    if (text.trimmed().isEmpty())
        return false;
    return TryParseFloat(text, value);
}

void AcceptSearch(TSearchOptions &options, const QString &text, bool ignoreCase,
                  bool numericChecked, bool numericEnabled)
{
    // With the history A, B, C a search for B gives B, A, C. The comparison is case-sensitive, so
    // "Abc" and "abc" stay two entries.
    QStringList history{text};
    for (const QString &e : options.Expressions) {
        if (!e.isEmpty() && e != text)
            history << e;
    }
    for (int i = 0; i < SearchHistoryCount; ++i)
        options.Expressions[std::size_t(i)] = i < history.size() ? history.at(i) : QString();
    options.Expression = text;
    options.IgnoreCase = ignoreCase;
    options.SearchNumeric = numericChecked && numericEnabled;
    options.SearchFloat = options.SearchNumeric && text.contains(FormatSettings().DecimalSeparator);
    if (!SearchTextValue(text, options.Value))
        options.Value = 0;
    // Only the expression is upper-cased; the history keeps the text as typed.
    if (options.IgnoreCase)
        options.Expression = options.Expression.toUpper();
}

bool SearchRowMatches(const TDataSet &row, const TSearchOptions &options)
{
    const int n = row.FieldCount();
    if (options.SearchNumeric) {
        for (int i = 0; i < n; ++i) {
            const TField &f = row.Fields(i);
            if (!IsNumericFieldType(f.DataType()) || f.IsNull())
                continue;
            // The display format is tested for a point, while AcceptSearch tests the typed text
            // for the regional separator.
            if (options.SearchFloat && !f.DisplayFormat().contains(u'.'))
                continue;
            if (equalNumbers(f.AsFloat(), options.Value))
                return true;
        }
        return false;
    }
    QString joined;
    for (int i = 0; i < n; ++i) {
        joined += row.Fields(i).DisplayText();
        // The separator stops a match from running across two fields: "12" and "34" become
        // "12ÿ34ÿ", which does not contain "1234".
        joined += u'ÿ';
    }
    if (options.IgnoreCase)
        joined = joined.toUpper();
    return joined.contains(options.Expression);
}

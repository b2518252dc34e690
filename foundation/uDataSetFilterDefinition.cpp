#include "foundation/uDataSetFilterDefinition.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TCompOpText
{
    const char16_t *token;
    const char16_t *displayName;
};

constexpr TCompOpText kCompOps[CompOpCount] = {
    {u"NOP", u"ungültig"},          {u"=", u"ist gleich"},        {u"<>", u"ungleich"},
    {u"NULL", u"ist leer"},         {u"ZERO", u"ist Null"},       {u">", u"größer als"},
    {u">=", u"größer oder gleich"}, {u"<", u"kleiner als"},       {u"<=", u"kleiner oder gleich"},
    {u"{.}", u"enthält"},           {u"IN", u"ist enthalten in"},
};

const QString kNoCondition = u" (1=1) "_s;
const QString kNotPrefix = u"*NOT*"_s;

bool isValidOp(int op)
{
    return op >= 0 && op < CompOpCount;
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool isNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// RAII: the filter's current dataset is set only while one operation runs.
class CurrentDataSetScope
{
public:
    CurrentDataSetScope(TDataSetFilterDef &def, TDataSet *dataSet) : m_def(def)
    {
        m_def.fCurrentDataSet = dataSet;
    }
    ~CurrentDataSetScope() { m_def.fCurrentDataSet = nullptr; }
    CurrentDataSetScope(const CurrentDataSetScope &) = delete;
    CurrentDataSetScope &operator=(const CurrentDataSetScope &) = delete;

private:
    TDataSetFilterDef &m_def;
};

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c == u'#';
}

struct SqlWord
{
    qsizetype start;
    qsizetype end;
    int depth;
};

// The one lexer for what SQL keeps apart from its words: when a quoted text ('…', "…",
// `…`, a doubled quote inside), a bracketed identifier ([…]) or a comment starts at i,
// the position after it (a line comment ends before its line break; an unclosed one runs
// to the end); else i itself.
qsizetype sqlSkipQuotedOrComment(const QString &sql, qsizetype i, bool *lineComment = nullptr)
{
    const qsizetype n = sql.size();
    if (lineComment)
        *lineComment = false;
    if (i >= n)
        return i;
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    i += 2; // doubled quote inside
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    }
    if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
        if (lineComment)
            *lineComment = true;
        while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
            ++i;
        return i;
    }
    if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
        const qsizetype close = sql.indexOf(u"*/"_s, i + 2);
        return close < 0 ? n : close + 2;
    }
    return i;
}

// The words of an SQL text with their bracket depth; quoted texts, quoted
// identifiers, comments and parameter names are skipped.
std::vector<SqlWord> sqlWords(const QString &sql)
{
    std::vector<SqlWord> words;
    const qsizetype n = sql.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        if (const qsizetype after = sqlSkipQuotedOrComment(sql, i); after != i) {
            i = after;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            if (depth > 0)
                --depth;
            ++i;
        } else if (c == u':' && i + 1 < n && isIdentChar(sql[i + 1])) {
            ++i;
            while (i < n && isIdentChar(sql[i]))
                ++i;
        } else if (isIdentChar(c)) {
            const qsizetype start = i;
            while (i < n && isIdentChar(sql[i]))
                ++i;
            words.push_back({start, i, depth});
        } else {
            ++i;
        }
    }
    return words;
}

bool wordIs(const QString &sql, const SqlWord &w, QStringView keyword)
{
    return QStringView(sql).mid(w.start, w.end - w.start).compare(keyword, Qt::CaseInsensitive) ==
           0;
}

// A plain or qualified column name ("Betrag", "k.Betrag"): nothing that could change
// the statement around it.
bool isPlainColumnName(const QString &name)
{
    const QStringList parts = name.split(u'.');
    if (parts.size() > 2)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || !isIdentStart(part.front()))
            return false;
        for (QChar c : part)
            if (!(c.isLetterOrNumber() || c == u'_'))
                return false;
    }
    return true;
}

// A column name from a stored filter is taken only when the query has a field of
// that name or names it in its text.
bool namesColumnOf(const QString &name, const TDataSet &dataSet, const QString &sql)
{
    if (!isPlainColumnName(name))
        return false;
    const QString column = name.section(u'.', -1);
    if (dataSet.FindField(column))
        return true;
    for (const SqlWord &w : sqlWords(sql))
        if (wordIs(sql, w, column))
            return true;
    return false;
}

QString numberLiteral(double value)
{
    if (std::fabs(value) < 1e15)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The value as a number: numbers as they are, texts by the regional settings.
bool valueToNumber(const QVariant &value, double &number)
{
    if (isNumberVariant(value)) {
        number = value.toDouble();
    } else if (value.typeId() == QMetaType::Bool) {
        number = value.toBool() ? 1 : 0;
    } else {
        try {
            number = ParseFloat(VariantText(value));
        } catch (const std::exception &) {
            return false;
        }
    }
    return std::isfinite(number);
}

// The value of an item in the text form, up to the "~" that ends it (a doubled "~" is
// one of the value); the text keeps what follows that "~".
QString fetchBareValue(QString &s)
{
    QString value;
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == u'~') {
            if (i + 1 < s.size() && s[i + 1] == u'~') {
                value += u'~';
                ++i;
                continue;
            }
            break;
        }
        value += s[i];
    }
    s.remove(0, std::min(i + 1, s.size()));
    return value;
}

// A quoted value: from the opening quote to the next single one (a doubled quote is one of
// the value); the text keeps what follows the "~" behind it, as an unquoted rest is
// skipped.
QString fetchQuotedValue(QString &s)
{
    QString value;
    qsizetype i = 1;
    for (; i < s.size(); ++i) {
        if (s[i] == u'"') {
            if (i + 1 < s.size() && s[i + 1] == u'"') {
                value += u'"';
                ++i;
                continue;
            }
            break;
        }
        value += s[i];
    }
    s.remove(0, std::min(i + 1, s.size()));
    FetchToken(s, u"~"_s);
    return value;
}

void traceRefused(const TDataSetFilterDefItem &item, const QString &why)
{
    TraceMsg(tkWarning, 0,
             u"TDataSetFilterDefItem.MakeWhereStatement(): ["_s + item.AliasName + u"] "_s + why +
                 u"; condition left to the record test"_s);
}

// Texts compare as the class library compares two text variants (locale, case).
int compareWithValue(const QString &fieldText, const QVariant &value)
{
    if (isNumberVariant(value)) {
        double f = 0;
        if (TryStrToFloat(fieldText, f)) {
            const double v = value.toDouble();
            return f < v ? -1 : (f > v ? 1 : 0);
        }
    }
    return AnsiCompareStr(fieldText, VariantText(value));
}

// The item's value as a number on the scale of a number, date or time field, as the WHERE
// clause binds it; false for other fields and for a value that does not fit the field.
bool typedValue(TFieldType type, const QVariant &value, double &number)
{
    if (IsNumericFieldType(type))
        return valueToNumber(value, number);
    const QString text = Trim(VariantText(value));
    TDateTime dt = 0;
    switch (type) {
    case ftDate:
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            dt = FromQDate(value.toDate());
        else if (!TryStrToDate(text, dt))
            return false;
        number = std::floor(dt);
        return true;
    case ftDateTime:
    case ftTimeStamp:
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            dt = FromQDateTime(value.toDateTime());
        else if (!TryStrToDateTime(text, dt))
            return false;
        number = dt;
        return true;
    case ftTime:
        if (value.typeId() == QMetaType::QTime)
            dt = value.toTime().msecsSinceStartOfDay() / 86400000.0;
        else if (!TryStrToTime(text, dt))
            return false;
        number = dt - std::floor(dt);
        return true;
    default:
        return false;
    }
}

// A floating-point number at the 15 significant digits its text shows: 0.1 + 0.2 is shown
// as "0,3" and compares equal to 0,3.
double shownDigits(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return std::strtod(buffer, nullptr);
}

// The field's value on the scale of typedValue.
double typedFieldValue(const TField &field)
{
    if (IsFloatFieldType(field.DataType()))
        return shownDigits(field.AsFloat());
    switch (field.DataType()) {
    case ftDate:
        return std::floor(field.AsDateTime());
    case ftDateTime:
    case ftTimeStamp:
        return field.AsDateTime();
    case ftTime: {
        const TDateTime dt = field.AsDateTime();
        return dt - std::floor(dt);
    }
    default:
        return field.AsFloat();
    }
}

bool isComparison(TCompOp op)
{
    return op == coEqual || op == coNotEqual || op == coGreater || op == coGreaterEqual ||
           op == coLess || op == coLessEqual;
}

// The item's test on the field's text f, negation applied: the test of every field that is
// not compared by value, and of a null field (its text is empty).
bool textTestPasses(const TDataSetFilterDefItem &item, const QString &f, bool fieldIsNull)
{
    bool result = false;
    if (item.IsNumeric) {
        const double fv = ParseFloatOrZero(f);
        const double vv = isNumberVariant(item.FieldValue)
                              ? item.FieldValue.toDouble()
                              : ParseFloatOrZero(VariantText(item.FieldValue));
        switch (item.Operation) {
        case coNone:
            result = true;
            break;
        case coEqual:
            result = fv == vv;
            break;
        case coNotEqual:
            result = fv != vv;
            break;
        case coIsNull:
            result = fieldIsNull;
            break;
        case coIsZero:
            result = fv == 0;
            break;
        case coGreater:
            result = fv > vv;
            break;
        case coGreaterEqual:
            result = fv >= vv;
            break;
        case coLess:
            result = fv < vv;
            break;
        case coLessEqual:
            result = fv <= vv;
            break;
        case coContains:
            result = f.contains(VariantText(item.FieldValue));
            break;
        case coContainedIn:
            result = VariantText(item.FieldValue).contains(f);
            break;
        default:
            return false;
        }
    } else {
        switch (item.Operation) {
        case coNone:
            result = true;
            break;
        case coEqual:
            result = compareWithValue(f, item.FieldValue) == 0;
            break;
        case coNotEqual:
            result = compareWithValue(f, item.FieldValue) != 0;
            break;
        case coIsNull:
            result = fieldIsNull;
            break;
        case coIsZero:
            result = f.isEmpty();
            break;
        case coGreater:
            result = compareWithValue(f, item.FieldValue) > 0;
            break;
        case coGreaterEqual:
            result = compareWithValue(f, item.FieldValue) >= 0;
            break;
        case coLess:
            result = compareWithValue(f, item.FieldValue) < 0;
            break;
        case coLessEqual:
            result = compareWithValue(f, item.FieldValue) <= 0;
            break;
        case coContains:
            result = f.contains(VariantText(item.FieldValue));
            break;
        case coContainedIn:
            result = VariantText(item.FieldValue).contains(f);
            break;
        default:
            return false;
        }
    }
    return item.Negation ? !result : result;
}

// Whether the item's SQL condition keeps every non-null row its record test passes (the
// record test decides over the rows the SQL returns). The engine compares texts by its own
// collation (case, umlauts, trailing blanks; SQLite by code, so that "Mu" with a combining
// diaeresis, a soft hyphen or a zero-width space in a name makes it another text), the
// record test by the user's, which reads such texts as the same: of the text comparisons
// only "ist Null" narrows, an empty text being empty to every engine. A value or a field
// compared as a number, a date or a time compares alike on both sides (the bounds widened
// where the engine is narrower, see MakeWhereStatement); "ist Null" means 0 only for a
// number compared as such, and booleans compare as their texts in the record test.
bool sqlKeepsPassingRows(const TDataSetFilterDefItem &item, TFieldType type)
{
    const TCompOp op = item.Operation;
    if (op == coIsNull)
        return true;
    if (IsStringFieldType(type) || type == ftMemo || type == ftWideMemo || type == ftFmtMemo)
        return !item.IsNumeric && !isNumberVariant(item.FieldValue) && !item.Negation &&
               op == coIsZero;
    if (IsNumericFieldType(type))
        return isComparison(op) || (op == coIsZero && item.IsNumeric);
    if (IsDateTimeFieldType(type))
        return isComparison(op);
    return false;
}

} // namespace

QString VariantText(const QVariant &v)
{
    if (isNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDate:
        return DateToStr(FromQDate(v.toDate()));
    case QMetaType::QDateTime:
        return DateTimeToStr(FromQDateTime(v.toDateTime()));
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return TimeToStr(t.msecsSinceStartOfDay() / 86400000.0);
    }
    case QMetaType::QByteArray:
        return Cp1252::toUnicode(v.toByteArray());
    default:
        return v.toString();
    }
}

QString CompOpToken(TCompOp op)
{
    return QString::fromUtf16(kCompOps[isValidOp(op) ? op : coNone].token);
}

QString CompOpDisplayName(TCompOp op)
{
    return QString::fromUtf16(kCompOps[isValidOp(op) ? op : coNone].displayName);
}

QString ConjunctionToken(TConjunction conjunction)
{
    return conjunction == cjOR ? u"~OR~"_s : u"~AND~"_s;
}

TSqlClausePositions FindSqlClauses(const QString &sql)
{
    TSqlClausePositions result;
    const std::vector<SqlWord> words = sqlWords(sql);
    std::size_t from = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (words[k].depth == 0 && wordIs(sql, words[k], u"WHERE")) {
            result.whereStart = words[k].start;
            result.whereEnd = words[k].end;
            from = k + 1;
            break;
        }
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
        const SqlWord &w = words[k];
        if (w.depth != 0)
            continue;
        const bool followedByBy =
            k + 1 < words.size() && words[k + 1].depth == 0 && wordIs(sql, words[k + 1], u"BY");
        if (wordIs(sql, w, u"UNION") || wordIs(sql, w, u"HAVING") ||
            (wordIs(sql, w, u"GROUP") && followedByBy))
            result.wholeResultOnly = true;
        if (k < from || result.tailStart >= 0)
            continue;
        if (wordIs(sql, w, u"HAVING") || wordIs(sql, w, u"LIMIT") ||
            ((wordIs(sql, w, u"GROUP") || wordIs(sql, w, u"ORDER")) && followedByBy))
            result.tailStart = w.start;
    }
    return result;
}

bool InLineComment(const QString &sql, qsizetype pos)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n && i < pos) {
        bool lineComment = false;
        const qsizetype after = sqlSkipQuotedOrComment(sql, i, &lineComment);
        if (lineComment && pos <= after)
            return true;
        i = after != i ? after : i + 1;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// TWhereBindings

TWhereBindings::TWhereBindings(TQuery *query)
{
    if (query) {
        // Params() parses the text (and builds the query's parameter list) when not yet done.
        const TParams &params = query->Params();
        for (int i = 0; i < params.Count(); ++i)
            m_taken.append(params[i].Name());
    }
}

QString TWhereBindings::Bind(const QVariant &value)
{
    QString name;
    do {
        name = u"DSFilter"_s + QString::number(m_next++);
    } while (m_taken.contains(name, Qt::CaseInsensitive));
    m_taken.append(name);
    m_values.append({name, value});
    return u':' + name;
}

void TWhereBindings::ApplyTo(TQuery &query) const
{
    for (const auto &[name, value] : m_values)
        query.ParamByName(name).SetValue(value);
}

// ---------------------------------------------------------------------------------
// TDataSetFilterDefItem

TDataSetFilterDefItem::TDataSetFilterDefItem(TDataSetFilterDef *owner) : Owner(owner) {}

TDataSetFilterDefItem::~TDataSetFilterDefItem() = default;

void TDataSetFilterDefItem::Assign(const TDataSetFilterDefItem &source)
{
    Negation = source.Negation;
    FieldNameDB = source.FieldNameDB;
    AliasName = source.AliasName;
    Operation = source.Operation;
    FieldValue = source.FieldValue;
    IsNumeric = source.IsNumeric;
    UseSQL = source.UseSQL;
    Conjunction = source.Conjunction;
}

int TDataSetFilterDefItem::FieldIndex()
{
    if (fFieldIndex != -1)
        return fFieldIndex;
    TDataSet *dataSet = Owner ? Owner->fCurrentDataSet : nullptr;
    // A dataset that was never opened has no fields yet: look again next time.
    if (!dataSet || dataSet->FieldCount() == 0)
        return -1;
    const TField *field = dataSet->FindField(AliasName);
    fFieldIndex = field ? field->Index() : -2;
    return fFieldIndex;
}

bool TDataSetFilterDefItem::RecordOK()
{
    TDataSet *dataSet = Owner ? Owner->fCurrentDataSet : nullptr;
    const int index = FieldIndex();
    if (!dataSet || index < 0 || index >= dataSet->FieldCount())
        return false;
    const TField &field = dataSet->Fields(index);
    bool result = false;
    // Numbers, dates and times compare by value, as the WHERE clause does, whether the item's
    // value came as text or not: as texts "01.01.2024" < "01.06.2023", and the record test
    // would drop rows the database returned.
    double typed = 0;
    if (isComparison(Operation) && !field.IsNull() &&
        typedValue(field.DataType(), FieldValue, typed)) {
        if (IsFloatFieldType(field.DataType()))
            typed = shownDigits(typed);
        const double fv = typedFieldValue(field);
        switch (Operation) {
        case coEqual:
            result = fv == typed;
            break;
        case coNotEqual:
            result = fv != typed;
            break;
        case coGreater:
            result = fv > typed;
            break;
        case coGreaterEqual:
            result = fv >= typed;
            break;
        case coLess:
            result = fv < typed;
            break;
        default:
            result = fv <= typed;
            break;
        }
        return Negation ? !result : result;
    }
    return textTestPasses(*this, field.AsString(), field.IsNull());
}

QString TDataSetFilterDefItem::MakeWhereStatement(TWhereBindings &bindings)
{
    TDataSet *dataSet = Owner ? Owner->fCurrentDataSet : nullptr;
    const int index = FieldIndex();
    if (!dataSet || index < 0 || index >= dataSet->FieldCount() ||
        dataSet->Fields(index).Calculated())
        return kNoCondition;
    if (FieldNameDB.isEmpty())
        FieldNameDB = AliasName;
    const TQuery *query = dynamic_cast<const TQuery *>(dataSet);
    if (!namesColumnOf(FieldNameDB, *dataSet, query ? query->SQL().Text() : QString())) {
        traceRefused(*this,
                     u"database name ["_s + FieldNameDB + u"] names no column of the query"_s);
        return kNoCondition;
    }
    // Operations without an SQL form still give a condition, so the clause stays valid;
    // the record test applies them.
    if (Operation == coNone || Operation == coContains || Operation == coContainedIn ||
        !isValidOp(Operation))
        return kNoCondition;
    const TFieldType type = dataSet->Fields(index).DataType();
    if (!sqlKeepsPassingRows(*this, type))
        return kNoCondition;

    const QString &f = FieldNameDB;
    const bool needsValue = Operation != coIsNull && Operation != coIsZero;
    QString z = u"0"_s;
    QString v;
    // The bounds of a comparison that includes equality: the engine compares a double in
    // binary, the record test at its shown digits (0.1 + 0.2 = 0,3); SQLite compares a
    // date-time as its text, and one stored without milliseconds comes before the value's
    // text with them, a day stored with a time after the day's text. The record test drops
    // what the wider bounds let through.
    QString vLow, vHigh;
    const bool lowBound = Negation ? (Operation == coNotEqual || Operation == coLess)
                                   : (Operation == coEqual || Operation == coGreaterEqual);
    const bool highBound = Negation ? (Operation == coNotEqual || Operation == coGreater)
                                    : (Operation == coEqual || Operation == coLessEqual);
    if (IsNumericFieldType(type)) {
        double number = 0;
        if (needsValue) {
            if (!valueToNumber(FieldValue, number)) {
                traceRefused(*this, u"value ["_s + VariantText(FieldValue) + u"] is no number"_s);
                return kNoCondition;
            }
            v = numberLiteral(number);
            if (IsFloatFieldType(type) && number != 0) {
                const double margin = std::fabs(number) * 1e-13;
                vLow = numberLiteral(number - margin);
                vHigh = numberLiteral(number + margin);
            }
        }
    } else if (IsStringFieldType(type) || type == ftMemo || type == ftWideMemo ||
               type == ftFmtMemo) {
        z = u"''"_s;
        if (needsValue)
            v = bindings.Bind(VariantText(FieldValue));
    } else if (needsValue) {
        QVariant bound;
        const QString text = Trim(VariantText(FieldValue));
        TDateTime dt = 0;
        switch (type) {
        case ftDate:
            if (FieldValue.typeId() == QMetaType::QDate ||
                FieldValue.typeId() == QMetaType::QDateTime)
                bound = QVariant(FieldValue.toDate());
            else if (TryStrToDate(text, dt))
                bound = QVariant(ToQDate(dt));
            break;
        case ftDateTime:
        case ftTimeStamp:
            if (FieldValue.typeId() == QMetaType::QDateTime ||
                FieldValue.typeId() == QMetaType::QDate)
                bound = QVariant(FieldValue.toDateTime());
            else if (TryStrToDateTime(text, dt))
                bound = QVariant(ToQDateTime(dt));
            break;
        case ftTime:
            if (FieldValue.typeId() == QMetaType::QTime)
                bound = FieldValue;
            else if (TryStrToTime(text, dt))
                bound =
                    QVariant(QTime::fromMSecsSinceStartOfDay(int(std::lround(dt * 86400000.0))));
            break;
        default:
            break;
        }
        // (a value no condition names is not bound: ">=", "<=" and their negated twins name
        // the widened bound only)
        const bool boundOnly = Operation != coEqual && Operation != coNotEqual;
        if (bound.isValid() && lowBound && bound.typeId() == QMetaType::QDateTime) {
            vLow = bindings.Bind(QVariant(bound.toDateTime().addMSecs(-1)));
            v = boundOnly ? vLow : bindings.Bind(bound);
        } else if (bound.isValid() && highBound && bound.typeId() == QMetaType::QDate) {
            // a day stored with a time of day ("2024-02-01 08:30:00") is that day to the
            // record test, and after the day's text to SQLite
            if (!boundOnly)
                v = bindings.Bind(bound);
            vHigh = bindings.Bind(QVariant(QDateTime(bound.toDate(), QTime(23, 59, 59, 999))));
            if (boundOnly)
                v = vHigh;
        } else if (bound.isValid()) {
            v = bindings.Bind(bound);
        }
        if (v.isEmpty()) {
            traceRefused(*this, u"value ["_s + text + u"] does not fit a field of type "_s +
                                    FieldTypeName(type));
            return kNoCondition;
        }
    }

    const QString low = vLow.isEmpty() ? v : vLow;
    const QString high = vHigh.isEmpty() ? v : vHigh;
    const QString equal = low == v && high == v ? u" ("_s + f + u'=' + v + u") "_s
                                                : u" ("_s + f + u">="_s + low + u" AND "_s + f +
                                                      u"<="_s + high + u") "_s;
    QString condition;
    switch (Operation) {
    case coEqual:
        condition = Negation ? u" NOT ("_s + f + u'=' + v + u") "_s : equal;
        break;
    case coNotEqual:
        condition = Negation ? equal : u" NOT ("_s + f + u'=' + v + u") "_s;
        break;
    case coIsNull:
        return Negation ? u" ("_s + f + u" IS NOT NULL) "_s : u" ("_s + f + u" IS NULL) "_s;
    case coIsZero:
        condition =
            Negation ? u" NOT ("_s + f + u'=' + z + u") "_s : u" ("_s + f + u'=' + z + u") "_s;
        break;
    case coGreater:
        condition =
            Negation ? u" ("_s + f + u"<="_s + high + u") "_s : u" ("_s + f + u'>' + v + u") "_s;
        break;
    case coGreaterEqual:
        condition =
            Negation ? u" ("_s + f + u'<' + v + u") "_s : u" ("_s + f + u">="_s + low + u") "_s;
        break;
    case coLess:
        condition =
            Negation ? u" ("_s + f + u">="_s + low + u") "_s : u" ("_s + f + u'<' + v + u") "_s;
        break;
    case coLessEqual:
        condition =
            Negation ? u" ("_s + f + u'>' + v + u") "_s : u" ("_s + f + u"<="_s + high + u") "_s;
        break;
    default:
        return kNoCondition;
    }
    // A comparison never matches NULL in SQL; the record test reads NULL as an empty text or
    // 0, and where that passes, the NULL rows are asked for too.
    if (textTestPasses(*this, QString(), true))
        return u" ("_s + condition.trimmed() + u" OR "_s + f + u" IS NULL) "_s;
    return condition;
}

// ---------------------------------------------------------------------------------
// TDataSetFilterDef

TDataSetFilterDef::TDataSetFilterDef() = default;

TDataSetFilterDef::~TDataSetFilterDef() = default;

TDataSetFilterDefItem *TDataSetFilterDef::GetItems(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[std::size_t(index)].get();
}

void TDataSetFilterDef::SetItems(int index, std::unique_ptr<TDataSetFilterDefItem> item)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    if (item)
        item->Owner = this;
    m_items[std::size_t(index)] = std::move(item);
}

TDataSetFilterDefItem *TDataSetFilterDef::Add()
{
    m_items.push_back(std::make_unique<TDataSetFilterDefItem>(this));
    return m_items.back().get();
}

int TDataSetFilterDef::Add(std::unique_ptr<TDataSetFilterDefItem> item)
{
    MORVEK_CHECK_RETURN(item != nullptr, -1);
    item->Owner = this;
    m_items.push_back(std::move(item));
    return Count() - 1;
}

int TDataSetFilterDef::IndexOf(const TDataSetFilterDefItem *item) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

void TDataSetFilterDef::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items.erase(m_items.begin() + index);
}

void TDataSetFilterDef::Clear()
{
    m_items.clear();
}

bool TDataSetFilterDef::DeleteItem(TDataSetFilterDefItem *item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return false;
    if (item->Conjunction == cjOR && index > 0)
        m_items[std::size_t(index - 1)]->Conjunction = cjOR;
    Delete(index);
    return true;
}

void TDataSetFilterDef::Assign(const TDataSetFilterDef *source)
{
    if (!source || source == this)
        return;
    Clear();
    for (const auto &item : source->m_items)
        Add()->Assign(*item);
}

int TDataSetFilterDef::Count_OR() const
{
    int n = 0;
    for (const auto &item : m_items)
        if (item->Conjunction == cjOR)
            ++n;
    return n;
}

QString TDataSetFilterDef::FilterStr() const
{
    QString s;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const TDataSetFilterDefItem &item = *m_items[i];
        if (item.Negation)
            s += kNotPrefix;
        s += u'[' + item.AliasName + u"] "_s;
        if (item.FieldNameDB != item.AliasName)
            s += u'[' + item.FieldNameDB + u"] "_s;
        s += CompOpToken(item.Operation);
        // Values never end early nor add conditions: a quote inside a quoted value and a
        // "~" in a bare one are doubled (a stored text without them reads as before).
        QString value = VariantText(item.FieldValue);
        if (item.IsNumeric) {
            value.replace(u"~"_s, u"~~"_s);
            s += u' ';
            if (value.startsWith(u'"'))
                s += u' '; // a bare value is trimmed when read
            s += value;
        } else {
            s += u" \""_s + value.replace(u"\""_s, u"\"\""_s) + u'"';
        }
        if (i + 1 < m_items.size())
            s += ConjunctionToken(item.Conjunction);
    }
    return s;
}

void TDataSetFilterDef::SetFilterStr(const QString &text)
{
    Clear();
    QString s = text + u"~AND~"_s;
    while (s.size() > 5) {
        auto item = std::make_unique<TDataSetFilterDefItem>(this);
        if (s.startsWith(kNotPrefix)) {
            s.remove(0, kNotPrefix.size());
            item->Negation = true;
        }
        s.remove(0, 1); // "["
        item->AliasName = FetchToken(s, u"] "_s);
        if (IsBlank(s) || !s.startsWith(u'[')) {
            item->FieldNameDB = item->AliasName;
        } else {
            s.remove(0, 1);
            item->FieldNameDB = FetchToken(s, u"] "_s);
        }
        const QString token = FetchToken(s, u" "_s);
        item->Operation = coNone;
        for (int op = 0; op < CompOpCount; ++op) {
            if (token == QStringView(kCompOps[op].token)) {
                item->Operation = TCompOp(op);
                break;
            }
        }
        item->IsNumeric = !s.startsWith(u'"');
        item->FieldValue = item->IsNumeric ? Trim(fetchBareValue(s)) : fetchQuotedValue(s);
        item->Conjunction = FetchToken(s, u"~"_s) == u"OR"_s ? cjOR : cjAND;
        m_items.push_back(std::move(item));
    }
}

bool TDataSetFilterDef::RecordOK(TDataSet *dataSet)
{
    CurrentDataSetScope scope(*this, dataSet);
    bool result = true;
    const std::size_t n = m_items.size();
    for (std::size_t i = 0; i < n; ++i) {
        TDataSetFilterDefItem &item = *m_items[i];
        if (result)
            result = item.RecordOK();
        if (item.Conjunction == cjOR) {
            if (result)
                break;
            result = i + 1 < n; // the next AND group starts afresh
        }
    }
    return result;
}

void TDataSetFilterDef::AddWhereToQuery(TQuery &query)
{
    if (m_items.empty())
        return;
    CurrentDataSetScope scope(*this, &query);

    // The text keeps its lines: a line comment ("--") in it must not swallow what follows.
    QString sql = query.SQL().Text();
    const TSqlClausePositions at = FindSqlClauses(sql);
    const bool hasWhere = at.whereStart >= 0;

    TWhereBindings bindings(&query);
    QString clause = hasWhere ? u" ("_s : u" WHERE ("_s;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        clause += m_items[i]->MakeWhereStatement(bindings);
        if (i + 1 < m_items.size())
            clause += m_items[i]->Conjunction == cjOR ? u") OR ("_s : u" AND "_s;
    }
    clause += u" )"_s;

    // Text put in behind a line comment starts a line of its own.
    const auto lineBreakAt = [&sql](qsizetype pos) {
        return InLineComment(sql, pos) ? u"\n"_s : QString();
    };
    if (clause.size() > 10) {
        if (hasWhere) {
            // New conditions first; the old condition bracketed, so that an OR in it
            // cannot escape the AND.
            qsizetype insertAt = at.whereEnd;
            if (insertAt < sql.size() && sql[insertAt] == u' ')
                ++insertAt;
            qsizetype oldEnd = at.tailStart >= 0 ? at.tailStart : sql.size();
            while (oldEnd > insertAt && sql[oldEnd - 1].isSpace())
                --oldEnd;
            const QString old = sql.mid(insertAt, oldEnd - insertAt);
            QString spliced = u'(' + clause + u')';
            if (!IsBlank(old))
                spliced += u" AND ("_s + old + lineBreakAt(oldEnd) + u')';
            sql = sql.left(insertAt) + spliced + sql.mid(oldEnd);
        } else if (at.tailStart >= 0) {
            qsizetype p = at.tailStart;
            while (p > 0 && sql[p - 1].isSpace())
                --p;
            sql.insert(p, lineBreakAt(p) + clause);
        } else {
            qsizetype p = sql.size();
            while (p > 0 && sql[p - 1].isSpace())
                --p;
            sql.insert(p, lineBreakAt(p) + clause);
        }
    }
    query.SQL().SetText(sql);
    bindings.ApplyTo(query);
    TraceMsg(tkOther, 0, u"TDataSetFilterDef.AddWhereToQuery(): WHERE Clause: ["_s + clause + u']',
             sql);
}

void TDataSetFilterDef::ResetFieldIndexes()
{
    for (auto &item : m_items)
        item->ResetFieldIndex();
}

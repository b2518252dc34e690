/*
 * Reads and writes the typed cells of a data set's current row, holds the named parameters of a
 * statement, and keeps a table of rows in memory. A TField stores no value: its readers ask the
 * data set for the cell as a TFieldData, a tagged value that may point into the data set's own
 * storage, and convert that. Writes run the other way, from TField::SetValue to the virtual
 * SetFieldData, which TDataSet refuses and TMemDataSet carries out. TDataSet keeps the Bof and Eof
 * flags and leaves the row movement to the Internal methods, so Open must come before moving or
 * writing. TMemDataSet stores cells in the form NormalizeValue makes, and VariantToFieldData
 * relies on that form when it reads them back.
 */
#include "platform/DataSet.h"

#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/OwnedList.h"
#include "platform/SysUtils.h"

#include <QtCore/QDateTime>

#include <cmath>
#include <limits>

namespace {

// An unnamed data set gives the bare message, so that no text starts with a lone colon.
QString withName(const QString &datasetName, const QString &message)
{
    return datasetName.isEmpty() ? message : datasetName + QStringLiteral(": ") + message;
}

// Database texts give numbers as "1234.5" whatever the regional settings say.
const TFormatSettings &pointSettings()
{
    // Built once at the first call; apart from the decimal separator the settings keep their
    // default values.
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        s.DecimalSeparator = u'.';
        return s;
    }();
    return settings;
}

bool parsePlainNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

// Tries the forms with a time first and a bare date last. Value is written only on success; a
// caller's earlier content survives a failure.
bool parseIsoDateTime(const QString &text, TDateTime &value)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) {
        value = FromQDateTime(dt);
        return true;
    }
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid()) {
        value = FromQDate(d);
        return true;
    }
    return false;
}

// Only the fraction of the day counts: 0.75 gives 18:00, whatever whole days stand before it.
QTime timeOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s, ms);
}

// The time as a fraction of a day: 06:00 is 21,600,000 of 86,400,000 ms, that is 0.25. MSecsPerDay
// has to be a floating-point constant, since the milliseconds are an int and an integer division
// would cut the fraction to 0. An invalid time counts as midnight.
TDateTime fromTime(const QTime &t)
{
    return t.isValid() ? t.msecsSinceStartOfDay() / MSecsPerDay : 0.0;
}

// Gives the text without a copy where the data set holds it as a QString, otherwise builds it in
// holder. The reference is therefore good only as long as both holder and the data set's string
// live; callers declare holder in the same scope as the use.
const QString &textRef(const TFieldData &data, QString &holder)
{
    if (data.string)
        return *data.string;
    holder = QString::fromUtf16(data.utf16, data.length);
    return holder;
}

// The public variant of a value: dates as QDate/QTime/QDateTime, integers as int where
// they fit (large-integer fields always as qlonglong).
QVariant dataToVariant(const TFieldData &d, TFieldType type)
{
    switch (d.kind) {
    case TFieldData::Null:
        return QVariant();
    case TFieldData::Integer:
        // A value such as 3000000000 does not fit an int and stays a qlonglong, even in an
        // ftInteger field.
        if (type != ftLargeint && d.integer >= std::numeric_limits<int>::min() &&
            d.integer <= std::numeric_limits<int>::max())
            return QVariant(int(d.integer));
        return QVariant(qlonglong(d.integer));
    case TFieldData::Float:
        return QVariant(d.number);
    case TFieldData::Boolean:
        return QVariant(d.integer != 0);
    case TFieldData::DateTime:
        if (type == ftDate)
            return QVariant(ToQDate(d.number));
        if (type == ftTime)
            return QVariant(timeOf(d.number));
        return QVariant(ToQDateTime(d.number));
    case TFieldData::Text:
        return d.string ? QVariant(*d.string) : QVariant(QString::fromUtf16(d.utf16, d.length));
    case TFieldData::Bytes:
        // This constructor copies the bytes, so the variant stays good after the data set moves
        // on, which the pointer in d need not.
        return QVariant(QByteArray(d.bytes, d.length));
    }
    return QVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Field types

QString FieldTypeName(TFieldType type)
{
    // The names are found by the number of the enumerator, so the table must keep the order of
    // TFieldType without gaps. A type added in the middle of the enumeration needs its name at the
    // same place here, or the names after it shift.
    static const char *const names[] = {
        "ftUnknown",  "ftString",      "ftSmallint", "ftInteger",       "ftWord",
        "ftBoolean",  "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
        "ftTime",     "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
        "ftBlob",     "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
        "ftDBaseOle", "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
        "ftLargeint", "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
        "ftOraBlob",  "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
        "ftGuid",     "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo"};
    const int i = int(type);
    if (i < 0 || i >= int(std::size(names)))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(names[i]);
}

// These groups decide the stored form of a cell: NormalizeValue and VariantToFieldData both ask
// them, in the same order. A type moved to another group changes writing and reading together, but
// rows already stored keep their old form.
bool IsIntegerFieldType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

bool IsFloatFieldType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
}

bool IsNumericFieldType(TFieldType type)
{
    return IsIntegerFieldType(type) || IsFloatFieldType(type);
}

// Cells of these types are held as a TDateTime number; ftDate and ftTime differ from the others
// only when the value is turned into a variant or a text.
bool IsDateTimeFieldType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

bool IsStringFieldType(TFieldType type)
{
    return type == ftString || type == ftWideString || type == ftFixedChar ||
           type == ftFixedWideChar || type == ftGuid;
}

// Wider than the list of byte types in NormalizeValue: the memo types and ftOraClob count as blobs
// here, yet a memory data set stores them as text.
bool IsBlobFieldType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftWideMemo || type == ftGraphic ||
           type == ftFmtMemo || type == ftTypedBinary || type == ftOraBlob || type == ftOraClob ||
           type == ftParadoxOle || type == ftDBaseOle;
}

// ---------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, int size,
               int index)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(dataType), m_size(size), m_index(index)
{}

// There is one field class for all types; the name is worked out from the data type alone. Types
// without a case of their own, such as ftUnknown, give "TField".
const char *TField::ClassName() const
{
    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
        return "TStringField";
    case ftWideString:
    case ftFixedWideChar:
        return "TWideStringField";
    case ftSmallint:
        return "TSmallintField";
    case ftInteger:
        return "TIntegerField";
    case ftWord:
        return "TWordField";
    case ftAutoInc:
        return "TAutoIncField";
    case ftLargeint:
        return "TLargeintField";
    case ftBoolean:
        return "TBooleanField";
    case ftFloat:
        return "TFloatField";
    case ftCurrency:
        return "TCurrencyField";
    case ftBCD:
        return "TBCDField";
    case ftFMTBcd:
        return "TFMTBCDField";
    case ftDate:
        return "TDateField";
    case ftTime:
        return "TTimeField";
    case ftDateTime:
        return "TDateTimeField";
    case ftTimeStamp:
        return "TSQLTimeStampField";
    case ftBytes:
        return "TBytesField";
    case ftVarBytes:
        return "TVarBytesField";
    case ftMemo:
    case ftFmtMemo:
        return "TMemoField";
    case ftWideMemo:
        return "TWideMemoField";
    case ftGraphic:
        return "TGraphicField";
    case ftGuid:
        return "TGuidField";
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return "TBlobField";
    default:
        return "TField";
    }
}

void TField::GetData(TFieldData &data) const
{
    getData(data, true);
}

// The data is reset to Null first, so a field without a data set, or one whose data set is closed
// or empty, reads as null instead of raising. Clearing textWanted tells the data set that the
// caller can do without the text itself.
void TField::getData(TFieldData &data, bool textWanted) const
{
    data = TFieldData();
    data.textWanted = textWanted;
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    m_dataSet->GetFieldData(m_index, data);
}

bool TField::IsNull() const
{
    // Only the kind is looked at, so the text is not asked for.
    TFieldData d;
    getData(d, false);
    return d.kind == TFieldData::Null;
}

// Must leave by the exception: the readers that end with this call have no return statement after
// it.
void TField::raiseAccessError(const char *typeName) const
{
    throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht als Typ %2 gelesen werden")
                             .arg(m_fieldName, QString::fromLatin1(typeName)));
}

QVariant TField::Value() const
{
    TFieldData d;
    GetData(d);
    return dataToVariant(d, m_dataType);
}

// The unformatted text of a value, and the fallback of formattedText where no format applies.
QString TField::textOf(const TFieldData &d) const
{
    switch (d.kind) {
    case TFieldData::Null:
        return QString();
    case TFieldData::Integer:
        return QString::number(d.integer);
    case TFieldData::Float:
        // Infinity and NaN are written by Qt; only finite numbers go to the regional FloatToStr.
        if (!std::isfinite(d.number))
            return QString::number(d.number);
        return FloatToStr(d.number);
    case TFieldData::Boolean: {
        // The display values are a pair for true and false: "Ja;Nein" shows "Ja" or "Nein", and
        // "Ja;" shows nothing for false. A lone ";" or a number of parts other than two falls back
        // to True and False.
        const QStringList parts = m_displayValues.split(u';');
        if (parts.size() == 2 && !(parts[0].isEmpty() && parts[1].isEmpty()))
            return d.integer ? parts[0] : parts[1];
        return d.integer ? QStringLiteral("True") : QStringLiteral("False");
    }
    case TFieldData::DateTime:
        if (m_dataType == ftDate)
            return DateToStr(d.number);
        if (m_dataType == ftTime)
            return TimeToStr(d.number);
        return DateTimeToStr(d.number);
    case TFieldData::Text: {
        QString holder;
        return textRef(d, holder);
    }
    case TFieldData::Bytes:
        // Bytes shown as text are taken as Windows-1252, one character for each byte.
        return Cp1252::toUnicode(QByteArray(d.bytes, d.length));
    }
    return QString();
}

QString TField::AsString() const
{
    TFieldData d;
    GetData(d);
    // Text is returned directly; a QString shares its content, so the first case copies no
    // characters.
    if (d.kind == TFieldData::Text) {
        if (d.string)
            return *d.string;
        return QString::fromUtf16(d.utf16, d.length);
    }
    return textOf(d);
}

qint64 TField::AsLargeInt() const
{
    TFieldData d;
    GetData(d);
    switch (d.kind) {
    case TFieldData::Null:
        return 0;
    case TFieldData::Integer:
    case TFieldData::Boolean:
        return d.integer;
    case TFieldData::Float:
        return Round(d.number);
    case TFieldData::DateTime:
        return Trunc(d.number);
    case TFieldData::Text: {
        QString holder;
        return StrToInt64(textRef(d, holder));
    }
    case TFieldData::Bytes:
        break;
    }
    raiseAccessError("Integer");
}

// An integer that fits is returned at once, and text goes to StrToInt, which checks the range
// itself. The rest reads the field again through AsLargeInt and is checked here, so a value too
// large raises instead of being cut to 32 bits.
int TField::AsInteger() const
{
    TFieldData d;
    GetData(d);
    if (d.kind == TFieldData::Integer && d.integer >= std::numeric_limits<int>::min() &&
        d.integer <= std::numeric_limits<int>::max())
        return int(d.integer);
    if (d.kind == TFieldData::Text) {
        QString holder;
        return StrToInt(textRef(d, holder));
    }
    const qint64 v = AsLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("Der Wert %1 des Feldes '%2' liegt außerhalb des "
                                           "Integer-Bereichs")
                                .arg(v)
                                .arg(m_fieldName));
    return int(v);
}

double TField::AsFloat() const
{
    TFieldData d;
    // Without the text wanted, a data set can hand over the number it keeps beside a text, which
    // NumberOf then takes without parsing.
    getData(d, false);
    return NumberOf(d);
}

// Public to the data set as well: InternalReadNumbers uses it for whole rows, so AsFloat and the
// bulk reading convert alike. Null gives 0, so a caller who must tell the two apart needs IsNull.
double TField::NumberOf(const TFieldData &d) const
{
    switch (d.kind) {
    case TFieldData::Null:
        return 0;
    case TFieldData::Integer:
        return double(d.integer);
    case TFieldData::Float:
    case TFieldData::DateTime:
        return d.number;
    case TFieldData::Text: {
        // a number given as text: the number its text reads as, kept beside it
        if (d.textNumber == TFieldData::FloatNumber)
            return d.number;
        if (d.textNumber == TFieldData::IntegerNumber)
            return double(d.integer);
        // Read in place: in the regional form, then in the database's "1234.5"; only a text
        // neither reads is copied for the slower readers.
        const QStringView view = d.TextView();
        double v = 0;
        // The regional reading goes first, so a text that both readers accept gets its regional
        // meaning. With a decimal comma, "1234,5" is taken by the first and "1234.5" is left to
        // the second.
        if (TryStrToFloat(view, v, FormatSettings()) || TryStrToFloat(view, v, pointSettings()))
            return v;
        QString holder;
        const QString &text = textRef(d, holder);
        if (parsePlainNumber(text, v))
            return v;
        return StrToFloat(text); // raises with the class library's message
    }
    case TFieldData::Boolean:
    case TFieldData::Bytes:
        break;
    }
    raiseAccessError("Float");
}

TDateTime TField::AsDateTime() const
{
    TFieldData d;
    GetData(d);
    switch (d.kind) {
    case TFieldData::Null:
        return 0;
    case TFieldData::Float:
    case TFieldData::DateTime:
        return d.number;
    case TFieldData::Text: {
        QString holder;
        const QString &text = textRef(d, holder);
        TDateTime v = 0;
        // The regional form is tried before the ISO form. Only when both fail does the last call
        // run, for the exception it raises.
        if (TryStrToDateTime(text, v) || parseIsoDateTime(text, v))
            return v;
        return StrToDateTime(text); // raises
    }
    case TFieldData::Integer:
    case TFieldData::Boolean:
    case TFieldData::Bytes:
        break;
    }
    raiseAccessError("DateTime");
}

// Numbers are true when not 0. Of a text only the first letter after leading blanks counts: "ja",
// "True" and "1" are true, "Nein", "0" and an empty text are false.
bool TField::AsBoolean() const
{
    TFieldData d;
    GetData(d);
    switch (d.kind) {
    case TFieldData::Null:
        return false;
    case TFieldData::Integer:
    case TFieldData::Boolean:
        return d.integer != 0;
    case TFieldData::Float:
        return d.number != 0;
    case TFieldData::Text: {
        QString holder;
        const QString t = textRef(d, holder).trimmed();
        if (t.isEmpty())
            return false;
        const QChar c = t.at(0).toUpper();
        return c == u'T' || c == u'Y' || c == u'J' || c == u'W' || c == u'1';
    }
    case TFieldData::DateTime:
    case TFieldData::Bytes:
        break;
    }
    raiseAccessError("Boolean");
}

// Shared by DisplayText (true) and Text (false), the form for showing and the form for editing.
// Null gives an empty text before a format is looked at, so a format cannot show a null as 0.
QString TField::formattedText(bool displayText) const
{
    TFieldData d;
    GetData(d);
    if (d.kind == TFieldData::Null)
        return QString();
    // Editing a Float without an edit format falls back to the display format: 2.5 with "0.00" has
    // two decimals in both texts.
    const QString &format = displayText || m_editFormat.isEmpty() ? m_displayFormat : m_editFormat;
    switch (d.kind) {
    case TFieldData::Integer:
        if (IsIntegerFieldType(m_dataType) || IsFloatFieldType(m_dataType)) {
            // Integers have no such fallback: 7 with the display format "0.00" and no edit format
            // is shown with decimals but edited as plain "7".
            const QString &fmt = displayText ? m_displayFormat : m_editFormat;
            if (!fmt.isEmpty())
                return FormatFloat(fmt, double(d.integer));
        }
        return textOf(d);
    case TFieldData::Float:
        if (!format.isEmpty())
            return FormatFloat(format, d.number);
        // Only the shown text gets the regional currency form; the text for editing stays a plain
        // number.
        if (displayText && m_dataType == ftCurrency)
            return FloatToStrF(d.number, ffCurrency, 15, FormatSettings().CurrencyDecimals);
        return textOf(d);
    case TFieldData::DateTime:
        // Dates ignore the edit format: for editing they keep the regional form of textOf, which
        // AsDateTime's regional reader expects.
        if (displayText && !m_displayFormat.isEmpty())
            return FormatDateTime(m_displayFormat, d.number);
        return textOf(d);
    default:
        return textOf(d);
    }
}

// A handler replaces the formatting altogether and is called for null fields too. The text it gets
// is empty, so a handler that sets nothing shows nothing. It must not ask this field for
// DisplayText or Text again, which would call it without end.
QString TField::DisplayText() const
{
    if (m_onGetText) {
        QString text;
        m_onGetText(*this, text, true);
        return text;
    }
    return formattedText(true);
}

QString TField::Text() const
{
    if (m_onGetText) {
        QString text;
        m_onGetText(*this, text, false);
        return text;
    }
    return formattedText(false);
}

// The one way in for all the setters. A field without a data set ignores the write; a read-only
// field, a closed data set and an empty one raise, in that order. The value is passed on
// unconverted: fitting it to the field's type is left to the data set's SetFieldData.
void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        return;
    if (m_readOnly)
        throw EDatabaseError(
            QStringLiteral("Feld '%1' kann nicht geändert werden").arg(m_fieldName));
    m_dataSet->CheckActive();
    if (m_dataSet->IsEmpty())
        throw EDatabaseError(
            withName(m_dataSet->Name(), QStringLiteral("Kein aktueller Datensatz")));
    m_dataSet->SetFieldData(m_index, value);
}

void TField::SetAsString(const QString &value)
{
    SetValue(QVariant(value));
}
void TField::SetAsInteger(int value)
{
    SetValue(QVariant(value));
}
void TField::SetAsLargeInt(qint64 value)
{
    SetValue(QVariant(qlonglong(value)));
}
void TField::SetAsFloat(double value)
{
    SetValue(QVariant(value));
}
void TField::SetAsDateTime(TDateTime value)
{
    // The date travels as a plain number; that it is a date is known only from the type of the
    // field that receives it.
    SetValue(QVariant(value));
}
void TField::SetAsBoolean(bool value)
{
    SetValue(QVariant(value));
}
void TField::Clear()
{
    // An invalid variant stands for null, and clearing passes the same checks as a write.
    SetValue(QVariant());
}

// ---------------------------------------------------------------------------------------
// TParam

QString TParam::AsString() const
{
    // The parameter's type decides, not that of the variant, because SetAsDate stores a number:
    // without the ftDate case 45000 would come out as "45000" instead of a date. Null is tested
    // first, or it would be written as day 0.
    switch (m_dataType) {
    case ftDate:
        return m_value.isNull() ? QString() : DateToStr(AsDateTime());
    case ftTime:
        return m_value.isNull() ? QString() : TimeToStr(AsDateTime());
    case ftDateTime:
        return m_value.isNull() ? QString() : DateTimeToStr(AsDateTime());
    case ftFloat:
    case ftCurrency:
        return m_value.isNull() ? QString() : FloatToStr(m_value.toDouble());
    default:
        return m_value.toString();
    }
}

int TParam::AsInteger() const
{
    // Unlike the field readers, these conversions do not raise: a null or unreadable value gives
    // 0, or false for AsBoolean.
    return m_value.toInt();
}
qint64 TParam::AsLargeInt() const
{
    return m_value.toLongLong();
}
double TParam::AsFloat() const
{
    return m_value.toDouble();
}
bool TParam::AsBoolean() const
{
    return m_value.toBool();
}

// The value may be a Qt date, given through SetValue, or a TDateTime number from the setters
// below; both end as a TDateTime. Null gives 0.
TDateTime TParam::AsDateTime() const
{
    switch (m_value.metaType().id()) {
    case QMetaType::QDate:
        return FromQDate(m_value.toDate());
    case QMetaType::QDateTime:
        return FromQDateTime(m_value.toDateTime());
    case QMetaType::QTime:
        return fromTime(m_value.toTime());
    default:
        return m_value.toDouble();
    }
}

// Takes the parameter's type from the variant's. Null marks the parameter as bound but leaves the
// type as it was, so a type set earlier is still known for the null.
TParam &TParam::SetValue(const QVariant &value)
{
    m_bound = true;
    if (!value.isValid() || value.isNull()) {
        m_value = QVariant();
        return *this;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        m_dataType = ftInteger;
        m_value = QVariant(value.toInt());
        break;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Unsigned 32-bit values go to the large type, since 4294967295 does not fit an int.
        m_dataType = ftLargeint;
        m_value = QVariant(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_dataType = ftFloat;
        m_value = QVariant(value.toDouble());
        break;
    case QMetaType::Bool:
        m_dataType = ftBoolean;
        m_value = value;
        break;
    case QMetaType::QDate:
        m_dataType = ftDate;
        m_value = value;
        break;
    case QMetaType::QTime:
        m_dataType = ftTime;
        m_value = value;
        break;
    case QMetaType::QDateTime:
        m_dataType = ftDateTime;
        m_value = value;
        break;
    case QMetaType::QByteArray:
        m_dataType = ftBlob;
        m_value = value;
        break;
    default:
        // Whatever has no case above is passed on as its text.
        m_dataType = ftString;
        m_value = QVariant(value.toString());
        break;
    }
    return *this;
}

TParam &TParam::SetAsString(const QString &value)
{
    m_bound = true;
    m_dataType = ftString;
    m_value = QVariant(value);
    return *this;
}

TParam &TParam::SetAsInteger(int value)
{
    m_bound = true;
    m_dataType = ftInteger;
    m_value = QVariant(value);
    return *this;
}

TParam &TParam::SetAsLargeInt(qint64 value)
{
    m_bound = true;
    m_dataType = ftLargeint;
    m_value = QVariant(qlonglong(value));
    return *this;
}

TParam &TParam::SetAsFloat(double value)
{
    m_bound = true;
    m_dataType = ftFloat;
    m_value = QVariant(value);
    return *this;
}

TParam &TParam::SetAsCurrency(double value)
{
    SetAsFloat(value);
    // Must follow SetAsFloat, which sets ftFloat.
    m_dataType = ftCurrency;
    return *this;
}

TParam &TParam::SetAsDateTime(TDateTime value)
{
    m_bound = true;
    m_dataType = ftDateTime;
    m_value = QVariant(value);
    return *this;
}

TParam &TParam::SetAsDate(TDateTime value)
{
    // The time of day is cut off before storing: 45000.75 is kept as 45000. The type is set
    // afterwards because SetAsDateTime puts its own.
    SetAsDateTime(DateOf(value));
    m_dataType = ftDate;
    return *this;
}

TParam &TParam::SetAsTime(TDateTime value)
{
    // The counterpart of SetAsDate: the whole days are dropped and the type is again set last.
    SetAsDateTime(TimeOf(value));
    m_dataType = ftTime;
    return *this;
}

TParam &TParam::SetAsBoolean(bool value)
{
    m_bound = true;
    m_dataType = ftBoolean;
    m_value = QVariant(value);
    return *this;
}

TParam &TParam::SetAsBytes(const QByteArray &value)
{
    m_bound = true;
    m_dataType = ftBlob;
    m_value = QVariant(value);
    return *this;
}

// Sets the parameter to null, not back to unbound; the type stays.
TParam &TParam::Clear()
{
    m_bound = true;
    m_value = QVariant();
    return *this;
}

// The name is not taken over. The bound mark is, so an unbound source makes this parameter unbound
// too.
void TParam::AssignValue(const TParam &other)
{
    m_dataType = other.m_dataType;
    m_value = other.m_value;
    m_bound = other.m_bound;
}

TParam &TParams::Items(int index) const
{
    // Checked before the cast to size_t, which would turn -1 into a huge index.
    CheckListIndex(index, Count());
    return *m_items[size_t(index)];
}

// Exact spelling is searched first, so of two names that differ only in case the exact one wins;
// otherwise the first match in order is taken.
TParam *TParams::FindParam(const QString &name) const
{
    // names are mostly asked as they are written
    for (const auto &p : m_items) {
        if (p->Name() == name)
            return p.get();
    }
    for (const auto &p : m_items) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    if (TParam *p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

// Makes the list follow the names, in their order, but reuses the parameter objects whose names
// stay, so that their values, types and addresses survive. A reused parameter keeps its old
// spelling.
void TParams::Rebuild(const QStringList &names)
{
    std::vector<std::unique_ptr<TParam>> items;
    items.reserve(size_t(names.size()));
    for (const QString &name : names) {
        std::unique_ptr<TParam> param;
        for (auto &old : m_items) {
            // A parameter already taken leaves an empty pointer behind, hence the test. A name
            // given twice therefore gets the old parameter first and a new, unbound one the second
            // time, and FindParam finds only the first.
            if (old && old->Name().compare(name, Qt::CaseInsensitive) == 0) {
                param = std::move(old);
                break;
            }
        }
        if (!param)
            param = std::make_unique<TParam>(name);
        items.push_back(std::move(param));
    }
    // Parameters whose names are gone are destroyed here; references to them must not be used
    // afterwards.
    m_items = std::move(items);
}

// ---------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() = default;
// Does not close the data set: InternalClose would no longer reach the derived class from here, so
// a derived class has to release what it opened in its own destructor.
TDataSet::~TDataSet() = default;

// Opening an open data set does nothing; it neither reads again nor returns to the first row.
void TDataSet::Open()
{
    if (m_active)
        return;
    // Runs before the flag is set, so a data set whose opening raises stays closed.
    const bool hasRow = InternalOpen();
    m_active = true;
    m_bof = true;
    m_eof = !hasRow;
}

// The flags change before InternalClose, so the data set counts as closed even when that raises.
// Bof and Eof together mean closed or without rows: with rows, the moves below leave at most one
// of them set.
void TDataSet::Close()
{
    if (!m_active)
        return;
    m_active = false;
    m_bof = m_eof = true;
    InternalClose();
}

void TDataSet::CheckActive() const
{
    if (!m_active)
        throw EDatabaseError(withName(m_name, QStringLiteral("Die Datenmenge ist nicht geöffnet")));
}

void TDataSet::First()
{
    CheckActive();
    const bool hasRow = InternalFirst();
    m_bof = true;
    m_eof = !hasRow;
}

// At the end this does nothing. Past the last row Bof is cleared as well, so a single row that was
// read through (Eof alone) differs from an empty result (both flags).
void TDataSet::Next()
{
    CheckActive();
    if (m_eof)
        return;
    m_bof = false;
    if (!InternalNext())
        m_eof = true;
}

// Reads the columns as numbers from the current row onward, not from the first. Values is
// overwritten for the next row, so Row must use or copy the numbers before it returns. When Row
// returns false the reading stops and that row stays the current one.
void TDataSet::ReadNumbers(std::span<const int> Columns, std::span<double> Values,
                           const std::function<bool()> &Row)
{
    CheckActive();
    // no row: nothing is read (a result without columns included)
    if (m_eof)
        return;
    if (Values.size() < Columns.size())
        throw EDatabaseError(withName(m_name, QStringLiteral("%1 Spalten, Platz für %2 Werte")
                                                  .arg(Columns.size())
                                                  .arg(Values.size())));
    for (int c : Columns)
        CheckListIndex(c, FieldCount());
    // a row read after the first is no longer the first
    bool first = true;
    // Bof is cleared from the second row on, and before Row is called, so the callback already
    // sees the right flag. If Row stops at the second of three rows, Bof and Eof are both false.
    const auto counted = [&Row, &first, this] {
        if (!first)
            m_bof = false;
        first = false;
        return Row();
    };
    // True means that the rows ran out, which leaves the same flags as a Next past the last row.
    if (InternalReadNumbers(Columns, Values, counted)) {
        m_bof = false;
        m_eof = true;
    }
}

// Expects a current row, which ReadNumbers has made sure of. It must call Row once for each row
// after filling Values, and return false if Row stopped it and true if the rows ended; ReadNumbers
// sets Eof by this.
bool TDataSet::InternalReadNumbers(std::span<const int> Columns, std::span<double> Values,
                                   const std::function<bool()> &Row)
{
    for (;;) {
        for (size_t i = 0; i < Columns.size(); ++i) {
            TFieldData d;
            // Set anew for each cell, because GetFieldData may reset the whole structure.
            d.textWanted = false;
            GetFieldData(Columns[i], d);
            Values[i] = m_fields[size_t(Columns[i])]->NumberOf(d);
        }
        if (!Row())
            return false;
        if (!InternalNext())
            return true;
    }
}

TField &TDataSet::Fields(int index) const
{
    CheckListIndex(index, FieldCount());
    return *m_fields[size_t(index)];
}

// Case does not matter. Where a result has the same name twice, the first column is found; the
// later one can be reached only by its index.
TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : m_fields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    throw EDatabaseError(withName(m_name, QStringLiteral("Feld '%1' nicht gefunden").arg(name)));
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    names.reserve(FieldCount());
    for (const auto &f : m_fields)
        names.append(f->FieldName());
    return names;
}

// The default for data sets that cannot be written: the value is not looked at. Fields checks the
// index on the way to the name for the message.
void TDataSet::SetFieldData(int index, const QVariant &)
{
    throw EDatabaseError(withName(m_name, QStringLiteral("Feld '%1' kann nicht geändert werden: "
                                                         "die Datenmenge ist schreibgeschützt")
                                              .arg(Fields(index).FieldName())));
}

// Keeps the field objects when the number, order, types and names of the columns are unchanged
// apart from case. Formats, labels and handlers set on them, and pointers held to them, then
// survive a new set of definitions.
void TDataSet::SetFields(const QList<TFieldDef> &defs)
{
    bool same = defs.size() == FieldCount();
    for (int i = 0; same && i < defs.size(); ++i) {
        const TField &f = *m_fields[size_t(i)];
        same = f.m_dataType == defs[i].type &&
               (f.m_fieldName == defs[i].name ||
                f.m_fieldName.compare(defs[i].name, Qt::CaseInsensitive) == 0);
    }
    if (same) {
        for (int i = 0; i < defs.size(); ++i) {
            // Size and spelling may still differ, so they are brought up to date.
            m_fields[size_t(i)]->m_size = defs[i].size;
            m_fields[size_t(i)]->m_fieldName = defs[i].name;
        }
        return;
    }
    // One difference replaces all the fields: earlier references become invalid and the settings
    // made on them are lost.
    m_fields.clear();
    m_fields.reserve(size_t(defs.size()));
    for (const TFieldDef &def : defs)
        AppendField(def);
}

void TDataSet::ClearFields()
{
    m_fields.clear();
}

TField &TDataSet::AppendField(const TFieldDef &def)
{
    // FieldCount is taken before the field is added, so the first gets index 0. A field's index
    // has to equal its place in the list, since it selects the column in GetFieldData.
    m_fields.push_back(std::make_unique<TField>(this, def.name, def.type, def.size, FieldCount()));
    return *m_fields.back();
}

// Presents a stored cell without copying text or bytes: data points into value, which must outlive
// it and stay unchanged. The value should be in the form NormalizeValue gives for the same type,
// with dates as numbers; null leaves the data Null.
void TDataSet::VariantToFieldData(const QVariant &value, TFieldType type, TFieldData &data)
{
    data = TFieldData();
    if (!value.isValid() || value.isNull())
        return;
    if (IsIntegerFieldType(type)) {
        data.kind = TFieldData::Integer;
        data.integer = value.toLongLong();
    } else if (IsFloatFieldType(type)) {
        data.kind = TFieldData::Float;
        data.number = value.toDouble();
    } else if (IsDateTimeFieldType(type)) {
        data.kind = TFieldData::DateTime;
        data.number = value.toDouble();
    } else if (type == ftBoolean) {
        data.kind = TFieldData::Boolean;
        data.integer = value.toBool() ? 1 : 0;
    } else if (value.metaType().id() == QMetaType::QString) {
        data.kind = TFieldData::Text;
        data.string = static_cast<const QString *>(value.constData());
    } else if (value.metaType().id() == QMetaType::QByteArray) {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        data.kind = TFieldData::Bytes;
        data.bytes = bytes->constData();
        data.length = bytes->size();
    } else {
        // A value kept in its own type (fields of unknown type).
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            data.kind = TFieldData::Integer;
            data.integer = value.toLongLong();
            break;
        case QMetaType::Double:
            data.kind = TFieldData::Float;
            data.number = value.toDouble();
            break;
        case QMetaType::Bool:
            data.kind = TFieldData::Boolean;
            data.integer = value.toBool() ? 1 : 0;
            break;
        // Other types have no counterpart in TFieldData and stay Null.
        default:
            break;
        }
    }
}

// Brings a value to the one form stored for its type: qlonglong, double (dates too), bool,
// QByteArray or QString. Null stays null for all types. A text that cannot be read as the number
// or date wanted raises, so the cell keeps its old value.
QVariant TDataSet::NormalizeValue(const QVariant &value, TFieldType type)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    if (IsIntegerFieldType(type)) {
        if (id == QMetaType::QString)
            return QVariant(qlonglong(StrToInt64(value.toString().trimmed())));
        // Rounded in the same way as AsLargeInt does, so 2.6 is stored as 3.
        if (id == QMetaType::Double)
            return QVariant(qlonglong(Round(value.toDouble())));
        return QVariant(value.toLongLong());
    }
    if (IsFloatFieldType(type)) {
        if (id == QMetaType::QString) {
            double v = 0;
            // Regional form first, then "1234.5"; the last call is there for its exception.
            if (!TryStrToFloat(value.toString(), v) && !parsePlainNumber(value.toString(), v))
                v = StrToFloat(value.toString());
            return QVariant(v);
        }
        return QVariant(value.toDouble());
    }
    if (IsDateTimeFieldType(type)) {
        switch (id) {
        case QMetaType::QDate:
            return QVariant(FromQDate(value.toDate()));
        case QMetaType::QDateTime:
            return QVariant(FromQDateTime(value.toDateTime()));
        case QMetaType::QTime:
            return QVariant(fromTime(value.toTime()));
        case QMetaType::QString: {
            TDateTime v = 0;
            if (!TryStrToDateTime(value.toString(), v) && !parseIsoDateTime(value.toString(), v))
                v = StrToDateTime(value.toString());
            return QVariant(v);
        }
        default:
            // A number is taken to be a TDateTime already.
            return QVariant(value.toDouble());
        }
    }
    if (type == ftBoolean)
        return QVariant(value.toBool());
    if (type == ftBytes || type == ftVarBytes || type == ftBlob || type == ftGraphic ||
        type == ftTypedBinary || type == ftOraBlob) {
        return QVariant(value.toByteArray());
    }
    // Columns without a fixed type keep the value in its own type; VariantToFieldData then goes by
    // the variant.
    if (type == ftUnknown || type == ftVariant)
        return value;
    // Written in the regional form: with a decimal comma 2.5 becomes "2,5", where the variant's
    // own conversion would give "2.5".
    if (id == QMetaType::Double)
        return QVariant(FloatToStr(value.toDouble()));
    return QVariant(value.toString());
}

// ---------------------------------------------------------------------------------------
// TMemDataSet

TMemDataSet::TMemDataSet() = default;

TMemDataSet::TMemDataSet(const QList<TFieldDef> &fields)
{
    SetFieldDefs(fields);
}

TMemDataSet::~TMemDataSet() = default;

TField &TMemDataSet::AddField(const QString &name, TFieldType type, int size)
{
    if (Active())
        throw EDatabaseError(withName(Name(), QStringLiteral("Felder können nur bei geschlossener "
                                                             "Datenmenge definiert werden")));
    // Stored rows hold one value for each definition, so a change of the columns discards them.
    m_rows.clear();
    m_defs.append(TFieldDef{name, type, size});
    // The definition and the field are added together, because both are reached by the same index.
    return AppendField(m_defs.back());
}

void TMemDataSet::SetFieldDefs(const QList<TFieldDef> &defs)
{
    if (Active())
        throw EDatabaseError(withName(Name(), QStringLiteral("Felder können nur bei geschlossener "
                                                             "Datenmenge definiert werden")));
    m_rows.clear();
    m_defs = defs;
    SetFields(defs);
}

QList<TFieldDef> TMemDataSet::FieldDefs() const
{
    return m_defs;
}

// Works on an open or closed data set and gives the index of the new row. With three columns and
// two values the third cell is null; surplus values are ignored. The current row and the flags do
// not change, so a data set opened empty stays at Eof until First or a new opening.
int TMemDataSet::AppendRecord(const QVariantList &values)
{
    QVariantList row;
    row.reserve(m_defs.size());
    for (int i = 0; i < m_defs.size(); ++i)
        row.append(i < values.size() ? NormalizeValue(values[i], m_defs[i].type) : QVariant());
    m_rows.push_back(std::move(row));
    return int(m_rows.size()) - 1;
}

void TMemDataSet::ClearRows()
{
    m_rows.clear();
    if (Active()) {
        // Opening again puts the position and the flags in order: both Bof and Eof are then set.
        Close();
        Open();
    }
}

// Independent of the current row and of whether the data set is open. The conversion is the same
// as in TField::Value, so an ftDate cell comes back as a QDate and not as the stored number.
QVariant TMemDataSet::CellValue(int row, int column) const
{
    CheckListIndex(row, RowCount());
    CheckListIndex(column, m_defs.size());
    TFieldData d;
    VariantToFieldData(m_rows[size_t(row)][column], m_defs[column].type, d);
    return dataToVariant(d, m_defs[column].type);
}

void TMemDataSet::SetCellValue(int row, int column, const QVariant &value)
{
    CheckListIndex(row, RowCount());
    CheckListIndex(column, m_defs.size());
    // Replaces the stored value, so a TFieldData read from this cell earlier may no longer be
    // used.
    m_rows[size_t(row)][column] = NormalizeValue(value, m_defs[column].type);
}

// Copies the columns with their display settings, then the rows from the source's current one to
// its end. The source is left at Eof and this data set closed, so the caller must open it to read;
// a source already moved on gives only the remaining rows.
void TMemDataSet::LoadFrom(TDataSet &source)
{
    // SetFieldDefs refuses an open data set.
    Close();
    QList<TFieldDef> defs;
    for (const auto &f : source.FieldList())
        defs.append(TFieldDef{f->FieldName(), f->DataType(), f->Size()});
    SetFieldDefs(defs);
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField &src = source.Fields(i);
        TField &dst = Fields(i);
        // A label that only repeats the field name is passed on as none.
        dst.SetDisplayLabel(src.DisplayLabel() == src.FieldName() ? QString() : src.DisplayLabel());
        dst.SetDisplayFormat(src.DisplayFormat());
        dst.SetEditFormat(src.EditFormat());
        dst.SetDisplayValues(src.DisplayValues());
        dst.SetVisible(src.Visible());
        dst.SetReadOnly(src.ReadOnly());
        dst.SetCalculated(src.Calculated());
        dst.SetRequired(src.Required());
        // The handler is shared, but it is called with the copied field as its argument.
        dst.SetOnGetText(src.OnGetText());
    }
    // From a closed source only the columns are taken.
    if (!source.Active())
        return;
    while (!source.Eof()) {
        QVariantList row;
        row.reserve(defs.size());
        for (int i = 0; i < defs.size(); ++i) {
            TFieldData d;
            source.Fields(i).GetData(d);
            QVariant v;
            // The kinds are stored directly instead of through Value, which would turn the date
            // numbers into Qt dates. Text and bytes are taken out of the source's row here, before
            // Next can replace what the pointers refer to.
            switch (d.kind) {
            case TFieldData::Null:
                break;
            case TFieldData::Integer:
                v = QVariant(qlonglong(d.integer));
                break;
            case TFieldData::Boolean:
                v = QVariant(d.integer != 0);
                break;
            case TFieldData::Float:
            case TFieldData::DateTime:
                v = QVariant(d.number);
                break;
            case TFieldData::Text:
                v = d.string ? QVariant(*d.string)
                             : QVariant(QString::fromUtf16(d.utf16, d.length));
                break;
            case TFieldData::Bytes:
                v = QVariant(QByteArray(d.bytes, d.length));
                break;
            }
            row.append(v);
        }
        m_rows.push_back(std::move(row));
        source.Next();
    }
}

// The rows are already there; opening only goes to the first.
bool TMemDataSet::InternalOpen()
{
    m_current = 0;
    return !m_rows.empty();
}

// The rows are kept, so a later opening shows them again.
void TMemDataSet::InternalClose()
{
    m_current = 0;
}

bool TMemDataSet::InternalFirst()
{
    m_current = 0;
    return !m_rows.empty();
}

// With three rows the index goes 0, 1, 2, and the next call returns false and leaves it at 2, so
// the last row can still be read at Eof. The count is asked each time, so rows appended before the
// end is reached are visited too.
bool TMemDataSet::InternalNext()
{
    if (m_current + 1 >= RowCount())
        return false;
    ++m_current;
    return true;
}

// Without a current row the cell is Null. Otherwise text and bytes point into the stored row and
// are good only until that cell is written or the rows are cleared.
void TMemDataSet::GetFieldData(int index, TFieldData &data) const
{
    if (m_current < 0 || m_current >= RowCount()) {
        data = TFieldData();
        return;
    }
    VariantToFieldData(m_rows[size_t(m_current)][index], m_defs[index].type, data);
}

// Needs a current row: TField::SetValue has checked for one, a direct caller must do so itself.
// The value is stored at once; there is no separate step to confirm or undo it.
void TMemDataSet::SetFieldData(int index, const QVariant &value)
{
    m_rows[size_t(m_current)][index] = NormalizeValue(value, m_defs[index].type);
}

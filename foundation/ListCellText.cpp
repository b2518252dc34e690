/*
 * Turns the fields of a dataset's current row into the texts, image numbers and data of one list
 * row. TListRowReader only reads the row the dataset stands on, so its caller moves the dataset
 * between calls. For each column it asks ListCellText, which branches on the field's type and
 * hands float and currency fields to amountCellText. Format decides on pick texts and on zeros
 * left blank. An Exception raised while a cell is read ends in a substitute text, not in a failed
 * row.
 */
#include "foundation/ListCellText.h"

#include "foundation/RtfText.h"
#include "foundation/UtStrin.h"
#include "foundation/uDataSetFilterDefinition.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

const QStringList BooleanTexts = {u"Falsch"_s, u"Wahr"_s};

QString ListCaptionFromFieldName(const QString &Name)
{
    if (Name != Name.toUpper() || Name.isEmpty())
        return Name;
    // "KONTO_NR" becomes "Konto_nr" here and "Konto_Nr" in the loop, which raises the letter after
    // the first mark of each kind only: "A_B_C" gives "A_B_c".
    QString s = Name.left(1) + Name.mid(1).toLower();
    for (const QChar mark : {u'_', u'-', u'('}) {
        const qsizetype p = s.indexOf(mark);
        if (p >= 0 && p + 1 < s.size())
            s[p + 1] = s[p + 1].toUpper();
    }
    // Compared after the lowering above, hence the spelling "Ek ". The blank belongs to the
    // prefix, so "EKPREIS" stays "Ekpreis".
    static const QStringList upperPrefixes = {u"Ek "_s, u"Vp "_s, u"So "_s, u"Ha "_s};
    if (upperPrefixes.contains(s.left(3)))
        s = s.left(3).toUpper() + s.mid(3);
    return s;
}

std::optional<QString> ListColumnSample(const TField &Field)
{
    const TFieldType type = Field.DataType();
    switch (type) {
    case ftSmallint:
    case ftWord:
    case ftAutoInc:
        return u"88888"_s;
    case ftInteger:
        return u"8888888888"_s;
    case ftBoolean:
        return u"8"_s;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // a nine-digit amount with its sign
        return u"-888.888.888,88"_s;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return u"88.88.8888"_s;
    default:
        if (IsStringFieldType(type))
            return QString(std::clamp(Field.Size(), 0, 20), u'X');
        return std::nullopt;
    }
}

namespace {

// Finds the number first, then a way to write it: the field's display format, the ending of its
// name, its display text, and last the plain number.
QString amountCellText(const QVariant &Value, bool isNull, TField &Field, bool ForEditing,
                       const TListCellFormat &Format)
{
    double number = 0;
    bool ok = false;
    if (Value.typeId() == QMetaType::QString)
        ok = TryStrToFloat(Value.toString(), number);
    else if (!isNull)
        number = Value.toDouble(&ok);
    // A text that does not parse, or a null value, falls back to the field itself; if that raises
    // too, the amount counts as 0.
    if (!ok) {
        try {
            number = Field.AsFloat();
        } catch (const Exception &) {
            number = 0;
        }
    }
    const QString name = UpperCase(Field.FieldName());
    auto endsWith = [&name](const char16_t *suffix) {
        return name.endsWith(QString::fromUtf16(suffix));
    };
    QString result;
    // The order decides. A display format wins even for editing, and the number-like endings come
    // before PREIS: "PREISGRUPPE" is written without decimals although it contains PREIS.
    if (!Field.DisplayFormat().isEmpty())
        result = Trim(FormatFloat(Field.DisplayFormat(), number));
    else if (endsWith(u"NR") || endsWith(u"NUMMER") || endsWith(u"ART") || endsWith(u"GRUPPE") ||
             endsWith(u"GRP") || endsWith(u"KONTO") || endsWith(u"PERIODE"))
        result = ::Format(u"%.0f"_s, {number});
    else if (name.contains(u"PREIS"_s) || endsWith(u"SALDO") || endsWith(u"BETRAG"))
        result = ::Format(u"%.2n"_s, {number});
    else if (!ForEditing && !Field.DisplayText().isEmpty())
        result = Trim(Field.DisplayText());
    else
        result = FloatToStr(number);
    // Tests the number, not its text: 0.004 in a BETRAG field is rounded to two decimals but not
    // blanked. A value that could not be read counts as 0 and is blanked too.
    if (Format.ZeroSuppress && number == 0)
        result.clear();
    return result;
}

} // namespace

QString ListCellText(int Column, const QVariant &Value, TField *Field, bool ForEditing,
                     const TListCellFormat &Format)
{
    const bool isNull = !Value.isValid() || Value.isNull();
    if (!Field)
        return isNull ? QString() : VariantText(Value);
    const TFieldType type = Field->DataType();
    const QString shown =
        Value.typeId() == QMetaType::QString ? Value.toString() : VariantText(Value);
    // No text means there is no pick list or the number is not on it; the callers then go on to
    // their own ways of writing the value.
    auto pickText = [&](qint64 number) -> std::optional<QString> {
        if (!Format.PickText)
            return std::nullopt;
        return Format.PickText(Column, number);
    };
    QString result;
    try {
        if (type == ftFloat || type == ftCurrency)
            return amountCellText(Value, isNull, *Field, ForEditing, Format);
        // The truth value comes from the field, not from Value; Value serves only as the text
        // shown when the field has no texts of its own.
        if (type == ftBoolean) {
            try {
                const bool b = Field->AsBoolean();
                if (const auto text = pickText(b ? 1 : 0))
                    return *text;
                const QStringList values = Field->DisplayValues().split(u';');
                // Two parts of which at least one is not blank: "Ja;Nein" counts, while ";" and an
                // empty setting do not.
                const bool ownTexts =
                    values.size() == 2 && !(IsBlank(values[0]) && IsBlank(values[1]));
                if (!ForEditing && ownTexts)
                    return Field->DisplayText();
                if (!ForEditing && !IsBlank(shown))
                    return Trim(shown);
                return BooleanTexts[b ? 1 : 0];
            } catch (const Exception &) {
                return Trim(Field->DisplayText());
            }
        }
        // Null and unparsable values count as 0, so they take the pick text of 0 if there is one.
        // ZeroSuppress has no effect on integers: a blank value is shown as "0".
        if (IsIntegerFieldType(type)) {
            qint64 number = 0;
            if (Value.typeId() == QMetaType::QString) {
                if (!TryStrToInt64(Trim(Value.toString()), number))
                    number = 0;
            } else if (!isNull) {
                bool ok = false;
                number = Value.toLongLong(&ok);
                if (!ok)
                    number = 0;
            }
            if (const auto text = pickText(number))
                return *text;
            if (ForEditing)
                return QString::number(number);
            return IsBlank(shown) ? QString::number(number) : Trim(shown);
        }
        if (type == ftTime || type == ftDate || type == ftDateTime) {
            if (ForEditing)
                return shown;
            if (IsBlank(Field->DisplayText()))
                return shown;
            // This changes the field itself, so the format stays set for later rows. It must come
            // before DisplayText is read again below; shown was made earlier and may still have
            // the old form.
            if (Field->DisplayFormat().isEmpty())
                Field->SetDisplayFormat(type == ftTime ? u"HH:NN:SS"_s : u"DD.MM.YYYY"_s);
            result = Trim(Field->DisplayText());
            if (type != ftTime && Format.ZeroSuppress) {
                // Day numbers up to 2 count as no date: 2.0 is blanked, 3.0 stays. The displayed
                // text is what gets parsed, so a display format that cannot be read back as a date
                // is left standing.
                TDateTime dt = 0;
                if (TryStrToDateTime(result, dt) && dt < 2.00001)
                    result.clear();
            }
            return result;
        }
        // Memos are read from the field instead of Value and do not pass through
        // FlattenLineBreaks, unlike the other texts below.
        if (type == ftMemo || type == ftFmtMemo || type == ftWideMemo)
            return RtfTextToPlainText(Field->AsString());
        if (!isNull)
            return FlattenLineBreaks(RtfTextToPlainText(shown));
    } catch (const Exception &) {
        // Still empty unless the date branch had already filled it.
        return result;
    }
    return result;
}

// The field count is taken once, so the dataset must be open by now, and it must outlive the
// reader, which keeps a reference. With 5 fields and 3 columns the last column is 2; with no
// columns it is -1.
TListRowReader::TListRowReader(TDataSet &Query, int ColumnCount,
                               std::function<int(int Column)> FieldOfColumn, TListRowFields Fields,
                               TListCellFormat Format)
    : m_query(Query), m_fieldCount(Query.FieldCount()),
      m_lastColumn(std::min(m_fieldCount, ColumnCount) - 1),
      m_fieldOfColumn(std::move(FieldOfColumn)), m_fields(Fields), m_format(std::move(Format))
{}

void TListRowReader::ReadTexts(QString &Caption, QStringList &SubItems) const
{
    // Old sub-items go even when there are no fields; Caption then keeps what it held.
    SubItems.clear();
    if (m_fieldCount <= 0)
        return;
    auto textOf = [&](int col, bool caption) {
        TField &field = m_query.Fields(m_fieldOfColumn ? m_fieldOfColumn(col) : col);
        try {
            // Pick lists are looked up by the field's index, not by the position of the list
            // column, so a moved column keeps its texts.
            return ListCellText(field.Index(), field.DisplayText(), &field, false, m_format);
        } catch (const std::exception &) {
            // Only the caption tries the plain value as a second way; a sub-item becomes empty but
            // still takes its place, so later columns do not shift.
            if (!caption)
                return QString();
            try {
                return field.AsString();
            } catch (const std::exception &) {
                return QString();
            }
        }
    };
    Caption = textOf(0, true);
    SubItems.reserve(std::max(0, m_lastColumn));
    for (int c = 1; c <= m_lastColumn; ++c)
        SubItems.append(textOf(c, false));
}

// Types that are neither numeric, boolean nor string also end at -1.
int TListRowReader::ImageNumber(const TField &Field)
{
    try {
        if (IsNumericFieldType(Field.DataType()))
            return Field.AsInteger();
        if (Field.DataType() == ftBoolean)
            return Field.AsBoolean() ? 1 : 0;
        if (IsStringFieldType(Field.DataType()))
            return int(ParseIntOrZero(Field.AsString()));
    } catch (const Exception &) {
    }
    return -1;
}

void TListRowReader::ReadData(qintptr &Data, int RowNumber) const
{
    // Row numbering wins over a unique-ID field when both are set.
    if (m_fields.RowNumberAsData) {
        Data = RowNumber;
    } else if (m_fields.UniqueID >= 0 && m_fields.UniqueID < m_fieldCount) {
        try {
            Data = m_query.Fields(m_fields.UniqueID).AsInteger();
        } catch (const Exception &) {
            Data = 0;
        }
    }
}

void TListRowReader::ReadImages(int &ImageIndex, int &StateIndex, int &OverlayIndex) const
{
    // A field number out of range leaves the target alone, whereas a field that exists but cannot
    // be read sets it to -1.
    auto image = [this](int field, int &target) {
        if (field >= 0 && field < m_fieldCount)
            target = ImageNumber(m_query.Fields(field));
    };
    image(m_fields.ImageIndex, ImageIndex);
    image(m_fields.StateIndex, StateIndex);
    image(m_fields.OverlayIndex, OverlayIndex);
}

TListRowTexts TListRowReader::Read(int RowNumber) const
{
    // The defaults of TListRowTexts stand wherever a reader below leaves its target unchanged.
    TListRowTexts row;
    ReadTexts(row.Caption, row.SubItems);
    ReadData(row.Data, RowNumber);
    ReadImages(row.ImageIndex, row.StateIndex, row.OverlayIndex);
    return row;
}

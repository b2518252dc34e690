#pragma once

#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <span>
#include <vector>

// Datasets and fields in the class library's manner: a dataset is a forward cursor
// over rows whose columns are TField objects; the query on a database (Database.h),
// the in-memory dataset below and the recording runner's results all share it, so
// readers and caches work on any of them.

// The field classes; the numbers are those of the class library (stored in report
// files and used by the spreadsheet transfer), so never reorder.
enum TFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
    ftFixedWideChar = 38,
    ftWideMemo = 39,
};

// "ftInteger" etc.
QString FieldTypeName(TFieldType type);
bool IsIntegerFieldType(
    TFieldType type); // small integer, integer, word, auto-increment, large integer
bool IsFloatFieldType(TFieldType type);    // float, currency, BCD, FMTBcd
bool IsNumericFieldType(TFieldType type);  // the two above
bool IsDateTimeFieldType(TFieldType type); // date, time, date-time, time stamp
bool IsStringFieldType(TFieldType type);   // string, wide string, fixed char, GUID
bool IsBlobFieldType(TFieldType type);     // memo, wide memo, blob and their kin

class TDataSet;

// One value of the current row as a dataset hands it to its field, without copying.
// The pointers stay valid until the cursor moves or the dataset closes.
struct TFieldData
{
    enum Kind : unsigned char { Null, Integer, Float, DateTime, Boolean, Text, Bytes };
    Kind kind = Null;
    qint64 integer = 0;              // Integer, Boolean (0/1)
    double number = 0;               // Float, DateTime (TDateTime)
    const QString *string = nullptr; // Text held as a QString (shared, no copy)
    const char16_t *utf16 = nullptr; // Text in a buffer
    const char *bytes = nullptr;     // Bytes
    qsizetype length = 0;            // of utf16 (code units) or bytes
    // Text that the database gave as a number (SQLite's value in a column or expression
    // without a text type, read as its text): the number beside it, FloatNumber in `number`
    // (the value its text reads as), IntegerNumber in `integer`, so that reading it as a
    // number needs no text.
    enum NumberForm : unsigned char { NoNumber, FloatNumber, IntegerNumber };
    NumberForm textNumber = NoNumber;
    // Cleared by a reader that takes only the number of such a text: the text is then not
    // made (utf16 stays null). Other texts are given whatever it says.
    bool textWanted = true;

    // Text: the characters, wherever they are held.
    QStringView TextView() const
    {
        return string ? QStringView(*string) : QStringView(utf16, length);
    }
};

// One column of a dataset. Values are read from the dataset's current row; after the
// dataset closes the field keeps its metadata and reads as empty.
class TField
{
public:
    // Sender, the text to give (starts empty: the handler replaces the field's own
    // text), whether the text is for display (true) or for editing (false).
    using TGetTextEvent =
        std::function<void(const TField &sender, QString &text, bool displayText)>;

    TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, int size, int index);

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    // Characters for text fields, bytes for binary fields, 0 for the others.
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    // The class library's class name of this kind of field ("TStringField", ...).
    const char *ClassName() const;

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Calculated() const { return m_calculated; }
    void SetCalculated(bool calculated) { m_calculated = calculated; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    // FormatFloat pictures for numbers, FormatDateTime patterns for dates.
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format) { m_displayFormat = format; }
    const QString &EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString &format) { m_editFormat = format; }
    // Boolean fields: "true text;false text" (either may be empty).
    const QString &DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString &values) { m_displayValues = values; }
    const TGetTextEvent &OnGetText() const { return m_onGetText; }
    void SetOnGetText(TGetTextEvent handler) { m_onGetText = std::move(handler); }

    // Values of the current row. Conversions follow the class library: a text read as
    // a number goes through the regional settings (and, failing that, the plain
    // "1234.5" form that databases give); an impossible conversion raises
    // EConvertError or EDatabaseError. Null reads as 0, false, empty.
    bool IsNull() const;
    // Null: an invalid QVariant; dates as QDate, times as QTime, date-times as
    // QDateTime; integers as int (qlonglong for large integers); floats as double.
    QVariant Value() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    double AsCurrency() const { return AsFloat(); }
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The text shown in lists (display format, display values, OnGetText).
    QString DisplayText() const;
    // The text for editing (edit format, OnGetText with displayText false).
    QString Text() const;

    // Writing works on datasets that hold their rows (TMemDataSet); a query's rows
    // are read-only and raise EDatabaseError.
    void SetValue(const QVariant &value);
    void SetAsString(const QString &value);
    void SetAsInteger(int value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void Clear();

    // Reading the raw value (for datasets and caches that copy rows).
    void GetData(TFieldData &data) const;
    // The number AsFloat gives for a raw value of this field (read without its text where
    // the value carries its number, textWanted false).
    double NumberOf(const TFieldData &data) const;

private:
    friend class TDataSet;
    void getData(TFieldData &data, bool textWanted) const;
    QString textOf(const TFieldData &data) const;
    QString formattedText(bool displayText) const;
    [[noreturn]] void raiseAccessError(const char *typeName) const;

    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    int m_index;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_displayValues;
    TGetTextEvent m_onGetText;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_calculated = false;
    bool m_required = false;
};

// The description of one column, for defining datasets and scripted results.
struct TFieldDef
{
    QString name;
    TFieldType type = ftString;
    int size = 0;
};

// A parameter ":NAME" of a query. Until a value (or Clear) is assigned it is unbound
// and opening the query raises.
class TParam
{
public:
    explicit TParam(const QString &name) : m_name(name) {}

    const QString &Name() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    bool Bound() const { return m_bound; }
    bool IsNull() const { return m_value.isNull(); }

    const QVariant &Value() const { return m_value; }
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

    // The type follows the value: int -> ftInteger, qlonglong -> ftLargeint, double
    // -> ftFloat, bool -> ftBoolean, QDate -> ftDate, QTime -> ftTime, QDateTime ->
    // ftDateTime, QByteArray -> ftBlob, anything else -> ftString; an invalid
    // QVariant is null with the type kept.
    TParam &SetValue(const QVariant &value);
    TParam &SetAsString(const QString &value);
    TParam &SetAsInteger(int value);
    TParam &SetAsLargeInt(qint64 value);
    TParam &SetAsFloat(double value);
    TParam &SetAsCurrency(double value);
    // 0 (no date) is bound as a date-time all the same; callers that mean "none"
    // use Clear().
    TParam &SetAsDateTime(TDateTime value);
    TParam &SetAsDate(TDateTime value);
    TParam &SetAsTime(TDateTime value);
    TParam &SetAsBoolean(bool value);
    TParam &SetAsBytes(const QByteArray &value);
    // Null, bound, type kept.
    TParam &Clear();

    void AssignValue(const TParam &other);

private:
    QString m_name;
    TFieldType m_dataType = ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

class TParams
{
public:
    int Count() const { return int(m_items.size()); }
    TParam &Items(int index) const;
    TParam &operator[](int index) const { return Items(index); }
    // Names compare case-insensitively; ParamByName raises EDatabaseError.
    TParam *FindParam(const QString &name) const;
    TParam &ParamByName(const QString &name) const;
    // Replaces the list by these names, keeping the values of names that stay.
    void Rebuild(const QStringList &names);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

// The shared dataset interface. Subclasses supply the cursor (Internal…) and the
// values of the current row (GetFieldData).
class TDataSet
{
public:
    // Fills data from a variant of the field's type (shared by the datasets that keep
    // variants).
    static void VariantToFieldData(const QVariant &value, TFieldType type, TFieldData &data);
    // Converts a value given by a caller to the variant kept for a field of this type.
    static QVariant NormalizeValue(const QVariant &value, TFieldType type);

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    // A name for messages ("qryFirmen: Feld 'X' nicht gefunden").
    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // The database's name for messages and traces; empty for datasets without one.
    virtual QString DatabaseName() const { return QString(); }

    void Open();
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool active) { active ? Open() : Close(); }

    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_bof && m_eof; }
    // Rows known: all rows for datasets that hold them; for a streaming query the rows
    // fetched so far (all of them once Eof was reached).
    virtual int RecordCount() const = 0;

    int FieldCount() const { return int(m_fields.size()); }
    TField &Fields(int index) const;
    const std::vector<std::unique_ptr<TField>> &FieldList() const { return m_fields; }
    // Names compare case-insensitively. FieldByName raises EDatabaseError
    // "Feld 'X' nicht gefunden"; FindField gives nullptr.
    TField &FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;
    QStringList FieldNames() const;

    // The rows from the current one on, each as numbers for a reader of many rows of numbers:
    // Values[i] is column Columns[i] as Fields(Columns[i]).AsFloat() reads it (NULL 0, a text
    // its number; what AsFloat refuses raises the same), written before Row is called for the
    // row. Row answers false to stop: the cursor then stands on that row (Next goes on after
    // it). Read without a field and a copy of the row where the dataset can (the native
    // SQLite engine reads them straight from its statement). At the end Eof is true (the
    // fields then read the last row, or nothing where the rows were read straight). Where
    // there is a row, a column that is not there raises as Fields does, fewer values than
    // columns EDatabaseError.
    void ReadNumbers(std::span<const int> Columns, std::span<double> Values,
                     const std::function<bool()> &Row);

protected:
    friend class TField;
    // Open the cursor and define the fields (SetFields); true when there is a row.
    virtual bool InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Back to the first row; true when there is one.
    virtual bool InternalFirst() = 0;
    // To the next row; false at the end (the cursor then stays on the last row).
    virtual bool InternalNext() = 0;
    // Only called while active and on a row.
    virtual void GetFieldData(int index, TFieldData &data) const = 0;
    virtual void SetFieldData(int index, const QVariant &value);
    // ReadNumbers from the current row, which there is: true when it reached the end, false
    // when Row stopped it (the cursor on that row). By default the values of GetFieldData and
    // InternalNext.
    virtual bool InternalReadNumbers(std::span<const int> Columns, std::span<double> Values,
                                     const std::function<bool()> &Row);

    // Defines the fields; fields of the same names and types are kept (with their
    // labels, formats and handlers), so callers' pointers stay valid across re-opens.
    void SetFields(const QList<TFieldDef> &defs);
    void ClearFields();
    TField &AppendField(const TFieldDef &def);
    void CheckActive() const;

private:
    QString m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
};

// Rows held in memory: define fields, append rows, iterate. Serves tests, scripted
// results and cached copies of other datasets.
class TMemDataSet : public TDataSet
{
public:
    TMemDataSet();
    explicit TMemDataSet(const QList<TFieldDef> &fields);
    ~TMemDataSet() override;

    // Defining fields drops the rows; allowed while closed.
    TField &AddField(const QString &name, TFieldType type, int size = 0);
    void SetFieldDefs(const QList<TFieldDef> &defs);
    QList<TFieldDef> FieldDefs() const;

    // One value per field in field order (missing values are null); values are
    // converted to the field's type (texts are kept, dates may be QDate, QDateTime or
    // a TDateTime number). Works open or closed; returns the row index.
    int AppendRecord(const QVariantList &values);
    void ClearRows();
    int RowCount() const { return int(m_rows.size()); }
    QVariant CellValue(int row, int column) const;
    void SetCellValue(int row, int column, const QVariant &value);

    // Copies the field definitions (with labels, formats, visibility) and all rows of
    // the source from its current position to its end.
    void LoadFrom(TDataSet &source);

    int RecordCount() const override { return RowCount(); }
    // 0-based position of the cursor; -1 when closed or empty.
    int RecNo() const { return Active() && !IsEmpty() ? m_current : -1; }

protected:
    bool InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst() override;
    bool InternalNext() override;
    void GetFieldData(int index, TFieldData &data) const override;
    void SetFieldData(int index, const QVariant &value) override;

private:
    QList<TFieldDef> m_defs;
    std::vector<QVariantList> m_rows;
    int m_current = 0;
};

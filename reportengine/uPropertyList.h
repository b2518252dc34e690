#pragma once

// The property inspector's model: every report object (band or element) and the balance
// panel's objects carry a TPropertyList, one entry per published property that the
// designer shows, with its caption and editor kind. Values are read and written through
// Qt's meta-object system, so each published property is a Q_PROPERTY of the owner:
//   ordinal kinds (int, unsigned, short, char, bool, enumerations) as decimal text,
//   text kinds (QString, QByteArray, QChar) as text, double and float through "%.2n",
//   64-bit integers as decimal text; other kinds are neither shown nor written.
// Reads never raise (empty text); failed writes are traced and dropped. The widgets that
// edit the entries are built by reportengine/forms (MakeEditor).
//
// The stream (Write/Read) carries only the entries' expressions: name and expression
// string values, ended by "#END#".

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TValueReader;
class TValueWriter;
class TPropertyList;

enum TDisplayFormat {
    dfUnknown,
    dfString,
    dfNumeric,
    dfInteger,
    dfDateTime,
    dfDate,
    dfTime,
    dfPeriod,
    dfMorvekKonto,
    dfMorvekKonten,
    dfFont,
    dfBrush,
    dfPen,
    dfColor,
    dfField,
    dfSortOrder,
    dfFieldlist,
    dfSQLFilter,
    dfDataSetFilter,
    dfOrderProp,
    dfFrame,
    dfPicture,
    dfVisibility,
    dfBoolean,
    dfDataSet,
    dfRichText,
    dfTextAngle,
    dfMemo,
    dfVariable,
};

// What an editor asks of the host through NeedMoreData: the dataset (sort and filter
// dialogs) or the choices of a list (dfOrderProp: text and ordinal value; dfDataSet: text
// and the dataset object; dfVariable: the variable names).
struct TPropertyChoice
{
    QString Text;
    int Value = 0;
    QObject *Object = nullptr;
};

struct TPropertyMoreData
{
    TDataSet *DataSet = nullptr;
    QList<TPropertyChoice> Choices;
};

class TPropertyListItem;
using TPropertyEdited = std::function<void(TPropertyListItem *sender)>;
using TNeedMoreData = std::function<void(TPropertyListItem *sender, TPropertyMoreData &data)>;
using TEditorFilter =
    std::function<QString(TPropertyListItem *sender, TDataSet *dataSet, const QString &curValue)>;

class TPropertyListItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(int DisplayFormat READ DisplayFormatOrdinal)
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)

public:
    explicit TPropertyListItem(TPropertyList *ownerList);
    ~TPropertyListItem() override;

    TPropertyList *OwnerList() const { return m_ownerList; }
    const QString &Name() const { return m_name; }
    void SetName(const QString &value) { m_name = value; }
    const QString &DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString &value) { m_displayName = value; }
    TDisplayFormat DisplayFormat() const { return m_displayFormat; }
    int DisplayFormatOrdinal() const { return int(m_displayFormat); }
    void SetDisplayFormat(TDisplayFormat value) { m_displayFormat = value; }
    const QString &Expression() const { return m_expression; }
    void SetExpression(const QString &value) { m_expression = value; }
    bool Changed() const { return m_changed; }

    // The first owner, null when there is none. Setting it replaces the first owner.
    QObject *Owner() const;
    void SetOwner(QObject *value);
    void AddOwner(QObject *value);
    QList<QObject *> Owners() const;

    // Name, DisplayName, DisplayFormat, Expression and Changed (not the owners).
    void Assign(const TPropertyListItem &source);

    // The first owner's value as text in the entry's display form.
    QString CurrentValue() const;
    // CurrentValue, or the expression's result when an expression is set.
    QString GetValue() const;
    // Writes the value into every owner (unless it equals CurrentValue). The date, period and
    // account conversions raise EConvertError on a text they cannot read; write failures of
    // an owner are traced and end the loop.
    void SetValue(const QString &value);
    // 2 for integer, float and 64-bit properties, 1 for text properties, 0 otherwise.
    int StateIndex() const;

    // The first owner's property as a plain integer (frame and visibility bits, ordinal
    // choices), 0 when it cannot be read.
    int OrdinalValue() const;
    // Writes an ordinal value into every owner (check boxes, toggle groups, choice lists).
    void SetOrdinalValue(int value);
    // The toggle groups: a click on a frame button (mask) or a visibility button sets or
    // clears its bits in every owner; true when the first owner's value changed.
    bool ToggleFrame(int mask, bool down);
    bool ToggleVisibility(int mask, bool down);

private:
    enum class Kind { None, Ordinal, Text, Float, Int64 };
    Kind PropertyKind(const QObject *owner) const;
    bool WriteOwner(QObject *owner, Kind kind, const QString &text, bool dateDayNumber, double day);

    TPropertyList *m_ownerList;
    QList<QPointer<QObject>> m_owners;
    QString m_name;
    QString m_displayName;
    TDisplayFormat m_displayFormat = dfUnknown;
    QString m_expression;
    bool m_changed = false;
};

class TPropertyList
{
public:
    TPropertyList(QObject *owner, const QString &ownerType);
    ~TPropertyList();
    TPropertyList(const TPropertyList &) = delete;
    TPropertyList &operator=(const TPropertyList &) = delete;

    QObject *Owner() const { return m_owner; }
    const QString &OwnerType() const { return m_ownerType; }

    int Count() const { return int(m_items.size()); }
    // Raises EListError outside 0..Count-1.
    TPropertyListItem *Items(int index) const;
    TPropertyListItem *GetItems(int index) const { return Items(index); }
    void SetItems(int index, std::unique_ptr<TPropertyListItem> item);
    int IndexOf(const TPropertyListItem *item) const;

    // The entry of that name (exact), else a new one; then caption and kind; the list stays
    // sorted by caption in code-point order.
    TPropertyListItem *AddItem(const QString &name, const QString &displayName,
                               TDisplayFormat displayFormat);
    void RemoveItem(const QString &name);
    TPropertyListItem *ItemByName(const QString &name) const;
    void Clear();

    // Owner, owner type and events of source, and a copy of every entry (owned by this
    // list's owner).
    void Assign(const TPropertyList &source);
    // Keeps the entries that srcList has too, each gaining srcList's owner.
    void Merge(const TPropertyList &srcList);

    void Write(TValueWriter &writer) const;
    void Read(TValueReader &reader);

    TPropertyEdited PropertyEdited;
    TNeedMoreData NeedMoreData;
    TEditorFilter EditorFilter;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    QObject *m_owner;
    QString m_ownerType;
    std::vector<std::unique_ptr<TPropertyListItem>> m_items;
};

// The ordinal names of text alignments shown for dfOrderProp ("taLeftJustify", ...).
QString AlignmentName(int ordinal);

/*
 * Shows and edits properties of QObjects by name through Qt's meta-object system. An entry can
 * stand for several owners: reads take the first, writes go to those still alive. Two things steer
 * each conversion: the property's type gives its Kind and so the raw text, and the entry's display
 * format decides how that text is shown and how input is parsed. A list owns its entries, and
 * Merge narrows it to what two lists share. Streams hold expressions alone, so the entries must
 * exist before Read.
 */
#include "reportengine/uPropertyList.h"

#include "expression/Evaluate.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "foundation/uValueStream.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/OwnedList.h"
#include "platform/SysUtils.h"

#include <QtCore/QMetaProperty>

#include <algorithm>

namespace uPropertyListDetail {

// Stands where the next name would be, so an entry of this very name would end the reading early.
const QString EndMarker = QStringLiteral("#END#");

// A null owner, an empty name and an unknown name all give an invalid property, which callers test
// with isValid(). The match is case-sensitive.
QMetaProperty FindProperty(const QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty())
        return QMetaProperty();
    const QMetaObject *mo = owner->metaObject();
    const int index = mo->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QMetaProperty() : mo->property(index);
}

bool IsDateFormat(TDisplayFormat f)
{
    return f == dfDateTime || f == dfDate || f == dfTime;
}

// The visibility bits a toggle button sets or clears, and the one it always clears.
void VisibilityBits(int mask, int &bits, int &alwaysCleared)
{
    alwaysCleared = 0;
    bits = mask;
    // Bits 4 and 8 exclude each other: using either button clears the other's bit, on release as
    // well as on press.
    if (mask == 4)
        alwaysCleared = 8;
    else if (mask == 8)
        alwaysCleared = 4;
}

} // namespace uPropertyListDetail

QString AlignmentName(int ordinal)
{
    switch (ordinal) {
    case 0:
        return QStringLiteral("taLeftJustify");
    case 1:
        return QStringLiteral("taRightJustify");
    case 2:
        return QStringLiteral("taCenter");
    default:
        return QString();
    }
}

// --- TPropertyListItem -----------------------------------------------------------------

TPropertyListItem::TPropertyListItem(TPropertyList *ownerList) : m_ownerList(ownerList)
{
    // An entry starts with the list's owner as its first owner. Without a list or list owner it
    // has none, and reads give empty text or 0.
    if (ownerList && ownerList->Owner())
        m_owners.append(ownerList->Owner());
}

TPropertyListItem::~TPropertyListItem() = default;

// Also null when the first owner has been destroyed, even if later ones live on. Reads are then
// empty while Owners() still returns the others.
QObject *TPropertyListItem::Owner() const
{
    return m_owners.isEmpty() ? nullptr : m_owners.first().data();
}

void TPropertyListItem::SetOwner(QObject *value)
{
    if (m_owners.isEmpty())
        m_owners.append(value);
    else
        m_owners[0] = value;
}

// Adding an owner that is already there changes nothing.
void TPropertyListItem::AddOwner(QObject *value)
{
    for (const QPointer<QObject> &o : std::as_const(m_owners))
        if (o.data() == value)
            return;
    m_owners.append(value);
}

QList<QObject *> TPropertyListItem::Owners() const
{
    QList<QObject *> result;
    for (const QPointer<QObject> &o : m_owners)
        if (o)
            result.append(o.data());
    return result;
}

void TPropertyListItem::Assign(const TPropertyListItem &source)
{
    m_name = source.m_name;
    m_displayName = source.m_displayName;
    m_displayFormat = source.m_displayFormat;
    m_expression = source.m_expression;
    m_changed = source.m_changed;
}

TPropertyListItem::Kind TPropertyListItem::PropertyKind(const QObject *owner) const
{
    const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
    if (!p.isValid())
        return Kind::None;
    // Tested before the type switch, since an enumeration can have a type id of its own, which the
    // switch would turn into Kind::None.
    if (p.isEnumType())
        return Kind::Ordinal;
    switch (p.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Ordinal;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return Kind::Text;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Float;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Kind::Int64;
    default:
        return Kind::None;
    }
}

int TPropertyListItem::StateIndex() const
{
    switch (PropertyKind(Owner())) {
    case Kind::Float:
    case Kind::Int64:
        return 2;
    case Kind::Text:
        return 1;
    case Kind::Ordinal: {
        const QMetaProperty p = uPropertyListDetail::FindProperty(Owner(), m_name);
        // An int property gives 2 here, a bool or an enumeration 0.
        return !p.isEnumType() && p.metaType().id() != QMetaType::Bool ? 2 : 0;
    }
    case Kind::None:
        break;
    }
    return 0;
}

// Reads the property without regard to its Kind or the display format; a value that does not
// convert to a number gives 0.
int TPropertyListItem::OrdinalValue() const
{
    const QObject *owner = Owner();
    const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
    if (!p.isValid())
        return 0;
    const QVariant v = p.read(owner);
    return v.isValid() ? int(v.toLongLong()) : 0;
}

// Works in two stages: the kind turns the value into raw text, then the display format interprets
// that text. A bool that is true becomes "1" and, with dfBoolean, "Ja".
QString TPropertyListItem::CurrentValue() const
{
    const QObject *owner = Owner();
    const Kind kind = PropertyKind(owner);
    if (kind == Kind::None)
        return QString();
    const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
    const QVariant v = p.read(owner);
    if (!v.isValid())
        return QString();
    QString text;
    switch (kind) {
    case Kind::Ordinal:
    case Kind::Int64:
        text = QString::number(v.toLongLong());
        break;
    case Kind::Text:
        text = v.metaType().id() == QMetaType::QByteArray ? Cp1252::toUnicode(v.toByteArray())
                                                          : v.toString();
        break;
    case Kind::Float:
        text = Format(QStringLiteral("%.2n"), {v.toDouble()});
        break;
    case Kind::None:
        break;
    }
    // The date formats take a float from the value itself, not from the text, which is rounded to
    // two decimals and may hold separators: 45000.75 gives day 45000. The numeric formats fall
    // back to a default on unreadable text, so that showing a value does not raise.
    switch (m_displayFormat) {
    case dfDateTime:
    case dfDate:
    case dfTime: {
        // The day number of the value (a float property is read as its whole days too).
        const double day =
            kind == Kind::Float ? double(Trunc(v.toDouble())) : double(StrToInt64Def(text, 0));
        QString date, time;
        try {
            date = DateToStr(day);
            time = FormatDateTime(QStringLiteral("t"), day);
        } catch (const Exception &) {
            return QString(); // not a day number a date can show
        }
        if (m_displayFormat == dfDate)
            return date;
        if (m_displayFormat == dfTime)
            return time;
        return date + QLatin1Char(' ') + time;
    }
    case dfPeriod:
        return PeriodToStr12(StrToIntDef(text, 0));
    case dfMorvekKonto:
        return KontoToStr(StrToIntDef(text, 0), true);
    case dfSQLFilter:
        // Tells only whether there is a filter, not what it says.
        return text.isEmpty() ? QStringLiteral("inaktiv") : QStringLiteral("aktiv");
    case dfOrderProp:
        // The default -1 is no known ordinal, so unreadable text is shown as empty.
        return AlignmentName(StrToIntDef(text, -1));
    case dfBoolean:
        return StrToInt64Def(text, 0) != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default:
        return text;
    }
}

// The expression is evaluated anew at each call and takes precedence over the property; one of
// blanks alone counts as none.
QString TPropertyListItem::GetValue() const
{
    if (Trim(m_expression).isEmpty())
        return CurrentValue();
    TEvaluate evaluate;
    evaluate.SetExpression(m_expression);
    return evaluate.ResultString();
}

// Converts the text to the property's type and reports whether Qt accepted it. With dateDayNumber
// set, the numeric kinds take day and ignore text, while text properties still get the text.
bool TPropertyListItem::WriteOwner(QObject *owner, Kind kind, const QString &text,
                                   bool dateDayNumber, double day)
{
    const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
    if (!p.isValid() || !p.isWritable())
        return false;
    QVariant v;
    switch (kind) {
    case Kind::Ordinal:
        // Whole days only: 45000.75 is stored as 45000. Text that is no integer is written as 0
        // and is not reported as a failure.
        v = dateDayNumber ? int(Trunc(day)) : StrToIntDef(text, 0);
        break;
    case Kind::Int64:
        v = dateDayNumber ? qint64(Trunc(day)) : qint64(StrToIntDef(text, 0));
        break;
    case Kind::Text:
        // The counterpart of CurrentValue, which decodes byte arrays with the same code page. A
        // QChar takes the first character, or the null character for empty text.
        if (p.metaType().id() == QMetaType::QByteArray)
            v = Cp1252::fromUnicode(text);
        else if (p.metaType().id() == QMetaType::QChar)
            v = text.isEmpty() ? QChar() : text.front();
        else
            v = text;
        break;
    case Kind::Float:
        v = dateDayNumber ? day : ParseFloatOrZero(text);
        break;
    case Kind::None:
        return false;
    }
    return p.write(owner, v);
}

// The input is converted once, before the first write, so a conversion that raises leaves every
// owner untouched.
void TPropertyListItem::SetValue(const QString &value)
{
    // Compared in display form and with the first owner alone. If that one already shows the text,
    // the others are not written either. A float of 1.234 is shown with two decimals, so entering
    // that same text back keeps the third decimal.
    if (value == CurrentValue()) {
        m_changed = false;
        return;
    }
    // Set ahead of the conversion, so it remains true when that raises or an owner refuses the
    // value.
    m_changed = true;
    QString text = value;
    bool dateDayNumber = false;
    double day = 0;
    switch (m_displayFormat) {
    case dfDateTime:
        day = StrToDateTime(value);
        dateDayNumber = true;
        break;
    case dfDate:
        day = StrToDate(value);
        dateDayNumber = true;
        break;
    case dfTime:
        day = StrToTime(value);
        dateDayNumber = true;
        break;
    case dfPeriod:
        text = QString::number(StrToPeriod12(value));
        break;
    case dfMorvekKonto:
        // a typed account, read as every account field reads one
        text = QString::number(StrToTypedKonto(value, true));
        break;
    default:
        break;
    }
    // This form is what text properties store and what the trace shows.
    if (dateDayNumber)
        text = Format(QStringLiteral("%f"), {day});

    const QList<QObject *> owners = Owners();
    for (QObject *owner : owners) {
        // Determined for each owner, because merged owners can be of different classes whose
        // properties share a name but not a type.
        const Kind kind = PropertyKind(owner);
        if (!WriteOwner(owner, kind, text, dateDayNumber, day)) {
            const QString shown =
                kind == Kind::Text ? QLatin1Char('\'') + text + QLatin1Char('\'') : text;
            TraceMsg(tkError, 0,
                     QStringLiteral("TPropertyListItem.SetValue(") + shown + QStringLiteral(")[") +
                         m_name +
                         QStringLiteral("]: Die Eigenschaft kann nicht geschrieben werden."));
            // Nothing is rolled back: owners before the failing one keep the new value, those
            // after it keep the old.
            break;
        }
    }
}

// Skips the display format and the comparison with the current value, and leaves Changed as it
// was.
void TPropertyListItem::SetOrdinalValue(int value)
{
    const QList<QObject *> owners = Owners();
    for (QObject *owner : owners) {
        const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
        if (!p.isValid() || !p.isWritable() || !p.write(owner, QVariant(value))) {
            TraceMsg(tkError, 0,
                     QStringLiteral("TPropertyListItem.SetValue(") + QString::number(value) +
                         QStringLiteral(")[") + m_name +
                         QStringLiteral("]: Die Eigenschaft kann nicht geschrieben werden."));
            break;
        }
    }
}

// Each owner keeps its other bits: 5 with mask 2 pressed becomes 7, and 7 with mask 4 released
// becomes 3. Owners without the property are passed over. The result looks at the first owner
// only, so a change in the others alone gives false.
bool TPropertyListItem::ToggleFrame(int mask, bool down)
{
    const int before = OrdinalValue();
    const QList<QObject *> owners = Owners();
    for (QObject *owner : owners) {
        const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
        if (!p.isValid())
            continue;
        const int v = p.read(owner).toInt();
        p.write(owner, QVariant(down ? (v | mask) : (v & ~mask)));
    }
    return OrdinalValue() != before;
}

bool TPropertyListItem::ToggleVisibility(int mask, bool down)
{
    int bits = 0;
    int alwaysCleared = 0;
    uPropertyListDetail::VisibilityBits(mask, bits, alwaysCleared);
    const int before = OrdinalValue();
    const QList<QObject *> owners = Owners();
    for (QObject *owner : owners) {
        const QMetaProperty p = uPropertyListDetail::FindProperty(owner, m_name);
        if (!p.isValid())
            continue;
        // With value 9 and mask 4 pressed, 9 | 4 is 13, and clearing the excluded bit 8 leaves 5.
        // Releasing mask 4 then leaves 1.
        int v = p.read(owner).toInt();
        v = down ? (v | bits) : (v & ~bits);
        v &= ~alwaysCleared;
        p.write(owner, QVariant(v));
    }
    return OrdinalValue() != before;
}

// --- TPropertyList ------------------------------------------------------------------------

TPropertyList::TPropertyList(QObject *owner, const QString &ownerType)
    : m_owner(owner), m_ownerType(ownerType)
{}

TPropertyList::~TPropertyList() = default;

TPropertyListItem *TPropertyList::Items(int index) const
{
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

// The list takes over the entry and destroys the one it replaces, so pointers to the old one
// become invalid. The new entry must not be null, as the other methods dereference each entry
// unchecked. The list is not sorted again.
void TPropertyList::SetItems(int index, std::unique_ptr<TPropertyListItem> item)
{
    CheckListIndex(index, Count());
    m_items[size_t(index)] = std::move(item);
}

// Looks for the same object, not for an equal name; -1 when it is not in the list.
int TPropertyList::IndexOf(const TPropertyListItem *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TPropertyListItem *TPropertyList::AddItem(const QString &name, const QString &displayName,
                                          TDisplayFormat displayFormat)
{
    // An entry that already exists keeps its owners and its expression; only caption and format
    // are renewed.
    TPropertyListItem *item = ItemByName(name);
    if (!item) {
        m_items.push_back(std::make_unique<TPropertyListItem>(this));
        item = m_items.back().get();
        item->SetName(name);
    }
    item->SetDisplayName(displayName);
    item->SetDisplayFormat(displayFormat);
    // Sorting moves the owning pointers and not the entries, so item stays valid, but indexes
    // taken earlier may now mean other entries. Equal captions keep their order.
    if (m_items.size() > 1)
        std::stable_sort(m_items.begin(), m_items.end(), [](const auto &a, const auto &b) {
            return a->DisplayName() < b->DisplayName(); // code-point order
        });
    return item;
}

// Destroys each entry of that name, so pointers to them become invalid; an unknown name changes
// nothing.
void TPropertyList::RemoveItem(const QString &name)
{
    std::erase_if(m_items, [&name](const auto &item) { return item->Name() == name; });
}

TPropertyListItem *TPropertyList::ItemByName(const QString &name) const
{
    for (const auto &item : m_items)
        if (item->Name() == name)
            return item.get();
    return nullptr;
}

void TPropertyList::Clear()
{
    m_items.clear();
}

void TPropertyList::Assign(const TPropertyList &source)
{
    // Without this check, clearing m_items below would empty the source before it is copied.
    if (&source == this)
        return;
    // Must come before the copies are made: the constructor of each entry takes its first owner
    // from this list. Further owners that the source's entries gained through Merge are not
    // carried over.
    m_owner = source.m_owner;
    m_ownerType = source.m_ownerType;
    PropertyEdited = source.PropertyEdited;
    NeedMoreData = source.NeedMoreData;
    EditorFilter = source.EditorFilter;
    m_items.clear();
    for (const auto &src : source.m_items) {
        auto copy = std::make_unique<TPropertyListItem>(this);
        copy->Assign(*src);
        m_items.push_back(std::move(copy));
    }
}

// Merging {A, B, C} with {B, C} destroys A and leaves B and C with one more owner each, the first
// owner of the matching source entry. Repeated calls narrow the list to the names found in all the
// lists.
void TPropertyList::Merge(const TPropertyList &srcList)
{
    // Runs backwards, so that an erase does not shift the entries still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TPropertyListItem *item = m_items[size_t(i)].get();
        if (const TPropertyListItem *src = srcList.ItemByName(item->Name()))
            item->AddOwner(src->Owner());
        else
            m_items.erase(m_items.begin() + i);
    }
}

void TPropertyList::Write(TValueWriter &writer) const
{
    for (const auto &item : m_items) {
        // Entries without an expression are left out whole, so names and expressions keep
        // alternating in the stream.
        if (Trim(item->Expression()).isEmpty())
            continue;
        writer.WriteString(item->Name());
        writer.WriteString(item->Expression());
    }
    writer.WriteString(uPropertyListDetail::EndMarker);
}

// Entries that the stream does not name keep the expression they have; they are not cleared.
void TPropertyList::Read(TValueReader &reader)
{
    QString name = reader.ReadString();
    while (name != uPropertyListDetail::EndMarker) {
        // Read even when no entry has this name, so that the pair is consumed and the next string
        // is a name again.
        const QString expression = reader.ReadString();
        for (const auto &item : m_items)
            if (item->Name() == name)
                item->SetExpression(expression);
        name = reader.ReadString();
    }
}

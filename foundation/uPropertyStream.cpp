/*
 * Streams a QObject's writable properties as a component record and sets them again from one,
 * driven by a plan built once per class from its meta-object and the registered hints. Writing
 * walks the plan; reading looks each stored name up in it, checks the value's type before
 * consuming it, and collects problems as texts while damage to the record's structure throws. A
 * mutex guards the hints, font conversions and cached plans, and a new registration drops the
 * cached plans. A separate list maps class names to factories: a loader reads the class name
 * first, then either fills an object or skips the record.
 */
#include "foundation/uPropertyStream.h"

#include "foundation/uValueStream.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"

#include <QtCore/QHash>
#include <QtCore/QMetaProperty>
#include <QtCore/QMutex>
#include <QtCore/QVarLengthArray>

#include <climits>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace PropertyStreamDetail {

// How a property is stored. The kind follows from the meta type, except for Color and IntEnum,
// which are plain numbers to Qt and are recognised only through registered hints.
enum class Kind { Integer, Color, IntEnum, QtEnum, Boolean, Float, String, StringList, Font };

// What reading and writing need to know about one property, worked out once so that a save of many
// objects does not repeat the lookups in the meta-object and the hints.
struct PropPlan
{
    QMetaProperty prop;
    QByteArray name;
    Kind kind = Kind::Integer;
    QStringList idents;     // IntEnum
    int fontColor = -1;     // Font: the meta-property index of its colour companion
    TStreamFontType font;   // Font: its stored parts
    bool companion = false; // an int that lives inside a font record
    // Taken from the property's STORED attribute. It limits writing only: a value found in a
    // record is set even when this is false.
    bool stored = false;    // written
    int type = 0;           // the property's meta type id
    // When present, this is called instead of QMetaProperty::write.
    std::function<void(QObject &, const QVariant &)> setter;
};

// The finished plan of one class. It is shared as const, so a reader or writer can go on using it
// without the lock even after the cache has been cleared.
struct ClassPlan
{
    QByteArray className;
    int tagIndex = -1;             // the class's own "tag" property, if it declares one
    std::vector<PropPlan> props;   // in declaration order, base classes first
    QHash<QByteArray, int> byName; // lower-case name -> index into props
};

// The registrations and the plans derived from them. Plans copy hints and font conversions, so
// each change to those has to empty the plans under the same lock.
struct Registry
{
    QMutex mutex;
    QHash<const QMetaObject *, TStreamHints> hints;
    QHash<int, TStreamFontType> fonts; // by meta-type id
    QHash<const QMetaObject *, std::shared_ptr<const ClassPlan>> plans;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Merges the hints along the inheritance chain, then classifies each writable property. The caller
// must hold the registry's mutex, because the hints and fonts are read here without locking.
std::shared_ptr<const ClassPlan> buildPlan(const QMetaObject &mo, const Registry &r)
{
    const QHash<const QMetaObject *, TStreamHints> &hints = r.hints;
    // hints of the class and its ancestors; a derived class's hint wins
    TStreamHints all;
    for (const QMetaObject *m = &mo; m; m = m->superClass()) {
        auto it = hints.find(m);
        if (it == hints.end())
            continue;
        // The walk starts at the class itself, so its own entries stand before those of its
        // ancestors in the merged lists.
        all.Colors += it->Colors;
        all.FontColors += it->FontColors;
        all.Enums += it->Enums;
        all.Setters += it->Setters;
    }
    auto plan = std::make_shared<ClassPlan>();
    plan->className = QByteArray(mo.className());
    plan->tagIndex = mo.indexOfProperty("tag");
    // objectName (QObject's only property) is the component name: never a property
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (!p.isWritable())
            continue;
        PropPlan plan1;
        plan1.prop = p;
        plan1.name = QByteArray(p.name());
        plan1.stored = p.isStored();
        const int type = p.metaType().id();
        plan1.type = type;
        // The colour hint is tested before the type: a colour property is usually an int and would
        // otherwise become a plain Integer.
        if (all.Colors.contains(plan1.name)) {
            plan1.kind = Kind::Color;
        } else if (p.isEnumType()) {
            plan1.kind = Kind::QtEnum;
        } else if (type == QMetaType::Bool) {
            plan1.kind = Kind::Boolean;
        } else if (type == QMetaType::Int || type == QMetaType::UInt ||
                   type == QMetaType::LongLong || type == QMetaType::Short ||
                   type == QMetaType::UChar) {
            plan1.kind = Kind::Integer;
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            plan1.kind = Kind::Float;
        } else if (type == QMetaType::QString) {
            plan1.kind = Kind::String;
        } else if (type == QMetaType::QStringList) {
            plan1.kind = Kind::StringList;
        } else if (auto font = r.fonts.find(type); font != r.fonts.end()) {
            plan1.kind = Kind::Font;
            plan1.font = *font;
        } else {
            continue; // pointers and other values are not streamed
        }
        for (const auto &[name, idents] : all.Enums) {
            // Only a plain Integer can become an IntEnum. After the first match the kind has
            // changed, so a later entry for the same name no longer applies and the most derived
            // class's names are kept.
            if (name == plan1.name && plan1.kind == Kind::Integer) {
                plan1.kind = Kind::IntEnum;
                plan1.idents = idents;
            }
        }
        for (const auto &[name, setter] : all.Setters) {
            if (name == plan1.name)
                plan1.setter = setter;
        }
        // The index is taken before push_back, so it is the position the entry is about to get.
        // The lower-case key makes the lookup of stored names independent of case.
        plan->byName.insert(plan1.name.toLower(), int(plan->props.size()));
        plan->props.push_back(std::move(plan1));
    }
    // Pairs are linked only after all properties are known, since the colour may be declared
    // before or after its font. A pair naming a property that this class lacks, or one of an
    // unsuitable kind, is ignored.
    for (const auto &[font, color] : all.FontColors) {
        auto f = plan->byName.find(font.toLower());
        auto c = plan->byName.find(color.toLower());
        if (f == plan->byName.end() || c == plan->byName.end())
            continue;
        PropPlan &fp = plan->props[size_t(*f)];
        PropPlan &cp = plan->props[size_t(*c)];
        if (fp.kind != Kind::Font || (cp.kind != Kind::Integer && cp.kind != Kind::Color))
            continue;
        fp.fontColor = *c;
        // From here on the colour is written as the font's Color part and not as a property of its
        // own. The kind is set to Color even without a colour hint.
        cp.companion = true;
        cp.kind = Kind::Color;
    }
    return plan;
}

// Returns the cached plan, building it on first use. The lock is held during the build, so two
// threads cannot build the same plan twice and no registration can change the hints halfway.
std::shared_ptr<const ClassPlan> planOf(const QMetaObject &mo)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.plans.find(&mo);
    if (it != r.plans.end())
        return *it;
    auto plan = buildPlan(mo, r);
    r.plans.insert(&mo, plan);
    return plan;
}

// The position in this list is the bit number in TFilerFont::Style. Reordering the names would
// give stored styles a different meaning, for both writing and reading.
const QStringList &styleIdents()
{
    static const QStringList idents = {u"fsBold"_s, u"fsItalic"_s, u"fsUnderline"_s,
                                       u"fsStrikeOut"_s};
    return idents;
}

// Colours with a known name are stored by name and others as a number; readColor accepts both
// forms.
void writeColor(TValueWriter &w, qint32 color)
{
    QString ident;
    if (ColorToIdent(color, &ident))
        w.WriteIdent(ident);
    else
        w.WriteInteger(color);
}

// The name of a part of a font property ("Font.Height"), joined on the stack.
void writeFontPartName(TValueWriter &w, const QByteArray &name, QByteArrayView part)
{
    QVarLengthArray<char, 64> joined;
    joined.append(name.constData(), name.size());
    joined.append('.');
    joined.append(part.data(), part.size());
    w.WriteStr(QByteArrayView(joined.constData(), joined.size()));
}

// Writes a font as a run of separate properties, such as Font.Charset, Font.Color and Font.Height.
// Name is left out when empty and Pitch unless it is fixed; the reader then leaves the bit of that
// part unset in the mask given to Apply.
void writeFont(TValueWriter &w, const QByteArray &name, const TFilerFont &font, qint32 color)
{
    // the fonts here have no character set: the default one
    static const QByteArray charset = [] {
        QString ident;
        CharsetToIdent(1, &ident);
        return ident.toLatin1();
    }();
    writeFontPartName(w, name, "Charset");
    w.WriteAsciiIdent(charset);
    writeFontPartName(w, name, "Color");
    writeColor(w, color);
    writeFontPartName(w, name, "Height");
    w.WriteInteger(font.Height);
    if (!font.Name.isEmpty()) {
        writeFontPartName(w, name, "Name");
        w.WriteString(font.Name);
    }
    if (font.Pitch == fpFixed) {
        writeFontPartName(w, name, "Pitch");
        w.WriteAsciiIdent("fpFixed");
    }
    QStringList style;
    // Bit n selects name n: a Style of 5 (bits 0 and 2) becomes fsBold and fsUnderline. A Style of
    // 0 still writes an empty set, so that reading clears the styles.
    for (int bit = 0; bit < styleIdents().size(); ++bit)
        if (font.Style & (1u << bit))
            style << styleIdents().at(bit);
    writeFontPartName(w, name, "Style");
    w.WriteSet(style);
}

bool isInteger(TValueType t)
{
    return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
           t == TValueType::vaInt64;
}
// A float property also takes a whole number from the stream, so the integer types count as floats
// here; the reverse does not hold for isInteger.
bool isFloat(TValueType t)
{
    return isInteger(t) || t == TValueType::vaExtended || t == TValueType::vaSingle ||
           t == TValueType::vaDouble || t == TValueType::vaDate || t == TValueType::vaCurrency;
}
bool isString(TValueType t)
{
    return t == TValueType::vaString || t == TValueType::vaLString ||
           t == TValueType::vaUTF8String || t == TValueType::vaWString;
}

// Reads one property record after another; a font's parts are gathered and set at once,
// so that a setter that measures the font runs once.
class RecordReader
{
public:
    // The plan is fetched once and held through the shared pointer, so a registration made while
    // reading cannot pull it away.
    RecordReader(TValueReader &r, QObject &obj)
        : m_r(r), m_obj(obj), m_plan(planOf(*obj.metaObject())),
          m_className(QString::fromLatin1(obj.metaObject()->className()))
    {}

    // Expects the reader behind the signature, class name and component name, at the first
    // property. Returns the problems met; these properties are passed over and the rest of the
    // record is still read.
    QStringList Run()
    {
        while (!m_r.EndOfList())
            readProperty();
        // A font is set only when something after it ends the run, so one that closes the property
        // list needs this last call.
        flushFont();
        m_r.ReadListEnd();
        if (!m_r.EndOfList()) {
            // child records are never written for these objects
            throw EReadError(
                u"Unerwartete Unterkomponente in %1 bei Position %2."_s.arg(m_className)
                    .arg(m_r.Position()));
        }
        // A record ends with two list ends, one for the properties and one for the empty list of
        // children. Both must be consumed for the next record to start at the right place.
        m_r.ReadListEnd();
        return m_problems;
    }

private:
    void problem(const QString &text) { m_problems << text; }

    // For a value whose type does not fit and which has not been consumed yet. It is skipped so
    // that the reader stands at the next property name.
    void skipBad(const QByteArray &name, qint64 at)
    {
        m_r.SkipValue();
        problem(u"Ungültiger Wert der Eigenschaft %1 der Klasse %2 bei Position %3."_s.arg(
            Cp1252::toUnicode(name), m_className, QString::number(at)));
    }

    // the value was read but names nothing the property knows
    void unknownValue(const QByteArray &name, qint64 at)
    {
        problem(u"Unbekannter Wert der Eigenschaft %1 der Klasse %2 bei Position %3."_s.arg(
            Cp1252::toUnicode(name), m_className, QString::number(at)));
    }

    void set(const PropPlan &p, const QVariant &value)
    {
        // A registered setter returns nothing, so a refusal can be reported only for values that
        // go through QMetaProperty::write.
        if (p.setter) {
            p.setter(m_obj, value);
            return;
        }
        if (!p.prop.write(&m_obj, value))
            problem(u"Die Eigenschaft %1 der Klasse %2 nimmt den gelesenen Wert nicht an."_s.arg(
                Cp1252::toUnicode(p.name), m_className));
    }

    // Returns the number for a stored name or number, or nullopt when the property has no such
    // value. The caller has checked the type, so the value is consumed in either case and
    // unknownValue is the right report.
    std::optional<qint64> readEnum(const PropPlan &p)
    {
        const TValueType t = m_r.NextValue();
        if (isInteger(t)) {
            // a number only where it is one of the enumeration's values: anything else
            // would be put into the property as a value its type does not have
            const qint64 v = m_r.ReadInteger();
            // With three names, 2 is accepted and 3 or -1 gives nullopt.
            if (p.kind == Kind::IntEnum)
                return v >= 0 && v < p.idents.size() ? std::optional<qint64>(v) : std::nullopt;
            // The int range is checked before the cast; otherwise a large 64-bit number could be
            // cut down to the value of a valid key.
            const bool known =
                v >= INT_MIN && v <= INT_MAX && p.prop.enumerator().valueToKey(int(v)) != nullptr;
            return known ? std::optional<qint64>(v) : std::nullopt;
        }
        if (t != TValueType::vaIdent)
            return std::nullopt;
        const QString ident = m_r.ReadIdent();
        if (p.kind == Kind::IntEnum) {
            // Names from hints are compared without regard to case, whereas keyToValue below needs
            // the exact spelling of the Qt enumeration key.
            for (qsizetype i = 0; i < p.idents.size(); ++i)
                if (p.idents.at(i).compare(ident, Qt::CaseInsensitive) == 0)
                    return i;
            return std::nullopt;
        }
        bool ok = false;
        const int v = p.prop.enumerator().keyToValue(ident.toLatin1().constData(), &ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }

    // As with readEnum, nullopt after a suitable type means that the name was consumed but is not
    // a known colour.
    std::optional<qint32> readColor()
    {
        const TValueType t = m_r.NextValue();
        if (isInteger(t))
            return m_r.ReadInteger();
        if (t != TValueType::vaIdent)
            return std::nullopt;
        return IdentToColor(m_r.ReadIdent());
    }

    // Reads one name and its value and passes it on by kind. Each path has to consume exactly one
    // value, or all later reads would be out of step.
    void readProperty()
    {
        // Taken before the name is read, so that messages point to the start of the property and
        // not to its value.
        const qint64 at = m_r.Position();
        const QByteArray name = m_r.ReadStr();
        const qsizetype dot = name.indexOf('.');
        // Only the part before the first dot is looked up: "Font.Height" gives the base "font",
        // and "height" is later passed on as the part.
        const QByteArray base = (dot < 0 ? name : name.left(dot)).toLower();
        if (base == "tag" && dot < 0) {
            if (!isInteger(m_r.NextValue()))
                return skipBad(name, at);
            // Handled before the plan lookup because a class need not declare a tag; setProperty
            // then creates a dynamic property, which WriteQObjectComponent looks for as well.
            m_obj.setProperty("tag", m_r.ReadInteger());
            return;
        }
        auto it = m_plan->byName.find(base);
        if (it == m_plan->byName.end()) {
            m_r.SkipValue();
            problem(u"Die Klasse %1 hat keine Eigenschaft %2 (Position %3)."_s.arg(
                m_className, Cp1252::toUnicode(name), QString::number(at)));
            return;
        }
        const int index = *it;
        const PropPlan &p = m_plan->props[size_t(index)];
        if (dot >= 0) {
            // Text lists are written under the name with ".Strings" appended. The bare name is
            // accepted too, in the switch below.
            if (p.kind == Kind::StringList && name.mid(dot + 1).toLower() == "strings") {
                flushFont();
                return readStringList(p, name, at);
            }
            if (p.kind != Kind::Font) {
                m_r.SkipValue();
                problem(u"Die Klasse %1 hat keine Eigenschaft %2 (Position %3)."_s.arg(
                    m_className, Cp1252::toUnicode(name), QString::number(at)));
                return;
            }
            return readFontPart(index, p, name.mid(dot + 1).toLower(), name, at);
        }
        // A plain property ends a run of font parts, so the gathered font is set first and the
        // setters run in the order of the record.
        flushFont();
        // NextValue only looks ahead. The value is still unread in each case below, which is why
        // skipBad may be used there.
        const TValueType t = m_r.NextValue();
        switch (p.kind) {
        case Kind::Boolean:
            if (t != TValueType::vaTrue && t != TValueType::vaFalse)
                return skipBad(name, at);
            return set(p, m_r.ReadBoolean());
        case Kind::Integer:
            if (!isInteger(t))
                return skipBad(name, at);
            return set(p, m_r.ReadInteger());
        case Kind::Color:
            // The type is tested before readColor, so its nullopt can only mean a consumed but
            // unknown name.
            if (t != TValueType::vaIdent && !isInteger(t))
                return skipBad(name, at);
            if (auto c = readColor())
                return set(p, int(*c));
            return unknownValue(name, at);
        case Kind::IntEnum:
        case Kind::QtEnum:
            if (t != TValueType::vaIdent && !isInteger(t))
                return skipBad(name, at);
            if (auto v = readEnum(p))
                return set(p, int(*v));
            return unknownValue(name, at);
        case Kind::Float:
            if (!isFloat(t))
                return skipBad(name, at);
            return set(p, m_r.ReadFloat());
        case Kind::String:
            if (!isString(t))
                return skipBad(name, at);
            return set(p, m_r.ReadString());
        case Kind::StringList:
            return readStringList(p, name, at);
        case Kind::Font:
            return skipBad(name, at); // a font is stored part by part only
        }
    }

    // Elements that are not texts are dropped and the others are still set: "a", 5, "b" gives the
    // list a, b and a single problem, however many elements were bad.
    void readStringList(const PropPlan &p, const QByteArray &name, qint64 at)
    {
        {
            if (m_r.NextValue() != TValueType::vaList)
                return skipBad(name, at);
            m_r.ReadListBegin();
            QStringList list;
            bool bad = false;
            // Each pass must consume one element, read or skipped, or the loop would never reach
            // the end of the list.
            while (!m_r.EndOfList()) {
                if (isString(m_r.NextValue())) {
                    list << m_r.ReadString();
                } else {
                    m_r.SkipValue();
                    bad = true;
                }
            }
            m_r.ReadListEnd();
            if (bad)
                problem(u"Ungültiger Wert der Eigenschaft %1 der Klasse %2 bei Position %3."_s.arg(
                    Cp1252::toUnicode(name), m_className, QString::number(at)));
            set(p, list);
        }
    }

    // Stores one part of a font without touching the object; flushFont sets the whole font later.
    // The first part of another font flushes the one before it.
    void readFontPart(int index, const PropPlan &p, const QByteArray &part, const QByteArray &name,
                      qint64 at)
    {
        if (m_fontIndex != index) {
            flushFont();
            m_fontIndex = index;
            // The current value is kept as the base that Apply receives together with the parts
            // read and the mask telling which of them were present.
            m_font = p.prop.read(&m_obj);
            m_fontParts = TFilerFont();
            m_fontGiven = 0;
            m_fontColor.reset();
        }
        const TValueType t = m_r.NextValue();
        if (part == "charset") {
            // the fonts here have no character set: the value is read and left
            if (t != TValueType::vaIdent && !isInteger(t))
                return skipBad(name, at);
            m_r.SkipValue();
        } else if (part == "color") {
            if (t != TValueType::vaIdent && !isInteger(t))
                return skipBad(name, at);
            if (auto c = readColor())
                m_fontColor = *c;
            else
                unknownValue(name, at);
        } else if (part == "height") {
            if (!isInteger(t))
                return skipBad(name, at);
            m_fontParts.Height = m_r.ReadInteger();
            m_fontGiven |= ffpHeight;
        } else if (part == "name") {
            if (!isString(t))
                return skipBad(name, at);
            m_fontParts.Name = m_r.ReadString();
            m_fontGiven |= ffpName;
        } else if (part == "pitch") {
            if (t != TValueType::vaIdent)
                return skipBad(name, at);
            const bool fixed = m_r.ReadIdent().compare(u"fpFixed"_s, Qt::CaseInsensitive) == 0;
            // Any name other than fpFixed counts as the default pitch, and the part is still
            // marked as given.
            m_fontParts.Pitch = fixed ? fpFixed : fpDefault;
            m_fontGiven |= ffpPitch;
        } else if (part == "style") {
            if (t != TValueType::vaSet)
                return skipBad(name, at);
            const QStringList style = m_r.ReadSet();
            // The set replaces the style as a whole, so bits start at 0. Names outside styleIdents
            // are ignored without a message.
            m_fontParts.Style = 0;
            for (int bit = 0; bit < styleIdents().size(); ++bit)
                if (style.contains(styleIdents().at(bit), Qt::CaseInsensitive))
                    m_fontParts.Style |= 1u << bit;
            m_fontGiven |= ffpStyle;
        } else {
            m_r.SkipValue();
            problem(u"Die Klasse %1 hat keine Eigenschaft %2 (Position %3)."_s.arg(
                m_className, Cp1252::toUnicode(name), QString::number(at)));
        }
    }

    // Sets the gathered font, then its colour. Without a pending font it does nothing, so it can
    // be called before any property.
    void flushFont()
    {
        if (m_fontIndex < 0)
            return;
        const PropPlan &p = m_plan->props[size_t(m_fontIndex)];
        // Marks the font as done, so that a second call without new parts does not set it again.
        m_fontIndex = -1;
        set(p, p.font.Apply(m_font, m_fontParts, m_fontGiven));
        // The colour goes to the companion property, through that property's own setter if it has
        // one. For a font without a companion, the colour read is dropped.
        if (m_fontColor && p.fontColor >= 0)
            set(m_plan->props[size_t(p.fontColor)], int(*m_fontColor));
    }

    TValueReader &m_r;
    QObject &m_obj;
    std::shared_ptr<const ClassPlan> m_plan;
    QString m_className;
    QStringList m_problems;
    // The index in the plan of the font being gathered, or -1 when none is pending. The font
    // members below have meaning only while this is 0 or more.
    int m_fontIndex = -1;
    QVariant m_font;        // the value before the parts read
    TFilerFont m_fontParts; // the parts read
    unsigned m_fontGiven = 0;
    std::optional<qint32> m_fontColor;
};

} // namespace PropertyStreamDetail

// Makes properties of this type streamable as fonts; registering the type again replaces the
// conversion. Plans built earlier may have left such properties out, so they are all dropped.
void RegisterStreamFontType(QMetaType type, TStreamFontType conversion)
{
    auto &r = PropertyStreamDetail::registry();
    QMutexLocker lock(&r.mutex);
    r.fonts.insert(type.id(), std::move(conversion));
    r.plans.clear();
}

// Replaces any earlier hints of this class instead of adding to them. All plans are dropped, not
// just the one of this class, because derived classes have merged these hints into theirs. The
// address is the key, so the meta-object has to stay alive.
void RegisterStreamHints(const QMetaObject &metaObject, TStreamHints hints)
{
    auto &r = PropertyStreamDetail::registry();
    QMutexLocker lock(&r.mutex);
    r.hints.insert(&metaObject, std::move(hints));
    r.plans.clear();
}

namespace {

// The property's value read into a value of its own type, as QMetaProperty::read does it without
// the QVariant around it: a save reads every property of every row of a report.
template <typename T> T readDirect(const QObject &object, const PropertyStreamDetail::PropPlan &p)
{
    // T must be exactly the property's own type, since the getter's result is stored straight into
    // this variable with no conversion. Callers check the kind or type first.
    T value{};
    int status = -1;
    void *argv[] = {&value, nullptr, &status};
    QMetaObject::metacall(const_cast<QObject *>(&object), QMetaObject::ReadProperty,
                          p.prop.propertyIndex(), argv);
    return value;
}

// Int and 64-bit properties are read directly; the other integer types have a different size or
// sign and go through a QVariant, which converts them.
qint64 readInteger(const QObject &object, const PropertyStreamDetail::PropPlan &p)
{
    switch (p.type) {
    case QMetaType::Int:
        return readDirect<int>(object, p);
    case QMetaType::LongLong:
        return readDirect<qlonglong>(object, p);
    default:
        return p.prop.read(&object).toLongLong();
    }
}

} // namespace

// Writes signature, class name, an empty component name, the name and value pairs, and two list
// ends. The readers below expect exactly this order.
void WriteQObjectComponent(TValueWriter &writer, const QObject &object)
{
    using namespace PropertyStreamDetail;
    const QMetaObject &mo = *object.metaObject();
    const auto plan = planOf(mo);
    writer.WriteSignature();
    writer.WriteStr(plan->className);
    writer.WriteStr(QByteArray()); // the component name
    // a declared "tag" is read by its index; else a dynamic one, when the object has any
    const int tag = plan->tagIndex >= 0 ? mo.property(plan->tagIndex).read(&object).toInt()
                    : object.dynamicPropertyNames().isEmpty() ? 0
                                                              : object.property("tag").toInt();
    // A tag of 0 is not stored, so a record without one leaves the tag of the object being read
    // unchanged.
    if (tag != 0) {
        writer.WriteStr("Tag");
        writer.WriteInteger(tag);
    }
    for (const PropPlan &p : plan->props) {
        // A companion colour is skipped because writeFont stores it inside its font's record.
        if (!p.stored || p.companion)
            continue;
        // the kinds read most are read without a QVariant
        const auto value = [&] { return p.prop.read(&object); };
        switch (p.kind) {
        case Kind::Boolean:
            writer.WriteStr(p.name);
            writer.WriteBoolean(readDirect<bool>(object, p));
            break;
        case Kind::Integer:
            writer.WriteStr(p.name);
            writer.WriteInteger(readInteger(object, p));
            break;
        case Kind::Color:
            writer.WriteStr(p.name);
            writeColor(writer,
                       p.type == QMetaType::Int ? readDirect<int>(object, p) : value().toInt());
            break;
        case Kind::IntEnum: {
            const qint64 ord = readInteger(object, p);
            writer.WriteStr(p.name);
            // A number within the list of names is stored as its name, for example 1 as the second
            // one; a number outside it is stored as it is.
            if (ord >= 0 && ord < p.idents.size())
                writer.WriteIdent(p.idents.at(ord));
            else
                writer.WriteInteger(ord);
            break;
        }
        case Kind::QtEnum: {
            const int v = value().toInt();
            const char *key = p.prop.enumerator().valueToKey(v);
            writer.WriteStr(p.name);
            if (key)
                writer.WriteAsciiIdent(key);
            else
                writer.WriteInteger(v);
            break;
        }
        case Kind::Float:
            writer.WriteStr(p.name);
            writer.WriteFloat(p.type == QMetaType::Double ? readDirect<double>(object, p)
                                                          : value().toDouble());
            break;
        case Kind::String: {
            const QString text = readDirect<QString>(object, p);
            // An empty text writes neither name nor value. Reading such a record does not touch
            // the property, so the object being filled keeps the text it already has.
            if (text.isEmpty())
                break;
            writer.WriteStr(p.name);
            writer.WriteString(text);
            break;
        }
        case Kind::StringList: {
            // An empty list is still written, unlike an empty text, so that reading it clears the
            // property.
            writer.WriteStr(p.name + ".Strings");
            writer.WriteListBegin();
            for (const QString &s : value().toStringList())
                writer.WriteString(s);
            writer.WriteListEnd();
            break;
        }
        case Kind::Font: {
            const qint32 color = p.fontColor >= 0
                                     ? plan->props[size_t(p.fontColor)].prop.read(&object).toInt()
                                     : 0; // black
            writeFont(writer, p.name, p.font.Parts(value()), color);
            break;
        }
        }
    }
    writer.WriteListEnd(); // properties
    writer.WriteListEnd(); // children
}

// The first step of loading a record. It leaves the reader at the component name, where the caller
// goes on with either ReadQObjectRecord or SkipComponentRecord.
QString ReadComponentClassName(TValueReader &reader)
{
    reader.ReadSignature();
    return Cp1252::toUnicode(reader.ReadStr());
}

// Needs a reader that ReadComponentClassName has just left and an object of the caller's choice:
// the class name in the record is not compared with it. Returns the problems, empty when there
// were none.
QStringList ReadQObjectRecord(TValueReader &reader, QObject &object)
{
    reader.ReadStr(); // the component name: objects here are not named
    return PropertyStreamDetail::RecordReader(reader, object).Run();
}

// Passes over a record whose class name has been read, for instance when no factory is known for
// it. It leaves the reader where ReadQObjectRecord would, and likewise throws on child records.
void SkipComponentRecord(TValueReader &reader)
{
    reader.ReadStr();
    while (!reader.EndOfList()) {
        reader.ReadStr();
        reader.SkipValue();
    }
    reader.ReadListEnd();
    if (!reader.EndOfList())
        throw EReadError(u"Unerwartete Unterkomponente bei Position %1."_s.arg(reader.Position()));
    reader.ReadListEnd();
}

namespace PropertyStreamDetail {

// One registered class. Only the address of the meta-object is kept, so it has to outlive the
// entry, as a class's staticMetaObject does.
struct ComponentClass
{
    const QMetaObject *metaObject = nullptr;
    QString name;
    TComponentFactory factory;
};

std::vector<ComponentClass> &componentClasses()
{
    // filled by the registration functions, never by static initialisers
    static std::vector<ComponentClass> classes;
    return classes;
}

// The pointer refers into the vector and stays valid only until the next registration, which may
// move the entries; the callers here use it at once.
const ComponentClass *findComponentClass(const QString &className)
{
    for (const ComponentClass &c : componentClasses())
        if (c.name.compare(className, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace PropertyStreamDetail

// Keeps one entry per class name, compared without regard to case. Registering a name again
// replaces its meta-object, spelling and factory, so repeated registration adds no duplicates.
void RegisterComponentClass(const QMetaObject &metaObject, TComponentFactory factory)
{
    using namespace PropertyStreamDetail;
    const QString name = QString::fromLatin1(metaObject.className());
    for (ComponentClass &c : componentClasses()) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
            c.metaObject = &metaObject;
            c.name = name;
            c.factory = std::move(factory);
            return;
        }
    }
    componentClasses().push_back({&metaObject, name, std::move(factory)});
}

// For an unknown class the result is an empty factory, which the caller must test before calling
// it.
TComponentFactory FindComponentClass(const QString &className)
{
    const auto *c = PropertyStreamDetail::findComponentClass(className);
    return c ? c->factory : TComponentFactory();
}

// Gives nullptr for an unknown class, and finds the class without needing to create an object of
// it.
const QMetaObject *FindComponentMetaObject(const QString &className)
{
    const auto *c = PropertyStreamDetail::findComponentClass(className);
    return c ? c->metaObject : nullptr;
}

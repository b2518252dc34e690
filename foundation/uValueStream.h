#pragma once

#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

class QIODevice;

// The class library's filer encoding: tagged values (one tag byte, then a
// little-endian payload) and "TPF0" component records with published properties.
// The filter file, the personnel-cost report file and the balance report stream
// are all written in it.

enum class TValueType : quint8 {
    vaNull = 0, // end of list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// 80-bit extended floats, converted bit by bit (the host's long double is not used:
// it is not 80 bits everywhere). Reading rounds to the nearest double, ties to even.
using TExtended80 = std::array<quint8, 10>;
TExtended80 DoubleToExtended(double value);
double ExtendedToDouble(const TExtended80 &bytes);

// Colour names of the class library (clWhite, clBtnFace, ...), case-insensitive.
bool ColorToIdent(qint32 color, QString *ident);
std::optional<qint32> IdentToColor(const QString &ident);
// Character-set names of fonts (DEFAULT_CHARSET, ...).
bool CharsetToIdent(qint32 charset, QString *ident);
std::optional<qint32> IdentToCharset(const QString &ident);

// The stored parts of an embedded font property.
enum TFontPitch { fpDefault = 0, fpVariable = 1, fpFixed = 2 };
enum TFontStyleBit : quint32 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFilerFont
{
    qint32 Charset = 1;                             // DEFAULT_CHARSET
    qint32 Color = static_cast<qint32>(0x80000008); // clWindowText
    qint32 Height = -11;
    QString Name = QStringLiteral("MS Sans Serif");
    qint32 Pitch = fpDefault;
    quint32 Style = 0; // TFontStyleBit flags

    bool operator==(const TFilerFont &) const = default;
};

class TStreamComponent;
class TStreamClass;

enum class TPropKind { Integer, Boolean, Enumeration, Float, Date, String, Color, Set, Font };

// Integer, Enumeration (ordinal), Color and Set (bit mask) hold qint64; Float and
// Date hold double.
using TPropValue = std::variant<qint64, bool, double, QString, TFilerFont>;

struct TPropInfo
{
    QByteArray Name;
    TPropKind Kind = TPropKind::Integer;
    QStringList Idents; // enumeration values by ordinal; set elements by bit number
    std::optional<TPropValue> Default;
    std::function<bool(const TStreamComponent &)> Stored; // empty: always stored
    std::function<TPropValue(const TStreamComponent &)> Getter;
    std::function<void(TStreamComponent &, const TPropValue &)> Setter; // empty: read-only
};

// A registered class: its stored name, its parent and its published properties in
// the order of declaration.
class TStreamClass
{
public:
    const QString &ClassName() const { return m_className; }
    const TStreamClass *Parent() const { return m_parent; }
    const std::vector<TPropInfo> &Properties() const { return m_props; }
    // Searches this class, then its ancestors; case-insensitive like the class library.
    const TPropInfo *FindProperty(QByteArrayView name) const;
    bool InheritsFrom(const TStreamClass *other) const;

    // Factories are kept by signature, so a family can construct its objects with
    // its own arguments (a column object takes its grid and column); one per signature.
    template <class Sig> void SetFactory(std::function<Sig> factory)
    {
        auto held = std::make_shared<std::function<Sig>>(std::move(factory));
        for (FactoryEntry &f : m_factories) {
            if (f.signature == typeid(Sig)) {
                f.function = std::move(held);
                return;
            }
        }
        m_factories.push_back({typeid(Sig), std::move(held)});
    }
    template <class Sig> const std::function<Sig> *Factory() const
    {
        for (const FactoryEntry &f : m_factories) {
            if (f.signature == typeid(Sig))
                return static_cast<const std::function<Sig> *>(f.function.get());
        }
        return nullptr;
    }
    // Through a factory of signature unique_ptr<TStreamComponent>(); null without one.
    std::unique_ptr<TStreamComponent> Create() const;

private:
    friend class TStreamClassRegistry;
    template <class C> friend class TStreamClassBuilder;

    QString m_className;
    const TStreamClass *m_parent = nullptr;
    std::type_index m_type = typeid(void);
    std::vector<TPropInfo> m_props;
    struct FactoryEntry
    {
        std::type_index signature;
        std::shared_ptr<void> function; // a std::function of that signature
    };
    std::vector<FactoryEntry> m_factories;
};

// Base of every object stored as a component record. It carries the two properties
// every component has: the name (never written as a property) and the tag.
class TStreamComponent
{
public:
    TStreamComponent();
    virtual ~TStreamComponent();

    const QString &Name() const { return m_name; }
    virtual void SetName(const QString &name) { m_name = name; }
    qint32 Tag() const { return m_tag; }
    void SetTag(qint32 tag) { m_tag = tag; }

    // The registered class of the dynamic type (null when it is not registered).
    const TStreamClass *StreamClass() const;

    // Child records: written after the properties, read back through InsertChild.
    virtual void GetChildren(const std::function<void(const TStreamComponent &)> &proc) const;
    virtual void InsertChild(std::unique_ptr<TStreamComponent> child); // raises by default
    // Called after a record's properties and children have been read.
    virtual void Loaded();

private:
    QString m_name;
    qint32 m_tag = 0;
};

namespace ValueStreamDetail {

template <class T> struct MemberSetterArg;
template <class R, class K, class A> struct MemberSetterArg<R (K::*)(A)>
{
    using type = A;
};
template <class R, class K, class A> struct MemberSetterArg<R (K::*)(A) noexcept>
{
    using type = A;
};

template <class F> struct CallableSetterArg : CallableSetterArg<decltype(&F::operator())>
{
};
template <class R, class L, class O, class A> struct CallableSetterArg<R (L::*)(O, A) const>
{
    using type = A;
};
template <class R, class L, class O, class A> struct CallableSetterArg<R (L::*)(O, A)>
{
    using type = A;
};
template <class R, class O, class A> struct CallableSetterArg<R (*)(O, A)>
{
    using type = A;
};

template <class T> TPropValue ToPropValue(const T &v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v;
    else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
        return static_cast<qint64>(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(v);
    else if constexpr (std::is_same_v<T, TFilerFont>)
        return v;
    else
        return QString(v);
}

template <class T> T FromPropValue(const TPropValue &v)
{
    if constexpr (std::is_same_v<T, bool>)
        return std::get<bool>(v);
    else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
        return static_cast<T>(std::get<qint64>(v));
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(std::get<double>(v));
    else if constexpr (std::is_same_v<T, TFilerFont>)
        return std::get<TFilerFont>(v);
    else
        return T(std::get<QString>(v));
}

[[noreturn]] void ThrowBadCast(const char *property);

template <class C, class G>
std::function<TPropValue(const TStreamComponent &)> MakeGetter(const char *name, G get)
{
    return [get, name](const TStreamComponent &obj) -> TPropValue {
        const C *self = dynamic_cast<const C *>(&obj);
        if (!self)
            ThrowBadCast(name);
        using R = std::remove_cvref_t<std::invoke_result_t<G, const C &>>;
        return ToPropValue<R>(std::invoke(get, *self));
    };
}

template <class C, class S>
std::function<void(TStreamComponent &, const TPropValue &)> MakeSetter(const char *name, S set)
{
    if constexpr (std::is_null_pointer_v<S>) {
        return {};
    } else {
        return [set, name](TStreamComponent &obj, const TPropValue &v) {
            C *self = dynamic_cast<C *>(&obj);
            if (!self)
                ThrowBadCast(name);
            if constexpr (std::is_member_object_pointer_v<S>) {
                using T = std::remove_cvref_t<decltype(self->*set)>;
                self->*set = FromPropValue<T>(v);
            } else if constexpr (std::is_member_function_pointer_v<S>) {
                using A = std::remove_cvref_t<typename MemberSetterArg<S>::type>;
                (self->*set)(FromPropValue<A>(v));
            } else {
                using A = std::remove_cvref_t<typename CallableSetterArg<S>::type>;
                set(*self, FromPropValue<A>(v));
            }
        };
    }
}

} // namespace ValueStreamDetail

// Declares the published properties of class C, in the order of declaration.
// Getters and setters may be member functions, data members or callables taking
// (const C&) and (C&, value); a setter of nullptr makes the property read-only.
template <class C> class TStreamClassBuilder
{
public:
    explicit TStreamClassBuilder(TStreamClass &cls) : m_cls(cls) {}

    template <class G, class S>
    TStreamClassBuilder &Integer(const char *name, G get, S set, std::optional<qint64> def = {})
    {
        return Add(name, TPropKind::Integer, {}, get, set, Opt(def));
    }
    template <class G, class S>
    TStreamClassBuilder &Boolean(const char *name, G get, S set, std::optional<bool> def = {})
    {
        return Add(name, TPropKind::Boolean, {}, get, set, Opt(def));
    }
    template <class G, class S>
    TStreamClassBuilder &Enumeration(const char *name, const QStringList &idents, G get, S set,
                                     std::optional<qint64> def = {})
    {
        return Add(name, TPropKind::Enumeration, idents, get, set, Opt(def));
    }
    template <class G, class S>
    TStreamClassBuilder &Float(const char *name, G get, S set, std::optional<double> def = {})
    {
        return Add(name, TPropKind::Float, {}, get, set, Opt(def));
    }
    template <class G, class S>
    TStreamClassBuilder &Date(const char *name, G get, S set, std::optional<double> def = {})
    {
        return Add(name, TPropKind::Date, {}, get, set, Opt(def));
    }
    // Left out when empty.
    template <class G, class S> TStreamClassBuilder &String(const char *name, G get, S set)
    {
        return Add(name, TPropKind::String, {}, get, set, std::nullopt);
    }
    template <class G, class S>
    TStreamClassBuilder &Color(const char *name, G get, S set, std::optional<qint64> def = {})
    {
        return Add(name, TPropKind::Color, {}, get, set, Opt(def));
    }
    // Element i of idents is bit i of the mask.
    template <class G, class S>
    TStreamClassBuilder &Set(const char *name, const QStringList &idents, G get, S set,
                             std::optional<qint64> def = {})
    {
        return Add(name, TPropKind::Set, idents, get, set, Opt(def));
    }
    // Written as Name.Charset, Name.Color, ... (getter and setter take TFilerFont).
    template <class G, class S> TStreamClassBuilder &Font(const char *name, G get, S set)
    {
        return Add(name, TPropKind::Font, {}, get, set, std::nullopt);
    }

    // Modifiers of the property declared last.
    TStreamClassBuilder &NotStored()
    {
        m_cls.m_props.back().Stored = [](const TStreamComponent &) { return false; };
        return *this;
    }
    TStreamClassBuilder &StoredIf(std::function<bool(const C &)> pred)
    {
        m_cls.m_props.back().Stored = [pred = std::move(pred)](const TStreamComponent &obj) {
            const C *self = dynamic_cast<const C *>(&obj);
            return self && pred(*self);
        };
        return *this;
    }

    // The plain factory used for child records and TValueReader::ReadComponent().
    TStreamClassBuilder &Factory(std::function<std::unique_ptr<C>()> make)
    {
        m_cls.SetFactory(std::function<std::unique_ptr<TStreamComponent>()>(
            [make = std::move(make)]() -> std::unique_ptr<TStreamComponent> { return make(); }));
        return *this;
    }

    TStreamClass &Class() { return m_cls; }

private:
    template <class T> static std::optional<TPropValue> Opt(const std::optional<T> &v)
    {
        return v ? std::optional<TPropValue>(TPropValue(*v)) : std::nullopt;
    }

    template <class G, class S>
    TStreamClassBuilder &Add(const char *name, TPropKind kind, const QStringList &idents, G get,
                             S set, std::optional<TPropValue> def)
    {
        TPropInfo p;
        p.Name = QByteArray(name);
        p.Kind = kind;
        p.Idents = idents;
        p.Default = std::move(def);
        p.Getter = ValueStreamDetail::MakeGetter<C>(name, get);
        p.Setter = ValueStreamDetail::MakeSetter<C>(name, set);
        m_cls.m_props.push_back(std::move(p));
        return *this;
    }

    TStreamClass &m_cls;
};

// The process-wide class registry. Classes are registered by an explicit function
// that the program (or a test) calls at start; registering a class again replaces
// its property list, so those functions may run more than once.
class TStreamClassRegistry
{
public:
    TStreamClassRegistry();
    ~TStreamClassRegistry();

    template <class C, class Parent = TStreamComponent>
    TStreamClassBuilder<C> Register(const QString &className)
    {
        static_assert(std::is_base_of_v<TStreamComponent, C>);
        static_assert(std::is_base_of_v<Parent, C>);
        return TStreamClassBuilder<C>(DoRegister(className, typeid(C), typeid(Parent)));
    }

    // Case-insensitive, like the class library's class look-up.
    const TStreamClass *FindClass(const QString &className) const;
    const TStreamClass *ClassOf(std::type_index type) const;

private:
    TStreamClass &DoRegister(const QString &className, std::type_index type,
                             std::type_index parent);
    std::vector<std::unique_ptr<TStreamClass>> m_classes;
};

TStreamClassRegistry &StreamClasses();

// Writes values into a device through a 512-byte buffer. Call FlushBuffer before
// the device is committed or closed; the destructor flushes too but can only trace
// a failure.
class TValueWriter
{
public:
    explicit TValueWriter(QIODevice &device);
    ~TValueWriter();
    TValueWriter(const TValueWriter &) = delete;
    TValueWriter &operator=(const TValueWriter &) = delete;

    // Offset in the device of the next byte written.
    qint64 Position() const { return m_position; }
    void FlushBuffer();
    // How many bytes gather before they go to the device (512 unless set): a writer of a
    // large file sets more, so that the file is written in few large calls.
    void SetBufferSize(qint64 bytes);

    void Write(const void *data, qint64 count); // raw bytes, no tag
    void WriteRawBytes(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }
    void WriteValue(TValueType type);
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }

    void WriteInteger(qint64 value); // Int8, Int16, Int32 or (beyond 32 bits) Int64
    void WriteBoolean(bool value);
    void WriteFloat(double value); // Extended
    void WriteDate(TDateTime value);
    // String, LString or (for any character above 127) UTF8String.
    void WriteString(const QString &value);
    // 8-bit text in Windows-1252, by the same rules.
    void WriteAnsiString(const QByteArray &value);
    // The 16-bit string value; the formats never write it themselves.
    void WriteWideString(const QString &value);
    void WriteIdent(const QString &ident); // "False"/"True" become their tags
    void WriteSet(const QStringList &idents);
    // A length byte and the characters, no tag (names in component records).
    void WriteStr(const QByteArray &value);
    void WriteSignature();

    // A whole component record: "TPF0", class, name, properties, children.
    void WriteComponent(const TStreamComponent &component);

private:
    void WriteRecord(const TStreamComponent &component, int depth);
    void WriteProperties(const TStreamComponent &component, const TStreamClass &cls);
    void WritePropValue(const TPropInfo &prop, const TPropValue &value);
    void WriteLongText(TValueType type, const QByteArray &bytes);

    QIODevice &m_device;
    QByteArray m_buffer;
    qint64 m_bufferSize;
    qint64 m_position = 0;
};

// Reads values from a device, from its current position, through a buffer. It never
// reads past the end: a truncated or damaged stream raises EReadError (or
// EFilerError for an unknown class) naming the offset. On destruction a seekable
// device is put back to the position after the last value read.
class TValueReader
{
public:
    explicit TValueReader(QIODevice &device);
    ~TValueReader();
    TValueReader(const TValueReader &) = delete;
    TValueReader &operator=(const TValueReader &) = delete;

    // Offset in the device of the next unread byte.
    qint64 Position() const { return m_origin + m_pos; }
    // True when no byte is left (never raises).
    bool AtEnd();

    void Read(void *data, qint64 count); // raw bytes
    QByteArray ReadRawBytes(qint64 count);
    TValueType NextValue();
    TValueType ReadValue();
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    void ReadListBegin();
    void ReadListEnd();

    qint32 ReadInteger(); // any integer tag in range
    qint64 ReadInt64();
    bool ReadBoolean();
    double ReadFloat(); // Extended (or any other number)
    TDateTime ReadDate();
    // Any string value; UTF-8 and 16-bit strings keep every character.
    QString ReadString();
    // Any string value as 8-bit Windows-1252 text.
    QByteArray ReadAnsiString();
    QString ReadIdent();
    QStringList ReadSet();
    QByteArray ReadStr(); // length byte and characters, no tag
    void ReadSignature();
    void SkipValue();

    // Reads the record into an existing object. Properties the class lacks and
    // values it cannot take are skipped to the end of the record and then reported
    // by raising, so a caller may carry on with the next value.
    void ReadComponent(TStreamComponent &instance);
    // Creates the object from the registry by its stored class name.
    std::unique_ptr<TStreamComponent> ReadComponent();
    // The class name of the record at the current position, without moving.
    QString PeekComponentClassName();

private:
    struct RecordErrors;
    bool Fill(qint64 count);
    qint64 BytesLeft() const;
    void Need(qint64 count, const QString &what);
    void CheckLength(qint64 length, const QString &what);
    quint8 ReadByte(const QString &what);
    [[noreturn]] void ThrowBadValue(TValueType found, const QString &expected, qint64 at);
    QByteArray ReadLongBytes(const QString &what);
    qint64 ReadIntegerPayload(TValueType type);
    double ReadFloatPayload(TValueType type);
    QString ReadTextPayload(TValueType type);
    void SkipBytes(qint64 count, const QString &what);
    void SkipValue(int depth);
    void SkipRecord(int depth);
    void ReadPrefix();
    void ReadRecord(TStreamComponent &instance, int depth, RecordErrors &errors);
    void ReadProperty(TStreamComponent &instance, const TStreamClass &cls, RecordErrors &errors);
    bool ReadPropValue(const TPropInfo &prop, TPropValue &value, const QByteArray &subName,
                       RecordErrors &errors, const TStreamClass &cls);

    QIODevice &m_device;
    QByteArray m_buffer;
    qint64 m_pos = 0;    // next unread byte in m_buffer
    qint64 m_origin = 0; // device offset of m_buffer[0]
    bool m_sequential = false;
    bool m_eof = false;
};

// The class name of the component record at position, without moving the device.
QString PeekComponentClassName(QIODevice &device, qint64 position);

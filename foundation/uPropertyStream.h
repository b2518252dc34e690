#pragma once

// The component records of the filer encoding (uValueStream) for QObjects, walked through
// Qt's meta-object system: "TPF0", the class name, an empty component name, the properties,
// an end byte and an empty child list. It is the one component-record stream of the
// system: the personnel-cost report file stores its row and column objects with it, and
// the balance report stream writes its row and column objects through it too
// (uValueStream itself holds only the values and the record framing).
//
// The properties written are the Qt properties that are STORED and writable, in the order
// of declaration, those of base classes first. QObject's objectName is the component name
// and is never written; the dynamic property "tag" is written as "Tag" when it is not 0.
// By type: bool as False/True, a Q_ENUM as its key (an identifier), int as integer, double
// as Extended, QString as string (left out when empty), QStringList as Name.Strings, a list,
// a font type (see RegisterStreamFontType) as Name.Charset, Name.Color, Name.Height,
// Name.Name, Name.Pitch (only fixed pitch) and Name.Style (a set, also when empty).
//
// What a Qt type does not say comes from the hints a class registers: an int that is a
// colour (written as clWhite ... when it has a name), the int property that holds a font's
// colour (a font value has none; the companion is stored inside the font, not on its own),
// an int that the stored format keeps as an enumeration, and a setter used when reading in
// place of the property's WRITE accessor.
//
// This library knows no QFont (QtCore only): the library that paints registers how its font
// type maps to the stored parts (reportengine/uCellPainter: RegisterFontStreamType).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <utility>

class QObject;
struct QMetaObject;
class TValueReader;
class TValueWriter;
struct TFilerFont;

struct TStreamHints
{
    QList<QByteArray> Colors;
    QList<std::pair<QByteArray, QByteArray>> FontColors;
    QList<std::pair<QByteArray, QStringList>> Enums; // identifiers by ordinal
    QList<std::pair<QByteArray, std::function<void(QObject &, const QVariant &)>>> Setters;
};

// The parts of a stored font, as bits of the parts a record gave.
enum TFilerFontPart : unsigned {
    ffpCharset = 1,
    ffpColor = 2,
    ffpHeight = 4,
    ffpName = 8,
    ffpPitch = 16,
    ffpStyle = 32,
};
// How a value type is stored as a font: its parts (the colour is the companion's), and the
// value with the parts a record gave (Given, TFilerFontPart bits) set over the current one.
struct TStreamFontType
{
    std::function<TFilerFont(const QVariant &font)> Parts;
    std::function<QVariant(const QVariant &font, const TFilerFont &parts, unsigned given)> Apply;
};
// Properties of that type are then stored as fonts; registering again replaces it.
void RegisterStreamFontType(QMetaType type, TStreamFontType conversion);

// Hints of one class; those of its base classes apply too. Registering again replaces them.
void RegisterStreamHints(const QMetaObject &metaObject, TStreamHints hints);

// A whole record under the object's class name (metaObject()->className()).
void WriteQObjectComponent(TValueWriter &writer, const QObject &object);

// Reads the signature and gives the stored class name; the reader stands at the record's
// component name then.
QString ReadComponentClassName(TValueReader &reader);
// Reads the rest of the record (after the class name) into the object. Properties the
// class lacks and values a property cannot take are skipped; they are given back as German
// texts (empty: all taken). A record the reader cannot follow raises EReadError.
QStringList ReadQObjectRecord(TValueReader &reader, QObject &object);
// Skips the rest of a record (after the class name).
void SkipComponentRecord(TValueReader &reader);

// The class registry of the component records: a stream creates the object of a record by
// the class name it finds (case-insensitive, like the class library's class look-up). The
// programs fill it through explicit registration functions at start; registering a name
// again replaces its factory. Owner is the object's owner (a grid) and Index the row or
// column it stands in; the caller takes the new object.
using TComponentFactory = std::function<QObject *(QObject *Owner, int Index)>;
void RegisterComponentClass(const QMetaObject &metaObject, TComponentFactory factory);
// The factory of that class name; empty for an unknown one.
TComponentFactory FindComponentClass(const QString &className);
// The meta-object registered under that class name; nullptr for an unknown one.
const QMetaObject *FindComponentMetaObject(const QString &className);

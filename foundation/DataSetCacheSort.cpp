/*
 * Sorts cached variants into null, text and number and converts them for the sort keys. KeyColumn
 * tests for null first, then for text, which it parses by column type, and hands only the
 * remaining values to toNumber.
 */
#include "foundation/DataSetCacheSort.h"

#include "platform/DateTime.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

namespace DataSetCacheSort {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

bool isDateLike(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : VariantText(v);
}

// On failure out stays untouched, and the message is written only if the caller passed a string
// for it. Texts fail here too, even those that look like numbers. Integers beyond 2^53 are rounded
// to the nearest double, so close neighbours can compare equal.
bool toNumber(const QVariant &v, double &out, QString *error)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        out = v.toDouble();
        return true;
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::QDate:
        out = FromQDate(v.toDate());
        return true;
    case QMetaType::QDateTime:
        out = FromQDateTime(v.toDateTime());
        return true;
    case QMetaType::QTime:
        // The fraction of a day, matching the time part of a TDateTime: 06:00 is 21600000 ms, so
        // 0.25.
        out = v.toTime().msecsSinceStartOfDay() / 86400000.0;
        return true;
    default:
        if (error)
            *error = QStringLiteral("Could not convert variant of type (%1) into type (Double)")
                         .arg(QString::fromLatin1(v.typeName()));
        return false;
    }
}

} // namespace DataSetCacheSort

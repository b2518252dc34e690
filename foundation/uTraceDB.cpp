/*
 * Writes the current row of a dataset to the trace, one record per field, each non-null value
 * passing through MaskSecret with its field name first.
 */
#include "foundation/uTraceDB.h"

#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/Secrets.h"

namespace {

QString fieldHead(int index, const QString &className, const QString &name)
{
    return QStringLiteral("Field(%1) ").arg(index, 2) + className + QStringLiteral(": \"") + name +
           QStringLiteral("\" = ");
}

} // namespace

void TraceQueryFields(const TTraceFieldSource &query)
{
    ConnectToTracer();
    const int count = query.FieldCount();
    for (int i = 0; i < count; ++i) {
        const QString name = query.FieldName(i);
        const QString head = fieldHead(i, query.FieldClassName(i), name);
        QString line;
        // The head is built before the try, so the error line still names its field; an exception
        // from those earlier calls ends the dump.
        try {
            if (query.FieldIsNull(i))
                line = head + QStringLiteral("NULL");
            else
                line = head + u'[' + MaskSecret(name, query.FieldAsString(i)) + u']';
        } catch (const std::exception &e) {
            line = head + QStringLiteral("Error - ") + ExceptionText(e);
        }
        TraceMsg(tkSettings, 3, line);
    }
}

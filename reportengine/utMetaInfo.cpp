/*
 * Reads a text description of tables and their fields, builds SELECT statements from it and adds
 * looked-up columns to a main query. TMetaInfo loads the header, then the tables, then the fields
 * of each table; values belong together by their tab-separated column. BuildSQLStatements has to
 * run next, since it creates the queries and the link keys that MainStatement, CacheData and
 * GetValue rely on. When TMetaInfoDataSet opens, it fills the caches of the linked tables, opens
 * the main data set and appends the calculated columns. For each main row, calculate then finds
 * the matching cached rows through TMetaInfoField::GetValue and keeps their texts for
 * GetFieldData.
 */
#include "reportengine/utMetaInfo.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/OwnedList.h"
#include "platform/SysUtils.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace utMetaInfoDetail {

// Ends the lines of the built statements; MainStatement splits them at the same string.
const QString CRLF = u"\r\n"_s;

// Takes off one pair of quotes. The length test keeps a lone quote, which is its own start and
// end, from being cut; quotes inside the text stay.
QString unquote(const QString &s)
{
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        return s.mid(1, s.size() - 2);
    return s;
}

// Cuts blanks, tabs and other control characters from the right end only, as tabs on the left mark
// columns. Trailing empty columns vanish with them: "Key=<TAB>a<TAB><TAB>" yields the one value
// "a".
QString trimRightCtrl(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    s.truncate(n);
    return s;
}

// The body of the first section whose header line begins with header: from the line after
// it to the first line that begins with "["; -1 as start when there is none.
int findSection(const QStringList &lines, const QString &header, int &end)
{
    for (int i = 0; i < lines.size(); ++i) {
        // The header must stand at the start of the line, and text may follow it, such as an
        // include. Callers pass the closing bracket too, so "[Fields:1]" does not match
        // "[Fields:10]".
        if (!lines[i].startsWith(header))
            continue;
        // end is exclusive and becomes the number of lines when no further section follows.
        end = i + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
            ++end;
        return i;
    }
    end = -1;
    return -1;
}

// The lines from the top of the file up to the first section header.
int firstHeader(const QStringList &lines)
{
    // The result is exclusive as well, and is the number of lines when there is no header.
    int i = 0;
    while (i < lines.size() && !lines[i].trimmed().startsWith(u'['))
        ++i;
    return i;
}

// The values of a key line ("Key=<TAB>v1<TAB>v2"), false when the line has another key.
bool keyValues(const QString &line, const QString &key, QStringList &values)
{
    if (!line.startsWith(key))
        return false;
    // Just one tab is dropped after the key, since a second one already separates an empty first
    // value: "Key=<TAB><TAB>a" gives "" and "a". A key without text gives one empty value, not
    // none.
    QString rest = line.mid(key.size());
    if (rest.startsWith(u'\t'))
        rest.remove(0, 1);
    values = rest.split(u'\t');
    return true;
}

// As keyValues, but for a single value: further tabs stay part of it, and value is left alone when
// the key differs.
bool keyValue(const QString &line, const QString &key, QString &value)
{
    if (!line.startsWith(key))
        return false;
    value = line.mid(key.size());
    if (value.startsWith(u'\t'))
        value.remove(0, 1);
    return true;
}

// Only the first character counts, so "True" and "1" are true while "0" and an empty text are
// false. The X must be a capital.
bool isTrueText(const QString &s)
{
    return !s.isEmpty() && u"JjTtWw1X"_s.contains(s[0]);
}

// Plain ASCII letters, digits and underscores, beginning with a letter. A name that fails is only
// traced by the callers, not refused.
bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(u"^[A-Za-z][A-Za-z0-9_]*$"_s);
    return re.match(s).hasMatch();
}

// Empty, non-numeric and overflowing texts all give 0, so a caller cannot tell them from a written
// 0.
int intOrZero(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QStringList readLines(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(
            u"Die Datei \"%1\" kann nicht gelesen werden: %2"_s.arg(fileName, f.errorString()));
    // The file is read in binary and split at "\n", with one "\r" taken off each line, so both
    // kinds of line ending work. A final line break leaves an empty last line.
    QStringList lines = Cp1252::toUnicode(f.readAll()).split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    return lines;
}

// Relative names are resolved through ExpandProgramPath, absolute ones are used as they are.
// Included field files take the same way.
QString localFileName(const QString &name)
{
    return QFileInfo(name).isRelative() ? ExpandProgramPath(name) : name;
}

} // namespace utMetaInfoDetail

namespace utmi = utMetaInfoDetail;

// --- TMetaInfoField -------------------------------------------------------------------------

TMetaInfoField::TMetaInfoField(TMetaInfoFields *owner, int index) : m_owner(owner), m_index(index)
{}

TMetaInfoTable *TMetaInfoField::OwnerTable() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

// Fields loaded from a description carry index -1 and are looked up by position on each call,
// because removing nameless fields shifts the others. The position equals the column in the SELECT
// that BuildSQLStatement writes.
int TMetaInfoField::FieldIndex() const
{
    return m_index >= 0 || !m_owner ? m_index : m_owner->IndexOf(this);
}

int TMetaInfoField::FormatType() const
{
    // 0 means not worked out yet. A nonzero result is kept, so Format has to be set before the
    // first call.
    if (m_formatType == 0)
        m_formatType = FormatVarType(Format);
    return m_formatType;
}

TQvFieldType TMetaInfoField::FieldType() const
{
    // A negative value means not determined yet; the result is kept after the first call. Names
    // with a meaning of their own are compared first, and FormatType decides only for the other,
    // non-empty formats.
    if (m_fieldType >= 0)
        return m_fieldType;
    if (Format == u"ftString"_s)
        m_fieldType = ftString;
    else if (Format == u"ftInteger"_s)
        m_fieldType = ftInteger;
    else if (Format == u"ftFloat"_s)
        m_fieldType = ftFloat;
    else if (Format == u"ftDateTime"_s || Format == u"ftDate"_s)
        m_fieldType = ftDateTime;
    else if (Format == u"fmtMorvekKontoNr"_s)
        m_fieldType = ftMORVEKKonto;
    else if (Format == u"fmtPeriode"_s)
        m_fieldType = ftPeriode;
    else if (Format == u"fmtIntDate"_s)
        m_fieldType = ftIntDate;
    else if (Format.isEmpty())
        m_fieldType = ftUnknown;
    else if (FormatType() == fvkInteger)
        m_fieldType = ftInteger;
    else if (FormatType() == fvkFloat)
        m_fieldType = ftFloat;
    else if (FormatType() == fvkString)
        m_fieldType = ftString;
    else
        m_fieldType = ftUnknown;
    return m_fieldType;
}

// Fields of a cached table go by "alias.field", the same form CalculatedColumns gives their
// columns; others go by their alias alone.
QString TMetaInfoField::FieldNameInQuery() const
{
    const TMetaInfoTable *t = OwnerTable();
    if (t && t->LinkStrategy == stratCache)
        return t->TableAlias + u"."_s + FieldAlias;
    return FieldAlias;
}

QString TMetaInfoField::FormatValue(const QVariant &value) const
{
    // Invalid, null and empty values give an empty text before any format is applied, so they do
    // not show up as a formatted 0.
    if (!value.isValid() || value.isNull() ||
        (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return QString();
    QString s;
    if (Format.isEmpty()) {
        s = value.toString();
    } else if (Format == u"fmtMorvekKontoNr"_s) {
        s = KontoToStr(value.toInt(), true);
    } else if (Format == u"fmtPeriode"_s) {
        s = PeriodToStr15(value.toInt());
    } else if (Format == u"fmtIntDate"_s) {
        s = DateToStr(IntDateToDate(value.toInt()));
    } else if (FormatType() == fvkNone) {
        s = value.toString();
    } else {
        s = FormatVariant(Format, value, FormatType());
    }
    // The formatted text is taken as an index into the list: "2" with the values a, b, c becomes
    // "c". A number outside the list, or a text that is no number, stays as formatted.
    if (!FieldValues.isEmpty()) {
        try {
            const qint64 n = ParseInt(s);
            if (n >= 0 && n < FieldValues.size())
                s = FieldValues[int(n)];
        } catch (const EConvertError &) {
        }
    }
    return s;
}

// Looks up the cached row that belongs to the present row of dataSet and returns this field's
// value from it. cacheItem is the caller's: it is searched anew when tableChanged is set and
// otherwise reused for the next field of the same table. Without a row the result is an empty
// text.
QVariant TMetaInfoField::GetValue(TDataSet &dataSet, TDataSetCacheItem *&cacheItem,
                                  bool tableChanged)
{
    TMetaInfoTable *t = OwnerTable();
    if (!t)
        return QString();
    // Differing counts mean that LinkBy is not resolved yet: BuildSQLStatement empties the LinkBy
    // lists and fills the LinkOn one. The column numbers found here belong to dataSet as it is now
    // and are reused for later rows.
    if (t->m_linkByFields.size() != t->m_linkOnFields.size()) {
        t->m_linkByFields.clear();
        t->m_linkByOptions.clear();
        for (const QString &part : (t->LinkBy + u";"_s).split(u';')) {
            QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            // Three forms are told apart: a plain name must match, "*name" matches its value or
            // else 0, and a lone "*" stands for no column at all. "NR;*ART;*" therefore gives
            // lboNone, lboEqualOrZero and lboAny.
            TLinkByOption option = lboNone;
            if (name == u"*"_s) {
                option = lboAny;
            } else if (name.startsWith(u'*')) {
                option = lboEqualOrZero;
                name = name.mid(1).trimmed();
            }
            // -1 stays for a lone "*"; the key loop below checks the option before it uses the
            // index, so no field is read with it.
            int index = -1;
            if (option != lboAny) {
                const TField *f = dataSet.FindField(name);
                if (!f)
                    throw Exception(u"LinkBy="_s + t->LinkBy + u" - ["_s + name +
                                    u"] not found in table "_s + dataSet.Name());
                index = f->Index();
            }
            t->m_linkByFields.append(index);
            t->m_linkByOptions.append(option);
        }
    }
    if (tableChanged) {
        cacheItem = nullptr;
        if (t->m_cache) {
            QList<QVariant> keys;
            bool orZero = false;
            // Key i belongs to LinkOn field i. If the two lists differ in length, only the pairs
            // are compared, and the sort fields are cut to the same n.
            const int n = int(std::min(t->m_linkByFields.size(), t->m_linkOnFields.size()));
            for (int i = 0; i < n; ++i) {
                const TLinkByOption o = t->m_linkByOptions[i];
                keys.append(o == lboAny ? QVariant()
                                        : dataSet.Fields(t->m_linkByFields[i]).Value());
                orZero = orZero || o == lboEqualOrZero;
            }
            const TSortFields on = t->m_linkOnFields.mid(0, n);
            cacheItem = t->m_cache->Find(on, keys);
            // The exact key goes first. Only when it finds nothing are the "*name" keys set to 0,
            // all at once: for "NR;*ART" the values (5, 7) are followed by (5, 0). With two such
            // keys, a mix of one value and one 0 is not tried.
            if (!cacheItem && orZero) {
                for (int i = 0; i < n; ++i) {
                    if (t->m_linkByOptions[i] == lboEqualOrZero)
                        keys[i] = 0;
                }
                cacheItem = t->m_cache->Find(on, keys);
            }
        }
    }
    if (cacheItem) {
        // The cached row holds the columns in SELECT order, so the field's position picks its
        // value.
        const int i = FieldIndex();
        if (!cacheItem->InvalidIndex(i))
            return cacheItem->Data[i];
    }
    return QString();
}

// --- TMetaInfoFields ------------------------------------------------------------------------

TMetaInfoField *TMetaInfoFields::Items(int index) const
{
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

// Compares addresses, not names, so two fields with the same name are kept apart; -1 when the
// field is not in this list.
int TMetaInfoFields::IndexOf(const TMetaInfoField *field) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == field)
            return int(i);
    }
    return -1;
}

// Runs over the lines twice. FieldName_DB decides how many fields there are, so it is read first
// wherever it stands; the other keys then assign their values by column.
void TMetaInfoFields::LoadFromStringList(const QStringList &source)
{
    // The fields are owned by this list, so pointers handed out before become invalid here.
    m_items.clear();
    const TMetaInfoTable *table = m_owner;
    QStringList lines;
    for (const QString &l : source)
        lines.append(utmi::trimRightCtrl(l));
    QStringList values;
    for (const QString &line : lines) {
        if (utmi::keyValues(line, u"FieldName_DB="_s, values)) {
            // A further FieldName_DB line replaces the fields of the one before.
            m_items.clear();
            for (const QString &v : values) {
                auto f = std::make_unique<TMetaInfoField>(this, -1);
                f->FieldName =
                    AdaptSQLToDialect(utmi::unquote(v).trimmed(), CurrentDatasourceType());
                // Column expressions are allowed as names, so a name that is no identifier gives a
                // warning only. An empty name still gets a field, to keep the columns of the other
                // keys in step.
                if (!f->FieldName.isEmpty() && !utmi::isIdentifier(f->FieldName))
                    TraceMsg(tkWarning, 0,
                             u"Field name ["_s + f->FieldName +
                                 u"] is not a valid SQL name but may be a function"_s);
                m_items.push_back(std::move(f));
            }
        }
    }
    // Value i goes to field i. Fewer values than fields leave the remaining fields as they are; a
    // value too many runs into CheckListIndex before the vector is touched.
    const auto each = [&](const QStringList &vals, const auto &assign) {
        for (int i = 0; i < vals.size(); ++i) {
            CheckListIndex(i, Count());
            assign(*m_items[size_t(i)], vals[i]);
        }
    };
    for (const QString &line : lines) {
        if (line.startsWith(u"FieldName_DB="_s))
            continue;
        if (utmi::keyValues(line, u"FieldName_Alias="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                f.FieldAlias = utmi::unquote(v).trimmed();
                if (!f.FieldAlias.isEmpty() && !utmi::isIdentifier(f.FieldAlias))
                    TraceMsg(tkError, 0,
                             u"Field alias ["_s + f.FieldAlias + u"] is not a valid SQL alias"_s);
            });
        } else if (utmi::keyValues(line, u"FieldName_Display="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                f.FieldDisplayName = utmi::unquote(v);
            });
        } else if (utmi::keyValues(line, u"FieldDescription="_s, values)) {
            each(values,
                 [](TMetaInfoField &f, const QString &v) { f.Description = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"FieldDefaultWidth="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                const int w = utmi::intOrZero(utmi::unquote(v));
                // 0 stands for a missing or unreadable width as well, and becomes 20.
                f.DefaultWidth = w == 0 ? 20 : w;
            });
        } else if (utmi::keyValues(line, u"FieldDefaultAlignment="_s, values)) {
            each(values, [table](TMetaInfoField &f, const QString &v) {
                // The value is compared as it stands, without removing quotes. Empty means left;
                // an unknown name ends the load with an exception.
                if (v.isEmpty() || v == u"taLeftJustify"_s)
                    f.DefaultAlignment = taLeftJustify;
                else if (v == u"taRightJustify"_s)
                    f.DefaultAlignment = taRightJustify;
                else if (v == u"taCenter"_s)
                    f.DefaultAlignment = taCenter;
                else
                    throw Exception(u"Value for item FieldDefaultAlignment ("_s + v +
                                    u") out of range in field "_s + table->TableName + u"."_s +
                                    f.FieldAlias);
            });
        } else if (utmi::keyValues(line, u"FieldSummable="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                f.Summable = utmi::isTrueText(utmi::unquote(v));
            });
        } else if (utmi::keyValues(line, u"FieldFormat="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) { f.Format = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"FieldUsable="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                f.Usable = utmi::isTrueText(utmi::unquote(v));
            });
        } else if (utmi::keyValues(line, u"FieldGroupName="_s, values)) {
            each(values,
                 [](TMetaInfoField &f, const QString &v) { f.GroupName = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"FieldValues="_s, values)) {
            each(values, [](TMetaInfoField &f, const QString &v) {
                QString list = utmi::unquote(v);
                // The closing semicolon makes split return an empty last entry, which the loop
                // leaves out. "a;b" and "a;b;" thus both give two values.
                if (!list.endsWith(u';'))
                    list += u';';
                f.FieldValues.clear();
                int counter = 0;
                const QStringList entries = list.split(u';');
                for (int k = 0; k + 1 < entries.size(); ++k) {
                    QString text = entries[k];
                    const qsizetype eq = text.indexOf(u'=');
                    if (eq >= 0) {
                        // An entry may set its own number, and those after it count on:
                        // "a;b;5=c;d" fills 0, 1, 5 and 6 and leaves 2 to 4 empty. Only the first
                        // "=" separates, and the clamp limits how far a written number can stretch
                        // the list.
                        counter = std::clamp(utmi::intOrZero(text.left(eq)), 0, 9999);
                        text = text.mid(eq + 1);
                    }
                    // resize shortens as well as lengthens, so numbers are expected in ascending
                    // order.
                    f.FieldValues.resize(counter + 1);
                    f.FieldValues[counter] = text;
                    ++counter;
                }
            });
        }
    }
    // Nameless fields go only now, because until here they held the place of their column.
    std::erase_if(m_items, [](const auto &f) { return f->FieldName.isEmpty(); });
    for (auto &f : m_items) {
        // The alias is filled before the display name, which falls back on it: a field with
        // nothing but a name uses that name for both.
        if (f->FieldAlias.isEmpty())
            f->FieldAlias = f->FieldName;
        if (f->FieldDisplayName.isEmpty())
            f->FieldDisplayName = f->FieldAlias;
    }
}

// Upper and lower case count, and the first match wins; -1 when there is none.
int TMetaInfoFields::IndexByAlias(const QString &fieldName) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->FieldAlias == fieldName)
            return int(i);
    }
    return -1;
}

TMetaInfoField *TMetaInfoFields::FieldByAlias(const QString &fieldName) const
{
    QString name = fieldName;
    // "ADR.NAME" and "NAME" both find the field NAME of the table with alias ADR. The prefix of
    // another table is not removed, so such a name normally finds nothing here.
    const QString prefix = m_owner->TableAlias + u"."_s;
    if (name.startsWith(prefix))
        name = name.mid(prefix.size());
    const int i = IndexByAlias(name);
    return i >= 0 ? m_items[size_t(i)].get() : nullptr;
}

TMetaInfoField *TMetaInfoFields::FieldByNameInQuery(const QString &fieldNameInQuery) const
{
    for (const auto &f : m_items) {
        if (f->FieldNameInQuery() == fieldNameInQuery)
            return f.get();
    }
    return nullptr;
}

// Compares with the name after AdaptSQLToDialect has been applied to it, not with the text in the
// file.
TMetaInfoField *TMetaInfoFields::FieldByFieldName(const QString &fieldName) const
{
    for (const auto &f : m_items) {
        if (f->FieldName == fieldName)
            return f.get();
    }
    return nullptr;
}

// --- TMetaInfoTable -------------------------------------------------------------------------

TMetaInfoTable::TMetaInfoTable(TMetaInfo *owner) : m_owner(owner), m_fields(this) {}

TMetaInfoTable::~TMetaInfoTable() = default;

// Writes the statement of a main or cached table into the three parts, resolves LinkOn and stores
// the text in the table's query. It must run before CacheData and MainStatement, which do nothing
// useful without that query.
void TMetaInfoTable::BuildSQLStatement(QString &sSelect, QString &sFrom, QString &sWhere)
{
    if (LinkStrategy == stratIsMain || LinkStrategy == stratCache) {
        sSelect = u"SELECT "_s + utmi::CRLF;
        for (int i = 0; i < m_fields.Count(); ++i) {
            const TMetaInfoField *f = m_fields.Items(i);
            QString item = f->FieldName;
            // The alias is written only where it differs from the name. Each column has a line of
            // its own, with a comma after all but the last.
            if (!f->FieldAlias.trimmed().isEmpty() && f->FieldAlias != f->FieldName)
                item += u" as \""_s + f->FieldAlias + u"\""_s;
            if (i + 1 < m_fields.Count())
                item += u","_s;
            TraceMsg(tkOther, 0, u"TMetaInfoTable.BuildSQLStatement(): "_s + item);
            sSelect += item + utmi::CRLF;
        }
        sFrom = u"FROM "_s + utmi::CRLF + u"  "_s + TableName;
        if (!TableAlias.trimmed().isEmpty())
            sFrom += u" "_s + TableAlias;
        sFrom += utmi::CRLF;
        sWhere = u"WHERE"_s + utmi::CRLF;
        if (!Constraint.trimmed().isEmpty())
            sWhere += u"  "_s + Constraint + utmi::CRLF;
        // "WHERE" with its line end is 7 characters, so a length below 8 means that no constraint
        // was added and the clause is dropped.
        if (sWhere.size() < 8)
            sWhere.clear();
    }
    // Clearing these makes GetValue resolve LinkBy again. LinkOn names this table's own fields and
    // can be resolved at once, while LinkBy needs the columns of the main data set, which GetValue
    // receives.
    m_linkByFields.clear();
    m_linkByOptions.clear();
    m_linkOnFields.clear();
    if (LinkStrategy == stratCache) {
        for (const QString &part : LinkOn.split(u';')) {
            const QString alias = part.trimmed();
            if (alias.isEmpty())
                continue;
            // LinkOn uses aliases, and the index found is the column in the SELECT above; an
            // unknown alias ends the build with an exception.
            const int i = m_fields.IndexByAlias(alias);
            if (i < 0)
                throw Exception(u"LinkOn="_s + LinkOn + u" - ["_s + alias +
                                u"] not found in table "_s + TableAlias);
            m_linkOnFields.append(TSortField{i, true, 0, 0});
        }
    }
    // The query is created once and only gets new text afterwards: the cache made in CacheData
    // holds a plain pointer to it.
    if (!m_query)
        m_query = std::make_unique<TQuery>(m_owner->Database());
    m_query->SQL().SetText(sSelect + sFrom + sWhere);
}

void TMetaInfoTable::CacheData()
{
    if (LinkStrategy != stratCache)
        throw Exception(u"TMetaInfoTable.CacheData: LinkStrategy is not stratCache!"_s);
    // Before BuildSQLStatement there is no query. No cache is made then, and GetValue returns
    // empty texts.
    if (!m_query)
        return;
    if (!m_cache)
        m_cache = std::make_unique<TDataSetCache>(m_query.get());
    m_cache->CacheRows();
    m_cache->ClearSortOrder();
    // The rows are sorted by the LinkOn fields because GetValue searches by these same fields, in
    // this order.
    m_cache->SetSortOrder(m_linkOnFields);
    TraceMsg(tkOther, 0,
             u"TMetaInfoTable.CacheData: "_s + TableName + u": "_s +
                 QString::number(m_cache->Count()) + u" rows cached"_s);
}

// Names the columns this table adds to the main query and pairs each with its field, which stays
// owned by the table. Fields that are not Usable are left out. The names are added to taken, so
// the tables that follow avoid them too.
QList<QPair<QString, TMetaInfoField *>> TMetaInfoTable::CalculatedColumns(QStringList &taken) const
{
    QList<QPair<QString, TMetaInfoField *>> columns;
    for (int i = 0; i < m_fields.Count(); ++i) {
        TMetaInfoField *f = m_fields.Items(i);
        if (!f->Usable)
            continue;
        const QString base = TableAlias + u"."_s + f->FieldAlias;
        QString name = base;
        const auto isTaken = [&taken](const QString &n) {
            return taken.contains(n, Qt::CaseInsensitive);
        };
        // A number is appended until the name is free, ignoring case: with "ADR.NAME" and
        // "ADR.NAME1" taken, the column becomes "ADR.NAME2".
        for (int k = 1; isTaken(name); ++k)
            name = base + QString::number(k);
        TraceMsg(tkOther, 0, u"TMetaInfoTable.AddPersistentFields(): Adding ["_s + name + u"]"_s);
        taken.append(name);
        columns.append({name, f});
    }
    return columns;
}

// --- TMetaInfo ------------------------------------------------------------------------------

TMetaInfo::TMetaInfo(const QString &fileName, TDatabase *database)
    : Filename(fileName), m_database(database)
{}

TMetaInfo::~TMetaInfo() = default;

TMetaInfoTable *TMetaInfo::Tables(int index) const
{
    CheckListIndex(index, TableCount());
    return m_tables[size_t(index)].get();
}

TMetaInfoTable *TMetaInfo::TableByName(const QString &tableName) const
{
    for (const auto &t : m_tables) {
        if (t->TableName == tableName)
            return t.get();
    }
    return nullptr;
}

void TMetaInfo::Load()
{
    LoadFromStringList(utmi::readLines(utmi::localFileName(Filename)));
}

// Reads the header values alone; tables and fields loaded before stay as they are.
void TMetaInfo::LoadHeader()
{
    LoadHeaderFromStringList(utmi::readLines(utmi::localFileName(Filename)));
}

void TMetaInfo::LoadHeaderFromStringList(const QStringList &lines)
{
    int end = 0;
    int start = utmi::findSection(lines, u"[Main]"_s, end);
    if (start < 0) {
        start = -1;
        end = utmi::firstHeader(lines);
    }
    QString v;
    for (int i = start + 1; i < end; ++i) {
        const QString &line = lines[i];
        if (utmi::keyValue(line, u"InternalName="_s, v)) {
            InternalName = utmi::unquote(v);
        } else if (utmi::keyValue(line, u"DatasetName="_s, v)) {
            DatasetName = utmi::unquote(v);
        } else if (utmi::keyValue(line, u"DatasetDescription="_s, v)) {
            DatasetDescription = utmi::unquote(v);
        } else if (utmi::keyValue(line, u"DatasetDialect="_s, v)) {
            // Control characters go first, since one after the closing quote would keep unquote
            // from recognising the pair.
            QString clean;
            for (QChar c : v) {
                if (c.unicode() >= 32)
                    clean += c;
            }
            // The set is rebuilt from 0, one bit for each name. "dtDB" adds the whole group
            // SqlServerKinds at once, and an unknown name throws instead of being passed over.
            DatasetDialect = 0;
            for (const QString &part : utmi::unquote(clean).split(u';')) {
                const QString name = part.trimmed();
                if (name.isEmpty())
                    continue;
                if (name == u"dtDB"_s) {
                    DatasetDialect |= SqlServerKinds;
                    continue;
                }
                bool found = false;
                for (int k = 0; k < DatasourceTypeCount && !found; ++k) {
                    if (DatasourceTypeName(TDatasourceType(k)) == name) {
                        DatasetDialect |= DatasourceTypeBit(TDatasourceType(k));
                        found = true;
                    }
                }
                if (!found)
                    throw Exception(u"Value for item DatasetDialect ("_s + name +
                                    u") out of range"_s);
            }
        } else if (utmi::keyValue(line, u"Version="_s, v)) {
            Version = utmi::unquote(v);
        } else if (utmi::keyValue(line, u"TableCount="_s, v)) {
            FileTableCount = int(ParseIntOrZero(v));
        } else if (utmi::keyValue(line, u"Application="_s, v)) {
            Application = utmi::unquote(v);
        }
    }
}

void TMetaInfo::LoadFromStringList(QStringList lines)
{
    // A damaged file leaves the structure loaded before.
    auto oldTables = std::move(m_tables);
    m_tables.clear();
    // The order of this list must match the indexes used in the catch block.
    const QStringList oldHeader = {InternalName, DatasetName, DatasetDescription, Version,
                                   Application};
    const TDatasourceTypes oldDialect = DatasetDialect;
    const int oldCount = FileTableCount;
    try {
        // The header has to come first: loadTables uses InternalName to find the sections.
        LoadHeaderFromStringList(lines);
        loadTables(lines);
    } catch (...) {
        // The old tables were moved and not copied, so after a failure pointers to them and their
        // fields still hold. After a successful load they are destroyed on return.
        m_tables = std::move(oldTables);
        InternalName = oldHeader[0];
        DatasetName = oldHeader[1];
        DatasetDescription = oldHeader[2];
        Version = oldHeader[3];
        Application = oldHeader[4];
        DatasetDialect = oldDialect;
        FileTableCount = oldCount;
        throw;
    }
}

// Creates the tables from TableIndex, assigns their values by column and then loads the fields of
// each table. lines is changed on the way, as included files are inserted into it.
void TMetaInfo::loadTables(QStringList &lines)
{
    int end = 0;
    int start = utmi::findSection(lines, u"[Tables]"_s, end);
    if (start < 0)
        start = utmi::findSection(lines, u"[Tables:"_s + InternalName + u"]"_s, end);
    if (start < 0) {
        ShowMessage(u"Neither section [Tables] nor section [Tables:"_s + InternalName +
                    u"] could be found. Structure is empty!"_s);
        // After the message, the lines above the first header are read as the table list.
        start = -1;
        end = utmi::firstHeader(lines);
    }
    QStringList body;
    // The body is copied with its line ends trimmed, so the later insertions into lines do not
    // affect it.
    for (int i = start + 1; i < end; ++i)
        body.append(utmi::trimRightCtrl(lines[i]));

    QStringList values;
    for (const QString &line : body) {
        if (utmi::keyValues(line, u"TableIndex="_s, values)) {
            // TableIndex sets the number of tables and is read in a pass of its own, so the other
            // keys may stand above it. A second such line starts the list again.
            m_tables.clear();
            for (const QString &v : values) {
                auto t = std::make_unique<TMetaInfoTable>(this);
                t->TableIndex = utmi::intOrZero(utmi::unquote(v));
                m_tables.push_back(std::move(t));
            }
        }
    }
    const auto each = [&](const QStringList &vals, const auto &assign) {
        for (int i = 0; i < vals.size(); ++i) {
            // Fewer values than tables leave the remaining tables at their defaults.
            CheckListIndex(i, TableCount());
            assign(*m_tables[size_t(i)], vals[i]);
        }
    };
    const TDatasourceType dialect = CurrentDatasourceType();
    for (const QString &line : body) {
        if (line.startsWith(u"TableIndex="_s))
            continue;
        if (utmi::keyValues(line, u"TableName="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                t.TableName = utmi::unquote(v).trimmed();
            });
        } else if (utmi::keyValues(line, u"TableAlias="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                t.TableAlias = utmi::unquote(v).trimmed();
            });
        } else if (utmi::keyValues(line, u"TableDisplayName="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                t.TableDisplayName = utmi::unquote(v);
            });
        } else if (utmi::keyValues(line, u"LinkStrategy="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                // The position in this list is cast to TLinkStrategy, so both must keep the same
                // order. An empty value is not in the list and throws like an unknown one.
                static const QStringList names = {u"stratIsMain"_s, u"stratCache"_s,
                                                  u"stratSQLwhere"_s, u"stratSQLjoin"_s};
                const qsizetype i = names.indexOf(v);
                if (i < 0)
                    throw Exception(u"Value for item LinkStrategy ("_s + v +
                                    u") out of range in table "_s + t.TableName);
                t.LinkStrategy = TLinkStrategy(i);
            });
        } else if (utmi::keyValues(line, u"LinkOn="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) { t.LinkOn = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"LinkInto="_s, values)) {
            each(values,
                 [](TMetaInfoTable &t, const QString &v) { t.LinkInto = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"LinkBy="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) { t.LinkBy = utmi::unquote(v); });
        } else if (utmi::keyValues(line, u"LinkConstraint="_s, values)) {
            each(values, [dialect](TMetaInfoTable &t, const QString &v) {
                t.LinkConstraint = AdaptSQLToDialect(utmi::unquote(v), dialect);
            });
        } else if (utmi::keyValues(line, u"MinimumConstraint="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                t.MinimumConstraint = utmi::unquote(v);
            });
        } else if (utmi::keyValues(line, u"Constraint="_s, values)) {
            each(values, [dialect](TMetaInfoTable &t, const QString &v) {
                t.Constraint = AdaptSQLToDialect(utmi::unquote(v), dialect);
            });
        } else if (utmi::keyValues(line, u"TableGroupID="_s, values)) {
            each(values, [](TMetaInfoTable &t, const QString &v) {
                t.TableGroupID = utmi::intOrZero(utmi::unquote(v));
            });
        }
    }
    for (auto &t : m_tables) {
        if (t->TableAlias.isEmpty())
            t->TableAlias = t->TableName;
        if (t->TableDisplayName.isEmpty())
            t->TableDisplayName = t->TableAlias;
    }

    for (auto &t : m_tables) {
        const QString index = QString::number(t->TableIndex);
        // A section can be named by the table's name or index, with or without the internal name
        // in front. The forms are tried in this order and the first one present is used; a table
        // without any ends the load with an exception.
        const QStringList headers = {
            u"[Fields:"_s + t->TableName + u"]"_s,
            u"[Fields:"_s + index + u"]"_s,
            u"[Fields:"_s + InternalName + u"."_s + index + u"]"_s,
            u"[Fields:"_s + InternalName + u"."_s + t->TableName + u"]"_s,
        };
        int fstart = -1, fend = -1;
        for (const QString &h : headers) {
            fstart = utmi::findSection(lines, h, fend);
            if (fstart >= 0)
                break;
        }
        if (fstart < 0)
            throw Exception(u"Field definition for table "_s + t->TableName + u" index "_s + index +
                            u" not found"_s);
        const QString header = lines[fstart];
        const qsizetype inc = header.indexOf(u"include"_s);
        if (inc >= 0) {
            // Skips the 7 letters of "include" and one separator. In "[Fields:KUNDE] include
            // felder.txt" the word starts at 15, so the file name starts at 23 and the first 14
            // characters remain as header.
            QString name = header.mid(inc + 7 + 1).trimmed();
            for (QChar &c : name) {
                if (c.unicode() < 32)
                    c = u' ';
            }
            name = name.trimmed();
            // With the include taken off the header, another table that uses the same section
            // finds the inserted lines and does not read the file again.
            lines[fstart] = header.left(std::max<qsizetype>(0, inc - 1));
            const QStringList included = utmi::readLines(utmi::localFileName(name));
            for (int k = 0; k < included.size(); ++k)
                lines.insert(fstart + 1 + k, included[k]);
            // The end is searched again after the insertion. Headers inside the included file end
            // this section, and the sections they open can be found by later tables.
            fend = fstart + 1;
            while (fend < lines.size() && !lines[fend].trimmed().startsWith(u'['))
                ++fend;
        }
        t->Fields().LoadFromStringList(lines.mid(fstart + 1, fend - fstart - 1));
    }
}

// Has to run after loading and before the main query is built or the data set is opened. The
// returned text joins the statements, with an empty line after each.
QString TMetaInfo::BuildSQLStatements()
{
    QString all, sSelect, sFrom, sWhere;
    for (auto &t : m_tables) {
        t->BuildSQLStatement(sSelect, sFrom, sWhere);
        const QString statement = sSelect + sFrom + sWhere;
        TraceMsg(tkValue, 0, u"TMetaInfo.BuildSQLStatements: Statement build"_s, statement);
        all += statement + utmi::CRLF;
    }
    return all;
}

bool TMetaInfo::MainStatement(QStringList &sql) const
{
    bool found = false;
    for (const auto &t : m_tables) {
        // A table has a query only after BuildSQLStatements, so until then the result is false and
        // sql stays untouched. With more than one main table the last one counts, as in
        // CalculatedColumns.
        if (t->LinkStrategy == stratIsMain && t->Query()) {
            sql = t->Query()->SQL().Text().split(utmi::CRLF);
            // The text ends with a line break, which split turns into an empty last entry.
            if (!sql.isEmpty() && sql.last().isEmpty())
                sql.removeLast();
            found = true;
        }
    }
    return found;
}

bool TMetaInfo::BuildMainQuery(TQuery &qry) const
{
    QStringList sql;
    if (!MainStatement(sql))
        return false;
    // The query is closed before its text changes; without a main statement it is neither closed
    // nor changed.
    qry.Close();
    qry.SQL().Assign(sql);
    return true;
}

// Reads the cached tables again on each opening, so the lookups work with rows as fresh as the
// main query.
void TMetaInfo::BeforeOpen()
{
    for (auto &t : m_tables) {
        if (t->LinkStrategy == stratCache)
            t->CacheData();
    }
}

QList<QPair<QString, TMetaInfoField *>>
TMetaInfo::CalculatedColumns(const QStringList &mainColumns) const
{
    const TMetaInfoTable *main = nullptr;
    for (const auto &t : m_tables) {
        if (t->LinkStrategy == stratIsMain)
            main = t.get();
    }
    QList<QPair<QString, TMetaInfoField *>> columns;
    if (!main)
        return columns;
    // The names of the main columns are taken from the start, and the list is handed from table to
    // table, so no two columns get the same name.
    QStringList taken = mainColumns;
    for (const auto &t : m_tables) {
        // LinkInto may give the main table's name or its alias. A cached table linked into some
        // other table adds no columns.
        if (t->LinkStrategy == stratCache &&
            (t->LinkInto == main->TableName || t->LinkInto == main->TableAlias))
            columns += t->CalculatedColumns(taken);
    }
    return columns;
}

// Searches the tables in file order and returns the first match. For an alias that occurs in two
// tables, "table.field" picks the right one.
TMetaInfoField *TMetaInfo::FindField(const QString &fieldAlias) const
{
    for (const auto &t : m_tables) {
        if (TMetaInfoField *f = t->Fields().FieldByAlias(fieldAlias))
            return f;
    }
    return nullptr;
}

TMetaInfoField *TMetaInfo::FindFieldByNameInQuery(const QString &fieldNameInQuery) const
{
    for (const auto &t : m_tables) {
        if (TMetaInfoField *f = t->Fields().FieldByNameInQuery(fieldNameInQuery))
            return f;
    }
    return nullptr;
}

TMetaInfoField *TMetaInfo::FindFieldByFieldName(const QString &fieldName) const
{
    for (const auto &t : m_tables) {
        if (TMetaInfoField *f = t->Fields().FieldByFieldName(fieldName))
            return f;
    }
    return nullptr;
}

// --- TMetaInfoDataSet -----------------------------------------------------------------------

TMetaInfoDataSet::TMetaInfoDataSet(TMetaInfo &info, TDataSet &main) : m_info(info), m_main(main)
{
    SetName(main.Name());
}

TMetaInfoDataSet::~TMetaInfoDataSet() = default;

// Null for a column of the main query and for an index past the end; only calculated columns have
// a field here.
TMetaInfoField *TMetaInfoDataSet::MetaField(int index) const
{
    const int i = index - m_mainCount;
    return i >= 0 && i < m_calculated.size() ? m_calculated[i].second : nullptr;
}

bool TMetaInfoDataSet::InternalOpen()
{
    // The caches are filled first, since calculate below already searches them for the first row.
    // The main data set must be open before its columns can be listed, and their names are needed
    // to name the calculated ones.
    m_info.BeforeOpen();
    m_main.Close();
    m_main.Open();
    QList<TFieldDef> defs;
    QStringList names;
    for (int i = 0; i < m_main.FieldCount(); ++i) {
        const TField &f = m_main.Fields(i);
        defs.append(TFieldDef{f.FieldName(), f.DataType(), f.Size()});
        names.append(f.FieldName());
    }
    // The border between the two kinds of columns: below it an index belongs to m_main, from it on
    // to m_calculated and m_values.
    m_mainCount = int(defs.size());
    m_calculated = m_info.CalculatedColumns(names);
    for (const auto &c : m_calculated)
        defs.append(TFieldDef{c.first, ftString, 0});
    SetFields(defs);
    for (int i = 0; i < FieldCount(); ++i)
        TraceMsg(tkOther, 0, Format(u"%3.3d  %s"_s, {i, Fields(i).FieldName()}));
    calculate();
    return !m_main.Eof();
}

void TMetaInfoDataSet::InternalClose()
{
    m_main.Close();
    m_values.clear();
}

bool TMetaInfoDataSet::InternalFirst()
{
    m_main.First();
    calculate();
    return !m_main.Eof();
}

bool TMetaInfoDataSet::InternalNext()
{
    m_main.Next();
    // At the end calculate is not run, so m_values keeps the texts of the last row.
    if (m_main.Eof())
        return false;
    calculate();
    return true;
}

// The extra columns of the current main row: the row found for a table is carried from
// field to field and looked up anew when the table changes.
void TMetaInfoDataSet::calculate()
{
    m_values.clear();
    // Without rows m_values stays empty, which GetFieldData allows for.
    if (m_main.IsEmpty())
        return;
    TDataSetCacheItem *row = nullptr;
    const TMetaInfoTable *previous = nullptr;
    for (qsizetype i = 0; i < m_calculated.size(); ++i) {
        TMetaInfoField *f = m_calculated[i].second;
        // Relies on the columns of one table standing next to each other, as CalculatedColumns
        // lists them. Each table is then searched once per row and not once per field.
        const bool changed = i == 0 || f->OwnerTable() != previous;
        previous = f->OwnerTable();
        const QVariant v = f->GetValue(m_main, row, changed);
        QString text;
        if (v.isValid() && !v.isNull()) {
            try {
                text = v.toString();
            } catch (const EConvertError &) {
            }
        }
        // Appended even when the value is missing or cannot be converted, so that entry i keeps
        // belonging to calculated column i.
        m_values.append(text);
    }
}

void TMetaInfoDataSet::GetFieldData(int index, TFieldData &data) const
{
    if (index < m_mainCount) {
        m_main.Fields(index).GetData(data);
        return;
    }
    const int i = index - m_mainCount;
    // When there is no current row there is no text either, and data is left as the caller passed
    // it.
    if (i < m_values.size())
        VariantToFieldData(m_values[i], ftString, data);
}

// The recording engine: keeps every statement with its parameters and answers from the
// provider or the queue; and the types of the recording.

#include "platform/Database.h"

#include "platform/DatabaseInternal.h"

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

// ---------------------------------------------------------------------------------------
// Recording types

QVariant TRecordedStatement::Param(const QString &name) const
{
    // Names match without regard to case, and the first match wins: with params "ID" and "id" in
    // that order, either spelling gives the value of "ID".
    for (const TRecordedParam &p : params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    // An unknown name gives an invalid QVariant rather than an error; HasParam tells a missing
    // parameter from one recorded without a value.
    return QVariant();
}

bool TRecordedStatement::HasParam(const QString &name) const
{
    return std::any_of(params.begin(), params.end(), [&](const TRecordedParam &p) {
        return p.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

TScriptedResult TScriptedResult::Rows(QList<TFieldDef> fields, QList<QVariantList> rows)
{
    TScriptedResult r;
    r.fields = std::move(fields);
    r.rows = std::move(rows);
    return r;
}

TScriptedResult TScriptedResult::Affected(qint64 rows)
{
    TScriptedResult r;
    r.rowsAffected = rows;
    return r;
}

TScriptedResult TScriptedResult::Error(QString message)
{
    TScriptedResult r;
    r.error = std::move(message);
    return r;
}

namespace {

// Talks to no engine: keeps every statement with its parameters and answers from the
// provider or the queue (scripted rows, rows affected or an error).
class TRecordingEngine final : public TEngine
{
public:
    void Connect(TDatabase &, TDatabase::Private &) override {}
    void Disconnect(TDatabase::Private &) override {}
    // Each transaction step is kept as a statement of its own.
    void Begin(TDatabase::Private &db) override { step(db, TRecordedStatement::StartTransaction); }
    void End(TDatabase::Private &db, bool commit) override
    {
        // The step comes before the flag is cleared: when the provider answers it with an error,
        // step throws and inTransaction stays true.
        step(db, commit ? TRecordedStatement::Commit : TRecordedStatement::Rollback);
        db.inTransaction = false;
    }
    QList<TCatalogTable> Catalog(TDatabase::Private &) override { return {}; }

    void Prepare(TQuery::Private &, TDatabase::Private &) override {}

    QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &,
                          const Record &record) override
    {
        // A scripted error leaves here as an exception, before any of the query's scripted fields
        // and rows are replaced.
        const TScriptedResult result = answer(db, record(TRecordedStatement::Open));
        q.scriptedDefs = result.fields;
        q.scriptedRows.clear();
        for (const QVariantList &row : result.rows) {
            QVariantList values;
            // Each stored row gets exactly one value per field, so FieldData can index it by
            // field. With three fields, a row of two values gets an empty third one, and the
            // fourth value of a longer row is dropped.
            for (int i = 0; i < result.fields.size(); ++i)
                values.append(TDataSet::NormalizeValue(i < row.size() ? row[i] : QVariant(),
                                                       result.fields[i].type));
            q.scriptedRows.push_back(values);
        }
        q.scriptedPos = 0;
        return result.fields;
    }

    bool FetchFirst(TQuery::Private &q, TDatabase::Private &, const TParams &) override
    {
        return !q.scriptedRows.empty();
    }

    qint64 Exec(TQuery::Private &, TDatabase::Private &db, const TParams &,
                const Record &record) override
    {
        return answer(db, record(TRecordedStatement::Exec)).rowsAffected;
    }

    std::optional<bool> First(TQuery::Private &q) override
    {
        // All rows are in memory, so going back to the start works from any position.
        q.scriptedPos = 0;
        return !q.scriptedRows.empty();
    }

    bool Next(TQuery::Private &q, TDatabase::Private &, const TParams &) override
    {
        // On the last row the position stays put: with three rows, position 2 gives 2 + 1 >= 3 and
        // false. An empty result gives false at position 0.
        if (q.scriptedPos + 1 >= int(q.scriptedRows.size()))
            return false;
        ++q.scriptedPos;
        return true;
    }

    int RecordCount(const TQuery::Private &q) const override { return int(q.scriptedRows.size()); }

    void FieldData(const TQuery::Private &q, int index, TFieldData &data) const override
    {
        // Needs a current row; the position is not checked here, and in an empty result position 0
        // names no row.
        TDataSet::VariantToFieldData(q.scriptedRows[size_t(q.scriptedPos)][index],
                                     q.scriptedDefs[index].type, data);
    }

private:
    // A transaction step fails only when the provider answers it with an error.
    static void step(TDatabase::Private &db, TRecordedStatement::Kind kind)
    {
        // Only the provider is asked: a transaction step takes nothing from the queue, so queued
        // results stay lined up with the Open and Exec calls.
        TRecordedStatement st;
        st.kind = kind;
        db.recorded.append(st);
        if (db.provider) {
            if (const std::optional<TScriptedResult> r = db.provider(st); r && !r->error.isEmpty())
                throw EDBEngineError(r->error);
        }
    }

    // Records the statement and gives its answer; a scripted error raises.
    static TScriptedResult answer(TDatabase::Private &db, const TRecordedStatement &statement)
    {
        // Kept before the answer is sought, so a statement that fails is in the recording too.
        db.recorded.append(statement);
        TScriptedResult result;
        bool given = false;
        if (db.provider) {
            if (std::optional<TScriptedResult> r = db.provider(statement)) {
                result = *r;
                given = true;
            }
        }
        // The queue is the fallback for a statement the provider leaves unanswered. With A and B
        // queued and the first statement answered by the provider, the second one gets A. With no
        // answer from either, the default result stands.
        if (!given && !db.queue.isEmpty())
            result = db.queue.takeFirst();
        if (!result.error.isEmpty())
            throw EDBEngineError(result.error);
        return result;
    }
};

} // namespace

TEngine &DatabaseInternal::RecordingEngine()
{
    // One engine serves all recording databases: it has no fields, and what it keeps lies in the
    // database's and the query's Private.
    static TRecordingEngine engine;
    return engine;
}

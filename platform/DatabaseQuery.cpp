/*
 * Runs an SQL text with named parameters through the engine of the attached database and hands the
 * rows back. Each edit of the text fires a callback that closes and unprepares the query and marks
 * it unparsed; the next use parses it again and rebuilds the parameters. Opening and executing
 * then take the same path: parse, check the bound values, connect if needed, call the engine. When
 * the connection is lost, both decide from transaction flags held by the database whether one more
 * run is allowed.
 */
#include "platform/Database.h"

#include "platform/DatabaseInternal.h"
#include "platform/ExceptionText.h"
#include "platform/OwnedList.h"
#include "platform/PlatformHooks.h"
#include "platform/Secrets.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace {

// Line breaks become blanks, for one-line trace texts.
QString oneLine(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        // Tabs and other control characters go too, not just line breaks; a "\r\n" becomes two
        // blanks.
        if (c.unicode() < 32)
            c = u' ';
    }
    return result.trimmed();
}

// Brackets keep a null apart from the text: A=NULL is a null, A=[NULL] a four-letter string.
// Values pass through MaskSecret together with their name before they reach a trace.
QString paramsDetail(const TParams &params)
{
    QStringList lines;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam &p = params.Items(i);
        lines.append(p.Name() + u'=' +
                     (p.IsNull() ? u"NULL"_s : u'[' + MaskSecret(p.Name(), p.AsString()) + u']'));
    }
    return lines.join(u'\n');
}

} // namespace

// ---------------------------------------------------------------------------------------
// TSQLStrings

void TSQLStrings::changed()
{
    if (m_onChange)
        m_onChange();
}

void TSQLStrings::Add(const QString &line)
{
    m_lines.append(line);
    changed();
}

void TSQLStrings::Clear()
{
    m_lines.clear();
    changed();
}

QString TSQLStrings::Text() const
{
    // The last line gets its line break as well, so "a", "b" gives "a\r\nb\r\n"; SetText takes
    // that final break off again.
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

void TSQLStrings::SetText(const QString &text)
{
    QString t = text;
    // Pairs must be replaced before single returns, or each "\r\n" would turn into two breaks and
    // add an empty line. "a\r\nb\r\n" becomes "a\nb\n", loses one final break and yields two
    // lines.
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    if (t.endsWith(u'\n'))
        t.chop(1);
    // Splitting an empty string would give one empty line, so empty text is turned into an empty
    // list here.
    m_lines = t.isEmpty() ? QStringList() : t.split(u'\n');
    changed();
}

void TSQLStrings::Assign(const QStringList &lines)
{
    m_lines = lines;
    changed();
}

const QString &TSQLStrings::Strings(int index) const
{
    CheckListIndex(index, Count());
    return m_lines[index];
}

void TSQLStrings::SetStrings(int index, const QString &line)
{
    // Called just for its index check, before the list is touched.
    Strings(index);
    m_lines[index] = line;
    changed();
}

void TSQLStrings::Insert(int index, const QString &line)
{
    // One more than Count() is passed because inserting right behind the last line is allowed.
    CheckListIndex(index, Count() + 1);
    m_lines.insert(index, line);
    changed();
}

void TSQLStrings::Delete(int index)
{
    Strings(index);
    m_lines.removeAt(index);
    changed();
}

// ---------------------------------------------------------------------------------------
// TQuery

TQuery::TQuery(TDatabase *database) : d(std::make_unique<Private>())
{
    // The callback holds this, so it is bound to this very object.
    m_sql.m_onChange = [this] { sqlChanged(); };
    SetDatabase(database);
}

TQuery::~TQuery()
{
    // An exception leaving a destructor would end the program, so errors are traced instead, and
    // the detach below still takes place.
    try {
        Close();
        Unprepare();
    } catch (const std::exception &e) {
        trace(1, u"TQuery.Close: "_s + ExceptionText(e));
    }
    if (m_db)
        m_db->detach(this);
}

TDatabase *TQuery::Database() const
{
    return m_db;
}

void TQuery::SetDatabase(TDatabase *database)
{
    if (database == m_db)
        return;
    // Closing reports to m_db, so it has to happen while the pointer still names the old database.
    Close();
    Unprepare();
    if (m_db)
        m_db->detach(this);
    m_db = database;
    if (m_db)
        m_db->attach(this);
}

void TQuery::detachDatabase()
{
    // Just the pointer is cleared; SetDatabase and the destructor then find null and don't call
    // detach.
    m_db = nullptr;
}

QString TQuery::DatabaseName() const
{
    return m_db ? m_db->DatabaseName() : QString();
}

void TQuery::sqlChanged()
{
    Close();
    Unprepare();
    // Parsing waits for the next use, so a statement built by many Add calls isn't parsed after
    // each one.
    d->parsed = false;
}

// Whoever reads m_params or odbcText must pass through here first; otherwise they may still belong
// to the previous text.
void TQuery::parseIfNeeded()
{
    if (d->parsed)
        return;
    d->parse(m_sql.Text());
    m_params.Rebuild(d->paramNames);
}

TParams &TQuery::Params()
{
    parseIfNeeded();
    return m_params;
}

TParam &TQuery::ParamByName(const QString &name)
{
    parseIfNeeded();
    if (TParam *p = m_params.FindParam(name))
        return *p;
    throw EDatabaseError((Name().isEmpty() ? QString() : Name() + u": "_s) +
                         QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

QString TQuery::OdbcText()
{
    parseIfNeeded();
    return d->odbcText;
}

qint64 TQuery::RowsAffected() const
{
    return d->rowsAffected;
}
bool TQuery::Prepared() const
{
    return d->prepared;
}
void TQuery::SetFetchBlockSize(int rows)
{
    d->requestedBlockRows = std::max(0, rows);
}
void TQuery::SetReadAhead(bool on)
{
    d->readAhead = on;
}

void TQuery::checkParams() const
{
    // Looks at the list as it stands, so parseIfNeeded must have run before; the first unbound
    // parameter ends the check.
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam &p = m_params.Items(i);
        if (!p.Bound())
            throw EDatabaseError((Name().isEmpty() ? QString() : Name() + u": "_s) +
                                 QStringLiteral("Kein Wert für Parameter '%1'").arg(p.Name()));
    }
}

TRecordedStatement TQuery::makeRecord(TRecordedStatement::Kind kind) const
{
    TRecordedStatement st;
    st.kind = kind;
    st.lines = m_sql.Lines();
    st.text = m_sql.Text();
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam &p = m_params.Items(i);
        st.params.append(TRecordedParam{p.Name(), p.DataType(), p.Value()});
    }
    return st;
}

void TQuery::Prepare()
{
    if (d->prepared)
        return;
    parseIfNeeded();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    m_db->statementStarts();
    if (!m_db->Connected())
        m_db->Open();
    try {
        engineOf(*m_db->d).Prepare(*d, *m_db->d);
    } catch (const Exception &e) {
        trace(11, u"TQuery.Prepare (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
              m_sql.Text());
        // A lost connection gets the chance to raise its own error first; otherwise the original
        // exception goes on to the caller.
        m_db->raiseIfLost(e);
        throw;
    }
    // Set only after the engine succeeded, so a failed Prepare can be called again.
    d->prepared = true;
}

void TQuery::Unprepare()
{
    Close();
    d->freeStatement();
}

bool TQuery::InternalOpen()
{
    parseIfNeeded();
    // Checked before connecting, so a missing value fails without opening a connection.
    checkParams();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    m_db->statementStarts();
    if (!m_db->Connected())
        m_db->Open();
    TDatabase::Private &db = *m_db->d;
    TEngine &engine = engineOf(db);
    if (Platform::TraceWanted(7)) // the text with its parameters costs more than a short read
        trace(7, oneLine(m_sql.Text()), paramsDetail(m_params));
    // A read outside a transaction that finds the connection gone (the server's idle
    // timeout, a restart) runs once more on a new one; it changes nothing, so it is safe. So
    // does a transaction's first statement, with the transaction started again there.
    for (bool again = true;; again = false) {
        // Decided before the run. Outside a transaction the first round gives true and the second
        // false, so a second loss is raised; inside a transaction that has already done work, even
        // the first round gives false.
        const bool retry = again && (!db.inTransaction || db.freshTransaction);
        try {
            SetFields(engine.Open(*d, db, m_params, [this](TRecordedStatement::Kind kind) {
                return makeRecord(kind);
            }));
            // Fetching the first row belongs to the guarded part, so a loss at this point can
            // still be answered by a rerun.
            const bool first = engine.FetchFirst(*d, db, m_params);
            db.freshTransaction = false;
            return first;
        } catch (const Exception &e) {
            d->releaseCursor();
            trace(11, u"TQuery.Open (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
                  m_sql.Text() + paramsDetail(m_params));
            if (!m_db->dropIfLost(e))
                throw;
            if (!retry)
                raiseConnectionLost(e);
        }
        // Reached only after a loss with a retry left; an error in here goes straight to the
        // caller.
        m_db->reopenAfterLoss();
    }
}

void TQuery::InternalClose()
{
    d->releaseCursor();
    // The database may already have been detached; the cursor is released either way.
    if (m_db)
        m_db->queryClosed();
}

bool TQuery::InternalFirst()
{
    // An empty result means the engine can't go back to the first row, while false is a real
    // answer.
    if (const std::optional<bool> first = engineOf(*m_db->d).First(*d))
        return *first;
    // Forward-only: run the statement again.
    Close();
    Open();
    return !Eof();
}

bool TQuery::InternalNext()
{
    try {
        return engineOf(*m_db->d).Next(*d, *m_db->d, m_params);
    } catch (const Exception &e) {
        trace(11, u"TQuery.Next (DB: "_s + DatabaseName() + u"): "_s + e.Message(), m_sql.Text());
        // No rerun here, unlike in InternalOpen: rows have already been handed out, and a new run
        // would begin at the first one again.
        m_db->raiseIfLost(e);
        throw;
    }
}

int TQuery::RecordCount() const
{
    // Answers before m_db is used, which may be null for a closed query.
    if (!Active())
        return 0;
    return engineOf(*m_db->d).RecordCount(*d);
}

void TQuery::GetFieldData(int index, TFieldData &data) const
{
    engineOf(*m_db->d).FieldData(*d, index, data);
}

bool TQuery::InternalReadNumbers(std::span<const int> Columns, std::span<double> Values,
                                 const std::function<bool()> &Row)
{
    // what the reader raises is its own; the engine's errors are traced as a Next's
    bool inRow = false;
    const std::function<bool()> row = [&Row, &inRow] {
        // If Row throws, the reset below is skipped and inRow stays true; that is how the handler
        // recognises the reader's own exception and passes it on untraced.
        inRow = true;
        const bool more = Row();
        inRow = false;
        return more;
    };
    try {
        if (const std::optional<bool> end =
                engineOf(*m_db->d).ReadNumbers(*d, *m_db->d, *this, Columns, Values, row))
            return *end;
    } catch (const Exception &e) {
        if (!inRow) {
            trace(11, u"TQuery.Next (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
                  m_sql.Text());
            m_db->raiseIfLost(e);
        }
        throw;
    }
    // The engine gave no answer, so the general reading of the base class takes over.
    return TDataSet::InternalReadNumbers(Columns, Values, Row);
}

void TQuery::ExecSQL()
{
    Close();
    parseIfNeeded();
    checkParams();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    m_db->statementStarts();
    if (!m_db->Connected())
        m_db->Open();
    TDatabase::Private &db = *m_db->d;
    if (Platform::TraceWanted(6))
        trace(6, oneLine(m_sql.Text()), paramsDetail(m_params));
    // A write outside a transaction may have been done when its answer was lost: only a
    // transaction's first statement runs again on a new connection (see InternalOpen).
    for (bool again = true;; again = false) {
        const bool retry = again && db.inTransaction && db.freshTransaction;
        // Reset in each round, so a failed run leaves -1 and not the count of an earlier
        // statement.
        d->rowsAffected = -1;
        try {
            d->rowsAffected =
                engineOf(db).Exec(*d, db, m_params, [this](TRecordedStatement::Kind kind) {
                    return makeRecord(kind);
                });
            db.freshTransaction = false;
            break;
        } catch (const Exception &e) {
            d->releaseCursor();
            trace(11, u"TQuery.ExecSQL (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
                  m_sql.Text() + paramsDetail(m_params));
            const bool lost = m_db->dropIfLost(e);
            if (!lost || !retry) {
                // Reported before raising, since the call after the loop is not reached on this
                // way out.
                m_db->queryClosed();
                if (lost)
                    raiseConnectionLost(e);
                throw;
            }
        }
        m_db->reopenAfterLoss();
    }
    m_db->queryClosed();
}

#include "balancepanel/uSarveloVarG.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "platform/Database.h"
#include "platform/ExceptionText.h"
#include "platform/RunState.h"
#include "platform/SqliteEngine.h"
#include "platform/SysUtils.h"

#include <QtCore/QScopeGuard>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// What an actual-balance statement's text is built from (IstDataStatement): the data
// source's kind, the branches, the accounts' ranges and the companies the user may read.
struct TIstInputs
{
    bool valid = false;
    TDatasourceType kind = dtUnknown;
    const TFirmenList *companies = nullptr;
    QList<quint32> branches;
    std::vector<int> ranges;     // company, first and last account of each range
    std::vector<int> accessible; // the companies' numbers the user may read

    bool operator==(const TIstInputs &) const = default;
};

TIstInputs istInputs(const TFirmenList &Companies, const TAccountList &Accounts,
                     const QList<quint32> &Branches)
{
    TIstInputs in;
    in.valid = true;
    in.kind = CurrentDatasourceType();
    in.companies = &Companies;
    in.branches = Branches;
    in.ranges.reserve(size_t(Accounts.Count()) * 3);
    for (const auto &r : Accounts)
        in.ranges.insert(in.ranges.end(), {r->CompanyNumber, r->AccountFrom, r->AccountTo});
    for (int i = 0; i < Companies.Count(); ++i)
        if (const TFirmenListItem *firma = Companies.Items(i); firma->ZugriffErlaubt)
            in.accessible.push_back(firma->Firmennummer);
    return in;
}

// A row of the actual-balance statement as GetIstDataColumns places it: a group of company,
// account and period, with the period it was bound by (key) and its amounts.
struct TIstGroup
{
    int company = 0;
    int account = 0;
    int period = 0; // month * 10 + kind as selected
    int kind = 0;   // the period's kind
    double key = 0;
    double debit = 0;
    double credit = 0;
    double quantity = 0;
    // the place of its account in the statement's order (TIstSheet): the number on the short
    // schema, the kind digit and the number on the long one
    qint64 order = 0;
};

struct TSarveloState
{
    TDatabase *database = nullptr;
    IBalanceErrorSink *sink = nullptr;
    // the plan names, read once per database; unset until a read succeeded
    std::optional<QStringList> planNames;
    int planReads = 0;
    // the queries kept while a TBalanceQueryReuse lives, the last used at the back
    struct TKeptQuery
    {
        TDatabase *database = nullptr;
        QString text;
        std::unique_ptr<TQuery> query;
        // what the text was built from, when an actual-balance statement: the next call
        // with the same finds the query without building the text again
        TIstInputs ist;
    };
    std::vector<TKeptQuery> kept;
    // the shapes of the bound actual-balance statements met while a TBalanceQueryReuse lives
    struct TIstShape
    {
        TIstInputs key; // the ranges as company, single (1) or not (0), 0
        bool usable = false;
        QStringList lines;
        QString text;
        // per bound value: the index into TIstInputs::ranges of the account it is, or -1
        // for the constant of the same place
        std::vector<int> source;
        std::vector<int> constant;
        // the companies as a list and the range once (listShaped): bound by bindListValues
        bool listed = false;
    };
    std::vector<TIstShape> shapes;
    int istTexts = 0;
    int reuseDepth = 0;
    bool companyLists = true;
    bool sheetStatements = false;
    // the groups of the last GetIstDataColumns, their memory kept for the next
    std::vector<TIstGroup> groups;
    int statementRuns = 0;
};

// Enough for the statements of one row's columns (a range, a plan and a branch column each
// have their own text); a recalculation goes row by row.
constexpr size_t kKeptQueries = 8;

TSarveloState &sarveloState()
{
    return RunState<TSarveloState>();
}

const QString kBreak = u"\r\n\r\n"_s;

// The kinds with a statement of their own for balances and plans.
constexpr TDatasourceTypes kWithoutStatement = DatasourceTypeSet(
    {dtPervasiveSQL, dtParadox, dtPervasive2000, dtPlaceholder3, dtInformixNative});

bool shortSchema(TDatasourceType kind)
{
    return KindIn(kind, IsamKinds);
}

QString noStatementText(TDatasourceType kind)
{
    return u"Für die Datenquellenart %1 gibt es keine Abfrage der Salden und Planwerte."_s.arg(
        DatasourceTypeCaption(kind));
}

// Connects a database that is not connected; an error here is left to the statement.
void connectQuietly(TDatabase &db)
{
    if (db.Connected())
        return;
    try {
        db.SetConnected(true);
    } catch (const std::exception &) {
        // the statement reports the failure
    }
}

TDatabase &database()
{
    TDatabase *db = sarveloState().database;
    if (!db) {
        RaiseBalanceQueryError(
            u"Für die Saldenabfrage ist keine Datenbank eingestellt (Datenquelle [%1])."_s.arg(
                BalanceDatasourceName()));
    }
    connectQuietly(*db);
    return *db;
}

// Traces the failure with the statement and goes the error path.
[[noreturn]] void failed(const QString &routine, const QString &boxFormat, const std::exception &e,
                         const QString &sql)
{
    const QString message = ExceptionText(e);
    if (TraceKindWanted(tkErrorSQL))
        TraceMsg(tkErrorSQL, 0, routine + u": "_s + message, sql);
    RaiseBalanceQueryError(Format(boxFormat, {BalanceDatasourceName()}) + kBreak + message);
}

// A number of a result row: NULL is 0 (a sum over no rows; AsFloat reads it so), text that
// is no number raises.
double number(const TField &f)
{
    return f.AsFloat();
}

int integer(const TField &f)
{
    const double v = f.AsFloat();
    if (!(v > -2147483648.0 && v < 2147483648.0))
        throw EConvertError(u"%1 ist keine gültige Ganzzahl"_s.arg(f.AsString()));
    return int(v);
}

// A whole number of a row read as numbers (TDataSet::ReadNumbers), as integer reads it.
int wholeNumber(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        throw EConvertError(u"%1 ist keine gültige Ganzzahl"_s.arg(FloatToStr(v)));
    return int(v);
}

bool keptByRule(TEvaluationType sign, double value)
{
    return sign == atAlways || (sign == atPositive && value > 0) ||
           (sign == atNegative && value < 0);
}

bool keptBySign(const TAccountList &accounts, int company, int account, double value)
{
    TEvaluationType sign = atNever;
    accounts.ContainsAccount(company, account, sign);
    return keptByRule(sign, value);
}

void addResult(TResultList *results, int company, int account, double value)
{
    if (!results)
        return;
    TResultListItem *item = results->Add(TResultListItem());
    item->CompanyNo = company;
    item->AccountNo = account;
    item->Value = value;
}

QString selectLine(TDatasourceType kind, bool branches)
{
    const QString k = KontoColumnExpr(u"Konto"_s, u"KontoNr"_s, kind);
    if (!branches) {
        switch (kind) {
        case dtISAM:
        case dtISAMp:
        case dtTransoft:
        case dtTransoftServer:
            return u"SELECT FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE, "
                   u"sum(SOLL_ANFANGS_SALDO*100)/100, sum(HABEN_SALDO*100)/100, "
                   u"sum(Menge_Warenwert*100)/100 FROM FBSAP WHERE "_s;
        case dtMSSQL:
        case dtMSSQLNative:
            return u"SELECT Firmennummer, "_s + k +
                   u", Buch_Periode*10+convert(int, Buch_Periode_Art), sum(Soll_Anfangs_Saldo), "
                   u"sum(Haben_Saldo), sum(Menge_Warenwert) FROM Periodensaldo WHERE "_s;
        case dtORACLE:
        case dtOracleNative:
            return u"SELECT Firmennummer, "_s + k +
                   u", Buch_Periode*10+Buch_Periode_Art, sum(Soll_Anfangs_Saldo), "
                   u"sum(Haben_Saldo), sum(Menge_Warenwert) FROM Periodensaldo WHERE "_s;
        case dtInformix:
        case dtMySQL:
            return u"SELECT Firmennummer, "_s + k +
                   u", Buch_Periode*10+Buch_Periode_Art, sum(Soll_Anfangs_Saldo), "
                   u"sum(Haben_Saldo), sum(Menge_Warenwert), Konto_SA, Konto_NR, Buch_Periode, "
                   u"Buch_Periode_Art FROM Periodensaldo WHERE "_s;
        case dtDB2:
        case dtDB2native:
            return u"SELECT Firmennummer, "_s + k +
                   u", Buch_Periode*10+int(Buch_Periode_Art), sum(Soll_Anfangs_Saldo), "
                   u"sum(Haben_Saldo), sum(Menge_Warenwert),   Konto_SA, Konto_NR, "
                   u"Buch_Periode, Buch_Periode_Art FROM Periodensaldo WHERE "_s;
        default:
            return QString();
        }
    }
    switch (kind) {
    case dtISAM:
    case dtISAMp:
    case dtTransoft:
    case dtTransoftServer:
        return u"SELECT FIRMENNUMMER, KONTO_NR, PERIODE, "
               u"sum((ANFANGS_SALDO+SOLL_SALDO)*100)/100, sum(HABEN_SALDO*100)/100, "
               u"sum(Menge_Warenwert*100)/100 FROM FBSSA WHERE "_s;
    case dtMSSQL:
    case dtMSSQLNative:
        return u"SELECT Firmennummer, "_s + k +
               u", Periode*10+convert(int, Periode_Art), sum(Anfangs_Saldo+Soll_Saldo), "
               u"sum(Haben_Saldo), sum(Menge_Warenwert) FROM Statistik_Saldo WHERE "_s;
    case dtORACLE:
    case dtOracleNative:
        return u"SELECT Firmennummer, "_s + k +
               u", Periode*10+Periode_Art, sum(Anfangs_Saldo+Soll_Saldo), sum(Haben_Saldo), "
               u"sum(Menge_Warenwert) FROM Statistik_Saldo WHERE "_s;
    case dtInformix:
    case dtMySQL:
        return u"SELECT Firmennummer, "_s + k +
               u", Periode*10+Periode_Art, sum(Anfangs_Saldo+Soll_Saldo), sum(Haben_Saldo), "
               u"sum(Menge_Warenwert), Konto_SA, Konto_NR, Periode, Periode_Art, Art, "
               u"Unter_Konto_SA, Unter_Konto_NR, Filialnummer FROM Statistik_Saldo WHERE "_s;
    case dtDB2:
    case dtDB2native:
        return u"SELECT Firmennummer, "_s + k +
               u", Periode*10+int(Periode_Art), sum(Anfangs_Saldo+Soll_Saldo), "
               u"sum(Haben_Saldo), sum(Menge_Warenwert) FROM Statistik_Saldo WHERE "_s;
    default:
        return QString();
    }
}

// The column of the raw period kind in the long statements that select it; -1 when the
// statement gives only period * 10 + kind.
int rawKindColumn(TDatasourceType kind, bool branches)
{
    if (kind == dtInformix || kind == dtMySQL)
        return 9;
    if (!branches && (kind == dtDB2 || kind == dtDB2native))
        return 9;
    return -1;
}

// The kept query at it, now the last used, closed (its values to be bound anew).
TQuery &useKept(std::vector<TSarveloState::TKeptQuery>::iterator it)
{
    TSarveloState &s = sarveloState();
    if (it + 1 != s.kept.end())
        std::rotate(it, it + 1, s.kept.end());
    TQuery &q = *s.kept.back().query;
    q.Close();
    return q;
}

// The query of the statement Lines (Text: the lines joined, kept by a caller that has them)
// on the engine's database: a kept one of the same text while a TBalanceQueryReuse lives
// (closed, its values to be bound anew), else Own, made for it.
TQuery &balanceQuery(const QStringList &Lines, QString Text, std::unique_ptr<TQuery> &Own)
{
    TDatabase &db = database();
    TSarveloState &s = sarveloState();
    if (s.reuseDepth <= 0) {
        Own = std::make_unique<TQuery>(&db);
        Own->SQL().Assign(Lines);
        return *Own;
    }
    QString text = std::move(Text);
    for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
        if (it->database == &db && it->text == text)
            return useKept(it);
    }
    if (s.kept.size() >= kKeptQueries) {
        // the longest unused one takes the new text: its fields and its memory for the rows
        // stay (a fresh query's first block of cells costs more than its statement's run)
        std::rotate(s.kept.begin(), s.kept.begin() + 1, s.kept.end());
        TSarveloState::TKeptQuery &reused = s.kept.back();
        if (reused.database == &db) {
            reused.text = std::move(text);
            reused.ist = TIstInputs();
            reused.query->SQL().Assign(Lines);
            return *reused.query;
        }
        s.kept.pop_back();
    }
    auto q = std::make_unique<TQuery>(&db);
    q->SQL().Assign(Lines);
    s.kept.push_back({&db, std::move(text), std::move(q), TIstInputs()});
    return *s.kept.back().query;
}

TQuery &balanceQuery(const QStringList &Lines, std::unique_ptr<TQuery> &Own)
{
    return balanceQuery(Lines, sarveloState().reuseDepth > 0 ? Lines.join(u'\n') : QString(), Own);
}

bool nativeEngine(const TDatabase &db)
{
    return db.OdbcDriverName() == Sqlite::NativeDriverName;
}

// A statement's lines with the whole numbers after a comparison (=, >=, <=) behind its first
// line made parameters :K1, :K2 ..., and their values. The accounts and companies of a row
// stand in its statement as such numbers: with them bound, the rows of a sheet share a few
// texts, each prepared once, where every row's text had to be parsed anew.
struct TBoundLiterals
{
    QStringList lines;
    std::vector<int> values;
};

TBoundLiterals bindLiterals(const QStringList &Lines)
{
    TBoundLiterals bound;
    bound.lines.reserve(Lines.size());
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString &line = Lines[i];
        if (i == 0 || !line.contains(u'=')) {
            bound.lines.append(line);
            continue;
        }
        QString text;
        text.reserve(line.size() + 16);
        const qsizetype size = line.size();
        qsizetype from = 0;
        for (qsizetype p = 0; p < size; ++p) {
            if (line[p] != u'=')
                continue;
            qsizetype q = p + 1;
            if (q < size && line[q] == u'-')
                ++q;
            const qsizetype digits = q;
            while (q < size && line[q] >= u'0' && line[q] <= u'9')
                ++q;
            if (q == digits || (q < size && line[q] != u')' && line[q] != u' '))
                continue;
            bool ok = false;
            const int value = QStringView(line).mid(p + 1, q - p - 1).toInt(&ok);
            if (!ok)
                continue;
            bound.values.push_back(value);
            text += QStringView(line).mid(from, p + 1 - from);
            text += u":K"_s + QString::number(bound.values.size());
            from = q;
            p = q - 1;
        }
        text += QStringView(line).mid(from);
        bound.lines.append(std::move(text));
    }
    return bound;
}

// Whether Inputs have the shape Key stands for: the same but the accounts' numbers, each
// range a single account where the key's is.
bool sameShape(const TIstInputs &Key, const TIstInputs &Inputs)
{
    if (Key.kind != Inputs.kind || Key.companies != Inputs.companies ||
        Key.ranges.size() != Inputs.ranges.size() || Key.accessible != Inputs.accessible ||
        Key.branches != Inputs.branches)
        return false;
    for (size_t i = 0; i < Key.ranges.size(); i += 3)
        if (Key.ranges[i] != Inputs.ranges[i] ||
            Key.ranges[i + 1] != int(Inputs.ranges[i + 1] == Inputs.ranges[i + 2]))
            return false;
    return true;
}

constexpr size_t kKeptShapes = 16;

// The shape of a bound statement (Bound, built from Accounts): its text and where each of
// its values comes from, found by building it for the same ranges with numbers of their own
// in place of the accounts (twice, with two sets of numbers). The shape is usable only when
// both give Bound's text and the places found give Bound's values; otherwise each row of it
// builds its text.
TSarveloState::TIstShape istShape(TFirmenList &Companies, const TAccountList &Accounts,
                                  const QList<quint32> &Branches, const TIstInputs &Inputs,
                                  const TBoundLiterals &Bound)
{
    TSarveloState::TIstShape shape;
    shape.key = Inputs;
    for (size_t i = 0; i < shape.key.ranges.size(); i += 3) {
        shape.key.ranges[i + 1] = int(Inputs.ranges[i + 1] == Inputs.ranges[i + 2]);
        shape.key.ranges[i + 2] = 0;
    }
    shape.lines = Bound.lines;
    shape.text = Bound.lines.join(u'\n');
    const int bases[2] = {2000000000, 2000500000};
    TBoundLiterals probes[2];
    const int n = Accounts.Count();
    for (int b = 0; b < 2; ++b) {
        TAccountList probe;
        int k = 0;
        for (const auto &r : Accounts) {
            const int from = bases[b] + 2 * k++;
            probe.Add(r->CompanyNumber, from, r->AccountFrom == r->AccountTo ? from : from + 1,
                      r->EvaluationType);
        }
        probes[b] = bindLiterals(uSarveloVarG::IstDataStatement(Companies, probe, Branches));
        if (probes[b].lines != Bound.lines || probes[b].values.size() != Bound.values.size())
            return shape;
    }
    shape.source.assign(Bound.values.size(), -1);
    shape.constant.assign(Bound.values.size(), 0);
    for (size_t j = 0; j < Bound.values.size(); ++j) {
        const int d = probes[0].values[j] - bases[0];
        if (probes[0].values[j] == probes[1].values[j]) {
            shape.constant[j] = probes[0].values[j];
        } else if (d >= 0 && d < 2 * n && probes[1].values[j] - bases[1] == d) {
            shape.source[j] = (d / 2) * 3 + 1 + d % 2;
        } else {
            return shape;
        }
        const int value =
            shape.source[j] >= 0 ? Inputs.ranges[size_t(shape.source[j])] : shape.constant[j];
        if (value != Bound.values[j])
            return shape;
    }
    shape.usable = true;
    return shape;
}

void bindValues(TQuery &q, const std::vector<int> &Values)
{
    for (size_t i = 0; i < Values.size(); ++i)
        q.ParamByName(u"K"_s + QString::number(i + 1)).SetAsInteger(Values[i]);
}

constexpr int kKindFactor = 100000000;

// Whether the statement of Inputs may name its companies as a list and its range once: its
// terms are then one range for each company the user may read (a range of company 0), the
// same rows as a term per company, which SQLite searches once per term and groups in a
// temporary tree, where the list is read in the order of the grouping. The general form
// stays for the other dialects.
bool listShaped(const TIstInputs &Inputs)
{
    return sarveloState().companyLists && (Inputs.kind == dtTransoft || Inputs.kind == dtMySQL) &&
           Inputs.ranges.size() == 3 && Inputs.ranges[0] == 0 && !Inputs.accessible.empty();
}

// The account and company condition of a statement listShaped admits, with the companies
// and the accounts as parameters :K1, :K2 ... (bindListValues binds them).
QString listCondition(const TIstInputs &Inputs)
{
    const bool isShort = shortSchema(Inputs.kind);
    int k = 0;
    const auto next = [&k] { return u":K"_s + QString::number(++k); };
    QString text = isShort ? u"and ((FIRMENNUMMER IN ("_s : u"and ((Firmennummer IN ("_s;
    for (size_t i = 0; i < Inputs.accessible.size(); ++i) {
        if (i > 0)
            text += u", "_s;
        text += next();
    }
    text += u"))"_s;
    const QString number = isShort ? u"KONTO_NR"_s : u"Konto_NR"_s;
    if (!isShort) {
        text += u" and (Konto_SA="_s;
        text += next();
        text += u')';
    }
    if (Inputs.ranges[1] == Inputs.ranges[2]) {
        text += u" and ("_s + number + u'=';
        text += next();
        text += u')';
    } else {
        text += u" and ("_s + number + u">="_s;
        text += next();
        text += u") and ("_s + number + u"<="_s;
        text += next();
        text += u')';
    }
    return text + u')';
}

// The values of listCondition's parameters: the companies, then the range as the general
// form writes it (the long schema: the first account's kind digit, a text as its column, for
// the whole range, and the numbers without it).
void bindListValues(TQuery &q, const TIstInputs &Inputs)
{
    int k = 0;
    const auto next = [&q, &k]() -> TParam & {
        return q.ParamByName(u"K"_s + QString::number(++k));
    };
    for (int company : Inputs.accessible)
        next().SetAsInteger(company);
    const int from = Inputs.ranges[1];
    const int to = Inputs.ranges[2];
    if (shortSchema(Inputs.kind)) {
        next().SetAsInteger(from);
        if (from != to)
            next().SetAsInteger(to);
        return;
    }
    next().SetAsString(QString::number(from / kKindFactor));
    next().SetAsInteger(from % kKindFactor);
    if (from != to)
        next().SetAsInteger(to % kKindFactor);
}

QStringList istStatement(TFirmenList &Companies, const TAccountList &Accounts,
                         const QList<quint32> &Branches, const QString &Condition);

// The query of a statement listShaped admits, its values bound; Shape (when given) takes its
// text.
TQuery &listQuery(TFirmenList &Companies, const TAccountList &Accounts,
                  const QList<quint32> &Branches, const TIstInputs &Inputs,
                  TSarveloState::TIstShape *Shape, std::unique_ptr<TQuery> &Own)
{
    TQuery *q = nullptr;
    if (Shape) {
        q = &balanceQuery(Shape->lines, Shape->text, Own);
    } else {
        q = &balanceQuery(istStatement(Companies, Accounts, Branches, listCondition(Inputs)), Own);
    }
    bindListValues(*q, Inputs);
    return *q;
}

// The query of the actual-balance statement of those accounts, as balanceQuery; a kept one
// is found by what its text was built from, without building the text again (a
// recalculation asks the same for each of a row's columns). On the native engine the
// accounts and companies are bound (bindLiterals): a kept query of the same shape takes the
// row's values.
TQuery &istQuery(TFirmenList &Companies, const TAccountList &Accounts,
                 const QList<quint32> &Branches, std::unique_ptr<TQuery> &Own)
{
    TSarveloState &s = sarveloState();
    TIstInputs inputs = istInputs(Companies, Accounts, Branches);
    const bool listed = listShaped(inputs);
    if (s.reuseDepth <= 0) {
        if (listed)
            return listQuery(Companies, Accounts, Branches, inputs, nullptr, Own);
        return balanceQuery(uSarveloVarG::IstDataStatement(Companies, Accounts, Branches), Own);
    }
    TDatabase &db = database();
    for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
        if (it->database == &db && it->ist == inputs)
            return useKept(it);
    }
    const bool bindable = listed || (nativeEngine(db) && shortSchema(inputs.kind));
    const auto shape =
        bindable ? std::find_if(s.shapes.begin(), s.shapes.end(),
                                [&](const auto &sh) {
                                    return sh.listed == listed && sameShape(sh.key, inputs);
                                })
                 : s.shapes.end();
    if (listed) {
        const bool known = shape != s.shapes.end();
        if (!known)
            ++s.istTexts;
        TQuery &q =
            listQuery(Companies, Accounts, Branches, inputs, known ? &*shape : nullptr, Own);
        if (!known && s.shapes.size() < kKeptShapes) {
            TSarveloState::TIstShape made;
            made.key = inputs;
            made.key.ranges = {0, int(inputs.ranges[1] == inputs.ranges[2]), 0};
            made.usable = true;
            made.listed = true;
            made.lines = q.SQL().Lines();
            made.text = s.kept.back().text;
            s.shapes.push_back(std::move(made));
        }
        s.kept.back().ist = std::move(inputs);
        return q;
    }
    if (shape != s.shapes.end() && shape->usable) {
        std::vector<int> values(shape->source.size());
        for (size_t j = 0; j < values.size(); ++j)
            values[j] = shape->source[j] >= 0 ? inputs.ranges[size_t(shape->source[j])]
                                              : shape->constant[j];
        TQuery &q = balanceQuery(shape->lines, shape->text, Own);
        s.kept.back().ist = std::move(inputs);
        bindValues(q, values);
        return q;
    }
    ++s.istTexts;
    const QStringList lines = uSarveloVarG::IstDataStatement(Companies, Accounts, Branches);
    if (!bindable) {
        TQuery &q = balanceQuery(lines, Own);
        s.kept.back().ist = std::move(inputs);
        return q;
    }
    const TBoundLiterals bound = bindLiterals(lines);
    if (shape == s.shapes.end() && s.shapes.size() < kKeptShapes)
        s.shapes.push_back(istShape(Companies, Accounts, Branches, inputs, bound));
    TQuery &q = balanceQuery(bound.lines, Own);
    s.kept.back().ist = std::move(inputs);
    bindValues(q, bound.values);
    return q;
}

// The statement and the values bound to it, for the trace of a failure.
QString statementWithValues(TQuery &q)
{
    QString text = q.SQL().Text();
    const TParams &params = q.Params();
    for (int i = 0; i < params.Count(); ++i) {
        const TParam &p = params.Items(i);
        text += u'\n' + p.Name() + u'=' + (p.IsNull() ? u"NULL"_s : u'[' + p.AsString() + u']');
    }
    return text;
}

// Opens a balance query. A kept one on the native SQLite engine is prepared: it keeps its
// statement from one open to the next, and frees it when it takes another text, before the
// next one is parsed (as a user of SQLite's own interface does). Other engines and queries
// of their own open as any query. Straight: its rows are read as numbers (ReadNumbers).
void openBalanceQuery(TQuery &q, const std::unique_ptr<TQuery> &Own, bool Straight)
{
    const bool native = q.Database() && nativeEngine(*q.Database());
    // rows read as numbers (ReadNumbers) come straight from the native statement after the
    // first: its block holds that one
    q.SetFetchBlockSize(Straight && native ? 1 : 0);
    if (&q != Own.get() && native)
        q.Prepare();
    ++sarveloState().statementRuns;
    q.Open();
}

void bindRange(TQuery &q, int periodFrom, int periodTo, int companyFrom, int companyTo)
{
    q.ParamByName(u"PVON"_s).SetAsInteger(periodFrom);
    q.ParamByName(u"PBIS"_s).SetAsInteger(periodTo);
    q.ParamByName(u"FVON"_s).SetAsInteger(companyFrom);
    q.ParamByName(u"FBIS"_s).SetAsInteger(companyTo);
}

// Whether a period kind read is one the sums know (0 to 9); another is traced and passed over.
bool knownPeriodKind(int periodKind, int company, int account)
{
    if (periodKind >= 0 && periodKind <= 9)
        return true;
    TraceMsg(tkWarning, 0,
             u"uSarveloVarG.GetIstData: Periodenart %1 der Firma %2, Konto %3 "
             u"übergangen"_s.arg(periodKind)
                 .arg(company)
                 .arg(account));
    return false;
}

// A period's amounts added to an account's value by a column's rules: converted by the
// company's factor of the month, the quantity or debit and credit as the data field says;
// the carry-forward (kind 0) starts the value when it is used, the closing period (2) counts
// when it is chosen, a carry-forward correction (3) only in the carry's month.
void addPeriod(double &value, int &carryMonth, TFirmenListItem *firma, int periodKind, int month,
               double debit, double credit, double quantity, const uSarveloVarG::TIstColumn &Rules)
{
    const double factor = firma ? firma->GetConversionFactor(month) : 1.0;
    debit *= factor;
    credit *= factor;
    quantity *= factor;
    if (Rules.UseDataField == 0)
        quantity = 0;
    else
        debit = credit = 0;
    const double s = debit + credit + quantity;
    switch (periodKind) {
    case 0:
        if (Rules.UseVortrag) {
            value = s;
            carryMonth = month;
        }
        break;
    case 2:
        if (Rules.UseLastPeri)
            value += s;
        break;
    case 3:
        if (Rules.UseVortrag && month == carryMonth)
            value += s;
        break;
    default:
        value += s;
        break;
    }
}

// An account's value as the row's sign rule keeps it (0 when the rule drops it); a kept value
// of a real account goes into the results.
double keptValue(const TAccountList &accounts, TResultList *results, int company, int account,
                 double value)
{
    if (!keptBySign(accounts, company, account, value))
        return 0;
    if (account > 0)
        addResult(results, company, account, value);
    return value;
}

// The column of the period the actual-balance statement compares with :PVON and :PBIS; -1
// when it selects only period * 10 + kind.
int boundPeriodColumn(TDatasourceType kind, bool branches)
{
    if (shortSchema(kind))
        return 2;
    return rawKindColumn(kind, branches) >= 0 ? 8 : -1;
}

void checkKind(TDatasourceType kind)
{
    if (KindIn(kind, kWithoutStatement) || kind == dtUnknown)
        RaiseBalanceQueryError(noStatementText(kind));
}

// The periods a column binds its statement to, as the kind's statement compares them.
std::pair<int, int> periodBounds(bool isShort, const uSarveloVarG::TIstColumn &c)
{
    return isShort ? std::pair(c.PeriodFrom * 10, c.PeriodTo * 10 + 9)
                   : std::pair(c.PeriodFrom, c.PeriodTo);
}

// The groups at(0) .. at(n - 1) of an actual-balance statement (company, account, period in
// the statement's order) placed into each column as GetIstData walks its own statement's
// rows: those of its companies and periods, in the same order; totals and results added to.
template <class At>
void placeColumns(TFirmenList &Companies, const TAccountList &Accounts,
                  std::vector<uSarveloVarG::TIstColumn> &Columns, size_t n, At at)
{
    const bool isShort = shortSchema(CurrentDatasourceType());
    // a column's results hold at most one item per account of the groups: room for them at
    // once, where each column's list would grow item by item (for a few: a wide range whose
    // sign rule keeps few would keep the room unused)
    int accountsRead = 0;
    for (size_t i = 0; i < n; ++i)
        if (i == 0 || at(i).company != at(i - 1).company || at(i).account != at(i - 1).account)
            ++accountsRead;

    for (uSarveloVarG::TIstColumn &column : Columns) {
        if (column.Results)
            column.Results->Reserve(std::min(accountsRead, 64));
        const std::pair<int, int> period = periodBounds(isShort, column);
        const int from = period.first;
        const int to = period.second;
        const auto held = [&](const TIstGroup &g) {
            return g.company >= column.CompanyFrom && g.company <= column.CompanyTo &&
                   g.key >= from && g.key <= to;
        };
        size_t i = 0;
        const auto skip = [&] {
            while (i < n && !held(at(i)))
                ++i;
        };
        skip();
        int lastCompany = -1;
        TFirmenListItem *firma = nullptr;
        while (i < n) {
            const int company = at(i).company;
            const int account = at(i).account;
            if (company != lastCompany) {
                firma = Companies.ItemOf(company);
                lastCompany = company;
            }
            double value = 0;
            int carryMonth = -1;
            for (; i < n && at(i).company == company && at(i).account == account; skip()) {
                const TIstGroup &g = at(i++);
                if (knownPeriodKind(g.kind, company, account))
                    addPeriod(value, carryMonth, firma, g.kind, g.period / 10, g.debit, g.credit,
                              g.quantity, column);
            }
            column.Total += keptValue(Accounts, column.Results, company, account, value);
        }
    }
}

// An account's place in the long statements' order: by its kind digit, then its number.
qint64 accountOrder(qint64 kind, qint64 number)
{
    return kind * 4294967296LL + number + 2147483648LL;
}

// The first and the last place of a range's accounts in the statement's order, as its term
// of the statement's condition holds them: on the long schema the first account's kind digit
// stands for the range.
std::pair<qint64, qint64> rangeOrder(bool isShort, const TAccountListItem &r)
{
    if (isShort)
        return {r.AccountFrom, r.AccountTo};
    const qint64 kind = r.AccountFrom / kKindFactor;
    return {accountOrder(kind, r.AccountFrom % kKindFactor),
            accountOrder(kind, r.AccountTo % kKindFactor)};
}

// The companies a range's term of the statement names (TAccountList::AddWhereToSQL): its own
// when the user may read it, or for company 0 every company he may read (Readable).
template <class F>
void forEachRangeCompany(TFirmenList &Companies, const std::vector<int> &Readable, int Company,
                         F &&Visit)
{
    if (Company > 0) {
        const TFirmenListItem *firma = Companies.ItemOf(Company);
        if (firma && firma->ZugriffErlaubt)
            Visit(Company);
        return;
    }
    for (int company : Readable)
        Visit(company);
}

// The accounts of a sheet statement's condition: a kind digit (0 on the short schema) and a
// first and last number.
struct TAccountSpan
{
    qint64 kind = 0;
    qint64 from = 0;
    qint64 to = 0;
};

// At most so many account terms in a sheet statement: where the rows' ranges make more, the
// nearest are joined (the statement then reads a few accounts no row takes).
constexpr size_t kSheetTerms = 48;

// The rows' ranges that name a company, merged and joined to at most kSheetTerms spans.
std::vector<TAccountSpan> sheetSpans(TFirmenList &Companies, const std::vector<int> &Readable,
                                     bool isShort, std::span<const TAccountList *const> Rows)
{
    std::vector<TAccountSpan> spans;
    for (const TAccountList *rowRanges : Rows) {
        for (const auto &r : *rowRanges) {
            bool named = false;
            forEachRangeCompany(Companies, Readable, r->CompanyNumber, [&](int) { named = true; });
            if (!named)
                continue;
            if (isShort)
                spans.push_back({0, r->AccountFrom, r->AccountTo});
            else
                spans.push_back({r->AccountFrom / kKindFactor, r->AccountFrom % kKindFactor,
                                 r->AccountTo % kKindFactor});
            if (spans.back().from > spans.back().to)
                spans.pop_back();
        }
    }
    std::ranges::sort(spans, [](const TAccountSpan &a, const TAccountSpan &b) {
        return a.kind != b.kind ? a.kind < b.kind : a.from < b.from;
    });
    // joined where the gap is at most Gap
    const auto join = [&spans](qint64 Gap) {
        std::vector<TAccountSpan> joined;
        for (const TAccountSpan &s : spans) {
            if (!joined.empty() && joined.back().kind == s.kind && s.from <= joined.back().to + Gap)
                joined.back().to = std::max(joined.back().to, s.to);
            else
                joined.push_back(s);
        }
        spans = std::move(joined);
    };
    join(1);
    if (spans.size() > kSheetTerms) {
        std::vector<qint64> gaps;
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            if (spans[i].kind == spans[i + 1].kind)
                gaps.push_back(spans[i + 1].from - spans[i].to);
        std::ranges::sort(gaps);
        const size_t excess = spans.size() - kSheetTerms;
        if (!gaps.empty())
            join(gaps[std::min(excess, gaps.size()) - 1]);
    }
    return spans;
}

// The account and company condition of a sheet statement: the companies the user may read as
// a list and the spans' accounts, as parameters :K1, :K2 ... (bound by bindSheetValues).
QString sheetCondition(bool isShort, size_t Readable, const std::vector<TAccountSpan> &Spans)
{
    int k = 0;
    const auto next = [&k] { return u":K"_s + QString::number(++k); };
    QString text = isShort ? u"and ((FIRMENNUMMER IN ("_s : u"and ((Firmennummer IN ("_s;
    for (size_t i = 0; i < Readable; ++i) {
        if (i > 0)
            text += u", "_s;
        text += next();
    }
    text += u")) and ("_s;
    const QString number = isShort ? u"KONTO_NR"_s : u"Konto_NR"_s;
    for (size_t i = 0; i < Spans.size(); ++i) {
        if (i > 0)
            text += u" or "_s;
        text += u'(';
        if (!isShort) {
            text += u"(Konto_SA="_s;
            text += next();
            text += u") and "_s;
        }
        // one parameter after the other: their numbers are their order
        text += u'(' + number + u">="_s;
        text += next();
        text += u") and ("_s + number + u"<="_s;
        text += next();
        text += u"))"_s;
    }
    return text + u"))"_s;
}

void bindSheetValues(TQuery &q, bool isShort, const std::vector<int> &Readable,
                     const std::vector<TAccountSpan> &Spans)
{
    int k = 0;
    const auto next = [&q, &k]() -> TParam & {
        return q.ParamByName(u"K"_s + QString::number(++k));
    };
    for (int company : Readable)
        next().SetAsInteger(company);
    for (const TAccountSpan &s : Spans) {
        // the kind digit as its column, a text, as the rows' own statements compare it
        if (!isShort)
            next().SetAsString(QString::number(s.kind));
        next().SetAsInteger(int(s.from));
        next().SetAsInteger(int(s.to));
    }
}

} // namespace

// ---- error path ----------------------------------------------------------------------------

IBalanceErrorSink *SetBalanceErrorSink(IBalanceErrorSink *Sink)
{
    IBalanceErrorSink *previous = sarveloState().sink;
    sarveloState().sink = Sink;
    return previous;
}

IBalanceErrorSink *BalanceErrorSink()
{
    return sarveloState().sink;
}

TBalanceErrorCollector::TBalanceErrorCollector() : fPrevious(SetBalanceErrorSink(this)) {}

TBalanceErrorCollector::~TBalanceErrorCollector()
{
    SetBalanceErrorSink(fPrevious);
}

void TBalanceErrorCollector::BalanceQueryFailed(const QString &Message)
{
    if (!fMessages.contains(Message))
        fMessages.append(Message);
}

void RaiseBalanceQueryError(const QString &Message)
{
    // the engine shows no message: every reader of the balances collects it (the calculation
    // into its result, the others for the grid's host)
    if (IBalanceErrorSink *sink = sarveloState().sink)
        sink->BalanceQueryFailed(Message);
    throw EBalanceQueryError(Message);
}

QString IstDataErrorText()
{
    return u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle [%s]."_s;
}

QString PlanDataErrorText()
{
    return u"Fehler bei der Plan-Datenabfrage! Überprüfen Sie die Datenquelle [%s]."_s;
}

QString BalanceDatasourceName()
{
    if (const TDatabase *db = sarveloState().database) {
        if (!db->AliasName().isEmpty())
            return db->AliasName();
    }
    if (!CurrentDatasourceName().isEmpty())
        return CurrentDatasourceName();
    return sarveloState().database ? sarveloState().database->DatabaseName() : QString();
}

// ---- the database reference and the caches -------------------------------------------------

TDatabase *SarveloDatabase()
{
    return sarveloState().database;
}

void SetSarveloDatabase(TDatabase *Database)
{
    TSarveloState &s = sarveloState();
    if (s.database != Database) {
        s.planNames.reset();
        s.kept.clear();
        s.shapes.clear();
    }
    s.database = Database;
    if (Database)
        FillCostObjectCaches();
    else {
        CostObjectCache().Clear();
        ValueLineCache().Clear();
    }
}

namespace {

// Appends copies of the items of From that Into lacks (by company and number).
void mergeNew(TKSTList &Into, const TKSTList &From)
{
    for (int i = 0; i < From.Count(); ++i) {
        const TKSTListItem *k = From.Items(i);
        bool known = false;
        for (int j = 0; j < Into.Count() && !known; ++j) {
            const TKSTListItem *o = Into.Items(j);
            known = o->Firmennummer == k->Firmennummer && o->KST == k->KST &&
                    o->KSTAlpha == k->KSTAlpha;
        }
        if (known)
            continue;
        auto copy = std::make_unique<TKSTListItem>();
        copy->Assign(k);
        Into.Add(std::move(copy));
    }
}

} // namespace

void FillCostObjectCaches()
{
    TKSTList &costObjects = CostObjectCache();
    TKSTList &valueLines = ValueLineCache();
    costObjects.Clear();
    valueLines.Clear();
    // the company reader has not been set up: no master data to read
    if (MasterDataApp() == varNone)
        return;
    TFirmenList *companies = GetCompanies();
    if (!companies)
        return;
    for (int i = 0; i < companies->Count(); ++i) {
        const TFirmenListItem *firma = companies->Items(i);
        // the cost objects and value lines of the company's cost accounting: a company of the
        // financial accounting names none, it stands for its own
        TFirmenListItem koRe;
        koRe.Firmennummer = firma->Firmennummer;
        koRe.KOREfirma = firma->Firmennummer;
        koRe.KOREStammFirma =
            firma->KOREStammFirma != -1 ? firma->KOREStammFirma : firma->Firmennummer;
        koRe.KORESatzart = true;
        TKSTList *list = nullptr;
        GetKSTTab(&koRe, list, false);
        if (list)
            mergeNew(costObjects, *list);
        list = nullptr;
        GetWZTab(&koRe, list);
        if (list)
            mergeNew(valueLines, *list);
    }
    costObjects.SortList();
    valueLines.SortList();
}

// ---- the queries ---------------------------------------------------------------------------

TBalanceQueryReuse::TBalanceQueryReuse()
{
    ++sarveloState().reuseDepth;
}

TBalanceQueryReuse::~TBalanceQueryReuse()
{
    TSarveloState &s = sarveloState();
    if (--s.reuseDepth <= 0) {
        s.reuseDepth = 0;
        s.kept.clear();
        s.shapes.clear();
    }
}

void SetCompanyListStatements(bool On)
{
    sarveloState().companyLists = On;
}

void SetSheetStatements(bool On)
{
    sarveloState().sheetStatements = On;
}

bool SheetStatements()
{
    return sarveloState().sheetStatements;
}

int KeptBalanceQueryCount()
{
    return int(sarveloState().kept.size());
}

int BalanceStatementRuns()
{
    return sarveloState().statementRuns;
}

int IstStatementTexts()
{
    return sarveloState().istTexts;
}

namespace {

// The actual-balance statement with Condition as its account and company condition, or the
// lines AddWhereToSQL writes when it is empty.
QStringList istStatement(TFirmenList &Companies, const TAccountList &Accounts,
                         const QList<quint32> &Branches, const QString &Condition)
{
    const TDatasourceType kind = CurrentDatasourceType();
    const bool branches = !Branches.isEmpty();
    const QString select = selectLine(kind, branches);
    if (select.isEmpty())
        return {};
    const bool isShort = shortSchema(kind);
    TSQLStrings sql;
    sql.Add(select);
    if (!branches) {
        sql.Add(isShort ? u"  ((BUCHUNGSPERIODE>=:PVON) and (BUCHUNGSPERIODE<=:PBIS))"_s
                        : u"  ((Buch_Periode>=:PVON) and (Buch_Periode<=:PBIS))"_s);
    } else {
        sql.Add(isShort ? u"  ((PERIODE>=:PVON) and (PERIODE<=:PBIS))"_s
                        : u"  ((Periode>=:PVON) and (Periode<=:PBIS))"_s);
    }
    if (!Condition.isEmpty())
        sql.Add(Condition);
    else if (isShort)
        Accounts.AddWhereToSQL(sql, Companies, u"FIRMENNUMMER=%d"_s, u"KONTO_NR"_s, QString());
    else
        Accounts.AddWhereToSQL(sql, Companies, u"Firmennummer=%d"_s, u"Konto_NR"_s, u"Konto_SA"_s);
    if (!branches) {
        sql.Add(u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS))"_s);
        if (isShort) {
            sql.Add(u"GROUP BY FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE"_s);
            sql.Add(u"ORDER BY FIRMENNUMMER, KONTO_NR, BUCHUNGSPERIODE"_s);
        } else {
            sql.Add(u"GROUP BY Firmennummer, Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art"_s);
            sql.Add(u"ORDER BY Firmennummer, Konto_SA, Konto_NR, Buch_Periode, Buch_Periode_Art"_s);
        }
    } else {
        sql.Add(u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS)) and (Art=0) and ("_s);
        for (quint32 b : Branches) {
            if (b < 65536) {
                sql.Add(Format(u" (Filialnummer=%d) or "_s, {int(b)}));
            } else {
                sql.Add(Format(u" (Filialnummer between %d and %d) or "_s,
                               {int(b % 65536), int(b / 65536)}));
            }
        }
        QString last = sql.Strings(sql.Count() - 1);
        last.chop(3);
        sql.SetStrings(sql.Count() - 1, last + u") "_s);
        if (isShort) {
            sql.Add(u"GROUP BY FIRMENNUMMER, ART, KONTO_NR, UNTER_KONTO_NR, PERIODE"_s);
            sql.Add(u"ORDER BY FIRMENNUMMER, ART, KONTO_NR, UNTER_KONTO_NR, PERIODE"_s);
        } else {
            sql.Add(u"GROUP BY Firmennummer, Art, Konto_SA, Konto_NR, Unter_Konto_SA, "
                    u"Unter_Konto_NR, Periode, Periode_Art, Filialnummer"_s);
            sql.Add(u"ORDER BY Firmennummer, Art, Konto_SA, Konto_NR, Unter_Konto_SA, "
                    u"Unter_Konto_NR, Periode, Periode_Art, Filialnummer"_s);
        }
    }
    return sql.Lines();
}

} // namespace

namespace uSarveloVarG {

QStringList IstDataStatement(TFirmenList &Companies, const TAccountList &Accounts,
                             const QList<quint32> &Branches)
{
    return istStatement(Companies, Accounts, Branches, QString());
}

double GetIstData(int CompanyFrom, int CompanyTo, TFirmenList *Companies, int PeriodFrom,
                  int PeriodTo, const TAccountList *Accounts, bool UseVortrag, bool UseLastPeri,
                  int UseDataField, const QList<quint32> &Branches, TResultList *Results)
{
    if (Results)
        Results->Clear();
    if (!Accounts || Accounts->Count() == 0 || !Companies || Companies->Count() == 0)
        return 0;
    const TDatasourceType kind = CurrentDatasourceType();
    checkKind(kind);
    const bool branches = !Branches.isEmpty();
    const bool isShort = shortSchema(kind);
    std::unique_ptr<TQuery> own;
    TQuery &q = istQuery(*Companies, *Accounts, Branches, own);
    // a kept query is left closed, also after an error
    const auto closed = qScopeGuard([&q] { q.Close(); });
    const int kindColumn = rawKindColumn(kind, branches);
    TIstColumn rules;
    rules.UseVortrag = UseVortrag;
    rules.UseLastPeri = UseLastPeri;
    rules.UseDataField = UseDataField;
    double total = 0;
    try {
        if (isShort)
            bindRange(q, PeriodFrom * 10, PeriodTo * 10 + 9, CompanyFrom, CompanyTo);
        else
            bindRange(q, PeriodFrom, PeriodTo, CompanyFrom, CompanyTo);
        openBalanceQuery(q, own, true);
        // the rows straight from the statement, an account's periods added up as they come
        const bool readKind = kindColumn >= 0 && kindColumn < q.FieldCount();
        const int columns[] = {0, 1, 2, 3, 4, 5, kindColumn};
        double row[std::size(columns)];
        int lastCompany = -1;
        TFirmenListItem *firma = nullptr;
        bool inAccount = false;
        int company = 0;
        int account = 0;
        double value = 0;
        int carryMonth = -1;
        const auto accountEnds = [&] {
            if (inAccount)
                total += keptValue(*Accounts, Results, company, account, value);
            inAccount = false;
        };
        q.ReadNumbers(std::span(columns, readKind ? 7 : 6), row, [&] {
            const int rowCompany = wholeNumber(row[0]);
            if (rowCompany == 0) {
                accountEnds();
                return true;
            }
            const int rowAccount = wholeNumber(row[1]);
            if (inAccount && (rowCompany != company || rowAccount != account))
                accountEnds();
            if (!inAccount) {
                inAccount = true;
                company = rowCompany;
                account = rowAccount;
                value = 0;
                carryMonth = -1;
                if (company != lastCompany) {
                    firma = Companies->ItemOf(company);
                    lastCompany = company;
                }
            }
            const int period = wholeNumber(row[2]);
            const int periodKind = readKind ? wholeNumber(row[6]) : period % 10;
            if (knownPeriodKind(periodKind, company, account))
                addPeriod(value, carryMonth, firma, periodKind, period / 10, row[3], row[4], row[5],
                          rules);
            return true;
        });
        accountEnds();
        q.Close();
    } catch (const EBalanceQueryError &) {
        throw;
    } catch (const std::exception &e) {
        if (Results)
            Results->Clear();
        failed(u"uSarveloVarG.GetIstData"_s, IstDataErrorText(), e, statementWithValues(q));
    }
    return total;
}

std::optional<double> SingleAccountTotal(const TAccountList &Accounts, int Company, int Account,
                                         TEvaluationType Sign,
                                         std::span<const TResultListItem *const> Items)
{
    if (Company < 0 || Account <= 0)
        return std::nullopt;
    // company 0: the rule of the ranges of every company, which stays for each company where
    // it keeps every value
    TEvaluationType rule = atNever;
    Accounts.ContainsAccount(Company, Account, rule);
    if (Company == 0 ? rule != atAlways : Items.empty() && rule != atAlways)
        return std::nullopt;
    // as GetIstData adds its accounts up, in the statement's order; the single list's one
    // range gives its rule to every account it holds
    double total = 0;
    for (const TResultListItem *item : Items) {
        if (item->AccountNo != Account || (Company != 0 && item->CompanyNo != Company) ||
            !keptByRule(rule, item->Value))
            return std::nullopt;
        total += keptByRule(Sign, item->Value) ? item->Value : 0;
        if (Company != 0)
            break;
    }
    return total;
}

bool GetIstDataColumns(TFirmenList *Companies, const TAccountList *Accounts,
                       const QList<quint32> &Branches, std::vector<TIstColumn> &Columns)
{
    for (TIstColumn &column : Columns) {
        column.Total = 0;
        if (column.Results)
            column.Results->Clear();
    }
    if (Columns.empty() || !Accounts || Accounts->Count() == 0 || !Companies ||
        Companies->Count() == 0)
        return true;
    const TDatasourceType kind = CurrentDatasourceType();
    const bool branches = !Branches.isEmpty();
    const int keyColumn = boundPeriodColumn(kind, branches);
    if (KindIn(kind, kWithoutStatement) || kind == dtUnknown || keyColumn < 0 ||
        !sarveloState().database)
        return false;
    const bool isShort = shortSchema(kind);
    const auto bounds = [isShort](const TIstColumn &c) { return periodBounds(isShort, c); };
    int periodFrom = bounds(Columns.front()).first;
    int periodTo = bounds(Columns.front()).second;
    int companyFrom = Columns.front().CompanyFrom;
    int companyTo = Columns.front().CompanyTo;
    for (const TIstColumn &column : Columns) {
        periodFrom = std::min(periodFrom, bounds(column).first);
        periodTo = std::max(periodTo, bounds(column).second);
        companyFrom = std::min(companyFrom, column.CompanyFrom);
        companyTo = std::max(companyTo, column.CompanyTo);
    }

    // the statement's groups, read once for all the columns
    std::vector<TIstGroup> &groups = sarveloState().groups;
    groups.clear();
    try {
        std::unique_ptr<TQuery> own;
        TQuery &q = istQuery(*Companies, *Accounts, Branches, own);
        const auto closed = qScopeGuard([&q] { q.Close(); });
        const int kindColumn = rawKindColumn(kind, branches);
        bindRange(q, periodFrom, periodTo, companyFrom, companyTo);
        openBalanceQuery(q, own, true);
        const int fieldCount = q.FieldCount();
        if (keyColumn >= fieldCount)
            return false;
        // each row's numbers straight from the statement: company, account, period, debit,
        // credit, quantity, the bound period, the raw kind where it is selected
        const bool readKind = kindColumn >= 0 && kindColumn < fieldCount;
        const int columns[] = {0, 1, 2, 3, 4, 5, keyColumn, kindColumn};
        double row[std::size(columns)];
        q.ReadNumbers(std::span(columns, readKind ? 8 : 7), row, [&] {
            TIstGroup g;
            g.company = wholeNumber(row[0]);
            if (g.company != 0) {
                g.account = wholeNumber(row[1]);
                g.period = wholeNumber(row[2]);
                g.kind = readKind ? wholeNumber(row[7]) : g.period % 10;
                g.key = row[6];
                g.debit = row[3];
                g.credit = row[4];
                g.quantity = row[5];
                groups.push_back(g);
            }
            return true;
        });
    } catch (const std::exception &) {
        // each column asks on its own and reports what fails
        groups.clear();
        return false;
    }

    placeColumns(*Companies, *Accounts, Columns, groups.size(),
                 [&groups](size_t i) -> const TIstGroup & { return groups[i]; });
    return true;
}

struct TIstSheet::TData
{
    TFirmenList *companies = nullptr;
    bool isShort = true;
    std::vector<int> readable; // the companies the user may read, in the list's order
    std::vector<TIstGroup> groups;
};

TIstSheet::TIstSheet() = default;
TIstSheet::~TIstSheet() = default;
TIstSheet::TIstSheet(TIstSheet &&) noexcept = default;
TIstSheet &TIstSheet::operator=(TIstSheet &&) noexcept = default;

size_t TIstSheet::GroupCount() const
{
    return d ? d->groups.size() : 0;
}

bool TIstSheet::Read(TFirmenList &Companies, std::span<const TAccountList *const> Rows,
                     const QList<quint32> &Branches, const std::vector<TIstColumn> &Columns,
                     const std::function<void()> &Poll)
{
    d.reset();
    const TDatasourceType kind = CurrentDatasourceType();
    const bool branches = !Branches.isEmpty();
    const bool isShort = shortSchema(kind);
    const int keyColumn = boundPeriodColumn(kind, branches);
    const int kindColumn = rawKindColumn(kind, branches);
    // the long statements place an account by its kind digit and number, which they select
    // beside the raw period kind
    if (Columns.empty() || KindIn(kind, kWithoutStatement) || kind == dtUnknown || keyColumn < 0 ||
        (!isShort && kindColumn < 0) || !sarveloState().database)
        return false;
    auto data = std::make_unique<TData>();
    data->companies = &Companies;
    data->isShort = isShort;
    for (int i = 0; i < Companies.Count(); ++i)
        if (const TFirmenListItem *firma = Companies.Items(i); firma->ZugriffErlaubt)
            data->readable.push_back(firma->Firmennummer);
    const std::vector<TAccountSpan> spans = sheetSpans(Companies, data->readable, isShort, Rows);
    if (spans.empty() || data->readable.empty()) {
        // no row names an account of a company the user may read
        d = std::move(data);
        return true;
    }
    int periodFrom = periodBounds(isShort, Columns.front()).first;
    int periodTo = periodBounds(isShort, Columns.front()).second;
    int companyFrom = Columns.front().CompanyFrom;
    int companyTo = Columns.front().CompanyTo;
    for (const TIstColumn &column : Columns) {
        periodFrom = std::min(periodFrom, periodBounds(isShort, column).first);
        periodTo = std::max(periodTo, periodBounds(isShort, column).second);
        companyFrom = std::min(companyFrom, column.CompanyFrom);
        companyTo = std::max(companyTo, column.CompanyTo);
    }
    std::vector<TIstGroup> &groups = data->groups;
    bool ordered = true;
    try {
        const TAccountList none;
        auto own = std::make_unique<TQuery>(&database());
        own->SQL().Assign(istStatement(Companies, none, Branches,
                                       sheetCondition(isShort, data->readable.size(), spans)));
        TQuery &q = *own;
        bindSheetValues(q, isShort, data->readable, spans);
        bindRange(q, periodFrom, periodTo, companyFrom, companyTo);
        openBalanceQuery(q, own, true);
        if (keyColumn >= q.FieldCount() || (!isShort && kindColumn >= q.FieldCount()))
            return false;
        // company, account, period, debit, credit, quantity, the bound period; on the long
        // schema the raw period kind, the kind digit and the number of the account
        const int shortColumns[] = {0, 1, 2, 3, 4, 5, keyColumn};
        const int longColumns[] = {0, 1, 2, 3, 4, 5, keyColumn, kindColumn, 6, 7};
        double row[std::size(longColumns)];
        const std::span<const int> columns =
            isShort ? std::span<const int>(shortColumns) : std::span<const int>(longColumns);
        size_t read = 0;
        q.ReadNumbers(columns, std::span(row, columns.size()), [&] {
            if (++read % 256 == 0 && Poll)
                Poll();
            TIstGroup g;
            g.company = wholeNumber(row[0]);
            if (g.company == 0)
                return true;
            g.account = wholeNumber(row[1]);
            g.period = wholeNumber(row[2]);
            g.kind = isShort ? g.period % 10 : wholeNumber(row[7]);
            g.key = row[6];
            g.debit = row[3];
            g.credit = row[4];
            g.quantity = row[5];
            g.order = isShort ? qint64(g.account)
                              : accountOrder(wholeNumber(row[8]), wholeNumber(row[9]));
            // the rows look their groups up by company and account: an order of the data
            // source's own (a kind digit that sorts as no number) leaves them to their own
            if (!groups.empty() &&
                (g.company < groups.back().company ||
                 (g.company == groups.back().company && g.order < groups.back().order))) {
                ordered = false;
                return false;
            }
            groups.push_back(g);
            return true;
        });
    } catch (const std::exception &) {
        // each row asks on its own and reports what fails
        return false;
    }
    if (!ordered)
        return false;
    d = std::move(data);
    return true;
}

void TIstSheet::Place(const TAccountList &Accounts, std::vector<TIstColumn> &Columns) const
{
    for (TIstColumn &column : Columns) {
        column.Total = 0;
        if (column.Results)
            column.Results->Clear();
    }
    if (!d || Accounts.Count() == 0)
        return;
    const std::vector<TIstGroup> &groups = d->groups;
    // the groups of each range's companies and accounts: slices of the sheet's order, joined
    // in that order (so that a group two ranges hold is taken once, as the row's own
    // statement gives it)
    thread_local std::vector<std::pair<size_t, size_t>> slices;
    thread_local std::vector<const TIstGroup *> picked;
    slices.clear();
    picked.clear();
    const auto before = [](const TIstGroup &g, const std::pair<int, qint64> &key) {
        return g.company < key.first || (g.company == key.first && g.order < key.second);
    };
    for (const auto &r : Accounts) {
        const std::pair<qint64, qint64> places = rangeOrder(d->isShort, *r);
        const qint64 first = places.first;
        const qint64 last = places.second;
        if (first > last)
            continue;
        forEachRangeCompany(*d->companies, d->readable, r->CompanyNumber, [&](int company) {
            const auto from =
                std::lower_bound(groups.begin(), groups.end(), std::pair(company, first), before);
            const auto to =
                std::lower_bound(from, groups.end(), std::pair(company, last + 1), before);
            if (from < to)
                slices.emplace_back(size_t(from - groups.begin()), size_t(to - groups.begin()));
        });
    }
    std::ranges::sort(slices);
    size_t taken = 0;
    for (const auto &[from, to] : slices) {
        for (size_t i = std::max(from, taken); i < to; ++i)
            picked.push_back(&groups[i]);
        taken = std::max(taken, to);
    }
    placeColumns(*d->companies, Accounts, Columns, picked.size(),
                 [](size_t i) -> const TIstGroup & { return *picked[i]; });
}

void ClearPlanCache()
{
    sarveloState().planNames.reset();
}

int PlanReadCount()
{
    return sarveloState().planReads;
}

void GetPlan(TResultList &Results)
{
    Results.Clear();
    TSarveloState &s = sarveloState();
    if (!s.planNames) {
        const TDatasourceType kind = CurrentDatasourceType();
        QString sql;
        // the plan names of the indexed files but kind 1
        if (KindIn(kind, IsamKinds & ~DatasourceTypeBit(dtISAMp)))
            sql = u"SELECT DISTINCT PLAN_BEZEICHNUNG FROM FBPLA "_s;
        else if (KindIn(kind, RelationalKinds))
            sql = u"SELECT DISTINCT Bezeichnung FROM Planstamm "_s;
        else
            RaiseBalanceQueryError(noStatementText(kind));
        TQuery q(&database());
        q.SQL().Add(sql);
        QStringList names;
        try {
            ++s.planReads;
            q.Open();
            while (!q.Eof()) {
                names.append(q.Fields(0).AsString());
                q.Next();
            }
            q.Close();
        } catch (const std::exception &e) {
            // nothing is kept: the next call reads again
            failed(u"uSarveloVarG.GetPlan"_s, PlanDataErrorText(), e, q.SQL().Text());
        }
        s.planNames = names;
    }
    for (int i = 0; i < s.planNames->size(); ++i) {
        TResultListItem *item = Results.Add(TResultListItem());
        item->CompanyNo = 0;
        item->AccountNo = i;
        item->SetAccountName(s.planNames->at(i));
    }
}

double GetPlanData(int CompanyFrom, int CompanyTo, TFirmenList *Companies, int PeriodFrom,
                   int PeriodTo, const TAccountList *Accounts, const QString &PlanName,
                   TResultList *Results)
{
    if (Results)
        Results->Clear();
    if (!Accounts || Accounts->Count() == 0 || !Companies || Companies->Count() == 0)
        return 0;
    const TDatasourceType kind = CurrentDatasourceType();
    checkKind(kind);
    const bool isShort = shortSchema(kind);
    TSQLStrings sql;
    if (isShort) {
        sql.Add(u"SELECT FIRMENNUMMER, POSITION_KONTO, PLAN_PERIODE, sum(ANFANGS_SALDO*100)/100, "
                u"sum(SOLL_SALDO*100)/100, sum(HABEN_SALDO*100)/100, EUROUMSTELLUNG_SZ FROM FBPSA "
                u"WHERE "_s);
        sql.Add(u"  ((PLAN_PERIODE>=:PVON) and (PLAN_PERIODE<=:PBIS) and (ART=3))"_s);
        Accounts->AddWhereToSQL(sql, *Companies, u"FIRMENNUMMER=%d AND BEZEICHNUNG=:PLAN"_s,
                                u"POSITION_KONTO"_s, QString());
    } else {
        if (KindIn(kind, DatasourceTypeSet({dtInformix, dtDB2, dtDB2native}))) {
            sql.Add(u"SELECT Firmennummer, Position_Konto, Plan_Periode, sum(Anfangs_Saldo), "
                    u"sum(Soll_Saldo), sum(Haben_Saldo), Euroumstellung_SZ, Bezeichnung, "
                    u"Plan_Periode_Art FROM Plansaldo WHERE "_s);
        } else {
            sql.Add(u"SELECT Firmennummer, Position_Konto, Plan_Periode, sum(Anfangs_Saldo), "
                    u"sum(Soll_Saldo), sum(Haben_Saldo), Euroumstellung_SZ FROM Plansaldo "
                    u"WHERE "_s);
        }
        sql.Add(u"  ((Plan_Periode>=:PVON) and (Plan_Periode<=:PBIS) and "
                u"(Plan_Periode_Art<='0'))"_s);
        Accounts->AddWhereToSQL(sql, *Companies, u"Firmennummer=%d AND Bezeichnung=:PLAN"_s,
                                u"Position_Konto"_s, QString());
    }
    sql.Add(u"and ((Firmennummer>=:FVON) and (Firmennummer<=:FBIS))"_s);
    if (isShort) {
        sql.Add(u"GROUP BY FIRMENNUMMER, BEZEICHNUNG, POSITION_KONTO, PLAN_PERIODE, "
                u"EUROUMSTELLUNG_SZ"_s);
        sql.Add(u"ORDER BY FIRMENNUMMER, BEZEICHNUNG, POSITION_KONTO, PLAN_PERIODE, "
                u"EUROUMSTELLUNG_SZ"_s);
    } else {
        sql.Add(u"GROUP BY Firmennummer, Bezeichnung, Position_Konto, Plan_Periode, "
                u"Plan_Periode_Art, Euroumstellung_SZ"_s);
        sql.Add(u"ORDER BY Firmennummer, Bezeichnung, Position_Konto, Plan_Periode, "
                u"Plan_Periode_Art, Euroumstellung_SZ"_s);
    }
    std::unique_ptr<TQuery> own;
    TQuery &q = balanceQuery(sql.Lines(), own);
    const auto closed = qScopeGuard([&q] { q.Close(); });
    double total = 0;
    try {
        if (isShort)
            bindRange(q, PeriodFrom * 10, PeriodTo * 10, CompanyFrom, CompanyTo);
        else
            bindRange(q, PeriodFrom, PeriodTo, CompanyFrom, CompanyTo);
        // the condition names the plan only where a range reached a company
        if (TParam *plan = q.Params().FindParam(u"PLAN"_s))
            plan->SetAsString(PlanName);
        openBalanceQuery(q, own, false);
        int lastCompany = -1;
        TFirmenListItem *firma = nullptr;
        while (!q.Eof()) {
            const int company = integer(q.Fields(0));
            const int account = integer(q.Fields(1));
            if (company != lastCompany) {
                firma = Companies->ItemOf(company);
                lastCompany = company;
            }
            double value = 0;
            while (!q.Eof() && integer(q.Fields(0)) == company && integer(q.Fields(1)) == account) {
                const bool converted = q.Fields(6).AsString().trimmed().toInt() != 0;
                const double factor = firma ? firma->GetCurrentConversionFactor(converted) : 1.0;
                value += (number(q.Fields(3)) + number(q.Fields(4)) + number(q.Fields(5))) * factor;
                q.Next();
            }
            total += keptValue(*Accounts, Results, company, account, value);
        }
        q.Close();
    } catch (const EBalanceQueryError &) {
        throw;
    } catch (const std::exception &e) {
        if (Results)
            Results->Clear();
        failed(u"uSarveloVarG.GetPlanData"_s, PlanDataErrorText(), e, q.SQL().Text());
    }
    return total;
}

namespace {

quint64 accountKey(int company, int account)
{
    return (quint64(quint32(company)) << 32) | quint32(account);
}

} // namespace

TKontenLookup::TKontenLookup(const TKontenList &Konten) : fKonten(Konten)
{
    const int count = Konten.Count();
    fExact.reserve(size_t(count));
    fByNumber.reserve(size_t(count));
    for (int j = 0; j < count; ++j) {
        const TKontenListItem *konto = Konten.Items(j);
        fExact.try_emplace(accountKey(konto->Firmennummer, konto->Kontonummer), j);
        fAnyCompany.try_emplace(quint64(quint32(konto->Kontonummer)), j);
        fAnyAccount.try_emplace(quint64(konto->Firmennummer), j);
        fByNumber.emplace_back(konto->Kontonummer, j);
    }
    std::sort(fByNumber.begin(), fByNumber.end());
}

int TKontenLookup::IndexOf(int Company, int Account) const
{
    if (Company == 0 && Account == -1)
        return fKonten.Count() > 0 ? 0 : -1;
    const std::unordered_map<quint64, int> *map = &fExact;
    quint64 k = accountKey(Company, Account);
    if (Company == 0) {
        map = &fAnyCompany;
        k = quint64(quint32(Account));
    } else if (Account == -1) {
        map = &fAnyAccount;
        k = quint64(quint32(Company));
    }
    const auto found = map->find(k);
    return found == map->end() ? -1 : found->second;
}

void CompleteResultList(int CompanyFrom, int CompanyTo, const TKontenList *Konten,
                        const TAccountList &Accounts, TResultList &Results, bool ZeroCompany)
{
    if (Konten)
        CompleteResultList(CompanyFrom, CompanyTo, TKontenLookup(*Konten), Accounts, Results,
                           ZeroCompany);
}

void CompleteResultList(int CompanyFrom, int CompanyTo, const TKontenLookup &Lookup,
                        const TAccountList &Accounts, TResultList &Results, bool ZeroCompany)
{
    const TKontenList &konten = Lookup.Konten();
    std::unordered_set<quint64> present;
    present.reserve(size_t(Results.Count()));
    for (int i = 0; i < Results.Count(); ++i) {
        TResultListItem *r = Results.Items(i);
        present.insert(accountKey(r->CompanyNo, r->AccountNo));
        const int k = Lookup.IndexOf(r->CompanyNo, r->AccountNo);
        if (k >= 0)
            r->SetAccountName(konten.Items(k)->Bezeichnung);
    }
    // the accounts of a range by number: the first of each key in list order is taken, as a
    // walk over the whole list would (keys of different numbers never meet)
    for (int i = 0; i < Accounts.Count(); ++i) {
        const TAccountListItem *range = Accounts.Items(i);
        Lookup.ForEachInRange(range->AccountFrom, range->AccountTo, [&](int j) {
            const TKontenListItem *konto = konten.Items(j);
            const int c = konto->Firmennummer;
            if (c < CompanyFrom || c > CompanyTo)
                return;
            if (!(c == range->CompanyNumber || c == 0 || range->CompanyNumber == 0))
                return;
            const int company = range->CompanyNumber == 0 && ZeroCompany ? 0 : c;
            if (present.count(accountKey(company, konto->Kontonummer)) ||
                present.count(accountKey(c, konto->Kontonummer)))
                return;
            TResultListItem *item = Results.Add(TResultListItem());
            item->CompanyNo = company;
            item->AccountNo = konto->Kontonummer;
            item->SetAccountName(konto->Bezeichnung);
            present.insert(accountKey(company, konto->Kontonummer));
        });
    }
    Results.Sort();
    Results.StripDuplicates();
}

} // namespace uSarveloVarG

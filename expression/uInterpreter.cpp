/*
 * Turns a formula typed as text into a postfix token program in a buffer of fixed size, for
 * numeric, text and boolean expressions. The text is converted to code page 1252 and normalised,
 * with an origin kept for each byte so that errors can point into the input, and the closing
 * places of brackets and quotes are worked out once. CompileExpression then tries the three
 * grammars in turn on this prepared text, while CompileExpressionAs runs just one. The grammar
 * methods split a part from b up to but not including e at its top-level operators and emit
 * operands before operators. Write position and error are shared state: the first error stays, and
 * nothing more is emitted until it is cleared.
 */
#include "expression/uInterpreter.h"

#include "foundation/UtStrin.h"
#include "platform/Codepages.h"
#include "platform/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Indexed directly by the error code, so the order here must match the values in ExprError. The
// array has exactly Count entries; a text left out would leave a null pointer at the end.
const char16_t *const kErrorTexts[ExprError::Count] = {
    u"kein Fehler",
    u"Laufzeitfehler: Division durch 0, negative Wurzel ",
    u"Syntaxfehler: doppelter Operator",
    u"Syntaxfehler: Vorzeichen ohne Operand",
    u"Fehler in Konstante",
    u"Klammersetzung: \")\" zu wenig",
    u"Funktion ist nicht bekannt",
    u"Variable ist nicht bekannt",
    u"Typenfehler: Variable ist nicht numerisch",
    u"Typenfehler: Variable ist kein String",
    u"Ausdruck ist leer",
    u"Schlußstriche fehlen",
    u"Fehler in der Ausschnittangabe",
    u"Unzulässiger Operator",
    u"Kein Vergleichsoperator im Ausdruck vorhanden",
    u"Fehlender Parameter",
    u"Typenfehler: Variable ist kein Wahrheitswert",
    u"Länge zu gering (Nachkommastellen?)",
    u"Parameter zu klein/zu groß",
    u"Ausdruck zu komplex (Token Puffer ist voll)",
    u"Wert einer Variable ist undefiniert",
};

// Operator characters of the normalised text. Strings of chars for findTopLevel.
constexpr char kComparisons[] = "=<>#\xAB\xBB";
// One of these at top level means the part is no numeric expression. The comma is not among them,
// so that "1,5" still reaches readConstant and its tolerant conversion.
constexpr char kNumericForeign[] = "=<>#\xAB\xBB&\\";
// A variable name in a numeric or text part runs up to one of these; "[" is included because a cut
// may follow a text variable.
constexpr char kNameEndNumericText[] = "+-*/,[=<>#\xAB\xBB&\\";
constexpr char kNameEndBoolean[] = "&\\,=<>#\xAB\xBB";

// Plain range test: independent of the locale and well defined for negative char values, which
// std::isdigit is not.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strchr also finds the terminating 0 of its string, so a 0 byte has to be excluded first.
bool isIn(const char *chars, char c)
{
    return c != 0 && std::strchr(chars, c) != nullptr;
}

// Folds A to Z alone; accented letters of the code page are compared exactly.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The class library's plain number conversion: optional sign, digits with at most one
// point, optional exponent; "." as decimal point, nothing else around it.
bool standardToDouble(const char *p, int n, double &out)
{
    int i = 0;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(p[i])) {
        ++i;
        ++digits;
    }
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && isDigit(p[i])) {
            ++i;
            ++digits;
        }
    }
    // Rejects a lone sign or point. "5." and ".5" both pass, since digits on either side of the
    // point are counted together.
    if (digits == 0)
        return false;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && isDigit(p[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // from_chars takes a leading "-" but no "+", so the plus is stepped over.
    const char *first = p[0] == '+' ? p + 1 : p;
    double value = 0;
    const auto res = std::from_chars(first, p + n, value);
    // Out-of-range values fail here instead of turning into infinity, and out is written only on
    // success.
    if (res.ec != std::errc() || res.ptr != p + n || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Accepts an optional sign and at least one digit, nothing else, over the full 32-bit range; out
// stays untouched on failure.
bool parseInt32(const char *p, int n, std::int32_t &out)
{
    int i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    if (i == n)
        return false;
    qint64 value = 0;
    for (; i < n; ++i) {
        if (!isDigit(p[i]))
            return false;
        value = value * 10 + (p[i] - '0');
        // One more than INT32_MAX is let through because "-2147483648" needs it; the sign decides
        // below. Stopping here also keeps a long row of digits from overflowing the 64-bit value.
        if (value > qint64(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = std::int32_t(value);
    return true;
}

} // namespace

// A code outside the table gives an empty string instead of reading past the array.
QString ExpressionErrorText(int code)
{
    if (code < 0 || code >= ExprError::Count)
        return QString();
    return QString::fromUtf16(kErrorTexts[code]);
}

QString ExpressionErrorMsg(int code, int pos, const QString &detail)
{
    if (code == 0)
        return QString();
    return Format(u"%d (Pos.: %d) - %s - %s"_s, {code, pos, ExpressionErrorText(code), detail});
}

// Blank means nothing but characters up to code 32, the same limit NormalizeExpression drops
// outside quotes. An empty string counts as blank.
bool IsBlankExpression(const QString &expression)
{
    for (QChar c : expression) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

bool PlainStrToFloat(const char *text, int length, double &value)
{
    return length > 0 && standardToDouble(text, length, value);
}

// Drops blanks outside quotes and braces and folds two-character comparisons into one byte, so
// that later scans need to look at single characters only. Origin holds the input place of each
// byte kept, plus one closing entry: "a >= 5" gives three bytes with the origins 0, 2, 5 and 6.
TNormalizedExpression NormalizeExpression(const QByteArray &expression)
{
    TNormalizedExpression r;
    const int n = int(expression.size());
    const char *in = expression.constData();
    r.Text.reserve(n);
    r.Origin.reserve(size_t(n) + 1);
    bool inDouble = false, inSingle = false, inBraces = false;
    int behindLast = 0;
    auto keep = [&](char c, int origin, int width) {
        r.Text.append(c);
        r.Origin.push_back(origin);
        behindLast = origin + width;
    };
    for (int i = 0; i < n; ++i) {
        const char c = in[i];
        // Inside quotes or braces everything is kept as written, blanks and operators included,
        // until the matching closing character.
        if (inDouble || inSingle || inBraces) {
            if ((inDouble && c == '"') || (inSingle && c == '\''))
                inDouble = inSingle = false;
            else if (inBraces && c == '}')
                inBraces = false;
            keep(c, i, 1);
            continue;
        }
        // Without the cast, bytes from 128 up would be negative where char is signed and would
        // vanish as if they were blanks.
        if (static_cast<unsigned char>(c) <= 32)
            continue;
        if (c == '"')
            inDouble = true;
        else if (c == '\'')
            inSingle = true;
        else if (c == '{')
            inBraces = true;
        else if (i + 1 < n) {
            const char next = in[i + 1];
            char folded = 0;
            if (c == '>' && next == '=')
                folded = NormalizedGreaterEqual;
            else if (c == '<' && next == '=')
                folded = NormalizedLessEqual;
            else if ((c == '!' && next == '=') || (c == '<' && next == '>'))
                folded = '#';
            if (folded) {
                // The folded byte points to the first of the two characters but counts as two
                // wide, so the closing origin stays right when the operator ends the text.
                keep(folded, i, 2);
                ++i;
                continue;
            }
        }
        keep(c, i, 1);
    }
    // The place behind the last byte needs an origin too: "1+" fails at place 2, where the missing
    // operand would begin.
    r.Origin.push_back(behindLast);
    return r;
}

// --- the compiler ------------------------------------------------------------------------

struct TExpressionCompiler::FunctionDef
{
    // Functions that need more than their arguments and an operation code. Pi and Euler write a
    // number, Str and IStr check and write their format, Sum changes the error for an empty
    // argument, and BitSet checks a constant bit number.
    enum Special { None, Pi, Euler, Str, IStr, Sum, BitSet };
    const char *name;   // with its "(", or the name alone
    Grammar grammar;    // the grammar whose operand it is
    std::uint8_t code;  // the operation written after the arguments
    const char *args;   // argument grammars: N numeric, S text, B truth value, C constant
    bool alone;         // recognised by the name alone; the rest of the operand is ignored
    unsigned remapMask; // bit i: any error in argument i is reported as error 15
    Special special;
};

// variables may be null; compileVariable then treats every name as unknown.
TExpressionCompiler::TExpressionCompiler(TTokenBuffer &buffer, const TVariableLookup *variables,
                                         bool strict)
    : m_buffer(buffer), m_variables(variables), m_strict(strict)
{}

void TExpressionCompiler::reset()
{
    m_write = 0;
    clearError();
    m_errorPos = 0;
}

// The returned kind does not mean success, as the error may still be set. Errors such as a missing
// bracket or parameter settle the kind at once, so the user gets that message instead of one from
// a later grammar. An unclosed quote is passed on by the numeric attempt and settles on text. A
// blank text returns erNone with no error.
TExpressionResults TExpressionCompiler::CompileExpression(const QString &text)
{
    reset();
    // Ends the program before anything else, so that a blank text leaves an empty program and not
    // the previous one.
    m_buffer[0] = Token::End;
    if (IsBlankExpression(text))
        return erNone;
    prepare(text);

    // Nesting beyond the limit fails in every grammar alike: it ends the detection.
    attempt(gNumeric);
    if (m_nestingExceeded)
        return erError;
    if (m_error == 0 || m_error == ExprError::MissingParenthesis ||
        m_error == ExprError::MissingParameter)
        return erDouble;
    attempt(gText);
    if (m_nestingExceeded)
        return erError;
    if (m_error == 0 || m_error == ExprError::MissingParenthesis ||
        m_error == ExprError::MissingQuote || m_error == ExprError::BadCut ||
        m_error == ExprError::MissingParameter)
        return erString;
    attempt(gBoolean);
    if (m_error == 0 || m_error == ExprError::MissingParenthesis ||
        m_error == ExprError::MissingParameter)
        return erBoolean;
    // Reached as well when the boolean attempt exceeds the nesting limit, since that error is in
    // none of the lists. The error left for the caller is the one from the boolean attempt.
    return erError;
}

// Gives no kind back; success shows in the error state alone. Anything other than erString and
// erDouble is compiled as boolean.
void TExpressionCompiler::CompileExpressionAs(const QString &text, TExpressionResults kind)
{
    reset();
    m_buffer[0] = Token::End;
    if (IsBlankExpression(text))
        return;
    prepare(text);
    attempt(kind == erString ? gText : kind == erDouble ? gNumeric : gBoolean);
}

// Must run before attempt. It clears the stored parts and the nesting flag, which then last
// through all attempts on this text.
void TExpressionCompiler::prepare(const QString &text)
{
    m_norm = NormalizeExpression(Cp1252::fromUnicode(text));
    // Points into m_norm.Text, so that text must not be changed while m_s is in use.
    m_s = m_norm.Text.constData();
    m_parts.clear();
    m_partBytes.clear();
    m_depth = m_maxDepth = m_peak = 0;
    m_programFullCount = 0;
    m_nestingExceeded = false;
    m_steps = 0;

    // Inside a quote nothing but the closing quote counts, inside braces nothing but "}";
    // a ")" without its "(" is passed over.
    const int n = int(m_norm.Text.size());
    // Holds the closing place for each opening bracket, quote or brace and -1 elsewhere. "(a(b)c)"
    // gives 6 at place 0 and 4 at place 2.
    m_close.assign(size_t(n), -1);
    m_balanceError = 0;
    std::vector<int> open;
    for (int i = 0; i < n; ++i) {
        ++m_steps;
        const char c = m_s[i];
        if (c == '"' || c == '\'' || c == '{') {
            const void *q = std::memchr(m_s + i + 1, c == '{' ? '}' : c, size_t(n - i - 1));
            if (!q) {
                m_balanceError = c == '{' ? ExprError::MissingParenthesis : ExprError::MissingQuote;
                // The table stays incomplete here, which is harmless because attempt compiles
                // nothing once m_balanceError is set.
                return;
            }
            const int close = int(static_cast<const char *>(q) - m_s);
            m_close[size_t(i)] = close;
            m_steps += close - i;
            i = close;
        } else if (c == '(') {
            open.push_back(i);
        } else if (c == ')' && !open.empty()) {
            m_close[size_t(open.back())] = i;
            open.pop_back();
        }
    }
    if (!open.empty())
        m_balanceError = ExprError::MissingParenthesis;
}

// Starts the program and the error afresh but keeps m_parts, so that a part compiled in one
// attempt can be replayed in the next. The keys contain the grammar, which keeps the outcomes
// apart.
void TExpressionCompiler::attempt(Grammar grammar)
{
    m_write = 0;
    clearError();
    m_errorPos = 0;
    m_place = 0;
    // An unclosed quote, brace or bracket fails every grammar at the start of the text.
    if (m_balanceError != 0)
        fail(m_balanceError, 0);
    else
        compileGrammar(grammar, 0, int(m_norm.Text.size()));
    // Written after a failure too; room keeps this byte free, so the index is within the buffer.
    m_buffer[size_t(m_write)] = Token::End;
    // Translates the place in the normalised text to a position in the input that counts from 1.
    // In "a >= 5" the digit has place 2 and origin 5, and is reported as 6.
    if (m_errorPlace >= 0)
        m_errorPos = m_norm.Origin[size_t(m_errorPlace)] + 1;
}

// The first error wins. Callers may therefore report a general error after a more exact one
// without overwriting it. The detail is filled only when detailEnd lies behind place.
void TExpressionCompiler::fail(int code, int place, int detailEnd)
{
    if (m_error != 0)
        return;
    m_error = code;
    m_errorPlace = place;
    if (detailEnd > place)
        m_errorDetail = Cp1252::toUnicode(QByteArray(m_s + place, detailEnd - place));
}

void TExpressionCompiler::clearError()
{
    m_error = 0;
    // -1 stands for no place, so attempt leaves m_errorPos at 0.
    m_errorPlace = -1;
    m_errorDetail.clear();
}

// --- writing -----------------------------------------------------------------------------

bool TExpressionCompiler::room(int bytes)
{
    // one byte stays free for the terminating 0
    if (m_write + bytes <= TokenBufferSize - 1) {
        // Records the furthest write, not the current end. The two differ when compileCondition
        // goes back and writes a shorter second version.
        m_peak = std::max(m_peak, m_write + bytes);
        return true;
    }
    // Counted apart from the error, because compileCondition may clear the error and compilePart
    // must still learn that space ran out within the part.
    ++m_programFullCount;
    fail(ExprError::ProgramFull, m_place);
    return false;
}

// Does nothing after an error, which is why callers can emit without checking first.
void TExpressionCompiler::emit(std::uint8_t code)
{
    if (failed() || !room(1))
        return;
    m_buffer[size_t(m_write++)] = code;
}

// Takes 9 bytes: the code and the 8 raw bytes of the double. compileFunction relies on this length
// to recognise a constant bit number. memcpy is needed because the place need not be aligned.
void TExpressionCompiler::emitNumber(double value)
{
    if (failed() || !room(9))
        return;
    m_buffer[size_t(m_write)] = Token::Number;
    std::memcpy(&m_buffer[size_t(m_write) + 1], &value, 8);
    m_write += 9;
}

void TExpressionCompiler::emitInteger(std::int32_t value)
{
    if (failed() || !room(5))
        return;
    m_buffer[size_t(m_write)] = Token::Integer;
    std::memcpy(&m_buffer[size_t(m_write) + 1], &value, 4);
    m_write += 5;
}

// Writes the code, the length as two bytes with the low one first, the characters and a 0. The
// text ab takes 6 bytes: code, 2, 0, a, b, 0.
void TExpressionCompiler::emitText(int begin, int end)
{
    const int n = end - begin;
    if (failed() || !room(n + 4))
        return;
    std::uint8_t *p = &m_buffer[size_t(m_write)];
    p[0] = Token::Text;
    p[1] = std::uint8_t(n & 0xff);
    p[2] = std::uint8_t(n >> 8);
    std::memcpy(p + 3, m_s + begin, size_t(n));
    p[3 + n] = 0;
    m_write += n + 4;
}

// --- scanning ----------------------------------------------------------------------------
// A part of the text always begins and ends outside quotes, braces and the brackets around
// it, so the places prepare found serve every part: a scan steps over a bracketed, quoted or
// braced piece at once and gives up where that piece would close outside the part.

int TExpressionCompiler::matchClose(int open, int e) const
{
    ++m_steps;
    const int close = m_close[size_t(open)];
    // A bracket that closes behind the part counts as unclosed for this part.
    return close >= 0 && close < e ? close : -1;
}

// Returns the first place in the part where one of chars stands outside brackets, quotes and
// braces, or -1. For "," in "f(a,b),c" it jumps from place 1 to 5 and returns 6.
int TExpressionCompiler::findTopLevel(int b, int e, const char *chars) const
{
    for (int i = b; i < e; ++i) {
        ++m_steps;
        const char c = m_s[i];
        if (c == '"' || c == '\'' || c == '{' || c == '(') {
            const int close = m_close[size_t(i)];
            if (close < 0 || close >= e)
                return -1;
            i = close;
        } else if (isIn(chars, c)) {
            return i;
        }
    }
    return -1;
}

// Compares only the beginning of the part. The "(" that belongs to most names in the table keeps
// "sqr(" and "sqrt(" apart.
bool TExpressionCompiler::startsWithName(int b, int e, const char *name) const
{
    const int n = int(std::strlen(name));
    if (e - b < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (asciiLower(m_s[b + i]) != asciiLower(name[i]))
            return false;
    }
    return true;
}

// The grammar must match as well as the name, which is how "if(" leads to a different operation in
// numeric, text and boolean parts.
const TExpressionCompiler::FunctionDef *TExpressionCompiler::findFunction(int b, int e,
                                                                          Grammar grammar) const
{
    std::size_t count = 0;
    const FunctionDef *table = functionTable(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].grammar == grammar && startsWithName(b, e, table[i].name))
            return &table[i];
    }
    return nullptr;
}

// A number written in the expression: the plain conversion of "0" and the text, else the
// tolerant one with the user's separators.
bool TExpressionCompiler::readConstant(int b, int e, double &value) const
{
    QByteArray text;
    text.reserve(e - b + 1);
    // With the "0" in front a signed constant cannot pass the plain conversion: "-5" becomes "0-5"
    // and is left to ParseFloat.
    text.append('0');
    text.append(m_s + b, e - b);
    if (standardToDouble(text.constData(), int(text.size()), value))
        return true;
    try {
        const double v = ParseFloat(Cp1252::toUnicode(QByteArray(m_s + b, e - b)));
        // The tolerant conversion must keep the same rule as the plain one: no infinity and no NaN
        // reaches the program.
        if (!std::isfinite(v))
            return false;
        value = v;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// --- grammars ----------------------------------------------------------------------------

void TExpressionCompiler::compileGrammar(Grammar grammar, int b, int e)
{
    switch (grammar) {
    case gNumeric:
        compileSum(b, e);
        break;
    case gText:
        compileConcat(b, e);
        break;
    case gBoolean:
        compileChain(b, e);
        break;
    }
}

std::size_t TExpressionCompiler::PartKeyHash::operator()(const PartKey &k) const
{
    // Begin and end fill the two halves of the key. The shift by two leaves room for the grammar
    // beside the start, and the last step brings high bits down to where they help to choose a
    // bucket.
    std::uint64_t h = std::uint64_t(std::uint32_t(k.b)) << 32 | std::uint32_t(k.e);
    h ^= (std::uint64_t(std::uint32_t(k.start)) << 2 | std::uint32_t(k.grammar)) *
         0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
}

// Each part is compiled once per compilation. Its outcome depends on nothing but the part,
// the grammar, the room left in the program and the nesting around it, so it is replayed
// wherever the program still has room for the part's furthest write and the nesting limit
// is not reached; a part that ran out of room is replayed only at the same write position.
void TExpressionCompiler::compilePart(Grammar grammar, int b, int e)
{
    ++m_steps;
    const int start = m_write;
    // With an error already set the outcome would not be the part's own, so it is neither looked
    // up nor stored.
    const bool fresh = !failed() && !m_nestingExceeded;
    if (fresh) {
        // A start of -1 marks an outcome that holds at any write position; the second lookup finds
        // one that ran out of room at exactly this position.
        auto found = m_parts.find(PartKey{int(grammar), b, e, -1});
        if (found == m_parts.end())
            found = m_parts.find(PartKey{int(grammar), b, e, start});
        if (found != m_parts.end() && replayPart(found->second))
            return;
    }
    const int outerPeak = m_peak;
    const int outerMaxDepth = m_maxDepth;
    const int outerFull = m_programFullCount;
    // Peak and depth begin anew here so that they measure this part alone; they are merged back
    // into the outer values below.
    m_peak = start;
    m_maxDepth = m_depth;
    switch (grammar) {
    case gNumeric:
        compileSumOnce(b, e);
        break;
    case gText:
        compileConcatOnce(b, e);
        break;
    case gBoolean:
        compileChainOnce(b, e);
        break;
    }
    PartOutcome outcome;
    outcome.peak = m_peak - start;
    outcome.depth = m_maxDepth - m_depth;
    outcome.programFull = m_programFullCount != outerFull;
    m_peak = std::max(outerPeak, m_peak);
    m_maxDepth = std::max(outerMaxDepth, m_maxDepth);
    // An outcome that hit the nesting limit depends on the brackets around the part and must not
    // be replayed elsewhere.
    if (!fresh || m_nestingExceeded)
        return;
    outcome.bytesAt = int(m_partBytes.size());
    outcome.bytesLength = m_write - start;
    // The bytes are copied out because the buffer is overwritten by later parts and attempts.
    // Failed parts are stored too, so their errors are not worked out again.
    m_partBytes.insert(m_partBytes.end(), m_buffer.begin() + start, m_buffer.begin() + m_write);
    outcome.error = m_error;
    outcome.errorPlace = m_errorPlace;
    outcome.errorDetail = m_errorDetail;
    outcome.placeAfter = m_place;
    m_parts.emplace(PartKey{int(grammar), b, e, outcome.programFull ? start : -1},
                    std::move(outcome));
}

// Returns false when the stored outcome might not hold here. compilePart then compiles the part
// normally and meets the limit at the exact place.
bool TExpressionCompiler::replayPart(const PartOutcome &outcome)
{
    if (m_depth + outcome.depth > NestingLimit)
        return false;
    // Tests the furthest write, not the final length: a part that ends with 12 bytes but reached
    // 30 on the way needs room for 30.
    if (!outcome.programFull && m_write + outcome.peak > TokenBufferSize - 1)
        return false;
    const int start = m_write;
    if (outcome.bytesLength > 0)
        std::memcpy(&m_buffer[size_t(start)], m_partBytes.data() + outcome.bytesAt,
                    size_t(outcome.bytesLength));
    m_write += outcome.bytesLength;
    m_peak = std::max(m_peak, start + outcome.peak);
    m_maxDepth = std::max(m_maxDepth, m_depth + outcome.depth);
    // Passed on so that the enclosing part is also stored for its own write position only.
    if (outcome.programFull)
        ++m_programFullCount;
    m_error = outcome.error;
    m_errorPlace = outcome.errorPlace;
    m_errorDetail = outcome.errorDetail;
    m_place = outcome.placeAfter;
    return true;
}

// Opens one level of brackets or of a function's arguments; beyond the limit the
// compilation ends with error 19.
struct TExpressionCompiler::Nesting
{
    // The flag for exceeded nesting is not taken back when the level closes; it lasts until
    // prepare, so that no second try of a part and no further grammar hides it.
    Nesting(TExpressionCompiler &compiler, int place) : c(compiler)
    {
        ++c.m_depth;
        c.m_maxDepth = std::max(c.m_maxDepth, c.m_depth);
        if (c.m_depth > NestingLimit) {
            c.m_nestingExceeded = true;
            c.fail(ExprError::ProgramFull, place);
        }
    }
    ~Nesting() { --c.m_depth; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;
    bool Ok() const { return !c.m_nestingExceeded; }

    TExpressionCompiler &c;
};

// Terms split at "+" and "-", combined from the left. A "-" at the start or behind another
// operator is the sign of the operand after it; the sign of an exponent ("1E-5") belongs
// to its number.
void TExpressionCompiler::compileSumOnce(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    // Fails early for something like "a=b", which lets CompileExpression move on to the other
    // grammars.
    if (findTopLevel(b, e, kNumericForeign) >= 0) {
        fail(ExprError::BadOperator, b);
        return;
    }
    // The sign belongs to a number only if digits stand before the "e" and reach back to the start
    // of the part or to an operator. "1E-5" is one number, but "x1e-5" is x1e minus 5, because the
    // digits end at a letter.
    auto isExponentSign = [&](int i) {
        if (i - 1 <= b || (m_s[i - 1] != 'e' && m_s[i - 1] != 'E') || i + 1 >= e ||
            !isDigit(m_s[i + 1]))
            return false;
        int j = i - 2;
        bool digit = false;
        while (j >= b && (isDigit(m_s[j]) || m_s[j] == '.')) {
            digit = digit || isDigit(m_s[j]);
            --j;
        }
        return digit && (j < b || isIn("+-*/", m_s[j]));
    };
    int termStart = b;
    // An operator waits here until the term behind it is written: "a-b+c" becomes a, b, Subtract,
    // c, Add.
    std::uint8_t pending = 0;
    for (int from = b;;) {
        const int i = findTopLevel(from, e, "+-");
        if (i < 0)
            break;
        // Only the search moves on; termStart stays, so a sign remains inside its term and "2*-3"
        // reaches compileTerm whole.
        from = i + 1;
        const char c = m_s[i];
        // At the start or behind an operator there is no left operand. A "-" is then a sign, while
        // "+" is refused, also at the very beginning.
        if (i == b || isIn("+-*/", m_s[i - 1])) {
            if (c == '+') {
                fail(ExprError::DoubleOperator, i);
                return;
            }
            continue; // a sign
        }
        if (isExponentSign(i))
            continue;
        compileTerm(termStart, i);
        if (failed())
            return;
        if (pending)
            emit(pending);
        pending = c == '+' ? Token::Add : Token::Subtract;
        termStart = i + 1;
    }
    compileTerm(termStart, e);
    if (pending)
        emit(pending);
}

// "*" binds first, then "/", each at its first place: a/b/c is a/(b/c).
void TExpressionCompiler::compileTerm(int b, int e)
{
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    // The operator split first is carried out last. So "a/b*c" is (a/b)*c, and 8/4/2 gives 8/(4/2)
    // = 4. Changing the order of the two searches changes the results of existing formulas.
    int k = findTopLevel(b, e, "*");
    if (k < 0)
        k = findTopLevel(b, e, "/");
    if (k < 0) {
        compileNumericOperand(b, e);
        return;
    }
    compileTerm(b, k);
    if (failed())
        return;
    compileTerm(k + 1, e);
    emit(m_s[k] == '*' ? Token::Multiply : Token::Divide);
}

void TExpressionCompiler::compileNumericOperand(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    // Each "-" negates the operand behind it: the signs are counted, not nested.
    int signs = 0;
    // The check on b + 1 keeps at least one character behind the signs, so m_s[b] stays inside the
    // part. Counting avoids one recursion for each sign.
    while (m_s[b] == '-') {
        ++m_steps;
        if (b + 1 >= e) {
            fail(ExprError::SignWithoutOperand, b);
            return;
        }
        ++signs;
        m_place = ++b;
    }
    compileUnsignedOperand(b, e);
    for (; signs > 0 && !failed(); --signs)
        emit(Token::Negate);
}

// Expects a part that is not empty and has no leading "-". The number test comes before the names,
// so a name that starts with a digit or a point is never looked up.
void TExpressionCompiler::compileUnsignedOperand(int b, int e)
{
    const char c = m_s[b];
    if (c == '+') {
        fail(ExprError::DoubleOperator, b);
        return;
    }
    if (c == '(') {
        const int k = matchClose(b, e);
        // The bracket has to span the whole operand; "(a)b" closes too early and is a wrong
        // operator.
        if (k != e - 1) {
            fail(k < 0 ? ExprError::MissingParenthesis : ExprError::BadOperator, b);
            return;
        }
        const Nesting nesting(*this, b);
        if (nesting.Ok())
            compileSum(b + 1, k);
        return;
    }
    if (isDigit(c) || c == '.') {
        double value = 0;
        if (!readConstant(b, e, value)) {
            fail(ExprError::BadConstant, b);
            return;
        }
        emitNumber(value);
        return;
    }
    if (const FunctionDef *f = findFunction(b, e, gNumeric)) {
        const int end = compileFunction(b, e, *f);
        if (!failed() && end != e)
            fail(ExprError::BadOperator, b);
        return;
    }
    compileVariable(b, e, gNumeric);
}

// Operands joined by "+", each a literal, a group, a function or a variable, each with an
// optional cut.
void TExpressionCompiler::compileConcatOnce(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    bool first = true;
    for (int start = b;;) {
        const int i = findTopLevel(start, e, "+");
        // Nothing stands before this "+", as in "+a" or "a++b". A "+" at the end is caught instead
        // as an empty operand on the next pass.
        if (i == start) {
            fail(ExprError::DoubleOperator, i);
            return;
        }
        compileTextOperand(start, i < 0 ? e : i);
        if (failed())
            return;
        if (!first)
            emit(Token::Concat);
        first = false;
        if (i < 0)
            return;
        start = i + 1;
    }
}

void TExpressionCompiler::compileTextOperand(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    const char c = m_s[b];
    if (c == '"' || c == '\'') {
        const void *q = std::memchr(m_s + b + 1, c, size_t(e - b - 1));
        if (!q) {
            fail(ExprError::MissingQuote, b);
            return;
        }
        const int close = int(static_cast<const char *>(q) - m_s);
        emitText(b + 1, close);
        compileCutAndEnd(close + 1, e, b);
        return;
    }
    if (c == '(') {
        const int k = matchClose(b, e);
        if (k < 0) {
            fail(ExprError::MissingParenthesis, b);
            return;
        }
        const Nesting nesting(*this, b);
        if (!nesting.Ok())
            return;
        compileConcat(b + 1, k);
        // The cut applies to the result of the whole group, so "(a+b)[1..3]" cuts the joined text.
        compileCutAndEnd(k + 1, e, b);
        return;
    }
    if (c == '+') {
        fail(ExprError::DoubleOperator, b);
        return;
    }
    if (const FunctionDef *f = findFunction(b, e, gText)) {
        const int end = compileFunction(b, e, *f);
        if (!f->alone)
            compileCutAndEnd(end, e, b);
        return;
    }
    compileVariable(b, e, gText);
}

// [n], [a..b], [..b], [a..], [a..0]: start and count as integer literals, then the cut.
void TExpressionCompiler::compileCutAndEnd(int p, int e, int operandStart)
{
    // A part that ends right behind its operand has no cut, and nothing is written.
    if (failed() || p >= e)
        return;
    if (m_s[p] != '[') {
        fail(ExprError::BadOperator, operandStart);
        return;
    }
    const void *qp = std::memchr(m_s + p + 1, ']', size_t(e - p - 1));
    if (!qp) {
        fail(ExprError::BadCut, p);
        return;
    }
    const int q = int(static_cast<const char *>(qp) - m_s);
    int dots = -1;
    for (int i = p + 1; i + 1 < q; ++i) {
        if (m_s[i] == '.' && m_s[i + 1] == '.') {
            dots = i;
            break;
        }
    }
    // A single number keeps the count of 1, so [3] gives start 3 and count 1. In a range without a
    // lower bound the start of 1 stays, so [..5] gives 1 and 5.
    std::int32_t start = 1, count = 1;
    if (dots < 0) {
        if (!parseInt32(m_s + p + 1, q - p - 1, start)) {
            fail(ExprError::BadCut, p);
            return;
        }
    } else {
        if (dots > p + 1 && !parseInt32(m_s + p + 1, dots - p - 1, start)) {
            fail(ExprError::BadCut, p);
            return;
        }
        // the upper bound runs up to the first character that is no digit, sign or point
        const int u = dots + 2;
        int j = u;
        while (j < q && (isDigit(m_s[j]) || isIn("+-.", m_s[j])))
            ++j;
        std::int32_t upper = 0;
        // An empty upper bound is allowed and leaves upper at 0; any foreign character before "]"
        // is an error.
        if (j != q || (j > u && !parseInt32(m_s + u, j - u, upper))) {
            fail(ExprError::BadCut, p);
            return;
        }
        // The program holds a count and not an end: [2..5] gives 5 - 2 + 1 = 4. An upper bound of
        // 0 or none gives 999. The difference is formed in 64 bits because a negative start could
        // overflow 32.
        count = upper == 0 ? 999 : std::int32_t(qint64(upper) - start + 1);
    }
    emitInteger(start);
    emitInteger(count);
    emit(Token::Cut);
    if (q + 1 != e)
        fail(ExprError::BadOperator, operandStart);
}

// Conditions joined by "&" and "\", one rank, from the left; no short cut.
void TExpressionCompiler::compileChainOnce(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    if (findTopLevel(b, e, ",") >= 0) {
        fail(ExprError::BadOperator, b);
        return;
    }
    // Works like the pending operator of a sum: "a\b&c" becomes a, b, Or, c, And, which is
    // (a\b)&c.
    std::uint8_t pending = 0;
    for (int start = b;;) {
        const int i = findTopLevel(start, e, "&\\");
        compileCondition(start, i < 0 ? e : i);
        if (failed())
            return;
        if (pending)
            emit(pending);
        if (i < 0)
            return;
        pending = m_s[i] == '&' ? Token::And : Token::Or;
        start = i + 1;
    }
}

void TExpressionCompiler::compileCondition(int b, int e)
{
    m_place = b;
    if (b >= e) {
        fail(ExprError::Empty, b);
        return;
    }
    if (m_s[b] == '+') {
        fail(ExprError::DoubleOperator, b);
        return;
    }
    // Looked for before brackets and functions, so "(a+1)=2" is a comparison and not a group.
    const int k = findTopLevel(b, e, kComparisons);
    if (k >= 0) {
        std::int32_t kind = ckEqual;
        switch (m_s[k]) {
        case '<':
            kind = ckLess;
            break;
        case '>':
            kind = ckGreater;
            break;
        case '#':
            kind = ckUnequal;
            break;
        case NormalizedLessEqual:
            kind = ckLessEqual;
            break;
        case NormalizedGreaterEqual:
            kind = ckGreaterEqual;
            break;
        default:
            break;
        }
        const int mark = m_write;
        compileSum(b, k);
        if (!failed())
            compileSum(k + 1, e);
        std::uint8_t code = Token::CompareNumbers;
        // Both sides are tried as numbers first. If either fails, the write position goes back to
        // the mark and both are compiled again as texts; if that fails too, the error from the
        // text version remains. Exceeded nesting is not retried.
        if (failed() && !m_nestingExceeded) {
            clearError();
            m_write = mark;
            compileConcat(b, k);
            if (!failed())
                compileConcat(k + 1, e);
            code = Token::CompareTexts;
        }
        // The kind of comparison goes into the program as an integer behind both sides and before
        // the operation.
        emitInteger(kind);
        emit(code);
        return;
    }
    if (m_s[b] == '(' && matchClose(b, e) == e - 1) {
        const Nesting nesting(*this, b);
        if (nesting.Ok())
            compileChain(b + 1, e - 1);
        return;
    }
    // Behind the group test, a closing bracket at the end can only belong to a function, so an
    // unknown name is reported as a function with the whole condition as detail.
    if (m_s[e - 1] == ')') {
        const FunctionDef *f = findFunction(b, e, gBoolean);
        if (!f) {
            fail(ExprError::UnknownFunction, b, e);
            return;
        }
        const int end = compileFunction(b, e, *f);
        if (!failed() && end != e)
            fail(ExprError::BadOperator, b);
        return;
    }
    if (startsWithName(b, e, "true")) {
        emit(Token::True);
        return;
    }
    if (startsWithName(b, e, "false")) {
        emit(Token::False);
        return;
    }
    compileVariable(b, e, gBoolean);
}

// The arguments in the order written, each in its grammar, then the function's code.
// Returns the place behind the closing parenthesis.
int TExpressionCompiler::compileFunction(int b, int e, const FunctionDef &f)
{
    if (f.alone) {
        if (f.special == FunctionDef::Pi)
            emitNumber(3.1415927654);
        else if (f.special == FunctionDef::Euler)
            emitNumber(2.718282);
        else
            emit(f.code);
        return e;
    }
    // The table name includes its "(", so "sin(" at place 0 puts the bracket at 0 + 4 - 1 = 3.
    const int open = b + int(std::strlen(f.name)) - 1;
    const int close = matchClose(open, e);
    if (close < 0) {
        fail(ExprError::MissingParenthesis, b);
        return e;
    }
    const Nesting nesting(*this, b);
    if (!nesting.Ok())
        return e;
    const int argCount = int(std::strlen(f.args));
    // Three slots are enough because no args string in the table is longer; a function with four
    // arguments needs larger arrays here.
    double constants[3] = {0, 0, 0};
    int argStart[3] = {0, 0, 0};
    int p = open + 1;
    for (int i = 0; i < argCount; ++i) {
        int end = close;
        // The last argument runs to the closing bracket without a search for a comma, so further
        // commas are left to its own grammar.
        if (i < argCount - 1) {
            end = findTopLevel(p, close, ",");
            if (end < 0) {
                fail(ExprError::MissingParameter, b);
                return e;
            }
        }
        argStart[i] = p;
        const int mark = m_write;
        if (p == end) {
            // For Sum the empty argument counts as a missing parameter, which CompileExpression
            // accepts as a sign of a numeric expression.
            fail(f.special == FunctionDef::Sum ? ExprError::MissingParameter : ExprError::Empty, p);
        } else {
            switch (f.args[i]) {
            case 'N':
                compileSum(p, end);
                break;
            case 'S':
                compileConcat(p, end);
                break;
            case 'B':
                compileChain(p, end);
                break;
            default:
                // A constant argument writes nothing yet. The limit makes sure that the truncated
                // value fits into 32 bits further down.
                if (!readConstant(p, end, constants[i]) ||
                    std::abs(constants[i]) > double(INT32_MAX))
                    fail(ExprError::BadConstant, p);
                break;
            }
        }
        // The error is set directly because fail would keep the first one. As a missing parameter
        // it settles the kind: a Replace with an empty first argument is reported as a text
        // expression.
        if (failed() && !m_nestingExceeded && (f.remapMask & (1u << i))) {
            m_error = ExprError::MissingParameter;
            m_errorPlace = p;
            m_errorDetail.clear();
        }
        if (failed())
            return e;
        if (f.special == FunctionDef::BitSet && i == 1) {
            // a constant bit number is checked now, any other when the program runs
            double bit = 0;
            bool constant = false;
            // The bytes written since mark show whether the argument is a constant: 9 are a single
            // Number token, 10 are a Number followed by Negate.
            if (m_write - mark == 9 && m_buffer[size_t(mark)] == Token::Number) {
                std::memcpy(&bit, &m_buffer[size_t(mark) + 1], 8);
                constant = true;
            } else if (m_write - mark == 10 && m_buffer[size_t(mark)] == Token::Number &&
                       m_buffer[size_t(mark) + 9] == Token::Negate) {
                std::memcpy(&bit, &m_buffer[size_t(mark) + 1], 8);
                bit = -bit;
                constant = true;
            }
            // The rounded value is tested, so 31.4 passes as 31 and -0.4 as 0. For an argument
            // that is not constant, bit is 0 and the result is ignored.
            const double rounded = std::nearbyint(bit);
            if (constant && (rounded < 0 || rounded > 31)) {
                fail(ExprError::ParameterRange, p);
                return e;
            }
        }
        p = end + 1;
    }
    if (f.special == FunctionDef::Str || f.special == FunctionDef::IStr) {
        const auto width = std::int32_t(std::trunc(constants[1]));
        const auto decimals =
            f.special == FunctionDef::Str ? std::int32_t(std::trunc(constants[2])) : 0;
        if (decimals < 0) {
            fail(ExprError::ParameterRange, argStart[2]);
            return e;
        }
        // With decimals the width must also hold the point and one digit before it: 2 decimals
        // need at least 4, as in "1.23". Without decimals 1 is enough.
        if (decimals == 0 ? width < 1 : width <= decimals + 1) {
            fail(ExprError::WidthTooSmall, argStart[1]);
            return e;
        }
        // Behind the value already written come first the decimals and then the width; this order
        // differs from that of the arguments in the text.
        emitInteger(decimals);
        emitInteger(width);
    }
    emit(f.code);
    return close + 1;
}

// Last choice for an operand: whatever is no literal, group or function is looked up as a
// variable. A negative position means unknown.
void TExpressionCompiler::compileVariable(int b, int e, Grammar grammar)
{
    m_place = b;
    int k = findTopLevel(b, e, grammar == gBoolean ? kNameEndBoolean : kNameEndNumericText);
    if (k < 0)
        k = e;
    const QString name = Cp1252::toUnicode(QByteArray(m_s + b, k - b));
    TExpressionResults typ = erNone;
    const int pos = m_variables ? m_variables->LookupVariable(name, typ) : -1;
    // Written before the checks, so a full program is reported ahead of an unknown name or a wrong
    // type.
    emitInteger(pos);
    emit(grammar == gNumeric ? Token::NumberVariable
         : grammar == gText  ? Token::TextVariable
                             : Token::BooleanVariable);
    if (pos < 0) {
        // Only a name in braces is surely meant as a variable; a bare word could be a mistyped
        // function and is reported as one.
        fail(m_s[b] == '{' ? ExprError::UnknownVariable : ExprError::UnknownFunction, b, e);
        return;
    }
    // Without strict the grammar alone decides which token is written, and the type found by the
    // lookup is not compared with it.
    if (m_strict) {
        if (grammar == gNumeric && typ != erDouble) {
            fail(ExprError::NotNumeric, b, e);
            return;
        }
        if (grammar == gText && typ != erString) {
            fail(ExprError::NotString, b, e);
            return;
        }
        if (grammar == gBoolean && typ != erBoolean) {
            fail(ExprError::NotBoolean, b, e);
            return;
        }
    }
    if (grammar == gText)
        compileCutAndEnd(k, e, b);
    else if (k != e)
        fail(ExprError::BadOperator, b);
}

// findFunction takes the first entry that fits, so within one grammar a name that begins another
// must not stand before it. An entry not marked alone needs its "(" at the end of the name,
// because compileFunction finds the bracket through the length of the name.
const TExpressionCompiler::FunctionDef *TExpressionCompiler::functionTable(std::size_t &count)
{
    using F = TExpressionCompiler::FunctionDef;
    constexpr auto N = TExpressionCompiler::gNumeric;
    constexpr auto S = TExpressionCompiler::gText;
    constexpr auto B = TExpressionCompiler::gBoolean;
    static const F table[] = {
        // numbers
        {"PI()", N, 0, "", true, 0, F::Pi},
        {"E()", N, 0, "", true, 0, F::Euler},
        {"sin(", N, Token::Sin, "N", false, 0, F::None},
        {"cos(", N, Token::Cos, "N", false, 0, F::None},
        {"tan(", N, Token::Tan, "N", false, 0, F::None},
        {"sqr(", N, Token::Sqr, "N", false, 0, F::None},
        {"sqrt(", N, Token::Sqrt, "N", false, 0, F::None},
        {"abs(", N, Token::Abs, "N", false, 0, F::None},
        {"sgn(", N, Token::Sgn, "N", false, 0, F::None},
        {"positive(", N, Token::Positive, "N", false, 0, F::None},
        {"negative(", N, Token::Negative, "N", false, 0, F::None},
        {"round(", N, Token::Round, "N", false, 0, F::None},
        {"trunc(", N, Token::Trunc, "N", false, 0, F::None},
        {"Ord(", N, Token::Ord, "S", false, 0, F::None},
        {"BtoN(", N, Token::BtoN, "B", false, 0, F::None},
        {"Length(", N, Token::Length, "S", false, 0, F::None},
        {"AddWeek(", N, Token::AddWeek, "NN", false, 0, F::None},
        {"SubWeek(", N, Token::SubWeek, "NN", false, 0, F::None},
        {"AddMonth(", N, Token::AddMonth, "NN", false, 0, F::None},
        {"SubMonth(", N, Token::SubMonth, "NN", false, 0, F::None},
        {"Value(", N, Token::Value, "S", false, 0, F::None},
        {"Val(", N, Token::Val, "S", false, 0, F::None},
        {"if(", N, Token::IfNumber, "BNN", false, 0, F::None},
        {"sum(", N, Token::Sum, "S", false, 0, F::Sum},
        // texts
        {"Date", S, Token::Date, "", true, 0, F::None},
        {"Heute", S, Token::Date, "", true, 0, F::None},
        {"Time", S, Token::Time, "", true, 0, F::None},
        {"upper(", S, Token::Upper, "S", false, 0, F::None},
        {"lower(", S, Token::Lower, "S", false, 0, F::None},
        {"Trim(", S, Token::Trim, "S", false, 0, F::None},
        {"lTrim(", S, Token::LTrim, "S", false, 0, F::None},
        {"lStripN(", S, Token::LStripN, "S", false, 0, F::None},
        {"Digits(", S, Token::Digits, "S", false, 0, F::None},
        {"BtoS(", S, Token::BtoS, "B", false, 0, F::None},
        {"BtoSe(", S, Token::BtoSe, "B", false, 0, F::None},
        {"IF(", S, Token::IfText, "BSS", false, 0, F::None},
        {"Str(", S, Token::FormatNumber, "NCC", false, 0, F::Str},
        {"IStr(", S, Token::FormatNumber, "NC", false, 0, F::IStr},
        {"Replace(", S, Token::Replace, "SSS", false, 0b011, F::None},
        {"Erase(", S, Token::Erase, "SS", false, 0b001, F::None},
        {"Rep(", S, Token::Rep, "SN", false, 0b001, F::None},
        // truth values
        {"not(", B, Token::Not, "B", false, 0, F::None},
        {"even(", B, Token::Even, "N", false, 0, F::None},
        {"odd(", B, Token::Odd, "N", false, 0, F::None},
        {"if(", B, Token::IfBoolean, "BBB", false, 0, F::None},
        {"In(", B, Token::In, "SS", false, 0, F::None},
        {"Range(", B, Token::Range, "NNN", false, 0, F::None},
        {"BitSet(", B, Token::BitSet, "NN", false, 0, F::BitSet},
    };
    count = sizeof table / sizeof table[0];
    return table;
}

/*
 * Runs compiled expressions on a byte stack. Prepare decodes a program once into operations, each
 * a handler address with an inline value; ExecPrepared jumps through them, and execOther does the
 * less frequent work through a Machine. A number takes 8 bytes on the stack, a text its
 * characters, a 0 and a 4-byte length on top; no entry carries its type, so an operation must pop
 * just what was pushed. Faults raise EExecFunction, while an undefined variable or a bit number
 * out of range only sets the returned status. The StackResult functions read the bottom entry
 * after a run.
 */
#include "expression/uExecFunc.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/OwnedList.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

#define MORVEK_ALWAYS_INLINE __attribute__((always_inline))

namespace {

// Evaluators of several threads may overflow at once: one of them shows the box.
struct TOverflowNotice
{
    std::atomic<bool> shown{false};
    void Reset() { shown.store(false); }
};

std::atomic<bool> &overflowShown()
{
    return RunState<TOverflowNotice>().shown;
}

[[noreturn]] void fault()
{
    throw EExecFunction(ExprError::RunTimeFault,
                        ExpressionErrorText(ExprError::RunTimeFault).trimmed());
}

[[noreturn]] void overflow()
{
    const QString text = u"ExecFunction: Stack overflow"_s;
    TraceMsg(tkError, 0, text);
    // exchange returns the old value, so of several threads that overflow together just the one
    // that finds false shows the box; the trace and the exception come with each overflow.
    if (!overflowShown().exchange(true))
        MessageDlg(text, mtError, mbOK);
    throw EExecFunction(ExprError::ProgramFull, text);
}

// A result that is not finite is a fault unless an operand brought the NaN or infinity.
inline double checked(double r, double a, double b)
{
    if (std::isfinite(r)) [[likely]]
        return r;
    // A NaN needs a NaN operand to pass, an infinity an infinite one. So 1e308 * 10 is a fault,
    // infinity + 1 stays infinite, and infinity - infinity is a fault, since its NaN came from no
    // NaN operand.
    const bool fromOperands =
        std::isnan(r) ? (std::isnan(a) || std::isnan(b)) : (std::isinf(a) || std::isinf(b));
    if (!fromOperands)
        fault();
    return r;
}

inline double checked(double r, double a)
{
    return checked(r, a, a);
}

// As a double this is 2^63. The tests use a strict less-than, so the largest value let through is
// 2^63 - 1024, which still fits a qint64; -2^63 is refused too.
constexpr double kInt64Limit = 9223372036854775807.0;

// Halves to the even neighbour, as the default rounding of the arithmetic does: adding
// and taking away 2^52 leaves no fraction. Numbers from 2^52 on have none anyway.
inline double roundHalfEven(double a)
{
    constexpr double two52 = 4503599627370496.0;
    const double m = std::abs(a);
    // Works on the magnitude and puts the sign back: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, and
    // -0.3 gives negative zero.
    return m < two52 ? std::copysign((m + two52) - two52, a) : a;
}

// NaN and values beyond 64 bits are a fault.
inline qint64 roundChecked(double a)
{
    // Written as a negation because any comparison with NaN is false: testing for >= would let a
    // NaN through to the cast, whose result is undefined then.
    if (!(std::abs(a) < kInt64Limit))
        fault();
    return qint64(roundHalfEven(a));
}

inline qint64 truncChecked(double a)
{
    if (!(std::abs(a) < kInt64Limit))
        fault();
    return qint64(a);
}

// "&", "\" and "not" look at the integer part.
inline bool truthOf(double a)
{
    if (!(std::abs(a) < kInt64Limit))
        fault();
    return a >= 1 || a <= -1;
}

inline void noNaN(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        fault();
}

// Weeks and months are 32-bit integers; the arithmetic wraps as theirs did.
inline std::int32_t int32Of(double a)
{
    // Rounds first, then keeps the low 32 bits: 4294967301 (2^32 + 5) gives 5.
    return std::int32_t(std::uint32_t(std::uint64_t(roundChecked(a))));
}
inline std::int32_t wrap32(qint64 v)
{
    return std::int32_t(std::uint32_t(std::uint64_t(v)));
}

bool compareResult(int kind, int cmp)
{
    switch (kind) {
    case ckEqual:
        return cmp == 0;
    case ckLess:
        return cmp < 0;
    case ckGreater:
        return cmp > 0;
    case ckUnequal:
        return cmp != 0;
    case ckLessEqual:
        return cmp <= 0;
    case ckGreaterEqual:
        return cmp >= 0;
    default:
        return false;
    }
}

// Upper and lower case of the 8-bit characters, from Unicode's case mapping where the
// other case exists in the code page.
struct CaseTables
{
    unsigned char upper[256];
    unsigned char lower[256];
    CaseTables()
    {
        // Both tables are indexed by the character's byte. A character without a counterpart in
        // the code page maps to itself, as µ does in upper: its capital is a Greek letter outside
        // the page.
        for (int i = 0; i < 256; ++i) {
            const QChar c = Cp1252::toUnicode(char(i));
            const QChar u = c.toUpper();
            const QChar l = c.toLower();
            upper[i] = Cp1252::canEncode(u) ? static_cast<unsigned char>(Cp1252::fromUnicode(u))
                                            : static_cast<unsigned char>(i);
            lower[i] = Cp1252::canEncode(l) ? static_cast<unsigned char>(Cp1252::fromUnicode(l))
                                            : static_cast<unsigned char>(i);
        }
    }
};

const CaseTables &caseTables()
{
    static const CaseTables tables;
    return tables;
}

// The sum of the numbers in a text: pieces cut at blanks, a trailing "-" makes a piece
// negative, "," is a decimal point; a piece that is no number adds nothing.
double sumOfText(const unsigned char *p, int n)
{
    int b = 0, e = n;
    while (b < e && p[b] < 33)
        ++b;
    while (e > b && p[e - 1] < 33)
        --e;
    double sum = 0;
    // Large enough for a whole text: a stack entry spends 5 bytes besides its characters, and
    // moving the minus to the front adds none.
    char piece[TValueStack::Size + 1];
    for (int i = b; i < e;) {
        int j = i;
        while (j < e && p[j] != ' ')
            ++j;
        int len = 0;
        // "12,50-" is read as "-12.50", so the text "3 4,5- x" sums to 3 - 4.5 = -1.5, the x
        // adding nothing.
        bool negative = j > i && p[j - 1] == '-';
        if (negative)
            piece[len++] = '-';
        for (int k = i; k < (negative ? j - 1 : j); ++k)
            piece[len++] = p[k] == ',' ? '.' : char(p[k]);
        double value = 0;
        if (PlainStrToFloat(piece, len, value))
            sum += value;
        i = j + 1;
    }
    return sum;
}

} // namespace

EExecFunction::EExecFunction(int code, QString message, SourceLocation where)
    : Exception(std::move(message), where), m_code(code)
{}

void ResetStackOverflowNotice()
{
    overflowShown().store(false);
}

QByteArrayView TValueStack::BottomText() const
{
    if (Pos < 5)
        return {};
    std::int32_t n;
    std::memcpy(&n, Data + Pos - 4, 4);
    // The top entry is also the bottom one when it uses up the stack: "abc" takes 3 + 1 + 4 bytes,
    // so Pos is 8 and 8 - 5 - 3 = 0. Going by the length keeps 0 bytes inside the text.
    if (n >= 0 && Pos - 5 - n == 0)
        return QByteArrayView(reinterpret_cast<const char *>(Data), n);
    // more than one entry left: the text at the bottom ends at its byte 0
    const void *zero = std::memchr(Data, 0, size_t(Pos));
    const auto len = zero ? static_cast<const unsigned char *>(zero) - Data : 0;
    return QByteArrayView(reinterpret_cast<const char *>(Data), len);
}

namespace {

// A text on the stack by offset and length, without its closing 0 and length bytes. It stays
// usable after popText until something is written over its bytes.
struct TextRef
{
    int start;
    int len;
};

// The stack of one run as the less frequent operations see it: they work on their own
// copy of the position and hand it back, so the main loop keeps it in a register.
struct Machine
{
    TValueStack &stack;
    unsigned char *const base;
    int pos;
    const TVariableValues *variables;
    int &status;

    static constexpr int size = TValueStack::Size;

    [[noreturn]] void overflowHere()
    {
        // Hands the position back before the exception, because this copy of it is lost then.
        stack.Pos = pos;
        overflow();
    }
    MORVEK_ALWAYS_INLINE void pushNum(double v)
    {
        if (pos > size - 8) [[unlikely]]
            overflowHere();
        std::memcpy(base + pos, &v, 8);
        pos += 8;
    }
    MORVEK_ALWAYS_INLINE double popNum()
    {
        // Too few bytes for a number: the rest is dropped and 0 taken, so a missing operand does
        // not read below the stack.
        if (pos < 8) [[unlikely]] {
            pos = 0;
            return 0;
        }
        pos -= 8;
        double v;
        std::memcpy(&v, base + pos, 8);
        return v;
    }
    MORVEK_ALWAYS_INLINE TextRef popText()
    {
        // A missing or damaged entry is read as an empty text at the current position, with
        // nothing popped.
        if (pos < 5) [[unlikely]]
            return {pos, 0};
        std::int32_t n;
        std::memcpy(&n, base + pos - 4, 4);
        const int start = pos - 5 - n;
        if (n < 0 || start < 0) [[unlikely]]
            return {pos, 0};
        // Only the position moves; the bytes stay, which lets the operations rework a text in
        // place and then close it with finishText.
        pos = start;
        return {start, n};
    }
    // The text's bytes lie at start already; adds its 0 and length.
    MORVEK_ALWAYS_INLINE void finishText(int start, int len)
    {
        // The 5 bytes are the 0 and the length. Callers that write more characters than were there
        // must check the room themselves beforehand.
        if (start + len + 5 > size) [[unlikely]]
            overflowHere();
        base[start + len] = 0;
        std::memcpy(base + start + len + 1, &len, 4);
        pos = start + len + 5;
    }
    MORVEK_ALWAYS_INLINE void pushBytes(const char *p, int n)
    {
        if (pos + n + 5 > size) [[unlikely]]
            overflowHere();
        std::memcpy(base + pos, p, size_t(n));
        finishText(pos, n);
    }
    void pushString(const QString &s)
    {
        const QByteArray bytes = Cp1252::fromUnicode(s);
        pushBytes(bytes.constData(), int(bytes.size()));
    }
    MORVEK_ALWAYS_INLINE void unary(double (*op)(double)) { pushNum(op(popNum())); }
};

// "*", "/", "+", "-" with the checks of the arithmetic.
MORVEK_ALWAYS_INLINE inline double arithmetic(std::uint8_t code, double a, double b)
{
    switch (code) {
    case Token::Multiply:
        return checked(a * b, a, b);
    case Token::Divide:
        // Needed besides checked, which would let infinity / 0 and NaN / 0 pass as coming from the
        // operands.
        if (b == 0)
            fault();
        return checked(a / b, a, b);
    case Token::Add:
        return checked(a + b, a, b);
    default:
        return checked(a - b, a, b);
    }
}

MORVEK_ALWAYS_INLINE inline const TVariableValue &variableAt(const TVariableValues *variables,
                                                             std::int32_t index, int &status)
{
    if (!variables) [[unlikely]]
        RaiseListIndexError(index);
    const std::span<const TVariableValue *const> values = variables->Values();
    CheckListIndex(index, qsizetype(values.size()));
    const TVariableValue &v = *values[size_t(index)];
    // An undefined variable does not stop the run: its value is still used, and the status keeps
    // the first finding.
    if (v.Invalid() && status == 0)
        status = ExprError::VariableUndefined;
    return v;
}

// Every operation but the arithmetic and logic of the main loop. Returns the new position.
// data: the inline data of a text literal.
[[gnu::noinline]] int execOther(std::uint8_t code, const std::uint8_t *data, TValueStack &stack,
                                int pos, const TVariableValues *variables, int &status)
{
    // m.pos is the position that counts from here on; the parameter goes stale, and the return
    // value carries the new one back to the main loop.
    Machine m{stack, stack.Data, pos, variables, status};
    unsigned char *const base = stack.Data;
    switch (code) {
    case Token::Text:
        m.pushBytes(reinterpret_cast<const char *>(data + 2), data[0] | (data[1] << 8));
        break;
    case Token::Sin:
        m.unary([](double a) { return checked(std::sin(a), a); });
        break;
    case Token::Cos:
        m.unary([](double a) { return checked(std::cos(a), a); });
        break;
    case Token::Tan:
        m.unary([](double a) {
            const double r = std::tan(a);
            return std::isfinite(r) || std::isnan(a) ? r : 0.0;
        });
        break;
    case Token::Sqr:
        m.unary([](double a) { return checked(a * a, a); });
        break;
    case Token::Sqrt:
        m.unary([](double a) { return a < 0 ? 1.0 : std::sqrt(a); });
        break;
    case Token::Abs:
        m.unary([](double a) { return std::abs(a); });
        break;
    case Token::Sgn:
        m.unary([](double a) {
            // Without this a NaN would fail both comparisons and come out as 0.
            noNaN(a, a);
            return a > 0 ? 1.0 : a < 0 ? -1.0 : 0.0;
        });
        break;
    case Token::Positive:
        m.unary([](double a) {
            noNaN(a, a);
            return a >= 0 ? a : 0.0;
        });
        break;
    case Token::Negative:
        m.unary([](double a) {
            noNaN(a, a);
            return a > 0 ? 0.0 : a;
        });
        break;
    case Token::AddWeek:
    case Token::AddMonth: {
        const std::int32_t n = int32Of(m.popNum());
        std::int32_t s = wrap32(qint64(int32Of(m.popNum())) + n);
        const int limit = code == Token::AddWeek ? 52 : 12;
        const int step = code == Token::AddWeek ? 48 : 88;
        // The last two digits are the week or month, and the step carries an excess into the year:
        // 202350 + 5 weeks is 202355, plus 48 gives 202403. Months may need several rounds: 202306
        // + 24 is 202330, then 202418, then 202506.
        while (s % 100 > limit)
            s = wrap32(qint64(s) + step);
        m.pushNum(s);
        break;
    }
    case Token::SubWeek:
    case Token::SubMonth: {
        const std::int32_t b = int32Of(m.popNum());
        const std::int32_t a = int32Of(m.popNum());
        const qint64 perYear = code == Token::SubWeek ? 52 : 12;
        // A year counts as 52 weeks or 12 months: 202403 - 202350 gives (2024 - 2023) * 52 + 3 -
        // 50 = 5. In 64 bits nothing overflows before the result is wrapped.
        m.pushNum(wrap32((qint64(a / 100) - b / 100) * perYear + a % 100 - b % 100));
        break;
    }
    case Token::Date:
        m.pushString(DateToStr(Date()));
        break;
    case Token::Time:
        m.pushString(TimeToStr(Now()));
        break;
    case Token::BtoN:
        m.unary([](double c) { return c != 0 ? 1.0 : 0.0; });
        break;
    case Token::Value:
    case Token::Val: {
        const TextRef s = m.popText();
        const QByteArray bytes(reinterpret_cast<const char *>(base + s.start), s.len);
        m.pushNum(ParseFloatOrZero(Cp1252::toUnicode(bytes)));
        break;
    }
    case Token::Length: {
        const TextRef s = m.popText();
        m.pushNum(s.len);
        break;
    }
    case Token::Concat: {
        const TextRef t = m.popText();
        const TextRef s = m.popText();
        // t lies above s, behind the 5 closing bytes of s. Moving it down over them joins the two,
        // so the result takes 5 bytes less than both entries did and cannot overflow.
        std::memmove(base + s.start + s.len, base + t.start, size_t(t.len));
        m.finishText(s.start, s.len + t.len);
        break;
    }
    case Token::Cut: {
        // Operands from the top: count, start, text. The start counts from 1.
        const qint64 count = roundChecked(m.popNum());
        qint64 start = roundChecked(m.popNum());
        const TextRef s = m.popText();
        if (start < 1)
            start = 1;
        const qint64 available = std::max<qint64>(0, s.len - (start - 1));
        const qint64 taken = std::clamp<qint64>(count, 0, available);
        // A count beyond the text pads with blanks, except 999, which takes what is there: from
        // "abcdef" at start 3, count 2 gives "cd", 6 gives "cdef" and two blanks, 999 gives
        // "cdef".
        const qint64 len = count <= 0 ? 0 : count == 999 ? taken : count;
        // Padding can make the text longer than the one popped, so the room is checked before
        // anything is written.
        if (s.start + len + 5 > Machine::size)
            m.overflowHere();
        if (taken > 0)
            std::memmove(base + s.start, base + s.start + start - 1, size_t(taken));
        if (len > taken)
            std::memset(base + s.start + taken, ' ', size_t(len - taken));
        m.finishText(s.start, int(len));
        break;
    }
    case Token::FormatNumber: {
        // The width comes off first, then the decimals, then the number; 8 and 2 make the format
        // "%8.2n".
        const qint64 width = truncChecked(m.popNum());
        const qint64 decimals = std::max<qint64>(0, truncChecked(m.popNum()));
        const double x = m.popNum();
        if (width > Machine::size)
            m.overflowHere();
        const QString format =
            u"%"_s + QString::number(width) + u'.' + QString::number(decimals) + u'n';
        m.pushString(Format(format, {x}));
        break;
    }
    case Token::Ord: {
        const TextRef s = m.popText();
        m.pushNum(s.len > 0 ? base[s.start] : 0);
        break;
    }
    case Token::Upper:
    case Token::Lower: {
        const TextRef s = m.popText();
        const unsigned char *table = code == Token::Upper ? caseTables().upper : caseTables().lower;
        for (int i = 0; i < s.len; ++i)
            base[s.start + i] = table[base[s.start + i]];
        m.finishText(s.start, s.len);
        break;
    }
    case Token::Trim:
    case Token::LTrim: {
        const TextRef s = m.popText();
        int b = 0, e = s.len;
        while (b < e && base[s.start + b] < 33)
            ++b;
        while (code == Token::Trim && e > b && base[s.start + e - 1] < 33)
            --e;
        std::memmove(base + s.start, base + s.start + b, size_t(e - b));
        m.finishText(s.start, e - b);
        break;
    }
    case Token::Erase: {
        const TextRef t = m.popText();
        const TextRef s = m.popText();
        int len = s.len;
        // An empty t must not get in: memmem finds an empty needle at once, nothing would be
        // removed and the loop would never end.
        if (t.len > 0) {
            // t lies above s, so shrinking s leaves it untouched
            const unsigned char *needle = base + t.start;
            for (;;) {
                // Searches from the start again after each removal, so a match that the removal
                // itself forms goes too: erasing "ab" from "aabb" leaves "ab", then nothing.
                void *hit = memmem(base + s.start, size_t(len), needle, size_t(t.len));
                if (!hit)
                    break;
                unsigned char *h = static_cast<unsigned char *>(hit);
                const int tail = int(base + s.start + len - (h + t.len));
                std::memmove(h, h + t.len, size_t(tail));
                len -= t.len;
            }
        }
        m.finishText(s.start, len);
        break;
    }
    case Token::Replace: {
        const TextRef b = m.popText();
        const TextRef a = m.popText();
        const TextRef s = m.popText();
        // Only the first characters of a and b are used; if either is empty, s stays as it is.
        if (a.len > 0 && b.len > 0) {
            const unsigned char from = base[a.start];
            const unsigned char to = base[b.start];
            for (int i = 0; i < s.len; ++i) {
                if (base[s.start + i] == from)
                    base[s.start + i] = to;
            }
        }
        m.finishText(s.start, s.len);
        break;
    }
    case Token::Rep: {
        const double n = m.popNum();
        const TextRef s = m.popText();
        // n is tested before the conversion, so negative numbers and NaN give an empty text
        // instead of a fault. Only the first character is repeated: "ab" with 3.9 gives "aaa".
        const qint64 count = s.len > 0 && n >= 1 ? truncChecked(n) : 0;
        if (s.start + count + 5 > Machine::size)
            m.overflowHere();
        const unsigned char ch = s.len > 0 ? base[s.start] : ' ';
        std::memset(base + s.start, ch, size_t(count));
        m.finishText(s.start, int(count));
        break;
    }
    case Token::LStripN: {
        const TextRef s = m.popText();
        int b = 0;
        // strchr also finds the closing 0 of its list, so a 0 byte must be ruled out first. "12,5
        // kg" leaves "kg".
        while (b < s.len && base[s.start + b] != 0 &&
               std::strchr(" +,-.0123456789", base[s.start + b]))
            ++b;
        std::memmove(base + s.start, base + s.start + b, size_t(s.len - b));
        m.finishText(s.start, s.len - b);
        break;
    }
    case Token::BtoS: {
        const bool c = m.popNum() != 0;
        m.pushBytes(c ? "Ja" : "Nein", c ? 2 : 4);
        break;
    }
    case Token::BtoSe: {
        const bool c = m.popNum() != 0;
        m.pushBytes(c ? "True" : "False", c ? 4 : 5);
        break;
    }
    case Token::CompareTexts: {
        const int kind = int(truncChecked(m.popNum()));
        const TextRef t = m.popText();
        const TextRef s = m.popText();
        // Compares byte values over the shorter length; if these are equal, the shorter text is
        // the smaller: "ab" against "abc" gives 2 - 3 = -1.
        int cmp = std::memcmp(base + s.start, base + t.start, size_t(std::min(s.len, t.len)));
        if (cmp == 0)
            cmp = s.len - t.len;
        m.pushNum(compareResult(kind, cmp) ? 1 : 0);
        break;
    }
    case Token::IfText: {
        const TextRef t = m.popText();
        const TextRef s = m.popText();
        const double c = m.popNum();
        const TextRef &chosen = c != 0 ? s : t;
        // With all three popped, this is where the condition lay, so the chosen text slides down
        // over it.
        const int start = m.pos;
        std::memmove(base + start, base + chosen.start, size_t(chosen.len));
        m.finishText(start, chosen.len);
        break;
    }
    case Token::NumberVariable:
    case Token::TextVariable:
    case Token::BooleanVariable: {
        // Reached when the index was no integer literal directly before the code; Prepare joins
        // that case into one operation.
        const TVariableValue &v =
            variableAt(variables, std::int32_t(truncChecked(m.popNum())), status);
        if (code == Token::NumberVariable)
            m.pushNum(v.AsFloat());
        else if (code == Token::BooleanVariable)
            m.pushNum(v.AsBoolean() ? 1 : 0);
        else
            m.pushBytes(v.AsAnsiString().constData(), int(v.AsAnsiString().size()));
        break;
    }
    case Token::Even:
    case Token::Odd: {
        const qint64 r = roundChecked(m.popNum()) % 2;
        m.pushNum((code == Token::Even ? r == 0 : r == 1) ? 1 : 0);
        break;
    }
    case Token::Digits: {
        const TextRef s = m.popText();
        int len = 0;
        for (int i = 0; i < s.len; ++i) {
            const unsigned char c = base[s.start + i];
            // A minus counts only before the first kept character: "Nr. -12-34" gives "-1234". len
            // never passes i, so writing in place spoils no unread byte.
            if ((c >= '0' && c <= '9') || (c == '-' && len == 0))
                base[s.start + len++] = c;
        }
        m.finishText(s.start, len);
        break;
    }
    case Token::In: {
        const TextRef t = m.popText();
        const TextRef s = m.popText();
        // An empty s counts as not found, although memmem alone would find it in any text.
        const bool found =
            s.len > 0 && memmem(base + t.start, size_t(t.len), base + s.start, size_t(s.len));
        m.pushNum(found ? 1 : 0);
        break;
    }
    case Token::Range: {
        const double hi = m.popNum();
        const double lo = m.popNum();
        const double x = m.popNum();
        noNaN(x, lo);
        noNaN(hi, hi);
        m.pushNum(lo <= x && x <= hi ? 1 : 0);
        break;
    }
    case Token::BitSet: {
        const qint64 bit = roundChecked(m.popNum());
        const double x = m.popNum();
        // A bad bit number does not stop the run. x is popped already, so pushing 0 leaves the
        // stack balanced. With a good one, 5 (binary 101) gives 1 for bit 2 and 0 for bit 1.
        if (bit < 0 || bit > 31) {
            if (status == 0)
                status = ExprError::ParameterRange;
            m.pushNum(0);
            break;
        }
        m.pushNum((truncChecked(x) >> bit) & 1 ? 1 : 0);
        break;
    }
    case Token::Sum: {
        const TextRef s = m.popText();
        m.pushNum(sumOfText(base + s.start, s.len));
        break;
    }
    default:
        break; // reserved and unknown codes do nothing
    }
    return m.pos;
}

} // namespace

// --- preparing and running -------------------------------------------------------------------

// One operation of a prepared program: the address of its handler in execute() and its
// inline value.
struct TPreparedProgram::Op
{
    const void *label;
    // The label decides which member holds: number for a literal, integer for a variable index or
    // a token code, data for a text. data points into the program's own bytes, so these must stay
    // in place unchanged as long as the prepared form is run.
    union {
        double number;
        std::int64_t integer;
        const std::uint8_t *data;
    };
};

// Prepares (into != nullptr: decodes program into it) or runs (prepared). Both in one
// function because the handlers' addresses are labels of this function (a GCC extension):
// a run jumps from operation to operation through them, without reading the bytes again
// and without a range check. It must never be inlined or cloned, or the stored addresses
// would belong to another copy.
//
// The arithmetic, comparisons, logic and the reading of numbers are handled here with the
// position in a register; every other operation is one call of execOther. A number (literal
// or variable) directly followed by "+", "-", "*" or "/" is combined with the number below
// it at once, which is what pushing it and then running the operation would do.
// clang clones no function on its own and knows no noclone.
#if defined(__clang__)
#define MORVEK_NOINLINE_NOCLONE [[gnu::noinline]]
#else
#define MORVEK_NOINLINE_NOCLONE [[gnu::noinline, gnu::noclone]]
#endif
MORVEK_NOINLINE_NOCLONE int TPreparedProgram::execute(const std::uint8_t *program,
                                                      TPreparedProgram *into, const Op *prepared,
                                                      TValueStack *stack,
                                                      const TVariableValues *variables)
{
    if (into) {
        std::vector<Op> &ops = into->m_ops;
        ops.clear();
        // Labels have a name space of their own: add(...) calls this lambda, &&add is the address
        // of the label further down. The returned reference holds until the next push_back.
        auto add = [&](const void *label) -> Op & {
            ops.push_back(Op{label, {0.0}});
            return ops.back();
        };
        // Indexed by code - Token::Multiply, so these four codes must stay consecutive in this
        // order.
        static const void *const numberWith[4] = {&&numberMultiply, &&numberDivide, &&numberAdd,
                                                  &&numberSubtract};
        static const void *const variableWith[4] = {&&variableMultiply, &&variableDivide,
                                                    &&variableAdd, &&variableSubtract};
        auto arithmeticAt = [](const std::uint8_t *p) {
            return *p >= Token::Multiply && *p <= Token::Subtract;
        };
        // Only End stops the loop, so a program must be closed by it.
        for (const std::uint8_t *p = program;;) {
            const std::uint8_t code = *p++;
            switch (code) {
            case Token::End:
                add(&&end);
                return 0;
            case Token::Number: {
                double v;
                std::memcpy(&v, p, 8);
                p += 8;
                // Looking one byte ahead stays inside the program, as at least End follows. The
                // number 2 and Multiply become the single operation numberMultiply with 2.
                if (arithmeticAt(p))
                    add(numberWith[*p++ - Token::Multiply]).number = v;
                else
                    add(&&number).number = v;
                break;
            }
            case Token::Integer: {
                std::int32_t v;
                std::memcpy(&v, p, 4);
                p += 4;
                // a variable position is read at once instead of through the stack
                if (*p == Token::NumberVariable) {
                    ++p;
                    // Integer 0, NumberVariable and Add thus shrink to one operation, variableAdd
                    // with index 0.
                    if (arithmeticAt(p))
                        add(variableWith[*p++ - Token::Multiply]).integer = v;
                    else
                        add(&&numberVariable).integer = v;
                } else if (*p == Token::BooleanVariable) {
                    ++p;
                    add(&&booleanVariable).integer = v;
                } else if (*p == Token::TextVariable) {
                    ++p;
                    add(&&textVariable).integer = v;
                } else
                    add(&&number).number = v;
                break;
            }
            case Token::Text:
                add(&&text).data = p;
                // Skips the two length bytes, low byte first, the characters and their 0: for
                // "abc" 2 + 3 + 1 = 6. A length of 300 is stored as 44, 1.
                p += 2 + (p[0] | (p[1] << 8)) + 1;
                break;
            case Token::True:
                add(&&number).number = 1;
                break;
            case Token::False:
                add(&&number).number = 0;
                break;
            case Token::Multiply:
                add(&&multiply);
                break;
            case Token::Divide:
                add(&&divide);
                break;
            case Token::Add:
                add(&&add);
                break;
            case Token::Subtract:
                add(&&subtract);
                break;
            case Token::Negate:
                add(&&negate);
                break;
            case Token::Round:
                add(&&round);
                break;
            case Token::Trunc:
                add(&&trunc);
                break;
            case Token::CompareNumbers:
                add(&&compareNumbers);
                break;
            case Token::And:
                add(&&logicalAnd);
                break;
            case Token::Or:
                add(&&logicalOr);
                break;
            case Token::Not:
                add(&&logicalNot);
                break;
            case Token::IfNumber:
            case Token::IfBoolean:
                add(&&ifNumber);
                break;
            default:
                // The code itself travels along for execOther. Codes landing here must have no
                // inline data, or its bytes would be decoded as operations.
                add(&&other).integer = code;
                break;
            }
        }
    }

    constexpr int size = TValueStack::Size;
    unsigned char *const base = stack->Data;
    int pos = 0;
    int status = 0;
    // A run that faults leaves the stack marked empty, as pos is written back only at the end or
    // on overflow.
    stack->Pos = 0;
    // Fetched once per run, so the list must not change during it. Without variables the count of
    // 0 makes any index fail the range test.
    const TVariableValue *const *items = variables ? variables->Values().data() : nullptr;
    const unsigned itemCount = variables ? unsigned(variables->Values().size()) : 0;

    auto push = [&](double v) MORVEK_ALWAYS_INLINE {
        if (pos > size - 8) [[unlikely]] {
            stack->Pos = pos;
            overflow();
        }
        std::memcpy(base + pos, &v, 8);
        pos += 8;
    };
    auto topNumber = [&]() MORVEK_ALWAYS_INLINE -> double {
        double v;
        std::memcpy(&v, base + pos - 8, 8);
        return v;
    };
    // Replaces the number on top.
    auto setTop = [&](double r) MORVEK_ALWAYS_INLINE { std::memcpy(base + pos - 8, &r, 8); };
    // Operands that are missing (a program the compiler did not write) count as 0.
    auto need = [&](int bytes) MORVEK_ALWAYS_INLINE {
        if (pos < bytes) [[unlikely]] {
            // The zeros go above what is there: with one number left, binary takes it as a and 0
            // as b.
            std::memset(base + pos, 0, size_t(bytes - pos));
            pos = bytes;
        }
    };
    // Two numbers combined in place: the result takes the place of the first.
    auto binary = [&](std::uint8_t code) MORVEK_ALWAYS_INLINE {
        need(16);
        const double b = topNumber();
        double a;
        std::memcpy(&a, base + pos - 16, 8);
        pos -= 8;
        setTop(arithmetic(code, a, b));
    };
    // The number on top combined with v, as pushing v and then the operation would.
    auto withOperand = [&](std::uint8_t code, double v) MORVEK_ALWAYS_INLINE {
        // The short way needs no stack room for v. Where pushing it would overflow, or the first
        // operand is missing, the long way gives the same exception or zero filling as separate
        // operations.
        if (pos < 8 || pos > size - 8) [[unlikely]] {
            push(v);
            binary(code);
            return;
        }
        setTop(arithmetic(code, topNumber(), v));
    };
    auto unary = [&](auto op) MORVEK_ALWAYS_INLINE {
        need(8);
        setTop(op(topNumber()));
    };
    auto variable = [&](std::int64_t index) MORVEK_ALWAYS_INLINE -> const TVariableValue & {
        // As unsigned, a negative index becomes huge, so one comparison guards both ends.
        if (static_cast<std::uint64_t>(index) >= itemCount) [[unlikely]]
            RaiseListIndexError(index);
        const TVariableValue &v = *items[index];
        if (v.Invalid() && status == 0) [[unlikely]]
            status = ExprError::VariableUndefined;
        return v;
    };

    const Op *ip = prepared;
    const Op *op;
// ip moves on before the jump, while op still names the current operation, whose value the handler
// reads. No handler tests for the end; the end operation that Prepare adds last stops the run.
#define MORVEK_NEXT                                                                                \
    op = ip++;                                                                                     \
    goto * op->label

    MORVEK_NEXT;

end:
    stack->Pos = pos;
    return status;
number:
    push(op->number);
    MORVEK_NEXT;
numberMultiply:
    withOperand(Token::Multiply, op->number);
    MORVEK_NEXT;
// The number on the stack is the left operand: 10 there and 2 inline give 10 / 2 = 5.
numberDivide:
    withOperand(Token::Divide, op->number);
    MORVEK_NEXT;
numberAdd:
    withOperand(Token::Add, op->number);
    MORVEK_NEXT;
numberSubtract:
    withOperand(Token::Subtract, op->number);
    MORVEK_NEXT;
numberVariable:
    push(variable(op->integer).AsFloat());
    MORVEK_NEXT;
variableMultiply:
    withOperand(Token::Multiply, variable(op->integer).AsFloat());
    MORVEK_NEXT;
variableDivide:
    withOperand(Token::Divide, variable(op->integer).AsFloat());
    MORVEK_NEXT;
variableAdd:
    withOperand(Token::Add, variable(op->integer).AsFloat());
    MORVEK_NEXT;
variableSubtract:
    withOperand(Token::Subtract, variable(op->integer).AsFloat());
    MORVEK_NEXT;
booleanVariable:
    push(variable(op->integer).AsBoolean() ? 1 : 0);
    MORVEK_NEXT;
textVariable : {
    const QByteArray &s = variable(op->integer).AsAnsiString();
    // The Machine works on a copy of pos, so its position must be taken back before the next
    // operation.
    Machine m{*stack, base, pos, variables, status};
    m.pushBytes(s.constData(), int(s.size()));
    pos = m.pos;
    MORVEK_NEXT;
}
text : {
    Machine m{*stack, base, pos, variables, status};
    m.pushBytes(reinterpret_cast<const char *>(op->data + 2), op->data[0] | (op->data[1] << 8));
    pos = m.pos;
    MORVEK_NEXT;
}
multiply:
    binary(Token::Multiply);
    MORVEK_NEXT;
divide:
    binary(Token::Divide);
    MORVEK_NEXT;
add:
    binary(Token::Add);
    MORVEK_NEXT;
subtract:
    binary(Token::Subtract);
    MORVEK_NEXT;
negate:
    unary([](double a) { return -a; });
    MORVEK_NEXT;
round:
    unary([](double a) {
        if (!(std::abs(a) < kInt64Limit))
            fault();
        return roundHalfEven(a) + 0.0; // no negative zero
    });
    MORVEK_NEXT;
trunc:
    // The way through a 64-bit integer also turns -0.5 into plain 0.
    unary([](double a) { return double(truncChecked(a)); });
    MORVEK_NEXT;
compareNumbers : {
    // the two numbers, then the kind
    need(24);
    double a, b, kind;
    std::memcpy(&a, base + pos - 24, 8);
    std::memcpy(&b, base + pos - 16, 8);
    std::memcpy(&kind, base + pos - 8, 8);
    // Neither a < b nor a > b holds for a NaN, so it would count as equal.
    noNaN(a, b);
    // The result takes the place of a, the lowest of the three: for 3 < 5 the order is -1, ckLess
    // holds and 1 is stored.
    pos -= 16;
    setTop(compareResult(int(truncChecked(kind)), a < b ? -1 : a > b ? 1 : 0) ? 1 : 0);
    MORVEK_NEXT;
}
logicalAnd:
    need(16);
    pos -= 8;
    {
        double a, b;
        std::memcpy(&a, base + pos - 8, 8);
        std::memcpy(&b, base + pos, 8);
        // b is looked at only if a is true, so a NaN in b is a fault after a true a and goes
        // unnoticed after a false one.
        setTop(truthOf(a) && truthOf(b) ? 1 : 0);
    }
    MORVEK_NEXT;
logicalOr:
    need(16);
    pos -= 8;
    {
        double a, b;
        std::memcpy(&a, base + pos - 8, 8);
        std::memcpy(&b, base + pos, 8);
        // Both are tested before the or, so a NaN on either side is a fault even if the other is
        // true.
        const bool x = truthOf(a);
        const bool y = truthOf(b);
        setTop(x || y ? 1 : 0);
    }
    MORVEK_NEXT;
logicalNot:
    unary([](double a) { return truthOf(a) ? 0.0 : 1.0; });
    MORVEK_NEXT;
// Both branches are computed before this point, so a division by zero in the one not chosen still
// ends the run. The condition is compared with 0, not cut as in truthOf: 0.5 picks a.
ifNumber : {
    need(24);
    double c, a, b;
    std::memcpy(&c, base + pos - 24, 8);
    std::memcpy(&a, base + pos - 16, 8);
    std::memcpy(&b, base + pos - 8, 8);
    pos -= 16;
    setTop(c != 0 ? a : b);
    MORVEK_NEXT;
}
other:
    pos = execOther(std::uint8_t(op->integer), nullptr, *stack, pos, variables, status);
    MORVEK_NEXT;
#undef MORVEK_NEXT
}

// Defined here because the vector of operations needs the complete type Op, which is defined
// above.
TPreparedProgram::TPreparedProgram() = default;
TPreparedProgram::~TPreparedProgram() = default;

void TPreparedProgram::Prepare(const std::uint8_t *program)
{
    execute(program, this, nullptr, nullptr, nullptr);
}

void TPreparedProgram::Clear()
{
    m_ops.clear();
}

int ExecPrepared(const TPreparedProgram &program, TValueStack &stack,
                 const TVariableValues *variables)
{
    // Without operations there is not even an end to jump to.
    if (program.m_ops.empty()) {
        stack.Pos = 0;
        return 0;
    }
    return TPreparedProgram::execute(nullptr, nullptr, program.m_ops.data(), &stack, variables);
}

// Decodes anew on each call; for repeated runs, one Prepare and then ExecPrepared save that step.
// The bytes need to last only for the call.
int ExecFunction(const std::uint8_t *program, TValueStack &stack, const TVariableValues *variables)
{
    TPreparedProgram prepared;
    prepared.Prepare(program);
    return ExecPrepared(prepared, stack, variables);
}

QString StackResultString(const TValueStack &stack, TExpressionResults kind,
                          const QString &formatDouble)
{
    switch (kind) {
    case erBoolean:
        return stack.BottomNumber() != 0 ? u"1"_s : u"0"_s;
    case erString: {
        const QByteArrayView text = stack.BottomText();
        // fromRawData copies nothing: the bytes still belong to the stack, which must stay
        // untouched until the conversion is done.
        return Cp1252::toUnicode(QByteArray::fromRawData(text.data(), text.size()));
    }
    case erDouble:
        return Format(formatDouble, {stack.BottomNumber()});
    default:
        return QString();
    }
}

double StackResultDouble(const TValueStack &stack, TExpressionResults kind)
{
    if (kind != erString)
        return stack.BottomNumber();
    const QByteArrayView text = stack.BottomText();
    return ParseFloatOrZero(Cp1252::toUnicode(QByteArray::fromRawData(text.data(), text.size())));
}

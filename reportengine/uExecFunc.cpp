/*
 * Runs a compiled expression as byte code over one byte stack without type marks: a number takes 8
 * bytes, a text its bytes, a 0 and a 4-byte length. ExecFunction reads one code after another, and
 * each operator pops its operands and pushes its result in their place. Since the entries carry no
 * type, the code must push exactly what its operators pop. Hard errors leave by EExecFunction,
 * while soft ones keep the first error code in the status and let the run go on. After End the
 * caller reads the result with BottomNumber or BottomText, according to the type it expects.
 */
#include "reportengine/uExecFunc.h"

#include "reportengine/Evaluate.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by all runs and threads: once set, further overflows are traced and thrown but open no
// dialog until ResetStackOverflowNotice clears it.
std::atomic<bool> g_overflowShown{false};

[[noreturn]] void fault()
{
    throw EExecFunction(ExprError::RunTimeFault,
                        ExpressionErrorText(ExprError::RunTimeFault).trimmed());
}

[[noreturn]] void overflow()
{
    const QString text = u"ExecFunction: Stack overflow"_s;
    TraceMsg(tkError, 0, text);
    // exchange reads the old value and sets the new one in a single step, so two threads
    // overflowing together open one dialog between them.
    if (!g_overflowShown.exchange(true))
        MessageDlg(text, mtError, mbOK);
    throw EExecFunction(ExprError::ProgramFull, text);
}

// A result that is not finite is a fault unless an operand brought the NaN or infinity.
inline double checked(double r, double a, double b)
{
    if (std::isfinite(r)) [[likely]]
        return r;
    // 1e308 * 10 gives infinity from finite operands and faults, while infinity + 1 passes.
    // Infinity - infinity faults as well: the result is a NaN and neither operand was one.
    const bool fromOperands =
        std::isnan(r) ? (std::isnan(a) || std::isnan(b)) : (std::isinf(a) || std::isinf(b));
    if (!fromOperands)
        fault();
    return r;
}

inline double checked(double r, double a)
{
    // The single operand stands in for both, so the same rule covers the functions of one
    // argument.
    return checked(r, a, a);
}

// As a double this literal becomes 2 to the 63rd, one more than qint64 holds; the comparisons
// below therefore have to be strict.
constexpr double kInt64Limit = 9223372036854775807.0;

// Round halves to the even neighbour; NaN and values beyond 64 bits are a fault.
inline qint64 roundChecked(double a)
{
    // Written as a negated "less than" because every comparison with NaN is false: NaN lands in
    // the fault along with the values that are too large, before the cast, which would be
    // undefined for them.
    if (!(std::abs(a) < kInt64Limit))
        fault();
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(a));
}

inline qint64 truncChecked(double a)
{
    if (!(std::abs(a) < kInt64Limit))
        fault();
    // The cast drops the fraction towards zero, so -2.7 gives -2.
    return qint64(a);
}

// "&", "\" and "not" look at the integer part.
inline bool truthOf(double a)
{
    if (!(std::abs(a) < kInt64Limit))
        fault();
    // The same as asking whether the truncated value is non-zero: 0.9 counts as false, -1.5 as
    // true.
    return a >= 1 || a <= -1;
}

inline void noNaN(double a, double b)
{
    // Comparisons with NaN are all false and would quietly pick a branch, so the operators that
    // compare call this first.
    if (std::isnan(a) || std::isnan(b))
        fault();
}

// Weeks and months are 32-bit integers; the arithmetic wraps as theirs did.
inline std::int32_t int32Of(double a)
{
    // Rounds, then keeps the low 32 bits: 4294967297 becomes 1. The way through the unsigned types
    // makes the wrapping well defined.
    return std::int32_t(std::uint32_t(std::uint64_t(roundChecked(a))));
}
inline std::int32_t wrap32(qint64 v)
{
    return std::int32_t(std::uint32_t(std::uint64_t(v)));
}

bool compareResult(int kind, int cmp)
{
    // Looks at the sign of cmp alone, so the raw value of memcmp will do. An unknown kind counts
    // as not fulfilled.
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
        // A character whose other case is missing from the code page maps to itself: µ has a Greek
        // capital and stays µ. Each byte maps to one byte, which lets Upper and Lower work in
        // place.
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
    // Built at the first call; the language makes the initialisation of a local static safe
    // between threads.
    static const CaseTables tables;
    return tables;
}

// The sum of the numbers in a text: pieces cut at blanks, a trailing "-" makes a piece
// negative, "," is a decimal point; a piece that is no number adds nothing.
double sumOfText(const unsigned char *p, int n)
{
    // Both ends are trimmed of every byte below 33, but within the text only a blank separates
    // pieces. "1,5 2-" becomes the pieces 1.5 and -2 and sums to -0.5.
    int b = 0, e = n;
    while (b < e && p[b] < 33)
        ++b;
    while (e > b && p[e - 1] < 33)
        --e;
    double sum = 0;
    // Large enough for any text from the stack: a trailing minus moves to the front, so a piece
    // does not grow.
    char piece[TValueStack::Size + 1];
    for (int i = b; i < e;) {
        int j = i;
        while (j < e && p[j] != ' ')
            ++j;
        int len = 0;
        // Two blanks in a row give an empty piece; j > i keeps the test from looking at a byte
        // before it.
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

EExecFunction::EExecFunction(int code, QString message, std::source_location where)
    : Exception(std::move(message), where), m_code(code)
{}

// After this call the next overflow opens its dialog again.
void ResetStackOverflowNotice()
{
    g_overflowShown = false;
}

// Reads the lowest entry, which is the result when a run has left one number. Fewer than 8 bytes
// on the stack give 0.
double TValueStack::BottomNumber() const
{
    if (Pos < 8)
        return 0;
    double v;
    std::memcpy(&v, Data, 8);
    return v;
}

QByteArrayView TValueStack::BottomText() const
{
    if (Pos < 5)
        return {};
    std::int32_t n;
    std::memcpy(&n, Data + Pos - 4, 4);
    // True when the top entry reaches down to the bottom: "Ja" takes 2 + 1 + 4 = 7 bytes, and 7 -
    // 5 - 2 is 0. The view points into Data and holds only until the stack is written again.
    if (n >= 0 && Pos - 5 - n == 0)
        return QByteArrayView(reinterpret_cast<const char *>(Data), n);
    // more than one entry left: the text at the bottom ends at its byte 0
    const void *zero = std::memchr(Data, 0, size_t(Pos));
    const auto len = zero ? static_cast<const unsigned char *>(zero) - Data : 0;
    return QByteArrayView(reinterpret_cast<const char *>(Data), len);
}

// Runs the code at pc up to its End and returns 0 or the first soft error. No length is passed, so
// the code must finish with End. variables may be null as long as the code reads no variable.
int ExecFunction(const std::uint8_t *pc, TValueStack &stack, const TVariablenList *variables)
{
    unsigned char *const base = stack.Data;
    constexpr int size = TValueStack::Size;
    // The working stack height; it goes back to stack.Pos at End and before the push helpers
    // report an overflow.
    int pos = 0;
    int status = 0;
    // Stays 0 if a fault ends the run, so the stack then reads as empty: BottomNumber gives 0 and
    // BottomText an empty text.
    stack.Pos = 0;

    struct TextRef
    {
        int start;
        int len;
    };

    auto pushNum = [&](double v) {
        if (pos > size - 8) [[unlikely]] {
            stack.Pos = pos;
            overflow();
        }
        // Copied bytewise, since texts of any length lie below and a number can start at any
        // address.
        std::memcpy(base + pos, &v, 8);
        pos += 8;
    };
    auto popNum = [&]() -> double {
        // A missing operand reads as 0 and empties the stack instead of reading below its start.
        if (pos < 8) [[unlikely]] {
            pos = 0;
            return 0;
        }
        pos -= 8;
        double v;
        std::memcpy(&v, base + pos, 8);
        return v;
    };
    // Gives the place of the text, not a copy. The bytes remain above pos until something is
    // pushed over them, so callers must finish with them first.
    auto popText = [&]() -> TextRef {
        if (pos < 5) [[unlikely]]
            return {pos, 0};
        std::int32_t n;
        std::memcpy(&n, base + pos - 4, 4);
        const int start = pos - 5 - n;
        // A length that does not fit the bytes below it gives an empty text at pos and leaves the
        // stack as it was.
        if (n < 0 || start < 0) [[unlikely]]
            return {pos, 0};
        pos = start;
        return {start, n};
    };
    // The text's bytes lie at start already; adds its 0 and length.
    auto finishText = [&](int start, int len) {
        // Tests the room for the 0 and the length. The text bytes are already written by then, so
        // callers that can lengthen a text, such as Cut and Rep, test before they write.
        if (start + len + 5 > size) [[unlikely]] {
            stack.Pos = pos;
            overflow();
        }
        base[start + len] = 0;
        std::memcpy(base + start + len + 1, &len, 4);
        pos = start + len + 5;
    };
    auto pushBytes = [&](const char *p, int n) {
        // Has to come before the copy, since finishText tests only afterwards.
        if (pos + n + 5 > size) [[unlikely]] {
            stack.Pos = pos;
            overflow();
        }
        std::memcpy(base + pos, p, size_t(n));
        finishText(pos, n);
    };
    auto pushString = [&](const QString &s) {
        const QByteArray bytes = Cp1252::fromUnicode(s);
        pushBytes(bytes.constData(), int(bytes.size()));
    };
    auto variable = [&](std::int32_t index) -> const TVariable & {
        // A null list behaves like one without entries and is reported by the index asked for.
        if (!variables) [[unlikely]]
            throw EListError(u"Listenindex außerhalb des gültigen Bereichs (%1)"_s.arg(index));
        const TVariable &v = *variables->Items(index);
        // An undefined variable does not stop the run: its code is noted unless an earlier one is
        // there, and its value is still read and pushed.
        if (v.Invalid() && status == 0)
            status = ExprError::VariableUndefined;
        return v;
    };
    auto readVariable = [&](std::int32_t index, std::uint8_t kind) {
        const TVariable &v = variable(index);
        if (kind == Token::NumberVariable)
            pushNum(v.AsFloat());
        else if (kind == Token::TextVariable) {
            const QByteArray &s = v.AsAnsiString();
            pushBytes(s.constData(), int(s.size()));
        } else
            pushNum(v.AsBoolean() ? 1 : 0);
    };
    auto binary = [&](auto op) {
        // The right operand was pushed last and comes off first: for 7 - 2 the top is 2, and op
        // receives (7, 2).
        const double b = popNum();
        const double a = popNum();
        pushNum(op(a, b));
    };
    auto unary = [&](auto op) { pushNum(op(popNum())); };

    for (;;) {
        const std::uint8_t code = *pc++;
        switch (code) {
        case Token::End:
            stack.Pos = pos;
            return status;
        case Token::Number: {
            double v;
            // The constant lies in the code as 8 raw bytes at any address, hence the copy.
            std::memcpy(&v, pc, 8);
            pc += 8;
            pushNum(v);
            break;
        }
        case Token::Integer: {
            std::int32_t v;
            std::memcpy(&v, pc, 4);
            pc += 4;
            // a variable position is read at once instead of through the stack
            const std::uint8_t next = *pc;
            if (next == Token::NumberVariable || next == Token::TextVariable ||
                next == Token::BooleanVariable) {
                // The variable's code is used up here; left in place, the loop would run it next
                // and pop an entry as its position.
                ++pc;
                readVariable(v, next);
            } else
                pushNum(v);
            break;
        }
        case Token::Text: {
            // A two-byte length, low byte first, then the bytes and one closing byte that is
            // skipped: a text of 3 takes 6 bytes after its code.
            const int n = pc[0] | (pc[1] << 8);
            pushBytes(reinterpret_cast<const char *>(pc + 2), n);
            pc += 2 + n + 1;
            break;
        }
        case Token::True:
            pushNum(1);
            break;
        case Token::False:
            pushNum(0);
            break;
        case Token::Multiply:
            binary([](double a, double b) { return checked(a * b, a, b); });
            break;
        case Token::Divide:
            binary([](double a, double b) {
                // Tested separately because checked() would let infinity / 0 pass, one operand
                // being infinite already.
                if (b == 0)
                    fault();
                return checked(a / b, a, b);
            });
            break;
        case Token::Add:
            binary([](double a, double b) { return checked(a + b, a, b); });
            break;
        case Token::Subtract:
            binary([](double a, double b) { return checked(a - b, a, b); });
            break;
        case Token::Negate:
            unary([](double a) { return -a; });
            break;
        case Token::Sin:
            unary([](double a) { return checked(std::sin(a), a); });
            break;
        case Token::Cos:
            unary([](double a) { return checked(std::cos(a), a); });
            break;
        case Token::Tan:
            unary([](double a) {
                const double r = std::tan(a);
                // An infinite angle gives 0 here, whereas Sin and Cos fault on it; NaN passes
                // through.
                return std::isfinite(r) || std::isnan(a) ? r : 0.0;
            });
            break;
        case Token::Sqr:
            unary([](double a) { return checked(a * a, a); });
            break;
        case Token::Sqrt:
            // The root of a negative number is 1 and no fault.
            unary([](double a) { return a < 0 ? 1.0 : std::sqrt(a); });
            break;
        case Token::Abs:
            unary([](double a) { return std::abs(a); });
            break;
        case Token::Sgn:
            unary([](double a) {
                noNaN(a, a);
                return a > 0 ? 1.0 : a < 0 ? -1.0 : 0.0;
            });
            break;
        case Token::Positive:
            unary([](double a) {
                noNaN(a, a);
                return a >= 0 ? a : 0.0;
            });
            break;
        case Token::Negative:
            unary([](double a) {
                noNaN(a, a);
                return a > 0 ? 0.0 : a;
            });
            break;
        case Token::Round:
            unary([](double a) { return double(roundChecked(a)); });
            break;
        case Token::Trunc:
            unary([](double a) { return double(truncChecked(a)); });
            break;
        case Token::AddWeek:
        case Token::AddMonth: {
            const std::int32_t n = int32Of(popNum());
            std::int32_t s = wrap32(qint64(int32Of(popNum())) + n);
            const int limit = code == Token::AddWeek ? 52 : 12;
            const int step = code == Token::AddWeek ? 48 : 88;
            // A period is the year times 100 plus the week or month. 202351 plus 3 weeks is
            // 202354; 54 is above 52, and adding 48 gives 202402. For months 202311 plus 3 is
            // 202314, and adding 88 gives 202402.
            while (s % 100 > limit)
                s = wrap32(qint64(s) + step);
            pushNum(s);
            break;
        }
        case Token::SubWeek:
        case Token::SubMonth: {
            const std::int32_t b = int32Of(popNum());
            const std::int32_t a = int32Of(popNum());
            const qint64 perYear = code == Token::SubWeek ? 52 : 12;
            // Counts each year as 52 weeks or 12 months: 202402 less 202351 is 1 * 52 + 2 - 51 = 3
            // weeks.
            pushNum(wrap32((qint64(a / 100) - b / 100) * perYear + a % 100 - b % 100));
            break;
        }
        case Token::Date:
            pushString(DateToStr(Date()));
            break;
        case Token::Time:
            pushString(TimeToStr(Now()));
            break;
        case Token::BtoN:
            unary([](double c) { return c != 0 ? 1.0 : 0.0; });
            break;
        case Token::Value:
        case Token::Val: {
            const TextRef s = popText();
            const QByteArray bytes(reinterpret_cast<const char *>(base + s.start), s.len);
            pushNum(ParseFloatOrZero(Cp1252::toUnicode(bytes)));
            break;
        }
        case Token::Length: {
            const TextRef s = popText();
            pushNum(s.len);
            break;
        }
        case Token::Concat: {
            const TextRef t = popText();
            const TextRef s = popText();
            // Slides t down over the 0 and length of s; the areas may overlap, hence memmove. The
            // result is 5 bytes shorter than the two entries were, so it needs no new room.
            std::memmove(base + s.start + s.len, base + t.start, size_t(t.len));
            finishText(s.start, s.len + t.len);
            break;
        }
        case Token::Cut: {
            const qint64 count = roundChecked(popNum());
            qint64 start = roundChecked(popNum());
            const TextRef s = popText();
            if (start < 1)
                start = 1;
            const qint64 available = std::max<qint64>(0, s.len - (start - 1));
            const qint64 taken = std::clamp<qint64>(count, 0, available);
            // A count beyond the text's end is filled with blanks, except 999, which takes what is
            // there. "ABCDE" from 4 with count 4 has 2 bytes available and gives "DE" and two
            // blanks; with 999 it gives "DE".
            const qint64 len = count <= 0 ? 0 : count == 999 ? taken : count;
            if (s.start + len + 5 > size)
                overflow();
            // If start lies past the end, taken is 0, and the move is skipped because its source
            // could lie outside the stack.
            if (taken > 0)
                std::memmove(base + s.start, base + s.start + start - 1, size_t(taken));
            if (len > taken)
                std::memset(base + s.start + taken, ' ', size_t(len - taken));
            finishText(s.start, int(len));
            break;
        }
        case Token::FormatNumber: {
            const qint64 width = truncChecked(popNum());
            const qint64 decimals = std::max<qint64>(0, truncChecked(popNum()));
            const double x = popNum();
            // A result this wide could not fit the stack, so it is refused before Format builds
            // it.
            if (width > size)
                overflow();
            // Width 10 and 2 decimals give "%10.2n".
            const QString format =
                u"%"_s + QString::number(width) + u'.' + QString::number(decimals) + u'n';
            pushString(Format(format, {x}));
            break;
        }
        case Token::Ord: {
            const TextRef s = popText();
            pushNum(s.len > 0 ? base[s.start] : 0);
            break;
        }
        case Token::Upper:
        case Token::Lower: {
            const TextRef s = popText();
            const unsigned char *table =
                code == Token::Upper ? caseTables().upper : caseTables().lower;
            for (int i = 0; i < s.len; ++i)
                base[s.start + i] = table[base[s.start + i]];
            finishText(s.start, s.len);
            break;
        }
        case Token::Trim:
        case Token::LTrim: {
            const TextRef s = popText();
            int b = 0, e = s.len;
            while (b < e && base[s.start + b] < 33)
                ++b;
            // LTrim shares the code but fails the first condition, so its trailing blanks stay.
            while (code == Token::Trim && e > b && base[s.start + e - 1] < 33)
                --e;
            std::memmove(base + s.start, base + s.start + b, size_t(e - b));
            finishText(s.start, e - b);
            break;
        }
        case Token::Erase: {
            const TextRef t = popText();
            const TextRef s = popText();
            int len = s.len;
            // An empty t must not reach the loop: memmem finds it every time, s would not get
            // shorter and the loop would not end.
            if (t.len > 0) {
                // t lies above s, so shrinking s leaves it untouched
                const unsigned char *needle = base + t.start;
                for (;;) {
                    // Each search starts again at the front, so matches that arise from a removal
                    // go too: "aabb" without "ab" becomes "ab" and then empty.
                    void *hit = memmem(base + s.start, size_t(len), needle, size_t(t.len));
                    if (!hit)
                        break;
                    unsigned char *h = static_cast<unsigned char *>(hit);
                    const int tail = int(base + s.start + len - (h + t.len));
                    std::memmove(h, h + t.len, size_t(tail));
                    len -= t.len;
                }
            }
            finishText(s.start, len);
            break;
        }
        case Token::Replace: {
            const TextRef b = popText();
            const TextRef a = popText();
            const TextRef s = popText();
            // Only the first byte of each text counts; if either is empty, s stays as it is.
            if (a.len > 0 && b.len > 0) {
                const unsigned char from = base[a.start];
                const unsigned char to = base[b.start];
                for (int i = 0; i < s.len; ++i) {
                    if (base[s.start + i] == from)
                        base[s.start + i] = to;
                }
            }
            finishText(s.start, s.len);
            break;
        }
        case Token::Rep: {
            const double n = popNum();
            const TextRef s = popText();
            // Repeats the first byte of s: "-x" with 3.9 gives "---". A count below 1, NaN or an
            // empty s gives an empty text.
            const qint64 count = s.len > 0 && n >= 1 ? truncChecked(n) : 0;
            if (s.start + count + 5 > size)
                overflow();
            const unsigned char ch = s.len > 0 ? base[s.start] : ' ';
            std::memset(base + s.start, ch, size_t(count));
            finishText(s.start, int(count));
            break;
        }
        case Token::LStripN: {
            const TextRef s = popText();
            int b = 0;
            // strchr also finds the 0 that ends its list, so a byte 0 in the text needs its own
            // test to stop the loop. "01.05 Rent" becomes "Rent".
            while (b < s.len &&
                   (std::strchr(" +,-.0123456789", base[s.start + b]) && base[s.start + b] != 0))
                ++b;
            std::memmove(base + s.start, base + s.start + b, size_t(s.len - b));
            finishText(s.start, s.len - b);
            break;
        }
        case Token::BtoS: {
            const bool c = popNum() != 0;
            pushBytes(c ? "Ja" : "Nein", c ? 2 : 4);
            break;
        }
        case Token::BtoSe: {
            const bool c = popNum() != 0;
            pushBytes(c ? "True" : "False", c ? 4 : 5);
            break;
        }
        case Token::CompareNumbers: {
            // The kind of comparison is pushed after both operands and comes off first, here and
            // in CompareTexts.
            const int kind = int(truncChecked(popNum()));
            const double b = popNum();
            const double a = popNum();
            noNaN(a, b);
            pushNum(compareResult(kind, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0);
            break;
        }
        case Token::CompareTexts: {
            const int kind = int(truncChecked(popNum()));
            const TextRef t = popText();
            const TextRef s = popText();
            // Compares unsigned bytes over the common length, and on a tie the shorter text is
            // less: "Ab" comes before "Abc". The order is that of the code page, so "Ä" sorts
            // after "z".
            int cmp = std::memcmp(base + s.start, base + t.start, size_t(std::min(s.len, t.len)));
            if (cmp == 0)
                cmp = s.len - t.len;
            pushNum(compareResult(kind, cmp) ? 1 : 0);
            break;
        }
        case Token::And:
            // If a is false, b is not examined, so a NaN there causes no fault; Or converts both
            // operands first and faults on either.
            binary([](double a, double b) { return truthOf(a) && truthOf(b) ? 1.0 : 0.0; });
            break;
        case Token::Or:
            binary([](double a, double b) {
                const bool x = truthOf(a);
                const bool y = truthOf(b);
                return x || y ? 1.0 : 0.0;
            });
            break;
        case Token::Not:
            unary([](double a) { return truthOf(a) ? 0.0 : 1.0; });
            break;
        case Token::IfNumber:
        case Token::IfBoolean: {
            // Both alternatives were computed before this code runs, so a fault in the one not
            // chosen has already ended the run. Any c other than 0 selects a, even 0.5, which
            // "and" and "not" take as false.
            const double b = popNum();
            const double a = popNum();
            const double c = popNum();
            pushNum(c != 0 ? a : b);
            break;
        }
        case Token::IfText: {
            const TextRef t = popText();
            const TextRef s = popText();
            const double c = popNum();
            const TextRef &chosen = c != 0 ? s : t;
            const int start = pos;
            // The chosen text moves down to where the condition's 8 bytes were; c has been copied
            // out, so they may be overwritten.
            std::memmove(base + start, base + chosen.start, size_t(chosen.len));
            finishText(start, chosen.len);
            break;
        }
        case Token::NumberVariable:
        case Token::TextVariable:
        case Token::BooleanVariable:
            // Reached when the position was computed; a constant one has been handled under
            // Integer.
            readVariable(std::int32_t(truncChecked(popNum())), code);
            break;
        case Token::Even:
        case Token::Odd: {
            const qint64 r = roundChecked(popNum()) % 2;
            pushNum((code == Token::Even ? r == 0 : r == 1) ? 1 : 0);
            break;
        }
        case Token::Digits: {
            const TextRef s = popText();
            int len = 0;
            for (int i = 0; i < s.len; ++i) {
                const unsigned char c = base[s.start + i];
                // A minus counts only ahead of the first kept character: "a-12-3" gives "-123".
                // The write position does not pass the read position, so the text can be rewritten
                // in place.
                if ((c >= '0' && c <= '9') || (c == '-' && len == 0))
                    base[s.start + len++] = c;
            }
            finishText(s.start, len);
            break;
        }
        case Token::In: {
            const TextRef t = popText();
            const TextRef s = popText();
            const bool found =
                s.len > 0 && memmem(base + t.start, size_t(t.len), base + s.start, size_t(s.len));
            pushNum(found ? 1 : 0);
            break;
        }
        case Token::Range: {
            const double hi = popNum();
            const double lo = popNum();
            const double x = popNum();
            noNaN(x, lo);
            noNaN(hi, hi);
            // Both limits belong to the range.
            pushNum(lo <= x && x <= hi ? 1 : 0);
            break;
        }
        case Token::BitSet: {
            const qint64 bit = roundChecked(popNum());
            const double x = popNum();
            // A bit outside 0 to 31 is a soft error: both operands are off the stack by now, and
            // the 0 pushed in their place keeps it balanced for what follows.
            if (bit < 0 || bit > 31) {
                if (status == 0)
                    status = ExprError::ParameterRange;
                pushNum(0);
                break;
            }
            // For x = 5 the bits 0 and 2 give 1 and bit 1 gives 0.
            pushNum((truncChecked(x) >> bit) & 1 ? 1 : 0);
            break;
        }
        case Token::Sum: {
            const TextRef s = popText();
            pushNum(sumOfText(base + s.start, s.len));
            break;
        }
        default:
            break; // reserved and unknown codes do nothing
        }
    }
}

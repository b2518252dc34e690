/*
 * Helpers for QString text and for byte strings: cleaning, searching, replacing, splitting,
 * comparing, dumping, and converting text to numbers, account numbers and dates and back.
 * ReplaceStr builds its result with TFastString, an appender whose target is valid text only after
 * its destructor has run. parseFloat and parseKonto report an outcome code, and the functions
 * around them turn it into an exception, a zero, a NaN or a bool. The Fetch functions cut their
 * token off the front of the caller's string, so the order of calls is the order of the parts.
 * FormatVariant joins the number, date and dump helpers behind one format text.
 */
#include "foundation/UtStrin.h"

#include "foundation/UtMath.h"

#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Spare room in characters that TFastString adds whenever it grows, so that many short appends
// share one reallocation.
constexpr qsizetype kGrowStep = 10000;

// Takes the ASCII digits alone. QChar::isDigit would also accept digits of other scripts, which
// NumericPrefixValue could not narrow to a char.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Accepts both cases. Any other character gives -1, so a caller must test the sign before it
// combines two digits into a byte.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

void appendHexByte(QString &out, unsigned char b)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    out += QChar(digits[b >> 4]);
    out += QChar(digits[b & 0x0F]);
}

// Hexadecimal with at least `digits` digits, upper case, as "%4.4x" gives it.
QString hexPadded(qint64 value, int digits)
{
    // The digit count is a minimum: 300 with four digits gives "012C", while 70000 keeps its five
    // digits "11170".
    QString s = QString::number(value, 16).toUpper();
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), u'0'));
    return s;
}

// Decimal with at least `digits` digits after the sign, as "%.8d" gives it.
QString decimalPadded(qint64 value, int digits)
{
    const bool negative = value < 0;
    // Negating as unsigned also covers the smallest qint64, whose magnitude has no signed
    // counterpart. The sign is put in front after the padding, so -5 with three digits becomes
    // "-005".
    QString s =
        QString::number(negative ? -static_cast<quint64>(value) : static_cast<quint64>(value));
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), u'0'));
    if (negative)
        s.prepend(u'-');
    return s;
}

// Round halves to even without the platform's overflow error: digit strings from
// outside input may be longer than 64 bits.
qint64 roundClamped(double v)
{
    // The limit lies a little below 2^63 (about 9.223e18), so a value that gets as far as Round
    // fits into qint64. At or beyond the limit the result saturates.
    constexpr double limit = 9.2e18;
    // A NaN fails both comparisons below and would reach Round, so it is sorted out first.
    if (std::isnan(v))
        return 0;
    if (v >= limit)
        return std::numeric_limits<qint64>::max();
    if (v <= -limit)
        return std::numeric_limits<qint64>::min();
    return Round(v);
}

// Saturates where a plain cast would lose the upper bits: 3000000000 becomes 2147483647.
int clampToInt(qint64 v)
{
    return static_cast<int>(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Bytes are decoded as code page 1252. QVariant's own toString would take them for UTF-8 and
// damage characters above 127.
QString variantText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return Cp1252::toUnicode(value.toByteArray());
    return value.toString();
}

} // namespace

// --- TFastString --------------------------------------------------------------------------

TFastString::TFastString(QString &target) : fTarget(target)
{
    // fUsedLen is kept one above the number of characters in use, and fStringLen is the size of
    // the enlarged target. A target holding 5 characters starts with 6 and 10006; its text stays,
    // and appending begins behind it.
    fUsedLen = target.size() + 1;
    fStringLen = target.size() + kGrowStep + 1;
    fTarget.resize(fStringLen);
}

// Cuts the target back to the characters in use. Until this has run, the target has the size of
// the whole buffer and an undefined tail, so nobody may read it earlier.
TFastString::~TFastString()
{
    fTarget.resize(fUsedLen - 1);
    // a short result must not keep the buffer's reserve for the rest of its life
    if (fTarget.capacity() - fTarget.size() > 256)
        fTarget.squeeze();
}

void TFastString::SetDelimiter(const QString &delimiter)
{
    fDelimiter = delimiter;
    fDelimiterLen = delimiter.size();
}

// On an empty target the free room starts as 10001 - 1 = 10000. A request for 10000 characters
// fits, one for 10001 enlarges the buffer by 20001. The growth is at least n, so one step is
// enough.
void TFastString::Reserve(qsizetype n)
{
    if (fStringLen - fUsedLen < n) {
        fStringLen += n > kGrowStep ? n + kGrowStep : kGrowStep;
        fTarget.resize(fStringLen);
    }
}

// Copies without checking the room, so Reserve must have run for this length before. The first
// free character is at fUsedLen - 1, because fUsedLen counts one too many.
void TFastString::Put(const QChar *s, qsizetype len)
{
    if (len <= 0)
        return;
    QChar *d = fTarget.data(); // detaches a shared target
    std::memcpy(d + fUsedLen - 1, s, static_cast<size_t>(len) * sizeof(QChar));
    fUsedLen += len;
}

void TFastString::Add(const QString &s)
{
    if (s.isEmpty())
        return;
    AddL(s.constData(), s.size());
}

void TFastString::AddDelimited(const QString &s)
{
    AddLDelimited(s.constData(), s.size());
}

// The source must not lie inside the target, because Reserve may move the target's buffer before
// the copy takes place.
void TFastString::AddL(const QChar *s, qsizetype len)
{
    if (len <= 0 || !s)
        return;
    Reserve(len);
    Put(s, len);
}

// A null pointer or a negative length counts as an empty piece. Room for both pieces is reserved
// in one go, so the buffer grows at most once per call.
void TFastString::AddL2(const QChar *s1, qsizetype len1, const QChar *s2, qsizetype len2)
{
    len1 = s1 ? std::max<qsizetype>(len1, 0) : 0;
    len2 = s2 ? std::max<qsizetype>(len2, 0) : 0;
    Reserve(len1 + len2);
    Put(s1, len1);
    Put(s2, len2);
}

// The delimiter goes behind the text, even when the text is empty. ReplaceStr relies on this for a
// hit at the very start and for two adjacent hits.
void TFastString::AddLDelimited(const QChar *s, qsizetype len)
{
    AddL2(s, len, fDelimiter.constData(), fDelimiterLen);
}

// --- cleaning and trimming ------------------------------------------------------------------

QByteArray TrimAnsi(const QByteArray &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    // Without the unsigned cast, bytes from 128 up would be negative where char is signed, and
    // accented letters at the ends would be trimmed away.
    while (first < last && static_cast<unsigned char>(s[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32)
        --last;
    return s.mid(first, last - first);
}

QString TrimTrailing(const QString &s)
{
    qsizetype last = s.size();
    while (last > 0 && s[last - 1].unicode() <= 32)
        --last;
    return s.left(last);
}

// Each control character becomes one blank, so length and positions stay the same and CR LF turns
// into two blanks. RemoveCtrlChars closes the gaps instead.
QString CtrlCharsToBlanks(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() < 32)
            c = u' ';
    return r;
}

QString RemoveCtrlChars(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 32)
            r += c;
    return r;
}

// Differs from RemoveCtrlChars in dropping the blank (32) as well. normalizedName uses it to join
// the words of a name.
QString RemoveBlanksAndCtrlChars(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() > 32)
            r += c;
    return r;
}

QString FlattenLineBreaks(const QString &s)
{
    // Double breaks must be replaced first, because the second call would otherwise consume them
    // as two single ones. The two marks differ only in their last character, a no-break space
    // against a plain blank.
    const QString r = ReplaceStr(s, u"\r\n\r\n"_s, u"\u00A0\u00B7\u00A0"_s);
    return ReplaceStr(r, sLineBreak, u"\u00A0\u00B7 "_s);
}

QString RestoreLineBreaks(const QString &s)
{
    // A text that already held one of the marks before it was flattened comes back with line
    // breaks in that place.
    const QString r = ReplaceStr(s, u"\u00A0\u00B7\u00A0"_s, u"\r\n\r\n"_s);
    return ReplaceStr(r, u"\u00A0\u00B7 "_s, sLineBreak);
}

// --- characters, sets and positions ------------------------------------------------------------

QString ReplaceChar(const QString &s, QChar oldChar, QChar newChar)
{
    QString r = s;
    r.replace(oldChar, newChar);
    return r;
}

QByteArray ReplaceCharAnsi(const QByteArray &s, char oldChar, char newChar)
{
    QByteArray r = s;
    r.replace(oldChar, newChar);
    return r;
}

void ReplaceCharsInSet(QString &s, const TCharSet &chars, QChar newChar)
{
    // Reading through at() does not detach, so a string without a hit stays shared and is not
    // copied.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (chars.Contains(s.at(i)))
            s[i] = newChar;
}

QString KeepCharsInSet(const QString &s, const TCharSet &chars)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (chars.Contains(c))
            r += c;
    return r;
}

bool HasCharInSet(const QString &s, const TCharSet &chars)
{
    return std::any_of(s.cbegin(), s.cend(), [&](QChar c) { return chars.Contains(c); });
}

int CountChar(QChar ch, const QString &s)
{
    return static_cast<int>(s.count(ch));
}

// The position is 1-based, and 0 means no hit. An empty subStr is handled apart because indexOf
// would report it as found at the start.
bool FindStr(const QString &subStr, const QString &s, int &position)
{
    position = subStr.isEmpty() ? 0 : static_cast<int>(s.indexOf(subStr)) + 1;
    return position != 0;
}

// Both start and result are 1-based, and a start below 1 searches from the beginning. To go on
// behind a hit, pass the result plus one.
int PosOfCharInSet(const TCharSet &chars, const QString &s, int start)
{
    for (qsizetype i = std::max(start, 1) - 1; i < s.size(); ++i)
        if (chars.Contains(s.at(i)))
            return static_cast<int>(i) + 1;
    return 0;
}

int PosCharAnsi(char ch, const QByteArray &s, int start)
{
    if (s.isEmpty())
        return 0;
    // The + 1 makes the position 1-based and at the same time turns the -1 for no hit into 0.
    return static_cast<int>(s.indexOf(ch, std::max(start, 1) - 1)) + 1;
}

// --- replacing and removing
// ------------------------------------------------------------------------

QString ReplaceStr(const QString &s, const QString &search, const QString &replacement)
{
    // Stands before the test of the replacement, so an empty text does not raise whatever the
    // other arguments are.
    if (s.isEmpty())
        return QString();
    // Equal strings would fail the containment test below although nothing has to change, so they
    // leave here.
    if (search == replacement)
        return s;
    // The call raises even if s holds no occurrence: replacing "a" by "ba" is refused for the text
    // "xyz" too.
    if (!search.isEmpty() && replacement.contains(search))
        throw EConvertError(u"ReplaceStr: replacement contains search string"_s);
    if (search.isEmpty())
        return s;
    qsizetype hit = s.indexOf(search);
    if (hit < 0)
        return s;

    QString result;
    {
        // The inner block ends the buffer's life before result is returned, since only the
        // destructor brings result to its real length.
        TFastString buffer(result);
        buffer.SetDelimiter(replacement);
        qsizetype from = 0;
        while (hit >= 0) {
            // Replacing "-" by "+" in "a-b-c" adds "a+" and "b+" here, and the last AddL adds "c".
            // The search goes on in s and not in the result, so a match that a replacement forms
            // with its neighbours stays.
            buffer.AddLDelimited(s.constData() + from, hit - from);
            from = hit + search.size();
            hit = s.indexOf(search, from);
        }
        buffer.AddL(s.constData() + from, s.size() - from);
    }
    return result;
}

void ReplaceStrVar(QString &s, const QString &search, const QString &replacement)
{
    s = ReplaceStr(s, search, replacement);
}

// Also removes occurrences that arise from the removal itself. Taking "ab" out of "aabb" hits at 1
// and leaves "ab"; the search resumes at 1 - 2 + 1 = 0, hits again, and the result is empty.
// ReplaceStr with an empty replacement makes a single pass and would leave "ab".
QString RemoveStr(const QString &s, const QString &subStr)
{
    if (subStr.isEmpty())
        return s;
    QString r = s;
    qsizetype hit = r.indexOf(subStr);
    while (hit >= 0) {
        r.remove(hit, subStr.size());
        // the text before the removed piece held no occurrence; only the join can
        // form a new one
        hit = r.indexOf(subStr, std::max<qsizetype>(0, hit - subStr.size() + 1));
    }
    return r;
}

QByteArray RemoveStrAnsi(const QByteArray &s, const QByteArray &subStr)
{
    if (subStr.isEmpty())
        return s;
    QByteArray r = s;
    qsizetype hit = r.indexOf(subStr);
    while (hit >= 0) {
        r.remove(hit, subStr.size());
        hit = r.indexOf(subStr, std::max<qsizetype>(0, hit - subStr.size() + 1));
    }
    return r;
}

// --- parts of texts
// ------------------------------------------------------------------------------------

QString LeftPart(const QString &s, int count)
{
    return s.left(std::max(count, 0));
}

// The result has exactly the given width, so a longer text is cut. A negative width counts as 0
// and gives an empty text.
QString PadRight(const QString &s, int width, QChar fillChar)
{
    width = std::max(width, 0);
    if (s.size() >= width)
        return s.left(width);
    return s + QString(width - s.size(), fillChar);
}

// A longer text loses its right end here as well: "12345" at width 3 gives "123" and not "345".
QString PadLeft(const QString &s, int width, QChar fillChar)
{
    width = std::max(width, 0);
    if (s.size() >= width)
        return s.left(width);
    return QString(width - s.size(), fillChar) + s;
}

QString BlankIfEmpty(const QString &s)
{
    return s.isEmpty() ? u" "_s : s;
}

// Strips one outer pair and leaves doubled quotes inside as they are, so it is not the full
// inverse of QuoteCsvField. A lone quote character is both front and back and gives an empty text.
QString UnquoteStr(const QString &s)
{
    if (!s.isEmpty() && s.front() == u'"' && s.back() == u'"')
        return s.size() == 1 ? QString() : s.mid(1, s.size() - 2);
    return s;
}

QString AddTrailingBackslash(const QString &s)
{
    if (s.endsWith(u'\\'))
        return s;
    return s + u'\\';
}

// Both bounds are 1-based and inclusive: 2 and 4 cut "abcdef" down to "bcd". A zero as upper bound
// means the end of the text, two zeros leave it unchanged, and reversed bounds empty it.
void CopyPart(QString &s, int from, int to)
{
    if (from == 0 && to == 0)
        return;
    const int len = static_cast<int>(s.size());
    const int first = from <= 0 ? 1 : from;
    const int last = (to == 0 || to > len) ? len : to;
    s = last >= first ? s.mid(first - 1, last - first + 1) : QString();
}

// The pointer last stands behind the final byte. Null pointers and an empty or reversed range give
// an empty array.
QByteArray MemRangeToStrAnsi(const char *first, const char *last)
{
    if (!first || !last || last <= first)
        return QByteArray();
    return QByteArray(first, last - first);
}

// Gives the part from the first "[" on, at most 999 characters. Without a bracket, a trailing "-"
// is the part; otherwise it is empty.
QString BracketPart(const QString &name)
{
    const qsizetype p = name.indexOf(u'[');
    if (p < 0)
        return name.endsWith(u'-') ? u"-"_s : QString();
    return name.mid(p, 999);
}

// Counterpart of BracketPart: it tests in the same order and returns what stands in front of that
// part, so changes must be made to both.
QString StripBracketPart(const QString &name)
{
    const qsizetype p = name.indexOf(u'[');
    if (p >= 0)
        return name.left(p);
    if (name.endsWith(u'-'))
        return name.left(name.size() - 1);
    return name;
}

bool ParseBracketRange(const QString &name, int &a, int &b)
{
    // Cleared first, so that a caller who ignores a false result finds zeros.
    a = 0;
    b = 0;
    QString part = BracketPart(name);
    if (part.isEmpty() || !part.startsWith(u'[') || !part.endsWith(u']'))
        return false;
    // Only the opening bracket goes. The closing one is still needed as the delimiter of the last
    // FetchInt.
    part.remove(0, 1);
    // Gives the magnitude within int range. The smallest qint64 cannot be negated without
    // overflow, so the largest one takes its place.
    const auto absInt = [](qint64 v) {
        return clampToInt(v == std::numeric_limits<qint64>::min()
                              ? std::numeric_limits<qint64>::max()
                              : (v < 0 ? -v : v));
    };
    // For "x[3..7]" the first FetchInt takes 3 and leaves "7]", from which the second takes 7.
    // "x[5]" gives 5 for both ends. A reversed range such as "x[7..3]" keeps a = 7 and reports b
    // as 0.
    if (part.contains(u".."_s)) {
        a = absInt(FetchInt(part, u".."_s));
        b = absInt(FetchInt(part, u"]"_s));
        if (b < a)
            b = 0;
    } else {
        a = absInt(FetchInt(part, u"]"_s));
        b = a;
    }
    return true;
}

// Cuts the token and its delimiter off the front of s. From "a;b" the calls give "a", then "b",
// and leave s empty. A delimiter that is empty or not found hands out the whole rest. "a" and "a;"
// both leave s empty, so a last empty part cannot be told from no part.
QString FetchToken(QString &s, const QString &delimiter)
{
    const qsizetype p = delimiter.isEmpty() ? -1 : s.indexOf(delimiter);
    QString token;
    if (p < 0) {
        token = s;
        s.clear();
    } else {
        token = s.left(p);
        s.remove(0, p + delimiter.size());
    }
    return token;
}

void FetchToken(QString &s, const QString &delimiter, QString &token)
{
    token = FetchToken(s, delimiter);
}

QByteArray FetchTokenAnsi(QByteArray &s, const QByteArray &delimiter)
{
    const qsizetype p = delimiter.isEmpty() ? -1 : s.indexOf(delimiter);
    QByteArray token;
    if (p < 0) {
        token = s;
        s.clear();
    } else {
        token = s.left(p);
        s.remove(0, p + delimiter.size());
    }
    return token;
}

void FetchTokenAnsi(QByteArray &s, const QByteArray &delimiter, QByteArray &token)
{
    token = FetchTokenAnsi(s, delimiter);
}

// --- tests and case
// ----------------------------------------------------------------------------------------

bool IsBlank(const QString &s)
{
    // An empty text counts as blank, because all_of holds for an empty range. TextToDateTime and
    // FormatVariant rely on that.
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() <= 32; });
}

bool IsBlankAnsi(const QByteArray &s)
{
    return std::all_of(s.cbegin(), s.cend(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// An empty prefix matches nothing, while EndsWith accepts an empty suffix. IndexOfPrefix therefore
// returns -1 for an empty prefix instead of the first entry.
bool BeginsWith(const QString &s, const QString &prefix)
{
    return !prefix.isEmpty() && s.startsWith(prefix);
}

bool EndsWith(const QString &s, const QString &suffix)
{
    return suffix.isEmpty() || s.endsWith(suffix);
}

int IndexOfPrefix(const QStringList &strings, const QString &prefix)
{
    for (qsizetype i = 0; i < strings.size(); ++i)
        if (BeginsWith(strings.at(i), prefix))
            return static_cast<int>(i);
    return -1;
}

// Letters are the ASCII ones only. Digits and underscores count from the second character on.
bool IsIdentifier(const QString &s)
{
    const auto isLetter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    if (s.isEmpty() || !isLetter(s.front()))
        return false;
    return std::all_of(s.cbegin() + 1, s.cend(),
                       [&](QChar c) { return isLetter(c) || isDigit(c) || c == u'_'; });
}

// The first character alone decides; the rest of the text is not looked at.
bool IsYesStr(const QString &s)
{
    return !s.isEmpty() && u"JjTtWw1X"_s.contains(s.front());
}

bool IsPhoneNumber(const QString &s)
{
    static const TCharSet digits = TCharSet::Range('0', '9');
    const QString t = Trim(s);
    // Judges the digits alone, joined to one number, so a text without digits or with nothing but
    // zeros is refused. The negated comparison would refuse a NaN as well.
    if (!(ParseFloatOrZero(KeepCharsInSet(t, digits)) > 0))
        return false;
    // A leading zero is enough only together with a separator. A number written in one piece must
    // start with one of the prefixes below.
    if (t.startsWith(u'0') && (t.contains(u' ') || t.contains(u'-') || t.contains(u'/')))
        return true;
    const QString head = t.left(3);
    return head == u"+49"_s || head == u"017"_s || head == u"016"_s || head == u"019"_s;
}

QString UpperCaseOrEmpty(const QString &s)
{
    return s.isEmpty() ? QString() : AnsiUpperCase(s);
}

QString LowerCaseOrEmpty(const QString &s)
{
    return s.isEmpty() ? QString() : AnsiLowerCase(s);
}

QString UpperText(const QString &s)
{
    return UpperCaseOrEmpty(s);
}

// Empty texts sort behind all others and are equal among themselves. The result is brought to -1,
// 0 or 1 whatever size AnsiCompareText returns.
int CompareStrEmptyLast(const QString &s1, const QString &s2)
{
    if (s1.isEmpty())
        return s2.isEmpty() ? 0 : 1;
    if (s2.isEmpty())
        return -1;
    const int c = AnsiCompareText(s1, s2);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The texts must end with a zero character, as no length is passed. A null pointer counts as an
// empty text and sorts last.
int CompareTextEmptyLast(const char16_t *p1, const char16_t *p2)
{
    const QString s1 = p1 ? QString::fromUtf16(p1) : QString();
    const QString s2 = p2 ? QString::fromUtf16(p2) : QString();
    return CompareStrEmptyLast(s1, s2);
}

// Counts differing positions plus the difference in length; 0 means equal. With skipCommonEnds the
// common start and end are left out, so that one inserted character does not make everything
// behind it count as different.
int StrDifference(const QString &s1, const QString &s2, bool skipCommonEnds)
{
    const bool swap = s2.size() < s1.size();
    // a is the shorter text from here on, so an index below la is valid in both.
    const QString &a = swap ? s2 : s1;
    const QString &b = swap ? s1 : s2;
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    int result = static_cast<int>(lb - la);
    if (!skipCommonEnds) {
        for (qsizetype p = 0; p < la; ++p)
            if (a[p] != b[p])
                ++result;
        return result;
    }
    qsizetype first = 0; // 1-based, 0 = none
    for (qsizetype p = 0; p < la; ++p)
        if (a[p] != b[p]) {
            first = p + 1;
            break;
        }
    // The shorter text is the beginning of the longer one, so the difference in length is the
    // whole distance.
    if (first == 0)
        return result;
    // Compares from the right ends, yet last is a position in the shorter text. "MEIER" and
    // "MEYER" give first = 3 and last = 5 - 2 = 3, so one position is counted.
    qsizetype last = 0;
    for (qsizetype k = 0; k < la; ++k)
        if (a[la - 1 - k] != b[lb - 1 - k]) {
            last = la - k;
            break;
        }
    // The common start and end cover the whole shorter text. "ABCD" against "ABXCD" has first = 3
    // and last = 2, and the result is 1 for the length plus 1 for the change.
    if (last < first)
        return result + 1;
    for (qsizetype p = first; p <= last; ++p)
        if (a[p - 1] != b[p - 1])
            ++result;
    return result;
}

namespace {

// Reduces a name to a short key, so that usual ways of writing the same name meet. The text must
// be in upper case already. The order of the steps matters: "MÜLLER GMBH & CO. KG" becomes
// "MUELLER GMBH   CO  KG", loses " KG", closes up to "MUELLERGMBHCO" and ends as "MUELLERC".
QString normalizedName(QString n)
{
    n = ReplaceStr(n, u"Ä"_s, u"AE"_s);
    n = ReplaceStr(n, u"Ö"_s, u"OE"_s);
    n = ReplaceStr(n, u"Ü"_s, u"UE"_s);
    n = ReplaceStr(n, u"ß"_s, u"SS"_s);
    // Punctuation becomes a blank and is not dropped, because the "STR " and " KG" steps below
    // need the blank: "STR." must arrive there as "STR ".
    for (const QChar c : u"\"&'()+,-./[]\\"_s)
        n = ReplaceStr(n, QString(c), u" "_s);
    // The longest form goes first. If "STR" were replaced earlier, "STRASSE" would end as "SASSE".
    n = ReplaceStr(n, u"STRASSE"_s, u"S"_s);
    n = ReplaceStr(n, u"STR "_s, u"S"_s);
    n = ReplaceStr(n, u"STR"_s, u"S"_s);
    for (const QString &word : {u"WEG"_s, u"PLATZ"_s, u"ALLEE"_s, u" AG"_s, u" KG"_s})
        n = ReplaceStr(n, word, QString());
    // Has to follow the removal of " AG" and " KG", which are recognised by their leading blank,
    // and to precede the legal forms below, which are matched without blanks.
    n = RemoveBlanksAndCtrlChars(n);
    // Longer combinations come before "GMBH", which would otherwise break them up.
    n = ReplaceStr(n, u"GMBHCOKG"_s, u"K"_s);
    n = ReplaceStr(n, u"GMBHCO"_s, u"C"_s);
    n = ReplaceStr(n, u"COGMBH"_s, u"C"_s);
    n = ReplaceStr(n, u"GMBH"_s, u"G"_s);
    return n;
}

} // namespace

// Returns 0 if the names agree apart from case, otherwise an odd number: 1 when only the spelling
// differs and the keys are equal, 3 for one difference, 5 for two. length1 is the length of the
// first key, or of the raw name when 0 is returned.
int CompareNormalizedNames(const QString &name1, const QString &name2, int &differs, int &distance,
                           int &length1)
{
    differs = 0;
    distance = 0;
    length1 = static_cast<int>(name1.size());
    const QString u1 = AnsiUpperCase(name1);
    const QString u2 = AnsiUpperCase(name2);
    if (u1 == u2)
        return 0;
    differs = 1;
    const QString n1 = normalizedName(u1);
    const QString n2 = normalizedName(u2);
    distance = StrDifference(n1, n2, true);
    length1 = static_cast<int>(n1.size());
    return 2 * distance + 1;
}

// --- encodings, dumps and fixed-width output
// ------------------------------------------------------

QByteArray EscapeCtrlCharsAnsi(const QByteArray &s, char escapeChar)
{
    QByteArray r;
    r.reserve(s.size());
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 32) {
            r += escapeChar;
            // Moves the code into the upper half: a line feed (10) is stored as the escape
            // character and 138. UnescapeCtrlCharsAnsi masks 138 with 0x7F and gets 10 back.
            r += static_cast<char>(static_cast<unsigned char>(c) + 128);
        } else {
            r += c;
        }
    }
    return r;
}

QByteArray UnescapeCtrlCharsAnsi(const QByteArray &s, char escapeChar)
{
    // A byte 0xFF anywhere in the text makes 0xFF the escape character and overrules the argument.
    const char esc = s.contains('\xFF') ? '\xFF' : escapeChar;
    QByteArray r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == esc) {
            // An escape character at the very end has no partner and is dropped.
            if (++i < s.size())
                r += static_cast<char>(static_cast<unsigned char>(s[i]) & 0x7F);
        } else {
            r += s[i];
        }
    }
    return r;
}

QString BytesToHex(const char *data, int count)
{
    QString r;
    if (!data || count <= 0)
        return r;
    r.reserve(2 * count);
    for (int i = 0; i < count; ++i)
        appendHexByte(r, static_cast<unsigned char>(data[i]));
    return r;
}

// Reads exactly count bytes and ignores further hex digits. On false, the bytes before the faulty
// pair have already been written to dest. A count of zero or less succeeds without touching dest.
bool HexToBytes(const QString &hex, char *dest, int count)
{
    if (count > 0 && !dest)
        return false;
    for (int i = 0; i < count; ++i) {
        if (2 * static_cast<qsizetype>(i) + 1 >= hex.size())
            return false;
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        dest[i] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

QString HexDump(const char *data, int size, bool noHeader)
{
    if (!data)
        return QString();
    size = std::max(size, 0);
    QString out;
    // A line takes 4 + 4 + 51 + 3 + 16 = 78 characters before its line break, hence 80 for each 16
    // bytes, plus room for the header and a partly filled line.
    out.reserve(80 * (size / 16 + 3));
    if (!noHeader) {
        out +=
            u"MemSize: "_s + decimalPadded(size, 5) + u" = $"_s + hexPadded(size, 4) + sLineBreak;
        out += u"------------------"_s + sLineBreak;
    }
    QString hexPart;
    QString charPart;
    const auto writeLine = [&](int line) {
        out += hexPadded(line, 4) + u"0:  "_s + PadRight(hexPart, 51) + u"   "_s + charPart +
               sLineBreak;
        hexPart.clear();
        charPart.clear();
    };
    for (int i = 0; i < size; ++i) {
        // A line is written when the first byte of the next one arrives, so the last line is still
        // pending after the loop.
        if (i > 0 && i % 16 == 0)
            writeLine((i - 1) / 16);
        if (i % 16 == 8)
            hexPart += u"- "_s;
        const unsigned char b = static_cast<unsigned char>(data[i]);
        appendHexByte(hexPart, b);
        hexPart += u' ';
        charPart += b >= 32 ? Cp1252::toUnicode(static_cast<char>(b)) : QChar(u'_');
    }
    // Writes the pending line. For size 0 the division gives 0, so one line without bytes appears.
    writeLine((size - 1) / 16);
    return out;
}

QByteArray StrToOem(const QString &s)
{
    return Cp850::fromUnicode(s);
}

QByteArray EscapeToOem(const QString &s)
{
    QString t = s;
    // Backslashes must be doubled first, otherwise the backslash put in for a quote would be
    // doubled as well.
    t.replace(u"\\"_s, u"\\\\"_s);
    t.replace(u"\""_s, u"\\#250"_s);
    return StrToOem(t);
}

// Fills exactly count bytes: a longer text is cut and a shorter one filled up with blanks. No
// terminating zero is written, so dest is a fixed-width field and no C string.
void StrToBuffer(const QByteArray &s, char *dest, int count)
{
    if (!dest || count <= 0)
        return;
    const qsizetype n = std::min<qsizetype>(count, s.size());
    if (n > 0)
        std::memcpy(dest, s.constData(), static_cast<size_t>(n));
    if (n < count)
        std::memset(dest + n, ' ', static_cast<size_t>(count - n));
}

QString QuoteCsvField(const QString &s)
{
    // Line breaks inside the field become blanks, so a record stays on one line. Quotes are then
    // doubled: a"b is written as "a""b".
    QString t = CtrlCharsToBlanks(s);
    t.replace(u"\""_s, u"\"\""_s);
    return u'"' + t + u'"';
}

QString ColumnLetters(int col)
{
    // A..Z, AA..ZZ, AAA.. (the same letters as the spreadsheet programs)
    QString r;
    while (col > 0) {
        // The letters have no zero, hence the - 1 in both steps. Column 28 gives 27 % 26 = 1, "B",
        // then 27 / 26 = 1 and "A" in front: "AB". Zero or a negative column gives an empty text.
        const int rem = (col - 1) % 26;
        r.prepend(QChar(u'A' + rem));
        col = (col - 1) / 26;
    }
    return r;
}

QString CellRangeStr(int col1, int row1, int col2, int row2)
{
    return ColumnLetters(col1) + QString::number(row1) + u':' + ColumnLetters(col2) +
           QString::number(row2);
}

QString ColumnRangeStr(int col1, int col2)
{
    return ColumnLetters(col1) + u':' + ColumnLetters(col2);
}

QString RowRangeStr(int row1, int row2)
{
    return QString::number(row1) + u':' + QString::number(row2);
}

// --- parsing numbers
// ---------------------------------------------------------------------------------

namespace {

// Trailing means that more than ten characters fell away in preparing the text; NotANumber means
// that the class library refused what was left.
enum class TParseFloat { Ok, Empty, Trailing, NotANumber };

// The core of the parse helpers: never raises. prepared gets the text handed to the
// class library's conversion (for its message).
TParseFloat parseFloat(const QString &s, double &value, QString *prepared = nullptr,
                       const TFormatSettings &settings = FormatSettings())
{
    QString t = s;
    // Separators are removed wherever they stand, so with "." as separator "12.50" would become
    // 1250. readNumberText tests the grouping beforehand for that reason.
    if (!settings.ThousandSeparator.isNull())
        t.remove(settings.ThousandSeparator);
    t = Trim(t);
    if (t.isEmpty())
        return TParseFloat::Empty;
    qsizetype n = t.size();
    // Cuts off a unit or currency behind the number, such as " EUR" in "12,50 EUR". Signs stay,
    // because a trailing one is meaningful.
    while (n > 0 && !(isDigit(t[n - 1]) || t[n - 1] == u'+' || t[n - 1] == u'-'))
        --n;
    t.truncate(n);
    // Counts everything lost so far, including thousands separators and outer blanks, and not only
    // the text behind the number.
    if (s.size() - t.size() > 10)
        return TParseFloat::Trailing;
    // A sign written behind the number moves to the front: "12,50-" is converted as "-12,50".
    if (!t.isEmpty() && (t.back() == u'+' || t.back() == u'-')) {
        const QChar sign = t.back();
        t.chop(1);
        t.prepend(sign);
    }
    if (prepared)
        *prepared = t;
    return TryStrToFloat(t, value, settings) ? TParseFloat::Ok : TParseFloat::NotANumber;
}

// Whether every thousands separator of the text stands between groups of digits, three
// behind it and one to three before the first one, all before the decimal separator.
bool thousandsBetweenGroups(const QString &t, const TFormatSettings &settings)
{
    const QChar sep = settings.ThousandSeparator;
    const qsizetype decimal = t.indexOf(settings.DecimalSeparator);
    bool first = true;
    // In "1.234,50" the point has one digit before it and exactly three behind it, so it counts as
    // a separator. In "12.50" the third digit is missing, and the text is refused.
    for (qsizetype i = t.indexOf(sep); i >= 0; i = t.indexOf(sep, i + 1)) {
        if (decimal >= 0 && i > decimal)
            return false;
        qsizetype before = 0;
        while (i - before > 0 && isDigit(t[i - before - 1]))
            ++before;
        // Only the first group may be shorter than three digits. The length of a later one was
        // already checked from the separator in front of it.
        if (before == 0 || (first && before > 3))
            return false;
        for (qsizetype k = 1; k <= 3; ++k)
            if (i + k >= t.size() || !isDigit(t[i + k]))
                return false;
        if (i + 4 < t.size() && isDigit(t[i + 4]))
            return false;
        first = false;
    }
    return true;
}

// A number held as a text: written with the user's settings ("1.234,50"), or in C notation
// ("12.50": a report variable, a number column the engine hands over as text). The
// thousands separator counts as one only between groups of three digits; a text the user's
// reading cannot take whole is read in C notation, so that "12.50" never becomes 1250.
bool readNumberText(const QString &text, double &value)
{
    const TFormatSettings &settings = FormatSettings();
    if ((settings.ThousandSeparator.isNull() || thousandsBetweenGroups(text, settings)) &&
        parseFloat(text, value) == TParseFloat::Ok)
        return true;
    // The copy has no thousands separator, so parseFloat removes nothing and the point stays as
    // the decimal separator.
    TFormatSettings c = settings;
    c.DecimalSeparator = u'.';
    c.ThousandSeparator = QChar();
    return parseFloat(text, value, nullptr, c) == TParseFloat::Ok;
}

} // namespace

bool TryParseFloat(const QString &s, double &value)
{
    return parseFloat(s, value) == TParseFloat::Ok;
}

double ParseFloat(const QString &s)
{
    double value = 0;
    QString prepared;
    // Each failure gets its own message. The last case leaves the switch to let the class library
    // raise its own.
    switch (parseFloat(s, value, &prepared)) {
    case TParseFloat::Ok:
        return value;
    case TParseFloat::Empty:
        throw EConvertError(u"An empty string cannot be convertet to a number!"_s);
    case TParseFloat::Trailing:
        throw EConvertError(u'"' + s + u"\" is not a number"_s);
    case TParseFloat::NotANumber:
        break;
    }
    return StrToFloat(prepared, FormatSettings()); // raises with the class library's message
}

double ParseFloatOrZero(const QString &s)
{
    double value = 0;
    return TryParseFloat(s, value) ? value : 0;
}

double ParseFloatOrNaN(const QString &s)
{
    double value = 0;
    return TryParseFloat(s, value) ? value : NaNValue();
}

bool IsFloatStr(const QString &s)
{
    double value = 0;
    return TryParseFloat(s, value);
}

qint64 ParseInt(const QString &s)
{
    // Only a text of length zero gives 0. One made of blanks goes on to ParseFloat and raises.
    if (s.isEmpty())
        return 0;
    return Round(ParseFloat(s));
}

qint64 ParseIntOrZero(const QString &s)
{
    // Catches errors from the rounding as well as from the parsing, so a number too large for
    // Round also gives 0.
    try {
        return ParseInt(s);
    } catch (const std::exception &) {
        return 0;
    }
}

// Reads amounts with the sign behind them, so "100-" is -100. Only one trailing sign or blank is
// taken off here. A text that is no number gives 0 and does not raise.
double ParseSignedAmount(const QString &s)
{
    if (s.isEmpty())
        return 0;
    QString t = s;
    bool negative = false;
    if (t.back() == u'-') {
        negative = true;
        t.chop(1);
    } else if (t.back() == u'+' || t.back() == u' ') {
        t.chop(1);
    }
    double v = 0;
    if (!TryParseFloat(t, v))
        return 0;
    return negative ? -v : v;
}

// Keeps the leading run of digits, signs and points, so "12abc" becomes "12". If nothing is left
// the text is "0", so it does not come back empty.
void NumericPrefix(QString &s)
{
    static const TCharSet allowed("0123456789+-.");
    s = Trim(s);
    qsizetype n = 0;
    while (n < s.size() && allowed.Contains(s[n]))
        ++n;
    s.truncate(n);
    if (s.isEmpty())
        s = u"0"_s;
}

// Reads the point as decimal separator whatever the user's settings are, and does not raise:
// "1.5.3" gives 1.5, "12-3" gives 12 and "abc" gives 0.
double NumericPrefixValue(const QString &s)
{
    QString p = s;
    NumericPrefix(p);
    // an optional sign, digits and one point; anything behind that is ignored
    qsizetype i = 0;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (i < p.size() && (p[i] == u'+' || p[i] == u'-'))
        negative = p[i++] == u'-';
    std::string digits;
    bool point = false;
    for (; i < p.size(); ++i) {
        const QChar c = p[i];
        if (isDigit(c)) {
            digits += static_cast<char>(c.unicode());
        } else if (c == u'.' && !point) {
            point = true;
            digits += '.';
        } else {
            break;
        }
    }
    double v = 0;
    if (!digits.empty() && digits != ".")
        std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return negative ? -v : v;
}

// Removes the token from s even if it holds no number, in which case the result is 0. Fractions
// are rounded, and values beyond the range saturate.
qint64 FetchInt(QString &s, const QString &delimiter)
{
    return roundClamped(NumericPrefixValue(FetchToken(s, delimiter)));
}

double ParseFloatAnsi(const QByteArray &s)
{
    return ParseFloat(Cp1252::toUnicode(s));
}

double ParseFloatOrZeroAnsi(const QByteArray &s)
{
    return ParseFloatOrZero(Cp1252::toUnicode(s));
}

double ParseFloatOrNaNAnsi(const QByteArray &s)
{
    return ParseFloatOrNaN(Cp1252::toUnicode(s));
}

bool IsFloatStrAnsi(const QByteArray &s)
{
    return IsFloatStr(Cp1252::toUnicode(s));
}

qint64 ParseIntAnsi(const QByteArray &s)
{
    return ParseInt(Cp1252::toUnicode(s));
}

qint64 ParseIntOrZeroAnsi(const QByteArray &s)
{
    return ParseIntOrZero(Cp1252::toUnicode(s));
}

void NumericPrefixAnsi(QByteArray &s)
{
    QString t = Cp1252::toUnicode(s);
    NumericPrefix(t);
    s = Cp1252::fromUnicode(t);
}

qint64 FetchIntAnsi(QByteArray &s, const QByteArray &delimiter)
{
    return roundClamped(NumericPrefixValue(Cp1252::toUnicode(FetchTokenAnsi(s, delimiter))));
}

// --- fixed-width number fields
// ------------------------------------------------------------------------

QString FloatToSignedField(int width, int decimals, double value)
{
    // One place of the width is kept for the sign at the end, and the absolute value keeps a minus
    // from landing among the leading zeros. Width 6 without decimals writes -42 as "00042-".
    QString s = Format(u"%*.*f"_s, {std::max(width - 1, 0), decimals, std::fabs(value)});
    s.replace(u' ', u'0');
    s += value >= 0 ? u'+' : u'-';
    return s;
}

QString FloatToMORVEKFloat(int width, int decimals, double value)
{
    if (value < 0)
        throw EConvertError(u"FloatToMORVEKFloat does not accept negative numbers"_s);
    // + 0.0 turns a negative zero into zero: the field has no sign
    QString s = Format(u"%*.*f"_s, {std::max(width, 0), decimals, value + 0.0});
    // Format fills up with blanks on the left, and these become the leading zeros of the field.
    s.replace(u' ', u'0');
    return s;
}

// --- account numbers
// -----------------------------------------------------------------------------------

QString KontoToStrDigits(int konto, bool withGroup, int digits)
{
    // An account is held as group * 100000000 + number, so the last eight decimal digits are the
    // number. 300012345 is written as "12345.3", or as "00012345.3" with eight digits.
    if (withGroup)
        return decimalPadded(konto % 100000000, digits) + u'.' + QString::number(konto / 100000000);
    return decimalPadded(konto, digits);
}

QString KontoToStr(int konto, bool withGroup)
{
    return KontoToStrDigits(konto, withGroup, 0);
}

namespace {

enum class TKontoError { None, Invalid, NotInteger };

// The core of the account parsers; raises nothing. notInteger: the part that is no integer.
TKontoError parseKonto(const QString &s, bool lastDigitIsGroup, int &konto, QString &notInteger)
{
    // This word, in upper or lower case, is accepted as account 0.
    if (s.toUpper() == u"DIV."_s) {
        konto = 0;
        return TKontoError::None;
    }
    static const TCharSet digitsAndPoint("0123456789.");
    // KeepCharsInSet drops every foreign character, so equality with the trimmed text means that
    // only digits and points stand between the outer blanks.
    if (KeepCharsInSet(s, digitsAndPoint) != Trim(s) || s.count(u'.') > 1)
        return TKontoError::Invalid;

    // A written point takes precedence over lastDigitIsGroup: "12345.3" gives 3 * 100000000 +
    // 12345 = 300012345 either way.
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0) {
        // Read as a double, so that a long digit string can be compared with the limit below
        // before it is cast to int.
        const double number = NumericPrefixValue(s.left(point));
        int group = -1;
        if (!TryStrToInt(s.mid(point + 1), group) || group < 0 || group > 9)
            return TKontoError::Invalid;
        // a number of more than eight digits would run into the group digit
        if (number > 99999999.0)
            return TKontoError::Invalid;
        konto = group * 100000000 + static_cast<int>(number);
        return TKontoError::None;
    }
    // Reads the parts in this order, so that the first one that is no integer is named.
    const auto read = [&notInteger](const QString &part, int &value) {
        if (TryStrToInt(part, value))
            return true;
        notInteger = part;
        return false;
    };
    // A single character is the number itself, as nothing would be left of it if it were taken as
    // the group.
    if (!lastDigitIsGroup || s.size() <= 1)
        return read(s, konto) ? TKontoError::None : TKontoError::NotInteger;
    int number = 0;
    int group = 0;
    // The last digit is the group, so "123453" means number 12345 in group 3, the same as
    // "12345.3".
    if (!read(s.left(s.size() - 1), number) || !read(s.right(1), group))
        return TKontoError::NotInteger;
    if (number > 99999999)
        return TKontoError::Invalid;
    konto = group * 100000000 + number;
    return TKontoError::None;
}

} // namespace

int StrToKonto(const QString &s, bool lastDigitIsGroup)
{
    int konto = 0;
    QString notInteger;
    switch (parseKonto(s, lastDigitIsGroup, konto, notInteger)) {
    case TKontoError::None:
        return konto;
    case TKontoError::NotInteger:
        StrToInt(notInteger); // raises the conversion error of that part
        break;
    case TKontoError::Invalid:
        break;
    }
    throw EConvertError(u'[' + s + u"] is not a valid Accountno"_s);
}

bool TryStrToKonto(const QString &s, bool lastDigitIsGroup, int &konto)
{
    QString notInteger;
    return parseKonto(s, lastDigitIsGroup, konto, notInteger) == TKontoError::None;
}

// The flag does two things: it lets a comma stand for the point, and it makes the last digit the
// group when there is neither.
int StrToKontoComma(const QString &s, bool flag)
{
    return StrToKonto(flag ? ReplaceChar(s, u',', u'.') : s, flag);
}

// 0 is also the result of a valid entry for account 0, so callers who need the difference must use
// TryStrToKonto.
int StrToKontoOrZero(const QString &s, bool flag)
{
    int konto = 0;
    return TryStrToKonto(flag ? ReplaceChar(s, u',', u'.') : s, flag, konto) ? konto : 0;
}

// Stricter than TryStrToKonto: letters are refused, including the word that parseKonto takes as
// account 0, and so is a point without digits in front. Blanks around the entry are trimmed, and a
// comma counts as a point.
bool ReadTypedKonto(const QString &text, bool withKind, int &konto)
{
    const QString t = ReplaceChar(Trim(text), u',', u'.');
    // digits, and at most one point with the one kind digit after it
    const qsizetype point = t.indexOf(u'.');
    const QString digits = point < 0 ? t : t.left(point) + t.mid(point + 1);
    // A point must be the last character but one. In "12345,3" it stands at 5, and the length 7
    // less 2 is 5 as well.
    if (digits.isEmpty() || point == 0 || (point >= 0 && point != t.size() - 2) ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // without kinds a number has none: ".0" writes it as it is, another kind is none of it
    if (!withKind && point >= 0 && t.back() != u'0')
        return false;
    return TryStrToKonto(t, withKind, konto);
}

int StrToTypedKonto(const QString &text, bool withKind)
{
    int konto = 0;
    if (!ReadTypedKonto(text, withKind, konto))
        throw EConvertError(u'[' + text + u"] is not a valid Accountno"_s);
    return konto;
}

// --- dates
// -------------------------------------------------------------------------------------------------

TDateTime ParseDateTime(const QString &s)
{
    // An empty text means the present moment, while TextToDateTime gives 0 for it.
    if (s.isEmpty())
        return Now();
    // This form and the next must be tested before the separators are counted, because without the
    // user's date separator they would be taken for a bare day.
    if (s.size() == 10 && s[4] == u'-' && s[7] == u'-')
        return EncodeDate(StrToInt(s.mid(0, 4)), StrToInt(s.mid(5, 2)), StrToInt(s.mid(8, 2)));
    // Six digits are day, month and year of this century: "150324" is 15 March 2024.
    if (s.size() == 6 && IsFloatStr(s))
        return EncodeDate(2000 + StrToInt(s.mid(4, 2)), StrToInt(s.mid(2, 2)), StrToInt(s.left(2)));
    const QChar separator = FormatSettings().DateSeparator;
    const qsizetype separators = s.count(separator);
    // "15" and, with a point as date separator, "15." both mean the 15th of the current month.
    if (separators == 0 || (separators == 1 && s.endsWith(separator))) {
        // a bare day of the current month
        QString day = s;
        day.remove(separator);
        if (day.endsWith(u'.'))
            day.chop(1);
        int year, month, unused;
        DecodeDate(Date(), year, month, unused);
        return EncodeDate(year, month, StrToInt(day));
    }
    return StrToDateTime(s);
}

TDateTime ParseDateTimeOrZero(const QString &s)
{
    // A day that does not exist gives 0 as well, but an empty text still gives the present moment,
    // as ParseDateTime does not fail on it.
    try {
        return ParseDateTime(s);
    } catch (const std::exception &) {
        return 0;
    }
}

TDateTime TextToDateTime(const QString &s)
{
    if (IsBlank(s))
        return 0;
    // The short forms that ParseDateTime knows, such as a bare day, get no special treatment here.
    return StrToDateTime(s);
}

TDateTime TextToDateTimeOrZero(const QString &s)
{
    TDateTime value = 0;
    return !IsBlank(s) && TryStrToDateTime(s, value) ? value : 0;
}

// --- formatting a value by a format text
// ---------------------------------------------------------------

int FormatVarType(const QString &format)
{
    QString f = format;
    // A doubled percent sign is literal text and must not be taken for the start of the value.
    f.remove(u"%%"_s);
    const qsizetype percent = f.indexOf(u'%');
    if (percent < 0)
        return fvkNone;
    qsizetype i = percent + 1;
    // Skips alignment, width and precision, so that "%-10.2f" is judged by its "f".
    while (i < f.size() && (f[i] == u'-' || f[i] == u'.' || f[i] == u':' || isDigit(f[i])))
        ++i;
    if (i < f.size()) {
        switch (f[i].unicode()) {
        case u'd':
        case u'u':
        case u'x':
            return fvkInteger;
        case u'e':
        case u'f':
        case u'g':
        case u'm':
        case u'n':
            return fvkFloat;
        case u's':
            return fvkString;
        default:
            break;
        }
    }
    // Reached only if no conversion letter follows directly, so the letter wins over the marks.
    // "%Ja;Nein&" is a boolean and "%16$" a dump.
    const QStringView rest = QStringView(f).mid(percent + 1);
    if (rest.contains(u'&'))
        return fvkBoolean;
    if (rest.contains(u'#'))
        return fvkDate;
    if (rest.contains(u'$'))
        return fvkMemDump;
    return fvkNone;
}

namespace {

// The text before the first "%", the text between it and the first `close` behind it,
// and the text after that.
struct Enclosed
{
    QString before, inner, after;
};

Enclosed splitEnclosed(const QString &format, QChar close)
{
    Enclosed e;
    const qsizetype open = format.indexOf(u'%');
    if (open < 0) {
        e.before = format;
        return e;
    }
    e.before = format.left(open);
    // Without the closing mark, the whole rest is the inner part and nothing follows it.
    const qsizetype end = format.indexOf(close, open + 1);
    if (end < 0) {
        e.inner = format.mid(open + 1);
    } else {
        e.inner = format.mid(open + 1, end - open - 1);
        e.after = format.mid(end + 1);
    }
    return e;
}

} // namespace

// The kind must fit the format, as FormatVarType finds it, because it decides how the text is
// taken apart. Null gives an empty result except for fvkString, where the text around the value is
// still printed.
QString FormatVariant(const QString &format, const QVariant &value, int kind)
{
    if (value.isNull() && kind != fvkString)
        return QString();
    // A number held as text was written with the user's settings (a row's amount "1.234,50"):
    // it is read with them; a typed value converts as it is.
    const int typeId = value.typeId();
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
    // An empty text (a field of no row) is no number: it prints as NULL does, not as 0.
    if (isText && (kind == fvkInteger || kind == fvkFloat) && IsBlank(variantText(value)))
        return QString();
    switch (kind) {
    case fvkInteger: {
        qint64 v = 0;
        if (isText) {
            const QString t = variantText(value);
            bool ok = false;
            v = t.toLongLong(&ok); // exact beyond a double's digits
            double d = 0;
            // Texts with separators or decimals take this way: with German settings "1.234,50" is
            // read as 1234.5 and rounded to the even 1234. An unreadable text prints as 0.
            if (!ok)
                v = readNumberText(t, d) ? roundClamped(d) : 0;
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                v = 0;
        }
        return Format(format, {v});
    }
    case fvkFloat: {
        double v = 0;
        bool ok = false;
        if (isText)
            ok = readNumberText(variantText(value), v);
        else
            v = value.toDouble(&ok);
        return Format(format, {ok ? v : 0.0});
    }
    case fvkDate: {
        TDateTime date = 0;
        const int type = value.typeId();
        if (type == QMetaType::QByteArray || type == QMetaType::QString) {
            const QString text = variantText(value);
            if (text.isEmpty())
                return QString();
            // A text that is no date does not raise; it is formatted as date 0.
            date = ParseDateTimeOrZero(text);
        } else if (type == QMetaType::QDate) {
            date = FromQDate(value.toDate());
        } else if (type == QMetaType::QDateTime) {
            date = FromQDateTime(value.toDateTime());
        } else {
            // Any other type is taken as the day number that TDateTime itself holds.
            date = value.toDouble();
        }
        const Enclosed e = splitEnclosed(format, u'#');
        return (e.before + FormatDateTime(e.inner, date) + e.after).left(999);
    }
    case fvkBoolean: {
        const Enclosed e = splitEnclosed(format, u'&');
        // In "%Ja;Nein&" the text before the semicolon stands for true and the one behind it for
        // false. Without a semicolon, false prints nothing.
        const qsizetype semicolon = e.inner.indexOf(u';');
        const QString yes = Trim(semicolon < 0 ? e.inner : e.inner.left(semicolon));
        const QString no = semicolon < 0 ? QString() : Trim(e.inner.mid(semicolon + 1));
        return e.before + (value.toBool() ? yes : no) + e.after;
    }
    case fvkString:
        return Format(format, {variantText(value)});
    case fvkMemDump: {
        const Enclosed e = splitEnclosed(format, u'$');
        // The number between "%" and "$" is the count of bytes to show, 16 if there is none. They
        // are the bytes of the UTF-16 text, two for each code unit.
        const int count = StrToIntDef(e.inner, 16);
        const QString text = variantText(value);
        // never beyond the text's own bytes
        const int bytes = static_cast<int>(
            std::clamp<qsizetype>(count, 0, text.size() * qsizetype(sizeof(QChar))));
        return e.before + HexDump(reinterpret_cast<const char *>(text.utf16()), bytes, true) +
               e.after;
    }
    default:
        return variantText(value);
    }
}

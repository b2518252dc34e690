#pragma once

// The shared text library: a growing string buffer, small text routines with their
// 8-bit twins (ending "Ansi", Windows-1252 in QByteArray), tolerant number parsing,
// fixed-width number fields, account-number text and date short forms.
// Positions are 1-based character positions; 0 means "not found".

#include "platform/DateTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <bitset>
#include <initializer_list>
#include <string_view>

// A set of 8-bit character codes. A 16-bit character is a member when its code is
// at most 255 and that code is in the set; a character above 255 never is.
class TCharSet
{
public:
    TCharSet() = default;
    // The bytes of a literal, e.g. TCharSet("0123456789.").
    explicit TCharSet(std::string_view chars)
    {
        for (char c : chars)
            m_bits.set(static_cast<unsigned char>(c));
    }
    static TCharSet Range(unsigned char first, unsigned char last)
    {
        TCharSet s;
        for (unsigned c = first; c <= last; ++c)
            s.m_bits.set(c);
        return s;
    }

    bool Contains(QChar ch) const { return ch.unicode() <= 255 && m_bits.test(ch.unicode()); }
    bool Contains(char ch) const { return m_bits.test(static_cast<unsigned char>(ch)); }
    void Include(unsigned char ch) { m_bits.set(ch); }
    void Exclude(unsigned char ch) { m_bits.reset(ch); }
    bool IsEmpty() const { return m_bits.none(); }

    TCharSet operator+(const TCharSet &other) const
    {
        TCharSet s;
        s.m_bits = m_bits | other.m_bits;
        return s;
    }
    TCharSet operator-(const TCharSet &other) const
    {
        TCharSet s;
        s.m_bits = m_bits & ~other.m_bits;
        return s;
    }
    bool operator==(const TCharSet &other) const = default;

private:
    std::bitset<256> m_bits;
};

// Appends to a string that belongs to the caller without re-allocating on every
// append: the target is kept at the buffer's capacity (growing in steps of at least
// 10000 characters) and cut back to the used length when the buffer is destroyed.
// The caller must not read or change the target while the buffer lives.
class TFastString
{
public:
    explicit TFastString(QString &target);
    ~TFastString();
    TFastString(const TFastString &) = delete;
    TFastString &operator=(const TFastString &) = delete;

    void SetDelimiter(const QString &delimiter);
    QString GetDelimiter() const { return fDelimiter; }

    bool IsEmpty() const { return fUsedLen <= 1; }
    void Add(const QString &s);
    void AddDelimited(const QString &s);
    void AddL(const QChar *s, qsizetype len);
    void AddL2(const QChar *s1, qsizetype len1, const QChar *s2, qsizetype len2);
    void AddLDelimited(const QChar *s, qsizetype len);

    // Characters reserved in the target, and characters written so far.
    qsizetype Capacity() const { return fStringLen; }
    qsizetype UsedLength() const { return fUsedLen - 1; }

private:
    void Reserve(qsizetype n);
    void Put(const QChar *s, qsizetype len);

    QString &fTarget;
    qsizetype fStringLen = 0;
    qsizetype fUsedLen = 1; // characters in use plus one
    QString fDelimiter;
    qsizetype fDelimiterLen = 0;
};

// One selectable column of a list; the master-data units fill tables of these.
enum TFieldtypes { typInteger, typString, typFloat, typDate, typMorvekKto, typPeriode };

struct TFieldProperties
{
    QString Name;
    QString DispName;
    Qt::AlignmentFlag Alignment = Qt::AlignLeft; // left, right or centre
    int Width = 0;
    TFieldtypes Typ = typString;
};

// --- cleaning and trimming -------------------------------------------------------
QByteArray TrimAnsi(const QByteArray &s);
QString TrimTrailing(const QString &s);
QString CtrlCharsToBlanks(const QString &s);
QString RemoveCtrlChars(const QString &s);
QString RemoveBlanksAndCtrlChars(const QString &s);
// CR LF CR LF <-> U+00A0 U+00B7 U+00A0, CR LF <-> U+00A0 U+00B7 blank.
QString FlattenLineBreaks(const QString &s);
QString RestoreLineBreaks(const QString &s);

// --- characters, sets and positions ------------------------------------------------
QString ReplaceChar(const QString &s, QChar oldChar, QChar newChar);
QByteArray ReplaceCharAnsi(const QByteArray &s, char oldChar, char newChar);
void ReplaceCharsInSet(QString &s, const TCharSet &chars, QChar newChar);
QString KeepCharsInSet(const QString &s, const TCharSet &chars);
bool HasCharInSet(const QString &s, const TCharSet &chars);
int CountChar(QChar ch, const QString &s);
bool FindStr(const QString &subStr, const QString &s, int &position);
int PosOfCharInSet(const TCharSet &chars, const QString &s, int start);
int PosCharAnsi(char ch, const QByteArray &s, int start);

// --- replacing and removing ----------------------------------------------------------
// Raises EConvertError when the replacement contains the search text.
QString ReplaceStr(const QString &s, const QString &search, const QString &replacement);
void ReplaceStrVar(QString &s, const QString &search, const QString &replacement);
QString RemoveStr(const QString &s, const QString &subStr);
QByteArray RemoveStrAnsi(const QByteArray &s, const QByteArray &subStr);

// --- parts of texts --------------------------------------------------------------------
QString LeftPart(const QString &s, int count);
QString PadRight(const QString &s, int width, QChar fillChar = u' ');
QString PadLeft(const QString &s, int width, QChar fillChar = u' ');
QString BlankIfEmpty(const QString &s);
QString UnquoteStr(const QString &s);
QString AddTrailingBackslash(const QString &s);
void CopyPart(QString &s, int from, int to);
QByteArray MemRangeToStrAnsi(const char *first, const char *last);
QString BracketPart(const QString &name);
QString StripBracketPart(const QString &name);
bool ParseBracketRange(const QString &name, int &a, int &b);
// Token before the first delimiter; s keeps the rest behind it.
QString FetchToken(QString &s, const QString &delimiter);
void FetchToken(QString &s, const QString &delimiter, QString &token);
QByteArray FetchTokenAnsi(QByteArray &s, const QByteArray &delimiter);
void FetchTokenAnsi(QByteArray &s, const QByteArray &delimiter, QByteArray &token);

// --- tests and case ----------------------------------------------------------------------
bool IsBlank(const QString &s);
bool IsBlankAnsi(const QByteArray &s);
bool BeginsWith(const QString &s, const QString &prefix);
bool EndsWith(const QString &s, const QString &suffix);
int IndexOfPrefix(const QStringList &strings, const QString &prefix);
bool IsIdentifier(const QString &s);
bool IsYesStr(const QString &s);
bool IsPhoneNumber(const QString &s);
QString UpperCaseOrEmpty(const QString &s);
QString LowerCaseOrEmpty(const QString &s);
QString UpperText(const QString &s);
// Locale-aware, ignoring case; empty texts sort last. Null pointers count as empty.
int CompareTextEmptyLast(const char16_t *p1, const char16_t *p2);
int CompareStrEmptyLast(const QString &s1, const QString &s2);
int StrDifference(const QString &s1, const QString &s2, bool skipCommonEnds);
int CompareNormalizedNames(const QString &name1, const QString &name2, int &differs, int &distance,
                           int &length1);

// --- encodings, dumps and fixed-width output ------------------------------------------------
QByteArray EscapeCtrlCharsAnsi(const QByteArray &s, char escapeChar);
QByteArray UnescapeCtrlCharsAnsi(const QByteArray &s, char escapeChar);
QString BytesToHex(const char *data, int count);
// Reads count bytes from pairs of hex digits; false at the first bad or missing pair.
bool HexToBytes(const QString &hex, char *dest, int count);
QString HexDump(const char *data, int size, bool noHeader);
QByteArray StrToOem(const QString &s);
QByteArray EscapeToOem(const QString &s);
// Copies count bytes of s into a fixed-width field; a shorter s is filled with blanks.
void StrToBuffer(const QByteArray &s, char *dest, int count);
// CtrlCharsToBlanks, double quotes doubled, enclosed in double quotes.
QString QuoteCsvField(const QString &s);
QString ColumnLetters(int col);
QString CellRangeStr(int col1, int row1, int col2, int row2);
QString ColumnRangeStr(int col1, int col2);
QString RowRangeStr(int row1, int row2);

// --- parsing numbers (regional settings) --------------------------------------------------
// The core of the helpers below: thousands separators dropped, blanks and up to ten
// trailing non-digits ignored, a trailing sign moved to the front. Never raises; false
// when the text is no number.
bool TryParseFloat(const QString &s, double &value);
// The same, raising EConvertError with the reason.
double ParseFloat(const QString &s);
double ParseFloatOrZero(const QString &s);
double ParseFloatOrNaN(const QString &s);
bool IsFloatStr(const QString &s);
qint64 ParseInt(const QString &s);
qint64 ParseIntOrZero(const QString &s);
double ParseSignedAmount(const QString &s);
void NumericPrefix(QString &s);
double NumericPrefixValue(const QString &s);
qint64 FetchInt(QString &s, const QString &delimiter);

double ParseFloatAnsi(const QByteArray &s);
double ParseFloatOrZeroAnsi(const QByteArray &s);
double ParseFloatOrNaNAnsi(const QByteArray &s);
bool IsFloatStrAnsi(const QByteArray &s);
qint64 ParseIntAnsi(const QByteArray &s);
qint64 ParseIntOrZeroAnsi(const QByteArray &s);
void NumericPrefixAnsi(QByteArray &s);
qint64 FetchIntAnsi(QByteArray &s, const QByteArray &delimiter);

// --- fixed-width number fields of the interface records ------------------------------------
// |value| zero-filled to width - 1 characters, then "+" or "-".
QString FloatToSignedField(int width, int decimals, double value);
// Zero-filled to width characters, no sign; raises EConvertError for a negative value.
QString FloatToMORVEKFloat(int width, int decimals, double value);

// --- account numbers: group * 100000000 + number ---------------------------------------------
QString KontoToStrDigits(int konto, bool withGroup, int digits);
QString KontoToStr(int konto, bool withGroup);
int StrToKonto(const QString &s, bool lastDigitIsGroup);
// The same without raising: false, and konto left as it was, where StrToKonto raises.
bool TryStrToKonto(const QString &s, bool lastDigitIsGroup, int &konto);
int StrToKontoComma(const QString &s, bool flag);
int StrToKontoOrZero(const QString &s, bool flag);
// An account, cost centre or cost object as a user types it, read one way in every program
// and on every road (field, echo, line, check): blanks around it do not count and a comma
// is the point; otherwise only digits, at most one point and after it the one kind digit.
// With kinds (withKind) the kind digit follows the point ("4930.0"), and a number typed
// without the point ends with its kind ("49300" is 4930.0, "4930" is 493.0). Without kinds
// the whole number is the account; written with the point it may only end in ".0" (the
// number as it is), since another kind names nothing such a client has ("12,5" is no
// number, not 500000012). False, and konto left alone, for an empty or unreadable text.
bool ReadTypedKonto(const QString &text, bool withKind, int &konto);
// The same, raising EConvertError "[text] is not a valid Accountno" for a text it cannot read.
int StrToTypedKonto(const QString &text, bool withKind);

// --- dates ------------------------------------------------------------------------------------
TDateTime ParseDateTime(const QString &s);
TDateTime ParseDateTimeOrZero(const QString &s);
TDateTime TextToDateTime(const QString &s);
TDateTime TextToDateTimeOrZero(const QString &s);

// --- formatting a value by a format text --------------------------------------------------------
enum TFormatVarKind {
    fvkNone = 1,
    fvkInteger = 3,
    fvkFloat = 5,
    fvkDate = 7,
    fvkBoolean = 11,
    fvkString = 256,
    fvkMemDump = 257,
};
int FormatVarType(const QString &format);
QString FormatVariant(const QString &format, const QVariant &value, int kind);

#pragma once

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <initializer_list>

// The line break of the suite's texts and files (CR LF).
inline const QString sLineBreak = QStringLiteral("\r\n");
class QCollator;

// The class library's text and number conversions, with its semantics, driven by the
// process-wide TFormatSettings (or one passed in). A format text may come from data:
// a bad one raises EConvertError, it never crashes or reads past the arguments.

// One argument of Format: integer, floating point, text, character, pointer.
class TVarRec
{
public:
    enum Kind { vtInteger, vtFloat, vtString, vtChar, vtPointer, vtBoolean };
    TVarRec(int v) : m_kind(vtInteger), m_int(v) {}
    TVarRec(unsigned v) : m_kind(vtInteger), m_int(v) {}
    TVarRec(long v) : m_kind(vtInteger), m_int(v) {}
    TVarRec(long long v) : m_kind(vtInteger), m_int(v) {}
    TVarRec(unsigned long v) : m_kind(vtInteger), m_int(static_cast<qint64>(v)) {}
    TVarRec(unsigned long long v) : m_kind(vtInteger), m_int(static_cast<qint64>(v)) {}
    TVarRec(double v) : m_kind(vtFloat), m_float(v) {}
    TVarRec(long double v) : m_kind(vtFloat), m_float(static_cast<double>(v)) {}
    TVarRec(const QString &v) : m_kind(vtString), m_string(v) {}
    TVarRec(const char16_t *v) : m_kind(vtString), m_string(QString::fromUtf16(v)) {}
    TVarRec(QChar v) : m_kind(vtChar), m_string(v) {}
    // u'x' would otherwise promote to int and fail as "%s"
    TVarRec(char16_t v) : m_kind(vtChar), m_string(QChar(v)) {}
    TVarRec(bool v) : m_kind(vtBoolean), m_int(v ? 1 : 0) {}
    TVarRec(const void *v) : m_kind(vtPointer), m_int(reinterpret_cast<qintptr>(v)) {}

    Kind kind() const { return m_kind; }
    qint64 asInteger() const { return m_int; }
    double asFloat() const { return m_float; }
    const QString &asString() const { return m_string; }

private:
    Kind m_kind;
    qint64 m_int = 0;
    double m_float = 0;
    QString m_string;
};

// Format("%d", …) with the class library's specifiers: %[index:][-][width][.prec]type,
// types d u e f g n m p s x (upper- or lower-case), "*" for width or precision from the
// arguments, "%%" for a percent sign.
QString Format(const QString &format, std::initializer_list<TVarRec> args);
QString Format(const QString &format, std::initializer_list<TVarRec> args,
               const TFormatSettings &settings);
QString Format(const QString &format, const QList<TVarRec> &args, const TFormatSettings &settings);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings &settings);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings &settings);
// Picture formats: "#,##0.00;-#,##0.00;0", "0.00E+00", quoted text, sections.
QString FormatFloat(const QString &format, double value);
QString FormatFloat(const QString &format, double value, const TFormatSettings &settings);
QString CurrToStr(double value);

// Date-time patterns: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz t tt am/pm a/p ampm / : "quoted" 'quoted'.
QString FormatDateTime(const QString &format, TDateTime value);
QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &settings);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);

QString IntToStr(qint64 value);
QString IntToHex(qint64 value, int digits);

// Raise EConvertError "'x' is not a valid integer value" and its kin.
int StrToInt(const QString &text);
qint64 StrToInt64(const QString &text);
int StrToIntDef(const QString &text, int defaultValue);
qint64 StrToInt64Def(const QString &text, qint64 defaultValue);
bool TryStrToInt(const QString &text, int &value);
bool TryStrToInt64(const QString &text, qint64 &value);

double StrToFloat(const QString &text);
double StrToFloat(const QString &text, const TFormatSettings &settings);
double StrToFloatDef(const QString &text, double defaultValue);
bool TryStrToFloat(const QString &text, double &value);
bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &settings);
// The same on a view of the text, which is not copied.
bool TryStrToFloat(QStringView text, double &value, const TFormatSettings &settings);

TDateTime StrToDate(const QString &text);
TDateTime StrToDate(const QString &text, const TFormatSettings &settings);
bool TryStrToDate(const QString &text, TDateTime &value);
bool TryStrToDate(const QString &text, TDateTime &value, const TFormatSettings &settings);
TDateTime StrToTime(const QString &text);
bool TryStrToTime(const QString &text, TDateTime &value);
TDateTime StrToDateTime(const QString &text);
bool TryStrToDateTime(const QString &text, TDateTime &value);
bool TryStrToDateTime(const QString &text, TDateTime &value, const TFormatSettings &settings);

// Round halves to the even neighbour; raises EOverflow/EInvalidArgument on NaN or
// values outside 64 bits.
qint64 Round(double value);
qint64 Trunc(double value);
double Int(double value);
double Frac(double value);

// Trim removes characters up to the blank (code 32) at both ends.
QString Trim(const QString &text);
QString TrimLeft(const QString &text);
QString TrimRight(const QString &text);
QByteArray TrimBytes(const QByteArray &text);
// ASCII-only case changes (UpperCase) and the locale-aware ones (AnsiUpperCase).
QString UpperCase(const QString &text);
QString LowerCase(const QString &text);
QString AnsiUpperCase(const QString &text);
QString AnsiLowerCase(const QString &text);
int CompareText(const QString &a, const QString &b); // ASCII case-insensitive
// The collator of FormatSettings().CollationLocale (one per thread, case-sensitive); the
// Ansi comparisons below and the sort keys of texts use it, so both give one order.
const QCollator &TextCollator();
int AnsiCompareText(const QString &a, const QString &b); // locale-aware, case-insensitive
int AnsiCompareStr(const QString &a, const QString &b);  // locale-aware
bool SameText(const QString &a, const QString &b);
QString QuotedStr(const QString &text);
QString StringOfChar(QChar ch, int count);
// 1-based, 0 when not found.
int Pos(const QString &sub, const QString &text);
int Pos(QChar ch, const QString &text);
// 1-based copy with the class library's clamping.
QString Copy(const QString &text, int index, int count);
QByteArray Copy(const QByteArray &text, int index, int count);

#pragma once

#include <QtCore/QString>

#include <array>

class QLocale;

// The regional settings that the class library's conversions read.
struct TFormatSettings
{
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("€");
    int CurrencyFormat = 3; // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
    int NegCurrFormat = 8;  // 8 "-1 €"
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first
    std::array<QString, 7> LongDayNames;
    // The locale whose rules order texts (a QLocale name; "C" compares by character code).
    QString CollationLocale = QStringLiteral("de_DE");

    static TFormatSettings German();
    static TFormatSettings FromLocale(const QLocale &locale);
};

// The locale the program works in: the system's, or German where the system names none
// ("C" or "POSIX", as a bare service account or container has), since every text of the
// programs is German.
QLocale ProgramLocale(const QLocale &system);

// The process-wide settings (taken from the program locale at start; tests pin German).
const TFormatSettings &FormatSettings();
void SetFormatSettings(const TFormatSettings &settings);

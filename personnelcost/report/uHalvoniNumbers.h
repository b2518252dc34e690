#pragma once

// The numbers of the report worksheet live as cell texts. They are written and read back
// with one fixed German format (decimal comma, thousands point) whatever the desktop's
// regional settings, so that a pass reading another column's cells gets the value that
// was written.

#include "platform/FormatSettings.h"

#include <QtCore/QString>

// The German settings the worksheet's numbers use.
const TFormatSettings &ReportFormatSettings();

// "%.2n": two decimals with thousands points ("1.234,50").
QString FormatReportNumber(double value);

// A typed number: thousands points dropped, blanks and up to ten trailing non-digits
// ignored, a trailing sign moved to the front. False when the text is no number.
bool TryParseReportNumber(const QString &text, double &value);

// A computed cell's value: the text trimmed, a trailing "%" divides by 100, every "."
// dropped; 0 for a text that is no number.
double ReportCellValue(const QString &text);

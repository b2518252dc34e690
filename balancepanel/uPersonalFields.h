#pragma once

// The personnel fields that staff-statistics rows test: 111 named fields with their types,
// the names offered in the row dialog, and how a field of a person record reads as text.
// Person records are not read in this system: LoadPersonList delivers none, so a
// staff-statistics row counts nobody.
//
// The staff statistics' printer helpers need QtPrintSupport and so live beside the
// program's printer in ui/Printer.h (GetPrinterOrientation, PrinterIsPrinting).

#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

// The field types as the condition variables see them (the numbers are stored).
enum TPersonalFieldType : quint8 {
    pftInteger = 0,
    pftText = 1,
    pftNumber = 2,
    pftDate = 3,
    pftYesNo = 6,
};

struct TPersonalField
{
    QString Name;
    TPersonalFieldType Typ = pftText;
};

constexpr int PersonalFieldCount = 111;
// Index 0 "Firma" ... 109 "aktiv?", 110 an entry without a name.
const std::vector<TPersonalField> &PersonalFields();

// One person: a value per field (text, whole number, number, date, flag as the type says;
// missing values read as empty or 0) and the active mark.
struct TPersonRecord
{
    QList<QVariant> Values;
    int Active = 0;
};

// The names of the fields 0..109 in order; Indexes gets each name's field index (the
// class library's object of a list item).
void FillPersonalFieldNames(QStringList &Strings, QList<int> *Indexes = nullptr);
// The text of one field of a record; the field's name for an index without a rule.
QString GetPersonalFieldText(const TPersonRecord &Record, int Index);
// "DD.MM.YYYY", empty for date 0.
QString FormatDateOrEmpty(TDateTime Date);
// The person records of the staff statistics: none in this system (List stays empty).
void LoadPersonList(std::unique_ptr<std::vector<TPersonRecord>> &List);

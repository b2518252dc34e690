#pragma once

// The booking assistant's templates as the template editor keeps them: rows of the
// invoice table with company 0 and account 0, owned by a company (Kasse; 0 = every
// company). The name is split over two text columns: characters 1 to 25 in
// Fremdbelegnummer, 26 to 45 in Zuordnungstext. The statements name the table by the
// cash book's logical name, which the table-name mapping turns into the invoice table.

#include <QtCore/QString>

#include <optional>
#include <utility>

class TDatabase;

inline constexpr int TemplateNameLength = 45;
inline constexpr int TemplateNamePart1 = 25;

struct TBookingTemplate
{
    int LfdNr = -1; // -1 until stored
    int Kasse = 0;  // owner company; 0: every company
    QString Name;   // at most 45 characters
    QString Buchungstext;
    int UstSchluessel = 0; // 0: none
    int Gegenkonto = 0;
    int KST = 0;
    int KTR = 0;
    int Buchungsschluessel = 0; // 0: every booking kind

    bool operator==(const TBookingTemplate &) const = default;
};

// The name's two stored parts (first 25 characters, the next 20).
std::pair<QString, QString> SplitTemplateName(const QString &name);
// The name from the stored parts: the first part filled to 25 characters when a second
// part follows (servers drop trailing blanks of fixed-width texts).
QString JoinTemplateName(const QString &part1, const QString &part2);

// The list of the editor: LfdNr and the name (Text) of the templates of company kasse and
// of every company, sorted by name. Parameter :Kasse.
QString BookingTemplateSelectionSQL();

// The template of that number; nullopt when there is none. A database error passes.
std::optional<TBookingTemplate> LoadBookingTemplate(TDatabase &db, int lfdNr);
// Stores a new template under the next running number (set in tmpl) in one transaction.
int InsertBookingTemplate(TDatabase &db, TBookingTemplate &tmpl);
// Writes the template's columns only when they differ from before; true when written.
// A template that is gone meanwhile raises EDatabaseError, as does any database error.
bool UpdateBookingTemplate(TDatabase &db, const TBookingTemplate &before,
                           const TBookingTemplate &after);
void DeleteBookingTemplate(TDatabase &db, int lfdNr);

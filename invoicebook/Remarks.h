#pragma once

// The one free-text remark an invoice may carry: a row of the remark table keyed by the
// head's LfdNr, mirrored by the head's flag HatBemerkung ("1" with a remark, "0" without).
// Both change together, in one transaction.
//
// Any thread, on a connection of its own; the main window uses dbMORVEK.

#include <QtCore/QString>

#include <optional>

class TDatabase;

// The remark column holds this many characters.
inline constexpr int RemarkLength = 250;

// The stored remark without its trailing blanks; nullopt when the invoice has no row.
std::optional<QString> LoadRemark(TDatabase &db, int lfdNr);

// Stores the remark: a text that is not blank (characters above 32 besides the trailing
// ones) is written, cut to RemarkLength, and the head's flag set to "1"; a blank text
// deletes the row and sets the flag to "0". Returns whether the invoice has a remark
// afterwards. A database error rolls back and passes to the caller.
bool SaveRemark(TDatabase &db, int lfdNr, const QString &text);

// Sets HatBemerkung of the row with that LfdNr ("1" or "0").
void SetHatBemerkung(TDatabase &db, int lfdNr, bool hatBemerkung);

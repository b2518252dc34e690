#pragma once

// The plain text of a rich-text (RTF) value as the list and the exports show it, apart
// from the list view so that grids and readers can use it headless.

#include <QtCore/QString>

// A text that starts "{\rtf1\": its characters without the groups that hold no text
// (font and colour tables, pictures, "\*" groups), "\par" and "\line" as CR LF, the
// last paragraph mark dropped. "NULL" gives an empty text; any other text stays as it is.
QString RtfTextToPlainText(const QString &Text);

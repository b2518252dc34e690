#pragma once

// The rows of the report worksheet from the sorted evaluation list: one value row per entry,
// a header sum row where an outer group begins, closing sum rows where a group ends, and a
// page break with repeated column headers where a group column asks for it. Only row objects,
// the group columns' texts and each row's link to its entry are written; the amounts come
// from the grid's calculation afterwards.

#include <QtCore/QString>

class THalvoniGridWrite;
class ThvList;
namespace Platform {
class IProgressSink;
}

// "Es konnten keine Datensatze ermittelt werden!" (the message of an empty evaluation).
QString NoEvaluationRecordsText();

// Adds the rows to the grid Write is the token of (the caller's open change, whose data rows
// it deleted). Progress texts at most every
// 800 ms; a cancel request stops at the next entry and gives false (the caller removes the
// partial rows). An empty list adds no rows and gives NoEvaluationRecordsText to the grid's
// host.
bool GenerateTable(const THalvoniGridWrite &Write, const ThvList &List,
                   Platform::IProgressSink *Progress = nullptr);

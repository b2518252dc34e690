#pragma once

// The report file (".HVD") of the personnel-cost program: the whole worksheet in the filer
// encoding (foundation/uValueStream) — header values, the general filter, every cell's text
// (scrambled) and frame word, the row and column objects as component records
// (foundation/uPropertyStream) with the filter lists of group and period-range columns,
// row heights and column widths. The same writer makes the whole-grid undo snapshots in memory,
// which carry the grid's view state (THalvoniViewState) and the Executed flags at their end.
// The writer writes part by part in the order the reader reads, so that a report read and
// written again gives the same bytes.
//
// Each file starts with the build number of the program that wrote it (its file id); the
// reader switches fields on and off by that id, converts older layouts and refuses files
// of newer builds. The key that scrambles the cell texts is this program's own: report
// files of other programs are not readable.
//
// Reading is all or nothing: the file is read completely into a worksheet of its own and
// only then put in place. A damaged file raises EReadError with a German message naming
// the file position, and the report shown before stays as it was. Counts and lengths are
// checked against the bytes left. A column record that cannot be taken (unknown class, a
// property the class does not take) shows "Error!" in its header; the rest loads.
//
// The filter lists are not part of this library's worksheet: the filter model keeps them
// and lends them to the reader and writer through IHvdFilterLists.

#include "platform/FileReplace.h"

#include <QtCore/QString>

#include <vector>

class QIODevice;
class THalvoniGrid;
class THalvoniGridWrite;
class TPersColObjGroup;
class TPersColObjRange;

// One cell of a filter list as the report file stores it.
struct THvdFilterItem
{
    QString DataField; // a sub-group's name in a sub-group list
    int Operation = -1;
    QString FromValue;
    QString ToValue;
    int Column = 0; // general filter only
    int Row = 0;    // general filter only
    bool operator==(const THvdFilterItem &) const = default;
};

// One elementary condition of an old file's filter text.
struct THvdFilterCondition
{
    int Operation = -1; // the operation whose symbol the condition has
    QString FromValue;
    QString ToValue;
};

// A filter list as the filter model keeps it.
class IHvdFilterList
{
public:
    virtual ~IHvdFilterList() = default;
    virtual int Count() const = 0;
    virtual THvdFilterItem Item(int Index) const = 0;
    virtual void Clear() = 0;
    // The general filter sorts the cell in by its field; the other lists append.
    virtual void Add(const THvdFilterItem &Item) = 0;
    // General filter: gives every cell of column 0 a column, one per data field.
    virtual void KonvertOlderVersions() {}
    // Sub-group lists: the rest group's caption and whether it is formed.
    virtual QString OthersCaption() const { return QStringLiteral("Sonstige"); }
    virtual void SetOthersCaption(const QString &) {}
    virtual bool OthersActive() const { return true; }
    virtual void SetOthersActive(bool) {}
};

// The filter lists of one report.
class IHvdFilterLists
{
public:
    virtual ~IHvdFilterLists() = default;
    // nullptr: the report has no general filter list (files of id 60 on cannot be read).
    virtual IHvdFilterList *GeneralFilter() = 0;
    // nullptr: not kept; written empty, read and dropped.
    virtual IHvdFilterList *SubGroups(TPersColObjGroup &Column) = 0;
    virtual IHvdFilterList *ValueFilters(TPersColObjRange &Column) = 0;
    // The conditions of a filter text of an old file; raises for a text that is no filter.
    virtual std::vector<THvdFilterCondition> ParseFilterText(const QString &Text) = 0;
};

// The ids the reader switches on (the build numbers of the program that changed the file).
namespace HvdFileIds {
inline constexpr int LastOldFilterBlock = 59; // 2..59: the old filter block
inline constexpr int FirstTitle = 4;
inline constexpr int FirstColumnLists = 56;
inline constexpr int FirstReportDate = 60; // also the general filter in its cell form
inline constexpr int FirstDurationBase = 70;
inline constexpr int FirstOrientation = 76;
inline constexpr int FirstFixWindow = 80; // also ReportPeriod; before: the column conversions
inline constexpr int FirstFteBase = 105;
inline constexpr int FirstPrintFilename = 111;
inline constexpr int FirstUseArbeitnehmerBstArk = 117;
inline constexpr int FirstPrintScale = 125;
inline constexpr int FirstScrambledCells = 3;
} // namespace HvdFileIds

// A file on disk, or a whole-grid snapshot in memory (with the view state and the Executed
// flags at its end).
enum class THvdStreamKind { File, Snapshot };

// Writes the grid from the device's position; the grid's FileId becomes the build number,
// Changed is cleared. A row without a row object gets an empty line's (ptSpace), a column
// without a column object a plain one. Write errors raise EWriteError.
void SaveReportToStream(THalvoniGrid &Grid, QIODevice &Device, IHvdFilterLists *Lists,
                        THvdStreamKind Kind = THvdStreamKind::File);
// False when the device cannot be read (not open for reading); raises the reader's
// EReadError for a damaged stream and Exception for a refused one; the grid is changed
// only when the whole stream was read.
// Write: the token of an open change of the grid read into.
bool LoadReportFromStream(const THalvoniGridWrite &Write, QIODevice &Device, IHvdFilterLists *Lists,
                          THvdStreamKind Kind = THvdStreamKind::File);

// The file through a temporary file that replaces it only when complete (Platform::
// ReplaceFile; with Options.KeepBackup the previous file stays as its ".BAK").
void SaveReportFile(THalvoniGrid &Grid, const QString &FileName, IHvdFilterLists *Lists,
                    const Platform::TReplaceOptions &Options = {});
// Raises EInOutError when the file cannot be opened; see LoadReportFromStream.
void LoadReportFile(const THalvoniGridWrite &Write, const QString &FileName,
                    IHvdFilterLists *Lists);

// A snapshot of the grid into its SnapshotStream, when one is due (see the .cpp).
void SaveUndoSnapshot(THalvoniGrid &Grid, quint8 Kind, IHvdFilterLists *Lists);
bool HasUndoSnapshot(const THalvoniGrid &Grid);

// The stored names of the integers the column objects keep as enumerations, the other
// stream hints of the row and column classes and the stored form of their fonts. Called at
// start (and by tests).
void RegisterReportStreamHints();

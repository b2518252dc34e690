#pragma once

// A writer of balance report streams of any version 1 to 24, for the tests only. It writes
// what it is given, field by field, by the version's layout: the header items each version
// has, cells with frame words (5, 6) or cell records (7 on), the row and column records, the
// zoom (above 22), the sizes, the variables (above 10) and the property expressions (above
// 14). It checks nothing, so that tests can hand it damaged values too.

#include "platform/DateTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class TValueWriter;

namespace LegacyBalance {

// A cell record; Marker 0 writes the record without marker (no thresholds, format, value
// or note).
struct CellRecord
{
    int Marker = -4;
    int FrameTop = 0;
    int FrameBottom = 0;
    int FrameLeft = 0;
    int FrameRight = 0;
    int Reserved = 0;
    double YellowThreshold = 0;
    double RedThreshold = 0;
    int BackColor = 0xFFFFFF;
    int BarGroup = 0;
    int NumberFormat = 0;
    double Value = 0;
    int HasValue = 0;
    QString Note;
};

struct Cell
{
    QString Text;
    quint32 FrameWord = 0;            // versions 5 and 6
    std::optional<CellRecord> Record; // versions 7 on
    int RecordFlag = -1;              // -1: 1 with a record, else 0; other values as given
};

// A component record: an object written through the component-record stream, or a record
// of that class name with the given properties written by hand.
struct Component
{
    const QObject *Object = nullptr;
    QString ClassName;
    std::vector<std::pair<QByteArray, std::function<void(TValueWriter &)>>> Properties;
};

struct Report
{
    int Version = 24;
    TDateTime SaveDate = 45000.5;
    bool LockReadOnly = false;
    bool LockUpdateGrid = false;
    bool LockEraseDataOnSave = false;
    bool LockPasswordRequired = false;
    QString PasswordLoadText; // as stored (scrambled letters)
    bool LockLocked = false;
    QString PasswordLockText;
    int RowCount = 2;
    int ColCount = 2;
    bool ShowOutline = false;
    bool AutoCalc = false;
    int LevelIndent = 15;
    int HeaderLines = 0;
    int LeftMarginLines = 0;
    std::array<int, 4> Margins{10, 10, 10, 10}; // top, left, bottom, right
    QByteArray TrafficLightBlock;               // 88 bytes
    int SingleLineFilter = 0;
    double SingleLineFValue = 0;
    double PrintScale = 1.0;
    int Orientation = 0;
    int ReportType = 0;
    int UseKonzernkonto = 0;
    int PrintLevel = -1;
    std::optional<int> FixWindow = 0; // left out when empty
    int ShowPage = 1;
    int ShowDate = 1;
    int ShowFilename = 0;
    QString ReportName;
    QString ReportDescription;
    QString ReportOwner;
    std::vector<std::vector<Cell>> Cells; // [row - 1][column - 1]
    std::vector<Component> Rows;
    std::vector<Component> Columns;
    double Zoom = 1.0;
    std::vector<int> RowHeights;
    std::vector<int> ColWidths;
    std::optional<int> VariableCount; // empty: the number of Variables
    std::vector<std::pair<QString, QString>> Variables;
    QString PropExprMarker = QStringLiteral("PropExpr");
    // column number and its entries (name, expression)
    std::vector<std::pair<int, std::vector<std::pair<QString, QString>>>> PropertyExpressions;
};

QByteArray Write(const Report &report);

// A record written by hand: the signature, the class name, an empty component name, the
// properties and the two list ends.
void WriteComponent(TValueWriter &w, const Component &component);

} // namespace LegacyBalance

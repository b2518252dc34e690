/*
 * Turns a filled Report into the bytes of a balance report stream. Write puts the version first,
 * and that number decides which later items follow; header items carry no names, so their position
 * alone tells them apart and the order of the calls is the format. For each cell Write adds the
 * text and, by version, a frame word or a record from writeCellRecord; rows and columns go through
 * WriteComponent. The Report is only read, and its values are not checked against each other.
 */
#include "LegacyBalanceWriter.h"

#include "foundation/uPropertyStream.h"
#include "foundation/uValueStream.h"
#include "platform/Codepages.h"

#include <QtCore/QBuffer>

namespace LegacyBalance {

void WriteComponent(TValueWriter &w, const Component &component)
{
    // A set Object wins: ClassName and Properties are then ignored.
    if (component.Object) {
        WriteQObjectComponent(w, *component.Object);
        return;
    }
    w.WriteSignature();
    w.WriteStr(Cp1252::fromUnicode(component.ClassName));
    w.WriteStr(QByteArray());
    for (const auto &[name, write] : component.Properties) {
        w.WriteStr(name);
        write(w);
    }
    // The first end closes the properties, the second a further list that holds nothing here.
    w.WriteListEnd();
    w.WriteListEnd();
}

namespace {

// A negative Marker works as a level, and each step down keeps the earlier additions: -1 adds the
// thresholds, -2 the number format, -3 the value and its flag, -4 the note. With -3 a record thus
// has everything but the note. The thresholds stand before the colour, not at the end.
void writeCellRecord(TValueWriter &w, const CellRecord &c)
{
    if (c.Marker != 0)
        w.WriteInteger(c.Marker);
    w.WriteInteger(c.FrameTop);
    w.WriteInteger(c.FrameBottom);
    w.WriteInteger(c.FrameLeft);
    w.WriteInteger(c.FrameRight);
    w.WriteInteger(c.Reserved);
    if (c.Marker != 0 && c.Marker <= -1) {
        w.WriteFloat(c.YellowThreshold);
        w.WriteFloat(c.RedThreshold);
    }
    w.WriteInteger(c.BackColor);
    w.WriteInteger(c.BarGroup);
    if (c.Marker != 0 && c.Marker <= -2)
        w.WriteInteger(c.NumberFormat);
    if (c.Marker != 0 && c.Marker <= -3) {
        w.WriteFloat(c.Value);
        w.WriteInteger(c.HasValue);
    }
    if (c.Marker != 0 && c.Marker <= -4)
        w.WriteString(c.Note);
}

void writeBlock(TValueWriter &w, const Report &r)
{
    QByteArray block = r.TrafficLightBlock;
    // Pads a short block with zero bytes and cuts a long one, so the items behind it keep their
    // place.
    block.resize(88, '\0');
    w.WriteRawBytes(block);
}

} // namespace

QByteArray Write(const Report &r)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TValueWriter w(buffer);
    const int v = r.Version;
    w.WriteInteger(v);
    if (v >= 10)
        w.WriteDate(r.SaveDate);
    if (v > 18) {
        w.WriteBoolean(r.LockReadOnly);
        w.WriteBoolean(r.LockUpdateGrid);
        w.WriteBoolean(r.LockEraseDataOnSave);
        w.WriteBoolean(r.LockPasswordRequired);
        w.WriteString(r.PasswordLoadText);
        w.WriteBoolean(r.LockLocked);
        w.WriteString(r.PasswordLockText);
    }
    // Both counts are written as given and not derived from Cells, so a caller wanting a
    // consistent stream must set them to match.
    w.WriteInteger(r.RowCount);
    w.WriteInteger(r.ColCount);
    w.WriteBoolean(r.ShowOutline);
    w.WriteBoolean(r.AutoCalc);
    w.WriteInteger(r.LevelIndent);
    if (v >= 2)
        w.WriteInteger(r.HeaderLines);
    if (v >= 3)
        w.WriteInteger(r.LeftMarginLines);
    if (v >= 4)
        for (int m : r.Margins)
            w.WriteInteger(m);
    if (v >= 4)
        writeBlock(w, r);
    if (v >= 6) {
        w.WriteInteger(r.SingleLineFilter);
        w.WriteFloat(r.SingleLineFValue);
    }
    if (v >= 8) {
        w.WriteFloat(r.PrintScale);
        w.WriteInteger(r.Orientation);
    }
    if (v >= 9)
        w.WriteInteger(r.ReportType);
    if (v >= 12)
        w.WriteInteger(r.UseKonzernkonto);
    if (v >= 13) {
        w.WriteInteger(r.PrintLevel);
        // An empty FixWindow drops the integer altogether, which moves the following items forward
        // by one.
        if (r.FixWindow)
            w.WriteInteger(*r.FixWindow);
    }
    if (v >= 16) {
        w.WriteInteger(r.ShowPage);
        w.WriteInteger(r.ShowDate);
        w.WriteInteger(r.ShowFilename);
    }
    if (v > 16) {
        w.WriteString(r.ReportName);
        w.WriteString(r.ReportDescription);
        w.WriteString(r.ReportOwner);
    }
    for (const auto &row : r.Cells) {
        for (const Cell &cell : row) {
            w.WriteString(cell.Text);
            if (v >= 7) {
                // An explicit flag overrides the record: 0 suppresses a record that is there, and
                // 1 without a record writes the flag alone.
                const int flag = cell.RecordFlag == -1 ? (cell.Record ? 1 : 0) : cell.RecordFlag;
                w.WriteInteger(flag);
                if (cell.Record && flag == 1)
                    writeCellRecord(w, *cell.Record);
            } else if (v >= 5) {
                // Widening keeps a frame word with its top bit set positive: 0xFFFFFFFF becomes
                // 4294967295, not -1.
                w.WriteInteger(qint64(cell.FrameWord));
            }
        }
    }
    for (const Component &row : r.Rows)
        WriteComponent(w, row);
    for (const Component &column : r.Columns)
        WriteComponent(w, column);
    if (v > 22)
        w.WriteFloat(r.Zoom);
    for (int h : r.RowHeights)
        w.WriteInteger(h);
    for (int width : r.ColWidths)
        w.WriteInteger(width);
    if (v > 10) {
        w.WriteInteger(r.VariableCount.value_or(int(r.Variables.size())));
        for (const auto &[name, expression] : r.Variables) {
            w.WriteString(name);
            w.WriteString(expression);
        }
    }
    if (v > 14) {
        w.WriteString(r.PropExprMarker);
        for (const auto &[column, entries] : r.PropertyExpressions) {
            w.WriteInteger(column);
            for (const auto &[name, expression] : entries) {
                w.WriteString(name);
                w.WriteString(expression);
            }
            // No count of columns or entries is written, so this marker is what ends a column's
            // list.
            w.WriteString(QStringLiteral("#END#"));
        }
    }
    // Must come before the return, so that nothing the writer still holds is left out of data.
    w.FlushBuffer();
    return data;
}

} // namespace LegacyBalance

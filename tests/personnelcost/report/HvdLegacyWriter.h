/*
 * Produces the bytes of an old report file for a given layout id. A live 3 x 3 grid is set up
 * first, with captions on columns and rows 1 and 2. Then the header, filter and cell values are
 * written by hand, while the row and column objects taken from that grid stream themselves. The id
 * decides which optional values appear, and the order of the writes is the layout, so moving one
 * shifts what follows it for the ids that have it.
 */
#pragma once

// Report files of older builds, written by a writer of the old layouts (for the tests of
// the reader and of the program's load command): a 2 x 2 worksheet with a group column and
// an employee-information column, two rows, the general filter or the old filter block;
// ids up to 104 (the layouts before the full-time-equivalent base).

#include "foundation/uPropertyStream.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include "foundation/uValueStream.h"
#include "foundation/utCrypt.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"

#include <QtCore/QBuffer>

#include <array>
#include <cstdint>
#include <cstring>

namespace HvdLegacy {

using namespace Qt::Literals::StringLiterals;

struct LegacyFile
{
    int id = 0;
    QString cell;           // the text of every cell
    QString oldFilterField; // ids 2..59: one field with one filter text
    QString oldFilterText;
};

inline QByteArray writeLegacy(const LegacyFile &f)
{
    THalvoniGrid g;
    g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 3);
    // Relies on column 1 of the freshly sized grid being a group object; with another class the
    // cast would give null.
    auto *group = qobject_cast<TPersColObjGroup *>(g.GetColObject(1));
    group->SetCaption(u"Kostenstelle"_s);
    group->TakeColumnName(u"alterName"_s);
    auto ownedInfo = std::make_unique<TPersColObjPersonInfo>(&g, 2);
    // The grid takes ownership below, so the plain pointer is kept for the caption, the field text
    // and the streaming near the end. It is valid as long as the grid keeps this object.
    auto *info = ownedInfo.get();
    g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), 2, std::move(ownedInfo));
    info->SetCaption(u"Info"_s);
    info->SetFieldText(u"{NAME} ({PERSONALNUMMER})"_s);
    for (int r = 1; r < 3; ++r) {
        auto ownedRow = std::make_unique<TPersRowObject>(&g);
        auto *row = ownedRow.get();
        row->SetCaption(u"Zeile %1"_s.arg(r));
        row->SetAutoHeight(false);
        g.SetRowObject(THalvoniGridChange(g, u"Zeilenobjekt").Write(), r, std::move(ownedRow));
    }

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TValueWriter w(buffer);
    const int id = f.id;
    w.WriteInteger(id);
    w.WriteInteger(199901);
    w.WriteInteger(199912);
    w.WriteInteger(3);
    w.WriteInteger(3);
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteInteger(15);
    w.WriteInteger(1);
    w.WriteInteger(0);
    for (int m = 0; m < 4; ++m)
        w.WriteInteger(5); // below the least margin
    w.WriteRawBytes(QByteArray(88, '\x01'));
    w.WriteInteger(1);
    w.WriteFloat(0);
    // The two filter layouts exclude each other: id 59 still writes this field and text, id 60
    // writes the dated block further down, and an id below 2 writes neither.
    if (id >= 2 && id <= 59) {
        w.WriteInteger(1);
        w.WriteString(f.oldFilterField);
        w.WriteInteger(1);
        w.WriteString(f.oldFilterText);
    }
    if (id > 3)
        w.WriteString(u"Alter Bericht"_s);
    if (id > 79)
        w.WriteInteger(1);
    if (id > 59) {
        w.WriteDate(EncodeDate(2001, 5, 31));
        w.WriteInteger(1);
        w.WriteString(u"FIRMENNUMMER"_s);
        w.WriteInteger(0);
        w.WriteString(u"7"_s);
        w.WriteString(QString());
        w.WriteInteger(1);
        w.WriteInteger(1);
    }
    if (id > 69) {
        w.WriteInteger(1);
        w.WriteBoolean(true);
    }
    if (id > 75)
        w.WriteInteger(1);
    // Ids above 79 carry two extra integers in separate places, one ahead of the dated filter
    // block and this one directly before the cells; id 79 has neither.
    if (id > 79)
        w.WriteInteger(200105); // the report period
    for (int r = 1; r < 3; ++r) {
        for (int c = 1; c < 3; ++c) {
            if (id > 2) {
                // A fixed record of 256 bytes: the length, the Cp1252 text, then zeros. "Abc"
                // gives 3, the three letters and 252 zeros. The length has one byte, so the cell
                // text must not exceed 255 bytes.
                std::array<std::uint8_t, 256> record{};
                const QByteArray text = Cp1252::fromUnicode(f.cell);
                record[0] = std::uint8_t(text.size());
                std::memcpy(record.data() + 1, text.constData(), size_t(text.size()));
                QByteArray letters;
                ScrambleToLetters(record, letters, CryptKeys::ReportCells);
                w.WriteAnsiString(letters);
            } else {
                w.WriteString(f.cell);
            }
            w.WriteInteger(0x11);
        }
    }
    for (int r = 1; r < 3; ++r)
        WriteQObjectComponent(w, *g.GetRowObject(r));
    WriteQObjectComponent(w, *group);
    // These values belong to the group column and so stand between the two column objects; up to
    // id 55 the information column follows the group directly.
    if (id > 55) {
        w.WriteString(u"Sonstige"_s);
        w.WriteBoolean(true);
        w.WriteInteger(0);
    }
    WriteQObjectComponent(w, *info);
    for (int r = 1; r < 3; ++r)
        w.WriteInteger(30);
    for (int c = 1; c < 3; ++c)
        w.WriteInteger(90);
    // The flush has to come before the return, so that what the writer still buffers gets into the
    // data.
    w.FlushBuffer();
    return data;
}

} // namespace HvdLegacy

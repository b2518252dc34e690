/*
 * Saves a report to a device and rebuilds one from it, as a run of tagged values that carry no
 * field names, so both directions depend on the same order. WriteReportStream sends a header, the
 * bands, then the page and printer settings; WriteList and WriteItem call each other to descend
 * from bands into their elements. TQvReportFileReader follows the same sequence, checks the tag of
 * a value before taking it, and lets the stream's version decide which values are present. Bands
 * with matching identity are merged while the list is read, and references between bands are
 * resolved by name once it is complete.
 */
#include "reportengine/QvReportFile.h"

#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/QvReportGraphics.h"

#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <cmath>

// --- values --------------------------------------------------------------------------------

TQvReportWriter::TQvReportWriter(QIODevice &device) : m_writer(device) {}

void TQvReportWriter::WriteInteger(qint32 value)
{
    m_writer.WriteInteger(value);
}

void TQvReportWriter::WriteFloat(double value)
{
    m_writer.WriteFloat(value);
}

void TQvReportWriter::WriteBoolean(bool value)
{
    m_writer.WriteBoolean(value);
}

// Picks the most compact of four string encodings. The choice matters beyond size:
// TQvReportFileReader::Read recognises a header by its vaString tag.
TValueType ReportStringTag(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // UTF-16 takes two bytes per unit, so it wins once UTF-8 is no shorter: "ü" needs 2 bytes
    // either way and goes out wide, while "Höhe" needs 5 against 8 and stays UTF-8. An empty
    // string goes out wide too.
    if (utf8.isEmpty() || utf8.size() >= 2 * value.size())
        return TValueType::vaWString;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 128)
            return TValueType::vaUTF8String;
    // Only pure ASCII gets here. The short form has a one-byte length, so 255 characters still fit
    // it and 256 need the long form.
    return utf8.size() > 255 ? TValueType::vaLString : TValueType::vaString;
}

void TQvReportWriter::WriteString(const QString &value)
{
    const TValueType tag = ReportStringTag(value);
    if (tag == TValueType::vaWString) {
        m_writer.WriteWideString(value);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    m_writer.WriteValue(tag);
    if (tag == TValueType::vaString) {
        m_writer.WriteStr(utf8);
        return;
    }
    // vaLString and vaUTF8String share one layout: the tag, the byte count as four little-endian
    // bytes, then the bytes. The count is that of the UTF-8 bytes, not of the characters, so
    // "Höhe" stores 5.
    uchar length[4];
    qToLittleEndian<qint32>(qint32(utf8.size()), length);
    m_writer.Write(length, 4);
    m_writer.WriteRawBytes(utf8);
}

// Must follow the last value, because the writer collects its output in a buffer and the device
// may lack the end of the stream until then.
void TQvReportWriter::Flush()
{
    m_writer.FlushBuffer();
}

TQvReportReader::TQvReportReader(QIODevice &device) : m_reader(device) {}

// Call it while the offending value is still unread: position and tag in the message are taken
// from the reader's current place. It does not return, so callers need no else branch.
void TQvReportReader::Refuse(const QString &expected)
{
    throw EReadError(
        QStringLiteral("Ungültiger Wert im Bericht bei Position %1: Kennung %2, erwartet %3.")
            .arg(m_reader.Position())
            .arg(int(m_reader.NextValue()))
            .arg(expected));
}

// NextValue only looks at the tag, so a mismatch is reported at the value itself, before any of it
// is consumed.
qint32 TQvReportReader::ReadInteger()
{
    const TValueType t = m_reader.NextValue();
    if (t != TValueType::vaInt8 && t != TValueType::vaInt16 && t != TValueType::vaInt32)
        Refuse(QStringLiteral("Ganzzahl"));
    return m_reader.ReadInteger();
}

// Integer tags are accepted as well, since a whole number may be stored in the shorter integer
// form.
double TQvReportReader::ReadFloat()
{
    const TValueType t = m_reader.NextValue();
    if (t != TValueType::vaExtended && t != TValueType::vaDouble && t != TValueType::vaInt8 &&
        t != TValueType::vaInt16 && t != TValueType::vaInt32)
        Refuse(QStringLiteral("Gleitkommazahl"));
    return m_reader.ReadFloat();
}

bool TQvReportReader::ReadBoolean()
{
    const TValueType t = m_reader.NextValue();
    if (t != TValueType::vaFalse && t != TValueType::vaTrue)
        Refuse(QStringLiteral("Wahrheitswert"));
    return m_reader.ReadBoolean();
}

QString TQvReportReader::ReadString()
{
    const TValueType t = m_reader.NextValue();
    if (t != TValueType::vaString && t != TValueType::vaLString && t != TValueType::vaWString &&
        t != TValueType::vaUTF8String)
        Refuse(QStringLiteral("Zeichenkette"));
    return m_reader.ReadString();
}

// --- writing -------------------------------------------------------------------------------

namespace QvReportFileDetail {

// Takes the name from the linked band at the time of saving, so a renamed band is stored under its
// current name. Without a linked band the result is empty, which Read turns back into no link.
QString OwnerDetailBandName(TQvReportListItem &item)
{
    const auto *band = qobject_cast<TQvReportBand *>(item.OwnerDetailBand());
    return band ? band->Name() : QString();
}

void WriteList(TQvReportWriter &w, const TQvReportList &list);

// Writes the values common to bands and elements, after everything specific to the class. ReadTail
// takes them in this order; a new value belongs at the end, with a higher FileVersion and a
// version test in ReadTail.
void WriteTail(TQvReportWriter &w, TQvReportListItem &item)
{
    w.WriteFloat(item.Height());
    w.WriteFloat(item.Width());
    w.WriteFloat(item.Top());
    w.WriteFloat(item.Left());
    const TQvFont &font = item.Font();
    w.WriteString(font.Name);
    w.WriteInteger(font.Size);
    w.WriteInteger(font.Color);
    // The style bits are stored as four separate booleans, lowest bit first: style 5 becomes true,
    // false, true, false.
    for (unsigned bit : {1u, 2u, 4u, 8u})
        w.WriteBoolean((font.Style & bit) != 0);
    w.WriteInteger(item.Frame());
    w.WriteInteger(item.Brush().Color);
    w.WriteInteger(item.Brush().Style);
    w.WriteInteger(item.Pen().Color);
    w.WriteInteger(item.Pen().Width);
    w.WriteInteger(item.Pen().Style);
    w.WriteBoolean(item.Invisible());
    w.WriteInteger(item.Visibility());
    w.WriteInteger(item.ItemID());
    w.WriteBoolean(item.AutoHeight());
    w.WriteBoolean(item.MinimizedFlag());
    w.WriteString(OwnerDetailBandName(item));
    w.WriteFloat(item.FrameOfs());
    w.WriteString(item.VisibleFunc());
}

void WriteElement(TQvReportWriter &w, TQvReportElement &e)
{
    w.WriteInteger(e.AlignmentH());
    w.WriteInteger(e.AlignmentV());
    w.WriteBoolean(e.PaintIfChanged());
    w.WriteBoolean(e.RichText());
    w.WriteInteger(e.TextAngle());
}

void WriteField(TQvReportWriter &w, TQvReportField &f)
{
    w.WriteString(f.FieldName());
    w.WriteString(f.Caption());
    w.WriteBoolean(f.UseNextRecord());
}

void WriteGraphic(TQvReportWriter &w, TQvReportGraphic &g)
{
    w.WriteString(g.Filename());
    w.WriteBoolean(g.KeepAspectRation());
}

// Writes an item from the specific to the general: values of its own class, then those shared by
// elements or bands, then the tail. Derived classes must be tested before their bases: a sum is
// also a TQvReportField, and taking that branch first would drop its format, type and filter from
// the stream.
void WriteItem(TQvReportWriter &w, TQvReportListItem &item)
{
    if (auto *sum = qobject_cast<TQvReportSum *>(&item)) {
        w.WriteString(sum->FormatStr());
        w.WriteBoolean(sum->RunningSum());
        w.WriteInteger(sum->SumType());
        w.WriteString(sum->Filter());
        WriteField(w, *sum);
    } else if (auto *bar = qobject_cast<TQvReportBarcode *>(&item)) {
        w.WriteInteger(bar->BarCodeType());
        w.WriteBoolean(bar->ShowCaption());
        w.WriteInteger(bar->BarCodeBarWidth());
        w.WriteInteger(bar->BarCodeBarRatio());
        WriteField(w, *bar);
    } else if (auto *field = qobject_cast<TQvReportField *>(&item)) {
        WriteField(w, *field);
    } else if (auto *label = qobject_cast<TQvReportLabel *>(&item)) {
        w.WriteString(label->Caption());
    } else if (auto *gf = qobject_cast<TQvReportGraphicField *>(&item)) {
        w.WriteString(gf->FieldName());
        w.WriteBoolean(gf->UseNextRecord());
        WriteGraphic(w, *gf);
    } else if (auto *graphic = qobject_cast<TQvReportGraphic *>(&item)) {
        WriteGraphic(w, *graphic);
    } else if (auto *sys = qobject_cast<TQvReportSystemDataLabel *>(&item)) {
        w.WriteString(sys->Caption());
        w.WriteInteger(sys->SystemDataType());
        w.WriteString(sys->VariableName());
    }
    if (auto *element = qobject_cast<TQvReportElement *>(&item)) {
        WriteElement(w, *element);
    } else if (auto *band = qobject_cast<TQvReportBand *>(&item)) {
        if (auto *d = qobject_cast<TQvReportDetailBand *>(band)) {
            w.WriteString(d->DataSetName());
            w.WriteString(d->Filter());
            w.WriteString(d->SortOrder());
            w.WriteBoolean(d->FilterActive());
            w.WriteString(d->MetaInfoFile());
        } else if (auto *g = qobject_cast<TQvReportGroupHeaderBand *>(band)) {
            w.WriteString(g->GroupFields());
        }
        w.WriteString(band->Name());
        w.WriteInteger(band->VPosIndex());
        w.WriteBoolean(band->Pagebreak());
        // The elements sit inside their band, ahead of the band's own tail, so the reader has to
        // finish the nested list before it can read the band's size or ItemID.
        WriteList(w, band->Elements());
    }
    WriteTail(w, item);
}

void WriteList(TQvReportWriter &w, const TQvReportList &list)
{
    // The count precedes the items, so they are counted in a pass of their own. Both loops must
    // skip by the same test, or the reader would take too few or too many items.
    int count = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->InheritanceLevel() != ihReadOnly)
            ++count;
    w.WriteInteger(count);
    for (int i = 0; i < list.Count(); ++i) {
        TQvReportListItem *item = list.Items(i);
        if (item->InheritanceLevel() == ihReadOnly)
            continue; // the parent report holds it
        // The class name is what CreateReportItem gets on reading. Renaming a class therefore
        // makes existing files fail with an unknown class unless the old name stays registered.
        w.WriteString(QString::fromLatin1(item->metaObject()->className()));
        WriteItem(w, *item);
    }
}

} // namespace QvReportFileDetail

// Writes the current format in full, without version tests. Adding, removing or moving a value
// here needs a new FileVersion and a matching branch in TQvReportFileReader::Read.
void WriteReportStream(TQvReport &report, QIODevice &device)
{
    using namespace QvReportFileDetail;
    TQvReportWriter w(device);
    // Five ASCII characters get the vaString tag, which is how Read tells a stream with a header
    // from one without. A marker that ReportStringTag encodes differently would make the version
    // go unread.
    w.WriteString(QStringLiteral("QvRep"));
    w.WriteInteger(TQvReport::FileVersion);
    w.WriteString(report.ParentReport());
    w.WriteInteger(report.Design.Grid());
    w.WriteBoolean(report.Design.GridSnap);
    WriteList(w, report.BandList());
    w.WriteInteger(report.PrinterOrientation());
    w.WriteFloat(report.HeightMM());
    w.WriteFloat(report.WidthMM());
    w.WriteFloat(report.DrawRect.Top);
    w.WriteFloat(report.DrawRect.Left);
    w.WriteFloat(report.DrawRect.Bottom);
    w.WriteFloat(report.DrawRect.Right);
    w.WriteString(report.Title());
    w.WriteString(report.CustomColors);
    w.WriteString(report.Subtitle());
    w.WriteString(report.Username());
    w.WriteInteger(report.PrinterType());
    w.WriteString(report.PrinterInitStr());
    w.WriteInteger(report.Originals());
    w.WriteInteger(report.Copies());
    w.WriteString(report.VariablesText());
    w.WriteInteger(report.PrinterFontSizeDeviation);
    w.Flush();
}

// --- reading -------------------------------------------------------------------------------

// Reads one report stream into a report; friend of TQvReport for the values the file
// assigns without their setters.
class TQvReportFileReader
{
public:
    TQvReportFileReader(TQvReport &report, QIODevice &device) : m_report(report), m_r(device) {}
    void Read();

private:
    // A test such as V() > 3 means that the value exists in streams from version 4 on. For older
    // streams nothing is consumed and the item keeps what it had.
    int V() const { return m_r.Version; }
    // File names go to the file system; a NUL inside one is damage, not a name.
    QString ReadFileName();
    // Every float of the file is a length in millimetres (what names it). One that is no
    // number, or beyond 10 m either way, is damage: no page is that long, and painting takes
    // lengths in 1/100 mm as integers.
    double ReadLength(const QString &what);
    // At this limit a length is 1,000,000 hundredths of a millimetre, well inside the range of a
    // 32-bit integer.
    static constexpr double MaxLengthMM = 10000;
    void ReadList(TQvReportList &list, bool bands);
    void ReadItem(TQvReportListItem &item);
    void ReadTail(TQvReportListItem &item);
    void ReadElement(TQvReportElement &e);
    void ReadField(TQvReportField &f);
    void ReadGraphic(TQvReportGraphic &g);
    void ReadBand(TQvReportBand &band);
    void MergeInheritedBand(TQvReportList &list, TQvReportBand &band);

    TQvReport &m_report;
    TQvReportReader m_r;
};

QString TQvReportFileReader::ReadFileName()
{
    const qint64 at = m_r.Position();
    QString name = m_r.ReadString();
    if (name.contains(QChar(0)))
        throw EReadError(
            QStringLiteral("Ungültiger Dateiname im Bericht bei Position %1.").arg(at));
    return name;
}

double TQvReportFileReader::ReadLength(const QString &what)
{
    const qint64 at = m_r.Position();
    const double value = m_r.ReadFloat();
    // This test has to stand on its own: a NaN compares false with the limit below and would pass
    // it.
    if (!std::isfinite(value))
        throw EReadError(
            QStringLiteral("Ungültiges Maß im Bericht bei Position %1: %2 ist keine Zahl.")
                .arg(at)
                .arg(what));
    if (std::abs(value) > MaxLengthMM)
        throw EReadError(
            QStringLiteral("Ungültiges Maß im Bericht bei Position %1: %2 von %3 mm "
                           "liegt außerhalb jeder Seite (erlaubt: %4 bis %5 mm).")
                .arg(at)
                .arg(what, FloatToStr(value), FloatToStr(-MaxLengthMM), FloatToStr(MaxLengthMM)));
    return value;
}

void TQvReportFileReader::ReadTail(TQvReportListItem &item)
{
    // Both lengths are read before either is applied, so a refused width does not leave the item
    // with only its new height. Top and left are handled alike.
    const double height = ReadLength(QStringLiteral("Höhe"));
    const double width = ReadLength(QStringLiteral("Breite"));
    item.SetfHeight(height);
    item.SetfWidth(width);
    const double top = ReadLength(QStringLiteral("Oben"));
    const double left = ReadLength(QStringLiteral("Links"));
    item.SetTop(top);
    item.SetLeft(left);
    // Starts from a copy of the item's font, so that members the stream does not carry keep their
    // values; brush and pen are treated the same way.
    TQvFont font = item.Font();
    font.Name = m_r.ReadString();
    font.Size = m_r.ReadInteger();
    font.Color = m_r.ReadInteger();
    font.Style = 0;
    for (unsigned bit : {1u, 2u, 4u, 8u})
        if (m_r.ReadBoolean())
            font.Style |= bit;
    // a band's setters would hand these on to its elements, which carry their own
    item.TQvReportListItem::SetFont(font);
    item.SetFrame(m_r.ReadInteger());
    TQvBrush brush = item.Brush();
    brush.Color = m_r.ReadInteger();
    brush.Style = m_r.ReadInteger();
    item.TQvReportListItem::SetBrush(brush);
    TQvPen pen = item.Pen();
    pen.Color = m_r.ReadInteger();
    pen.Width = m_r.ReadInteger();
    pen.Style = m_r.ReadInteger();
    item.TQvReportListItem::SetPen(pen);
    if (V() > 3)
        item.SetInvisible(m_r.ReadBoolean());
    // Streams up to version 7 hold no visibility, so the item's present value goes through the
    // same masks.
    int visibility = item.Visibility();
    if (V() > 7)
        visibility = m_r.ReadInteger();
    // Clears the sign bit, then the bits 32 and 64 where the stream predates versions 37 and 38. A
    // value of 100 (64 + 32 + 4) from version 36 thus ends as 4.
    visibility &= 0x7FFFFFFF;
    if (V() < 37)
        visibility &= ~32;
    if (V() < 38)
        visibility &= ~64;
    // Bits 4 and 8 exclude each other and 4 wins: 12 becomes 4.
    if (visibility & 4)
        visibility &= ~8;
    item.TQvReportListItem::SetVisibility(visibility);
    if (V() > 10)
        item.SetItemID(m_r.ReadInteger());
    if (V() > 12)
        item.SetAutoHeight(m_r.ReadBoolean());
    if (V() > 26)
        item.SetMinimized(m_r.ReadBoolean());
    if (V() > 22)
        item.SetOwnerDetailBandName(m_r.ReadString());
    if (V() > 28)
        item.SetFrameOfs(ReadLength(QStringLiteral("Rahmenabstand")));
    if (V() > 34)
        item.SetVisibleFunc(m_r.ReadString());
}

void TQvReportFileReader::ReadElement(TQvReportElement &e)
{
    e.SetAlignmentH(m_r.ReadInteger());
    if (V() > 13)
        e.SetAlignmentV(m_r.ReadInteger());
    if (V() > 17)
        e.SetPaintIfChanged(m_r.ReadBoolean());
    if (V() > 20)
        e.SetRichText(m_r.ReadBoolean());
    if (V() > 27)
        e.SetTextAngle(m_r.ReadInteger());
}

void TQvReportFileReader::ReadField(TQvReportField &f)
{
    f.SetFieldName(m_r.ReadString());
    if (V() > 18)
        f.SetCaption(m_r.ReadString());
    if (V() >= 30)
        f.SetUseNextRecord(m_r.ReadBoolean());
}

void TQvReportFileReader::ReadGraphic(TQvReportGraphic &g)
{
    g.SetFilename(ReadFileName());
    g.SetKeepAspectRation(m_r.ReadBoolean());
}

// Reads a band's own values, its name and position, then its elements. ReadTail follows in
// ReadItem, so the band has no ItemID from the stream yet while its elements are read.
void TQvReportFileReader::ReadBand(TQvReportBand &band)
{
    if (auto *d = qobject_cast<TQvReportDetailBand *>(&band)) {
        d->SetDataSetName(m_r.ReadString());
        d->SetFilter(m_r.ReadString());
        d->SetSortOrder(m_r.ReadString());
        if (V() > 5)
            d->SetFilterActive(m_r.ReadBoolean());
        if (V() >= 20)
            d->SetMetaInfoFile(ReadFileName());
    } else if (auto *g = qobject_cast<TQvReportGroupHeaderBand *>(&band)) {
        g->SetGroupFields(m_r.ReadString());
        // Before version 2 only group bands stored a position, ahead of the name. From version 2
        // on it follows the name for all bands, so exactly one of the two places applies to a
        // group band.
        if (V() < 2)
            g->SetVPosIndex(m_r.ReadInteger());
    } else if (qobject_cast<TQvReportGroupBand *>(&band)) {
        if (V() < 2)
            band.SetVPosIndex(m_r.ReadInteger());
    }
    band.SetName(m_r.ReadString());
    if (V() > 1)
        band.SetVPosIndex(m_r.ReadInteger());
    if (V() > 2)
        band.SetPagebreak(m_r.ReadBoolean());
    ReadList(band.Elements(), false);
}

// Mirror of WriteItem: the branches must keep its order, both for the sequence of values and
// because derived classes have to be tested before their bases.
void TQvReportFileReader::ReadItem(TQvReportListItem &item)
{
    item.SetInheritanceLevel(m_report.IsLoadingParentReport() ? ihReadOnly : ihNone);
    auto *element = qobject_cast<TQvReportElement *>(&item);
    // Stays set while the setters run on half-read values, and is cleared only after the tail,
    // when the element is complete.
    if (element)
        element->Loading = true;
    if (auto *sum = qobject_cast<TQvReportSum *>(&item)) {
        if (V() > 0) {
            sum->SetFormatStr(m_r.ReadString());
            sum->SetRunningSum(m_r.ReadBoolean());
            sum->SetSumType(m_r.ReadInteger());
        }
        if (V() > 35)
            sum->SetFilter(m_r.ReadString());
        ReadField(*sum);
    } else if (auto *bar = qobject_cast<TQvReportBarcode *>(&item)) {
        bar->SetBarCodeType(m_r.ReadInteger());
        bar->SetShowCaption(m_r.ReadBoolean());
        if (V() > 25) {
            bar->SetBarCodeBarWidth(m_r.ReadInteger());
            bar->SetBarCodeBarRatio(m_r.ReadInteger());
        }
        ReadField(*bar);
    } else if (auto *field = qobject_cast<TQvReportField *>(&item)) {
        ReadField(*field);
    } else if (auto *label = qobject_cast<TQvReportLabel *>(&item)) {
        label->SetCaption(m_r.ReadString());
    } else if (auto *gf = qobject_cast<TQvReportGraphicField *>(&item)) {
        gf->SetFieldName(m_r.ReadString());
        gf->SetUseNextRecord(m_r.ReadBoolean());
        ReadGraphic(*gf);
    } else if (auto *graphic = qobject_cast<TQvReportGraphic *>(&item)) {
        ReadGraphic(*graphic);
    } else if (auto *sys = qobject_cast<TQvReportSystemDataLabel *>(&item)) {
        sys->SetCaption(m_r.ReadString());
        sys->SetSystemDataType(m_r.ReadInteger());
        if (V() >= 32)
            sys->SetVariableName(m_r.ReadString());
    }
    if (element)
        ReadElement(*element);
    else if (auto *band = qobject_cast<TQvReportBand *>(&item))
        ReadBand(*band);
    ReadTail(item);
    if (element)
        element->Loading = false;
    // Captions were set while the element was still loading, so the format kind is marked unknown
    // and worked out again on next use. Sums and barcodes are covered by the field branch.
    if (auto *sys = qobject_cast<TQvReportSystemDataLabel *>(&item))
        sys->ForgetCaptionFormat();
    else if (auto *field = qobject_cast<TQvReportField *>(&item))
        field->ForgetCaptionFormat();
}

// Joins a freshly read band with an earlier one of the same ItemID and name: the earlier band's
// elements move to the front of the new band, then the earlier band is deleted. Without a match
// the list stays as it is.
void TQvReportFileReader::MergeInheritedBand(TQvReportList &list, TQvReportBand &band)
{
    for (int i = 0; i < list.Count(); ++i) {
        auto *old = qobject_cast<TQvReportBand *>(list.Items(i));
        // The new band is already in the list and would match itself, hence the comparison of the
        // pointers.
        if (!old || old == &band || old->ItemID() != band.ItemID() || old->Name() != band.Name())
            continue;
        TQvReportElements &from = old->Elements();
        // Running backwards keeps the remaining indexes valid while elements are deleted, and
        // inserting at 0 restores their order: A, B merged into a band holding C gives B, C and
        // then A, B, C.
        for (int j = from.Count() - 1; j >= 0; --j) {
            TQvReportListItem *source = from.Items(j);
            // An element is created with its list as owner, so it is rebuilt for the new band
            // instead of being moved across.
            std::unique_ptr<TQvReportListItem> copy = CreateReportItem(
                QString::fromLatin1(source->metaObject()->className()), &band.Elements());
            if (!copy)
                continue;
            if (auto *e = qobject_cast<TQvReportElement *>(copy.get()))
                e->Loading = true;
            copy->Assign(*source);
            if (auto *e = qobject_cast<TQvReportElement *>(copy.get()))
                e->Loading = false;
            band.Elements().Insert(0, std::move(copy));
            from.Delete(j);
        }
        // Ends the life of old and of its element list, and shifts the indexes, so the loop must
        // not go on after it.
        list.Delete(i);
        band.SetInheritanceLevel(ihNoDelete);
        return;
    }
}

// Reads the bands of the report or, through ReadBand, the elements of one band; bands is true only
// for the outer list, where merging applies.
void TQvReportFileReader::ReadList(TQvReportList &list, bool bands)
{
    const int count = m_r.ReadInteger();
    if (count < 0)
        throw EReadError(QStringLiteral("Ungültige Anzahl %1 im Bericht bei Position %2.")
                             .arg(count)
                             .arg(m_r.Position()));
    for (int i = 0; i < count; ++i) {
        const QString className = m_r.ReadString();
        std::unique_ptr<TQvReportListItem> created = CreateReportItem(className, &list);
        if (!created)
            throw EReadError(QStringLiteral("Unbekannte Klasse \"%1\" im Bericht.").arg(className));
        // The item joins its list before its values are read, and the list owns it from then on.
        TQvReportListItem *item = list.Add(std::move(created));
        ReadItem(*item);
        if (auto *band = qobject_cast<TQvReportBand *>(item); band && bands) {
            // ReadItem marked the band ihReadOnly, which WriteList skips. With ihNoDelete the band
            // itself is written, while the elements just read with it stay ihReadOnly.
            if (m_report.IsLoadingParentReport())
                band->SetInheritanceLevel(ihNoDelete);
            // Has to wait until ReadItem is done, since the name comes from ReadBand and the
            // ItemID from the tail, and both decide the match.
            MergeInheritedBand(list, *band);
        }
    }
}

// Reads the whole stream in the order of WriteReportStream, then links the bands.
void TQvReportFileReader::Read()
{
    TQvReport &r = m_report;
    // A stream that does not begin with a short string has no header: it counts as version 0 and
    // starts directly with the number of bands.
    m_r.Version = 0;
    if (m_r.NextValue() == TValueType::vaString) {
        m_r.ReadString(); // "QvRep"; its text is not compared
        m_r.Version = m_r.ReadInteger();
    }
    // Tested before the report is touched, so a stream that is too new leaves it unchanged.
    if (V() > TQvReport::FileVersion)
        throw EReadError(QStringLiteral("The report version (V") + QString::number(V()) +
                         QStringLiteral(") is newer than the program expected (V") +
                         QString::number(TQvReport::FileVersion) +
                         QStringLiteral(")! Get an update for the software, please, or use a "
                                        "correct report file."));
    if (V() > 9) {
        r.SetParentReport(ReadFileName());
        r.Loading = true;
    }
    if (V() > 21)
        r.SetGridProp(m_r.ReadInteger());
    if (V() > 14)
        r.SetGridSnap(m_r.ReadBoolean());
    ReadList(r.BandList(), true);
    r.BandList().Sort();
    if (V() > 4)
        r.SetPrinterOrientation(m_r.ReadInteger());
    if (V() > 33) {
        r.SetHeightMM(ReadLength(QStringLiteral("Seitenhöhe")));
        r.SetWidthMM(ReadLength(QStringLiteral("Seitenbreite")));
    }
    if (V() > 6) {
        r.DrawRect.Top = ReadLength(QStringLiteral("Druckbereich oben"));
        r.DrawRect.Left = ReadLength(QStringLiteral("Druckbereich links"));
        r.DrawRect.Bottom = ReadLength(QStringLiteral("Druckbereich unten"));
        r.DrawRect.Right = ReadLength(QStringLiteral("Druckbereich rechts"));
    }
    // Comes after page size and print area, so that the widths are based on the values just read.
    r.ApplyBandWidths();
    if (V() > 11)
        r.TQvReportBase::Title = m_r.ReadString();
    if (V() > 15)
        r.CustomColors = m_r.ReadString();
    if (V() > 16) {
        r.TQvReportBase::Subtitle = m_r.ReadString();
        r.TQvReportBase::Username = m_r.ReadString();
    }
    if (V() > 23)
        r.SetPrinterType(m_r.ReadInteger());
    if (V() > 24)
        r.m_printerInitStr = m_r.ReadString();
    if (V() > 30) {
        r.m_originals = m_r.ReadInteger();
        r.m_copies = m_r.ReadInteger();
    }
    if (V() > 31)
        r.SetVariablesText(m_r.ReadString());
    if (V() > 32)
        r.PrinterFontSizeDeviation = m_r.ReadInteger();
    TQvReportBands &bands = r.BandList();
    // Links are stored as names and a band may refer to one further down the list, so they can be
    // resolved only after all bands are read and merged.
    for (int i = 0; i < bands.Count(); ++i) {
        TQvReportListItem *band = bands.Items(i);
        band->SetOwnerDetailBand(band->OwnerDetailBandName().isEmpty()
                                     ? nullptr
                                     : bands.ItemByName(band->OwnerDetailBandName()));
        if (auto *b = qobject_cast<TQvReportBand *>(band))
            for (int j = 0; j < b->Elements().Count(); ++j)
                b->Elements().Items(j)->SetOwnerDetailBand(nullptr); // resolved anew
    }
    // Sorts once more because the links to detail bands were not yet set during the first sort.
    bands.Sort();
}

void ReadReportStream(TQvReport &report, QIODevice &device)
{
    TQvReportFileReader reader(report, device);
    reader.Read();
}

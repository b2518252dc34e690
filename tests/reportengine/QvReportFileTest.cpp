/*
 * Checks how a report is turned into bytes and files and read back, from single tagged values up
 * to whole reports with parents, backups, failed writes and damaged input. The usual path is to
 * build a report in code, save it, load the bytes into a second report and compare what that one
 * saves. Offsets and tags seen in the empty report are used again by later tests, which patch the
 * version, the parent name or one length inside a saved stream. Report classes are registered
 * before each test, because the stream holds them as class names.
 */
#include "reportengine/QvReportFile.h"

#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/QvReportGraphics.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each of these letters takes two bytes in UTF-8 as well as in UTF-16, so both forms need six
// bytes and the choice between them is a tie.
const QString kUmlauts = u"äöü"_s;
// Nine ASCII letters and one umlaut: 11 bytes in UTF-8 against 20 in UTF-16.
const QString kOneUmlaut = u"Abcdefghiä"_s;

// A new empty report, byte for byte: header, empty parent name, grid 1, snapping, no
// bands, portrait, 297 x 210 mm, print area 10/10/287/200, four empty texts, GDI printer,
// empty init text, one original, no copies, no variables, deviation stored as 98.
const char kEmptyReportHex[] =
    "06055176526570022612000000000201090200020005000000000000809407400500000000000000d20640"
    "0500000000000000a002400500000000000000a0024005000000000000808f07400500000000000000c806"
    "401200000000120000000012000000001200000000020012000000000201020012000000000262";

// Runs fill on a writer over a memory buffer and returns the bare values, without any report
// header. Flush has to come before the return, since the writer may still hold output that has not
// reached the buffer. Tests use the result to check encodings and to splice single values into a
// saved report.
QByteArray WriteValues(const std::function<void(TQvReportWriter &)> &fill)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TQvReportWriter w(buffer);
    fill(w);
    w.Flush();
    return bytes;
}

// The report's band list takes over the new band, so the returned pointer is borrowed and must not
// be deleted or used after the report is gone. The cast holds because the item handed in is of
// class T.
template <class T> T *AddBand(TQvReport &report)
{
    return static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
}

// Same pattern as AddBand one level down: the element is built with the band's element list and
// then owned by it.
template <class T> T *AddElement(TQvReportBand *band)
{
    return static_cast<T *>(band->Elements().Add(std::make_unique<T>(&band->Elements())));
}

// Items made in code carry the default visibility with "not on the last page" set beside
// "on the last page"; reading drops the contradiction. One load makes a stream stable.
QByteArray Normal(const QByteArray &bytes)
{
    TQvReport r;
    r.LoadFromBytes(bytes);
    return r.SaveToBytes();
}

// Gives the names in list order, so a comparison checks the sorting of the bands as well as their
// names.
QStringList BandNames(TQvReport &report)
{
    QStringList names;
    for (int i = 0; i < report.BandList().Count(); ++i)
        names << report.BandList().Band(i)->Name();
    return names;
}

// Elements that are no labels are skipped without leaving a gap, so a position in the result need
// not match the element's index in the band.
QStringList Captions(TQvReportBand *band)
{
    QStringList captions;
    for (int i = 0; i < band->Elements().Count(); ++i)
        if (auto *l = qobject_cast<TQvReportLabel *>(band->Elements().Items(i)))
            captions << l->Caption();
    return captions;
}

// Gives each test a directory of its own, which is removed together with the fixture, so files of
// one test cannot be met by another.
class ReportFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Registration must precede any load: bands and elements stand in the stream under their class
    // names, and the reader has to turn those names into objects. A failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        RegisterReportClasses();
        ASSERT_TRUE(dir.isValid());
    }

    QString Path(const QString &name) const { return dir.filePath(name); }

    // Returns void because ASSERT_TRUE can only be used in such functions. A failure ends this
    // helper, not the test that called it. The file is closed, and so fully written, when f goes
    // out of scope.
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A report with every item class and most properties away from their defaults.
    static void FillSample(TQvReport &r)
    {
        r.SetTitle(u"Rechnungseingangsbuch"_s);
        r.SetSubtitle(u"Übersicht"_s);
        // Two lines with a closing line break. The break must not become a third, empty variable
        // when the text is split.
        r.SetVariablesText(u"Firma=Muster GmbH\r\nJahr=2026\r\n"_s);
        r.SetPrinterFontSizeDeviation(5);
        r.SetCopies(2);
        // The bands are added in a different order from the one expected after loading: here the
        // group header follows its detail band, there it stands in front of it.
        auto *head = AddBand<TQvReportPageHeaderBand>(r);
        auto *title = AddElement<TQvReportLabel>(head);
        title->SetCaption(u"Belegliste"_s);
        title->SetFrame(5);
        title->SetVisibleFunc(u"{Jahr} = \"2026\""_s);
        auto *page = AddElement<TQvReportSystemDataLabel>(head);
        page->SetSystemDataType(sdPageNo);
        page->SetCaption(u"Seite %d"_s);
        auto *detail = AddBand<TQvReportDetailBand>(r);
        detail->SetFilter(u"Betrag > 0"_s);
        detail->SetSortOrder(u"Name;Betrag-"_s);
        detail->SetMetaInfoFile(u"Beleg.mi"_s);
        detail->SetSelected(true);
        auto *field = AddElement<TQvReportField>(detail);
        field->SetFieldName(u"Name[2..4]"_s);
        field->SetAlignmentH(taRightJustify);
        auto *bar = AddElement<TQvReportBarcode>(detail);
        bar->SetFieldName(u"BelegNr"_s);
        bar->SetBarCodeType(1);
        bar->SetBarCodeBarWidth(3);
        auto *pic = AddElement<TQvReportGraphicField>(detail);
        pic->SetFieldName(u"Logo"_s);
        pic->SetKeepAspectRation(true);
        auto *group = AddBand<TQvReportGroupHeaderBand>(r);
        group->SetGroupFields(u"Konto"_s);
        auto *foot = AddBand<TQvReportGroupFooterBand>(r);
        auto *sum = AddElement<TQvReportSum>(foot);
        sum->SetFieldName(u"Betrag"_s);
        sum->SetFormatStr(u"#,##0.00"_s);
        sum->SetFilter(u"{Betrag} > 100"_s);
        // A sum from a file without a sum type gets stSum, so stCount is used here to make a lost
        // value show.
        sum->SetSumType(stCount);
        auto *pageFoot = AddBand<TQvReportPageFooterBand>(r);
        pageFoot->SetPagebreak(true);
        pageFoot->SetAutoHeight(true);
        AddElement<TQvReportGraphic>(pageFoot)->SetVisibility(5);
    }
};

} // namespace

// Checks which string form is chosen, its exact size and that it reads back. Short text has a
// one-byte length: "Hallo" takes 1 + 1 + 5 = 7 bytes. The other forms have a four-byte length: 300
// letters no longer fit a one-byte length and take 1 + 4 + 300 = 305. The three umlauts take 1 + 4
// + 6 = 11 either way, and the tie goes to the wide form. One umlaut in ten letters gives UTF-8
// with 1 + 4 + 11 = 16. Empty text is stored as an empty wide string of five bytes.
TEST_F(ReportFileTest, StringsTakeTheShorterEncoding)
{
    const struct
    {
        QString text;
        TValueType tag;
        int bytes; // tag and payload
    } cases[] = {
        {QString(), TValueType::vaWString, 5},
        {u"Hallo"_s, TValueType::vaString, 7},
        {kUmlauts, TValueType::vaWString, 11},
        {QString(300, u'A'), TValueType::vaLString, 305},
        {kOneUmlaut, TValueType::vaUTF8String, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(12).toStdString());
        EXPECT_EQ(ReportStringTag(c.text), c.tag);
        const QByteArray bytes = WriteValues([&](TQvReportWriter &w) { w.WriteString(c.text); });
        ASSERT_EQ(bytes.size(), c.bytes);
        EXPECT_EQ(quint8(bytes[0]), quint8(c.tag));
        // QBuffer wants a pointer to a non-const array. Opened for reading only, it leaves the
        // bytes as they are.
        QBuffer in(const_cast<QByteArray *>(&bytes));
        in.open(QIODevice::ReadOnly);
        TQvReportReader r(in);
        EXPECT_EQ(r.ReadString(), c.text);
    }
}

// Each integer is stored in the smallest form that holds it, and the tag in front tells the reader
// which one follows. The values carry no names, so they have to be read in the order in which they
// were written.
TEST_F(ReportFileTest, ValuesOfEveryKindReadBackAndWrongTagsAreRefused)
{
    const QByteArray bytes = WriteValues([](TQvReportWriter &w) {
        w.WriteInteger(-5);
        w.WriteInteger(300);
        w.WriteInteger(70000);
        w.WriteFloat(12.345);
        w.WriteBoolean(true);
        w.WriteInteger(7);     // an integer where a float is expected
        w.WriteBoolean(false); // a Boolean where an integer is expected
    });
    // Tag 02 and one byte for -5 (fb), tag 03 and two bytes for 300 (2c01), tag 04 and four bytes
    // for 70000 (70110100), low byte first, then tag 05 for the float.
    EXPECT_TRUE(bytes.toHex().startsWith("02fb032c01047011010005"));
    // Booleans are bare tags without payload, 09 for true and 08 for false, with the integer 7 as
    // 02 07 between them.
    EXPECT_TRUE(bytes.toHex().endsWith("090207"
                                       "08"));
    QBuffer in(const_cast<QByteArray *>(&bytes));
    in.open(QIODevice::ReadOnly);
    TQvReportReader r(in);
    EXPECT_EQ(r.ReadInteger(), -5);
    EXPECT_EQ(r.ReadInteger(), 300);
    EXPECT_EQ(r.ReadInteger(), 70000);
    EXPECT_DOUBLE_EQ(r.ReadFloat(), 12.345);
    EXPECT_TRUE(r.ReadBoolean());
    // Widening is allowed: an integer tag satisfies ReadFloat. The reverse case below, a Boolean
    // met by ReadInteger, is an error and not a 0.
    EXPECT_DOUBLE_EQ(r.ReadFloat(), 7);
    EXPECT_THROW(r.ReadInteger(), EReadError);
    // the 8-bit forms are Windows-1252
    const QByteArray ansi("\x06\x03\xC4\x80x", 5);
    QBuffer in2(const_cast<QByteArray *>(&ansi));
    in2.open(QIODevice::ReadOnly);
    TQvReportReader r2(in2);
    // Byte 0x80 is what tells the code pages apart: it is the euro sign in Windows-1252 but a
    // control character in Latin-1.
    EXPECT_EQ(r2.ReadString(), u"Ä€x"_s);
}

// Pins the layout of the current version, so a changed default, field order or encoding fails here
// first. The header text takes bytes 0 to 6 (tag, length, five letters), the version tag is byte 7
// and the version itself byte 8 (0x26 = 38). The empty parent name fills bytes 9 to 13. Tests
// below patch the stream at offsets 8 and 9 and depend on this.
TEST_F(ReportFileTest, NewEmptyReportIs125KnownBytes)
{
    TQvReport report;
    const QByteArray bytes = report.SaveToBytes();
    EXPECT_EQ(bytes.size(), 125);
    EXPECT_EQ(bytes.toHex(), QByteArray(kEmptyReportHex));
}

// Saves the full sample, loads it into a second report and checks both the bytes and single
// properties, so a value that is lost on saving and on loading alike is still noticed.
TEST_F(ReportFileTest, EveryItemClassSurvivesTheRoundTrip)
{
    TQvReport report;
    FillSample(report);
    // On paper 210 mm wide this puts the right edge of the print area at 190. With the left edge
    // at 10, the detail band must come back 190 - 10 = 180 wide.
    report.SetRightMargin(20);
    const QByteArray bytes = report.SaveToBytes();

    TQvReport copy;
    copy.LoadFromBytes(bytes);
    // The first save still holds the contradicting visibility bits, so the copy is compared with
    // the normalised stream. Clearing a bit does not change how many bytes the number takes, hence
    // the equal sizes in the next check.
    EXPECT_EQ(copy.SaveToBytes(), Normal(bytes));
    EXPECT_EQ(copy.SaveToBytes().size(), bytes.size());
    // Bit 8 is the "not on the last page" flag that reading takes away.
    EXPECT_EQ(copy.BandList().Band(0)->Visibility(), TQvReportListItem::DefaultVisibility & ~8);
    // Page header, group header, detail, group footer, page footer. The lookups by index below
    // rely on this order: 2 is the detail band and 3 the group footer.
    EXPECT_EQ(BandNames(copy), (QStringList{u"Überschrift 1"_s, u"Gruppe 1"_s, u"Detailband 1"_s,
                                            u"Gruppenfuß 1"_s, u"Fußzeile 1"_s}));
    EXPECT_EQ(copy.Title(), u"Rechnungseingangsbuch"_s);
    EXPECT_EQ(copy.Variables, (QStringList{u"Firma=Muster GmbH"_s, u"Jahr=2026"_s}));
    EXPECT_EQ(copy.PrinterFontSizeDeviationPercent(), 5);
    EXPECT_EQ(copy.Copies(), 2);
    EXPECT_DOUBLE_EQ(copy.RightMargin(), 20);
    auto *detail = qobject_cast<TQvReportDetailBand *>(copy.BandList().Band(2));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->SortOrder(), u"Name;Betrag-"_s);
    EXPECT_EQ(detail->MetaInfoFile(), u"Beleg.mi"_s);
    EXPECT_DOUBLE_EQ(detail->Width(), 180); // the print area's width
    auto *field = qobject_cast<TQvReportField *>(detail->Elements().Items(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->FieldName(), u"Name[2..4]"_s);
    EXPECT_EQ(field->AlignmentH(), int(taRightJustify));
    auto *sum = qobject_cast<TQvReportSum *>(copy.BandList().Band(3)->Elements().Items(0));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->Filter(), u"{Betrag} > 100"_s);
    EXPECT_EQ(sum->SumType(), int(stCount));
    // bands of a group keep their detail band; the first sort key decides the order
    EXPECT_EQ(copy.BandList().Band(1)->OwnerDetailBand(), detail);
}

// The text must come back exactly, with or without a closing line break and with a lone line feed
// as well as a carriage return pair. Rebuilding it from the split lines would lose these
// differences.
TEST_F(ReportFileTest, VariablesTextReadsBackAsStored)
{
    const QString texts[] = {u""_s, u"a=1"_s, u"a=1\r\n"_s, u"a=1\nb=2"_s,
                             u"Firma=Muster GmbH\r\nJahr=2026\r\n"_s};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TQvReport report;
        report.SetVariablesText(text);
        EXPECT_EQ(report.VariablesText(), text);
        // The same text has to be reachable through Qt's property system under the name Variables.
        EXPECT_EQ(report.property("Variables").toString(), text);
        const QByteArray bytes = report.SaveToBytes();
        TQvReport copy;
        copy.LoadFromBytes(bytes);
        EXPECT_EQ(copy.VariablesText(), text);
        // Compared without Normal, since a report without bands holds no visibility bits that
        // loading could change.
        EXPECT_EQ(copy.SaveToBytes(), bytes); // not a byte more per round trip
    }
    // lines assigned in code read back joined
    TQvReport report;
    report.SetVariablesText(u"a=1"_s);
    // Replacing the list must win over the text set just before. The result is joined with CR LF
    // and has no break at the end.
    report.Variables = {u"a=1"_s, u"b=2"_s};
    EXPECT_EQ(report.VariablesText(), u"a=1\r\nb=2"_s);
}

// A program that has not registered a detail band's dataset (none at all, or only others)
// saves the band with the name it read; a program that has binds it.
TEST_F(ReportFileTest, UnregisteredDataSetKeepsItsNameThroughLoadAndSave)
{
    TQvReport source;
    AddBand<TQvReportDetailBand>(source)->SetDataSetName(u"qryBuchungen"_s);
    // Normalised first, so that each load and save below can be compared byte for byte.
    const QByteArray bytes = Normal(source.SaveToBytes());
    EXPECT_TRUE(bytes.contains("qryBuchungen"));

    TReportDataSets others;
    TMemDataSet kopf;
    others.Register(&kopf, u"qryKopfsatz"_s);
    // The cast gives both entries of the braced list the same type, which the loop needs to deduce
    // it.
    for (TReportDataSets *dataSets : {static_cast<TReportDataSets *>(nullptr), &others}) {
        SCOPED_TRACE(dataSets ? "other datasets registered" : "no datasets registered");
        TQvReport report;
        report.DataSets = dataSets;
        report.LoadFromBytes(bytes);
        auto *detail = qobject_cast<TQvReportDetailBand *>(report.BandList().Band(0));
        ASSERT_NE(detail, nullptr);
        // The band stays unbound yet still knows the name. Without that, opening and saving a
        // report in a program that lacks the dataset would erase the binding for the programs that
        // have it.
        EXPECT_EQ(detail->DataSet(), nullptr);
        EXPECT_EQ(detail->DataSetName(), u"qryBuchungen"_s);
        EXPECT_EQ(report.SaveToBytes(), bytes);
    }

    TReportDataSets mine;
    TMemDataSet buchungen;
    mine.Register(&buchungen, u"qryBuchungen"_s);
    TQvReport bound;
    // Set before loading, because the name from the stream is looked up in this registry during
    // the load.
    bound.DataSets = &mine;
    bound.LoadFromBytes(bytes);
    auto *detail = qobject_cast<TQvReportDetailBand *>(bound.BandList().Band(0));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->DataSet(), &buchungen);
    // An empty name must really clear the binding and not be taken for an unknown name whose old
    // text is kept.
    detail->SetDataSetName(QString()); // unbinding is still possible
    EXPECT_EQ(detail->DataSetName(), QString());
}

// Loads a hand-written version 0 stream and then streams marked as versions 36 to 38, checking
// that values absent from an old file get their defaults and that later visibility bits are
// masked.
TEST_F(ReportFileTest, OldVersionsLoadWithTheirDefaults)
{
    // version 0: no header; the band count comes first; sums have no format, items stop
    // after the pen style
    const QByteArray v0 = WriteValues([](TQvReportWriter &w) {
        // A version 0 stream opens with an integer where later versions have the header text.
        w.WriteInteger(1);
        w.WriteString(u"TQvReportDetailBand"_s);
        w.WriteString(u"qry"_s);   // DataSetName
        w.WriteString(QString());  // Filter
        w.WriteString(QString());  // SortOrder
        w.WriteString(u"Liste"_s); // Name
        w.WriteInteger(1);         // element count
        w.WriteString(u"TQvReportSum"_s);
        w.WriteString(u"Betrag"_s); // FieldName
        w.WriteInteger(1);          // AlignmentH
        // Writes the closing fields that elements and bands share, beginning with height, width,
        // top and left. Of the four style flags only the first is set, which must give font style
        // 1, and the 15 after them is the frame.
        auto tail = [&w](double height, double width) {
            w.WriteFloat(height);
            w.WriteFloat(width);
            w.WriteFloat(2);
            w.WriteFloat(3);
            w.WriteString(u"Arial"_s);
            w.WriteInteger(9);
            w.WriteInteger(0);
            for (int i = 0; i < 4; ++i)
                w.WriteBoolean(i == 0);
            w.WriteInteger(15);
            w.WriteInteger(0xFFFFFF);
            w.WriteInteger(0);
            w.WriteInteger(0);
            w.WriteInteger(1);
            w.WriteInteger(0);
        };
        // The sum's tail comes before the band's, because a band's elements are nested between its
        // name and its own closing fields. Swapped, the band would get height 5 instead of 12.
        tail(5, 40);
        tail(12, 190);
    });
    TQvReport report;
    report.LoadFromBytes(v0);
    ASSERT_EQ(report.BandList().Count(), 1);
    TQvReportBand *band = report.BandList().Band(0);
    EXPECT_EQ(band->Name(), u"Liste"_s);
    EXPECT_DOUBLE_EQ(band->Height(), 12);
    auto *sum = qobject_cast<TQvReportSum *>(band->Elements().Items(0));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->FieldName(), u"Betrag"_s);
    EXPECT_TRUE(sum->FormatStr().isEmpty());
    EXPECT_EQ(sum->SumType(), int(stSum));
    EXPECT_EQ(sum->Font().Style, 1u);
    EXPECT_EQ(sum->Frame(), 15);
    EXPECT_DOUBLE_EQ(sum->Top(), 2);
    EXPECT_DOUBLE_EQ(sum->Left(), 3);
    EXPECT_EQ(sum->Visibility(), TQvReportListItem::DefaultVisibility & ~8); // last page wins
    // The old stream has no design or page values, so grid and paper size must come from the
    // defaults, even though nothing in it mentions them.
    EXPECT_EQ(report.Design.Grid(), 1);
    EXPECT_DOUBLE_EQ(report.WidthMM(), 210);

    // versions 36 and 37: the visibility bits that came later are cleared
    const struct
    {
        int version;
        int stored;
        int loaded;
    } cases[] = {
        {36, int(0x7F | 0x80000000u), 0x1F & ~8},
        {37, 0x7F, 0x3F & ~8},
        {38, 0x7F, 0x7F & ~8},
        {38, 0x1B, 0x1B},
    };
    // Version 36 keeps bits 0x1F of 0x8000007F, version 37 keeps 0x3F of 0x7F, and version 38
    // keeps 0x7F. Bit 8 then goes as well, because bit 4 is set beside it: 0x1F becomes 0x17, 0x3F
    // becomes 0x37 and 0x7F becomes 0x77. In 0x1B bit 4 is clear, so there is no contradiction and
    // bit 8 stays.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        TQvReport source;
        auto *detail = AddBand<TQvReportDetailBand>(source);
        auto *label = AddElement<TQvReportLabel>(detail);
        // The qualified call goes straight to the base class setter, past any override. The number
        // needs the four-byte form, so it appears as tag 04 and 78 56 34 12, a pattern that can be
        // searched for.
        label->TQvReportListItem::SetVisibility(0x12345678); // a marker in the stream
        QByteArray zero = source.SaveToBytes();
        const qsizetype at = zero.indexOf(QByteArray("\x04\x78\x56\x34\x12", 5));
        ASSERT_GE(at, 0);
        // The new value may be shorter than the five bytes it replaces, 0x7F for instance takes
        // only two. That does no harm, as values are read one after another.
        zero.replace(at, 5, WriteValues([&](TQvReportWriter &w) { w.WriteInteger(c.stored); }));
        // Byte 8 is the version. Only this number is changed; the rest keeps the layout that the
        // current writer produced.
        zero[8] = char(c.version);
        TQvReport loaded;
        loaded.LoadFromBytes(zero);
        EXPECT_EQ(loaded.BandList().Band(0)->Elements().Items(0)->Visibility(), c.loaded);
    }
}

// A refused version differs from a damaged file: LoadFromBytes has already emptied the report when
// the exception comes. The flags for design mode and loading must be back in their resting state
// in spite of it.
TEST_F(ReportFileTest, NewerVersionIsRefusedAndLeavesTheReportCleared)
{
    TQvReport report;
    // Filled first, so that the band count of 0 at the end shows the clearing and not a report
    // that was empty anyway.
    FillSample(report);
    QByteArray bytes = TQvReport().SaveToBytes();
    bytes[8] = 39;
    try {
        report.LoadFromBytes(bytes);
        FAIL() << "version 39 loaded";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  u"The report version (V39) is newer than the program expected (V38)! Get an "
                  "update for the software, please, or use a correct report file."_s);
    }
    EXPECT_EQ(report.BandList().Count(), 0);
    EXPECT_TRUE(report.DesignMode());
    EXPECT_FALSE(report.IsLoading());
}

// A child file holds the parent's path, the bands and only the child's own elements. The parent's
// elements are fetched from the parent's file on each load, so changes to the parent reach the
// child.
TEST_F(ReportFileTest, ChildWritesNoParentElementsAndMergesBandsParentFirst)
{
    TQvReport parent;
    auto *detail = AddBand<TQvReportDetailBand>(parent);
    AddElement<TQvReportLabel>(detail)->SetCaption(u"Eltern A"_s);
    AddElement<TQvReportLabel>(detail)->SetCaption(u"Eltern B"_s);
    auto *head = AddBand<TQvReportPageHeaderBand>(parent);
    AddElement<TQvReportLabel>(head)->SetCaption(u"Kopf"_s);
    // The parent has to be on disk before the child names it, because SetParentReport reads it at
    // once, as the band count right after it shows.
    parent.SaveToFile(Path(u"parent.mrd"_s));

    TQvReport child;
    child.SetParentReport(Path(u"parent.mrd"_s));
    ASSERT_EQ(child.BandList().Count(), 2);
    TQvReportBand *inherited = child.BandList().ItemByName(u"Detailband 1"_s);
    ASSERT_NE(inherited, nullptr);
    // Inherited bands cannot be deleted but accept new elements, while the inherited elements
    // themselves are read-only.
    EXPECT_EQ(inherited->InheritanceLevel(), ihNoDelete);
    EXPECT_EQ(inherited->Elements().Items(0)->InheritanceLevel(), ihReadOnly);
    AddElement<TQvReportLabel>(inherited)->SetCaption(u"Kind"_s);
    const QByteArray childBytes = child.SaveToBytes();
    // The captions are plain ASCII and stored as 8-bit text, so a search in the raw bytes finds
    // them if they were written.
    EXPECT_FALSE(childBytes.contains("Eltern"));
    EXPECT_FALSE(childBytes.contains("Kopf"));
    EXPECT_TRUE(childBytes.contains("Kind"));
    EXPECT_TRUE(childBytes.contains("Detailband 1"));

    // loading the child: the parent first, then the child's copy of the band takes the
    // parent's elements ahead of its own
    TQvReport loaded;
    // Needs parent.mrd to be still in place, since childBytes holds only its path.
    loaded.LoadFromBytes(childBytes);
    ASSERT_EQ(loaded.BandList().Count(), 2);
    TQvReportBand *merged = loaded.BandList().ItemByName(u"Detailband 1"_s);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Captions(merged), (QStringList{u"Eltern A"_s, u"Eltern B"_s, u"Kind"_s}));
    EXPECT_EQ(merged->InheritanceLevel(), ihNoDelete);
    EXPECT_EQ(merged->Elements().Items(0)->InheritanceLevel(), ihReadOnly);
    // The inheritance levels are not lost by the merge: the child's own label comes third and
    // stays free to edit. The next check depends on it, as saving again must leave out the first
    // two.
    EXPECT_EQ(merged->Elements().Items(2)->InheritanceLevel(), ihNone);
    EXPECT_EQ(loaded.SaveToBytes(), Normal(childBytes));
}

// Following the parent names of two files that refer to each other would not end, so the load has
// to notice the circle and refuse it without touching the report on display.
TEST_F(ReportFileTest, ParentsNamingEachOtherAreRefused)
{
    TQvReport a;
    a.SaveToFile(Path(u"a.mrd"_s));
    TQvReport b;
    b.SaveToFile(Path(u"b.mrd"_s));
    // a names b and b names a: write both by hand-made headers
    auto withParent = [](const QString &parent) {
        QByteArray bytes = TQvReport().SaveToBytes();
        const QByteArray name = WriteValues([&](TQvReportWriter &w) { w.WriteString(parent); });
        // Swaps the empty parent name, tag and four length bytes at offset 9, for the given one.
        // Patching the bytes avoids SetParentReport, which would load the parent while the circle
        // is being made.
        bytes.replace(9, 5, name);
        return bytes;
    };
    WriteFile(Path(u"a.mrd"_s), withParent(Path(u"b.mrd"_s)));
    WriteFile(Path(u"b.mrd"_s), withParent(Path(u"a.mrd"_s)));
    TQvReport shown;
    AddElement<TQvReportLabel>(AddBand<TQvReportDetailBand>(shown))->SetCaption(u"bleibt"_s);
    // One load of its own bytes settles the visibility bits, so the saves before and after the
    // refused load can be compared directly.
    shown.LoadFromBytes(shown.SaveToBytes());
    const QByteArray before = shown.SaveToBytes();
    EXPECT_THROW(shown.LoadFromFile(Path(u"a.mrd"_s)), EReadError);
    EXPECT_EQ(shown.SaveToBytes(), before);
}

// Each save moves the former content to the .BAK file, which therefore lags exactly one save
// behind. The first save has nothing to keep and makes no backup.
TEST_F(ReportFileTest, SavingKeepsThePreviousFileAsBackup)
{
    const QString path = Path(u"Liste.mrd"_s);
    TQvReport report;
    report.SetTitle(u"eins"_s);
    report.SaveToFile(path);
    const QByteArray first = ReadFile(path);
    EXPECT_FALSE(QFile::exists(path + u".BAK"_s));
    report.SetTitle(u"zwei"_s);
    report.SaveToFile(path);
    EXPECT_EQ(ReadFile(path + u".BAK"_s), first);
    const QByteArray second = ReadFile(path);
    report.SetTitle(u"drei"_s);
    report.SaveToFile(path);
    EXPECT_EQ(ReadFile(path + u".BAK"_s), second); // an older backup is replaced
    EXPECT_EQ(report.ReportFilename, path);
    EXPECT_FALSE(report.Modified());

    // A BeforeSave that returns true stops the ordinary save. Had it run, the backup would now
    // hold the report titled "drei", but it still holds the one titled "zwei".
    report.BeforeSave = [](TQvReport *) { return true; };
    report.SetTitle(u"vier"_s);
    report.SaveToFile(path);
    EXPECT_EQ(ReadFile(path + u".BAK"_s), second);
}

// Makes the system refuse a write halfway and checks that the old file, the backup and the
// directory look as they did before.
TEST_F(ReportFileTest, FailedWriteLeavesThePreviousFileIntact)
{
    const QString path = Path(u"Liste.mrd"_s);
    TQvReport small;
    small.SaveToFile(path);
    const QByteArray before = ReadFile(path);

    TQvReport big;
    FillSample(big);
    // Makes sure the sample is well above the 512-byte limit, otherwise the save would succeed and
    // prove nothing.
    ASSERT_GT(big.SaveToBytes().size(), 1000);
    // files may not grow beyond 512 bytes for a moment: the write fails midway
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write call return an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
    // soft one again afterwards.
    limited.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Only noted here and checked after the limit is lifted, because the limit holds for the whole
    // process and also for test output sent to a file.
    bool refused = false;
    try {
        big.SaveToFile(path);
    } catch (const EWriteError &e) {
        refused = e.Message().contains(path);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(QFile::exists(path + u".BAK"_s));
    // No partly written temporary file may stay behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Liste.mrd"_s});
}

// Covers the four outcomes of LoadFromFile: a local file, an address that downloads, a download
// that fails and a missing file.
TEST_F(ReportFileTest, LoadingByNameAndAddress)
{
    TQvReport source;
    FillSample(source);
    source.SaveToFile(Path(u"Beleg.mrd"_s));
    const QByteArray bytes = Normal(source.SaveToBytes());

    TQvReport report;
    int afterLoad = 0;
    report.AfterLoad = [&afterLoad](TQvReport *r) {
        ++afterLoad;
        // The event comes while the report still counts as loading, so handlers can tell their
        // changes from those of a user.
        EXPECT_TRUE(r->IsLoading());
    };
    report.LoadFromFile(Path(u"Beleg.mrd"_s));
    EXPECT_EQ(report.SaveToBytes(), bytes);
    EXPECT_EQ(report.ReportFilename, Path(u"Beleg.mrd"_s));
    EXPECT_FALSE(report.Modified());
    EXPECT_EQ(afterLoad, 1);

    // an address goes to the web helper with "/\" made a slash; the file name stays
    QString asked;
    report.Download = [&](const QString &url, const QString &kind, QByteArray &data) {
        // Records address and kind together, so one comparison checks both arguments.
        asked = url + u' ' + kind;
        data = TQvReport().SaveToBytes();
        return true;
    };
    report.LoadFromFile(u"http://server/\\berichte/Leer.mrd"_s);
    EXPECT_EQ(asked, u"http://server/berichte/Leer.mrd TEXT"_s);
    EXPECT_EQ(report.BandList().Count(), 0);
    // Downloaded data has no local file, so the name keeps pointing to the last one loaded from
    // disk.
    EXPECT_EQ(report.ReportFilename, Path(u"Beleg.mrd"_s));
    // a failed download leaves the report as it was
    report.LoadFromBytes(bytes);
    report.Download = [](const QString &, const QString &, QByteArray &) { return false; };
    report.LoadFromFile(u"http://server/weg.mrd"_s);
    EXPECT_EQ(report.SaveToBytes(), bytes);
    // a missing file clears the report
    report.LoadFromFile(Path(u"fehlt.mrd"_s));
    // Unlike a damaged file, a missing one raises no exception here, and unlike a failed download
    // it does not keep the old content.
    EXPECT_EQ(report.BandList().Count(), 0);
}

// Tries each possible truncation and two kinds of changed byte at each position. Any exception
// other than EReadError escapes the helper and fails the test.
TEST_F(ReportFileTest, DamagedFilesNeverCrashAndNeverChangeTheShownReport)
{
    TQvReport source;
    FillSample(source);
    const QByteArray good = source.SaveToBytes();
    const QString path = Path(u"kaputt.mrd"_s);

    TQvReport shown;
    AddElement<TQvReportLabel>(AddBand<TQvReportDetailBand>(shown))->SetCaption(u"bleibt"_s);
    shown.LoadFromBytes(shown.SaveToBytes());
    const QByteArray before = shown.SaveToBytes();
    int refused = 0;
    // Loads the bytes through a file, because the message must name its path. A refusal is counted
    // and must leave the shown report alone; a load that succeeds has replaced it, so it is put
    // back for the next attempt.
    auto attempt = [&](const QByteArray &bytes, const char *what, int at) {
        WriteFile(path, bytes);
        try {
            shown.LoadFromFile(path);
        } catch (const EReadError &e) {
            ++refused;
            EXPECT_TRUE(e.Message().contains(path)) << what << at;
            EXPECT_EQ(shown.SaveToBytes(), before) << what << " at " << at;
            return;
        }
        shown.LoadFromBytes(before); // a change that still reads is a valid file
    };
    for (int cut = 0; cut < good.size(); ++cut)
        attempt(good.left(cut), "truncated", cut);
    // Cuts run from 0 to one byte short of the full size, so the empty file is among them and the
    // count of refusals equals the size.
    EXPECT_EQ(refused, good.size()) << "every truncated file is refused";
    for (int at = 0; at < good.size(); ++at)
        for (quint8 mask : {quint8(0xFF), quint8(0x01)}) {
            // 0xFF inverts the whole byte, 0x01 only its lowest bit. Some results are still valid,
            // a changed letter in a caption for example, so not each one has to be refused.
            QByteArray bytes = good;
            bytes[at] = char(quint8(bytes[at]) ^ mask);
            attempt(bytes, "flipped", at);
        }
    EXPECT_GT(refused, good.size());
}

// Every float of the file is a length. One that is no number, or longer than any page (a
// flipped exponent byte), makes the file damaged: refused naming the length, and the report
// shown before stays as it was.
TEST_F(ReportFileTest, LengthsBeyondAnyPageAreRefused)
{
    TQvReport source;
    // The lengths are multiples of 1/8 and so exact in binary, and each value is used once. That
    // makes its ten bytes unique in the stream, which lets the test find and damage one chosen
    // length.
    source.SetWidthMM(215.5);
    source.SetHeightMM(301.25);
    source.DrawRect.Top = 11.125;
    source.DrawRect.Left = 13.625;
    source.DrawRect.Bottom = 290.375;
    source.DrawRect.Right = 205.875;
    auto *detail = AddBand<TQvReportDetailBand>(source);
    detail->SetfHeight(17.375);
    auto *label = AddElement<TQvReportLabel>(detail);
    label->SetCaption(u"Betrag"_s);
    // The position has to reach the stream as exactly 1.375 and 12.125, or the search for these
    // bytes below finds nothing. The flag is on only for these two setters.
    label->Loading = true;
    label->SetTop(1.375);
    label->SetLeft(12.125);
    label->Loading = false;
    label->SetfHeight(4.875);
    label->SetfWidth(33.625);
    label->SetFrameOfs(0.625);
    const QByteArray good = source.SaveToBytes();

    const QString path = Path(u"mass.mrd"_s);
    TQvReport shown;
    AddElement<TQvReportLabel>(AddBand<TQvReportDetailBand>(shown))->SetCaption(u"bleibt"_s);
    const QByteArray before = shown.SaveToBytes();

    // the payload of a float in the file: 8 bytes significand, then sign and exponent
    auto payload = [](double value) {
        // Drops the tag byte, leaving the ten bytes that are searched for and replaced.
        return WriteValues([value](TQvReportWriter &w) { w.WriteFloat(value); }).mid(1);
    };
    struct Length
    {
        double value;
        QString name;
    } lengths[] = {
        {17.375, u"Höhe"_s},
        {4.875, u"Höhe"_s},
        {33.625, u"Breite"_s},
        {1.375, u"Oben"_s},
        {12.125, u"Links"_s},
        {0.625, u"Rahmenabstand"_s},
        {301.25, u"Seitenhöhe"_s},
        {215.5, u"Seitenbreite"_s},
        {11.125, u"Druckbereich oben"_s},
        {13.625, u"Druckbereich links"_s},
        {290.375, u"Druckbereich unten"_s},
        {205.875, u"Druckbereich rechts"_s},
    };
    struct Damage
    {
        const char *what;
        // Changes a copy of the ten payload bytes in place. Setting the low seven bits of byte 9
        // turns the exponent 0x4003 of 17.375 into 0x7F03, far beyond the range of a double, which
        // is why that damage is reported as no number and not as too long.
        std::function<void(QByteArray &)> apply;
        QString reason;
    } damages[] = {
        {"infinite", [](QByteArray &p) { p = QByteArray::fromHex("0000000000000080ff7f"); },
         u"ist keine Zahl"_s},
        {"not a number", [](QByteArray &p) { p = QByteArray::fromHex("00000000000000c0ff7f"); },
         u"ist keine Zahl"_s},
        {"high exponent byte damaged", [](QByteArray &p) { p[9] = char(quint8(p[9]) | 0x7F); },
         u"ist keine Zahl"_s},
        {"exponent raised by 40",
         [](QByteArray &p) {
             // The exponent is a power of two, so adding 40 multiplies the length by about 1.1e12.
             // Even the smallest one, 0.625, becomes some 6.9e11 and lies outside any page.
             const quint16 e = qFromLittleEndian<quint16>(p.constData() + 8);
             qToLittleEndian<quint16>(quint16(e + 40), p.data() + 8);
         },
         u"außerhalb jeder Seite"_s},
        {"huge", [&payload](QByteArray &p) { p = payload(1e300); }, u"außerhalb jeder Seite"_s},
        {"negative", [&payload](QByteArray &p) { p = payload(-20000); },
         u"außerhalb jeder Seite"_s},
    };
    for (const Length &l : lengths) {
        const QByteArray original = payload(l.value);
        const qsizetype at = good.indexOf(original);
        ASSERT_GE(at, 0) << l.name.toStdString() << " " << l.value;
        // A second match would leave it open which field gets damaged, and the name expected in
        // the message could be wrong.
        ASSERT_EQ(good.indexOf(original, at + 1), -1) << l.value;
        for (const Damage &d : damages) {
            QByteArray damaged = original;
            d.apply(damaged);
            QByteArray bytes = good;
            bytes.replace(at, damaged.size(), damaged);
            WriteFile(path, bytes);
            try {
                shown.LoadFromFile(path);
                ADD_FAILURE() << l.name.toStdString() << " " << d.what << " loaded";
                // After an unexpected success the old report is put back, so one failure does not
                // spoil the cases that follow.
                shown.LoadFromBytes(before);
            } catch (const EReadError &e) {
                EXPECT_TRUE(e.Message().contains(u"beschädigt"_s)) << e.Message().toStdString();
                // The colon in front and the space behind pin the complete name, so a message
                // about another length whose name merely contains this one does not pass.
                EXPECT_TRUE(e.Message().contains(u": "_s + l.name + u" "_s))
                    << d.what << ": " << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(d.reason)) << e.Message().toStdString();
            }
            EXPECT_EQ(shown.SaveToBytes(), before) << l.name.toStdString() << " " << d.what;
        }
    }

    // lengths within the bound still load
    QByteArray wide = good;
    // Replaces the label's left position, again ten bytes by ten. 9999 lies far outside real paper
    // but within the accepted bound.
    wide.replace(good.indexOf(payload(12.125)), 10, payload(9999));
    WriteFile(path, wide);
    shown.LoadFromFile(path);
    ASSERT_EQ(shown.BandList().Count(), 1);
    EXPECT_DOUBLE_EQ(shown.BandList().Band(0)->Elements().Items(0)->Left(), 9999);
}

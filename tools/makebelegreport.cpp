// Writes the invoice book's voucher report "Beleg.mrd" with the report engine's own
// writer: makebelegreport <file>. The file in invoicebook/ is its output; run it again
// after changing the layout here and check the new file in.
//
// The voucher print offers two datasets: "qryKopfsatz" (the invoice head, one row) and
// "qryBuchungen" (its split lines, with the calculated fields of the voucher print:
// account designation and address, contra-account text, company, user ...).

#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

template <class T> T *AddBand(TQvReport &report, const QString &name, double height)
{
    auto *band = static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
    band->SetName(name);
    band->SetfHeight(height);
    return band;
}

template <class T>
T *Place(TQvReportBand *band, double left, double top, double width, double height)
{
    auto *e = static_cast<T *>(band->Elements().Add(std::make_unique<T>(&band->Elements())));
    e->Loading = true; // placed exactly, no snapping to the band
    e->SetfHeight(height);
    e->SetfWidth(width);
    e->SetTop(top);
    e->SetLeft(left);
    e->Loading = false;
    return e;
}

TQvReportLabel *Label(TQvReportBand *band, double left, double top, double width,
                      const QString &caption, bool bold = false, int align = taLeftJustify)
{
    auto *l = Place<TQvReportLabel>(band, left, top, width, 5);
    l->SetCaption(caption);
    l->SetAlignmentH(align);
    if (bold) {
        TQvFont f = l->Font();
        f.Style |= 1;
        l->SetFont(f);
    }
    return l;
}

TQvReportField *Field(TQvReportBand *band, double left, double top, double width,
                      const QString &name, int align = taLeftJustify)
{
    auto *f = Place<TQvReportField>(band, left, top, width, 5);
    f->SetFieldName(name);
    f->SetAlignmentH(align);
    return f;
}

TQvReportSum *Sum(TQvReportBand *band, double left, double width, const QString &name)
{
    auto *s = Place<TQvReportSum>(band, left, 1.5, width, 5);
    s->SetFieldName(name);
    s->SetAlignmentH(taRightJustify);
    TQvFont f = s->Font();
    f.Style |= 1;
    s->SetFont(f);
    return s;
}

void BuildBelegReport(TQvReport &r)
{
    r.SetTitle(u"Belegdruck"_s);
    r.SetDesignMode(true);
    TQvFont font = r.TQvReportBase::Font;
    font.Size = 9;
    r.TQvReportBase::Font = font;

    // the bands first: data-field elements need a detail band to exist
    auto *kopf = AddBand<TQvReportPageHeaderBand>(r, u"Seitenkopf"_s, 24);
    auto *head = AddBand<TQvReportDetailBand>(r, u"Kopfsatz"_s, 46);
    head->SetDataSetName(u"qryKopfsatz"_s);
    auto *lines = AddBand<TQvReportDetailBand>(r, u"Buchungen"_s, 6);
    lines->SetDataSetName(u"qryBuchungen"_s);
    lines->SetSelected(true); // the group bands belong to the lines
    auto *heading = AddBand<TQvReportGroupHeaderBand>(r, u"Spalten"_s, 8);
    heading->SetGroupFields(u"KopfsatzLfdNr"_s);
    auto *sums = AddBand<TQvReportGroupFooterBand>(r, u"Summen"_s, 9);
    lines->SetSelected(false);
    auto *fuss = AddBand<TQvReportPageFooterBand>(r, u"Seitenfuß"_s, 10);

    // the page: company, title, page number
    auto *firma = Field(kopf, 0, 0, 120, u"qryBuchungen.Firmenbezeichnung"_s);
    TQvFont big = firma->Font();
    big.Size = 12;
    big.Style = 1;
    firma->SetFont(big);
    Label(kopf, 0, 8, 60, u"Beleg"_s, true);
    auto *seite = Place<TQvReportSystemDataLabel>(kopf, 140, 0, 50, 5);
    seite->SetSystemDataType(sdPageNo);
    seite->SetCaption(u"Seite %d"_s);
    seite->SetAlignmentH(taRightJustify);
    auto *datum = Place<TQvReportSystemDataLabel>(kopf, 140, 6, 50, 5);
    datum->SetSystemDataType(sdDateTime);
    datum->SetCaption(u"Datum:"_s); // followed by the short date
    datum->SetAlignmentH(taRightJustify);
    kopf->SetFrame(4);

    // the head: the account's address and the voucher data; the head's own columns come
    // with their texts (dates, period, voucher kind), the lines' computed ones from the
    // first line
    // the address text begins with the account's name
    auto *adresse = Field(head, 0, 0, 85, u"qryBuchungen.Adresse"_s);
    adresse->SetfHeight(30);
    adresse->SetAlignmentV(3); // one line per address line
    // the invoice's currency and the rate its amounts were converted with
    Label(head, 0, 31, 20, u"Währung"_s);
    // (the home currency where the invoice stores none, as the amount headings say)
    Field(head, 20, 31, 12, u"qryBuchungen.Rechnungswaehrung"_s);
    Label(head, 34, 31, 12, u"Kurs"_s);
    Field(head, 46, 31, 30, u"qryBuchungen.Waehrungskurs"_s);
    const struct
    {
        const char16_t *caption;
        const char16_t *field;
    } headFields[] = {
        {u"Konto", u"KontoNr"},
        {u"Belegnummer", u"Belegnummer"},
        {u"Fremdbelegnummer", u"Fremdbelegnummer"},
        {u"Belegdatum", u"BelegDat"},
        {u"Fällig am", u"qryBuchungen.Faelligkeit"},
        {u"Periode", u"Buchungsperiode"},
        {u"Buchungsart", u"Buchungsschluessel"},
    };
    double y = 0;
    for (const auto &hf : headFields) {
        Label(head, 100, y, 40, QString::fromUtf16(hf.caption));
        Field(head, 140, y, 50, QString::fromUtf16(hf.field), taRightJustify);
        y += 5;
    }
    Label(head, 0, 40, 32, u"Buchungstext"_s);
    Field(head, 32, 40, 158, u"Buchungstext"_s);
    // the payment term whole, on as many lines as it takes: the band grows with it
    Label(head, 0, 45, 32, u"Zahlungsbedingung"_s);
    auto *term = Field(head, 32, 45, 158, u"qryBuchungen.Zahlungskondition"_s);
    term->SetAlignmentV(tljMultiline);
    term->SetAutoHeight(true);
    head->SetfHeight(51);
    head->SetAutoHeight(true);

    // the split lines with their heading and sums; every amount in the invoice's currency,
    // which the amount headings name
    const struct
    {
        const char16_t *caption;
        const char16_t *field;
        double left;
        double width;
        bool number;
    } columns[] = {
        {u"Gegenkonto", u"Gegenkonto", 0, 25, false},
        {u"Bezeichnung", u"GegenkontoBez", 25, 41, false},
        {u"KST", u"KST", 66, 14, false},
        {u"KTR", u"KTR", 80, 14, false},
        {u"Text", u"Buchungstext", 94, 30, false},
        {u"Netto", u"Betrag", 124, 22, true},
        {u"Steuer", u"SteuerbetragMinus", 146, 22, true},
        {u"Brutto", u"FW_Betrag", 168, 22, true},
    };
    for (const auto &c : columns) {
        if (c.number) {
            auto *title =
                Field(heading, c.left, 2, c.width, u"Rechnungswaehrung"_s, taRightJustify);
            title->SetCaption(QString::fromUtf16(c.caption) + u' ');
            TQvFont f = title->Font();
            f.Style |= 1;
            title->SetFont(f);
        } else {
            Label(heading, c.left, 2, c.width, QString::fromUtf16(c.caption), true);
        }
        Field(lines, c.left, 0.5, c.width, QString::fromUtf16(c.field),
              c.number ? taRightJustify : taLeftJustify);
        if (c.number)
            Sum(sums, c.left, c.width, QString::fromUtf16(c.field));
    }
    heading->SetFrame(4);
    sums->SetFrame(1);
    Label(sums, 94, 1.5, 30, u"Summe"_s, true);

    // the foot: who printed it
    Label(fuss, 0, 4, 25, u"Gedruckt von"_s);
    Field(fuss, 25, 4, 80, u"qryBuchungen.Benutzername"_s);
    fuss->SetFrame(1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makebelegreport <file>\n");
        return 2;
    }
    RegisterReportClasses();
    try {
        // the detail bands store the names of the datasets they are bound to
        TMemDataSet kopfsatz;
        TMemDataSet buchungen;
        TReportDataSets dataSets;
        dataSets.Register(&kopfsatz, u"qryKopfsatz"_s);
        dataSets.Register(&buchungen, u"qryBuchungen"_s);
        TQvReport report;
        report.DataSets = &dataSets;
        BuildBelegReport(report);
        // a name without folder would go beside this program
        report.SaveToFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

/*
 * Draws pictures as report elements, either from a fixed file or address or chosen row by row
 * through a data column. Both classes share m_picture: the file variant fills it when its name is
 * set, the field variant refills it from KeyText and a cache before measuring its height and
 * before painting. HasDrawablePicture guards the ratio calculations, and PictureRect turns
 * millimetres into the hundredths in which Paint draws. The field variant needs Prepare to have
 * found its column before a run, and RegisterReportGraphicClasses must run before CreateReportItem
 * can make either kind.
 */
#include "reportengine/QvReportGraphics.h"

#include "foundation/uDataSetCache.h"
#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

// --- TQvReportGraphic ----------------------------------------------------------------------

TQvReportGraphic::TQvReportGraphic(TQvReportList *ownerList) : TQvReportElement(ownerList)
{
    TPropertyList &p = PropertyList();
    p.RemoveItem(QStringLiteral("TextAngle"));
    p.RemoveItem(QStringLiteral("AutoHeight"));
    p.AddItem(QStringLiteral("AutoHeight"), QStringLiteral("Auto. Größe"), dfBoolean);
    p.AddItem(QStringLiteral("Filename"), QStringLiteral("Grafikdatei"), dfPicture);
    p.AddItem(QStringLiteral("KeepAspectRation"), QStringLiteral("Proportional"), dfBoolean);
}

TQvReportGraphic::~TQvReportGraphic() = default;

void TQvReportGraphic::Assign(const TQvReportListItem &source)
{
    TQvReportElement::Assign(source);
    if (const auto *g = qobject_cast<const TQvReportGraphic *>(&source)) {
        // Goes through the setter, so the name is resolved again for this item's own report and
        // the picture is loaded anew instead of being taken from the source.
        SetFilename(g->m_filename);
        m_keepAspectRation = g->m_keepAspectRation;
    }
}

void TQvReportGraphic::SetKeepAspectRation(bool value)
{
    ChangeProperty(m_keepAspectRation, value);
}

void TQvReportGraphic::SetPicture(const QImage &image)
{
    m_picture = std::make_unique<QImage>(image);
}

void TQvReportGraphic::SetFilename(const QString &value)
{
    // The comparison is with the stored name, so setting the same name again does not reload a
    // file that has changed on disk.
    if (value == m_filename)
        return;
    TQvReportBase *report = OwnerReport();
    if (report)
        report->MarkModified();
    // ReportPath is joined without a separator and so has to end with one. The stored name can
    // therefore differ from the value passed in.
    if (report && report->UseReportPath && !value.isEmpty())
        m_filename = report->ReportPath + FileNamePart(value);
    else if (report && report->ForceRelativePath)
        m_filename = MakeProgramRelativePath(value);
    else
        m_filename = value;
    m_picture = std::make_unique<QImage>();
    QString path = m_filename;
    QString failure;
    if (!m_filename.startsWith(QLatin1String("http:"))) {
        path = ExpandProgramPath(m_filename);
        // The program's folder wins; the report's folder is tried only when nothing exists there.
        // A file that exists but is unreadable is not looked for a second time.
        if (!QFileInfo::exists(path)) {
            const QString reportDir =
                report ? QFileInfo(report->ReportFilename).absolutePath() : QString();
            path = ExpandRelativePath(m_filename, reportDir);
        }
        if (!m_picture->load(path))
            failure = QStringLiteral("Die Bilddatei ist nicht lesbar.");
    } else {
        QString url = m_filename;
        // Turns a mixed separator into a plain one, so "a/\b.png" is requested as "a/b.png". The
        // stored name stays as entered.
        url.replace(QLatin1String("/\\"), QLatin1String("/"));
        QByteArray data;
        if (!report || !report->LoadImageFromURL || !report->LoadImageFromURL(url, data))
            failure = QStringLiteral("Das Bild ist nicht abrufbar.");
        else if (!m_picture->loadFromData(data))
            failure = QStringLiteral("Die Daten sind kein lesbares Bild.");
    }
    if (!failure.isEmpty()) {
        TraceMsg(tkError, 0,
                 QStringLiteral("TQvReportGraphic.SetFilename(") + path + QStringLiteral("): ") +
                     failure);
        // A null picture makes HasDrawablePicture false, while m_filename is kept, so the element
        // still knows its file. Nothing is thrown, so the caller carries on without the picture.
        m_picture.reset();
    }
    Invalidate();
}

QString TQvReportGraphic::Value()
{
    // In a run the file name is held back and an empty text is passed on, so the name shows up in
    // the designer only.
    return ReportValue(OwnerReport() && OwnerReport()->Designing ? m_filename : QString());
}

bool TQvReportGraphic::HasDrawablePicture() const
{
    // Covers both a missing image object and an empty one; the width to height ratios elsewhere
    // rely on this test to avoid dividing by zero.
    return m_picture && m_picture->width() > 0 && m_picture->height() > 0;
}

double TQvReportGraphic::RealWidth() const
{
    const TQvReportBase *report = OwnerReport();
    if (!AutoHeight() || (report && report->Designing))
        return Width();
    if (!HasDrawablePicture())
        return 0;
    if (!m_keepAspectRation)
        return Width();
    // With a 400 x 200 picture r is 2. An element of 60 x 20 mm has the ratio 3, so the height
    // limits and the width becomes 2 * 20 = 40 mm.
    const double r = double(m_picture->width()) / m_picture->height();
    return Width() / Height() >= r ? r * Height() : Width();
}

double TQvReportGraphic::RealHeight() const
{
    const TQvReportBase *report = OwnerReport();
    if (!AutoHeight() || (report && report->Designing))
        return Height();
    if (!HasDrawablePicture())
        return 0;
    if (!m_keepAspectRation)
        return Height();
    // Mirrors RealWidth and must use the same comparison. A 400 x 200 picture in a 40 x 40 mm
    // element is limited by the width, so the height becomes 40 / 2 = 20 mm.
    const double r = double(m_picture->width()) / m_picture->height();
    return Width() / Height() >= r ? Height() : Width() / r;
}

QRect TQvReportGraphic::PictureRect(double x0, double y0) const
{
    // The corners are set directly in hundredths of a millimetre, so right() and bottom() are the
    // true edges and QRect's own width() would be one unit too large.
    QRect r;
    r.setCoords(int(Round((x0 + Left()) * 100)), int(Round((y0 + Top()) * 100)),
                int(Round((Width() + x0 + Left()) * 100)),
                int(Round((Height() + y0 + Top()) * 100)));
    if (!m_keepAspectRation || !HasDrawablePicture() || Height() <= 0)
        return r;
    const double b = Width() / Height();
    const double ratio = double(m_picture->width()) / m_picture->height();
    if (b >= ratio) {
        const double w = Height() * ratio;
        // For a 60 x 20 mm element starting at 20 mm and a picture ratio of 2, w is 40:
        // right-justified spans 4000 to 8000, centred 3000 to 7000, otherwise 2000 to 6000.
        if (AlignmentH() == taRightJustify) {
            r.setLeft(int(Round((Width() + x0 + Left() - w) * 100)));
        } else if (AlignmentH() == taCenter) {
            r.setLeft(int(Round(((Width() - w) / 2 + x0 + Left()) * 100)));
            r.setRight(int(Round(((w + Width()) / 2 + x0 + Left()) * 100)));
        } else {
            r.setRight(int(Round((x0 + Left() + w) * 100)));
        }
    } else {
        // A picture relatively wider than the element fills the width and stays at the top; no
        // vertical alignment is applied.
        r.setBottom(int(Round((y0 + Top() + Width() / ratio) * 100)));
    }
    return r;
}

void TQvReportGraphic::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    const bool designing = OwnerReport() && OwnerReport()->Designing;
    // The inherited painting stands in for a missing picture; in the designer it is done as well,
    // underneath the picture.
    if (!HasDrawablePicture() || designing)
        TQvReportElement::Paint(canvas, x0, y0, page, pVisible);
    if (!pVisible || !IsVisibleOnPage(page) || !HasDrawablePicture())
        return;
    const QRect r = PictureRect(x0, y0);
    // a scaled picture is filtered, so that a stretched logo prints without steps
    const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top()),
                     *m_picture);
    // The painter is shared with the other elements, so the hint goes back to what it was.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Only the frame is wanted here, because filling the background now would cover the picture.
    // The frame follows the fitted picture, not the whole element.
    PaintFrame(canvas, r, true);
}

// --- TQvReportGraphicField -----------------------------------------------------------------

TQvReportGraphicField::TQvReportGraphicField(TQvReportList *ownerList) : TQvReportGraphic(ownerList)
{
    TQvReportBase *report = OwnerReport();
    // An item made without a list is exempt too, so it can be built on its own.
    if (ownerList && report && !report->Loading && !report->FirstDetailBand())
        throw Exception(QStringLiteral("The report has no detail band."));
    TPropertyList &p = PropertyList();
    p.RemoveItem(QStringLiteral("Filename"));
    p.AddItem(QStringLiteral("FieldName"), QStringLiteral("Datenfeld"), dfField);
    p.AddItem(QStringLiteral("UseNextRecord"), QStringLiteral("Datensatz+1"), dfBoolean);
}

TQvReportGraphicField::~TQvReportGraphicField() = default;

void TQvReportGraphicField::Assign(const TQvReportListItem &source)
{
    TQvReportGraphic::Assign(source);
    if (const auto *g = qobject_cast<const TQvReportGraphicField *>(&source)) {
        // The setter drops the pictures cached for the old column. The column index is not copied,
        // so Prepare has to run before this item reads rows.
        SetFieldName(g->m_fieldName);
        m_useNextRecord = g->m_useNextRecord;
    }
}

void TQvReportGraphicField::SetFieldName(const QString &value)
{
    if (!ChangeProperty(m_fieldName, value, false))
        return;
    // Neither the index nor the pictures apply to another column: the same key text may stand for
    // a different picture there.
    m_fieldIndex = -1;
    m_pictureCache.clear();
}

void TQvReportGraphicField::SetUseNextRecord(bool value)
{
    ChangeProperty(m_useNextRecord, value, false);
}

bool TQvReportGraphicField::ForeignField() const
{
    // Looks for a dot only before the first bracket: "Kunden.Logo" is foreign, "Preis[1.5]" is
    // not.
    return m_fieldName.section(QLatin1Char('['), 0, 0).contains(QLatin1Char('.'));
}

void TQvReportGraphicField::Prepare()
{
    // Resolves the name once per run, because KeyText reads cached rows by index. Without a band,
    // data set or matching field it stays -1 and the key text is empty.
    m_fieldIndex = -1;
    TQvReportListItem *band = OwnerDetailBand();
    if (TDataSet *ds = band ? band->DataSet() : nullptr)
        if (TField *f = ds->FindField(m_fieldName))
            m_fieldIndex = f->Index();
    TQvReportGraphic::Prepare();
}

QString TQvReportGraphicField::KeyText()
{
    TQvReportBase *report = OwnerReport();
    const bool designing = report && report->Designing;
    TQvReportListItem *band = OwnerDetailBand();
    QString text;
    if (designing) {
        if (TDataSet *ds = band ? band->DataSet() : nullptr) {
            QString name = report->DataSets ? report->DataSets->NameOf(ds) : QString();
            text = QLatin1Char('[') + (name.isEmpty() ? ds->Name() : name) + QLatin1String("].[") +
                   m_fieldName + QLatin1Char(']');
        } else {
            text = QLatin1Char('[') + m_fieldName + QLatin1Char(']');
        }
    } else if (ForeignField()) {
        const qsizetype dot = m_fieldName.indexOf(QLatin1Char('.'));
        TDataSet *ds =
            report && report->DataSets ? report->DataSets->Find(m_fieldName.left(dot)) : nullptr;
        // A foreign column is read from the data set's current record, not from the band's row
        // cache.
        if (TField *f = ds ? ds->FindField(m_fieldName.mid(dot + 1)) : nullptr)
            text = f->IsNull() ? QString() : f->AsString();
    } else if (TDataSetCache *cache = band ? band->DataCache() : nullptr;
               cache && m_fieldIndex != -1) {
        TDataSetCacheItem *row = cache->CurrentRow();
        // While a group changes, the following row supplies the key. With the current index 4, row
        // 5 is used if the cache holds at least 6 rows; past the end the key text is empty.
        if (m_useNextRecord && report && report->GroupChanging) {
            const int next = cache->CurrentRowIndex() + 1;
            row = next >= 1 && next < cache->Count() ? cache->GetItems(next) : nullptr;
        }
        if (row) {
            try {
                text = row->GetAsString(m_fieldIndex);
            } catch (const Exception &e) {
                // A column that cannot be read does not stop the run; the error text becomes the
                // key.
                text = e.Message();
            }
        }
    }
    return ReportValue(text);
}

void TQvReportGraphicField::GetPicture()
{
    // The image object must exist before it is written to. The designer leaves it as it is and
    // does not ask the host.
    if (!m_picture)
        m_picture = std::make_unique<QImage>();
    if (OwnerReport() && OwnerReport()->Designing)
        return;
    const QString key = KeyText();
    const auto it = m_pictureCache.find(key);
    if (it != m_pictureCache.end()) {
        *m_picture = it->second;
        return;
    }
    if (OwnerReport() && OwnerReport()->OnGetPicture)
        OwnerReport()->OnGetPicture(this, key, *m_picture);
    // An empty image is stored too, so the host is not asked again for that key until the field
    // name changes.
    m_pictureCache.emplace(key, *m_picture);
}

QString TQvReportGraphicField::Value()
{
    return OwnerReport() && OwnerReport()->Designing ? KeyText() : ReportValue(QString());
}

double TQvReportGraphicField::RealHeight() const
{
    // The height depends on the current row's picture, so it is fetched first, despite the const.
    // RealWidth does not do this and measures the picture fetched last.
    const_cast<TQvReportGraphicField *>(this)->GetPicture();
    return TQvReportGraphic::RealHeight();
}

void TQvReportGraphicField::Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible)
{
    // Must come first, since the inherited painting draws whatever m_picture holds.
    GetPicture();
    TQvReportGraphic::Paint(canvas, x0, y0, page, pVisible);
}

void RegisterReportGraphicClasses()
{
    // The name is the key CreateReportItem looks up; until it is registered, that function returns
    // null for it.
    RegisterReportItemClass(QStringLiteral("TQvReportGraphic"), [](TQvReportList *list) {
        return std::make_unique<TQvReportGraphic>(list);
    });
    RegisterReportItemClass(QStringLiteral("TQvReportGraphicField"), [](TQvReportList *list) {
        return std::make_unique<TQvReportGraphicField>(list);
    });
}

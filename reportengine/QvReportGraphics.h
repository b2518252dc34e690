#pragma once

// The picture elements: a picture from a file (a logo), and a picture chosen by the value of
// a detail-row column that the report's host supplies once per distinct value. Both stretch
// the picture into the element, optionally keeping its proportions, and with AutoHeight take
// the picture's proportions themselves.

#include "reportengine/QvReportElements.h"

#include <QtGui/QImage>

#include <map>
#include <memory>

class TQvReportGraphic : public TQvReportElement
{
    Q_OBJECT
    Q_PROPERTY(QString Filename READ Filename WRITE SetFilename)
    Q_PROPERTY(bool KeepAspectRation READ KeepAspectRation WRITE SetKeepAspectRation)

public:
    explicit TQvReportGraphic(TQvReportList *ownerList);
    ~TQvReportGraphic() override;

    void Assign(const TQvReportListItem &source) override;

    const QString &Filename() const { return m_filename; }
    // Loads the picture (a file below the program's or the report's folder, or an "http:"
    // address through the report's web loader); a failure is traced and leaves no picture.
    void SetFilename(const QString &value);
    bool KeepAspectRation() const { return m_keepAspectRation; }
    void SetKeepAspectRation(bool value);
    // Null when there is none.
    const QImage *Picture() const { return m_picture.get(); }
    void SetPicture(const QImage &image);

    QString Value() override;
    double RealWidth() const override;
    double RealHeight() const override;
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    // Where the picture goes (logical units) for the band origin x0, y0 in mm.
    QRect PictureRect(double x0, double y0) const;

protected:
    bool HasDrawablePicture() const;
    std::unique_ptr<QImage> m_picture;

private:
    QString m_filename;
    bool m_keepAspectRation = false;
};

class TQvReportGraphicField : public TQvReportGraphic
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(bool UseNextRecord READ UseNextRecord WRITE SetUseNextRecord)

public:
    // Raises Exception "The report has no detail band." (unless the report is loading).
    explicit TQvReportGraphicField(TQvReportList *ownerList);
    ~TQvReportGraphicField() override;

    void Assign(const TQvReportListItem &source) override;
    const QString &FieldName() const { return m_fieldName; }
    // A new name empties the picture cache.
    void SetFieldName(const QString &value);
    bool UseNextRecord() const { return m_useNextRecord; }
    void SetUseNextRecord(bool value);
    int FieldIndex() const { return m_fieldIndex; }
    bool ForeignField() const;
    int CachedPictures() const { return int(m_pictureCache.size()); }

    // The key of the current row (the column's text).
    QString KeyText();
    // The picture of the current row: asked of the report once per key, then cached.
    void GetPicture();

    QString Value() override;
    double RealHeight() const override;
    void Paint(QPainter &canvas, double &x0, double &y0, int page, bool pVisible) override;
    void Prepare() override;

private:
    QString m_fieldName;
    int m_fieldIndex = -1;
    bool m_useNextRecord = false;
    std::map<QString, QImage> m_pictureCache;
};

void RegisterReportGraphicClasses();

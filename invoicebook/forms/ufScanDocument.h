#pragma once

// "Dokumentenscan": the stored image of one voucher, or, while there is none, a scan
// through SANE that is kept when the window closes (<folder>/<number>.JPG with JPEG
// quality 20, .BMP for a monochrome image; written through a temporary file). A voucher
// keeps its first image: with a stored one "Scannen" is disabled.

#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

// What the empty viewer says before the first scan.
inline const QString ScanViewerHint =
    QStringLiteral("Noch kein Beleg eingescannt.\n„Scannen“ liest die Seite vom Scanner ein.");

class TfScanDocument : public QDialog
{
    Q_OBJECT

public:
    TfScanDocument(QWidget *AOwner, const QString &pUniqueID);
    ~TfScanDocument() override;

    const QImage &Picture() const { return m_picture; }
    bool WasScanned() const { return fWasScanned; }
    // The file the image is (or will be) kept in.
    const QString &CurrentFilename() const { return fCurrentFilename; }
    // The shown size of the picture.
    QSize PaintSize() const;

    void sbScanDialogClick();
    void tbZoomOutClick();
    void tbZoomInClick();
    void tbZoomOriginalClick();
    void tbZoomFitClick();

    // Keeps a scanned image (also when the window closes); the name written.
    QString SaveScannedImage();

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void setPaintSize(QSize size);
    // Shows m_picture in place of the empty viewer's hint.
    void showPicture();

    QString fUniqueID;
    QString fCurrentFilename;
    bool fWasScanned = false;
    bool fJustCreated = true;
    QImage m_picture;
    QScrollArea *ScrollBox1 = nullptr;
    QLabel *PaintBox1 = nullptr;
    QPushButton *sbScanDialog = nullptr;
};

// The scan window of a voucher number (the invoice editor's "Scannen"), modal.
void ScanDocument(QWidget *parent, const QString &belegnummer);

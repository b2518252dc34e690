/*
 * Shows the scanned image of one voucher, or takes a new scan and stores it when the dialog
 * closes. The constructor looks for a stored image by the voucher number; if there is one, it is
 * displayed and scanning is switched off. Otherwise a scan fills m_picture and sets fWasScanned,
 * and done() writes the file through SaveScannedImage(). The zoom commands change only the size of
 * the label that draws the picture, so the stored pixels are unaffected.
 */
#include "invoicebook/forms/ufScanDocument.h"

#include "invoicebook/DocumentScan.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/Guard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// About the square root of 2, so two steps double or halve the size.
constexpr double kScanZoomStep = 1.4142;
// On Qt's scale of 0 to 100, this favours small files over fine detail.
constexpr int kScanJpegQuality = 20;

// The device's page as a picture: monochrome stays 1 bit (black = 1), grey 8 bits.
QImage scanPageImage(const TScannedPage &page)
{
    QImage image;
    if (page.Depth == 1) {
        image = QImage(page.Width, page.Height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    } else if (page.Color) {
        image = QImage(page.Width, page.Height, QImage::Format_RGB888);
    } else {
        image = QImage(page.Width, page.Height, QImage::Format_Grayscale8);
    }
    // QImage pads its rows to 4 bytes while the device may use another row length, so rows are
    // copied one by one with the shorter length. A grey page 101 pixels wide has image rows of 104
    // bytes; if the device delivers 101, then 101 are copied.
    const int copy = std::min<qsizetype>(image.bytesPerLine(), page.BytesPerLine);
    // Data must hold Height times BytesPerLine bytes. The cast makes the offset a qsizetype, so
    // large pages do not overflow an int.
    for (int y = 0; y < page.Height; ++y)
        std::memcpy(image.scanLine(y), page.Data.constData() + qsizetype(y) * page.BytesPerLine,
                    static_cast<size_t>(copy));
    return image;
}

} // namespace

// Throws when the number cannot serve as a file name or the stored image cannot be read; the
// dialog then never comes into being.
TfScanDocument::TfScanDocument(QWidget *AOwner, const QString &pUniqueID)
    : QDialog(AOwner), fUniqueID(pUniqueID)
{
    setObjectName(u"fScanDocument"_s);
    setWindowTitle(u"Dokumentenscan"_s);
    resize(700, 800);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(u"ScrollBox1"_s);
    // the empty viewer in the window's own background, with a hint until a picture comes
    ScrollBox1->setBackgroundRole(QPalette::Window);
    ScrollBox1->viewport()->setBackgroundRole(QPalette::Window);
    PaintBox1 = new QLabel;
    PaintBox1->setObjectName(u"PaintBox1"_s);
    PaintBox1->setScaledContents(true);
    PaintBox1->setAlignment(Qt::AlignCenter);
    PaintBox1->setWordWrap(true);
    PaintBox1->setMargin(12);
    PaintBox1->setText(ScanViewerHint);
    ScrollBox1->setWidget(PaintBox1);
    ScrollBox1->setWidgetResizable(true);

    const auto button = [this](const char16_t *name, const QString &text,
                               void (TfScanDocument::*fn)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf16(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter could start a scan.
        b->setAutoDefault(false);
        // The guard keeps exceptions of the command from leaving the Qt slot; the button text is
        // passed along as its caption.
        connect(b, &QPushButton::clicked, this,
                [this, text, fn] { RunGuarded(this, text, [this, fn] { (this->*fn)(); }); });
        return b;
    };
    sbScanDialog = button(u"sbScanDialog", u"Scannen"_s, &TfScanDocument::sbScanDialogClick);
    auto *tools = new QHBoxLayout;
    tools->addWidget(sbScanDialog);
    tools->addWidget(button(u"tbZoomOut", u"Verkleinern"_s, &TfScanDocument::tbZoomOutClick));
    tools->addWidget(button(u"tbZoomIn", u"Vergrößern"_s, &TfScanDocument::tbZoomInClick));
    tools->addWidget(
        button(u"tbZoomOriginal", u"Originalgröße"_s, &TfScanDocument::tbZoomOriginalClick));
    tools->addWidget(
        button(u"tbZoomFit", u"An Fenstergröße anpassen"_s, &TfScanDocument::tbZoomFitClick));
    tools->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(ScrollBox1, 1);

    // the number names the file: it must not lead out of the folder
    if (fUniqueID.trimmed().isEmpty() || fUniqueID.contains(u'/') || fUniqueID.startsWith(u'.'))
        throw Exception(u"Die Belegnummer „%1“ kann kein Dateiname sein."_s.arg(fUniqueID));
    const QString folder = ScanFolder();
    const QString stored = FindScanFile(folder, fUniqueID);
    if (!stored.isEmpty()) {
        QImageReader reader(stored);
        m_picture = reader.read();
        if (m_picture.isNull())
            throw Exception(
                u"Das Bild „%1“ lässt sich nicht lesen: %2"_s.arg(stored, reader.errorString()));
        showPicture();
        setPaintSize(m_picture.size());
        // a voucher keeps its first image
        sbScanDialog->setEnabled(false);
    }
    // The extension is provisional: saving a monochrome page changes it to BMP.
    fCurrentFilename = ScanFileName(folder, fUniqueID, u"JPG"_s);
}

TfScanDocument::~TfScanDocument() = default;

// Must run before the label gets a size of its own, because a resizable scroll area would fit the
// label to its viewport again.
void TfScanDocument::showPicture()
{
    // from now on the zoom sets the picture's size
    ScrollBox1->setWidgetResizable(false);
    PaintBox1->setMargin(0);
    PaintBox1->setPixmap(QPixmap::fromImage(m_picture));
}

QSize TfScanDocument::PaintSize() const
{
    return PaintBox1->size();
}

void TfScanDocument::setPaintSize(QSize size)
{
    // Fitting can round a side down to 0: a picture of 1 by 5000 in a box of 600 by 500 gets the
    // width 0.1, and this raises it to 1.
    PaintBox1->resize(size.expandedTo(QSize(1, 1)));
}

void TfScanDocument::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A disabled scan button means that a stored image was loaded. Fitting it waits until the
    // window is shown, when the viewport has its real size, and happens on the first showing only.
    if (!sbScanDialog->isEnabled() && fJustCreated) {
        fJustCreated = false;
        tbZoomFitClick();
    }
}

void TfScanDocument::sbScanDialogClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TScannedPage page;
    try {
        page = ScanPage();
    } catch (...) {
        // The cursor is reset before the exception reaches the button's guard, so an error message
        // does not appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Reached only after a successful scan, so a failed one leaves the earlier picture and its
    // flag as they were.
    m_picture = scanPageImage(page);
    showPicture();
    // Nothing is written yet. A further scan before closing replaces this picture, and only the
    // last one is stored.
    fWasScanned = true;
    tbZoomFitClick();
    raise();
}

void TfScanDocument::tbZoomOutClick()
{
    const QSize s = PaintSize();
    // The step starts from the current size, not from the picture's: 1000 by 1414 becomes 707 by
    // 1000. Rounding can therefore add up over several steps, and the original size command clears
    // it.
    setPaintSize(QSize(int(std::lround(s.width() / kScanZoomStep)),
                       int(std::lround(s.height() / kScanZoomStep))));
}

void TfScanDocument::tbZoomInClick()
{
    const QSize s = PaintSize();
    setPaintSize(QSize(int(std::lround(s.width() * kScanZoomStep)),
                       int(std::lround(s.height() * kScanZoomStep))));
}

void TfScanDocument::tbZoomOriginalClick()
{
    // Without a picture the label keeps its size and goes on showing the hint.
    if (!m_picture.isNull())
        setPaintSize(m_picture.size());
}

void TfScanDocument::tbZoomFitClick()
{
    const QSize box = ScrollBox1->viewport()->size();
    if (m_picture.isNull() || m_picture.width() <= 0 || m_picture.height() <= 0) {
        setPaintSize(box);
        return;
    }
    // the picture's aspect ratio within the box
    const double zx = double(box.width()) / m_picture.width();
    const double zy = double(box.height()) / m_picture.height();
    QSize size = box;
    // The smaller factor decides, so the whole picture fits. For 1000 by 2000 in a box of 700 by
    // 600, zx is 0.7 and zy is 0.3; the height stays 600 and the width becomes 300.
    if (zy >= zx)
        size.setHeight(int(std::lround(zx * m_picture.height())));
    else
        size.setWidth(int(std::lround(zy * m_picture.width())));
    setPaintSize(size);
}

QString TfScanDocument::SaveScannedImage()
{
    // Without a new scan nothing is written and the result is empty; this also holds for a second
    // call after a successful one.
    if (!fWasScanned || m_picture.isNull())
        return {};
    const bool mono = m_picture.depth() == 1;
    const QFileInfo target(fCurrentFilename);
    // One-bit pages go into a BMP, which keeps them at 1 bit without loss. Only the last extension
    // is replaced, so a number with dots survives: "12.3.JPG" becomes "12.3.BMP".
    const QString fileName =
        target.dir().filePath(target.completeBaseName() + (mono ? u".BMP"_s : u".JPG"_s));
    try {
        Platform::ReplaceFile(fileName, [&](QIODevice &file) {
            QImageWriter writer(&file, mono ? "bmp" : "jpeg");
            if (!mono)
                writer.setQuality(kScanJpegQuality);
            // Throwing is how the callback reports a failed write. When the writer has no specific
            // error, the text comes from the file device.
            if (!writer.write(m_picture))
                throw EInOutError(writer.error() != QImageWriter::UnknownError
                                      ? writer.errorString()
                                      : file.errorString());
        });
    } catch (const EInOutError &e) {
        // Keeps the exception type and adds the file name to the message.
        throw EInOutError(
            u"Das Bild „%1“ lässt sich nicht schreiben: %2"_s.arg(fileName, e.Message()));
    }
    fCurrentFilename = fileName;
    // Cleared only after the write succeeded, so closing the dialog again repeats a failed
    // attempt.
    fWasScanned = false;
    return fileName;
}

// Accepting, rejecting and closing the window all end here in QDialog, so a new scan is stored
// even when the user leaves with Escape.
void TfScanDocument::done(int result)
{
    // A failed write keeps the window open with the picture, so that nothing is lost.
    if (!RunGuarded(this, u"Dokumentenscan"_s, [this] { SaveScannedImage(); }))
        return;
    QDialog::done(result);
}

void ScanDocument(QWidget *parent, const QString &belegnummer)
{
    // Errors from the constructor pass to the caller, since no guard is active yet.
    TfScanDocument dialog(parent, belegnummer);
    dialog.exec();
}

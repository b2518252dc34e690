#include "personnelcost/forms/uPrintPreview.h"

#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPrint.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/Printer.h"

#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The white, framed page; its size is the paper's at the zoom.
class TfPrintPreview::TPageArea : public QWidget
{
public:
    explicit TPageArea(TfPrintPreview &preview) : m_preview(preview)
    {
        setObjectName(u"PageArea"_s);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_preview.fSource.Draw) {
            painter.save();
            m_preview.fSource.Draw(painter, m_preview.fZoom, m_preview.fStrip, m_preview.fPage);
            painter.restore();
        }
    }

private:
    TfPrintPreview &m_preview;
};

TfPrintPreview::TfPrintPreview(QWidget *AOwner, double PdfValue, TPrintPreviewSource Source)
    : QDialog(AOwner), fSource(std::move(Source))
{
    Q_UNUSED(PdfValue);
    setObjectName(u"fPrintPreview"_s);
    setWindowTitle(u"Druckvorschau"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QToolBar(this);
    bar->setObjectName(u"ToolBar"_s);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto button = [&](const QString &name, const QString &text, const QString &hint,
                            auto slot) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this,
                [this, hint, slot] { RunGuarded(this, hint, [slot] { slot(); }); });
        return b;
    };
    button(u"btnPrinterSetup"_s, u"Einrichten…"_s, u"Drucker einrichten"_s, [this] {
        if (fSource.PrinterSetup)
            fSource.PrinterSetup();
        else
            PromptPrinterSetup();
        activate();
    });
    button(u"btnPrintAll"_s, u"Drucken"_s, u"Formular ausdrucken"_s, [this] {
        if (fSource.Print)
            fSource.Print(-1, -1);
    });
    button(u"btnPrintPage"_s, u"Seite drucken"_s, u"Aktuelle Seite drucken"_s, [this] {
        if (fSource.Print)
            fSource.Print(fStrip, fPage);
    });
    bar->addSeparator();
    button(u"btnPrevStrip"_s, u"◀ Streifen"_s, u"Vorhergehende Seite"_s,
           [this] { SetStrip(fStrip - 1); });
    button(u"btnNextStrip"_s, u"Streifen ▶"_s, u"Nächste Seite"_s,
           [this] { SetStrip(fStrip + 1); });
    bar->addSeparator();
    button(u"btnPrevPage"_s, u"▲ Seite"_s, u"Vorhergehende Seite des Streifens"_s,
           [this] { SetPage(fPage - 1); });
    fPageSpin = new QSpinBox(bar);
    fPageSpin->setObjectName(u"udPage"_s);
    fPageSpin->setRange(1, 1);
    bar->addWidget(fPageSpin);
    connect(fPageSpin, &QSpinBox::valueChanged, this, [this](int value) { SetPage(value); });
    button(u"btnNextPage"_s, u"Seite ▼"_s, u"Nächste Seite des Streifens"_s,
           [this] { SetPage(fPage + 1); });
    bar->addSeparator();
    button(u"btnZoomOut"_s, u"−"_s, u"Ansicht verkleinern"_s, [this] { SetZoom(fZoom / 1.2); });
    button(u"btnZoom100"_s, u"100 %"_s, u"Anzeige in tatsächlicher Größe"_s,
           [this] { SetZoom(1.0); });
    button(u"btnZoomIn"_s, u"+"_s, u"Ansicht vergrößern"_s, [this] { SetZoom(fZoom * 1.2); });
    bar->addSeparator();
    button(u"btnClose"_s, u"Schließen"_s, u"Ansicht schließen"_s, [this] { reject(); });
    layout->addWidget(bar);

    fScroll = new QScrollArea(this);
    fScroll->setObjectName(u"ScrollBox"_s);
    fScroll->setAlignment(Qt::AlignCenter);
    fScroll->setBackgroundRole(QPalette::Dark);
    fPageArea = new TPageArea(*this);
    fScroll->setWidget(fPageArea);
    layout->addWidget(fScroll, 1);

    auto *status = new QStatusBar(this);
    status->setObjectName(u"StatusBar"_s);
    status->setSizeGripEnabled(false);
    fStatus = new QLabel(status);
    fStatus->setObjectName(u"lblStatus"_s);
    fStripPanel = new QLabel(status);
    fStripPanel->setObjectName(u"lblStrip"_s);
    fPagePanel = new QLabel(status);
    fPagePanel->setObjectName(u"lblPage"_s);
    status->addWidget(fStatus, 1);
    status->addPermanentWidget(fStripPanel);
    status->addPermanentWidget(fPagePanel);
    layout->addWidget(status);

    resize(900, 700);
    activate();
}

TfPrintPreview::~TfPrintPreview() = default;

QWidget *TfPrintPreview::PageArea() const
{
    return fPageArea;
}

QString TfPrintPreview::StripLetter(int Strip)
{
    // beyond z the letters go on as the character table has them
    return QString(QChar(u'a' + std::max(0, Strip - 1)));
}

void TfPrintPreview::activate()
{
    if (fSource.Counts) {
        const auto [strips, pages] = fSource.Counts();
        fStripCount = std::max(1, strips);
        fPageCount = std::max(1, pages);
    }
    fStrip = std::clamp(fStrip, 1, fStripCount);
    fPage = std::clamp(fPage, 1, fPageCount);
    QSizeF paper = fSource.PaperMM ? fSource.PaperMM() : QSizeF();
    if (paper.isEmpty())
        paper = QSizeF(210, 297);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    fPageArea->setFixedSize(qRound(paper.width() / 25.4 * dpi * fZoom),
                            qRound(paper.height() / 25.4 * dpi * fZoom));
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::updateStatus()
{
    const QSignalBlocker blocker(fPageSpin);
    fPageSpin->setRange(1, fPageCount);
    fPageSpin->setValue(fPage);
    const QString letter = StripLetter(fStrip);
    fStatus->setText(u"Seite"_s + u" %1 %2"_s.arg(fPage).arg(letter));
    fStripPanel->setText(letter);
    fPagePanel->setText(QString::number(fPage));
    findChild<QToolButton *>(u"btnPrevStrip"_s)->setEnabled(fStrip > 1);
    findChild<QToolButton *>(u"btnNextStrip"_s)->setEnabled(fStrip < fStripCount);
    findChild<QToolButton *>(u"btnPrevPage"_s)->setEnabled(fPage > 1);
    findChild<QToolButton *>(u"btnNextPage"_s)->setEnabled(fPage < fPageCount);
}

void TfPrintPreview::SetStrip(int Strip)
{
    fStrip = std::clamp(Strip, 1, fStripCount);
    // a strip has as many pages as every other; keep the page
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::SetPage(int Page)
{
    fPage = std::clamp(Page, 1, fPageCount);
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::SetZoom(double Zoom)
{
    fZoom = std::clamp(Zoom, 0.1, 10.0);
    activate();
}

TPrintPreviewSource HalvoniPreviewSource(THalvoniGrid &Grid)
{
    TPrintPreviewSource source;
    source.PaperMM = [&Grid] { return Grid.PrinterPaperMM; };
    source.Counts = [&Grid] {
        const THalvoniPrintLayout layout = ComputeHalvoniPrintLayout(Grid, Grid.PrinterPaperMM);
        return std::make_pair(layout.StripCount(), layout.PageCount());
    };
    source.Draw = [&Grid](QPainter &Canvas, double Zoom, int Strip, int Page) {
        THalvoniPrintTarget target;
        target.Canvas = &Canvas;
        target.Dpi = Canvas.device() ? Canvas.device()->logicalDpiX() : Grid.PixelsPerInch();
        target.PaperMM = Grid.PrinterPaperMM;
        target.Scale = Zoom;
        // a paint event lets nothing through: a failing page shows its message
        RunGuarded(nullptr, u"Druckvorschau"_s,
                   [&] { PrintHalvoniGrid(Grid, target, Strip, Page); });
    };
    source.PrinterSetup = [&Grid] { HalvoniPrinterSetup(Grid); };
    source.Print = [&Grid](int Strip, int Page) { PrintHalvoniReport(Grid, Strip, Page); };
    return source;
}

void ShowHalvoniPrintPreview(QWidget *Parent, THalvoniGrid &Grid)
{
    TakeHalvoniPrinterPage(Grid);
    TfPrintPreview preview(Parent, 0, HalvoniPreviewSource(Grid));
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

/*
 * Shows one page of a printout at a time, with the shown strip, page and zoom as shared state.
 * Each change goes through SetStrip, SetPage or SetZoom, which clamp the value, refresh the
 * controls in updateStatus and repaint the page area. The page area holds no content: its paint
 * event calls the source's Draw with the current state. Reload also asks for the paper and the
 * counts again and resizes the page, so it has to run whenever paper, division into pages or zoom
 * may have changed.
 */
#include "ui/PrintPreview.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

TPreviewScrollBox::TPreviewScrollBox(QWidget *Parent) : QScrollArea(Parent)
{
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
}

void TPreviewScrollBox::wheelEvent(QWheelEvent *Event)
{
    // With Ctrl held, or with no steps set, the base class decides what the wheel does.
    if (fWheelSteps <= 0 || (Event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(Event);
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // One notch is 120 units of angleDelta. With a single step of 20 and three wheel steps, a
    // notch away from the user moves the bar up by 120 * 20 * 3 / 120 = 60. Multiplying before
    // dividing lets a partial notch of 30 units still scroll by 15.
    bar->setValue(bar->value() - Event->angleDelta().y() * bar->singleStep() * fWheelSteps / 120);
    Event->accept();
}

namespace {

// "120 %" for a zoom of 1.2.
QString zoomText(double Zoom)
{
    return u"%1 %"_s.arg(qRound(Zoom * 100));
}

} // namespace

// The white, framed page; its size is the paper's at the zoom.
class TfPrintPreview::TPageArea : public QWidget
{
public:
    explicit TPageArea(TfPrintPreview &preview) : m_preview(preview)
    {
        setObjectName(u"PageArea"_s);
        // Qt does not erase the background of an opaque widget, so paintEvent has to cover the
        // whole area itself; the white fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 0));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so
        // without the adjustment the right and bottom edges would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_preview.fSource.Draw) {
            painter.save();
            m_preview.fSource.Draw(painter, m_preview.fZoom, m_preview.fStrip, m_preview.fPage,
                                   size());
            painter.restore();
        }
    }

private:
    TfPrintPreview &m_preview;
};

TfPrintPreview::TfPrintPreview(QWidget *AOwner, double PdfValue, TPrintPreviewSource Source)
    : TfPrintPreview(AOwner, std::move(Source))
{
    Q_UNUSED(PdfValue);
}

TfPrintPreview::TfPrintPreview(QWidget *AOwner, TPrintPreviewSource Source)
    : QDialog(AOwner), fSource(std::move(Source))
{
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
        // The hint and the slot are captured by value because clicks arrive long after this
        // constructor has returned. The hint serves as tool tip and is also passed to RunGuarded.
        connect(b, &QToolButton::clicked, this,
                [this, hint, slot] { RunGuarded(this, hint, [slot] { slot(); }); });
        return b;
    };
    button(u"btnPrinterSetup"_s, u"Einrichten…"_s, u"Drucker einrichten"_s, [this] {
        if (fSource.PrinterSetup)
            fSource.PrinterSetup();
        else
            PromptPrinterSetup();
        // The set-up may have changed the paper and with it the division into strips and pages.
        Reload();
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
    fPrevStrip = button(u"btnPrevStrip"_s, u"◀ Streifen"_s, u"Vorhergehende Seite"_s,
                        [this] { SetStrip(fStrip - 1); });
    fNextStrip = button(u"btnNextStrip"_s, u"Streifen ▶"_s, u"Nächste Seite"_s,
                        [this] { SetStrip(fStrip + 1); });
    bar->addSeparator();
    fPrevPage = button(u"btnPrevPage"_s, u"▲ Seite"_s, u"Vorhergehende Seite des Streifens"_s,
                       [this] { SetPage(fPage - 1); });
    fPageSpin = new QSpinBox(bar);
    fPageSpin->setObjectName(u"udPage"_s);
    // The range stays at 1 to 1 until the Reload at the end of the constructor sets the real page
    // count.
    fPageSpin->setRange(1, 1);
    bar->addWidget(fPageSpin);
    // User input arrives here; updateStatus blocks this signal while it writes the value back.
    connect(fPageSpin, &QSpinBox::valueChanged, this, [this](int value) { SetPage(value); });
    fNextPage = button(u"btnNextPage"_s, u"Seite ▼"_s, u"Nächste Seite des Streifens"_s,
                       [this] { SetPage(fPage + 1); });
    bar->addSeparator();
    // Steps multiply or divide by 1.2, so one in and one out cancel each other unless the limits
    // in SetZoom cut one short.
    button(u"btnZoomOut"_s, u"−"_s, u"Ansicht verkleinern"_s, [this] { SetZoom(fZoom / 1.2); });
    // the zoom shown, and a click returns to the actual size
    fZoomButton = button(u"btnZoom100"_s, zoomText(fZoom), u"Anzeige in tatsächlicher Größe"_s,
                         [this] { SetZoom(1.0); });
    button(u"btnZoomIn"_s, u"+"_s, u"Ansicht vergrößern"_s, [this] { SetZoom(fZoom * 1.2); });
    bar->addSeparator();
    button(u"btnClose"_s, u"Schließen"_s, u"Ansicht schließen"_s, [this] { reject(); });
    layout->addWidget(bar);

    fScroll = new TPreviewScrollBox(this);
    fScroll->setObjectName(u"ScrollBox"_s);
    fPageArea = new TPageArea(*this);
    // The scroll area takes ownership of the page. It leaves the page's size alone, as its
    // widgetResizable property is off by default, so Reload alone decides how large the page is.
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
    // Has to come last: it sizes the page area and writes to the spin box, buttons and labels
    // created above.
    Reload();
}

TfPrintPreview::~TfPrintPreview() = default;

QWidget *TfPrintPreview::PageArea() const
{
    return fPageArea;
}

// Strip 3 gives "c" and strip 27 gives "{"; 0 and negative numbers give "a" like strip 1.
QString TfPrintPreview::StripLetter(int Strip)
{
    // beyond z the letters go on as the character table has them
    return QString(QChar(u'a' + std::max(0, Strip - 1)));
}

// Brings strip and page back into what the source now has. Counts below 1 are raised to 1, which
// also keeps the upper bound of the clamps from falling below their lower one. Without a Counts
// function the counts keep their initial 1. If strip 4 was shown and only 2 remain, strip 2 is
// chosen and its pages are asked for in a second call.
void TfPrintPreview::takeCounts()
{
    if (fSource.Counts) {
        auto [strips, pages] = fSource.Counts(fStrip);
        fStripCount = std::max(1, strips);
        if (fStrip > fStripCount) {
            // fewer strips than before: the last one is shown, with its own pages
            fStrip = fStripCount;
            pages = fSource.Counts(fStrip).second;
        }
        fPageCount = std::max(1, pages);
    }
    fStrip = std::clamp(fStrip, 1, fStripCount);
    fPage = std::clamp(fPage, 1, fPageCount);
}

void TfPrintPreview::Reload()
{
    takeCounts();
    QSizeF paper = fSource.PaperMM ? fSource.PaperMM() : QSizeF();
    if (paper.isEmpty())
        paper = QSizeF(210, 297);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Millimetres become inches, then pixels: A4 at 96 dpi and zoom 1.0 is 210 / 25.4 * 96,
    // rounded to 794, by 1123 pixels; zoom 1.2 makes the width 952. The horizontal resolution
    // serves both directions.
    fPageArea->setFixedSize(qRound(paper.width() / 25.4 * dpi * fZoom),
                            qRound(paper.height() / 25.4 * dpi * fZoom));
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::updateStatus()
{
    // Changing the range or value would otherwise emit valueChanged and re-enter SetPage from
    // within the update.
    const QSignalBlocker blocker(fPageSpin);
    // The range has to be set before the value, since the spin box would cut a page beyond its old
    // maximum.
    fPageSpin->setRange(1, fPageCount);
    fPageSpin->setValue(fPage);
    const QString letter = StripLetter(fStrip);
    fStatus->setText(u"Seite"_s + u" %1 %2"_s.arg(fPage).arg(letter));
    fStripPanel->setText(letter);
    fPagePanel->setText(QString::number(fPage));
    fPrevStrip->setEnabled(fStrip > 1);
    fNextStrip->setEnabled(fStrip < fStripCount);
    fPrevPage->setEnabled(fPage > 1);
    fNextPage->setEnabled(fPage < fPageCount);
}

void TfPrintPreview::SetStrip(int Strip)
{
    // Clamped first to the known count, then again in takeCounts against the source's answer.
    // Going from page 5 to a strip with 3 pages shows page 3, and going back stays on page 3.
    fStrip = std::clamp(Strip, 1, fStripCount);
    // strips may differ in their pages; the page is kept where the new strip has it
    takeCounts();
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::SetPage(int Page)
{
    // Relies on the page count of the last takeCounts; the source is not asked again.
    fPage = std::clamp(Page, 1, fPageCount);
    updateStatus();
    fPageArea->update();
}

void TfPrintPreview::SetZoom(double Zoom)
{
    // Limits the view to between 10 % and 1000 %. The new zoom needs a Reload rather than a
    // repaint because the page area's fixed size depends on it.
    fZoom = std::clamp(Zoom, 0.1, 10.0);
    fZoomButton->setText(zoomText(fZoom));
    Reload();
}

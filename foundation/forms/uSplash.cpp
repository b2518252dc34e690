/*
 * Builds a frameless start-up window from four child widgets and paints its default picture in
 * code. The constructor creates the children first and then hands a picture to SetPicture, which
 * derives the window size, the position of each child and the place on the screen from the
 * picture's size. Later calls change only texts: SetStatus also forces an immediate paint while
 * the window is visible. A mouse press closes the window but leaves the object alive, so its owner
 * can go on reporting steps to it.
 */
#include "foundation/forms/uSplash.h"

#include "platform/Guard.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

namespace {

const QColor kNavy(0, 0, 128);
constexpr int kPanelHeight = 17;

// Draws one tilted page with its shadow, text lines and a short total line. All offsets count from
// the sheet's own edges, so the same drawing fits any position; they are tuned for a height of
// 124, where the text lines run from 24 to 90 below the top edge and the total line lies at 110.
void drawSheet(QPainter &p, const QRectF &r, qreal angle)
{
    // The caller goes on drawing with the same painter, so the shifted and turned coordinates, pen
    // and brush must not outlive this call.
    p.save();
    // Moving the origin to the centre first makes the sheet turn about its middle; rotating first
    // would swing it around the picture's corner.
    p.translate(r.center());
    p.rotate(angle);
    const QRectF s(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 60, 40));
    p.drawRect(s.translated(3, 3));
    p.setPen(QPen(QColor(70, 90, 140), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(s);
    p.setPen(QPen(QColor(190, 200, 218), 2));
    for (int i = 0; i < 7; ++i) {
        const qreal y = s.top() + 24 + i * 11;
        // The first and last lines stop at 45 % of the width, which is 43.2 for a sheet 96 wide,
        // like a heading and a closing line.
        const qreal right = (i == 0 || i == 6) ? s.left() + s.width() * 0.45 : s.right() - 10;
        p.drawLine(QPointF(s.left() + 10, y), QPointF(right, y));
    }
    p.setPen(QPen(kNavy, 2));
    p.drawLine(QPointF(s.right() - 38, s.bottom() - 14), QPointF(s.right() - 10, s.bottom() - 14));
    p.restore();
}

} // namespace

TfSplash::TfSplash() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("fSplash"));
    setWindowTitle(QStringLiteral("Initialisierung..."));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QString hint =
        QStringLiteral("Clicken Sie mit der Maus auf die Grafik um das Fenster zu schließen.");
    setToolTip(hint);
    setCursor(Qt::WaitCursor);
    setAutoFillBackground(true);
    // White shows wherever the picture is transparent, as DefaultPicture paints no background of
    // its own.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    // The selector matches the object name set above; renaming one without the other loses the
    // border. The same holds for Panel1.
    Shape1->setStyleSheet(
        QStringLiteral("#Shape1 { border: 1px solid #000080; background: transparent; }"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->setToolTip(hint);

    // Created after Image1, and therefore stacked above it: the title bar covers the top of the
    // picture. The status label relies on the same order.
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setStyleSheet(
        QStringLiteral("#Panel1 { background: #000080; color: white; font-weight: bold; }"));
    Panel1->setText(QCoreApplication::applicationName());

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAlignment(Qt::AlignCenter);
    QPalette statusPal = lbStatus->palette();
    statusPal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    lbStatus->setPalette(statusPal);

    // Must stay last, because SetPicture lays out all four children and measures the status
    // label's font.
    SetPicture(DefaultPicture());
}

TfSplash::~TfSplash() = default;

void TfSplash::SetPicture(const QPixmap &picture)
{
    Image1->setPixmap(picture);
    // Logical rather than device pixels: a 880 x 500 pixmap with a device pixel ratio of 2 still
    // gives a 440 x 250 picture.
    const QSize pictureSize = picture.deviceIndependentSize().toSize();
    // One pixel of frame on each side: the built-in 440 x 250 picture gives a window of 442 x 252.
    const int w = pictureSize.width() + 2;
    const int h = pictureSize.height() + 2;
    setFixedSize(w, h);
    Shape1->setGeometry(0, 0, w, h);
    Image1->setGeometry(1, 1, pictureSize.width(), pictureSize.height());
    Panel1->setGeometry(0, 0, w, kPanelHeight);
    const int statusHeight = lbStatus->fontMetrics().height() + 2;
    // Leaves one row free above the bottom frame line. With a status height of 18 in a window 252
    // high, the label starts at 232 and ends before row 250.
    lbStatus->setGeometry(1, h - 2 - statusHeight, w - 2, statusHeight);

    // No main window exists yet while the program starts: centre on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(w / 2, h / 2));
    }
}

void TfSplash::SetStatus(const QString &Stat)
{
    lbStatus->setText(Stat);
    // The start blocks the event loop, so paint now rather than when it is idle again.
    if (isVisible())
        repaint();
}

QString TfSplash::Status() const
{
    return lbStatus->text();
}

void TfSplash::SetTitle(const QString &title)
{
    Panel1->setText(title);
}

QString TfSplash::Title() const
{
    return Panel1->text();
}

void TfSplash::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Closing only hides the window here, since the constructor does not ask for deletion on
    // close. SetStatus then still stores the text but skips the repaint.
    RunGuarded(this, QStringLiteral("Startfenster schließen"), [this] { close(); });
}

QPixmap TfSplash::DefaultPicture()
{
    const int w = 440;
    const int h = 250;
    QPixmap pm(w, h);
    // A new pixmap has undefined content, so it has to be cleared before anything is drawn over
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // a soft wave along the lower part
    QPainterPath wave;
    wave.moveTo(0, h * 0.62);
    wave.cubicTo(w * 0.30, h * 0.48, w * 0.62, h * 0.86, w, h * 0.66);
    wave.lineTo(w, h);
    wave.lineTo(0, h);
    wave.closeSubpath();
    QLinearGradient waveFill(0, h * 0.5, 0, h);
    waveFill.setColorAt(0, QColor(214, 226, 243));
    waveFill.setColorAt(1, QColor(246, 249, 253));
    p.fillPath(wave, waveFill);
    QPainterPath crest;
    crest.moveTo(0, h * 0.66);
    crest.cubicTo(w * 0.32, h * 0.53, w * 0.60, h * 0.92, w, h * 0.71);
    p.setPen(QPen(QColor(150, 172, 212), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(crest);

    // two vouchers with a bar chart in front of them
    drawSheet(p, QRectF(36, 40, 96, 124), -8);
    drawSheet(p, QRectF(66, 48, 96, 124), 5);
    const qreal base = 186;
    const qreal bars[] = {34, 58, 46, 82};
    for (int i = 0; i < 4; ++i) {
        // The bars stand on y = 186 and grow upwards, 24 apart and 17 wide. The last one spans x
        // from 176 to 193 and starts at y = 104.
        const QRectF bar(104 + i * 24, base - bars[i], 17, bars[i]);
        QLinearGradient fill(bar.topLeft(), bar.topRight());
        fill.setColorAt(0, QColor(40, 70, 170));
        fill.setColorAt(1, i == 3 ? QColor(0, 0, 128) : QColor(20, 40, 130));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(bar, 2, 2);
    }
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawLine(QPointF(96, base + 1), QPointF(210, base + 1));
    // a check mark: the work is done when the numbers agree
    const QRectF badge(190, 40, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 139, 87));
    p.drawEllipse(badge);
    QPainterPath tick;
    tick.moveTo(badge.left() + 11, badge.center().y() + 1);
    tick.lineTo(badge.left() + 18, badge.center().y() + 8);
    tick.lineTo(badge.right() - 10, badge.top() + 13);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the painter would fill the open tick with the badge's green brush.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);

    // the maker's word mark
    QFont mark(QStringLiteral("DejaVu Sans"));
    mark.setPixelSize(34);
    mark.setBold(true);
    mark.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(mark);
    p.setPen(kNavy);
    // Ends at x = 430, ten short of the right edge, as does the text box below.
    const QRectF markRect(246, 64, w - 256, 44);
    p.drawText(markRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MORVEK"));
    p.setPen(QPen(QColor(150, 172, 212), 2));
    p.drawLine(QPointF(248, 112), QPointF(w - 24, 112));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(15);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(sub);
    p.setPen(QColor(90, 100, 120));
    p.drawText(QRectF(248, 116, w - 258, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("software"));
    // The painter has to let go of the pixmap before the pixmap is returned.
    p.end();
    return pm;
}

/*
 * Turns a window's geometry into a hexadecimal record in the settings and back. An event filter on
 * the form drives the work: Load reads and checks the stored record, Apply puts it on the form at
 * the first showing, Capture takes over later moves, resizes and state changes, and Store writes
 * them on hiding or destruction. m_firstTime and m_inFirstTime keep Capture quiet until the stored
 * placement is in force, so the form's initial geometry cannot overwrite it.
 */
#include "foundation/forms/cSaveWinProperties.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"

#include <QtCore/QtEndian>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace {

// Writes at a byte offset; the fixed byte order keeps the record the same on any processor. The
// caller provides room for four bytes.
void putInt(QByteArray &data, int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, data.data() + offset);
}

qint32 getInt(const QByteArray &data, int offset)
{
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

// Height of the strip at the top of a window that must be reachable to move it.
constexpr int TitleStrip = 20;
// How much of that strip's width must lie on a screen.
constexpr int MinVisibleWidth = 50;

} // namespace

QByteArray TWindowPlacement::ToBytes() const
{
    QByteArray data(Size, '\0');
    putInt(data, 0, static_cast<qint32>(Length));
    putInt(data, 4, static_cast<qint32>(Flags));
    putInt(data, 8, static_cast<qint32>(ShowCmd));
    putInt(data, 12, MinPosition.x());
    putInt(data, 16, MinPosition.y());
    putInt(data, 20, MaxPosition.x());
    putInt(data, 24, MaxPosition.y());
    putInt(data, 28, NormalPosition.left());
    putInt(data, 32, NormalPosition.top());
    // The record keeps exclusive edges: left 100 and width 800 give 900. QRect::right() would
    // return 899, so it is not used.
    putInt(data, 36, NormalPosition.left() + NormalPosition.width());
    putInt(data, 40, NormalPosition.top() + NormalPosition.height());
    return data;
}

bool TWindowPlacement::FromBytes(const QByteArray &data, TWindowPlacement &result)
{
    if (data.size() != Size)
        return false;
    TWindowPlacement p;
    p.Length = static_cast<quint32>(getInt(data, 0));
    p.Flags = static_cast<quint32>(getInt(data, 4));
    p.ShowCmd = static_cast<quint32>(getInt(data, 8));
    p.MinPosition = QPoint(getInt(data, 12), getInt(data, 16));
    p.MaxPosition = QPoint(getInt(data, 20), getInt(data, 24));
    // Widened to 64 bits, since the difference of two 32-bit edges can overflow 32 bits.
    const qint64 left = getInt(data, 28);
    const qint64 top = getInt(data, 32);
    const qint64 right = getInt(data, 36);
    const qint64 bottom = getInt(data, 40);
    // QRect cannot hold every pair of 32-bit edges; such a rectangle is no placement anyway.
    const qint64 width = right - left;
    const qint64 height = bottom - top;
    // An impossible rectangle becomes an empty one rather than a failure; Load then turns it down
    // through IsOnScreen.
    if (width < 0 || height < 0 || width > 1000000 || height > 1000000)
        p.NormalPosition = QRect();
    else
        p.NormalPosition = QRect(int(left), int(top), int(width), int(height));
    result = p;
    return true;
}

QString TWindowPlacement::ToHex() const
{
    const QByteArray data = ToBytes();
    return BytesToHex(data.constData(), int(data.size()));
}

bool TWindowPlacement::FromHex(const QString &text, TWindowPlacement &result)
{
    // The length is checked first because the buffer below has a fixed size: 44 bytes take 88
    // digits.
    if (text.size() != 2 * Size)
        return false;
    QByteArray data(Size, '\0');
    if (!HexToBytes(text, data.data(), Size))
        return false;
    return FromBytes(data, result);
}

TSaveWinProperties::TSaveWinProperties(QObject *AOwner) : QObject(AOwner)
{
    // Starts with the owner itself and climbs; embedded widgets that are no windows are passed
    // over.
    for (QObject *o = AOwner; o; o = o->parent()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && w->isWindow()) {
            m_form = w;
            break;
        }
    }
    if (!m_form)
        throw Exception(QStringLiteral("TSaveWinProperties has to be placed on a TForm"));
    m_form->installEventFilter(this);
    // Forms usually name themselves before they place their components; one that does
    // not yet is read when it is first shown.
    if (!m_form->objectName().isEmpty())
        Load();
}

TSaveWinProperties::~TSaveWinProperties()
{
    // Store works from m_placement and m_formName alone and asks nothing of the form, which may
    // itself be in destruction.
    Store();
    if (m_form)
        m_form->removeEventFilter(this);
}

bool TSaveWinProperties::IsOnScreen(const QRect &normalPosition)
{
    if (normalPosition.width() <= 0 || normalPosition.height() <= 0)
        return false;
    // Only the top strip counts. A window 800 wide needs 50 pixels of its strip on one screen, a
    // window 30 wide needs all 30.
    const QRect title(normalPosition.left(), normalPosition.top(), normalPosition.width(),
                      qMin(TitleStrip, normalPosition.height()));
    const int needed = qMin(MinVisibleWidth, normalPosition.width());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect seen = title.intersected(screen->availableGeometry());
        // The parts seen on two screens are not added up; one screen must show enough by itself.
        if (seen.width() >= needed && seen.height() > 0)
            return true;
    }
    return false;
}

QString TSaveWinProperties::FormName() const
{
    const QString name = m_form->objectName();
    return name.isEmpty() ? QString::fromLatin1(m_form->metaObject()->className()) : name;
}

void TSaveWinProperties::Load()
{
    // Set before reading, so a missing or refused record is not looked up again at the next
    // showing.
    m_loaded = true;
    // The name is fixed here; renaming the form later does not change the key that Store writes
    // to.
    m_formName = FormName();
    const QString text = GetHKLocalText(m_regKey, PersonalKey(), QString(), true);
    if (text.isEmpty())
        return;
    QString why;
    TWindowPlacement p;
    // The checks build on each other, and the first one that fails gives the reason for the trace.
    if (!TWindowPlacement::FromHex(text, p))
        why = QStringLiteral("not %1 hexadecimal digits").arg(2 * TWindowPlacement::Size);
    else if (p.Length != TWindowPlacement::Size)
        why = QStringLiteral("record length %1").arg(p.Length);
    else if (p.ShowCmd < 1 || p.ShowCmd > 10)
        why = QStringLiteral("show command %1").arg(p.ShowCmd);
    else if (!IsOnScreen(p.NormalPosition))
        why = QStringLiteral("rectangle off the screens");
    if (!why.isEmpty()) {
        TraceMsg(tkWarning, 0,
                 QStringLiteral("cSaveWinProperties.Create(%1): stored placement ignored")
                     .arg(m_formName),
                 why + QStringLiteral(": ") + text);
        return;
    }
    m_placement = p;
    m_havePlacement = true;
    m_firstTime = true;
}

void TSaveWinProperties::Apply()
{
    // Cleared even when disabled, so that enabling later does not move a form that is already
    // open.
    m_firstTime = false;
    if (!m_enabled)
        return;
    // Setting geometry and state sends events back through the filter; the flag makes Capture
    // ignore them meanwhile.
    m_inFirstTime = true;
    m_placement.Flags = 0;
    // A form is never brought back minimised: it would seem not to open at all.
    if (m_placement.ShowCmd != TWindowPlacement::ShowMaximized)
        m_placement.ShowCmd = TWindowPlacement::ShowNormal;
    if (m_placement.ShowCmd == TWindowPlacement::ShowMaximized && m_dontMaximize)
        m_placement.ShowCmd = TWindowPlacement::ShowNormal;

    // The rectangle is set in the normal state and maximising follows, so that the form returns to
    // this rectangle when restored.
    const Qt::WindowStates normal =
        m_form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (m_form->windowState() != normal)
        m_form->setWindowState(normal);
    m_form->setGeometry(m_placement.NormalPosition);
    if (m_placement.ShowCmd == TWindowPlacement::ShowMaximized)
        m_form->setWindowState(normal | Qt::WindowMaximized);
    // Size limits of the form can win over the stored size; this is traced and the form stays as
    // it is.
    if (m_form->geometry().size() != m_placement.NormalPosition.size() &&
        m_placement.ShowCmd != TWindowPlacement::ShowMaximized)
        TraceMsg(tkError, 0, QStringLiteral("SetWindowPlacement(%1)").arg(m_formName),
                 QStringLiteral("the form keeps its size limits"));
    m_inFirstTime = false;
}

void TSaveWinProperties::Capture()
{
    if (m_firstTime || m_inFirstTime || !m_enabled || !m_form->isVisible())
        return;
    TWindowPlacement p;
    p.Length = TWindowPlacement::Size;
    p.Flags = 0;
    if (m_form->isMinimized())
        p.ShowCmd = TWindowPlacement::ShowMinimized;
    else if (m_form->isMaximized())
        p.ShowCmd = TWindowPlacement::ShowMaximized;
    else
        p.ShowCmd = TWindowPlacement::ShowNormal;
    // normalGeometry gives the restored rectangle even while the form is maximised; the current
    // geometry serves when there is none.
    p.NormalPosition = m_form->normalGeometry();
    if (!p.NormalPosition.isValid())
        p.NormalPosition = m_form->geometry();
    // Comparing the packed records covers each stored field at once; an equal record leaves the
    // dirty flag alone.
    if (m_havePlacement && p.ToBytes() == m_placement.ToBytes())
        return;
    m_placement = p;
    m_havePlacement = true;
    m_dirty = true;
}

void TSaveWinProperties::Store()
{
    if (!m_enabled || !m_havePlacement || !m_dirty)
        return;
    try {
        SetHKLocalText(m_regKey, PersonalKey(), m_placement.ToHex());
        // Stays set after a failed write, so the next hiding or the destructor tries again.
        m_dirty = false;
    } catch (const std::exception &) {
        // Also runs from the destructor; a placement is not worth ending the program for.
    }
}

bool TSaveWinProperties::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The order matters: load, then apply, then capture what the form really took.
        if (!m_loaded)
            Load();
        if (m_firstTime)
            Apply();
        Capture();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        Capture();
        break;
    case QEvent::Hide:
        // A dialog that is only hidden may live on until the program ends.
        Store();
        break;
    default:
        break;
    }
    // The filter only observes; the form still gets its events.
    return false;
}

#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>

class QWidget;

// The window-placement record as Windows keeps it: 44 bytes, little-endian 32-bit
// values: length, flags, show command, minimised position, maximised position and the
// normal rectangle (left, top, right, bottom; right and bottom exclusive). Stored as
// 88 hexadecimal digits, so values written on either system stay readable.
struct TWindowPlacement
{
    static constexpr int Size = 44;
    static constexpr quint32 ShowNormal = 1;
    static constexpr quint32 ShowMinimized = 2;
    static constexpr quint32 ShowMaximized = 3;

    quint32 Length = 0;
    quint32 Flags = 0;
    quint32 ShowCmd = 0;
    QPoint MinPosition{-1, -1};
    QPoint MaxPosition{-1, -1};
    QRect NormalPosition;

    QByteArray ToBytes() const;
    // False unless data holds exactly the 44 bytes.
    static bool FromBytes(const QByteArray &data, TWindowPlacement &result);
    QString ToHex() const;
    // False unless text is exactly 88 hexadecimal digits.
    static bool FromHex(const QString &text, TWindowPlacement &result);
};

// Remembers the position, size and state of the form it is placed on, per Windows
// user: "__" + the form's name in the section "SavedWinProperties". The stored
// placement is applied when the form is first shown, but only when it is complete: the
// record's length is right, the show command is known, the size is positive and the
// title area lies on a screen. A form that never received a placement stores nothing.
class TSaveWinProperties : public QObject
{
public:
    // The form is the first window in the owner chain; raises when there is none.
    explicit TSaveWinProperties(QObject *AOwner);
    ~TSaveWinProperties() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool DontMaximize() const { return m_dontMaximize; }
    void SetDontMaximize(bool dontMaximize) { m_dontMaximize = dontMaximize; }

    QWidget *Form() const { return m_form; }
    const QString &RegKey() const { return m_regKey; }
    const TWindowPlacement &Windowplacement() const { return m_placement; }
    // A stored placement was loaded and waits for the form's first showing.
    bool FirstTime() const { return m_firstTime; }

    // True when the placement's normal rectangle has a positive size and its title
    // area overlaps one of the screens.
    static bool IsOnScreen(const QRect &normalPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString FormName() const;
    QString PersonalKey() const { return QStringLiteral("__") + m_formName; }
    void Load();
    void Apply();
    void Capture();
    void Store();

    QWidget *m_form = nullptr;
    QString m_formName;
    QString m_regKey = QStringLiteral("SavedWinProperties");
    bool m_enabled = true;
    bool m_dontMaximize = false;
    TWindowPlacement m_placement;
    bool m_loaded = false;
    bool m_havePlacement = false; // m_placement holds something worth storing
    bool m_dirty = false;         // changed since it was loaded or stored
    bool m_firstTime = false;
    bool m_inFirstTime = false;
};

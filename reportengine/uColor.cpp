#include "reportengine/uColor.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace ColorDetail {

// The palette role of a system colour index; false beyond the class library's table.
bool SystemColorRole(int index, QPalette::ColorRole &role)
{
    switch (index) {
    case 5: // window
        role = QPalette::Base;
        return true;
    case 24: // info background
        role = QPalette::ToolTipBase;
        return true;
    case 7:  // menu text
    case 8:  // window text
    case 9:  // caption text
    case 19: // inactive caption text
        role = QPalette::WindowText;
        return true;
    case 13: // highlight
    case 26: // hot light
    case 29: // menu highlight
    case 2:  // active caption
        role = QPalette::Highlight;
        return true;
    case 14:
        role = QPalette::HighlightedText;
        return true;
    case 16: // button shadow
        role = QPalette::Dark;
        return true;
    case 17: // grey text
        role = QPalette::PlaceholderText;
        return true;
    case 18:
        role = QPalette::ButtonText;
        return true;
    case 20: // button highlight
    case 22: // 3D light
        role = QPalette::Light;
        return true;
    case 21: // 3D dark shadow
    case 6:  // window frame
        role = QPalette::Shadow;
        return true;
    case 23:
        role = QPalette::ToolTipText;
        return true;
    default:
        break;
    }
    if (index < 0 || index > 30)
        return false;
    // scroll bar, desktop, menus, borders, button face, work space, gradients, menu bar
    role = QPalette::Button;
    return true;
}

} // namespace ColorDetail

QColor ColorToQColor(TColor color)
{
    if (quint32(color) & 0x80000000u) {
        QPalette::ColorRole role = QPalette::Button;
        if (!ColorDetail::SystemColorRole(color & 0xFF, role))
            return QColor(Qt::black);
        const QPalette pal = qGuiApp ? QGuiApplication::palette() : QPalette();
        return pal.color(QPalette::Active, role);
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &color)
{
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

#pragma once

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

// Top-level windows are grabbed without the window manager's frame; a plain title bar is
// drawn around framed windows so their caption can be checked too.
inline QImage withFrame(QWidget *window, const QImage &content)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return content;
    const int border = 1;
    const int titleHeight = 26;
    QImage framed(content.width() + 2 * border, content.height() + titleHeight + border,
                  QImage::Format_ARGB32_Premultiplied);
    framed.fill(QColor(60, 64, 72));
    QPainter p(&framed);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(border, border, content.width(), titleHeight - border), QColor(232, 234, 238));
    QFont font = window->font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(border + 10, border, content.width() - 20, titleHeight - border),
               Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawImage(border, titleHeight, content);
    p.end();
    return framed;
}

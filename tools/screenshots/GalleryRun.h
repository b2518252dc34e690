#pragma once

// The frame of the galleries that write one picture per named entry:
//   <program> <folder> [name ...]
// The folder is made when missing; without names every entry is written.

#include "GalleryFrame.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Saves the picture and prints its path; false (with the error printed) when it cannot.
inline bool SavePicture(const QImage &image, const QString &file)
{
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

struct GalleryEntry
{
    QString name; // file name without ".png"
    std::function<QImage()> render;
};

// An entry that is a window of its own: shown, then grabbed with its title bar.
struct GalleryWindow
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> make;
};

inline std::vector<GalleryEntry> WindowPictures(const std::vector<GalleryWindow> &windows)
{
    std::vector<GalleryEntry> entries;
    for (const GalleryWindow &w : windows)
        entries.push_back({w.name, [make = w.make] {
                               std::unique_ptr<QWidget> window = make();
                               window->show();
                               QApplication::processEvents();
                               return withFrame(window.get(), window->grab().toImage());
                           }});
    return entries;
}

// The window with a message box over its middle, as the program shows a message over the
// window it came from (both with their title bars; the picture grows where the box juts out).
inline QImage WithMessageBox(QWidget *window, QMessageBox::Icon icon, const QString &title,
                             const QString &text)
{
    window->show();
    QApplication::processEvents();
    QMessageBox box(icon, title, text, QMessageBox::Ok, window);
    box.show();
    QApplication::processEvents();
    const QImage under = withFrame(window, window->grab().toImage());
    const QImage over = withFrame(&box, box.grab().toImage());
    const QRect windowAt(QPoint(0, 0), under.size());
    QRect boxAt(QPoint(0, 0), over.size());
    boxAt.moveCenter(windowAt.center());
    const QRect all = windowAt.united(boxAt);
    QImage image(all.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(214, 224, 236));
    QPainter p(&image);
    p.drawImage(windowAt.topLeft() - all.topLeft(), under);
    p.drawImage(boxAt.topLeft() - all.topLeft(), over);
    p.end();
    return image;
}

struct GalleryArgs
{
    QString folder;
    QStringList wanted;
};

// Reads the command line; an exit code when it does not do (the usage or the error printed).
inline std::optional<int> ReadGalleryArgs(const char *program, GalleryArgs &args)
{
    const QStringList given = QApplication::arguments().mid(1);
    if (given.isEmpty()) {
        std::fprintf(stderr, "usage: %s <folder> [name ...]\n", program);
        return 2;
    }
    args.folder = given.first();
    args.wanted = given.mid(1);
    if (!QDir().mkpath(args.folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args.folder));
        return 1;
    }
    return std::nullopt;
}

// Writes every wanted entry as "<folder>/<name>.png" and prints its path: 0, or 1 when a
// picture cannot be written or no entry has a wanted name.
inline int WriteGalleryEntries(const GalleryArgs &args, const std::vector<GalleryEntry> &entries)
{
    int written = 0;
    for (const GalleryEntry &entry : entries) {
        if (!args.wanted.isEmpty() && !args.wanted.contains(entry.name))
            continue;
        if (!SavePicture(entry.render(),
                         QDir(args.folder).filePath(entry.name + QStringLiteral(".png"))))
            return 1;
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "no picture of that name\n");
        return 1;
    }
    return 0;
}

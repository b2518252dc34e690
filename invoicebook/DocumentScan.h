#pragma once

// Scanning of paper vouchers through SANE and the image files they are kept in: one
// image per voucher number in the scan folder, "<folder>/<number>.JPG", or ".BMP" for a
// monochrome image. Settings of the section "Dokumentenscan": "Scanner Gerätename" (the
// SANE device; empty: the first device found, which is then stored) and "Pfad: gescannte
// Dokumente" (the folder; default the program's folder).
//
// Main thread only.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

inline const QString ScanSection = QStringLiteral("Dokumentenscan");
inline const QString ScanDeviceKey = QStringLiteral("Scanner Gerätename");
inline const QString ScanFolderKey = QStringLiteral("Pfad: gescannte Dokumente");

// The configured folder (a missing value is written back with its default).
QString ScanFolder();
// <folder>/<number>.<ext>; the folder and the name are joined as paths whether the folder
// ends with a separator or not.
QString ScanFileName(const QString &folder, const QString &number, const QString &ext);
// The stored image of a voucher: .JPG first, then .BMP; also under the old glued name
// "<folder><number>.JPG" of a folder setting without a trailing separator. Empty when
// there is none.
QString FindScanFile(const QString &folder, const QString &number);

// One scanned page as the device delivered it: 1 bit (black = 1), 8 bits grey or 8 bits
// per colour, lines of BytesPerLine bytes.
struct TScannedPage
{
    int Width = 0;
    int Height = 0;
    int Depth = 0; // 1 or 8
    bool Color = false;
    int BytesPerLine = 0;
    QByteArray Data;
};

// The SANE devices found (their names).
QStringList ScannerDevices();
// Scans one page at 300 dpi from the configured device (the first device found when
// none is configured; its name is then stored). Raises Exception with a German message
// when there is no scanner or the scan fails.
TScannedPage ScanPage();

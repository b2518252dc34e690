#pragma once

// Scanning of paper vouchers through SANE and the image files they are kept in: one
// image per voucher number in the scan folder, "<folder>/<number>.JPG", or ".BMP" for a
// monochrome image. Settings of the section "Dokumentenscan": "Scanner Gerätename" (the
// SANE device; empty: the first device found, which is then stored) and "Pfad: gescannte
// Dokumente" (the folder; default the program's folder).
//
// Main thread only (the scanner probe runs its look-up in a thread of its own; every SANE
// use of this unit is serialised).

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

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

// Whether a scanner can be found, asked once per program run: SANE needs seconds to look
// for devices, so the look-up runs in a thread of its own the first time Start is called
// and its answer is kept for the rest of the run. Known is emitted on the main thread when
// the answer arrives.
class TScannerProbe : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<QStringList()>;

    static TScannerProbe &Instance();
    ~TScannerProbe() override;

    // Starts the look-up unless it ran or runs already.
    void Start();
    // The answer: empty while the look-up has not finished.
    std::optional<bool> Available() const { return m_available; }
    // How often the look-up was started (since the last SetProbe).
    int Runs() const { return m_runs; }

    // Replaces the look-up (ScannerDevices by default) and forgets the answer; waits for a
    // look-up still running.
    void SetProbe(Probe probe);

Q_SIGNALS:
    void Known(bool available);

private:
    TScannerProbe();
    void finish(unsigned generation, bool available);

    Probe m_probe;
    std::unique_ptr<class QThread> m_thread;
    std::optional<bool> m_available;
    unsigned m_generation = 0;
    int m_runs = 0;
};

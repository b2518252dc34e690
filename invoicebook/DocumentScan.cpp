/*
 * Fetches pages from a scanner through SANE, finds the stored image of a voucher and finds out
 * whether a scanner is there at all. ScanPage and ScannerDevices each work inside a SaneSession,
 * which holds one shared mutex from before sane_init until after sane_exit, so the probe's thread
 * and a scan take turns. A scan goes from open through resolution, start, parameters and reading
 * to the conversion into a TScannedPage. TScannerProbe runs the look-up in a worker thread and
 * gets the answer back by a queued call, where a generation number tells a current answer from one
 * of a replaced look-up.
 */
#include "invoicebook/DocumentScan.h"

#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

QString saneText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// One SANE use at a time: the scanner probe looks for devices in its own thread.
std::mutex &saneMutex()
{
    static std::mutex mutex;
    return mutex;
}

// sane_init for the time of one use, sane_exit however it ends.
class SaneSession
{
public:
    // The lock is taken before the body runs, so sane_init cannot overlap another session. If
    // sane_init fails, the throw leaves the object unfinished: the destructor and its sane_exit do
    // not run, but the lock member is released.
    SaneSession() : m_lock(saneMutex())
    {
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        if (status != SANE_STATUS_GOOD)
            throw Exception(u"Die Scanner-Schnittstelle (SANE) lässt sich nicht starten: %1"_s.arg(
                saneText(status)));
    }
    ~SaneSession()
    {
        // The handle is set only after a successful open. Cancelling first ends a scan that an
        // exception broke off in the middle of reading; the device must be closed before
        // sane_exit.
        if (m_handle) {
            sane_cancel(m_handle);
            sane_close(m_handle);
        }
        sane_exit();
    }
    SaneSession(const SaneSession &) = delete;
    SaneSession &operator=(const SaneSession &) = delete;

    QStringList devices() const
    {
        // The list ends with a null pointer and belongs to SANE, which may drop it at the next
        // search or at sane_exit, so the names are copied out. SANE_FALSE asks for network devices
        // as well as local ones.
        const SANE_Device **list = nullptr;
        QStringList names;
        if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
            return names;
        for (int i = 0; list[i]; ++i)
            names << QString::fromLocal8Bit(list[i]->name);
        return names;
    }
    void open(const QString &device)
    {
        const QByteArray name = device.toLocal8Bit();
        const SANE_Status status = sane_open(name.constData(), &m_handle);
        if (status != SANE_STATUS_GOOD) {
            // Keeps the destructor from cancelling and closing a device that was not opened.
            m_handle = nullptr;
            throw Exception(
                u"Der Scanner „%1“ lässt sich nicht öffnen: %2"_s.arg(device, saneText(status)));
        }
    }
    // Sets the resolution when the device has that option; other devices keep their own.
    void setResolution(int dpi)
    {
        // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks
        // the end.
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor *o = sane_get_option_descriptor(m_handle, i);
            if (!o)
                return;
            if (!o->name || std::strcmp(o->name, SANE_NAME_SCAN_RESOLUTION) != 0 ||
                !SANE_OPTION_IS_SETTABLE(o->cap))
                continue;
            // A fixed-point option wants the value scaled by 65536: 300 dpi is passed as 19660800,
            // while an integer option takes 300 itself.
            SANE_Word value = o->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
            sane_control_option(m_handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
            return;
        }
    }
    SANE_Handle handle() const { return m_handle; }

private:
    // Declared first and so destroyed last: the mutex is still held while the destructor's body
    // closes the device and calls sane_exit.
    std::unique_lock<std::mutex> m_lock;
    SANE_Handle m_handle = nullptr;
};

} // namespace

QString ScanFolder()
{
    QString fallback =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!fallback.endsWith(u'/'))
        fallback += u'/';
    return GetHKLocalText(ScanSection, ScanFolderKey, fallback);
}

QString ScanFileName(const QString &folder, const QString &number, const QString &ext)
{
    return QDir(folder).filePath(number + u'.' + ext);
}

QString FindScanFile(const QString &folder, const QString &number)
{
    // The name is the voucher number; one that would leave the folder is none.
    if (number.isEmpty() || number.contains(u'/') || number == u"."_s || number == u".."_s)
        return {};
    for (const QString &ext : {u"JPG"_s, u"BMP"_s}) {
        const QString joined = ScanFileName(folder, number, ext);
        if (QFileInfo(joined).isFile())
            return joined;
        // Example: folder "/scan/B" and number "4711" give "/scan/B/4711.JPG" joined and
        // "/scan/B4711.JPG" glued. With a trailing separator both are the same path, so the second
        // test is left out.
        const QString glued = folder + number + u'.' + ext;
        if (!folder.endsWith(u'/') && QFileInfo(glued).isFile())
            return glued;
    }
    return {};
}

QStringList ScannerDevices()
{
    SaneSession session;
    return session.devices();
}

TScannedPage ScanPage()
{
    SaneSession session;
    QString device = GetHKLocalText(ScanSection, ScanDeviceKey, QString());
    if (device.isEmpty()) {
        const QStringList devices = session.devices();
        if (devices.isEmpty())
            throw Exception(u"Es wurde kein Scanner gefunden."_s);
        device = devices.first();
        // Later scans open this device directly and skip the slow search.
        SetHKLocalText(ScanSection, ScanDeviceKey, device);
    }
    session.open(device);
    session.setResolution(300);
    SANE_Status status = sane_start(session.handle());
    if (status != SANE_STATUS_GOOD)
        throw Exception(u"Der Scan ist fehlgeschlagen: %1"_s.arg(saneText(status)));
    SANE_Parameters p;
    status = sane_get_parameters(session.handle(), &p);
    if (status != SANE_STATUS_GOOD)
        throw Exception(u"Der Scan ist fehlgeschlagen: %1"_s.arg(saneText(status)));
    const bool gray = p.format == SANE_FRAME_GRAY;
    // Only an image that comes complete in one frame is taken, which rules out devices sending
    // red, green and blue one after the other. One bit per sample is accepted for grey only, as
    // TScannedPage has no such colour form.
    if ((!gray && p.format != SANE_FRAME_RGB) || !p.last_frame ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16) || (p.depth == 1 && !gray) ||
        p.pixels_per_line <= 0 || p.bytes_per_line <= 0)
        throw Exception(u"Der Scanner liefert ein Bildformat, das nicht unterstützt wird."_s);

    QByteArray raw;
    SANE_Byte buffer[32768];
    for (;;) {
        SANE_Int length = 0;
        status = sane_read(session.handle(), buffer, sizeof buffer, &length);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD)
            throw Exception(u"Der Scan ist fehlgeschlagen: %1"_s.arg(saneText(status)));
        raw.append(reinterpret_cast<const char *>(buffer), length);
    }
    // Counted from the bytes received, because SANE may not know the number of lines beforehand.
    // An incomplete last line is dropped: 1050 bytes at 100 per line make 10 lines.
    const int lines = static_cast<int>(raw.size() / p.bytes_per_line);
    if (lines <= 0)
        throw Exception(u"Der Scanner hat kein Bild geliefert."_s);

    TScannedPage page;
    page.Width = p.pixels_per_line;
    page.Height = lines;
    page.Color = !gray;
    if (p.depth == 16) {
        // 16-bit samples in the machine's order: the high byte is enough for the image
        const int samples = p.pixels_per_line * (gray ? 1 : 3);
        page.Depth = 8;
        page.BytesPerLine = samples;
        page.Data.resize(qsizetype(samples) * lines);
        for (int y = 0; y < lines; ++y) {
            // Each source line starts at a multiple of bytes_per_line, which may include padding;
            // the target lines are packed to exactly one byte per sample. A sample 0xABCD becomes
            // 0xAB.
            const auto *src = reinterpret_cast<const quint16 *>(raw.constData() +
                                                                qsizetype(y) * p.bytes_per_line);
            for (int i = 0; i < samples; ++i)
                page.Data[qsizetype(y) * samples + i] = static_cast<char>(src[i] >> 8);
        }
    } else {
        page.Depth = p.depth;
        page.BytesPerLine = p.bytes_per_line;
        page.Data = raw.left(qsizetype(lines) * p.bytes_per_line);
    }
    TraceMsg(tkOther, 0,
             u"Dokumentenscan: %1 × %2, %3 Bit, Gerät %4"_s.arg(page.Width)
                 .arg(page.Height)
                 .arg(p.depth)
                 .arg(device));
    return page;
}

TScannerProbe &TScannerProbe::Instance()
{
    static TScannerProbe probe;
    return probe;
}

TScannerProbe::TScannerProbe() : m_probe(ScannerDevices) {}

TScannerProbe::~TScannerProbe()
{
    if (m_thread)
        m_thread->wait();
}

void TScannerProbe::Start()
{
    if (m_thread || m_available)
        return;
    ++m_runs;
    // The generation and the look-up are copied into the thread, so it does not read members that
    // SetProbe may change.
    const unsigned generation = m_generation;
    m_thread.reset(QThread::create([this, generation, probe = m_probe] {
        bool available = false;
        QString error;
        try {
            // A look-up that throws counts as "no scanner"; its error text travels with the answer
            // and is traced when that is delivered.
            available = !probe().isEmpty();
        } catch (const std::exception &e) {
            error = ExceptionText(e);
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, available, error] {
                if (!error.isEmpty())
                    TraceMsg(tkOther, 0, u"Scanner-Suche: "_s + error);
                finish(generation, available);
            },
            Qt::QueuedConnection);
    }));
    m_thread->setObjectName(u"ScannerProbe"_s);
    m_thread->start();
}

void TScannerProbe::finish(unsigned generation, bool available)
{
    // Returns before touching m_thread, which may already belong to a newer look-up.
    if (generation != m_generation)
        return; // the answer of a replaced look-up
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_available = available;
    Q_EMIT Known(available);
}

void TScannerProbe::SetProbe(Probe probe)
{
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    // Waiting ends the thread, but its answer may still be queued. With the number raised, say
    // from 0 to 1, finish(0, ...) is ignored when it arrives.
    ++m_generation;
    m_probe = probe ? std::move(probe) : Probe(ScannerDevices);
    m_available.reset();
    m_runs = 0;
}

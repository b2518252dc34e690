/*
 * Measures the steps of long operations and appends them to a log file one transaction at a time.
 * AddLine stamps each line with the time since the previous one and buffers it in the list the
 * logger itself is; EndTransaction writes the buffer out and empties it. StartLogging must come
 * first with Active already set, since it also sets FileOk, without which nothing is written.
 * After a write error Active is off and the calls return at once.
 */
#include "personnelcost/report/uTLogger.h"

#include "foundation/utFiles.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace LoggerDetail {

struct TLoggerState
{
    TLogger logger;
};

// A short write raises an exception, which EndTransaction catches and turns into the message that
// ends logging.
void writeLine(QFile &file, const QString &line)
{
    const QByteArray bytes = Cp1252::fromUnicode(line + u"\r\n"_s);
    if (file.write(bytes) != bytes.size())
        throw Exception(file.errorString());
}

} // namespace LoggerDetail

TLogger &Logger()
{
    return RunState<LoggerDetail::TLoggerState>().logger;
}

QString DefaultLogFileName(TDateTime Start)
{
    // The folder must come with its trailing separator, as none is added here. In the format nn
    // means minutes, because mm is the month.
    return GetAppDataFolder() + u"Halvoni "_s + FormatDateTime(u"yyyymmdd hhnnss"_s, Start) +
           u".log"_s;
}

QString TLogger::HeaderLine()
{
    return u"Zeile\tTransaktion-Id\tTransaktion\tDatum\tUhrzeit\tDauer (ms)\tKategorie\tInfo\t"_s;
}

QString TLogger::DataLine(int LineNo, const TLoggerItem &Item)
{
    QString line;
    // Eight fields in the order of HeaderLine, each followed by a tab, the last one included, just
    // as in the header.
    for (const QString &field :
         {FormatFloat(u"#,###,##0"_s, LineNo), QString::number(Item.TransactionId),
          Item.TransactionName, FormatDateTime(u"dd.mm.yyyy"_s, Item.Time),
          FormatDateTime(u"hh:nn:ss,zzz"_s, Item.Time), FormatFloat(u"#,###,##0"_s, Item.Duration),
          Item.Category, Item.Info})
        line += field + u'\t';
    return line;
}

void TLogger::StartLogging(const QString &AFileName)
{
    if (!Active)
        return;
    FileOk = true;
    FileName = AFileName;
    // Set before the first AddLine, so that its duration counts from the start of the log.
    LastTime = Now();
    LineNo = 0;
    TransactionId = 0;
    Clear();
    AddLine(u"TLogger"_s, u"Logging gestartet"_s);
    AddLine(u"TLogger"_s, u"Diese Datei ist TAB-separiert"_s);
}

void TLogger::BeginTransaction(const QString &Name)
{
    if (!Active)
        return;
    // Done before the id and name change, so the closing line still belongs to the old
    // transaction. The lines buffered by StartLogging are also written this way.
    if (Count() > 0)
        EndTransaction(false);
    ++TransactionId;
    TransactionName = Name;
    AddLine(u"Transaktion"_s, u"gestartet"_s);
}

void TLogger::AddLine(const QString &Category, const QString &Info, TDateTime Time)
{
    if (!Active)
        return;
    auto item = std::make_unique<TLoggerItem>();
    item->TransactionId = TransactionId;
    item->TransactionName = TransactionName;
    item->Time = Time;
    item->Category = Category;
    item->Info = Info;
    // TDateTime counts days, and a day has 86400000 ms: a step of 1.5 seconds gives 1500. A Time
    // before the previous line's gives a negative duration.
    item->Duration = (Time - LastTime) * 86400000.0;
    LastTime = Time;
    Add(std::move(item));
}

void TLogger::EndTransaction(bool Final)
{
    if (!Active)
        return;
    // Added before the check for an empty buffer, so a final call has something to write even when
    // no transaction is open.
    if (Final)
        AddLine(u"TLogger"_s, u"Logging beendet"_s);
    if (!FileOk || Count() == 0)
        return;
    AddLine(u"Transaktion"_s, u"beendet"_s);
    QFile file(FileName);
    try {
        if (file.exists()) {
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                throw Exception(file.errorString());
        } else {
            const QString folder = QFileInfo(FileName).absolutePath();
            if (!QDir().mkpath(folder))
                throw Exception(u"Der Ordner "_s + folder + u" kann nicht angelegt werden."_s);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                throw Exception(file.errorString());
            ++LineNo;
            LoggerDetail::writeLine(file, HeaderLine());
        }
        for (const auto &item : *this) {
            ++LineNo;
            LoggerDetail::writeLine(file, DataLine(LineNo, *item));
        }
        // QFile buffers its writes, so a full disk may show only here; close would not report it.
        if (!file.flush())
            throw Exception(file.errorString());
        file.close();
    } catch (const std::exception &error) {
        FileOk = false;
        Active = false;
        file.close();
        const QString message = ExceptionText(error);
        // the program's one logger, written by the report file, the list and the run alike:
        // no grid to give the message to
        MessageDlg(u"TLogger.EndTransaction: Beim Erzeugen der Logdatei \""_s + FileName +
                       u"\" ist ein Fehler aufgetreten:"_s + sLineBreak + message + sLineBreak +
                       u"Das Logging wird nun deaktiviert!"_s,
                   mtError, mbOK);
    }
    TransactionName.clear();
    // Restarts the clock, so the time spent writing the file is not charged to the next line.
    LastTime = Now();
    Clear();
}

#pragma once

// TLogger: how long the steps of the program's long operations take. Work is divided into
// transactions; each buffers its lines in memory and appends them to a tab-separated text
// file (Windows-1252, CR LF) when it ends, so that the file is opened once per transaction.
// Nothing happens unless Active. A write error shows a message and switches logging off
// for the rest of the run.

#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>

struct TLoggerItem
{
    int TransactionId = 0;
    QString TransactionName;
    TDateTime Time = 0;
    QString Category;
    QString Info;
    double Duration = 0; // milliseconds since the previous line
};

class TLogger : public TOwnedList<TLoggerItem>
{
public:
    bool Active = false;
    bool FileOk = false;
    QString FileName;
    TDateTime LastTime = 0;
    int LineNo = 0;
    int TransactionId = 0;
    QString TransactionName;

    // Starts a log into FileName (appended when it exists) when Active.
    void StartLogging(const QString &FileName);
    // Ends a transaction that still has lines, then starts the next one.
    void BeginTransaction(const QString &Name);
    void AddLine(const QString &Category, const QString &Info, TDateTime Time);
    void AddLine(const QString &Category, const QString &Info) { AddLine(Category, Info, Now()); }
    // Writes the buffered lines (Final adds "Logging beendet" first).
    void EndTransaction(bool Final);

    // One line of the file as written (without CR LF).
    static QString DataLine(int LineNo, const TLoggerItem &Item);
    static QString HeaderLine();
};

// The program's one logger (inactive until the main window switches it on).
TLogger &Logger();

// "Halvoni yyyymmdd hhnnss.log" in the user's data folder, for a log started at Start.
QString DefaultLogFileName(TDateTime Start);

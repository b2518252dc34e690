#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QObject;

// Every message box, question, beep and file or printer dialog goes through this seam.
// The program installs the Qt responder of the user-interface layer (ui/QtServices.h);
// tests install a responder that records and answers. Without one, a headless default
// writes messages to standard error and gives the most careful answer.
//
// Threads: every call of the seam may come from any thread (an expression run in a worker
// reports its stack overflow through MessageDlg). A responder that shows widgets shows them
// on the GUI thread: the Qt responder hands the call over to it and the calling thread
// waits for the answer (a blocking queued call). So a GUI thread that waits for a worker
// must keep serving events while it waits (`while (!t->wait(10)) processEvents();`), or a
// message from that worker would wait for ever. The headless default and the recording
// responder answer on the calling thread.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : int {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
};
using TMsgDlgButtons = int;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results, numbered as the class library numbers them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

struct TFileDialogRequest
{
    QString title;
    QString filter; // "Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*" or Qt form
    QString initialDir;
    QString fileName; // proposed name
    QString defaultExt;
};

class IDialogResponder
{
public:
    virtual ~IDialogResponder() = default;
    virtual int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                        const QString &caption) = 0;
    virtual void Beep() = 0;
    // Empty result = cancelled.
    virtual QString OpenFileName(const TFileDialogRequest &request) = 0;
    virtual QString SaveFileName(const TFileDialogRequest &request) = 0;
    virtual QString SelectDirectory(const QString &title, const QString &start) = 0;
    // True when the user confirmed the printer set-up.
    virtual bool PrinterSetup() = 0;
};

// nullptr restores the headless default.
void SetDialogResponder(IDialogResponder *responder);
IDialogResponder *DialogResponder();
// Whether someone answers the dialogs (a responder is installed, not the headless default).
bool DialogResponderInstalled();

// A responder installed over the one in effect for its lifetime: it passes every request on
// to that one, which is installed again while the request runs. Subclasses take some
// requests themselves (override Message) or act around each one passed on (PassOn).
class TForwardingResponder : public IDialogResponder
{
public:
    TForwardingResponder();
    ~TForwardingResponder() override;
    TForwardingResponder(const TForwardingResponder &) = delete;
    TForwardingResponder &operator=(const TForwardingResponder &) = delete;

    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override;
    void Beep() override;
    QString OpenFileName(const TFileDialogRequest &request) override;
    QString SaveFileName(const TFileDialogRequest &request) override;
    QString SelectDirectory(const QString &title, const QString &start) override;
    bool PrinterSetup() override;

protected:
    IDialogResponder *Outer() const { return m_outer; }
    // Runs one request with the outer responder installed.
    virtual void PassOn(const std::function<void()> &request);

private:
    IDialogResponder *m_outer;
};

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
               const QString &caption = QString());
void ShowMessage(const QString &text);
void Beep();
QString PromptOpenFileName(const TFileDialogRequest &request);
QString PromptSaveFileName(const TFileDialogRequest &request);
QString PromptDirectory(const QString &title, const QString &start);
bool PromptPrinterSetup();

// A responder for tests: records every request and answers from queues
// (or the default answers when a queue is empty).
class TRecordingResponder : public IDialogResponder
{
public:
    struct Shown
    {
        QString text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QString caption;
    };

    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override;
    void Beep() override { ++beeps; }
    QString OpenFileName(const TFileDialogRequest &request) override;
    QString SaveFileName(const TFileDialogRequest &request) override;
    QString SelectDirectory(const QString &title, const QString &start) override;
    bool PrinterSetup() override;

    void Reset();
    QStringList Texts() const;

    QList<Shown> messages;
    QList<int> answers;      // taken from the front; empty: first button in mbYes, mbOK order
    QStringList fileAnswers; // taken from the front; empty: cancelled
    QList<TFileDialogRequest> fileRequests;
    QList<bool> printerAnswers; // empty: cancelled
    int beeps = 0;
};

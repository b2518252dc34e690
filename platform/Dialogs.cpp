/*
 * Sends each dialog request made through the free functions to one program-wide responder, looked
 * up anew on every call. While none is installed, the lookup gives the headless object, so callers
 * need no null check. Forwarding responders stack on the same pointer: each remembers the one in
 * effect before it and steps aside while a request runs. The recording responder keeps what it was
 * asked and takes its answers from queues filled beforehand.
 */
#include "platform/Dialogs.h"

#include <QtCore/QDebug>

#include <utility>

namespace {

// Without a program's responder (tools, the service library, anything headless) nothing
// can be shown: a message goes to standard error, a question gets the most careful answer
// (Cancel, No, Abort, Ignore, then OK) and a file or printer dialog counts as cancelled.
class THeadlessResponder : public IDialogResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        Q_UNUSED(type);
        qWarning().noquote() << (caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
        // Order decides, not the flag values: mbYesNo is 0x3, which misses mbCancel (0x8) and
        // matches mbNo (0x2), so the answer is mrNo.
        static const std::pair<int, int> careful[] = {
            {mbCancel, mrCancel},   {mbNo, mrNo}, {mbAbort, mrAbort}, {mbIgnore, mrIgnore},
            {mbNoToAll, mrNoToAll}, {mbOK, mrOk}, {mbYes, mrYes}};
        for (const auto &[flag, result] : careful)
            if (buttons & flag)
                return result;
        return mrOk;
    }
    void Beep() override {}
    QString OpenFileName(const TFileDialogRequest &) override { return {}; }
    QString SaveFileName(const TFileDialogRequest &) override { return {}; }
    QString SelectDirectory(const QString &, const QString &) override { return {}; }
    bool PrinterSetup() override { return false; }
};

THeadlessResponder g_headlessResponder;
// Not owned: nothing here deletes it, so a responder must stay alive for as long as it is
// installed.
IDialogResponder *g_responder = nullptr;

} // namespace

void SetDialogResponder(IDialogResponder *responder)
{
    g_responder = responder;
}

IDialogResponder *DialogResponder()
{
    return g_responder ? g_responder : &g_headlessResponder;
}

bool DialogResponderInstalled()
{
    return g_responder != nullptr;
}

// m_outer is set before the body installs this object; the other way round it would point to
// itself.
TForwardingResponder::TForwardingResponder() : m_outer(DialogResponder())
{
    SetDialogResponder(this);
}

TForwardingResponder::~TForwardingResponder()
{
    // Does not check that this object is still the installed one, so nested responders must be
    // destroyed in reverse order of creation.
    SetDialogResponder(m_outer);
}

void TForwardingResponder::PassOn(const std::function<void()> &request)
{
    // The requests below go through the free functions, which ask for the installed responder.
    // Without this swap they would come straight back here and recurse without end.
    SetDialogResponder(m_outer);
    // A destructor does the reinstalling, so it also happens when the request throws.
    struct Back
    {
        TForwardingResponder *self;
        ~Back() { SetDialogResponder(self); }
    } back{this};
    request();
}

int TForwardingResponder::Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  const QString &caption)
{
    int result = 0;
    // The request returns nothing, so the answer comes out through the captured variable. It stays
    // 0 (mrNone) if an override of PassOn does not run the request.
    PassOn([&] { result = MessageDlg(text, type, buttons, caption); });
    return result;
}

void TForwardingResponder::Beep()
{
    // The qualifier is needed: inside the class the plain name finds the member, not the free
    // function.
    PassOn([] { ::Beep(); });
}

QString TForwardingResponder::OpenFileName(const TFileDialogRequest &request)
{
    QString result;
    PassOn([&] { result = PromptOpenFileName(request); });
    return result;
}

QString TForwardingResponder::SaveFileName(const TFileDialogRequest &request)
{
    QString result;
    PassOn([&] { result = PromptSaveFileName(request); });
    return result;
}

QString TForwardingResponder::SelectDirectory(const QString &title, const QString &start)
{
    QString result;
    PassOn([&] { result = PromptDirectory(title, start); });
    return result;
}

bool TForwardingResponder::PrinterSetup()
{
    bool result = false;
    PassOn([&] { result = PromptPrinterSetup(); });
    return result;
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
               const QString &caption)
{
    return DialogResponder()->Message(text, type, buttons, caption);
}

void ShowMessage(const QString &text)
{
    DialogResponder()->Message(text, mtCustom, mbOK, QString());
}

void Beep()
{
    DialogResponder()->Beep();
}

QString PromptOpenFileName(const TFileDialogRequest &request)
{
    return DialogResponder()->OpenFileName(request);
}

QString PromptSaveFileName(const TFileDialogRequest &request)
{
    return DialogResponder()->SaveFileName(request);
}

QString PromptDirectory(const QString &title, const QString &start)
{
    return DialogResponder()->SelectDirectory(title, start);
}

bool PromptPrinterSetup()
{
    return DialogResponder()->PrinterSetup();
}

int TRecordingResponder::Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                 const QString &caption)
{
    messages.append({text, type, buttons, caption});
    // A queued answer is returned as it is, even if its button was not offered.
    if (!answers.isEmpty())
        return answers.takeFirst();
    // Prefers consent, unlike the headless table: for mbYesNoCancel this gives mrYes, the other
    // mrCancel.
    static const std::pair<int, int> order[] = {{mbYes, mrYes},     {mbOK, mrOk},
                                                {mbRetry, mrRetry}, {mbAbort, mrAbort},
                                                {mbNo, mrNo},       {mbCancel, mrCancel}};
    for (const auto &[flag, result] : order)
        if (buttons & flag)
            return result;
    return mrOk;
}

QString TRecordingResponder::OpenFileName(const TFileDialogRequest &request)
{
    fileRequests.append(request);
    // Open, save and folder requests draw on this one queue, so answers must be queued in the
    // order of the calls.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString TRecordingResponder::SaveFileName(const TFileDialogRequest &request)
{
    fileRequests.append(request);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString TRecordingResponder::SelectDirectory(const QString &title, const QString &start)
{
    // A folder request is stored in the file request's shape, with the start folder as initialDir
    // and the other fields but the title empty.
    fileRequests.append({title, QString(), start, QString(), QString()});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

bool TRecordingResponder::PrinterSetup()
{
    return printerAnswers.isEmpty() ? false : printerAnswers.takeFirst();
}

void TRecordingResponder::Reset()
{
    messages.clear();
    // Answers not yet used go too, so they cannot answer a later request.
    answers.clear();
    fileAnswers.clear();
    fileRequests.clear();
    printerAnswers.clear();
    beeps = 0;
}

QStringList TRecordingResponder::Texts() const
{
    QStringList out;
    for (const Shown &s : messages)
        out << s.text;
    return out;
}

#pragma once

// A library that shows no dialog and yet shows messages and file dialogs: the one-way check
// must find each (OneWayCheck.FindsAMessageDialogInALibraryWithoutDialogs,
// ...GloballyQualifiedShowMessage, ...FindsAMessageBox, ...FindsAFileDialogOfTheSeam,
// ...FindsAFileDialogWidget), and none of the host's own lines below them.
#include "platform/Dialogs.h"

#include <QtCore/QString>

inline bool SampleRefuseName(const QString &name)
{
    if (name.isEmpty()) {
        MessageDlg(u"Bitte hinterlegen Sie einen Namen!"_s, mtError, mbOK);
        ::ShowMessage(u"Kein Name"_s);
        return false;
    }
    return true;
}

inline void SampleWarn()
{
    QMessageBox::warning(nullptr, QString(), QString());
}

class ISampleHost
{
public:
    // what the host shows goes through ShowMessage(text, kind), a member of its own
    virtual void ShowMessage(const QString &Text, TMsgDlgType Kind);
};

inline void SampleTell(ISampleHost &host, ISampleHost *other)
{
    host.ShowMessage(u"Hinweis"_s, mtInformation);
    other->ShowMessage(u"Fehler"_s, mtError);
}

void ISampleHost::ShowMessage(const QString &Text, TMsgDlgType Kind) {}

// a file dialog is a dialog too; a host's own question for a file name is none
inline QString SampleAskFileName(const TFileDialogRequest &request)
{
    const QString name = PromptSaveFileName(request);
    return name.isEmpty() ? QFileDialog::getSaveFileName() : name;
}

class ISampleFileHost
{
public:
    virtual QString AskSaveFileName(const TFileDialogRequest &Request);
};

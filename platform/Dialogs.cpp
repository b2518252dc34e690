#include "platform/Dialogs.h"

#include <QtCore/QCoreApplication>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace {

// Turns the class library's "Text|*.txt|Alle|*.*" filter into Qt's ";;" form.
QString qtFilter(const QString &filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        if (parts[i].contains(u'('))
            out << parts[i];
        else
            out << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

class QtResponder : public IDialogResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        QMessageBox box;
        switch (type) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case mtCustom:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        QString title = caption;
        if (title.isEmpty()) {
            switch (type) {
            case mtWarning:
                title = QStringLiteral("Warnung");
                break;
            case mtError:
                title = QStringLiteral("Fehler");
                break;
            case mtInformation:
                title = QStringLiteral("Information");
                break;
            case mtConfirmation:
                title = QStringLiteral("Bestätigen");
                break;
            case mtCustom:
                title = QCoreApplication::applicationName();
                break;
            }
        }
        box.setWindowTitle(title);
        box.setText(text);
        struct Map
        {
            int flag;
            QMessageBox::StandardButton button;
            const char16_t *caption;
            int result;
        };
        static const Map map[] = {
            {mbYes, QMessageBox::Yes, u"&Ja", mrYes},
            {mbNo, QMessageBox::No, u"&Nein", mrNo},
            {mbOK, QMessageBox::Ok, u"OK", mrOk},
            {mbCancel, QMessageBox::Cancel, u"Abbrechen", mrCancel},
            {mbAbort, QMessageBox::Abort, u"&Abbrechen", mrAbort},
            {mbRetry, QMessageBox::Retry, u"&Wiederholen", mrRetry},
            {mbIgnore, QMessageBox::Ignore, u"&Ignorieren", mrIgnore},
            {mbAll, QMessageBox::YesToAll, u"&Alle", mrAll},
            {mbNoToAll, QMessageBox::NoToAll, u"N&ein für alle", mrNoToAll},
            {mbYesToAll, QMessageBox::YesToAll, u"Ja für a&lle", mrYesToAll},
            {mbHelp, QMessageBox::Help, u"&Hilfe", mrNone},
        };
        if (buttons == 0)
            buttons = mbOK;
        for (const Map &m : map) {
            if (buttons & m.flag) {
                QAbstractButton *b = box.addButton(m.button);
                b->setText(QString::fromUtf16(m.caption));
                b->setProperty("modalResult", m.result);
            }
        }
        box.exec();
        QAbstractButton *clicked = box.clickedButton();
        if (!clicked)
            return (buttons & mbCancel) ? mrCancel : mrNone;
        return clicked->property("modalResult").toInt();
    }

    void Beep() override { QApplication::beep(); }

    QString OpenFileName(const TFileDialogRequest &r) override
    {
        QString start = r.fileName.isEmpty() ? r.initialDir : r.initialDir + u'/' + r.fileName;
        return QFileDialog::getOpenFileName(nullptr, r.title, start, qtFilter(r.filter));
    }

    QString SaveFileName(const TFileDialogRequest &r) override
    {
        QString start = r.fileName.isEmpty() ? r.initialDir : r.initialDir + u'/' + r.fileName;
        QString name = QFileDialog::getSaveFileName(nullptr, r.title, start, qtFilter(r.filter));
        if (!name.isEmpty() && !r.defaultExt.isEmpty() && !name.contains(u'.'))
            name += u'.' + r.defaultExt;
        return name;
    }

    QString SelectDirectory(const QString &title, const QString &start) override
    {
        return QFileDialog::getExistingDirectory(nullptr, title, start);
    }

    bool PrinterSetup() override
    {
        QPrinter printer;
        QPrintDialog dlg(&printer);
        return dlg.exec() == QDialog::Accepted;
    }
};

QtResponder g_qtResponder;
IDialogResponder *g_responder = nullptr;

} // namespace

void SetDialogResponder(IDialogResponder *responder)
{
    g_responder = responder;
}

IDialogResponder *DialogResponder()
{
    return g_responder ? g_responder : &g_qtResponder;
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
    if (!answers.isEmpty())
        return answers.takeFirst();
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
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString TRecordingResponder::SaveFileName(const TFileDialogRequest &request)
{
    fileRequests.append(request);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString TRecordingResponder::SelectDirectory(const QString &title, const QString &start)
{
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

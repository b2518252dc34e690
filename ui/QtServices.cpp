#include "ui/QtServices.h"

#include "ui/Printer.h"

#include "platform/FormatSettings.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <type_traits>
#include <utility>

QString QtFileFilter(const QString &filter)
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

namespace {

// Widgets live on the GUI thread. A dialog asked for from another thread is shown there,
// and the asking thread waits for the answer (a blocking queued call); so a GUI thread that
// waits for a worker keeps serving events while it waits.
template <typename Show> auto onGuiThread(Show &&show) -> decltype(show())
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return show();
    if constexpr (std::is_void_v<decltype(show())>) {
        QMetaObject::invokeMethod(app, std::forward<Show>(show), Qt::BlockingQueuedConnection);
    } else {
        decltype(show()) answer{};
        QMetaObject::invokeMethod(
            app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
        return answer;
    }
}

int showQtMessageBox(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                     const QString &caption)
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

} // namespace

int TQtDialogResponder::Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                                const QString &caption)
{
    return onGuiThread([&] { return showQtMessageBox(text, type, buttons, caption); });
}

void TQtDialogResponder::Beep()
{
    onGuiThread([] { QApplication::beep(); });
}

QString TQtDialogResponder::OpenFileName(const TFileDialogRequest &r)
{
    return onGuiThread([&] {
        QString start = r.fileName.isEmpty() ? r.initialDir : r.initialDir + u'/' + r.fileName;
        return QFileDialog::getOpenFileName(nullptr, r.title, start, QtFileFilter(r.filter));
    });
}

QString TQtDialogResponder::SaveFileName(const TFileDialogRequest &r)
{
    return onGuiThread([&] {
        QString start = r.fileName.isEmpty() ? r.initialDir : r.initialDir + u'/' + r.fileName;
        QString name =
            QFileDialog::getSaveFileName(nullptr, r.title, start, QtFileFilter(r.filter));
        if (!name.isEmpty() && !r.defaultExt.isEmpty() && !name.contains(u'.'))
            name += u'.' + r.defaultExt;
        return name;
    });
}

QString TQtDialogResponder::SelectDirectory(const QString &title, const QString &start)
{
    return onGuiThread([&] { return QFileDialog::getExistingDirectory(nullptr, title, start); });
}

bool TQtDialogResponder::PrinterSetup()
{
    return onGuiThread([] {
        // the program's printer: what the user sets up is what the next print uses
        QPrintDialog dlg(&Printer().Device());
        return dlg.exec() == QDialog::Accepted;
    });
}

QStringList TQtPrinterSelection::Printers()
{
    return QPrinterInfo::availablePrinterNames();
}

void InstallQtServices()
{
    QLocale::setDefault(ProgramLocale(QLocale::system()));
    if (!QCoreApplication::instance()->findChild<QTranslator *>(QStringLiteral("qtbase_de"))) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        translator->setObjectName(QStringLiteral("qtbase_de"));
        if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"),
                             QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator; // without the package Qt's texts stay English
    }
    static TQtDialogResponder responder;
    static TQtPrinterSelection printers;
    SetDialogResponder(&responder);
    SetPrinterSelection(&printers);
    Platform::SetClipboardHandler([](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    });
}

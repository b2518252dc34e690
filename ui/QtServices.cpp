#include "ui/QtServices.h"

#include "ui/Printer.h"

#include "platform/FormatSettings.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QIdentityProxyModel>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtGui/QClipboard>
#include <QtGui/QFileSystemModel>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>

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

// The dots of a capital umlaut reach above the font's ascent (DejaVu Sans: one pixel at
// 9 pt), and the box's label draws its first line at its top edge: "Übergabe" lost its
// dots. The label gets that overshoot as top margin and draws its text itself, since the
// selectable text's document clips to its own top edge whatever the margin.
void keepCapitalUmlautsVisible(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    const QFontMetrics metrics(label->font());
    const int overshoot =
        -metrics.tightBoundingRect(QStringLiteral("ÄÖÜÂÉ")).top() - metrics.ascent();
    if (overshoot > 0) {
        QMargins margins = label->contentsMargins();
        margins.setTop(margins.top() + overshoot);
        label->setContentsMargins(margins);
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
            title = Platform::ApplicationTitle();
            break;
        }
    }
    box.setWindowTitle(title);
    // The seam's texts are plain: a "<" in a message is shown, not read as a tag.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    keepCapitalUmlautsVisible(box);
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

namespace {

// The folder the last file dialog was confirmed in: a dialog without a usable start folder
// opens there, or in the user's home folder, never at the file-system root.
QString &lastDialogFolder()
{
    static QString folder;
    return folder;
}

QString dialogStartFolder(const QString &wanted)
{
    if (!wanted.isEmpty() && QFileInfo(wanted).isDir())
        return wanted;
    if (!lastDialogFolder().isEmpty() && QFileInfo(lastDialogFolder()).isDir())
        return lastDialogFolder();
    return QDir::homePath();
}

// Qt's list of files writes dates and sizes in the system's locale, which is C ("17 Dec
// 2026") where the system has none of its own: they show in the program's locale (German)
// as the headings above them do.
class TProgramLocaleFiles : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == 3)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source))
            return QIdentityProxyModel::data(index, role);
        return locale.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
    }
};

// Qt's own file dialog (German through the loaded translation, dates and sizes in the
// program's locale) sized so that the date column is not cut.
QString runFileDialog(const TFileDialogRequest &r, QFileDialog::AcceptMode mode,
                      QFileDialog::FileMode fileMode)
{
    QFileDialog dialog(QApplication::activeWindow(), r.title, dialogStartFolder(r.initialDir),
                       QtFileFilter(r.filter));
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    if (fileMode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLocale(QLocale());
    dialog.setProxyModel(new TProgramLocaleFiles(&dialog));
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    dialog.resize(880, 520);
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        view->header()->setSectionResizeMode(QHeaderView::Interactive);
        view->header()->resizeSection(0, 360);
        view->header()->setMinimumSectionSize(90);
        view->header()->resizeSection(3, 150);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().constFirst();
    lastDialogFolder() = fileMode == QFileDialog::Directory ? name : QFileInfo(name).absolutePath();
    return name;
}

} // namespace

QString TQtDialogResponder::OpenFileName(const TFileDialogRequest &r)
{
    return onGuiThread(
        [&] { return runFileDialog(r, QFileDialog::AcceptOpen, QFileDialog::ExistingFile); });
}

QString TQtDialogResponder::SaveFileName(const TFileDialogRequest &r)
{
    return onGuiThread([&] {
        QString name = runFileDialog(r, QFileDialog::AcceptSave, QFileDialog::AnyFile);
        if (!name.isEmpty() && !r.defaultExt.isEmpty() &&
            !QFileInfo(name).fileName().contains(u'.'))
            name += u'.' + r.defaultExt;
        return name;
    });
}

QString TQtDialogResponder::SelectDirectory(const QString &title, const QString &start)
{
    return onGuiThread([&] {
        TFileDialogRequest r;
        r.title = title;
        r.initialDir = start;
        return runFileDialog(r, QFileDialog::AcceptOpen, QFileDialog::Directory);
    });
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

// The Qt side of the dialog, clipboard and printer seams: the message box's German
// buttons and the modal result of the one clicked, the file-dialog filter and the
// installation at program start.
#include "ui/QtServices.h"

#include "common/TestSupport.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QTranslator>
#include <QtGui/QClipboard>
#include <QtGui/QFileSystemModel>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct BoxSeen
{
    QString title;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows the message through the Qt responder and clicks the button with that caption
// (none: the box is closed with Escape).
int showAndClick(TMsgDlgType type, TMsgDlgButtons buttons, const QString &click, BoxSeen &seen)
{
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            seen.buttons << b->text();
            if (b->text() == click)
                target = b;
        }
        if (target)
            target->click();
        else
            box->reject();
    });
    TQtDialogResponder responder;
    return responder.Message(u"Text"_s, type, buttons, QString());
}

TEST(QtServicesTest, MessageBoxShowsGermanButtonsAndAnswersWithTheClickedOne)
{
    struct Case
    {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QString click;
        int expected;
        QString title;
        QMessageBox::Icon icon;
        QStringList captions; // in any order
    };
    const Case cases[] = {
        {mtConfirmation,
         mbYesNo,
         u"&Nein"_s,
         mrNo,
         u"Bestätigen"_s,
         QMessageBox::Question,
         {u"&Ja"_s, u"&Nein"_s}},
        {mtConfirmation,
         mbYesNoCancel,
         u"&Ja"_s,
         mrYes,
         u"Bestätigen"_s,
         QMessageBox::Question,
         {u"&Ja"_s, u"&Nein"_s, u"Abbrechen"_s}},
        {mtError, mbOK, u"OK"_s, mrOk, u"Fehler"_s, QMessageBox::Critical, {u"OK"_s}},
        {mtWarning,
         mbAbort | mbRetry | mbIgnore,
         u"&Wiederholen"_s,
         mrRetry,
         u"Warnung"_s,
         QMessageBox::Warning,
         {u"&Abbrechen"_s, u"&Wiederholen"_s, u"&Ignorieren"_s}},
        // no buttons asked for: OK
        {mtInformation, 0, u"OK"_s, mrOk, u"Information"_s, QMessageBox::Information, {u"OK"_s}},
        // closed without a click: Cancel where offered
        {mtConfirmation,
         mbOKCancel,
         QString(),
         mrCancel,
         u"Bestätigen"_s,
         QMessageBox::Question,
         {u"OK"_s, u"Abbrechen"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.captions.join(u',').toStdString());
        BoxSeen seen;
        EXPECT_EQ(showAndClick(c.type, c.buttons, c.click, seen), c.expected);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.icon, c.icon);
        QStringList shown = seen.buttons;
        QStringList wanted = c.captions;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
    }
}

// A worker asks through the seam; the box comes up on the GUI thread, which keeps serving
// events while it waits for the worker, and the worker gets the answer clicked there.
TEST(QtServicesTest, AMessageAskedForByAWorkerIsShownOnTheGuiThreadAndAnswered)
{
    TQtDialogResponder qtResponder;
    IDialogResponder *before = DialogResponder();
    SetDialogResponder(&qtResponder);
    const auto restore = qScopeGuard([before] { SetDialogResponder(before); });

    QString shownText;
    QThread *shownOn = nullptr;
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answerer.stop();
        shownText = box->text();
        shownOn = box->thread();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == u"&Nein"_s)
                b->click();
        }
    });
    answerer.start();

    int answer = -1;
    QThread *askedOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        askedOn = QThread::currentThread();
        answer = MessageDlg(u"Aus dem Hintergrund"_s, mtConfirmation, mbYesNo);
    }));
    worker->start();
    while (!worker->wait(10))
        QCoreApplication::processEvents();

    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(shownText, u"Aus dem Hintergrund"_s);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    EXPECT_NE(askedOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(answerer.isActive()) << "the box was never shown";
}

// How many dark pixels the box's text shows when the responder puts it up.
int darkPixelsOfShownText(const QString &text)
{
    int dark = -1;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        if (auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s)) {
            const QImage image = label->grab().toImage();
            dark = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
            }
        }
        box->reject();
    });
    TQtDialogResponder responder;
    responder.Message(text, mtConfirmation, mbYesNo, QString());
    return dark;
}

// The dots of a capital umlaut in the first line are drawn: a text with "Ü" shows more
// ink than the same text with "U", in a short box and in one whose first line wraps.
TEST(QtServicesTest, ACapitalUmlautInTheFirstLineKeepsItsDots)
{
    const QString texts[] = {
        u"Wollen Sie die Übergabe Nummer [549] rückgängig machen?"_s,
        u"Übergabe"_s,
        u"Änderungen an der Rechnung 4711 des Lieferanten Müller & Söhne "
        u"GmbH sind nicht gespeichert. Wollen Sie sie jetzt speichern?"_s,
    };
    for (const QString &withDots : texts) {
        SCOPED_TRACE(withDots.toStdString());
        QString without = withDots;
        without.replace(u"Ü"_s, u"U"_s).replace(u"Ä"_s, u"A"_s);
        const int inkWith = darkPixelsOfShownText(withDots);
        const int inkWithout = darkPixelsOfShownText(without);
        ASSERT_GT(inkWithout, 0);
        EXPECT_GE(inkWith - inkWithout, 2) << "the umlaut's dots are cut off";
    }
}

// A message is plain text: what looks like a tag is shown as it stands.
TEST(QtServicesTest, AMessageWithAnAngleBracketIsShownAsPlainText)
{
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        shown = box->text();
        box->reject();
    });
    TQtDialogResponder responder;
    responder.Message(u"<b>Alle</b> Firmen"_s, mtInformation, mbOK, QString());
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, u"<b>Alle</b> Firmen"_s);
}

TEST(QtServicesTest, FileFilterBecomesQtForm)
{
    const std::pair<QString, QString> cases[] = {
        {u"Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*"_s, u"Text (*.txt);;Alle Dateien (*.*)"_s},
        {u"Bilder|*.bmp;*.jpg"_s, u"Bilder (*.bmp *.jpg)"_s},
        {u"Berichte (*.mrd)"_s, u"Berichte (*.mrd)"_s}, // already Qt's form
        {QString(), QString()},
    };
    for (const auto &[filter, expected] : cases)
        EXPECT_EQ(QtFileFilter(filter), expected) << filter.toStdString();
}

TEST(QtServicesTest, InstallationReachesTheClipboardAndThePrintSystem)
{
    const auto restore = qScopeGuard([] {
        SetDialogResponder(&TestSupport::Responder());
        SetPrinterSelection(nullptr);
        Platform::SetClipboardHandler(
            [](const QString &text) { TestSupport::ClipboardText() = text; });
    });
    InstallQtServices();

    EXPECT_NE(dynamic_cast<TQtDialogResponder *>(DialogResponder()), nullptr);
    EXPECT_NE(dynamic_cast<TQtPrinterSelection *>(&PrinterSelection()), nullptr);
    Platform::SetClipboardText(u"Konto\t4711\r\nÄnderung"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Konto\t4711\r\nÄnderung"_s);
    EXPECT_TRUE(TestSupport::ClipboardText().isEmpty());
}

TEST(QtServicesTest, QtsOwnTextsAndTheCLocaleAreGerman)
{
    // The test main runs under LC_ALL=C.UTF-8, a system without a locale of its own.
    ASSERT_EQ(QLocale::system().language(), QLocale::C);
    const QLocale before;
    const auto restore = qScopeGuard([&before] {
        SetDialogResponder(&TestSupport::Responder());
        SetPrinterSelection(nullptr);
        Platform::SetClipboardHandler(
            [](const QString &text) { TestSupport::ClipboardText() = text; });
        QLocale::setDefault(before);
        const auto translators =
            QCoreApplication::instance()->findChildren<QTranslator *>(u"qtbase_de"_s);
        for (QTranslator *t : translators) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    InstallQtServices();
    InstallQtServices(); // once is enough

    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), u"&Rückgängig"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator *>(u"qtbase_de"_s).size(), 1);
    EXPECT_EQ(QLocale().decimalPoint(), u","_s);
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), u"1.234,50"_s);
}

// A file dialog without a start folder opens in the user's home folder, then in the folder
// last confirmed; its texts are German and its date column is wide enough for a date.
TEST(QtServicesTest, FileDialogsStartInTheUsersOrTheLastFolderAndSpeakGerman)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    ASSERT_TRUE(translator->load(QLocale(QLocale::German), u"qtbase"_s, u"_"_s,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(translator);
    const auto restore = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });
    const QString folder = TestSupport::FreshDir(u"filedialog"_s);
    QFile file(folder + u"/a.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Seen
    {
        QString directory, acceptText;
        int dateWidth = 0;
    };
    // looks at the open dialog, then picks the file (or cancels without one)
    const auto showAndPick = [](const QString &pick, Seen &seen) {
        QTimer::singleShot(0, [&seen, pick] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            seen.directory = dialog->directory().absolutePath();
            seen.acceptText = dialog->labelText(QFileDialog::Accept);
            if (auto *view = dialog->findChild<QTreeView *>(u"treeView"_s))
                seen.dateWidth = view->header()->sectionSize(3);
            if (pick.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(pick);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, virtually
        });
    };
    TQtDialogResponder responder;
    TFileDialogRequest request;
    request.title = u"Öffnen"_s;
    request.filter = u"Text|*.txt"_s;

    Seen first;
    showAndPick(folder + u"/a.txt"_s, first);
    EXPECT_EQ(QFileInfo(responder.OpenFileName(request)).fileName(), u"a.txt"_s);
    EXPECT_EQ(first.directory, QDir::home().absolutePath());
    EXPECT_EQ(first.acceptText, u"&Öffnen"_s);
    EXPECT_GE(first.dateWidth, 140);

    Seen second;
    showAndPick(QString(), second);
    EXPECT_TRUE(responder.OpenFileName(request).isEmpty());
    EXPECT_EQ(second.directory, QDir(folder).absolutePath()) << "the folder used last";

    Seen third;
    request.initialDir = u"/nowhere/at/all"_s;
    showAndPick(QString(), third);
    EXPECT_TRUE(responder.SaveFileName(request).isEmpty());
    EXPECT_EQ(third.directory, QDir(folder).absolutePath()) << "a missing start folder";
}

// The file dialog lists a file's date and size in the program's German form ("17.12.26
// 10:15", "1,5 kB") under its German headings, also where the system has no locale of its
// own (the tests run under C).
TEST(QtServicesTest, FileDialogsShowDatesAndSizesInGerman)
{
    ASSERT_EQ(QLocale::system().language(), QLocale::C);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    const QString folder = TestSupport::FreshDir(u"filedialog-dates"_s);
    QFile file(folder + u"/Bilanz.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(1536, 'x'));
    file.close();
    // dated once written (closing a written file dates it anew)
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QDateTime stamp(QDate(2026, 12, 17), QTime(10, 15));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    QString date, size;
    QTimer::singleShot(0, [&date, &size] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        auto *view = dialog->findChild<QTreeView *>(u"treeView"_s);
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!view || !model) {
            ADD_FAILURE() << "no list of files";
            dialog->reject();
            return;
        }
        // read once the folder is listed (the model lists it in the background)
        const auto read = [dialog, view, model, &date, &size] {
            const QModelIndex name =
                model->index(dialog->directory().absoluteFilePath(u"Bilanz.txt"_s));
            if (!name.isValid())
                return false;
            const QAbstractItemModel *shown = view->model();
            QModelIndex row = name;
            if (auto *proxy = qobject_cast<const QAbstractProxyModel *>(shown))
                row = proxy->mapFromSource(name);
            size = shown->index(row.row(), 1, row.parent()).data().toString();
            date = shown->index(row.row(), 3, row.parent()).data().toString();
            dialog->reject();
            return true;
        };
        if (!read())
            QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [read] { read(); });
    });
    TQtDialogResponder responder;
    TFileDialogRequest request;
    request.title = u"Öffnen"_s;
    request.filter = u"Text|*.txt"_s;
    request.initialDir = folder;
    EXPECT_TRUE(responder.OpenFileName(request).isEmpty());
    EXPECT_EQ(date, u"17.12.26 10:15"_s) << date.toStdString();
    EXPECT_EQ(size, u"1,5 kB"_s) << size.toStdString();
}

} // namespace

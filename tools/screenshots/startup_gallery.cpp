// Renders the windows of a program's start offscreen into PNG files, so their look can
// be checked without a display:  startup_gallery <folder> [name ...]
//
// Each window is one entry in galleryEntries(); without names all are rendered.
#include "foundation/forms/uSplash.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/forms/ufMORVEKlogin.h"
#include "foundation/uRegistry.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/forms/ufFirmenauswahl.h"
#include "screenshots/GalleryFrame.h"

#include <QtCore/QDir>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct GalleryEntry
{
    QString name; // file name without ".png"
    std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<GalleryEntry> galleryEntries()
{
    std::vector<GalleryEntry> entries;
    entries.push_back({QStringLiteral("splash"), [] {
                           auto splash = std::make_unique<TfSplash>();
                           splash->SetTitle(QStringLiteral("Lumerantis"));
                           splash->SetStatus(
                               QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
                           return std::unique_ptr<QWidget>(std::move(splash));
                       }});
    entries.push_back({QStringLiteral("about"), [] {
                           auto about = std::make_unique<TfAbout>();
                           about->AddItem(QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
                                          QStringLiteral("Oberflächenbibliothek"));
                           about->AddItem(QStringLiteral("Betriebssystem"),
                                          QSysInfo::productVersion(),
                                          QSysInfo::prettyProductName());
                           return std::unique_ptr<QWidget>(std::move(about));
                       }});
    entries.push_back({QStringLiteral("login"),
                       [] { return std::unique_ptr<QWidget>(std::make_unique<TfMORVEKlogin>()); }});
    // A refused login: the user list is empty here, so every check fails.
    entries.push_back({QStringLiteral("login-error"), [] {
                           auto login = std::make_unique<TfMORVEKlogin>();
                           login->findChild<QLineEdit *>(QStringLiteral("edUser"))
                               ->setText(QStringLiteral("MEIER"));
                           login->findChild<QLineEdit *>(QStringLiteral("edPassword"))
                               ->setText(QStringLiteral("geheim"));
                           login->CheckPassword(nullptr);
                           return std::unique_ptr<QWidget>(std::move(login));
                       }});
    entries.push_back({QStringLiteral("firmenauswahl"), [] {
                           // The dialog keeps a pointer to the list: it lives with the process.
                           static TFirmenList companies;
                           if (companies.Count() == 0) {
                               const QString names[] = {QStringLiteral("Brenner Metallbau"),
                                                        QStringLiteral("Hofmann Elektrotechnik KG"),
                                                        QStringLiteral("Schäfer Holzhandel")};
                               int number = 0;
                               for (const QString &name : names) {
                                   auto item = std::make_unique<TFirmenListItem>();
                                   item->Firmennummer = ++number;
                                   item->Bezeichnung = name;
                                   companies.Add(std::move(item));
                               }
                           }
                           return std::unique_ptr<QWidget>(std::make_unique<TfFirmenauswahl>(
                               nullptr, companies.ItemOf(2), false, 18, varFiBu, &companies));
                       }});
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumerant"));
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: startup_gallery <folder> [name ...]\n");
        return 2;
    }
    const QString folder = args.first();
    const QStringList wanted = args.mid(1);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    // Settings go to a throw-away folder: rendering must not touch the user's files.
    QTemporaryDir scratch;
    TRegistrySetup setup;
    setup.ProgramName = QStringLiteral("Lumerant");
    setup.ProgramDir = scratch.path();
    setup.ConfigDir = scratch.path();
    setup.AppDataDir = scratch.path();
    setup.UserName = QStringLiteral("demo");
    InitRegistry(setup);

    int written = 0;
    for (const GalleryEntry &entry : galleryEntries()) {
        if (!wanted.isEmpty() && !wanted.contains(entry.name))
            continue;
        std::unique_ptr<QWidget> window = entry.make();
        window->show();
        QApplication::processEvents();
        const QString file = folder + u'/' + entry.name + QStringLiteral(".png");
        if (!withFrame(window.get(), window->grab().toImage()).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        ++written;
    }
    ResetRegistry();
    if (written == 0) {
        std::fprintf(stderr, "no window of that name\n");
        return 1;
    }
    return 0;
}

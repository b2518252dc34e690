// Renders the windows of a program's start offscreen into PNG files, so their look can
// be checked without a display:  startup_gallery <folder> [name ...]
//
// Each window is one entry in galleryEntries(); without names all are rendered.
#include "GalleryRun.h"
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

// Supplies factories for the start windows, each returning a window already in the state to be
// pictured: splash, about box, login before and after a refused check, and company selection. main
// sets up the offscreen platform, the application, the arguments and settings in a temporary
// folder, in that order. It then passes the factories through WindowPictures to
// WriteGalleryEntries, whose result becomes the exit code. The company list is static and outlives
// the window that points to it; the other windows need no data kept here.
std::vector<GalleryWindow> galleryEntries()
{
    std::vector<GalleryWindow> entries;
    entries.push_back({QStringLiteral("splash"), [] {
                           auto splash = std::make_unique<TfSplash>();
                           splash->SetTitle(QStringLiteral("Lumerantis"));
                           splash->SetStatus(
                               QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
                           // The factory type returns a QWidget pointer, so ownership of the
                           // concrete window is handed over to the caller here.
                           return std::unique_ptr<QWidget>(std::move(splash));
                       }});
    entries.push_back({QStringLiteral("about"), [] {
                           auto about = std::make_unique<TfAbout>();
                           // qVersion() gives the Qt library loaded at run time, and the next row
                           // comes from the machine, so this picture can differ between computers.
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
                           // The lookups are dereferenced directly, so edUser and edPassword must
                           // exist in the form under these names.
                           login->findChild<QLineEdit *>(QStringLiteral("edUser"))
                               ->setText(QStringLiteral("MEIER"));
                           login->findChild<QLineEdit *>(QStringLiteral("edPassword"))
                               ->setText(QStringLiteral("geheim"));
                           // Called directly instead of through a button, before the window is
                           // shown, so the picture has the state left by the failed check.
                           login->CheckPassword(nullptr);
                           return std::unique_ptr<QWidget>(std::move(login));
                       }});
    entries.push_back({QStringLiteral("firmenauswahl"), [] {
                           // The dialog keeps a pointer to the list: it lives with the process.
                           static TFirmenList companies;
                           // The static list survives between calls; without this test a second
                           // call would add the same three companies again.
                           if (companies.Count() == 0) {
                               const QString names[] = {QStringLiteral("Brenner Metallbau"),
                                                        QStringLiteral("Hofmann Elektrotechnik KG"),
                                                        QStringLiteral("Schäfer Holzhandel")};
                               int number = 0;
                               for (const QString &name : names) {
                                   auto item = std::make_unique<TFirmenListItem>();
                                   // Incremented before use, so the numbers start at 1: Brenner
                                   // gets 1, Hofmann 2 and Schäfer 3.
                                   item->Firmennummer = ++number;
                                   item->Bezeichnung = name;
                                   // The list takes over the item, so item must not be used after
                                   // this.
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
    // Has to precede QApplication, which picks its platform on construction; a value set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumerant"));
    GalleryArgs gallery;
    // A returned code ends the program here, before the temporary folder and the settings exist.
    if (const std::optional<int> code = ReadGalleryArgs("startup_gallery", gallery))
        return *code;
    // Settings go to a throw-away folder: rendering must not touch the user's files.
    QTemporaryDir scratch;
    TRegistrySetup setup;
    setup.ProgramName = QStringLiteral("Lumerant");
    // One folder serves for program, configuration and application data, and it disappears with
    // scratch at the end of main.
    setup.ProgramDir = scratch.path();
    setup.ConfigDir = scratch.path();
    setup.AppDataDir = scratch.path();
    setup.UserName = QStringLiteral("demo");
    // Comes before the factories run, so windows are built against the demo settings.
    InitRegistry(setup);

    const int code = WriteGalleryEntries(gallery, WindowPictures(galleryEntries()));
    // Runs after the pictures are written and before scratch is destroyed at the end of main.
    ResetRegistry();
    return code;
}

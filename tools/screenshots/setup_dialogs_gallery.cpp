// Renders the pages of the data-source set-up wizard and the small set-up dialogs
// offscreen into PNG files:  setup_dialogs_gallery <folder> [name ...]
//
// ODBC and the settings live in a throw-away folder with sample data sources, so the
// pictures never show (or touch) the machine's own.
#include "GalleryRun.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/forms/OdbcKeysDialog.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/ufDSNEntryDlg.h"
#include "foundation/forms/ufDatanbaseNameEntryDlg.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uVisionObj.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "screenshots/GalleryFrame.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Puts set-up windows into prepared states and turns them into named pictures through the shared
// gallery helpers. main first points the ODBC environment and the settings at one temporary folder
// and creates sample data sources there; the windows are built after that. Two lists feed the
// output: factories that return a filled window, which WindowPictures converts, and refusal
// entries that press OK while one file cannot be read and return a finished image. The windows are
// filled through child widgets looked up by object name, so those names tie this code to the
// forms.
template <typename T> T *child(QWidget *form, const QString &name)
{
    return form->findChild<T *>(name);
}

// Tries a line edit first and a label only if there is none. A name that matches neither is
// skipped without a message, so a renamed field shows up only as missing sample text in the
// picture.
void setText(QWidget *form, const QString &name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(form, name))
        edit->setText(text);
    else if (auto *label = child<QLabel>(form, name))
        label->setText(text);
}

// The pictures show one page each; the wizard itself moves only with its buttons.
std::unique_ptr<QWidget> wizardOn(int page, TDatasourceType type,
                                  const std::function<void(QWidget *)> &fill = {})
{
    // The dialog has no parent, so the returned pointer is its only owner.
    auto dlg = std::make_unique<TfDSNDlg>(nullptr, u"MORVEK software AG\\Lumerant"_s,
                                          u"MORVEK software AG\\Mandanten"_s);
    // The type is selected before the fill callback runs, so sample texts are written last and
    // stay as given.
    dlg->SelectDriverType(type);
    // The page stack and the tab bar are set separately and must get the same index, or the
    // highlighted tab would not match the page shown.
    child<QStackedWidget>(dlg.get(), u"PageControl1"_s)->setCurrentIndex(page);
    child<QTabBar>(dlg.get(), u"tabsPages"_s)->setCurrentIndex(page);
    // No button moved the wizard here, so the button states are set by hand: page 0 disables
    // btPrev, and page PageCount - 1 disables btNext. These lookups are dereferenced directly, so
    // the form must contain the names.
    child<QWidget>(dlg.get(), u"btPrev"_s)->setEnabled(page > 0);
    child<QWidget>(dlg.get(), u"btNext"_s)->setEnabled(page < TfDSNDlg::PageCount - 1);
    // The default argument is an empty std::function; calling one throws, hence the test.
    if (fill)
        fill(dlg.get());
    return dlg;
}

std::vector<GalleryWindow> galleryEntries()
{
    // Each entry holds a factory, so no window is built while the list is filled. The lambdas
    // capture nothing and stay valid after this function returns.
    std::vector<GalleryWindow> entries;
    entries.push_back({u"dsn_1_datenquelle"_s, [] { return wizardOn(0, dtTransoft); }});
    entries.push_back({u"dsn_1_neue_datenquelle"_s, [] {
                           return wizardOn(0, dtMSSQL, [](QWidget *w) {
                               // The typed name differs from the three sample sources main
                               // creates, so it stands for a new one. setEditText works only on an
                               // editable combo box.
                               auto *cb = child<QComboBox>(w, u"cbDSN"_s);
                               cb->setEditText(u"KardoSQL"_s);
                               // The label is shown explicitly, so the picture does not depend on
                               // the dialog reacting to the text above.
                               child<QLabel>(w, u"lbNewDSN"_s)->setVisible(true);
                           });
                       }});
    entries.push_back({u"dsn_2_zugangsdaten"_s, [] {
                           return wizardOn(1, dtMSSQL, [](QWidget *w) {
                               setText(w, u"edUser"_s, u"buchhaltung"_s);
                               setText(w, u"edPassword"_s, u"geheim"_s);
                           });
                       }});
    entries.push_back({u"dsn_3_mandant_transoft"_s, [] {
                           return wizardOn(2, dtTransoft, [](QWidget *w) {
                               setText(w, u"edMORVEKPfad"_s, u"/srv/morvek/"_s);
                               setText(w, u"edPath"_s, u"\\srv\\morvek\\Mandant001"_s);
                           });
                       }});
    entries.push_back({u"dsn_3_mandant_mssql"_s, [] {
                           return wizardOn(2, dtMSSQL, [](QWidget *w) {
                               setText(w, u"edMORVEKPfad"_s, u"/srv/morvek/"_s);
                               setText(w, u"edServer"_s, u"MainServer"_s);
                               setText(w, u"edDatabaseName"_s, u"Kardo"_s);
                           });
                       }});
    entries.push_back({u"dsn_4_test"_s, [] {
                           return wizardOn(3, dtTransoft, [](QWidget *w) {
                               // The log is written in directly instead of coming from a test run,
                               // so the picture needs no reachable data source.
                               child<QPlainTextEdit>(w, u"Memo1"_s)
                                   ->setPlainText(
                                       u"Eine Verbindung zu Datenquelle wurde hergestellt.\n"
                                       u"  Gefundene Tabellen: 42\n\nSQL-Test:\n"
                                       u"  FBFIR ...geöffnet\n"
                                       u"Die Tabelle konnte per SELECT geöffnet werden.\n\n"
                                       u"Test erfolgreich!"_s);
                           });
                       }});
    entries.push_back({u"dsn_5_benchmark"_s, [] {
                           return wizardOn(4, dtTransoft, [](QWidget *w) {
                               setText(w, u"edSelectBenchPath"_s, u"/srv/morvek/"_s);
                               // The figures are chosen to fit together: 9,98 divided by 0,41 is
                               // about 24,34. Keep that when changing one of them.
                               setText(w, u"lbWriteMB"_s, u"9,98"_s);
                               setText(w, u"lbWriteTime"_s, u"0,41"_s);
                               setText(w, u"lbWriteRate"_s, u"24,34"_s);
                               setText(w, u"lbReadMB"_s, u"6,55"_s);
                               setText(w, u"lbReadTime"_s, u"0,05"_s);
                               setText(w, u"lbReadRate"_s, u"131,07"_s);
                               setText(w, u"lbPause"_s, u"0,0"_s);
                               auto *bar = child<QProgressBar>(w, u"pbBench"_s);
                               bar->setVisible(true);
                               // The range comes first because a progress bar ignores values
                               // outside it; 67 of 195 fills about a third.
                               bar->setRange(0, 195);
                               bar->setValue(67);
                           });
                       }});
    entries.push_back({u"odbc_keys"_s, [] {
                           return std::unique_ptr<QWidget>(
                               std::make_unique<TfOdbcKeysDlg>(nullptr, u"Reporting"_s));
                       }});
    entries.push_back({u"database_name_entry"_s, [] {
                           auto dlg = std::make_unique<TfDatabaseNameEntryDlg>(nullptr, 3);
                           dlg->SetText(u"MainServer.Kardo"_s);
                           // Ownership moves into a base class pointer; deleting through it works
                           // because QWidget has a virtual destructor.
                           return std::unique_ptr<QWidget>(std::move(dlg));
                       }});
    entries.push_back(
        {u"dsn_entry"_s,
         [] { return std::unique_ptr<QWidget>(std::make_unique<TfDSNEntryDlg>(nullptr, 3)); }});
    return entries;
}

// The reads of the named file are broken off (as on a dead network share) while it lives.
class BrokenReads
{
public:
    // Setting a hook returns the one it replaces, which is kept for the destructor. Nested objects
    // must therefore end in reverse order. The lambda holds its own copy of the file name.
    explicit BrokenReads(const QString &file)
        : m_previous(Platform::SetReadFileHook([file](const QString &name) {
              // The comparison is by exact text, so the path must be spelled as the reading code
              // passes it; other files get a default fault object.
              return name == file ? Platform::TReadFault{false, 100} : Platform::TReadFault();
          }))
    {}
    ~BrokenReads() { Platform::SetReadFileHook(m_previous); }
    // A copy would put the earlier hook back a second time, possibly over a newer one.
    BrokenReads(const BrokenReads &) = delete;
    BrokenReads &operator=(const BrokenReads &) = delete;

private:
    Platform::TReadHook m_previous;
};

// What the user sees when a change is refused: the window with the message its OK gave.
QImage refusalOf(QWidget *window, const QString &file, const std::function<void()> &ok)
{
    // Stands in as the dialog responder during the OK, so that the message text can be read back
    // afterwards.
    TRecordingResponder messages;
    IDialogResponder *before = DialogResponder();
    SetDialogResponder(&messages);
    {
        // The inner block ends the broken reads right after the OK, before the picture is drawn.
        const BrokenReads broken(file);
        ok();
    }
    // Must happen before this function returns, because the responder set above is a local object.
    SetDialogResponder(before);
    // Only the first message is pictured; if none was recorded, the placeholder text appears
    // instead.
    return WithMessageBox(window, QMessageBox::Critical, u"Fehler"_s,
                          messages.Texts().value(0, u"(keine Meldung)"_s));
}

// The refusals of a change whose file cannot be read whole: the wizard's OK over the program's
// settings file, the key editor's OK over the data-source file.
std::vector<GalleryEntry> refusalEntries()
{
    std::vector<GalleryEntry> entries;
    // These entries return an image rather than a window, so the dialog can be destroyed when the
    // lambda ends.
    entries.push_back({u"dsn_ok_datei_unlesbar"_s, [] {
                           std::unique_ptr<QWidget> dlg = wizardOn(3, dtTransoft);
                           auto *ok = child<QPushButton>(dlg.get(), u"btOK"_s);
                           // click() does nothing on a disabled button, so the button is enabled
                           // first.
                           ok->setEnabled(true);
                           return refusalOf(dlg.get(), IniFileName(), [ok] { ok->click(); });
                       }});
    entries.push_back(
        {u"odbc_keys_datei_unlesbar"_s, [] {
             TfOdbcKeysDlg dlg(nullptr, u"Reporting"_s);
             auto *table = child<QTableWidget>(&dlg, u"tblKeys"_s);
             // Column 0 holds the key and column 1 its value. Changing StepAPI means OK is pressed
             // on an edited table; without such a row the table stays as loaded.
             for (int r = 0; r < table->rowCount(); ++r)
                 if (table->item(r, 0)->text() == u"StepAPI"_s)
                     table->item(r, 1)->setText(u"0"_s);
             // Reads back the path main put into ODBCINI, so the fault hits the sample file.
             const QString file = QFile::decodeName(qgetenv("ODBCINI"));
             return refusalOf(&dlg, file, [&dlg] { child<QPushButton>(&dlg, u"btOK"_s)->click(); });
         }});
    return entries;
}

// Falls back to the bare file name when no library is found, so the driver entry is never left
// blank.
QString findDriver(const char *file)
{
    const QString path = FindOdbcDriverLibrary(QString::fromLatin1(file));
    return path.isEmpty() ? QString::fromLatin1(file) : path;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication reads this variable when constructed, so it is set first; a platform chosen by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The folder is removed when main ends, on the early return too. It is declared before the
    // application and so outlives it.
    QTemporaryDir scratch;
    const QByteArray dir = QFile::encodeName(scratch.path());
    // unixODBC takes ODBCSYSINI as the folder holding odbcinst.ini and ODBCINI as the full path of
    // the user's data-source file.
    qputenv("ODBCSYSINI", dir);
    qputenv("ODBCINI", dir + "/odbc.ini");
    {
        // The block closes the file, and so flushes it, before later code can read the driver
        // list.
        QFile inst(scratch.path() + u"/odbcinst.ini"_s);
        if (inst.open(QIODevice::WriteOnly))
            inst.write((u"[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver="_s +
                        findDriver("libsqlite3odbc.so") + u"\n\n[MariaDB Unicode]\nDriver="_s +
                        findDriver("libmaodbc.so") + u"\n"_s)
                           .toUtf8());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Lumerant"_s);
    GalleryArgs gallery;
    if (const std::optional<int> code = ReadGalleryArgs("setup_dialogs_gallery", gallery))
        return *code;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    // The three folders are the same scratch folder, so files placed relative to them stay inside
    // it.
    setup.ProgramDir = scratch.path();
    setup.ConfigDir = scratch.path();
    setup.AppDataDir = scratch.path();
    setup.UserName = u"demo"_s;
    InitRegistry(setup);
    QString dictionary;
    try {
        // An exception skips the remaining samples but does not stop the program; the pictures
        // then show whatever was created before it.
        CreateTransoftDSN(u"Reporting"_s, u"Mandantendaten"_s, dictionary, scratch.path(), false);
        CreateTransoftDSN(u"Mandant003"_s, u"Mandant 3"_s, dictionary, scratch.path(), false);
        CreateMySQLDSN(u"KardoMySQL"_s, u"Kardo auf MariaDB"_s, u"127.0.0.1"_s, u"kardo"_s);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sample data sources: %s\n", qPrintable(ExceptionText(e)));
    }
    SetServerDirectory(u"/srv/morvek/"_s);
    SetCurrentMandant(1);
    // Names the first sample source, so the current data source is one that exists in the scratch
    // folder.
    SetCurrentDatasourceName(u"Reporting"_s);
    SetCurrentDatasourceType(dtTransoft);

    std::vector<GalleryEntry> entries = WindowPictures(galleryEntries());
    // The temporary list lives until the loop ends, so its entries can be moved out. The refusals
    // follow the plain windows.
    for (GalleryEntry &entry : refusalEntries())
        entries.push_back(std::move(entry));
    // The result is kept so that ResetRegistry still runs, while the scratch folder exists.
    const int code = WriteGalleryEntries(gallery, entries);
    ResetRegistry();
    return code;
}

#pragma once

// The wizard "Datenquelleneinstellung": which ODBC data source and kind of database hold
// the client's data, with which database login, where the suite's server directory and
// the client's data lie. It can create a missing data source, test the connection and
// measure the disk throughput of a folder.
//
// Main thread only.

#include "foundation/uSQL.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QWidget;

// The services of the user-interface layer that these set-up forms use when the program
// provides them (the forms work without them): control locking, keyboard navigation and
// the translator. Set once at program start.
struct TSetupFormHooks
{
    // Applies a lock state (the numbering of TLock: 0 lockNone, 1 lockDisabled, ...).
    std::function<void(QWidget *control, int lock)> LockField;
    // Attaches keyboard navigation: okKey (a Qt key, the forms use F3) presses the OK
    // button; captureEsc lets Escape close the form.
    std::function<void(QDialog *form, int okKey, bool captureEsc)> AttachKeybNav;
    // Attaches the translator to a form.
    std::function<void(QDialog *form)> AttachTranslator;
};
TSetupFormHooks &SetupFormHooks();

constexpr int lockStateNone = 0;     // TLock lockNone
constexpr int lockStateDisabled = 1; // TLock lockDisabled

// Wires the hooks (or the built-in keyboard fallback) into a set-up form.
void ApplySetupFormHooks(QDialog *form, int okKey, bool captureEsc);

class TfDSNDlg : public QDialog
{
    Q_OBJECT

public:
    // Page indexes of the wizard.
    enum TPage { pgDatasource, pgLogin, pgMandant, pgTest, pgBenchmark, PageCount };

    // pRegKey: the program's settings section; pRegMan: the clients section.
    TfDSNDlg(QWidget *AOwner, const QString &pRegKey, const QString &pRegMan);
    ~TfDSNDlg() override;

    // Shows the wizard modally. When the user gave up ("Abbrechen" answered with Yes),
    // raises EProgramExit(0) once the window has closed.
    int exec() override;

    QString RegKey() const;
    QString RegMan() const;
    QString User() const;
    QString Password() const;
    QString MandantenPath() const;
    bool sm_BenchRunning() const;
    bool GaveUp() const;

    int ActivePageIndex() const;
    // The server directory as the user left it (the caller takes it over).
    QString ServerDirectoryText() const;
    // Selects the driver entry of a kind and applies it (none when the kind is not offered).
    void SelectDriverType(TDatasourceType type);
    // The kind of the chosen driver entry; dtUnknown when none is chosen.
    TDatasourceType SelectedDriverType() const;

    // The OK button's work: save everything.
    void SaveSettings();
    // Button actions, also for the program's own menus and for tests.
    void Next();
    void Prev();
    void RunConnectionTest();
    void OpenDriverSettings();
    void StartOrStopBench();
    void ShowDetectedMandantenPaths();
    // The server-directory check; withSender false after choosing a folder with its button.
    bool CheckServerDirectory(bool withSender);

    // The measurement's pause between writing and reading (25 steps of 200 ms).
    void SetBenchPause(int steps, int stepMilliseconds);
    // Starts the help viewer; the default runs the system's viewer on the help file and
    // returns an error text when that fails (empty on success).
    using THelpStarter = std::function<QString(int helpContext, const QString &helpFile)>;
    void SetHelpStarter(THelpStarter starter);

    // The file the wizard's help opens (setting "Hilfedatei" of "Allgemein").
    static QString HelpFileName();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void accept() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

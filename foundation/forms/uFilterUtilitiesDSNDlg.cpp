/*
 * Runs a five-page wizard that settles how the program reaches a client's data: data source and
 * driver, login, server directory and client path, connection test, disk measurement. Next calls
 * the leave function of the current page, which checks the input and moves it into the current
 * settings or into members of Private; SaveSettings later writes these to the settings and the
 * ODBC data source. OK is disabled until a connection test has run or a measurement has created
 * its file. The chosen driver decides which fields are locked and which client panel shows. Giving
 * up sets a flag that exec turns into EProgramExit.
 */
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"

#include "foundation/forms/OdbcKeysDialog.h"

#include "foundation/DiskThroughput.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "foundation/utFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTab = u"\t"_s;

// An index into kBenchSizes, used for the preselection and as fallback when no size is selected.
constexpr int kDefaultBenchSizeIndex = 3; // "10 MB"
constexpr int kHelpContextDSN = 10001;
constexpr int kHelpContextDriver = 10002;

// One line of the driver list. The type is stored as item data of the combo box, so code finds an
// entry by type and does not depend on its position.
struct TDriverEntry
{
    const char16_t *text;
    TDatasourceType type;
};
// Sorted by text, as the list shows them.
constexpr TDriverEntry kDrivers[] = {
    {u"DB2", dtDB2},
    {u"Informix-OnLine", dtInformix},
    {u"Microsoft SQL-Server", dtMSSQL},
    {u"MySQL", dtMySQL},
    {u"ORACLE (SQL Link Driver)", dtOracleNative},
    {u"ORACLE SQL-Server", dtORACLE},
    {u"Transoft U/SQL ODBC", dtTransoft},
    {u"Transoft U/SQL ODBC Server", dtTransoftServer},
};

// The sizes are decimal, 1 MB being 1000000 bytes, which agrees with the divisor in showFigures.
struct TBenchSize
{
    const char16_t *text;
    qint64 bytes;
};
constexpr TBenchSize kBenchSizes[] = {
    {u"1 MB", 1000000},   {u"2 MB", 2000000},   {u"5 MB", 5000000},     {u"10 MB", 10000000},
    {u"20 MB", 20000000}, {u"50 MB", 50000000}, {u"100 MB", 100000000},
};

// Accepts either separator at the end. An empty path stays empty; with a slash added it would turn
// into the root directory.
QString withSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

// The name under which a client's path is stored; the number is padded to three digits, so client
// 7 gives "Pfad: Mandant 007".
QString clientKey(int mandant)
{
    return Format(u"Pfad: Mandant %3.3d"_s, {mandant});
}

// A name the driver manager can store and connect to: at most 32 characters, plain ASCII
// (the wide-character connect cannot find names with umlauts) and none of the characters
// that ODBC reserves in data-source names.
bool isUsableDsnName(const QString &name)
{
    // An empty name would pass these tests; leaveDatasourcePage asks only about names that are not
    // empty.
    if (name.size() > 32)
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || u"[]{}(),;?*=!@\\"_s.contains(c))
            return false;
    }
    return true;
}

QString sysErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Runs the event loop for ms milliseconds.
void serveEventsFor(int ms)
{
    // A nested event loop instead of a sleep: the dialog keeps painting, and a click on the stop
    // button gets through during the pause.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QLabel *dsnCaptionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A caption whose mnemonic focuses the field.
QLabel *buddyLabel(const QString &text, QWidget *buddy)
{
    // The buddy must already have its parent, because the label is placed on the same one.
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

QPushButton *folderButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(u"..."_s, parent);
    button->setObjectName(name);
    button->setToolTip(u"Verzeichnis auswählen"_s);
    // Keeps Return from opening the folder choice while this button has the focus.
    button->setAutoDefault(false);
    button->setFixedWidth(32);
    return button;
}

} // namespace

// ---- hooks -----------------------------------------------------------------------------

TSetupFormHooks &SetupFormHooks()
{
    // One set for the whole program, created on first use. ApplySetupFormHooks reads it while a
    // dialog is being constructed, so hooks set afterwards do not reach that dialog's navigation
    // or translation.
    static TSetupFormHooks hooks;
    return hooks;
}

void ApplySetupFormHooks(QDialog *form, int okKey, bool captureEsc)
{
    // Finds the OK button by the object name "btOK", so the form must have built its buttons
    // before this call. A form without such a button simply gets no tool tip, and okKey 0 means
    // that no key stands for OK.
    TSetupFormHooks &hooks = SetupFormHooks();
    if (hooks.AttachTranslator)
        hooks.AttachTranslator(form);
    // The OK button names its key; with the navigation Return only moves on, which a user
    // of other programs does not expect.
    auto *ok = form->findChild<QPushButton *>(u"btOK"_s);
    // A tool tip the form has set itself is kept.
    if (ok && okKey != 0 && ok->toolTip().isEmpty()) {
        QString tip = u"Bestätigen mit "_s + QKeySequence(okKey).toString(QKeySequence::NativeText);
        if (hooks.AttachKeybNav)
            tip += u" (die Eingabetaste springt zum nächsten Feld)"_s;
        ok->setToolTip(tip);
    }
    if (hooks.AttachKeybNav) {
        hooks.AttachKeybNav(form, okKey, captureEsc);
        return;
    }
    // Without the navigation component the OK key still presses OK.
    if (okKey != 0) {
        // The shortcut belongs to the form and goes with it. The button is looked up again on each
        // press, and its state is tested then: in the wizard the key has no effect while OK is
        // still disabled.
        auto *shortcut = new QShortcut(QKeySequence(okKey), form);
        QObject::connect(shortcut, &QShortcut::activated, form, [form] {
            auto *ok = form->findChild<QPushButton *>(u"btOK"_s);
            if (ok && ok->isEnabled() && ok->isVisible())
                ok->click();
        });
    }
}

namespace {

void lockControl(QWidget *control, int lock)
{
    // An installed hook decides alone how a lock looks. Without one, any state other than
    // lockStateNone disables the control.
    if (SetupFormHooks().LockField) {
        SetupFormHooks().LockField(control, lock);
        return;
    }
    control->setEnabled(lock == lockStateNone);
}

} // namespace

// ---- the wizard --------------------------------------------------------------------------

struct TfDSNDlg::Private
{
    // The dialog itself; set before build, which uses it as parent and as receiver of the
    // connections.
    TfDSNDlg *q = nullptr;
    QString regKey;
    QString regMan;
    // Login as taken over by leaveLoginPage. While both are empty, SaveSettings leaves the stored
    // login alone; the fields may show a login that has not been taken over yet.
    QString user;
    QString password;
    // Where the client's data are, in a form that depends on the driver: a folder,
    // "server.database", a TNS name or a data source. Set by leaveMandantPage.
    QString mandantenPath;
    // While true, closing, OK and Cancel are refused, because runBench is still on the call stack.
    bool benchRunning = false;
    // Set by a second click on the measurement button and polled through the observer.
    bool benchStop = false;
    // The user confirmed leaving without enough settings; exec reads it after the dialog has
    // closed.
    bool gaveUp = false;
    bool saved = false; // SaveSettings ran
    // Guards CheckServerDirectory against being entered again through the focus changes it causes.
    bool checkingServer = false;
    // Handed to TDiskThroughput::Run as number of steps and step length: 25 steps of 200 ms make 5
    // seconds.
    int pauseSteps = 25;
    int pauseStepMs = 200;
    // Returns an error text, or an empty string on success.
    THelpStarter helpStarter;
    // The connection of the test page; RunConnectionTest closes it again at the end of each run.
    TDatabase database;

    QTabBar *tabs = nullptr;
    QStackedWidget *pages = nullptr;
    QPushButton *btPrev = nullptr;
    QPushButton *btNext = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

    // page 0
    QComboBox *cbDSN = nullptr;
    QLabel *lbNewDSN = nullptr;
    QComboBox *cbDriver = nullptr;
    // page 1
    QLineEdit *edUser = nullptr;
    QLineEdit *edPassword = nullptr;
    // page 2
    QLineEdit *edMORVEKPfad = nullptr;
    QPushButton *sbSelectServerPath = nullptr;
    QLabel *lbMandant = nullptr;
    QWidget *pnlTransoft = nullptr;
    QLineEdit *edPath = nullptr;
    QPushButton *btMandantenPfade = nullptr;
    QWidget *pnlTransoftSrv = nullptr;
    QComboBox *cbDSN2 = nullptr;
    QWidget *pnlMSSQL = nullptr;
    QLineEdit *edServer = nullptr;
    QLineEdit *edDatabaseName = nullptr;
    QWidget *pnlOracle = nullptr;
    QLineEdit *edTNSName = nullptr;
    QWidget *pnlGeneral = nullptr;
    // page 3
    QPushButton *Button1 = nullptr;
    QPushButton *btODBCSettiongs = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // page 4
    QLineEdit *edSelectBenchPath = nullptr;
    QPushButton *sbSelectBenchPath = nullptr;
    QComboBox *cbFileSzize = nullptr;
    QPushButton *sbStartBench = nullptr;
    QProgressBar *pbBench = nullptr;
    QLabel *lbWriteMB = nullptr;
    QLabel *lbWriteTime = nullptr;
    QLabel *lbWriteRate = nullptr;
    QLabel *lbReadMB = nullptr;
    QLabel *lbReadTime = nullptr;
    QLabel *lbReadRate = nullptr;
    QLabel *lbPause = nullptr;

    void build();
    QWidget *buildDatasourcePage();
    QWidget *buildLoginPage();
    QWidget *buildMandantPage();
    QWidget *buildTestPage();
    QWidget *buildBenchPage();
    void initialise();

    void showPage(int index);
    void showPanel(QWidget *panel);
    void clearDSNSelection();
    void datasourceChanged(const QString &name);
    void driverChanged();
    TDatasourceType driverType() const;

    bool leaveDatasourcePage();
    void leaveLoginPage();
    bool leaveMandantPage();
    void createDataSource(const QString &name, TDatasourceType type);

    void chooseServerFolder();
    void chooseBenchFolder();
    void clearBenchLabels();
    void showFigures(bool write, qint64 bytes, qint64 elapsedMs);
    void runBench();
    void addMemo(const QString &line) { Memo1->appendPlainText(line); }
    void testTables();
    void showHelp();
};

QWidget *TfDSNDlg::Private::buildDatasourcePage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tsDatenquelle"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(dsnCaptionLabel(
        u"Wählen Sie die ODBC-Datenquelle, über die das Programm die Daten des Mandanten "
        u"erreicht, und die Art des Datenbanktreibers. Eine Datenquelle, die es noch nicht "
        u"gibt, wird angelegt."_s,
        page));
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    cbDSN = new QComboBox(page);
    cbDSN->setObjectName(u"cbDSN"_s);
    // Editable, so that a new data source can be named; NoInsert keeps Return from adding the
    // typed name to the list before such a data source exists.
    cbDSN->setEditable(true);
    cbDSN->setInsertPolicy(QComboBox::NoInsert);
    // A dynamic property that showHelp reads from the focused widget or one of its parents.
    cbDSN->setProperty("helpContext", kHelpContextDSN);
    auto *dsnRow = new QHBoxLayout;
    dsnRow->addWidget(cbDSN, 1);
    lbNewDSN = new QLabel(u"neue Datenquelle"_s, page);
    lbNewDSN->setObjectName(u"lbNewDSN"_s);
    QPalette red = lbNewDSN->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbNewDSN->setPalette(red);
    QFont bold = lbNewDSN->font();
    bold.setBold(true);
    lbNewDSN->setFont(bold);
    // Hidden until datasourceChanged finds a name without data source.
    lbNewDSN->setVisible(false);
    dsnRow->addWidget(lbNewDSN);
    form->addRow(buddyLabel(u"&Datenquelle:"_s, cbDSN), dsnRow);
    cbDriver = new QComboBox(page);
    cbDriver->setObjectName(u"cbDriver"_s);
    cbDriver->setProperty("helpContext", kHelpContextDriver);
    // driverType, datasourceChanged and SelectDriverType work with the type in the item data, not
    // with the text.
    for (const TDriverEntry &entry : kDrivers)
        cbDriver->addItem(QString::fromUtf16(entry.text), int(entry.type));
    form->addRow(buddyLabel(u"&Treiber:"_s, cbDriver), cbDriver);
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *TfDSNDlg::Private::buildLoginPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tsZugangsdaten"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(dsnCaptionLabel(u"Mit welchem Benutzer meldet sich das Programm an der "
                                      u"Datenbank an?"_s,
                                      page));
    auto *form = new QFormLayout;
    edUser = new QLineEdit(page);
    edUser->setObjectName(u"edUser"_s);
    // The same limit to which SaveSettings cuts both login fields.
    edUser->setMaxLength(TDBLogin::MaxLength);
    form->addRow(buddyLabel(u"&Benutzer:"_s, edUser), edUser);
    edPassword = new QLineEdit(page);
    edPassword->setObjectName(u"edPassword"_s);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s); // "*"
    edPassword->setMaxLength(TDBLogin::MaxLength);
    form->addRow(buddyLabel(u"&Kennwort:"_s, edPassword), edPassword);
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *TfDSNDlg::Private::buildMandantPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tsMandanteninformationen"_s);
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    auto *serverRow = new QHBoxLayout;
    edMORVEKPfad = new QLineEdit(page);
    edMORVEKPfad->setObjectName(u"edMORVEKPfad"_s);
    serverRow->addWidget(edMORVEKPfad, 1);
    sbSelectServerPath = folderButton(u"sbSelectServerPath"_s, page);
    // Like a speed button it takes no focus: choosing a folder is no leaving of the field,
    // and Tab goes on to the next field, checking the folder on the way.
    sbSelectServerPath->setFocusPolicy(Qt::NoFocus);
    serverRow->addWidget(sbSelectServerPath);
    form->addRow(buddyLabel(u"&Serververzeichnis:"_s, edMORVEKPfad), serverRow);
    layout->addLayout(form);

    lbMandant = new QLabel(page);
    lbMandant->setObjectName(u"lbMandant"_s);
    QFont bold = lbMandant->font();
    bold.setBold(true);
    lbMandant->setFont(bold);
    layout->addSpacing(8);
    layout->addWidget(lbMandant);

    // The client panels share one place on the page, one per kind of driver; the lambda gives them
    // the same frame.
    auto panel = [page](const QString &name) {
        auto *w = new QFrame(page);
        w->setObjectName(name);
        w->setFrameShape(QFrame::StyledPanel);
        return w;
    };

    pnlTransoft = panel(u"pnlTransoft"_s);
    {
        auto *l = new QFormLayout(pnlTransoft);
        edPath = new QLineEdit(pnlTransoft);
        edPath->setObjectName(u"edPath"_s);
        // The path is not typed here. It comes from the client list in CheckServerDirectory or,
        // while still empty, from the data source in leaveLoginPage. The window colour as
        // background shows that the field takes no input.
        edPath->setReadOnly(true);
        QPalette readOnly = edPath->palette();
        readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
        edPath->setPalette(readOnly);
        l->addRow(u"Datenpfad:"_s, edPath);
        btMandantenPfade = new QPushButton(u"Erkannte Mandantenpfade"_s, pnlTransoft);
        btMandantenPfade->setObjectName(u"btMandantenPfade"_s);
        btMandantenPfade->setAutoDefault(false);
        auto *row = new QHBoxLayout;
        row->addWidget(btMandantenPfade);
        row->addStretch(1);
        l->addRow(QString(), row);
    }
    pnlTransoftSrv = panel(u"pnlTransoftSrv"_s);
    {
        auto *l = new QFormLayout(pnlTransoftSrv);
        cbDSN2 = new QComboBox(pnlTransoftSrv);
        cbDSN2->setObjectName(u"cbDSN2"_s);
        l->addRow(u"Datenquelle des Mandanten:"_s, cbDSN2);
    }
    pnlMSSQL = panel(u"pnlMSSQL"_s);
    {
        auto *l = new QFormLayout(pnlMSSQL);
        edServer = new QLineEdit(pnlMSSQL);
        edServer->setObjectName(u"edServer"_s);
        l->addRow(u"Server:"_s, edServer);
        edDatabaseName = new QLineEdit(pnlMSSQL);
        edDatabaseName->setObjectName(u"edDatabaseName"_s);
        l->addRow(u"Datenbank:"_s, edDatabaseName);
    }
    pnlOracle = panel(u"pnlOracle"_s);
    {
        auto *l = new QFormLayout(pnlOracle);
        edTNSName = new QLineEdit(u"Kardo"_s, pnlOracle);
        edTNSName->setObjectName(u"edTNSName"_s);
        l->addRow(u"TNS-Name:"_s, edTNSName);
    }
    pnlGeneral = panel(u"pnlGeneral"_s);
    {
        auto *l = new QVBoxLayout(pnlGeneral);
        l->addWidget(dsnCaptionLabel(u"Die Daten des Mandanten stehen in der oben gewählten "
                                     u"Datenquelle. Weitere Angaben sind nicht nötig."_s,
                                     pnlGeneral));
    }
    // All start hidden; showPanel later makes one visible, and the layout gives hidden ones no
    // room.
    for (QWidget *w : {pnlTransoft, pnlTransoftSrv, pnlMSSQL, pnlOracle, pnlGeneral}) {
        layout->addWidget(w);
        w->hide();
    }
    layout->addStretch(1);
    return page;
}

QWidget *TfDSNDlg::Private::buildTestPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tsDSNTesten"_s);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    Button1 = new QPushButton(u"Test durchführen"_s, page);
    Button1->setObjectName(u"Button1"_s);
    Button1->setAutoDefault(false);
    row->addWidget(Button1);
    btODBCSettiongs = new QPushButton(u"ODBC-Treibereinstellungen"_s, page);
    btODBCSettiongs->setObjectName(u"btODBCSettiongs"_s);
    btODBCSettiongs->setAutoDefault(false);
    row->addWidget(btODBCSettiongs);
    row->addStretch(1);
    layout->addLayout(row);
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(Memo1, 1);
    return page;
}

QWidget *TfDSNDlg::Private::buildBenchPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tsBenchmark"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(dsnCaptionLabel(u"Die Messung schreibt eine Datei in das Verzeichnis und "
                                      u"liest sie wieder, ohne Zwischenspeicher des Systems."_s,
                                      page));
    auto *form = new QFormLayout;
    auto *pathRow = new QHBoxLayout;
    edSelectBenchPath = new QLineEdit(page);
    edSelectBenchPath->setObjectName(u"edSelectBenchPath"_s);
    pathRow->addWidget(edSelectBenchPath, 1);
    sbSelectBenchPath = folderButton(u"sbSelectBenchPath"_s, page);
    pathRow->addWidget(sbSelectBenchPath);
    form->addRow(buddyLabel(u"&Verzeichnis:"_s, edSelectBenchPath), pathRow);
    auto *sizeRow = new QHBoxLayout;
    cbFileSzize = new QComboBox(page);
    cbFileSzize->setObjectName(u"cbFileSzize"_s);
    // The entries must stay in the order of kBenchSizes, because runBench takes the size by the
    // selected index.
    for (const TBenchSize &size : kBenchSizes)
        cbFileSzize->addItem(QString::fromUtf16(size.text));
    sizeRow->addWidget(cbFileSzize);
    sizeRow->addSpacing(12);
    sbStartBench = new QPushButton(u"&Messung durchführen"_s, page);
    sbStartBench->setObjectName(u"sbStartBench"_s);
    sbStartBench->setAutoDefault(false);
    sizeRow->addWidget(sbStartBench);
    sizeRow->addStretch(1);
    form->addRow(buddyLabel(u"Datei&größe:"_s, cbFileSzize), sizeRow);
    layout->addLayout(form);

    pbBench = new QProgressBar(page);
    pbBench->setObjectName(u"pbBench"_s);
    pbBench->setTextVisible(false);
    pbBench->setVisible(false);
    layout->addWidget(pbBench);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    const QStringList heads{QString(), u"MB"_s, u"Sekunden"_s, u"MB/s"_s};
    for (int c = 0; c < heads.size(); ++c) {
        auto *head = new QLabel(heads[c], page);
        head->setAlignment(c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        grid->addWidget(head, 0, c);
    }
    // Makes one result cell; the minimum width keeps the columns from jumping while the figures
    // change.
    auto figure = [page](const QString &name) {
        auto *label = new QLabel(page);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(80);
        return label;
    };
    grid->addWidget(new QLabel(u"Schreiben"_s, page), 1, 0);
    // The label is stored in its member and placed in the grid in one step. Row 1 is for writing,
    // row 2 for reading, and the pause below shares the seconds column.
    grid->addWidget(lbWriteMB = figure(u"lbWriteMB"_s), 1, 1);
    grid->addWidget(lbWriteTime = figure(u"lbWriteTime"_s), 1, 2);
    grid->addWidget(lbWriteRate = figure(u"lbWriteRate"_s), 1, 3);
    grid->addWidget(new QLabel(u"Lesen"_s, page), 2, 0);
    grid->addWidget(lbReadMB = figure(u"lbReadMB"_s), 2, 1);
    grid->addWidget(lbReadTime = figure(u"lbReadTime"_s), 2, 2);
    grid->addWidget(lbReadRate = figure(u"lbReadRate"_s), 2, 3);
    grid->addWidget(new QLabel(u"Pause"_s, page), 3, 0);
    grid->addWidget(lbPause = figure(u"lbPause"_s), 3, 2);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

// Creates all pages and buttons and connects them, but fills in no data; initialise does that
// afterwards and needs every widget to exist.
void TfDSNDlg::Private::build()
{
    q->setWindowTitle(u"Datenquelleneinstellung"_s);
    auto *layout = new QVBoxLayout(q);

    // The tabs only show where the wizard stands; the buttons move between the pages.
    tabs = new QTabBar(q);
    tabs->setObjectName(u"tabsPages"_s);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->setAttribute(Qt::WA_TransparentForMouseEvents);
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    pages = new QStackedWidget(q);
    pages->setObjectName(u"PageControl1"_s);
    const QStringList captions{u"Datenquelle"_s, u"Zugangsdaten"_s, u"Mandanteninformationen"_s,
                               u"DSN testen"_s, u"Benchmark"_s};
    for (const QString &caption : captions)
        tabs->addTab(caption);
    // The order must match the captions above and the page constants, since showPage uses one
    // index for both tabs and pages and Next switches on it.
    pages->addWidget(buildDatasourcePage());
    pages->addWidget(buildLoginPage());
    pages->addWidget(buildMandantPage());
    pages->addWidget(buildTestPage());
    pages->addWidget(buildBenchPage());
    auto *frame = new QFrame(q);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(pages);
    layout->setSpacing(0);
    layout->addWidget(tabs);
    layout->addWidget(frame, 1);
    layout->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    btPrev = new QPushButton(u"< &zurück"_s, q);
    btPrev->setObjectName(u"btPrev"_s);
    btPrev->setAutoDefault(false);
    btNext = new QPushButton(u"&weiter >"_s, q);
    btNext->setObjectName(u"btNext"_s);
    // The other buttons of this row are not auto-default, so Return means "weiter" even when one
    // of them has the focus.
    btNext->setDefault(true);
    btOK = new QPushButton(u"OK"_s, q);
    btOK->setObjectName(u"btOK"_s);
    btOK->setAutoDefault(false);
    btCancel = new QPushButton(u"Abbrechen"_s, q);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setAutoDefault(false);
    buttons->addWidget(btPrev);
    buttons->addWidget(btNext);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    q->resize(600, 440);

    // The four methods called here guard themselves where they can fail. The private handlers
    // below are wrapped in RunGuarded at the connection, since an exception must not escape
    // through Qt's signal delivery.
    QObject::connect(btNext, &QPushButton::clicked, q, [this] { q->Next(); });
    QObject::connect(btPrev, &QPushButton::clicked, q, [this] { q->Prev(); });
    QObject::connect(btOK, &QPushButton::clicked, q, [this] { q->accept(); });
    QObject::connect(btCancel, &QPushButton::clicked, q, [this] { q->reject(); });
    // The signal "activated" comes only from a choice by the user, not from setCurrentIndex, so
    // filling the list in initialise does not run this handler.
    QObject::connect(cbDSN, &QComboBox::activated, q, [this] {
        RunGuarded(q, u"Datenquelle"_s, [this] { datasourceChanged(cbDSN->currentText()); });
    });
    // For the same reason textEdited and not textChanged: texts set by the program do not arrive
    // here.
    QObject::connect(cbDSN->lineEdit(), &QLineEdit::textEdited, q, [this](const QString &text) {
        RunGuarded(q, u"Datenquelle"_s, [this, text] { datasourceChanged(text); });
    });
    QObject::connect(cbDriver, &QComboBox::activated, q,
                     [this] { RunGuarded(q, u"Treiber"_s, [this] { driverChanged(); }); });
    QObject::connect(sbSelectServerPath, &QPushButton::clicked, q, [this] {
        RunGuarded(q, u"Serververzeichnis"_s, [this] { chooseServerFolder(); });
    });
    QObject::connect(btMandantenPfade, &QPushButton::clicked, q, [this] {
        RunGuarded(q, u"Erkannte Mandantenpfade"_s, [this] { q->ShowDetectedMandantenPaths(); });
    });
    QObject::connect(Button1, &QPushButton::clicked, q, [this] { q->RunConnectionTest(); });
    QObject::connect(btODBCSettiongs, &QPushButton::clicked, q,
                     [this] { q->OpenDriverSettings(); });
    QObject::connect(sbSelectBenchPath, &QPushButton::clicked, q, [this] {
        RunGuarded(q, u"Messverzeichnis"_s, [this] { chooseBenchFolder(); });
    });
    QObject::connect(sbStartBench, &QPushButton::clicked, q, [this] { q->StartOrStopBench(); });
    // The dialog's own eventFilter then sees when this field loses the focus and checks the
    // folder.
    edMORVEKPfad->installEventFilter(q);
}

// Fills the fields from the current settings. The order counts: lists first, then the data source,
// then the driver, and the page is shown last.
void TfDSNDlg::Private::initialise()
{
    QString found;
    FindServerDirectory(found);
    edMORVEKPfad->setText(found);

    QStringList all;
    ListAllDataSources(all);
    all.sort(Qt::CaseInsensitive);
    cbDSN->addItems(all);
    // Only a starting point; the current data source is selected further down.
    cbDSN->setCurrentIndex(all.isEmpty() ? -1 : 0);
    QStringList servers;
    // This list serves the drivers that keep one data source per client, so it holds just these
    // kinds.
    ListDataSources(servers, DatasourceTypeSet({dtTransoft, dtTransoftServer, dtDB2}));
    cbDSN2->addItems(servers);

    // A name without data source stays in the field, marked as new.
    const int current = cbDSN->findText(CurrentDatasourceName());
    cbDSN->setCurrentIndex(current);
    if (current < 0)
        cbDSN->setEditText(CurrentDatasourceName());
    // This derives a driver from the data source. The stored type is selected right after it and
    // wins when the two differ.
    datasourceChanged(cbDSN->currentText());
    q->SelectDriverType(CurrentDatasourceType());

    // Only the fields are filled; the members stay empty until the login page has been left with
    // "weiter".
    const TDBLogin login = ReadStoredDBLogin(regKey, TDBLogin());
    edUser->setText(login.User());
    edPassword->setText(login.Password());

    const QString stored = GetHKLocalText(u"Allgemein"_s, u"Server-Pfad"_s, QString());
    // The text "[default]" stands for the directory the program finds through ServerDirectory,
    // just as a missing entry does.
    if (stored.isEmpty() || stored == u"[default]"_s)
        edMORVEKPfad->setText(ServerDirectory());
    else
        edMORVEKPfad->setText(stored);

    // Number 0 means no client is set; client 1 is taken so that the question below and the
    // settings key name a client.
    if (CurrentMandant() == 0)
        SetCurrentMandant(1);
    lbMandant->setText(
        Format(u"Wo stehen die Daten zum Mandanten mit der Nummer -%d- ?"_s, {CurrentMandant()}));
    user.clear();
    password.clear();
    clearBenchLabels();
    cbFileSzize->setCurrentIndex(kDefaultBenchSizeIndex);
    // RunConnectionTest or a measurement that created its file opens it.
    btOK->setEnabled(false);
    showPage(pgDatasource);
}

// Switches tabs, page and buttons together. It checks nothing, so callers run the leave function
// first.
void TfDSNDlg::Private::showPage(int index)
{
    pages->setCurrentIndex(index);
    tabs->setCurrentIndex(index);
    btPrev->setEnabled(index > 0);
    btNext->setEnabled(index < PageCount - 1);
}

void TfDSNDlg::Private::showPanel(QWidget *panel)
{
    // Exactly the given panel ends up visible; the list must name each client panel, or one would
    // stay on show next to another.
    for (QWidget *w : {pnlTransoft, pnlTransoftSrv, pnlMSSQL, pnlOracle, pnlGeneral})
        w->setVisible(w == panel);
}

void TfDSNDlg::Private::clearDSNSelection()
{
    // In an editable box, text typed by hand is independent of the index, so both are reset.
    cbDSN->setCurrentIndex(-1);
    cbDSN->setEditText(QString());
    lbNewDSN->setVisible(false);
}

TDatasourceType TfDSNDlg::Private::driverType() const
{
    // No selection gives dtUnknown, which lets callers compare kinds without asking for the index
    // first.
    const int index = cbDriver->currentIndex();
    if (index < 0)
        return dtUnknown;
    return DatasourceTypeFromInt(cbDriver->itemData(index).toInt());
}

void TfDSNDlg::Private::datasourceChanged(const QString &name)
{
    const QString dsn = name.trimmed();
    // An empty field is not marked as new.
    lbNewDSN->setVisible(!dsn.isEmpty() && !DataSourceExists(dsn));
    // The driver list follows the data source. If its driver is unknown or is not offered in the
    // list, the selection ends up empty and the user has to choose.
    const TDatasourceType type = DriverToDatasourceType(GetDSNDriver(dsn));
    const TDatasourceType before = driverType();
    if (type == dtUnknown)
        cbDriver->setCurrentIndex(-1);
    else
        cbDriver->setCurrentIndex(cbDriver->findData(int(type)));
    // The pages follow the kind at once, not only when the list loses the focus.
    if (driverType() != before)
        driverChanged();
}

// Applies the rules of the chosen driver: which fields are locked, which client panel shows and
// whether ODBC settings can be opened. Called after each change of the driver, also by code,
// because setCurrentIndex does not raise "activated".
void TfDSNDlg::Private::driverChanged()
{
    if (cbDriver->currentIndex() < 0) {
        // Without a driver only the login and the ODBC button are locked; the data source field
        // and the visible panel stay as they were, so a name can still be chosen.
        lockControl(edUser, lockStateDisabled);
        lockControl(edPassword, lockStateDisabled);
        btODBCSettiongs->setEnabled(false);
        return;
    }
    const TDatasourceType type = driverType();
    // Starts with everything open and the general panel; the cases name only what differs. For
    // dtTransoftServer both data source and login are locked, and the client's data source is
    // picked in cbDSN2. dtMySQL keeps the defaults.
    int dsnLock = lockStateNone;
    int loginLock = lockStateNone;
    QWidget *panel = pnlGeneral;
    switch (type) {
    case dtTransoft:
        loginLock = lockStateDisabled;
        panel = pnlTransoft;
        break;
    case dtTransoftServer:
        dsnLock = lockStateDisabled;
        loginLock = lockStateDisabled;
        panel = pnlTransoftSrv;
        break;
    case dtMSSQL:
    case dtMSSQLNative:
        panel = pnlMSSQL;
        break;
    case dtORACLE:
        panel = pnlOracle;
        break;
    case dtOracleNative:
        dsnLock = lockStateDisabled;
        panel = pnlOracle;
        break;
    case dtDB2:
    case dtDB2native:
        dsnLock = lockStateDisabled;
        panel = pnlTransoftSrv;
        break;
    default:
        break;
    }
    // Cleared before locking: leaveDatasourcePage accepts any text of a disabled field and would
    // otherwise store the old name for a driver that uses none.
    if (dsnLock == lockStateDisabled)
        clearDSNSelection();
    lockControl(cbDSN, dsnLock);
    lockControl(edUser, loginLock);
    lockControl(edPassword, loginLock);
    showPanel(panel);
    btODBCSettiongs->setEnabled(IsOdbcDatasourceType(type));
}

// Checks the first page, stores name and type as the current ones and creates a missing data
// source. False keeps the wizard on the page, with the focus on the field to correct.
bool TfDSNDlg::Private::leaveDatasourcePage()
{
    // A disabled field means the driver needs no data source here, so an empty name is then
    // accepted.
    if (cbDSN->isEnabled() && cbDSN->currentText().trimmed().isEmpty()) {
        cbDSN->setFocus();
        cbDSN->lineEdit()->selectAll();
        Beep();
        return false;
    }
    if (cbDriver->currentIndex() < 0) {
        cbDriver->setFocus();
        Beep();
        return false;
    }
    const QString name = cbDSN->currentText().trimmed();
    const TDatasourceType type = driverType();
    // An empty name belongs to drivers with a locked field; there is nothing to create for it.
    const bool create = !name.isEmpty() && !DataSourceExists(name);
    // Tested before anything is stored, so a refused name does not become the current data source.
    // Names of existing data sources are not tested.
    if (create && !isUsableDsnName(name)) {
        cbDSN->setFocus();
        cbDSN->lineEdit()->selectAll();
        MessageDlg(u"Der Name \""_s + name +
                       u"\" kann für eine neue ODBC-Datenquelle nicht verwendet werden. Erlaubt "
                       u"sind bis zu 32 Zeichen: Buchstaben ohne Umlaute, Ziffern, Leerzeichen "
                       u"und Satzzeichen außer [ ] { } ( ) , ; ? * = ! @ \\"_s,
                   mtError, mbOK);
        return false;
    }
    SetCurrentDatasourceName(name);
    SetCurrentDatasourceType(type);
    if (create) {
        // A failure is traced and shown but does not hold the user on the page; the catch keeps
        // the rest of this step running.
        try {
            createDataSource(name, type);
        } catch (const Exception &e) {
            TraceLine(tkErrorSQL, e.Message());
            MessageDlg(e.Message(), mtError, mbOK);
        }
        // Asks again instead of assuming success, so the mark stays when the creation failed.
        lbNewDSN->setVisible(!DataSourceExists(name));
    }
    return true;
}

// Creates a data source with starting values for the given kind and then reports them. The name
// must not be in use yet; leaveDatasourcePage makes sure of that.
void TfDSNDlg::Private::createDataSource(const QString &name, TDatasourceType type)
{
    const QString description = u"Automatisch angelegt von "_s +
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString parameters;
    switch (type) {
    case dtMSSQL:
        // The database is given the name of the data source; both values are only a start for the
        // user to adapt.
        CreateMSSQLDSN(name, description, u"(local)"_s, name);
        parameters = u"  Server:   "_s + kTab + u"(local)"_s + sLineBreak + u"  Datenbank:"_s +
                     kTab + name + sLineBreak + sLineBreak;
        break;
    case dtORACLE:
        CreateOracleDSN(name, description, u"kardo"_s, name);
        parameters = u"  Server:   "_s + kTab + u"kardo"_s + sLineBreak;
        break;
    case dtPervasiveSQL: {
        const QString folder = GetProgramFolder() + u"Daten"_s;
        // One folder serves both as dictionary and as data directory.
        CreatePervasiveDSN(name, description, folder, folder);
        parameters = u"  Data Dictionary:"_s + kTab + folder + sLineBreak +
                     u"  Datenverzeichnis:"_s + kTab + folder + sLineBreak + sLineBreak;
        break;
    }
    case dtTransoft: {
        QString dictionary = DataDictionaryFile();
        CreateTransoftDSN(name, description, dictionary, u"./Daten"_s, false);
        parameters = u"  Data Dictionary:    "_s + kTab + dictionary + sLineBreak +
                     u"  MORVEK Mandant:"_s + kTab + u"[aus Mandantenverwaltung]"_s + sLineBreak +
                     sLineBreak;
        break;
    }
    case dtMySQL:
        CreateMySQLDSN(name, description, u"127.0.0.1"_s, name);
        parameters = u"  Server:   "_s + kTab + u"127.0.0.1"_s + sLineBreak + u"  Datenbank:"_s +
                     kTab + name + sLineBreak + sLineBreak;
        break;
    // These kinds return before the message below, since nothing is created for them.
    case dtParadox:
    case dtOracleNative:
    case dtMSSQLNative:
        return;
    default:
        // The remaining kinds cannot be created here; leaveDatasourcePage catches this and shows
        // the text.
        throw Exception(
            Format(u"Die ODBC-Datenquelle %s ist nicht angelegt! Bitte benutzen Sie den "
                   u"ODBC-Administrator aus der Systemsteuerung um eine Datenquelle anzulegen oder "
                   u"ändern Sie die vom Programm benutzte Datenquelle über das Setup Programm."_s,
                   {name}));
    }
    MessageDlg(u"Das Programm hat die Datenquelle "_s + name +
                   u" mit folgenden Parametern angelegt: "_s + sLineBreak + sLineBreak +
                   parameters +
                   u"Sie können die Datenquelle in der Systemsteuerung mit dem "
                   u"ODBC-Administrator bearbeiten."_s,
               mtInformation, mbOK);
}

// Takes over the login and prepares the next page with values from the data source. Fields are
// filled only while empty, so going back and forth does not overwrite what the user entered.
void TfDSNDlg::Private::leaveLoginPage()
{
    user = edUser->text();
    password = edPassword->text();
    const QString dsn = CurrentDatasourceName();
    const QString ini = OdbcIniFileName();
    switch (CurrentDatasourceType()) {
    case dtMSSQL:
        if (edServer->text().isEmpty()) {
            edServer->setText(ReadOdbcIniValue(dsn, u"Server"_s, u"(local)"_s, ini));
            edDatabaseName->setText(ReadOdbcIniValue(dsn, u"Database"_s, u"Kardo"_s, ini));
        }
        break;
    case dtORACLE:
        if (edTNSName->text().isEmpty())
            edTNSName->setText(ReadOdbcIniValue(dsn, u"SERVER"_s, u"KARDO"_s, ini));
        break;
    case dtTransoft:
        // The data source may hold the path in another notation, so it is converted by LocalPath
        // before it is shown.
        if (edPath->text().isEmpty())
            edPath->setText(LocalPath(ReadOdbcIniValue(dsn, u"SearchList"_s, u"."_s, ini)));
        break;
    default:
        break;
    }
}

// Checks the server directory and builds mandantenPath from the visible panel. The path is needed
// by the connection test and by SaveSettings.
bool TfDSNDlg::Private::leaveMandantPage()
{
    // Runs first because a successful check also refreshes edPath from the client list, which the
    // switch below reads.
    if (!q->CheckServerDirectory(true))
        return false;
    // Results of an earlier test may not fit the entries made now.
    Memo1->clear();
    QString path;
    switch (CurrentDatasourceType()) {
    case dtMSSQL:
    case dtMSSQLNative: {
        const QString database = edDatabaseName->text().trimmed();
        if (database.isEmpty()) {
            edDatabaseName->setFocus();
            edDatabaseName->selectAll();
            Beep();
            return false;
        }
        const QString server = edServer->text().trimmed();
        // Server "SRV1" and database "Kardo" give "SRV1.Kardo"; without a server it is just
        // "Kardo".
        path = server.isEmpty() ? database : server + u'.' + database;
        break;
    }
    case dtORACLE:
        path = edTNSName->text().trimmed();
        break;
    case dtTransoft:
        path = edPath->text().trimmed();
        break;
    case dtOracleNative:
        // "TNS: " alone names no instance
        if (!edTNSName->text().trimmed().isEmpty())
            path = u"TNS: "_s + edTNSName->text().trimmed();
        break;
    case dtTransoftServer:
    case dtDB2:
    case dtDB2native:
        // For these kinds the client's own data source takes the place of a path.
        path = cbDSN2->currentText().trimmed();
        break;
    default:
        // A placeholder for kinds without client path; it has to be non-empty to pass the check
        // below.
        path = u"-"_s;
        break;
    }
    mandantenPath = path;
    // An empty result means the panel lacks its entry; the wizard stays and moves the focus on.
    if (path.isEmpty()) {
        q->focusNextChild();
        Beep();
        return false;
    }
    return true;
}

void TfDSNDlg::Private::chooseServerFolder()
{
    const QString folder = PromptDirectory(u"Verzeichnis auswählen"_s, GetProgramFolder());
    // Empty when no folder was chosen; the field then keeps its text.
    if (folder.isEmpty())
        return;
    edMORVEKPfad->setText(withSlash(folder));
    // With false the client path is filled in even if the folder turns out not to be writable.
    q->CheckServerDirectory(false);
}

void TfDSNDlg::Private::chooseBenchFolder()
{
    const QString folder = PromptDirectory(u"Verzeichnis auswählen"_s, GetProgramFolder());
    if (!folder.isEmpty())
        edSelectBenchPath->setText(withSlash(folder));
}

void TfDSNDlg::Private::clearBenchLabels()
{
    for (QLabel *label :
         {lbWriteMB, lbWriteTime, lbWriteRate, lbReadMB, lbReadTime, lbReadRate, lbPause})
        label->clear();
}

void TfDSNDlg::Private::showFigures(bool write, qint64 bytes, qint64 elapsedMs)
{
    // Example: 10000000 bytes in 2500 ms show as 10.00 MB, 2.50 seconds and 4.00 MB/s. With 0 ms
    // elapsed there is no rate, and "n.a." avoids the division by zero.
    const double megabytes = double(bytes) / 1000000.0;
    const double seconds = double(elapsedMs) / 1000.0;
    (write ? lbWriteMB : lbReadMB)->setText(Format(u"%8.2f"_s, {megabytes}).trimmed());
    (write ? lbWriteTime : lbReadTime)->setText(Format(u"%8.2f"_s, {seconds}).trimmed());
    (write ? lbWriteRate : lbReadRate)
        ->setText(elapsedMs > 0 ? Format(u"%8.2f"_s, {megabytes / seconds}).trimmed() : u"n.a."_s);
}

// Runs the disk measurement in the user-interface thread. The callbacks of the observer show the
// progress and keep events flowing, so other handlers can run in the middle of it; benchRunning
// tells them so.
void TfDSNDlg::Private::runBench()
{
    const int sizeIndex = cbFileSzize->currentIndex();
    const qint64 size = sizeIndex >= 0 && sizeIndex < int(std::size(kBenchSizes))
                            ? kBenchSizes[sizeIndex].bytes
                            : kBenchSizes[kDefaultBenchSizeIndex].bytes;
    // The range of the progress bar; the division drops an incomplete last block.
    const int blocks = int(size / TDiskThroughput::BlockSize);

    clearBenchLabels();
    benchRunning = true;
    benchStop = false;
    // Both flags decide about OK at the end: a measurement that created no file must neither open
    // the button nor close it again after an earlier test.
    const bool okBefore = btOK->isEnabled();
    bool created = false;
    btOK->setEnabled(false);
    btCancel->setEnabled(false);
    sbStartBench->setText(u"&Abbrechen"_s);
    pbBench->setVisible(true);
    pbBench->setRange(0, blocks);
    pbBench->setValue(0);
    // Runs on return and on an exception alike, so the buttons cannot stay locked. It refers to
    // the locals above and therefore has to be declared after them.
    const auto finish = qScopeGuard([&] {
        sbStartBench->setText(u"&Messung durchführen"_s);
        sbStartBench->setEnabled(true);
        btOK->setEnabled(created || okBefore);
        btCancel->setEnabled(true);
        benchRunning = false;
    });

    TDiskThroughput::TObserver observer;
    observer.Created = [&created] { created = true; };
    observer.Progress = [this, blocks](bool write, int block, qint64 bytes, qint64 elapsedMs) {
        // Writing fills the bar and reading empties it: with 10 blocks in all, block 3 stands at 3
        // while writing and at 7 while reading.
        pbBench->setValue(write ? block : blocks - block);
        showFigures(write, bytes, elapsedMs);
        // Lets the bar repaint and the stop click arrive while the measurement holds the thread.
        QCoreApplication::processEvents();
    };
    // The remaining time goes into the seconds column with one decimal.
    observer.Pausing = [this](double remaining) {
        lbPause->setText(Format(u"%2.1f"_s, {remaining}));
    };
    // The pause must serve events as well, otherwise the stop button would not react until it was
    // over.
    observer.Wait = serveEventsFor;
    observer.Stopped = [this] { return benchStop; };
    TDiskThroughput::Run(edSelectBenchPath->text(), size, pauseSteps, pauseStepMs, observer);
}

// Judges the open connection by reading the table list and opening a table, and writes the verdict
// into the memo. The database must be connected.
void TfDSNDlg::Private::testTables()
{
    QString error;
    QList<TCatalogTable> tables;
    // The error is kept rather than passed on, so that a failed reading and an empty database get
    // different verdicts below.
    try {
        tables = database.CatalogTables();
    } catch (const Exception &e) {
        error = e.Message();
    }
    if (tables.isEmpty() && !error.isEmpty()) {
        addMemo(u"Die Tabellen der Datenbank konnten nicht gelesen werden:"_s);
        addMemo(error);
        addMemo(QString());
        addMemo(u"Test fehlgeschlagen!"_s);
        return;
    }
    if (tables.isEmpty()) {
        addMemo(u"Die Datenbank enthält keine Tabellen."_s);
        addMemo(u"Eventuell ist die Mandanteninformation nicht korrekt"_s);
        addMemo(QString());
        addMemo(u"Test zweifelhaft!"_s);
        return;
    }
    addMemo(u"  Gefundene Tabellen: "_s + QString::number(tables.size()));
    addMemo(QString());
    addMemo(u"SQL-Test:"_s);
    const TDatasourceType type = CurrentDatasourceType();
    bool opened = false;
    // Up to five random draws until one table opens, because a single table may be unreadable for
    // reasons of its own. The same table can be drawn twice; with only one table, each attempt
    // takes that one.
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        const TCatalogTable &table =
            tables[QRandomGenerator::global()->bounded(int(tables.size()))];
        // Names from the catalog are quoted: they may hold any character.
        QString from = QuoteTableName(table.Name, type);
        // Schema and name are quoted apart and then joined by a point; quoting the joined text
        // would make a single name of it.
        if (!table.Schema.isEmpty())
            from = QuoteTableName(table.Schema, type) + u'.' + from;
        // A failure is noted in the memo and the loop goes on with another draw.
        try {
            TQuery query(&database);
            query.SQL().Add(Format(u"SELECT * FROM %s"_s, {from}));
            query.Open();
            query.Close();
            addMemo(u"  "_s + table.Name + u" ...geöffnet"_s);
            opened = true;
        } catch (const Exception &e) {
            addMemo(u"---------------------------------------"_s);
            addMemo(u"  "_s + table.Name + u" ...fehlgeschlagen"_s);
            addMemo(e.Message());
        }
    }
    // One opened table is enough for success, even after failed attempts.
    if (opened) {
        addMemo(u"Die Tabelle konnte per SELECT geöffnet werden."_s);
        addMemo(QString());
        addMemo(u"Test erfolgreich!"_s);
    } else {
        addMemo(QString());
        addMemo(QString());
        addMemo(u"Es konnte keine Tabellen geöffnet werden!"_s);
        addMemo(u"Eventuell ist die Mandanteninformation nicht korrekt"_s);
        addMemo(QString());
        addMemo(u"Test fehlgeschlagen!"_s);
    }
}

void TfDSNDlg::Private::showHelp()
{
    // Climbs from the focused widget to its parents and takes the nearest help number. It stops at
    // the dialog, and 0 remains when none of them has one.
    int context = 0;
    for (QWidget *w = QApplication::focusWidget(); w && w != q; w = w->parentWidget()) {
        const QVariant value = w->property("helpContext");
        if (value.isValid()) {
            context = value.toInt();
            break;
        }
    }
    const QString error = helpStarter(context, HelpFileName());
    if (!error.isEmpty())
        MessageDlg(error, mtError, mbOK);
}

// ---- TfDSNDlg ----------------------------------------------------------------------------

TfDSNDlg::TfDSNDlg(QWidget *AOwner, const QString &pRegKey, const QString &pRegMan)
    : QDialog(AOwner), d(std::make_unique<Private>())
{
    setObjectName(u"fDSNDlg"_s);
    // These members come first: build needs q, and initialise reads the stored login through
    // regKey.
    d->q = this;
    d->regKey = pRegKey;
    d->regMan = pRegMan;
    // The default way to open the help; SetHelpStarter can replace it.
    d->helpStarter = [](int helpContext, const QString &helpFile) -> QString {
        const QString command = u"xdg-open "_s + helpFile;
        const QString failed = u"Fehler beim Start der HTML-Hilfe '"_s + command + u"'. Fehler "_s;
        Q_UNUSED(helpContext); // the system's viewer opens the file at its start page
        // Tested beforehand, because a detached start reports only whether xdg-open itself could
        // be started, not whether it found the file.
        if (!QFileInfo::exists(helpFile))
            return failed + QString::number(ENOENT) + u": "_s + sysErrorText(ENOENT);
        if (!QProcess::startDetached(u"xdg-open"_s, {helpFile}))
            return failed + QString::number(ENOEXEC) + u": "_s + sysErrorText(ENOEXEC);
        return QString();
    };
    // Widgets, then data, then hooks: initialise fills the fields made by build, and the hooks
    // look for btOK.
    d->build();
    d->initialise();
    ApplySetupFormHooks(this, Qt::Key_F3, false);
}

TfDSNDlg::~TfDSNDlg() = default;

int TfDSNDlg::exec()
{
    const int result = QDialog::exec();
    // Raised only here, after the dialog's event loop has ended; thrown from reject, the exception
    // would have to pass through Qt's event handling.
    if (d->gaveUp)
        throw EProgramExit(0);
    return result;
}

QString TfDSNDlg::RegKey() const
{
    return d->regKey;
}
QString TfDSNDlg::RegMan() const
{
    return d->regMan;
}
QString TfDSNDlg::User() const
{
    return d->user;
}
QString TfDSNDlg::Password() const
{
    return d->password;
}
QString TfDSNDlg::MandantenPath() const
{
    return d->mandantenPath;
}
bool TfDSNDlg::sm_BenchRunning() const
{
    return d->benchRunning;
}
bool TfDSNDlg::GaveUp() const
{
    return d->gaveUp;
}
int TfDSNDlg::ActivePageIndex() const
{
    return d->pages->currentIndex();
}
QString TfDSNDlg::ServerDirectoryText() const
{
    return d->edMORVEKPfad->text();
}

void TfDSNDlg::SelectDriverType(TDatasourceType type)
{
    // A type that the list does not offer leaves no driver selected. driverChanged is called
    // explicitly, since a change by code raises no "activated".
    d->cbDriver->setCurrentIndex(d->cbDriver->findData(int(type)));
    d->driverChanged();
}

TDatasourceType TfDSNDlg::SelectedDriverType() const
{
    return d->driverType();
}

// Writes the state of the wizard to the settings and the data source and reloads user and client
// lists. It relies on the values taken over by the leave functions; only the server directory is
// read straight from its field. An exception may leave the earlier entries written.
void TfDSNDlg::SaveSettings()
{
    const QString server = d->edMORVEKPfad->text();
    SetServerDirectory(server);
    // the user's own change: one that a file does not take is said, naming the file
    SetHKLocalTextChecked(d->regKey, u"DatasourceName"_s, CurrentDatasourceName());
    SetHKLocalChecked(d->regKey, u"DatasourceType"_s,
                      QByteArray::number(int(CurrentDatasourceType())));
    // The path is stored per client, for client 1 under "Pfad: Mandant 001".
    SetHKLocalTextChecked(d->regMan, clientKey(CurrentMandant()), d->mandantenPath);
    SetHKLocalTextChecked(u"Allgemein"_s, u"Server-Pfad"_s, server);
    SetClientDatabaseText(d->mandantenPath);

    // Keys written for a data source that does not exist would leave a half entry behind.
    const TDatasourceType type = CurrentDatasourceType();
    // Only these three kinds get the client path written into the data source's own keys.
    if (!d->mandantenPath.isEmpty() &&
        (type == dtMSSQL || type == dtORACLE || type == dtTransoft) &&
        DataSourceExists(CurrentDatasourceName())) {
        const QList<QPair<QString, QString>> keys =
            ClientDataSourceKeys(type, CurrentDatasourceName(), d->mandantenPath);
        if (!keys.isEmpty())
            WriteOdbcIniValues(CurrentDatasourceName(), keys);
    }
    // Both are empty while the login page has not been passed, and then the stored login stays.
    // Entries are cut to the length the login record can take.
    if (!d->user.isEmpty() || !d->password.isEmpty())
        WriteStoredDBLogin(d->regKey, MakeDBLogin(d->user.left(TDBLogin::MaxLength),
                                                  d->password.left(TDBLogin::MaxLength)));
    // Reads both lists from the directory set at the top of this method, so that call has to come
    // first.
    UserList().GetData(ServerDirectory());
    MandantenList().GetData(ServerDirectory());
    // Set last: after an exception on the first save it stays false, and reject still asks the
    // give-up question.
    d->saved = true;
}

// Leaves the current page and shows the next one. A leave function that returns false, or an
// exception, keeps the page.
void TfDSNDlg::Next()
{
    RunGuarded(this, u"weiter"_s, [this] {
        const int page = ActivePageIndex();
        if (page >= PageCount - 1)
            return;
        switch (page) {
        case pgDatasource:
            if (!d->leaveDatasourcePage())
                return;
            break;
        case pgLogin:
            d->leaveLoginPage();
            break;
        case pgMandant:
            if (!d->leaveMandantPage())
                return;
            break;
        case pgTest:
            // Suggests the server directory for the measurement, but keeps a folder the user has
            // chosen.
            if (d->edSelectBenchPath->text().isEmpty())
                d->edSelectBenchPath->setText(d->edMORVEKPfad->text());
            break;
        default:
            break;
        }
        d->showPage(page + 1);
    });
}

void TfDSNDlg::Prev()
{
    // Going back runs no checks and takes over no entries; the fields keep their contents.
    if (ActivePageIndex() > 0)
        d->showPage(ActivePageIndex() - 1);
}

// Checks the entered folder, corrects it to the directory found and loads the client list from it.
// True needs a server directory that can also be written to. withSender false still takes the
// client path from a directory that is found but not writable; the message and the result false
// remain the same.
bool TfDSNDlg::CheckServerDirectory(bool withSender)
{
    // Message and focus change below can lead back here through eventFilter. The inner call
    // answers true and leaves the verdict to the outer one.
    if (d->checkingServer)
        return true;
    d->checkingServer = true;
    // Clears the flag on each way out, including exceptions; if it stayed set, later checks would
    // be skipped and count as passed.
    struct TReset
    {
        bool &flag;
        ~TReset() { flag = false; }
    } reset{d->checkingServer};

    QString path = withSlash(d->edMORVEKPfad->text().trimmed());
    // A copy goes in, because the function writes the directory it found into its argument; the
    // user's text is replaced only on success.
    QString found = path;
    const bool isServer = FindServerDirectory(found);
    if (isServer) {
        path = found;
        d->edMORVEKPfad->setText(found);
    }
    // The write test is done only for a directory recognised as server directory.
    const bool writable = isServer && CanWriteDirectory(path);
    if (isServer && (writable || !withSender)) {
        MandantenList().GetData(path);
        // The client file keeps Windows paths; settings and data source get local ones.
        d->edPath->setText(LocalPath(MandantenList().GetPath(CurrentMandant())));
    }
    if (isServer && writable)
        return true;
    // The text is selected so that the user can type over it right after closing the message.
    d->edMORVEKPfad->setFocus();
    d->edMORVEKPfad->selectAll();
    MessageDlg(isServer ? u"Ihre Rechte im angegebenen Verzeichnis sind nicht ausreichend! Lesen "
                          u"und Schreiben muß erlaubt sein."_s
                        : u"Der eingegebene Pfad zeigt nicht auf ein gültiges Serververzeichnis!"_s,
               mtError, mbOK);
    return false;
}

void TfDSNDlg::ShowDetectedMandantenPaths()
{
    // The field still has the focus, so its text has not been checked by the focus filter yet and
    // the client list may be that of another directory.
    if (d->edMORVEKPfad->hasFocus())
        CheckServerDirectory(true);
    const TMandantenList &list = MandantenList();
    if (list.Count() == 0) {
        MessageDlg(u"Es wurden keine Mandanteninformationen gefunden. Bitte prüfen Sie, ob der "
                   u"Pfad zum Serververzeichnis korrekt ist!"_s,
                   mtError, mbOK);
        return;
    }
    QString text = u"Erkannte Mandantenpfade: "_s + sLineBreak;
    for (int i = 0; i < list.Count(); ++i) {
        const TMandantenListItem *item = list.Items(i);
        // One line per client, the number padded to four digits: client 7 appears as "0007".
        text += sLineBreak + Format(u"   %4.4d"_s, {item->Nummer}) + kTab + LocalPath(item->Pfad);
    }
    MessageDlg(text, mtInformation, mbOK);
}

void TfDSNDlg::RunConnectionTest()
{
    RunGuarded(this, u"Test durchführen"_s, [this] {
        // Closes the connection and opens OK however the test ends, so settings can be accepted
        // even when the data cannot be reached yet.
        struct TFinally
        {
            Private *d;
            ~TFinally()
            {
                d->database.Close();
                d->btOK->setEnabled(true);
            }
        } finally{d.get()};
        d->Memo1->clear();
        // Saved before connecting, because AllInitDLL is given only the setting keys and the
        // client number, not the entries of the wizard.
        SaveSettings();
        QString error;
        AllInitDLL(d->database, u"Test"_s, d->regKey, d->regMan, CurrentMandant(), error);
        // A message does not end the test; whether a connection exists is asked separately.
        if (!error.isEmpty())
            d->addMemo(error);
        if (!d->database.Connected())
            return;
        d->addMemo(u"Eine Verbindung zu Datenquelle wurde hergestellt."_s);
        d->testTables();
    });
}

void TfDSNDlg::OpenDriverSettings()
{
    RunGuarded(this, u"ODBC-Treibereinstellungen"_s, [this] {
        // Saving first brings the client path into the data source, so the settings dialog shows
        // the entries just made.
        SaveSettings();
        QString dsn = CurrentDatasourceName();
        // The server kinds keep their data source per client.
        if (dsn.isEmpty() &&
            (CurrentDatasourceType() == dtTransoftServer || CurrentDatasourceType() == dtDB2))
            dsn = d->mandantenPath;
        // Without an existing data source there is nothing to edit; the message names the one that
        // was looked for.
        if (dsn.isEmpty() || !DataSourceExists(dsn)) {
            MessageDlg(u"Die ODBC-Datenquelle ["_s + dsn + u"] existiert nicht."_s, mtError, mbOK);
            return;
        }
        // The driver's own dialog takes precedence; the key editor serves drivers that have none.
        if (DriverHasSetupDialog(dsn)) {
            ConfigureDataSource(dsn);
            return;
        }
        TfOdbcKeysDlg editor(this, dsn);
        editor.exec();
    });
}

// One button for both actions. The second click comes in while runBench serves events; it only
// sets the flag, and the measurement ends at its next look at it.
void TfDSNDlg::StartOrStopBench()
{
    if (d->benchRunning) {
        d->benchStop = true;
        // Disabled until the scope guard in runBench restores it, so a stop request cannot be
        // repeated.
        d->sbStartBench->setEnabled(false);
        return;
    }
    RunGuarded(this, u"Messung durchführen"_s, [this] { d->runBench(); });
}

void TfDSNDlg::SetBenchPause(int steps, int stepMilliseconds)
{
    // Negative values count as 0.
    d->pauseSteps = qMax(0, steps);
    d->pauseStepMs = qMax(0, stepMilliseconds);
}

void TfDSNDlg::SetHelpStarter(THelpStarter starter)
{
    // An empty function is ignored, so showHelp can call the starter without a test.
    if (starter)
        d->helpStarter = std::move(starter);
}

QString TfDSNDlg::HelpFileName()
{
    return GetHKLocalText(u"Allgemein"_s, u"Hilfedatei"_s, GetTempDir() + u"MORVEK/FiBu.chm"_s,
                          true);
}

void TfDSNDlg::closeEvent(QCloseEvent *event)
{
    // Closing now would end the dialog while runBench still works with its widgets.
    if (d->benchRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Also reached by Escape and the window's close button, since QDialog::closeEvent calls reject.
// With settings saved and OK enabled it closes without a question.
void TfDSNDlg::reject()
{
    if (d->benchRunning)
        return;
    // Nothing saved yet (a measurement alone opens OK but stores nothing): the start
    // could only go on without server directory and users, so it is the give-up question.
    if (!d->btOK->isEnabled() || !d->saved) {
        const int answer = MessageDlg(u"Es sind zu wenig Informationen für einen erfolgreichen "
                                      u"Programmstart vorhanden! Wollen Sie die Eingabe dennoch "
                                      u"beenden?"_s,
                                      mtConfirmation, mbYesNo);
        if (answer != mrYes)
            return;
        // Read by exec, which turns it into the end of the program.
        d->gaveUp = true;
    }
    QDialog::reject();
}

void TfDSNDlg::accept()
{
    // Tests the button as well, because accept can be called by ways other than a click on it.
    if (d->benchRunning || !d->btOK->isEnabled())
        return;
    // The dialog closes only when saving succeeded.
    if (RunGuarded(this, u"OK"_s, [this] { SaveSettings(); }))
        QDialog::accept();
}

bool TfDSNDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Checks the server directory when the user leaves its field, not when the focus goes for
    // other reasons.
    if (watched == d->edMORVEKPfad && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // By the time of FocusOut this is already the widget that receives the focus, so the
        // target of the move is known.
        QWidget *next = QApplication::focusWidget();
        // Leaving for cancel needs no check, nor for "weiter", which runs the same check
        // itself; neither does a window change such as the message box of the check.
        const bool userMove = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        if (userMove && next != d->btCancel && next != d->btNext && isVisible())
            RunGuarded(this, u"Serververzeichnis"_s, [this] { CheckServerDirectory(true); });
    }
    // The event is passed on, so the field still handles its loss of focus.
    return QDialog::eventFilter(watched, event);
}

void TfDSNDlg::keyPressEvent(QKeyEvent *event)
{
    // F1 arrives here when the focused widget has not used it; showHelp then picks the topic from
    // the focus.
    if (event->key() == Qt::Key_F1) {
        RunGuarded(this, u"Hilfe"_s, [this] { d->showHelp(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Builds the invoice book's main window and carries out its commands on two lists: the open items
 * of the accounting above, the invoices captured here below. A company switch runs through
 * AdjustToCompany, which reads rights, master data and assignment texts and then reloads both
 * lists. Each reload builds a filter from the state held in Private (company, history switch, kind
 * buttons, assignment text, date range) and preloads its list. Commands collect the marked rows,
 * write to the database, then patch the shown rows or reload. UpdateCommandStates enables the
 * controls by rights, selection and focus. The constructor reads the stored view settings, and
 * closeEvent writes them back.
 */
#include "invoicebook/forms/uMain.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/UtStrin.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/AenderungAusgang.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/OpenItemActions.h"
#include "invoicebook/OpenItemList.h"
#include "invoicebook/SearchOptions.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/CompanyPickerSource.h"
#include "invoicebook/forms/InvoiceBookIcons.h"
#include "invoicebook/forms/ufBemerkung.h"
#include "invoicebook/forms/ufBuchungenMerken.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufExport.h"
#include "invoicebook/forms/ufFiBuUebergabe.h"
#include "invoicebook/forms/ufFilterImport.h"
#include "invoicebook/forms/ufHandOn.h"
#include "invoicebook/forms/ufSearchDlg.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uRechnungStatus.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/forms/ufFeldauswahl.h"
#include "masterdata/forms/ufFirmenauswahl.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uPersonenkontenThread.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"
#include "ui/uOOCalc.h"
#include "ui/uTEdit.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cerrno>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program the company rights are asked for.
constexpr int kRightsProgram = 18;
// Inserted as entry 0 of the assignment box. The filter recognises it by that position, not by
// this text; the text is also the default when no choice has been stored yet.
const QString kAlle = u"alle"_s;

} // namespace

QString ArchivBildDatei()
{
    return QDir(ServerDirectory()).filePath(u"Archiv/Archiv.bmp"_s);
}

namespace {

void trace(int kind, const QString &text)
{
    // Does nothing while tracing is off. Refused column layouts and failed writes do not come this
    // way: they call TraceMsg directly, without this check.
    if (TraceActive)
        TraceMsg(kind, 0, text);
}

QColor colorOf(int bgr)
{
    // Red sits in the low byte and blue in the high one: 0xE0F8F8 gives red 248, green 248 and
    // blue 224, a light yellow.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Paints the images of a row in front of its first cell: the state image (the remark
// marker) and the item's image. The list itself draws texts only.
class TRowImageDelegate : public QStyledItemDelegate
{
public:
    using TImages = std::function<QIcon(TListItem &item)>;
    // The text a cell shows (col, row in the list).
    using TCellText = std::function<QString(int col, int row)>;

    // The list is the delegate's parent, so the delegate goes with it and m_list stays valid for
    // the delegate's whole life.
    TRowImageDelegate(TDBListViewPreload *list, TImages images, TCellText cellText)
        : QStyledItemDelegate(list), m_list(list), m_images(std::move(images)),
          m_cellText(std::move(cellText))
    {}

protected:
    // Qt calls this for painting and for size hints alike, so both callbacks run very often and
    // have to stay cheap. They are asked anew each time, which is why a changed status or currency
    // shows without the delegate being told.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base sets HasDisplay only for a cell that has a value to show; the others stay empty
        // and m_cellText is not asked for them.
        if (option->features & QStyleOptionViewItem::HasDisplay)
            option->text = m_cellText(index.column(), index.row());
        if (index.column() != 0)
            return;
        TListItem *item = m_list->Item(index.row());
        if (!item)
            return;
        const QIcon icon = m_images(*item);
        if (icon.isNull())
            return;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = icon;
        // The picture's own size is used because a state marker and a status image together are
        // wider than one icon; at 16 x 16 they would be scaled down. The fixed size serves only an
        // icon that names none.
        option->decorationSize = icon.availableSizes().value(0, QSize(16, 16));
    }

private:
    TDBListViewPreload *m_list;
    TImages m_images;
    TCellText m_cellText;
};

// A panel's caption bar: a bold text on a shaded ground, then the panel's tools.
QFrame *captionBar(QWidget *parent, const QString &caption, QHBoxLayout *&tools)
{
    auto *bar = new QFrame(parent);
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Window).darker(106));
    bar->setPalette(pal);
    // Handed back through the reference parameter: the caller appends its own buttons to this
    // layout, behind the caption label added below.
    tools = new QHBoxLayout(bar);
    tools->setContentsMargins(6, 2, 6, 2);
    tools->setSpacing(4);
    auto *label = new QLabel(caption, bar);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    tools->addWidget(label);
    return bar;
}

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &hint,
                        const QIcon &icon, bool checkable = false)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    return b;
}

// Gathers the error messages of one action of the window (a company switch, a reload):
// readers of the master data and both lists report each failing read, and a damaged
// database would otherwise stack a box per reader. The first failure's cause is shown
// once when the action ends; questions and information pass through. Nested actions
// report through the outermost one.
class TActionMessages : public TForwardingResponder
{
public:
    // Outer() is the responder that Finish puts back in force. Only this directly enclosing one is
    // looked at: when it gathers messages itself, the new object merely passes everything on; a
    // responder of another kind in between makes the new object gather on its own.
    explicit TActionMessages(QString headline)
        : m_headline(std::move(headline)),
          m_nested(dynamic_cast<TActionMessages *>(Outer()) != nullptr)
    {}
    // An early return or an exception still brings out the gathered message here. After an
    // explicit Finish this does nothing, as m_finished is set.
    ~TActionMessages() override { Finish(); }

    // The errors so far (of the outermost action when nested).
    int Errors() const
    {
        return m_nested ? static_cast<TActionMessages *>(Outer())->Errors() : int(m_errors.size());
    }

    // Ends the action: the one message when something failed.
    void Finish()
    {
        if (m_nested || m_finished)
            return;
        // The outer responder must be back in force before the closing MessageDlg below; otherwise
        // that box would land in Message and be gathered instead of shown.
        m_finished = true;
        SetDialogResponder(Outer());
        if (m_errors.isEmpty())
            return;
        // "[DSN: name]: what failed" + empty line + the driver's text (+ the statement)
        const QString first = m_errors.first();
        // A text of the form "what failed", empty line, "no such table", empty line, "SELECT ..."
        // gives three parts, and the second, "no such table", is the cause. A text without an
        // empty line is used whole; its prefix is then cut off, since the prefix is put in front
        // of the headline anyway.
        const QStringList parts = first.split(u"\r\n\r\n"_s);
        QString cause = parts.size() > 1 ? parts.at(1) : first;
        if (cause.startsWith(DsnPrefix()))
            cause = cause.mid(DsnPrefix().size());
        MessageDlg(DsnPrefix() + m_headline + u"\r\n\r\n"_s + cause.trimmed(), mtError, mbOK);
    }

    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        // Only a plain error box is held back, one whose sole answer is OK, with or without a help
        // button. An error that offers a choice needs its answer from the user and is passed on.
        // The held one is answered with mrOk at once, as if it had been confirmed, and goes to the
        // trace so that it is not lost when a later message is dropped.
        if (!m_nested && type == mtError && (buttons & ~mbHelp) == mbOK) {
            trace(tkError, u"TfMain: "_s + text);
            m_errors << text;
            return mrOk;
        }
        return TForwardingResponder::Message(text, type, buttons, caption);
    }

private:
    QString m_headline;
    bool m_nested = false;
    bool m_finished = false;
    QStringList m_errors;
};

} // namespace

// Everything the window holds. The raw widget pointers belong to Qt's tree of parents and
// children, the unique_ptr members to this struct. The database is only referenced, so it has to
// outlive the window.
struct TfMain::Private
{
    TfMain *q = nullptr;
    TDatabase &db;
    TProgramSettings settings;
    // Not owned. Null means that no company is set: reloads then leave their list empty, and the
    // commands that need a company return at once.
    TFirmenListItem *firma = nullptr;
    // Set by AdjustToCompany from the company; the query of the open items and the actions on them
    // both use it, so it must be settled before either runs.
    int satzartOP = 0;
    bool historie = false;
    // Either of the two flags turns the next sbRefreshHistClick into a full load instead of a
    // refresh of the shown rows. Code that needs a full load without a changed date sets
    // bisChanged as well: the company switch, the history switch and the end of a search.
    bool vonChanged = false;
    bool bisChanged = false;
    // Set first in closeEvent; from then on followFocusedInvoice leaves the remark window alone.
    bool closing = false;
    // the last company switch could not read everything: the next reload switches again
    bool companyIncomplete = false;
    // the invoice list shows the default layout: its first load widens it to its fields
    bool widenInvoices = false;

    // controls
    QAction *mFirma = nullptr;
    QAction *mRefresh = nullptr;
    QAction *mHist = nullptr;
    QMenu *mAktionen = nullptr;
    QAction *kindActions[4] = {};
    QToolButton *tbFirma = nullptr;
    QToolButton *sbRefreshOPs = nullptr;
    QToolButton *kindButtons[4] = {}; // ER, EG, AR, AG (bits 0 to 3)
    QComboBox *cbBezeichner = nullptr;
    QSplitter *splitter = nullptr;
    QWidget *pnlOPs = nullptr;
    QWidget *pnlVorerfasste = nullptr;
    TDBListViewPreload *dblRech = nullptr;
    TDBListViewPreload *dblVorerfasste = nullptr;
    THeaderControl *hcSumOP = nullptr;
    THeaderControl *hcSumV = nullptr;
    QToolButton *sbHist = nullptr;
    QToolButton *sbBemerkung = nullptr;
    QToolButton *sbRefreshHist = nullptr;
    QToolButton *sbFind = nullptr;
    QLineEdit *edVon = nullptr;
    QLineEdit *edBis = nullptr;
    QLabel *statusFirmaNr = nullptr;
    QLabel *statusFirmaName = nullptr;
    QLabel *statusFree = nullptr;
    TfBemerkung *bemerkung = nullptr;
    QMenu *popup = nullptr;
    QToolButton *tbPrint = nullptr;
    QToolButton *sbArchiv = nullptr;
    QAction *sbArchivAction = nullptr;
    QToolButton *sbOLEtoExcel = nullptr;
    QToolButton *tbLock = nullptr;
    QToolButton *tbUnlock = nullptr;
    QToolButton *tbHandOn = nullptr;
    QToolButton *tbChecked = nullptr;
    QToolButton *tbInsert = nullptr;
    QToolButton *tbEdit = nullptr;
    QToolButton *tbDelete = nullptr;
    QToolButton *sbCopy = nullptr;
    QToolButton *tbCheckedVorerfasste = nullptr;
    QToolButton *tbHandOnPre = nullptr;
    QToolButton *sbToFibu = nullptr;
    QToolButton *sbDeleteHist = nullptr;
    // the controls whose state MainCommandStates decides, by object name
    QHash<QString, QObject *> commands;
    // the list whose popup menu is opening (a right click), else the focused one decides
    TMainFocus popupFocus = TMainFocus::None;

    // data
    std::unique_ptr<TInvoiceListQuery> qryVorerfasste;
    std::unique_ptr<TQuery> qryOPs;
    // Owns the data behind the rows of dblRech. Each row keeps only the raw address in its item
    // data, so an entry has to live as long as a row refers to it.
    std::vector<std::unique_ptr<TOPListItem>> opItems;
    // The reader of the current company's personal accounts. Null until one is started, and again
    // after a company switch has moved it to the retired ones.
    std::unique_ptr<TPersonenkontenThread> reader;
    // readers of earlier companies, discarded and freed once their threads have ended
    std::vector<std::unique_ptr<TPersonenkontenThread>> retired;
    QTimer retiredSweep;

    Private(TfMain *owner, TDatabase &database) : q(owner), db(database) {}

    QString section() const { return LumerantSection(); }
    bool hasCompany() const { return firma != nullptr; }
    // Button i stands for bit i: with ER and AR pressed the result is 1 | 4 = 5, with none pressed
    // it is 0. The constructor presses the buttons again from the same number.
    int kinds() const
    {
        int k = 0;
        for (int i = 0; i < 4; ++i) {
            if (kindButtons[i]->isChecked())
                k |= 1 << i;
        }
        return k;
    }
    // The assignment text chosen; empty for "alle" and for none.
    QString zuordnung() const
    {
        return cbBezeichner->currentIndex() >= 1 ? cbBezeichner->currentText() : QString();
    }

    void buildMenu();
    void buildToolBar();
    void buildPanels();
    void setUpLists();
    void linkSumHeader(TDBListViewPreload *list, THeaderControl *header);
    void fillSums(TDBListViewPreload *list, THeaderControl *header, const QList<int> &fields);
    // The company's currency, in which the lists' amounts are unless a row names another.
    QString hauswaehrung() const { return firma ? firma->Hauswaehrung : QString(); }
    // For a column of amounts in each row's own currency: that currency by row; unset for
    // the other columns.
    std::function<QString(int row)> rowCurrency(TDBListViewPreload *list, int col) const;
    bool readDate(QLineEdit *edit, int fallback, int &value);
    void formatDateEdit(QLineEdit *edit);
    void startReader();
    void retireReader();
    void stopReaders();
    void sweepRetired();
    void followFocusedInvoice();
    void step(const QString &traceName, const QString &status) const;
    bool retryCompany();
    void widenToFields(TDBListViewPreload *list);
    void applyLayout(TDBListViewPreload *list, const QString &key, const QByteArray &fallback,
                     int fields);
    QString failureHeadline() const;

    // the commands
    struct TMarked
    {
        // The row number holds only until the list changes; lfdNr still identifies the invoice
        // after a reload. The icon is the row's status at the time of marking.
        int row = -1;
        int lfdNr = -1;
        int icon = -1;
    };
    void registerCommands();
    TMainFocus focusedList() const;
    // The window's Today function replaces the system date when it is set. The ranges of the view
    // menu, the booking lock and the open-item actions take their date from here.
    TDateTime today() const { return q->Today ? q->Today() : Date(); }
    QList<TMarked> markedInvoices() const;
    void setInvoiceValue(int row, const QString &field, const QString &value);
    void setInvoiceIcon(int row, int icon, const QString &freigabe);
    void selectInvoice(int lfdNr);
    void reloadInvoices();
    bool askYes(const QString &text, TMsgDlgButtons buttons = mbYesNo) const;
    // A change whose commit lost its answer: says what the database holds and shows the
    // list as it is now (reload).
    void tellOutcome(const EAenderungAusgang &e, const std::function<void()> &reload);
    void noneMarked(const QString &text) const;
    void deleteMarked();
    void opAction(TOPAktion aktion, const QString &routine, QToolButton *button);
    QString chooseHandOn(QToolButton *button);
    QToolButton *addTool(QWidget *parent, QHBoxLayout *tools, const QString &name,
                         const QString &hint, const QString &caption,
                         const std::function<void()> &handler);
};

// ---- Construction (FormCreate) ----------------------------------------------------------------

TfMain::TfMain(TDatabase &db, QWidget *parent)
    : QMainWindow(parent), d(std::make_unique<Private>(this, db))
{
    setObjectName(u"fMain"_s);
    setWindowTitle(u"Lumerantis"_s);
    // Held as a copy made at construction: settings changed while the window is open do not reach
    // it.
    d->settings = ProgramSettings();
    // the exports offer the client's folder for what they keep
    SetWorkbookFolder(UebergabeVerzeichnis(CurrentMandant()));
    d->qryVorerfasste = std::make_unique<TInvoiceListQuery>(&db);
    d->qryOPs = std::make_unique<TOpenItemsQuery>(&db);
    d->qryOPs->SetName(u"qryOPs"_s);
    // both lists are read to their end: the next block comes while the rows are filed
    d->qryVorerfasste->SetReadAhead(true);
    d->qryOPs->SetReadAhead(true);
    LoadSearchOptions();

    // The order matters. The tool bar ties its kind buttons to the menu's entries, the lists take
    // the popup menu that buildMenu creates and the sum headers of buildPanels, and
    // registerCommands finds the finished controls by their names.
    d->buildMenu();
    d->buildToolBar();
    d->buildPanels();
    d->setUpLists();
    d->registerCommands();

    auto *status = statusBar();
    d->statusFirmaNr = new QLabel(status);
    d->statusFirmaNr->setObjectName(u"StatusBar1Panel0"_s);
    d->statusFirmaNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d->statusFirmaNr->setMinimumWidth(50);
    d->statusFirmaName = new QLabel(status);
    d->statusFirmaName->setObjectName(u"StatusBar1Panel1"_s);
    d->statusFirmaName->setMinimumWidth(300);
    d->statusFree = new QLabel(status);
    d->statusFree->setObjectName(u"StatusBar1Panel2"_s);
    status->addWidget(d->statusFirmaNr);
    status->addWidget(d->statusFirmaName);
    status->addWidget(d->statusFree, 1);

    // 1. the printer of the list printing
    GetHKLocalPrinter(d->section(), u"__PrinterList"_s);
    // 2. the remark window, following the invoice list
    d->bemerkung = new TfBemerkung(this, d->dblVorerfasste, db);
    // The remark window can also be hidden without its button. The button has to come up then;
    // left pressed, the next click would only release it instead of opening the window.
    d->bemerkung->OnHidden = [this] { d->sbBemerkung->setChecked(false); };
    // 3. the archive button's picture, from the archive system below the server folder
    {
        QImageReader reader(ArchivBildDatei());
        const QImage picture = reader.read();
        // A missing or unreadable picture is not treated as an error: the button stays a text
        // button and the reason goes to the trace.
        if (picture.isNull()) {
            trace(tkWarning, u"TMain.FormCreate: Icon für Archiv konnte nicht gelesen werden: "
                             u"\r\n\r\n"_s +
                                 QDir::toNativeSeparators(reader.fileName()) + u": "_s +
                                 reader.errorString());
        } else {
            d->sbArchiv->setIcon(QIcon(QPixmap::fromImage(picture)));
            d->sbArchiv->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }

    // 4. the panels by what the program is set up for
    const bool ops = d->settings.OPVerfolgung;
    const bool capture = d->settings.Vorerfassung;
    // With neither tracking nor capture set up, the upper panel still shows, so the window always
    // has at least one list.
    d->pnlOPs->setVisible(ops || !capture);
    d->pnlVorerfasste->setVisible(capture);
    // Handle 1 is the bar between the two panels; with only one of them shown there is nothing to
    // divide.
    d->splitter->handle(1)->setVisible(ops && capture);
    // 11. new, edit and reverse only with capture; the archive only where there is one
    for (QWidget *w : std::initializer_list<QWidget *>{d->tbInsert, d->tbEdit, d->tbDelete})
        w->setVisible(capture);
    d->sbArchivAction->setVisible(d->settings.Archivsystem);

    // 5. the date range
    d->edVon->setText(GetHKLocalText(d->section(), u"__von"_s, QString()));
    // The start date has no default and may stay empty, which readDate turns into an open
    // beginning; the end defaults to the system date.
    d->edBis->setText(GetHKLocalText(d->section(), u"__bis"_s, DateToStr(Date())));
    // 6. the column layouts
    if (d->pnlVorerfasste->isVisible() || capture)
        d->applyLayout(d->dblVorerfasste, u"__Felddefinition"_s, InvoiceListDefaultLayout(),
                       int(InvoiceListFieldNames().size()));
    // No fallback layout here: without a stored one the list starts with no columns, and
    // BuildOpenItemsQuery tells Preload so through its first argument.
    if (ops || !capture)
        d->applyLayout(d->dblRech, u"__FelddefinitionOPs"_s, QByteArray(), opColumnCount);
    // 7.
    InitSumHeaders();
    // 8. the height of the open items
    const int height = GetHKLocalInteger(d->section(), u"__pnlOPsHeight"_s, 200);
    // The lower limit of 1 matters for a stored height of 0, which QSplitter would take as an
    // invisible panel.
    d->splitter->setSizes({std::max(1, height), 10000});
    // 9.
    SetMainRights();
    // 10. the kind buttons
    const int kinds = GetHKLocalInteger(d->section(), u"__BSselection"_s, bfAlle);
    // Takes the number kinds() builds apart again: a stored 5 presses buttons 0 and 2, ER and AR.
    // The toggled signal carries each change on to the matching menu entry.
    for (int i = 0; i < 4; ++i)
        d->kindButtons[i]->setChecked(kinds & (1 << i));

    connect(&d->retiredSweep, &QTimer::timeout, this, [this] { d->sweepRetired(); });
    // Only the interval is set here. retireReader starts the timer when there is a reader to free,
    // and sweepRetired stops it after the last one, so it does not tick while nothing waits.
    d->retiredSweep.setInterval(200);
    resize(1180, 760);
}

TfMain::~TfMain()
{
    // A reader reports back to this window through PersonenkontenLoaded, so all of them are ended
    // before anything that method uses goes away.
    d->stopReaders();
    // the children go after the window's own state: nothing they tell may reach it
    for (QObject *sender : std::initializer_list<QObject *>{d->dblVorerfasste->selectionModel(),
                                                            d->dblRech->selectionModel(), d->popup})
        QObject::disconnect(sender, nullptr, this, nullptr);
    // FormDestroy: the remark window goes with the window (it is a child)
}

// Creates the menu bar and the popup shared by both lists. The object names are part of the logic:
// registerCommands looks the controls up by name, and MainCommandStates decides by the same names
// what is enabled and visible. An entry that is renamed here drops out of that control.
void TfMain::Private::buildMenu()
{
    // Each handler runs inside RunGuarded, labelled with its entry's name: mPrint runs as
    // "TfMain.mPrintClick()". A handler may therefore throw, as the commands that write to the
    // database do.
    const auto item = [this](QMenu *menu, const QString &name, const QString &caption,
                             const std::function<void()> &handler) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, q, [this, name, handler] {
            RunGuarded(q, u"TfMain."_s + name + u"Click()"_s, handler);
        });
        return a;
    };
    QMenuBar *bar = q->menuBar();
    QMenu *datei = bar->addMenu(u"&Datei"_s);
    datei->setObjectName(u"mDatei"_s);
    mFirma = item(datei, u"mFirma"_s, u"&Firma setzen"_s, [this] { q->mFirmaClick(); });
    datei->addSeparator();
    item(datei, u"mPrinterSetup"_s, u"Drucker ein&richten"_s, [this] { q->mPrinterSetupClick(); });
    item(datei, u"mPrint"_s, u"&Drucken"_s, [this] { q->mPrintClick(); });
    datei->addSeparator();
    item(datei, u"mSetup"_s, u"&Programmeinstellungen"_s, [this] { q->mSetupClick(); });
    datei->addSeparator();
    item(datei, u"beenden1"_s, u"&beenden"_s, [this] { q->close(); });

    QMenu *bearbeiten = bar->addMenu(u"&Bearbeiten"_s);
    bearbeiten->setObjectName(u"mBearbeiten"_s);
    item(bearbeiten, u"mInsert"_s, u"&Einfügen"_s, [this] { q->tbInsertClick(); });
    item(bearbeiten, u"mCopy"_s, u"&Kopieren"_s, [this] { q->sbCopyClick(); });
    item(bearbeiten, u"mEdit"_s, u"&Bearbeiten"_s, [this] { q->tbEditClick(); });
    item(bearbeiten, u"mDelete"_s, u"&Löschen"_s, [this] { q->tbDeleteClick(); });
    bearbeiten->addSeparator();
    item(bearbeiten, u"alleAuswhlen1"_s, u"&alle Auswählen"_s, [this] { q->alleAuswhlen1Click(); });
    bearbeiten->addSeparator();
    item(bearbeiten, u"mLock"_s, u"&Sperrvermerk setzen"_s, [this] { q->tbLockClick(); });
    item(bearbeiten, u"mUnlock"_s, u"Sperrvermerk &entfernen"_s, [this] { q->tbUnlockClick(); });
    item(bearbeiten, u"mCheckedOPs"_s, u"&Rechnungen als geprüft markieren"_s,
         [this] { q->tbCheckedClick(); });

    mAktionen = bar->addMenu(u"&Aktionen"_s);
    mAktionen->setObjectName(u"mAktionen"_s);
    mRefresh =
        item(mAktionen, u"mRefresh"_s, u"&Liste neu einlesen"_s, [this] { q->mRefreshClick(); });
    mRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    mAktionen->addSeparator();
    item(mAktionen, u"Kontenstammaktualisieren1"_s, u"&Kontenstamm aktualisieren"_s,
         [this] { q->Kontenstammaktualisieren1Click(); });
    mAktionen->addSeparator();
    item(mAktionen, u"mBuchungsassistent"_s, u"&Buchungsassistent konfigurieren"_s, [this] {
        if (firma)
            ShowBuchungenMerken(q, db, *firma);
    });
    item(mAktionen, u"mImport"_s, u"Daten&import"_s,
         [this] { RunFilterImport(q, db, [this] { q->mRefreshClick(); }); });
    item(mAktionen, u"mExport"_s, u"Daten&export"_s, [this] {
        if (!firma)
            return;
        // All entries go along, the first one for all texts included, so that the current index
        // passed with them points to the same entry in the list.
        QStringList zuordnung;
        for (int i = 0; i < cbBezeichner->count(); ++i)
            zuordnung << cbBezeichner->itemText(i);
        ShowExport(q, db, *firma, zuordnung, cbBezeichner->currentIndex());
    });

    QMenu *anzeige = bar->addMenu(u"Anzeige"_s);
    anzeige->setObjectName(u"mAnzeige"_s);
    mHist = anzeige->addAction(u"Historie"_s);
    mHist->setObjectName(u"mHist"_s);
    mHist->setCheckable(true);
    // triggered comes from the user's click only, not from setChecked. sbHistClick can therefore
    // set this entry's check mark without being called again through it.
    connect(mHist, &QAction::triggered, q, [this](bool on) {
        sbHist->setChecked(on);
        q->sbHistClick();
    });
    anzeige->addSeparator();
    const char16_t *const ranges[] = {u"&Heute", u"&Gestern", u"&Aktueller Monat", u"&Vormonat",
                                      u"Aktuelles &Jahr"};
    // The numbers 1 to 5 are what DateRangeOf gets to tell the ranges apart, so the order of the
    // captions above must not change without it.
    for (int tag = 1; tag <= 5; ++tag) {
        QAction *a = anzeige->addAction(QString::fromUtf16(ranges[tag - 1]), q,
                                        [this, tag] { q->AktuellesJahr1Click(tag); });
        a->setObjectName(u"mZeitraum%1"_s.arg(tag));
        a->setProperty("tag", tag);
    }
    anzeige->addSeparator();
    const char16_t *const kinds[] = {u"Eingangsrechnungen", u"Eingangsgutschriften",
                                     u"Ausgangsrechnungen", u"Ausgangsgutschriften"};
    // These entries have no handler of their own; buildToolBar ties each to the button with the
    // same index. Their order is that of the bits in kinds().
    for (int i = 0; i < 4; ++i) {
        kindActions[i] = anzeige->addAction(QString::fromUtf16(kinds[i]));
        kindActions[i]->setCheckable(true);
    }
    anzeige->addSeparator();
    item(anzeige, u"mSetFields"_s, u"&Felder einstellen"_s, [this] { q->mSetFieldsClick(); });

    QAction *info = bar->addAction(u"&Info"_s, q, [this] { q->Info1Click(); });
    info->setObjectName(u"Info1"_s);

    // the menus decide their items when they open (the focused list, the selection)
    for (QMenu *menu : {datei, bearbeiten, mAktionen, anzeige})
        connect(menu, &QMenu::aboutToShow, q, [this] { q->UpdateCommandStates(); });

    // the popup menu of both lists
    popup = new QMenu(q);
    popup->setObjectName(u"PopupMenu1"_s);
    // Named like the entries, so that a separator can be found by its object name just as an entry
    // can.
    const auto separator = [this](const QString &name) {
        QAction *a = popup->addSeparator();
        a->setObjectName(name);
    };
    item(popup, u"pmLock"_s, u"&Sperrvermerk setzen"_s, [this] { q->tbLockClick(); });
    item(popup, u"pmUnlock"_s, u"Sperrvermerk &entfernen"_s, [this] { q->tbUnlockClick(); });
    item(popup, u"pmCheckedOPs"_s, u"&Rechnungen als geprüft markieren"_s,
         [this] { q->tbCheckedClick(); });
    item(popup, u"pmCheckedVorerfasste"_s, u"&Rechnungen als geprüft markieren"_s,
         [this] { q->tbCheckedVorerfassteClick(false); });
    item(popup, u"pmHistorie"_s, u"Rechnung in die &Historie schieben"_s,
         [this] { q->tbCheckedVorerfassteClick(true); });
    separator(u"pmSep1"_s);
    item(popup, u"pmBelegDrucken"_s, u"&Beleg drucken"_s, [this] { q->mBelegDruckenClick(); });
    separator(u"pmSep2"_s);
    item(popup, u"pmFirma"_s, u"&Firma setzen"_s, [this] { q->mFirmaClick(); });
    separator(u"pmSep3"_s);
    item(popup, u"pmUndoFibuTransfer"_s, u"&Übergabe rückgängig"_s,
         [this] { q->mUndoFibuTransferClick(); });
    separator(u"pmSep4"_s);
    item(popup, u"pmSetFields"_s, u"Felder einstellen"_s, [this] { q->mSetFieldsClick(); });
    connect(popup, &QMenu::aboutToShow, q, [this] { q->UpdateCommandStates(); });
    // Once the popup closes, focusedList goes by the focused widget again.
    connect(popup, &QMenu::aboutToHide, q, [this] { popupFocus = TMainFocus::None; });
}

// Makes a text button for a caption bar whose click runs guarded, as the menu entries do. It sits
// in an ordinary layout, so it can be shown and hidden directly, unlike a widget on a QToolBar.
QToolButton *TfMain::Private::addTool(QWidget *parent, QHBoxLayout *tools, const QString &name,
                                      const QString &hint, const QString &caption,
                                      const std::function<void()> &handler)
{
    QToolButton *b = toolButton(parent, name, hint, QIcon());
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(b, &QToolButton::clicked, q,
            [this, name, handler] { RunGuarded(q, u"TfMain."_s + name + u"Click()"_s, handler); });
    tools->addWidget(b);
    return b;
}

// Must run after buildMenu, because each kind button is connected to the entry in kindActions that
// already has to exist.
void TfMain::Private::buildToolBar()
{
    QToolBar *bar = q->addToolBar(u"Werkzeuge"_s);
    bar->setObjectName(u"ToolBar1"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    tbFirma = toolButton(bar, u"tbFirma"_s, u"Firma wechseln"_s,
                         InvoiceBookIcons::Icon(InvoiceBookIcons::icCompany));
    tbFirma->setText(u"Firma"_s);
    tbFirma->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(tbFirma, &QToolButton::clicked, q, [this] { q->mFirmaClick(); });
    bar->addWidget(tbFirma);
    bar->addSeparator();
    const auto barTool = [this, bar](const QString &name, const QString &hint,
                                     const QString &caption, const std::function<void()> &handler) {
        QToolButton *b = toolButton(bar, name, hint, QIcon());
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, q, [this, name, handler] {
            RunGuarded(q, u"TfMain."_s + name + u"Click()"_s, handler);
        });
        bar->addWidget(b);
        return b;
    };
    tbPrint = barTool(u"tbPrint"_s, u"Liste der umlaufenden und vorerfaßten Rechnungen drucken"_s,
                      u"Drucken"_s, [this] { q->tbPrintClick(); });
    sbOLEtoExcel = barTool(u"sbOLEtoExcel"_s, u"Übertragen der zur Zeit aktiven Liste an Excel"_s,
                           u"Excel"_s, [this] { q->sbOLEtoExcelClick(); });
    sbArchiv = barTool(u"sbArchiv"_s, u"Aktuellen Beleg im Archiv suchen"_s, u"Archiv"_s,
                       [this] { q->sbArchivClick(); });
    // a widget on a tool bar is shown and hidden through its action
    sbArchivAction = bar->actions().last();
    bar->addSeparator();
    sbRefreshOPs = toolButton(bar, u"sbRefreshOPs"_s, u"Ansicht neu laden"_s,
                              InvoiceBookIcons::Icon(InvoiceBookIcons::icRefresh));
    connect(sbRefreshOPs, &QToolButton::clicked, q, [this] { q->sbRefreshOPsClick(); });
    bar->addWidget(sbRefreshOPs);
    bar->addSeparator();
    auto *anzeige = new QLabel(u" Anzeige: "_s, bar);
    bar->addWidget(anzeige);
    const struct
    {
        const char16_t *name, *caption, *hint;
    } kinds[] = {
        {u"sbER", u"ER", u"Eingangsrechnungen anzeigen"},
        {u"sbEG", u"EG", u"Eingangsgutschriften anzeigen"},
        {u"sbAR", u"AR", u"Ausgangsrechnungen anzeigen"},
        {u"sbAG", u"AG", u"Ausgangsgutschriften anzeigen"},
    };
    // The index is at once the bit in kinds(), the position in kindActions and the bit in the
    // stored selection, so the four kinds must keep the same order everywhere.
    for (int i = 0; i < 4; ++i) {
        QToolButton *b = toolButton(bar, QString::fromUtf16(kinds[i].name),
                                    QString::fromUtf16(kinds[i].hint), QIcon(), true);
        b->setText(QString::fromUtf16(kinds[i].caption));
        b->setMinimumWidth(34);
        kindButtons[i] = b;
        bar->addWidget(b);
        // the view menu's items mirror the buttons; neither reloads
        connect(b, &QToolButton::toggled, kindActions[i], &QAction::setChecked);
        // The way back listens to triggered, a click of the user, while the button reports every
        // change through toggled. Setting one from the other therefore does not run in a circle.
        connect(kindActions[i], &QAction::triggered, b, &QToolButton::setChecked);
    }
    bar->addSeparator();
    auto *zuordnung = new QLabel(u" Zuordnung: "_s, bar);
    bar->addWidget(zuordnung);
    cbBezeichner = new QComboBox(bar);
    cbBezeichner->setObjectName(u"cbBezeichner"_s);
    cbBezeichner->setMinimumWidth(260);
    cbBezeichner->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // No signal of the box is connected: another choice loads nothing by itself and takes effect
    // at the next reload.
    bar->addWidget(cbBezeichner);
}

// Builds the two panels of the splitter, each as a caption bar with tools, the list, and the sum
// header below it. Queries, delegates and keys are attached afterwards in setUpLists.
void TfMain::Private::buildPanels()
{
    splitter = new QSplitter(Qt::Vertical, q);
    splitter->setObjectName(u"Splitter1"_s);
    splitter->setChildrenCollapsible(false);

    // the open items of the accounting
    pnlOPs = new QWidget(splitter);
    pnlOPs->setObjectName(u"pnlOPs"_s);
    auto *opsLayout = new QVBoxLayout(pnlOPs);
    opsLayout->setContentsMargins(0, 0, 0, 0);
    opsLayout->setSpacing(0);
    QHBoxLayout *opsTools = nullptr;
    opsLayout->addWidget(captionBar(pnlOPs, u"Rechnungsverfolgung: offene Posten   "_s, opsTools));
    opsTools->addSpacing(12);
    tbLock = addTool(pnlOPs, opsTools, u"tbLock"_s, u"Sperrvermerk setzen"_s, u"Sperren"_s,
                     [this] { q->tbLockClick(); });
    tbUnlock = addTool(pnlOPs, opsTools, u"tbUnlock"_s, u"Sperrvermerk entfernen"_s,
                       u"Entsperren"_s, [this] { q->tbUnlockClick(); });
    tbHandOn = addTool(pnlOPs, opsTools, u"tbHandOn"_s, u"Markierte OPs weiterleiten"_s,
                       u"Weiterleiten"_s, [this] { q->tbHandOnClick(); });
    tbChecked = addTool(pnlOPs, opsTools, u"tbChecked"_s,
                        u"Markierte OPs als geprüft an die FiBu zurückgeben"_s, u"Geprüft"_s,
                        [this] { q->tbCheckedClick(); });
    opsTools->addStretch(1);
    dblRech = new TDBListViewPreload(pnlOPs);
    dblRech->setObjectName(u"dblRech"_s);
    dblRech->setWindowTitle(u"Rechnungen im Umlauf"_s);
    opsLayout->addWidget(dblRech, 1);
    hcSumOP = new THeaderControl(pnlOPs);
    hcSumOP->setObjectName(u"hcSumOP"_s);
    opsLayout->addWidget(hcSumOP);

    // the invoices captured here
    pnlVorerfasste = new QWidget(splitter);
    pnlVorerfasste->setObjectName(u"pnlVorerfasste"_s);
    auto *vLayout = new QVBoxLayout(pnlVorerfasste);
    vLayout->setContentsMargins(0, 0, 0, 0);
    vLayout->setSpacing(0);
    QHBoxLayout *tools = nullptr;
    vLayout->addWidget(captionBar(pnlVorerfasste, u"Vorerfassung   "_s, tools));
    sbHist = toolButton(pnlVorerfasste, u"sbHist"_s, u"Historie"_s,
                        InvoiceBookIcons::Icon(InvoiceBookIcons::icHistory), true);
    sbHist->setText(u"Historie"_s);
    sbHist->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(sbHist, &QToolButton::clicked, q, [this] { q->sbHistClick(); });
    sbBemerkung = toolButton(pnlVorerfasste, u"sbBemerkung"_s, u"Bemerkung erfassen / ändern"_s,
                             InvoiceBookIcons::Icon(InvoiceBookIcons::icRemark), true);
    connect(sbBemerkung, &QToolButton::clicked, q, [this] { q->sbBemerkungClick(); });
    sbFind = toolButton(pnlVorerfasste, u"sbFind"_s, u"Suchen"_s,
                        InvoiceBookIcons::Icon(InvoiceBookIcons::icFind), true);
    connect(sbFind, &QToolButton::clicked, q, [this] { q->sbFindClick(); });
    tools->addSpacing(12);
    tools->addWidget(sbHist);
    tools->addWidget(sbBemerkung);
    tools->addWidget(sbFind);
    tools->addSpacing(16);
    auto *zeitraum = new QLabel(u"Zeitraum:"_s, pnlVorerfasste);
    zeitraum->setObjectName(u"lbZeitraum"_s);
    edVon = new QLineEdit(pnlVorerfasste);
    edVon->setObjectName(u"edVon"_s);
    auto *bis = new QLabel(u"bis"_s, pnlVorerfasste);
    bis->setObjectName(u"lbBis"_s);
    edBis = new QLineEdit(pnlVorerfasste);
    edBis->setObjectName(u"edBis"_s);
    // Ten characters hold a full date such as 31.12.2024. The window watches both edits: when one
    // loses the focus, eventFilter completes its text, and leaving the end date can start a
    // reload.
    for (QLineEdit *e : {edVon, edBis}) {
        e->setMaxLength(10);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(u"00.00.00000"_s) + 12);
        e->installEventFilter(q);
        // typing inserts the separators and marks the edit changed
        connect(e, &QLineEdit::textEdited, q, [this, e] {
            // textEdited is sent for the user's typing only. Code that sets a date with setText
            // has to raise the flags itself, as AktuellesJahr1Click does.
            AutoDateSeparator(e);
            (e == edVon ? vonChanged : bisChanged) = true;
        });
    }
    sbRefreshHist = toolButton(pnlVorerfasste, u"sbRefreshHist"_s, u"Ansicht neu laden"_s,
                               InvoiceBookIcons::Icon(InvoiceBookIcons::icRefresh));
    connect(sbRefreshHist, &QToolButton::clicked, q, [this] { q->sbRefreshHistClick(); });
    tools->addWidget(zeitraum);
    tools->addWidget(edVon);
    tools->addWidget(bis);
    tools->addWidget(edBis);
    tools->addWidget(sbRefreshHist);
    tools->addSpacing(12);
    tbInsert = addTool(pnlVorerfasste, tools, u"tbInsert"_s, u"Neue Rechnung erfassen"_s, u"Neu"_s,
                       [this] { q->tbInsertClick(); });
    tbEdit = addTool(pnlVorerfasste, tools, u"tbEdit"_s, u"Rechnung bearbeiten"_s, u"Bearbeiten"_s,
                     [this] { q->tbEditClick(); });
    sbCopy = addTool(pnlVorerfasste, tools, u"sbCopy"_s, u"Buchung kopieren"_s, u"Kopieren"_s,
                     [this] { q->sbCopyClick(); });
    tbDelete = addTool(pnlVorerfasste, tools, u"tbDelete"_s, u"Rechnung stornieren"_s,
                       u"Stornieren"_s, [this] { q->tbDeleteClick(); });
    tbCheckedVorerfasste = addTool(pnlVorerfasste, tools, u"tbCheckedVorerfasste"_s,
                                   u"Rechnung als geprüft markieren"_s, u"Geprüft"_s,
                                   [this] { q->tbCheckedVorerfassteClick(false); });
    tbHandOnPre =
        addTool(pnlVorerfasste, tools, u"tbHandOnPre"_s, u"Markierte Rechnungen weiterleiten"_s,
                u"Weiterleiten"_s, [this] { q->tbHandOnPreClick(); });
    sbToFibu = addTool(pnlVorerfasste, tools, u"sbToFibu"_s,
                       u"Übertragung der geprüften Rechnungen an die FiBu"_s, u"An FiBu"_s,
                       [this] { q->sbToFibuClick(); });
    sbDeleteHist = addTool(pnlVorerfasste, tools, u"sbDeleteHist"_s, u"Beleg endgültig löschen"_s,
                           u"Endgültig löschen"_s, [this] { q->sbDeleteHistClick(); });
    tools->addStretch(1);
    dblVorerfasste = new TDBListViewPreload(pnlVorerfasste);
    dblVorerfasste->setObjectName(u"dblVorerfasste"_s);
    dblVorerfasste->setWindowTitle(u"Vorerfaßte Rechnungen im Umlauf"_s);
    vLayout->addWidget(dblVorerfasste, 1);
    hcSumV = new THeaderControl(pnlVorerfasste);
    hcSumV->setObjectName(u"hcSumV"_s);
    vLayout->addWidget(hcSumV);

    // The order fixes the indexes used elsewhere: panel 0 holds the open items, whose height is
    // stored on closing, and panel 1 the invoices, which take the extra space when the window
    // grows.
    splitter->addWidget(pnlOPs);
    splitter->addWidget(pnlVorerfasste);
    splitter->setStretchFactor(1, 1);
    q->setCentralWidget(splitter);
}

// Connects both lists with their queries, pictures, texts, sum headers and keys. The queries, the
// popup menu and the panels must exist by now. The invoices use the list's row cache, the open
// items carry an object of their own behind each row; the two parts below differ mainly for that
// reason.
void TfMain::Private::setUpLists()
{
    const QColor paper = colorOf(settings.FarbeTabellierpapier);
    for (TDBListViewPreload *list : {dblRech, dblVorerfasste}) {
        list->SetMultiSelect(true);
        list->SetReadOnly(true);
        list->SetColumnClick(true);
        // right click, the Menu key and Shift+F10: the window's popup menu
        list->SetPopupDefault(false);
        list->SetPopupMenu(popup);
        // A context menu event can reach the viewport (mouse) or the list itself (keyboard), so
        // both are watched. eventFilter notes from it which list the popup belongs to.
        list->viewport()->installEventFilter(q);
        list->installEventFilter(q);
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, q,
                [this] { q->UpdateCommandStates(); });
        // rows 0, 2, 4 ... like tabulating paper, the others in the window colour
        list->setAlternatingRowColors(true);
        QPalette pal = list->palette();
        // Qt paints rows 0, 2, 4 in Base and the others in AlternateBase. The former Base has to
        // be copied over before the next line replaces it with the paper colour, or both kinds of
        // row would look the same.
        pal.setColor(QPalette::AlternateBase, pal.color(QPalette::Base));
        pal.setColor(QPalette::Base, paper);
        list->setPalette(pal);
    }

    // the invoices: the row cache, the unique ID, the status image and the remark marker
    const QStringList fields = InvoiceListFieldNames();
    TDBListViewPreload *v = dblVorerfasste;
    v->SetPreloadQuery(qryVorerfasste.get());
    v->SetCached(true);
    // The three numbers are positions in the query's field list, not columns on screen, so they
    // hold for any column layout. LfdNr as the unique ID is what RowData returns for a row, and
    // the commands identify their invoice by it.
    v->SetUniqueIDCol(int(fields.indexOf(u"LfdNr"_s)));
    v->SetImageIndexCol(int(fields.indexOf(u"Status"_s)));
    v->SetStateIndexCol(int(fields.indexOf(u"HatBemerkung"_s)));
    v->setItemDelegate(new TRowImageDelegate(
        v,
        [](TListItem &item) {
            static QHash<int, QIcon> icons;
            // Pictures are put together once per combination of status and remark and then reused:
            // status 3 gives key 6 without a remark and 7 with one.
            const int key = item.ImageIndex() * 2 + (item.StateIndex() == 1 ? 1 : 0);
            auto it = icons.find(key);
            if (it == icons.end()) {
                it = icons.insert(
                    key, InvoiceBookIcons::RowIcon(
                             item.StateIndex() == 1 ? InvoiceBookIcons::RemarkMarker() : QPixmap(),
                             InvoiceBookIcons::StatusImage(item.ImageIndex()), true));
            }
            return *it;
        },
        [this, v](int col, int row) { return q->ShownCellText(v, col, row); }));
    // Decides for each row read whether it enters the list. With the search button up all rows
    // pass; while it is down only those matching the search options do, and sbFindClick keeps it
    // down just for that one load.
    v->BeforePreloadRec = [this](TDBListViewPreload &, TDataSetCache *, TDataSet &row) {
        if (!sbFind->isChecked())
            return true;
        return SearchRowMatches(row, SearchOptions());
    };
    v->OnAfterPreload = [this](TDBListViewPreload &list) {
        // Accounts, cost objects and dates sort by their fields, not by a type guessed from
        // the texts: a split booking shows "div" where an account stands.
        for (int c = 0; c < list.ColumnCount(); ++c) {
            const TSortColType type = qryVorerfasste->SortColTypeOf(list.TranslateCol(c, 9999));
            if (type != sctNone)
                list.SetColumnType(c, type);
        }
        if (widenInvoices && list.PreloadQuery() && list.PreloadQuery()->FieldCount() > 0) {
            // The widening happens once, after the first load of the default layout. Later loads
            // leave the widths as the user has set them.
            widenInvoices = false;
            // (the sum line follows the columns' new widths)
            widenToFields(&list);
        }
        list.viewport()->update();
        // This list finds its sum columns by their headings, whereas the open items go by field
        // number.
        QList<int> columns;
        for (int c = 0; c < list.ColumnCount(); ++c) {
            if (IsSumColumnCaption(list.Column(c)->Caption()))
                columns << c;
        }
        fillSums(&list, hcSumV, columns);
        // A load can put another invoice into the focused row without the current row number
        // changing, and then no signal would tell the remark window.
        followFocusedInvoice();
    };
    connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, q,
            [this] { followFocusedInvoice(); });
    // Enter and a double click edit, Insert adds, Delete reverses or deletes
    const auto guarded = [this](const QString &action, void (TfMain::*handler)()) {
        // Turns a member function into a key handler of the list. No state is checked here: the
        // three commands test their own button first, so a key does nothing where the button is
        // disabled.
        return [this, action, handler](TDBListViewPreload &) {
            RunGuarded(q, action, [this, handler] { (q->*handler)(); });
        };
    };
    v->OnKey_Enter = guarded(u"TfMain.tbEditClick()"_s, &TfMain::tbEditClick);
    v->OnKey_DblClick = guarded(u"TfMain.tbEditClick()"_s, &TfMain::tbEditClick);
    v->OnKey_Insert = guarded(u"TfMain.tbInsertClick()"_s, &TfMain::tbInsertClick);
    v->OnKey_Delete = guarded(u"TfMain.tbDeleteClick()"_s, &TfMain::tbDeleteClick);
    linkSumHeader(v, hcSumV);

    // the open items: items of their own with the lock image
    TDBListViewPreload *o = dblRech;
    o->SetPreloadQuery(qryOPs.get());
    // Without the cache, a value changed later is written into the shown cell with SetCellText, as
    // opAction does, and not through Cache() as with the invoices.
    o->SetCached(false);
    // its columns name their fields, so that a saved layout comes back with its fields
    o->SetUseColumnTags(true);
    o->setItemDelegate(new TRowImageDelegate(
        o,
        [](TListItem &item) {
            return item.ImageIndex() == 1 ? QIcon(InvoiceBookIcons::LockImage()) : QIcon();
        },
        [this, o](int col, int row) { return q->ShownCellText(o, col, row); }));
    // Runs after each row has been read. It builds the row's TOPListItem, hangs its address on the
    // list item, and replaces the texts of those fields that OpenItemText formats. The currency,
    // the lock picture and the later actions rely on that object.
    o->AfterPreloadRec = [this](TDBListViewPreload &list, TListItem &item) {
        TDataSet &row = *list.PreloadQuery();
        // The fields are read by position, so a result with fewer of them than expected is left as
        // the list shows it. Its row keeps no object, and opAction passes over such rows.
        if (row.FieldCount() < opColumnCount)
            return;
        auto op =
            std::make_unique<TOPListItem>(OpenItemOf(row, firma ? firma->Firmennummer : 0, Now()));
        item.SetImageIndex(op->Locked ? 1 : 0);
        item.SetData(reinterpret_cast<qintptr>(op.get()));
        opItems.push_back(std::move(op));
        for (int field = 0; field < opColumnCount; ++field) {
            const std::optional<QString> text = OpenItemText(field, row.Fields(field));
            if (!text)
                continue;
            // With column tags the user may have moved or removed columns: the field is looked up
            // by its tag, and a field that is not shown gives a negative column and is skipped.
            const int col = list.UseColumnTags() ? list.FindColumnTag(field) : field;
            if (col < 0 || col >= list.ColumnCount())
                continue;
            // Column 0 is the item's caption and the others are its sub items, counted from 0:
            // column 3 is sub item 2.
            if (col == 0)
                item.SetCaption(*text);
            else
                item.SetSubItem(col - 1, *text);
        }
    };
    o->OnAfterPreload = [this](TDBListViewPreload &list) {
        // Field numbers are turned into the columns that show them now; a sum field the user has
        // taken out of the list gets no sum.
        QList<int> columns;
        for (int field : OpenItemSumColumns) {
            const int col = list.UseColumnTags() ? list.FindColumnTag(field) : field;
            if (col >= 0 && col < list.ColumnCount())
                columns << col;
        }
        fillSums(&list, hcSumOP, columns);
    };
    linkSumHeader(o, hcSumOP);
}

// ---- Column layouts --------------------------------------------------------------------------

void TfMain::Private::applyLayout(TDBListViewPreload *list, const QString &key,
                                  const QByteArray &fallback, int fields)
{
    const QByteArray stored = GetHKLocal(section(), key, fallback);
    // The list view refuses a damaged layout text whole. Every column must show a field of
    // the list's query, each field once; anything else (an older program's layout, a
    // damaged settings file) would show the wrong values.
    bool fits = list->BuildListview(stored) || TrimAnsi(stored).isEmpty();
    QList<int> seen;
    // Stops at the first column that does not fit. With three fields, the tags 0, 2, 2 fail at the
    // third column because 2 was seen before, and a tag of 3 fails because it lies outside 0 to 2.
    for (int c = 0; fits && c < list->ColumnCount(); ++c) {
        const int tag = list->Column(c)->Tag();
        fits = tag >= 0 && tag < fields && !seen.contains(tag);
        seen << tag;
    }
    // A stored text equal to the default counts as the default, so a list whose layout was not
    // changed is still widened to its fields.
    bool usingDefault = stored == fallback;
    // a layout keeps its columns' headings as the engine named them when it was saved: the
    // open items show the list's own
    if (fits && list == dblRech) {
        for (int c = 0; c < list->ColumnCount(); ++c)
            list->Column(c)->SetCaption(
                list->CaptionFromFieldName(OpenItemHeadings().value(list->Column(c)->Tag())));
    }
    // When the refused layout is the default itself there is nothing else to fall back on, and
    // building it again would give the same result.
    if (!fits && !usingDefault) {
        TraceMsg(tkWarning, 0,
                 u"TfMain: Spaltenlayout "_s + key + u" passt nicht zur Liste "_s +
                     list->objectName() + u", Standard verwendet"_s,
                 Cp1252::toUnicode(stored));
        // Columns the refused layout has created go first, otherwise the default's columns would
        // be added to them. The sort column is reset as well, since it may name one that is gone.
        while (list->ColumnCount() > 0)
            list->DeleteLastColumn();
        list->SetSortColumn(-1);
        list->BuildListview(fallback);
        usingDefault = true;
    }
    // The default layout is as wide as the values its fields hold (a full date, the
    // largest amount): the fields are known once the list has been loaded.
    if (list == dblVorerfasste)
        widenInvoices = usingDefault;
}

void TfMain::Private::widenToFields(TDBListViewPreload *list)
{
    // Only ever widens: a column 80 pixels wide whose field needs 95 becomes 95, while one of 120
    // stays. It needs the fields of an opened query and column tags to match them; without either
    // it changes nothing. Each new width reaches the sum header through the connection made in
    // linkSumHeader.
    TDataSet *query = list->PreloadQuery();
    if (query && list->UseColumnTags()) {
        for (int c = 0; c < list->ColumnCount(); ++c) {
            TListColumn *column = list->Column(c);
            const int field = column->Tag();
            if (field < 0 || field >= query->FieldCount())
                continue;
            list->SetColumnWidth(
                c, std::max(list->GetColumnWidth(c),
                            list->FieldColumnWidth(query->Fields(field), column->Caption())));
        }
    }
}

// ---- Sum lines --------------------------------------------------------------------------------

void TfMain::Private::linkSumHeader(TDBListViewPreload *list, THeaderControl *header)
{
    // The sum header is a separate widget, so each way the list's columns can shift needs its own
    // connection: a changed width, a moved column and horizontal scrolling.
    QHeaderView *h = list->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setFixedHeight(header->fontMetrics().height() + 8);
    // the sums stand under their columns, also when the list scrolls
    connect(h, &QHeaderView::sectionResized, q, [header, h](int logical, int, int size) {
        // The signal names the logical column, while the sum header counts its sections in visual
        // order. If column 4 has been dragged to the front, its new width belongs to section 0.
        const int visual = h->visualIndex(logical);
        if (visual >= 0 && visual < header->SectionCount())
            header->SetSectionWidth(visual, size);
    });
    connect(h, &QHeaderView::sectionMoved, q, [this] { q->InitSumHeaders(); });
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, q,
            [header, h] { header->setOffset(h->offset()); });
    // The list's columns begin inside its frame, so the sum header is indented by the same width;
    // otherwise every sum would stand slightly to the left of its column.
    header->setContentsMargins(list->frameWidth(), 0, 0, 0);
}

// Lays out the sections of both sum headers anew, in the order the columns have on screen and with
// their widths and alignment. It sets only the word in the first section; the sums themselves are
// written by fillSums.
void TfMain::InitSumHeaders()
{
    for (auto [list, header] :
         {std::pair{d->dblVorerfasste, d->hcSumV}, std::pair{d->dblRech, d->hcSumOP}}) {
        QHeaderView *h = list->horizontalHeader();
        header->ClearSections();
        for (int p = 0; p < list->ColumnCount(); ++p) {
            // logicalIndex returns -1 for a position the header does not have; the position itself
            // then serves as the column number.
            const int col = h->logicalIndex(p);
            const TListColumn *column = list->Column(col < 0 ? p : col);
            header->AddSection(column->Width(), QString(),
                               column->Alignment() == taRightJustify
                                   ? Qt::AlignRight | Qt::AlignVCenter
                                   : Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (header->SectionCount() > 0)
            header->SetSectionText(0, u"Summe:"_s);
        header->setOffset(h->offset());
    }
}

// Returns a function that names the currency of a row, or an empty one for a column that needs no
// currency. Callers test it like a bool: fillSums then adds the column up plainly, and
// ShownCellText returns the text unchanged. Invoices take the currency from the row cache, open
// items from the object behind the row.
std::function<QString(int row)> TfMain::Private::rowCurrency(TDBListViewPreload *list,
                                                             int col) const
{
    if (list == dblVorerfasste) {
        // Looked up once and kept, since this runs for every cell painted.
        static const int waehrung = int(InvoiceListFieldNames().indexOf(u"Waehrung"_s));
        if (!IsInvoiceCurrencyField(list->TranslateCol(col, 9999)) || !list->Cache())
            return {};
        return [list](int row) { return list->Cache()->GetAsString(row, waehrung); };
    }
    if (list == dblRech) {
        const int field = list->UseColumnTags() ? list->Column(col)->Tag() : col;
        if (field != opBetragFW)
            return {};
        return [list](int row) {
            TListItem *item = list->Item(row);
            const auto *op = item ? reinterpret_cast<const TOPListItem *>(item->Data()) : nullptr;
            return op ? op->WaehrungFW : QString();
        };
    }
    return {};
}

void TfMain::Private::fillSums(TDBListViewPreload *list, THeaderControl *header,
                               const QList<int> &columns)
{
    // Texts are set by visual position, so the number of sections has to match the columns first.
    // It can differ after a new layout or after the first load has created the columns.
    if (header->SectionCount() != list->ColumnCount())
        q->InitSumHeaders();
    QHeaderView *h = list->horizontalHeader();
    // Empties every sum first. Called with no columns, only this remains, which is how the loading
    // methods blank the line before new rows arrive.
    for (int p = 0; p < header->SectionCount(); ++p)
        header->SetSectionText(p, p == 0 ? u"Summe:"_s : QString());
    const QString home = hauswaehrung();
    for (int col : columns) {
        const int p = h->visualIndex(col);
        if (p < 0 || p >= header->SectionCount())
            continue;
        // amounts of several currencies have no total: the foot stays empty
        QString text;
        if (const auto currencyOf = rowCurrency(list, col)) {
            // A row without a currency counts as being in the company's own: with EUR as home
            // currency, rows in EUR and blank ones give one total. EUR together with USD gives no
            // value, and the section stays empty.
            const auto sum = list->ColumnSumInOneCurrency(col, [&](int row) {
                const QString c = currencyOf(row).trimmed();
                return c.isEmpty() ? home : c;
            });
            if (sum)
                text = BetragMitWaehrung(BetragText(sum->Sum), sum->Currency, home);
        } else {
            text = BetragText(list->ColumnSum(col));
        }
        // When the sum column is the first on screen, this replaces the word set above.
        header->SetSectionText(p, text);
    }
}

// The text a cell shows, asked by both delegates while painting. The list itself keeps the bare
// amount; the currency is added for display only, so sums and sorting work on the unchanged text.
QString TfMain::ShownCellText(TDBListViewPreload *list, int col, int row) const
{
    const QString text = list->GetCellText(col, row);
    const auto currencyOf = d->rowCurrency(list, col);
    return currencyOf ? BetragMitWaehrung(text, currencyOf(row), d->hauswaehrung()) : text;
}

// ---- Company
// -------------------------------------------------------------------------------------

TFirmenListItem *TfMain::CurrentFirma() const
{
    return d->firma;
}

// Only stores the pointer. Rights, master data and lists still belong to the former company until
// AdjustToCompany has run, so that call has to follow, as it does at the program's start.
void TfMain::SetCurrentFirma(TFirmenListItem *firma)
{
    d->firma = firma;
}

void TfMain::Private::step(const QString &traceName, const QString &status) const
{
    // The program start sets this function to show the progress on its splash and takes it away
    // again afterwards; later switches leave only the trace.
    if (q->OnStatus)
        q->OnStatus(status);
    trace(tkOpen, u"TfMain.AdjustToCompany: "_s + traceName + u" Firma ["_s +
                      QString::number(firma ? firma->Firmennummer : 0) + u']');
}

QString TfMain::Private::failureHeadline() const
{
    return Format(u"Die Daten der Firma %d konnten nicht gelesen werden."_s,
                  {firma ? firma->Firmennummer : 0});
}

// Brings the window to the company in d->firma: rights, master data, status bar, assignment texts,
// look-ups, then both lists. Failed reads on the way are gathered into one message and noted in
// companyIncomplete, so that the next reload repeats the whole switch. Without a company it
// empties the window instead.
void TfMain::AdjustToCompany()
{
    TActionMessages messages(d->failureHeadline());
    // Must be cleared before mRefreshClick further down: that calls retryCompany, which starts
    // this method again as long as the flag is set, and the two would call each other without end.
    d->companyIncomplete = false;
    // The former company's reader is set aside before anything of the new one is read; its
    // accounts are of no use from here on.
    d->retireReader();
    // whatever was read, the account picker shows it (and nothing of the company before)
    const auto pickers = qScopeGuard([this] { ShowCompanyAccountsInPickers(d->reader.get()); });
    // No company: headings, lists and the company's master data are emptied, and the command
    // states follow so that nothing can be started on the former company.
    if (!d->firma) {
        d->statusFirmaNr->clear();
        d->statusFirmaName->clear();
        setWindowTitle(Format(u"Lumerantis - Mandant %3.3d - Firma: keine"_s, {CurrentMandant()}));
        d->dblRech->Clear();
        d->dblVorerfasste->Clear();
        InitSumHeaders();
        CompanyLists().Reset();
        SetMainRights();
        return;
    }
    const int nr = d->firma->Firmennummer;
    const auto step = [this](const QString &traceName, const QString &status) {
        d->step(traceName, status);
    };
    // a reader that raises ends the company's reads: the company shows nothing then
    const bool read = RunGuarded(this, u"Firma öffnen"_s, [&] {
        // 1. the user's rights in this company
        if (TUserListItem *user = CurrentUser())
            SetCurrentRights(user->CheckRight(CurrentMandant(), u"FB"_s, nr, kRightsProgram));
        // The new rights reach the buttons before the long reads begin, not only after them.
        SetMainRights();
        // 2. and 3. the master data
        TCompanyLoadSettings load;
        load.Vorerfassung = d->settings.Vorerfassung;
        load.AlleBuchungsarten = d->settings.AlleBuchungsarten;
        load.PersonenkontenThread = d->settings.PersonenkontenThread;
        // The reader is started from inside this call through the function passed last, so the
        // load itself determines the moment and whether it happens at all.
        LoadCompanyMasterData(*d->firma, d->db, load, step, [this] { d->startReader(); });
        // 4. the status bar
        d->statusFirmaNr->setText(QString::number(nr));
        TFirmenList *companies = GetCompanies();
        d->satzartOP = OpenItemSatzart(*d->firma);
        // The name is looked up by number in the list of companies. One that is not found there
        // shows as "12 - unbekannt" instead of leaving the field empty.
        const TFirmenListItem *named = companies ? companies->ItemOf(nr) : nullptr;
        d->statusFirmaName->setText(named ? named->Bezeichnung : Format(u"%d - unbekannt"_s, {nr}));
        // 5.
        setWindowTitle(
            Format(u"Lumerantis - Mandant %3.3d - Firma %3.3d"_s, {CurrentMandant(), nr}));
        // 6. the assignment texts
        const int errorsBefore = messages.Errors();
        const QStringList texts = LoadAssignmentTexts(nr, d->db, step);
        // An empty list of texts can also come from a failed read. Only when the number of errors
        // has not moved during the read is the user told that the company has no texts.
        const bool textsRead = messages.Errors() == errorsBefore;
        {
            QSignalBlocker block(d->cbBezeichner);
            d->cbBezeichner->clear();
            d->cbBezeichner->addItems(texts);
            d->cbBezeichner->insertItem(0, kAlle);
            // Restores the text chosen last. When the new company does not have it, findText
            // returns -1 and no entry is chosen; zuordnung() treats that like "alle", and
            // BuildOpenItemsQuery turns it into entry 0.
            d->cbBezeichner->setCurrentIndex(d->cbBezeichner->findText(
                GetHKLocalText(LumerantSection(), u"_Zusatztext"_s, kAlle), Qt::MatchExactly));
        }
        if (texts.isEmpty() && textsRead) {
            MessageDlg(Format(u"Es sind keine Zuordnungstexte für Firma %d hinterlegt"_s, {nr}),
                       mtInformation, mbOK);
        }
        // 7.
        LoadOtherDesignations(nr, d->db, step);
        // the invoice list's look-ups of this company
        TInvoiceListQuery::TLookups &lookups = d->qryVorerfasste->Lookups;
        lookups.KSTMitSatzart = d->firma->KORESatzart;
        // The functions hold a copy of the company number, not the company pointer, and every
        // switch replaces them. The query calls them while it reads, so they have to be in place
        // before the lists load.
        lookups.KontoText = [nr](int konto, int textKind) {
            return GetKontoText(nr, konto, textKind);
        };
        lookups.Zahlkond = [nr](int key) -> const TZahlkondListItem * {
            TZahlkondList *terms = CompanyLists().Zahlkond;
            if (!terms)
                return nullptr;
            const int i = terms->IndexOf(nr, key);
            return i >= 0 ? terms->Items(i) : nullptr;
        };
    });
    if (!read) {
        d->dblRech->Clear();
        d->dblVorerfasste->Clear();
        InitSumHeaders();
        // The next reload of either list sees this flag through retryCompany and repeats the
        // complete switch instead of loading a list for a half-read company.
        d->companyIncomplete = true;
        return;
    }
    // 8.
    d->step(u"Daten in die ListViews einlesen"_s, u"Daten in die ListViews einlesen"_s);
    // another company's invoices: a full load, which shows the rows read so far
    d->bisChanged = true;
    mRefreshClick();
    // what could not be read is read again at the next reload
    d->companyIncomplete = messages.Errors() > 0;
    trace(tkOpen, u"TfMain.AdjustToCompany: done"_s);
}

void TfMain::mFirmaClick()
{
    RunGuarded(this, u"Firma setzen"_s, [this] {
        TFirmenList *companies = GetCompanies();
        if (!companies)
            return;
        TfFirmenauswahl dlg(this, d->firma, false, kRightsProgram, varFiBu);
        if (dlg.exec() != QDialog::Accepted || !dlg.fResult)
            return;
        // Choosing the company that is already open changes nothing; F5 is there for reading it
        // again.
        if (d->firma && dlg.fResult->Firmennummer == d->firma->Firmennummer)
            return;
        d->firma = dlg.fResult;
        AdjustToCompany();
        // Comes last, so an exception out of the switch leaves the company stored for the next
        // start as it was.
        StoreCompany(d->firma->Firmennummer);
    });
}

// ---- The personal-accounts reader ---------------------------------------------------------------

void TfMain::Private::startReader()
{
    // Reads the accounts in a thread of its own so that the switch can go on; when it is done,
    // PersonenkontenLoaded reloads the lists. Company and kinds of account have to be set before
    // Start. ReadKredit is always on, ReadDebit only when all kinds of booking are in use.
    reader = std::make_unique<TPersonenkontenThread>(true, [this] { q->PersonenkontenLoaded(); });
    reader->AktuelleFirma = firma;
    reader->ReadKredit = true;
    reader->ReadDebit = settings.AlleBuchungsarten;
    reader->Start();
}

void TfMain::Private::retireReader()
{
    // Nothing to set aside when no reader was started for the company or it has been retired
    // already.
    if (!reader)
        return;
    // the switch does not wait: the old reader stops at its next row and is freed later
    reader->Discard();
    retired.push_back(std::move(reader));
    retiredSweep.start();
}

void TfMain::Private::sweepRetired()
{
    // Only readers whose threads have ended are freed, so the window is not held up by one that is
    // still finishing its row. With the list empty the timer stops until the next company switch.
    std::erase_if(retired,
                  [](const std::unique_ptr<TPersonenkontenThread> &t) { return t->Terminated(); });
    if (retired.empty())
        retiredSweep.stop();
}

void TfMain::Private::stopReaders()
{
    // Ends the current reader and the retired ones, in contrast to retireReader, which leaves the
    // old thread to run out. Needed before the master-data units are refreshed and before the
    // window goes.
    StopPersonenkontenThread(reader);
    for (auto &t : retired)
        StopPersonenkontenThread(t);
    retired.clear();
    retiredSweep.stop();
}

// Called when the accounts have been read. The invoice rows take their account texts from a
// look-up, so a load still running is broken off and both lists are read again, this time with the
// accounts at hand.
void TfMain::PersonenkontenLoaded()
{
    d->dblVorerfasste->SetPreloadAbort(true);
    mRefreshClick();
}

// ---- Rights
// --------------------------------------------------------------------------------------

void TfMain::SetMainRights()
{
    // Adjusts the controls to rights, company and state, and closes the remark window when it may
    // no longer be used. Called after every change of those: company switch, history switch and
    // each reload.
    UpdateCommandStates();
    if (!d->sbBemerkung->isEnabled() && d->sbBemerkung->isChecked()) {
        // setChecked does not send clicked, so sbBemerkungClick does not run here and the window
        // has to be hidden separately.
        d->sbBemerkung->setChecked(false);
        d->bemerkung->hide();
    }
}

void TfMain::Private::registerCommands()
{
    // A name without a control in this window is left out. UpdateCommandStates then finds null for
    // it, which none of its casts accepts, so such a state is simply ignored.
    for (const QString &name : MainCommandNames()) {
        if (QObject *o = q->findChild<QObject *>(name))
            commands.insert(name, o);
    }
}

TMainFocus TfMain::Private::focusedList() const
{
    // The list a popup was opened on wins over the focus, because a right click need not move it.
    // With the focus in neither list, a date edit for example, the result is None.
    if (popupFocus != TMainFocus::None)
        return popupFocus;
    const QWidget *f = QApplication::focusWidget();
    if (f && (f == dblRech || dblRech->isAncestorOf(f)))
        return TMainFocus::OpenItems;
    if (f && (f == dblVorerfasste || dblVorerfasste->isAncestorOf(f)))
        return TMainFocus::Invoices;
    return TMainFocus::None;
}

// Collects what MainCommandStates needs to decide, without deciding anything here. All values are
// read at the moment of the call, so the result must not be kept across a reload or a change of
// the selection.
TMainState TfMain::CommandState() const
{
    TMainState s;
    s.Start = HasRight(berStart);
    s.Edit = HasRight(berEdit);
    s.Chef = HasRight(berChef);
    s.Company = d->firma != nullptr;
    s.Firma = d->firma ? d->firma->Firmennummer : 0;
    s.Historie = d->historie;
    s.LoeschenInHistorie = d->settings.LoeschenInHistorie;
    s.Vorerfassung = d->settings.Vorerfassung;
    s.Focus = d->focusedList();
    TDBListViewPreload *v = d->dblVorerfasste;
    s.InvoicesSelected = v->SelCount();
    // The first marked row speaks for the selection. Without one, or with a row number beyond the
    // items, number and icon keep their defaults.
    const int first = v->SelectedRow();
    if (first >= 0 && first < v->ItemsCount()) {
        s.FirstLfdNr = int(v->RowData(first));
        s.FirstIcon = v->Item(first)->ImageIndex();
    }
    s.OpenItemsSelected = d->dblRech->SelCount();
    s.ImportFilter = FilterImportAvailable();
    return s;
}

void TfMain::UpdateCommandStates()
{
    const TCommandStates states = MainCommandStates(CommandState());
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QObject *o = d->commands.value(it.key());
        // QMenu is a QWidget too, so it has to be tested before the last branch. A menu is
        // switched off through its own action, which greys out its title in the menu bar.
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            menu->menuAction()->setEnabled(it->Enabled);
        } else if (auto *action = qobject_cast<QAction *>(o)) {
            action->setVisible(it->Visible);
            action->setEnabled(it->Enabled);
        } else if (auto *w = qobject_cast<QWidget *>(o)) {
            // the buttons' visibility follows the settings, not the state
            w->setEnabled(it->Enabled);
        }
    }
}

// ---- Loading
// ---------------------------------------------------------------------------------------

bool TfMain::Private::retryCompany()
{
    // Returns true when it has repeated the company switch. That already loads both lists, so a
    // caller must then return without loading again.
    if (!companyIncomplete || !firma)
        return false;
    // the last switch could not read the company's data: read all of it again, none of
    // it from what the master-data units kept of the failed reads
    stopReaders();
    RefreshMasterDataUnits(db);
    q->AdjustToCompany();
    return true;
}

void TfMain::sbRefreshOPsClick()
{
    // Called alone, this object shows the one message at the end. Called from mRefreshClick or
    // during a company switch it is nested and only passes the errors outwards.
    TActionMessages messages(d->failureHeadline());
    if (d->retryCompany())
        return;
    RunGuarded(this, u"Ansicht neu laden"_s, [this] {
        BuildOpenItemsQuery();
        SetMainRights();
    });
}

void TfMain::sbRefreshHistClick()
{
    TActionMessages messages(d->failureHeadline());
    if (d->retryCompany())
        return;
    RunGuarded(this, u"Ansicht neu laden"_s, [this] {
        const bool full = d->vonChanged || d->bisChanged;
        // Cleared before the load, not after it: the list shows rows while they arrive, and a date
        // typed meanwhile raises its flag again for the next reload.
        d->vonChanged = d->bisChanged = false;
        LoadPreCapturedInvoices(!full);
        SetMainRights();
    });
}

// Loads the open items, then the invoices. The object below joins the errors of both into one
// message, and asking retryCompany here keeps a repeated company switch from being followed by two
// more loads.
void TfMain::mRefreshClick()
{
    TActionMessages messages(d->failureHeadline());
    if (d->retryCompany())
        return;
    sbRefreshOPsClick();
    sbRefreshHistClick();
}

// Returns false only for a text that is not a valid date. An empty edit gives the fallback, as
// does one that is not visible, which includes a window not shown yet. A valid date is written
// back in full form and returned as a number: 31.12.2024 gives 20241231.
bool TfMain::Private::readDate(QLineEdit *edit, int fallback, int &value)
{
    value = fallback;
    if (!edit->isVisible() || IsBlank(edit->text()))
        return true;
    if (!CheckDateEdit(edit, 0))
        return false;
    const TDateTime date = StrToDateTime(edit->text());
    edit->setText(DateToStr(date));
    value = DateToIntDate(date);
    return true;
}

// Loads the invoice list from the current filter. Without the right to start the list is emptied;
// a date that cannot be read leaves it as it is; without a company, or with a filter the query
// refuses, the list, the sums and the remark window are emptied together.
void TfMain::LoadPreCapturedInvoices(bool RefreshOnly)
{
    TDBListViewPreload *list = d->dblVorerfasste;
    if (!HasRight(berStart)) {
        list->Clear();
        return;
    }
    if (!d->settings.Vorerfassung)
        return;
    // no lock of the window's updates: the list shows the rows read so far while it loads
    TInvoiceListFilter filter;
    filter.Firma = d->firma ? d->firma->Firmennummer : 0;
    filter.Historie = d->historie;
    filter.Zuordnung = d->zuordnung();
    filter.Kinds = d->kinds();
    // The fallbacks make an empty range open on both sides: from 0 up to the end of the year 2999.
    if (!d->readDate(d->edVon, 0, filter.VonDat) || !d->readDate(d->edBis, 29991231, filter.BisDat))
        return;
    if (!d->firma || !d->qryVorerfasste->SetFilter(filter)) {
        list->Clear();
        d->fillSums(list, d->hcSumV, {});
        d->followFocusedInvoice();
        return;
    }
    // the sums come back with the rows; a read that fails leaves none
    d->fillSums(list, d->hcSumV, {});
    list->Preload(false, false, RefreshOnly);
}

// Loads the open items from the current filter. The right to start is required here as well, and a
// program set up without tracking returns before touching the list. The objects behind the rows
// are dropped and built again by AfterPreloadRec.
void TfMain::BuildOpenItemsQuery()
{
    TDBListViewPreload *list = d->dblRech;
    if (!HasRight(berStart)) {
        list->Clear();
        return;
    }
    if (!d->settings.OPVerfolgung)
        return;
    // The whole window stops painting until this method is left; the guard switches painting on
    // again on each return and also when an exception passes.
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    // From here on the rows still shown refer to freed objects until the list is emptied or loaded
    // below. Painting reads them for the currency of an amount, so this line has to stay behind
    // the stop of the updates.
    d->opItems.clear();
    QComboBox *cb = d->cbBezeichner;
    // A single entry is just "alle": the company has no assignment texts, and then no open items
    // are shown.
    if (!d->firma || cb->count() <= 1) {
        list->Clear();
        d->fillSums(list, d->hcSumOP, {});
        return;
    }
    if (cb->currentIndex() < 0)
        cb->setCurrentIndex(0);
    SetHKLocalText(LumerantSection(), u"_Zusatztext"_s, cb->currentText());
    TOpenItemsFilter filter;
    filter.Firma = d->firma->Firmennummer;
    filter.Satzart = d->satzartOP;
    filter.Kinds = d->kinds();
    filter.Zuordnung = d->zuordnung();
    // Starts at 1 to leave out "alle". The query gets the complete set of texts next to the chosen
    // one, which is empty when all are wanted.
    for (int i = 1; i < cb->count(); ++i)
        filter.Zuordnungen << cb->itemText(i);
    if (!SetOpenItemsQuery(*d->qryOPs, CurrentDatasourceType(), filter)) {
        list->Clear();
        d->fillSums(list, d->hcSumOP, {});
        return;
    }
    d->fillSums(list, d->hcSumOP, {});
    // The first argument is true only while the list has no columns, that is before the first load
    // without a stored layout; otherwise the user's columns stay.
    list->Preload(list->ColumnCount() == 0, false, false);
}

// Keeps the remark window on the invoice that has the focus in the list. It does nothing during a
// load, when rows are still arriving; the end of the load calls it again.
void TfMain::Private::followFocusedInvoice()
{
    if (closing || dblVorerfasste->IsPreloading())
        return;
    const int row = dblVorerfasste->FocusedRow();
    // -1 stands for no invoice, as in an empty list. The row is then passed as -1 too, so that
    // number and row do not contradict each other.
    const int lfdNr = row >= 0 ? int(dblVorerfasste->RowData(row)) : -1;
    bemerkung->GotoRec(lfdNr, lfdNr == -1 ? -1 : row);
}

// ---- Commands
// --------------------------------------------------------------------------------------

void TfMain::sbHistClick()
{
    // The button holds the new state, also when the menu entry was clicked, since that sets the
    // button first. The states are updated before the reload because they depend on the side
    // shown.
    d->historie = d->sbHist->isChecked();
    d->mHist->setChecked(d->historie);
    d->qryVorerfasste->Close();
    SetMainRights();
    // a switch between current and history reloads in full
    d->bisChanged = true;
    sbRefreshHistClick();
}

void TfMain::sbBemerkungClick()
{
    if (d->sbBemerkung->isChecked()) {
        // Only a hidden window is placed, 24 pixels inside the upper right corner of the invoice
        // list. One that is already open stays where the user has moved it.
        if (!d->bemerkung->isVisible()) {
            const QPoint corner = d->dblVorerfasste->mapToGlobal(
                QPoint(d->dblVorerfasste->width() - d->bemerkung->width() - 24, 24));
            d->bemerkung->move(corner);
        }
        d->bemerkung->show();
        d->bemerkung->raise();
    } else {
        // The remark's edit is left explicitly before the window is hidden, in the same order as
        // in closeEvent.
        d->bemerkung->DBMemo1Exit();
        d->bemerkung->hide();
    }
}

void TfMain::sbFindClick()
{
    RunGuarded(this, u"Suchen"_s, [this] {
        if (!d->sbFind->isChecked()) {
            LoadPreCapturedInvoices(false);
            return;
        }
        // The search works through BeforePreloadRec, which filters only while the button is down.
        // The load therefore has to happen before the button is released below; cancelling the
        // dialog loads nothing.
        TfSearchDlg dlg(this, d->sbFind->mapToGlobal(QPoint(0, d->sbFind->height())));
        if (dlg.exec() == QDialog::Accepted)
            LoadPreCapturedInvoices(false);
        // the next reload is a full one without the search
        d->sbFind->setChecked(false);
        d->bisChanged = true;
    });
}

void TfMain::AktuellesJahr1Click(int tag)
{
    // tag is the number of the menu entry, 1 to 5. For one that DateRangeOf does not know, the
    // dates and the list stay as they are.
    TDateTime von = 0, bis = 0;
    if (!DateRangeOf(tag, d->today(), von, bis))
        return;
    d->edVon->setText(DateToStr(von));
    d->edBis->setText(DateToStr(bis));
    // setText does not send textEdited, so the flags are raised by hand; without them the reload
    // would only refresh the rows of the former range.
    d->vonChanged = d->bisChanged = true;
    mRefreshClick();
}

void TfMain::Info1Click()
{
    TfAbout about(this);
    about.setWindowTitle(u"Lumerantis"_s);
    for (const TAboutRow &row : LumerantAboutRows(
             d->settings.UlxIntegration, d->settings.ObnIntegration, d->firma && d->firma->Zelbau))
        about.AddItem(row.Caption, row.Value, row.Comment);
    const TMandantenListItem *client = MandantenList().ItemOf(CurrentMandant());
    about.AddItem(u"Server Pfad"_s, QString(), ServerDirectory());
    about.AddItem(u"Mandant"_s, QString::number(CurrentMandant()),
                  client ? client->Bezeichnung : QString());
    about.AddItem(u"Datenbank"_s, QString(), d->settings.Datenpfad);
    about.AddItem(u"DataSourceName"_s, QString(), CurrentDatasourceName());
    about.AddItem(u"ODBC-Driver"_s, QString(), GetDSNDriver(CurrentDatasourceName()));
    if (d->firma) {
        about.AddItem(u"Aktuelle Firma"_s, QString::number(d->firma->Firmennummer),
                      d->firma->Bezeichnung);
        about.AddItem(u"- Geschäftsjahr"_s, QString(), u'[' + d->firma->Geschaeftsjahr + u']');
        about.AddItem(u"- Hauswährung"_s, QString(), u'[' + d->firma->Hauswaehrung + u']');
    } else {
        about.AddItem(u"Aktuelle Firma"_s, QString(), u"keine"_s);
    }
    about.exec();
}

void TfMain::Private::formatDateEdit(QLineEdit *edit)
{
    // An empty or invalid date stays as it was typed, so that the user can correct it; only a
    // valid one is rewritten in full form.
    if (IsBlank(edit->text()) || !CheckDateEdit(edit, 0))
        return;
    edit->setText(DateToStr(StrToDateTime(edit->text())));
}

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    // Observes only: every event goes on to the base class in the end. This one arrives before the
    // popup opens, so the list is known when aboutToShow computes the command states.
    if (event->type() == QEvent::ContextMenu) {
        // the popup's entries follow the list it opens on
        if (watched == d->dblRech || watched == d->dblRech->viewport())
            d->popupFocus = TMainFocus::OpenItems;
        else if (watched == d->dblVorerfasste || watched == d->dblVorerfasste->viewport())
            d->popupFocus = TMainFocus::Invoices;
    }
    if (event->type() == QEvent::FocusOut && (watched == d->edVon || watched == d->edBis)) {
        auto *edit = static_cast<QLineEdit *>(watched);
        RunGuarded(this, u"Zeitraum"_s, [&] {
            d->formatDateEdit(edit);
            // Only leaving the end date starts the reload. A changed start date stays pending in
            // its flag until then, or until a refresh is asked for.
            if (edit == d->edBis && (d->vonChanged || d->bisChanged))
                sbRefreshHistClick();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Commands of the menus and tool buttons ----------------------------------------------

bool TfMain::Private::askYes(const QString &text, TMsgDlgButtons buttons) const
{
    return MessageDlg(text, mtConfirmation, buttons) == mrYes;
}

void TfMain::Private::tellOutcome(const EAenderungAusgang &e, const std::function<void()> &reload)
{
    // Durchgefuehrt means that the database holds the change although its answer was lost, so this
    // is information and not an error. The list is reloaded in either case, since the rows shown
    // may be out of date.
    MessageDlg(e.Message(), e.Ausgang() == TAusgang::Durchgefuehrt ? mtInformation : mtError, mbOK);
    RunGuarded(q, u"Ansicht neu laden"_s, reload);
}

void TfMain::Private::noneMarked(const QString &text) const
{
    if (settings.MeldungenAnzeigen)
        MessageDlg(text, mtInformation, mbOK | mbHelp);
    else
        Beep();
}

QList<TfMain::Private::TMarked> TfMain::Private::markedInvoices() const
{
    QList<TMarked> marked;
    TDBListViewPreload *v = dblVorerfasste;
    QList<int> rows;
    for (const QModelIndex &index : v->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows promises no order. Callers rely on ascending rows: the first entry is the
    // topmost marked invoice, whose status decides for the whole selection, and walking backwards
    // allows rows to be deleted without shifting those still to come.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= v->ItemsCount())
            continue;
        marked.append({row, int(v->RowData(row)), v->Item(row)->ImageIndex()});
    }
    return marked;
}

void TfMain::Private::setInvoiceValue(int row, const QString &field, const QString &value)
{
    // Changes the list's cache only, not the database. The caller has to refresh the display or
    // reload afterwards. A field or row that does not exist is ignored, as is a list without a
    // cache.
    TDataSetCache *cache = dblVorerfasste->Cache();
    const int index = int(InvoiceListFieldNames().indexOf(field));
    if (cache && index >= 0 && row >= 0 && row < cache->Count())
        cache->SetAsString(row, index, value);
}

void TfMain::Private::setInvoiceIcon(int row, int icon, const QString &freigabe)
{
    // the icon is the row's status digit as the list holds it
    setInvoiceValue(row, u"Status"_s, QString::number(icon));
    // A null string leaves the release field untouched. A text of blanks is not null and does
    // overwrite it, which is how the release is cleared.
    if (!freigabe.isNull())
        setInvoiceValue(row, u"Freigabe_ID"_s, freigabe);
}

void TfMain::Private::selectInvoice(int lfdNr)
{
    // Marks the one invoice with this number and gives it the focus, so that the remark window
    // follows. It searches by number because a reload may have changed the row. When the invoice
    // is not in the list, only the old selection is removed.
    TDBListViewPreload *v = dblVorerfasste;
    v->ClearSelection();
    for (int r = 0; r < v->ItemsCount(); ++r) {
        if (v->RowData(r) == lfdNr) {
            v->SetFocusedRow(r);
            v->SetRowSelected(r, true);
            v->scrollTo(v->model()->index(r, 0));
            return;
        }
    }
}

void TfMain::Private::reloadInvoices()
{
    // A refresh, not a full load. The two date flags are left alone, so a full load that is still
    // pending comes with the next sbRefreshHistClick.
    q->LoadPreCapturedInvoices(true);
    q->SetMainRights();
}

void TfMain::mPrinterSetupClick()
{
    if (PromptPrinterSetup())
        SetHKLocalPrinter(d->section(), u"__PrinterList"_s);
}

void TfMain::mPrintClick()
{
    // The printer chosen here is not stored; only mPrinterSetupClick writes it to the settings.
    if (PromptPrinterSetup())
        tbPrintClick();
}

void TfMain::mSetupClick()
{
    if (StartSetupUtility(true))
        MessageDlg(u"Wenn Sie im Setup Änderungen vorgenommen haben, so werden diese erst bei "
                   u"einem Neustart des Programms aktiv! Sie sollten in diesem Fall das Programm "
                   u"jetzt beenden."_s,
                   mtInformation, mbOK);
}

void TfMain::alleAuswhlen1Click()
{
    (d->focusedList() == TMainFocus::OpenItems ? d->dblRech : d->dblVorerfasste)->SelectAll();
}

void TfMain::Kontenstammaktualisieren1Click()
{
    // the master-data units drop what they cached and read the company again
    d->stopReaders();
    // The readers were ended first because they work with the units refreshed here;
    // AdjustToCompany then starts a new one for the company.
    RefreshMasterDataUnits(d->db);
    AdjustToCompany();
}

void TfMain::mSetFieldsClick()
{
    TDBListViewPreload *list =
        d->focusedList() == TMainFocus::OpenItems ? d->dblRech : d->dblVorerfasste;
    // A load still running would go on filling columns that the chooser is about to rebuild.
    list->SetPreloadAbort(true);
    TfFeldauswahl dlg(this, list->PreloadQuery(), list, lvoColumns);
    if (dlg.exec() != QDialog::Accepted)
        return;
    InitSumHeaders();
    // the chooser has emptied the list to rebuild its columns, and the sum headers are laid
    // out anew for both lists: load both again, which fills their sum lines
    sbRefreshOPsClick();
    TActionMessages messages(d->failureHeadline());
    if (d->retryCompany())
        return;
    RunGuarded(this, u"Ansicht neu laden"_s, [this] {
        LoadPreCapturedInvoices(false);
        SetMainRights();
    });
}

// Prints the list that has the focus. Where the program is set up for only one of them, that list
// is printed whatever has the focus; an empty list is not printed. The title is set anew each
// time, because the assignment text and the history switch may have changed.
void TfMain::tbPrintClick()
{
    const TMainFocus focus = d->focusedList();
    const QString text = d->cbBezeichner->currentText();
    if ((focus == TMainFocus::OpenItems || !d->settings.Vorerfassung) &&
        d->dblRech->ItemsCount() > 0) {
        d->dblRech->setWindowTitle(u"Rechnungen im Umlauf - "_s + text);
        d->dblRech->Print(1);
    }
    if ((focus == TMainFocus::Invoices || !d->settings.OPVerfolgung) &&
        d->dblVorerfasste->ItemsCount() > 0) {
        d->dblVorerfasste->setWindowTitle((d->historie ? u"Vorerfaßte Rechnungen (Historie) - "_s
                                                       : u"Vorerfaßte Rechnungen - "_s) +
                                          text);
        d->dblVorerfasste->Print(1);
    }
}

void TfMain::sbOLEtoExcelClick()
{
    if (d->focusedList() == TMainFocus::OpenItems) {
        d->dblRech->setWindowTitle(u"OP-Verfolgung"_s);
        d->dblRech->OLEtoEXCEL(false, false, u"Liste"_s);
        return;
    }
    TDBListViewPreload *v = d->dblVorerfasste;
    v->setWindowTitle(u"Lumerantis"_s);
    for (int c = 0; c < v->ColumnCount(); ++c) {
        const QString caption = v->Column(c)->Caption();
        // Both columns can hold texts made of digits only. As numbers they would lose leading
        // zeros, 00123 turning into 123, so the export is told to treat them as text.
        if (caption == u"Fremdbelegnummer"_s || caption == u"Buchungstext"_s)
            v->SetColumnType(c, sctStringForced);
    }
    v->OLEtoEXCEL(false, false, u"Liste"_s);
}

// Looks up the voucher of the focused row in the archive. Account, voucher number and date are
// read from the shown columns by their headings, so these columns have to be part of the list; the
// fiscal year follows from the date. The result is a single argument for the archive's search
// program.
void TfMain::sbArchivClick()
{
    TDBListViewPreload *list = nullptr;
    const TMainFocus focus = d->focusedList();
    if (focus == TMainFocus::Invoices && d->dblVorerfasste->FocusedRow() >= 0)
        list = d->dblVorerfasste;
    else if (focus == TMainFocus::OpenItems && d->dblRech->FocusedRow() >= 0)
        list = d->dblRech;
    if (!list || !d->firma)
        return;
    const int row = list->FocusedRow();
    // -1 means that the list shows no account column, which is explained to the user. 0 means that
    // the column is there but holds no usable account; the method then ends further down without a
    // message.
    int konto = -1;
    QString beleg, datum;
    for (int c = 0; c < list->ColumnCount(); ++c) {
        // Compared in capitals, because the two lists spell their headings differently.
        const QString caption = list->Column(c)->Caption().toUpper();
        if (caption == u"KONTO"_s)
            konto = StrToKontoOrZero(list->GetCellText(c, row), true);
        else if (caption == u"BELEGNUMMER"_s || caption == u"BELEGNR"_s)
            beleg = list->GetCellText(c, row).trimmed();
        else if (caption == u"BELEGDAT"_s)
            datum = list->GetCellText(c, row).trimmed();
    }
    if (beleg.isEmpty() || datum.isEmpty()) {
        MessageDlg(u"Sie müssen die Felder \"Belegnummer\" und \"BelegDat\" in die Liste mit "
                   u"aufnehmen, damit die Beleganzeige funktioniert!"_s,
                   mtInformation, mbOK);
        return;
    }
    if (konto < 0) {
        MessageDlg(u"Sie müssen das Feld \"KontoNr\" in die Liste mit aufnehmen, damit die "
                   u"Beleganzeige funktioniert!"_s,
                   mtInformation, mbOK);
        return;
    }
    TDateTime date = 0;
    // GetGJ is asked only with a date that could be read; an unreadable date and one outside the
    // known years both end in the same message.
    const TGeschJahrListItem *gj = TryStrToDate(datum, date) ? d->firma->GetGJ(date) : nullptr;
    if (!gj) {
        MessageDlg(u"Das \"Geschäftsjahr\" zu der Buchung wurde nicht gefunden!"_s, mtInformation,
                   mbOK);
        return;
    }
    if (konto <= 0)
        return;
    bool numeric = false;
    // Dots are taken out first, so "12.345" becomes 12345. A voucher number with other characters,
    // such as "A17", is not numeric and goes to the archive as 0.
    const double number = beleg.remove(u'.').toDouble(&numeric);
    const QString argument =
        ArchivArgument(d->firma->Firmennummer, gj->Bezeichnung, konto, numeric ? number : 0);
    trace(tkStart, u"Archiv Anfrage: ["_s + argument + u']');
    // File names on Linux differ by case, so the spelling on disk is searched for. When nothing is
    // found, the plain path is used all the same, so that the failed start names the file that was
    // expected.
    QString program = FindFileCaseInsensitive(ServerDirectory(), u"Search.EXE"_s);
    if (program.isEmpty())
        program = QDir(ServerDirectory()).filePath(u"Search.EXE"_s);
    QString error;
    bool started = false;
    // A start function set on the window replaces the real process and fills in the error text
    // itself.
    if (StartProgram) {
        started = StartProgram(program, {argument}, error);
    } else {
        QProcess process;
        process.setProgram(program);
        process.setArguments({argument});
        process.setStandardInputFile(QProcess::nullDevice());
        // The started program gets its own process group, so a signal sent to this program's
        // group, such as Ctrl+C in a terminal, does not reach it.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        started = process.startDetached();
        if (!started) {
            const QFileInfo fi(program);
            // startDetached reports only success or failure. The likely reason is derived from the
            // file: not there, not executable, or else a format the system cannot run.
            const int code = !fi.exists() ? ENOENT : !fi.isExecutable() ? EACCES : ENOEXEC;
            error = QString::number(code) + u": "_s + qt_error_string(code);
        }
    }
    if (started)
        return;
    TraceMsg(tkError, 0,
             u"Start Archiv Anfrage: ["_s + program + u"] ["_s + argument + u"] "_s + error);
    MessageDlg(u"Fehler beim Start der Archiv Anfrage '"_s + program + u"'. Fehler "_s + error,
               mtError, mbOK);
}

void TfMain::tbInsertClick()
{
    // The Insert key and the menu call this as well, so the button's state is tested here and not
    // left to the button.
    if (!d->tbInsert->isEnabled() || !d->firma)
        return;
    const TDateTime today = d->today();
    // A booking lock on today's date stops the entry before the editor opens, so the user does not
    // fill in an invoice that could not be booked.
    if (const TGeschJahrListItem *gj = d->firma->AktuellesGJ(); gj && gj->IsLocked(today)) {
        MessageDlg(u"Buchen in der Firma "_s + QString::number(d->firma->Firmennummer) +
                       u" ist gesperrt. Sperrdatum: "_s +
                       FormatDateTime(u"dd.mm.yyyy"_s, gj->SperrdatumVon) + u'-' +
                       FormatDateTime(u"dd.mm.yyyy"_s, gj->SperrdatumBis),
                   mtWarning, mbOK);
        return;
    }
    bool changes = false;
    // -1 asks for a new invoice. changes reports whether anything was written, and only then is
    // the list read again.
    EditRechnung(d->db, d->firma->Firmennummer, -1, false, this, &changes);
    if (changes)
        d->reloadInvoices();
}

void TfMain::tbEditClick()
{
    if (!d->tbEdit->isEnabled() || !d->firma)
        return;
    const int row = d->dblVorerfasste->SelectedRow();
    if (row < 0)
        return;
    const int lfdNr = int(d->dblVorerfasste->RowData(row));
    // Without the right to edit, and in the history, the invoice opens for reading only.
    const bool readOnly = !HasRight(berEdit) || d->historie;
    bool changes = false;
    const int result = EditRechnung(d->db, d->firma->Firmennummer, lfdNr, readOnly, this, &changes);
    if (changes)
        d->reloadInvoices();
    if (result != QDialog::Accepted || readOnly)
        return;
    // a checked invoice that is no longer complete goes back to "not checked"
    d->selectInvoice(lfdNr);
    const QList<Private::TMarked> marked = d->markedInvoices();
    // Only an invoice counted as checked has something to lose here. It is read again from the
    // list, because the reload above may have given it another row and another status.
    if (marked.isEmpty() ||
        (marked.first().icon != stGeprueft && marked.first().icon != stUebergabeStorniert))
        return;
    // The selection now holds just this invoice. As its status is not stErfasst, the command works
    // in the direction "not checked" and takes the mark back, with the usual question when
    // messages are switched on.
    if (!ValidateRecord(d->db, lfdNr))
        tbCheckedVorerfassteClick(false);
}

void TfMain::sbCopyClick()
{
    if (!d->sbCopy->isEnabled())
        return;
    const QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.size() != 1)
        return;
    const int copy = CopyOrReverseBeleg(d->db, marked.first().lfdNr, cmCopy);
    if (copy < 0)
        return;
    // The copy exists only in the database so far. It has to be loaded and selected before
    // tbEditClick, which opens whatever row is selected.
    d->reloadInvoices();
    d->selectInvoice(copy);
    tbEditClick();
}

void TfMain::mBelegDruckenClick()
{
    const QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.isEmpty())
        return;
    QList<int> lfdNrs;
    for (const Private::TMarked &m : marked)
        lfdNrs << m.lfdNr;
    // The window's own function comes first, then the default shared by all windows; only without
    // either does the user get the message.
    if (BelegDrucken) {
        BelegDrucken(lfdNrs);
    } else if (BelegdruckDefault()) {
        BelegdruckDefault()(*this, lfdNrs);
    } else {
        MessageDlg(u"Der Belegdruck steht in dieser Version noch nicht zur Verfügung."_s,
                   mtInformation, mbOK);
    }
}

std::function<void(TfMain &main, const QList<int> &lfdNrs)> &TfMain::BelegdruckDefault()
{
    // Created at the first call, so the voucher print can be installed before any main window
    // exists. All callers get the same object and may assign to it.
    static std::function<void(TfMain &, const QList<int> &)> run;
    return run;
}

// ---- The status workflow ------------------------------------------------------------------

void TfMain::tbCheckedVorerfassteClick(bool historie)
{
    // Switches the marked invoices between captured and checked or, with historie, moves them to
    // the history. The work has four steps: ask, plan with PlanStatusAenderung, write, patch the
    // rows. Incomplete invoices are left out of the change and pointed out at the end.
    QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.isEmpty()) {
        d->noneMarked(u"Es wurden keine Rechnungen markiert."_s);
        return;
    }
    // The topmost marked invoice sets the direction for all: if it is merely captured, the
    // selection is to be marked as checked, otherwise the marks are to be taken back.
    const bool geprueft = marked.first().icon == stErfasst;
    if (d->settings.MeldungenAnzeigen &&
        !d->askYes(geprueft ? u"Wollen Sie die markierten Rechnungen als geprüft kennzeichnen?"_s
                            : u"Wollen Sie die markierten Rechnungen als nicht geprüft "
                              u"kennzeichnen?"_s,
                   mbYesNo | mbHelp))
        return;
    // This question is asked even when messages are switched off in the settings.
    if (historie && !d->askYes(u"Wollen Sie die markierten Rechnungen ohne eine Übergabe an "
                               u"MORVEK in die Historie verschieben?"_s,
                               mbYesNo | mbHelp))
        return;
    QList<TMarkierteRechnung> items;
    for (const Private::TMarked &m : marked)
        items.append({m.lfdNr, m.icon});
    QStringList gruende; // what each incomplete invoice lacks
    // Nothing is written yet: the plan only sorts the invoices into those taken along and those
    // that are incomplete. The function passed in checks one invoice and collects the reason on
    // the way, which the message at the end lists.
    const TStatusAenderung plan =
        PlanStatusAenderung(items, historie ? TStatusBefehl::Historie : TStatusBefehl::Pruefen,
                            [this, &gruende](int lfdNr) {
                                QString grund;
                                const bool complete = ValidateRecord(d->db, lfdNr, &grund);
                                if (!complete)
                                    gruende << grund;
                                return complete;
                            });
    const QString kuerzel = UserKuerzel();
    if (!plan.Einbezogen.isEmpty()) {
        try {
            SetzeRechnungStatus(d->db, plan.Einbezogen, plan.NeuerStatus, kuerzel);
        } catch (const EAenderungAusgang &e) {
            // Has to be caught ahead of the general case below, whose text says that nothing was
            // changed. Here the outcome was asked of the database, and it may well have been
            // changed.
            d->tellOutcome(e, [this] { d->reloadInvoices(); });
            return;
        } catch (const Exception &e) {
            TraceMsg(tkErrorSQL, 0, u"TfMain.tbCheckedVorerfassteClick(): "_s + e.Message());
            throw Exception(u"Beim Schreiben der Daten ist ein Fehler aufgetreten, es wurden "
                            u"keine Änderungen am Datenbestand durchgeführt!\r\n\r\n"_s +
                            e.Message());
        }
    }
    TDBListViewPreload *v = d->dblVorerfasste;
    // the incomplete ones show the question mark and are no longer marked
    for (const Private::TMarked &m : marked) {
        if (plan.Unvollstaendig.contains(m.lfdNr)) {
            // This changes only what the list shows; the status in the database stays as it was.
            d->setInvoiceIcon(m.row, 5, QString());
            v->SetRowSelected(m.row, false);
        }
    }
    if (!plan.Einbezogen.isEmpty()) {
        // From the bottom up, because DeleteItem moves the rows below it: with rows 3 and 7
        // marked, deleting 3 first would make 7 row 6, and the stored number would hit another
        // invoice.
        for (qsizetype i = marked.size() - 1; i >= 0; --i) {
            const Private::TMarked &m = marked[i];
            if (plan.Unvollstaendig.contains(m.lfdNr))
                continue;
            if (historie)
                v->DeleteItem(m.row);
            else if (geprueft)
                d->setInvoiceIcon(m.row, stUebergabeStorniert, kuerzel);
            else
                d->setInvoiceIcon(m.row, stErfasst, u"   "_s);
        }
    }
    v->RefreshDisplay();
    if (!plan.Unvollstaendig.isEmpty()) {
        MessageDlg(u"Einige Buchungen haben unvollständige Daten (fehlendes Gegenkonto, fehlende "
                   u"KST etc.) - prüfen Sie bitte die mit einem Fragezeichen markierten Zeilen."_s +
                       UnvollstaendigListe(gruende),
                   mtInformation, mbOK);
        // Ends without a reload on purpose: reading the list again would replace the question
        // marks by the stored status.
        SetMainRights();
        return;
    }
    d->reloadInvoices();
}

void TfMain::Private::deleteMarked()
{
    // Shared by the delete button and the final deletion in the history; which of the two may run
    // is decided by their callers through the button's state.
    const QList<TMarked> marked = markedInvoices();
    if (marked.isEmpty())
        return;
    if (!askYes(u"Wollen Sie die markierten Belege löschen?"_s))
        return;
    QList<int> lfdNrs;
    for (qsizetype i = marked.size() - 1; i >= 0; --i)
        lfdNrs << marked[i].lfdNr;
    // all of them or none
    DeleteBelege(db, lfdNrs);
    // Reached only when the database has deleted all of them; if DeleteBelege throws, the rows
    // stay. Bottom up again, so that the stored row numbers stay right.
    for (qsizetype i = marked.size() - 1; i >= 0; --i)
        dblVorerfasste->DeleteItem(marked[i].row);
    reloadInvoices();
}

void TfMain::tbDeleteClick()
{
    if (!d->tbDelete->isEnabled())
        return;
    const QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.isEmpty())
        return;
    // A single invoice already handed to the accounting is not deleted but reversed: a counter
    // entry is created and selected afterwards. Any other selection goes the way of deletion.
    if (marked.first().icon == stUebergeben && marked.size() == 1) {
        if (!d->askYes(u"Wollen Sie die markierte Buchung stornieren?"_s))
            return;
        const int reversal = CopyOrReverseBeleg(d->db, marked.first().lfdNr, cmReverse);
        d->reloadInvoices();
        d->selectInvoice(reversal);
        return;
    }
    d->deleteMarked();
}

void TfMain::sbDeleteHistClick()
{
    if (!d->sbDeleteHist->isEnabled())
        return;
    d->deleteMarked();
}

void TfMain::mUndoFibuTransferClick()
{
    const QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.isEmpty())
        return;
    try {
        // Only the first marked invoice is passed on. A result of false ends the command without a
        // reload.
        if (!UebergabeRueckgaengigBefehl(d->db, marked.first().lfdNr,
                                         UebergabeVerzeichnis(CurrentMandant())))
            return;
    } catch (const EAenderungAusgang &e) {
        d->tellOutcome(e, [this] { d->reloadInvoices(); });
        return;
    }
    d->reloadInvoices();
}

void TfMain::sbToFibuClick()
{
    if (!d->sbToFibu->isEnabled() || !d->firma)
        return;
    TUebergabeListe liste;
    // The transfer knows nothing of this window; it reports through these two functions. The first
    // marks an invoice as handed over as soon as it is, and finds it by number, since row numbers
    // mean nothing to the transfer.
    liste.Uebertragen = [this](int lfdNr, const QString &kuerzel) {
        TDBListViewPreload *v = d->dblVorerfasste;
        for (int r = 0; r < v->ItemsCount(); ++r) {
            if (v->RowData(r) == lfdNr)
                d->setInvoiceIcon(r, stUebergeben, kuerzel);
        }
        v->RefreshDisplay();
    };
    // Called for a complete reload. The leading :: of the call below selects the free function;
    // this class's own method of the same name would hide it.
    liste.Neuladen = [this] { d->reloadInvoices(); };
    ::sbToFibuClick(this, d->db, *d->firma, CurrentMandant(), liste);
}

// ---- Open-item actions --------------------------------------------------------------------

QString TfMain::Private::chooseHandOn(QToolButton *button)
{
    // Entry 0, "alle", cannot be a target and is left out. Callers treat an empty result as
    // cancelled, whether the dialog was closed or nothing was chosen.
    QStringList texts;
    for (int i = 1; i < cbBezeichner->count(); ++i)
        texts << cbBezeichner->itemText(i);
    TfHandOn dlg(q, texts, button->mapToGlobal(QPoint(3, 4)));
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    // what the assignment columns hold, and so what the lists show after the hand-on
    return ColumnText(dlg.Auswahl(), ZuordnungBreite);
}

void TfMain::Private::opAction(TOPAktion aktion, const QString &routine, QToolButton *button)
{
    // The common path of the four open-item commands: collect the marked rows, ask the user or let
    // a target be chosen, reduce to the items that change, write to the accounting, then patch the
    // rows. Row numbers and objects stay valid throughout, because the list is not reloaded before
    // the last step.
    TDBListViewPreload *o = dblRech;
    QList<int> rows;
    for (const QModelIndex &index : o->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<int> marked; // rows with their open item
    for (int row : rows) {
        if (row >= 0 && row < o->ItemsCount() && o->Item(row)->Data() != 0)
            marked << row;
    }
    if (marked.isEmpty() || !firma) {
        noneMarked(u"Es wurden keine OPs markiert."_s);
        return;
    }
    const bool meldungen = settings.MeldungenAnzeigen;
    QString zuordnung;
    switch (aktion) {
    case TOPAktion::Sperren:
        if (meldungen && !askYes(u"Wollen Sie bei den markierten OPs den Sperrvermerk setzen?"_s,
                                 mbYesNo | mbHelp))
            return;
        break;
    case TOPAktion::Entsperren:
        if (meldungen && !askYes(u"Wollen Sie bei den markierten OPs den Sperrvermerk löschen?"_s,
                                 mbYesNo | mbHelp))
            return;
        break;
    case TOPAktion::Geprueft:
        // Asked regardless of the setting for messages, unlike the two questions above; on success
        // the items also leave the list.
        if (!askYes(u"Wollen Sie jetzt die OPs in der FiBu aktualisieren?"_s, mbYesNo | mbHelp))
            return;
        break;
    case TOPAktion::Weiterleiten:
        zuordnung = chooseHandOn(button);
        if (zuordnung.isEmpty())
            return;
        break;
    }
    const auto itemOf = [o](int row) {
        return reinterpret_cast<TOPListItem *>(o->Item(row)->Data());
    };
    QList<TOPListItem> taking;
    for (int row : marked) {
        const int icon = o->Item(row)->ImageIndex();
        // Locking takes only rows without the lock picture, unlocking only rows with it: of three
        // marked rows with the icons 0, 1, 0, locking passes on two. The other actions take every
        // marked row.
        if ((aktion == TOPAktion::Sperren && icon != 0) ||
            (aktion == TOPAktion::Entsperren && icon != 1))
            continue;
        // A copy, so the objects behind the rows keep their old values until the write has
        // succeeded.
        taking << *itemOf(row);
    }
    // All marked items are in the wanted state already, so there is nothing to write.
    if (taking.isEmpty() && (aktion == TOPAktion::Sperren || aktion == TOPAktion::Entsperren))
        return;
    TOPAktionWerte werte;
    werte.Aktion = aktion;
    werte.Firma = firma->Firmennummer;
    werte.Satzart = satzartOP;
    werte.Zuordnung = zuordnung;
    werte.Heute = today();
    int changed = 0;
    try {
        changed = FuehreOPAktionAus(db, CurrentDatasourceType(), werte, taking);
    } catch (const EAenderungAusgang &e) {
        tellOutcome(e, [this] { q->sbRefreshOPsClick(); });
        return;
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, routine + u": "_s + e.Message());
        throw Exception(u"Beim Schreiben der Daten ist ein Fehler aufgetreten, es wurden keine "
                        u"Änderungen am Datenbestand der FiBu durchgeführt!\r\n\r\n"_s +
                        e.Message());
    }
    // Negative when the user has taken the assignment column out of the list; then only the object
    // behind the row gets the new text.
    const int zuordnungCol = o->UseColumnTags() ? o->FindColumnTag(opZuordnung) : opZuordnung;
    // Runs over all marked rows, also those left out above: for them the lock is merely set to
    // what it already is. The order is from the bottom up because the last action deletes rows.
    // The object of a deleted row stays in opItems until the next load.
    for (qsizetype i = marked.size() - 1; i >= 0; --i) {
        const int row = marked[i];
        TOPListItem *op = itemOf(row);
        switch (aktion) {
        case TOPAktion::Sperren:
        case TOPAktion::Entsperren:
            op->Locked = aktion == TOPAktion::Sperren;
            o->Item(row)->SetImageIndex(op->Locked ? 1 : 0);
            break;
        case TOPAktion::Weiterleiten:
            op->Zuordnung = zuordnung;
            if (zuordnungCol >= 0)
                o->SetCellText(zuordnungCol, row, zuordnung);
            break;
        case TOPAktion::Geprueft:
            o->DeleteItem(row);
            break;
        }
    }
    // Checked items have left the list, so the sums are counted again from the rows that remain.
    // The columns are found as after a load, by field number.
    fillSums(o, hcSumOP, [o] {
        QList<int> columns;
        for (int field : OpenItemSumColumns) {
            const int col = o->UseColumnTags() ? o->FindColumnTag(field) : field;
            if (col >= 0 && col < o->ColumnCount())
                columns << col;
        }
        return columns;
    }());
    if (changed < taking.size()) {
        // the accounting changed meanwhile: say so, and show what it holds now
        MessageDlg(Format(u"Von %d markierten OPs wurden nur %d in der FiBu gefunden und "
                          u"geändert. Die übrigen wurden inzwischen an einem anderen Arbeitsplatz "
                          u"geändert oder ausgeglichen; die Liste wird neu geladen."_s,
                          {int(taking.size()), changed}),
                   mtWarning, mbOK);
        q->sbRefreshOPsClick();
        return;
    }
    if (meldungen)
        MessageDlg(u"Die geänderten OPs wurden an die FiBu zurückgegeben."_s, mtInformation, mbOK);
    q->SetMainRights();
}

void TfMain::tbLockClick()
{
    d->opAction(TOPAktion::Sperren, u"TfMain.tbLockClick()"_s, d->tbLock);
}

void TfMain::tbUnlockClick()
{
    d->opAction(TOPAktion::Entsperren, u"TfMain.tbUnlockClick()"_s, d->tbUnlock);
}

void TfMain::tbHandOnClick()
{
    d->opAction(TOPAktion::Weiterleiten, u"TfMain.tbHandOnClick()"_s, d->tbHandOn);
}

void TfMain::tbCheckedClick()
{
    d->opAction(TOPAktion::Geprueft, u"TfMain.tbCheckedClick()"_s, d->tbChecked);
}

void TfMain::tbHandOnPreClick()
{
    // The hand-on of captured invoices, the counterpart of tbHandOnClick for the open items:
    // choose a target, write it for all marked invoices, then show it in the list.
    const QList<Private::TMarked> marked = d->markedInvoices();
    if (marked.isEmpty()) {
        d->noneMarked(u"Es wurden keine Rechnungen markiert."_s);
        return;
    }
    const QString zuordnung = d->chooseHandOn(d->tbHandOnPre);
    if (zuordnung.isEmpty())
        return;
    QList<int> lfdNrs;
    for (const Private::TMarked &m : marked)
        lfdNrs << m.lfdNr;
    int changed = 0;
    try {
        changed = LeiteRechnungenWeiter(d->db, lfdNrs, zuordnung);
    } catch (const EAenderungAusgang &e) {
        d->tellOutcome(e, [this] { d->reloadInvoices(); });
        return;
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, u"TfMain.tbHandOnPreClick(): "_s + e.Message());
        throw Exception(u"Beim Schreiben der Daten ist ein Fehler aufgetreten, es wurden keine "
                        u"Änderungen am Datenbestand durchgeführt!\r\n\r\n"_s +
                        e.Message());
    }
    // The new text goes into the list's cache and is drawn by RefreshDisplay, without a reload, so
    // the selection and the scroll position stay.
    for (qsizetype i = marked.size() - 1; i >= 0; --i)
        d->setInvoiceValue(marked[i].row, u"Zuordnungstext"_s, zuordnung);
    d->dblVorerfasste->RefreshDisplay();
    if (changed < marked.size())
        MessageDlg(Format(u"Von %d markierten Rechnungen wurden nur %d geändert. Die übrigen "
                          u"wurden inzwischen an einem anderen Arbeitsplatz gelöscht."_s,
                          {int(marked.size()), changed}),
                   mtWarning, mbOK);
}

// ---- Closing (FormClose)
// -------------------------------------------------------------------------

void TfMain::closeEvent(QCloseEvent *event)
{
    // Set before anything else, so that changes in the lists during closing no longer move the
    // remark window to another invoice.
    d->closing = true;
    d->bemerkung->DBMemo1Exit();
    const QString s = d->section();
    // the panels the program is set up for (the window itself may be hidden already)
    const bool ops = !d->pnlOPs->isHidden();
    const bool capture = !d->pnlVorerfasste->isHidden();
    // With one panel alone the splitter has no division worth keeping, and storing it would spoil
    // the height used when both are shown.
    if (ops && capture)
        SetHKLocalInteger(s, u"__pnlOPsHeight"_s, d->splitter->sizes().value(0));
    if (capture)
        SetHKLocal(s, u"__Felddefinition"_s, d->dblVorerfasste->BuildSaveString(false));
    if (ops)
        SetHKLocal(s, u"__FelddefinitionOPs"_s, d->dblRech->BuildSaveString(false));
    // Dates and kinds are stored as they stand in the controls, under the same keys the
    // constructor reads at the next start.
    SetHKLocalText(s, u"__von"_s, d->edVon->text());
    SetHKLocalText(s, u"__bis"_s, d->edBis->text());
    SetHKLocalInteger(s, u"__BSselection"_s, d->kinds());
    d->stopReaders();
    SaveSearchOptions();
    d->bemerkung->hide();
    event->accept();
    // Sent last, when everything has been stored: the program's start waits for this signal to
    // leave its event loop and then takes the window down.
    Q_EMIT Closed();
}

// ---- Accessors
// -----------------------------------------------------------------------------------

TDBListViewPreload *TfMain::dblVorerfasste() const
{
    // The widgets handed out here and below belong to the window and go with it; callers may use
    // them but must not delete them or keep them beyond its life.
    return d->dblVorerfasste;
}

TDBListViewPreload *TfMain::dblRech() const
{
    return d->dblRech;
}

THeaderControl *TfMain::hcSumV() const
{
    return d->hcSumV;
}

THeaderControl *TfMain::hcSumOP() const
{
    return d->hcSumOP;
}

TfBemerkung *TfMain::fBemerkung() const
{
    return d->bemerkung;
}

QComboBox *TfMain::cbBezeichner() const
{
    return d->cbBezeichner;
}

TInvoiceListQuery &TfMain::qryVorerfasste() const
{
    return *d->qryVorerfasste;
}

TDatabase &TfMain::Database() const
{
    return d->db;
}

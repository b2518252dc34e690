// A new balance report built from nothing in the host on the demo client with its
// database, offscreen to PNG files:
//   sarvelo_build_gallery <folder>
// Every row and column dialog as the host's "Bericht" menu opens it, filled in just before
// OK (the range entries and the cost-centre picker too), the finished sheet after the
// calculation and its print preview.

#include "GalleryRun.h"

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "foundation/uFilterUtilities.h"
#include "makedemo/DemoClient.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "platform/Dialogs.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

using TStep = std::function<void(QDialog *)>;

// Holds the images in the order taken. They reach the disk only in the last loop of main, so a run
// that returns early writes no pictures.
std::vector<std::pair<QString, QImage>> pictures;

// Pending layout and paint events are handled before the grab, otherwise text just set or a resize
// just made could be missing from the image. The same call also runs timers that are due, which
// matters to callers that have one waiting.
QImage picture(QWidget *w)
{
    QApplication::processEvents();
    return withFrame(w, w->grab().toImage());
}

void keep(const QString &name, QWidget *w)
{
    pictures.emplace_back(name, picture(w));
}

// Runs Work; the modal dialog it opens is handed to Step once it is up.
void withDialog(const std::function<void()> &Work, const TStep &Step)
{
    // Queued before Work, because Work blocks in the dialog's own event loop and the timer has to
    // fire inside it. Step is copied, since the timer may run after this function has returned. If
    // no modal dialog is up by then, Step is skipped. Step must close the dialog, or Work does not
    // come back.
    QTimer::singleShot(0, [Step] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            Step(dialog);
    });
    Work();
}

// Searches the whole tree below w by object name and type; null when nothing matches, which click
// and setText pass over silently.
template <typename T> T *child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

void click(QWidget *w, const QString &name)
{
    if (auto *b = child<QAbstractButton>(w, name))
        b->click();
}

TRecordingResponder responder; // no message box waits offscreen

// OK; a dialog that refuses is reported with its messages and cancelled.
void confirm(QDialog *d)
{
    click(d, u"btOK"_s);
    // An accepted dialog is hidden by now, so one still visible has refused its input. Rejecting
    // it ends its modal loop and lets the run go on, without the row, column or range it would
    // have added.
    if (d->isVisible()) {
        std::fprintf(stderr, "%s stayed open: %s\n", d->metaObject()->className(),
                     qPrintable(responder.Texts().join(u" | "_s)));
        d->reject();
    }
}

// Tries line edit, memo and combo box in turn, so callers need only the object name: Edit1 of a
// column dialog and Memo1 of a row dialog go through the same call.
void setText(QWidget *w, const QString &name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(w, name))
        edit->setText(text);
    else if (auto *memo = child<QPlainTextEdit>(w, name))
        memo->setPlainText(text);
    else if (auto *combo = child<QComboBox>(w, name)) {
        // The match is exact and case-sensitive. A text not in the list is typed in instead, which
        // only an editable combo box accepts.
        const int index = combo->findText(text);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else
            combo->setEditText(text);
    }
}

// A range entry: filled, pictured (the first of each kind), confirmed.
TStep range(const QString &company, const QString &from, const QString &to, const QString &name)
{
    // Captures copies, as the step runs long after range has returned. An empty name means no
    // picture, and an empty upper end clears Edit3.
    return [=](QDialog *entry) {
        setText(entry, u"Edit1"_s, company);
        setText(entry, u"Edit2"_s, from);
        setText(entry, u"Edit3"_s, to);
        if (!name.isEmpty())
            keep(name, entry);
        confirm(entry);
    };
}

void addRange(QDialog *d, const TStep &entry)
{
    // The entry dialog opens on top of d and is closed again before this returns, so a picture of
    // d taken afterwards can show the new range.
    withDialog([d] { click(d, u"sbInsert"_s); }, entry);
}

// Sets company 1 and the full year: for 2025, month 1 of 2025 to month 12 of 2025.
void periods(QDialog *d, int year)
{
    setText(d, u"cbCompanyFrom"_s, u"1"_s);
    setText(d, u"cbCompanyTo"_s, u"1"_s);
    setText(d, u"cbYearFrom"_s, QString::number(year));
    setText(d, u"cbMonthFrom"_s, u"1"_s);
    setText(d, u"cbYearTo"_s, QString::number(year));
    setText(d, u"cbMonthTo"_s, u"12"_s);
}

// The first entry in list order with Satzart 1, or null if there is none. The entry stays in the
// cache and must not be freed by the caller.
const TKSTListItem *firstCostCentre()
{
    const TKSTList &cache = CostObjectCache();
    for (int i = 0; i < cache.Count(); ++i)
        if (cache.Items(i)->Satzart == 1)
            return cache.Items(i);
    return nullptr;
}

// An unknown action is reported and skipped, so the remaining pictures are still made. An empty
// step is for actions that open no dialog; one that did open would have nothing to close it.
void trigger(TfMainSarvelo &w, const QString &action, const TStep &step)
{
    auto *a = w.findChild<QAction *>(action);
    if (!a) {
        std::fprintf(stderr, "no action %s\n", qPrintable(action));
        return;
    }
    if (step)
        withDialog([a] { a->trigger(); }, step);
    else
        a->trigger();
}

} // namespace

// Returns 1 if the demo client, its configuration, the connection or the saving of a picture
// fails. Missing actions and refused dialogs are only reported on stderr and leave the exit code
// at 0.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 9));
    GalleryArgs args;
    if (auto code = ReadGalleryArgs("sarvelo_build_gallery", args))
        return *code;
    SetDialogResponder(&responder);

    // Declared before the client and the window, so it is destroyed after them and the folder
    // lasts as long as they do.
    QTemporaryDir root;
    DemoClient::TOptions options;
    options.Invoices = {{1, 1}};
    options.Reports = false;
    QString error;
    if (!DemoClient::Make(root.path(), options, &error)) {
        std::fprintf(stderr, "no demo client: %s\n", qPrintable(error));
        return 1;
    }
    const QString cfg = root.path() + u"/Sarvelo.CFG"_s;
    {
        // The inner block closes the file, so its content is on disk before the permissions are
        // set and StartSarvelo is given the path.
        QFile file(cfg);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("p010=ADMIN\r\np001=1\r\np011=1\r\n") < 0)
            return 1;
    }
    QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();
    InstallBalancePrinting();
    InstallSarveloPickers();
    TSarveloClient client;
    DemoClient::StartSarvelo(root.path(), {cfg});
    if (!client.Connect()) {
        std::fprintf(stderr, "%s\n", qPrintable(client.Reason()));
        return 1;
    }

    // Taken from the clock, so captions such as "Ist 2025" change with the year of the run.
    const int year = QDate::currentDate().year();
    TfMainSarvelo w;
    w.resize(1400, 820);
    w.show();
    QApplication::processEvents();
    TBalanceGrid &grid = w.Grid();
    keep(u"neu_00_leer"_s, &w);

    // a column dialog: the caption typed, Extra fills the rest, pictured, confirmed
    int shot = 1;
    const auto column = [&](const QString &action, const QString &caption,
                            const std::function<void(QDialog *)> &extra) {
        // The number is taken even if the action is missing. The part after the first underscore
        // names the picture: with shot at 2, acInsertColumn_TColObjRange gives
        // neu_spalte_02_TColObjRange.
        const QString name =
            u"neu_spalte_%1_%2"_s.arg(shot++, 2, 10, QChar(u'0')).arg(action.section(u'_', 1));
        // Extra comes after the caption and before the picture, and the picture before confirm,
        // which closes the dialog.
        trigger(w, action, [=](QDialog *d) {
            setText(d, u"Edit1"_s, caption);
            if (extra)
                extra(d);
            keep(name, d);
            confirm(d);
        });
    };
    grid.SetCol(1);
    trigger(w, u"acEditColumn"_s, [&](QDialog *d) {
        setText(d, u"Edit1"_s, u"Bezeichnung"_s);
        // The class name is written out here because acEditColumn carries none. This number is
        // taken only once the dialog is up.
        keep(u"neu_spalte_%1_TColObjHeadline"_s.arg(shot++, 2, 10, QChar(u'0')), d);
        confirm(d);
    });
    column(u"acInsertColumn_TColObjRange"_s, u"Ist %1"_s.arg(year),
           [=](QDialog *d) { periods(d, year); });
    column(u"acInsertColumn_TColObjPlan"_s, u"Plan %1"_s.arg(year), [=](QDialog *d) {
        periods(d, year);
        setText(d, u"cbPlan"_s, u"Budget %1"_s.arg(year));
    });
    // The two texts repeat the captions of the columns inserted just before. Changing a caption
    // there means changing it here too.
    column(u"acInsertColumn_TColObjCalc"_s, u"Abweichung"_s, [=](QDialog *d) {
        setText(d, u"cbVal1"_s, u"Ist %1"_s.arg(year));
        setText(d, u"cbVal2"_s, u"Plan %1"_s.arg(year));
    });
    column(u"acInsertColumn_TColObjCalc2"_s, u"Ist halbiert"_s, [](QDialog *d) {
        setText(d, u"memFunc"_s, u"{C1}/2"_s);
        // Tested before the picture is taken, so whatever the test changes in the dialog is in the
        // image.
        click(d, u"sbTest"_s);
    });
    column(u"acInsertColumn_TColObjPercent"_s, u"% vom Ist"_s,
           [](QDialog *d) { setText(d, u"cbVal1"_s, u"C1"_s); });
    column(u"acInsertColumn_TColObjManual"_s, u"Notiz"_s, {});
    column(u"acInsertColumn_TColObjHeadline"_s, u"Konto"_s, {});
    // These two columns open no dialog, so they get neither a picture nor a number.
    trigger(w, u"acInsertColumn_TColObjLine"_s, {});
    trigger(w, u"acInsertColumn_TColObjFF"_s, {});
    column(u"acInsertColumn_TColObjKST"_s, u"Kostenstellen"_s, [=](QDialog *d) {
        periods(d, year);
        addRange(d, range(u"1"_s, u"1000.1"_s, u"2000.1"_s, u"neu_eingabe_kostenstellen"_s));
    });
    column(u"acInsertColumn_TColObjWZ"_s, u"Material"_s, [=](QDialog *d) {
        periods(d, year);
        addRange(d, range(u"1"_s, u"100.0"_s, QString(), u"neu_eingabe_wertzeilen"_s));
    });

    // a row dialog: the caption, Extra, pictured, confirmed
    grid.SetCol(1);
    const auto row = [&](TRowType kind, const QString &caption,
                         const std::function<void(QDialog *)> &extra) {
        // The enum key serves both the action and the picture: ptLeft triggers acInsertRow_ptLeft.
        // Numbering runs on from the columns, so the first row picture is
        // neu_zeile_11_ptColHeader.
        const QString key = QString::fromLatin1(QMetaEnum::fromType<TRowType>().valueToKey(kind));
        const QString name = u"neu_zeile_%1_%2"_s.arg(shot++, 2, 10, QChar(u'0')).arg(key);
        trigger(w, u"acInsertRow_"_s + key, [=](QDialog *d) {
            setText(d, u"Memo1"_s, caption);
            if (extra)
                extra(d);
            keep(name, d);
            confirm(d);
        });
    };
    row(ptColHeader, QString(), {});
    row(ptCenter, u"Neuer Bericht"_s, {});
    row(ptLeftPage, u"Links auf der Seite"_s, {});
    row(ptCenterCol, u"Mitte der Spalten"_s, {});
    row(ptRightPage, u"Rechts auf der Seite"_s, {});
    row(ptLeft, u"Erfolg"_s, {});
    row(ptAccount, u"Umsatzerlöse"_s, [](QDialog *d) {
        // typed as users type accounts, the kind last: the entry shows 8000.0 and 8999.0
        addRange(d, range(u"1"_s, u"80000"_s, u"89990"_s, u"neu_eingabe_konten"_s));
    });
    // Read right after the insert, while the new row is still the current one; the next insert
    // would move the cursor on. The calculated row below needs this name.
    const QString revenue = grid.GetRowObject(grid.Row())->PanelName();
    row(ptAccount, u"Materialaufwand"_s,
        [](QDialog *d) { addRange(d, range(u"1"_s, u"3000.0"_s, u"3999.0"_s, QString())); });
    row(ptSum, u"Summe Erfolg"_s, [](QDialog *d) {
        if (auto *same = child<QAbstractButton>(d, u"cbSumSameLevel"_s))
            same->setChecked(true);
    });
    row(ptCalc, u"Umsatz doppelt"_s, [=](QDialog *d) {
        // With a panel name of R7 the formula would read {R7}*2.
        setText(d, u"memFunc"_s, u"{%1}*2"_s.arg(revenue));
        click(d, u"sbTest"_s);
    });
    row(ptManual, u"Manuelle Werte"_s, {});
    row(ptConst, u"Konstante"_s, {});
    trigger(w, u"acInsertRow_ptSpace"_s, {});
    row(ptRight, u"Bilanz"_s, {});
    row(ptCapital, u"Eigenkapital"_s,
        [](QDialog *d) { addRange(d, range(u"1"_s, u"800.0"_s, u"899.0"_s, QString())); });
    row(ptLoss, u"Jahresüberschuss"_s, {});
    row(ptCapitalLoss, u"Fehlbetrag"_s, {});
    trigger(w, u"acInsertRow_ptFF"_s, {});
    row(ptKST, u"Kostenstellen"_s,
        [](QDialog *d) { addRange(d, range(u"1"_s, u"1000.1"_s, u"2000.1"_s, QString())); });
    row(ptWZ, u"Wertzeile Material"_s,
        [](QDialog *d) { addRange(d, range(u"1"_s, u"100.0"_s, QString(), QString())); });
    row(ptKOA, u"Material Kostenstelle"_s, [](QDialog *d) {
        addRange(d, range(u"1"_s, u"100.0"_s, QString(), QString()));
        // A third dialog level: the picker opens over the row dialog, and its step runs in the
        // picker's own event loop.
        withDialog([d] { click(d, u"sbSelectKST"_s); },
                   [](QDialog *p) {
                       auto *list = qobject_cast<TfKontenselektion *>(p);
                       // Without a cost centre in the cache nothing is preselected, but the picker
                       // is still pictured.
                       if (const TKSTListItem *centre = firstCostCentre(); list && centre)
                           list->SetKontoNr(centre->KST);
                       keep(u"neu_kostenstellenauswahl"_s, p);
                       if (list)
                           list->dblDataKey_Enter();
                   });
    });
    row(ptPersStat, u"Personal"_s, {});

    // Taken before the recalculation, to show the sheet as built.
    keep(u"neu_90_aufgebaut"_s, &w);
    trigger(w, u"acRecalculate"_s, {});
    // The inserts have moved the cursor down the sheet; it goes back to the first cell before the
    // picture.
    grid.SetCol(1);
    grid.SetRow(1);
    w.View()->Refresh();
    keep(u"neu_91_berechnet"_s, &w);
    // the print options come first, with the single accounts; the preview is caught once
    // they are confirmed
    trigger(w, u"acPrintPreview"_s, [](QDialog *options) {
        // Started while the options are still open, because the preview blocks once it is up. The
        // delay must not be zero: keep below processes events and would fire the timer with the
        // options dialog still active, rejecting that instead of the preview.
        QTimer::singleShot(50, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                d->resize(1100, 800);
                keep(u"neu_92_seitenansicht"_s, d);
                // Closes the preview so that the print action can return and the run can finish.
                d->reject();
            }
        });
        if (auto *accounts = child<QCheckBox>(options, u"cbPrintAccounts"_s))
            accounts->setChecked(true);
        keep(u"neu_92_druckoptionen_vorher"_s, options);
        click(options, u"btOK"_s);
    });
    for (const QString &message : responder.Texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(message));

    // The filter works on names without the extension, and an empty list saves everything. It only
    // limits what is written: all dialogs are run regardless, as later rows and columns build on
    // earlier ones.
    for (const auto &[name, image] : pictures) {
        if (!args.wanted.isEmpty() && !args.wanted.contains(name))
            continue;
        if (!SavePicture(image, QDir(args.folder).filePath(name + u".png"_s)))
            return 1;
    }
    return 0;
}

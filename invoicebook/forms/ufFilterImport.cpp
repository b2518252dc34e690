/*
 * Runs an import record by record from a timer inside a local event loop and shows what it
 * brought. RunFilterImport starts the import, and each tick handles one record and schedules the
 * next until the last record or an exception ends the loop. Only then are the progress window
 * hidden, the lists reloaded, and the failure rethrown or the result shown. A flag shared by all
 * calls keeps a second import from starting meanwhile.
 */
#include "invoicebook/forms/ufFilterImport.h"

#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "platform/Dialogs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

bool &filterImportRunning()
{
    static bool running = false;
    return running;
}

} // namespace

TfImportErgebnis::TfImportErgebnis(QWidget *parent, const TFilterImportErgebnis &ergebnis)
    : QDialog(parent)
{
    setObjectName(u"fImportErgebnis"_s);
    setWindowTitle(u"Datenimport"_s);
    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(ergebnis.Warnung() ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_MessageBoxInformation,
                                       nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    m_anzahlen = new QLabel(this);
    m_anzahlen->setObjectName(u"lbAnzahlen"_s);
    // Plain text keeps characters such as "<" in the counts from being read as markup.
    m_anzahlen->setTextFormat(Qt::PlainText);
    m_anzahlen->setText((QStringList{ergebnis.Importiert} + ergebnis.Anzahlen).join(u'\n'));
    m_anzahlen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hinweise = new QPlainTextEdit(this);
    m_hinweise->setObjectName(u"memHinweise"_s);
    m_hinweise->setReadOnly(true);
    m_hinweise->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_hinweise->setPlainText(ergebnis.Hinweise.join(u'\n'));
    // Tab moves on to OK instead of staying in the read-only notes.
    m_hinweise->setTabChangesFocus(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(u"btOK"_s);
    m_ok->setText(u"OK"_s);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_anzahlen, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_hinweise, 1);
    layout->addWidget(buttons);

    // as wide as a readable line, as high as the notes need, within the screen
    const QFontMetrics metrics(m_hinweise->font());
    const QRect screen =
        (parent && parent->screen() ? parent->screen() : this->screen())->availableGeometry();
    const int width =
        std::min(metrics.horizontalAdvance(QString(100, u'x')), screen.width() * 9 / 10);
    // Between 8 and 30 lines are added to the layout's own height: 21 notes add 21 lines, 50 add
    // 30, and the rest is scrolled. The screen limit below wins over both.
    const int lines = std::max<qsizetype>(8, std::min<qsizetype>(ergebnis.Hinweise.size(), 30));
    const int height =
        std::min(sizeHint().height() + int(lines) * metrics.lineSpacing(), screen.height() * 4 / 5);
    resize(width, height);
    m_ok->setFocus(Qt::OtherFocusReason);
}

int RunFilterImport(QWidget *owner, TDatabase &db, const std::function<void()> &reloadLists,
                    int pauseMs)
{
    // The local event loop lets the user reach the menu again during an import, so a nested call
    // has to end here.
    if (!FilterImportAvailable() || filterImportRunning())
        return 0;
    filterImportRunning() = true;
    // Clears the flag on every way out, exceptions included. It stays set until the closing
    // message has been dismissed.
    struct RunningGuard
    {
        ~RunningGuard() { filterImportRunning() = false; }
    } runningGuard;

    TImportStammdaten stammdaten;
    TFilterImport import(db, stammdaten);
    const int count = import.Start();
    // Only zero means no data. A negative count goes on, with a bar of 20 steps that starts over
    // when it is full.
    if (count == 0) {
        ShowMessage(u"Es sind keine Daten zu verarbeiten!"_s);
        return 0;
    }
    TfProgressBar progress;
    // The bar starts at 1 and the first tick moves it to 2, so with 5 records it is full at the
    // fourth tick; QProgressBar ignores steps beyond its maximum.
    progress.Setup(owner, 1, count > 0 ? count : 20);

    // One record per tick; the event loop keeps the window alive during the pauses.
    std::exception_ptr failure;
    QEventLoop loop;
    QTimer timer;
    // The timer is started again only after a step is done, so the pause counts from the end of
    // the step and ticks do not pile up behind a slow record.
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        try {
            if (count > 0)
                progress.IncProgress();
            else
                progress.IncProgressWrapped();
            if (!import.Step()) {
                loop.quit();
                return;
            }
        } catch (...) {
            // An exception must not pass through Qt's event loop, so it is kept here and thrown
            // again once the loop has ended.
            failure = std::current_exception();
            loop.quit();
            return;
        }
        timer.start(pauseMs);
    });
    timer.start(0);
    loop.exec();
    progress.HideProgress();

    // Comes before the rethrow, so that records written ahead of a failure still appear in the
    // lists.
    if (import.Imported() > 0 && reloadLists)
        reloadLists();
    if (failure)
        std::rethrow_exception(failure);
    // the end of the run is said, with what it brought; a long list in a window that scrolls
    const TFilterImportErgebnis ergebnis = FilterImportErgebnis(import);
    // 20 notes still go into the message box, 21 open the scrolling window.
    if (ergebnis.Hinweise.size() > FilterImportKurzZeilen) {
        TfImportErgebnis window(owner, ergebnis);
        window.exec();
    } else {
        MessageDlg(ergebnis.Text(), ergebnis.Warnung() ? mtWarning : mtInformation, mbOK);
    }
    return import.Imported();
}

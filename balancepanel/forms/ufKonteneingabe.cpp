/*
 * Lets the user type a company and a number range, shows below each number what it reads as, and
 * releases the values only after a complete check. While the user types, the edited slots throw
 * out unreadable text and the echoes name the number through a lookup that is rebuilt whenever the
 * company text changes. Losing the focus rewrites a number in its "Konto.Art" form. accept reads
 * the three texts anew through checkFields, which stores company, from and to together or not at
 * all. The echoes must exist before lookUpNames first runs, since it uses both.
 */
#include "balancepanel/forms/ufKonteneingabe.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "foundation/UtStrin.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/KeyboardNavigation.h"

#include <QtGui/QFocusEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// The refusal of a range over two record kinds names both ends with their kinds.
QString mixedKindsMessage(const QString &Field, int From, int To)
{
    // The arg overload taking several strings replaces all places in one pass, which is why the
    // kinds are turned into strings first. Integer division leaves the kind: 100080000 / 100000000
    // gives 1.
    return u"Es ist nicht zulässig unterschiedliche Satzarten zu mischen!\n"
           u"%1 \"%2\" hat die Satzart %3, bis \"%4\" die Satzart %5."_s.arg(
               Field, RangeAccountText(From), QString::number(From / 100000000),
               RangeAccountText(To), QString::number(To / 100000000));
}

// Company is written only on success, so a caller's preset value survives a refusal. Blank text
// fails, because toInt reports it as no number; "0" is accepted and "-1" is not.
bool readCompany(const QString &Text, int &Company)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        return false;
    Company = value;
    return true;
}

} // namespace

bool ReadRangeAccount(const QString &Text, int &Account)
{
    return ReadTypedKonto(Text, true, Account);
}

QString RangeAccountText(int Account)
{
    return KontoToStr(Account, true);
}

namespace {

// The lookup holds a reference to the list, not a copy, so the list must outlive it. Emptiness is
// tested once, when the lookup is made; the search itself runs on the list as it is at each call.
TAccountEcho::TLookup costObjectNames(const TKSTList &List)
{
    if (List.Count() == 0)
        return {};
    return [&List](int Number) -> std::optional<QString> {
        if (const TKSTListItem *item = List.FindItem0(Number))
            return item->Bezeichnung;
        return std::nullopt;
    };
}

TAccountEcho::TLookup accountNames(int Company)
{
    // the lists the program has read, or reads now from its database
    TKontenList *ledger = nullptr;
    TKontenList *debtors = nullptr;
    TKontenList *creditors = nullptr;
    const TKontenList &cache = SachkontenCache();
    // The ledger accounts can be had without a database if the cache already spans companies 0 to
    // 999; debtors and creditors are asked for only with one. A list not obtained stays null.
    if ((cache.FirmennummerVon == 0 && cache.FirmennummerBis == 999) || KontenDatabase())
        GetSachkonten(0, 999, ledger);
    if (KontenDatabase()) {
        GetDebitoren(0, 999, debtors, false);
        GetKreditoren(0, 999, creditors, false);
    }
    if (!ledger && !debtors && !creditors)
        return {};
    // The pointers are captured by value, but the lists behind them are not copied and must live
    // as long as the lookup.
    return [Company,
            lists = std::array{ledger, debtors, creditors}](int Number) -> std::optional<QString> {
        // The first match wins, in the order ledger, debtors, creditors. With company 0 a number
        // used by several companies therefore gets the name of whichever entry comes first. Null
        // lists are passed over by the inner loop's condition.
        for (const TKontenList *list : lists) {
            for (int i = 0; list && i < list->Count(); ++i) {
                const TKontenListItem *item = list->Items(i);
                // company 0: the accounts every company shares
                if (item->Kontonummer == Number &&
                    (Company == 0 || item->Firmennummer == Company || item->Firmennummer == 0))
                    return item->Bezeichnung;
            }
        }
        return std::nullopt;
    };
}

} // namespace

// Company matters only for accounts; the two cost object kinds ignore it.
TAccountEcho::TLookup RangeNumberNames(TfKonteneingabe::TEntryKind Kind, int Company)
{
    switch (Kind) {
    case TfKonteneingabe::ekKST:
        return costObjectNames(CostObjectCache());
    case TfKonteneingabe::ekWZ:
        return costObjectNames(ValueLineCache());
    case TfKonteneingabe::ekAccounts:
        break;
    }
    return accountNames(Company);
}

TfKonteneingabe::TfKonteneingabe(QWidget *parent, TEntryKind Kind) : QDialog(parent), fKind(Kind)
{
    setModal(true);
    switch (Kind) {
    case ekAccounts:
        setObjectName(u"fKonteneingabe"_s);
        setWindowTitle(u"Konteneingabe"_s);
        break;
    case ekWZ:
        setObjectName(u"fWZEingabe"_s);
        setWindowTitle(u"Wertzeileneingabe"_s);
        break;
    case ekKST:
        setObjectName(u"fKSTEingabe"_s);
        setWindowTitle(u"Kostenstelleneingabe"_s);
        break;
    }

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setToolTip(u"Firmennummer; 0 für firmenübergreifende Verschlüsselung"_s);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(u"Edit2"_s);
    Edit2->setToolTip(u"Kontonummer 'von'"_s);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(u"Edit3"_s);
    Edit3->setToolTip(u"Kontonummer 'bis' (oder leer)"_s);
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        e->setMaxLength(20);
    Edit1->setFixedWidth(60);
    const QString caption = Kind == ekWZ    ? u"Wertzeile:"_s
                            : Kind == ekKST ? u"Kostenstelle:"_s
                                            : u"Konto:"_s;
    // The caption is also the source of the field name in the refusals of checkFields, so changing
    // it changes those messages.
    lbAccount = new QLabel(caption, this);
    lbAccount->setObjectName(u"lbAccount"_s);
    grid->addWidget(new QLabel(u"Firma:"_s, this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(lbAccount, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(u"bis"_s, this), 1, 2);
    grid->addWidget(Edit3, 1, 3);
    lbFromEcho = new QLabel(this);
    lbFromEcho->setObjectName(u"lbFromEcho"_s);
    lbToEcho = new QLabel(this);
    lbToEcho->setObjectName(u"lbToEcho"_s);
    for (QLabel *echo : {lbFromEcho, lbToEcho}) {
        echo->setWordWrap(true);
        echo->setMinimumWidth(150);
        echo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    grid->addWidget(lbFromEcho, 2, 1);
    grid->addWidget(lbToEcho, 2, 3);
    // Set before textChanged is connected below: a signal here would call lookUpNames while the
    // echoes are still null.
    Edit1->setText(u"0"_s);

    gbShowOn = new QGroupBox(u"Anzeigen:"_s, this);
    gbShowOn->setObjectName(u"gbShowOn"_s);
    auto *showOn = new QHBoxLayout(gbShowOn);
    rbAlways = new QRadioButton(u"Immer"_s, gbShowOn);
    rbAlways->setObjectName(u"rbAlways"_s);
    rbPositive = new QRadioButton(u"positiv"_s, gbShowOn);
    rbPositive->setObjectName(u"rbPositive"_s);
    rbNegative = new QRadioButton(u"negativ"_s, gbShowOn);
    rbNegative->setObjectName(u"rbNegative"_s);
    showOn->addWidget(rbAlways);
    showOn->addWidget(rbPositive);
    showOn->addWidget(rbNegative);
    // Also counts for value lines and cost centres, where the group is hidden: ShowOn then answers
    // atAlways unless a preset chose otherwise.
    rbAlways->setChecked(true);
    outer->addWidget(gbShowOn);
    gbShowOn->setVisible(Kind == ekAccounts);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    BitBtn1 = new QPushButton(u"Abbrechen"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    // Without this the button would become the default one while it has the focus, in place of OK.
    BitBtn1->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn1);
    outer->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, &TfKonteneingabe::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TfKonteneingabe::reject);

    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetCaptureESC(true);
    KeybNav1->SetCloseOnOutsideMouseclick(true);
    // Leads to the same accept as the OK button, so the keyboard cannot get round the checks.
    KeybNav1->SetOnNext([this](QObject *) { accept(); });
    KeybNav1->SetReturnConfirmsFromLast(true);

    // textEdited reports only the user's typing. Texts set by Preset or by accountLeft do not pass
    // these slots and are neither cleared nor answered with a beep.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { companyEdited(); });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { accountEdited(Edit2); });
    connect(Edit3, &QLineEdit::textEdited, this, [this] { accountEdited(Edit3); });
    Edit2->installEventFilter(this);
    Edit3->installEventFilter(this);

    // the ends of a range need not be accounts themselves: what they read is said plainly
    const auto plain = [](QLabel *Label) {
        return [Label](const QString &Text, bool) { ShowEchoText(Label, Text); };
    };
    fFromEcho = new TAccountEcho(Edit2, plain(lbFromEcho), true);
    fToEcho = new TAccountEcho(Edit3, plain(lbToEcho), true);
    // the accounts of another company have other names
    connect(Edit1, &QLineEdit::textChanged, this, [this] { lookUpNames(); });
    // The "0" was entered before the connection, so the first lookup has to be asked for here.
    lookUpNames();
}

void TfKonteneingabe::lookUpNames()
{
    int company = 0;
    // The result is ignored on purpose: blank or unreadable text leaves 0, which finds the names
    // of any company.
    readCompany(Edit1->text(), company);
    // Made once and given to both echoes, since for accounts it may read from the database. It is
    // made anew per change of the text: typing "12" looks up company 1, then company 12.
    const TAccountEcho::TLookup names = RangeNumberNames(fKind, company);
    fFromEcho->SetLookup(names);
    fToEcho->SetLookup(names);
}

TfKonteneingabe::~TfKonteneingabe() = default;

// Unreadable texts are taken over as they are and come to light only when accept checks them. A
// changed company text renews the names through textChanged.
void TfKonteneingabe::Preset(const QString &Company, const QString &From, const QString &To,
                             TEvaluationType ShowOn)
{
    Edit1->setText(Company);
    Edit2->setText(From);
    Edit3->setText(To);
    PresetShowOn(ShowOn);
}

void TfKonteneingabe::PresetShowOn(TEvaluationType ShowOn)
{
    // Radio buttons under one parent exclude each other, so it is the button set to true that
    // moves the choice and releases the one before.
    rbAlways->setChecked(ShowOn == atAlways);
    rbPositive->setChecked(ShowOn == atPositive);
    rbNegative->setChecked(ShowOn == atNegative);
}

TEvaluationType TfKonteneingabe::ShowOn() const
{
    if (rbAlways->isChecked())
        return atAlways;
    if (rbNegative->isChecked())
        return atNegative;
    if (rbPositive->isChecked())
        return atPositive;
    return atNever;
}

// Runs after every keystroke, so a lone "-" is already cleared and a negative number cannot be
// typed. Clearing emits textChanged but not textEdited: the names are looked up again for company
// 0, and this slot is not re-entered.
void TfKonteneingabe::companyEdited()
{
    const QString text = Edit1->text();
    int company = 0;
    if (text.trimmed().isEmpty() || readCompany(text, company))
        return;
    Edit1->clear();
    Beep();
}

// Only whether the text can be read counts here; the number itself is dropped. "8000." is kept
// although it may not be readable yet.
void TfKonteneingabe::accountEdited(QLineEdit *Edit)
{
    const QString text = Edit->text().trimmed();
    int account = 0;
    // a text ending in the point still waits for its group digit
    if (text.isEmpty() || text.endsWith(u'.') || text.endsWith(u',') ||
        ReadRangeAccount(text, account))
        return;
    Edit->clear();
    Beep();
}

// "8000" becomes "800.0". The written form contains the point, so leaving the field again reads
// the same number and does not split off another digit. Unreadable text stays as it is for
// checkFields to refuse.
void TfKonteneingabe::accountLeft(QLineEdit *Edit)
{
    int account = 0;
    if (ReadRangeAccount(Edit->text(), account))
        Edit->setText(RangeAccountText(account));
}

bool TfKonteneingabe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == Edit2 || watched == Edit3))
        accountLeft(static_cast<QLineEdit *>(watched));
    // The event is passed on rather than consumed, because the line edit needs its own FocusOut
    // handling too.
    return QDialog::eventFilter(watched, event);
}

void TfKonteneingabe::refuse(QLineEdit *Edit, const QString &Message)
{
    // Focus and selection are set before the modal message, so that once it is closed the user can
    // type straight over the refused text.
    Edit->setFocus();
    Edit->selectAll();
    MessageDlg(Message, mtError, mbOK);
}

// Checks from top to bottom and stops at the first refusal, so one message appears per attempt.
// The values are gathered in locals, and a refusal leaves the members as they were.
bool TfKonteneingabe::checkFields()
{
    // Takes away the yellow a former refusal of mixed kinds may have left.
    Edit3->setStyleSheet(QString());
    int company = 0;
    if (!readCompany(Edit1->text(), company)) {
        refuse(Edit1, u"Firma: \"%1\" ist keine gültige Firmennummer."_s.arg(Edit1->text()));
        return false;
    }
    int from = 0;
    if (!ReadRangeAccount(Edit2->text(), from)) {
        refuse(Edit2, Edit2->text().trimmed().isEmpty()
                          ? u"%1 Bitte eine Nummer 'von' eingeben."_s.arg(lbAccount->text())
                          : u"%1 \"%2\" ist keine gültige Nummer."_s.arg(lbAccount->text(),
                                                                         Edit2->text()));
        return false;
    }
    // -1 stands for an end left empty and is handed out as such by AccountTo.
    int to = -1;
    if (!Edit3->text().trimmed().isEmpty() && !ReadRangeAccount(Edit3->text(), to)) {
        refuse(Edit3, u"bis: \"%1\" ist keine gültige Nummer."_s.arg(Edit3->text()));
        return false;
    }
    // The test for -1 is needed because -1 / 100000000 is 0: an empty end would otherwise pass for
    // kind 0 and be refused beside a start of 100080000, whose kind is 1.
    if (to != -1 && to / 100000000 != from / 100000000) {
        Edit3->setStyleSheet(u"background-color: yellow;"_s);
        // remove changes the string it is called on, hence the copy; "Konto:" goes into the
        // message as "Konto".
        refuse(Edit3, mixedKindsMessage(QString(lbAccount->text()).remove(u':'), from, to));
        return false;
    }
    fCompany = company;
    fFrom = from;
    fTo = to;
    return true;
}

void TfKonteneingabe::accept()
{
    bool ok = false;
    // ok turns true only when checkFields returns true, so a check broken off by an exception does
    // not close the dialog.
    RunGuarded(this, windowTitle(), [&] { ok = checkFields(); });
    if (ok)
        QDialog::accept();
}

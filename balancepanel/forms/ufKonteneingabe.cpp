#include "balancepanel/forms/ufKonteneingabe.h"

#include "foundation/UtStrin.h"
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

using namespace Qt::Literals::StringLiterals;

namespace {

// The refusal of a range over two record kinds names both ends with their kinds.
QString mixedKindsMessage(const QString &Field, int From, int To)
{
    return u"Es ist nicht zulässig unterschiedliche Satzarten zu mischen!\n"
           u"%1 \"%2\" hat die Satzart %3, bis \"%4\" die Satzart %5."_s.arg(
               Field, RangeAccountText(From), QString::number(From / 100000000),
               RangeAccountText(To), QString::number(To / 100000000));
}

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
    const QString text = ReplaceChar(Text.trimmed(), u',', u'.');
    if (text.isEmpty())
        return false;
    // the kind follows the point ("8000.0"); a number without it is the account of kind 0
    // ("8000" is 8000.0): read with its last digit as the kind it would be another account
    int value = 0;
    if (!TryStrToKonto(text, false, value) || value < 0)
        return false;
    // a number of more than eight digits would run into the kind
    if (!text.contains(u'.') && value > 99999999)
        return false;
    Account = value;
    return true;
}

QString RangeAccountText(int Account)
{
    return KontoToStr(Account, true);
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
    lbAccount = new QLabel(caption, this);
    lbAccount->setObjectName(u"lbAccount"_s);
    grid->addWidget(new QLabel(u"Firma:"_s, this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(lbAccount, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(u"bis"_s, this), 1, 2);
    grid->addWidget(Edit3, 1, 3);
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
    KeybNav1->SetOnNext([this](QObject *) { accept(); });
    // Return confirms, as in the host's other dialogs (the navigation would walk on to the next
    // field); on a button it presses that one
    KeybNav1->SetOnFormKeyDown([this](QObject *, int &Key, Qt::KeyboardModifiers Shift) {
        if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) ||
            (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return;
        Key = 0;
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            accept();
    });

    connect(Edit1, &QLineEdit::textEdited, this, [this] { companyEdited(); });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { accountEdited(Edit2); });
    connect(Edit3, &QLineEdit::textEdited, this, [this] { accountEdited(Edit3); });
    Edit2->installEventFilter(this);
    Edit3->installEventFilter(this);
}

TfKonteneingabe::~TfKonteneingabe() = default;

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

void TfKonteneingabe::companyEdited()
{
    const QString text = Edit1->text();
    int company = 0;
    if (text.trimmed().isEmpty() || readCompany(text, company))
        return;
    Edit1->clear();
    Beep();
}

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
    return QDialog::eventFilter(watched, event);
}

void TfKonteneingabe::refuse(QLineEdit *Edit, const QString &Message)
{
    Edit->setFocus();
    Edit->selectAll();
    MessageDlg(Message, mtError, mbOK);
}

bool TfKonteneingabe::checkFields()
{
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
    int to = -1;
    if (!Edit3->text().trimmed().isEmpty() && !ReadRangeAccount(Edit3->text(), to)) {
        refuse(Edit3, u"bis: \"%1\" ist keine gültige Nummer."_s.arg(Edit3->text()));
        return false;
    }
    if (to != -1 && to / 100000000 != from / 100000000) {
        Edit3->setStyleSheet(u"background-color: yellow;"_s);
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
    RunGuarded(this, windowTitle(), [&] { ok = checkFields(); });
    if (ok)
        QDialog::accept();
}

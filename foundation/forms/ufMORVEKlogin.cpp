/*
 * Logs a user in, offers that user's clients and tests the right to start a module before closing.
 * The controls follow PasswordOK: a change to name or password clears it and locks the client
 * list, and a successful CheckPassword sets it, refills the list and unlocks it. The check runs on
 * Return, on leaving the password field and from the constructor when a current user is already
 * known. The caller sets MorvekApp and ProgrammNr before OK is pressed, and then reads
 * MandantenNr, Berechtigungen and the current user.
 */
#include "foundation/forms/ufMORVEKlogin.h"

#include "foundation/forms/ClientEntryFooter.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Longest name and password in characters; the width of both fields is worked out from it too.
constexpr int kMaxLength = 8;
constexpr int kErrorShownMs = 3000;

// The suite's user names are upper case; typed letters are turned as they come. Character
// by character, so that the text keeps its length and the cursor its place: a letter
// without a capital of its own ("ß") stays as it is.
class TUpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Changes the text in place and accepts whatever comes: the validator is there for the
    // conversion, not to refuse input. "meier" becomes "MEIER".
    State validate(QString &input, int &) const override
    {
        for (QChar &c : input)
            c = c.toUpper();
        return Acceptable;
    }
};

QLabel *errorLabel(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    label->setPalette(red);
    // The window keeps its size while the labels come and go.
    QSizePolicy keep = label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keep);
    label->hide();
    return label;
}

} // namespace

TfMORVEKlogin::TfMORVEKlogin(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(u"fMORVEKlogin"_s);
    setWindowTitle(u"Benutzer Anmeldung"_s);
    // Fixed border, no system menu: the dialog ends through its buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *layout = new QVBoxLayout(this);
    // Ties the window to the size its layout asks for, so it can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);

    auto *intro = new QLabel(u"Bitte melden Sie sich mit Ihrer Benutzer-ID und Ihrem Passwort an "
                             u"und wählen Sie den Mandanten."_s,
                             this);
    intro->setWordWrap(true);
    intro->setMinimumWidth(330);
    layout->addWidget(intro);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    edUser = new QLineEdit(this);
    edUser->setObjectName(u"edUser"_s);
    edUser->setMaxLength(kMaxLength);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(u"edPassword"_s);
    edPassword->setMaxLength(kMaxLength);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s); // "*"
    cbMandant = new QComboBox(this);
    cbMandant->setObjectName(u"cbMandant"_s);
    cbMandant->setMinimumWidth(230);
    // Room for the longest entry in the widest letter plus 16 pixels for the frame: with a "W" of
    // 14 pixels, 14 * 8 + 16 = 128.
    const int editWidth = edUser->fontMetrics().horizontalAdvance(u'W') * kMaxLength + 16;
    edUser->setFixedWidth(editWidth);
    edPassword->setFixedWidth(editWidth);
    lbError1 = errorLabel(u"Benutzername oder"_s, this, u"lbError1"_s);
    lbError2 = errorLabel(u"Passwort falsch!"_s, this, u"lbError2"_s);

    auto *userLabel = new QLabel(u"&Benutzer-ID:"_s, this);
    userLabel->setBuddy(edUser);
    auto *passwordLabel = new QLabel(u"&Passwort:"_s, this);
    passwordLabel->setBuddy(edPassword);
    auto *mandantLabel = new QLabel(u"&Mandant:"_s, this);
    mandantLabel->setBuddy(cbMandant);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(edUser, 0, 1);
    grid->addWidget(lbError1, 0, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(edPassword, 1, 1);
    grid->addWidget(lbError2, 1, 2);
    grid->addWidget(mandantLabel, 2, 0);
    grid->addWidget(cbMandant, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const TOkCancelButtons okCancel = AddOkCancelButtons(this, buttons);
    btOK = okCancel.ok;
    btCancel = okCancel.cancel;
    layout->addLayout(buttons);
    setTabOrder(edUser, edPassword);
    setTabOrder(edPassword, cbMandant);
    setTabOrder(cbMandant, btOK);
    setTabOrder(btOK, btCancel);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(kErrorShownMs);
    connect(Timer1, &QTimer::timeout, this, [this] {
        RunGuarded(this, u"Anmeldung"_s, [this] {
            showError(false);
            // The timer repeats by default; without the stop it would fire again every three
            // seconds.
            Timer1->stop();
        });
    });

    connect(edUser, &QLineEdit::textChanged, this,
            [this] { RunGuarded(this, u"Benutzer-ID"_s, [this] { credentialsChanged(); }); });
    connect(edPassword, &QLineEdit::textChanged, this,
            [this] { RunGuarded(this, u"Passwort"_s, [this] { credentialsChanged(); }); });
    // Return in the password field checks it, also where no keyboard navigation moves on.
    connect(edPassword, &QLineEdit::returnPressed, this,
            [this] { RunGuarded(this, u"Passwort"_s, [this] { CheckPassword(edPassword); }); });
    // Leaving the field is noticed in eventFilter.
    edPassword->installEventFilter(this);
    connect(cbMandant, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, u"Mandant"_s, [this] { updateOKButton(); }); });
    connect(btOK, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Anmeldung"_s, [this] { btOKClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    ApplySetupFormHooks(this, Qt::Key_F3, true);

    // When the login goes through the service, the name keeps the case in which it was typed.
    if (!UseTrelService())
        edUser->setValidator(new TUpperCaseValidator(edUser));
    btOK->setEnabled(false);
    if (TUserListItem *user = CurrentUser()) {
        // Both texts are set before the check, because each change runs credentialsChanged and
        // would clear PasswordOK again.
        edUser->setText(user->Username);
        edPassword->setText(user->Password);
        CheckPassword(nullptr);
        cbMandant->setFocus();
    } else {
        MandantenNr = -1;
        PasswordOK = false;
        lockMandant(true);
        edUser->setFocus();
    }
}

// The field still exists here, since Qt deletes child widgets in a base class destructor that runs
// later. Events it receives during that teardown no longer pass through this filter.
TfMORVEKlogin::~TfMORVEKlogin()
{
    edPassword->removeEventFilter(this);
}

// Only watches: the event is passed on, so the field still handles its loss of focus. The check
// runs before that.
bool TfMORVEKlogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edPassword && event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: a task switch or a pop-up is no answer.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            RunGuarded(this, u"Passwort"_s, [this] { CheckPassword(edPassword); });
    }
    return QDialog::eventFilter(watched, event);
}

// Checks name and password, then either refills and unlocks the client list or shows the error and
// locks it. It may be called repeatedly; a client already chosen stays chosen if the user still
// has it.
void TfMORVEKlogin::CheckPassword(QObject *Sender)
{
    // Moving the focus to the client list below makes the password field lose it, which runs this
    // method again from eventFilter. That inner call finds wasOK true and leaves the focus alone.
    const bool wasOK = PasswordOK;
    const QString userName = edUser->text();
    PasswordOK = UserList().Check(userName, edPassword->text());
    updateOKButton();
    if (PasswordOK) {
        const QString previous = cbMandant->currentText();
        TStringObjectList clients;
        MandantenList().FillStringListUser(clients, UserList().ItemOf(userName));
        // Sorted by name regardless of case; clients with equal names keep the order in which they
        // were delivered.
        std::stable_sort(clients.begin(), clients.end(),
                         [](const TStringObject &a, const TStringObject &b) {
                             return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
                         });
        {
            // Clearing and filling would report passing selections to updateOKButton. The signals
            // are held back, so the button has to be updated by hand after this block.
            const QSignalBlocker quiet(cbMandant);
            cbMandant->clear();
            for (const TStringObject &client : clients)
                cbMandant->addItem(client.Text, client.Object);
            // The earlier client is looked up by its text. If it is gone, the first entry is
            // taken; with an empty list the index stays -1 and OK remains disabled.
            int index = cbMandant->findText(previous);
            if (index < 0 && cbMandant->count() > 0)
                index = 0;
            cbMandant->setCurrentIndex(index);
        }
        updateOKButton();
        // Must come before setFocus, as a disabled widget doesn't take the focus.
        lockMandant(false);
        if (!wasOK && Sender) {
            cbMandant->setFocus();
            showError(false);
        }
    } else {
        showError(true);
        // Starting a running timer restarts it, so the message stays for three seconds after the
        // latest failure.
        Timer1->start();
        lockMandant(true);
        // Back to the user name, unless the user is on the way to "Abbrechen".
        if (QApplication::focusWidget() != btCancel) {
            edUser->selectAll();
            edUser->setFocus();
        }
    }
}

// Expects a checked password, which the enabled btOK stands for. Without a usable client it clears
// the current user and leaves the dialog open.
void TfMORVEKlogin::btOKClick()
{
    const int index = cbMandant->currentIndex();
    if (index < 0) {
        SetCurrentUser(nullptr);
        return;
    }
    // The list is sorted for display, so its row is no index into MandantenList; the index was
    // stored with each entry when the list was filled.
    const TMandantenListItem *client = MandantenList().Items(cbMandant->itemData(index).toInt());
    if (!client) {
        SetCurrentUser(nullptr);
        return;
    }
    MandantenNr = client->Nummer;
    const QString userName = edUser->text();
    // Set before the rights are tested and taken back if the test fails. MandantenNr, in contrast,
    // keeps the chosen number after a refusal, so it counts only once the dialog has ended with
    // OK.
    SetCurrentUser(UserList().ItemOf(userName));
    if (ProgrammNr != -1) {
        // A user the user file does not know (a login through the service) has no rights.
        TUserListItem *user = CurrentUser();
        Berechtigungen =
            user ? user->CheckRight(MandantenNr, MorvekAppCode(MorvekApp), 0, ProgrammNr)
                 : TMORVEKBerechtigungen();
        // An empty set of rights, as for a user not found, fails here as well.
        if (!Berechtigungen.Contains(berStart)) {
            SetCurrentUser(nullptr);
            // The focus is placed before the message opens, so that a new name can be typed over
            // the old one once it is closed.
            edUser->setFocus();
            edUser->selectAll();
            MessageDlg(u"Der User ["_s + userName + u"] darf das Modul "_s +
                           MorvekAppCode(MorvekApp) + u'/' + QString::number(ProgrammNr) +
                           u"nicht starten!"_s,
                       mtError, mbOK);
            return;
        }
    }
    accept();
}

// Any change voids the earlier check, even if the old text is typed again. The client list is
// locked but not emptied, which lets CheckPassword find the previous choice.
void TfMORVEKlogin::credentialsChanged()
{
    PasswordOK = false;
    btOK->setEnabled(false);
    lockMandant(true);
}

void TfMORVEKlogin::updateOKButton()
{
    btOK->setEnabled(PasswordOK && cbMandant->currentIndex() >= 0);
}

// The hook is looked up at each call, so one installed later still takes effect.
void TfMORVEKlogin::lockMandant(bool locked)
{
    const int lock = locked ? lockStateDisabled : lockStateNone;
    if (SetupFormHooks().LockField)
        SetupFormHooks().LockField(cbMandant, lock);
    else
        cbMandant->setEnabled(!locked);
}

// The two labels form one message over two lines and so change together. The timer is left to the
// caller.
void TfMORVEKlogin::showError(bool visible)
{
    lbError1->setVisible(visible);
    lbError2->setVisible(visible);
}

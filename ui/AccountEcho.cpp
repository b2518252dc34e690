#include "ui/AccountEcho.h"

#include "foundation/UtStrin.h"
#include "platform/SysUtils.h"

#include <QtCore/QEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TEcho
{
    QString text;
    bool readable = false;
    bool exists = false;
    bool refused = false; // unreadable or not existing: shown as a fault
    int account = 0;
    QString name;
};

TEcho echoOf(const QString &Text, bool WithKind, const TAccountEcho::TLookup &Lookup)
{
    TEcho e;
    const QString typed = Trim(Text);
    // a text ending in the point still waits for its kind
    if (typed.isEmpty() || typed.endsWith(u'.') || typed.endsWith(u','))
        return e;
    if (!ReadTypedKonto(typed, WithKind, e.account)) {
        e.refused = true;
        e.text = u"\u201e"_s + typed + u"\u201c ist keine gültige Kontonummer"_s;
        return e;
    }
    e.readable = true;
    const QString own = KontoToStr(e.account, WithKind);
    // the field already shows the account in its own form: the name suffices
    const QString prefix = typed == own ? QString() : own;
    if (!Lookup) {
        e.text = prefix;
        return e;
    }
    const std::optional<QString> name = Lookup(e.account);
    e.exists = name.has_value();
    e.refused = !e.exists;
    e.name = name.value_or(QString());
    const QString what = e.exists ? e.name : u"existiert nicht"_s;
    e.text = prefix.isEmpty() ? what : prefix + u' ' + what;
    return e;
}

// Keeps a label's whole text and shows it cut with "…" to the label's width, again on each
// change of that width or font; a label not shown holds it whole.
class TElidedText : public QObject
{
public:
    explicit TElidedText(QLabel *Label) : QObject(Label), fLabel(Label)
    {
        setObjectName(u"ElidedText"_s);
        // the label takes the width its place gives, whatever the length of its text
        QSizePolicy policy = Label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        Label->setSizePolicy(policy);
        Label->installEventFilter(this);
    }

    void Show(const QString &Text)
    {
        fText = Text;
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == fLabel &&
            (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
             event->type() == QEvent::Show))
            apply();
        return false;
    }

private:
    void apply()
    {
        // a label not shown has no width of its own yet: whole until it is
        if (!fLabel->isVisible()) {
            if (fLabel->text() != fText)
                fLabel->setText(fText);
            return;
        }
        const int width = fLabel->contentsRect().width() - 2 * fLabel->margin() - fLabel->indent();
        const QString shown =
            fLabel->fontMetrics().elidedText(fText, Qt::ElideRight, std::max(width, 0));
        if (fLabel->text() != shown)
            fLabel->setText(shown);
    }

    QLabel *fLabel;
    QString fText;
};

} // namespace

void ShowEchoText(QLabel *Label, const QString &Text)
{
    if (!Label)
        return;
    Label->setToolTip(Text);
    if (Label->wordWrap()) {
        Label->setText(Text);
        return;
    }
    auto *elided = Label->findChild<TElidedText *>(u"ElidedText"_s, Qt::FindDirectChildrenOnly);
    if (!elided)
        elided = new TElidedText(Label);
    elided->Show(Text);
}

QString AccountEchoText(const QString &Text, bool WithKind, const TAccountEcho::TLookup &Lookup)
{
    return echoOf(Text, WithKind, Lookup).text;
}

TAccountEcho::TAccountEcho(QLineEdit *Edit, QLabel *Label, bool WithKind, TLookup Lookup)
    : TAccountEcho(
          Edit,
          [label = QPointer<QLabel>(Label)](const QString &Text, bool Fault) {
              if (!label)
                  return;
              ShowEchoText(label, Text);
              // a fault stands out from a name
              QPalette palette = label->palette();
              const QWidget *parent = label->parentWidget();
              palette.setColor(
                  QPalette::WindowText,
                  Fault ? QColor(0x99, 0, 0)
                        : (parent ? parent->palette() : QPalette()).color(QPalette::WindowText));
              label->setPalette(palette);
          },
          WithKind, std::move(Lookup))
{}

TAccountEcho::TAccountEcho(QLineEdit *Edit, TShow Show, bool WithKind, TLookup Lookup)
    : QObject(Edit), fEdit(Edit), fShow(std::move(Show)), fWithKind(WithKind),
      fLookup(std::move(Lookup))
{
    setObjectName(u"AccountEcho"_s);
    connect(Edit, &QLineEdit::textChanged, this, &TAccountEcho::Update);
    Update();
}

void TAccountEcho::SetWithKind(bool WithKind)
{
    fWithKind = WithKind;
    Update();
}

void TAccountEcho::SetLookup(TLookup Lookup)
{
    fLookup = std::move(Lookup);
    Update();
}

void TAccountEcho::Update()
{
    if (!fEdit)
        return;
    const TEcho e = echoOf(fEdit->text(), fWithKind, fLookup);
    fReadable = e.readable;
    fExists = e.exists;
    fAccount = e.readable ? e.account : 0;
    fName = e.name;
    if (fShow)
        fShow(e.text, e.refused);
}

#pragma once

// What an account typed into a field reads as, shown at once beside the field. Every
// program reads a typed account one way (ReadTypedKonto of foundation/UtStrin: the kind
// digit after the point, a number typed without the point ending with its kind, so "49300"
// is 4930.0 and "4930" is 493.0), and every field where an account is typed shows, while
// it is typed and after it was picked or preset, what that is: the account read with its
// name ("493.0 Kasse"), or that it does not exist ("493.0 existiert nicht"). Once the field
// shows the account in its own form ("493.0", as leaving the field writes it), the name
// stands alone; a text ending in the point still waits for its kind and shows nothing.
//
// The echo follows every change of the field's text; the names come from the lookup its
// owner gives (the program's lists). Without a lookup only the account read is shown.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

class TAccountEcho : public QObject
{
    Q_OBJECT

public:
    // The name of an account; nullopt when the account does not exist.
    using TLookup = std::function<std::optional<QString>(int Account)>;

    // Where the echo goes: its text, and whether it tells a fault (unreadable, no such
    // account).
    using TShow = std::function<void(const QString &Text, bool Fault)>;

    // Watches Edit (the echo is its child) and writes into Label, a fault in dark red.
    TAccountEcho(QLineEdit *Edit, QLabel *Label, bool WithKind, TLookup Lookup = {});
    // The same into a place of the owner's.
    TAccountEcho(QLineEdit *Edit, TShow Show, bool WithKind, TLookup Lookup = {});

    bool WithKind() const { return fWithKind; }
    void SetWithKind(bool WithKind);
    void SetLookup(TLookup Lookup);
    // Shows the field's text anew (after the lists behind the lookup changed).
    void Update();

    // What the field's text reads as now: an account was read, which one, and its name
    // (empty when it does not exist, or nothing was read, or there is no lookup).
    bool Readable() const { return fReadable; }
    int Account() const { return fAccount; }
    bool Exists() const { return fExists; }
    QString Name() const { return fName; }

private:
    QPointer<QLineEdit> fEdit;
    TShow fShow;
    bool fWithKind;
    TLookup fLookup;
    bool fReadable = false;
    bool fExists = false;
    int fAccount = 0;
    QString fName;
};

// The text the echo shows for a field's text: empty for an empty text or one still waiting
// for its kind; "„49a“ ist keine gültige Kontonummer" for an unreadable one; otherwise the
// account read, as "493.0", followed by its name or "existiert nicht" (without a lookup,
// alone); when the text already is the account in its own form, the name or "existiert
// nicht" alone.
QString AccountEchoText(const QString &Text, bool WithKind, const TAccountEcho::TLookup &Lookup);

// Writes an echo into a label: a name longer than the label's width is cut with "…" (again
// at each change of the width; the label takes the width its place gives) and stands whole
// in the label's tip; a label that wraps its words, or is not shown, holds it whole.
void ShowEchoText(QLabel *Label, const QString &Text);

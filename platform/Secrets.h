#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

// Secrets (passwords, the stored database login) never reach a trace, a log or the
// screen in clear. One rule says which names hold a secret, and every masked value
// shows as SecretMask; the functions below are the only places that apply them.

inline constexpr QStringView SecretMask = u"*****";

// True for a name (setting, parameter, field or connection attribute) that holds a
// secret: "PWD", "PW", "DBPWD", "USER_PWD", any name containing "PASSW" or "KENNWORT",
// and the stored login "SQL-Zugangsinformationen"; case and outer blanks do not count.
bool IsSecretName(QStringView name);

// The text to show for the value of name: SecretMask for a non-blank secret, else the
// value itself.
QString MaskSecret(const QString &name, const QString &value);

// "NAME=VALUE" lines (a database parameter list): each secret value, up to the end of
// its line, masked.
QStringList MaskSecretParams(const QStringList &params);

// Free text (a connection string, SQL, a message with its detail): the value after every
// "NAME=" or "NAME = " whose name is secret is masked. The name is the word before the
// "=" or everything since the last ";" or line break. A braced value ("{a;b}}c}") runs
// to its closing brace, a quoted one ('a;b''c' or "a;b") to its closing quote, a traced
// one ("[a\nb]") to the "]" that ends a line or attribute, so a ";" or line break inside
// is masked too; any other value runs to the next ";" or line break. A value masked
// before ("*****", "[*****]") stays as it is.
QString MaskSecrets(const QString &text);

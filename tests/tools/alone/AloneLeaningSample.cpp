// Leans on the source before it in its batch: it writes a string literal of Qt's without
// bringing the literal's namespace in itself. It compiles in the batch; the alone check
// must refuse it.
#include <QtCore/QString>

QString SampleFirstName()
{
    return u"eins"_s;
}

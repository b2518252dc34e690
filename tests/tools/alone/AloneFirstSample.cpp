// The first source of a batch: its include and its using-directive reach the sources after it
// in the batch (AloneLeaningSample.cpp), not those sources compiled alone.
#include <QtCore/QStringList>

using namespace Qt::Literals::StringLiterals;

QStringList SampleNames()
{
    return {u"eins"_s, u"zwei"_s};
}

/*
 * Keeps uniquely named values in insertion order and puts them in place of their tokens in a text,
 * so the order of the SetParam calls is also the order of the replacements.
 */
#include "foundation/cStringWithParams.h"

void TStringWithParams::SetParam(const QString &Name, const QString &Value)
{
    for (TParam &p : fParams) {
        if (p.name == Name) {
            p.value = Value;
            p.hasValue = true;
            return;
        }
    }
    // The id is the list size before the append, so ids count from 0 and start at 0 again after
    // ClearParams.
    fParams.push_back(TParam{Name, int(fParams.size()), true, Value});
}

void TStringWithParams::SetParamInt(const QString &Name, int Value)
{
    SetParam(Name, QString::number(Value));
}

QString TStringWithParams::GetParam(const QString &Name) const
{
    for (const TParam &p : fParams)
        if (p.name == Name)
            return p.hasValue ? p.value : QString();
    return QString();
}

void TStringWithParams::ClearParams()
{
    fParams.clear();
}

QStringList TStringWithParams::GetParamNames() const
{
    QStringList names;
    for (const TParam &p : fParams)
        names.append(p.name);
    return names;
}

int TStringWithParams::ParamId(const QString &Name) const
{
    for (const TParam &p : fParams)
        if (p.name == Name)
            return p.id;
    return -1;
}

QString TStringWithParams::ReplaceParams(const QString &Text) const
{
    if (ParamBegin.isEmpty() || !Text.contains(ParamBegin))
        return Text;
    QString result = Text;
    // The names work one after another on the same text, so a value holding the token of a later
    // name is expanded too: with A = "{B}" set before B = "x", "{A}" ends as "x"; set the other
    // way round it stays "{B}".
    for (const TParam &p : fParams) {
        const QString token = ParamBegin + p.name + ParamEnd;
        const QString value = p.hasValue ? p.value : QString();
        qsizetype from = 0;
        while ((from = result.indexOf(token, from)) >= 0) {
            result.replace(from, token.size(), value);
            from += value.size();
        }
    }
    return result;
}

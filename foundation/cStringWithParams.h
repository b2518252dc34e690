#pragma once

// TStringWithParams: named text parameters and their replacement in a text, written as
// ParamBegin + name + ParamEnd ("{VonJahr}"). Column objects fill a transient one to turn
// their captions into headings; the parameter button of the forms library
// (ui/cStringWithParamsButton) offers the names for insertion.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class TStringWithParams
{
public:
    QString ParamBegin = QStringLiteral("{");
    QString ParamEnd = QStringLiteral("}");

    // Replaces the value of a known name (compared exactly); a new name is added with the
    // next id.
    void SetParam(const QString &Name, const QString &Value);
    void SetParamInt(const QString &Name, int Value);
    // Empty when the name or its value is not set.
    QString GetParam(const QString &Name) const;
    void ClearParams();
    // The names in their order.
    QStringList GetParamNames() const;
    // The id a name was given (its position when it was added); -1 for an unknown name.
    int ParamId(const QString &Name) const;
    // Every token of a known name replaced by its value, the search going on behind the
    // inserted value, so a value is never searched again for the same name; tokens of
    // unknown names stay. A text without ParamBegin comes back unchanged.
    QString ReplaceParams(const QString &Text) const;

private:
    struct TParam
    {
        QString name;
        int id = 0;
        bool hasValue = false;
        QString value;
    };
    std::vector<TParam> fParams;
};

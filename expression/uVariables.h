#pragma once

// The named values expressions read: a variable holds one value in three forms, a list
// holds the variables one evaluator sees. The compiler finds names in the list
// (TVariableLookup), the executor reads the values by position (TVariableValues); a
// variable defined by an expression is computed with both, without any variables.

#include "expression/uExecFunc.h"
#include "expression/uInterpreter.h"

#include "platform/OwnedList.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

// One named value in three forms (number, text, truth value) with its type. The forms
// are kept apart: setting one does not change the others. Texts are held 8-bit
// (Windows-1252), as the expressions read them.
class TVariable : public TVariableValue
{
public:
    TVariable() = default;
    explicit TVariable(const QString &name) { SetName(name); }

    // With braces as looked up ("{Betrag}"); "#" marks a free slot. A name that begins
    // with "{" but does not end with "}" gets the "}".
    const QString &Name() const { return m_name; }
    void SetName(const QString &value);
    bool Deleted() const { return m_name == u"#"; }
    QString Name_NoBrackets() const;
    QString Name_WithBrackets() const;

    TExpressionResults Typ() const { return m_typ; }
    // erError is refused (the type stays).
    void SetTyp(TExpressionResults value);

    void SetAsFloat(double value) { m_asFloat = value; }
    void SetAsBoolean(bool value) { m_asBoolean = value; }
    QString AsString() const;
    void SetAsString(const QString &value);
    void SetAsAnsiString(const QByteArray &value) { m_asString = value; }

    // An expression that defines the value. Setting a different text evaluates it at once
    // (RefreshValue).
    const QString &Expression() const { return m_expression; }
    void SetExpression(const QString &value);
    // Evaluates Expression without any variables and takes its kind as Typ and its
    // results as the three forms. An expression that does not compile gives NaN and false;
    // one whose run fails gives an empty text, NaN and false.
    void RefreshValue();

    // Set by the caller when the value is undefined: an expression that reads the variable
    // then ends with error 20 (the value is used all the same).
    void SetInvalid(bool value) { m_invalid = value; }

    const QString &ObjectID() const { return m_objectID; }
    void SetObjectID(const QString &value) { m_objectID = value; }
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    // Name, type and the three forms; a source with an expression sets it here (and so
    // recomputes). ObjectID, Invalid and Tag are not copied.
    void Assign(const TVariable &source);

private:
    friend class TVariablenList;

    QString m_name;
    QString m_objectID;
    TExpressionResults m_typ = erNone;
    QString m_expression;
    int m_tag = 0;
};

// The variables one evaluator sees. Owns them. Positions are stable, because compiled
// programs refer to them: a deleted variable stays as a free slot ("#") that the next new
// name reuses. Names compare without regard to the case of a-z. So of the owned list only
// what keeps positions is offered (no Delete, Insert or Sort). The compiler looks names up
// through TVariableLookup, the executor reads the values through TVariableValues, which
// the list keeps in step with its items.
class TVariablenList final : private TOwnedList<TVariable>,
                             public TVariableLookup,
                             public TVariableValues
{
public:
    TVariablenList() = default;
    ~TVariablenList();

    using TOwnedList::begin;
    using TOwnedList::Count;
    using TOwnedList::end;
    using TOwnedList::IndexOf;
    // Raises EListError outside 0..Count-1.
    using TOwnedList::Items;
    // Variables that are not free slots.
    int CountActive() const;

    // Free for the caller: for which data row the list was last filled (-65536 at first).
    int RowIndex() const { return m_rowIndex; }
    void SetRowIndex(int value) { m_rowIndex = value; }

    // The first variable of that name and type (any type for erNone); -1 when none.
    int FindVariable(const QString &name, TExpressionResults typ) const;
    // The variable of that name (any type), else the first free slot renamed (type erNone;
    // it keeps its expression, ObjectID, Invalid and Tag), else a new one. The name is
    // trimmed first.
    TVariable *AddVariable(const QString &name);
    // As above, then type and value: erBoolean sets the truth value, 1/0 and "1"/"0";
    // erString the text, false and the number read from it (0 when none); erDouble the
    // number, |value| > 1e-7 and the text "%.2f". erNone sets nothing more.
    TVariable *AddVariable(const QString &name, TExpressionResults typ, const QVariant &value);
    // Appends a variable the caller made; the list owns it from now on.
    TVariable *Add(std::unique_ptr<TVariable> item);
    // AddVariable(name), then its SetExpression.
    TVariable *SetExpression(const QString &name, const QString &expression);
    // Position of the renamed variable, -1 when there is none of that name.
    int RenameVariable(const QString &name, const QString &newName);
    // The variable becomes a free slot: "#", erNone, false, 0, empty text.
    void DeleteVariable(const QString &name);

    // Empties the list and copies every variable of source in order, free slots
    // included, so a program compiled against source runs against the copy.
    void Assign(const TVariablenList &source);
    void RefreshValues();
    // Every "{name}" replaced by that variable's text, variable by variable in list order,
    // left to right without rescanning. Raises EConvertError when a value contains its own
    // name in braces.
    QString TextReplace(const QString &text) const;
    void Clear();

    int LookupVariable(const QString &name, TExpressionResults &typ) const override;

private:
    int m_rowIndex = -65536;
};

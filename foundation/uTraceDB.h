#pragma once

#include "platform/DataSet.h"

#include <QtCore/QString>

// What the row dump needs of a dataset: its fields in order and the current row's
// values. The dataset layer's query provides it through a small adapter.
class TTraceFieldSource
{
public:
    virtual ~TTraceFieldSource() = default;
    virtual int FieldCount() const = 0;
    // "TIntegerField", "TStringField", …
    virtual QString FieldClassName(int index) const = 0;
    virtual QString FieldName(int index) const = 0;
    // Both may raise when the value cannot be read.
    virtual bool FieldIsNull(int index) const = 0;
    virtual QString FieldAsString(int index) const = 0;
};

// Traces every field of the current row, one kind 14 line each; a field whose value
// cannot be read is traced with the error and the dump goes on.
void TraceQueryFields(const TTraceFieldSource &query);

// A query (any dataset) as the source of the dump.
class TDataSetTraceSource final : public TTraceFieldSource
{
public:
    explicit TDataSetTraceSource(const TDataSet &dataSet) : m_dataSet(dataSet) {}
    int FieldCount() const override { return m_dataSet.FieldCount(); }
    QString FieldClassName(int index) const override
    {
        return QString::fromLatin1(m_dataSet.Fields(index).ClassName());
    }
    QString FieldName(int index) const override { return m_dataSet.Fields(index).FieldName(); }
    bool FieldIsNull(int index) const override { return m_dataSet.Fields(index).IsNull(); }
    QString FieldAsString(int index) const override { return m_dataSet.Fields(index).AsString(); }

private:
    const TDataSet &m_dataSet;
};

inline void TraceQueryFields(const TDataSet &query)
{
    TraceQueryFields(TDataSetTraceSource(query));
}

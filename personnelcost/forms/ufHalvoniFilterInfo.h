#pragma once

// TfHalvoniFilterInfo: the general filter told in words (read-only).

#include <QtWidgets/QDialog>

class QPlainTextEdit;
class TFilterGrid;

class TfHalvoniFilterInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfHalvoniFilterInfo(const TFilterGrid &Grid, QWidget *parent = nullptr);
    ~TfHalvoniFilterInfo() override;

    QPlainTextEdit *Memo() const { return mmInfo; }

private:
    QPlainTextEdit *mmInfo;
};

#pragma once

#include <QtWidgets/QDialog>

#include <memory>

class QComboBox;
class QLineEdit;

enum TOPs { opNone, opPlus, opMinus, opMul, opDiv };

// The pop-up calculator under a numeric edit or a combo box; it computes directly in
// the host's text. Created on an arithmetic key, shown modally, then destroyed.
class TfSmallCalculator : public QDialog
{
    Q_OBJECT

public:
    // pKey is processed at once, as if typed on the calculator.
    TfSmallCalculator(QWidget *AOwner, QWidget *pEditControl, int pDecimalPlaces, QChar pKey);
    ~TfSmallCalculator() override;

    // The host's text; only edits and combo boxes are read or written.
    QString EditControl_Text() const;
    void SetEditControl_Text(const QString &text);
    int DecimalPlaces() const;
    // Also rewrites the host's text with that many decimals.
    void SetDecimalPlaces(int places);

    // "*", "+" and "/" always; "-" only where it cannot be a leading minus sign.
    static bool IsCalculatorKey(const QLineEdit *control, QChar key);
    static bool IsCalculatorKey(const QComboBox *control, QChar key);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

// The single-line edit for amounts, quantities, keys and account numbers: formats its
// text on leaving, reads it tolerantly, can imply the decimal point ("1250" = 12,50),
// works in the account-number notation and opens the small calculator on "+ - * /".
class TEditNumeric : public QLineEdit
{
    Q_OBJECT

public:
    using TEnterEvent = std::function<void(TEditNumeric &sender)>;

    explicit TEditNumeric(QWidget *AOwner = nullptr);
    ~TEditNumeric() override;

    bool EnableCalculator() const { return m_enableCalculator; }
    void SetEnableCalculator(bool on) { m_enableCalculator = on; }
    // Horizontal alignment only: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool AutoDezimal() const { return m_autoDezimal; }
    void SetAutoDezimal(bool on) { m_autoDezimal = on; }
    // A negative count stores -1 (no fixed decimals) and switches AutoDezimal off.
    int AutoDezimalPlaces() const { return m_autoDezimalPlaces; }
    void SetAutoDezimalPlaces(int places);
    bool AutoThousandSeparator() const { return m_valueFormattyp == u'n'; }
    void SetAutoThousandSeparator(bool on) { m_valueFormattyp = on ? u'n' : u'f'; }
    bool ClearOnEnter() const { return m_clearOnEnter; }
    void SetClearOnEnter(bool on) { m_clearOnEnter = on; }
    // Account-number mode; switching it on drops the fixed decimals.
    bool MORVEKKonto() const { return m_morvekKonto; }
    void SetMORVEKKonto(bool on);
    bool MORVEKKontoSA() const { return m_morvekKontoSA; }
    void SetMORVEKKontoSA(bool on) { m_morvekKontoSA = on; }

    bool IsNumeric() const;
    // Reading Value also rewrites the text in the edit's format when decimals are fixed.
    double Value();
    void SetValue(double d);
    double ValueAsFloat() const;
    qint64 ValueAsInteger() const;
    QString ValueFmt() const;

    // Runs when the field is entered; preset with the clear-on-enter behaviour, a host
    // that assigns its own handler replaces it.
    TEnterEvent OnEnter;
    static void ClearOnEnterHandler(TEditNumeric &sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString FormatNumber(double x) const;
    double ReadAutoDezimal() const;
    void FormatOnExit();

    bool m_enableCalculator = false;
    Qt::Alignment m_alignment = Qt::AlignRight;
    bool m_autoDezimal = false;
    int m_autoDezimalPlaces = 2;
    QChar m_valueFormattyp = u'n';
    bool m_clearOnEnter = false;
    bool m_morvekKonto = false;
    bool m_morvekKontoSA = false;
};

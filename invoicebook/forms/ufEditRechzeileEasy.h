#pragma once

// The booking assistant's split-line editor: in place over the line's row like the full
// editor, but the user picks a booking template ("Buchungsart") that brings tax key,
// contra account, cost centre and cost unit, and types only the amount, the text and,
// where the template's account asks for it, a quantity. A new template keeps the gross
// and splits it again by its tax key. On OK the template's account must still be open for
// booking (the same lock and deletion checks as the full editor: a template may name an
// account locked since it was stored).
//
// Main thread only.

#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/forms/RechzeileInPlace.h"
#include "platform/DateTime.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TEditNumeric;
class TFirmenListItem;
class TGespBuchungListItem;
class TMWSTList;

class TfEditRechzeileEasy : public TRechzeileInPlace
{
    Q_OBJECT

public:
    // BS: the head's booking key as stored; the templates offered are those of that key
    // and those valid for every key.
    TfEditRechzeileEasy(QWidget *AOwner, int BS, const QRect &ButtonRectOK,
                        const QRect &ButtonRectCancel, const QRect &FrameRect);
    ~TfEditRechzeileEasy() override;

    TFirmenListItem *Firma = nullptr;
    const TMWSTList *MWST = nullptr;
    int VZ = 1;
    int Buchungsart = -1;   // index of the chosen template in GespBuchungList()
    int MWSTListIndex = -1; // the template's tax key in MWST, -1 no tax
    QString BezGegenkonto, BezKTR, BezKST;
    int Kassennummer = 0;
    int Herkunft = 0;
    double GesamtBrutto = 0;
    int BS = 0;
    TDateTime BuchDat = 0;
    TDateTime BelegDat = 0; // the date of the tax table (0: the booking date)
    bool edNettoManual = false;

    QLabel *pnlBrutto;
    QLabel *pnlBuchungsart;
    QComboBox *cbBuchungsart;
    TEditNumeric *edNetto;
    TEditNumeric *edSteuer;
    TEditNumeric *edMenge;
    QLabel *lbME;
    QLineEdit *edText;
    QToolButton *sbSelectText;
    QComboBox *cbText;

    // The row's controls over the list's columns (see TfEditRechzeileNeu).
    void SpaltenAnordnen(const std::function<int(int)> &left, const std::function<int(int)> &width);

    void cbBuchungsartChange();
    void sbSelectBuchungsartClick();
    void edNettoExit();
    void edSteuerExit();
    void sbSelectTextClick();
    void btOKClick() override;

    int fBS() const { return m_bs; }

protected:
    QWidget *FirstControl() const override;
    bool EditorKey(QWidget *target, QKeyEvent *event) override;
    void ControlExit(QWidget *control, QWidget *next) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAmounts(double n, double t, double g);
    // The line the template gives with the quantity typed.
    TZeilenWerte VorlagenZeile(const TGespBuchungListItem &t) const;

    int m_bs = 0;
};

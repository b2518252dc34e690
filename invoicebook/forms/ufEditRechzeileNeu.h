#pragma once

// The split-line editor: one line of an invoice edited in place over its row of the
// invoice editor's list. It keeps net, tax and gross consistent with the tax key and the
// sign of the booking key, looks up the contra account and the cost objects, and on OK
// checks them against the master data (PruefeZeile) before it closes. It writes nothing:
// the invoice editor reads the controls back after mrOk.
//
// A line is shown by setting its fields (ZeileGezeigt), not by running their exits: the
// contra account's proposals (its tax key, fixed cost centre and quantity rule) are made
// when the user changes the account, and the amounts are split again when the user changes
// the key; a field left as it was shown proposes nothing.
//
// Main thread only.

#include "invoicebook/forms/RechzeileInPlace.h"
#include "platform/DateTime.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TAccountEcho;
class TEditNumeric;
class TKSTListItem;
class TKontenListItem;
class TFirmenListItem;
class TMWSTList;

class TfEditRechzeileNeu : public TRechzeileInPlace
{
    Q_OBJECT

public:
    TfEditRechzeileNeu(QWidget *AOwner, TFirmenListItem *AFirma, const QRect &ButtonRectOK,
                       const QRect &ButtonRectCancel, const QRect &FrameRect);
    ~TfEditRechzeileNeu() override;

    TFirmenListItem *Firma = nullptr;
    // The tax keys the caller offers (the list cbUStSchl's objects index).
    const TMWSTList *MWST = nullptr;
    int Kassennummer = 0;
    int Herkunft = 0;
    double GesamtBrutto = 0;
    int VZ = 1;
    int BS = 4;
    bool edNettoManual = false;
    TDateTime BuchDat = 0;
    TDateTime BelegDat = 0;
    int UStSchlFixiert = 0;
    // Called with a found contra account when the program keeps the last one as default.
    std::function<void(int konto)> OnStandardGegenkonto;

    QLabel *pnlBrutto;
    TEditNumeric *edUstSchl;
    QComboBox *cbUStSchl;
    QToolButton *sbSelectUSt;
    QLabel *lbUSt;
    TEditNumeric *edNetto;
    TEditNumeric *edSteuer;
    TEditNumeric *edGegenkonto;
    QToolButton *sbSelectGKto;
    QLabel *lbGegenkonto;
    TEditNumeric *edKTR;
    QToolButton *sbSelectKTR;
    QLabel *lbKTRCaption;
    TEditNumeric *edKST;
    QToolButton *sbSelectKST;
    QLabel *lbKSTCaption;
    QLineEdit *edText;
    QToolButton *sbSelectText;
    QComboBox *cbText;
    TEditNumeric *edMenge;
    QLabel *lbME;

    // The names of the contra account, cost centre and cost unit the fields read, as the
    // labels below them show them; empty for one that does not exist.
    QString GegenkontoBez() const;
    QString KSTBez() const;
    QString KTRBez() const;

    // The line's values are in the fields: the names, the locks and the fields its contra
    // account asks for follow them, and nothing is written over them. A new line (neu)
    // takes the proposals of its proposed contra account at once.
    void ZeileGezeigt(bool neu);

    // Lays the controls over the list's columns: left(c) is the left edge of column c in
    // this widget's coordinates, width(c) its width; alphaKTR widens the cost unit.
    void SpaltenAnordnen(const std::function<int(int)> &left, const std::function<int(int)> &width,
                         bool alphaKTR);

    // The handlers.
    void edUstSchlChange();
    void cbUStSchlChange();
    void edUstSchlExit();
    void edNettoExit();
    void edSteuerExit();
    void edGegenkontoExit();
    void edKSTExit();
    void edKTRExit();
    void sbSelectGKtoClick();
    void sbSelectKSTClick();
    void sbSelectKTRClick();
    void sbSelectUStClick();
    void sbSelectTextClick();
    void btOKClick() override;

protected:
    QWidget *FirstControl() const override;
    bool EditorKey(QWidget *target, QKeyEvent *event) override;
    void ControlExit(QWidget *control, QWidget *next) override;

private:
    // The selected key's list index in MWST; -1 none.
    int selectedIndex() const;
    // The contra account, cost centre and cost unit of those numbers the line may take.
    TKontenListItem *gegenkontoItem(int konto) const;
    const TKSTListItem *kstItem(int kst) const;
    const TKSTListItem *ktrItem(int ktr) const;
    void showAmounts(double n, double t, double g);
    // The key was confirmed: the list's selection, the field's colour, whether the tax can
    // be typed; aufteilen splits the gross again by the key's factor.
    void ustSchlBestaetigt(bool aufteilen);
    bool addOnKTR() const;

    TAccountEcho *fGegenkontoEcho = nullptr;
    TAccountEcho *fKSTEcho = nullptr;
    TAccountEcho *fKTREcho = nullptr; // none for an add-on's alphanumeric cost unit
    // The contra account whose proposals the fields hold (-1: none yet), and the key the
    // amounts are split by: a field left with them proposes and splits nothing again.
    int m_vorschlagGegenkonto = -1;
    QString m_betraegeSchluessel;
};

#pragma once

// "Weiterleiten an...": the small dialog of the hand-on commands. The user picks one of
// the company's assignment texts (no typing, the list labelled "Zuordnung:") and confirms;
// OK without a choice says that one is wanted and waits for it.
// The dialog is wide enough for its title and its longest text.
//
// Main thread only.

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TfHandOn : public QDialog
{
    Q_OBJECT

public:
    // texts: the entries offered; the dialog's top-left corner at topLeft (screen).
    TfHandOn(QWidget *parent, const QStringList &texts, const QPoint &topLeft);

    QComboBox *ComboBox1() const { return m_combo; }
    QLabel *lbZuordnung() const { return m_label; }
    QPushButton *btOK() const { return m_ok; }
    // The chosen text; empty when none is chosen.
    QString Auswahl() const;

private:
    QComboBox *m_combo = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_ok = nullptr;
};

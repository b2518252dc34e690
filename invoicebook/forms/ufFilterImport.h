#pragma once

// The menu command "Daten&import": the import through the filter library with the
// progress window over the main window. Between two records the import pauses
// (FilterImportPauseMs) without blocking the window: that is the pace the filter library's
// import runs at. The lists are reloaded at the end, and one message says how many
// invoices came, where the data ended early, which records were refused, which do not add
// up, which were converted at the company's rate and which had their texts changed. A
// message of more lines than a message box shows (FilterImportKurzZeilen) comes in the
// window TfImportErgebnis: the counts at the top, the notes in a list that scrolls, OK
// always in reach.

#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TDatabase;
struct TFilterImportErgebnis;

// The most lines of notes the end of an import says in a message box.
inline constexpr int FilterImportKurzZeilen = 20;

// "Datenimport": the end of an import with many notes. Its height stays within the screen.
class TfImportErgebnis : public QDialog
{
    Q_OBJECT

public:
    TfImportErgebnis(QWidget *parent, const TFilterImportErgebnis &ergebnis);

    QLabel *lbAnzahlen() const { return m_anzahlen; }
    QPlainTextEdit *memHinweise() const { return m_hinweise; }
    QPushButton *btOK() const { return m_ok; }

private:
    QLabel *m_anzahlen = nullptr;
    QPlainTextEdit *m_hinweise = nullptr;
    QPushButton *m_ok = nullptr;
};

inline constexpr int FilterImportPauseMs = 500;

// Runs one import and returns the number of records written. Does nothing (0) while the
// filter library offers no import or another import is running. A database error ends
// the import at that record and passes to the caller (the main window's guard shows it);
// the lists are reloaded in any case once records were written.
int RunFilterImport(QWidget *owner, TDatabase &db, const std::function<void()> &reloadLists,
                    int pauseMs = FilterImportPauseMs);

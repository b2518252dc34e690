#pragma once

// TfEditPersColObjGroup ("Gruppenbereich"): title, name and the grouped data field; tab
// "Einstellungen" (grand total, quantity names, print mode, sum lines), tab "Format" (row
// font, colour, frames, page breaks, visibility), tab "Untergruppen" (sub-group rows and
// the rest group).

#include "personnelcost/forms/ufEditPersColObjBase.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TfEditPersColObjGroup : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjGroup(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;
    bool MovesUp() const override { return true; }

    // The data field chosen: title and name follow it unless it equals the upper-case title.
    void DataFieldChosen();
    void GesamtsummeClicked();
    void AddSubGroup();
    void DeleteSubGroups();
    void DuplicateSubGroup();
    // The row font and background colour (the font and colour dialogs end here).
    void SetRowLook(const QFont &Font, const QColor &Color);

protected:
    bool CheckOK() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Return on the sub-group rows opens the condition editor instead of moving on.
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    void UpdateMengenBez();
    void SetFieldEditable(bool Editable, const QString &Text);

    QLineEdit *edTitle = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cbDataField = nullptr;
    QTabWidget *Tabs = nullptr;
    QWidget *tsSubGroups = nullptr;
    QCheckBox *cbGesamtsumme = nullptr;
    QCheckBox *cbMengenBez = nullptr;
    QComboBox *cbAndruck = nullptr;
    QComboBox *cbSumShowType = nullptr;
    QCheckBox *cbValueGroup = nullptr;
    QComboBox *cbValueGroupColumn = nullptr;
    QPlainTextEdit *mePreview = nullptr;
    QToolButton *sbFrameTop = nullptr;
    QToolButton *sbFrameBottom = nullptr;
    QToolButton *sbFrameRect = nullptr;
    QComboBox *cbFrameStyle = nullptr;
    QRadioButton *rbFFPrev = nullptr;
    QRadioButton *rbFFAfter = nullptr;
    QRadioButton *rbFFNone = nullptr;
    QCheckBox *cbVisible = nullptr;
    QTableWidget *sgSubGroups = nullptr;
    QLineEdit *edOthersCaption = nullptr;
    QCheckBox *cbOthersActive = nullptr;
    QFont fRowFont;
    QColor fRowColor;
};

/*
 * Lets the user write a formula over the grid's other columns and stores it in the edited column.
 * The constructor collects the column names that may be inserted, InsertColumnName puts one into
 * the text as a reference, and the event filter on the memo types closing characters along. Fill
 * and Apply translate line breaks between the column's CR LF and the memo's LF. CheckOK looks at
 * the column name only; the formula text is taken over as it stands.
 */
#include "personnelcost/forms/ufEditPersColObjFormula.h"

#include "platform/SysUtils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfEditPersColObjFormula::TfEditPersColObjFormula(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    setObjectName(u"fEditPersColObjFormula"_s);
    setWindowTitle(u"Formelspalte"_s);
    edTitle = AddEditRow(u"Titel"_s, u"edTitle"_s);
    edName = AddEditRow(u"Name"_s, u"edName"_s);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Spaltennamen:"_s, this));
    cbColumnNames = new QComboBox(this);
    cbColumnNames->setObjectName(u"cbColumnNames"_s);
    QStringList names;
    if (const THalvoniGrid *grid = Column.Grid())
        for (int c = 1; c < grid->ColCount(); ++c) {
            const TPersColObject *col = grid->GetColObject(c);
            // Other formula columns stay in the list, while the edited column is left out by
            // comparing names. Columns with an empty name are skipped because a reference consists
            // of nothing but the name.
            if (!col || qobject_cast<const TPersColObjFF *>(col) ||
                qobject_cast<const TPersColObjCalc *>(col) ||
                qobject_cast<const TPersColObjHeadline *>(col) ||
                qobject_cast<const TPersColObjLine *>(col) || col->ColumnName().isEmpty() ||
                col->ColumnName() == Column.ColumnName())
                continue;
            names << col->ColumnName();
        }
    names.sort();
    cbColumnNames->addItems(names);
    cbColumnNames->setMinimumWidth(180);
    auto *btInsert = new QPushButton(u"Einfügen"_s, this);
    btInsert->setObjectName(u"btInsert"_s);
    // Push buttons in a QDialog are auto-default otherwise, and Return could then trigger an
    // insertion instead of following the dialog's own keyboard handling.
    btInsert->setAutoDefault(false);
    row->addWidget(cbColumnNames, 1);
    row->addWidget(btInsert);
    Body()->addLayout(row);

    Body()->addWidget(new QLabel(u"Formel:"_s, this));
    meFormula = new QPlainTextEdit(this);
    meFormula->setObjectName(u"meFormula"_s);
    meFormula->setMinimumSize(380, 120);
    meFormula->installEventFilter(this);
    Body()->addWidget(meFormula);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck / in Diagr. sichtbar"_s, this);
    cbVisible->setObjectName(u"cbVisible"_s);
    cbMakeSums = new QCheckBox(u"Summenbildung in Gruppen"_s, this);
    cbMakeSums->setObjectName(u"cbMakeSums"_s);
    Body()->addWidget(cbVisible);
    Body()->addWidget(cbMakeSums);
    connect(btInsert, &QPushButton::clicked, this, &TfEditPersColObjFormula::InsertColumnName);
}

void TfEditPersColObjFormula::Fill()
{
    edTitle->setText(Column().Caption());
    edName->setText(Column().ColumnName());
    cbVisible->setChecked(Column().Visible());
    if (const auto *formula = qobject_cast<const TPersColObjFormula *>(&Column())) {
        QString text = formula->Expression();
        // The memo works with single LF characters; Apply turns each of them back into CR LF, so
        // "a\r\nb" is shown as two lines and stored as "a\r\nb" again.
        text.replace(u"\r\n"_s, u"\n"_s);
        meFormula->setPlainText(text);
        cbMakeSums->setChecked(formula->MakeSums());
    }
}

void TfEditPersColObjFormula::InsertColumnName()
{
    if (cbColumnNames->currentIndex() < 0)
        return;
    const QString inserted = u" {"_s + cbColumnNames->currentText() + u"} "_s;
    QTextCursor cursor = meFormula->textCursor();
    // The start is taken before insertText, which replaces the selection and moves the cursor
    // behind the new text. With "Netto" inserted at position 4 the text " {Netto} " has 9
    // characters and 4 to 13 ends up selected, so a second insertion replaces the first.
    const int start = cursor.selectionStart();
    cursor.insertText(inserted);
    cursor.setPosition(start);
    cursor.setPosition(start + int(inserted.size()), QTextCursor::KeepAnchor);
    meFormula->setTextCursor(cursor);
    meFormula->setFocus();
}

bool TfEditPersColObjFormula::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == meFormula && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        QChar closing;
        if (typed == u"\""_s)
            closing = u'"';
        else if (typed == u"("_s)
            closing = u')';
        else if (typed == u"'"_s)
            closing = u'\'';
        // The pair is typed only without a selection and only at the end of the text or before a
        // space: "(" at the end gives "()" with the cursor between. Before any other character, a
        // line break included, the key goes on to the memo as usual. Returning true keeps the memo
        // from typing the opening character a second time.
        if (!closing.isNull()) {
            QTextCursor cursor = meFormula->textCursor();
            const QString text = meFormula->toPlainText();
            const int at = cursor.selectionEnd();
            if (!cursor.hasSelection() && (at >= text.size() || text.at(at) == u' ')) {
                cursor.insertText(typed + closing);
                cursor.movePosition(QTextCursor::PreviousCharacter);
                meFormula->setTextCursor(cursor);
                return true;
            }
        }
    }
    return TfEditPersColObjBase::eventFilter(watched, event);
}

bool TfEditPersColObjFormula::CheckOK()
{
    return CheckNameEdit(edName);
}

void TfEditPersColObjFormula::Apply()
{
    Column().SetCaption(edTitle->text());
    Column().SetColumnName(Trim(edName->text()));
    Column().SetVisible(cbVisible->isChecked());
    if (auto *formula = qobject_cast<TPersColObjFormula *>(&Column())) {
        formula->SetExpression(meFormula->toPlainText().split(u'\n').join(u"\r\n"_s));
        formula->SetMakeSums(cbMakeSums->isChecked());
    }
}

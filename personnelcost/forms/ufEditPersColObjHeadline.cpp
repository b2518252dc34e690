/*
 * Puts one column's heading and its print visibility into a small dialog. Fill copies both values
 * from the column into the widgets and Apply writes them back unaltered, so blanks typed around
 * the heading are kept.
 */
#include "personnelcost/forms/ufEditPersColObjHeadline.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfEditPersColObjHeadline::TfEditPersColObjHeadline(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    setObjectName(u"fEditPersColObjHeadline"_s);
    setWindowTitle(u"Spaltenüberschrift"_s);
    // borderless, yet with a visible edge so that it stands out from the grid below
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The frame draws the edge that a frameless window lacks. Both widgets are its children and
    // sit in its layout, so the frame alone has to go into the base class's body.
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto *fl = new QVBoxLayout(frame);
    edTitle = new QLineEdit(frame);
    edTitle->setObjectName(u"edTitle"_s);
    edTitle->setPlaceholderText(u"Spaltenüberschrift"_s);
    edTitle->setMinimumWidth(240);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck sichtbar"_s, frame);
    cbVisible->setObjectName(u"cbVisible"_s);
    fl->addWidget(edTitle);
    fl->addWidget(cbVisible);
    Body()->addWidget(frame);
}

void TfEditPersColObjHeadline::Fill()
{
    edTitle->setText(Column().Caption());
    cbVisible->setChecked(Column().Visible());
}

void TfEditPersColObjHeadline::Apply()
{
    Column().SetCaption(edTitle->text());
    Column().SetVisible(cbVisible->isChecked());
}

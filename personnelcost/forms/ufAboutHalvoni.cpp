/*
 * Gives the inherited about box its own object name, caption and size grip, and runs it modally
 * from the stack.
 */
#include "personnelcost/forms/ufAboutHalvoni.h"

using namespace Qt::StringLiterals;

TfAboutHalvoni::TfAboutHalvoni(QWidget *parent) : TfAbout(parent)
{
    setObjectName(u"fAboutHalvoni"_s);
    setWindowTitle(u"Halvonistat"_s);
    Translator1AfterTranslate(); // the caption with the program's version
    setSizeGripEnabled(true);
}

TfAboutHalvoni::~TfAboutHalvoni() = default;

void ShowAboutHalvoni(QWidget *parent)
{
    TfAboutHalvoni about(parent);
    about.exec();
}

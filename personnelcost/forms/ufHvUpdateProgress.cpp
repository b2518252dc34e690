/*
 * Gives the shared progress window a white background and a fixed width, and places its bar behind
 * the status text.
 */
#include "personnelcost/forms/ufHvUpdateProgress.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

using namespace Qt::Literals::StringLiterals;

TfHvUpdateProgress::TfHvUpdateProgress(QWidget *AOwner) : TfUpdateProgress(AOwner)
{
    setObjectName(u"fHvUpdateProgress"_s);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    ProgressBar1()->move(226, 7);
    resize(382, height());
}

void TfHvUpdateProgress::LayoutBar()
{
    // a text longer than the bar's place pushes the bar on ("Generiere historische Datensätze")
    const int left =
        lbText()->text().isEmpty() ? 6 : qMax(226, lbText()->geometry().right() + 1 + 4);
    // With the text's right edge at 240 the bar starts at 245 and is 131 wide in a window of 382;
    // qMax stops a negative width.
    ProgressBar1()->setGeometry(left, ProgressBar1()->y(), qMax(0, width() - left - 6),
                                ProgressBar1()->height());
}

/*
 * Shows the filter description as read-only text. It is built once from the grid in the
 * constructor, so later filter changes do not appear in an open window.
 */
#include "personnelcost/forms/ufHalvoniFilterInfo.h"

#include "personnelcost/report/uHalvoniFilterEdit.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

TfHalvoniFilterInfo::TfHalvoniFilterInfo(const TFilterGrid &Grid, QWidget *parent)
    : QDialog(parent), mmInfo(new QPlainTextEdit(this))
{
    setObjectName(u"fHalvoniFilterInfo"_s);
    setWindowTitle(u"Allgmeiner Filter"_s);
    mmInfo->setObjectName(u"mmInfo"_s);
    mmInfo->setReadOnly(true);
    mmInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style hint lets Qt choose another fixed-width font where this one is not installed,
    // which keeps columns aligned.
    QFont font(u"Courier New"_s);
    font.setStyleHint(QFont::Monospace);
    mmInfo->setFont(font);
    QPalette p = mmInfo->palette();
    p.setColor(QPalette::Text, QColor(0, 0, 128));
    mmInfo->setPalette(p);
    mmInfo->setPlainText(HalvoniFilterInfoLines(Grid).join(u'\n'));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mmInfo);
    resize(560, 400);
}

TfHalvoniFilterInfo::~TfHalvoniFilterInfo() = default;

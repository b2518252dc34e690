/*
 * Draws a row of header sections and turns a mouse press into a selection that can switch the
 * index of a bound table. The press goes through SectionAt to SetSelectedSection, which works out
 * the index number, hands the fields to the table and then emits AfterKeyChangeEvent. Painting and
 * hit testing both add up the section widths from the left, so they agree on the borders.
 */
#include "personnelcost/forms/DBHeaderControl.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionHeader>

using namespace Qt::Literals::StringLiterals;

namespace DBHeaderControlDetail {

// The key picture of the selected section, drawn here rather than shipped as a bitmap.
QPixmap keyPicture()
{
    // A QPixmap needs the GUI application object, so the control can be constructed only after
    // that exists.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
    p.setBrush(QColor(0xE8, 0xC0, 0x30));
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 9.5));
    return pixmap;
}

} // namespace DBHeaderControlDetail

TDBHeaderControl::TDBHeaderControl(QWidget *parent)
    : QWidget(parent), fKey(DBHeaderControlDetail::keyPicture())
{
    setObjectName(u"DBHeaderControl"_s);
}

void TDBHeaderControl::SetSections(const QList<THeaderSection> &sections)
{
    fSections = sections;
    // The size hint is the sum of the section widths, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void TDBHeaderControl::SetSelectedSection(int value)
{
    if (value != fSelectedSection) {
        fSelectedSection = value;
        // Counts the owner-drawn sections up to the selected one, starting at -1 to get a
        // zero-based index number: with OwnerDraw true, false, true, section 2 gives k = 1.
        int k = -1;
        for (int i = 0; i <= value && i < fSections.size(); ++i)
            if (fSections[i].OwnerDraw)
                ++k;
        if (fTable && fTable->Active() && k >= 0) {
            fTable->RefreshIndexDefs();
            const QStringList defs = fTable->IndexDefFields();
            // A section without a matching index definition is still selected, but the table keeps
            // its index and no signal is emitted.
            if (k < defs.size()) {
                fTable->SetIndexFieldNames(defs[k]);
                Q_EMIT AfterKeyChangeEvent(this);
            }
        }
    }
    update();
}

void TDBHeaderControl::SetColorDefault(HalvoniPanelDefs::TColor value)
{
    fColorDefault = value;
    update();
}

void TDBHeaderControl::SetColorSelected(HalvoniPanelDefs::TColor value)
{
    fColorSelected = value;
    update();
}

void TDBHeaderControl::SetIconOnRightSide(bool value)
{
    fIconOnRightSide = value;
    update();
}

QRect TDBHeaderControl::SectionRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < fSections.size(); ++i)
        left += fSections[i].Width;
    const int width = index >= 0 && index < fSections.size() ? fSections[index].Width : 0;
    return QRect(left, 0, width, height());
}

int TDBHeaderControl::SectionAt(int x) const
{
    int left = 0;
    for (int i = 0; i < fSections.size(); ++i) {
        // The right border belongs to the next section: with widths 80 and 50, x = 80 is section 1
        // and x = 130 is none.
        if (x >= left && x < left + fSections[i].Width)
            return i;
        left += fSections[i].Width;
    }
    return -1;
}

QSize TDBHeaderControl::sizeHint() const
{
    int width = 0;
    for (const THeaderSection &s : fSections)
        width += s.Width;
    return QSize(width, fontMetrics().height() + 6);
}

void TDBHeaderControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < fSections.size(); ++i) {
        const QRect rect = SectionRect(i);
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &p, this);
        const bool selected = i == fSelectedSection;
        p.setPen(HalvoniPanelDefs::ColorToQColor(selected ? fColorSelected : fColorDefault));
        const int textWidth = p.fontMetrics().horizontalAdvance(fSections[i].Text);
        // drawText places the baseline, so the ascent is added to keep the text's top 2 pixels
        // below the edge.
        const QPoint textAt(rect.left() + 2, rect.top() + 2 + p.fontMetrics().ascent());
        if (!selected) {
            p.drawText(textAt, fSections[i].Text);
        } else if (fIconOnRightSide) {
            p.drawText(textAt, fSections[i].Text);
            p.drawPixmap(rect.left() + 2 + textWidth, rect.top() + 2, fKey);
        } else {
            p.drawPixmap(rect.left(), rect.top() + 2, fKey);
            p.drawText(textAt + QPoint(fKey.width() + 1, 0), fSections[i].Text);
        }
    }
}

void TDBHeaderControl::mousePressEvent(QMouseEvent *event)
{
    const int section = SectionAt(event->position().toPoint().x());
    if (section >= 0)
        SetSelectedSection(section);
    QWidget::mousePressEvent(event);
}

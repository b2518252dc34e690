#pragma once

#include "ui/DBListViewPreload.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QObject>

// Notes the time on the clock when the list first paints rows (the list paints the rows
// read so far while it loads).
class FirstRowsPaint : public QObject
{
public:
    FirstRowsPaint(TDBListViewPreload &list, QElapsedTimer &clock) : m_list(list), m_clock(clock)
    {
        list.viewport()->installEventFilter(this);
    }
    qint64 ms = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && m_list.model()->rowCount() > 0)
            ms = m_clock.elapsed();
        return false;
    }

private:
    TDBListViewPreload &m_list;
    QElapsedTimer &m_clock;
};

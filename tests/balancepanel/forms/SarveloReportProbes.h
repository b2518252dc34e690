#pragma once

// What the host's tests read of a report: the whole report as an undo snapshot holds it, and
// the text of a printed PDF.

#include "balancepanel/uBalancePanel.h"

#include <QtCore/QBuffer>
#include <QtCore/QProcess>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace SarveloProbes {

// The whole report as an undo snapshot holds it (texts, objects, cells, settings, the
// selection), with the time written pinned.
inline QByteArray reportBytes(TBalanceGrid &grid)
{
    grid.Clock = [] { return TDateTime(46000); };
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    grid.SaveToFile(grid.FileName, buffer, TBalanceStreamKind::Memory);
    return buffer.data();
}

// The text of a PDF as pdftotext lays it out.
inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace SarveloProbes

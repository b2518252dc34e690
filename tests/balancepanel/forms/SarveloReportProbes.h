#pragma once

// What the host's tests read of a report: the whole report as an undo snapshot holds it, and
// the text of a printed PDF.

#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"

#include <QtCore/QBuffer>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtWidgets/QStatusBar>

#include <gtest/gtest.h>

#include <functional>

namespace SarveloProbes {

// The whole report as an undo snapshot holds it (texts, objects, cells, settings, the
// selection), with the time written pinned.
inline QByteArray reportBytes(TBalanceGrid &grid)
{
    TestHost(grid).Clock = [] { return TDateTime(46000); };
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

// The command reached on a read-only report opens no dialog and says, in a message and in the
// status bar, that it is refused and why.
inline void expectRefusedAsReadOnly(TfMainSarvelo &w, const QString &command,
                                    const std::function<void()> &run)
{
    using TestSupport::Responder;
    {
        TestSupport::DialogScript script({});
        run();
        EXPECT_TRUE(script.Seen().isEmpty()) << script.Seen().join(u',').toStdString();
    }
    ASSERT_EQ(Responder().messages.size(), 1) << Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(Responder().messages.at(0).text,
              command + QStringLiteral(" ist nicht möglich: Der Bericht ist schreibgeschützt."));
    EXPECT_EQ(w.statusBar()->currentMessage(), Responder().messages.at(0).text);
}

} // namespace SarveloProbes

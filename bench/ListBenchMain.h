#pragma once

#include "platform/FormatSettings.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

// The program body of the list benchmarks: an offscreen application with German formats
// and the progress display the lists use while they load.
inline int RunListBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    InstallUpdateProgressSink();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once

// A unit of the personnel-cost engine that asks for a file name itself: the build step of the
// one-way check stops the build (OneWayCheck.AFileDialogInAnEngineLibraryStopsTheBuild).
#include "platform/Dialogs.h"

inline QString SampleNativeFileName(const TFileDialogRequest &request)
{
    return PromptSaveFileName(request);
}

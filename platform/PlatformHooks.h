#pragma once

#include "platform/SourceLocation.h"

#include <QtCore/QString>

#include <functional>

// Lower layers report through these hooks; the trace facility of the foundation
// installs the real receiver at start. Kind numbers are those of TraceMsg.
namespace Platform {

using TraceHandler = std::function<void(int kind, const QString &text, const QString &detail)>;
// Whether a record of this kind would be written anywhere; called often, so a plain
// function that only reads flags.
using TraceFilter = bool (*)(int kind);

// The filter is the handler's: without one every kind is wanted.
void SetTraceHandler(TraceHandler handler, TraceFilter wants = nullptr);
void Trace(int kind, const QString &text, const QString &detail = QString());
// False when a record of this kind would be dropped (no handler, or its filter says no):
// callers skip building long trace texts (SQL with its parameters, masked) then.
bool TraceWanted(int kind);

// A soft assertion failed: traced as kind 1 with the condition and place; the test
// main additionally turns it into a test failure through this hook.
using AssertHandler = std::function<void(const QString &condition, const QString &where)>;
void SetAssertHandler(AssertHandler handler);
void AssertFailed(const char *condition, SourceLocation where = SourceLocation::current());

// The clipboard: the user-interface layer installs the real one at start (tests a
// recording one); without a handler the text is dropped.
using ClipboardHandler = std::function<void(const QString &text)>;
void SetClipboardHandler(ClipboardHandler handler);
void SetClipboardText(const QString &text);

// The program's title (the name its windows and messages give it, e.g. in a message without
// a kind or in a print job); the application name while none is set.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

} // namespace Platform

// Programming errors that cannot happen: trace and return from the enclosing function.
#define MORVEK_CHECK(cond)                                                                         \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::Platform::AssertFailed(#cond);                                                       \
            return;                                                                                \
        }                                                                                          \
    } while (false)

#define MORVEK_CHECK_RETURN(cond, value)                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::Platform::AssertFailed(#cond);                                                       \
            return value;                                                                          \
        }                                                                                          \
    } while (false)

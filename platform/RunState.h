#pragma once

// The state of the current run: client, rights, data source, user and lists, server
// folder, the program, caches, hand-over, service binding, trace. Each unit keeps its
// part in one struct, reached through RunState<T>(); ResetRunState() puts every such
// struct back to its start in one step (a fresh program; the test main calls it before
// each test).
//
//   struct TFilterState { int mandant = 0; QString datasourceName; };
//   TFilterState &state() { return RunState<TFilterState>(); }
//
// The start is a default-constructed T. A state that must do more when it is reset
// (close a socket, drop a loaded library under its own lock) gives itself a member
// `void Reset()`, which ResetRunState calls instead of assigning a fresh T.
//
// The struct lives until the process ends, so references to it stay valid across resets.
// Reaching and resetting are main-thread work; a state that other threads touch guards
// itself (and its Reset).

#include <functional>

// Resets every run state used so far, the latest used first.
void ResetRunState();

namespace RunStateDetail {
void Register(std::function<void()> reset);
}

template <typename T> T &RunState()
{
    static T *const state = [] {
        auto *s = new T(); // never freed: no order of static destruction to mind
        RunStateDetail::Register([s] {
            if constexpr (requires { s->Reset(); })
                s->Reset();
            else
                *s = T();
        });
        return s;
    }();
    return *state;
}

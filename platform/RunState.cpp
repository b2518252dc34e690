#include "platform/RunState.h"

#include <mutex>
#include <vector>

namespace {

struct Registry
{
    std::mutex lock;
    std::vector<std::function<void()>> resets;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void RunStateDetail::Register(std::function<void()> reset)
{
    std::lock_guard guard(registry().lock);
    registry().resets.push_back(std::move(reset));
}

void ResetRunState()
{
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard guard(registry().lock);
        resets = registry().resets;
    }
    // A reset may reach a state not used before; that one starts fresh anyway.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it)
        (*it)();
}

// The canvas's delayed end-of-edit step: the editor's cancellable delayed call.
#pragma once

#if __has_include("editor/KWMEDelayedCall.h")
#include "editor/KWMEDelayedCall.h"
#else
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Block.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// Until the editor's own delayed call is in this tree: the same contract, main queue, one handle
// ("v@?B", called with YES to disarm).
inline rt::Ref<rt::Block> KWMEDispatchAfterCancellable(std::function<void()> work, double seconds)
{
    auto armed = std::make_shared<std::atomic<bool>>(true);
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    auto handle = rt::Block::make([armed, shared](bool cancel) {
        if (!armed->exchange(false) || cancel)
            return;
        if (*shared)
            (*shared)();
    });
    double delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    dsp::Queue::main().after(
        std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(delay)),
        [handle] { handle->call<void>(false); });
    return handle;
}

inline void KWMECancelDelayedBlock(const rt::Ref<rt::Block>& handle)
{
    if (handle)
        handle->call<void>(true);
}
#endif

// The editor's cancellable delayed call: work that runs on the main queue after a delay unless
// it is cancelled first. The bars use it to come back after a touch, the canvas for its own
// delayed steps.
#pragma once

#include "platform/runtime/Block.h"

#include <functional>

// The handle of one delayed call: a block "v@?B" taking one bool, cancel.
//   handle->call(false)  runs the work now (on the main thread at once, from any other thread by
//                        queuing it to the main queue) and disarms the timer;
//   handle->call(true)   only disarms the timer, so the work never runs from it.
// The timer calls the handle with false when it fires and the call was not disarmed. The handle
// keeps the work alive until it is released; it may be called from any thread.
using KWMEDelayedHandle = rt::Ref<rt::Block>;

// Schedules `work` on the main queue `delaySeconds` from now (on dsp::Clock) and answers its
// handle. A delay that is not a positive number counts as none; a huge one is capped at about
// thirty years, so the timer's arithmetic cannot overflow.
KWMEDelayedHandle KWMEDispatchAfterCancellable(std::function<void()> work, double delaySeconds);
// The same for a block taking no arguments (called as block->call()); a null block gives a
// handle that does nothing.
KWMEDelayedHandle KWMEDispatchAfterCancellable(const rt::Ref<rt::Block>& work, double delaySeconds);

// Disarms a delayed call: calls the handle with true. A null handle, a second cancel or a cancel
// after the work ran do nothing.
void KWMECancelDelayedBlock(const KWMEDelayedHandle& handle);

// Internal to dispatch: the main queue's entry point for queues and timers.
#pragma once

#include "platform/dispatch/Task.h"

namespace dsp::detail {

// Appends `task` to the main queue and wakes a waiting main loop; callable from any thread.
void postToMain(Task task);

} // namespace dsp::detail

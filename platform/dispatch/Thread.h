// Which thread is the main thread, and per-thread names for logs and assertions.
#pragma once

#include <string>

namespace dsp {

// The main thread is the process's initial thread (the one that ran static initialisation)
// unless markMainThread() names another. Main-queue work runs only there.
bool isMainThread();
// Makes the calling thread the main thread; for programs whose run loop lives elsewhere.
void markMainThread();

// The calling thread's name: "main" for the main thread when unset, the empty text for other
// unnamed threads, the queue's label while a pool thread runs a task of a labelled queue.
std::string currentThreadName();
void setCurrentThreadName(std::string name);

namespace detail {
// Makes the calling thread answer `*name` (which must outlive the exchange; nullptr: its own name
// again) and returns what it answered before, for restoring.
const std::string* exchangeTaskName(const std::string* name);
} // namespace detail

} // namespace dsp

// For tests that build values nested very deep to show that code walks them without recursion.
// Under the sanitizers each level costs many times more, so there they go less deep; the body runs
// on a thread with a small stack either way, where any recursion over the levels overflows long
// before the last one.
#pragma once

#include "platform/base/Sanitized_test.h"

#include <functional>
#include <pthread.h>
#include <stdexcept>

namespace zyltest {

// `plain` levels in a plain build, a tenth of them under the sanitizers.
constexpr int deepLevels(int plain)
{
    return kSanitized ? plain / 10 : plain;
}

// Runs `body` to its end on a thread with a 512 KB stack.
inline void onSmallStack(const std::function<void()>& body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    int failed = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (failed)
        throw std::runtime_error("no thread for the deep test");
    pthread_join(thread, nullptr);
}

} // namespace zyltest

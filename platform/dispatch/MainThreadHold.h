// A value that only the main thread may let go (a plug-in holding its controllers, a view), carried
// by work that runs on other threads. The work shares one hold (std::shared_ptr) instead of owning
// references of its own; the main-thread task that ends the work takes the value out, so whichever
// thread drops the hold last drops it empty. A hold dropped full off the main thread (work that
// never reached its end) sends the value there to be let go.
#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"

#include <utility>

namespace dsp {

template <typename T> class MainThreadHold final {
public:
    explicit MainThreadHold(T value)
        : m_value(std::move(value))
    {
    }
    MainThreadHold(const MainThreadHold&) = delete;
    MainThreadHold& operator=(const MainThreadHold&) = delete;
    ~MainThreadHold()
    {
        if (m_value && !isMainThread())
            Queue::main().async([value = std::move(m_value)] {});
    }

    // Readable from any thread until the main thread takes it.
    const T& get() const { return m_value; }
    // On the main thread: the value, leaving the hold empty.
    T take() { return std::move(m_value); }

private:
    T m_value;
};

} // namespace dsp

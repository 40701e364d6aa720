// The test side of a system picker's stand-in: what the coming presentations do, as a test scripted
// them (a choice, or nothing for a cancel), and the pickers presented lately, for a test to read
// what they were asked. Only the newest kHistoryLimit pickers are kept, so an application that
// presents pickers all day holds a few of them at most, not every one it ever showed.
#pragma once

#include "platform/runtime/Object.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <class Picker, class Choice> class ScriptedPresentations {
public:
    // A choice, or nothing for a cancel.
    using Script = std::optional<Choice>;
    static constexpr std::size_t kHistoryLimit = 16;

    // The next presentation without a script of its own takes `script`.
    void add(Script script)
    {
        std::lock_guard guard(m_lock);
        m_scripts.push_back(std::move(script));
    }

    // A presentation of `picker` begins: it joins the history and takes the oldest script, if any.
    std::optional<Script> begin(rt::Ref<Picker> picker)
    {
        rt::Ref<Picker> dropped;
        std::optional<Script> script;
        {
            std::lock_guard guard(m_lock);
            m_history.push_back(std::move(picker));
            if (m_history.size() > kHistoryLimit) {
                dropped = std::move(m_history.front());
                m_history.pop_front();
            }
            if (!m_scripts.empty()) {
                script = std::move(m_scripts.front());
                m_scripts.pop_front();
            }
        }
        return script;
    }

    // The pickers presented lately, oldest first.
    std::vector<rt::Ref<Picker>> history() const
    {
        std::lock_guard guard(m_lock);
        return { m_history.begin(), m_history.end() };
    }
    // The newest picker of the history that `matches`, or nothing.
    template <class Predicate> rt::Ref<Picker> newest(Predicate&& matches) const
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
            if (matches(**it))
                return *it;
        }
        return nullptr;
    }

    // Forgets scripts and history (the pickers are let go outside the lock).
    void reset()
    {
        std::deque<rt::Ref<Picker>> dropped;
        std::lock_guard guard(m_lock);
        m_scripts.clear();
        dropped.swap(m_history);
    }

private:
    mutable std::mutex m_lock;
    std::deque<Script> m_scripts;
    std::deque<rt::Ref<Picker>> m_history;
};

#include "platform/runtime/Selector.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace rt {

namespace {
struct Table {
    std::mutex lock;
    std::unordered_map<std::string_view, std::unique_ptr<SelectorName>> names;
};
Table& table()
{
    static Table* instance = new Table; // lives for the process: selectors are never freed
    return *instance;
}
} // namespace

namespace {
// A per-thread open-addressing cache in front of the shared table: selector texts repeat, and
// looking them up must cost little more than hashing the text.
class ThreadCache final {
public:
    SEL find(std::string_view name, size_t hash) const
    {
        size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.selector)
                return nullptr;
            if (slot.hash == hash && slot.selector->name == name)
                return slot.selector;
        }
    }
    void insert(SEL selector)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place(selector);
        ++m_count;
    }

private:
    struct Slot {
        size_t hash { 0 };
        SEL selector { nullptr };
    };
    void place(SEL selector)
    {
        size_t mask = m_slots.size() - 1;
        size_t i = selector->hash & mask;
        while (m_slots[i].selector)
            i = (i + 1) & mask;
        m_slots[i] = { selector->hash, selector };
    }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot {});
        for (const Slot& slot : old) {
            if (slot.selector)
                place(slot.selector);
        }
    }
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    size_t m_count { 0 };
};

size_t hashText(std::string_view text)
{
    // FNV-1a: selector texts are short, and this beats a general-purpose string hash on them.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}
} // namespace

SEL sel(std::string_view name)
{
    thread_local ThreadCache cache;
    size_t hash = hashText(name);
    if (SEL found = cache.find(name, hash))
        return found;
    Table& shared = table();
    SEL result;
    {
        std::lock_guard guard(shared.lock);
        auto found = shared.names.find(name);
        if (found == shared.names.end()) {
            auto made = std::make_unique<SelectorName>();
            made->name = std::string(name);
            made->hash = hash;
            made->argumentCount = static_cast<unsigned>(std::count(name.begin(), name.end(), ':'));
            std::string_view key = made->name;
            found = shared.names.emplace(key, std::move(made)).first;
        }
        result = found->second.get();
    }
    cache.insert(result);
    return result;
}

SEL existingSel(std::string_view name)
{
    Table& shared = table();
    std::lock_guard guard(shared.lock);
    auto found = shared.names.find(name);
    return found == shared.names.end() ? nullptr : found->second.get();
}

} // namespace rt

#include "platform/runtime/Selector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
uint64_t load64(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
uint32_t load32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
uint64_t mix(uint64_t h)
{
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
}

size_t hashText(std::string_view text)
{
    // Eight bytes a step: a by-name call hashes its selector text every time, so the hash must cost
    // little more than reading the text.
    const char* p = text.data();
    size_t n = text.size();
    uint64_t h = 0x243f6a8885a308d3ull ^ n;
    for (; n >= 8; p += 8, n -= 8)
        h = mix(h ^ load64(p));
    if (n >= 4) {
        h = mix(h ^ ((uint64_t(load32(p)) << 32) | load32(p + n - 4)));
    } else if (n > 0) {
        auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(p[i])); };
        h = mix(h ^ ((byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1)));
    }
    return static_cast<size_t>(mix(h));
}

// Text equality without a library call: selector texts are short.
bool sameText(std::string_view a, std::string_view b)
{
    size_t n = a.size();
    if (n != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.data();
    for (; n >= 8; x += 8, y += 8, n -= 8) {
        if (load64(x) != load64(y))
            return false;
    }
    // Four to seven bytes left: two overlapping words instead of a byte loop.
    if (n >= 4)
        return load32(x) == load32(y) && load32(x + n - 4) == load32(y + n - 4);
    for (; n > 0; ++x, ++y, --n) {
        if (*x != *y)
            return false;
    }
    return true;
}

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
            if (slot.hash == hash && sameText(slot.selector->name, name))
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

} // namespace

namespace {
// The runtime library loads with the program, so its thread-local cache can sit in the static
// block and skip the per-access lookup a dynamically loaded library pays.
[[gnu::tls_model("initial-exec")]] thread_local ThreadCache t_cache;

// The first use of a text on this thread. Kept out of line and reached by a tail call, so that the
// cached road saves no registers for it.
[[gnu::noinline]] SEL intern(std::string_view name, size_t hash)
{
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
    t_cache.insert(result);
    return result;
}
} // namespace

SEL sel(std::string_view name)
{
    size_t hash = hashText(name);
    if (SEL found = t_cache.find(name, hash))
        return found;
    return intern(name, hash);
}

SEL existingSel(std::string_view name)
{
    Table& shared = table();
    std::lock_guard guard(shared.lock);
    auto found = shared.names.find(name);
    return found == shared.names.end() ? nullptr : found->second.get();
}

} // namespace rt

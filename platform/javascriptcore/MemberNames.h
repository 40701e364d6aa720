// The member names a context's conversions meet again and again ("id", "name", "params", "type"...),
// kept once in both forms: the immutable native text a script member name becomes as a dictionary
// key, and the engine string a dictionary key becomes as a script member name. Making either afresh
// allocates and copies each time, which for the small objects pages pass back and forth is a large
// part of converting them.
#pragma once

#include "platform/javascriptcore/String.h"
#include "platform/runtime/Declare.h"

#include <JavaScriptCore/JSStringRef.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class NSString;

namespace jsc {

// Bounded (kMaxNames names of at most kMaxLength code units; once full it starts afresh, so a page
// that passes endless distinct names costs only the misses it would have paid anyway) and safe to
// use from several threads: the conversions of one context may run on any thread.
class MemberNames final {
public:
    static constexpr size_t kMaxNames = 256;
    static constexpr size_t kMaxLength = 32;

    MemberNames();
    ~MemberNames();
    MemberNames(const MemberNames&) = delete;
    MemberNames& operator=(const MemberNames&) = delete;

    // The native text of an engine string, shared when it is a name seen before; every code unit is
    // kept (lone surrogates included).
    rt::Ref<NSString> text(JSStringRef name);
    // The engine string of a native text, shared when it is a name seen before.
    String string(const NSString& name);

    // The names held now (for tests of the bound).
    size_t count();

private:
    struct Entry {
        // Each form is made the first time it is asked for.
        rt::Ref<NSString> text;
        String string;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view> {}(key); }
    };
    // The entry for `key`, made when missing; the caller holds the lock.
    Entry& entryFor(std::u16string_view key);

    std::mutex m_lock;
    std::unordered_map<std::u16string, Entry, Hash, std::equal_to<>> m_entries;
};

} // namespace jsc

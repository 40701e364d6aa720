// The member names a context's conversions meet again and again ("id", "name", "params", "type"...),
// kept once in both forms they take: the immutable native text a script member name becomes as a
// dictionary key, and a script text value of the name, by which the engine reads and writes a member
// without looking the name up in its table of names each time (the engine string of a name is
// looked up anew at every use). Making either afresh allocates and copies, which for the small
// objects pages pass back and forth was a large part of converting them.
#pragma once

#include "platform/javascriptcore/String.h"
#include "platform/javascriptcore/Value.h"
#include "platform/runtime/Declare.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>
#include <unordered_map>

class NSString;

namespace jsc {

namespace detail {
class ContextCore;
}

// Bounded: kMaxNames names of at most kMaxLength code units; once full it starts afresh. A page that
// passes endless distinct names (members keyed by ids) pays a little more for each miss than
// without the table (the kept script text is made and protected, and unprotected at the restart);
// the repeated names of requests and answers are what it is for. Used only
// under the engine lock of the context the names belong to (the conversions hold it), which also
// orders the threads that convert; any other name is made afresh and not kept.
class MemberNames final {
public:
    static constexpr size_t kMaxNames = 256;
    static constexpr size_t kMaxLength = 32;

    MemberNames();
    ~MemberNames();
    MemberNames(const MemberNames&) = delete;
    MemberNames& operator=(const MemberNames&) = delete;

    struct Member {
        // Every code unit of the name, lone surrogates included.
        rt::Ref<NSString> text;
        // The name as a script text to read the member by, or null for a name not kept (read it by
        // the engine string). Borrowed: it lives while the names are not emptied, and a value on
        // the native stack is seen by the engine's collector.
        JSValueRef key { nullptr };
    };
    // A script member name, for reading the member and as a native text.
    Member member(detail::ContextCore& core, JSStringRef name);
    // A script member name as a native text made afresh, as member() gives a name it does not keep.
    static Member unkept(JSStringRef name);
    // The script text value of a name of at most kMaxLength code units (null for a longer one), as
    // member() gives it.
    JSValueRef key(detail::ContextCore& core, std::u16string_view name);

    // The names held now (for tests of the bound).
    size_t count() const { return m_entries.size(); }

private:
    struct Entry {
        // Each form is made the first time it is asked for.
        rt::Ref<NSString> text;
        Value key;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view> {}(key); }
    };
    Entry& entryFor(std::u16string_view name);
    JSValueRef keyOf(detail::ContextCore& core, Entry& entry, std::u16string_view name);

    std::unordered_map<std::u16string, Entry, Hash, std::equal_to<>> m_entries;
};

} // namespace jsc

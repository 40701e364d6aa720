// Selectors: method names interned as texts, compared by identity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

struct SelectorName final {
    std::string name;
    size_t hash;
    unsigned argumentCount; // the number of ':' in the name
};

using SEL = const SelectorName*;

// Interns any text as a selector ("foo:bar:", "JSWindow_show:", "__$$watch:::").
SEL sel(std::string_view name);
// The selector of that text when something has interned it, else nullptr. Look-ups of names that
// come from outside (scripts, keys) use this, so they cannot grow the selector table: a method can
// only exist for a selector that was interned.
SEL existingSel(std::string_view name);
// The selector's text; the empty text for a null selector.
inline std::string_view selName(SEL s)
{
    return s ? std::string_view(s->name) : std::string_view();
}

} // namespace rt

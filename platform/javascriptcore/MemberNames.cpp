#include "platform/javascriptcore/MemberNames.h"

#include "platform/javascriptcore/ContextCore.h"

#include "platform/base/NSString.h"

namespace jsc {

MemberNames::MemberNames() = default;
MemberNames::~MemberNames() = default;

MemberNames::Entry& MemberNames::entryFor(std::u16string_view name)
{
    if (auto found = m_entries.find(name); found != m_entries.end())
        return found->second;
    if (m_entries.size() >= kMaxNames)
        m_entries.clear();
    return m_entries.emplace(std::u16string(name), Entry {}).first->second;
}

JSValueRef MemberNames::keyOf(detail::ContextCore& core, Entry& entry, std::u16string_view name)
{
    if (!entry.key.ref()) {
        String string(name);
        entry.key = detail::ValueAccess::protect(
            core.shared_from_this(), JSValueMakeString(core.global(), string.ref()));
    }
    return entry.key.ref();
}

MemberNames::Member MemberNames::member(detail::ContextCore& core, JSStringRef name)
{
    // Names are nearly always short ASCII; any other name is read whole and not kept.
    char16_t buffer[kMaxLength];
    if (auto units = asciiUnits(name, buffer)) {
        Entry& entry = entryFor(*units);
        if (!entry.text)
            entry.text = NSString::stringWithUTF16(std::u16string(*units));
        return { entry.text, keyOf(core, entry, *units) };
    }
    return unkept(name);
}

MemberNames::Member MemberNames::unkept(JSStringRef name)
{
    return { NSString::stringWithUTF16(String::adopt(JSStringRetain(name)).toUTF16()), nullptr };
}

JSValueRef MemberNames::key(detail::ContextCore& core, std::u16string_view name)
{
    if (name.size() > kMaxLength)
        return nullptr;
    return keyOf(core, entryFor(name), name);
}

} // namespace jsc

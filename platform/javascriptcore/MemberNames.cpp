#include "platform/javascriptcore/MemberNames.h"

#include "platform/base/NSString.h"

#include <JavaScriptCore/JSStringRef.h>

namespace jsc {

MemberNames::MemberNames() = default;
MemberNames::~MemberNames() = default;

MemberNames::Entry& MemberNames::entryFor(std::u16string_view key)
{
    if (auto found = m_entries.find(key); found != m_entries.end())
        return found->second;
    if (m_entries.size() >= kMaxNames)
        m_entries.clear();
    return m_entries.emplace(std::u16string(key), Entry {}).first->second;
}

rt::Ref<NSString> MemberNames::text(JSStringRef name)
{
    // Names are nearly always short ASCII; any other name is read whole and not kept.
    char16_t buffer[kMaxLength];
    if (auto units = asciiUnits(name, buffer)) {
        std::lock_guard guard(m_lock);
        Entry& entry = entryFor(*units);
        if (!entry.text)
            entry.text = NSString::stringWithUTF16(std::u16string(*units));
        return entry.text;
    }
    return NSString::stringWithUTF16(String::adopt(JSStringRetain(name)).toUTF16());
}

String MemberNames::string(const NSString& name)
{
    const std::u16string& units = name.utf16();
    if (units.size() > kMaxLength)
        return String(std::u16string_view(units));
    std::lock_guard guard(m_lock);
    Entry& entry = entryFor(units);
    if (!entry.string.ref())
        entry.string = String(std::u16string_view(units));
    return entry.string;
}

size_t MemberNames::count()
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

} // namespace jsc

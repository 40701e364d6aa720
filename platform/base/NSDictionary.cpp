#include "platform/base/NSDictionary.h"

#include "platform/base/Description.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/ExactCast.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <iterator>

namespace {
// Keys are copied: a mutable text key must not change under the map.
rt::Id copiedKey(rt::Id key)
{
    if (rt::exactCast<NSString>(key.get()))
        return key;
    if (auto* text = dynamic_cast<NSString*>(key.get()); text && text->isMutable())
        return text->copy();
    return key;
}

// Most dictionaries (a page's requests and answers, a message's members) hold a few entries: up to
// this many, a key is found by comparing it with each entry, as making, hashing into and freeing a
// table cost more than the comparisons. Past it, the index maps every key to its place; it is empty
// while there are at most this many.
constexpr size_t kMostCompared = 8;
constexpr size_t kAbsent = static_cast<size_t>(-1);

// The place of the entry whose key equals `key` (an object or a text's units), or kAbsent.
template <class Entries, class Index, class Key>
size_t placeOf(const Entries& entries, const Index& index, const Key& key)
{
    if (entries.size() > kMostCompared) {
        auto found = index.find(key);
        return found == index.end() ? kAbsent : found->second;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (typename Index::key_equal {}(key, entries[i].first.get()))
            return i;
    }
    return kAbsent;
}
} // namespace

NSDictionary::NSDictionary(std::vector<Entry> entries)
{
    m_entries.reserve(entries.size());
    for (auto& [key, value] : entries) {
        if (!key || !value)
            throw rt::Exception(rt::kInvalidArgumentException,
                "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object");
        set(std::move(key), std::move(value));
    }
}

rt::Ref<NSDictionary> NSDictionary::dictionary(std::initializer_list<Entry> entries)
{
    return rt::make<NSDictionary>(std::vector<Entry>(entries));
}

void NSDictionary::set(rt::Id key, rt::Id value)
{
    if (size_t at = placeOf(m_entries, m_index, key.get()); at != kAbsent) {
        m_entries[at].second = std::move(value);
        return;
    }
    key = copiedKey(std::move(key));
    m_entries.emplace_back(std::move(key), std::move(value));
    if (m_entries.size() == kMostCompared + 1) {
        m_index.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.emplace(m_entries[i].first.get(), i);
    } else if (m_entries.size() > kMostCompared) {
        m_index.emplace(m_entries.back().first.get(), m_entries.size() - 1);
    }
}

bool NSDictionary::remove(const rt::Object* key)
{
    size_t at = placeOf(m_entries, m_index, key);
    if (at == kAbsent)
        return false;
    // The table is left first: it compares with the keys it holds, and the entry may hold the last
    // reference to its key.
    if (m_entries.size() - 1 <= kMostCompared)
        m_index.clear();
    else
        m_index.erase(m_entries[at].first.get());
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [k, index] : m_index) {
        if (index > at)
            --index;
    }
    return true;
}

rt::Id NSDictionary::objectForKey(const rt::Object* key) const
{
    if (!key)
        return nullptr;
    size_t at = placeOf(m_entries, m_index, key);
    return at == kAbsent ? nullptr : m_entries[at].second;
}

bool NSDictionary::KeyEqual::operator()(const rt::Object* key, std::u16string_view text) const
{
    auto* string = rt::fastCast<NSString>(key);
    return string && std::u16string_view(string->utf16()) == text;
}

rt::Id NSDictionary::objectForKey(std::string_view key) const
{
    // Keys are mostly short ASCII names: those are widened on the stack, anything else converted.
    char16_t units[64];
    std::u16string converted;
    std::u16string_view text;
    bool ascii = key.size() <= std::size(units)
        && std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::copy(key.begin(), key.end(), units);
        text = std::u16string_view(units, key.size());
    } else {
        converted = unicode::utf8ToUtf16Lossy(key);
        text = converted;
    }
    size_t at = placeOf(m_entries, m_index, text);
    return at == kAbsent ? nullptr : m_entries[at].second;
}

rt::Ref<NSArray> NSDictionary::allKeys() const
{
    std::vector<rt::Id> keys;
    for (auto& entry : m_entries)
        keys.push_back(entry.first);
    return rt::make<NSArray>(std::move(keys));
}

rt::Ref<NSArray> NSDictionary::allValues() const
{
    std::vector<rt::Id> values;
    for (auto& entry : m_entries)
        values.push_back(entry.second);
    return rt::make<NSArray>(std::move(values));
}

rt::Ref<NSDictionary> NSDictionary::copy() const
{
    if (!isMutable())
        return rt::Ref<NSDictionary>(const_cast<NSDictionary*>(this));
    return rt::make<NSDictionary>(m_entries);
}

rt::Ref<NSMutableDictionary> NSDictionary::mutableCopy() const
{
    return rt::make<NSMutableDictionary>(m_entries);
}

bool NSDictionary::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* dictionary = dynamic_cast<const NSDictionary*>(other);
    if (!dictionary || dictionary->count() != count())
        return false;
    for (auto& [key, value] : m_entries) {
        rt::Id theirs = dictionary->objectForKey(key.get());
        if (!theirs || !value->isEqual(theirs.get()))
            return false;
    }
    return true;
}

std::string NSDictionary::describe() const
{
    return description::element(this, 0);
}

void NSMutableDictionary::setObject(rt::Id object, rt::Id key)
{
    if (!key)
        throw rt::Exception(
            rt::kInvalidArgumentException, "*** -[NSMutableDictionary setObject:forKey:]: key cannot be nil");
    if (!object)
        throw rt::Exception(rt::kInvalidArgumentException,
            "*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: " + key->describe()
                + ")");
    set(std::move(key), std::move(object));
}

void NSMutableDictionary::setObject(rt::Id object, std::string_view key)
{
    setObject(std::move(object), nsstr(key));
}

void NSMutableDictionary::setValue(rt::Id value, rt::Id key)
{
    if (!value) {
        removeObjectForKey(key.get());
        return;
    }
    setObject(std::move(value), std::move(key));
}

void NSMutableDictionary::removeObjectForKey(const rt::Object* key)
{
    if (key)
        remove(key);
}

void NSMutableDictionary::removeAllObjects()
{
    m_entries.clear();
    m_index.clear();
}

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary* other)
{
    if (!other)
        return;
    for (auto& [key, value] : other->entries())
        set(key, value);
}

RT_IMPLEMENT(NSDictionary)
{
    cls.method<&NSDictionary::count>("count")
        .method<rt::overload<rt::Id(const rt::Object*) const>(&NSDictionary::objectForKey)>("objectForKey:")
        .method<&NSDictionary::allKeys>("allKeys")
        .method<&NSDictionary::allValues>("allValues")
        .method<&NSDictionary::copy>("copy")
        .method<&NSDictionary::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableDictionary)
{
    cls.method<rt::overload<void(rt::Id, rt::Id)>(&NSMutableDictionary::setObject)>("setObject:forKey:")
        .method<&NSMutableDictionary::removeObjectForKey>("removeObjectForKey:");
}

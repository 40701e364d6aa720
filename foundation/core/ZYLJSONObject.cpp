#include "foundation/core/ZYLJSONObject.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/Message.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

namespace zyl {

namespace {

rt::Ref<NSString> nsString(const String& text)
{
    return NSString::stringWithUTF16(text);
}

const String* keyText(const Any& key)
{
    if (auto* s = key.string())
        return s;
    return detail::textOfObject(key.objectPointer());
}

// A key path segment: the key and the list indexes of the "[digits]" groups that end it.
struct Segment {
    String key;
    std::vector<long long> indexes;
};

// The digits of one group as a signed 64-bit number; more digits than fit, or digits that are not
// ASCII (the group accepts every decimal digit), read as 0.
long long readIndex(std::u16string_view digits)
{
    std::string ascii;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        ascii += static_cast<char>(c);
    }
    long long value = 0;
    auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return error == std::errc() && end == ascii.data() + ascii.size() ? value : 0;
}

// Finds the run of "[digits]" groups that ends the segment, the leftmost one as a search for
// (\[(\d+)\])+$ would: groups are peeled off from the end while they are well formed.
Segment splitSegment(const String& segment)
{
    size_t end = segment.size();
    std::vector<long long> reversed;
    while (end > 0 && segment[end - 1] == u']') {
        size_t digitsEnd = end - 1;
        size_t at = digitsEnd;
        while (at > 0) {
            char32_t cp = segment[at - 1];
            size_t width = 1;
            if (at >= 2 && unicode::isLowSurrogate(segment[at - 1])
                && unicode::isHighSurrogate(segment[at - 2])) {
                cp = 0x10000 + ((static_cast<char32_t>(segment[at - 2]) - 0xD800) << 10)
                    + (segment[at - 1] - 0xDC00);
                width = 2;
            }
            if (!u_isdigit(static_cast<UChar32>(cp)))
                break;
            at -= width;
        }
        if (at == digitsEnd || at == 0 || segment[at - 1] != u'[')
            break;
        reversed.push_back(readIndex(std::u16string_view(segment).substr(at, digitsEnd - at)));
        end = at - 1;
    }
    if (reversed.empty())
        return { segment, {} };
    std::reverse(reversed.begin(), reversed.end());
    return { segment.substr(0, end), std::move(reversed) };
}

std::vector<String> splitPath(const String& path)
{
    std::vector<String> out;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find(u'.', start);
        if (dot == String::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
}

// The value under `key` in a map (a dictionary value or a platform dictionary); nothing when
// missing or held as nothing.
Any mapValue(const Any& map, const String& key)
{
    if (auto* d = map.dictionaryStorage()) {
        auto* v = d->find(Any(key));
        return v ? *v : Any();
    }
    if (auto* d = dynamic_cast<const NSDictionary*>(map.objectPointer()))
        return Any(d->objectForKey(nsString(key).get()));
    return {};
}

Any lookupSegment(const Any& map, const String& text)
{
    Segment segment = splitSegment(text);
    if (segment.indexes.empty())
        return mapValue(map, text);
    auto list = detail::listElements(mapValue(map, segment.key));
    if (!list)
        return {};
    for (size_t i = 0; i + 1 < segment.indexes.size(); ++i) {
        long long index = segment.indexes[i];
        if (index < 0 || static_cast<unsigned long long>(index) >= list->size())
            return {};
        auto inner = detail::listElements((*list)[static_cast<size_t>(index)]);
        if (!inner)
            return {};
        list = std::move(inner);
    }
    long long last = segment.indexes.back();
    if (last < 0 || static_cast<unsigned long long>(last) >= list->size())
        return {};
    return (*list)[static_cast<size_t>(last)];
}

Any plainObjectOrMap(const Any& value)
{
    if (auto* o = dynamic_cast<ZYLJSONObject*>(value.objectPointer()))
        return Any(rt::Ref<ZYLJSONObject>(o));
    if (detail::textKeyedEntries(value))
        return Any(rt::make<ZYLJSONObject>(value));
    return {};
}

// The platform JSON form of a value, with plain objects written as their visible entries; nothing
// when the nesting goes deeper than the JSON writer would (a plain object that holds itself).
rt::Id jsonValueOf(const Any& value, size_t depth)
{
    if (depth > NSJSONSerialization::kMaxDepth)
        return nullptr;
    if (value.isNothing())
        return rt::Id(NSNull::null());
    if (auto* o = dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return jsonValueOf(o->visibleMap(), depth + 1);
    if (auto entries = detail::textKeyedEntries(value)) {
        auto out = NSMutableDictionary::dictionary();
        for (auto& [k, v] : *entries) {
            rt::Id item = jsonValueOf(v, depth + 1);
            if (!item)
                return nullptr;
            out->setObject(item, nsString(k));
        }
        return out;
    }
    if (auto elements = detail::listElements(value)) {
        auto out = NSMutableArray::array();
        for (auto& e : *elements) {
            rt::Id item = jsonValueOf(e, depth + 1);
            if (!item)
                return nullptr;
            out->addObject(item);
        }
        return out;
    }
    return toObject(value);
}

} // namespace

namespace detail {

std::optional<std::vector<std::pair<String, Any>>> textKeyedEntries(const Any& value)
{
    std::vector<std::pair<String, Any>> out;
    if (auto* d = value.dictionaryStorage()) {
        out.reserve(d->entries.size());
        for (auto& [k, v] : d->entries) {
            auto* text = keyText(k);
            if (!text)
                return std::nullopt;
            out.emplace_back(*text, v);
        }
        return out;
    }
    if (auto* d = dynamic_cast<const NSDictionary*>(value.objectPointer())) {
        out.reserve(d->count());
        for (auto& [k, v] : d->entries()) {
            auto* text = textOfObject(k.get());
            if (!text)
                return std::nullopt;
            out.emplace_back(*text, Any(v));
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::vector<Any>> listElements(const Any& value)
{
    if (auto* a = value.arrayStorage())
        return a->items;
    if (dynamic_cast<const NSArray*>(value.objectPointer()))
        return elementsOfArrayObject(value.objectPointer());
    return std::nullopt;
}

rt::Ref<NSNumber> numberObjectOf(const Any& value)
{
    if (auto* n = dynamic_cast<NSNumber*>(value.objectPointer()))
        return rt::Ref<NSNumber>(n);
    if (value.isNumber() || value.kind() == Kind::Bool)
        return rt::Ref<NSNumber>(dynamic_cast<NSNumber*>(toObject(value).get()));
    return nullptr;
}

std::optional<std::string> jsonTextOfList(const Any& value)
{
    if (!value.arrayStorage() && !dynamic_cast<const NSArray*>(value.objectPointer()))
        return std::nullopt;
    // Bridging keeps plain objects, functions and opaque values as objects the writer refuses, so
    // the writer alone decides what is acceptable.
    rt::Id list = toObject(value);
    auto text = NSJSONSerialization::dataWithJSONObject(list.get(), NSJSONWritingOptions::FragmentsAllowed);
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

Any plainObjectMember(const ZYLJSONObject& object, const String& key)
{
    return object.get(key);
}

std::optional<bool> booleanOf(const Any& value)
{
    if (auto* b = value.get<bool>())
        return *b;
    std::optional<double> number;
    if (value.isNumber())
        number = value.numberAsDouble();
    else if (auto* n = dynamic_cast<const NSNumber*>(value.objectPointer()))
        number = n->doubleValue();
    if (number == 1.0)
        return true;
    if (number == 0.0)
        return false;
    return std::nullopt;
}

} // namespace detail

// ---- iteration --------------------------------------------------------------------------------

std::optional<String> JZZYLJSONObjectIterator::next()
{
    if (m_position >= m_keys.size())
        return std::nullopt;
    return std::move(m_keys[m_position++]);
}

// ---- construction -----------------------------------------------------------------------------

ZYLJSONObject::ZYLJSONObject()
    : m_visible { Any::dictionary(kVisibleMapTypeName) }
    , m_full { Any::dictionary(kFullMapTypeName) }
{
}

ZYLJSONObject::ZYLJSONObject(const Any& map, rt::Ref<ZYLSourceMapPosition> position, bool deepConvert)
    : ZYLJSONObject()
{
    fill(map, std::move(position), deepConvert);
}

void ZYLJSONObject::fill(const Any& map, rt::Ref<ZYLSourceMapPosition> position, bool deepConvert)
{
    m_position = std::move(position);
    m_visible = Any::dictionary(kVisibleMapTypeName);
    m_full = Any::dictionary(kFullMapTypeName);
    m_visibleMade.store(true, std::memory_order_release);
    Any source = deepConvert ? deepConvertMapToJSONObject(map) : map;
    auto entries = detail::textKeyedEntries(source);
    if (!entries)
        return;
    auto* visible = m_visible.mutableDictionary();
    auto* full = m_full.mutableDictionary();
    for (auto& [key, value] : *entries) {
        if (value.isNull())
            continue;
        full->set(Any(key), value);
        if (!value.isNothing())
            visible->set(Any(key), value);
    }
}

ZYLJSONObject::ZYLJSONObject(OverFullMap, Any full)
    : m_full { std::move(full) }
    , m_visibleMade { false }
{
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::fromFullMap(Any full)
{
    return rt::make<ZYLJSONObject>(OverFullMap {}, std::move(full));
}

void ZYLJSONObject::makeVisibleMap() const
{
    // Rare and short: one lock serves every object.
    static std::mutex lock;
    std::lock_guard guard { lock };
    if (m_visibleMade.load(std::memory_order_relaxed))
        return;
    Any visible = Any::dictionary(kVisibleMapTypeName);
    auto* shown = visible.mutableDictionary();
    const auto& entries = m_full.dictionaryStorage()->entries;
    shown->entries.reserve(entries.size());
    // The full map's keys are unique: entries go in without a lookup each.
    for (const auto& [key, value] : entries)
        if (!value.isNothing())
            shown->appendNew(key, value);
    m_visible = std::move(visible);
    m_visibleMade.store(true, std::memory_order_release);
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::fromValue(const Any& value, rt::Ref<ZYLSourceMapPosition> position)
{
    if (auto* p = dynamic_cast<ZYLSourceMapPosition*>(value.objectPointer()))
        return rt::make<ZYLJSONObject>(Any(), rt::Ref<ZYLSourceMapPosition>(p));
    if (auto* o = dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return rt::make<ZYLJSONObject>(o->visibleMap(), std::move(position));
    if (detail::textKeyedEntries(value))
        return rt::make<ZYLJSONObject>(value, std::move(position));
    return rt::make<ZYLJSONObject>(Any(), std::move(position));
}

Any ZYLJSONObject::deepConvertMapToJSONObject(const Any& map)
{
    Any out = Any::dictionary(kFullMapTypeName);
    auto entries = detail::textKeyedEntries(map);
    if (!entries)
        return out;
    auto* target = out.mutableDictionary();
    for (auto& [key, value] : *entries) {
        if (value.isNull())
            continue;
        if (detail::textKeyedEntries(value))
            target->set(Any(key), Any(rt::make<ZYLJSONObject>(value, nullptr, true)));
        else if (detail::listElements(value))
            target->set(Any(key), deepMapArrayToJSONObject(value));
        else
            target->set(Any(key), value);
    }
    return out;
}

Any ZYLJSONObject::deepMapArrayToJSONObject(const Any& list)
{
    auto elements = detail::listElements(list);
    if (!elements)
        return list;
    for (auto& e : *elements) {
        if (e.isNull())
            e = Any();
        else if (detail::textKeyedEntries(e))
            e = Any(rt::make<ZYLJSONObject>(e, nullptr, true));
        else if (detail::listElements(e))
            e = deepMapArrayToJSONObject(e);
    }
    return Any::array(std::move(*elements), "Array<Optional<Any>>");
}

// ---- entries ----------------------------------------------------------------------------------

Any ZYLJSONObject::get(const String& key) const
{
    // The full map holds nothing where the visible one holds no entry.
    return mapValue(m_visibleMade.load(std::memory_order_acquire) ? m_visible : m_full, key);
}

void ZYLJSONObject::set(const String& key, Any value)
{
    visibleMap();
    m_full.mutableDictionary()->set(Any(key), value);
    if (value.isNothing())
        m_visible.mutableDictionary()->remove(Any(key));
    else
        m_visible.mutableDictionary()->set(Any(key), std::move(value));
}

void ZYLJSONObject::setVisibleMap(const Any& map)
{
    m_visible = Any::dictionary(kVisibleMapTypeName);
    m_visibleMade.store(true, std::memory_order_release);
    auto entries = detail::textKeyedEntries(map);
    if (!entries)
        return;
    auto* visible = m_visible.mutableDictionary();
    for (auto& [key, value] : *entries)
        if (!value.isNothing())
            visible->set(Any(key), value);
}

bool ZYLJSONObject::hasOwnProperty(const String& key) const
{
    if (!m_visibleMade.load(std::memory_order_acquire)) {
        const Any* value = m_full.dictionaryStorage()->find(Any(key));
        return value && !value->isNothing();
    }
    return m_visible.dictionaryStorage()->find(Any(key)) != nullptr;
}

std::vector<String> ZYLJSONObject::keys() const
{
    bool made = m_visibleMade.load(std::memory_order_acquire);
    std::vector<String> out;
    for (auto& [k, v] : (made ? m_visible : m_full).dictionaryStorage()->entries)
        if (auto* text = keyText(k); text && (made || !v.isNothing()))
            out.push_back(*text);
    return out;
}

std::shared_ptr<JZZYLSequenceIterator> ZYLJSONObject::makeIterator() const
{
    return std::make_shared<JZZYLJSONObjectIterator>(keys());
}

std::string ZYLJSONObject::describe() const
{
    rt::Id json = jsonValueOf(visibleMap(), 0);
    if (!json)
        return {};
    auto text = NSJSONSerialization::dataWithJSONObject(json.get());
    return text ? text.value() : std::string {};
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::assign(const Any& target, const std::vector<const IZYLObject*>& sources)
{
    auto result = rt::make<ZYLJSONObject>();
    std::vector<const IZYLObject*> objects;
    if (auto* t = dynamic_cast<const IZYLObject*>(target.objectPointer()))
        objects.push_back(t);
    objects.insert(objects.end(), sources.begin(), sources.end());
    for (auto* object : objects) {
        if (!object)
            continue;
        auto it = object->makeIterator();
        while (auto key = it->next())
            result->set(*key, object->subscript(*key));
    }
    return result;
}

// ---- key paths --------------------------------------------------------------------------------

Any ZYLJSONObject::lookupPath(const String& path) const
{
    auto segments = splitPath(path);
    if (segments.size() == 1)
        return lookupSegment(visibleMap(), segments[0]);
    Any current = m_full;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        Any next = lookupSegment(current, segments[i]);
        // A path that leads through anything but a map leads nowhere.
        if (auto* o = dynamic_cast<const ZYLJSONObject*>(next.objectPointer()))
            current = o->m_full;
        else if (detail::textKeyedEntries(next))
            current = std::move(next);
        else
            return {};
    }
    return lookupSegment(current, segments.back());
}

Any ZYLJSONObject::getAny(const String& path) const
{
    return lookupPath(path);
}

std::optional<String> ZYLJSONObject::getString(const String& path) const
{
    Any value = lookupPath(path);
    if (auto* s = value.string())
        return *s;
    if (auto* s = detail::textOfObject(value.objectPointer()))
        return *s;
    return std::nullopt;
}

rt::Ref<NSNumber> ZYLJSONObject::getNumber(const String& path) const
{
    return detail::numberObjectOf(lookupPath(path));
}

std::optional<bool> ZYLJSONObject::getBoolean(const String& path) const
{
    return detail::booleanOf(lookupPath(path));
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::getJSON(const String& path) const
{
    Any value = plainObjectOrMap(lookupPath(path));
    return rt::Ref<ZYLJSONObject>(static_cast<ZYLJSONObject*>(value.objectPointer()));
}

std::optional<std::vector<Any>> ZYLJSONObject::getArray(const String& path) const
{
    return getArrayOf<Any>(path);
}

std::vector<Any> ZYLJSONObject::getArrayDef(const String& path, std::vector<Any> fallback) const
{
    auto list = getArray(path);
    return list ? std::move(*list) : std::move(fallback);
}

bool ZYLJSONObject::getBoolean(const String& path, bool fallback) const
{
    return getBoolean(path).value_or(fallback);
}

// The forms with a default go through the runtime, so a subclass that overrides the one-argument
// selector changes both; objects of this class itself take the direct road and keep exact types.
namespace {
bool overridden(const rt::Object* object, const char* selector)
{
    rt::SEL s = rt::sel(selector);
    return object->isa()->lookup(s) != ZYLJSONObject::staticClass()->lookup(s);
}
} // namespace

String ZYLJSONObject::getString(const String& path, const String& fallback) const
{
    if (!overridden(this, "getString:"))
        return getString(path).value_or(fallback);
    auto text = rt::send<rt::Ref<NSString>>(this, rt::sel("getString:"), nsString(path));
    return text ? text->utf16() : fallback;
}

rt::Ref<NSNumber> ZYLJSONObject::getNumber(const String& path, rt::Ref<NSNumber> fallback) const
{
    auto number = overridden(this, "getNumber:")
        ? rt::send<rt::Ref<NSNumber>>(this, rt::sel("getNumber:"), nsString(path))
        : getNumber(path);
    return number ? number : fallback;
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::getJSON(const String& path, rt::Ref<ZYLJSONObject> fallback) const
{
    auto object = overridden(this, "getJSON:")
        ? rt::send<rt::Ref<ZYLJSONObject>>(this, rt::sel("getJSON:"), nsString(path))
        : getJSON(path);
    return object ? object : fallback;
}

Any ZYLJSONObject::getAny(const String& path, const Any& fallback) const
{
    Any value = overridden(this, "getAny:") ? Any(rt::send<rt::Id>(this, rt::sel("getAny:"), nsString(path)))
                                            : getAny(path);
    return value.isNothing() ? fallback : value;
}

// ---- runtime side -----------------------------------------------------------------------------

rt::Ref<ZYLJSONObject> ZYLJSONObject::init()
{
    fill(Any(), nullptr, false);
    return rt::Ref<ZYLJSONObject>(this);
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::initWithDictionary(rt::Ref<NSDictionary> map)
{
    fill(Any(map), nullptr, false);
    return rt::Ref<ZYLJSONObject>(this);
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::initWithDictionaryPosition(
    rt::Ref<NSDictionary> map, rt::Ref<ZYLSourceMapPosition> position, bool convert)
{
    fill(Any(map), std::move(position), convert);
    return rt::Ref<ZYLJSONObject>(this);
}

rt::Ref<ZYLJSONObject> ZYLJSONObject::initWithValue(rt::Id value, rt::Ref<ZYLSourceMapPosition> position)
{
    if (auto* p = dynamic_cast<ZYLSourceMapPosition*>(value.get())) {
        fill(Any(), rt::Ref<ZYLSourceMapPosition>(p), false);
        return rt::Ref<ZYLJSONObject>(this);
    }
    rt::Ref<NSDictionary> map;
    if (auto* o = dynamic_cast<const ZYLJSONObject*>(value.get()))
        map = o->visibleMapObject();
    else if (detail::textKeyedEntries(Any(value)))
        map = rt::Ref<NSDictionary>(static_cast<NSDictionary*>(value.get()));
    else
        map = NSDictionary::dictionary({});
    return rt::send<rt::Ref<ZYLJSONObject>>(
        this, rt::sel("initWithDictionary:position:shouldConvert:"), map, position, false);
}

// The runtime's selectors that do more than call a member: they convert between script values and
// platform objects, or go through the runtime so a subclass's override is seen.
namespace {

void setObjectForKeyedSubscript(ZYLJSONObject* self, rt::Id value, const String& key)
{
    self->set(key, Any(std::move(value)));
}

void setVisibleMapObject(ZYLJSONObject* self, rt::Ref<NSDictionary> map)
{
    self->setVisibleMap(Any(std::move(map)));
}

rt::Ref<NSArray> keysObject(rt::Ref<ZYLJSONObject> object)
{
    auto out = NSMutableArray::array();
    if (object)
        for (auto& key : object->keys())
            out->addObject(nsString(key));
    return out;
}

rt::Ref<NSString> getStringDefaultObject(
    const ZYLJSONObject* self, rt::Ref<NSString> path, rt::Ref<NSString> fallback)
{
    auto text = rt::send<rt::Ref<NSString>>(self, rt::sel("getString:"), path);
    return text ? text : fallback;
}

rt::Ref<NSNumber> getNumberDefaultObject(
    const ZYLJSONObject* self, rt::Ref<NSString> path, rt::Ref<NSNumber> fallback)
{
    auto number = rt::send<rt::Ref<NSNumber>>(self, rt::sel("getNumber:"), path);
    return number ? number : fallback;
}

rt::Ref<ZYLJSONObject> getJSONDefaultObject(
    const ZYLJSONObject* self, rt::Ref<NSString> path, rt::Ref<ZYLJSONObject> fallback)
{
    auto object = rt::send<rt::Ref<ZYLJSONObject>>(self, rt::sel("getJSON:"), path);
    return object ? object : fallback;
}

rt::Id getAnyDefaultObject(const ZYLJSONObject* self, rt::Ref<NSString> path, rt::Id fallback)
{
    auto value = rt::send<rt::Id>(self, rt::sel("getAny:"), path);
    return value ? value : fallback;
}

rt::Ref<NSArray> getArrayObject(const ZYLJSONObject* self, const String& path)
{
    auto list = self->getArray(path);
    if (!list)
        return nullptr;
    rt::Id array = toObject(Any::array(std::move(*list)));
    return rt::Ref<NSArray>(static_cast<NSArray*>(array.get()));
}

rt::Ref<NSArray> getArrayDefObject(const ZYLJSONObject* self, const String& path, rt::Ref<NSArray> fallback)
{
    auto list = getArrayObject(self, path);
    return list ? list : fallback;
}

} // namespace

RT_IMPLEMENT(ZYLJSONObject)
{
    using Self = ZYLJSONObject;
    cls.method<&Self::init>("init")
        .method<&Self::initWithDictionary>("initWithDictionary:")
        .method<&Self::initWithDictionaryPosition>("initWithDictionary:position:shouldConvert:")
        .method<&Self::initWithValue>("init::")
        .method<rt::overload<Any(const String&) const>(&Self::get)>("objectForKeyedSubscript:")
        .method<&setObjectForKeyedSubscript>("setObject:forKeyedSubscript:")
        .method<rt::overload<void(const String&, Any)>(&Self::set)>("set::")
        .method<&Self::visibleMapObject>("toMap");
    cls.property<&Self::visibleMapObject, &setVisibleMapObject>("__zylJsonObjectMap", rt::Ownership::Strong);
    cls.method<&Self::hasOwnProperty>("hasOwnProperty:");
    cls.classMethod<&keysObject>("keys:");
    cls.method<&Self::toString>("toString")
        .method<&Self::describe>("description")
        .method<&Self::getOriginalPosition>("__$getOriginalPosition")
        .method<rt::overload<std::optional<String>(const String&) const>(&Self::getString)>("getString:")
        .method<&getStringDefaultObject>("getString::")
        .method<rt::overload<rt::Ref<NSNumber>(const String&) const>(&Self::getNumber)>("getNumber:")
        .method<&getNumberDefaultObject>("getNumber::")
        .method<rt::overload<bool(const String&, bool) const>(&Self::getBoolean)>("getBoolean::")
        .method<rt::overload<rt::Ref<ZYLJSONObject>(const String&) const>(&Self::getJSON)>("getJSON:")
        .method<&getJSONDefaultObject>("getJSON::")
        .method<rt::overload<Any(const String&) const>(&Self::getAny)>("getAny:")
        .method<&getAnyDefaultObject>("getAny::")
        .method<&getArrayObject>("getArray:")
        .method<&getArrayDefObject>("getArrayDef::");
    cls.protocol("IZYLObject");
    cls.protocol("IZYLSourceMap");
}

rt::Ref<NSDictionary> ZYLJSONObject::visibleMapObject() const
{
    rt::Id map = toObject(visibleMap());
    return rt::Ref<NSDictionary>(static_cast<NSDictionary*>(map.get()));
}

} // namespace zyl

#include "foundation/core/ZYLKeyIterator.h"

#include "foundation/core/Reflection.h"
#include "foundation/core/console.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace zyl {

RT_IMPLEMENT(ZYLKeyIterator)
{
    // The keys still to come, as the consumed list of the platform's iterator would show them.
    addReflectedChild(cls.cls(), "keys", [](const rt::Object& o) {
        auto& it = static_cast<const ZYLKeyIterator&>(o);
        return Any(std::vector<String>(
            it.keys().begin() + static_cast<std::ptrdiff_t>(it.position()), it.keys().end()));
    });
}

RT_IMPLEMENT(JZZYLEmptyObject)
{
    cls.protocol("ZYLObject");
}

ZYLKeyIterator::ZYLKeyIterator(const Any& value, const std::vector<String>& ignoredKeys)
{
    // Each level's labels go in front of those of the levels below it, so the root-most class
    // comes first.
    std::optional<Mirror> level = reflect(value);
    while (level) {
        std::vector<String> labels;
        for (auto& child : level->children)
            labels.push_back(fromUTF8(child.label));
        m_keys.insert(m_keys.begin(), labels.begin(), labels.end());
        level = level->superclassMirror ? level->superclassMirror() : std::nullopt;
    }
    if (!m_keys.empty() && !ignoredKeys.empty())
        std::erase_if(m_keys, [&](const String& key) {
            return std::find(ignoredKeys.begin(), ignoredKeys.end(), key) != ignoredKeys.end();
        });
}

std::optional<String> ZYLKeyIterator::next()
{
    if (m_position >= m_keys.size())
        return std::nullopt;
    return m_keys[m_position++];
}

std::optional<String> JZKivIterator::next()
{
    if (m_position >= m_children.size())
        return std::nullopt;
    return fromUTF8(m_children[m_position++].label);
}

rt::Ref<JZZYLEmptyObject> notValueIterable(const rt::Object& object)
{
    Any value(rt::Id(const_cast<rt::Object*>(&object)));
    console::report(
        { Any("For-of loop requires " + value.typeName() + " to conform to 'ZYLValueIterable'") }, "ERROR");
    return rt::make<JZZYLEmptyObject>();
}

// ---- texts and maps ---------------------------------------------------------------------------

namespace {

// Walks the extended grapheme clusters of one text.
class GraphemeCursor final {
public:
    explicit GraphemeCursor(const String& text)
        : m_text { reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()) }
    {
        UErrorCode status = U_ZERO_ERROR;
        m_breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_breaks.reset();
        else
            m_breaks->setText(m_text);
    }

    std::optional<String> next()
    {
        if (!m_breaks)
            return std::nullopt;
        int32_t start = m_breaks->current();
        int32_t end = m_breaks->next();
        if (end == icu::BreakIterator::DONE)
            return std::nullopt;
        return String(
            reinterpret_cast<const char16_t*>(m_text.getBuffer()) + start, static_cast<size_t>(end - start));
    }

private:
    icu::UnicodeString m_text;
    std::unique_ptr<icu::BreakIterator> m_breaks;
};

// An iterator whose step is the "next" member of a plain object, as the library builds them.
template <class T> rt::Ref<ZYLIterator<T>> iteratorOverSteps(std::function<std::optional<T>()> produce)
{
    std::function<rt::Ref<ZYLIteratorResult<T>>()> step = [produce = std::move(produce)]() {
        auto value = produce();
        return makeIteratorResult<T>(!value, std::move(value));
    };
    auto object = rt::make<ZYLJSONObject>();
    object->set(u"next", Any(std::move(step)));
    return rt::make<ZYLIterator<T>>(*object);
}

template <class T> rt::Ref<ZYLIterator<T>> iteratorOverList(std::vector<T> items)
{
    auto list = std::make_shared<std::vector<T>>(std::move(items));
    auto at = std::make_shared<size_t>(0);
    return iteratorOverSteps<T>([list, at]() -> std::optional<T> {
        if (*at >= list->size())
            return std::nullopt;
        return (*list)[(*at)++];
    });
}

std::vector<MapEntry> entriesOf(const Any& map)
{
    std::vector<MapEntry> out;
    if (auto* d = map.dictionaryStorage()) {
        for (auto& [k, v] : d->entries)
            out.push_back({ k, v });
    } else if (auto entries = detail::entriesOfDictionaryObject(map.objectPointer())) {
        for (auto& [k, v] : *entries)
            out.push_back({ k, v });
    }
    return out;
}

} // namespace

rt::Ref<ZYLIterator<String>> valueIterator(const String& text)
{
    auto cursor = std::make_shared<GraphemeCursor>(text);
    return iteratorOverSteps<String>([cursor]() { return cursor->next(); });
}

rt::Ref<ZYLIterator<MapEntry>> mapValueIterator(const Any& map)
{
    return iteratorOverList(entriesOf(map));
}

ZYLSequence<Any> resolveZYLValueIteratorOfAny(const Any& value)
{
    auto asAny = [](auto iterator) {
        return rt::make<ZYLIterator<Any>>([iterator]() {
            auto value = iterator->next();
            std::optional<Any> item;
            if (value)
                item = Any::opaque(*value);
            return makeIteratorResult<Any>(!value, std::move(item));
        });
    };
    if (auto text = cast<String>(value)) {
        auto cursor = std::make_shared<GraphemeCursor>(*text);
        return ZYLSequence<Any>(iteratorOverSteps<Any>([cursor]() -> std::optional<Any> {
            auto cluster = cursor->next();
            return cluster ? std::optional<Any>(Any(*cluster)) : std::nullopt;
        }));
    }
    if (value.dictionaryStorage() || dynamic_cast<const NSDictionary*>(value.objectPointer()))
        return ZYLSequence<Any>(asAny(mapValueIterator(value)));
    if (auto elements = detail::listElements(value))
        return ZYLSequence<Any>(iteratorOverList(std::move(*elements)));
    auto* object = value.objectPointer();
    if (auto* plain = dynamic_cast<const ZYLJSONObject*>(object)) {
        std::vector<Any> keys;
        for (auto& key : plain->keys())
            keys.emplace_back(key);
        return ZYLSequence<Any>(iteratorOverList(std::move(keys)));
    }
    if (auto* iterable = dynamic_cast<const ZYLAnyValueIterable*>(object))
        return ZYLSequence<Any>(iterable->anyValueIterator());
    if (dynamic_cast<const ZYLObject*>(object))
        notValueIterable(*object);
    return ZYLSequence<Any>(rt::make<ZYLIterator<Any>>());
}

} // namespace zyl

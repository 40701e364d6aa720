// For-in and for-of as compiled loops reach them: the key iterator over an object's reflected
// property names, the iterator over one reflection level's children, the empty object that stands
// in for what cannot be iterated, the value iterators of texts (grapheme clusters) and maps, and
// the resolve functions that pick a loop's sequence by the static type of its subject.
//
//     for (auto& key : zyl::resolveZYLKeyIterator(object)) { ... }     // for-in
//     for (auto& value : zyl::resolveZYLValueIterator(subject)) { ... } // for-of
#pragma once

#include "foundation/core/ZYLIterator.h"
#include "foundation/core/ZYLJSONObject.h"

#include <type_traits>

namespace zyl {

// The names of a value's stored properties: the root-most class level first, each level in
// declaration order, unlabelled children as "", ignored keys removed.
class ZYLKeyIterator final : public ZYLIterator<String> {
    RT_CLASS(ZYLKeyIterator, ZYLIterator<String>)
public:
    ZYLKeyIterator(const Any& value, const std::vector<String>& ignoredKeys);
    std::optional<String> next() override;
    const std::vector<String>& keys() const { return m_keys; }
    // How many keys have been answered.
    size_t position() const { return m_position; }

private:
    std::vector<String> m_keys;
    size_t m_position { 0 };
};

// The names of one reflection level's children, "" for an unlabelled one.
class JZKivIterator final : public JZZYLSequenceIterator {
public:
    explicit JZKivIterator(std::vector<MirrorChild> children)
        : m_children { std::move(children) }
    {
    }
    std::optional<String> next() override;

private:
    std::vector<MirrorChild> m_children;
    size_t m_position { 0 };
};

// What a for-of loop gets for a script object it cannot iterate: nothing to read, nothing kept.
class JZZYLEmptyObject final : public rt::Object, public ZYLObject {
    RT_CLASS(JZZYLEmptyObject, rt::Object)
public:
    Any subscript(const String&) const override { return {}; }
    void setSubscript(const String&, Any) override { }
};

// ---- value iterators of library types ---------------------------------------------------------

// A map entry as a for-of loop over a map yields it.
struct MapEntry {
    Any key;
    Any value;
    static std::string zylTypeName() { return "(key: AnyHashable, value: Any)"; }
    std::vector<MirrorChild> zylChildren() const { return { { "key", key }, { "value", value } }; }
    static DisplayStyle zylDisplayStyle() { return DisplayStyle::Tuple; }
};

// The text's characters (extended grapheme clusters), each as a text; its step is the "next"
// member of a plain object.
rt::Ref<ZYLIterator<String>> valueIterator(const String& text);
// The entries of a map (a dictionary value or a platform dictionary), in the map's order.
rt::Ref<ZYLIterator<MapEntry>> mapValueIterator(const Any& map);

// ---- resolve functions ------------------------------------------------------------------------

// For-in over a key-iterable object: its key sequence.
template <class T>
requires std::is_base_of_v<ZYLKeyIterable, T> ZYLSequence<String> resolveZYLKeyIterator(
    const rt::Ref<T>& value)
{
    return value->keySequence();
}
// For-in over anything else: the value itself (a plain object yields its keys, a list its elements).
template <class T> T resolveZYLKeyIterator(T value)
{
    return value;
}

// For-of over a value-iterable object: its value sequence.
template <class T>
requires requires
{
    typename T::Element;
} && std::is_base_of_v<ZYLValueIterable<typename T::Element>, T> ZYLSequence<typename T::Element>
resolveZYLValueIterator(const rt::Ref<T>& value)
{
    return value->valueSequence();
}

// For-of over a script object that is not value-iterable: one "ERROR" console record naming its
// type, and an empty object, so the loop body runs no time.
rt::Ref<JZZYLEmptyObject> notValueIterable(const rt::Object& object);

template <class T>
requires std::is_base_of_v<ZYLObject, T> &&(!std::is_base_of_v<ZYLAnyValueIterable, T>)
    rt::Ref<JZZYLEmptyObject> resolveZYLValueIterator(const rt::Ref<T>& value)
{
    return notValueIterable(*value);
}

// For-of over a text: its characters.
inline ZYLSequence<String> resolveZYLValueIterator(const String& text)
{
    return ZYLSequence<String>(valueIterator(text));
}

// For-of over anything else: the value itself (a plain object yields its keys, a list its elements).
template <class T>
requires(!std::is_same_v<std::remove_cvref_t<T>, String>) T resolveZYLValueIterator(T value)
{
    return value;
}

// For-of over a value whose static type is Any: texts, maps, lists, plain objects (their keys),
// value-iterable objects and script objects (an error record and no element) as above, each
// element as a value of any type; anything else yields nothing.
ZYLSequence<Any> resolveZYLValueIteratorOfAny(const Any& value);

} // namespace zyl

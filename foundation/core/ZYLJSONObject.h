// The script's plain object: the object literal of compiled code, every JSON object the runtime
// hands to it, and the objects the library builds (an iterator object with a "next" member).
//
// It holds its entries twice. The visible map (the runtime's "__zylJsonObjectMap") never holds
// nothing and answers every ordinary question: subscript, toMap, keys, hasOwnProperty, iteration and
// one-segment key paths. The full map (jsonObjectMap) also keeps keys whose value was set to nothing;
// deeper key paths, assign and the console read it. Every operation updates both, except the direct
// setter of the visible map. Both maps keep insertion order, so keys, iteration, JSON written from an
// object and its console descriptor are deterministic.
//
// The platform's null object is not nothing: constructors drop entries that hold it, while `set`
// and the subscript store it as a value.
//
// Key paths: "a.b[0][1].c" splits at every "." (empty segments count); a segment ending in one or
// more "[digits]" groups is a key followed by list indexes. A path that leads nowhere answers
// nothing: a missing, null or non-map segment before the last one, or a list index before the last
// one that is out of range or does not lead to a list, ends the walk.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/Coding.h"
#include "foundation/core/ZYLIterator.h"
#include "foundation/core/ZYLSourceMapPosition.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class NSArray;
class NSDictionary;
class NSNumber;
class NSString;

namespace zyl {

class JSON;
class ZYLJSONObject;

namespace detail {
// The entries of a map with text keys (a dictionary value whose keys are all texts, or a platform
// dictionary whose keys are all texts); nothing for anything else.
std::optional<std::vector<std::pair<String, Any>>> textKeyedEntries(const Any& value);
// The elements of a list (a list value or a platform array); nothing for anything else.
std::optional<std::vector<Any>> listElements(const Any& value);
// A number (a boolean as 1 or 0) as a number object; nothing for anything else.
rt::Ref<NSNumber> numberObjectOf(const Any& value);
// The UTF-8 JSON text of a list that the platform's writer takes as it is (fragments allowed);
// nothing for anything else.
std::optional<std::string> jsonTextOfList(const Any& value);
} // namespace detail

// Iterates the visible keys a plain object had when the iterator was made.
class JZZYLJSONObjectIterator final : public JZZYLSequenceIterator {
public:
    explicit JZZYLJSONObjectIterator(std::vector<String> keys)
        : m_keys { std::move(keys) }
    {
    }
    std::optional<String> next() override;

private:
    std::vector<String> m_keys;
    size_t m_position { 0 };
};

class ZYLJSONObject : public rt::Object, public IZYLObject, public IZYLSourceMap {
    RT_CLASS(ZYLJSONObject, rt::Object)
public:
    static constexpr const char* kVisibleMapTypeName = "Dictionary<String, Any>";
    static constexpr const char* kFullMapTypeName = "Dictionary<String, Optional<Any>>";

    ZYLJSONObject();
    // From a map with text keys (a dictionary value or a platform dictionary) whose values may be
    // nothing (kept in the full map only); the platform's null object is dropped from both maps.
    // With `deepConvert`, nested maps become plain objects and lists are converted element-wise.
    explicit ZYLJSONObject(
        const Any& map, rt::Ref<ZYLSourceMapPosition> position = nullptr, bool deepConvert = false);

    // The object over a full map (kFullMapTypeName, text keys) made elsewhere, for readers: its
    // visible map is made from it when first asked for, so an object only read through `get`,
    // `hasOwnProperty`, `keys` or key paths, or never read, keeps its entries once.
    static rt::Ref<ZYLJSONObject> fromFullMap(Any full);

private:
    struct OverFullMap { };

public:
    // fromFullMap's own (only this class names the tag): the object takes the map as it is,
    // without first making two empty ones.
    ZYLJSONObject(OverFullMap, Any full);

    // The construction from a value of any type: a position gives an empty object carrying it; a
    // map with text keys the object over it; a plain object a shallow copy of its visible entries;
    // anything else an empty object.
    static rt::Ref<ZYLJSONObject> fromValue(
        const Any& value, rt::Ref<ZYLSourceMapPosition> position = nullptr);

    // ---- entries ----
    // The visible value under `key`, or nothing.
    Any get(const String& key) const;
    // Nothing removes the key from the visible map and keeps it, as nothing, in the full map.
    void set(const String& key, Any value);
    // A copy of the visible map (a dictionary value).
    Any toMap() const { return visibleMap(); }
    const Any& visibleMap() const
    {
        if (!m_visibleMade.load(std::memory_order_acquire))
            makeVisibleMap();
        return m_visible;
    }
    const Any& fullMap() const { return m_full; }
    // Replaces the visible map alone (text keys; entries holding nothing are skipped).
    void setVisibleMap(const Any& map);
    // Takes both maps of `other`, keeping this object's identity (the model mapper's update of a
    // plain-object property).
    void replaceMaps(const ZYLJSONObject& other)
    {
        m_visible = other.visibleMap();
        m_full = other.m_full;
        m_visibleMade.store(true, std::memory_order_release);
    }
    bool hasOwnProperty(const String& key) const;
    std::vector<String> keys() const;
    static std::vector<String> keys(const ZYLJSONObject& object) { return object.keys(); }
    // Always "[object object]".
    String toString() const { return u"[object object]"; }
    // The JSON text of the visible entries (nested plain objects written as theirs), or "".
    std::string describe() const override;

    // ---- script object ----
    Any subscript(const String& key) const override { return get(key); }
    void setSubscript(const String& key, Any value) override { set(key, std::move(value)); }
    std::shared_ptr<JZZYLSequenceIterator> makeIterator() const override;
    rt::Ref<ZYLSourceMapPosition> getOriginalPosition() const override { return m_position; }
    const rt::Ref<ZYLSourceMapPosition>& sourceMapPosition() const { return m_position; }

    // ---- key paths and typed getters ----
    // Anything, as stored.
    Any getAny(const String& path) const;
    Any getAny(const String& path, const Any& fallback) const;
    // A text; nothing else converts.
    std::optional<String> getString(const String& path) const;
    String getString(const String& path, const String& fallback) const;
    // A number object, or a boolean as the number 1 or 0.
    rt::Ref<NSNumber> getNumber(const String& path) const;
    rt::Ref<NSNumber> getNumber(const String& path, rt::Ref<NSNumber> fallback) const;
    // A boolean, or a number equal to 1 or 0.
    std::optional<bool> getBoolean(const String& path) const;
    bool getBoolean(const String& path, bool fallback) const;
    // A plain object (the same instance), or a map with text keys as a new object over it.
    rt::Ref<ZYLJSONObject> getJSON(const String& path) const;
    rt::Ref<ZYLJSONObject> getJSON(const String& path, rt::Ref<ZYLJSONObject> fallback) const;
    // A list; map elements with text keys become new plain objects in the copy answered.
    std::optional<std::vector<Any>> getArray(const String& path) const;
    std::vector<Any> getArrayDef(const String& path, std::vector<Any> fallback) const;
    // A list whose elements all convert to T: numbers (booleans as 1 or 0) and plain objects (maps
    // converted) must not be empty; Any takes every element; other types must match exactly.
    template <class T> std::optional<std::vector<T>> getArrayOf(const String& path) const;
    template <class T> std::vector<T> getArrayOf(const String& path, std::vector<T> fallback) const
    {
        auto list = getArrayOf<T>(path);
        return list ? std::move(*list) : std::move(fallback);
    }
    // A list of JSON values only (maps with text keys, lists, texts, finite numbers, booleans, the
    // platform's null object; a plain object inside refuses it), written as JSON text and decoded
    // into a list of T. Nothing when any step fails; a refused value is no fault, so nothing logs.
    template <Decodable T> std::optional<std::vector<T>> getArray(const String& path, Decode<T>) const
    {
        auto text = detail::jsonTextOfList(lookupPath(path));
        if (!text)
            return std::nullopt;
        try {
            return JSONDecoder {}.decode<std::vector<T>>(*text);
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }
    template <Decodable T>
    std::vector<T> getArray(const String& path, std::vector<T> fallback, Decode<T> type) const
    {
        auto list = getArray(path, type);
        return list ? std::move(*list) : std::move(fallback);
    }

    // ---- class-level ----
    // A new object holding the target's entries (when it is a script object) and then each
    // source's, later ones replacing earlier ones; nothing is changed in place.
    static rt::Ref<ZYLJSONObject> assign(const Any& target, const std::vector<const IZYLObject*>& sources);
    template <class... S>
    static rt::Ref<ZYLJSONObject> assign(const Any& target, const rt::Ref<S>&... sources)
    {
        return assign(
            target, std::vector<const IZYLObject*> { static_cast<const IZYLObject*>(sources.get())... });
    }
    // The merged object as a T: itself when it already is one, else its JSON text parsed as a T
    // (`As`) or decoded into one (`Decode`); nothing when there is no text or it does not convert.
    // The type comes right after the target because the sources are variadic. The JSON library
    // builds on this header, so its members are looked up only where a caller, who includes
    // foundation/stdlib/JSON.h, names the type.
    template <class T, class Json = JSON>
    static std::optional<T> assign(
        const Any& target, As<T> type, const std::vector<const IZYLObject*>& sources)
    {
        return convertAssigned<T, Json>(assign(target, sources), type);
    }
    template <Decodable T, class Json = JSON>
    static std::optional<T> assign(
        const Any& target, Decode<T> type, const std::vector<const IZYLObject*>& sources)
    {
        return convertAssigned<T, Json>(assign(target, sources), type);
    }
    template <class T, class... S>
    static std::optional<T> assign(const Any& target, As<T> type, const rt::Ref<S>&... sources)
    {
        return assign(target, type,
            std::vector<const IZYLObject*> { static_cast<const IZYLObject*>(sources.get())... });
    }
    template <Decodable T, class... S>
    static std::optional<T> assign(const Any& target, Decode<T> type, const rt::Ref<S>&... sources)
    {
        return assign(target, type,
            std::vector<const IZYLObject*> { static_cast<const IZYLObject*>(sources.get())... });
    }
    // Nested maps with text keys become plain objects (deeply), lists are converted element by
    // element, platform null objects are left out; the answer is a dictionary value.
    static Any deepConvertMapToJSONObject(const Any& map);
    // Maps with text keys become plain objects, lists convert alike, platform null objects become
    // nothing, other elements stay; the answer is a list value.
    static Any deepMapArrayToJSONObject(const Any& list);

    // ---- runtime side ----
    rt::Ref<ZYLJSONObject> init();
    rt::Ref<ZYLJSONObject> initWithDictionary(rt::Ref<NSDictionary> map);
    rt::Ref<ZYLJSONObject> initWithDictionaryPosition(
        rt::Ref<NSDictionary> map, rt::Ref<ZYLSourceMapPosition> position, bool convert);
    rt::Ref<ZYLJSONObject> initWithValue(rt::Id value, rt::Ref<ZYLSourceMapPosition> position);
    // The visible map as a platform dictionary (the runtime's "__zylJsonObjectMap" and toMap).
    rt::Ref<NSDictionary> visibleMapObject() const;

private:
    template <class T, class Json, class Type>
    static std::optional<T> convertAssigned(rt::Ref<ZYLJSONObject> merged, Type type)
    {
        Any value { std::move(merged) };
        if (auto same = cast<T>(value))
            return same;
        auto text = Json::stringify(value);
        // The writer's answer for a value it cannot write is the empty text, which no parse takes.
        if (!text || text->empty())
            return std::nullopt;
        return Json::parse(*text, type);
    }

    void fill(const Any& map, rt::Ref<ZYLSourceMapPosition> position, bool deepConvert);
    // The value the key path leads to, or nothing.
    Any lookupPath(const String& path) const;

    // Builds the visible map of an object made over its full map alone; made objects may be read
    // from several threads at once.
    void makeVisibleMap() const;

    rt::Ref<ZYLSourceMapPosition> m_position;
    mutable Any m_visible;
    Any m_full;
    // False while the visible map is still to be made from the full one.
    mutable std::atomic<bool> m_visibleMade { true };
};

template <class T> std::optional<std::vector<T>> ZYLJSONObject::getArrayOf(const String& path) const
{
    auto elements = detail::listElements(lookupPath(path));
    if (!elements)
        return std::nullopt;
    std::vector<T> out;
    out.reserve(elements->size());
    if constexpr (std::is_same_v<T, rt::Ref<NSNumber>>) {
        if (elements->empty())
            return std::nullopt;
        for (auto& e : *elements) {
            auto n = detail::numberObjectOf(e);
            if (!n)
                return std::nullopt;
            out.push_back(std::move(n));
        }
    } else if constexpr (std::is_same_v<T, rt::Ref<ZYLJSONObject>>) {
        if (elements->empty())
            return std::nullopt;
        for (auto& e : *elements) {
            if (auto* o = dynamic_cast<ZYLJSONObject*>(e.objectPointer()))
                out.emplace_back(o);
            else if (detail::textKeyedEntries(e))
                out.push_back(rt::make<ZYLJSONObject>(e));
            else
                return std::nullopt;
        }
    } else if constexpr (std::is_same_v<T, Any>) {
        for (auto& e : *elements)
            out.push_back(detail::textKeyedEntries(e) ? Any(rt::make<ZYLJSONObject>(e)) : e);
    } else {
        for (auto& e : *elements) {
            auto typed = cast<T>(e);
            if (!typed)
                return std::nullopt;
            out.push_back(std::move(*typed));
        }
    }
    return out;
}

} // namespace zyl

// Members the script API adds to the platform's dictionary (the script's Map), ordered set (its
// Set) and boolean.
//
// A Map is a hash table held by value (`std::unordered_map`): assigning copies it, and iteration
// follows the table's storage order. `get`, `has`, `set` and `delete_` take one process-wide lock
// for their own lookup, store or removal and call no script code while holding it. A Set is one
// shared `NSMutableOrderedSet`: members are platform objects, equal by the platform's equality,
// kept in the order of first addition. `delete` is a C++ keyword, so that member is `delete_`.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/ZYLIterator.h"
#include "foundation/stdlib/NumberOperators.h"
#include "platform/base/NSSet.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zyl {

template <class K, class V, class Hash = std::hash<K>> using Map = std::unordered_map<K, V, Hash>;

// Text-keyed maps (and other unordered maps) cast entry by entry.
template <class K, class V, class H> struct Caster<std::unordered_map<K, V, H>> {
    static std::optional<std::unordered_map<K, V, H>> cast(const Any& value)
    {
        std::unordered_map<K, V, H> out;
        auto take = [&](const Any& key, const Any& item) {
            auto k = Caster<K>::cast(key);
            auto v = Caster<V>::cast(item);
            if (!k || !v)
                return false;
            out.insert_or_assign(std::move(*k), std::move(*v));
            return true;
        };
        if (auto* storage = value.dictionaryStorage()) {
            for (const auto& [key, item] : storage->entries)
                if (!take(key, item))
                    return std::nullopt;
            return out;
        }
        if (auto* object = value.object()) {
            auto entries = detail::entriesOfDictionaryObject(object->get());
            if (!entries)
                return std::nullopt;
            for (const auto& [key, item] : *entries)
                if (!take(key, item))
                    return std::nullopt;
            return out;
        }
        return std::nullopt;
    }
};

// The one lock of the Map members; not re-entrant.
std::mutex& lock();

// Dictionary.init(_:): pairs in order; a pair with fewer than two elements ends the construction,
// a pair whose key or value is of another type is skipped, a later equal key replaces.
template <class K, class V, class Hash = std::hash<K>>
Map<K, V, Hash> DictionaryInit(const std::vector<std::vector<Any>>& pairs)
{
    Map<K, V, Hash> map;
    for (const auto& pair : pairs) {
        if (pair.size() < 2)
            break;
        auto key = cast<K>(pair[0]);
        auto value = cast<V>(pair[1]);
        if (!key || !value)
            continue;
        map.insert_or_assign(std::move(*key), std::move(*value));
    }
    return map;
}

// Stores the value under the key; answers the map after the store.
template <class K, class V, class Hash, class KA, class VA>
Map<K, V, Hash>& set(Map<K, V, Hash>& map, KA&& key, VA&& value)
{
    std::lock_guard guard { lock() };
    map.insert_or_assign(K(std::forward<KA>(key)), V(std::forward<VA>(value)));
    return map;
}

// The stored value (which may itself be nothing), or nothing without an entry.
template <class K, class V, class Hash> std::optional<V> get(const Map<K, V, Hash>& map, const K& key)
{
    std::lock_guard guard { lock() };
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

template <class K, class V, class Hash> bool has(const Map<K, V, Hash>& map, const K& key)
{
    std::lock_guard guard { lock() };
    return map.find(key) != map.end();
}

// Answers whether an entry was removed.
template <class K, class V, class Hash> bool delete_(Map<K, V, Hash>& map, const K& key)
{
    std::lock_guard guard { lock() };
    return map.erase(key) != 0;
}

template <class K, class V, class Hash> void clear(Map<K, V, Hash>& map)
{
    Map<K, V, Hash> {}.swap(map);
}

template <class K, class V, class Hash> Int size(const Map<K, V, Hash>& map)
{
    return static_cast<Int>(map.size());
}

// Calls back with (value), (value, key) or (value, key, map) over a copy taken at the start.
template <class K, class V, class Hash, class Callback>
void forEach(const Map<K, V, Hash>& map, Callback&& callback)
{
    const Map<K, V, Hash> snapshot = map;
    for (const auto& [key, value] : snapshot) {
        if constexpr (std::is_invocable_v<Callback&, const V&, const K&, const Map<K, V, Hash>&>)
            callback(value, key, snapshot);
        else if constexpr (std::is_invocable_v<Callback&, const V&, const K&>)
            callback(value, key);
        else
            callback(value);
    }
}

// An entry as the map's value iterator answers it: [key, value].
using MapEntryArray = std::vector<std::optional<Any>>;

// Dictionary.valueIterator(): steps through a snapshot of the entries taken now, in storage order;
// after the end every step is done. Changes to the map later do not reach it.
template <class K, class V, class Hash>
rt::Ref<ZYLIterator<MapEntryArray>> valueIterator(const Map<K, V, Hash>& map)
{
    auto entries = std::make_shared<std::vector<MapEntryArray>>();
    entries->reserve(map.size());
    for (const auto& [key, value] : map)
        entries->push_back({ Any(key), Any(value) });
    auto position = std::make_shared<size_t>(0);
    return rt::make<ZYLIterator<MapEntryArray>>([entries, position]() {
        if (*position >= entries->size())
            return makeIteratorResult<MapEntryArray>(true);
        return makeIteratorResult<MapEntryArray>(false, (*entries)[(*position)++]);
    });
}

// The script's Set.
using OrderedSet = rt::Ref<NSMutableOrderedSet>;

// NSMutableOrderedSet.init(_:): the values in order, each kept once (the first of equal values).
OrderedSet NSMutableOrderedSetInit(const std::vector<Any>& values);
Number size(const OrderedSet& set);
void delete_(const OrderedSet& set, const Any& value);
void clear(const OrderedSet& set);
bool has(const OrderedSet& set, const Any& value);
// Calls back with (member), (member, member) or (member, member, set), over a snapshot so the
// callback may change the set.
void forEachMember(const OrderedSet& set,
    const std::function<void(const rt::Id&, const rt::Id&, const OrderedSet&)>& callback);
template <class Callback> void forEach(const OrderedSet& set, Callback&& callback)
{
    forEachMember(set, [&](const rt::Id& value, const rt::Id& key, const OrderedSet& owner) {
        if constexpr (std::is_invocable_v<Callback&, const rt::Id&, const rt::Id&, const OrderedSet&>)
            callback(value, key, owner);
        else if constexpr (std::is_invocable_v<Callback&, const rt::Id&, const rt::Id&>)
            callback(value, key);
        else
            callback(value);
    });
}

// Boolean members.
String toString(Bool value);
inline Bool valueOf(Bool value)
{
    return value;
}
// {"type": "boolean", "value": "true" or "false"}.
Any tologJSON(Bool value);

} // namespace zyl

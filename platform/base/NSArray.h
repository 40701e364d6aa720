// Ordered collections of objects, immutable and mutable. Elements are never nothing (the null
// object stands for a missing value); storing nothing raises, as on the platform.
#pragma once

#include "platform/runtime/Declare.h"

#include <initializer_list>
#include <vector>

class NSArray : public rt::Object {
    RT_CLASS(NSArray, rt::Object)
public:
    NSArray() = default;
    explicit NSArray(std::vector<rt::Id> items);
    static rt::Ref<NSArray> array(std::initializer_list<rt::Id> items);

    size_t count() const { return m_items.size(); }
    // Raises NSRangeException past the end.
    rt::Id objectAtIndex(size_t index) const;
    // Nothing past the end.
    rt::Id objectAtIndexOrNil(size_t index) const
    {
        return index < m_items.size() ? m_items[index] : nullptr;
    }
    const std::vector<rt::Id>& items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    bool containsObject(const rt::Object* object) const;

    virtual bool isMutable() const { return false; }
    rt::Ref<NSArray> copy() const;
    rt::Ref<class NSMutableArray> mutableCopy() const;

    size_t hash() const override { return m_items.size(); }
    bool isEqual(const rt::Object* other) const override;
    std::string describe() const override;

protected:
    std::vector<rt::Id> m_items;
};

class NSMutableArray final : public NSArray {
    RT_CLASS(NSMutableArray, NSArray)
public:
    using NSArray::NSArray;
    static rt::Ref<NSMutableArray> array() { return rt::make<NSMutableArray>(); }

    bool isMutable() const override { return true; }
    // Each raises NSInvalidArgumentException for nothing and NSRangeException for a bad index.
    void addObject(rt::Id object);
    void insertObject(rt::Id object, size_t index);
    void replaceObjectAtIndex(size_t index, rt::Id object);
    void removeObjectAtIndex(size_t index);
    void removeLastObject();
    void removeAllObjects() { m_items.clear(); }
    void removeObject(const rt::Object* object);
};

// Lists of objects bind directly: a method taking one reads the NSArray it is given, leaving out
// elements of another class (nil or anything that is not an array reads as no list, and as nothing
// for an optional list); one answering a list answers a new NSArray of its elements.
template <class T> struct rt::Encode<std::vector<rt::Ref<T>>> {
    using Storage = Object*;
    static std::string text() { return "@\"NSArray\""; }
    static bool readable(void* slot) { return dynamic_cast<const NSArray*>(*static_cast<Object**>(slot)); }
    static std::vector<rt::Ref<T>> load(void* slot)
    {
        std::vector<rt::Ref<T>> out;
        if (const auto* array = dynamic_cast<const NSArray*>(*static_cast<Object**>(slot))) {
            for (const auto& item : array->items())
                if (auto* element = detail::castSlotObject<T>(item.get()))
                    out.emplace_back(element);
        }
        return out;
    }
    static void store(void* slot, const std::vector<rt::Ref<T>>& value)
    {
        std::vector<rt::Id> items;
        items.reserve(value.size());
        for (const auto& element : value)
            if (element)
                items.emplace_back(element);
        *static_cast<Object**>(slot) = rt::make<NSArray>(std::move(items)).leakRef();
    }
};

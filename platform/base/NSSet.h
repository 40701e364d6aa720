// Collections of distinct objects: sets (NSSet, NSMutableSet) and ordered sets (NSOrderedSet,
// NSMutableOrderedSet, the form a script's Set takes). Members compare by hash and isEqual, as
// dictionary keys do, and mutable texts are copied on the way in so a later change cannot corrupt
// the index. Both kinds keep insertion order: ordered sets by contract, sets so that iteration and
// descriptions are deterministic. Members are never nothing; adding nothing raises, as on the
// platform.
#pragma once

#include "platform/runtime/Declare.h"

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

class NSArray;

// The index answered for an object that is not there.
inline constexpr unsigned long long NSNotFound = 0x7fffffffffffffffULL;

// Named from the top (::detail) below: sources that use namespace zyl also see zyl::detail.
namespace detail {

// Distinct members in insertion order with a hash index over them.
class MemberList final {
public:
    const std::vector<rt::Id>& items() const { return m_items; }
    size_t size() const { return m_items.size(); }
    // The position of an equal member, or NSNotFound.
    size_t find(const rt::Object* object) const;
    // False (and nothing changed) when an equal member is already there.
    bool insert(rt::Id object, size_t position);
    bool append(rt::Id object) { return insert(std::move(object), m_items.size()); }
    bool erase(const rt::Object* object);
    void eraseAt(size_t position);
    void clear();

private:
    struct Hash {
        size_t operator()(const rt::Object* key) const { return key->hash(); }
    };
    struct Equal {
        bool operator()(const rt::Object* a, const rt::Object* b) const { return a == b || a->isEqual(b); }
    };
    void reindexFrom(size_t position);

    std::vector<rt::Id> m_items;
    std::unordered_map<const rt::Object*, size_t, Hash, Equal> m_index;
};

} // namespace detail

class NSSet : public rt::Object {
    RT_CLASS(NSSet, rt::Object)
public:
    NSSet() = default;
    // Later duplicates of a member are dropped; raises NSInvalidArgumentException for nothing.
    explicit NSSet(std::vector<rt::Id> objects);
    static rt::Ref<NSSet> set(std::initializer_list<rt::Id> objects);
    // Nothing gives the empty set.
    static rt::Ref<NSSet> setWithArray(const NSArray* array);

    size_t count() const { return m_members.size(); }
    bool containsObject(const rt::Object* object) const;
    // The stored member equal to `object`, or nothing.
    rt::Id member(const rt::Object* object) const;
    // The first member, or nothing for the empty set.
    rt::Id anyObject() const;
    const std::vector<rt::Id>& items() const { return m_members.items(); }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    rt::Ref<NSArray> allObjects() const;
    bool isSubsetOfSet(const NSSet* other) const;
    bool intersectsSet(const NSSet* other) const;

    virtual bool isMutable() const { return false; }
    rt::Ref<NSSet> copy() const;
    rt::Ref<class NSMutableSet> mutableCopy() const;

    size_t hash() const override { return count(); }
    // Equal when both hold equal members, whatever their order.
    bool isEqual(const rt::Object* other) const override;
    // "{(\n    a,\n    b\n)}"
    std::string describe() const override { return describe(0); }
    // The description as an element nested at `level` inside another description.
    std::string describe(unsigned level) const;

protected:
    ::detail::MemberList m_members;
};

class NSMutableSet final : public NSSet {
    RT_CLASS(NSMutableSet, NSSet)
public:
    using NSSet::NSSet;
    static rt::Ref<NSMutableSet> set(std::initializer_list<rt::Id> objects = {})
    {
        return rt::make<NSMutableSet>(std::vector<rt::Id>(objects));
    }

    bool isMutable() const override { return true; }
    // Raises NSInvalidArgumentException for nothing; an equal member already there stays.
    void addObject(rt::Id object);
    void addObjectsFromArray(const NSArray* array);
    void removeObject(const rt::Object* object);
    void removeAllObjects() { m_members.clear(); }
    void unionSet(const NSSet* other);
    void minusSet(const NSSet* other);
    void intersectSet(const NSSet* other);
};

class NSOrderedSet : public rt::Object {
    RT_CLASS(NSOrderedSet, rt::Object)
public:
    NSOrderedSet() = default;
    // Later duplicates of a member are dropped; raises NSInvalidArgumentException for nothing.
    explicit NSOrderedSet(std::vector<rt::Id> objects);
    static rt::Ref<NSOrderedSet> orderedSet(std::initializer_list<rt::Id> objects);
    // Nothing gives the empty ordered set.
    static rt::Ref<NSOrderedSet> orderedSetWithArray(const NSArray* array);

    size_t count() const { return m_members.size(); }
    // Raises NSRangeException past the end.
    rt::Id objectAtIndex(size_t index) const;
    // NSNotFound when no member is equal to `object`.
    size_t indexOfObject(const rt::Object* object) const;
    bool containsObject(const rt::Object* object) const { return indexOfObject(object) != NSNotFound; }
    rt::Id firstObject() const;
    rt::Id lastObject() const;
    const std::vector<rt::Id>& items() const { return m_members.items(); }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    // The members in order, as an array.
    rt::Ref<NSArray> array() const;
    // The members as a set, in the same order.
    rt::Ref<NSSet> set() const;

    virtual bool isMutable() const { return false; }
    rt::Ref<NSOrderedSet> copy() const;
    rt::Ref<class NSMutableOrderedSet> mutableCopy() const;

    size_t hash() const override { return count(); }
    // Equal when both hold equal members in the same order.
    bool isEqual(const rt::Object* other) const override;
    // "{(\n    a\n)}"
    std::string describe() const override { return describe(0); }
    std::string describe(unsigned level) const;

protected:
    ::detail::MemberList m_members;
};

class NSMutableOrderedSet final : public NSOrderedSet {
    RT_CLASS(NSMutableOrderedSet, NSOrderedSet)
public:
    using NSOrderedSet::NSOrderedSet;
    static rt::Ref<NSMutableOrderedSet> orderedSet(std::initializer_list<rt::Id> objects = {})
    {
        return rt::make<NSMutableOrderedSet>(std::vector<rt::Id>(objects));
    }

    bool isMutable() const override { return true; }
    // Raises NSInvalidArgumentException for nothing; an equal member already there keeps its place.
    void addObject(rt::Id object);
    void addObjectsFromArray(const NSArray* array);
    // Raises NSInvalidArgumentException for nothing and NSRangeException past the end; an equal
    // member already there keeps its place.
    void insertObject(rt::Id object, size_t index);
    void removeObject(const rt::Object* object);
    // Raises NSRangeException past the end.
    void removeObjectAtIndex(size_t index);
    void removeAllObjects() { m_members.clear(); }
};

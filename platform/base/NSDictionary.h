// Maps from keys to objects, immutable and mutable. Keys compare by hash and isEqual; text keys are
// copied so a later change to a mutable text cannot corrupt the map. Iteration follows insertion
// order, which keeps tests and descriptions deterministic.
#pragma once

#include "platform/runtime/Declare.h"

#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class NSArray;
class NSString;

class NSDictionary : public rt::Object {
    RT_CLASS(NSDictionary, rt::Object)
public:
    using Entry = std::pair<rt::Id, rt::Id>;
    NSDictionary() = default;
    explicit NSDictionary(std::vector<Entry> entries);
    static rt::Ref<NSDictionary> dictionary(std::initializer_list<Entry> entries);

    size_t count() const { return m_entries.size(); }
    rt::Id objectForKey(const rt::Object* key) const;
    // Shorthand for text keys given as UTF-8.
    rt::Id objectForKey(std::string_view key) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    rt::Ref<NSArray> allKeys() const;
    rt::Ref<NSArray> allValues() const;

    virtual bool isMutable() const { return false; }
    rt::Ref<NSDictionary> copy() const;
    rt::Ref<class NSMutableDictionary> mutableCopy() const;

    size_t hash() const override { return m_entries.size(); }
    bool isEqual(const rt::Object* other) const override;
    std::string describe() const override;

protected:
    // A text key may also be looked for by its characters, without making a text object: a text's
    // hash is the standard hash of its UTF-16 units.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const rt::Object* key) const { return key->hash(); }
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view> {}(text); }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const rt::Object* a, const rt::Object* b) const { return a == b || a->isEqual(b); }
        bool operator()(const rt::Object* key, std::u16string_view text) const;
        bool operator()(std::u16string_view text, const rt::Object* key) const { return (*this)(key, text); }
    };
    void set(rt::Id key, rt::Id value);
    bool remove(const rt::Object* key);

    std::vector<Entry> m_entries;
    std::unordered_map<const rt::Object*, size_t, KeyHash, KeyEqual> m_index;
};

class NSMutableDictionary final : public NSDictionary {
    RT_CLASS(NSMutableDictionary, NSDictionary)
public:
    using NSDictionary::NSDictionary;
    static rt::Ref<NSMutableDictionary> dictionary() { return rt::make<NSMutableDictionary>(); }

    bool isMutable() const override { return true; }
    // Raises NSInvalidArgumentException for a nothing key or value.
    void setObject(rt::Id object, rt::Id key);
    void setObject(rt::Id object, std::string_view key);
    // A nothing value removes the key (the platform's setValue:forKey: on dictionaries).
    void setValue(rt::Id value, rt::Id key);
    void removeObjectForKey(const rt::Object* key);
    void removeAllObjects();
    void addEntriesFromDictionary(const NSDictionary* other);
};

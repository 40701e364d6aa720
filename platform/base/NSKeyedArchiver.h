// Keyed archives: an object graph written as a binary property list in the platform's layout, and
// read back.
//
//     { "$archiver" = "NSKeyedArchiver"; "$version" = 100000;
//       "$top" = { "root" = UID 1; ... };
//       "$objects" = ( "$null", <object 1>, <object 2>, ... ) }
//
// Objects (and equal texts) are stored once each in "$objects" and referred to by UID (UID 0 is
// nothing). Texts, numbers (booleans, integers, reals) and data are stored as they are; every other
// object is a dictionary of its keyed values with "$class" referring to a class description
// { "$classname" = "NSMutableArray"; "$classes" = ("NSMutableArray", "NSArray", "NSObject") }.
// Containers keep their members under "NS.objects" (and dictionaries their keys under "NS.keys"),
// mutable texts and data their contents inline under "NS.string" and "NS.data", dates their
// seconds since 2001 under "NS.time", URLs their text under "NS.relative", values of plain number
// structures their type under "NS.objctype" and their bytes under "NS.bytes". Any other object
// writes itself through `encodeWithCoder:` and is read back through `initWithCoder:` on a new
// instance of its class.
// Scalars are stored inline in the dictionary of the object being coded. A key the coder's own
// layout reserves ("$class") is written with one more "$" in front.
//
// Reading trusts nothing: a file that is no keyed archive, a reference out of range or to the
// wrong kind of object, a class nobody registered or that does not read itself, nesting deeper than
// kMaxDepth and a reference back to an object still being read (a cycle) all answer nothing for the
// object concerned; a container one of whose members answers nothing answers nothing itself. No
// input raises or crashes.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSArray;
class NSData;
class NSDictionary;
class NSMutableArray;
class NSMutableDictionary;

// The abstract coder handed to encodeWithCoder: and initWithCoder:.
class NSCoder : public rt::Object {
    RT_CLASS(NSCoder, rt::Object)
public:
    // Keyed coders only: answers true.
    bool allowsKeyedCoding() const { return true; }
};

class NSKeyedArchiver final : public NSCoder {
    RT_CLASS(NSKeyedArchiver, NSCoder)
public:
    // How deep objects may nest inside objects, writing and reading.
    static constexpr unsigned kMaxDepth = 256;

    NSKeyedArchiver();
    ~NSKeyedArchiver() override;

    // The archive of `root` under the top key "root"; nothing when some object in the graph cannot
    // be archived (it neither is a value the archive stores nor answers encodeWithCoder:, it raised,
    // or the graph nests deeper than kMaxDepth).
    static rt::Ref<NSData> archivedDataWithRootObject(const rt::Object* root);

    // At the top level these write into "$top"; inside encodeWithCoder: into the object being
    // written. Nothing is stored as UID 0.
    void encodeObject(const rt::Object* object, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeInt32(int value, std::string_view key);
    void encodeInt64(long long value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    // The archive so far (finishing it); nothing once encoding failed.
    rt::Ref<NSData> encodedData();
    bool failed() const { return m_failed; }

    // What the value classes write about themselves: a property-list value kept in the object's
    // own dictionary, and a list of references.
    void encodeInline(rt::Id value, std::string_view key);
    void encodeObjectList(const std::vector<rt::Id>& objects, std::string_view key);

private:
    uint64_t reference(const rt::Object* object);
    uint64_t classReference(const rt::Class* cls);
    void write(std::string_view key, rt::Id value);

    rt::Ref<NSMutableArray> m_objects;
    rt::Ref<NSMutableDictionary> m_top;
    NSMutableDictionary* m_current { nullptr };
    std::unordered_map<const rt::Object*, uint64_t> m_uids;
    std::vector<rt::Id> m_kept; // keeps the addresses in m_uids unique
    std::unordered_map<std::u16string, uint64_t> m_texts;
    std::unordered_map<std::string, uint64_t> m_classUids;
    unsigned m_depth { 0 };
    bool m_failed { false };
};

class NSKeyedUnarchiver final : public NSCoder {
    RT_CLASS(NSKeyedUnarchiver, NSCoder)
public:
    NSKeyedUnarchiver();
    ~NSKeyedUnarchiver() override;

    // A reader of the archive, or nothing when the bytes are no keyed archive.
    static rt::Ref<NSKeyedUnarchiver> unarchiverWithBytes(std::span<const uint8_t> bytes);
    static rt::Ref<NSKeyedUnarchiver> unarchiverForReadingWithData(const NSData* data);
    // The object under the top key "root", or nothing.
    static rt::Id unarchiveObjectWithBytes(std::span<const uint8_t> bytes);
    static rt::Id unarchiveObjectWithData(const NSData* data);

    // At the top level these read "$top"; inside initWithCoder: the object being read. A key that
    // is missing or holds the wrong kind of value reads as nothing, false or 0.
    rt::Id decodeObject(std::string_view key);
    // The object when it is of `cls` (or a subclass), else nothing.
    rt::Id decodeObjectOfClass(rt::Class* cls, std::string_view key);
    bool decodeBool(std::string_view key);
    int decodeInt32(std::string_view key);
    long long decodeInt64(std::string_view key);
    float decodeFloat(std::string_view key);
    double decodeDouble(std::string_view key);
    bool containsValueForKey(std::string_view key);

    // The members a value class reads (nothing when one of them reads as nothing).
    bool decodeObjectList(std::string_view key, std::vector<rt::Id>& out);

private:
    enum class State : uint8_t { Unread, Reading, Read };
    rt::Id raw(std::string_view key) const;
    // The index of the object a reference names; 0 ("$null") for anything that names none.
    size_t objectIndex(const rt::Object* reference) const;
    rt::Id object(const rt::Object* reference);
    rt::Id build(const NSDictionary& record);

    rt::Ref<NSArray> m_objects;
    rt::Ref<NSDictionary> m_top;
    const NSDictionary* m_current { nullptr };
    std::vector<State> m_state;
    std::vector<rt::Id> m_cache;
    unsigned m_depth { 0 };
};

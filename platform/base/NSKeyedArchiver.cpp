#include "platform/base/NSKeyedArchiver.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/base/PropertyList.h"
#include "platform/runtime/Encoding.h"
#include "platform/runtime/Message.h"

#include <cmath>

namespace {

constexpr std::string_view kArchiveUidKey = "CF$UID";
constexpr long long kArchiveVersion = 100000;

rt::Id uidReference(uint64_t uid)
{
    return NSDictionary::dictionary(
        { { NSString::string(kArchiveUidKey), NSNumber::numberWithUnsignedLongLong(uid) } });
}

// The keys "$class" and the like belong to the layout; a coded key that starts with "$" gets one
// more in front, so no key of an object can take the place of its class.
std::string archivedKey(std::string_view key)
{
    return key.starts_with('$') ? "$" + std::string(key) : std::string(key);
}

// A value whose bytes mean the same in any process: numbers, and structures of numbers (pointers,
// objects, selectors and C strings would be addresses).
bool isPlainNumberEncoding(std::string_view encoding)
{
    if (encoding.empty())
        return false;
    for (size_t i = 0; i < encoding.size(); ++i) {
        char c = encoding[i];
        if (c == '{') {
            size_t equals = encoding.find('=', i);
            if (equals == std::string_view::npos)
                return false;
            i = equals;
        } else if (std::string_view("cCsSiIlLqQfdB}").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

template <class T> const T* keyedAs(const rt::Object* object)
{
    return dynamic_cast<const T*>(object);
}

// What the value classes write about themselves (their encodeWithCoder:). Texts, numbers and data
// also stand alone in "$objects"; these keys serve their mutable forms and direct calls.
void encodeValueObject(rt::Object* self, NSCoder* coder)
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    if (auto* text = keyedAs<NSString>(self)) {
        archiver->encodeInline(NSString::stringWithUTF16(text->utf16()), "NS.string");
    } else if (auto* number = keyedAs<NSNumber>(self)) {
        archiver->encodeObject(number, "NS.number");
    } else if (auto* data = keyedAs<NSData>(self)) {
        archiver->encodeInline(NSData::dataWithBytes(data->bytes()), "NS.data");
    } else if (auto* date = keyedAs<NSDate>(self)) {
        archiver->encodeDouble(date->timeIntervalSinceReferenceDate(), "NS.time");
    } else if (auto* url = keyedAs<NSURL>(self)) {
        archiver->encodeObject(nullptr, "NS.base");
        archiver->encodeObject(NSString::string(url->absoluteString()).get(), "NS.relative");
    } else if (auto* value = keyedAs<NSValue>(self)) {
        if (!isPlainNumberEncoding(value->encoding()))
            return;
        archiver->encodeObject(NSString::string(value->encoding()).get(), "NS.objctype");
        auto bytes = value->bytes();
        archiver->encodeObject(
            NSData::dataWithBytes({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() }).get(),
            "NS.bytes");
    } else if (auto* array = keyedAs<NSArray>(self)) {
        archiver->encodeObjectList(array->items(), "NS.objects");
    } else if (auto* set = keyedAs<NSSet>(self)) {
        archiver->encodeObjectList(set->items(), "NS.objects");
    } else if (auto* dictionary = keyedAs<NSDictionary>(self)) {
        std::vector<rt::Id> keys, values;
        for (auto& [key, value] : dictionary->entries()) {
            keys.push_back(key);
            values.push_back(value);
        }
        archiver->encodeObjectList(keys, "NS.keys");
        archiver->encodeObjectList(values, "NS.objects");
    }
}

bool isArchivedValueClass(const rt::Object* object)
{
    return keyedAs<NSString>(object) || keyedAs<NSNumber>(object) || keyedAs<NSData>(object)
        || keyedAs<NSDate>(object) || keyedAs<NSURL>(object) || keyedAs<NSValue>(object)
        || keyedAs<NSArray>(object) || keyedAs<NSSet>(object) || keyedAs<NSDictionary>(object)
        || isNull(object);
}

// Stored as they are in "$objects": immutable texts and data, and numbers.
bool isStoredPlain(const rt::Object* object)
{
    if (auto* text = keyedAs<NSString>(object))
        return !text->isMutable();
    if (auto* data = keyedAs<NSData>(object))
        return !data->isMutable();
    return keyedAs<NSNumber>(object) != nullptr;
}

} // namespace

// ---- Writing ---------------------------------------------------------------------------------------

NSKeyedArchiver::NSKeyedArchiver()
    : m_objects { NSMutableArray::array() }
    , m_top { NSMutableDictionary::dictionary() }
    , m_current { m_top.get() }
{
    m_objects->addObject(NSString::string("$null"));
}

NSKeyedArchiver::~NSKeyedArchiver() = default;

void NSKeyedArchiver::write(std::string_view key, rt::Id value)
{
    m_current->setObject(std::move(value), archivedKey(key));
}

uint64_t NSKeyedArchiver::classReference(const rt::Class* cls)
{
    if (auto found = m_classUids.find(cls->name()); found != m_classUids.end())
        return found->second;
    auto chain = NSMutableArray::array();
    for (const rt::Class* level = cls; level; level = level->superclass())
        chain->addObject(NSString::string(level->name()));
    uint64_t uid = m_objects->count();
    m_objects->addObject(
        NSDictionary::dictionary({ { NSString::string("$classname"), NSString::string(cls->name()) },
            { NSString::string("$classes"), chain } }));
    m_classUids.emplace(cls->name(), uid);
    return uid;
}

uint64_t NSKeyedArchiver::reference(const rt::Object* object)
{
    if (!object || m_failed)
        return 0;
    if (auto found = m_uids.find(object); found != m_uids.end())
        return found->second;
    uint64_t uid = m_objects->count();
    if (isStoredPlain(object)) {
        // Equal texts are one object of the archive, as they are one object of a property list.
        auto* text = keyedAs<NSString>(object);
        if (text) {
            if (auto found = m_texts.find(text->utf16()); found != m_texts.end())
                return found->second;
            m_texts.emplace(text->utf16(), uid);
        }
        m_objects->addObject(rt::Id(const_cast<rt::Object*>(object)));
        m_uids.emplace(object, uid);
        m_kept.emplace_back(const_cast<rt::Object*>(object));
        return uid;
    }
    bool valueClass = isArchivedValueClass(object);
    rt::SEL encodeSelector = rt::sel("encodeWithCoder:");
    auto* value = keyedAs<NSValue>(object);
    if (m_depth >= kMaxDepth || (!valueClass && !rt::respondsTo(object, encodeSelector))
        || (value && !isPlainNumberEncoding(value->encoding()))) {
        m_failed = true;
        return 0;
    }
    // Registered before its contents are written, so a reference back to it (a cycle) is a UID.
    auto record = NSMutableDictionary::dictionary();
    m_objects->addObject(record);
    m_uids.emplace(object, uid);
    m_kept.emplace_back(const_cast<rt::Object*>(object));
    record->setObject(uidReference(classReference(object->isa()->instanceSide())), "$class");
    NSMutableDictionary* outer = m_current;
    m_current = record.get();
    ++m_depth;
    try {
        if (valueClass)
            encodeValueObject(const_cast<rt::Object*>(object), this);
        else
            rt::send<void>(object, encodeSelector, static_cast<NSCoder*>(this));
    } catch (const rt::Exception&) {
        m_failed = true;
    }
    --m_depth;
    m_current = outer;
    return m_failed ? 0 : uid;
}

void NSKeyedArchiver::encodeObject(const rt::Object* object, std::string_view key)
{
    write(key, uidReference(reference(object)));
}

void NSKeyedArchiver::encodeObjectList(const std::vector<rt::Id>& objects, std::string_view key)
{
    std::vector<rt::Id> references;
    references.reserve(objects.size());
    for (auto& object : objects)
        references.push_back(uidReference(reference(object.get())));
    write(key, rt::make<NSArray>(std::move(references)));
}

void NSKeyedArchiver::encodeInline(rt::Id value, std::string_view key)
{
    write(key, std::move(value));
}

void NSKeyedArchiver::encodeBool(bool value, std::string_view key)
{
    write(key, NSNumber::numberWithBool(value));
}

void NSKeyedArchiver::encodeInt32(int value, std::string_view key)
{
    write(key, NSNumber::numberWithInt(value));
}

void NSKeyedArchiver::encodeInt64(long long value, std::string_view key)
{
    write(key, NSNumber::numberWithLongLong(value));
}

void NSKeyedArchiver::encodeFloat(float value, std::string_view key)
{
    write(key, NSNumber::numberWithDouble(value));
}

void NSKeyedArchiver::encodeDouble(double value, std::string_view key)
{
    write(key, NSNumber::numberWithDouble(value));
}

rt::Ref<NSData> NSKeyedArchiver::encodedData()
{
    if (m_failed)
        return nullptr;
    auto archive = NSDictionary::dictionary({
        { NSString::string("$archiver"), NSString::string("NSKeyedArchiver") },
        { NSString::string("$version"), NSNumber::numberWithLongLong(kArchiveVersion) },
        { NSString::string("$top"), m_top },
        { NSString::string("$objects"), m_objects },
    });
    return NSPropertyListSerialization::dataWithPropertyList(archive.get(), NSPropertyListBinaryFormat_v1_0);
}

rt::Ref<NSData> NSKeyedArchiver::archivedDataWithRootObject(const rt::Object* root)
{
    auto archiver = rt::make<NSKeyedArchiver>();
    archiver->encodeObject(root, "root");
    return archiver->encodedData();
}

// ---- Reading ---------------------------------------------------------------------------------------

NSKeyedUnarchiver::NSKeyedUnarchiver() = default;
NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

rt::Ref<NSKeyedUnarchiver> NSKeyedUnarchiver::unarchiverWithBytes(std::span<const uint8_t> bytes)
{
    auto archive = rt::dynamicCast<NSDictionary>(
        NSPropertyListSerialization::propertyListWithBytes(bytes, NSPropertyListImmutable));
    if (!archive)
        return nullptr;
    auto archiver = rt::dynamicCast<NSString>(archive->objectForKey("$archiver"));
    auto objects = rt::dynamicCast<NSArray>(archive->objectForKey("$objects"));
    auto top = rt::dynamicCast<NSDictionary>(archive->objectForKey("$top"));
    if (!archiver || archiver->utf8() != "NSKeyedArchiver" || !objects || !top)
        return nullptr;
    auto reader = rt::make<NSKeyedUnarchiver>();
    reader->m_objects = objects;
    reader->m_top = top;
    reader->m_current = top.get();
    reader->m_state.assign(objects->count(), State::Unread);
    reader->m_cache.resize(objects->count());
    return reader;
}

rt::Ref<NSKeyedUnarchiver> NSKeyedUnarchiver::unarchiverForReadingWithData(const NSData* data)
{
    return data ? unarchiverWithBytes(data->bytes()) : nullptr;
}

rt::Id NSKeyedUnarchiver::unarchiveObjectWithBytes(std::span<const uint8_t> bytes)
{
    auto reader = unarchiverWithBytes(bytes);
    return reader ? reader->decodeObject("root") : nullptr;
}

rt::Id NSKeyedUnarchiver::unarchiveObjectWithData(const NSData* data)
{
    return data ? unarchiveObjectWithBytes(data->bytes()) : nullptr;
}

rt::Id NSKeyedUnarchiver::raw(std::string_view key) const
{
    return m_current ? m_current->objectForKey(archivedKey(key)) : nullptr;
}

bool NSKeyedUnarchiver::containsValueForKey(std::string_view key)
{
    return raw(key) != nullptr;
}

rt::Id NSKeyedUnarchiver::decodeObject(std::string_view key)
{
    auto reference = raw(key);
    return reference ? object(reference.get()) : nullptr;
}

rt::Id NSKeyedUnarchiver::decodeObjectOfClass(rt::Class* cls, std::string_view key)
{
    rt::Id decoded = decodeObject(key);
    if (!decoded || !cls || !decoded->isa()->isSubclassOf(cls->instanceSide()))
        return nullptr;
    return decoded;
}

namespace {

const NSNumber* keyedNumber(const rt::Id& value)
{
    return dynamic_cast<const NSNumber*>(value.get());
}

} // namespace

bool NSKeyedUnarchiver::decodeBool(std::string_view key)
{
    auto value = raw(key);
    auto* number = keyedNumber(value);
    return number && number->boolValue();
}

int NSKeyedUnarchiver::decodeInt32(std::string_view key)
{
    auto value = raw(key);
    auto* number = keyedNumber(value);
    return number ? number->intValue() : 0;
}

long long NSKeyedUnarchiver::decodeInt64(std::string_view key)
{
    auto value = raw(key);
    auto* number = keyedNumber(value);
    return number ? number->longLongValue() : 0;
}

float NSKeyedUnarchiver::decodeFloat(std::string_view key)
{
    auto value = raw(key);
    auto* number = keyedNumber(value);
    return number ? number->floatValue() : 0;
}

double NSKeyedUnarchiver::decodeDouble(std::string_view key)
{
    auto value = raw(key);
    auto* number = keyedNumber(value);
    return number ? number->doubleValue() : 0;
}

bool NSKeyedUnarchiver::decodeObjectList(std::string_view key, std::vector<rt::Id>& out)
{
    auto list = rt::dynamicCast<NSArray>(raw(key));
    if (!list)
        return false;
    out.clear();
    out.reserve(list->count());
    for (auto& reference : list->items()) {
        rt::Id member = object(reference.get());
        if (!member)
            return false;
        out.push_back(std::move(member));
    }
    return true;
}

size_t NSKeyedUnarchiver::objectIndex(const rt::Object* reference) const
{
    auto* uidRecord = keyedAs<NSDictionary>(reference);
    if (!uidRecord || uidRecord->count() != 1)
        return 0;
    auto* number = keyedNumber(uidRecord->objectForKey(kArchiveUidKey));
    if (!number || number->isFloatingPoint() || number->isBoolean() || number->longLongValue() <= 0
        || static_cast<unsigned long long>(number->longLongValue()) >= m_objects->count())
        return 0;
    return static_cast<size_t>(number->longLongValue());
}

rt::Id NSKeyedUnarchiver::object(const rt::Object* reference)
{
    size_t uid = objectIndex(reference);
    if (!uid)
        return nullptr;
    switch (m_state[uid]) {
    case State::Read:
        return m_cache[uid];
    case State::Reading:
        return nullptr; // a reference back to an object being read
    case State::Unread:
        break;
    }
    const rt::Id& stored = m_objects->items()[uid];
    rt::Id result;
    if (keyedAs<NSString>(stored.get()) || keyedAs<NSNumber>(stored.get()) || keyedAs<NSData>(stored.get()))
        result = stored;
    else if (auto* record = keyedAs<NSDictionary>(stored.get());
             record && m_depth < NSKeyedArchiver::kMaxDepth) {
        m_state[uid] = State::Reading;
        const NSDictionary* outer = m_current;
        m_current = record;
        ++m_depth;
        result = build(*record);
        --m_depth;
        m_current = outer;
    }
    // A record that could not be read stays unreadable: reading it again would cost as much.
    m_state[uid] = State::Read;
    m_cache[uid] = result;
    return result;
}

namespace {

enum class ArchivedKind {
    Array,
    MutableArray,
    Dictionary,
    MutableDictionary,
    Set,
    MutableSet,
    String,
    MutableString,
    Data,
    MutableData,
    Number,
    Date,
    URL,
    Null,
    Value,
    Other
};

ArchivedKind archivedKindOfName(std::string_view name)
{
    static const std::unordered_map<std::string_view, ArchivedKind> kinds = {
        { "NSArray", ArchivedKind::Array },
        { "NSMutableArray", ArchivedKind::MutableArray },
        { "NSDictionary", ArchivedKind::Dictionary },
        { "NSMutableDictionary", ArchivedKind::MutableDictionary },
        { "NSSet", ArchivedKind::Set },
        { "NSMutableSet", ArchivedKind::MutableSet },
        { "NSString", ArchivedKind::String },
        { "NSMutableString", ArchivedKind::MutableString },
        { "NSData", ArchivedKind::Data },
        { "NSMutableData", ArchivedKind::MutableData },
        { "NSNumber", ArchivedKind::Number },
        { "NSDate", ArchivedKind::Date },
        { "NSURL", ArchivedKind::URL },
        { "NSNull", ArchivedKind::Null },
        { "NSValue", ArchivedKind::Value },
    };
    auto found = kinds.find(name);
    return found == kinds.end() ? ArchivedKind::Other : found->second;
}

} // namespace

rt::Id NSKeyedUnarchiver::build(const NSDictionary& record)
{
    // The class: its own name first, then the names it says it descends from.
    size_t classIndex = objectIndex(record.objectForKey("$class").get());
    auto* description = classIndex ? keyedAs<NSDictionary>(m_objects->items()[classIndex].get()) : nullptr;
    if (!description)
        return nullptr;
    std::vector<std::string> names;
    if (auto* name = keyedAs<NSString>(description->objectForKey("$classname").get()))
        names.push_back(name->utf8());
    if (auto* chain = keyedAs<NSArray>(description->objectForKey("$classes").get()))
        for (auto& item : chain->items())
            if (auto* name = keyedAs<NSString>(item.get()))
                names.push_back(name->utf8());

    rt::SEL initSelector = rt::sel("initWithCoder:");
    for (auto& name : names) {
        ArchivedKind kind = archivedKindOfName(name);
        std::vector<rt::Id> members, keys;
        switch (kind) {
        case ArchivedKind::Array:
        case ArchivedKind::MutableArray:
            if (!decodeObjectList("NS.objects", members))
                return nullptr;
            if (kind == ArchivedKind::MutableArray)
                return rt::make<NSMutableArray>(std::move(members));
            return rt::make<NSArray>(std::move(members));
        case ArchivedKind::Set:
        case ArchivedKind::MutableSet:
            if (!decodeObjectList("NS.objects", members))
                return nullptr;
            if (kind == ArchivedKind::MutableSet)
                return rt::make<NSMutableSet>(std::move(members));
            return rt::make<NSSet>(std::move(members));
        case ArchivedKind::Dictionary:
        case ArchivedKind::MutableDictionary: {
            if (!decodeObjectList("NS.keys", keys) || !decodeObjectList("NS.objects", members)
                || keys.size() != members.size())
                return nullptr;
            std::vector<NSDictionary::Entry> entries;
            entries.reserve(keys.size());
            for (size_t i = 0; i < keys.size(); ++i)
                entries.emplace_back(std::move(keys[i]), std::move(members[i]));
            if (kind == ArchivedKind::MutableDictionary)
                return rt::make<NSMutableDictionary>(std::move(entries));
            return rt::make<NSDictionary>(std::move(entries));
        }
        case ArchivedKind::String:
        case ArchivedKind::MutableString: {
            auto text = rt::dynamicCast<NSString>(raw("NS.string"));
            if (!text)
                text = rt::dynamicCast<NSString>(decodeObject("NS.string"));
            if (!text)
                return nullptr;
            if (kind == ArchivedKind::MutableString)
                return rt::make<NSMutableString>(text->utf16());
            return rt::make<NSString>(text->utf16());
        }
        case ArchivedKind::Data:
        case ArchivedKind::MutableData: {
            auto data = rt::dynamicCast<NSData>(raw("NS.data"));
            if (!data)
                data = rt::dynamicCast<NSData>(decodeObject("NS.data"));
            if (!data)
                return nullptr;
            std::vector<uint8_t> bytes(data->bytes().begin(), data->bytes().end());
            if (kind == ArchivedKind::MutableData)
                return rt::make<NSMutableData>(std::move(bytes));
            return rt::make<NSData>(std::move(bytes));
        }
        case ArchivedKind::Number:
            return rt::dynamicCast<NSNumber>(decodeObject("NS.number"));
        case ArchivedKind::Date: {
            auto* seconds = keyedNumber(raw("NS.time"));
            if (!seconds)
                return nullptr;
            return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds->doubleValue());
        }
        case ArchivedKind::URL: {
            auto relative = rt::dynamicCast<NSString>(decodeObject("NS.relative"));
            if (!relative)
                return nullptr;
            auto base = rt::dynamicCast<NSURL>(decodeObject("NS.base"));
            return base ? NSURL::URLWithString(relative->utf8(), base.get())
                        : NSURL::URLWithString(relative->utf8());
        }
        case ArchivedKind::Null:
            return rt::Id(NSNull::null());
        case ArchivedKind::Value: {
            auto type = rt::dynamicCast<NSString>(decodeObject("NS.objctype"));
            auto bytes = rt::dynamicCast<NSData>(decodeObject("NS.bytes"));
            if (!type || !bytes || !isPlainNumberEncoding(type->utf8()))
                return nullptr;
            auto layout = rt::encoding::layoutOf(type->utf8());
            if (!layout || layout->size != bytes->bytes().size())
                return nullptr;
            return NSValue::valueWithBytes(bytes->bytes().data(), type->utf8());
        }
        case ArchivedKind::Other: {
            rt::Class* cls = rt::classFromString(name);
            if (!cls || cls->isMetaClass() || !cls->instancesRespondTo(initSelector))
                continue;
            try {
                rt::Id made = cls->alloc();
                return made ? rt::send<rt::Id>(made, initSelector, static_cast<NSCoder*>(this)) : nullptr;
            } catch (const rt::Exception&) {
                return nullptr;
            }
        }
        }
    }
    return nullptr;
}

RT_IMPLEMENT(NSCoder)
{
    cls.method<&NSCoder::allowsKeyedCoding>("allowsKeyedCoding");
}

RT_IMPLEMENT(NSKeyedArchiver)
{
    using A = NSKeyedArchiver;
    cls.method<&A::encodeObject>("encodeObject:forKey:")
        .method<&A::encodeBool>("encodeBool:forKey:")
        .method<&A::encodeInt32>("encodeInt32:forKey:")
        .method<&A::encodeInt64>("encodeInt64:forKey:")
        .method<&A::encodeInt64>("encodeInteger:forKey:")
        .method<&A::encodeFloat>("encodeFloat:forKey:")
        .method<&A::encodeDouble>("encodeDouble:forKey:")
        .method<&A::encodedData>("encodedData");
    cls.classMethod<&A::archivedDataWithRootObject>("archivedDataWithRootObject:");
}

RT_IMPLEMENT(NSKeyedUnarchiver)
{
    using U = NSKeyedUnarchiver;
    cls.method<&U::decodeObject>("decodeObjectForKey:")
        .method<&U::decodeObjectOfClass>("decodeObjectOfClass:forKey:")
        .method<&U::decodeBool>("decodeBoolForKey:")
        .method<&U::decodeInt32>("decodeInt32ForKey:")
        .method<&U::decodeInt64>("decodeInt64ForKey:")
        .method<&U::decodeInt64>("decodeIntegerForKey:")
        .method<&U::decodeFloat>("decodeFloatForKey:")
        .method<&U::decodeDouble>("decodeDoubleForKey:")
        .method<&U::containsValueForKey>("containsValueForKey:");
    cls.classMethod<&U::unarchiveObjectWithData>("unarchiveObjectWithData:");
    cls.classMethod<&U::unarchiverForReadingWithData>("unarchiverForReadingWithData:");
}

namespace {

const bool g_valueClassesEncode = [] {
    for (rt::Class* cls : { NSString::staticClass(), NSNumber::staticClass(), NSData::staticClass(),
             NSDate::staticClass(), NSURL::staticClass(), NSValue::staticClass(), NSArray::staticClass(),
             NSSet::staticClass(), NSDictionary::staticClass(), NSNull::staticClass() })
        rt::addFunction<&encodeValueObject>(cls, "encodeWithCoder:");
    return true;
}();

} // namespace

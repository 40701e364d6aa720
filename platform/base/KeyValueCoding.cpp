#include "platform/base/KeyValueCoding.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

using rt::encoding::Family;

namespace {

template <class T> T readAs(const void* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T> void writeAs(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
}

// Zeroed storage for one slot of a layout, aligned for anything a slot holds.
class SlotBuffer final {
public:
    explicit SlotBuffer(const rt::encoding::Layout& layout)
        : m_storage { std::make_unique<std::max_align_t[]>(layout.size / sizeof(std::max_align_t) + 1) }
    {
    }
    void* data() { return m_storage.get(); }

private:
    std::unique_ptr<std::max_align_t[]> m_storage;
};

std::string objectText(const rt::Object* object)
{
    return "<" + std::string(rt::classNameOf(object)) + " " + rt::addressText(object) + ">";
}

std::string capitalised(std::string_view key)
{
    std::string out(key);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

const rt::Method* usableGetter(const rt::Class* cls, rt::SEL selector)
{
    const rt::Method* method = selector ? cls->lookup(selector) : nullptr;
    if (!method || !method->argumentTypes().empty() || method->returnLayout().family == Family::Void)
        return nullptr;
    return method;
}

const rt::Method* usableSetter(const rt::Class* cls, rt::SEL selector)
{
    const rt::Method* method = selector ? cls->lookup(selector) : nullptr;
    if (!method || method->argumentTypes().size() != 1)
        return nullptr;
    return method;
}

// The declared property's accessor first, then the names the platform searches, in its order.
const rt::Method* findGetter(const rt::Class* cls, std::string_view key)
{
    if (key.empty())
        return nullptr;
    if (const rt::Property* property = cls->property(key)) {
        if (const rt::Method* method = usableGetter(cls, property->getter()))
            return method;
    }
    std::string upper = capitalised(key);
    for (const std::string& name :
        { "get" + upper, std::string(key), "is" + upper, "_" + std::string(key) }) {
        if (const rt::Method* method = usableGetter(cls, rt::existingSel(name)))
            return method;
    }
    return nullptr;
}

const rt::Method* findSetter(const rt::Class* cls, std::string_view key)
{
    if (key.empty() || key.find(':') != std::string_view::npos)
        return nullptr;
    if (const rt::Property* property = cls->property(key)) {
        if (const rt::Method* method = usableSetter(cls, property->setter()))
            return method;
    }
    std::string upper = capitalised(key);
    for (const std::string& name : { "set" + upper + ":", "_set" + upper + ":" }) {
        if (const rt::Method* method = usableSetter(cls, rt::existingSel(name)))
            return method;
    }
    return nullptr;
}

rt::Id callGetter(rt::Object* target, const rt::Method& method)
{
    SlotBuffer ret(method.returnLayout());
    void* noArguments[1] = { nullptr };
    method.call(target, noArguments, ret.data());
    // An object comes back with a reference the caller owns.
    if (method.returnLayout().family == Family::Object)
        return rt::Id(*static_cast<rt::Object**>(ret.data()), rt::Adopt::Yes);
    return boxValue(method.returnType(), ret.data());
}

bool takesScalarOrStructure(const rt::encoding::Layout& layout)
{
    return layout.family == Family::Integer || layout.family == Family::Float
        || layout.family == Family::Struct;
}

void callSetter(rt::Object* target, const rt::Method& method, const rt::Id& value, std::string_view key)
{
    const rt::encoding::Layout& layout = method.argumentLayouts().front();
    if (!value && takesScalarOrStructure(layout)) {
        rt::send(target, rt::sel("setNilValueForKey:"), nsstr(key));
        return;
    }
    SlotBuffer argument(layout);
    if (!unboxValue(value.get(), method.argumentTypes().front(), argument.data())) {
        throw rt::Exception(rt::kInvalidArgumentException,
            "[" + objectText(target) + " setValue:forKey:]: a value of class "
                + std::string(rt::classNameOf(value.get())) + " cannot be set as type "
                + method.argumentTypes().front() + " for the key " + std::string(key) + ".");
    }
    void* arguments[1] = { argument.data() };
    SlotBuffer ret(method.returnLayout());
    method.call(target, arguments, method.returnLayout().family == Family::Void ? nullptr : ret.data());
    if (method.returnLayout().family == Family::Object)
        rt::Id(*static_cast<rt::Object**>(ret.data()), rt::Adopt::Yes); // drops the answered reference
}

// NSObject's selectors; the defaults for undefined keys and nil raise as the platform does.
rt::Id valueForUndefinedKeySelector(const rt::Object* self, std::string_view key)
{
    throw rt::Exception(rt::kUnknownKeyException,
        "[" + objectText(self)
            + " valueForUndefinedKey:]: this class is not key value coding-compliant for the key "
            + std::string(key) + ".");
}
void setValueForUndefinedKeySelector(const rt::Object* self, rt::Object*, std::string_view key)
{
    throw rt::Exception(rt::kUnknownKeyException,
        "[" + objectText(self)
            + " setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key "
            + std::string(key) + ".");
}
void setNilValueForKeySelector(const rt::Object* self, std::string_view key)
{
    throw rt::Exception(rt::kInvalidArgumentException,
        "[" + objectText(self) + " setNilValueForKey]: could not set nil as the value for the key "
            + std::string(key) + ".");
}

rt::Id undefinedKey(const rt::Object* object, std::string_view key)
{
    rt::SEL selector = rt::sel("valueForUndefinedKey:");
    if (rt::respondsTo(object, selector))
        return rt::send<rt::Id>(object, selector, nsstr(key));
    return valueForUndefinedKeySelector(object, key);
}

void undefinedSetKey(rt::Object* object, const rt::Id& value, std::string_view key)
{
    rt::SEL selector = rt::sel("setValue:forUndefinedKey:");
    if (rt::respondsTo(object, selector)) {
        rt::send(object, selector, value, nsstr(key));
        return;
    }
    setValueForUndefinedKeySelector(object, value.get(), key);
}

rt::Id objectValueForKey(const rt::Object* object, std::string_view key)
{
    const rt::Method* getter = findGetter(object->isa(), key);
    if (!getter)
        return undefinedKey(object, key);
    return callGetter(const_cast<rt::Object*>(object), *getter);
}

void objectSetValueForKey(rt::Object* object, const rt::Id& value, std::string_view key)
{
    const rt::Method* setter = findSetter(object->isa(), key);
    if (!setter) {
        undefinedSetKey(object, value, key);
        return;
    }
    callSetter(object, *setter, value, key);
}

// A leading "@" addresses the collection itself instead of its members ("@count").
bool addressesCollection(std::string_view key)
{
    return !key.empty() && key.front() == '@';
}

// Sends by name must find the selectors even before any C++ caller used key-value coding.
struct RegisterAtLoad final {
    RegisterAtLoad() { registerKeyValueCoding(); }
} const kRegisterAtLoad;

} // namespace

rt::Id boxValue(std::string_view encoding, const void* bytes)
{
    std::string_view type = rt::encoding::stripQualifiers(encoding);
    auto layout = rt::encoding::layoutOf(type);
    if (!bytes || !layout || layout->family == Family::Void)
        return nullptr;
    switch (type.front()) {
    case 'c':
        return NSNumber::numberWithChar(readAs<signed char>(bytes));
    case 'C':
        return NSNumber::numberWithUnsignedChar(readAs<unsigned char>(bytes));
    case 'B':
        // Read the byte, not a bool: any byte other than 0 and 1 would be an invalid bool.
        return NSNumber::numberWithBoolCode(readAs<unsigned char>(bytes) != 0);
    case 's':
        return NSNumber::numberWithShort(readAs<short>(bytes));
    case 'S':
        return NSNumber::numberWithUnsignedShort(readAs<unsigned short>(bytes));
    case 'i':
        return NSNumber::numberWithInt(readAs<int>(bytes));
    case 'I':
        return NSNumber::numberWithUnsignedInt(readAs<unsigned int>(bytes));
    case 'l':
    case 'q':
        return NSNumber::numberWithLongLong(readAs<long long>(bytes));
    case 'L':
    case 'Q':
        return NSNumber::numberWithUnsignedLongLong(readAs<unsigned long long>(bytes));
    case 'f':
        return NSNumber::numberWithFloat(readAs<float>(bytes));
    case 'd':
        return NSNumber::numberWithDouble(readAs<double>(bytes));
    case '@':
    case '#':
        return rt::Id(readAs<rt::Object*>(bytes));
    case '*': {
        const char* text = readAs<const char*>(bytes);
        return text ? rt::Id(NSString::stringWithUTF8(text)) : nullptr;
    }
    default:
        return NSValue::valueWithBytes(bytes, type);
    }
}

bool unboxValue(const rt::Object* object, std::string_view encoding, void* out)
{
    std::string_view type = rt::encoding::stripQualifiers(encoding);
    auto layout = rt::encoding::layoutOf(type);
    if (!out || !layout)
        return false;
    switch (layout->family) {
    case Family::Integer:
    case Family::Float: {
        auto* number = dynamic_cast<const NSNumber*>(object);
        if (!number)
            return false;
        switch (type.front()) {
        case 'c':
            writeAs(out, number->charValue());
            return true;
        case 'C':
            writeAs(out, number->unsignedCharValue());
            return true;
        case 'B':
            writeAs(out, number->boolValue());
            return true;
        case 's':
            writeAs(out, number->shortValue());
            return true;
        case 'S':
            writeAs(out, number->unsignedShortValue());
            return true;
        case 'i':
            writeAs(out, number->intValue());
            return true;
        case 'I':
            writeAs(out, number->unsignedIntValue());
            return true;
        case 'l':
        case 'q':
            writeAs(out, number->longLongValue());
            return true;
        case 'L':
        case 'Q':
            writeAs(out, number->unsignedLongLongValue());
            return true;
        case 'f':
            writeAs(out, number->floatValue());
            return true;
        case 'd':
            writeAs(out, number->doubleValue());
            return true;
        case 'D':
            writeAs(out, static_cast<long double>(number->doubleValue()));
            return true;
        default:
            return false;
        }
    }
    case Family::Object:
        if (type.front() == '#' && object && !dynamic_cast<const rt::Class*>(object))
            return false;
        writeAs(out, const_cast<rt::Object*>(object));
        return true;
    case Family::Pointer:
    case Family::CString:
    case Family::Selector: {
        if (!object) {
            std::memset(out, 0, layout->size);
            return true;
        }
        auto* value = dynamic_cast<const NSValue*>(object);
        if (!value)
            return false;
        if (value->encoding() == type)
            return value->getValue(std::span(static_cast<std::byte*>(out), layout->size));
        // An untyped address goes into any pointer, as the platform's pointerValue does.
        if (layout->family == Family::Selector || value->encoding() != "^v")
            return false;
        writeAs(out, value->pointerValue());
        return true;
    }
    case Family::Struct: {
        auto* value = dynamic_cast<const NSValue*>(object);
        return value && value->encoding() == type
            && value->getValue(std::span(static_cast<std::byte*>(out), layout->size));
    }
    case Family::Void:
    case Family::Unknown:
        return false;
    }
    return false;
}

rt::Id valueForKey(const rt::Object* object, std::string_view key)
{
    registerKeyValueCoding();
    if (!object)
        return nullptr;
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(object)) {
        if (addressesCollection(key))
            return objectValueForKey(object, key.substr(1));
        return dictionary->objectForKey(key);
    }
    if (auto* array = dynamic_cast<const NSArray*>(object)) {
        if (addressesCollection(key))
            return objectValueForKey(object, key.substr(1));
        std::vector<rt::Id> values;
        values.reserve(array->count());
        for (auto& item : *array) {
            rt::Id value = valueForKey(item.get(), key);
            values.push_back(value ? value : rt::Id(NSNull::null()));
        }
        return rt::make<NSArray>(std::move(values));
    }
    if (auto* set = dynamic_cast<const NSSet*>(object)) {
        if (addressesCollection(key))
            return objectValueForKey(object, key.substr(1));
        std::vector<rt::Id> values;
        for (auto& item : *set) {
            if (rt::Id value = valueForKey(item.get(), key))
                values.push_back(std::move(value));
        }
        return rt::make<NSSet>(std::move(values));
    }
    return objectValueForKey(object, key);
}

void setValueForKey(rt::Object* object, rt::Id value, std::string_view key)
{
    registerKeyValueCoding();
    if (!object)
        return;
    if (auto* dictionary = dynamic_cast<NSMutableDictionary*>(object)) {
        dictionary->setValue(std::move(value), nsstr(key));
        return;
    }
    if (auto* array = dynamic_cast<NSArray*>(object)) {
        // Members may change the array through their setters; walk a snapshot.
        std::vector<rt::Id> members = array->items();
        for (auto& item : members)
            setValueForKey(item.get(), value, key);
        return;
    }
    if (auto* set = dynamic_cast<NSSet*>(object)) {
        std::vector<rt::Id> members = set->items();
        for (auto& item : members)
            setValueForKey(item.get(), value, key);
        return;
    }
    // Setting through key-value coding announces the change to observers, as the platform's
    // automatic notification does.
    KeyValueChangeScope change(object, key);
    objectSetValueForKey(object, value, key);
}

rt::Id valueForKeyPath(const rt::Object* object, std::string_view keyPath)
{
    registerKeyValueCoding();
    rt::Id current(const_cast<rt::Object*>(object));
    while (current) {
        size_t dot = keyPath.find('.');
        if (dot == std::string_view::npos)
            return valueForKey(current.get(), keyPath);
        current = valueForKey(current.get(), keyPath.substr(0, dot));
        keyPath.remove_prefix(dot + 1);
    }
    return nullptr;
}

void setValueForKeyPath(rt::Object* object, rt::Id value, std::string_view keyPath)
{
    registerKeyValueCoding();
    size_t dot = keyPath.rfind('.');
    if (dot == std::string_view::npos) {
        setValueForKey(object, std::move(value), keyPath);
        return;
    }
    rt::Id target = valueForKeyPath(object, keyPath.substr(0, dot));
    setValueForKey(target.get(), std::move(value), keyPath.substr(dot + 1));
}

void registerKeyValueCoding()
{
    static const bool registered = [] {
        rt::Class* root = rt::Object::staticClass();
        rt::addFunction<&valueForKey>(root, "valueForKey:");
        rt::addFunction<&setValueForKey>(root, "setValue:forKey:");
        rt::addFunction<&valueForKeyPath>(root, "valueForKeyPath:");
        rt::addFunction<&setValueForKeyPath>(root, "setValue:forKeyPath:");
        rt::addFunction<&valueForUndefinedKeySelector>(root, "valueForUndefinedKey:");
        rt::addFunction<&setValueForUndefinedKeySelector>(root, "setValue:forUndefinedKey:");
        rt::addFunction<&setNilValueForKeySelector>(root, "setNilValueForKey:");
        rt::addFunction<&rt::Object::describe>(root, "description");
        rt::addFunction<&rt::Object::describe>(root, "debugDescription");
        return true;
    }();
    (void)registered;
}

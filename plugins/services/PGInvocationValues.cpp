// Value records of the native-object bridge: argument records into invocation arguments by the
// parameter's type encoding, results into records, structures, the blocks a page hands over and the
// records of forwarded calls.
#include "platform/base/Geometry.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "plugins/services/PGInvocation.h"

#include <algorithm>
#include <cstring>

namespace {

std::string lowerASCII(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

rt::Ref<NSDictionary> record(const rt::Ref<NSString>& type, rt::Id value)
{
    // Moved in whole: a list of entries to copy from costs a reference of each part more.
    std::vector<NSDictionary::Entry> entries;
    entries.reserve(2);
    entries.emplace_back(PGInvocation::word("type"), type);
    entries.emplace_back(PGInvocation::word("value"), value ? std::move(value) : rt::Id(NSNull::null()));
    return rt::make<NSDictionary>(std::move(entries));
}

// Calls `visit` with a null pointer of the C type of a one-character number code (B c C s S i I l L
// q Q f d); false for any other code.
template <class Visit> bool visitNumberType(char code, Visit&& visit)
{
    switch (code) {
    case 'B':
        return visit(static_cast<bool*>(nullptr)), true;
    case 'c':
        return visit(static_cast<signed char*>(nullptr)), true;
    case 'C':
        return visit(static_cast<unsigned char*>(nullptr)), true;
    case 's':
        return visit(static_cast<short*>(nullptr)), true;
    case 'S':
        return visit(static_cast<unsigned short*>(nullptr)), true;
    case 'i':
        return visit(static_cast<int*>(nullptr)), true;
    case 'I':
        return visit(static_cast<unsigned int*>(nullptr)), true;
    case 'l':
    case 'q':
        return visit(static_cast<long long*>(nullptr)), true;
    case 'L':
    case 'Q':
        return visit(static_cast<unsigned long long*>(nullptr)), true;
    case 'f':
        return visit(static_cast<float*>(nullptr)), true;
    case 'd':
        return visit(static_cast<double*>(nullptr)), true;
    default:
        return false;
    }
}

// A value of C type T read from a number with the platform's accessors.
template <class T> T numberAs(const NSNumber& number)
{
    if constexpr (std::is_same_v<T, bool>)
        return number.boolValue();
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(number.doubleValue());
    else if constexpr (std::is_same_v<T, unsigned long long>)
        return number.unsignedLongLongValue();
    else
        return static_cast<T>(number.longLongValue());
}

// A number object holding a value of C type T.
template <class T> rt::Ref<NSNumber> numberWith(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return NSNumber::numberWithBool(value);
    else if constexpr (std::is_same_v<T, float>)
        return NSNumber::numberWithFloat(value);
    else if constexpr (std::is_same_v<T, double>)
        return NSNumber::numberWithDouble(value);
    else if constexpr (std::is_unsigned_v<T>)
        return NSNumber::numberWithUnsignedLongLong(value);
    else
        return NSNumber::numberWithLongLong(value);
}

double rectField(const NSDictionary& rect, std::string_view key)
{
    auto number = rt::dynamicCast<NSNumber>(rect.objectForKey(key));
    // Each field is read as a float and widened, as the platform's bridge does.
    return number ? static_cast<double>(number->floatValue()) : 0.0;
}

template <class T> T slotValue(const void* slot)
{
    T value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

// The basic record of the number of one-character `code` in `slot`; nothing for another code.
rt::Id numberRecord(char code, const void* slot)
{
    rt::Id made;
    visitNumberType(code, [&](auto* type) {
        made = PGInvocation::toJsBaseType(numberWith(slotValue<std::remove_pointer_t<decltype(type)>>(slot)));
    });
    return made;
}

} // namespace

const rt::Ref<NSDictionary>& PGInvocation::emptyRecord()
{
    static const rt::Ref<NSDictionary> kEmpty = NSDictionary::dictionary({});
    return kEmpty;
}

rt::Ref<PGStruct> PGStruct::structWithPtr(const void* bytes, size_t size)
{
    auto made = rt::make<PGStruct>();
    made->m_bytes.assign(
        static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    return made;
}

std::string PGInvocation::fixClassName(std::string_view className)
{
    static const std::pair<std::string_view, std::string_view> kPublicNames[] = {
        { "__NSArrayM", "NSMutableArray" },
        { "__NSArray0", "NSArray" },
        { "__NSDictionary0", "NSDictionary" },
        { "__NSDictionaryM", "NSMutableDictionary" },
        { "_NSZeroData", "NSData" },
        { "NSConcreteMutableData", "NSMutableData" },
        { "_UIConcretePasteboard", "UIPasteboard" },
        { "__NSConcreteUUID", "NSUUID" },
    };
    for (auto& [privateName, publicName] : kPublicNames) {
        if (className == privateName)
            return std::string(publicName);
    }
    return std::string(className);
}

rt::Ref<NSDictionary> PGInvocation::toJsBaseType(rt::Id value)
{
    return record(word("basic"), std::move(value));
}

rt::Ref<NSDictionary> PGInvocation::toJsObjectType(rt::Id object)
{
    if (!object)
        return emptyRecord();
    std::string className = fixClassName(rt::classNameOf(object.get()));
    auto key = trackObject(object);
    if (!key)
        return emptyRecord();
    return objectRecord(className, *key);
}

rt::Ref<NSDictionary> PGInvocation::objectRecord(std::string_view className, const std::string& key)
{
    return NSDictionary::dictionary({ { word("type"), word("object") },
        { word("className"), nsstr(className) }, { word("value"), nsstr(key) } });
}

const rt::Ref<NSString>& PGInvocation::word(std::string_view text)
{
    // The record keys and kinds, made once: answers are made at the rate of the page's calls.
    // Permanent: taking and dropping one of them then counts nothing.
    auto word = [](std::string_view text) {
        auto made = nsstr(text);
        made->makePermanent();
        return made;
    };
    static const std::pair<std::string_view, rt::Ref<NSString>> kWords[] = {
        { "type", word("type") },
        { "value", word("value") },
        { "basic", word("basic") },
        { "object", word("object") },
        { "className", word("className") },
        { "struct", word("struct") },
        { "base", word("base") },
        { "method", word("method") },
        { "arguments", word("arguments") },
    };
    for (auto& [name, made] : kWords) {
        if (name == text)
            return made;
    }
    static const rt::Ref<NSString> kNone = nsstr("");
    return kNone;
}

void PGInvocation::setArgument(const NSArray* records, rt::Invocation& invocation)
{
    if (!records)
        return;
    rt::MethodSignature& signature = *invocation.signature();
    size_t count = signature.numberOfArguments();
    for (size_t i = 2; i < count && i < records->count() + 2; ++i) {
        auto entry = rt::dynamicCast<NSDictionary>(records->objectAtIndex(i - 2));
        if (!entry)
            continue;
        auto typeText = rt::dynamicCast<NSString>(entry->objectForKey("type"));
        if (!typeText)
            continue;
        std::string type = lowerASCII(typeText->utf8());
        rt::Id value = entry->objectForKey("value");
        std::string_view parameter = rt::encoding::stripQualifiers(signature.argumentType(i));
        const rt::encoding::Layout& layout = signature.argumentLayout(i);
        bool objectParameter = layout.family == rt::encoding::Family::Object;
        auto setObject = [&](const rt::Id& object) {
            if (!objectParameter || !object)
                return;
            rt::Object* pointer = object.get();
            invocation.setArgument(&pointer, i);
        };

        if (type == "jsonobject") {
            if (rt::dynamicCast<NSDictionary>(value) || rt::dynamicCast<NSArray>(value))
                setObject(value);
        } else if (type == "object") {
            if (auto key = rt::dynamicCast<NSString>(value))
                setObject(objectForKey(key->utf8()));
        } else if (type == "@selector") {
            auto name = rt::dynamicCast<NSString>(value);
            // A selector nothing interned names no method; the parameter stays zero.
            rt::SEL selector = name ? rt::existingSel(name->utf8()) : nullptr;
            if (selector && layout.family == rt::encoding::Family::Selector)
                invocation.setArgument(&selector, i);
        } else if (type == "cgrect") {
            auto fields = rt::dynamicCast<NSDictionary>(value);
            if (fields && layout.family == rt::encoding::Family::Struct && layout.size == sizeof(CGRect)) {
                CGRect rect { { rectField(*fields, "x"), rectField(*fields, "y") },
                    { rectField(*fields, "w"), rectField(*fields, "h") } };
                invocation.setArgument(&rect, i);
            }
        } else if (type == "string") {
            if (rt::dynamicCast<NSString>(value))
                setObject(value);
        } else if (type == "null") {
            // nil: the argument stays zero.
        } else if (type == "number" || type == "boolean") {
            auto number = rt::dynamicCast<NSNumber>(value);
            // Only a one-character numeric parameter takes a number; a pointer, an object or a
            // structure stays zero rather than taking the number as an address.
            // "l" and "L" are not in the number table: such a parameter stays zero too.
            if (number && parameter.size() == 1 && parameter[0] != 'l' && parameter[0] != 'L') {
                visitNumberType(parameter[0], [&](auto* type) {
                    auto value = numberAs<std::remove_pointer_t<decltype(type)>>(*number);
                    invocation.setArgument(&value, i);
                });
            }
        } else if (type == "struct") {
            auto key = rt::dynamicCast<NSString>(value);
            auto structure = key ? rt::dynamicCast<PGStruct>(objectForKey(key->utf8())) : nullptr;
            if (structure && layout.family == rt::encoding::Family::Struct
                && layout.size == structure->size())
                invocation.setArgument(structure->ptr(), i);
            else if (structure)
                NSLog("PGInvocation: a structure of " + std::to_string(structure->size())
                    + " bytes does not fit the parameter " + std::string(parameter));
        } else if (type == "block" || type.starts_with("@block")) {
            auto callbackId = rt::dynamicCast<NSString>(value);
            if (!callbackId || !objectParameter)
                continue;
            std::optional<std::string> blockSignature;
            std::string original = typeText->utf8();
            if (type != "block") {
                // "@block(" signature ")"; anything else names no usable block.
                if (!original.starts_with("@block(") || !original.ends_with(")"))
                    continue;
                blockSignature = original.substr(7, original.size() - 8);
            }
            setObject(makeBlock(callbackId->utf8(), blockSignature));
        }
    }
}

rt::Id PGInvocation::returnRecord(rt::Invocation& invocation)
{
    rt::MethodSignature& signature = *invocation.signature();
    std::string_view type = rt::encoding::stripQualifiers(signature.returnType());
    if (type.empty() || type[0] == 'v')
        return nullptr;
    const void* slot = invocation.returnBytes();
    // "l" and "L" are read as a 32-bit int, as any code outside the table is.
    if (type[0] != 'l' && type[0] != 'L') {
        if (rt::Id number = numberRecord(type[0], slot))
            return number;
    }
    switch (type[0]) {
    case '@':
    case '#': {
        rt::Object* object = slotValue<rt::Object*>(slot);
        if (!object)
            return emptyRecord();
        if (auto* text = dynamic_cast<NSString*>(object))
            return toJsBaseType(rt::Id(text));
        return toJsObjectType(rt::Id(object));
    }
    case '*': {
        const char* text = slotValue<const char*>(slot);
        if (!text)
            return emptyRecord();
        return toJsBaseType(nsstr(text));
    }
    case '{': {
        auto structure = PGStruct::structWithPtr(slot, signature.returnLength());
        auto key = trackObject(structure);
        if (!key)
            return emptyRecord();
        return record(word("struct"), nsstr(*key));
    }
    default:
        return toJsBaseType(NSNumber::numberWithInt(slotValue<int>(slot)));
    }
}

rt::Ref<rt::Block> PGInvocation::makeBlock(
    const std::string& callbackId, std::optional<std::string> signature)
{
    rt::Weak<PGInvocation> weakBridge(this);
    if (!signature) {
        return rt::Block::withAnyArguments([weakBridge, callbackId](void* const*, void*) {
            NSLog("value--" + callbackId);
            if (auto bridge = weakBridge.lock())
                bridge->answerKept(callbackId, NSArray::array({}));
        });
    }
    // The block's own signature: what each character reports, and the types native code calls it
    // with ("^" and the character after it are one pointer argument that is not reported).
    std::string types = "v@?";
    std::string reported; // per argument: '@', 'B', 'L', or 0 for one that is not reported
    const std::string& text = *signature;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string type(1, text[i]);
        char reports = text[i] == '@' || text[i] == 'B' || text[i] == 'L' ? text[i] : 0;
        if (text[i] == '^') {
            if (i + 1 >= text.size())
                return nullptr;
            type += text[++i];
        }
        auto layout = rt::encoding::layoutOf(type);
        if (!layout || layout->family == rt::encoding::Family::Void)
            return nullptr;
        types += type;
        reported += reports;
    }
    // The block reads its arguments from the signature text as a whole, where "@?" is one block
    // argument, not an object and an unknown; a signature it reads otherwise than character by
    // character would have the records below read the wrong slots, or past the last.
    std::string_view returnType;
    std::vector<std::string_view> argumentTypes; // the block itself, then its arguments
    if (!rt::encoding::splitMethodTypes(types, returnType, argumentTypes)
        || argumentTypes.size() != reported.size() + 1)
        return nullptr;
    return rt::Block::withSignature(types, [weakBridge, callbackId, reported](void* const* args, void*) {
        NSLog("value--" + callbackId);
        auto bridge = weakBridge.lock();
        if (!bridge)
            return;
        auto records = NSMutableArray::array();
        for (size_t i = 0; i < reported.size(); ++i) {
            switch (reported[i]) {
            case '@': {
                rt::Object* object = slotValue<rt::Object*>(args[i]);
                if (!object) {
                    records->addObject(NSNull::null());
                    break;
                }
                auto key = bridge->trackObject(rt::Id(object));
                std::string className = fixClassName(rt::classNameOf(object));
                records->addObject(key ? rt::Id(objectRecord(className, *key)) : rt::Id(NSNull::null()));
                break;
            }
            case 'B':
                records->addObject(record(word("base"), NSNumber::numberWithBool(slotValue<bool>(args[i]))));
                break;
            case 'L':
                records->addObject(record(
                    word("base"), NSNumber::numberWithUnsignedLongLong(slotValue<unsigned long>(args[i]))));
                break;
            default:
                break;
            }
        }
        bridge->answerKept(callbackId, records);
    });
}

rt::Ref<NSArray> PGInvocation::forwardedArguments(const rt::Method& method, void* const* args)
{
    auto records = NSMutableArray::array();
    const auto& types = method.argumentTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        std::string_view type = rt::encoding::stripQualifiers(types[i]);
        const void* slot = args[i];
        char code = type.empty() ? 0 : type[0];
        rt::Id made;
        if (code == '@' || code == '#') {
            made = toJsObjectType(rt::Id(slotValue<rt::Object*>(slot)));
        } else if (code == '*') {
            const char* text = slotValue<const char*>(slot);
            made = toJsBaseType(text ? rt::Id(nsstr(text)) : rt::Id());
        } else if (!(made = numberRecord(code, slot))) {
            // Structures, pointers and the rest have no record; {} keeps the positions.
            made = emptyRecord();
        }
        records->addObject(made);
    }
    return records;
}

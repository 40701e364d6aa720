#include "foundation/core/JZKivModelCoding.h"

#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZKivModelAccessors.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace zyl {

using namespace model;

namespace {

JZKivEncodingNSType valueKindOf(const rt::Object* object)
{
    return JZKivClassGetNSType(object->isa()->instanceSide());
}

std::string getterName(const JZKivModelPropertyMeta& meta)
{
    return std::string(rt::selName(meta._getter));
}

// Key-value coding that answers nothing instead of raising.
rt::Id readByKey(const rt::Object* model, const std::string& key)
{
    try {
        return valueForKey(model, key);
    } catch (const rt::Exception&) {
        return nullptr;
    }
}

rt::Ref<JZKivModelMeta> recordOf(const rt::Object* model)
{
    return JZKivModelMeta::metaWithClass(model->isa()->instanceSide());
}

// Models whose hash or equality is being worked out on this thread: a model graph that holds itself
// would otherwise ask the same question again without end.
thread_local std::vector<const rt::Object*> t_hashing;
thread_local std::vector<std::pair<const rt::Object*, const rt::Object*>> t_comparing;

template <class T> struct OnPath final {
    OnPath(std::vector<T>& path, T entry)
        : m_path { path }
    {
        m_path.push_back(entry);
    }
    ~OnPath() { m_path.pop_back(); }
    std::vector<T>& m_path;
};

} // namespace

// ---- Copy ----------------------------------------------------------------------------------------

rt::Id jzZYL_modelCopy(rt::Object* model)
{
    if (!model || isNull(model))
        return rt::Id(model);
    if (valueKindOf(model) != JZKivEncodingTypeNSUnknown) {
        rt::SEL copy = rt::sel("copy");
        return rt::respondsTo(model, copy) ? rt::send<rt::Id>(model, copy) : rt::Id(model);
    }
    rt::Id made;
    try {
        made = newInstance(model->isa()->instanceSide());
    } catch (const rt::Exception&) {
        return nullptr;
    }
    auto meta = recordOf(model);
    if (!made || !meta)
        return made;
    for (const auto& property : meta->_allPropertyMetas) {
        const JZKivModelPropertyMeta& p = *property;
        if (!p._getterMethod || !p._setterMethod)
            continue;
        uint64_t kind = p.kind();
        if (p._isCNumber || kind == JZKivEncodingTypeClass || kind == JZKivEncodingTypeSEL
            || kind == JZKivEncodingTypePointer || kind == JZKivEncodingTypeCString) {
            // The accessors' slots have the property's own layout: the bytes go across as they are.
            alignas(16) unsigned char value[64] = {};
            p._getterMethod->call(model, nullptr, value);
            void* args[1] = { value };
            p._setterMethod->call(made.get(), args, nullptr);
            continue;
        }
        switch (kind) {
        case JZKivEncodingTypeObject:
        case JZKivEncodingTypeBlock:
            setObject(p, made.get(), getObject(p, model).get());
            break;
        case JZKivEncodingTypeStruct:
        case JZKivEncodingTypeUnion:
            try {
                setValueForKey(made.get(), valueForKey(model, getterName(p)), p._name->utf8());
            } catch (const rt::Exception&) {
                // A structure the accessors refuse is left as the new object made it.
            }
            break;
        default:
            break;
        }
    }
    return made;
}

// ---- Archiving -----------------------------------------------------------------------------------

void jzZYL_modelEncodeWithCoder(rt::Object* model, NSCoder* coder)
{
    if (!coder || !model)
        return;
    rt::SEL encode = rt::sel("encodeWithCoder:");
    if (isNull(model) || valueKindOf(model) != JZKivEncodingTypeNSUnknown) {
        if (rt::respondsTo(model, encode)) {
            try {
                rt::send<void>(model, encode, coder);
            } catch (const rt::Exception&) {
            }
        }
        return;
    }
    auto meta = recordOf(model);
    if (!meta)
        return;
    rt::SEL encodeObject = rt::sel("encodeObject:forKey:");
    for (const auto& property : meta->_allPropertyMetas) {
        const JZKivModelPropertyMeta& p = *property;
        if (!p._getterMethod)
            continue;
        try {
            rt::Id value;
            if (p._isCNumber) {
                value = boxedNumber(p, model);
            } else {
                switch (p.kind()) {
                case JZKivEncodingTypeSEL:
                    if (rt::SEL selector = getScalar<rt::SEL>(p, model))
                        value = NSString::string(rt::selName(selector));
                    break;
                case JZKivEncodingTypeObject: {
                    rt::Id object = getObject(p, model);
                    if (object && (p._nsType != JZKivEncodingTypeNSUnknown || rt::respondsTo(object, encode))
                        && !dynamic_cast<const NSValue*>(object.get()))
                        value = std::move(object);
                    break;
                }
                case JZKivEncodingTypeStruct:
                case JZKivEncodingTypeUnion:
                    if (p._isKVCCompatible && p._isStructAvailableForKeyedArchiver)
                        value = valueForKey(model, getterName(p));
                    break;
                default:
                    break;
                }
            }
            if (value)
                rt::send<void>(coder, encodeObject, value, p._name);
        } catch (const rt::Exception&) {
            // Only the property concerned is left out.
        }
    }
}

rt::Id jzZYL_modelInitWithCoder(rt::Object* model, NSCoder* coder)
{
    if (!coder || !model || isNull(model) || valueKindOf(model) != JZKivEncodingTypeNSUnknown)
        return rt::Id(model);
    auto meta = recordOf(model);
    if (!meta)
        return rt::Id(model);
    rt::SEL decodeObject = rt::sel("decodeObjectForKey:");
    for (const auto& property : meta->_allPropertyMetas) {
        const JZKivModelPropertyMeta& p = *property;
        if (!p._setterMethod)
            continue;
        try {
            rt::Id value = rt::send<rt::Id>(coder, decodeObject, p._name);
            if (p._isCNumber) {
                if (dynamic_cast<const NSNumber*>(value.get()))
                    JZModelSetValueForProperty(model, value, p);
                continue;
            }
            switch (p.kind()) {
            case JZKivEncodingTypeSEL:
                if (auto* text = dynamic_cast<const NSString*>(value.get()); text && text->length())
                    setScalar<rt::SEL>(p, model, rt::sel(text->utf8()));
                break;
            case JZKivEncodingTypeObject:
                // A file may hold anything under the name: only an object of the property's class
                // is taken, anything else reads as nothing.
                if (value && p._cls && !rt::isKindOf(value.get(), p._cls))
                    value = nullptr;
                setObject(p, model, value.get());
                break;
            case JZKivEncodingTypeStruct:
            case JZKivEncodingTypeUnion:
                if (p._isKVCCompatible && value)
                    setValueForKey(model, value, p._name->utf8());
                break;
            default:
                break;
            }
        } catch (const rt::Exception&) {
            // Only the property concerned is left as it was.
        }
    }
    return rt::Id(model);
}

// ---- Hash and equality -------------------------------------------------------------------------------

namespace {

uint64_t hashOf(const rt::Object* value)
{
    if (!value)
        return 0;
    try {
        return rt::send<size_t>(value, rt::sel("hash"));
    } catch (const rt::Exception&) {
        return value->hash();
    }
}

bool sendIsEqual(const rt::Object* value, const rt::Object* other)
{
    try {
        return rt::send<bool>(value, rt::sel("isEqual:"), rt::Id(const_cast<rt::Object*>(other)));
    } catch (const rt::Exception&) {
        return false;
    }
}

} // namespace

uint64_t jzZYL_modelHash(rt::Object* model)
{
    if (!model)
        return 0;
    if (isNull(model) || valueKindOf(model) != JZKivEncodingTypeNSUnknown)
        return model->hash();
    auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(model));
    // Asked again while its own properties are hashed: the graph holds the model itself.
    if (std::find(t_hashing.begin(), t_hashing.end(), model) != t_hashing.end())
        return 0;
    OnPath<const rt::Object*> onPath(t_hashing, model);
    auto meta = recordOf(model);
    if (!meta)
        return address;
    uint64_t hash = 0;
    size_t counted = 0;
    for (const auto& property : meta->_allPropertyMetas) {
        if (!property->_isKVCCompatible)
            continue;
        hash ^= hashOf(readByKey(model, getterName(*property)).get());
        ++counted;
    }
    return counted ? hash : address;
}

bool jzZYL_modelIsEqual(rt::Object* model, rt::Object* other)
{
    if (model == other)
        return true;
    if (!model || !other || other->isa() != model->isa())
        return false;
    if (isNull(model) || valueKindOf(model) != JZKivEncodingTypeNSUnknown)
        return model->isEqual(other);
    // Compared again while their own properties are compared: both graphs hold themselves at the
    // same place, and everything else is compared at the outer level.
    std::pair<const rt::Object*, const rt::Object*> pair { model, other };
    if (std::find(t_comparing.begin(), t_comparing.end(), pair) != t_comparing.end())
        return true;
    OnPath<std::pair<const rt::Object*, const rt::Object*>> onPath(t_comparing, pair);
    if (hashOf(model) != hashOf(other))
        return false;
    auto meta = recordOf(model);
    if (!meta)
        return false;
    for (const auto& property : meta->_allPropertyMetas) {
        if (!property->_isKVCCompatible)
            continue;
        std::string key = getterName(*property);
        rt::Id mine = readByKey(model, key);
        rt::Id theirs = readByKey(other, key);
        if (mine.get() == theirs.get())
            continue;
        if (!mine || !theirs || !sendIsEqual(mine.get(), theirs.get()))
            return false;
    }
    return true;
}

// ---- Description -------------------------------------------------------------------------------------

namespace {

void addIndent(std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            text.insert(i + 1, u"    ");
            i += 4;
        }
    }
}

std::u16string utf16(std::string_view utf8)
{
    return NSString::string(utf8)->utf16();
}

std::u16string sendDescription(const rt::Object* value)
{
    try {
        auto text = rt::send<rt::Ref<NSString>>(value, rt::sel("description"));
        return text ? text->utf16() : std::u16string();
    } catch (const rt::Exception&) {
        return utf16(value->describe());
    }
}

std::string pointerText(const void* pointer)
{
    char text[32];
    std::snprintf(
        text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

std::u16string headOf(const rt::Object* value)
{
    return utf16("<" + value->isa()->instanceSide()->name() + ": " + pointerText(value) + ">");
}

class Describer final {
public:
    std::u16string value(const rt::Object* value)
    {
        if (!value)
            return u"<nil>";
        if (isNull(value))
            return u"<null>";
        if (dynamic_cast<const rt::Class*>(value))
            return utf16(value->describe());
        JZKivEncodingNSType kind = valueKindOf(value);
        switch (kind) {
        case JZKivEncodingTypeNSString:
        case JZKivEncodingTypeNSMutableString:
            return u"\"" + static_cast<const NSString*>(value)->utf16() + u"\"";
        case JZKivEncodingTypeNSNumber:
        case JZKivEncodingTypeNSDecimalNumber:
        case JZKivEncodingTypeNSDate:
        case JZKivEncodingTypeNSURL:
            return sendDescription(value);
        case JZKivEncodingTypeNSValue:
        case JZKivEncodingTypeNSData:
        case JZKivEncodingTypeNSMutableData: {
            std::u16string text = sendDescription(value);
            if (text.size() > 100)
                text = text.substr(0, 100) + u"...";
            return text;
        }
        default:
            break;
        }
        // Containers and models may hold themselves: one met again inside its own description
        // prints as a marker.
        if (std::find(m_path.begin(), m_path.end(), value) != m_path.end())
            return headOf(value) + u" (cycle)";
        OnPath<const rt::Object*> onPath(m_path, value);
        switch (kind) {
        case JZKivEncodingTypeNSArray:
        case JZKivEncodingTypeNSMutableArray:
            return list(static_cast<const NSArray*>(value)->items());
        case JZKivEncodingTypeNSSet:
        case JZKivEncodingTypeNSMutableSet:
            return list(static_cast<const NSSet*>(value)->items());
        case JZKivEncodingTypeNSDictionary:
        case JZKivEncodingTypeNSMutableDictionary:
            return dictionary(*static_cast<const NSDictionary*>(value));
        default:
            return model(const_cast<rt::Object*>(value));
        }
    }

private:
    std::u16string indented(std::u16string text)
    {
        addIndent(text);
        return text;
    }

    std::u16string list(const std::vector<rt::Id>& items)
    {
        if (items.empty())
            return u"[]";
        std::u16string out = u"[\n";
        for (size_t i = 0; i < items.size(); ++i) {
            out += u"    " + indented(value(items[i].get()));
            out += i + 1 < items.size() ? u";\n" : u"\n";
        }
        return out + u"]";
    }

    std::u16string dictionary(const NSDictionary& dictionary)
    {
        const auto& entries = dictionary.entries();
        if (entries.empty())
            return u"{}";
        std::u16string out = u"{\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            out += u"    " + sendDescription(entries[i].first.get()) + u" = "
                + indented(value(entries[i].second.get()));
            out += i + 1 < entries.size() ? u";\n" : u"\n";
        }
        return out + u"}";
    }

    std::u16string model(rt::Object* model)
    {
        std::u16string out = headOf(model);
        auto meta = recordOf(model);
        if (!meta || meta->_allPropertyMetas.empty())
            return out;
        std::vector<const JZKivModelPropertyMeta*> sorted;
        for (const auto& property : meta->_allPropertyMetas)
            sorted.push_back(property.get());
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return a->_name->utf16() < b->_name->utf16(); });
        out += u" {\n";
        for (size_t i = 0; i < sorted.size(); ++i) {
            out += u"    " + sorted[i]->_name->utf16() + u" = " + indented(property(*sorted[i], model));
            out += i + 1 < sorted.size() ? u";\n" : u"\n";
        }
        return out + u"}";
    }

    std::u16string property(const JZKivModelPropertyMeta& p, rt::Object* model)
    {
        if (p._isCNumber) {
            if (!p._getterMethod)
                return u"(null)";
            auto number = boxedNumber(p, model);
            return number ? sendDescription(number.get()) : u"(null)";
        }
        switch (p.kind()) {
        case JZKivEncodingTypeObject:
            return value(p._getterMethod ? getObject(p, model).get() : nullptr);
        case JZKivEncodingTypeClass: {
            rt::Class* cls = p._getterMethod ? getScalar<rt::Class*>(p, model) : nullptr;
            return cls ? utf16(cls->describe()) : u"<nil>";
        }
        case JZKivEncodingTypeSEL: {
            rt::SEL selector = p._getterMethod ? getScalar<rt::SEL>(p, model) : nullptr;
            return selector ? utf16(rt::selName(selector)) : u"<NULL>";
        }
        case JZKivEncodingTypeBlock: {
            rt::Id block = p._getterMethod ? getObject(p, model) : nullptr;
            return block ? sendDescription(block.get()) : u"<nil>";
        }
        case JZKivEncodingTypePointer:
        case JZKivEncodingTypeCString:
        case JZKivEncodingTypeCArray:
            return utf16(pointerText(p._getterMethod ? getScalar<void*>(p, model) : nullptr));
        case JZKivEncodingTypeStruct:
        case JZKivEncodingTypeUnion: {
            rt::Id boxed = readByKey(model, p._name->utf8());
            return boxed ? sendDescription(boxed.get()) : u"{unknown}";
        }
        default:
            return u"<unknown>";
        }
    }

    std::vector<const rt::Object*> m_path;
};

} // namespace

rt::Ref<NSString> JZModelDescription(const rt::Object* value)
{
    return NSString::stringWithUTF16(Describer().value(value));
}

rt::Ref<NSString> jzZYL_modelDescription(rt::Object* model)
{
    return JZModelDescription(model);
}

NSMutableString* JZModelDescriptionAddIndent(NSMutableString* text)
{
    if (text)
        addIndent(text->mutableUtf16());
    return text;
}

namespace {

const bool g_codingCategoriesAdded = [] {
    rt::Class* root = rt::Object::staticClass();
    rt::addFunction<&jzZYL_modelCopy>(root, "jzZYL_modelCopy");
    rt::addFunction<&jzZYL_modelEncodeWithCoder>(root, "jzZYL_modelEncodeWithCoder:");
    rt::addFunction<&jzZYL_modelInitWithCoder>(root, "jzZYL_modelInitWithCoder:");
    rt::addFunction<&jzZYL_modelHash>(root, "jzZYL_modelHash");
    rt::addFunction<&jzZYL_modelIsEqual>(root, "jzZYL_modelIsEqual:");
    rt::addFunction<&jzZYL_modelDescription>(root, "jzZYL_modelDescription");
    return true;
}();

} // namespace

} // namespace zyl

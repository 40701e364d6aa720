// Class introspection and the class records of the model mapper, and the mapper's category
// selectors.
#include "foundation/core/JZKivModel.h"

#include "foundation/core/JZZYLProxy.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <set>

namespace zyl {

// ---- Type values --------------------------------------------------------------------------------

uint64_t JZKivEncodingGetType(std::string_view type)
{
    uint64_t qualifiers = 0;
    while (!type.empty() && std::string_view("rnNoORV").find(type[0]) != std::string_view::npos) {
        if (type[0] == 'r')
            qualifiers |= JZKivEncodingTypeQualifierConst;
        type.remove_prefix(1);
    }
    if (type.empty())
        return JZKivEncodingTypeUnknown | qualifiers;
    uint64_t kind = JZKivEncodingTypeUnknown;
    switch (type[0]) {
    case 'v':
        kind = JZKivEncodingTypeVoid;
        break;
    case 'B':
        kind = JZKivEncodingTypeBool;
        break;
    case 'c':
        kind = JZKivEncodingTypeInt8;
        break;
    case 'C':
        kind = JZKivEncodingTypeUInt8;
        break;
    case 's':
        kind = JZKivEncodingTypeInt16;
        break;
    case 'S':
        kind = JZKivEncodingTypeUInt16;
        break;
    case 'i':
        kind = JZKivEncodingTypeInt32;
        break;
    case 'I':
        kind = JZKivEncodingTypeUInt32;
        break;
    case 'l':
        // 'l' is a 64-bit long in the runtime's layouts.
        kind = JZKivEncodingTypeInt64;
        break;
    case 'L':
        kind = JZKivEncodingTypeUInt64;
        break;
    case 'q':
        kind = JZKivEncodingTypeInt64;
        break;
    case 'Q':
        kind = JZKivEncodingTypeUInt64;
        break;
    case 'f':
        kind = JZKivEncodingTypeFloat;
        break;
    case 'd':
        kind = JZKivEncodingTypeDouble;
        break;
    case 'D':
        kind = JZKivEncodingTypeLongDouble;
        break;
    case '#':
        kind = JZKivEncodingTypeClass;
        break;
    case ':':
        kind = JZKivEncodingTypeSEL;
        break;
    case '*':
        kind = JZKivEncodingTypeCString;
        break;
    case '^':
        kind = JZKivEncodingTypePointer;
        break;
    case '[':
        kind = JZKivEncodingTypeCArray;
        break;
    case '(':
        kind = JZKivEncodingTypeUnion;
        break;
    case '{':
        kind = JZKivEncodingTypeStruct;
        break;
    case '@':
        kind = type.starts_with("@?") ? JZKivEncodingTypeBlock : JZKivEncodingTypeObject;
        break;
    default:
        break;
    }
    return kind | qualifiers;
}

JZKivEncodingNSType JZKivClassGetNSType(const rt::Class* cls)
{
    // Mutable classes first, so they win over their immutable bases.
    static const std::vector<std::pair<rt::Class*, JZKivEncodingNSType>> table = [] {
        const std::pair<const char*, JZKivEncodingNSType> names[] = {
            { "NSMutableString", JZKivEncodingTypeNSMutableString },
            { "NSString", JZKivEncodingTypeNSString },
            { "NSDecimalNumber", JZKivEncodingTypeNSDecimalNumber },
            { "NSNumber", JZKivEncodingTypeNSNumber },
            { "NSValue", JZKivEncodingTypeNSValue },
            { "NSMutableData", JZKivEncodingTypeNSMutableData },
            { "NSData", JZKivEncodingTypeNSData },
            { "NSDate", JZKivEncodingTypeNSDate },
            { "NSURL", JZKivEncodingTypeNSURL },
            { "NSMutableArray", JZKivEncodingTypeNSMutableArray },
            { "NSArray", JZKivEncodingTypeNSArray },
            { "NSMutableDictionary", JZKivEncodingTypeNSMutableDictionary },
            { "NSDictionary", JZKivEncodingTypeNSDictionary },
            { "NSMutableSet", JZKivEncodingTypeNSMutableSet },
            { "NSSet", JZKivEncodingTypeNSSet },
        };
        std::vector<std::pair<rt::Class*, JZKivEncodingNSType>> classes;
        for (const auto& [name, type] : names) {
            if (rt::Class* found = rt::classFromString(name))
                classes.emplace_back(found, type);
        }
        return classes;
    }();
    if (!cls)
        return JZKivEncodingTypeNSUnknown;
    for (const auto& [base, type] : table) {
        if (cls->isSubclassOf(base))
            return type;
    }
    return JZKivEncodingTypeNSUnknown;
}

// ---- Class introspection ----------------------------------------------------------------------

namespace {

uint64_t fingerprintOf(const rt::Class* cls)
{
    return cls->properties().size() * 1000003u + cls->methods().size() * 31u
        + cls->metaClass()->methods().size();
}

JZKivClassPropertyInfo propertyInfoOf(const rt::Property& property)
{
    JZKivClassPropertyInfo info;
    info.property = &property;
    info.name = property.name();
    info.typeEncoding = property.typeEncoding();
    info.type = JZKivEncodingGetType(info.typeEncoding);
    switch (property.ownership()) {
    case rt::Ownership::Copy:
        info.type |= JZKivEncodingTypePropertyCopy;
        break;
    case rt::Ownership::Strong:
        info.type |= JZKivEncodingTypePropertyRetain;
        break;
    case rt::Ownership::Weak:
        info.type |= JZKivEncodingTypePropertyWeak;
        break;
    case rt::Ownership::Assign:
        break;
    }
    if (property.isReadOnly())
        info.type |= JZKivEncodingTypePropertyReadonly;
    // @"Name<Protocol><Protocol>": the declared class and the protocols that may name element classes.
    std::string_view encoding = info.typeEncoding;
    if (encoding.starts_with("@\"") && encoding.size() > 3 && encoding.back() == '"') {
        std::string_view inner = encoding.substr(2, encoding.size() - 3);
        size_t open = inner.find('<');
        info.cls = rt::classFromString(inner.substr(0, open));
        while (open != std::string_view::npos) {
            size_t close = inner.find('>', open);
            if (close == std::string_view::npos)
                break;
            info.protocols.emplace_back(inner.substr(open + 1, close - open - 1));
            open = inner.find('<', close);
        }
    }
    info.getter = property.getter();
    info.setter = property.setter();
    return info;
}

std::mutex g_classInfoLock;
std::unordered_map<const rt::Class*, std::shared_ptr<const JZKivClassInfo>>& classInfoCache()
{
    static auto* cache = new std::unordered_map<const rt::Class*, std::shared_ptr<const JZKivClassInfo>>();
    return *cache;
}

} // namespace

struct ClassInfoAccess {
    static std::shared_ptr<const JZKivClassInfo> build(rt::Class* cls)
    {
        auto info = std::make_shared<JZKivClassInfo>();
        info->m_epoch = rt::methodEpoch();
        info->m_cls = cls;
        info->m_fingerprint = fingerprintOf(cls);
        if (cls->superclass())
            info->m_superClassInfo = JZKivClassInfo::classInfoWithClass(cls->superclass());
        for (const rt::Property* property : cls->properties())
            info->m_propertyInfos.push_back(propertyInfoOf(*property));
        return info;
    }
    static uint64_t fingerprint(const JZKivClassInfo& info) { return info.m_fingerprint; }
};

bool JZKivClassInfo::needUpdate() const
{
    uint64_t epoch = rt::methodEpoch();
    if (m_epoch.load(std::memory_order_acquire) == epoch)
        return false;
    if (fingerprintOf(m_cls) != m_fingerprint)
        return true;
    if (m_superClassInfo && m_superClassInfo->needUpdate())
        return true;
    m_epoch.store(epoch, std::memory_order_release);
    return false;
}

std::shared_ptr<const JZKivClassInfo> JZKivClassInfo::classInfoWithClass(rt::Class* cls)
{
    if (!cls)
        return nullptr;
    cls = cls->instanceSide();
    {
        std::lock_guard guard { g_classInfoLock };
        auto found = classInfoCache().find(cls);
        if (found != classInfoCache().end() && !found->second->needUpdate())
            return found->second;
    }
    auto info = ClassInfoAccess::build(cls);
    std::lock_guard guard { g_classInfoLock };
    classInfoCache()[cls] = info;
    return info;
}

// ---- Property records ---------------------------------------------------------------------------

namespace {

const std::set<std::string, std::less<>>& archivableStructures()
{
    static const std::set<std::string, std::less<>> encodings = {
        "{CGSize=ff}",
        "{CGPoint=ff}",
        "{CGRect={CGPoint=ff}{CGSize=ff}}",
        "{CGAffineTransform=ffffff}",
        "{UIEdgeInsets=ffff}",
        "{UIOffset=ff}",
        "{CGSize=dd}",
        "{CGPoint=dd}",
        "{CGRect={CGPoint=dd}{CGSize=dd}}",
        "{CGAffineTransform=dddddd}",
        "{UIEdgeInsets=dddd}",
        "{UIOffset=dd}",
    };
    return encodings;
}

// The accessor a model's instances run for `selector`, when its slot has the property's layout (a
// typed accessor call must read and write exactly the property's bytes).
const rt::Method* accessorFor(rt::Class* cls, rt::SEL selector, std::string_view encoding, bool setter)
{
    if (!selector)
        return nullptr;
    const rt::Method* method = cls->lookup(selector);
    auto layout = rt::encoding::layoutOf(encoding);
    if (!method || !layout)
        return nullptr;
    if (setter)
        return method->argumentLayouts().size() == 1 && method->argumentLayouts()[0] == *layout ? method
                                                                                                : nullptr;
    return method->argumentLayouts().empty() && method->returnLayout() == *layout ? method : nullptr;
}

bool answersClassHook(const rt::Class* cls, std::string_view selector)
{
    return cls && rt::respondsTo(cls, rt::sel(selector));
}

} // namespace

rt::Ref<JZKivModelPropertyMeta> JZKivModelPropertyMeta::metaWithClassInfo(
    const JZKivClassInfo& classInfo, const JZKivClassPropertyInfo& propertyInfo, rt::Class* generic)
{
    if (!generic) {
        for (const auto& protocol : propertyInfo.protocols) {
            if (rt::Class* named = rt::classFromString(protocol)) {
                generic = named;
                break;
            }
        }
    }
    auto meta = rt::make<JZKivModelPropertyMeta>();
    meta->_name = NSString::string(propertyInfo.name);
    meta->_nameText = meta->_name->utf16();
    meta->_type = propertyInfo.type;
    meta->_info = &propertyInfo;
    meta->_genericCls = generic;
    uint64_t kind = propertyInfo.type & JZKivEncodingTypeMask;
    if (kind == JZKivEncodingTypeObject)
        meta->_nsType = JZKivClassGetNSType(propertyInfo.cls);
    else
        meta->_isCNumber = kind >= JZKivEncodingTypeBool && kind <= JZKivEncodingTypeLongDouble;
    if (kind == JZKivEncodingTypeStruct)
        meta->_isStructAvailableForKeyedArchiver = archivableStructures().contains(propertyInfo.typeEncoding);
    meta->_cls = propertyInfo.cls;
    meta->_clsHasCallbackProperty = classHasZYLCallbackProperty(meta->_cls);
    if (generic)
        meta->_hasCustomClassFromDictionary = answersClassHook(generic, "modelCustomClassForDictionary:");
    else if (meta->_cls && meta->_nsType == JZKivEncodingTypeNSUnknown)
        meta->_hasCustomClassFromDictionary = answersClassHook(meta->_cls, "modelCustomClassForDictionary:");
    if ((meta->_getterMethod
            = accessorFor(classInfo.cls(), propertyInfo.getter, propertyInfo.typeEncoding, false)))
        meta->_getter = propertyInfo.getter;
    if ((meta->_setterMethod
            = accessorFor(classInfo.cls(), propertyInfo.setter, propertyInfo.typeEncoding, true)))
        meta->_setter = propertyInfo.setter;
    if (meta->_getter && meta->_setter) {
        switch (kind) {
        case JZKivEncodingTypeBool:
        case JZKivEncodingTypeInt8:
        case JZKivEncodingTypeUInt8:
        case JZKivEncodingTypeInt16:
        case JZKivEncodingTypeUInt16:
        case JZKivEncodingTypeInt32:
        case JZKivEncodingTypeUInt32:
        case JZKivEncodingTypeInt64:
        case JZKivEncodingTypeUInt64:
        case JZKivEncodingTypeFloat:
        case JZKivEncodingTypeDouble:
        case JZKivEncodingTypeObject:
        case JZKivEncodingTypeClass:
        case JZKivEncodingTypeBlock:
        case JZKivEncodingTypeStruct:
        case JZKivEncodingTypeUnion:
            meta->_isKVCCompatible = true;
            break;
        default:
            break;
        }
    }
    return meta;
}

RT_IMPLEMENT(JZKivModelPropertyMeta) { }

// ---- Class records ------------------------------------------------------------------------------

namespace {

std::set<std::string, std::less<>> namesOf(const rt::Id& collection)
{
    std::set<std::string, std::less<>> names;
    rt::Ref<NSArray> items;
    if (auto* array = dynamic_cast<NSArray*>(collection.get()))
        items = rt::Ref<NSArray>(array);
    else if (auto* set = dynamic_cast<NSSet*>(collection.get()))
        items = set->allObjects();
    if (items) {
        for (const auto& item : *items) {
            if (auto* text = dynamic_cast<NSString*>(item.get()))
                names.insert(text->utf8());
        }
    }
    return names;
}

std::vector<rt::Ref<NSString>> splitKeyPath(const NSString* text)
{
    std::vector<rt::Ref<NSString>> parts;
    const std::u16string& units = text->utf16();
    size_t start = 0;
    for (;;) {
        size_t dot = units.find(u'.', start);
        parts.push_back(
            NSString::stringWithUTF16(units.substr(start, dot == std::u16string::npos ? dot : dot - start)));
        if (dot == std::u16string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

std::mutex g_metaLock;
std::unordered_map<const rt::Class*, rt::Ref<JZKivModelMeta>>& metaCache()
{
    static auto* cache = new std::unordered_map<const rt::Class*, rt::Ref<JZKivModelMeta>>();
    return *cache;
}

} // namespace

rt::Ref<JZKivModelMeta> JZKivModelMeta::build(rt::Class* cls)
{
    auto classInfo = JZKivClassInfo::classInfoWithClass(cls);
    if (!classInfo)
        return nullptr;
    auto meta = rt::make<JZKivModelMeta>();
    meta->_classInfo = classInfo;

    std::set<std::string, std::less<>> blacklist;
    std::optional<std::set<std::string, std::less<>>> whitelist;
    if (answersClassHook(cls, "modelPropertyBlacklist"))
        blacklist = namesOf(rt::send<rt::Id>(cls, rt::sel("modelPropertyBlacklist")));
    if (answersClassHook(cls, "modelPropertyWhitelist"))
        whitelist = namesOf(rt::send<rt::Id>(cls, rt::sel("modelPropertyWhitelist")));
    std::unordered_map<std::string, rt::Class*> generics;
    if (answersClassHook(cls, "modelContainerPropertyGenericClass")) {
        rt::Id answer = rt::send<rt::Id>(cls, rt::sel("modelContainerPropertyGenericClass"));
        if (auto* dictionary = dynamic_cast<NSDictionary*>(answer.get())) {
            for (const auto& [key, value] : *dictionary) {
                auto* name = dynamic_cast<NSString*>(key.get());
                if (!name)
                    continue;
                if (auto* given = dynamic_cast<rt::Class*>(value.get()))
                    generics[name->utf8()] = given->instanceSide();
                else if (auto* className = dynamic_cast<NSString*>(value.get())) {
                    if (rt::Class* named = rt::classFromString(className->utf8()))
                        generics[name->utf8()] = named;
                }
            }
        }
    }

    // The class first, then its superclasses, the root class left out: a subclass's declaration wins.
    std::unordered_map<std::string, JZKivModelPropertyMeta*> byName;
    for (const JZKivClassInfo* level = classInfo.get(); level && level->superClassInfo();
         level = level->superClassInfo().get()) {
        for (const auto& propertyInfo : level->propertyInfos()) {
            if (propertyInfo.name.empty() || blacklist.contains(propertyInfo.name)
                || (whitelist && !whitelist->contains(propertyInfo.name))
                || byName.contains(propertyInfo.name))
                continue;
            auto found = generics.find(propertyInfo.name);
            auto property = JZKivModelPropertyMeta::metaWithClassInfo(
                *classInfo, propertyInfo, found == generics.end() ? nullptr : found->second);
            if (!property->_getter || !property->_setter)
                continue;
            byName[propertyInfo.name] = property.get();
            meta->_allPropertyMetas.push_back(std::move(property));
        }
    }
    meta->_keyMappedCount = meta->_allPropertyMetas.size();

    auto pushHead = [&](const std::u16string* key, JZKivModelPropertyMeta* property) {
        if (!key) {
            meta->_mapperHeads.push_back(property);
            return;
        }
        auto& head = meta->_mapper[*key];
        property->_next = head;
        auto place = std::find(meta->_mapperHeads.begin(), meta->_mapperHeads.end(), head);
        if (head && place != meta->_mapperHeads.end())
            *place = property;
        else
            meta->_mapperHeads.push_back(property);
        head = property;
    };

    std::set<JZKivModelPropertyMeta*> mappedByHook;
    if (answersClassHook(cls, "modelCustomPropertyMapper")) {
        rt::Id answer = rt::send<rt::Id>(cls, rt::sel("modelCustomPropertyMapper"));
        if (auto* dictionary = dynamic_cast<NSDictionary*>(answer.get())) {
            for (const auto& [key, mapping] : *dictionary) {
                auto* name = dynamic_cast<NSString*>(key.get());
                auto found = name ? byName.find(name->utf8()) : byName.end();
                if (found == byName.end() || mappedByHook.contains(found->second))
                    continue;
                JZKivModelPropertyMeta* property = found->second;
                // Out of the working set whatever the mapping is.
                mappedByHook.insert(property);
                if (auto* text = dynamic_cast<NSString*>(mapping.get())) {
                    if (text->length() == 0)
                        continue;
                    property->_mappedToKey = rt::Ref<NSString>(text);
                    auto parts = splitKeyPath(text);
                    if (std::any_of(
                            parts.begin(), parts.end(), [](const auto& p) { return p->length() == 0; }))
                        std::erase_if(parts, [](const auto& p) { return p->length() == 0; });
                    if (parts.size() > 1) {
                        property->_mappedToKeyPath = std::move(parts);
                        meta->_keyPathPropertyMetas.push_back(property);
                    }
                    pushHead(&text->utf16(), property);
                } else if (auto* list = dynamic_cast<NSArray*>(mapping.get())) {
                    std::vector<JZKivMappedKey> keys;
                    for (const auto& element : *list) {
                        auto* candidate = dynamic_cast<NSString*>(element.get());
                        if (!candidate || candidate->length() == 0)
                            continue;
                        auto parts = splitKeyPath(candidate);
                        if (keys.empty()) {
                            property->_mappedToKey = rt::Ref<NSString>(candidate);
                            if (parts.size() > 1)
                                property->_mappedToKeyPath = parts;
                        }
                        if (parts.size() > 1)
                            keys.emplace_back(std::move(parts));
                        else
                            keys.emplace_back(rt::Ref<NSString>(candidate));
                    }
                    if (keys.empty())
                        continue;
                    property->_mappedToKeyArray = std::move(keys);
                    meta->_multiKeysPropertyMetas.push_back(property);
                    pushHead(nullptr, property);
                }
            }
        }
    }
    for (const auto& property : meta->_allPropertyMetas) {
        if (mappedByHook.contains(property.get()))
            continue;
        property->_mappedToKey = property->_name;
        pushHead(&property->_nameText, property.get());
    }

    meta->_nsType = JZKivClassGetNSType(cls);
    meta->_hasCustomWillTransformFromDictionary
        = cls->instancesRespondTo(rt::sel("modelCustomWillTransformFromDictionary:"));
    meta->_hasCustomTransformFromDictionary
        = cls->instancesRespondTo(rt::sel("modelCustomTransformFromDictionary:"));
    meta->_hasCustomTransformToDictionary
        = cls->instancesRespondTo(rt::sel("modelCustomTransformToDictionary:"));
    meta->_hasCustomClassFromDictionary = answersClassHook(cls, "modelCustomClassForDictionary:");
    return meta;
}

rt::Ref<JZKivModelMeta> JZKivModelMeta::metaWithClass(rt::Class* cls)
{
    if (!cls)
        return nullptr;
    cls = cls->instanceSide();
    {
        std::lock_guard guard { g_metaLock };
        auto found = metaCache().find(cls);
        if (found != metaCache().end() && !found->second->_classInfo->needUpdate())
            return found->second;
    }
    auto meta = build(cls);
    if (!meta)
        return nullptr;
    std::lock_guard guard { g_metaLock };
    metaCache()[cls] = meta;
    return meta;
}

namespace {
// The receiving class comes first, so the class asked about is the second parameter.
rt::Ref<JZKivModelMeta> metaWithClassSelector(rt::Class*, rt::Class* cls)
{
    return JZKivModelMeta::metaWithClass(cls);
}
} // namespace

RT_IMPLEMENT(JZKivModelMeta)
{
    cls.classMethod<&metaWithClassSelector>("metaWithClass:");
}

bool classHasZYLCallbackProperty(const rt::Class* cls)
{
    if (!cls)
        return false;
    for (const rt::Property* property : cls->instanceSide()->properties()) {
        if (property->attributes().find("@\"ZYLCallback\"") != std::string::npos)
            return true;
    }
    return false;
}

bool isClassKindOfZYLJSONObject(const rt::Class* cls)
{
    return JZZYLProxy::isClassKindOfZYLJSONObject(cls);
}

// ---- Category selectors ---------------------------------------------------------------------------

namespace {

rt::Id modelWithJSONSelector(rt::Class* self, rt::Id json)
{
    return jzZYL_modelWithJSON(self, json.get());
}
rt::Id modelWithDictionarySelector(rt::Class* self, rt::Id dictionary)
{
    return jzZYL_modelWithDictionary(self, dictionary.get());
}
bool modelSetWithJSONSelector(rt::Object* self, rt::Id json)
{
    return jzZYL_modelSetWithJSON(self, json.get());
}
bool modelSetWithDictionarySelector(rt::Object* self, rt::Id dictionary)
{
    return jzZYL_modelSetWithDictionary(self, dictionary.get());
}
rt::Id modelToJSONObjectSelector(rt::Object* self)
{
    return jzZYL_modelToJSONObject(self);
}
rt::Ref<NSData> modelToJSONDataSelector(rt::Object* self)
{
    return jzZYL_modelToJSONData(self);
}
rt::Ref<NSString> modelToJSONStringSelector(rt::Object* self)
{
    return jzZYL_modelToJSONString(self);
}
rt::Id getPropertyValueSelector(rt::Object* self, rt::Ref<NSString> name)
{
    return jzZYL_getPropertyValue(self, name ? name->utf8() : std::string());
}
rt::Ref<NSArray> propertiesSelector(rt::Object* self)
{
    return jzZYL_propertiesForPropertyDescriptors(self);
}
unsigned long long propertyTypeSelector(rt::Object* self, rt::Ref<NSString> key)
{
    return jzZYL_getModelPropertyTypeWithName(self, key ? key->utf8() : std::string());
}
rt::Ref<NSNumber> numberFromValueSelector(rt::Class*, rt::Id value)
{
    return numberFromValue(value.get());
}
rt::Ref<NSDictionary> dictionaryWithJSONSelector(rt::Class*, rt::Id json)
{
    return _jzZYL_dictionaryWithJSON(json.get());
}
rt::Id arrayWithClassJSONSelector(rt::Class*, rt::Class* cls, rt::Id json)
{
    return jzZYL_modelArrayWithClass(cls, json.get());
}
rt::Id arrayWithClassArraySelector(rt::Class*, rt::Class* cls, rt::Id array)
{
    return jzZYL_modelArrayWithClassArray(cls, array.get());
}
rt::Id dictionaryWithClassJSONSelector(rt::Class*, rt::Class* cls, rt::Id json)
{
    return jzZYL_modelDictionaryWithClass(cls, json.get());
}
rt::Id dictionaryWithClassDictionarySelector(rt::Class*, rt::Class* cls, rt::Id dictionary)
{
    return jzZYL_modelDictionaryWithClassDictionary(cls, dictionary.get());
}

const bool g_categoriesAdded = [] {
    rt::Class* root = rt::Object::staticClass();
    rt::Class* rootMeta = root->metaClass();
    rt::addFunction<&modelWithJSONSelector>(rootMeta, "jzZYL_modelWithJSON:");
    rt::addFunction<&modelWithDictionarySelector>(rootMeta, "jzZYL_modelWithDictionary:");
    rt::addFunction<&numberFromValueSelector>(rootMeta, "numberFromValue:");
    rt::addFunction<&dictionaryWithJSONSelector>(rootMeta, "_jzZYL_dictionaryWithJSON:");
    rt::addFunction<&modelSetWithJSONSelector>(root, "jzZYL_modelSetWithJSON:");
    rt::addFunction<&modelSetWithDictionarySelector>(root, "jzZYL_modelSetWithDictionary:");
    rt::addFunction<&modelToJSONObjectSelector>(root, "jzZYL_modelToJSONObject");
    rt::addFunction<&modelToJSONDataSelector>(root, "jzZYL_modelToJSONData");
    rt::addFunction<&modelToJSONStringSelector>(root, "jzZYL_modelToJSONString");
    rt::addFunction<&getPropertyValueSelector>(root, "jzZYL_getPropertyValue:");
    rt::addFunction<&propertiesSelector>(root, "jzZYL_propertiesForPropertyDescriptors");
    rt::addFunction<&propertyTypeSelector>(root, "jzZYL_getModelPropertyTypeWithName:");
    rt::Class* arrayMeta = NSArray::staticClass()->metaClass();
    rt::addFunction<&arrayWithClassJSONSelector>(arrayMeta, "jzZYL_modelArrayWithClass:json:");
    rt::addFunction<&arrayWithClassArraySelector>(arrayMeta, "jzZYL_modelArrayWithClass:array:");
    rt::Class* dictionaryMeta = NSDictionary::staticClass()->metaClass();
    rt::addFunction<&dictionaryWithClassJSONSelector>(dictionaryMeta, "jzZYL_modelDictionaryWithClass:json:");
    rt::addFunction<&dictionaryWithClassDictionarySelector>(
        dictionaryMeta, "jzZYL_modelDictionaryWithClass:dictionary:");
    installModelMapper();
    return true;
}();

} // namespace

} // namespace zyl

// The model mapper: between JSON-shaped values (dictionaries, arrays, texts, numbers, null) and
// native model objects whose data lives in declared runtime properties. It knows the typed-script
// world's own kinds too: script callbacks (ZYLCallback), plain objects (ZYLJSONObject), and typed
// arrays and array buffers, which become JavaScript values of the current page's context.
//
// For each model class a class record lists the mappable properties with their kinds, accessors and
// JSON keys; it is built once (rebuilt when the class gained properties or methods at run time) and
// every conversion works from it. C numbers go through the properties' typed accessors; key-value
// coding serves only structures, unions and C arrays. A class steers the mapping through optional
// hooks:
//   class side:    modelPropertyBlacklist, modelPropertyWhitelist (collections of names),
//                  modelContainerPropertyGenericClass (name -> class or class name),
//                  modelCustomPropertyMapper (name -> key, "a.b" key path, or a list of those),
//                  modelCustomClassForDictionary: (dictionary -> class);
//   instance side: modelCustomWillTransformFromDictionary: (dictionary -> dictionary),
//                  modelCustomTransformFromDictionary: (dictionary -> bool),
//                  modelCustomTransformToDictionary: (mutable dictionary -> bool).
//
// The operations are also category selectors ("jzZYL_modelWithJSON:" and the rest) on NSObject,
// NSArray and NSDictionary. No operation raises: bad input gives nothing or false, and a value that
// does not fit a property leaves it alone.
#pragma once

#include "foundation/core/Any.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

class JSValue;
class NSArray;
class NSData;
class NSDictionary;
class NSMutableDictionary;
class NSNumber;
class NSString;

namespace zyl {

// A property's kind in the low 8 bits of its type value; the bits above carry its attributes.
enum JZKivEncodingType : uint64_t {
    JZKivEncodingTypeMask = 0xFF,
    JZKivEncodingTypeUnknown = 0,
    JZKivEncodingTypeVoid = 1,
    JZKivEncodingTypeBool = 2,
    JZKivEncodingTypeInt8 = 3,
    JZKivEncodingTypeUInt8 = 4,
    JZKivEncodingTypeInt16 = 5,
    JZKivEncodingTypeUInt16 = 6,
    JZKivEncodingTypeInt32 = 7,
    JZKivEncodingTypeUInt32 = 8,
    JZKivEncodingTypeInt64 = 9,
    JZKivEncodingTypeUInt64 = 10,
    JZKivEncodingTypeFloat = 11,
    JZKivEncodingTypeDouble = 12,
    JZKivEncodingTypeLongDouble = 13,
    JZKivEncodingTypeObject = 14,
    JZKivEncodingTypeClass = 15,
    JZKivEncodingTypeSEL = 16,
    JZKivEncodingTypeBlock = 17,
    JZKivEncodingTypePointer = 18,
    JZKivEncodingTypeStruct = 19,
    JZKivEncodingTypeUnion = 20,
    JZKivEncodingTypeCString = 21,
    JZKivEncodingTypeCArray = 22,

    JZKivEncodingTypeQualifierConst = 1 << 8,
    JZKivEncodingTypePropertyReadonly = 1 << 16,
    JZKivEncodingTypePropertyCopy = 1 << 17,
    JZKivEncodingTypePropertyRetain = 1 << 18,
    JZKivEncodingTypePropertyWeak = 1 << 19,
};

// The platform value class of a property or model class (0 for any other class).
enum JZKivEncodingNSType : uint64_t {
    JZKivEncodingTypeNSUnknown = 0,
    JZKivEncodingTypeNSString = 1,
    JZKivEncodingTypeNSMutableString = 2,
    JZKivEncodingTypeNSValue = 3,
    JZKivEncodingTypeNSNumber = 4,
    JZKivEncodingTypeNSDecimalNumber = 5,
    JZKivEncodingTypeNSData = 6,
    JZKivEncodingTypeNSMutableData = 7,
    JZKivEncodingTypeNSDate = 8,
    JZKivEncodingTypeNSURL = 9,
    JZKivEncodingTypeNSArray = 10,
    JZKivEncodingTypeNSMutableArray = 11,
    JZKivEncodingTypeNSDictionary = 12,
    JZKivEncodingTypeNSMutableDictionary = 13,
    JZKivEncodingTypeNSSet = 14,
    JZKivEncodingTypeNSMutableSet = 15,
};

// The kind (and qualifier bits) of a type encoding text.
uint64_t JZKivEncodingGetType(std::string_view typeEncoding);
JZKivEncodingNSType JZKivClassGetNSType(const rt::Class* cls);

// ---- Class introspection ----------------------------------------------------------------------

// One declared property as the mapper needs it.
struct JZKivClassPropertyInfo final {
    const rt::Property* property { nullptr };
    std::string name;
    uint64_t type { 0 };
    std::string typeEncoding;
    rt::Class* cls { nullptr };
    std::vector<std::string> protocols;
    rt::SEL getter { nullptr };
    rt::SEL setter { nullptr };
};

// One class level: its own properties by name (declaration order kept) and its superclass's level.
class JZKivClassInfo final {
public:
    // The description of a class, made once and cached; nothing for nothing.
    static std::shared_ptr<const JZKivClassInfo> classInfoWithClass(rt::Class* cls);
    rt::Class* cls() const { return m_cls; }
    const std::shared_ptr<const JZKivClassInfo>& superClassInfo() const { return m_superClassInfo; }
    const std::vector<JZKivClassPropertyInfo>& propertyInfos() const { return m_propertyInfos; }
    // True when the class (or a superclass) gained properties or methods since this was made.
    bool needUpdate() const;

private:
    friend struct ClassInfoAccess;
    rt::Class* m_cls { nullptr };
    std::shared_ptr<const JZKivClassInfo> m_superClassInfo;
    std::vector<JZKivClassPropertyInfo> m_propertyInfos;
    uint64_t m_fingerprint { 0 };
    mutable std::atomic<uint64_t> m_epoch { 0 };
};

// ---- Class records ----------------------------------------------------------------------------

class JZKivModelPropertyMeta;
using JZKivMappedKey = std::variant<rt::Ref<NSString>, std::vector<rt::Ref<NSString>>>;

// One mapped property (the runtime's "_JZKivModelPropertyMeta"); immutable once built.
class JZKivModelPropertyMeta final : public rt::Object {
    RT_CLASS_NAMED(JZKivModelPropertyMeta, "_JZKivModelPropertyMeta", rt::Object)
public:
    // nullptr unless built by metaWithClassInfo.
    static rt::Ref<JZKivModelPropertyMeta> metaWithClassInfo(
        const JZKivClassInfo& classInfo, const JZKivClassPropertyInfo& propertyInfo, rt::Class* generic);

    rt::Ref<NSString> _name;
    String _nameText;
    uint64_t _type { 0 };
    JZKivEncodingNSType _nsType { JZKivEncodingTypeNSUnknown };
    bool _isCNumber { false };
    rt::Class* _cls { nullptr };
    rt::Class* _genericCls { nullptr };
    rt::SEL _getter { nullptr };
    rt::SEL _setter { nullptr };
    const rt::Method* _getterMethod { nullptr };
    const rt::Method* _setterMethod { nullptr };
    bool _isKVCCompatible { false };
    bool _isStructAvailableForKeyedArchiver { false };
    bool _hasCustomClassFromDictionary { false };
    // The declared class lists a ZYLCallback property of its own (classHasZYLCallbackProperty).
    bool _clsHasCallbackProperty { false };
    rt::Ref<NSString> _mappedToKey;
    std::vector<rt::Ref<NSString>> _mappedToKeyPath;
    std::vector<JZKivMappedKey> _mappedToKeyArray;
    const JZKivClassPropertyInfo* _info { nullptr };
    JZKivModelPropertyMeta* _next { nullptr };

    uint64_t kind() const { return _type & JZKivEncodingTypeMask; }
};

// One model class (the runtime's "_JZKivModelMeta").
class JZKivModelMeta final : public rt::Object {
    RT_CLASS_NAMED(JZKivModelMeta, "_JZKivModelMeta", rt::Object)
public:
    // The cached record of a class, rebuilt when its description needs an update; nothing for a
    // class that cannot be described.
    static rt::Ref<JZKivModelMeta> metaWithClass(rt::Class* cls);

    std::shared_ptr<const JZKivClassInfo> _classInfo;
    // Text keys (key paths whole) to the head of their chain.
    std::unordered_map<std::u16string, JZKivModelPropertyMeta*> _mapper;
    // Every chain head in the order the key map was filled (text keys and key lists).
    std::vector<JZKivModelPropertyMeta*> _mapperHeads;
    std::vector<rt::Ref<JZKivModelPropertyMeta>> _allPropertyMetas;
    std::vector<JZKivModelPropertyMeta*> _keyPathPropertyMetas;
    std::vector<JZKivModelPropertyMeta*> _multiKeysPropertyMetas;
    uint64_t _keyMappedCount { 0 };
    JZKivEncodingNSType _nsType { JZKivEncodingTypeNSUnknown };
    bool _hasCustomWillTransformFromDictionary { false };
    bool _hasCustomTransformFromDictionary { false };
    bool _hasCustomTransformToDictionary { false };
    bool _hasCustomClassFromDictionary { false };

private:
    static rt::Ref<JZKivModelMeta> build(rt::Class* cls);
};

// ---- Operations -------------------------------------------------------------------------------

// New model of `cls` from a dictionary, JSON text or JSON bytes; nothing when none can be made.
rt::Id jzZYL_modelWithJSON(rt::Class* cls, const rt::Object* json);
rt::Id jzZYL_modelWithDictionary(rt::Class* cls, const rt::Object* dictionary);
bool jzZYL_modelSetWithJSON(rt::Object* model, const rt::Object* json);
bool jzZYL_modelSetWithDictionary(rt::Object* model, const rt::Object* dictionary);
// A dictionary or array, or nothing.
rt::Id jzZYL_modelToJSONObject(const rt::Object* model);
rt::Ref<NSData> jzZYL_modelToJSONData(const rt::Object* model);
rt::Ref<NSString> jzZYL_modelToJSONString(const rt::Object* model);
// Arrays of models from an array or JSON text or bytes (non-dictionaries and failures skipped).
rt::Id jzZYL_modelArrayWithClass(rt::Class* cls, const rt::Object* json);
rt::Id jzZYL_modelArrayWithClassArray(rt::Class* cls, const rt::Object* array);
rt::Id jzZYL_modelDictionaryWithClass(rt::Class* cls, const rt::Object* json);
rt::Id jzZYL_modelDictionaryWithClassDictionary(rt::Class* cls, const rt::Object* dictionary);
// A property's value by name (scalars boxed); nothing, after a developer-log line, for a name the
// object does not have.
rt::Id jzZYL_getPropertyValue(const rt::Object* model, std::string_view name);
// "class", then the names of the properties the object's own class declares.
rt::Ref<NSArray> jzZYL_propertiesForPropertyDescriptors(const rt::Object* model);
// The full type value of the property mapped to this JSON key, 0 when none is.
uint64_t jzZYL_getModelPropertyTypeWithName(const rt::Object* model, std::string_view key);
// The dictionary a dictionary, JSON text or JSON bytes stands for, or nothing.
rt::Ref<NSDictionary> _jzZYL_dictionaryWithJSON(const rt::Object* json);

// The number rule: numbers as they are, keyword texts ("true", "NO", "null" …), decimal texts;
// nothing for anything else.
rt::Ref<NSNumber> numberFromValue(const rt::Object* value);
// The date rule: texts of the date table's lengths in their formats; nothing otherwise.
rt::Id dateFromValue(const NSString* text);
// Sets one property from a value by the conversion rules.
void JZModelSetValueForProperty(rt::Object* model, const rt::Id& value, const JZKivModelPropertyMeta& meta);
// A JSON-compatible value of anything (model graphs holding themselves end at a depth limit).
rt::Id JZModelToJSONObjectRecursive(const rt::Object* value);
// The JavaScript value of an array buffer or typed array in the current page's context; nothing
// without a context.
rt::Ref<JSValue> converTypedArray2JSValue(const rt::Object* bufferOrArray);
// True when the class's own property list declares a ZYLCallback property.
bool classHasZYLCallbackProperty(const rt::Class* cls);
bool isClassKindOfZYLJSONObject(const rt::Class* cls);

// Makes this mapper the standard library's writer for values JSON cannot take.
void installModelMapper();

} // namespace zyl

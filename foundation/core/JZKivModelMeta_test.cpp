// Class records and the mapper's hooks.
#include "foundation/core/ModelSamples_test.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

using namespace samples;
using namespace zyl;

namespace {

const JZKivModelPropertyMeta* recordNamed(const JZKivModelMeta& meta, std::string_view name)
{
    for (const auto& property : meta._allPropertyMetas) {
        if (property->_name->utf8() == name)
            return property.get();
    }
    return nullptr;
}

TEST(JZKivModelMeta, ReadsKindsAndFoundationKindsFromTheClassRuntime)
{
    auto meta = JZKivModelMeta::metaWithClass(SampleModel::staticClass());
    ASSERT_TRUE(meta);
    const std::tuple<const char*, uint64_t, uint64_t> cases[] = {
        { "flag", JZKivEncodingTypeBool, 0 },
        { "int8", JZKivEncodingTypeInt8, 0 },
        { "uint8", JZKivEncodingTypeUInt8, 0 },
        { "int16", JZKivEncodingTypeInt16, 0 },
        { "uint16", JZKivEncodingTypeUInt16, 0 },
        { "int32", JZKivEncodingTypeInt32, 0 },
        { "uint32", JZKivEncodingTypeUInt32, 0 },
        { "int64", JZKivEncodingTypeInt64, 0 },
        { "uint64", JZKivEncodingTypeUInt64, 0 },
        { "float", JZKivEncodingTypeFloat, 0 },
        { "double", JZKivEncodingTypeDouble, 0 },
        { "text", JZKivEncodingTypeObject, JZKivEncodingTypeNSString },
        { "mutableText", JZKivEncodingTypeObject, JZKivEncodingTypeNSMutableString },
        { "value", JZKivEncodingTypeObject, JZKivEncodingTypeNSValue },
        { "number", JZKivEncodingTypeObject, JZKivEncodingTypeNSNumber },
        { "data", JZKivEncodingTypeObject, JZKivEncodingTypeNSData },
        { "mutableData", JZKivEncodingTypeObject, JZKivEncodingTypeNSMutableData },
        { "date", JZKivEncodingTypeObject, JZKivEncodingTypeNSDate },
        { "url", JZKivEncodingTypeObject, JZKivEncodingTypeNSURL },
        { "list", JZKivEncodingTypeObject, JZKivEncodingTypeNSArray },
        { "mutableList", JZKivEncodingTypeObject, JZKivEncodingTypeNSMutableArray },
        { "map", JZKivEncodingTypeObject, JZKivEncodingTypeNSDictionary },
        { "mutableMap", JZKivEncodingTypeObject, JZKivEncodingTypeNSMutableDictionary },
        { "set", JZKivEncodingTypeObject, JZKivEncodingTypeNSSet },
        { "mutableSet", JZKivEncodingTypeObject, JZKivEncodingTypeNSMutableSet },
        { "child", JZKivEncodingTypeObject, 0 },
        { "callback", JZKivEncodingTypeObject, 0 },
        { "kind", JZKivEncodingTypeClass, 0 },
        { "action", JZKivEncodingTypeSEL, 0 },
        { "handler", JZKivEncodingTypeBlock, 0 },
        { "pointer", JZKivEncodingTypePointer, 0 },
        { "point", JZKivEncodingTypeStruct, 0 },
    };
    for (const auto& [name, kind, nsType] : cases) {
        const auto* record = recordNamed(*meta, name);
        ASSERT_TRUE(record) << name;
        EXPECT_EQ(record->kind(), kind) << name;
        EXPECT_EQ(record->_nsType, nsType) << name;
        EXPECT_EQ(record->_isCNumber, kind >= JZKivEncodingTypeBool && kind <= JZKivEncodingTypeLongDouble)
            << name;
        EXPECT_EQ(record->_isKVCCompatible, kind != JZKivEncodingTypeSEL && kind != JZKivEncodingTypePointer)
            << name;
    }
    EXPECT_TRUE(recordNamed(*meta, "point")->_isStructAvailableForKeyedArchiver);
    EXPECT_EQ(recordNamed(*meta, "child")->_cls, SampleChild::staticClass());
    // Attributes above the kind: copy and strong.
    EXPECT_TRUE(recordNamed(*meta, "text")->_type & JZKivEncodingTypePropertyCopy);
    EXPECT_TRUE(recordNamed(*meta, "map")->_type & JZKivEncodingTypePropertyRetain);
    EXPECT_EQ(meta->_keyMappedCount, meta->_allPropertyMetas.size());
    EXPECT_EQ(JZKivClassGetNSType(NSMutableArray::staticClass()), JZKivEncodingTypeNSMutableArray);
    EXPECT_EQ(JZKivClassGetNSType(nullptr), JZKivEncodingTypeNSUnknown);
    EXPECT_EQ(JZKivEncodingGetType("r*") & JZKivEncodingTypeMask, JZKivEncodingTypeCString);
    EXPECT_TRUE(JZKivEncodingGetType("r*") & JZKivEncodingTypeQualifierConst);
    EXPECT_EQ(JZKivEncodingGetType("[4i]"), JZKivEncodingTypeCArray);
    EXPECT_EQ(JZKivEncodingGetType("(u=ic)"), JZKivEncodingTypeUnion);
}

TEST(JZKivModelMeta, ElementClassesComeFromProtocolsAndTheGenericHook)
{
    auto meta = JZKivModelMeta::metaWithClass(SampleModel::staticClass());
    EXPECT_EQ(recordNamed(*meta, "children")->_genericCls, SampleChild::staticClass());
    EXPECT_EQ(recordNamed(*meta, "childSet")->_genericCls, SampleChild::staticClass());
    EXPECT_EQ(recordNamed(*meta, "childMap")->_genericCls, SampleChild::staticClass());
    // A class name no class bears is dropped.
    EXPECT_EQ(recordNamed(*meta, "list")->_genericCls, nullptr);
    EXPECT_FALSE(recordNamed(*meta, "hidden"));
}

TEST(JZKivModelMeta, KeysKeyPathsAndKeyListsFromTheMapperHook)
{
    auto meta = JZKivModelMeta::metaWithClass(SampleModel::staticClass());
    EXPECT_EQ(recordNamed(*meta, "renamed")->_mappedToKey->utf8(), "name");
    EXPECT_FALSE(meta->_mapper.contains(u"renamed"));
    const auto* city = recordNamed(*meta, "city");
    ASSERT_EQ(city->_mappedToKeyPath.size(), 2u);
    EXPECT_EQ(city->_mappedToKeyPath[1]->utf8(), "city");
    const auto* alias = recordNamed(*meta, "alias");
    EXPECT_EQ(alias->_mappedToKey->utf8(), "nick");
    EXPECT_EQ(alias->_mappedToKeyArray.size(), 3u);
    // "tail." loses its empty component and is no path.
    const auto* trailing = recordNamed(*meta, "trailing");
    EXPECT_EQ(trailing->_mappedToKey->utf8(), "tail.");
    EXPECT_TRUE(trailing->_mappedToKeyPath.empty());
    // Two records under one key form a chain.
    auto shared = meta->_mapper.at(u"shared");
    ASSERT_TRUE(shared && shared->_next);
    EXPECT_FALSE(shared->_next->_next);
    EXPECT_EQ(meta->_keyPathPropertyMetas.size(), 1u);
    EXPECT_EQ(meta->_multiKeysPropertyMetas.size(), 1u);

    auto sample = rt::dynamicCast<SampleModel>(jzZYL_modelWithJSON(SampleModel::staticClass(),
        nsstr(
            R"({"name":"N","address":{"city":"C"},"profile":{"nick":"P"},"shared":"S","tail.":"T","hidden":"H"})")
            .get()));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->m_renamed->utf8(), "N");
    EXPECT_EQ(sample->m_city->utf8(), "C");
    EXPECT_EQ(sample->m_alias->utf8(), "P");
    EXPECT_EQ(sample->m_sameKeyA->utf8(), "S");
    EXPECT_EQ(sample->m_sameKeyB->utf8(), "S");
    EXPECT_EQ(sample->m_trailing->utf8(), "T");
    EXPECT_FALSE(sample->m_hidden);

    // The first key of a list that holds something wins; a path through a number finds nothing.
    sample = rt::dynamicCast<SampleModel>(jzZYL_modelWithJSON(
        SampleModel::staticClass(), nsstr(R"({"handle":"H","nick":"","address":7})").get()));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->m_alias->utf8(), "");
    EXPECT_FALSE(sample->m_city);
}

TEST(JZKivModelMeta, SubclassesWinAndWhiteListsLimit)
{
    auto sub = JZKivModelMeta::metaWithClass(SampleSubModel::staticClass());
    ASSERT_TRUE(recordNamed(*sub, "extra"));
    EXPECT_TRUE(recordNamed(*sub, "flag"));
    auto hooks = JZKivModelMeta::metaWithClass(SampleHooks::staticClass());
    EXPECT_EQ(hooks->_keyMappedCount, 3u);
    EXPECT_FALSE(recordNamed(*hooks, "dropped"));
    EXPECT_TRUE(hooks->_hasCustomWillTransformFromDictionary);
    EXPECT_TRUE(hooks->_hasCustomTransformFromDictionary);
    EXPECT_TRUE(hooks->_hasCustomTransformToDictionary);
    EXPECT_TRUE(JZKivModelMeta::metaWithClass(SampleShape::staticClass())->_hasCustomClassFromDictionary);
    EXPECT_FALSE(JZKivModelMeta::metaWithClass(nullptr));
}

TEST(JZKivModelMeta, TheTransformHooksSteerTheMapping)
{
    auto hooked = rt::dynamicCast<SampleHooks>(jzZYL_modelWithJSON(
        SampleHooks::staticClass(), nsstr(R"({"kept":"k","dropped":"d","count":1})").get()));
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->m_kept->utf8(), "k");
    EXPECT_FALSE(hooked->m_dropped);
    EXPECT_EQ(hooked->m_count, 99);
    // A will-transform answer that is no dictionary, and a did-transform false, make nothing.
    EXPECT_FALSE(jzZYL_modelWithJSON(SampleHooks::staticClass(), nsstr(R"({"refuse":1})").get()));
    EXPECT_FALSE(jzZYL_modelWithJSON(SampleHooks::staticClass(), nsstr(R"({"fail":1})").get()));

    rt::Id json = jzZYL_modelToJSONObject(hooked.get());
    ASSERT_TRUE(json);
    EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(json.get()).value(),
        R"({"kept":"k","count":99,"refuseOut":false,"added":"yes"})");
    hooked->m_refuseOut = true;
    EXPECT_FALSE(jzZYL_modelToJSONObject(hooked.get()));

    rt::Id circle
        = jzZYL_modelWithJSON(SampleShape::staticClass(), nsstr(R"({"name":"c","radius":2.5})").get());
    ASSERT_TRUE(dynamic_cast<SampleCircle*>(circle.get()));
    EXPECT_EQ(static_cast<SampleCircle*>(circle.get())->m_radius, 2.5);
    EXPECT_EQ(rt::classNameOf(
                  jzZYL_modelWithJSON(SampleShape::staticClass(), nsstr(R"({"name":"s"})").get()).get()),
        "SampleShape");
}

// A class that gains a property at run time gets a new record.
class GrowingModel final : public rt::Object {
    RT_CLASS(GrowingModel, rt::Object)
public:
    long long m_size { 0 };
};
RT_IMPLEMENT(GrowingModel) { }
long long sizeOf(GrowingModel* model)
{
    return model->m_size;
}
void setSizeOf(GrowingModel* model, long long size)
{
    model->m_size = size;
}

TEST(JZKivModelMeta, RecordsAreCachedAndRebuiltWhenTheClassGrows)
{
    auto first = JZKivModelMeta::metaWithClass(GrowingModel::staticClass());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->_keyMappedCount, 0u);
    EXPECT_EQ(JZKivModelMeta::metaWithClass(GrowingModel::staticClass()).get(), first.get());
    EXPECT_FALSE(jzZYL_modelWithJSON(GrowingModel::staticClass(), nsstr(R"({"size":3})").get()));

    rt::addFunction<&sizeOf>(GrowingModel::staticClass(), "size");
    rt::addFunction<&setSizeOf>(GrowingModel::staticClass(), "setSize:");
    GrowingModel::staticClass()->addProperty(rt::Property("size", "q", rt::Ownership::Assign,
        rt::Access::ReadWrite, rt::sel("size"), rt::sel("setSize:"), "_size"));
    auto grown = JZKivModelMeta::metaWithClass(GrowingModel::staticClass());
    EXPECT_NE(grown.get(), first.get());
    EXPECT_EQ(grown->_keyMappedCount, 1u);
    auto model = rt::dynamicCast<GrowingModel>(
        jzZYL_modelWithJSON(GrowingModel::staticClass(), nsstr(R"({"size":3})").get()));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->m_size, 3);
}

TEST(JZKivModelMeta, PropertyReadsNamesAndTypes)
{
    auto child = rt::make<SampleChild>();
    child->m_rank = 4;
    EXPECT_EQ(jzZYL_getPropertyValue(child.get(), "rank")->describe(), "4");
    {
        devlog::Capture log;
        EXPECT_FALSE(jzZYL_getPropertyValue(child.get(), "missing"));
        EXPECT_TRUE(log.contains(" unsupported property: missing"));
    }
    EXPECT_EQ(jzZYL_propertiesForPropertyDescriptors(child.get())->describe(),
        NSArray::array({ nsstr("class"), nsstr("title"), nsstr("rank"), nsstr("onTap") })->describe());
    EXPECT_EQ(jzZYL_propertiesForPropertyDescriptors(rt::make<SampleEmpty>().get())->count(), 1u);

    auto model = rt::make<SampleModel>();
    {
        devlog::Capture log;
        // Looked up by JSON key: "renamed" is found under "name".
        EXPECT_EQ(jzZYL_getModelPropertyTypeWithName(model.get(), "name") & JZKivEncodingTypeMask,
            JZKivEncodingTypeObject);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(jzZYL_getModelPropertyTypeWithName(model.get(), "renamed"), 0u);
    EXPECT_EQ(jzZYL_getModelPropertyTypeWithName(model.get(), "int64") & JZKivEncodingTypeMask,
        JZKivEncodingTypeInt64);

    // The same through the runtime's category selectors.
    EXPECT_EQ(
        rt::send<unsigned long long>(model, rt::sel("jzZYL_getModelPropertyTypeWithName:"), nsstr("int8"))
            & JZKivEncodingTypeMask,
        JZKivEncodingTypeInt8);
    rt::Id made = rt::send<rt::Id>(
        SampleChild::staticClass(), rt::sel("jzZYL_modelWithJSON:"), nsstr(R"({"rank":"7"})"));
    ASSERT_TRUE(dynamic_cast<SampleChild*>(made.get()));
    EXPECT_EQ(static_cast<SampleChild*>(made.get())->m_rank, 7);
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(made, rt::sel("jzZYL_modelToJSONString"))->utf8(), R"({"rank":7})");
}

} // namespace

#include "foundation/core/ModelSamples_test.h"

namespace samples {

namespace {
// Children are declared as a generated module writes NSArray<SampleChild>*: the attribute text
// names the element class as a protocol.
rt::Ref<NSArray> childrenOf(SampleModel* model)
{
    return model->m_children;
}
void setChildrenOf(SampleModel* model, rt::Ref<NSArray> children)
{
    model->m_children = std::move(children);
}
rt::Ref<NSArray> shapesOf(SampleModel* model)
{
    return model->m_shapes;
}
void setShapesOf(SampleModel* model, rt::Ref<NSArray> shapes)
{
    model->m_shapes = std::move(shapes);
}
} // namespace

RT_IMPLEMENT(SampleChild)
{
    cls.field<&SampleChild::m_title>("title", rt::Ownership::Copy);
    cls.field<&SampleChild::m_rank>("rank");
    cls.field<&SampleChild::m_onTap>("onTap", rt::Ownership::Strong);
}

RT_IMPLEMENT(SampleGrandChild)
{
    cls.field<&SampleGrandChild::m_note>("note", rt::Ownership::Copy);
}

RT_IMPLEMENT(SampleModel)
{
    using M = SampleModel;
    cls.field<&M::m_flag>("flag")
        .field<&M::m_int8>("int8")
        .field<&M::m_uint8>("uint8")
        .field<&M::m_int16>("int16")
        .field<&M::m_uint16>("uint16")
        .field<&M::m_int32>("int32")
        .field<&M::m_uint32>("uint32")
        .field<&M::m_int64>("int64")
        .field<&M::m_uint64>("uint64")
        .field<&M::m_float>("float")
        .field<&M::m_double>("double")
        .field<&M::m_text>("text", rt::Ownership::Copy)
        .field<&M::m_mutableText>("mutableText", rt::Ownership::Strong)
        .field<&M::m_value>("value", rt::Ownership::Strong)
        .field<&M::m_number>("number", rt::Ownership::Strong)
        .field<&M::m_data>("data", rt::Ownership::Strong)
        .field<&M::m_mutableData>("mutableData", rt::Ownership::Strong)
        .field<&M::m_date>("date", rt::Ownership::Strong)
        .field<&M::m_url>("url", rt::Ownership::Strong)
        .field<&M::m_list>("list", rt::Ownership::Strong)
        .field<&M::m_mutableList>("mutableList", rt::Ownership::Strong)
        .field<&M::m_map>("map", rt::Ownership::Strong)
        .field<&M::m_mutableMap>("mutableMap", rt::Ownership::Strong)
        .field<&M::m_set>("set", rt::Ownership::Strong)
        .field<&M::m_mutableSet>("mutableSet", rt::Ownership::Strong);
    cls.method<&childrenOf>("children").method<&setChildrenOf>("setChildren:");
    cls.method<&shapesOf>("shapes").method<&setShapesOf>("setShapes:");
    cls.cls()->addProperty(rt::Property("shapes", "@\"NSArray<SampleShape>\"", rt::Ownership::Strong,
        rt::Access::ReadWrite, rt::sel("shapes"), rt::sel("setShapes:"), "_shapes"));
    cls.cls()->addProperty(rt::Property("children", "@\"NSArray<SampleChild>\"", rt::Ownership::Strong,
        rt::Access::ReadWrite, rt::sel("children"), rt::sel("setChildren:"), "_children"));
    cls.field<&M::m_childSet>("childSet", rt::Ownership::Strong)
        .field<&M::m_childMap>("childMap", rt::Ownership::Strong)
        .field<&M::m_child>("child", rt::Ownership::Strong)
        .field<&M::m_grandChild>("grandChild", rt::Ownership::Strong)
        .field<&M::m_plain>("plain", rt::Ownership::Strong)
        .field<&M::m_callback>("callback", rt::Ownership::Strong)
        .field<&M::m_bytes>("bytes", rt::Ownership::Strong)
        .field<&M::m_anything>("anything", rt::Ownership::Strong)
        .field<&M::m_kind>("kind")
        .field<&M::m_action>("action")
        .field<&M::m_handler>("handler", rt::Ownership::Copy)
        .field<&M::m_pointer>("pointer")
        .field<&M::m_point>("point")
        .field<&M::m_renamed>("renamed", rt::Ownership::Copy)
        .field<&M::m_city>("city", rt::Ownership::Copy)
        .field<&M::m_alias>("alias", rt::Ownership::Copy)
        .field<&M::m_sameKeyA>("sameKeyA", rt::Ownership::Copy)
        .field<&M::m_sameKeyB>("sameKeyB", rt::Ownership::Copy)
        .field<&M::m_trailing>("trailing", rt::Ownership::Copy)
        .field<&M::m_hidden>("hidden", rt::Ownership::Copy);
    cls.classMethod<&M::modelCustomPropertyMapper>("modelCustomPropertyMapper");
    cls.classMethod<&M::modelContainerPropertyGenericClass>("modelContainerPropertyGenericClass");
    cls.classMethod<&M::modelPropertyBlacklist>("modelPropertyBlacklist");
}

RT_IMPLEMENT(SampleSubModel)
{
    cls.field<&SampleSubModel::m_extra>("extra", rt::Ownership::Copy);
    // Re-declares a superclass property: the subclass's record wins.
    cls.field<&SampleSubModel::m_text>("text", rt::Ownership::Copy);
}

RT_IMPLEMENT(SampleHooks)
{
    cls.field<&SampleHooks::m_kept>("kept", rt::Ownership::Copy)
        .field<&SampleHooks::m_dropped>("dropped", rt::Ownership::Copy)
        .field<&SampleHooks::m_count>("count")
        .field<&SampleHooks::m_refuseOut>("refuseOut");
    cls.classMethod<&SampleHooks::modelPropertyWhitelist>("modelPropertyWhitelist");
    cls.method<&SampleHooks::willTransform>("modelCustomWillTransformFromDictionary:");
    cls.method<&SampleHooks::didTransform>("modelCustomTransformFromDictionary:");
    cls.method<&SampleHooks::toDictionary>("modelCustomTransformToDictionary:");
}

rt::Class* SampleShape::modelCustomClassForDictionary(rt::Ref<NSDictionary> dictionary)
{
    return dictionary->objectForKey("radius") ? SampleCircle::staticClass() : nullptr;
}

RT_IMPLEMENT(SampleShape)
{
    cls.field<&SampleShape::m_name>("name", rt::Ownership::Copy);
    cls.classMethod<&SampleShape::modelCustomClassForDictionary>("modelCustomClassForDictionary:");
}

RT_IMPLEMENT(SampleCircle)
{
    cls.field<&SampleCircle::m_radius>("radius");
}

RT_IMPLEMENT(SampleEmpty) { }

RT_IMPLEMENT(SampleDirectItem)
{
    cls.field<&SampleDirectItem::m_label>("label", rt::Ownership::Copy)
        .field<&SampleDirectItem::m_price>("price")
        .field<&SampleDirectItem::m_next>("next", rt::Ownership::Strong);
}

RT_IMPLEMENT(SampleDirect)
{
    using M = SampleDirect;
    cls.field<&M::m_flag>("flag")
        .field<&M::m_int8>("int8")
        .field<&M::m_uint8>("uint8")
        .field<&M::m_int16>("int16")
        .field<&M::m_uint16>("uint16")
        .field<&M::m_int32>("int32")
        .field<&M::m_uint32>("uint32")
        .field<&M::m_int64>("int64")
        .field<&M::m_uint64>("uint64")
        .field<&M::m_float>("float")
        .field<&M::m_double>("double")
        .field<&M::m_text>("text", rt::Ownership::Copy)
        .field<&M::m_mutableText>("mutableText", rt::Ownership::Strong)
        .field<&M::m_number>("number", rt::Ownership::Strong)
        .field<&M::m_data>("data", rt::Ownership::Strong)
        .field<&M::m_date>("date", rt::Ownership::Strong)
        .field<&M::m_url>("url", rt::Ownership::Strong)
        .field<&M::m_list>("list", rt::Ownership::Strong)
        .field<&M::m_mutableList>("mutableList", rt::Ownership::Strong)
        .field<&M::m_map>("map", rt::Ownership::Strong)
        .field<&M::m_set>("set", rt::Ownership::Strong)
        .field<&M::m_items>("items", rt::Ownership::Strong)
        .field<&M::m_itemMap>("itemMap", rt::Ownership::Strong)
        .field<&M::m_texts>("texts", rt::Ownership::Strong)
        .field<&M::m_item>("item", rt::Ownership::Strong)
        .field<&M::m_preset>("preset", rt::Ownership::Strong)
        .field<&M::m_shape>("shape", rt::Ownership::Strong)
        .field<&M::m_plain>("plain", rt::Ownership::Strong)
        .field<&M::m_anything>("anything", rt::Ownership::Strong)
        .field<&M::m_kind>("kind")
        .field<&M::m_action>("action")
        .field<&M::m_renamed>("renamed", rt::Ownership::Copy)
        .field<&M::m_sharedA>("sharedA", rt::Ownership::Copy)
        .field<&M::m_sharedB>("sharedB", rt::Ownership::Copy);
    cls.classMethod<&M::modelCustomPropertyMapper>("modelCustomPropertyMapper");
    cls.classMethod<&M::modelContainerPropertyGenericClass>("modelContainerPropertyGenericClass");
}

} // namespace samples

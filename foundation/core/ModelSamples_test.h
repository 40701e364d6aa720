// Model classes as a generated typed-script module declares them, for the mapper's and the
// bridge's tests: every kind of property, nested models, containers with element classes, script
// callbacks, plain objects and typed arrays, and the mapper's hooks.
#pragma once

#include "foundation/binary/TypedArrays.h"
#include "foundation/core/JZKivModel.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLJSONObject.h"

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/runtime/Declare.h"

namespace samples {

// A nested model that declares a callback of its own.
class SampleChild final : public rt::Object {
    RT_CLASS(SampleChild, rt::Object)
public:
    rt::Ref<NSString> m_title;
    long long m_rank { 0 };
    rt::Ref<zyl::ZYLCallback> m_onTap;
};

// Inherits the callback without declaring one: it gets no "wxCallback".
class SampleGrandChild final : public rt::Object {
    RT_CLASS(SampleGrandChild, rt::Object)
public:
    rt::Ref<NSString> m_note;
};

class SampleModel : public rt::Object {
    RT_CLASS(SampleModel, rt::Object)
public:
    bool m_flag { false };
    signed char m_int8 { 0 };
    unsigned char m_uint8 { 0 };
    short m_int16 { 0 };
    unsigned short m_uint16 { 0 };
    int m_int32 { 0 };
    unsigned m_uint32 { 0 };
    long long m_int64 { 0 };
    unsigned long long m_uint64 { 0 };
    float m_float { 0 };
    double m_double { 0 };
    rt::Ref<NSString> m_text;
    rt::Ref<NSMutableString> m_mutableText;
    rt::Ref<NSValue> m_value;
    rt::Ref<NSNumber> m_number;
    rt::Ref<NSData> m_data;
    rt::Ref<NSMutableData> m_mutableData;
    rt::Ref<NSDate> m_date;
    rt::Ref<NSURL> m_url;
    rt::Ref<NSArray> m_list;
    rt::Ref<NSMutableArray> m_mutableList;
    rt::Ref<NSDictionary> m_map;
    rt::Ref<NSMutableDictionary> m_mutableMap;
    rt::Ref<NSSet> m_set;
    rt::Ref<NSMutableSet> m_mutableSet;
    rt::Ref<NSArray> m_children; // element class through a protocol of its name
    rt::Ref<NSArray> m_shapes; // elements whose class the element class chooses
    rt::Ref<NSSet> m_childSet; // element class through the generic-class hook
    rt::Ref<NSDictionary> m_childMap; // element class through the generic-class hook (by name)
    rt::Ref<SampleChild> m_child;
    rt::Ref<SampleGrandChild> m_grandChild;
    rt::Ref<zyl::ZYLJSONObject> m_plain;
    rt::Ref<zyl::ZYLCallback> m_callback;
    rt::Ref<zyl::Uint8Array> m_bytes;
    rt::Ref<rt::Object> m_anything;
    rt::Class* m_kind { nullptr };
    rt::SEL m_action { nullptr };
    rt::Ref<rt::Block> m_handler;
    void* m_pointer { nullptr };
    CGPoint m_point {};
    rt::Ref<NSString> m_renamed; // mapped to "name"
    rt::Ref<NSString> m_city; // mapped to "address.city"
    rt::Ref<NSString> m_alias; // mapped to ["nick", "profile.nick", "handle"]
    rt::Ref<NSString> m_sameKeyA; // both mapped to "shared"
    rt::Ref<NSString> m_sameKeyB;
    rt::Ref<NSString> m_trailing; // mapped to "tail."
    rt::Ref<NSString> m_hidden; // on the black list

    static rt::Ref<NSDictionary> modelCustomPropertyMapper()
    {
        return NSDictionary::dictionary({
            { nsstr("renamed"), nsstr("name") },
            { nsstr("city"), nsstr("address.city") },
            { nsstr("alias"), NSArray::array({ nsstr("nick"), nsstr("profile.nick"), nsstr("handle") }) },
            { nsstr("sameKeyA"), nsstr("shared") },
            { nsstr("sameKeyB"), nsstr("shared") },
            { nsstr("trailing"), nsstr("tail.") },
        });
    }
    static rt::Ref<NSDictionary> modelContainerPropertyGenericClass()
    {
        return NSDictionary::dictionary({
            { nsstr("childSet"), rt::Id(SampleChild::staticClass()) },
            { nsstr("childMap"), nsstr("SampleChild") },
            { nsstr("list"), nsstr("NoSuchClass") },
        });
    }
    static rt::Ref<NSArray> modelPropertyBlacklist() { return NSArray::array({ nsstr("hidden") }); }
};

// A subclass: its own declarations win over the superclass's, and it adds one.
class SampleSubModel final : public SampleModel {
    RT_CLASS(SampleSubModel, SampleModel)
public:
    rt::Ref<NSString> m_extra;
};

// Only white-listed properties map; the hooks that transform.
class SampleHooks final : public rt::Object {
    RT_CLASS(SampleHooks, rt::Object)
public:
    rt::Ref<NSString> m_kept;
    rt::Ref<NSString> m_dropped;
    long long m_count { 0 };
    bool m_refuseOut { false };

    static rt::Ref<NSArray> modelPropertyWhitelist()
    {
        return NSArray::array({ nsstr("kept"), nsstr("count"), nsstr("refuseOut") });
    }
    rt::Id willTransform(rt::Ref<NSDictionary> dictionary)
    {
        if (dictionary->objectForKey("refuse"))
            return nsstr("not a dictionary");
        auto copy = dictionary->mutableCopy();
        copy->setObject(NSNumber::numberWithInt(99), "count");
        return copy;
    }
    bool didTransform(rt::Ref<NSDictionary> dictionary) { return !dictionary->objectForKey("fail"); }
    bool toDictionary(rt::Ref<NSMutableDictionary> dictionary)
    {
        dictionary->setObject(nsstr("yes"), "added");
        return !m_refuseOut;
    }
};

// Chooses its class per dictionary.
class SampleShape : public rt::Object {
    RT_CLASS(SampleShape, rt::Object)
public:
    rt::Ref<NSString> m_name;
    static rt::Class* modelCustomClassForDictionary(rt::Ref<NSDictionary> dictionary);
};

class SampleCircle final : public SampleShape {
    RT_CLASS(SampleCircle, SampleShape)
public:
    double m_radius { 0 };
};

// A class without mappable properties.
class SampleEmpty final : public rt::Object {
    RT_CLASS(SampleEmpty, rt::Object)
};

// Models JSON text fills directly (no hook that needs the dictionary):
class SampleDirectItem final : public rt::Object {
    RT_CLASS(SampleDirectItem, rt::Object)
public:
    rt::Ref<NSString> m_label;
    double m_price { 0 };
    rt::Ref<SampleDirectItem> m_next;
};

// Every kind a direct fill handles, beside kinds it hands to the conversion rules; a mapper that
// renames and puts two properties on one key; element classes by protocol text and by hook.
class SampleDirect final : public rt::Object {
    RT_CLASS(SampleDirect, rt::Object)
public:
    bool m_flag { false };
    signed char m_int8 { 0 };
    unsigned char m_uint8 { 0 };
    short m_int16 { 0 };
    unsigned short m_uint16 { 0 };
    int m_int32 { 0 };
    unsigned m_uint32 { 0 };
    long long m_int64 { 0 };
    unsigned long long m_uint64 { 0 };
    float m_float { 0 };
    double m_double { 0 };
    rt::Ref<NSString> m_text;
    rt::Ref<NSMutableString> m_mutableText;
    rt::Ref<NSNumber> m_number;
    rt::Ref<NSData> m_data;
    rt::Ref<NSDate> m_date;
    rt::Ref<NSURL> m_url;
    rt::Ref<NSArray> m_list;
    rt::Ref<NSMutableArray> m_mutableList;
    rt::Ref<NSDictionary> m_map;
    rt::Ref<NSSet> m_set;
    rt::Ref<NSArray> m_items;
    rt::Ref<NSDictionary> m_itemMap;
    rt::Ref<NSArray> m_texts; // element class NSString: texts are kept as they are
    rt::Ref<SampleDirectItem> m_item;
    rt::Ref<SampleDirectItem> m_preset; // made by init: a dictionary fills the existing one
    rt::Ref<SampleShape> m_shape; // chooses its class per dictionary
    rt::Ref<zyl::ZYLJSONObject> m_plain;
    rt::Ref<rt::Object> m_anything;
    rt::Class* m_kind { nullptr };
    rt::SEL m_action { nullptr };
    rt::Ref<NSString> m_renamed;
    rt::Ref<NSString> m_sharedA;
    rt::Ref<NSString> m_sharedB;

    SampleDirect() { m_preset = rt::make<SampleDirectItem>(); }

    static rt::Ref<NSDictionary> modelCustomPropertyMapper()
    {
        return NSDictionary::dictionary({ { nsstr("renamed"), nsstr("name") },
            { nsstr("sharedA"), nsstr("shared") }, { nsstr("sharedB"), nsstr("shared") } });
    }
    static rt::Ref<NSDictionary> modelContainerPropertyGenericClass()
    {
        return NSDictionary::dictionary({ { nsstr("items"), rt::Id(SampleDirectItem::staticClass()) },
            { nsstr("itemMap"), nsstr("SampleDirectItem") }, { nsstr("texts"), nsstr("NSString") } });
    }
};

} // namespace samples

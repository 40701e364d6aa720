#include "platform/avfoundation/AVMetadataItem.h"

rt::Ref<AVMetadataItem> AVMetadataItem::item(
    rt::Ref<NSString> keySpace, rt::Ref<NSString> key, rt::Ref<NSString> commonKey, rt::Id value)
{
    auto made = rt::make<AVMetadataItem>();
    made->m_keySpace = std::move(keySpace);
    made->m_key = std::move(key);
    made->m_commonKey = std::move(commonKey);
    made->m_value = std::move(value);
    return made;
}

rt::Ref<NSString> AVMetadataItem::stringValue() const
{
    return rt::dynamicCast<NSString>(m_value);
}

RT_IMPLEMENT(AVMetadataItem)
{
    cls.method<&AVMetadataItem::keySpace>("keySpace");
    cls.method<&AVMetadataItem::key>("key");
    cls.method<&AVMetadataItem::commonKey>("commonKey");
    cls.method<&AVMetadataItem::value>("value");
    cls.method<&AVMetadataItem::stringValue>("stringValue");
}

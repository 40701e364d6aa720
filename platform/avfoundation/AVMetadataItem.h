// One metadata item of an asset: the key as the container stores it, the platform's common key
// when the item has one, and its value (text for the items the stand-in reads).
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class AVMetadataItem final : public rt::Object {
    RT_CLASS(AVMetadataItem, rt::Object)
public:
    AVMetadataItem() = default;
    static rt::Ref<AVMetadataItem> item(
        rt::Ref<NSString> keySpace, rt::Ref<NSString> key, rt::Ref<NSString> commonKey, rt::Id value);

    // The metadata format the item belongs to.
    const rt::Ref<NSString>& keySpace() const { return m_keySpace; }
    const rt::Ref<NSString>& key() const { return m_key; }
    // Nothing when the key has no common equivalent.
    const rt::Ref<NSString>& commonKey() const { return m_commonKey; }
    const rt::Id& value() const { return m_value; }
    // The value when it is text, else nothing.
    rt::Ref<NSString> stringValue() const;

private:
    rt::Ref<NSString> m_keySpace;
    rt::Ref<NSString> m_key;
    rt::Ref<NSString> m_commonKey;
    rt::Id m_value;
};

// The bundle category JZQPImagePicker: where the picker's pictures live and how its texts are
// localised. Every text of the picker is its English key passed through jzqp_localizedStringForKey.
#pragma once

#include "platform/base/NSBundle.h"
#include "platform/base/NSString.h"

#include <string_view>

class NSBundleJZQPImagePicker final {
public:
    // "JZQPImagePickerController.bundle" inside the bundle that holds the picker; nothing when the
    // folder is missing.
    static rt::Ref<NSBundle> jzqp_imagePickerBundle();
    // The user's text for the key (JZLocalizable), the key itself when no table has it.
    static rt::Ref<NSString> jzqp_localizedStringForKey(std::string_view key);
    static std::string localized(std::string_view key);
};

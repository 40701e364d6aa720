#include "picker/NSBundleJZQPImagePicker.h"

#include "picker/JZQPImagePickerController.h"
#include "platform/kivbase/JZLocalizable.h"

rt::Ref<NSBundle> NSBundleJZQPImagePicker::jzqp_imagePickerBundle()
{
    auto holder = NSBundle::bundleForClass(JZQPImagePickerController::staticClass());
    auto path = holder ? holder->pathForResource("JZQPImagePickerController", "bundle") : std::nullopt;
    return path ? NSBundle::bundleWithPath(*path) : nullptr;
}

rt::Ref<NSString> NSBundleJZQPImagePicker::jzqp_localizedStringForKey(std::string_view key)
{
    auto text = JZLocalizable::userLocalizedStringForKey(nsstr(key));
    return text ? text : nsstr(key);
}

std::string NSBundleJZQPImagePicker::localized(std::string_view key)
{
    return jzqp_localizedStringForKey(key)->utf8();
}

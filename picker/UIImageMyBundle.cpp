#include "picker/UIImageMyBundle.h"

#include "picker/NSBundleJZQPImagePicker.h"

#include <string>

rt::Ref<UIImage> UIImageMyBundle::imageNamedFromMyBundle(std::string_view name)
{
    if (name.empty())
        return nullptr;
    if (auto bundle = NSBundleJZQPImagePicker::jzqp_imagePickerBundle()) {
        if (auto path = bundle->pathForResource(std::string(name) + "@2x", "png")) {
            if (auto image = UIImage::imageWithContentsOfFile(*path))
                return image;
        }
    }
    return UIImage::imageNamed(name);
}

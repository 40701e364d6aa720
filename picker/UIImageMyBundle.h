// The image category MyBundle: the picker's pictures are "NAME@2x.png" files of its bundle, each
// read once and then shared; a name the bundle lacks is looked up among the application's named
// images.
#pragma once

#include "platform/coregraphics/UIImage.h"

#include <string_view>

class UIImageMyBundle final {
public:
    // Nothing for an empty name or one neither place has.
    static rt::Ref<UIImage> imageNamedFromMyBundle(std::string_view name);
};

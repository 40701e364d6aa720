// The editor's image category UIImage (KWME): turning upright, sizes, fits, crops, turns and merges.
// Every method answers a new image (or the receiver itself where said) and leaves the receiver as
// it is; any thread may call them.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"

#include <vector>

class UIImageKWME final {
public:
    // The layers above the image, merged in order over one another (the first sets size and scale).
    static rt::Ref<UIImage> KWME_mergeimages(const std::vector<rt::Ref<UIImage>>& images);
    // The picture turned by `radians` about its centre into its bounding box, at scale 1.
    static rt::Ref<UIImage> KWME_imageRotatedByRadians(const rt::Ref<UIImage>& image, double radians);
};

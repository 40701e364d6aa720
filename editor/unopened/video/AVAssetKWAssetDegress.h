// The asset category AVAsset (KWAssetDegress): the rotation and displayed size of an asset's first
// video track and its first picture, decoded. Synchronous, on any thread; the only state is one
// shared colour space made on first use.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"

#include <cstdint>

class AVAssetKWAssetDegress final {
public:
    // The first video track's rotation, 0, 90, 180 or 270, from the first four components of its
    // preferred transform compared exactly; anything else (a mirror, a skew, no video) is 0.
    static int32_t kw_degressFromVideo(const rt::Ref<AVAsset>& asset);
    // The first video track's natural size turned by its preferred transform (absolute sides).
    // Without video a log line and the zero size.
    static CGSize videoNaturalSize(const rt::Ref<AVAsset>& asset);
    // The first picture (the first tick of the asset's duration, not time 0), upright, decoded into
    // a bitmap of its own, bounded by the main screen's size in pixels.
    static rt::Ref<UIImage> kw_firstImage(const rt::Ref<AVAsset>& asset, rt::Ref<NSError>* error);
    // The same, bounded by `size` pixels (a side of zero does not limit). On failure a log line,
    // the generator's error through `error` when given (untouched on success) and nothing.
    static rt::Ref<UIImage> kw_firstImageWithSize(
        const rt::Ref<AVAsset>& asset, CGSize size, rt::Ref<NSError>* error);
};

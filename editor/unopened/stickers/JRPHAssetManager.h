// The sticker library's two photo-library requests: an asset's full image bytes, and an image of
// it whose shorter side is a given width. An asset kept only in the cloud is asked for once more,
// with network access, and that second request's progress is handed to the caller on the main
// thread. Completions arrive on the main queue as well: the library answers on its own queue, and
// every reader of a sticker (cells, preview, the bar's delegate) lives on the main thread.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHImageManager.h"
#include "platform/runtime/Declare.h"

#include <functional>

class PHAsset;

// data, info, whether it is a degraded first answer.
using JRPHAssetDataCompletion = std::function<void(rt::Ref<NSData>, rt::Ref<NSDictionary>, bool)>;
using JRPHAssetImageCompletion = std::function<void(rt::Ref<UIImage>, rt::Ref<NSDictionary>, bool)>;
// progress (0 to 1), error, stop flag, info; always called on the main thread.
using JRPHAssetProgressHandler = std::function<void(double, rt::Ref<NSError>, bool*, rt::Ref<NSDictionary>)>;

class JRPHAssetManager final : public rt::Object {
    RT_CLASS(JRPHAssetManager, rt::Object)
public:
    JRPHAssetManager() = default;

    // Whether the asset's "uniformTypeIdentifier" is the GIF type; false for anything not an asset.
    static bool jr_IsGif(const rt::Object* asset);
    // The stored bytes (the unadjusted version of a GIF, so it keeps its frames). Something other
    // than an asset answers (nil, nil, NO) at once and 0.
    static PHImageRequestID jr_GetPhotoDataWithAsset(const rt::Object* asset,
        JRPHAssetDataCompletion completion, JRPHAssetProgressHandler progressHandler);
    // An image of the asset at (width, width × h ÷ w) for a portrait or square asset, (width × w ÷
    // h, width) for a landscape one, aspect fill. Something other than an asset answers (nil, nil,
    // NO) at once and 0.
    static PHImageRequestID jr_GetPhotoWithAsset(const rt::Object* asset, double photoWidth,
        JRPHAssetImageCompletion completion, JRPHAssetProgressHandler progressHandler);

    // The target size of jr_GetPhotoWithAsset for an asset of `pixelWidth` × `pixelHeight`; an
    // asset without a usable pixel size (audio, a broken record) counts as square.
    static CGSize targetSizeForPixelSize(long pixelWidth, long pixelHeight, double photoWidth);
};

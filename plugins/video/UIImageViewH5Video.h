// The poster image of a player: image views load a picture by URL through the engine's image loader
// and take what it delivers. Also registered as UIImageView messages ("h5Video_setImageUrl:",
// "wxh5Video_setImageUrl:", "imageLoaded:userInfo:", "imageLoaded:type:userInfo:") when the
// plug-in loads.
//
// A view that asks again drops the answer still due to its earlier request, so the newest picture
// asked for is the one that stays, whatever order the answers come in.
#pragma once

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIImageView.h"

namespace H5VideoImage {

// h5Video_setImageUrl: — nothing for a missing URL. The weex player's name for the same load is
// wxh5Video_setImageUrl:.
void h5Video_setImageUrl(UIImageView* view, const rt::Ref<NSString>& url);
// Drops the answer still due to the view's request, for a view whose owner no longer wants it.
void h5Video_cancelImageLoad(UIImageView* view);
// The loader's two deliveries: an image becomes the view's image, data is decoded into one, and
// anything else (or data that is no image) leaves the view as it is.
void imageLoaded(UIImageView* view, const rt::Id& object, const rt::Id& userInfo);
void imageLoadedWithType(UIImageView* view, const rt::Id& object, const rt::Id& type, const rt::Id& userInfo);

} // namespace H5VideoImage

// The sticker library's decoding of encoded image bytes: the first frame, upright, scaled by a
// content mode into a bitmap of the given pixel size, as an image at the main screen's scale.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/UIImage.h"

// The image orientation of a frame's EXIF orientation property: 0 (up) for none or an unknown value.
UIImageOrientation KWMEOrientationOfFrame(CGImageSource* source, size_t index);

// dataDecodedImageWithSize:mode: — nothing for bytes that are no image or a frame that will not
// decode. Only the first frame, also of animated content.
rt::Ref<UIImage> dataDecodedImageWithSize(const NSData* data, CGSize size, long mode);

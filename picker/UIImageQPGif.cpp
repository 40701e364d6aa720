#include "picker/UIImageQPGif.h"

#include "picker/JZQPImageManager.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <vector>

namespace {

// 0 (none) means the default.
int64_t qpGifPreviewMaxImagesCount()
{
    auto value = JZQPImageManager::pickerConfigNumber("gifPreviewMaxImagesCount");
    return value ? value->longLongValue() : 0;
}

double qpGifNumber(const NSDictionary* dictionary, std::string_view key, bool& found)
{
    found = false;
    if (!dictionary)
        return 0;
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    if (!number)
        return 0;
    found = true;
    return number->doubleValue();
}

} // namespace

size_t UIImageQPGif::samplingStep(size_t frames, int64_t maxFrames)
{
    uint64_t wanted = maxFrames > 0 ? static_cast<uint64_t>(maxFrames) : 200;
    uint64_t step = (static_cast<uint64_t>(frames) + wanted / 2) / wanted;
    return static_cast<size_t>(std::max<uint64_t>(step, 1));
}

float UIImageQPGif::sd_frameDurationAtIndex(size_t index, CGImageSource* source)
{
    double duration = cg::kGIFDefaultDelay;
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, index, nullptr);
    auto gif = properties
        ? rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary))
        : nullptr;
    bool found = false;
    double unclamped = qpGifNumber(gif.get(), kCGImagePropertyGIFUnclampedDelayTime, found);
    if (found) {
        duration = unclamped;
    } else {
        double delay = qpGifNumber(gif.get(), kCGImagePropertyGIFDelayTime, found);
        if (found)
            duration = delay;
    }
    // Browsers show very short delays as a tenth of a second; so does the preview. A delay that is
    // no number counts as short.
    if (!(duration >= 0.011))
        duration = cg::kGIFDefaultDelay;
    return static_cast<float>(duration);
}

rt::Ref<UIImage> UIImageQPGif::sd_qp_animatedGIFWithData(const rt::Ref<NSData>& data)
{
    if (!data)
        return nullptr;
    // The kept frames are the only copy: the source is not to cache what it decodes as well.
    auto options
        = NSDictionary::dictionary({ { nsstr(kCGImageSourceShouldCache), NSNumber::numberWithBool(false) } });
    auto source = CGImageSourceCreateWithData(data, options.get());
    size_t count = CGImageSourceGetCount(source.get());
    if (count <= 1)
        return UIImage::imageWithData(data);

    size_t step = samplingStep(count, qpGifPreviewMaxImagesCount());
    double factor = static_cast<double>(std::min<size_t>(step, 3));
    double scale = cg::mainScreenScale();
    std::vector<rt::Ref<UIImage>> frames;
    double total = 0;
    size_t keptBytes = 0;
    for (size_t index = 0; index < count; index += step) {
        auto bitmap = CGImageSourceCreateImageAtIndex(source.get(), index, nullptr);
        if (!bitmap)
            continue;
        size_t bytes = bitmap->bytesPerRow() * bitmap->height();
        if (bytes > cg::kMaximumCachedFrameBytes - keptBytes)
            break;
        keptBytes += bytes;
        frames.push_back(
            UIImage::imageWithCGImageScaleOrientation(std::move(bitmap), scale, UIImageOrientationUp));
        total += sd_frameDurationAtIndex(index, source.get()) * factor;
    }
    if (total == 0)
        total = static_cast<double>(count) * 0.1;
    return UIImage::animatedImageWithImages(std::move(frames), total);
}

namespace {

rt::Ref<UIImage> qpGifSelAnimatedGIFWithData(rt::Ref<NSData> data)
{
    return UIImageQPGif::sd_qp_animatedGIFWithData(data);
}

float qpGifSelFrameDurationAtIndex(unsigned long index, rt::Ref<CGImageSource> source)
{
    return UIImageQPGif::sd_frameDurationAtIndex(index, source.get());
}

} // namespace

RT_IMPLEMENT(UIImageQPGif)
{
    rt::Class* image = UIImage::staticClass();
    rt::addClassFunction<&qpGifSelAnimatedGIFWithData>(image, "sd_qp_animatedGIFWithData:");
    rt::addClassFunction<&qpGifSelFrameDurationAtIndex>(image, "sd_frameDurationAtIndex:source:");
}

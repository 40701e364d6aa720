#include "platform/avfoundation/AVAssetImageGenerator.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cstring>

namespace {

rt::Ref<NSError> generatorError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

// The bitmap of an opaque 'BGRA' frame: the same bytes, rows packed.
rt::Ref<CGImage> imageOf(const CVPixelBuffer& pixels)
{
    size_t width = pixels.width(), height = pixels.height();
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(bytes.data() + y * width * 4, pixels.baseAddress() + y * pixels.bytesPerRow(), width * 4);
    return CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque, true);
}

bool sameTimelineSegments(const std::vector<av::SourceSegment>& a, const std::vector<av::SourceSegment>& b)
{
    auto same = [](const av::SourceSegment& x, const av::SourceSegment& y) {
        bool sameURL
            = (!x.url && !y.url) || (x.url && y.url && x.url->absoluteString() == y.url->absoluteString());
        return sameURL && x.sourceTrackID == y.sourceTrackID && CMTimeRangeEqual(x.source, y.source)
            && CMTimeRangeEqual(x.target, y.target);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

bool sameTrackTransform(const CGAffineTransform& a, const CGAffineTransform& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

} // namespace

AVAssetImageGenerator::~AVAssetImageGenerator() = default;

rt::Ref<AVAssetImageGenerator> AVAssetImageGenerator::assetImageGeneratorWithAsset(rt::Ref<AVAsset> asset)
{
    if (!asset)
        return nullptr;
    auto generator = rt::make<AVAssetImageGenerator>();
    generator->m_asset = std::move(asset);
    return generator;
}

bool AVAssetImageGenerator::appliesPreferredTrackTransform() const
{
    std::lock_guard guard(m_lock);
    return m_appliesTransform;
}

void AVAssetImageGenerator::setAppliesPreferredTrackTransform(bool applies)
{
    std::lock_guard guard(m_lock);
    m_appliesTransform = applies;
}

CGSize AVAssetImageGenerator::maximumSize() const
{
    std::lock_guard guard(m_lock);
    return m_maximumSize;
}

void AVAssetImageGenerator::setMaximumSize(CGSize size)
{
    std::lock_guard guard(m_lock);
    m_maximumSize = size;
}

std::string AVAssetImageGenerator::apertureMode() const
{
    std::lock_guard guard(m_lock);
    return m_apertureMode;
}

void AVAssetImageGenerator::setApertureMode(std::string_view mode)
{
    std::lock_guard guard(m_lock);
    m_apertureMode = std::string(mode);
}

CMTime AVAssetImageGenerator::requestedTimeToleranceBefore() const
{
    std::lock_guard guard(m_lock);
    return m_toleranceBefore;
}

void AVAssetImageGenerator::setRequestedTimeToleranceBefore(CMTime tolerance)
{
    std::lock_guard guard(m_lock);
    // Invalid or negative tolerances mean exactness.
    m_toleranceBefore
        = CMTIME_IS_VALID(tolerance) && CMTimeCompare(tolerance, kCMTimeZero) >= 0 ? tolerance : kCMTimeZero;
}

CMTime AVAssetImageGenerator::requestedTimeToleranceAfter() const
{
    std::lock_guard guard(m_lock);
    return m_toleranceAfter;
}

void AVAssetImageGenerator::setRequestedTimeToleranceAfter(CMTime tolerance)
{
    std::lock_guard guard(m_lock);
    m_toleranceAfter
        = CMTIME_IS_VALID(tolerance) && CMTimeCompare(tolerance, kCMTimeZero) >= 0 ? tolerance : kCMTimeZero;
}

rt::Ref<CGImage> AVAssetImageGenerator::copyCGImageAtTime(
    CMTime requestedTime, CMTime* actualTime, rt::Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (actualTime)
        *actualTime = kCMTimeInvalid;
    bool applies;
    CGSize maximum;
    CMTime before, after;
    {
        std::lock_guard guard(m_lock);
        applies = m_appliesTransform;
        maximum = m_maximumSize;
        before = m_toleranceBefore;
        after = m_toleranceAfter;
    }
    std::lock_guard decoding(m_decodeLock);
    auto tracks = m_asset->tracksWithMediaType(AVMediaTypeVideo);
    auto track
        = tracks && tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
    if (!track) {
        m_source.reset();
        if (error)
            *error = generatorError(AVErrorInvalidSourceMedia, "The asset has no video");
        return nullptr;
    }
    std::vector<av::SourceSegment> segments = av::sourceSegments(*track);
    CGAffineTransform transform = track->preferredTransform();
    if (!m_source || m_sourceTransform != applies || m_sourceMaximum != maximum || m_sourceTrack != track
        || !sameTimelineSegments(m_sourceSegments, segments)
        || !sameTrackTransform(m_sourcePreferredTransform, transform)) {
        m_source.reset();
        av::VideoDecodeOptions options { .pixelFormat = kCVPixelFormatType_32BGRA,
            .maximumSize = maximum,
            .applyPreferredTransform = applies };
        m_source = av::VideoFrameSource::create(*track, options, error);
        if (!m_source)
            return nullptr;
        m_sourceTransform = applies;
        m_sourceMaximum = maximum;
        m_sourceTrack = track;
        m_sourceSegments = std::move(segments);
        m_sourcePreferredTransform = transform;
    }
    // Past the end the decoder holds the last frame, as a player shows it; for a generator that
    // frame only answers when the tolerance before reaches back into it, never with zero.
    CMTime end = m_source->duration();
    if (CMTIME_IS_NUMERIC(requestedTime) && CMTimeCompare(requestedTime, end) >= 0
        && CMTimeCompare(CMTimeSubtract(requestedTime, before), end) >= 0) {
        if (error)
            *error = generatorError(AVErrorNoImageAtTime, "No frame at this time");
        return nullptr;
    }
    auto frame = m_source->frameNearTime(requestedTime, before, after, error);
    if (!frame)
        return nullptr;
    auto image = imageOf(*frame->pixels);
    if (!image) {
        if (error)
            *error = generatorError(AVErrorOutOfMemory, "The picture could not be made");
        return nullptr;
    }
    if (actualTime)
        *actualTime = frame->time;
    return image;
}

void AVAssetImageGenerator::generateCGImagesAsynchronouslyForTimes(
    std::vector<CMTime> requestedTimes, CompletionHandler handler)
{
    if (!handler)
        return;
    {
        std::lock_guard guard(m_lock);
        if (!m_worker)
            m_worker = std::make_unique<dsp::Queue>(dsp::Queue::serial("AVAssetImageGenerator"));
    }
    uint64_t generation = m_cancelGeneration.load();
    auto shared = std::make_shared<CompletionHandler>(std::move(handler));
    rt::Ref<AVAssetImageGenerator> self(this);
    for (CMTime time : requestedTimes) {
        m_worker->async([self, shared, time, generation] {
            if (self->m_cancelGeneration.load() != generation) {
                (*shared)(time, nullptr, kCMTimeZero, AVAssetImageGeneratorResult::Cancelled, nullptr);
                return;
            }
            CMTime actual = kCMTimeZero;
            rt::Ref<NSError> error;
            auto image = self->copyCGImageAtTime(time, &actual, &error);
            if (image)
                (*shared)(time, image.get(), actual, AVAssetImageGeneratorResult::Succeeded, nullptr);
            else
                (*shared)(time, nullptr, kCMTimeZero, AVAssetImageGeneratorResult::Failed, error.get());
        });
    }
}

void AVAssetImageGenerator::cancelAllCGImageGeneration()
{
    m_cancelGeneration.fetch_add(1);
}

RT_IMPLEMENT(AVAssetImageGenerator)
{
    cls.classMethod<&AVAssetImageGenerator::assetImageGeneratorWithAsset>("assetImageGeneratorWithAsset:");
    cls.method<&AVAssetImageGenerator::asset>("asset");
    cls.method<&AVAssetImageGenerator::appliesPreferredTrackTransform>("appliesPreferredTrackTransform");
    cls.method<&AVAssetImageGenerator::setAppliesPreferredTrackTransform>("setAppliesPreferredTrackTransform:");
    cls.method<&AVAssetImageGenerator::maximumSize>("maximumSize");
    cls.method<&AVAssetImageGenerator::setMaximumSize>("setMaximumSize:");
    cls.method<&AVAssetImageGenerator::apertureMode>("apertureMode");
    cls.method<&AVAssetImageGenerator::setApertureMode>("setApertureMode:");
    cls.method<&AVAssetImageGenerator::requestedTimeToleranceBefore>("requestedTimeToleranceBefore");
    cls.method<&AVAssetImageGenerator::setRequestedTimeToleranceBefore>("setRequestedTimeToleranceBefore:");
    cls.method<&AVAssetImageGenerator::requestedTimeToleranceAfter>("requestedTimeToleranceAfter");
    cls.method<&AVAssetImageGenerator::setRequestedTimeToleranceAfter>("setRequestedTimeToleranceAfter:");
    cls.method<&AVAssetImageGenerator::cancelAllCGImageGeneration>("cancelAllCGImageGeneration");
}

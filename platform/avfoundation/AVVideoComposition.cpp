#include "platform/avfoundation/AVVideoComposition.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/FFmpegHandles.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"

#include <cairo.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <map>

namespace {

bool isCompositionTime(CMTime time)
{
    return (time.flags & kCMTimeFlags_Valid) && time.timescale > 0
        && !(time.flags
            & (kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite));
}

double compositionSeconds(CMTime time)
{
    return CMTimeGetSeconds(time);
}

rt::Ref<NSError> compositionError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

void failComposition(rt::Ref<NSError>* error, long code, std::string_view description)
{
    if (error)
        *error = compositionError(code, description);
}

CGAffineTransform interpolateTransform(const CGAffineTransform& from, const CGAffineTransform& to, double f)
{
    auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return { mix(from.a, to.a), mix(from.b, to.b), mix(from.c, to.c), mix(from.d, to.d), mix(from.tx, to.tx),
        mix(from.ty, to.ty) };
}

// The ramp in effect at `time` among ramps ordered by start: the last that starts at or before it.
template <class T> const T* rampInEffect(const std::vector<T>& ramps, CMTime time)
{
    const T* found = nullptr;
    for (auto& ramp : ramps) {
        if (compositionSeconds(ramp.range.start) <= compositionSeconds(time))
            found = &ramp;
    }
    return found;
}

template <class T> void insertRamp(std::vector<T>& ramps, T ramp)
{
    double start = compositionSeconds(ramp.range.start);
    auto at = std::find_if(
        ramps.begin(), ramps.end(), [&](const T& r) { return compositionSeconds(r.range.start) >= start; });
    if (at != ramps.end() && compositionSeconds(at->range.start) == start)
        *at = std::move(ramp);
    else
        ramps.insert(at, std::move(ramp));
}

template <class V, class T> V rampedValueAt(const std::vector<T>& ramps, CMTime time, V before)
{
    const T* ramp = rampInEffect(ramps, time);
    if (!ramp)
        return before;
    double length = compositionSeconds(ramp->range.duration);
    double into = compositionSeconds(time) - compositionSeconds(ramp->range.start);
    if (!(length > 0) || into >= length)
        return ramp->end;
    if constexpr (std::is_same_v<V, CGAffineTransform>)
        return interpolateTransform(ramp->start, ramp->end, into / length);
    else
        return static_cast<V>(ramp->start + (ramp->end - ramp->start) * (into / length));
}

// The transform that puts a track's picture upright with its top-left corner at the origin.
CGAffineTransform trackUprightTransform(const AVAssetTrack& track)
{
    CGAffineTransform t = track.preferredTransform();
    CGSize size = track.naturalSize();
    CGRect turned = CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), t);
    t.tx -= turned.origin.x;
    t.ty -= turned.origin.y;
    return t;
}

CGSize trackUprightSize(const AVAssetTrack& track)
{
    CGSize size = track.naturalSize();
    CGRect turned
        = CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), track.preferredTransform());
    return { std::fabs(turned.size.width), std::fabs(turned.size.height) };
}

// Whether some of the track's pictures come from a file that claims its length rather than indexing
// its samples: only there can a length outrun the pictures.
bool mayClaimPastItsSamples(const AVAssetTrack& track)
{
    if (track.mediaURL())
        return !track.lengthFromSamples();
    std::map<std::pair<std::string, int>, bool> known;
    for (auto& segment : av::sourceSegments(track)) {
        if (segment.isEmpty())
            continue;
        auto key = std::make_pair(segment.url->path(), segment.sourceTrackID);
        auto found = known.find(key);
        if (found == known.end()) {
            auto source = AVURLAsset::URLAssetWithURL(segment.url)->trackWithTrackID(segment.sourceTrackID);
            found = known.emplace(key, !source || !source->lengthFromSamples()).first;
        }
        if (found->second)
            return true;
    }
    return false;
}

rt::Ref<AVAssetTrack> firstVideoTrackOf(const AVAsset& asset)
{
    auto tracks = asset.tracksWithMediaType(AVMediaTypeVideo);
    if (!tracks || tracks->count() == 0)
        return nullptr;
    return rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0));
}

CMTime trackFrameDuration(const AVAssetTrack& track)
{
    double rate = track.nominalFrameRate();
    if (!(rate > 0) || !std::isfinite(rate))
        return CMTimeMake(1, 30);
    // Whole rates exactly; others (slower than one a second too) to a 1/600 s grid, as the platform
    // keeps film rates.
    if (rate >= 1 && std::fabs(rate - std::round(rate)) < 1e-3)
        return CMTimeMake(1, static_cast<int32_t>(std::round(rate)));
    return CMTimeMake(std::max<int64_t>(1, std::llround(600 / rate)), 600);
}

template <class Composition> void fillCompositionFromAsset(Composition& composition, const AVAsset* asset)
{
    composition.setFrameDuration(CMTimeMake(1, 30));
    if (!asset)
        return;
    auto first = firstVideoTrackOf(*asset);
    if (!first)
        return;
    composition.setFrameDuration(trackFrameDuration(*first));
    composition.setRenderSize(trackUprightSize(*first));
}

} // namespace

bool AVVideoCompositionLayerInstruction::getTransformRampForTime(CMTime time,
    CGAffineTransform* startTransform, CGAffineTransform* endTransform, CMTimeRange* timeRange) const
{
    if (m_transforms.empty())
        return false;
    const auto* ramp = rampInEffect(m_transforms, time);
    if (!ramp) {
        // Before the first setting: the identity until it.
        if (startTransform)
            *startTransform = {};
        if (endTransform)
            *endTransform = {};
        if (timeRange)
            *timeRange = CMTimeRangeMake(kCMTimeZero, m_transforms.front().range.start);
        return true;
    }
    if (startTransform)
        *startTransform = ramp->start;
    if (endTransform)
        *endTransform = ramp->end;
    if (timeRange)
        *timeRange = ramp->range;
    return true;
}

bool AVVideoCompositionLayerInstruction::getOpacityRampForTime(
    CMTime time, float* startOpacity, float* endOpacity, CMTimeRange* timeRange) const
{
    if (m_opacities.empty())
        return false;
    const auto* ramp = rampInEffect(m_opacities, time);
    if (!ramp) {
        if (startOpacity)
            *startOpacity = 1;
        if (endOpacity)
            *endOpacity = 1;
        if (timeRange)
            *timeRange = CMTimeRangeMake(kCMTimeZero, m_opacities.front().range.start);
        return true;
    }
    if (startOpacity)
        *startOpacity = ramp->start;
    if (endOpacity)
        *endOpacity = ramp->end;
    if (timeRange)
        *timeRange = ramp->range;
    return true;
}

CGAffineTransform AVVideoCompositionLayerInstruction::transformAtTime(CMTime time) const
{
    return rampedValueAt<CGAffineTransform>(m_transforms, time, CGAffineTransform {});
}

float AVVideoCompositionLayerInstruction::opacityAtTime(CMTime time) const
{
    return std::clamp(rampedValueAt<float>(m_opacities, time, 1.0f), 0.0f, 1.0f);
}

RT_IMPLEMENT(AVVideoCompositionLayerInstruction)
{
    cls.method<&AVVideoCompositionLayerInstruction::trackID>("trackID");
}

rt::Ref<AVMutableVideoCompositionLayerInstruction>
AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction()
{
    return rt::make<AVMutableVideoCompositionLayerInstruction>();
}

rt::Ref<AVMutableVideoCompositionLayerInstruction>
AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
    const AVAssetTrack* track)
{
    auto instruction = videoCompositionLayerInstruction();
    if (track)
        instruction->setTrackID(track->trackID());
    return instruction;
}

void AVMutableVideoCompositionLayerInstruction::setTransform(CGAffineTransform transform, CMTime time)
{
    if (!isCompositionTime(time))
        return;
    insertRamp(
        m_transforms, Ramp<CGAffineTransform> { transform, transform, CMTimeRangeMake(time, kCMTimeZero) });
}

void AVMutableVideoCompositionLayerInstruction::setTransformRampFromStartTransform(
    CGAffineTransform startTransform, CGAffineTransform endTransform, CMTimeRange timeRange)
{
    if (!isCompositionTime(timeRange.start) || !isCompositionTime(timeRange.duration))
        return;
    insertRamp(m_transforms, Ramp<CGAffineTransform> { startTransform, endTransform, timeRange });
}

void AVMutableVideoCompositionLayerInstruction::setOpacity(float opacity, CMTime time)
{
    if (!isCompositionTime(time))
        return;
    insertRamp(m_opacities, Ramp<float> { opacity, opacity, CMTimeRangeMake(time, kCMTimeZero) });
}

void AVMutableVideoCompositionLayerInstruction::setOpacityRampFromStartOpacity(
    float startOpacity, float endOpacity, CMTimeRange timeRange)
{
    if (!isCompositionTime(timeRange.start) || !isCompositionTime(timeRange.duration))
        return;
    insertRamp(m_opacities, Ramp<float> { startOpacity, endOpacity, timeRange });
}

RT_IMPLEMENT(AVMutableVideoCompositionLayerInstruction)
{
    cls.classMethod<&AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction>(
        "videoCompositionLayerInstruction");
    cls.classMethod<
        &AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack>(
        "videoCompositionLayerInstructionWithAssetTrack:");
    cls.method<&AVMutableVideoCompositionLayerInstruction::setTrackID>("setTrackID:");
    cls.method<&AVMutableVideoCompositionLayerInstruction::setTransform>("setTransform:atTime:");
    cls.method<&AVMutableVideoCompositionLayerInstruction::setTransformRampFromStartTransform>(
        "setTransformRampFromStartTransform:toEndTransform:timeRange:");
    cls.method<&AVMutableVideoCompositionLayerInstruction::setOpacity>("setOpacity:atTime:");
    cls.method<&AVMutableVideoCompositionLayerInstruction::setOpacityRampFromStartOpacity>(
        "setOpacityRampFromStartOpacity:toEndOpacity:timeRange:");
}

RT_IMPLEMENT(AVVideoCompositionInstruction)
{
    cls.method<&AVVideoCompositionInstruction::timeRange>("timeRange");
    cls.method<&AVVideoCompositionInstruction::layerInstructions>("layerInstructions");
    cls.method<&AVVideoCompositionInstruction::enablePostProcessing>("enablePostProcessing");
}

rt::Ref<AVMutableVideoCompositionInstruction>
AVMutableVideoCompositionInstruction::videoCompositionInstruction()
{
    return rt::make<AVMutableVideoCompositionInstruction>();
}

RT_IMPLEMENT(AVMutableVideoCompositionInstruction)
{
    cls.classMethod<&AVMutableVideoCompositionInstruction::videoCompositionInstruction>(
        "videoCompositionInstruction");
    cls.method<&AVMutableVideoCompositionInstruction::setTimeRange>("setTimeRange:");
    cls.method<&AVMutableVideoCompositionInstruction::setLayerInstructions>("setLayerInstructions:");
    cls.method<&AVMutableVideoCompositionInstruction::setEnablePostProcessing>("setEnablePostProcessing:");
}

AVAsynchronousCIImageFilteringRequest::~AVAsynchronousCIImageFilteringRequest()
{
    if (!m_outcome)
        return;
    std::lock_guard guard(m_outcome->lock);
    if (!m_outcome->finished) {
        m_outcome->abandoned = true;
        m_outcome->changed.notify_all();
    }
}

rt::Ref<AVAsynchronousCIImageFilteringRequest> AVAsynchronousCIImageFilteringRequest::make(
    rt::Ref<CIImage> source, CMTime time, CGSize renderSize, std::shared_ptr<av::FilteringOutcome> outcome)
{
    auto request = rt::make<AVAsynchronousCIImageFilteringRequest>();
    request->m_sourceImage = std::move(source);
    request->m_compositionTime = time;
    request->m_renderSize = renderSize;
    request->m_outcome = std::move(outcome);
    return request;
}

void AVAsynchronousCIImageFilteringRequest::finishWithImage(const CIImage* image, const CIContext*)
{
    if (!m_outcome)
        return;
    std::lock_guard guard(m_outcome->lock);
    if (m_outcome->finished)
        return;
    m_outcome->finished = true;
    if (image)
        m_outcome->image = rt::Ref<CIImage>(const_cast<CIImage*>(image));
    else
        m_outcome->error = compositionError(
            AVErrorInvalidVideoComposition, "The filter handler finished without an image");
    m_outcome->changed.notify_all();
}

void AVAsynchronousCIImageFilteringRequest::finishWithError(const NSError* error)
{
    if (!m_outcome)
        return;
    std::lock_guard guard(m_outcome->lock);
    if (m_outcome->finished)
        return;
    m_outcome->finished = true;
    m_outcome->error = error ? rt::Ref<NSError>(const_cast<NSError*>(error))
                             : compositionError(AVErrorInvalidVideoComposition, "The filter handler failed");
    m_outcome->changed.notify_all();
}

RT_IMPLEMENT(AVAsynchronousCIImageFilteringRequest)
{
    cls.method<&AVAsynchronousCIImageFilteringRequest::sourceImage>("sourceImage");
    cls.method<&AVAsynchronousCIImageFilteringRequest::compositionTime>("compositionTime");
    cls.method<&AVAsynchronousCIImageFilteringRequest::renderSize>("renderSize");
    cls.method<&AVAsynchronousCIImageFilteringRequest::finishWithImage>("finishWithImage:context:");
    cls.method<&AVAsynchronousCIImageFilteringRequest::finishWithError>("finishWithError:");
}

rt::Ref<AVVideoComposition> AVVideoComposition::videoCompositionWithPropertiesOfAsset(const AVAsset* asset)
{
    return AVMutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset);
}

rt::Ref<AVVideoComposition> AVVideoComposition::videoCompositionWithAsset(
    rt::Ref<AVAsset> asset, FilterHandler handler)
{
    return AVMutableVideoComposition::videoCompositionWithAsset(std::move(asset), std::move(handler));
}

bool AVVideoComposition::isValidForAsset(const AVAsset* asset, rt::Ref<NSError>* error) const
{
    auto invalid = [&](std::string_view why) {
        failComposition(error, AVErrorInvalidVideoComposition, why);
        return false;
    };
    if (!isCompositionTime(m_frameDuration) || m_frameDuration.value <= 0)
        return invalid("The frame duration is not positive");
    if (!(m_renderSize.width >= 1) || !(m_renderSize.height >= 1)
        || !cg::bitmapByteCount(std::round(m_renderSize.width), std::round(m_renderSize.height)))
        return invalid("The render size is empty or past the bitmap limits");
    if (m_handler)
        return true;
    if (!m_instructions || m_instructions->count() == 0)
        return invalid("The composition has no instructions");
    double lastEnd = -INFINITY;
    for (size_t i = 0; i < m_instructions->count(); ++i) {
        auto instruction = rt::dynamicCast<AVVideoCompositionInstruction>(m_instructions->objectAtIndex(i));
        if (!instruction)
            return invalid("An instruction is not a video composition instruction");
        CMTimeRange range = instruction->timeRange();
        if (!isCompositionTime(range.start) || !isCompositionTime(range.duration) || range.duration.value < 0)
            return invalid("An instruction's time range is not valid");
        double start = compositionSeconds(range.start);
        if (start < lastEnd - 1e-9)
            return invalid("Instructions overlap or are out of order");
        lastEnd = start + compositionSeconds(range.duration);
        auto layers = instruction->layerInstructions();
        for (size_t j = 0; layers && j < layers->count(); ++j) {
            auto layer = rt::dynamicCast<AVVideoCompositionLayerInstruction>(layers->objectAtIndex(j));
            if (!layer)
                return invalid("A layer instruction is not one");
            if (asset) {
                auto track = asset->trackWithTrackID(layer->trackID());
                if (!track || track->mediaType()->utf8() != AVMediaTypeVideo)
                    return invalid("A layer instruction names no video track of the asset");
            }
        }
    }
    return true;
}

RT_IMPLEMENT(AVVideoComposition)
{
    cls.classMethod<&AVVideoComposition::videoCompositionWithPropertiesOfAsset>(
        "videoCompositionWithPropertiesOfAsset:");
    cls.method<&AVVideoComposition::frameDuration>("frameDuration");
    cls.method<&AVVideoComposition::renderSize>("renderSize");
    cls.method<&AVVideoComposition::renderScale>("renderScale");
    cls.method<&AVVideoComposition::instructions>("instructions");
}

rt::Ref<AVMutableVideoComposition> AVMutableVideoComposition::videoComposition()
{
    return rt::make<AVMutableVideoComposition>();
}

rt::Ref<AVMutableVideoComposition> AVMutableVideoComposition::videoCompositionWithPropertiesOfAsset(
    const AVAsset* asset)
{
    auto composition = videoComposition();
    fillCompositionFromAsset(*composition, asset);
    auto instruction = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset ? asset->duration() : kCMTimeZero));
    auto layers = NSMutableArray::array();
    if (asset) {
        auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
        for (size_t i = 0; tracks && i < tracks->count(); ++i) {
            auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(i));
            if (!track)
                continue;
            auto layer
                = AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
                    track.get());
            layer->setTransform(trackUprightTransform(*track), kCMTimeZero);
            layers->addObject(layer);
        }
    }
    instruction->setLayerInstructions(layers);
    composition->setInstructions(NSArray::array({ instruction }));
    return composition;
}

rt::Ref<AVMutableVideoComposition> AVMutableVideoComposition::videoCompositionWithAsset(
    rt::Ref<AVAsset> asset, FilterHandler handler)
{
    auto composition = videoComposition();
    fillCompositionFromAsset(*composition, asset.get());
    composition->m_handler = std::move(handler);
    return composition;
}

RT_IMPLEMENT(AVMutableVideoComposition)
{
    cls.classMethod<&AVMutableVideoComposition::videoComposition>("videoComposition");
    cls.classMethod<&AVMutableVideoComposition::videoCompositionWithPropertiesOfAsset>(
        "videoCompositionWithPropertiesOfAsset:");
    cls.method<&AVMutableVideoComposition::setFrameDuration>("setFrameDuration:");
    cls.method<&AVMutableVideoComposition::setRenderSize>("setRenderSize:");
    cls.method<&AVMutableVideoComposition::setRenderScale>("setRenderScale:");
    cls.method<&AVMutableVideoComposition::setInstructions>("setInstructions:");
}

namespace av {

namespace {

// The bytes of a 'BGRA' buffer made opaque: premultiplied pixels over black keep their colour.
void makeBGRAOpaque(CVPixelBuffer& pixels)
{
    for (size_t y = 0; y < pixels.height(); ++y) {
        uint8_t* row = pixels.baseAddress() + y * pixels.bytesPerRow();
        for (size_t x = 0; x < pixels.width(); ++x)
            row[x * 4 + 3] = 255;
    }
}

} // namespace

struct VideoCompositionSource::State {
    rt::Ref<AVAsset> asset;
    rt::Ref<AVVideoComposition> composition;
    OSType pixelFormat { kCVPixelFormatType_32BGRA };
    size_t width { 0 };
    size_t height { 0 };
    CMTime frameDuration { kCMTimeInvalid };
    CMTime duration { kCMTimeZero };
    int64_t frameCount { 0 };
    int64_t nextIndex { 0 };

    // Handler compositions: the first video track, upright.
    std::unique_ptr<VideoFrameSource> filterSource;
    CGSize filterSourceSize {};
    rt::Ref<CIContext> context;
    // Instruction compositions: a source per track, as encoded.
    std::map<int, std::unique_ptr<VideoFrameSource>> trackSources;
    // Where the sources' tracks claim to end (the filter handler's track under 0), for those whose
    // files claim a length instead of indexing their samples.
    std::map<int, CMTime> trackEnds;
    // Of the frame last made: whether a source showed a picture of its samples, and whether one
    // only held its last picture inside a length its track claims but holds no samples for.
    bool showedSamples { false };
    bool heldPastSamples { false };

    ffmpeg::Scaler toYUV;
    // Every picture made is written over whole: they come from pools, not fresh memory.
    rt::Ref<CVPixelBufferPool> outputPool;
    rt::Ref<CVPixelBufferPool> canvasPool;

    std::atomic<bool> cancelled { false };
    std::mutex waitingLock;
    std::shared_ptr<FilteringOutcome> waiting;

    CMTime timeOfFrame(int64_t index) const
    {
        return CMTimeMake(index * frameDuration.value, frameDuration.timescale);
    }

    VideoFrameSource* sourceForTrack(int trackID, rt::Ref<NSError>* error)
    {
        if (auto found = trackSources.find(trackID); found != trackSources.end())
            return found->second.get();
        auto track = asset->trackWithTrackID(trackID);
        if (!track) {
            failComposition(
                error, AVErrorInvalidVideoComposition, "A layer instruction names no track of the asset");
            return nullptr;
        }
        auto source = VideoFrameSource::create(*track, { .pixelFormat = kCVPixelFormatType_32BGRA }, error);
        if (!source)
            return nullptr;
        if (mayClaimPastItsSamples(*track))
            trackEnds[trackID] = CMTimeRangeGetEnd(track->timeRange());
        return (trackSources[trackID] = std::move(source)).get();
    }

    // A picture stays the samples' for one frame of the composition past its own duration.
    void noteShown(const VideoFrame& frame, CMTime time, int trackID)
    {
        CMTime shownUntil = CMTimeAdd(CMTimeAdd(frame.time, frame.duration), frameDuration);
        if (!CMTIME_IS_NUMERIC(shownUntil) || CMTimeCompare(time, shownUntil) < 0) {
            showedSamples = true;
            return;
        }
        // Past its track's end the last picture is held on purpose.
        auto end = trackEnds.find(trackID);
        if (end != trackEnds.end() && CMTIME_IS_NUMERIC(end->second) && CMTimeCompare(time, end->second) < 0)
            heldPastSamples = true;
    }

    std::optional<VideoFrame> render(int64_t index, rt::Ref<NSError>* error)
    {
        if (cancelled) {
            failComposition(error, AVErrorUnknown, "Cancelled");
            return std::nullopt;
        }
        CMTime time = timeOfFrame(index);
        showedSamples = heldPastSamples = false;
        rt::Ref<CVPixelBuffer> pixels
            = composition->filterHandler() ? filtered(time, error) : layered(time, error);
        if (!pixels)
            return std::nullopt;
        return VideoFrame { std::move(pixels), time, frameDuration };
    }

    rt::Ref<CVPixelBuffer> filtered(CMTime time, rt::Ref<NSError>* error)
    {
        rt::Ref<CIImage> source;
        rt::Ref<NSError> frameError;
        if (auto frame = filterSource->frameAtTime(time, &frameError)) {
            noteShown(*frame, time, 0);
            source = CIImage::imageWithCVPixelBuffer(frame->pixels.get());
        } else if (frameError && frameError->code() != AVErrorNoImageAtTime) {
            if (error)
                *error = frameError;
            return nullptr;
        }
        if (!source)
            source = CIImage::emptyImage();
        auto outcome = std::make_shared<FilteringOutcome>();
        {
            std::lock_guard guard(waitingLock);
            waiting = outcome;
        }
        {
            std::lock_guard handlerGuard(composition->handlerLock());
            if (!cancelled) {
                auto request = AVAsynchronousCIImageFilteringRequest::make(
                    source, time, CGSize { double(width), double(height) }, outcome);
                composition->filterHandler()(request.get());
            } else {
                std::lock_guard guard(outcome->lock);
                outcome->cancelled = true;
            }
            // The request is released here unless the handler kept it.
            std::unique_lock lock(outcome->lock);
            outcome->changed.wait(
                lock, [&] { return outcome->finished || outcome->abandoned || outcome->cancelled; });
        }
        {
            std::lock_guard guard(waitingLock);
            waiting.reset();
        }
        std::lock_guard lock(outcome->lock);
        if (!outcome->finished) {
            failComposition(error, AVErrorInvalidVideoComposition,
                outcome->cancelled ? "Cancelled" : "The filter handler let its request go unfinished");
            return nullptr;
        }
        if (outcome->error) {
            if (error)
                *error = outcome->error;
            return nullptr;
        }
        auto pixels = CVPixelBufferPool::makeBufferIn(outputPool, width, height, pixelFormat);
        if (!pixels || !context->render(outcome->image.get(), pixels.get())) {
            failComposition(
                error, AVErrorInvalidVideoComposition, "The filtered image could not be rendered");
            return nullptr;
        }
        if (pixelFormat == kCVPixelFormatType_32BGRA)
            makeBGRAOpaque(*pixels);
        return pixels;
    }

    rt::Ref<AVVideoCompositionInstruction> instructionAt(CMTime time) const
    {
        auto instructions = composition->instructions();
        double at = compositionSeconds(time);
        for (size_t i = 0; instructions && i < instructions->count(); ++i) {
            auto instruction = rt::dynamicCast<AVVideoCompositionInstruction>(instructions->objectAtIndex(i));
            if (!instruction)
                continue;
            double start = compositionSeconds(instruction->timeRange().start);
            if (at >= start && at < start + compositionSeconds(instruction->timeRange().duration))
                return instruction;
        }
        return nullptr;
    }

    rt::Ref<CVPixelBuffer> layered(CMTime time, rt::Ref<NSError>* error)
    {
        auto canvas = CVPixelBufferPool::makeBufferIn(canvasPool, width, height, kCVPixelFormatType_32BGRA);
        if (!canvas) {
            failComposition(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            canvas->baseAddress(), CAIRO_FORMAT_ARGB32, int(width), int(height), int(canvas->bytesPerRow()));
        cairo_t* cr = cairo_create(surface);
        // Outside every instruction the picture is black.
        auto instruction = instructionAt(time);
        std::array<double, 4> background { 0, 0, 0, 1 };
        if (instruction && instruction->backgroundColor())
            background = instruction->backgroundColor()->rgba();
        cairo_set_source_rgba(cr, background[0], background[1], background[2], background[3]);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        bool failed = false;
        auto layers = instruction ? instruction->layerInstructions() : nullptr;
        // The first layer instruction is the top layer: drawn last.
        for (size_t i = layers ? layers->count() : 0; i-- > 0 && !failed;) {
            auto layer = rt::dynamicCast<AVVideoCompositionLayerInstruction>(layers->objectAtIndex(i));
            if (!layer)
                continue;
            float opacity = layer->opacityAtTime(time);
            if (opacity <= 0)
                continue;
            VideoFrameSource* source = sourceForTrack(layer->trackID(), error);
            if (!source) {
                failed = true;
                break;
            }
            rt::Ref<NSError> frameError;
            auto frame = source->frameAtTime(time, &frameError);
            if (!frame) {
                // A track with nothing at this time (an empty segment) shows nothing.
                if (frameError && frameError->code() != AVErrorNoImageAtTime) {
                    if (error)
                        *error = frameError;
                    failed = true;
                }
                continue;
            }
            noteShown(*frame, time, layer->trackID());
            CVPixelBuffer& picture = *frame->pixels;
            cairo_surface_t* image = cairo_image_surface_create_for_data(picture.baseAddress(),
                CAIRO_FORMAT_ARGB32, int(picture.width()), int(picture.height()), int(picture.bytesPerRow()));
            CGAffineTransform t = layer->transformAtTime(time);
            cairo_matrix_t matrix;
            cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_save(cr);
            cairo_transform(cr, &matrix);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, 0, 0, double(picture.width()), double(picture.height()));
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
            cairo_surface_destroy(image);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (failed)
            return nullptr;
        makeBGRAOpaque(*canvas);
        if (pixelFormat == kCVPixelFormatType_32BGRA)
            return canvas;
        return toPlanar(*canvas, error);
    }

    rt::Ref<CVPixelBuffer> toPlanar(const CVPixelBuffer& canvas, rt::Ref<NSError>* error)
    {
        auto planar = CVPixelBufferPool::makeBufferIn(outputPool, width, height, pixelFormat);
        if (!planar) {
            failComposition(error, AVErrorOutOfMemory, "Out of memory");
            return nullptr;
        }
        if (!toYUV) {
            toYUV.reset(sws_getContext(int(width), int(height), AV_PIX_FMT_BGRA, int(width), int(height),
                AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!toYUV) {
                failComposition(error, AVErrorInvalidVideoComposition, "Cannot convert the picture");
                return nullptr;
            }
            const int* matrix = sws_getCoefficients(height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            int fullRange = pixelFormat == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange ? 1 : 0;
            sws_setColorspaceDetails(toYUV.get(), matrix, 1, matrix, fullRange, 0, 1 << 16, 1 << 16);
        }
        const uint8_t* from[4] = { canvas.baseAddress(), nullptr, nullptr, nullptr };
        int fromStride[4] = { int(canvas.bytesPerRow()), 0, 0, 0 };
        uint8_t* to[4] = { planar->baseAddressOfPlane(0), planar->baseAddressOfPlane(1), nullptr, nullptr };
        int toStride[4] = { int(planar->bytesPerRowOfPlane(0)), int(planar->bytesPerRowOfPlane(1)), 0, 0 };
        if (sws_scale(toYUV.get(), from, fromStride, 0, int(height), to, toStride) != int(height)) {
            failComposition(error, AVErrorInvalidVideoComposition, "Cannot convert the picture");
            return nullptr;
        }
        return planar;
    }
};

VideoCompositionSource::VideoCompositionSource(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

VideoCompositionSource::~VideoCompositionSource() = default;

std::unique_ptr<VideoCompositionSource> VideoCompositionSource::create(rt::Ref<AVAsset> asset,
    rt::Ref<AVVideoComposition> composition, OSType pixelFormat, rt::Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (!asset || !composition) {
        failComposition(error, AVErrorInvalidVideoComposition, "No asset or no composition");
        return nullptr;
    }
    if (!CVPixelBuffer::isSupportedFormat(pixelFormat)) {
        failComposition(
            error, AVErrorInvalidVideoComposition, "The pixel format is not one the compositor makes");
        return nullptr;
    }
    if (!composition->isValidForAsset(asset.get(), error))
        return nullptr;
    auto state = std::make_unique<State>();
    state->asset = asset;
    state->composition = composition;
    state->pixelFormat = pixelFormat;
    state->width = size_t(std::round(composition->renderSize().width));
    state->height = size_t(std::round(composition->renderSize().height));
    state->frameDuration = composition->frameDuration();
    state->duration = asset->duration();
    if (!isCompositionTime(state->duration) || state->duration.value < 0) {
        failComposition(error, AVErrorInvalidVideoComposition, "The asset has no duration");
        return nullptr;
    }
    // Frames whose interval starts before the end.
    double count
        = std::ceil(compositionSeconds(state->duration) / compositionSeconds(state->frameDuration) - 1e-9);
    state->frameCount = count > 0 && count < 1e12 ? static_cast<int64_t>(count) : 0;
    if (composition->filterHandler()) {
        auto track = firstVideoTrackOf(*asset);
        if (!track) {
            failComposition(error, AVErrorInvalidVideoComposition, "The asset has no video track");
            return nullptr;
        }
        state->filterSource = VideoFrameSource::create(
            *track, { .pixelFormat = kCVPixelFormatType_32BGRA, .applyPreferredTransform = true }, error);
        if (!state->filterSource)
            return nullptr;
        if (mayClaimPastItsSamples(*track))
            state->trackEnds[0] = CMTimeRangeGetEnd(track->timeRange());
        state->context = CIContext::context();
    }
    return std::unique_ptr<VideoCompositionSource>(new VideoCompositionSource(std::move(state)));
}

CGSize VideoCompositionSource::renderSize() const
{
    return { double(m_state->width), double(m_state->height) };
}

CMTime VideoCompositionSource::frameDuration() const
{
    return m_state->frameDuration;
}

CMTime VideoCompositionSource::duration() const
{
    return m_state->duration;
}

std::optional<VideoFrame> VideoCompositionSource::frameAtTime(CMTime time, rt::Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    State& state = *m_state;
    if (!isCompositionTime(time) || time.value < 0 || state.frameCount == 0) {
        failComposition(error, AVErrorNoImageAtTime, "No frame at this time");
        return std::nullopt;
    }
    double index = std::floor(compositionSeconds(time) / compositionSeconds(state.frameDuration) + 1e-9);
    int64_t k = std::min<int64_t>(state.frameCount - 1, static_cast<int64_t>(std::min(index, 1e15)));
    return state.render(k, error);
}

void VideoCompositionSource::seek(CMTime time)
{
    State& state = *m_state;
    double index = isCompositionTime(time)
        ? std::floor(compositionSeconds(time) / compositionSeconds(state.frameDuration) + 1e-9)
        : 0;
    state.nextIndex = index > 0 ? static_cast<int64_t>(std::min<double>(index, double(state.frameCount))) : 0;
}

std::optional<VideoFrame> VideoCompositionSource::nextFrame(rt::Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    State& state = *m_state;
    if (state.nextIndex >= state.frameCount)
        return std::nullopt;
    auto frame = state.render(state.nextIndex, error);
    // Frames in order end where no source has shown its samples for a frame, but one holds its last
    // picture inside a length its header claims: a file whose header promises more than it holds.
    if (frame && state.heldPastSamples && !state.showedSamples) {
        state.frameCount = state.nextIndex;
        return std::nullopt;
    }
    if (frame)
        state.nextIndex += 1;
    return frame;
}

void VideoCompositionSource::cancel()
{
    State& state = *m_state;
    state.cancelled = true;
    std::shared_ptr<FilteringOutcome> waiting;
    {
        std::lock_guard guard(state.waitingLock);
        waiting = state.waiting;
    }
    if (waiting) {
        std::lock_guard guard(waiting->lock);
        waiting->cancelled = true;
        waiting->changed.notify_all();
    }
}

} // namespace av

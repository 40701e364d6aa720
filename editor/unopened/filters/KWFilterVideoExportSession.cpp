#include "editor/unopened/filters/KWFilterVideoExportSession.h"

#include "editor/KWContext.h"
#include "editor/KWFilter.h"
#include "editor/UIViewKWME.h"
#include "editor/unopened/KWMediaHelpers.h"
#include "editor/unopened/filters/KWAssetExportSession.h"
#include "editor/unopened/video/KWVideoPlayer.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

std::string kwFilterExportDescription(const rt::Ref<NSError>& error)
{
    auto text = error ? error->localizedDescription() : nullptr;
    return text ? text->utf8() : std::string("(null)");
}

// A copy of the filter and of every filter below it, one copy per object so that a filter listed
// twice stays one shared object: the caller may go on configuring its own filter while the
// compositor's thread runs this one.
rt::Ref<KWFilter> kwFilterExportSnapshot(
    const rt::Ref<KWFilter>& filter, std::unordered_map<const KWFilter*, rt::Ref<KWFilter>>& made)
{
    if (!filter)
        return nullptr;
    if (auto found = made.find(filter.get()); found != made.end())
        return found->second;
    auto copied = filter->copy();
    made.emplace(filter.get(), copied);
    if (auto chain = rt::dynamicCast<KWMutableFilter>(copied)) {
        auto below = chain->subFilters();
        while (!chain->subFilters().empty())
            chain->removeSubFilterAtIndex(chain->subFilters().size() - 1);
        for (const auto& sub : below)
            chain->addSubFilter(kwFilterExportSnapshot(sub, made));
    }
    return copied;
}

// The smallest rectangle holding every pixel of the bitmap that is not fully transparent, in Core
// Image's space (y up); the zero rectangle when there is none.
CGRect kwFilterExportDrawnArea(const CGImage& bitmap)
{
    const size_t width = bitmap.width();
    const size_t height = bitmap.height();
    auto bytes = bitmap.bytes();
    size_t left = width, right = 0, top = height, bottom = 0;
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* pixel = bytes.data() + row * bitmap.bytesPerRow();
        for (size_t column = 0; column < width; ++column) {
            // Premultiplied 0xAARRGGBB words, little-endian: the alpha is each pixel's last byte.
            if (pixel[4 * column + 3] == 0)
                continue;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    if (left > right || top > bottom)
        return CGRectZero;
    return CGRectMake(static_cast<double>(left), static_cast<double>(height - 1 - bottom),
        static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1));
}

} // namespace

KWFilterVideoExportSession::KWFilterVideoExportSession(rt::Ref<AVAsset> asset)
    : m_asset(std::move(asset))
{
    CMTime duration = m_asset ? m_asset->duration() : kCMTimeZero;
    m_timeRange = CMTimeRangeMake(kCMTimeZero, duration);
}

KWFilterVideoExportSession::~KWFilterVideoExportSession()
{
    if (m_exportSession)
        m_exportSession->cancelExport();
}

rt::Ref<KWFilterVideoExportSession> KWFilterVideoExportSession::initWithAsset(rt::Ref<AVAsset> asset)
{
    return rt::make<KWFilterVideoExportSession>(std::move(asset));
}

rt::Ref<KWFilterVideoExportSession> KWFilterVideoExportSession::initWithURL(const rt::Ref<NSURL>& url)
{
    return initWithAsset(url ? rt::Ref<AVAsset>(AVURLAsset::URLAssetWithURL(url)) : nullptr);
}

void KWFilterVideoExportSession::setRate(float rate)
{
    // An infinite rate would make a movie of no length; NaN is no rate at all.
    if (rate > 0 && std::isfinite(rate))
        m_rate = rate;
}

void KWFilterVideoExportSession::setOutputURL(const rt::Ref<NSURL>& url)
{
    // URLs cannot change, so keeping this one is a copy.
    m_outputURL = url;
}

void KWFilterVideoExportSession::setOverlayView(const rt::Ref<UIView>& view)
{
    m_overlayView = view;
}

void KWFilterVideoExportSession::setFilter(const rt::Ref<KWFilter>& filter)
{
    m_filter = filter;
}

int KWFilterVideoExportSession::orientationFromAVAssetTrack(const rt::Ref<AVAssetTrack>& track)
{
    if (!track)
        return 0;
    CGAffineTransform t = track->preferredTransform();
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1)
        return 1;
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0)
        return 2;
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0)
        return 3;
    return 0;
}

KWFilterVideoExportSession::Rotation KWFilterVideoExportSession::rotationForOrientation(
    int code, CGSize natural)
{
    double w = natural.width;
    double h = natural.height;
    auto turned = [](double x, double y, double angle) {
        return CGAffineTransformRotate(CGAffineTransformMakeTranslation(x, y), angle);
    };
    switch (code) {
    case 1:
        return { turned(w, h, M_PI), CGSizeMake(w, h) };
    case 2:
        return { turned(0, w, 3 * M_PI / 2), CGSizeMake(h, w) };
    case 3:
        return { turned(h, 0, M_PI / 2), CGSizeMake(h, w) };
    default:
        return { CGAffineTransformIdentity, CGSizeMake(w, h) };
    }
}

std::optional<CMTime> KWFilterVideoExportSession::scaledDuration(CMTime duration, float rate)
{
    if (!CMTIME_IS_NUMERIC(duration) || duration.timescale <= 0 || duration.value <= 0 || !(rate > 0)
        || !std::isfinite(rate))
        return std::nullopt;
    float value = static_cast<float>(duration.value) / rate;
    // 2^63 is the first float past every int64_t; a rate that shrinks the length to under one
    // unit leaves nothing to export.
    if (!std::isfinite(value) || value >= 0x1p63f)
        return std::nullopt;
    auto units = static_cast<int64_t>(value);
    if (units <= 0)
        return std::nullopt;
    return CMTimeMake(units, duration.timescale);
}

CGSize KWFilterVideoExportSession::overlayDrawingSize(CGSize frameSize)
{
    auto side = [](double x) -> double {
        if (!(x >= 1) || !std::isfinite(x))
            return 0;
        double whole = std::trunc(x);
        double fraction = std::fmod(x, whole);
        if (fraction > 0.59f)
            return whole + 1;
        if (fraction > 0.1f && fraction < 0.59f)
            return whole + 0.5;
        return whole;
    };
    return CGSizeMake(side(frameSize.width), side(frameSize.height));
}

rt::Ref<CIImage> KWFilterVideoExportSession::generateWaterImageForVideoSize(CGSize renderSize) const
{
    if (!m_overlayView)
        return nullptr;
    CGSize drawing = overlayDrawingSize(m_overlayView->frame().size);
    // The capture reads a zero rectangle as the whole view; a side of nothing draws nothing.
    if (drawing.width <= 0 || drawing.height <= 0)
        return nullptr;
    auto drawn = UIViewKWME::KWME_captureImageAtFrame(*m_overlayView, CGRect { CGPointZero, drawing });
    if (!drawn)
        return nullptr;
    if (!UIGraphicsBeginImageContextWithOptions(renderSize, ImageOpacity::Transparent, 1)) {
        // The export goes on without the overlay; say so rather than lose it unseen.
        NSLogf("overlay bitmap of %g x %g cannot be made; exporting without the overlay", renderSize.width,
            renderSize.height);
        return nullptr;
    }
    drawn->drawInRect(CGRect { CGPointZero, renderSize });
    auto stretched = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto bitmap = stretched ? stretched->CGImage() : nullptr;
    auto image = bitmap ? CIImage::imageWithCGImage(bitmap.get()) : nullptr;
    // Laid over a frame, a transparent pixel leaves it exactly as it was: only the part the view
    // drew is kept, so that each frame blends that rectangle instead of the whole picture.
    return image ? image->imageByCroppingToRect(kwFilterExportDrawnArea(*bitmap)) : nullptr;
}

rt::Ref<KWFilter> KWFilterVideoExportSession::generateWaterFilterForVideoSize(CGSize renderSize) const
{
    auto image = generateWaterImageForVideoSize(renderSize);
    return image ? KWFilter::filterWithCIImage(image) : nullptr;
}

rt::Ref<KWFilter> KWFilterVideoExportSession::generateRenderingFilterForVideoSize(CGSize renderSize) const
{
    auto overlay = generateWaterFilterForVideoSize(renderSize);
    std::unordered_map<const KWFilter*, rt::Ref<KWFilter>> copies;
    auto effect = kwFilterExportSnapshot(m_filter, copies);
    rt::Ref<KWFilter> result;
    if (overlay && effect) {
        // The effect first, then the overlay drawn over the filtered frame.
        auto chain = KWMutableFilter::emptyFilter();
        chain->addSubFilter(effect);
        chain->addSubFilter(overlay);
        result = chain;
    } else {
        result = overlay ? overlay : effect;
    }
    if (result && result->isEmpty())
        return nullptr;
    return result;
}

KWFilterVideoExportSession::Composition KWFilterVideoExportSession::compositionForRange(CMTimeRange range,
    CMTime scaled, const rt::Ref<AVAssetTrack>& video, const rt::Ref<AVAssetTrack>& audio,
    const std::vector<MusicSource>& music)
{
    Composition built { AVMutableComposition::composition(), nullptr };
    auto& composition = built.composition;
    CMTimeRange played = CMTimeRangeMake(kCMTimeZero, range.duration);
    // Inserts are not checked: a range the source cannot give leaves that part of the track empty.
    auto addScaledTrack = [&](const rt::Ref<AVAssetTrack>& source, std::string_view mediaType) {
        auto track = composition->addMutableTrackWithMediaType(mediaType, kCMPersistentTrackID_Invalid);
        if (!track)
            return;
        track->setPreferredTransform(source->preferredTransform());
        track->insertTimeRange(range, source, kCMTimeZero);
        track->scaleTimeRange(played, scaled);
    };
    if (video)
        addScaledTrack(video, AVMediaTypeVideo);
    if (audio)
        addScaledTrack(audio, AVMediaTypeAudio);

    auto parameters = NSMutableArray::array();
    for (const auto& source : music) {
        if (!source.track)
            continue;
        // A sound of no (or no finite) length would repeat for ever: it is left out.
        auto pieces = KWVideoPlayer::musicPieces(range.duration, source.duration);
        if (pieces.empty())
            continue;
        auto track
            = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
        if (!track)
            continue;
        track->setPreferredTransform(source.track->preferredTransform());
        for (const auto& piece : pieces)
            track->insertTimeRange(piece.source, source.track, piece.at);
        track->scaleTimeRange(played, scaled);
        auto entry = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
        entry->setAudioTimePitchAlgorithm(nsstr(AVAudioTimePitchAlgorithmTimeDomain));
        entry->setVolumeRamp(1.0f, 0.3f, CMTimeRangeMake(kCMTimeZero, scaled));
        parameters->addObject(rt::Id(entry));
    }
    if (parameters->count() > 0) {
        built.audioMix = AVMutableAudioMix::audioMix();
        built.audioMix->setInputParameters(parameters);
    }
    return built;
}

void KWFilterVideoExportSession::buildVideoComposition(int orientation, CGSize renderSize)
{
    auto filter = generateRenderingFilterForVideoSize(renderSize);
    if (!filter && orientation != 0)
        filter = KWFilter::emptyFilter();
    if (!filter)
        return;
    if (!m_context)
        m_context = CIContext::contextWithOptions(KWContextDefaultOptions().get());
    // The compositor hands frames upright and calls the handler for one frame at a time, so the
    // one filter of this export never sees two frames at once.
    auto context = m_context;
    auto composition = AVMutableVideoComposition::videoCompositionWithAsset(
        m_composition, [filter, context](AVAsynchronousCIImageFilteringRequest* request) {
            auto source = request->sourceImage();
            auto image = filter->imageByProcessingImage(source, CMTimeGetSeconds(request->compositionTime()));
            request->finishWithImage(image ? image.get() : source.get(), context.get());
        });
    if (!composition)
        return;
    composition->setFrameDuration(CMTimeMake(1, 30));
    composition->setRenderSize(renderSize);
    m_videoComposition = composition;
}

void KWFilterVideoExportSession::exportAsynchronouslyWithCompletionHandler(CompletionHandler completion)
{
    exportAsynchronouslyWithCompletionHandlerProgress(std::move(completion), nullptr);
}

void KWFilterVideoExportSession::exportAsynchronouslyWithCompletionHandlerProgress(
    CompletionHandler completion, ProgressHandler progress)
{
    if (m_exportSession)
        m_exportSession->cancelExport();
    m_progressHandler = nullptr;
    m_exportSession = nullptr;
    m_composition = nullptr;
    m_audioMix = nullptr;
    m_videoComposition = nullptr;
    m_progressHandler = std::move(progress);

    auto initFail = [&] {
        if (completion)
            completion(kwDescribedError(kKWFilterVideoExportSessionErrorDomain,
                kKWFilterVideoExportSessionInitFailCode, "exportSession init fail"));
    };
    CMTime assetDuration = m_asset ? m_asset->duration() : kCMTimeInvalid;
    // What lies outside the clip is cut off, as the export session cuts its own range; a range
    // that keeps nothing of the clip is refused here.
    auto range = kwExportRangeWithin(m_timeRange, assetDuration);
    auto scaled = range ? scaledDuration(range->duration, m_rate) : std::nullopt;
    if (!m_asset || assetDuration.timescale == 0 || !scaled) {
        initFail();
        return;
    }

    auto videoTrack = kwFirstTrack(m_asset, AVMediaTypeVideo);
    auto audioTrack = kwFirstTrack(m_asset, AVMediaTypeAudio);
    std::vector<MusicSource> music;
    for (size_t i = 0; m_audioUrls && i < m_audioUrls->count(); ++i) {
        auto url = rt::dynamicCast<NSURL>(m_audioUrls->objectAtIndex(i));
        auto file = url ? AVURLAsset::URLAssetWithURL(url) : nullptr;
        if (auto track = kwFirstTrack(file, AVMediaTypeAudio))
            music.push_back({ track, file->duration() });
    }
    auto built
        = compositionForRange(*range, *scaled, videoTrack, m_isOrignalSound ? audioTrack : nullptr, music);
    m_composition = built.composition;
    m_audioMix = built.audioMix;

    int orientation = orientationFromAVAssetTrack(videoTrack);
    CGSize natural = videoTrack ? videoTrack->naturalSize() : CGSizeZero;
    buildVideoComposition(orientation, rotationForOrientation(orientation, natural).renderSize);

    auto session = KWAssetExportSession::exportSessionWithAsset(m_composition, kExportPreset);
    if (!session) {
        initFail();
        return;
    }
    // Without a destination the session refuses the export itself ("Output URL not set").
    rt::Ref<NSURL> outputURL = m_outputURL;
    session->setVideoComposition(m_videoComposition);
    session->setOutputURL(outputURL);
    session->setOutputFileType(nsstr(AVFileTypeMPEG4));
    session->setAudioMix(m_audioMix);
    session->setDelegate(rt::Id(this));
    m_exportSession = session;

    rt::Weak<KWAssetExportSession> weakSession = session;
    session->exportAsynchronouslyWithCompletionHandler([weakSession, outputURL, completion] {
        auto ended = weakSession.lock();
        long status = ended ? ended->status() : 0;
        rt::Ref<NSError> error = ended ? ended->error() : nullptr;
        dsp::Queue::main().async(
            [status, error, outputURL, completion] { finishExport(status, error, outputURL, completion); });
    });
}

void KWFilterVideoExportSession::finishExport(
    long status, rt::Ref<NSError> error, const rt::Ref<NSURL>& outputURL, const CompletionHandler& completion)
{
    bool written = outputURL && NSFileManager::defaultManager()->fileExistsAtPath(outputURL->path());
    if (status == 3) {
        NSLog("Export completed");
        if (written) {
            if (completion)
                completion(nullptr);
            return;
        }
    } else if (status == 5) {
        NSLog("Export canceled");
        if (!error)
            error = kwDescribedError(kKWFilterVideoExportSessionErrorDomain,
                kKWFilterVideoExportSessionCanceledCode, "Export canceled");
    } else if (status == 4) {
        NSLogf("Export failed: %s", kwFilterExportDescription(error).c_str());
    }
    // Only a completed export with its file is a success: whoever gets the edit must find the file.
    if (!error)
        error = kwDescribedError(
            kKWFilterVideoExportSessionErrorDomain, kKWFilterVideoExportSessionFailedCode, "Export failed");
    if (completion)
        completion(error);
}

void KWFilterVideoExportSession::cancelExport()
{
    if (m_exportSession)
        m_exportSession->cancelExport();
}

void KWFilterVideoExportSession::assetExportSessionDidProgress(const rt::Id& session)
{
    // A cancelled export may still publish a late step; only the running one speaks to the receiver.
    auto reporting = rt::dynamicCast<KWAssetExportSession>(session);
    if (!reporting || reporting != m_exportSession || !m_progressHandler)
        return;
    m_progressHandler(reporting->progress());
}

RT_IMPLEMENT(KWFilterVideoExportSession)
{
    cls.method<&KWFilterVideoExportSession::assetExportSessionDidProgress>("assetExportSessionDidProgress:")
        .method<&KWFilterVideoExportSession::cancelExport>("cancelExport")
        .method<&KWFilterVideoExportSession::rate>("rate")
        .method<&KWFilterVideoExportSession::setRate>("setRate:")
        .method<&KWFilterVideoExportSession::isOrignalSound>("isOrignalSound")
        .method<&KWFilterVideoExportSession::setIsOrignalSound>("setIsOrignalSound:")
        .method<&KWFilterVideoExportSession::setOutputURL>("setOutputURL:")
        .method<&KWFilterVideoExportSession::setAudioUrls>("setAudioUrls:")
        .method<&KWFilterVideoExportSession::setOverlayView>("setOverlayView:")
        .method<&KWFilterVideoExportSession::setFilter>("setFilter:");
}

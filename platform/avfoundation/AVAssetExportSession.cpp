#include "platform/avfoundation/AVAssetExportSession.h"

#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/MovieEncoder.h"
#include "platform/avfoundation/MovieRemux.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Preset {
    std::string_view name;
    // The box's long and short sides; 0 for the source's size.
    int longSide;
    int shortSide;
    double crf;
    int64_t audioBitRate;
    bool pictures;
};

constexpr Preset kPresets[] = {
    { AVAssetExportPresetPassthrough, 0, 0, 0, 0, false },
    { AVAssetExportPresetLowQuality, 192, 144, 30, 64'000, false },
    { AVAssetExportPresetMediumQuality, 480, 360, 26, 128'000, false },
    { AVAssetExportPresetHighestQuality, 0, 0, 23, 128'000, false },
    { AVAssetExportPreset640x480, 640, 480, 23, 128'000, true },
    { AVAssetExportPreset960x540, 960, 540, 23, 128'000, true },
    { AVAssetExportPreset1280x720, 1280, 720, 23, 128'000, true },
    { AVAssetExportPreset1920x1080, 1920, 1080, 23, 128'000, true },
    { AVAssetExportPreset3840x2160, 3840, 2160, 23, 128'000, true },
};

const Preset* presetNamed(std::string_view name)
{
    for (auto& preset : kPresets) {
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

rt::Ref<NSError> exportError(long code, std::string_view description, std::string_view reason = {})
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(description), NSLocalizedDescriptionKey);
    if (!reason.empty())
        info->setObject(nsstr(reason), "NSLocalizedFailureReason");
    return NSError::error(AVFoundationErrorDomain, code, info);
}

std::mutex& refusalLock()
{
    static std::mutex lock;
    return lock;
}

rt::Ref<NSError>& refusal()
{
    static rt::Ref<NSError> error;
    return error;
}

std::atomic<bool>& refusesNextSession()
{
    static std::atomic<bool> refuses { false };
    return refuses;
}

std::vector<rt::Ref<AVAssetTrack>> tracksOf(const AVAsset& asset, std::string_view mediaType)
{
    std::vector<rt::Ref<AVAssetTrack>> tracks;
    if (auto array = asset.tracksWithMediaType(mediaType)) {
        for (size_t i = 0; i < array->count(); ++i) {
            if (auto track = rt::dynamicCast<AVAssetTrack>(array->objectAtIndex(i)))
                tracks.push_back(std::move(track));
        }
    }
    return tracks;
}

rt::Ref<NSArray> trackArray(const std::vector<rt::Ref<AVAssetTrack>>& tracks)
{
    std::vector<rt::Id> items(tracks.begin(), tracks.end());
    return rt::make<NSArray>(std::move(items));
}

// Pictures made ahead on a thread of their own, a few at a time, so that decoding (and drawing a
// composition) overlaps with encoding.
class PictureFeed final {
public:
    using Next = std::function<rt::Ref<CMSampleBuffer>(rt::Ref<NSError>* error)>;

    explicit PictureFeed(Next next)
        : m_next(std::move(next))
        , m_thread([this] { run(); })
    {
    }
    ~PictureFeed() { stop(); }

    // The next picture; nothing at the end, or on failure with the reason.
    rt::Ref<CMSampleBuffer> take(rt::Ref<NSError>* error)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return !m_ready.empty() || m_ended; });
        if (m_ready.empty()) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        auto picture = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return picture;
    }

    void stop()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopped = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr size_t kAhead = 4;

    void run()
    {
        for (;;) {
            {
                std::unique_lock guard(m_lock);
                m_changed.wait(guard, [&] { return m_ready.size() < kAhead || m_stopped; });
                if (m_stopped)
                    break;
            }
            rt::Ref<NSError> error;
            auto picture = m_next(&error);
            std::lock_guard guard(m_lock);
            if (!picture) {
                m_error = std::move(error);
                break;
            }
            m_ready.push_back(std::move(picture));
            m_changed.notify_all();
        }
        std::lock_guard guard(m_lock);
        m_ended = true;
        m_changed.notify_all();
    }

    Next m_next;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<rt::Ref<CMSampleBuffer>> m_ready;
    rt::Ref<NSError> m_error;
    bool m_ended { false };
    bool m_stopped { false };
    std::thread m_thread;
};

} // namespace

namespace av {

// One export: what it was asked, and where it stands (shared with the worker).
struct ExportJob {
    mutable std::mutex lock;
    AVAssetExportSessionStatus status { AVAssetExportSessionStatus::Unknown };
    rt::Ref<NSError> error;
    std::atomic<float> progress { 0 };
    std::atomic<bool> cancelled { false };

    rt::Ref<AVAsset> asset;
    const Preset* preset { nullptr };
    rt::Ref<NSURL> url;
    std::string fileType;
    CMTimeRange range;
    rt::Ref<AVVideoComposition> videoComposition;
    rt::Ref<AVAudioMix> audioMix;
    bool fastStart { false };
    std::vector<std::pair<std::string, std::string>> metadata;

    void advance(double seconds, double total)
    {
        float value = total > 0 ? static_cast<float>(std::clamp(seconds / total, 0.0, 1.0)) : 0.f;
        float seen = progress.load();
        while (value > seen && !progress.compare_exchange_weak(seen, value)) { }
    }

    void end(AVAssetExportSessionStatus final, rt::Ref<NSError> failure = nullptr)
    {
        std::lock_guard guard(lock);
        status = final;
        error = std::move(failure);
        if (final == AVAssetExportSessionStatus::Completed)
            progress = 1;
    }

    void run();
    // The asset's part to export, from zero.
    double totalSeconds() const;
    ErrorOr<void> passThrough(rt::Ref<NSError>& failure);
    ErrorOr<void> reencode(rt::Ref<NSError>& failure);
};

double ExportJob::totalSeconds() const
{
    // The range is the asset's own by now (see run).
    double length = CMTimeGetSeconds(range.duration);
    return std::isfinite(length) ? std::max(0.0, length) : 0.0;
}

ErrorOr<void> ExportJob::passThrough(rt::Ref<NSError>& failure)
{
    // Rendering of any kind cannot pass through.
    auto refuse = [&] {
        failure = exportError(AVErrorOperationNotSupportedForAsset, "Operation Not Supported",
            "The asset needs rendering, which passthrough does not do.");
        return Error { "needs rendering" };
    };
    if (videoComposition || audioMix)
        return refuse();
    CMTime start = CMTIME_IS_NUMERIC(range.start) ? range.start : kCMTimeZero;
    CMTimeRange wanted = CMTimeRangeMake(
        start, CMTIME_IS_NUMERIC(range.duration) ? range.duration : kCMTimePositiveInfinity);
    std::vector<RemuxTrack> tracks;
    for (auto mediaType : { AVMediaTypeVideo, AVMediaTypeAudio }) {
        for (auto& track : tracksOf(*asset, mediaType)) {
            RemuxTrack remux;
            remux.transform
                = mediaType == AVMediaTypeVideo ? track->preferredTransform() : CGAffineTransform {};
            for (auto& segment : sourceSegments(*track)) {
                if (segment.isScaled())
                    return refuse();
                auto clipped = clipSegment(segment, wanted);
                if (!clipped)
                    continue;
                clipped->target.start = CMTimeSubtract(clipped->target.start, start);
                remux.segments.push_back(*clipped);
            }
            if (!remux.segments.empty())
                tracks.push_back(std::move(remux));
        }
    }
    RemuxSettings settings;
    settings.path = url->path();
    settings.container
        = fileType == AVFileTypeQuickTimeMovie ? MovieContainer::QuickTime : MovieContainer::MPEG4;
    settings.fastStart = fastStart;
    settings.metadata = metadata;
    double total = totalSeconds();
    auto outcome = remuxMovie(tracks, settings, [&](double seconds) {
        advance(seconds, total);
        return !cancelled.load();
    });
    if (!outcome.ok() && !cancelled)
        failure = exportError(AVErrorExportFailed, "Cannot Complete Export", outcome.error().message);
    return outcome;
}

ErrorOr<void> ExportJob::reencode(rt::Ref<NSError>& failure)
{
    auto fail = [&](rt::Ref<NSError> error, std::string message) {
        failure
            = error ? std::move(error) : exportError(AVErrorExportFailed, "Cannot Complete Export", message);
        return Error { std::move(message) };
    };
    CMTime start = CMTIME_IS_NUMERIC(range.start) ? range.start : kCMTimeZero;
    CMTime end
        = CMTIME_IS_NUMERIC(range.duration) ? CMTimeAdd(start, range.duration) : kCMTimePositiveInfinity;
    auto videoTracks = tracksOf(*asset, AVMediaTypeVideo);
    auto audioTracks = tracksOf(*asset, AVMediaTypeAudio);
    // The encoder takes the 4:2:0 layout without a conversion of colour.
    auto pictureSettings = NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
        NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) } });
    auto soundSettings = NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatLinearPCM) },
        { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
        { nsstr(AVLinearPCMBitDepthKey), NSNumber::numberWithInt(16) },
        { nsstr(AVLinearPCMIsFloatKey), NSNumber::numberWithBool(false) },
        { nsstr(AVLinearPCMIsBigEndianKey), NSNumber::numberWithBool(false) },
        { nsstr(AVLinearPCMIsNonInterleaved), NSNumber::numberWithBool(false) },
    });

    // Sound, and a video composition's frames, come through the reader; a track's pictures come
    // straight from the frame decoder, scaled there to the output size in the one conversion they
    // need.
    rt::Ref<AVAssetReader> reader;
    rt::Ref<NSError> error;
    if ((videoComposition && !videoTracks.empty()) || !audioTracks.empty()) {
        reader = AVAssetReader::assetReaderWithAsset(asset, &error);
        if (!reader)
            return fail(error, "cannot read the asset");
        reader->setTimeRange(range);
    }

    std::optional<MovieVideoSettings> video;
    PictureFeed::Next nextPicture;
    if (videoComposition && !videoTracks.empty()) {
        auto output = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            trackArray(videoTracks), pictureSettings);
        if (!output)
            return fail(nullptr, "cannot read the composition's pictures");
        output->setVideoComposition(videoComposition);
        if (!reader->canAddOutput(output.get()))
            return fail(nullptr, "cannot read the composition's pictures");
        reader->addOutput(output);
        nextPicture = [output](rt::Ref<NSError>*) { return output->copyNextSampleBuffer(); };
        video.emplace();
        CGSize size = AVAssetExportSession::outputSizeForPreset(preset->name, videoComposition->renderSize());
        video->width = static_cast<int>(size.width);
        video->height = static_cast<int>(size.height);
        CMTime frame = videoComposition->frameDuration();
        double rate = CMTIME_IS_NUMERIC(frame) && frame.value > 0 ? 1 / CMTimeGetSeconds(frame) : 30;
        video->expectedFrameRate = static_cast<int>(std::lround(std::clamp(rate, 1.0, 240.0)));
    } else if (!videoTracks.empty()) {
        auto& track = videoTracks.front();
        CGSize size = AVAssetExportSession::outputSizeForPreset(preset->name, track->naturalSize());
        VideoDecodeOptions options;
        options.pixelFormat = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
        options.maximumSize = size;
        std::shared_ptr<VideoFrameSource> source = VideoFrameSource::create(*track, options, &error);
        if (!source)
            return fail(error, "cannot read the pictures");
        source->seek(start);
        nextPicture = [source, end](rt::Ref<NSError>* error) -> rt::Ref<CMSampleBuffer> {
            auto frame = source->nextFrame(error);
            if (!frame || CMTimeCompare(frame->time, end) >= 0)
                return nullptr;
            return CMSampleBuffer::makeWithImageBuffer(frame->pixels, frame->time, frame->duration);
        };
        video.emplace();
        video->width = static_cast<int>(size.width);
        video->height = static_cast<int>(size.height);
        video->transform = track->preferredTransform();
        float rate = track->nominalFrameRate();
        video->expectedFrameRate = rate >= 1 && rate <= 240 ? static_cast<int>(std::lround(rate)) : 30;
    }
    if (video) {
        if (video->width < 1 || video->height < 1)
            return fail(nullptr, "the pictures have no size");
        video->crf = preset->crf;
        video->profile = "high";
    }
    rt::Ref<AVAssetReaderOutput> audioOutput;
    if (!audioTracks.empty()) {
        if (audioMix || audioTracks.size() > 1) {
            auto output = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
                trackArray(audioTracks), soundSettings);
            if (output)
                output->setAudioMix(audioMix);
            audioOutput = output;
        } else {
            audioOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
                audioTracks.front(), soundSettings);
        }
        if (!audioOutput || !reader->canAddOutput(audioOutput.get()))
            return fail(nullptr, "cannot read the sound");
        reader->addOutput(audioOutput);
    }
    if (!video && !audioOutput)
        return fail(
            exportError(AVErrorOperationNotSupportedForAsset, "Operation Not Supported", "nothing to export"),
            "nothing to export");
    if (reader && !reader->startReading())
        return fail(reader->error(), "cannot start reading");
    auto stopReading = [&] {
        if (reader)
            reader->cancelReading();
    };

    MovieEncoderSettings settings;
    settings.path = url->path();
    settings.container
        = fileType == AVFileTypeQuickTimeMovie ? MovieContainer::QuickTime : MovieContainer::MPEG4;
    settings.fastStart = fastStart;
    settings.video = video;
    if (audioOutput)
        settings.audio = MovieAudioSettings { 44100, 2, preset->audioBitRate };
    settings.metadata = metadata;
    auto created = MovieEncoder::create(settings);
    if (!created.ok()) {
        stopReading();
        return fail(nullptr, created.error().message);
    }
    auto encoder = created.releaseValue();

    double total = totalSeconds();
    auto secondsOf = [&](const CMSampleBuffer& sample) {
        return CMTimeGetSeconds(CMTimeSubtract(sample.presentationTimeStamp(), start));
    };
    std::optional<PictureFeed> pictures;
    if (nextPicture)
        pictures.emplace(std::move(nextPicture));
    rt::Ref<NSError> pictureError;
    rt::Ref<CMSampleBuffer> picture = pictures ? pictures->take(&pictureError) : nullptr;
    rt::Ref<CMSampleBuffer> sound = audioOutput ? audioOutput->copyNextSampleBuffer() : nullptr;
    // Whichever comes first in time is written first, so the muxer holds little back.
    while (picture || sound) {
        if (cancelled) {
            pictures.reset();
            stopReading();
            encoder->abandon();
            return Error { "cancelled" };
        }
        bool takePicture = picture && (!sound || secondsOf(*picture) <= secondsOf(*sound));
        ErrorOr<void> written {};
        if (takePicture) {
            CMTime time = CMTimeSubtract(picture->presentationTimeStamp(), start);
            written = encoder->appendPixelBuffer(*picture->imageBuffer(), time);
            advance(secondsOf(*picture), total);
            picture = pictures->take(&pictureError);
        } else {
            const CMAudioFormat& format = sound->audioFormat();
            CMTime time = CMTimeSubtract(sound->presentationTimeStamp(), start);
            written = encoder->appendPCM(sound->audioBytes().data(), static_cast<int>(sound->numSamples()),
                format.sampleFormat == CMAudioSampleFormat::Int16 ? PCMFormat::S16 : PCMFormat::F32,
                static_cast<int>(format.sampleRate), format.channels, time);
            if (!video)
                advance(secondsOf(*sound), total);
            sound = audioOutput->copyNextSampleBuffer();
        }
        if (!written.ok()) {
            pictures.reset();
            stopReading();
            encoder->abandon();
            return fail(nullptr, written.error().message);
        }
    }
    pictures.reset();
    if (pictureError || (reader && reader->status() == AVAssetReaderStatus::Failed)) {
        encoder->abandon();
        return fail(pictureError ? pictureError : reader->error(), "cannot read the asset");
    }
    if (video && encoder->videoFrameCount() == 0) {
        encoder->abandon();
        return fail(nullptr, "no picture in the range");
    }
    auto finished = encoder->finish();
    if (!finished.ok())
        return fail(nullptr, finished.error().message);
    return {};
}

void ExportJob::run()
{
    {
        std::lock_guard guard(lock);
        if (cancelled) {
            status = AVAssetExportSessionStatus::Cancelled;
            return;
        }
        status = AVAssetExportSessionStatus::Exporting;
    }
    // Only the asset's own time is exported: a range reaching before zero would start the movie
    // with nothing, one past the end would make up sound (an hour of silence from a 2 s clip), and
    // a start that is no number would cut the pictures and not the sound.
    range = clampRangeToAsset(range, *asset);
    rt::Ref<NSError> failure;
    auto outcome = preset->name == AVAssetExportPresetPassthrough ? passThrough(failure) : reencode(failure);
    if (cancelled) {
        ::unlink(url->path().c_str());
        end(AVAssetExportSessionStatus::Cancelled);
    } else if (!outcome.ok()) {
        ::unlink(url->path().c_str());
        end(AVAssetExportSessionStatus::Failed,
            failure ? failure
                    : exportError(AVErrorExportFailed, "Cannot Complete Export", outcome.error().message));
    } else {
        end(AVAssetExportSessionStatus::Completed);
    }
}

} // namespace av

AVAssetExportSession::AVAssetExportSession()
    : m_timeRange(CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity))
{
}

AVAssetExportSession::~AVAssetExportSession() = default;

rt::Ref<AVAssetExportSession> AVAssetExportSession::exportSessionWithAsset(
    rt::Ref<AVAsset> asset, std::string_view presetName)
{
    if (!asset || !presetNamed(presetName))
        return nullptr;
    if (refusesNextSession().exchange(false))
        return nullptr;
    auto session = rt::make<AVAssetExportSession>();
    session->m_asset = std::move(asset);
    session->m_preset = std::string(presetName);
    return session;
}

rt::Ref<NSArray> AVAssetExportSession::allExportPresets()
{
    std::vector<rt::Id> names;
    for (auto& preset : kPresets)
        names.push_back(nsstr(preset.name));
    return rt::make<NSArray>(std::move(names));
}

rt::Ref<NSArray> AVAssetExportSession::exportPresetsCompatibleWithAsset(const AVAsset* asset)
{
    std::vector<rt::Id> names;
    if (asset) {
        bool pictures = !tracksOf(*asset, AVMediaTypeVideo).empty();
        bool sound = !tracksOf(*asset, AVMediaTypeAudio).empty();
        for (auto& preset : kPresets) {
            if (pictures || (sound && !preset.pictures))
                names.push_back(nsstr(preset.name));
        }
    }
    return rt::make<NSArray>(std::move(names));
}

CGSize AVAssetExportSession::outputSizeForPreset(std::string_view presetName, CGSize size)
{
    const Preset* preset = presetNamed(presetName);
    if (!preset || preset->longSide == 0 || !std::isfinite(size.width) || !std::isfinite(size.height)
        || size.width <= 0 || size.height <= 0)
        return size;
    // The box turned to the picture's shape.
    double boxWidth = size.width >= size.height ? preset->longSide : preset->shortSide;
    double boxHeight = size.width >= size.height ? preset->shortSide : preset->longSide;
    double scale = std::min({ 1.0, boxWidth / size.width, boxHeight / size.height });
    if (scale >= 1)
        return size;
    return { std::max(1.0, std::round(size.width * scale)), std::max(1.0, std::round(size.height * scale)) };
}

void AVAssetExportSession::refuseNextExportForTesting(rt::Ref<NSError> error)
{
    std::lock_guard guard(refusalLock());
    refusal() = std::move(error);
}

void AVAssetExportSession::refuseNextExportSessionForTesting()
{
    refusesNextSession() = true;
}

rt::Ref<NSString> AVAssetExportSession::presetName() const
{
    return nsstr(m_preset);
}

rt::Ref<NSURL> AVAssetExportSession::outputURL() const
{
    std::lock_guard guard(m_lock);
    return m_outputURL;
}

void AVAssetExportSession::setOutputURL(rt::Ref<NSURL> url)
{
    std::lock_guard guard(m_lock);
    m_outputURL = std::move(url);
}

rt::Ref<NSString> AVAssetExportSession::outputFileType() const
{
    std::lock_guard guard(m_lock);
    return m_fileType.empty() ? nullptr : nsstr(m_fileType);
}

void AVAssetExportSession::setOutputFileType(std::string_view fileType)
{
    std::lock_guard guard(m_lock);
    m_fileType = std::string(fileType);
}

rt::Ref<NSArray> AVAssetExportSession::supportedFileTypes() const
{
    return NSArray::array(
        { nsstr(AVFileTypeMPEG4), nsstr(AVFileTypeQuickTimeMovie), nsstr(AVFileTypeAppleM4V) });
}

CMTimeRange AVAssetExportSession::timeRange() const
{
    std::lock_guard guard(m_lock);
    return m_timeRange;
}

void AVAssetExportSession::setTimeRange(CMTimeRange range)
{
    std::lock_guard guard(m_lock);
    m_timeRange = range;
}

rt::Ref<AVVideoComposition> AVAssetExportSession::videoComposition() const
{
    std::lock_guard guard(m_lock);
    return m_videoComposition;
}

void AVAssetExportSession::setVideoComposition(rt::Ref<AVVideoComposition> composition)
{
    std::lock_guard guard(m_lock);
    m_videoComposition = std::move(composition);
}

rt::Ref<AVAudioMix> AVAssetExportSession::audioMix() const
{
    std::lock_guard guard(m_lock);
    return m_audioMix;
}

void AVAssetExportSession::setAudioMix(rt::Ref<AVAudioMix> mix)
{
    std::lock_guard guard(m_lock);
    m_audioMix = std::move(mix);
}

bool AVAssetExportSession::shouldOptimizeForNetworkUse() const
{
    std::lock_guard guard(m_lock);
    return m_fastStart;
}

void AVAssetExportSession::setShouldOptimizeForNetworkUse(bool optimize)
{
    std::lock_guard guard(m_lock);
    m_fastStart = optimize;
}

rt::Ref<NSArray> AVAssetExportSession::metadata() const
{
    std::lock_guard guard(m_lock);
    return m_metadata;
}

void AVAssetExportSession::setMetadata(rt::Ref<NSArray> metadata)
{
    std::lock_guard guard(m_lock);
    m_metadata = std::move(metadata);
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler)
{
    auto job = std::make_shared<av::ExportJob>();
    {
        std::lock_guard guard(m_lock);
        if (m_job) {
            std::lock_guard jobGuard(m_job->lock);
            // One export at a time; the running one keeps going. The refused request is still
            // answered, so that a caller waiting on its handler does not wait forever; the status
            // and error stay the running export's, which the handler sees as not yet ended.
            if (m_job->status == AVAssetExportSessionStatus::Waiting
                || m_job->status == AVAssetExportSessionStatus::Exporting) {
                if (handler)
                    dsp::Queue::global().async(std::move(handler));
                return;
            }
        }
        job->asset = m_asset;
        job->preset = presetNamed(m_preset);
        job->url = m_outputURL;
        job->fileType = m_fileType;
        job->range = m_timeRange;
        job->videoComposition = m_videoComposition;
        job->audioMix = m_audioMix;
        job->fastStart = m_fastStart;
        job->metadata = av::movieMetadataOf(m_metadata.get());
        job->status = AVAssetExportSessionStatus::Waiting;
        m_job = job;
    }
    auto start = [job]() -> rt::Ref<NSError> {
        {
            std::lock_guard guard(refusalLock());
            if (refusal())
                return std::exchange(refusal(), nullptr);
        }
        if (!job->url || !job->url->isFileURL() || job->url->path().empty())
            return exportError(AVErrorExportFailed, "Cannot Complete Export", "No output URL was set.");
        if (job->fileType != AVFileTypeMPEG4 && job->fileType != AVFileTypeQuickTimeMovie
            && job->fileType != AVFileTypeAppleM4V)
            return exportError(
                AVErrorExportFailed, "Cannot Complete Export", "The output file type is not supported.");
        struct stat info { };
        if (::lstat(job->url->path().c_str(), &info) == 0)
            return exportError(
                AVErrorFileAlreadyExists, "Cannot Save", "A file already exists at the output URL.");
        return nullptr;
    };
    dsp::Queue::global().async([job, start, handler = std::move(handler)] {
        if (auto refused = start()) {
            job->end(AVAssetExportSessionStatus::Failed, std::move(refused));
        } else {
            job->run();
        }
        if (handler)
            handler();
    });
}

AVAssetExportSessionStatus AVAssetExportSession::status() const
{
    std::lock_guard guard(m_lock);
    if (!m_job)
        return AVAssetExportSessionStatus::Unknown;
    std::lock_guard jobGuard(m_job->lock);
    return m_job->status;
}

rt::Ref<NSError> AVAssetExportSession::error() const
{
    std::lock_guard guard(m_lock);
    if (!m_job)
        return nullptr;
    std::lock_guard jobGuard(m_job->lock);
    return m_job->error;
}

float AVAssetExportSession::progress() const
{
    std::lock_guard guard(m_lock);
    return m_job ? m_job->progress.load() : 0.f;
}

void AVAssetExportSession::cancelExport()
{
    std::lock_guard guard(m_lock);
    if (m_job)
        m_job->cancelled = true;
}

RT_IMPLEMENT(AVAssetExportSession)
{
    cls.method<&AVAssetExportSession::presetName>("presetName");
    cls.method<&AVAssetExportSession::outputURL>("outputURL");
    cls.method<&AVAssetExportSession::error>("error");
    cls.method<&AVAssetExportSession::progress>("progress");
    cls.method<&AVAssetExportSession::cancelExport>("cancelExport");
}

#include "platform/avfoundation/AVAssetReader.h"

#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/ReaderSources.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSNumber.h"

#include <optional>

namespace avread {

struct ReaderState {
    std::mutex lock;
    AVAssetReaderStatus status { AVAssetReaderStatus::Unknown };
    rt::Ref<NSError> error;
    CMTimeRange range { kCMTimeZero, kCMTimePositiveInfinity };
    size_t outputs { 0 };
    size_t ended { 0 };
    // Set while startReading makes the sources: no second start, no more outputs.
    bool starting { false };

    bool isReading()
    {
        std::lock_guard guard(lock);
        return status == AVAssetReaderStatus::Reading;
    }
    void fail(rt::Ref<NSError> reason)
    {
        std::lock_guard guard(lock);
        if (status != AVAssetReaderStatus::Reading)
            return;
        status = AVAssetReaderStatus::Failed;
        error = std::move(reason);
    }
    void outputEnded()
    {
        std::lock_guard guard(lock);
        if (status == AVAssetReaderStatus::Reading && ++ended >= outputs)
            status = AVAssetReaderStatus::Completed;
    }
};

} // namespace avread

namespace {

using avread::SampleSource;

rt::Ref<NSError> readerError(long code, std::string_view description)
{
    return NSError::error(AVFoundationErrorDomain, code,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

std::optional<double> numberFor(const NSDictionary* settings, std::string_view key)
{
    if (!settings)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(settings->objectForKey(key));
    if (!number)
        return std::nullopt;
    return number->doubleValue();
}

bool isFormatWeGive(OSType format)
{
    return format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
        || format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
}

// The pixel format video settings ask for; `fallback` without settings or without the key, nothing
// for settings the reader cannot give.
std::optional<OSType> pixelFormatFrom(const NSDictionary* settings, OSType fallback)
{
    if (!settings)
        return fallback;
    // Compressed samples are not something the reader makes.
    if (settings->objectForKey(AVVideoCodecKey))
        return std::nullopt;
    rt::Id value = settings->objectForKey(kCVPixelBufferPixelFormatTypeKey);
    if (!value)
        return fallback;
    auto asFormat = [](const rt::Id& item) -> std::optional<OSType> {
        auto number = rt::dynamicCast<NSNumber>(item);
        if (!number)
            return std::nullopt;
        double code = number->doubleValue();
        if (!(code >= 0 && code <= 0xFFFFFFFFu))
            return std::nullopt;
        auto format = static_cast<OSType>(code);
        return isFormatWeGive(format) ? std::optional(format) : std::nullopt;
    };
    if (auto list = rt::dynamicCast<NSArray>(value)) {
        for (auto& item : *list) {
            if (auto format = asFormat(item))
                return format;
        }
        return std::nullopt;
    }
    return asFormat(value);
}

struct AudioRequest {
    uint32_t sampleRate { 0 };
    int channels { 0 };
    CMAudioSampleFormat sampleFormat { CMAudioSampleFormat::Int16 };
};

// The PCM layout audio settings ask for (0 where a key is absent); nothing for what the reader
// cannot give.
std::optional<AudioRequest> audioRequestFrom(const NSDictionary* settings)
{
    AudioRequest request;
    if (!settings)
        return request;
    auto formatID = numberFor(settings, AVFormatIDKey);
    if (formatID && *formatID != double(kAudioFormatLinearPCM))
        return std::nullopt;
    if (numberFor(settings, AVLinearPCMIsBigEndianKey).value_or(0) != 0
        || numberFor(settings, AVLinearPCMIsNonInterleaved).value_or(0) != 0)
        return std::nullopt;
    bool isFloat = numberFor(settings, AVLinearPCMIsFloatKey).value_or(0) != 0;
    double depth = numberFor(settings, AVLinearPCMBitDepthKey).value_or(isFloat ? 32 : 16);
    if (isFloat && depth == 32)
        request.sampleFormat = CMAudioSampleFormat::Float32;
    else if (isFloat || depth != 16)
        return std::nullopt;
    if (auto rate = numberFor(settings, AVSampleRateKey)) {
        if (!(*rate >= 8000 && *rate <= 192000) || *rate != static_cast<double>(static_cast<uint32_t>(*rate)))
            return std::nullopt;
        request.sampleRate = static_cast<uint32_t>(*rate);
    }
    if (auto channels = numberFor(settings, AVNumberOfChannelsKey)) {
        if (!(*channels >= 1 && *channels <= 8)
            || *channels != static_cast<double>(static_cast<int>(*channels)))
            return std::nullopt;
        request.channels = static_cast<int>(*channels);
    }
    return request;
}

// The end of a range; positive infinity for a range that reads to the end.
CMTime readingEndOf(CMTimeRange range)
{
    if (CMTIME_IS_POSITIVE_INFINITY(range.duration) || CMTIME_IS_INDEFINITE(range.duration))
        return kCMTimePositiveInfinity;
    return CMTimeRangeGetEnd(range);
}

// Pictures of one source of frames, from the one shown at the range's start to the last that starts
// before its end.
template <class Frames> class PictureSource final : public SampleSource {
public:
    PictureSource(std::unique_ptr<Frames> frames, CMTimeRange range)
        : m_frames(std::move(frames))
        , m_start(range.start)
        , m_end(readingEndOf(range))
        // An empty range shows nothing, not even the frame shown at its start.
        , m_done(CMTimeCompare(m_end, m_start) <= 0)
    {
        m_frames->seek(m_start);
    }

    void cancel() override
    {
        if constexpr (requires(Frames & frames) { frames.cancel(); })
            m_frames->cancel();
    }

    rt::Ref<CMSampleBuffer> next(rt::Ref<NSError>* error) override
    {
        while (!m_done) {
            auto frame = m_frames->nextFrame(error);
            if (!frame || !frame->pixels)
                return nullptr;
            if (CMTimeCompare(frame->time, m_end) >= 0)
                return nullptr;
            // A frame that ended before the range is not in it.
            CMTime frameEnd = CMTimeAdd(frame->time, frame->duration);
            if (CMTIME_IS_NUMERIC(frameEnd) && CMTimeCompare(frameEnd, m_start) <= 0)
                continue;
            auto sample = CMSampleBuffer::makeWithImageBuffer(frame->pixels, frame->time, frame->duration);
            if (!sample) {
                setError(error, readerError(AVErrorDecodeFailed, "Cannot Decode"));
                return nullptr;
            }
            // A frame that lasts to the end is the last: the next is not made (nor, through a
            // composition, filtered) only to be dropped.
            if (CMTIME_IS_NUMERIC(frameEnd) && CMTimeCompare(frameEnd, m_end) >= 0)
                m_done = true;
            return sample;
        }
        return nullptr;
    }

private:
    std::unique_ptr<Frames> m_frames;
    CMTime m_start;
    CMTime m_end;
    bool m_done;
};

std::vector<rt::Ref<AVAssetTrack>> tracksFrom(
    const NSArray* list, std::string_view mediaType, bool* allOfType)
{
    std::vector<rt::Ref<AVAssetTrack>> tracks;
    *allOfType = list != nullptr;
    if (!list)
        return tracks;
    for (auto& item : *list) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        if (!track || track->mediaTypeText() != mediaType) {
            *allOfType = false;
            continue;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

rt::Ref<NSArray> arrayOf(const std::vector<rt::Ref<AVAssetTrack>>& tracks)
{
    return rt::make<NSArray>(std::vector<rt::Id>(tracks.begin(), tracks.end()));
}

} // namespace

// ---- Outputs

AVAssetReaderOutput::AVAssetReaderOutput() = default;
AVAssetReaderOutput::~AVAssetReaderOutput() = default;

bool AVAssetReaderOutput::hasStarted() const
{
    if (!m_state)
        return false;
    std::lock_guard guard(m_state->lock);
    return m_state->status != AVAssetReaderStatus::Unknown || m_state->starting;
}

void AVAssetReaderOutput::setAlwaysCopiesSampleData(bool copies)
{
    if (!hasStarted())
        m_alwaysCopiesSampleData = copies;
}

rt::Ref<CMSampleBuffer> AVAssetReaderOutput::copyNextSampleBuffer()
{
    std::lock_guard guard(m_readLock);
    std::shared_ptr<SampleSource> source;
    {
        std::lock_guard sourceGuard(m_sourceLock);
        source = m_source;
    }
    if (!m_state || m_ended || !source || !m_state->isReading())
        return nullptr;
    rt::Ref<NSError> error;
    auto sample = source->next(&error);
    if (sample) {
        // A cancel that came while the sample was made wins.
        return m_state->isReading() ? sample : nullptr;
    }
    m_ended = true;
    {
        std::lock_guard sourceGuard(m_sourceLock);
        m_source.reset();
    }
    // A failure that a cancel caused is not the reader's failure.
    if (error && m_state->isReading())
        m_state->fail(error);
    else if (!error)
        m_state->outputEnded();
    return nullptr;
}

bool AVAssetReaderOutput::canStart(rt::Ref<NSError>*) const
{
    return true;
}

std::unique_ptr<SampleSource> AVAssetReaderOutput::makeSource(
    const rt::Ref<AVAsset>&, CMTimeRange, rt::Ref<NSError>* error)
{
    setError(error, readerError(AVErrorUnknown, "The operation could not be completed"));
    return nullptr;
}

AVAssetReaderTrackOutput::~AVAssetReaderTrackOutput() = default;

rt::Ref<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
    rt::Ref<AVAssetTrack> track, rt::Ref<NSDictionary> outputSettings)
{
    if (!track)
        return nullptr;
    auto output = rt::make<AVAssetReaderTrackOutput>();
    const std::string& type = track->mediaTypeText();
    if (type == AVMediaTypeVideo) {
        auto format = pixelFormatFrom(outputSettings.get(), kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
        if (!format)
            return nullptr;
        output->m_pixelFormat = *format;
    } else if (type == AVMediaTypeAudio) {
        auto request = audioRequestFrom(outputSettings.get());
        if (!request)
            return nullptr;
        output->m_sampleRate = request->sampleRate;
        output->m_channels = request->channels;
        output->m_sampleFormat = request->sampleFormat;
    } else {
        return nullptr;
    }
    output->m_mediaType = type;
    output->m_tracks.push_back(std::move(track));
    output->m_settings = outputSettings ? outputSettings->copy() : nullptr;
    return output;
}

std::unique_ptr<SampleSource> AVAssetReaderTrackOutput::makeSource(
    const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error)
{
    const AVAssetTrack& track = *m_tracks.front();
    if (m_mediaType == AVMediaTypeVideo) {
        av::VideoDecodeOptions options;
        options.pixelFormat = m_pixelFormat;
        auto frames = av::VideoFrameSource::create(track, options, error);
        if (!frames)
            return nullptr;
        return std::make_unique<PictureSource<av::VideoFrameSource>>(std::move(frames), range);
    }
    avread::PCMRequest request { m_sampleRate, m_channels, m_sampleFormat };
    return avread::makeTrackAudioSource(*asset, m_tracks.front(), request, range, error);
}

AVAssetReaderAudioMixOutput::~AVAssetReaderAudioMixOutput() = default;

rt::Ref<AVAssetReaderAudioMixOutput> AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
    rt::Ref<NSArray> audioTracks, rt::Ref<NSDictionary> audioSettings)
{
    bool allAudio = false;
    auto tracks = tracksFrom(audioTracks.get(), AVMediaTypeAudio, &allAudio);
    if (!allAudio || tracks.empty())
        return nullptr;
    auto request = audioRequestFrom(audioSettings.get());
    if (!request)
        return nullptr;
    auto output = rt::make<AVAssetReaderAudioMixOutput>();
    output->m_mediaType = std::string(AVMediaTypeAudio);
    output->m_tracks = std::move(tracks);
    output->m_settings = audioSettings ? audioSettings->copy() : nullptr;
    if (request->sampleRate)
        output->m_sampleRate = request->sampleRate;
    if (request->channels)
        output->m_channels = request->channels;
    output->m_sampleFormat = request->sampleFormat;
    return output;
}

rt::Ref<NSArray> AVAssetReaderAudioMixOutput::audioTracks() const
{
    return arrayOf(m_tracks);
}

void AVAssetReaderAudioMixOutput::setAudioMix(rt::Ref<AVAudioMix> mix)
{
    if (!hasStarted())
        m_audioMix = std::move(mix);
}

std::unique_ptr<SampleSource> AVAssetReaderAudioMixOutput::makeSource(
    const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error)
{
    avread::PCMRequest request { m_sampleRate, m_channels, m_sampleFormat };
    return avread::makeMixedAudioSource(*asset, m_tracks, m_audioMix, request, range, error);
}

AVAssetReaderVideoCompositionOutput::~AVAssetReaderVideoCompositionOutput() = default;

rt::Ref<AVAssetReaderVideoCompositionOutput>
AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
    rt::Ref<NSArray> videoTracks, rt::Ref<NSDictionary> videoSettings)
{
    bool allVideo = false;
    auto tracks = tracksFrom(videoTracks.get(), AVMediaTypeVideo, &allVideo);
    if (!allVideo || tracks.empty())
        return nullptr;
    auto format = pixelFormatFrom(videoSettings.get(), kCVPixelFormatType_32BGRA);
    if (!format)
        return nullptr;
    auto output = rt::make<AVAssetReaderVideoCompositionOutput>();
    output->m_mediaType = std::string(AVMediaTypeVideo);
    output->m_tracks = std::move(tracks);
    output->m_settings = videoSettings ? videoSettings->copy() : nullptr;
    output->m_pixelFormat = *format;
    return output;
}

rt::Ref<NSArray> AVAssetReaderVideoCompositionOutput::videoTracks() const
{
    return arrayOf(m_tracks);
}

void AVAssetReaderVideoCompositionOutput::setVideoComposition(rt::Ref<AVVideoComposition> composition)
{
    if (!hasStarted())
        m_composition = std::move(composition);
}

bool AVAssetReaderVideoCompositionOutput::canStart(rt::Ref<NSError>* error) const
{
    if (m_composition)
        return true;
    setError(error, readerError(AVErrorInvalidVideoComposition, "Operation Stopped"));
    return false;
}

std::unique_ptr<SampleSource> AVAssetReaderVideoCompositionOutput::makeSource(
    const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error)
{
    auto frames = av::VideoCompositionSource::create(asset, m_composition, m_pixelFormat, error);
    if (!frames)
        return nullptr;
    return std::make_unique<PictureSource<av::VideoCompositionSource>>(std::move(frames), range);
}

// ---- The reader

AVAssetReader::AVAssetReader()
    : m_state(std::make_shared<avread::ReaderState>())
{
}

AVAssetReader::~AVAssetReader()
{
    cancelReading();
}

rt::Ref<AVAssetReader> AVAssetReader::assetReaderWithAsset(rt::Ref<AVAsset> asset, rt::Ref<NSError>* error)
{
    if (!asset) {
        setError(error, readerError(AVErrorUnknown, "The operation could not be completed"));
        return nullptr;
    }
    // Reading the value loads it, or waits for a load under way, as the platform's blocking read does.
    asset->tracks();
    rt::Ref<NSError> loadError;
    if (asset->statusOfValueForKey("tracks", &loadError) == AVKeyValueStatus::Failed || loadError) {
        if (!loadError)
            loadError = readerError(AVErrorUnknown, "The operation could not be completed");
        setError(error, loadError);
        return nullptr;
    }
    auto reader = rt::make<AVAssetReader>();
    reader->m_asset = std::move(asset);
    return reader;
}

CMTimeRange AVAssetReader::timeRange() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->range;
}

void AVAssetReader::setTimeRange(CMTimeRange range)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_NUMERIC(range.start))
        return;
    std::lock_guard guard(m_state->lock);
    if (m_state->status == AVAssetReaderStatus::Unknown && !m_state->starting)
        m_state->range = range;
}

rt::Ref<NSArray> AVAssetReader::outputs() const
{
    std::lock_guard guard(m_state->lock);
    return rt::make<NSArray>(std::vector<rt::Id>(m_outputs.begin(), m_outputs.end()));
}

bool AVAssetReader::canAddOutput(const AVAssetReaderOutput* output) const
{
    if (!output || output->m_state || !m_asset)
        return false;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->status != AVAssetReaderStatus::Unknown || m_state->starting)
            return false;
    }
    for (auto& track : output->m_tracks) {
        if (track->asset().get() != m_asset.get())
            return false;
    }
    return true;
}

void AVAssetReader::addOutput(const rt::Ref<AVAssetReaderOutput>& output)
{
    if (!canAddOutput(output.get()))
        return;
    output->m_state = m_state;
    std::lock_guard guard(m_state->lock);
    m_outputs.push_back(output);
}

bool AVAssetReader::startReading()
{
    CMTimeRange range;
    std::vector<rt::Ref<AVAssetReaderOutput>> outputs;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->status != AVAssetReaderStatus::Unknown || m_state->starting)
            return false;
        m_state->starting = true;
        range = m_state->range;
        outputs = m_outputs;
    }
    // Outputs read the asset's own time only: a range reaching before zero or past the end would
    // give times with nothing in them (sound padded with silence for as long as it asked).
    range = av::clampRangeToAsset(range, *m_asset);
    rt::Ref<NSError> error;
    std::vector<std::unique_ptr<SampleSource>> sources;
    for (auto& output : outputs) {
        std::unique_ptr<SampleSource> source;
        if (output->canStart(&error))
            source = output->makeSource(m_asset, range, &error);
        if (!source) {
            if (!error)
                error = readerError(AVErrorUnknown, "The operation could not be completed");
            std::lock_guard guard(m_state->lock);
            if (m_state->status == AVAssetReaderStatus::Unknown) {
                m_state->status = AVAssetReaderStatus::Failed;
                m_state->error = error;
            }
            return false;
        }
        sources.push_back(std::move(source));
    }
    std::lock_guard guard(m_state->lock);
    // A cancel while the sources were made wins; they go with this call.
    if (m_state->status != AVAssetReaderStatus::Unknown)
        return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        std::lock_guard sourceGuard(outputs[i]->m_sourceLock);
        outputs[i]->m_source = std::move(sources[i]);
    }
    m_state->outputs = outputs.size();
    m_state->status = outputs.empty() ? AVAssetReaderStatus::Completed : AVAssetReaderStatus::Reading;
    return true;
}

AVAssetReaderStatus AVAssetReader::status() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->status;
}

rt::Ref<NSError> AVAssetReader::error() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->error;
}

void AVAssetReader::cancelReading()
{
    std::vector<rt::Ref<AVAssetReaderOutput>> outputs;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->status == AVAssetReaderStatus::Unknown
            || m_state->status == AVAssetReaderStatus::Reading)
            m_state->status = AVAssetReaderStatus::Cancelled;
        outputs = m_outputs;
    }
    for (auto& output : outputs) {
        std::shared_ptr<SampleSource> source;
        {
            std::lock_guard guard(output->m_sourceLock);
            source = std::move(output->m_source);
        }
        // A sample being made on another thread ends soon; the source goes with the last holder.
        if (source)
            source->cancel();
    }
}

RT_IMPLEMENT(AVAssetReaderOutput)
{
    cls.method<&AVAssetReaderOutput::mediaType>("mediaType");
    cls.method<&AVAssetReaderOutput::alwaysCopiesSampleData>("alwaysCopiesSampleData");
    cls.method<&AVAssetReaderOutput::setAlwaysCopiesSampleData>("setAlwaysCopiesSampleData:");
    cls.method<&AVAssetReaderOutput::copyNextSampleBuffer>("copyNextSampleBuffer");
}
RT_IMPLEMENT(AVAssetReaderTrackOutput)
{
    cls.method<&AVAssetReaderTrackOutput::track>("track");
    cls.method<&AVAssetReaderTrackOutput::outputSettings>("outputSettings");
}
RT_IMPLEMENT(AVAssetReaderAudioMixOutput)
{
    cls.method<&AVAssetReaderAudioMixOutput::audioTracks>("audioTracks");
    cls.method<&AVAssetReaderAudioMixOutput::audioSettings>("audioSettings");
}
RT_IMPLEMENT(AVAssetReaderVideoCompositionOutput)
{
    cls.method<&AVAssetReaderVideoCompositionOutput::videoTracks>("videoTracks");
    cls.method<&AVAssetReaderVideoCompositionOutput::videoSettings>("videoSettings");
}
RT_IMPLEMENT(AVAssetReader)
{
    cls.method<&AVAssetReader::asset>("asset");
    cls.method<&AVAssetReader::timeRange>("timeRange");
    cls.method<&AVAssetReader::outputs>("outputs");
    cls.method<&AVAssetReader::startReading>("startReading");
    cls.method<&AVAssetReader::cancelReading>("cancelReading");
}

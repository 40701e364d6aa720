#include "platform/avfoundation/AVAssetWriter.h"

#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/MovieEncoder.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many samples may wait for the encoder before an input stops being ready. Pictures are big
// and the encoder pipelines them anyway; an input fed in real time gets room for a moment's
// hiccup of the encoder, so a camera is never held up.
constexpr size_t kVideoQueue = 3;
constexpr size_t kAudioQueue = 8;
constexpr size_t kRealTimeVideoQueue = 12;
constexpr size_t kRealTimeAudioQueue = 48;

rt::Ref<NSError> writerError(long code, std::string_view description, std::string_view reason = {})
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(description), NSLocalizedDescriptionKey);
    if (!reason.empty())
        info->setObject(nsstr(reason), "NSLocalizedFailureReason");
    return NSError::error(AVFoundationErrorDomain, code, info);
}

// `time` - `origin`, on `time`'s timescale (rounded toward minus infinity when the origin does not
// fall on it, so a sample at the origin never lands before it).
CMTime since(CMTime time, CMTime origin)
{
    if (!CMTIME_IS_NUMERIC(origin))
        return time;
    __int128 scaled = static_cast<__int128>(origin.value) * time.timescale;
    __int128 originTicks = scaled / origin.timescale;
    if (scaled % origin.timescale != 0 && scaled < 0)
        --originTicks;
    __int128 value = static_cast<__int128>(time.value) - originTicks;
    value = std::clamp<__int128>(value, INT64_MIN / 2, INT64_MAX / 2);
    return CMTimeMake(static_cast<int64_t>(value), time.timescale);
}

// a < b for numeric times.
bool earlier(CMTime a, CMTime b)
{
    return static_cast<__int128>(a.value) * b.timescale < static_cast<__int128>(b.value) * a.timescale;
}

std::optional<double> settingNumber(const NSDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    if (!number)
        return std::nullopt;
    double value = number->doubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string settingText(const NSDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return {};
    auto text = rt::dynamicCast<NSString>(dictionary->objectForKey(key));
    return text ? text->utf8() : std::string();
}

int settingSide(const NSDictionary* dictionary, std::string_view key)
{
    auto value = settingNumber(dictionary, key);
    return value && *value >= 1 && *value <= 16384 ? static_cast<int>(*value) : 0;
}

// A four-character code kept as a number, or as an array of them of which the first counts.
std::optional<OSType> settingFormat(const NSDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return std::nullopt;
    rt::Id value = dictionary->objectForKey(key);
    if (auto array = rt::dynamicCast<NSArray>(value))
        value = array->count() ? array->objectAtIndex(0) : nullptr;
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return static_cast<OSType>(number->longLongValue());
    return std::nullopt;
}

std::string profileOf(std::string_view level)
{
    if (level.starts_with("H264_High"))
        return "high";
    if (level.starts_with("H264_Main"))
        return "main";
    if (level.starts_with("H264_Baseline"))
        return "baseline";
    return {};
}

} // namespace

namespace av {

struct WriterInputState {
    bool video { false };
    std::weak_ptr<WriterCore> core;
    std::deque<rt::Ref<CMSampleBuffer>> pending;
    bool finished { false };
    std::optional<dsp::Queue> requestQueue;
    std::function<void()> block;
    bool pumpScheduled { false };
    // The track clock's tick of the last picture taken: the next must land past it.
    std::optional<int64_t> lastTick;
    size_t limit { kVideoQueue };
    bool realTime { false };
    // Set by an adaptor; the pool is made when writing starts.
    bool hasAdaptor { false };
    OSType poolFormat { kCVPixelFormatType_32BGRA };
    int poolWidth { 0 };
    int poolHeight { 0 };
    rt::Ref<CVPixelBufferPool> pool;
};

struct WriterCore : std::enable_shared_from_this<WriterCore> {
    std::string path;
    mutable std::mutex lock;
    AVAssetWriterStatus status { AVAssetWriterStatus::Unknown };
    rt::Ref<NSError> error;
    bool sessionStarted { false };
    CMTime sessionStart { kCMTimeInvalid };
    CMTime sessionEnd { kCMTimeInvalid };
    bool finishing { false };
    std::vector<std::shared_ptr<WriterInputState>> inputs;
    // Signalled whenever a queue shortens or the writer stops writing: appends waiting for room
    // and a held worker look again.
    std::condition_variable changed;
    bool held { false };
    rt::Ref<NSError> failNext;

    std::mutex encodeLock;
    std::unique_ptr<MovieEncoder> encoder;
    dsp::Queue worker { dsp::Queue::serial("AVAssetWriter") };

    bool readyLocked(const WriterInputState& input) const
    {
        return status == AVAssetWriterStatus::Writing && !finishing && !input.finished
            && input.pending.size() < input.limit;
    }

    bool append(const std::shared_ptr<WriterInputState>& input, rt::Ref<CMSampleBuffer> sample)
    {
        std::string outOfOrder;
        {
            std::unique_lock guard(lock);
            auto taking = [&] {
                return status == AVAssetWriterStatus::Writing && !finishing && !input->finished
                    && sessionStarted;
            };
            if (!taking())
                return false;
            // A caller that appends without waiting for readiness must not grow the queue without
            // limit. A real-time source (a camera) must never be held up: what does not fit is
            // dropped. Any other source waits for the worker to make room, which it does after each
            // sample it takes, so the wait lasts at most one sample's encoding; a failure, a cancel
            // or a finish ends it with NO.
            if (input->pending.size() >= input->limit) {
                if (input->realTime)
                    return false;
                changed.wait(guard, [&] { return !taking() || input->pending.size() < input->limit; });
                if (!taking())
                    return false;
            }
            // The encoder keeps a track's times growing by dropping a picture that lands on a tick
            // already taken or earlier; taking it here would answer YES for a picture the file never
            // holds. It is refused, and the writer fails with the reason.
            if (input->video) {
                CMTime time = sample->presentationTimeStamp();
                int64_t tick = movieVideoTick(since(time, sessionStart), 0);
                if (input->lastTick && tick <= *input->lastTick) {
                    char seconds[32];
                    std::snprintf(seconds, sizeof seconds, "%.6g", CMTimeGetSeconds(time));
                    outOfOrder = std::string("The picture at ") + seconds
                        + " s does not come after the one before it: pictures are appended in the order of "
                          "their times.";
                } else {
                    input->lastTick = tick;
                }
            }
            if (outOfOrder.empty())
                input->pending.push_back(std::move(sample));
        }
        if (!outOfOrder.empty()) {
            fail(writerError(AVErrorUnknown, "The operation could not be completed", outOfOrder));
            return false;
        }
        worker.async([self = shared_from_this(), input] { self->encodeNext(input); });
        return true;
    }

    void encodeNext(const std::shared_ptr<WriterInputState>& input)
    {
        rt::Ref<CMSampleBuffer> sample;
        CMTime start;
        CMTime end;
        rt::Ref<NSError> injected;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return !held || status != AVAssetWriterStatus::Writing; });
            if (input->pending.empty())
                return;
            sample = std::move(input->pending.front());
            input->pending.pop_front();
            changed.notify_all();
            if (status != AVAssetWriterStatus::Writing)
                return;
            start = sessionStart;
            end = sessionEnd;
            injected = std::exchange(failNext, nullptr);
        }
        if (injected) {
            fail(std::move(injected));
            return;
        }
        CMTime time = sample->presentationTimeStamp();
        std::optional<std::string> failure;
        if (!CMTIME_IS_NUMERIC(end) || earlier(time, end)) {
            CMTime relative = since(time, start);
            std::lock_guard guard(encodeLock);
            if (encoder) {
                ErrorOr<void> outcome {};
                if (const auto& picture = sample->imageBuffer()) {
                    // A picture from before the session that is still shown at its start is
                    // shown from there: without it the session would start on nothing, or hold
                    // no picture at all when it is shorter than the source's frames.
                    CMTime shownUntil = CMTimeAdd(time, sample->duration());
                    if (CMTimeCompare(relative, kCMTimeZero) < 0 && CMTIME_IS_NUMERIC(shownUntil)
                        && earlier(start, shownUntil))
                        relative = kCMTimeZero;
                    outcome = encoder->appendPixelBuffer(*picture, relative);
                } else if (sample->isAudio()) {
                    // Sound is cut to the session: frames before its start or from its end on are
                    // not written.
                    const CMAudioFormat& format = sample->audioFormat();
                    int64_t frames = sample->numSamples();
                    int64_t skip = 0;
                    double rate = format.sampleRate;
                    double from = CMTimeGetSeconds(relative);
                    if (from < 0)
                        skip = std::min<int64_t>(frames, std::llround(-from * rate));
                    if (CMTIME_IS_NUMERIC(end)) {
                        double room = CMTimeGetSeconds(since(end, start)) - std::max(from, 0.0);
                        frames = std::min<int64_t>(
                            frames, skip + std::max<int64_t>(0, std::llround(room * rate)));
                    }
                    if (frames > skip) {
                        CMTime at = skip > 0 ? kCMTimeZero : relative;
                        outcome
                            = encoder->appendPCM(sample->audioBytes().data() + skip * format.bytesPerFrame(),
                                static_cast<int>(frames - skip),
                                format.sampleFormat == CMAudioSampleFormat::Int16 ? PCMFormat::S16
                                                                                  : PCMFormat::F32,
                                static_cast<int>(format.sampleRate), format.channels, at);
                    }
                }
                if (!outcome.ok())
                    failure = outcome.error().message;
            }
        }
        if (failure) {
            fail(writerError(AVErrorUnknown, "The operation could not be completed", *failure));
            return;
        }
        wake(input);
    }

    // Runs the input's block again when it is ready and none is on its way.
    void wake(const std::shared_ptr<WriterInputState>& input)
    {
        std::optional<dsp::Queue> queue;
        {
            std::lock_guard guard(lock);
            if (!input->block || input->pumpScheduled || !readyLocked(*input))
                return;
            input->pumpScheduled = true;
            queue = input->requestQueue;
        }
        queue->async([self = shared_from_this(), input] { self->pump(input); });
    }

    void pump(const std::shared_ptr<WriterInputState>& input)
    {
        std::function<void()> block;
        {
            std::lock_guard guard(lock);
            if (!input->block || !readyLocked(*input)) {
                input->pumpScheduled = false;
                return;
            }
            block = input->block;
        }
        block();
        std::optional<dsp::Queue> queue;
        {
            std::lock_guard guard(lock);
            // Still ready: the platform asks again (after other work on the queue has had a turn).
            // Not ready: the worker asks once it has made room.
            if (!input->block || !readyLocked(*input)) {
                input->pumpScheduled = false;
                return;
            }
            queue = input->requestQueue;
        }
        queue->async([self = shared_from_this(), input] { self->pump(input); });
    }

    // The blocks of inputs still waiting for readiness, taken away (with the lock held) so that
    // each is called once more, by callLast, when the writer has stopped for good: a pull-model
    // client then sees the status (failed or cancelled) and that no input is ready, and can stop,
    // rather than wait for a call that would never come.
    using LastCalls = std::vector<std::pair<dsp::Queue, std::function<void()>>>;
    LastCalls takeBlocksLocked()
    {
        LastCalls calls;
        for (auto& input : inputs) {
            if (input->block && input->requestQueue)
                calls.emplace_back(*input->requestQueue, std::move(input->block));
            input->block = nullptr;
        }
        changed.notify_all();
        return calls;
    }

    static void callLast(LastCalls calls)
    {
        for (auto& [queue, block] : calls)
            queue.async(std::move(block));
    }

    void fail(rt::Ref<NSError> failure)
    {
        LastCalls last;
        {
            std::lock_guard guard(lock);
            if (status != AVAssetWriterStatus::Writing)
                return;
            status = AVAssetWriterStatus::Failed;
            error = std::move(failure);
            for (auto& input : inputs)
                input->pending.clear();
            last = takeBlocksLocked();
        }
        {
            std::lock_guard guard(encodeLock);
            if (encoder)
                encoder->abandon();
            encoder.reset();
        }
        // After the file is gone, so a client that stops at the call finds nothing left behind.
        callLast(std::move(last));
    }
};

} // namespace av

AVAssetWriterInput::AVAssetWriterInput()
    : m_state(std::make_shared<av::WriterInputState>())
{
}

AVAssetWriterInput::~AVAssetWriterInput() = default;

rt::Ref<AVAssetWriterInput> AVAssetWriterInput::assetWriterInputWithMediaType(
    std::string_view mediaType, rt::Ref<NSDictionary> outputSettings)
{
    if (mediaType != AVMediaTypeVideo && mediaType != AVMediaTypeAudio)
        return nullptr;
    auto input = rt::make<AVAssetWriterInput>();
    input->m_mediaType = std::string(mediaType);
    input->m_outputSettings = std::move(outputSettings);
    input->m_state->video = mediaType == AVMediaTypeVideo;
    return input;
}

rt::Ref<NSString> AVAssetWriterInput::mediaType() const
{
    return nsstr(m_mediaType);
}

bool AVAssetWriterInput::isReadyForMoreMediaData() const
{
    auto core = m_state->core.lock();
    if (!core)
        return false;
    std::lock_guard guard(core->lock);
    return core->readyLocked(*m_state);
}

void AVAssetWriterInput::requestMediaDataWhenReadyOnQueue(dsp::Queue queue, std::function<void()> block)
{
    auto core = m_state->core.lock();
    if (!core) {
        m_state->requestQueue = std::move(queue);
        m_state->block = std::move(block);
        return;
    }
    {
        std::lock_guard guard(core->lock);
        if (core->status == AVAssetWriterStatus::Failed) {
            // The failure has called its last blocks already; this one is told in the same way.
            queue.async(std::move(block));
            return;
        }
        m_state->requestQueue = std::move(queue);
        m_state->block = std::move(block);
    }
    core->wake(m_state);
}

bool AVAssetWriterInput::appendSampleBuffer(const CMSampleBuffer* sampleBuffer)
{
    auto core = m_state->core.lock();
    if (!core || !sampleBuffer || !sampleBuffer->isValid()
        || !CMTIME_IS_NUMERIC(sampleBuffer->presentationTimeStamp()))
        return false;
    bool picture = static_cast<bool>(sampleBuffer->imageBuffer());
    if (picture != m_state->video || (!picture && !sampleBuffer->isAudio()))
        return false;
    return core->append(m_state, rt::Ref<CMSampleBuffer>(const_cast<CMSampleBuffer*>(sampleBuffer)));
}

void AVAssetWriterInput::markAsFinished()
{
    auto core = m_state->core.lock();
    std::optional<std::lock_guard<std::mutex>> guard;
    if (core)
        guard.emplace(core->lock);
    m_state->finished = true;
    m_state->block = nullptr;
}

rt::Ref<AVAssetWriterInputPixelBufferAdaptor>
AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
    rt::Ref<AVAssetWriterInput> input, rt::Ref<NSDictionary> sourcePixelBufferAttributes)
{
    if (!input || !input->m_state->video)
        return nullptr;
    auto adaptor = rt::make<AVAssetWriterInputPixelBufferAdaptor>();
    auto& state = *input->m_state;
    state.hasAdaptor = true;
    if (auto format = settingFormat(sourcePixelBufferAttributes.get(), kCVPixelBufferPixelFormatTypeKey);
        format && CVPixelBuffer::isSupportedFormat(*format))
        state.poolFormat = *format;
    state.poolWidth = settingSide(sourcePixelBufferAttributes.get(), kCVPixelBufferWidthKey);
    state.poolHeight = settingSide(sourcePixelBufferAttributes.get(), kCVPixelBufferHeightKey);
    adaptor->m_input = std::move(input);
    adaptor->m_attributes = std::move(sourcePixelBufferAttributes);
    return adaptor;
}

rt::Ref<CVPixelBufferPool> AVAssetWriterInputPixelBufferAdaptor::pixelBufferPool() const
{
    auto core = m_input->m_state->core.lock();
    if (!core)
        return nullptr;
    std::lock_guard guard(core->lock);
    return m_input->m_state->pool;
}

bool AVAssetWriterInputPixelBufferAdaptor::appendPixelBuffer(
    rt::Ref<CVPixelBuffer> pixelBuffer, CMTime presentationTime)
{
    if (!pixelBuffer || !CMTIME_IS_NUMERIC(presentationTime))
        return false;
    auto sample = CMSampleBuffer::makeWithImageBuffer(std::move(pixelBuffer), presentationTime);
    return sample && m_input->appendSampleBuffer(sample.get());
}

AVAssetWriter::AVAssetWriter()
    : m_core(std::make_shared<av::WriterCore>())
{
}

AVAssetWriter::~AVAssetWriter() = default;

rt::Ref<AVAssetWriter> AVAssetWriter::assetWriterWithURL(
    rt::Ref<NSURL> outputURL, std::string_view fileType, rt::Ref<NSError>* error)
{
    if (!outputURL || !outputURL->isFileURL() || outputURL->path().empty()) {
        if (error)
            *error = writerError(AVErrorInvalidSourceMedia, "Cannot Save", "The output is no local file.");
        return nullptr;
    }
    if (fileType != AVFileTypeMPEG4 && fileType != AVFileTypeQuickTimeMovie
        && fileType != AVFileTypeAppleM4V) {
        if (error)
            *error = writerError(
                AVErrorExportFailed, "Cannot Save", "The file type is not one movies are written as.");
        return nullptr;
    }
    auto writer = rt::make<AVAssetWriter>();
    writer->m_url = std::move(outputURL);
    writer->m_fileType = std::string(fileType);
    writer->m_core->path = writer->m_url->path();
    return writer;
}

rt::Ref<NSString> AVAssetWriter::outputFileType() const
{
    return nsstr(m_fileType);
}

AVAssetWriterStatus AVAssetWriter::status() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->status;
}

rt::Ref<NSError> AVAssetWriter::error() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->error;
}

rt::Ref<NSArray> AVAssetWriter::inputs() const
{
    std::vector<rt::Id> items(m_inputs.begin(), m_inputs.end());
    return rt::make<NSArray>(std::move(items));
}

bool AVAssetWriter::canAddInput(const AVAssetWriterInput* input) const
{
    if (!input || status() != AVAssetWriterStatus::Unknown || !input->m_state->core.expired())
        return false;
    return std::none_of(m_inputs.begin(), m_inputs.end(), [&](const rt::Ref<AVAssetWriterInput>& added) {
        return added->m_state->video == input->m_state->video;
    });
}

void AVAssetWriter::addInput(rt::Ref<AVAssetWriterInput> input)
{
    if (!canAddInput(input.get()))
        return;
    std::lock_guard guard(m_core->lock);
    input->m_state->core = m_core;
    m_core->inputs.push_back(input->m_state);
    m_inputs.push_back(std::move(input));
}

bool AVAssetWriter::startWriting()
{
    auto& core = *m_core;
    auto refuse = [&](rt::Ref<NSError> failure) {
        av::WriterCore::LastCalls last;
        {
            std::lock_guard guard(core.lock);
            core.status = AVAssetWriterStatus::Failed;
            core.error = std::move(failure);
            last = core.takeBlocksLocked();
        }
        av::WriterCore::callLast(std::move(last));
        return false;
    };
    {
        std::lock_guard guard(core.lock);
        if (core.status != AVAssetWriterStatus::Unknown)
            return false;
    }
    struct stat info { };
    if (::lstat(core.path.c_str(), &info) == 0)
        return refuse(
            writerError(AVErrorFileAlreadyExists, "Cannot Save", "A file already exists at the URL."));
    if (m_inputs.empty())
        return refuse(writerError(AVErrorExportFailed, "Cannot Complete Export", "The writer has no input."));

    av::MovieEncoderSettings settings;
    settings.path = core.path;
    // Nothing was there a moment ago; whatever has come since (a link above all) is not written through.
    settings.createNew = true;
    settings.container
        = m_fileType == AVFileTypeQuickTimeMovie ? av::MovieContainer::QuickTime : av::MovieContainer::MPEG4;
    settings.fastStart = m_fastStart;
    for (auto& input : m_inputs) {
        const NSDictionary* output = input->m_outputSettings.get();
        auto& state = *input->m_state;
        state.limit = state.video ? (input->m_realTime ? kRealTimeVideoQueue : kVideoQueue)
                                  : (input->m_realTime ? kRealTimeAudioQueue : kAudioQueue);
        state.realTime = input->m_realTime;
        if (!output)
            return refuse(writerError(AVErrorExportFailed, "Cannot Complete Export",
                "An input without output settings cannot be encoded."));
        if (state.video) {
            std::string codec = settingText(output, AVVideoCodecKey);
            if (codec != AVVideoCodecTypeH264)
                return refuse(
                    writerError(AVErrorEncoderNotFound, "Cannot Encode", "Only H.264 video is written."));
            av::MovieVideoSettings video;
            video.width = settingSide(output, AVVideoWidthKey);
            video.height = settingSide(output, AVVideoHeightKey);
            if (video.width == 0 || video.height == 0)
                return refuse(writerError(AVErrorExportFailed, "Cannot Complete Export",
                    "The video settings give no width and height."));
            auto compression
                = rt::dynamicCast<NSDictionary>(output->objectForKey(AVVideoCompressionPropertiesKey));
            if (auto rate = settingNumber(compression.get(), AVVideoAverageBitRateKey); rate && *rate >= 1000)
                video.averageBitRate = static_cast<int64_t>(std::min(*rate, 1e9));
            if (auto quality = settingNumber(compression.get(), AVVideoQualityKey))
                video.crf = std::round(40 - 30 * std::clamp(*quality, 0.0, 1.0));
            video.profile = profileOf(settingText(compression.get(), AVVideoProfileLevelKey));
            if (auto reordering = settingNumber(compression.get(), AVVideoAllowFrameReorderingKey))
                video.allowFrameReordering = *reordering != 0;
            auto expected = settingNumber(compression.get(), AVVideoExpectedSourceFrameRateKey);
            if (!expected)
                expected = settingNumber(compression.get(), AVVideoAverageNonDroppableFrameRateKey);
            if (expected && *expected >= 1 && *expected <= 1000)
                video.expectedFrameRate = static_cast<int>(std::lround(*expected));
            std::string scaling = settingText(output, AVVideoScalingModeKey);
            video.scaling = scaling == AVVideoScalingModeResize ? av::MovieScaling::Stretch
                : scaling == AVVideoScalingModeResizeAspectFill ? av::MovieScaling::AspectFill
                                                                : av::MovieScaling::AspectFit;
            video.transform = input->m_transform;
            settings.video = video;
            if (state.hasAdaptor) {
                if (state.poolWidth == 0 || state.poolHeight == 0) {
                    state.poolWidth = video.width;
                    state.poolHeight = video.height;
                }
            }
        } else {
            auto format = settingNumber(output, AVFormatIDKey);
            if (!format || static_cast<unsigned>(*format) != kAudioFormatMPEG4AAC)
                return refuse(
                    writerError(AVErrorEncoderNotFound, "Cannot Encode", "Only AAC sound is written."));
            av::MovieAudioSettings audio;
            if (auto rate = settingNumber(output, AVSampleRateKey); rate && *rate >= 8000 && *rate <= 96000)
                audio.sampleRate = static_cast<int>(*rate);
            if (auto channels = settingNumber(output, AVNumberOfChannelsKey);
                channels && *channels >= 1 && *channels <= 8)
                audio.channels = static_cast<int>(*channels);
            if (auto rate = settingNumber(output, AVEncoderBitRateKey);
                rate && *rate >= 8000 && *rate <= 1'000'000)
                audio.bitRate = static_cast<int64_t>(*rate);
            settings.audio = audio;
        }
    }
    settings.metadata = av::movieMetadataOf(m_metadata.get());

    auto encoder = av::MovieEncoder::create(settings);
    if (!encoder.ok())
        return refuse(
            writerError(AVErrorUnknown, "The operation could not be completed", encoder.error().message));
    {
        std::lock_guard guard(core.encodeLock);
        core.encoder = encoder.releaseValue();
    }
    std::vector<std::shared_ptr<av::WriterInputState>> waiting;
    {
        std::lock_guard guard(core.lock);
        for (auto& input : core.inputs) {
            if (input->hasAdaptor)
                input->pool
                    = CVPixelBufferPool::create(input->poolWidth, input->poolHeight, input->poolFormat);
            waiting.push_back(input);
        }
        core.status = AVAssetWriterStatus::Writing;
    }
    // Blocks given before writing started run now.
    for (auto& input : waiting)
        core.wake(input);
    return true;
}

void AVAssetWriter::startSessionAtSourceTime(CMTime startTime)
{
    std::lock_guard guard(m_core->lock);
    if (m_core->sessionStarted || m_core->status != AVAssetWriterStatus::Writing
        || !CMTIME_IS_NUMERIC(startTime))
        return;
    m_core->sessionStarted = true;
    m_core->sessionStart = startTime;
}

void AVAssetWriter::endSessionAtSourceTime(CMTime endTime)
{
    std::lock_guard guard(m_core->lock);
    if (m_core->sessionStarted && CMTIME_IS_NUMERIC(endTime))
        m_core->sessionEnd = endTime;
}

void AVAssetWriter::finishWritingWithCompletionHandler(std::function<void()> handler)
{
    auto core = m_core;
    {
        std::lock_guard guard(core->lock);
        if (core->status != AVAssetWriterStatus::Writing || core->finishing) {
            if (handler)
                dsp::Queue::global().async(std::move(handler));
            return;
        }
        core->finishing = true;
        for (auto& input : core->inputs) {
            input->finished = true;
            input->block = nullptr;
        }
        core->changed.notify_all();
    }
    // After every sample queued so far: the worker runs in order.
    core->worker.async([core, handler = std::move(handler)]() mutable {
        std::optional<std::string> failure;
        // The last picture lasts to the session's end, so the movie is as long as the session.
        CMTime end = kCMTimeInvalid;
        {
            std::lock_guard guard(core->lock);
            if (CMTIME_IS_NUMERIC(core->sessionEnd) && CMTIME_IS_NUMERIC(core->sessionStart))
                end = since(core->sessionEnd, core->sessionStart);
        }
        {
            std::lock_guard guard(core->encodeLock);
            if (core->encoder) {
                auto outcome = core->encoder->finish(end);
                if (!outcome.ok())
                    failure = outcome.error().message;
            }
        }
        if (failure) {
            core->fail(writerError(AVErrorUnknown, "The operation could not be completed", *failure));
        } else {
            std::lock_guard guard(core->lock);
            if (core->status == AVAssetWriterStatus::Writing)
                core->status = AVAssetWriterStatus::Completed;
        }
        if (handler)
            dsp::Queue::global().async(std::move(handler));
    });
}

void AVAssetWriter::cancelWriting()
{
    auto& core = *m_core;
    av::WriterCore::LastCalls last;
    bool started = false;
    {
        std::lock_guard guard(core.lock);
        if (core.status != AVAssetWriterStatus::Writing && core.status != AVAssetWriterStatus::Unknown)
            return;
        started = core.status == AVAssetWriterStatus::Writing;
        core.status = AVAssetWriterStatus::Cancelled;
        for (auto& input : core.inputs) {
            input->pending.clear();
            input->finished = true;
        }
        last = core.takeBlocksLocked();
    }
    if (started) {
        std::lock_guard guard(core.encodeLock);
        if (core.encoder)
            core.encoder->abandon();
        core.encoder.reset();
        // A finish that completed the file just before the cancel leaves nothing either.
        ::unlink(core.path.c_str());
    }
    av::WriterCore::callLast(std::move(last));
}

void AVAssetWriter::holdEncodingForTesting(bool hold)
{
    std::lock_guard guard(m_core->lock);
    m_core->held = hold;
    m_core->changed.notify_all();
}

void AVAssetWriter::failNextSampleForTesting(rt::Ref<NSError> error)
{
    std::lock_guard guard(m_core->lock);
    m_core->failNext = std::move(error);
}

RT_IMPLEMENT(AVAssetWriterInput)
{
    cls.method<&AVAssetWriterInput::isReadyForMoreMediaData>("isReadyForMoreMediaData");
    cls.method<&AVAssetWriterInput::markAsFinished>("markAsFinished");
}

RT_IMPLEMENT(AVAssetWriterInputPixelBufferAdaptor)
{
    cls.method<&AVAssetWriterInputPixelBufferAdaptor::pixelBufferPool>("pixelBufferPool");
}

RT_IMPLEMENT(AVAssetWriter)
{
    cls.method<&AVAssetWriter::outputURL>("outputURL");
    cls.method<&AVAssetWriter::error>("error");
    cls.method<&AVAssetWriter::cancelWriting>("cancelWriting");
}

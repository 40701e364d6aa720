#include "editor/unopened/filters/KWAssetExportSession.h"
#include "editor/unopened/KWMediaHelpers.h"

#include "editor/unopened/video/AVAssetKWAssetDegress.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSData.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSUUID.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

RT_IMPLEMENT(KWAssetExportSession)
{
    cls.property<&KWAssetExportSession::progress, nullptr>("progress");
    cls.property<&KWAssetExportSession::status, nullptr>("status");
    cls.property<&KWAssetExportSession::error, nullptr>("error", rt::Ownership::Strong);
    cls.property<&KWAssetExportSession::cancelled, nullptr>("cancelled");
    cls.property<&KWAssetExportSession::delegate, &KWAssetExportSession::setDelegate>(
        "delegate", rt::Ownership::Weak);
}

namespace {

namespace fs = std::filesystem;

struct ExportBox {
    double longSide;
    double shortSide;
};

// Presets 0 to 7; every other value takes preset 4's box.
constexpr std::array<ExportBox, 8> kExportBoxes { {
    { 360, 240 },
    { 480, 360 },
    { 640, 480 },
    { 960, 540 },
    { 1280, 720 },
    { 1920, 1080 },
    { 2560, 1440 },
    { 3840, 2160 },
} };

struct BitRateTier {
    double smallerSide;
    double largerSide;
    int bitRate;
};

constexpr std::array<BitRateTier, 8> kBitRateTiers { {
    { 240, 360, 450000 },
    { 360, 480, 770000 },
    { 480, 640, 1200000 },
    { 540, 960, 2074000 },
    { 720, 1280, 3500000 },
    { 1080, 1920, 7900000 },
    { 1440, 2560, 13000000 },
    { 2160, 3840, 31000000 },
} };
// Beyond the table the rate falls back to the smallest tier's.
constexpr int kBeyondTiersBitRate = 450000;

int bitRateForSides(double width, double height)
{
    double smaller = std::min(width, height);
    double larger = std::max(width, height);
    for (const auto& tier : kBitRateTiers) {
        if (smaller <= tier.smallerSide && larger <= tier.largerSide)
            return tier.bitRate;
    }
    return kBeyondTiersBitRate;
}

// A side as the settings store it: truncated, and 0 for what is no size at all.
int exportSettingSide(double side)
{
    if (!std::isfinite(side) || side <= 0)
        return 0;
    return side >= INT_MAX ? INT_MAX : static_cast<int>(side);
}

rt::Ref<NSDictionary> readerAudioSettings()
{
    return NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatLinearPCM) },
        { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
        { nsstr(AVLinearPCMBitDepthKey), NSNumber::numberWithInt(16) },
        { nsstr(AVLinearPCMIsBigEndianKey), NSNumber::numberWithBool(false) },
        { nsstr(AVLinearPCMIsFloatKey), NSNumber::numberWithBool(false) },
        { nsstr(AVLinearPCMIsNonInterleaved), NSNumber::numberWithBool(false) },
    });
}

rt::Ref<NSDictionary> defaultReaderVideoSettings()
{
    return NSDictionary::dictionary({
        { nsstr(kCVPixelBufferPixelFormatTypeKey),
            NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) },
        { nsstr(kCVPixelBufferIOSurfacePropertiesKey), NSDictionary::dictionary({}) },
    });
}

rt::Ref<NSNumber> exportNumberIn(const NSDictionary* dictionary, std::string_view key)
{
    return dictionary ? rt::dynamicCast<NSNumber>(dictionary->objectForKey(key)) : nullptr;
}

rt::Ref<NSDictionary> exportDictionaryIn(const NSDictionary* dictionary, std::string_view key)
{
    return dictionary ? rt::dynamicCast<NSDictionary>(dictionary->objectForKey(key)) : nullptr;
}

// A number of video settings' compression properties; 0 when absent.
double exportCompressionValue(const NSDictionary* settings, std::string_view key)
{
    auto number = exportNumberIn(exportDictionaryIn(settings, AVVideoCompressionPropertiesKey).get(), key);
    return number ? number->doubleValue() : 0;
}

// A name of the export's own beside `output`, hidden and with the same extension, so that the
// writer never touches a file at the output name until the movie is whole. It does not grow with
// the output's name, so any name the folder takes for the output it takes for this one too.
rt::Ref<NSURL> writingURLBeside(const NSURL& output)
{
    fs::path path(output.path());
    std::string name = ".kwexport-" + NSUUID::UUID()->UUIDString()->utf8() + path.extension().string();
    return NSURL::fileURLWithPath((path.parent_path() / name).string());
}

// Leaves `group` for a pass when the pass still holds it; the pass and the cancel may both try,
// and only the one that clears the mark leaves.
void exportLeaveGroup(dsp::Group& group, std::atomic<bool>& holds)
{
    if (holds.exchange(false))
        group.leave();
}

// Lets a refused export's handler read status 4 and the refusal while it runs, on its own thread,
// without touching what the running export stores.
struct ExportRefusal {
    const KWAssetExportSession* session { nullptr };
    NSError* error { nullptr };
};
thread_local ExportRefusal t_exportRefusal;

struct ExportRefusalScope {
    ExportRefusalScope(const KWAssetExportSession* session, NSError* error)
        : saved(t_exportRefusal)
    {
        t_exportRefusal = { session, error };
    }
    ~ExportRefusalScope() { t_exportRefusal = saved; }
    ExportRefusalScope(const ExportRefusalScope&) = delete;
    ExportRefusalScope& operator=(const ExportRefusalScope&) = delete;
    ExportRefusal saved;
};

// Every file the export reads: the asset's own and those of every piece of its tracks, however
// deeply it was composed.
std::vector<std::string> exportSourcePaths(const rt::Ref<AVAsset>& asset)
{
    std::vector<std::string> paths;
    if (!asset)
        return paths;
    if (auto file = rt::dynamicCast<AVURLAsset>(asset))
        if (file->URL() && file->URL()->isFileURL())
            paths.push_back(file->URL()->path());
    auto tracks = asset->tracks();
    for (size_t i = 0; tracks && i < tracks->count(); ++i) {
        auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(i));
        if (!track)
            continue;
        for (const auto& segment : av::sourceSegments(*track)) {
            if (segment.url && segment.url->isFileURL())
                paths.push_back(segment.url->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void removeExportFile(const std::string& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Joins a reader output that copies no sample data to `reader`; false when the reader refuses it.
bool addReaderOutput(AVAssetReader& reader, const rt::Ref<AVAssetReaderOutput>& output)
{
    if (!output)
        return false;
    output->setAlwaysCopiesSampleData(false);
    if (!reader.canAddOutput(output.get()))
        return false;
    reader.addOutput(output);
    return true;
}

// Joins a writer input that is fed as fast as it asks to `writer`; false when the writer refuses it.
bool addWriterInput(AVAssetWriter& writer, const rt::Ref<AVAssetWriterInput>& input)
{
    if (!input)
        return false;
    input->setExpectsMediaDataInRealTime(false);
    if (!writer.canAddInput(input.get()))
        return false;
    writer.addInput(input);
    return true;
}

} // namespace

namespace kwexport {

// One export's own state. A pass block of an export that has ended may still run after the next
// export has started on the same session; what it reads and clears here is never the next one's.
struct ExportRun {
    ExportRun(uint64_t exportNumber, double exportSeconds, CMTime start)
        : number(exportNumber)
        , duration(exportSeconds)
        , rangeStart(start)
    {
    }
    std::atomic<bool>& holds(bool video) { return video ? holdsVideo : holdsAudio; }
    std::atomic<bool>& wrote(bool video) { return video ? wroteVideo : wroteAudio; }

    const uint64_t number;
    // The seconds progress is measured against; 0 when unknown.
    const double duration;
    // Where the part of the asset that is exported starts.
    const CMTime rangeStart;
    std::atomic<bool> cancelled { false };
    // Set while a pass holds the join group; whoever clears it (the pass as it ends or the cancel)
    // leaves the group for it.
    std::atomic<bool> holdsAudio { false };
    std::atomic<bool> holdsVideo { false };
    // Set once a pass has handed the writer a sample.
    std::atomic<bool> wroteAudio { false };
    std::atomic<bool> wroteVideo { false };
};

// What one pass works with, held by its block so that a late call (the writer asks once more after
// a cancel) never reads the session's fields while the main thread resets them.
struct PassParts {
    rt::Ref<AVAssetReader> reader;
    rt::Ref<AVAssetReaderOutput> output;
    rt::Ref<AVAssetWriter> writer;
    rt::Ref<AVAssetWriterInput> input;
    rt::Ref<AVAssetWriterInputPixelBufferAdaptor> adaptor;
    CMTime rangeStart;
    // The pass of the movie's main track (the pictures, else the sound): its progress is the
    // export's, and a movie it wrote nothing into is no movie.
    bool countsForProgress;
};

} // namespace kwexport

rt::Ref<NSDictionary> KWAssetExportVideoSettings(unsigned long preset, double width, double height)
{
    const ExportBox& box = kExportBoxes[preset < kExportBoxes.size() ? preset : 4];
    double limit = width > height ? box.longSide : box.shortSide;
    // The scale is kept in single precision, as the sides it divides were always measured.
    float scale = static_cast<float>(width / limit);
    if (scale > 1) {
        width /= scale;
        height /= scale;
    }
    auto compression = NSDictionary::dictionary({
        { nsstr(AVVideoAverageBitRateKey), NSNumber::numberWithInt(bitRateForSides(width, height)) },
        { nsstr(AVVideoProfileLevelKey), nsstr(AVVideoProfileLevelH264HighAutoLevel) },
        { nsstr(AVVideoAllowFrameReorderingKey), NSNumber::numberWithBool(false) },
        { nsstr(AVVideoExpectedSourceFrameRateKey), NSNumber::numberWithInt(30) },
    });
    return NSDictionary::dictionary({
        { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecH264) },
        { nsstr(AVVideoWidthKey), NSNumber::numberWithInt(exportSettingSide(width)) },
        { nsstr(AVVideoHeightKey), NSNumber::numberWithInt(exportSettingSide(height)) },
        { nsstr(AVVideoScalingModeKey), nsstr(AVVideoScalingModeResizeAspectFill) },
        { nsstr(AVVideoCompressionPropertiesKey), compression },
    });
}

rt::Ref<NSDictionary> KWAssetExportDefaultAudioSettings()
{
    // A channel layout record: the tag first (little-endian), its bitmap, no channel descriptions.
    std::array<uint8_t, 32> layout {};
    uint32_t tag = kAudioChannelLayoutTag_Stereo;
    for (size_t i = 0; i < 4; ++i)
        layout[i] = static_cast<uint8_t>(tag >> (8 * i));
    return NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatMPEG4AAC) },
        { nsstr(AVChannelLayoutKey), NSData::dataWithBytes(layout) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
        { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
        { nsstr(AVEncoderBitRateKey), NSNumber::numberWithInt(128000) },
    });
}

KWAssetExportSession::KWAssetExportSession()
    : m_audioQueue(dsp::Queue::serial("KWAssetExportSession.audio"))
    , m_videoQueue(dsp::Queue::serial("KWAssetExportSession.video"))
    , m_timeRange(CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity))
{
}

KWAssetExportSession::~KWAssetExportSession() = default;

rt::Ref<KWAssetExportSession> KWAssetExportSession::exportSessionWithAsset(
    rt::Ref<AVAsset> asset, unsigned long preset)
{
    return initWithAsset(std::move(asset), preset);
}

rt::Ref<KWAssetExportSession> KWAssetExportSession::initWithAsset(
    rt::Ref<AVAsset> asset, unsigned long preset)
{
    auto session = rt::make<KWAssetExportSession>();
    session->m_videoOrientation = AVAssetKWAssetDegress::kw_degressFromVideo(asset);
    session->m_asset = std::move(asset);
    session->m_preset = preset;
    return session;
}

long KWAssetExportSession::status() const
{
    if (t_exportRefusal.session == this)
        return 4;
    if (m_moveFailed || m_failed)
        return 4;
    if (!m_writer)
        return 0;
    switch (m_writer->status()) {
    case AVAssetWriterStatus::Unknown:
        return 0;
    case AVAssetWriterStatus::Writing:
        return 2;
    case AVAssetWriterStatus::Completed:
        return 3;
    case AVAssetWriterStatus::Failed:
        return 4;
    case AVAssetWriterStatus::Cancelled:
        return 5;
    }
    return 0;
}

rt::Ref<NSError> KWAssetExportSession::storedError() const
{
    std::lock_guard guard(m_errorLock);
    return m_error;
}

void KWAssetExportSession::keepError(const rt::Ref<NSError>& error)
{
    std::lock_guard guard(m_errorLock);
    if (!m_error)
        m_error = error;
}

rt::Ref<NSError> KWAssetExportSession::error() const
{
    if (t_exportRefusal.session == this)
        return rt::Ref<NSError>(t_exportRefusal.error);
    if (auto stored = storedError())
        return stored;
    if (m_writer) {
        if (auto writerError = m_writer->error())
            return writerError;
    }
    return m_reader ? m_reader->error() : nullptr;
}

// The seconds progress is measured against: the range's length when it has one, else the asset's.
static double exportSeconds(const CMTimeRange& range, const AVAsset* asset)
{
    double seconds = 0;
    if (CMTIME_IS_VALID(range.duration) && !CMTIME_IS_POSITIVE_INFINITY(range.duration))
        seconds = CMTimeGetSeconds(range.duration);
    else if (asset)
        seconds = CMTimeGetSeconds(asset->duration());
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

float KWAssetExportSession::estimatedExportSize() const
{
    auto audioSettings = m_audioSettings ? m_audioSettings : KWAssetExportDefaultAudioSettings();
    auto audioRate = exportNumberIn(audioSettings.get(), AVEncoderBitRateKey);
    // Sound settings that do not say a rate are encoded at the default one.
    double audioBitRate = audioRate ? audioRate->doubleValue() : 128000;
    double videoBitRate = 0;
    if (m_videoSettings) {
        videoBitRate = exportCompressionValue(m_videoSettings.get(), AVVideoAverageBitRateKey);
    } else if (auto track = kwFirstTrack(m_asset, AVMediaTypeVideo)) {
        CGSize size = track->naturalSize();
        videoBitRate = exportCompressionValue(
            KWAssetExportVideoSettings(m_preset, size.width, size.height).get(), AVVideoAverageBitRateKey);
    }
    if (audioBitRate == 0 || videoBitRate == 0)
        return 0;
    double kilobytesPerSecond = audioBitRate / 1000 * 0.125 + videoBitRate / 1000 * 0.125;
    return static_cast<float>(kilobytesPerSecond * exportSeconds(m_timeRange, m_asset.get()));
}

rt::Ref<AVMutableVideoComposition> KWAssetExportSession::fixedCompositionWithAsset(
    const rt::Ref<AVAsset>& asset) const
{
    if (m_videoOrientation == 0)
        return nullptr;
    auto track = kwFirstTrack(asset, AVMediaTypeVideo);
    if (!track)
        return nullptr;
    CGSize natural = track->naturalSize();
    double w = natural.width;
    double h = natural.height;
    auto layer = AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
        track.get());
    CGSize renderSize { w, h };
    switch (m_videoOrientation) {
    case 90:
        layer->setTransform(
            CGAffineTransformRotate(CGAffineTransformMakeTranslation(h, 0), M_PI_2), kCMTimeZero);
        renderSize = { h, w };
        break;
    case 180:
        layer->setTransform(
            CGAffineTransformRotate(CGAffineTransformMakeTranslation(w, h), M_PI), kCMTimeZero);
        break;
    case 270:
        layer->setTransform(
            CGAffineTransformRotate(CGAffineTransformMakeTranslation(0, w), 3 * M_PI_2), kCMTimeZero);
        renderSize = { h, w };
        break;
    default:
        break;
    }
    auto instruction = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()));
    instruction->setLayerInstructions(NSArray::array({ layer }));
    auto composition = AVMutableVideoComposition::videoComposition();
    composition->setInstructions(NSArray::array({ instruction }));
    composition->setRenderSize(renderSize);
    return composition;
}

rt::Ref<AVMutableVideoComposition> KWAssetExportSession::buildDefaultVideoComposition() const
{
    auto composition = fixedCompositionWithAsset(m_asset);
    if (!composition)
        return nullptr;
    double fps = 0;
    if (m_videoSettings) {
        fps = static_cast<float>(
            exportCompressionValue(m_videoSettings.get(), AVVideoAverageNonDroppableFrameRateKey));
    } else if (auto track = kwFirstTrack(m_asset, AVMediaTypeVideo)) {
        fps = track->nominalFrameRate();
    }
    if (!std::isfinite(fps) || fps <= 0)
        fps = 30;
    // The timescale is the whole frames a second; a rate below one frame a second still has one.
    int32_t timescale = static_cast<int32_t>(std::clamp(fps, 1.0, 1000000.0));
    composition->setFrameDuration(CMTimeMake(1, timescale));
    return composition;
}

void KWAssetExportSession::failSetup(const rt::Ref<NSError>& error)
{
    keepError(error);
    m_failed = true;
    if (m_reader && m_reader->status() == AVAssetReaderStatus::Reading)
        m_reader->cancelReading();
    auto handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    if (handler)
        handler();
}

void KWAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler)
{
    if (!handler) {
        NSLog("KWAssetExportSession: an export needs a completion handler");
        return;
    }
    if (m_running) {
        // A second export would share the running one's group and files; the running one goes on,
        // and this handler hears at once that it was refused.
        NSLog("KWAssetExportSession: an export is already running");
        auto refusal = kwDescribedError(AVFoundationErrorDomain, -11800, "An export is already running");
        ExportRefusalScope scope(this, refusal.get());
        handler();
        return;
    }
    m_cancelled = false;
    // What an earlier export that stopped in its set-up left behind would otherwise end this one.
    reset();
    m_completionHandler = std::move(handler);

    if (!m_outputURL) {
        failSetup(kwDescribedError(AVFoundationErrorDomain, -11820, "Output URL not set"));
        return;
    }
    // Any other address would still name a path, and the movie would land on this machine's disk.
    if (!m_outputURL->isFileURL()) {
        failSetup(
            kwDescribedError(AVFoundationErrorDomain, AVErrorExportFailed, "The output URL is no file URL"));
        return;
    }
    m_sourcePaths = exportSourcePaths(m_asset);
    if (auto refused = kwCheckExportOutput(m_outputURL->path(), m_sourcePaths)) {
        failSetup(refused);
        return;
    }

    rt::Ref<NSError> error;
    m_reader = AVAssetReader::assetReaderWithAsset(m_asset, &error);
    if (!m_reader) {
        failSetup(
            error ? error : kwDescribedError(AVFoundationErrorDomain, -11800, "The asset cannot be read"));
        return;
    }
    // A movie of nothing would be reported as made.
    auto range = kwExportRangeWithin(m_timeRange, m_asset ? m_asset->duration() : kCMTimeInvalid);
    if (!range) {
        failSetup(
            kwDescribedError(AVFoundationErrorDomain, -11800, "The time range holds nothing of the asset"));
        return;
    }
    m_writingURL = writingURLBeside(*m_outputURL);
    m_writer = AVAssetWriter::assetWriterWithURL(
        m_writingURL, m_outputFileType ? m_outputFileType->utf8() : std::string(), &error);
    if (!m_writer) {
        failSetup(error ? error
                        : kwDescribedError(AVFoundationErrorDomain, -11800, "The movie file cannot be made"));
        return;
    }

    double duration = exportSeconds(*range, m_asset.get());
    m_reader->setTimeRange(*range);
    m_writer->setShouldOptimizeForNetworkUse(m_shouldOptimizeForNetworkUse);
    m_writer->setMetadata(m_metadata);

    setupAudioWithTracks(m_asset->tracksWithMediaType(AVMediaTypeAudio));
    setupVideoWithTracks(m_asset->tracksWithMediaType(AVMediaTypeVideo));
    // Nothing to write would end in a movie without tracks reported as made.
    if (!m_audioInput && !m_videoInput) {
        failSetup(kwDescribedError(
            AVFoundationErrorDomain, -11800, "The asset has no sound or picture that can be exported"));
        return;
    }

    if (!m_reader->startReading()) {
        failSetup(m_reader->error());
        return;
    }
    if (!m_writer->startWriting()) {
        failSetup(m_writer->error());
        return;
    }
    m_writer->startSessionAtSourceTime(range->start);
    // The movie lasts as long as the range, also when its last picture would end sooner (a source
    // of a picture a second).
    if (CMTIME_IS_NUMERIC(range->duration))
        m_writer->endSessionAtSourceTime(CMTimeRangeGetEnd(*range));

    m_running = true;
    m_run = std::make_shared<kwexport::ExportRun>(m_generation.load(), duration, range->start);
    beginPass(Pass::Audio);
    beginPass(Pass::Video);
    rt::Ref<KWAssetExportSession> self(this);
    m_dispatchGroup.notify(dsp::Queue::main(), [self] { self->finish(); });
}

void KWAssetExportSession::setupAudioWithTracks(const rt::Ref<NSArray>& tracks)
{
    if (!tracks || tracks->count() == 0)
        return;
    rt::Ref<AVAssetReaderOutput> output;
    if (m_audioMix) {
        auto mixOutput = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
            tracks, readerAudioSettings());
        if (mixOutput)
            mixOutput->setAudioMix(m_audioMix);
        output = mixOutput;
    } else {
        output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)), readerAudioSettings());
    }
    if (!addReaderOutput(*m_reader, output))
        return;
    m_audioOutput = output;

    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(
        AVMediaTypeAudio, m_audioSettings ? m_audioSettings : KWAssetExportDefaultAudioSettings());
    if (addWriterInput(*m_writer, input))
        m_audioInput = input;
}

void KWAssetExportSession::setupVideoWithTracks(const rt::Ref<NSArray>& tracks)
{
    if (!tracks || tracks->count() == 0)
        return;
    rt::Ref<AVVideoComposition> composition = m_videoComposition;
    if (!composition)
        composition = buildDefaultVideoComposition();
    auto settings = m_videoOutputSettings ? m_videoOutputSettings : defaultReaderVideoSettings();
    rt::Ref<AVAssetReaderOutput> output;
    if (composition) {
        m_inputBufferSize = composition->renderSize();
        auto compositionOutput
            = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
                tracks, settings);
        if (compositionOutput)
            compositionOutput->setVideoComposition(composition);
        output = compositionOutput;
    } else {
        auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0));
        m_inputBufferSize = track ? track->naturalSize() : CGSize {};
        output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, settings);
    }
    if (!addReaderOutput(*m_reader, output))
        return;
    m_videoOutput = output;

    auto input = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo,
        m_videoSettings
            ? m_videoSettings
            : KWAssetExportVideoSettings(m_preset, m_inputBufferSize.width, m_inputBufferSize.height));
    if (!addWriterInput(*m_writer, input))
        return;
    m_videoInput = input;
    auto attributes = NSDictionary::dictionary({
        { nsstr(kCVPixelBufferPixelFormatTypeKey),
            NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) },
        { nsstr(kCVPixelBufferWidthKey), NSNumber::numberWithDouble(m_inputBufferSize.width) },
        { nsstr(kCVPixelBufferHeightKey), NSNumber::numberWithDouble(m_inputBufferSize.height) },
        { nsstr(kCVPixelFormatOpenGLESCompatibility), NSNumber::numberWithBool(true) },
    });
    m_videoPixelBufferAdaptor
        = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
            input, attributes);
}

void KWAssetExportSession::beginPass(Pass pass)
{
    bool video = pass == Pass::Video;
    const auto& input = video ? m_videoInput : m_audioInput;
    if (!input)
        return;
    auto parts = std::make_shared<kwexport::PassParts>(kwexport::PassParts {
        m_reader,
        video ? m_videoOutput : m_audioOutput,
        m_writer,
        input,
        video ? m_videoPixelBufferAdaptor : nullptr,
        m_run->rangeStart,
        video || !m_videoInput,
    });
    m_dispatchGroup.enter();
    m_run->holds(video) = true;
    rt::Weak<KWAssetExportSession> weakSelf(this);
    input->requestMediaDataWhenReadyOnQueue(
        video ? m_videoQueue : m_audioQueue, [weakSelf, parts, pass, run = m_run] {
            if (auto self = weakSelf.lock())
                self->encodeReadySamples(pass, *parts, *run);
        });
}

void KWAssetExportSession::encodeReadySamples(
    Pass pass, const kwexport::PassParts& parts, kwexport::ExportRun& run)
{
    if (run.number != m_generation.load())
        return;
    static const rt::SEL renderSelector
        = rt::sel("assetExportSession:renderFrame:withPresentationTime:toBuffer:");
    bool ended = false;
    bool exhausted = false;
    while (parts.input->isReadyForMoreMediaData()) {
        if (run.cancelled.load())
            return;
        auto sample = parts.output->copyNextSampleBuffer();
        if (!sample) {
            ended = true;
            exhausted = true;
            break;
        }
        bool appended = false;
        // Measured from the range's start, as the total is, so that progress stays within 0 to 1.
        CMTime progressTime = CMTimeSubtract(sample->presentationTimeStamp(), parts.rangeStart);
        if (pass == Pass::Audio) {
            appended = parts.input->appendSampleBuffer(sample.get());
        } else {
            auto delegate = m_delegate.lock();
            if (delegate && rt::respondsTo(delegate, renderSelector)) {
                auto pool = parts.adaptor ? parts.adaptor->pixelBufferPool() : nullptr;
                auto buffer = pool ? pool->makeBuffer() : nullptr;
                if (!buffer) {
                    NSLog("Failed to create pixel buffer");
                    appended = parts.input->appendSampleBuffer(sample.get());
                } else {
                    rt::send<void>(delegate, renderSelector, rt::Id(this), rt::Id(sample->imageBuffer()),
                        progressTime, rt::Id(buffer));
                    // On the same time line as the sound and the session's start, so a range that
                    // starts later keeps its pictures.
                    appended = parts.adaptor->appendPixelBuffer(buffer, sample->presentationTimeStamp());
                }
            } else {
                appended = parts.input->appendSampleBuffer(sample.get());
            }
        }
        if (appended)
            run.wrote(pass == Pass::Video) = true;
        if (parts.countsForProgress)
            updateProgressWithTime(progressTime, run);
        if (!appended) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        if (run.cancelled.load())
            return;
        // A writer that failed asks once more with its input no longer ready: nothing more will
        // come, so the pass ends here rather than hold the export open.
        auto status = parts.writer->status();
        ended = status == AVAssetWriterStatus::Failed || status == AVAssetWriterStatus::Cancelled
            || status == AVAssetWriterStatus::Completed;
    }
    if (!ended)
        return;
    if (parts.reader->status() == AVAssetReaderStatus::Failed) {
        keepError(parts.reader->error());
    } else if (exhausted && parts.countsForProgress && !run.wrote(pass == Pass::Video)
        && !run.cancelled.load()) {
        // The range showed nothing of the main track: the movie would lack it (or hold no track at
        // all) and still be reported as made.
        keepError(kwDescribedError(AVFoundationErrorDomain, -11800,
            pass == Pass::Video ? "The time range holds no picture of the asset"
                                : "The time range holds no sound of the asset"));
    }
    if (parts.writer->status() != AVAssetWriterStatus::Cancelled)
        parts.input->markAsFinished();
    exportLeaveGroup(m_dispatchGroup, run.holds(pass == Pass::Video));
}

void KWAssetExportSession::updateProgressWithTime(CMTime time, const kwexport::ExportRun& run)
{
    float progress = 1;
    if (run.duration != 0) {
        double seconds = CMTimeGetSeconds(time);
        progress
            = static_cast<float>(std::isfinite(seconds) ? std::clamp(seconds / run.duration, 0.0, 1.0) : 0);
    }
    if (dsp::Queue::main().isCurrent()) {
        publishProgress(progress);
        return;
    }
    rt::Weak<KWAssetExportSession> weakSelf(this);
    dsp::Queue::main().async([weakSelf, progress, number = run.number] {
        auto self = weakSelf.lock();
        if (self && number == self->m_generation.load())
            self->publishProgress(progress);
    });
}

void KWAssetExportSession::publishProgress(float progress)
{
    willChangeValueForKey(this, "progress");
    m_progress = progress;
    didChangeValueForKey(this, "progress");
    auto delegate = m_delegate.lock();
    static const rt::SEL progressSelector = rt::sel("assetExportSessionDidProgress:");
    if (delegate && rt::respondsTo(delegate, progressSelector))
        rt::send<void>(delegate, progressSelector, rt::Id(this));
}

void KWAssetExportSession::finish()
{
    if (!m_writer) {
        complete();
        return;
    }
    if (!storedError())
        keepError(m_writer->error());
    if (storedError() || m_writer->status() == AVAssetWriterStatus::Cancelled) {
        // The writer may still be open (a reader or a pass that failed): the export failed all
        // the same, and says so to its handler.
        if (storedError() && m_writer->status() != AVAssetWriterStatus::Cancelled)
            m_failed = true;
        complete();
        return;
    }
    rt::Ref<KWAssetExportSession> self(this);
    m_writer->finishWritingWithCompletionHandler([self] {
        dsp::Queue::main().async([self] {
            if (self->m_writer)
                self->keepError(self->m_writer->error());
            self->complete();
        });
    });
}

void KWAssetExportSession::complete()
{
    if (!m_cancelled.load())
        publishProgress(1);
    if (m_writer && m_writingURL) {
        auto writerStatus = m_writer->status();
        std::string writing = m_writingURL->path();
        if (writerStatus == AVAssetWriterStatus::Failed || writerStatus == AVAssetWriterStatus::Cancelled) {
            removeExportFile(writing);
        } else if (writerStatus == AVAssetWriterStatus::Completed && m_outputURL) {
            // Looked at again: what stands at the output name now (a source moved there meanwhile)
            // is what the rename would replace.
            rt::Ref<NSError> refused = kwCheckExportOutput(m_outputURL->path(), m_sourcePaths);
            std::error_code moved;
            if (!refused)
                fs::rename(writing, m_outputURL->path(), moved);
            if (moved)
                refused = NSError::posixError(moved.value());
            if (refused) {
                keepError(refused);
                m_moveFailed = true;
                removeExportFile(writing);
            }
        }
    }
    auto handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    if (handler)
        handler();
    reset();
}

void KWAssetExportSession::reset()
{
    ++m_generation;
    m_running = false;
    m_run = nullptr;
    {
        std::lock_guard guard(m_errorLock);
        m_error = nullptr;
    }
    m_progress = 0;
    m_inputBufferSize = {};
    // A reader that failed leaves the writer open; its half-written file is the export's own.
    if (m_writer && m_writer->status() == AVAssetWriterStatus::Writing)
        m_writer->cancelWriting();
    if (m_reader && m_reader->status() == AVAssetReaderStatus::Reading)
        m_reader->cancelReading();
    m_reader = nullptr;
    m_videoOutput = nullptr;
    m_audioOutput = nullptr;
    m_writer = nullptr;
    m_videoInput = nullptr;
    m_audioInput = nullptr;
    m_videoPixelBufferAdaptor = nullptr;
    m_completionHandler = nullptr;
    m_writingURL = nullptr;
    m_sourcePaths.clear();
    m_moveFailed = false;
    m_failed = false;
}

void KWAssetExportSession::cancelExport()
{
    m_cancelled = true;
    // Taken here, so the steps on the queues act on this export even when it ends meanwhile.
    auto run = m_run;
    auto reader = m_reader;
    auto writer = m_writer;
    if (run)
        run->cancelled = true;
    m_videoQueue.sync([this, &run, &reader, &writer] {
        if (run)
            exportLeaveGroup(m_dispatchGroup, run->holdsVideo);
        m_audioQueue.sync([this, &run] {
            if (run)
                exportLeaveGroup(m_dispatchGroup, run->holdsAudio);
        });
        if (reader)
            reader->cancelReading();
        if (writer)
            writer->cancelWriting();
    });
}

#include "platform/avfoundation/AVCaptureSession.h"

#include "platform/avfoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace av {

// One run of a session, from startRunning to stopRunning: frames queued for a delegate check it
// before the call starts, so none starts once the run ended.
struct CaptureRun final {
    std::atomic<bool> live { true };
};

int quarterTurnsForOrientation(AVCaptureVideoOrientation orientation)
{
    switch (orientation) {
    case AVCaptureVideoOrientationPortraitUpsideDown:
        return 2;
    case AVCaptureVideoOrientationLandscapeRight:
        return 3;
    case AVCaptureVideoOrientationLandscapeLeft:
        return 1;
    default:
        return 0;
    }
}

} // namespace av

namespace {

struct PresetSize final {
    size_t width;
    size_t height;
};

// Fixed presets; the others keep the camera's size.
const std::map<std::string_view, PresetSize>& fixedPresets()
{
    static const std::map<std::string_view, PresetSize> presets {
        { AVCaptureSessionPresetMedium, { 480, 360 } },
        { AVCaptureSessionPresetLow, { 192, 144 } },
        { AVCaptureSessionPreset352x288, { 352, 288 } },
        { AVCaptureSessionPreset640x480, { 640, 480 } },
        { AVCaptureSessionPreset1280x720, { 1280, 720 } },
        { AVCaptureSessionPreset1920x1080, { 1920, 1080 } },
        { AVCaptureSessionPreset3840x2160, { 3840, 2160 } },
        { AVCaptureSessionPresetiFrame960x540, { 960, 540 } },
        { AVCaptureSessionPresetiFrame1280x720, { 1280, 720 } },
    };
    return presets;
}

bool isKnownPreset(std::string_view preset)
{
    return preset == AVCaptureSessionPresetHigh || preset == AVCaptureSessionPresetPhoto
        || preset == AVCaptureSessionPresetInputPriority || fixedPresets().contains(preset);
}

// The frame turned by `quarterTurns`, with its times.
rt::Ref<CMSampleBuffer> turned(const rt::Ref<CMSampleBuffer>& frame, int quarterTurns)
{
    if (quarterTurns == 0 || !frame->imageBuffer())
        return frame;
    auto pixels = av::turnPixelBuffer(*frame->imageBuffer(), quarterTurns);
    if (!pixels)
        return frame;
    return CMSampleBuffer::makeWithImageBuffer(pixels, frame->presentationTimeStamp(), frame->duration());
}

} // namespace

// MARK: - Connection

AVCaptureVideoOrientation AVCaptureConnection::videoOrientation() const
{
    return static_cast<AVCaptureVideoOrientation>(m_orientation.load());
}

void AVCaptureConnection::setVideoOrientation(AVCaptureVideoOrientation orientation)
{
    if (orientation >= AVCaptureVideoOrientationPortrait
        && orientation <= AVCaptureVideoOrientationLandscapeLeft)
        m_orientation = orientation;
}

bool AVCaptureConnection::isEnabled() const
{
    return m_enabled;
}

void AVCaptureConnection::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool AVCaptureConnection::isActive() const
{
    auto session = m_session.lock();
    return m_enabled && session && session->isRunning();
}

rt::Ref<AVCaptureOutput> AVCaptureConnection::output() const
{
    return m_output.lock();
}

// MARK: - Outputs

AVCaptureOutput::AVCaptureOutput() = default;
AVCaptureOutput::~AVCaptureOutput() = default;

rt::Ref<NSArray> AVCaptureOutput::connections() const
{
    auto list = NSMutableArray::array();
    if (m_connection)
        list->addObject(m_connection);
    return list;
}

rt::Ref<AVCaptureConnection> AVCaptureOutput::connectionWithMediaType(const NSString* mediaType) const
{
    if (!mediaType || mediaType->utf8() != AVMediaTypeVideo)
        return nullptr;
    return m_connection;
}

AVCaptureVideoDataOutput::AVCaptureVideoDataOutput() = default;
AVCaptureVideoDataOutput::~AVCaptureVideoDataOutput() = default;

rt::Ref<NSDictionary> AVCaptureVideoDataOutput::videoSettings() const
{
    return NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
        NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) } });
}

void AVCaptureVideoDataOutput::setVideoSettings(const rt::Ref<NSDictionary>& settings)
{
    if (!settings)
        return; // the camera's own format, which is BGRA here
    auto format = rt::dynamicCast<NSNumber>(settings->objectForKey(kCVPixelBufferPixelFormatTypeKey));
    if (settings->count() == 0 || (format && format->unsignedIntValue() == kCVPixelFormatType_32BGRA))
        return;
    NSLog("AVCaptureVideoDataOutput: setVideoSettings: refused: only 32BGRA pictures are given");
}

rt::Ref<NSArray> AVCaptureVideoDataOutput::availableVideoCVPixelFormatTypes() const
{
    return NSArray::array({ NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) });
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate(
    const rt::Id& delegate, std::optional<dsp::Queue> queue)
{
    if (delegate && !queue) {
        NSLog("AVCaptureVideoDataOutput: setSampleBufferDelegate:queue: refused: a delegate needs a queue");
        return;
    }
    std::lock_guard guard(m_lock);
    m_delegate = rt::Weak<rt::Object>(delegate.get());
    m_queue = delegate ? queue : std::nullopt;
    // Frames still queued for the old delegate count as no longer waiting for the new one.
    m_waiting = std::make_shared<std::atomic<int>>(0);
}

rt::Id AVCaptureVideoDataOutput::sampleBufferDelegate() const
{
    std::lock_guard guard(m_lock);
    return m_delegate.lock();
}

std::optional<dsp::Queue> AVCaptureVideoDataOutput::sampleBufferCallbackQueue() const
{
    std::lock_guard guard(m_lock);
    return m_queue;
}

void AVCaptureVideoDataOutput::deliver(const rt::Ref<CMSampleBuffer>& frame,
    const rt::Ref<AVCaptureConnection>& connection, const std::shared_ptr<av::CaptureRun>& run)
{
    rt::Ref<rt::Object> delegate;
    std::optional<dsp::Queue> queue;
    std::shared_ptr<std::atomic<int>> waiting;
    bool discardsLate;
    {
        std::lock_guard guard(m_lock);
        delegate = m_delegate.lock();
        queue = m_queue;
        waiting = m_waiting;
        discardsLate = m_discardsLate && !av::CameraSource::pacedByVirtualClock();
    }
    if (!delegate || !queue || !connection || !connection->isEnabled())
        return;
    auto picture = turned(frame, av::quarterTurnsForOrientation(connection->videoOrientation()));
    rt::Weak<rt::Object> weakDelegate(delegate.get());
    rt::Ref<AVCaptureVideoDataOutput> self(this);
    if (discardsLate && waiting->load() > 0) {
        ++m_dropped;
        if (rt::respondsTo(delegate, rt::sel("captureOutput:didDropSampleBuffer:fromConnection:"))) {
            queue->async([self, picture, connection, run, weakDelegate] {
                auto target = weakDelegate.lock();
                if (!target || !run->live)
                    return;
                rt::send<void>(target, rt::sel("captureOutput:didDropSampleBuffer:fromConnection:"),
                    rt::Id(self), rt::Id(picture), rt::Id(connection));
            });
        }
        return;
    }
    ++*waiting;
    queue->async([self, picture, connection, run, weakDelegate, waiting] {
        --*waiting;
        auto target = weakDelegate.lock();
        if (!target || !run->live)
            return;
        ++self->m_delivered;
        rt::send<void>(target, rt::sel("captureOutput:didOutputSampleBuffer:fromConnection:"), rt::Id(self),
            rt::Id(picture), rt::Id(connection));
    });
}

// MARK: - Session

AVCaptureSession::AVCaptureSession() = default;

AVCaptureSession::~AVCaptureSession()
{
    std::shared_ptr<av::CameraSource> camera;
    uint64_t token = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_run)
            m_run->live = false;
        camera = std::move(m_camera);
        token = m_subscription;
    }
    if (camera)
        camera->unsubscribe(token);
}

void AVCaptureSession::beginConfiguration()
{
    std::lock_guard guard(m_lock);
    ++m_configurationDepth;
}

void AVCaptureSession::commitConfiguration()
{
    std::lock_guard guard(m_lock);
    if (m_configurationDepth > 0)
        --m_configurationDepth;
}

rt::Ref<NSArray> AVCaptureSession::inputs() const
{
    std::lock_guard guard(m_lock);
    auto list = NSMutableArray::array();
    for (auto& input : m_inputs)
        list->addObject(input);
    return list;
}

bool AVCaptureSession::canAddInput(const AVCaptureInput* input) const
{
    auto* deviceInput = dynamic_cast<const AVCaptureDeviceInput*>(input);
    if (!deviceInput || !deviceInput->device())
        return false;
    std::lock_guard guard(m_lock);
    // One camera at a time.
    return m_inputs.empty();
}

void AVCaptureSession::addInput(const rt::Ref<AVCaptureInput>& input)
{
    if (!canAddInput(input.get()))
        return;
    {
        std::lock_guard guard(m_lock);
        m_inputs.push_back(input);
    }
    restartIfRunning();
}

void AVCaptureSession::removeInput(const rt::Ref<AVCaptureInput>& input)
{
    {
        std::lock_guard guard(m_lock);
        auto found = std::find(m_inputs.begin(), m_inputs.end(), input);
        if (found == m_inputs.end())
            return;
        m_inputs.erase(found);
    }
    restartIfRunning();
}

rt::Ref<NSArray> AVCaptureSession::outputs() const
{
    std::lock_guard guard(m_lock);
    auto list = NSMutableArray::array();
    for (auto& output : m_outputs)
        list->addObject(output);
    return list;
}

bool AVCaptureSession::canAddOutput(const AVCaptureOutput* output) const
{
    if (!output)
        return false;
    auto owner = output->m_session.lock();
    return !owner;
}

void AVCaptureSession::addOutput(const rt::Ref<AVCaptureOutput>& output)
{
    if (!canAddOutput(output.get()))
        return;
    std::lock_guard guard(m_lock);
    output->m_session = rt::Weak<AVCaptureSession>(this);
    output->m_connection = rt::make<AVCaptureConnection>();
    output->m_connection->m_output = rt::Weak<AVCaptureOutput>(output.get());
    output->m_connection->m_session = rt::Weak<AVCaptureSession>(this);
    m_outputs.push_back(output);
}

void AVCaptureSession::removeOutput(const rt::Ref<AVCaptureOutput>& output)
{
    std::lock_guard guard(m_lock);
    auto found = std::find(m_outputs.begin(), m_outputs.end(), output);
    if (found == m_outputs.end())
        return;
    output->m_session = rt::Weak<AVCaptureSession>();
    output->m_connection = nullptr;
    m_outputs.erase(found);
}

rt::Ref<NSString> AVCaptureSession::sessionPreset() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_preset);
}

bool AVCaptureSession::canSetSessionPreset(const NSString* preset) const
{
    return preset && isKnownPreset(preset->utf8());
}

void AVCaptureSession::setSessionPreset(const NSString* preset)
{
    if (!canSetSessionPreset(preset))
        return;
    std::lock_guard guard(m_lock);
    m_preset = preset->utf8();
}

std::pair<size_t, size_t> AVCaptureSession::frameSizeFor(size_t width, size_t height) const
{
    std::string preset;
    {
        std::lock_guard guard(m_lock);
        preset = m_preset;
    }
    auto found = fixedPresets().find(preset);
    if (found == fixedPresets().end() || width == 0 || height == 0)
        return { width, height };
    double boxW = double(found->second.width), boxH = double(found->second.height);
    if (height > width)
        std::swap(boxW, boxH);
    double scale = std::min(boxW / double(width), boxH / double(height));
    auto side = [&](size_t value) {
        return std::max<size_t>(1, static_cast<size_t>(std::lround(double(value) * scale)));
    };
    return { side(width), side(height) };
}

void AVCaptureSession::startRunning()
{
    {
        std::lock_guard guard(m_lock);
        if (m_running)
            return;
        m_running = true;
        m_run = std::make_shared<av::CaptureRun>();
    }
    restartIfRunning();
}

void AVCaptureSession::stopRunning()
{
    std::shared_ptr<av::CameraSource> camera;
    uint64_t token = 0;
    {
        std::lock_guard guard(m_lock);
        if (!m_running)
            return;
        m_running = false;
        m_run->live = false;
        m_run = nullptr;
        camera = std::move(m_camera);
        token = m_subscription;
        m_subscription = 0;
    }
    // Outside the lock: the camera waits for a frame that is being handed to this session.
    if (camera)
        camera->unsubscribe(token);
}

bool AVCaptureSession::isRunning() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

void AVCaptureSession::restartIfRunning()
{
    std::shared_ptr<av::CameraSource> old;
    uint64_t oldToken = 0;
    std::shared_ptr<av::CameraSource> camera;
    std::shared_ptr<av::CaptureRun> run;
    {
        std::lock_guard guard(m_lock);
        old = std::move(m_camera);
        oldToken = m_subscription;
        m_subscription = 0;
        if (m_running) {
            run = m_run;
            for (auto& input : m_inputs)
                if (auto* deviceInput = dynamic_cast<AVCaptureDeviceInput*>(input.get()))
                    camera = deviceInput->device()->source();
        }
    }
    if (old)
        old->unsubscribe(oldToken);
    if (!camera)
        return;
    rt::Weak<AVCaptureSession> weak(this);
    uint64_t token = camera->subscribe([weak, run](const rt::Ref<CMSampleBuffer>& frame) {
        if (auto session = weak.lock())
            session->frameArrived(frame, run);
    });
    {
        std::lock_guard guard(m_lock);
        if (m_run == run && !m_camera) {
            m_camera = camera;
            m_subscription = token;
            return;
        }
    }
    // Stopped or restarted meanwhile.
    camera->unsubscribe(token);
}

void AVCaptureSession::frameArrived(
    const rt::Ref<CMSampleBuffer>& frame, const std::shared_ptr<av::CaptureRun>& run)
{
    if (!run || !run->live || !frame || !frame->imageBuffer())
        return;
    std::vector<std::pair<rt::Ref<AVCaptureOutput>, rt::Ref<AVCaptureConnection>>> outputs;
    std::vector<rt::Ref<AVCaptureVideoPreviewLayer>> previews;
    {
        std::lock_guard guard(m_lock);
        for (auto& output : m_outputs)
            outputs.emplace_back(output, output->m_connection);
        for (auto& weak : m_previews)
            if (auto layer = weak.lock())
                previews.push_back(layer);
    }
    auto& pixels = *frame->imageBuffer();
    auto [width, height] = frameSizeFor(pixels.width(), pixels.height());
    auto sized = frame;
    if (width != pixels.width() || height != pixels.height()) {
        if (auto scaled = av::scalePixelBuffer(pixels, width, height))
            sized = CMSampleBuffer::makeWithImageBuffer(
                scaled, frame->presentationTimeStamp(), frame->duration());
    }
    for (auto& [output, connection] : outputs)
        output->deliver(sized, connection, run);
    for (auto& layer : previews)
        layer->frameArrived(this, sized);
}

void AVCaptureSession::addPreviewLayer(AVCaptureVideoPreviewLayer* layer)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_previews, [](const rt::Weak<AVCaptureVideoPreviewLayer>& weak) { return !weak.lock(); });
    m_previews.emplace_back(layer);
}

RT_IMPLEMENT(AVCaptureConnection)
{
    cls.method<&AVCaptureConnection::isVideoOrientationSupported>("isVideoOrientationSupported");
    cls.property<&AVCaptureConnection::videoOrientation, &AVCaptureConnection::setVideoOrientation>(
        "videoOrientation");
    cls.method<&AVCaptureConnection::isActive>("isActive");
}

RT_IMPLEMENT(AVCaptureOutput)
{
    cls.method<&AVCaptureOutput::connections>("connections");
}

RT_IMPLEMENT(AVCaptureVideoDataOutput)
{
    cls.property<&AVCaptureVideoDataOutput::videoSettings, &AVCaptureVideoDataOutput::setVideoSettings>(
        "videoSettings", rt::Ownership::Copy);
    cls.property<&AVCaptureVideoDataOutput::alwaysDiscardsLateVideoFrames,
        &AVCaptureVideoDataOutput::setAlwaysDiscardsLateVideoFrames>("alwaysDiscardsLateVideoFrames");
    cls.method<&AVCaptureVideoDataOutput::availableVideoCVPixelFormatTypes>(
        "availableVideoCVPixelFormatTypes");
}

RT_IMPLEMENT(AVCaptureSession)
{
    cls.method<&AVCaptureSession::beginConfiguration>("beginConfiguration")
        .method<&AVCaptureSession::commitConfiguration>("commitConfiguration")
        .method<&AVCaptureSession::inputs>("inputs")
        .method<&AVCaptureSession::outputs>("outputs")
        .method<&AVCaptureSession::sessionPreset>("sessionPreset")
        .method<&AVCaptureSession::startRunning>("startRunning")
        .method<&AVCaptureSession::stopRunning>("stopRunning")
        .method<&AVCaptureSession::isRunning>("isRunning");
}

#include "platform/avfoundation/UIImagePickerController.h"

#include "platform/avfoundation/AVAssetWriter.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

av::CameraPosition positionOf(UIImagePickerControllerCameraDevice device)
{
    return device == UIImagePickerControllerCameraDevice::Front ? av::CameraPosition::Front
                                                                : av::CameraPosition::Back;
}

std::shared_ptr<av::CameraSource> cameraOf(UIImagePickerControllerCameraDevice device)
{
    return av::CameraSource::camera(positionOf(device));
}

bool anyCamera()
{
    return cameraOf(UIImagePickerControllerCameraDevice::Rear)
        || cameraOf(UIImagePickerControllerCameraDevice::Front);
}

AVAuthorizationStatus cameraStatus()
{
    return AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get());
}

bool holdsText(const NSArray* list, std::string_view text)
{
    return list && list->containsObject(nsstr(text).get());
}

// "00:00:03": whole seconds recorded.
std::string clockText(double seconds)
{
    long whole = std::max(0L, static_cast<long>(std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The movie's size for a quality: the camera's own for High, else the camera's picture fitted into
// the quality's box (never enlarged), even on both sides as H.264 wants.
std::pair<int, int> movieSize(UIImagePickerControllerQualityType quality, size_t width, size_t height)
{
    double boxW = 0;
    double boxH = 0;
    switch (quality) {
    case UIImagePickerControllerQualityType::High:
        break;
    case UIImagePickerControllerQualityType::Medium:
        boxW = 480, boxH = 360;
        break;
    case UIImagePickerControllerQualityType::Low:
        boxW = 192, boxH = 144;
        break;
    case UIImagePickerControllerQualityType::Type640x480:
        boxW = 640, boxH = 480;
        break;
    case UIImagePickerControllerQualityType::TypeIFrame1280x720:
        boxW = 1280, boxH = 720;
        break;
    case UIImagePickerControllerQualityType::TypeIFrame960x540:
        boxW = 960, boxH = 540;
        break;
    }
    double w = double(width);
    double h = double(height);
    if (boxW > 0) {
        // A portrait picture fits the box turned.
        if (h > w)
            std::swap(boxW, boxH);
        double scale = std::min({ 1.0, boxW / w, boxH / h });
        w *= scale;
        h *= scale;
    }
    auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2)) * 2); };
    return { even(w), even(h) };
}

constexpr uint32_t kSoundRate = 44100;
constexpr int kSoundChannels = 1;
constexpr int32_t kTimeScale = 1'000'000;

} // namespace

namespace av {

// One movie being recorded. Its pictures are taken at the camera's rate on a clock of their own,
// from the start, each the camera's newest frame; the microphone's samples are pulled as time
// passes. Both are timed by the dispatch clock, and a stop first adds what is due up to that
// moment, so a recording of three seconds holds three seconds of each whatever the machine's load.
class PickerRecording final : public std::enable_shared_from_this<PickerRecording> {
public:
    struct Setup {
        std::shared_ptr<CameraSource> camera;
        std::string path;
        std::pair<int, int> size;
        bool sound { false };
        double maximum { 600 };
    };

    static std::shared_ptr<PickerRecording> start(Setup setup)
    {
        auto recording = std::shared_ptr<PickerRecording>(new PickerRecording(std::move(setup)));
        if (!recording->open())
            return nullptr;
        return recording;
    }

    ~PickerRecording() { cancel(); }

    const std::string& path() const { return m_setup.path; }

    double elapsed() const
    {
        std::lock_guard guard(m_timeLock);
        auto until = m_stopped ? m_stopAt : std::min(dsp::Clock::now(), m_startAt + maximum());
        return std::chrono::duration<double>(until - m_startAt).count();
    }
    bool isStopped() const
    {
        std::lock_guard guard(m_timeLock);
        return m_stopped;
    }

    // Ends the recording at the clock's present (at most the maximum); `done` hears on the main
    // queue whether the movie and its thumbnail were written.
    void stop(std::function<void(bool)> done)
    {
        detach();
        dsp::Clock::duration length {};
        {
            std::lock_guard guard(m_timeLock);
            if (m_stopped)
                return;
            m_stopped = true;
            m_stopAt = std::min(dsp::Clock::now(), m_startAt + maximum());
            length = m_stopAt - m_startAt;
        }
        {
            std::lock_guard guard(m_lock);
            // The pictures whose time lies before the stop.
            addPictures(picturesBefore(std::chrono::duration<double>(length).count()));
            if (m_audio)
                pullSound(length);
        }
        auto self = shared_from_this();
        m_writer->finishWritingWithCompletionHandler([self, done = std::move(done)] {
            bool written
                = self->m_writer->status() == AVAssetWriterStatus::Completed && self->writeThumbnail();
            dsp::Queue::main().async([done, written] { done(written); });
        });
    }

    // Stops at once and removes what was written.
    void cancel()
    {
        detach();
        {
            std::lock_guard guard(m_timeLock);
            if (m_stopped)
                return;
            m_stopped = true;
            m_stopAt = dsp::Clock::now();
        }
        // Also ends an append that waits for the encoder.
        if (m_writer)
            m_writer->cancelWriting();
    }

private:
    explicit PickerRecording(Setup setup)
        : m_setup(std::move(setup))
    {
    }

    dsp::Clock::duration maximum() const
    {
        return std::chrono::duration_cast<dsp::Clock::duration>(
            std::chrono::duration<double>(m_setup.maximum));
    }

    bool open()
    {
        rt::Ref<NSError> error;
        m_writer = AVAssetWriter::assetWriterWithURL(
            NSURL::fileURLWithPath(m_setup.path), AVFileTypeQuickTimeMovie, &error);
        if (!m_writer)
            return false;
        auto video = NSDictionary::dictionary({
            { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecTypeH264) },
            { nsstr(AVVideoWidthKey), NSNumber::numberWithInt(m_setup.size.first) },
            { nsstr(AVVideoHeightKey), NSNumber::numberWithInt(m_setup.size.second) },
        });
        // Not real time: a picture waits for the encoder rather than being lost, so the movie
        // holds every picture of the recorded time however busy the machine is.
        m_video = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, video);
        m_adaptor
            = AVAssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
                m_video, nullptr);
        m_writer->addInput(m_video);
        if (m_setup.sound) {
            auto sound = NSDictionary::dictionary({
                { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatMPEG4AAC) },
                { nsstr(AVSampleRateKey), NSNumber::numberWithInt(int(kSoundRate)) },
                { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(kSoundChannels) },
                { nsstr(AVEncoderBitRateKey), NSNumber::numberWithInt(64000) },
            });
            m_audio = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, sound);
            m_writer->addInput(m_audio);
        }
        if (!m_writer->startWriting())
            return false;
        m_writer->startSessionAtSourceTime(kCMTimeZero);
        m_interval = 1.0 / std::max(1.0, m_setup.camera->frameRate());
        if (auto first = m_setup.camera->currentFrame())
            m_newest = first->imageBuffer();
        std::weak_ptr<PickerRecording> weak = shared_from_this();
        // The camera makes frames while someone watches; the newest is what the next picture shows.
        m_token = m_setup.camera->subscribe([weak](const rt::Ref<CMSampleBuffer>& frame) {
            auto self = weak.lock();
            if (self && frame && frame->imageBuffer()) {
                std::lock_guard guard(self->m_newestLock);
                self->m_newest = frame->imageBuffer();
            }
        });
        m_startAt = dsp::Clock::now();
        {
            std::lock_guard guard(m_lock);
            addPictures(1);
        }
        auto interval
            = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(m_interval));
        // Firings that come late (a busy machine, the virtual clock's steps) add every picture due.
        m_timer = std::make_unique<dsp::TimerSource>(m_queue);
        m_timer->setEventHandler([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard guard(self->m_lock);
            if (self->isStopped())
                return;
            auto length = std::min(dsp::Clock::now() - self->m_startAt, self->maximum());
            double seconds = std::chrono::duration<double>(length).count();
            // Only those before this moment: the one due now may come after a stop at this very
            // time, and belongs to the movie only if the recording goes on.
            self->addPictures(self->picturesBefore(seconds));
            if (self->m_audio)
                self->pullSound(length);
        });
        m_timer->setTimer(interval, interval);
        m_timer->resume();
        return true;
    }

    // Leaves the camera and the clock; called without the lock, as unsubscribing waits for a frame
    // handler.
    void detach()
    {
        if (m_timer)
            m_timer->cancel();
        uint64_t token = m_token.exchange(0);
        if (token && m_setup.camera)
            m_setup.camera->unsubscribe(token);
    }

    // How many pictures have their time before `seconds` (the rounding of the division forgiven).
    uint64_t picturesBefore(double seconds) const
    {
        return static_cast<uint64_t>(std::max(0.0, std::ceil(seconds / m_interval - 1e-6)));
    }

    // Under the lock: pictures up to (not including) number `count`, each the newest frame.
    void addPictures(uint64_t count)
    {
        count = std::min(count, picturesBefore(m_setup.maximum));
        while (m_pictures < count) {
            rt::Ref<CVPixelBuffer> picture;
            {
                std::lock_guard guard(m_newestLock);
                picture = m_newest;
            }
            if (!picture)
                return;
            if (!m_firstPicture)
                m_firstPicture = picture;
            auto at = CMTimeMake(std::llround(double(m_pictures) * m_interval * kTimeScale), kTimeScale);
            if (!m_adaptor->appendPixelBuffer(picture, at))
                return;
            ++m_pictures;
        }
    }

    // Under the lock: the microphone's samples up to `until` after the start.
    void pullSound(dsp::Clock::duration until)
    {
        auto due = static_cast<uint64_t>(std::chrono::duration<double>(until).count() * kSoundRate);
        while (m_soundFrames < due) {
            size_t count = static_cast<size_t>(std::min<uint64_t>(due - m_soundFrames, 4096));
            std::vector<int16_t> samples(count * kSoundChannels);
            Microphone::shared().read(kSoundRate, kSoundChannels, m_soundFrames, samples);
            auto buffer = CMSampleBuffer::makeWithAudio(samples.data(), count, kSoundRate, kSoundChannels,
                CMTimeMake(static_cast<int64_t>(m_soundFrames), int32_t(kSoundRate)));
            m_soundFrames += count;
            if (!m_audio->appendSampleBuffer(buffer.get()))
                return;
        }
    }

    // NAME.largeThumbnail beside NAME.MOV: the movie's first picture as a JPEG.
    bool writeThumbnail()
    {
        rt::Ref<CVPixelBuffer> first;
        {
            std::lock_guard guard(m_lock);
            first = m_firstPicture;
        }
        auto image = first ? imageOfPixelBuffer(*first) : nullptr;
        if (!image)
            return false;
        auto destination = CGImageDestination::create("public.jpeg", 1, nullptr);
        if (!destination)
            return false;
        destination->setPath(
            std::filesystem::path(m_setup.path).replace_extension("largeThumbnail").string());
        destination->addImage(image, nullptr);
        return destination->finalize();
    }

    Setup m_setup;
    dsp::Queue m_queue { dsp::Queue::serial("image picker recording") };
    // Taken while appending (which may wait for the encoder); the times have a lock of their own,
    // so the screen's clock never waits for the encoder.
    std::mutex m_lock;
    mutable std::mutex m_timeLock;
    rt::Ref<AVAssetWriter> m_writer;
    rt::Ref<AVAssetWriterInput> m_video;
    rt::Ref<AVAssetWriterInputPixelBufferAdaptor> m_adaptor;
    rt::Ref<AVAssetWriterInput> m_audio;
    std::unique_ptr<dsp::TimerSource> m_timer;
    std::atomic<uint64_t> m_token { 0 };
    double m_interval { 1.0 / 30 };
    dsp::Clock::time_point m_startAt {};
    dsp::Clock::time_point m_stopAt {};
    bool m_stopped { false };
    std::mutex m_newestLock;
    rt::Ref<CVPixelBuffer> m_newest;
    rt::Ref<CVPixelBuffer> m_firstPicture;
    uint64_t m_pictures { 0 };
    uint64_t m_soundFrames { 0 };
};

} // namespace av

// The picker's root screen: the camera (picture, shutter, time, Cancel) or the library (its title
// and Cancel). It shows what the picker holds whenever it appears or the picker changes.
// The screen's view places its parts whenever its size changes.
class PickerScreenView final : public UIView {
    RT_CLASS(PickerScreenView, UIView)
public:
    using UIView::UIView;
    std::function<void()> onLayout;
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

RT_IMPLEMENT(PickerScreenView) { }

class PickerScreen final : public UIViewController {
    RT_CLASS(PickerScreen, UIViewController)
public:
    PickerScreen() = default;
    ~PickerScreen() override { leaveCamera(); }

    void setPicker(UIImagePickerController* picker) { m_picker = rt::Weak<UIImagePickerController>(picker); }

    void loadView() override
    {
        auto root = rt::make<PickerScreenView>(UIScreen::mainScreen()->bounds());
        rt::Weak<PickerScreen> weak(this);
        root->onLayout = [weak] {
            if (auto self = weak.lock())
                self->layOut();
        };
        root->setBackgroundColor(UIColor::blackColor());
        m_picture = rt::make<UIImageView>();
        m_picture->setContentMode(UIViewContentModeScaleAspectFill);
        m_picture->setClipsToBounds(true);
        root->addSubview(m_picture);
        m_bar = rt::make<UIView>();
        m_bar->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
        root->addSubview(m_bar);
        m_title = rt::make<UILabel>();
        m_title->setTextColor(UIColor::whiteColor());
        m_title->setTextAlignment(1);
        m_title->setFont(UIFont::systemFontOfSize(17));
        root->addSubview(m_title);
        m_shutter = makeButton("Take Picture", "_shutterTapped");
        m_cancel = makeButton("Cancel", "_cancelTapped");
        m_mode = makeButton("Video", "_modeTapped");
        root->addSubview(m_mode);
        root->addSubview(m_shutter);
        root->addSubview(m_cancel);
        setView(root);
        layOut();
    }

    void layOut()
    {
        CGRect bounds = view()->bounds();
        constexpr double kBar = 96;
        constexpr double kTop = 44;
        m_picture->setFrame(bounds);
        m_bar->setFrame(CGRectMake(0, bounds.size.height - kBar, bounds.size.width, kBar));
        m_title->setFrame(CGRectMake(0, kTop, bounds.size.width, 32));
        double buttonY = bounds.size.height - kBar + (kBar - 44) / 2;
        m_cancel->setFrame(CGRectMake(16, buttonY, 80, 44));
        m_mode->setFrame(CGRectMake(bounds.size.width - 96, buttonY, 80, 44));
        m_shutter->setFrame(CGRectMake((bounds.size.width - 140) / 2, buttonY, 140, 44));
    }

    void viewWillAppear(bool animated) override
    {
        UIViewController::viewWillAppear(animated);
        refresh();
    }
    void viewDidDisappear(bool animated) override
    {
        UIViewController::viewDidDisappear(animated);
        leaveCamera();
    }

    // Shows what the picker holds now: camera or library, photo or movie, recording or not.
    void refresh()
    {
        auto picker = m_picker.lock();
        if (!isViewLoaded() || !picker)
            return;
        if (!picker->isCameraScreen()) {
            leaveCamera();
            m_picture->setImage(nullptr);
            m_picture->setHidden(true);
            m_bar->setHidden(false);
            m_shutter->setHidden(true);
            m_mode->setHidden(true);
            m_cancel->setEnabled(!picker->m_finishing);
            m_title->setHidden(false);
            m_title->setText(picker->sourceType() == UIImagePickerControllerSourceType::SavedPhotosAlbum
                    ? "Moments"
                    : "Photos");
            return;
        }
        m_picture->setHidden(false);
        m_shutter->setHidden(false);
        auto status = cameraStatus();
        if (status == AVAuthorizationStatusNotDetermined && !m_asked) {
            m_asked = true;
            rt::Weak<PickerScreen> weak(this);
            AVCaptureDevice::requestAccess(AVMediaTypeVideo, [weak](bool) {
                dsp::Queue::main().async([weak] {
                    if (auto self = weak.lock())
                        self->refresh();
                });
            });
        }
        bool allowed = status == AVAuthorizationStatusAuthorized;
        auto camera = allowed ? cameraOf(picker->cameraDevice()) : nullptr;
        if (camera != m_camera) {
            leaveCamera();
            if (camera)
                watchCamera(camera);
        }
        if (!camera)
            m_picture->setImage(nullptr);
        bool movie = picker->wantsMovie();
        bool recording = picker->isRecording();
        m_shutter->setTitle(movie ? (recording ? "Stop" : "Record") : "Take Picture", 0);
        m_shutter->setEnabled(camera != nullptr && !picker->m_finishing);
        m_cancel->setEnabled(!picker->m_finishing);
        // Both kinds offered: a person switches between them while nothing is being recorded.
        m_mode->setHidden(!picker->offersBothModes());
        m_mode->setTitle(movie ? "Photo" : "Video", 0);
        m_mode->setEnabled(!recording && !picker->m_finishing);
        m_title->setHidden(!movie);
        m_title->setText(clockText(picker->recordedSeconds()));
        updateClock(recording);
    }

    bool showsPicture() const { return m_camera && m_picture && m_picture->image(); }

    void shutterTapped()
    {
        auto picker = m_picker.lock();
        if (!picker)
            return;
        if (!picker->wantsMovie())
            picker->takePicture();
        else if (picker->isRecording())
            picker->stopVideoCapture();
        else
            picker->startVideoCapture();
    }
    void cancelTapped()
    {
        if (auto picker = m_picker.lock())
            picker->cancel();
    }
    void modeTapped()
    {
        auto picker = m_picker.lock();
        if (picker && picker->offersBothModes() && !picker->isRecording())
            picker->setCameraCaptureMode(picker->wantsMovie()
                    ? UIImagePickerControllerCameraCaptureMode::Photo
                    : UIImagePickerControllerCameraCaptureMode::Video);
    }

private:
    rt::Ref<UIButton> makeButton(std::string_view title, const char* action)
    {
        auto button = UIButton::buttonWithType(0);
        button->setTitle(title, 0);
        button->setTitleColor(UIColor::whiteColor(), 0);
        button->setTitleColor(UIColor::colorWithWhite(1, 0.35), 2);
        button->addTarget(rt::Id(rt::Ref<PickerScreen>(this)), rt::sel(action), UIControlEventTouchUpInside);
        return button;
    }

    void watchCamera(const std::shared_ptr<av::CameraSource>& camera)
    {
        m_camera = camera;
        if (auto image = camera->currentImage())
            m_picture->setImage(UIImage::imageWithCGImage(image));
        rt::Weak<PickerScreen> weak(this);
        auto waiting = m_frameWaiting;
        m_token = camera->subscribe([weak, waiting](const rt::Ref<CMSampleBuffer>& frame) {
            if (!frame || !frame->imageBuffer())
                return;
            {
                std::lock_guard guard(waiting->lock);
                bool queued = waiting->frame != nullptr;
                waiting->frame = frame->imageBuffer();
                // One main-queue turn shows whatever frame is newest by then.
                if (queued)
                    return;
            }
            dsp::Queue::main().async([weak, waiting] {
                rt::Ref<CVPixelBuffer> newest;
                {
                    std::lock_guard guard(waiting->lock);
                    newest = std::exchange(waiting->frame, nullptr);
                }
                auto self = weak.lock();
                if (!self || !newest || !self->m_camera)
                    return;
                if (auto image = av::imageOfPixelBuffer(*newest))
                    self->m_picture->setImage(UIImage::imageWithCGImage(image));
            });
        });
    }

    void leaveCamera()
    {
        if (m_camera && m_token)
            m_camera->unsubscribe(m_token);
        m_token = 0;
        m_camera.reset();
        updateClock(false);
    }

    // While recording, the time is shown again four times a second.
    void updateClock(bool running)
    {
        if (!running) {
            m_clockTimer.reset();
            return;
        }
        if (m_clockTimer)
            return;
        m_clockTimer = std::make_unique<dsp::TimerSource>(dsp::Queue::main());
        rt::Weak<PickerScreen> weak(this);
        m_clockTimer->setEventHandler([weak] {
            auto self = weak.lock();
            auto picker = self ? self->m_picker.lock() : nullptr;
            if (picker)
                self->m_title->setText(clockText(picker->recordedSeconds()));
        });
        m_clockTimer->setTimer(std::chrono::milliseconds(250), std::chrono::milliseconds(250));
        m_clockTimer->resume();
    }

    struct FrameWaiting {
        std::mutex lock;
        rt::Ref<CVPixelBuffer> frame;
    };

    // The picker owns its screen.
    rt::Weak<UIImagePickerController> m_picker;
    rt::Ref<UIImageView> m_picture;
    rt::Ref<UIView> m_bar;
    rt::Ref<UILabel> m_title;
    rt::Ref<UIButton> m_shutter;
    rt::Ref<UIButton> m_cancel;
    rt::Ref<UIButton> m_mode;
    std::shared_ptr<av::CameraSource> m_camera;
    uint64_t m_token { 0 };
    std::shared_ptr<FrameWaiting> m_frameWaiting { std::make_shared<FrameWaiting>() };
    std::unique_ptr<dsp::TimerSource> m_clockTimer;
    bool m_asked { false };
};

RT_IMPLEMENT(PickerScreen)
{
    cls.method<&PickerScreen::shutterTapped>("_shutterTapped");
    cls.method<&PickerScreen::cancelTapped>("_cancelTapped");
    cls.method<&PickerScreen::modeTapped>("_modeTapped");
}

namespace {

// Every picker made, so the driver finds the one on screen.
struct PickerRegistry {
    std::mutex lock;
    std::vector<rt::Weak<UIImagePickerController>> pickers;
};

PickerRegistry& registry()
{
    static PickerRegistry shared;
    return shared;
}

} // namespace

UIImagePickerController::UIImagePickerController()
    : m_mediaTypes(NSArray::array({ nsstr(kUTTypeImage) }))
{
    // Its screens draw their own chrome; the navigation bar would only cover the camera's top.
    setNavigationBarHidden(true);
}

UIImagePickerController::~UIImagePickerController()
{
    if (m_recording)
        m_recording->cancel();
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type)
{
    switch (type) {
    case UIImagePickerControllerSourceType::PhotoLibrary:
    case UIImagePickerControllerSourceType::SavedPhotosAlbum:
        return true;
    case UIImagePickerControllerSourceType::Camera:
        return anyCamera();
    }
    return false;
}

rt::Ref<NSArray> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType type)
{
    if (!isSourceTypeAvailable(type))
        return nullptr;
    return NSArray::array({ nsstr(kUTTypeImage), nsstr(kUTTypeMovie) });
}

bool UIImagePickerController::isCameraDeviceAvailable(UIImagePickerControllerCameraDevice device)
{
    return cameraOf(device) != nullptr;
}

rt::Ref<NSArray> UIImagePickerController::availableCaptureModesForCameraDevice(
    UIImagePickerControllerCameraDevice device)
{
    if (!isCameraDeviceAvailable(device))
        return nullptr;
    return NSArray::array({ NSNumber::numberWithLongLong(0), NSNumber::numberWithLongLong(1) });
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type)
{
    if (!isSourceTypeAvailable(type))
        throw rt::Exception(
            rt::kInvalidArgumentException, "Source type " + std::to_string(long(type)) + " not available");
    if (m_recording)
        return;
    m_sourceType = type;
    if (m_screen)
        m_screen->refresh();
}

void UIImagePickerController::setMediaTypes(const rt::Ref<NSArray>& types)
{
    if (!types || types->count() == 0)
        throw rt::Exception(rt::kInvalidArgumentException,
            "No available types for source " + std::to_string(long(m_sourceType)));
    if (m_recording)
        return;
    m_mediaTypes = types->copy();
    // Photos first when offered, as the camera opens.
    m_captureMode
        = holdsText(m_mediaTypes.get(), kUTTypeImage) || !holdsText(m_mediaTypes.get(), kUTTypeMovie)
        ? UIImagePickerControllerCameraCaptureMode::Photo
        : UIImagePickerControllerCameraCaptureMode::Video;
    if (m_screen)
        m_screen->refresh();
}

void UIImagePickerController::setCameraDevice(UIImagePickerControllerCameraDevice device)
{
    if (m_recording)
        return;
    m_cameraDevice = device;
    if (m_screen)
        m_screen->refresh();
}

bool UIImagePickerController::offersBothModes() const
{
    return holdsText(m_mediaTypes.get(), kUTTypeImage) && holdsText(m_mediaTypes.get(), kUTTypeMovie);
}

bool UIImagePickerController::wantsMovie() const
{
    return m_captureMode == UIImagePickerControllerCameraCaptureMode::Video;
}

void UIImagePickerController::setCameraCaptureMode(UIImagePickerControllerCameraCaptureMode mode)
{
    bool video = mode == UIImagePickerControllerCameraCaptureMode::Video;
    if (!holdsText(m_mediaTypes.get(), video ? kUTTypeMovie : kUTTypeImage))
        throw rt::Exception(rt::kInvalidArgumentException, "The capture mode is not among the media types");
    if (m_recording)
        return;
    m_captureMode = mode;
    if (m_screen)
        m_screen->refresh();
}

void UIImagePickerController::setVideoMaximumDuration(double seconds)
{
    // Nothing that is not a positive length: the limit stays.
    if (std::isfinite(seconds) && seconds > 0)
        m_videoMaximumDuration = seconds;
}

rt::Ref<PickerScreen> UIImagePickerController::screen()
{
    if (!m_screen) {
        m_screen = rt::make<PickerScreen>();
        m_screen->setPicker(this);
    }
    return m_screen;
}

void UIImagePickerController::loadView()
{
    if (viewControllers().empty()) {
        auto root = screen();
        addChildViewController(root);
        root->didMoveToParentViewController(this);
        std::lock_guard guard(registry().lock);
        auto& pickers = registry().pickers;
        std::erase_if(pickers, [](const auto& weak) { return !weak.lock(); });
        pickers.push_back(rt::Weak<UIImagePickerController>(this));
    }
    UINavigationController::loadView();
}

void UIImagePickerController::viewWillAppear(bool animated)
{
    UINavigationController::viewWillAppear(animated);
    m_finishing = false;
    if (m_screen)
        m_screen->refresh();
}

void UIImagePickerController::viewDidDisappear(bool animated)
{
    UINavigationController::viewDidDisappear(animated);
    // A picker taken off screen while recording keeps nothing.
    if (auto recording = std::exchange(m_recording, nullptr))
        recording->cancel();
}

bool UIImagePickerController::isRecording() const
{
    return m_recording && !m_recording->isStopped();
}

double UIImagePickerController::recordedSeconds() const
{
    return m_recording ? m_recording->elapsed() : m_lastRecorded;
}

rt::Ref<UIImage> UIImagePickerController::takePicture()
{
    if (!isCameraScreen() || wantsMovie() || m_finishing || cameraStatus() != AVAuthorizationStatusAuthorized)
        return nullptr;
    auto camera = cameraOf(m_cameraDevice);
    auto image = camera ? camera->currentImage() : nullptr;
    if (!image)
        return nullptr;
    auto photo = UIImage::imageWithCGImageScaleOrientation(image, 1, m_pictureOrientation);
    m_pictureOrientation = UIImageOrientationUp;
    m_finishing = true;
    if (m_screen)
        m_screen->refresh();
    deliver(NSDictionary::dictionary({
        { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeImage) },
        { nsstr(UIImagePickerControllerOriginalImage), photo },
    }));
    return photo;
}

bool UIImagePickerController::startVideoCapture()
{
    if (!isCameraScreen() || !wantsMovie())
        return false;
    if (m_recording || m_finishing || cameraStatus() != AVAuthorizationStatusAuthorized)
        return false;
    auto camera = cameraOf(m_cameraDevice);
    if (!camera)
        return false;
    av::PickerRecording::Setup setup;
    setup.camera = camera;
    std::string name = NSUUID::UUID()->UUIDString()->utf8();
    setup.path = NSTemporaryDirectory()->utf8() + name + ".MOV";
    setup.size = movieSize(m_videoQuality, camera->width(), camera->height());
    setup.sound
        = AVAudioSession::sharedInstance()->recordPermission() == AVAudioSessionRecordPermissionGranted;
    setup.maximum = m_videoMaximumDuration;
    auto recording = av::PickerRecording::start(std::move(setup));
    if (!recording)
        return false;
    m_recording = recording;
    m_lastRecorded = 0;
    // The limit ends the recording as the Stop button would.
    m_limitTimer = std::make_unique<dsp::TimerSource>(dsp::Queue::main());
    rt::Weak<UIImagePickerController> weak(this);
    m_limitTimer->setEventHandler([weak, recording] {
        auto self = weak.lock();
        if (self && self->m_recording == recording)
            self->stopVideoCapture();
    });
    m_limitTimer->setTimer(std::chrono::duration_cast<dsp::Clock::duration>(
                               std::chrono::duration<double>(m_videoMaximumDuration)),
        dsp::TimerSource::kOneShot);
    m_limitTimer->resume();
    if (m_screen)
        m_screen->refresh();
    return true;
}

void UIImagePickerController::stopVideoCapture()
{
    if (!m_recording || m_recording->isStopped())
        return;
    m_limitTimer.reset();
    auto recording = m_recording;
    m_finishing = true;
    rt::Ref<UIImagePickerController> self(this);
    recording->stop([self, recording](bool written) {
        self->recordingEnded(recording, written ? NSURL::fileURLWithPath(recording->path()) : nullptr);
    });
    if (m_screen)
        m_screen->refresh();
}

void UIImagePickerController::recordingEnded(
    std::shared_ptr<av::PickerRecording> recording, rt::Ref<NSURL> movie)
{
    auto removeFiles = [&] {
        std::error_code ignored;
        std::filesystem::remove(recording->path(), ignored);
        std::filesystem::remove(
            std::filesystem::path(recording->path()).replace_extension("largeThumbnail"), ignored);
    };
    // A picker taken off screen meanwhile has given the recording up: nobody will have the movie.
    if (m_recording != recording)
        return removeFiles();
    m_lastRecorded = recording->elapsed();
    m_recording.reset();
    if (!movie) {
        // Nothing usable was written: the screen is ready for another try.
        removeFiles();
        m_finishing = false;
        if (m_screen)
            m_screen->refresh();
        return;
    }
    deliver(NSDictionary::dictionary({
        { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeMovie) },
        { nsstr(UIImagePickerControllerMediaURL), movie },
    }));
}

void UIImagePickerController::deliver(rt::Ref<NSDictionary> info)
{
    rt::Ref<UIImagePickerController> self(this);
    dsp::Queue::main().async([self, info] {
        static const rt::SEL picked = rt::sel("imagePickerController:didFinishPickingMediaWithInfo:");
        rt::Id delegate = self->m_delegate.lock();
        if (delegate && rt::respondsTo(delegate, picked))
            rt::send<void>(delegate, picked, self.get(), info.get());
    });
}

bool UIImagePickerController::cancel()
{
    if (m_finishing)
        return false;
    if (auto recording = std::exchange(m_recording, nullptr)) {
        m_limitTimer.reset();
        recording->cancel();
    }
    m_finishing = true;
    if (m_screen)
        m_screen->refresh();
    rt::Ref<UIImagePickerController> self(this);
    dsp::Queue::main().async([self] {
        static const rt::SEL cancelled = rt::sel("imagePickerControllerDidCancel:");
        rt::Id delegate = self->m_delegate.lock();
        if (delegate && rt::respondsTo(delegate, cancelled))
            rt::send<void>(delegate, cancelled, self.get());
    });
    return true;
}

ErrorOr<std::string> UIImagePickerController::pickFromLibrary(const std::string& path)
{
    if (isCameraScreen())
        return Error { "the picker shows the camera, not the library" };
    if (m_finishing)
        return Error { "the picker has already answered" };
    if (holdsText(m_mediaTypes.get(), kUTTypeImage)) {
        if (auto image = UIImage::imageWithContentsOfFile(path)) {
            m_finishing = true;
            deliver(NSDictionary::dictionary({
                { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeImage) },
                { nsstr(UIImagePickerControllerOriginalImage), image },
            }));
            return std::string(kUTTypeImage);
        }
    }
    if (holdsText(m_mediaTypes.get(), kUTTypeMovie)) {
        auto outcome = avprobe::probeFile(path);
        bool movie = outcome.probe
            && std::any_of(outcome.probe->tracks.begin(), outcome.probe->tracks.end(),
                [](const auto& track) { return track.mediaType == AVMediaTypeVideo; });
        if (movie) {
            // The library keeps its own file: the picker hands over a copy that is the
            // delegate's to move or remove.
            std::string extension = std::filesystem::path(path).extension().string();
            std::string copy = NSTemporaryDirectory()->utf8() + NSUUID::UUID()->UUIDString()->utf8()
                + (extension.empty() ? ".MOV" : extension);
            std::error_code error;
            if (!std::filesystem::copy_file(path, copy, error))
                return Error { "cannot copy " + path + ": " + error.message() };
            m_finishing = true;
            deliver(NSDictionary::dictionary({
                { nsstr(UIImagePickerControllerMediaType), nsstr(kUTTypeMovie) },
                { nsstr(UIImagePickerControllerMediaURL), NSURL::fileURLWithPath(copy) },
            }));
            return std::string(kUTTypeMovie);
        }
    }
    return Error { "not a picture or movie the picker offers: " + path };
}

std::string UIImagePickerController::moviePath() const
{
    return m_recording ? m_recording->path() : std::string();
}

bool UIImagePickerController::showsCameraPicture() const
{
    return m_screen && m_screen->showsPicture();
}

rt::Ref<UIImagePickerController> UIImagePickerController::shownPicker()
{
    std::vector<rt::Ref<UIImagePickerController>> pickers;
    {
        std::lock_guard guard(registry().lock);
        for (auto& weak : registry().pickers) {
            if (auto picker = weak.lock())
                pickers.push_back(picker);
        }
    }
    for (auto it = pickers.rbegin(); it != pickers.rend(); ++it) {
        auto& picker = *it;
        if (picker->isViewLoaded() && picker->m_screen && picker->m_screen->isViewLoaded()
            && UIKitDriver::isOnScreen(*picker->m_screen->view()))
            return picker;
    }
    return nullptr;
}

namespace {
// The platform's takePicture answers nothing; the photo reaches the delegate.
void takePictureMessage(UIImagePickerController* picker)
{
    picker->takePicture();
}
} // namespace

RT_IMPLEMENT(UIImagePickerController)
{
    cls.classMethod<&UIImagePickerController::isSourceTypeAvailable>("isSourceTypeAvailable:");
    cls.classMethod<&UIImagePickerController::availableMediaTypesForSourceType>(
        "availableMediaTypesForSourceType:");
    cls.classMethod<&UIImagePickerController::isCameraDeviceAvailable>("isCameraDeviceAvailable:");
    cls.classMethod<&UIImagePickerController::availableCaptureModesForCameraDevice>(
        "availableCaptureModesForCameraDevice:");
    cls.property<&UIImagePickerController::sourceType, &UIImagePickerController::setSourceType>("sourceType");
    cls.property<&UIImagePickerController::mediaTypes, &UIImagePickerController::setMediaTypes>(
        "mediaTypes", rt::Ownership::Copy);
    cls.property<&UIImagePickerController::cameraDevice, &UIImagePickerController::setCameraDevice>(
        "cameraDevice");
    cls.property<&UIImagePickerController::cameraCaptureMode, &UIImagePickerController::setCameraCaptureMode>(
        "cameraCaptureMode");
    cls.property<&UIImagePickerController::videoQuality, &UIImagePickerController::setVideoQuality>(
        "videoQuality");
    cls.property<&UIImagePickerController::videoMaximumDuration,
        &UIImagePickerController::setVideoMaximumDuration>("videoMaximumDuration");
    cls.property<&UIImagePickerController::imageExportPreset, &UIImagePickerController::setImageExportPreset>(
        "imageExportPreset");
    cls.property<&UIImagePickerController::delegate, &UIImagePickerController::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.method<&takePictureMessage>("takePicture");
    cls.method<&UIImagePickerController::startVideoCapture>("startVideoCapture");
    cls.method<&UIImagePickerController::stopVideoCapture>("stopVideoCapture");
}

// File cameras, capture devices and sessions, video data outputs and preview layers, on the
// virtual clock. Most cases push frames by hand and drain the delegate's queue with a sync, so
// what they see does not depend on how threads are scheduled.

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVCaptureSession.h"
#include "platform/avfoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSURL.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/uikit/UIView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A sample-buffer delegate that keeps what it is given; `before` runs first in each call.
class CaptureFrameKeeper final : public rt::Object {
    RT_CLASS(CaptureFrameKeeper, rt::Object)
public:
    void didOutput(rt::Object*, rt::Object* buffer, rt::Object*)
    {
        if (before)
            before();
        std::lock_guard guard(lock);
        if (auto* sample = dynamic_cast<CMSampleBuffer*>(buffer))
            frames.emplace_back(sample);
    }
    void didDrop(rt::Object*, rt::Object*, rt::Object*) { ++dropNotices; }
    size_t count()
    {
        std::lock_guard guard(lock);
        return frames.size();
    }
    rt::Ref<CMSampleBuffer> frame(size_t index)
    {
        std::lock_guard guard(lock);
        return index < frames.size() ? frames[index] : nullptr;
    }
    std::mutex lock;
    std::vector<rt::Ref<CMSampleBuffer>> frames;
    std::function<void()> before;
    std::atomic<int> dropNotices { 0 };
};

} // namespace

RT_IMPLEMENT(CaptureFrameKeeper)
{
    cls.method<&CaptureFrameKeeper::didOutput>("captureOutput:didOutputSampleBuffer:fromConnection:");
    cls.method<&CaptureFrameKeeper::didDrop>("captureOutput:didDropSampleBuffer:fromConnection:");
}

namespace {

// The colour at (x, y) of a BGRA picture as 0xRRGGBB.
uint32_t colourAt(const CVPixelBuffer& pixels, size_t x, size_t y)
{
    const uint8_t* p = pixels.baseAddress() + y * pixels.bytesPerRow() + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The grey level in the middle of a picture.
int middleLevel(const CVPixelBuffer& pixels)
{
    return int(colourAt(pixels, pixels.width() / 2, pixels.height() / 2) & 0xff);
}

// A w × h picture: red left half, blue right half, a white 4 × 4 square in the top-left corner.
rt::Ref<CGImage> markedPicture(size_t w, size_t h)
{
    std::vector<uint8_t> bytes(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = bytes.data() + (y * w + x) * 4;
            bool white = x < 4 && y < 4;
            p[0] = white || x >= w / 2 ? 255 : 0; // blue
            p[1] = white ? 255 : 0;
            p[2] = white || x < w / 2 ? 255 : 0; // red
            p[3] = 255;
        }
    }
    return CGImage::create(w, h, std::move(bytes), ImageOpacity::Opaque);
}

void writeCaptureFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readCaptureFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    }
    void TearDown() override
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVAudioSession::sharedInstance()->reset();
    }

    // Lets the camera's queue and the delegate queues finish the frames already due, without moving
    // the clock; true once `done` holds.
    static bool settle(const std::function<bool()>& done)
    {
        // Only a guard against a hang: the work is a few small frames.
        auto giveUp = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            dsp::runUntilIdle();
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::string clip(const char* name)
    {
        auto path = avtest::videoFixture(name);
        EXPECT_FALSE(path.empty()) << "the ffmpeg tools are needed";
        return path;
    }

    struct Running {
        rt::Ref<AVCaptureSession> session;
        rt::Ref<AVCaptureVideoDataOutput> output;
        rt::Ref<CaptureFrameKeeper> keeper;
        dsp::Queue queue { dsp::Queue::serial("frames") };
        // Waits until every frame handed to the delegate's queue so far was handled.
        void drain() const
        {
            queue.sync([] {});
        }
    };
    // A session on the default camera with a data output whose delegate keeps the frames.
    static Running runningSession(
        bool discardsLate = false, std::string_view preset = AVCaptureSessionPresetHigh)
    {
        Running run;
        run.session = rt::make<AVCaptureSession>();
        auto device = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
        EXPECT_TRUE(device);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice(device, nullptr);
        EXPECT_TRUE(input);
        run.session->beginConfiguration();
        run.session->setSessionPreset(nsstr(preset).get());
        run.session->addInput(input);
        run.output = rt::make<AVCaptureVideoDataOutput>();
        run.output->setAlwaysDiscardsLateVideoFrames(discardsLate);
        run.keeper = rt::make<CaptureFrameKeeper>();
        run.output->setSampleBufferDelegate(run.keeper, run.queue);
        run.session->addOutput(run.output);
        run.session->commitConfiguration();
        run.session->startRunning();
        return run;
    }
    // Pushes a frame whose delegate call then waits, holding the delegate's queue, until `release`
    // is signalled; returns once that call has started (nothing when the push found nobody).
    struct HeldCall {
        dsp::Semaphore entered, release;
        std::atomic<bool> first { true };
    };
    static std::shared_ptr<HeldCall> holdFirstCall(const Running& run)
    {
        auto held = std::make_shared<HeldCall>();
        run.keeper->before = [held] {
            if (held->first.exchange(false)) {
                held->entered.signal();
                held->release.wait();
            }
        };
        if (!back()->pushFrame())
            return nullptr;
        held->entered.wait();
        return held;
    }
    static std::shared_ptr<av::CameraSource> back()
    {
        return av::CameraSource::camera(av::CameraPosition::Back);
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
};

// MARK: - Cameras

TEST_F(CaptureTest, FramesComeAtTheFileRateOnTheClock)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(40, 30)).value());
    struct Case {
        std::string file;
        size_t width, height;
        double rate;
    } cases[] = {
        { clip("videoonly.mp4"), 160, 120, 25 },
        { clip("frameindex.mp4"), 64, 48, 30 },
        { clip("frameindex.ts"), 64, 48, 30 }, // its pictures start late on the stream's clock
        { png, 40, 30, 30 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, c.file));
        EXPECT_EQ(back()->frameRate(), c.rate);
        auto run = runningSession();
        dsp::advance(2s);
        size_t expected = size_t(2 * c.rate);
        ASSERT_TRUE(settle([&] { return run.keeper->count() >= expected; })) << run.keeper->count();
        run.session->stopRunning();
        run.drain();
        EXPECT_EQ(run.keeper->count(), expected);
        // Times count the frames at the rate.
        auto last = run.keeper->frame(expected - 1);
        EXPECT_NEAR(CMTimeGetSeconds(last->presentationTimeStamp()), (expected - 1) / c.rate, 1e-5);
        EXPECT_NEAR(CMTimeGetSeconds(last->duration()), 1 / c.rate, 1e-5);
        auto pixels = last->imageBuffer();
        EXPECT_EQ(pixels->pixelFormatType(), kCVPixelFormatType_32BGRA);
        EXPECT_EQ(pixels->width(), c.width);
        EXPECT_EQ(pixels->height(), c.height);
        // Nothing more comes once it stopped, however long the clock runs.
        dsp::advance(1s);
        run.drain();
        EXPECT_EQ(run.keeper->count(), expected);
    }
}

TEST_F(CaptureTest, ADiscardingOutputGetsEveryFrameOfTheTimeAdvanced)
{
    // On the virtual clock a delegate's work takes no time, so no frame of the camera's clock is
    // late for it, however the threads happen to run: the default output (discarding late frames)
    // gets exactly the frames of the time advanced, even when its queue was busy all along.
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, clip("frameindex.mp4")));
    for (bool busyQueue : { false, true }) {
        SCOPED_TRACE(busyQueue);
        uint64_t madeBefore = back()->framesMade();
        auto run = runningSession(true);
        dsp::Semaphore release;
        if (busyQueue)
            run.queue.async([&release] { release.wait(); });
        dsp::advance(1s);
        ASSERT_TRUE(settle([&] { return back()->framesMade() >= madeBefore + 30; }));
        if (busyQueue)
            release.signal();
        // A frame made is handed to the output a moment later: wait until each of the 30 was
        // delivered or dropped before stopping, since stopping discards one still on its way.
        ASSERT_TRUE(settle([&] { return run.keeper->count() + run.output->droppedFrameCount() >= 30; }));
        run.drain();
        run.session->stopRunning();
        EXPECT_EQ(run.keeper->count(), 30u);
        EXPECT_EQ(run.output->droppedFrameCount(), 0u);
        EXPECT_EQ(run.keeper->dropNotices, 0);
        // In order, one per frame of the clock.
        double first = CMTimeGetSeconds(run.keeper->frame(0)->presentationTimeStamp());
        for (size_t i = 0; i < run.keeper->count(); ++i)
            EXPECT_NEAR(
                CMTimeGetSeconds(run.keeper->frame(i)->presentationTimeStamp()) - first, i / 30.0, 1e-5);
    }
}

TEST_F(CaptureTest, AVideoLoopsAndAnImageIsTurnedUpright)
{
    // The 4-second frame-index clip: frame n shows grey level 2n (in the video range).
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, clip("frameindex.mp4")));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    std::vector<int> levels;
    auto camera = back();
    auto token = camera->subscribe(
        [&](const rt::Ref<CMSampleBuffer>& frame) { levels.push_back(middleLevel(*frame->imageBuffer())); });
    for (int i = 0; i < 125; ++i)
        ASSERT_TRUE(camera->pushFrame());
    camera->unsubscribe(token);
    ASSERT_EQ(levels.size(), 125u);
    EXPECT_LT(levels[0], levels[60]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(levels[120 + i], levels[i]) << i;
    EXPECT_EQ(camera->restarts(), 1u);
    EXPECT_FALSE(camera->pushFrame()); // nobody subscribes

    // An image whose EXIF orientation turns it a quarter clockwise: the white corner shows at the
    // top right of a portrait picture.
    auto jpeg = m_folder / "turned.jpg";
    writeCaptureFile(jpeg, cg::encodeJPEG(*markedPicture(40, 30), 0.95, 6).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, jpeg));
    auto front = av::CameraSource::camera(av::CameraPosition::Front);
    EXPECT_FALSE(front->isVideo());
    ASSERT_EQ(front->width(), 30u);
    ASSERT_EQ(front->height(), 40u);
    auto image = front->currentImage();
    ASSERT_TRUE(image);
    EXPECT_GT(image->pixelAt(28, 1).g, 200); // white
    EXPECT_LT(image->pixelAt(1, 1).g, 60);
}

TEST_F(CaptureTest, ADelegateWritingIntoAFrameLeavesTheNextFramesAlone)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(40, 30)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    auto camera = back();
    auto before = camera->currentImage()->pixelAt(20, 15);
    std::vector<uint8_t> seen;
    auto token = camera->subscribe([&](const rt::Ref<CMSampleBuffer>& frame) {
        auto pixels = frame->imageBuffer();
        uint8_t* middle = pixels->baseAddress() + 15 * pixels->bytesPerRow() + 20 * 4;
        seen.push_back(middle[1]);
        std::memset(middle, 0xff - before.g, 4); // draws over what it was given
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(camera->pushFrame());
    camera->unsubscribe(token);
    ASSERT_EQ(seen.size(), 3u);
    for (auto green : seen)
        EXPECT_EQ(green, before.g);
}

TEST_F(CaptureTest, AVideoDamagedMidwayPlaysUpToTheDamageThenStartsOver)
{
    // The frame-index clip in Matroska, whose index comes last, broken off halfway: what is left
    // reads up to the break. And a recording cut short whose index comes first (it names pictures
    // past the cut, so no asset reader takes it): the camera plays the pictures up to the cut.
    auto bytes = readCaptureFile(clip("frameindex.mkv"));
    ASSERT_GT(bytes.size(), 4000u);
    auto cut = m_folder / "cut.mkv";
    writeCaptureFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2 + 100)));
    ASSERT_TRUE(avtest::runFFmpegIn(
        m_folder.path(), "-i '" + clip("frameindex.mp4") + "' -c copy -movflags +faststart front.mp4"));
    auto front = readCaptureFile(m_folder / "front.mp4");
    auto cutFront = m_folder / "cut-front.mp4";
    writeCaptureFile(cutFront, std::vector<uint8_t>(front.begin(), front.begin() + long(front.size() / 2)));
    ASSERT_FALSE(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(cutFront))->tracks()->count());

    for (auto& path : { cut, cutFront }) {
        SCOPED_TRACE(path);
        auto accepted = av::CameraSource::configure(av::CameraPosition::Back, path);
        ASSERT_TRUE(accepted) << accepted.error().message;
        av::CameraSource::setPacing(av::CameraPacing::Push);
        auto camera = back();
        EXPECT_EQ(camera->frameRate(), 30);
        EXPECT_EQ(camera->width(), 64u);
        EXPECT_EQ(camera->height(), 48u);
        std::vector<int> levels;
        auto token = camera->subscribe([&](const rt::Ref<CMSampleBuffer>& frame) {
            levels.push_back(middleLevel(*frame->imageBuffer()));
        });
        for (int i = 0; i < 240; ++i)
            ASSERT_TRUE(camera->pushFrame());
        camera->unsubscribe(token);
        // Every push gave a frame; the pictures rise to the damage, then start again from the first.
        ASSERT_EQ(levels.size(), 240u);
        size_t firstRestart = 0;
        for (size_t i = 1; i < levels.size() && !firstRestart; ++i)
            if (levels[i] < levels[i - 1])
                firstRestart = i;
        EXPECT_GT(firstRestart, 10u);
        EXPECT_LT(firstRestart, 120u);
        EXPECT_EQ(levels[firstRestart], levels[0]);
        for (size_t i = 1; i < firstRestart; ++i)
            EXPECT_GE(levels[i], levels[i - 1]) << i;
        EXPECT_GE(camera->restarts(), 2u);
    }

    // Broken off inside its first picture, it is refused, and the camera stays as it was.
    auto headless = m_folder / "headless.mkv";
    writeCaptureFile(headless, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 750));
    auto refused = av::CameraSource::configure(av::CameraPosition::Back, headless);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("first picture"), std::string::npos) << refused.error().message;
    EXPECT_EQ(back()->path(), cutFront);
}

TEST_F(CaptureTest, FilesThatMakeNoCameraAreRefusedWithTheReason)
{
    auto text = m_folder.write("notes.txt", "nothing to see");
    auto empty = m_folder.write("empty.mp4", "");
    auto brokenPNG = m_folder.write("broken.png", "\x89PNG\r\n\x1a\n and no more");
    // An MP4 cut short before its index (written last): a video, but not one that can be read.
    auto bytes = readCaptureFile(clip("videoonly.mp4"));
    auto cutMP4 = m_folder / "cut.mp4";
    writeCaptureFile(cutMP4, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        { m_folder / "missing.mp4", "no such file" },
        { m_folder.path(), "a folder" },
        { cutMP4, "video that cannot be decoded" },
        { clip("audioonly.m4a"), "neither a video nor an image" }, // whole, but with no pictures
        { text, "neither a video nor an image" },
        { empty, "neither a video nor an image" },
        { brokenPNG, "image that cannot be read" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto checked = av::CameraSource::validate(c.path);
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().message.find(c.reason), std::string::npos) << checked.error().message;
        EXPECT_FALSE(av::CameraSource::configure(av::CameraPosition::Back, c.path));
        EXPECT_FALSE(back());
    }
}

// MARK: - Devices and permission

TEST_F(CaptureTest, DevicesAreTheConfiguredCamerasBackThenFront)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(8, 8)).value());
    struct Case {
        bool back, front;
        std::vector<AVCaptureDevicePosition> positions;
        AVCaptureDevicePosition defaultPosition;
    } cases[] = {
        { true, true, { AVCaptureDevicePositionBack, AVCaptureDevicePositionFront },
            AVCaptureDevicePositionBack },
        { true, false, { AVCaptureDevicePositionBack }, AVCaptureDevicePositionBack },
        { false, true, { AVCaptureDevicePositionFront }, AVCaptureDevicePositionFront },
        { false, false, {}, AVCaptureDevicePositionUnspecified },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.back) + std::to_string(c.front));
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, c.back ? png : ""));
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, c.front ? png : ""));
        auto devices = AVCaptureDevice::devicesWithMediaType(nsstr(AVMediaTypeVideo).get());
        std::vector<AVCaptureDevicePosition> positions;
        for (size_t i = 0; i < devices->count(); ++i)
            positions.push_back(rt::dynamicCast<AVCaptureDevice>(devices->objectAtIndex(i))->position());
        EXPECT_EQ(positions, c.positions);
        auto fallback = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
        EXPECT_EQ(fallback ? fallback->position() : AVCaptureDevicePositionUnspecified, c.defaultPosition);
        EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(nsstr(AVMediaTypeAudio).get())->count(), 0u);
    }
    // The same object stands for a camera; only the back one has a torch.
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, png));
    auto backDevice = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
    EXPECT_EQ(backDevice, AVCaptureDevice::deviceWithPosition(AVCaptureDevicePositionBack));
    EXPECT_TRUE(backDevice->hasTorch());
    EXPECT_FALSE(AVCaptureDevice::deviceWithPosition(AVCaptureDevicePositionFront)->hasTorch());
}

TEST_F(CaptureTest, SettingsChangeOnlyUnderTheConfigurationLock)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(8, 8)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, png));
    auto device = AVCaptureDevice::deviceWithPosition(AVCaptureDevicePositionBack);
    auto front = AVCaptureDevice::deviceWithPosition(AVCaptureDevicePositionFront);
    EXPECT_EQ(device->focusMode(), AVCaptureFocusModeContinuousAutoFocus);
    EXPECT_TRUE(device->isFocusModeSupported(AVCaptureFocusModeContinuousAutoFocus));
    {
        devlog::Capture log;
        device->setTorchMode(AVCaptureTorchModeOn);
        device->setFocusMode(AVCaptureFocusModeLocked);
        EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOff);
        EXPECT_EQ(device->focusMode(), AVCaptureFocusModeContinuousAutoFocus);
        EXPECT_TRUE(log.contains("not locked for configuration"));
    }
    ASSERT_TRUE(device->lockForConfiguration(nullptr));
    device->setTorchMode(AVCaptureTorchModeOn);
    device->setFocusMode(AVCaptureFocusModeAutoFocus);
    device->unlockForConfiguration();
    EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOn);
    EXPECT_EQ(device->focusMode(), AVCaptureFocusModeAutoFocus);
    // No torch on the front camera, locked or not.
    ASSERT_TRUE(front->lockForConfiguration(nullptr));
    EXPECT_FALSE(front->isTorchModeSupported(AVCaptureTorchModeOn));
    front->setTorchMode(AVCaptureTorchModeOn);
    EXPECT_EQ(front->torchMode(), AVCaptureTorchModeOff);
    front->unlockForConfiguration();
}

TEST_F(CaptureTest, AccessIsAnsweredOffMainAndInputsNeedIt)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(8, 8)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
    auto video = nsstr(AVMediaTypeVideo);

    // Without access a device input fails with the platform's error.
    for (auto status : { AVAuthorizationStatusNotDetermined, AVAuthorizationStatusRestricted,
             AVAuthorizationStatusDenied }) {
        SCOPED_TRACE(status);
        AVCaptureDevice::setCameraAuthorizationStatus(status);
        rt::Ref<NSError> error;
        EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(device, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain);
        EXPECT_EQ(error->code(), AVErrorApplicationIsNotAuthorizedToUseDevice);
    }

    struct Answer {
        std::atomic<int> calls { 0 };
        std::atomic<bool> granted { false };
        std::atomic<bool> onMain { true };
    };
    auto ask = [&](Answer& answer) {
        AVCaptureDevice::requestAccess(AVMediaTypeVideo, [&answer](bool granted) {
            answer.granted = granted;
            answer.onMain = dsp::Queue::main().isCurrent();
            ++answer.calls;
        });
    };
    // A prompt that waits: nothing is answered until the test answers, then every request hears it.
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusNotDetermined);
    AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    Answer first, second;
    ask(first);
    ask(second);
    dsp::runUntilIdle();
    EXPECT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 1u);
    EXPECT_EQ(first.calls, 0);
    ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
    EXPECT_FALSE(AVCaptureDevice::answerCameraPrompt(false)); // none waits now
    ASSERT_TRUE(settle([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_TRUE(first.granted);
    EXPECT_FALSE(first.onMain);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(video.get()), AVAuthorizationStatusAuthorized);
    rt::Ref<NSError> error;
    EXPECT_TRUE(AVCaptureDeviceInput::deviceInputWithDevice(device, &error));

    // A prompt that denies by itself; a decided status answers without a prompt.
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraPromptAnswer(false);
    Answer denied, again;
    ask(denied);
    // Its answer is on the way: the prompt waits for nobody else, who cannot answer it instead.
    EXPECT_FALSE(AVCaptureDevice::hasPendingCameraPrompt());
    EXPECT_FALSE(AVCaptureDevice::answerCameraPrompt(true));
    ASSERT_TRUE(settle([&] { return denied.calls == 1; }));
    EXPECT_FALSE(denied.granted);
    EXPECT_FALSE(denied.onMain);
    ask(again);
    ASSERT_TRUE(settle([&] { return again.calls == 1; }));
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 1u);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(video.get()), AVAuthorizationStatusDenied);

    // The microphone's status is the record permission.
    auto audio = nsstr(AVMediaTypeAudio);
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionDenied);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(audio.get()), AVAuthorizationStatusDenied);
    AVAudioSession::sharedInstance()->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    EXPECT_EQ(
        AVCaptureDevice::authorizationStatusForMediaType(audio.get()), AVAuthorizationStatusNotDetermined);
    Answer microphone;
    AVCaptureDevice::requestAccess(AVMediaTypeAudio, [&microphone](bool granted) {
        microphone.granted = granted;
        microphone.onMain = dsp::Queue::main().isCurrent();
        ++microphone.calls;
    });
    ASSERT_TRUE(settle([&] { return microphone.calls == 1; }));
    EXPECT_TRUE(microphone.granted);
    EXPECT_FALSE(microphone.onMain);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(audio.get()), AVAuthorizationStatusAuthorized);
}

// MARK: - Sessions and outputs

TEST_F(CaptureTest, LateFramesAreDroppedOnlyWhenTheOutputDiscardsThem)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(16, 12)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    struct Case {
        bool discards;
        uint64_t delivered, dropped;
    } cases[] = {
        // The first frame holds the queue; the second waits there; the next three find it waiting.
        { true, 2, 3 },
        { false, 5, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.discards);
        auto run = runningSession(c.discards);
        auto held = holdFirstCall(run);
        ASSERT_TRUE(held);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(back()->pushFrame());
        held->release.signal();
        run.drain();
        EXPECT_EQ(run.output->deliveredFrameCount(), c.delivered);
        EXPECT_EQ(run.output->droppedFrameCount(), c.dropped);
        EXPECT_EQ(run.keeper->count(), c.delivered);
        EXPECT_EQ(uint64_t(run.keeper->dropNotices), c.dropped);
        run.session->stopRunning();
    }
}

TEST_F(CaptureTest, NoDelegateCallStartsOnceStopRunningReturned)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(16, 12)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    // A slow delegate queue: the first call holds it while more frames wait behind it.
    auto run = runningSession(false);
    auto held = holdFirstCall(run);
    ASSERT_TRUE(held);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(back()->pushFrame());
    run.session->stopRunning();
    EXPECT_FALSE(run.session->isRunning());
    EXPECT_FALSE(back()->pushFrame()); // the camera has nobody left to show
    held->release.signal();
    run.drain();
    EXPECT_EQ(run.keeper->count(), 1u);

    // Running again delivers again; a delegate may stop the session from inside its own call.
    auto session = run.session;
    run.keeper->before = [&] {
        if (run.keeper->count() == 1)
            session->stopRunning();
    };
    session->startRunning();
    for (int i = 0; i < 3; ++i)
        back()->pushFrame();
    run.drain();
    EXPECT_EQ(run.keeper->count(), 2u);
    EXPECT_FALSE(session->isRunning());
}

TEST_F(CaptureTest, PresetsScaleToFitAndConnectionsTurnThePictures)
{
    auto png = m_folder / "wide.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(160, 120)).value());
    auto tall = m_folder / "tall.png";
    writeCaptureFile(tall, cg::encodePNG(*markedPicture(120, 160)).value());
    av::CameraSource::setPacing(av::CameraPacing::Push);
    struct Case {
        std::string file;
        std::string_view preset;
        AVCaptureVideoOrientation orientation;
        size_t width, height;
        // Where the white corner lands.
        size_t whiteX, whiteY;
    } cases[] = {
        { png, AVCaptureSessionPresetHigh, AVCaptureVideoOrientationPortrait, 160, 120, 0, 0 },
        { png, AVCaptureSessionPreset640x480, AVCaptureVideoOrientationPortrait, 640, 480, 0, 0 },
        { png, AVCaptureSessionPresetLow, AVCaptureVideoOrientationPortrait, 192, 144, 0, 0 },
        { png, AVCaptureSessionPreset1280x720, AVCaptureVideoOrientationPortrait, 960, 720, 0, 0 },
        { tall, AVCaptureSessionPreset1280x720, AVCaptureVideoOrientationPortrait, 720, 960, 0, 0 },
        { png, AVCaptureSessionPresetHigh, AVCaptureVideoOrientationPortraitUpsideDown, 160, 120, 159, 119 },
        { png, AVCaptureSessionPresetHigh, AVCaptureVideoOrientationLandscapeRight, 120, 160, 0, 159 },
        { png, AVCaptureSessionPresetHigh, AVCaptureVideoOrientationLandscapeLeft, 120, 160, 119, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + std::to_string(c.orientation) + " " + c.file);
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, c.file));
        auto run = runningSession(false, c.preset);
        EXPECT_EQ(run.session->sessionPreset()->utf8(), c.preset);
        auto connection = run.output->connectionWithMediaType(nsstr(AVMediaTypeVideo).get());
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->isVideoOrientationSupported());
        connection->setVideoOrientation(c.orientation);
        ASSERT_TRUE(back()->pushFrame());
        run.drain();
        run.session->stopRunning();
        ASSERT_EQ(run.keeper->count(), 1u);
        auto pixels = run.keeper->frame(0)->imageBuffer();
        EXPECT_EQ(pixels->width(), c.width);
        EXPECT_EQ(pixels->height(), c.height);
        EXPECT_EQ(colourAt(*pixels, c.whiteX, c.whiteY), 0xffffffu);
    }
}

TEST_F(CaptureTest, ConfigurationIsCheckedAndOnlyBGRAIsGiven)
{
    auto png = m_folder / "still.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(16, 12)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    auto session = rt::make<AVCaptureSession>();
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device, nullptr);
    auto second = AVCaptureDeviceInput::deviceInputWithDevice(device, nullptr);
    EXPECT_TRUE(session->canAddInput(input.get()));
    session->addInput(input);
    EXPECT_FALSE(session->canAddInput(second.get())); // one camera at a time
    EXPECT_FALSE(session->canAddInput(nullptr));
    session->removeInput(input);
    EXPECT_EQ(session->inputs()->count(), 0u);
    EXPECT_TRUE(session->canAddInput(second.get()));

    auto output = rt::make<AVCaptureVideoDataOutput>();
    EXPECT_TRUE(output->alwaysDiscardsLateVideoFrames());
    EXPECT_EQ(output->connections()->count(), 0u);
    session->addOutput(output);
    EXPECT_EQ(output->connections()->count(), 1u);
    auto other = rt::make<AVCaptureSession>();
    EXPECT_FALSE(other->canAddOutput(output.get())); // an output is in one session
    session->removeOutput(output);
    EXPECT_TRUE(other->canAddOutput(output.get()));

    EXPECT_FALSE(session->canSetSessionPreset(nsstr("AVCaptureSessionPresetNoSuch").get()));
    session->setSessionPreset(nsstr("AVCaptureSessionPresetNoSuch").get());
    EXPECT_EQ(session->sessionPreset()->utf8(), AVCaptureSessionPresetHigh);

    devlog::Capture log;
    output->setVideoSettings(NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
        NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) } }));
    EXPECT_TRUE(log.contains("only 32BGRA"));
    auto format
        = rt::dynamicCast<NSNumber>(output->videoSettings()->objectForKey(kCVPixelBufferPixelFormatTypeKey));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->unsignedIntValue(), kCVPixelFormatType_32BGRA);
    // A delegate needs a queue.
    output->setSampleBufferDelegate(rt::make<CaptureFrameKeeper>(), std::nullopt);
    EXPECT_FALSE(output->sampleBufferDelegate());
    EXPECT_TRUE(log.contains("needs a queue"));

    // A session without an input runs and gives nothing; a camera taken away refuses new inputs.
    session->startRunning();
    EXPECT_TRUE(session->isRunning());
    session->stopRunning();
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, ""));
    rt::Ref<NSError> error;
    EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice(device, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AVErrorDeviceNotConnected);
}

// MARK: - Preview layers

std::string storedCapturePicture(const std::string& name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
}

TEST_F(CaptureTest, APreviewLayerShowsTheLatestFrameByGravityAndOrientation)
{
    auto png = m_folder / "wide.png";
    writeCaptureFile(png, cg::encodePNG(*markedPicture(40, 30)).value());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    struct Case {
        std::string_view gravity;
        std::string_view contentsGravity;
        AVCaptureVideoOrientation orientation;
        size_t width, height;
        // Where the white corner lands in the contents.
        size_t whiteX, whiteY;
    } cases[] = {
        { AVLayerVideoGravityResizeAspect, kCAGravityResizeAspect, AVCaptureVideoOrientationPortrait, 40, 30,
            0, 0 },
        { AVLayerVideoGravityResizeAspectFill, kCAGravityResizeAspectFill, AVCaptureVideoOrientationPortrait,
            40, 30, 0, 0 },
        { AVLayerVideoGravityResize, kCAGravityResize, AVCaptureVideoOrientationLandscapeRight, 30, 40, 0,
            39 },
        { AVLayerVideoGravityResizeAspect, kCAGravityResizeAspect,
            AVCaptureVideoOrientationPortraitUpsideDown, 40, 30, 39, 29 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.gravity) + " " + std::to_string(c.orientation));
        auto run = runningSession();
        auto layer = AVCaptureVideoPreviewLayer::layerWithSession(run.session);
        EXPECT_EQ(layer->session(), run.session);
        EXPECT_EQ(layer->videoGravity()->utf8(), AVLayerVideoGravityResizeAspect);
        layer->setVideoGravity(nsstr(c.gravity));
        layer->setVideoGravity(nsstr("sideways")); // ignored
        EXPECT_EQ(layer->contentsGravity(), c.contentsGravity);
        ASSERT_TRUE(layer->connection()->isVideoOrientationSupported());
        layer->connection()->setVideoOrientation(c.orientation);
        EXPECT_FALSE(layer->contents());
        ASSERT_TRUE(back()->pushFrame());
        EXPECT_FALSE(layer->contents()); // shown on main
        dsp::runUntilIdle();
        auto contents = layer->contents();
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->width(), c.width);
        EXPECT_EQ(contents->height(), c.height);
        EXPECT_EQ(contents->pixelAt(c.whiteX, c.whiteY).g, 255);
        // Stopped, it keeps the last picture.
        run.session->stopRunning();
        dsp::runUntilIdle();
        EXPECT_EQ(layer->contents(), contents);
    }
}

TEST_F(CaptureTest, APreviewLayerInAViewMatchesTheStoredPicture)
{
    // testsrc2's first picture, 320 × 240, filling a 200 × 300 view upright.
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, clip("testsrc.mp4")));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    auto run = runningSession();
    auto view = rt::make<UIView>(CGRectMake(0, 0, 200, 300));
    view->setBackgroundColor(UIColor::colorWithRed(0.2, 0.3, 0.9, 1));
    auto layer = AVCaptureVideoPreviewLayer::layerWithSession(run.session);
    layer->setFrame(view->bounds());
    layer->setVideoGravity(nsstr(AVLayerVideoGravityResizeAspectFill));
    layer->connection()->setVideoOrientation(AVCaptureVideoOrientationPortrait);
    view->layer()->addSublayer(layer);
    ASSERT_TRUE(back()->pushFrame());
    dsp::runUntilIdle();
    auto context = CGContext::makeBitmap(200, 300, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    view->layer()->renderInContext(*context);
    auto picture = context->makeImage();
    ASSERT_TRUE(picture);
    auto result
        = cg::compareWithExpectedPNG(*picture, storedCapturePicture("CapturePreviewFill"), { 3, 0.002 });
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace

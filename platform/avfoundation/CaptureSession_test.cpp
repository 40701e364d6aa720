// Capture sessions fed by file cameras, on the virtual clock.

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVCaptureSession.h"
#include "platform/avfoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/avfoundation/VideoFixtures_test.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A sample-buffer delegate that keeps what it is given.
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
};

} // namespace

RT_IMPLEMENT(CaptureFrameKeeper)
{
    cls.method<&CaptureFrameKeeper::didOutput>("captureOutput:didOutputSampleBuffer:fromConnection:");
}

namespace {

class CaptureSessionTest : public ::testing::Test {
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

    struct Running {
        rt::Ref<AVCaptureSession> session;
        rt::Ref<AVCaptureVideoDataOutput> output;
        rt::Ref<CaptureFrameKeeper> keeper;
    };
    // A session on the back camera with a data output whose delegate keeps the frames.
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
        run.output->setSampleBufferDelegate(run.keeper, dsp::Queue::serial("frames"));
        run.session->addOutput(run.output);
        run.session->commitConfiguration();
        run.session->startRunning();
        return run;
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(CaptureSessionTest, FramesComeAtTheFileRate)
{
    auto clip = avtest::videoFixture("videoonly.mp4"); // 25 frames a second, 1 s
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, clip));
    auto run = runningSession();
    dsp::advance(2s);
    ASSERT_TRUE(settle([&] { return run.keeper->count() >= 50; })) << run.keeper->count();
    run.session->stopRunning();
    EXPECT_EQ(run.keeper->count(), 50u);
    EXPECT_EQ(CMTimeGetSeconds(run.keeper->frame(25)->presentationTimeStamp()), 1.0);
    auto pixels = run.keeper->frame(0)->imageBuffer();
    EXPECT_EQ(pixels->pixelFormatType(), kCVPixelFormatType_32BGRA);
    EXPECT_EQ(pixels->width(), 160u);
    EXPECT_EQ(pixels->height(), 120u);
}

} // namespace

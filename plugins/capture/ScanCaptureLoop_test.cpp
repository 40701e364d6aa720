// The capture loop with frames pushed through a file camera, on the virtual clock: a scripted
// reader (or the real one) decodes, the scripted system detector stands in for the fallback, and
// the main loop is pumped for the delegate's messages.
#define ZX_USE_UTF8 1

#include "plugins/capture/ScanCapture.h"

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIDetector.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/uikit/CALayer.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace {

class Receiver final : public rt::Object, public ScanCaptureDelegate {
    RT_CLASS(Receiver, rt::Object)
public:
    void captureResult(ScanCapture*, const ScanResult& result) override { results.push_back(result); }
    void captureCameraIsReady(ScanCapture*) override { ++readyCount; }
    std::vector<ScanResult> results;
    int readyCount { 0 };
};

// Answers what the test says and records the size of every picture it was given.
class ScriptedReader final : public ScanReader {
public:
    std::optional<ScanResult> decode(const ScanLuminance& luminance, const ScanDecodeHints&,
        std::string* error, bool autoDecodeCharset) override
    {
        std::lock_guard guard(lock);
        sizes.emplace_back(luminance.width, luminance.height);
        flags.push_back(autoDecodeCharset);
        if (error)
            error->clear();
        return answer;
    }
    size_t calls()
    {
        std::lock_guard guard(lock);
        return sizes.size();
    }
    std::pair<size_t, size_t> lastSize()
    {
        std::lock_guard guard(lock);
        return sizes.empty() ? std::pair<size_t, size_t> {} : sizes.back();
    }
    std::mutex lock;
    std::optional<ScanResult> answer;
    std::vector<std::pair<size_t, size_t>> sizes;
    std::vector<bool> flags;
};

ScanResult found(std::string text, ScanReaderFormat format = ScanReaderFormat::EAN13)
{
    ScanResult result;
    result.text = std::move(text);
    result.format = format;
    return result;
}

rt::Ref<CGImage> grey(size_t width, size_t height)
{
    return CGImage::filled(width, height, { 200, 200, 200, 255 });
}

} // namespace

RT_IMPLEMENT(Receiver) { }

namespace {

class ScanLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        ci::QRDetectorScript::reset();
        // Nothing the scan of a grey frame could find.
        ci::QRDetectorScript::answerEveryCall(std::vector<ci::ScriptedQRCode> {});
        auto png = m_folder / "camera.png";
        auto bytes = cg::encodePNG(*grey(64, 48)).value();
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, png));
        av::CameraSource::setPacing(av::CameraPacing::Push);
        capture = rt::make<ScanCapture>();
        capture->setReader(reader);
        // Started here, so that start() finds it running and the test needs no global queue.
        capture->session()->startRunning();
    }
    void TearDown() override
    {
        capture->hard_stop();
        capture = nullptr;
        ci::QRDetectorScript::reset();
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
    }

    // Hands the camera `picture` as its next frame and waits for the loop and the main queue.
    void push(const rt::Ref<CGImage>& picture)
    {
        auto camera = av::CameraSource::camera(av::CameraPosition::Back);
        ASSERT_TRUE(camera);
        camera->pushPicture(picture);
        capture->output()->sampleBufferCallbackQueue()->sync([] {});
        dsp::runUntilIdle();
    }

    // start() turns the camera on from a global queue; the test does it at once so that the next
    // pushed frame finds it on (the queued start then finds nothing to do).
    void restart()
    {
        capture->start();
        if (!capture->session()->isRunning())
            capture->session()->startRunning();
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    std::shared_ptr<ScriptedReader> reader { std::make_shared<ScriptedReader>() };
    rt::Ref<Receiver> receiver { rt::make<Receiver>() };
    rt::Ref<ScanCapture> capture;
};

TEST_F(ScanLoopTest, OneResultPerStart)
{
    reader->answer = found("4006381333931");
    capture->setDelegate(receiver);
    EXPECT_TRUE(capture->running());
    for (int i = 0; i < 3; ++i)
        push(grey(64, 48));
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results[0].text, "4006381333931");
    EXPECT_FALSE(capture->running());
    EXPECT_FALSE(capture->session()->isRunning()) << "stopped before the hand-off";
    EXPECT_EQ(reader->calls(), 1u) << "frames after the result are not decoded";

    restart();
    push(grey(64, 48));
    push(grey(64, 48));
    EXPECT_EQ(receiver->results.size(), 2u);
}

TEST_F(ScanLoopTest, AResultDecodedAcrossAStopAndStartIsNotDelivered)
{
    // The main side stops and starts the loop again while a frame is being decoded: that frame
    // belongs to the earlier start and must neither end the new one nor be delivered.
    struct Held final : ScanReader {
        std::optional<ScanResult> decode(
            const ScanLuminance&, const ScanDecodeHints&, std::string*, bool) override
        {
            if (first.exchange(false)) {
                entered.signal();
                release.wait();
            }
            return found("x");
        }
        std::atomic<bool> first { true };
        dsp::Semaphore entered, release;
    };
    auto held = std::make_shared<Held>();
    capture->setReader(held);
    capture->setDelegate(receiver);
    av::CameraSource::camera(av::CameraPosition::Back)->pushPicture(grey(64, 48));
    held->entered.wait();
    capture->stop();
    restart();
    held->release.signal();
    capture->output()->sampleBufferCallbackQueue()->sync([] {});
    dsp::runUntilIdle();
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_TRUE(capture->running());
    push(grey(64, 48));
    EXPECT_EQ(receiver->results.size(), 1u);
}

TEST_F(ScanLoopTest, TheDecodedFrameIsSavedOnceAsPNG)
{
    reader->answer = found("x");
    auto path = m_folder / "barcode_1.jpg";
    capture->setCaptureToFilename(nsstr(path));
    capture->setDelegate(receiver);
    push(grey(64, 48));
    ASSERT_EQ(receiver->results.size(), 1u);
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8)) << "PNG data whatever the suffix";
    EXPECT_FALSE(capture->captureToFilename());

    std::filesystem::remove(path);
    restart();
    push(grey(64, 48));
    EXPECT_EQ(receiver->results.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the name is used once";
}

TEST_F(ScanLoopTest, TheDetectorReadsWhatTheReaderMisses)
{
    ci::QRDetectorScript::answerNextCalls({ { { "from the detector", { { 4, 4 }, { 20, 20 } } } } });
    capture->setAutoDecodeCharset(true);
    capture->setDelegate(receiver);
    push(grey(64, 48));
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results[0].text, "from the detector") << "no charset marker";
    EXPECT_EQ(receiver->results[0].format, ScanReaderFormat::QRCode);
    EXPECT_EQ(ScanCapture::scanBarcodeFormat(receiver->results[0]), 0);
    EXPECT_TRUE(receiver->results[0].rawBytes.empty());
    EXPECT_EQ(reader->flags, std::vector<bool> { true });
}

TEST_F(ScanLoopTest, TheScanRectangleCutsTheFrame)
{
    struct Case {
        const char* name;
        CGSize layer;
        CGRect rect;
        double rotation;
        std::optional<std::pair<size_t, size_t>> decoded;
    } cases[] = {
        { "empty: the whole frame", { 64, 48 }, {}, 0, std::pair<size_t, size_t> { 64, 48 } },
        { "the layer is the frame", { 64, 48 }, { { 8, 8 }, { 16, 20 } }, 0,
            std::pair<size_t, size_t> { 16, 20 } },
        { "a layer twice the frame", { 128, 96 }, { { 16, 16 }, { 32, 40 } }, 0,
            std::pair<size_t, size_t> { 16, 20 } },
        { "partly outside: the part inside", { 64, 48 }, { { 56, 40 }, { 16, 16 } }, 0,
            std::pair<size_t, size_t> { 8, 8 } },
        { "outside the frame: skipped", { 64, 48 }, { { 100, 100 }, { 10, 10 } }, 0, std::nullopt },
        { "no layer size yet: skipped", { 0, 0 }, { { 8, 8 }, { 16, 16 } }, 0, std::nullopt },
        { "turned frames", { 48, 64 }, {}, 90, std::pair<size_t, size_t> { 48, 64 } },
    };
    capture->setDelegate(receiver);
    for (const auto& c : cases) {
        capture->layer()->setFrame({ { 0, 0 }, c.layer });
        capture->setScanRect(c.rect);
        capture->setRotation(c.rotation);
        size_t before = reader->calls();
        push(grey(64, 48));
        if (c.decoded) {
            EXPECT_EQ(reader->calls(), before + 1) << c.name;
            EXPECT_EQ(reader->lastSize(), *c.decoded) << c.name;
        } else {
            EXPECT_EQ(reader->calls(), before) << c.name;
        }
    }
    EXPECT_TRUE(receiver->results.empty());
}

TEST_F(ScanLoopTest, StartAfterAHardStopWaitsForADelegate)
{
    capture->setDelegate(receiver);
    capture->hard_stop();
    EXPECT_FALSE(capture->running());
    capture->start();
    EXPECT_FALSE(capture->running());
    capture->setDelegate(nullptr);
    capture->start();
    EXPECT_FALSE(capture->running()) << "no delegate clears the hard stop";
    capture->setDelegate(receiver);
    EXPECT_TRUE(capture->running());
}

TEST_F(ScanLoopTest, TheCameraIsReadyOnce)
{
    capture->setDelegate(receiver);
    for (int i = 0; i < 3; ++i)
        push(grey(64, 48));
    EXPECT_TRUE(capture->cameraIsReady());
    EXPECT_EQ(receiver->readyCount, 1);
    EXPECT_EQ(reader->calls(), 3u);
}

TEST_F(ScanLoopTest, TheLibraryReaderFindsAnEANInAFrame)
{
    capture->setReader(nullptr); // back to the reading library
    ScanDecodeHints hints;
    hints.possibleFormats = { ScanReaderFormat::EAN13 };
    capture->setHints(hints);
    auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13)
                      .setMargin(10)
                      .encode("9780201379624", 300, 120);
    std::vector<uint8_t> bytes(320 * 240 * 4, 255);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) {
                uint8_t* p = bytes.data() + ((size_t(y) + 60) * 320 + size_t(x) + 10) * 4;
                p[0] = p[1] = p[2] = 0;
            }
    capture->setDelegate(receiver);
    push(CGImage::create(320, 240, std::move(bytes), ImageOpacity::Opaque));
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results[0].text, "9780201379624");
    EXPECT_EQ(ScanCapture::scanBarcodeFormat(receiver->results[0]), 1);
    EXPECT_EQ(receiver->results[0].resultPoints.size(), 4u);
}

TEST_F(ScanLoopTest, TheLayerOnScreenStartsAndStopsTheLoop)
{
    auto root = CALayer::layer();
    root->addSublayer(capture->layer());
    EXPECT_TRUE(capture->onScreen());
    EXPECT_TRUE(capture->running());
    capture->layer()->removeFromSuperlayer();
    EXPECT_FALSE(capture->onScreen());
    EXPECT_FALSE(capture->running());

    capture->order_skip();
    root->addSublayer(capture->layer());
    EXPECT_FALSE(capture->onScreen()) << "a skipped insertion";
    EXPECT_EQ(capture->orderInSkip(), 0);
    root->addSublayer(capture->layer());
}

TEST_F(ScanLoopTest, TheCameraChoiceFallsBackToTheDefault)
{
    auto png = m_folder / "camera.png";
    struct Case {
        const char* name;
        bool back, front;
        int32_t camera;
        AVCaptureDevicePosition chosen;
    } cases[] = {
        { "back", true, true, ScanCapture::back(), AVCaptureDevicePositionBack },
        { "front", true, true, ScanCapture::front(), AVCaptureDevicePositionFront },
        { "no back camera", false, true, ScanCapture::back(), AVCaptureDevicePositionFront },
        { "no front camera", true, false, ScanCapture::front(), AVCaptureDevicePositionBack },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, c.back ? png : ""));
        ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Front, c.front ? png : ""));
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        auto chooser = rt::make<ScanCapture>();
        chooser->setCamera(c.camera);
        auto device = chooser->device();
        ASSERT_TRUE(device) << c.name;
        EXPECT_EQ(device->position(), c.chosen) << c.name;
        EXPECT_EQ(chooser->hasFront(), c.back && c.front) << c.name;
        EXPECT_EQ(chooser->hasTorch(), c.chosen == AVCaptureDevicePositionBack) << c.name;
    }
}

} // namespace

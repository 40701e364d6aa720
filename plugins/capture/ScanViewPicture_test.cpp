// Stored pictures of the scan-frame overlay over a stand-in for the camera picture, with and
// without the page's colours, at the sizes where the square meets its limits; of a weex scan view
// waiting for its first start; and of a scan view showing a frame its camera was given. Drawn by the
// toolkit's renderer and found the way the test driver finds views (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1
// and look at them).
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/capture/PGBarcodeOverlayView.h"
#include "plugins/capture/PGBarcodeScanView.h"
#include "plugins/capture/ScanviewStyle.h"
#include "plugins/video/ViewPicture_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

class ScanViewPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        UIScreen::resetForTests();
        m_window = rt::make<UIWindow>();
        m_window->setFrame({ {}, { 1200, 2000 } });
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_window->setWindowHidden(true);
        m_window = nullptr;
        dsp::runUntilIdle();
        UIScreen::resetForTests();
        UIApplication::resetForTests();
    }

    // A host of `size` painted in four colour bands, standing for what the camera shows.
    rt::Ref<UIView> cameraStandIn(const char* identifier, CGSize size)
    {
        auto host = rt::make<UIView>(CGRect { {}, size });
        host->setAccessibilityIdentifier(identifier);
        const double bands[][3]
            = { { 0.9, 0.8, 0.3 }, { 0.3, 0.7, 0.9 }, { 0.8, 0.4, 0.6 }, { 0.5, 0.8, 0.5 } };
        for (int i = 0; i < 4; ++i) {
            auto band = rt::make<UIView>(CGRectMake(0, size.height / 4 * i, size.width, size.height / 4));
            band->setBackgroundColor(UIColor::colorWithRed(bands[i][0], bands[i][1], bands[i][2], 1));
            host->addSubview(band);
        }
        m_window->addSubview(host);
        return host;
    }

    rt::Ref<UIWindow> m_window;
};

TEST_F(ScanViewPictures, TheOverlayWithAndWithoutColoursAtItsLimits)
{
    struct Case {
        const char* identifier;
        CGSize size;
        bool coloured;
    };
    const Case cases[] = {
        { "scan-overlay-320x480", { 320, 480 }, false },
        { "scan-overlay-320x480-coloured", { 320, 480 }, true },
        { "scan-overlay-1200x2000", { 1200, 2000 }, false },
        { "scan-overlay-1200x2000-coloured", { 1200, 2000 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto host = cameraStandIn(c.identifier, c.size);
        auto overlay = PGBarcodeOverlayView::overlayWithFrame(host->bounds());
        if (c.coloured) {
            auto style = ScanviewStyle::styleWithDictionary(
                NSDictionary::dictionary({
                                             { nsstr("frameColor"), nsstr("#00ff00") },
                                             { nsstr("scanbarColor"), nsstr("#ffffff") },
                                         })
                    .get());
            overlay->setStyle(style);
        }
        host->addSubview(overlay);
        overlay->layoutIfNeeded();
        overlay->startScanline();
        zyltest::expectViewPicture(c.identifier);
        host->removeFromSuperview();
    }
}

TEST_F(ScanViewPictures, AWeexViewWaitingShowsItsBackground)
{
    auto view = PGWXBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    view->setAccessibilityIdentifier("scan-weex-waiting");
    auto background = UIColor::colorWithRed(0.2, 0.4, 0.6, 1);
    view->setPbackGroundColor(background);
    auto style = ScanviewStyle::style();
    style->setScanBackground(background);
    view->overlayView()->setStyle(style);
    m_window->addSubview(view);
    view->layoutIfNeeded();
    zyltest::expectViewPicture("scan-weex-waiting");
    view->removeFromSuperview();
}

TEST_F(ScanViewPictures, AScanViewShowsItsCameraUnderTheOverlay)
{
    dsp::VirtualClockScope clock;
    // The camera sees four bands and a dark target in the middle, 480 × 640 as a portrait frame.
    auto canvas = CGContext::makeBitmap(480, 640, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    const double bands[][3] = { { 0.9, 0.6, 0.2 }, { 0.2, 0.6, 0.9 }, { 0.9, 0.9, 0.9 }, { 0.3, 0.7, 0.3 } };
    for (int i = 0; i < 4; ++i) {
        canvas->setFillColor(CGColorCreateGenericRGB(bands[i][0], bands[i][1], bands[i][2], 1));
        canvas->fillRect(CGRectMake(0, 160 * i, 480, 160));
    }
    canvas->setFillColor(CGColorCreateGenericGray(0.1, 1));
    canvas->fillRect(CGRectMake(190, 270, 100, 100));
    auto folder = std::filesystem::temp_directory_path() / ("scan-view-picture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto file = (folder / "camera.png").string();
    ASSERT_TRUE(cg::writePNG(*canvas->makeImage(), file));
    av::CameraSource::setPacing(av::CameraPacing::Push);
    ASSERT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, file));
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);

    auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    view->setAccessibilityIdentifier("scan-view-camera");
    m_window->addSubview(view);
    view->layoutIfNeeded();
    view->pauseScan(); // the picture stays, and no line runs in it
    view->resumeScan();
    // A session reports running a moment before it takes the camera's frames: wait for the take.
    auto camera = av::CameraSource::camera(av::CameraPosition::Back);
    bool pushed = false;
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] {
        if (!pushed)
            pushed = camera->pushFrame();
        return pushed;
    }));
    dsp::runUntilIdle();
    zyltest::expectViewPicture("scan-view-camera");

    view->removeFromSuperview();
    view = nullptr;
    dsp::runUntilIdle();
    av::CameraSource::resetForTests();
    AVCaptureDevice::resetForTests();
    std::filesystem::remove_all(folder);
}

} // namespace

// Stored pictures of the scan-frame overlay over a stand-in for the camera picture, with and
// without the page's colours, at the sizes where the square meets its limits; and of a weex scan
// view waiting for its first start. Drawn by the toolkit's renderer and found the way the test
// driver finds views (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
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

} // namespace

// The scan views: what a result does (beep, vibration, the delegate), starting and pausing, the weex
// view that waits for its first start, orientation and layout.
#include "plugins/capture/PGBarcodeScanView.h"

#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class ScanViewListener final : public rt::Object, public PGBarcodeScanViewDelegate {
    RT_CLASS(ScanViewListener, rt::Object)
public:
    void captureResult(PGBarcodeScanView* view, const ScanResult& result) override
    {
        heard.push_back(result.text);
        // By the time the owner hears, the capture has stopped.
        runningWhenHeard = view->capture()->running();
    }
    std::vector<std::string> heard;
    bool runningWhenHeard { true };
};

} // namespace

RT_IMPLEMENT(ScanViewListener) { }

namespace {

const std::string kBeepFile = std::string(ZYL_SOURCE_DIR) + "/resources/QuendraApi.bundle/beep-beep.caf";

class ScanViewTest : public testing::Test {
protected:
    ScanViewTest()
    {
        UIApplication::resetForTests();
        av::clearSystemSoundPlays();
    }
    ~ScanViewTest() override
    {
        dsp::runUntilIdle();
        UIApplication::resetForTests();
        av::clearSystemSoundPlays();
    }

    static ScanResult qr(std::string text)
    {
        ScanResult result;
        result.text = std::move(text);
        result.format = ScanReaderFormat::QRCode;
        return result;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> m_page { rt::make<UIView>(CGRectMake(0, 0, 375, 667)) };
};

TEST_F(ScanViewTest, AResultStopsThenVibratesAndBeepsAsSetAndReachesTheDelegate)
{
    enum class Sound { NoneSet, Failed, Made };
    struct Case {
        bool vibrate;
        Sound sound;
        std::vector<bool> plays; // vibration (true) or beep (false), in order
    };
    const Case cases[] = {
        { false, Sound::NoneSet, {} },
        { true, Sound::NoneSet, { true } },
        { true, Sound::Failed, { true } },
        { false, Sound::Failed, {} },
        { false, Sound::Made, { false } },
        { true, Sound::Made, { true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vibrate " << c.vibrate << ", sound " << int(c.sound));
        av::clearSystemSoundPlays();
        auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
        auto listener = rt::make<ScanViewListener>();
        view->setDelegate(listener.get());
        view->setVibrate(c.vibrate);
        if (c.sound == Sound::Failed)
            view->setSoundToPlay(NSURL::fileURLWithPath("/nonexistent/beep.caf").get());
        if (c.sound == Sound::Made)
            view->setSoundToPlay(NSURL::fileURLWithPath(kBeepFile).get());
        EXPECT_EQ(view->beepSound() == PGBarcodeScanView::kFailedSound, c.sound == Sound::Failed);
        EXPECT_EQ(view->beepSound() == 0, c.sound == Sound::NoneSet);
        m_page->addSubview(view);
        ASSERT_TRUE(view->capture()->running());

        view->captureResult(view->capture().get(), qr("hello"));
        EXPECT_EQ(listener->heard, std::vector<std::string> { "hello" });
        EXPECT_FALSE(listener->runningWhenHeard);
        std::vector<bool> plays;
        for (const auto& play : av::systemSoundPlays()) {
            plays.push_back(play.vibration);
            if (!play.vibration) {
                EXPECT_EQ(play.file, kBeepFile);
            }
        }
        EXPECT_EQ(plays, c.plays);
        view->removeFromSuperview();
    }
}

TEST_F(ScanViewTest, SoundsAreMadeFromFileURLsOnlyAndDisposedWithTheView)
{
    auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    view->setSoundToPlay(NSURL::fileURLWithPath(kBeepFile).get());
    SystemSoundID beep = view->beepSound();
    ASSERT_NE(beep, 0u);
    ASSERT_NE(beep, PGBarcodeScanView::kFailedSound);
    ASSERT_TRUE(av::systemSoundFile(beep));
    // Not a file: nothing changes.
    view->setSoundToPlay(NSURL::URLWithString("https://example.com/beep.caf").get());
    view->setSoundToPlay(nullptr);
    EXPECT_EQ(view->beepSound(), beep);
    // A file that makes no sound: -1, and the sound before it is gone.
    view->setSoundToPlay(NSURL::fileURLWithPath("/nonexistent/beep.caf").get());
    EXPECT_EQ(view->beepSound(), PGBarcodeScanView::kFailedSound);
    EXPECT_FALSE(av::systemSoundFile(beep));

    view->setSoundToPlay(NSURL::fileURLWithPath(kBeepFile).get());
    beep = view->beepSound();
    ASSERT_TRUE(av::systemSoundFile(beep));
    view = nullptr;
    EXPECT_FALSE(av::systemSoundFile(beep));
}

TEST_F(ScanViewTest, WebViewScansOnceInASuperviewAndPausesAndResumes)
{
    auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_FALSE(view->scaning());
    EXPECT_TRUE(view->useVibrate());
    EXPECT_EQ(view->capture()->camera(), ScanCapture::back());
    auto line = view->overlayView()->scanLineLayer();
    // Made but not placed, the camera is off.
    EXPECT_FALSE(view->capture()->running());

    m_page->addSubview(view);
    EXPECT_EQ(view->capture()->delegate(), rt::Id(view));
    EXPECT_TRUE(view->capture()->running());
    EXPECT_TRUE(line->animationForKey(nsstr("animation")));

    view->pauseScan();
    dsp::runUntilIdle();
    EXPECT_FALSE(view->capture()->running());
    EXPECT_FALSE(view->needStartScan());
    EXPECT_FALSE(line->animationForKey(nsstr("animation")));

    view->resumeScan();
    EXPECT_TRUE(view->capture()->running());
    EXPECT_TRUE(line->animationForKey(nsstr("animation")));

    view->removeFromSuperview();
    dsp::runUntilIdle();
    EXPECT_FALSE(view->capture()->delegate());
    EXPECT_FALSE(view->capture()->running());
    EXPECT_FALSE(line->animationForKey(nsstr("animation")));

    // Released while scanning, the view leaves its camera off for good.
    m_page->addSubview(view);
    auto capture = view->capture();
    ASSERT_TRUE(capture->running());
    view = nullptr;
    m_page->subviews().front()->removeFromSuperview();
    dsp::runUntilIdle();
    EXPECT_FALSE(capture->running());
    capture->start();
    EXPECT_FALSE(capture->running());
}

TEST_F(ScanViewTest, WeexViewWithoutAutostartShowsItsBackgroundUntilItsFirstStart)
{
    auto view = PGWXBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    view->setPbackGroundColor(UIColor::blackColor());
    auto style = ScanviewStyle::style();
    style->setScanBackground(UIColor::blackColor());
    view->overlayView()->setStyle(style);
    EXPECT_FALSE(view->autostart());
    EXPECT_FALSE(view->scaning());

    m_page->addSubview(view);
    auto capture = view->capture();
    EXPECT_EQ(capture->delegate(), rt::Id(view));
    EXPECT_TRUE(capture->hardStop());
    EXPECT_FALSE(capture->running());
    EXPECT_TRUE(capture->layer()->isHidden());
    ASSERT_TRUE(view->backgroundColor());
    EXPECT_EQ(view->backgroundColor()->CGColor().rgba(), UIColor::blackColor()->CGColor().rgba());
    // Nothing starts it but resumeScan.
    capture->start();
    EXPECT_FALSE(capture->running());

    view->resumeScan();
    EXPECT_FALSE(capture->hardStop());
    EXPECT_TRUE(capture->running());
    EXPECT_FALSE(capture->layer()->isHidden());
    EXPECT_TRUE(view->autostart());
    EXPECT_EQ(style->scanBackground()->CGColor().alpha(), 0);

    // From then on it is a web view: a pause and a resume don't hide the preview again.
    view->pauseScan();
    view->resumeScan();
    EXPECT_TRUE(capture->running());
    EXPECT_FALSE(capture->layer()->isHidden());
    view->removeFromSuperview();

    auto autostart = PGWXBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    autostart->setAutostart(true);
    m_page->addSubview(autostart);
    EXPECT_TRUE(autostart->capture()->running());
    EXPECT_FALSE(autostart->capture()->layer()->isHidden());
    autostart->removeFromSuperview();
}

TEST_F(ScanViewTest, StatusBarOrientationTurnsTheFramesAndOtherValuesChangeNothing)
{
    auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(view->capture()->rotation(), 90); // portrait at creation
    struct Case {
        long orientation;
        double rotation;
    };
    const Case cases[] = { { 3, 0 }, { 0, 0 }, { 2, 270 }, { 9, 270 }, { 4, 180 }, { -1, 180 }, { 1, 90 } };
    auto app = UIApplication::sharedApplication();
    m_page->addSubview(view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        app->setStatusBarOrientation(static_cast<UIInterfaceOrientation>(c.orientation));
        // The view hears the device turn while it is in a superview.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "UIDeviceOrientationDidChangeNotification");
        EXPECT_EQ(view->capture()->rotation(), c.rotation);
    }
    view->removeFromSuperview();
    app->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    NSNotificationCenter::defaultCenter()->postNotificationName("UIDeviceOrientationDidChangeNotification");
    EXPECT_EQ(view->capture()->rotation(), 90);
}

TEST_F(ScanViewTest, LayoutCoversTheViewAndDecodesALittleMoreThanTheSquare)
{
    auto view = PGBarcodeScanView::viewWithFrame(CGRectMake(0, 0, 320, 480));
    m_page->addSubview(view);
    view->pauseScan();
    view->setFrame(CGRectMake(0, 0, 1200, 2000));
    view->layoutIfNeeded();
    auto preview = view->capture()->layer();
    EXPECT_EQ(preview->frame(), CGRectMake(0, 0, 1200, 2000)); // scaled by 5, still the view
    EXPECT_EQ(view->overlayView()->frame(), CGRectMake(0, 0, 1200, 2000));
    EXPECT_EQ(view->capture()->scanRect(), CGRectMake(275, 675, 650, 650));
    // The page's layout hook restarts the line.
    EXPECT_FALSE(view->needStartScan());
    EXPECT_TRUE(view->overlayView()->scanLineLayer()->animationForKey(nsstr("animation")));
    view->onLayout_();
    EXPECT_TRUE(view->needStartScan());

    // Sizes a page may send that describe no view lay out without harm.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (CGRect frame :
        { CGRectMake(0, 0, nan, 480), CGRectMake(0, 0, 1e308, 1e308), CGRectMake(0, 0, -10, -10) }) {
        view->setFrame(frame);
        view->layoutIfNeeded();
        CGRect scan = view->capture()->scanRect();
        EXPECT_FALSE(std::isnan(scan.size.width));
        EXPECT_LE(scan.size.width, 650);
    }
    view->removeFromSuperview();
}

} // namespace

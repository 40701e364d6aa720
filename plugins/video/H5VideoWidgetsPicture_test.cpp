// Stored pictures of the player's overlay and indicators, drawn by the toolkit's renderer over a
// grey stand-in for the video and found the way the test driver finds views (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5VideoBrightnessView.h"
#include "plugins/video/H5VideoPlayOverlayView.h"
#include "plugins/video/H5VideoVolumeView.h"
#include "plugins/video/ViewPicture_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class WidgetPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSBundle::setMainBundlePath(std::string(ZYL_SOURCE_DIR) + "/resources");
        JZLocalizable::setTables(nullptr, nullptr);
        AVAudioSession::sharedInstance()->reset();
        UIScreen::resetForTests();
        m_window = rt::make<UIWindow>();
        m_window->setFrame({ {}, { 375, 812 } });
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_window = nullptr;
        AVAudioSession::sharedInstance()->reset();
        UIScreen::resetForTests();
        JZLocalizable::useBundleTables();
        NSBundle::setMainBundlePath("");
    }

    // A grey rectangle standing for the playing video, in the window.
    rt::Ref<UIView> videoStandIn(const char* identifier, CGSize size)
    {
        auto host = rt::make<UIView>(CGRect { { 0, 100 }, size });
        host->setBackgroundColor(UIColor::colorWithWhite(0.4, 1));
        host->setAccessibilityIdentifier(identifier);
        m_window->addSubview(host);
        return host;
    }

    rt::Ref<UIWindow> m_window;
};

} // namespace

TEST_F(WidgetPictures, TheSeekPreviewAndTheReplayView)
{
    struct Case {
        const char* identifier;
        std::function<void(H5VideoPlayOverlayView&)> show;
    };
    const Case cases[] = {
        { "video-seek-preview",
            [](H5VideoPlayOverlayView& overlay) {
                overlay.initProgressViewWithText("00:00/01:40");
                overlay.updateProgress("00:12/01:40");
            } },
        { "video-replay", [](H5VideoPlayOverlayView& overlay) { overlay.initRepeatViewWithText("01:40"); } },
    };
    for (const auto& c : cases) {
        auto host = videoStandIn(c.identifier, { 320, 180 });
        auto overlay = rt::make<H5VideoPlayOverlayView>();
        host->addSubview(overlay);
        UIViewMakeConstraints(*overlay, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
        c.show(*overlay);
        zyltest::expectViewPicture(c.identifier);
        host->removeFromSuperview();
    }
}

TEST_F(WidgetPictures, BothIndicatorsAtSetLevels)
{
    struct Case {
        const char* identifier;
        rt::Ref<UIView> indicator;
        std::function<void()> set;
    };
    auto volume = rt::make<H5VideoVolumeView>();
    auto brightness = rt::make<H5VideoBrightnessView>();
    const Case cases[] = {
        { "video-volume-half", volume, [&] { volume->setVolume(0.5); } },
        { "video-volume-silent", volume, [&] { volume->setVolume(0); } },
        { "video-brightness-most", brightness, [] { UIScreen::mainScreen()->setBrightness(0.8); } },
        { "video-brightness-least", brightness, [] { UIScreen::mainScreen()->setBrightness(0.01); } },
    };
    for (const auto& c : cases) {
        auto host = videoStandIn(c.identifier, { 200, 200 });
        host->addSubview(c.indicator);
        UIViewMakeConstraints(*c.indicator, [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.width().equalTo(155);
            make.height().equalTo(155);
        });
        c.set();
        // As it shows at the change, before its fade.
        UIView::performWithoutAnimation([&] { c.indicator->setAlpha(1); });
        zyltest::expectViewPicture(c.identifier);
        c.indicator->removeFromSuperview();
        host->removeFromSuperview();
    }
}

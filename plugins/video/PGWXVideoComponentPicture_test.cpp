// Stored pictures of a weex page's player with a cover (a red badge over the picture), found with
// the toolkit's driver: in the page between two bars, and turned to landscape full screen in the
// window (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "plugins/video/PGWXVideoComponent.h"

#include "platform/base/NSBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPageFixture_test.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/ViewPicture_test.h"

#include <chrono>

namespace {

// A root controller that keeps the interface upright, as an application configured for portrait:
// the player turns by itself in full screen.
class WXVideoPortraitController final : public UIViewController {
    RT_CLASS(WXVideoPortraitController, UIViewController)
public:
    unsigned long supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::Portrait; }
};

} // namespace

RT_IMPLEMENT(WXVideoPortraitController) { }

namespace {

class WXVideoPictures : public WXPageFixture {
protected:
    WXVideoPictures()
        : WXPageFixture("wxvideo-pictures")
    {
        UIApplication::resetForTests();
        // The controls' images come from the application's resources, as in the shell.
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::setTables(nullptr, nullptr);
        JZKivBridge::setSupportOrientation(2);
        JZKivBridge::setTempOrientation(0);
        m_window = rt::make<UIWindow>();
        m_window->setRootViewController(rt::make<WXVideoPortraitController>());
        m_window->makeKeyAndVisible();
        m_page = makePage(R"JS(
            weex.createElement('div', { styles: { left: 0, top: 0, width: 375, height: 40, backgroundColor: '#00ff00' } });
            var player = weex.createElement('video', { styles: { left: 20, top: 60, width: 320, height: 180 },
                attributes: { title: 'Weex' } });
            weex.createElement('div', { styles: { left: 0, top: 260, width: 375, height: 40, backgroundColor: '#0000ff' } });
            var cover = weex.createElement('u-scalable', { parent: player });
            weex.createElement('div', { parent: cover,
                styles: { left: 10, top: 10, width: 60, height: 30, backgroundColor: '#ff0000' } });
        )JS");
        auto root = m_page->instance()->componentManager()->rootView();
        root->setFrame({ {}, { 375, 400 } });
        root->setAccessibilityIdentifier("weex-video-page");
        m_window->rootViewController()->view()->addSubview(root);
        m_page->run();
        dsp::runUntilIdle();
    }
    ~WXVideoPictures() override
    {
        m_page->close();
        m_page = nullptr;
        dsp::runUntilIdle();
        m_window->setWindowHidden(true);
        m_window = nullptr;
        UIApplication::resetForTests();
        UIDevice::resetForTests();
        JZKivBridge::setSupportOrientation(2);
        JZKivBridge::setTempOrientation(0);
        JZKivBridge::setDeviceInterfaceOrientation(0);
        JZLocalizable::useBundleTables();
        NSBundle::setMainBundlePath("");
    }

    dsp::VirtualClockScope m_clock;
    FakeMediaEngine::MakerScope m_fakes;
    rt::Ref<UIWindow> m_window;
};

TEST_F(WXVideoPictures, ThePlayerAndItsCoverInThePage)
{
    zyltest::expectViewPicture("weex-video-page");
}

TEST_F(WXVideoPictures, ThePlayerAndItsCoverTurnedToFullScreen)
{
    m_page->page().runScript("player.requestFullScreen({ direction: -90 });", "test", 1);
    dsp::advance(std::chrono::seconds(1));
    m_window->setAccessibilityIdentifier("weex-video-full-screen");
    zyltest::expectViewPicture("weex-video-full-screen");
    m_page->page().runScript("player.exitFullScreen();", "test", 1);
    dsp::advance(std::chrono::seconds(1));
}

} // namespace

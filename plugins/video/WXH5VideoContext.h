// One weex video player between the weex video component and its view: the context owns a clear
// container that the component shows as its own view in the page, makes the player view inside it
// at the first sizing, keeps the view the container's size, and hands every event of the player to
// the component (which keeps the page's registrations). The component also hears at once when
// full screen begins and ends, to size what it laid over the video.
//
// Leaving full screen, the container goes back among its siblings at the place it had when full
// screen began (or keeps its place, for a player that was never in full screen).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/H5VideoContextBase.h"
#include "plugins/video/H5VideoPlaySetting.h"
#include "plugins/video/WXH5VideoDelegates.h"
#include "plugins/video/WXH5VideoPlayView.h"

class WXH5VideoContext final : public H5VideoContextBase, public WXH5VideoPlayViewDelegate {
    RT_CLASS(WXH5VideoContext, H5VideoContextBase)
public:
    WXH5VideoContext();
    ~WXH5VideoContext() override;

    // initWithFrame: — the context and its empty container; the rectangle is not used.
    static rt::Ref<WXH5VideoContext> initWithFrame(CGRect frame);
    // creatFrame:withSetting:withStyles: — sizes the container and the view; the first call makes
    // the view from `setting` and puts it into the container. Later settings are not used.
    void creatFrame(
        CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles);
    // The view's tear-down; the container stays where it is (it is the component's).
    void destroy();

    // WXH5VideoPlayViewDelegate
    void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) override;
    void playerViewEnterFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation) override;
    long playerViewExitFullScreen(H5VideoPlayView*) override;
    void playerViewExitFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation) override;
    void clickEvent() override;

    // Every event goes to the component's sendEvent:withParams:.
    void sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params) override;

    const rt::Ref<WXH5VideoPlayView>& videoPlayView() const { return m_videoPlayView; }
    // The container: the component's view in the page.
    const rt::Ref<UIView>& tVideoPlayView() const { return m_tVideoPlayView; }

private:
    WXH5VideoContextDelegate* owner() const;

    rt::Ref<WXH5VideoPlayView> m_videoPlayView;
    rt::Ref<UIView> m_tVideoPlayView;
    // The container's place among its siblings when full screen began; -1 outside full screen.
    long m_containerIndex { -1 };
};

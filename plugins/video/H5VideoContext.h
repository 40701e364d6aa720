// One page video player between the plug-in and its view: it makes the view and a clear container
// around it, places the container in the page or wraps it around a view the window plug-in placed,
// keeps the view's frame the container's size, records which page callback hears which event, and
// turns the view's reports into page events.
//
// Events reach the plug-in only when a listener is registered for their name (a later registration
// replays nothing).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/H5VideoContextBase.h"
#include "plugins/video/H5VideoDelegates.h"
#include "plugins/video/H5VideoPlaySetting.h"

class H5VideoContext final : public H5VideoContextBase, public H5VideoPlayViewDelegate {
    RT_CLASS(H5VideoContext, H5VideoContextBase)
public:
    H5VideoContext() = default;
    ~H5VideoContext() override;

    // initWithFrame:withSetting:withStyles:
    static rt::Ref<H5VideoContext> initWithFrame(
        CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles);

    void setHostedView(const rt::Ref<UIView>& parent);
    void setFrame(CGRect frame);
    void setHidden(bool hidden);
    void destroy();
    // setListener:forEvt:forWebviewId:
    void setListener(const rt::Ref<NSString>& callbackId, const rt::Ref<NSString>& event,
        const rt::Ref<NSString>& webviewId);

    // H5VideoPlayViewDelegate
    void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) override;
    void playerViewExitFullScreen(H5VideoPlayView*) override;
    void onLayout_(H5VideoPlayView*) override;
    void sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params) override;

    const rt::Ref<H5VideoPlayView>& videoPlayView() const { return m_videoPlayView; }
    const rt::Ref<UIView>& hostedView() const { return m_hostedView; }
    CGRect hostedFrame() const { return m_hostedFrame; }
    bool isfist() const { return m_isfist; }
    rt::Ref<NSDictionary> listeners() const { return m_listeners; }

private:
    void fitViewToContainer();

    rt::Ref<NSMutableDictionary> m_listeners;
    rt::Ref<H5VideoPlayView> m_videoPlayView;
    rt::Ref<UIView> m_hostedView;
    CGRect m_hostedFrame {};
    bool m_isfist { false };
};

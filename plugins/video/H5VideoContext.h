// One page video player between the plug-in and its view: it makes the view and a clear container
// around it, places the container in the page or wraps it around a view the window plug-in placed,
// keeps the view's frame the container's size, records which page callback hears which event, and
// turns the view's reports into page events.
//
// Events reach the plug-in one main run-loop turn after the view raised them, in the order raised,
// and only when a listener is registered for their name (a later registration replays nothing).
// "timeupdate" never reports a current time above a known total.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/H5VideoDelegates.h"
#include "plugins/video/H5VideoPlaySetting.h"

class H5VideoContext final : public rt::Object, public H5VideoPlayViewDelegate {
    RT_CLASS(H5VideoContext, rt::Object)
public:
    H5VideoContext() = default;
    ~H5VideoContext() override;

    // initWithFrame:withSetting:withStyles:
    static rt::Ref<H5VideoContext> initWithFrame(
        CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles);

    void setHostedView(const rt::Ref<UIView>& parent);
    void setFrame(CGRect frame);
    void setHidden(bool hidden);
    void hideStatusBar();
    void showStatusBar();
    void destroy();
    // setListener:forEvt:forWebviewId:
    void setListener(const rt::Ref<NSString>& callbackId, const rt::Ref<NSString>& event,
        const rt::Ref<NSString>& webviewId);

    // H5VideoPlayViewDelegate
    void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) override;
    void playerViewExitFullScreen(H5VideoPlayView*) override;
    void onLayout_(H5VideoPlayView*) override;
    void playerViewPlay(H5VideoPlayView*) override { sendPlayEvt(); }
    void playerViewPause(H5VideoPlayView*) override { sendPauseEvt(); }
    void playerViewEnded(H5VideoPlayView*) override { sendEndedEvt(); }
    void playerViewPlayerError(H5VideoPlayView*, const NSError*) override { sendErrorEvt(); }
    void playerViewTimeUpdate(H5VideoPlayView*, float current, float total) override
    {
        sendTimeupdateEvtWithCurrentTime(current, total);
    }
    void playerViewBuffering(H5VideoPlayView*) override { sendWaitingEvt(); }
    void clickFullScreenEvent(rt::Ref<NSDictionary> payload) override;
    void controlstoggleEvent(rt::Ref<NSDictionary> payload) override;

    void sendPlayEvt();
    void sendPauseEvt();
    void sendEndedEvt();
    void sendWaitingEvt();
    void sendErrorEvt();
    void sendTimeupdateEvtWithCurrentTime(float current, float total);
    void sendFullscreenchangeEvtWithStatus(bool fullScreen, long interfaceOrientation);
    // Schedules sendWithPayload: for a later main run-loop turn.
    void asyncSendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params);
    // [event] or [event, payload].
    void sendWithPayload(NSArray* packed);
    void sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params);

    const rt::Ref<H5VideoPlayView>& videoPlayView() const { return m_videoPlayView; }
    const rt::Ref<UIView>& hostedView() const { return m_hostedView; }
    CGRect hostedFrame() const { return m_hostedFrame; }
    float curretTime() const { return m_curretTime; }
    bool fullScreen() const { return m_fullScreen; }
    bool isfist() const { return m_isfist; }
    rt::Ref<NSDictionary> listeners() const { return m_listeners; }

    rt::Ref<NSString> uid;
    rt::Ref<NSString> userId;
    rt::Ref<NSString> webviewId;
    // Held weakly: the plug-in (an rt::Object that takes H5VideoContextDelegate).
    rt::Weak<rt::Object> delegate;

private:
    void fitViewToContainer();

    rt::Ref<NSMutableDictionary> m_listeners;
    rt::Ref<H5VideoPlayView> m_videoPlayView;
    rt::Ref<UIView> m_hostedView;
    CGRect m_hostedFrame {};
    float m_curretTime { 0 };
    bool m_fullScreen { false };
    bool m_isfist { false };
};

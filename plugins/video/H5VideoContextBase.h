// What the web and the weex player contexts share: the view's reports turned into named events
// with their payloads, each delivered one main run-loop turn after the view raised it, in the order
// raised; the engine's full-screen switch; and the status bar while in full screen. Where an event
// goes (`sendEvt`) is each kind of context's own.
//
// "timeupdate" never reports a current time above a known total.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "plugins/video/H5VideoDelegates.h"

class H5VideoContextBase : public rt::Object, public virtual H5VideoPlayerReports {
    RT_CLASS(H5VideoContextBase, rt::Object)
public:
    H5VideoContextBase() = default;

    void hideStatusBar();
    void showStatusBar();

    // The view's reports.
    void playerViewPlay(H5VideoPlayView*) override { sendPlayEvt(); }
    void playerViewPause(H5VideoPlayView*) override { sendPauseEvt(); }
    void playerViewEnded(H5VideoPlayView*) override { sendEndedEvt(); }
    void playerViewPlayerError(H5VideoPlayView*, const NSError* error) override { sendErrorEvt(error); }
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
    // "error" with {"detail": {"code", "message"}} from `error` (-99 and a general text without).
    void sendErrorEvt(const NSError* error = nullptr);
    void sendTimeupdateEvtWithCurrentTime(float current, float total);
    void sendFullscreenchangeEvtWithStatus(bool fullScreen, long interfaceOrientation);
    // Schedules sendWithPayload: for a later main run-loop turn.
    void asyncSendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params);
    // [event] or [event, payload].
    void sendWithPayload(NSArray* packed);
    // Delivers one event now; `params` may be nothing.
    virtual void sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params) = 0;

    float curretTime() const { return m_curretTime; }
    bool fullScreen() const { return m_fullScreen; }

    rt::Ref<NSString> uid;
    rt::Ref<NSString> userId;
    rt::Ref<NSString> webviewId;
    // Held weakly: the owner (an rt::Object that takes the kind's context delegate).
    rt::Weak<rt::Object> delegate;

protected:
    // After the view turned to full screen: the engine fills the screen and the page hears it.
    void enterFullScreen(long interfaceOrientation);
    // The engine leaves full screen, when this context took it there.
    void leaveEngineFullScreen();

private:
    float m_curretTime { 0 };
    bool m_fullScreen { false };
};

// The messages by which a player view reports to its context, and a context to its owner (the web
// plug-in or the weex component). Both sides are held weakly; a message that a delegate does not
// take is answered by the default here, which does nothing.
//
// The web and the weex player share one view and one set of reports; they differ in how full
// screen is announced (the weex context hears it twice, at once and after the turn, and answers
// where the container goes back) and in the web context's layout message.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"

class H5VideoPlayView;

// The reports every player context takes, whatever kind of page it serves.
class H5VideoPlayerReports {
public:
    virtual ~H5VideoPlayerReports() = default;

    virtual void playerViewPlay(H5VideoPlayView*) { }
    virtual void playerViewPause(H5VideoPlayView*) { }
    virtual void playerViewEnded(H5VideoPlayView*) { }
    // playerView:playerError: — `error` may be nothing (an engine failure).
    virtual void playerViewPlayerError(H5VideoPlayView*, const NSError*) { }
    // playerView:timeUpdate:total:
    virtual void playerViewTimeUpdate(H5VideoPlayView*, float, float) { }
    virtual void playerViewBuffering(H5VideoPlayView*) { }
    virtual void clickFullScreenEvent(rt::Ref<NSDictionary>) { }
    virtual void controlstoggleEvent(rt::Ref<NSDictionary>) { }
};

// The web page's player context.
class H5VideoPlayViewDelegate : public virtual H5VideoPlayerReports {
public:
    // After the view turned to full screen, with the interface orientation it turned to.
    virtual void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) = 0;
    // At the end of the view's way back from full screen.
    virtual void playerViewExitFullScreen(H5VideoPlayView*) = 0;
    // At each layout of the view.
    virtual void onLayout_(H5VideoPlayView*) = 0;
};

class H5VideoContextDelegate {
public:
    virtual ~H5VideoContextDelegate() = default;
    // sendEvent:toJsCallback:withParams:inWebview: — `params` may be nothing.
    virtual void sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSString>& callbackId,
        const rt::Ref<NSDictionary>& params, const rt::Ref<NSString>& webviewId)
        = 0;
};

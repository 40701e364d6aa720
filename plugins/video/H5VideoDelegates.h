// The messages by which a player view reports to its context, and a context to the plug-in. Both
// sides are held weakly; a message that a delegate does not take is answered by the default here,
// which does nothing.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"

class H5VideoPlayView;

class H5VideoPlayViewDelegate {
public:
    virtual ~H5VideoPlayViewDelegate() = default;

    // After the view turned to full screen, with the interface orientation it turned to.
    virtual void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) = 0;
    // At the end of the view's way back from full screen.
    virtual void playerViewExitFullScreen(H5VideoPlayView*) = 0;
    // At each layout of the view.
    virtual void onLayout_(H5VideoPlayView*) = 0;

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

class H5VideoContextDelegate {
public:
    virtual ~H5VideoContextDelegate() = default;
    // sendEvent:toJsCallback:withParams:inWebview: — `params` may be nothing.
    virtual void sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSString>& callbackId,
        const rt::Ref<NSDictionary>& params, const rt::Ref<NSString>& webviewId)
        = 0;
};

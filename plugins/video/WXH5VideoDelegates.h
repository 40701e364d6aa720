// The messages between a weex page's player view, its context and the weex video component.
//
// Entering full screen is announced twice: at once (NoDelay), so that the component can size what
// it laid over the video to the screen before the turn, and after the turn. Leaving it, the
// context takes the view back and answers the index at which the view's container returns into
// its parent; the NoDelay message after the turn back lets the component restore its cover.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "plugins/video/H5VideoDelegates.h"

class WXH5VideoPlayViewDelegate : public virtual H5VideoPlayerReports {
public:
    // playerViewEnterFullScreen:interfaceOrientation: — after the view turned.
    virtual void playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation) = 0;
    // playerViewEnterFullScreenNoDelay:interfaceOrientation: — before the turn, with its target.
    virtual void playerViewEnterFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation) = 0;
    // playerViewExitFullScreen: — the view is back in its container; the answer is the index at
    // which the container goes back into its parent.
    virtual long playerViewExitFullScreen(H5VideoPlayView*) = 0;
    // playerViewExitFullScreenNoDelay:interfaceOrientation: — after the turn back was started.
    virtual void playerViewExitFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation) = 0;
    // A tap on the player ("click"), heard before the tap's own steps.
    virtual void clickEvent() { }
};

// What the weex component hears from its player context; every message is optional.
class WXH5VideoContextDelegate {
public:
    virtual ~WXH5VideoContextDelegate() = default;
    // sendEvent:withParams: — every event of the player, by name; `params` may be nothing.
    virtual void sendEvent(const rt::Ref<NSString>&, const rt::Ref<NSDictionary>&) { }
    // videoPlayerEnterFullScreen: — the player is about to fill the screen in this orientation.
    virtual void videoPlayerEnterFullScreen(long) { }
    // videoPlayerExitFullScreen: — the player is on its way back into the page.
    virtual void videoPlayerExitFullScreen(long) { }
};

// The plug-in through which pages place native video players over the page and drive them (feature
// "Video"). Every script method takes the player id (uid, the page's text) first; only
// getVideoPlayerById answers, and an unregistered id, or arguments of the wrong kind, do nothing.
//
// The registry maps uid to player context and is locked: getVideoPlayerById may be called off the
// main thread. A second VideoPlayer under a registered uid closes the earlier player. Closing a
// player (VideoPlayer_close, or the close of the frame it belongs to) takes its view out where it is
// hosted: the frame its parent names, and the window manager's keeping.
//
// Frame membership: a player belongs to the frame whose page made it, and to the frame the window
// plug-in appended it to (its view's parent). Hiding such a frame pauses its playing players, showing
// it again resumes them.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Declare.h"
#include "plugins/video/H5VideoContext.h"
#include "plugins/video/H5VideoDelegates.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class H5VideoPlayView;

class PGVideo final : public PGPlugin, public H5VideoContextDelegate {
    RT_CLASS(PGVideo, PGPlugin)
public:
    PGVideo() = default;
    ~PGVideo() override;

    // Script methods.
    void VideoPlayer(PGMethod*);
    void VideoPlayer_play(PGMethod*);
    void VideoPlayer_pause(PGMethod*);
    void VideoPlayer_stop(PGMethod*);
    void VideoPlayer_close(PGMethod*);
    void VideoPlayer_show(PGMethod*);
    void VideoPlayer_hide(PGMethod*);
    void VideoPlayer_showStatusBar(PGMethod*);
    void VideoPlayer_hideStatusBar(PGMethod*);
    void VideoPlayer_seek(PGMethod*);
    void VideoPlayer_playbackRate(PGMethod*);
    void VideoPlayer_sendDanmu(PGMethod*);
    void VideoPlayer_requestFullScreen(PGMethod*);
    void VideoPlayer_exitFullScreen(PGMethod*);
    void VideoPlayer_setOptions(PGMethod*);
    void VideoPlayer_addEventListener(PGMethod*);
    void resize(PGMethod*);
    rt::Ref<NSData> getVideoPlayerById(PGMethod*);

    // Native-view provider.
    rt::Id __getNativeViewById(rt::Id uid);
    void __setNativeView(rt::Id view, rt::Id style);

    // Frame hooks.
    void onAppFrameWillClose(QNDCoreAppFrame*);
    void onAppFrameDidHidden(QNDCoreAppFrame*);
    void onAppFrameDidShow(QNDCoreAppFrame*);

    // Whether a media or poster address has a scheme other than "file" (such as "https"): those
    // go to the engine as they are, never through page paths.
    static bool isOtherSchemeAddress(std::string_view text);

    // The first player whose name equals `name` in any letter case. On the main thread only: a
    // context held elsewhere may be the last reference when the page closes the player.
    rt::Ref<H5VideoContext> __getVideoContextByName(std::string_view name);
    void __sendDanmu(const rt::Object* comment, std::string_view uid);
    void clearDanmuForUid(std::string_view uid);
    void enumerateVideoContext(const std::function<void(H5VideoContext*)>& each, QNDCoreAppFrame* frame);

    // H5VideoContextDelegate
    void sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSString>& callbackId,
        const rt::Ref<NSDictionary>& params, const rt::Ref<NSString>& webviewId) override;

    // Test side: the context under a uid, and every registered uid in registry order.
    rt::Ref<H5VideoContext> contextForUid(std::string_view uid) const;
    std::vector<std::string> uids() const;

private:
    rt::Ref<H5VideoContext> contextOf(PGMethod*) const;
    // Takes the player's view out of the frame that hosts it and out of the window manager.
    void takeOutOfHost(H5VideoContext&);
    // A page path as a system path; addresses of other schemes stay as they are.
    rt::Ref<NSString> sysPath(const NSString* path);
    // The address for the page's `src` (nothing: none) as the calling page names it; the text as
    // given and why it cannot play go into `setting`.
    rt::Ref<NSString> resolveSource(H5VideoPlaySetting& setting, const NSString* text);
    static bool belongsTo(H5VideoContext&, QNDCoreAppFrame*);
    // The uid and name of the first player named `name` (any letter case), read under the lock;
    // nothing when none is. Any thread: no reference to a player leaves the lock.
    std::pair<rt::Ref<NSString>, rt::Ref<NSString>> idsOfPlayerNamed(std::string_view name) const;

    mutable std::mutex m_lock;
    // allVideoPlayer, in the order of registration.
    std::vector<std::pair<std::string, rt::Ref<H5VideoContext>>> m_allVideoPlayer;
};

// The video player as a component of weex pages (type "video"): it reads the page's camel-case
// attributes into a WXH5VideoPlaySetting, keeps one weex player context whose container is the
// component's view, lays a "u-scalable" child over the video as a cover (sized to the screen in
// full screen), and hands the player's events to the page, only those the page listens to.
//
// Pages call the ten exported methods on the element: play, pause, stop, playbackRate(rate),
// seek(seconds), sendDanmu(comment), requestFullScreen({direction}), exitFullScreen, hideStatusBar,
// showStatusBar. They act on the player view and do nothing before it exists. Main thread only.
#pragma once

#include "platform/kivbase/WXComponent.h"
#include "plugins/video/WXH5VideoContext.h"
#include "plugins/video/WXH5VideoPlaySetting.h"

class PGWXVideoComponent final : public WXComponent, public WXH5VideoContextDelegate {
    RT_CLASS(PGWXVideoComponent, WXComponent)
public:
    PGWXVideoComponent() = default;
    ~PGWXVideoComponent() override;

    // Hooks.
    rt::Ref<WXComponent> initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
        rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> weexInstance) override;
    rt::Ref<UIView> loadView() override;
    void viewDidLoad() override;
    void layoutDidFinish() override;
    void insertSubview(WXComponent* subcomponent, long index) override;
    void updateAttributes(rt::Ref<NSDictionary> attributes) override;

    // Exported methods.
    void play();
    void pause();
    void stop();
    void playbackRate(rt::Id rate);
    void seek(rt::Id seconds);
    void sendDanmu(rt::Id comment);
    void requestFullScreen(rt::Id options);
    void exitFullScreen();
    void hideStatusBar();
    void showStatusBar();

    // Makes the settings (from the creation attributes) and the context; answers the context.
    rt::Ref<WXH5VideoContext> VideoPlayer();
    // A page path beginning with "/", "_doc", "../" or "./" (or a file URL) that the path policy
    // lets through and that names an existing regular file becomes that file's URL text; anything
    // else comes back unchanged.
    static rt::Ref<NSString> convertVideoUrlString(const NSString* text);
    // The player's address for the page's `src` (nothing: none), resolved as H5VideoSource says
    // for a weex page; the text as given and why it cannot play go into `setting`.
    static rt::Ref<NSString> resolveSource(H5VideoPlaySetting& setting, const NSString* text);
    // A poster page path as a system path, relative ones against the application's www folder;
    // addresses of other schemes stay as they are.
    static rt::Ref<NSString> posterPath(const NSString* text);
    // Applies changed attributes, in the dictionary's order ("src" and "poster" converted as at
    // creation, "direction" read as at creation, "danmuList" sent comment by comment).
    void setOptions(rt::Ref<NSDictionary> options);
    // Empties the comments waiting to be shown.
    void clearDanmuForUid();
    // Sizes the cover to the screen turned to `interfaceOrientation` when entering, back to its
    // recorded size when leaving.
    void fullscreenchange(bool entering, long interfaceOrientation);

    // WXH5VideoContextDelegate
    void sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params) override;
    void videoPlayerEnterFullScreen(long interfaceOrientation) override;
    void videoPlayerExitFullScreen(long interfaceOrientation) override;

    const rt::Ref<WXH5VideoPlaySetting>& setting() const { return m_setting; }
    const rt::Ref<WXH5VideoContext>& videoContext() const { return m_videoContext; }
    rt::Ref<WXComponent> subCoverView() const { return m_subCoverView.lock(); }
    CGSize initViewSize() const { return m_initViewSize; }
    // Whether the page listens to the event (one of the ten names).
    bool listensTo(std::string_view eventName) const;

protected:
    void dealloc() override;

private:
    bool* eventFlag(std::string_view eventName) override;
    void sendDanmuComment(const rt::Object* comment);
    // The context's player view, or nothing before it exists.
    rt::Ref<WXH5VideoPlayView> playerView() const;

    rt::Ref<WXH5VideoPlaySetting> m_setting;
    bool m_isplay { false };
    bool m_ispause { false };
    bool m_isended { false };
    bool m_istimeupdate { false };
    bool m_isfullscreenchange { false };
    bool m_iswaiting { false };
    bool m_iserror { false };
    bool m_fullscreenclick { false };
    bool m_controlstoggle { false };
    bool m_click { false };
    CGSize m_initViewSize {};
    rt::Ref<NSDictionary> m_pattributes;
    rt::Ref<WXH5VideoContext> m_videoContext;
    rt::Weak<WXComponent> m_subCoverView;
    // The cover came before the first layout pass: its size to return to is the one that pass gives.
    bool m_coverSizeAwaitsLayout { false };
    bool m_laidOut { false };
};

// The native player a page's video player shows: one media engine at a time under the player's own
// controls. It builds the engine's options from the settings, follows the engine's notifications,
// samples the position four times a second while playing, and reports play, pause, end, errors,
// buffering and position to its delegate (the player context).
//
// Ownership and lifetime: the view owns its engine, its sampler and its controls. It observes the
// audio session's output volume once, and only the current engine's notifications; `destroy`
// removes every observation and scheduled call, and a seek still waiting for playback is dropped
// with the view (the waiting seek holds the view weakly).
//
// Timing: the bars hide 8.0 s after they were shown; a looping clip restarts 1.0 s after its end;
// a waiting seek and the comments waiting for play are applied one main-queue turn later.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/mediaengine/MediaEngine.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5DanmakuManager.h"
#include "plugins/video/H5DanmuSwitchView.h"
#include "plugins/video/H5SwitchButton.h"
#include "plugins/video/H5UIDirectionGestureRecognizer.h"
#include "plugins/video/H5VideoDelegates.h"
#include "plugins/video/H5VideoPlayOverlayView.h"
#include "plugins/video/H5VideoPlaySetting.h"
#include "plugins/video/WXH5VideoDelegates.h"
#include "plugins/video/WXH5VideoWidgets.h"

#include <functional>
#include <optional>
#include <string>

class ProgressHUD;

class H5VideoPlayView : public QNDNView {
    RT_CLASS(H5VideoPlayView, QNDNView)
public:
    H5VideoPlayView() = default;
    ~H5VideoPlayView() override;

    // initWithFrame:withSetting:withStyles:
    static rt::Ref<H5VideoPlayView> initWithFrame(
        CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles);

    // ---- What the plug-in and the context call
    void play();
    void pause();
    void stop();
    void seek(float position);
    void playbackReate(float rate);
    // setControlValue:forKey: — one new setting; a key not listed, or a value of the wrong type, is
    // ignored.
    void setControlValue(rt::Id value, std::string_view key);
    void sendDanmaku(const rt::Object* comment);
    void clearDanmaku();
    void appendDuma(const NSArray* comments);
    void jz_setHidden(bool hidden);
    void destroy();
    void updateLayout();
    // At each layout by the engine: the video follows the bounds, the delegate sizes the
    // container, and an autoplay player that has not started starts.
    void onLayout_() override;
    // The weex player re-centres a shown buffering indicator at a new frame; for both, the first
    // new frame after a rotation took the indicator down shows it again (boundsDidChange).
    void setFrame(CGRect frame);

    // ---- Internal steps, reachable for the controls and tests
    void createPlayView();
    void destroyPlayView();
    void setAdvancedOptions(MediaEngineOptions& options);
    void adapterVideoDirection();
    void installMovieNotificationObservers();
    void removeMovieNotificationObservers();
    void prepareAutoPlay();
    bool __play();
    // Why play cannot open the media now (no address, a refused one, no readable file), if so.
    std::optional<H5VideoSourceProblem> sourceProblem() const;
    // The error of `problem` to the page, and one line naming it on stderr.
    void reportSourceProblem(const H5VideoSourceProblem& problem);
    void __pause();
    void doVideoPlayStop();
    void __sendDanmaku(const rt::Object* comment);
    void createThumbImageView();
    void initOtherView();
    void showBar();
    void hideBar();
    void hideBarDelay();
    void cancelHideBar();
    void doConstraintAnimation();
    void resetUI();
    void activeUI();
    void turnOnPlayPauseButton(bool on);
    void showBuffuingView();
    void dismissBuffuingView();
    void runDisplayLink();
    void pauseDisplayLink();
    void cleanDisplayLink();
    void videoPlayerisPlaying();
    static std::string foramtStringByPosition(long long seconds);
    // The longest time the player shows, counts or seeks to, far past any media: a longer claim (a
    // page's "duration", a file's header) counts as this, since whole seconds beyond a 64-bit
    // integer are no number at all.
    static constexpr double kLongestSeconds = 1e9;
    // Seconds as the player counts them: within 0 and kLongestSeconds, and 0 for what is no finite
    // number.
    static double boundedSeconds(double seconds);
    // Where a page's seek goes: nowhere for a negative position or one that is no finite number
    // (Infinity included), else the position, at most kLongestSeconds. The web player's plug-in and
    // the weex component both go by it.
    static std::optional<float> seekTarget(double seconds);

    void appDidEnterBackground();
    void appDidEnterPlayground();
    void onStatusBarOrientationChange();
    void outputVolumeDidChange(float volume);

    void loadStateDidChange(NSNotification*);
    void moviePlayBackDidFinish(NSNotification*);
    void mediaIsPreparedToPlayDidChange(NSNotification*);
    void moviePlayBackStateDidChange(NSNotification*);

    // ---- Bars and controls (H5VideoPlayViewBars.cpp)
    void initTopBar();
    void initBottomBar();
    // The settings' visibility of each control.
    void setUpBottomBar();
    // Lays out the visible bottom controls, the bars shown or hidden as they were; hidden controls
    // get no constraints.
    void doBottomBarConstraint();
    // The top bar and the strip, shown or just outside the view; the row of controls keeps clear
    // of the side insets (less 5), and in full screen the strip grows by the bottom inset.
    void doBottomBarBackViewConstraint(bool show);
    void doTopBarBackViewConstraint(bool show);
    // After the safe area changed (the toolkit's layout pass tells): the bars are placed again,
    // shown or hidden as they were. A destroyed player places nothing; during the bars' own
    // animated pass the new places join that animation.
    void safeAreaInsetsDidChange() override;
    void showTopBar();
    void hideTopBar();
    void showBottomBar();
    void hideBottomBar();
    void manualSliderValueStart();
    // Seeks to the greater of the slider and the pan's position, and shows it.
    void manualSliderValueEnd();
    void onSliderValueChange();
    void onSliderTouchDown();
    void onSliderTouchUp();
    void onClickPlayPauseSwitchButton();
    void onClickCenterPlayPauseSwitchButton();
    void onClickRepeatPlay();
    void onClickisMuteSwitchButton();
    void onClickEnterFullScreenButton();
    void onBackFullButtonClick();
    void onDanmuSwitchViewValueChanged();
    // The control picture under "JZPGVideo.bundle/<bundled>", else under `fallback` (none when empty).
    static rt::Ref<UIImage> videoImage(std::string_view bundled, std::string_view fallback);

    // ---- Touches and full screen (H5VideoPlayViewGestures.cpp)
    // old + delta / reference × maximum × 1.5, within minimum and maximum; a zero reference
    // leaves the value as it was.
    static float newValue(float old, float delta, float reference, float minimum, float maximum);
    void addGestrueControl();
    // A tap toggles the bars (and in full screen reports where it landed); a double tap, when the
    // settings allow it, plays or pauses.
    void singleTap(UIGestureRecognizer*);
    void doubleTap(UIGestureRecognizer*);
    // directionGesture: — each update of the pan, with its locked direction.
    void directionGestureUpdate(H5UIDirectionGestureRecognizer*);
    // Touches on the bottom strip are the controls', not the video's.
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch*);
    bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer*, UIGestureRecognizer*);
    // Enters full screen in the direction (1 landscape-left, 2 landscape-right, else portrait),
    // or leaves it when in full screen.
    void requestFullScreen(long direction);
    void exitFullScreenForjs();
    void exitFullScreen();
    void setFullScreenLayout(long interfaceOrientation);
    void setExitFullScreenLayout();
    void transformWithOrientation(long interfaceOrientation);
    void transformWithOrientationWithExitFullScreen(long interfaceOrientation);
    // transformWithOrientationWithExitFullScreen:index: (weex) — turns back to the orientation
    // and then puts the container back into its parent at `index`.
    void transformWithOrientationWithExitFullScreen(long interfaceOrientation, long index);
    rt::Ref<UIWindow> hostWindow() const;
    long afterInterfaceOrientation() const { return m_afterInterfaceOrientation; }
    long oldinterfaceOrientation() const { return m_oldinterfaceOrientation; }
    float lastSlideProgress() const { return m_lastSlideProgress; }

    // ---- State
    const rt::Ref<MediaEngine>& videoPlayer() const { return m_videoPlayer; }
    const rt::Ref<H5VideoPlaySetting>& setting() const { return m_setting; }
    bool isStreamVideo() const { return m_isStreamVideo; }
    bool isPlayError() const { return m_isPlayError; }
    bool isFirst() const { return m_isFirst; }
    bool isPlaying() const { return m_isPlaying; }
    bool restorePlay() const { return m_restorePlay; }
    bool isPlayAfterShow() const { return m_isPlayAfterShow; }
    bool isPlayLoopRun() const { return m_isPlayLoopRun; }
    bool isShowBuffingView() const { return m_isShowBuffingView; }
    bool isFullScreen() const { return m_isFullScreen; }
    bool hasWaitingSeek() const { return bool(m_seekPostionBlock); }
    float seekPositon() const { return m_seekPositon; }
    long timerCount() const { return m_timerCount; }
    bool topBarShown() const { return m_topBarShown; }
    bool bottomBarShown() const { return m_bottomBarShown; }
    const rt::Ref<CADisplayLink>& displayLink() const { return m_displayLink; }
    const rt::Ref<H5SwitchButton>& playAndPauseButton() const { return m_playAndPauseButton; }
    const rt::Ref<H5SwitchButton>& showMuteButton() const { return m_showMuteButton; }
    const rt::Ref<H5SwitchButton>& fullScreenSwitchButton() const { return m_fullScreenSwitchButton; }
    const rt::Ref<UISlider>& slider() const { return m_slider; }
    const rt::Ref<UILabel>& playTimeLabel() const { return m_playTimeLabel; }
    const rt::Ref<UILabel>& durationLabel() const { return m_durationLabel; }
    const rt::Ref<H5DanmuSwitchView>& danmuSwitchView() const { return m_danmuSwitchView; }
    const rt::Ref<UIView>& bottomBarView() const { return m_bottomBarView; }
    const rt::Ref<UIView>& bottomBarBackView() const { return m_bottomBarBackView; }
    const rt::Ref<UIView>& topView() const { return m_topView; }
    const rt::Ref<UILabel>& titleLabel() const { return m_titleLabel; }
    const rt::Ref<UIButton>& backFullButton() const { return m_backFullButton; }
    const rt::Ref<H5DanmakuManager>& danmakuManager() const { return m_danmakuManager; }
    const rt::Ref<UIImageView>& thumbImageView() const { return m_thumbImageView; }
    const rt::Ref<UIButton>& centerPlayButton() const { return m_centerPlayButton; }
    const rt::Ref<H5VideoPlayOverlayView>& videoPlayOverlayView() const { return m_videoPlayOverlayView; }
    const rt::Ref<UITapGestureRecognizer>& tapGesture() const { return m_tapGesture; }
    const rt::Ref<H5UIDirectionGestureRecognizer>& directionGesture() const { return m_directionGesture; }
    rt::Ref<ProgressHUD> buffering() const;
    const rt::Ref<NSMutableArray>& dumaLists() const { return m_dumaLists; }

    rt::Ref<QNDCoreAppFrame> appFrame() const { return m_appFrame.lock(); }
    void setAppFrame(QNDCoreAppFrame* frame) { m_appFrame = rt::Ref<QNDCoreAppFrame>(frame); }
    // The delegate: an rt::Object that takes H5VideoPlayViewDelegate (a weex view's takes
    // WXH5VideoPlayViewDelegate), held weakly.
    void setDelegate(rt::Object* delegate) { m_delegate = rt::Ref<rt::Object>(delegate); }
    H5VideoPlayViewDelegate* delegate() const;
    WXH5VideoPlayViewDelegate* wxDelegate() const;
    // The reports both kinds of context take.
    H5VideoPlayerReports* reports() const;
    // Whether this is a weex page's player (WXH5VideoPlayView).
    bool isWeex() const { return m_weex; }

    // While set, the sampler leaves the slider and the position alone (a drag or pan is seeking).
    bool lockAutoUpdateSlider { false };

protected:
    // Layout passes set the frame through the toolkit's setter, which reaches this hook and not
    // setFrame above: it puts back the buffering indicator a rotation took down.
    void boundsDidChange() override;
    // The steps of creation both kinds share, once the frame is in place: the settings are stored
    // (the defaults for none), then the bars, the engine, the controls, the recognisers and the
    // application observations are made.
    void buildControls(const rt::Ref<H5VideoPlaySetting>& setting);
    // Set by the weex player: its differences from the web player are taken where they arise.
    bool m_weex { false };

private:
    template <class Web, class Weex> rt::Ref<Web> widget() const
    {
        if (m_weex)
            return rt::make<Weex>();
        return rt::make<Web>();
    }
    rt::Ref<H5VideoVolumeView> volumeIndicator() const;
    rt::Ref<H5VideoBrightnessView> brightnessIndicator() const;
    void setWeexControlValue(rt::Id value, std::string_view key);
    void setControlValueOfWebPlayer(rt::Id value, std::string_view key);
    void onClickisMuteSwitchButtonWeex();
    void restoreContainer(long index);
    void addSystemNotify();
    void removeSystemNotify();
    void addOrientationChangeNotify();
    void removeOrientationChangeNotify();
    // The duration in whole seconds: the settings' when set, else the engine's rounded.
    long long wholeDuration() const;
    rt::Ref<H5VideoPlayOverlayView> overlay();
    rt::Ref<H5DanmakuManager> danmaku();
    void applyObjectFit();
    void adjustByVerticalPan(const H5UIDirectionGestureRecognizer& pan);
    void releaseScreenLock();

    rt::Ref<MediaEngine> m_videoPlayer;
    // The engine whose notifications are observed, and the volume observation (one per view).
    rt::Ref<MediaEngine> m_observedEngine;
    rt::Ref<rt::Object> m_volumeObservation;
    bool m_isStreamVideo { false };
    bool m_isPlayError { false };
    rt::Ref<H5SwitchButton> m_playAndPauseButton, m_showMuteButton, m_fullScreenSwitchButton;
    rt::Ref<UISlider> m_slider;
    rt::Ref<UILabel> m_playTimeLabel, m_durationLabel;
    rt::Ref<H5DanmuSwitchView> m_danmuSwitchView;
    rt::Ref<UIView> m_bottomBarView, m_bottomBarBackView;
    rt::Ref<H5DanmakuManager> m_danmakuManager;
    rt::Ref<UIImageView> m_thumbImageView;
    rt::Ref<UIButton> m_centerPlayButton;
    long m_afterInterfaceOrientation { 0 };
    long m_oldinterfaceOrientation { 3 };
    rt::Ref<UITapGestureRecognizer> m_tapGesture, m_doubleGesture;
    rt::Ref<H5UIDirectionGestureRecognizer> m_directionGesture;
    rt::Ref<H5VideoPlayOverlayView> m_videoPlayOverlayView;
    bool m_isFullScreen { false };
    // Counts the requests to enter or leave full screen: the report of an entry comes once its
    // turn is over, and is dropped when another request came meanwhile.
    unsigned long m_fullScreenRequest { 0 };
    bool m_isFirst { true };
    bool m_isPlaying { false };
    bool m_restorePlay { false };
    rt::Ref<NSMutableArray> m_dumaLists;
    float m_lastSlideProgress { 0 };
    bool m_isShowBuffingView { false };
    bool m_isShowBuffingView2 { false };
    // The frame when a rotation took the indicator down: the first other frame shows it again.
    CGRect m_frameAtTurn {};
    bool m_isPlayLoopRun { false };
    bool m_isPlayAfterShow { false };
    // Whether the player was last asked to play (and has not paused, stopped, ended or failed
    // since): the engine's own flag follows play and pause only a main-loop turn later.
    bool m_playRequested { false };
    float m_seekPositon { 0 };
    std::function<void()> m_seekPostionBlock;
    rt::Ref<CADisplayLink> m_displayLink;
    long m_timerCount { 0 };
    rt::Ref<UIView> m_topView;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIButton> m_backFullButton;
    rt::Ref<H5VideoPlaySetting> m_setting;
    rt::Weak<QNDCoreAppFrame> m_appFrame;
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<ProgressHUD> m_hud;
    bool m_topBarShown { false };
    // The screen lock is given back only by the player that took it.
    bool m_heldScreenLock { false };
    bool m_bottomBarShown { false };
    bool m_systemNotify { false };
    bool m_destroyed { false };
    bool m_animatingBars { false };
    // Held from play until the player pauses, finishes or goes: the engine's threads are work the
    // program's idle check cannot see, and a page may be waiting for the player's events.
    QNDCoreInFlight::Ticket m_playing;
    void holdWhilePlaying();
    float m_outputVolume { 1 };
};

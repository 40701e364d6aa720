// The scrolling-comment layer of a player: a ScrollingCommentView laid over the host view, the
// clock it runs by, and the comments a player hands it, each shown in the 20-point system font.
//
// The clock is the manager's own, not the video's: from the first `play` on, a 0.1-s timer moves
// `progressValue` (units of 120 s) on by 0.1 s of play time, and after 14,400 s it starts over at
// 0. Pausing the layer clears the screen and leaves the clock running. A comment sent for t seconds
// shows at play time now + 0.5 + t. `destroy` stops the layer and its clock for good.
//
// The host is held weakly and the timer holds the manager weakly, so a manager let go without
// `destroy` stops counting. Main thread only, except the width answer, which only measures.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/NSTimer.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/DemoDanmakuModel.h"
#include "plugins/video/ScrollingCommentView.h"

#include <string_view>

class H5DanmakuManager : public rt::Object,
                         public ScrollingCommentViewDataSource,
                         public ScrollingCommentViewDelegate {
    RT_CLASS(H5DanmakuManager, rt::Object)
public:
    // Play time added by each tick, in units of 120 s.
    static constexpr double kTick = 0.1 / 120;
    // Where the clock starts over (14,400 s of play time).
    static constexpr double kWrap = 120;

    H5DanmakuManager() = default;
    ~H5DanmakuManager() override;

    // initWithView: — stores the host; nothing else.
    static rt::Ref<H5DanmakuManager> initWithView(UIView* host);

    // Lays a prepared overlay over the host, in front of everything in it at that moment.
    void prepareDanmakus();
    // Once the overlay is prepared: it draws, and the clock starts if it has not yet.
    void play();
    void onTimeCount();
    // The overlay stops and clears the screen; the clock runs on.
    void pause();
    void destroy();
    // sendDanmaku:withColor:time: — `time` seconds from now (plus half a second). A time that is
    // not a finite float counts as 0; an empty text shows nothing and is dropped.
    void sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color, double time);
    // sendDanmaku:withColor:
    void sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color);

    rt::Ref<UIView> hostedView() const { return m_hostedView.lock(); }
    const rt::Ref<ScrollingCommentView>& danmakuView() const { return m_danmakuView; }
    const rt::Ref<NSTimer>& timer() const { return m_timer; }
    double progressValue() const { return m_progressValue; }
    // The play time in seconds, as the overlay reads it.
    float playTime() const { return static_cast<float>(m_progressValue * 120); }
    bool isDestroyed() const { return m_destroyed; }

    // The overlay's questions.
    double widthForComment(ScrollingCommentView&, ScrollingComment& comment) override;
    rt::Ref<ScrollingCommentCell> cellForComment(
        ScrollingCommentView& view, ScrollingComment& comment) override;
    double playTimeForView(ScrollingCommentView&) override { return playTime(); }
    void scrollingCommentViewPrepared(ScrollingCommentView& view) override;

protected:
    void setHostedView(UIView* host) { m_hostedView = rt::Ref<UIView>(host); }
    // The kinds of comment and cell this layer makes (the weex player's layer makes its own).
    virtual rt::Ref<DemoDanmakuModel> makeComment() const { return rt::make<DemoDanmakuModel>(); }
    virtual rt::Class* cellClass() const;

private:
    rt::Weak<UIView> m_hostedView;
    rt::Ref<ScrollingCommentView> m_danmakuView;
    rt::Ref<NSTimer> m_timer;
    double m_progressValue { 0 };
    bool m_destroyed { false };
};

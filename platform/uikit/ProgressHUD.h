// The progress HUD: a rounded bezel over a view (its superview's whole bounds, optionally dimmed)
// showing an indicator by mode and up to two texts, centred (moved by `offset`).
//
// Modes: an activity indicator (indeterminate), a pie (determinate), a ring 4 points thick
// (annular), a horizontal bar, a custom view, or text only. The bezel holds indicator, label
// (bold 16) and details (12, wrapped) one above the other, 4 points apart, `margin` (20) around
// them, at least `minSize` (and square when asked).
//
// Timing on the dispatch clock: show waits `graceTime` (nothing appears when hidden before); once
// shown, a hide waits until `minShowTime` has passed since it appeared. Animated shows and hides
// fade over 0.3 s (recorded as view animations). When hidden, it leaves its superview if
// removeFromSuperViewOnHide, then the delegate hears hudWasHidden: (by selector) and the
// completion runs. Main thread only.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <functional>

enum ProgressHUDMode : long {
    ProgressHUDModeIndeterminate = 0,
    ProgressHUDModeDeterminate = 1,
    ProgressHUDModeDeterminateHorizontalBar = 2,
    ProgressHUDModeAnnularDeterminate = 3,
    ProgressHUDModeCustomView = 4,
    ProgressHUDModeText = 5,
};

class ProgressHUD : public UIView {
    RT_CLASS(ProgressHUD, UIView)
public:
    ProgressHUD();
    // Over `view`'s bounds (not yet added).
    static rt::Ref<ProgressHUD> HUDWithView(UIView* view);
    // Made, added to `view` and shown.
    static rt::Ref<ProgressHUD> showHUDAddedTo(UIView* view, bool animated);
    // Hides the topmost HUD in `view`; false when there is none.
    static bool hideHUDForView(UIView* view, bool animated);
    static rt::Ref<ProgressHUD> HUDForView(UIView* view);

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    void hideAnimatedAfterDelay(bool animated, double delay);
    // Whether the bezel is on screen (shown and not yet hidden).
    bool isShowing() const { return m_showing; }

    ProgressHUDMode mode() const { return m_mode; }
    void setMode(long mode);
    float progress() const { return m_progress; }
    void setProgress(float progress);
    rt::Ref<UILabel> label() const { return m_label; }
    rt::Ref<UILabel> detailsLabel() const { return m_detailsLabel; }
    rt::Ref<UIView> bezelView() const { return m_bezel; }
    rt::Ref<UIView> customView() const { return m_customView; }
    void setCustomView(const rt::Ref<UIView>& view);
    rt::Ref<UIColor> contentColor() const { return m_contentColor; }
    void setContentColor(const rt::Ref<UIColor>& color);
    // The colour over the whole HUD behind the bezel (clear unless set: set for a dimmed screen).
    void setDimColor(const rt::Ref<UIColor>& color) { setBackgroundColor(color); }

    CGSize minSize() const { return m_minSize; }
    void setMinSize(CGSize size);
    bool isSquare() const { return m_square; }
    void setSquare(bool square);
    double margin() const { return m_margin; }
    void setMargin(double margin);
    CGPoint offset() const { return m_offset; }
    void setOffset(CGPoint offset);
    double graceTime() const { return m_graceTime; }
    void setGraceTime(double seconds) { m_graceTime = seconds > 0 ? seconds : 0; }
    double minShowTime() const { return m_minShowTime; }
    void setMinShowTime(double seconds) { m_minShowTime = seconds > 0 ? seconds : 0; }
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }
    rt::Id delegate() const { return m_delegate.lock(); }
    // Held weakly.
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    void setCompletionBlock(std::function<void()> completion) { m_completion = std::move(completion); }

    std::string accessibilityLabel() const override;

protected:
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    void updateIndicator();
    void appear(bool animated);
    void disappear(bool animated);
    void done();
    void cancelTimers();

    ProgressHUDMode m_mode { ProgressHUDModeIndeterminate };
    float m_progress { 0 };
    rt::Ref<UIView> m_bezel;
    rt::Ref<UIView> m_indicator;
    rt::Ref<UIView> m_customView;
    rt::Ref<UILabel> m_label;
    rt::Ref<UILabel> m_detailsLabel;
    rt::Ref<UIColor> m_contentColor;
    CGSize m_minSize {};
    bool m_square { false };
    double m_margin { 20 };
    CGPoint m_offset {};
    double m_graceTime { 0 };
    double m_minShowTime { 0 };
    bool m_removeOnHide { false };
    rt::Weak<rt::Object> m_delegate;
    std::function<void()> m_completion;
    bool m_showing { false };
    bool m_finished { false };
    dsp::Clock::time_point m_shownAt {};
    dsp::PerformToken m_graceTimer {};
    dsp::PerformToken m_minShowTimer {};
    dsp::PerformToken m_delayedHide {};
};

// Small indicator views: the spinning activity indicator and the progress bar.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIView.h"

enum UIActivityIndicatorViewStyle : long {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
    UIActivityIndicatorViewStyleMedium = 100,
    UIActivityIndicatorViewStyleLarge = 101,
};

// Twelve spokes fading round the middle, 20 points across (37 for the large styles), grey unless
// the style or a colour says otherwise. Stopped and hidesWhenStopped (the default) means hidden.
// Nothing turns headless: "animating" is a state. Its accessibility value is "in progress" while
// it animates, "progress halted" otherwise, as the platform says.
class UIActivityIndicatorView : public UIView {
    RT_CLASS(UIActivityIndicatorView, UIView)
public:
    UIActivityIndicatorView();
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(long style);
    rt::Ref<UIColor> color() const { return m_color; }
    // Nothing restores the style's colour.
    void setColor(const rt::Ref<UIColor>& color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    bool isAnimating() const { return m_animating; }
    void startAnimating();
    void stopAnimating();

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    std::string accessibilityValue() const override;
    void drawRect(CGRect rect) override;

private:
    double side() const;

    UIActivityIndicatorViewStyle m_style { UIActivityIndicatorViewStyleMedium };
    rt::Ref<UIColor> m_color;
    bool m_hidesWhenStopped { true };
    bool m_animating { false };
};

// A bar filled to `progress` (clamped to [0, 1]) in the tint over the track, 4 points high.
class UIProgressView : public UIView {
    RT_CLASS(UIProgressView, UIView)
public:
    UIProgressView();
    explicit UIProgressView(CGRect frame);

    float progress() const { return m_progress; }
    void setProgress(float progress);
    // Animated or not, the model takes the value at once; an animated change is recorded.
    void setProgressAnimated(float progress, bool animated);
    rt::Ref<UIColor> progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(const rt::Ref<UIColor>& color) { m_progressTint = color; }
    rt::Ref<UIColor> trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(const rt::Ref<UIColor>& color) { m_trackTint = color; }

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    // The percentage shown, rounded: "40%".
    std::string accessibilityValue() const override;
    void drawRect(CGRect rect) override;

private:
    float m_progress { 0 };
    rt::Ref<UIColor> m_progressTint;
    rt::Ref<UIColor> m_trackTint;
};

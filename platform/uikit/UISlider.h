// Small controls: the slider and the page control, and the effect view that dims what lies under
// it.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIControl.h"

// A value between its limits, shown as a track (filled in the minimum tint up to the thumb) and
// a white round thumb 28 points across; 31 points high. The value is clamped to the limits;
// setting the limits clamps it again. Moving it from code sends nothing, as on the platform;
// `setValueFromUser` is what a drag does (value changed to the targets).
class UISlider : public UIControl {
    RT_CLASS(UISlider, UIControl)
public:
    UISlider();
    explicit UISlider(CGRect frame);

    float value() const { return m_value; }
    void setValue(float value);
    void setValueAnimated(float value, bool animated);
    // As a drag leaves it: clamped, then UIControlEventValueChanged when it changed.
    void setValueFromUser(float value);
    float minimumValue() const { return m_minimum; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_maximum; }
    void setMaximumValue(float value);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    rt::Ref<UIColor> minimumTrackTintColor() const { return m_minimumTint; }
    void setMinimumTrackTintColor(const rt::Ref<UIColor>& color) { m_minimumTint = color; }
    rt::Ref<UIColor> maximumTrackTintColor() const { return m_maximumTint; }
    void setMaximumTrackTintColor(const rt::Ref<UIColor>& color) { m_maximumTint = color; }
    rt::Ref<UIColor> thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(const rt::Ref<UIColor>& color) { m_thumbTint = color; }
    // A picture drawn centred on the thumb in place of the round one (one for every state).
    rt::Ref<UIImage> thumbImage() const { return m_thumbImage; }
    void setThumbImage(const rt::Ref<UIImage>& image, unsigned long state = 0);

    // Where the thumb sits in the bounds for the current value.
    CGRect thumbRect() const;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    // The value's place between the limits in percent: "50%".
    std::string accessibilityValue() const override;
    void drawRect(CGRect rect) override;

private:
    float m_value { 0 };
    float m_minimum { 0 };
    float m_maximum { 1 };
    bool m_continuous { true };
    rt::Ref<UIColor> m_minimumTint;
    rt::Ref<UIColor> m_maximumTint;
    rt::Ref<UIColor> m_thumbTint;
    rt::Ref<UIImage> m_thumbImage;
};

// A row of dots, one per page (7 points, 9 apart, centred), the current one in its own tint.
// currentPage is clamped to the pages; one page with hidesForSinglePage shows nothing.
class UIPageControl : public UIControl {
    RT_CLASS(UIPageControl, UIControl)
public:
    UIPageControl();
    explicit UIPageControl(CGRect frame);

    long numberOfPages() const { return m_pages; }
    void setNumberOfPages(long pages);
    long currentPage() const { return m_current; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides) { m_hidesForSinglePage = hides; }
    rt::Ref<UIColor> pageIndicatorTintColor() const { return m_tint; }
    void setPageIndicatorTintColor(const rt::Ref<UIColor>& color) { m_tint = color; }
    rt::Ref<UIColor> currentPageIndicatorTintColor() const { return m_currentTint; }
    void setCurrentPageIndicatorTintColor(const rt::Ref<UIColor>& color) { m_currentTint = color; }
    // As a tap beside the current dot does: one page on (right half) or back (left half), then
    // UIControlEventValueChanged when the page changed.
    void stepFromUser(bool forward);

    CGSize sizeForNumberOfPages(long pages) const;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    // "page 2 of 5".
    std::string accessibilityValue() const override;
    void drawRect(CGRect rect) override;

private:
    long m_pages { 0 };
    long m_current { 0 };
    bool m_hidesForSinglePage { false };
    rt::Ref<UIColor> m_tint;
    rt::Ref<UIColor> m_currentTint;
};

enum UIBlurEffectStyle : long {
    UIBlurEffectStyleExtraLight = 0,
    UIBlurEffectStyleLight = 1,
    UIBlurEffectStyleDark = 2,
    UIBlurEffectStyleRegular = 4,
    UIBlurEffectStyleProminent = 5,
};

// Headless, the effect is a veil: a translucent layer in the style's colour over what lies under
// the view (dark: black at 0.5; light: white at 0.7; extra light: white at 0.85; regular and
// prominent: white at 0.6 and 0.75), with contentView on top for the views shown on it.
class UIVisualEffectView : public UIView {
    RT_CLASS(UIVisualEffectView, UIView)
public:
    explicit UIVisualEffectView(UIBlurEffectStyle style = UIBlurEffectStyleDark);
    UIBlurEffectStyle style() const { return m_style; }
    void setStyle(long style);
    rt::Ref<UIView> contentView() const { return m_contentView; }

protected:
    void layoutSubviews() override;

private:
    UIBlurEffectStyle m_style { UIBlurEffectStyleDark };
    rt::Ref<UIView> m_contentView;
};

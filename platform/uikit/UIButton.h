// A control showing a title, an image and a background image chosen by its state. Each is set per
// state (normal, highlighted, selected, disabled, or their combination); a state without its own
// value shows the normal one. The title shows through `titleLabel` and the image through
// `imageView`, subviews laid out side by side (image first) in the middle of the button; the
// background image fills the bounds. Image edge insets move and bound the image alone: its part of
// the pair is placed in the bounds inset by them (a negative inset widens that room), so a left
// inset of −10 moves the image 5 points left, and an image larger than the room is shrunk to it
// (its view's content mode then decides how it is drawn). The button's fitting size ignores them.
#pragma once

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <map>
#include <string>
#include <string_view>

class NSAttributedString;
class NSString;
class UIColor;
class UIImage;

enum UIButtonType : long {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
};

class UIButton : public UIControl {
    RT_CLASS(UIButton, UIControl)
public:
    UIButton();
    explicit UIButton(CGRect frame);

    static rt::Ref<UIButton> buttonWithType(long type);
    UIButtonType buttonType() const { return m_type; }

    void setTitle(std::string_view utf8, unsigned long state);
    void setTitleString(const rt::Ref<NSString>& title, unsigned long state);
    // The title set for exactly this state; nothing when none was.
    rt::Ref<NSString> titleForState(unsigned long state) const;
    // An attributed title for a state wins over the plain one (and its colour) in that state.
    void setAttributedTitle(const rt::Ref<NSAttributedString>& title, unsigned long state);
    rt::Ref<NSAttributedString> attributedTitleForState(unsigned long state) const;
    rt::Ref<NSAttributedString> currentAttributedTitle() const;
    void setTitleColor(const rt::Ref<UIColor>& color, unsigned long state);
    rt::Ref<UIColor> titleColorForState(unsigned long state) const;
    void setImage(const rt::Ref<UIImage>& image, unsigned long state);
    rt::Ref<UIImage> imageForState(unsigned long state) const;
    void setBackgroundImage(const rt::Ref<UIImage>& image, unsigned long state);
    rt::Ref<UIImage> backgroundImageForState(unsigned long state) const;

    // What the current state shows.
    rt::Ref<NSString> currentTitle() const;
    rt::Ref<UIColor> currentTitleColor() const;
    rt::Ref<UIImage> currentImage() const;
    rt::Ref<UIImage> currentBackgroundImage() const;

    UIEdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    rt::Ref<UILabel> titleLabel() const { return m_titleLabel; }
    rt::Ref<UIImageView> imageView() const { return m_imageView; }

    // The image and the title side by side, rounded up to whole points.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    // The label set, else the current title.
    std::string accessibilityLabel() const override;

protected:
    // A button is announced as one unless told otherwise.
    UIAccessibilityTraits defaultAccessibilityTraits() const override { return UIAccessibilityTraitButton; }
    void layoutSubviews() override;
    void stateDidChange() override;
    void drawContent(CGRect bounds) override;

private:
    struct StateContent final {
        rt::Ref<NSString> title;
        rt::Ref<NSAttributedString> attributedTitle;
        rt::Ref<UIColor> titleColor;
        rt::Ref<UIImage> image;
        rt::Ref<UIImage> backgroundImage;
    };
    // The value of `member` for the state, else for normal.
    template <class T> rt::Ref<T> lookup(rt::Ref<T> StateContent::*member, unsigned long state) const;
    // Shows the current state's title, colour and image in the subviews.
    void updateContent();

    UIButtonType m_type { UIButtonTypeCustom };
    std::map<unsigned long, StateContent> m_content;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIImageView> m_imageView;
    UIEdgeInsets m_imageEdgeInsets {};
};

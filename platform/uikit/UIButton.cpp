#include "platform/uikit/UIButton.h"

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {
// The platform's tint for system buttons.
rt::Ref<UIColor> systemTint()
{
    return UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
}
} // namespace

UIButton::UIButton()
    : m_titleLabel { rt::make<UILabel>() }
    , m_imageView { rt::make<UIImageView>() }
{
    m_titleLabel->setFont(UIFont::systemFontOfSize(15));
    m_titleLabel->setHidden(true);
    m_imageView->setHidden(true);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    setOpaque(false);
    updateContent();
}

UIButton::UIButton(CGRect frame)
    : UIButton()
{
    setFrame(frame);
}

rt::Ref<UIButton> UIButton::buttonWithType(long type)
{
    auto button = rt::make<UIButton>();
    button->m_type = type == UIButtonTypeSystem ? UIButtonTypeSystem : UIButtonTypeCustom;
    button->updateContent();
    return button;
}

template <class T> rt::Ref<T> UIButton::lookup(rt::Ref<T> StateContent::*member, unsigned long state) const
{
    if (auto found = m_content.find(state); found != m_content.end() && found->second.*member)
        return found->second.*member;
    // A combined state without its own value falls back to its single states before normal.
    for (unsigned long bit : { UIControlStateDisabled, UIControlStateSelected, UIControlStateHighlighted }) {
        if ((state & bit) && state != bit) {
            if (auto found = m_content.find(bit); found != m_content.end() && found->second.*member)
                return found->second.*member;
        }
    }
    if (auto found = m_content.find(UIControlStateNormal); found != m_content.end())
        return found->second.*member;
    return nullptr;
}

void UIButton::setTitle(std::string_view utf8, unsigned long state)
{
    setTitleString(NSString::string(utf8), state);
}

void UIButton::setTitleString(const rt::Ref<NSString>& title, unsigned long state)
{
    m_content[state].title = title;
    updateContent();
}

void UIButton::setAttributedTitle(const rt::Ref<NSAttributedString>& title, unsigned long state)
{
    m_content[state].attributedTitle = title ? title->copy() : nullptr;
    updateContent();
}

rt::Ref<NSAttributedString> UIButton::attributedTitleForState(unsigned long state) const
{
    auto found = m_content.find(state);
    return found == m_content.end() ? nullptr : found->second.attributedTitle;
}

rt::Ref<NSAttributedString> UIButton::currentAttributedTitle() const
{
    return lookup(&StateContent::attributedTitle, state());
}

rt::Ref<NSString> UIButton::titleForState(unsigned long state) const
{
    return lookup(&StateContent::title, state);
}

void UIButton::setTitleColor(const rt::Ref<UIColor>& color, unsigned long state)
{
    m_content[state].titleColor = color;
    updateContent();
}

rt::Ref<UIColor> UIButton::titleColorForState(unsigned long state) const
{
    if (auto color = lookup(&StateContent::titleColor, state))
        return color;
    return m_type == UIButtonTypeSystem ? systemTint() : UIColor::whiteColor();
}

void UIButton::setImage(const rt::Ref<UIImage>& image, unsigned long state)
{
    m_content[state].image = image;
    updateContent();
}

rt::Ref<UIImage> UIButton::imageForState(unsigned long state) const
{
    return lookup(&StateContent::image, state);
}

void UIButton::setBackgroundImage(const rt::Ref<UIImage>& image, unsigned long state)
{
    m_content[state].backgroundImage = image;
    updateContent();
}

rt::Ref<UIImage> UIButton::backgroundImageForState(unsigned long state) const
{
    return lookup(&StateContent::backgroundImage, state);
}

rt::Ref<NSString> UIButton::currentTitle() const
{
    return titleForState(state());
}

rt::Ref<UIColor> UIButton::currentTitleColor() const
{
    return titleColorForState(state());
}

rt::Ref<UIImage> UIButton::currentImage() const
{
    return imageForState(state());
}

rt::Ref<UIImage> UIButton::currentBackgroundImage() const
{
    return backgroundImageForState(state());
}

void UIButton::updateContent()
{
    auto title = currentTitle();
    m_titleLabel->setTextString(title);
    m_titleLabel->setHidden(!title || title->utf8().empty());
    auto color = currentTitleColor();
    // A system button dims its tint while pressed.
    if (m_type == UIButtonTypeSystem && isHighlighted()
        && !lookup(&StateContent::titleColor, UIControlStateHighlighted))
        color = color->colorWithAlphaComponent(color->alpha() * 0.2);
    m_titleLabel->setTextColor(color);
    if (auto attributed = currentAttributedTitle()) {
        m_titleLabel->setAttributedText(attributed);
        m_titleLabel->setHidden(attributed->length() == 0);
    }
    auto image = currentImage();
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    setNeedsLayout();
}

void UIButton::stateDidChange()
{
    updateContent();
    // Redo the layout now: a tap renders the new state without waiting for a turn.
    layoutIfNeeded();
}

CGSize UIButton::sizeThatFits(CGSize) const
{
    CGSize image = m_imageView->isHidden() ? CGSize {} : m_imageView->sizeThatFits({});
    CGSize title = m_titleLabel->isHidden() ? CGSize {} : m_titleLabel->sizeThatFits({});
    return { std::ceil(image.width + title.width), std::ceil(std::max(image.height, title.height)) };
}

CGSize UIButton::intrinsicContentSize() const
{
    return sizeThatFits({});
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets)
{
    // Insets that are no numbers would place the image nowhere: they count as none.
    auto usable = [](double value) { return std::isfinite(value) ? value : 0.0; };
    m_imageEdgeInsets
        = { usable(insets.top), usable(insets.left), usable(insets.bottom), usable(insets.right) };
    setNeedsLayout();
}

void UIButton::layoutSubviews()
{
    CGRect b = bounds();
    CGSize image = m_imageView->isHidden() ? CGSize {} : m_imageView->sizeThatFits({});
    CGSize title = m_titleLabel->isHidden() ? CGSize {} : m_titleLabel->sizeThatFits({});
    // The image's room: the bounds inset by its edge insets, never below nothing.
    const UIEdgeInsets& in = m_imageEdgeInsets;
    CGRect imageRoom { { b.origin.x + in.left, b.origin.y + in.top },
        { std::max(0.0, b.size.width - in.left - in.right),
            std::max(0.0, b.size.height - in.top - in.bottom) } };
    image.width = std::min(image.width, imageRoom.size.width);
    image.height = std::min(image.height, imageRoom.size.height);
    // The title gives way when both do not fit.
    title.width = std::max(0.0, std::min(title.width, b.size.width - image.width));
    // Each is placed as one half of the centred pair in its own room.
    double pair = image.width + title.width;
    double imageX = imageRoom.origin.x + (imageRoom.size.width - pair) / 2;
    double titleX = b.origin.x + (b.size.width - pair) / 2 + image.width;
    double imageMidY = imageRoom.origin.y + imageRoom.size.height / 2;
    double midY = b.origin.y + b.size.height / 2;
    m_imageView->setFrame({ { imageX, imageMidY - image.height / 2 }, image });
    m_titleLabel->setFrame({ { titleX, midY - title.height / 2 }, title });
}

void UIButton::drawContent(CGRect bounds)
{
    if (auto background = currentBackgroundImage(); background && UIGraphicsGetCurrentContext())
        background->drawInContext(*UIGraphicsGetCurrentContext(), bounds);
}

std::string UIButton::accessibilityLabel() const
{
    std::string label = UIView::accessibilityLabel();
    if (!label.empty())
        return label;
    auto title = currentTitle();
    return title ? title->utf8() : std::string();
}

RT_IMPLEMENT(UIButton)
{
    cls.classMethod<&UIButton::buttonWithType>("buttonWithType:");
    cls.method<&UIButton::buttonType>("buttonType");
    cls.method<&UIButton::setTitleString>("setTitle:forState:");
    cls.method<&UIButton::titleForState>("titleForState:");
    cls.method<&UIButton::setAttributedTitle>("setAttributedTitle:forState:");
    cls.method<&UIButton::attributedTitleForState>("attributedTitleForState:");
    cls.method<&UIButton::currentAttributedTitle>("currentAttributedTitle");
    cls.method<&UIButton::setTitleColor>("setTitleColor:forState:");
    cls.method<&UIButton::titleColorForState>("titleColorForState:");
    cls.method<&UIButton::setImage>("setImage:forState:");
    cls.method<&UIButton::imageForState>("imageForState:");
    cls.method<&UIButton::setBackgroundImage>("setBackgroundImage:forState:");
    cls.method<&UIButton::backgroundImageForState>("backgroundImageForState:");
    cls.property<&UIButton::currentTitle>("currentTitle", rt::Ownership::Copy);
    cls.property<&UIButton::currentTitleColor>("currentTitleColor", rt::Ownership::Strong);
    cls.property<&UIButton::currentImage>("currentImage", rt::Ownership::Strong);
    cls.property<&UIButton::currentBackgroundImage>("currentBackgroundImage", rt::Ownership::Strong);
    cls.property<&UIButton::imageEdgeInsets, &UIButton::setImageEdgeInsets>("imageEdgeInsets");
    cls.property<&UIButton::titleLabel>("titleLabel", rt::Ownership::Strong);
    cls.property<&UIButton::imageView>("imageView", rt::Ownership::Strong);
}

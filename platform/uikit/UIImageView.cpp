#include "platform/uikit/UIImageView.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

UIImageView::UIImageView()
{
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(CGRect frame)
    : UIImageView()
{
    setFrame(frame);
}

UIImageView::UIImageView(const rt::Ref<UIImage>& image)
    : UIImageView()
{
    m_image = image;
    setFrame({ {}, image ? image->size() : CGSize {} });
}

rt::Ref<UIImageView> UIImageView::withImage(const rt::Ref<UIImage>& image)
{
    return rt::make<UIImageView>(image);
}

void UIImageView::setImage(const rt::Ref<UIImage>& image)
{
    m_image = image;
    setNeedsLayout();
}

rt::Ref<UIImage> UIImageView::displayedImage() const
{
    return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
}

CGSize UIImageView::sizeThatFits(CGSize) const
{
    auto image = displayedImage();
    return image ? image->size() : CGSize {};
}

CGSize UIImageView::intrinsicContentSize() const
{
    auto image = displayedImage();
    return image ? image->size() : CGSize { UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric };
}

void UIImageView::drawContent(CGRect bounds)
{
    auto image = displayedImage();
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!image || !context || !image->CGImage())
        return;
    image->drawInContext(*context, UIViewContentModeRect(contentMode(), image->size(), bounds));
}

namespace {
rt::Ref<UIImageView> initWithImageOf(UIImageView* self, UIImage* image)
{
    self->setImage(rt::Ref<UIImage>(image));
    self->setFrame({ {}, image ? image->size() : CGSize {} });
    return rt::Ref<UIImageView>(self);
}
} // namespace

RT_IMPLEMENT(UIImageView)
{
    cls.method<&initWithImageOf>("initWithImage:");
    cls.property<&UIImageView::image, &UIImageView::setImage>("image", rt::Ownership::Strong);
    cls.property<&UIImageView::highlightedImage, &UIImageView::setHighlightedImage>(
        "highlightedImage", rt::Ownership::Strong);
    cls.property<&UIImageView::isHighlighted, &UIImageView::setHighlighted>(
        "highlighted", rt::Ownership::Assign, "isHighlighted");
}

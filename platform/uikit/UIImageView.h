// A view that shows an image placed by its content mode (scale to fill by default), or its
// highlighted image while highlighted. Image views ignore touches by default.
#pragma once

#include "platform/uikit/UIView.h"

class UIImage;

class UIImageView : public UIView {
    RT_CLASS(UIImageView, UIView)
public:
    UIImageView();
    explicit UIImageView(CGRect frame);
    // Sized to the image (zero without one), as initWithImage: does.
    explicit UIImageView(const rt::Ref<UIImage>& image);

    static rt::Ref<UIImageView> withImage(const rt::Ref<UIImage>& image);

    rt::Ref<UIImage> image() const { return m_image; }
    void setImage(const rt::Ref<UIImage>& image);
    rt::Ref<UIImage> highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const rt::Ref<UIImage>& image) { m_highlightedImage = image; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    // The image shown now: the highlighted one while highlighted and set, else the image.
    rt::Ref<UIImage> displayedImage() const;

    // The image's size in points (zero without one).
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

protected:
    void drawContent(CGRect bounds) override;

private:
    rt::Ref<UIImage> m_image;
    rt::Ref<UIImage> m_highlightedImage;
    bool m_highlighted { false };
};

// The display view of the edited image: it shows a Core Image image through a display context and
// hands back what it shows, rendered. The context type names the kind of surface; the editor asks
// only for the large-image type (4) and the plain type (5), both of which draw here into one plain
// surface view whose layer takes the rendered bitmap.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/uikit/UIView.h"

enum KWContextType : long {
    KWContextTypeAuto = 0,
    KWContextTypeMetal = 1,
    KWContextTypeCoreGraphics = 2,
    KWContextTypeEAGL = 3,
    KWContextTypeLargeImage = 4,
    KWContextTypeDefault = 5,
};

class KWContextImageView : public UIView {
    RT_CLASS(KWContextImageView, UIView)
public:
    KWContextImageView();
    explicit KWContextImageView(CGRect frame);

    long contextType() const { return m_contextType; }
    // Another type than the present one drops the context; the next picture makes the new one.
    void setContextType(long type);
    // The Core Image context that renders, made when a picture is set or rendered.
    const rt::Ref<CIContext>& context() const { return m_context; }

    const rt::Ref<::CIImage>& CIImage() const { return m_ciImage; }
    void setCIImage(rt::Ref<::CIImage> image);
    double CIImageTime() const { return m_ciImageTime; }
    void setCIImageTime(double time) { m_ciImageTime = time; }
    // Turns the stored pixels upright before they are shown or rendered.
    CGAffineTransform preferredCIImageTransform() const { return m_preferredTransform; }

    // The image's bitmap becomes the shown picture, turned by the image's orientation; nothing
    // shows nothing and keeps the previous turn.
    virtual void setImageByUIImage(const rt::Ref<UIImage>& image);

    // The shown picture turned upright, at its own size; nothing without a picture.
    rt::Ref<::CIImage> renderedCIImage() const;
    rt::Ref<UIImage> renderedUIImage() const;
    rt::Ref<CGImage> newRenderedCGImage() const;
    // A picture rendered whole by the view's context (a fresh one when none is loaded), at scale 1.
    rt::Ref<CGImage> newRenderedCGImageInCIImage(const rt::Ref<::CIImage>& image) const;
    rt::Ref<UIImage> renderedUIImageInCIImage(const rt::Ref<::CIImage>& image) const;

    // Puts the rendered picture on the surface.
    void setNeedsDisplay();

protected:
    void layoutSubviews() override;

private:
    void commonInit();
    bool loadContextIfNeeded();
    void unloadContext();

    long m_contextType { KWContextTypeAuto };
    rt::Ref<CIContext> m_context;
    rt::Ref<UIView> m_surface;
    rt::Ref<::CIImage> m_ciImage;
    double m_ciImageTime { 0 };
    CGAffineTransform m_preferredTransform {};
};

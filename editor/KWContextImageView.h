// The display view of the edited image: it shows a Core Image image through a display context
// (KWContext) and hands back what it shows, rendered. The context's type picks the surface: the
// view's own drawRect: for Core Graphics (2), a tiled KWLView for large images (4), a plain view
// whose layer takes the rendered bitmap (5). Automatic (0) resolves to the suggested type, which
// draws only inside a drawing pass; rendering out without a loaded context uses a fresh Core Image
// context.
#pragma once

#include "editor/KWContext.h"
#include "editor/KWLView.h"
#include "editor/KWSampleBufferHolder.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/uikit/UIView.h"

class KWContextImageView : public UIView {
    RT_CLASS(KWContextImageView, UIView)
public:
    KWContextImageView();
    explicit KWContextImageView(CGRect frame);
    ~KWContextImageView() override;

    // Fit the picture to the rectangle it is rendered for by the content mode (on at first).
    bool scaleAndResizeCIImageAutomatically() const { return m_scaleAndResize; }
    void setScaleAndResizeCIImageAutomatically(bool on) { m_scaleAndResize = on; }

    long contextType() const { return m_contextType; }
    // Another type than the present one drops the context; the next picture makes the new one.
    void setContextType(long type);
    const rt::Ref<KWContext>& context() const { return m_context; }
    // Replaces the context and its surface together (none leaves the view without either). Raises
    // "InvalidContext" for a context of a type no surface here draws.
    void setContext(const rt::Ref<KWContext>& context);
    // Makes the context of contextType when there is none; false when Core Graphics is asked for
    // outside a drawing pass, whose context lives only for that pass (drawRect: drops it).
    // Raises what KWContext::contextWithType raises.
    bool loadContextIfNeeded();
    void unloadContext();
    // Where an OpenGL ES surface would go; kept for callers, laid out like this view.
    rt::Ref<UIView> contentView() const { return m_contentView.lock(); }
    void setContentView(const rt::Ref<UIView>& view);

    // The surfaces: at most one is present, a subview at the bottom.
    rt::Ref<KWLView> largeImageView() const { return m_largeImageView.lock(); }
    rt::Ref<UIView> plainView() const { return m_plainView.lock(); }

    const rt::Ref<::CIImage>& CIImage() const { return m_ciImage; }
    // Loads the context for a picture and redisplays.
    void setCIImage(rt::Ref<::CIImage> image);
    double CIImageTime() const { return m_ciImageTime; }
    void setCIImageTime(double time) { m_ciImageTime = time; }
    // Turns the stored pixels upright before they are shown or rendered.
    CGAffineTransform preferredCIImageTransform() const { return m_preferredTransform; }
    void setPreferredCIImageTransform(CGAffineTransform transform) { m_preferredTransform = transform; }
    const rt::Ref<KWSampleBufferHolder>& sampleBufferHolder() const { return m_sampleBufferHolder; }

    // The image's bitmap becomes the shown picture, turned by the image's orientation; nothing
    // shows nothing and keeps the previous turn.
    virtual void setImageByUIImage(const rt::Ref<UIImage>& image);
    // The buffer's picture is shown from the next rendering on.
    void setImageBySampleBuffer(const rt::Ref<CMSampleBuffer>& buffer);

    // The shown picture turned upright (and fitted to `rect` by the content mode when automatic
    // fitting is on); nothing without a picture.
    virtual rt::Ref<::CIImage> renderedCIImageInRect(CGRect rect);
    rt::Ref<UIImage> renderedUIImageInRect(CGRect rect);
    rt::Ref<CGImage> newRenderedCGImageInRect(CGRect rect);
    // The same at the picture's own upright size.
    rt::Ref<::CIImage> renderedCIImage();
    rt::Ref<UIImage> renderedUIImage();
    rt::Ref<CGImage> newRenderedCGImage();
    // A picture rendered whole by the view's context (a fresh one when none can be loaded).
    rt::Ref<CGImage> newRenderedCGImageInCIImage(const rt::Ref<::CIImage>& image);
    // The same as an image of scale 1.
    rt::Ref<UIImage> renderedUIImageInCIImage(const rt::Ref<::CIImage>& image);

    // The picture scaled to `rect` by the content mode: both sides by the smaller ratio for aspect
    // fit, the larger for aspect fill, each by its own otherwise.
    rt::Ref<::CIImage> scaleAndResizeCIImage(const rt::Ref<::CIImage>& image, CGRect rect) const;
    // Where a fitted picture goes in `rect`: the rectangle itself for the surfaces here.
    CGRect scaleAndResizeDrawRect(CGRect rect, const rt::Ref<::CIImage>& image) const;
    // The transform that shows the image's stored bitmap upright.
    static CGAffineTransform preferredCIImageTransformFromUIImage(const UIImage& image);

    // Puts the rendered picture on the surface.
    void setNeedsDisplay();
    void drawRect(CGRect rect) override;

protected:
    void layoutSubviews() override;

private:
    void commonInit();
    // Sizes the large-image view to the picture's pixels, fitted into this view.
    void placeLargeImageView();
    // Takes the holder's sample buffer as the picture, when there is one.
    void takeSampleBuffer();

    bool m_scaleAndResize { true };
    long m_contextType { KWContextTypeAuto };
    rt::Weak<UIView> m_contentView;
    rt::Ref<KWContext> m_context;
    rt::Ref<::CIImage> m_ciImage;
    double m_ciImageTime { 0 };
    rt::Weak<KWLView> m_largeImageView;
    rt::Weak<UIView> m_plainView;
    rt::Ref<KWSampleBufferHolder> m_sampleBufferHolder;
    CGAffineTransform m_preferredTransform {};
};

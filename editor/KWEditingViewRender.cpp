// The canvas's output: the final image rendered from the crop, and the crop-only turn of the image.
#include "editor/KWEditingView.h"

#include "editor/KWMERoundRect.h"
#include "editor/UIImageKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/UIViewKWME.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// The turn of a crop's transform in [0, 2π), at single precision as the layers measure it.
double turnOf(CGAffineTransform t)
{
    double theta = std::acos(static_cast<float>(t.a));
    if (t.b < 0)
        theta = std::numbers::pi - std::asin(static_cast<float>(t.b));
    return theta;
}

// One picture through the crop: cut, turned, the layers' picture laid over it.
rt::Ref<UIImage> processed(
    const rt::Ref<UIImage>& image, CGRect pixels, double theta, const rt::Ref<UIImage>& overlay)
{
    auto cut = UIImageKWME::KWME_cropInRect(image, pixels);
    if (cut && theta > 0)
        cut = UIImageKWME::KWME_imageRotatedByRadians(cut, theta);
    if (cut && overlay) {
        // At the screen's scale a camera photo's size asks for a bitmap several times its pixels,
        // beyond what an image context takes: the marks are stretched at the photo's own scale
        // instead of being lost (and without a failed context first).
        const CGSize size = cut->size();
        const double scale = overlay->scale();
        const bool fits = cg::bitmapByteCount(
            cg::pixelsForPoints(size.width, scale), cg::pixelsForPoints(size.height, scale))
                              .has_value();
        rt::Ref<UIImage> filled;
        if (fits || CGSizeEqualToSize(overlay->size(), size))
            filled = UIImageKWME::KWME_scaleToFillSize(overlay, size);
        else if (overlay->CGImage())
            filled = UIImageKWME::KWME_scaleToFillSize(
                UIImage::imageWithCGImageScaleOrientation(
                    overlay->CGImage(), cut->scale(), overlay->imageOrientation()),
                size);
        if (filled)
            cut = UIImageKWME::KWME_mergeimages(cut, { filled });
    }
    return cut;
}

} // namespace

void KWEditingView::jz_rotate(const rt::Ref<KWClippingView>&, int64_t angle)
{
    if (!m_image)
        return;
    auto upright = UIImageKWME::KWME_fixOrientation(m_image);
    auto turned = upright
        ? UIImageKWME::KWME_imageRotatedByRadians(upright, KWClippingView::radiansForAngle(angle))
        : nullptr;
    rt::Id controller = m_controller.lock();
    static const rt::SEL refresh = rt::sel("refreshViewController:");
    if (turned && controller && rt::respondsTo(controller, refresh))
        rt::send<void>(controller, refresh, turned);
}

void KWEditingView::createEditImage(EditImageCompletion completion)
{
    render(
        [completion = std::move(completion)](const rt::Ref<UIImage>& image, bool) {
            if (completion)
                completion(image);
        },
        false);
}

void KWEditingView::createEditImageReportingFailure(EditImageResultCompletion completion)
{
    render(std::move(completion), true);
}

void KWEditingView::render(EditImageResultCompletion completion, bool reportFailure)
{
    auto clipping = m_clippingView;
    double zoom = clipping->zoomScale();
    CGAffineTransform t = clipping->transform();
    CGPoint offset = clipping->contentOffset();
    // The crop stays in fractional points until it is in pixels: a side rounded to whole points
    // first would lose up to half a point's worth of pixels (a zoomed 3000 × 2000 photo gave 1997).
    CGRect frame = clipping->frame();
    double theta = turnOf(t);
    auto overlay = clipping->editOtherImagesInRect(frame, theta);

    // The unzoomed content holds the whole image, each side on its own measure, as the size label
    // counts it.
    double scale = m_image ? m_image->scale() : 1;
    auto zoomingView = clipping->zoomingView();
    CGSize content = zoomingView ? zoomingView->bounds().size
                                 : AVMakeRectWithAspectRatioInsideRect(m_imageSize, bounds()).size;
    double sx = zoom * content.width / (m_imageSize.width * scale);
    double sy = zoom * content.height / (m_imageSize.height * scale);
    CGSize window = std::fabs(t.b) == 1 ? CGSize { frame.size.height, frame.size.width } : frame.size;
    std::optional<CGRect> pixels;
    // Without a measurable image there is no crop to cut.
    if (std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0)
        pixels
            = KWMERoundRect({ { offset.x / sx, offset.y / sy }, { window.width / sx, window.height / sy } });

    rt::Ref<UIImage> base = UIViewKWEditingProtocol::getFilterImage(this);
    rt::Ref<UIImage> unedited = m_image;
    rt::Weak<KWEditingView> weak { rt::Ref<KWEditingView>(this) };

    dsp::Queue::global().async([pixels, theta, overlay, base, unedited, weak, reportFailure,
                                   completion = std::move(completion)]() mutable {
        rt::Ref<UIImage> result = unedited;
        bool failed = false;
        if (!pixels || !base) {
            result = nullptr;
            failed = true;
        } else if (!base->images().empty()) {
            std::vector<rt::Ref<UIImage>> frames;
            for (const auto& each : base->images()) {
                auto done = processed(each, *pixels, theta, overlay);
                if (!done)
                    break;
                frames.push_back(std::move(done));
            }
            if (frames.size() == base->images().size())
                result = UIImage::animatedImageWithImages(std::move(frames), base->duration());
            else
                failed = true;
        } else {
            result = processed(base, *pixels, theta, overlay);
            failed = !result;
        }
        dsp::Queue::main().async([result, failed, weak, reportFailure, completion = std::move(completion)] {
            rt::Ref<UIImage> image = result;
            if (reportFailure && failed) {
                image = nullptr;
            } else if (!image) {
                // A still image that couldn't be processed: what the crop shows on screen.
                if (auto self = weak.lock()) {
                    if (auto container = self->clipZoomView())
                        image
                            = UIViewKWME::KWME_captureImageAtFrame(*container, self->m_clippingView->frame());
                }
            }
            if (completion)
                completion(image, reportFailure && failed);
        });
    });
}

#include "picker/JZQPPhotoPreviewView.h"

#include "picker/JZQPImageManager.h"
#include "picker/UIImageQPGif.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kJZQPPreviewViewBaseZoom = 2.5;
constexpr double kJZQPPreviewViewCropBaseZoom = 4;
constexpr double kJZQPPreviewViewRingSide = 40;
// The least fraction the ring shows, so that a download that just started is visible.
constexpr double kJZQPPreviewViewLeastProgress = 0.02;

} // namespace

JZQPPhotoPreviewView::JZQPPhotoPreviewView()
{
    commonInit();
}

JZQPPhotoPreviewView::JZQPPhotoPreviewView(CGRect frame)
{
    commonInit();
    setFrame(frame);
}

JZQPPhotoPreviewView::~JZQPPhotoPreviewView()
{
    if (m_imageRequestID != 0)
        PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
}

void JZQPPhotoPreviewView::commonInit()
{
    m_scrollView = rt::make<UIScrollView>();
    m_scrollView->setBouncesZoom(true);
    m_scrollView->setMaximumZoomScale(kJZQPPreviewViewBaseZoom);
    m_scrollView->setMinimumZoomScale(1.0);
    m_scrollView->setMultipleTouchEnabled(true);
    m_scrollView->setDelegate(rt::Id(this));
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(true);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setDelaysContentTouches(false);
    m_scrollView->setCanCancelContentTouches(true);
    m_scrollView->setAlwaysBounceVertical(false);
    m_scrollView->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    addSubview(m_scrollView);

    m_imageContainerView = rt::make<UIView>();
    m_imageContainerView->setClipsToBounds(true);
    m_imageContainerView->setContentMode(UIViewContentModeScaleAspectFill);
    m_scrollView->addSubview(m_imageContainerView);

    m_imageView = rt::make<UIImageView>();
    m_imageView->setBackgroundColor(UIColor::colorWithWhite(1.0, 0.5));
    m_imageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageContainerView->addSubview(m_imageView);

    rt::Id self(this);
    auto tap1 = rt::make<UITapGestureRecognizer>();
    tap1->initWithTarget(self, rt::sel("singleTap:"));
    addGestureRecognizer(tap1);
    auto tap2 = rt::make<UITapGestureRecognizer>();
    tap2->initWithTarget(self, rt::sel("doubleTap:"));
    tap2->setNumberOfTapsRequired(2);
    tap1->requireGestureRecognizerToFail(tap2);
    addGestureRecognizer(tap2);

    m_progressView = rt::make<JZQPProgressView>();
    m_progressView->setHidden(true);
    addSubview(m_progressView);
}

void JZQPPhotoPreviewView::layoutSubviews()
{
    CGSize size = bounds().size;
    m_scrollView->setFrame({ { 10, 0 }, { size.width - 20, size.height } });
    m_progressView->setFrame(
        { { (size.width - kJZQPPreviewViewRingSide) / 2, (size.height - kJZQPPreviewViewRingSide) / 2 },
            { kJZQPPreviewViewRingSide, kJZQPPreviewViewRingSide } });
    recoverSubviews();
}

void JZQPPhotoPreviewView::recoverSubviews()
{
    m_scrollView->setZoomScaleAnimated(1.0, false);
    resizeSubviews();
}

void JZQPPhotoPreviewView::resizeSubviews()
{
    double viewHeight = bounds().size.height;
    double s = m_scrollView->bounds().size.width;
    CGRect container = m_imageContainerView->frame();
    container.origin = { 0, 0 };
    container.size.width = s;

    rt::Ref<UIImage> image = m_imageView->image();
    CGSize picture = image ? image->size() : CGSize {};
    bool centred = false;
    if (picture.height / picture.width > viewHeight / s) {
        // Taller than the view in proportion: full width, from the top.
        container.size.height = std::floor(picture.height / (picture.width / s));
    } else {
        double h = picture.height / picture.width * s;
        // An empty picture (0 ÷ 0) or a sliver takes the whole height.
        if (!(h >= 1))
            h = viewHeight;
        container.size.height = std::floor(h);
        centred = true;
    }
    // A picture that is taller by a point or less would bounce for nothing.
    if (container.size.height > viewHeight && container.size.height - viewHeight <= 1)
        container.size.height = viewHeight;
    // A picture too tall to count in points (a hostile proportion) is kept to the view.
    if (!std::isfinite(container.size.height))
        container.size.height = viewHeight;
    m_imageContainerView->setFrame(container);
    if (centred) {
        CGPoint center = m_imageContainerView->center();
        center.y = viewHeight / 2;
        m_imageContainerView->setCenter(center);
    }

    double contentHeight = std::max(container.size.height, viewHeight);
    m_scrollView->setContentSize({ s, contentHeight });
    m_scrollView->scrollRectToVisible(bounds(), false);
    m_scrollView->setAlwaysBounceVertical(container.size.height > viewHeight);
    m_imageView->setFrame(m_imageContainerView->bounds());
    refreshScrollViewContentSize();
}

void JZQPPhotoPreviewView::refreshScrollViewContentSize()
{
    if (!m_allowCrop)
        return;
    // Room beside and above the picture, so that every part of it can be brought under the crop
    // frame, however small the picture is against it.
    CGSize scroll = m_scrollView->frame().size;
    double dx = scroll.width - CGRectGetMaxX(m_cropRect);
    double viewHeight = bounds().size.height;
    double top
        = (std::min(m_imageContainerView->frame().size.height, viewHeight) - m_cropRect.size.height) / 2;
    CGSize content = m_scrollView->contentSize();
    if (!std::isfinite(dx) || !std::isfinite(top))
        return;
    m_scrollView->setContentSize({ dx + content.width, top + std::max(content.height, viewHeight) });
    m_scrollView->setAlwaysBounceVertical(true);
    if (top > 0 || dx > 0)
        m_scrollView->setContentInset(UIEdgeInsetsMake(top, m_cropRect.origin.x, 0, 0));
    else
        m_scrollView->setContentInset(UIEdgeInsetsZero);
}

double JZQPPhotoPreviewView::maximumZoomScaleForPixels(double pixelWidth, double pixelHeight, bool allowCrop)
{
    double base = allowCrop ? kJZQPPreviewViewCropBaseZoom : kJZQPPreviewViewBaseZoom;
    // Audio and broken records have no pixels: they keep the base rather than dividing by nothing.
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || !std::isfinite(pixelWidth) || !std::isfinite(pixelHeight))
        return base;
    double ratio = pixelWidth / pixelHeight;
    if (ratio > 1.5)
        return base * ratio / 1.5;
    return base;
}

CGRect JZQPPhotoPreviewView::doubleTapZoomRect(CGPoint point, CGSize size, double maximumZoom)
{
    double w = size.width / maximumZoom;
    double h = size.height / maximumZoom;
    return { { point.x - w / 2, point.y - h / 2 }, { w, h } };
}

void JZQPPhotoPreviewView::updateMaximumZoom()
{
    double width = m_asset ? static_cast<double>(m_asset->pixelWidth()) : 0;
    double height = m_asset ? static_cast<double>(m_asset->pixelHeight()) : 0;
    m_scrollView->setMaximumZoomScale(maximumZoomScaleForPixels(width, height, m_allowCrop));
}

void JZQPPhotoPreviewView::setAllowCrop(bool allowCrop)
{
    m_allowCrop = allowCrop;
    updateMaximumZoom();
}

void JZQPPhotoPreviewView::showPicture(const rt::Ref<UIImage>& image)
{
    m_imageView->setImage(image);
    resizeSubviews();
}

void JZQPPhotoPreviewView::setAsset(const rt::Ref<PHAsset>& asset)
{
    if (m_asset && m_imageRequestID != 0)
        PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
    m_imageRequestID = 0;
    // A recycled page shows nothing of the previous asset while the new one loads.
    if (m_asset.get() != asset.get()) {
        m_progressView->setHidden(true);
        showPicture(nullptr);
    }
    m_asset = asset;
    uint64_t generation = ++m_generation;
    updateMaximumZoom();

    rt::Weak<JZQPPhotoPreviewView> weak(this);
    auto completion = [weak, generation](UIImage* photo, NSDictionary*, bool isDegraded) {
        // Pictures come on the library's queue; the view is touched on main only.
        rt::Ref<UIImage> picture(photo);
        dsp::Queue::main().async([weak, generation, picture, isDegraded] {
            auto self = weak.lock();
            if (!self || self->m_generation != generation)
                return;
            if (picture) {
                self->showPicture(picture);
                self->m_progressView->setHidden(true);
                if (self->m_imageProgressUpdateBlock)
                    self->m_imageProgressUpdateBlock(1.0);
            }
            if (!isDegraded)
                self->m_imageRequestID = 0;
        });
    };
    auto progress = [weak, generation](double value, NSError* error, bool*, NSDictionary*) {
        auto self = weak.lock();
        if (!self || self->m_generation != generation)
            return;
        if (error) {
            // The download failed and no picture follows: nothing is in flight any more. The block
            // hears 0, which no download reports, so that a Done waiting for this picture stops
            // waiting instead of holding on to the fraction reached.
            self->m_progressView->setHidden(true);
            self->m_imageRequestID = 0;
            if (self->m_imageProgressUpdateBlock)
                self->m_imageProgressUpdateBlock(0);
            return;
        }
        self->bringSubviewToFront(self->m_progressView);
        self->m_progressView->setHidden(false);
        double shown = std::isfinite(value) ? std::max(value, kJZQPPreviewViewLeastProgress)
                                            : kJZQPPreviewViewLeastProgress;
        self->m_progressView->setProgress(shown);
        if (shown < 1) {
            if (self->m_imageProgressUpdateBlock)
                self->m_imageProgressUpdateBlock(shown);
        } else {
            self->m_progressView->setHidden(true);
            self->m_imageRequestID = 0;
        }
    };
    if (!asset)
        return;
    m_imageRequestID = JZQPImageManager::manager()->getPhotoWithAsset(
        asset.get(), std::move(completion), std::move(progress), true);
}

void JZQPPhotoPreviewView::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    m_model = model;
    m_scrollView->setZoomScaleAnimated(1.0, false);
    if (!model) {
        // Nothing to show: the request on its way is cancelled and the picture goes.
        setAsset(nullptr);
        showPicture(nullptr);
        return;
    }
    if (model->type() != JZQPAssetModelMediaTypePhotoGif) {
        setAsset(model->asset());
        return;
    }

    if (m_imageRequestID != 0)
        PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
    m_imageRequestID = 0;
    m_progressView->setHidden(true);
    if (m_asset.get() != model->asset().get())
        showPicture(nullptr);
    m_asset = model->asset();
    updateMaximumZoom();
    uint64_t generation = ++m_generation;
    m_animated = false;
    m_gifDataAsked = false;

    rt::Weak<JZQPPhotoPreviewView> weak(this);
    rt::Ref<PHAsset> asset = model->asset();
    JZQPImageManager::manager()->getPhotoWithAsset(
        asset.get(),
        [weak, generation, asset](UIImage* photo, NSDictionary*, bool) {
            rt::Ref<UIImage> still(photo);
            dsp::Queue::main().async([weak, generation, asset, still] {
                auto self = weak.lock();
                if (!self || self->m_generation != generation)
                    return;
                // A still that comes after the frames must not stop the animation.
                if (still && !self->m_animated)
                    self->showPicture(still);
                // The file's data is asked once, however many stills arrive.
                if (self->m_gifDataAsked)
                    return;
                self->m_gifDataAsked = true;
                JZQPImageManager::manager()->getOriginalPhotoDataWithAsset(
                    asset.get(), [weak, generation](NSData* data, NSDictionary*, bool isDegraded) {
                        if (isDegraded || !data)
                            return;
                        // Decoding stays off the main thread; only the result moves there.
                        auto animated = UIImageQPGif::sd_qp_animatedGIFWithData(rt::Ref<NSData>(data));
                        if (!animated)
                            return;
                        dsp::Queue::main().async([weak, generation, animated] {
                            auto self = weak.lock();
                            if (!self || self->m_generation != generation)
                                return;
                            self->m_animated = true;
                            self->showPicture(animated);
                        });
                    });
            });
        },
        nullptr, false);
}

void JZQPPhotoPreviewView::singleTap(UITapGestureRecognizer*)
{
    if (m_singleTapGestureBlock)
        m_singleTapGestureBlock();
}

void JZQPPhotoPreviewView::doubleTap(UITapGestureRecognizer* tap)
{
    if (m_scrollView->zoomScale() > 1.0) {
        m_scrollView->setContentInset(UIEdgeInsetsZero);
        m_scrollView->setZoomScaleAnimated(1.0, true);
        return;
    }
    CGPoint point = tap ? tap->locationInView(m_imageView.get()) : CGPoint {};
    m_scrollView->zoomToRect(doubleTapZoomRect(point, frame().size, m_scrollView->maximumZoomScale()), true);
}

rt::Ref<UIView> JZQPPhotoPreviewView::viewForZoomingInScrollView(const rt::Ref<UIScrollView>&)
{
    return m_imageContainerView;
}

void JZQPPhotoPreviewView::scrollViewWillBeginZooming(
    const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>&)
{
    if (scrollView)
        scrollView->setContentInset(UIEdgeInsetsZero);
}

void JZQPPhotoPreviewView::scrollViewDidZoom(const rt::Ref<UIScrollView>&)
{
    refreshImageContainerViewCenter();
}

void JZQPPhotoPreviewView::scrollViewDidEndZooming(
    const rt::Ref<UIScrollView>&, const rt::Ref<UIView>&, double)
{
    refreshScrollViewContentSize();
}

void JZQPPhotoPreviewView::refreshImageContainerViewCenter()
{
    CGSize frame = m_scrollView->frame().size;
    CGSize content = m_scrollView->contentSize();
    double dx = frame.width > content.width ? (frame.width - content.width) / 2 : 0;
    double dy = frame.height > content.height ? (frame.height - content.height) / 2 : 0;
    m_imageContainerView->setCenter({ content.width / 2 + dx, content.height / 2 + dy });
}

RT_IMPLEMENT(JZQPPhotoPreviewView)
{
    cls.method<&JZQPPhotoPreviewView::setModel>("setModel:");
    cls.method<&JZQPPhotoPreviewView::setAsset>("setAsset:");
    cls.method<&JZQPPhotoPreviewView::recoverSubviews>("recoverSubviews");
    cls.method<&JZQPPhotoPreviewView::resizeSubviews>("resizeSubviews");
    cls.method<&JZQPPhotoPreviewView::singleTap>("singleTap:");
    cls.method<&JZQPPhotoPreviewView::doubleTap>("doubleTap:");
    cls.method<&JZQPPhotoPreviewView::viewForZoomingInScrollView>("viewForZoomingInScrollView:");
    cls.method<&JZQPPhotoPreviewView::scrollViewWillBeginZooming>("scrollViewWillBeginZooming:withView:");
    cls.method<&JZQPPhotoPreviewView::scrollViewDidZoom>("scrollViewDidZoom:");
    cls.method<&JZQPPhotoPreviewView::scrollViewDidEndZooming>("scrollViewDidEndZooming:withView:atScale:");
    cls.method<&JZQPPhotoPreviewView::refreshScrollViewContentSize>("refreshScrollViewContentSize");
    cls.property<&JZQPPhotoPreviewView::imageView>("imageView", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::scrollView>("scrollView", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::imageContainerView>("imageContainerView", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::progressView>("progressView", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::model>("model", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::asset>("asset", rt::Ownership::Strong);
    cls.property<&JZQPPhotoPreviewView::imageRequestID>("imageRequestID");
}

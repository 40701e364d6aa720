#include "editor/KWEditingView.h"

#include "editor/KWMEDelayedCall.h"
#include "editor/KWMERoundRect.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kClippingMargin = 20;
constexpr double kEditToolbarHeight = 44;
constexpr double kEditingViewDefaultMaximumZoomScale = 2.5;
constexpr double kEndOfEditDelay = 0.25;
constexpr double kZoomDuration = 0.125;
constexpr double kMoveDuration = 0.25;
// The fade of the grid and the label when crop mode is left: 0.1 at single precision.
constexpr double kFadeDuration = static_cast<double>(0.1f);
constexpr double kLabelMargin = 40;
constexpr double kLabelHeight = 30;

constexpr std::string_view kGridDataKey = "KWClippingViewData";
constexpr std::string_view kGridAspectRatioKey = "kKWEditingViewData_gridView_aspectRatio";
constexpr std::string_view kClippingViewDataKey = "kKWEditingViewData_clippingView";

bool editingViewIsFinite(CGSize s)
{
    return std::isfinite(s.width) && std::isfinite(s.height);
}

bool editingViewIsFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && editingViewIsFinite(r.size);
}

CGPoint centreOf(CGRect r)
{
    return { CGRectGetMidX(r), CGRectGetMidY(r) };
}

} // namespace

rt::Protocol* KWEditingViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWEditingViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_EditingViewWillBeginEditing:", "kw_EditingViewDidEndEditing:" })
            made->addMethod({ rt::sel(selector), "v@:@", true, true });
        for (const char* selector : { "kw_EditingViewWillAppearClip:", "kw_EditingViewDidAppearClip:",
                 "kw_EditingViewWillDisappearClip:", "kw_EditingViewDidDisappearClip:" })
            made->addMethod({ rt::sel(selector), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWEditingView::KWEditingView()
{
    customInit();
}

KWEditingView::KWEditingView(CGRect frame)
    : KWScrollView(frame)
{
    customInit();
}

KWEditingView::~KWEditingView()
{
    KWMECancelDelayedBlock(m_maskViewBlock);
    UIViewKWEditingProtocol::clearProtocolxecutor(this);
}

void KWEditingView::customInit()
{
    setBackgroundColor(UIColor::clearColor());
    setDelegate(rt::Ref<KWEditingView>(this));
    setClipsToBounds(true);
    setMaximumZoomScale(kEditingViewDefaultMaximumZoomScale);
    setMinimumZoomScale(1);
    m_editToolbarDefaultHeight = kEditToolbarHeight;
    m_defaultMaximumZoomScale = kEditingViewDefaultMaximumZoomScale;
    m_extraSafeAreaInsets = UIEdgeInsetsZero;

    auto container = rt::make<UIView>(bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->setBackgroundColor(UIColor::clearColor());
    addSubview(container);
    m_clipZoomView = container;

    m_clippingView = rt::make<KWClippingView>(bounds());
    m_clippingView->setClippingDelegate(rt::Ref<KWEditingView>(this));
    container->addSubview(m_clippingView);

    auto grid = rt::make<KWGridView>(bounds());
    grid->setDelegate(rt::Ref<KWEditingView>(this));
    grid->setAlpha(0);
    addSubview(grid);
    m_gridView = grid;

    setClippingMinSize({ 80, 80 });
    setClippingMaxRect(refer_clippingRect());

    auto label = rt::make<UILabel>(
        CGRect { {}, { std::max(0.0, bounds().size.width - kLabelMargin), kLabelHeight } });
    label->setNumberOfLines(1);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(UIFont::boldSystemFontOfSize(13));
    label->setTextColor(UIColor::whiteColor());
    auto layer = label->layer();
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowOpacity(1);
    layer->setShadowOffset(CGSizeZero);
    layer->setShadowRadius(8);
    label->setAlpha(0);
    m_imagePixel = label;
    placeImagePixel();

    UIViewKWEditingProtocol::setKw_protocolxecutor(this, m_clippingView);
    setSubViewData();
}

void KWEditingView::placeImagePixel()
{
    bool onScreen = !(m_option && m_option->resize());
    bool placed = m_imagePixel->superview().get() == this;
    if (onScreen && !placed)
        addSubview(m_imagePixel);
    else if (!onScreen && placed)
        m_imagePixel->removeFromSuperview();
}

void KWEditingView::setOption(rt::Ref<PGBaseOption> option)
{
    m_option = std::move(option);
    m_clippingView->setOption(m_option);
    placeImagePixel();
}

void KWEditingView::tellDelegate(const char* selector)
{
    rt::Id delegate = m_clippingDelegate.lock();
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, rt::Ref<KWEditingView>(this));
}

void KWEditingView::setLabelCenter(CGPoint center)
{
    if (std::isfinite(center.x) && std::isfinite(center.y))
        m_imagePixel->setCenter(center);
}

// MARK: The crop area and its limits

UIEdgeInsets KWEditingView::refer_clippingInsets() const
{
    UIEdgeInsets extra = m_extraSafeAreaInsets;
    return { extra.top + kClippingMargin, extra.left + kClippingMargin,
        m_editToolbarDefaultHeight + kClippingMargin + extra.bottom, extra.right + kClippingMargin };
}

CGRect KWEditingView::refer_clippingRect() const
{
    UIEdgeInsets insets = refer_clippingInsets();
    CGRect b = bounds();
    // A canvas smaller than its margins has an empty crop area, not a turned-inside-out one.
    return { { b.origin.x + insets.left, b.origin.y + insets.top },
        { std::max(0.0, b.size.width - insets.left - insets.right),
            std::max(0.0, b.size.height - insets.top - insets.bottom) } };
}

CGRect KWEditingView::fittedClippingRect(CGRect rect) const
{
    return AVMakeRectWithAspectRatioInsideRect(m_clippingView->frame().size, rect);
}

void KWEditingView::setClippingMinSize(CGSize size)
{
    if (!editingViewIsFinite(size))
        return;
    if (m_clippingMinSize != CGSizeZero
        && !(size.width < m_clippingMaxRect.size.width && size.height < m_clippingMaxRect.size.height))
        return;
    CGRect area = refer_clippingRect();
    CGSize clip = m_clippingView->frame().size;
    CGSize a = AVMakeRectWithAspectRatioInsideRect(clip, area).size;
    CGSize b = AVMakeRectWithAspectRatioInsideRect({ clip.height, clip.width }, area).size;
    m_clippingMinSize
        = { std::min({ size.width, a.width, b.width }), std::min({ size.height, a.height, b.height }) };
    if (auto grid = gridView())
        grid->setControlMinSize(m_clippingMinSize);
}

void KWEditingView::setClippingMaxRect(CGRect rect)
{
    if (!editingViewIsFinite(rect))
        return;
    if (m_clippingMaxRect != CGRectZero
        && !(rect.size.width > m_clippingMinSize.width && rect.size.height > m_clippingMinSize.height))
        return;
    CGRect area = refer_clippingRect();
    rect.origin.x = std::max(rect.origin.x, area.origin.x);
    rect.origin.y = std::max(rect.origin.y, area.origin.y);
    if (CGRectGetMaxY(rect) > CGRectGetMaxY(area))
        rect.size.height = area.size.height;
    if (CGRectGetMaxX(rect) > CGRectGetMaxX(area))
        rect.size.width = area.size.width;
    m_clippingMaxRect = rect;
    if (auto grid = gridView())
        grid->setControlMaxRect(rect);
    m_clippingView->setEditRect(rect);
    m_referenceSize = fittedClippingRect(rect).size;
}

void KWEditingView::setClippingRect(CGRect rect)
{
    if (!editingViewIsFinite(rect))
        return;
    auto grid = gridView();
    if (m_clipping) {
        setClippingMaxRect(refer_clippingRect());
        CGRect area = m_clippingMaxRect;
        rect.origin.y = std::max(rect.origin.y, CGRectGetMinY(area));
        if (CGRectGetMaxY(rect) > CGRectGetMaxY(area))
            rect.size.height = area.size.height;
        rect.origin.x = std::max(rect.origin.x, CGRectGetMinX(area));
        if (CGRectGetMaxX(rect) > CGRectGetMaxX(area))
            rect.size.width = area.size.width;
        setClippingMinSize({ std::min(m_clippingMinSize.width, rect.size.width),
            std::min(m_clippingMinSize.height, rect.size.height) });
    }
    m_clippingRect = rect;
    UIEdgeInsets insets = refer_clippingInsets();
    m_clippingView->setOffsetSuperCenter(
        m_clipping ? CGPoint { insets.right - insets.left, insets.bottom - insets.top } : CGPointZero);
    m_clippingView->setCropRect(rect);
    // The grid last: a ratio chosen while its animation still runs is told as done by this
    // unanimated move, and the clipping view must by then hold the new crop, or fitting the
    // ratio's rectangle would start from the old frame and keep the old zoom.
    if (grid) {
        grid->setGridRect(rect);
        setLabelCenter(centreOf(grid->gridRect()));
    }
}

void KWEditingView::resetMaximumZoomScaleOutsideClipping()
{
    double minimum = minimumZoomScale();
    double share = 1 - m_clippingView->zoomScale() / m_clippingView->maximumZoomScale();
    double maximum = minimum + m_defaultMaximumZoomScale * share;
    if (!std::isfinite(maximum))
        maximum = m_defaultMaximumZoomScale;
    setMaximumZoomScale(std::max(minimum, std::min(maximum, m_defaultMaximumZoomScale)));
}

// MARK: The image

void KWEditingView::setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations)
{
    m_image = image;
    if (image) {
        m_imageSize = image->size();
        // Kept in fractional points: a side rounded to whole points is off the photo's ratio (375 ×
        // 281 for 281.25), and a crop of the exact ratio fitted over it would leave pixels out.
        CGRect fitted = AVMakeRectWithAspectRatioInsideRect(m_imageSize, bounds());
        if (auto grid = gridView()) {
            grid->setAspectRatioHorizontally(m_imageSize.width > m_imageSize.height);
            grid->setControlSize(fitted.size);
            grid->setGridRect(fitted);
        }
        setLabelCenter(centreOf(fitted));
        CGRect frame = this->frame();
        double maximum = fitted.size.width < fitted.size.height
            ? kEditingViewDefaultMaximumZoomScale * frame.size.width / fitted.size.width
            : kEditingViewDefaultMaximumZoomScale * frame.size.height / fitted.size.height;
        // An image or canvas without size keeps the ordinary limit.
        if (!std::isfinite(maximum) || maximum <= 0)
            maximum = kEditingViewDefaultMaximumZoomScale;
        m_defaultMaximumZoomScale = maximum;
        setMaximumZoomScale(maximum);
        m_clippingView->setFrame(fitted);
    }
    m_clippingView->setImage(image, durations);
    m_referenceSize = fittedClippingRect(m_clippingMaxRect).size;
    fixedLongImage();
}

// MARK: Ratios

void KWEditingView::setDefaultAspectRatioIndex(uint64_t index)
{
    m_defaultAspectRatioIndex = index;
    // A ratio beyond the signed range selects nothing rather than a negative index.
    m_onceDefaultAspectRatioIndex = index > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
        ? 0
        : static_cast<int64_t>(index);
}

rt::Ref<NSArray> KWEditingView::extraAspectRatioList() const
{
    auto grid = gridView();
    return grid ? grid->extraAspectRatioList() : nullptr;
}

void KWEditingView::setExtraAspectRatioList(const rt::Ref<NSArray>& list)
{
    if (auto grid = gridView())
        grid->setExtraAspectRatioList(list);
}

void KWEditingView::setAspectRatioIndex(uint64_t index)
{
    if (m_fixedAspectRatio)
        return;
    m_onceDefaultAspectRatioIndex = 0;
    if (auto grid = gridView())
        grid->setAspectRatio(index, true);
}

uint64_t KWEditingView::aspectRatioIndex() const
{
    auto grid = gridView();
    return m_fixedAspectRatio || !grid ? 0 : grid->aspectRatio();
}

rt::Ref<NSArray> KWEditingView::aspectRatioDescs() const
{
    auto grid = gridView();
    return m_fixedAspectRatio || !grid ? nullptr : grid->aspectRatioDescs();
}

// MARK: Crop mode

void KWEditingView::setClipping(bool clipping, bool animated)
{
    if (!m_image)
        return;
    if (clipping)
        enterClipping(animated);
    else
        leaveClipping(animated, false);
}

void KWEditingView::cancelClipping(bool animated)
{
    leaveClipping(animated, true);
}

void KWEditingView::enterClipping(bool animated)
{
    auto grid = gridView();
    m_editedOperation = 0;
    m_editOpen = false;
    m_clipping = true;
    m_clippingView->setUseGesture(true);
    if (m_onceDefaultAspectRatioIndex != 0) {
        // What the grid will store when the ratio is chosen below, so that a cancel restores it.
        uint64_t index = static_cast<uint64_t>(m_onceDefaultAspectRatioIndex);
        m_oldAspectRatio = grid && grid->extraAspectRatioList() ? index + 100 : index;
    } else {
        m_oldAspectRatio = grid ? grid->aspectRatio() : 0;
    }
    tellDelegate("kw_EditingViewWillAppearClip:");

    rt::Weak<KWEditingView> weak { rt::Ref<KWEditingView>(this) };
    auto zoomOut = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->setZoomScale(self->minimumZoomScale());
        self->setMaximumZoomScale(self->minimumZoomScale());
        self->resetContentSize();
        UIEdgeInsets inset = self->contentInset();
        self->setContentOffset(
            { self->m_extraSafeAreaInsets.left - inset.left, self->m_extraSafeAreaInsets.top - inset.top });
    };
    if (animated) {
        UIView::animateWithDuration(kZoomDuration, zoomOut);
        m_entering = true;
        if (grid && gridDiffersFromClipping())
            grid->setShowMaskLayer(false);
        UIView::animateWithDuration(
            kMoveDuration,
            [weak] {
                if (auto self = weak.lock())
                    self->setClippingRect(self->fittedClippingRect(self->refer_clippingRect()));
            },
            [weak](bool) {
                auto self = weak.lock();
                if (!self)
                    return;
                UIView::animateWithDuration(
                    kMoveDuration,
                    [weak] {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        if (auto grid = self->gridView())
                            grid->setAlpha(1);
                        self->m_imagePixel->setAlpha(1);
                    },
                    [weak](bool) {
                        if (auto self = weak.lock())
                            self->finishEntering();
                    });
            });
    } else {
        zoomOut();
        setClippingRect(fittedClippingRect(refer_clippingRect()));
        if (grid)
            grid->setAlpha(1);
        m_imagePixel->setAlpha(1);
        finishEntering();
    }
    updateImagePixelText();
}

void KWEditingView::finishEntering()
{
    m_entering = false;
    // Crop mode may have been left while the entry still ran.
    if (!m_clipping)
        return;
    m_clippingView->setClipsToBounds(false);
    auto grid = gridView();
    if (m_onceDefaultAspectRatioIndex != 0) {
        tellDelegate("kw_EditingViewDidAppearClip:");
        uint64_t index = static_cast<uint64_t>(m_onceDefaultAspectRatioIndex);
        m_onceDefaultAspectRatioIndex = 0;
        if (grid)
            grid->setAspectRatio(index, true);
    } else {
        if (grid)
            kw_gridViewDidAspectRatio(grid);
        tellDelegate("kw_EditingViewDidAppearClip:");
    }
}

void KWEditingView::leaveClipping(bool animated, bool cancelling)
{
    if (!m_image)
        return;
    auto grid = gridView();
    m_editedOperation = 0;
    m_editOpen = false;
    m_clipping = false;
    m_entering = false;
    m_clippingView->setUseGesture(false);
    if (!cancelling)
        m_oldAspectRatio = grid ? grid->aspectRatio() : 0;
    tellDelegate("kw_EditingViewWillDisappearClip:");
    if (!cancelling)
        resetMaximumZoomScaleOutsideClipping();
    m_clippingView->setClipsToBounds(true);

    rt::Weak<KWEditingView> weak { rt::Ref<KWEditingView>(this) };
    auto move = [weak, cancelling] {
        auto self = weak.lock();
        if (!self)
            return;
        if (cancelling)
            self->cancel();
        else
            self->setClippingRect(self->fittedClippingRect(self->bounds()));
    };
    auto fade = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto grid = self->gridView())
            grid->setAlpha(0);
        self->m_imagePixel->setAlpha(0);
    };
    if (!animated) {
        fade();
        move();
        fixedLongImage();
        tellDelegate("kw_EditingViewDidDisappearClip:");
        return;
    }
    UIView::animateWithDuration(kFadeDuration, fade, [weak, move](bool) {
        if (!weak.lock())
            return;
        UIView::animateWithDuration(kMoveDuration, move);
        UIView::animateWithDuration(
            kZoomDuration, kZoomDuration, UIViewAnimationOptionCurveEaseOut,
            [weak] {
                if (auto self = weak.lock())
                    self->fixedLongImage();
            },
            [weak](bool) {
                if (auto self = weak.lock())
                    self->tellDelegate("kw_EditingViewDidDisappearClip:");
            });
    });
}

void KWEditingView::cancel()
{
    m_clippingView->cancel();
    m_clippingRect = fittedClippingRect(bounds());
    if (auto grid = gridView()) {
        grid->setAngle(m_clippingView->angle());
        grid->setAspectRatioWithoutDelegate(m_oldAspectRatio);
        grid->setGridRect(m_clippingView->frame());
        setLabelCenter(centreOf(grid->gridRect()));
    }
    resetMaximumZoomScaleOutsideClipping();
}

void KWEditingView::reset()
{
    if (!m_clipping)
        return;
    setAspectRatioIndex(0);
    auto grid = gridView();
    if (m_fixedAspectRatio && grid)
        m_clippingView->resetToRect(grid->gridRect());
    else
        m_clippingView->reset();
}

bool KWEditingView::canReset() const
{
    if (!m_clipping)
        return false;
    auto grid = gridView();
    if (m_fixedAspectRatio && grid)
        return m_clippingView->canResetWithRect(grid->gridRect());
    return m_clippingView->canReset();
}

void KWEditingView::rotate()
{
    if (!m_clipping)
        return;
    // A crop-only turn replaces the image and enters crop mode again; a turn before that has
    // settled would start from the previous turn's angle or geometry.
    if (cropOnly() && (m_entering || m_clippingView->isReseting() || m_clippingView->isRotating()))
        return;
    m_clippingView->rotateClockwise(true);
}

// MARK: Crop gestures

bool KWEditingView::gridDiffersFromClipping() const
{
    auto grid = gridView();
    return grid && grid->gridRect() != m_clippingView->frame();
}

void KWEditingView::beginEditingIfIdle()
{
    // A gesture that starts before the previous one's end was told continues the same edit: the
    // delegate hears one will-begin for each did-end.
    if (m_editedOperation == 0 && !m_editOpen) {
        m_editOpen = true;
        tellDelegate("kw_EditingViewWillBeginEditing:");
    }
}

void KWEditingView::hideGridMask()
{
    if (auto grid = gridView())
        grid->setShowMaskLayer(false);
}

void KWEditingView::cancelEndOfEdit()
{
    KWMECancelDelayedBlock(m_maskViewBlock);
}

void KWEditingView::scheduleEndOfEdit(bool updateLabel)
{
    // One pending step at a time: the one it replaces must not run on its own.
    KWMECancelDelayedBlock(m_maskViewBlock);
    rt::Weak<KWEditingView> weak { rt::Ref<KWEditingView>(this) };
    m_maskViewBlock = KWMEDispatchAfterCancellable(
        [weak, updateLabel] {
            auto self = weak.lock();
            if (!self)
                return;
            if (updateLabel)
                self->updateImagePixelText();
            auto grid = self->gridView();
            if (self->m_editedOperation == 0 && !(grid && grid->isDragging())) {
                self->m_editOpen = false;
                self->tellDelegate("kw_EditingViewDidEndEditing:");
                if (grid)
                    grid->setShowMaskLayer(true);
            }
        },
        kEndOfEditDelay);
}

rt::Ref<rt::Block> KWEditingView::kw_clippingViewWillBeginZooming(const rt::Ref<KWClippingView>& clippingView)
{
    beginEditingIfIdle();
    m_editedOperation |= KWEditedOperationZoom;
    rt::Weak<KWEditingView> weak { rt::Ref<KWEditingView>(this) };
    return rt::Block::make([clippingView, weak](CGRect frame) {
        auto self = weak.lock();
        if (!self || !clippingView)
            return;
        auto grid = self->gridView();
        if (!grid)
            return;
        if (clippingView->isReseting() || clippingView->isRotating()) {
            grid->setAngle(clippingView->angle());
            grid->setGridRect(frame, true, true);
        } else if (clippingView->isZooming()) {
            grid->setShowMaskLayer(false);
            self->cancelEndOfEdit();
        } else {
            grid->setGridRectAnimated(frame, true);
        }
        self->updateImagePixelText();
    });
}

void KWEditingView::kw_clippingViewDidZoom(const rt::Ref<KWClippingView>& clippingView)
{
    if (clippingView && clippingView->isZooming())
        updateImagePixelText();
}

void KWEditingView::kw_clippingViewDidEndZooming(const rt::Ref<KWClippingView>&)
{
    m_editedOperation &= ~static_cast<uint64_t>(KWEditedOperationZoom);
    scheduleEndOfEdit(true);
}

void KWEditingView::kw_clippingViewWillBeginDragging(const rt::Ref<KWClippingView>&)
{
    beginEditingIfIdle();
    m_editedOperation |= KWEditedOperationPan;
    hideGridMask();
    cancelEndOfEdit();
}

void KWEditingView::kw_clippingViewDidEndDecelerating(const rt::Ref<KWClippingView>&)
{
    auto grid = gridView();
    if (grid && !grid->isDragging() && gridDiffersFromClipping()) {
        supplementHandle();
        m_editedOperation &= ~static_cast<uint64_t>(KWEditedOperationPan);
        return;
    }
    m_editedOperation &= ~static_cast<uint64_t>(KWEditedOperationPan);
    scheduleEndOfEdit(false);
}

void KWEditingView::supplementHandle()
{
    auto grid = gridView();
    if (!grid || !gridDiffersFromClipping())
        return;
    hideGridMask();
    cancelEndOfEdit();
    m_clippingView->zoomOutToRect(grid->gridRect());
}

void KWEditingView::kw_gridViewDidBeginResizing(const rt::Ref<KWGridView>&)
{
    beginEditingIfIdle();
    m_editedOperation |= KWEditedOperationGrid;
    hideGridMask();
    cancelEndOfEdit();
}

void KWEditingView::kw_gridViewDidResizing(const rt::Ref<KWGridView>&)
{
    if (auto grid = gridView())
        m_clippingView->zoomInToRect(grid->gridRect());
    updateImagePixelText();
}

void KWEditingView::kw_gridViewDidEndResizing(const rt::Ref<KWGridView>&)
{
    if (auto grid = gridView())
        m_clippingView->zoomOutToRect(grid->gridRect());
    m_editedOperation &= ~static_cast<uint64_t>(KWEditedOperationGrid);
}

void KWEditingView::kw_gridViewDidAspectRatio(const rt::Ref<KWGridView>&)
{
    auto grid = gridView();
    if (!grid || !gridDiffersFromClipping())
        return;
    m_editedOperation |= KWEditedOperationGrid;
    hideGridMask();
    cancelEndOfEdit();
    m_clippingView->zoomInToRect(grid->gridRect());
    updateImagePixelText();
    m_clippingView->zoomOutToRect(grid->gridRect());
    m_editedOperation &= ~static_cast<uint64_t>(KWEditedOperationGrid);
}

// MARK: The size label

namespace {

// A pixel count rounded as the rendered crop rounds its pixels, so the label tells the size the
// image will have (a count truncated would show 399 for the 399.99999… pixels that a whole
// 400-pixel side comes to in floating point), within what the label can show.
int64_t pixelCount(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int64_t>(KWMERoundValue(value));
}

int64_t clampForDisplay(int64_t value)
{
    return std::clamp<int64_t>(
        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// The extra ratio's sides as the crop-only editor gave them; 0 when the model doesn't answer.
int64_t ratioSide(const rt::Id& model, const char* own, const char* protocol)
{
    for (const char* selector : { own, protocol }) {
        rt::SEL sel = rt::sel(selector);
        if (rt::respondsTo(model, sel))
            return rt::send<int32_t>(model, sel);
    }
    return 0;
}

} // namespace

void KWEditingView::updateImagePixelText()
{
    auto grid = gridView();
    CGRect gridRect = grid ? grid->gridRect() : CGRectZero;
    double k = m_clippingView->zoomScale() / m_clippingView->first_minimumZoomScale();
    double scale = m_image ? m_image->scale() : 1;
    int64_t w = pixelCount(gridRect.size.width / k * (scale * m_imageSize.width / m_referenceSize.width));
    int64_t h = pixelCount(gridRect.size.height / k * (scale * m_imageSize.height / m_referenceSize.height));

    auto list = extraAspectRatioList();
    if (cropOnly() && list && list->count() == 1) {
        rt::Id model = list->objectAtIndex(0);
        int64_t aw = model ? ratioSide(model, "jz_aspectWidth", "kw_aspectWidth") : 0;
        int64_t ah = model ? ratioSide(model, "jz_aspectHeight", "kw_aspectHeight") : 0;
        // Sides of up to 2^31 times counts of up to 2^31: the products need the 64 bits.
        if (aw > 0 && ah > 0) {
            if (aw >= ah) {
                if (w >= h)
                    w = h * aw / ah;
                else
                    h = w * ah / aw;
            } else {
                if (h >= w)
                    h = w * ah / aw;
                else
                    w = h * aw / ah;
            }
        }
    }
    w = clampForDisplay(w);
    h = clampForDisplay(h);
    m_cropSize = { static_cast<double>(w), static_cast<double>(h) };
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(w), static_cast<int>(h));
    m_imagePixel->setText(text);
    setLabelCenter(centreOf(gridRect));
}

// MARK: Edit state

rt::Ref<NSDictionary> KWEditingView::photoEditData() const
{
    auto data = NSMutableDictionary::dictionary();
    auto grid = gridView();
    if (grid && grid->aspectRatio() != 0) {
        auto gridData = NSMutableDictionary::dictionary();
        gridData->setObject(NSNumber::numberWithUnsignedLongLong(grid->aspectRatio()), kGridAspectRatioKey);
        data->setObject(gridData, kGridDataKey);
    }
    if (auto clipping = m_clippingView->photoEditData())
        data->setObject(clipping, kClippingViewDataKey);
    if (data->count() == 0)
        return nullptr;
    return data;
}

void KWEditingView::setPhotoEditData(const rt::Ref<NSDictionary>& data)
{
    m_clippingView->setPhotoEditData(
        data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kClippingViewDataKey)) : nullptr);
    m_clippingRect = m_clippingView->frame();
    auto grid = gridView();
    if (grid) {
        grid->setAngle(m_clippingView->angle());
        grid->setGridRect(m_clippingRect);
    }
    resetMaximumZoomScaleOutsideClipping();
    auto gridData = data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kGridDataKey)) : nullptr;
    if (gridData) {
        if (auto ratio = rt::dynamicCast<NSNumber>(gridData->objectForKey(kGridAspectRatioKey))) {
            uint64_t value = ratio->unsignedLongLongValue();
            if (grid)
                grid->setAspectRatioWithoutDelegate(value);
            m_oldAspectRatio = value;
        }
    }
    fixedLongImage();
}

// MARK: The canvas zoom

void KWEditingView::resetContentSize()
{
    auto container = clipZoomView();
    if (!container)
        return;
    CGRect frame = this->frame();
    CGRect containerFrame = container->frame();
    CGSize g = fittedClippingRect(containerFrame).size;
    double W = std::max(frame.size.width, g.width);
    double H = std::max(frame.size.height, g.height);
    double tx = (W - containerFrame.size.width) / 2;
    double ty = (H - containerFrame.size.height) / 2;
    double dv = g.height < frame.size.height ? (frame.size.height - g.height) / 2 : 0;
    double dh = g.width < frame.size.width ? (frame.size.width - g.width) / 2 : 0;
    UIEdgeInsets safe = safeAreaInsets();
    m_extraSafeAreaInsets = { std::max(0.0, safe.top - dv), std::max(0.0, safe.left - dh),
        std::max(0.0, safe.bottom - dv), std::max(0.0, safe.right - dh) };
    UIEdgeInsets inset { ty + m_extraSafeAreaInsets.top, tx + m_extraSafeAreaInsets.left,
        m_extraSafeAreaInsets.bottom, m_extraSafeAreaInsets.right };
    setContentInset(inset);
    setScrollIndicatorInsets(inset);
    setContentSize({ W - tx, H - ty });
    setSubViewData();
}

void KWEditingView::refreshImageZoomViewCenter()
{
    auto container = clipZoomView();
    if (!container)
        return;
    CGSize content = contentSize();
    CGSize size = bounds().size;
    double dx = size.width > content.width ? (size.width - content.width) / 2 : 0;
    double dy = size.height > content.height ? (size.height - content.height) / 2 : 0;
    container->setCenter({ content.width / 2 + dx, content.height / 2 + dy });
}

void KWEditingView::setSubViewData()
{
    double zoom = zoomScale();
    if (!(zoom > 0) || !std::isfinite(zoom))
        zoom = 1;
    UIViewKWEditingProtocol::setDrawLineWidth(this, 5 / zoom);
    UIViewKWEditingProtocol::setSplashLineWidth(this, 25 / zoom);
    UIViewKWEditingProtocol::setScreenScale(this, zoom * m_clippingView->zoomScale());
}

void KWEditingView::fixedLongImage()
{
    double scale = frame().size.width / m_clippingView->frame().size.width;
    // A crop without width leaves the zoom as it is.
    if (std::isfinite(scale) && scale > 0)
        setZoomScale(scale);
    setContentOffset({ contentOffset().x, 0 });
    resetContentSize();
    UIEdgeInsets inset = contentInset();
    setContentOffset({ m_extraSafeAreaInsets.left - inset.left, m_extraSafeAreaInsets.top - inset.top });
}

void KWEditingView::safeAreaInsetsDidChange()
{
    KWScrollView::safeAreaInsetsDidChange();
    resetContentSize();
}

// MARK: Scroll-view delegate

rt::Ref<UIView> KWEditingView::viewForZoomingInScrollView(const rt::Ref<UIScrollView>&)
{
    return clipZoomView();
}

void KWEditingView::scrollViewDidZoom(const rt::Ref<UIScrollView>&)
{
    setContentInset(UIEdgeInsetsZero);
    setScrollIndicatorInsets(UIEdgeInsetsZero);
    refreshImageZoomViewCenter();
}

void KWEditingView::scrollViewDidEndZooming(const rt::Ref<UIScrollView>&, const rt::Ref<UIView>&, double)
{
    resetContentSize();
}

// MARK: Touch routing

rt::Ref<UIView> KWEditingView::hitTest(CGPoint point, const rt::Id& event)
{
    rt::Ref<UIView> hit = KWScrollView::hitTest(point, event);
    if (!hit)
        return hit;
    auto container = clipZoomView();
    if (!m_clipping) {
        // Outside crop mode the canvas's own pan and pinch act on the picture.
        if (hit == m_clippingView || hit == container)
            return rt::Ref<UIView>(this);
    } else if (hit.get() == this || hit == container) {
        // In crop mode a pan anywhere moves the crop's content.
        return m_clippingView;
    }
    return hit;
}

bool KWEditingView::shouldReceiveTouch(const rt::Id& recognizer, const rt::Id&) const
{
    if (m_clipping)
        return false;
    auto* self = const_cast<KWEditingView*>(this);
    bool toolActive = UIViewKWEditingProtocol::drawEnable(self) || UIViewKWEditingProtocol::splashEnable(self)
        || UIViewKWEditingProtocol::stickerEnable(self);
    // One finger belongs to the tool; two still zoom the canvas.
    if (toolActive && !rt::dynamicCast<UIPinchGestureRecognizer>(recognizer))
        return false;
    return true;
}

bool KWEditingView::touchesShouldBegin(const UITouchList& touches, UIEvent* event, UIView* view)
{
    auto container = clipZoomView();
    auto parent = view ? view->superview() : nullptr;
    bool direct = parent && (parent.get() == this || parent == container);
    if (!direct && event && event->touches().size() == 2)
        return false;
    return KWScrollView::touchesShouldBegin(touches, event, view);
}

bool KWEditingView::touchesShouldCancelInContentView(UIView* view)
{
    auto container = clipZoomView();
    auto parent = view ? view->superview() : nullptr;
    bool direct = parent && (parent.get() == this || parent == container);
    bool toolActive = UIViewKWEditingProtocol::drawEnable(this) || UIViewKWEditingProtocol::splashEnable(this)
        || UIViewKWEditingProtocol::stickerEnable(this);
    if (!direct && !toolActive)
        return false;
    return KWScrollView::touchesShouldCancelInContentView(view);
}

namespace {

void createEditImageBlock(KWEditingView* view, rt::Ref<rt::Block> completion)
{
    view->createEditImage([completion](const rt::Ref<UIImage>& image) {
        if (completion)
            completion->call<void>(image);
    });
}

void createEditImageReportingFailureBlock(KWEditingView* view, rt::Ref<rt::Block> completion)
{
    view->createEditImageReportingFailure([completion](const rt::Ref<UIImage>& image, bool failed) {
        if (completion)
            completion->call<void>(image, failed);
    });
}

} // namespace

RT_IMPLEMENT(KWEditingView)
{
    KWEditingViewDelegate();
    KWGridViewDelegate();
    rt::Protocol::named(kKWClippingViewDelegate);
    cls.protocol("UIScrollViewDelegate");
    cls.protocol(kKWClippingViewDelegate);
    cls.protocol("KWGridViewDelegate");
    cls.protocol(kKWEditingProtocol);
    cls.property<&KWEditingView::isClipping, rt::overload<void(bool)>(&KWEditingView::setClipping)>(
        "clipping", rt::Ownership::Assign, "isClipping");
    cls.method<rt::overload<void(bool, bool)>(&KWEditingView::setClipping)>("setClipping:animated:");
    cls.method<&KWEditingView::cancelClipping>("cancelClipping:");
    cls.method<&KWEditingView::cancel>("cancel");
    cls.method<&KWEditingView::reset>("reset");
    cls.method<&KWEditingView::canReset>("canReset");
    cls.method<&KWEditingView::rotate>("rotate");
    cls.property<&KWEditingView::fixedAspectRatio, &KWEditingView::setFixedAspectRatio>("fixedAspectRatio");
    cls.property<&KWEditingView::image,
        rt::overload<void(const rt::Ref<UIImage>&)>(&KWEditingView::setImage)>(
        "image", rt::Ownership::Strong);
    cls.method<rt::overload<void(const rt::Ref<UIImage>&, const rt::Ref<NSArray>&)>(
        &KWEditingView::setImage)>("setImage:durations:");
    cls.property<&KWEditingView::clippingDelegate, &KWEditingView::setClippingDelegate>(
        "clippingDelegate", rt::Ownership::Weak);
    cls.property<&KWEditingView::controller, &KWEditingView::setController>(
        "controller", rt::Ownership::Weak);
    cls.property<&KWEditingView::option, &KWEditingView::setOption>("option", rt::Ownership::Strong);
    cls.method<&KWEditingView::clippingView>("clippingView");
    cls.method<&KWEditingView::gridView>("gridView");
    cls.method<&KWEditingView::clipZoomView>("clipZoomView");
    cls.method<&KWEditingView::imagePixel>("imagePixel");
    cls.property<&KWEditingView::defaultAspectRatioIndex, &KWEditingView::setDefaultAspectRatioIndex>(
        "defaultAspectRatioIndex");
    cls.method<&KWEditingView::onceDefaultAspectRatioIndex>("onceDefaultAspectRatioIndex");
    cls.method<&KWEditingView::old_aspectRatio>("old_aspectRatio");
    cls.property<&KWEditingView::extraAspectRatioList, &KWEditingView::setExtraAspectRatioList>(
        "extraAspectRatioList", rt::Ownership::Strong);
    cls.property<&KWEditingView::aspectRatioIndex, &KWEditingView::setAspectRatioIndex>("aspectRatioIndex");
    cls.method<&KWEditingView::aspectRatioDescs>("aspectRatioDescs");
    cls.method<&KWEditingView::editToolbarDefaultHeight>("editToolbarDefaultHeight");
    cls.method<&KWEditingView::editedOperation>("editedOperation");
    cls.method<&KWEditingView::defaultMaximumZoomScale>("defaultMaximumZoomScale");
    cls.property<&KWEditingView::clippingMinSize, &KWEditingView::setClippingMinSize>("clippingMinSize");
    cls.property<&KWEditingView::clippingMaxRect, &KWEditingView::setClippingMaxRect>("clippingMaxRect");
    cls.property<&KWEditingView::clippingRect, &KWEditingView::setClippingRect>("clippingRect");
    cls.method<&KWEditingView::cropSize>("cropSize");
    cls.method<&KWEditingView::referenceSize>("referenceSize");
    cls.method<&KWEditingView::imageSize>("imageSize");
    cls.method<&KWEditingView::extraSafeAreaInsets>("extraSafeAreaInsets");
    cls.method<&KWEditingView::refer_clippingInsets>("refer_clippingInsets");
    cls.method<&KWEditingView::refer_clippingRect>("refer_clippingRect");
    cls.method<&createEditImageBlock>("createEditImage:");
    cls.method<&createEditImageReportingFailureBlock>("createEditImageReportingFailure:");
    cls.method<&KWEditingView::jz_rotate>("jz_rotate:angle:");
    cls.property<&KWEditingView::photoEditData, &KWEditingView::setPhotoEditData>(
        "photoEditData", rt::Ownership::Strong);
    cls.method<&KWEditingView::resetContentSize>("resetContentSize");
    cls.method<&KWEditingView::refreshImageZoomViewCenter>("refreshImageZoomViewCenter");
    cls.method<&KWEditingView::setSubViewData>("setSubViewData");
    cls.method<&KWEditingView::fixedLongImage>("fixedLongImage");
    cls.method<&KWEditingView::supplementHandle>("supplementHandle");
    cls.method<&KWEditingView::updateImagePixelText>("updateImagePixelText");
    cls.method<&KWEditingView::kw_clippingViewWillBeginZooming>("kw_clippingViewWillBeginZooming:");
    cls.method<&KWEditingView::kw_clippingViewDidZoom>("kw_clippingViewDidZoom:");
    cls.method<&KWEditingView::kw_clippingViewDidEndZooming>("kw_clippingViewDidEndZooming:");
    cls.method<&KWEditingView::kw_clippingViewWillBeginDragging>("kw_clippingViewWillBeginDragging:");
    cls.method<&KWEditingView::kw_clippingViewDidEndDecelerating>("kw_clippingViewDidEndDecelerating:");
    cls.method<&KWEditingView::kw_gridViewDidBeginResizing>("kw_gridViewDidBeginResizing:");
    cls.method<&KWEditingView::kw_gridViewDidResizing>("kw_gridViewDidResizing:");
    cls.method<&KWEditingView::kw_gridViewDidEndResizing>("kw_gridViewDidEndResizing:");
    cls.method<&KWEditingView::kw_gridViewDidAspectRatio>("kw_gridViewDidAspectRatio:");
    cls.method<&KWEditingView::viewForZoomingInScrollView>("viewForZoomingInScrollView:");
    cls.method<&KWEditingView::scrollViewDidScroll>("scrollViewDidScroll:");
    cls.method<&KWEditingView::scrollViewDidZoom>("scrollViewDidZoom:");
    cls.method<&KWEditingView::scrollViewDidEndZooming>("scrollViewDidEndZooming:withView:atScale:");
    cls.method<&KWEditingView::shouldReceiveTouch>("gestureRecognizer:shouldReceiveTouch:");
    cls.method<&KWEditingView::safeAreaInsetsDidChange>("safeAreaInsetsDidChange");
}

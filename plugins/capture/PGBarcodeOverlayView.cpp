#include "plugins/capture/PGBarcodeOverlayView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CAAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

// The factors are single-precision values, and the square's side follows their exact value.
constexpr double kSideFactor = double(0.6f);
constexpr double kCornerFactor = double(0.1f);
// The line is 4 points high and keeps 2 points inside the square on each side.
constexpr double kLineHeight = 4;
constexpr double kInset = 2;
constexpr double kCornerLineWidth = 4;

double usable(double length)
{
    return length >= 0 ? length : 0; // NaN and negatives count as nothing
}

} // namespace

PGBarcodeOverlayView::PGBarcodeOverlayView()
    : m_scanLineLayer(ScanlineLayer::layer())
{
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

rt::Ref<PGBarcodeOverlayView> PGBarcodeOverlayView::overlayWithFrame(CGRect frame)
{
    auto view = rt::make<PGBarcodeOverlayView>();
    view->setFrame(frame);
    return view;
}

double PGBarcodeOverlayView::cropSideForSize(CGSize size)
{
    double smaller = std::min(usable(size.width), usable(size.height));
    double side = smaller * kSideFactor;
    if (side > kLargestCropSide)
        side = kLargestCropSide;
    if (side < kSmallestCropSide)
        side = smaller < kSmallestCropSide ? smaller : kSmallestCropSide;
    return side;
}

CGRect PGBarcodeOverlayView::cropRectForSize(CGSize size)
{
    double side = cropSideForSize(size);
    return CGRectMake((usable(size.width) - side) / 2, (usable(size.height) - side) / 2, side, side);
}

double PGBarcodeOverlayView::cornerLengthForSide(double side)
{
    return side * kCornerFactor;
}

double PGBarcodeOverlayView::getCropSize() const
{
    return cropSideForSize(bounds().size);
}

CGPoint PGBarcodeOverlayView::getMarginWithCropSize(double side) const
{
    CGSize size = bounds().size;
    return { (usable(size.width) - side) / 2, (usable(size.height) - side) / 2 };
}

CGPoint PGBarcodeOverlayView::getPaddingWithMargin(CGPoint margin)
{
    return { margin.x - kInset + 4, margin.y - kInset + 4 };
}

void PGBarcodeOverlayView::setStyle(rt::Ref<ScanviewStyle> style)
{
    m_style = std::move(style);
    layer()->setNeedsDisplay();
}

CGRect PGBarcodeOverlayView::scanLineFrame() const
{
    double side = getCropSize();
    CGPoint padding = getPaddingWithMargin(getMarginWithCropSize(side));
    return CGRectMake(padding.x, padding.y, std::max(0.0, side - 2 * kInset), kLineHeight);
}

void PGBarcodeOverlayView::boundsDidChange()
{
    m_cropRect = cropRectForSize(bounds().size);
}

void PGBarcodeOverlayView::layoutSubviews()
{
    m_cropRect = cropRectForSize(bounds().size);
    m_scanLineLayer->setFrame(scanLineFrame());
    m_scanLineLayer->setScanbarColor(m_style ? m_style->scanbarColor() : nullptr);
}

void PGBarcodeOverlayView::startScanline()
{
    m_scanLineLayer->setFrame(scanLineFrame());
    auto animation = CABasicAnimation::animationWithKeyPath("transform.translation.y");
    animation->setFromValue(NSNumber::numberWithDouble(0));
    animation->setToValue(NSNumber::numberWithDouble(getCropSize() - 6));
    animation->setDuration(3);
    animation->setAutoreverses(true);
    animation->setRepeatCount(100000000);
    animation->setDelegate(nullptr);
    layer()->insertSublayerAtIndex(m_scanLineLayer, 0);
    m_scanLineLayer->addAnimation(animation, nsstr("animation"));
}

void PGBarcodeOverlayView::stopScanline()
{
    m_scanLineLayer->removeAllAnimations();
}

void PGBarcodeOverlayView::drawRect(CGRect rect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    // Any colour model reads as red, green, blue and alpha here.
    std::array<double, 4> frame { 1, 0, 0, 1 };
    if (m_style && m_style->frameColor())
        frame = m_style->frameColor()->CGColor().rgba();

    CGSize size = bounds().size;
    double w = usable(size.width);
    double h = usable(size.height);
    double side = getCropSize();
    CGPoint margin = getMarginWithCropSize(side);
    double corner = cornerLengthForSide(side);

    context->saveGState();
    // The dim veil with the square left out: what filling the dirty rectangle and clearing the
    // square in the view's own picture leaves, without reaching through to what lies beneath.
    CGContextSetGrayFillColor(context, 0, 0.6);
    CGRect square = CGRectMake(margin.x + kInset, margin.y + kInset, side - 2 * kInset, side - 2 * kInset);
    CGRect cleared = CGRectIntersection(square, rect);
    context->beginPath();
    context->addRect(rect);
    if (!CGRectIsNull(cleared) && !CGRectIsEmpty(cleared))
        context->addRect(cleared);
    context->eoFillPath();

    context->setLineWidth(kCornerLineWidth);
    CGContextSetRGBStrokeColor(context, frame[0], frame[1], frame[2], frame[3]);
    auto mark = [&](CGPoint a, CGPoint b, CGPoint c) {
        context->beginPath();
        context->moveToPoint(a.x, a.y);
        context->addLineToPoint(b.x, b.y);
        context->addLineToPoint(c.x, c.y);
        context->strokePath();
    };
    const double left = margin.x + kInset;
    const double top = margin.y + kInset;
    const double right = w - margin.x - kInset;
    const double bottom = h - margin.y - kInset;
    mark({ left, margin.y + corner }, { left, top }, { margin.x + corner, top });
    mark({ w - margin.x - corner, top }, { right, top }, { right, margin.y + corner });
    mark({ left, h - margin.y - corner }, { left, bottom }, { margin.x + corner, bottom });
    mark({ w - margin.x - corner, bottom }, { right, bottom }, { right, h - margin.y - corner });
    context->restoreGState();
}

RT_IMPLEMENT(PGBarcodeOverlayView)
{
    cls.method<&PGBarcodeOverlayView::getCropSize>("getCropSize");
    cls.method<&PGBarcodeOverlayView::startScanline>("startScanline");
    cls.method<&PGBarcodeOverlayView::stopScanline>("stopScanline");
}

RT_IMPLEMENT(PGWXBarcodeOverlayView) { }

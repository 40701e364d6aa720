#include "editor/KWClippingView.h"

#include "editor/KWMERoundRect.h"
#include "editor/KWZoomingView.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::string_view kDataKey = "KWClippingViewData";
constexpr std::string_view kZoomingViewKey = "KWClippingViewData_zoomingView";
constexpr std::string_view kFrameKey = "KWClippingViewData_frame";
constexpr std::string_view kZoomScaleKey = "KWClippingViewData_zoomScale";
constexpr std::string_view kContentSizeKey = "KWClippingViewData_contentSize";
constexpr std::string_view kContentOffsetKey = "KWClippingViewData_contentOffset";
constexpr std::string_view kMinimumZoomScaleKey = "KWClippingViewData_minimumZoomScale";
constexpr std::string_view kMaximumZoomScaleKey = "KWClippingViewData_maximumZoomScale";
constexpr std::string_view kClipsToBoundsKey = "KWClippingViewData_clipsToBounds";
constexpr std::string_view kFirstMinimumZoomScaleKey = "KWClippingViewData_first_minimumZoomScale";
constexpr std::string_view kTransformKey = "KWClippingViewData_transform";
constexpr std::string_view kAngleKey = "KWClippingViewData_angle";

constexpr double kAnimationDuration = 0.25;
constexpr double kDefaultMaximumZoomScale = 5;
// The single-precision epsilon: a crop edge this close to the image's counts as inside it.
constexpr double kEdgeEpsilon = 1.1920928955078125e-7;
// A crop may run this far past the image's far edges before it is widened.
constexpr double kEdgeTolerance = 0.5;
// Items kept this far (in screen points) inside the visible area count as visible.
constexpr double kVisibleInset = 44;

double round5(double value)
{
    return std::round(value * 100000) / 100000;
}

bool sameRounded(CGRect a, CGRect b)
{
    return round5(a.origin.x) == round5(b.origin.x) && round5(a.origin.y) == round5(b.origin.y)
        && round5(a.size.width) == round5(b.size.width) && round5(a.size.height) == round5(b.size.height);
}

// The turns the view takes: quarter turns up to three either way.
bool isQuarterTurnAngle(long long angle)
{
    return angle % 90 == 0 && angle >= -270 && angle <= 270;
}

bool isFinite(CGPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool isFinite(CGSize s)
{
    return std::isfinite(s.width) && std::isfinite(s.height);
}
bool isFinite(CGRect r)
{
    return isFinite(r.origin) && isFinite(r.size);
}
bool isFinite(CGAffineTransform t)
{
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d)
        && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The geometry stored under `key`, when it is of that kind and finite.
template <class T> std::optional<T> valueFor(const NSDictionary& data, std::string_view key)
{
    auto value = rt::dynamicCast<NSValue>(data.objectForKey(key));
    std::optional<T> answer = value ? value->valueAs<T>() : std::nullopt;
    if (answer && !isFinite(*answer))
        return std::nullopt;
    return answer;
}

rt::Ref<NSNumber> numberFor(const NSDictionary& data, std::string_view key)
{
    return rt::dynamicCast<NSNumber>(data.objectForKey(key));
}

} // namespace

double KWClippingView::radiansForAngle(int64_t angle)
{
    switch (angle) {
    case 90:
        return std::numbers::pi / 2;
    case 180:
        return std::numbers::pi;
    case 270:
        return 3 * std::numbers::pi / 2;
    case -90:
        return -std::numbers::pi / 2;
    case -180:
        return -std::numbers::pi;
    case -270:
        return -3 * std::numbers::pi / 2;
    default:
        return 0;
    }
}

KWClippingView::KWClippingView()
{
    customInit();
}

KWClippingView::KWClippingView(CGRect frame)
    : KWScrollView(frame)
{
    customInit();
}

KWClippingView::~KWClippingView()
{
    UIViewKWEditingProtocol::clearProtocolxecutor(this);
}

void KWClippingView::customInit()
{
    setBackgroundColor(UIColor::clearColor());
    setClipsToBounds(false);
    setDelegate(rt::Ref<KWClippingView>(this));
    setMinimumZoomScale(1);
    setMaximumZoomScale(kDefaultMaximumZoomScale);
    m_defaultMaximumZoomScale = kDefaultMaximumZoomScale;
    setAlwaysBounceHorizontal(true);
    setAlwaysBounceVertical(true);
    m_angle = 0;
    m_offsetSuperCenter = CGPointZero;
    m_useGesture = false;

    auto zoomingView = rt::make<KWZoomingView>(bounds());
    rt::Weak<KWClippingView> weak { rt::Ref<KWClippingView>(this) };
    zoomingView->setMoveCenter(rt::Block::make([weak](CGRect rect) -> bool {
        auto self = weak.lock();
        return self && self->rectLeavesVisibleArea(rect);
    }));
    addSubview(zoomingView);
    m_zoomingView = zoomingView;
    m_editRect = bounds();
    UIViewKWEditingProtocol::setKw_protocolxecutor(this, zoomingView);
}

bool KWClippingView::rectLeavesVisibleArea(CGRect rect) const
{
    auto zoomingView = m_zoomingView.lock();
    if (!zoomingView)
        return false;
    CGRect item = convertRectFromView(rect, zoomingView.get());
    double scale = UIViewKWEditingProtocol::screenScale(const_cast<KWClippingView*>(this));
    // A layer without a usable scale is taken at its natural size.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    CGPoint offset = contentOffset();
    CGSize window = turnedBackSize();
    CGRect visible = CGRectInset({ offset, window }, kVisibleInset / scale, kVisibleInset / scale);
    return !CGRectIntersectsRect(visible, item);
}

void KWClippingView::applyFrame(CGRect frame)
{
    CGAffineTransform t = transform();
    if (t.b == 0 && t.c == 0) {
        setFrame(frame);
        return;
    }
    // A turned view takes the rectangle as its bounding box: the bounds are the rectangle seen
    // through the turn (sides exchanged for the quarter turns), so the frame comes out as given.
    frame = CGRectStandardize(frame);
    double scale = std::hypot(t.a, t.b);
    if (!(scale > 0))
        scale = 1;
    bool quarter = std::fabs(t.a) < std::fabs(t.b);
    CGSize size = quarter ? CGSize { frame.size.height, frame.size.width } : frame.size;
    CGRect b = bounds();
    b.size = { size.width / scale, size.height / scale };
    setBounds(b);
    setCenter({ CGRectGetMidX(frame), CGRectGetMidY(frame) });
}

CGPoint KWClippingView::centredCenter() const
{
    auto superview = this->superview();
    CGRect area = superview ? superview->bounds() : CGRectZero;
    return { CGRectGetMidX(area) - m_offsetSuperCenter.x / 2,
        CGRectGetMidY(area) - m_offsetSuperCenter.y / 2 };
}

void KWClippingView::tellDelegate(std::string_view selector)
{
    rt::Id delegate = m_clippingDelegate.lock();
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, rt::Ref<KWClippingView>(this));
}

void KWClippingView::followFrame()
{
    rt::Id delegate = m_clippingDelegate.lock();
    static const rt::SEL willBegin = rt::sel("kw_clippingViewWillBeginZooming:");
    if (!delegate || !rt::respondsTo(delegate, willBegin))
        return;
    auto callback = rt::send<rt::Ref<rt::Block>>(delegate, willBegin, rt::Ref<KWClippingView>(this));
    // Only a callback that takes the rectangle can be called with it.
    static const std::string rectangle = rt::EncodeOf<CGRect>::text();
    if (callback && callback->argumentTypes().size() == 1 && callback->argumentTypes().front() == rectangle)
        callback->call<void>(frame());
}

// MARK: Image and crop

void KWClippingView::setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations)
{
    m_image = image;
    // A new picture starts unzoomed. The least zoom a crop of the previous picture set may lie
    // above 1: held to it, the zoom would stay while the zooming view below takes the unzoomed
    // size, and every later fit would start from a zoom the content does not have.
    if (minimumZoomScale() > 1)
        setMinimumZoomScale(1);
    setZoomScale(1);
    if (image) {
        CGRect frame = this->frame();
        CGSize screen = UIScreen::mainScreen()->bounds().size;
        double maximum = frame.size.width < frame.size.height
            ? kDefaultMaximumZoomScale * screen.width / frame.size.width
            : kDefaultMaximumZoomScale * screen.height / frame.size.height;
        // A frame without size leaves the ordinary limit.
        if (std::isfinite(maximum) && maximum > 0) {
            m_defaultMaximumZoomScale = maximum;
            setMaximumZoomScale(maximum);
        }
    }
    m_normalRect = frame();
    m_saveRect = frame();
    setContentSize(frame().size);
    if (auto zoomingView = m_zoomingView.lock()) {
        zoomingView->setFrame(bounds());
        zoomingView->setImage(image, durations);
    }
}

void KWClippingView::resetMinimumZoomScale()
{
    CGRect normal = CGRectApplyAffineTransform(m_normalRect, transform());
    if (normal.size.width == 0 || normal.size.height == 0)
        return;
    CGRect frame = this->frame();
    setMinimumZoomScale(
        std::max(frame.size.width / normal.size.width, frame.size.height / normal.size.height));
}

void KWClippingView::refreshImageZoomViewCenter()
{
    auto zoomingView = m_zoomingView.lock();
    if (!zoomingView)
        return;
    CGSize window = turnedBackSize();
    CGSize content = contentSize();
    double dx = window.width > content.width ? (window.width - content.width) / 2 : 0;
    double dy = window.height > content.height ? (window.height - content.height) / 2 : 0;
    zoomingView->setCenter({ content.width / 2 + dx, content.height / 2 + dy });
}

void KWClippingView::setCropRect(CGRect rect)
{
    auto zoomingView = m_zoomingView.lock();
    m_oldTransform = transform();
    m_oldFrame = frame();
    m_oldZoomScale = zoomScale();
    m_oldContentSize = contentSize();
    m_oldContentOffset = contentOffset();
    m_oldMinimumZoomScale = minimumZoomScale();
    m_oldMaximumZoomScale = maximumZoomScale();
    m_oldAngle = m_angle;
    m_cropRect = rect;

    CGRect before = frame();
    CGPoint offset = contentOffset();
    CGSize content = contentSize();
    auto share = [](double position, double room) {
        double value = position / room;
        return std::isfinite(value) && value > 0 ? value : 0;
    };
    double fx = share(offset.x, content.width - before.size.width);
    double fy = share(offset.y, content.height - before.size.height);

    applyFrame(rect);
    m_saveRect = frame();

    double zoom = std::min(rect.size.width * zoomScale() / before.size.width,
        rect.size.height * zoomScale() / before.size.height);
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = zoomScale();
    resetMinimumZoomScale();
    setMaximumZoomScale(zoom > m_defaultMaximumZoomScale ? zoom : m_defaultMaximumZoomScale);
    setZoomScale(zoom);
    if (m_firstMinimumZoomScale == 0)
        m_firstMinimumZoomScale = minimumZoomScale();
    if (zoomingView)
        setContentSize(zoomingView->frame().size);

    CGRect after = frame();
    content = contentSize();
    CGSize window = turnedBackSize();
    CGSize image = zoomingView ? zoomingView->frame().size : CGSizeZero;
    double x = fx > 0 ? fx * (content.width - after.size.width) : offset.x;
    double y = fy > 0 ? fy * (content.height - after.size.height) : offset.y;
    x = std::min(std::max(x, 0.0), image.width - window.width);
    y = std::min(std::max(y, 0.0), image.height - window.height);
    setContentOffset({ x, y });
}

void KWClippingView::cancel()
{
    if (m_oldFrame == CGRectZero)
        return;
    setTransform(m_oldTransform);
    m_angle = m_oldAngle;
    applyFrame(m_oldFrame);
    m_saveRect = frame();
    setMinimumZoomScale(m_oldMinimumZoomScale);
    setMaximumZoomScale(m_oldMaximumZoomScale);
    setZoomScale(m_oldZoomScale);
    setContentSize(m_oldContentSize);
    setContentOffset(m_oldContentOffset);
}

void KWClippingView::resetToRect(CGRect rect)
{
    if (m_isReseting)
        return;
    m_isReseting = true;
    bool full = rect == CGRectZero;
    rt::Weak<KWClippingView> weak { rt::Ref<KWClippingView>(this) };
    std::function<void(bool)> completion;
    if (full) {
        completion = [weak](bool) {
            if (auto self = weak.lock()) {
                self->tellDelegate("kw_clippingViewDidEndZooming:");
                self->m_isReseting = false;
            }
        };
    }
    UIView::animateWithDuration(
        kAnimationDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [this, rect, full, weak] {
            auto zoomingView = m_zoomingView.lock();
            CGSize image = zoomingView ? zoomingView->frame().size : CGSizeZero;
            setTransform(CGAffineTransformIdentity);
            m_angle = 0;
            setMinimumZoomScale(m_firstMinimumZoomScale);
            setZoomScale(minimumZoomScale());
            applyFrame({ CGPointZero, zoomingView ? zoomingView->frame().size : CGSizeZero });
            setCenter(centredCenter());
            if (full)
                m_saveRect = frame();
            setContentSize(zoomingView ? zoomingView->frame().size : image);
            setContentOffset(CGPointZero);
            if (full) {
                followFrame();
                return;
            }
            // A zoom-out skipped because the user moves the content would never end the reset.
            if (userMovesContent()) {
                m_isReseting = false;
                return;
            }
            zoomInToRect(rect);
            zoomOutToRect(rect, [weak] {
                if (auto self = weak.lock())
                    self->m_isReseting = false;
            });
        },
        completion);
}

bool KWClippingView::canReset() const
{
    auto superview = this->superview();
    auto zoomingView = m_zoomingView.lock();
    CGSize area = superview ? superview->bounds().size : CGSizeZero;
    CGSize image = zoomingView ? zoomingView->frame().size : CGSizeZero;
    CGRect centred { { (area.width - image.width) / 2 - m_offsetSuperCenter.x / 2,
                         (area.height - image.height) / 2 - m_offsetSuperCenter.y / 2 },
        image };
    // Outside crop mode an untouched image keeps the place it was given, which need not be its
    // size centred to the last fraction of a point.
    return canResetWithRect(centred) && canResetWithRect(m_normalRect);
}

bool KWClippingView::canResetWithRect(CGRect rect) const
{
    if (!CGAffineTransformIsIdentity(transform()))
        return true;
    if (round5(zoomScale()) != round5(minimumZoomScale()))
        return true;
    return !verifyRect(rect);
}

bool KWClippingView::verifyRect(CGRect rect) const
{
    CGRect turned = CGRectApplyAffineTransform(rect, transform());
    CGRect frame = this->frame();
    if (turned == frame)
        return true;
    return round5(CGRectGetMinX(turned)) == round5(CGRectGetMinX(frame))
        && round5(CGRectGetMinY(turned)) == round5(CGRectGetMinY(frame))
        && round5(turned.size.width) == round5(frame.size.width)
        && round5(turned.size.height) == round5(frame.size.height);
}

CGRect KWClippingView::cappedCropRectInImageRectWithCropRect(CGRect rect) const
{
    auto zoomingView = m_zoomingView.lock();
    if (!zoomingView)
        return rect;
    CGRect image = convertRectToView(zoomingView->frame(), superview().get());
    if (CGRectGetMinX(rect) < CGRectGetMinX(image))
        rect.origin.x = CGRectGetMinX(image);
    if (CGRectGetMinY(rect) < CGRectGetMinY(image))
        rect.origin.y = CGRectGetMinY(image);
    if (CGRectGetMaxX(rect) > CGRectGetMaxX(image))
        rect.size.width = CGRectGetMaxX(image) - CGRectGetMinX(rect);
    if (CGRectGetMaxY(rect) > CGRectGetMaxY(image))
        rect.size.height = CGRectGetMaxY(image) - CGRectGetMinY(rect);
    return rect;
}

void KWClippingView::zoomInToRect(CGRect rect)
{
    auto zoomingView = m_zoomingView.lock();
    if (userMovesContent() || !zoomingView)
        return;
    CGRect image = convertRectToView(zoomingView->frame(), superview().get());
    if (CGRectGetMinX(rect) + kEdgeEpsilon >= CGRectGetMinX(image)
        && CGRectGetMinY(rect) + kEdgeEpsilon >= CGRectGetMinY(image)
        && CGRectGetMaxX(rect) - kEdgeEpsilon <= CGRectGetMaxX(image) + kEdgeTolerance
        && CGRectGetMaxY(rect) - kEdgeEpsilon <= CGRectGetMaxY(image) + kEdgeTolerance)
        return;
    CGRect frame = this->frame();
    applyFrame({ { std::min(frame.origin.x, rect.origin.x), std::min(frame.origin.y, rect.origin.y) },
        { std::max(frame.size.width, rect.size.width), std::max(frame.size.height, rect.size.height) } });
    resetMinimumZoomScale();
    setZoomScale(zoomScale());
}

void KWClippingView::zoomOutToRect(CGRect rect, std::function<void()> completion)
{
    auto zoomingView = m_zoomingView.lock();
    if (userMovesContent() || !zoomingView)
        return;
    rect = cappedCropRectInImageRectWithCropRect(rect);
    double w = rect.size.width;
    double h = rect.size.height;
    resetMinimumZoomScale();
    setZoomScale(zoomScale());
    double fit = std::min(m_editRect.size.width / w, m_editRect.size.height / h);

    rt::Weak<KWClippingView> weak { rt::Ref<KWClippingView>(this) };
    auto done = [weak, completion](bool) {
        if (auto self = weak.lock())
            self->tellDelegate("kw_clippingViewDidEndZooming:");
        if (completion)
            completion();
    };
    // A rectangle without area has nothing to fit: it is only centred.
    bool fittable = std::isfinite(fit) && fit > 0 && w > 0 && h > 0;
    bool recentre = !fittable || sameRounded(frame(), rect)
        || (round5(zoomScale()) == round5(maximumZoomScale()) && round5(fit) > 1);
    if (recentre) {
        UIView::animateWithDuration(
            kAnimationDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
            [this] {
                setCenter(centredCenter());
                m_saveRect = frame();
                followFrame();
            },
            done);
        return;
    }

    double zoom = zoomScale();
    double z = std::min(fit * zoom, maximumZoomScale());
    CGSize turnedImage = CGRectApplyAffineTransform(zoomingView->frame(), transform()).size;
    double minimum = minimumZoomScale();
    double W = std::min(w * fit, turnedImage.width * z / minimum);
    double H = std::min(h * fit, turnedImage.height * z / minimum);
    auto superview = this->superview();
    CGSize area = superview ? superview->bounds().size : CGSizeZero;
    double X = (area.width - W) / 2 - m_offsetSuperCenter.x / 2;
    double Y = (area.height - H) / 2 - m_offsetSuperCenter.y / 2;
    CGRect target { { X, Y }, { W, H } };

    CGPoint offset = contentOffset();
    if (!verifyRect(target) || z != zoom) {
        CGPoint p = convertPointFromView(rect.origin, superview.get());
        CGSize image = zoomingView->frame().size;
        offset = { std::min(z * p.x / zoom, z * image.width / zoom - W),
            std::min(z * p.y / zoom, z * image.height / zoom - H) };
    }
    UIView::animateWithDuration(
        kAnimationDuration, 0, UIViewAnimationOptionBeginFromCurrentState,
        [this, target, z, offset] {
            applyFrame(target);
            m_saveRect = frame();
            setZoomScale(z);
            if (auto zoomingView = m_zoomingView.lock())
                setContentSize(zoomingView->frame().size);
            setContentOffset(offset);
            resetMinimumZoomScale();
            setZoomScale(zoomScale());
            followFrame();
        },
        done);
}

// MARK: Turning

void KWClippingView::transformRotate(int64_t angle)
{
    double radians = radiansForAngle(angle);
    CGSize size = bounds().size;
    CGSize aspect = angle % 180 == 0 ? size : CGSize { size.height, size.width };
    CGPoint offset = contentOffset();
    setTransform(CGAffineTransformMakeRotation(radians));
    applyFrame(AVMakeRectWithAspectRatioInsideRect(aspect, m_editRect));
    resetMinimumZoomScale();
    CGRect frame = this->frame();
    double f = std::min(frame.size.width / aspect.width, frame.size.height / aspect.height);
    // A view without size keeps its zoom and offset.
    if (!std::isfinite(f) || f <= 0)
        return;
    setZoomScale(zoomScale() * f);
    setContentOffset({ offset.x * f, offset.y * f });
}

void KWClippingView::rotateClockwise(bool clockwise)
{
    if (userMovesContent() || m_isRotating)
        return;
    bool cropMode = m_option && m_option->hasFixedCropSize();
    // In crop mode the owner turns the image and then resets this view; a turn before that reset
    // ran would start from the angle of the turn before and turn the image twice.
    if (cropMode && m_isReseting)
        return;
    m_isRotating = true;
    m_angle += clockwise ? -90 : 90;
    if (m_angle == 360 || m_angle == -360)
        m_angle = 0;
    if (cropMode) {
        rt::Id delegate = m_clippingDelegate.lock();
        static const rt::SEL rotate = rt::sel("jz_rotate:angle:");
        m_isRotating = false;
        if (delegate && rt::respondsTo(delegate, rotate))
            rt::send<void>(delegate, rotate, rt::Ref<KWClippingView>(this), m_angle);
        return;
    }
    rt::Weak<KWClippingView> weak { rt::Ref<KWClippingView>(this) };
    UIView::animateWithDurationSpring(
        kAnimationDuration, 0, 1.0, static_cast<double>(0.8f), UIViewAnimationOptionBeginFromCurrentState,
        [this] {
            transformRotate(m_angle);
            followFrame();
        },
        [weak](bool) {
            if (auto self = weak.lock()) {
                self->m_isRotating = false;
                self->tellDelegate("kw_clippingViewDidEndZooming:");
            }
        });
}

rt::Ref<UIImage> KWClippingView::editOtherImagesInRect(CGRect rect, double radians)
{
    auto zoomingView = m_zoomingView.lock();
    if (!zoomingView)
        return nullptr;
    CGRect inZooming = KWMERoundRect(zoomingView->convertRectFromView(rect, superview().get()));
    return zoomingView->editOtherImagesInRect(inZooming, radians);
}

// MARK: Edit state

rt::Ref<NSDictionary> KWClippingView::photoEditData() const
{
    auto data = NSMutableDictionary::dictionary();
    if (canReset()) {
        auto clip = NSMutableDictionary::dictionary();
        clip->setObject(NSValue::valueWithCGRect(m_saveRect), kFrameKey);
        clip->setObject(NSNumber::numberWithDouble(zoomScale()), kZoomScaleKey);
        clip->setObject(NSValue::valueWithCGSize(contentSize()), kContentSizeKey);
        clip->setObject(NSValue::valueWithCGPoint(contentOffset()), kContentOffsetKey);
        clip->setObject(NSNumber::numberWithDouble(minimumZoomScale()), kMinimumZoomScaleKey);
        clip->setObject(NSNumber::numberWithDouble(maximumZoomScale()), kMaximumZoomScaleKey);
        clip->setObject(NSNumber::numberWithBool(clipsToBounds()), kClipsToBoundsKey);
        clip->setObject(NSNumber::numberWithDouble(m_firstMinimumZoomScale), kFirstMinimumZoomScaleKey);
        clip->setObject(NSValue::valueWithCGAffineTransform(transform()), kTransformKey);
        clip->setObject(NSNumber::numberWithLongLong(m_angle), kAngleKey);
        data->setObject(clip, kDataKey);
    }
    if (auto zoomingView = m_zoomingView.lock()) {
        if (auto zooming = zoomingView->photoEditData())
            data->setObject(zooming, kZoomingViewKey);
    }
    if (data->count() == 0)
        return nullptr;
    return data;
}

void KWClippingView::setPhotoEditData(const rt::Ref<NSDictionary>& data)
{
    auto clip = data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kDataKey)) : nullptr;
    if (clip) {
        // A missing, mistyped or non-finite entry keeps the present value; scales must be positive.
        auto single = [&](std::string_view key, double current) {
            auto number = numberFor(*clip, key);
            double value = number ? static_cast<double>(number->floatValue()) : current;
            return std::isfinite(value) && value > 0 ? value : current;
        };
        setTransform(valueFor<CGAffineTransform>(*clip, kTransformKey).value_or(transform()));
        // Any other angle would turn the crop's sides without turning the view, and further turns
        // would step away from the quarter turns.
        if (auto angle = numberFor(*clip, kAngleKey); angle && isQuarterTurnAngle(angle->longLongValue()))
            m_angle = angle->longLongValue();
        m_saveRect = valueFor<CGRect>(*clip, kFrameKey).value_or(m_saveRect);
        applyFrame(m_saveRect);
        setMinimumZoomScale(single(kMinimumZoomScaleKey, minimumZoomScale()));
        setMaximumZoomScale(single(kMaximumZoomScaleKey, maximumZoomScale()));
        setZoomScale(single(kZoomScaleKey, zoomScale()));
        setContentSize(valueFor<CGSize>(*clip, kContentSizeKey).value_or(contentSize()));
        setContentOffset(valueFor<CGPoint>(*clip, kContentOffsetKey).value_or(contentOffset()));
        if (auto clips = numberFor(*clip, kClipsToBoundsKey))
            setClipsToBounds(clips->boolValue());
        m_firstMinimumZoomScale = single(kFirstMinimumZoomScaleKey, m_firstMinimumZoomScale);
    }
    if (auto zoomingView = m_zoomingView.lock())
        zoomingView->setPhotoEditData(
            data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kZoomingViewKey)) : nullptr);
}

// MARK: Scroll-view delegate

rt::Ref<UIView> KWClippingView::viewForZoomingInScrollView(const rt::Ref<UIScrollView>&)
{
    return m_zoomingView.lock();
}

void KWClippingView::scrollViewWillBeginZooming(const rt::Ref<UIScrollView>&, const rt::Ref<UIView>&)
{
    followFrame();
}

void KWClippingView::scrollViewDidZoom(const rt::Ref<UIScrollView>&)
{
    setContentInset(UIEdgeInsetsZero);
    setScrollIndicatorInsets(UIEdgeInsetsZero);
    if (isZooming() || isZoomBouncing())
        refreshImageZoomViewCenter();
    tellDelegate("kw_clippingViewDidZoom:");
}

void KWClippingView::scrollViewDidEndZooming(const rt::Ref<UIScrollView>&, const rt::Ref<UIView>&, double)
{
    tellDelegate("kw_clippingViewDidEndZooming:");
}

void KWClippingView::scrollViewWillBeginDragging(const rt::Ref<UIScrollView>&)
{
    tellDelegate("kw_clippingViewWillBeginDragging:");
}

void KWClippingView::scrollViewDidEndDragging(const rt::Ref<UIScrollView>&, bool decelerate)
{
    if (!decelerate)
        tellDelegate("kw_clippingViewDidEndDecelerating:");
}

void KWClippingView::scrollViewDidEndDecelerating(const rt::Ref<UIScrollView>&)
{
    tellDelegate("kw_clippingViewDidEndDecelerating:");
}

bool KWClippingView::shouldReceiveTouch(const rt::Id&, const rt::Id&) const
{
    return m_useGesture;
}

rt::Ref<UIView> KWClippingView::hitTest(CGPoint point, const rt::Id& event)
{
    rt::Ref<UIView> hit = KWScrollView::hitTest(point, event);
    if (hit && hit == m_zoomingView.lock())
        return rt::Ref<UIView>(this);
    return hit;
}

RT_IMPLEMENT(KWClippingView)
{
    rt::Protocol::named(kKWClippingViewDelegate);
    cls.protocol(kKWEditingProtocol);
    cls.method<&KWClippingView::isReseting>("isReseting");
    cls.method<&KWClippingView::isRotating>("isRotating");
    cls.property<&KWClippingView::useGesture, &KWClippingView::setUseGesture>("useGesture");
    cls.property<&KWClippingView::image,
        rt::overload<void(const rt::Ref<UIImage>&)>(&KWClippingView::setImage)>(
        "image", rt::Ownership::Strong);
    cls.method<rt::overload<void(const rt::Ref<UIImage>&, const rt::Ref<NSArray>&)>(
        &KWClippingView::setImage)>("setImage:durations:");
    cls.property<&KWClippingView::clippingDelegate, &KWClippingView::setClippingDelegate>(
        "clippingDelegate", rt::Ownership::Weak);
    cls.property<&KWClippingView::option, &KWClippingView::setOption>("option", rt::Ownership::Strong);
    cls.property<&KWClippingView::first_minimumZoomScale, &KWClippingView::setFirst_minimumZoomScale>(
        "first_minimumZoomScale");
    cls.property<&KWClippingView::angle, &KWClippingView::setAngle>("angle");
    cls.method<&KWClippingView::zoomingView>("zoomingView");
    cls.property<&KWClippingView::offsetSuperCenter, &KWClippingView::setOffsetSuperCenter>(
        "offsetSuperCenter");
    cls.property<&KWClippingView::editRect, &KWClippingView::setEditRect>("editRect");
    cls.method<&KWClippingView::cropRect>("cropRect");
    cls.method<&KWClippingView::setCropRect>("setCropRect:");
    cls.method<&KWClippingView::cancel>("cancel");
    cls.method<&KWClippingView::reset>("reset");
    cls.method<&KWClippingView::resetToRect>("resetToRect:");
    cls.method<&KWClippingView::canReset>("canReset");
    cls.method<&KWClippingView::canResetWithRect>("canResetWithRect:");
    cls.method<&KWClippingView::verifyRect>("verifyRect:");
    cls.method<&KWClippingView::cappedCropRectInImageRectWithCropRect>(
        "cappedCropRectInImageRectWithCropRect:");
    cls.method<rt::overload<void(CGRect)>(&KWClippingView::zoomOutToRect)>("zoomOutToRect:");
    cls.method<&KWClippingView::zoomInToRect>("zoomInToRect:");
    cls.method<&KWClippingView::rotateClockwise>("rotateClockwise:");
    cls.method<&KWClippingView::transformRotate>("transformRotate:");
    cls.method<&KWClippingView::resetMinimumZoomScale>("resetMinimumZoomScale");
    cls.method<&KWClippingView::refreshImageZoomViewCenter>("refreshImageZoomViewCenter");
    cls.method<&KWClippingView::editOtherImagesInRect>("editOtherImagesInRect:rotate:");
    cls.property<&KWClippingView::photoEditData, &KWClippingView::setPhotoEditData>(
        "photoEditData", rt::Ownership::Strong);
    cls.method<&KWClippingView::viewForZoomingInScrollView>("viewForZoomingInScrollView:");
    cls.method<&KWClippingView::scrollViewDidScroll>("scrollViewDidScroll:");
    cls.method<&KWClippingView::scrollViewWillBeginZooming>("scrollViewWillBeginZooming:withView:");
    cls.method<&KWClippingView::scrollViewDidZoom>("scrollViewDidZoom:");
    cls.method<&KWClippingView::scrollViewDidEndZooming>("scrollViewDidEndZooming:withView:atScale:");
    cls.method<&KWClippingView::scrollViewWillBeginDragging>("scrollViewWillBeginDragging:");
    cls.method<&KWClippingView::scrollViewDidEndDragging>("scrollViewDidEndDragging:willDecelerate:");
    cls.method<&KWClippingView::scrollViewDidEndDecelerating>("scrollViewDidEndDecelerating:");
    cls.method<&KWClippingView::shouldReceiveTouch>("gestureRecognizer:shouldReceiveTouch:");
}

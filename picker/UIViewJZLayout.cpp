#include "picker/UIViewJZLayout.h"

#include "platform/base/NSNumber.h"

namespace {

CGRect jzLayoutFrame(const UIView* view)
{
    return view ? view->frame() : CGRect {};
}

void jzLayoutSetFrame(UIView* view, CGRect frame)
{
    if (view)
        view->setFrame(frame);
}

// One step of the bounce, then the next when it completes.
void jzLayoutBounceStep(rt::Weak<CALayer> layer, const double* scales, const double* durations, size_t step)
{
    if (step >= 3)
        return;
    auto held = layer.lock();
    if (!held)
        return;
    UIView::animateWithDuration(
        durations[step], 0, UIViewAnimationOptionBeginFromCurrentState,
        [held, scale = scales[step]] {
            held->setValueForKeyPath(NSNumber::numberWithDouble(scale), "transform.scale");
        },
        [layer, scales, durations, step](bool) { jzLayoutBounceStep(layer, scales, durations, step + 1); });
}

} // namespace

double UIViewJZLayout::jzqp_left(const UIView* view)
{
    return jzLayoutFrame(view).origin.x;
}

void UIViewJZLayout::setJzqp_left(UIView* view, double x)
{
    CGRect frame = jzLayoutFrame(view);
    frame.origin.x = x;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_top(const UIView* view)
{
    return jzLayoutFrame(view).origin.y;
}

void UIViewJZLayout::setJzqp_top(UIView* view, double y)
{
    CGRect frame = jzLayoutFrame(view);
    frame.origin.y = y;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_right(const UIView* view)
{
    CGRect frame = jzLayoutFrame(view);
    return frame.origin.x + frame.size.width;
}

void UIViewJZLayout::setJzqp_right(UIView* view, double right)
{
    CGRect frame = jzLayoutFrame(view);
    frame.origin.x = right - frame.size.width;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_bottom(const UIView* view)
{
    CGRect frame = jzLayoutFrame(view);
    return frame.origin.y + frame.size.height;
}

void UIViewJZLayout::setJzqp_bottom(UIView* view, double bottom)
{
    CGRect frame = jzLayoutFrame(view);
    frame.origin.y = bottom - frame.size.height;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_width(const UIView* view)
{
    return jzLayoutFrame(view).size.width;
}

void UIViewJZLayout::setJzqp_width(UIView* view, double width)
{
    CGRect frame = jzLayoutFrame(view);
    frame.size.width = width;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_height(const UIView* view)
{
    return jzLayoutFrame(view).size.height;
}

void UIViewJZLayout::setJzqp_height(UIView* view, double height)
{
    CGRect frame = jzLayoutFrame(view);
    frame.size.height = height;
    jzLayoutSetFrame(view, frame);
}

double UIViewJZLayout::jzqp_centerX(const UIView* view)
{
    return view ? view->center().x : 0;
}

void UIViewJZLayout::setJzqp_centerX(UIView* view, double x)
{
    if (view)
        view->setCenter(CGPointMake(x, view->center().y));
}

double UIViewJZLayout::jzqp_centerY(const UIView* view)
{
    return view ? view->center().y : 0;
}

void UIViewJZLayout::setJzqp_centerY(UIView* view, double y)
{
    if (view)
        view->setCenter(CGPointMake(view->center().x, y));
}

CGPoint UIViewJZLayout::jzqp_origin(const UIView* view)
{
    return jzLayoutFrame(view).origin;
}

void UIViewJZLayout::setJzqp_origin(UIView* view, CGPoint origin)
{
    CGRect frame = jzLayoutFrame(view);
    frame.origin = origin;
    jzLayoutSetFrame(view, frame);
}

CGSize UIViewJZLayout::jzqp_size(const UIView* view)
{
    return jzLayoutFrame(view).size;
}

void UIViewJZLayout::setJzqp_size(UIView* view, CGSize size)
{
    CGRect frame = jzLayoutFrame(view);
    frame.size = size;
    jzLayoutSetFrame(view, frame);
}

void UIViewJZLayout::showOscillatoryAnimationWithLayer(CALayer* layer, long type)
{
    if (!layer)
        return;
    static constexpr double kGrowFirst[] = { 1.15, 0.92, 1.0 };
    static constexpr double kShrinkFirst[] = { 0.5, 1.15, 1.0 };
    static constexpr double kDurations[] = { 0.15, 0.15, 0.1 };
    jzLayoutBounceStep(rt::Weak<CALayer>(layer), type == 0 ? kGrowFirst : kShrinkFirst, kDurations, 0);
}

namespace {

// The runtime's receivers: every view answers the shorthands.
template <double (*Get)(const UIView*)> double jzLayoutGet(UIView* self)
{
    return Get(self);
}

void jzLayoutBounce(rt::Class*, CALayer* layer, long type)
{
    UIViewJZLayout::showOscillatoryAnimationWithLayer(layer, type);
}

// The editor's bar reads the width and height through the runtime as floats.
template <double (*Get)(const UIView*)> float jzLayoutGetFloat(UIView* self)
{
    return static_cast<float>(Get(self));
}

CGPoint jzLayoutOrigin(UIView* self)
{
    return UIViewJZLayout::jzqp_origin(self);
}

CGSize jzLayoutSize(UIView* self)
{
    return UIViewJZLayout::jzqp_size(self);
}

} // namespace

RT_IMPLEMENT(UIViewJZLayout)
{
    rt::Class* view = UIView::staticClass();
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_left>>(view, "jzqp_left");
    rt::addFunction<&UIViewJZLayout::setJzqp_left>(view, "setJzqp_left:");
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_top>>(view, "jzqp_top");
    rt::addFunction<&UIViewJZLayout::setJzqp_top>(view, "setJzqp_top:");
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_right>>(view, "jzqp_right");
    rt::addFunction<&UIViewJZLayout::setJzqp_right>(view, "setJzqp_right:");
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_bottom>>(view, "jzqp_bottom");
    rt::addFunction<&UIViewJZLayout::setJzqp_bottom>(view, "setJzqp_bottom:");
    rt::addFunction<&jzLayoutGetFloat<&UIViewJZLayout::jzqp_width>>(view, "jzqp_width");
    rt::addFunction<&UIViewJZLayout::setJzqp_width>(view, "setJzqp_width:");
    rt::addFunction<&jzLayoutGetFloat<&UIViewJZLayout::jzqp_height>>(view, "jzqp_height");
    rt::addFunction<&UIViewJZLayout::setJzqp_height>(view, "setJzqp_height:");
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_centerX>>(view, "jzqp_centerX");
    rt::addFunction<&UIViewJZLayout::setJzqp_centerX>(view, "setJzqp_centerX:");
    rt::addFunction<&jzLayoutGet<&UIViewJZLayout::jzqp_centerY>>(view, "jzqp_centerY");
    rt::addFunction<&UIViewJZLayout::setJzqp_centerY>(view, "setJzqp_centerY:");
    rt::addFunction<&jzLayoutOrigin>(view, "jzqp_origin");
    rt::addFunction<&UIViewJZLayout::setJzqp_origin>(view, "setJzqp_origin:");
    rt::addFunction<&jzLayoutSize>(view, "jzqp_size");
    rt::addFunction<&UIViewJZLayout::setJzqp_size>(view, "setJzqp_size:");
    rt::addClassFunction<&jzLayoutBounce>(view, "showOscillatoryAnimationWithLayer:type:");
}

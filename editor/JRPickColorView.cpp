#include "editor/JRPickColorView.h"

#include "platform/base/NSAssertion.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPickColorBubbleHeight = 25;
constexpr double kPickColorBarHeight = 10;
constexpr double kPickColorMagnifierSide = 25;
constexpr double kPickColorMagnifierGap = 15;

enum class PickColorEnd : uint8_t { None, Left, Right };

// One segment of the bar; the first and last are rounded at their outer ends.
void pickColorDrawSegment(
    CGContext& context, CGRect rect, const UIColor& color, PickColorEnd end, double radius)
{
    context.setFillColor(color.CGColor());
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    double r = std::min({ radius, w, h / 2 });
    context.beginPath();
    switch (end) {
    case PickColorEnd::None:
        context.addRect(rect);
        break;
    case PickColorEnd::Left:
        context.moveToPoint(x + w, y);
        context.addLineToPoint(x + r, y);
        context.addArc(
            x + r, y + r, r, 3 * std::numbers::pi / 2, std::numbers::pi, ArcDirection::DecreasingAngle);
        context.addLineToPoint(x, y + h - r);
        context.addArc(
            x + r, y + h - r, r, std::numbers::pi, std::numbers::pi / 2, ArcDirection::DecreasingAngle);
        context.addLineToPoint(x + w, y + h);
        context.closePath();
        break;
    case PickColorEnd::Right:
        context.moveToPoint(x, y);
        context.addLineToPoint(x + w - r, y);
        context.addArc(x + w - r, y + r, r, 3 * std::numbers::pi / 2, 2 * std::numbers::pi,
            ArcDirection::IncreasingAngle);
        context.addLineToPoint(x + w, y + h - r);
        context.addArc(x + w - r, y + h - r, r, 0, std::numbers::pi / 2, ArcDirection::IncreasingAngle);
        context.addLineToPoint(x, y + h);
        context.closePath();
        break;
    }
    context.fillPath();
}

rt::Ref<UIWindow> pickColorApplicationWindow()
{
    auto application = UIApplication::sharedApplication();
    rt::Id delegate = application ? application->delegate() : nullptr;
    if (!delegate || !rt::respondsTo(delegate, rt::sel("window")))
        return nullptr;
    return rt::dynamicCast<UIWindow>(rt::send<rt::Id>(delegate, rt::sel("window")));
}

bool uiColorJrIsEqualToColor(const UIColor* color, const rt::Ref<UIColor>& other)
{
    return jr_isEqualToColor(color, other.get());
}

} // namespace

rt::Protocol* JRPickColorViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JRPickColorViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("JRPickColorView:didSelectColor:"), "v@:@@", false, true });
        return made;
    }();
    return protocol;
}

bool jr_isEqualToColor(const UIColor* color, const UIColor* other)
{
    return color && other && color->CGColor() == other->CGColor();
}

JRPickColorView::JRPickColorView() = default;

JRPickColorView::JRPickColorView(CGRect frame)
    : UIView(frame)
{
}

JRPickColorView::JRPickColorView(CGRect frame, std::vector<rt::Ref<UIColor>> colors)
    : UIView(frame)
{
    setColors(std::move(colors));
}

JRPickColorView::~JRPickColorView()
{
    // The magnifier lives in the window once touched; it goes with the selector.
    if (auto magnifier = m_magnifierView.lock(); magnifier && magnifier->superview().get() != this)
        magnifier->removeFromSuperview();
}

rt::Ref<JRPickColorView> JRPickColorView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    m_animation = true;
    return rt::Ref<JRPickColorView>(this);
}

rt::Ref<JRPickColorView> JRPickColorView::initWithFrameColors(CGRect frame, const rt::Ref<NSArray>& colors)
{
    initWithFrame(frame);
    setColorsArray(colors);
    return rt::Ref<JRPickColorView>(this);
}

rt::Ref<NSArray> JRPickColorView::colorsArray() const
{
    return rt::make<NSArray>(std::vector<rt::Id>(m_colors.begin(), m_colors.end()));
}

void JRPickColorView::setColors(std::vector<rt::Ref<UIColor>> colors)
{
    std::erase(colors, nullptr);
    m_color = colors.empty() ? nullptr : colors.front();
    m_index = 0;
    m_colors = std::move(colors);
    commUI();
}

void JRPickColorView::setColorsArray(const rt::Ref<NSArray>& colors)
{
    std::vector<rt::Ref<UIColor>> list;
    if (colors)
        for (const auto& item : colors->items())
            if (auto color = rt::dynamicCast<UIColor>(item))
                list.push_back(color);
    setColors(std::move(list));
}

void JRPickColorView::commUI()
{
    setShowHorizontal(true);
    setBackgroundColor(UIColor::clearColor());
    if (!showColorWindow())
        m_showColorWindow = pickColorApplicationWindow();
    createMagnifier();
}

void JRPickColorView::setShowHorizontal(bool horizontal)
{
    m_showHorizontal = horizontal;
    // Without colours there is nothing to select and no bubble to show.
    if (m_colors.empty()) {
        m_colorWidth = 0;
        return;
    }
    m_colorWidth = bounds().size.width / static_cast<double>(m_colors.size());
    // Too narrow a selector is the caller's error; past the assertion it works without its bubble.
    if (!(m_colorWidth > 10)) {
        NSAssertionFailure("JRPickColorView", "Please give enough width to show the selector！");
        return;
    }
    createShowColorsContainer();
}

void JRPickColorView::createShowColorsContainer()
{
    double width = std::clamp(m_colorWidth / 2, 10.0, 15.0);
    CGRect frame { { (m_colorWidth - width) / 2, (bounds().size.height - kPickColorBubbleHeight) / 2 },
        { width, kPickColorBubbleHeight } };
    if (auto bubble = m_showColorsContainer.lock()) {
        bubble->setFrame(frame);
        return;
    }
    auto bubble = rt::make<UIView>(frame);
    bubble->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    bubble->setBackgroundColor(m_colors.front());
    bubble->layer()->setCornerRadius(width / 2);
    bubble->setClipsToBounds(true);
    bubble->layer()->setBorderWidth(1);
    bubble->layer()->setBorderColor(CGColorCreateGenericGray(1, 1));
    addSubview(bubble);
    m_showColorsContainer = bubble;
}

void JRPickColorView::createMagnifier()
{
    if (m_magnifierView.lock())
        return;
    auto magnifier
        = rt::make<UIView>(CGRect { { 0, 0 }, { kPickColorMagnifierSide, kPickColorMagnifierSide } });
    magnifier->setHidden(true);
    magnifier->setBackgroundColor(UIColor::clearColor());
    magnifier->layer()->setCornerRadius(kPickColorMagnifierSide / 2);
    magnifier->layer()->setBorderWidth(1);
    magnifier->layer()->setBorderColor(CGColorCreateGenericGray(1, 1));
    CGPoint centre { bounds().size.width / 2, bounds().size.height / 2 };
    if (auto bubble = m_showColorsContainer.lock())
        centre = bubble->center();
    magnifier->setCenter({ centre.x, centre.y - 40 });
    addSubview(magnifier);
    m_magnifierView = magnifier;
}

void JRPickColorView::setMagnifierMaskImage(const rt::Ref<UIImage>& image)
{
    auto magnifier = m_magnifierView.lock();
    if (!magnifier)
        return;
    if (image) {
        CGRect frame = magnifier->frame();
        magnifier->setFrame({ frame.origin, image->size() });
        magnifier->layer()->setBorderWidth(0);
        magnifier->setClipsToBounds(true);
        m_magnifierMask = rt::make<UIImageView>(image);
        m_magnifierMask->setFrame({ { 0, 0 }, image->size() });
        magnifier->layer()->setMask(m_magnifierMask->layer());
        magnifier->layer()->setShouldRasterize(true);
        auto screen = UIScreen::mainScreen();
        magnifier->layer()->setRasterizationScale(screen ? screen->scale() : 1);
    } else {
        magnifier->setClipsToBounds(false);
        magnifier->layer()->setMask(nullptr);
        m_magnifierMask = nullptr;
        magnifier->layer()->setShouldRasterize(false);
    }
}

void JRPickColorView::setColor(const rt::Ref<UIColor>& color)
{
    if (m_colors.empty())
        return;
    auto found = std::find_if(m_colors.begin(), m_colors.end(),
        [&](const rt::Ref<UIColor>& candidate) { return jr_isEqualToColor(candidate.get(), color.get()); });
    if (found != m_colors.end()) {
        m_index = static_cast<unsigned long>(found - m_colors.begin());
        m_color = color;
    } else {
        m_index = 0;
        m_color = m_colors.front();
    }
    if (auto bubble = m_showColorsContainer.lock()) {
        bubble->setBackgroundColor(m_color);
        bubble->setCenter({ m_index * m_colorWidth + m_colorWidth / 2, bubble->center().y });
    }
}

void JRPickColorView::setIndex(unsigned long index)
{
    if (m_colors.empty())
        return;
    if (index >= m_colors.size())
        index = 0;
    setColor(m_colors[index]);
}

double JRPickColorView::heldX(double x) const
{
    auto bubble = m_showColorsContainer.lock();
    double half = bubble ? bubble->bounds().size.width / 2 : 0;
    double width = bounds().size.width;
    if (!std::isfinite(x))
        x = half;
    if (x >= width - half)
        x = width - half;
    if (x < half)
        x = half;
    return x;
}

unsigned long JRPickColorView::indexForX(double x) const
{
    if (m_colors.empty() || !(m_colorWidth > 0))
        return 0;
    double slot = std::floor(x / m_colorWidth);
    // The held point keeps the index inside; a selector squeezed below its bubble must not reach
    // past the last colour either.
    return static_cast<unsigned long>(std::clamp(slot, 0.0, static_cast<double>(m_colors.size() - 1)));
}

void JRPickColorView::pick(CGPoint point)
{
    if (m_colors.empty())
        return;
    rt::Ref<JRPickColorView> keep(this); // the reports may remove the selector
    auto magnifier = m_magnifierView.lock();
    auto window = showColorWindow();
    if (magnifier) {
        magnifier->setHidden(false);
        if (window && magnifier->superview().get() != window.get()) {
            auto& siblings = window->subviews();
            if (std::find(siblings.begin(), siblings.end(), rt::Ref<UIView>(this)) != siblings.end())
                window->insertSubviewBelowSubview(magnifier, rt::Ref<UIView>(this));
            else
                window->addSubview(magnifier);
        }
    }
    double x = heldX(point.x);
    m_index = indexForX(x);
    m_color = m_colors[m_index];
    rt::Ref<UIColor> color = m_color;
    if (m_pickColorEndBlock)
        m_pickColorEndBlock(color);
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel("JRPickColorView:didSelectColor:")))
        rt::send<void>(
            delegate, rt::sel("JRPickColorView:didSelectColor:"), rt::Ref<JRPickColorView>(this), color);

    auto bubble = m_showColorsContainer.lock();
    if (!bubble)
        return;
    bubble->setBackgroundColor(color);
    bubble->setCenter({ x, bubble->center().y });
    if (magnifier) {
        UIView* space = magnifier->superview().get();
        CGPoint centre = space ? convertPointToView(bubble->center(), space) : bubble->center();
        centre.y -= magnifier->bounds().size.height / 2 + kPickColorMagnifierGap
            + bubble->bounds().size.height / 2;
        magnifier->setCenter(centre);
        magnifier->setBackgroundColor(color);
    }
}

void JRPickColorView::startAnimation()
{
    if (auto magnifier = m_magnifierView.lock()) {
        magnifier->setHidden(true);
        magnifier->setBackgroundColor(UIColor::clearColor());
    }
    auto bubble = m_showColorsContainer.lock();
    if (!bubble)
        return;
    CGPoint target { m_index * m_colorWidth + m_colorWidth / 2, bubble->center().y };
    if (!m_animation) {
        bubble->setCenter(target);
        return;
    }
    rt::Weak<UIView> weakBubble = bubble;
    UIView::animateWithDurationSpring(
        0.25, 0, 1.0, 0.1, 0,
        [weakBubble, target] {
            if (auto moved = weakBubble.lock())
                moved->setCenter(target);
        },
        nullptr);
}

rt::Ref<UIView> JRPickColorView::hitTest(CGPoint point, const rt::Id& event)
{
    auto hit = UIView::hitTest(point, event);
    if (hit && hit.get() == m_showColorsContainer.lock().get())
        return rt::Ref<UIView>(this);
    return hit;
}

// Asked for the selector's own recognizers and for every ancestor's whose touches began on it.
bool JRPickColorView::gestureRecognizerShouldBegin(UIGestureRecognizer*)
{
    return false;
}

void JRPickColorView::touchesBegan(const UITouchList& touches, UIEvent*)
{
    if (touches.empty() || !touches.front())
        return;
    CGPoint point = touches.front()->locationInView(this);
    m_initialPoint = point;
    pick(point);
}

void JRPickColorView::touchesMoved(const UITouchList& touches, UIEvent*)
{
    if (touches.empty() || !touches.front())
        return;
    pick(touches.front()->locationInView(this));
}

void JRPickColorView::touchesEnded(const UITouchList&, UIEvent*)
{
    startAnimation();
}

void JRPickColorView::touchesCancelled(const UITouchList&, UIEvent*)
{
    startAnimation();
}

void JRPickColorView::drawRect(CGRect)
{
    auto* context = UIGraphicsGetCurrentContext();
    if (!context || m_colors.empty())
        return;
    double width = bounds().size.width / static_cast<double>(m_colors.size());
    double y = (bounds().size.height - kPickColorBarHeight) / 2;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        PickColorEnd end = i == 0      ? PickColorEnd::Left
            : i + 1 == m_colors.size() ? PickColorEnd::Right
                                       : PickColorEnd::None;
        if (m_colors.size() == 1) {
            context->setFillColor(m_colors[i]->CGColor());
            context->addRoundedRect({ { 0, y }, { width, kPickColorBarHeight } }, 5, 5);
            context->fillPath();
            continue;
        }
        pickColorDrawSegment(*context,
            { { width * static_cast<double>(i), y }, { width, kPickColorBarHeight } }, *m_colors[i], end, 5);
    }
}

void JRPickColorView::layoutSubviews()
{
    m_colorWidth = m_colors.empty() ? 0 : bounds().size.width / static_cast<double>(m_colors.size());
}

RT_IMPLEMENT(JRPickColorView)
{
    JRPickColorViewDelegate();
    // UIColor's category method, bound with the class that answers it.
    rt::addFunction<&uiColorJrIsEqualToColor>(UIColor::staticClass(), "jr_isEqualToColor:");
    cls.method<&JRPickColorView::initWithFrame>("initWithFrame:");
    cls.method<&JRPickColorView::initWithFrameColors>("initWithFrame:colors:");
    cls.method<&JRPickColorView::colorsArray>("colors");
    cls.method<&JRPickColorView::setColorsArray>("setColors:");
    cls.property<&JRPickColorView::color, &JRPickColorView::setColor>("color", rt::Ownership::Strong);
    cls.property<&JRPickColorView::index, &JRPickColorView::setIndex>("index");
    cls.property<&JRPickColorView::showHorizontal, &JRPickColorView::setShowHorizontal>("showHorizontal");
    cls.property<&JRPickColorView::animation, &JRPickColorView::setAnimation>("animation");
    cls.property<&JRPickColorView::showColorWindow, &JRPickColorView::setShowColorWindow>(
        "showColorWindow", rt::Ownership::Weak);
    cls.property<&JRPickColorView::delegate, &JRPickColorView::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&JRPickColorView::colorWidth>("colorWidth");
    cls.method<&JRPickColorView::initialPoint>("initialPoint");
    cls.method<&JRPickColorView::showColorsContainer>("showColorsContainer");
    cls.method<&JRPickColorView::magnifierView>("magnifierView");
    cls.method<&JRPickColorView::setMagnifierMaskImage>("setMagnifierMaskImage:");
    cls.method<&JRPickColorView::startAnimation>("startAnimation");
}

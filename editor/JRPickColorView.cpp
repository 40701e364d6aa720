#include "editor/JRPickColorView.h"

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
JRPickColorView::~JRPickColorView() = default;
rt::Ref<JRPickColorView> JRPickColorView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<JRPickColorView>(this);
}
rt::Ref<JRPickColorView> JRPickColorView::initWithFrameColors(CGRect frame, const rt::Ref<NSArray>& colors)
{
    setFrame(frame);
    setColorsArray(colors);
    return rt::Ref<JRPickColorView>(this);
}
rt::Ref<NSArray> JRPickColorView::colorsArray() const
{
    return nullptr;
}
void JRPickColorView::setColors(std::vector<rt::Ref<UIColor>> colors)
{
    m_colors = std::move(colors);
}
void JRPickColorView::setColorsArray(const rt::Ref<NSArray>&) { }
void JRPickColorView::setColor(const rt::Ref<UIColor>& color)
{
    m_color = color;
}
void JRPickColorView::setIndex(unsigned long index)
{
    m_index = index;
}
void JRPickColorView::setShowHorizontal(bool horizontal)
{
    m_showHorizontal = horizontal;
}
void JRPickColorView::setMagnifierMaskImage(const rt::Ref<UIImage>&) { }
double JRPickColorView::heldX(double x) const
{
    return x;
}
unsigned long JRPickColorView::indexForX(double) const
{
    return 0;
}
void JRPickColorView::startAnimation() { }
rt::Ref<UIView> JRPickColorView::hitTest(CGPoint point, const rt::Id& event)
{
    return UIView::hitTest(point, event);
}
bool JRPickColorView::gestureRecognizerShouldBegin(UIGestureRecognizer*)
{
    return false;
}
void JRPickColorView::touchesBegan(const UITouchList&, UIEvent*) { }
void JRPickColorView::touchesMoved(const UITouchList&, UIEvent*) { }
void JRPickColorView::touchesEnded(const UITouchList&, UIEvent*) { }
void JRPickColorView::touchesCancelled(const UITouchList&, UIEvent*) { }
void JRPickColorView::drawRect(CGRect) { }
void JRPickColorView::layoutSubviews() { }
void JRPickColorView::commUI() { }
void JRPickColorView::createShowColorsContainer() { }
void JRPickColorView::createMagnifier() { }
void JRPickColorView::pick(CGPoint) { }

RT_IMPLEMENT(JRPickColorView)
{
    JRPickColorViewDelegate();
}

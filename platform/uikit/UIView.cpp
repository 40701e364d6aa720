#include "platform/uikit/UIView.h"

#include "platform/base/NSArray.h"
#include "platform/runtime/Exception.h"

#include <algorithm>

UIView::UIView(CGRect frame)
{
    setFrame(frame);
}

rt::Ref<UIView> UIView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<UIView>(this);
}

void UIView::setFrame(CGRect frame)
{
    m_frame = frame;
    m_bounds.size = frame.size;
    boundsDidChange();
}

void UIView::setBounds(CGRect bounds)
{
    CGPoint centre { m_frame.origin.x + m_frame.size.width / 2, m_frame.origin.y + m_frame.size.height / 2 };
    m_bounds = bounds;
    m_frame.size = bounds.size;
    m_frame.origin = { centre.x - bounds.size.width / 2, centre.y - bounds.size.height / 2 };
    boundsDidChange();
}

rt::Ref<NSArray> UIView::subviewsArray() const
{
    return rt::make<NSArray>(std::vector<rt::Id>(m_subviews.begin(), m_subviews.end()));
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    if (!view)
        return false;
    for (rt::Ref<UIView> node(const_cast<UIView*>(this)); node; node = node->superview()) {
        if (node.get() == view)
            return true;
    }
    return false;
}

void UIView::addSubview(const rt::Ref<UIView>& view)
{
    if (!view)
        return;
    // A view inside its own subtree would make the tree a cycle that nothing ever frees.
    if (isDescendantOfView(view.get()))
        throw rt::Exception(rt::kInvalidArgumentException,
            view.get() == this ? "Can't add self as subview" : "Can't add an ancestor as subview");
    rt::Ref<UIView> keep = view; // removeFromSuperview may drop the last other reference
    keep->removeFromSuperview();
    keep->m_superview = rt::Ref<UIView>(this);
    m_subviews.push_back(std::move(keep));
}

void UIView::removeFromSuperview()
{
    rt::Ref<UIView> parent = superview();
    m_superview.reset();
    if (!parent)
        return;
    auto& siblings = parent->m_subviews;
    auto found = std::ranges::find_if(siblings, [this](const rt::Ref<UIView>& v) { return v.get() == this; });
    if (found != siblings.end()) {
        rt::Ref<UIView> keep = std::move(*found); // released after the list is consistent again
        siblings.erase(found);
    }
}

namespace {
void addSubviewOf(UIView* self, UIView* view)
{
    self->addSubview(rt::Ref<UIView>(view));
}
} // namespace

RT_IMPLEMENT(UIView)
{
    cls.method<&UIView::initWithFrame>("initWithFrame:");
    cls.property<&UIView::frame, &UIView::setFrame>("frame");
    cls.property<&UIView::bounds, &UIView::setBounds>("bounds");
    cls.property<&UIView::superview>("superview", rt::Ownership::Weak);
    cls.property<&UIView::subviewsArray>("subviews", rt::Ownership::Copy);
    cls.method<&UIView::removeFromSuperview>("removeFromSuperview");
    cls.method<&UIView::isDescendantOfView>("isDescendantOfView:");
    cls.property<&UIView::isHidden, &UIView::setHidden>("hidden", rt::Ownership::Assign, "isHidden");
    rt::addFunction<&addSubviewOf>(cls.cls(), "addSubview:");
}

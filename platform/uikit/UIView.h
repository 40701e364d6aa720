// A rectangle in a tree of views: frame in the superview's coordinates, bounds in its own, the
// superview (weak) and subviews (strong, back to front), and whether it is hidden. It draws nothing
// and lays nothing out yet; it is the shape the web view and its parts hang on.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <vector>

class NSArray;

class UIView : public rt::Object {
    RT_CLASS(UIView, rt::Object)
public:
    UIView() = default;
    explicit UIView(CGRect frame);

    // The platform's designated initialiser: sets the frame and answers the receiver.
    rt::Ref<UIView> initWithFrame(CGRect frame);

    CGRect frame() const { return m_frame; }
    // Keeps the bounds origin and takes the new size.
    void setFrame(CGRect frame);
    CGRect bounds() const { return m_bounds; }
    // Keeps the centre: the frame grows or shrinks around it.
    void setBounds(CGRect bounds);

    rt::Ref<UIView> superview() const { return m_superview.lock(); }
    const std::vector<rt::Ref<UIView>>& subviews() const { return m_subviews; }
    rt::Ref<NSArray> subviewsArray() const;

    // Moves `view` to the front of the receiver's subviews, taking it from its old superview;
    // raises NSInvalidArgumentException for the receiver itself or one of its ancestors.
    void addSubview(const rt::Ref<UIView>& view);
    void removeFromSuperview();
    // Whether `view` is the receiver or lies below it.
    bool isDescendantOfView(const UIView* view) const;

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

protected:
    // Called after the frame or bounds changed, for views that size their own subviews.
    virtual void boundsDidChange() { }

private:
    CGRect m_frame {};
    CGRect m_bounds {};
    rt::Weak<UIView> m_superview;
    std::vector<rt::Ref<UIView>> m_subviews;
    bool m_hidden { false };
};

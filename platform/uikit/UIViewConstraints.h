// The constraint builder: equalities between edges, centres and sizes of views, kept per view and
// solved in its superview's layout pass, one axis at a time.
//
//     UIViewMakeConstraints(*title, [&](ConstraintMaker& make) {
//         make.left().equalTo(superview).offset(16);          // title.left = superview.left + 16
//         make.right().equalTo(button, LayoutAttribute::Left).offset(-8);
//         make.top().equalTo(superview).inset(10);            // inset moves inwards: +10 here
//         make.height().equalTo(44);                          // a constant size
//         make.centerY().equalTo(button);
//     });
//
// An item is `first = second × multiplier + constant`; `equalTo(view)` takes the same attribute of
// `view`, `equalTo(number)` a size constant or, for an edge or centre, that number from the
// superview's same edge. `offset` adds to the constant; `inset` moves an edge inwards (added for
// left and top, taken off for right and bottom). Edges, size and center set several attributes at
// once; leading and trailing are left and right.
//
// Make adds; update changes the constant and multiplier of an existing item with the same first
// attribute and the same second view and attribute (adds it otherwise); remake drops every item of
// the view first. Each asks the superview for a layout pass.
//
// Solving (in the superview's layout pass, after its own layoutSubviews): for each axis the
// constrained quantities among start, end, centre and length give the frame; a missing length is
// the intrinsic content size (else the current size) and a missing position keeps the current
// one. Other views are read as laid out so far (siblings in order, up to three rounds until
// nothing moves). A view with a transform keeps its bounds size and moves its centre. Frames set
// inside an animation block are recorded like any other change, so `layoutIfNeeded` in an
// animation animates the result. Main thread only.
#pragma once

#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class LayoutAttribute : uint8_t { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

struct LayoutConstraint final {
    LayoutAttribute first { LayoutAttribute::Left };
    rt::Weak<UIView> second; // nothing: a constant
    bool hasSecond { false };
    // The second item is the superview (equalTo(number) for an edge or centre, equalToSuperview).
    bool toSuperview { false };
    LayoutAttribute secondAttribute { LayoutAttribute::Left };
    double multiplier { 1 };
    double constant { 0 };
};

class ConstraintItem final {
public:
    // More attributes for the same equality (make.top().bottom().equalTo(view)).
    ConstraintItem& left() { return also(LayoutAttribute::Left); }
    ConstraintItem& right() { return also(LayoutAttribute::Right); }
    ConstraintItem& top() { return also(LayoutAttribute::Top); }
    ConstraintItem& bottom() { return also(LayoutAttribute::Bottom); }
    ConstraintItem& width() { return also(LayoutAttribute::Width); }
    ConstraintItem& height() { return also(LayoutAttribute::Height); }
    ConstraintItem& centerX() { return also(LayoutAttribute::CenterX); }
    ConstraintItem& centerY() { return also(LayoutAttribute::CenterY); }
    ConstraintItem& equalTo(UIView* view);
    ConstraintItem& equalTo(UIView* view, LayoutAttribute attribute);
    ConstraintItem& equalTo(double value);
    ConstraintItem& equalTo(int value) { return equalTo(double(value)); }
    // The superview's same attribute (equalTo(superview)).
    ConstraintItem& equalToSuperview();
    ConstraintItem& offset(double value);
    ConstraintItem& inset(double value);
    ConstraintItem& multipliedBy(double value);

private:
    friend class ConstraintMaker;
    explicit ConstraintItem(std::vector<LayoutAttribute> attributes);
    ConstraintItem& also(LayoutAttribute attribute)
    {
        m_attributes.push_back(attribute);
        return *this;
    }
    std::vector<LayoutAttribute> m_attributes;
    std::vector<LayoutConstraint> m_constraints;
};

class ConstraintMaker final {
public:
    explicit ConstraintMaker(UIView& view);
    ConstraintItem& left() { return add({ LayoutAttribute::Left }); }
    ConstraintItem& right() { return add({ LayoutAttribute::Right }); }
    ConstraintItem& leading() { return left(); }
    ConstraintItem& trailing() { return right(); }
    ConstraintItem& top() { return add({ LayoutAttribute::Top }); }
    ConstraintItem& bottom() { return add({ LayoutAttribute::Bottom }); }
    ConstraintItem& width() { return add({ LayoutAttribute::Width }); }
    ConstraintItem& height() { return add({ LayoutAttribute::Height }); }
    ConstraintItem& centerX() { return add({ LayoutAttribute::CenterX }); }
    ConstraintItem& centerY() { return add({ LayoutAttribute::CenterY }); }
    ConstraintItem& edges()
    {
        return add(
            { LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right });
    }
    ConstraintItem& size() { return add({ LayoutAttribute::Width, LayoutAttribute::Height }); }
    ConstraintItem& center() { return add({ LayoutAttribute::CenterX, LayoutAttribute::CenterY }); }

    // Every constraint the items made, in order.
    std::vector<LayoutConstraint> constraints() const;

private:
    ConstraintItem& add(std::vector<LayoutAttribute> attributes);
    UIView& m_view;
    std::vector<std::unique_ptr<ConstraintItem>> m_items;
};

void UIViewMakeConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block);
void UIViewUpdateConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block);
void UIViewRemakeConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block);
void UIViewRemoveConstraints(UIView& view);
std::vector<LayoutConstraint> UIViewConstraintsOf(const UIView& view);

// Internal to UIView: places the constrained subviews of `superview`; drops a dying view's items.
void UIViewApplyConstraints(UIView& superview);
void UIViewDropConstraints(const UIView* view);

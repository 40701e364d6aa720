#include "platform/uikit/UIViewConstraints.h"

#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

struct Entry final {
    rt::Weak<UIView> view;
    std::vector<LayoutConstraint> constraints;
};

// Per constrained view; entries go with their views.
std::unordered_map<const UIView*, Entry>& table()
{
    // Never destroyed: views may die during the process's exit.
    static auto* entries = new std::unordered_map<const UIView*, Entry>;
    return *entries;
}

bool isPosition(LayoutAttribute attribute)
{
    return attribute != LayoutAttribute::Width && attribute != LayoutAttribute::Height;
}

bool isHorizontal(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Left || attribute == LayoutAttribute::Right
        || attribute == LayoutAttribute::Width || attribute == LayoutAttribute::CenterX;
}

double valueOf(CGRect rect, LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
        return CGRectGetMinX(rect);
    case LayoutAttribute::Right:
        return CGRectGetMaxX(rect);
    case LayoutAttribute::Top:
        return CGRectGetMinY(rect);
    case LayoutAttribute::Bottom:
        return CGRectGetMaxY(rect);
    case LayoutAttribute::Width:
        return rect.size.width;
    case LayoutAttribute::Height:
        return rect.size.height;
    case LayoutAttribute::CenterX:
        return CGRectGetMidX(rect);
    case LayoutAttribute::CenterY:
        return CGRectGetMidY(rect);
    }
    return 0;
}

void store(UIView& view, std::vector<LayoutConstraint> constraints)
{
    auto& entry = table()[&view];
    entry.view = rt::Ref<UIView>(&view);
    entry.constraints = std::move(constraints);
    if (auto superview = view.superview())
        superview->setNeedsLayout();
}

std::vector<LayoutConstraint> made(UIView& view, const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker(view);
    if (block)
        block(maker);
    return maker.constraints();
}

bool sameTarget(const LayoutConstraint& a, const LayoutConstraint& b)
{
    return a.first == b.first && a.hasSecond == b.hasSecond && a.toSuperview == b.toSuperview
        && a.second.lock() == b.second.lock() && (!a.hasSecond || a.secondAttribute == b.secondAttribute);
}

// Places one view on one axis; answers whether its frame changed.
bool solveAxis(
    UIView& superview, UIView& view, const std::vector<LayoutConstraint>& constraints, bool horizontal)
{
    std::optional<double> start, end, center, length;
    for (auto& constraint : constraints) {
        if (isHorizontal(constraint.first) != horizontal)
            continue;
        double second = 0;
        if (constraint.hasSecond) {
            CGRect rect;
            if (constraint.toSuperview) {
                rect = superview.bounds();
            } else {
                auto other = constraint.second.lock();
                if (!other)
                    continue;
                if (other.get() == &superview)
                    rect = superview.bounds();
                else if (other->superview().get() == &superview)
                    rect = other->frame();
                else
                    rect = superview.convertRectFromView(other->bounds(), other.get());
            }
            second = valueOf(rect, constraint.secondAttribute);
        }
        double value = second * constraint.multiplier + constraint.constant;
        switch (constraint.first) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Top:
            start = value;
            break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Bottom:
            end = value;
            break;
        case LayoutAttribute::CenterX:
        case LayoutAttribute::CenterY:
            center = value;
            break;
        case LayoutAttribute::Width:
        case LayoutAttribute::Height:
            length = std::max(0.0, value);
            break;
        }
    }
    if (!start && !end && !center && !length)
        return false;
    CGRect frame = view.frame();
    double currentStart = horizontal ? frame.origin.x : frame.origin.y;
    double currentLength = horizontal ? frame.size.width : frame.size.height;
    if (view.transform() != CGAffineTransform {})
        currentLength = horizontal ? view.bounds().size.width : view.bounds().size.height;
    if (!length) {
        if (start && end)
            length = *end - *start;
        else if (start && center)
            length = 2 * (*center - *start);
        else if (end && center)
            length = 2 * (*end - *center);
        else {
            CGSize intrinsic = view.intrinsicContentSize();
            double size = horizontal ? intrinsic.width : intrinsic.height;
            length = size >= 0 ? size : currentLength;
        }
        length = std::max(0.0, *length);
    }
    double position = start ? *start : end ? *end - *length : center ? *center - *length / 2 : currentStart;
    if (position == currentStart && *length == currentLength)
        return false;
    if (view.transform() == CGAffineTransform {}) {
        CGRect placed = frame;
        (horizontal ? placed.origin.x : placed.origin.y) = position;
        (horizontal ? placed.size.width : placed.size.height) = *length;
        view.setFrame(placed);
    } else {
        CGRect bounds = view.bounds();
        (horizontal ? bounds.size.width : bounds.size.height) = *length;
        view.setBounds(bounds);
        CGPoint middle = view.center();
        (horizontal ? middle.x : middle.y) = position + *length / 2;
        view.setCenter(middle);
    }
    return true;
}

} // namespace

ConstraintItem::ConstraintItem(std::vector<LayoutAttribute> attributes)
    : m_attributes { std::move(attributes) }
{
}

ConstraintItem& ConstraintItem::equalTo(UIView* view)
{
    m_constraints.clear();
    for (auto attribute : m_attributes) {
        LayoutConstraint constraint;
        constraint.first = attribute;
        constraint.hasSecond = view != nullptr;
        constraint.second = rt::Ref<UIView>(view);
        constraint.secondAttribute = attribute;
        m_constraints.push_back(constraint);
    }
    return *this;
}

ConstraintItem& ConstraintItem::equalTo(UIView* view, LayoutAttribute attribute)
{
    equalTo(view);
    for (auto& constraint : m_constraints)
        constraint.secondAttribute = attribute;
    return *this;
}

ConstraintItem& ConstraintItem::equalTo(double value)
{
    m_constraints.clear();
    for (auto attribute : m_attributes) {
        LayoutConstraint constraint;
        constraint.first = attribute;
        constraint.constant = std::isfinite(value) ? value : 0;
        if (isPosition(attribute)) {
            constraint.hasSecond = true;
            constraint.toSuperview = true;
            constraint.secondAttribute = attribute;
        }
        m_constraints.push_back(constraint);
    }
    return *this;
}

ConstraintItem& ConstraintItem::equalToSuperview()
{
    equalTo(0.0);
    for (auto& constraint : m_constraints) {
        constraint.hasSecond = true;
        constraint.toSuperview = true;
        constraint.secondAttribute = constraint.first;
    }
    return *this;
}

ConstraintItem& ConstraintItem::offset(double value)
{
    for (auto& constraint : m_constraints)
        constraint.constant += std::isfinite(value) ? value : 0;
    return *this;
}

ConstraintItem& ConstraintItem::inset(double value)
{
    if (!std::isfinite(value))
        return *this;
    for (auto& constraint : m_constraints) {
        if (constraint.first == LayoutAttribute::Left || constraint.first == LayoutAttribute::Top)
            constraint.constant += value;
        else if (constraint.first == LayoutAttribute::Right || constraint.first == LayoutAttribute::Bottom)
            constraint.constant -= value;
    }
    return *this;
}

ConstraintItem& ConstraintItem::multipliedBy(double value)
{
    for (auto& constraint : m_constraints)
        constraint.multiplier = std::isfinite(value) ? value : 1;
    return *this;
}

ConstraintMaker::ConstraintMaker(UIView& view)
    : m_view { view }
{
}

ConstraintItem& ConstraintMaker::add(std::vector<LayoutAttribute> attributes)
{
    m_items.push_back(std::unique_ptr<ConstraintItem>(new ConstraintItem(std::move(attributes))));
    return *m_items.back();
}

std::vector<LayoutConstraint> ConstraintMaker::constraints() const
{
    std::vector<LayoutConstraint> all;
    for (auto& item : m_items)
        all.insert(all.end(), item->m_constraints.begin(), item->m_constraints.end());
    return all;
}

void UIViewMakeConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block)
{
    auto constraints = UIViewConstraintsOf(view);
    auto added = made(view, block);
    constraints.insert(constraints.end(), added.begin(), added.end());
    store(view, std::move(constraints));
}

void UIViewUpdateConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block)
{
    auto constraints = UIViewConstraintsOf(view);
    for (auto& update : made(view, block)) {
        auto found = std::find_if(constraints.begin(), constraints.end(),
            [&](const LayoutConstraint& existing) { return sameTarget(existing, update); });
        if (found != constraints.end()) {
            found->constant = update.constant;
            found->multiplier = update.multiplier;
        } else {
            constraints.push_back(update);
        }
    }
    store(view, std::move(constraints));
}

void UIViewRemakeConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block)
{
    store(view, made(view, block));
}

void UIViewRemoveConstraints(UIView& view)
{
    table().erase(&view);
    if (auto superview = view.superview())
        superview->setNeedsLayout();
}

std::vector<LayoutConstraint> UIViewConstraintsOf(const UIView& view)
{
    auto found = table().find(&view);
    if (found == table().end() || found->second.view.lock().get() != &view)
        return {};
    return found->second.constraints;
}

void UIViewApplyConstraints(UIView& superview)
{
    if (table().empty())
        return;
    for (int round = 0; round < 3; ++round) {
        bool moved = false;
        for (auto& subview : std::vector(superview.subviews())) {
            auto constraints = UIViewConstraintsOf(*subview);
            if (constraints.empty())
                continue;
            moved |= solveAxis(superview, *subview, constraints, true);
            moved |= solveAxis(superview, *subview, constraints, false);
        }
        if (!moved)
            break;
    }
}

void UIViewDropConstraints(const UIView* view)
{
    if (!table().empty())
        table().erase(view);
}

#include "plugins/video/H5UIDirectionGestureRecognizer.h"

#include "platform/runtime/Message.h"

#include <cmath>

H5UIDirectionGestureRecognizer::H5UIDirectionGestureRecognizer()
{
    addTarget(rt::Id(this), rt::sel("panGesture:"));
}

H5UIDirectionGestureRecognizer::H5UIDirectionGestureRecognizer(const rt::Id& target, rt::SEL action)
    : H5UIDirectionGestureRecognizer()
{
    directionTarget = target;
    directionSelectorString = std::string(rt::selName(action));
}

rt::Ref<H5UIDirectionGestureRecognizer> H5UIDirectionGestureRecognizer::initWithTarget(
    const rt::Id& target, rt::SEL action)
{
    directionTarget = target;
    directionSelectorString = std::string(rt::selName(action));
    return rt::Ref<H5UIDirectionGestureRecognizer>(this);
}

void H5UIDirectionGestureRecognizer::panGesture(UIPanGestureRecognizer*)
{
    rt::Ref<UIView> in = view();
    followPan(state(), locationInView(in.get()), translationInView(in.get()));
}

void H5UIDirectionGestureRecognizer::followPan(
    UIGestureRecognizerState state, CGPoint location, CGPoint translation)
{
    rt::Ref<H5UIDirectionGestureRecognizer> keep(this);
    switch (state) {
    case UIGestureRecognizerStatePossible:
        return;
    case UIGestureRecognizerStateBegan:
        beginPressPoint = location;
        doTargetSelector();
        return;
    case UIGestureRecognizerStateChanged: {
        double ax = std::fabs(translation.x), ay = std::fabs(translation.y);
        if (direction == 0 && (ax > kLockDistance || ay > kLockDistance)) {
            if (ax > ay)
                direction = translation.x > 0 ? 1 : 2;
            else
                direction = translation.y > 0 ? 4 : 3;
            lastMovePoint = location;
        }
        delta = { location.x - lastMovePoint.x, location.y - lastMovePoint.y };
        lastMovePoint = location;
        doTargetSelector();
        return;
    }
    default:
        // Over (ended, cancelled, failed): the target still sees the locked direction.
        delta = { location.x - lastMovePoint.x, location.y - lastMovePoint.y };
        doTargetSelector();
        direction = 0;
        return;
    }
}

void H5UIDirectionGestureRecognizer::doTargetSelector()
{
    auto target = directionTarget.lock();
    if (!target || directionSelectorString.empty())
        return;
    rt::SEL action = rt::sel(directionSelectorString);
    if (!rt::respondsTo(target, action))
        return;
    if (action->argumentCount == 0)
        rt::send<void>(target, action);
    else
        rt::send<void>(target, action, rt::Ref<H5UIDirectionGestureRecognizer>(this));
}

RT_IMPLEMENT(H5UIDirectionGestureRecognizer)
{
    cls.method<&H5UIDirectionGestureRecognizer::panGesture>("panGesture:");
    cls.method<&H5UIDirectionGestureRecognizer::initWithTarget>("initWithTarget:action:");
    cls.method<&H5UIDirectionGestureRecognizer::isHorizontal>("isHorizontal");
    cls.method<&H5UIDirectionGestureRecognizer::isVertical>("isVertical");
    cls.method<&H5UIDirectionGestureRecognizer::doTargetSelector>("doTargetSelector");
    cls.field<&H5UIDirectionGestureRecognizer::direction>("direction");
    cls.field<&H5UIDirectionGestureRecognizer::beginPressPoint>("beginPressPoint");
    cls.field<&H5UIDirectionGestureRecognizer::delta>("delta");
    cls.field<&H5UIDirectionGestureRecognizer::lastMovePoint>("lastMovePoint");
}

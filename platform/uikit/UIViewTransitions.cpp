#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <algorithm>

void UIView::transitionWithView(UIView* view, double duration, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion)
{
    rt::Ref<UIView> keep(view);
    UIViewAnimationRecorder::animate(
        { duration, 0, options },
        [&] {
            if (keep)
                UIViewAnimationRecorder::noteChange(*keep, "transition");
            if (animations)
                animations();
        },
        std::move(completion));
}

void UIView::transitionFromView(UIView* fromView, UIView* toView, double duration,
    UIViewAnimationOptions options, std::function<void(bool)> completion)
{
    rt::Ref<UIView> from(fromView);
    rt::Ref<UIView> to(toView);
    UIViewAnimationRecorder::animate(
        { duration, 0, options },
        [&] {
            if (from)
                UIViewAnimationRecorder::noteChange(*from, "transition");
            if (to)
                UIViewAnimationRecorder::noteChange(*to, "transition");
            if (!from || !to || from == to)
                return;
            if (options & UIViewAnimationOptionShowHideTransitionViews) {
                from->setHidden(true);
                to->setHidden(false);
                return;
            }
            if (auto superview = from->superview()) {
                auto& siblings = superview->subviews();
                long index = long(std::find(siblings.begin(), siblings.end(), from) - siblings.begin());
                superview->insertSubviewAtIndex(to, index);
                from->removeFromSuperview();
            }
        },
        std::move(completion));
}

namespace {

void transitionBlocks(rt::Class*, UIView* view, double duration, unsigned long options,
    rt::Ref<rt::Block> animations, rt::Ref<rt::Block> completion)
{
    UIView::transitionWithView(
        view, duration, options,
        [animations] {
            if (animations)
                animations->call<void>();
        },
        completion
            ? std::function<void(bool)>([completion](bool finished) { completion->call<void>(finished); })
            : nullptr);
}

void transitionViews(rt::Class*, UIView* from, UIView* to, double duration, unsigned long options,
    rt::Ref<rt::Block> completion)
{
    UIView::transitionFromView(from, to, duration, options,
        completion
            ? std::function<void(bool)>([completion](bool finished) { completion->call<void>(finished); })
            : nullptr);
}

const bool transitionsRegistered = [] {
    rt::addFunction<&transitionBlocks>(
        UIView::staticClass()->metaClass(), "transitionWithView:duration:options:animations:completion:");
    rt::addFunction<&transitionViews>(
        UIView::staticClass()->metaClass(), "transitionFromView:toView:duration:options:completion:");
    return true;
}();

} // namespace

#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

bool UIViewControllerTransitionCoordinator::animateAlongsideTransition(
    std::function<void()> alongside, std::function<void()> completion)
{
    if (m_finished)
        return false;
    if (alongside)
        alongside();
    if (completion)
        m_completions.push_back(std::move(completion));
    return true;
}

bool UIViewControllerTransitionCoordinator::animateAlongsideTransitionBlocks(
    rt::Ref<rt::Block> alongside, rt::Ref<rt::Block> completion)
{
    rt::Ref<UIViewControllerTransitionCoordinator> self(this);
    std::function<void()> first, last;
    if (alongside)
        first = [alongside, self] { alongside->call(rt::Id(self)); };
    if (completion)
        last = [completion, self] { completion->call(rt::Id(self)); };
    return animateAlongsideTransition(std::move(first), std::move(last));
}

void UIViewControllerTransitionCoordinator::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    auto completions = std::move(m_completions);
    for (auto& completion : completions)
        completion();
}

RT_IMPLEMENT(UIViewControllerTransitionCoordinator)
{
    cls.method<&UIViewControllerTransitionCoordinator::transitionDuration>("transitionDuration");
    cls.method<&UIViewControllerTransitionCoordinator::isAnimated>("isAnimated");
    cls.method<&UIViewControllerTransitionCoordinator::animateAlongsideTransitionBlocks>(
        "animateAlongsideTransition:completion:");
}

// What a controller receives with a size change: it lets the controller run work alongside the
// change and after it. Headless, the change takes no time: alongside-work runs at once, completions
// when the coordinator finishes, in a later main-loop turn.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <vector>

class UIViewControllerTransitionCoordinator final : public rt::Object {
    RT_CLASS(UIViewControllerTransitionCoordinator, rt::Object)
public:
    UIViewControllerTransitionCoordinator() = default;
    explicit UIViewControllerTransitionCoordinator(double duration)
        : m_duration { duration }
    {
    }

    double transitionDuration() const { return m_duration; }
    bool isAnimated() const { return m_duration > 0; }
    // Runs `alongside` now (unless the coordinator already finished) and keeps `completion` for the end.
    bool animateAlongsideTransition(std::function<void()> alongside, std::function<void()> completion);
    // animateAlongsideTransition:completion: with blocks taking the context ("v@?@").
    bool animateAlongsideTransitionBlocks(rt::Ref<rt::Block> alongside, rt::Ref<rt::Block> completion);

    // Runs the kept completions once; later calls do nothing.
    void finish();
    bool isFinished() const { return m_finished; }

private:
    double m_duration { 0 };
    bool m_finished { false };
    std::vector<std::function<void()>> m_completions;
};

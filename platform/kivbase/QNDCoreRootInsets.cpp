// The engine's record of the root view's insets and of its own window.
#include "platform/kivbase/QNDCore.h"

namespace {
std::mutex g_rootInsetsLock;
UIEdgeInsets g_rootInsets {};

bool barVisibleOf(QNDCoreWindow* self)
{
    return self->getBarVisble();
}
} // namespace

UIEdgeInsets QNDCore::rootViewEdgeInsets()
{
    std::lock_guard guard(g_rootInsetsLock);
    return g_rootInsets;
}

void QNDCore::setRootViewEdgeInsets(UIEdgeInsets insets)
{
    std::lock_guard guard(g_rootInsetsLock);
    g_rootInsets = insets;
}

RT_IMPLEMENT(QNDCoreWindow)
{
    cls.method<&barVisibleOf>("getBarVisble");
    cls.method<&QNDCoreWindow::setBarVisble>("setBarVisble:");
}

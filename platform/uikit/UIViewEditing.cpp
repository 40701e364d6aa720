// endEditing: lives beside the first-responder machinery rather than in the view's own file.
#include "platform/uikit/UIView.h"

bool UIView::endEditing(bool force)
{
    auto first = UIResponder::currentFirstResponder();
    auto view = rt::dynamicCast<UIView>(first);
    if (!view || !view->isDescendantOfView(this))
        return true;
    return force ? forceResignFirstResponder() : view->resignFirstResponder();
}

namespace {
const bool g_registered = [] {
    rt::addFunction<&UIView::endEditing>(UIView::staticClass(), "endEditing:");
    return true;
}();
} // namespace

#include "editor/KWPresentationTracking.h"

#include "platform/uikit/UIWindow.h"

rt::Ref<KWPresentationDropShadowViewProperty> kw_dropShadowViewProperty(UIViewController& controller)
{
    if (!controller.isViewLoaded())
        return nullptr;
    auto view = controller.view();
    auto window = rt::dynamicCast<UIWindow>(view->window());
    if (!window)
        return nullptr;
    // Each sheet lies on the window by itself, so walking the presentation chain from the root
    // meets every sheet that could hold the view. The bound keeps a broken chain from looping.
    size_t steps = 0;
    for (auto shown = window->rootViewController(); shown && steps < 64;
         shown = shown->presentedViewController(), ++steps) {
        auto sheet = shown->sheetView();
        if (sheet && view->isDescendantOfView(sheet.get()))
            return rt::make<KWPresentationDropShadowViewProperty>(
                sheet, shown->sheetPullDownGestureRecognizer());
    }
    return nullptr;
}

rt::Ref<UIPanGestureRecognizer> kw_dropShadowPanGestureRecognizer(UIViewController& controller)
{
    auto property = kw_dropShadowViewProperty(controller);
    return property ? property->kw_dropShadowPanGestureRecognizer() : nullptr;
}

RT_IMPLEMENT(KWPresentationDropShadowViewProperty)
{
    cls.method<&KWPresentationDropShadowViewProperty::kw_dropShadowPanGestureRecognizer>(
        "kw_dropShadowPanGestureRecognizer");
}

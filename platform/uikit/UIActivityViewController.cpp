#include "platform/uikit/UIActivityViewController.h"

#include "platform/uikit/UIDevice.h"

namespace {
rt::Weak<UIActivityViewController> g_shown;
}

rt::Ref<UIActivityViewController> UIActivityViewController::controllerWithActivityItems(
    rt::Ref<NSArray> items, rt::Ref<NSArray>)
{
    if (!items || items->count() == 0)
        return nullptr;
    auto sheet = rt::make<UIActivityViewController>();
    sheet->m_items = std::move(items);
    bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    sheet->setModalPresentationStyle(
        pad ? UIModalPresentationStyle::Popover : UIModalPresentationStyle::OverFullScreen);
    return sheet;
}

void UIActivityViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    g_shown = rt::Weak<UIActivityViewController>(rt::Ref<UIActivityViewController>(this));
}

rt::Ref<UIActivityViewController> UIActivityViewController::shownSheet()
{
    auto sheet = g_shown.lock();
    return sheet && sheet->presentingViewController() ? sheet : nullptr;
}

void UIActivityViewController::finish(std::string activityType, bool completed)
{
    rt::Ref<UIActivityViewController> self(this);
    auto done = [self, activityType = std::move(activityType), completed] {
        auto completion = std::move(self->m_completion);
        if (completion)
            completion(activityType.empty() ? nullptr : nsstr(activityType), completed, nullptr);
    };
    if (presentingViewController())
        dismissViewController(true, done);
    else
        done();
}

RT_IMPLEMENT(UIActivityViewController)
{
    cls.method<&UIActivityViewController::viewDidAppear>("viewDidAppear:");
}

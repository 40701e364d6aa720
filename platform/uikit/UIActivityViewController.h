// The system share sheet: shows the activity items; a popover on a pad (the presenter sets its
// source), full screen on a phone. Test side: the sheet shown now, and the person's outcome
// (an activity completed, or dismissed without one), which dismisses it and then calls the
// completion handler with the activity type and whether it completed.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/uikit/UIViewController.h"

#include <functional>
#include <string>

class UIActivityViewController final : public UIViewController {
    RT_CLASS(UIActivityViewController, UIViewController)
public:
    UIActivityViewController() = default;
    // initWithActivityItems:applicationActivities: — nothing without items.
    static rt::Ref<UIActivityViewController> controllerWithActivityItems(
        rt::Ref<NSArray> items, rt::Ref<NSArray> applicationActivities);
    const rt::Ref<NSArray>& activityItems() const { return m_items; }
    using Completion = std::function<void(rt::Ref<NSString> activityType, bool completed, NSError* error)>;
    void setCompletionWithItemsHandler(Completion handler) { m_completion = std::move(handler); }

    // Test side: the sheet presented most recently while it is still shown; nothing otherwise.
    static rt::Ref<UIActivityViewController> shownSheet();
    // The person chose `activityType` (completed) or dismissed the sheet (empty type).
    void finish(std::string activityType, bool completed);

    void viewDidAppear(bool animated) override;

private:
    rt::Ref<NSArray> m_items;
    Completion m_completion;
};

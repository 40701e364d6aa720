// The pull-down recognizer of the sheet that shows a controller, so that an editor shown as a sheet
// can keep the user from dragging it away. The toolkit's sheets carry their recognizer; the
// controller's view is looked for in the sheets of its window's presentation chain. Main thread.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIViewController.h"

// The sheet found for a controller and its pull-down recognizer, both held weakly: a record never
// keeps a dismissed sheet alive.
class KWPresentationDropShadowViewProperty final : public rt::Object {
    RT_CLASS(KWPresentationDropShadowViewProperty, rt::Object)
public:
    KWPresentationDropShadowViewProperty() = default;
    KWPresentationDropShadowViewProperty(
        const rt::Ref<UIView>& sheet, const rt::Ref<UIPanGestureRecognizer>& pan)
        : m_sheetView(sheet)
        , m_panGestureRecognizer(pan)
    {
    }

    rt::Ref<UIView> kw_dropShadowView() const { return m_sheetView.lock(); }
    rt::Ref<UIPanGestureRecognizer> kw_dropShadowPanGestureRecognizer() const
    {
        return m_panGestureRecognizer.lock();
    }

private:
    rt::Weak<UIView> m_sheetView;
    rt::Weak<UIPanGestureRecognizer> m_panGestureRecognizer;
};

// The record of the sheet whose view contains the controller's view; nothing when the view is not
// loaded, not in a window or in no sheet.
rt::Ref<KWPresentationDropShadowViewProperty> kw_dropShadowViewProperty(UIViewController& controller);
// That sheet's pull-down recognizer, or nothing.
rt::Ref<UIPanGestureRecognizer> kw_dropShadowPanGestureRecognizer(UIViewController& controller);

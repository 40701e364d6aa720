// The frame around an item's display view inside its moving view: it carries the border and the
// item's gestures. Every recogniser added to it takes it as delegate, and two of its own recognisers
// may act together, so that a drag, a pinch and a rotation combine into one movement.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

class KWMovingContentView : public UIView {
    RT_CLASS(KWMovingContentView, UIView)
public:
    KWMovingContentView();
    explicit KWMovingContentView(CGRect frame);

    // Adds the recogniser and becomes its delegate.
    void addGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer);
    // YES when both recognisers belong to this view.
    bool shouldRecognizeSimultaneously(
        const rt::Ref<UIGestureRecognizer>& recognizer, const rt::Ref<UIGestureRecognizer>& other) const;
};

#include "editor/KWMovingContentView.h"

KWMovingContentView::KWMovingContentView() = default;

KWMovingContentView::KWMovingContentView(CGRect frame)
    : UIView(frame)
{
}

void KWMovingContentView::addGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    UIView::addGestureRecognizer(recognizer);
    recognizer->setDelegate(rt::Id(this));
}

bool KWMovingContentView::shouldRecognizeSimultaneously(
    const rt::Ref<UIGestureRecognizer>& recognizer, const rt::Ref<UIGestureRecognizer>& other) const
{
    return recognizer && other && recognizer->view().get() == this && other->view().get() == this;
}

namespace {

void addKWMovingContentViewRecognizer(
    KWMovingContentView* self, const rt::Ref<UIGestureRecognizer>& recognizer)
{
    self->addGestureRecognizer(recognizer);
}

} // namespace

RT_IMPLEMENT(KWMovingContentView)
{
    cls.protocol("UIGestureRecognizerDelegate");
    cls.method<&addKWMovingContentViewRecognizer>("addGestureRecognizer:");
    cls.method<&KWMovingContentView::shouldRecognizeSimultaneously>(
        "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
}

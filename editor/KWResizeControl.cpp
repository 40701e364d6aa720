#include "editor/KWResizeControl.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"

#include <cmath>

rt::Protocol* kw_resizeConrolDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("kw_resizeConrolDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_resizeConrolDidBeginResizing:", "kw_resizeConrolDidResizing:",
                 "kw_resizeConrolDidEndResizing:" })
            made->addMethod({ rt::sel(selector), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

KWResizeControl::KWResizeControl()
    : KWResizeControl(CGRect { {}, { 30, 30 } })
{
}

KWResizeControl::KWResizeControl(CGRect frame)
    : UIView(frame)
{
    setUp();
}

void KWResizeControl::setUp()
{
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    m_gestureRecognizer = rt::make<UIPanGestureRecognizer>();
    m_gestureRecognizer->initWithTarget(rt::Id(this), rt::sel("handlePan:"));
    addGestureRecognizer(m_gestureRecognizer);
}

bool KWResizeControl::isEnabled() const
{
    return m_gestureRecognizer->isEnabled();
}

void KWResizeControl::setEnabled(bool enabled)
{
    m_gestureRecognizer->setEnabled(enabled);
}

void KWResizeControl::tellDelegate(const char* selector)
{
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

void KWResizeControl::handlePan(UIPanGestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    // Kept alive through the delegate's answers, which may take the handle out of its grid.
    rt::Ref<KWResizeControl> self(this);
    auto grid = superview();
    switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan: {
        CGPoint t = recognizer->translationInView(grid.get());
        m_startPoint = { std::round(static_cast<float>(t.x)), t.y };
        tellDelegate("kw_resizeConrolDidBeginResizing:");
        break;
    }
    case UIGestureRecognizerStateChanged: {
        CGPoint t = recognizer->translationInView(grid.get());
        m_translation = { std::round(static_cast<float>(t.x + m_startPoint.x)),
            std::round(static_cast<float>(t.y + m_startPoint.y)) };
        tellDelegate("kw_resizeConrolDidResizing:");
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        tellDelegate("kw_resizeConrolDidEndResizing:");
        break;
    default:
        break;
    }
}

RT_IMPLEMENT(KWResizeControl)
{
    cls.method<&KWResizeControl::handlePan>("handlePan:");
    cls.property<&KWResizeControl::delegate, &KWResizeControl::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&KWResizeControl::gestureRecognizer>("gestureRecognizer", rt::Ownership::Strong);
    cls.property<&KWResizeControl::translation, &KWResizeControl::setTranslation>("translation");
    cls.property<&KWResizeControl::startPoint, &KWResizeControl::setStartPoint>("startPoint");
    cls.property<&KWResizeControl::isEnabled, &KWResizeControl::setEnabled>(
        "enabled", rt::Ownership::Assign, "isEnabled");
}

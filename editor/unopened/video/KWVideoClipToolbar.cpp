#include "editor/unopened/video/KWVideoClipToolbar.h"

#include "editor/NSBundleKWME.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"

#include <cmath>

namespace {
constexpr double kVideoClipMargin = 10;
constexpr double kVideoClipButtonSide = 44;
} // namespace

rt::Protocol* KWVideoClipToolbarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoClipToolbarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_videoClipToolbarDidCancel:", "kw_videoClipToolbarDidFinish:" })
            made->addMethod({ rt::sel(selector), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWVideoClipToolbar::KWVideoClipToolbar()
    : KWVideoClipToolbar(CGRect {})
{
}

KWVideoClipToolbar::KWVideoClipToolbar(CGRect frame)
    : UIView(frame)
{
    customInit();
}

void KWVideoClipToolbar::customInit()
{
    setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
    // A width that is no number places the buttons as for no width at all.
    const double width = std::isfinite(frame().size.width) ? frame().size.width : 0;
    addButton(kVideoClipMargin, "EditImageCancelBtn.png", "EditImageCancelBtn_HL.png", "cancelAction:");
    addButton(width - kVideoClipButtonSide - kVideoClipMargin, "EditImageConfirmBtn.png",
        "EditImageConfirmBtn_HL.png", "finishAction:");
}

void KWVideoClipToolbar::addButton(double x, const char* image, const char* highlighted, const char* action)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame({ { x, 0 }, { kVideoClipButtonSide, kVideoClipButtonSide } });
    auto pressed = NSBundleKWME::KWME_imageNamed(highlighted);
    button->setImage(NSBundleKWME::KWME_imageNamed(image), UIControlStateNormal);
    button->setImage(pressed, UIControlStateHighlighted);
    button->setImage(pressed, UIControlStateSelected);
    button->addTarget(
        rt::Id(rt::Ref<KWVideoClipToolbar>(this)), rt::sel(action), UIControlEventTouchUpInside);
    addSubview(button);
}

void KWVideoClipToolbar::tellDelegate(const char* selector)
{
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

void KWVideoClipToolbar::cancelAction(const rt::Id&)
{
    tellDelegate("kw_videoClipToolbarDidCancel:");
}

void KWVideoClipToolbar::finishAction(const rt::Id&)
{
    tellDelegate("kw_videoClipToolbarDidFinish:");
}

RT_IMPLEMENT(KWVideoClipToolbar)
{
    KWVideoClipToolbarDelegate();
    cls.property<&KWVideoClipToolbar::delegate, &KWVideoClipToolbar::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.method<&KWVideoClipToolbar::cancelAction>("cancelAction:");
    cls.method<&KWVideoClipToolbar::finishAction>("finishAction:");
}

#include "editor/KWTextBar.h"

rt::Protocol* KWTextBarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWTextBarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_textBarController:didFinishText:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_textBarControllerDidCancel:"), "v@:@", true, true });
        made->addMethod({ rt::sel("kw_textBarControllerDidReachMaximumLimit:"), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

std::vector<rt::Ref<UIColor>> KWTextBar::paletteColors()
{
    return {};
}
KWTextBar::KWTextBar() = default;
KWTextBar::KWTextBar(CGRect frame)
    : UIView(frame)
{
}
KWTextBar::KWTextBar(CGRect frame, const std::function<void(KWTextBar&)>&)
    : UIView(frame)
{
}
KWTextBar::~KWTextBar() = default;
rt::Ref<KWTextBar> KWTextBar::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<KWTextBar>(this);
}
void KWTextBar::setShowText(const rt::Ref<KWText>& text)
{
    m_showText = text;
}
void KWTextBar::setCustomTopbarHeight(double height)
{
    m_customTopbarHeight = height;
}
long KWTextBar::backgroundType() const
{
    return m_backgroundType;
}
rt::Ref<UIColor> KWTextBar::usedColor() const
{
    return m_backgroundColor;
}
void KWTextBar::setTextSliderColorAtIndex(unsigned long) { }
void KWTextBar::setTextSliderColor(const rt::Ref<UIColor>&) { }
void KWTextBar::setTextColor(const rt::Ref<UIColor>&) { }
bool KWTextBar::becomeFirstResponder()
{
    return false;
}
bool KWTextBar::resignFirstResponder()
{
    return false;
}
void KWTextBar::cancelButtonClick() { }
void KWTextBar::finishButtonClick() { }
void KWTextBar::fontBG_buttonClick(const rt::Id&) { }
void KWTextBar::keyboardWillShow(const rt::Ref<NSNotification>&) { }
void KWTextBar::keyboardWillHide(const rt::Ref<NSNotification>&) { }
bool KWTextBar::textViewShouldChangeTextInRange(const rt::Ref<UITextView>&, NSRange, const rt::Ref<NSString>&)
{
    return true;
}
void KWTextBar::textViewDidChange(const rt::Ref<UITextView>&) { }
void KWTextBar::pickColorViewDidSelectColor(const rt::Ref<JRPickColorView>&, const rt::Ref<UIColor>&) { }
void KWTextBar::build(const std::function<void(KWTextBar&)>&) { }
void KWTextBar::followKeyboard(const rt::Ref<NSNotification>&) { }
void KWTextBar::tellLimit() { }

RT_IMPLEMENT(KWTextBar)
{
    KWTextBarDelegate();
}

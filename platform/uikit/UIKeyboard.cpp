#include "platform/uikit/UIKeyboard.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIScreen.h"

UIKeyboard& UIKeyboard::shared()
{
    static UIKeyboard keyboard;
    return keyboard;
}

double UIKeyboard::height() const
{
    if (m_height > 0)
        return m_height;
    return 260 + UIScreen::mainScreen()->safeAreaInsets().bottom;
}

CGRect UIKeyboard::shownFrame() const
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    double h = height();
    return { { 0, screen.size.height - h }, { screen.size.width, h } };
}

CGRect UIKeyboard::frame() const
{
    CGRect shown = shownFrame();
    if (m_visible)
        return shown;
    CGRect screen = UIScreen::mainScreen()->bounds();
    return { { 0, screen.size.height }, shown.size };
}

void UIKeyboard::firstResponderChanged(bool wantsKeyboard)
{
    if (!wantsKeyboard && !m_visible)
        return;
    CGRect begin = frame();
    bool changes = wantsKeyboard != m_visible;
    m_visible = wantsKeyboard;
    announce(wantsKeyboard, begin, frame(), changes);
}

void UIKeyboard::announce(bool show, CGRect begin, CGRect end, bool frameChanges)
{
    auto info = NSDictionary::dictionary({
        { NSString::string("UIKeyboardFrameBeginUserInfoKey"), NSValue::valueWithCGRect(begin) },
        { NSString::string("UIKeyboardFrameEndUserInfoKey"), NSValue::valueWithCGRect(end) },
        { NSString::string("UIKeyboardAnimationDurationUserInfoKey"),
            NSNumber::numberWithDouble(kAnimationDuration) },
        { NSString::string("UIKeyboardAnimationCurveUserInfoKey"),
            NSNumber::numberWithLongLong(kAnimationCurve) },
        { NSString::string("UIKeyboardIsLocalUserInfoKey"), NSNumber::numberWithBool(true) },
    });
    auto* center = NSNotificationCenter::defaultCenter();
    if (frameChanges)
        center->postNotificationName("UIKeyboardWillChangeFrameNotification", nullptr, info);
    center->postNotificationName(
        show ? "UIKeyboardWillShowNotification" : "UIKeyboardWillHideNotification", nullptr, info);
    unsigned long generation = ++m_generation;
    dsp::performAfter(std::chrono::milliseconds(250), [this, generation, show, frameChanges, info] {
        if (generation != m_generation)
            return;
        auto* center = NSNotificationCenter::defaultCenter();
        if (frameChanges)
            center->postNotificationName("UIKeyboardDidChangeFrameNotification", nullptr, info);
        center->postNotificationName(
            show ? "UIKeyboardDidShowNotification" : "UIKeyboardDidHideNotification", nullptr, info);
    });
}

void UIKeyboard::resetForTests()
{
    m_visible = false;
    m_height = 0;
    m_primaryLanguage = "en-US";
    ++m_generation;
}

rt::Ref<UITextInputMode> UITextInputMode::currentInputMode()
{
    return rt::make<UITextInputMode>();
}

rt::Ref<NSString> UITextInputMode::primaryLanguage() const
{
    return NSString::string(UIKeyboard::shared().primaryLanguage());
}

RT_IMPLEMENT(UITextInputMode)
{
    cls.classMethod<&UITextInputMode::currentInputMode>("currentInputMode");
    cls.method<&UITextInputMode::primaryLanguage>("primaryLanguage");
}

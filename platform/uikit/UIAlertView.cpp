#include "platform/uikit/UIAlertView.h"

#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

namespace ui {

long LegacyAlert::addButtonWithTitle(std::string title)
{
    m_titles.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::optional<std::string> LegacyAlert::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_titles[static_cast<size_t>(index)];
}

void LegacyAlert::tell(rt::Object& self, const std::string& message, long index)
{
    rt::SEL selector = rt::sel(m_kind + ":" + message + ":");
    rt::Id listener = legacyDelegate();
    if (listener && rt::respondsTo(listener, selector))
        rt::send<void>(listener, selector, rt::Id(&self), index);
}

void LegacyAlert::present(rt::Object& self, const char* kind, UIAlertControllerStyle style,
    const std::function<void(UIAlertController&)>& prepare)
{
    if (m_controller)
        return;
    m_kind = kind;
    auto presenter = topmostController();
    if (!presenter)
        throw rt::Exception(
            rt::kInternalInconsistencyException, std::string(kind) + ": no key window to show in");
    auto controller = UIAlertController::alert(m_title.value_or(""), m_message.value_or(""), style);
    rt::Id keep(&self);
    for (long index = 0; index < numberOfButtons(); ++index) {
        auto actionStyle = index == m_cancelIndex ? UIAlertActionStyleCancel
            : index == m_destructiveIndex         ? UIAlertActionStyleDestructive
                                                  : UIAlertActionStyleDefault;
        controller->addAction(UIAlertAction::action(
            m_titles[static_cast<size_t>(index)], actionStyle, [this, keep, index](UIAlertAction*) {
                // Once the alert is gone.
                m_controller = nullptr;
                tell(*keep, "didDismissWithButtonIndex", index);
            }));
    }
    controller->willDismissHook = [this, keep](UIAlertAction* action) {
        const auto& actions = m_controller ? m_controller->actions() : std::vector<rt::Ref<UIAlertAction>> {};
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].get() != action)
                continue;
            tell(*keep, "clickedButtonAtIndex", static_cast<long>(i));
            tell(*keep, "willDismissWithButtonIndex", static_cast<long>(i));
        }
    };
    if (prepare)
        prepare(*controller);
    m_controller = controller;
    std::string capitalised = m_kind;
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    rt::SEL willPresent = rt::sel("willPresent" + capitalised + ":");
    rt::SEL didPresent = rt::sel("didPresent" + capitalised + ":");
    rt::Id listener = legacyDelegate();
    if (listener && rt::respondsTo(listener, willPresent))
        rt::send<void>(listener, willPresent, keep);
    presenter->presentViewController(controller, true, [this, keep, didPresent] {
        rt::Id listener = legacyDelegate();
        if (listener && rt::respondsTo(listener, didPresent))
            rt::send<void>(listener, didPresent, keep);
    });
}

void LegacyAlert::dismissWithClickedButtonIndex(long index, bool animated)
{
    auto controller = m_controller;
    if (!controller)
        return;
    rt::Id keep(dynamic_cast<rt::Object*>(this));
    tell(*keep, "willDismissWithButtonIndex", index);
    controller->dismissViewController(animated, [this, keep, index] {
        m_controller = nullptr;
        tell(*keep, "didDismissWithButtonIndex", index);
    });
}

} // namespace ui

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
    rt::Id delegate, std::optional<std::string> cancelTitle, std::vector<std::string> otherTitles)
    : m_delegate(delegate)
{
    m_title = std::move(title);
    m_message = std::move(message);
    if (cancelTitle)
        m_cancelIndex = addButtonWithTitle(*cancelTitle);
    for (auto& other : otherTitles)
        addButtonWithTitle(std::move(other));
}

rt::Ref<UIAlertView> UIAlertView::initWithTitle(std::optional<std::string> title,
    std::optional<std::string> message, const rt::Id& delegate, std::optional<std::string> cancelTitle,
    std::optional<std::string> otherTitle)
{
    m_title = std::move(title);
    m_message = std::move(message);
    m_delegate = delegate;
    m_titles.clear();
    m_cancelIndex = cancelTitle ? addButtonWithTitle(*cancelTitle) : -1;
    if (otherTitle)
        addButtonWithTitle(*otherTitle);
    return rt::Ref<UIAlertView>(this);
}

void UIAlertView::setAlertViewStyle(long style)
{
    m_style = style >= UIAlertViewStyleDefault && style <= UIAlertViewStyleLoginAndPasswordInput
        ? static_cast<UIAlertViewStyle>(style)
        : UIAlertViewStyleDefault;
    m_fields.clear();
    int count = m_style == UIAlertViewStyleDefault         ? 0
        : m_style == UIAlertViewStyleLoginAndPasswordInput ? 2
                                                           : 1;
    for (int i = 0; i < count; ++i) {
        auto field = rt::make<UITextField>();
        bool secure = m_style == UIAlertViewStyleSecureTextInput
            || (m_style == UIAlertViewStyleLoginAndPasswordInput && i == 1);
        field->setSecureTextEntry(secure);
        m_fields.push_back(field);
    }
}

rt::Ref<UITextField> UIAlertView::textFieldAtIndex(long index)
{
    if (index < 0 || index >= static_cast<long>(m_fields.size()))
        throw rt::Exception(kNSRangeException,
            "textFieldIndex (" + std::to_string(index)
                + ") is outside of the bounds of the array of text fields");
    return m_fields[static_cast<size_t>(index)];
}

void UIAlertView::show()
{
    present(*this, "alertView", UIAlertControllerStyleAlert, [this](UIAlertController& controller) {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            controller.addTextFieldWithConfigurationHandler(nullptr);
            auto shown = controller.textFields().back();
            shown->setSecureTextEntry(m_fields[i]->isSecureTextEntry());
            shown->setPlaceholder(m_fields[i]->placeholder());
            // The alert's own fields are the ones typed into; textFieldAtIndex: answers them.
            m_fields[i] = shown;
        }
    });
}

UIActionSheet::UIActionSheet(std::optional<std::string> title, rt::Id delegate,
    std::optional<std::string> cancelTitle, std::optional<std::string> destructiveTitle,
    std::vector<std::string> otherTitles)
    : m_delegate(delegate)
{
    m_title = std::move(title);
    if (destructiveTitle)
        m_destructiveIndex = addButtonWithTitle(*destructiveTitle);
    for (auto& other : otherTitles)
        addButtonWithTitle(std::move(other));
    if (cancelTitle)
        m_cancelIndex = addButtonWithTitle(*cancelTitle);
}

rt::Ref<UIActionSheet> UIActionSheet::initWithTitle(std::optional<std::string> title, const rt::Id& delegate,
    std::optional<std::string> cancelTitle, std::optional<std::string> destructiveTitle,
    std::optional<std::string> otherTitle)
{
    m_title = std::move(title);
    m_delegate = delegate;
    m_titles.clear();
    m_destructiveIndex = destructiveTitle ? addButtonWithTitle(*destructiveTitle) : -1;
    if (otherTitle)
        addButtonWithTitle(*otherTitle);
    m_cancelIndex = cancelTitle ? addButtonWithTitle(*cancelTitle) : -1;
    return rt::Ref<UIActionSheet>(this);
}

void UIActionSheet::showInView(const rt::Ref<UIView>& view)
{
    showFromRect(view ? view->bounds() : CGRect {}, view, true);
}

void UIActionSheet::showFromRect(CGRect rect, const rt::Ref<UIView>& view, bool)
{
    present(*this, "actionSheet", UIAlertControllerStyleActionSheet, [&](UIAlertController& controller) {
        if (auto popover = controller.popoverPresentationController()) {
            popover->setSourceView(view);
            popover->setSourceRect(rect);
        }
    });
}

RT_IMPLEMENT(UIAlertView)
{
    cls.method<&UIAlertView::initWithTitle>(
        "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:");
    cls.property<&UIAlertView::delegate, &UIAlertView::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&UIAlertView::alertViewStyle>("alertViewStyle");
    cls.method<&UIAlertView::setAlertViewStyle>("setAlertViewStyle:");
    cls.method<&UIAlertView::textFieldAtIndex>("textFieldAtIndex:");
    cls.method<&UIAlertView::show>("show");
    cls.method<&UIAlertView::addButtonWithTitle>("addButtonWithTitle:");
    cls.method<&UIAlertView::numberOfButtons>("numberOfButtons");
    cls.method<&UIAlertView::buttonTitleAtIndex>("buttonTitleAtIndex:");
    cls.property<&UIAlertView::cancelButtonIndex, &UIAlertView::setCancelButtonIndex>("cancelButtonIndex");
    cls.method<&UIAlertView::isVisible>("isVisible");
    cls.method<&UIAlertView::dismissWithClickedButtonIndex>("dismissWithClickedButtonIndex:animated:");
}

RT_IMPLEMENT(UIActionSheet)
{
    cls.method<&UIActionSheet::initWithTitle>(
        "initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:");
    cls.property<&UIActionSheet::delegate, &UIActionSheet::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&UIActionSheet::showInView>("showInView:");
    cls.method<&UIActionSheet::showFromRect>("showFromRect:inView:animated:");
    cls.method<&UIActionSheet::addButtonWithTitle>("addButtonWithTitle:");
    cls.method<&UIActionSheet::numberOfButtons>("numberOfButtons");
    cls.method<&UIActionSheet::buttonTitleAtIndex>("buttonTitleAtIndex:");
    cls.property<&UIActionSheet::cancelButtonIndex, &UIActionSheet::setCancelButtonIndex>(
        "cancelButtonIndex");
    cls.property<&UIActionSheet::destructiveButtonIndex, &UIActionSheet::setDestructiveButtonIndex>(
        "destructiveButtonIndex");
    cls.method<&UIActionSheet::isVisible>("isVisible");
    cls.method<&UIActionSheet::dismissWithClickedButtonIndex>("dismissWithClickedButtonIndex:animated:");
}

// The older alert classes, shown through an alert controller presented by the key window's
// topmost controller. Buttons are numbered as on the platform: for an alert view the cancel button
// is 0 and the others follow in order; for an action sheet the destructive button comes first,
// then the others, then the cancel button. A tapped button tells the delegate, in order,
// <kind>:clickedButtonAtIndex:, <kind>:willDismissWithButtonIndex: and, once the alert is gone,
// <kind>:didDismissWithButtonIndex: (kind "alertView" or "actionSheet"); willPresent<Kind>: and
// didPresent<Kind>: come around the presentation. dismissWithClickedButtonIndex:animated: dismisses
// without the click message.
#pragma once

#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIView.h"

#include <optional>
#include <string>
#include <vector>

class UITextField;

enum UIAlertViewStyle : long {
    UIAlertViewStyleDefault = 0,
    UIAlertViewStyleSecureTextInput = 1,
    UIAlertViewStylePlainTextInput = 2,
    UIAlertViewStyleLoginAndPasswordInput = 3,
};

namespace ui {

// What the two older classes share: titles, special indices, the controller while shown.
class LegacyAlert {
public:
    virtual ~LegacyAlert() = default;
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(m_titles.size()); }
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(long index) { m_cancelIndex = index; }
    bool isVisible() const { return static_cast<bool>(m_controller); }
    // The controller while shown (for tests and the driver).
    rt::Ref<UIAlertController> controller() const { return m_controller; }
    void dismissWithClickedButtonIndex(long index, bool animated);

protected:
    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    std::vector<std::string> m_titles;
    long m_cancelIndex { -1 };
    long m_destructiveIndex { -1 };
    rt::Ref<UIAlertController> m_controller;

    // Builds and presents the controller; `prepare` may add text fields or a popover source.
    void present(rt::Object& self, const char* kind, UIAlertControllerStyle style,
        const std::function<void(UIAlertController&)>& prepare);
    virtual rt::Id legacyDelegate() const = 0;

private:
    void tell(rt::Object& self, const std::string& message, long index);
    std::string m_kind;
};

} // namespace ui

class UIAlertView final : public UIView, public ui::LegacyAlert {
    RT_CLASS(UIAlertView, UIView)
public:
    UIAlertView() = default;
    UIAlertView(std::optional<std::string> title, std::optional<std::string> message, rt::Id delegate,
        std::optional<std::string> cancelTitle, std::vector<std::string> otherTitles);
    // The platform's initialiser with at most one other title (the list is variadic there).
    rt::Ref<UIAlertView> initWithTitle(std::optional<std::string> title, std::optional<std::string> message,
        const rt::Id& delegate, std::optional<std::string> cancelTitle,
        std::optional<std::string> otherTitle);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    UIAlertViewStyle alertViewStyle() const { return m_style; }
    void setAlertViewStyle(long style);
    // Raises NSRangeException beyond the style's fields.
    rt::Ref<UITextField> textFieldAtIndex(long index);
    void show();

protected:
    rt::Id legacyDelegate() const override { return delegate(); }

private:
    rt::Weak<rt::Object> m_delegate;
    UIAlertViewStyle m_style { UIAlertViewStyleDefault };
    std::vector<rt::Ref<UITextField>> m_fields;
};

class UIActionSheet final : public UIView, public ui::LegacyAlert {
    RT_CLASS(UIActionSheet, UIView)
public:
    UIActionSheet() = default;
    UIActionSheet(std::optional<std::string> title, rt::Id delegate, std::optional<std::string> cancelTitle,
        std::optional<std::string> destructiveTitle, std::vector<std::string> otherTitles);
    rt::Ref<UIActionSheet> initWithTitle(std::optional<std::string> title, const rt::Id& delegate,
        std::optional<std::string> cancelTitle, std::optional<std::string> destructiveTitle,
        std::optional<std::string> otherTitle);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    long destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(long index) { m_destructiveIndex = index; }
    void showInView(const rt::Ref<UIView>& view);
    // On a pad: a popover from the rectangle.
    void showFromRect(CGRect rect, const rt::Ref<UIView>& view, bool animated);

protected:
    rt::Id legacyDelegate() const override { return delegate(); }

private:
    rt::Weak<rt::Object> m_delegate;
};

// Alerts and action sheets. An alert controller is presented like any controller; its view covers
// the window with a dimmed background and shows a box: title (bold), message, text fields (alert
// style only) and one button per action. An alert with two actions puts them side by side (the
// cancel action on the left), otherwise they are stacked with the cancel action last. An action
// sheet on a phone sits at the bottom with its cancel action in a box of its own, and a tap on the
// dimmed area counts as the cancel action; on a pad it is shown in a popover from the source its
// popoverPresentationController names (without the cancel button; a tap outside runs the cancel
// action's handler).
//
// Tapping an action (a finger on its button, or tapAction) does nothing while the action is
// disabled; otherwise the alert's text fields stop editing, the alert is dismissed, and once the
// dismissal has ended — the presenter no longer presents it — the action's handler runs.
// Only one action may have the cancel style and only alerts take text fields: breaking either
// raises "NSInternalInconsistencyException", as on the platform.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"

enum UIAlertActionStyle : long {
    UIAlertActionStyleDefault = 0,
    UIAlertActionStyleCancel = 1,
    UIAlertActionStyleDestructive = 2,
};

enum UIAlertControllerStyle : long {
    UIAlertControllerStyleActionSheet = 0,
    UIAlertControllerStyleAlert = 1,
};

class UIAlertAction final : public rt::Object {
    RT_CLASS(UIAlertAction, rt::Object)
public:
    using Handler = std::function<void(UIAlertAction*)>;
    UIAlertAction() = default;
    UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler);

    static rt::Ref<UIAlertAction> action(
        std::string title, UIAlertActionStyle style, Handler handler = nullptr);
    // The platform's factory: the block ("v@?@") takes the action.
    static rt::Ref<UIAlertAction> actionWithTitle(
        std::optional<std::string> title, long style, const rt::Ref<rt::Block>& handler);

    const std::string& title() const { return m_title; }
    rt::Ref<NSString> titleString() const { return NSString::string(m_title); }
    UIAlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const Handler& handler() const { return m_handler; }

private:
    std::string m_title;
    UIAlertActionStyle m_style { UIAlertActionStyleDefault };
    bool m_enabled { true };
    Handler m_handler;
};

class UIAlertController final : public UIViewController {
    RT_CLASS(UIAlertController, UIViewController)
public:
    UIAlertController() = default;
    UIAlertController(std::string title, std::string message, UIAlertControllerStyle style);

    static rt::Ref<UIAlertController> alert(
        std::string title, std::string message, UIAlertControllerStyle style = UIAlertControllerStyleAlert);
    static rt::Ref<UIAlertController> alertControllerWithTitle(
        std::optional<std::string> title, std::optional<std::string> message, long style);

    std::optional<std::string> title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    std::optional<std::string> message() const { return m_message; }
    void setMessage(std::optional<std::string> message);
    UIAlertControllerStyle preferredStyle() const { return m_style; }

    const std::vector<rt::Ref<UIAlertAction>>& actions() const { return m_actions; }
    void addAction(const rt::Ref<UIAlertAction>& action);
    rt::Ref<UIAlertAction> preferredAction() const { return m_preferredAction; }
    // Must be one of the actions (else ignored); its title shows bold.
    void setPreferredAction(const rt::Ref<UIAlertAction>& action);

    const std::vector<rt::Ref<UITextField>>& textFields() const { return m_textFields; }
    rt::Ref<NSArray> textFieldsArray() const;
    void addTextFieldWithConfigurationHandler(const std::function<void(UITextField*)>& configure);
    void addTextFieldWithBlock(const rt::Ref<rt::Block>& configure);

    // What a finger on the action's button does (see above); false when disabled or unknown.
    bool tapAction(size_t index);
    bool tapActionTitled(std::string_view title);
    // Where the button of an action is, in window coordinates (zero when not shown).
    CGRect frameOfAction(size_t index);

    // Called when an action was chosen, before the dismissal (for the older alert classes).
    std::function<void(UIAlertAction*)> willDismissHook;

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // Lays the box out inside the view's bounds (the view calls it).
    void layOutBox();
    // A tap on the dimmed area around the box.
    void dimmingTapped();
    // A tap on an action's button.
    void actionButtonTapped(UIView* button);

private:
    bool isSheet() const { return m_style == UIAlertControllerStyleActionSheet; }
    bool inPopover() const;
    rt::Ref<UIAlertAction> cancelAction() const;
    // The actions in the order shown in the box (the cancel action last, or first of two side by side).
    std::vector<size_t> shownOrder() const;
    void rebuildContent();
    void perform(const rt::Ref<UIAlertAction>& action);

    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    UIAlertControllerStyle m_style { UIAlertControllerStyleAlert };
    std::vector<rt::Ref<UIAlertAction>> m_actions;
    rt::Ref<UIAlertAction> m_preferredAction;
    std::vector<rt::Ref<UITextField>> m_textFields;
    bool m_acting { false };
    // The shown pieces.
    rt::Ref<UIView> m_box;
    rt::Ref<UIView> m_cancelBox;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UILabel> m_messageLabel;
    std::vector<rt::Ref<UIControl>> m_buttons;
    std::vector<rt::Ref<UIView>> m_separators;
};

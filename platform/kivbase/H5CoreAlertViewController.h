// The engine's own alert: a dimmed cover over the screen with a box of title, message and buttons
// at the top, centre or bottom of it. A tapped button tells the delegate
// alertViewController:clickedButtonAtIndex: with its position; the alert does not go away by itself
// (the delegate dismisses it).
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

#include <string>
#include <vector>

enum class H5CoreAlertVerticalPosition : long { Center = 0, Top = 1, Bottom = 2 };

class H5CoreAlertViewController final : public UIViewController {
    RT_CLASS(H5CoreAlertViewController, UIViewController)
public:
    H5CoreAlertViewController() = default;
    // Buttons: the texts of `buttons`, other elements skipped. A position outside 0-2 is the centre.
    rt::Ref<H5CoreAlertViewController> initWithTitle(const rt::Ref<NSString>& title,
        const rt::Ref<NSString>& message, const rt::Ref<NSArray>& buttons, long verticalPosition);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    H5CoreAlertVerticalPosition verticalPosition() const { return m_position; }
    const std::vector<std::string>& buttonTitles() const { return m_buttonTitles; }
    const std::string& alertTitle() const { return m_title; }
    const std::string& alertMessage() const { return m_message; }

    // What a finger on button `index` does; false when there is no such button.
    bool tapButtonAtIndex(size_t index);

    void loadView() override;
    // Places the box in the cover (the cover calls it when laid out).
    void layOutBox();
    void buttonTapped(UIControl* sender);

private:
    std::string m_title;
    std::string m_message;
    std::vector<std::string> m_buttonTitles;
    H5CoreAlertVerticalPosition m_position { H5CoreAlertVerticalPosition::Center };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<UIView> m_box;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UILabel> m_messageLabel;
    std::vector<rt::Ref<UIButton>> m_buttons;
};

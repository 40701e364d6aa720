#include "platform/kivbase/H5CoreAlertViewController.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace {

constexpr double kCoreAlertButtonHeight = 44;
constexpr double kCoreAlertMargin = 20;
constexpr double kCoreAlertMaxWidth = 300;

// The controller's view: it lays the box out whenever its size changes.
class CoreAlertCoverView final : public UIView {
    RT_CLASS_NAMED(CoreAlertCoverView, "_H5CoreAlertCoverView", UIView)
public:
    explicit CoreAlertCoverView(H5CoreAlertViewController* owner = nullptr)
        : m_owner(owner)
    {
    }

protected:
    void layoutSubviews() override
    {
        if (auto owner = m_owner.lock())
            owner->layOutBox();
    }

private:
    rt::Weak<H5CoreAlertViewController> m_owner;
};

RT_IMPLEMENT(CoreAlertCoverView) { }

} // namespace

rt::Ref<H5CoreAlertViewController> H5CoreAlertViewController::initWithTitle(const rt::Ref<NSString>& title,
    const rt::Ref<NSString>& message, const rt::Ref<NSArray>& buttons, long verticalPosition)
{
    m_title = title ? title->utf8() : std::string();
    m_message = message ? message->utf8() : std::string();
    m_buttonTitles.clear();
    if (buttons) {
        for (const auto& element : *buttons) {
            if (auto text = rt::dynamicCast<NSString>(element))
                m_buttonTitles.push_back(text->utf8());
        }
    }
    m_position = verticalPosition == 1 ? H5CoreAlertVerticalPosition::Top
        : verticalPosition == 2        ? H5CoreAlertVerticalPosition::Bottom
                                       : H5CoreAlertVerticalPosition::Center;
    return rt::Ref<H5CoreAlertViewController>(this);
}

void H5CoreAlertViewController::loadView()
{
    auto cover = rt::make<CoreAlertCoverView>(this);
    cover->setFrame(UIScreen::mainScreen()->bounds());
    cover->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    m_box = rt::make<UIView>();
    m_box->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    m_box->layer()->setCornerRadius(12);
    m_box->setAccessibilityIdentifier("H5CoreAlertBox");
    m_titleLabel = rt::make<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setText(m_title);
    m_messageLabel = rt::make<UILabel>();
    m_messageLabel->setFont(UIFont::systemFontOfSize(14));
    m_messageLabel->setTextAlignment(NSTextAlignmentCenter);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setText(m_message);
    m_box->addSubview(m_titleLabel);
    m_box->addSubview(m_messageLabel);
    m_buttons.clear();
    for (size_t i = 0; i < m_buttonTitles.size(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(m_buttonTitles[i], UIControlStateNormal);
        button->setTag(static_cast<long>(i));
        button->addTarget(
            rt::Ref<H5CoreAlertViewController>(this), rt::sel("_buttonTapped:"), UIControlEventTouchUpInside);
        m_box->addSubview(button);
        m_buttons.push_back(button);
    }
    cover->addSubview(m_box);
    setView(cover);
}

void H5CoreAlertViewController::layOutBox()
{
    if (!m_box)
        return;
    auto cover = view();
    CGRect b = cover->bounds();
    double width = std::min(kCoreAlertMaxWidth, std::max(0.0, b.size.width - 2 * kCoreAlertMargin));
    double inner = std::max(0.0, width - 2 * 16);
    double y = 16;
    for (auto* label : { m_titleLabel.get(), m_messageLabel.get() }) {
        double height = label->text().empty() ? 0 : label->sizeThatFits({ inner, 0 }).height;
        label->setFrame({ { 16, y }, { inner, height } });
        y += height > 0 ? height + 8 : 0;
    }
    y += 8;
    // Two buttons side by side, otherwise one a row.
    if (m_buttons.size() == 2) {
        for (size_t i = 0; i < 2; ++i)
            m_buttons[i]->setFrame({ { width / 2 * i, y }, { width / 2, kCoreAlertButtonHeight } });
        y += kCoreAlertButtonHeight;
    } else {
        for (auto& button : m_buttons) {
            button->setFrame({ { 0, y }, { width, kCoreAlertButtonHeight } });
            y += kCoreAlertButtonHeight;
        }
    }
    UIEdgeInsets safe = UIScreen::mainScreen()->safeAreaInsets();
    double top = 0;
    switch (m_position) {
    case H5CoreAlertVerticalPosition::Top:
        top = safe.top + kCoreAlertMargin;
        break;
    case H5CoreAlertVerticalPosition::Bottom:
        top = b.size.height - safe.bottom - kCoreAlertMargin - y;
        break;
    case H5CoreAlertVerticalPosition::Center:
        top = (b.size.height - y) / 2;
        break;
    }
    m_box->setFrame({ { (b.size.width - width) / 2, top }, { width, y } });
}

bool H5CoreAlertViewController::tapButtonAtIndex(size_t index)
{
    if (index >= m_buttonTitles.size())
        return false;
    if (auto delegate = m_delegate.lock();
        delegate && rt::respondsTo(delegate, rt::sel("alertViewController:clickedButtonAtIndex:"))) {
        rt::send<void>(delegate, rt::sel("alertViewController:clickedButtonAtIndex:"),
            rt::Ref<H5CoreAlertViewController>(this), static_cast<long>(index));
    }
    return true;
}

void H5CoreAlertViewController::buttonTapped(UIControl* sender)
{
    if (sender)
        tapButtonAtIndex(static_cast<size_t>(sender->tag()));
}

RT_IMPLEMENT(H5CoreAlertViewController)
{
    cls.method<&H5CoreAlertViewController::initWithTitle>("initWithTitle:message:buttons:verticalPosition:");
    cls.method<&H5CoreAlertViewController::delegate>("delegate");
    cls.method<&H5CoreAlertViewController::setDelegate>("setDelegate:");
    cls.method<&H5CoreAlertViewController::buttonTapped>("_buttonTapped:");
}

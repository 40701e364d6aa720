#include "platform/uikit/UIAlertController.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextDrawing.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAlertWidth = 270;
constexpr double kAlertActionHeight = 44;
constexpr double kSheetActionHeight = 57;
constexpr double kSheetMargin = 8;
constexpr double kPadSheetWidth = 304;

rt::Ref<UIColor> boxColor()
{
    return UIColor::colorWithWhite(0.97, 1);
}

// The controller's view: the dimmed cover that lays the box out and takes taps around it.
class AlertCoverView final : public UIControl {
    RT_CLASS_NAMED(AlertCoverView, "_UIAlertControllerView", UIControl)
public:
    explicit AlertCoverView(UIAlertController* owner = nullptr)
        : m_owner(owner)
    {
        addTarget(rt::Ref<AlertCoverView>(this), rt::sel("_tappedOutside"), UIControlEventTouchUpInside);
    }
    void tapped()
    {
        if (auto owner = m_owner.lock())
            owner->dimmingTapped();
    }

protected:
    void layoutSubviews() override
    {
        if (auto owner = m_owner.lock())
            owner->layOutBox();
    }

private:
    rt::Weak<UIAlertController> m_owner;
};

RT_IMPLEMENT(AlertCoverView)
{
    cls.method<&AlertCoverView::tapped>("_tappedOutside");
}

// One action's button: its title centred.
class AlertActionButton final : public UIControl {
    RT_CLASS_NAMED(AlertActionButton, "_UIAlertControllerActionView", UIControl)
public:
    AlertActionButton()
        : m_label { rt::make<UILabel>() }
    {
        m_label->setTextAlignment(NSTextAlignmentCenter);
        addSubview(m_label);
    }
    rt::Ref<UILabel> label() const { return m_label; }

protected:
    void layoutSubviews() override
    {
        CGRect b = bounds();
        m_label->setFrame(CGRectInset(b, 8, 0));
    }
    void stateDidChange() override
    {
        setBackgroundColor(isHighlighted() ? UIColor::colorWithWhite(0.85, 1) : nullptr);
    }

private:
    rt::Ref<UILabel> m_label;
};

RT_IMPLEMENT(AlertActionButton) { }

// The height a label's text takes at a width.
double textHeight(const UILabel& label, double width)
{
    return label.text().empty() ? 0 : label.sizeThatFits({ width, 0 }).height;
}

} // namespace

UIAlertAction::UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler)
    : m_title(std::move(title))
    , m_style(style)
    , m_handler(std::move(handler))
{
}

rt::Ref<UIAlertAction> UIAlertAction::action(std::string title, UIAlertActionStyle style, Handler handler)
{
    return rt::make<UIAlertAction>(std::move(title), style, std::move(handler));
}

rt::Ref<UIAlertAction> UIAlertAction::actionWithTitle(
    std::optional<std::string> title, long style, const rt::Ref<rt::Block>& handler)
{
    auto kind = style == UIAlertActionStyleCancel || style == UIAlertActionStyleDestructive
        ? static_cast<UIAlertActionStyle>(style)
        : UIAlertActionStyleDefault;
    Handler call;
    if (handler)
        call = [handler](UIAlertAction* action) { handler->call<void>(rt::Ref<UIAlertAction>(action)); };
    return action(title.value_or(""), kind, std::move(call));
}

UIAlertController::UIAlertController(std::string title, std::string message, UIAlertControllerStyle style)
    : m_style(style)
{
    if (!title.empty())
        m_title = std::move(title);
    if (!message.empty())
        m_message = std::move(message);
    bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    setModalPresentationStyle(
        isSheet() && pad ? UIModalPresentationStyle::Popover : UIModalPresentationStyle::OverFullScreen);
}

rt::Ref<UIAlertController> UIAlertController::alert(
    std::string title, std::string message, UIAlertControllerStyle style)
{
    return rt::make<UIAlertController>(std::move(title), std::move(message), style);
}

rt::Ref<UIAlertController> UIAlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message, long style)
{
    auto controller = alert(title.value_or(""), message.value_or(""),
        style == UIAlertControllerStyleActionSheet ? UIAlertControllerStyleActionSheet
                                                   : UIAlertControllerStyleAlert);
    return controller;
}

void UIAlertController::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    rebuildContent();
}

void UIAlertController::setMessage(std::optional<std::string> message)
{
    m_message = std::move(message);
    rebuildContent();
}

rt::Ref<NSArray> UIAlertController::textFieldsArray() const
{
    if (m_textFields.empty())
        return nullptr;
    return rt::make<NSArray>(std::vector<rt::Id>(m_textFields.begin(), m_textFields.end()));
}

rt::Ref<UIAlertAction> UIAlertController::cancelAction() const
{
    for (const auto& action : m_actions) {
        if (action->style() == UIAlertActionStyleCancel)
            return action;
    }
    return nullptr;
}

void UIAlertController::addAction(const rt::Ref<UIAlertAction>& action)
{
    if (!action)
        return;
    if (action->style() == UIAlertActionStyleCancel && cancelAction())
        throw rt::Exception(rt::kInternalInconsistencyException,
            "UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
    m_actions.push_back(action);
    rebuildContent();
}

void UIAlertController::setPreferredAction(const rt::Ref<UIAlertAction>& action)
{
    if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    m_preferredAction = action;
    rebuildContent();
}

void UIAlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(UITextField*)>& configure)
{
    if (isSheet())
        throw rt::Exception(rt::kInternalInconsistencyException,
            "Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
    auto field = rt::make<UITextField>();
    field->setFont(UIFont::systemFontOfSize(13));
    field->setBorderStyle(UITextBorderStyleLine);
    field->setBackgroundColor(UIColor::whiteColor());
    m_textFields.push_back(field);
    if (configure)
        configure(field.get());
    rebuildContent();
}

void UIAlertController::addTextFieldWithBlock(const rt::Ref<rt::Block>& configure)
{
    addTextFieldWithConfigurationHandler(configure
            ? std::function<void(UITextField*)>(
                [configure](UITextField* field) { configure->call<void>(rt::Ref<UITextField>(field)); })
            : nullptr);
}

bool UIAlertController::inPopover() const
{
    return modalPresentationStyle() == UIModalPresentationStyle::Popover
        && const_cast<UIAlertController*>(this)->popoverPresentationController()
        && !const_cast<UIAlertController*>(this)->popoverPresentationController()->isAdapted();
}

void UIAlertController::loadView()
{
    auto cover = rt::make<AlertCoverView>(this);
    cover->setFrame(UIScreen::mainScreen()->bounds());
    setView(cover);
    m_box = rt::make<UIView>();
    m_box->setBackgroundColor(boxColor());
    m_box->layer()->setCornerRadius(13);
    m_box->setClipsToBounds(true);
    cover->addSubview(m_box);
    m_titleLabel = rt::make<UILabel>();
    m_messageLabel = rt::make<UILabel>();
    for (auto& label : { m_titleLabel, m_messageLabel }) {
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setNumberOfLines(0);
        m_box->addSubview(label);
    }
    if (isSheet()) {
        m_cancelBox = rt::make<UIView>();
        m_cancelBox->setBackgroundColor(UIColor::whiteColor());
        m_cancelBox->layer()->setCornerRadius(13);
        m_cancelBox->setClipsToBounds(true);
        cover->addSubview(m_cancelBox);
    }
    rebuildContent();
    if (auto popover = popoverPresentationController()) {
        // A tap outside the popover is the cancel action.
        rt::Weak<UIAlertController> weakSelf(this);
        popover->didDismissHook = [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (auto cancel = self->cancelAction(); cancel && cancel->handler())
                cancel->handler()(cancel.get());
        };
    }
}

std::vector<size_t> UIAlertController::shownOrder() const
{
    std::vector<size_t> order;
    std::optional<size_t> cancel;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i]->style() == UIAlertActionStyleCancel)
            cancel = i;
        else
            order.push_back(i);
    }
    if (cancel) {
        bool sideBySide = !isSheet() && m_actions.size() == 2;
        order.insert(sideBySide ? order.begin() : order.end(), *cancel);
    }
    return order;
}

void UIAlertController::rebuildContent()
{
    if (!isViewLoaded())
        return;
    m_titleLabel->setText(m_title.value_or(""));
    m_messageLabel->setText(m_message.value_or(""));
    bool sheet = isSheet();
    m_titleLabel->setFont(sheet ? UIFont::boldSystemFontOfSize(13) : UIFont::boldSystemFontOfSize(17));
    m_messageLabel->setFont(UIFont::systemFontOfSize(13));
    auto headerColor = sheet ? UIColor::colorWithWhite(0.56, 1) : UIColor::blackColor();
    m_titleLabel->setTextColor(headerColor);
    m_messageLabel->setTextColor(headerColor);
    for (auto& field : m_textFields) {
        if (field->superview().get() != m_box.get())
            m_box->addSubview(field);
    }
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    for (auto& separator : m_separators)
        separator->removeFromSuperview();
    m_buttons.clear();
    m_separators.clear();
    for (size_t index = 0; index < m_actions.size(); ++index) {
        const auto& action = m_actions[index];
        auto button = rt::make<AlertActionButton>();
        button->setTag(static_cast<long>(index));
        auto label = button->label();
        label->setText(action->title());
        bool bold = action->style() == UIAlertActionStyleCancel || action == m_preferredAction;
        double size = sheet ? 20 : 17;
        label->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
        label->setTextColor(!action->isEnabled()                   ? UIColor::colorWithWhite(0.5, 0.5)
                : action->style() == UIAlertActionStyleDestructive ? ui::systemRedColor()
                                                                   : ui::systemTintColor());
        button->setEnabled(action->isEnabled());
        button->addTarget(
            rt::Ref<UIAlertController>(this), rt::sel("_actionButtonTapped:"), UIControlEventTouchUpInside);
        m_buttons.push_back(button);
        auto separator = rt::make<UIView>();
        separator->setBackgroundColor(ui::separatorColor());
        m_separators.push_back(separator);
    }
    view()->setNeedsLayout();
}

void UIAlertController::layOutBox()
{
    if (!m_box)
        return;
    CGRect bounds = view()->bounds();
    bool sheet = isSheet();
    bool popover = inPopover();
    view()->setBackgroundColor(popover ? nullptr : UIColor::colorWithWhite(0, 0.2));
    double width = popover ? kPadSheetWidth
        : sheet            ? std::min(bounds.size.width, bounds.size.height) - 2 * kSheetMargin
                           : kAlertWidth;
    double textWidth = width - 32;
    double y = 0;
    bool hasHeader = m_title || m_message;
    if (hasHeader) {
        y = sheet ? 14 : 20;
        double titleHeight = textHeight(*m_titleLabel, textWidth);
        m_titleLabel->setFrame({ { 16, y }, { textWidth, titleHeight } });
        y += titleHeight;
        double messageHeight = textHeight(*m_messageLabel, textWidth);
        if (messageHeight > 0 && titleHeight > 0)
            y += sheet ? 2 : 4;
        m_messageLabel->setFrame({ { 16, y }, { textWidth, messageHeight } });
        y += messageHeight + (sheet ? 14 : 20);
    }
    for (auto& field : m_textFields) {
        field->setFrame({ { 16, y }, { textWidth, 24 } });
        y += 24 + 4;
    }
    if (!m_textFields.empty())
        y += 12;

    std::vector<size_t> order = shownOrder();
    auto cancel = cancelAction();
    double actionHeight = sheet ? kSheetActionHeight : kAlertActionHeight;
    bool sideBySide = !sheet && m_actions.size() == 2;
    // On a phone the sheet's cancel action has a box of its own; in a popover it is not shown.
    bool cancelApart = sheet && cancel;
    size_t rows = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        size_t index = order[i];
        auto& button = m_buttons[index];
        auto& separator = m_separators[index];
        if (cancelApart && m_actions[index] == cancel) {
            button->removeFromSuperview();
            separator->removeFromSuperview();
            if (!popover && m_cancelBox) {
                m_cancelBox->addSubview(button);
                button->setFrame({ { 0, 0 }, { width, actionHeight } });
            }
            continue;
        }
        m_box->addSubview(separator);
        m_box->addSubview(button);
        if (sideBySide) {
            double half = width / 2;
            button->setFrame({ { i * half, y }, { half, actionHeight } });
            separator->setFrame(
                i == 0 ? CGRect { { 0, y }, { width, 0.5 } } : CGRect { { half, y }, { 0.5, actionHeight } });
            rows = 1;
        } else {
            double top = y + rows * actionHeight;
            button->setFrame({ { 0, top }, { width, actionHeight } });
            separator->setFrame({ { 0, top }, { width, 0.5 } });
            // Nothing above the first row of a sheet without a header.
            separator->setHidden(top == 0);
            ++rows;
        }
    }
    double boxHeight = y + rows * actionHeight;
    if (popover) {
        m_box->setFrame({ { 0, 0 }, { width, boxHeight } });
        if (m_cancelBox)
            m_cancelBox->setHidden(true);
        setPreferredContentSize({ kPadSheetWidth, boxHeight });
        return;
    }
    double x = bounds.origin.x + (bounds.size.width - width) / 2;
    if (!sheet) {
        m_box->setFrame(
            { { x, bounds.origin.y + (bounds.size.height - boxHeight) / 2 }, { width, boxHeight } });
        return;
    }
    double bottom
        = bounds.origin.y + bounds.size.height - std::max(kSheetMargin, view()->safeAreaInsets().bottom);
    if (cancelApart && m_cancelBox) {
        m_cancelBox->setHidden(false);
        m_cancelBox->setFrame({ { x, bottom - actionHeight }, { width, actionHeight } });
        bottom -= actionHeight + kSheetMargin;
    } else if (m_cancelBox) {
        m_cancelBox->setHidden(true);
    }
    m_box->setFrame({ { x, bottom - boxHeight }, { width, boxHeight } });
    m_box->setHidden(boxHeight == 0);
}

void UIAlertController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (!m_textFields.empty())
        m_textFields.front()->becomeFirstResponder();
}

void UIAlertController::perform(const rt::Ref<UIAlertAction>& action)
{
    if (!action || !action->isEnabled() || m_acting || !presentingViewController())
        return;
    m_acting = true;
    if (isViewLoaded())
        view()->endEditing(true);
    if (willDismissHook)
        willDismissHook(action.get());
    rt::Ref<UIAlertController> self(this);
    dismissViewController(true, [self, action] {
        self->m_acting = false;
        if (action->handler())
            action->handler()(action.get());
    });
}

bool UIAlertController::tapAction(size_t index)
{
    if (index >= m_actions.size() || !m_actions[index]->isEnabled() || m_acting
        || !presentingViewController())
        return false;
    perform(m_actions[index]);
    return true;
}

bool UIAlertController::tapActionTitled(std::string_view title)
{
    for (size_t i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i]->title() == title)
            return tapAction(i);
    }
    return false;
}

CGRect UIAlertController::frameOfAction(size_t index)
{
    if (!isViewLoaded() || index >= m_buttons.size())
        return {};
    view()->layoutIfNeeded();
    auto& button = m_buttons[index];
    if (!button->superview() || !button->window())
        return {};
    return button->convertRectToView(button->bounds(), nullptr);
}

void UIAlertController::dimmingTapped()
{
    // Around an action sheet a tap cancels; around an alert it does nothing.
    if (!isSheet())
        return;
    if (auto cancel = cancelAction())
        perform(cancel);
}

void UIAlertController::actionButtonTapped(UIView* button)
{
    if (!button)
        return;
    auto index = static_cast<size_t>(button->tag());
    if (index < m_actions.size())
        perform(m_actions[index]);
}

RT_IMPLEMENT(UIAlertAction)
{
    cls.classMethod<&UIAlertAction::actionWithTitle>("actionWithTitle:style:handler:");
    cls.method<&UIAlertAction::titleString>("title");
    cls.method<&UIAlertAction::style>("style");
    cls.property<&UIAlertAction::isEnabled, &UIAlertAction::setEnabled>(
        "enabled", rt::Ownership::Assign, "isEnabled");
}

RT_IMPLEMENT(UIAlertController)
{
    cls.classMethod<&UIAlertController::alertControllerWithTitle>(
        "alertControllerWithTitle:message:preferredStyle:");
    cls.property<&UIAlertController::title, &UIAlertController::setTitle>("title", rt::Ownership::Copy);
    cls.property<&UIAlertController::message, &UIAlertController::setMessage>("message", rt::Ownership::Copy);
    cls.method<&UIAlertController::preferredStyle>("preferredStyle");
    cls.method<&UIAlertController::actions>("actions");
    cls.method<&UIAlertController::addAction>("addAction:");
    cls.property<&UIAlertController::preferredAction, &UIAlertController::setPreferredAction>(
        "preferredAction", rt::Ownership::Strong);
    cls.method<&UIAlertController::textFieldsArray>("textFields");
    cls.method<&UIAlertController::addTextFieldWithBlock>("addTextFieldWithConfigurationHandler:");
    cls.method<&UIAlertController::actionButtonTapped>("_actionButtonTapped:");
}

#include "platform/uikit/UIKitDriverText.h"

#include <cstdint>

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/TextBuffer.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDatePicker.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace uikitdriver {

namespace {

UIKitDriverError failure(UIKitDriverErrorCode code, std::string message)
{
    return UIKitDriverError { code, std::move(message) };
}

// The controllers presented in the key window, bottom to top.
std::vector<rt::Ref<UIViewController>> presentedChain()
{
    std::vector<rt::Ref<UIViewController>> chain;
    for (auto controller = ui::topmostController(); controller && controller->presentingViewController();
         controller = controller->presentingViewController())
        chain.insert(chain.begin(), controller);
    return chain;
}

rt::Ref<UIPopoverPresentationController> showingPopover()
{
    auto chain = presentedChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->modalPresentationStyle() != UIModalPresentationStyle::Popover)
            continue;
        auto popover = (*it)->popoverPresentationController();
        if (popover && popover->isShowing())
            return popover;
    }
    return nullptr;
}

// Looks every 10 ms of the clock until `ready` holds or `limit` has passed, then calls `then`.
// Each pending look holds the poll; the last one lets it go.
struct Poll final : std::enable_shared_from_this<Poll> {
    std::function<bool()> ready;
    std::function<void(bool)> then;
    dsp::Clock::time_point deadline;
    void step()
    {
        if (ready())
            return then(true);
        if (dsp::Clock::now() >= deadline)
            return then(false);
        dsp::performAfter(std::chrono::milliseconds(10), [self = shared_from_this()] { self->step(); });
    }
};

void whenReady(std::function<bool()> ready, dsp::Clock::duration limit, std::function<void(bool)> then)
{
    auto poll = std::make_shared<Poll>();
    poll->ready = std::move(ready);
    poll->then = std::move(then);
    poll->deadline = dsp::Clock::now() + limit;
    dsp::Queue::main().async([poll] { poll->step(); });
}

} // namespace

rt::Ref<UIAlertController> shownAlert()
{
    auto chain = presentedChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (auto alert = rt::dynamicCast<UIAlertController>(*it); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

ErrorOr<std::string, UIKitDriverError> tapAlertAction(std::string_view title, std::optional<size_t> index)
{
    auto alert = shownAlert();
    if (!alert)
        return failure(UIKitDriverErrorCode::NotFound, "no alert is shown");
    const auto& actions = alert->actions();
    // A title wins over an index; SIZE_MAX stands for no such action.
    size_t chosen = index.value_or(SIZE_MAX);
    if (!title.empty()) {
        chosen = SIZE_MAX;
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i]->title() == title) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen >= actions.size())
        return failure(UIKitDriverErrorCode::NotFound, "the alert has no such action");
    if (!alert->tapAction(chosen))
        return failure(UIKitDriverErrorCode::OperationFailed,
            "the action \"" + actions[chosen]->title() + "\" is disabled");
    return actions[chosen]->title();
}

namespace {

// Makes `target` first (a tap) when given; answers what then takes typing.
ErrorOr<rt::Ref<UIResponder>, UIKitDriverError> typingResponder(UIView* target)
{
    if (target && !target->isFirstResponder()) {
        if (auto window = target->window())
            ui::tap(*window,
                target->convertPointToView(
                    { target->bounds().size.width / 2, target->bounds().size.height / 2 }, window.get()));
        if (!target->isFirstResponder() && !target->becomeFirstResponder())
            return failure(UIKitDriverErrorCode::OperationFailed, "the target does not take typing");
    }
    auto first = UIResponder::currentFirstResponder();
    if (!dynamic_cast<ui::TextInput*>(first.get()))
        return failure(UIKitDriverErrorCode::OperationFailed, "nothing that takes typing is first");
    return first;
}

ui::TextInput& textInputOf(const rt::Ref<UIResponder>& responder)
{
    return *dynamic_cast<ui::TextInput*>(responder.get());
}

} // namespace

ErrorOr<std::string, UIKitDriverError> typeText(UIView* target, std::u16string_view text)
{
    rt::Ref<UIResponder> first = TRY(typingResponder(target));
    ui::TextInput& input = textInputOf(first);
    // A key at a time: each grapheme cluster is one insertion, as a keyboard sends it.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = ui::clusterEndAtOrAfter(text, start + 1);
        input.insertText(text.substr(start, end - start));
        start = end;
    }
    return unicode::utf16ToUtf8(input.utf16Text());
}

ErrorOr<std::string, UIKitDriverError> deleteBackward(UIView* target, size_t count)
{
    rt::Ref<UIResponder> first = TRY(typingResponder(target));
    ui::TextInput& input = textInputOf(first);
    for (size_t i = 0; i < count; ++i)
        input.deleteBackward();
    return unicode::utf16ToUtf8(input.utf16Text());
}

ErrorOr<std::string, UIKitDriverError> setMarkedText(UIView* target, std::u16string_view text, size_t caret)
{
    rt::Ref<UIResponder> first = TRY(typingResponder(target));
    ui::TextInput& input = textInputOf(first);
    input.setMarkedText(text, { std::min(caret, text.size()), 0 });
    return unicode::utf16ToUtf8(input.utf16Text());
}

ErrorOr<std::string, UIKitDriverError> commitMarkedText(UIView* target, std::u16string_view text)
{
    rt::Ref<UIResponder> first = TRY(typingResponder(target));
    ui::TextInput& input = textInputOf(first);
    // A candidate chosen is one insertion, whatever its length; none keeps what was composed.
    if (text.empty())
        input.unmarkText();
    else
        input.insertText(text);
    return unicode::utf16ToUtf8(input.utf16Text());
}

ErrorOr<long, UIKitDriverError> turnPickerWheel(UIView& view, long component, long rows)
{
    if (auto dates = dynamic_cast<UIDatePicker*>(&view)) {
        dates->turnWheel(component, rows);
        return dates->pickerView()->selectedRowInComponent(component);
    }
    auto picker = dynamic_cast<UIPickerView*>(&view);
    if (!picker)
        return failure(UIKitDriverErrorCode::InvalidParameter, "the target is not a picker");
    if (component < 0 || component >= picker->numberOfComponents())
        return failure(UIKitDriverErrorCode::InvalidParameter, "the picker has no such component");
    picker->turnWheel(component, rows);
    return picker->selectedRowInComponent(component);
}

ErrorOr<double, UIKitDriverError> setPickerDate(UIView& view, double seconds)
{
    auto picker = dynamic_cast<UIDatePicker*>(&view);
    if (!picker)
        return failure(UIKitDriverErrorCode::InvalidParameter, "the target is not a date picker");
    if (!std::isfinite(seconds))
        return failure(UIKitDriverErrorCode::InvalidParameter, "\"seconds\" is a finite number");
    picker->setDateFromUser(NSDate::dateWithTimeIntervalSince1970(seconds));
    return picker->date()->timeIntervalSince1970();
}

ErrorOr<void, UIKitDriverError> tapOutsidePopover()
{
    auto popover = showingPopover();
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!popover || !window)
        return failure(UIKitDriverErrorCode::NotFound, "no popover is shown");
    CGRect frame = popover->popoverFrame();
    CGRect b = window->bounds();
    const CGPoint corners[] = { { b.origin.x + 1, b.origin.y + 1 },
        { b.origin.x + b.size.width - 1, b.origin.y + b.size.height - 1 },
        { b.origin.x + b.size.width - 1, b.origin.y + 1 },
        { b.origin.x + 1, b.origin.y + b.size.height - 1 } };
    for (CGPoint corner : corners) {
        if (!CGRectContainsPoint(frame, corner)) {
            ui::tap(*window, corner);
            return {};
        }
    }
    return failure(UIKitDriverErrorCode::OperationFailed, "the popover covers the window");
}

void tapAlertActionAction(const UIKitDriverCall& call)
{
    auto title = call.text("title");
    auto index = call.number("index", -1);
    auto limit = call.limit();
    if (!title)
        return call.reply(title.error());
    if (!index)
        return call.reply(index.error());
    if (!limit)
        return call.reply(limit.error());
    std::optional<size_t> position;
    if (index.value() >= 0)
        position = static_cast<size_t>(index.value());
    whenReady([] { return static_cast<bool>(shownAlert()); }, limit.value(),
        [reply = call.reply, title = title.value(), position](bool shown) {
            if (!shown)
                return reply(failure(UIKitDriverErrorCode::NotFound, "no alert came on screen"));
            auto tapped = tapAlertAction(title, position);
            if (!tapped)
                return reply(tapped.error());
            reply(rt::Id(NSString::string(tapped.value())));
        });
}

void tapBarItemAction(const UIKitDriverCall& call)
{
    auto title = call.text("title");
    if (!title)
        return call.reply(title.error());
    if (title.value().empty())
        return call.reply(failure(UIKitDriverErrorCode::InvalidParameter, "the action needs a \"title\""));
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    UIKitDriverTarget target;
    target.label = title.value();
    UIKitDriver::whenShown(
        target, limit.value(), [reply = call.reply](ErrorOr<rt::Ref<UIView>, UIKitDriverError> found) {
            if (!found)
                return reply(found.error());
            UIView& view = *found.value();
            auto window = view.window();
            if (!window)
                return reply(failure(UIKitDriverErrorCode::NotFound, "the item is in no window"));
            CGRect b = view.bounds();
            CGPoint middle = view.convertPointToView(
                { b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2 }, window.get());
            if (auto refused = UIKitDriver::tapOnDisabledControl(*window, middle))
                return reply(*refused);
            ui::tap(*window, middle);
            reply(rt::Id(NSString::string(UIKitDriver::describeView(view))));
        });
}

namespace {

using TypingAnswer = ErrorOr<std::string, UIKitDriverError>;

// Runs `act` on the call's target once it is on screen, or at once on the first responder when the
// call names none; its text is the answer.
void typeWith(const UIKitDriverCall& call, std::function<TypingAnswer(UIView*)> act)
{
    auto target = call.target();
    if (!target)
        return call.reply(target.error());
    auto answer = [](TypingAnswer result) -> UIKitDriverCall::Answer {
        if (!result)
            return result.error();
        return rt::Id(NSString::string(result.value()));
    };
    if (target.value().isEmpty())
        return call.reply(answer(act(nullptr)));
    call.onTarget([act = std::move(act), answer](UIView& view) { return answer(act(&view)); });
}

} // namespace

void typeAction(const UIKitDriverCall& call)
{
    auto text = call.text("text");
    if (!text)
        return call.reply(text.error());
    auto typed = std::make_shared<std::u16string>(unicode::utf8ToUtf16Lossy(text.value()));
    typeWith(call, [typed](UIView* view) { return typeText(view, *typed); });
}

void deleteBackwardAction(const UIKitDriverCall& call)
{
    auto count = call.number("count", 1);
    if (!count)
        return call.reply(count.error());
    if (count.value() < 1 || count.value() > 10000 || count.value() != std::floor(count.value()))
        return call.reply(
            failure(UIKitDriverErrorCode::InvalidParameter, "\"count\" is a whole number from 1 to 10000"));
    auto times = static_cast<size_t>(count.value());
    typeWith(call, [times](UIView* view) { return deleteBackward(view, times); });
}

void setMarkedTextAction(const UIKitDriverCall& call)
{
    auto text = call.text("text");
    if (!text)
        return call.reply(text.error());
    auto marked = std::make_shared<std::u16string>(unicode::utf8ToUtf16Lossy(text.value()));
    auto caret = call.number("caret", static_cast<double>(marked->size()));
    if (!caret)
        return call.reply(caret.error());
    if (caret.value() < 0 || caret.value() != std::floor(caret.value()))
        return call.reply(
            failure(UIKitDriverErrorCode::InvalidParameter, "\"caret\" is a whole number from 0"));
    auto at = static_cast<size_t>(std::min(caret.value(), static_cast<double>(marked->size())));
    typeWith(call, [marked, at](UIView* view) { return setMarkedText(view, *marked, at); });
}

void commitMarkedTextAction(const UIKitDriverCall& call)
{
    auto text = call.text("text");
    if (!text)
        return call.reply(text.error());
    auto chosen = std::make_shared<std::u16string>(unicode::utf8ToUtf16Lossy(text.value()));
    typeWith(call, [chosen](UIView* view) { return commitMarkedText(view, *chosen); });
}

void turnPickerWheelAction(const UIKitDriverCall& call)
{
    auto component = call.number("component", 0);
    auto rows = call.number("rows", 0);
    if (!component)
        return call.reply(component.error());
    if (!rows)
        return call.reply(rows.error());
    long c = static_cast<long>(component.value());
    long r = static_cast<long>(std::clamp(rows.value(), -1e6, 1e6));
    call.onTarget([c, r](UIView& view) -> UIKitDriverCall::Answer {
        auto row = turnPickerWheel(view, c, r);
        if (!row)
            return row.error();
        return rt::Id(NSNumber::numberWithLongLong(row.value()));
    });
}

void setDateAction(const UIKitDriverCall& call)
{
    auto seconds = call.number("seconds", std::nan(""));
    if (!seconds)
        return call.reply(seconds.error());
    double value = seconds.value();
    call.onTarget([value](UIView& view) -> UIKitDriverCall::Answer {
        auto taken = setPickerDate(view, value);
        if (!taken)
            return taken.error();
        return rt::Id(NSNumber::numberWithDouble(taken.value()));
    });
}

void tapOutsidePopoverAction(const UIKitDriverCall& call)
{
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    whenReady([] { return static_cast<bool>(showingPopover()); }, limit.value(),
        [reply = call.reply](bool shown) {
            if (!shown)
                return reply(failure(UIKitDriverErrorCode::NotFound, "no popover came on screen"));
            auto tapped = tapOutsidePopover();
            if (!tapped)
                return reply(tapped.error());
            reply(rt::Id());
        });
}

} // namespace uikitdriver

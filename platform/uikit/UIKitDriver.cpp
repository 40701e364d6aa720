#include "platform/uikit/UIKitDriver.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Answer = UIKitDriverCall::Answer;

UIKitDriverError invalid(std::string message)
{
    return { UIKitDriverErrorCode::InvalidParameter, std::move(message) };
}

// A text in double quotes, its quotes and backslashes escaped, and the rest as a log line writes
// it (every control character and line separator escaped), so a description line stays one line,
// and reads as plain text, whatever a label holds.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '"' && text[i] != '\\')
            continue;
        out += devlog::oneLine(text.substr(start, i - start));
        if (i < text.size()) {
            out += '\\';
            out += text[i];
        }
        start = i + 1;
    }
    return out + '"';
}

std::string rectText(CGRect rect)
{
    return "{" + geometryNumberText(rect.origin.x) + ", " + geometryNumberText(rect.origin.y) + ", "
        + geometryNumberText(rect.size.width) + ", " + geometryNumberText(rect.size.height) + "}";
}

bool isShownItself(const UIView& view)
{
    return !view.isHidden() && view.alpha() >= 0.01;
}

bool matches(UIView& view, const UIKitDriverTarget& target)
{
    if (!target.identifier.empty() && view.accessibilityIdentifier() != target.identifier)
        return false;
    if (target.tag && view.tag() != *target.tag)
        return false;
    if (!target.className.empty()) {
        rt::Class* cls = rt::classFromString(target.className);
        if (!cls || !rt::isKindOf(&view, cls))
            return false;
    }
    if (!target.label.empty() && view.accessibilityLabel() != target.label)
        return false;
    return true;
}

// Front to back: subviews before the view itself, the last subview first.
rt::Ref<UIView> findIn(UIView& view, const UIKitDriverTarget& target, UIView* root)
{
    if (!isShownItself(view))
        return nullptr;
    auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findIn(**it, target, root))
            return found;
    }
    if (matches(view, target) && UIKitDriver::isOnScreen(view, root))
        return rt::Ref<UIView>(&view);
    return nullptr;
}

void describeTree(UIView& view, UIView* root, int depth, std::string& out)
{
    if (!isShownItself(view))
        return;
    bool shown = UIKitDriver::isOnScreen(view, root);
    if (shown)
        out.append(size_t(depth) * 2, ' ').append(UIKitDriver::describeView(view, root)).append("\n");
    for (auto& subview : std::vector(view.subviews()))
        describeTree(*subview, root, shown ? depth + 1 : depth, out);
}

rt::Ref<NSDictionary> sizeAnswer(CGSize pixels)
{
    return NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithDouble(pixels.width) },
        { nsstr("height"), NSNumber::numberWithDouble(pixels.height) } });
}

} // namespace

std::string UIKitDriverTarget::describe() const
{
    std::string out;
    auto part = [&](std::string_view name, const std::string& value) {
        if (value.empty())
            return;
        if (!out.empty())
            out += ' ';
        out.append(name).append("=").append(quoted(value));
    };
    part("id", identifier);
    part("label", label);
    part("class", className);
    if (tag)
        part("tag", std::to_string(*tag));
    return out.empty() ? "any view" : out;
}

ErrorOr<UIKitDriverTarget, UIKitDriverError> UIKitDriverTarget::fromDictionary(const NSDictionary* object)
{
    UIKitDriverTarget target;
    if (!object)
        return target;
    auto textPart = [&](const char* key, std::string& into) -> bool {
        rt::Id value = object->objectForKey(key);
        if (!value)
            return true;
        auto text = rt::dynamicCast<NSString>(value);
        if (!text)
            return false;
        into = text->utf8();
        return true;
    };
    if (!textPart("id", target.identifier) || !textPart("label", target.label)
        || !textPart("class", target.className))
        return invalid("a target's id, label and class are texts");
    if (rt::Id value = object->objectForKey("tag")) {
        auto number = rt::dynamicCast<NSNumber>(value);
        if (!number || !std::isfinite(number->doubleValue())
            || std::trunc(number->doubleValue()) != number->doubleValue())
            return invalid("a target's tag is a whole number");
        target.tag = number->longValue();
    }
    return target;
}

std::vector<rt::Ref<UIView>> UIKitDriver::visibleWindows()
{
    std::vector<rt::Ref<UIWindow>> shown;
    for (auto& window : UIApplication::sharedApplication()->windows()) {
        if (window->isVisible() && !window->isHidden())
            shown.insert(shown.begin(), window); // the newest lies on top
    }
    // Then by level: a higher level lies above whatever came later.
    std::stable_sort(shown.begin(), shown.end(), [](const rt::Ref<UIWindow>& a, const rt::Ref<UIWindow>& b) {
        return a->windowLevel() > b->windowLevel();
    });
    return { shown.begin(), shown.end() };
}

CGRect UIKitDriver::visibleRect(UIView& view, UIView* root)
{
    rt::Ref<UIView> top(&view);
    for (rt::Ref<UIView> at(&view); at; at = at->superview()) {
        if (!isShownItself(*at))
            return CGRectNull;
        top = at;
        if (at.get() == root)
            break;
    }
    if (root) {
        if (top.get() != root)
            return CGRectNull;
    } else {
        auto window = rt::dynamicCast<UIWindow>(top);
        if (!window || !window->isVisible())
            return CGRectNull;
    }
    CGRect rect = view.convertRectToView(view.bounds(), top.get());
    for (rt::Ref<UIView> at = view.superview(); at; at = at->superview()) {
        if (at->clipsToBounds() || at == top)
            rect = CGRectIntersection(rect, at->convertRectToView(at->bounds(), top.get()));
        if (at == top)
            break;
    }
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
        return CGRectNull;
    return rect;
}

rt::Ref<UIView> UIKitDriver::find(const UIKitDriverTarget& target, UIView* root)
{
    // What is on screen is what the last display cycle laid out.
    if (root) {
        root->layoutIfNeeded();
        return findIn(*root, target, root);
    }
    for (auto& window : visibleWindows())
        window->layoutIfNeeded();
    for (auto& window : visibleWindows()) {
        if (auto found = findIn(*window, target, nullptr))
            return found;
    }
    return nullptr;
}

ErrorOr<rt::Ref<UIView>, UIKitDriverError> UIKitDriver::waitFor(
    const UIKitDriverTarget& target, dsp::Clock::duration limit, UIView* root)
{
    rt::Ref<UIView> found;
    dsp::runUntil(dsp::Clock::now() + limit, [&] {
        found = find(target, root);
        return bool(found);
    });
    if (!found)
        found = find(target, root);
    if (!found)
        return UIKitDriverError { UIKitDriverErrorCode::NotFound, "not on screen: " + target.describe() };
    return found;
}

void UIKitDriver::whenShown(const UIKitDriverTarget& target, dsp::Clock::duration limit,
    std::function<void(ErrorOr<rt::Ref<UIView>, UIKitDriverError>)> then)
{
    struct Wait final {
        UIKitDriverTarget target;
        dsp::Clock::time_point deadline;
        std::function<void(ErrorOr<rt::Ref<UIView>, UIKitDriverError>)> then;

        static void check(std::shared_ptr<Wait> wait)
        {
            if (auto view = find(wait->target)) {
                wait->then(view);
                return;
            }
            auto now = dsp::Clock::now();
            if (now >= wait->deadline) {
                wait->then(UIKitDriverError {
                    UIKitDriverErrorCode::NotFound, "not on screen: " + wait->target.describe() });
                return;
            }
            auto step = std::min<dsp::Clock::duration>(std::chrono::milliseconds(10), wait->deadline - now);
            dsp::performAfter(step, [wait] { check(wait); });
        }
    };
    auto wait = std::make_shared<Wait>(Wait { target, dsp::Clock::now() + limit, std::move(then) });
    Wait::check(std::move(wait));
}

std::optional<UIKitDriverError> UIKitDriver::tapOnDisabledControl(UIView& root, CGPoint down, CGPoint up)
{
    // A control's title or image inside it is hit first when it takes touches of its own; the tap
    // still goes to the control around it.
    for (auto view = root.hitTest(down, nullptr); view; view = view->superview()) {
        auto control = rt::dynamicCast<UIControl>(view);
        if (!control)
            continue;
        if (control->isEnabled()
            || !control->pointInside(root.convertPointToView(up, control.get()), nullptr))
            return std::nullopt;
        return UIKitDriverError { UIKitDriverErrorCode::OperationFailed,
            "the control is disabled: " + describeView(*control) };
    }
    return std::nullopt;
}

std::string UIKitDriver::describeView(UIView& view, UIView* root)
{
    rt::Ref<UIView> top = root ? rt::Ref<UIView>(root) : rt::Ref<UIView>(&view);
    if (!root) {
        while (auto above = top->superview())
            top = above;
    }
    std::string line(rt::classNameOf(&view));
    line += ' ';
    line += rectText(view.convertRectToView(view.bounds(), top.get()));
    if (auto label = view.accessibilityLabel(); !label.empty())
        line += " label=" + quoted(label);
    if (auto value = view.accessibilityValue(); !value.empty())
        line += " value=" + quoted(value);
    if (auto& identifier = view.accessibilityIdentifier(); !identifier.empty())
        line += " id=" + quoted(identifier);
    return line;
}

std::string UIKitDriver::describe(UIView* root)
{
    std::string out;
    if (root) {
        root->layoutIfNeeded();
        describeTree(*root, root, 0, out);
        return out;
    }
    for (auto& window : visibleWindows()) {
        window->layoutIfNeeded();
        describeTree(*window, nullptr, 0, out);
    }
    return out;
}

ErrorOr<CGSize, UIKitDriverError> UIKitDriver::snapshot(const std::string& path, UIView* view, double scale)
{
    rt::Ref<UIView> shown(view);
    if (!shown)
        shown = UIApplication::sharedApplication()->keyWindow();
    if (!shown)
        return UIKitDriverError { UIKitDriverErrorCode::OperationFailed,
            "there is no key window to picture" };
    rt::Ref<UIImage> image = UIViewRenderImage(*shown, scale);
    if (!image || !image->CGImage())
        return UIKitDriverError { UIKitDriverErrorCode::OperationFailed,
            "cannot picture a view of " + NSStringFromCGSize(shown->bounds().size) + " points" };
    if (auto written = cg::writePNG(*image->CGImage(), path); !written)
        return UIKitDriverError { UIKitDriverErrorCode::OperationFailed, written.error().message };
    return CGSizeMake(double(image->CGImage()->width()), double(image->CGImage()->height()));
}

void UIKitDriver::runFor(dsp::Clock::duration duration)
{
    dsp::advance(duration);
}

ErrorOr<std::string, UIKitDriverError> UIKitDriverCall::text(std::string_view key, std::string fallback) const
{
    rt::Id value = arguments ? arguments->objectForKey(key) : rt::Id();
    if (!value)
        return fallback;
    auto text = rt::dynamicCast<NSString>(value);
    if (!text)
        return invalid("\"" + std::string(key) + "\" is a text");
    return text->utf8();
}

ErrorOr<double, UIKitDriverError> UIKitDriverCall::number(std::string_view key, double fallback) const
{
    rt::Id value = arguments ? arguments->objectForKey(key) : rt::Id();
    if (!value)
        return fallback;
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number || !std::isfinite(number->doubleValue()))
        return invalid("\"" + std::string(key) + "\" is a number");
    return number->doubleValue();
}

ErrorOr<UIKitDriverTarget, UIKitDriverError> UIKitDriverCall::target() const
{
    rt::Id value = arguments ? arguments->objectForKey("target") : rt::Id();
    if (!value)
        return UIKitDriverTarget {};
    auto object = rt::dynamicCast<NSDictionary>(value);
    if (!object)
        return invalid("\"target\" is an object");
    return UIKitDriverTarget::fromDictionary(object.get());
}

ErrorOr<dsp::Clock::duration, UIKitDriverError> UIKitDriverCall::limit() const
{
    double seconds
        = TRY(number("timeout", std::chrono::duration<double>(UIKitDriver::kDefaultLimit).count()));
    if (seconds < 0 || seconds > 60)
        return invalid("\"timeout\" lies within 0 and 60 seconds");
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
}

void UIKitDriverCall::onTarget(std::function<Answer(UIView& view)> action) const
{
    auto target = this->target();
    if (!target)
        return reply(target.error());
    if (target.value().isEmpty())
        return reply(invalid("the action needs a \"target\""));
    auto limit = this->limit();
    if (!limit)
        return reply(limit.error());
    UIKitDriver::whenShown(target.value(), limit.value(),
        [reply = reply, action = std::move(action)](ErrorOr<rt::Ref<UIView>, UIKitDriverError> found) {
            if (!found)
                return reply(found.error());
            reply(action(*found.value()));
        });
}

void uikitdriver::describeAction(const UIKitDriverCall& call)
{
    auto target = call.target();
    if (!target)
        return call.reply(target.error());
    if (target.value().isEmpty())
        return call.reply(rt::Id(nsstr(UIKitDriver::describe())));
    call.onTarget([](UIView& view) -> Answer { return rt::Id(nsstr(UIKitDriver::describe(&view))); });
}

void uikitdriver::snapshotAction(const UIKitDriverCall& call)
{
    auto pagePath = call.text("path");
    if (!pagePath)
        return call.reply(pagePath.error());
    if (pagePath.value().empty())
        return call.reply(invalid("the snapshot needs a \"path\""));
    auto scale = call.number("scale", 0);
    if (!scale)
        return call.reply(scale.error());
    if (scale.value() < 0 || scale.value() > 4)
        return call.reply(invalid("\"scale\" lies within 0 and 4"));
    std::optional<std::string> path = call.writablePath ? call.writablePath(pagePath.value()) : std::nullopt;
    if (!path)
        return call.reply(invalid("cannot write at " + pagePath.value()));
    auto write = [path = *path, scale = scale.value()](UIView* view) -> Answer {
        auto pixels = UIKitDriver::snapshot(path, view, scale);
        if (!pixels)
            return pixels.error();
        return rt::Id(sizeAnswer(pixels.value()));
    };
    auto target = call.target();
    if (!target)
        return call.reply(target.error());
    if (target.value().isEmpty())
        return call.reply(write(nullptr));
    call.onTarget([write](UIView& view) { return write(&view); });
}

void uikitdriver::waitForAction(const UIKitDriverCall& call)
{
    call.onTarget([](UIView& view) -> Answer { return rt::Id(nsstr(UIKitDriver::describeView(view))); });
}

void uikitdriver::pauseAction(const UIKitDriverCall& call)
{
    auto seconds = call.number("seconds", 0);
    if (!seconds)
        return call.reply(seconds.error());
    if (seconds.value() < 0 || seconds.value() > 60)
        return call.reply(invalid("\"seconds\" lies within 0 and 60"));
    auto delay
        = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds.value()));
    dsp::performAfter(delay, [reply = call.reply] { reply(rt::Id()); });
}

void uikitdriver::mainThreadViolationsAction(const UIKitDriverCall& call)
{
    bool reset = false;
    if (call.arguments) {
        if (rt::Id value = call.arguments->objectForKey("reset")) {
            auto number = rt::dynamicCast<NSNumber>(value);
            if (!number)
                return call.reply(invalid("\"reset\" is true or false"));
            reset = number->boolValue();
        }
    }
    auto list = NSMutableArray::array();
    for (const auto& violation : UIMainThreadViolations())
        list->addObject(NSDictionary::dictionary(
            { { nsstr("site"), nsstr(violation.site) }, { nsstr("thread"), nsstr(violation.thread) },
                { nsstr("count"), NSNumber::numberWithDouble(double(violation.count)) } }));
    if (reset)
        UIResetMainThreadViolations();
    call.reply(rt::Id(list));
}

#include "shell/PendingReport.h"

#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/kivbase/H5CoreAlertViewController.h"
#include "platform/kivbase/H5KUIToast.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDUIDateTimePickerViewController.h"
#include "platform/kivbase/WXPage.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/web/WebPage.h"
#include "shell/H5WEUIWebview.h"
#include "shell/JZPGPickerView.h"

namespace {

// A text of the page's or the user's as one quoted line: a line break would split the report, and
// a long text is cut (between characters) after 80 of them.
std::string quoted(std::string_view text)
{
    constexpr size_t kLongest = 80;
    std::string out = "\"";
    size_t characters = 0;
    for (char c : text) {
        bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && characters++ == kLongest) {
            out += "...";
            break;
        }
        out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
    return out + "\"";
}

// "FEATURE.METHOD (callback ID, frame F)" after `before`, or `unnamed` for a callback that went
// with no call; work that says what it is in its own words.
std::string callText(const QNDPendingCall& call, std::string_view before, std::string_view unnamed)
{
    if (!call.description.empty())
        return call.description + " (frame " + call.frameID + ")";
    std::string what = call.feature.empty() && call.method.empty()
        ? std::string(unnamed) + " given to no call"
        : std::string(before) + call.feature + "." + call.method;
    return what + " (callback " + (call.callbackId.empty() ? "none" : call.callbackId) + ", frame "
        + call.frameID + ")";
}

std::string milliseconds(std::chrono::milliseconds delay)
{
    return std::to_string(delay.count()) + " ms";
}

void appendTimers(const webpage::WebPage& page, const std::string& frameID, std::vector<std::string>& lines)
{
    std::string where = " (page " + (page.url() ? page.url()->absoluteString() : std::string("about:blank"))
        + ", frame " + frameID + ")";
    for (const auto& timer : page.pendingTimers()) {
        lines.push_back((timer.repeats ? "setInterval every " : "setTimeout of ") + milliseconds(timer.delay)
            + where);
    }
}

// The toasts and wheel pickers still on screen, wherever they were added.
void appendShownViews(const UIView& view, std::vector<std::string>& lines)
{
    for (const auto& child : view.subviews()) {
        if (rt::dynamicCast<JZPGPickerView>(child)) {
            lines.push_back("a picker sheet on screen");
            continue;
        }
        if (auto toast = rt::dynamicCast<H5KUIToast>(child); toast && toast->isShowing()) {
            std::string text = toast->accessibilityLabel();
            if (text.empty() && toast->message())
                text = toast->message()->utf8();
            auto frame = toast->jsContextWebviewId();
            lines.push_back("a toast on screen: " + quoted(text) + (frame ? " (frame " + frame->utf8() + ")" : ""));
            continue;
        }
        appendShownViews(*child, lines);
    }
}

// What a presented controller is, as a person would name it on the screen.
std::string shownAs(const UIViewController& controller)
{
    if (auto alert = dynamic_cast<const UIAlertController*>(&controller)) {
        std::string text = alert->title().value_or("");
        if (text.empty())
            text = alert->message().value_or("");
        return (alert->preferredStyle() == UIAlertControllerStyleActionSheet ? "an action sheet on screen: "
                                                                             : "an alert on screen: ")
            + quoted(text);
    }
    if (auto alert = dynamic_cast<const H5CoreAlertViewController*>(&controller))
        return "an alert on screen: " + quoted(alert->alertTitle().empty() ? alert->alertMessage() : alert->alertTitle());
    if (dynamic_cast<const QNDUIDateTimePickerViewController*>(&controller))
        return "a date picker on screen";
    if (auto system = dynamic_cast<const UIImagePickerController*>(&controller))
        return system->sourceType() == UIImagePickerControllerSourceType::Camera
            ? "the camera screen on screen"
            : "the photo-library screen on screen";
    if (dynamic_cast<const PHLimitedPickerController*>(&controller))
        return "the limited-library picker on screen";
    // The gallery's picker lives in a library the shell does not link: found by its class.
    if (auto* gallery = rt::classFromString("JZQPImagePickerController");
        gallery && controller.isa()->isSubclassOf(gallery))
        return "the gallery's photo picker on screen";
    return "a " + controller.isa()->name() + " on screen";
}

} // namespace

std::vector<std::string> pendingReport()
{
    std::vector<std::string> lines;
    for (const auto& call : QNDCore::pendingCalls())
        lines.push_back(callText(call, "", "a callback"));
    auto core = QNDCore::Instance();
    if (core && core->activeApp()) {
        for (auto& frame : core->activeApp()->appWindow()->allFrames()) {
            std::string frameID = frame->frameID() ? frame->frameID()->utf8() : std::string();
            if (auto engine = rt::dynamicCast<H5WEUIWebview>(frame->webEngine())) {
                if (auto view = engine->legacyWebView(); view && view->page())
                    appendTimers(*view->page(), frameID, lines);
            }
            if (auto& weex = frame->weexPage())
                appendTimers(weex->page(), frameID, lines);
        }
    }
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        appendShownViews(*window, lines);
        // Each presented controller stands over the one before it; all of them wait for a person.
        for (auto shown = window->rootViewController() ? window->rootViewController()->presentedViewController()
                                                       : nullptr;
             shown; shown = shown->presentedViewController())
            lines.push_back(shownAs(*shown));
    }
    for (const auto& call : QNDCore::keptCallbacks())
        lines.push_back(callText(call, "a kept listener of ", "a kept listener"));
    return lines;
}

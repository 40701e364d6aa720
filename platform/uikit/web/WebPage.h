// One loaded document: a fresh script context with the small environment a page expects (window,
// document, location, navigator, timers on the main loop, console) and the state behind it. The web
// view makes one per top-level load and drops it when the next one commits.
//
// Everything here runs on the main thread. Timers hold the page weakly, so a page that is gone
// simply never fires; the script context itself lives as long as its JSContext is referenced.
#pragma once

#include "platform/dispatch/MainLoop.h"
#include "platform/javascriptcore/Context.h"
#include "platform/runtime/Object.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JSContext;
class NSURL;

namespace webpage {

// How a page asked to go somewhere: location.href, assign() and hash changes assign, replace()
// replaces the current history entry, reload() reloads.
enum class NavigationKind : uint8_t { Assign, Replace, Reload };

// What the page asks of the web view that shows it.
struct PageHooks final {
    // A navigation the page started: the target (already resolved against the page's URL; the
    // page's own URL for a reload) and its kind. Called from inside page script.
    std::function<void(rt::Ref<NSURL> url, NavigationKind kind)> navigate;
    // The text navigator.userAgent answers.
    std::function<std::string()> userAgent;
};

class WebPage final : public std::enable_shared_from_this<WebPage> {
public:
    // A page at `url` with its environment installed and document.readyState "loading".
    static std::shared_ptr<WebPage> create(rt::Ref<NSURL> url, PageHooks hooks);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    const rt::Ref<JSContext>& jsContext() const { return m_jsContext; }
    jsc::Context& context();
    const rt::Ref<NSURL>& url() const { return m_url; }

    // Moves to another fragment of this document and fires "hashchange" on window.
    void changeFragment(rt::Ref<NSURL> url);
    // The document's title as the <title> element gave it.
    void setTitle(std::string_view title);
    // Runs one script element's text: an uncaught exception becomes a console error line and the
    // page carries on.
    void runScript(std::string_view source, std::string_view sourceURL, int line);
    // readyState "interactive" and "DOMContentLoaded" on document (bubbling to window).
    void contentLoaded();
    // readyState "complete" and "load" on window.
    void loaded();
    // The platform's text for evaluating `script`: strings, numbers and booleans as JavaScript
    // prints them, "" for anything else and for a script that throws.
    std::string evaluateToText(std::string_view script);
    // Reports a script failure as an uncaught exception on the console.
    void reportUncaught(const jsc::ScriptError& error);

    // Cancels every timer and stops asking the web view for anything: the page becomes inert
    // although its context may live on in someone's hands.
    void detach();

    // A timer the page set and has not yet seen run (a setInterval until it is cleared).
    struct PendingTimer final {
        // The delay as it runs: whole milliseconds, after the nesting clamp.
        std::chrono::milliseconds delay {};
        bool repeats { false };
        bool operator==(const PendingTimer&) const = default;
    };
    // Every timer still to run, in the order the page set them.
    std::vector<PendingTimer> pendingTimers() const;

private:
    struct Timer final {
        jsc::Value handler;
        std::vector<jsc::Value> arguments;
        dsp::Clock::duration interval {};
        bool repeats { false };
        int nesting { 0 };
        dsp::PerformToken token {};
    };

    WebPage(rt::Ref<NSURL> url, PageHooks hooks);
    void install();
    jsc::Value makeHost();
    void callControl(std::string_view name, std::initializer_list<jsc::Value> arguments);

    uint32_t addTimer(jsc::Value handler, double delayMs, bool repeats, std::vector<jsc::Value> arguments);
    void clearTimer(uint32_t id);
    void schedule(uint32_t id, Timer& timer);
    void fire(uint32_t id);

    rt::Ref<NSURL> m_url;
    PageHooks m_hooks;
    rt::Ref<JSContext> m_jsContext;
    // What the environment gave back for native code to drive it (title, readiness, events).
    jsc::Value m_control;
    std::map<uint32_t, Timer> m_timers;
    uint32_t m_nextTimerId { 1 };
    // The nesting level of the timer whose callback is running; 0 outside timer callbacks.
    int m_timerNesting { 0 };
    bool m_detached { false };
};

} // namespace webpage

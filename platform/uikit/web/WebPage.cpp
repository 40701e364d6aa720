#include "platform/uikit/web/WebPage.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/uikit/web/HTMLScanner.h"
#include "platform/uikit/web/WebConsole.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace webpage {

namespace {

// The page environment, written in script because that is what it serves. It is evaluated into a
// function and called once with the native `host`, which no page script can reach afterwards; the
// object it answers is how native code drives the document (title, readiness, events). Everything it
// relies on is captured before any page script runs, so a page that replaces String or JSON does not
// break its own console.
constexpr std::string_view kEnvironment = R"JS((function (host) {
"use strict";
var global = this;
var String_ = String, stringify = JSON.stringify, ErrorCtor = Error, TypeErrorCtor = TypeError;
var slice = Array.prototype.slice, defineProperty = Object.defineProperty, create = Object.create;
var objectToString = Object.prototype.toString, replace = String.prototype.replace;
var exec = RegExp.prototype.exec, WeakSetCtor = WeakSet, weakHas = WeakSet.prototype.has;
var weakAdd = WeakSet.prototype.add, now = Date.now;
var WeakMapCtor = WeakMap, mapGet = WeakMap.prototype.get, mapSet = WeakMap.prototype.set;
var call = Function.prototype.call.bind(Function.prototype.call);

function safeString(value) {
    try { return String_(value); } catch (e) { return call(objectToString, value); }
}
function describe(value) {
    if (typeof value === "string") return value;
    if (value === null || (typeof value !== "object" && typeof value !== "function")) return safeString(value);
    if (typeof value === "function" || value instanceof ErrorCtor) return safeString(value);
    try {
        var json = stringify(value);
        if (json !== undefined) return json;
    } catch (e) {}
    return safeString(value);
}
function consoleLine(args) {
    var text = "";
    for (var i = 0; i < args.length; ++i) text += (i ? " " : "") + describe(args[i]);
    return text;
}
function level(name) { return function () { host.console(name, consoleLine(arguments)); }; }
var console_ = { log: level("log"), info: level("info"), warn: level("warn"), error: level("error"),
    debug: level("debug"), dir: level("log") };

var immediateStops = new WeakSetCtor();
var targets = new WeakMapCtor();
function Event(type, init) {
    if (!(this instanceof Event)) throw new TypeErrorCtor("Constructor Event requires 'new'");
    if (arguments.length < 1) throw new TypeErrorCtor("Not enough arguments");
    this.type = String_(type);
    this.bubbles = !!(init && init.bubbles);
    this.cancelable = !!(init && init.cancelable);
    this.defaultPrevented = false;
    this.target = null;
    this.currentTarget = null;
    this.eventPhase = 0;
    this.timeStamp = now();
}
Event.prototype.preventDefault = function () { if (this.cancelable) this.defaultPrevented = true; };
Event.prototype.stopPropagation = function () { this.cancelBubble = true; };
Event.prototype.stopImmediatePropagation = function () {
    this.cancelBubble = true;
    call(weakAdd, immediateStops, this);
};
function CustomEvent(type, init) {
    if (!(this instanceof CustomEvent)) throw new TypeErrorCtor("Constructor CustomEvent requires 'new'");
    call(Event, this, type, init);
    this.detail = init && init.detail !== undefined ? init.detail : null;
}
CustomEvent.prototype = create(Event.prototype, { constructor: { value: CustomEvent, writable: true, configurable: true } });

function captureOf(options) { return typeof options === "boolean" ? options : !!(options && options.capture); }
function makeTarget(target, parentOf) {
    var listeners = create(null);
    function add(type, listener, options) {
        if (listener === null || listener === undefined) return;
        type = String_(type);
        var capture = captureOf(options);
        var list = listeners[type] || (listeners[type] = []);
        for (var i = 0; i < list.length; ++i)
            if (list[i].listener === listener && list[i].capture === capture) return;
        list[list.length] = { listener: listener, capture: capture,
            once: !!(options && typeof options === "object" && options.once), removed: false };
    }
    function remove(type, listener, options) {
        type = String_(type);
        var capture = captureOf(options), list = listeners[type], kept = [];
        if (!list) return;
        for (var i = 0; i < list.length; ++i) {
            if (list[i].listener === listener && list[i].capture === capture) list[i].removed = true;
            else kept[kept.length] = list[i];
        }
        listeners[type] = kept;
    }
    function deliver(event) {
        var list = listeners[event.type];
        if (list) {
            list = call(slice, list);
            for (var i = 0; i < list.length; ++i) {
                var entry = list[i];
                if (entry.removed) continue;
                if (entry.once) remove(event.type, entry.listener, entry.capture);
                invoke(entry.listener, target, event);
                if (call(weakHas, immediateStops, event)) return;
            }
        }
        var handler = target["on" + event.type];
        if (typeof handler === "function") invoke(handler, target, event);
    }
    function dispatch(event) {
        if (!(event instanceof Event)) throw new TypeErrorCtor("Argument 1 ('event') to dispatchEvent must be an Event");
        event.target = target;
        for (var node = target; node; node = event.bubbles && !event.cancelBubble ? call(mapGet, targets, node).parent() : null) {
            event.currentTarget = node;
            event.eventPhase = node === target ? 2 : 3;
            call(mapGet, targets, node).deliver(event);
        }
        event.currentTarget = null;
        event.eventPhase = 0;
        return !event.defaultPrevented;
    }
    var hidden = { writable: true, configurable: true, enumerable: false };
    function method(name, fn) { hidden.value = fn; defineProperty(target, name, hidden); }
    method("addEventListener", add);
    method("removeEventListener", remove);
    method("dispatchEvent", dispatch);
    call(mapSet, targets, target, { deliver: deliver, parent: parentOf });
    return dispatch;
}
function invoke(listener, target, event) {
    try {
        if (typeof listener === "function") call(listener, target, event);
        else if (listener && typeof listener.handleEvent === "function") listener.handleEvent(event);
    } catch (e) {
        host.uncaught(e);
    }
}

var defaultPorts = { "http:": "80", "https:": "443" };
function parts() {
    var href = host.href();
    var m = call(exec, /^([A-Za-z][A-Za-z0-9+.\-]*:)(?:\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/, href) || [];
    var authority = m[2] || "", at = authority.lastIndexOf("@");
    if (at >= 0) authority = authority.slice(at + 1);
    var hp = call(exec, /^(\[[^\]]*\]|[^:]*)(?::(\d*))?$/, authority) || [];
    var protocol = m[1] ? m[1].toLowerCase() : "";
    var port = hp[2] || "";
    if (defaultPorts[protocol] === port) port = "";
    var hostname = hp[1] || "";
    return {
        href: href, protocol: protocol, hostname: hostname, port: port,
        host: hostname + (port ? ":" + port : ""),
        pathname: m[3] || (m[2] !== undefined ? "/" : ""),
        search: m[4] && m[4] !== "?" ? m[4] : "",
        hash: m[5] && m[5] !== "#" ? m[5] : "",
        origin: defaultPorts[protocol] ? protocol + "//" + hostname + (port ? ":" + port : "") : "null"
    };
}
var location = {};
function readOnly(name) {
    defineProperty(location, name, { get: function () { return parts()[name]; }, set: function () {},
        enumerable: true, configurable: false });
}
readOnly("protocol"); readOnly("host"); readOnly("hostname"); readOnly("port");
readOnly("pathname"); readOnly("search"); readOnly("origin");
defineProperty(location, "href", { enumerable: true, configurable: false,
    get: function () { return host.href(); },
    set: function (value) { host.navigate(String_(value), "assign"); } });
defineProperty(location, "hash", { enumerable: true, configurable: false,
    get: function () { return parts().hash; },
    set: function (value) {
        value = String_(value);
        if (value.charAt(0) === "#") value = value.slice(1);
        var href = host.href(), cut = href.indexOf("#");
        host.navigate((cut < 0 ? href : href.slice(0, cut)) + "#" + value, "assign");
    } });
location.assign = function (url) { host.navigate(String_(url), "assign"); };
location.replace = function (url) { host.navigate(String_(url), "replace"); };
location.reload = function () { host.navigate(host.href(), "reload"); };
location.toString = function () { return host.href(); };

var title = "", readyState = "loading";
var document = {};
var dispatchDocument = makeTarget(document, function () { return global; });
var dispatchWindow = makeTarget(global, function () { return null; });
defineProperty(document, "title", { enumerable: true, configurable: true,
    get: function () { return call(replace, call(replace, title, /[\t\n\f\r ]+/g, " "), /^ | $/g, ""); },
    set: function (value) { title = String_(value); } });
defineProperty(document, "readyState", { enumerable: true, configurable: true,
    get: function () { return readyState; } });
defineProperty(document, "URL", { enumerable: true, configurable: true, get: function () { return host.href(); } });
defineProperty(document, "location", { enumerable: true, configurable: false,
    get: function () { return location; }, set: function (value) { location.href = value; } });
document.body = {};
document.documentElement = {};
document.head = {};
document.defaultView = global;

var navigator = {};
defineProperty(navigator, "userAgent", { enumerable: true, get: function () { return host.userAgent(); } });
navigator.platform = "iPhone";
navigator.language = "en-US";
navigator.languages = ["en-US"];
navigator.onLine = true;
navigator.cookieEnabled = true;

function delayOf(value) { value = +value; return value > 0 ? value : 0; }

var fixed = { enumerable: true, configurable: false, writable: false };
function own(name, value) { fixed.value = value; defineProperty(global, name, fixed); }
own("window", global);
own("document", document);
defineProperty(global, "location", { enumerable: true, configurable: false,
    get: function () { return location; }, set: function (value) { location.href = value; } });
global.self = global;
global.top = global;
global.parent = global;
global.frames = global;
global.navigator = navigator;
global.console = console_;
global.Event = Event;
global.CustomEvent = CustomEvent;
global.setTimeout = function (handler, timeout) {
    return host.setTimer(handler, delayOf(timeout), false, call(slice, arguments, 2));
};
global.setInterval = function (handler, timeout) {
    return host.setTimer(handler, delayOf(timeout), true, call(slice, arguments, 2));
};
global.clearTimeout = function (id) { host.clearTimer(+id || 0); };
global.clearInterval = function (id) { host.clearTimer(+id || 0); };

function setReadyState(state) {
    readyState = state;
    dispatchDocument(new Event("readystatechange"));
}
return {
    setTitle: function (text) { title = String_(text); },
    contentLoaded: function () {
        setReadyState("interactive");
        dispatchDocument(new Event("DOMContentLoaded", { bubbles: true }));
    },
    loaded: function () {
        setReadyState("complete");
        dispatchWindow(new Event("load"));
    },
    hashChanged: function (oldURL, newURL) {
        var event = new Event("hashchange");
        event.oldURL = oldURL;
        event.newURL = newURL;
        dispatchWindow(event);
    },
    // The engine's report of a promise that was rejected and found no handler.
    unhandledRejection: function (promise, reason) { host.uncaughtInPromise(describe(reason), reason); }
};
}))JS";

// Timers nested deeper than this are held to kClampedDelay at least, as browsers do, so a timer
// that keeps re-arming itself with no delay cannot starve the run loop.
constexpr int kMaxUnclampedNesting = 5;
constexpr double kClampedDelayMs = 4;

std::optional<webconsole::Level> levelNamed(std::string_view name)
{
    for (auto level : { webconsole::Level::Log, webconsole::Level::Info, webconsole::Level::Warn,
             webconsole::Level::Error, webconsole::Level::Debug }) {
        if (webconsole::levelName(level) == name)
            return level;
    }
    return std::nullopt;
}

std::string textOf(const jsc::Value& value)
{
    auto text = value.toString();
    return text ? *text : std::string();
}

// What the URL parser does before parsing: outer spaces and controls go, tabs and line breaks inside
// go, and characters a URL cannot hold are percent-encoded.
std::string cleanedURLText(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string kept;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            kept += c;
    }
    return url::percentEncode(kept, ":/?#[]@!$&'()*+,;=%");
}

jsc::ScriptError errorFromValue(const jsc::Value& thrown)
{
    jsc::ScriptError error;
    error.message = textOf(thrown);
    if (thrown.isObject()) {
        if (auto line = thrown.get("line"); line && line->toInt32())
            error.line = *line->toInt32();
        if (auto source = thrown.get("sourceURL"); source && !source->isUndefined())
            error.sourceURL = textOf(*source);
    }
    return error;
}

} // namespace

WebPage::WebPage(rt::Ref<NSURL> url, PageHooks hooks)
    : m_url { std::move(url) }
    , m_hooks { std::move(hooks) }
    , m_jsContext { rt::make<JSContext>() }
{
}

WebPage::~WebPage()
{
    detach();
}

std::shared_ptr<WebPage> WebPage::create(rt::Ref<NSURL> url, PageHooks hooks)
{
    std::shared_ptr<WebPage> page(new WebPage(std::move(url), std::move(hooks)));
    page->install();
    return page;
}

jsc::Context& WebPage::context()
{
    return m_jsContext->context();
}

void WebPage::install()
{
    auto& context = this->context();
    auto environment = context.evaluate(kEnvironment, "about:environment");
    if (!environment) {
        NSLog("web page environment: " + environment.error().message);
        return;
    }
    auto control = environment->call(context.globalObject(), { makeHost() });
    if (!control) {
        NSLog("web page environment: " + control.error().message);
        return;
    }
    m_control = std::move(*control);
    auto rejected = m_control.get("unhandledRejection");
    if (!rejected || !context.setUnhandledRejectionCallback(*rejected))
        NSLog("web page environment: unhandled promise rejections will not be reported");
}

jsc::Value WebPage::makeHost()
{
    auto& context = this->context();
    jsc::Value host = context.makeObject();
    std::weak_ptr<WebPage> weak = weak_from_this();
    auto define = [&](std::string_view name, jsc::NativeFunction function) {
        (void)host.set(name, context.makeFunction(name, std::move(function)));
    };
    // The console works even once the page is detached: a context kept by someone still logs.
    define("console", [](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        auto level = args.size() > 0 ? levelNamed(textOf(args[0])) : std::nullopt;
        webconsole::write(level.value_or(webconsole::Level::Log), args.size() > 1 ? textOf(args[1]) : "");
        return c.undefined();
    });
    define("uncaught", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        jsc::ScriptError error = errorFromValue(args.empty() ? c.undefined() : args[0]);
        if (auto page = weak.lock())
            page->reportUncaught(error);
        else
            webconsole::write(webconsole::Level::Error, "Uncaught " + error.message);
        return c.undefined();
    });
    // A rejection's reason as the console shows it, and where it was made when it is an error.
    define("uncaughtInPromise", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        jsc::ScriptError error = errorFromValue(args.size() > 1 ? args[1] : c.undefined());
        error.message = "(in promise) " + (args.empty() ? std::string("undefined") : textOf(args[0]));
        if (auto page = weak.lock())
            page->reportUncaught(error);
        return c.undefined();
    });
    define("setTimer", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        auto page = weak.lock();
        if (!page || page->m_detached || args.size() < 4)
            return c.makeNumber(0);
        std::vector<jsc::Value> arguments;
        auto count = args[3].get("length");
        uint32_t length = count ? static_cast<uint32_t>(count->toInt32().value_or(0)) : 0;
        for (uint32_t i = 0; i < length; ++i) {
            auto item = args[3].getAt(i);
            arguments.push_back(item ? *item : c.undefined());
        }
        double delay = args[1].toNumber() ? *args[1].toNumber() : 0;
        return c.makeNumber(page->addTimer(args[0], delay, args[2].toBoolean(), std::move(arguments)));
    });
    define("clearTimer", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        int64_t id = args.empty() ? 0 : args[0].toInt64().value_or(0);
        if (auto page = weak.lock(); page && id > 0 && id <= std::numeric_limits<uint32_t>::max())
            page->clearTimer(static_cast<uint32_t>(id));
        return c.undefined();
    });
    define("href", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value>) {
        auto page = weak.lock();
        return c.makeString(page && page->m_url ? page->m_url->absoluteString() : std::string("about:blank"));
    });
    define("navigate", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value> args) {
        auto page = weak.lock();
        if (!page || page->m_detached || args.size() < 2 || !page->m_hooks.navigate)
            return c.undefined();
        std::string text = textOf(args[0]);
        std::string kindName = textOf(args[1]);
        auto target = NSURL::URLWithString(cleanedURLText(text), page->m_url.get());
        if (!target)
            throw jsc::ThrowError { "The string did not match the expected pattern: " + text,
                jsc::ErrorType::SyntaxError };
        NavigationKind kind = kindName == "replace" ? NavigationKind::Replace
            : kindName == "reload"                  ? NavigationKind::Reload
                                                    : NavigationKind::Assign;
        page->m_hooks.navigate(std::move(target), kind);
        return c.undefined();
    });
    define("userAgent", [weak](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value>) {
        auto page = weak.lock();
        return c.makeString(page && page->m_hooks.userAgent ? page->m_hooks.userAgent() : std::string());
    });
    return host;
}

void WebPage::callControl(std::string_view name, std::initializer_list<jsc::Value> arguments)
{
    if (m_control.isUndefined())
        return;
    auto function = m_control.get(name);
    if (!function)
        return;
    auto result = function->call(m_control, arguments);
    if (!result)
        reportUncaught(result.error());
}

void WebPage::changeFragment(rt::Ref<NSURL> url)
{
    std::string oldURL = m_url ? m_url->absoluteString() : std::string();
    m_url = std::move(url);
    auto& context = this->context();
    callControl("hashChanged", { context.makeString(oldURL), context.makeString(m_url->absoluteString()) });
}

void WebPage::setTitle(std::string_view title)
{
    callControl("setTitle", { context().makeString(title) });
}

void WebPage::runScript(std::string_view source, std::string_view sourceURL, int line)
{
    auto result = context().evaluate(source, sourceURL, line);
    if (!result)
        reportUncaught(result.error());
}

void WebPage::contentLoaded()
{
    callControl("contentLoaded", {});
}

void WebPage::loaded()
{
    callControl("loaded", {});
}

std::string WebPage::evaluateToText(std::string_view script)
{
    auto result = context().evaluate(script);
    if (!result)
        return {};
    switch (result->kind()) {
    case jsc::Kind::Boolean:
    case jsc::Kind::Number:
    case jsc::Kind::String:
        return textOf(*result);
    default:
        return {};
    }
}

void WebPage::reportUncaught(const jsc::ScriptError& error)
{
    std::string text = "Uncaught " + error.message;
    if (!error.sourceURL.empty())
        text += " (" + error.sourceURL + (error.line > 0 ? ":" + std::to_string(error.line) : "") + ")";
    webconsole::write(webconsole::Level::Error, text);
}

void WebPage::detach()
{
    m_detached = true;
    m_hooks = {};
    for (auto& [id, timer] : m_timers)
        dsp::cancelPerform(timer.token);
    m_timers.clear();
}

std::vector<WebPage::PendingTimer> WebPage::pendingTimers() const
{
    std::vector<PendingTimer> out;
    // Ids grow with each timer set, so the map's order is the page's.
    for (const auto& [id, timer] : m_timers)
        out.push_back({ std::chrono::duration_cast<std::chrono::milliseconds>(timer.interval), timer.repeats });
    return out;
}

uint32_t WebPage::addTimer(
    jsc::Value handler, double delayMs, bool repeats, std::vector<jsc::Value> arguments)
{
    // Browsers keep the delay in a 32-bit integer: anything that does not fit runs at once.
    if (!std::isfinite(delayMs) || delayMs < 0 || delayMs > std::numeric_limits<int32_t>::max())
        delayMs = 0;
    Timer timer;
    timer.nesting = m_timerNesting + 1;
    if (timer.nesting > kMaxUnclampedNesting)
        delayMs = std::max(delayMs, kClampedDelayMs);
    timer.handler = std::move(handler);
    timer.arguments = std::move(arguments);
    timer.repeats = repeats;
    timer.interval = std::chrono::duration_cast<dsp::Clock::duration>(
        std::chrono::duration<double, std::milli>(std::floor(delayMs)));
    uint32_t id = m_nextTimerId++;
    auto [slot, inserted] = m_timers.emplace(id, std::move(timer));
    schedule(id, slot->second);
    return id;
}

void WebPage::schedule(uint32_t id, Timer& timer)
{
    std::weak_ptr<WebPage> weak = weak_from_this();
    timer.token = dsp::performAfter(timer.interval, [weak, id] {
        if (auto page = weak.lock())
            page->fire(id);
    });
}

void WebPage::clearTimer(uint32_t id)
{
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    dsp::cancelPerform(found->second.token);
    m_timers.erase(found);
}

void WebPage::fire(uint32_t id)
{
    auto found = m_timers.find(id);
    if (found == m_timers.end() || m_detached)
        return;
    // The callback may clear or add timers, so it works on copies and the record is settled first.
    Timer& record = found->second;
    jsc::Value handler = record.handler;
    std::vector<jsc::Value> arguments = record.arguments;
    int nesting = record.nesting;
    if (record.repeats) {
        ++record.nesting;
        if (record.nesting > kMaxUnclampedNesting)
            record.interval = std::max(record.interval,
                std::chrono::duration_cast<dsp::Clock::duration>(
                    std::chrono::duration<double, std::milli>(kClampedDelayMs)));
        schedule(id, record);
    } else {
        m_timers.erase(found);
    }

    auto& context = this->context();
    int outer = std::exchange(m_timerNesting, nesting);
    if (handler.kind() == jsc::Kind::Function) {
        auto result = handler.call(context.globalObject(), arguments);
        if (!result)
            reportUncaught(result.error());
    } else {
        // A text handler is script, as in browsers.
        auto result = context.evaluate(textOf(handler));
        if (!result)
            reportUncaught(result.error());
    }
    m_timerNesting = outer;
}

} // namespace webpage

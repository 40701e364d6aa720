// The window plug-in's events: which windows' events a listening frame wants, the notifications
// observed for them, the answers {evt, args} to the listening frame's callbacks, and the back key.
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "shell/PGUI.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {
using namespace pgui;
using Event = PGUI::Event;

struct EventRow {
    Event event;
    const char* name;
    std::array<const char*, 3> notifications;
};

// The event map: fixed before any plug-in exists, in the order of PGUI::Event. Each event's name
// is also its handler's suffix ("handleWebviewEvent_<name>:").
constexpr std::array<EventRow, PGUI::kEventCount> kPGUIEventMap { {
    { Event::Close, g_qnd_string_close, { QNDCoreAppFrameDidCloseNotificationKey } },
    { Event::Loaded, g_qnd_string_loaded, { QNDCoreAppFrameDidLoadNotificationKey } },
    { Event::TitleUpdate, g_qnd_string_titleUpdate, { QNDCoreAppFrameTitleUpdaedNotificationKey } },
    { Event::Loading, g_qnd_string_loading, { QNDCoreAppFrameWillLoadNotificationKey } },
    { Event::Failed, g_qnd_string_failed, { QNDCoreAppFrameLoadFailedNotificationKey } },
    { Event::Show, g_qnd_string_show, { QNDCoreAppFrameShowNotificationKey } },
    { Event::Hide, g_qnd_string_hide, { QNDCoreAppFrameHideNotificationKey } },
    { Event::PopGesture, g_qnd_string_popGesture,
        { QNDCoreAppFramePopGestureStartNotificationKey, QNDCoreAppFramePopGestureMoveNotificationKey,
            QNDCoreAppFramePopGestureEndNotificationKey } },
    { Event::MaskClick, g_qnd_string_maskClick, { QNDCoreAppFrameMaskClickNotificationKey } },
    { Event::Recovery, g_qnd_string_recovery, { QNDCoreAppFrameRecoveryEventName } },
    { Event::SlideBounce, g_qnd_string_slideBounce, { QNDCoreAppFrameSlideBounceNotificationKey } },
    { Event::Selectchanged, g_qnd_string_selectchanged, { H5CoreWebviewGroupSelectchanged } },
    { Event::Rendered, g_qnd_string_rendered, { QNDCoreAppFrameRenderedNotificationKey } },
    { Event::Resize, g_qnd_string_resize, { QNDCoreAppFrameResizeNotificationKey } },
    { Event::Rendering, g_qnd_string_rendering, { QNDCoreAppFrameRenderingNotificationKey } },
    { Event::ProgressChanged, g_qnd_string_progresschange, { QNDCoreAppFrameProgressChangeNotificationKey } },
    { Event::PullToRefresh, g_qnd_string_pullToRefresh,
        { QNDCoreAppFrameRefreshTableHeaderEndNotificationKey } },
    { Event::SearchInputChanged, g_qnd_string_searchInputChanged,
        { QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey } },
    { Event::SearchInputConfirmed, g_qnd_string_searchInputConfirmed,
        { QNDCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey } },
    { Event::SearchInputClicked, g_qnd_string_searchInputClicked,
        { QNDCoreAppFrameTitleNViewSearchInputClickedNotificationKey } },
    { Event::SearchInputFocusChanged, g_qnd_string_searchInputFocusChanged,
        { QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey } },
} };

constexpr bool eventMapInOrder()
{
    for (size_t i = 0; i < kPGUIEventMap.size(); ++i) {
        if (static_cast<size_t>(kPGUIEventMap[i].event) != i)
            return false;
    }
    return true;
}
static_assert(eventMapInOrder());

std::optional<Event> eventNamed(std::string_view name)
{
    for (auto& row : kPGUIEventMap) {
        if (name == row.name)
            return row.event;
    }
    return std::nullopt;
}

std::optional<Event> eventOfNotification(std::string_view notification)
{
    for (auto& row : kPGUIEventMap) {
        for (const char* observed : row.notifications) {
            if (observed && notification == observed)
                return row.event;
        }
    }
    return std::nullopt;
}

bool isKeyEvent(const NSString* name)
{
    return name && name->utf8() == g_qnd_string_back;
}

bool sameText(const rt::Object* a, std::string_view b)
{
    auto* text = dynamic_cast<const NSString*>(a);
    return text && text->utf8() == b;
}

rt::Id titleArgs(PGUI&, QNDCoreAppFrame& frame, NSNotification&)
{
    auto title = frame.docTitle();
    return NSDictionary::dictionary({ { nsstr("title"), title ? title : nsstr("") } });
}

rt::Id popGestureArgs(PGUI&, QNDCoreAppFrame& frame, NSNotification& note)
{
    auto args = NSMutableDictionary::dictionary();
    args->setObject(PGUI::descriptor(frame.frameID().get(), frame.viewName().get(), frame.userData().get()),
        "private_args");
    if (auto info = note.userInfo())
        args->addEntriesFromDictionary(info.get());
    return args;
}

rt::Id slideBounceArgs(PGUI&, QNDCoreAppFrame&, NSNotification& note)
{
    auto info = note.userInfo();
    return info ? rt::Id(info->copy()) : nullptr;
}

rt::Id resizeArgs(PGUI&, QNDCoreAppFrame& frame, NSNotification&)
{
    auto view = frame.webview();
    if (!view)
        return nullptr;
    CGRect rect = view->frame();
    return NSDictionary::dictionary(
        { { nsstr(g_qnd_string_width), NSNumber::numberWithDouble(rect.size.width) },
            { nsstr(g_qnd_string_height), NSNumber::numberWithDouble(rect.size.height) } });
}
} // namespace

const char* PGUI::eventName(Event event)
{
    return kPGUIEventMap.at(static_cast<size_t>(event)).name;
}

rt::Ref<NSMutableArray> PGUI::listenersOf(Event event) const
{
    if (!m_eventListeners)
        return nullptr;
    return rt::dynamicCast<NSMutableArray>(
        m_eventListeners->objectForKey(std::string_view(eventName(event))));
}

void PGUI::answerEvent(QNDCoreAppFrame* frame, const rt::Ref<NSString>& key, Event event, rt::Id args)
{
    auto message = NSMutableDictionary::dictionary();
    message->setObject(nsstr(eventName(event)), "evt");
    if (args)
        message->setObject(std::move(args), "args");
    rt::Id callbackId = frame && key ? frame->callBackHash()->objectForKey(key.get()) : nullptr;
    auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK, message);
    result->setKeepCallback(true);
    toCallback(rt::dynamicCast<NSString>(callbackId), result->toJSONString());
}

void PGUI::JSWindow_addEventListener(NSArray* A)
{
    auto P = parameters(A);
    auto name = textAt(P.get(), 0);
    if (!A || A->count() < 2 || !name)
        return;
    if (auto event = eventNamed(name->utf8())) {
        if (!m_eventListeners)
            m_eventListeners = NSMutableDictionary::dictionary();
        rt::Id window = A->objectAtIndex(0);
        if (auto listeners = listenersOf(*event)) {
            listeners->addObject(window);
            return;
        }
        m_eventListeners->setObject(rt::make<NSMutableArray>(std::vector<rt::Id> { window }), name);
        auto selector = rt::sel(std::string("handleWebviewEvent_") + eventName(*event) + ":");
        for (const char* notification : kPGUIEventMap[static_cast<size_t>(*event)].notifications) {
            if (notification)
                NSNotificationCenter::defaultCenter()->addObserver(
                    this, selector, nsstr(notification), nullptr);
        }
        return;
    }
    if (isKeyEvent(name.get())) {
        auto frame = JSFrameContext();
        if (!frame)
            return;
        frame->keyEventDelegate()->addDelegate(rt::Id(this));
        if (frame->isLoaded())
            addKeyJsListenerCount(name.get());
        else
            m_addJsBackKeyHandleAfterLoad = true;
    }
}

void PGUI::JSWindow_removeEventLisenter(NSArray* A)
{
    if (!A || A->count() < 2)
        return;
    auto name = textAt(parameters(A).get(), 0);
    if (!name)
        return;
    if (isKeyEvent(name.get()) && m_keyEventCallback && m_keyEventCallback->objectForKey(name.get())) {
        removeKeyJsListenerCount(name.get());
        return;
    }
    if (!m_eventListeners)
        return;
    if (auto listeners = rt::dynamicCast<NSMutableArray>(m_eventListeners->objectForKey(name.get())))
        listeners->removeObject(A->objectAtIndex(0).get());
}

void PGUI::JSWindow_setcallbackid(NSArray* A)
{
    auto frame = lookup(entry(A, 0).get());
    auto listening = JSFrameContext();
    if (!frame || !listening || !listening->frameID())
        return;
    auto P = parameters(A);
    frame->callBackHash()->setValue(entry(P.get(), 0), listening->frameID());
}

void PGUI::handleWebviewEvent(NSNotification* note)
{
    if (!note || !note->name())
        return;
    auto event = eventOfNotification(note->name()->utf8());
    if (!event)
        return;
    switch (*event) {
    case Event::Selectchanged:
        return deliverSelectchanged(note);
    case Event::ProgressChanged:
        return deliverProgress(note);
    case Event::SearchInputChanged:
    case Event::SearchInputConfirmed:
    case Event::SearchInputClicked:
    case Event::SearchInputFocusChanged:
        return titleNViewSearchInputClickedAndChangedAndConfirmed(note, *event);
    case Event::TitleUpdate:
        return handleNotification(note, *event, &titleArgs);
    case Event::PopGesture:
        return handleNotification(note, *event, &popGestureArgs);
    case Event::SlideBounce:
        return handleNotification(note, *event, &slideBounceArgs);
    case Event::Resize:
        return handleNotification(note, *event, &resizeArgs);
    default:
        return handleNotification(note, *event, nullptr);
    }
}

void PGUI::handleNotification(NSNotification* note, Event event, ArgsBuilder args)
{
    auto frame = rt::dynamicCast<QNDCoreAppFrame>(note->object());
    if (!frame || !frame->frameID() || !belongsToOurApplication(frame.get()))
        return;
    auto listeners = listenersOf(event);
    if (!listeners)
        return;
    auto listening = JSFrameContext();
    rt::Ref<NSString> key = listening ? listening->frameID() : nullptr;
    std::string window = frame->frameID()->utf8();
    // A copy: an answer may reach a page whose script changes the listeners at once.
    for (auto& id : std::vector<rt::Id>(listeners->items())) {
        if (sameText(id.get(), window))
            answerEvent(frame.get(), key, event, args ? args(*this, *frame, *note) : nullptr);
    }
}

void PGUI::deliverProgress(NSNotification* note)
{
    // [frame, progress] as object; or the frame with {"progress"} as user info.
    rt::Id object = note->object();
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<NSNumber> progress;
    if (auto pair = rt::dynamicCast<NSArray>(object)) {
        frame = rt::dynamicCast<QNDCoreAppFrame>(pair->objectAtIndexOrNil(0));
        progress = rt::dynamicCast<NSNumber>(pair->objectAtIndexOrNil(1));
    } else {
        frame = rt::dynamicCast<QNDCoreAppFrame>(object);
        auto info = note->userInfo();
        progress = info ? rt::dynamicCast<NSNumber>(info->objectForKey("progress")) : nullptr;
    }
    if (!frame || !frame->frameID() || !progress || !belongsToOurApplication(frame.get()))
        return;
    auto listeners = listenersOf(Event::ProgressChanged);
    if (!listeners)
        return;
    auto listening = JSFrameContext();
    rt::Ref<NSString> key = listening ? listening->frameID() : nullptr;
    std::string window = frame->frameID()->utf8();
    for (auto& id : std::vector<rt::Id>(listeners->items())) {
        if (sameText(id.get(), window)) {
            answerEvent(frame.get(), key, Event::ProgressChanged,
                NSDictionary::dictionary(
                    { { nsstr("progress"), NSNumber::numberWithDouble(progress->doubleValue() * 100) } }));
        }
    }
}

void PGUI::deliverSelectchanged(NSNotification* note)
{
    auto info = note->userInfo();
    auto groupID = info ? rt::dynamicCast<NSString>(info->objectForKey(g_qnd_string_id)) : nullptr;
    // The window model's groups post themselves as the object, named by their identity.
    if (!groupID) {
        if (auto group = rt::dynamicCast<QNDNView>(note->object()))
            groupID = group->identity();
    }
    auto listeners = listenersOf(Event::Selectchanged);
    auto listening = JSFrameContext();
    if (!groupID || !listeners || !listening)
        return;
    rt::Id page = info ? info->objectForKey("page") : nullptr;
    for (auto& id : std::vector<rt::Id>(listeners->items())) {
        if (!sameText(id.get(), groupID->utf8()))
            continue;
        auto args = NSMutableDictionary::dictionary();
        args->setValue(page, nsstr("selectIndex"));
        answerEvent(listening.get(), groupID, Event::Selectchanged, args);
    }
}

void PGUI::titleNViewSearchInputClickedAndChangedAndConfirmed(NSNotification* note, Event event)
{
    // {"NwindowId", "text", "focus"} as object; or the frame with {"text"} or {"focus"} as user info.
    rt::Ref<NSString> windowID;
    rt::Id text, focus;
    if (auto described = rt::dynamicCast<NSDictionary>(note->object())) {
        windowID = rt::dynamicCast<NSString>(described->objectForKey("NwindowId"));
        text = described->objectForKey("text");
        focus = described->objectForKey("focus");
    } else if (auto sender = rt::dynamicCast<QNDCoreAppFrame>(note->object())) {
        windowID = sender->frameID();
        auto info = note->userInfo();
        text = info ? info->objectForKey("text") : nullptr;
        focus = info ? info->objectForKey("focus") : nullptr;
    }
    auto listeners = listenersOf(event);
    auto app = appContext();
    if (!windowID || !listeners)
        return;
    auto frame = app ? app->appWindow()->getFrameByID(windowID->utf8()) : nullptr;
    auto listening = JSFrameContext();
    rt::Ref<NSString> key = listening ? listening->frameID() : nullptr;
    for (auto& id : std::vector<rt::Id>(listeners->items())) {
        if (!sameText(id.get(), windowID->utf8()))
            continue;
        auto args = NSMutableDictionary::dictionary();
        if (event == Event::SearchInputFocusChanged) {
            // Only the text "true" (or the title bar's own boolean true) means focus.
            auto* flag = dynamic_cast<NSNumber*>(focus.get());
            bool focused = sameText(focus.get(), "true") || (flag && flag->isBoolean() && flag->boolValue());
            args->setObject(NSNumber::numberWithBool(focused), "focus");
        } else {
            args->setValue(text, nsstr("text"));
        }
        answerEvent(frame.get(), key, event, args);
    }
}

bool PGUI::canHandleKeyEvent(NSString* eventName)
{
    auto count = m_keyEventCallback && eventName
        ? rt::dynamicCast<NSNumber>(m_keyEventCallback->objectForKey(eventName))
        : nullptr;
    if (count && count->longLongValue() > 0)
        return true;
    return m_addJsBackKeyHandleAfterLoad;
}

bool PGUI::handleKeyEvent(long keyType, rt::Object*)
{
    if (!m_keyEventCallback || keyType != 0)
        return false;
    auto back = nsstr(g_qnd_string_back);
    if (!canHandleKeyEvent(back.get()))
        return false;
    auto frame = JSFrameContext();
    rt::Id callbackId
        = frame && frame->frameID() ? frame->callBackHash()->objectForKey(frame->frameID().get()) : nullptr;
    toSucessCallback(rt::dynamicCast<NSString>(callbackId),
        NSDictionary::dictionary({ { nsstr("evt"), back },
            { nsstr("args"),
                NSDictionary::dictionary({ { nsstr("keyType"), nsstr(g_qnd_string_backbutton) },
                    { nsstr("keyCode"), nsstr("") } }) } }),
        KeepCallback::Yes);
    return true;
}

void PGUI::handleWebviewLoaded()
{
    auto back = nsstr(g_qnd_string_back);
    resetJsListenerCount(back.get());
    if (m_addJsBackKeyHandleAfterLoad)
        addKeyJsListenerCount(back.get());
    m_addJsBackKeyHandleAfterLoad = false;
}

void PGUI::addKeyJsListenerCount(NSString* eventName)
{
    if (!eventName)
        return;
    if (!m_keyEventCallback)
        m_keyEventCallback = NSMutableDictionary::dictionary();
    auto count = rt::dynamicCast<NSNumber>(m_keyEventCallback->objectForKey(eventName));
    m_keyEventCallback->setObject(
        NSNumber::numberWithLongLong(count ? count->longLongValue() + 1 : 1), rt::Id(eventName));
}

void PGUI::resetJsListenerCount(NSString* eventName)
{
    if (m_keyEventCallback && eventName && m_keyEventCallback->objectForKey(eventName))
        m_keyEventCallback->setObject(NSNumber::numberWithLongLong(0), rt::Id(eventName));
}

void PGUI::removeKeyJsListenerCount(NSString* eventName)
{
    if (!m_keyEventCallback || !eventName)
        return;
    auto count = rt::dynamicCast<NSNumber>(m_keyEventCallback->objectForKey(eventName));
    if (!count)
        return;
    // One removal takes back one registration; the last one removes the count.
    if (count->longLongValue() <= 1)
        m_keyEventCallback->removeObjectForKey(eventName);
    else
        m_keyEventCallback->setObject(
            NSNumber::numberWithLongLong(count->longLongValue() - 1), rt::Id(eventName));
}

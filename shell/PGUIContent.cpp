// The window plug-in's page methods: loading and navigation, style sheets and preloaded scripts,
// scripts run in other windows (evalJSSync waits for the page from another thread), messages,
// URL interception and the rendered-content check.
#include "platform/base/JSONText.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "platform/kivbase/UIImageJZScreenshot.h"
#include "shell/PGUI.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {
using namespace pgui;

// The window of A[0] for the methods that need at least two entries in A.
template <class Lookup> rt::Ref<QNDCoreAppFrame> windowOfPair(NSArray* A, Lookup&& find)
{
    if (!A || A->count() < 2)
        return nullptr;
    return find(entry(A, 0).get());
}

// For an engine that answers a script's value as text only: the script runs inside a wrapper
// that answers {"v": value} as JSON ("" when it throws, so an error reads as undefined).
std::string typedScript(const NSString& script)
{
    std::string quoted;
    json::appendString(quoted, script.utf16(), false);
    return "(function(){try{var v=(0,eval)(" + quoted
        + ");return JSON.stringify({v:v});}catch(e){return '';}})()";
}

rt::Id unwrapped(const NSString* wrapped)
{
    if (!wrapped || wrapped->length() == 0)
        return nullptr;
    auto parsed = rt::dynamicCast<NSDictionary>(JZStringHelpers::jz_JSONValue(wrapped->utf8()));
    return parsed ? parsed->objectForKey("v") : nullptr;
}

// What evalJSSync waits on. Shared with the main thread's work: an answer arriving after the wait
// gave up still finds it alive, and its write no longer matters.
struct EvalWait {
    std::mutex lock;
    rt::Id value;
    dsp::Semaphore done;

    void answer(rt::Id answered)
    {
        {
            std::lock_guard guard(lock);
            value = std::move(answered);
        }
        done.signal();
    }
};

rt::Ref<NSData> typedResult(const rt::Id& value)
{
    if (auto text = rt::dynamicCast<NSString>(value))
        return PGPlugin::resultWithString(text.get());
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return PGPlugin::resultWithNubmer(number.get());
    if (auto array = rt::dynamicCast<NSArray>(value))
        return PGPlugin::resultWithArray(array.get());
    if (auto dictionary = rt::dynamicCast<NSDictionary>(value))
        return PGPlugin::resultWithJSON(dictionary.get());
    return PGPlugin::resultWithUndefined();
}

// A weex module's answer, typed by what it is; a number by its encoding.
rt::Ref<NSData> moduleResult(const rt::Id& value)
{
    if (auto text = rt::dynamicCast<NSString>(value))
        return PGPlugin::resultWithString(text.get());
    if (auto array = rt::dynamicCast<NSArray>(value))
        return PGPlugin::resultWithArray(array.get());
    if (auto dictionary = rt::dynamicCast<NSDictionary>(value))
        return PGPlugin::resultWithJSON(dictionary.get());
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number)
        return PGPlugin::resultWithNull();
    std::string_view type = number->objCType();
    if (type == "Q" || type == "i" || type == "q")
        return PGPlugin::resultWithInt(number->intValue());
    if (type == "d" || type == "f")
        return PGPlugin::resultWithDouble(number->doubleValue());
    return PGPlugin::resultWithBool(number->boolValue());
}
} // namespace

rt::Ref<QNDCoreAppFrame> PGUI::activeLookup(rt::Object* windowID) const
{
    auto* id = dynamic_cast<NSString*>(windowID);
    auto app = appContext();
    return id && app ? app->appWindow()->getFrameByID(id->utf8()) : nullptr;
}

void PGUI::JSWindow_load(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto P = parameters(A);
    auto url = textAt(P.get(), 0);
    if (!frame || !url)
        return;
    auto pageURL = textAt(P.get(), 1);
    if (auto engine = frame->webEngine())
        engine->stopLoading();
    frame->loadPage(
        url, pageURL ? PTPathUtil::getUpOneLevelUrl(pageURL->utf8()) : nullptr, dictionaryAt(P.get(), 2));
}

void PGUI::JSWindow_loadData(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto P = parameters(A);
    auto text = textAt(P.get(), 0);
    if (!frame || !text)
        return;
    auto options = dictionaryAt(P.get(), 1);
    auto baseURL = options ? rt::dynamicCast<NSString>(options->objectForKey("baseURL")) : nullptr;
    auto mimeType = options ? rt::dynamicCast<NSString>(options->objectForKey("mimeType")) : nullptr;
    if (auto engine = frame->webEngine())
        engine->stopLoading();
    frame->loadData(NSData::dataWithText(text->utf8()), mimeType ? mimeType : nsstr("text/html"),
        nsstr("utf-8"), baseURL ? NSURL::URLWithString(baseURL->utf8()) : nullptr);
}

void PGUI::JSWindow_reload(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto engine = frame ? frame->webEngine() : nullptr;
    if (!engine)
        return;
    engine->stopLoading();
    auto request = engine->request();
    auto core = QNDCore::Instance();
    if (!(request && request->isFileURL()) && core && core->netInfo()->netType() == 1) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            QNDCoreAppFrameLoadFailedNotificationKey, rt::Id(frame));
        return;
    }
    engine->reload();
}

void PGUI::JSWindow_stop(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    if (auto engine = frame ? frame->webEngine() : nullptr)
        engine->stopLoading();
}

void PGUI::JSWindow_back(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    if (auto engine = frame ? frame->webEngine() : nullptr)
        engine->goBack();
}

void PGUI::JSWindow_forward(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    if (auto engine = frame ? frame->webEngine() : nullptr)
        engine->goForward();
}

void PGUI::JSWindow_canBack(NSArray* A)
{
    auto callbackId = textAt(parameters(A).get(), 0);
    auto frame = callbackId ? lookup(entry(A, 0).get()) : nullptr;
    if (auto engine = frame ? frame->webEngine() : nullptr)
        toCallback(callbackId,
            QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, engine->canGoBack()));
}

void PGUI::JSWindow_canForward(NSArray* A)
{
    auto callbackId = textAt(parameters(A).get(), 0);
    auto frame = callbackId ? lookup(entry(A, 0).get()) : nullptr;
    if (auto engine = frame ? frame->webEngine() : nullptr)
        toCallback(callbackId,
            QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, engine->canGoForward()));
}

void PGUI::JSWindow_clear(NSArray* A)
{
    if (auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); }))
        frame->rebulidWebViewWithOptions(nullptr);
}

void PGUI::JSWindow_setCssText(NSArray* A)
{
    auto text = textAt(parameters(A).get(), 0);
    if (auto frame = text ? lookup(entry(A, 0).get()) : nullptr)
        frame->setCssText(text);
}

void PGUI::JSWindow_setCssFile(NSArray* A)
{
    auto path = textAt(parameters(A).get(), 0);
    if (auto frame = path ? lookup(entry(A, 0).get()) : nullptr)
        frame->setCssFile(path);
}

void PGUI::JSWindow_appendPreloadJsFile(NSArray* A)
{
    auto path = textAt(parameters(A).get(), 0);
    if (auto frame = path ? lookup(entry(A, 0).get()) : nullptr)
        frame->appendPreloadJsFile(path);
}

void PGUI::JSWindow_setPreloadJsFile(NSArray* A)
{
    auto path = textAt(parameters(A).get(), 0);
    if (auto frame = path ? lookup(entry(A, 0).get()) : nullptr)
        frame->setPreloadJsFile(path);
}

void PGUI::JSWindow_evalJS(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto script = textAt(parameters(A).get(), 0);
    if (frame && script)
        frame->evaluateJavaScript(script);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_evalJSSync(NSArray* A)
{
    auto frame = textAt(A, 0) ? activeLookup(entry(A, 0).get()) : nullptr;
    auto script = textAt(parameters(A).get(), 0);
    if (!frame || frame->kind() == QNDCoreAppFrameKindWeex || !script)
        return resultWithNull();
    // The page's answer would have to come from the main thread, which this call would block.
    if (dsp::isMainThread())
        return resultWithNull();
    auto wait = std::make_shared<EvalWait>();
    dsp::Queue::main().async([frame, script, wait] {
        if (auto value = frame->evaluateJavaScriptValue(*script)) {
            wait->answer(std::move(*value));
            return;
        }
        frame->evaluateJavaScript(
            nsstr(typedScript(*script)), [wait](rt::Ref<NSString> result, rt::Ref<NSError> error) {
                wait->answer(error ? nullptr : unwrapped(result.get()));
            });
    });
    // Never yields while it waits: that would hand the core to whatever else is runnable there, for
    // a whole time slice on a busy machine (milliseconds against a page that answers in
    // microseconds). The semaphore watches for the answer a moment, then sleeps.
    wait->done.wait(std::chrono::seconds(kEvalJSSyncTimeoutSeconds));
    rt::Id value;
    {
        std::lock_guard guard(wait->lock);
        value = wait->value;
    }
    return typedResult(value);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getUrl(NSArray* A)
{
    rt::Id windowID = entry(A, 0);
    if (!windowID)
        return nullptr;
    auto frame = lookup(windowID.get());
    auto href = frame ? frame->currenLocationHref() : nullptr;
    return resultWithString(href ? href.get() : nsstr("").get());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getTitle(NSArray* A)
{
    rt::Id windowID = entry(A, 0);
    if (!windowID)
        return nullptr;
    auto frame = lookup(windowID.get());
    return resultWithString(frame ? frame->docTitle().get() : nullptr);
}

rt::Ref<QNDCoreAppFrame> PGUI::messageTarget(NSString* name) const
{
    auto app = appContext();
    if (!app)
        return nullptr;
    auto target = JSFrameContext();
    if (name && name->length() > 0)
        target = app->appWindow()->getFrameByName(name->utf8());
    return target ? target : app->mainFrame();
}

void PGUI::JSWindow_postMessageToKivNView(NSArray* A)
{
    if (!A || A->count() < 2)
        return;
    auto P = parameters(A);
    if (auto target = messageTarget(textAt(P.get(), 1).get()))
        target->fireWeexMessage(entry(P.get(), 0), JSFrameContext().get());
}

rt::Ref<NSData> PGUI::JSWindow_Sync___callNativeModuleSync(NSArray* A)
{
    if (!A || A->count() < 2)
        return resultWithNull();
    auto P = parameters(A);
    rt::Id data = entry(P.get(), 0);
    auto target = messageTarget(textAt(P.get(), 1).get());
    auto instanceId = target ? target->weexInstanceId() : nullptr;
    if (!data || !instanceId)
        return resultWithNull();
    auto caller = JSFrameContext();
    auto origin = caller ? caller->viewName() : nullptr;
    auto payload = NSDictionary::dictionary({ { nsstr("targetId"), rt::Id(instanceId) },
        { nsstr("data"), data }, { nsstr("originId"), origin ? rt::Id(origin) : rt::Id(nsstr("")) } });
    return moduleResult(QNDCore::callNativeModuleSyncWithPayload(payload.get(), instanceId));
}

void PGUI::JSWindow_test(NSArray* A)
{
    if (auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); }))
        frame->test(entry(parameters(A).get(), 0));
}

void PGUI::JSWindow_overrideUrlLoading(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto app = appContext();
    if (!frame || !app)
        return;
    auto P = parameters(A);
    frame->overrideUrlLoading(dictionaryAt(P.get(), 0));
    // The page a direct start opened gives up its own interception to the window's.
    if (frame->kind() == 1) {
        if (auto direct = app->directPageWebview())
            direct->overrideUrlLoading(nullptr);
    }
    auto callbackId = textAt(P.get(), 1);
    // Without a callback there is nobody to tell; the window's rule still applies.
    if (!callbackId)
        return;
    if (!m_overrideUrlListeners) {
        m_overrideUrlListeners = NSMutableDictionary::dictionary();
        NSNotificationCenter::defaultCenter()->addObserver(this, rt::sel("handleOverrideUrlLoading:"),
            nsstr(QNDCoreAppFrameOverrideUrlLoadingNotificationKey), nullptr);
    }
    m_overrideUrlListeners->setObject(callbackId, frame->frameID());
}

void PGUI::handleOverrideUrlLoading(NSNotification* note)
{
    auto* frame = note ? dynamic_cast<QNDCoreAppFrame*>(note->object().get()) : nullptr;
    if (!frame || !m_overrideUrlListeners)
        return;
    auto callbackId = rt::dynamicCast<NSString>(m_overrideUrlListeners->objectForKey(frame->frameID().get()));
    if (!callbackId)
        return;
    auto info = note->userInfo();
    auto url = info ? rt::dynamicCast<NSString>(info->objectForKey(g_qnd_string_url)) : nullptr;
    toSucessCallback(callbackId,
        NSDictionary::dictionary({ { nsstr(g_qnd_string_url), url ? rt::Id(url) : rt::Id(nsstr("")) } }),
        KeepCallback::Yes);
}

void PGUI::JSWindow_overrideResourceRequest(NSArray* A)
{
    auto frame = windowOfPair(A, [this](rt::Object* id) { return lookup(id); });
    auto app = appContext();
    if (frame && app)
        app->overrideResourceRuleManager()->addRule(entry(parameters(A).get(), 0), frame->frameID());
}

void PGUI::JSWindow_checkRenderedContent(NSArray* A)
{
    auto P = parameters(A);
    auto callbackId = textAt(P.get(), 1);
    auto options = dictionaryAt(P.get(), 2);
    static const rt::Ref<NSDictionary> types
        = NSDictionary::dictionary({ { nsstr(g_qnd_string_top), NSNumber::numberWithInt(0) },
            { nsstr(g_qnd_string_bottom), NSNumber::numberWithInt(1) },
            { nsstr(g_qnd_string_center), NSNumber::numberWithInt(2) } });
    long type = static_cast<long>(PGPluginParamHelper::getEnumValue(
        options ? options->objectForKey(g_qnd_string_type).get() : nullptr, types.get(), 3));
    auto frame = activeLookup(entry(P.get(), 0).get());
    if (!frame) {
        toErrorCallback(callbackId, -99);
        return;
    }
    auto webview = frame->webview();
    auto image = webview ? UIImageJZScreenshot::screenshot(webview.get(), webview->frame()) : nullptr;
    bool white = !image || UIImageJZScreenshot::checkImageIsPureWhite(image.get(), type);
    toSucessCallback(
        callbackId, NSDictionary::dictionary({ { nsstr("rendered"), NSNumber::numberWithBool(!white) } }));
}

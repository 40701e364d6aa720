#include "platform/kivbase/QNDCoreAppFrame.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/runtime/Message.h"

rt::Ref<QNDCoreAppFrame> QNDCoreAppFrame::frameWithID(
    rt::Ref<NSString> frameID, const rt::Ref<QNDCoreAppContext>& app, std::string_view engineClassName)
{
    rt::Class* engineClass = rt::classFromString(engineClassName);
    if (!engineClass || !engineClass->isSubclassOf(H5WEWebEngine::staticClass())) {
        NSLog("QNDCoreAppFrame: no web engine class " + std::string(engineClassName));
        return nullptr;
    }
    auto engine = rt::dynamicCast<H5WEWebEngine>(engineClass->alloc());
    if (!engine)
        return nullptr;
    // An engine class may take its frame rectangle at initialisation; the base needs none.
    if (rt::respondsTo(engine.get(), rt::sel("initWithFrame:withParams:"))) {
        engine = rt::dynamicCast<H5WEWebEngine>(rt::send<rt::Id>(
            engine, rt::sel("initWithFrame:withParams:"), CGRect { {}, { 375, 812 } }, rt::Id()));
        if (!engine)
            return nullptr;
    }
    auto frame = rt::make<QNDCoreAppFrame>();
    frame->m_frameID = std::move(frameID);
    frame->m_webEngine = engine;
    frame->m_appContext = app;
    engine->setDelegate(frame);
    // Every page of the engine gets the page library.
    engine->setJsFramework(QNDCoreAppResource::getJsFramewrokWithKind(1));
    return frame;
}

QNDCoreAppFrame::~QNDCoreAppFrame() = default;

void QNDCoreAppFrame::loadPage(rt::Ref<NSURL> url)
{
    if (!url || m_closed)
        return;
    m_baseURL = url;
    m_loaded = false;
    m_webEngine->loadRequest(url);
}

void QNDCoreAppFrame::evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion)
{
    if (m_closed) {
        if (completion)
            completion(nullptr, NSError::error("QNDCoreAppFrame", -1));
        return;
    }
    m_webEngine->evaluateJavaScript(std::move(script), std::move(completion));
}

rt::Ref<PGPlugin> QNDCoreAppFrame::pluginForFeature(std::string_view feature)
{
    return findPlugin(feature).plugin;
}

QNDCoreAppFrame::PluginLookup QNDCoreAppFrame::findPlugin(std::string_view feature)
{
    auto notFound = [&] {
        return PluginLookup { nullptr, PGCallFailure::FeatureNotFound,
            "Feature not found: " + std::string(feature) };
    };
    if (m_closed)
        return notFound();
    if (auto found = m_plugins.find(feature); found != m_plugins.end())
        return { found->second };
    auto app = appContext();
    if (!app)
        return notFound();
    auto className = app->pluginClassForFeature(feature);
    if (!className)
        return notFound();
    auto noPlugin = [&](const char* why) {
        return PluginLookup { nullptr, PGCallFailure::NoPlugin,
            "Feature " + std::string(feature) + " names the class " + *className + ", which " + why };
    };
    rt::Class* cls = rt::classFromString(*className);
    if (!cls)
        return noPlugin("is missing");
    if (!cls->isSubclassOf(PGPlugin::staticClass())) {
        auto lookup = noPlugin("is no plug-in");
        NSLog("QNDCoreAppFrame: " + lookup.failure);
        return lookup;
    }
    auto made = cls->alloc();
    auto plugin = rt::dynamicCast<PGPlugin>(
        rt::send<rt::Id>(made, rt::sel("initWithWebView:withAppContxt:"), this, app.get()));
    if (!plugin)
        return noPlugin("made no plug-in");
    m_plugins.emplace(std::string(feature), plugin);
    return { plugin };
}

std::vector<rt::Ref<PGPlugin>> QNDCoreAppFrame::plugins() const
{
    std::vector<rt::Ref<PGPlugin>> out;
    for (auto& [name, plugin] : m_plugins)
        out.push_back(plugin);
    return out;
}

std::vector<QNDCoreAppFrame::Message> QNDCoreAppFrame::parseMessages(std::string_view text, bool allowBatch)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(text);
    if (!parsed.ok())
        return {};
    auto array = rt::dynamicCast<NSArray>(parsed.value());
    if (!array)
        return {};
    auto one = [](const NSArray& items) -> std::optional<Message> {
        if (items.count() != 3)
            return std::nullopt;
        auto feature = rt::dynamicCast<NSString>(items.items()[0]);
        auto method = rt::dynamicCast<NSString>(items.items()[1]);
        auto arguments = rt::dynamicCast<NSArray>(items.items()[2]);
        if (!feature || !method || !arguments || !feature->length() || !method->length())
            return std::nullopt;
        return Message { feature, method, arguments };
    };
    std::vector<Message> out;
    bool isBatch = allowBatch && array->count() > 0 && rt::dynamicCast<NSArray>(array->items()[0]);
    if (isBatch) {
        for (auto& item : array->items()) {
            auto inner = rt::dynamicCast<NSArray>(item);
            if (auto message = inner ? one(*inner) : std::nullopt)
                out.push_back(*message);
        }
    } else if (auto message = one(*array)) {
        out.push_back(*message);
    }
    return out;
}

void QNDCoreAppFrame::handleScriptMessage(std::string_view text)
{
    auto messages = parseMessages(text, true);
    if (messages.empty()) {
        NSLog("QNDCoreAppFrame: dropped a malformed script message");
        return;
    }
    for (auto& message : messages) {
        auto method = PGMethod::method(message.feature, message.method, message.arguments, m_frameID);
        auto lookup = findPlugin(message.feature->utf8());
        if (!lookup.plugin) {
            H5KUIUserTip::showFeatureNotFound(message.feature);
            answerCallFailure(this, *method, lookup.code, lookup.failure);
            continue;
        }
        if (!lookup.plugin->execMethod(method)) {
            NSLog("QNDCoreAppFrame: " + message.feature->utf8() + " has no method " + message.method->utf8());
            answerCallFailure(this, *method, PGCallFailure::MethodNotFound,
                "Method not found: " + message.feature->utf8() + "." + message.method->utf8());
        }
    }
}

rt::Ref<NSData> QNDCoreAppFrame::handleSyncScriptMessage(std::string_view text)
{
    auto messages = parseMessages(text, false);
    if (messages.size() != 1) {
        NSLog("QNDCoreAppFrame: dropped a malformed synchronous script message");
        return nullptr;
    }
    auto& message = messages.front();
    auto plugin = pluginForFeature(message.feature->utf8());
    if (!plugin) {
        H5KUIUserTip::showFeatureNotFound(message.feature);
        return nullptr;
    }
    return plugin->syncExecMethod(
        PGMethod::method(message.feature, message.method, message.arguments, m_frameID));
}

void QNDCoreAppFrame::deliverAnswer(
    const std::string& callbackId, std::string resultJSON, AnswerDelivery delivery)
{
    deliverAnswer(callbackId, PageAnswer::of(std::move(resultJSON)), delivery);
}

void QNDCoreAppFrame::deliverAnswer(const std::string& callbackId, PageAnswer answer, AnswerDelivery delivery)
{
    rt::Ref<QNDCoreAppFrame> self(this);
    auto deliver = [self, callbackId](PageAnswer& answer) {
        if (self->m_closed || self->m_webEngine->deliverCallback(callbackId, answer))
            return;
        auto idText = NSJSONSerialization::dataWithJSONObject(nsstr(callbackId).get(),
            NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
        if (!idText.ok())
            return;
        self->evaluateJavaScript(
            nsstr("window.vorn && window.vorn.bridge && window.vorn.bridge.callbackFromNative("
                + idText.value() + "," + answer.inlineJSON() + ");"));
    };
    std::shared_ptr<PageAnswer> slot;
    bool now = false;
    {
        std::lock_guard guard(m_answersLock);
        auto waiting = m_latestAnswers.find(callbackId);
        if (waiting != m_latestAnswers.end()) {
            PageAnswer& earlier = *waiting->second;
            if (delivery == AnswerDelivery::Latest && earlier.carriesText == answer.carriesText) {
                // The page has not seen the one before: this one goes in its place, after its text.
                earlier.json = std::move(answer.json);
                earlier.text.insert(earlier.text.end(), std::make_move_iterator(answer.text.begin()),
                    std::make_move_iterator(answer.text.end()));
                return;
            }
            // This answer goes after the one waiting, and no later Latest answer may overtake it.
            m_latestAnswers.erase(waiting);
        } else if (dsp::isMainThread()) {
            now = true;
        }
        if (!now && delivery == AnswerDelivery::Latest) {
            slot = std::make_shared<PageAnswer>(std::move(answer));
            m_latestAnswers.emplace(callbackId, slot);
        }
    }
    if (now) {
        deliver(answer);
        return;
    }
    if (!slot) {
        QNDCore::runInMainThread(
            [deliver, moved = std::make_shared<PageAnswer>(std::move(answer))] { deliver(*moved); });
        return;
    }
    QNDCore::runInMainThread([self, callbackId, slot, deliver] {
        PageAnswer answer;
        {
            std::lock_guard guard(self->m_answersLock);
            answer = std::move(*slot);
            auto mine = self->m_latestAnswers.find(callbackId);
            if (mine != self->m_latestAnswers.end() && mine->second == slot)
                self->m_latestAnswers.erase(mine);
        }
        deliver(answer);
    });
}

void QNDCoreAppFrame::close()
{
    if (m_closed)
        return;
    for (auto& [name, plugin] : m_plugins) {
        if (rt::respondsTo(plugin.get(), rt::sel("onAppFrameWillClose:")))
            rt::send(plugin, rt::sel("onAppFrameWillClose:"), this);
    }
    m_closed = true;
    m_webEngine->close();
    m_webEngine->setDelegate(nullptr);
    m_plugins.clear();
    // Whoever keeps things of this frame (web views handed to other frames' pages) lets them go.
    rt::Ref<QNDCoreAppFrame> self(this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        nsstr(QNDCoreAppFrameDidCloseNotificationKey), self);
}

void QNDCoreAppFrame::webViewEngindeDidStartLoad(H5WEWebEngine*)
{
    m_loaded = false;
}

void QNDCoreAppFrame::webViewEngindeDidFinishLoad(H5WEWebEngine*)
{
    m_loaded = true;
}

void QNDCoreAppFrame::webViewEngindeDidFailLoad(H5WEWebEngine*, NSError* error)
{
    NSLog("QNDCoreAppFrame: page load failed: " + (error ? error->describe() : std::string("(no error)")));
}

void QNDCoreAppFrame::webViewEngindeDidReceiveScriptMessage(H5WEWebEngine*, NSString* message)
{
    if (message)
        handleScriptMessage(message->utf8());
}

rt::Ref<NSData> QNDCoreAppFrame::webViewEngindeDidReceiveSyncScriptMessage(H5WEWebEngine*, NSString* message)
{
    return message ? handleSyncScriptMessage(message->utf8()) : nullptr;
}

void QNDCoreAppFrame::webViewEngindeTitleUpdate(H5WEWebEngine*, NSString* title)
{
    m_title = rt::Ref<NSString>(title);
}

bool QNDCoreAppFrame::webViewEngindeShouldStartLoad(H5WEWebEngine*, NSURL*, long)
{
    return true;
}

void QNDCoreAppWindow::addFrame(rt::Ref<QNDCoreAppFrame> frame)
{
    std::lock_guard guard(m_lock);
    m_frames.push_back(std::move(frame));
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByID(std::string_view frameID) const
{
    std::lock_guard guard(m_lock);
    for (auto& frame : m_frames) {
        if (!frame->isClosed() && frame->frameID() && frame->frameID()->utf8() == frameID)
            return frame;
    }
    return nullptr;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByName(std::string_view name) const
{
    std::lock_guard guard(m_lock);
    for (auto& frame : m_frames) {
        if (!frame->isClosed() && frame->viewName() && frame->viewName()->utf8() == name)
            return frame;
    }
    return nullptr;
}

std::vector<rt::Ref<QNDCoreAppFrame>> QNDCoreAppWindow::allFrames() const
{
    std::lock_guard guard(m_lock);
    return m_frames;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::launchFrame() const
{
    std::lock_guard guard(m_lock);
    return m_frames.empty() ? nullptr : m_frames.front();
}

void QNDCoreAppWindow::closeFrame(const rt::Ref<QNDCoreAppFrame>& frame)
{
    if (!frame)
        return;
    frame->close();
    std::lock_guard guard(m_lock);
    std::erase(m_frames, frame);
}

namespace {
rt::Ref<QNDCoreAppFrame> frameByID(QNDCoreAppWindow* self, NSString* frameID)
{
    return frameID ? self->getFrameByID(frameID->utf8()) : nullptr;
}
void evaluateScript(QNDCoreAppFrame* self, NSString* script)
{
    self->evaluateJavaScript(rt::Ref<NSString>(script));
}
void ignoreEngine(QNDCoreAppFrame*, H5WEWebEngine*) { }
void ignoreEngineObject(QNDCoreAppFrame*, H5WEWebEngine*, rt::Object*) { }
} // namespace

RT_IMPLEMENT(QNDCoreAppFrame)
{
    cls.method<&QNDCoreAppFrame::frameID>("frameID");
    cls.method<&QNDCoreAppFrame::baseURL>("baseURL");
    cls.method<&QNDCoreAppFrame::webEngine>("webEngine");
    cls.method<&evaluateScript>("evaluateJavaScript:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidStartLoad>("webViewEngindeDidStartLoad:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidFinishLoad>("webViewEngindeDidFinishLoad:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidFailLoad>("webViewEnginde:didFailLoadWithError:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidReceiveScriptMessage>(
        "webViewEnginde:didReceiveScriptMessage:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidReceiveSyncScriptMessage>(
        "webViewEnginde:didReceiveSyncScriptMessage:");
    cls.method<&QNDCoreAppFrame::webViewEngindeTitleUpdate>("webViewEnginde:titleUpdate:");
    cls.method<&QNDCoreAppFrame::webViewEngindeShouldStartLoad>(
        "webViewEnginde:shouldStartLoadWithRequest:navigationType:");
    cls.method<&ignoreEngineObject>("webViewEnginde:progressChange:");
    cls.method<&ignoreEngineObject>("webViewEnginde:rendering:");
    cls.method<&ignoreEngine>("webViewEngindeDidDomContentLoaded:");
}

RT_IMPLEMENT(QNDCoreAppWindow)
{
    cls.method<&frameByID>("getFrameByID:");
}

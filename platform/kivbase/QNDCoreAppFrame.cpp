#include "platform/kivbase/QNDCoreAppFrame.h"

#include "platform/base/JSONText.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/kivbase/ScriptMessage.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPage.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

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
    if (auto view = engine->webview()) {
        frame->m_lastSize = view->frame().size; // made at this size: no resize to tell
        frame->setFrame(view->frame());
        frame->addSubview(view);
        frame->placeWebview();
    }
    return frame;
}

QNDCoreAppFrame::QNDCoreAppFrame()
{
    setBackgroundColor(UIColor::whiteColor());
}

QNDCoreAppFrame::~QNDCoreAppFrame() = default;

rt::Ref<NSString> QNDCoreAppFrame::viewName() const
{
    std::lock_guard guard(m_stateLock);
    return m_name;
}

void QNDCoreAppFrame::setViewName(rt::Ref<NSString> name)
{
    std::lock_guard guard(m_stateLock);
    m_name = std::move(name);
}

rt::Ref<NSString> QNDCoreAppFrame::viewUUID() const
{
    std::lock_guard guard(m_stateLock);
    return m_viewUUID;
}

void QNDCoreAppFrame::setViewUUID(rt::Ref<NSString> uuid)
{
    std::lock_guard guard(m_stateLock);
    m_viewUUID = std::move(uuid);
}

rt::Id QNDCoreAppFrame::userData() const
{
    std::lock_guard guard(m_stateLock);
    return m_userData;
}

void QNDCoreAppFrame::setUserData(rt::Id data)
{
    std::lock_guard guard(m_stateLock);
    m_userData = std::move(data);
}

rt::Ref<NSString> QNDCoreAppFrame::opener() const
{
    std::lock_guard guard(m_stateLock);
    return m_opener;
}

void QNDCoreAppFrame::setOpener(rt::Ref<NSString> frameID)
{
    std::lock_guard guard(m_stateLock);
    m_opener = std::move(frameID);
}

rt::Ref<NSString> QNDCoreAppFrame::parent() const
{
    std::lock_guard guard(m_stateLock);
    return m_parent;
}

void QNDCoreAppFrame::setParent(rt::Ref<NSString> frameID)
{
    std::lock_guard guard(m_stateLock);
    m_parent = std::move(frameID);
}

rt::Ref<UIView> QNDCoreAppFrame::webview() const
{
    return m_webEngine ? m_webEngine->webview() : nullptr;
}

rt::Ref<UIView> QNDCoreAppFrame::webviewScrollView() const
{
    return m_webEngine ? m_webEngine->webviewScrollView() : nullptr;
}

bool QNDCoreAppFrame::isClosed() const
{
    std::lock_guard guard(m_stateLock);
    return m_closed;
}

bool QNDCoreAppFrame::isClosing() const
{
    std::lock_guard guard(m_stateLock);
    return m_closing;
}

void QNDCoreAppFrame::setClosing(bool closing)
{
    std::lock_guard guard(m_stateLock);
    m_closing = closing;
}

rt::Ref<NSString> QNDCoreAppFrame::docTitle() const
{
    std::lock_guard guard(m_stateLock);
    return m_title;
}

rt::Ref<NSString> QNDCoreAppFrame::currenLocationHref() const
{
    std::lock_guard guard(m_stateLock);
    return m_href;
}

rt::Ref<NSDictionary> QNDCoreAppFrame::options() const
{
    std::lock_guard guard(m_stateLock);
    return m_options;
}

void QNDCoreAppFrame::setOptions(const NSDictionary* options)
{
    auto copy = options ? rt::Ref<NSDictionary>(options->mutableCopy()) : nullptr;
    auto style = H5WebviewStyle::read(copy.get());
    {
        std::lock_guard guard(m_stateLock);
        m_options = copy;
        m_style = style;
    }
    if (style.background)
        setBackgroundColor(style.background);
    if (style.opacity)
        setAlpha(*style.opacity);
    applyChrome();
}

H5WebviewStyle QNDCoreAppFrame::style() const
{
    std::lock_guard guard(m_stateLock);
    return m_style;
}

void QNDCoreAppFrame::setPreventLayout(bool prevent)
{
    m_preventLayout = prevent;
}

rt::Ref<NSDictionary> QNDCoreAppFrame::bulidJSOption() const
{
    auto current = options();
    return current ? current : NSDictionary::dictionary({});
}

void QNDCoreAppFrame::NWindowShowSetOptionAnimationDestLayoutRect(CGRect container)
{
    UIView::animateWithDuration(m_duration, [this, container] { layoutInContainer(container); });
}

void QNDCoreAppFrame::layoutInContainer(CGRect container)
{
    if (m_preventLayout)
        return;
    setFrame(style().layoutRect(container));
}

CGRect QNDCoreAppFrame::getContentRect() const
{
    auto view = webview();
    return view ? view->frame() : bounds();
}

void QNDCoreAppFrame::placeWebview()
{
    if (m_webEngine && m_webEngine->preventLayout())
        return;
    CGRect page = pageRect();
    page.origin.x += m_pageOffsetX;
    page.origin.y += m_pageOffset;
    if (auto view = webview())
        view->setFrame(page);
    if (m_webEngine)
        m_webEngine->setJzWebFrame(page);
}

void QNDCoreAppFrame::boundsDidChange()
{
    CGSize size = bounds().size;
    if (size.width == m_lastSize.width && size.height == m_lastSize.height)
        return;
    m_lastSize = size;
    layoutChildren();
    auto view = webview();
    CGRect page = view ? view->frame() : bounds();
    post(QNDCoreAppFrameResizeNotificationKey,
        NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithDouble(page.size.width) },
            { nsstr("height"), NSNumber::numberWithDouble(page.size.height) } }));
}

void QNDCoreAppFrame::post(const char* name, rt::Ref<NSDictionary> userInfo)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view(name), rt::Id(this), std::move(userInfo));
}

void QNDCoreAppFrame::loadPage(rt::Ref<NSURL> url)
{
    if (!url || m_closed)
        return;
    willLoad(url);
    if (!WXPage::isBundleURL(url.get())) {
        m_webEngine->loadRequest(url);
        return;
    }
    // A weex bundle runs in a context of its own instead of the web engine; it starts a turn later,
    // as a web page does, so listeners added in this turn see it.
    auto app = appContext();
    m_kind = QNDCoreAppFrameKindWeex;
    m_weexPage = WXPage::create(url, app && app->appInfo() ? app->appInfo()->appID()->utf8() : std::string());
    m_weexInstanceId = nsstr(m_weexPage->instanceId());
    attachWeexRootView();
    dsp::Queue::main().async(
        [self = rt::Weak<QNDCoreAppFrame>(this), weak = std::weak_ptr<WXPage>(m_weexPage)] {
            auto frame = self.lock();
            auto page = weak.lock();
            if (frame && page)
                frame->runWeexPage(page);
        });
}

void QNDCoreAppFrame::deferLoad(rt::Ref<NSURL> url)
{
    if (!url || m_closed)
        return;
    m_deferredURL = url;
    std::lock_guard guard(m_stateLock);
    m_href = nsstr(url->absoluteString());
}

void QNDCoreAppFrame::didShow()
{
    if (!m_deferredURL || m_closed)
        return;
    QNDCore::delayInNextRunLoop([self = rt::Weak<QNDCoreAppFrame>(this), url = m_deferredURL] {
        auto frame = self.lock();
        // Shown twice in one turn, or loaded since: the page is on its way already.
        if (frame && frame->m_deferredURL == url)
            frame->loadPage(url);
    });
}

void QNDCoreAppFrame::runWeexPage(const std::shared_ptr<WXPage>& page)
{
    // Another load since, or a close, has taken the page away.
    if (m_closed || page != m_weexPage)
        return;
    m_loaded = false;
    post(QNDCoreAppFrameWillLoadNotificationKey);
    if (!page->run()) {
        if (!m_closed && page == m_weexPage)
            post(QNDCoreAppFrameLoadFailedNotificationKey);
        return;
    }
    // The bundle itself may have loaded something else or closed its window.
    if (m_closed || page != m_weexPage)
        return;
    m_loaded = true;
    post(QNDCoreAppFrameDidLoadNotificationKey);
    m_keyEvents->handleWebviewLoaded();
}

void QNDCoreAppFrame::attachWeexRootView()
{
    auto view = webview();
    if (!m_weexPage || !view)
        return;
    auto root = m_weexPage->instance()->componentManager()->rootView();
    root->setFrame(view->bounds());
    view->addSubview(root);
}

void QNDCoreAppFrame::willLoad(const rt::Ref<NSURL>& address)
{
    // Whatever comes next replaces a weex page the frame was showing.
    if (auto page = std::exchange(m_weexPage, nullptr)) {
        page->close();
        m_kind = QNDCoreAppFrameKindWeb;
        m_weexInstanceId = nullptr;
    }
    m_baseURL = address;
    m_deferredURL = nullptr;
    m_loaded = false;
    std::lock_guard guard(m_stateLock);
    m_href = nsstr(address->absoluteString());
}

void QNDCoreAppFrame::recoveryCrashWebview()
{
    if (m_closed)
        return;
    if (m_baseURL)
        loadPage(m_baseURL);
    post(QNDCoreAppFrameRecoveryEventName);
}

void QNDCoreAppFrame::evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion)
{
    if (m_closed) {
        if (completion)
            completion(nullptr, NSError::error("QNDCoreAppFrame", -1));
        return;
    }
    if (m_weexPage) {
        std::string text = m_weexPage->page().evaluateToText(script ? script->utf8() : std::string());
        if (completion)
            completion(nsstr(text), nullptr);
        return;
    }
    m_webEngine->evaluateJavaScript(std::move(script), std::move(completion));
}

std::optional<rt::Id> QNDCoreAppFrame::evaluateJavaScriptValue(const NSString& script)
{
    if (m_closed)
        return rt::Id();
    if (m_weexPage || !m_webEngine)
        return std::nullopt;
    return m_webEngine->evaluateJavaScriptValue(script);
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
        return { found->second, PGCallFailure::FeatureNotFound, {} };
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
    return { plugin, PGCallFailure::FeatureNotFound, {} };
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
    if (!parsed.ok()) {
        // The page's JSON.stringify writes a lone surrogate of a string as an escape the reader
        // refuses; the call is still meant, so its text reads the replacement character there.
        // Asked only after a failure, so well-formed messages pay nothing for it.
        auto replaced = json::loneSurrogateEscapesReplaced(text);
        if (!replaced)
            return {};
        parsed = NSJSONSerialization::JSONObjectWithData(*replaced);
        if (!parsed.ok())
            return {};
    }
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
                out.push_back(std::move(*message));
        }
    } else if (auto message = one(*array)) {
        out.push_back(std::move(*message));
    }
    return out;
}

namespace {
// The text of an ASCII name: `last` when it holds that name, else a new text, kept in `last`.
const rt::Ref<NSString>& sharedName(rt::Ref<NSString>& last, std::string_view name)
{
    if (!last || last->utf16().size() != name.size()
        || !std::equal(name.begin(), name.end(), last->utf16().begin(), [](char byte, char16_t unit) {
               return static_cast<char16_t>(static_cast<unsigned char>(byte)) == unit;
           }))
        last = nsstr(name);
    return last;
}

// "Method not found: F.M", and what the plug-in advises the page's author to call instead.
std::string methodNotFound(PGPlugin& plugin, const PGMethod& method, PGCallKind kind)
{
    std::string text = "Method not found: " + (method.feature() ? method.feature()->utf8() : std::string())
        + "." + (method.methodName() ? method.methodName()->utf8() : std::string());
    if (std::string advice = plugin.missedCallAdvice(method, kind); !advice.empty())
        text += "; " + advice;
    return text;
}
} // namespace

void QNDCoreAppFrame::rememberCall(const Message& message)
{
    // Enough to find a misplaced callback id among the arguments of the last calls, and no more: a
    // page that sends many or large arguments must not grow this.
    constexpr size_t kCalls = 64, kTexts = 16, kLongestText = 128, kDepth = 3;
    RecentCall call { message.feature->utf8(), message.method->utf8(), {} };
    size_t budget = 64;
    auto walk = [&](auto& self, const rt::Object* value, size_t depth) -> void {
        if (budget == 0 || call.texts.size() >= kTexts)
            return;
        --budget;
        if (auto text = dynamic_cast<const NSString*>(value)) {
            if (text->length() <= kLongestText)
                call.texts.push_back(text->utf8());
        } else if (auto array = dynamic_cast<const NSArray*>(value); array && depth < kDepth) {
            for (size_t i = 0; i < array->count() && budget > 0; ++i)
                self(self, array->items()[i].get(), depth + 1);
        } else if (auto dictionary = dynamic_cast<const NSDictionary*>(value); dictionary && depth < kDepth) {
            auto keys = dictionary->allKeys();
            for (size_t i = 0; i < keys->count() && budget > 0; ++i)
                self(self, dictionary->objectForKey(keys->items()[i].get()).get(), depth + 1);
        }
    };
    walk(walk, message.arguments.get(), 0);
    if (m_recentCalls.size() == kCalls)
        m_recentCalls.pop_front();
    m_recentCalls.push_back(std::move(call));
}

void QNDCoreAppFrame::noteAnswerToNoCallback(const std::string& callbackId, std::string_view answerJSON)
{
    std::string from = "a call not known";
    for (auto call = m_recentCalls.rbegin(); call != m_recentCalls.rend(); ++call) {
        if (std::find(call->texts.begin(), call->texts.end(), callbackId) != call->texts.end()) {
            from = call->feature + "." + call->method;
            break;
        }
    }
    std::string note = "answered a callback the page never made: " + from + " (callback " + callbackId
        + ", frame " + (m_frameID ? m_frameID->utf8() : std::string()) + ")";
    // A failure is what the page most needs to hear, and the one thing it will not.
    devlog::note(note + failurePartOf(answerJSON));
}

void QNDCoreAppFrame::handleScriptMessage(std::string_view text)
{
    auto messages = parseMessages(text, true);
    if (messages.empty()) {
        NSLog("QNDCoreAppFrame: dropped a malformed script message");
        return;
    }
    for (auto& message : messages) {
        rememberCall(message);
        auto method = PGMethod::method(message.feature, message.method, message.arguments, m_frameID);
        auto lookup = findPlugin(message.feature->utf8());
        if (!lookup.plugin) {
            H5KUIUserTip::showFeatureNotFound(message.feature);
            answerCallFailure(this, *method, lookup.code, lookup.failure);
            continue;
        }
        PGRunningCall running(*method);
        if (!lookup.plugin->execMethod(method)) {
            NSLog("QNDCoreAppFrame: " + message.feature->utf8() + " has no method " + message.method->utf8());
            answerCallFailure(this, *method, PGCallFailure::MethodNotFound,
                methodNotFound(*lookup.plugin, *method, PGCallKind::Async));
        }
    }
}

rt::Ref<NSData> QNDCoreAppFrame::handleSyncScriptMessage(std::string_view text)
{
    // The usual message is read straight into its parts; anything else as a general document.
    std::optional<Message> read;
    std::string featureName;
    if (auto parts = readUsualScriptMessage(text, &m_lastSyncArguments)) {
        read = Message { sharedName(m_lastSyncFeature, parts->feature),
            sharedName(m_lastSyncMethod, parts->method), std::move(parts->arguments) };
        featureName = parts->feature;
    } else if (auto messages = parseMessages(text, false); messages.size() == 1) {
        read = std::move(messages.front());
        featureName = read->feature->utf8();
    }
    if (!read) {
        NSLog("QNDCoreAppFrame: dropped a malformed synchronous script message");
        return nullptr;
    }
    auto& message = *read;
    // What exec answers as a failure, execSync can only leave undefined: the person running the
    // program is told instead.
    auto undefinedBecause = [&](const std::string& why) {
        devlog::note("execSync of " + message.feature->utf8() + "." + message.method->utf8()
            + " answered undefined: " + why);
    };
    auto lookup = findPlugin(featureName);
    if (!lookup.plugin) {
        H5KUIUserTip::showFeatureNotFound(message.feature);
        undefinedBecause(lookup.failure);
        return nullptr;
    }
    auto method = PGMethod::method(message.feature, message.method, message.arguments, m_frameID);
    auto data = lookup.plugin->syncExecMethod(method);
    // Asked only when there is nothing to return, so a call that answers pays nothing for it.
    if (!data && !lookup.plugin->reachesMethod(*method, PGCallKind::Sync))
        undefinedBecause(methodNotFound(*lookup.plugin, *method, PGCallKind::Sync));
    return data;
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
        if (self->m_closed)
            return;
        switch (self->m_webEngine->deliverCallback(callbackId, answer)) {
        case H5WEWebEngine::CallbackDelivery::Taken:
            return;
        case H5WEWebEngine::CallbackDelivery::NoSuchCallback:
            self->noteAnswerToNoCallback(callbackId, answer.json);
            return;
        case H5WEWebEngine::CallbackDelivery::NotHandedOver:
            break;
        }
        auto idText = NSJSONSerialization::dataWithJSONObject(nsstr(callbackId).get(),
            NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
        if (!idText.ok())
            return;
        self->evaluateJavaScript(
            nsstr("window.vorn && window.vorn.bridge && window.vorn.bridge.callbackFromNative("
                + idText.value() + "," + answer.inlineJSON() + ");"),
            [self, callbackId, json = answer.json](rt::Ref<NSString> result, rt::Ref<NSError>) {
                if (result && result->utf8() == "false")
                    self->noteAnswerToNoCallback(callbackId, json);
            });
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
    tellPlugins(PGPluginFrameHookWillClose);
    unhostNativeViews();
    m_deferredURL = nullptr;
    {
        std::lock_guard guard(m_stateLock);
        m_closed = true;
        m_closing = false;
    }
    if (auto page = std::exchange(m_weexPage, nullptr))
        page->close();
    m_webEngine->close();
    m_webEngine->setDelegate(nullptr);
    m_plugins.clear();
}

void QNDCoreAppFrame::webViewEngindeDidStartLoad(H5WEWebEngine*)
{
    m_loaded = false;
    post(QNDCoreAppFrameWillLoadNotificationKey);
}

void QNDCoreAppFrame::webViewEngindeDidFinishLoad(H5WEWebEngine* engine)
{
    m_loaded = true;
    if (auto url = engine ? engine->pageurl() : nullptr) {
        std::lock_guard guard(m_stateLock);
        m_href = url;
    }
    post(QNDCoreAppFrameDidLoadNotificationKey);
    m_keyEvents->handleWebviewLoaded();
}

void QNDCoreAppFrame::webViewEngindeDidFailLoad(H5WEWebEngine*, NSError* error)
{
    NSLog("QNDCoreAppFrame: page load failed: " + (error ? error->describe() : std::string("(no error)")));
    post(QNDCoreAppFrameLoadFailedNotificationKey);
}

void QNDCoreAppFrame::webViewEngindeProgressChange(H5WEWebEngine*, rt::Object* progress)
{
    auto* number = dynamic_cast<NSNumber*>(progress);
    if (!number)
        return;
    post(QNDCoreAppFrameProgressChangeNotificationKey,
        NSDictionary::dictionary(
            { { nsstr("progress"), NSNumber::numberWithDouble(number->doubleValue()) } }));
}

void QNDCoreAppFrame::webViewEngindeRendering(H5WEWebEngine*, rt::Object*)
{
    post(QNDCoreAppFrameRenderingNotificationKey);
}

void QNDCoreAppFrame::webViewEngindeDidDomContentLoaded(H5WEWebEngine*)
{
    post(QNDCoreAppFrameRenderedNotificationKey);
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
    {
        std::lock_guard guard(m_stateLock);
        m_title = rt::Ref<NSString>(title);
    }
    if (m_titleBar && title)
        m_titleBar->setPageTitle(title->utf8());
    post(QNDCoreAppFrameTitleUpdaedNotificationKey);
}

bool QNDCoreAppFrame::webViewEngindeShouldStartLoad(H5WEWebEngine*, NSURL* url, long)
{
    if (!interceptsURL(url))
        return true;
    post(QNDCoreAppFrameOverrideUrlLoadingNotificationKey,
        NSDictionary::dictionary({ { nsstr(g_qnd_string_url), nsstr(url->absoluteString()) } }));
    return false;
}

namespace {
void evaluateScript(QNDCoreAppFrame* self, NSString* script)
{
    self->evaluateJavaScript(rt::Ref<NSString>(script));
}
} // namespace

namespace frameglue {
bool removedNViewById(QNDCoreAppFrame* self, NSString* key)
{
    return key && self->removedNViewById(key->utf8());
}
void beginPull(QNDCoreAppFrame* self, rt::Object*)
{
    self->beginPullToRefresh();
}
void endPull(QNDCoreAppFrame* self, rt::Object*)
{
    self->endPullToRefresh();
}
} // namespace frameglue

RT_IMPLEMENT(QNDCoreAppFrame)
{
    cls.method<&QNDCoreAppFrame::viewName>("viewName");
    cls.method<&QNDCoreAppFrame::viewUUID>("viewUUID");
    cls.method<&QNDCoreAppFrame::userData>("userData");
    cls.method<&QNDCoreAppFrame::setUserData>("setUserData:");
    cls.method<&QNDCoreAppFrame::callBackHash>("callBackHash");
    cls.method<&QNDCoreAppFrame::kind>("kind");
    cls.method<&QNDCoreAppFrame::belongTo>("belongTo");
    cls.method<&QNDCoreAppFrame::opener>("opener");
    cls.method<&QNDCoreAppFrame::parent>("parent");
    cls.method<&QNDCoreAppFrame::options>("options");
    cls.method<&QNDCoreAppFrame::setOptions>("setOptions:");
    cls.method<&QNDCoreAppFrame::duration>("duration");
    cls.method<&QNDCoreAppFrame::delayShowFrame>("delayShowFrame");
    cls.method<&QNDCoreAppFrame::setPreventLayout>("setPreventLayout:");
    cls.method<&QNDCoreAppFrame::docTitle>("docTitle");
    cls.method<&QNDCoreAppFrame::currenLocationHref>("currenLocationHref");
    cls.method<&QNDCoreAppFrame::weexInstanceId>("weexInstanceId");
    cls.method<&QNDCoreAppFrame::isLoaded>("isLoaded");
    cls.method<&QNDCoreAppFrame::keyEventDelegate>("keyEventDelegate");
    cls.method<&QNDCoreAppFrame::getContentRect>("getContentRect");
    cls.method<&QNDCoreAppFrame::webviewScrollView>("webviewScrollView");
    cls.method<&QNDCoreAppFrame::isTitleNViewAppendStatusbarHeight>("isTitleNViewAppendStatusbarHeight");
    cls.method<&QNDCoreAppFrame::setNViewSuperView>("setNViewSuperView:replace:");
    cls.method<&QNDCoreAppFrame::appendNView>("appendNView:forKey:");
    cls.method<&frameglue::removedNViewById>("removedNViewById:");
    cls.method<&QNDCoreAppFrame::removedNView>("removedNView:");
    cls.method<&QNDCoreAppFrame::allSubNViews>("allSubNViews");
    cls.method<&QNDCoreAppFrame::children>("children:");
    cls.method<&QNDCoreAppFrame::layoutNView>("layoutNView:");
    cls.method<&QNDCoreAppFrame::appendFllowNView>("appendFllowNView:");
    cls.method<&QNDCoreAppFrame::layoutChildren>("layoutChildren");
    cls.method<&QNDCoreAppFrame::layoutApplyOptions>("layoutApplyOptions");
    cls.method<&QNDCoreAppFrame::setBounce>("setBounce:");
    cls.method<&QNDCoreAppFrame::resetBounce>("resetBounce");
    cls.method<&QNDCoreAppFrame::setPullToRefresh>("setPullToRefresh:");
    cls.method<&frameglue::beginPull>("beginPullToRefresh:");
    cls.method<&frameglue::endPull>("endPullToRefresh:");
    cls.method<&QNDCoreAppFrame::setTitleNViewButtonBadge>("setTitleNViewButtonBadge:");
    cls.method<&QNDCoreAppFrame::removeTitleNViewButtonBadge>("removeTitleNViewButtonBadge:");
    cls.method<&QNDCoreAppFrame::showTitleNViewButtonRedDot>("showTitleNViewButtonRedDot:");
    cls.method<&QNDCoreAppFrame::hideTitleNViewButtonRedDot>("hideTitleNViewButtonRedDot:");
    cls.method<&QNDCoreAppFrame::setTitleNViewButtonStyle>("setTitleNViewButtonStyle:");
    cls.method<&QNDCoreAppFrame::setTitleNViewSearchInputFocus>("setTitleNViewSearchInputFocus:");
    cls.method<&QNDCoreAppFrame::setTitleNViewSearchInputText>("setTitleNViewSearchInputText:");
    cls.method<&QNDCoreAppFrame::getTitleNViewSearchInputText>("getTitleNViewSearchInputText:");
    cls.method<&QNDCoreAppFrame::pagePanned>("pagePanned:");
    cls.method<&QNDCoreAppFrame::popPanned>("popPanned:");
    cls.method<&QNDCoreAppFrame::maskTapped>("maskTapped:");
    cls.method<&QNDCoreAppFrame::recoveryCrashWebview>("recoveryCrashWebview");
    cls.method<rt::overload<void(rt::Ref<NSString>, rt::Ref<NSURL>, rt::Ref<NSDictionary>)>(
        &QNDCoreAppFrame::loadPage)>("loadPage:withBaseURL:additionalHttpHeaders:");
    cls.method<&QNDCoreAppFrame::loadData>("loadData:MIMEType:textEncodingName:baseURL:");
    cls.method<&QNDCoreAppFrame::rebulidWebViewWithOptions>("rebulidWebViewWithOptions:");
    cls.method<&QNDCoreAppFrame::setCssText>("setCssText:");
    cls.method<&QNDCoreAppFrame::setCssFile>("setCssFile:");
    cls.method<&QNDCoreAppFrame::setPreloadJsFile>("setPreloadJsFile:");
    cls.method<&QNDCoreAppFrame::appendPreloadJsFile>("appendPreloadJsFile:");
    cls.method<&QNDCoreAppFrame::overrideUrlLoading>("overrideUrlLoading:");
    cls.method<&QNDCoreAppFrame::test>("test:");
    cls.method<&QNDCoreAppFrame::fireWeexMessage>("fireWeexMessage:fromAppFrame:");
    cls.method<&QNDCoreAppFrame::updateSubNViews>("updateSubNViews:");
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
    cls.method<&QNDCoreAppFrame::webViewEngindeProgressChange>("webViewEnginde:progressChange:");
    cls.method<&QNDCoreAppFrame::webViewEngindeRendering>("webViewEnginde:rendering:");
    cls.method<&QNDCoreAppFrame::webViewEngindeDidDomContentLoaded>("webViewEngindeDidDomContentLoaded:");
}

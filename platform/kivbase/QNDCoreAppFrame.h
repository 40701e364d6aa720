// A web-view frame: one page with its web engine, its base URL and the plug-in objects that serve
// its scripts (one per feature, made on first use by class name). The frame is its engine's
// delegate: script messages arrive here and are routed to plug-in methods; answers go back into
// the page by callback id.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/kivbase/PGMethod.h"
#include "platform/kivbase/PageAnswer.h"
#include "platform/runtime/Declare.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PGPlugin;
class QNDCoreAppContext;

// Posted (on the closing thread, the frame as its object) once a frame has closed.
inline constexpr const char* QNDCoreAppFrameDidCloseNotificationKey
    = "QNDCoreAppFrameDidCloseNotificationKey";

// How an answer reaches the page. Each: every answer is delivered. Latest: a progress answer that
// may stand in for an earlier Latest answer to its callback id that the page has not seen yet: its
// record takes that one's place and, for text answers, its text follows that one's text. A page
// that is still busy with earlier answers so gets one answer where several came.
enum class AnswerDelivery { Each, Latest };

class QNDCoreAppFrame final : public rt::Object {
    RT_CLASS(QNDCoreAppFrame, rt::Object)
public:
    QNDCoreAppFrame() = default;
    ~QNDCoreAppFrame() override;

    // A frame of the application with its own web engine (made by class name; nothing when the class
    // is missing or is no web engine).
    static rt::Ref<QNDCoreAppFrame> frameWithID(
        rt::Ref<NSString> frameID, const rt::Ref<QNDCoreAppContext>& app, std::string_view engineClassName);

    const rt::Ref<NSString>& frameID() const { return m_frameID; }
    const rt::Ref<NSString>& viewName() const { return m_name; }
    void setViewName(rt::Ref<NSString> name) { m_name = std::move(name); }
    const rt::Ref<NSURL>& baseURL() const { return m_baseURL; }
    const rt::Ref<H5WEWebEngine>& webEngine() const { return m_webEngine; }
    rt::Ref<QNDCoreAppContext> appContext() const { return m_appContext.lock(); }
    const rt::Ref<NSMutableDictionary>& callBackHash() const { return m_callBackHash; }
    bool isLoaded() const { return m_loaded; }
    bool isClosed() const { return m_closed; }
    const rt::Ref<NSString>& docTitle() const { return m_title; }

    // Loads a page; its URL becomes the base URL against which page paths resolve.
    void loadPage(rt::Ref<NSURL> url);
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion = nullptr);

    // The plug-in object of a feature in this frame, made on first use; nothing when the feature
    // list does not name it or its class is missing or is no plug-in.
    rt::Ref<PGPlugin> pluginForFeature(std::string_view feature);
    // The same, or why there is none: the failure a call to the feature is answered with.
    struct PluginLookup {
        rt::Ref<PGPlugin> plugin;
        PGCallFailure code { PGCallFailure::FeatureNotFound };
        std::string failure;
    };
    PluginLookup findPlugin(std::string_view feature);
    std::vector<rt::Ref<PGPlugin>> plugins() const;

    // Routes one message text (or a batch) from the page; asynchronous messages only.
    void handleScriptMessage(std::string_view text);
    // Routes one synchronous message; the plug-in's result data, or nothing.
    rt::Ref<NSData> handleSyncScriptMessage(std::string_view text);
    // Delivers an answer to the page's callback id. Safe from any thread: the page is reached on
    // the main thread, answers to one callback id in the order they were given. A Latest answer
    // joins a Latest answer of the same kind (text or not) to the same callback id that has not
    // reached the page yet, in its place.
    void deliverAnswer(
        const std::string& callbackId, PageAnswer answer, AnswerDelivery = AnswerDelivery::Each);
    // An answer that is the JSON text of a plug-in result.
    void deliverAnswer(
        const std::string& callbackId, std::string resultJSON, AnswerDelivery = AnswerDelivery::Each);

    // Tells every plug-in that the frame closes, closes the engine and drops the plug-ins.
    void close();

    // Delegate messages of the web engine.
    void webViewEngindeDidStartLoad(H5WEWebEngine*);
    void webViewEngindeDidFinishLoad(H5WEWebEngine*);
    void webViewEngindeDidFailLoad(H5WEWebEngine*, NSError*);
    void webViewEngindeDidReceiveScriptMessage(H5WEWebEngine*, NSString*);
    rt::Ref<NSData> webViewEngindeDidReceiveSyncScriptMessage(H5WEWebEngine*, NSString*);
    void webViewEngindeTitleUpdate(H5WEWebEngine*, NSString*);
    bool webViewEngindeShouldStartLoad(H5WEWebEngine*, NSURL*, long navigationType);

private:
    struct Message {
        rt::Ref<NSString> feature;
        rt::Ref<NSString> method;
        rt::Ref<NSArray> arguments;
    };
    // Nothing for a text that is not a well-formed message.
    static std::vector<Message> parseMessages(std::string_view text, bool allowBatch);

    rt::Ref<NSString> m_frameID;
    rt::Ref<NSString> m_name;
    rt::Ref<NSURL> m_baseURL;
    rt::Ref<H5WEWebEngine> m_webEngine;
    rt::Weak<QNDCoreAppContext> m_appContext;
    rt::Ref<NSMutableDictionary> m_callBackHash { NSMutableDictionary::dictionary() };
    std::map<std::string, rt::Ref<PGPlugin>, std::less<>> m_plugins;
    rt::Ref<NSString> m_title;
    bool m_loaded { false };
    bool m_closed { false };
    // Latest answers on their way to the page, by callback id.
    std::mutex m_answersLock;
    std::map<std::string, std::shared_ptr<PageAnswer>, std::less<>> m_latestAnswers;
};

// The application's window manager: its frames, by id and name.
class QNDCoreAppWindow final : public rt::Object {
    RT_CLASS(QNDCoreAppWindow, rt::Object)
public:
    QNDCoreAppWindow() = default;
    void addFrame(rt::Ref<QNDCoreAppFrame>);
    // Nothing for an unknown id and for a closed frame.
    rt::Ref<QNDCoreAppFrame> getFrameByID(std::string_view frameID) const;
    rt::Ref<QNDCoreAppFrame> getFrameByName(std::string_view name) const;
    std::vector<rt::Ref<QNDCoreAppFrame>> allFrames() const;
    rt::Ref<QNDCoreAppFrame> launchFrame() const;
    // Closes the frame and forgets it.
    void closeFrame(const rt::Ref<QNDCoreAppFrame>&);

private:
    mutable std::mutex m_lock;
    std::vector<rt::Ref<QNDCoreAppFrame>> m_frames;
};

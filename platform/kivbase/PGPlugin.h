// The base of every plug-in: made per feature and frame by class name, it receives script method M
// as the plug-in method "M:" with a PGMethod, and answers scripts by callback id (asynchronous
// methods) or with result data (synchronous methods).
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/PGMethod.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <string_view>

// Frame hooks: a plug-in that answers one of these selectors hears it with the frame
// (QNDCoreAppFrame*). A frame tells its own plug-ins and the plug-ins that provided the native
// views it hosts (each once; QNDCoreAppFrame::tellPlugins), so a plug-in hears of the frames where
// its views are as well as of its own. Hidden and show come right after the window manager posts
// the frame's hide or show, so they follow the frame's latest request; will-close comes when the
// close is done, before the frame lets go of its native views.
inline constexpr std::string_view PGPluginFrameHookWillClose = "onAppFrameWillClose:";
inline constexpr std::string_view PGPluginFrameHookDidHidden = "onAppFrameDidHidden:";
inline constexpr std::string_view PGPluginFrameHookDidShow = "onAppFrameDidShow:";

enum class KeepCallback : bool { No = false, Yes = true };
// How a page called: through exec or send (answered later, if at all) or through execSync.
enum class PGCallKind : bool { Async, Sync };

class PGPlugin : public rt::Object {
    RT_CLASS(PGPlugin, rt::Object)
public:
    PGPlugin() = default;

    // initWithWebView:withAppContxt:; subclasses that override it call this first.
    virtual rt::Ref<PGPlugin> initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app);

    rt::Ref<QNDCoreAppFrame> JSFrameContext() const { return m_frame.lock(); }
    void setJSFrameContext(QNDCoreAppFrame* frame) { m_frame = rt::Ref<QNDCoreAppFrame>(frame); }
    rt::Ref<QNDCoreAppContext> appContext() const { return m_app.lock(); }
    void setAppContext(QNDCoreAppContext* app) { m_app = rt::Ref<QNDCoreAppContext>(app); }

    // Calls the method "M:" for script method M; false when the plug-in has no such method. A
    // method that raises is answered with PGCallFailure::MethodRaised.
    virtual bool execMethod(const rt::Ref<PGMethod>&);
    // Calls the method "M:" and answers its result data; nothing when there is no such method or
    // it returns no data.
    virtual rt::Ref<NSData> syncExecMethod(const rt::Ref<PGMethod>&);
    // Whether a call of that kind reaches a method of the plug-in (execMethod answers true for it).
    virtual bool reachesMethod(const PGMethod&, PGCallKind);
    // For the page's author, when a call reaches no method: what to call instead ("" when nothing
    // is known). Here: a method whose name differs only in letter case.
    virtual std::string missedCallAdvice(const PGMethod&, PGCallKind);

    // Answers in the calling frame (any thread).
    void toCallback(const rt::Ref<NSString>& callbackId, std::string resultJSON);
    void toCallback(const rt::Ref<NSString>& callbackId, std::string resultJSON, QNDCoreAppFrame* inWebview,
        AnswerDelivery = AnswerDelivery::Each);
    // A progress answer that may stand in for earlier ones the page has not seen (see AnswerDelivery).
    void toLatestCallback(const rt::Ref<NSString>& callbackId, PageAnswer answer);
    void toCallback(const rt::Ref<NSString>& callbackId, const rt::Ref<QNDPluginResult>& result);
    void toSucessCallback(
        const rt::Ref<NSString>& callbackId, rt::Ref<NSDictionary> json, KeepCallback = KeepCallback::No);
    void toSucessCallback(const rt::Ref<NSString>& callbackId, QNDCoreAppFrame* inWebview,
        rt::Ref<NSDictionary> json, KeepCallback);
    void toSucessCallbackWithString(
        const rt::Ref<NSString>& callbackId, rt::Ref<NSString> text, KeepCallback = KeepCallback::No);
    void toSucessCallbackWithInt(
        const rt::Ref<NSString>& callbackId, long long value, KeepCallback = KeepCallback::No);
    void toSucessCallbackWithArray(
        const rt::Ref<NSString>& callbackId, rt::Ref<NSArray> array, KeepCallback = KeepCallback::No);
    void toErrorCallback(const rt::Ref<NSString>& callbackId, long long code);
    void toErrorCallback(const rt::Ref<NSString>& callbackId, long long code, rt::Ref<NSString> message,
        KeepCallback = KeepCallback::No);
    void toErrorCallback(const rt::Ref<NSString>& callbackId, const NSError* error);

    // For a call that does nothing because an argument is missing or of the wrong kind. Its failure
    // {code, fault} goes to `callbackId` when that is a text, else to the page's callback id among
    // `arguments` (the last, else the first: where a call that left out an argument has it); with
    // none, one line on standard error names the call (`call`, such as "Audio.RecorderExecMethod
    // record"), the fault (such as "the recorder id is missing or not a text") and that nothing
    // was done.
    void answerBadArgument(std::string_view call, const NSArray* arguments, const rt::Id& callbackId,
        long long code, std::string fault);
    // A call that left out an argument before its callback id at `index` (no text stands there, and
    // the page's callback id stands at the end or the start of `arguments`) is answered with
    // {code, "an argument is missing: ..."}: true then, false for any other call.
    bool answerLeftOutArgument(std::string_view call, const NSArray* arguments, size_t index, long long code);

    // The text of an error code; plug-ins override it for their own codes (through JZLocalizable).
    virtual rt::Ref<NSString> errorMsgWithCode(long long code);

    // Synchronous result data, decoded by the page library.
    static rt::Ref<NSData> resultWithBool(bool);
    static rt::Ref<NSData> resultWithInt(long long);
    static rt::Ref<NSData> resultWithDouble(double);
    static rt::Ref<NSData> resultWithNubmer(const NSNumber*);
    static rt::Ref<NSData> resultWithString(const NSString*);
    static rt::Ref<NSData> resultWithJSON(const rt::Object* dictionary);
    static rt::Ref<NSData> resultWithArray(const NSArray*);
    static rt::Ref<NSData> resultWithNull();
    static rt::Ref<NSData> resultWithUndefined();

    // Whether the plug-in's class has `selector`, as respondsTo answers, found once for the class
    // and set of methods last asked on this thread.
    bool respondsToScriptSelector(rt::SEL selector) const;

private:
    // The method "M:" a script's call of M reaches; nothing when there is none.
    rt::SEL scriptSelector(const PGMethod*);
    void toCallback(
        const rt::Ref<NSString>& callbackId, PageAnswer answer, QNDCoreAppFrame* inWebview, AnswerDelivery);

    rt::Weak<QNDCoreAppFrame> m_frame;
    rt::Weak<QNDCoreAppContext> m_app;
};

// Marks the asynchronous call whose plug-in method runs on this thread for as long as it lives. An
// answer the method sends without a callback id (the id it looks for is missing, as when a call
// leaves out an argument before a last callback id) goes to the page's own callback id among the
// call's arguments instead; a failure that finds none is named on standard error, so that a call
// is never left without a word.
class PGRunningCall final {
public:
    explicit PGRunningCall(const PGMethod& method);
    ~PGRunningCall();
    PGRunningCall(const PGRunningCall&) = delete;
    PGRunningCall& operator=(const PGRunningCall&) = delete;

private:
    const PGMethod* m_outer;
};

// Whether a text is a callback id the page library made ("vorn_cb_" and a number).
bool isPageCallbackId(const NSString* text);

// The callback id the page library made that ends `arguments`, else the one that starts them;
// nothing when neither is one.
rt::Ref<NSString> pageCallbackIdAmong(const NSArray* arguments);
// The text at `index` of a call's arguments, where the callback id goes; when none stands there (a
// call that left out an argument before it), the page's callback id among them (as above).
rt::Ref<NSString> callbackIdAt(const PGMethod& method, size_t index);

// ", a failure: CODE TEXT" for an answer's JSON that is a failure record; "" for anything else.
std::string failurePartOf(std::string_view answerJSON);

// Answers the failure record to the callback id of `method` (its first argument, where
// `vorn.bridge.exec` puts it) in `frame`; nothing when that argument is no text.
void answerCallFailure(
    QNDCoreAppFrame* frame, const PGMethod& method, PGCallFailure code, const std::string& message);

// Every answer a plug-in sends passes here first, so tests can see (frame id, callback id, JSON); a
// text answer's JSON carries its text in the record's "text" field.
using AnswerObserver
    = std::function<void(const std::string& frameID, const std::string& callbackId, const std::string& json)>;
// Without text, an observer hears text answers without their text (and the plug-in pays nothing to
// write it out).
enum class ObservedText : bool { Without, With };
void setAnswerObserver(AnswerObserver, ObservedText = ObservedText::With);

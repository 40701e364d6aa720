// Sharing and sign-in with outside services. The system gives the frame, not the services:
//
//   PGShareManager  the share plug-in: makes the services by class name from the feature's
//                   "extends" (service id → class name), lists them, routes script calls by
//                   service id, shares through the system sheet and hosts embedded sign-in controls.
//   PGShare         the base and contract of a service: a subclass implements the protocol
//                   operations (authorizeWithURL, sendDelegate, getToken, logOut, ...) and reports
//                   through the request's onSuccess / onFailure; the base answers scripts, keeps the
//                   pending sign-in and the send queue (each send waits until the service is signed in).
//   PGShareMessage  a parsed message; PGJSRequest one pending request with its callback id;
//   PGAuthorizeView a service's sign-in view; PGShareControl the embedded control that hosts it.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/uikit/UIView.h"

#include <map>
#include <string>
#include <vector>

class PGShareMessage final : public rt::Object {
    RT_CLASS(PGShareMessage, rt::Object)
public:
    PGShareMessage() = default;
    // Nothing when `dictionary` is no dictionary.
    static rt::Ref<PGShareMessage> msgWithDict(const rt::Id& dictionary);

    rt::Ref<NSString> content;
    rt::Ref<NSArray> pictures;
    rt::Ref<NSArray> thumbs;
    rt::Ref<NSString> sendPict;
    rt::Ref<NSString> sendThumb;
    rt::Ref<NSString> latitude;
    rt::Ref<NSString> longitude;
    rt::Ref<NSString> title;
    rt::Ref<NSString> media;
    rt::Ref<NSDictionary> miniProgram;
    std::string msgType { "none" };
    rt::Ref<NSString> href;
    long scene { 1 };
    long interface {
        0
    };
};

class PGJSRequest final : public rt::Object {
    RT_CLASS(PGJSRequest, rt::Object)
public:
    PGJSRequest() = default;
    // The delegate is not owned; the selectors take (request, argument).
    static rt::Ref<PGJSRequest> reqWithDelegate(
        const rt::Id& delegate, std::string onSuccess, std::string onFailure);
    // A service's answer: calls the delegate's stored selector with (this request, argument).
    void onSuccess(rt::Object* result);
    void onFailure(rt::Object* error);

    bool sendHasPendingOperation { false };
    // Answered 64003 while its service was not signed in (each request hears that once).
    bool answeredUnauthorized { false };
    rt::Ref<NSString> callBackID;
    rt::Id payload;
    std::string type;

private:
    void answer(const std::string& selector, rt::Object* argument);
    rt::Weak<rt::Object> m_delegate;
    std::string m_onSuccessCallback;
    std::string m_onFailureCallback;
};

class PGAuthorizeView;

class PGShare : public PGPlugin {
    RT_CLASS(PGShare, PGPlugin)
public:
    PGShare();
    ~PGShare() override;

    // The protocol every service answers; the base's answers mean "not supported".
    virtual bool logOut() { return true; }
    virtual rt::Id getToken() { return nullptr; }
    virtual bool cancelPrevAuthorize() { return false; }
    // The service finishes by calling request->onSuccess / onFailure (the given selector names).
    virtual bool authorizeWithURL(rt::Ref<NSString>, rt::Ref<PGJSRequest>, std::string, std::string)
    {
        return false;
    }
    virtual bool sendDelegate(rt::Ref<PGShareMessage>, rt::Ref<PGJSRequest>, std::string, std::string)
    {
        return false;
    }
    virtual rt::Ref<PGAuthorizeView> getAuthorizeControl() { return nullptr; }
    virtual void doInit() { }
    virtual bool forbid() { return false; }
    virtual bool launchMiniProgram(PGMethod*) { return false; }
    virtual bool openCustomerServiceChat(PGMethod*) { return false; }

    // Script-facing (called by the manager with the script's method).
    void authorize(PGMethod*);
    void forbid(PGMethod*);
    void send(PGMethod*);
    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    rt::Ref<NSDictionary> JSDict() const;
    rt::Ref<PGShareMessage> getMsgWithDict(const rt::Id& dictionary);
    void authorizeWithURLWithCallBack(rt::Ref<NSString> url, rt::Ref<NSString> callbackId);
    void authorizeSuccess(rt::Object* request, rt::Object* result);
    void authorizeFailure(rt::Object* request, rt::Object* error);
    void sendNext();
    void sendNextAsync();
    void sendSuccess(rt::Object* request, rt::Object* result);
    void sendFailure(rt::Object* request, rt::Object* error);
    void clearSendPeer() { m_sendPeer.clear(); }
    size_t queuedSends() const { return m_sendPeer.size(); }

    bool authenticated { false };
    bool nativeClient { false };
    std::string type;
    rt::Ref<NSString> accessToken;
    std::string note;
    std::string commonPath;
    std::string content;
    std::string name;

private:
    void answerRecord(const rt::Ref<NSString>& callbackId);
    rt::Ref<PGJSRequest> m_authorizeReq;
    std::vector<rt::Ref<PGJSRequest>> m_sendPeer;
};

// A service's sign-in view; it posts its events to the delegate (not owned).
class PGAuthorizeView : public UIView {
    RT_CLASS(PGAuthorizeView, UIView)
public:
    PGAuthorizeView() = default;
    virtual void loadAuthPage() { }
    void setAuthViewDeleagte(const rt::Id& delegate) { m_delegate = rt::Weak<rt::Object>(delegate); }
    rt::Id authViewDeleagte() const { return m_delegate.lock(); }
    void postOnloadedEvt();
    void postOnauthenticatedEvt();
    void postOnErrorEvt(NSError* error);

private:
    rt::Weak<rt::Object> m_delegate;
};

class PGShareControl final : public UIView {
    RT_CLASS(PGShareControl, UIView)
public:
    PGShareControl() = default;
    void setAuthorizeView(rt::Ref<PGAuthorizeView> view);
    const rt::Ref<PGAuthorizeView>& authorizeView() const { return m_authView; }
    void loadAuthPage();
    void closeAuthView();
    void layoutSubviews() override;
    void onloaded();
    void onauthenticated();
    void onerror(NSError* error);

    rt::Weak<QNDCoreAppFrame> JSFrameContext;
    rt::Weak<QNDCoreAppContext> appContext;
    std::string authUrl;
    rt::Ref<NSString> callBackID;
    std::string engineType;
    rt::Weak<PGShare> bridge;

private:
    void answer(const rt::Ref<QNDPluginResult>& result);
    rt::Ref<PGAuthorizeView> m_authView;
};

class PGShareManager : public PGPlugin {
    RT_CLASS(PGShareManager, PGPlugin)
public:
    PGShareManager() = default;
    ~PGShareManager() override;
    // Learns its feature name (the key of its service table) from the first call.
    bool execMethod(const rt::Ref<PGMethod>&) override;

    // Script methods.
    void getServices(PGMethod*);
    void authorize(PGMethod*);
    void forbid(PGMethod*);
    virtual void send(PGMethod*);
    void launchMiniProgram(PGMethod*);
    void openCustomerServiceChat(PGMethod*);
    void sendWithSystem(PGMethod*);
    void create(PGMethod*);
    void load(PGMethod*);
    void setVisible(PGMethod*);

    void onAppStarted(rt::Object*);
    rt::Ref<NSString> errorMsgWithCode(long long code) override;
    virtual void loadServices();
    void createShareByType(const std::string& id);
    rt::Ref<PGShare> getShareObjectByType(const std::string& id) const;
    // Service id → class name.
    virtual rt::Ref<NSDictionary> supportShare();
    rt::Ref<NSURL> urlWithPath(const std::string& path) const;
    void onAppFrameWillClose(QNDCoreAppFrame*);
    bool shareLoaded() const { return m_shareLoaded; }
    const std::vector<rt::Ref<PGShare>>& services() const { return m_shareServices; }
    rt::Ref<PGShareControl> control(const std::string& id) const;
    const std::string& featureName() const { return m_name; }
    void setFeatureName(std::string name) { m_name = std::move(name); }

protected:
    // Gives a made service the manager's frame, application and name, then doInit.
    bool adoptService(const rt::Ref<PGShare>& service, std::string_view commonPath);
    std::vector<rt::Ref<PGShare>> m_shareServices;
    bool m_servicesMade { false };

private:
    std::map<std::string, rt::Ref<PGShareControl>> m_shareControlServices;
    bool m_shareLoaded { false };
    std::string m_name;
};

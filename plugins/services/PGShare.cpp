#include "plugins/services/PGShare.h"

#include "platform/base/NSData.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/NSObjectPerform.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "plugins/services/PGPushIcon.h"

#include <cstdlib>
#include <strings.h>

namespace {

rt::Ref<NSString> shareTextOf(const rt::Id& value)
{
    return rt::dynamicCast<NSString>(value);
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

rt::Ref<NSArray> nonEmptyArray(const rt::Id& value)
{
    auto array = rt::dynamicCast<NSArray>(value);
    return array && array->count() > 0 ? rt::make<NSArray>(array->items()) : nullptr;
}

rt::Ref<NSString> coordinate(const rt::Id& value)
{
    if (auto text = shareTextOf(value))
        return text;
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return nsstr(number->describe());
    return nullptr;
}

std::string errorJSON(long long code, const rt::Ref<NSString>& message)
{
    return QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error, code, message)
        ->toJSONString();
}

// A flag as the platform reads a number or a text ("YES", "true", "1"...: a leading Y, T or non-zero
// digit after blanks); anything else is false.
bool truthOf(const rt::Id& value)
{
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return number->boolValue();
    auto text = shareTextOf(value);
    return text && text->boolValue();
}

// The view sheets and controls live in: the engine's container (the frames' views are not kept here).
rt::Ref<UIView> frameView()
{
    auto core = QNDCore::Instance();
    return core ? core->containerView() : nullptr;
}

} // namespace

// ---- PGShareMessage ----

rt::Ref<PGShareMessage> PGShareMessage::msgWithDict(const rt::Id& value)
{
    auto dictionary = rt::dynamicCast<NSDictionary>(value);
    if (!dictionary)
        return nullptr;
    auto message = rt::make<PGShareMessage>();
    message->content = shareTextOf(dictionary->objectForKey(g_qnd_string_content));
    message->pictures = nonEmptyArray(dictionary->objectForKey("pictures"));
    message->thumbs = nonEmptyArray(dictionary->objectForKey("thumbs"));
    if (auto geo = rt::dynamicCast<NSDictionary>(dictionary->objectForKey("geo"))) {
        message->latitude = coordinate(geo->objectForKey("latitude"));
        message->longitude = coordinate(geo->objectForKey("longitude"));
    }
    message->title = shareTextOf(dictionary->objectForKey(g_qnd_string_title));
    message->media = shareTextOf(dictionary->objectForKey("media"));
    if (auto program = rt::dynamicCast<NSDictionary>(dictionary->objectForKey("miniProgram")))
        message->miniProgram = program->copy();
    if (auto type = shareTextOf(dictionary->objectForKey(g_qnd_string_type)))
        message->msgType = type->utf8();
    message->href = shareTextOf(dictionary->objectForKey(g_qnd_string_href));
    if (auto extra = rt::dynamicCast<NSDictionary>(dictionary->objectForKey("extra"))) {
        if (auto scene = shareTextOf(extra->objectForKey("scene"))) {
            std::string word = scene->utf8();
            if (sameIgnoringCase(word, "WXSceneSession"))
                message->scene = 1;
            else if (sameIgnoringCase(word, "WXSceneFavorite"))
                message->scene = 2;
            else if (sameIgnoringCase(word, "WXSenceTimeline") || sameIgnoringCase(word, "WXSceneTimeline"))
                message->scene = 0;
        }
    }
    if (auto interface = shareTextOf(dictionary->objectForKey("interface"))) {
        std::string word = interface->utf8();
        if (sameIgnoringCase(word, "slient"))
            message->interface = 1;
        else if (sameIgnoringCase(word, "editable"))
            message->interface = 2;
    }
    return message;
}

// ---- PGJSRequest ----

rt::Ref<PGJSRequest> PGJSRequest::reqWithDelegate(
    const rt::Id& delegate, std::string onSuccess, std::string onFailure)
{
    auto request = rt::make<PGJSRequest>();
    request->m_delegate = rt::Weak<rt::Object>(delegate);
    request->m_onSuccessCallback = std::move(onSuccess);
    request->m_onFailureCallback = std::move(onFailure);
    return request;
}

void PGJSRequest::answer(const std::string& selector, rt::Object* argument)
{
    auto delegate = m_delegate.lock();
    if (!delegate || selector.empty() || !rt::respondsTo(delegate.get(), rt::sel(selector)))
        return;
    rt::Ref<PGJSRequest> self(this);
    rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this), argument);
}

void PGJSRequest::onSuccess(rt::Object* result)
{
    answer(m_onSuccessCallback, result);
}

void PGJSRequest::onFailure(rt::Object* error)
{
    answer(m_onFailureCallback, error);
}

// ---- PGShare ----

PGShare::PGShare()
    : accessToken(nsstr(""))
{
}

PGShare::~PGShare()
{
    NSObjectCancelPreviousPerformRequests(this);
}

rt::Ref<NSDictionary> PGShare::JSDict() const
{
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSNumber::numberWithBool(authenticated), "authenticated");
    record->setObject(NSNumber::numberWithBool(nativeClient), "nativeClient");
    if (accessToken)
        record->setObject(accessToken, "accessToken");
    record->setObject(nsstr(note), g_qnd_string_description);
    record->setObject(nsstr(type), g_qnd_string_id);
    return record;
}

void PGShare::answerRecord(const rt::Ref<NSString>& callbackId)
{
    toCallback(callbackId, QNDPluginResult::resultWithStatus(PGCommandStatus::OK, JSDict()));
}

void PGShare::authorize(PGMethod* method)
{
    auto callbackId = shareTextOf(method->getArgumentAtIndex(0));
    if (authenticated)
        return answerRecord(callbackId);
    authorizeWithURLWithCallBack(nullptr, callbackId);
}

void PGShare::authorizeWithURLWithCallBack(rt::Ref<NSString> url, rt::Ref<NSString> callbackId)
{
    if (m_authorizeReq) {
        cancelPrevAuthorize();
        m_authorizeReq = nullptr;
    }
    auto request
        = PGJSRequest::reqWithDelegate(rt::Id(this), "authorizeSuccess:args:", "authorizeFailure:args:");
    request->callBackID = std::move(callbackId);
    m_authorizeReq = request;
    authorizeWithURL(std::move(url), request, "onSuccess:", "onFailure:");
}

void PGShare::authorizeSuccess(rt::Object* given, rt::Object*)
{
    auto request = rt::Ref<PGJSRequest>(dynamic_cast<PGJSRequest*>(given));
    if (!request)
        return;
    authenticated = true;
    accessToken = shareTextOf(getToken());
    if (request->callBackID)
        answerRecord(request->callBackID);
    m_authorizeReq = nullptr;
    sendNext();
}

void PGShare::authorizeFailure(rt::Object* given, rt::Object* error)
{
    auto request = rt::Ref<PGJSRequest>(dynamic_cast<PGJSRequest*>(given));
    if (!request)
        return;
    authenticated = false;
    accessToken = nullptr;
    if (request->callBackID)
        toErrorCallback(request->callBackID, dynamic_cast<NSError*>(error));
    m_authorizeReq = nullptr;
    clearSendPeer();
}

void PGShare::forbid(PGMethod*)
{
    accessToken = nullptr;
    authenticated = false;
    logOut();
}

rt::Ref<PGShareMessage> PGShare::getMsgWithDict(const rt::Id& dictionary)
{
    auto message = PGShareMessage::msgWithDict(dictionary);
    if (!message)
        return nullptr;
    if (message->pictures)
        message->sendPict = shareTextOf(message->pictures->objectAtIndex(0));
    if (message->thumbs)
        message->sendThumb = shareTextOf(message->thumbs->objectAtIndex(0));
    if (!message->sendPict && message->sendThumb)
        message->sendPict = message->sendThumb;
    return message;
}

void PGShare::send(PGMethod* method)
{
    auto message = getMsgWithDict(method->getArgumentAtIndex(2));
    if (!message)
        return;
    auto request = PGJSRequest::reqWithDelegate(rt::Id(this), "sendSuccess:args:", "sendFailure:args:");
    request->callBackID = shareTextOf(method->getArgumentAtIndex(0));
    request->payload = message;
    request->type = type;
    m_sendPeer.push_back(request);
    sendNext();
}

void PGShare::sendNext()
{
    // The platform's delay is the float 0.1.
    NSObjectPerformSelectorAfterDelay(rt::Id(this), rt::sel("sendNextAsync"), nullptr, double(0.1f));
}

void PGShare::sendNextAsync()
{
    rt::Ref<PGJSRequest> next;
    for (auto& request : m_sendPeer) {
        // While not signed in, a request that was told so already waits silently; the next one hears it.
        if (!request->sendHasPendingOperation && (authenticated || !request->answeredUnauthorized)) {
            next = request;
            break;
        }
    }
    if (!next)
        return;
    if (authenticated) {
        next->sendHasPendingOperation = true;
        sendDelegate(rt::dynamicCast<PGShareMessage>(next->payload), next, "onSuccess:", "onFailure:");
        return;
    }
    next->answeredUnauthorized = true;
    toErrorCallback(next->callBackID, 64003);
}

void PGShare::sendSuccess(rt::Object* given, rt::Object*)
{
    auto request = rt::Ref<PGJSRequest>(dynamic_cast<PGJSRequest*>(given));
    if (!request)
        return;
    toCallback(request->callBackID, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, 0));
    std::erase(m_sendPeer, request);
    sendNext();
}

void PGShare::sendFailure(rt::Object* given, rt::Object* error)
{
    auto request = rt::Ref<PGJSRequest>(dynamic_cast<PGJSRequest*>(given));
    if (!request)
        return;
    toErrorCallback(request->callBackID, dynamic_cast<NSError*>(error));
    std::erase(m_sendPeer, request);
    sendNext();
}

rt::Ref<NSString> PGShare::errorMsgWithCode(long long code)
{
    switch (code) {
    case 64001:
        return JZLocalizable::devLocalizedStringForKey(nsstr("User canceled sharing"));
    case 640014:
        return JZLocalizable::devLocalizedStringForKey(nsstr("Repeated verification request"));
    case 640016:
        return JZLocalizable::devLocalizedStringForKey(nsstr("User does not exist"));
    case 64003:
        return JZLocalizable::devLocalizedStringForKey(nsstr("Not signed in to the service"));
    default:
        return PGPlugin::errorMsgWithCode(code);
    }
}

// ---- PGAuthorizeView and PGShareControl ----

void PGAuthorizeView::postOnloadedEvt()
{
    if (auto delegate = authViewDeleagte(); delegate && rt::respondsTo(delegate.get(), rt::sel("onloaded")))
        rt::send<void>(delegate, rt::sel("onloaded"));
}

void PGAuthorizeView::postOnauthenticatedEvt()
{
    if (auto delegate = authViewDeleagte();
        delegate && rt::respondsTo(delegate.get(), rt::sel("onauthenticated")))
        rt::send<void>(delegate, rt::sel("onauthenticated"));
}

void PGAuthorizeView::postOnErrorEvt(NSError* error)
{
    if (auto delegate = authViewDeleagte(); delegate && rt::respondsTo(delegate.get(), rt::sel("onerror:")))
        rt::send<void>(delegate, rt::sel("onerror:"), error);
}

void PGShareControl::closeAuthView()
{
    if (!m_authView)
        return;
    m_authView->removeFromSuperview();
    m_authView->setAuthViewDeleagte(nullptr);
    m_authView = nullptr;
}

void PGShareControl::setAuthorizeView(rt::Ref<PGAuthorizeView> view)
{
    closeAuthView();
    m_authView = std::move(view);
    if (!m_authView)
        return;
    m_authView->setAuthViewDeleagte(rt::Id(this));
    addSubview(m_authView);
    m_authView->loadAuthPage();
}

void PGShareControl::loadAuthPage()
{
    if (m_authView)
        m_authView->loadAuthPage();
}

void PGShareControl::layoutSubviews()
{
    UIView::layoutSubviews();
    if (m_authView)
        m_authView->setFrame(bounds());
}

void PGShareControl::answer(const rt::Ref<QNDPluginResult>& result)
{
    auto service = bridge.lock();
    if (!service)
        return;
    result->setKeepCallback(true);
    service->toCallback(callBackID, result);
}

void PGShareControl::onloaded()
{
    answer(QNDPluginResult::resultWithStatus(
        PGCommandStatus::OK, NSDictionary::dictionary({ { nsstr("evt"), nsstr("load") } })));
}

void PGShareControl::onauthenticated()
{
    auto service = bridge.lock();
    if (service)
        service->authenticated = true;
    auto record = NSMutableDictionary::dictionary();
    record->setObject(nsstr("auth"), "evt");
    // Built in order and ended at the first missing value.
    if (!engineType.empty()) {
        record->setObject(nsstr(engineType), "type");
        if (service) {
            record->setObject(NSNumber::numberWithBool(service->authenticated), "authenticated");
            if (service->accessToken)
                record->setObject(service->accessToken, "accessToken");
        }
    }
    answer(QNDPluginResult::resultWithStatus(PGCommandStatus::OK, record));
}

void PGShareControl::onerror(NSError* error)
{
    auto service = bridge.lock();
    if (!service)
        return;
    service->authenticated = false;
    service->accessToken = nullptr;
    auto result = QNDPluginResult::resultWithStatusMessageToErrorObject(
        PGCommandStatus::Error, error ? error->code() : 0, error ? error->localizedDescription() : nsstr(""));
    result->setKeepCallback(true);
    service->toCallback(callBackID, result);
}

// ---- PGShareManager ----

PGShareManager::~PGShareManager() = default;

bool PGShareManager::execMethod(const rt::Ref<PGMethod>& method)
{
    if (m_name.empty() && method && method->feature())
        m_name = method->feature()->utf8();
    return PGPlugin::execMethod(method);
}

rt::Ref<NSString> PGShareManager::errorMsgWithCode(long long code)
{
    if (code == 640018)
        return JZLocalizable::devLocalizedStringForKey(nsstr("No such share service"));
    return PGPlugin::errorMsgWithCode(code);
}

rt::Ref<NSDictionary> PGShareManager::supportShare()
{
    auto app = appContext();
    return app ? app->extendsForFeature(m_name) : nullptr;
}

bool PGShareManager::adoptService(const rt::Ref<PGShare>& service, std::string_view commonPath)
{
    if (!service)
        return false;
    service->setJSFrameContext(JSFrameContext().get());
    service->setAppContext(appContext().get());
    if (!commonPath.empty())
        service->commonPath = commonPath;
    service->doInit();
    service->name = m_name;
    service->content = service->note;
    return true;
}

void PGShareManager::createShareByType(const std::string& id)
{
    if (getShareObjectByType(id))
        return;
    auto table = supportShare();
    auto className = table ? shareTextOf(table->objectForKey(id)) : nullptr;
    auto* cls = className ? rt::classFromString(className->utf8()) : nullptr;
    auto service = cls ? rt::dynamicCast<PGShare>(cls->alloc()) : nullptr;
    if (!adoptService(service, {}))
        return;
    m_shareServices.push_back(service);
}

void PGShareManager::onAppStarted(rt::Object*)
{
    // The engine made this manager for its feature in the launch frame; which feature that is
    // names the service table. Every service it lists is made now, so a page may sign in or send
    // without listing the services first, and services hear the application from its start.
    auto core = QNDCore::Instance();
    auto frame = JSFrameContext();
    if (m_name.empty() && core && frame) {
        for (auto& feature : core->manifest().features) {
            if (frame->hasPlugin(feature.name) && frame->pluginForFeature(feature.name).get() == this) {
                m_name = feature.name;
                break;
            }
        }
    }
    loadServices();
}

void PGShareManager::loadServices()
{
    if (m_shareLoaded)
        return;
    auto table = supportShare();
    if (!table)
        return;
    for (auto& [key, value] : table->entries()) {
        if (auto id = shareTextOf(key))
            createShareByType(id->utf8());
    }
}

rt::Ref<PGShare> PGShareManager::getShareObjectByType(const std::string& id) const
{
    if (id.empty())
        return nullptr;
    for (auto& service : m_shareServices) {
        if (sameIgnoringCase(service->type, id))
            return service;
    }
    return nullptr;
}

void PGShareManager::getServices(PGMethod* method)
{
    loadServices();
    m_shareLoaded = true;
    auto records = NSMutableArray::array();
    for (auto& service : m_shareServices) {
        service->setJSFrameContext(JSFrameContext().get());
        records->addObject(service->JSDict());
    }
    toCallback(shareTextOf(method->getArgumentAtIndex(0)),
        QNDPluginResult::resultWithStatusMessageAsArray(PGCommandStatus::OK, records));
}

void PGShareManager::authorize(PGMethod* method)
{
    auto callbackId = shareTextOf(method->getArgumentAtIndex(0));
    auto id = shareTextOf(method->getArgumentAtIndex(1));
    auto service = getShareObjectByType(id ? id->utf8() : std::string());
    if (!service)
        return toCallback(callbackId, errorJSON(640018, errorMsgWithCode(640018)));
    service->setJSFrameContext(JSFrameContext().get());
    if (auto core = QNDCore::Instance())
        core->setIsOauth_Pay_Share(true);
    service->authorize(method);
}

void PGShareManager::forbid(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(0));
    auto service = getShareObjectByType(id ? id->utf8() : std::string());
    if (!service)
        return;
    service->setJSFrameContext(JSFrameContext().get());
    service->forbid(method);
}

void PGShareManager::send(PGMethod* method)
{
    auto callbackId = shareTextOf(method->getArgumentAtIndex(0));
    auto id = shareTextOf(method->getArgumentAtIndex(1));
    auto service = getShareObjectByType(id ? id->utf8() : std::string());
    if (!service)
        return toCallback(callbackId, errorJSON(640018, errorMsgWithCode(640018)));
    service->setJSFrameContext(JSFrameContext().get());
    if (auto core = QNDCore::Instance())
        core->setIsOauth_Pay_Share(true);
    service->send(method);
}

void PGShareManager::launchMiniProgram(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(1));
    auto service = getShareObjectByType(id ? id->utf8() : std::string());
    if (service)
        service->setJSFrameContext(JSFrameContext().get());
    if (!service || !service->launchMiniProgram(method))
        toErrorCallback(shareTextOf(method->getArgumentAtIndex(0)), -3);
}

void PGShareManager::openCustomerServiceChat(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(1));
    auto service = getShareObjectByType(id ? id->utf8() : std::string());
    if (service)
        service->setJSFrameContext(JSFrameContext().get());
    if (!service || !service->openCustomerServiceChat(method))
        toErrorCallback(shareTextOf(method->getArgumentAtIndex(0)), -3);
}

rt::Ref<NSURL> PGShareManager::urlWithPath(const std::string& path) const
{
    if (path.starts_with("http://") || path.starts_with("https://"))
        return NSURL::URLWithString(path);
    // A file URL is a page path like any other; and the file read is where links lead, so a link
    // shipped in the package or made in _doc must lead into the places too.
    auto frame = JSFrameContext();
    auto app = appContext();
    auto resolved = PTPathUtil::h5Path2SysPath(path, frame ? frame->baseURL().get() : nullptr, app.get());
    if (!resolved || !PTPathUtil::allowsReadPath(*resolved, app.get()))
        return nullptr;
    return NSURL::fileURLWithPath(*resolved);
}

void PGShareManager::sendWithSystem(PGMethod* method)
{
    auto callbackId = shareTextOf(method->getArgumentAtIndex(1 - 1));
    rt::Id given = method->getArgumentAtIndex(1);
    if (!given)
        return;
    auto message = PGShareMessage::msgWithDict(given);
    if (!message)
        return toErrorCallback(callbackId, -1, nsstr("Parameter error"));
    std::vector<rt::Ref<NSURL>> imageURLs;
    if (auto images = message->thumbs ? message->thumbs : message->pictures) {
        for (auto& item : images->items()) {
            auto path = shareTextOf(item);
            if (auto url = path ? urlWithPath(path->utf8()) : nullptr)
                imageURLs.push_back(url);
        }
    }
    rt::Ref<PGShareManager> self(this);
    // Images (remote ones too) are read and decoded off the main thread; the sheet shows after.
    QNDCore::runInBackgroudConcurrent([self, callbackId, message, imageURLs] {
        std::vector<rt::Id> images;
        for (auto& url : imageURLs) {
            rt::Ref<NSData> data;
            if (url->isFileURL()) {
                data = NSData::dataWithContentsOfFile(url->path());
            } else if (auto body = PGPushIcon::fetchBlocking(url->absoluteString())) {
                data = NSData::dataWithBytes(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body->data()), body->size()));
            }
            if (auto image = data ? UIImage::imageWithData(data) : nullptr)
                images.push_back(image);
        }
        QNDCore::runInMainThread([self, callbackId, message, images] {
            auto items = NSMutableArray::array();
            if (message->content)
                items->addObject(message->content);
            for (auto& image : images)
                items->addObject(image);
            if (message->href) {
                if (auto url = NSURL::URLWithString(message->href->utf8()))
                    items->addObject(url);
            }
            auto sheet = UIActivityViewController::controllerWithActivityItems(items, nullptr);
            if (!sheet)
                return self->toErrorCallback(callbackId, -3, nsstr("share error"));
            if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
                if (auto popover = sheet->popoverPresentationController()) {
                    auto view = frameView();
                    popover->setSourceView(view);
                    CGRect bounds = view ? view->bounds() : CGRect {};
                    popover->setSourceRect(
                        CGRect { { bounds.size.width / 2, bounds.size.height }, { 1, 1 } });
                    popover->setPermittedArrowDirections(15);
                }
            }
            sheet->setCompletionWithItemsHandler(
                [self, callbackId](rt::Ref<NSString>, bool completed, NSError*) {
                    if (completed)
                        self->toSucessCallbackWithInt(callbackId, 0);
                    else
                        self->toErrorCallback(callbackId, -2, nsstr("user cancelled"));
                });
            auto presenter = JZUIKitAdditions::jz_findCurrentShowingViewController();
            if (!presenter)
                return self->toErrorCallback(callbackId, -3, nsstr("share error"));
            presenter->presentViewController(sheet, true);
        });
    });
}

void PGShareManager::create(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(0));
    if (answerLeftOutArgument("Share.create", method->arguments().get(), 1, -1))
        return;
    if (!id) {
        answerBadArgument("Share.create", method->arguments().get(), method->getArgumentAtIndex(1), -1,
            "the control id is missing or not a text");
        return;
    }
    auto& control = m_shareControlServices[id->utf8()];
    if (!control) {
        auto number = [&](size_t index) {
            return PGPluginParamHelper::getFloatValue(method->getArgumentAtIndex(index).get(), 0);
        };
        control = rt::make<PGShareControl>();
        control->setFrame(CGRect { { number(3), number(4) }, { number(5), number(6) } });
        control->callBackID = shareTextOf(method->getArgumentAtIndex(1));
        control->JSFrameContext = JSFrameContext();
        control->appContext = appContext();
        if (auto view = frameView())
            view->addSubview(control);
    }
    control->setHidden(!truthOf(method->getArgumentAtIndex(2)));
}

rt::Ref<PGShareControl> PGShareManager::control(const std::string& id) const
{
    auto found = m_shareControlServices.find(id);
    return found == m_shareControlServices.end() ? nullptr : found->second;
}

void PGShareManager::load(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(0));
    auto control = id ? this->control(id->utf8()) : nullptr;
    if (!control)
        return;
    loadServices();
    auto serviceID = shareTextOf(method->getArgumentAtIndex(1));
    auto service = serviceID ? getShareObjectByType(serviceID->utf8()) : nullptr;
    control->bridge = service;
    control->engineType = serviceID ? serviceID->utf8() : std::string();
    control->setAuthorizeView(service ? service->getAuthorizeControl() : nullptr);
}

void PGShareManager::setVisible(PGMethod* method)
{
    auto id = shareTextOf(method->getArgumentAtIndex(0));
    rt::Id visible = method->getArgumentAtIndex(1);
    auto control = id ? this->control(id->utf8()) : nullptr;
    if (!control || !(shareTextOf(visible) || rt::dynamicCast<NSNumber>(visible)))
        return;
    control->setHidden(!truthOf(visible));
}

void PGShareManager::onAppFrameWillClose(QNDCoreAppFrame* frame)
{
    if (!frame || JSFrameContext().get() != frame)
        return;
    for (auto& service : m_shareServices) {
        if (service->JSFrameContext().get() == frame)
            service->setJSFrameContext(nullptr);
    }
    setJSFrameContext(nullptr);
}

RT_IMPLEMENT(PGShareMessage) { }

RT_IMPLEMENT(PGJSRequest)
{
    cls.method<&PGJSRequest::onSuccess>("onSuccess:");
    cls.method<&PGJSRequest::onFailure>("onFailure:");
}

RT_IMPLEMENT(PGShare)
{
    cls.protocol("PGShare");
    cls.method<&PGShare::authorize>("authorize:");
    cls.method<rt::overload<void(PGMethod*)>(&PGShare::forbid)>("forbid:");
    cls.method<&PGShare::send>("send:");
    cls.method<&PGShare::authorizeSuccess>("authorizeSuccess:args:");
    cls.method<&PGShare::authorizeFailure>("authorizeFailure:args:");
    cls.method<&PGShare::sendNextAsync>("sendNextAsync");
    cls.method<&PGShare::sendSuccess>("sendSuccess:args:");
    cls.method<&PGShare::sendFailure>("sendFailure:args:");
}

RT_IMPLEMENT(PGAuthorizeView) { }

RT_IMPLEMENT(PGShareControl)
{
    cls.method<&PGShareControl::onloaded>("onloaded");
    cls.method<&PGShareControl::onauthenticated>("onauthenticated");
    cls.method<&PGShareControl::onerror>("onerror:");
}

RT_IMPLEMENT(PGShareManager)
{
    cls.method<&PGShareManager::getServices>("getServices:");
    cls.method<&PGShareManager::authorize>("authorize:");
    cls.method<&PGShareManager::forbid>("forbid:");
    cls.method<&PGShareManager::send>("send:");
    cls.method<&PGShareManager::launchMiniProgram>("launchMiniProgram:");
    cls.method<&PGShareManager::openCustomerServiceChat>("openCustomerServiceChat:");
    cls.method<&PGShareManager::sendWithSystem>("sendWithSystem:");
    cls.method<&PGShareManager::create>("create:");
    cls.method<&PGShareManager::load>("load:");
    cls.method<&PGShareManager::setVisible>("setVisible:");
    cls.method<&PGShareManager::onAppStarted>("onAppStarted:");
    cls.method<&PGShareManager::onAppFrameWillClose>("onAppFrameWillClose:");
}

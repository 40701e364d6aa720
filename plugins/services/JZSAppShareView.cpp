#include "plugins/services/JZSAppShareView.h"

#include "platform/base/NSData.h"
#include "platform/base/PropertyList.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZAFHTTPRequestOperationManager.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAlertView.h"

#include <mutex>

namespace {

std::mutex g_settingsLock;
std::string g_bundlePath;
std::string g_shortLinkService;
std::string g_appPageHost;

std::string setting(const std::string& value)
{
    std::lock_guard guard(g_settingsLock);
    return value;
}

std::string textOf(const rt::Ref<NSString>& text)
{
    return text ? text->utf8() : std::string();
}

std::string user(const char* key)
{
    return textOf(JZLocalizable::userLocalizedStringForKey(nsstr(key)));
}

std::string quotedPair(const std::string& a, const std::string& b)
{
    return "\"" + a + "\" " + b;
}

// The device's application-instance identifier, when the engine offers one.
std::string deviceIdentifier()
{
    auto* cls = rt::classFromString("PTDeviceInfo");
    auto selector = rt::sel("uniqueAppInstanceIdentifier");
    if (!cls || !rt::respondsTo(cls, selector))
        return "";
    auto text = rt::dynamicCast<NSString>(rt::send<rt::Id>(rt::Id(cls), selector));
    return textOf(text);
}

} // namespace

// ---- the manager ----

void JZSAPPShareManager::setMainBundlePath(std::string path)
{
    std::lock_guard guard(g_settingsLock);
    g_bundlePath = std::move(path);
}

rt::Ref<NSDictionary> JZSAPPShareManager::supportShare()
{
    std::string bundle = setting(g_bundlePath);
    if (bundle.empty())
        bundle = QNDCore::applicationFolder();
    auto data = NSData::dataWithContentsOfFile(bundle + "/QuendraApi.bundle/feature.plist");
    if (!data)
        return nullptr;
    auto list = rt::dynamicCast<NSDictionary>(
        NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListImmutable));
    auto share = list ? rt::dynamicCast<NSDictionary>(list->objectForKey("Share")) : nullptr;
    return share ? rt::dynamicCast<NSDictionary>(share->objectForKey("extend")) : nullptr;
}

void JZSAPPShareManager::loadServices()
{
    if (m_servicesMade)
        return;
    m_servicesMade = true;
    auto table = supportShare();
    if (!table)
        return;
    for (auto& [id, value] : table->entries()) {
        auto className = rt::dynamicCast<NSString>(value);
        auto* cls = className ? rt::classFromString(className->utf8()) : nullptr;
        auto service = cls ? rt::dynamicCast<PGShare>(cls->alloc()) : nullptr;
        if (!adoptService(service, PTPathUtil::runtimeDataPath()))
            continue;
        if (service->nativeClient || service->type == "sinaweibo")
            m_shareServices.push_back(service);
    }
}

std::vector<rt::Ref<PGShare>> JZSAPPShareManager::getServices()
{
    loadServices();
    return m_shareServices;
}

void JZSAPPShareManager::send(PGMethod* method)
{
    auto id = rt::dynamicCast<NSString>(method->getArgumentAtIndex(1));
    auto service = getShareObjectByType(textOf(id));
    if (!service)
        return;
    service->setJSFrameContext(JSFrameContext().get());
    service->send(method);
}

// ---- the panel ----

rt::Ref<JZSAppShareView> JZSAppShareView::Instance()
{
    static rt::Ref<JZSAppShareView> panel = rt::make<JZSAppShareView>();
    return panel;
}

void JZSAppShareView::setShortLinkService(std::string base)
{
    std::lock_guard guard(g_settingsLock);
    g_shortLinkService = std::move(base);
}

void JZSAppShareView::setAppPageHost(std::string base)
{
    std::lock_guard guard(g_settingsLock);
    g_appPageHost = std::move(base);
}

std::string JZSAppShareView::appPageLink() const
{
    std::string host = setting(g_appPageHost);
    return host.empty() ? std::string() : host + "/s/" + m_pAppid + "?from=share&instant";
}

std::string JZSAppShareView::invitation() const
{
    return "\u201c" + m_pName
        + "\u201d\u662f\u4e00\u4e2a\u5f88\u68d2\u7684\u5e94\u7528\uff0c\u5feb\u6765\u8bd5\u8bd5\u5427\uff01"
          "\u5b83\u57fa\u4e8e\u5373\u65f6\u5e94\u7528\u5f15\u64ce\uff0c\u8282\u7701\u6d41\u91cf\uff0c"
          "\u79d2\u7ea7\u5b89\u88c5\u3002";
}

void JZSAppShareView::makeManager()
{
    if (!m_shareManager)
        m_shareManager = rt::make<JZSAPPShareManager>();
}

rt::Ref<UIActionSheet> JZSAppShareView::makeSheet()
{
    return rt::make<UIActionSheet>(
        user("Share"), rt::Id(this), user("Cancel"), std::nullopt, std::vector<std::string> {});
}

void JZSAppShareView::showSharePanelContent(
    const rt::Ref<UIView>& view, rt::Ref<NSString> title, rt::Ref<NSString> content, rt::Ref<NSString> href)
{
    if (!view && !title && !content && !href)
        return;
    m_mode = 1;
    auto sheet = makeSheet();
    makeManager();
    for (auto& service : m_shareManager->getServices()) {
        auto id = textOf(rt::dynamicCast<NSString>(service->JSDict()->objectForKey(g_qnd_string_id)));
        if (id == "qq") {
            sheet->addButtonWithTitle(user("QQ friends"));
        } else if (id == "weixin") {
            sheet->addButtonWithTitle(user("WeChat friends"));
            sheet->addButtonWithTitle(user("WeChat Moments"));
        } else if (id == "sinaweibo") {
            sheet->addButtonWithTitle(user("Sina Weibo"));
        }
    }
    sheet->addButtonWithTitle(user("More sharing"));
    m_shareContent = textOf(content);
    m_BrowserHref = textOf(href);
    m_actionSheet = sheet;
    if (view)
        sheet->showInView(view);
}

void JZSAppShareView::showSharePanelAppSheet(
    const rt::Ref<UIView>& view, rt::Ref<NSString> name, rt::Ref<NSString> appid, rt::Ref<NSString> iconPath)
{
    if (!view && !name && !appid && !iconPath)
        return;
    auto sheet = makeSheet();
    makeManager();
    for (auto& service : m_shareManager->getServices()) {
        if (service->type == "weixin") {
            sheet->addButtonWithTitle(user("WeChat friends"));
            sheet->addButtonWithTitle(user("WeChat Moments"));
        }
    }
    sheet->addButtonWithTitle(user("More sharing"));
    m_pAppid = textOf(appid);
    m_pName = textOf(name);
    m_pIconPath = textOf(iconPath);
    m_actionSheet = sheet;
    if (view)
        sheet->showInView(view);
}

void JZSAppShareView::showSharePanelApp(const rt::Ref<UIView>& view, rt::Ref<NSString> name,
    rt::Ref<NSString> appid, rt::Ref<NSString> iconPath, rt::Ref<NSString> href, rt::Ref<NSString> content)
{
    if (!view && !name && !appid && !iconPath)
        return;
    m_mode = 0;
    if (href)
        m_shareHref = href->utf8();
    if (content)
        m_shareContent = content->utf8();
    showSharePanelAppSheet(view, name, appid, iconPath);
    std::string service = setting(g_shortLinkService);
    if (!appid || !href || service.empty())
        return;
    auto parameters = NSDictionary::dictionary({
        { nsstr(g_qnd_string_appid), appid },
        { nsstr("deviceid"), nsstr(deviceIdentifier()) },
        { nsstr("wap"), href },
        { nsstr("stream"), nsstr("url=" + JZStringHelpers::URLEncodedStringEx(href->utf8())) },
    });
    rt::Ref<JZSAppShareView> self(this);
    JZAFHTTPRequestOperationManager::manager()->POST(
        service + "/sd/reg", parameters,
        [self](rt::Id reply) {
            auto dictionary = rt::dynamicCast<NSDictionary>(reply);
            auto link = dictionary ? rt::dynamicCast<NSString>(dictionary->objectForKey("surl")) : nullptr;
            if (link)
                self->m_shareHref = link->utf8();
        },
        [](NSError*) {});
}

void JZSAppShareView::showSystemShare(const rt::Ref<UIView>&, rt::Ref<NSString> name, rt::Ref<NSString> appid,
    rt::Ref<NSString> iconPath, rt::Ref<NSString>, rt::Ref<NSString>)
{
    makeManager();
    m_pAppid = textOf(appid);
    m_pName = textOf(name);
    m_pIconPath = textOf(iconPath);
    m_mode = 0;
    makeShareByType(4);
}

void JZSAppShareView::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, long index)
{
    auto title = sheet ? sheet->buttonTitleAtIndex(index) : std::nullopt;
    if (!title)
        return;
    const std::pair<const char*, long> choices[] = { { "QQ friends", 3 }, { "WeChat Moments", 0 },
        { "WeChat friends", 1 }, { "Sina Weibo", 2 }, { "More sharing", 4 } };
    for (auto& [key, type] : choices) {
        if (*title == user(key))
            return makeShareByType(type);
    }
}

rt::Ref<NSDictionary> JZSAppShareView::messageForType(long type, std::string* serviceID) const
{
    auto message = NSMutableDictionary::dictionary();
    auto set = [&](const char* key, const std::string& value) { message->setObject(nsstr(value), key); };
    auto scene = [&](const char* word) {
        message->setObject(NSDictionary::dictionary({ { nsstr("scene"), nsstr(word) } }), "extra");
    };
    auto picture
        = [&] { message->setObject(NSArray::array({ nsstr("file://" + m_pIconPath) }), "pictures"); };
    const std::string& content = m_shareContent;
    std::string shortOrPage = !m_shareHref.empty() ? m_shareHref : appPageLink();
    std::string contentOrInvitation = !content.empty() ? content : invitation();
    std::string withLink = invitation() + " " + appPageLink();
    std::string id;
    if (type == 4) {
        set(g_qnd_string_content, contentOrInvitation);
        set(g_qnd_string_href, shortOrPage);
        picture();
    } else if (m_mode == 1) {
        switch (type) {
        case 0:
            id = "weixin";
            set(g_qnd_string_title, quotedPair(content, m_BrowserHref));
            scene("WXSceneTimeline");
            break;
        case 1:
            id = "weixin";
            set(g_qnd_string_title, content);
            set(g_qnd_string_content, content);
            set(g_qnd_string_href, m_BrowserHref);
            scene("WXSceneSession");
            break;
        case 2:
            id = "sinaweibo";
            set(g_qnd_string_title, content);
            set(g_qnd_string_content, quotedPair(content, m_BrowserHref));
            break;
        case 3:
            id = "qq";
            if (!content.empty())
                set(g_qnd_string_content, content);
            if (!m_BrowserHref.empty())
                set(g_qnd_string_href, m_BrowserHref);
            picture();
            break;
        default:
            return nullptr;
        }
    } else {
        std::string pairOrInvitation
            = !m_shareHref.empty() ? quotedPair(!content.empty() ? content : m_pName, m_shareHref) : withLink;
        switch (type) {
        case 0:
            id = "weixin";
            set(g_qnd_string_title, pairOrInvitation);
            scene("WXSceneTimeline");
            break;
        case 1:
            id = "weixin";
            set(g_qnd_string_title, m_pName);
            set(g_qnd_string_content, contentOrInvitation);
            set(g_qnd_string_href, shortOrPage);
            scene("WXSceneSession");
            break;
        case 2:
            id = "sinaweibo";
            set(g_qnd_string_title, m_pName);
            set(g_qnd_string_content, pairOrInvitation);
            picture();
            break;
        case 3:
            id = "qq";
            set(g_qnd_string_content, contentOrInvitation);
            set(g_qnd_string_href, shortOrPage);
            picture();
            break;
        default:
            return nullptr;
        }
    }
    if (serviceID)
        *serviceID = id;
    return message;
}

void JZSAppShareView::makeShareByType(long type)
{
    makeManager();
    std::string id;
    auto message = messageForType(type, &id);
    if (!message)
        return;
    auto empty = nsstr("");
    if (type == 4) {
        m_shareManager->sendWithSystem(PGMethod::method(
            nsstr("Share"), nsstr("sendWithSystem"), NSArray::array({ empty, message }), nullptr)
                                           .get());
        return;
    }
    auto service = m_shareManager->getShareObjectByType(id);
    if (!service)
        return;
    auto method = PGMethod::method(nsstr("Share"), nsstr("send"), NSArray::array({}), nullptr);
    if (!service->getToken())
        service->authorize(method.get());
    method
        = PGMethod::method(nsstr("Share"), nsstr("send"), NSArray::array({ empty, empty, message }), nullptr);
    service->send(method.get());
}

RT_IMPLEMENT(JZSAPPShareManager) { }

RT_IMPLEMENT(JZSAppShareView)
{
    cls.classMethod<&JZSAppShareView::Instance>("Instance");
    cls.method<&JZSAppShareView::actionSheetClickedButtonAtIndex>("actionSheet:clickedButtonAtIndex:");
}

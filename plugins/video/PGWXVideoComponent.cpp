#include "plugins/video/PGWXVideoComponent.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/uikit/UIScreen.h"
#include "plugins/video/H5VideoSource.h"
#include "plugins/video/PGVideo.h"
#include "plugins/video/WXH5VideoPlayView.h"

#include <cmath>

RT_IMPLEMENT(PGWXVideoComponent)
{
    using C = PGWXVideoComponent;
    cls.method<&C::play>("play");
    cls.method<&C::pause>("pause");
    cls.method<&C::stop>("stop");
    cls.method<&C::playbackRate>("playbackRate:");
    cls.method<&C::seek>("seek:");
    cls.method<&C::sendDanmu>("sendDanmu:");
    cls.method<&C::requestFullScreen>("requestFullScreen:");
    cls.method<&C::exitFullScreen>("exitFullScreen");
    cls.method<&C::hideStatusBar>("hideStatusBar");
    cls.method<&C::showStatusBar>("showStatusBar");
    cls.method<&C::setOptions>("setOptions:");
    cls.method<&C::clearDanmuForUid>("clearDanmuForUid");
    cls.classMethod<&C::convertVideoUrlString>("convertVideoUrlString:");
    for (const char* selector : { "play", "pause", "stop", "playbackRate:", "seek:", "sendDanmu:",
             "requestFullScreen:", "exitFullScreen", "hideStatusBar", "showStatusBar" })
        WXSDKEngine::exportMethod(cls.cls(), selector, false);
    // Weex pages declare the player by this type from the start, and its cover by "u-scalable" (a
    // plain element: only its place as the player's child makes it a cover).
    WXSDKEngine::registerComponent("video", "PGWXVideoComponent");
    WXSDKEngine::registerComponent("u-scalable", "WXComponent");
}

PGWXVideoComponent::~PGWXVideoComponent() = default;

void PGWXVideoComponent::dealloc()
{
    if (m_videoContext)
        m_videoContext->destroy();
}

rt::Ref<WXComponent> PGWXVideoComponent::initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
    rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
    rt::Ref<WXSDKInstance> weexInstance)
{
    auto self = WXComponent::initWithRef(
        std::move(ref), std::move(type), std::move(styles), attributes, events, std::move(weexInstance));
    if (!self)
        return nullptr;
    m_pattributes = attributes ? attributes->copy() : NSDictionary::dictionary({});
    return self;
}

bool* PGWXVideoComponent::eventFlag(std::string_view eventName)
{
    struct Row {
        std::string_view name;
        bool PGWXVideoComponent::*flag;
    };
    static constexpr Row kFlags[] = {
        { "play", &PGWXVideoComponent::m_isplay },
        { "pause", &PGWXVideoComponent::m_ispause },
        { "ended", &PGWXVideoComponent::m_isended },
        { "timeupdate", &PGWXVideoComponent::m_istimeupdate },
        { "fullscreenchange", &PGWXVideoComponent::m_isfullscreenchange },
        { "waiting", &PGWXVideoComponent::m_iswaiting },
        { "error", &PGWXVideoComponent::m_iserror },
        { "fullscreenclick", &PGWXVideoComponent::m_fullscreenclick },
        { "controlstoggle", &PGWXVideoComponent::m_controlstoggle },
        { "click", &PGWXVideoComponent::m_click },
    };
    for (const auto& row : kFlags)
        if (row.name == eventName)
            return &(this->*row.flag);
    return nullptr;
}

bool PGWXVideoComponent::listensTo(std::string_view eventName) const
{
    bool* flag = const_cast<PGWXVideoComponent*>(this)->eventFlag(eventName);
    return flag && *flag;
}

// ---- Hooks

rt::Ref<UIView> PGWXVideoComponent::loadView()
{
    if (!m_videoContext)
        VideoPlayer();
    return m_videoContext->tVideoPlayView();
}

void PGWXVideoComponent::viewDidLoad()
{
    WXComponent::viewDidLoad();
    if (m_videoContext)
        m_videoContext->creatFrame(view()->frame(), m_setting, nullptr);
    jz_setDefaultWidthPixel(300, 225);
}

void PGWXVideoComponent::layoutDidFinish()
{
    // A player the page placed where it is not shown (inside another element that shows no
    // children) is laid out without a view: it gets none, and no player, just for its box.
    if (!isViewLoaded())
        return;
    if (!m_videoContext)
        VideoPlayer();
    m_videoContext->creatFrame(view()->frame(), m_setting, nullptr);
    m_laidOut = true;
    if (m_coverSizeAwaitsLayout) {
        m_coverSizeAwaitsLayout = false;
        m_initViewSize = calculatedFrame().size;
    }
}

void PGWXVideoComponent::insertSubview(WXComponent* subcomponent, long)
{
    // Only a cover is shown; other children have no place in a player.
    if (!subcomponent || !subcomponent->type() || subcomponent->type()->utf8() != "u-scalable")
        return;
    auto player = playerView();
    auto cover = subcomponent->view();
    if (!player || !cover)
        return;
    player->addSubview(cover);
    m_subCoverView = rt::Ref<WXComponent>(subcomponent);
    m_initViewSize = calculatedFrame().size;
    // Before the first pass the component has no size yet: the pass gives the one to return to.
    m_coverSizeAwaitsLayout = !m_laidOut;
    player->bringSubviewToFront(cover);
}

void PGWXVideoComponent::updateAttributes(rt::Ref<NSDictionary> attributes)
{
    setOptions(std::move(attributes));
}

// ---- Making the player

rt::Ref<WXH5VideoContext> PGWXVideoComponent::VideoPlayer()
{
    m_setting = WXH5VideoPlaySetting::initWithOptions(m_pattributes.get());
    m_setting->url = resolveSource(*m_setting, m_setting->url.get());
    m_setting->poster = posterPath(m_setting->poster.get());
    m_videoContext = WXH5VideoContext::initWithFrame(CGRect {});
    m_videoContext->delegate = rt::Weak<rt::Object>(this);
    return m_videoContext;
}

rt::Ref<NSString> PGWXVideoComponent::convertVideoUrlString(const NSString* text)
{
    if (!text)
        return nullptr;
    rt::Ref<NSString> same(const_cast<NSString*>(text));
    std::string given = text->utf8();
    if (PGVideo::isOtherSchemeAddress(given))
        return same;
    auto app = QNDCore::runningApp();
    auto source = H5VideoSource::resolve(given, H5VideoSource::Page::Weex, nullptr, app.get());
    auto url = source.problem ? nullptr : NSURL::URLWithString(source.address);
    if (!url || !url->isFileURL() || H5VideoSource::checkFile(url->path(), given, app.get()))
        return same;
    return nsstr(source.address);
}

rt::Ref<NSString> PGWXVideoComponent::resolveSource(H5VideoPlaySetting& setting, const NSString* text)
{
    std::string given = text ? text->utf8() : std::string();
    auto app = QNDCore::runningApp();
    auto source = H5VideoSource::resolve(given, H5VideoSource::Page::Weex, nullptr, app.get());
    setting.urlAsGiven = std::move(given);
    setting.urlProblem = std::move(source.problem);
    return nsstr(source.address);
}

rt::Ref<NSString> PGWXVideoComponent::posterPath(const NSString* text)
{
    if (!text)
        return nullptr;
    std::string address = text->utf8();
    if (address.empty() || PGVideo::isOtherSchemeAddress(address))
        return rt::Ref<NSString>(const_cast<NSString*>(text));
    auto app = QNDCore::runningApp();
    rt::Ref<NSURL> base;
    auto info = app ? app->appInfo() : nullptr;
    if (info && info->wwwPath()->length() > 0)
        base = NSURL::fileURLWithPath(info->wwwPath()->utf8() + "/");
    auto path = PTPathUtil::h5Path2SysPath(address, base.get(), app.get());
    // A path the policy refuses names no picture; so does a link there that leads out of the places.
    if (!path || !PTPathUtil::allowsReadPath(*path, app.get()))
        return nsstr("");
    return nsstr(*path);
}

// ---- Attribute updates

void PGWXVideoComponent::setOptions(rt::Ref<NSDictionary> options)
{
    auto update = options ? options->copy() : nullptr;
    if (!update || update->count() == 0)
        return;
    for (const auto& entry : update->entries()) {
        auto name = rt::dynamicCast<NSString>(entry.first);
        if (!name)
            continue;
        rt::Id value = entry.second;
        std::string text = name->utf8();
        if (text == "danmuList") {
            clearDanmuForUid();
            if (auto list = rt::dynamicCast<NSArray>(value))
                for (size_t i = 0; i < list->count(); ++i)
                    sendDanmuComment(list->objectAtIndex(i).get());
            continue;
        }
        auto player = playerView();
        if (!player)
            continue;
        if (text == "direction")
            player->setControlValue(
                NSNumber::numberWithLongLong(WXH5VideoPlaySetting::directionFromObject(value.get())), text);
        // A later address is resolved and checked as the first one was (the player compares it with
        // its own, so it is not written here).
        else if (text == "src")
            player->setControlValue(value && rt::dynamicCast<NSString>(value)
                    ? rt::Id(resolveSource(*player->setting(), rt::dynamicCast<NSString>(value).get()))
                    : value,
                text);
        // A later poster is resolved as the first one was: the image loader reads only system paths
        // and URLs, so a page path handed on as it is would show nothing.
        else if (text == "poster")
            player->setControlValue(value && rt::dynamicCast<NSString>(value)
                    ? rt::Id(posterPath(rt::dynamicCast<NSString>(value).get()))
                    : value,
                text);
        else
            player->setControlValue(value, text);
    }
}

void PGWXVideoComponent::clearDanmuForUid()
{
    if (auto player = playerView())
        player->clearDanmaku();
}

void PGWXVideoComponent::sendDanmuComment(const rt::Object* comment)
{
    if (auto player = playerView())
        player->sendDanmaku(comment);
}

// ---- Exported methods

rt::Ref<WXH5VideoPlayView> PGWXVideoComponent::playerView() const
{
    return m_videoContext ? m_videoContext->videoPlayView() : nullptr;
}

void PGWXVideoComponent::play()
{
    if (auto player = playerView())
        player->play();
}

void PGWXVideoComponent::pause()
{
    if (auto player = playerView())
        player->pause();
}

void PGWXVideoComponent::stop()
{
    if (auto player = playerView())
        player->stop();
}

void PGWXVideoComponent::playbackRate(rt::Id rate)
{
    double value = PGPluginParamHelper::getFloatValue(rate.get(), -1);
    if (auto player = playerView(); player && value >= 0)
        player->playbackReate(static_cast<float>(value));
}

void PGWXVideoComponent::seek(rt::Id seconds)
{
    // The web player's rule: Infinity is ignored, not a jump to the end.
    auto target = H5VideoPlayView::seekTarget(PGPluginParamHelper::getFloatValue(seconds.get(), -1));
    if (auto player = playerView(); player && target)
        player->seek(*target);
}

void PGWXVideoComponent::sendDanmu(rt::Id comment)
{
    sendDanmuComment(comment.get());
}

void PGWXVideoComponent::requestFullScreen(rt::Id options)
{
    auto dict = rt::dynamicCast<NSDictionary>(options);
    rt::Id direction = dict ? dict->objectForKey("direction") : nullptr;
    long long turned = direction ? WXH5VideoPlaySetting::directionFromObject(direction.get()) : 2;
    if (auto player = playerView())
        player->requestFullScreen(turned);
}

void PGWXVideoComponent::exitFullScreen()
{
    if (auto player = playerView())
        player->exitFullScreenForjs();
}

void PGWXVideoComponent::hideStatusBar()
{
    if (playerView())
        m_videoContext->hideStatusBar();
}

void PGWXVideoComponent::showStatusBar()
{
    if (playerView())
        m_videoContext->showStatusBar();
}

// ---- The cover in full screen

void PGWXVideoComponent::fullscreenchange(bool entering, long interfaceOrientation)
{
    auto cover = m_subCoverView.lock();
    if (!cover)
        return;
    CGSize size = m_initViewSize;
    if (entering) {
        CGSize screen = UIScreen::mainScreen()->bounds().size;
        double w = screen.width, h = screen.height;
        bool asIs = interfaceOrientation == 1 ? w < h : w >= h;
        size = asIs ? CGSize { w, h } : CGSize { h, w };
    }
    auto& node = cover->flexCssNode();
    // Lengths the cover already has ask for no new pass (an open length always differs).
    if (node.styleWidth() == size.width && node.styleHeight() == size.height)
        return;
    node.setStyleWidth(size.width);
    node.setStyleHeight(size.height);
    // Marks the cover and asks for the pass that places it again.
    cover->setNeedsLayout();
}

// ---- From the context

void PGWXVideoComponent::sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params)
{
    if (!event || !listensTo(event->utf8()))
        return;
    fireEvent(event, params ? params : NSDictionary::dictionary({}));
}

void PGWXVideoComponent::videoPlayerEnterFullScreen(long interfaceOrientation)
{
    fullscreenchange(true, interfaceOrientation);
}

void PGWXVideoComponent::videoPlayerExitFullScreen(long interfaceOrientation)
{
    fullscreenchange(false, interfaceOrientation);
}

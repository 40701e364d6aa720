#include "plugins/video/PGVideo.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDNView.h"
#include "plugins/video/H5VideoPlayView.h"
#include "plugins/video/H5VideoSource.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

std::string lowercase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// [x, y, width, height]; numbers that are missing (a shorter array) or not numbers read as 0.
CGRect rectangleFrom(const rt::Object* value)
{
    auto* array = dynamic_cast<const NSArray*>(value);
    double n[4] {};
    if (array) {
        for (size_t i = 0; i < 4 && i < array->count(); ++i)
            n[i] = PGPluginParamHelper::getFloatValue(array->objectAtIndex(i).get(), 0);
    }
    return CGRect { { n[0], n[1] }, { n[2], n[3] } };
}

// A URL scheme of two letters or more before ":" ("http:", "rtsp:"); a drive-like or empty prefix
// is no scheme.
bool hasOtherScheme(std::string_view text)
{
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return strncasecmp(text.data(), "file", colon) != 0 || colon != 4;
}

std::string featureOf(PGMethod* method)
{
    return method && method->feature() ? method->feature()->utf8() : std::string("Video");
}

// A rectangle that is not an array reads as an empty one, so the player is there and shows
// nothing: the person running is told what the page should have given.
void noteUnreadRectangle(PGMethod* method, const char* name, const rt::Object* value, std::string_view uid)
{
    if (!value || dynamic_cast<const NSArray*>(value) || dynamic_cast<const NSNull*>(value))
        return;
    std::string kind = dynamic_cast<const NSDictionary*>(value) ? "an object" : "no array";
    devlog::note(featureOf(method) + "." + name + ": the rectangle of player \"" + devlog::oneLine(uid)
        + "\" is " + kind + ", so it is empty: give [x, y, width, height] in points");
}

} // namespace

bool PGVideo::isOtherSchemeAddress(std::string_view text)
{
    return hasOtherScheme(text);
}

PGVideo::~PGVideo()
{
    std::vector<std::pair<std::string, rt::Ref<H5VideoContext>>> all;
    {
        std::lock_guard guard(m_lock);
        all.swap(m_allVideoPlayer);
    }
    for (auto& [uid, context] : all)
        context->destroy();
}

rt::Ref<H5VideoContext> PGVideo::contextForUid(std::string_view uid) const
{
    std::lock_guard guard(m_lock);
    for (auto& [key, context] : m_allVideoPlayer) {
        if (key == uid)
            return context;
    }
    return nullptr;
}

std::vector<std::string> PGVideo::uids() const
{
    std::lock_guard guard(m_lock);
    std::vector<std::string> out;
    for (auto& entry : m_allVideoPlayer)
        out.push_back(entry.first);
    return out;
}

rt::Ref<H5VideoContext> PGVideo::contextOf(PGMethod* method) const
{
    auto uid = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
    return uid ? contextForUid(uid->utf8()) : nullptr;
}

rt::Ref<NSString> PGVideo::sysPath(const NSString* path)
{
    if (!path)
        return nullptr;
    std::string text = path->utf8();
    if (text.empty() || hasOtherScheme(text))
        return rt::Ref<NSString>(const_cast<NSString*>(path));
    auto frame = JSFrameContext();
    auto resolved
        = PTPathUtil::h5Path2SysPath(text, frame ? frame->baseURL().get() : nullptr, appContext().get());
    // A path the policy refuses names no media: the player then reports an error when played. A
    // link there is judged by the file it leads to, which is what the picture loader reads.
    if (!resolved || !PTPathUtil::allowsReadPath(*resolved, appContext().get()))
        return nsstr("");
    return nsstr(*resolved);
}

rt::Ref<NSString> PGVideo::resolveSource(H5VideoPlaySetting& setting, const NSString* text)
{
    std::string given = text ? text->utf8() : std::string();
    auto frame = JSFrameContext();
    auto source = H5VideoSource::resolve(
        given, H5VideoSource::Page::Web, frame ? frame->baseURL().get() : nullptr, appContext().get());
    setting.urlAsGiven = std::move(given);
    setting.urlProblem = std::move(source.problem);
    return nsstr(source.address);
}

// ---- Creating and closing

void PGVideo::VideoPlayer(PGMethod* method)
{
    if (!method)
        return;
    auto uid = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    if (!uid)
        return;
    rt::Id rectangle = method->getArgumentAtIndex(1);
    noteUnreadRectangle(method, "VideoPlayer", rectangle.get(), uid->utf8());
    auto* rectangleArray = dynamic_cast<const NSArray*>(rectangle.get());
    CGRect frame = rectangleArray && rectangleArray->count() > 0 ? rectangleFrom(rectangleArray) : CGRect {};
    auto styles = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(2));
    auto name = rt::dynamicCast<NSString>(method->getArgumentAtIndex(3));

    auto style = styles ? styles->mutableCopy() : NSMutableDictionary::dictionary();
    if (!style->objectForKey(g_qnd_string_position))
        style->setObject(nsstr(g_qnd_string_static), g_qnd_string_position);

    auto setting = H5VideoPlaySetting::initWithOptions(style.get());
    setting->url = resolveSource(*setting, setting->url.get());
    setting->poster = sysPath(setting->poster.get());

    auto context = H5VideoContext::initWithFrame(frame, setting, style);
    context->uid = uid;
    context->userId = name;
    context->videoPlayView()->setIdentity(uid);
    context->delegate = rt::Ref<rt::Object>(this);
    auto calling = JSFrameContext();
    context->webviewId = calling ? calling->frameID() : nullptr;
    context->videoPlayView()->setAppFrame(calling.get());

    rt::Ref<H5VideoContext> earlier;
    {
        std::lock_guard guard(m_lock);
        auto found = std::find_if(m_allVideoPlayer.begin(), m_allVideoPlayer.end(),
            [&](const auto& entry) { return entry.first == uid->utf8(); });
        if (found != m_allVideoPlayer.end()) {
            earlier = found->second;
            found->second = context;
        } else {
            m_allVideoPlayer.emplace_back(uid->utf8(), context);
        }
    }
    // The earlier player would otherwise go on playing where no script can reach it.
    if (earlier) {
        takeOutOfHost(*earlier);
        earlier->destroy();
    }

    if (!name && calling)
        context->setHostedView(calling->webviewScrollView());
}

void PGVideo::takeOutOfHost(H5VideoContext& context)
{
    auto view = context.videoPlayView();
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (!view || !window)
        return;
    if (auto parent = view->parent()) {
        if (auto host = window->getFrameByID(parent->utf8()))
            host->removedNView(rt::Ref<UIView>(view));
    }
    window->closeNView(rt::Ref<QNDNView>(view));
}

void PGVideo::VideoPlayer_close(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context)
        return;
    takeOutOfHost(*context);
    context->destroy();
    std::lock_guard guard(m_lock);
    std::erase_if(m_allVideoPlayer, [&](const auto& entry) { return entry.second == context; });
}

// ---- Driving

void PGVideo::VideoPlayer_play(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->videoPlayView()->play();
}

void PGVideo::VideoPlayer_pause(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->videoPlayView()->pause();
}

void PGVideo::VideoPlayer_stop(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->videoPlayView()->stop();
}

void PGVideo::VideoPlayer_show(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->setHidden(false);
}

void PGVideo::VideoPlayer_hide(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->setHidden(true);
}

void PGVideo::VideoPlayer_showStatusBar(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->showStatusBar();
}

void PGVideo::VideoPlayer_hideStatusBar(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->hideStatusBar();
}

void PGVideo::VideoPlayer_seek(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context)
        return;
    double position = PGPluginParamHelper::getFloatValue(method->getArgumentAtIndex(1).get(), -1);
    if (auto target = H5VideoPlayView::seekTarget(position))
        context->videoPlayView()->seek(*target);
}

void PGVideo::VideoPlayer_playbackRate(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context)
        return;
    double rate = PGPluginParamHelper::getFloatValue(method->getArgumentAtIndex(1).get(), -1);
    if (rate >= 0 && std::isfinite(rate))
        context->videoPlayView()->playbackReate(float(rate));
}

void PGVideo::VideoPlayer_sendDanmu(PGMethod* method)
{
    auto uid = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
    if (uid)
        __sendDanmu(method->getArgumentAtIndex(1).get(), uid->utf8());
}

void PGVideo::VideoPlayer_requestFullScreen(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->videoPlayView()->requestFullScreen(
            long(H5VideoPlaySetting::directionFromObject(method->getArgumentAtIndex(1).get())));
}

void PGVideo::VideoPlayer_exitFullScreen(PGMethod* method)
{
    if (auto context = contextOf(method))
        context->videoPlayView()->exitFullScreenForjs();
}

void PGVideo::resize(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context)
        return;
    rt::Id rectangle = method->getArgumentAtIndex(1);
    noteUnreadRectangle(
        method, "resize", rectangle.get(), context->uid ? context->uid->utf8() : std::string());
    context->setFrame(rectangleFrom(rectangle.get()));
}

void PGVideo::VideoPlayer_setOptions(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context)
        return;
    auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(1));
    // Page arguments arrive as plain (immutable) dictionaries: any dictionary with entries counts.
    if (!options || options->count() == 0)
        return;
    // The entries as they are now: a player's reaction must not change the walk.
    auto entries = options->entries();
    auto view = context->videoPlayView();
    auto setting = view->setting();
    std::string uid = context->uid ? context->uid->utf8() : std::string();
    for (auto& [rawKey, value] : entries) {
        auto keyText = rt::dynamicCast<NSString>(rawKey);
        if (!keyText)
            continue;
        std::string key = lowercase(keyText->utf8());
        if (key == "direction") {
            view->setControlValue(
                NSNumber::numberWithLongLong(H5VideoPlaySetting::directionFromObject(value.get())),
                "direction");
        } else if (key == "danmu-list") {
            clearDanmuForUid(uid);
            if (auto* list = dynamic_cast<const NSArray*>(value.get())) {
                for (size_t i = 0; i < list->count(); ++i)
                    __sendDanmu(list->objectAtIndex(i).get(), uid);
            }
        } else if (key == "position") {
            auto wanted = rt::dynamicCast<NSString>(value);
            auto container = view->superview();
            auto frame = view->appFrame();
            std::string now = setting->position ? setting->position->utf8() : std::string();
            if (!wanted || !container || !frame)
                continue;
            if (wanted->utf8() == "absolute" && now == "static") {
                frame->addSubview(container);
                frame->bringSubviewToFront(container);
                setting->position = nsstr("absolute");
            } else if (wanted->utf8() == "static" && now == "absolute") {
                if (auto scroll = frame->webviewScrollView()) {
                    scroll->addSubview(container);
                    setting->position = nsstr("static");
                }
            }
        } else if (key == "src" || key == "poster") {
            // Resolved as at creation: the player and its picture loader read only system paths and
            // URLs, so a page path handed on as it is would name nothing.
            rt::Id path = value;
            if (auto* text = dynamic_cast<const NSString*>(value.get())) {
                // (The player compares the new address with its own: it is not written here.)
                path = key == "src" ? resolveSource(*setting, text) : sysPath(text);
            }
            view->setControlValue(path, key);
        } else {
            view->setControlValue(value, key);
        }
    }
    for (auto key : { g_qnd_string_width, g_qnd_string_height, g_qnd_string_top, g_qnd_string_left }) {
        if (options->objectForKey(key)) {
            __setNativeView(rt::Id(view), rt::Id(options));
            break;
        }
    }
}

void PGVideo::VideoPlayer_addEventListener(PGMethod* method)
{
    auto context = contextOf(method);
    if (!context) {
        // A listener waits for ever where no player is: one added before its VideoPlayer, or for a
        // mistyped id, is named to the person running.
        auto uid = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
        auto event = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(1)) : nullptr;
        auto callbackId = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(2)) : nullptr;
        devlog::note(featureOf(method) + ".VideoPlayer_addEventListener: "
            + (uid ? "no player \"" + devlog::oneLine(uid->utf8()) + "\""
                   : std::string("the player id is no text"))
            + ", so callback " + (callbackId ? devlog::oneLine(callbackId->utf8()) : std::string("none"))
            + " hears no \"" + (event ? devlog::oneLine(event->utf8()) : std::string())
            + "\" (listeners are added to a player VideoPlayer made before)");
        return;
    }
    auto event = rt::dynamicCast<NSString>(method->getArgumentAtIndex(1));
    if (!event || event->length() == 0)
        return;
    auto callbackId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(2));
    context->setListener(callbackId, nsstr(lowercase(event->utf8())), method->htmlID());
}

namespace {
bool isNamed(const H5VideoContext& context, std::string_view name)
{
    auto own = context.userId;
    if (!own)
        return false;
    std::string text = own->utf8();
    return text.size() == name.size() && strncasecmp(text.data(), name.data(), name.size()) == 0;
}
} // namespace

rt::Ref<H5VideoContext> PGVideo::__getVideoContextByName(std::string_view name)
{
    std::lock_guard guard(m_lock);
    for (auto& [uid, context] : m_allVideoPlayer) {
        if (isNamed(*context, name))
            return context;
    }
    return nullptr;
}

std::pair<rt::Ref<NSString>, rt::Ref<NSString>> PGVideo::idsOfPlayerNamed(std::string_view name) const
{
    std::lock_guard guard(m_lock);
    for (auto& [uid, context] : m_allVideoPlayer) {
        if (isNamed(*context, name))
            return { context->uid, context->userId };
    }
    return {};
}

rt::Ref<NSData> PGVideo::getVideoPlayerById(PGMethod* method)
{
    // Called on any thread: holding the context here could make this thread's release the last,
    // running the context's and its views' teardown off the main thread when the page closes the
    // player meanwhile. Only the two texts leave the registry.
    auto name = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
    auto [uid, own]
        = name ? idsOfPlayerNamed(name->utf8()) : std::pair<rt::Ref<NSString>, rt::Ref<NSString>> {};
    auto answer = NSDictionary::dictionary({
        { nsstr("uid"), uid ? uid : nsstr("") },
        { nsstr("name"), own ? own : nsstr("") },
    });
    return resultWithJSON(answer.get());
}

void PGVideo::__sendDanmu(const rt::Object* comment, std::string_view uid)
{
    if (auto context = contextForUid(uid))
        context->videoPlayView()->sendDanmaku(comment);
}

void PGVideo::clearDanmuForUid(std::string_view uid)
{
    if (auto context = contextForUid(uid))
        context->videoPlayView()->clearDanmaku();
}

// ---- Native-view provider

rt::Id PGVideo::__getNativeViewById(rt::Id uid)
{
    auto text = rt::dynamicCast<NSString>(uid);
    auto context = text ? contextForUid(text->utf8()) : nullptr;
    return context ? rt::Id(context->videoPlayView()) : nullptr;
}

void PGVideo::__setNativeView(rt::Id view, rt::Id style)
{
    auto nview = rt::dynamicCast<QNDNView>(view);
    auto options = rt::dynamicCast<NSDictionary>(style);
    if (!nview || !options)
        return;
    nview->setOptions(options.get());
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (!window)
        return;
    if (nview->belongTo() == 3) {
        auto parent = nview->parent();
        if (auto frame = parent ? window->getFrameByID(parent->utf8()) : nullptr)
            frame->layoutNView(rt::Ref<UIView>(nview));
    } else if (nview->belongTo() == 2) {
        window->layoutNView(nview);
    }
}

// ---- Frames

bool PGVideo::belongsTo(H5VideoContext& context, QNDCoreAppFrame* frame)
{
    if (!frame || !frame->frameID())
        return false;
    std::string id = frame->frameID()->utf8();
    if (context.webviewId && context.webviewId->utf8() == id)
        return true;
    auto parent = context.videoPlayView()->parent();
    return parent && parent->utf8() == id;
}

void PGVideo::enumerateVideoContext(const std::function<void(H5VideoContext*)>& each, QNDCoreAppFrame* frame)
{
    std::vector<rt::Ref<H5VideoContext>> members;
    {
        std::lock_guard guard(m_lock);
        for (auto& [uid, context] : m_allVideoPlayer) {
            if (belongsTo(*context, frame))
                members.push_back(context);
        }
    }
    for (auto& context : members)
        each(context.get());
}

void PGVideo::onAppFrameWillClose(QNDCoreAppFrame* frame)
{
    std::vector<rt::Ref<H5VideoContext>> closing;
    enumerateVideoContext([&](H5VideoContext* context) { closing.emplace_back(context); }, frame);
    for (auto& context : closing) {
        // Left in place, the view would stay a child and a subview of the frame that hosts it.
        takeOutOfHost(*context);
        context->destroy();
    }
    std::lock_guard guard(m_lock);
    std::erase_if(m_allVideoPlayer, [&](const auto& entry) {
        return std::find(closing.begin(), closing.end(), entry.second) != closing.end();
    });
}

void PGVideo::onAppFrameDidHidden(QNDCoreAppFrame* frame)
{
    enumerateVideoContext([](H5VideoContext* context) { context->setHidden(true); }, frame);
}

void PGVideo::onAppFrameDidShow(QNDCoreAppFrame* frame)
{
    enumerateVideoContext([](H5VideoContext* context) { context->setHidden(false); }, frame);
}

// ---- Events

void PGVideo::sendEvent(const rt::Ref<NSString>& event, const rt::Ref<NSString>& callbackId,
    const rt::Ref<NSDictionary>& params, const rt::Ref<NSString>& webviewId)
{
    (void)event;
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    auto page = window && webviewId ? window->getFrameByIDWithOutClosing(webviewId->utf8()) : nullptr;
    if (!page)
        page = JSFrameContext();
    toSucessCallback(
        callbackId, page.get(), params ? params : NSDictionary::dictionary({}), KeepCallback::Yes);
}

RT_IMPLEMENT(PGVideo)
{
    cls.method<&PGVideo::VideoPlayer>("VideoPlayer:");
    cls.method<&PGVideo::VideoPlayer_play>("VideoPlayer_play:");
    cls.method<&PGVideo::VideoPlayer_pause>("VideoPlayer_pause:");
    cls.method<&PGVideo::VideoPlayer_stop>("VideoPlayer_stop:");
    cls.method<&PGVideo::VideoPlayer_close>("VideoPlayer_close:");
    cls.method<&PGVideo::VideoPlayer_show>("VideoPlayer_show:");
    cls.method<&PGVideo::VideoPlayer_hide>("VideoPlayer_hide:");
    cls.method<&PGVideo::VideoPlayer_showStatusBar>("VideoPlayer_showStatusBar:");
    cls.method<&PGVideo::VideoPlayer_hideStatusBar>("VideoPlayer_hideStatusBar:");
    cls.method<&PGVideo::VideoPlayer_seek>("VideoPlayer_seek:");
    cls.method<&PGVideo::VideoPlayer_playbackRate>("VideoPlayer_playbackRate:");
    cls.method<&PGVideo::VideoPlayer_sendDanmu>("VideoPlayer_sendDanmu:");
    cls.method<&PGVideo::VideoPlayer_requestFullScreen>("VideoPlayer_requestFullScreen:");
    cls.method<&PGVideo::VideoPlayer_exitFullScreen>("VideoPlayer_exitFullScreen:");
    cls.method<&PGVideo::VideoPlayer_setOptions>("VideoPlayer_setOptions:");
    cls.method<&PGVideo::VideoPlayer_addEventListener>("VideoPlayer_addEventListener:");
    cls.method<&PGVideo::resize>("resize:");
    cls.method<&PGVideo::getVideoPlayerById>("getVideoPlayerById:");
    cls.method<&PGVideo::__getNativeViewById>("__getNativeViewById:");
    cls.method<&PGVideo::__setNativeView>("__setNativeView:style:");
    cls.method<&PGVideo::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGVideo::onAppFrameDidHidden>("onAppFrameDidHidden:");
    cls.method<&PGVideo::onAppFrameDidShow>("onAppFrameDidShow:");
}

#include "platform/kivbase/QNDCoreAppContext.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreFeature.h"

#include <filesystem>

namespace {
std::string textOf(const rt::Id& value)
{
    auto* text = dynamic_cast<NSString*>(value.get());
    return text ? text->utf8() : std::string();
}

// Application ids become folder names: only a plain name may, never a path.
bool isPlainName(const std::string& id)
{
    if (id.empty() || id == "." || id == ".." || id.size() > 128)
        return false;
    for (unsigned char c : id) {
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}
} // namespace

ErrorOr<AppManifest> AppManifest::load(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return Error { "no application folder at " + folder };
    std::string path = (std::filesystem::path(folder) / "manifest.json").string();
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return Error { "cannot read " + path };
    auto parsed = NSJSONSerialization::JSONObjectWithData(data->view());
    if (!parsed.ok())
        return Error { path + ": " + parsed.error().message };
    auto root = rt::dynamicCast<NSDictionary>(parsed.value());
    if (!root)
        return Error { path + ": the manifest is not a JSON object" };
    AppManifest manifest;
    manifest.folder = std::filesystem::absolute(folder).lexically_normal().string();
    manifest.id = textOf(root->objectForKey("id"));
    manifest.name = textOf(root->objectForKey("name"));
    manifest.version = textOf(root->objectForKey("version"));
    manifest.launchPath = textOf(root->objectForKey("launch_path"));
    if (!isPlainName(manifest.id))
        return Error { path + ": \"id\" must be a plain name (letters, digits, '_', '-', '.')" };
    if (manifest.launchPath.empty())
        return Error { path + ": \"launch_path\" is missing" };
    if (manifest.launchPath.find("://") == std::string::npos) {
        auto launch = std::filesystem::path(manifest.folder) / manifest.launchPath;
        auto relative = launch.lexically_normal().lexically_relative(manifest.folder);
        if (relative.empty() || relative.begin()->string() == "..")
            return Error { path + ": \"launch_path\" leaves the application folder" };
        if (!std::filesystem::is_regular_file(launch, ec))
            return Error { path + ": the launch page " + manifest.launchPath + " does not exist" };
    }
    if (auto features = root->objectForKey("features")) {
        auto table = rt::dynamicCast<NSDictionary>(features);
        if (!table)
            return Error { path + ": \"features\" must be an object" };
        for (auto& [key, value] : table->entries()) {
            Feature feature { textOf(key), {}, nullptr };
            if (auto entry = rt::dynamicCast<NSDictionary>(value)) {
                feature.className = textOf(entry->objectForKey("class"));
                feature.extends = rt::dynamicCast<NSDictionary>(entry->objectForKey("extends"));
            } else {
                feature.className = textOf(value);
            }
            if (feature.className.empty())
                return Error { path + ": feature \"" + feature.name + "\" names no class" };
            manifest.features.push_back(std::move(feature));
        }
    }
    if (auto servers = root->objectForKey("servers")) {
        auto list = rt::dynamicCast<NSArray>(servers);
        if (!list)
            return Error { path + ": \"servers\" must be an array of class names" };
        for (auto& item : list->items()) {
            if (textOf(item).empty())
                return Error { path + ": \"servers\" must be an array of class names" };
            manifest.servers.push_back(textOf(item));
        }
    }
    if (auto edges = rt::dynamicCast<NSDictionary>(root->objectForKey("safearea"))) {
        auto edge = [&](const char* key) {
            auto number = rt::dynamicCast<NSNumber>(edges->objectForKey(key));
            return number ? number->longValue() : 0;
        };
        manifest.safearea = { edge("top"), edge("left"), edge("bottom"), edge("right") };
    }
    if (auto settings = rt::dynamicCast<NSDictionary>(root->objectForKey("settings"))) {
        auto flag = [&](const char* key, bool fallback) {
            auto number = rt::dynamicCast<NSNumber>(settings->objectForKey(key));
            return number ? number->boolValue() : fallback;
        };
        if (auto style = textOf(settings->objectForKey("statusBarStyle")); !style.empty())
            manifest.settings.statusBarStyle = style;
        manifest.settings.fullScreen = flag("fullScreen", false);
        manifest.settings.syncDebug = flag("syncDebug", false);
        manifest.settings.lockScreen = flag("lockScreen", false);
        manifest.settings.isDelayRegisterPush = flag("isDelayRegisterPush", false);
        if (auto mode = rt::dynamicCast<NSNumber>(settings->objectForKey("statusBarMode")))
            manifest.settings.statusBarMode = mode->longValue();
        if (auto orientations = rt::dynamicCast<NSArray>(settings->objectForKey("orientations"))) {
            manifest.settings.orientations.clear();
            for (auto& item : orientations->items())
                manifest.settings.orientations.push_back(textOf(item));
        }
    }
    return manifest;
}

rt::Ref<QNDCoreAppContext> QNDCoreAppContext::contextWithManifest(const AppManifest& manifest)
{
    auto context = rt::make<QNDCoreAppContext>();
    auto& info = *context->m_appInfo;
    info.m_id = manifest.id;
    info.m_name = manifest.name;
    info.m_version = manifest.version;
    info.m_wwwPath = manifest.folder;
    info.m_launchPath = manifest.launchPath;
    std::string root = paths::join(paths::join(paths::homeDirectory(), "apps"), manifest.id);
    info.m_documentPath = paths::join(root, "doc");
    info.m_dataPath = paths::join(root, "data");
    info.m_logPath = paths::join(root, "log");
    info.m_tmpPath = paths::join(root, "tmp");
    context->m_settings = manifest.settings;
    info.m_safearea = manifest.safearea;
    context->m_statusBarMode = manifest.settings.statusBarMode;
    context->m_features = manifest.features;
    context->m_appWindow = rt::make<QNDCoreAppWindow>();
    return context;
}

std::optional<std::string> QNDCoreAppContext::pluginClassForFeature(std::string_view feature) const
{
    for (auto& entry : m_features) {
        if (entry.name == feature)
            return entry.className;
    }
    return std::nullopt;
}

rt::Ref<NSDictionary> QNDCoreAppContext::extendsForFeature(std::string_view feature) const
{
    for (auto& entry : m_features) {
        if (entry.name == feature)
            return entry.extends;
    }
    return nullptr;
}

void QNDCoreAppContext::addFeature(std::string name, std::string className, rt::Ref<NSDictionary> extends)
{
    for (auto& entry : m_features) {
        if (entry.name == name) {
            entry.className = std::move(className);
            entry.extends = std::move(extends);
            return;
        }
    }
    m_features.push_back({ std::move(name), std::move(className), std::move(extends) });
}

void QNDCoreResourceRuleManager::addRule(rt::Id rule, rt::Ref<NSString> webviewKey)
{
    if (!rule || !webviewKey)
        return;
    std::lock_guard guard(m_lock);
    m_rules.emplace_back(webviewKey->utf8(), std::move(rule));
}

std::vector<rt::Id> QNDCoreResourceRuleManager::rulesForWebviewKey(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    std::vector<rt::Id> out;
    for (auto& [owner, rule] : m_rules) {
        if (owner == key)
            out.push_back(rule);
    }
    return out;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppContext::createWebview(
    rt::Ref<NSString> url, const H5CoreWebviewCreateOptins* options)
{
    rt::Ref<NSURL> pageURL;
    if (url) {
        const NSURL* base = options ? options->baseUrl().get() : nullptr;
        pageURL = base ? NSURL::URLWithString(url->utf8(), base) : NSURL::URLWithString(url->utf8());
        if (!pageURL)
            return nullptr;
    }
    rt::Ref<NSString> frameID
        = options && options->UUID() ? options->UUID() : rt::make<NSUUID>()->UUIDString();
    auto frame = QNDCoreAppFrame::frameWithID(
        frameID, rt::Ref<QNDCoreAppContext>(this), QNDCore::webEngineClassName());
    if (!frame)
        return nullptr;
    frame->setViewUUID(frameID);
    if (options) {
        frame->setViewName(options->name());
        frame->setOpener(options->openedWebviewId());
        frame->setOptions(options->styels().get());
    }
    m_appWindow->addFrame(frame);
    if (pageURL && (!options || options->immediatelyLoad()))
        QNDCore::delayInNextRunLoop([frame, pageURL] { frame->loadPage(pageURL); });
    else if (pageURL)
        frame->deferLoad(pageURL);
    return frame;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppContext::mainFrame() const
{
    return m_appWindow->launchFrame();
}

rt::Ref<QNDCoreFeature> QNDCoreAppContext::feature()
{
    return rt::make<QNDCoreFeature>(this);
}

rt::Ref<QNDCoreFeatureList> QNDCoreAppContext::featureList()
{
    return rt::make<QNDCoreFeatureList>(this);
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppContext::directPageWebview() const
{
    return rt::dynamicCast<QNDCoreAppFrame>(m_directPage.lock());
}

void QNDCoreAppContext::setDirectPageWebview(const rt::Ref<QNDCoreAppFrame>& frame)
{
    m_directPage = rt::Id(frame);
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppContext::secondWebview() const
{
    auto launch = m_appWindow->launchFrame();
    for (auto& frame : m_appWindow->registeredFrames()) {
        if (frame != launch)
            return frame;
    }
    return nullptr;
}

namespace {
rt::Ref<QNDCoreAppFrame> createWebviewWithOptions(
    QNDCoreAppContext* self, NSString* url, H5CoreWebviewCreateOptins* options)
{
    return self->createWebview(rt::Ref<NSString>(url), options);
}
} // namespace

RT_IMPLEMENT(QNDCoreResourceRuleManager)
{
    cls.method<&QNDCoreResourceRuleManager::addRule>("addRule:withWebviewKey:");
}

RT_IMPLEMENT(H5CoreWebviewCreateOptins)
{
    cls.classMethod<&H5CoreWebviewCreateOptins::createOptions>("createOptions");
    cls.method<&H5CoreWebviewCreateOptins::setBaseUrl>("setBaseUrl:");
    cls.method<&H5CoreWebviewCreateOptins::setUUID>("setUUID:");
    cls.method<&H5CoreWebviewCreateOptins::setName>("setName:");
    cls.method<&H5CoreWebviewCreateOptins::setStyels>("setStyels:");
    cls.method<&H5CoreWebviewCreateOptins::setOpenedWebviewId>("setOpenedWebviewId:");
    cls.method<&H5CoreWebviewCreateOptins::setImmediatelyLoad>("setImmediatelyLoad:");
}

RT_IMPLEMENT(QNDCoreAppInfo)
{
    cls.method<&QNDCoreAppInfo::appID>("appID");
    cls.method<&QNDCoreAppInfo::name>("name");
    cls.method<&QNDCoreAppInfo::wwwPath>("wwwPath");
    cls.method<&QNDCoreAppInfo::documentPath>("documentPath");
    cls.method<&QNDCoreAppInfo::dataPath>("dataPath");
    cls.method<&QNDCoreAppInfo::logPath>("logPath");
}

RT_IMPLEMENT(QNDCoreAppContext)
{
    cls.method<&QNDCoreAppContext::appInfo>("appInfo");
    cls.method<&QNDCoreAppContext::appWindow>("appWindow");
    cls.method<&QNDCoreAppContext::isTidelet>("isTidelet");
    cls.method<&createWebviewWithOptions>("createWebview:withOptions:");
    cls.method<&QNDCoreAppContext::mainFrame>("mainFrame");
    cls.method<&QNDCoreAppContext::feature>("feature");
    cls.method<&QNDCoreAppContext::featureList>("featureList");
    cls.method<&QNDCoreAppContext::secondWebview>("secondWebview");
    cls.method<&QNDCoreAppContext::directPageWebview>("directPageWebview");
    cls.method<&QNDCoreAppContext::overrideResourceRuleManager>("overrideResourceRuleManager");
}

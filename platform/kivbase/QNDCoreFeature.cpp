#include "platform/kivbase/QNDCoreFeature.h"

#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"

rt::Ref<PGPlugin> QNDCoreFeature::getPluginObjFromName(std::string_view feature) const
{
    auto app = rt::dynamicCast<QNDCoreAppContext>(m_app.lock());
    if (!app || !app->pluginClassForFeature(feature))
        return nullptr;
    auto frames = app->appWindow()->allFrames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if ((*frame)->hasPlugin(feature))
            return (*frame)->pluginForFeature(feature);
    }
    auto home = app->appWindow()->getTopWebview();
    if (!home)
        home = app->appWindow()->launchFrame();
    return home ? home->pluginForFeature(feature) : nullptr;
}

rt::Ref<QNDCoreFeatureInfo> QNDCoreFeatureList::getPuginInfo(std::string_view feature) const
{
    auto app = rt::dynamicCast<QNDCoreAppContext>(m_app.lock());
    auto className = app ? app->pluginClassForFeature(feature) : std::nullopt;
    if (!className)
        return nullptr;
    auto info = rt::make<QNDCoreFeatureInfo>();
    info->name = nsstr(feature);
    info->className = nsstr(*className);
    info->extends = app->extendsForFeature(feature);
    return info;
}

namespace {
rt::Ref<PGPlugin> pluginNamed(QNDCoreFeature* self, NSString* name)
{
    return name ? self->getPluginObjFromName(name->utf8()) : nullptr;
}
rt::Ref<QNDCoreFeatureInfo> infoNamed(QNDCoreFeatureList* self, NSString* name)
{
    return name ? self->getPuginInfo(name->utf8()) : nullptr;
}
rt::Ref<NSDictionary> extendsOf(QNDCoreFeatureInfo* self)
{
    return self->extends;
}
rt::Ref<NSString> classNameOf(QNDCoreFeatureInfo* self)
{
    return self->className;
}
} // namespace

RT_IMPLEMENT(QNDCoreFeature)
{
    cls.method<&pluginNamed>("getPluginObjFromName:");
}

RT_IMPLEMENT(QNDCoreFeatureList)
{
    cls.method<&infoNamed>("getPuginInfo:");
}

RT_IMPLEMENT(QNDCoreFeatureInfo)
{
    cls.method<&extendsOf>("extends");
    cls.method<&classNameOf>("className");
}

// The application's features as objects: `feature` answers the plug-in object of a feature for
// the application as a whole, `featureList` what the manifest says of a feature.
//
// Which instance answers for the application: plug-ins are made per window, so `getPluginObjFromName:`
// takes the instance of the last window in the window manager's `allFrames` order (the top of the
// stack, unless windows outside the stack came later) that has already made one, so that views or
// state a page created through it are found; when no window has one, the top window (else the
// launch window) makes it. Nothing for a feature the manifest
// does not name, or when the application has no window.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class QNDCoreAppContext;
class PGPlugin;

class QNDCoreFeature final : public rt::Object {
    RT_CLASS(QNDCoreFeature, rt::Object)
public:
    QNDCoreFeature() = default;
    explicit QNDCoreFeature(rt::Object* app)
        : m_app { app }
    {
    }
    rt::Ref<PGPlugin> getPluginObjFromName(std::string_view feature) const;

private:
    rt::Weak<rt::Object> m_app;
};

// What the manifest says of one feature.
class QNDCoreFeatureInfo final : public rt::Object {
    RT_CLASS(QNDCoreFeatureInfo, rt::Object)
public:
    QNDCoreFeatureInfo() = default;
    rt::Ref<NSString> name, className;
    // The feature's "extends" dictionary, or nothing.
    rt::Ref<NSDictionary> extends;
};

class QNDCoreFeatureList final : public rt::Object {
    RT_CLASS(QNDCoreFeatureList, rt::Object)
public:
    QNDCoreFeatureList() = default;
    explicit QNDCoreFeatureList(rt::Object* app)
        : m_app { app }
    {
    }
    // Nothing for a feature the manifest does not name.
    rt::Ref<QNDCoreFeatureInfo> getPuginInfo(std::string_view feature) const;

private:
    rt::Weak<rt::Object> m_app;
};

// An application as the engine runs it: its information (id, name, directories), its feature list
// (feature name to plug-in class) and its window manager.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <vector>

class QNDCoreAppWindow;

// The engine settings an application's manifest gives.
struct AppSettings final {
    std::string statusBarStyle { "dark" };
    bool fullScreen { false };
    std::vector<std::string> orientations { "portrait-primary" };
    bool syncDebug { false };
    bool lockScreen { false };
    // Remote-notification registration waits for the application to ask (the push server's onCreate skips
    // it).
    bool isDelayRegisterPush { false };
};

// What a manifest says. The manifest is "manifest.json" in the application folder:
//     {"id": "demo", "name": "Demo", "version": "1.0.0", "launch_path": "index.html",
//      "features": {"Echo": "QNDEchoPlugin", "File": {"class": "PGFile", "extends": {...}}},
//      "settings": {"statusBarStyle": "dark", "fullScreen": false,
//                   "orientations": ["portrait-primary"], "syncDebug": false, "lockScreen": false}}
struct AppManifest final {
    std::string folder;
    std::string id;
    std::string name;
    std::string version;
    std::string launchPath;
    struct Feature {
        std::string name;
        std::string className;
        rt::Ref<NSDictionary> extends;
    };
    std::vector<Feature> features;
    // Class names of the engine's servers (H5Server subclasses), made and created at start:
    //     "servers": ["PGPushServer"]
    std::vector<std::string> servers;
    AppSettings settings;

    // Reads and checks folder/manifest.json, or says what is wrong with it.
    static ErrorOr<AppManifest> load(const std::string& folder);
};

class QNDCoreAppInfo final : public rt::Object {
    RT_CLASS(QNDCoreAppInfo, rt::Object)
public:
    QNDCoreAppInfo() = default;
    rt::Ref<NSString> appID() const { return nsstr(m_id); }
    rt::Ref<NSString> name() const { return nsstr(m_name); }
    rt::Ref<NSString> version() const { return nsstr(m_version); }
    // The package's files (read-only for scripts).
    rt::Ref<NSString> wwwPath() const { return nsstr(m_wwwPath); }
    rt::Ref<NSString> documentPath() const { return nsstr(m_documentPath); }
    rt::Ref<NSString> dataPath() const { return nsstr(m_dataPath); }
    rt::Ref<NSString> logPath() const { return nsstr(m_logPath); }
    rt::Ref<NSString> tmpPath() const { return nsstr(m_tmpPath); }

    std::string m_id, m_name, m_version, m_wwwPath, m_documentPath, m_dataPath, m_logPath, m_tmpPath,
        m_launchPath;
};

class QNDCoreAppContext final : public rt::Object {
    RT_CLASS(QNDCoreAppContext, rt::Object)
public:
    QNDCoreAppContext() = default;
    // Makes the context of a loaded manifest; its directories live under the data directory.
    static rt::Ref<QNDCoreAppContext> contextWithManifest(const AppManifest&);

    const rt::Ref<QNDCoreAppInfo>& appInfo() const { return m_appInfo; }
    const rt::Ref<QNDCoreAppWindow>& appWindow() const { return m_appWindow; }
    const AppSettings& settings() const { return m_settings; }
    bool isTidelet() const { return m_isTidelet; }
    void setIsTidelet(bool tidelet) { m_isTidelet = tidelet; }

    // The plug-in class name of a feature, nothing when the feature list does not name it.
    std::optional<std::string> pluginClassForFeature(std::string_view feature) const;
    // The feature's "extends" dictionary, or nothing.
    rt::Ref<NSDictionary> extendsForFeature(std::string_view feature) const;
    void addFeature(std::string name, std::string className, rt::Ref<NSDictionary> extends = nullptr);

private:
    rt::Ref<QNDCoreAppInfo> m_appInfo { rt::make<QNDCoreAppInfo>() };
    rt::Ref<QNDCoreAppWindow> m_appWindow;
    AppSettings m_settings;
    std::vector<AppManifest::Feature> m_features;
    bool m_isTidelet { false };
};

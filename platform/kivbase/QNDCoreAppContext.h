// An application as the engine runs it: its information (id, name, directories), its feature list
// (feature name to plug-in class) and its window manager.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QNDCoreAppWindow;
class QNDCoreAppFrame;
class H5CoreWebviewCreateOptins;
class QNDCoreFeature;
class QNDCoreFeatureList;
class UIColor;

// The application's safe-area edge settings (the manifest's "safearea": {"top", "left", "bottom",
// "right"}, numbers): 2 switches that edge's inset off for pages; anything else keeps it.
struct QNDSafeAreaEdges final {
    static constexpr long kOff = 2;
    long top { 0 };
    long left { 0 };
    long bottom { 0 };
    long right { 0 };
};

// Rules by which a window's resource requests are answered from elsewhere, kept per window key
// (a window id). The rule dictionaries are stored as given, in the order added.
class QNDCoreResourceRuleManager final : public rt::Object {
    RT_CLASS(QNDCoreResourceRuleManager, rt::Object)
public:
    QNDCoreResourceRuleManager() = default;
    void addRule(rt::Id rule, rt::Ref<NSString> webviewKey);
    std::vector<rt::Id> rulesForWebviewKey(std::string_view key) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, rt::Id>> m_rules;
};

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
    // How pages meet the status bar: 2 immersed (pages run under the bar), anything else below it.
    long statusBarMode { 0 };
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
    QNDSafeAreaEdges safearea;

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
    // Set with the information, before pages run; read from any thread.
    const QNDSafeAreaEdges& safearea() const { return m_safearea; }

    QNDSafeAreaEdges m_safearea;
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

    // A new window of the application, registered with the window manager but not shown: its
    // page (resolved against the options' base URL) loads a main-loop turn later when the options
    // ask for an immediate load, so listeners added in the same script turn hear every stage;
    // otherwise the window keeps the address and loads it when it is first shown.
    // Nothing when the web engine cannot be made or the page is no URL.
    rt::Ref<QNDCoreAppFrame> createWebview(rt::Ref<NSString> url, const H5CoreWebviewCreateOptins* options);
    // The launch frame; the second window the application opened; the window of a page the
    // application was started on directly (none unless set).
    rt::Ref<QNDCoreAppFrame> mainFrame() const;
    rt::Ref<QNDCoreAppFrame> secondWebview() const;
    rt::Ref<QNDCoreAppFrame> directPageWebview() const;
    void setDirectPageWebview(const rt::Ref<QNDCoreAppFrame>& frame);
    const rt::Ref<QNDCoreResourceRuleManager>& overrideResourceRuleManager() const { return m_rules; }
    // The features as objects (QNDCoreFeature.h).
    rt::Ref<QNDCoreFeature> feature();
    rt::Ref<QNDCoreFeatureList> featureList();

    // What pages ask of the application's state (QNDCoreAppContextState.cpp); read from any thread.
    // Where the application stands: 1 in the foreground, 2 in the background (from the system
    // events the engine receives).
    long appStatus() const;
    void setAppStatus(long status);
    // The splash screen is closed once doCloseSplashscreen ran (which counts its calls).
    bool splashClosed() const;
    void doCloseSplashscreen();
    size_t closeSplashscreenCount() const;
    // The status bar: its mode (the manifest's settings; see AppSettings), its style as last copied
    // from the engine, and the colour pages gave it (nothing until then).
    long statusBarMode() const;
    void setStatusBarMode(long mode);
    long statusBarStyle() const;
    void setStatusBarStyle(long style);
    rt::Ref<UIColor> statusBarColor() const;
    void setStatusBarColor(rt::Ref<UIColor> color);
    // The agent pages carry: the custom one once set, else the process's web-view agent.
    rt::Ref<NSString> userAgent() const;
    // Makes `agent` the agent of pages loaded from now on. With `check`, an agent that does not
    // already hold the process's default agent is added to its end (pages keep the platform's
    // words); without, it replaces the agent as given.
    void setCustumUserArgent(std::string_view agent, bool check);

private:
    rt::Ref<QNDCoreAppInfo> m_appInfo { rt::make<QNDCoreAppInfo>() };
    rt::Ref<QNDCoreAppWindow> m_appWindow;
    AppSettings m_settings;
    std::vector<AppManifest::Feature> m_features;
    bool m_isTidelet { false };
    rt::Weak<rt::Object> m_directPage;
    rt::Ref<QNDCoreResourceRuleManager> m_rules { rt::make<QNDCoreResourceRuleManager>() };
    mutable std::mutex m_stateLock;
    long m_appStatus { 1 };
    bool m_splashClosed { false };
    size_t m_splashCloses { 0 };
    long m_statusBarMode { 0 };
    long m_statusBarStyle { 0 };
    rt::Id m_statusBarColor;
    std::optional<std::string> m_customUserAgent;
};

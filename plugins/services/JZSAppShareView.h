// The share-this-app panel: an action sheet of the installed share services through which the
// engine lets the person share the running application (mode 0) or a given text and link (mode 1),
// or go straight to the system share sheet. Its manager, JZSAPPShareManager, takes the services from
// the feature list "QuendraApi.bundle/feature.plist" of the main bundle ("Share" → "extend": id →
// class name) and keeps those with a native client, and "sinaweibo".
//
// The short-link service and the app page are addresses (scheme and host) the application sets;
// unset, no short-link request goes out and the given link serves, and the app-page link is empty.
#pragma once

#include "plugins/services/PGShare.h"

class UIActionSheet;

class JZSAPPShareManager final : public PGShareManager {
    RT_CLASS(JZSAPPShareManager, PGShareManager)
public:
    JZSAPPShareManager() = default;
    rt::Ref<NSDictionary> supportShare() override;
    void loadServices() override;
    std::vector<rt::Ref<PGShare>> getServices();
    void send(PGMethod*) override;
    // Where the main bundle lives (default: the application folder).
    static void setMainBundlePath(std::string path);
};

class JZSAppShareView final : public UIView {
    RT_CLASS(JZSAppShareView, UIView)
public:
    JZSAppShareView() = default;
    static rt::Ref<JZSAppShareView> Instance();
    // Settings: "http://host:port" of the short-link service and of the app page; empty unsets.
    static void setShortLinkService(std::string base);
    static void setAppPageHost(std::string base);

    void showSharePanelContent(const rt::Ref<UIView>& view, rt::Ref<NSString> title,
        rt::Ref<NSString> content, rt::Ref<NSString> href);
    void showSharePanelApp(const rt::Ref<UIView>& view, rt::Ref<NSString> name, rt::Ref<NSString> appid,
        rt::Ref<NSString> iconPath, rt::Ref<NSString> href, rt::Ref<NSString> content);
    void showSharePanelAppSheet(const rt::Ref<UIView>& view, rt::Ref<NSString> name, rt::Ref<NSString> appid,
        rt::Ref<NSString> iconPath);
    void showSystemShare(const rt::Ref<UIView>& view, rt::Ref<NSString> name, rt::Ref<NSString> appid,
        rt::Ref<NSString> iconPath, rt::Ref<NSString> href, rt::Ref<NSString> content);
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, long index);
    void makeShareByType(long type);

    // The message of a share type in the current mode, and the service id it goes to ("" for the
    // system sheet); nothing for an unknown type.
    rt::Ref<NSDictionary> messageForType(long type, std::string* serviceID) const;
    const rt::Ref<UIActionSheet>& actionSheet() const { return m_actionSheet; }
    const rt::Ref<JZSAPPShareManager>& shareManager() const { return m_shareManager; }
    long mode() const { return m_mode; }
    const std::string& shareHref() const { return m_shareHref; }
    std::string appPageLink() const;
    std::string invitation() const;

private:
    void makeManager();
    rt::Ref<UIActionSheet> makeSheet();
    rt::Ref<UIActionSheet> m_actionSheet;
    rt::Ref<JZSAPPShareManager> m_shareManager;
    std::string m_pName;
    std::string m_pAppid;
    std::string m_shareHref;
    std::string m_shareContent;
    std::string m_pIconPath;
    std::string m_BrowserHref;
    long m_mode { 0 };
};

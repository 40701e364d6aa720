// What a new web-view window is made with: its id, name, styles, the window that opened it, the
// folder URL its page resolves against and whether its page loads as soon as it exists.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

class H5CoreWebviewCreateOptins final : public rt::Object {
    RT_CLASS(H5CoreWebviewCreateOptins, rt::Object)
public:
    H5CoreWebviewCreateOptins() = default;
    static rt::Ref<H5CoreWebviewCreateOptins> createOptions()
    {
        return rt::make<H5CoreWebviewCreateOptins>();
    }

    const rt::Ref<NSURL>& baseUrl() const { return m_baseUrl; }
    void setBaseUrl(rt::Ref<NSURL> url) { m_baseUrl = std::move(url); }
    const rt::Ref<NSString>& UUID() const { return m_uuid; }
    void setUUID(rt::Ref<NSString> uuid) { m_uuid = std::move(uuid); }
    const rt::Ref<NSString>& name() const { return m_name; }
    void setName(rt::Ref<NSString> name) { m_name = std::move(name); }
    const rt::Ref<NSDictionary>& styels() const { return m_styles; }
    void setStyels(rt::Ref<NSDictionary> styles) { m_styles = std::move(styles); }
    const rt::Ref<NSString>& openedWebviewId() const { return m_opener; }
    void setOpenedWebviewId(rt::Ref<NSString> id) { m_opener = std::move(id); }
    bool immediatelyLoad() const { return m_immediatelyLoad; }
    void setImmediatelyLoad(bool load) { m_immediatelyLoad = load; }

private:
    rt::Ref<NSURL> m_baseUrl;
    rt::Ref<NSString> m_uuid;
    rt::Ref<NSString> m_name;
    rt::Ref<NSDictionary> m_styles;
    rt::Ref<NSString> m_opener;
    bool m_immediatelyLoad { true };
};

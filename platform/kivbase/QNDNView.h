// The base of native views a page creates or that plug-ins own (drawing views, sliders, input
// controls): a view with its identity (the id the page chose), a uuid, a name, its styles
// (`options`, laid out like a window's), the plug-in that speaks for it (`JSContext`), the object
// it belongs to (`belongTo`, as for frames) and its parent frame's id. The window manager keeps a
// registry of them by id and by script id.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <mutex>

class QNDNView : public UIView {
    RT_CLASS(QNDNView, UIView)
public:
    QNDNView() = default;
    // Takes the styles as its options; answers itself.
    rt::Ref<QNDNView> initWithOptions(const NSDictionary* options);
    // The same at a frame, with the plug-in (or nothing) that speaks for it.
    rt::Ref<QNDNView> initWithFrame(CGRect frame, const NSDictionary* options, const rt::Id& context);

    rt::Ref<NSString> identity() const;
    void setIdentity(rt::Ref<NSString> identity);
    rt::Ref<NSString> viewUUID() const;
    void setViewUUID(rt::Ref<NSString> uuid);
    rt::Ref<NSString> viewName() const;
    void setViewName(rt::Ref<NSString> name);
    rt::Ref<NSDictionary> options() const;
    void setOptions(const NSDictionary* options);
    H5WebviewStyle style() const;
    rt::Id JSContext() const { return m_jsContext.lock(); }
    void setJSContext(const rt::Id& context) { m_jsContext = context; }
    long belongTo() const { return m_belongTo; }
    void setBelongTo(long belongTo) { m_belongTo = belongTo; }
    rt::Ref<NSString> parent() const;
    void setParent(rt::Ref<NSString> frameID);
    // The callback id of the page that created the view, through which it answers.
    rt::Ref<NSString> jsCallbackId() const;
    void setJsCallbackId(rt::Ref<NSString> callbackId);

    // Places the view inside `container` by its styles and lays it out at once (onLayout_ runs).
    void layoutInContainer(CGRect container);

    // The layout hook: runs each time the view is laid out, when the frame or the window manager
    // places it and in the toolkit's layout passes. A subclass that overrides layoutSubviews calls
    // QNDNView::layoutSubviews to keep it.
    virtual void onLayout_() { }

protected:
    void layoutSubviews() override;

private:
    mutable std::mutex m_lock;
    rt::Ref<NSString> m_identity;
    rt::Ref<NSString> m_uuid;
    rt::Ref<NSString> m_name;
    rt::Ref<NSDictionary> m_options;
    H5WebviewStyle m_style;
    rt::Ref<NSString> m_parent;
    rt::Ref<NSString> m_jsCallbackId;
    rt::Weak<rt::Object> m_jsContext;
    long m_belongTo { 0 };
};

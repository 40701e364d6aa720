// The engine's waiting view: a progress HUD with a spinning indicator and a waiting text over the
// whole host, which pages open and close. It knows the frame and application that opened it, its
// page id and the callback that hears its end.
//
// Options (setWaitingOptions:): "modal" (boolean, true: the view takes every touch; false: touches
// pass through), "background" (CSS colour of the box), "color" (CSS colour of the text and
// indicator), "size" (points of the text), "padding" (points around the content), "width" and
// "height" (least size of the box, points), "loading" {"display": "none"} (no indicator). Values of
// other types are ignored.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/uikit/ProgressHUD.h"

class QNDUIWaitingView final : public ProgressHUD {
    RT_CLASS(QNDUIWaitingView, ProgressHUD)
public:
    QNDUIWaitingView() = default;
    // Sized to the host's bounds.
    rt::Ref<QNDUIWaitingView> initWithView(UIView* host);

    // The frame (page) that opened it.
    rt::Ref<QNDCoreAppFrame> appFrame() const { return m_frame.lock(); }
    void setAppFrame(const rt::Ref<QNDCoreAppFrame>& frame) { m_frame = frame; }
    rt::Ref<QNDCoreAppContext> appContext() const { return m_app.lock(); }
    void setAppContext(const rt::Ref<QNDCoreAppContext>& app) { m_app = app; }
    rt::Ref<NSDictionary> waitingOptions() const { return m_options; }
    void setWaitingOptions(rt::Ref<NSDictionary> options);
    rt::Ref<NSString> UUID() const { return m_uuid; }
    void setUUID(rt::Ref<NSString> uuid) { m_uuid = std::move(uuid); }
    rt::Ref<NSString> callBackID() const { return m_callbackId; }
    void setCallBackID(rt::Ref<NSString> callbackId) { m_callbackId = std::move(callbackId); }
    void setDetailsText(const rt::Ref<NSString>& text);

    void show(bool animated) { showAnimated(animated); }
    // Takes the bounds and lays the box out in them.
    void autoLayout(CGRect bounds);

private:
    rt::Weak<QNDCoreAppFrame> m_frame;
    rt::Weak<QNDCoreAppContext> m_app;
    rt::Ref<NSDictionary> m_options;
    rt::Ref<NSString> m_uuid;
    rt::Ref<NSString> m_callbackId;
};

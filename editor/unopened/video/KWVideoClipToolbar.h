// The bar the video editor shows at the bottom while trimming: Cancel at the left, Confirm at the
// right, over a translucent dark grey. A tap is reported to the delegate (each message only when it
// answers it). The buttons are placed once, for the width the bar is made with. Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

// KWVideoClipToolbarDelegate: kw_videoClipToolbarDidCancel:, kw_videoClipToolbarDidFinish:, each
// taking the bar.
rt::Protocol* KWVideoClipToolbarDelegate();

class KWVideoClipToolbar : public UIView {
    RT_CLASS(KWVideoClipToolbar, UIView)
public:
    KWVideoClipToolbar();
    explicit KWVideoClipToolbar(CGRect frame);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    // The buttons' actions.
    void cancelAction(const rt::Id& sender);
    void finishAction(const rt::Id& sender);

private:
    void customInit();
    void addButton(double x, const char* image, const char* highlighted, const char* action);
    void tellDelegate(const char* selector);

    rt::Weak<rt::Object> m_delegate;
};

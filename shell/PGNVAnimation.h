// Transitions between two drawing views in the manner of a page push or pop, on the toolkit's
// animation recorder (so on the clock), with an ease-out curve; and what clearing one puts back.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <functional>

class PGNVAnimationOptions final : public rt::Object {
    RT_CLASS(PGNVAnimationOptions, rt::Object)
public:
    // 0 pop-in, 1 "pop-out", 2 slide-in-right, 3 slide-out-right.
    int32_t type { 0 };
    // Seconds.
    double duration { 0.3 };

    // {"type": text, "duration": milliseconds (300)}; anything else gives the defaults.
    static rt::Ref<PGNVAnimationOptions> optionsWithJSON(const rt::Object* json);
};

class PGNVAnimation final : public rt::Object {
    RT_CLASS(PGNVAnimation, rt::Object)
public:
    using Completion = std::function<void(PGNVAnimation*)>;

    PGNVAnimation() = default;
    ~PGNVAnimation() override;

    static rt::Ref<PGNVAnimation> beginAnimationView(rt::Ref<UIView> topView, rt::Ref<UIView> bottomView,
        rt::Ref<PGNVAnimationOptions> options, Completion complete);
    void start();
    // Puts the views back as they were before (hidden state, frames, superviews) and forgets them.
    void clearAnimation();

    rt::Ref<UIView> topView() const { return m_topView; }
    rt::Ref<UIView> bottomView() const { return m_bottomView; }
    rt::Ref<PGNVAnimationOptions> options() const { return m_options; }
    // The dimming layer laid over the bottom view by the two-view kinds.
    rt::Ref<UIView> dimmingView() const { return m_dimming; }
    CGRect finallyTPRect() const { return m_finallyTPRect; }
    CGRect finallyBVRect() const { return m_finallyBVRect; }

    bool topViewHidden { false };
    bool bottomViewHidden { false };
    bool topViewInSuperview { false };
    bool bottomViewInSuperview { false };

private:
    rt::Ref<UIView> m_topView;
    rt::Ref<UIView> m_bottomView;
    rt::Ref<PGNVAnimationOptions> m_options;
    Completion m_completionBlock;
    rt::Ref<UIView> m_dimming;
    CGRect m_finallyTPRect {};
    CGRect m_finallyBVRect {};
};

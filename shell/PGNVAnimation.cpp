#include "shell/PGNVAnimation.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/uikit/CALayer.h"

#include <algorithm>
#include <cmath>

namespace {

CGRect nvMoved(CGRect rect, double dx)
{
    rect.origin.x += dx;
    return rect;
}

} // namespace

rt::Ref<PGNVAnimationOptions> PGNVAnimationOptions::optionsWithJSON(const rt::Object* json)
{
    auto options = rt::make<PGNVAnimationOptions>();
    auto* dict = dynamic_cast<const NSDictionary*>(json);
    if (!dict)
        return options;
    if (auto type = PGPluginParamHelper::getStringValueInDict(dict, g_qnd_string_type)) {
        auto text = type->utf8();
        options->type = ascii::equalsIgnoringCase(text, "pop-out")          ? 1
            : ascii::equalsIgnoringCase(text, g_qnd_string_slide_in_right)  ? 2
            : ascii::equalsIgnoringCase(text, g_qnd_string_slide_out_right) ? 3
                                                                            : 0;
    }
    double duration = PGPluginParamHelper::getFloatValueInDict(dict, g_qnd_string_duration, 300);
    // A page's wild duration would hold views in a transition for days.
    if (!std::isfinite(duration))
        duration = 300;
    options->duration = std::clamp(duration, 0.0, 60000.0) / 1000;
    return options;
}

rt::Ref<PGNVAnimation> PGNVAnimation::beginAnimationView(rt::Ref<UIView> topView, rt::Ref<UIView> bottomView,
    rt::Ref<PGNVAnimationOptions> options, Completion complete)
{
    auto animation = rt::make<PGNVAnimation>();
    animation->m_topView = std::move(topView);
    animation->m_bottomView = std::move(bottomView);
    animation->m_options = options ? std::move(options) : rt::make<PGNVAnimationOptions>();
    animation->m_completionBlock = std::move(complete);
    animation->start();
    return animation;
}

void PGNVAnimation::start()
{
    auto top = m_topView;
    auto bottom = m_bottomView;
    if (!bottom || !m_options)
        return;
    m_finallyTPRect = top ? top->frame() : CGRect {};
    m_finallyBVRect = bottom->frame();
    const CGRect TP = m_finallyTPRect;
    const CGRect BV = m_finallyBVRect;
    double duration = m_options->duration;
    rt::Ref<PGNVAnimation> self(this);
    auto finish = [self](auto&& then) {
        return [self, then](bool) {
            // A cleared transition has put its views back already.
            if (!self->m_bottomView)
                return;
            then();
            if (self->m_completionBlock)
                self->m_completionBlock(self.get());
        };
    };
    int type = m_options->type;
    if (type == 2 || type == 3 || !top) {
        if (type == 2 || (!top && type == 0)) {
            bottom->setFrame(nvMoved(BV, BV.size.width));
            // The slide-in is shorter than the others by 80 ms, but never runs backwards in time.
            UIView::animateWithDuration(
                std::max(0.0, duration - 0.08), 0, UIViewAnimationOptionCurveEaseOut,
                [&] { bottom->setFrame(BV); }, finish([] {}));
        } else {
            UIView::animateWithDuration(
                duration, 0, UIViewAnimationOptionCurveEaseOut,
                [&] { bottom->setFrame(nvMoved(BV, BV.size.width)); }, finish([] {}));
        }
        return;
    }
    m_dimming = rt::make<UIView>();
    m_dimming->setFrame(bottom->bounds());
    m_dimming->setBackgroundColor(UIColor::blackColor());
    m_dimming->setAlpha(type == 1 ? 0.2 : 0);
    bottom->addSubview(m_dimming);
    auto dimming = m_dimming;
    if (type == 1) {
        bottom->setFrame(nvMoved(BV, -BV.size.width / 4));
        UIView::animateWithDuration(
            duration, 0, UIViewAnimationOptionCurveEaseOut,
            [&] {
                bottom->setFrame(BV);
                top->setFrame(CGRect { { BV.origin.x + BV.size.width, TP.origin.y }, TP.size });
                dimming->setAlpha(0);
            },
            finish([top, TP] { top->setFrame(TP); }));
        return;
    }
    top->setFrame(nvMoved(TP, TP.size.width));
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionCurveEaseOut,
        [&] {
            bottom->setFrame(nvMoved(bottom->frame(), -bottom->frame().size.width / 4));
            top->setFrame(TP);
            dimming->setAlpha(0.2);
        },
        finish([top, bottom, TP] {
            top->setFrame(TP);
            bottom->setFrame(nvMoved(bottom->frame(), -bottom->frame().size.width));
        }));
}

void PGNVAnimation::clearAnimation()
{
    auto top = m_topView;
    auto bottom = m_bottomView;
    // Whatever the completion would still do must not run on views put back.
    m_completionBlock = nullptr;
    if (top) {
        top->layer()->removeAllAnimations();
        if (topViewHidden)
            top->setHidden(true);
        top->setFrame(m_finallyTPRect);
        if (!topViewInSuperview)
            top->removeFromSuperview();
    }
    if (bottom) {
        bottom->layer()->removeAllAnimations();
        if (bottomViewHidden)
            bottom->setHidden(true);
        bottom->setFrame(m_finallyBVRect);
        if (!bottomViewInSuperview)
            bottom->removeFromSuperview();
    }
    m_topView = nullptr;
    m_bottomView = nullptr;
    m_options = nullptr;
}

PGNVAnimation::~PGNVAnimation()
{
    if (m_topView || m_bottomView)
        clearAnimation();
}

RT_IMPLEMENT(PGNVAnimationOptions)
{
    cls.classMethod<&PGNVAnimationOptions::optionsWithJSON>("optionsWithJSON:");
}

RT_IMPLEMENT(PGNVAnimation)
{
    cls.method<&PGNVAnimation::start>("start");
    cls.method<&PGNVAnimation::clearAnimation>("clearAnimation");
    cls.method<&PGNVAnimation::topView>("topView");
    cls.method<&PGNVAnimation::bottomView>("bottomView");
}

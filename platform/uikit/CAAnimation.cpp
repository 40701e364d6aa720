#include "platform/uikit/CAAnimation.h"

#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/CALayer.h"

#include <cmath>

namespace {

dsp::Clock::duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
}

void tellDelegate(const rt::Id& delegate, const char* selector, CAAnimation* animation)
{
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), rt::Ref<CAAnimation>(animation));
}

} // namespace

CAAnimation::~CAAnimation()
{
    if (m_end.id)
        dsp::cancelPerform(m_end);
}

std::optional<double> CAAnimation::activeDuration() const
{
    if (m_repeatCount >= HUGE_VALF)
        return std::nullopt;
    double once = m_duration > 0 ? m_duration : 0.25;
    double repeats = m_repeatCount > 0 ? m_repeatCount : 1;
    return once * repeats * (m_autoreverses ? 2 : 1);
}

void CAAnimation::copySettingsTo(CAAnimation& other) const
{
    other.m_duration = m_duration;
    other.m_beginTime = m_beginTime;
    other.m_timingFunction = m_timingFunction;
    other.m_repeatCount = m_repeatCount;
    other.m_autoreverses = m_autoreverses;
    other.m_removedOnCompletion = m_removedOnCompletion;
    other.m_fillMode = m_fillMode;
    other.m_delegate = m_delegate;
    other.m_completion = m_completion;
}

rt::Ref<CAAnimation> CAAnimation::copy() const
{
    auto other = rt::make<CAAnimation>();
    copySettingsTo(*other);
    return other;
}

void CAAnimation::start(CALayer& layer, std::string key)
{
    m_running = true;
    rt::Ref<CAAnimation> self(this);
    dsp::performAfter(dsp::Clock::duration::zero(), [self] {
        if (self->m_running)
            tellDelegate(self->m_delegate, "animationDidStart:", self.get());
    });
    auto active = activeDuration();
    if (!active)
        return;
    double delay = m_beginTime > 0 ? std::max(0.0, m_beginTime - CACurrentMediaTime()) : 0;
    rt::Weak<CALayer> weakLayer { rt::Ref<CALayer>(&layer) };
    m_end = dsp::performAfter(secondsToDuration(delay + *active), [self, weakLayer, key] {
        self->m_end = {};
        if (!self->m_running)
            return;
        if (auto layer = weakLayer.lock())
            layer->animationFinished(key, self.get());
        self->stop(true);
    });
}

void CAAnimation::stop(bool finished)
{
    if (!m_running)
        return;
    m_running = false;
    if (m_end.id)
        dsp::cancelPerform(std::exchange(m_end, dsp::PerformToken {}));
    rt::Ref<CAAnimation> self(this);
    dsp::performAfter(dsp::Clock::duration::zero(), [self, finished] {
        if (self->m_delegate && rt::respondsTo(self->m_delegate, rt::sel("animationDidStop:finished:")))
            rt::send<void>(self->m_delegate, rt::sel("animationDidStop:finished:"), self, finished);
        if (auto completion = self->m_completion)
            completion(finished);
    });
}

rt::Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string_view keyPath)
{
    auto animation = rt::make<CABasicAnimation>();
    animation->m_keyPath = keyPath;
    return animation;
}

rt::Ref<CAAnimation> CABasicAnimation::copy() const
{
    auto other = rt::make<CABasicAnimation>();
    copySettingsTo(*other);
    other->m_keyPath = m_keyPath;
    other->m_fromValue = m_fromValue;
    other->m_toValue = m_toValue;
    other->m_byValue = m_byValue;
    other->m_cumulative = m_cumulative;
    return other;
}

rt::Ref<CAAnimation> CATransition::copy() const
{
    auto other = rt::make<CATransition>();
    copySettingsTo(*other);
    other->m_type = m_type;
    other->m_subtype = m_subtype;
    return other;
}

namespace {
rt::Ref<CABasicAnimation> basicWithKeyPath(rt::Class*, NSString* keyPath)
{
    return CABasicAnimation::animationWithKeyPath(keyPath ? keyPath->utf8() : std::string());
}
} // namespace

RT_IMPLEMENT(CAAnimation)
{
    cls.classMethod<&CAAnimation::animation>("animation");
    cls.property<&CAAnimation::duration, &CAAnimation::setDuration>("duration");
    cls.property<&CAAnimation::beginTime, &CAAnimation::setBeginTime>("beginTime");
    cls.property<&CAAnimation::repeatCount, &CAAnimation::setRepeatCount>("repeatCount");
    cls.property<&CAAnimation::autoreverses, &CAAnimation::setAutoreverses>("autoreverses");
    cls.property<&CAAnimation::isRemovedOnCompletion, &CAAnimation::setRemovedOnCompletion>(
        "removedOnCompletion", rt::Ownership::Assign, "isRemovedOnCompletion");
    cls.property<&CAAnimation::delegate, &CAAnimation::setDelegate>("delegate", rt::Ownership::Strong);
}

RT_IMPLEMENT(CABasicAnimation)
{
    cls.classMethod<&basicWithKeyPath>("animationWithKeyPath:");
    cls.property<&CABasicAnimation::fromValue, &CABasicAnimation::setFromValue>(
        "fromValue", rt::Ownership::Strong);
    cls.property<&CABasicAnimation::toValue, &CABasicAnimation::setToValue>("toValue", rt::Ownership::Strong);
    cls.property<&CABasicAnimation::byValue, &CABasicAnimation::setByValue>("byValue", rt::Ownership::Strong);
    cls.property<&CABasicAnimation::isCumulative, &CABasicAnimation::setCumulative>(
        "cumulative", rt::Ownership::Assign, "isCumulative");
}

RT_IMPLEMENT(CATransition)
{
    cls.classMethod<&CATransition::transition>("animation");
}

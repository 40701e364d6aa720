#include "platform/mediaplayer/MPVolumeView.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"

#include <cmath>

MPVolumeSlider::MPVolumeSlider()
{
    UISlider::setValue(AVAudioSession::sharedInstance()->outputVolume());
    addTarget(rt::Id(this), rt::sel("valueChanged"), UIControlEventValueChanged);
    // The volume keys (or another volume view) move every slider; the session announces on the
    // thread that changed it, and a view is touched on the main thread only.
    rt::Weak<MPVolumeSlider> weak { rt::Ref<MPVolumeSlider>(this) };
    m_observation = NSKeyValueObservation::observe(AVAudioSession::sharedInstance().get(), "outputVolume",
        NSKeyValueObservingOptionNew, [weak](rt::Object*, NSDictionary*) {
            auto follow = [weak] {
                if (auto slider = weak.lock())
                    slider->UISlider::setValue(AVAudioSession::sharedInstance()->outputVolume());
            };
            if (dsp::isMainThread())
                follow();
            else
                dsp::Queue::main().async(follow);
        });
}

MPVolumeSlider::~MPVolumeSlider()
{
    if (auto* observation = dynamic_cast<NSKeyValueObservation*>(m_observation.get()))
        observation->invalidate();
}

void MPVolumeSlider::setValue(float value)
{
    if (std::isnan(value))
        return;
    UISlider::setValue(value);
    AVAudioSession::sharedInstance()->setOutputVolume(this->value());
}

void MPVolumeSlider::valueChanged()
{
    AVAudioSession::sharedInstance()->setOutputVolume(value());
}

MPVolumeView::MPVolumeView()
{
    setUp();
}

MPVolumeView::MPVolumeView(CGRect frame)
    : UIView(frame)
{
    setUp();
}

void MPVolumeView::setUp()
{
    m_slider = rt::make<MPVolumeSlider>();
    addSubview(m_slider);
    setNeedsLayout();
}

void MPVolumeView::setShowsVolumeSlider(bool shows)
{
    m_showsVolumeSlider = shows;
    m_slider->setHidden(!shows);
}

void MPVolumeView::layoutSubviews()
{
    m_slider->setFrame(bounds());
}

RT_IMPLEMENT(MPVolumeSlider)
{
    cls.method<&MPVolumeSlider::setValue>("setValue:");
    cls.method<&MPVolumeSlider::valueChanged>("valueChanged");
}

RT_IMPLEMENT(MPVolumeView)
{
    cls.property<&MPVolumeView::showsVolumeSlider, &MPVolumeView::setShowsVolumeSlider>("showsVolumeSlider");
}

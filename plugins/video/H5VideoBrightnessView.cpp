#include "plugins/video/H5VideoBrightnessView.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {
// One mark for each fifteenth of the range, counted from a first mark that is always shown.
constexpr double kBrightnessStep = 0.06666666666666667;
} // namespace

H5VideoBrightnessView::H5VideoBrightnessView()
{
    H5VideoLevel::build(*this, m_parts, "control_brightness", "Brightness");
    createTips();

    // Whatever screen is the main one when the level changes: tests install other screens, and an
    // indicator made earlier must still follow the one shown.
    rt::Weak<H5VideoBrightnessView> weak { rt::Ref<H5VideoBrightnessView>(this) };
    m_observation = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr("UIScreenBrightnessDidChangeNotification"), nullptr, [weak](NSNotification* note) {
            auto main = UIScreen::mainScreen();
            if (auto view = weak.lock(); view && note && note->object().get() == main.get())
                view->brightnessDidChange(float(main->brightness()));
        });
    setAlpha(0);
}

H5VideoBrightnessView::~H5VideoBrightnessView()
{
    if (m_observation)
        NSNotificationCenter::defaultCenter()->removeObserver(m_observation.get());
}

rt::Ref<H5VideoBrightnessView> H5VideoBrightnessView::sharedView()
{
    return H5VideoLevel::sharedIndicator<H5VideoBrightnessView>();
}

void H5VideoBrightnessView::brightnessDidChange(float brightness)
{
    appearSoundView();
    updateLongView(brightness);
}

void H5VideoBrightnessView::appearSoundView()
{
    H5VideoLevel::appear(*this);
}

void H5VideoBrightnessView::disAppearSoundView()
{
    H5VideoLevel::disappear(*this);
}

void H5VideoBrightnessView::updateLongView(double level)
{
    if (std::isnan(level))
        return;
    H5VideoLevel::showMarks(m_parts, long(std::clamp(level, 0.0, 1.0) / kBrightnessStep) + 1);
}

void H5VideoBrightnessView::createTips()
{
    H5VideoLevel::createTips(m_parts);
    updateLongView(UIScreen::mainScreen()->brightness());
}

void H5VideoBrightnessView::layoutSubviews()
{
    UIView::layoutSubviews();
    H5VideoLevel::layoutIcon(m_parts);
}

RT_IMPLEMENT(H5VideoBrightnessView)
{
    cls.classMethod<&H5VideoBrightnessView::sharedView>("sharedView");
    cls.method<&H5VideoBrightnessView::appearSoundView>("appearSoundView");
    cls.method<&H5VideoBrightnessView::disAppearSoundView>("disAppearSoundView");
    cls.method<&H5VideoBrightnessView::updateLongView>("updateLongView:");
    cls.method<&H5VideoBrightnessView::createTips>("createTips");
}

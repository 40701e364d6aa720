// Touches on the player and its full screen: taps toggle the bars (and, in full screen, say where
// the page was touched), a horizontal pan seeks with a preview, a vertical one in full screen sets
// the brightness or the volume, and full screen moves the view into the key window, turned to the
// asked direction with the screen locked.
#include "plugins/video/H5VideoPlayView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5VideoBrightnessView.h"
#include "plugins/video/H5VideoVolumeView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kTurnDuration = 0.3;
constexpr double kIndicatorSide = 155;

struct FullScreenTarget {
    long orientation;
    long mask;
};

// 1 is landscape-left, 2 landscape-right, anything else portrait.
FullScreenTarget fullScreenTargetFor(long direction)
{
    switch (direction) {
    case 1:
        return { 4, 16 };
    case 2:
        return { 3, 8 };
    default:
        return { 1, 0 };
    }
}

bool isPortraitOrientation(long orientation)
{
    return orientation == 1 || orientation == 2;
}

bool isLandscapeOrientation(long orientation)
{
    return orientation == 3 || orientation == 4;
}

long statusBarOrientationNow()
{
    return static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation());
}

bool engineRunsInMode3()
{
    auto core = QNDCore::Instance();
    return core && core->runMode() == 3;
}

} // namespace

float H5VideoPlayView::newValue(float old, float delta, float reference, float minimum, float maximum)
{
    // A view without size has no scale to move by: the value stays (a quotient by zero would
    // carry NaN or infinity into the brightness, the volume or a seek).
    float quotient = delta / reference;
    if (reference == 0 || !std::isfinite(quotient))
        return old;
    float scaled = quotient * maximum;
    double moved = double(old) + double(scaled) * 1.5;
    return float(std::clamp(moved, double(minimum), double(maximum)));
}

// ---- Recognisers

void H5VideoPlayView::addGestrueControl()
{
    if (m_directionGesture)
        return;
    m_directionGesture = widget<H5UIDirectionGestureRecognizer, WXH5UIDirectionGestureRecognizer>();
    m_directionGesture->initWithTarget(rt::Id(this), rt::sel("directionGesture:"));
    m_directionGesture->setDelegate(rt::Id(this));
    addGestureRecognizer(m_directionGesture);
}

bool H5VideoPlayView::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch* touch)
{
    if (!touch || !m_bottomBarBackView)
        return true;
    return !CGRectContainsPoint(m_bottomBarBackView->frame(), touch->locationInView(this));
}

bool H5VideoPlayView::gestureRecognizerShouldRecognizeSimultaneously(
    UIGestureRecognizer*, UIGestureRecognizer* other)
{
    if (!m_weex)
        return true;
    // A weex player shares touches only with a scroll view around it (a weex list), and never
    // lets a tap recogniser take its taps as well.
    if (!other || dynamic_cast<UITapGestureRecognizer*>(other))
        return false;
    auto view = other->view();
    return dynamic_cast<UIScrollView*>(view.get()) != nullptr;
}

void H5VideoPlayView::singleTap(UIGestureRecognizer* recognizer)
{
    if (auto* d = wxDelegate())
        d->clickEvent();
    if (m_isFullScreen) {
        CGPoint at = recognizer ? recognizer->locationInView(this) : CGPoint {};
        CGRect screen = UIScreen::mainScreen()->bounds();
        if (auto* d = reports()) {
            d->clickFullScreenEvent(NSDictionary::dictionary({ { nsstr("detail"),
                NSDictionary::dictionary({
                    { nsstr("screenX"), NSNumber::numberWithDouble(at.x) },
                    { nsstr("screenY"), NSNumber::numberWithDouble(at.y) },
                    { nsstr("screenWidth"), NSNumber::numberWithDouble(screen.size.width) },
                    { nsstr("screenHeight"), NSNumber::numberWithDouble(screen.size.height) },
                }) } }));
        }
    }
    // The strip's placement, not a remembered flag, says whether the bars are out.
    layoutIfNeeded();
    double stripTop = m_bottomBarBackView->frame().origin.y;
    double height = bounds().size.height;
    // The weex player compares whole points, so a strip a fraction inside still counts as out.
    if (m_weex) {
        stripTop = std::round(stripTop);
        height = std::round(height);
    }
    if (stripTop >= height)
        showBar();
    else
        hideBar();
}

void H5VideoPlayView::doubleTap(UIGestureRecognizer*)
{
    if (!m_setting->enablePlayGesture)
        return;
    if (m_videoPlayer && m_videoPlayer->isPlaying())
        pause();
    else
        play();
}

void H5VideoPlayView::directionGestureUpdate(H5UIDirectionGestureRecognizer* pan)
{
    if (!pan)
        return;
    if (m_centerPlayButton && !m_centerPlayButton->isHidden())
        return;
    bool horizontal = pan->direction == 1 || pan->direction == 2;
    bool vertical = pan->direction == 3 || pan->direction == 4;
    bool seeks = m_setting->isEnableProgressGesture && !m_isStreamVideo;
    bool adjusts = m_isFullScreen && m_setting->vslideGestureInFullscreen;
    CGSize size = bounds().size;

    switch (pan->state()) {
    case UIGestureRecognizerStateBegan: {
        double now = m_videoPlayer ? m_videoPlayer->currentPlaybackTime() : 0;
        m_lastSlideProgress = std::isfinite(now) ? float(now) : 0;
        return;
    }
    case UIGestureRecognizerStateChanged:
        if (horizontal && seeks) {
            manualSliderValueStart();
            long long total = wholeDuration();
            float position
                = newValue(m_lastSlideProgress, float(pan->delta.x), float(size.width), 0, float(total));
            m_slider->setValue(position);
            m_lastSlideProgress = position;
            std::string preview = foramtStringByPosition(static_cast<long long>(position)) + "/"
                + foramtStringByPosition(total);
            overlay()->initProgressViewWithText(preview);
            overlay()->updateProgress(preview);
            m_playTimeLabel->setText(foramtStringByPosition(
                static_cast<long long>(std::max(m_slider->value(), m_lastSlideProgress))));
        } else if (vertical && adjusts) {
            adjustByVerticalPan(*pan);
        }
        return;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        if (horizontal && seeks) {
            if (m_videoPlayOverlayView)
                m_videoPlayOverlayView->hideProgressView();
            manualSliderValueEnd();
        } else if (vertical && m_isFullScreen) {
            if (!m_setting->vslideGestureInFullscreen)
                return;
            if (pan->beginPressPoint.x < size.width / 2)
                adjustByVerticalPan(*pan);
        }
        m_lastSlideProgress = 0;
        return;
    default:
        return;
    }
}

void H5VideoPlayView::adjustByVerticalPan(const H5UIDirectionGestureRecognizer& pan)
{
    float height = float(bounds().size.height);
    // Upward raises: the finger's y grows downward.
    float rise = -float(pan.delta.y);
    if (pan.beginPressPoint.x < bounds().size.width / 2) {
        auto screen = UIScreen::mainScreen();
        screen->setBrightness(newValue(float(screen->brightness()), rise, height, 0.01f, 1));
        return;
    }
    if (m_setting->isMuted || !m_videoPlayer)
        return;
    float volume = newValue(m_videoPlayer->playbackVolume(), rise, height, 0, 1);
    bool faint = volume > 0 && volume < 0.1f;
    // The web indicator stays put for a faint volume; the weex one shows the lowest mark. The
    // indicator sets the system volume, which the player follows, so the player's own volume is
    // set after it.
    if (!faint)
        volumeIndicator()->setVolume(volume);
    else if (m_weex)
        volumeIndicator()->setVolume(0.1);
    m_videoPlayer->setPlaybackVolume(volume);
    if (!m_showMuteButton->isHidden())
        m_showMuteButton->setOn(volume <= 0);
}

// ---- Full screen

rt::Ref<H5VideoVolumeView> H5VideoPlayView::volumeIndicator() const
{
    if (m_weex)
        return WXH5VideoVolumeView::sharedView();
    return H5VideoVolumeView::sharedView();
}

rt::Ref<H5VideoBrightnessView> H5VideoPlayView::brightnessIndicator() const
{
    if (m_weex)
        return WXH5VideoBrightnessView::sharedView();
    return H5VideoBrightnessView::sharedView();
}

rt::Ref<UIWindow> H5VideoPlayView::hostWindow() const
{
    return UIApplication::sharedApplication()->keyWindow();
}

void H5VideoPlayView::requestFullScreen(long direction)
{
    ++m_fullScreenRequest;
    auto frame = appFrame();
    if (engineRunsInMode3() && frame)
        frame->setPreventLayout(true);
    if (!m_isFullScreen) {
        m_fullScreenSwitchButton->setOn(true);
        m_isFullScreen = true;
        if (m_weex)
            showBar();
        FullScreenTarget target = fullScreenTargetFor(direction);
        m_oldinterfaceOrientation = target.orientation;
        JZKivBridge::setTempOrientation(target.mask);
        m_afterInterfaceOrientation = statusBarOrientationNow();
        transformWithOrientation(target.orientation);
        setFullScreenLayout(target.orientation);
        JZKivBridge::setHomeIndicatorAutoHidden(true);
        if (auto* d = wxDelegate())
            d->playerViewEnterFullScreenNoDelay(this, m_oldinterfaceOrientation);
        JZKivBridge::lockScreen();
        m_heldScreenLock = true;
    } else {
        JZKivBridge::setTempOrientation(0);
        releaseScreenLock();
        m_fullScreenSwitchButton->setOn(false);
        JZKivBridge::setHomeIndicatorAutoHidden(false);
        exitFullScreen();
    }
    // Shown again so that the ring is centred in the new size.
    if (m_isShowBuffingView) {
        dismissBuffuingView();
        showBuffuingView();
    }
}

void H5VideoPlayView::exitFullScreenForjs()
{
    // A player that never went full screen still goes back to its container and reports, but it
    // has no orientation, home indicator or screen lock of its own to give back.
    bool entered = m_isFullScreen;
    if (entered)
        JZKivBridge::setTempOrientation(0);
    m_fullScreenSwitchButton->setOn(false);
    if (entered)
        JZKivBridge::setHomeIndicatorAutoHidden(false);
    // Unlocked before the turn back: a locked screen refuses to turn, and the interface would
    // stay landscape after the player left.
    releaseScreenLock();
    exitFullScreen();
}

void H5VideoPlayView::releaseScreenLock()
{
    if (!m_heldScreenLock)
        return;
    m_heldScreenLock = false;
    JZKivBridge::unlockScreen();
}

void H5VideoPlayView::exitFullScreen()
{
    ++m_fullScreenRequest;
    bool entered = m_isFullScreen;
    auto frame = appFrame();
    if (engineRunsInMode3() && frame)
        frame->setPreventLayout(false);
    setExitFullScreenLayout();
    m_isFullScreen = false;
    if (m_weex) {
        // The context takes the view back first and says where its container goes; a player
        // that was never in full screen has no turn to undo, and its container goes back at once.
        auto* d = wxDelegate();
        long index = d ? d->playerViewExitFullScreen(this) : 0;
        if (entered)
            transformWithOrientationWithExitFullScreen(m_afterInterfaceOrientation, index);
        else
            restoreContainer(index);
        if (auto* after = wxDelegate())
            after->playerViewExitFullScreenNoDelay(this, m_afterInterfaceOrientation);
        return;
    }
    if (entered)
        transformWithOrientationWithExitFullScreen(m_afterInterfaceOrientation);
    if (auto* d = delegate())
        d->playerViewExitFullScreen(this);
    // Back in the page the bars that full screen showed go, and the page hears it: layout passes
    // no longer hide them behind its back.
    if (entered) {
        cancelHideBar();
        hideBar();
    }
}

void H5VideoPlayView::setFullScreenLayout(long target)
{
    auto window = hostWindow();
    if (!window)
        return;
    rt::Ref<H5VideoPlayView> self(this);
    removeFromSuperview();
    window->addSubview(self);
    long current = statusBarOrientationNow();
    // Turned by a quarter, the view takes the window's sides the other way round.
    bool sameSides = (isPortraitOrientation(target) && isPortraitOrientation(current))
        || (isLandscapeOrientation(target) && isLandscapeOrientation(current));
    UIView* host = window.get();
    UIViewRemakeConstraints(*this, [host, sameSides](ConstraintMaker& make) {
        make.center().equalToSuperview();
        make.width().equalTo(host, sameSides ? LayoutAttribute::Width : LayoutAttribute::Height);
        make.height().equalTo(host, sameSides ? LayoutAttribute::Height : LayoutAttribute::Width);
    });
    for (rt::Ref<UIView> indicator :
        { rt::Ref<UIView>(volumeIndicator()), rt::Ref<UIView>(brightnessIndicator()) }) {
        indicator->removeFromSuperview();
        addSubview(indicator);
        UIViewRemakeConstraints(*indicator, [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.size().equalTo(kIndicatorSide);
        });
    }
    // Placed in the window first, so that the bars read the window's safe area for this place.
    window->layoutIfNeeded();
    showBar();
}

void H5VideoPlayView::setExitFullScreenLayout()
{
    rt::Ref<H5VideoPlayView> self(this);
    removeFromSuperview();
    for (rt::Ref<UIView> indicator :
        { rt::Ref<UIView>(volumeIndicator()), rt::Ref<UIView>(brightnessIndicator()) }) {
        if (indicator->superview().get() != this)
            continue;
        indicator->layer()->removeAllAnimations();
        indicator->removeFromSuperview();
    }
    hideTopBar();
}

void H5VideoPlayView::transformWithOrientation(long target)
{
    long current = statusBarOrientationNow();
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    // A page may ask to leave (or to enter another way) before this turn is over: only the latest
    // request may report, or the page ends on "fullScreen": true for a player that left.
    auto report = [weak, target, request = m_fullScreenRequest] {
        auto view = weak.lock();
        if (!view || view->m_destroyed || view->m_fullScreenRequest != request || !view->m_isFullScreen)
            return;
        if (auto* d = view->delegate())
            d->playerViewEnterFullScreen(view.get(), target);
        else if (auto* wx = view->wxDelegate())
            wx->playerViewEnterFullScreen(view.get(), target);
    };
    if (target == current) {
        dsp::Queue::main().after(std::chrono::milliseconds(300), report);
        return;
    }
    // An application that may turn to the target turns its interface; one that may not gets the
    // view turned instead.
    bool turnView = (JZKivBridge::getSupportOrientation() & (1L << target)) == 0;
    UIView::animateWithDuration(
        kTurnDuration, 0, UIViewAnimationOptionAllowUserInteraction,
        [weak, turnView, target, current] {
            auto view = weak.lock();
            if (!view || !turnView)
                return;
            double angle = 0;
            if (target == 3 || target == 4) {
                if (current == 1)
                    angle = target == 4 ? -M_PI / 2 : M_PI / 2;
                else
                    angle = target == 4 ? -M_PI : M_PI;
            }
            view->setTransform(angle == 0 ? CGAffineTransformIdentity : CGAffineTransformMakeRotation(angle));
        },
        [report](bool) { report(); });
    JZKivBridge::setDeviceInterfaceOrientation(target);
}

void H5VideoPlayView::transformWithOrientationWithExitFullScreen(long orientation)
{
    if (orientation == m_oldinterfaceOrientation)
        return;
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    UIView::animateWithDuration(kTurnDuration, [weak] {
        if (auto view = weak.lock())
            view->setTransform(CGAffineTransformIdentity);
    });
    JZKivBridge::setDeviceInterfaceOrientation(orientation);
}

void H5VideoPlayView::transformWithOrientationWithExitFullScreen(long orientation, long index)
{
    if (orientation == m_oldinterfaceOrientation) {
        restoreContainer(index);
        return;
    }
    rt::Weak<H5VideoPlayView> weak { rt::Ref<H5VideoPlayView>(this) };
    UIView::animateWithDuration(
        kTurnDuration,
        [weak] {
            if (auto view = weak.lock())
                view->setTransform(CGAffineTransformIdentity);
        },
        [weak, index](bool) {
            if (auto view = weak.lock())
                view->restoreContainer(index);
        });
    JZKivBridge::setDeviceInterfaceOrientation(orientation);
}

void H5VideoPlayView::restoreContainer(long index)
{
    auto container = superview();
    auto parent = container ? container->superview() : nullptr;
    if (!parent)
        return;
    container->removeFromSuperview();
    parent->insertSubviewAtIndex(container, std::max(0L, index));
}

// The player's own controls: the top bar (full screen only), the bottom bar and its strip, their
// constraints with the safe area, the slider's seek protocol and what each control does.
#include "plugins/video/H5VideoPlayView.h"

#include "platform/avfoundation/AVAudioSession.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIViewConstraints.h"

#include <algorithm>
#include <functional>

namespace {

constexpr double kStripHeight = 44;
constexpr double kTopBarHeight = 50;

// A hidden control gets no constraints, and its neighbours lean on the next visible one.
UIView* shownOrNull(const rt::Ref<UIView>& view)
{
    return view && !view->isHidden() ? view.get() : nullptr;
}

bool sameConstraint(const LayoutConstraint& a, const LayoutConstraint& b)
{
    return a.first == b.first && a.hasSecond == b.hasSecond && a.toSuperview == b.toSuperview
        && a.secondAttribute == b.secondAttribute && a.second.lock() == b.second.lock()
        && a.multiplier == b.multiplier && a.constant == b.constant;
}

// Every layout of the player in its page lays the bar out again (the container asks for it), and
// new constraints ask for another layout: only a real change may, or the passes never end.
void replaceConstraints(UIView& view, const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker(view);
    block(maker);
    auto wanted = maker.constraints();
    auto current = UIViewConstraintsOf(view);
    if (std::equal(wanted.begin(), wanted.end(), current.begin(), current.end(), sameConstraint))
        return;
    UIViewRemakeConstraints(view, block);
}

} // namespace

rt::Ref<UIImage> H5VideoPlayView::videoImage(std::string_view bundled, std::string_view fallback)
{
    if (auto image = UIImage::imageNamed("JZPGVideo.bundle/" + std::string(bundled)))
        return image;
    return fallback.empty() ? nullptr : UIImage::imageNamed(fallback);
}

void H5VideoPlayView::initTopBar()
{
    m_topView = rt::make<UIView>();
    m_topView->setBackgroundColor(UIColor::colorWithWhite(0, 0.2));
    m_backFullButton = UIButton::buttonWithType(1);
    m_backFullButton->setImage(UIImage::imageNamed("QuendraApi.bundle/back_barbutton"), UIControlStateNormal);
    m_backFullButton->addTarget(rt::Id(this), rt::sel("onBackFullButtonClick"), UIControlEventTouchUpInside);
    m_topView->addSubview(m_backFullButton);
    m_titleLabel = rt::make<UILabel>(CGRect { { 0, 0 }, { 300, 30 } });
    m_titleLabel->setTextColor(UIColor::whiteColor());
    if (m_setting->title)
        m_titleLabel->setText(m_setting->title->utf8());
    m_topView->addSubview(m_titleLabel);
    addSubview(m_topView);
    hideTopBar();
}

void H5VideoPlayView::initBottomBar()
{
    m_bottomBarView = rt::make<UIView>();
    m_bottomBarView->setBackgroundColor(UIColor::clearColor());

    // Each switch registers its own toggle first, so every handler below reads the new state.
    m_playAndPauseButton = widget<H5SwitchButton, WXH5SwitchButton>();
    m_playAndPauseButton->setOffImage(videoImage("player_play", "player_play"));
    m_playAndPauseButton->setOnImage(videoImage("player_stop", "player_stop"));
    m_playAndPauseButton->addTarget(
        rt::Id(this), rt::sel("onClickPlayPauseSwitchButton"), UIControlEventTouchUpInside);

    m_showMuteButton = widget<H5SwitchButton, WXH5SwitchButton>();
    m_showMuteButton->setOffImage(videoImage("video_ic_muteon", "video_ic_muteon"));
    m_showMuteButton->setOnImage(videoImage("video_ic_muteoff", "video_ic_muteoff"));
    m_showMuteButton->addTarget(
        rt::Id(this), rt::sel("onClickisMuteSwitchButton"), UIControlEventTouchUpInside);

    auto timeFont = UIFont::monospacedDigitSystemFontOfSize(12, UIFontWeightRegular);
    m_playTimeLabel = rt::make<UILabel>();
    m_durationLabel = rt::make<UILabel>();
    for (auto* label : { m_playTimeLabel.get(), m_durationLabel.get() }) {
        label->setFont(timeFont);
        label->setTextColor(UIColor::whiteColor());
        label->setText("0:00:00");
        label->sizeToFit();
    }
    m_durationLabel->setTextAlignment(NSTextAlignmentCenter);
    if (m_weex)
        m_playTimeLabel->setTextAlignment(NSTextAlignmentCenter);

    m_slider = rt::make<UISlider>();
    m_slider->setThumbImage(videoImage("slider_thumb", "slider_thumb"), UIControlStateNormal);
    if (m_weex) {
        m_slider->setMaximumTrackTintColor(UIColor::lightGrayColor());
        m_slider->setMinimumTrackTintColor(UIColor::colorWithRed(0.2, 0.2, 0.8, 1.0));
    } else {
        m_slider->setMaximumTrackTintColor(UIColor::colorWithRed(158 / 255.0, 158 / 255.0, 158 / 255.0, 0.8));
        m_slider->setMinimumTrackTintColor(UIColor::whiteColor());
    }
    m_slider->addTarget(rt::Id(this), rt::sel("onSliderValueChange"), UIControlEventValueChanged);
    m_slider->addTarget(rt::Id(this), rt::sel("onSliderTouchDown"), UIControlEventTouchDown);
    m_slider->addTarget(rt::Id(this), rt::sel("onSliderTouchUp"),
        UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
    m_slider->setEnabled(false);

    m_danmuSwitchView = widget<H5DanmuSwitchView, WXH5DanmuSwitchView>();
    m_danmuSwitchView->setSelected(true);
    m_danmuSwitchView->addTarget(
        rt::Id(this), rt::sel("onDanmuSwitchViewValueChanged"), UIControlEventValueChanged);

    m_fullScreenSwitchButton = widget<H5SwitchButton, WXH5SwitchButton>();
    m_fullScreenSwitchButton->setOffImage(videoImage("full_screen", "full-screen"));
    m_fullScreenSwitchButton->setOnImage(videoImage("exitfullscreen", "exitfullscreen"));
    m_fullScreenSwitchButton->addTarget(
        rt::Id(this), rt::sel("onClickEnterFullScreenButton"), UIControlEventValueChanged);

    for (UIView* control : std::initializer_list<UIView*> { m_playAndPauseButton.get(),
             m_showMuteButton.get(), m_playTimeLabel.get(), m_durationLabel.get(), m_slider.get(),
             m_danmuSwitchView.get(), m_fullScreenSwitchButton.get() })
        m_bottomBarView->addSubview(rt::Ref<UIView>(control));

    m_bottomBarBackView = rt::make<UIView>();
    m_bottomBarBackView->setBackgroundColor(UIColor::colorWithWhite(0, 0.2));
    m_bottomBarBackView->addSubview(m_bottomBarView);
    addSubview(m_bottomBarBackView);
}

void H5VideoPlayView::setUpBottomBar()
{
    auto& s = *m_setting;
    m_bottomBarBackView->setHidden(!s.isShowControls);
    m_playAndPauseButton->setHidden(!s.isShowPlayBtn);
    m_showMuteButton->setHidden(!s.isShowMuteBtn);
    for (auto* progress :
        std::initializer_list<UIView*> { m_playTimeLabel.get(), m_durationLabel.get(), m_slider.get() })
        progress->setHidden(!s.isShowProgress);
    m_fullScreenSwitchButton->setHidden(!s.isShowFullscreenBtn);
    m_danmuSwitchView->setHidden(!s.enableDanmu || !s.isShowDanmuBtn);
}

void H5VideoPlayView::doBottomBarConstraint()
{
    // Every layout pass of the player in its page comes here: the bars stay as they are, since
    // hiding them here would tell the page nothing ("controlstoggle" belongs to showBar/hideBar).
    doBottomBarBackViewConstraint(m_bottomBarShown);
    UIView* bar = m_bottomBarView.get();

    UIView* play = shownOrNull(m_playAndPauseButton);
    if (play) {
        replaceConstraints(*play, [bar](ConstraintMaker& make) {
            make.left().equalTo(bar, LayoutAttribute::Left).offset(5);
            make.top().bottom().equalTo(bar);
            make.width().equalTo(40);
        });
        replaceConstraints(*m_playAndPauseButton->imageview(), [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.width().equalTo(20);
        });
    }

    UIView* danmu = shownOrNull(m_danmuSwitchView);
    UIView* mute = shownOrNull(m_showMuteButton);
    UIView* full = shownOrNull(m_fullScreenSwitchButton);

    if (full) {
        replaceConstraints(*full, [bar](ConstraintMaker& make) {
            make.right().equalTo(bar, LayoutAttribute::Right).offset(-15);
            make.top().bottom().equalTo(bar);
            make.width().equalTo(32);
        });
        replaceConstraints(*m_fullScreenSwitchButton->imageview(), [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.size().equalTo(22);
        });
    }
    if (mute) {
        replaceConstraints(*mute, [bar, full](ConstraintMaker& make) {
            if (full)
                make.right().equalTo(full, LayoutAttribute::Left).offset(-5);
            else
                make.right().equalTo(bar, LayoutAttribute::Right).offset(-10);
            make.top().bottom().equalTo(bar);
            make.width().equalTo(32);
        });
        replaceConstraints(*m_showMuteButton->imageview(), [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.size().equalTo(24);
        });
    }
    if (danmu) {
        replaceConstraints(*danmu, [bar, mute, full](ConstraintMaker& make) {
            if (mute)
                make.right().equalTo(mute, LayoutAttribute::Left).offset(-5);
            else if (full)
                make.right().equalTo(full, LayoutAttribute::Left).offset(-5);
            else
                make.right().equalTo(bar, LayoutAttribute::Right).offset(-10);
            make.centerY().equalTo(bar);
            make.width().equalTo(50);
            make.height().equalTo(44);
        });
    }

    if (shownOrNull(m_slider)) {
        UIView* elapsed = m_playTimeLabel.get();
        UIView* total = m_durationLabel.get();
        double elapsedWidth = elapsed->bounds().size.width;
        double totalWidth = total->bounds().size.width;
        replaceConstraints(*elapsed, [bar, play, elapsedWidth](ConstraintMaker& make) {
            if (play)
                make.left().equalTo(play, LayoutAttribute::Right);
            else
                make.left().equalTo(bar, LayoutAttribute::Left).offset(5);
            make.centerY().equalTo(bar);
            make.width().equalTo(elapsedWidth);
        });
        UIView* rightNeighbour = danmu ? danmu : mute ? mute : full;
        replaceConstraints(*total, [bar, rightNeighbour, totalWidth](ConstraintMaker& make) {
            if (rightNeighbour)
                make.right().equalTo(rightNeighbour, LayoutAttribute::Left).offset(-5);
            else
                make.right().equalTo(bar, LayoutAttribute::Right).offset(-10);
            make.centerY().equalTo(bar);
            make.width().equalTo(totalWidth);
        });
        replaceConstraints(*m_slider, [bar, elapsed, total](ConstraintMaker& make) {
            make.left().equalTo(elapsed, LayoutAttribute::Right).offset(5);
            make.right().equalTo(total, LayoutAttribute::Left).offset(-5);
            make.centerY().equalTo(bar);
        });
    }
}

void H5VideoPlayView::doBottomBarBackViewConstraint(bool show)
{
    UIEdgeInsets insets = safeAreaInsets();
    double left = std::max(insets.left - 5, 0.0);
    double right = std::max(insets.right - 5, 0.0);
    doTopBarBackViewConstraint(show);

    m_bottomBarShown = show;
    UIView* host = this;
    double height = show && insets.bottom > 0 && m_fullScreenSwitchButton->isOn()
        ? kStripHeight + insets.bottom
        : kStripHeight;
    replaceConstraints(*m_bottomBarBackView, [host, show, height](ConstraintMaker& make) {
        make.left().right().equalTo(host);
        if (show)
            make.bottom().equalTo(host);
        else
            make.top().equalTo(host, LayoutAttribute::Bottom);
        make.height().equalTo(height);
    });
    UIView* strip = m_bottomBarBackView.get();
    replaceConstraints(*m_bottomBarView, [strip, left, right](ConstraintMaker& make) {
        make.top().equalTo(strip);
        make.height().equalTo(kStripHeight);
        make.left().equalTo(strip).offset(left);
        make.right().equalTo(strip).offset(-right);
    });
}

void H5VideoPlayView::doTopBarBackViewConstraint(bool show)
{
    bool shown = show && m_isFullScreen && m_setting->isShowControls;
    m_topBarShown = shown;
    UIView* host = this;
    UIView* bar = m_topView.get();
    replaceConstraints(*m_topView, [host, shown](ConstraintMaker& make) {
        make.top().equalTo(host).offset(shown ? 0 : -kTopBarHeight);
        make.left().equalTo(host);
        make.width().equalTo(host);
        make.height().equalTo(shown ? kTopBarHeight : 0);
    });
    replaceConstraints(*m_backFullButton, [bar](ConstraintMaker& make) {
        make.left().equalTo(bar).offset(20);
        make.centerY().equalTo(bar);
        make.size().equalTo(40);
    });
    UIView* back = m_backFullButton.get();
    replaceConstraints(*m_titleLabel, [bar, back](ConstraintMaker& make) {
        make.left().equalTo(back, LayoutAttribute::Right).offset(20);
        make.centerY().equalTo(bar);
        make.width().equalTo(300);
        make.height().equalTo(40);
    });
}

void H5VideoPlayView::safeAreaInsetsDidChange()
{
    if (m_destroyed || !m_bottomBarBackView)
        return;
    doBottomBarBackViewConstraint(m_bottomBarShown);
}

void H5VideoPlayView::updateLayout()
{
    doBottomBarConstraint();
}

void H5VideoPlayView::showTopBar()
{
    if (m_isFullScreen)
        doTopBarBackViewConstraint(true);
}

void H5VideoPlayView::hideTopBar()
{
    if (m_isFullScreen)
        doTopBarBackViewConstraint(false);
}

void H5VideoPlayView::showBottomBar()
{
    doBottomBarBackViewConstraint(true);
}

void H5VideoPlayView::hideBottomBar()
{
    doBottomBarBackViewConstraint(false);
}

// ---- The slider

void H5VideoPlayView::manualSliderValueStart()
{
    lockAutoUpdateSlider = true;
}

void H5VideoPlayView::manualSliderValueEnd()
{
    lockAutoUpdateSlider = false;
    float position = std::max(m_slider->value(), m_lastSlideProgress);
    seek(position);
    m_playTimeLabel->setText(foramtStringByPosition(static_cast<long long>(position)));
}

void H5VideoPlayView::onSliderTouchDown()
{
    manualSliderValueStart();
    cancelHideBar();
}

void H5VideoPlayView::onSliderValueChange()
{
    m_playTimeLabel->setText(foramtStringByPosition(static_cast<long long>(m_slider->value())));
}

void H5VideoPlayView::onSliderTouchUp()
{
    manualSliderValueEnd();
    hideBarDelay();
}

// ---- The controls

void H5VideoPlayView::onClickPlayPauseSwitchButton()
{
    if (m_playAndPauseButton->isNeedPlay()) {
        __play();
        m_playAndPauseButton->setOn(true);
    } else {
        __pause();
    }
}

void H5VideoPlayView::onClickisMuteSwitchButton()
{
    if (m_weex) {
        onClickisMuteSwitchButtonWeex();
        return;
    }
    bool muted = m_showMuteButton->isOn();
    m_showMuteButton->setOn(muted);
    if (m_videoPlayer)
        m_videoPlayer->setPlaybackVolume(muted ? 0.0f : 1.0f);
}

void H5VideoPlayView::onClickisMuteSwitchButtonWeex()
{
    // The settings follow the button, so the output-volume observation keeps a muted player
    // silent; unmuting gives the player the system's output volume.
    auto session = AVAudioSession::sharedInstance();
    session->setActive(true);
    bool muted = m_showMuteButton->isOn();
    m_showMuteButton->setOn(muted);
    m_setting->isMuted = muted;
    if (m_videoPlayer)
        m_videoPlayer->setPlaybackVolume(muted ? 0.0f : session->outputVolume());
}

void H5VideoPlayView::onClickEnterFullScreenButton()
{
    requestFullScreen(m_setting->direction);
}

void H5VideoPlayView::onBackFullButtonClick()
{
    onClickEnterFullScreenButton();
}

void H5VideoPlayView::onClickCenterPlayPauseSwitchButton()
{
    m_playAndPauseButton->setOn(true);
    onClickPlayPauseSwitchButton();
}

void H5VideoPlayView::onDanmuSwitchViewValueChanged()
{
    // The comment layer grows its own play and pause; until it answers them there is nothing to do.
    auto manager = danmaku();
    auto selector = rt::sel(m_danmuSwitchView->isSelected() ? "play" : "pause");
    if (rt::respondsTo(manager.get(), selector))
        rt::send(manager.get(), selector);
}

void H5VideoPlayView::onClickRepeatPlay()
{
    if (m_videoPlayOverlayView)
        m_videoPlayOverlayView->hideRepeatView();
    play();
    activeUI();
}

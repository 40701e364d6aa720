// The video page: one library video full screen inside the picker's stack, played and paused by
// its large button, finished once with Done. Done waits for the full-quality cover: a degraded
// picture never enables it, and after the first tap it is disabled again for good.
//
// Threads: the page is driven on the main thread. The library hands the cover and the player item
// over on its own queue; both are moved to the main queue before anything is stored, and a player
// item arriving after the page has gone (or after another model was set) is dropped.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>

class JZQPImagePickerController;

class JZQPVideoPlayerController final : public UIViewController {
    RT_CLASS(JZQPVideoPlayerController, UIViewController)
public:
    JZQPVideoPlayerController() = default;
    ~JZQPVideoPlayerController() override;

    // Set by the opener before the push.
    const rt::Ref<JZQPAssetModel>& model() const { return m_model; }
    void setModel(rt::Ref<JZQPAssetModel> model) { m_model = std::move(model); }

    const rt::Ref<AVPlayer>& player() const { return m_player; }
    const rt::Ref<AVPlayerLayer>& playerLayer() const { return m_playerLayer; }
    const rt::Ref<UIButton>& playButton() const { return m_playButton; }
    // The full-quality still picture; Done stays disabled until there is one.
    const rt::Ref<UIImage>& cover() const { return m_cover; }
    const rt::Ref<UIView>& toolBar() const { return m_toolBar; }
    const rt::Ref<UIButton>& doneButton() const { return m_doneButton; }
    int64_t originStatusBarStyle() const { return m_originStatusBarStyle; }
    bool needShowStatusBar() const { return m_needShowStatusBar; }

    // Plays from the start when the video stands at its end; pauses a playing one.
    void playButtonClick();
    // Shows the progress indicator, hands the video to the delegate (after the dismissal when the
    // picker dismisses itself) and disables Done.
    void doneButtonClick();
    // Pauses (whether playing or not) and brings the bars back.
    void pausePlayerAndShowNaviBar();
    void callDelegateMethod();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Lays out the player layer, the bottom bar and the play button, then calls the picker's hook.
    void viewDidLayoutSubviews() override;

private:
    rt::Ref<JZQPImagePickerController> picker() const;
    void configMoviePlayer();
    void installPlayerItem(rt::Ref<AVPlayerItem> item);
    void configPlayButton();
    void configBottomToolBar();

    rt::Ref<JZQPAssetModel> m_model;
    rt::Ref<AVPlayer> m_player;
    rt::Ref<AVPlayerLayer> m_playerLayer;
    rt::Ref<UIButton> m_playButton;
    rt::Ref<UIImage> m_cover;
    rt::Ref<UIView> m_toolBar;
    rt::Ref<UIButton> m_doneButton;
    int64_t m_originStatusBarStyle { 0 };
    bool m_needShowStatusBar { false };
    bool m_didFinish { false };
    // The item whose played-to-end notification the page hears.
    rt::Weak<AVPlayerItem> m_observedItem;
};

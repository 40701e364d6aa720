#include "picker/JZQPVideoPlayerController.h"

#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPreviewToolBar.h"
#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"

namespace {

constexpr std::string_view kJZQPVideoPageResignActive = "UIApplicationWillResignActiveNotification";

} // namespace

JZQPVideoPlayerController::~JZQPVideoPlayerController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_player)
        m_player->pause();
}

rt::Ref<JZQPImagePickerController> JZQPVideoPlayerController::picker() const
{
    return rt::dynamicCast<JZQPImagePickerController>(navigationController());
}

void JZQPVideoPlayerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    m_needShowStatusBar = !UIApplication::sharedApplication()->isStatusBarHidden();
    view()->setBackgroundColor(UIColor::blackColor());
    if (auto navigation = picker())
        navigationItem()->setTitle(navigation->previewBtnTitleStr());
    configMoviePlayer();
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("pausePlayerAndShowNaviBar"), nsstr(kJZQPVideoPageResignActive), nullptr);
}

void JZQPVideoPlayerController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto application = UIApplication::sharedApplication();
    m_originStatusBarStyle = static_cast<int64_t>(application->statusBarStyle());
    application->setStatusBarStyle(UIStatusBarStyle::LightContent);
}

void JZQPVideoPlayerController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setStatusBarStyle(
        static_cast<UIStatusBarStyle>(m_originStatusBarStyle));
}

void JZQPVideoPlayerController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (auto navigation = picker())
        navigation->hideProgressHUD();
}

void JZQPVideoPlayerController::configMoviePlayer()
{
    if (!m_model || !m_model->asset())
        return;
    auto manager = JZQPImageManager::manager();
    rt::Weak<JZQPVideoPlayerController> weak(this);
    auto model = m_model;
    // The library answers on its own queue: the cover and Done's state are written on main only.
    manager->getPhotoWithAsset(
        model->asset().get(), [weak, model](UIImage* photo, NSDictionary*, bool degraded) {
            if (!photo || degraded)
                return;
            dsp::Queue::main().async([weak, model, image = rt::Ref<UIImage>(photo)] {
                auto self = weak.lock();
                if (!self || self->m_model != model)
                    return;
                self->m_cover = image;
                if (self->m_doneButton && !self->m_didFinish)
                    self->m_doneButton->setEnabled(true);
            });
        });
    manager->getVideoWithAsset(model->asset().get(), [weak, model](AVPlayerItem* item, NSDictionary*) {
        dsp::Queue::main().async([weak, model, playerItem = rt::Ref<AVPlayerItem>(item)] {
            auto self = weak.lock();
            // A page showing another model by now must not play this one.
            if (!self || self->m_model != model)
                return;
            self->installPlayerItem(playerItem);
        });
    });
}

void JZQPVideoPlayerController::installPlayerItem(rt::Ref<AVPlayerItem> item)
{
    if (!item || m_player)
        return;
    m_player = AVPlayer::playerWithPlayerItem(item);
    m_playerLayer = AVPlayerLayer::playerLayerWithPlayer(m_player);
    m_playerLayer->setFrame(view()->bounds());
    view()->layer()->addSublayer(m_playerLayer);
    configPlayButton();
    configBottomToolBar();
    m_observedItem = item;
    NSNotificationCenter::defaultCenter()->addObserver(this, rt::sel("pausePlayerAndShowNaviBar"),
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get());
    view()->setNeedsLayout();
}

void JZQPVideoPlayerController::configPlayButton()
{
    m_playButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_playButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlay"), UIControlStateNormal);
    m_playButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlayHL"), UIControlStateHighlighted);
    m_playButton->addTarget(rt::Id(this), rt::sel("playButtonClick"), UIControlEventTouchUpInside);
    view()->addSubview(m_playButton);
}

void JZQPVideoPlayerController::configBottomToolBar()
{
    auto navigation = picker();
    auto made = JZQPPreviewToolBar::make(rt::Id(this), navigation.get());
    m_toolBar = made.bar;
    m_doneButton = made.doneButton;
    if (navigation)
        m_doneButton->setTitleColor(navigation->oKButtonTitleColorDisabled(), UIControlStateDisabled);
    m_doneButton->setEnabled(m_cover && !m_didFinish);
    view()->addSubview(m_toolBar);

    if (navigation) {
        if (auto hook = navigation->videoPreviewPageUIConfigBlock())
            hook->call(rt::Id(m_playButton), rt::Id(m_toolBar), rt::Id(m_doneButton));
    }
}

void JZQPVideoPlayerController::viewDidLayoutSubviews()
{
    if (!isViewLoaded())
        return;
    CGRect bounds = view()->bounds();
    double width = bounds.size.width;
    double height = bounds.size.height;
    auto navigation = picker();
    double top = JZQPCommonTools::qp_statusBarHeight()
        + (navigation ? navigation->navigationBar()->frame().size.height : 44);
    double bottom = JZQPPreviewToolBar::height();
    if (m_playerLayer)
        m_playerLayer->setFrame(bounds);
    JZQPPreviewToolBar { m_toolBar, m_doneButton }.layOut(bounds);
    if (m_playButton)
        m_playButton->setFrame(CGRectMake(0, top, width, height - top - bottom));
    if (navigation) {
        if (auto hook = navigation->videoPreviewPageDidLayoutSubviewsBlock())
            hook->call(rt::Id(m_playButton), rt::Id(m_toolBar), rt::Id(m_doneButton));
    }
}

void JZQPVideoPlayerController::playButtonClick()
{
    if (!m_player)
        return;
    if (m_player->rate() != 0) {
        pausePlayerAndShowNaviBar();
        return;
    }
    if (auto item = m_player->currentItem()) {
        CMTime now = m_player->currentTime();
        CMTime duration = item->duration();
        // At the end the video plays again from its start.
        if (CMTIME_IS_NUMERIC(duration) && CMTimeCompare(now, duration) >= 0)
            m_player->seekToTime(kCMTimeZero);
    }
    m_player->play();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    if (m_toolBar)
        m_toolBar->setHidden(true);
    if (m_playButton)
        m_playButton->setImage(nullptr, UIControlStateNormal);
    UIApplication::sharedApplication()->setStatusBarHidden(true);
}

void JZQPVideoPlayerController::pausePlayerAndShowNaviBar()
{
    if (m_player)
        m_player->pause();
    if (m_toolBar)
        m_toolBar->setHidden(false);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
    if (m_playButton)
        m_playButton->setImage(
            UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlay"), UIControlStateNormal);
    if (m_needShowStatusBar)
        UIApplication::sharedApplication()->setStatusBarHidden(false);
}

void JZQPVideoPlayerController::doneButtonClick()
{
    if (m_didFinish || !m_cover)
        return;
    m_didFinish = true;
    auto navigation = picker();
    if (navigation) {
        navigation->showProgressHUD(false);
        if (navigation->autoDismiss()) {
            rt::Ref<JZQPVideoPlayerController> self(this);
            navigation->dismissViewController(true, [self] { self->callDelegateMethod(); });
        } else {
            callDelegateMethod();
        }
    }
    if (m_playButton)
        m_playButton->setHidden(true);
    if (m_doneButton)
        m_doneButton->setEnabled(false);
}

void JZQPVideoPlayerController::callDelegateMethod()
{
    auto navigation = picker();
    if (!navigation)
        return;
    rt::Id asset = m_model ? rt::Id(m_model->asset()) : rt::Id();
    auto message = rt::sel("imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:");
    if (auto delegate = navigation->pickerDelegate(); delegate && rt::respondsTo(delegate, message))
        rt::send<void>(delegate, message, rt::Id(navigation), rt::Id(m_cover), asset, false);
    if (auto handle = navigation->didFinishPickingVideoHandle())
        handle->call(rt::Id(m_cover), asset);
}

RT_IMPLEMENT(JZQPVideoPlayerController)
{
    cls.property<&JZQPVideoPlayerController::model, &JZQPVideoPlayerController::setModel>(
        "model", rt::Ownership::Strong);
    cls.method<&JZQPVideoPlayerController::playButtonClick>("playButtonClick");
    cls.method<&JZQPVideoPlayerController::doneButtonClick>("doneButtonClick");
    cls.method<&JZQPVideoPlayerController::pausePlayerAndShowNaviBar>("pausePlayerAndShowNaviBar");
    cls.method<&JZQPVideoPlayerController::callDelegateMethod>("callDelegateMethod");
}

#include "picker/JZQPAssetPreviewCell.h"

#include "picker/JZQPImageManager.h"
#include "picker/UIImageMyBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <algorithm>

namespace {

constexpr std::string_view kJZQPVideoCellResignActive = "UIApplicationWillResignActiveNotification";
// The preview's top and bottom bars, which the play button leaves free.
constexpr double kJZQPVideoCellTopBar = 64;
constexpr double kJZQPVideoCellBottomBar = 44;

} // namespace

// ---- The base page.

JZQPAssetPreviewCell::JZQPAssetPreviewCell()
{
    setBackgroundColor(UIColor::blackColor());
    NSNotificationCenter::defaultCenter()->addObserver(this, rt::sel("photoPreviewCollectionViewDidScroll"),
        NSString::string(kJZQPPhotoPreviewCollectionViewDidScroll), nullptr);
}

JZQPAssetPreviewCell::~JZQPAssetPreviewCell()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void JZQPAssetPreviewCell::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    m_model = model;
}

void JZQPAssetPreviewCell::callSingleTapGestureBlock() const
{
    if (m_singleTapGestureBlock)
        m_singleTapGestureBlock();
}

// ---- The photo page.

JZQPPhotoPreviewCell::JZQPPhotoPreviewCell()
    : m_previewView { rt::make<JZQPPhotoPreviewView>() }
{
    rt::Weak<JZQPPhotoPreviewCell> weak(this);
    m_previewView->setSingleTapGestureBlock([weak] {
        if (auto self = weak.lock())
            self->callSingleTapGestureBlock();
    });
    m_previewView->setImageProgressUpdateBlock([weak](double progress) {
        if (auto self = weak.lock(); self && self->m_imageProgressUpdateBlock)
            self->m_imageProgressUpdateBlock(progress);
    });
    addSubview(m_previewView);
}

void JZQPPhotoPreviewCell::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    JZQPAssetPreviewCell::setModel(model);
    m_previewView->scrollView()->setZoomScaleAnimated(1.0, false);
    if (model && model->editedImage()) {
        // The edit is what the user made: shown as it is. A request of a previous asset still
        // in flight must not replace it, so the view forgets that asset first.
        m_previewView->setAsset(nullptr);
        m_previewView->imageView()->setImage(model->editedImage());
        m_previewView->resizeSubviews();
        return;
    }
    m_previewView->setAsset(model ? model->asset() : nullptr);
}

void JZQPPhotoPreviewCell::recoverSubviews()
{
    m_previewView->recoverSubviews();
}

bool JZQPPhotoPreviewCell::allowCrop() const
{
    return m_previewView->allowCrop();
}

void JZQPPhotoPreviewCell::setAllowCrop(bool allowCrop)
{
    m_previewView->setAllowCrop(allowCrop);
}

CGRect JZQPPhotoPreviewCell::cropRect() const
{
    return m_previewView->cropRect();
}

void JZQPPhotoPreviewCell::setCropRect(CGRect rect)
{
    m_previewView->setCropRect(rect);
}

void JZQPPhotoPreviewCell::layoutSubviews()
{
    JZQPAssetPreviewCell::layoutSubviews();
    m_previewView->setFrame(bounds());
}

// ---- The video page.

JZQPVideoPreviewCell::JZQPVideoPreviewCell()
{
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("pausePlayerAndShowNaviBar"), NSString::string(kJZQPVideoCellResignActive), nullptr);
}

JZQPVideoPreviewCell::~JZQPVideoPreviewCell()
{
    if (m_player)
        m_player->pause();
}

void JZQPVideoPreviewCell::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    JZQPAssetPreviewCell::setModel(model);
    configMoviePlayer();
}

void JZQPVideoPreviewCell::photoPreviewCollectionViewDidScroll()
{
    pausePlayerAndShowNaviBar();
}

void JZQPVideoPreviewCell::dropPlayer()
{
    if (m_playerLayer)
        m_playerLayer->removeFromSuperlayer();
    m_playerLayer = nullptr;
    if (m_player) {
        NSNotificationCenter::defaultCenter()->removeObserver(this,
            NSString::string(AVPlayerItemDidPlayToEndTimeNotification).get(), m_player->currentItem().get());
        m_player->pause();
    }
    m_player = nullptr;
    m_playing = false;
    // The button plays this player only: a page whose next item never comes shows none.
    if (m_playButton)
        m_playButton->removeFromSuperview();
    m_playButton = nullptr;
}

void JZQPVideoPreviewCell::configMoviePlayer()
{
    dropPlayer();
    // A page given another model forgets what was asked for the previous one.
    uint64_t generation = ++m_generation;
    m_cover = nullptr;
    auto model = this->model();
    if (!model || !model->asset())
        return;
    rt::Weak<JZQPVideoPreviewCell> weak(this);
    auto* manager = JZQPImageManager::manager().get();
    manager->getPhotoWithAsset(model->asset().get(), [weak, generation](UIImage* photo, NSDictionary*, bool) {
        rt::Ref<UIImage> picture(photo);
        dsp::Queue::main().async([weak, generation, picture] {
            if (auto self = weak.lock(); self && self->m_generation == generation && picture)
                self->m_cover = picture;
        });
    });
    manager->getVideoWithAsset(
        model->asset().get(), [weak, generation](AVPlayerItem* playerItem, NSDictionary*) {
            rt::Ref<AVPlayerItem> item(playerItem);
            dsp::Queue::main().async([weak, generation, item] {
                // Installed only while the page still shows the asset it was asked for.
                if (auto self = weak.lock(); self && self->m_generation == generation && item)
                    self->installPlayerItem(item);
            });
        });
}

void JZQPVideoPreviewCell::installPlayerItem(const rt::Ref<AVPlayerItem>& item)
{
    dropPlayer();
    m_player = AVPlayer::playerWithPlayerItem(item);
    m_playerLayer = AVPlayerLayer::playerLayerWithPlayer(m_player);
    m_playerLayer->setBackgroundColor(UIColor::blackColor()->CGColor());
    m_playerLayer->setFrame(bounds());
    layer()->addSublayer(m_playerLayer);
    configPlayButton();
    NSNotificationCenter::defaultCenter()->addObserver(this, rt::sel("playerItemDidPlayToEnd"),
        NSString::string(AVPlayerItemDidPlayToEndTimeNotification), item.get());
    setNeedsLayout();
}

void JZQPVideoPreviewCell::configPlayButton()
{
    if (m_playButton)
        m_playButton->removeFromSuperview();
    m_playButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_playButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlay"), UIControlStateNormal);
    m_playButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlayHL"), UIControlStateHighlighted);
    m_playButton->addTarget(rt::Id(this), rt::sel("playButtonClick"), UIControlEventTouchUpInside);
    addSubview(m_playButton);
    layoutPlayerViews();
}

void JZQPVideoPreviewCell::layoutSubviews()
{
    JZQPAssetPreviewCell::layoutSubviews();
    layoutPlayerViews();
}

void JZQPVideoPreviewCell::layoutPlayerViews()
{
    CGSize size = bounds().size;
    if (m_playerLayer)
        m_playerLayer->setFrame(bounds());
    if (m_playButton)
        m_playButton->setFrame({ { 0, kJZQPVideoCellTopBar },
            { size.width, std::max(0.0, size.height - kJZQPVideoCellTopBar - kJZQPVideoCellBottomBar) } });
}

void JZQPVideoPreviewCell::playButtonClick()
{
    if (!m_player)
        return;
    if (m_playing || m_player->rate() != 0) {
        pausePlayerAndShowNaviBar();
        return;
    }
    // A video that stands at its end starts again from the beginning.
    auto item = m_player->currentItem();
    if (item) {
        CMTime duration = item->duration();
        if (CMTIME_IS_NUMERIC(duration) && CMTimeCompare(m_player->currentTime(), duration) >= 0)
            m_player->seekToTime(kCMTimeZero);
    }
    m_player->play();
    m_playing = true;
    m_playButton->setImage(nullptr, UIControlStateNormal);
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    callSingleTapGestureBlock();
}

void JZQPVideoPreviewCell::pausePlayerAndShowNaviBar()
{
    // The player stops by itself at the end (its rate is 0 by then), so what counts is that this
    // page started it.
    if (!m_player || !(m_playing || m_player->rate() != 0))
        return;
    m_playing = false;
    m_player->pause();
    if (m_playButton)
        m_playButton->setImage(
            UIImageMyBundle::imageNamedFromMyBundle("MMVideoPreviewPlay"), UIControlStateNormal);
    callSingleTapGestureBlock();
}

void JZQPVideoPreviewCell::playerItemDidPlayToEnd()
{
    pausePlayerAndShowNaviBar();
}

// ---- The GIF page.

JZQPGifPreviewCell::JZQPGifPreviewCell()
    : m_previewView { rt::make<JZQPPhotoPreviewView>() }
{
    rt::Weak<JZQPGifPreviewCell> weak(this);
    m_previewView->setSingleTapGestureBlock([weak] {
        if (auto self = weak.lock())
            self->signleTapAction();
    });
    addSubview(m_previewView);
}

void JZQPGifPreviewCell::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    JZQPAssetPreviewCell::setModel(model);
    m_previewView->setModel(model);
}

void JZQPGifPreviewCell::signleTapAction()
{
    callSingleTapGestureBlock();
}

void JZQPGifPreviewCell::layoutSubviews()
{
    JZQPAssetPreviewCell::layoutSubviews();
    m_previewView->setFrame(bounds());
}

RT_IMPLEMENT(JZQPAssetPreviewCell)
{
    cls.method<&JZQPAssetPreviewCell::setModel>("setModel:");
    cls.property<&JZQPAssetPreviewCell::model>("model", rt::Ownership::Strong);
    cls.method<&JZQPAssetPreviewCell::photoPreviewCollectionViewDidScroll>(
        "photoPreviewCollectionViewDidScroll");
}

RT_IMPLEMENT(JZQPPhotoPreviewCell)
{
    cls.method<&JZQPPhotoPreviewCell::recoverSubviews>("recoverSubviews");
    cls.property<&JZQPPhotoPreviewCell::previewView>("previewView", rt::Ownership::Strong);
}

RT_IMPLEMENT(JZQPVideoPreviewCell)
{
    cls.method<&JZQPVideoPreviewCell::playButtonClick>("playButtonClick");
    cls.method<&JZQPVideoPreviewCell::pausePlayerAndShowNaviBar>("pausePlayerAndShowNaviBar");
    cls.method<&JZQPVideoPreviewCell::playerItemDidPlayToEnd>("playerItemDidPlayToEnd");
    cls.property<&JZQPVideoPreviewCell::player>("player", rt::Ownership::Strong);
    cls.property<&JZQPVideoPreviewCell::playerLayer>("playerLayer", rt::Ownership::Strong);
    cls.property<&JZQPVideoPreviewCell::playButton>("playButton", rt::Ownership::Strong);
    cls.property<&JZQPVideoPreviewCell::cover>("cover", rt::Ownership::Strong);
}

RT_IMPLEMENT(JZQPGifPreviewCell)
{
    cls.method<&JZQPGifPreviewCell::signleTapAction>("signleTapAction");
    cls.property<&JZQPGifPreviewCell::previewView>("previewView", rt::Ownership::Strong);
}

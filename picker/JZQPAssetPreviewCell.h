// The preview's pages: one collection-view cell per asset, of three kinds over one base. A photo
// page holds a zoomable view; a GIF page animates the file in the same view; a video page plays
// the video inline behind a large play button.
//
// Every page listens for kJZQPPhotoPreviewCollectionViewDidScroll, which the preview posts as its
// collection view scrolls; a video page pauses on it, on the application's resign-active and when
// its video plays to the end. Pausing (and starting) playback calls the page's single-tap block,
// so the preview toggles its bars back.
//
// Cells are made by the collection view (alloc, then "initWithFrame:"), so each kind builds its
// views in its constructor.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "picker/JZQPPhotoPreviewView.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <cstdint>
#include <functional>
#include <string_view>

class NSNotification;

// Posted by the preview (any sender) whenever its collection view scrolls.
inline constexpr std::string_view kJZQPPhotoPreviewCollectionViewDidScroll
    = "photoPreviewCollectionViewDidScroll";

class JZQPAssetPreviewCell : public UICollectionViewCell {
    RT_CLASS(JZQPAssetPreviewCell, UICollectionViewCell)
public:
    // Black, subscribed to the scroll notification until released.
    JZQPAssetPreviewCell();
    ~JZQPAssetPreviewCell() override;

    rt::Ref<JZQPAssetModel> model() const { return m_model; }
    virtual void setModel(const rt::Ref<JZQPAssetModel>& model);

    const std::function<void()>& singleTapGestureBlock() const { return m_singleTapGestureBlock; }
    void setSingleTapGestureBlock(std::function<void()> block) { m_singleTapGestureBlock = std::move(block); }

    // What the page does when the preview scrolls; nothing in the base.
    virtual void photoPreviewCollectionViewDidScroll() { }

protected:
    void callSingleTapGestureBlock() const;

private:
    rt::Ref<JZQPAssetModel> m_model;
    std::function<void()> m_singleTapGestureBlock;
};

class JZQPPhotoPreviewCell final : public JZQPAssetPreviewCell {
    RT_CLASS(JZQPPhotoPreviewCell, JZQPAssetPreviewCell)
public:
    JZQPPhotoPreviewCell();

    // An edited image (kept on the model after an edit) shows as it is, without any request;
    // otherwise the asset's picture is loaded into the preview view.
    void setModel(const rt::Ref<JZQPAssetModel>& model) override;
    // Zoom back to 1 and refit.
    void recoverSubviews();

    rt::Ref<JZQPPhotoPreviewView> previewView() const { return m_previewView; }

    // Told the picture's download progress (the preview finishes a waiting Done on 1; 0 is a
    // failed download).
    const std::function<void(double)>& imageProgressUpdateBlock() const { return m_imageProgressUpdateBlock; }
    void setImageProgressUpdateBlock(std::function<void(double)> block)
    {
        m_imageProgressUpdateBlock = std::move(block);
    }

    // Forwarded to the preview view (the picker's rectangle crop).
    bool allowCrop() const;
    void setAllowCrop(bool allowCrop);
    CGRect cropRect() const;
    void setCropRect(CGRect rect);

protected:
    void layoutSubviews() override;

private:
    rt::Ref<JZQPPhotoPreviewView> m_previewView;
    std::function<void(double)> m_imageProgressUpdateBlock;
};

class JZQPVideoPreviewCell final : public JZQPAssetPreviewCell {
    RT_CLASS(JZQPVideoPreviewCell, JZQPAssetPreviewCell)
public:
    JZQPVideoPreviewCell();
    ~JZQPVideoPreviewCell() override;

    // Drops the previous player and its play button, and asks for the new video's cover and
    // player item.
    void setModel(const rt::Ref<JZQPAssetModel>& model) override;
    void photoPreviewCollectionViewDidScroll() override;

    // Nothing until the model's player item arrived.
    rt::Ref<AVPlayer> player() const { return m_player; }
    rt::Ref<AVPlayerLayer> playerLayer() const { return m_playerLayer; }
    rt::Ref<UIButton> playButton() const { return m_playButton; }
    // The video's still picture (the last one delivered).
    rt::Ref<UIImage> cover() const { return m_cover; }

    // Plays (from the start when the video stands at its end) or pauses.
    void playButtonClick();
    // Pauses a playing video and shows the play image again; nothing when it is not playing.
    void pausePlayerAndShowNaviBar();
    // The end of the video: as a pause (the player has already stopped itself).
    void playerItemDidPlayToEnd();
    // Whether this page's video plays (started here and not paused or ended since).
    bool isPlaying() const { return m_playing; }

protected:
    void layoutSubviews() override;

private:
    void configMoviePlayer();
    void configPlayButton();
    void installPlayerItem(const rt::Ref<AVPlayerItem>& item);
    void dropPlayer();
    void layoutPlayerViews();

    rt::Ref<AVPlayer> m_player;
    rt::Ref<AVPlayerLayer> m_playerLayer;
    rt::Ref<UIButton> m_playButton;
    rt::Ref<UIImage> m_cover;
    // Counts the models given; a cover or player item of an older one is dropped.
    uint64_t m_generation { 0 };
    bool m_playing { false };
};

class JZQPGifPreviewCell final : public JZQPAssetPreviewCell {
    RT_CLASS(JZQPGifPreviewCell, JZQPAssetPreviewCell)
public:
    JZQPGifPreviewCell();

    // The preview view animates the model's GIF.
    void setModel(const rt::Ref<JZQPAssetModel>& model) override;

    rt::Ref<JZQPPhotoPreviewView> previewView() const { return m_previewView; }

    void signleTapAction();

protected:
    void layoutSubviews() override;

private:
    rt::Ref<JZQPPhotoPreviewView> m_previewView;
};

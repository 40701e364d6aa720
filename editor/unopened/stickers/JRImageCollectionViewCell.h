// One sticker of a page: a placeholder, then the sticker loaded from its file, the download cache,
// the network or the photo library, with a circular progress while a download or photo request
// runs; the sticker ends ready (2) or failed (3, the failure image). A photo or download answer
// changes the sticker's own state whenever it comes, but touches the cell's views only while the
// cell still shows that sticker (a reused cell never shows another sticker's picture). Files over
// kMaxStickerFileBytes count as failed, unread. Main thread only.
#pragma once

#include "editor/unopened/stickers/JRBaseCollectionViewCell.h"
#include "editor/unopened/stickers/JRDataImageView.h"
#include "editor/unopened/stickers/KWStickerProgressView.h"
#include "platform/base/NSData.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/NSURLSession.h"
#include "platform/uikit/UILabel.h"

#include <cstdint>

class JRStickerContent;

class JRImageCollectionViewCell final : public JRBaseCollectionViewCell {
    RT_CLASS(JRImageCollectionViewCell, JRBaseCollectionViewCell)
public:
    // The most a sticker file may hold to be read: the same bound a download of a sticker has.
    static constexpr int64_t kMaxStickerFileBytes = NSURLSessionConfiguration::kDefaultMaximumBodyBytes;
    static constexpr double kBottomHeight = 25;

    JRImageCollectionViewCell();
    ~JRImageCollectionViewCell() override;
    static std::string identifier() { return std::string(kRuntimeName); }

    // The sticker shown, or nothing.
    rt::Ref<JRStickerContent> sticker() const;
    void setCellData(const rt::Id& data) override;
    void prepareForReuse() override;

    rt::Ref<JRDataImageView> imageView() const { return m_imageView.lock(); }
    rt::Ref<KWStickerProgressView> progressView() const { return m_progressView.lock(); }
    rt::Ref<UIView> bottomView() const { return m_bottomView.lock(); }
    rt::Ref<UILabel> bottomLab() const { return m_bottomLab.lock(); }
    const rt::Ref<CAShapeLayer>& maskLayer() const { return m_maskLayer; }
    rt::Ref<UIImage> image() const;

    void showMaskLayer(bool show);
    // A failed sticker is set downloading and fetched again.
    void resetForDownloadFail();
    // Fetches a remote sticker through the view's download category.
    void _download(const rt::Ref<JRStickerContent>& sticker);

protected:
    void layoutSubviews() override;

private:
    void _initSubViewAndDataSources();
    // Shows the bytes when they are of a known image format (state 2), else the failure (state 3).
    void showBytes(const rt::Ref<JRStickerContent>& sticker, const rt::Ref<NSData>& data);
    // Hands a ready sticker's bytes to the image view; bytes that then give no picture turn the
    // sticker failed (state 3) and show the failure while the cell still shows it.
    void decode(const rt::Ref<JRStickerContent>& sticker, const rt::Ref<NSData>& data);
    void showFailure();
    void loadAsset(const rt::Ref<JRStickerContent>& sticker);
    bool shows(const JRStickerContent* sticker) const;

    rt::Weak<JRDataImageView> m_imageView;
    rt::Weak<KWStickerProgressView> m_progressView;
    rt::Weak<UIView> m_bottomView;
    rt::Weak<UILabel> m_bottomLab;
    rt::Ref<CAShapeLayer> m_maskLayer;
};

#include "editor/unopened/stickers/JRImageCollectionViewCell.h"

#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRPHAssetManager.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/photos/PHAsset.h"
#include "platform/uikit/CAShapeLayer.h"
#include "plugins/capture/NSDataJRImageFormat.h"

#include <filesystem>

namespace {

// The bytes of a file sticker, or nothing when the file is missing, no plain file, or larger than
// a sticker may be.
rt::Ref<NSData> stickerFileBytes(const NSURL* url)
{
    std::string path = url->path();
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > uint64_t(JRImageCollectionViewCell::kMaxStickerFileBytes))
        return nullptr;
    return NSData::dataWithContentsOfFile(path);
}

bool stickerBytesAreImage(const rt::Ref<NSData>& data)
{
    return NSDataJRImageFormat::jr_imageFormatForImageData(data.get()) != JRImageFormat::Undefined;
}

} // namespace

JRImageCollectionViewCell::JRImageCollectionViewCell()
{
    _initSubViewAndDataSources();
}

JRImageCollectionViewCell::~JRImageCollectionViewCell()
{
    kw_downloadCancel(this);
}

void JRImageCollectionViewCell::_initSubViewAndDataSources()
{
    auto content = contentView();
    content->setBackgroundColor(UIColor::clearColor());
    CGRect area = content->bounds();

    auto imageView = rt::make<JRDataImageView>(area);
    imageView->setContentMode(UIViewContentModeScaleAspectFit);
    imageView->setClipsToBounds(true);
    content->addSubview(imageView);
    imageView->setImage(JRConfigTool::shareInstance()->normalImage());
    m_imageView = imageView;

    auto progress = rt::make<KWStickerProgressView>();
    content->addSubview(progress);
    content->bringSubviewToFront(progress);
    m_progressView = progress;

    auto bottom
        = rt::make<UIView>(CGRectMake(0, area.size.height - kBottomHeight, area.size.width, kBottomHeight));
    content->addSubview(bottom);
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(bottom->bounds());
    gradient->setColors(
        { UIColor::colorWithWhite(0, 0)->CGColor(), UIColor::colorWithWhite(0, 0.8)->CGColor() });
    bottom->layer()->insertSublayerAtIndex(gradient, 0);
    m_bottomView = bottom;

    auto label = rt::make<UILabel>(CGRectInset(bottom->bounds(), 2.5, 5));
    label->setTextAlignment(NSTextAlignmentRight);
    label->setText("GIF");
    label->setTextColor(UIColor::whiteColor());
    bottom->addSubview(label);
    m_bottomLab = label;

    double margin = JRConfigTool::shareInstance()->itemMargin();
    auto mask = CAShapeLayer::layer();
    mask->setBounds(CGRectInset(area, -margin / 2, -margin / 2));
    mask->setHidden(true);
    mask->setCornerRadius(0.05 * mask->bounds().size.width);
    mask->setBackgroundColor(UIColor::colorWithWhite(0.5, 0.7)->CGColor());
    content->layer()->insertSublayerBelow(mask, imageView->layer());
    m_maskLayer = mask;
}

void JRImageCollectionViewCell::layoutSubviews()
{
    JRBaseCollectionViewCell::layoutSubviews();
    auto content = contentView();
    CGRect area = content->bounds();
    if (auto imageView = m_imageView.lock())
        imageView->setFrame(area);
    if (auto progress = m_progressView.lock())
        progress->setCenter({ CGRectGetMidX(area), CGRectGetMidY(area) });
    if (auto bottom = m_bottomView.lock()) {
        bottom->setFrame(CGRectMake(0, area.size.height - kBottomHeight, area.size.width, kBottomHeight));
        for (const auto& sublayer : bottom->layer()->sublayers()) {
            if (rt::dynamicCast<CAGradientLayer>(sublayer))
                sublayer->setFrame(bottom->bounds());
        }
        if (auto label = m_bottomLab.lock())
            label->setFrame(CGRectInset(bottom->bounds(), 2.5, 5));
    }
    double margin = JRConfigTool::shareInstance()->itemMargin();
    CGRect highlight = CGRectInset(area, -margin / 2, -margin / 2);
    m_maskLayer->setFrame(highlight);
    m_maskLayer->setCornerRadius(0.05 * highlight.size.width);
}

rt::Ref<JRStickerContent> JRImageCollectionViewCell::sticker() const
{
    return rt::dynamicCast<JRStickerContent>(cellData());
}

bool JRImageCollectionViewCell::shows(const JRStickerContent* sticker) const
{
    return sticker && cellData().get() == sticker;
}

rt::Ref<UIImage> JRImageCollectionViewCell::image() const
{
    auto imageView = m_imageView.lock();
    return imageView ? imageView->image() : nullptr;
}

void JRImageCollectionViewCell::showMaskLayer(bool show)
{
    m_maskLayer->setHidden(!show);
}

void JRImageCollectionViewCell::showFailure()
{
    if (auto imageView = m_imageView.lock())
        imageView->setImage(JRConfigTool::shareInstance()->failureImage());
}

void JRImageCollectionViewCell::showBytes(
    const rt::Ref<JRStickerContent>& sticker, const rt::Ref<NSData>& data)
{
    if (!stickerBytesAreImage(data)) {
        sticker->setState(JRStickerContentStateFailed);
        showFailure();
        return;
    }
    sticker->setState(JRStickerContentStateReady);
    decode(sticker, data);
}

void JRImageCollectionViewCell::decode(const rt::Ref<JRStickerContent>& sticker, const rt::Ref<NSData>& data)
{
    auto imageView = m_imageView.lock();
    if (!imageView)
        return;
    rt::Weak<JRImageCollectionViewCell> weak(this);
    imageView->jr_dataForImage(data, [weak, sticker] {
        // Bytes that begin like a picture and give none failed as a sticker, whatever the cell
        // shows by now.
        sticker->setState(JRStickerContentStateFailed);
        auto self = weak.lock();
        if (self && self->shows(sticker.get()))
            self->showFailure();
    });
}

void JRImageCollectionViewCell::setCellData(const rt::Id& data)
{
    JRBaseCollectionViewCell::setCellData(data);
    // The strip stays hidden on every path: a GIF sticker shows no "GIF" mark either.
    if (auto bottom = m_bottomView.lock())
        bottom->setHidden(true);
    auto current = sticker();
    if (!current)
        return;
    if (current->state() == JRStickerContentStateFailed) {
        showFailure();
        return;
    }
    switch (current->type()) {
    case JRStickerContentTypeFile: {
        auto url = rt::dynamicCast<NSURL>(current->content());
        showBytes(current, url ? stickerFileBytes(url.get()) : nullptr);
        break;
    }
    case JRStickerContentTypeRemote: {
        auto url = rt::dynamicCast<NSURL>(current->content());
        if (auto cached = dataFromCacheWithURL(this, url.get()))
            showBytes(current, cached);
        else
            _download(current);
        break;
    }
    case JRStickerContentTypeAsset:
        loadAsset(current);
        break;
    default:
        break;
    }
}

void JRImageCollectionViewCell::loadAsset(const rt::Ref<JRStickerContent>& sticker)
{
    if (auto imageView = m_imageView.lock())
        imageView->setImage(JRConfigTool::shareInstance()->normalImage());
    if (auto progress = m_progressView.lock()) {
        progress->setHidden(false);
        progress->setProgress(0);
    }
    rt::Weak<JRImageCollectionViewCell> weak(this);
    auto completion = [weak, sticker](rt::Ref<UIImage> image, rt::Ref<NSDictionary>, bool) {
        // The sticker learns its outcome whatever the cell shows by now; the cell's views follow
        // only while it still shows this sticker.
        sticker->setState(image ? JRStickerContentStateReady : JRStickerContentStateFailed);
        auto self = weak.lock();
        if (!self || !self->shows(sticker.get()))
            return;
        if (auto progress = self->m_progressView.lock())
            progress->setHidden(true);
        if (!image) {
            self->showFailure();
            return;
        }
        if (auto imageView = self->m_imageView.lock())
            imageView->setImage(image);
    };
    auto progressHandler = [weak, sticker](double fraction, rt::Ref<NSError>, bool*, rt::Ref<NSDictionary>) {
        auto self = weak.lock();
        if (!self || !self->shows(sticker.get()))
            return;
        if (auto progress = self->m_progressView.lock())
            progress->setProgress(float(fraction));
    };
    JRPHAssetManager::jr_GetPhotoWithAsset(
        sticker->content().get(), frame().size.width, completion, progressHandler);
}

void JRImageCollectionViewCell::_download(const rt::Ref<JRStickerContent>& sticker)
{
    if (!sticker || sticker->type() != JRStickerContentTypeRemote)
        return;
    auto url = rt::dynamicCast<NSURL>(sticker->content());
    if (!url)
        return;
    sticker->setState(JRStickerContentStateDownloading);
    if (auto imageView = m_imageView.lock())
        imageView->setImage(JRConfigTool::shareInstance()->normalImage());
    if (auto progress = m_progressView.lock()) {
        progress->setHidden(false);
        progress->setProgress(sticker->progress());
    }
    rt::Weak<JRImageCollectionViewCell> weak(this);
    std::string address = url->absoluteString();
    kw_downloadImageWithURL(
        this, url,
        [weak, sticker, address](double fraction, rt::Ref<NSURL> answered) {
            if (!answered || answered->absoluteString() != address)
                return;
            sticker->setProgress(float(fraction));
            auto self = weak.lock();
            if (!self || !self->shows(sticker.get()))
                return;
            if (auto progress = self->m_progressView.lock())
                progress->setProgress(float(fraction));
        },
        [weak, sticker, address](rt::Ref<NSData> data, rt::Ref<NSError> error, rt::Ref<NSURL> answered) {
            if (!answered || answered->absoluteString() != address)
                return;
            bool ready = data && !error && stickerBytesAreImage(data);
            sticker->setState(ready ? JRStickerContentStateReady : JRStickerContentStateFailed);
            auto self = weak.lock();
            if (!self || !self->shows(sticker.get()))
                return;
            if (auto progress = self->m_progressView.lock())
                progress->setHidden(true);
            if (!ready) {
                self->showFailure();
                return;
            }
            self->decode(sticker, data);
            if (auto bottom = self->m_bottomView.lock())
                bottom->setHidden(true);
        });
}

void JRImageCollectionViewCell::resetForDownloadFail()
{
    // Only a remote sticker has anything to fetch again; another one would stay "downloading".
    auto current = sticker();
    if (!current || current->state() != JRStickerContentStateFailed
        || current->type() != JRStickerContentTypeRemote)
        return;
    current->setState(JRStickerContentStateDownloading);
    _download(current);
}

void JRImageCollectionViewCell::prepareForReuse()
{
    JRBaseCollectionViewCell::prepareForReuse();
    if (auto imageView = m_imageView.lock())
        imageView->setImage(nullptr);
    if (auto progress = m_progressView.lock()) {
        progress->setProgress(0);
        progress->setHidden(true);
    }
}

RT_IMPLEMENT(JRImageCollectionViewCell)
{
    cls.method<&JRImageCollectionViewCell::setCellData>("setCellData:");
    cls.method<&JRImageCollectionViewCell::image>("image");
    cls.method<&JRImageCollectionViewCell::showMaskLayer>("showMaskLayer:");
    cls.method<&JRImageCollectionViewCell::resetForDownloadFail>("resetForDownloadFail");
    cls.method<&JRImageCollectionViewCell::_download>("_download:");
}

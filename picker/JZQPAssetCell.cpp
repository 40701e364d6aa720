#include "picker/JZQPAssetCell.h"

#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerConfig.h"
#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The longest duration shown; anything past it (or no number at all) is no duration a file has.
constexpr double kJZQPAssetCellLongestSeconds = 1e9;

// A view made on first use: made, set up and put into `parent`, remembered weakly.
template <class View, class Setup>
rt::Ref<View> jzqpCellSubview(rt::Weak<View>& slot, UIView* parent, Setup&& setup)
{
    if (auto view = slot.lock())
        return view;
    auto view = rt::make<View>();
    setup(*view);
    parent->addSubview(view);
    slot = view;
    return view;
}

bool jzqpSameIdentifier(const std::string& a, const std::string& b)
{
    return !a.empty() && a == b;
}

} // namespace

// A request of the cell and what it was asked for. Only main reads and writes it: the id is filed
// right after the request returns, before any answer can hop to main.
struct JZQPAssetCell::PendingRequest final {
    PHImageRequestID requestID { PHInvalidImageRequestID };
    std::string identifier;
};

JZQPAssetCell::JZQPAssetCell() = default;

JZQPAssetCell::~JZQPAssetCell()
{
    // Nothing will show what these bring any more.
    if (m_thumbnailRequest && m_imageRequestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
    if (m_bigImageRequest && m_bigImageRequest->requestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_bigImageRequest->requestID);
    if (m_durationObservation)
        m_durationObservation->invalidate();
}

// ---- Views.

rt::Ref<UIImageView> JZQPAssetCell::imageView()
{
    if (auto view = m_imageView.lock())
        return view;
    auto view = jzqpCellSubview(m_imageView, contentView().get(), [](UIImageView& made) {
        made.setContentMode(UIViewContentModeScaleAspectFill);
        made.setClipsToBounds(true);
    });
    // The thumbnail comes in under the mark and its number, whichever was made first.
    if (auto mark = m_selectImageView.lock())
        contentView()->bringSubviewToFront(mark);
    if (auto label = m_indexLabel.lock())
        contentView()->bringSubviewToFront(label);
    view->setFrame(bounds());
    return view;
}

rt::Ref<UIImageView> JZQPAssetCell::selectImageView()
{
    return jzqpCellSubview(m_selectImageView, contentView().get(), [](UIImageView& made) {
        made.setContentMode(UIViewContentModeCenter);
        made.setClipsToBounds(true);
    });
}

rt::Ref<UILabel> JZQPAssetCell::indexLabel()
{
    return jzqpCellSubview(m_indexLabel, contentView().get(), [](UILabel& made) {
        made.setFont(UIFont::systemFontOfSize(14));
        made.setTextColor(UIColor::whiteColor());
        made.setTextAlignment(NSTextAlignmentCenter);
    });
}

rt::Ref<UIView> JZQPAssetCell::bottomView()
{
    return jzqpCellSubview(m_bottomView, contentView().get(),
        [](UIView& made) { made.setBackgroundColor(UIColor::colorWithWhite(0, 0.8)); });
}

rt::Ref<UILabel> JZQPAssetCell::timeLength()
{
    return jzqpCellSubview(m_timeLength, bottomView().get(), [](UILabel& made) {
        made.setFont(UIFont::boldSystemFontOfSize(11));
        made.setTextColor(UIColor::whiteColor());
        made.setTextAlignment(NSTextAlignmentRight);
    });
}

rt::Ref<UIImageView> JZQPAssetCell::videoImgView()
{
    return jzqpCellSubview(m_videoImgView, bottomView().get(),
        [](UIImageView& made) { made.setImage(UIImageMyBundle::imageNamedFromMyBundle("VideoSendIcon")); });
}

rt::Ref<JZQPProgressView> JZQPAssetCell::progressView()
{
    if (!m_progressView) {
        m_progressView = rt::make<JZQPProgressView>();
        m_progressView->setHidden(true);
        addSubview(m_progressView);
    }
    return m_progressView;
}

rt::Ref<UIButton> JZQPAssetCell::selectPhotoButton()
{
    if (auto button = m_selectPhotoButton.lock())
        return button;
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->addTarget(rt::Id(this), rt::sel("selectPhotoButtonClick:"), UIControlEventTouchUpInside);
    contentView()->addSubview(button);
    m_selectPhotoButton = button;
    return button;
}

rt::Ref<UIButton> JZQPAssetCell::cannotSelectLayerButton()
{
    if (auto button = m_cannotSelectLayerButton.lock())
        return button;
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The grid shows it over items that cannot be selected; until then it must not take taps.
    button->setHidden(true);
    contentView()->addSubview(button);
    m_cannotSelectLayerButton = button;
    return button;
}

// ---- Configuration.

void JZQPAssetCell::setModel(const rt::Ref<JZQPAssetModel>& model)
{
    m_model = model;
    m_slowMotionAsked = false;
    stopWaitingForDuration();
    auto* manager = JZQPImageManager::manager().get();
    const PHAsset* asset = model ? model->asset().get() : nullptr;
    auto identifier = JZQPImageManager::getAssetIdentifier(asset);
    // A reused cell shows nothing rather than the previous asset's picture while it waits; the
    // same asset again (a reload) keeps its picture.
    if (!jzqpSameIdentifier(identifier, m_representedAssetIdentifier))
        imageView()->setImage(nullptr);
    m_representedAssetIdentifier = identifier;
    // Shown as text: bytes that are not UTF-8 read as U+FFFD there, as in every other text.
    setAccessibilityIdentifier(nsstr(identifier)->utf8());
    loadThumbnail();

    bool selected = model && model->isSelected();
    auto button = selectPhotoButton();
    button->setSelected(selected);
    auto mark = selectImageView();
    mark->setImage(selected ? m_photoSelImage : m_photoDefImage);
    indexLabel()->setHidden(!selected);

    m_selectable = true;
    setType(model ? model->type() : JZQPAssetModelMediaTypePhoto);
    if (!manager->isPhotoSelectableWithAsset(asset) && !mark->isHidden()) {
        m_selectable = false;
        showSelectionViews(false);
    }

    if (selected)
        requestBigImage();
    else
        cancelBigImageRequest();

    if (model && model->needOscillatoryAnimation())
        UIViewJZLayout::showOscillatoryAnimationWithLayer(mark->layer().get(), 0);
    if (model)
        model->setNeedOscillatoryAnimation(false);

    setNeedsLayout();
    callHook(m_assetCellDidSetModelBlock);
}

std::string JZQPAssetCell::accessibilityLabel() const
{
    auto name = m_model && m_model->asset() ? m_model->asset()->filename() : nullptr;
    return name ? name->utf8() : UICollectionViewCell::accessibilityLabel();
}

std::string JZQPAssetCell::accessibilityValue() const
{
    if (!m_model)
        return UICollectionViewCell::accessibilityValue();
    return m_model->isSelected() ? "selected" : "unselected";
}

void JZQPAssetCell::loadThumbnail()
{
    auto model = m_model;
    auto& identifier = m_representedAssetIdentifier;
    auto previous = m_thumbnailRequest;
    auto cancelPrevious = [&] {
        // A request for another asset is of no use any more; one for this asset may still bring
        // its better picture.
        if (previous && previous->requestID && !jzqpSameIdentifier(previous->identifier, identifier))
            PHImageManager::defaultManager()->cancelImageRequest(previous->requestID);
    };
    if (model && model->editedImage()) {
        // Nothing the library brings may replace an edit, not even a picture of the same asset.
        if (m_imageRequestID)
            PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
        m_imageRequestID = 0;
        m_thumbnailRequest = nullptr;
        imageView()->setImage(model->editedImage());
        return;
    }
    if (model && m_useCachedImage && model->cachedImage()) {
        cancelPrevious();
        imageView()->setImage(model->cachedImage());
        return;
    }
    if (model)
        model->setCachedImage(nullptr);
    auto request = std::make_shared<PendingRequest>();
    request->identifier = identifier;
    rt::Weak<JZQPAssetCell> weak(this);
    PHImageRequestID answered = JZQPImageManager::manager()->getPhotoWithAsset(
        model ? model->asset().get() : nullptr, bounds().size.width,
        [weak, request](UIImage* image, NSDictionary*, bool degraded) {
            rt::Ref<UIImage> picture(image);
            dsp::Queue::main().async([weak, request, picture, degraded] {
                if (auto self = weak.lock())
                    self->showThumbnail(picture, request->requestID, degraded, request->identifier);
                else if (degraded && request->requestID)
                    PHImageManager::defaultManager()->cancelImageRequest(request->requestID);
            });
        },
        nullptr, false);
    request->requestID = answered;
    if (answered && m_imageRequestID && answered != m_imageRequestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_imageRequestID);
    m_imageRequestID = answered;
    m_thumbnailRequest = request;
}

void JZQPAssetCell::showThumbnail(
    const rt::Ref<UIImage>& image, PHImageRequestID requestID, bool degraded, const std::string& identifier)
{
    if (!jzqpSameIdentifier(m_representedAssetIdentifier, identifier)
        || (m_model && m_model->editedImage())) {
        // Late for an asset the cell no longer shows, or for one it now shows edited: stop what it
        // still has to bring. The cell's own request is for the asset it shows now and stays.
        if (requestID && requestID != m_imageRequestID)
            PHImageManager::defaultManager()->cancelImageRequest(requestID);
        return;
    }
    if (image) {
        imageView()->setImage(image);
        if (m_model)
            m_model->setCachedImage(image);
    }
    if (!degraded && requestID == m_imageRequestID) {
        hideProgressView();
        m_imageRequestID = 0;
    }
}

void JZQPAssetCell::showSelectionViews(bool shown)
{
    bool hidden = !shown || !m_selectable;
    selectPhotoButton()->setHidden(hidden);
    selectImageView()->setHidden(hidden);
}

void JZQPAssetCell::setType(JZQPAssetModelMediaType type)
{
    m_type = type;
    switch (type) {
    case JZQPAssetModelMediaTypePhoto:
        showSelectionViews(true);
        bottomView()->setHidden(true);
        break;
    case JZQPAssetModelMediaTypePhotoGif:
        if (m_allowPickingGif) {
            bottomView()->setHidden(false);
            auto label = timeLength();
            label->setText("GIF");
            label->setTextAlignment(NSTextAlignmentLeft);
            UIViewJZLayout::setJzqp_left(label.get(), 5);
            videoImgView()->setHidden(true);
        } else {
            bottomView()->setHidden(true);
        }
        showSelectionViews(true);
        break;
    case JZQPAssetModelMediaTypeVideo: {
        showSelectionViews(true);
        bottomView()->setHidden(false);
        auto label = timeLength();
        label->setTextString(m_model ? m_model->timeLength() : nullptr);
        auto icon = videoImgView();
        icon->setHidden(false);
        UIViewJZLayout::setJzqp_left(label.get(), UIViewJZLayout::jzqp_right(icon.get()));
        label->setTextAlignment(NSTextAlignmentRight);
        // Asked once a model: every layout pass applies the type again.
        if (m_model && m_model->isSlowMotionVideo() && !m_slowMotionAsked) {
            m_slowMotionAsked = true;
            loadSlowMotionDuration();
        }
        break;
    }
    default:
        if (m_allowPickingMultipleVideo) {
            showSelectionViews(true);
            bottomView()->setHidden(true);
        } else {
            showSelectionViews(false);
        }
        break;
    }
}

void JZQPAssetCell::loadSlowMotionDuration()
{
    // The library's duration of a slow-motion video is of its recorded frames; what plays is the
    // player item's.
    auto model = m_model;
    auto options = rt::make<PHVideoRequestOptions>();
    options->networkAccessAllowed = true;
    rt::Weak<JZQPAssetCell> weak(this);
    PHCachingImageManager::defaultCachingManager()->requestPlayerItemForVideo(
        model->asset().get(), options.get(), [weak, model](AVPlayerItem* playerItem, NSDictionary*) {
            rt::Ref<AVPlayerItem> item(playerItem);
            if (!item)
                return;
            dsp::Queue::main().async([weak, model, item] {
                auto self = weak.lock();
                if (!self || self->m_model != model)
                    return;
                auto apply = [weak, model](AVPlayerItem& loaded) {
                    double seconds = CMTimeGetSeconds(loaded.duration());
                    if (!std::isfinite(seconds) || seconds < 0 || seconds > kJZQPAssetCellLongestSeconds)
                        return false;
                    auto text = JZQPAssetCell::getNewTimeFromDurationSecond(
                        static_cast<int64_t>(std::ceil(seconds)));
                    model->setTimeLength(text);
                    // A cell shown another asset since keeps that one's duration.
                    if (auto cell = weak.lock(); cell && cell->m_model == model)
                        cell->timeLength()->setTextString(text);
                    return true;
                };
                self->stopWaitingForDuration();
                if (apply(*item))
                    return;
                // Not loaded yet: its duration settles when its status does. Nothing else keeps
                // the item (an observation holds it weakly), so the cell does until then.
                self->m_durationItem = item;
                self->m_durationObservation = NSKeyValueObservation::observe(
                    item.get(), "status", 0, [weak, apply](rt::Object* observed, NSDictionary*) {
                        auto* loaded = dynamic_cast<AVPlayerItem*>(observed);
                        if (!loaded || !apply(*loaded))
                            return;
                        if (auto cell = weak.lock(); cell && cell->m_durationItem.get() == loaded)
                            cell->stopWaitingForDuration();
                    });
                if (apply(*item))
                    self->stopWaitingForDuration();
            });
        });
}

void JZQPAssetCell::stopWaitingForDuration()
{
    if (m_durationObservation)
        m_durationObservation->invalidate();
    m_durationObservation = nullptr;
    m_durationItem = nullptr;
}

void JZQPAssetCell::setIndex(int64_t index)
{
    m_index = index;
    auto label = indexLabel();
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(index));
    label->setText(text);
    contentView()->bringSubviewToFront(label);
}

void JZQPAssetCell::setShowSelectBtn(bool show)
{
    m_showSelectBtn = show;
    if (!show) {
        selectPhotoButton()->setHidden(true);
        selectImageView()->setHidden(true);
    }
}

void JZQPAssetCell::setAllowPreview(bool allow)
{
    m_allowPreview = allow;
    setNeedsLayout();
}

// ---- Selection and the original-data download.

void JZQPAssetCell::selectPhotoButtonClick(UIButton* button)
{
    if (!button)
        return;
    rt::Ref<UIButton> sender(button);
    if (m_didSelectPhotoBlock)
        m_didSelectPhotoBlock(sender->isSelected());
    auto mark = selectImageView();
    mark->setImage(sender->isSelected() ? m_photoSelImage : m_photoDefImage);
    if (sender->isSelected()) {
        auto config = JZQPImagePickerConfig::sharedInstance();
        // With either setting the grid redraws every cell and this one bounces from its model.
        if (!config->showSelectedIndex() && !config->showPhotoCannotSelectLayer())
            UIViewJZLayout::showOscillatoryAnimationWithLayer(mark->layer().get(), 0);
        requestBigImage();
    } else {
        cancelBigImageRequest();
    }
}

void JZQPAssetCell::requestBigImage()
{
    if (m_bigImageRequestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_bigImageRequestID);
    auto request = std::make_shared<PendingRequest>();
    rt::Weak<JZQPAssetCell> weak(this);
    m_bigImageRequestID = JZQPImageManager::manager()->requestImageDataForAsset(
        m_model ? m_model->asset().get() : nullptr,
        [weak, request](NSData*, NSString*, UIImageOrientation, NSDictionary*) {
            dsp::Queue::main().async([weak, request] {
                // Only the download the ring follows may put it away.
                if (auto self = weak.lock(); self && self->m_bigImageRequest == request)
                    self->hideProgressView();
            });
        },
        [weak, request](double progress, NSError* error, bool* stop, NSDictionary*) {
            if (auto self = weak.lock())
                self->bigImageProgress(progress, error, stop, *request);
            else if (stop)
                *stop = true;
        });
    request->requestID = m_bigImageRequestID;
    m_bigImageRequest = request;
}

void JZQPAssetCell::bigImageProgress(
    double progress, NSError* error, bool* stop, const PendingRequest& request)
{
    if (m_bigImageRequest.get() != &request) {
        // A download the cell has moved on from: it stops, and the ring is the current one's.
        if (stop)
            *stop = true;
        return;
    }
    if (!m_model || !m_model->isSelected()) {
        if (stop)
            *stop = true;
        cancelBigImageRequest();
        return;
    }
    if (error) {
        // A failed download brings nothing more: the ring must not stay up.
        hideProgressView();
        return;
    }
    auto ring = progressView();
    // At least a sliver shows that something is on its way; a report that is no number does too.
    ring->setProgress(progress > 0.02 ? std::min(progress, 1.0) : 0.02);
    ring->setHidden(false);
    imageView()->setAlpha(0.4);
    if (progress >= 1)
        hideProgressView();
}

void JZQPAssetCell::cancelBigImageRequest()
{
    if (m_bigImageRequestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_bigImageRequestID);
    m_bigImageRequest = nullptr;
    hideProgressView();
}

void JZQPAssetCell::hideProgressView()
{
    if (!m_progressView)
        return;
    m_progressView->setHidden(true);
    imageView()->setAlpha(1);
}

rt::Ref<NSString> JZQPAssetCell::getNewTimeFromDurationSecond(int64_t seconds)
{
    return JZQPImageManager::getNewTimeFromDurationSecond(seconds);
}

// ---- Layout.

void JZQPAssetCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    auto layer = cannotSelectLayerButton();
    layer->setFrame(bounds());

    auto button = selectPhotoButton();
    button->setFrame(m_allowPreview ? CGRect { { w - 44, 0 }, { 44, 44 } } : bounds());

    auto mark = selectImageView();
    mark->setFrame({ { w - 27, 3 }, { 24, 24 } });
    auto markImage = mark->image();
    mark->setContentMode(!markImage || markImage->size().width <= 27 ? UIViewContentModeCenter
                                                                     : UIViewContentModeScaleAspectFit);
    auto label = indexLabel();
    label->setFrame(mark->frame());

    imageView()->setFrame({ { 0, 0 }, { w, h } });
    if (m_progressView) {
        double side = (w - 20) / 2;
        m_progressView->setFrame({ { side, side }, { 20, 20 } });
    }

    auto strip = bottomView();
    strip->setFrame({ { 0, h - 17 }, { w, 17 } });
    auto icon = videoImgView();
    icon->setFrame({ { 8, 0 }, { 17, 17 } });
    double iconRight = UIViewJZLayout::jzqp_right(icon.get());
    timeLength()->setFrame({ { iconRight, 0 }, { w - iconRight - 5, 17 } });

    setType(m_model ? m_model->type() : m_type);
    setShowSelectBtn(m_showSelectBtn);

    auto content = contentView();
    content->bringSubviewToFront(strip);
    content->bringSubviewToFront(layer);
    content->bringSubviewToFront(button);
    content->bringSubviewToFront(mark);
    content->bringSubviewToFront(label);

    callHook(m_assetCellDidLayoutSubviewsBlock);
}

void JZQPAssetCell::callHook(const rt::Ref<rt::Block>& hook)
{
    if (!hook)
        return;
    hook->call(rt::Id(this), rt::Id(imageView()), rt::Id(selectImageView()), rt::Id(indexLabel()),
        rt::Id(bottomView()), rt::Id(timeLength()), rt::Id(videoImgView()));
}

RT_IMPLEMENT(JZQPAssetCell)
{
    cls.method<&JZQPAssetCell::setModel>("setModel:");
    cls.method<&JZQPAssetCell::setType>("setType:");
    cls.method<&JZQPAssetCell::setIndex>("setIndex:");
    cls.method<&JZQPAssetCell::setShowSelectBtn>("setShowSelectBtn:");
    cls.method<&JZQPAssetCell::selectPhotoButtonClick>("selectPhotoButtonClick:");
    cls.method<&JZQPAssetCell::requestBigImage>("requestBigImage");
    cls.method<&JZQPAssetCell::cancelBigImageRequest>("cancelBigImageRequest");
    cls.method<&JZQPAssetCell::hideProgressView>("hideProgressView");
    cls.classMethod<&JZQPAssetCell::getNewTimeFromDurationSecond>("getNewTimeFromDurationSecond:");
    cls.method<&JZQPAssetCell::imageView>("imageView");
    cls.method<&JZQPAssetCell::selectImageView>("selectImageView");
    cls.method<&JZQPAssetCell::indexLabel>("indexLabel");
    cls.method<&JZQPAssetCell::bottomView>("bottomView");
    cls.method<&JZQPAssetCell::timeLength>("timeLength");
    cls.method<&JZQPAssetCell::videoImgView>("videoImgView");
    cls.method<&JZQPAssetCell::progressView>("progressView");
    cls.method<&JZQPAssetCell::selectPhotoButton>("selectPhotoButton");
    cls.method<&JZQPAssetCell::cannotSelectLayerButton>("cannotSelectLayerButton");
    cls.method<&JZQPAssetCell::model>("model");
}

// ---- The camera tile.

JZQPAssetCameraCell::JZQPAssetCameraCell()
    : m_imageView { rt::make<UIImageView>() }
{
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
    m_imageView->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
    m_imageView->setContentMode(UIViewContentModeScaleAspectFill);
    contentView()->addSubview(m_imageView);
}

void JZQPAssetCameraCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    m_imageView->setFrame(bounds());
}

RT_IMPLEMENT(JZQPAssetCameraCell)
{
    cls.method<&JZQPAssetCameraCell::imageView>("imageView");
}

// ---- The add tile.

rt::Ref<UIImageView> JZQPAddCollectionViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = UIImageView::withImage(UIImageMyBundle::imageNamedFromMyBundle("limit_add_icon"));
        contentView()->addSubview(m_imageView);
    }
    return m_imageView;
}

void JZQPAddCollectionViewCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    auto content = contentView();
    auto icon = imageView();
    icon->setFrame({ { 0, 0 }, { 24, 24 } });
    icon->setCenter(content->center());
}

RT_IMPLEMENT(JZQPAddCollectionViewCell)
{
    cls.method<&JZQPAddCollectionViewCell::imageView>("imageView");
    cls.method<&JZQPAddCollectionViewCell::awakeFromNib>("awakeFromNib");
}

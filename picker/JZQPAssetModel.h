// One asset of the picker's lists: the library asset with what the pages keep about it. Models are
// rebuilt on every fetch and owned by the page that asked for them.
#pragma once

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/photos/PHAsset.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

// The media type codes of a model (1 is never produced).
enum JZQPAssetModelMediaType : uint64_t {
    JZQPAssetModelMediaTypePhoto = 0,
    JZQPAssetModelMediaTypeLivePhoto = 1,
    JZQPAssetModelMediaTypePhotoGif = 2,
    JZQPAssetModelMediaTypeVideo = 3,
    JZQPAssetModelMediaTypeAudio = 4,
};

class JZQPAssetModel final : public rt::Object {
    RT_CLASS(JZQPAssetModel, rt::Object)
public:
    JZQPAssetModel() = default;

    // Not selected, no duration text.
    static rt::Ref<JZQPAssetModel> modelWithAsset(rt::Ref<PHAsset> asset, JZQPAssetModelMediaType type);
    // Also marks a video whose subtypes are exactly the high-frame-rate one as slow motion.
    static rt::Ref<JZQPAssetModel> modelWithAsset(
        rt::Ref<PHAsset> asset, JZQPAssetModelMediaType type, rt::Ref<NSString> timeLength);

    const rt::Ref<PHAsset>& asset() const { return m_asset; }
    void setAsset(rt::Ref<PHAsset> asset) { m_asset = std::move(asset); }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    JZQPAssetModelMediaType type() const { return m_type; }
    void setType(JZQPAssetModelMediaType type) { m_type = type; }
    // A selection bounce is due; the grid and its cells set and clear it.
    bool needOscillatoryAnimation() const { return m_needOscillatoryAnimation; }
    void setNeedOscillatoryAnimation(bool need) { m_needOscillatoryAnimation = need; }
    // "m:ss" (JZQPImageManager::getNewTimeFromDurationSecond); photos carry "0:00".
    const rt::Ref<NSString>& timeLength() const { return m_timeLength; }
    void setTimeLength(rt::Ref<NSString> text) { m_timeLength = std::move(text); }
    // The grid cell's last loaded picture of this asset.
    const rt::Ref<UIImage>& cachedImage() const { return m_cachedImage; }
    void setCachedImage(rt::Ref<UIImage> image) { m_cachedImage = std::move(image); }
    // The photo editor's full mode edits this when there is one, and the picker stores the edit's
    // preview here.
    const rt::Ref<UIImage>& editedImage() const { return m_editedImage; }
    void setEditedImage(rt::Ref<UIImage> image) { m_editedImage = std::move(image); }
    bool isSlowMotionVideo() const { return m_isSlowMotionVideo; }
    void setIsSlowMotionVideo(bool slow) { m_isSlowMotionVideo = slow; }

private:
    rt::Ref<PHAsset> m_asset;
    bool m_isSelected { false };
    JZQPAssetModelMediaType m_type { JZQPAssetModelMediaTypePhoto };
    bool m_needOscillatoryAnimation { false };
    rt::Ref<NSString> m_timeLength;
    rt::Ref<UIImage> m_cachedImage;
    rt::Ref<UIImage> m_editedImage;
    bool m_isSlowMotionVideo { false };
};
